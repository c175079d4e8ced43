#include "update/version_check.h"

#include "descriptor/descriptor_text.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "settings/shell_values.h"
#include "settings/update_servers.h"
#include "update/server_descriptor.h"

bool CheckServerVersion() {
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  if (Options.TestVersion != 0) {
    ServerVersion = Options.TestVersion;
    AddLog(QStringLiteral("Тестирование обновления "), TextColor, true);
    AddLog(QString::number(Options.TestVersion), NumberColor, false);
    return true;
  }
  QString text;
  try {
    text = DownloadText(CurrentUpdateUrl() + QStringLiteral("version.ini?rand=") + QString::number(UnixStampNow()));
  } catch (const std::exception&) {
    AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), ErrorColor, true);
    ShowStopButton(false);
    return false;
  }
  if (text.isEmpty() || text.size() > MaxDescriptorLength) return true;
  const TDescriptorText descriptor(text);
  ApplyServerList(descriptor);
  ServerVersion = descriptor.Number(VersionKey);
  ServerLauncherVer = descriptor.Number(LauncherVerKey);
  AddLog(QStringLiteral("версия ") + QString::number(ServerVersion), NumberColor, false);
  return true;
}
