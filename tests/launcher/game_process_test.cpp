/*
 * Checks finding a running program by its image name and waiting for the player to close it.
 * StartGame copies /bin/sleep under a chosen name and runs the copy, so a real process carries
 * that name. EnsureProcessClosed asks again while the process is alive, returns true once it is
 * gone and false when the player declines.
 */
#include "launcher/game_process.h"

#include "common/launcher_test.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

class GameProcessTest : public LauncherTest {
 protected:
  // Ends the game before the base teardown, so that no copy of sleep outlives a test that stopped
  // halfway.
  void TearDown() override {
    StopGame();
    LauncherTest::TearDown();
  }

  // Runs a program under the image name `imageName` (a copy of sleep).
  void StartGame(const QString& imageName) {
    const QString program = PathOf(imageName);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    game_.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(game_.waitForStarted());
  }

  // Waits after the kill, so the process is gone when the next lookup runs; with nothing running
  // it returns at once.
  void StopGame() {
    if (game_.state() == QProcess::NotRunning) return;
    game_.kill();
    game_.waitForFinished();
  }

  qint64 GamePid() const { return game_.processId(); }

  // Unique per test run, so nothing else on the machine can match.
  static QString Unique(const char* name) {
    return QString::fromUtf8(name).arg(QCoreApplication::applicationPid());
  }

 private:
  QProcess game_;
};

TEST_F(GameProcessTest, ImageNamesMatchWithoutRegardToTheCaseOfLatinLetters) {
  StartGame(Unique("Игра-MIRVANE-%1.EXE"));
  // The table tells Latin from Cyrillic letters: "mirvane" matches "MIRVANE", but "игра" does not
  // match "Игра". A name one letter short fails too, so a prefix is not enough. FindProcess gives
  // 0 when nothing matches.
  const struct {
    QString wanted;
    bool found;
  } cases[] = {
      {Unique("Игра-MIRVANE-%1.EXE"), true},
      {Unique("Игра-mirvane-%1.exe"), true},
      {Unique("игра-MIRVANE-%1.EXE"), false},
      {Unique("Игра-MIRVANE-%1.EX"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::FindProcess(c.wanted), c.found ? GamePid() : 0) << c.wanted.toStdString();
  StopGame();
  EXPECT_EQ(platform::FindProcess(cases[0].wanted), 0);
}

TEST_F(GameProcessTest, AnOperationWaitsUntilThePlayerHasClosedTheGame) {
  const QString name = Unique("mirvane-game-%1.exe");
  EXPECT_TRUE(EnsureProcessClosed(name)) << "nothing to close";
  EXPECT_TRUE(ui.questions.isEmpty());

  StartGame(name);
  ui.ScriptAnswer(true);                          // OK while the game still runs: asked again
  ui.ScriptAnswer(true, [this] { StopGame(); });  // closed while the box is open, then OK
  EXPECT_TRUE(EnsureProcessClosed(name));
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.questions[1].text, QStringLiteral("Закройте игру перед началом установки обновления"));
  EXPECT_EQ(ui.questions[1].icon, TQuestionIcon::Warning);
}

TEST_F(GameProcessTest, ThePlayerCanGiveUp) {
  const QString name = Unique("mirvane-game-%1.exe");
  StartGame(name);
  ui.ScriptAnswer(false);
  // One refusal ends the wait with the game still running, after a single question.
  EXPECT_FALSE(EnsureProcessClosed(name));
  EXPECT_EQ(ui.questions.size(), 1);
}

}  // namespace
