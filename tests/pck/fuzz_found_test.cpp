// Damaged archives that fuzzing turned up, kept so the archive code stays
// sound on them.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The 292-byte empty archive, its tail naming `tableOffset` as where its
// (empty) table begins.
QByteArray EmptyArchiveWithTableAt(uint32_t tableOffset) {
  QByteArray bytes = TArchiveBuilder().Bytes();
  QByteArray word;
  PutU32(word, tableOffset ^ kKey1);
  bytes.replace(bytes.size() - 272, 4, word);
  return bytes;
}

}  // namespace

// An empty table may be named anywhere the loader accepts it, here inside
// the tail (from its first byte to the archive's end). Members are appended
// where the table begins, and the tail is written anew behind them, so the
// archive either is refused as damaged or takes a member that reads back
// whole from the data area.
TEST(FuzzFoundArchive, EmptyTableOutsideTheDataAreaTakesAMemberSoundly) {
  for (const uint32_t tableOffset : {0u, 4u, 8u, 11u, 12u, 13u, 100u, 291u, 292u}) {
    SCOPED_TRACE(tableOffset);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pck"));
    WriteAll(path, EmptyArchiveWithTableAt(tableOffset));
    const QByteArray content = RandomBytes(64, tableOffset);  // stored raw
    try {
      TPckWriter writer(path);
      TMemoryStream source(content);
      writer.AddContent(QStringLiteral("a\\member"), source, content.size());
      ASSERT_TRUE(writer.Finish());
    } catch (const EStreamError&) {
      continue;  // refused as damaged
    }
    atableentry table;
    ASSERT_TRUE(ReadFileTable(path, table));
    ASSERT_EQ(table.size(), 1u);
    EXPECT_GE(table[0].fileDataOffset, 12u);
    TPckStream pck(path, fmOpenReadShared);
    TMemoryStream extracted;
    ASSERT_TRUE(ExtractPckFile(pck, table[0], extracted));
    EXPECT_EQ(extracted.Bytes(), content);
  }
}
