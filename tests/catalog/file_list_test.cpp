/*
 * Checks list loading, line splitting and MD5 digests, mostly on real files in a temporary folder.
 * The fixture's helpers build on each other: WriteList encodes text as UTF-16LE, WritePackedBytes
 * packs the bytes and WriteFile stores them, so a test can enter at the layer it wants to damage.
 * Several loading tests start from a list holding "old", which shows whether a failure emptied the
 * list or left it alone.
 */
#include "catalog/file_list.h"
#include "catalog/md5.h"
#include "pck/file_stream.h"
#include "pck/memory_stream.h"
#include "pck/zlib_codec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QByteArray Utf16Le(const QString& text) {
  // The size counts UTF-16 units, so two bytes each hold the whole text, with no terminator and no
  // byte order mark.
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
  return bytes;
}

class FileListTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString WriteFile(const QByteArray& bytes) {
    // The counter gives list1.list, list2.list and so on, so files written in a loop do not
    // replace each other.
    const QString path = dir_.filePath(QStringLiteral("list%1.list").arg(++count_));
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
  }
  // A list file as the server makes it: the text's UTF-16LE bytes, packed with zlib.
  QString WritePackedBytes(const QByteArray& content) {
    return WriteFile(CompressBuffer(content.constData(), content.size(), ZlibLevelFastest));
  }
  QString WriteList(const QString& text) { return WritePackedBytes(Utf16Le(text)); }

  QTemporaryDir dir_;
  int count_ = 0;
};

// The MD5 of no bytes: a well-formed digest for list lines, and the expected result for empty
// content.
const QString kDigest = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

TEST_F(FileListTest, LoadsOneItemPerLine) {
  // A break ends a line: "a\n\n" gives "a" and an empty line, "\r\n" one empty line, and empty
  // text none at all. CR LF is one break, LF CR two. The text stops at a NUL, so what follows "b"
  // there is lost, and a byte order mark stays part of the first line.
  const struct {
    QString text;
    QStringList lines;
  } cases[] = {
      {QStringLiteral("a\\b.dds=%1\r\n").arg(kDigest), {QStringLiteral("a\\b.dds=%1").arg(kDigest)}},
      {QStringLiteral("a\r\nb"), {"a", "b"}},
      {QStringLiteral("a\rb\r"), {"a", "b"}},
      {QStringLiteral("a\nb\n"), {"a", "b"}},
      {QStringLiteral("a\r\n\r\nb"), {"a", "", "b"}},
      {QStringLiteral("a\n\rb"), {"a", "", "b"}},
      {QStringLiteral("a\n\n"), {"a", ""}},
      {QStringLiteral("\r\n"), {""}},
      {QString(), {}},
      {QStringLiteral("a\r\nb") + QChar(u'\0') + QStringLiteral("c\r\nd"), {"a", "b"}},
      {QChar(u'\uFEFF') + QStringLiteral("a=1"), {QChar(u'\uFEFF') + QStringLiteral("a=1")}},
      {QStringLiteral("\u56FE\u6807\\x.dds=1\r\n"), {QStringLiteral("\u56FE\u6807\\x.dds=1")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitListText(c.text), c.lines) << c.text.toStdString();
    // A loaded list is cut the same way; one naming no file counts as damaged (below).
    const QString named = c.text.isEmpty() ? c.text : QStringLiteral("x=1\r\n") + c.text;
    // The x=1 line supplies the path a loaded list must have, so it comes first in the expected
    // result. Empty text is written without it and must still load, as an empty list.
    QStringList list{QStringLiteral("old")};
    EXPECT_TRUE(LoadListFile(WriteList(named), list)) << c.text.toStdString();
    EXPECT_EQ(list, c.text.isEmpty() ? c.lines : QStringList{QStringLiteral("x=1")} + c.lines) << c.text.toStdString();
  }
}

TEST_F(FileListTest, TextThatNamesNoFileIsDamaged) {
  // Three ways to have lines but no path: markup without an equals sign, plain lines, and a line
  // with nothing before the sign.
  const QString damaged[] = {QStringLiteral("<html><body>Not Found</body></html>"), QStringLiteral("a\r\nb"),
                             QStringLiteral("=D41D8CD98F00B204E9800998ECF8427E")};
  for (const QString& text : damaged) {
    QStringList list{QStringLiteral("old")};
    EXPECT_FALSE(LoadListFile(WriteList(text), list)) << text.toStdString();
    // The old list is dropped here, whereas content that cannot be unpacked leaves it in place.
    EXPECT_TRUE(list.isEmpty()) << text.toStdString();
  }
  QStringList blank;
  EXPECT_TRUE(LoadListFile(WriteList(QStringLiteral("\r\n")), blank)) << "a blank list is empty, not damaged";
}

TEST_F(FileListTest, OddLastByteOfTextIsLeftOut) {
  QStringList list;
  // The text is 7 units, or 14 bytes; the added byte makes 15, and half a unit is no character.
  ASSERT_TRUE(LoadListFile(WritePackedBytes(Utf16Le(QStringLiteral("a=1\r\nbc")) + 'x'), list));
  EXPECT_EQ(list, QStringList({"a=1", "bc"}));
}

TEST_F(FileListTest, EmptyFileEmptiesTheList) {
  QStringList list{QStringLiteral("old")};
  // A file of zero bytes reports failure and still clears the list, unlike packed empty text,
  // which loads with success.
  EXPECT_FALSE(LoadListFile(WriteFile(QByteArray()), list));
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(FileListTest, UnreadableContentKeepsThePreviousList) {
  // The bytes spell "a=" in UTF-16LE, and the count is given because they contain NULs. A zlib
  // stream ends in a 4-byte checksum, so cutting 3 bytes leaves the text complete but the stream
  // unfinished, which must count as unreadable.
  const QByteArray packed = CompressBuffer("a\0=\0", 4, ZlibLevelDefault);
  const QByteArray broken[] = {
      QByteArray("not a zlib stream at all"),
      packed.left(packed.size() - 3),
  };
  for (const QByteArray& bytes : broken) {
    QStringList list{QStringLiteral("old")};
    EXPECT_FALSE(LoadListFile(WriteFile(bytes), list));
    EXPECT_EQ(list, QStringList{QStringLiteral("old")});
  }
}

// A small file from a hostile server that would inflate to more than any list
// is refused instead of being inflated into memory.
TEST_F(FileListTest, ListOverTheSizeBoundIsRefused) {
  const QByteArray line = Utf16Le(QStringLiteral("a\\b.dds=%1\r\n").arg(kDigest));
  // A line is 42 units, or 84 bytes. The division rounds down, so one more line takes the content
  // past the bound by at most 84 bytes.
  const QByteArray content = line.repeated(MaxListTextBytes / line.size() + 1);
  const QString path = WritePackedBytes(content);
  // The packed file is under a hundredth of the bound, so its own size cannot be what gets it
  // refused.
  ASSERT_LT(QFileInfo(path).size(), MaxListTextBytes / 100);
  QStringList list{QStringLiteral("old")};
  EXPECT_FALSE(LoadListFile(path, list));
  EXPECT_EQ(list, QStringList{QStringLiteral("old")});
}

// Every line becomes a string of its own, so a list of many empty lines packs
// and inflates small but would take gigabytes as a list: lines are bounded too,
// counted as the list cuts them, and a list over the bound is refused whole.
TEST_F(FileListTest, ListOverTheLineBoundIsRefused) {
  const qsizetype bound = MaxListLines;
  // Built from a QChar, since a C string would end at the NUL and give an empty QString.
  const QString nul(1, QChar(u'\0'));
  // The loading cases hold blank lines alone, which count as empty and not as damaged. In the last
  // case the breaks are exactly at the bound, but the unfinished "a=1" is one line more, so
  // counting breaks alone would let it through.
  const struct {
    const char* what;
    QString text;
    bool loads;
  } cases[] = {
      {"empty lines at the bound", QString(bound, u'\n'), true},
      {"CR LF pairs at the bound", QStringLiteral("\r\n").repeated(bound), true},
      {"lines behind a NUL do not count", QString(bound, u'\n') + nul + QString(bound, u'\n'), true},
      {"one empty line over", QString(bound + 1, u'\n'), false},
      {"a last line without a break over", QString(bound, u'\n') + QStringLiteral("a=1"), false},
  };
  for (const auto& c : cases) {
    QStringList list{QStringLiteral("old")};
    EXPECT_EQ(LoadListFile(WriteList(c.text), list), c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(list.size(), bound) << c.what;
    } else {
      EXPECT_EQ(list, QStringList{QStringLiteral("old")}) << c.what;
    }
  }
}

TEST_F(FileListTest, MissingFileRaises) {
  QStringList list;
  // A file that cannot be opened raises, while bad content returns false, so a caller has both to
  // handle.
  EXPECT_THROW(LoadListFile(dir_.filePath(QStringLiteral("none.list")), list), EFOpenError);
}

TEST(ListLine, SplitsAtTheFirstEqualsSign) {
  // Later signs belong to the digest: "x=y=z" gives "x" and "y=z". Without a sign both parts are
  // empty; the line is not taken as a path.
  const struct {
    QString line, path, md5;
  } cases[] = {
      {QStringLiteral("a\\b.dds=%1").arg(kDigest), QStringLiteral("a\\b.dds"), kDigest},
      {"x=y=z", "x", "y=z"},
      {"no separator", "", ""},
      {"=ABC", "", "ABC"},
      {"a=", "a", ""},
  };
  for (const auto& c : cases) {
    const TListLine split = SplitListLine(c.line);
    EXPECT_EQ(split.path, c.path) << c.line.toStdString();
    EXPECT_EQ(split.md5, c.md5) << c.line.toStdString();
  }
}

// Borrows WriteFile and the temporary folder, and reports its tests under a name of their own.
class Md5Test : public FileListTest {};

TEST_F(Md5Test, KnownDigests) {
  const struct {
    QByteArray content;
    QString md5;
  } cases[] = {
      {QByteArray(), kDigest},
      {QByteArray("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72")},
      {QByteArray("The quick brown fox jumps over the lazy dog"), QStringLiteral("9E107D9D372BB6826BD81D3542A419D6")},
  };
  for (const auto& c : cases) {
    // The same bytes go through a file and a memory stream, and both must give the same upper-case
    // digest.
    EXPECT_EQ(FileMD5(WriteFile(c.content)), c.md5);
    TMemoryStream stream(c.content);
    EXPECT_EQ(StreamMD5(stream), c.md5);
  }
}

// Sizes around the read buffer, where a piecewise digest goes wrong first.
TEST_F(Md5Test, LargeFilesHashWhole) {
  // The last size, 196625, is three full blocks and a rest of 17 bytes.
  for (const int size : {65535, 65536, 65537, 3 * 65536 + 17}) {
    QByteArray content(size, Qt::Uninitialized);
    // For i = 1 the product 7919 shifted gives 989, cut to the byte 0xDD. The largest product,
    // 196624 * 7919, is about 1.56 thousand million and still fits an int.
    for (int i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7919) >> 3);
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
    EXPECT_EQ(FileMD5(WriteFile(content)), expected) << size;
  }
}

TEST_F(Md5Test, StreamIsHashedFromItsStart) {
  TMemoryStream stream(QByteArray("abc"));
  // Only "c" lies ahead of this position, so getting the digest of "abc" shows that StreamMD5 goes
  // back to the start.
  stream.SetPosition(2);
  EXPECT_EQ(StreamMD5(stream), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}

// Content hashed while it is inflated, in the pieces the inflater hands on,
// gives the digest of the whole; each digest starts the stream over.
TEST_F(Md5Test, ContentIsHashedAsItIsWritten) {
  QByteArray content(3 * 65536 + 17, Qt::Uninitialized);
  for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
  TMemoryStream packed(CompressBuffer(content.constData(), content.size(), ZlibLevelBest));
  TMd5Stream digest;
  UnzipToStream(packed, digest, packed.Size());
  // The position counts the inflated bytes taken in, not the packed ones.
  EXPECT_EQ(digest.Position(), content.size());
  EXPECT_EQ(digest.Digest(),
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper()));
  // Nothing was written since the last Digest, so this is the digest of empty content.
  EXPECT_EQ(digest.Digest(), kDigest);
  digest.WriteBuffer("abc", 3);
  // What is hashed cannot be taken back.
  EXPECT_THROW(digest.SetPosition(0), EStreamError);
  EXPECT_THROW(digest.SetSize(0), EStreamError);
  // The two refused calls left the running digest as it was: the three bytes still count.
  EXPECT_EQ(digest.Digest(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}

// A stream that fails part-way, as a file on a failing disk does.
class TFailingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // The first read hands out at most 10 bytes; once the position has left 0, each further read
  // returns -1. The error thus comes after some data has been taken.
  int64_t Read(void* buffer, int64_t count) override {
    if (Position() > 0) return -1;
    return TMemoryStream::Read(buffer, std::min<int64_t>(count, 10));
  }
};

TEST_F(Md5Test, ReadErrorsRaise) {
  TFailingStream stream(QByteArray(100, 'x'));
  // The digest of the 10 bytes that were read must not pass for that of all 100.
  EXPECT_THROW(StreamMD5(stream), EReadError);
  EXPECT_THROW(FileMD5(dir_.filePath(QStringLiteral("none"))), EFOpenError);
}

}  // namespace
