#pragma once
// Repairing an archive whose writing was interrupted. Its .fileTable backup
// holds the table it had before the interrupted run cut it off; putting that
// back makes the archive whole again, as it was before that run.

#include <QString>

class TLauncherSession;

// For the client archive `pckname` with a backup whose table does not load:
// "Восстановление архива <name>.pck..." and the table put back from the
// backup, which then goes ("готово"); on failure "ошибка" and the backup is
// kept. True when the archive was restored.
bool RestoreArchiveFromBackup(const TLauncherSession& session, const QString& pckname);
