/*
 * Loads the secret key and finds its password when one is wanted. LoadSigningKey reads the file,
 * then gives the parser a callback to Password, so the operator is asked only if the parser calls
 * for it. Problems from either side reach the caller as TPublishFailure.
 */
#include "signing_key.h"

#include "publish_failure.h"
#include "signing/signing_error.h"
#include "terminal_password.h"

#include <QFile>

namespace {

// A key file is two short lines; anything much longer is no key file.
constexpr qint64 kMaxKeyFileBytes = 4096;

QByteArray KeyFileText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TPublishFailure{path + QStringLiteral(": cannot be read: ") + file.errorString()};
  return file.read(kMaxKeyFileBytes);
}

QByteArray Password(const QString& path) {
  // A terminal takes precedence: the environment variable is not consulted there, even when it is
  // set.
  if (InputIsTerminal()) {
    if (std::optional<QByteArray> typed = ReadPasswordFromTerminal(QStringLiteral("Password for %1: ").arg(path)))
      return *typed;
    throw TPublishFailure{path + QStringLiteral(": no password was typed")};
  }
  // Tests for being set, not for having text, so an empty variable is passed on as an empty
  // password.
  if (qEnvironmentVariableIsSet(SignPasswordVariable)) return qgetenv(SignPasswordVariable);
  throw TPublishFailure{path + QStringLiteral(": the key is protected by a password, and there is no terminal to ask "
                                              "at; give the password in %1")
                                   .arg(QLatin1String(SignPasswordVariable))};
}

}  // namespace

signing::TSecretKey LoadSigningKey(const QString& path) {
  const QByteArray text = KeyFileText(path);
  try {
    // A TPublishFailure raised in the callback is not a TSigningError, so it passes the handler
    // below with its message unchanged.
    return signing::ReadSecretKey(text, [&path] { return Password(path); });
  } catch (const signing::TSigningError& error) {
    throw TPublishFailure{path + QStringLiteral(": ") + error.message};
  }
}
