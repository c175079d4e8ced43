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

#ifdef _WIN32
#include <windows.h>
#endif

class TStandInGame {
 public:
  // The program is put in the session's launcher folder, and the session
  // takes its name for the game's; nothing runs yet.
  explicit TStandInGame(TLauncherSession& session) : session_(session), saved_(session.gameImageName) {
    session.gameImageName = QStringLiteral("mirvane-game-%1.exe").arg(QCoreApplication::applicationPid());
    program_ = session.launcherDir + session.gameImageName;
    QFile::copy(SleepingProgram(), program_);
#ifdef _WIN32
    // A console program started without a console of its own gets one from
    // the system (Wine starts a console host for it), which inherits the test
    // program's output and outlives the killed game: the test's runner then
    // waits on that output for ever. The stand-in needs no console.
    process_.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= CREATE_NO_WINDOW; });
#endif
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
