// The update run as the update button drives it: a client folder with real
// archives, an update server and a guild icon service on loopback, and the
// recording front end answering the questions. What is checked is the order
// of the run's steps and what each way out of it leaves behind.
#include "operations/update_run_fixture.h"

#include "update/self_update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace {

ino_t InodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}


TEST_F(UpdateRunTest, MissingStepsAreFetchedInOrderMergedAndInstalledInOnePass) {
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run());

  EXPECT_EQ(ListRequests(), AllLists());
  // configs\a.txt is named by steps 11 and 13 and fetched once, as step 13 has
  // it.
  const QString aPath = QStringLiteral("/element/") +
                        EncodeServerPath(QStringLiteral("configs\\a.txt")).replace(QLatin1Char('\\'), QLatin1Char('/'));
  EXPECT_EQ(Requests().count(aPath), 1) << Requests().join('|').toStdString();
  EXPECT_EQ(server.fileRequests, 3);
  ExpectClientAtLatest();
  // From the engine's start on, the bar counts the run's entries, also while
  // the three files arrive; each file's name is in the label meanwhile.
  const auto engineStart = std::find(ui.progressTotals.cbegin(), ui.progressTotals.cend(),
                                     std::pair<qint64, TProgressUnit>{3, TProgressUnit::Entries});
  ASSERT_NE(engineStart, ui.progressTotals.cend());
  EXPECT_TRUE(std::all_of(engineStart, ui.progressTotals.cend(),
                          [](const auto& total) { return total.second == TProgressUnit::Entries; }));
  for (const char* name : {"a.txt", "b.txt"}) EXPECT_TRUE(ui.statusTexts.contains(name)) << name;
  EXPECT_EQ(QuestionTexts(), QStringList{kUpdateQuestion});
  EXPECT_TRUE(ListsLeftInLauncherDir().isEmpty()) << ListsLeftInLauncherDir().join('|').toStdString();
  EXPECT_EQ(IconRequests(), QStringList{"3"});
  // The steps in their order: versions, icons, lists, engine, farewell.
  const qsizetype version = LineStarting(QStringLiteral("Проверка обновлений...версия 13"));
  const qsizetype iconVersion = LineStarting(QStringLiteral("Получение версии значков..."));
  const qsizetype firstList = LineStarting(QStringLiteral("Загрузка списка файлов 1 из 3..."));
  const qsizetype lastList = LineStarting(QStringLiteral("Загрузка списка файлов 3 из 3..."));
  const qsizetype installed = LineStarting(kInstalledLine);
  EXPECT_GE(version, 0) << Log();
  EXPECT_LT(version, iconVersion) << Log();
  EXPECT_LT(iconVersion, firstList) << Log();
  EXPECT_LT(firstList, lastList) << Log();
  EXPECT_LT(lastList, installed) << Log();
  EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
  EXPECT_EQ(ui.logPieces.last().color, TextColor);
  EXPECT_EQ(ui.statusTexts.last(), VersionLabelText(session.clientVersion));
  EXPECT_TRUE(ui.statusTexts.last().endsWith(QStringLiteral("обновление - 13")));
  EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(UpdateRunTest, ACurrentClientIsToldSoWithoutAQuestionOrAFetch) {
  for (const int installed : {13, 14}) {
    SCOPED_TRACE(installed);
    ClearRecords();
    session.clientVersion = installed;

    EXPECT_TRUE(Run());

    const QStringList lines = ui.LogLines();
    ASSERT_GE(lines.size(), 2) << Log();
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{kUpToDateLine, kEnjoyLine})) << Log();
    ASSERT_GE(ui.logPieces.size(), 2);
    EXPECT_EQ(ui.logPieces[ui.logPieces.size() - 2].color, UpToDateColor);
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(Requests(), QStringList{"/version.ini"});
    EXPECT_EQ(IconRequests(), QStringList{"3"});
    EXPECT_EQ(session.clientVersion, installed);
  }
  EXPECT_EQ(server.fileRequests, 0);
}

// The questions of the run and where each answer leads.
struct TAnswersCase {
  const char* what;
  int firstRun;
  int checkFails;
  std::vector<bool> answers;
  QStringList questions;
  bool fullCheck;  // the full check ran (it fetched the server's complete list)
  bool updated;    // the update ran (it fetched the step lists)
};

// Failures name the case rather than its bytes.
void PrintTo(const TAnswersCase& c, std::ostream* out) { *out << c.what; }

class UpdateRunAnswersTest : public UpdateRunTest, public ::testing::WithParamInterface<TAnswersCase> {};

TEST_P(UpdateRunAnswersTest, EachAnswerLeadsWhereItShould) {
  const TAnswersCase& c = GetParam();
  session.options.FirstRun = c.firstRun;
  session.options.CheckFails = c.checkFails;
  if (c.checkFails != 0) WriteFile(QStringLiteral("launcher.ini"), "[Options]\r\nVersion=10\r\nCheckFails=1\r\n");
  for (const bool answer : c.answers) ui.ScriptAnswer(answer);

  EXPECT_EQ(Run(), c.fullCheck || c.updated);

  EXPECT_EQ(QuestionTexts(), c.questions);
  EXPECT_EQ(ui.UnansweredScript(), 0);
  EXPECT_EQ(Requests().contains("/md5files.list"), c.fullCheck) << Requests().join('|').toStdString();
  EXPECT_EQ(ListRequests(), c.updated ? AllLists() : QStringList());
  // A check taken ends the run: the guild icons come after the offers.
  EXPECT_EQ(IconRequests(), c.fullCheck ? QStringList() : QStringList{"3"});
  if (c.fullCheck) {
    EXPECT_EQ(LineStarting(kUpToDateLine), -1) << Log();
  }
  if (c.fullCheck || c.updated) {
    ExpectClientAtLatest();
  } else {
    ExpectClientAsInstalled();
    EXPECT_EQ(ui.LogLines().last(), kCancelledUpdateLine) << Log();
    EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
  }
  if (c.updated) {
    EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
  }
  // A check offered after an interrupted one is not offered again, taken or
  // not.
  if (c.checkFails != 0) {
    EXPECT_EQ(TIniFile(session.SettingsFilePath()).ReadInteger("Options", "CheckFails", -1), 0);
    EXPECT_EQ(session.options.CheckFails, 0);
  }
  EXPECT_TRUE(ListsLeftInLauncherDir().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Questions, UpdateRunAnswersTest,
    ::testing::Values(
        TAnswersCase{"update declined", 0, 0, {false}, {kUpdateQuestion}, false, false},
        TAnswersCase{"first run, check taken", 1, 0, {true}, {kFirstRunQuestion}, true, false},
        TAnswersCase{
            "first run, check declined", 1, 0, {false, true}, {kFirstRunQuestion, kUpdateQuestion}, false, true},
        TAnswersCase{"first run after an interrupted check, both declined",
                     1,
                     1,
                     {false, false, true},
                     {kFirstRunQuestion, kCheckFailsQuestion, kUpdateQuestion},
                     false,
                     true},
        TAnswersCase{"interrupted check, check declined",
                     0,
                     1,
                     {false, true},
                     {kCheckFailsQuestion, kUpdateQuestion},
                     false,
                     true},
        TAnswersCase{"interrupted check, check taken", 0, 1, {true}, {kCheckFailsQuestion}, true, false}),
    [](const ::testing::TestParamInfo<TAnswersCase>& param) {
      std::string name;
      for (const char* p = param.param.what; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST_F(UpdateRunTest, AStopWhileTheSecondListIsFetchedAppliesNothing) {
  duringRequest = [this](const std::string& path) {
    // The player presses the stop button while this list is on its way.
    if (path == "/update12.list") RunOnUiThread([this] { StopOperation(control); });
  };
  ui.ScriptAnswer(true);  // the update
  ui.ScriptAnswer(true);  // the stop

  EXPECT_FALSE(Run());

  EXPECT_EQ(QuestionTexts(), (QStringList{kUpdateQuestion, kStopQuestion}));
  EXPECT_EQ(ListRequests(), AllLists().mid(0, 2));
  EXPECT_TRUE(ui.LogLines().last().endsWith(QStringLiteral("отменено"))) << Log();
  EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
  EXPECT_EQ(LineStarting(kEnjoyLine), -1) << Log();
  EXPECT_EQ(server.fileRequests, 0);
  ExpectClientAsInstalled();
  EXPECT_TRUE(ListsLeftInLauncherDir().isEmpty()) << ListsLeftInLauncherDir().join('|').toStdString();
}

TEST_F(UpdateRunTest, AStopDuringTheEngineRunKeepsTheOldVersionAndTheNextRunOffersTheSameUpdate) {
  server.stepAt = 1;
  server.step = [this] { RunOnUiThread([this] { StopOperation(control); }); };
  ui.ScriptAnswer(true);  // the update
  ui.ScriptAnswer(true);  // the stop

  EXPECT_FALSE(Run());

  EXPECT_EQ(QuestionTexts(), (QStringList{kUpdateQuestion, kStopQuestion}));
  EXPECT_EQ(session.clientVersion, kInstalledVersion);
  EXPECT_EQ(StoredVersion(), kInstalledVersion);
  EXPECT_EQ(LineStarting(kInstalledLine), -1) << Log();
  ASSERT_FALSE(ui.statusTexts.isEmpty());
  EXPECT_TRUE(ui.statusTexts.last().endsWith(QStringLiteral("обновление - 10"))) << ui.statusTexts.last().toStdString();

  // The stop is over: the button's next press starts afresh and completes.
  server.step = nullptr;
  ClearRecords();
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run());

  EXPECT_EQ(QuestionTexts(), QStringList{kUpdateQuestion});
  EXPECT_EQ(ListRequests(), AllLists());
  ExpectClientAtLatest();
  EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
}

// Linux only: the replaced launcher is the file that runs, with its run permission.
#ifndef _WIN32
TEST_F(UpdateRunTest, ANewerLauncherReplacesTheRunningOneAndEndsTheRun) {
  const struct {
    const char* what;
    int launcherVersion;
    qsizetype publishedSize;
    bool fetched;  // the self-update ran
    bool started;  // the successor was started and the launcher asked to close
  } cases[] = {
      {"newer launcher", 7, MinimumLauncherSize, true, true},
      {"newer launcher too small to be one", 7, MinimumLauncherSize - 1, true, false},
      {"launcher of this version", 6, MinimumLauncherSize, false, false},
  };
  session.clientVersion = kLatestVersion;  // the run would otherwise end as up to date
  const QString own = PathOf(QStringLiteral("mirvane-launcher"));
  const QByteArray ownBytes("the launcher that runs now");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    ui.closeRequests = 0;
    control.appClosing = false;
    QFile::remove(own);
    QFile::remove(OldLauncherPath(own));
    QFile::remove(PathOf(QStringLiteral("launcher.exe.new")));
    QFile::remove(PathOf(QStringLiteral("started")));
    session.options.InstalledLauncherVer = 0;
    WriteAll(own, ownBytes);
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray published = StandInLauncher(c.publishedSize);
    server.PutRaw(QStringLiteral("launcher.exe"), published);
    PublishVersion(kLatestVersion, c.launcherVersion);

    Run({own, TLauncherSwapMode::StartSuccessor});

    if (c.fetched) {
      // Nothing of the rest of the run follows the self-update.
      EXPECT_EQ(Requests(), (QStringList{"/version.ini", "/launcher.exe"}));
      EXPECT_TRUE(IconRequests().isEmpty());
      EXPECT_EQ(LineStarting(kUpToDateLine), -1) << Log();
    } else {
      EXPECT_EQ(Requests(), QStringList{"/version.ini"});
      EXPECT_EQ(IconRequests(), QStringList{"3"});
      EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
    }
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(ui.closeRequests, c.started ? 1 : 0);
    EXPECT_EQ(control.appClosing.load(), c.started);
    EXPECT_EQ(session.options.InstalledLauncherVer, c.started ? 7 : 0);
    if (c.started) {
      EXPECT_EQ(ReadPath(own), published);
      EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(PathOf(QStringLiteral("started"))); }));
    } else {
      EXPECT_EQ(ReadPath(own), ownBytes);
      EXPECT_FALSE(QFileInfo::exists(OldLauncherPath(own)));
    }
  }
}
#endif

TEST_F(UpdateRunTest, TheTerminalReplacesTheLauncherInTheFolderAndGoesOnToUpdate) {
  const TLauncherSwap swap{InstalledLauncherPath(session), TLauncherSwapMode::ReplaceOnly};
  const QString launcher = InstalledLauncherPath(session);
  WriteAll(launcher, "the launcher installed before");
  const QByteArray published = StandInLauncher(MinimumLauncherSize);
  server.PutRaw(QStringLiteral("launcher.exe"), published);
  PublishVersion(kLatestVersion, 7);
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run(swap));

  EXPECT_EQ(ReadPath(launcher), published);
  const QStringList requests = Requests();
  EXPECT_EQ(requests.mid(0, 2), (QStringList{"/version.ini", "/launcher.exe"}));
  EXPECT_LT(requests.indexOf("/launcher.exe"), requests.indexOf("/update11.list"));
  EXPECT_EQ(ListRequests(), AllLists());
  ExpectClientAtLatest();
  EXPECT_EQ(ui.closeRequests, 0);
  // The old launcher stays until the new one has run and removed it.
  EXPECT_EQ(ReadPath(OldLauncherPath(launcher)), "the launcher installed before");
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.exe.new"))));
  EXPECT_EQ(TIniFile(session.SettingsFilePath())
                .ReadInteger(QStringLiteral("Options"), QStringLiteral("InstalledLauncherVer"), 0),
            7);

  // The next run knows the published launcher is in place: it fetches none,
  // leaves the file alone and goes on with the next update.
  const ino_t inode = InodeOf(launcher);
  const QByteArray b14 = "b, as step fourteen has it";
  server.Put("configs\\b.txt", b14);
  server.PutList({ListLine("configs\\b.txt", b14)}, QStringLiteral("update14.list"));
  PublishVersion(14, 7);
  ClearRecords();
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run(swap));

  EXPECT_GE(LineStarting(QStringLiteral("Лаунчер версии 7 уже установлен.")), 0) << Log();
  EXPECT_FALSE(Requests().contains("/launcher.exe"));
  EXPECT_EQ(InodeOf(launcher), inode);
  EXPECT_EQ(ReadPath(launcher), published);
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.exe.new"))));
  EXPECT_EQ(ListRequests(), QStringList{"/update14.list"});
  EXPECT_EQ(Members(ElementFile("configs.pck")).value("configs\\b.txt"), b14);
  EXPECT_EQ(session.clientVersion, 14);
  EXPECT_EQ(StoredVersion(), 14);
  EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
}

// A server that announces launcher 7 but publishes a file of an older version:
// the launcher started after the self-update still calls itself older, yet
// must not fetch, swap and restart again for the same announcement.
TEST_F(UpdateRunTest, ALauncherPublishedOlderThanAnnouncedIsNotFetchedAgainAndAgain) {
  session.clientVersion = kLatestVersion;
  const QString own = PathOf(QStringLiteral("mirvane-launcher"));
  const QByteArray published = StandInLauncher(MinimumLauncherSize);
  server.PutRaw(QStringLiteral("launcher.exe"), published);
  PublishVersion(kLatestVersion, 7);
  const struct {
    const char* what;
    int installedFor;      // InstalledLauncherVer in launcher.ini
    QByteArray running;    // the running launcher's file
    QStringList requests;  // asked of the update server
    QString line;          // in the log
  } cases[] = {
      // The successor of a self-update for announcement 7.
      {"started for this announcement", 7, published, {"/version.ini"}, "Лаунчер версии 7 уже установлен."},
      // launcher.ini could not keep the note: the published file is fetched,
      // found to be the running one, and not installed again.
      {"the same file, not noted",
       0,
       published,
       {"/version.ini", "/launcher.exe"},
       "Эта версия лаунчера уже установлена."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    ui.closeRequests = 0;
    session.options.InstalledLauncherVer = c.installedFor;
    WriteFile(QStringLiteral("launcher.ini"),
              "[Options]\r\nVersion=13\r\nInstalledLauncherVer=" + QByteArray::number(c.installedFor) + "\r\n");
    WriteAll(own, c.running);
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const ino_t inode = InodeOf(own);

    EXPECT_TRUE(Run({own, TLauncherSwapMode::StartSuccessor}));

    EXPECT_EQ(Requests(), c.requests);
    EXPECT_GE(LineStarting(c.line), 0) << Log();
    EXPECT_EQ(ui.closeRequests, 0);
    EXPECT_EQ(InodeOf(own), inode);
    EXPECT_FALSE(QFileInfo::exists(OldLauncherPath(own)));
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.exe.new"))));
    EXPECT_EQ(TIniFile(session.SettingsFilePath())
                  .ReadInteger(QStringLiteral("Options"), QStringLiteral("InstalledLauncherVer"), 0),
              7);
    // The rest of the run follows.
    EXPECT_EQ(IconRequests(), QStringList{"3"});
    EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
    QFile::remove(own);
  }
}

TEST_F(UpdateRunTest, LeftoverTableBackupsAreSettledBeforeTheUpdate) {
  // configs.pck was cut off while its table was written; gfx.pck's write had
  // finished, only its backup was not yet removed.
  CutTableWithBackup(QStringLiteral("configs"));
  TArchiveBuilder gfxBuilder;
  gfxBuilder.AddMember("gfx\\sky.dds", RandomBytes(2000, 3));
  gfxBuilder.WriteTo(ElementFile("gfx.pck"));
  BackUpTable(QStringLiteral("gfx"));
  const QByteArray gfx = ReadAll(ElementFile("gfx.pck"));
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run());

  const QStringList lines = ui.LogLines();
  EXPECT_EQ(lines.filter(QStringLiteral("Восстановление архива ")),
            QStringList{QStringLiteral("Восстановление архива configs.pck...готово")})
      << Log();
  EXPECT_LT(LineStarting(QStringLiteral("Восстановление архива ")),
            LineStarting(QStringLiteral("Загрузка списка файлов 1 из 3...")))
      << Log();
  EXPECT_TRUE(lines.filter(QStringLiteral("gfx")).isEmpty()) << Log();
  EXPECT_FALSE(QFileInfo::exists(ElementFile("configs.fileTable")));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("gfx.fileTable")));
  EXPECT_EQ(ReadAll(ElementFile("gfx.pck")), gfx);
  // kept.txt is named by no step: it is there because the table came back.
  ExpectClientAtLatest();
}

TEST_F(UpdateRunTest, ARunWithoutAVersionEndsBeforeTheUpdate) {
  const struct {
    const char* what;
    std::function<void()> prepare;
    QStringList requests;
    QStringList iconRequests;
  } cases[] = {
      // First, so that the run after it starts with a server version known
      // from an earlier run, which it must not take for the current one.
      {"an empty descriptor", [this] { server.PutRaw(QStringLiteral("version.ini"), ""); }, {"/version.ini"}, {}},
      {"no server answers",
       [this] { session.servers.SetUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedLoopbackPort())); },
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    session.servers.SetUrl(server.Url());
    icons.Serve(TGuildIconService::Version, QByteArray::number(kIconVersion));
    PublishVersion(kLatestVersion);
    MakeInstalledClient();
    CutTableWithBackup(QStringLiteral("configs"));
    c.prepare();

    EXPECT_FALSE(Run());

    // The archives were repaired all the same.
    EXPECT_EQ(ui.LogLines().filter(QStringLiteral("Восстановление архива ")),
              QStringList{QStringLiteral("Восстановление архива configs.pck...готово")})
        << Log();
    EXPECT_FALSE(QFileInfo::exists(ElementFile("configs.fileTable")));
    ExpectClientAsInstalled();
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(IconRequests(), c.iconRequests);
    EXPECT_FALSE(QuestionTexts().contains(kUpdateQuestion));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(LineStarting(kUpToDateLine), -1) << Log();
  }
  session.servers.SetUrl(server.Url());
}

TEST_F(UpdateRunTest, AnErrorNoStepHandlesEndsTheRunWithTheDownloadBox) {
  // A server version that is no number.
  server.PutRaw(QStringLiteral("version.ini"), "Version=abc\r\nLauncherVer=6\r\n");

  EXPECT_FALSE(Run());

  ASSERT_EQ(ui.messages.size(), 1);
  const QString& box = ui.messages[0];
  EXPECT_TRUE(box.startsWith(QStringLiteral("Download."))) << box.toStdString();
  EXPECT_TRUE(
      box.endsWith(QStringLiteral("\r\nВозможно что-то блокирует доступ лаунчера в интернет.\r\n"
                                  "Попробуйте повторить действие с выключенным антивирусом")))
      << box.toStdString();
  EXPECT_TRUE(ui.questions.isEmpty());
  EXPECT_EQ(Requests(), QStringList{"/version.ini"});
  EXPECT_TRUE(IconRequests().isEmpty());
  ExpectClientAsInstalled();
}

// The guild icons come from a service of their own: whatever goes wrong with
// them is said once, nothing is offered again, and the client update goes on.
TEST_F(UpdateRunTest, GuildIconFailuresNeverStopTheClientUpdate) {
  const struct {
    const char* what;
    QByteArray iconVersion;
    bool serviceDown;
    QStringList iconRequests;
  } cases[] = {
      {"newer icons that cannot be fetched", "5", false, {"3", "1"}},
      {"an answer that is no number", "null", false, {"3"}},
      {"an answer that is no number either", "x4", false, {"3"}},
      {"no icon service at all", "4", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    MakeInstalledClient();
    session.clientVersion = kInstalledVersion;
    WriteFile(QStringLiteral("launcher.ini"), "[Options]\r\nVersion=10\r\n");
    icons.Serve(TGuildIconService::Version, c.iconVersion);
    session.options.GuildIconService =
        c.serviceDown ? QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort()) : icons.Url();
    ui.ScriptAnswer(true);

    EXPECT_TRUE(Run());

    ExpectClientAtLatest();
    EXPECT_EQ(QuestionTexts(), QStringList{kUpdateQuestion});
    EXPECT_EQ(ui.unscriptedQuestions, 0);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(IconRequests(), c.iconRequests);
    EXPECT_EQ(session.options.GuildIconVer, kIconVersion);
    EXPECT_EQ(
        TIniFile(session.SettingsFilePath()).ReadInteger(QStringLiteral("Options"), QStringLiteral("GuildIconVer"), -1),
        -1);
    EXPECT_EQ(ui.LogLines().last(), kEnjoyLine) << Log();
  }
  session.options.GuildIconService = icons.Url();
}

TEST_F(UpdateRunTest, TheUpdateWaitsForTheGameToClose) {
  // The game: a copy of sleep under the client's program name. It is started
  // late and ended as soon as the question is open, so it lives no longer
  // than this test needs it.
  TStandInGame game(session);
  const auto endGame = [&game] { game.Stop(); };
  duringRequest = [&](const std::string& path) {
    // The player starts the game while the last list is on its way.
    if (path == "/update13.list") RunOnUiThread([&] { game.Start(); });
  };
  const struct {
    const char* what;
    bool closedAndOk;  // the player closes the game and confirms; otherwise
                       // cancels
  } cases[] = {{"cancelled", false}, {"closed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    ui.ScriptAnswer(true);
    ui.ScriptAnswer(c.closedAndOk, endGame);

    EXPECT_EQ(Run(), c.closedAndOk);
    endGame();

    ASSERT_EQ(ui.questions.size(), 2);
    EXPECT_EQ(ui.questions[1].text, kGameQuestion);
    EXPECT_EQ(ui.questions[1].icon, TQuestionIcon::Warning);
    if (c.closedAndOk) {
      ExpectClientAtLatest();
      continue;
    }
    EXPECT_EQ(ui.LogLines().last(), kCancelledUpdateLine) << Log();
    EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
    EXPECT_EQ(server.fileRequests, 0);
    ExpectClientAsInstalled();
    EXPECT_TRUE(ListsLeftInLauncherDir().isEmpty());
  }
  duringRequest = nullptr;
}

}  // namespace
