// The table backup, and restoring an archive after an interrupted append.
#include "archive_fixture.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

class TableBackup : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString archive = dir.filePath(QStringLiteral("a.pck"));
  QString backup = dir.filePath(QStringLiteral("a.fileTable"));

  void MakeArchive() {
    TArchiveBuilder builder;
    builder.AddMember("a\\first", QByteArray(4000, 'f'));
    builder.AddMember("a\\second", "second");
    builder.WriteTo(archive);
  }
  void Backup() {
    atableentry table;
    ASSERT_TRUE(ReadFileTable(archive, table));
    ASSERT_TRUE(SaveFileTableBackup(backup, archive, LastArchiveSize, LastTableOffset));
  }
};

}  // namespace

TEST_F(TableBackup, LayoutOfTheBackup) {
  TArchiveBuilder builder;
  const uint32_t at = builder.AddData(QByteArray(400, 'd'));
  builder.AddRecord({"m", at, 1000, 400, TRecordForm::Packed, false, {}});
  builder.WriteTo(archive);
  const QByteArray bytes = ReadAll(archive);
  Backup();
  const QByteArray saved = ReadAll(backup);
  EXPECT_EQ(saved.size(), 20 + bytes.size() - 412);
  EXPECT_LE(GetU32(saved, 0), 0x7FFFFFFDu);
  EXPECT_EQ(GetU32(saved, 4), 0u);
  EXPECT_EQ(GetU32(saved, 8), 412u ^ kKey1);
  EXPECT_EQ(GetU32(saved, 12), 0u);
  EXPECT_EQ(GetU32(saved, 16), static_cast<uint32_t>(bytes.size()) ^ kKey2);
  EXPECT_EQ(saved.mid(20), bytes.mid(412));
}

TEST_F(TableBackup, EmptyArchiveBackupIs300Bytes) {
  ASSERT_TRUE(CreateEmptyPckFile(archive));
  Backup();
  EXPECT_EQ(ReadAll(backup).size(), 300);
}

TEST_F(TableBackup, RestoreUndoesAnInterruptedAppend) {
  MakeArchive();
  const QByteArray original = ReadAll(archive);
  {
    // A writer that dies after cutting the table and appending data.
    TPckWriter writer(archive, backup);
    TMemoryStream content(QByteArray(9000, 'n'));
    writer.AddContent(QStringLiteral("a\\third"), content, content.Size());
  }
  atableentry table;
  ASSERT_FALSE(ReadFileTable(archive, table));
  ASSERT_TRUE(platform::FileExists(backup));

  ASSERT_TRUE(RestoreFileTable(archive, backup));
  EXPECT_EQ(ReadAll(archive), original);
}

TEST_F(TableBackup, FinishedWriterRemovesItsBackup) {
  MakeArchive();
  TPckWriter writer(archive, backup);
  EXPECT_TRUE(platform::FileExists(backup));
  TMemoryStream content(QByteArray("x"));
  writer.AddContent(QStringLiteral("a\\x"), content, 1);
  ASSERT_TRUE(writer.Finish());
  EXPECT_FALSE(platform::FileExists(backup));
}

TEST_F(TableBackup, RestoreRefusesWhatIsNotAWholeBackup) {
  MakeArchive();
  const QByteArray original = ReadAll(archive);
  Backup();
  const QByteArray good = ReadAll(backup);
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"shorter than its head", good.left(19)},
      {"cut short", good.chopped(1)},
  };
  for (const auto& c : cases) {
    WriteAll(backup, c.bytes);
    EXPECT_FALSE(RestoreFileTable(archive, backup)) << c.what;
    EXPECT_EQ(ReadAll(archive), original) << c.what;
  }
  ASSERT_TRUE(platform::DeleteFileAt(backup));
  EXPECT_FALSE(RestoreFileTable(archive, backup));
  EXPECT_EQ(ReadAll(archive), original);
}

TEST(OpenModes, ExclusiveOpensExcludeEachOtherAndReaders) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("x.pck"));
  ASSERT_TRUE(CreateEmptyPckFile(file));
  {
    TPckStream reader(file, fmOpenReadShared);
    TPckStream secondReader(file, fmOpenReadShared);
    EXPECT_THROW(TPckStream(file, fmOpenReadWriteExclusive), EFOpenError);
  }
  TPckStream writer(file, fmOpenReadWriteExclusive);
  EXPECT_THROW(TPckStream(file, fmOpenWriteExclusive), EFOpenError);
  EXPECT_THROW(TPckStream(file, fmOpenReadShared), EFOpenError);
  EXPECT_THROW(TPckStream(file, fmCreate), EFOpenError);
  EXPECT_EQ(writer.Size(), 292);  // the refused create truncated nothing
  EXPECT_THROW(TPckStream(dir.filePath(QStringLiteral("absent.pck")), fmOpenReadShared), EFOpenError);
}
