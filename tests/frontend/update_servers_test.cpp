/*
 * Checks how an update server is chosen and how the choice is kept. The index in the session
 * counts from 0 while CurrentServer in launcher.ini counts from 1, so the stored number is one
 * higher. A pick or a switch changes the session and the file, AskRetry leaves in servers.switched
 * whether the dialog changed the server, and a failed write leaves the session's choice in force.
 */
#include "settings/update_servers.h"

#include "common/launcher_folder_test.h"
#include "frontend/dialogs.h"
#include "frontend/retry_question.h"
#include "frontend/uncaught_errors.h"
#include "settings/ini_file.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/settings_loader.h"

namespace {

class UpdateServersTest : public LauncherFolderTest {
 protected:
  // CurrentServer=3 becomes index 2, the last of the three servers, which the tests below take as
  // their starting point. The file has to be written before LoadSettings reads it.
  void SetUp() override {
    LauncherFolderTest::SetUp();
    WriteFile(QStringLiteral("launcher.ini"),
              "[UpdateServers]\r\nServerCount=3\r\nCurrentServer=3\r\n"
              "UpdateServerHost_1=http://one.example/\r\nUpdateServerName_1=One\r\n"
              "UpdateServerHost_2=http://two.example/\r\nUpdateServerName_2=Two\r\n"
              "UpdateServerHost_3=http://three.example/"
              "\r\nUpdateServerName_3=Three\r\n");
    ASSERT_TRUE(LoadSettings(session));
  }

  // Reads the file anew, past the session, so it shows what was really stored; -1 stands for a
  // missing value.
  int StoredCurrentServer() {
    return TIniFile(session.SettingsFilePath())
        .ReadInteger(QStringLiteral("UpdateServers"), QStringLiteral("CurrentServer"), -1);
  }
};

TEST_F(UpdateServersTest, APickInTheServerBoxIsUsedAndKeptForTheNextStart) {
  ServerComboChange(session, 1);
  EXPECT_EQ(session.servers.currentIndex, 1);
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://two.example/"));
  EXPECT_EQ(StoredCurrentServer(), 2);
  // The next start of the launcher, with a session of its own.
  TLauncherSession next;
  next.launcherDir = session.launcherDir;
  ASSERT_TRUE(LoadSettings(next));
  EXPECT_EQ(next.servers.currentIndex, 1);
}

TEST_F(UpdateServersTest, NoSelectionChangesNothing) {
  const QByteArray before = ReadFile(QStringLiteral("launcher.ini"));
  // Valid indexes are 0 to 2: -1 and 3 lie just outside on either side, and both must leave the
  // session and the file's bytes alone.
  for (const int index : {-1, 3}) ServerComboChange(session, index);
  EXPECT_EQ(session.servers.currentIndex, 2);
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), before);
}

TEST_F(UpdateServersTest, TheErrorDialogSwitchGoesRoundTheList) {
  // From index 2 the switch wraps to 0 and stores 1; the next one goes to index 1 and stores 2.
  SwitchToNextServer(session);
  EXPECT_TRUE(session.servers.switched);
  EXPECT_EQ(session.servers.currentIndex, 0);
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://one.example/"));
  EXPECT_EQ(StoredCurrentServer(), 1);
  SwitchToNextServer(session);
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://two.example/"));
  EXPECT_EQ(StoredCurrentServer(), 2);
}

TEST_F(UpdateServersTest, AskRetryTellsWhetherTheDialogSwitchedTheServer) {
  session.servers.switched = true;  // left from an earlier prompt
  ui.ScriptAnswer(false);
  EXPECT_FALSE(AskRetry(session.servers, QStringLiteral("Ошибка загрузки данных")));
  EXPECT_FALSE(session.servers.switched);

  // The scripted action runs while the question is open. AskRetry has cleared the flag by then, so
  // the true found afterwards comes from this switch.
  ui.ScriptAnswer(true, [this] { SwitchToNextServer(session); });
  EXPECT_TRUE(AskRetry(session.servers, QStringLiteral("Ошибка загрузки файла a.dds\r\nNot Found")));
  EXPECT_TRUE(session.servers.switched);
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://one.example/"));
  EXPECT_EQ(ui.questions.last().kind, TQuestionKind::Retry);
  EXPECT_EQ(ui.questions.last().text, QStringLiteral("Ошибка загрузки файла a.dds\r\nNot Found"));

  // Without a front end nobody answers: no retry, and no switch either.
  SetFrontEnd(nullptr);
  EXPECT_FALSE(AskRetry(session.servers, QStringLiteral("Ошибка загрузки данных")));
  EXPECT_FALSE(session.servers.switched);
}

TEST_F(UpdateServersTest, AChoiceThatCannotBeStoredStillHoldsForThisRun) {
  session.debugMode = true;
  // Takes away write permission, so that storing the choice fails and an error leaves
  // ServerComboChange; RunUiHandler catches it and, in debug mode, logs it.
  QFile::setPermissions(PathOf(QStringLiteral("launcher.ini")), QFileDevice::ReadOwner);
  RunUiHandler(session, [this] { ServerComboChange(session, 0); });
  EXPECT_EQ(session.servers.currentIndex, 0);
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://one.example/"));
  // The file keeps its old 3 while the session already uses index 0.
  EXPECT_EQ(StoredCurrentServer(), 3);
  EXPECT_TRUE(ui.messages.isEmpty()) << "an uncaught error is not shown";
  EXPECT_TRUE(
      QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadFile(QStringLiteral("launcher.log")).constData()))
          .contains(QStringLiteral("Unable to write to ") + session.SettingsFilePath()));
}

}  // namespace
