/*
 * Compares the server list a descriptor announces with the one in use and, when they differ,
 * stores it first in launcher.ini and then in the session. The list in memory is compared and
 * replaced inside RunOnUiThread, while parsing and the file write stay on the calling thread.
 */
#include "update/server_descriptor.h"

#include "descriptor/sound_server_list.h"
#include "frontend/ui_thread.h"
#include "settings/launcher_session.h"
#include "settings/settings_file.h"

#include <algorithm>

namespace {

bool SameServers(const QList<TDescriptorServer>& a, const QList<TUpdateServer>& b) {
  // The four-iterator form also compares the lengths, and order counts: the same servers in
  // another order are a change.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TDescriptorServer& x, const TUpdateServer& y) {
    return x.host == y.IP && x.name == y.name;
  });
}

}  // namespace

bool ApplyServerList(TLauncherSession& session, const TDescriptorText& descriptor) {
  TServerList& inUse = session.servers;
  const TServerListReading announced = ReadSoundServerList(descriptor);
  if (!announced.fault.isEmpty()) {
    session.Log(QStringLiteral("Список серверов обновлений из version.ini не "
                               "принят, остаётся прежний: ") +
                announced.fault);
    return false;
  }
  if (!announced.servers) return false;
  // The list in use belongs to the UI thread, where the server box and the
  // error dialog read it.
  bool same = false;
  RunOnUiThread([&] { same = SameServers(*announced.servers, inUse.list); });
  if (same) return false;
  const QList<TDescriptorServer>& servers = *announced.servers;
  const int count = static_cast<int>(servers.size());
  TIniValues values{{QStringLiteral("ServerCount"), QString::number(count)}};
  // Keys count from 1 and the list from 0, so key number 1 takes servers[0].
  for (int i = 1; i <= count; ++i) {
    values.append({ServerHostKey(i), servers[i - 1].host});
    values.append({ServerNameKey(i), servers[i - 1].name});
  }
  IniWriteStrings(session, QStringLiteral("UpdateServers"), values);
  QList<TUpdateServer> taken;
  for (const TDescriptorServer& server : servers) taken.append({server.host, server.name});
  RunOnUiThread([&] {
    inUse.list = taken;
    // A selection past the new end falls back to the first server: index 3 in a list now 2 long
    // becomes 0. A smaller index stays, whichever server now stands there.
    if (inUse.currentIndex > count - 1) inUse.currentIndex = 0;
    inUse.SetUrl(inUse.list[inUse.currentIndex].IP);
  });
  return true;
}
