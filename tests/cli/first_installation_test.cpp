// A new player's first installation with the real mirvane-cli: a game folder
// that holds launcher.ini and nothing else, against an update server that
// mirvane-publish made over two updates, on loopback.
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "common/minisign_program.h"
#include "common/wait_until.h"
#include "frontend/progress_text.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

namespace {

QByteArray Text(const char* what, int edition) {
  QByteArray text;
  for (int line = 0; text.size() < 3000; ++line)
    text += what + QByteArray(" edition ") + QByteArray::number(edition) + " line " + QByteArray::number(line) + "\r\n";
  return text;
}

QString Element(const QString& root, const QString& file) { return root + QStringLiteral("/element/") + file; }

// The client as update `step` (1 or 2) leaves it: update 2 changes one member
// and adds a loose file, so its list alone is a small part of the client.
void WriteClient(const QString& root, int step) {
  WriteArchive(Element(root, QStringLiteral("configs.pck")),
               {{QStringLiteral("configs\\settings.ini"), Text("settings", step)},
                {QStringLiteral("configs\\keys.ini"), Text("keys", 1)}});
  WriteArchive(Element(root, QStringLiteral("gfx.pck")), {{QStringLiteral("gfx\\sky.dat"), Text("sky", 1)},
                                                          {QStringLiteral("gfx\\stars\\north.dat"), Text("north", 1)}});
  WriteBytes(Element(root, QStringLiteral("readme.txt")), Text("readme", 1));
  if (step >= 2) WriteBytes(Element(root, QStringLiteral("maps/north/notes.txt")), Text("notes", 2));
}

// Everything the server keeps under element/ adds up to this.
int64_t ServedClientBytes(const QString& server) {
  int64_t total = 0;
  QDirIterator files(server + QStringLiteral("/element"), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) total += files.nextFileInfo().size();
  return total;
}

// The servers made once for the suite: the client over two updates published
// plainly, the same client published signed, and the plain one with a
// version.ini that tells no size, as an older publisher wrote it.
struct TPublishedClient {
  QTemporaryDir dir;
  QString client = dir.filePath(QStringLiteral("client"));
  QString server = dir.filePath(QStringLiteral("server"));
  QString signedServer = dir.filePath(QStringLiteral("signed-server"));
  QString sizelessServer = dir.filePath(QStringLiteral("sizeless-server"));
  QString keys = dir.filePath(QStringLiteral("keys"));
  QByteArray publicKey;  // the base64 line UpdateKey takes
};

class FirstInstallation : public ::testing::Test {
 protected:
  static inline std::unique_ptr<TPublishedClient> published;

  static void SetUpTestSuite() {
    if (published) return;
    published = std::make_unique<TPublishedClient>();
    TPublishedClient& p = *published;
    PublishSteps(p.client, p.server, 2, WriteClient);
    CopyFolder(p.server, p.sizelessServer);
    const QString descriptor = p.sizelessServer + QStringLiteral("/version.ini");
    QByteArray lines = ReadBytes(descriptor);
    const qsizetype at = lines.indexOf("FullClientBytes=");
    if (at >= 0) lines.remove(at, lines.indexOf("\r\n", at) + 2 - at);
    WriteBytes(descriptor, lines);
    if (!MinisignInstalled()) return;
    QDir().mkpath(p.keys);
    EXPECT_EQ(MakeMinisignKeys(p.keys), 0);
    const TToolRun publish = RunProgram(QStringLiteral(PUBLISH_PATH), {p.signedServer, p.client, QStringLiteral("--sign"),
                                                                       p.keys + QStringLiteral("/key.sec")});
    EXPECT_EQ(publish.exitCode, 0) << publish.err.toStdString();
    p.publicKey = ReadBytes(p.keys + QStringLiteral("/key.pub")).split('\n').value(1);
  }

  QTemporaryDir dir;
  const QString game = dir.filePath(QStringLiteral("Новая игра/game"));

  // The game folder as a new player gets it: launcher.ini naming `server`,
  // a first run's, and nothing else.
  void MakeEmptyGame(const QString& server, const QByteArray& options = {}) {
    WriteGameSettings(game, {server}, "FirstRun=1\r\nGuildIconService=off\r\n" + options);
    ASSERT_TRUE(QDir(game + QStringLiteral("/element")).removeRecursively());
  }

  // A failed download is not tried again: nobody is there to wait for it.
  TToolRun Cli(const QStringList& args) {
    return RunCli(game, QStringList{QStringLiteral("--retries"), QStringLiteral("0")} + args);
  }
  TToolRun Update() { return Cli({QStringLiteral("--yes"), QStringLiteral("update")}); }
  QByteArray Ini() const { return ReadBytes(game + QStringLiteral("/launcher.ini")); }
  static QMap<QString, QByteArray> FullClient() { return ClientFiles(published->client); }
};

const QString kOpening = QStringLiteral("Клиент игры не найден: будет загружена полная версия");

TEST_F(FirstInstallation, AnEmptyFolderGetsTheWholeClientAndThenHasNothingToDo) {
  TPublishedServer server(published->server);
  MakeEmptyGame(server.Url());

  const TToolRun run = Update();
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_TRUE(run.out.contains(kOpening)) << Output(run);
  // The first installation is the first run's full check: it is not offered again.
  EXPECT_FALSE(run.out.contains(QStringLiteral("Вы запустили лаунчер первый раз."))) << Output(run);
  EXPECT_FALSE(run.out.contains(QStringLiteral("Загрузка списка файлов"))) << "no update list is applied";
  EXPECT_TRUE(run.out.contains(QStringLiteral("Проверка завершена"))) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Приятной игры"))) << Output(run);
  EXPECT_EQ(Differences(FullClient(), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=2\r\n")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("FirstInstall=0\r\n")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("FirstRun=0\r\n")) << Ini().toStdString();

  const TToolRun again = Update();
  EXPECT_EQ(again.exitCode, 0) << Output(again);
  EXPECT_FALSE(again.out.contains(kOpening)) << Output(again);
  EXPECT_TRUE(again.out.contains(QStringLiteral("Обновление не требуется."))) << Output(again);
}

// How the first installation is cut off halfway: the player's Ctrl-C, or
// the program killed.
struct TCut {
  const char* name;
  int signal;
  // The archives are closed with their tables, what arrived is in them, and
  // the position is kept. A killed run leaves their table backups, which the
  // next run restores (the crash tests check that at every write).
  bool closed;
};

void PrintTo(const TCut& cut, std::ostream* out) { *out << cut.name; }

const TCut kCuts[] = {{"Stopped", SIGINT, true}, {"Killed", SIGKILL, false}};

class FirstInstallationCut : public FirstInstallation, public ::testing::WithParamInterface<TCut> {};

TEST_P(FirstInstallationCut, RecordsNoVersionAndTheNextRunCompletesIt) {
  TPublishedServer server(published->server);
  TRequestHold hold;  // released before the server stops
  // configs.pck comes first: it is in place when gfx.pck's member is on its way.
  const QString held = ServerFilePath(QStringLiteral("gfx\\sky.dat"));
  server.Routes().set_pre_routing_handler([&hold, &held](const httplib::Request& request, httplib::Response&) {
    if (QString::fromStdString(request.path) == held) hold.HoldFirst();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  MakeEmptyGame(server.Url());
  QProcess cli;
  cli.start(kCli, CliArguments(game, {QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                                      QStringLiteral("update")}));
  ASSERT_TRUE(cli.waitForStarted());
  ASSERT_TRUE(WaitUntil([&] { return hold.Holding() || cli.state() == QProcess::NotRunning; }));
  ASSERT_TRUE(hold.Holding()) << cli.readAllStandardOutput().toStdString();
  ::kill(static_cast<pid_t>(cli.processId()), GetParam().signal);
  ASSERT_TRUE(cli.waitForFinished(30000));
  hold.Release();

  const QMap<QString, QByteArray> cut = ClientFiles(game);
  if (GetParam().closed) {
    for (const QString& file : cut.keys())
      EXPECT_FALSE(file.endsWith(QLatin1String(":<table>"))) << file.toStdString() << " " << cut[file].toStdString();
    const QString placed = QStringLiteral("configs.pck:configs\\settings.ini");
    EXPECT_TRUE(cut.contains(placed) && cut.value(placed) == FullClient().value(placed)) << "halfway, not before";
  }
  EXPECT_NE(Differences(FullClient(), cut), "");
  EXPECT_FALSE(Ini().contains("Version=2")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("FirstInstall=1\r\n")) << Ini().toStdString();

  const TToolRun again = Update();
  EXPECT_EQ(again.exitCode, 0) << Output(again);
  EXPECT_TRUE(again.out.contains(kOpening)) << "still a first installation: " << Output(again);
  // A stop keeps where it was; a kill keeps what its archives' backups hold.
  EXPECT_EQ(again.out.contains(QStringLiteral("Продолжить проверку с места остановки?")), GetParam().closed)
      << Output(again);
  EXPECT_FALSE(again.out.contains(QStringLiteral("Предыдущая проверка была завершена не корректно.")))
      << "the interrupted installation goes on without a second question";
  EXPECT_EQ(Differences(FullClient(), ClientFiles(game)), "");
  EXPECT_TRUE(Ini().contains("Version=2\r\n")) << Ini().toStdString();
  EXPECT_TRUE(Ini().contains("FirstInstall=0\r\n")) << Ini().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cuts, FirstInstallationCut, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<TCut>& cut) { return cut.param.name; });

// What the player is told the first installation downloads, by what the
// server tells of its size.
struct TSizeSource {
  const char* name;
  QString TPublishedClient::*server;
  bool signedRelease;  // the game folder takes the server with UpdateKey
  bool figure;         // the size is told
};

void PrintTo(const TSizeSource& source, std::ostream* out) { *out << source.name; }

const TSizeSource kSizeSources[] = {
    {"SignedRelease", &TPublishedClient::signedServer, true, true},
    {"PublishersKey", &TPublishedClient::server, false, true},
    {"Neither", &TPublishedClient::sizelessServer, false, false},
};

class FirstInstallationSize : public FirstInstallation, public ::testing::WithParamInterface<TSizeSource> {};

TEST_P(FirstInstallationSize, IsToldBeforeTheQuestionAndDecliningWritesNothing) {
  const TSizeSource& source = GetParam();
  if (source.signedRelease && !MinisignInstalled()) GTEST_SKIP() << "minisign makes the operator's key";
  const QString folder = (*published).*source.server;
  TPublishedServer server(folder);
  MakeEmptyGame(server.Url(), source.signedRelease ? "UpdateKey=" + published->publicKey + "\r\n" : QByteArray());
  const QString told =
      source.figure ? kOpening + QStringLiteral(", ") + ByteCountText(ServedClientBytes(folder)) + QLatin1Char('.')
                    : kOpening + QLatin1Char('.');

  const TToolRun declined = Cli({QStringLiteral("--no"), QStringLiteral("update")});
  EXPECT_EQ(declined.exitCode, 1) << Output(declined);
  EXPECT_TRUE(declined.out.contains(told + QLatin1Char('\n'))) << told.toStdString() << "\n" << Output(declined);
  EXPECT_TRUE(declined.out.contains(QStringLiteral("Отмена обновления"))) << Output(declined);
  EXPECT_FALSE(QFileInfo::exists(game + QStringLiteral("/element"))) << "declined, nothing is written";
  EXPECT_FALSE(Ini().contains("FirstInstall=1")) << Ini().toStdString();

  const TToolRun status = Cli({QStringLiteral("status")});
  EXPECT_TRUE(status.out.contains(told)) << Output(status);
  EXPECT_FALSE(status.out.contains(QStringLiteral("Обновление не требуется."))) << Output(status);
}

INSTANTIATE_TEST_SUITE_P(Sources, FirstInstallationSize, ::testing::ValuesIn(kSizeSources),
                         [](const ::testing::TestParamInfo<TSizeSource>& source) { return source.param.name; });

}  // namespace
