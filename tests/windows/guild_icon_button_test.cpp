// The guild icon button of the window: after the player agrees, the service's
// current icons go into surfaces.pck under the version already recorded.
#include "windows/main_window.h"

#include "common/guild_icon_service.h"
#include "common/no_pauses.h"
#include "gui_test_env.h"
#include "pck/file_table.h"
#include "windows/image_button.h"
#include "windows/transparent_rich_edit.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

namespace {

// The picture is 32 by 16 pixels, which is 2 times 16 wide and 1 times 16 high, the four numbers
// of the index line the fixture serves with it.
QByteArray AtlasPng() {
  QImage atlas(32, 16, QImage::Format_ARGB32);
  atlas.fill(qRgba(200, 40, 40, 128));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  atlas.save(&buffer, "PNG");
  return png;
}

// The window member is built before SetUp runs, when there is no launcher.ini yet. That works
// because the settings are read by FormCreate, which SetUp calls last.
class GuildIconButtonTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    QDir().mkpath(PathOf(QStringLiteral("element")));
    service.Serve(TGuildIconService::Atlas, AtlasPng());
    service.Serve(TGuildIconService::Index, "iconlist_guild.dds\r\n2 1 16 16\r\n");
    // Naming GuildIconService here keeps WriteSettings from adding the base fixture's own service,
    // so the requests are counted on this one. The 7 is the recorded version the log has to name.
    WriteSettings(1, "GuildIconVer=7\r\nGuildIconService=" + service.Url().toUtf8() + "\r\n");
    ASSERT_TRUE(window.FormCreate());
  }

  // Declared before the window, so it is destroyed after it and outlives whatever the window still
  // has open.
  TGuildIconService service;
  TMirvaneLauncher window{context};
};

}  // namespace

TEST_F(GuildIconButtonTest, AgreedInstallsTheIconsUnderTheRecordedVersion) {
  QString question;
  // Has to be armed before the click: the question is modal, and the click does not get past it
  // until the box is answered.
  AnswerNextBox(QMessageBox::Ok, &question);
  ClickAndWait(window, window.RefreshKlanBut);
  EXPECT_EQ(question, QStringLiteral("Обновить значки кланов?"));
  const QString log = window.Log->toPlainText();
  EXPECT_TRUE(log.contains(QStringLiteral("Значки обновлены до версии 7"))) << log.toStdString();
  EXPECT_EQ(service.Requests(TGuildIconService::Version), 0) << "a forced refresh does not ask for the version";
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0, key2 = 0;
  // SetUp made only the element folder, so an archive that loads here was created by the refresh
  // itself.
  ASSERT_TRUE(LoadFileTable(PathOf(QStringLiteral("element/surfaces.pck")), table, index, key1, key2));
  QStringList members;
  for (const fileTableEntry& entry : table) members << entry.fileName;
  // Sorted so that the comparison does not depend on the order of the entries in the table.
  members.sort();
  EXPECT_EQ(members, QStringList({QStringLiteral("surfaces\\iconset\\iconlist_guild.dds"),
                                  QStringLiteral("surfaces\\iconset\\iconlist_guild.txt")}));
  EXPECT_TRUE(window.RefreshKlanBut->isEnabled());
  EXPECT_TRUE(window.RBut->isEnabled());
}

TEST_F(GuildIconButtonTest, DeclinedFetchesNothing) {
  AnswerNextBox(QMessageBox::Cancel);
  ClickAndWait(window, window.RefreshKlanBut);
  EXPECT_EQ(service.Requests(TGuildIconService::Atlas), 0);
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("element/surfaces.pck"))));
  EXPECT_TRUE(window.RefreshKlanBut->isEnabled());
}
