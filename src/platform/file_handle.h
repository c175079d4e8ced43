#pragma once
// An open file of the host, opened in one of the four modes the archive code uses.
//
//   0xFF00  create or truncate, read and write, exclusive while open; never
//           through a link: a symbolic link, a junction or a hard link found
//           at the name is removed (the link, never what it leads to) and a
//           new file made in its place, so a temporary planted as a link
//           cannot make the launcher write outside its folder
//   0x0040  open existing, read only; other readers and writers stay possible,
//           but not while someone holds the file exclusively
//   0x0001  open existing, write only, exclusive
//   0x0002  open existing, read and write, exclusive
//
// Exclusivity is what the game's archives rely on: an archive being rewritten
// must not be opened for writing a second time. On POSIX it is an advisory
// lock (flock) taken by every mode, shared for reading and exclusive for the
// others, so two exclusive opens, or an exclusive open and a reader, exclude
// each other just as the Windows share modes do.

#include <QString>

#include <cstdint>

namespace platform {

inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenReadShared = 0x0040;
inline constexpr uint16_t fmOpenWriteExclusive = 0x0001;
inline constexpr uint16_t fmOpenReadWriteExclusive = 0x0002;

class TFileHandle {
 public:
  TFileHandle() = default;
  ~TFileHandle();
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  // Opens `path` (launcher form) in `mode`; on failure returns false and
  // leaves the host's reason in `error`.
  bool Open(const QString& path, uint16_t mode, QString& error);
  void Close();
  bool IsOpen() const;

  // Transfers at the current position; the count moved, or -1 on an error.
  int64_t Read(void* buffer, int64_t count);
  int64_t Write(const void* buffer, int64_t count);
  // Moves the position (origin 0 = start, 1 = current, 2 = end); -1 on an error.
  int64_t Seek(int64_t offset, int origin);
  int64_t Size();
  bool Resize(int64_t size);
  // Makes the written data durable before returning.
  bool Flush();
  // The host's text for the last failed call.
  QString LastErrorText() const;
  // The last failed call failed because the disk (or the quota) is full,
  // or the file may grow no further.
  bool LastErrorIsDiskFull() const;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace platform
