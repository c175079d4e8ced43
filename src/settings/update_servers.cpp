#include "settings/update_servers.h"

#include "settings/settings_file.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// The address in use, which the server box may change while an operation
// reads it: shared state of two threads, guarded here rather than owned by
// either.
QMutex urlGuard;
QString updateUrl;

void SelectServer(int index) {
  CurrentServerIndex = index;
  SetUpdateUrl(ServerList[index].IP);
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

QString CurrentUpdateUrl() {
  const QMutexLocker lock(&urlGuard);
  return updateUrl;
}

void SetUpdateUrl(const QString& url) {
  const QMutexLocker lock(&urlGuard);
  updateUrl = url;
}
