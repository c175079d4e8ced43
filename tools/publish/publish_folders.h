#pragma once
// The two folders a run works on: the client's element folder, read, and
// SERVERDIR, written.

#include <QString>

// `path` made absolute and clean, in the host's form with '/'.
QString AbsoluteFolder(const QString& path);

// The element folder of the game folder `clientRoot`. Raises TPublishFailure
// when there is none.
QString ClientElementDir(const QString& clientRoot);

// The server's files must not become client files, nor the client's files
// server files: every run would publish its own output again, or overwrite
// the client. Raises TUsageError when SERVERDIR lies in the element folder or
// the element folder in SERVERDIR's own element folder.
void RequireFoldersApart(const QString& serverDir, const QString& elementDir);
