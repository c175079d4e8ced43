/*
 * Both a pick in the server box and the move to the next server check the list first, then share
 * one helper that changes the index, the guarded address and the stored number.
 */
#include "settings/update_servers.h"

#include "settings/launcher_session.h"
#include "settings/settings_file.h"

#include <QMutexLocker>

namespace {

// Expects a valid index. The write comes last, so if it raises, index and address have already
// moved.
void SelectServer(TLauncherSession& session, int index) {
  TServerList& servers = session.servers;
  servers.currentIndex = index;
  servers.SetUrl(servers.list[index].IP);
  IniWriteInteger(session, QStringLiteral("UpdateServers"), QStringLiteral("CurrentServer"), index + 1);
}

}  // namespace

void ServerComboChange(TLauncherSession& session, int selectedIndex) {
  if (selectedIndex < 0 || selectedIndex >= session.servers.list.size()) return;
  SelectServer(session, selectedIndex);
}

void SwitchToNextServer(TLauncherSession& session) {
  TServerList& servers = session.servers;
  if (servers.list.isEmpty()) return;
  servers.switched = true;
  // With three servers, index 2 gives 3, which is not below the size, so the choice wraps to 0.
  SelectServer(session, servers.currentIndex + 1 < servers.list.size() ? servers.currentIndex + 1 : 0);
}

QString TServerList::CurrentUrl() const {
  const QMutexLocker lock(&urlGuard_);
  return url_;
}

void TServerList::SetUrl(const QString& url) {
  const QMutexLocker lock(&urlGuard_);
  url_ = url;
}
