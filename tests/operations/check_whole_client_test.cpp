// The full check command as the check button runs it: its question, the
// server's complete list, the crash marker in launcher.ini, and the window's
// state on every way out.
#include "engine/engine_run_fixture.h"

#include "common/no_pauses.h"
#include "operations/check_whole_client.h"
#include "settings/settings_file.h"

#include <QFileInfo>

using namespace fixture;

namespace {

const QByteArray kReadme = "readme of the client";
const QString kQuestionStart = QStringLiteral("Полная проверка клиента может занять очень много времени");

// Offers one file and a list naming it. The client starts at version 1 and without that file, so a
// completed check shows as version 7 and a restored readme.
class FullCheckCommandTest : public EngineRunTest {
 protected:
  void SetUp() override {
    EngineRunTest::SetUp();
    server.Put("data\\readme.txt", kReadme);
    server.PutList({ListLine("data\\readme.txt", kReadme)});
  }

  // The window after the command, whichever way it ended.
  void ExpectWindowBackToIdle() {
    EXPECT_TRUE(ui.commandsEnabled);
    EXPECT_FALSE(ui.stopButtonVisible);
    // The fetched list is a working file and must not stay behind in the launcher folder.
    EXPECT_FALSE(QFileInfo::exists(PathOf("md5files.list")));
  }

};

}  // namespace

TEST_F(FullCheckCommandTest, UnknownServerVersionChangesNothing) {
  // -1 means that the server's version is not known, and the command has to refuse before it asks
  // or fetches anything.
  session.serverVersion = -1;
  ui.commandsEnabled = true;
  EXPECT_FALSE(CheckWholeClient(context));
  EXPECT_EQ(ui.LogLines(), QStringList{"Последняя версия обновления не получена!"});
  EXPECT_EQ(ui.logPieces[0].color, CheckErrorColor);
  EXPECT_TRUE(ui.questions.isEmpty());
  // No settings file at all proves that the refusal comes before the crash marker is written.
  EXPECT_FALSE(QFileInfo::exists(PathOf("launcher.ini")));
}

TEST_F(FullCheckCommandTest, QuestionIsAskedUnlessAFirstRunOrAnInterruptedCheckIsDue) {
  const struct {
    int firstRun;
    int checkFails;
    bool asked;
    const char* storedFirstRun;  // what launcher.ini holds afterwards
  } cases[] = {
      {0, 0, true, nullptr},
      {1, 0, false, "FirstRun=0"},
      {-1, 0, false, nullptr},  // skips the question, is not rewritten
      {0, 1, false, nullptr},
  };
  for (const auto& c : cases) {
    // Removing the file makes the checks below see only what this row's command wrote, not a
    // FirstRun line left by the row before.
    QFile::remove(PathOf("launcher.ini"));
    ui.questions.clear();
    session.options.FirstRun = c.firstRun;
    session.options.CheckFails = c.checkFails;
    // An answer is scripted only where a question is due.
    if (c.asked) ui.ScriptAnswer(true);
    EXPECT_TRUE(CheckWholeClient(context));
    EXPECT_EQ(ui.questions.size(), c.asked ? 1 : 0) << c.firstRun << "/" << c.checkFails;
    if (c.asked) {
      EXPECT_TRUE(ui.questions[0].text.startsWith(kQuestionStart));
    }
    const QByteArray ini = ReadFile("launcher.ini");
    EXPECT_EQ(ini.contains("FirstRun="), c.storedFirstRun != nullptr) << ini.toStdString();
    if (c.storedFirstRun) {
      EXPECT_TRUE(ini.contains(c.storedFirstRun));
    }
    // Only a positive value is used up: 1 becomes 0, while 0 and -1 stay as they were.
    EXPECT_EQ(session.options.FirstRun, c.firstRun > 0 ? 0 : c.firstRun);
    // The marker is written as cleared in each row, also where it began as 1 after an interrupted
    // check.
    EXPECT_TRUE(ini.contains("CheckFails=0"));
    EXPECT_EQ(session.options.CheckFails, 0);
  }
  // The first run's check is over: the next click asks.
  ui.questions.clear();
  // The last row left FirstRun and CheckFails at 0, so the question is due again, and a refusal
  // makes the command return false.
  ui.ScriptAnswer(false);
  EXPECT_FALSE(CheckWholeClient(context));
  EXPECT_EQ(ui.questions.size(), 1);
}

TEST_F(FullCheckCommandTest, CheckRepairsTheClientWithTheMarkerSetOnlyWhileTheEngineRuns) {
  // A first run skips the question, so no answer has to be scripted.
  session.options.FirstRun = 1;
  QByteArray iniDuringRun;
  server.stepAt = 1;
  // Reads the settings from inside the command, the only moment when the marker can be seen set.
  // If the step never ran, the bytes would stay empty and the check for CheckFails=1 would fail.
  server.step = [&] { iniDuringRun = ReadFile("launcher.ini"); };
  EXPECT_TRUE(CheckWholeClient(context));
  EXPECT_TRUE(iniDuringRun.contains("CheckFails=1")) << iniDuringRun.toStdString();
  EXPECT_TRUE(ReadFile("launcher.ini").contains("CheckFails=0"));
  EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), kReadme);
  const QStringList lines = ui.LogLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], "Получение списка md5 файлов...готово");
  // The first log line is written in two pieces; the second, with index 1, is the outcome word and
  // carries the colour.
  EXPECT_EQ(ui.logPieces[1].color, CheckDoneColor);
  EXPECT_TRUE(lines.contains("Проверка завершена"));
  EXPECT_EQ(session.clientVersion, 7);
  ExpectWindowBackToIdle();
}

TEST_F(FullCheckCommandTest, ListFailuresEndTheCommandWithTheirMessage) {
  const struct {
    const char* what;
    std::function<void(TClientServer&)> prepare;
    QStringList lines;
  } cases[] = {
      {"an empty list file", [](TClientServer& s) { s.PutRaw("md5files.list", ""); },
       {"Получение списка md5 файлов...готово", "Ошибка загрузки списка"}},
      {"a list that does not inflate", [](TClientServer& s) { s.PutRaw("md5files.list", "not a packed list"); },
       {"Получение списка md5 файлов...готово", "Ошибка загрузки списка"}},
      {"a stop while the list is fetched",
       [this](TClientServer& s) { s.onRequest = [this](const std::string&) { control.cancelled = true; }; },
       {"Получение списка md5 файлов...отменено"}},
  };
  for (const auto& c : cases) {
    // The request hook and the good list are restored before prepare runs, so that one row's fault
    // does not reach the next.
    server.onRequest = nullptr;
    server.PutList({ListLine("data\\readme.txt", kReadme)});
    c.prepare(server);
    ui.logPieces.clear();
    // Set again for each row, since a completed first-run check resets it to 0 and the question
    // would then appear.
    session.options.FirstRun = 1;
    EXPECT_FALSE(CheckWholeClient(context)) << c.what;
    EXPECT_EQ(ui.LogLines(), c.lines) << c.what << ": " << ui.LogLines().join('|').toStdString();
    // The first two rows do log a finished download, so it is the last piece that has to show the
    // failure.
    EXPECT_NE(ui.logPieces.last().color, CheckDoneColor) << c.what;
    EXPECT_FALSE(ReadFile("launcher.ini").contains("CheckFails=1")) << c.what;
    ExpectWindowBackToIdle();
  }
  // Counted over all rows: without a usable list the engine must not request a single client file.
  EXPECT_EQ(server.fileRequests, 0);
}

TEST_F(FullCheckCommandTest, UnreachableServerIsReportedAfterThePlayerGivesUp) {
  // The closed loopback port makes the connection itself fail, unlike the rows above, where the
  // server answers.
  session.servers.SetUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedLoopbackPort()));
  session.options.FirstRun = 1;
  ui.ScriptAnswer(false);  // no further attempt
  EXPECT_FALSE(CheckWholeClient(context));
  EXPECT_EQ(ui.LogLines().last(), "Ошибка соединения с сервером обновлений.");
  ExpectWindowBackToIdle();
}

TEST_F(FullCheckCommandTest, StoppedEngineRunStillClearsTheMarker) {
  session.options.FirstRun = 1;
  server.stepAt = 1;
  // The stop comes from the server's step, so the list has already been fetched and the marker set
  // when the run is cut.
  server.step = [this] { control.cancelled = true; };
  EXPECT_FALSE(CheckWholeClient(context));
  EXPECT_TRUE(ui.LogLines().last().endsWith("отменено"));
  EXPECT_TRUE(ReadFile("launcher.ini").contains("CheckFails=0"));
  // A stop by the player is not a crash: with the marker left at 1, the next check would skip its
  // question.
  EXPECT_EQ(session.options.CheckFails, 0);
  // The version stays at 1, because a partial run must not pass for a finished update.
  EXPECT_EQ(session.clientVersion, 1);
  ExpectWindowBackToIdle();
}
