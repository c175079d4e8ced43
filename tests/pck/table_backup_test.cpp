// The table backup, and restoring an archive after an interrupted append.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Each test works on one small archive and a backup file beside it. The backup holds a 20-byte
// head and then a copy of the archive from the table offset to its end, which is enough to undo an
// append, since appending overwrites only that part.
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
    TTableFacts facts;
    ASSERT_TRUE(ReadFileTable(archive, table, &facts));
    ASSERT_TRUE(SaveFileTableBackup(backup, archive, facts.archiveSize, facts.tableOffset));
  }
};

// A copy of `bytes` with the u32 at `at` replaced.
QByteArray WithU32(QByteArray bytes, qsizetype at, uint32_t value) {
  QByteArray word;
  PutU32(word, value);
  bytes.replace(at, 4, word);
  return bytes;
}

// A backup that says, consistently in its head and its saved tail, that the
// table lay at `tableOffset`.
QByteArray MovedBackup(const QByteArray& backup, uint32_t tableOffset) {
  // What follows the 20-byte head is the saved table and tail, so the archive size to claim is the
  // new table offset plus this length. With all three words in agreement, only a check of the
  // offset itself can refuse the backup.
  const auto saved = static_cast<uint32_t>(backup.size() - 20);
  QByteArray moved = WithU32(backup, 8, tableOffset ^ kKey1);
  moved = WithU32(moved, 16, (tableOffset + saved) ^ kKey2);
  // The tail is the last 280 bytes and repeats the table offset 8 bytes in, hence 272 from the
  // end.
  return WithU32(moved, backup.size() - 272, tableOffset ^ kKey1);
}

}  // namespace

// The 12-byte header and 400 bytes of data put the table at 412. The head stores that offset and
// the archive size XORed with the keys, and everything from 412 on follows unchanged. Of the first
// word only the upper bound is checked.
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

// With no records the table part is just the 280-byte tail, and the 20-byte head makes it 300.
TEST_F(TableBackup, EmptyArchiveBackupIs300Bytes) {
  ASSERT_TRUE(CreateEmptyPckFile(archive));
  Backup();
  EXPECT_EQ(ReadAll(backup).size(), 300);
}

// The writer goes out of scope without Finish, which leaves the archive without a readable table
// and the backup on disk. Restoring must also remove the 9000 new bytes, as the result is compared
// byte for byte with the original.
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
  // The backup is there before any content is added. It has to exist before the table is cut, or
  // an interruption in between could not be undone.
  EXPECT_TRUE(platform::FileExists(backup));
  TMemoryStream content(QByteArray("x"));
  writer.AddContent(QStringLiteral("a\\x"), content, 1);
  ASSERT_TRUE(writer.Finish());
  EXPECT_FALSE(platform::FileExists(backup));
  EXPECT_TRUE(writer.Finish());  // a finished writer has nothing more to write
}

TEST_F(TableBackup, RestoreRefusesWhatIsNotAWholeBackup) {
  MakeArchive();
  const QByteArray original = ReadAll(archive);
  Backup();
  const QByteArray good = ReadAll(backup);
  const uint32_t tableOffset = GetU32(good, 8) ^ kKey1;
  QByteArray flippedBit = good;
  // Byte 38 of the backup: 20 bytes of head, then 18 into the saved table. The file keeps its
  // length, so only a check of the saved contents can notice the change.
  flippedBit[20 + 8 + 10] = static_cast<char>(flippedBit[20 + 8 + 10] ^ 0x04);  // inside the first record's entry
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"shorter than its head", good.left(19)},
      {"cut short", good.chopped(1)},
      {"one bit flipped in a saved record", flippedBit},
      {"a count that leaves a record out", WithU32(good, good.size() - 8, 1)},
      {"a tail that names another table offset", WithU32(good, good.size() - 272, (tableOffset + 1) ^ kKey1)},
      {"table offset 0", MovedBackup(good, 0)},
      {"table offset inside the header", MovedBackup(good, 11)},
  };
  // What an interrupted writer leaves: the table cut off, new data behind the old.
  const QByteArray interrupted = original.left(tableOffset) + QByteArray(5000, 'n');
  // Each damaged backup is tried on an intact archive and on an interrupted one. A refused restore
  // must leave either exactly as it was, so the backup has to be checked before the first write to
  // the archive.
  for (const QByteArray& state : {original, interrupted}) {
    for (const auto& c : cases) {
      WriteAll(archive, state);
      WriteAll(backup, c.bytes);
      EXPECT_FALSE(RestoreFileTable(archive, backup)) << c.what;
      EXPECT_EQ(ReadAll(archive), state) << c.what;
    }
  }
  // An archive that has lost data below the saved table offset is not the
  // one the backup was made of.
  const QByteArray shortened = original.left(tableOffset - 1);
  WriteAll(archive, shortened);
  WriteAll(backup, good);
  EXPECT_FALSE(RestoreFileTable(archive, backup));
  EXPECT_EQ(ReadAll(archive), shortened);

  WriteAll(archive, interrupted);
  ASSERT_TRUE(platform::DeleteFileAt(backup));
  EXPECT_FALSE(RestoreFileTable(archive, backup));
  EXPECT_EQ(ReadAll(archive), interrupted);
  // The same interrupted archive is restored once the good backup is back, which shows that the
  // refusals above came from the damaged backups and not from the state of the archive.
  WriteAll(backup, good);
  ASSERT_TRUE(RestoreFileTable(archive, backup));
  EXPECT_EQ(ReadAll(archive), original);
}

// Shared readers may be open together but keep an exclusive writer out, and an open writer keeps
// out everyone else. The inner block closes both readers, without which the writer below could not
// open.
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
