#include "update/signed_arrival.h"

#include "descriptor/descriptor_text.h"
#include "descriptor/version_descriptor.h"
#include "frontend/log_output.h"
#include "net/operation_context.h"
#include "settings/launcher_session.h"
#include "signing/release_manifest.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "update/signed_release.h"

#include <QDateTime>

QString SignedTimeText(qint64 unixTime) {
  return QDateTime::fromSecsSinceEpoch(unixTime, Qt::UTC).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
         QStringLiteral(" UTC");
}

namespace {

const QString kTellOperator = QStringLiteral("Сообщите об этом администратору сервера обновлений.");
const QString kCheckSettings = QStringLiteral("Проверьте ключ UpdateKey в launcher.ini.");

// Each text is the tail of the sentence Refuse builds after "отклонён:", so it starts in lower
// case and has no full stop.
QString CheckReason(const signing::TSignatureCheck& check, const QString& signatureName) {
  using signing::TRefusal;
  switch (check.refusal) {
    case TRefusal::None:
      return QString();
    case TRefusal::Unreadable:
      return QStringLiteral("файл подписи %1 повреждён").arg(signatureName);
    case TRefusal::UnknownKey:
      return QStringLiteral("он подписан ключом %1, которому лаунчер не доверяет").arg(signing::KeyIdText(check.keyId));
    case TRefusal::ContentChanged:
      return QStringLiteral("его содержимое не совпадает с подписанным");
    case TRefusal::CommentChanged:
      return QStringLiteral("подписанный комментарий его подписи изменён");
    case TRefusal::OtherFile:
      return check.namedFile ? QStringLiteral("его подпись сделана для другого файла (%1)").arg(*check.namedFile)
                             : QStringLiteral("его подпись не называет файл");
  }
  return QString();
}

// The files a release manifest names by digest and size: each is taken only
// as the manifest of the release in use says it is.
bool CoveredByRelease(const QString& fileName) {
  return fileName == signing::FullListName || fileName == signing::PublishedLauncherName ||
         (fileName.startsWith(QLatin1String("update")) && fileName.endsWith(QLatin1String(".list")));
}

}  // namespace

QString RefuseArrival(const TLauncherSession& session, const QString& fileName, const QString& url,
                      const QString& reason, const QString& advice) {
  const QString headline = QStringLiteral("Файл %1 отклонён: %2.").arg(fileName, reason);
  // The address on a line of its own, as every failed transfer gives it.
  session.Log(url.isEmpty() ? headline : headline + QStringLiteral("\r\nUrl: ") + url);
  AddLog(headline, ErrorColor, true);
  if (!advice.isEmpty()) AddLog(advice, TextColor, true);
  return advice.isEmpty() ? headline : headline + QLatin1Char(' ') + advice;
}

QString TellOperatorAdvice() { return kTellOperator; }

// The suffix goes before the query: "a.list?rand=5" becomes "a.list.minisig?rand=5".
QString SignatureUrl(const QString& url) {
  const qsizetype query = url.indexOf(QLatin1Char('?'));
  if (query < 0) return url + QStringLiteral(".minisig");
  return url.left(query) + QStringLiteral(".minisig") + url.mid(query);
}

// The context is held by reference and must outlive this object.
TSignedArrival::TSignedArrival(const TOperationContext& context, QString fileName)
    : context_(context), fileName_(std::move(fileName)) {}

bool TSignedArrival::Checked() const { return context_.session.options.UpdateKeySet(); }

TFileJudge TSignedArrival::ForFile(const QString& path) {
  if (!Checked()) return {};
  // The judge captures this object, so the object must live until the download call has finished
  // with it.
  return [this, path](const QString& url) { return Judge(url, signing::TSignedContent::OfFile(path)); };
}

TTextJudge TSignedArrival::ForText() {
  if (!Checked()) return {};
  // A text arrives one character per byte: its bytes are what was signed.
  return [this](const QString& url, const QString& text) {
    return Judge(url, signing::TSignedContent::OfBytes(text.toLatin1()));
  };
}

QString TSignedArrival::Judge(const QString& url, const signing::TSignedContent& content) {
  // Cleared first, so that a refusal never leaves the signing time of an earlier file behind.
  signedAt_.reset();
  const QString refusal = Reason(url, content);
  refused_ = !refusal.isEmpty();
  return refusal;
}

QString TSignedArrival::Reason(const QString& url, const signing::TSignedContent& content) {
  const TLauncherOptions& options = context_.session.options;
  if (options.UpdateKeys.isEmpty())
    return Refuse(url, QStringLiteral("в launcher.ini нет ни одного действительного ключа UpdateKey"), kCheckSettings);
  const QString signatureName = fileName_ + QStringLiteral(".minisig");
  const QString signatureText = DownloadText(context_, SignatureUrl(url), TRetry::GiveUp);
  // A stop is told as one by the call; nothing is taken.
  if (context_.control.cancelled) return QStringLiteral("Проверка подписи остановлена.");
  if (signatureText.isEmpty())
    return Refuse(url, QStringLiteral("он не подписан: его подпись %1 не получена с сервера").arg(signatureName),
                  kTellOperator);
  signing::TSignatureCheck check;
  QString releaseFault;
  try {
    check = signing::CheckSignature(signatureText.toLatin1(), options.UpdateKeys, fileName_, content);
    if (check.Taken()) releaseFault = ReleaseFault(content);
  } catch (const signing::TSigningError& error) {
    context_.session.Log(QStringLiteral("Файл для проверки подписи не читается: ") + error.message);
    return Refuse(url, QStringLiteral("он не читается для проверки подписи"), QString());
  }
  if (!check.fault.isEmpty()) context_.session.Log(signatureName + QStringLiteral(": ") + check.fault);
  if (!check.Taken()) return Refuse(url, CheckReason(check, signatureName), kTellOperator);
  if (refuseOlder_ && !check.timestamp)
    return Refuse(url, QStringLiteral("в его подписи нет времени подписания"), kTellOperator);
  if (refuseOlder_ && *check.timestamp < options.VersionSignedAt)
    return Refuse(url, QStringLiteral("он подписан %1, раньше уже принятого (%2): сервер отдаёт старую версию")
                      .arg(SignedTimeText(*check.timestamp), SignedTimeText(options.VersionSignedAt)),
                  kTellOperator);
  if (!releaseFault.isEmpty()) return Refuse(url, releaseFault, kTellOperator);
  signedAt_ = check.timestamp;
  return QString();
}

QString TSignedArrival::ReleaseFault(const signing::TSignedContent& content) const {
  if (fileName_ == QLatin1String("version.ini")) {
    // A signed descriptor counts only with the release it names.
    QByteArray bytes;
    content.Feed([&bytes](const char* data, qsizetype size) { bytes.append(data, size); });
    return ManifestReferenceFault(ReadManifestReference(TDescriptorText::FromBytes(bytes)));
  }
  if (!CoveredByRelease(fileName_)) return QString();
  const std::shared_ptr<const signing::TReleaseManifest>& release = context_.session.release;
  if (!release)
    return QStringLiteral("нет подписанных данных о выпуске (release.manifest), по которым его можно проверить");
  const std::optional<signing::TManifestEntry> entry = release->Published(fileName_);
  if (!entry) return QStringLiteral("его нет среди файлов выпуска, которые называет release.manifest");
  const signing::TContentDigest digest = signing::DigestOf(content);
  if (entry->Matches(digest)) return QString();
  context_.session.Log(QStringLiteral("%1: %2 байт, SHA-256 %3; release.manifest называет %4 байт, SHA-256 %5")
                           .arg(fileName_)
                           .arg(digest.size)
                           .arg(QString::fromLatin1(digest.sha256.toHex()))
                           .arg(entry->size)
                           .arg(QString::fromLatin1(entry->sha256.toHex())));
  return QStringLiteral("он не из выпуска, который объявляет сервер (его размер или сумма SHA-256 не совпадают с "
                        "release.manifest)");
}

QString TSignedArrival::Refuse(const QString& url, const QString& reason, const QString& advice) {
  return RefuseArrival(context_.session, fileName_, url, reason, advice);
}
