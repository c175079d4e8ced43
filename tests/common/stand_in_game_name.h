#pragma once
// For as long as it lives, the launcher takes a program of a name unique to
// this test program for the game client: a test stands in the game with a copy
// of sleep under that name, and test programs running side by side never take
// each other's stand-ins for the game.

#include "launcher/game_process.h"

#include <QCoreApplication>
#include <QString>

class TStandInGameName {
 public:
  TStandInGameName() : saved_(GameImageName) {
    GameImageName = QStringLiteral("mirvane-game-%1.exe").arg(QCoreApplication::applicationPid());
  }
  ~TStandInGameName() { GameImageName = saved_; }
  TStandInGameName(const TStandInGameName&) = delete;
  TStandInGameName& operator=(const TStandInGameName&) = delete;

 private:
  QString saved_;
};
