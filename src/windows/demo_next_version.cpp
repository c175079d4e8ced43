// The version of the demo's "newer launcher" (the target launcher-demo-next):
// one above the project's, so a launcher of this build replaces itself with it
// and that one then finds itself current.
#include "settings/shell_values.h"

const QString LauncherVersion = QStringLiteral(MIRVANE_DEMO_NEXT_VERSION);
