/*
 * Runs a full check of the client on request. CheckButClick settles whether to start,
 * FetchFullList downloads a fresh list and removes its file again, and CheckWithList has the game
 * closed and passes the list to the engine. A missing list, a declined question or a game left
 * open ends the attempt with false. Options.FirstRun and Options.CheckFails outlive the call in
 * the settings and decide whether the player is asked.
 */
#include "engine/full_check.h"

#include "engine/file_check_runner.h"
#include "engine/full_check_thread.h"
#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "launcher/game_process.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "pck/file_list.h"
#include "platform/file_system.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"

#include <optional>

namespace {

const QString kOptions = QStringLiteral("Options");

// Fetches md5files.list and loads it; nothing when that failed (said in the log).
std::optional<QStringList> FetchFullList() {
  AddLog(QStringLiteral("Получение списка md5 файлов..."), TextColor, true);
  const QString target = LauncherDir + QStringLiteral("md5files.list");
  bool fetched = false;
  try {
    // The time stamp makes the address differ between checks, so a cached older list is not
    // served.
    fetched = DownloadFile(true, QStringLiteral("md5files.list?r=") + QString::number(UnixStampNow()), target, false);
  } catch (const std::exception&) {
    platform::DeleteFileAt(target);
    AddLog(QStringLiteral("ошибка"), CheckErrorColor, false);
    return std::nullopt;
  }
  if (!fetched) {
    // What a failed transfer left in the target is no list.
    platform::DeleteFileAt(target);
    ReportFailedFetch(CheckErrorColor);
    return std::nullopt;
  }
  AddLog(QStringLiteral("готово"), CheckDoneColor, false);
  PauseWhileLive(500);
  QStringList list;
  // Stays false when LoadListFile throws, so both kinds of failure end in the same message.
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

// CheckFails is 1 exactly while the engine runs, so a check that never ends
// is offered again at the next start.
void SetCheckFails(int value) {
  IniWriteInteger(kOptions, QStringLiteral("CheckFails"), value);
  Options.CheckFails = value;
}

bool CheckWithList(const QStringList& list) {
  // Comes before CheckFails is set, so a refusal here does not look like an interrupted check.
  if (!EnsureGameClosed()) {
    AddLog(QStringLiteral("Отмена обновления"), ErrorColor, true);
    return false;
  }
  SetCheckFails(1);
  bool completed = false;
  try {
    completed = RunFileCheck(FullCheckFinalText, &list, QString());
  } catch (...) {
    // Cleared on an exception too, so the 1 stays behind only if the process ends during the run.
    SetCheckFails(0);
    throw;
  }
  SetCheckFails(0);
  return completed;
}

}  // namespace

bool CheckButClick() {
  if (ServerVersion < 0) {
    AddLog(QStringLiteral("Последняя версия обновления не получена!"), CheckErrorColor, true);
    return false;
  }
  // The question is asked only when both values are 0; with CheckFails at 1 the check starts at
  // once.
  if (Options.FirstRun == 0 && Options.CheckFails == 0 &&
      !AskOkCancel(QStringLiteral("Полная проверка клиента может занять очень много времени\r\nОбъем скачиваемых "
                                  "данных зависит от различий текущего клиента с рекомендуемым\r\n\r\nНачать полную "
                                  "проверку сейчас?")))
    return false;
  Cancelled = false;
  if (Options.FirstRun > 0) {
    IniWriteInteger(kOptions, QStringLiteral("FirstRun"), 0);
    Options.FirstRun = 0;
  }
  // Lives until the function returns, so it spans the fetch and the engine run on every path.
  const TCommandsBusy busy;
  ShowStopButton(true);
  ProcessPendingEvents();
  const std::optional<QStringList> list = FetchFullList();
  if (!list) return false;
  const bool completed = CheckWithList(*list);
  RefreshVersionLabel();
  return completed;
}
