#include "platform/ordered_pool.h"

#include <QThread>

namespace platform {

unsigned UsableCores() {
  // Qt counts the processors this process may be scheduled on, so a program
  // held to one core (taskset) gets one thread.
  const int cores = QThread::idealThreadCount();
  return cores > 0 ? static_cast<unsigned>(cores) : 1u;
}

}  // namespace platform
