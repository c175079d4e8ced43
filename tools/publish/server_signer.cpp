#include "server_signer.h"

#include "publish_failure.h"
#include "server_files.h"
#include "signing/minisign_signature.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "signing/trusted_comment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString SignaturePath(const QString& path) { return path + QStringLiteral(".minisig"); }

QByteArray SignatureText(const QString& path) {
  QFile file(SignaturePath(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(signing::MaxSignatureFileBytes + 1);
}

// The step of "update<N>.list"; 0 for any other name.
int StepOf(const QString& name) {
  const QString number = name.mid(6, name.size() - 6 - 5);
  const int step = number.toInt();
  return step > 0 && QString::number(step) == number ? step : 0;
}

}  // namespace

QString TServerSigner::KeyId() const { return signing::KeyIdText(key_.keyId); }

bool TServerSigner::HasOwnSignature(const QString& path) const {
  const QByteArray text = SignatureText(path);
  if (text.isEmpty()) return false;
  try {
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

QStringList CheckedContentFiles(const QString& serverDir) {
  QStringList lists = QDir(serverDir).entryList({QStringLiteral("update*.list")}, QDir::Files);
  lists.removeIf([](const QString& name) { return StepOf(name) == 0; });
  std::sort(lists.begin(), lists.end(), [](const QString& a, const QString& b) { return StepOf(a) < StepOf(b); });
  QStringList paths;
  for (const QString& name : lists) paths.append(serverDir + QLatin1Char('/') + name);
  for (const char* name : {FullListFileName, LauncherFileName})
    if (QFileInfo::exists(ServerFilePath(serverDir, name))) paths.append(ServerFilePath(serverDir, name));
  return paths;
}
