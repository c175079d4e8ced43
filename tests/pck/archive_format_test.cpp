// Byte layouts: the empty archive, table records and their stored forms,
// paths, and what a reader accepts as an archive.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Pins the archive format byte by byte, so a change to the reader or writer that shifts a field
// shows here. An archive is a 12-byte head, the member data, the table records and a 280-byte
// tail. The tests build one with TArchiveBuilder or write it with the archive code itself, then
// compare raw bytes and what LoadFileTable makes of them. Load refills the fixture's facts, so
// facts describes the latest Load. The remaining tests cover how names turn into 260-byte path
// fields and lower-case keys.
class ArchiveFormat : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString Path(const QString& name) const { return dir.filePath(name); }

  TTableFacts facts;

  bool Load(const QString& file, atableentry& table) {
    TNameIndex index;
    uint32_t key1 = 0;
    uint32_t key2 = 0;
    return LoadFileTable(file, table, index, key1, key2, &facts);
  }
};

// Adds up to 292 bytes, 12 of head and 280 of tail. Bytes 4 to 7 hold the archive's own size: 24
// 01 00 00, read little-endian, is 0x124 = 292.
QByteArray EmptyArchiveBytes() {
  return QByteArray::fromHex("EF23CA4D24010000B789A056EEFEFDFD020002006E7493A8") + kSignature +
         QByteArray(219, '\0') + QByteArray::fromHex("EFBE0DF00000000002000200");
}

}  // namespace

TEST_F(ArchiveFormat, CreatedEmptyArchiveIsTheDocumentedBytes) {
  ASSERT_TRUE(CreateEmptyPckFile(Path("a.pck")));
  EXPECT_EQ(ReadAll(Path("a.pck")), EmptyArchiveBytes());

  atableentry table;
  ASSERT_TRUE(Load(Path("a.pck"), table));
  EXPECT_TRUE(table.empty());
  // With no member data the table starts right behind the head, and 12 + 280 gives the 292 below.
  EXPECT_EQ(facts.tableOffset, 12);
  EXPECT_EQ(facts.archiveSize, 292u);
  EXPECT_EQ(facts.unusedBytes, 0);
}

TEST_F(ArchiveFormat, CreateEmptyPckMakesFoldersAndReplacesAnExistingArchive) {
  const QString launcherDir = dir.path() + QStringLiteral("/");
  QStringList logged;
  ASSERT_TRUE(CreateEmptyPck(QStringLiteral("help\\script"), launcherDir,
                             [&logged](const QString& line) { logged << line; }));
  const QString archive = Path(QStringLiteral("element/help/script.pck"));
  EXPECT_EQ(ReadAll(archive), EmptyArchiveBytes());
  EXPECT_EQ(logged, QStringList{QStringLiteral("help\\script.pck не найден, создаем пустой")});

  // These 5000 bytes are no archive, so the second call must replace the file whole. It also
  // leaves out the log callback, which is optional.
  WriteAll(archive, QByteArray(5000, 'x'));
  ASSERT_TRUE(CreateEmptyPck(QStringLiteral("help\\script"), launcherDir));
  EXPECT_EQ(ReadAll(archive), EmptyArchiveBytes());
}

TEST_F(ArchiveFormat, OneMemberArchiveLayout) {
  // dsize 1000 stored in 400 bytes: data 12..411, table from 412, tail last.
  TArchiveBuilder builder;
  // These bytes are no zlib stream. Loading a table does not inflate member data, so the layout
  // can be checked without real content.
  const uint32_t offset = builder.AddData(QByteArray(400, 'd'));
  builder.AddRecord({"m\\one.bin", offset, 1000, 400, TRecordForm::Packed, false, {}});
  builder.WriteTo(Path("one.pck"));
  const QByteArray bytes = ReadAll(Path("one.pck"));
  // A record is two length words, XORed with kKey1 and kKey2, and then n stored bytes. n depends
  // on zlib's output, so it is read back from the second word, at 416, instead of being fixed
  // here.
  const int n = static_cast<int>(GetU32(bytes, 412 + 4) ^ kKey2);
  EXPECT_EQ(bytes.size(), 412 + 8 + n + 280);
  EXPECT_EQ(GetU32(bytes, 4), static_cast<uint32_t>(bytes.size()));

  atableentry table;
  ASSERT_TRUE(Load(Path("one.pck"), table));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].fileDataOffset, 12u);
  EXPECT_EQ(table[0].fileDataDecompressedSize, 1000u);
  EXPECT_EQ(table[0].fileDataCompressedSize, 400u);
  EXPECT_EQ(facts.tableOffset, 412);
}

// An entry is 272 bytes: 260 of path and 12 for the offset and the two sizes. The packed form is
// kept only when shorter, so 271 is the longest packed record.
TEST_F(ArchiveFormat, EntryIsStoredPackedBelow272BytesAndRawFrom272) {
  // Paths of random bytes pack badly; their length steers the packed size
  // across the 271/272 boundary.
  QRandomGenerator random(7);
  fileTableEntry packed271;
  fileTableEntry rawEntry;
  bool found271 = false;
  bool foundRaw = false;
  for (int attempt = 0; attempt < 20000 && !(found271 && foundRaw); ++attempt) {
    fileTableEntry entry;
    const int length = 200 + static_cast<int>(random.bounded(60));
    // Any byte but the terminator and '/', which a reader turns into '\\'.
    for (int i = 0; i < length; ++i) {
      const auto byte = static_cast<char>(1 + random.bounded(255));
      entry.filePath[static_cast<size_t>(i)] = byte == '/' ? 'x' : byte;
    }
    QByteArray stored;
    EncodeFileEntry(entry, true, stored);
    if (stored.size() == 271 && !found271) {
      packed271 = entry;
      found271 = true;
    }
    if (stored.size() >= 272 && !foundRaw) {
      rawEntry = entry;
      foundRaw = true;
    }
  }
  ASSERT_TRUE(found271 && foundRaw);

  ASSERT_TRUE(CreateEmptyPckFile(Path("e.pck")));
  {
    TPckStream pck(Path("e.pck"), fmOpenReadWriteExclusive);
    // Written from offset 12, the records cover the empty archive's old tail, and a new tail
    // follows them.
    ASSERT_TRUE(WriteFileTable(pck, {packed271, rawEntry}, 12, PCK_KEY_1, PCK_KEY_2));
  }
  const QByteArray bytes = ReadAll(Path("e.pck"));
  EXPECT_EQ(GetU32(bytes, 12) ^ kKey1, 271u);
  EXPECT_EQ(GetU32(bytes, 16) ^ kKey2, 271u);
  // The first record takes 8 bytes of length words and 271 of data, so the second starts at 291.
  const qsizetype second = 12 + 8 + 271;
  EXPECT_EQ(GetU32(bytes, second + 4) ^ kKey2, 272u);
  // The path standing in plain bytes right behind the length words shows that this entry was not
  // packed.
  EXPECT_EQ(bytes.mid(second + 8, 260), QByteArray(rawEntry.filePath.data(), 260));

  atableentry table;
  ASSERT_TRUE(Load(Path("e.pck"), table));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].filePath, packed271.filePath);
  EXPECT_EQ(table[1].filePath, rawEntry.filePath);
}

TEST_F(ArchiveFormat, MemberPathsAreReadAsTheGameWritesThem) {
  const QByteArray full260(260, 'p');
  const QByteArray chinese = QByteArray("gfx\\") + QByteArray::fromHex("D6D0CEC4") + ".dds";  // GBK text
  TArchiveBuilder builder;
  builder.AddMember("Models/Tree/Bark.DDS", "bark");
  builder.AddMember(full260, "long");
  builder.AddMember(chinese, "zh");
  builder.AddRecord({QByteArray("junk\0after/terminator", 21), 12, 0, 0, TRecordForm::Raw, false, {}});
  builder.WriteTo(Path("p.pck"));

  atableentry table;
  ASSERT_TRUE(Load(Path("p.pck"), table));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(GetCharName(table[0].filePath), QStringLiteral("Models\\Tree\\Bark.DDS"));
  EXPECT_EQ(table[0].fileName, QStringLiteral("models\\tree\\bark.dds"));
  // A 260-byte path fills its field and leaves no terminator, so reading must stop at the field's
  // size.
  EXPECT_EQ(GetCharName(table[1].filePath), QString(260, QLatin1Char('p')));
  EXPECT_EQ(table[2].fileName, QStringLiteral("gfx\\中文.dds"));
  // Bytes after the terminator are kept as they were, separators included.
  EXPECT_EQ(GetCharName(table[3].filePath), QStringLiteral("junk"));
  EXPECT_EQ(QByteArray(table[3].filePath.data() + 5, 16), QByteArray("after/terminator"));
}

TEST_F(ArchiveFormat, SetCharNameWritesCodePage936AndCutsAt260Bytes) {
  fcharname field;
  // Filled with 'x' first, so that the zero at field[259] shows the unused rest being cleared.
  field.fill('x');
  SetCharName(QStringLiteral("Textures\\中文.dds"), field);
  EXPECT_EQ(QByteArray(field.data()), QByteArray("Textures\\") + QByteArray::fromHex("D6D0CEC4") + ".dds");
  EXPECT_EQ(field[259], '\0');

  SetCharName(QString(300, QLatin1Char('a')), field);
  // The cut name has no terminator either, hence the explicit length.
  EXPECT_EQ(QByteArray(field.data(), 260), QByteArray(260, 'a'));

  SetCharName(QStringLiteral("ключ\\日本"), field);  // Cyrillic is in code page 936, a Thai letter is not
  EXPECT_EQ(GetCharName(field), QStringLiteral("ключ\\日本"));
  SetCharName(QStringLiteral("a\u0E01b"), field);
  // A character missing from the code page becomes '?', so such a name does not survive the round
  // trip.
  EXPECT_EQ(QByteArray(field.data()), QByteArray("a?b"));
}

TEST(MemberKeys, LowerCasingCoversEveryAlphabet) {
  EXPECT_EQ(MemberKey(QStringLiteral("Surfaces/IconSet/ICONLIST_Guild.DDS")),
            QStringLiteral("surfaces\\iconset\\iconlist_guild.dds"));
  EXPECT_EQ(MemberKey(QStringLiteral("Карты\\ÄÖÜ.TXT")), QStringLiteral("карты\\äöü.txt"));
  // Full Unicode lower-casing would make two units of this letter, an i and a combining dot.
  EXPECT_EQ(MemberKey(QStringLiteral("İ")).size(), 1);  // one unit in, one unit out
}
