#pragma once
// Why a key or signature could not be read or made, in words for the
// operator or the log (English: the publisher's language; the launcher tells
// the player in its own words).

#include <QString>

#include <stdexcept>

namespace signing {

struct TSigningError : std::runtime_error {
  explicit TSigningError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}
  QString message;
};

}  // namespace signing
