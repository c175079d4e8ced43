#include "settings/update_servers.h"

#include "common/launcher_test.h"
#include "frontend/dialogs.h"
#include "frontend/retry_question.h"
#include "frontend/uncaught_errors.h"
#include "settings/ini_file.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/settings_loader.h"

namespace {

class UpdateServersTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    WriteFile(QStringLiteral("launcher.ini"),
              "[UpdateServers]\r\nServerCount=3\r\nCurrentServer=3\r\n"
              "UpdateServerHost_1=http://one.example/\r\nUpdateServerName_1=One\r\n"
              "UpdateServerHost_2=http://two.example/\r\nUpdateServerName_2=Two\r\n"
              "UpdateServerHost_3=http://three.example/\r\nUpdateServerName_3=Three\r\n");
    ASSERT_TRUE(LoadSettings());
  }

  static int StoredCurrentServer() {
    return TIniFile(SettingsFilePath()).ReadInteger(QStringLiteral("UpdateServers"), QStringLiteral("CurrentServer"), -1);
  }
};

TEST_F(UpdateServersTest, APickInTheServerBoxIsUsedAndKeptForTheNextStart) {
  ServerComboChange(1);
  EXPECT_EQ(CurrentServerIndex, 1);
  EXPECT_EQ(CurrentUpdateUrl(), QStringLiteral("http://two.example/"));
  EXPECT_EQ(StoredCurrentServer(), 2);
  ResetGlobals();
  ASSERT_TRUE(LoadSettings());
  EXPECT_EQ(CurrentServerIndex, 1);
}

TEST_F(UpdateServersTest, NoSelectionChangesNothing) {
  const QByteArray before = ReadFile(QStringLiteral("launcher.ini"));
  for (const int index : {-1, 3}) ServerComboChange(index);
  EXPECT_EQ(CurrentServerIndex, 2);
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), before);
}

TEST_F(UpdateServersTest, TheErrorDialogSwitchGoesRoundTheList) {
  SwitchToNextServer();
  EXPECT_TRUE(ServerSwitched);
  EXPECT_EQ(CurrentServerIndex, 0);
  EXPECT_EQ(CurrentUpdateUrl(), QStringLiteral("http://one.example/"));
  EXPECT_EQ(StoredCurrentServer(), 1);
  SwitchToNextServer();
  EXPECT_EQ(CurrentUpdateUrl(), QStringLiteral("http://two.example/"));
  EXPECT_EQ(StoredCurrentServer(), 2);
}

TEST_F(UpdateServersTest, AskRetryTellsWhetherTheDialogSwitchedTheServer) {
  ServerSwitched = true;  // left from an earlier prompt
  ui.ScriptAnswer(false);
  EXPECT_FALSE(AskRetry(QStringLiteral("Ошибка загрузки данных")));
  EXPECT_FALSE(ServerSwitched);

  ui.ScriptAnswer(true, [] { SwitchToNextServer(); });
  EXPECT_TRUE(AskRetry(QStringLiteral("Ошибка загрузки файла a.dds\r\nNot Found")));
  EXPECT_TRUE(ServerSwitched);
  EXPECT_EQ(CurrentUpdateUrl(), QStringLiteral("http://one.example/"));
  EXPECT_EQ(ui.questions.last().kind, TQuestionKind::Retry);
  EXPECT_EQ(ui.questions.last().text, QStringLiteral("Ошибка загрузки файла a.dds\r\nNot Found"));

  // Without a front end nobody answers: no retry, and no switch either.
  SetFrontEnd(nullptr);
  EXPECT_FALSE(AskRetry(QStringLiteral("Ошибка загрузки данных")));
  EXPECT_FALSE(ServerSwitched);
}

TEST_F(UpdateServersTest, AChoiceThatCannotBeStoredStillHoldsForThisRun) {
  DebugMode = true;
  QFile::setPermissions(PathOf(QStringLiteral("launcher.ini")), QFileDevice::ReadOwner);
  RunUiHandler([] { ServerComboChange(0); });
  EXPECT_EQ(CurrentServerIndex, 0);
  EXPECT_EQ(CurrentUpdateUrl(), QStringLiteral("http://one.example/"));
  EXPECT_EQ(StoredCurrentServer(), 3);
  EXPECT_TRUE(ui.messages.isEmpty()) << "an uncaught error is not shown";
  EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(ReadFile(QStringLiteral("launcher.log")).constData()))
                  .contains(QStringLiteral("Unable to write to ") + SettingsFilePath()));
}

}  // namespace
