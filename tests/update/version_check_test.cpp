// The version check against a loopback update server, and the server list
// a descriptor carries.
#include "common/operation_test.h"
#include "common/test_servers.h"
#include "descriptor/descriptor_text.h"
#include "settings/settings_file.h"
#include "settings/update_servers.h"
#include "update/server_descriptor.h"
#include "update/version_check.h"

#include <httplib.h>

#include <atomic>

namespace {

// The route answers with whatever `descriptor` holds at that moment, so a test sets the string and
// then runs the check, as often as it likes. The session starts with one server and no known
// version.
class VersionCheck : public OperationTest {
 protected:
  THttpTestServer server;
  std::string descriptor;
  // Atomic because the server counts on its own thread while the test reads the number.
  std::atomic<int> requests{0};

  void SetUp() override {
    OperationTest::SetUp();
    server.Routes().Get("/up/version.ini", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      EXPECT_TRUE(req.has_param("rand"));
      res.set_content(descriptor, "text/plain");
    });
    session.servers.list = {{server.Url(QStringLiteral("up/")), QStringLiteral("Основной")}};
    session.servers.SetUrl(session.servers.list[0].IP);
    // -1 stands for "no version known"; the tests for a rejected descriptor and an unreachable
    // server expect to find it unchanged.
    session.serverVersion = -1;
    session.serverLauncherVer = 0;
  }

  // The descriptor that lists `servers` as host/name pairs.
  static std::string ServerLines(const std::vector<std::pair<QString, QString>>& servers) {
    // Keys are numbered from 1 while the vector counts from 0: a single pair gives
    // UpdateServersCount=1, UpdateServerHost_1 and UpdateServerName_1.
    std::string lines = "UpdateServersCount=" + std::to_string(servers.size()) + "\r\n";
    for (size_t i = 0; i < servers.size(); ++i) {
      lines += "UpdateServerHost_" + std::to_string(i + 1) + "=" + servers[i].first.toStdString() + "\r\n";
      lines += "UpdateServerName_" + std::to_string(i + 1) + "=" + servers[i].second.toStdString() + "\r\n";
    }
    return lines;
  }
};

}  // namespace

// A key that is absent reads as 0, and "Version =9" counts as absent because the blank becomes
// part of the key. CR, LF and CR LF each end a line.
TEST_F(VersionCheck, ReadsTheVersionsAndShowsTheServerVersion) {
  const struct {
    const char* what;
    std::string descriptor;
    int version;
    int launcher;
  } cases[] = {
      {"plain", "Version=12\r\nLauncherVer=6\r\n", 12, 6},
      {"lower-case keys, lone LF", "version=7\nlauncherver=3", 7, 3},
      {"first line of a key counts", "[Update]\rVersion=4\rVersion=5\r", 4, 0},
      {"blank before the equals sign", "Version =9\r\nLauncherVer=2\r\n", 0, 2},
  };
  for (const auto& c : cases) {
    descriptor = c.descriptor;
    ui.logPieces.clear();
    ASSERT_TRUE(CheckServerVersion(context)) << c.what;
    EXPECT_EQ(session.serverVersion, c.version) << c.what;
    EXPECT_EQ(session.serverLauncherVer, c.launcher) << c.what;
    // The announcement and its result share one log line, so the last line holds both texts while
    // the last piece is just the coloured result.
    EXPECT_EQ(ui.LogLines().last(), QStringLiteral("Проверка обновлений...версия %1").arg(c.version)) << c.what;
    EXPECT_EQ(ui.logPieces.last().color, NumberColor);
  }
}

TEST_F(VersionCheck, OnlyOneTo399CharactersAreADescriptor) {
  // The head is 11 characters long, so 388 fillers reach the accepted 399 and 389 reach the
  // rejected 400.
  const std::string head = "Version=3\r\n";
  const struct {
    const char* what;
    std::string descriptor;
    int version;
  } cases[] = {
      {"399 characters", head + std::string(399 - head.size(), 'x'), 3},
      {"400 characters", head + std::string(400 - head.size(), 'x'), -1},
      {"empty", "", -1},
  };
  for (const auto& c : cases) {
    descriptor = c.descriptor;
    // The accepted case leaves 3 behind; without this reset the rejected ones could not show that
    // they set nothing. The check returns true for them all the same.
    session.serverVersion = -1;
    ASSERT_TRUE(CheckServerVersion(context)) << c.what;
    EXPECT_EQ(session.serverVersion, c.version) << c.what;
  }
}

TEST_F(VersionCheck, TestVersionAsksTheServerNothing) {
  // A test version takes the place of the server's answer: it becomes the server version directly
  // and the request counter stays at 0.
  session.options.TestVersion = 5;
  ASSERT_TRUE(CheckServerVersion(context));
  EXPECT_EQ(session.serverVersion, 5);
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(ui.LogLines().last(), QStringLiteral("Тестирование обновления 5"));
}

TEST_F(VersionCheck, ValueThatIsNoNumberEndsTheRun) {
  // A value that is present but not a number throws, unlike a missing key, which reads as 0.
  descriptor = "Version=twelve\r\n";
  EXPECT_THROW(CheckServerVersion(context), EVersionValueError);
}

TEST_F(VersionCheck, NewServerListIsTakenOverAndStored) {
  const QString first = session.servers.CurrentUrl();
  const QString second = server.Url(QStringLiteral("mirror/"));
  session.servers.list.append({second, QStringLiteral("Запасной")});
  session.servers.list.append({QStringLiteral("http://127.0.0.1:1/old/"), QStringLiteral("Старый")});
  // Only the index moves to the third entry. SetUrl is not called, so the check still asks the
  // "up/" address, where the descriptor is served.
  session.servers.currentIndex = 2;
  descriptor = "Version=2\r\n" + ServerLines({{second, "Mirror"}, {first, "Main"}});
  ASSERT_TRUE(CheckServerVersion(context));

  ASSERT_EQ(session.servers.list.size(), 2);
  EXPECT_EQ(session.servers.list[0].IP, second);
  EXPECT_EQ(session.servers.list[1].name, QStringLiteral("Main"));
  // The old index 2 lies outside the new list of two, so the choice returns to the first entry and
  // the current address follows it.
  EXPECT_EQ(session.servers.currentIndex, 0);
  EXPECT_EQ(session.servers.CurrentUrl(), second);
  const QString ini = QString::fromLatin1(ReadFile(QStringLiteral("launcher.ini")));
  EXPECT_TRUE(ini.contains(QStringLiteral("ServerCount=2")));
  // The file numbers servers from 1, so list[0] is stored under _1 and "Main", which is list[1],
  // under _2.
  EXPECT_TRUE(ini.contains(QStringLiteral("UpdateServerHost_1=") + second));
  EXPECT_TRUE(ini.contains(QStringLiteral("UpdateServerName_2=Main")));
}

TEST_F(VersionCheck, SameListOrNoListWritesNothing) {
  const struct {
    const char* what;
    std::string servers;
  } cases[] = {
      {"the same servers", ServerLines({{session.servers.CurrentUrl(), "Основной"}})},
      {"no server count", ""},
      {"a count of zero", "UpdateServersCount=0\r\n"},
      {"a count and no hosts", "UpdateServersCount=1\r\nUpdateServerName_1=Основной\r\n"},
  };
  for (const auto& c : cases) {
    // The same list must compare equal byte for byte: the name arrives one
    // character per byte, as the launcher reads descriptors.
    const QByteArray name = QStringLiteral("Основной").toUtf8();
    // The eight Cyrillic letters take 16 bytes in UTF-8, so this name has 16 characters. The
    // eight-character name from SetUp would differ from the descriptor's and make the list count
    // as new.
    session.servers.list = {{session.servers.CurrentUrl(), QString::fromLatin1(name)}};
    descriptor = "Version=1\r\n" + c.servers;
    ASSERT_TRUE(CheckServerVersion(context)) << c.what;
    // launcher.ini does not exist beforehand, so its absence proves that nothing was stored.
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("launcher.ini")))) << c.what;
    EXPECT_EQ(session.servers.list.size(), 1) << c.what;
    EXPECT_EQ(session.serverVersion, 1) << c.what;
  }
}

TEST_F(VersionCheck, UnreachableServerAsksAndThenGivesNoVersion) {
  session.servers.SetUrl(QStringLiteral("http://127.0.0.1:%1/up/").arg(ClosedLoopbackPort()));
  // The answer has to be queued before the check runs, since the question comes up inside the
  // call. Declining ends the attempts after one question, yet the check still returns true.
  ui.ScriptAnswer(false);
  ASSERT_TRUE(CheckServerVersion(context));
  EXPECT_EQ(session.serverVersion, -1);
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_TRUE(ui.questions[0].text.startsWith(QStringLiteral("Ошибка загрузки данных\r\n")));
}
