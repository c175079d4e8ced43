/*
 * Both forms of OpenWebPage pass through the one IsWebAddress test before OpenUrl gets the
 * address.
 */
#include "windows/web_address.h"

#include "frontend/dialogs.h"
#include "operations/game_launch.h"

bool IsWebAddress(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !address.host().isEmpty();
}

void OpenWebPage(const QUrl& address) {
  if (!IsWebAddress(address)) return;
  // The browser gets the percent-encoded form; the message below shows the readable one, which
  // leaves out a password.
  if (OpenUrl(address.toString(QUrl::FullyEncoded))) return;
  ShowMessage(QStringLiteral("Не удалось открыть браузер. Откройте этот адрес в браузере сами:\r\n") +
              address.toDisplayString());
}

// StrictMode makes malformed text an invalid QUrl, which is then ignored, where the tolerant mode
// would try to repair it.
void OpenWebPage(const QString& address) { OpenWebPage(QUrl(address, QUrl::StrictMode)); }
