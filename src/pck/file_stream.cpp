#include "pck/file_stream.h"

namespace {

QString OpenFailure(uint16_t mode, const QString& fileName, const QString& reason) {
  const QString what = mode == fmCreate ? QStringLiteral("Cannot create file \"%1\". %2")
                                        : QStringLiteral("Cannot open file \"%1\". %2");
  return what.arg(fileName, reason);
}

}  // namespace

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : fileName_(fileName) {
  QString reason;
  if (!handle_.Open(fileName, mode, reason)) throw EFOpenError(OpenFailure(mode, fileName, reason));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  // A zero or negative count returns 0 without touching the handle.
  if (count <= 0) return 0;
  const int64_t got = handle_.Read(buffer, count);
  // Only a negative result is an error; a short read, such as 6 bytes of 10 asked for, is returned
  // as 6.
  if (got < 0)
    throw EInOutError(QStringLiteral("Cannot read \"%1\". %2").arg(fileName_, handle_.LastErrorText()));
  return got;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t put = handle_.Write(buffer, count);
  // A full disk is said as one, whoever writes: the player can mend it.
  if (put < 0 && handle_.LastErrorIsDiskFull())
    throw EDiskFull(QStringLiteral("Cannot write \"%1\". %2").arg(fileName_, handle_.LastErrorText()));
  return put;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The origin goes down as a plain number, so TSeekOrigin's values must match the handle's.
  const int64_t at = handle_.Seek(offset, static_cast<int>(origin));
  if (at < 0)
    throw EStreamError(QStringLiteral("Cannot seek in \"%1\". %2").arg(fileName_, handle_.LastErrorText()));
  return at;
}

int64_t TFileStream::Size() {
  const int64_t size = handle_.Size();
  if (size < 0)
    throw EStreamError(QStringLiteral("Cannot read the size of \"%1\". %2").arg(fileName_, handle_.LastErrorText()));
  return size;
}

void TFileStream::FlushToDisk() {
  if (!handle_.Flush())
    throw EStreamError(QStringLiteral("Cannot flush \"%1\" to disk. %2").arg(fileName_, handle_.LastErrorText()));
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0 || !handle_.Resize(size))
    throw EStreamError(QStringLiteral("Cannot resize \"%1\". %2").arg(fileName_, handle_.LastErrorText()));
}
