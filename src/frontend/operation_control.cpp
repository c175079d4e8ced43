#include "frontend/operation_control.h"

#include "frontend/dialogs.h"
#include "frontend/front_end_call.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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

void SetTaskbarState(TTaskbarState state) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetTaskbarState(state); });
}

void SetTaskbarProgress(qint64 value, qint64 maximum) {
  CallFrontEnd([&](TFrontEnd& frontEnd) { frontEnd.SetTaskbarProgress(value, maximum); });
}

void StopOperation() {
  if (AskOkCancel(QStringLiteral("Вы действительно хотите остановить текущую операцию?"))) Cancelled = true;
}

void ProcessPendingEvents() {
  // Not handed over: this is the UI thread's own loop.
  if (TFrontEnd* frontEnd = FrontEnd(); frontEnd != nullptr && IsUiThread())
    frontEnd->ProcessPendingEvents();
  else
    QCoreApplication::processEvents();
}

void WaitUntilDone(const std::atomic<bool>& done) {
  while (!done) {
    ProcessPendingEvents();
    QThread::msleep(1);
  }
}

void PauseWhileLive(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    ProcessPendingEvents();
    QThread::msleep(1);
  }
}

void CloseLauncher() {
  AppClosing = true;
  CallFrontEnd([](TFrontEnd& frontEnd) { frontEnd.CloseLauncher(); });
}
