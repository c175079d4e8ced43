#pragma once
// A stream over one file of the host, opened in one of the archive open modes
// (see platform/file_handle.h): fmCreate, fmOpenReadShared, fmOpenWriteExclusive,
// fmOpenReadWriteExclusive.

#include "pck/stream.h"
#include "platform/file_handle.h"

using platform::fmCreate;
using platform::fmOpenReadShared;
using platform::fmOpenReadWriteExclusive;
using platform::fmOpenWriteExclusive;

class TFileStream : public TStream {
 public:
  // Raises EFOpenError naming the file and the host's reason.
  TFileStream(const QString& fileName, uint16_t mode);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Resizes the file; the position stays where it was.
  void SetSize(int64_t size) override;

  // Makes everything written so far durable; raises when the host cannot.
  void FlushToDisk();


 private:
  platform::TFileHandle handle_;
  QString fileName_;
};
