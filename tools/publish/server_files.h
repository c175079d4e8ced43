#pragma once
// The update server's files in SERVERDIR, and replacing them safely.
//
//   version.ini            the descriptor, always written last
//   update<N>.list         the files of update step N
//   md5files.list          every file of the current client
//   launcher.exe           the launcher program
//   element/<server name>  each client file, zlib-packed, under the server
//                          name of its key with '\' turned into '/'
//
// Every file is written under a temporary name next to it (the name plus
// ".part", which no server name can end in) and moved over the old file only
// when complete, so a web server hands out the old file or the whole new one.

#include "pck/stream.h"

#include <QByteArray>
#include <QString>

#include <functional>

inline constexpr const char* VersionFileName = "version.ini";
inline constexpr const char* FullListFileName = "md5files.list";
inline constexpr const char* LauncherFileName = "launcher.exe";

QString ServerFilePath(const QString& serverDir, const char* name);
QString UpdateListPath(const QString& serverDir, int step);
QString PackedFilePath(const QString& serverDir, const QString& key);

// Writes `path` anew through `write`, which fills the temporary file; the
// data is on disk before it takes the old file's place. Raises
// TPublishFailure naming `path`; the old file is then untouched.
void ReplaceServerFile(const QString& path, const std::function<void(TStream&)>& write);

void ReplaceWithBytes(const QString& path, const QByteArray& bytes);
// A client file's packed copy as the server keeps it: the content from its
// start, as one zlib stream at level 9.
QByteArray PackedForServer(TStream& content);
// A copy of `source`, which is opened before anything is written.
void ReplaceWithCopy(const QString& path, const QString& source);
