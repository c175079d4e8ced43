#pragma once
// Whether the game is running, and waiting for the player to close it before
// an operation writes client files.

#include <QString>

class TLauncherSession;
struct TOperationControl;

// True when `imageName` is not running, at once or after the player closed
// it. While it runs, a warning asks once to close the game: Cancel gives up at
// once; after OK the launcher looks again every second, saying on the status
// line that it waits, until the game has ended. False when the player gave up
// or stopped the operation while it waited.
bool EnsureProcessClosed(const TLauncherSession& session, const TOperationControl& control, const QString& imageName);

// EnsureProcessClosed for the game client, the session's gameImageName.
bool EnsureGameClosed(const TLauncherSession& session, const TOperationControl& control);
