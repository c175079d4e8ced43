// Archives that pass 0x7FFFFF00 and continue in their .pkx file. The .pck
// parts are sparse files, so a 2 GiB archive costs a few kilobytes of disk.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The split lies 256 bytes below 2 GiB: offsets under it belong to the .pck, and offset kSplit + n
// is byte n of the .pkx.
constexpr int64_t kSplit = 0x7FFFFF00;

// Each test gets its own temporary folder, so a .pkx made by one cannot be attached by another.
// Streams here are opened for exclusive writing, which shuts out readers, so a test closes its
// writer before it opens the archive again or takes a fingerprint.
class SplitArchive : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString pck = dir.filePath(QStringLiteral("big.pck"));
  QString pkx = dir.filePath(QStringLiteral("big.pkx"));

  // A sparse .pck of `size` bytes.
  void MakePck(int64_t size) {
    TFileStream f(pck, fmCreate);
    f.SetSize(size);
  }
  // Builds a new QFileInfo on each call, so no cached size is returned. A file that does not exist
  // also gives 0, so where that difference matters the tests ask platform::FileExists.
  int64_t FileSize(const QString& file) const { return QFileInfo(file).size(); }
  // An archive header followed by a sparse data area up to `dataEnd`.
  void StartArchive(TPckStream& s, int64_t dataEnd) {
    s.SetPosition(0);
    WriteUInt32(PckHeaderWord1, s);
    WriteUInt32(0, s);
    WriteUInt32(PckHeaderWord2, s);
    // Growing in one step from a short .pck to an end past the split throws EStreamError, so the
    // .pck is first filled to exactly kSplit, which attaches the .pkx that takes the rest.
    if (dataEnd > kSplit) s.SetSize(kSplit);  // the .pkx goes on from a full .pck
    s.SetSize(dataEnd);
    s.SetFileTableOffset(dataEnd);
  }
  // A whole archive: a sparse data area up to `dataEnd`, then `table` and the tail.
  void MakeArchive(int64_t dataEnd, const atableentry& table) {
    // Twelve bytes hold just the three header words that StartArchive writes.
    MakePck(12);
    TPckStream s(pck, fmOpenReadWriteExclusive);
    StartArchive(s, dataEnd);
    ASSERT_TRUE(WriteFileTable(s, table, dataEnd, PCK_KEY_1, PCK_KEY_2));
  }
  // What must not change while nothing is written: both files' sizes, the
  // header and the archive's last 4 KiB.
  QByteArray Fingerprint() {
    TPckStream s(pck, fmOpenReadShared);
    QByteArray head(12, '\0');
    s.ReadBuffer(head.data(), head.size());
    // The end of the archive is where the table and the tail lie, so a table that was cut or
    // rewritten shows up here even if both file sizes came out the same.
    QByteArray end(4096, '\0');
    s.SetPosition(s.Size() - end.size());
    s.ReadBuffer(end.data(), end.size());
    return QByteArray::number(FileSize(pck)) + '/' + QByteArray::number(FileSize(pkx)) + '/' + head + end;
  }
};

// The largest value a 32-bit offset can hold, 4294967295. Member offsets and sizes are passed as
// uint32_t, so an archive cannot grow beyond it.
constexpr int64_t kFormatLimit = 0xFFFFFFFF;

// The bytes repeat only every 26 positions, so a piece lost, doubled or shifted at the split
// changes the comparison, which a run of one letter would hide.
QByteArray Numbered(int count) {
  QByteArray bytes(count, '\0');
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

}  // namespace

// Ten bytes written four below the split divide into "0123" at the end of the .pck and "456789" at
// the start of the .pkx. Position and size still count as in one file: kSplit - 4 + 10 = kSplit +
// 6.
TEST_F(SplitArchive, WriteAndReadAcrossTheSplit) {
  MakePck(kSplit - 4);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    EXPECT_FALSE(s.HasPkx());
    s.SetPosition(kSplit - 4);
    s.WriteBuffer("0123456789", 10);
    EXPECT_EQ(s.Position(), kSplit + 6);
    EXPECT_EQ(s.Size(), kSplit + 6);
  }
  EXPECT_EQ(FileSize(pck), kSplit);
  EXPECT_EQ(ReadAll(pkx), QByteArray("456789"));

  TPckStream s(pck, fmOpenReadShared);
  EXPECT_TRUE(s.HasPkx());
  s.SetPosition(kSplit - 4);
  char buffer[10];
  EXPECT_EQ(s.Read(buffer, 10), 10);
  EXPECT_EQ(QByteArray(buffer, 10), QByteArray("0123456789"));
  s.SetPosition(kSplit + 2);
  EXPECT_EQ(s.Read(buffer, 10), 4);  // only four bytes are left
}

TEST_F(SplitArchive, SeekingToTheSplitOfAFullPckCreatesAnEmptyPkx) {
  MakePck(kSplit);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    EXPECT_TRUE(platform::FileExists(pkx));  // a full .pck attaches its continuation at once
    EXPECT_EQ(FileSize(pkx), 0);
    s.SetPosition(kSplit);
    EXPECT_EQ(s.Position(), kSplit);
    s.WriteBuffer("!", 1);  // one byte more lands at offset 0 of the .pkx
  }
  EXPECT_EQ(ReadAll(pkx), QByteArray("!"));
}

TEST_F(SplitArchive, ResizingAtOrBelowTheSplitDropsThePkx) {
  MakePck(kSplit);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    s.SetPosition(kSplit);
    s.WriteBuffer("tail", 4);
    s.SetSize(kSplit + 2);
    EXPECT_EQ(s.Size(), kSplit + 2);
    s.SetSize(kSplit - 100);
    EXPECT_EQ(s.Size(), kSplit - 100);
  }
  EXPECT_FALSE(platform::FileExists(pkx));
  EXPECT_EQ(FileSize(pck), kSplit - 100);
}

// A .pck of 1000 bytes does not reach the split, so a .pkx beside it holds none of its data.
// Shrinking such an archive must not delete that file.
TEST_F(SplitArchive, ShrinkingASmallArchiveLeavesAnEmptyPkxAlone) {
  MakePck(1000);
  WriteAll(pkx, QByteArray());
  TPckStream s(pck, fmOpenReadWriteExclusive);
  s.SetSize(500);
  EXPECT_TRUE(platform::FileExists(pkx));
  EXPECT_EQ(FileSize(pck), 500);
}

// The .pkx may only begin once the .pck is full. Otherwise the bytes from 1000 up to the split
// would belong to neither file, so both moves are refused.
TEST_F(SplitArchive, SeekingPastTheSplitOfAShortPckIsAnError) {
  MakePck(1000);
  TPckStream s(pck, fmOpenReadWriteExclusive);
  EXPECT_THROW(s.SetPosition(kSplit + 10), EStreamError);
  EXPECT_THROW(s.SetSize(kSplit + 10), EStreamError);
}

TEST_F(SplitArchive, MembersStraddlingTheSplitExtractWhole) {
  const QByteArray raw = Numbered(5000);
  const QByteArray content = QByteArray(20000, 'q') + Numbered(3000);
  const QByteArray packed = Zlib(content, 9);
  // Makes sure the second case has a stored size below its content size. In the raw case the two
  // are equal, so together they cover members stored as they are and members that must be
  // inflated.
  ASSERT_LT(packed.size(), content.size());
  const struct {
    const char* what;
    QByteArray stored;
    QByteArray content;
  } cases[] = {{"raw", raw, raw}, {"packed", packed, content}};
  for (const auto& c : cases) {
    MakePck(12);
    {
      TPckStream s(pck, fmOpenReadWriteExclusive);
      StartArchive(s, 12);
      // Member data goes in at the file table offset, so this places the member with half its
      // bytes on each side: the 5000 raw bytes start at kSplit - 2500 and leave 2500 for the .pkx.
      s.SetFileTableOffset(kSplit - c.stored.size() / 2);
      TMemoryStream data(c.stored);
      atableentry table;
      TNameIndex index;
      const uint32_t at = AppendMemberData(s, table, data, c.stored.size());
      RecordMember(table, index, QStringLiteral("big\\member.bin"), at, static_cast<uint32_t>(c.content.size()),
                   static_cast<uint32_t>(c.stored.size()), false);
      // The append has moved the file table offset behind the new member. Writing the table at the
      // old offset would overwrite the data just added.
      ASSERT_TRUE(WriteFileTable(s, table, s.FileTableOffset(), PCK_KEY_1, PCK_KEY_2));
    }
    atableentry loaded;
    ASSERT_TRUE(ReadFileTable(pck, loaded)) << c.what;
    ASSERT_EQ(loaded.size(), 1u);
    TPckStream s(pck, fmOpenReadShared);
    TMemoryStream out;
    ASSERT_TRUE(ExtractPckFile(s, loaded[0], out)) << c.what;
    EXPECT_EQ(out.Bytes(), c.content) << c.what;
  }
}

// The table starts 20 bytes before the split, too little for three records, so reading it back
// means joining bytes from both files. The names show that records on either side of the break
// stay in order.
TEST_F(SplitArchive, TableRecordStraddlingTheSplit) {
  MakePck(12);
  atableentry table(3);
  SetCharName(QStringLiteral("first"), table[0].filePath);
  SetCharName(QStringLiteral("second"), table[1].filePath);
  SetCharName(QStringLiteral("third"), table[2].filePath);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    StartArchive(s, kSplit - 20);
    ASSERT_TRUE(WriteFileTable(s, table, kSplit - 20, PCK_KEY_1, PCK_KEY_2));
  }
  atableentry loaded;
  ASSERT_TRUE(ReadFileTable(pck, loaded));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].fileName, QStringLiteral("first"));
  EXPECT_EQ(loaded[2].fileName, QStringLiteral("third"));
}

// An empty table leaves only the 280-byte tail: 100 bytes end the .pck and 180 go to the .pkx.
// Writing the table again at offset 12 ends the archive at 12 + 280 = 292, so the .pkx has to go.
TEST_F(SplitArchive, TailStraddlingTheSplitAndATableMovedBackBelowIt) {
  MakePck(12);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    StartArchive(s, kSplit - 100);
    ASSERT_TRUE(WriteFileTable(s, {}, kSplit - 100, PCK_KEY_1, PCK_KEY_2));
  }
  EXPECT_EQ(FileSize(pkx), 180);
  atableentry table;
  TTableFacts facts;
  ASSERT_TRUE(ReadFileTable(pck, table, &facts));
  EXPECT_EQ(facts.archiveSize, static_cast<uint32_t>(kSplit + 180));
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    ASSERT_TRUE(WriteFileTable(s, {}, 12, PCK_KEY_1, PCK_KEY_2));
  }
  EXPECT_FALSE(platform::FileExists(pkx));
  EXPECT_EQ(FileSize(pck), 292);
  EXPECT_TRUE(ReadFileTable(pck, table));
}

// Only the first 10 bytes of the tail are in the .pck. With the .pkx gone the archive has no
// complete tail, and reading the table must fail instead of returning an empty one.
TEST_F(SplitArchive, DeletingThePkxDamagesTheArchive) {
  MakePck(12);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    StartArchive(s, kSplit - 10);
    ASSERT_TRUE(WriteFileTable(s, {}, kSplit - 10, PCK_KEY_1, PCK_KEY_2));
  }
  ASSERT_TRUE(platform::DeleteFileAt(pkx));
  atableentry table;
  EXPECT_FALSE(ReadFileTable(pck, table));
}

TEST_F(SplitArchive, AppendingNear4GiBRefusesBeforeWritingAByte) {
  // One member recorded, and 2000 bytes left before the format's limit.
  const int64_t dataEnd = kFormatLimit - 2000;
  atableentry table(1);
  SetCharName(QStringLiteral("big\\old.bin"), table[0].filePath);
  MakeArchive(dataEnd, table);
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  ASSERT_TRUE(LoadFileTable(pck, table, index, key1, key2));
  const QByteArray before = Fingerprint();
  // Behind a member there must be room for the table, grown by a record,
  // and the tail, every record counted at its longest.
  const int64_t fits = kFormatLimit - dataEnd - (2 * PckMaxRecordSize + PckTailSize);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    // A newly opened stream is told here where the table starts, because the load above worked on
    // the path and handed back only the table, the index and the keys.
    s.SetFileTableOffset(dataEnd);
    // The size is checked before the old table is cut. One byte too many must leave the stream
    // unchanged, or the archive would lose its table for an append that cannot succeed.
    EXPECT_THROW(PrepareForAppend(s, table, fits + 1), EStreamError);
    EXPECT_FALSE(s.Changed());
  }
  EXPECT_EQ(Fingerprint(), before);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    s.SetFileTableOffset(dataEnd);
    // Announcing a single byte passes the check and cuts the table, so the next call shows that
    // AppendMemberData checks the real size by itself.
    PrepareForAppend(s, table, 1);
    TMemoryStream tooBig(QByteArray(static_cast<qsizetype>(fits + 1), 'b'));
    EXPECT_THROW(AppendMemberData(s, table, tooBig, fits + 1), EStreamError);
    // The old table and tail are already cut, so the archive ends at dataEnd. The refused append
    // has added nothing and left the table offset in place, which lets the same stream take a
    // smaller member next.
    EXPECT_EQ(s.Size(), dataEnd);
    EXPECT_EQ(s.FileTableOffset(), dataEnd);
    TMemoryStream exact(QByteArray(static_cast<qsizetype>(fits), 'e'));
    const uint32_t at = AppendMemberData(s, table, exact, fits);
    RecordMember(table, index, QStringLiteral("big\\new.bin"), at, static_cast<uint32_t>(fits),
                 static_cast<uint32_t>(fits), false);
    ASSERT_TRUE(FinishAppend(s, table, key1, key2));
  }
  atableentry loaded;
  ASSERT_TRUE(ReadFileTable(pck, loaded));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].fileDataOffset, static_cast<uint32_t>(dataEnd));
}

TEST_F(SplitArchive, ATableThatWouldPass4GiBIsRefusedBeforeTheCut) {
  // An empty table and the tail end 20 bytes short of the limit: a record more does not fit.
  const int64_t dataEnd = kFormatLimit - PckTailSize - 20;
  MakeArchive(dataEnd, {});
  const QByteArray before = Fingerprint();
  atableentry table(1);
  SetCharName(QStringLiteral("big\\one.bin"), table[0].filePath);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    // The refusal comes back as false, not as an exception, and must come before the existing
    // table is touched. The fingerprint below would show a cut.
    EXPECT_FALSE(WriteFileTable(s, table, dataEnd, PCK_KEY_1, PCK_KEY_2));
  }
  EXPECT_EQ(Fingerprint(), before);
}
