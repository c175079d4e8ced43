#pragma once
// The full client check: every client file compared with the server's
// complete list md5files.list, and whatever differs repaired.

#include "net/operation_context.h"

// Checks the whole client (the window's full check button, the terminal's
// `check`), also started by the update run after a first installation or an
// interrupted check. True when the check ran to
// its end. Waits the context's `pauses.afterFullListMs` after md5files.list
// has arrived.
bool CheckWholeClient(const TOperationContext& context);
