#pragma once
// The engine: brings the client in line with a file list. For every entry it
// hashes what the client holds (an archive member, or a loose file under
// element\) and, where that differs from the listed MD5 or is missing,
// fetches the file again from the update server, or copies it from the
// folder of a manual installation, and puts it in place.
//
// It runs on the operation's thread: it fetches and writes its archives
// there, and hands only what the player sees to the UI thread.

#include "engine/digest_read_ahead.h"
#include "engine/engine_run.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>

// The text of a completed full check; any other final text announces an update.
inline const QString FullCheckFinalText = QStringLiteral("Проверка завершена");

// How an engine run ended. Stopped: someone stopped it. Incomplete: it
// ended early on a failure, or entries could not be put in place; the client
// is partly updated and the version stays.
enum class TEngineOutcome { NotStarted, Completed, Stopped, Incomplete };

// The duration as "HH:MM:SS".
QString DurationText(int64_t milliseconds);

// What a completed run records as the client's version. The update and the
// full check bring the client to the server's list: its newest version. A
// manual installation brings it to what its folder holds: the version the
// folder says it is, or none, when it says nothing.
struct TRecordedVersion {
  enum class TKind { ServersNewest, Given, Nothing };
  TKind kind = TKind::ServersNewest;
  int number = 0;  // with Given

  static TRecordedVersion Of(int number) { return {TKind::Given, number}; }
  static TRecordedVersion None() { return {TKind::Nothing, 0}; }
};

class TFileEngine {
 public:
  // The run works for the operation of `context`: it reads its stop request
  // and resume position, fetches from its session's current server and
  // records the version there.
  explicit TFileEngine(const TOperationContext& context)
      : context_(context), session_(context.session), control_(context.control), run(context) {}

  // "Проверка завершена", "Обновления установлены." or "Установка завершена".
  QString final_msg;
  // The element\ folder of a manual installation, with its trailing
  // separator; empty: files come from the update server.
  QString handpath;
  // The list, "name=MD5" per line; the caller keeps it until Execute returns.
  const QStringList* md5list = nullptr;
  // Recorded when the run completes.
  TRecordedVersion recordedVersion;

  // One whole run on the calling thread.
  // Completed only when every entry is in place; the version is recorded
  // then and only then.
  TEngineOutcome Execute();

 private:
  const TOperationContext& context_;
  TLauncherSession& session_;
  TOperationControl& control_;

  // What became of one entry.
  // Failed: the entry could not be put in place (its old content stays) and
  // the run goes on; Stop: the run was stopped (told with "отменено"); Fail:
  // the run cannot go on and has said why.
  enum class TEntryResult { Handled, Skipped, Failed, Stop, Fail };
  // What became of member data on its way into the archive.
  enum class TStoreResult { Stored, Refused, WriteFailed, DiskFull };

  TEngineRun run;
  // Reads members and loose files ahead and hashes them on every core while
  // the run goes through the list; its threads end with the run's loop.
  std::optional<TDigestReadAhead> readAhead;
  int64_t total_files = 0;
  bool debug = false;
  int64_t startTime = 0;
  int64_t lastProgress = 0;
  // The client folder with every link followed, for the loose files' check.
  QString realClientFolder;
  // The entries that could not be put in place, as listed.
  QStringList failedFiles;

  void Trace(const QString& text) const;
  void StartRun();
  void AskToResume();
  TEntryResult HandleEntry(int a);
  void ShowEntryProgress(int a);
  TEntryResult HandleMember(int a, const QString& s, const QString& s1, const QString& expected);
  TEntryResult HandleLooseFile(int a, const QString& s, const QString& s1, const QString& expected);
  // The digest of the member at `position` of the current archive, which
  // entry `a` names; that of no data when it cannot be read, which is reported.
  QString MemberMD5(int a, int32_t position);
  void AnnounceFetch(int a, const QString& s, const QString& s1);
  // Fetch or read the member into run.mem, packed, with its content's size
  // and MD5 (`contentDigest`, empty when not known).
  // Fetches no more than `bound` bytes.
  bool FetchMember(const QString& s, const QString& s1, int64_t bound, uint32_t& UnzippedSize,
                   QString& contentDigest);
  // The most the server may send for entry `s` (list path `s1`): what the
  // signed release gives its file, or the format's limit. None, told as a
  // failed entry, when a signed release does not publish it.
  std::optional<int64_t> FetchBound(const QString& s, const QString& s1);
  void ReadSourceMember(const QString& s, uint32_t& UnzippedSize, QString& contentDigest);
  // Checks run.mem's content against `expected` and appends it; `problem`
  // says why it was refused. A known `contentDigest` of packed data spares
  // inflating it once more.
  TStoreResult StoreMember(const QString& s1, uint32_t UnzippedSize, const QString& contentDigest,
                           const QString& expected, QString& problem);
  // The new content of the loose file `path`, fetched or copied into a
  // temporary beside it, checked against `expected` and moved into place
  // durably; the old file stays untouched otherwise.
  TEntryResult ReplaceLooseFile(const QString& s, const QString& s1, const QString& path, const QString& expected,
                                int64_t bound);
  // The entry `s` could not be put in place, for `reason`: counted, told on
  // screen, and the reason written to launcher.log.
  void ReportFailedEntry(const QString& s, const QString& reason);
  // A fetch that came back empty-handed without a stop: the run ends here.
  TEntryResult FetchGivenUp(const QString& s);
  void ReportBrokenName(const QString& s1);
  void ReportWriteStop();
  // The disk is full: said with what to free, at least `bytesNeeded`; the
  // run cannot go on.
  void ReportDiskFull(int64_t bytesNeeded);
  TEngineOutcome EndRun(bool stopped, bool failed);
  void FinishCompletedRun();
  // Records recordedVersion as the client's version, unless it is none.
  void RecordVersion();
  void ReportFailedCount();
};
