#include "platform/file_handle.h"

#include "platform/long_path_win.h"

#include <windows.h>

namespace platform {

namespace {

struct TWinOpen {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

// The share modes are what makes 0x0001, 0x0002 and 0xFF00 exclusive.
TWinOpen WinOpenFor(uint16_t mode) {
  // A share value of 0 refuses other opens while the handle lives. A mode not listed here gets
  // read access and lets others read and write.
  switch (mode) {
    case fmCreate: return {GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS};
    case fmOpenWriteExclusive: return {GENERIC_WRITE, 0, OPEN_EXISTING};
    case fmOpenReadWriteExclusive: return {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING};
    default: return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
  }
}

QString WinErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // IGNORE_INSERTS leaves placeholders such as %1 in the message alone, since no arguments are
  // passed for them.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  QString result = text ? QString::fromWCharArray(text).trimmed() : QString::number(code);
  LocalFree(text);
  return result;
}

// What the name `path` itself is (not what a link there leads to); false
// when nothing is there.
bool NameInformation(const wchar_t* path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  return known;
}

bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A created file is ours alone: a symbolic link or junction found at its name
// (where a temporary is to be made, say) is removed, never what it leads to,
// and so is a second name of a file that lives elsewhere too (a hard link);
// either way a new file takes the name.
void RemoveLinkAt(const wchar_t* path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!NameInformation(path, info)) return;
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (IsReparsePoint(info.dwFileAttributes) && directory)
    RemoveDirectoryW(path);
  else if (IsReparsePoint(info.dwFileAttributes) || (!directory && info.nNumberOfLinks > 1))
    DeleteFileW(path);
}

}  // namespace

TFileHandle::~TFileHandle() { Close(); }

bool TFileHandle::Open(const QString& path, uint16_t mode, QString& error) {
  Close();
  const TWinOpen how = WinOpenFor(mode);
  const std::wstring native = WinFilePath(path);
  const wchar_t* wide = native.c_str();
  const bool create = mode == fmCreate;
  if (create) RemoveLinkAt(wide);
  // A link made at the name after that is opened as itself, not followed,
  // and refused below.
  HANDLE h = CreateFileW(wide, how.access, how.share, nullptr, how.disposition,
                         FILE_ATTRIBUTE_NORMAL | (create ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = WinErrorText(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (create && (!GetFileInformationByHandle(h, &info) || IsReparsePoint(info.dwFileAttributes))) {
    CloseHandle(h);
    error = QStringLiteral("на месте файла ссылка на другой файл или папку");
    return false;
  }
  handle_ = h;
  return true;
}

void TFileHandle::Close() {
  if (handle_) CloseHandle(handle_);
  handle_ = nullptr;
}

bool TFileHandle::IsOpen() const { return handle_ != nullptr; }

int64_t TFileHandle::Read(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a large request goes in pieces of at most 1 GiB; 2.5 GiB
    // needs at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    // An error after some bytes still returns those bytes; -1 means nothing was read.
    if (!ReadFile(handle_, out + done, chunk, &got, nullptr)) return done > 0 ? done : -1;
    // Success with zero bytes is the end of the file, so the result can be less than count.
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t TFileHandle::Write(const void* buffer, int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    // Writing zero bytes counts as failure, because the loop would otherwise never advance.
    if (!WriteFile(handle_, in + done, chunk, &put, nullptr) || put == 0) return done > 0 ? done : -1;
    done += put;
  }
  return done;
}

int64_t TFileHandle::Seek(int64_t offset, int origin) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  LARGE_INTEGER now;
  const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(handle_, to, &now, method)) return -1;
  return now.QuadPart;
}

int64_t TFileHandle::Size() {
  LARGE_INTEGER size;
  return GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
}

bool TFileHandle::Resize(int64_t size) {
  // SetEndOfFile cuts or extends at the current position, so the position is moved to the new size
  // and afterwards put back.
  const int64_t keep = Seek(0, 1);
  if (Seek(size, 0) < 0 || !SetEndOfFile(handle_)) return false;
  return Seek(keep, 0) >= 0;
}

bool TFileHandle::Flush() { return FlushFileBuffers(handle_) != 0; }

QString TFileHandle::LastErrorText() const { return WinErrorText(GetLastError()); }

bool TFileHandle::LastErrorIsDiskFull() const {
  const DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

}  // namespace platform
