#include "operations/launcher_start.h"

#include "frontend/dialogs.h"
#include "frontend/operation_control.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"
#include "settings/settings_loader.h"
#include "settings/shell_values.h"

bool LoadSettingsOrClose(TLauncherSession& session, TOperationControl& control) {
  if (LoadSettings(session)) return true;
  ShowMessage(QStringLiteral("Сервера обновлений не найдены"));
  CloseLauncher(control);
  return false;
}

bool ClientFolderFound(const TLauncherSession& session) {
  if (platform::DirectoryExists(session.launcherDir + ClientFolder) || !session.servers.list.isEmpty()) return true;
  ShowMessage(
      QStringLiteral("Папка element не найдена!\r\nВозможно вы "
                     "установили лаунчер не в ту папку"));
  return false;
}
