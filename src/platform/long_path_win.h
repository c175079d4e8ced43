#pragma once
// Paths for Windows' file functions beyond 260 characters.
//
// CreateFileW, MoveFileExW, GetFileAttributesW and their kin refuse a path of
// MAX_PATH characters and more unless it is given in the extended-length form
// ("\\?\C:\...", "\\?\UNC\server\share\..."), whatever the program's manifest
// says: the system's own long-path setting is off unless an administrator turns
// it on. That form is taken literally (no "." or "..", no '/', no relative
// path), so a path is made whole first. Qt's file classes do the same on their own.

#include <QString>

#include <string>

namespace platform {

// `path` as Windows' wide file functions take it: unchanged while it is short
// enough for every one of them, otherwise absolute, cleaned and in the
// extended-length form.
std::wstring WinFilePath(const QString& path);

}  // namespace platform
