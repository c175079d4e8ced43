#pragma once
// Lets only one launcher run per user session. The first copy holds a lock
// file in the user's runtime folder and listens on a local socket; a second
// copy finds the lock taken, warns the player, asks the running copy over the
// socket to flash its window and bring it forward, and ends.

#include "platform/single_copy_lock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

class TiaSingleCopyApp : public QObject {
  Q_OBJECT

 public:
  explicit TiaSingleCopyApp(QObject* parent = nullptr);
  ~TiaSingleCopyApp() override;

  // True when this is the only running copy under `aName`; it then keeps the
  // lock until destroyed and answers later copies. False when another copy
  // runs: with `aMessage` the warning is shown first, then the running copy's
  // window titled `aWndName` (letter case aside) is flashed (`aFlash`) and
  // restored and activated (`aRestore`).
  bool Test(const QString& aName, const QString& aWndName, bool aFlash, bool aRestore, bool aMessage);

  static const QString WarningCaption;
  static const QString WarningText;

 signals:
  // A later copy asked this one to come forward (already done when emitted).
  void ActivationRequested();

 private:
  void AnswerLaterCopy();
  static void BringForward(const QString& windowTitle, bool flash, bool restore);

  TSingleCopyLock hMutex;
  QLocalServer server_;
};
