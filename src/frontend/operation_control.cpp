/*
 * Passes button, progress and taskbar changes to the front end, and handles the atomic flags by
 * which an operation learns that it should end. The flags are only requests: StopOperation and
 * CloseLauncher set them, PauseOperation polls `cancelled`, and nothing here clears them.
 */
#include "frontend/operation_control.h"

#include "frontend/dialogs.h"
#include "frontend/front_end_call.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

void EnableCommands(bool enabled) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetCommandsEnabled(enabled); });
}

void ShowStopButton(bool visible) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.ShowStopButton(visible); });
}

void EnableStopButton(bool enabled) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.EnableStopButton(enabled); });
}

void SetProgressTotal(qint64 total, TProgressUnit unit) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetProgressTotal(total, unit); });
}

void SetProgressCompleted(qint64 completed) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetProgressCompleted(completed); });
}

void SetFileProgress(qint64 received, qint64 total) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetFileProgress(received, total); });
}

void SetTaskbarState(TTaskbarState state) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetTaskbarState(state); });
}

void SetTaskbarProgress(qint64 value, qint64 maximum) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetTaskbarProgress(value, maximum); });
}

void StopOperation(TOperationControl& control) {
  // Declining leaves the flag as it was, so a stop requested earlier is not withdrawn. Without a
  // front end the question counts as declined and no stop is requested.
  if (AskOkCancel(QStringLiteral("Вы действительно хотите остановить текущую операцию?"))) control.cancelled = true;
}

void PauseOperation(const TOperationControl& control, int milliseconds) {
  // Short steps, so a stop ends the pause at once.
  constexpr int kStepMs = 10;
  QElapsedTimer clock;
  clock.start();
  // The time left is taken from the clock after each sleep, so sleeps that overrun do not add up.
  // A pause of 25 ms with exact sleeps runs in steps of 10, 10 and 5; zero or a negative length
  // returns at once.
  for (qint64 left = milliseconds; left > 0 && !control.cancelled; left = milliseconds - clock.elapsed())
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kStepMs)));
}

void CloseLauncher(TOperationControl& control) {
  // Set before the front end is called, so workers can already see the flag while the windows
  // close.
  control.appClosing = true;
  CallFrontEnd([](TFrontEnd& frontEnd) { frontEnd.CloseLauncher(); });
}
