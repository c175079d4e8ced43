/*
 * Runs session log writes one at a time under a mutex and filters out trace lines.
 */
#include "settings/launcher_session.h"

#include "settings/log_file.h"

bool TLauncherSession::Log(const QString& text) const {
  const std::lock_guard<std::mutex> lock(logGuard_);
  return WriteLog(LogFilePath(), text);
}

void TLauncherSession::Trace(const QString& text) const {
  if (debugMode) Log(text);
}
