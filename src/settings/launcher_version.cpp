#include "settings/shell_values.h"

// The launcher's own version, given by the build (the project's version number).
//
// This definition is alone in its file on purpose: a program may link its own
// definition of LauncherVersion in place of this one. The linker takes a member
// of a static library only for symbols still missing, so this file is left out
// whenever the program already defines the symbol.
const QString LauncherVersion = QStringLiteral(MIRVANE_LAUNCHER_VERSION);
