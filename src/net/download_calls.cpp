#include "net/download_calls.h"

#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/retry_question.h"
#include "net/download_address.h"
#include "net/file_transfers.h"
#include "net/member_transfer.h"
#include "net/operation_context.h"
#include "net/text_transfer.h"
#include "platform/file_system.h"

#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The player declined a repeated attempt, or stopped the operation (or closed
// the launcher) while the question waited: a stop is told under the failure's
// explanation. The call's result: false.
bool EndedAtTheQuestion(const TOperationControl& control) {
  if (control.cancelled) AddStopNote(ErrorColor, true);
  return false;
}

// What a file call does once its transfer has ended: return its result, or
// ask whether to try again. Empty while the player wants another attempt.
// `refusal`: why the caller did not take what arrived.
std::optional<bool> Decide(const TOperationContext& context, const TTransfer& transfer, const QString& name,
                           bool showTaskbarError, TRetry retry, const QString& refusal) {
  if (context.control.cancelled) return false;
  if (!transfer.err && refusal.isEmpty()) return transfer.ok;
  if (context.control.appClosing || retry == TRetry::GiveUp) return false;
  if (showTaskbarError) SetTaskbarState(TTaskbarState::Error);
  const QString failure = refusal.isEmpty() ? transfer.failure : refusal;
  if (!AskRetry(context.session.servers, QStringLiteral("Ошибка загрузки файла ") + name + kCrLf + failure))
    return EndedAtTheQuestion(context.control);
  context.http.CloseConnections();
  // Said alike for every operation: an update or an icon refresh is no check.
  AddLog(QStringLiteral("Повторная попытка..."), TextColor, true);
  return std::nullopt;
}

// The attempts of a file call, all run by one `transfer`, so that an attempt
// can continue what a broken one left; `prepareAttempt` gives each attempt its
// address of that moment, and `judge`, when given, sees what a complete
// attempt brought.
template <typename PrepareAttempt>
bool RunFileCall(const TOperationContext& context, TTransfer& transfer, PrepareAttempt prepareAttempt,
                 const QString& name, bool showTaskbarError, TRetry retry = TRetry::AskPlayer,
                 const std::function<QString()>& judge = {}) {
  for (;;) {
    prepareAttempt();
    transfer.Run();
    const bool judged = judge && transfer.ok && !transfer.err && !context.control.cancelled;
    const QString refusal = judged ? judge() : QString();
    if (const std::optional<bool> result = Decide(context, transfer, name, showTaskbarError, retry, refusal))
      return *result;
  }
}

void ShowTransferStatus(const QString& path) {
  SetStatusText(FileNamePart(path));
  ShowStatus(true);
}

}  // namespace

QString ServerFileUrl(const TServerList& servers, const QString& serverPath) {
  return UrlPath(servers.CurrentUrl() + serverPath) + QStringLiteral("?rand=") + QString::number(UnixStampNow());
}

void ReportFailedFetch(const TOperationControl& control, TLogColor color) {
  if (control.cancelled)
    AddStopNote(color);
  else
    AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), color, true);
}

bool DownloadFile(const TOperationContext& context, bool useServer, const QString& url, const QString& target,
                  bool unzip, int64_t maxBody, TRetry retry, const TFileJudge& judge, const QString& shownAs) {
  const QString shown = shownAs.isEmpty() ? target : shownAs;
  TPlainFileTransfer transfer(context);
  transfer.fname = target;
  transfer.shownAs = shown;
  transfer.maxBody = maxBody;
  transfer.unzip = unzip;
  transfer.progressShown = TProgressShown::BarAndLabel;
  std::function<QString()> judgeTarget;
  if (judge)
    judgeTarget = [&] {
      transfer.CloseFile();
      const QString refusal = judge(transfer.aUrl);
      // A refused file is kept nowhere, so nothing can take it up later.
      if (!refusal.isEmpty()) platform::DeleteFileAt(target);
      return refusal;
    };
  return RunFileCall(
      context, transfer,
      [&] {
        transfer.aUrl = useServer ? context.session.servers.CurrentUrl() + url : url;
        ShowTransferStatus(shown);
      },
      FileNamePart(shown), false, retry, judgeTarget);
}

bool DownloadZipped(const TOperationContext& context, const QString& serverPath, const QString& target, bool unzip,
                    int64_t maxBody, const QString& shownAs, QString* contentDigest) {
  const QString shown = shownAs.isEmpty() ? target : shownAs;
  TFileTransfer transfer(context);
  transfer.fname = target;
  transfer.maxBody = maxBody;
  transfer.shownAs = shown;
  transfer.unzip = unzip;
  transfer.progressShown = TProgressShown::Label;
  const bool ok = RunFileCall(
      context, transfer,
      [&] {
        transfer.aUrl = ServerFileUrl(context.session.servers, serverPath);
        ShowTransferStatus(shown);
      },
      FileNamePart(shown), true);
  if (contentDigest != nullptr) *contentDigest = ok ? transfer.contentDigest : QString();
  return ok;
}

bool DownloadPckMember(const TOperationContext& context, const QString& serverPath, const QString& memberName,
                       int64_t maxBody, uint32_t& unzippedSize, TStream& buffer, QString* contentDigest) {
  unzippedSize = 0;
  if (contentDigest != nullptr) contentDigest->clear();
  TMemberTransfer transfer(context);
  transfer.fname = memberName;
  transfer.maxBody = maxBody;
  transfer.T = &buffer;
  transfer.progressShown = TProgressShown::Label;
  const bool ok = RunFileCall(
      context, transfer,
      [&] {
        transfer.aUrl = ServerFileUrl(context.session.servers, serverPath);
        ShowTransferStatus(memberName);
      },
      FileNamePart(memberName), true);
  if (ok) {
    unzippedSize = transfer.UnzippedSize;
    if (contentDigest != nullptr) *contentDigest = transfer.ContentDigest;
    buffer.SetPosition(0);
  }
  return ok;
}

QString DownloadText(const TOperationContext& context, const QString& url, TRetry retry, const TTextJudge& judge) {
  return DownloadText(context, TTextAddress([url] { return url; }), retry, judge);
}

QString DownloadText(const TOperationContext& context, const TTextAddress& address, TRetry retry,
                     const TTextJudge& judge) {
  TTextDeadline deadline;
  for (;;) {
    deadline.Arm();
    TTextTransfer transfer(context, deadline);
    const QString url = address();
    transfer.aUrl = url;
    transfer.Run();
    const bool judged = judge && !transfer.err && !context.control.cancelled;
    const QString refusal = judged ? judge(url, transfer.text) : QString();
    if (!refusal.isEmpty()) transfer.text.clear();
    if ((!transfer.err && refusal.isEmpty()) || context.control.cancelled || context.control.appClosing ||
        retry == TRetry::GiveUp)
      return transfer.text;
    const QString failure = refusal.isEmpty() ? transfer.failure : refusal;
    if (!AskRetry(context.session.servers, QStringLiteral("Ошибка загрузки данных") + kCrLf + failure)) {
      EndedAtTheQuestion(context.control);
      return transfer.text;
    }
    context.http.CloseConnections();
    // The repeated attempt's verdict goes on a line of its own, not behind
    // the last failure's explanation.
    AddLog(QStringLiteral("Повторная попытка..."), TextColor, true);
  }
}
