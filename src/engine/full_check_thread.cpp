/*
 * Runs one pass over the MD5 list and brings each differing client file back in line with it.
 * Execute drives it: StartRun resets the shared state, HandleEntry takes the entries in list
 * order, and EndRun closes the archives and reports. An entry goes either to an archive member or
 * to a loose file; when the digest differs, new content comes from handpath if that is set,
 * otherwise from the update server. The archive path shares run.CurFile and run.mem between its
 * steps, and ResumeIndex outlives the pass so that an interrupted one can go on later.
 */
#include "engine/full_check_thread.h"

#include "engine/archive_finalisation.h"
#include "engine/archive_set.h"
#include "engine/list_names.h"
#include "engine/loose_files.h"
#include "engine/pck_templates.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/ui_thread.h"
#include "launcher/update_servers.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "pck/file_list.h"
#include "pck/file_stream.h"
#include "pck/md5.h"
#include "pck/pck_appender.h"
#include "pck/pck_members.h"
#include "pck/server_path.h"
#include "pck/zlib_codec.h"
#include "platform/file_system.h"
#include "platform/path_case.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"

#include <QElapsedTimer>

namespace {

// Progress and status change at most this often: most entries need nothing
// but an MD5, and every change is a hand-over to the UI thread.
constexpr int64_t kProgressIntervalMs = 800;

// The guild emblems have their own refresh; the engine leaves them alone.
const QString kGuildIconList = QStringLiteral("surfaces\\iconset\\iconlist_guild.dds");
// HandleEntry compares both names with the lower-cased entry name, so they must stay in lower
// case.
const QString kGuildIconIndex = QStringLiteral("surfaces\\iconset\\iconlist_guild.txt");

QString ErrorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Milliseconds on a steady clock.
int64_t Now() {
  // The clock starts at the first call, so a single value means nothing by itself; only
  // differences between two calls are used.
  static const QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.elapsed();
}

}  // namespace

// Rounds to the nearest whole percent in integers, an exact half going to the even neighbour: 1 of
// 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. A total of zero or less gives 0% instead of
// a division by zero.
QString PercentText(int64_t done, int64_t total) {
  if (total <= 0) return QStringLiteral(" (0%)");
  const int64_t scaled = done * 100;
  int64_t percent = scaled / total;
  const int64_t twiceRest = 2 * (scaled % total);
  if (twiceRest > total || (twiceRest == total && percent % 2 != 0)) ++percent;
  return QStringLiteral(" (%1%)").arg(percent);
}

// Whole seconds only, the rest is cut off: 3725999 ms is 3725 s, which gives 01:02:05. Hours are
// not wrapped into days and take more than two digits from 100 on.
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

// Depends on the copy of DebugMode that StartRun takes, so switching the setting during a run does
// not change what that run traces.
void TFullCheckThread::Trace(const QString& text) const {
  if (debug) WriteLog(text);
}

// The inner try covers the start and the entries, so that EndRun still closes the archives after
// an error there. The outer one catches what EndRun itself throws. EngineDone is set after both,
// whatever the outcome, and the result is true only when EndRun reported a completed run.
bool TFullCheckThread::Execute() {
  bool completed = false;
  try {
    bool stopped = false;
    bool failed = false;
    try {
      StartRun();
      const int count = static_cast<int>(md5list->size());
      for (int a = ResumeIndex; a < count; ++a) {
        const TEntryResult result = HandleEntry(a);
        if (result == TEntryResult::Stop || result == TEntryResult::Fail) {
          stopped = result == TEntryResult::Stop;
          failed = result == TEntryResult::Fail;
          break;
        }
        // Holds the last handled entry, not the next one: a run stopped at entry 120 after
        // handling 119 resumes at 119 and checks it again. Skipped entries do not move it.
        if (result == TEntryResult::Handled) ResumeIndex = a;
      }
    } catch (const std::exception& error) {
      // Ends the run like a stop, without "отменено": the reason is in launcher.log.
      WriteLog(ErrorText(error));
      run.LogError();
      failed = true;
    }
    completed = EndRun(stopped, failed);
  } catch (const std::exception& error) {
    WriteLog(ErrorText(error));
  }
  EngineDone = true;
  return completed;
}

void TFullCheckThread::StartRun() {
  // Has to come before the first Trace, which reads it.
  debug = DebugMode;
  Trace(QStringLiteral("Check 8"));
  startTime = Now();
  Trace(QStringLiteral("Check 9"));
  run.mem.Clear();
  run.CurFile = -1;
  run.stopped = false;
  Trace(QStringLiteral("Проверка целостности архивов"));
  run.msg = QStringLiteral("Проверка целостности архивов...");
  run.LogMsg();
  // A failure flag left from an earlier run would make HandleEntry stop at the very first entry.
  // Cancelled is not cleared here, because the command that starts the operation does that.
  for (PckTemplate& archive : PckTemplates) archive.initialized = false;
  ArchiveInitFailed = false;
  // Resolved once for the run; HandleLooseFile measures each loose path against it.
  realClientFolder = RealFolderPath(platform::NativePath(platform::ResolveLetterCase(LauncherDir, ClientFolder)));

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
  // Entry indices run from 0 to total_files - 1, so the last entry fills the taskbar scale
  // completely.
  RunOnUiThread([&] {
    SetTaskbarState(TTaskbarState::Normal);
    SetTaskbarProgress(ResumeIndex, total_files - 1);
  });
}

void TFullCheckThread::AskToResume() {
  // Needs total_files, so StartRun sets that first. An index kept from a longer list is dropped:
  // 500 with a list of 400 entries becomes 0, and no question is asked. Answering no also starts
  // from the first entry.
  if (ResumeIndex >= total_files) ResumeIndex = 0;
  if (ResumeIndex > 0 && !AskYesNo(QStringLiteral("Продолжить проверку с места остановки?"))) ResumeIndex = 0;
}

void TFullCheckThread::ShowEntryProgress(int a) {
  // The last entry passes regardless of the interval, so the display does not end on an older
  // number.
  if (Now() - lastProgress < kProgressIntervalMs && a != total_files - 1) return;
  lastProgress = Now();
  run.progr_value = a;
  run.msg = QStringLiteral("Проверка %1/%2").arg(a).arg(total_files);
  RunOnUiThread([&] {
    run.ShowProgress();
    SetStatusText(run.msg);
    SetTaskbarState(TTaskbarState::Normal);
    SetTaskbarProgress(a, total_files - 1);
  });
}

// The order of the tests matters: the name is checked for validity before it is used to look up an
// archive or build a path. Skipped leaves ResumeIndex alone, Stop and Fail end the loop in
// Execute.
TFullCheckThread::TEntryResult TFullCheckThread::HandleEntry(int a) {
  if (ArchiveInitFailed || Cancelled) return TEntryResult::Stop;
  ShowEntryProgress(a);
  const TListLine line = SplitListLine(md5list->at(a));
  const QString& s = line.path;
  if (s.isEmpty()) return TEntryResult::Skipped;
  Trace(QStringLiteral("Check ") + s);
  // The lower-case form serves the name checks, archive lookup and server address; the list's own
  // spelling is kept for paths on disk.
  const QString s1 = s.toLower();
  if (IsBrokenListName(s1)) {
    ReportBrokenName(s1);
    return TEntryResult::Skipped;
  }
  if (s1 == kGuildIconList || s1 == kGuildIconIndex) return TEntryResult::Skipped;
  const bool R = FindArchive(run, s1);
  // Tested again because looking up the archive can take the run into a failed state; going on
  // would work with an archive that is not usable.
  if (ArchiveInitFailed || Cancelled) return TEntryResult::Stop;
  return R ? HandleMember(a, s, s1, line.md5) : HandleLooseFile(a, s, s1, line.md5);
}

void TFullCheckThread::ReportBrokenName(const QString& s1) {
  run.msg = QStringLiteral("Битое имя файла %1 пропущено").arg(s1);
  WriteLog(run.msg);
  run.LogMsg();
}

// Works on the archive run.CurFile points to, so FindArchive must have run for this entry. A read
// error is logged and does not end the run.
QString TFullCheckThread::MemberMD5(int32_t position) {
  PckTemplate& archive = PckTemplates.at(static_cast<size_t>(run.CurFile));
  const fileTableEntry& entry = archive.t.at(static_cast<size_t>(position));
  Trace(QStringLiteral("Reading from pck"));
  // Only the digest is compared, so the content goes from the inflater
  // straight into it: a member is never held whole nor copied once more.
  TMd5Stream content;
  bool read = true;
  try {
    ReadMemberContent(*archive.f, entry, content);
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) {
    const QString failure = QStringLiteral("Ошибка чтения файла из архива ");
    if (debug) WriteLog(failure);
    run.msg = failure;
    run.LogMsg();
    run.msg = GetCharName(entry.filePath);
    run.LogMsgError();
  }
  Trace(QStringLiteral("Get file md5"));
  // An unreadable member counts as differing: its digest is that of no data.
  return read ? content.Digest() : TMd5Stream().Digest();
}

TFullCheckThread::TEntryResult TFullCheckThread::HandleMember(int a, const QString& s, const QString& s1,
                                                              const QString& expected) {
  const int32_t position = FindMember(run, s1);
  // A member missing from the table is not an error: it falls through to the fetch and is added
  // like a changed one.
  if (position < 0) {
    Trace(QStringLiteral("File not found"));
  } else {
    if (MemberMD5(position) == expected) return TEntryResult::Handled;
  }

  run.mem.Clear();
  AnnounceFetch(a, s, s1);
  uint32_t UnzippedSize = 0;
  // Both sources leave the same pair behind, packed bytes in run.mem and the unpacked length in
  // UnzippedSize, so StoreMember need not know where they came from. An error while reading the
  // local source is not caught here and fails the run in Execute.
  if (!handpath.isEmpty()) {
    ReadSourceMember(s, UnzippedSize);
  } else if (!FetchMember(s, s1, UnzippedSize)) {
    Cancelled = true;
    return TEntryResult::Stop;
  }
  Trace(QStringLiteral("Download complete"));
  // Only a failed write ends the run. Refused content is logged by StoreMember, and the entry
  // still counts as handled, so the loop moves on to the next.
  if (StoreMember(s1, UnzippedSize) == TStoreResult::WriteFailed) {
    ReportWriteStop();
    return TEntryResult::Fail;
  }
  ShowFetched();
  return TEntryResult::Handled;
}

void TFullCheckThread::AnnounceFetch(int a, const QString& s, const QString& s1) {
  run.progr_value = a;
  run.msg = PercentText(a, total_files);
  if (debug) WriteLog(QStringLiteral("Download ") + UrlPath(UpdateUrl + ClientFolder + EncodeServerPath(s1)) +
                      QStringLiteral(" | ") + s);
}

bool TFullCheckThread::FetchMember(const QString& s, const QString& s1, uint32_t& UnzippedSize) {
  // Stays true when the download throws, so only a plain false from the download call makes
  // HandleMember cancel the run.
  bool R = true;
  try {
    RunOnUiThread([&] {
      run.mem.Clear();
      R = DownloadPckMember(ClientFolder + EncodeServerPath(s1), s, run.msg, UnzippedSize, run.mem);
    });
  } catch (const std::exception& error) {
    // What arrived, if anything, is checked when it is stored.
    WriteLog(ErrorText(error));
  }
  return R;
}

void TFullCheckThread::ReadSourceMember(const QString& s, uint32_t& UnzippedSize) {
  TFileStream source(platform::ResolveLetterCase(handpath, s), fmOpenReadShared);
  const int64_t size = source.Size();
  // Checked before the buffer is allocated and before the size is narrowed to 32 bits.
  if (size > PckMaxArchiveSize)
    throw EStreamError(QStringLiteral("\"%1\" is larger than an archive can hold").arg(s));
  QByteArray content(static_cast<qsizetype>(size), Qt::Uninitialized);
  source.ReadBuffer(content.data(), size);
  UnzippedSize = static_cast<uint32_t>(size);
  run.mem.Assign(CompressBuffer(content.constData(), size, ZlibLevelBest));
}

TFullCheckThread::TStoreResult TFullCheckThread::StoreMember(const QString& s1, uint32_t UnzippedSize) {
  PckTemplate& archive = PckTemplates.at(static_cast<size_t>(run.CurFile));
  uint32_t dsize = UnzippedSize;
  uint32_t csize = static_cast<uint32_t>(run.mem.Size());
  // Equal sizes count as no gain too. Content of 100 bytes packed to 60 is stored packed, with
  // dsize 100 and csize 60; packed to 108 it is unpacked again and stored with both sizes at 100.
  if (run.mem.Size() >= UnzippedSize) {
    // Packing did not make it smaller: stored as its content. The content is
    // known to be UnzippedSize bytes, so nothing larger is ever inflated (a
    // size of 0 stands for data that does not inflate, or inflates to 4 GiB
    // or more).
    try {
      run.mem.Assign(DecompressBuffer(run.mem.Memory(), run.mem.Size(), UnzippedSize));
    } catch (const std::exception& error) {
      WriteLog(s1 + QStringLiteral(": ") + ErrorText(error));
      return TStoreResult::Refused;
    }
    dsize = csize = static_cast<uint32_t>(run.mem.Size());
  }
  // Uses the final csize, so it has to follow the choice between packed and plain form.
  if (!HasRoomForMember(*archive.f, archive.t, csize)) {
    WriteLog(s1 + QStringLiteral(": no room left in ") + archive.pckname + QStringLiteral(".pck"));
    return TStoreResult::Refused;
  }
  uint32_t offset = 0;
  // RecordMember comes only after the bytes have been appended; the other way round, a failed
  // write would leave a table entry pointing at data that is not there.
  if (!PrepareForAppend(run) || !AppendMember(run, offset)) return TStoreResult::WriteFailed;
  RecordMember(run, s1, offset, dsize, csize);
  return TStoreResult::Stored;
}

void TFullCheckThread::ReportWriteStop() {
  run.msg = QStringLiteral("Проверьте свободное место на диске и повторите проверку");
  run.LogMsg();
}

void TFullCheckThread::ShowFetched() {
  // Puts the bar back on the scale of list entries, to which the progr_value set by AnnounceFetch
  // belongs.
  RunOnUiThread([&] {
    SetProgressTotal(total_files, TProgressUnit::Entries);
    run.ShowProgress();
  });
}

TFullCheckThread::TEntryResult TFullCheckThread::HandleLooseFile(int a, const QString& s, const QString& s1,
                                                                 const QString& expected) {
  const QString path = LooseFilePath(s);
  // Done before the file is read or written, since a link inside the client folder could lead the
  // path elsewhere.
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
      computed = FileMD5(path);
    } catch (const std::exception&) {
      WriteLog(QStringLiteral("Get md5 error"));
      run.msg = QStringLiteral("Ошибка проверки md5 ");
      run.LogMsg();
      run.msg = s;
      run.LogMsgError();
    }
  }
  // The digest stays empty when the file is missing or cannot be hashed. The emptiness test keeps
  // that from matching a list line without a digest, so such a file is fetched.
  if (!computed.isEmpty() && computed == expected) return TEntryResult::Handled;

  AnnounceFetch(a, s, s1);
  bool R = true;
  if (!handpath.isEmpty()) {
    // Reports failure by an exception, which ends the run as failed; R concerns only the download.
    CopyFileTo(platform::ResolveLetterCase(handpath, s), path);
  } else {
    RunOnUiThread([&] { R = DownloadZipped(ClientFolder + EncodeServerPath(s1), path, run.msg, true); });
  }
  if (!R) {
    Cancelled = true;
    return TEntryResult::Stop;
  }
  Trace(QStringLiteral("Download complete"));
  ShowFetched();
  return TEntryResult::Handled;
}

// Stopped and failed runs keep ResumeIndex so that the next one can offer to go on, while a
// completed run resets it.
bool TFullCheckThread::EndRun(bool stopped, bool failed) {
  if (stopped) {
    Trace(QStringLiteral("отменено"));
    run.msg = QStringLiteral("отменено");
    AddStopNote(ErrorColor);
  } else if (!failed) {
    ResumeIndex = 0;
  }
  run.progr_value = 1;
  RunOnUiThread([&] {
    SetTaskbarState(TTaskbarState::None);
    SetTaskbarProgress(0, 0);
    SetProgressTotal(1, TProgressUnit::Entries);
    run.ShowProgress();
  });
  if (!CloseFiles(run)) {
    // A table that could not be written took the run's changes of that
    // archive with it: the work is not done, and starts over next time.
    if (!stopped && !failed) ReportWriteStop();
    stopped = true;
    ResumeIndex = 0;
  }
  stopped = stopped || failed;
  run.stopped = stopped;
  // The button is off while the archives are finalised. Exceptions are caught in between, so the
  // line that turns it on again is reached.
  EnableStopButton(false);
  try {
    DoneFiles(run);
  } catch (const std::exception& error) {
    WriteLog(ErrorText(error));
    run.LogError();
  }
  EnableStopButton(true);
  if (stopped) {
    RefreshVersionLabel();
    return false;
  }
  FinishCompletedRun();
  return true;
}

void TFullCheckThread::FinishCompletedRun() {
  const QString temporary = LauncherDir + QStringLiteral("update\\");
  if (platform::DirectoryExists(temporary)) {
    run.msg = QStringLiteral("Удаление временных файлов...");
    run.LogMsg();
    if (DeleteFolder(temporary)) run.LogDone();
    else run.LogError();
  }
  run.progr_value = 1;
  RunOnUiThread([&] {
    SetProgressTotal(1, TProgressUnit::Entries);
    run.ShowProgress();
  });
  run.msg = final_msg;
  run.LogMsg();
  run.mem.Clear();
  // Counted from StartRun, so time spent waiting at the resume question is included.
  const QString duration = DurationText(Now() - startTime);
  RunOnUiThread([&] {
    // The client takes on the server's version only here, after a completed run; a stopped or
    // failed one keeps its old number. If saving to the settings fails, the error is logged and
    // the new number still holds in memory.
    ClientVersion = ServerVersion.load();
    RefreshVersionLabel();
    try {
      IniWriteInteger(QStringLiteral("Options"), QStringLiteral("Version"), ServerVersion);
    } catch (const std::exception& error) {
      WriteLog(ErrorText(error));
    }
    AddLog(QStringLiteral("Затраченное время: "), TextColor, true);
    AddLog(duration, NumberColor, false);
  });
}
