#include "engine/file_engine.h"

#include "catalog/file_list.h"
#include "catalog/md5.h"
#include "catalog/server_path.h"
#include "engine/archive_finalisation.h"
#include "engine/archive_set.h"
#include "engine/list_names.h"
#include "engine/loose_files.h"
#include "engine/pck_templates.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/ui_thread.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/http_failure_text.h"
#include "pck/file_stream.h"
#include "pck/pck_appender.h"
#include "pck/zlib_codec.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "platform/path_case.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"

#include <QElapsedTimer>

namespace {

// Progress and status change at most this often: most entries need nothing
// but an MD5, and every change is a hand-over to the UI thread.
constexpr int64_t kProgressIntervalMs = 800;

// The guild emblems have their own refresh; the engine leaves them alone.
const QString kGuildIconList = QStringLiteral("surfaces\\iconset\\iconlist_guild.dds");
const QString kGuildIconIndex = QStringLiteral("surfaces\\iconset\\iconlist_guild.txt");

QString ErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// The content put in place must be the content the list names.
const QString kDiffersFromList = QStringLiteral("the content differs from the list's sum");

// A replacement was not fetched: the player gave up asking, or stopped.
struct TNotFetched {};

// Thrown from the callback in ReplaceLooseFile, so that the replacement is abandoned before the
// temporary takes the old file's place; its text becomes the logged reason.
class EContentDiffers : public std::runtime_error {
 public:
  EContentDiffers() : std::runtime_error(kDiffersFromList.toStdString()) {}
};

// Milliseconds on a steady clock.
int64_t Now() {
  // The clock starts at the first call, so a single value means nothing by itself; callers use
  // differences only.
  static const QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.elapsed();
}

}  // namespace

// Fractions of a second are dropped. For 3725000 ms, seconds is 3725, Hr is 1, Mm is 125 / 60 = 2
// and Sec is 5, giving "01:02:05". Hours are not wrapped into days, and from 100 on they take more
// than two digits.
QString DurationText(int64_t milliseconds) {
  const int64_t seconds = milliseconds / 1000;
  const int64_t Hr = seconds / 3600;
  const int64_t Mm = (seconds - Hr * 3600) / 60;
  const int64_t Sec = seconds - Hr * 3600 - Mm * 60;
  return QStringLiteral("%1:%2:%3")
      .arg(Hr, 2, 10, QLatin1Char('0'))
      .arg(Mm, 2, 10, QLatin1Char('0'))
      .arg(Sec, 2, 10, QLatin1Char('0'));
}

void TFileEngine::Trace(const QString& text) const {
  if (debug) session_.Log(text);
}

// The inner try turns an exception from the loop into a failed run, so EndRun still closes the
// archives. The outer one catches what EndRun itself throws; the outcome then keeps its initial
// value, Incomplete.
TEngineOutcome TFileEngine::Execute() {
  TEngineOutcome outcome = TEngineOutcome::Incomplete;
  try {
    bool stopped = false;
    bool failed = false;
    try {
      StartRun();
      // Created only after StartRun, which works out realClientFolder and resets the run that the
      // read-ahead is given.
      readAhead.emplace(run, *md5list, realClientFolder);
      const int count = static_cast<int>(md5list->size());
      for (int a = control_.resumeIndex; a < count; ++a) {
        const TEntryResult result = HandleEntry(a);
        if (result == TEntryResult::Stop || result == TEntryResult::Fail) {
          stopped = result == TEntryResult::Stop;
          failed = result == TEntryResult::Fail;
          break;
        }
        // The index of the entry just dealt with is kept, not the next one, so a resumed run looks
        // at that entry once more. If entry 119 was handled and the stop comes in 120, the next
        // run offers to go on from 119.
        if (result != TEntryResult::Skipped) control_.resumeIndex = a;
      }
    } catch (const std::exception& error) {
      // Ends the run like a stop, without "отменено": the reason is in
      // launcher.log.
      session_.Log(ErrorText(error));
      run.LogError();
      failed = true;
    }
    // The read-ahead works on the run's archives, so it has to end before EndRun closes them.
    // Standing after the inner try, this happens on the failure path as well.
    readAhead.reset();
    outcome = EndRun(stopped, failed);
  } catch (const std::exception& error) {
    session_.Log(ErrorText(error));
  }
  return outcome;
}

void TFileEngine::StartRun() {
  debug = session_.debugMode;
  Trace(QStringLiteral("Check 8"));
  startTime = Now();
  Trace(QStringLiteral("Check 9"));
  run.mem.Clear();
  run.CurFile = -1;
  run.stopped = false;
  failedFiles.clear();
  Trace(QStringLiteral("Проверка целостности архивов"));
  run.msg = QStringLiteral("Проверка целостности архивов...");
  run.LogMsg();
  for (PckTemplate& archive : run.archives) archive.initialized = false;
  run.archiveInitFailed = false;
  // Resolved once per run, because HandleLooseFile compares every loose path with it.
  realClientFolder =
      RealFolderPath(platform::NativePath(platform::ResolveLetterCase(session_.launcherDir, ClientFolder)));

  total_files = md5list->size();
  run.progr_value = 0;
  RunOnUiThread([&] {
    SetProgressTotal(total_files, TProgressUnit::Entries);
    ShowStatus(true);
    run.ShowProgress();
  });
  AskToResume();
  Trace(QStringLiteral("Проверка файлов клиента"));
  run.msg = final_msg == FullCheckFinalText ? QStringLiteral("Проверка файлов клиента...")
                                            : QStringLiteral("Обновление файлов клиента...");
  run.LogMsg();
  // The first entry shows its progress at once.
  lastProgress = Now() - kProgressIntervalMs;
  RunOnUiThread([&] {
    SetTaskbarState(TTaskbarState::Normal);
    // The scale ends at the last index, not at the count: with 500 entries, index 499 of 499 fills
    // the bar.
    SetTaskbarProgress(control_.resumeIndex, total_files - 1);
  });
}

// The index may come from a run over a longer list: 400 with a list of 300 goes back to 0 without
// a question. At 0 there is nothing to resume and nothing is asked. Needs total_files, so StartRun
// sets that first.
void TFileEngine::AskToResume() {
  std::atomic<int>& resumeIndex = control_.resumeIndex;
  if (resumeIndex >= total_files) resumeIndex = 0;
  if (resumeIndex > 0 && !AskYesNo(QStringLiteral("Продолжить проверку с места остановки?"))) resumeIndex = 0;
}

void TFileEngine::ShowEntryProgress(int a) {
  // The last entry ignores the interval, so the display does not stop short of the end.
  if (Now() - lastProgress < kProgressIntervalMs && a != total_files - 1) return;
  lastProgress = Now();
  run.progr_value = a;
  run.msg = QStringLiteral("Проверка %1/%2").arg(a).arg(total_files);
  // The lambda refers to the parameter a and to run.msg, so this relies on RunOnUiThread returning
  // only after the lambda has run.
  RunOnUiThread([&] {
    run.ShowProgress();
    SetStatusText(run.msg);
    SetTaskbarState(TTaskbarState::Normal);
    SetTaskbarProgress(a, total_files - 1);
  });
}

// Decides what an entry is before touching the client: the stop conditions come first, then empty,
// broken and guild emblem names drop out as Skipped, and only then is an archive looked up.
TFileEngine::TEntryResult TFileEngine::HandleEntry(int a) {
  if (run.archiveInitFailed || control_.cancelled) return TEntryResult::Stop;
  ShowEntryProgress(a);
  const TListLine line = SplitListLine(md5list->at(a));
  const QString& s = line.path;
  if (s.isEmpty()) return TEntryResult::Skipped;
  Trace(QStringLiteral("Check ") + s);
  // The lower-case s1 serves lookups, comparisons and server addresses; s keeps the listed
  // spelling for paths on disk and for messages.
  const QString s1 = s.toLower();
  if (IsBrokenListName(s1)) {
    ReportBrokenName(s1);
    return TEntryResult::Skipped;
  }
  if (s1 == kGuildIconList || s1 == kGuildIconIndex) return TEntryResult::Skipped;
  const bool R = FindArchive(run, s1);
  // Asked again because FindArchive may have had to open an archive; if that failed or a stop came
  // meanwhile, R must not be acted on.
  if (run.archiveInitFailed || control_.cancelled) return TEntryResult::Stop;
  return R ? HandleMember(a, s, s1, line.md5) : HandleLooseFile(a, s, s1, line.md5);
}

void TFileEngine::ReportBrokenName(const QString& s1) {
  run.msg = QStringLiteral("Битое имя файла %1 пропущено").arg(s1);
  session_.Log(run.msg);
  run.LogMsg();
}

QString TFileEngine::MemberMD5(int a, int32_t position) {
  // CurFile must already name the entry's archive, which is why HandleEntry calls FindArchive
  // first. With -1 the cast gives a huge index and at() throws, which ends the run in Execute.
  PckTemplate& archive = run.archives.at(static_cast<size_t>(run.CurFile));
  const fileTableEntry& entry = archive.writer->Table().at(static_cast<size_t>(position));
  Trace(QStringLiteral("Reading from pck"));
  const std::optional<QString> digest = readAhead->MemberDigest(a, run.CurFile, position);
  const bool read = digest.has_value();
  if (!read) {
    const QString failure = QStringLiteral("Ошибка чтения файла из архива ");
    Trace(failure);
    run.msg = failure;
    run.LogMsg();
    run.msg = GetCharName(entry.filePath);
    run.LogMsgError();
  }
  Trace(QStringLiteral("Get file md5"));
  // An unreadable member counts as differing: its digest is that of no data.
  return read ? *digest : TMd5Stream().Digest();
}

TFileEngine::TEntryResult TFileEngine::HandleMember(int a, const QString& s, const QString& s1,
                                                    const QString& expected) {
  const int32_t position = FindMember(run, s1);
  if (position < 0) {
    Trace(QStringLiteral("File not found"));
  } else {
    if (SameDigest(MemberMD5(a, position), expected)) return TEntryResult::Handled;
  }

  run.mem.Clear();
  AnnounceFetch(a, s, s1);
  uint32_t UnzippedSize = 0;
  QString contentDigest;
  if (!handpath.isEmpty()) {
    ReadSourceMember(s, UnzippedSize, contentDigest);
  } else {
    const std::optional<int64_t> bound = FetchBound(s, s1);
    if (!bound) return TEntryResult::Failed;
    if (!FetchMember(s, s1, *bound, UnzippedSize, contentDigest)) return FetchGivenUp(s);
  }
  Trace(QStringLiteral("Download complete"));
  QString problem;
  const TStoreResult stored = StoreMember(s1, UnzippedSize, contentDigest, expected, problem);
  if (stored == TStoreResult::WriteFailed) {
    ReportFailedEntry(s, QStringLiteral("the archive could not be written"));
    ReportWriteStop();
    return TEntryResult::Fail;
  }
  if (stored == TStoreResult::DiskFull) {
    ReportFailedEntry(s, problem);
    ReportDiskFull(std::max<int64_t>(UnzippedSize, run.mem.Size()));
    return TEntryResult::Fail;
  }
  if (stored == TStoreResult::Refused) {
    ReportFailedEntry(s, problem);
    return TEntryResult::Failed;
  }
  return TEntryResult::Handled;
}

std::optional<int64_t> TFileEngine::FetchBound(const QString& s, const QString& s1) {
  const std::optional<int64_t> bound =
      ClientFileBound(session_, ClientFolder + EncodeServerPath(s1), MaxServerFileBytes);
  if (!bound) ReportFailedEntry(s, QStringLiteral("the signed release does not publish it"));
  return bound;
}

TFileEngine::TEntryResult TFileEngine::FetchGivenUp(const QString& s) {
  // Asked first, so that a fetch cut short by a stop is neither listed in failedFiles nor reported
  // as a failure.
  if (control_.cancelled) return TEntryResult::Stop;
  ReportFailedEntry(s, QStringLiteral("not fetched from the update server"));
  return TEntryResult::Fail;
}

void TFileEngine::ReportFailedEntry(const QString& s, const QString& reason) {
  failedFiles << s;
  session_.Log(QStringLiteral("Файл не установлен: ") + s + QStringLiteral(": ") + reason);
  // Both parts go over together because the second continues the line the first one starts.
  RunOnUiThread([&] {
    AddLog(QStringLiteral("Не установлен файл "), TextColor, true);
    AddLog(s, ErrorColor, false);
  });
}

void TFileEngine::AnnounceFetch(int a, const QString& s, const QString& s1) {
  run.progr_value = a;
  Trace(QStringLiteral("Download ") + UrlPath(session_.servers.CurrentUrl() + ClientFolder + EncodeServerPath(s1)) +
        QStringLiteral(" | ") + s);
}

bool TFileEngine::FetchMember(const QString& s, const QString& s1, int64_t bound, uint32_t& UnzippedSize,
                              QString& contentDigest) {
  bool R = true;
  try {
    run.mem.Clear();
    R = DownloadPckMember(context_, ClientFolder + EncodeServerPath(s1), s, bound, UnzippedSize, run.mem,
                          &contentDigest);
  } catch (const std::exception& error) {
    // What arrived, if anything, is checked when it is stored.
    session_.Log(ErrorText(error));
  }
  return R;
}

void TFileEngine::ReadSourceMember(const QString& s, uint32_t& UnzippedSize, QString& contentDigest) {
  TFileStream source(platform::ResolveLetterCase(handpath, s), fmOpenReadShared);
  const int64_t size = source.Size();
  if (size > PckMaxArchiveSize) throw EStreamError(QStringLiteral("\"%1\" is larger than an archive can hold").arg(s));
  UnzippedSize = static_cast<uint32_t>(size);
  contentDigest = StreamMD5(source);
  // Packed as the server would send it, through the scratch stream: a
  // large file is never held whole. Content that packing does not make
  // smaller is packed whole all the same (it is then stored as it is).
  source.SetPosition(0);
  run.mem.Clear();
  DeflateWithin(source, size, run.mem, INT64_MAX);
}

TFileEngine::TStoreResult TFileEngine::StoreMember(const QString& s1, uint32_t UnzippedSize,
                                                   const QString& contentDigest, const QString& expected,
                                                   QString& problem) {
  PckTemplate& archive = run.archives.at(static_cast<size_t>(run.CurFile));
  const int64_t packedSize = run.mem.Size();
  // Packing did not make it smaller: stored as its content, inflated on its
  // way into the archive. The content is known to be UnzippedSize bytes, so
  // nothing larger is ever inflated (a size of 0 stands for data that does
  // not inflate, or inflates to 4 GiB or more).
  const bool storeContent = packedSize >= UnzippedSize;
  QString digest = contentDigest;
  try {
    if (digest.isEmpty()) {
      run.mem.SetPosition(0);
      TInflatingReader content(run.mem, packedSize, UnzippedSize);
      digest = StreamMD5(content);
    }
  } catch (const std::exception& error) {
    problem = QStringLiteral("the data does not unpack: ") + ErrorText(error);
    return TStoreResult::Refused;
  }
  if (!SameDigest(digest, expected)) {
    problem = kDiffersFromList;
    return TStoreResult::Refused;
  }
  const int64_t storedSize = storeContent ? UnzippedSize : packedSize;
  if (!archive.writer->HasRoomFor(storedSize)) {
    problem = QStringLiteral("no room left in ") + archive.pckname + QStringLiteral(".pck");
    return TStoreResult::Refused;
  }
  run.mem.SetPosition(0);
  TInflatingReader content(run.mem, packedSize, UnzippedSize);
  TStream& stored = storeContent ? static_cast<TStream&>(content) : run.mem;
  switch (AppendMember(run, stored, s1, UnzippedSize, static_cast<uint32_t>(storedSize))) {
    case TAppendResult::Appended:
      return TStoreResult::Stored;
    case TAppendResult::DiskFull:
      problem = QStringLiteral("the disk is full");
      return TStoreResult::DiskFull;
    case TAppendResult::WriteFailed:
      break;
  }
  return TStoreResult::WriteFailed;
}

void TFileEngine::ReportDiskFull(int64_t bytesNeeded) {
  run.msg = DiskFullText(bytesNeeded);
  run.LogMsg();
}

void TFileEngine::ReportWriteStop() {
  run.msg = QStringLiteral("Проверьте свободное место на диске и повторите проверку");
  run.LogMsg();
}

TFileEngine::TEntryResult TFileEngine::HandleLooseFile(int a, const QString& s, const QString& s1,
                                                       const QString& expected) {
  const QString path = LooseFilePath(session_.launcherDir, s);
  if (LeadsOutsideFolder(realClientFolder, platform::NativePath(path))) {
    ReportBrokenName(s1);
    return TEntryResult::Skipped;
  }
  QString computed;
  if (!platform::FileExists(path)) {
    Trace(QStringLiteral("File not found"));
  } else {
    Trace(QStringLiteral("Get file md5"));
    try {
      computed = readAhead->LooseFileDigest(a, path);
    } catch (const std::exception&) {
      session_.Log(QStringLiteral("Get md5 error"));
      run.msg = QStringLiteral("Ошибка проверки md5 ");
      run.LogMsg();
      run.msg = s;
      run.LogMsgError();
    }
  }
  if (!computed.isEmpty() && SameDigest(computed, expected)) return TEntryResult::Handled;

  readAhead->Replacing(path);
  AnnounceFetch(a, s, s1);
  std::optional<int64_t> bound = MaxServerFileBytes;
  if (handpath.isEmpty()) bound = FetchBound(s, s1);
  if (!bound) return TEntryResult::Failed;
  return ReplaceLooseFile(s, s1, path, expected, *bound);
}

TFileEngine::TEntryResult TFileEngine::ReplaceLooseFile(const QString& s, const QString& s1, const QString& path,
                                                        const QString& expected, int64_t bound) {
  try {
    platform::ReplaceFileDurably(
        path,
        [&](const QString& temporary) {
          QString digest;
          if (!handpath.isEmpty()) {
            CopyFileTo(platform::ResolveLetterCase(handpath, s), temporary);
            digest = FileMD5(temporary);
          } else if (!DownloadZipped(context_, ClientFolder + EncodeServerPath(s1), temporary, true, bound, path,
                                     &digest)) {
            throw TNotFetched();
          }
          // Content that did not arrive whole has no digest, and differs.
          if (digest.isEmpty() || !SameDigest(digest, expected)) throw EContentDiffers();
        },
        LooseFileTemporarySuffix);
  } catch (const TNotFetched&) {
    return FetchGivenUp(s);
  } catch (const std::exception& error) {
    ReportFailedEntry(s, ErrorText(error));
    return TEntryResult::Failed;
  }
  Trace(QStringLiteral("Download complete"));
  return TEntryResult::Handled;
}

TEngineOutcome TFileEngine::EndRun(bool stopped, bool failed) {
  const bool stoppedByRequest = stopped;
  if (stopped) {
    Trace(QStringLiteral("отменено"));
    run.msg = QStringLiteral("отменено");
    AddStopNote(ErrorColor);
  } else if (!failed) {
    control_.resumeIndex = 0;
  }
  // A finished run fills the bar; a stopped one leaves it empty, as the stop
  // note has left it: a full bar would read as done.
  run.progr_value = 1;
  RunOnUiThread([&] {
    SetTaskbarState(TTaskbarState::None);
    SetTaskbarProgress(0, 0);
    if (stoppedByRequest) return;
    SetProgressTotal(1, TProgressUnit::Entries);
    run.ShowProgress();
  });
  if (!CloseFiles(run)) {
    // A table that could not be written took the run's changes of that
    // archive with it: the work is not done, and starts over next time.
    if (!stopped && !failed) ReportWriteStop();
    stopped = true;
    control_.resumeIndex = 0;
  }
  stopped = stopped || failed;
  run.stopped = stopped;
  EnableStopButton(false);
  try {
    DoneFiles(run);
  } catch (const std::exception& error) {
    session_.Log(ErrorText(error));
    run.LogError();
  }
  EnableStopButton(true);
  if (stopped || !failedFiles.isEmpty()) {
    if (!failedFiles.isEmpty()) ReportFailedCount();
    RefreshVersionLabel(session_);
    return stoppedByRequest ? TEngineOutcome::Stopped : TEngineOutcome::Incomplete;
  }
  FinishCompletedRun();
  return TEngineOutcome::Completed;
}

void TFileEngine::ReportFailedCount() {
  RunOnUiThread([&] {
    AddLog(QStringLiteral("Не установлено файлов: "), ErrorColor, true);
    AddLog(QString::number(failedFiles.size()), NumberColor, false);
    AddLog(QStringLiteral(". Версия клиента не изменена, повторите позже; "
                          "подробности в launcher.log"),
           ErrorColor, false);
  });
}

void TFileEngine::FinishCompletedRun() {
  const QString temporary = session_.launcherDir + QStringLiteral("update\\");
  if (platform::IsLink(temporary)) {
    // Someone put a link there: where it leads is not the launcher's to empty.
    session_.Log(QStringLiteral("update\\ is a link; left as it is"));
  } else if (platform::DirectoryExists(temporary)) {
    run.msg = QStringLiteral("Удаление временных файлов...");
    run.LogMsg();
    if (DeleteFolder(temporary))
      run.LogDone();
    else
      run.LogError();
  }
  run.progr_value = 1;
  RunOnUiThread([&] {
    SetProgressTotal(1, TProgressUnit::Entries);
    run.ShowProgress();
  });
  run.msg = final_msg;
  run.LogMsg();
  run.mem.Clear();
  const QString duration = DurationText(Now() - startTime);
  RunOnUiThread([&] {
    RecordVersion();
    AddLog(QStringLiteral("Затраченное время: "), TextColor, true);
    AddLog(duration, NumberColor, false);
  });
}

void TFileEngine::RecordVersion() {
  using TKind = TRecordedVersion::TKind;
  if (recordedVersion.kind == TKind::Nothing) return;
  const int version = recordedVersion.kind == TKind::Given ? recordedVersion.number : session_.serverVersion.load();
  session_.clientVersion = version;
  RefreshVersionLabel(session_);
  try {
    IniWriteInteger(session_, QStringLiteral("Options"), QStringLiteral("Version"), version);
  } catch (const std::exception& error) {
    session_.Log(ErrorText(error));
  }
}
