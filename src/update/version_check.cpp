#include "update/version_check.h"

#include "descriptor/version_descriptor.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "launcher/update_servers.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "settings/shell_values.h"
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
    text = DownloadText(UpdateUrl + QStringLiteral("version.ini?rand=") + QString::number(UnixStampNow()));
  } catch (const std::exception&) {
    AddLog(QStringLiteral("Ошибка соединения с сервером обновлений."), ErrorColor, true);
    ShowStopButton(false);
    return false;
  }
  VersionInfo = SplitDescriptorLines(text);
  if (text.isEmpty() || text.size() > MaxDescriptorLength) return true;
  ApplyServerList();
  ServerVersion = VersionInt(QStringLiteral("Version"));
  ServerLauncherVer = VersionInt(QStringLiteral("LauncherVer"));
  AddLog(QStringLiteral("версия ") + QString::number(ServerVersion), NumberColor, false);
  return true;
}
