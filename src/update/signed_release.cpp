#include "update/signed_release.h"

#include "descriptor/version_descriptor.h"
#include "frontend/log_output.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/operation_context.h"
#include "platform/file_system.h"
#include "signing/release_manifest.h"
#include "signing/signing_error.h"
#include "update/signed_arrival.h"

#include <QDateTime>
#include <QFile>

#include <exception>
#include <memory>
#include <optional>

namespace {

const QString kDescriptorName = QStringLiteral("version.ini");

QString ExpiredText(qint64 expiresAt) {
  return QStringLiteral("Данные сервера обновлений устарели (срок их действия истёк %1, новые не опубликованы): "
                        "сообщите администратору сервера.")
      .arg(SignedTimeText(expiresAt));
}

// What the descriptor announces of its release.
struct TAnnounced {
  TManifestReference reference;
  int version = 0;
  int launcherVersion = 0;
};

// Judges the manifest that arrived in `path` against what the descriptor
// says of it; on success `taken` holds it.
class TReleaseJudge {
 public:
  TReleaseJudge(const TOperationContext& context, TAnnounced announced, QString path)
      : context_(context), announced_(std::move(announced)), path_(std::move(path)) {}

  std::optional<signing::TReleaseManifest> taken;
  bool refused = false;

  QString operator()(const QString& url) {
    taken.reset();
    url_ = url;
    const QString refusal = Refusal();
    refused = !refusal.isEmpty();
    return refusal;
  }

 private:
  const TOperationContext& context_;
  TAnnounced announced_;
  QString path_;
  // Where the manifest being judged came from.
  QString url_;

  QString Refuse(const QString& reason) const {
    return RefuseArrival(context_.session, signing::ReleaseManifestFileName, url_, reason, TellOperatorAdvice());
  }

  QString Refusal() {
    try {
      const signing::TContentDigest digest = signing::DigestOf(signing::TSignedContent::OfFile(path_));
      const TManifestReference& reference = announced_.reference;
      if (digest.size != reference.size || digest.sha256 != reference.sha256)
        return Refuse(QStringLiteral("его содержимое не совпадает с названным в подписанном version.ini"));
      QFile file(path_);
      if (!file.open(QIODevice::ReadOnly)) throw signing::TSigningError{file.errorString()};
      const signing::TReleaseManifest manifest = signing::ReadReleaseManifest(file.read(reference.size));
      if (const QString fault = Mismatch(manifest); !fault.isEmpty()) return Refuse(fault);
      if (manifest.ExpiredAt(QDateTime::currentSecsSinceEpoch())) {
        const QString expired = ExpiredText(*manifest.expiresAt);
        context_.session.Log(expired);
        AddLog(expired, ErrorColor, true);
        return expired;
      }
      taken = manifest;
      return QString();
    } catch (const signing::TSigningError& error) {
      context_.session.Log(QStringLiteral("release.manifest не принят: ") + error.message);
      return Refuse(QStringLiteral("он повреждён"));
    }
  }

  // Why the manifest describes another release than the descriptor
  // announces; empty when it describes this one.
  QString Mismatch(const signing::TReleaseManifest& manifest) const {
    const int version = announced_.version;
    if (manifest.version != version)
      return QStringLiteral("он описывает обновление %1, а version.ini объявляет %2").arg(manifest.version).arg(version);
    const int launcherVersion = announced_.launcherVersion;
    const std::optional<signing::TManifestEntry> launcher = manifest.Published(signing::PublishedLauncherName);
    if (launcher && launcher->launcherVersion != launcherVersion)
      return QStringLiteral("он описывает лаунчер версии %1, а version.ini объявляет %2")
          .arg(launcher->launcherVersion.value_or(0))
          .arg(launcherVersion);
    return QString();
  }
};

}  // namespace

QString ManifestReferenceFault(const std::optional<TManifestReference>& reference) {
  if (!reference)
    return QStringLiteral("в нём не назван файл release.manifest, подписанный вместе с ним (сервер подписан старой "
                          "версией mirvane-publish или вручную)");
  if (reference->size > signing::MaxReleaseManifestBytes)
    return QStringLiteral("он называет release.manifest в %1 байт, больше допустимых %2")
        .arg(reference->size)
        .arg(signing::MaxReleaseManifestBytes);
  return QString();
}

bool TakeSignedRelease(const TOperationContext& context, const TDescriptorText& descriptor) {
  TLauncherSession& session = context.session;
  session.release.reset();
  const std::optional<TManifestReference> reference = ReadManifestReference(descriptor);
  // The descriptor's own check has refused one that names no manifest.
  if (const QString fault = ManifestReferenceFault(reference); !fault.isEmpty()) {
    RefuseArrival(session, kDescriptorName, session.servers.CurrentUrl() + kDescriptorName, fault,
                  TellOperatorAdvice());
    return false;
  }
  // Read before the fetch: a number that is none ends the run as it always did.
  // The manifest is fetched no further than the size the signed descriptor
  // gives it.
  const TAnnounced announced{*reference, descriptor.Number(VersionKey), descriptor.Number(LauncherVerKey)};
  const QString target = session.launcherDir + signing::ReleaseManifestFileName;
  TReleaseJudge judge(context, announced, target);
  bool fetched = false;
  try {
    fetched = DownloadFile(context, true,
                           signing::ReleaseManifestFileName + QStringLiteral("?rand=") +
                               QString::number(UnixStampNow()),
                           target, false, reference->size, TRetry::AskPlayer, std::ref(judge));
  } catch (const std::exception&) {
    fetched = false;
  }
  platform::DeleteFileAt(target);
  if (!fetched || !judge.taken) {
    if (!judge.refused) ReportFailedFetch(context.control, ErrorColor);
    return false;
  }
  session.release = std::make_shared<const signing::TReleaseManifest>(std::move(*judge.taken));
  return true;
}
