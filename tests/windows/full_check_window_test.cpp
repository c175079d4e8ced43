// The full check from the window: the check button, its question, and the
// repair of a client from a loopback update server.
#include "windows/main_window.h"

#include "common/client_server.h"
#include "common/no_pauses.h"
#include "gui_test_env.h"
#include "windows/image_button.h"
#include "windows/transparent_rich_edit.h"

#include <QDir>

namespace {

const QByteArray kReadme = "readme of the client";

class FullCheckWindowTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    server.Put("data\\readme.txt", kReadme);
    server.PutList({ListLine("data\\readme.txt", kReadme)});
    QDir().mkpath(PathOf(QStringLiteral("element")));
    WriteFile(QStringLiteral("launcher.ini"),
              "[Options]\r\nGameServerAddress=127.0.0.1\r\nNewsPageUrl="
              "none\r\nTestVersion=3\r\n"
              "[UpdateServers]\r\nServerCount=1\r\nCurrentServer="
              "1\r\nUpdateServerHost_1=" +
                  server.Url().toUtf8() + "\r\nUpdateServerName_1=Local\r\n");
  }

  TClientServer server;
};

}  // namespace

TEST_F(FullCheckWindowTest, CheckButtonAsksAndThenRepairsTheClient) {
  TMirvaneLauncher window(context);
  ASSERT_TRUE(window.FormCreate());
  session.serverVersion = 3;  // what the start-up check learns
  QString question;
  AnswerNextBox(QMessageBox::Ok, &question);
  ClickAndWait(window, window.CheckBut);
  EXPECT_TRUE(question.startsWith(QStringLiteral("Полная проверка клиента может занять очень много времени")));
  EXPECT_EQ(ReadFile(QStringLiteral("element/data/readme.txt")), kReadme);
  const QString log = window.Log->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Получение списка md5 файлов...готово"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Проверка завершена")));
  EXPECT_TRUE(window.CheckBut->isEnabled());
  EXPECT_TRUE(window.StopBut->isHidden());
  EXPECT_EQ(session.clientVersion, 3);
}
