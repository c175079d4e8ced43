#pragma once
// The first step of an update run: learning from the current update server
// which client update and which launcher are the newest.

// Fetches version.ini (or takes the TestVersion setting instead) and, with
// UpdateKey, the release manifest it names (the session's release), refreshes
// the server list and sets the session's serverVersion and serverLauncherVer. A
// descriptor that is empty or too long changes nothing, serverVersion staying
// -1. False when the run must end because the descriptor could not be fetched
// at all, or a signed one or its release was refused. Raises EVersionValueError for a number that is not one, and
// EIniFileError when a new server list cannot be stored.
struct TOperationContext;

bool CheckServerVersion(const TOperationContext& context);
