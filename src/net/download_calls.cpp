#include "net/download_calls.h"

#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/retry_question.h"
#include "net/download_address.h"
#include "net/file_transfers.h"
#include "net/member_transfer.h"
#include "net/text_transfer.h"
#include "settings/update_servers.h"

#include <memory>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// What a file call does once its transfer has ended: return its result, or
// ask whether to try again. Empty while the player wants another attempt.
std::optional<bool> Decide(const TTransfer& transfer, const QString& name, bool showTaskbarError, TRetry retry) {
  if (Cancelled) return false;
  if (!transfer.err) return transfer.ok;
  if (AppClosing || retry == TRetry::GiveUp) return false;
  if (showTaskbarError) SetTaskbarState(TTaskbarState::Error);
  if (!AskRetry(QStringLiteral("Ошибка загрузки файла ") + name + kCrLf + transfer.failure)) return false;
  AddLog(QStringLiteral("Продолжаем проверку..."), TextColor, true);
  return std::nullopt;
}

// The attempts of a file call: `makeTransfer` builds each attempt's transfer
// with its address of that moment.
template <typename MakeTransfer>
bool RunFileCall(MakeTransfer makeTransfer, const QString& name, bool showTaskbarError,
                 TRetry retry = TRetry::AskPlayer) {
  for (;;) {
    auto transfer = makeTransfer();
    transfer->Run();
    if (const std::optional<bool> result = Decide(*transfer, name, showTaskbarError, retry)) return *result;
  }
}

void ShowTransferStatus(const QString& path, const QString& suffix) {
  SetStatusText(FileNamePart(path) + suffix);
  ShowStatus(true);
}

}  // namespace

QString ServerFileUrl(const QString& serverPath) {
  return UrlPath(CurrentUpdateUrl() + serverPath) + QStringLiteral("?rand=") + QString::number(UnixStampNow());
}

void ReportFailedFetch(TLogColor color) {
  if (Cancelled) AddStopNote(color);
  else AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), color, true);
}

bool DownloadFile(bool useServer, const QString& url, const QString& target, bool unzip, TRetry retry) {
  return RunFileCall(
      [&] {
        auto transfer = std::make_unique<TPlainFileTransfer>();
        transfer->aUrl = useServer ? CurrentUpdateUrl() + url : url;
        transfer->fname = target;
        transfer->unzip = unzip;
        return transfer;
      },
      FileNamePart(target), false, retry);
}

bool DownloadZipped(const QString& serverPath, const QString& target, const QString& suffix, bool unzip,
                    const QString& shownAs) {
  const QString shown = shownAs.isEmpty() ? target : shownAs;
  return RunFileCall(
      [&] {
        auto transfer = std::make_unique<TFileTransfer>();
        transfer->aUrl = ServerFileUrl(serverPath);
        transfer->fname = target;
        transfer->shownAs = shown;
        transfer->unzip = unzip;
        ShowTransferStatus(shown, suffix);
        return transfer;
      },
      FileNamePart(shown), true);
}

bool DownloadPckMember(const QString& serverPath, const QString& memberName, const QString& suffix,
                       uint32_t& unzippedSize, TMemoryStream& buffer, QString* contentDigest) {
  unzippedSize = 0;
  if (contentDigest != nullptr) contentDigest->clear();
  std::shared_ptr<TMemberTransfer> last;
  const bool ok = RunFileCall(
      [&] {
        last = std::make_shared<TMemberTransfer>();
        last->aUrl = ServerFileUrl(serverPath);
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

QString DownloadText(const QString& url, TRetry retry) {
  TTextDeadline deadline;
  for (;;) {
    deadline.Arm();
    TTextTransfer transfer(deadline);
    transfer.aUrl = url;
    transfer.Run();
    if (!transfer.err || Cancelled || AppClosing || retry == TRetry::GiveUp) return transfer.text;
    if (!AskRetry(QStringLiteral("Ошибка загрузки данных") + kCrLf + transfer.failure)) return transfer.text;
  }
}
