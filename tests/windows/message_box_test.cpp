/*
 * Opens the launcher's modal boxes while the launcher window is not on screen and checks that they
 * are centred on the primary screen's available area. A hook armed before a box opens records its
 * centre and closes it with Escape, so the call that shows it can return.
 */
#include "common/no_pauses.h"
#include "frontend/dialogs.h"
#include "gui_test_env.h"
#include "windows/main_window.h"

#include <QScreen>

namespace {

class MessageBoxTest : public GuiTest {
 protected:
  // Keeps the centre of the next box that opens in `centre` and closes the box.
  static void NoteWhereTheNextBoxOpens(QPoint* centre) {
    WhenModalOpens([centre](QWidget* box) {
      *centre = box->frameGeometry().center();
      QTest::keyClick(box, Qt::Key_Escape);
    });
  }

  static QPoint ScreenCentre() { return QGuiApplication::primaryScreen()->availableGeometry().center(); }
};

TEST_F(MessageBoxTest, ABoxWithoutTheLauncherWindowOnScreenIsInTheMiddleOfTheScreen) {
  QPoint centre;
  {
    SCOPED_TRACE("no update server: the launcher ends before its window is placed");
    NoteWhereTheNextBoxOpens(&centre);
    WriteSettings(0);
    TMirvaneLauncher window(context);
    EXPECT_FALSE(window.FormCreate());
    EXPECT_EQ(centre, ScreenCentre());
  }
  WriteSettings(1);
  // FormCreate succeeds this time, but show() is not called, so the window exists without being on
  // screen.
  TMirvaneLauncher window(context);
  ASSERT_TRUE(window.FormCreate());
  const struct {
    const char* name;
    std::function<void()> show;
  } cases[] = {{"message", [] { ShowMessage(QStringLiteral("Сообщение")); }},
               {"yes or no", [] { AskYesNo(QStringLiteral("Да или нет?")); }},
               {"OK or cancel", [] { AskOkCancel(QStringLiteral("Продолжить?")); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that a box that never opens cannot pass on the centre left by the previous case.
    centre = {};
    NoteWhereTheNextBoxOpens(&centre);
    c.show();
    EXPECT_EQ(centre, ScreenCentre());
  }
}

}  // namespace
