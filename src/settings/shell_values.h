#pragma once
// The shell's fixed values: the client's folder and the launcher's own version.

#include <QString>

// The game client's folder, relative to the launcher's folder.
inline const QString ClientFolder = QStringLiteral("element\\");

// The launcher's own version, compared with the one the update server
// announces.
extern const QString LauncherVersion;
