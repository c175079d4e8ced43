/*
 * Decides from the build, the platform and the effective user whether the embedded browser may
 * run.
 */
#include "windows/embedded_browser.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

bool EmbeddedBrowserCanRun() {
#if !MIRVANE_EMBEDDED_BROWSER
  return false;
#elif defined(Q_OS_WIN)
  return true;
#else
  return ::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
#endif
}
