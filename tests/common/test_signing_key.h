#pragma once
// A key pair made for one test, and signature files made with it in
// minisign's format, as an operator's key makes them: what a signed update
// server serves beside its files.

#include "signing/minisign_key.h"
#include "signing/minisign_secret_key.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

class TTestSigningKey {
 public:
  TTestSigningKey();

  const signing::TSecretKey& SecretKey() const { return secret_; }
  signing::TPublicKey PublicKey() const { return secret_.PublicKey(); }
  // The base64 line, as UpdateKey lists it.
  QString PublicKeyLine() const;

  // The signature file of `content`, its comment naming `name` and the time
  // `signedAt`.
  QByteArray SignatureOf(const QByteArray& content, const QString& name,
                         qint64 signedAt = QDateTime::currentSecsSinceEpoch()) const;
  // Writes <path>.minisig for the file at `path`, named by its file name
  // unless `name` is given.
  void SignFile(const QString& path, qint64 signedAt = QDateTime::currentSecsSinceEpoch(),
                const QString& name = QString()) const;

 private:
  signing::TSecretKey secret_;
};
