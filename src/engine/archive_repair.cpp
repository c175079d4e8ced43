/*
 * Puts an archive's table back from its backup and shows the player the outcome; InitFile calls it
 * with no writer open and loads the table anew on true.
 */
#include "engine/archive_repair.h"

#include "engine/pck_templates.h"
#include "frontend/log_output.h"
#include "pck/pck_backup.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"

bool RestoreArchiveFromBackup(const TLauncherSession& session, const QString& pckname) {
  AddLog(QStringLiteral("Восстановление архива "), TextColor, true);
  AddLog(pckname + QStringLiteral(".pck..."), DoneColor, false);
  const QString backup = ArchivePath(session.launcherDir, pckname, QStringLiteral(".fileTable"));
  bool restored = false;
  try {
    restored = RestoreFileTable(ArchivePath(session.launcherDir, pckname, QStringLiteral(".pck")), backup);
  } catch (const std::exception& error) {
    session.Log(QString::fromUtf8(error.what()));
  }
  if (restored) {
    // Must follow the successful restore: after a false return or an exception the backup is still
    // needed for another attempt.
    platform::DeleteFileAt(backup);
    AddLog(QStringLiteral("готово"), DoneColor, false);
  } else {
    AddLog(QStringLiteral("ошибка"), ErrorColor, false);
  }
  return restored;
}
