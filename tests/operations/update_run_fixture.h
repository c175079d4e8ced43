#pragma once
// The update run as the update button drives it: a client folder with real
// archives, an update server and a guild icon service on loopback, and the
// recording front end answering the questions. The client is installed at
// update 10; the server publishes steps 11 to 13.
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

#include <algorithm>
#include <cctype>

using namespace fixture;

// The client as installed at version 10 and the files of steps 11 to 13:
// configs\a.txt changes in 11 and again in 13, configs\b.txt is new in 12,
// the loose readme changes in 12, configs\kept.txt is named by no step.
inline const QByteArray kKept = "settings no update touches";
inline const QByteArray kA10 = "a, as installed";
inline const QByteArray kA11 = "a, as step eleven has it";
inline const QByteArray kA13 = "a, as step thirteen has it";
inline const QByteArray kB12 = "b, new in step twelve";
inline const QByteArray kReadme10 = "readme, as installed";
inline const QByteArray kReadme12 = "readme, as step twelve has it";

constexpr int kInstalledVersion = 10;
constexpr int kLatestVersion = 13;
// The guild icons installed, and the version the icon service announces.
constexpr int kIconVersion = 4;

inline const QString kUpdateQuestion = QStringLiteral("Последняя версия обновления 13\r\nНачать обновление сейчас?");
inline const QString kFirstRunQuestion = QStringLiteral(
    "Вы запустили лаунчер первый раз. Для правильной работы, "
    "рекомендуется сделать полную проверку клиента.\r\n"
    "Начать проверку сейчас?");
inline const QString kCheckFailsQuestion = QStringLiteral(
    "Предыдущая проверка была завершена не корректно.\r\nНачать "
    "проверку сейчас?");
inline const QString kStopQuestion = QStringLiteral("Вы действительно хотите остановить текущую операцию?");
inline const QString kGameQuestion = QStringLiteral("Закройте игру перед началом установки обновления");
inline const QString kInstalledLine = QStringLiteral("Обновления установлены.");
inline const QString kEnjoyLine = QStringLiteral("Приятной игры");
inline const QString kUpToDateLine = QStringLiteral("Обновление не требуется.");
inline const QString kCancelledUpdateLine = QStringLiteral("Отмена обновления");

inline QByteArray ReadPath(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

