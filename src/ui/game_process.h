#pragma once
// Whether the game is running, and waiting for the player to close it before
// an operation writes client files.

#include <QString>

// Id of the first running process whose image name (the executable's file
// name) is `imageName`, the letters a to z compared without regard to case;
// 0 when none runs or the processes cannot be listed.
qint64 FindProcess(const QString& imageName);

// True when `imageName` is not running, at once or after the player closed
// it: while it runs, a warning asks to close the game (OK looks again, Cancel
// gives up). False when the player gave up.
bool EnsureProcessClosed(const QString& imageName);

// EnsureProcessClosed for the game client, elementclient.exe.
bool EnsureGameClosed();
