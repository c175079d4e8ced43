#pragma once
// Client files outside the archives, as the engine finds and removes them.

#include <QString>

// The loose client file `name` (as listed, relative to element\) under the
// launcher's folder `launcherDir`, each existing part in the letter case it has
// on disk so that a check never puts Data\ beside data\; parts that do not
// exist yet keep the list's case.
QString LooseFilePath(const QString& launcherDir, const QString& name);

// Deletes every file below `folder`, its subfolders first, then the folder
// itself; stops at the first entry that cannot be deleted. True only when the
// folder is gone. Links inside are removed, never followed; a `folder` that
// is itself a link is left alone (false): what it leads to is not ours.
bool DeleteFolder(const QString& folder);

// Copies the whole file `source` (read shared) to `target`, creating the
// target's folders and replacing what is there. Errors are raised.
void CopyFileTo(const QString& source, const QString& target);
