#pragma once
// The full client check: every client file compared with the server's
// complete list md5files.list, and whatever differs repaired.

#include "net/operation_context.h"

// Whether the check asks the player before it starts.
enum class TCheckQuestion {
  WhenDue,  // unless a first run or an interrupted check makes it due anyway
  Asked,    // the caller has asked already (the first installation)
};

// Checks the whole client (the window's full check button, the terminal's
// `check`), also started by the update run after a first run, an
// interrupted check, and for a first installation. True when the check ran
// to its end. Waits the context's `pauses.afterFullListMs` after
// md5files.list has arrived.
bool CheckWholeClient(const TOperationContext& context, TCheckQuestion question = TCheckQuestion::WhenDue);
