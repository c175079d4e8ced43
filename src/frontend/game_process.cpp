#include "frontend/game_process.h"

#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "platform/process.h"
#include "settings/launcher_session.h"

namespace {

constexpr int kLookAgainMs = 1000;

// The player said the game will be closed: look once a second until it has
// ended, or until the operation is stopped. The player is not asked again;
// the status line says what the launcher waits for.
bool WaitForProcessEnd(const TLauncherSession& session, const TOperationControl& control, const QString& imageName) {
  SetStatusText(QStringLiteral("Ожидание закрытия игры..."));
  ShowStatus(true);
  // The stop button is the way out of the wait.
  ShowStopButton(true);
  bool ended = false;
  while (!control.cancelled && !ended) {
    PauseOperation(control, kLookAgainMs);
    ended = platform::FindProcess(imageName) == 0;
  }
  // The status line shows the versions again, as it does between operations.
  RefreshVersionLabel(session);
  return ended && !control.cancelled;
}

}  // namespace

bool EnsureProcessClosed(const TLauncherSession& session, const TOperationControl& control, const QString& imageName) {
  if (platform::FindProcess(imageName) == 0) return true;
  if (!AskOkCancel(QStringLiteral("Закройте игру перед началом установки обновления"), TQuestionIcon::Warning))
    return false;
  if (platform::FindProcess(imageName) == 0) return true;
  return WaitForProcessEnd(session, control, imageName);
}

bool EnsureGameClosed(const TLauncherSession& session, const TOperationControl& control) {
  return EnsureProcessClosed(session, control, session.gameImageName);
}
