#include "launcher/retry_question.h"

#include "frontend/front_end_call.h"
#include "launcher/update_servers.h"

#include <atomic>

namespace {

// How many TRetryDeclined live. A count at namespace scope because the
// question is reached deep inside the download calls, which take no options;
// it is shared by the UI thread and the workers, hence atomic.
std::atomic<int> declining{0};

}  // namespace

TRetryDeclined::TRetryDeclined() { ++declining; }

TRetryDeclined::~TRetryDeclined() { --declining; }

bool AskRetry(const QString& message) {
  ServerSwitched = false;
  if (declining > 0) return false;
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskRetry(message); }, false);
}
