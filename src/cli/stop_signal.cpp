#include "cli/stop_signal.h"

#include "cli/console.h"
#include "frontend/operation_control.h"

#include <atomic>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <unistd.h>
#endif

namespace {

// A handler takes no arguments of ours: what it needs is at namespace scope,
// set once before the handler is installed.
std::atomic<int> interrupts{0};
std::atomic<TOperationControl*> stopTarget{nullptr};

// Only what is safe inside a signal handler: an atomic store and raw writes.
// True for the first interrupt; the second one ends the program at once.
bool StopOnFirstInterrupt() {
  if (interrupts.fetch_add(1) != 0) std::_Exit(1);
  if (TOperationControl* control = stopTarget.load()) control->cancelled = true;
  static const char note[] = "\nОстановка... (ещё раз Ctrl-C — выйти сразу)\n";
  console::WriteFromInterrupt(note, sizeof note - 1);
  return true;
}

#ifdef _WIN32
// The console calls this on a thread of its own; returning TRUE keeps the
// program alive.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  return StopOnFirstInterrupt() ? TRUE : FALSE;
}
#else
extern "C" void OnInterrupt(int) { StopOnFirstInterrupt(); }
#endif

}  // namespace

void InstallStopSignal(TOperationControl& control) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                std::atomic<TOperationControl*>::is_always_lock_free);
  stopTarget = &control;
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for input gives up on the first Ctrl-C.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
#endif
}
