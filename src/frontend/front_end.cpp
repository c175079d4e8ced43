#include "frontend/front_end.h"

#include <atomic>

namespace {
std::atomic<TFrontEnd*> installedFrontEnd{nullptr};
}

void SetFrontEnd(TFrontEnd* frontEnd) { installedFrontEnd = frontEnd; }

TFrontEnd* FrontEnd() { return installedFrontEnd; }
