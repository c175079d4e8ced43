#pragma once
// The launcher's judgement of one fetched file and the signature fetched with
// it: taken only when one of the trusted keys signed exactly this content and
// the signed comment names exactly this file, so that neither another file's
// valid signature nor a changed comment passes.

#include "signing/minisign_key.h"
#include "signing/minisign_signature.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace signing {

enum class TRefusal {
  None,            // taken
  Unreadable,      // the signature file is not one
  UnknownKey,      // signed by a key that is not trusted
  ContentChanged,  // the content is not what was signed
  CommentChanged,  // the trusted comment is not what was signed
  OtherFile,       // the comment names another file, or none
};

struct TSignatureCheck {
  TRefusal refusal = TRefusal::None;
  QByteArray keyId;                  // the key id the signature names, when readable
  std::optional<QString> namedFile;  // the file the comment names
  std::optional<qint64> timestamp;   // when it was signed, by the comment
  QString fault;                     // with Unreadable: what is wrong (English)

  bool Taken() const { return refusal == TRefusal::None; }
};

// Raises TSigningError when the content is a file that cannot be read.
TSignatureCheck CheckSignature(const QByteArray& signatureText, const QList<TPublicKey>& keys, const QString& fileName,
                               const TSignedContent& content);

}  // namespace signing
