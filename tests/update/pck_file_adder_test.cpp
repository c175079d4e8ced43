// Storing whole files into an archive, as the guild icon refresh stores its
// two files in surfaces.pck: real archives in a launcher folder, the
// recording front end in place of the window.
#include "common/archive_fixture.h"
#include "common/archive_members.h"
#include "common/file_size_limit.h"
#include "common/operation_test.h"
#include "pck/file_table.h"
#include "pck/pck_backup.h"
#include "pck/pck_members.h"
#include "update/pck_file_adder.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

using namespace fixture;

namespace {

const QByteArray kIndex = QByteArray("iconlist_guild.dds\r\n").repeated(50);  // packs well

class AddFilesToPckTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    QDir(PathOf(QString())).mkpath(QStringLiteral("element"));
    TArchiveBuilder builder;
    builder.AddMember("Surfaces\\IconSet\\IconList_Guild.txt", "the old index");
    builder.AddMember("surfaces\\other.dds", "another picture");
    builder.WriteTo(Archive());
    before = ReadAll(Archive());
    WriteFile("iconlist_guild.txt", kIndex);
    WriteFile("iconlist_guild.dds", picture);
  }

  QString Archive() { return PathOf("element/surfaces.pck"); }
  QString Backup() { return PathOf("element/surfaces.fileTable"); }

  TAddFilesResult Add(const QStringList& names) {
    return AddFilesToPck(session, session.launcherDir + "element\\surfaces.pck", session.launcherDir, names,
                         {"surfaces\\iconset\\iconlist_guild.dds", "surfaces\\iconset\\iconlist_guild.txt"});
  }

  // Every member with its stored path and content.
  QMap<QString, QByteArray> Members() { return MembersOf(Archive(), TMemberKey::StoredPath); }

  const QByteArray picture = RandomBytes(2000, 7);  // does not pack
  QByteArray before;
};

}  // namespace

TEST_F(AddFilesToPckTest, StoresTheFilesReplacingMembersOfTheSameNameInAnyCase) {
  EXPECT_EQ(Add({"iconlist_guild.dds", "iconlist_guild.txt"}), TAddFilesResult::Stored);
  const QMap<QString, QByteArray> members = Members();
  EXPECT_EQ(members.size(), 3);
  EXPECT_EQ(members.value("surfaces\\iconset\\iconlist_guild.dds"), picture);
  // The replaced member keeps the path it was stored under.
  EXPECT_EQ(members.value("Surfaces\\IconSet\\IconList_Guild.txt"), kIndex);
  EXPECT_EQ(members.value("surfaces\\other.dds"), "another picture");
  EXPECT_FALSE(QFileInfo::exists(Backup()));
  EXPECT_EQ(ui.statusTexts.value(ui.statusTexts.size() - 1), "iconlist_guild.txt");
  EXPECT_EQ(ui.progressTotal, 2);
  EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(AddFilesToPckTest, AFileThatCannotBeReadIsReportedAndTheOthersAreStored) {
  // Not every file is in: the caller must not record the icons as installed.
  EXPECT_EQ(Add({"missing.dds", "iconlist_guild.txt"}), TAddFilesResult::FileLeftOut);
  ASSERT_EQ(ui.LogLines().size(), 1);
  EXPECT_TRUE(ui.LogLines()[0].startsWith("AddFiles: ")) << ui.LogLines()[0].toStdString();
  EXPECT_TRUE(ui.messages.isEmpty());
  const QMap<QString, QByteArray> members = Members();
  EXPECT_EQ(members.size(), 2);
  EXPECT_EQ(members.value("Surfaces\\IconSet\\IconList_Guild.txt"), kIndex);
}

TEST_F(AddFilesToPckTest, ADamagedArchiveIsLeftAsItIs) {
  const QByteArray damaged = before.left(before.size() - 10);
  WriteAll(Archive(), damaged);
  EXPECT_EQ(Add({"iconlist_guild.dds", "iconlist_guild.txt"}), TAddFilesResult::NotLoaded);
  EXPECT_EQ(ReadAll(Archive()), damaged);
  EXPECT_FALSE(QFileInfo::exists(Backup()));
}

// The table cannot be written (a full disk): the backup stays, and it puts
// the archive back as it was.
#if MIRVANE_TEST_FULL_DISK
TEST_F(AddFilesToPckTest, ATableThatCannotBeWrittenKeepsTheBackupThatRepairsTheArchive) {
  {
    TFileSizeLimit full(before.size() + static_cast<int64_t>(picture.size()) + 20);
    EXPECT_EQ(Add({"iconlist_guild.dds", "iconlist_guild.txt"}), TAddFilesResult::NotWritten);
  }
  ASSERT_FALSE(ui.LogLines().isEmpty());
  EXPECT_TRUE(ui.LogLines().last().startsWith("Add.")) << ui.LogLines().last().toStdString();
  EXPECT_TRUE(ui.messages.isEmpty());
  ASSERT_TRUE(QFileInfo::exists(Backup()));
  ASSERT_TRUE(RestoreFileTable(Archive(), Backup()));
  EXPECT_EQ(ReadAll(Archive()), before);
}
#endif
