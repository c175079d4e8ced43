/*
 * Writes a batch of files from one folder into a .pck archive, reporting to the progress bar and
 * the log on the way. AddFilesToPck opens one writer for the whole batch, feeds it the files in
 * turn and calls Finish once at the end. A single PckProgr record carries the state to
 * ShowPckProgress. Exceptions caught on the way become a TAddFilesResult for the caller.
 */
#include "update/pck_file_adder.h"

#include "catalog/server_path.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "net/transfer.h"
#include "pck/file_stream.h"
#include "pck/pck_appender.h"
#include "pck/pck_backup.h"
#include "settings/launcher_session.h"

#include <memory>

namespace {

QString ErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// A failure is said in the log: the refresh runs inside an update run that
// no box may hold up.
void LogFailure(const TLauncherSession& session, const QString& text) {
  AddLog(text, ErrorColor, true);
  session.Log(text);
}

}  // namespace

void ShowPckProgress(const PckProgr& record) {
  // The calls AddFilesToPck makes with stNone and stDone end here, so the bar keeps the last
  // file's count after the run.
  if (record.status != TPCKStatus::stWriteFiles) return;
  SetProgressTotal(record.files, TProgressUnit::Entries);
  SetProgressCompleted(record.files_progr);
  SetStatusText(FileNamePart(record.curfile));
}

TAddFilesResult AddFilesToPck(const TLauncherSession& session, const QString& archive, const QString& sourceFolder,
                              const QStringList& names, const QStringList& targets) {
  PckProgr progress;
  ShowPckProgress(progress);
  std::unique_ptr<TPckWriter> writer;
  try {
    writer = std::make_unique<TPckWriter>(archive, TableBackupPathFor(archive));
  } catch (const EFOpenError& error) {
    LogFailure(session, QStringLiteral("Add.") + error.Message());
    return TAddFilesResult::NotWritten;
  } catch (const std::exception& error) {
    // A table that does not load, or no backup to repair it from: nothing is
    // written.
    session.Log(ErrorText(error));
    return TAddFilesResult::NotLoaded;
  }
  progress.status = TPCKStatus::stWriteFiles;
  progress.files = static_cast<uint32_t>(names.size());
  bool everyFileStored = true;
  for (qsizetype i = 0; i < names.size(); ++i) {
    try {
      progress.curfile = names[i];
      progress.files_progr = static_cast<uint32_t>(i + 1);
      ShowPckProgress(progress);
      // With names {a, b} and targets {x}, a is stored as x and b, which has no target, as b.
      const QString target = i < targets.size() && !targets[i].isEmpty() ? targets[i] : names[i];
      TFileStream source(AddBackslash(sourceFolder) + names[i], fmOpenReadShared);
      writer->AddContent(target, source, source.Size());
    } catch (const std::exception& error) {
      LogFailure(session, QStringLiteral("AddFiles: ") + ErrorText(error));
      // The loop goes on after a failed file; the flag only turns the final Stored into
      // FileLeftOut.
      everyFileStored = false;
    }
  }
  // Reached even when files failed, since the others still need their table written.
  if (!writer->Finish()) {
    LogFailure(session,
               QStringLiteral("Add.") + QStringLiteral("the table of \"%1\" could not be written").arg(archive));
    return TAddFilesResult::NotWritten;
  }
  progress.status = TPCKStatus::stDone;
  ShowPckProgress(progress);
  return everyFileStored ? TAddFilesResult::Stored : TAddFilesResult::FileLeftOut;
}
