#include "engine/archive_set.h"

#include "engine/archive_repair.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/ui_thread.h"
#include "pck/pck_appender.h"
#include "pck/pck_backup.h"
#include "pck/pck_defrag.h"
#include "platform/file_system.h"
#include "settings/log_file.h"
#include "settings/shell_values.h"

namespace {

PckTemplate& Current(TEngineRun& run) { return run.archives.at(static_cast<size_t>(run.CurFile)); }
const PckTemplate& Current(const TEngineRun& run) { return run.archives.at(static_cast<size_t>(run.CurFile)); }

QString PckName(const PckTemplate& archive) { return archive.pckname + QStringLiteral(".pck"); }

// "Ошибка инициализации архива <name>.pck": the archive cannot be used.
void ReportInitFailure(const TLauncherSession& session, const PckTemplate& archive) {
  RunOnUiThread([&] {
    session.Trace(QStringLiteral("Ошибка инициализации архива ") + PckName(archive));
    AddLog(QStringLiteral("Ошибка инициализации архива "), TextColor, true);
    AddLog(PckName(archive), DoneColor, false);
  });
}

// The archive could not be read from the disk: the run stops before
// anything is written, and the player learns it is the disk, not the game.
void ReportReadFailure(const PckTemplate& archive) {
  RunOnUiThread([&] {
    AddLog(QStringLiteral("Ошибка чтения с диска, архив не изменен: "), TextColor, true);
    AddLog(PckName(archive), ErrorColor, false);
  });
}

// A write into an archive failed: the reason goes to launcher.log, the
// player sees which archive.
void ReportWriteFailure(const TLauncherSession& session, const PckTemplate& archive, const QString& what,
                        const QString& reason) {
  session.Log(what + PckName(archive) + QStringLiteral(": ") + reason);
  RunOnUiThread([&] {
    AddLog(what, TextColor, true);
    AddLog(PckName(archive), ErrorColor, false);
  });
}

// "Создание <name>.pck..." and the empty archive.
bool CreateArchive(TEngineRun& run, const PckTemplate& archive) {
  const TLauncherSession& session = run.Session();
  run.msg = QStringLiteral("Создание ") + PckName(archive) + QStringLiteral("...");
  run.LogMsg();
  bool created = false;
  try {
    created = CreateEmptyPck(session, archive.pckname);
  } catch (const std::exception& error) {
    session.Log(QString::fromUtf8(error.what()));
  }
  if (created)
    run.LogDone();
  else
    run.LogError();
  return created;
}

enum class TLoadResult { Loaded, Damaged, CannotRead, CannotOpen };

// Opens the archive's writer: its table loaded and backed up (the backup
// stays after the table is written; the end-of-run pass removes it).
TLoadResult OpenWriter(const TLauncherSession& session, PckTemplate& archive) {
  archive.writer.reset();
  try {
    archive.writer =
        std::make_unique<TPckWriter>(ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".pck")),
                                     ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".fileTable")),
                                     fmOpenReadWriteExclusive, TPckWriter::TBackupAfterFinish::Keep);
  } catch (const EPckDamaged&) {
    return TLoadResult::Damaged;
  } catch (const EInOutError& error) {
    // The disk failed, not the archive: nothing is repaired or deleted.
    session.Log(error.Message());
    return TLoadResult::CannotRead;
  } catch (const std::exception& error) {
    // Held by another program, or no backup could be made: the archive is
    // sound, no reason to offer its deletion, but it must not be changed.
    session.Log(QString::fromUtf8(error.what()));
    return TLoadResult::CannotOpen;
  }
  return TLoadResult::Loaded;
}

// The damaged archive replaced by an empty one, when the player agrees.
bool ReplaceDamaged(TEngineRun& run, PckTemplate& archive) {
  const TLauncherSession& session = run.Session();
  const QString name = PckName(archive);
  if (!AskYesNo(QStringLiteral("Файл %1 поврежден!\r\nДля корректной работы "
                               "игрового клиента, вам нужно будет "
                               "сделать проверку после удаления битого "
                               "архива.\r\n\r\nУдалить битый архив и "
                               "создать вместо него пустой?")
                    .arg(name)))
    return false;
  const QString pckPath = ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".pck"));
  if (!platform::DeleteFileAt(pckPath)) {
    run.msg.clear();
    run.LogMsg();
    session.Log(QStringLiteral("Ошибка удаления файла ") + name);
    run.msg = QStringLiteral("Ошибка удаления файла ") + name;
    run.LogMsgError();
    run.msg = QStringLiteral("Удалите его вручную и повторите проверку");
    run.LogMsg();
    return false;
  }
  // Its continuation went with it: it belongs to no archive any more.
  platform::DeleteFileAt(PkxFileNameFor(pckPath));
  RunOnUiThread([&] {
    session.Trace(QStringLiteral("Удален битый архив ") + name);
    AddLog(QStringLiteral("Удален битый архив "), TextColor, true);
    AddLog(name, ErrorColor, false);
  });
  return CreateArchive(run, archive);
}

void ReportDuplicates(const TLauncherSession& session, const PckTemplate& archive, int32_t duplicates) {
  RunOnUiThread([&] {
    session.Trace(QStringLiteral("Удалено %1 дубликатов из ").arg(duplicates) + PckName(archive));
    AddLog(QStringLiteral("Удалено "), TextColor, true);
    AddLog(QString::number(duplicates), NumberColor, false);
    AddLog(QStringLiteral(" дубликатов из "), TextColor, false);
    AddLog(PckName(archive), DoneColor, false);
  });
}

}  // namespace

bool CreateEmptyPck(const TLauncherSession& session, const QString& name) {
  session.Trace(name + QStringLiteral(".pck") + QStringLiteral(" ") + QStringLiteral("не найден, создаем пустой"));
  return CreateEmptyPckFile(ArchivePath(session.launcherDir, name, QStringLiteral(".pck")));
}

int ArchiveFor(const TEngineRun& run, const QString& path) {
  for (size_t i = 0; i < run.archives.size(); ++i)
    if (path.startsWith(run.archives[i].findpath)) return static_cast<int>(i);
  return -1;
}

bool FindArchive(TEngineRun& run, const QString& path) {
  const int archive = ArchiveFor(run, path);
  if (archive < 0) return false;
  if (!run.archives[static_cast<size_t>(archive)].initialized && !InitFile(run, archive)) {
    run.context.control.cancelled = true;
    run.archiveInitFailed = true;
    return false;
  }
  run.CurFile = archive;
  return true;
}

int32_t FindMember(const TEngineRun& run, const QString& path) { return Current(run).writer->Find(path); }

bool InitFile(TEngineRun& run, int num) {
  const TLauncherSession& session = run.Session();
  PckTemplate& archive = run.archives.at(static_cast<size_t>(num));
  session.Trace(QStringLiteral("Инициализация архива ") + PckName(archive));
  archive.writer.reset();
  archive.keepBackup = false;
  const QString pckPath = ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".pck"));
  // A defragmentation that ended between the renames of a two-part archive.
  CompleteInterruptedDefrag(pckPath);
  if (!platform::FileExists(pckPath) && !CreateArchive(run, archive)) return false;
  // An archive marked read-only (or hidden) by hand or by a copy from a disc
  // is the player's own client all the same.
  platform::ClearFileAttributes(pckPath);
  if (platform::FileExists(PkxFileNameFor(pckPath))) platform::ClearFileAttributes(PkxFileNameFor(pckPath));

  TLoadResult loaded = OpenWriter(session, archive);
  // A run that was cut off while it wrote leaves the archive without a table
  // and its backup beside it: that is a repair, not a damaged archive to
  // delete.
  if (loaded == TLoadResult::Damaged &&
      platform::FileExists(ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".fileTable"))) &&
      RestoreArchiveFromBackup(session, archive.pckname))
    loaded = OpenWriter(session, archive);
  if (loaded == TLoadResult::Damaged) {
    if (!ReplaceDamaged(run, archive)) return false;
    // The new, empty archive is backed up like any other before it changes.
    loaded = OpenWriter(session, archive);
  }
  if (loaded == TLoadResult::CannotRead) {
    ReportReadFailure(archive);
    return false;
  }
  if (loaded != TLoadResult::Loaded) {
    ReportInitFailure(session, archive);
    return false;
  }
  if (archive.writer->Facts().duplicates > 0) ReportDuplicates(session, archive, archive.writer->Facts().duplicates);
  archive.initialized = true;
  return true;
}

TAppendResult AppendMember(TEngineRun& run, TStream& stored, const QString& path, uint32_t dsize, uint32_t csize) {
  const TLauncherSession& session = run.Session();
  PckTemplate& archive = Current(run);
  try {
    stored.SetPosition(0);
    archive.writer->Store(path, stored, csize, dsize, true);
  } catch (const std::exception& error) {
    ReportWriteFailure(session, archive, QStringLiteral("Ошибка записи в архив "), QString::fromUtf8(error.what()));
    return dynamic_cast<const EDiskFull*>(&error) ? TAppendResult::DiskFull : TAppendResult::WriteFailed;
  }
  return TAppendResult::Appended;
}

bool CloseFile(TEngineRun& run, int num) {
  const TLauncherSession& session = run.Session();
  PckTemplate& archive = run.archives.at(static_cast<size_t>(num));
  bool written = true;
  if (archive.writer && archive.writer->Changed()) {
    if (!archive.writer->Finish()) {
      written = false;
      archive.writer.reset();
      const QString pckPath = ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".pck"));
      const QString backupPath = ArchivePath(session.launcherDir, archive.pckname, QStringLiteral(".fileTable"));
      bool restored = false;
      try {
        restored = RestoreFileTable(pckPath, backupPath);
      } catch (const std::exception&) {
      }
      archive.keepBackup = !restored;
      ReportWriteFailure(session, archive, QStringLiteral("Ошибка записи таблицы архива "),
                         restored ? QStringLiteral("the table could not be written; the "
                                                   "archive was restored as it "
                                                   "was before the run")
                                  : QStringLiteral("the table could not be written, nor the "
                                                   "archive restored; its "
                                                   "backup is kept"));
    }
  }
  archive.writer.reset();
  return written;
}

bool CloseFiles(TEngineRun& run) {
  bool written = true;
  for (size_t i = 0; i < run.archives.size(); ++i)
    if (run.archives[i].initialized && !CloseFile(run, static_cast<int>(i))) written = false;
  return written;
}
