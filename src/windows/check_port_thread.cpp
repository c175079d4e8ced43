#include "windows/check_port_thread.h"

#include "frontend/ui_thread.h"

#include <QTcpSocket>

const QString TCheckPortThread::OnlineHint = QStringLiteral("Сервер онлайн");
const QString TCheckPortThread::OfflineHint = QStringLiteral("Сервер оффлайн");

TCheckPortThread::TCheckPortThread(const QString& address, const QString& portText, QLabel* picture,
                                   const QList<QPixmap>& pictures, int offlineIndex, int onlineIndex)
    : i(picture),
      num1(offlineIndex),
      num2(onlineIndex),
      ip(address),
      port(portText.toLatin1().toUShort()),
      imageList(pictures) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TCheckPortThread::run() {
  {
    QTcpSocket tcp;
    tcp.connectToHost(ip, port);
    // No time-out of our own: an unreachable server takes as long as the
    // system's connection attempt; a refused one answers at once.
    open = port != 0 && tcp.waitForConnected(-1);
    tcp.abort();
  }
  RunOnUiThread([this] { ShowResult(); });
}

void TCheckPortThread::ShowResult() {
  if (i.isNull()) return;
  const int index = open ? num2 : num1;
  if (index >= 0 && index < imageList.size()) i->setPixmap(imageList[index]);
  i->setToolTip(open ? OnlineHint : OfflineHint);
  i->setVisible(true);
}
