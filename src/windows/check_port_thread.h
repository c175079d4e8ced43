#pragma once
// The game server probe: once per start, on a thread of its own, a TCP
// connection to the game server is opened and closed at once; the status
// picture then shows online or offline with its hint. Nothing is exchanged
// and nothing is logged.

#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QThread>

class TCheckPortThread : public QThread {
  Q_OBJECT

 public:
  // Probes `address`:`portText`; the result goes to `picture` as picture
  // `onlineIndex` of `pictures` or `offlineIndex`. Created unstarted; start() runs
  // it, and it frees itself when done.
  TCheckPortThread(const QString& address, const QString& portText, QLabel* picture, const QList<QPixmap>& pictures,
                   int offlineIndex, int onlineIndex);

  static const QString OnlineHint;
  static const QString OfflineHint;

 protected:
  void run() override;

 private:
  // On the UI thread: the picture and the hint of the result.
  void ShowResult();

  bool open = false;
  QPointer<QLabel> i;
  int num1;
  int num2;
  QString ip;
  QString port;
  QList<QPixmap> imageList;
};
