#pragma once
// zlib-format (RFC 1950) compression as the archives, lists and downloads use it.

#include "pck/stream.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Compression levels by index: 0 none, 1 fastest, 2 zlib's default (6), 3 best (9).
inline constexpr int ZlibLevelNone = 0;
inline constexpr int ZlibLevelFastest = 1;
inline constexpr int ZlibLevelDefault = 2;
inline constexpr int ZlibLevelBest = 3;

// One-shot compression of a buffer at a level index.
QByteArray CompressBuffer(const char* data, int64_t length, int levelIndex);
// One-shot decompression of a whole zlib stream. Raises EZlibError for damaged
// or truncated data, and when the content would exceed `maxOutput` bytes.
QByteArray DecompressBuffer(const char* data, int64_t length, int64_t maxOutput = INT64_MAX);

// Inflates the zlib stream at `source`'s position into `dest`, reading at most
// `count` bytes of packed input (the stored or downloaded size); the output is
// the whole content of the stream. count 0 does nothing. Raises EZlibError for
// damaged or truncated data.
void UnzipToStream(TStream& source, TStream& dest, int64_t count);

// What GetUnzippedSize reports for content larger than its limit: more than
// any limit, so a caller that compares the size with its own bound refuses it.
inline constexpr int64_t UnzippedSizeOverLimit = INT64_MAX;

// The content size of the zlib stream at the stream's position, which is left
// where it was; 0 for an empty stream or data that does not inflate, and
// UnzippedSizeOverLimit as soon as the content passes `maxContent` bytes:
// inflating stops there, so a small packed stream that inflates without end
// costs no more work than `maxContent` bytes of content (content of exactly
// `maxContent` bytes reports its size). Damage behind that point is not seen.
int64_t GetUnzippedSize(TStream& stream, int64_t maxContent);

// Deflates `count` bytes read from `source` at zlib level 9 into `dest` while
// the packed form stays below `limit` bytes. Returns false (dest then holds a
// partial stream) as soon as the packed form would reach the limit.
bool DeflateWithin(TStream& source, int64_t count, TStream& dest, int64_t limit);

// A stream that reads the content of the zlib stream of `count` packed bytes
// at `source`'s position, inflating as it is read: a large packed member is
// stored as its content without ever being held whole. Read gives fewer
// bytes than asked only at the content's end; it raises EZlibError for
// damaged data, for packed bytes that end before the stream does, and for
// content beyond `maxContent`. Nothing can be written; the position (the
// content bytes read) can only be asked for (or set to where it is).
class TInflatingReader : public TStream {
 public:
  TInflatingReader(TStream& source, int64_t count, int64_t maxContent);
  ~TInflatingReader() override;
  TInflatingReader(const TInflatingReader&) = delete;
  TInflatingReader& operator=(const TInflatingReader&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  TStream& source_;
  int64_t left_;
  int64_t maxContent_;
  int64_t produced_ = 0;
  bool ended_ = false;
};

// A stream that inflates the zlib data written into it, piece by piece as it
// arrives, into `dest`: a download is unpacked on its way to disk and never
// held whole. It never raises from Write: damaged data, content beyond
// `maxContent` bytes or a write into `dest` that fails are remembered
// (Problem), and everything written afterwards is taken and dropped, so the
// transfer that feeds it can run to its end and be judged apart from its
// content.
class TInflatingStream : public TStream {
 public:
  TInflatingStream(TStream& dest, int64_t maxContent);
  ~TInflatingStream() override;
  TInflatingStream(const TInflatingStream&) = delete;
  TInflatingStream& operator=(const TInflatingStream&) = delete;

  // Nothing can be read back.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // The position is the number of packed bytes taken; only asking for it is
  // possible.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return taken_; }
  void SetSize(int64_t size) override;

  // The whole zlib stream arrived and its content is in `dest`.
  bool Complete() const { return ended_ && problem_.isEmpty(); }
  // Once everything is written: why the content is not whole (damaged data,
  // data that stopped before the stream's end, too much content, or the
  // failed write); empty when Complete.
  QString Problem() const;
  // A problem has been met already (damaged data, too much content, a failed
  // write): nothing written from now on counts. Data that merely has not
  // reached its end yet is no problem here.
  bool Failed() const { return !problem_.isEmpty(); }
  // The problem was a failed write into `dest` (a full disk), not the data.
  bool WriteFailed() const { return writeFailed_; }
  // The failed write met a full disk.
  bool DiskFull() const { return diskFull_; }
  // The content bytes inflated so far.
  int64_t Produced() const { return produced_; }

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  TStream& dest_;
  int64_t maxContent_;
  int64_t taken_ = 0;
  int64_t produced_ = 0;
  bool ended_ = false;
  bool writeFailed_ = false;
  bool diskFull_ = false;
  QString problem_;
};
