/*
 * Resets `switched` before asking, so a switch made during an earlier question is not mistaken for
 * a new one.
 */
#include "frontend/retry_question.h"

#include "frontend/front_end_call.h"
#include "settings/update_servers.h"

bool AskRetry(TServerList& servers, const QString& message) {
  servers.switched = false;
  return CallFrontEnd([&](TFrontEnd& frontEnd) { return frontEnd.AskRetry(message); }, false);
}
