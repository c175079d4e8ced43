#pragma once
// Errors raised by streams and archive code. The message is meant for a person:
// it says what failed, and where a file is involved, which file.

#include <QString>

#include <stdexcept>

class EStreamError : public std::runtime_error {
 public:
  explicit EStreamError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

// A file could not be opened or created.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Fewer bytes were read than a caller required.
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Fewer bytes were written than a caller required ("Stream write error").
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The disk (or the user's quota on it) is full: what was asked to be written
// did not fit. Told to the player as a full disk, with what to free.
class EDiskFull : public EWriteError {
 public:
  using EWriteError::EWriteError;
};

// The storage failed while reading (a disk or network error): the file
// itself may be intact, so this is never taken for damage.
class EInOutError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Damaged zlib data.
class EZlibError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
