// The download calls against loopback servers, with the recording front end
// in place of the window: what the player sees, what the log file gets, and
// what lands on disk.
#include "common/launcher_test.h"
#include "common/test_servers.h"
#include "launcher/update_servers.h"
#include "net/download_calls.h"
#include "net/transfer_state.h"
#include "settings/log_file.h"
#include "settings/shell_values.h"

#include <httplib.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QTimer>

#include <mutex>

namespace {

QByteArray Packed(const QByteArray& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.constData()),
            static_cast<uLong>(content.size()), 9);
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

class DownloadCalls : public LauncherTest {
 protected:
  THttpTestServer server;
  std::mutex seenLock;
  std::vector<std::string> seen;  // request targets, query included

  void SetUp() override {
    LauncherTest::SetUp();
    server.Routes().set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard<std::mutex> lock(seenLock);
      seen.push_back(req.target);
    });
    Serve("/up/element/packed.bin", Packed("packed content"));
    Serve("/up/plain.txt", "plain content");
    Serve("/up/version.ini", "Version=12\r\nLauncherVer=6\r\n");
    Serve("/up/empty", "");
    server.Routes().Get("/up/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/up"); });
    ServerList = {{server.Url(QStringLiteral("up/")), QStringLiteral("Основной")}};
    UpdateUrl = ServerList[0].IP;
  }

  void Serve(const std::string& path, const QByteArray& body) {
    const std::string bytes = body.toStdString();
    server.Routes().Get(path, [bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content(bytes, "application/octet-stream");
    });
  }

  QStringList Log() const { return ui.LogLines(); }
  QString LogFileText() const {
    const QByteArray bytes = ReadFile(QStringLiteral("launcher.log"));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  }
};

}  // namespace

TEST_F(DownloadCalls, FileCallsStoreWhatTheServerSent) {
  ASSERT_TRUE(DownloadZipped(QStringLiteral("element\\packed.bin"), LauncherDir + "update\\new\\a.bin",
                             QStringLiteral(" (5%)"), true));
  EXPECT_EQ(ReadFile(QStringLiteral("update/new/a.bin")), QByteArray("packed content"));
  EXPECT_EQ(ui.statusTexts.last(), QStringLiteral("a.bin (5%)"));

  ASSERT_TRUE(DownloadFile(true, QStringLiteral("plain.txt"), LauncherDir + "plain.txt", false));
  ASSERT_TRUE(DownloadFile(true, QStringLiteral("plain.txt"), LauncherDir + "plain.txt", false));
  EXPECT_EQ(ReadFile(QStringLiteral("plain.txt")), QByteArray("plain content"));  // replaced, not appended

  ASSERT_TRUE(DownloadFile(false, server.Url(QStringLiteral("up/empty")), LauncherDir + "empty", false));
  EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("empty"))));
  EXPECT_TRUE(ui.questions.isEmpty());
}

TEST_F(DownloadCalls, MemberStaysPackedAndItsSizeIsMeasured) {
  TMemoryStream buffer;
  uint32_t size = 99;
  ASSERT_TRUE(DownloadPckMember(QStringLiteral("element\\packed.bin"), QStringLiteral("models\\x.bin"), QString(),
                                size, buffer));
  EXPECT_EQ(buffer.Bytes(), Packed("packed content"));
  EXPECT_EQ(size, 14u);

  // Bytes that do not inflate are no error: the size is 0 and the caller decides.
  ASSERT_TRUE(DownloadPckMember(QStringLiteral("plain.txt"), QStringLiteral("x"), QString(), size, buffer));
  EXPECT_EQ(buffer.Bytes(), QByteArray("plain content"));
  EXPECT_EQ(size, 0u);
}

TEST_F(DownloadCalls, MissingFileIsReportedAndTheTargetLeftEmpty) {
  ui.ScriptAnswer(false);
  ui.ScriptAnswer(false);
  EXPECT_FALSE(DownloadZipped(QStringLiteral("element\\absent.bin"), LauncherDir + "z.bin", QString(), true));
  EXPECT_FALSE(DownloadFile(true, QStringLiteral("absent.exe"), LauncherDir + "f.exe", false));

  EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("z.bin"))));
  EXPECT_EQ(ReadFile(QStringLiteral("z.bin")), QByteArray());
  const QStringList log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Ошибка загрузки файла z.bin"))) << log.join('|').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("HTTP/1.1 404 Not Found")));
  EXPECT_TRUE(log.join('|').contains(QStringLiteral("отменено|HTTP/1.1 404 Not Found")));  // the plain file worker
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки файла z.bin\r\nHTTP/1.1 404 Not Found"));
  EXPECT_EQ(ui.taskbarState, TTaskbarState::Error);
  EXPECT_TRUE(LogFileText().contains(QStringLiteral("Url: ") + UpdateUrl + "element/absent.bin?rand="));
}

TEST_F(DownloadCalls, BrokenConnectionsAreTimeouts) {
  TRawServer silent(TRawServer::TBehaviour::CloseWithoutAnswer);
  TRawServer cut(TRawServer::TBehaviour::CloseMidBody);
  TFullBacklogListener full;
  const struct {
    const char* what;
    QString url;
    QString headline;
    QByteArray stored;
  } cases[] = {
      {"closed without an answer", silent.Url(QStringLiteral("f")), QStringLiteral("Таймаут соединения"), {}},
      {"closed in the middle", cut.Url(QStringLiteral("f")), QStringLiteral("Таймаут соединения"), "0123456789"},
      {"connect never completes", full.Url(QStringLiteral("f")), QStringLiteral("Таймаут получения данных"), {}},
  };
  for (const auto& c : cases) {
    ui.logPieces.clear();
    ui.ScriptAnswer(false);
    UpdateUrl = c.url.chopped(1);
    EXPECT_FALSE(DownloadZipped(QStringLiteral("f"), LauncherDir + "t.bin", QString(), false)) << c.what;
    EXPECT_EQ(ReadFile(QStringLiteral("t.bin")), c.stored) << c.what;
    EXPECT_TRUE(Log().contains(c.headline)) << c.what;
    EXPECT_TRUE(LogFileText().contains(c.headline + "\r\rUrl: " + UpdateUrl + "f?rand=")) << c.what;
  }
}

TEST_F(DownloadCalls, BodyThatDoesNotUnpackIsKeptAndCountsAsFailed) {
  ui.ScriptAnswer(false);
  EXPECT_FALSE(DownloadZipped(QStringLiteral("plain.txt"), LauncherDir + "p.txt", QString(), true));
  EXPECT_EQ(ReadFile(QStringLiteral("p.txt")), QByteArray("plain content"));
  EXPECT_TRUE(Log().contains(QStringLiteral("Ошибка распаковки файла p.txt")));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_TRUE(ui.questions[0].text.startsWith(QStringLiteral("Ошибка загрузки файла p.txt\r\n")));
}

TEST_F(DownloadCalls, RedirectIsAnErrorNotFollowed) {
  ui.ScriptAnswer(false);
  EXPECT_FALSE(DownloadFile(true, QStringLiteral("moved"), LauncherDir + "m", false));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_TRUE(ui.questions[0].text.contains(QStringLiteral("302"))) << ui.questions[0].text.toStdString();
}

TEST_F(DownloadCalls, RetryAfterAServerSwitchGoesToTheNextServer) {
  ServerList = {{QStringLiteral("http://127.0.0.1:%1/up/").arg(ClosedLoopbackPort()), QStringLiteral("Первый")},
                {server.Url(QStringLiteral("up/")), QStringLiteral("Второй")}};
  CurrentServerIndex = 0;
  UpdateUrl = ServerList[0].IP;
  ui.ScriptAnswer(true, [] { SwitchToNextServer(); });
  TMemoryStream buffer;
  uint32_t size = 0;
  ASSERT_TRUE(DownloadPckMember(QStringLiteral("element\\packed.bin"), QStringLiteral("m"), QString(), size, buffer));
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(CurrentServerIndex, 1);
  EXPECT_TRUE(Log().contains(QStringLiteral("Продолжаем проверку...")));
  std::lock_guard<std::mutex> lock(seenLock);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("/up/element/packed.bin?rand=", 0), 0u) << seen[0];
}

TEST_F(DownloadCalls, DecliningLeavesTheMemberSizeAtZero) {
  ui.ScriptAnswer(false);
  TMemoryStream buffer;
  uint32_t size = 77;
  EXPECT_FALSE(DownloadPckMember(QStringLiteral("absent"), QStringLiteral("m"), QString(), size, buffer));
  EXPECT_EQ(size, 0u);
}

TEST_F(DownloadCalls, StopDuringATransferEndsItWithoutAQuestion) {
  server.Routes().Get("/up/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sink.write(std::string(1000, 's').data(), 1000);
    });
  });
  // The player presses Stop while the transfer runs; the stop is confirmed.
  QTimer::singleShot(200, [] { Cancelled = true; });
  EXPECT_FALSE(DownloadFile(true, QStringLiteral("slow"), LauncherDir + "slow.bin", false));
  EXPECT_TRUE(ui.questions.isEmpty());
  EXPECT_TRUE(Log().join('|').contains(QStringLiteral("отменено")));
}

TEST_F(DownloadCalls, TextAnswersAreOneCharacterPerByte) {
  Serve("/up/bytes", QByteArray("\xC0\x41", 2));
  EXPECT_EQ(DownloadText(UpdateUrl + "bytes"), QString(QChar(0xC0)) + QLatin1Char('A'));
  EXPECT_EQ(DownloadText(UpdateUrl + "version.ini?rand=1"), QStringLiteral("Version=12\r\nLauncherVer=6\r\n"));
}

TEST_F(DownloadCalls, MissingTextIsNotFoundAndDecliningGivesNoText) {
  ui.ScriptAnswer(false);
  EXPECT_EQ(DownloadText(UpdateUrl + "absent.ini"), QString());
  ASSERT_FALSE(ui.logPieces.isEmpty());
  EXPECT_EQ(ui.logPieces.last().text, QStringLiteral("ресурс не найден"));
  EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
  EXPECT_FALSE(ui.logPieces.last().newLine);
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки данных\r\nHTTP/1.1 404 Not Found"));
}

TEST_F(DownloadCalls, SilentTextServerIsCutOffByTheWatchdog) {
  TRawServer mute(TRawServer::TBehaviour::NeverAnswer);
  TextResult = QStringLiteral("left over from an earlier answer");
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(DownloadText(mute.Url(QStringLiteral("version.ini"))), QString());
  EXPECT_GE(clock.elapsed(), 4000);
  EXPECT_TRUE(ui.questions.isEmpty());
}
