#pragma once
// A stand-in for the running game client: a copy of sleep under a program name
// unique to this test program. For as long as the object lives the session
// takes that name for the game's, so test programs running side by side never
// take each other's stand-ins for the game.

#include "settings/launcher_session.h"
#include "common/stand_in_program.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

class TStandInGame {
 public:
  // The program is put in the session's launcher folder, and the session
  // takes its name for the game's; nothing runs yet.
  explicit TStandInGame(TLauncherSession& session) : session_(session), saved_(session.gameImageName) {
    session.gameImageName = QStringLiteral("mirvane-game-%1.exe").arg(QCoreApplication::applicationPid());
    program_ = session.launcherDir + session.gameImageName;
    QFile::copy(SleepingProgram(), program_);
  }
  ~TStandInGame() {
    Stop();
    session_.gameImageName = saved_;
  }
  TStandInGame(const TStandInGame&) = delete;
  TStandInGame& operator=(const TStandInGame&) = delete;

  // The game starts (true when it runs) and ends.
  bool Start() {
    process_.start(program_, {QStringLiteral("60")});
    return process_.waitForStarted();
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
  }

 private:
  TLauncherSession& session_;
  QString saved_;
  QString program_;
  QProcess process_;
};
