#include "net/download_calls.h"

#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/retry_question.h"
#include "net/download_address.h"
#include "net/file_transfers.h"
#include "net/member_transfer.h"
#include "net/operation_context.h"
#include "net/text_transfer.h"

#include <memory>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What a file call does once its transfer has ended: return its result, or
// ask whether to try again. Empty while the player wants another attempt.
std::optional<bool> Decide(const TOperationContext& context, const TTransfer& transfer, const QString& name,
                           bool showTaskbarError, TRetry retry) {
  if (context.control.cancelled) return false;
  if (!transfer.err) return transfer.ok;
  if (context.control.appClosing || retry == TRetry::GiveUp) return false;
  if (showTaskbarError) SetTaskbarState(TTaskbarState::Error);
  if (!AskRetry(context.session.servers, QStringLiteral("Ошибка загрузки файла ") + name + kCrLf + transfer.failure))
    return false;
  AddLog(QStringLiteral("Продолжаем проверку..."), TextColor, true);
  return std::nullopt;
}

// The attempts of a file call: `makeTransfer` builds each attempt's transfer
// with its address of that moment.
template <typename MakeTransfer>
bool RunFileCall(const TOperationContext& context, MakeTransfer makeTransfer, const QString& name,
                 bool showTaskbarError, TRetry retry = TRetry::AskPlayer) {
  for (;;) {
    auto transfer = makeTransfer();
    transfer->Run();
    if (const std::optional<bool> result = Decide(context, *transfer, name, showTaskbarError, retry)) return *result;
  }
}

void ShowTransferStatus(const QString& path, const QString& suffix) {
  SetStatusText(FileNamePart(path) + suffix);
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
                  bool unzip, TRetry retry) {
  return RunFileCall(
      context,
      [&] {
        auto transfer = std::make_unique<TPlainFileTransfer>(context);
        transfer->aUrl = useServer ? context.session.servers.CurrentUrl() + url : url;
        transfer->fname = target;
        transfer->unzip = unzip;
        return transfer;
      },
      FileNamePart(target), false, retry);
}

bool DownloadZipped(const TOperationContext& context, const QString& serverPath, const QString& target,
                    const QString& suffix, bool unzip, const QString& shownAs, QString* contentDigest) {
  const QString shown = shownAs.isEmpty() ? target : shownAs;
  std::shared_ptr<TFileTransfer> last;
  const bool ok = RunFileCall(
      context,
      [&] {
        last = std::make_shared<TFileTransfer>(context);
        last->aUrl = ServerFileUrl(context.session.servers, serverPath);
        last->fname = target;
        last->shownAs = shown;
        last->unzip = unzip;
        ShowTransferStatus(shown, suffix);
        return last;
      },
      FileNamePart(shown), true);
  if (contentDigest != nullptr) *contentDigest = ok ? last->contentDigest : QString();
  return ok;
}

bool DownloadPckMember(const TOperationContext& context, const QString& serverPath, const QString& memberName,
                       const QString& suffix, uint32_t& unzippedSize, TMemoryStream& buffer, QString* contentDigest) {
  unzippedSize = 0;
  if (contentDigest != nullptr) contentDigest->clear();
  std::shared_ptr<TMemberTransfer> last;
  const bool ok = RunFileCall(
      context,
      [&] {
        last = std::make_shared<TMemberTransfer>(context);
        last->aUrl = ServerFileUrl(context.session.servers, serverPath);
        last->fname = memberName;
        last->T = &buffer;
        ShowTransferStatus(memberName, suffix);
        return last;
      },
      FileNamePart(memberName), true);
  if (ok) {
    unzippedSize = last->UnzippedSize;
    if (contentDigest != nullptr) *contentDigest = last->ContentDigest;
    buffer.SetPosition(0);
  }
  return ok;
}

QString DownloadText(const TOperationContext& context, const QString& url, TRetry retry) {
  TTextDeadline deadline;
  for (;;) {
    deadline.Arm();
    TTextTransfer transfer(context, deadline);
    transfer.aUrl = url;
    transfer.Run();
    if (!transfer.err || context.control.cancelled || context.control.appClosing || retry == TRetry::GiveUp)
      return transfer.text;
    if (!AskRetry(context.session.servers, QStringLiteral("Ошибка загрузки данных") + kCrLf + transfer.failure))
      return transfer.text;
  }
}
