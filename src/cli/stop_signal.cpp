#include "cli/stop_signal.h"

#include "frontend/operation_control.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

std::atomic<int> interrupts{0};

extern "C" void OnInterrupt(int) {
  // Only what is safe inside a signal handler: an atomic store and raw writes.
  if (interrupts.fetch_add(1) == 0) {
    Cancelled = true;
    static const char note[] = "\nОстановка... (ещё раз Ctrl-C — выйти сразу)\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, note, sizeof note - 1);
    return;
  }
  ::_exit(1);
}

}  // namespace

void InstallStopSignal() {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for input gives up on the first Ctrl-C.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}
