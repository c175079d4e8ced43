/*
 * Names the application, installs the Russian standard texts and catches standard exceptions that
 * escape event delivery. The session is kept by reference and must outlive this object.
 */
#include "windows/launcher_application.h"

#include "frontend/uncaught_errors.h"
#include "windows/standard_texts.h"

#include <exception>

const QString TLauncherApplication::Title = QStringLiteral("Mirvane Launcher");

TLauncherApplication::TLauncherApplication(int& argc, char** argv, const TLauncherSession& session)
    : QApplication(argc, argv), session_(session) {
  setApplicationName(Title);
  setDesktopFileName(QStringLiteral("mirvane-launcher"));
  // Everything the launcher says is Russian; so are OK and Cancel.
  InstallRussianStandardTexts(standardTexts_);
}

bool TLauncherApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ApplicationEvents1Exception(session_, QString::fromUtf8(error.what()));
    // The event counts as not handled and the event loop goes on.
    return false;
  }
}
