// mirvane-cli against update servers that are broken or hostile: answers
// without end, answers cut short, answers that trickle, a first server that
// is down. The real program runs in a game folder at update 1; the server is
// the one mirvane-publish made, with one of its files answered otherwise.
// However the server behaves, the game folder keeps nothing of a refused
// answer, the client stays as it was, and the player is told what happened.
#include "catalog/server_path.h"
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "common/file_size_limit.h"
#include "common/stand_in_launcher.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

QString Element(const QString& root, const QString& file) { return root + QStringLiteral("/element/") + file; }

// Where the server keeps the client file `path` (relative to element\).
QString Served(const QString& path) {
  return QStringLiteral("element/") + EncodeServerPath(path.toLower()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The window's program in a game folder, which a self-update replaces.
#ifdef _WIN32
const QString kLauncherName = QStringLiteral("/launcher.exe");
#else
const QString kLauncherName = QStringLiteral("/launcher");
#endif

QByteArray Noise(qsizetype size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random.bounded(256));
  return bytes;
}

// Update 2 changes a member and a loose file; the loose file does not pack,
// so that its content is as large as what the server sends.
void WriteClient(const QString& root, int step) {
  WriteArchive(Element(root, QStringLiteral("configs.pck")),
               {{QStringLiteral("configs\\settings.ini"), "settings of update " + QByteArray::number(step)}});
  WriteBytes(Element(root, QStringLiteral("video.bin")), Noise(step == 1 ? 1000 : 3 * 1024 * 1024, step));
}

// The server of updates 1 and 2 with a newer launcher, and the client of
// update 1, made once: publishing costs.
struct TPublished {
  QTemporaryDir dir;
  QString client = dir.filePath(QStringLiteral("client"));
  QString firstClient = dir.filePath(QStringLiteral("first"));
  QString server = dir.filePath(QStringLiteral("server"));
};

// An answer without end: blocks of `block` for as long as the launcher reads.
void ServeEndless(httplib::Server& routes, const std::string& path, QByteArray block) {
  routes.Get(path, [block](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [block](size_t, httplib::DataSink& sink) {
      return sink.write(block.constData(), static_cast<size_t>(block.size()));
    });
  });
}

class HostileServer : public ::testing::Test {
 protected:
  static inline std::unique_ptr<TPublished> published;

  static void SetUpTestSuite() {
    if (published) return;
    published = std::make_unique<TPublished>();
    TPublished& p = *published;
    PublishSteps(p.client, p.server, 2, WriteClient, p.firstClient);
    const QString launcher = p.dir.filePath(QStringLiteral("new-launcher"));
    WriteBytes(launcher, StandInLauncher(1000000));
    PublishLauncher(p.server, p.client, launcher, QStringLiteral("7"));
  }

  QTemporaryDir dir;
  const QString game = dir.filePath(QStringLiteral("game"));
  const QString server = dir.filePath(QStringLiteral("server"));

  // A copy of the published server, for a test to answer some of it itself.
  void SetUp() override {
    ASSERT_TRUE(published);
    CopyFolder(published->server, server);
  }

  // The game folder at update 1, updated from `servers`, with the window's
  // program in it when `withLauncher`.
  void MakeGame(const QStringList& servers, const QByteArray& options = {}, bool withLauncher = false) {
    CopyFolder(published->firstClient, game);
    WriteGameSettings(game, servers, "Version=1\r\nGuildIconService=off\r\n" + options);
    if (!withLauncher) return;
    WriteBytes(game + kLauncherName, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(game + kLauncherName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // The server file at `path` is answered by the test's own routes.
  void Unpublish(const QString& path) { ASSERT_TRUE(QFile::remove(server + QLatin1Char('/') + path)); }

  TToolRun Run(const QString& command, const QStringList& more = {}) {
    return RunCli(game, more + QStringList{QStringLiteral("--yes"), QStringLiteral("--retries"),
                                           QStringLiteral("0"), command});
  }

  QMap<QString, QByteArray> GameBytes() const {
    QMap<QString, QByteArray> files = FolderBytes(game);
    files.remove(QStringLiteral("launcher.log"));
    files.remove(QStringLiteral("launcher.ini"));
    return files;
  }
  QString Log() const {
    return QStringDecoder(QStringDecoder::Utf16LE)(ReadBytes(game + QStringLiteral("/launcher.log")));
  }
  QByteArray Ini() const { return ReadBytes(game + QStringLiteral("/launcher.ini")); }
};

// An answer without end, for each kind of file an update fetches: the
// launcher cuts it off at the bound of its kind (or as soon as it can be
// nothing of use), keeps nothing of it and installs nothing.
TEST_F(HostileServer, AnEndlessAnswerIsCutOffAndNothingOfItIsKept) {
  const struct {
    const char* name;
    QString path;      // the server file answered without end
    QString command;
    bool withLauncher;
    QString told;      // what the player reads
    QString kept;      // the game file that stays as it was; empty: every one
  } cases[] = {
      {"update list", QStringLiteral("update2.list"), QStringLiteral("update"), false,
       QStringLiteral("прислал больше данных, чем ожидалось"), {}},
      {"full list", QStringLiteral("md5files.list"), QStringLiteral("check"), false,
       QStringLiteral("прислал больше данных, чем ожидалось"), {}},
      {"launcher", QStringLiteral("launcher.exe"), QStringLiteral("update"), true,
       QStringLiteral("прислал больше данных, чем ожидалось"), kLauncherName.mid(1)},
      {"member", Served(QStringLiteral("configs\\settings.ini")), QStringLiteral("update"), false,
       QStringLiteral("Не установлен файл configs\\settings.ini"), QStringLiteral("element/configs.pck")},
      {"loose file", Served(QStringLiteral("video.bin")), QStringLiteral("update"), false,
       QStringLiteral("Не установлен файл video.bin"), QStringLiteral("element/video.bin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.remove();
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    CopyFolder(published->server, server);
    Unpublish(c.path);
    TPublishedServer served(server);
    ServeEndless(served.Routes(), "/" + c.path.toStdString(), Noise(64 * 1024, 5));
    MakeGame({served.Url()}, {}, c.withLauncher);
    const QMap<QString, QByteArray> before = GameBytes();

    const TToolRun run = Run(c.command);
    EXPECT_EQ(run.exitCode, 1) << Output(run);
    EXPECT_TRUE(run.out.contains(c.told)) << Output(run);
    const QMap<QString, QByteArray> after = GameBytes();
    EXPECT_EQ(after.keys(), before.keys()) << "nothing of the answer is kept";
    for (const QString& file : before.keys()) {
      if (!c.kept.isEmpty() && file != c.kept) continue;
      EXPECT_TRUE(after.value(file) == before.value(file)) << "not installed: " << file.toStdString();
    }
    EXPECT_TRUE(Ini().contains("Version=1\r\n")) << Ini().toStdString();
  }
}

// An answer cut short of its Content-Length is no answer, also once the
// retries have run out: a cut version.ini must not pass for an older
// version ("Обновление не требуется.").
TEST_F(HostileServer, ACutDescriptorIsNeverTaken) {
  Unpublish(QStringLiteral("version.ini"));
  TPublishedServer served(server);
  served.Routes().Get("/version.ini", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(400, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection breaks after the beginning
      const std::string beginning = "[Info]\r\nVersion=1\r\n";
      sink.write(beginning.data(), beginning.size());
      return true;
    });
  });
  MakeGame({served.Url()});
  const QMap<QString, QByteArray> before = GameBytes();

  const TToolRun run = Run(QStringLiteral("update"));
  EXPECT_EQ(run.exitCode, 1) << Output(run);
  EXPECT_FALSE(run.out.contains(QStringLiteral("Обновление не требуется."))) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("прервано до конца ответа"))) << Output(run);
  EXPECT_EQ(GameBytes(), before);
}

// A member that trickles in, a byte a second, has stalled once less than
// 1 KiB came within StallSeconds: it is told as a server that stopped
// answering, and launcher.log says how little came.
TEST_F(HostileServer, ATricklingAnswerHasStalled) {
  const QString member = Served(QStringLiteral("configs\\settings.ini"));
  Unpublish(member);
  TPublishedServer served(server);
  served.Routes().Get("/" + member.toStdString(), [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return sink.write("x", 1);
    });
  });
  MakeGame({served.Url()}, "StallSeconds=2\r\n");
  const QMap<QString, QByteArray> before = GameBytes();

  const TToolRun run = Run(QStringLiteral("update"));
  EXPECT_EQ(run.exitCode, 1) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("перестал отвечать"))) << Output(run);
  EXPECT_TRUE(Log().contains(QStringLiteral("less than 1024 bytes arrived in 2 s"))) << Log().toStdString();
  EXPECT_EQ(GameBytes(), before);
}

// With two servers and the first one down, the retry goes to the second
// one: the version check and every file after it are asked there.
TEST_F(HostileServer, TheRetryAsksTheNextServer) {
  THttpTestServer down;
  std::atomic<int> downRequests{0};
  down.Routes().set_pre_routing_handler([&downRequests](const httplib::Request&, httplib::Response& res) {
    ++downRequests;
    res.status = 503;
    return httplib::Server::HandlerResponse::Handled;
  });
  std::atomic<int> upRequests{0};
  TPublishedServer up(server);
  up.Routes().set_pre_routing_handler([&upRequests](const httplib::Request&, httplib::Response&) {
    ++upRequests;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  MakeGame({down.Url(QString()), up.Url()});

  const TToolRun run = RunCli(game, {QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("1"),
                                     QStringLiteral("update")});
  EXPECT_EQ(run.exitCode, 0) << Output(run);
  EXPECT_EQ(downRequests, 1) << "the first server is asked once";
  EXPECT_GT(upRequests, 0) << "the retry goes to the second server";
  EXPECT_TRUE(Ini().contains("Version=2\r\n")) << Ini().toStdString();
}

#if MIRVANE_TEST_FULL_DISK
// A disk that fills while a loose file is written is told as a full disk,
// with what to free, and launcher.log keeps the system's own words.
TEST_F(HostileServer, AFullDiskIsToldAsOneForALooseFile) {
  TPublishedServer served(server);
  MakeGame({served.Url()});
  const QByteArray oldVideo = ReadBytes(Element(game, QStringLiteral("video.bin")));
  TToolRun run;
  {
    TFileSizeLimit full(1024 * 1024);
    run = Run(QStringLiteral("update"));
  }
  EXPECT_EQ(run.exitCode, 1) << Output(run);
  EXPECT_TRUE(run.out.contains(QStringLiteral("Не хватает места на диске с папкой игры: освободите не меньше")))
      << Output(run);
  EXPECT_FALSE(run.out.contains(QStringLiteral("Stream write error"))) << Output(run);
  EXPECT_TRUE(Log().contains(QStringLiteral("File too large"))) << Log().toStdString();
  EXPECT_FALSE(Log().contains(QStringLiteral("the content differs from the list's sum"))) << Log().toStdString();
  EXPECT_EQ(ReadBytes(Element(game, QStringLiteral("video.bin"))), oldVideo) << "the old file stays";
  EXPECT_FALSE(QFile::exists(Element(game, QStringLiteral("video.bin.mirvane-part"))));
}
#endif

}  // namespace
