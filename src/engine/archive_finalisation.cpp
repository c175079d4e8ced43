/*
 * Walks the client archives at the end of a run, reclaims their unused space and drops table
 * backups. DoneFiles hands each name to DoneFile, which loads the table to learn the unused byte
 * count, calls DefragPCK when there is enough of it, and decides on the backup last. That decision
 * joins the table check made here with the keepBackup flag that CloseFile sets, so the pass has to
 * come after CloseFiles.
 */
#include "engine/archive_finalisation.h"

#include "catalog/client_archives.h"
#include "engine/pck_templates.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/ui_thread.h"
#include "pck/file_table.h"
#include "pck/pck_defrag.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"

#include <QLocale>

namespace {

// The flag is set when CloseFile could neither write the table nor restore it; a name with no
// entry in run.archives counts as not needing its backup.
bool BackupStillNeeded(const TEngineRun& run, const QString& FN) {
  for (const PckTemplate& archive : run.archives)
    if (archive.pckname == FN) return archive.keepBackup;
  return false;
}

// Shows a subtraction without computing it: DoneFile passes the unused count from the table and a
// size measured after the rewrite, so the three figures need not add up exactly.
void ReportSizes(int64_t before, int64_t freed, int64_t after) {
  AddLog(QStringLiteral("Размер: "), TextColor, true);
  AddLog(QStringLiteral("до "), NoteColor, false);
  AddLog(SizeText(before, 2), ErrorColor, false);
  AddLog(QStringLiteral(" - чистка "), NoteColor, false);
  AddLog(SizeText(freed, 2), NumberColor, false);
  AddLog(QStringLiteral(" = "), NoteColor, false);
  AddLog(SizeText(after, 2), DoneColor, false);
}

// Whether the archive's table loads now; `facts` then tell its unused space.
bool TableLoads(const QString& pckPath, TTableFacts* facts = nullptr) {
  atableentry table;
  try {
    // A false return and an exception both end as false; the facts are not to be used then.
    return ReadFileTable(pckPath, table, facts);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void DoneFiles(TEngineRun& run) {
  run.progr_value = 0;
  ShowStatus(true);
  for (const char* name : ClientArchiveNames) {
    try {
      DoneFile(run, QString::fromLatin1(name));
    } catch (const std::exception& error) {
      AddLog(QString::fromUtf8(error.what()), ErrorColor, true);
      return;
    }
  }
}

void DoneFile(TEngineRun& run, const QString& FN) {
  const TLauncherSession& session = run.Session();
  const QString name = FN + QStringLiteral(".pck");
  const QString pckPath = ArchivePath(session.launcherDir, FN, QStringLiteral(".pck"));
  // Without the .pck, a backup lying alone stays on disk.
  if (!platform::FileExists(pckPath)) return;
  const QString backupPath = ArchivePath(session.launcherDir, FN, QStringLiteral(".fileTable"));
  // Stays true for a stopped run without a backup, where there is nothing to delete anyway.
  bool tableLoads = true;
  if (run.stopped) {
    // A stopped run does not read its archives, except one with a backup:
    // the backup may come from an earlier run that was cut off, for an
    // archive this run never reached and whose table is still missing.
    if (platform::FileExists(backupPath)) tableLoads = TableLoads(pckPath);
  } else {
    TTableFacts facts;
    tableLoads = TableLoads(pckPath, &facts);
    // A table that does not load counts as 0 unused bytes, which keeps the archive below the
    // threshold and so from being rewritten.
    const int64_t unused = tableLoads ? facts.unusedBytes : 0;
    if (!tableLoads) {
      RunOnUiThread([&] {
        session.Trace(QStringLiteral("Ошибка чтения архива ") + name);
        AddLog(QStringLiteral("Ошибка чтения архива "), TextColor, true);
        AddLog(name, DoneColor, false);
      });
    }
    // The limit is 26,214,400 bytes, and exactly that many already qualify.
    if (unused >= DefragThreshold) {
      session.Trace(QStringLiteral("Обработка ") + name);
      run.msg = QStringLiteral("Обработка ") + name + QStringLiteral("...");
      run.LogMsg();
      bool rewritten = false;
      try {
        const int64_t before = PckFileSize(pckPath);
        if (DefragPCK(run, pckPath)) {
          const int64_t after = PckFileSize(pckPath);
          rewritten = true;
          // Captures locals by reference, so it relies on RunOnUiThread having run it before
          // returning.
          RunOnUiThread([&] {
            run.LogDone();
            ReportSizes(before, unused, after);
          });
        }
      } catch (const std::exception& error) {
        session.Log(QString::fromUtf8(error.what()));
      }
      if (!rewritten) run.LogError();
      SetStatusText(QString());
    }
  }
  // The backup is what repairs the archive; it goes only once the archive's
  // table is known to be sound.
  if (tableLoads && !BackupStillNeeded(run, FN) && platform::FileExists(backupPath))
    platform::DeleteLeftoverFile(backupPath);
  session.Trace(QStringLiteral("Финализация архива ") + name);
}

bool DefragPCK(TEngineRun& run, const QString& path) {
  const TLauncherSession& session = run.Session();
  TDefragProgress progress;
  progress.Started = [&run](int64_t lastIndex) {
    run.progr_value = 0;
    RunOnUiThread([&] {
      SetProgressTotal(lastIndex, TProgressUnit::Entries);
      SetProgressCompleted(0);
      run.ShowProgress();
    });
  };
  progress.Step = [&run](int64_t index, int64_t lastIndex) {
    run.progr_value = index;
    // Index 50 of 200 gives 25; a last index of 0 counts as 100 and avoids a division by zero.
    const int64_t percent = lastIndex > 0 ? index * 100 / lastIndex : 100;
    RunOnUiThread([&] {
      run.ShowProgress();
      SetStatusText(QStringLiteral("Обработка %1%").arg(percent));
    });
  };
  QString failure;
  const bool rewritten = DefragArchive(path, failure, progress);
  // The reason is logged whenever there is one, whatever the result.
  if (!failure.isEmpty()) session.Log(QStringLiteral("Обработка ") + path + QStringLiteral(": ") + failure);
  return rewritten;
}

// The stream is a temporary, so it is gone before DefragArchive starts on the same file.
int64_t PckFileSize(const QString& path) { return TPckStream(path, fmOpenReadShared).Size(); }

QString SizeText(int64_t n, int digits) {
  struct TUnit {
    int64_t below;
    double scale;
    const char* name;
  };
  // Limits must ascend, as the first one above n wins: 1,500,000 passes the Kb limit and gives
  // 1.43 Mb with two digits.
  static constexpr TUnit kUnits[] = {
      {1000000, 1024.0, " Kb"},
      {1000000000, 1048576.0, " Mb"},
      {1000000000000, 1073741824.0, " Gb"},
  };
  if (n < 1000) return QString::number(n) + QStringLiteral(" b");
  for (const TUnit& unit : kUnits)
    if (n < unit.below)
      return QLocale().toString(static_cast<double>(n) / unit.scale, 'f', digits) + QString::fromLatin1(unit.name);
  return {};
}
