/*
 * Drives the retry dialog through its real modal call: Ask queues an action, opens the dialog and
 * returns its answer once the action has closed it. Countdown ticks are made by calling the timer
 * handler directly, so no test waits for real seconds. The session's server list decides the
 * behaviour: with one server a run-out countdown retries there, with several it moves to the next
 * and stores the choice.
 */
#include "windows/error_form.h"

#include "gui_test_env.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace {

class ErrorFormTest : public GuiTest {
 protected:
  // `current` counts from 0 and must be below `count`, as it indexes the list that was just built.
  // Server n gets the address 127.0.0.n.
  void UseServers(int count, int current) {
    session.servers.list.clear();
    for (int n = 1; n <= count; ++n)
      session.servers.list.append({QStringLiteral("http://127.0.0.%1:9/").arg(n), QStringLiteral("Сервер %1").arg(n)});
    session.servers.currentIndex = current;
    session.servers.SetUrl(session.servers.list[current].IP);
  }

  // The stored number counts from 1, so index 0 is read back as 1; the default 0 means that
  // nothing was stored.
  int StoredCurrentServer() {
    return TIniFile(session.SettingsFilePath())
        .ReadInteger(QStringLiteral("UpdateServers"), QStringLiteral("CurrentServer"), 0);
  }

  // Asks through `form` while `whileOpen` acts on the open dialog.
  bool Ask(TErrorForm& form, const std::function<void()>& whileOpen) {
    // Queued before AskRetry because that call does not return until the dialog is answered; its
    // event loop then runs the action. An action that leaves the dialog open would keep the test
    // waiting.
    QTimer::singleShot(0, &form, whileOpen);
    return form.AskRetry(QStringLiteral("Ошибка загрузки version.ini"));
  }

  void RunOutCountdown(TErrorForm& form) {
    // Stops as soon as the dialog closes, and after CountdownSeconds ticks at the latest, so a
    // countdown that fails to close it cannot loop forever.
    for (int tick = 0; tick < TErrorForm::CountdownSeconds && form.isVisible(); ++tick) form.Timer1Timer();
  }
};

TEST_F(ErrorFormTest, WithOneServerTheCountdownRetriesOnTheSameServer) {
  UseServers(1, 0);
  TErrorForm form(session);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Ошибка"));
  EXPECT_EQ(form.size(), QSize(471, 191));
  EXPECT_EQ(form.TimeoutCheck->text(), QStringLiteral("Автоматический повтор через 15 секунд"));
  QStringList captions;
  const bool retry = Ask(form, [&] {
    EXPECT_FALSE(form.SelServer->isVisible());
    EXPECT_EQ(form.ErrorLabel->text(), QStringLiteral("Ошибка загрузки version.ini\r\n\r\nВозможно работу лаунчера "
                                                      "блокирует ваш "
                                                      "антивирус/файервол или отсутствует соединение с интернетом"));
    EXPECT_TRUE(form.Timer1->isActive());
    captions << form.YesBut->text();
    // One tick takes the caption from 15 to 14; the rest of the count then closes the dialog with
    // a retry.
    form.Timer1Timer();
    captions << form.YesBut->text();
    RunOutCountdown(form);
  });
  EXPECT_TRUE(retry);
  EXPECT_EQ(captions, (QStringList{QStringLiteral("&Повторить (15)"), QStringLiteral("&Повторить (14)")}));
  EXPECT_FALSE(session.servers.switched);
  EXPECT_EQ(session.servers.currentIndex, 0);
  EXPECT_FALSE(form.Timer1->isActive()) << "no countdown may run after the dialog has closed";
}

TEST_F(ErrorFormTest, TheServerButtonSwitchesToTheNextServerAndCountsAgain) {
  // Starting at the last of three servers makes the switch wrap around: index 2 goes to 0, which
  // is stored as 1.
  UseServers(3, 2);
  TErrorForm form(session);
  EXPECT_EQ(form.TimeoutCheck->text(), QStringLiteral("Автоматический повтор на другом сервере через 15 секунд"));
  const bool retry = Ask(form, [&] {
    EXPECT_TRUE(form.SelServer->isVisible());
    EXPECT_TRUE(
        form.ErrorLabel->text().endsWith(QStringLiteral("\r\n\r\nПопробуйте выбрать другой сервер обновлений")));
    EXPECT_EQ(form.SelServer->text(), QStringLiteral("Сервер 3"));
    // Five ticks bring the count down to 10, so the 15 read after the click can only come from a
    // restart.
    for (int tick = 0; tick < 5; ++tick) form.Timer1Timer();
    form.SelServer->click();
    EXPECT_EQ(session.servers.currentIndex, 0);
    EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(StoredCurrentServer(), 1);
    EXPECT_EQ(form.SelServer->text(), QStringLiteral("Сервер 1"));
    EXPECT_EQ(form.RetryCountdown(), 15);
    EXPECT_TRUE(form.isVisible()) << "switching leaves the dialog open";
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_FALSE(retry);
  // The switch stands even though the retry was declined.
  EXPECT_TRUE(session.servers.switched);
}

TEST_F(ErrorFormTest, WithSeveralServersTheCountdownSwitchesAndRetries) {
  UseServers(2, 0);
  TErrorForm form(session);
  EXPECT_TRUE(Ask(form, [&] { RunOutCountdown(form); }));
  EXPECT_TRUE(session.servers.switched);
  EXPECT_EQ(session.servers.currentIndex, 1);
  EXPECT_EQ(StoredCurrentServer(), 2);
}

TEST_F(ErrorFormTest, WithoutTheCountdownTheDialogWaitsForThePlayer) {
  UseServers(1, 0);
  TErrorForm form(session);
  // Enter retries, Esc and the window's close give up.
  const struct {
    const char* name;
    std::function<void(TErrorForm&)> answer;
    bool retry;
  } cases[] = {{"Enter", [](TErrorForm& f) { QTest::keyClick(&f, Qt::Key_Return); }, true},
               {"Esc", [](TErrorForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
               {"close", [](TErrorForm& f) { f.close(); }, false},
               {"Отмена", [](TErrorForm& f) { f.NoBut->click(); }, false}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool retry = Ask(form, [&] {
      // One form serves all the cases and a click toggles the box, so a second click would turn
      // the countdown on again.
      if (first) form.TimeoutCheck->click();  // cleared once; the box keeps it
      first = false;
      EXPECT_FALSE(form.TimeoutCheck->isChecked());
      EXPECT_FALSE(form.Timer1->isActive());
      EXPECT_EQ(form.YesBut->text(), QStringLiteral("&Повторить"));
      c.answer(form);
    });
    EXPECT_EQ(retry, c.retry);
  }
  // Checking the box again restarts the count at 15.
  EXPECT_TRUE(Ask(form, [&] {
    // The box is still clear from the loop above, so this click checks it.
    form.TimeoutCheck->click();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.YesBut->text(), QStringLiteral("&Повторить (15)"));
    RunOutCountdown(form);
  }));
}

}  // namespace
