#pragma once
// Repairing, before an update, the client archives whose last write was
// interrupted: a .fileTable backup left beside an archive marks one.

// For every client archive in the order of ClientArchiveTemplates that has a
// backup: when its table still reads the backup is no longer needed and goes
// without a word; otherwise the table is put back from the backup, with its log
// line.
class TLauncherSession;

void RestoreArchives(const TLauncherSession& session);
