// The .pkx continuation on a case-sensitive file system. The game sees its
// folder without regard to letter case, so "Models.PKX" beside "models.pck" is
// that archive's continuation: the stream must read it and never create a
// second .pkx next to it. The .pck parts are sparse files of exactly the split
// size, so each costs a few kilobytes of disk.
#include "pck/pck_stream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
static void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{';
  for (const QString& item : list) *out << '"' << item.toStdString() << "\" ";
  *out << '}';
}

namespace {

class PkxLetterCase : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString PathOf(const QString& name) const { return dir.filePath(name); }
  // A sparse .pck that is full: its archive goes on in a .pkx.
  void MakeFullPck(const QString& name) const {
    TFileStream pck(PathOf(name), fmCreate);
    pck.SetSize(PckSplitOffset);
  }
  // A continuation whose bytes tell which file they came from.
  static QByteArray ContentOf(const QString& name) { return QStringLiteral("continuation %1").arg(name).toUtf8(); }
  void MakePkx(const QString& name) const {
    QFile file(PathOf(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(ContentOf(name)), ContentOf(name).size());
  }
  QStringList Files() const {
    QStringList names = QDir(dir.path()).entryList(QDir::Files);
    names.sort();
    return names;
  }

  QTemporaryDir dir;
};

// Windows finds a file in any letter case by itself, and two names that
// differ only in case cannot both exist there.
#ifndef _WIN32
TEST_F(PkxLetterCase, AContinuationInAnotherCaseIsReadAndNoSecondOneIsMade) {
  const struct {
    QString pck;
    QStringList existing;  // .pkx files already in the folder
    QString used;          // the .pkx the stream must attach
  } cases[] = {
      {"models.pck", {"Models.PKX"}, "Models.PKX"},
      {"Models.pck", {"MODELS.pkx"}, "MODELS.pkx"},
      {"models.pck", {"models.pkx", "Models.PKX"}, "models.pkx"},  // the exact name wins
      {"Models.pck", {}, "Models.pkx"},                          // a new one takes the .pck's name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pck.toStdString() + " beside " + c.existing.join(QLatin1Char(' ')).toStdString());
    for (const QString& name : Files()) ASSERT_TRUE(QFile::remove(PathOf(name)));
    MakeFullPck(c.pck);
    for (const QString& name : c.existing) MakePkx(name);
    const QByteArray expected = c.existing.contains(c.used) ? ContentOf(c.used) : QByteArray();
    {
      TPckStream stream(PathOf(c.pck), fmOpenReadShared);
      ASSERT_TRUE(stream.HasPkx());
      EXPECT_EQ(stream.PkxFileName(), PathOf(c.used));
      EXPECT_EQ(stream.Size(), PckSplitOffset + expected.size());
      stream.SetPosition(PckSplitOffset);
      QByteArray read(expected.size(), '\0');
      stream.ReadBuffer(read.data(), read.size());
      EXPECT_EQ(read, expected);
    }
    QStringList files = QStringList{c.pck, c.used} + c.existing;
    files.removeDuplicates();
    files.sort();
    EXPECT_EQ(Files(), files);
  }
}
#endif

// Shrinking the archive back to its .pck removes the continuation it read,
// not a file of the .pck's spelling that was never there.
TEST_F(PkxLetterCase, ShrinkingToTheSplitDeletesTheContinuationInItsOwnCase) {
  MakeFullPck(QStringLiteral("models.pck"));
  MakePkx(QStringLiteral("Models.PKX"));
  {
    TPckStream stream(PathOf(QStringLiteral("models.pck")), fmOpenReadWriteExclusive);
    ASSERT_EQ(stream.Size(), PckSplitOffset + ContentOf(QStringLiteral("Models.PKX")).size());
    stream.SetSize(PckSplitOffset);
  }
  EXPECT_EQ(Files(), QStringList{QStringLiteral("models.pck")});
}

}  // namespace
