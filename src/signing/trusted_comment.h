#pragma once
// The trusted comment minisign writes by default, and what the launcher reads
// from it: tab-separated fields "timestamp:<unix time>", "file:<file name>"
// and, for the prehashed form, "hashed".

#include <QByteArray>
#include <QString>

#include <optional>

namespace signing {

struct TTrustedComment {
  std::optional<qint64> timestamp;  // seconds since 1970, when the comment has a readable one
  std::optional<QString> file;      // the signed file's name, when the comment names one
};

TTrustedComment ReadTrustedComment(const QByteArray& text);

// "timestamp:<unixTime>\tfile:<fileName>\thashed", as minisign writes it for
// a prehashed signature.
QByteArray FormatTrustedComment(qint64 unixTime, const QString& fileName);

}  // namespace signing
