#pragma once
// A stream over a growable buffer in memory.

#include "pck/stream.h"

#include <QByteArray>

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(QByteArray bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return data_.size(); }
  void SetSize(int64_t size) override;
  // Empties the buffer and rewinds.
  void Clear();
  // Takes `bytes` as the whole content, positioned at 0.
  void Assign(QByteArray bytes);

  const QByteArray& Bytes() const { return data_; }
  const char* Memory() const { return data_.constData(); }

 private:
  QByteArray data_;
  int64_t position_ = 0;
};
