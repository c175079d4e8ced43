#pragma once
// Paths and file operations at the point where launcher paths meet the host.
//
// The launcher keeps every path in the game's own form, with backslashes
// ("element\surfaces.pck"). Only the functions here turn such a path into the
// host's form, so nothing else has to care which system it runs on.

#include <QString>

namespace platform {

// The host's form of a launcher path: on POSIX every backslash becomes '/'.
QString NativePath(const QString& path);

bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
// Removes a file; true when it is gone afterwards (also when it never existed).
bool DeleteFileAt(const QString& path);
// Removes a file that an earlier run left behind, whatever its attributes
// (hidden, read-only), so a new file can take its name; true when it is gone
// afterwards (also when it never existed).
bool DeleteLeftoverFile(const QString& path);
// Creates a folder and every missing folder on the way; true when it exists afterwards.
bool ForceDirectories(const QString& folder);
// The folder part of a launcher path, without its trailing separator ("" for a bare name).
QString ExtractFileDir(const QString& path);
// Moves `from` to `to`, replacing `to` when it exists; true on success.
bool ReplaceFile(const QString& from, const QString& to);
// Marks a file hidden where the host has such an attribute (Windows); elsewhere a
// file's name decides, so there is nothing to do.
void SetHiddenAttribute(const QString& path);

}  // namespace platform
