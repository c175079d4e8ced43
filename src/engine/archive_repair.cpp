#include "engine/archive_repair.h"

#include "engine/pck_templates.h"
#include "frontend/log_output.h"
#include "pck/pck_backup.h"
#include "platform/file_system.h"
#include "settings/log_file.h"

bool RestoreArchiveFromBackup(const QString& pckname) {
  AddLog(QStringLiteral("Восстановление архива "), TextColor, true);
  AddLog(pckname + QStringLiteral(".pck..."), DoneColor, false);
  const QString backup = ArchivePath(pckname, QStringLiteral(".fileTable"));
  bool restored = false;
  try {
    restored = RestoreFileTable(ArchivePath(pckname, QStringLiteral(".pck")), backup);
  } catch (const std::exception& error) {
    WriteLog(QString::fromUtf8(error.what()));
  }
  if (restored) {
    platform::DeleteFileAt(backup);
    AddLog(QStringLiteral("готово"), DoneColor, false);
  } else {
    AddLog(QStringLiteral("ошибка"), ErrorColor, false);
  }
  return restored;
}
