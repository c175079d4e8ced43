#pragma once
// One seekable stream over an archive's .pck file and its .pkx continuation.
//
// Logical byte p of an archive lives in the .pck file while p < PckSplitOffset
// and in the .pkx file at p - PckSplitOffset beyond that. The .pkx is attached
// lazily: when the stream is created over a full .pck, or at the first read,
// write or seek at or beyond the split. Shrinking the archive to the split or
// below deletes the .pkx. On a plain file shorter than the split the stream
// behaves exactly like a file stream, which is why table backups and loose
// files are read through it too.
//
// Changed and FileTableOffset belong to the caller: they hold an archive's
// write state while members are being appended (see pck_appender.h).

#include "pck/file_stream.h"

#include <memory>

inline constexpr int64_t PckSplitOffset = 0x7FFFFF00;

class TPckStream : public TStream {
 public:
  // Opens `fileName` in `mode` (errors propagate as EFOpenError) and attaches
  // the .pkx when the .pck is already full.
  TPckStream(const QString& fileName, uint16_t mode);
  ~TPckStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Combined size of both parts.
  int64_t Size() override;
  // Resizes the logical archive: beyond the split only the .pkx changes (the
  // .pck must be full by then); at or below it the .pkx, if attached, is
  // deleted and the .pck resized.
  void SetSize(int64_t size) override;

  // Appends up to `count` bytes read from `source` at this stream's position,
  // in chunks of at most 65,535 bytes; ends early when the source runs dry.
  // Returns the bytes copied.
  int64_t CopyFromStream(TStream& source, int64_t count);
  // The same, reading from this archive and writing into `dest`.
  int64_t CopyToPck(TPckStream& dest, int64_t count);
  // Copies exactly `count` bytes from this archive into any stream (raises
  // EReadError when the archive is shorter).
  int64_t CopyTo(TStream& dest, int64_t count);

  // Makes both parts durable on disk.
  void FlushToDisk();

  // Attaches the .pkx (creating it empty when missing) once the .pck is full;
  // PkxFileNameFor finds one that exists in another letter case.
  void AssignPkxFile();
  bool HasPkx() const { return PkxFile != nullptr; }

  bool Changed() const { return Changed_; }
  void SetChanged(bool changed) { Changed_ = changed; }
  int64_t FileTableOffset() const { return FileTableOffset_; }
  void SetFileTableOffset(int64_t offset) { FileTableOffset_ = offset; }

  const QString& PckFileName() const { return PckFileName_; }
  const QString& PkxFileName() const { return PkxFileName_; }

 private:
  TFileStream Pck;
  std::unique_ptr<TFileStream> PkxFile;
  QString PckFileName_;
  QString PkxFileName_;
  uint16_t FileMode;
  bool Changed_ = false;
  int64_t FileTableOffset_ = 0;

  void SetLogicalPosition(int64_t position);
  int64_t LogicalPosition();
};

// The .pkx path that belongs to a .pck path: the .pck's name with ".pkx" in
// place of its last four characters, in the same folder. The game sees its
// folder without regard to letter case, so an existing continuation whose
// name differs in case ("Models.PKX" beside "models.pck") is the one meant
// and its real name is given; a .pkx yet to be created takes the .pck's name.
QString PkxFileNameFor(const QString& pckFileName);
