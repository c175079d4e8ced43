#pragma once
// Whether the game is running, and waiting for the player to close it before
// an operation writes client files.

#include <QString>

// True when `imageName` is not running, at once or after the player closed
// it: while it runs, a warning asks to close the game (OK looks again, Cancel
// gives up). False when the player gave up.
bool EnsureProcessClosed(const QString& imageName);

// The game client's program, as the process list names it. A test that
// stands in a game of its own names it otherwise, so that test programs
// running side by side never take each other's stand-ins for the game.
inline QString GameImageName = QStringLiteral("elementclient.exe");

// EnsureProcessClosed for the game client, GameImageName.
bool EnsureGameClosed();
