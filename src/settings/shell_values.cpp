#include "settings/shell_values.h"

// The build gives the launcher its version (the project's version number).
const QString LauncherVersion = QStringLiteral(MIRVANE_LAUNCHER_VERSION);
