/*
 * Keeps a detached signature beside each file it is given, and signs only where the present one
 * does not hold. SignWhereNeeded asks HasOwnSignature first, which makes repeated runs cheap and
 * leaves valid signatures untouched. CheckedContentFiles supplies the paths by looking at the
 * disk, so it must be called after the files have been written.
 */
#include "server_signer.h"

#include "publish_failure.h"
#include "server_files.h"
#include "signing/minisign_signature.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "signing/trusted_comment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

QString SignaturePath(const QString& path) { return path + QStringLiteral(".minisig"); }

QByteArray SignatureText(const QString& path) {
  QFile file(SignaturePath(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reading one byte past the limit lets an oversized file still show as oversized, instead of
  // being cut to a length that is allowed.
  return file.read(signing::MaxSignatureFileBytes + 1);
}

}  // namespace

QString TServerSigner::KeyId() const { return signing::KeyIdText(key_.keyId); }

bool TServerSigner::HasOwnSignature(const QString& path) const {
  const QByteArray text = SignatureText(path);
  // A signature file that is missing, empty or cannot be opened counts as none, and a new one is
  // made.
  if (text.isEmpty()) return false;
  try {
    // Only this signer's own public key is offered, so a signature made with another key is not
    // taken and gets replaced.
    return signing::CheckSignature(text, {key_.PublicKey()}, QFileInfo(path).fileName(),
                                   signing::TSignedContent::OfFile(path))
        .Taken();
  } catch (const signing::TSigningError& error) {
    throw TPublishFailure{error.message};
  }
}

void TServerSigner::SignWhereNeeded(const QStringList& paths, QStringList& signedNames) const {
  for (const QString& path : paths) {
    if (HasOwnSignature(path)) continue;
    const QString name = QFileInfo(path).fileName();
    signing::TSignature signature;
    try {
      signature = signing::Sign(key_, signing::TSignedContent::OfFile(path),
                                signing::FormatTrustedComment(QDateTime::currentSecsSinceEpoch(), name));
    } catch (const signing::TSigningError& error) {
      throw TPublishFailure{error.message};
    }
    ReplaceWithBytes(SignaturePath(path), signing::FormatSignature(signature));
    signedNames.append(name);
  }
}

QStringList CheckedContentFiles(const QString& serverDir, int latestStep) {
  QStringList paths;
  // Steps whose list is no longer there are skipped: with latestStep 3 and no update2.list, steps
  // 1 and 3 are returned. For latestStep 0 the loop does not run.
  for (int step = 1; step <= latestStep; ++step)
    if (QFileInfo::exists(UpdateListPath(serverDir, step))) paths.append(UpdateListPath(serverDir, step));
  for (const char* name : {FullListFileName, LauncherFileName})
    if (QFileInfo::exists(ServerFilePath(serverDir, name))) paths.append(ServerFilePath(serverDir, name));
  return paths;
}
