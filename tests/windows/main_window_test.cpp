#include "windows/main_window.h"

#include "common/no_pauses.h"
#include "frontend/log_output.h"
#include "pck/pck_backup.h"
#include "gui_test_env.h"
#include "settings/shell_values.h"
#include "windows/error_form.h"
#include "windows/gradient_progress_bar.h"
#include "windows/image_button.h"
#include "windows/news_panel.h"
#include "windows/server_combo.h"
#include "windows/transparent_rich_edit.h"
#include "windows/web_address.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

namespace {

// Keeps the result of FormCreate apart from the window, so a test can still look at a window whose
// creation was refused.
class MainWindowTest : public GuiTest {
 protected:
  // A launcher window created the way the program creates it.
  std::unique_ptr<TMirvaneLauncher> OpenLauncherWindow(int servers = 2, const QByteArray& options = {}) {
    // Comes first because FormCreate reads launcher.ini; options written later would not reach
    // this window.
    WriteSettings(servers, options);
    auto window = std::make_unique<TMirvaneLauncher>(context);
    created_ = window->FormCreate();
    return window;
  }

  // The colours of the log's text, piece by piece, with their texts.
  static QList<QPair<QString, QColor>> LogPieces(const TTransparentRichEdit& log) {
    // A fragment is a run of text with one character format within one block. Neighbouring texts
    // of the same format therefore come back as a single piece, while a new line always starts a
    // new one, and an empty line gives none.
    QList<QPair<QString, QColor>> pieces;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        pieces.append({it.fragment().text(), it.fragment().charFormat().foreground().color()});
    return pieces;
  }

  // Belongs to the latest OpenLauncherWindow call; a second call in the same test overwrites it.
  bool created_ = false;
};

// The window is never shown here, so the checks use isHidden, which tells whether a control itself
// was hidden. isVisible would be false for every control of an unshown window. HandInstall=1 is
// needed because the manual update button is otherwise hidden and could not be hit.
TEST_F(MainWindowTest, AtStartOnlyTheIdleControlsShowAndEachCanBeClicked) {
  const auto window = OpenLauncherWindow(1, "HandInstall=1\r\n");
  ASSERT_TRUE(created_);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Mirvane Launcher"));
  // Hidden at start: the stop button and the status picture; the news panel
  // is not shown either.
  EXPECT_TRUE(window->StopBut->isHidden());
  EXPECT_TRUE(window->OnlineStat->isHidden());
  EXPECT_FALSE(window->Panel1->IsShown());
  // Hints: only these controls show one.
  EXPECT_EQ(window->RefreshKlanBut->toolTip(), QStringLiteral("Принудительно обновить значки кланов"));
  EXPECT_EQ(window->HandBut->toolTip(), QStringLiteral("Ручное обновление"));
  EXPECT_EQ(window->ServerCombo->toolTip(), QStringLiteral("Сервер обновлений"));
  EXPECT_TRUE(window->RBut->toolTip().isEmpty());
  // Every control the player uses lies inside the window's outline, on top:
  // a click in its middle reaches it.
  const struct {
    const char* name;
    QWidget* control;
  } clickable[] = {{"PlayBtn", window->PlayBtn},
                   {"RBut", window->RBut},
                   {"RefreshKlanBut", window->RefreshKlanBut},
                   {"CheckBut", window->CheckBut},
                   {"HandBut", window->HandBut},
                   {"RegBut", window->RegBut},
                   {"CiteBut", window->CiteBut},
                   {"ForumBut", window->ForumBut},
                   {"LkBut", window->LkBut},
                   {"ServerCombo", window->ServerCombo},
                   {"MinimizeBtn", window->MinimizeBtn},
                   {"CloseBtn", window->CloseBtn},
                   {"Log", window->Log}};
  // Takes the middle of the control in window coordinates and asks which child lies on top there;
  // childAt passes over hidden children. A hit on a descendant counts too, since a scrolling
  // control such as the log is covered by its own viewport. The mask check rejects a point cut off
  // by the window's outline, where no click would arrive.
  const auto reachable = [&](QWidget* widget) {
    const QPoint middle = widget->mapTo(window.get(), widget->rect().center());
    const QWidget* hit = window->childAt(middle);
    return window->mask().contains(middle) && (hit == widget || widget->isAncestorOf(hit));
  };
  for (const auto& c : clickable) EXPECT_TRUE(reachable(c.control)) << c.name;
  ShowStopButton(true);
  EXPECT_TRUE(reachable(window->StopBut)) << "the stop button covers the update button";
  // The status pictures fill the status picture control.
  ASSERT_EQ(window->ImageList.size(), 2);
  // The size is compared in device independent pixels, so a picture with a higher pixel ratio
  // still matches the control. The count asserted before the loop keeps an empty list from passing
  // unnoticed.
  for (const QPixmap& picture : window->ImageList)
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), window->OnlineStat->size());
}

// Each expected value follows from the settings: three servers fill the combo, Version=7 appears
// in the label, and without a CurrentServer line the first server is selected.
TEST_F(MainWindowTest, CreationReadsTheSettingsAndGreetsThePlayer) {
  const auto window = OpenLauncherWindow(3, "Version=7\r\n");
  ASSERT_TRUE(created_);
  EXPECT_EQ(FrontEnd(), window.get());
  ASSERT_EQ(window->ServerCombo->count(), 3);
  EXPECT_EQ(window->ServerCombo->itemText(1), QStringLiteral("Сервер 2"));
  EXPECT_EQ(window->ServerCombo->currentIndex(), 0);
  EXPECT_EQ(window->Log->toPlainText(), QStringLiteral("Добро пожаловать на проект Mirvane"));
  // value(0) gives a default pair when the log is empty, so a missing greeting fails the
  // comparison instead of reading past the end of the list.
  EXPECT_EQ(LogPieces(*window->Log).value(0).second, QColor::fromRgb(WelcomeColor));
  EXPECT_EQ(window->VerLab->text(), QStringLiteral("Текущие версии: лаунчер - 6, обновление - 7"));
  EXPECT_TRUE(window->HandBut->isHidden());
  ASSERT_NE(window->ErrorForm(), nullptr);
  EXPECT_EQ(window->ErrorForm()->TimeoutCheck->text(),
            QStringLiteral("Автоматический повтор на другом сервере через 15 секунд"));

  // Rewrites launcher.ini and creates a second window on the same context while the first still
  // exists. Only the HandInstall line should make the button appear.
  const auto withHandInstall = OpenLauncherWindow(1, "HandInstall=1\r\n");
  EXPECT_FALSE(withHandInstall->HandBut->isHidden());
}

TEST_F(MainWindowTest, WithoutUpdateServersTheLauncherEnds) {
  QString message;
  // The box opens during FormCreate, so the answer is armed before the window is created.
  AnswerNextBox(QMessageBox::Ok, &message);
  const auto window = OpenLauncherWindow(0);
  EXPECT_FALSE(created_);
  EXPECT_EQ(message, QStringLiteral("Сервера обновлений не найдены"));
  EXPECT_TRUE(control.appClosing);
}

TEST_F(MainWindowTest, ChoosingAServerInTheBoxStoresIt) {
  const auto window = OpenLauncherWindow(3);
  // setCurrentIndex alone does not emit activated, the signal Qt sends for a choice made by the
  // user, so the test emits it itself. The combo and the session count from 0 and the file counts
  // from 1: index 1 is stored as CurrentServer=2 and stands for the host 127.0.0.2.
  window->ServerCombo->setCurrentIndex(1);
  emit window->ServerCombo->activated(1);
  EXPECT_EQ(session.servers.currentIndex, 1);
  EXPECT_EQ(session.servers.CurrentUrl(), QStringLiteral("http://127.0.0.2:9/up/"));
  EXPECT_TRUE(ReadFile(QStringLiteral("launcher.ini")).contains("CurrentServer=2"));
}

// The last argument of AddLog decides whether the piece starts a new line. The greeting is the
// first block; the note opens the second with true, and the error text joins it with false. The
// "!" follows in that same block, which gives four pieces in two blocks.
TEST_F(MainWindowTest, LogPiecesKeepTheirColoursAndTheLogReturnsToWhite) {
  const auto window = OpenLauncherWindow();
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  AddLog(QStringLiteral("ошибка"), ErrorColor, false);
  EXPECT_EQ(window->Log->currentCharFormat().foreground().color(), QColor(Qt::white))
      << "after every piece the insertion colour is white again";
  // Text typed or inserted without a colour of its own is white.
  window->Log->insertPlainText(QStringLiteral("!"));
  const QList<QPair<QString, QColor>> expected{
      {QStringLiteral("Добро пожаловать на проект Mirvane"), QColor::fromRgb(WelcomeColor)},
      {QStringLiteral("Проверка обновлений..."), QColor::fromRgb(NoteColor)},
      {QStringLiteral("ошибка"), QColor::fromRgb(ErrorColor)},
      {QStringLiteral("!"), QColor(Qt::white)}};
  EXPECT_EQ(LogPieces(*window->Log), expected);
  EXPECT_EQ(window->Log->document()->blockCount(), 2);
  // The mask leaves only the horizontal flags, so a vertical flag in the alignment cannot upset
  // the comparison.
  EXPECT_EQ(window->Log->document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// The newest line shows whole at the bottom, and the oldest line still in
// view shows whole at the top: no line is cut in half by the edge.
TEST_F(MainWindowTest, TheLogShowsItsNewestLineAndOnlyWholeLines) {
  const auto window = OpenLauncherWindow();
  const TTransparentRichEdit& log = *window->Log;
  for (int line = 1; line <= 40; ++line) {
    AddLog(QStringLiteral("Строка %1").arg(line), TextColor, true);
    QApplication::processEvents();
    const QScrollBar* bar = log.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    const int top = bar->value();
    const int bottom = top + log.viewport()->height();
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
      const QRectF shape = log.document()->documentLayout()->blockBoundingRect(block);
      const bool partlyInView = shape.bottom() > top + 0.5 && shape.top() < bottom - 0.5;
      if (!partlyInView) continue;
      EXPECT_GE(shape.top(), top - 0.5) << "line " << line << ": the top line is cut";
      EXPECT_LE(shape.bottom(), bottom + 0.5) << "line " << line << ": the bottom line is cut";
    }
  }
  EXPECT_GT(log.verticalScrollBar()->maximum(), 0);
}

// Two switches are kept apart here. EnableCommands governs the controls that must rest during an
// operation and leaves the stop button usable; EnableStopButton governs that button alone.
TEST_F(MainWindowTest, CommandsAreEnabledTogetherAndTheStopButtonCoversUpdate) {
  const auto window = OpenLauncherWindow(1, "HandInstall=1\r\n");
  const QList<QWidget*> commands{window->PlayBtn,        window->CloseBtn, window->RBut,
                                 window->RefreshKlanBut, window->CheckBut, window->HandBut};
  const QList<QWidget*> alwaysUsable{window->MinimizeBtn, window->RegBut,      window->CiteBut,
                                     window->ForumBut,    window->LkBut,       window->ServerCombo,
                                     window->StopBut};
  // Disabling comes first, so the second round proves that the commands come back, and the rest of
  // the test starts with them enabled.
  for (bool enabled : {false, true}) {
    EnableCommands(enabled);
    for (QWidget* command : commands) EXPECT_EQ(command->isEnabled(), enabled) << command->metaObject()->className();
    for (QWidget* widget : alwaysUsable) EXPECT_TRUE(widget->isEnabled());
  }
  ShowStopButton(true);
  EXPECT_FALSE(window->StopBut->isHidden());
  EXPECT_TRUE(window->RBut->isHidden());
  // Both buttons occupy the same place, which is why ShowStopButton has to hide one whenever it
  // shows the other.
  EXPECT_EQ(window->StopBut->geometry(), window->RBut->geometry());
  EnableStopButton(false);
  EXPECT_FALSE(window->StopBut->isEnabled());
  ShowStopButton(false);
  EXPECT_TRUE(window->StopBut->isHidden());
  EXPECT_FALSE(window->RBut->isHidden());
}

TEST_F(MainWindowTest, StopAsksFirstAndOnlyOkStops) {
  const auto window = OpenLauncherWindow();
  ShowStopButton(true);
  // Nothing in the loop resets control.cancelled, so the order matters: the flag must still be
  // false after Cancel and turn true only after Ok. With Ok first, its flag could linger into the
  // Cancel round.
  for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
    QString question;
    AnswerNextBox(answer, &question);
    window->StopBut->click();
    EXPECT_EQ(question, QStringLiteral("Вы действительно хотите остановить текущую операцию?"));
    EXPECT_EQ(control.cancelled, answer == QMessageBox::Ok);
  }
}

// Linux only: no browser comes from a PATH without xdg-open.
#ifndef _WIN32
TEST_F(MainWindowTest, AWebButtonWithoutABrowserSaysSoAndShowsTheAddress) {
  const auto window = OpenLauncherWindow(2, "SiteUrl=https://mirvane.example/news?page=2\r\n");
  // No program on the path opens addresses.
  const QByteArray path = qgetenv("PATH");
  const QTemporaryDir empty;
  // PATH belongs to the whole process, so it points at the empty folder only for the duration of
  // the click.
  qputenv("PATH", QFile::encodeName(empty.path()));
  QString message;
  AnswerNextBox(QMessageBox::Ok, &message);
  window->CiteBut->click();
  // Restored before the expectation, so tests that run later in this process find their programs
  // again.
  qputenv("PATH", path);
  EXPECT_EQ(message, QStringLiteral("Не удалось открыть браузер. Откройте этот адрес в браузере сами:\r\n"
                                    "https://mirvane.example/news?page=2"));
}
#endif

TEST_F(MainWindowTest, ProgressReachesTheBarAndTheTaskbar) {
  const auto window = OpenLauncherWindow();
  const qint64 fiveGiB = qint64(5) << 30;
  SetProgressTotal(fiveGiB);
  SetProgressCompleted(fiveGiB / 4);
  EXPECT_EQ(window->Progr->Total(), fiveGiB);
  EXPECT_DOUBLE_EQ(window->Progr->Fraction(), 0.25);
  SetProgressTotal(0);
  EXPECT_DOUBLE_EQ(window->Progr->Fraction(), 0.0) << "an unknown size shows an empty bar";
  SetProgressTotal(1, TProgressUnit::Entries);
  SetProgressCompleted(1);
  AddStopNote(ErrorColor);
  EXPECT_DOUBLE_EQ(window->Progr->Fraction(), 0.0) << "after a stop the bar is empty";
  SetTaskbarState(TTaskbarState::Error);
  SetTaskbarProgress(3, 4);
  EXPECT_EQ(window->Taskbar().State(), TTaskbarState::Error);
  EXPECT_DOUBLE_EQ(window->Taskbar().Fraction(), 0.75);
}

TEST_F(MainWindowTest, StatusLabelShowsTextsAndHides) {
  const auto window = OpenLauncherWindow();
  SetStatusText(QStringLiteral("Проверка 3 из 10"));
  EXPECT_EQ(window->VerLab->text(), QStringLiteral("Проверка 3 из 10"));
  ShowStatus(false);
  EXPECT_TRUE(window->VerLab->isHidden());
  ShowStatus(true);
  // Replaces the progress text left in the label with the versions. The settings here have no
  // Version line, and the label then gives update version 1.
  RefreshVersionLabel(session);
  EXPECT_FALSE(window->VerLab->isHidden());
  EXPECT_EQ(window->VerLab->text(), QStringLiteral("Текущие версии: лаунчер - 6, обновление - 1"));
}

// With its server list the launcher installs a client that is not there.
TEST_F(MainWindowTest, WithoutTheClientFolderTheUpdateRunIsArmedToInstallTheClient) {
  const auto window = OpenLauncherWindow();
  QString message;  // a box would stop the start; none may come
  AnswerNextBox(QMessageBox::Ok, &message);
  window->FormActivate();
  EXPECT_EQ(message, QString());
  EXPECT_FALSE(control.appClosing);
  EXPECT_TRUE(window->Timer1->isActive());
  window->Timer1->stop();
}

TEST_F(MainWindowTest, FirstActivationArmsTimer1WhichRemovesTheOldLauncherAndStartsTheUpdateRun) {
  // A client is there: one of its archives.
  ASSERT_TRUE(CreateEmptyPckFile(session.launcherDir + ClientFolder + QStringLiteral("configs.pck")));
  // What a self-update moved aside: this program's own file + ".old".
  const QString oldLauncher = QCoreApplication::applicationFilePath() + QStringLiteral(".old");
  {
    QFile old(oldLauncher);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous launcher");
  }
  const auto window = OpenLauncherWindow(2, "TestVersion=5\r\n");
  QString question;
  AnswerNextBox(QMessageBox::Cancel, &question);
  window->FormActivate();
  EXPECT_TRUE(window->Timer1->isActive());
  EXPECT_EQ(window->Timer1->interval(), 500);
  EXPECT_FALSE(control.appClosing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Timer1->isActive(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(oldLauncher); }, 5000));
  // The update run asks about the newer version it learned; declined, it ends
  // and hands the commands back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Log->toPlainText().contains(QStringLiteral("Отмена обновления")); },
                              15000))
      << window->Log->toPlainText().toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !window->OperationRunning(); }));
  EXPECT_EQ(question, QStringLiteral("Последняя версия обновления 5\r\nНачать обновление сейчас?"));
  EXPECT_EQ(session.serverVersion, 5);
  EXPECT_TRUE(window->RBut->isEnabled());
  EXPECT_FALSE(window->RBut->isHidden());
  EXPECT_TRUE(window->StopBut->isHidden());
  // The game server probe has reported (127.0.0.1:29000, whatever it answers).
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->OnlineStat->isHidden(); }, 30000));
}

TEST_F(MainWindowTest, DraggingThePictureMovesTheWindow) {
  const auto window = OpenLauncherWindow();
  window->move(100, 100);
  // The position inside the window stays at (10, 10) in every event, so only the global position
  // can tell the window how far the mouse went. A move event names no button of its own; a held
  // button shows in the buttons argument.
  const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(10, 10), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &event);
  };
  send(QEvent::MouseButtonPress, {500, 500}, Qt::LeftButton);
  send(QEvent::MouseMove, {500, 500}, Qt::LeftButton);
  EXPECT_EQ(window->pos(), QPoint(100, 100)) << "a press without movement moves nothing";
  send(QEvent::MouseMove, {530, 520}, Qt::LeftButton);
  // Two moves in a row show that distance is not counted twice. From the press at (500, 500) to
  // (540, 510) is (40, 10), which takes the window from (100, 100) to (140, 110). Adding both
  // offsets from the press would end at (170, 130).
  send(QEvent::MouseMove, {540, 510}, Qt::LeftButton);
  EXPECT_EQ(window->pos(), QPoint(140, 110));
  send(QEvent::MouseMove, {600, 600}, Qt::NoButton);
  EXPECT_EQ(window->pos(), QPoint(140, 110)) << "without the button held the window stays";
}

TEST(WebAddressTest, OnlyWebPagesAreOpened) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {{"https://mirvane.ru/", true},
               {"HTTP://forum.mirvane.ru/topic?id=1", true},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false},
               {"/usr/bin/xterm", false},
               {"mirvane.ru", false},
               {"http://", false},
               {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(QUrl(QString::fromUtf8(c.address))), c.web) << c.address;
}

}  // namespace
