// The spill stream keeps few bytes in memory and moves into its scratch file
// once they pass its bound, reading back exactly what was written either way.
#include "common/archive_fixture.h"
#include "pck/spill_stream.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

QByteArray ReadBack(TSpillStream& stream) {
  QByteArray bytes(static_cast<qsizetype>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

TEST(SpillStream, KeepsFewBytesInMemoryAndTheRestInItsFile) {
  QTemporaryDir dir;
  const QString scratch = dir.filePath(QStringLiteral("member.part"));
  const QByteArray bytes = RandomBytes(3000, 3);
  const struct {
    const char* what;
    qsizetype written;
    bool spilled;
  } cases[] = {{"nothing", 0, false}, {"up to the bound", 1000, false}, {"one byte past it", 1001, true},
               {"far past it", 3000, true}};
  for (const auto& c : cases) {
    TSpillStream stream(scratch, 1000);
    // Written in pieces, so that the bound is passed within a write.
    for (qsizetype at = 0; at < c.written; at += 300)
      stream.WriteBuffer(bytes.constData() + at, std::min<qsizetype>(300, c.written - at));
    EXPECT_EQ(stream.Spilled(), c.spilled) << c.what;
    EXPECT_EQ(QFile::exists(scratch), c.spilled) << c.what;
    EXPECT_TRUE(ReadBack(stream) == bytes.left(c.written)) << c.what;
    stream.Clear();
    EXPECT_FALSE(QFile::exists(scratch)) << c.what << ": cleared, the file is gone";
    EXPECT_EQ(stream.Size(), 0) << c.what;
    stream.WriteBuffer("again", 5);
    EXPECT_EQ(ReadBack(stream), QByteArray("again")) << c.what;
  }
  {
    TSpillStream stream(scratch, 10);
    stream.WriteBuffer(bytes.constData(), 100);
    ASSERT_TRUE(QFile::exists(scratch));
  }
  EXPECT_FALSE(QFile::exists(scratch)) << "a stream that ends takes its file with it";
}

}  // namespace
