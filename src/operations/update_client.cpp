#include "operations/update_client.h"

#include "engine/file_check_runner.h"
#include "operations/check_whole_client.h"
#include "engine/file_engine.h"
#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/game_process.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"
#include "update/archive_restore.h"
#include "update/guild_icons.h"
#include "update/self_update.h"
#include "update/update_lists.h"
#include "update/version_check.h"

#include <exception>
#include <optional>

namespace {

const QString kCancelledUpdate = QStringLiteral("Отмена обновления");

// The launcher published for this announcement is in place already: it is
// not fetched again. A window that still calls itself older runs the file the
// server published, which is not newer than announced; self-updating again
// would fetch, swap and restart for ever.
void NoteLauncherInPlace(const TLauncherSwap& swap) {
  AddLog(QStringLiteral("Лаунчер версии %1 уже установлен.").arg(ServerLauncherVer.load()), TextColor, true);
  if (swap.mode == TLauncherSwapMode::StartSuccessor)
    WriteLog(QStringLiteral("Сервер объявляет лаунчер версии %1, а опубликованный им файл называет себя версией %2: "
                            "лаунчер повторно не обновляется.")
                 .arg(ServerLauncherVer.load())
                 .arg(LauncherVersion));
}

// What replacing the launcher means for the rest of the run: true when it goes on.
bool ReplaceLauncher(const TLauncherSwap& swap, const TOperationPauses& pauses) {
  if (Options.InstalledLauncherVer >= ServerLauncherVer) {
    NoteLauncherInPlace(swap);
    return true;
  }
  if (swap.mode == TLauncherSwapMode::StartSuccessor) {
    // A started successor takes over, and a failure ends the run; a published
    // file that is the running one is no newer launcher, and the run goes on.
    const TSelfUpdateOutcome outcome = SelfUpdate(swap.executable, pauses);
    if (outcome == TSelfUpdateOutcome::Started) CloseLauncher();
    return outcome == TSelfUpdateOutcome::AlreadyInstalled;
  }
  return ReplaceInstalledLauncher(swap.executable, pauses) != TSelfUpdateOutcome::Failed;
}

// Steps 6 and 7: a first-time player and an interrupted check are offered the
// full check. Set when the player took it: the run then ends with its result.
std::optional<bool> OfferFullCheck(const TOperationPauses& pauses) {
  if (Options.FirstRun > 0 &&
      AskOkCancel(QStringLiteral("Вы запустили лаунчер первый раз. Для правильной работы, рекомендуется сделать "
                                 "полную проверку клиента.\r\nНачать проверку сейчас?")))
    return CheckWholeClient(pauses);
  if (Options.CheckFails != 0) {
    if (AskOkCancel(QStringLiteral("Предыдущая проверка была завершена не корректно.\r\nНачать проверку сейчас?")))
      return CheckWholeClient(pauses);
    IniWriteInteger(QStringLiteral("Options"), QStringLiteral("CheckFails"), 0);
    Options.CheckFails = 0;
  }
  return std::nullopt;
}

void LogUpToDate() {
  AddLog(QStringLiteral("Обновление не требуется."), UpToDateColor, true);
  AddLog(QStringLiteral("Приятной игры"), TextColor, true);
  ShowStopButton(false);
}

bool RunSteps(const TLauncherSwap& swap, const TOperationPauses& pauses) {
  ResumeIndex = 0;
  ServerVersion = -1;
  ShowStopButton(true);
  if (!CheckServerVersion()) return false;
  RestoreArchives();
  if (LauncherVersion.toInt() < ServerLauncherVer && !ReplaceLauncher(swap, pauses)) return false;
  if (ServerVersion < 0) {
    ShowStopButton(false);
    return false;
  }
  if (const std::optional<bool> checked = OfferFullCheck(pauses)) return *checked;
  if (!GuildIconCheck()) return false;
  if (ClientVersion >= ServerVersion) {
    LogUpToDate();
    return true;
  }
  if (!AskOkCancel(QStringLiteral("Последняя версия обновления ") + QString::number(ServerVersion) +
                   QStringLiteral("\r\nНачать обновление сейчас?"))) {
    AddLog(kCancelledUpdate, ErrorColor, true);
    return false;
  }
  // The merged list of every missing update, in the order they apply.
  QStringList updateList;
  if (!FetchUpdateLists(updateList, pauses)) return false;
  if (!EnsureGameClosed()) {
    AddLog(kCancelledUpdate, ErrorColor, true);
    return false;
  }
  const bool completed =
      RunFileCheck(QStringLiteral("Обновления установлены."), &updateList, QString()) == TEngineOutcome::Completed;
  ShowStopButton(false);
  if (AppClosing) return false;
  RefreshVersionLabel();
  // Only a client that is now the server's is wished a pleasant game.
  if (completed) AddLog(QStringLiteral("Приятной игры"), TextColor, true);
  return completed;
}

}  // namespace

bool UpdateRun(const TLauncherSwap& swap, const TOperationPauses& pauses) {
  try {
    return RunSteps(swap, pauses);
  } catch (const std::exception& error) {
    ShowMessage(QStringLiteral("Download.") + QString::fromUtf8(error.what()) +
                QStringLiteral("\r\nВозможно что-то блокирует доступ лаунчера в интернет.\r\nПопробуйте повторить "
                               "действие с выключенным антивирусом"));
    return false;
  }
}

bool UpdateClient(const TLauncherSwap& swap, const TOperationPauses& pauses) {
  Cancelled = false;
  const TCommandsBusy busy;
  return UpdateRun(swap, pauses);
}
