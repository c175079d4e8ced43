// Creating a file where a link already stands: the link goes, never what it
// leads to, and the new file is made in the folder it was asked for in.
#include "common/archive_fixture.h"
#include "platform/durable_file.h"
#include "platform/file_handle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32  // symbolic and hard links are made by administrators alone on Windows
#include <sys/stat.h>
#include <unistd.h>

namespace {

using fixture::ReadAll;
using fixture::WriteAll;

nlink_t LinkCount(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_nlink : 0;
}

enum class TLink { Symbolic, Hard, ToFolder, Dangling };

struct TLinkCase {
  const char* what;
  TLink link;
};

class CreatedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.isValid());
    ASSERT_TRUE(elsewhere.isValid());
    outsideFile = elsewhere.filePath(QStringLiteral("the player's own file"));
    outsideFolder = elsewhere.filePath(QStringLiteral("folder"));
    missing = elsewhere.filePath(QStringLiteral("not there yet"));
    WriteAll(outsideFile, kOutside);
    ASSERT_TRUE(QDir().mkpath(outsideFolder));
  }

  // Puts a link of kind `link` at `name` in the game folder.
  void PlaceLink(const QString& name, TLink link) {
    const QByteArray at = QFile::encodeName(name);
    const QString target = link == TLink::ToFolder ? outsideFolder : link == TLink::Dangling ? missing : outsideFile;
    const QByteArray to = QFile::encodeName(target);
    ASSERT_EQ(link == TLink::Hard ? ::link(to.constData(), at.constData()) : ::symlink(to.constData(), at.constData()),
              0);
  }

  // Creates `name` as the archive code and the downloads do, and writes `bytes`.
  static void CreateWith(const QString& name, const QByteArray& bytes) {
    platform::TFileHandle file;
    QString error;
    ASSERT_TRUE(file.Open(name, platform::fmCreate, error)) << error.toStdString();
    EXPECT_EQ(file.Write(bytes.constData(), bytes.size()), bytes.size());
  }

  // Nothing outside the game folder changed, and `name` is a file of its own.
  void ExpectOnlyInside(const QString& name, const QByteArray& content) {
    EXPECT_EQ(ReadAll(outsideFile), kOutside);
    EXPECT_EQ(LinkCount(outsideFile), 1u);
    EXPECT_TRUE(QDir(outsideFolder).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo(name).isSymLink());
    EXPECT_EQ(LinkCount(name), 1u);
    EXPECT_EQ(ReadAll(name), content);
  }

  const QByteArray kOutside = "kept byte for byte";
  QTemporaryDir game, elsewhere;
  QString outsideFile, outsideFolder, missing;
};

const TLinkCase kLinks[] = {
    {"a symbolic link to a file", TLink::Symbolic},
    {"a hard link to a file", TLink::Hard},
    {"a symbolic link to a folder", TLink::ToFolder},
    {"a symbolic link to nothing yet", TLink::Dangling},
};

}  // namespace

TEST_F(CreatedFileTest, ALinkAtTheNameIsReplacedByAFileOfItsOwn) {
  for (const TLinkCase& c : kLinks) {
    SCOPED_TRACE(c.what);
    const QString name = game.filePath(QStringLiteral("readme.txt.mirvane-part"));
    QFile::remove(name);
    PlaceLink(name, c.link);
    CreateWith(name, "new");
    ExpectOnlyInside(name, "new");
  }
}

TEST_F(CreatedFileTest, ADurableReplacementWritesNoTemporaryThroughALink) {
  for (const TLinkCase& c : kLinks) {
    SCOPED_TRACE(c.what);
    const QString name = game.filePath(QStringLiteral("launcher.ini"));
    WriteAll(name, "old settings");
    QFile::remove(name + QStringLiteral(".tmp"));
    PlaceLink(name + QStringLiteral(".tmp"), c.link);
    platform::ReplaceFileWithBytes(name, "new settings", QStringLiteral(".tmp"));
    ExpectOnlyInside(name, "new settings");
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".tmp")));
  }
}

// A file of the name's own is emptied and written as ever.
TEST_F(CreatedFileTest, AnOrdinaryFileIsEmptiedInPlace) {
  const QString name = game.filePath(QStringLiteral("models.fileTable"));
  WriteAll(name, "an older and longer backup");
  CreateWith(name, "new");
  ExpectOnlyInside(name, "new");
}
#endif
