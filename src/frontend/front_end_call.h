#pragma once
// How the core's routines reach the installed front end: on the UI thread,
// with the caller waiting.

#include "frontend/front_end.h"
#include "frontend/ui_thread.h"

#include <type_traits>

// Runs `call` with the installed front end on the UI thread and returns what
// it returns; `noFrontEnd` when none is installed (no window to show anything,
// no person to answer: questions count as declined).
template <typename Call, typename Result = std::invoke_result_t<Call, TFrontEnd&>>
Result CallFrontEnd(Call call, Result noFrontEnd) {
  Result result = noFrontEnd;
  RunOnUiThread([&] {
    if (TFrontEnd* frontEnd = FrontEnd()) result = call(*frontEnd);
  });
  return result;
}

template <typename Call>
void CallFrontEnd(Call call) {
  RunOnUiThread([&] {
    if (TFrontEnd* frontEnd = FrontEnd()) call(*frontEnd);
  });
}
