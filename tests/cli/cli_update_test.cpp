// mirvane-cli update and mirvane-cli icons as a player runs them: the real
// program in a game folder at update 1, against an update server that
// mirvane-publish grew over three updates, and a guild icon service, both on
// loopback.
#include "catalog/server_path.h"
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "common/guild_icon_service.h"
#include "common/stand_in_launcher.h"
#include "common/wait_until.h"
#include "platform/single_copy_lock.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The guild icon version the game folders start with.
constexpr int kInstalledIcons = 4;

const QString kDdsMember = QStringLiteral("surfaces\\iconset\\iconlist_guild.dds");
const QString kIndexMember = QStringLiteral("surfaces\\iconset\\iconlist_guild.txt");

// Contents that pack well, different for each edition.
QByteArray Text(const QString& what, int edition) {
  QByteArray text;
  for (int line = 0; text.size() < 2000; ++line)
    text += (what + QStringLiteral(" edition %1 line %2\r\n").arg(edition).arg(line)).toUtf8();
  return text;
}

// Contents that do not pack at all.
QByteArray Noise(int size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random.bounded(256));
  return bytes;
}

QString Element(const QString& root, const QString& file) { return root + QStringLiteral("/element/") + file; }

// The game client as update `step` (1 to 3) leaves it. Update 2 changes a
// member and a loose file and adds a member and a loose file, both with
// Cyrillic names; update 3 changes those again, changes a member of
// surfaces.pck, where the guild icons go too, and adds a loose file in a
// folder of its own.
void WriteClient(const QString& root, int step) {
  QMap<QString, QByteArray> configs{{QStringLiteral("configs\\settings.ini"), Text("settings", step)},
                                    {QStringLiteral("configs\\keys.ini"), Text("keys", 0)}};
  QMap<QString, QByteArray> gfx{{QStringLiteral("gfx\\sky.dat"), Noise(5000, 1)}};
  if (step >= 2) gfx.insert(QStringLiteral("gfx\\stars\\north.dat"), Noise(3000, 2));
  if (step >= 2) configs.insert(QStringLiteral("configs\\Гильдии\\Список.ini"), Text("гильдии", step));
  WriteArchive(Element(root, QStringLiteral("configs.pck")), configs);
  WriteArchive(Element(root, QStringLiteral("gfx.pck")), gfx);
  WriteArchive(Element(root, QStringLiteral("surfaces.pck")),
               {{QStringLiteral("surfaces\\maps\\ground.dds"), Text("ground", step >= 3 ? 3 : 1)}});
  WriteBytes(Element(root, QStringLiteral("readme.txt")), Text("readme", step >= 2 ? 2 : 1));
  if (step >= 3) WriteBytes(Element(root, QStringLiteral("maps/north/notes.txt")), Text("notes", 3));
  if (step >= 2) WriteBytes(Element(root, QStringLiteral("maps/Север/Заметки игрока.txt")), Text("заметки", step));
}

// The guild icon atlas: a picture with alpha whose pixels do not repeat.
QImage IconAtlas() {
  QImage atlas(32, 24, QImage::Format_ARGB32);
  QRandomGenerator random(7);
  for (int y = 0; y < atlas.height(); ++y)
    for (int x = 0; x < atlas.width(); ++x) atlas.setPixel(x, y, random.generate());
  return atlas;
}

QByteArray PngOf(const QImage& picture) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

const QByteArray kIconIndex = "iconlist_guild.dds\r\n1 Guardians\r\n2 Wanderers\r\n";

// What the published update server and the clients of every step are, made
// once for the suite: publishing costs.
struct TPublishedUpdates {
  QTemporaryDir dir;
  QString client = dir.filePath(QStringLiteral("client"));  // as update 3 leaves it
  QString firstClient = dir.filePath(QStringLiteral("first"));  // as update 1 leaves it
  QString server = dir.filePath(QStringLiteral("server"));  // updates 1 to 3, launcher version 0
  // The same updates, and a newer launcher than the program's own.
  QString launcherServer = dir.filePath(QStringLiteral("launcher-server"));
  QByteArray launcher = StandInLauncher(1000000);  // the smallest download a launcher takes
};

// How often the service was asked for the version, the atlas and the index.
std::vector<int> Requests(const TGuildIconService& service) {
  return {service.Requests(TGuildIconService::Version), service.Requests(TGuildIconService::Atlas),
          service.Requests(TGuildIconService::Index)};
}

class CliUpdate : public ::testing::Test {
 protected:
  static inline std::unique_ptr<TPublishedUpdates> published;

  static void SetUpTestSuite() {
    if (published) return;
    published = std::make_unique<TPublishedUpdates>();
    TPublishedUpdates& p = *published;
    PublishSteps(p.client, p.server, 3, WriteClient, p.firstClient);
    CopyFolder(p.server, p.launcherServer);
    const QString launcher = p.dir.filePath(QStringLiteral("new-launcher"));
    WriteBytes(launcher, p.launcher);
    PublishLauncher(p.launcherServer, p.client, launcher, QStringLiteral("7"));
  }

  QTemporaryDir dir;
  // Players keep games in folders named in their language, with blanks.
  const QString game = dir.filePath(QStringLiteral("Игры и «пробелы»/game"));
  TGuildIconService icons;

  void SetUp() override {
    ASSERT_TRUE(published);
    // Unless a test offers newer icons, the service has the installed ones.
    icons.Serve(TGuildIconService::Version, QByteArray::number(kInstalledIcons));
  }

  // The service has icons of version `version`.
  void OfferIcons(int version) {
    icons.Serve(TGuildIconService::Version, QByteArray::number(version));
    icons.Serve(TGuildIconService::Atlas, PngOf(IconAtlas()));
    icons.Serve(TGuildIconService::Index, kIconIndex);
  }

  // A game folder at update 1 with the client as update 1 left it, updated
  // from `server` (an address), with the guild icons of `iconService`.
  // `options` are more lines of its [Options].
  void MakeGame(const QString& server, const QString& iconService, const QByteArray& options = {}) {
    CopyFolder(published->firstClient, game);
    WriteGameSettings(game, {server},
                      "Version=1\r\nGuildIconVer=" + QByteArray::number(kInstalledIcons) +
                          "\r\nGuildIconService=" + iconService.toUtf8() + "\r\n" + options);
  }
  void MakeGame(const QString& server) { MakeGame(server, icons.Url()); }

  // A failed download is not tried again: nobody is there to wait for it.
  TToolRun Cli(const QString& answer, const QString& command) {
    return RunCli(game, {answer, QStringLiteral("--retries"), QStringLiteral("0"), command});
  }
  TToolRun Update() { return Cli(QStringLiteral("--yes"), QStringLiteral("update")); }

  QByteArray Ini() const { return ReadBytes(game + QStringLiteral("/launcher.ini")); }
  QMap<QString, QByteArray> ElementBytes() const { return FolderBytes(game + QStringLiteral("/element")); }
  bool Exists(const QString& file) const { return QFile::exists(game + QLatin1Char('/') + file); }

  // The client as update 3 leaves it, and the guild icons as the service
  // gave them, when `withIcons`.
  static QMap<QString, QByteArray> UpdatedClient(bool withIcons) {
    QMap<QString, QByteArray> files = ClientFiles(published->client);
    if (withIcons) {
      files.insert(QStringLiteral("surfaces.pck:") + kDdsMember, AtlasPixels());
      files.insert(QStringLiteral("surfaces.pck:") + kIndexMember, kIconIndex);
    }
    return files;
  }

  // The atlas's pixels as the game reads them behind the DDS header: from
  // the top row down, each as the bytes B, G, R, A, which is how ARGB32 lies
  // in memory on this machine.
  static QByteArray AtlasPixels() {
    static const QByteArray pixels = [] {
      const QImage atlas = IconAtlas();
      QByteArray rows;
      for (int y = 0; y < atlas.height(); ++y)
        rows.append(reinterpret_cast<const char*>(atlas.constScanLine(y)), atlas.width() * 4);
      return rows;
    }();
    return pixels;
  }
};

// The DDS member of the guild icons reduced to its pixels, behind the 128
// bytes of its header (the header is the converter's own tests' business).
QMap<QString, QByteArray> WithDdsPixelsOnly(QMap<QString, QByteArray> files) {
  const QString key = QStringLiteral("surfaces.pck:") + kDdsMember;
  if (files.contains(key)) {
    const QByteArray dds = files.value(key);
    files.insert(key, dds.startsWith("DDS ") ? dds.mid(128) : QByteArray("<no DDS file>"));
  }
  return files;
}

TEST_F(CliUpdate, BringsTheClientFromUpdateOneToThreeAndThenHasNothingToDo) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Обновления установлены."))) << Output(run);
  // Both missing steps' lists, in order.
  const qsizetype firstList = run.out.indexOf(QStringLiteral("Загрузка списка файлов 1 из 2..."));
  EXPECT_GE(firstList, 0) << Output(run);
  EXPECT_GT(run.out.indexOf(QStringLiteral("Загрузка списка файлов 2 из 2...")), firstList) << Output(run);
  EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
  EXPECT_FALSE(Exists(QStringLiteral("update2.list")) || Exists(QStringLiteral("update3.list")));
  EXPECT_EQ(Requests(icons), (std::vector<int>{1, 0, 0})) << "the icons are current: only their version is asked for";
  EXPECT_FALSE(icons.Stamps().contains(QString())) << "every request defeats caches";

  const QMap<QString, QByteArray> updated = ElementBytes();
  const TToolRun again = Update();
  EXPECT_EQ(again.exitCode, 0) << Output(again);
  EXPECT_TRUE(again.out.contains(QStringLiteral("Обновление не требуется."))) << Output(again);
  EXPECT_FALSE(again.out.contains(QStringLiteral("Начать обновление сейчас?")));
  EXPECT_EQ(Differences(updated, ElementBytes()), "") << "an up-to-date client is not written";
}

// A server (or a proxy in front of it) that answers every client file with
// an error page: nothing it sends is taken, the run says so and records no
// version, and the next run against a sound server completes.
TEST_F(CliUpdate, AServerThatAnswersWithErrorPagesChangesNothingAndTheNextRunCompletes) {
  TPublishedServer server(published->server);
  std::atomic<bool> lying{true};
  server.Routes().set_pre_routing_handler([&lying](const httplib::Request& request, httplib::Response& response) {
    if (!lying || request.path.rfind("/element/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
    response.set_content("<html><body>Service Unavailable</body></html>", "text/html");
    return httplib::Server::HandlerResponse::Handled;
  });
  MakeGame(server.Url());
  const QMap<QString, QByteArray> before = ElementBytes();

  const TToolRun lied = Update();
  EXPECT_EQ(lied.exitCode, 1) << Output(lied);
  EXPECT_TRUE(lied.out.contains(QStringLiteral("Не установлено файлов: "))) << Output(lied);
  EXPECT_FALSE(lied.out.contains(QStringLiteral("Обновления установлены."))) << Output(lied);
  EXPECT_FALSE(lied.out.contains(QStringLiteral("Приятной игры"))) << Output(lied);
  EXPECT_FALSE((lied.out + lied.err).contains(QStringLiteral("Операция остановлена."))) << Output(lied);
  EXPECT_EQ(Differences(before, ElementBytes()), "");
  EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();

  lying = false;
  const TToolRun sound = Update();
  EXPECT_EQ(sound.exitCode, 0) << Output(sound);
  EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
}

// Killed while a loose file arrives, the update leaves the old file as it
// was, byte for byte; the next run brings the new one.
TEST_F(CliUpdate, KilledWhileALooseFileArrivesTheOldFileStaysWhole) {
  TPublishedServer server(published->server);
  const std::string readme = "/element/" + EncodeServerPath(QStringLiteral("readme.txt")).toStdString();
  const QByteArray packed = ReadBytes(published->server + QString::fromStdString(readme));
  ASSERT_FALSE(packed.isEmpty());
  std::mutex lock;
  std::condition_variable changed;
  bool halfSent = false;
  bool released = false;
  // Before the folder the server publishes from: the readme arrives half.
  server.Routes().set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    if (request.path != readme) return httplib::Server::HandlerResponse::Unhandled;
    response.set_content_provider(
        static_cast<size_t>(packed.size()), "application/octet-stream",
        [&](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset == 0) {
            sink.write(packed.constData(), static_cast<size_t>(packed.size() / 2));
            std::unique_lock<std::mutex> hold(lock);
            halfSent = true;
            changed.notify_all();
            changed.wait(hold, [&] { return released; });
            return false;
          }
          return false;
        });
    return httplib::Server::HandlerResponse::Handled;
  });
  MakeGame(server.Url());
  const QByteArray oldReadme = ReadBytes(Element(game, QStringLiteral("readme.txt")));

  QProcess cli;
  cli.start(kCli, CliArguments(game, {QStringLiteral("--yes"), QStringLiteral("update")}));
  ASSERT_TRUE(cli.waitForStarted());
  const bool arrived = WaitUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    return halfSent || cli.state() == QProcess::NotRunning;
  });
  if (cli.state() == QProcess::Running) cli.kill();  // SIGKILL; TerminateProcess on Windows
  cli.waitForFinished(30000);
  {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
  }
  ASSERT_TRUE(arrived && halfSent) << cli.readAllStandardOutput().toStdString();
  EXPECT_EQ(ReadBytes(Element(game, QStringLiteral("readme.txt"))), oldReadme);
  EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();

  TPublishedServer sound(published->server);
  WriteGameSettings(game, {sound.Url()},
                    "Version=1\r\nGuildIconVer=" + QByteArray::number(kInstalledIcons) + "\r\nGuildIconService=" +
                        icons.Url().toUtf8() + "\r\n");
  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
}

TEST_F(CliUpdate, DecliningTheUpdateOrLeavingItUnansweredAppliesNothing) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());
  const QMap<QString, QByteArray> before = ElementBytes();

  // Without --yes or --no and without a terminal, nobody can answer.
  const QStringList answers[] = {{QStringLiteral("--no")}, {}};
  for (const QStringList& answer : answers) {
    const TToolRun run = RunCli(game, answer + QStringList{QStringLiteral("update")});
    EXPECT_EQ(run.exitCode, 1) << Output(run);
    EXPECT_TRUE((run.out + run.err).contains(QStringLiteral("Последняя версия обновления 3"))) << Output(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Отмена обновления"))) << Output(run);
    EXPECT_EQ(Differences(before, ElementBytes()), "");
    EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
  }
}

// Ctrl-C reaches a child program as a signal on Linux only: on Windows it
// goes to every program of a console, which the test would share.
#ifndef _WIN32
// Where the player stops the update run with Ctrl-C.
struct TStopPoint {
  const char* name;
  QString heldPath;        // the update server's file on its way; none: the newer guild icon atlas
  QString alreadyUpdated;  // a client file written before the stop; none: the client is as before
};

void PrintTo(const TStopPoint& point, std::ostream* out) { *out << point.name; }

const TStopPoint kStopPoints[] = {
    {"WhileTheGuildIconAtlasIsFetched", {}, {}},
    {"WhileTheLastListIsFetched", QStringLiteral("/update3.list"), {}},
    // The engine takes configs.pck first: it is written when gfx.pck's new member is on its way.
    {"WhileTheEngineFetchesAMember", ServerFilePath(QStringLiteral("gfx\\stars\\north.dat")),
     QStringLiteral("configs.pck:configs\\settings.ini")},
};

class CliUpdateStopped : public CliUpdate, public ::testing::WithParamInterface<TStopPoint> {};

TEST_P(CliUpdateStopped, LeavesUpdateOneWithWholeArchivesAndTheNextRunFinishes) {
  const TStopPoint& point = GetParam();
  const bool atIcons = point.heldPath.isEmpty();
  TPublishedServer server(published->server);
  TRequestHold hold;  // released before either server stops
  if (atIcons) {
    OfferIcons(kInstalledIcons + 1);
    icons.onRequest = [&hold](TGuildIconService::TKind kind) {
      if (kind == TGuildIconService::Atlas) hold.HoldFirst();
    };
  } else {
    server.Routes().set_pre_routing_handler([&hold, &point](const httplib::Request& request, httplib::Response&) {
      if (QString::fromStdString(request.path) == point.heldPath) hold.HoldFirst();
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  MakeGame(server.Url());
  const QMap<QString, QByteArray> before = ElementBytes();
  QProcess cli;
  cli.start(kCli, CliArguments(game, {QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                                      QStringLiteral("update")}));
  ASSERT_TRUE(cli.waitForStarted());
  ASSERT_TRUE(WaitUntil([&] { return hold.Holding() || cli.state() == QProcess::NotRunning; }));
  ASSERT_TRUE(hold.Holding()) << cli.readAllStandardOutput().toStdString();

  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  ASSERT_TRUE(cli.waitForFinished(30000));
  hold.Release();
  const TToolRun run{cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                     QString::fromUtf8(cli.readAllStandardError())};
  EXPECT_EQ(run.exitCode, 1) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("отменено"))) << Output(run);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Операция остановлена."))) << Output(run);
  EXPECT_FALSE(run.out.contains(QStringLiteral("Обновления установлены.")));
  EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("GuildIconVer=" + QByteArray::number(kInstalledIcons) + "\r\n")) << Ini().toStdString();
  const QMap<QString, QByteArray> stopped = ClientFiles(game);
  for (const QString& file : stopped.keys()) {
    EXPECT_FALSE(file.endsWith(QLatin1String(":<table>"))) << file.toStdString() << " " << stopped[file].toStdString();
    EXPECT_FALSE(file.endsWith(QLatin1String(".fileTable"))) << "left behind: " << file.toStdString();
  }
  const QString& updated = point.alreadyUpdated;
  if (updated.isEmpty()) {
    EXPECT_EQ(Differences(before, ElementBytes()), "");
  } else {
    EXPECT_TRUE(stopped.value(updated) == UpdatedClient(false).value(updated)) << updated.toStdString();
  }

  const TToolRun again = Update();
  EXPECT_EQ(again.exitCode, 0) << Output(again);
  EXPECT_EQ(Differences(UpdatedClient(atIcons), WithDdsPixelsOnly(ClientFiles(game))), "");
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Points, CliUpdateStopped, ::testing::ValuesIn(kStopPoints),
                         [](const ::testing::TestParamInfo<TStopPoint>& point) { return point.param.name; });
#endif

// Linux only: the game folder's launcher is the file "launcher" with its run permission.
#ifndef _WIN32
TEST_F(CliUpdate, ANewerLauncherReplacesTheOneInTheGameFolderAndTheClientIsUpdatedInTheSameRun) {
  TPublishedServer server(published->launcherServer);
  MakeGame(server.Url());
  const QString launcher = game + QStringLiteral("/launcher");
  WriteBytes(launcher, "#!/bin/sh\nexit 0\n");
  WriteBytes(game + QStringLiteral("/launcher.old"), "what an earlier self-update moved aside");
  const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  ASSERT_TRUE(QFile::setPermissions(launcher, runnable));

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_TRUE(ReadBytes(launcher) == published->launcher) << "the launcher in the game folder is the published one";
  EXPECT_EQ(QFile::permissions(launcher) & runnable, runnable) << "it still runs";
  // The launcher in place has never run: what was moved aside before it is
  // still the last launcher known to start, and stays until the window
  // removes it at its start.
  EXPECT_EQ(ReadBytes(game + QStringLiteral("/launcher.old")), "what an earlier self-update moved aside");
  EXPECT_FALSE(Exists(QStringLiteral("launcher.exe.new")));
  EXPECT_TRUE(run.out.contains(QStringLiteral("Лаунчер версии 7 установлен"))) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Обновления установлены."))) << Output(run);
  EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("InstalledLauncherVer=7\r\n")) << Ini().toStdString();

  // The launcher of this announcement is in place: nothing is fetched.
  const TToolRun again = Update();
  EXPECT_EQ(again.exitCode, 0) << Output(again);
  EXPECT_TRUE(again.out.contains(QStringLiteral("Лаунчер версии 7 уже установлен."))) << Output(again);
  EXPECT_FALSE(again.out.contains(QStringLiteral("Получение обновления лаунчера"))) << Output(again);
  EXPECT_TRUE(again.out.contains(QStringLiteral("Обновление не требуется."))) << Output(again);
  EXPECT_TRUE(ReadBytes(launcher) == published->launcher);
  EXPECT_FALSE(Exists(QStringLiteral("launcher.exe.new")));
}
#endif

// Linux only: the game folder's launcher is the file "launcher".
#ifndef _WIN32
TEST_F(CliUpdate, ALauncherDownloadShorterThanAMillionBytesIsNotTaken) {
  // The server's launcher one byte short of the smallest that is taken.
  const QString shortServer = dir.filePath(QStringLiteral("short-server"));
  CopyFolder(published->launcherServer, shortServer);
  WriteBytes(shortServer + QStringLiteral("/launcher.exe"), published->launcher.left(999999));
  TPublishedServer server(shortServer);
  MakeGame(server.Url());
  const QString launcher = game + QStringLiteral("/launcher");
  WriteBytes(launcher, "#!/bin/sh\nexit 0\n");
  const QMap<QString, QByteArray> before = ElementBytes();

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 1) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Получение обновления лаунчера...ошибка"))) << Output(run);
  EXPECT_EQ(ReadBytes(launcher), "#!/bin/sh\nexit 0\n");
  EXPECT_FALSE(Exists(QStringLiteral("launcher.old")));
  EXPECT_EQ(Differences(before, ElementBytes()), "");
  EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
}
#endif

// A player who only uses the terminal has no launcher program in the game
// folder: none is put there, and the client is updated all the same.
TEST_F(CliUpdate, ANewerLauncherWithoutALauncherFileInTheGameFolderIsLeftOutAndTheClientUpdated) {
  TPublishedServer server(published->launcherServer);
  MakeGame(server.Url());

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Лаунчер не найден, новая версия не устанавливается: "))) << Output(run);
  EXPECT_FALSE(Exists(QStringLiteral("launcher")));
  EXPECT_FALSE(Exists(QStringLiteral("launcher.exe.new")));
  EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
}

TEST_F(CliUpdate, TheUpdateRunInstallsNewerGuildIconsIntoSurfacesAndGoesOn) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());
  OfferIcons(kInstalledIcons + 1);

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_EQ(Requests(icons), (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(icons.Stamps().contains(QString())) << "every request defeats caches";
  EXPECT_TRUE(run.out.contains(QStringLiteral("Значки обновлены до версии 5"))) << Output(run);
  EXPECT_EQ(Differences(UpdatedClient(true), WithDdsPixelsOnly(ClientFiles(game))), "");
  EXPECT_TRUE(Ini().contains("GuildIconVer=5\r\n")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
  for (const char* leftover : {"iconlist_guild.png", "iconlist_guild.txt", "iconlist_guild.dds"})
    EXPECT_FALSE(Exists(QLatin1String(leftover))) << leftover;

  // The update server does not list the icons: a full check leaves them be.
  const TToolRun check = Cli(QStringLiteral("--yes"), QStringLiteral("check"));
  EXPECT_EQ(check.exitCode, 0) << Output(check);
  EXPECT_EQ(Differences(UpdatedClient(true), WithDdsPixelsOnly(ClientFiles(game))), "");
}

TEST_F(CliUpdate, IconsInstallsTheServicesIconsUnderTheRecordedVersion) {
  MakeGame(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedLoopbackPort()));
  OfferIcons(kInstalledIcons + 3);

  const TToolRun run = Cli(QStringLiteral("--yes"), QStringLiteral("icons"));
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Обновить значки кланов?"))) << Output(run);
  EXPECT_EQ(Requests(icons), (std::vector<int>{0, 1, 1})) << "a forced refresh does not ask for the version";
  EXPECT_TRUE(run.out.contains(QStringLiteral("Значки обновлены до версии 4"))) << Output(run);
  const QMap<QString, QByteArray> surfaces = ArchiveMembers(Element(game, QStringLiteral("surfaces.pck")));
  EXPECT_EQ(surfaces.value(kIndexMember), kIconIndex);
  EXPECT_TRUE(surfaces.value(kDdsMember).startsWith("DDS ") && surfaces.value(kDdsMember).mid(128) == AtlasPixels())
      << "the atlas's pixels";
  EXPECT_EQ(surfaces.value(QStringLiteral("surfaces\\maps\\ground.dds")), Text("ground", 1)) << "the rest stays";
  EXPECT_TRUE(Ini().contains("GuildIconVer=4\r\n")) << Ini().toStdString();

  // Declined: nothing is fetched and nothing written.
  const QMap<QString, QByteArray> before = ElementBytes();
  const TToolRun declined = Cli(QStringLiteral("--no"), QStringLiteral("icons"));
  EXPECT_EQ(declined.exitCode, 1) << Output(declined);
  EXPECT_EQ(Requests(icons), (std::vector<int>{0, 1, 1})) << "declined, nothing more is fetched";
  EXPECT_EQ(Differences(before, ElementBytes()), "");
}

// The full check the update run offers a first-time player and after a
// check that did not end, and the player's answer.
struct TOfferedCheck {
  const char* name;
  const char* options;  // in launcher.ini
  const char* answer;
  const char* question;
  bool checked;  // the full check ran and brought the client up to date
};

void PrintTo(const TOfferedCheck& offer, std::ostream* out) { *out << offer.name; }

const TOfferedCheck kOfferedChecks[] = {
    {"FirstRunTaken", "FirstRun=1\r\n", "--yes", "Вы запустили лаунчер первый раз.", true},
    {"InterruptedCheckTaken", "CheckFails=1\r\n", "--yes", "Предыдущая проверка была завершена не корректно.", true},
    {"InterruptedCheckDeclined", "CheckFails=1\r\n", "--no", "Предыдущая проверка была завершена не корректно.",
     false},
};

class CliUpdateOfferedCheck : public CliUpdate, public ::testing::WithParamInterface<TOfferedCheck> {};

TEST_P(CliUpdateOfferedCheck, RunsInPlaceOfTheUpdateOrIsClearedWhenDeclined) {
  const TOfferedCheck& offer = GetParam();
  TPublishedServer server(published->server);
  MakeGame(server.Url(), icons.Url(), offer.options);
  const QMap<QString, QByteArray> before = ElementBytes();

  const TToolRun run = Cli(QString::fromLatin1(offer.answer), QStringLiteral("update"));
  EXPECT_TRUE(run.out.contains(QString::fromUtf8(offer.question))) << Output(run);
  // Whatever the answer, neither question comes again.
  EXPECT_FALSE(Ini().contains("FirstRun=1")) << Ini().toStdString();
  EXPECT_FALSE(Ini().contains("CheckFails=1")) << Ini().toStdString();
  if (offer.checked) {
    EXPECT_EQ(run.exitCode, 0) << Output(run);
    EXPECT_FALSE(run.out.contains(QStringLiteral("Начать обновление сейчас?"))) << "the check ends the run";
    EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
    EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << Output(run);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Начать обновление сейчас?"))) << "the run goes on to the update";
    EXPECT_EQ(Differences(before, ElementBytes()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Offers, CliUpdateOfferedCheck, ::testing::ValuesIn(kOfferedChecks),
                         [](const ::testing::TestParamInfo<TOfferedCheck>& offer) { return offer.param.name; });

// configs.pck of the game folder with a table backup an earlier run left
// behind, its table cut off by that run (`cut`) or still whole.
struct TLeftBackup {
  const char* name;
  bool cut;
};

void PrintTo(const TLeftBackup& left, std::ostream* out) { *out << left.name; }

const TLeftBackup kLeftBackups[] = {{"ArchiveCutAfterTheBackup", true}, {"ArchiveStillWhole", false}};

class CliUpdateLeftBackup : public CliUpdate, public ::testing::WithParamInterface<TLeftBackup> {};

TEST_P(CliUpdateLeftBackup, IsSettledBeforeTheUpdate) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());
  const QString archive = Element(game, QStringLiteral("configs.pck"));
  atableentry table;
  TTableFacts facts;
  ASSERT_TRUE(ReadFileTable(archive, table, &facts));
  ASSERT_TRUE(SaveFileTableBackup(TableBackupPathFor(archive), archive, facts.archiveSize, facts.tableOffset));
  if (GetParam().cut) {
    // Members were being appended where the table was when the run died.
    QFile pck(archive);
    ASSERT_TRUE(pck.resize(facts.tableOffset));
    ASSERT_TRUE(pck.open(QIODevice::Append));
    pck.write(Noise(700, 9));
    pck.close();
    ASSERT_FALSE(ReadFileTable(archive, table));
  }

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  if (GetParam().cut)
    EXPECT_TRUE(run.out.contains(QStringLiteral("Восстановление архива configs.pck...готово"))) << Output(run);
  else
    EXPECT_FALSE(run.out.contains(QStringLiteral("Восстановление архива"))) << "a sound archive is not mentioned";
  EXPECT_FALSE(QFile::exists(TableBackupPathFor(archive)));
  EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backups, CliUpdateLeftBackup, ::testing::ValuesIn(kLeftBackups),
                         [](const ::testing::TestParamInfo<TLeftBackup>& left) { return left.param.name; });

// An update list the server cannot give, or gives damaged.
struct TListFault {
  const char* name;
  const char* content;  // what the server holds as update3.list; null: nothing
  const char* says;     // in the output
  bool listLeft;        // the fetched list stays in the game folder
};

void PrintTo(const TListFault& fault, std::ostream* out) { *out << fault.name; }

const TListFault kListFaults[] = {
    {"ListMissing", nullptr, "Ошибка соединения с сервером обновлений.", false},
    {"ListNotPacked", "configs\\settings.ini=00000000000000000000000000000000\r\n", "Ошибка загрузки файла", true},
};

class CliUpdateListFault : public CliUpdate, public ::testing::WithParamInterface<TListFault> {};

TEST_P(CliUpdateListFault, EndsTheRunWithNothingApplied) {
  const TListFault& fault = GetParam();
  const QString faultyServer = dir.filePath(QStringLiteral("faulty-server"));
  CopyFolder(published->server, faultyServer);
  const QString list = faultyServer + QStringLiteral("/update3.list");
  ASSERT_TRUE(QFile::remove(list));
  if (fault.content) WriteBytes(list, fault.content);
  TPublishedServer server(faultyServer);
  MakeGame(server.Url());
  const QMap<QString, QByteArray> before = ElementBytes();

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 1) << Output(run);
  EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(fault.says))) << Output(run);
  EXPECT_FALSE(run.out.contains(QStringLiteral("Обновления установлены.")));
  EXPECT_EQ(Differences(before, ElementBytes()), "");
  EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
  EXPECT_EQ(Exists(QStringLiteral("update3.list")), fault.listLeft);
  EXPECT_FALSE(Exists(QStringLiteral("update2.list"))) << "a list is deleted once loaded";
}

INSTANTIATE_TEST_SUITE_P(Lists, CliUpdateListFault, ::testing::ValuesIn(kListFaults),
                         [](const ::testing::TestParamInfo<TListFault>& fault) { return fault.param.name; });

// How the update run takes a guild icon service that does not give what it should.
enum class TServiceState { Answering, NothingListens, NeverAnswers, SwitchedOff };

struct TIconTrouble {
  const char* name;
  TServiceState state;
  const char* version;  // the version answer of a service that answers
  bool atlasServed;
  const char* index;    // the index served
  const char* says;     // in the output
  bool runGoesOn;       // the client is updated all the same
  const char* logged = nullptr;  // in launcher.log
};

void PrintTo(const TIconTrouble& trouble, std::ostream* out) { *out << trouble.name; }

const TIconTrouble kIconTroubles[] = {
    {"ServiceDown", TServiceState::NothingListens, nullptr, true, kIconIndex.constData(), "Ошибка! Попробуйте позже.",
     true},
    // The request is given up after its time; the run does not hang.
    {"ServiceNeverAnswers", TServiceState::NeverAnswers, nullptr, true, kIconIndex.constData(),
     "Ошибка! Попробуйте позже.", true},
    {"ErrorPageForTheVersion", TServiceState::Answering, "<html>", true, kIconIndex.constData(), "Ошибка получения версии значков кланов",
     true, "Ошибка получения версии значков кланов:<html>"},
    {"VersionThatIsNoNumber", TServiceState::Answering, "abc", true, kIconIndex.constData(),
     "Ошибка получения версии значков кланов", true, "Ошибка получения версии значков кланов:abc"},
    {"VersionNull", TServiceState::Answering, "null", true, kIconIndex.constData(),
     "Ошибка получения версии значков кланов", true, "Ошибка получения версии значков кланов:null"},
    // Said once, not offered again: the client update goes on.
    {"AtlasNotServed", TServiceState::Answering, "5", false, kIconIndex.constData(),
     "Значки кланов не обновлены, обновление клиента продолжается.", true},
    {"SwitchedOff", TServiceState::SwitchedOff, nullptr, true, kIconIndex.constData(), "Обновления установлены.", true},
    {"IndexNamingNoDdsPicture", TServiceState::Answering, "5", true, "iconlist_guild.DDS\r\n1 Guardians\r\n", "iconlist_guild.txt format error",
     true},
};

class CliUpdateIconTrouble : public CliUpdate, public ::testing::WithParamInterface<TIconTrouble> {};

TEST_P(CliUpdateIconTrouble, InstallsNoIconsAndGoesOnOrEndsAsTheServiceWarrants) {
  const TIconTrouble& trouble = GetParam();
  TPublishedServer server(published->server);
  std::optional<TRawServer> silent;
  switch (trouble.state) {
    case TServiceState::Answering:
      MakeGame(server.Url());
      icons.Serve(TGuildIconService::Version, trouble.version);
      if (trouble.atlasServed) icons.Serve(TGuildIconService::Atlas, PngOf(IconAtlas()));
      icons.Serve(TGuildIconService::Index, trouble.index);
      break;
    case TServiceState::NothingListens:
      MakeGame(server.Url(), QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort()));
      break;
    case TServiceState::NeverAnswers:
      silent.emplace(TRawServer::TBehaviour::NeverAnswer);
      MakeGame(server.Url(), silent->Url(QString()).chopped(1));
      break;
    case TServiceState::SwitchedOff:
      MakeGame(server.Url(), QStringLiteral("off"));
      break;
  }
  const QMap<QString, QByteArray> before = ClientFiles(game);

  const TToolRun run = Update();
  EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(trouble.says))) << Output(run);
  EXPECT_FALSE((run.out + run.err).contains(QStringLiteral("Повтор через"))) << Output(run);
  if (trouble.state == TServiceState::SwitchedOff) {
    EXPECT_EQ(Requests(icons), (std::vector<int>{0, 0, 0}));
  }
  EXPECT_TRUE(Ini().contains("GuildIconVer=" + QByteArray::number(kInstalledIcons) + "\r\n")) << Ini().toStdString();
  if (trouble.logged) {
    const QString log = QStringDecoder(QStringDecoder::Utf16LE)(ReadBytes(game + QStringLiteral("/launcher.log")));
    EXPECT_TRUE(log.contains(QString::fromUtf8(trouble.logged))) << log.toStdString();
  }
  if (trouble.runGoesOn) {
    EXPECT_EQ(run.exitCode, 0) << Output(run);
    EXPECT_EQ(Differences(UpdatedClient(false), ClientFiles(game)), "");
    EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << Output(run);
    EXPECT_EQ(Differences(before, ClientFiles(game)), "");
    EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Services, CliUpdateIconTrouble, ::testing::ValuesIn(kIconTroubles),
                         [](const ::testing::TestParamInfo<TIconTrouble>& trouble) { return trouble.param.name; });

TEST_F(CliUpdate, EveryCommandThatWritesTheGameFolderIsRefusedWhileAnotherCopyRuns) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());
  OfferIcons(kInstalledIcons + 1);
  WriteBytes(dir.filePath(QStringLiteral("manual/element/readme.txt")), "from a manual update");
  const QMap<QString, QByteArray> before = ElementBytes();
  // A window, or another terminal, working on this game folder, named
  // another way.
  TSingleCopyLock otherCopy;
  ASSERT_TRUE(otherCopy.TryTake(GameFolderLockName(game + QStringLiteral("/../game/"))));

  const QStringList commands[] = {{QStringLiteral("update")},
                                  {QStringLiteral("icons")},
                                  {QStringLiteral("check")},
                                  {QStringLiteral("install"), dir.filePath(QStringLiteral("manual"))}};
  for (const QStringList& command : commands) {
    const TToolRun run = RunCli(game, QStringList{QStringLiteral("--yes")} + command);
    EXPECT_EQ(run.exitCode, 1) << command.join(' ').toStdString() << "\n" << Output(run);
    EXPECT_TRUE(run.err.contains(SecondCopyText)) << Output(run);
  }
  EXPECT_EQ(Differences(before, ElementBytes()), "");
  EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
  EXPECT_EQ(Requests(icons), (std::vector<int>{0, 0, 0}));
}

TEST_F(CliUpdate, WithoutARuntimeFolderTheLocksStayWhereTheyWereAndNothingIsSaidAboutIt) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());
  // As under a plain su or a cron job: the session names no runtime folder.
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  qunsetenv("XDG_RUNTIME_DIR");
  TToolRun refused;
  {
    // This process puts its lock where Qt falls back to; mirvane-cli must
    // look there too.
    TSingleCopyLock window;
    ASSERT_TRUE(window.TryTake(GameFolderLockName(game)));
    refused = RunCli(game, {QStringLiteral("--yes"), QStringLiteral("update")});
  }
  const TToolRun run = RunCli(game, {QStringLiteral("--yes"), QStringLiteral("update")});
  if (!runtime.isEmpty()) qputenv("XDG_RUNTIME_DIR", runtime);

  EXPECT_EQ(refused.exitCode, 1) << Output(refused);
  EXPECT_TRUE(refused.err.contains(SecondCopyText)) << Output(refused);
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  for (const TToolRun& r : {refused, run}) EXPECT_FALSE(r.err.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << Output(r);
}

TEST_F(CliUpdate, ACommandRunsBesideCopiesWorkingOnOtherGameFolders) {
  TPublishedServer server(published->server);
  MakeGame(server.Url());
  // A window of this user session on another game folder, and a terminal
  // working on another folder.
  const QString other = dir.filePath(QStringLiteral("other game"));
  ASSERT_TRUE(QDir().mkpath(other));
  TSingleCopyLock window;
  TSingleCopyLock windowFolder;
  TSingleCopyLock terminal;
#ifndef _WIN32
  // Each test program has a user session of its own here (XDG_RUNTIME_DIR).
  // Under Wine every test program shares one, and the window's one-copy lock
  // held here would turn away the launcher that the window's tests start.
  ASSERT_TRUE(window.TryTake(InstanceMutexName));
#endif
  ASSERT_TRUE(windowFolder.TryTake(GameFolderLockName(other)));
  ASSERT_TRUE(terminal.TryTake(GameFolderLockName(dir.filePath(QStringLiteral("third game")))));

  const TToolRun run = RunCli(game, {QStringLiteral("--yes"), QStringLiteral("update")});
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_FALSE(run.err.contains(SecondCopyText)) << Output(run);
  EXPECT_TRUE(Ini().contains("Version=3\r\n")) << Ini().toStdString();
}

}  // namespace
