#include "frontend/game_process.h"

#include "common/launcher_folder_test.h"
#include "frontend/operation_control.h"
#include "platform/process.h"
#include "common/stand_in_program.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <functional>

namespace {

class GameProcessTest : public LauncherFolderTest {
 protected:
  void TearDown() override {
    StopGame();
    LauncherFolderTest::TearDown();
  }

  // Runs a program under the image name `imageName` (a copy of sleep).
  void StartGame(const QString& imageName) {
    const QString program = PathOf(imageName);
    ASSERT_TRUE(QFile::copy(SleepingProgram(), program));
    game_.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(game_.waitForStarted());
  }

  void StopGame() {
    if (game_.state() == QProcess::NotRunning) return;
    game_.kill();
    game_.waitForFinished();
  }

  qint64 GamePid() const { return game_.processId(); }

  // EnsureProcessClosed on a thread of its own, as an operation runs it,
  // while this thread handles the window's events (and the test's timers).
  bool EnsureClosedAsAnOperation(const QString& imageName) {
    bool closed = false;
    RunWorkerAndWait([&] { closed = EnsureProcessClosed(session, control, imageName); });
    return closed;
  }

  // Unique per test run, so nothing else on the machine can match.
  QString Unique(const char* name) { return QString::fromUtf8(name).arg(QCoreApplication::applicationPid()); }

 private:
  QProcess game_;
};

TEST_F(GameProcessTest, ImageNamesMatchWithoutRegardToTheCaseOfLatinLetters) {
  StartGame(Unique("Игра-MIRVANE-%1.EXE"));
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

// The player is asked once; after OK the launcher waits for the game to end,
// saying so on the status line, however long the game takes to close.
TEST_F(GameProcessTest, AnOperationAsksOnceAndWaitsUntilTheGameHasEnded) {
  const QString name = Unique("mirvane-game-%1.exe");
  EXPECT_TRUE(EnsureProcessClosed(session, control, name)) << "nothing to close";
  EXPECT_TRUE(ui.questions.isEmpty());

  const struct {
    const char* what;
    std::function<void()> whileOpen;
    int closeAfterMs;  // -1: the game is closed while the box is open
  } cases[] = {
      {"closed while the box is open", [this] { StopGame(); }, -1},
      {"closed a few seconds after OK", {}, 2500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.questions.clear();
    ui.statusTexts.clear();
    StartGame(name);
    ui.ScriptAnswer(true, c.whileOpen);
    if (c.closeAfterMs >= 0) QTimer::singleShot(c.closeAfterMs, [this] { StopGame(); });
    EXPECT_TRUE(EnsureClosedAsAnOperation(name));
    EXPECT_EQ(platform::FindProcess(name), 0);
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].text, QStringLiteral("Закройте игру перед началом установки обновления"));
    EXPECT_EQ(ui.questions[0].icon, TQuestionIcon::Warning);
    EXPECT_EQ(ui.statusTexts.contains(QStringLiteral("Ожидание закрытия игры...")), c.closeAfterMs >= 0);
    EXPECT_EQ(ui.unscriptedQuestions, 0);
    QFile::remove(PathOf(name));
  }
}

TEST_F(GameProcessTest, ThePlayerCanGiveUpOrStopTheWait) {
  const QString name = Unique("mirvane-game-%1.exe");
  StartGame(name);
  ui.ScriptAnswer(false);
  EXPECT_FALSE(EnsureProcessClosed(session, control, name));
  EXPECT_EQ(ui.questions.size(), 1);

  // OK, but the game stays: a stop ends the wait, without a second question.
  ui.ScriptAnswer(true);
  QTimer::singleShot(1500, [this] { control.cancelled = true; });
  EXPECT_FALSE(EnsureClosedAsAnOperation(name));
  EXPECT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.unscriptedQuestions, 0);
  EXPECT_NE(platform::FindProcess(name), 0);
}

}  // namespace
