/*
 * Looks up "key=value" lines of the version descriptor and takes over the update servers it names.
 * DescriptorValue does the search, DescriptorInt adds the number check, and VersionValue and
 * VersionInt ask the same of VersionInfo, which must be filled before ApplyServerList runs. Server
 * keys count from 1, ServerList from 0.
 */
#include "update/version_descriptor.h"

#include "launcher/settings_file.h"
#include "launcher/update_servers.h"

namespace {

const QString kServers = QStringLiteral("UpdateServers");

QString HostKey(int n) { return QStringLiteral("UpdateServerHost_%1").arg(n); }
QString NameKey(int n) { return QStringLiteral("UpdateServerName_%1").arg(n); }

bool ListDiffers(int count) {
  // The count goes first: it keeps ServerList[i - 1] within range in the loop.
  if (count != ServerList.size()) return true;
  for (int i = 1; i <= count; ++i) {
    const TUpdateServer& server = ServerList[i - 1];
    if (server.IP != VersionValue(HostKey(i)) || server.name != VersionValue(NameKey(i))) return true;
  }
  return false;
}

}  // namespace

QStringList SplitDescriptorLines(const QString& text) {
  QString unified = text;
  // Pairs go before single returns; the other way round "a\r\nb" would gain an empty line in the
  // middle.
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = unified.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The first matching line wins and the value starts after its first '=': "Key=a=b" gives "a=b".
// Nothing is trimmed, so "Key =5" is not found as "Key".
std::optional<QString> DescriptorValue(const QStringList& lines, const QString& key) {
  for (const QString& line : lines) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    if (QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0) return line.mid(equals + 1);
  }
  return std::nullopt;
}

// A missing or empty value counts as 0; "12x" or a number too large for int throws.
int DescriptorInt(const QStringList& lines, const QString& key) {
  const QString value = DescriptorValue(lines, key).value_or(QString());
  if (value.isEmpty()) return 0;
  bool ok = false;
  const int number = value.toInt(&ok, 10);
  if (!ok) throw EVersionValueError(QStringLiteral("'%1' is not a valid integer value").arg(value));
  return number;
}

QString VersionValue(const QString& key) { return DescriptorValue(VersionInfo, key).value_or(QString()); }

int VersionInt(const QString& key) { return DescriptorInt(VersionInfo, key); }

bool ApplyServerList() {
  if (VersionValue(QStringLiteral("UpdateServersCount")).isEmpty()) return false;
  const int count = VersionInt(QStringLiteral("UpdateServersCount"));
  // Without a server the launcher could fetch nothing, ever again: such a
  // list is not taken over.
  if (count < 1 || !ListDiffers(count)) return false;
  ServerList.resize(count);
  IniWriteInteger(kServers, QStringLiteral("ServerCount"), count);
  for (int i = 1; i <= count; ++i) {
    TUpdateServer& server = ServerList[i - 1];
    server.IP = VersionValue(HostKey(i));
    server.name = VersionValue(NameKey(i));
    IniWriteString(kServers, HostKey(i), server.IP);
    IniWriteString(kServers, NameKey(i), server.name);
  }
  // With the list cut from 3 servers to 2, index 2 falls back to 0. A kept index may now mean
  // another address, so UpdateUrl is set either way.
  if (CurrentServerIndex > count - 1) CurrentServerIndex = 0;
  UpdateUrl = ServerList[CurrentServerIndex].IP;
  return true;
}
