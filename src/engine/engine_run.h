#pragma once
// What one engine run carries while it works on the client archives: the
// current archive, the member's scratch stream, the text of its next log line, its
// progress value and whether it was stopped, with the notifications that show
// them, and the client's archives it has opened. The engine owns one of these
// per run, on the operation's thread; every notification is handed to the UI
// thread.

#include "engine/pck_templates.h"
#include "net/operation_context.h"
#include "pck/spill_stream.h"

#include <QString>

#include <cstdint>

class TEngineRun {
 public:
  explicit TEngineRun(const TOperationContext& operation);

  // The operation the run belongs to: its session, stop request and client.
  const TOperationContext& context;
  const TLauncherSession& Session() const { return context.session; }

  // The client's archives, opened as the run first needs each.
  std::vector<PckTemplate> archives = ClientArchiveTemplates();
  // Position of the current archive in `archives`; -1 before the first.
  int CurFile = -1;
  // The member being stored, as it is to be stored or as it came (packed):
  // in memory while it is small, in a scratch file in the client folder
  // beyond that, so that no member costs the player more memory than a few
  // MiB, whatever its size.
  TSpillStream mem;
  // The text the next LogMsg or LogMsgError shows.
  QString msg;
  // Completed parts for ShowProgress.
  int64_t progr_value = 0;
  // The run was stopped; the end-of-run pass then only removes table backups.
  bool stopped = false;
  // An archive could not be opened for the run; the run stops (a stop is
  // requested with it).
  bool archiveInitFailed = false;

  // msg on a new log line in the plain colour.
  void LogMsg() const;
  // msg appended to the current line in the error colour.
  void LogMsgError() const;
  // "готово", respectively "ошибка", appended to the current line.
  void LogDone() const;
  void LogError() const;
  // The progress bar's completed parts become progr_value.
  void ShowProgress() const;
};
