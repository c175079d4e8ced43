#pragma once
// Which names of a file list the engine may act on. A list comes from the
// update server (or a folder the player chose); its names decide which files
// are written, so a name that would reach outside the client folder is never
// followed, whatever the server sends.

#include <QString>

// A list name (lower case, relative to element\) that the engine skips:
// wildcards ("?", "*"), a NUL, an absolute path, a drive or UNC prefix, a
// colon (a drive or an alternate stream on Windows), a part that climbs out
// of a folder (".." and what Windows reads as "..", such as ".. " or "..."),
// a part that ends in a dot or a space (Windows drops them, so the name would
// be another file's), a Windows device name ("con", "nul", "com1", "lpt1"...,
// with any extension), one of the client's archives or the files that go
// with them (a loose file must never overwrite an archive, its continuation,
// its table backup or the defragmentation's work files), and the engine's
// own temporary names.
bool IsBrokenListName(const QString& name);

// Added to a loose file's name while its new content is written and checked
// beside it; the list never names a file like that.
inline const QString LooseFileTemporarySuffix = QStringLiteral(".mirvane-part");

// The form of `folder` (host form) that LeadsOutsideFolder compares with:
// every link followed; empty when the folder does not exist.
QString RealFolderPath(const QString& folder);

// True when the file `path` (host form) would be reached through a link that
// leads outside the folder whose RealFolderPath is `realFolder`: the deepest
// part of the path that exists, the file itself included, must lie inside it
// once every link is followed.
bool LeadsOutsideFolder(const QString& realFolder, const QString& path);
