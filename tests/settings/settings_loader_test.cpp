/*
 * Checks how launcher.ini becomes the session's state. A test writes the file as raw bytes into
 * the fixture's folder, calls LoadSettings on the fixture's session and looks at the options, the
 * server list, the debug mode or the log file that result. The table tests load several files into
 * the same session one after another, so they also need a load to replace what the previous one
 * left there.
 */
#include "settings/settings_loader.h"

#include "common/launcher_folder_test.h"
#include "descriptor/descriptor_text.h"
#include "settings/settings_file.h"

#include <QFileInfo>

namespace {

class SettingsLoaderTest : public LauncherFolderTest {
 protected:
  void WriteSettings(const QByteArray& text) { WriteFile(QStringLiteral("launcher.ini"), text); }
  // The fixed part ends inside [UpdateServers], so `extra` may go on with keys of that section,
  // such as CurrentServer, or open a new one with "[Options]". The first name is in code page 1251
  // to show that the file is not read as UTF-8.
  static QByteArray Servers(const QByteArray& extra) {
    return "[UpdateServers]\r\nServerCount=3\r\n"
           "UpdateServerHost_1=http://one.example/up/"
           "\r\nUpdateServerName_1=\xCE\xE4\xE8\xED\r\n"  // "Один" in code page
                                                          // 1251
           "UpdateServerHost_2=http://two.example/up/"
           "\r\nUpdateServerName_2=Two\r\n"
           "UpdateServerHost_3=http://three.example/up/"
           "\r\nUpdateServerName_3=Three\r\n" +
           extra;
  }
};

TEST_F(SettingsLoaderTest, ReadsTheOptionsWithTheirDefaults) {
  // Numbers come in two hexadecimal spellings here: 0x10 is read as 16 and $A as 10. TestVersion,
  // CheckFails, WineCommand and Debug are left out, so the checks on them below show the defaults.
  WriteSettings(Servers("") +
                "[Options]\r\nVersion=0x10\r\nGuildIconVer=$"
                "A\r\nFirstRun=1\r\nHandInstall=1\r\n"
                "HandInstallDir=C:\\\xC8\xE3\xF0\xFB\r\n");
  ASSERT_TRUE(LoadSettings(session));
  EXPECT_EQ(session.clientVersion, 16);
  EXPECT_EQ(session.options.TestVersion, 0);
  EXPECT_EQ(session.options.GuildIconVer, 10);
  EXPECT_EQ(session.options.FirstRun, 1);
  EXPECT_EQ(session.options.CheckFails, 0);
  EXPECT_TRUE(session.options.HandInstall);
  EXPECT_EQ(session.options.HandInstallDir, QStringLiteral("C:\\Игры"));
  EXPECT_EQ(session.options.WineCommand, QStringLiteral("wine"));
  EXPECT_FALSE(session.debugMode);
  // Leaving out optional keys is no reason to bother the player with a message.
  EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(SettingsLoaderTest, BuildsTheServerListAndSelectsTheCurrentServer) {
  // CurrentServer counts from 1 and the index from 0, so 2 selects index 1. A number outside 1 to
  // 3, a word or a missing key selects the first server; 5 is not pulled down to the last one.
  const struct {
    const char* currentServer;
    int index;
  } cases[] = {{"", 0},
               {"CurrentServer=2\r\n", 1},
               {"CurrentServer=3\r\n", 2},
               {"CurrentServer=5\r\n", 0},
               {"CurrentServer=0\r\n", 0},
               {"CurrentServer=-1\r\n", 0},
               {"CurrentServer=second\r\n", 0}};
  for (const auto& c : cases) {
    WriteSettings(Servers(c.currentServer));
    ASSERT_TRUE(LoadSettings(session));
    // The size stays 3 on each pass, which holds only if a load empties the list before filling
    // it. The assertion also guards the indexing below.
    ASSERT_EQ(session.servers.list.size(), 3);
    EXPECT_EQ(session.servers.list[0].name, QStringLiteral("Один"));
    EXPECT_EQ(session.servers.list[2].IP, QStringLiteral("http://three.example/up/"));
    EXPECT_EQ(session.servers.currentIndex, c.index) << c.currentServer;
    EXPECT_EQ(session.servers.CurrentUrl(), session.servers.list[c.index].IP) << c.currentServer;
  }
}

TEST_F(SettingsLoaderTest, AServerWhoseKeysAreMissingIsLocalhost) {
  // The count promises two servers, but the file has just the host of the first. Entries are made
  // by the count, and the gaps in them are filled.
  WriteSettings(
      "[UpdateServers]\r\nServerCount=2\r\nUpdateServerHost_1=http://"
      "one.example/\r\n");
  ASSERT_TRUE(LoadSettings(session));
  ASSERT_EQ(session.servers.list.size(), 2);
  EXPECT_EQ(session.servers.list[0].name, QStringLiteral("localhost"));
  EXPECT_EQ(session.servers.list[1].IP, QStringLiteral("localhost"));
  EXPECT_EQ(session.servers.list[1].name, QStringLiteral("localhost"));
}

// Request paths are appended to a server's address: one written without its
// final "/" gets it, or every request would miss the server's folder.
TEST_F(SettingsLoaderTest, AServerAddressWithoutItsFinalSlashGetsIt) {
  WriteSettings(
      "[UpdateServers]\r\nServerCount=3\r\nUpdateServerHost_1=http://one.example\r\n"
      "UpdateServerHost_2=https://two.example/up\r\nUpdateServerHost_3=https://three.example/up/\r\n");
  ASSERT_TRUE(LoadSettings(session));
  ASSERT_EQ(session.servers.list.size(), 3);
  EXPECT_EQ(session.servers.list[0].IP, QStringLiteral("http://one.example/"));
  EXPECT_EQ(session.servers.list[1].IP, QStringLiteral("https://two.example/up/"));
  EXPECT_EQ(session.servers.list[2].IP, QStringLiteral("https://three.example/up/"));
  // The current address comes with the added slash too, so a request path can be appended to it
  // directly.
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://one.example/"));
}

TEST_F(SettingsLoaderTest, OnlyDebugOneTurnsTracingOnAndStartsAFreshLog) {
  const struct {
    const char* debug;
    bool debugMode;
  } cases[] = {{"Debug=1\r\n", true}, {"Debug=0x1\r\n", true}, {"Debug=2\r\n", false}, {"", false}};
  for (const auto& c : cases) {
    // Written anew for each case, because a load with tracing on removes it.
    WriteFile(QStringLiteral("launcher.log"), "old lines");
    WriteSettings(Servers("[Options]\r\n" + QByteArray(c.debug)));
    ASSERT_TRUE(LoadSettings(session));
    EXPECT_EQ(session.debugMode, c.debugMode) << c.debug;
    // The old log goes exactly when tracing is turned on. The check also needs the load itself to
    // log nothing in that mode, or the file would be back.
    EXPECT_EQ(QFileInfo::exists(PathOf(QStringLiteral("launcher.log"))), !c.debugMode) << c.debug;
  }
}

TEST_F(SettingsLoaderTest, TheWineRunnerCanBeNamed) {
  // An empty value counts as a missing one, and blanks around a path are cut off.
  const struct {
    const char* line;
    const char* runner;
  } cases[] = {{"", "wine"},
               {"WineCommand=\r\n", "wine"},
               {"WineCommand= /opt/wine-8/bin/wine64 \r\n", "/opt/wine-8/bin/wine64"}};
  for (const auto& c : cases) {
    WriteSettings(Servers("[Options]\r\n" + QByteArray(c.line)));
    ASSERT_TRUE(LoadSettings(session));
    EXPECT_EQ(session.options.WineCommand, QString::fromUtf8(c.runner)) << c.line;
  }
}

TEST_F(SettingsLoaderTest, TheGameServerAndTheWebAddressesCanBeNamed) {
  const struct {
    const char* key;
    // A pointer to the member lets one loop check seven options; `session.options.*c.field` reads
    // the one that the row names.
    QString TLauncherOptions::*field;
    const char* builtIn;
  } cases[] = {{"GameServerAddress", &TLauncherOptions::GameServerAddress, "game.mirvane.ru"},
               {"NewsPageUrl", &TLauncherOptions::NewsPageUrl, "https://mirvane.ru/launcher.php"},
               {"SiteUrl", &TLauncherOptions::SiteUrl, "https://mirvane.ru/"},
               {"ForumUrl", &TLauncherOptions::ForumUrl, "https://forum.mirvane.ru/"},
               {"RegistrationUrl", &TLauncherOptions::RegistrationUrl, "https://account.mirvane.ru/register.php"},
               {"AccountUrl", &TLauncherOptions::AccountUrl, "https://account.mirvane.ru/"},
               {"GuildIconService", &TLauncherOptions::GuildIconService, "https://mirvane.ru"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const QByteArray key(c.key);
    // The key is first left out and then given without a value; both must lead to the built-in
    // address.
    for (const QByteArray& line : {QByteArray(), key + "=\r\n"}) {
      WriteSettings(Servers("[Options]\r\n" + line));
      ASSERT_TRUE(LoadSettings(session));
      EXPECT_EQ(session.options.*c.field, QString::fromUtf8(c.builtIn)) << line.constData();
    }
    // The same value is given to each key, so it is seen to be taken as written apart from the
    // blanks around it: it is neither checked against the kind of address nor given a final slash.
    WriteSettings(Servers("[Options]\r\n" + key + "= http://127.0.0.1:8080/x \r\n"));
    ASSERT_TRUE(LoadSettings(session));
    EXPECT_EQ(session.options.*c.field, QStringLiteral("http://127.0.0.1:8080/x"));
  }
}

TEST_F(SettingsLoaderTest, ADamagedServerCountDoesNotExhaustMemory) {
  // The count is the largest 32-bit signed number; making that many entries would use up the
  // memory, so the list has to stop at MaxServerCount.
  WriteSettings("[UpdateServers]\r\nServerCount=2147483647\r\nCurrentServer=1000\r\n");
  ASSERT_TRUE(LoadSettings(session));
  EXPECT_EQ(session.servers.list.size(), MaxServerCount);
  // Counting from 1, CurrentServer=1000 means index 999, so this line ties MaxServerCount to 1000.
  // Whoever changes the limit has to change the number in the text above as well.
  EXPECT_EQ(session.servers.currentIndex, MaxServerCount - 1);
}

}  // namespace
