#include "windows/web_address.h"

#include "operations/game_launch.h"

bool IsWebAddress(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !address.host().isEmpty();
}

void OpenWebPage(const QUrl& address) {
  if (IsWebAddress(address)) OpenUrl(address.toString(QUrl::FullyEncoded));
}

void OpenWebPage(const QString& address) { OpenWebPage(QUrl(address, QUrl::StrictMode)); }
