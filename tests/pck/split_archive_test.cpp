// Archives that pass 0x7FFFFF00 and continue in their .pkx file. The .pck
// parts are sparse files, so a 2 GiB archive costs a few kilobytes of disk.
#include "archive_fixture.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

constexpr int64_t kSplit = 0x7FFFFF00;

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
  int64_t FileSize(const QString& file) const { return QFileInfo(file).size(); }
  // An archive header followed by a sparse data area up to `dataEnd`.
  void StartArchive(TPckStream& s, int64_t dataEnd) {
    s.SetPosition(0);
    WriteUInt32(PckHeaderWord1, s);
    WriteUInt32(0, s);
    WriteUInt32(PckHeaderWord2, s);
    s.SetSize(dataEnd);
    s.SetFileTableOffset(dataEnd);
  }
};

QByteArray Numbered(int count) {
  QByteArray bytes(count, '\0');
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

}  // namespace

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
  TPckStream s(pck, fmOpenReadWriteExclusive);
  EXPECT_TRUE(platform::FileExists(pkx));  // a full .pck attaches its continuation at once
  EXPECT_EQ(FileSize(pkx), 0);
  s.SetPosition(kSplit);
  EXPECT_EQ(s.Position(), kSplit);
  s.WriteBuffer("!", 1);  // one byte more lands at offset 0 of the .pkx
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

TEST_F(SplitArchive, ShrinkingASmallArchiveLeavesAnEmptyPkxAlone) {
  MakePck(1000);
  WriteAll(pkx, QByteArray());
  TPckStream s(pck, fmOpenReadWriteExclusive);
  s.SetSize(500);
  EXPECT_TRUE(platform::FileExists(pkx));
  EXPECT_EQ(FileSize(pck), 500);
}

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
      s.SetFileTableOffset(kSplit - c.stored.size() / 2);
      TMemoryStream data(c.stored);
      const uint32_t at = AppendMemberData(s, data, c.stored.size());
      atableentry table;
      TNameIndex index;
      RecordMember(table, index, QStringLiteral("big\\member.bin"), at, static_cast<uint32_t>(c.content.size()),
                   static_cast<uint32_t>(c.stored.size()), false);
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

TEST_F(SplitArchive, TailStraddlingTheSplitAndATableMovedBackBelowIt) {
  MakePck(12);
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    StartArchive(s, kSplit - 100);
    ASSERT_TRUE(WriteFileTable(s, {}, kSplit - 100, PCK_KEY_1, PCK_KEY_2));
  }
  EXPECT_EQ(FileSize(pkx), 180);
  atableentry table;
  ASSERT_TRUE(ReadFileTable(pck, table));
  EXPECT_EQ(LastArchiveSize, static_cast<uint32_t>(kSplit + 180));
  {
    TPckStream s(pck, fmOpenReadWriteExclusive);
    ASSERT_TRUE(WriteFileTable(s, {}, 12, PCK_KEY_1, PCK_KEY_2));
  }
  EXPECT_FALSE(platform::FileExists(pkx));
  EXPECT_EQ(FileSize(pck), 292);
  EXPECT_TRUE(ReadFileTable(pck, table));
}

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
