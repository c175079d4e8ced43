#include "settings/launcher_session.h"

#include "settings/log_file.h"

bool TLauncherSession::Log(const QString& text) const {
  const std::lock_guard<std::mutex> lock(logGuard_);
  return WriteLog(LogFilePath(), text);
}

void TLauncherSession::Trace(const QString& text) const {
  if (debugMode) Log(text);
}

int64_t PublishedFileBound(const TLauncherSession& session, const QString& name, int64_t documented) {
  if (!session.release) return documented;
  const std::optional<signing::TManifestEntry> entry = session.release->Published(name);
  return entry ? entry->size : documented;
}

std::optional<int64_t> ClientFileBound(const TLauncherSession& session, const QString& serverPath,
                                       int64_t formatLimit) {
  if (!session.release) return formatLimit;
  return session.release->PackedSize(serverPath);
}
