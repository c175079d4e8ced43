// The end-of-run pass and defragmentation on real archives.
#include "engine/archive_finalisation.h"
#include "engine_fixture.h"

#include "pck/pck_members.h"

#include <QFileInfo>
#include <QLocale>

using namespace fixture;

namespace {

// Adds to the engine fixture an archive with a hole of a chosen size, and a check that an archive
// has no holes left and still holds its members' contents.
class FinalisationTest : public EngineArchiveTest {
 protected:
  // An archive "models.pck" with three members and `unused` bytes that no
  // entry covers between them.
  QList<QByteArray> WriteArchiveWithUnused(int64_t unused) {
    const QList<QByteArray> contents = {RandomBytes(3000, 1), QByteArray(4000, 'z'), RandomBytes(10, 3)};
    TArchiveBuilder builder;
    builder.AddMember("models\\a.ski", contents[0]);
    // These bytes are written without a table entry. They lie behind the first member, so closing
    // the hole means moving the two members after it and the table.
    builder.AddData(QByteArray(static_cast<qsizetype>(unused), '\x11'));
    builder.AddMember("models\\b.ski", contents[1]);
    builder.AddMember("models\\c.ski", contents[2]);
    builder.WriteTo(ElementFile("models.pck"));
    return contents;
  }

  // Walks the table in order and expects the first member right behind the header and each next
  // one where the last ended. An ASSERT that fails in here leaves only this function; the calling
  // test goes on after it.
  static void ExpectContiguousWithContents(const QString& pck, const QList<QByteArray>& contents) {
    atableentry table;
    TTableFacts facts;
    ASSERT_TRUE(ReadFileTable(pck, table, &facts));
    EXPECT_EQ(facts.unusedBytes, 0);
    ASSERT_EQ(table.size(), static_cast<size_t>(contents.size()));
    TPckStream archive(pck, fmOpenReadShared);
    int64_t expectedOffset = PckHeaderSize;
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_EQ(table[i].fileDataOffset, expectedOffset) << "entry " << i;
      // Offsets advance by the stored size, not the unpacked one, since that is what a member
      // takes up in the file.
      expectedOffset += table[i].fileDataCompressedSize;
      TMemoryStream content;
      ASSERT_TRUE(ExtractPckFile(archive, table[i], content));
      EXPECT_EQ(content.Bytes(), contents[static_cast<qsizetype>(i)]);
    }
    // After the loop expectedOffset is the end of the last member. The table has to start there,
    // which rules out a gap behind the data as well.
    EXPECT_EQ(facts.tableOffset, expectedOffset);
  }
};

}  // namespace

// The unit changes at powers of 1000 but the number is divided by powers of 1024, so 1000 bytes
// give 1000 / 1024 = "0.98 Kb" and 26214400 give 26214400 / 1048576 = "25.00 Mb". From
// 1000000000000 on the last row expects an empty text.
TEST(SizeText, ChoosesTheUnitByDecimalLimitsAndScalesByPowersOfTwo) {
  // SizeText takes its decimal sign from the default locale, which holds for the whole process. It
  // is set for the expected texts here and put back at the end of the test.
  QLocale::setDefault(QLocale::c());
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 b"},           {999, "999 b"},          {1000, "0.98 Kb"},        {999999, "976.56 Kb"},
      {1000000, "0.95 Mb"}, {26214400, "25.00 Mb"},  {1000000000, "0.93 Gb"}, {999999999999, "931.32 Gb"},
      {1000000000000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes, 2), QString::fromLatin1(c.text)) << c.bytes;
  QLocale::setDefault(QLocale(QLocale::Russian));
  EXPECT_EQ(SizeText(1000, 2), QStringLiteral("0,98 Kb"));
  QLocale::setDefault(QLocale::system());
}

// Unused bytes in the archive, and whether DoneFile is to rewrite it for them.
struct TThresholdCase {
  int64_t unused;
  bool rewritten;
};

class DefragThresholdTest : public FinalisationTest, public ::testing::WithParamInterface<TThresholdCase> {};

TEST_P(DefragThresholdTest, RewritesFromTwentyFiveMebibytesOfUnusedSpace) {
  QLocale::setDefault(QLocale::c());
  const QList<QByteArray> contents = WriteArchiveWithUnused(GetParam().unused);
  const QString pck = session.launcherDir + "element\\models.pck";
  const int64_t before = QFileInfo(ElementFile("models.pck")).size();
  DoneFile(run, "models");
  const int64_t after = QFileInfo(ElementFile("models.pck")).size();
  // One byte below the limit the archive keeps its size and nothing is logged.
  if (!GetParam().rewritten) {
    EXPECT_EQ(after, before);
    EXPECT_TRUE(ui.LogLines().isEmpty());
    return;
  }
  // The file shrinks by exactly the hole, which holds only if members and table take up as many
  // bytes as before.
  EXPECT_EQ(after, before - GetParam().unused);
  EXPECT_EQ(ui.LogLines(), QStringList({"Обработка models.pck...готово",
                                        "Размер: до " + SizeText(before, 2) + " - чистка 25.00 Mb = " +
                                            SizeText(after, 2)}));
  EXPECT_EQ(ui.statusTexts.last(), QString());
  EXPECT_TRUE(ui.statusTexts.contains("Обработка 100%"));
  ExpectContiguousWithContents(pck, contents);
  // The rewritten copy is made under this name beside the archive and must not be left behind.
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.pck-defrag.pck")));
  QLocale::setDefault(QLocale::system());
}

// One byte below the limit and the limit itself: the limit already counts as enough.
INSTANTIATE_TEST_SUITE_P(Threshold, DefragThresholdTest,
                         ::testing::Values(TThresholdCase{DefragThreshold - 1, false},
                                           TThresholdCase{DefragThreshold, true}));

// Names that differ only in letter case are one member. The merged entry keeps the first one's
// place in the table and takes the last one's data, so "second" comes before the content of b.ski.
TEST_F(FinalisationTest, DuplicatesAndReplacedDataGoAndEveryMemberFollowsTheLast) {
  TArchiveBuilder builder;
  builder.AddMember("models\\a.ski", "first, replaced");
  builder.AddMember("models\\b.ski", RandomBytes(700, 9));
  builder.AddMember("models\\A.SKI", "second");
  builder.WriteTo(ElementFile("models.pck"));
  // Called directly, because the few bytes lost to the replaced member are far below the limit at
  // which DoneFile would rewrite.
  ASSERT_TRUE(DefragPCK(run, session.launcherDir + "element\\models.pck"));
  ExpectContiguousWithContents(session.launcherDir + "element\\models.pck", {"second", RandomBytes(700, 9)});
}

// With no entries there is nothing to carry over: DefragPCK returns false and leaves the file byte
// for byte as it was, the 100 unused bytes included.
TEST_F(FinalisationTest, ArchiveWithoutMembersIsNotRewritten) {
  TArchiveBuilder builder;
  builder.AddData(QByteArray(100, 'u'));
  builder.WriteTo(ElementFile("models.pck"));
  const QByteArray before = ReadAll(ElementFile("models.pck"));
  EXPECT_FALSE(DefragPCK(run, session.launcherDir + "element\\models.pck"));
  EXPECT_EQ(ReadAll(ElementFile("models.pck")), before);
}

// A two-part archive (sparse files) with a member across 0x7FFFFF00 and one
// in the .pkx: rewritten, it fits the .pck alone and the .pkx goes.
TEST_F(FinalisationTest, TwoPartArchiveIsRewrittenAcrossTheSplit) {
  const QString pck = session.launcherDir + "element\\models.pck";
  const QByteArray head = RandomBytes(1000, 11), across = RandomBytes(5000, 12), behind = RandomBytes(3000, 13);
  {
    TPckStream archive(pck, fmCreate);
    WriteUInt32(PckHeaderWord1, archive);
    WriteUInt32(0, archive);
    WriteUInt32(PckHeaderWord2, archive);
    atableentry table(3);
    // The second member starts 2000 bytes before the split and is 5000 long, so 2000 bytes fall
    // into the .pck and 3000 into the .pkx. The space between the members is the unused part.
    const QList<QPair<int64_t, QByteArray>> placed = {
        {12, head}, {PckSplitOffset - 2000, across}, {PckSplitOffset + 100000, behind}};
    const char* names[] = {"models\\head", "models\\across", "models\\behind"};
    for (int i = 0; i < 3; ++i) {
      archive.SetPosition(placed[i].first);
      archive.WriteBuffer(placed[i].second.constData(), placed[i].second.size());
      SetCharName(QString::fromLatin1(names[i]), table[static_cast<size_t>(i)].filePath);
      // The offset of the third member, 0x7FFFFF00 + 100000 = 2147583392, is above the largest
      // signed 32-bit number, so the field has to be unsigned.
      table[static_cast<size_t>(i)].fileDataOffset = static_cast<uint32_t>(placed[i].first);
      table[static_cast<size_t>(i)].fileDataDecompressedSize = static_cast<uint32_t>(placed[i].second.size());
      // Equal sizes in both fields: the contents are stored unpacked.
      table[static_cast<size_t>(i)].fileDataCompressedSize = static_cast<uint32_t>(placed[i].second.size());
    }
    ASSERT_TRUE(WriteFileTable(archive, table, archive.Position(), PCK_KEY_1, PCK_KEY_2));
  }
  ASSERT_TRUE(QFileInfo::exists(ElementFile("models.pkx")));
  // Almost 2 GiB are unused, far over the limit, so DoneFile rewrites. The 9000 bytes of content
  // then need no second part.
  DoneFile(run, "models");
  EXPECT_EQ(ui.LogLines().value(0), QStringLiteral("Обработка models.pck...готово"));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.pkx")));
  ExpectContiguousWithContents(pck, {head, across, behind});
}

TEST_F(FinalisationTest, AfterAStopBackupsGoWithoutReadingOrRewriting) {
  // The hole is large enough for a rewrite, so an unchanged archive at the end shows that the stop
  // prevented it.
  WriteArchiveWithUnused(DefragThreshold);
  const QByteArray before = ReadAll(ElementFile("models.pck"));
  ASSERT_TRUE(FindArchive(run, "models\\a.ski"));
  ASSERT_TRUE(FindArchive(run, "help\\script\\a.lua"));
  ASSERT_TRUE(QFileInfo::exists(ElementFile("models.fileTable")));
  ASSERT_TRUE(QFileInfo::exists(ElementFile("help/script.fileTable")));
  CloseFiles(run);
  run.stopped = true;
  // Opening help\script created that archive and logged it. The log is emptied so that what
  // remains at the end comes from DoneFiles alone.
  ui.logPieces.clear();
  DoneFiles(run);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.fileTable")));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("help/script.fileTable")));
  EXPECT_EQ(ReadAll(ElementFile("models.pck")), before);
  EXPECT_TRUE(ui.LogLines().isEmpty());
}

// No archive is opened in this test, so DoneFiles also looks at archives the run has not touched.
// A file it cannot read is reported, and its backup stays, since the old table could still be
// restored from it.
TEST_F(FinalisationTest, BackupOfAnArchiveWhoseTableDoesNotLoadIsKept) {
  WriteAll(ElementFile("models.pck"), QByteArray(500, 'x'));
  WriteAll(ElementFile("models.fileTable"), QByteArray(300, 'b'));
  DoneFiles(run);
  EXPECT_TRUE(QFileInfo::exists(ElementFile("models.fileTable")));
  EXPECT_EQ(ui.LogLines(), QStringList({"Ошибка чтения архива models.pck"}));
}
