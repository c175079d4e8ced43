#pragma once
// The update servers of launcher.ini and the one in use.
//
// Outside the moment of a change, CurrentUrl() is the IP of entry
// currentIndex of list, and UpdateServers/CurrentServer in the file is
// currentIndex + 1. The list and the index are changed and read on the UI
// thread (the server box, the error dialog, and an announced list, which the
// version check hands over); the address in use is also read by the
// operation's thread, and is guarded for that.

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>

class TLauncherSession;

struct TUpdateServer {
  QString IP;    // base address of the server's update folder, scheme included,
                 // ending with "/"
  QString name;  // shown in the server box
};

class TServerList {
 public:
  // The servers in the order of the file (entry n-1 from the keys numbered n).
  QList<TUpdateServer> list;

  // 0-based index of the current server in the list.
  int currentIndex = 0;

  // The error dialog switched to another update server during its last
  // prompt; the download call then builds its address again from CurrentUrl().
  std::atomic<bool> switched{false};

  // Base address of the current server; every request to it appends a
  // relative path. Safe to read and set from any thread.
  QString CurrentUrl() const;
  void SetUrl(const QString& url);

 private:
  mutable QMutex urlGuard_;
  QString url_;
};

// The user picked entry `selectedIndex` of the server box (-1: no selection,
// nothing happens). The choice is used from the next request on and stored as
// CurrentServer at once; raises EIniFileError when it cannot be stored, the
// choice then holding for this run only.
void ServerComboChange(TLauncherSession& session, int selectedIndex);

// The error dialog's switch to the next server (after the last comes the
// first): sets switched, moves currentIndex and the address in use and
// stores CurrentServer. Raises EIniFileError as above.
void SwitchToNextServer(TLauncherSession& session);
