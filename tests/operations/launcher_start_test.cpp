#include "operations/launcher_start.h"

#include "common/operation_test.h"

#include <QDir>

namespace {

using LauncherStartTest = OperationTest;

// The "count 0" case still lists a host, so ServerCount alone decides that there are no servers.
TEST_F(LauncherStartTest, WithoutUpdateServersThePlayerIsToldAndTheLauncherCloses) {
  const struct {
    const char* name;
    QByteArray settings;
  } cases[] = {{"no file", {}},
               {"no section", "[Options]\r\nVersion=3\r\n"},
               {"count 0",
                "[UpdateServers]\r\nServerCount=0\r\nUpdateServerHost_1=http:"
                "//one.example/\r\n"},
               {"negative count", "[UpdateServers]\r\nServerCount=-2\r\n"},
               {"count not a number", "[UpdateServers]\r\nServerCount=many\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(PathOf(QStringLiteral("launcher.ini")));
    // Only "no file" has null settings, since {} makes a null QByteArray; every other case writes
    // its text.
    if (!c.settings.isNull()) WriteFile(QStringLiteral("launcher.ini"), c.settings);
    ui.messages.clear();
    ui.closeRequests = 0;
    control.appClosing = false;
    EXPECT_FALSE(LoadSettingsOrClose(session, control));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Сервера обновлений не найдены")});
    EXPECT_EQ(ui.closeRequests, 1);
    EXPECT_TRUE(control.appClosing);
    EXPECT_TRUE(session.servers.list.isEmpty());
  }
}

TEST_F(LauncherStartTest, AMissingClientFolderIsToldOnlyWhenThereIsNoServerToInstallItFrom) {
  EXPECT_FALSE(ClientFolderFound(session));
  EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Папка element не найдена!\r\nВозможно "
                                                    "вы установили лаунчер не в ту папку")});
  // With a server list the update run installs the whole client.
  ui.messages.clear();
  session.servers.list.append({QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("Server1")});
  EXPECT_TRUE(ClientFolderFound(session));
  EXPECT_TRUE(ui.messages.isEmpty());
  session.servers.list.clear();
  ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("element"))));
  EXPECT_TRUE(ClientFolderFound(session));
  EXPECT_TRUE(ui.messages.isEmpty());
}

}  // namespace
