#include "operations/update_client.h"

#include "engine/file_check_runner.h"
#include "engine/file_engine.h"
#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/game_process.h"
#include "frontend/log_output.h"
#include "net/operation_context.h"
#include "operations/check_whole_client.h"
#include "operations/first_installation.h"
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
void NoteLauncherInPlace(const TLauncherSession& session, const TLauncherSwap& swap) {
  AddLog(QStringLiteral("Лаунчер версии %1 уже установлен.").arg(session.serverLauncherVer.load()), TextColor, true);
  if (swap.mode == TLauncherSwapMode::StartSuccessor)
    session.Log(QStringLiteral("Сервер объявляет лаунчер версии %1, а опубликованный "
                               "им файл называет себя версией %2: "
                               "лаунчер повторно не обновляется.")
                    .arg(session.serverLauncherVer.load())
                    .arg(LauncherVersion));
}

// What replacing the launcher means for the rest of the run: true when it goes
// on.
bool ReplaceLauncher(const TOperationContext& context, const TLauncherSwap& swap) {
  const TLauncherSession& session = context.session;
  if (session.options.InstalledLauncherVer >= session.serverLauncherVer) {
    NoteLauncherInPlace(session, swap);
    return true;
  }
  if (swap.mode == TLauncherSwapMode::StartSuccessor) {
    // A started successor takes over, and a failure ends the run; a published
    // file that is the running one is no newer launcher, and a refused one is
    // no launcher to take: the run goes on.
    const TSelfUpdateOutcome outcome = SelfUpdate(context, swap.executable);
    if (outcome == TSelfUpdateOutcome::Started) {
      AddLog(QStringLiteral("готово"), DoneColor, false);
      PauseOperation(context.control, context.pauses.afterSuccessorStartMs);
      CloseLauncher(context.control);
    }
    return outcome == TSelfUpdateOutcome::AlreadyInstalled || outcome == TSelfUpdateOutcome::Refused;
  }
  return ReplaceInstalledLauncher(context, swap.executable) != TSelfUpdateOutcome::Failed;
}

// Steps 6 and 7: a first-time player and an interrupted check are offered the
// full check. Set when the player took it: the run then ends with its result.
std::optional<bool> OfferFullCheck(const TOperationContext& context) {
  TLauncherOptions& options = context.session.options;
  if (options.FirstRun > 0 && AskOkCancel(QStringLiteral("Вы запустили лаунчер первый раз. Для правильной работы, "
                                                         "рекомендуется сделать "
                                                         "полную проверку клиента.\r\nНачать проверку сейчас?")))
    return CheckWholeClient(context);
  if (options.CheckFails != 0) {
    if (AskOkCancel(QStringLiteral("Предыдущая проверка была завершена не "
                                   "корректно.\r\nНачать проверку сейчас?")))
      return CheckWholeClient(context);
    IniWriteInteger(context.session, QStringLiteral("Options"), QStringLiteral("CheckFails"), 0);
    options.CheckFails = 0;
  }
  return std::nullopt;
}

void LogUpToDate() {
  AddLog(QStringLiteral("Обновление не требуется."), UpToDateColor, true);
  AddLog(QStringLiteral("Приятной игры"), TextColor, true);
  ShowStopButton(false);
}

bool RunSteps(const TOperationContext& context, const TLauncherSwap& swap) {
  TLauncherSession& session = context.session;
  context.control.resumeIndex = 0;
  session.serverVersion = -1;
  ShowStopButton(true);
  if (!CheckServerVersion(context)) return false;
  RestoreArchives(session);
  if (LauncherVersion.toInt() < session.serverLauncherVer && !ReplaceLauncher(context, swap)) return false;
  if (session.serverVersion < 0) {
    ShowStopButton(false);
    return false;
  }
  // The first installation is the full check: nothing else is offered.
  if (ClientMissing(session)) return InstallWholeClient(context);
  if (const std::optional<bool> checked = OfferFullCheck(context)) return *checked;
  if (!GuildIconCheck(context)) return false;
  if (session.clientVersion >= session.serverVersion) {
    LogUpToDate();
    return true;
  }
  if (!AskOkCancel(QStringLiteral("Последняя версия обновления ") + QString::number(session.serverVersion) +
                   QStringLiteral("\r\nНачать обновление сейчас?"))) {
    AddLog(kCancelledUpdate, ErrorColor, true);
    return false;
  }
  // The merged list of every missing update, in the order they apply.
  QStringList updateList;
  if (!FetchUpdateLists(context, updateList)) return false;
  if (!EnsureGameClosed(session, context.control)) {
    AddLog(kCancelledUpdate, ErrorColor, true);
    return false;
  }
  const bool completed = RunFileCheck(context, QStringLiteral("Обновления установлены."), &updateList, QString()) ==
                         TEngineOutcome::Completed;
  ShowStopButton(false);
  if (context.control.appClosing) return false;
  RefreshVersionLabel(session);
  // Only a client that is now the server's is wished a pleasant game.
  if (completed) AddLog(QStringLiteral("Приятной игры"), TextColor, true);
  return completed;
}

}  // namespace

bool UpdateRun(const TOperationContext& context, const TLauncherSwap& swap) {
  try {
    return RunSteps(context, swap);
  } catch (const std::exception& error) {
    ShowMessage(QStringLiteral("Download.") + QString::fromUtf8(error.what()) +
                QStringLiteral("\r\nВозможно что-то блокирует доступ лаунчера "
                               "в интернет.\r\nПопробуйте повторить "
                               "действие с выключенным антивирусом"));
    return false;
  }
}

bool UpdateClient(const TOperationContext& context, const TLauncherSwap& swap) {
  context.control.cancelled = false;
  const TCommandsBusy busy;
  return UpdateRun(context, swap);
}
