/*
 * Computes MD5 sums as upper-case hex, either by pulling a stream through a fixed buffer or by
 * taking bytes as they are written into TMd5Stream; both ways end in HexDigits, so equal content
 * gives equal text.
 */
#include "catalog/md5.h"

#include "pck/file_stream.h"

#include <vector>

namespace {

// Files are hashed piece by piece so that archives of any size need only this much memory.
constexpr int64_t kHashBufferSize = 64 * 1024;

QString HexDigits(const QByteArray& digest) { return QString::fromLatin1(digest.toHex().toUpper()); }

}  // namespace

bool SameDigest(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString FileMD5(const QString& path) {
  TFileStream file(path, fmOpenReadShared);
  return StreamMD5(file);
}

QString StreamMD5(TStream& stream) {
  stream.SetPosition(0);
  QCryptographicHash hash(QCryptographicHash::Md5);
  std::vector<char> buffer(static_cast<size_t>(kHashBufferSize));
  for (;;) {
    const int64_t got = stream.Read(buffer.data(), kHashBufferSize);
    if (got < 0) throw EReadError(QStringLiteral("Stream read error"));
    if (got == 0) break;
    hash.addData(QByteArrayView(buffer.data(), static_cast<qsizetype>(got)));
  }
  return HexDigits(hash.result());
}

void TMd5Stream::Take(const void* buffer, int64_t count) {
  hash_.addData(QByteArrayView(static_cast<const char*>(buffer), static_cast<qsizetype>(count)));
}

QString TMd5Stream::Digest() {
  const QString digits = HexDigits(hash_.result());
  // result() leaves the hash as it is, so without both resets the next content would be added to
  // this sum and this count.
  hash_.reset();
  ResetCount();
  return digits;
}
