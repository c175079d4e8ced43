/*
 * Reads and writes the tab-separated fields of the trusted comment, with the same field marks for
 * both directions.
 */
#include "signing/trusted_comment.h"

#include <QList>

namespace signing {

namespace {

const QByteArray kTimestamp = QByteArrayLiteral("timestamp:");
const QByteArray kFile = QByteArrayLiteral("file:");

}  // namespace

TTrustedComment ReadTrustedComment(const QByteArray& text) {
  TTrustedComment comment;
  for (const QByteArray& field : text.split('\t')) {
    // The first readable time wins: after "timestamp:abc", a later "timestamp:5" still counts.
    if (field.startsWith(kTimestamp) && !comment.timestamp) {
      bool number = false;
      const qint64 value = field.mid(kTimestamp.size()).toLongLong(&number);
      if (number && value >= 0) comment.timestamp = value;
    } else if (field.startsWith(kFile) && !comment.file) {
      // A bare "file:" sets an empty name, and later file fields are then ignored.
      comment.file = QString::fromUtf8(field.mid(kFile.size()));
    }
  }
  return comment;
}

// The name must contain no tab, which would end the field early when read back.
QByteArray FormatTrustedComment(qint64 unixTime, const QString& fileName) {
  return kTimestamp + QByteArray::number(unixTime) + '\t' + kFile + fileName.toUtf8() + QByteArrayLiteral("\thashed");
}

}  // namespace signing
