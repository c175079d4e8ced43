#pragma once
// Whether the game is running, and waiting for the player to close it before
// an operation writes client files.

#include <QString>

// True when `imageName` is not running, at once or after the player closed
// it. While it runs, a warning asks once to close the game: Cancel gives up at
// once; after OK the launcher looks again every second, saying on the status
// line that it waits, until the game has ended. False when the player gave up
// or stopped the operation while it waited.
bool EnsureProcessClosed(const QString& imageName);

// The game client's program, as the process list names it. A test that
// stands in a game of its own names it otherwise, so that test programs
// running side by side never take each other's stand-ins for the game.
inline QString GameImageName = QStringLiteral("elementclient.exe");

// EnsureProcessClosed for the game client, GameImageName.
bool EnsureGameClosed();
