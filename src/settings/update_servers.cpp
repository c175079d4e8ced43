#include "settings/update_servers.h"

#include "settings/settings_file.h"

namespace {

void SelectServer(int index) {
  CurrentServerIndex = index;
  UpdateUrl = ServerList[index].IP;
  IniWriteInteger(QStringLiteral("UpdateServers"), QStringLiteral("CurrentServer"), index + 1);
}

}  // namespace

void ServerComboChange(int selectedIndex) {
  if (selectedIndex < 0 || selectedIndex >= ServerList.size()) return;
  SelectServer(selectedIndex);
}

void SwitchToNextServer() {
  if (ServerList.isEmpty()) return;
  ServerSwitched = true;
  SelectServer(CurrentServerIndex + 1 < ServerList.size() ? CurrentServerIndex + 1 : 0);
}
