#pragma once
// Whether the game is running, and waiting for the player to close it before
// an operation writes client files.

#include <QString>

// True when `imageName` is not running, at once or after the player closed
// it: while it runs, a warning asks to close the game (OK looks again, Cancel
// gives up). False when the player gave up.
bool EnsureProcessClosed(const QString& imageName);

// EnsureProcessClosed for the game client, elementclient.exe.
bool EnsureGameClosed();
