#include "operations/check_whole_client.h"

#include "catalog/file_list.h"
#include "engine/file_check_runner.h"
#include "engine/file_engine.h"
#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/game_process.h"
#include "frontend/log_output.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/operation_context.h"
#include "platform/file_system.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"
#include "update/signed_arrival.h"

#include <optional>

namespace {

const QString kOptions = QStringLiteral("Options");

// Fetches md5files.list and loads it, the context's pause after its arrival;
// nothing when that failed (said in the log).
std::optional<QStringList> FetchFullList(const TOperationContext& context) {
  AddLog(QStringLiteral("Получение списка md5 файлов..."), TextColor, true);
  const QString target = context.session.launcherDir + QStringLiteral("md5files.list");
  TSignedArrival signedList(context, QStringLiteral("md5files.list"));
  bool fetched = false;
  try {
    fetched = DownloadFile(context, true, QStringLiteral("md5files.list?r=") + QString::number(UnixStampNow()), target,
                           false, PublishedFileBound(context.session, QStringLiteral("md5files.list"), MaxListFileBytes),
                           TRetry::AskPlayer, signedList.ForFile(target));
  } catch (const std::exception&) {
    platform::DeleteFileAt(target);
    AddLog(QStringLiteral("ошибка"), CheckErrorColor, false);
    return std::nullopt;
  }
  if (!fetched) {
    // What a failed transfer left in the target is no list.
    platform::DeleteFileAt(target);
    // A refused list has been told as such.
    if (!signedList.Refused()) ReportFailedFetch(context.control, CheckErrorColor);
    return std::nullopt;
  }
  AddLog(QStringLiteral("готово"), CheckDoneColor, false);
  PauseOperation(context.control, context.pauses.afterFullListMs);
  QStringList list;
  bool loaded = false;
  try {
    loaded = LoadListFile(target, list);
  } catch (const std::exception&) {
  }
  // Not left behind, loaded or not: the next check fetches it anew.
  platform::DeleteFileAt(target);
  if (!loaded) {
    AddLog(QStringLiteral("Ошибка загрузки списка"), CheckErrorColor, true);
    return std::nullopt;
  }
  return list;
}

// CheckFails is 1 while the engine runs, and stays 1 after a check that
// could not put every file in place, so a check that never ended, or ended
// with the client still damaged, is offered again at the next start.
void SetCheckFails(TLauncherSession& session, int value) {
  IniWriteInteger(session, kOptions, QStringLiteral("CheckFails"), value);
  session.options.CheckFails = value;
}

// Where a stopped check goes on, kept in launcher.ini so that the next
// check offers it also in a new program run; 0 after any other end.
void SetCheckResume(TLauncherSession& session, int value) {
  IniWriteInteger(session, kOptions, QStringLiteral("CheckResume"), value);
  session.options.CheckResume = value;
}

bool CheckWithList(const TOperationContext& context, const QStringList& list) {
  TLauncherSession& session = context.session;
  if (!EnsureGameClosed(session, context.control)) {
    AddLog(QStringLiteral("Отмена обновления"), ErrorColor, true);
    return false;
  }
  SetCheckFails(session, 1);
  context.control.resumeIndex = session.options.CheckResume;
  TEngineOutcome outcome = TEngineOutcome::NotStarted;
  try {
    outcome = RunFileCheck(context, FullCheckFinalText, &list, QString());
  } catch (...) {
    SetCheckFails(session, 0);
    throw;
  }
  SetCheckResume(session, outcome == TEngineOutcome::Stopped ? context.control.resumeIndex.load() : 0);
  SetCheckFails(session, outcome == TEngineOutcome::Incomplete ? 1 : 0);
  return outcome == TEngineOutcome::Completed;
}

}  // namespace

bool CheckWholeClient(const TOperationContext& context, TCheckQuestion question) {
  TLauncherSession& session = context.session;
  TLauncherOptions& options = session.options;
  if (session.serverVersion < 0) {
    AddLog(QStringLiteral("Последняя версия обновления не получена!"), CheckErrorColor, true);
    return false;
  }
  if (question == TCheckQuestion::WhenDue && options.FirstRun == 0 && options.CheckFails == 0 &&
      !AskOkCancel(QStringLiteral("Полная проверка клиента может занять очень "
                                  "много времени\r\nОбъем скачиваемых "
                                  "данных зависит от различий текущего клиента "
                                  "с рекомендуемым\r\n\r\nНачать полную "
                                  "проверку сейчас?")))
    return false;
  context.control.cancelled = false;
  if (options.FirstRun > 0) {
    IniWriteInteger(session, kOptions, QStringLiteral("FirstRun"), 0);
    options.FirstRun = 0;
  }
  const TCommandsBusy busy;
  ShowStopButton(true);
  const std::optional<QStringList> list = FetchFullList(context);
  if (!list) return false;
  const bool completed = CheckWithList(context, *list);
  RefreshVersionLabel(session);
  return completed;
}
