#pragma once
// Helpers of the window tests: a launcher folder with a launcher.ini that
// keeps everything on loopback, and answering modal boxes from the test. A
// window that is shown starts the update run half a second later; with these
// settings it learns a version equal to the installed one from no server and
// no icons to install, so it ends at once without a box.

#include "common/guild_icon_service.h"
#include "common/operation_test.h"
#include "common/wait_until.h"
#include "platform/codepage.h"
#include "windows/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

class GuiTest : public OperationTest {
 protected:
  GuiTest() { guildIcons.Serve(TGuildIconService::Version, "0"); }

  // A launcher.ini with `servers` update servers named "Сервер 1"... and the
  // given extra Options lines. The game server and the news page point at
  // loopback (no news page unless `options` names one).
  void WriteSettings(int servers, const QByteArray& options = {}) {
    QStringList names;
    for (int n = 1; n <= servers; ++n) names << QStringLiteral("Сервер %1").arg(n);
    WriteSettings(names, options);
  }

  // The same with update servers of the given names.
  void WriteSettings(const QStringList& serverNames, const QByteArray& options = {}) {
    // Options lines come first; the loopback defaults fill in what they leave
    // out.
    QByteArray text = "[Options]\r\n" + options;
    if (!options.contains("GameServerAddress=")) text += "GameServerAddress=127.0.0.1\r\n";
    if (!options.contains("NewsPageUrl=")) text += "NewsPageUrl=none\r\n";
    // The window asks the update server for its version once it is up; the
    // loopback servers here are closed, so a version to test with answers.
    if (!options.contains("TestVersion=")) text += "TestVersion=1\r\n";
    if (!options.contains("GuildIconService=")) text += "GuildIconService=" + guildIcons.Url().toUtf8() + "\r\n";
    text += "[UpdateServers]\r\nServerCount=" + QByteArray::number(serverNames.size()) + "\r\n";
    for (int n = 1; n <= serverNames.size(); ++n) {
      const QByteArray number = QByteArray::number(n);
      text += "UpdateServerHost_" + number + "=http://127.0.0." + number + ":9/up/\r\n";
      text += "UpdateServerName_" + number + "=" + WideToCodePage(serverNames[n - 1], CP_CYRILLIC) + "\r\n";
    }
    WriteFile(QStringLiteral("launcher.ini"), text);
  }

  // When the next modal window opens, `act` runs with it (to read it and
  // close it). Polls, since the window opens inside the code under test.
  static void WhenModalOpens(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || !modal->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      act(modal);
    });
    poll->start();
  }

  // Clicks a command button and waits until the operation it started on the
  // operation thread has ended, the window's events handled meanwhile.
  static void ClickAndWait(TMirvaneLauncher& window, QAbstractButton* button) {
    button->click();
    ASSERT_TRUE(WaitUntil([&window] { return !window.OperationRunning(); })) << "the operation did not end";
  }

  // The guild icon service the settings name unless a test names another:
  // version 0, nothing to install.
  TGuildIconService guildIcons;

  // Answers the next message box with `button` and keeps its text in `text`.
  static void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    WhenModalOpens([button, text](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr) << "a " << modal->metaObject()->className() << " opened instead";
      if (text != nullptr) *text = box->text();
      box->button(button)->click();
    });
  }
};
