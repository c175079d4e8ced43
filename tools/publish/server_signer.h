#pragma once
// Signs what launchers with UpdateKey check, in minisign's format:
// <file>.minisig beside version.ini, every update<N>.list, md5files.list and
// launcher.exe. A file whose signature by this key already covers its
// present content keeps it; every other one (new, rewritten, unsigned, or
// signed by another key) is signed anew, with the trusted comment minisign
// writes ("timestamp:<unix time>", "file:<name>", "hashed").

#include "signing/minisign_secret_key.h"

#include <QString>
#include <QStringList>

class TServerSigner {
 public:
  explicit TServerSigner(signing::TSecretKey key) : key_(std::move(key)) {}

  // Signs each of the server files at `paths` that needs it; the names of
  // those signed are added to `signedNames`. Raises TPublishFailure.
  void SignWhereNeeded(const QStringList& paths, QStringList& signedNames) const;

  QString KeyId() const;

 private:
  signing::TSecretKey key_;

  bool HasOwnSignature(const QString& path) const;
};

// The server files other than version.ini that launchers check, as they are
// in `serverDir` now: the lists of steps 1 to `latestStep`, md5files.list and
// launcher.exe.
QStringList CheckedContentFiles(const QString& serverDir, int latestStep);
