#pragma once
// Lets only one launcher run per user session. The first copy holds a lock
// file in the user's runtime folder and listens on a local socket; a second
// copy finds the lock taken, warns the player, asks the running copy over the
// socket to flash its window and bring it forward, and ends. The window also
// holds the lock of its game folder, which a terminal command writing that
// folder takes too.

#include "platform/single_copy_lock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

class QWidget;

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

  // True when no terminal command (or other launcher) is writing the game
  // folder `folder`; the lock of that folder is then held until destroyed.
  // Otherwise the warning is shown and the result is false.
  bool HoldGameFolder(const QString& folder);

  static const QString WarningCaption;
  static const QString WarningText;

 signals:
  // A later copy asked this one to come forward (already done when emitted).
  void ActivationRequested();

 private:
  void AnswerLaterCopy();
  static void BringForward(const QString& windowTitle, bool flash, bool restore);
  static void Restore(QWidget& window);

  TSingleCopyLock hMutex;
  TSingleCopyLock folderLock_;
  QLocalServer server_;
};
