// The full check from the window: the check button, its question, and the
// repair of a client from a loopback update server.
#include "windows/main_window.h"

#include "common/client_server.h"
#include "common/no_pauses.h"
#include "common/wait_until.h"
#include "gui_test_env.h"
#include "windows/error_form.h"
#include "windows/image_button.h"
#include "windows/transparent_rich_edit.h"

#include <QDir>
#include <QTimer>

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

// The retry question leaves the window live: the stop button, and the close
// button, which every operation disables, end the operation as a stop does
// (the close button then the launcher too).
TEST_F(FullCheckWindowTest, StopAndCloseEndTheCheckWhileTheRetryQuestionWaits) {
  const struct {
    const char* what;
    TImageButton* TMirvaneLauncher::*button;
    bool closes;
  } ways[] = {
      {"stop button", &TMirvaneLauncher::StopBut, false},
      {"close button", &TMirvaneLauncher::CloseBtn, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    control.appClosing = false;
    TMirvaneLauncher window(context);
    ASSERT_TRUE(window.FormCreate());
    session.serverVersion = 3;
    session.servers.SetUrl(server.Url() + QStringLiteral("absent/"));
    AnswerNextBox(QMessageBox::Ok);
    // The question waits in an event loop of its own: the player acts there.
    const TErrorForm& question = *window.ErrorForm();
    bool buttonWasEnabled = false;
    QTimer player;
    player.setInterval(5);
    QObject::connect(&player, &QTimer::timeout, [&] {
      if (!question.isVisible()) return;
      player.stop();
      EXPECT_FALSE(window.CheckBut->isEnabled());
      QAbstractButton* button = window.*way.button;
      buttonWasEnabled = button->isEnabled() && !button->isHidden();
      if (!way.closes) AnswerNextBox(QMessageBox::Ok);  // "Вы действительно хотите остановить..."
      button->click();
    });
    player.start();
    window.CheckBut->click();
    ASSERT_TRUE(WaitUntil([&window] { return !window.OperationRunning(); })) << "the check did not end";
    EXPECT_TRUE(buttonWasEnabled);
    EXPECT_FALSE(question.isVisible());
    EXPECT_EQ(control.appClosing, way.closes);
    const QString log = window.Log->toPlainText();
    EXPECT_TRUE(log.endsWith(QStringLiteral("администрации проекта.\nотменено"))) << log.toStdString();
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("md5files.list"))));
  }
}
