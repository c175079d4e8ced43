#include "update/version_check.h"

#include "descriptor/descriptor_text.h"
#include "frontend/log_output.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/operation_context.h"
#include "update/server_descriptor.h"

bool CheckServerVersion(const TOperationContext& context) {
  TLauncherSession& session = context.session;
  const TLauncherOptions& options = session.options;
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  if (options.TestVersion != 0) {
    session.serverVersion = options.TestVersion;
    AddLog(QStringLiteral("Тестирование обновления "), TextColor, true);
    AddLog(QString::number(options.TestVersion), NumberColor, false);
    return true;
  }
  QString text;
  try {
    text = DownloadText(
        context, session.servers.CurrentUrl() + QStringLiteral("version.ini?rand=") + QString::number(UnixStampNow()));
  } catch (const std::exception&) {
    AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), ErrorColor, true);
    ShowStopButton(false);
    return false;
  }
  if (text.isEmpty() || text.size() > MaxDescriptorLength) return true;
  const TDescriptorText descriptor(text);
  ApplyServerList(session, descriptor);
  session.serverVersion = descriptor.Number(VersionKey);
  session.serverLauncherVer = descriptor.Number(LauncherVerKey);
  AddLog(QStringLiteral("версия ") + QString::number(session.serverVersion), NumberColor, false);
  return true;
}
