#include "net/game_server_probe.h"

#include <QTcpSocket>

bool ProbeGameServer(const QString& address, const QString& portText, int timeoutMs) {
  const quint16 port = portText.toLatin1().toUShort();
  if (port == 0) return false;
  QTcpSocket tcp;
  tcp.connectToHost(address, port);
  const bool open = tcp.waitForConnected(timeoutMs);
  tcp.abort();
  return open;
}
