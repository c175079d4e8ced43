#include "windows/check_port_thread.h"

#include "frontend/ui_thread.h"
#include "net/game_server_probe.h"


const QString TCheckPortThread::OnlineHint = GameServerOnlineText;
const QString TCheckPortThread::OfflineHint = GameServerOfflineText;

TCheckPortThread::TCheckPortThread(const QString& address, const QString& portText, QLabel* picture,
                                   const QList<QPixmap>& pictures, int offlineIndex, int onlineIndex)
    : i(picture),
      num1(offlineIndex),
      num2(onlineIndex),
      ip(address),
      port(portText),
      imageList(pictures) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TCheckPortThread::run() {
  // No time-out of our own: an unreachable server takes as long as the
  // system's connection attempt; a refused one answers at once.
  open = ProbeGameServer(ip, port);
  RunOnUiThread([this] { ShowResult(); });
}

void TCheckPortThread::ShowResult() {
  if (i.isNull()) return;
  const int index = open ? num2 : num1;
  if (index >= 0 && index < imageList.size()) i->setPixmap(imageList[index]);
  i->setToolTip(open ? OnlineHint : OfflineHint);
  i->setVisible(true);
}
