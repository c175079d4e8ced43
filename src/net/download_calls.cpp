#include "net/download_calls.h"

#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/retry_question.h"
#include "net/download_address.h"
#include "net/file_transfers.h"
#include "net/member_transfer.h"
#include "net/text_download_watchdog.h"
#include "net/text_transfer.h"
#include "settings/update_servers.h"

#include <memory>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Starts `worker` and waits for it, the window staying alive meanwhile.
void RunAndWait(const std::shared_ptr<TTransfer>& worker) {
  worker->Start();
  WaitUntilDone(worker->done);
}

// What a file call does once its transfer has ended: return its result, or
// ask whether to try again. Empty while the player wants another attempt.
std::optional<bool> Decide(const TTransfer& worker, const QString& name, bool showTaskbarError, TRetry retry) {
  if (Cancelled) return false;
  if (!worker.err) return worker.ok;
  if (AppClosing || retry == TRetry::GiveUp) return false;
  if (showTaskbarError) SetTaskbarState(TTaskbarState::Error);
  if (!AskRetry(QStringLiteral("Ошибка загрузки файла ") + name + kCrLf + worker.failure)) return false;
  AddLog(QStringLiteral("Продолжаем проверку..."), TextColor, true);
  return std::nullopt;
}

// The attempts of a file call: `makeWorker` builds each attempt's worker with
// its address of that moment.
template <typename MakeWorker>
bool RunFileCall(MakeWorker makeWorker, const QString& name, bool showTaskbarError,
                 TRetry retry = TRetry::AskPlayer) {
  for (;;) {
    auto worker = makeWorker();
    RunAndWait(worker);
    if (const std::optional<bool> result = Decide(*worker, name, showTaskbarError, retry)) return *result;
  }
}

void ShowTransferStatus(const QString& path, const QString& suffix) {
  SetStatusText(FileNamePart(path) + suffix);
  ShowStatus(true);
}

}  // namespace

QString ServerFileUrl(const QString& serverPath) {
  return UrlPath(UpdateUrl + serverPath) + QStringLiteral("?rand=") + QString::number(UnixStampNow());
}

void ReportFailedFetch(TLogColor color) {
  if (Cancelled) AddStopNote(color);
  else AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), color, true);
}

bool DownloadFile(bool useServer, const QString& url, const QString& target, bool unzip, TRetry retry) {
  return RunFileCall(
      [&] {
        auto worker = std::make_shared<TPlainFileTransfer>();
        worker->aUrl = useServer ? UpdateUrl + url : url;
        worker->fname = target;
        worker->unzip = unzip;
        return worker;
      },
      FileNamePart(target), false, retry);
}

bool DownloadZipped(const QString& serverPath, const QString& target, const QString& suffix, bool unzip,
                    const QString& shownAs) {
  const QString shown = shownAs.isEmpty() ? target : shownAs;
  return RunFileCall(
      [&] {
        auto worker = std::make_shared<TFileTransfer>();
        worker->aUrl = ServerFileUrl(serverPath);
        worker->fname = target;
        worker->shownAs = shown;
        worker->unzip = unzip;
        ShowTransferStatus(shown, suffix);
        return worker;
      },
      FileNamePart(shown), true);
}

bool DownloadPckMember(const QString& serverPath, const QString& memberName, const QString& suffix,
                       uint32_t& unzippedSize, TMemoryStream& buffer) {
  unzippedSize = 0;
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
    buffer.SetPosition(0);
  }
  return ok;
}

QString DownloadText(const QString& url, TRetry retry) {
  QString text;
  for (;;) {
    auto worker = std::make_shared<TTextTransfer>();
    worker->aUrl = url;
    // Abandoned, the worker publishes nothing: its wait ends here, without text.
    TextDownloadWatchdog().Arm([worker] {
      if (!worker->Abandon()) return false;
      worker->done = true;
      return true;
    });
    RunAndWait(worker);
    text = worker->text;
    if (!worker->err || Cancelled || AppClosing || retry == TRetry::GiveUp) break;
    if (!AskRetry(QStringLiteral("Ошибка загрузки данных") + kCrLf + worker->failure)) break;
  }
  TextDownloadWatchdog().Disarm();
  return text;
}
