#pragma once
// The files that make up a game client, as an update server describes them.
//
// A client file is a member of one of the client archives (its content as
// stored, under its member path) or a loose file under element. Members come
// first, archive by archive in client order and in table order; loose files
// follow, ordered by key.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TClientFile {
  QString path;      // as lists name it: relative to element\, backslashes, letter case as found
  QString key;       // the lower-cased path launchers compare and name server files by
  int archive = -1;  // position in ClientArchiveNames; -1 for a loose file
  int64_t size = 0;  // content size in bytes
  QString md5;       // the content's digest, once the client has been read
};

struct TClientInventory {
  std::vector<TClientFile> files;
  QStringList leftOut;  // files that are not published, each with the reason
  int64_t totalBytes = 0;
};

// Takes stock of the client in the native folder `elementDir` from the
// archives' tables and the folder tree; contents are not read. Raises
// TPublishFailure for a damaged archive, an unreadable folder, or two loose
// files whose names differ only in letter case.
TClientInventory TakeClientInventory(const QString& elementDir);

// How messages name a client file: its archive and member path, or the loose file's path.
QString DescribeClientFile(const QString& elementDir, const TClientFile& file);
