// Loading tables: duplicate merging, odd records, and damaged archives.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Checks what the table loader accepts, merges and refuses. Load writes the given bytes over one
// temporary file and loads it into the shared table, index and facts, so a test that needs an
// earlier result must copy it before loading again. Damage to the archive has to come back as
// false, while a failing disk has to come out as EInOutError; the last test feeds the reader a
// stream that breaks on purpose to keep the two apart.
class FileTable : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Initialised from dir, so it has to stay declared after it.
  QString file = dir.filePath(QStringLiteral("t.pck"));
  atableentry table;
  TNameIndex index;
  TTableFacts facts;

  bool Load(const QByteArray& bytes) {
    WriteAll(file, bytes);
    uint32_t key1 = 0;
    uint32_t key2 = 0;
    return LoadFileTable(file, table, index, key1, key2, &facts);
  }
};

}  // namespace

// Names are compared in their lower-case form with '/' read as '\\', so records one and three are
// the same member. The merged entry keeps position 0 but takes path, offset and sizes from the
// later record.
TEST_F(FileTable, LaterRecordOfANameReplacesTheEarlierInItsPlace) {
  TArchiveBuilder builder;
  builder.AddMember("Textures\\A.dds", "first");
  builder.AddMember("other.txt", "other");
  builder.AddMember("textures/a.dds", "second, longer content");
  ASSERT_TRUE(Load(builder.Bytes()));

  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(facts.duplicates, 1);
  EXPECT_EQ(GetCharName(table[0].filePath), QStringLiteral("textures\\a.dds"));
  EXPECT_EQ(table[0].fileDataDecompressedSize, 22u);
  EXPECT_EQ(index.value(QStringLiteral("textures\\a.dds")), 0);
  EXPECT_EQ(index.value(QStringLiteral("other.txt")), 1);
  // The merged-away record's bytes count as unused space.
  EXPECT_EQ(facts.unusedBytes, 5);
}

// The repeated name sits at position 1 here, directly before its duplicate: three records give two
// entries, and the later spelling "B" wins.
TEST_F(FileTable, SecondAndThirdRecordsSharingANameGiveTwoEntries) {
  TArchiveBuilder builder;
  builder.AddMember("a", "1");
  builder.AddMember("b", "2");
  builder.AddMember("B", "3");
  ASSERT_TRUE(Load(builder.Bytes()));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].fileName, QStringLiteral("a"));
  EXPECT_EQ(GetCharName(table[1].filePath), QStringLiteral("B"));
}

TEST_F(FileTable, OddButReadableRecords) {
  TArchiveBuilder builder;
  builder.AddRecord({"oversized", 12, 0, 0, TRecordForm::Oversized, false, {}});
  builder.AddRecord({"garbled-first-word", 12, 0, 0, TRecordForm::Packed, true, {}});
  builder.AddRecord({"raw", 12, 0, 0, TRecordForm::Raw, false, {}});
  // The first 200 bytes end inside the 260-byte path field, so the offset 12 is lost and only the
  // name is checked below.
  builder.AddRecord({"short", 12, 0, 0, TRecordForm::Packed, false, Zlib(EntryBytes("short", 12, 0, 0).left(200))});
  // The stored bytes carry offset 7 while the record's own field says 12; reading 7 below shows
  // that the entry came from the inflated bytes, of which the 5000 behind the entry are ignored.
  builder.AddRecord({"long", 12, 0, 0, TRecordForm::Packed, false, Zlib(EntryBytes("long", 7, 0, 0) + QByteArray(5000, 'x'))});
  ASSERT_TRUE(Load(builder.Bytes()));
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].fileName, QStringLiteral("oversized"));
  EXPECT_EQ(table[1].fileName, QStringLiteral("garbled-first-word"));
  EXPECT_EQ(table[2].fileName, QStringLiteral("raw"));
  EXPECT_EQ(table[3].fileName, QStringLiteral("short"));  // an entry that inflates short is padded with zeros
  EXPECT_EQ(table[4].fileName, QStringLiteral("long"));   // one that inflates long is cut at 272 bytes
  EXPECT_EQ(table[4].fileDataOffset, 7u);
}

// QByteArray("") in the third case is empty but not null, unlike the {} other records pass. The
// fourth case claims 100 bytes more than an entry; the 280-byte tail has room for them, so a check
// against the end of the file alone would let the record through.
TEST_F(FileTable, DamagedTablesFailToLoad) {
  const QByteArray rawEntry = EntryBytes("x", 12, 0, 0);
  const struct {
    const char* what;
    QByteArray stored;
    uint32_t claimedLength;
  } cases[] = {
      {"record that does not inflate", QByteArray("\x78\x9c not zlib at all"), 0},
      {"record whose zlib stream is cut", Zlib(rawEntry).chopped(2), 0},
      {"record of length zero", QByteArray(""), 0},
      // Whole entries up front, but lengths that carry the record past the
      // table's end: into the tail, or far beyond the archive.
      {"record that runs into the tail", rawEntry, PckEntrySize + 100},
      {"record that claims more bytes than the archive has", rawEntry, 0x7FFFFF00},
  };
  for (const auto& c : cases) {
    TArchiveBuilder builder;
    // A sound record comes first, so one good entry must not be enough for the load to succeed.
    builder.AddMember("fine", "data");
    builder.AddRecord({"x", 12, 0, 0, TRecordForm::Packed, false, c.stored, c.claimedLength});
    EXPECT_FALSE(Load(builder.Bytes())) << c.what;
  }
}

TEST_F(FileTable, SizeFieldMustMatchTheRealSize) {
  TArchiveBuilder builder;
  builder.AddMember("a", "content");
  QByteArray bytes = builder.Bytes();
  for (const int64_t delta : {-1, 1}) {
    QByteArray wrong = bytes;
    const auto size = static_cast<uint32_t>(static_cast<int64_t>(bytes.size()) + delta);
    // Bytes 4 to 7 hold the size. The value is copied in the machine's byte order, which matches
    // the format on a little-endian machine.
    wrong.replace(4, 4, QByteArray(reinterpret_cast<const char*>(&size), 4));
    EXPECT_FALSE(Load(wrong)) << delta;
    EXPECT_EQ(facts.archiveSize, 0u) << "a failed load tells no figures";
  }
}

TEST_F(FileTable, TailThatPointsOutsideTheArchiveIsDamaged) {
  TArchiveBuilder builder;
  builder.AddMember("a", "content");
  const QByteArray good = builder.Bytes();
  // Within the tail the table offset stands at +8, XORed with kKey1. The record count stands 8
  // bytes before the archive's end and is not XORed, so the cases below write it plainly.
  const qsizetype tail = good.size() - 280;
  const struct {
    const char* what;
    qsizetype at;
    uint32_t value;
  } cases[] = {
      {"table offset beyond the end", tail + 8, static_cast<uint32_t>(good.size() + 1) ^ kKey1},
      {"count too large for the table", good.size() - 8, 0x7FFFFFFF},
      {"count that overflows 32 bits", good.size() - 8, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    QByteArray bad = good;
    bad.replace(c.at, 4, QByteArray(reinterpret_cast<const char*>(&c.value), 4));
    EXPECT_FALSE(Load(bad)) << c.what;
  }
}

TEST_F(FileTable, EveryPrefixOfAnArchiveFailsCleanly) {
  TArchiveBuilder builder;
  builder.AddMember("a\\one", QByteArray(300, 'a'));
  builder.AddMember("b\\two", "two");
  const QByteArray whole = builder.Bytes();
  // Shows that the whole archive loads, so the failures below come from the cut alone. A prefix
  // that still has its size field names the full length there and cannot match its own.
  ASSERT_TRUE(Load(whole));
  for (qsizetype length = 0; length < whole.size(); ++length) EXPECT_FALSE(Load(whole.left(length))) << length;
}

TEST_F(FileTable, NoSingleByteDamageCrashesTheReader) {
  TArchiveBuilder builder;
  builder.AddMember("a\\one", QByteArray(50, 'a'));
  builder.AddMember("b\\two", "two");
  const QByteArray whole = builder.Bytes();
  for (qsizetype at = 0; at < whole.size(); ++at) {
    QByteArray damaged = whole;
    // XOR with a nonzero value changes the byte whatever it was, so no round tests the undamaged
    // archive.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    Load(damaged);  // loads or fails; either way without crashing
    if (!table.empty()) {
      // Holds whatever Load returned: duplicates are merged, so each entry has exactly one name in
      // the index.
      EXPECT_EQ(static_cast<qsizetype>(table.size()), index.size());
    }
  }
}

TEST_F(FileTable, MissingFileIsAFailedLoadNotAnError) {
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  // A false return, not an exception, is the answer for an absent file. The facts argument is left
  // out, which is allowed.
  EXPECT_FALSE(LoadFileTable(dir.filePath(QStringLiteral("absent.pck")), table, index, key1, key2));
}

TEST_F(FileTable, WrittenTableReadsBackAndAnEmptyTableIsJustTheTail) {
  TArchiveBuilder builder;
  builder.AddMember("Dir\\Mixed.Case", "x");
  builder.AddMember("dir\\second", QByteArray(1000, 'z'));
  ASSERT_TRUE(Load(builder.Bytes()));
  // Copies, because the next Load overwrites both table and facts.
  const atableentry loaded = table;
  const int64_t tableOffset = facts.tableOffset;
  {
    // The scope closes the exclusively opened stream before the file is read again.
    TPckStream pck(file, fmOpenReadWriteExclusive);
    ASSERT_TRUE(WriteFileTable(pck, loaded, tableOffset, PCK_KEY_1, PCK_KEY_2));
  }
  ASSERT_TRUE(Load(ReadAll(file)));
  ASSERT_EQ(table.size(), loaded.size());
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].filePath, loaded[i].filePath);
    EXPECT_EQ(table[i].fileDataOffset, loaded[i].fileDataOffset);
    EXPECT_EQ(table[i].fileDataCompressedSize, loaded[i].fileDataCompressedSize);
  }
  {
    TPckStream pck(file, fmOpenReadWriteExclusive);
    ASSERT_TRUE(WriteFileTable(pck, {}, tableOffset, PCK_KEY_1, PCK_KEY_2));
  }
  const QByteArray bytes = ReadAll(file);
  // Writing no entries at the same offset also shortens the file: the old records are gone, the
  // member data before them stays, and 280 bytes of tail follow.
  EXPECT_EQ(bytes.size(), tableOffset + 280);
  EXPECT_EQ(bytes.mid(tableOffset), Tail(static_cast<uint32_t>(tableOffset), 0));
}

namespace {

// An archive in memory whose storage fails once reading reaches `failAt`.
class TFailingDisk : public TMemoryStream {
 public:
  TFailingDisk(const QByteArray& bytes, int64_t failAt) : failAt_(failAt) {
    WriteBuffer(bytes.constData(), bytes.size());
  }
  int64_t Read(void* buffer, int64_t count) override {
    // A read fails as soon as it would pass failAt, even if its first bytes lie before it. With
    // failAt 0, any read of one byte or more throws.
    if (Position() + count > failAt_) throw EInOutError(QStringLiteral("Input/output error"));
    return TMemoryStream::Read(buffer, count);
  }

 private:
  int64_t failAt_;
};

}  // namespace

// A disk that fails says nothing about the archive on it: the reader raises
// instead of calling the archive damaged, which would offer its deletion.
TEST_F(FileTable, ADiskThatFailsIsNotADamagedArchive) {
  TArchiveBuilder builder;
  builder.AddMember("models\\tree.ski", "a tree");
  builder.AddMember("models\\rock.ski", "a rock");
  const QByteArray bytes = builder.Bytes();
  // The three points break the first read, one midway, and any read that touches the last byte.
  for (const int64_t failAt : {int64_t{0}, int64_t{bytes.size()} / 2, int64_t{bytes.size()} - 1}) {
    TFailingDisk disk(bytes, failAt);
    uint32_t count = 0;
    int64_t tableOffset = 0;
    uint32_t key1 = 0;
    uint32_t key2 = 0;
    EXPECT_THROW(
        {
          if (LocateFileTable(disk, count, tableOffset, key1, key2)) ReadFileEntries(disk, count, table, key2, index);
        },
        EInOutError)
        << "failing at " << failAt;
  }
  // A read error of a real file is raised as such: this process's own memory
  // read at an address that is not mapped fails with EIO.
  TFileStream memory(QStringLiteral("/proc/self/mem"), fmOpenReadShared);
  char byte = 0;
  // A newly opened stream stands at 0, so this reads address 0. The check needs a system with
  // /proc.
  EXPECT_THROW(memory.Read(&byte, 1), EInOutError);
}
