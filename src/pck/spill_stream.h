#pragma once
// A stream that keeps its bytes in memory while they are few and moves them
// into a file of its own once they pass a bound: a member that arrives from
// an update server may be as large as the format allows (4 GiB), and the
// player's memory must not pay for that. Small members, the common case,
// never touch the disk.
//
// The file is created at `spillPath` when the bound is first passed, is
// emptied with the stream (Clear), and is removed when the stream is
// cleared or destroyed. It is a scratch file, never flushed to disk: nothing
// is stored from it until what it holds has been checked.

#include "pck/file_stream.h"
#include "pck/memory_stream.h"

#include <QString>

#include <optional>

class TSpillStream : public TStream {
 public:
  static constexpr int64_t DefaultMemoryBytes = 8 * 1024 * 1024;

  explicit TSpillStream(QString spillPath, int64_t memoryBytes = DefaultMemoryBytes);
  ~TSpillStream() override;
  TSpillStream(const TSpillStream&) = delete;
  TSpillStream& operator=(const TSpillStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  // Empties the stream, back in memory, and rewinds; the file is removed.
  void Clear();
  // Whether the bytes are in the file now.
  bool Spilled() const { return file_.has_value(); }

 private:
  QString spillPath_;
  int64_t memoryBytes_;
  TMemoryStream memory_;
  std::optional<TFileStream> file_;

  TStream& Current();
  // Moves what memory holds into the file, keeping the position.
  void Spill();
  void RemoveFile();
};
