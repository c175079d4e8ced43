/*
 * Works out from the environment, read afresh on every call, which proxy to name for an address:
 * the scheme's own variable first, then the general one, then the bypass list, with credentials
 * stripped last.
 */
#include "net/environment_proxy.h"

#include <QStringList>
#include <QUrl>

namespace {

// A variable that is set but blank counts as unset, so the next name gets its turn.
QString FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const QString value = qEnvironmentVariable(name).trimmed();
    if (!value.isEmpty()) return value;
  }
  return QString();
}

bool Bypassed(const QString& host) {
  const QString list = FirstSet({"no_proxy", "NO_PROXY"});
  for (QString entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    entry = entry.trimmed().toLower();
    if (entry == QLatin1String("*")) return true;
    if (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
    if (entry.isEmpty()) continue;
    // The added dot keeps "example.org" from matching "notexample.org"; `host` must already be
    // lower case.
    if (host == entry || host.endsWith(QLatin1Char('.') + entry)) return true;
  }
  return false;
}

// A proxy address may carry a user and password; what is shown and logged
// never does.
QString WithoutCredentials(const QString& proxy) {
  const bool hasScheme = proxy.contains(QLatin1String("://"));
  // QUrl needs a scheme to find the host, so one is lent and left out again: "user:pw@proxy:3128"
  // gives "proxy:3128".
  QUrl parsed(hasScheme ? proxy : QStringLiteral("http://") + proxy);
  if (!parsed.isValid()) return QStringLiteral("(адрес прокси-сервера не разобран)");
  parsed.setUserInfo(QString());
  return hasScheme ? parsed.toString(QUrl::RemoveUserInfo) : parsed.authority();
}

}  // namespace

QString EnvironmentProxyFor(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  QString proxy;
  if (scheme == QLatin1String("http"))
    proxy = FirstSet({"http_proxy"});
  else if (scheme == QLatin1String("https"))
    proxy = FirstSet({"https_proxy", "HTTPS_PROXY"});
  if (proxy.isEmpty()) proxy = FirstSet({"all_proxy", "ALL_PROXY"});
  if (proxy.isEmpty() || Bypassed(address.host().toLower())) return QString();
  return WithoutCredentials(proxy);
}
