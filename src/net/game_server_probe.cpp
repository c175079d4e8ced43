#include "net/game_server_probe.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>

// libcurl opens the connection and stops there (CONNECT_ONLY): it works on
// any thread without an event loop, which Qt's sockets need, and on Windows
// a Qt socket on an operation's thread left that thread's Qt state for the
// end of the process, which then crashed.
bool ProbeGameServer(const QString& address, const QString& portText, int timeoutMs) {
  const quint16 port = portText.toLatin1().toUShort();
  if (port == 0) return false;
  QUrl target;
  target.setScheme(QStringLiteral("http"));
  target.setHost(address);
  target.setPort(port);
  if (!target.isValid() || target.host().isEmpty()) return false;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return false;
  const QByteArray url = target.toEncoded();
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  // The game server is reached directly, never through a web proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Zero would mean libcurl's own default: the shortest wait is a millisecond.
  if (timeoutMs >= 0) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(timeoutMs, 1)));
  const bool open = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  return open;
}
