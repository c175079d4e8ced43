#include "platform/file_handle.h"

#include "platform/file_system.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The modes that open an existing file.
int OpenFlags(uint16_t mode) {
  switch (mode) {
    case fmOpenWriteExclusive: return O_WRONLY;
    case fmOpenReadWriteExclusive: return O_RDWR;
    default: return O_RDONLY;
  }
}

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// A created file is ours alone: a symbolic link found at its name (where a
// temporary is to be made, say) is removed, never what it leads to, and so is
// a second name of a file that lives elsewhere too (a hard link); either way a
// new file takes the name. An existing file of the name's own is opened as it
// is, to be emptied once it is locked.
int OpenOwnFile(const QByteArray& native) {
  constexpr int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::open(native.constData(), flags, 0644);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1)) return fd;
  // O_NOFOLLOW fails with ELOOP on a symbolic link.
  if (fd < 0 && errno != ELOOP) return fd;
  if (fd >= 0) ::close(fd);
  if (::unlink(native.constData()) != 0) return -1;
  return ::open(native.constData(), flags | O_EXCL, 0644);
}

}  // namespace

TFileHandle::~TFileHandle() { Close(); }

bool TFileHandle::Open(const QString& path, uint16_t mode, QString& error) {
  Close();
  const QByteArray native = QFile::encodeName(NativePath(path));
  const int fd = mode == fmCreate ? OpenOwnFile(native) : ::open(native.constData(), OpenFlags(mode) | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = QStringLiteral("это папка, а не файл");
    return false;
  }
  const int lock = mode == fmOpenReadShared ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    error = err == EWOULDBLOCK ? QStringLiteral("файл занят другим процессом") : ErrnoText(err);
    return false;
  }
  // Truncate only once the lock is ours, so a file held elsewhere is never emptied.
  if (mode == fmCreate && ::ftruncate(fd, 0) != 0) {
    error = ErrnoText(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void TFileHandle::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TFileHandle::IsOpen() const { return fd_ >= 0; }

int64_t TFileHandle::Read(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd_, out + done, static_cast<size_t>(count - done));
    if (got < 0 && errno == EINTR) continue;
    // An error after some bytes have moved is reported as a short count: 60 of 100 read gives 60,
    // and -1 comes back only when nothing was read.
    if (got < 0) return done > 0 ? done : -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t TFileHandle::Write(const void* buffer, int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(fd_, in + done, static_cast<size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    // A write that moves 0 bytes ends the loop too, which would otherwise spin.
    if (put <= 0) return done > 0 ? done : -1;
    done += put;
  }
  return done;
}

int64_t TFileHandle::Seek(int64_t offset, int origin) {
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

int64_t TFileHandle::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool TFileHandle::Resize(int64_t size) { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

bool TFileHandle::Flush() { return ::fsync(fd_) == 0; }

// Reads errno as it stands now, so call this before anything else can change it.
QString TFileHandle::LastErrorText() const { return ErrnoText(errno); }

// A file that may not grow further (EFBIG: the file system's or the
// process's limit) has no room either; launcher.log keeps the exact words.
bool TFileHandle::LastErrorIsDiskFull() const { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG; }

}  // namespace platform
