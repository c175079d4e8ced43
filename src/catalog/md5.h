#pragma once
// MD5 digests of files and streams in the form the file lists use: 32
// hexadecimal digits, upper case, most significant byte first.

#include "pck/sink_stream.h"
#include "pck/stream.h"

#include <QCryptographicHash>
#include <QString>

// Whether two digests are the same: lists written by hand or by other tools
// may carry lower-case hex digits, which name the same sum.
bool SameDigest(const QString& a, const QString& b);

// The digest of the whole file at `path`, opened read-only and shared.
// Errors while opening or reading propagate.
QString FileMD5(const QString& path);

// The digest of everything in `stream` from its start to its end; the stream
// is left at its end. Read errors propagate.
QString StreamMD5(TStream& stream);

// A stream that keeps nothing of what is written into it but its digest:
// content that arrives in pieces, such as a member being inflated, is hashed
// as it comes, without being held in memory or copied once more.
class TMd5Stream : public TSinkStream {
 public:
  // The digest of everything written, as StreamMD5 gives it; the stream
  // then starts over, empty.
  QString Digest();

 protected:
  void Take(const void* buffer, int64_t count) override;

 private:
  QCryptographicHash hash_{QCryptographicHash::Md5};
};
