#pragma once
// Paths and file operations at the point where launcher paths meet the host.
//
// The launcher keeps every path in the game's own form, with backslashes
// ("element\surfaces.pck"). Only the functions here turn such a path into the
// host's form, so nothing else has to care which system it runs on.

#include <QString>

#include <cstdint>

namespace platform {

// The host's form of a launcher path: on POSIX every backslash becomes '/'.
QString NativePath(const QString& path);

bool FileExists(const QString& path);
bool DirectoryExists(const QString& path);
// Whether `path` (a trailing separator allowed) is a symbolic link or, on
// Windows, a junction: something that leads elsewhere, whose target must not
// be walked or emptied as if it were ours.
bool IsLink(const QString& path);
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
// A path in the form under which two names of one file compare equal: lower
// case on Windows, where file names ignore letter case; the path as it is
// elsewhere (where ResolveLetterCase has made names of one file the same).
QString PathIdentity(const QString& path);
// Moves `from` to `to`, replacing `to` when it exists; true on success. On
// Windows the move is written through to the disk before it returns.
bool MoveFileOver(const QString& from, const QString& to);
// Renames `from` to `to` without ever replacing anything: fails when `to`
// already exists (a file or a folder), as Windows' own rename does. True on
// success.
bool RenameFile(const QString& from, const QString& to);
// The size in bytes of a file opened for reading, shared with every other
// user; -1 when it cannot be opened (missing, a folder, no permission).
int64_t FileSizeOf(const QString& path);
// Gives `to` the execute permissions (owner, group, others) that `from` has,
// leaving its other permissions as they are. Windows keeps no such
// permission, so there it does nothing. True when done.
bool CopyExecutePermissions(const QString& from, const QString& to);
// Takes from a file the attributes that keep it from being written or
// replaced: on Windows read-only, hidden and system (it becomes a normal
// file); on POSIX the only such attribute is a missing owner write permission
// (Wine shows a read-only file that way), which is added, leaving every other
// permission as it was. True when done; false for a missing file, a folder, or
// a change the host refused. Callers may ignore the result: a file that stays
// read-only fails at the write that follows.
bool ClearFileAttributes(const QString& path);
// Marks a file hidden where the host has such an attribute (Windows); elsewhere a
// file's name decides, so there is nothing to do.
void SetHiddenAttribute(const QString& path);

}  // namespace platform
