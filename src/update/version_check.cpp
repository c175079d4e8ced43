#include "update/version_check.h"

#include "descriptor/descriptor_text.h"
#include "descriptor/version_descriptor.h"
#include "frontend/log_output.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/operation_context.h"
#include "settings/settings_file.h"
#include "update/server_descriptor.h"
#include "update/signed_arrival.h"
#include "update/signed_release.h"

#include <exception>

namespace {

// Once per run, in launcher.log: whether what the server publishes is checked.
void LogVerification(const TLauncherSession& session) {
  const TLauncherOptions& options = session.options;
  if (!options.UpdateKeySet())
    session.Log(QStringLiteral("Обновления не проверяются по подписи: в launcher.ini не задан UpdateKey."));
  for (const QString& word : options.UpdateKeyFaults)
    session.Log(QStringLiteral("В UpdateKey из launcher.ini не ключ, он не учитывается: ") + word);
}

// Keeps when the newest descriptor taken was signed, so an older one is
// refused from now on; said in launcher.log when launcher.ini cannot take it.
void KeepSignedAt(TLauncherSession& session, qint64 signedAt) {
  // The stored time only moves forward: a descriptor signed at the same moment as the last one
  // writes nothing.
  if (signedAt <= session.options.VersionSignedAt) return;
  try {
    // Written before it is set in memory. If the write throws, the session keeps the old time and
    // the update run still goes on.
    IniWriteString(session, QStringLiteral("Options"), QStringLiteral("VersionSignedAt"), QString::number(signedAt));
    session.options.VersionSignedAt = signedAt;
  } catch (const std::exception& error) {
    session.Log(QString::fromUtf8(error.what()));
  }
}

}  // namespace

bool CheckServerVersion(const TOperationContext& context) {
  TLauncherSession& session = context.session;
  const TLauncherOptions& options = session.options;
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  // What an earlier check took belongs to that check's server and time.
  session.release.reset();
  session.announcedClientBytes.reset();
  if (options.TestVersion != 0) {
    session.serverVersion = options.TestVersion;
    AddLog(QStringLiteral("Тестирование обновления "), TextColor, true);
    AddLog(QString::number(options.TestVersion), NumberColor, false);
    return true;
  }
  LogVerification(session);
  TSignedArrival signedDescriptor(context, QStringLiteral("version.ini"));
  signedDescriptor.RefuseOlderThanTaken();
  QString text;
  try {
    // The address is made for each attempt, so the server chosen at the
    // retry question is the one asked.
    const TTextAddress descriptorAddress = [&session] {
      return session.servers.CurrentUrl() + QStringLiteral("version.ini?rand=") + QString::number(UnixStampNow());
    };
    text = DownloadText(context, descriptorAddress, TRetry::AskPlayer, signedDescriptor.ForText());
  } catch (const std::exception&) {
    AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), ErrorColor, true);
    ShowStopButton(false);
    return false;
  }
  if (signedDescriptor.Refused()) {
    ShowStopButton(false);
    return false;
  }
  if (text.isEmpty() || text.size() > MaxDescriptorLength) return true;
  const TDescriptorText descriptor(text);
  // A signed descriptor counts only with the release it names: until that is
  // taken, nothing of the descriptor is kept.
  if (signedDescriptor.Checked() && !TakeSignedRelease(context, descriptor)) {
    ShowStopButton(false);
    return false;
  }
  if (const std::optional<qint64> signedAt = signedDescriptor.SignedAt()) KeepSignedAt(session, *signedAt);
  ApplyServerList(session, descriptor);
  session.announcedClientBytes = ReadFullClientBytes(descriptor);
  session.serverVersion = descriptor.Number(VersionKey);
  session.serverLauncherVer = descriptor.Number(LauncherVerKey);
  AddLog(QStringLiteral("версия ") + QString::number(session.serverVersion), NumberColor, false);
  return true;
}
