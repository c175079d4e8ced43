// Extracting members, and storing them by the append protocol.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Follows member content through its whole round: stored by TPckWriter or laid down by
// TArchiveBuilder, listed by Load, and read back by ExtractPckFile or its two-step counterpart.
// One rule ties the tests together: stored bytes are a zlib stream only when the stored size is
// below the content size, otherwise they are the content itself. Load returns a fresh table but
// refills the shared facts, so facts belongs to the latest Load. Writers and exclusive streams
// live in inner scopes, because they must be closed before the archive is opened again. The tests
// without the fixture cover the inflating and copying helpers underneath.
class Members : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString file = dir.filePath(QStringLiteral("m.pck"));

  TTableFacts facts;

  atableentry Load() {
    atableentry table;
    EXPECT_TRUE(ReadFileTable(file, table, &facts));
    return table;
  }
};

}  // namespace

TEST_F(Members, ExtractEveryStoredForm) {
  const QByteArray text = QByteArray(3000, 'w') + "end";
  TArchiveBuilder builder;
  builder.AddMember("packed", text);
  builder.AddMember("raw", RandomBytes(100, 1));
  builder.AddMember("empty", QByteArray());
  // Stored size above the content size: still raw, exactly dsize bytes.
  const uint32_t at = builder.AddData(QByteArray("abcdefgh"));
  // Content size 5 with stored size 8 counts as raw, and only the first 5 of the 8 bytes, "abcde",
  // are the member.
  builder.AddRecord({"oversized", at, 5, 8, TRecordForm::Packed, false, {}});
  builder.WriteTo(file);

  const atableentry table = Load();
  const QByteArray expected[] = {text, RandomBytes(100, 1), QByteArray(), QByteArray("abcde")};
  TPckStream pck(file, fmOpenReadShared);
  for (size_t i = 0; i < table.size(); ++i) {
    // Starts with old content to show that extracting into a memory stream replaces it and leaves
    // the position at 0, ready for reading.
    TMemoryStream out(QByteArray("previous content"));
    ASSERT_TRUE(ExtractPckFile(pck, table[i], out)) << i;
    EXPECT_EQ(out.Bytes(), expected[i]) << i;
    EXPECT_EQ(out.Position(), 0);
  }
}

// A file stream is treated differently from a memory stream: what stands before its position is
// kept. "head:" is 5 bytes, so the member lands right behind it.
TEST_F(Members, ExtractIntoAFileAppendsAtItsPosition) {
  TArchiveBuilder builder;
  builder.AddMember("a", "member");
  builder.WriteTo(file);
  const atableentry table = Load();
  const QString target = dir.filePath(QStringLiteral("out.bin"));
  WriteAll(target, "head:");
  {
    TPckStream pck(file, fmOpenReadShared);
    TFileStream out(target, fmOpenReadWriteExclusive);
    out.SetPosition(5);
    ASSERT_TRUE(ExtractPckFile(pck, table[0], out));
  }
  EXPECT_EQ(ReadAll(target), QByteArray("head:member"));
}

TEST_F(Members, UnreadableMembersReportFalse) {
  const QByteArray content(4000, 'k');
  QByteArray broken = Zlib(content, 9);
  // One flipped byte in the middle of the stream; the member's record stays sound, so the table
  // loads and only extraction can notice.
  broken[broken.size() / 2] = static_cast<char>(broken[broken.size() / 2] ^ 0xFF);
  TArchiveBuilder builder;
  const uint32_t at = builder.AddData(broken);
  builder.AddRecord({"damaged", at, 4000, static_cast<uint32_t>(broken.size()), TRecordForm::Packed, false, {}});
  // The offset lies 1 GiB in, far past the archive's end. The table still loads, since member
  // offsets are first used when the member is read.
  builder.AddRecord({"beyond", 1u << 30, 10, 10, TRecordForm::Packed, false, {}});
  // Whole zlib streams, but stored sizes that end before them: reading on
  // into the bytes behind would inflate them.
  const QByteArray whole = Zlib(content, 9);
  const auto wholeSize = static_cast<uint32_t>(whole.size());
  // A zlib stream ends in a 4-byte checksum. Without it all 4000 bytes could be inflated but not
  // verified, and that must count as a failure too.
  builder.AddRecord({"short of its checksum", builder.AddData(whole), 4000, wholeSize - 4, TRecordForm::Packed, false, {}});
  builder.AddRecord({"short of its data", builder.AddData(whole), 4000, wholeSize / 2, TRecordForm::Packed, false, {}});
  builder.WriteTo(file);
  const atableentry table = Load();
  TPckStream pck(file, fmOpenReadShared);
  for (const fileTableEntry& entry : table) {
    TMemoryStream out;
    EXPECT_FALSE(ExtractPckFile(pck, entry, out)) << entry.fileName.toStdString();
    // A failed extraction leaves the position at 0 as well.
    EXPECT_EQ(out.Position(), 0);
  }
}

// A member's stored bytes read out of the archive and unpacked elsewhere (as
// the full check does on another thread) make what reading it in place
// makes, and fail where that fails.
TEST_F(Members, StoredBytesUnpackedApartMatchReadingInPlace) {
  const QByteArray text = QByteArray(3000, 'w') + "end";
  const QByteArray whole = Zlib(text, 9);
  const auto wholeSize = static_cast<uint32_t>(whole.size());
  QByteArray damaged = whole;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0xFF);
  // 2 MiB of one letter, so that a stored size of 1 MiB further down is still below the content
  // size and the member is read as packed.
  const QByteArray large(2 << 20, 'z');
  TArchiveBuilder builder;
  builder.AddMember("packed", text);
  builder.AddMember("raw", RandomBytes(100, 1));
  builder.AddMember("empty", QByteArray());
  builder.AddRecord(
      {"stored size above the content size", builder.AddData("abcdefgh"), 5, 8, TRecordForm::Packed, false, {}});
  builder.AddRecord({"damaged", builder.AddData(damaged), 3003, wholeSize, TRecordForm::Packed, false, {}});
  builder.AddRecord(
      {"short of its checksum", builder.AddData(whole), 3003, wholeSize - 4, TRecordForm::Packed, false, {}});
  builder.AddRecord({"beyond the archive", 1u << 30, 10, 10, TRecordForm::Packed, false, {}});
  // A whole zlib stream whose stored size runs past the archive's end: it
  // ends before the archive does, so it unpacks.
  builder.AddRecord({"packed, stored size past the end", builder.AddData(Zlib(large, 9)),
                     static_cast<uint32_t>(large.size()), 1u << 20, TRecordForm::Packed, false, {}});
  // Stored and content size are both 1 MiB, so this is raw content that must be there in full. The
  // archive is far smaller, so reading fails, unlike the packed member before it.
  builder.AddRecord({"raw, stored size past the end", builder.AddData("raw tail"), 1u << 20, 1u << 20,
                     TRecordForm::Packed, false, {}});
  builder.WriteTo(file);

  const atableentry table = Load();
  ASSERT_EQ(table.size(), 9u);
  // In the order of the records added above; a new record needs its value at the same place.
  const bool readable[] = {true, true, true, true, false, false, false, true, false};
  // One stream serves both ways of reading in turn, so neither may rely on where the other left
  // the position.
  TPckStream pck(file, fmOpenReadShared);
  for (size_t i = 0; i < table.size(); ++i) {
    const fileTableEntry& entry = table[i];
    SCOPED_TRACE(entry.fileName.toStdString());
    TMemoryStream inPlace;
    bool readInPlace = true;
    try {
      // ReadMemberContent reports failure by throwing, where ExtractPckFile returns false.
      ReadMemberContent(pck, entry, inPlace);
    } catch (const std::exception&) {
      readInPlace = false;
    }
    TMemoryStream apart;
    bool readApart = true;
    try {
      const QByteArray stored = ReadStoredBytes(pck, entry);
      // A stored size of 1 MiB must not produce that many bytes: what is handed over is bounded by
      // what the archive has.
      EXPECT_LE(stored.size(), pck.Size()) << "more bytes than the archive holds";
      // Needs only the entry and the bytes, not the archive stream, which is why it can run
      // elsewhere.
      WriteStoredContent(entry, stored, apart);
    } catch (const std::exception&) {
      readApart = false;
    }
    EXPECT_EQ(readInPlace, readable[i]);
    EXPECT_EQ(readApart, readInPlace);
    // After a failure the outputs may hold part of the content, so only successful reads are
    // compared.
    if (readInPlace) {
      EXPECT_EQ(apart.Bytes(), inPlace.Bytes());
    }
  }
}

// The size is counted up to a limit: content past it is reported as over the
// limit as soon as it passes, without inflating the rest.
TEST(UnzippedSize, CountsTheContentUpToTheLimitAndKeepsThePosition) {
  const QByteArray content(123456, 'z');
  const int64_t size = content.size();
  const struct {
    const char* what;
    QByteArray bytes;
    int64_t limit;
    int64_t expected;
  } cases[] = {
      {"empty", QByteArray(), INT64_MAX, 0},
      {"random bytes", RandomBytes(1000, 3), INT64_MAX, 0},
      {"valid stream", Zlib(content), INT64_MAX, size},
      {"valid stream at the limit", Zlib(content), size, size},
      {"valid stream one byte over the limit", Zlib(content), size - 1, UnzippedSizeOverLimit},
      {"small stream one byte over a small limit", Zlib(QByteArray(1001, 's')), 1000, UnzippedSizeOverLimit},
      {"small stream at a small limit", Zlib(QByteArray(1000, 's')), 1000, 1000},
      {"cut stream", Zlib(content).chopped(3), INT64_MAX, 0},
      {"cut stream within the limit", Zlib(content).chopped(3), size, 0},
      // Inflating stops at the limit, long before the cut end.
      {"cut stream far over the limit", Zlib(content).chopped(3), 1000, UnzippedSizeOverLimit},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(c.bytes);
    if (!c.bytes.isEmpty()) stream.SetPosition(0);
    EXPECT_EQ(GetUnzippedSize(stream, c.limit), c.expected) << c.what;
    // The position is back at 0 whatever the result, so a caller can go on to read the same
    // stream.
    EXPECT_EQ(stream.Position(), 0) << c.what;
  }
}

// A buffer inflated with a limit: content of exactly the limit's size comes
// out whole, one byte more is refused.
TEST(DecompressBuffer, TakesContentUpToTheLimitExactly) {
  const struct {
    const char* what;
    QByteArray content;
    int64_t limit;
    bool refused;
  } cases[] = {
      {"empty content, limit 0", QByteArray(), 0, false},
      {"one byte, limit 0", QByteArray("x"), 0, true},
      {"content at a small limit", QByteArray(1000, 's'), 1000, false},
      {"content one byte over a small limit", QByteArray(1001, 's'), 1000, true},
      {"content at a limit beyond the first buffer", RandomBytes(70000, 5), 70000, false},
      {"content one byte over a limit beyond the first buffer", RandomBytes(70001, 5), 70000, true},
  };
  for (const auto& c : cases) {
    const QByteArray packed = Zlib(c.content);
    if (c.refused) {
      EXPECT_THROW(DecompressBuffer(packed.constData(), packed.size(), c.limit), EZlibError) << c.what;
    } else {
      EXPECT_EQ(DecompressBuffer(packed.constData(), packed.size(), c.limit), c.content) << c.what;
    }
  }
}

// The reader that inflates as it is read gives the content whole, and
// refuses what DecompressBuffer refuses: content past its limit, damage, and
// packed bytes that end before their stream does.
TEST(InflatingReader, GivesTheContentUpToTheLimitAndRefusesTheRest) {
  const QByteArray big = RandomBytes(200000, 6);
  QByteArray damaged = Zlib(big);
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  const struct {
    const char* what;
    QByteArray packed;
    int64_t limit;
    QByteArray content;  // what is read; refused when empty and `refused`
    bool refused;
  } cases[] = {
      {"empty content", Zlib(QByteArray()), 0, QByteArray(), false},
      {"content at its limit, several buffers", Zlib(big), 200000, big, false},
      {"content one byte over its limit", Zlib(big), 199999, {}, true},
      {"packed bytes cut short", Zlib(big).left(Zlib(big).size() - 10), 200000, {}, true},
      {"damaged packed bytes", damaged, 200000, {}, true},
  };
  for (const auto& c : cases) {
    TMemoryStream packed(c.packed);
    TInflatingReader reader(packed, c.packed.size(), c.limit);
    TMemoryStream read;
    const auto readAll = [&] {
      char block[7000];
      for (int64_t got; (got = reader.Read(block, sizeof block)) > 0;) read.WriteBuffer(block, got);
    };
    if (c.refused) {
      EXPECT_THROW(readAll(), EZlibError) << c.what;
    } else {
      readAll();
      EXPECT_TRUE(read.Bytes() == c.content) << c.what;
      EXPECT_EQ(reader.Position(), c.content.size()) << c.what;
    }
  }
}

TEST_F(Members, AddedMembersAreStoredPackedOnlyWhenSmaller) {
  ASSERT_TRUE(CreateEmptyPckFile(file));
  // Content whose level-9 stream is exactly as long as the content: random
  // head, compressible run. Searched for, since it depends on zlib's output.
  QByteArray tie;
  // Each added zero lengthens the content by a byte but the stream by much less, so a stream that
  // starts out longer than the content is caught up with. The lengths could pass each other
  // without being equal, hence the check after the loop.
  for (int run = 0; run < 400 && tie.isEmpty(); ++run) {
    const QByteArray candidate = RandomBytes(60, 9) + QByteArray(run, '\0');
    if (Zlib(candidate, 9).size() == candidate.size()) tie = candidate;
  }
  ASSERT_FALSE(tie.isEmpty());
  const QByteArray compressible(10000, 'c');
  const QByteArray incompressible = RandomBytes(5000, 4);
  {
    TPckWriter writer(file);
    TMemoryStream a(compressible), b(incompressible), c(tie), d;
    writer.AddContent(QStringLiteral("dir\\compressible"), a, a.Size());
    writer.AddContent(QStringLiteral("dir\\incompressible"), b, b.Size());
    writer.AddContent(QStringLiteral("dir\\tie"), c, c.Size());
    writer.AddContent(QStringLiteral("dir\\empty"), d, 0);
    ASSERT_TRUE(writer.Finish());
  }
  const atableentry table = Load();
  ASSERT_EQ(table.size(), 4u);
  EXPECT_LT(table[0].fileDataCompressedSize, table[0].fileDataDecompressedSize);
  EXPECT_EQ(table[1].fileDataCompressedSize, 5000u);
  // Equal sizes mean raw to a reader. Had the equally long zlib stream been stored, the sizes
  // would look the same but extraction would return the stream itself; the content comparison at
  // the end of this test catches that.
  EXPECT_EQ(table[2].fileDataCompressedSize, static_cast<uint32_t>(tie.size()));
  EXPECT_EQ(table[2].fileDataDecompressedSize, static_cast<uint32_t>(tie.size()));
  EXPECT_EQ(table[3].fileDataDecompressedSize, 0u);
  // Nothing unused means the four members lie back to back, with no trace of the table that stood
  // there before.
  EXPECT_EQ(facts.unusedBytes, 0);
  TPckStream pck(file, fmOpenReadShared);
  TMemoryStream out;
  const QByteArray expected[] = {compressible, incompressible, tie, QByteArray()};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(ExtractPckFile(pck, table[i], out));
    EXPECT_EQ(out.Bytes(), expected[i]) << i;
  }
}

// Replacing through the writer keeps the entry's place and its first spelling, "Gfx\\Logo.DDS",
// though the new name is spelled otherwise. When the loader merges duplicate records, the later
// spelling wins instead.
TEST_F(Members, ReplacingAMemberOfAnyCaseReusesItsEntry) {
  TArchiveBuilder builder;
  builder.AddMember("Gfx\\Logo.DDS", RandomBytes(700, 5));
  builder.AddMember("gfx\\other", "other");
  builder.WriteTo(file);
  const atableentry before = Load();
  {
    TPckWriter writer(file);
    TMemoryStream replacement(QByteArray("new logo"));
    writer.AddContent(QStringLiteral("GFX/logo.dds"), replacement, replacement.Size());
    ASSERT_TRUE(writer.Finish());
  }
  const atableentry after = Load();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(GetCharName(after[0].filePath), QStringLiteral("Gfx\\Logo.DDS"));
  EXPECT_EQ(after[0].fileDataDecompressedSize, 8u);
  // The new 8 bytes are stored elsewhere and the old content stays behind as a gap, as large as
  // the old stored size.
  EXPECT_EQ(facts.unusedBytes, before[0].fileDataCompressedSize);
}

// AddPacked takes content that is already a zlib stream, together with its unpacked size. The
// text's stream is shorter than 5000 bytes and is kept as delivered. Random bytes do not shrink,
// so the noise's stream is longer than 3000 bytes; kept as it is, it would be read as raw, so it
// is unpacked and stored as 3000 plain bytes.
TEST_F(Members, PackedDeliveriesAreKeptOrUnpacked) {
  ASSERT_TRUE(CreateEmptyPckFile(file));
  const QByteArray text(5000, 't');
  const QByteArray noise = RandomBytes(3000, 6);
  {
    TPckWriter writer(file);
    TMemoryStream packedText(Zlib(text, 9)), packedNoise(Zlib(noise, 9));
    writer.AddPacked(QStringLiteral("text"), packedText, packedText.Size(), text.size());
    writer.AddPacked(QStringLiteral("noise"), packedNoise, packedNoise.Size(), noise.size());
    ASSERT_TRUE(writer.Finish());
  }
  const atableentry table = Load();
  EXPECT_EQ(table[0].fileDataCompressedSize, static_cast<uint32_t>(Zlib(text, 9).size()));
  EXPECT_EQ(table[1].fileDataCompressedSize, 3000u);
  TPckStream pck(file, fmOpenReadShared);
  TMemoryStream out;
  ASSERT_TRUE(ExtractPckFile(pck, table[1], out));
  EXPECT_EQ(out.Bytes(), noise);
}

TEST_F(Members, CopyingStoredBytesBetweenArchives) {
  TArchiveBuilder builder;
  builder.AddMember("a", QByteArray(2000, 'a'));
  builder.WriteTo(file);
  const atableentry source = Load();
  const QString copy = dir.filePath(QStringLiteral("copy.pck"));
  ASSERT_TRUE(CreateEmptyPckFile(copy));
  {
    TPckStream from(file, fmOpenReadShared);
    TPckStream to(copy, fmOpenReadWriteExclusive);
    // Offset 12 is where data begins, so the copy runs over the empty archive's tail. Both streams
    // must be positioned first, because CopyToPck copies from one current position to the other.
    to.SetPosition(12);
    from.SetPosition(source[0].fileDataOffset);
    EXPECT_EQ(from.CopyToPck(to, source[0].fileDataCompressedSize), source[0].fileDataCompressedSize);
    atableentry table = source;
    // Only the offset depends on the archive. The stored bytes are moved without inflating, so
    // both sizes stay valid.
    table[0].fileDataOffset = 12;
    // The copy leaves the position right behind the data, which is where the table has to start;
    // it must therefore come after the copy.
    ASSERT_TRUE(WriteFileTable(to, table, to.Position(), PCK_KEY_1, PCK_KEY_2));
  }
  atableentry copied;
  ASSERT_TRUE(ReadFileTable(copy, copied));
  TPckStream pck(copy, fmOpenReadShared);
  TMemoryStream out;
  ASSERT_TRUE(ExtractPckFile(pck, copied[0], out));
  EXPECT_EQ(out.Bytes(), QByteArray(2000, 'a'));
}

TEST(CopyFromStream, CopiesWhatTheSourceHas) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("c.bin"));
  WriteAll(file, QByteArray());
  TPckStream pck(file, fmOpenReadWriteExclusive);
  TMemoryStream source(QByteArray(100000, 's'));
  // A count of 0 copies nothing and does not stand for the whole source.
  EXPECT_EQ(pck.CopyFromStream(source, 0), 0);
  // Asking for more than the source has is no error: the result tells how many bytes were copied,
  // here 100000 of 200000.
  EXPECT_EQ(pck.CopyFromStream(source, 200000), 100000);
  EXPECT_EQ(pck.Size(), 100000);
}
