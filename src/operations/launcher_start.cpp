#include "operations/launcher_start.h"

#include "frontend/dialogs.h"
#include "frontend/operation_control.h"
#include "platform/file_system.h"
#include "settings/settings_loader.h"
#include "settings/shell_values.h"

bool LoadSettingsOrClose() {
  if (LoadSettings()) return true;
  ShowMessage(QStringLiteral("Сервера обновлений не найдены"));
  CloseLauncher();
  return false;
}

bool ClientFolderFound() {
  if (platform::DirectoryExists(LauncherDir + ClientFolder)) return true;
  ShowMessage(QStringLiteral("Папка element не найдена!\r\nВозможно вы установили лаунчер не в ту папку"));
  return false;
}
