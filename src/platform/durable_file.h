#pragma once
// Writing a whole file so that a crash never leaves half of it behind.

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace platform {

// A durable write or a folder sync failed; the message names the file.
class EDurableWriteError : public std::runtime_error {
 public:
  explicit EDurableWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// `write` creates and fills the file it is given, `path` + `temporarySuffix`;
// that file is then flushed to disk and takes the place of `path` in one
// rename, and the folder entry is made durable too. When `write` raises or a
// step fails, the temporary is removed and the error raised
// (EDurableWriteError for the steps here), and `path` is as it was.
void ReplaceFileDurably(const QString& path, const std::function<void(const QString& temporary)>& write,
                        const QString& temporarySuffix = QStringLiteral(".part"));

// ReplaceFileDurably with `bytes` as the whole new content.
void ReplaceFileWithBytes(const QString& path, const QByteArray& bytes,
                          const QString& temporarySuffix = QStringLiteral(".part"));

// Forces a written file's data to disk; false when the host cannot.
bool FlushFileToDisk(const QString& path);

// Makes the entries of a folder (files created, renamed or removed in it)
// durable; a no-op where the host keeps them durable by itself (Windows).
bool FlushFolderToDisk(const QString& folder);

}  // namespace platform
