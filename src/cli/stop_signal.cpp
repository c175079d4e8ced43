#include "cli/stop_signal.h"

#include "frontend/operation_control.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

// A signal handler takes no arguments: what it needs is at namespace scope,
// set once before the handler is installed.
std::atomic<int> interrupts{0};
std::atomic<TOperationControl*> stopTarget{nullptr};

extern "C" void OnInterrupt(int) {
  // Only what is safe inside a signal handler: an atomic store and raw writes.
  if (interrupts.fetch_add(1) == 0) {
    if (TOperationControl* control = stopTarget.load()) control->cancelled = true;
    static const char note[] = "\nОстановка... (ещё раз Ctrl-C — выйти сразу)\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, note, sizeof note - 1);
    return;
  }
  ::_exit(1);
}

}  // namespace

void InstallStopSignal(TOperationControl& control) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                std::atomic<TOperationControl*>::is_always_lock_free);
  stopTarget = &control;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for input gives up on the first Ctrl-C.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}
