#include "update/server_descriptor.h"

#include "descriptor/version_descriptor.h"
#include "launcher/update_servers.h"
#include "settings/settings_file.h"

#include <algorithm>

namespace {

const QString kServers = QStringLiteral("UpdateServers");

QString HostKey(int n) { return QStringLiteral("UpdateServerHost_%1").arg(n); }
QString NameKey(int n) { return QStringLiteral("UpdateServerName_%1").arg(n); }

QList<TUpdateServer> AnnouncedServers(int count) {
  QList<TUpdateServer> servers;
  servers.reserve(count);
  for (int i = 1; i <= count; ++i) servers.append({VersionValue(HostKey(i)), VersionValue(NameKey(i))});
  return servers;
}

bool SameServers(const QList<TUpdateServer>& a, const QList<TUpdateServer>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TUpdateServer& x, const TUpdateServer& y) {
    return x.IP == y.IP && x.name == y.name;
  });
}

}  // namespace

QString VersionValue(const QString& key) { return DescriptorValue(VersionInfo, key).value_or(QString()); }

int VersionInt(const QString& key) { return DescriptorInt(VersionInfo, key); }

bool ApplyServerList() {
  if (VersionValue(QStringLiteral("UpdateServersCount")).isEmpty()) return false;
  const int count = std::min(VersionInt(QStringLiteral("UpdateServersCount")), MaxServerCount);
  // Without a server the launcher could fetch nothing, ever again: such a
  // list is not taken over.
  if (count < 1) return false;
  const QList<TUpdateServer> servers = AnnouncedServers(count);
  if (SameServers(servers, ServerList)) return false;
  TIniValues values{{QStringLiteral("ServerCount"), QString::number(count)}};
  for (int i = 1; i <= count; ++i) {
    values.append({HostKey(i), servers[i - 1].IP});
    values.append({NameKey(i), servers[i - 1].name});
  }
  IniWriteStrings(kServers, values);
  ServerList = servers;
  if (CurrentServerIndex > count - 1) CurrentServerIndex = 0;
  UpdateUrl = ServerList[CurrentServerIndex].IP;
  return true;
}
