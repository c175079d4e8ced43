#include "windows/web_address.h"

#include "launcher/game_launch.h"

bool IsWebAddress(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !address.host().isEmpty();
}

void OpenWebPage(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (IsWebAddress(url)) OpenUrl(url.toString(QUrl::FullyEncoded));
}
