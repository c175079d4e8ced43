#include "frontend/front_end.h"

#include <atomic>

namespace {
// The front end lives on the UI thread, and a process has one: Qt's
// application object and its event loop are process-wide, and so is this
// seam. Every call from the core reaches the front end through the UI
// thread's event queue (front_end_call.h), whatever object started it.
std::atomic<TFrontEnd*> installedFrontEnd{nullptr};
}  // namespace

void SetFrontEnd(TFrontEnd* frontEnd) { installedFrontEnd = frontEnd; }

TFrontEnd* FrontEnd() { return installedFrontEnd; }
