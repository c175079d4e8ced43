// The update run as the update button drives it: a client folder with real
// archives, an update server and a guild icon service on loopback, and the
// recording front end answering the questions. What is checked is the order
// of the run's steps and what each way out of it leaves behind.
#include "engine/engine_run_fixture.h"

#include "common/guild_icon_service.h"
#include "common/no_pauses.h"
#include "common/stand_in_game.h"
#include "common/stand_in_launcher.h"
#include "common/wait_until.h"
#include "frontend/log_output.h"
#include "frontend/ui_thread.h"
#include "operations/update_client.h"
#include "pck/pck_backup.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "update/self_update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

using namespace fixture;

namespace {

// The client as installed at version 10 and the files of steps 11 to 13:
// configs\a.txt changes in 11 and again in 13, configs\b.txt is new in 12,
// the loose readme changes in 12, configs\kept.txt is named by no step.
const QByteArray kKept = "settings no update touches";
const QByteArray kA10 = "a, as installed";
const QByteArray kA11 = "a, as step eleven has it";
const QByteArray kA13 = "a, as step thirteen has it";
const QByteArray kB12 = "b, new in step twelve";
const QByteArray kReadme10 = "readme, as installed";
const QByteArray kReadme12 = "readme, as step twelve has it";

constexpr int kInstalledVersion = 10;
constexpr int kLatestVersion = 13;
// The guild icons installed, and the version the icon service announces.
constexpr int kIconVersion = 4;

const QString kUpdateQuestion = QStringLiteral("Последняя версия обновления 13\r\nНачать обновление сейчас?");
const QString kFirstRunQuestion = QStringLiteral(
    "Вы запустили лаунчер первый раз. Для правильной работы, "
    "рекомендуется сделать полную проверку клиента.\r\n"
    "Начать проверку сейчас?");
const QString kCheckFailsQuestion = QStringLiteral(
    "Предыдущая проверка была завершена не корректно.\r\nНачать "
    "проверку сейчас?");
const QString kStopQuestion = QStringLiteral("Вы действительно хотите остановить текущую операцию?");
const QString kGameQuestion = QStringLiteral("Закройте игру перед началом установки обновления");
const QString kInstalledLine = QStringLiteral("Обновления установлены.");
const QString kEnjoyLine = QStringLiteral("Приятной игры");
const QString kUpToDateLine = QStringLiteral("Обновление не требуется.");
const QString kCancelledUpdateLine = QStringLiteral("Отмена обновления");

QByteArray ReadPath(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ino_t InodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class UpdateRunTest : public EngineRunTest {
 protected:
  void SetUp() override {
    EngineRunTest::SetUp();
    session.servers.list = {{session.servers.CurrentUrl(), QStringLiteral("loopback")}};
    session.servers.currentIndex = 0;
    session.servers.switched = false;
    session.serverVersion = -1;
    session.clientVersion = kInstalledVersion;
    WriteFile(QStringLiteral("launcher.ini"), "[Options]\r\nVersion=10\r\n");
    session.options.GuildIconVer = kIconVersion;
    icons.Serve(TGuildIconService::Version, QByteArray::number(kIconVersion));
    icons.onRequest = [this](TGuildIconService::TKind kind) {
      QMutexLocker lock(&requestsLock_);
      iconRequests_ << QString::number(kind);
    };
    session.options.GuildIconService = icons.Url();
    server.onRequest = [this](const std::string& path) {
      {
        QMutexLocker lock(&requestsLock_);
        requests_ << QString::fromStdString(path);
      }
      if (duringRequest) duringRequest(path);
    };
    MakeInstalledClient();
    PublishSteps();
  }

  void TearDown() override {
    server.onRequest = nullptr;
    server.step = nullptr;
    // No test reaches beyond the loopback interface.
    const QString loopback = QStringLiteral("http://127.0.0.1:");
    EXPECT_TRUE(session.servers.CurrentUrl().startsWith(loopback)) << session.servers.CurrentUrl().toStdString();
    EXPECT_TRUE(session.options.GuildIconService.startsWith(loopback))
        << session.options.GuildIconService.toStdString();
    for (const TUpdateServer& entry : session.servers.list)
      EXPECT_TRUE(entry.IP.startsWith(loopback)) << entry.IP.toStdString();
    EngineRunTest::TearDown();
  }

  // configs.pck and the loose readme as version 10 left them.
  void MakeInstalledClient() {
    TArchiveBuilder builder;
    builder.AddMember("configs\\kept.txt", kKept);
    builder.AddMember("configs\\a.txt", kA10);
    builder.WriteTo(ElementFile("configs.pck"));
    QDir().mkpath(ElementFile("data"));
    WriteAll(ElementFile("data/readme.txt"), kReadme10);
  }

  // Backs the archive's table up as the engine does before it writes;
  // returns where the table starts.
  int64_t BackUpTable(const QString& pckname) {
    const QString archive = platform::NativePath(ArchivePath(session.launcherDir, pckname, QStringLiteral(".pck")));
    uint32_t count = 0, key1 = 0, key2 = 0;
    int64_t tableOffset = 0;
    {
      TPckStream pck(archive, fmOpenReadShared);
      EXPECT_TRUE(LocateFileTable(pck, count, tableOffset, key1, key2));
    }
    EXPECT_TRUE(SaveFileTableBackup(
        platform::NativePath(ArchivePath(session.launcherDir, pckname, QStringLiteral(".fileTable"))), archive,
        static_cast<uint32_t>(QFileInfo(archive).size()), tableOffset));
    return tableOffset;
  }

  // The archive as a write cut off after its backup leaves it: data written
  // over its table.
  void CutTableWithBackup(const QString& pckname) {
    const int64_t tableOffset = BackUpTable(pckname);
    const QString archive = platform::NativePath(ArchivePath(session.launcherDir, pckname, QStringLiteral(".pck")));
    WriteAll(archive, ReadAll(archive).left(tableOffset) + RandomBytes(700, 7));
  }

  // The server's files as of step 13, the lists of steps 11 to 13 and the
  // complete list a full check asks for.
  void PublishSteps() {
    server.Put("configs\\kept.txt", kKept);
    server.Put("configs\\a.txt", kA13);
    server.Put("configs\\b.txt", kB12);
    server.Put("data\\readme.txt", kReadme12);
    server.PutList({ListLine("configs\\a.txt", kA11)}, QStringLiteral("update11.list"));
    server.PutList({ListLine("configs\\b.txt", kB12), ListLine("data\\readme.txt", kReadme12)},
                   QStringLiteral("update12.list"));
    server.PutList({ListLine("configs\\a.txt", kA13)}, QStringLiteral("update13.list"));
    server.PutList({ListLine("configs\\kept.txt", kKept), ListLine("configs\\a.txt", kA13),
                    ListLine("configs\\b.txt", kB12), ListLine("data\\readme.txt", kReadme12)});
    PublishVersion(kLatestVersion);
  }

  void PublishVersion(int version, int launcherVersion = 6) {
    server.PutRaw(QStringLiteral("version.ini"),
                  QStringLiteral("Version=%1\r\nLauncherVer=%2\r\n").arg(version).arg(launcherVersion).toLatin1());
  }

  // The update button, pressed on the UI thread.
  // The update on a thread of its own, as the programs run it, while this
  // thread serves the front end (and what the test servers hand over).
  bool Run(const TLauncherSwap& swap = {}) {
    bool current = false;
    RunWorkerAndWait([&] { current = UpdateClient(context, swap); });
    // UpdateClient disabled the commands and the run showed the stop button:
    // this is how every way out must leave the window.
    EXPECT_TRUE(ui.commandsEnabled);
    EXPECT_FALSE(ui.stopButtonVisible);
    return current;
  }

  void ClearRecords() {
    ui.logPieces.clear();
    ui.questions.clear();
    ui.messages.clear();
    ui.statusTexts.clear();
    QMutexLocker lock(&requestsLock_);
    requests_.clear();
    iconRequests_.clear();
  }

  // Paths asked of the update server, in order.
  QStringList Requests() {
    QMutexLocker lock(&requestsLock_);
    return requests_;
  }
  // The update step lists among them.
  QStringList ListRequests() {
    static const QRegularExpression stepList(QStringLiteral("^/update\\d+\\.list$"));
    return Requests().filter(stepList);
  }
  // The kinds (f) asked of the guild icon service, in order: 3 the version,
  // 1 the atlas.
  QStringList IconRequests() {
    QMutexLocker lock(&requestsLock_);
    return iconRequests_;
  }

  QStringList AllLists() {
    return {QStringLiteral("/update11.list"), QStringLiteral("/update12.list"), QStringLiteral("/update13.list")};
  }

  QStringList ListsLeftInLauncherDir() {
    return QDir(session.launcherDir).entryList({QStringLiteral("update*.list")}, QDir::Files);
  }

  int StoredVersion() {
    return TIniFile(session.SettingsFilePath()).ReadInteger(QStringLiteral("Options"), QStringLiteral("Version"), -1);
  }

  QStringList QuestionTexts() const {
    QStringList texts;
    for (const TAskedQuestion& question : ui.questions) texts << question.text;
    return texts;
  }

  void ExpectClientAsInstalled() {
    const QMap<QString, QByteArray> installed{{"configs\\kept.txt", kKept}, {"configs\\a.txt", kA10}};
    EXPECT_EQ(Members(ElementFile("configs.pck")), installed);
    EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), kReadme10);
    EXPECT_EQ(session.clientVersion, kInstalledVersion);
    EXPECT_EQ(StoredVersion(), kInstalledVersion);
  }

  void ExpectClientAtLatest() {
    const QMap<QString, QByteArray> latest{
        {"configs\\kept.txt", kKept}, {"configs\\a.txt", kA13}, {"configs\\b.txt", kB12}};
    EXPECT_EQ(Members(ElementFile("configs.pck")), latest);
    EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), kReadme12);
    EXPECT_EQ(session.clientVersion, kLatestVersion);
    EXPECT_EQ(StoredVersion(), kLatestVersion);
  }

  // Position of the first log line that starts with `start`; -1 when none.
  qsizetype LineStarting(const QString& start) const {
    const QStringList lines = ui.LogLines();
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith(start)) return i;
    return -1;
  }

  std::string Log() const { return ui.LogLines().join(QLatin1Char('|')).toStdString(); }

  // Runs on the update server's thread for every request, after it is recorded.
  std::function<void(const std::string&)> duringRequest;

 private:
  QMutex requestsLock_;
  QStringList requests_;
  QStringList iconRequests_;

 protected:
  // Last, so that its thread, which records into the lists above, ends first.
  TGuildIconService icons;
};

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
