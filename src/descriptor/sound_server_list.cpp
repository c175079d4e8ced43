/*
 * Checks an announced server list step by step and stops at the first fault, so a caller gets the
 * whole list or none of it. Servers are gathered in the order of their numbers, and names and
 * hosts are looked up through TDescriptorText.
 */
#include "descriptor/sound_server_list.h"

#include "descriptor/server_address.h"

#include <QUrl>

namespace {

// A base address the launcher can append request paths to: http or https,
// a host, and a final "/" (completed by CompleteServerAddress).
bool IsSoundHost(const QString& host) {
  const QUrl url(host, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty() && host.endsWith(QLatin1Char('/'));
}

TServerListReading Fault(const QString& fault) { return {std::nullopt, fault}; }

}  // namespace

TServerListReading ReadSoundServerList(const TDescriptorText& text) {
  const QString countText = text.Value(ServersCountKey).value_or(QString());
  // Neither a list nor a fault: announcing no servers is not an error.
  if (countText.isEmpty()) return {};
  bool isNumber = false;
  const int count = countText.toInt(&isNumber, 10);
  if (!isNumber) return Fault(QStringLiteral("UpdateServersCount=%1 не число").arg(countText));
  // Checked before the loop, so that a huge count cannot drive it.
  if (count < 1 || count > MaxServerCount)
    return Fault(QStringLiteral("UpdateServersCount=%1 вне пределов 1...%2").arg(count).arg(MaxServerCount));
  QList<TDescriptorServer> servers;
  for (int i = 1; i <= count; ++i) {
    const std::optional<QString> host = text.Value(ServerHostKey(i));
    const std::optional<QString> name = text.Value(ServerNameKey(i));
    if (!host) return Fault(QStringLiteral("нет ключа %1").arg(ServerHostKey(i)));
    const QString address = CompleteServerAddress(*host);
    // The completed address is tested, so a missing final "/" is no fault, while the message
    // quotes the address as it was written.
    if (!IsSoundHost(address))
      return Fault(QStringLiteral("%1=%2: адрес должен начинаться с http:// или https:// и называть сервер")
                       .arg(ServerHostKey(i), *host));
    if (!name || name->isEmpty()) return Fault(QStringLiteral("нет имени сервера %1").arg(ServerNameKey(i)));
    servers.append({address, *name});
  }
  // The loop has shown that 1 to count are all there; this finds extras, such as
  // UpdateServerHost_3 with a count of 2.
  if (text.NamesServerOutside(count))
    return Fault(QStringLiteral("серверов названо больше, чем UpdateServersCount=%1").arg(count));
  return {servers, QString()};
}
