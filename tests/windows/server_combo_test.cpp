/*
 * Runs the server list of a real launcher window with one short and one long name. The settings
 * are written before FormCreate, and the test then selects the long name and opens the list to
 * compare box, hint and row widths.
 */
#include "windows/server_combo.h"

#include "common/no_pauses.h"
#include "gui_test_env.h"
#include "windows/main_window.h"

#include <QAbstractItemView>

namespace {

class ServerComboTest : public GuiTest {};

TEST_F(ServerComboTest, ALongServerNameIsShortenedInTheBoxAndWholeInItsHintAndList) {
  const QString longName = QStringLiteral("Резервный сервер обновлений (Москва, Россия)");
  WriteSettings(QStringList{QStringLiteral("Сервер 1"), longName});
  TMirvaneLauncher window(context);
  ASSERT_TRUE(window.FormCreate());
  TServerCombo* box = window.ServerCombo;

  // A name that fits is shown as it is, under the box's own hint.
  EXPECT_EQ(box->ShownName(), QStringLiteral("Сервер 1"));
  EXPECT_EQ(box->toolTip(), QStringLiteral("Сервер обновлений"));

  box->setCurrentIndex(1);
  const QString shown = box->ShownName();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  // Without its final ellipsis the shown text must be an unaltered beginning of the full name.
  EXPECT_TRUE(longName.startsWith(shown.chopped(1))) << shown.toStdString();
  EXPECT_EQ(box->toolTip(), QStringLiteral("Сервер обновлений\n") + longName);

  // The open list is wide enough for every name.
  box->showPopup();
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 10000));
  for (int row = 0; row < box->count(); ++row) {
    const QModelIndex item = list->model()->index(row, 0);
    // A row narrower than its own size hint would cut the name in the list.
    EXPECT_GE(list->visualRect(item).width(), list->sizeHintForIndex(item).width()) << box->itemText(row).toStdString();
  }
  box->hidePopup();
}

}  // namespace
