#include "update/server_descriptor.h"

#include "descriptor/version_descriptor.h"
#include "launcher/update_servers.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"

#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

const QString kServers = QStringLiteral("UpdateServers");
const QString kHostPrefix = QStringLiteral("UpdateServerHost_");
const QString kNamePrefix = QStringLiteral("UpdateServerName_");

QString HostKey(int n) { return kHostPrefix + QString::number(n); }
QString NameKey(int n) { return kNamePrefix + QString::number(n); }

// The announced list, or why it cannot be taken: a list is taken whole or not
// at all, because a server without an address (or with one the HTTP client
// would refuse) stored in launcher.ini fails every later run until the player
// edits the file by hand.
struct TAnnouncedList {
  QList<TUpdateServer> servers;
  QString fault;  // empty when the list is sound
};

// A base address the launcher can append request paths to: http or https,
// a host, and a final "/".
bool IsSoundHost(const QString& host) {
  const QUrl url(host, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty() && host.endsWith(QLatin1Char('/'));
}

// The number n of a key "UpdateServerHost_n" or "UpdateServerName_n", in any
// letter case; none for other keys. A suffix that is no number gives 0.
std::optional<int> ServerKeyNumber(const QString& key) {
  for (const QString& prefix : {kHostPrefix, kNamePrefix}) {
    if (!key.startsWith(prefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int n = key.mid(prefix.size()).toInt(&ok, 10);
    return ok ? n : 0;
  }
  return std::nullopt;
}

// A line naming a server outside 1 ... count: the count does not match the list.
bool NamesServerBeyond(int count) {
  for (const QString& line : VersionInfo) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const std::optional<int> n = ServerKeyNumber(line.left(equals));
    if (n && (*n < 1 || *n > count)) return true;
  }
  return false;
}

TAnnouncedList ReadAnnouncedList(const QString& countText) {
  bool isNumber = false;
  const int count = countText.toInt(&isNumber, 10);
  if (!isNumber) return {{}, QStringLiteral("UpdateServersCount=%1 не число").arg(countText)};
  if (count < 1 || count > MaxServerCount)
    return {{}, QStringLiteral("UpdateServersCount=%1 вне пределов 1...%2").arg(count).arg(MaxServerCount)};
  TAnnouncedList list;
  for (int i = 1; i <= count; ++i) {
    const std::optional<QString> host = DescriptorValue(VersionInfo, HostKey(i));
    const std::optional<QString> name = DescriptorValue(VersionInfo, NameKey(i));
    if (!host) return {{}, QStringLiteral("нет ключа %1").arg(HostKey(i))};
    if (!IsSoundHost(*host))
      return {{}, QStringLiteral("%1=%2: адрес должен начинаться с http:// или https:// и кончаться на /")
                      .arg(HostKey(i), *host)};
    if (!name || name->isEmpty()) return {{}, QStringLiteral("нет имени сервера %1").arg(NameKey(i))};
    list.servers.append({*host, *name});
  }
  if (NamesServerBeyond(count))
    return {{}, QStringLiteral("серверов названо больше, чем UpdateServersCount=%1").arg(count)};
  return list;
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
  const QString countText = VersionValue(QStringLiteral("UpdateServersCount"));
  if (countText.isEmpty()) return false;
  const TAnnouncedList announced = ReadAnnouncedList(countText);
  if (!announced.fault.isEmpty()) {
    WriteLog(QStringLiteral("Список серверов обновлений из version.ini не принят, остаётся прежний: ") +
             announced.fault);
    return false;
  }
  const QList<TUpdateServer>& servers = announced.servers;
  if (SameServers(servers, ServerList)) return false;
  const int count = static_cast<int>(servers.size());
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
