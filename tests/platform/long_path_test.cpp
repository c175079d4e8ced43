// A game folder deep enough that its paths pass 260 characters: every file
// operation of the platform layer still works on them (on Windows the file
// functions are given such paths in their extended-length form).
#include "platform/durable_file.h"
#include "platform/file_handle.h"
#include "platform/file_system.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LongPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    folder = QDir::toNativeSeparators(root.path());
    // Five folders of 60 characters: every path below is over 300 long.
    for (int i = 0; i < 5; ++i) folder += QLatin1Char('\\') + QString(60, QChar(u'a' + i));
    ASSERT_TRUE(platform::ForceDirectories(folder));
    ASSERT_GT(folder.size(), 300);
  }

  QString PathOf(const QString& name) const { return folder + QLatin1Char('\\') + name; }

  QTemporaryDir root;
  QString folder;
};

TEST_F(LongPathTest, FilesAreCreatedReadRenamedReplacedAndDeleted) {
  const QString file = PathOf(QStringLiteral("surfaces.pck"));
  {
    platform::TFileHandle handle;
    QString error;
    ASSERT_TRUE(handle.Open(file, platform::fmCreate, error)) << error.toStdString();
    ASSERT_EQ(handle.Write("archive", 7), 7);
  }
  EXPECT_TRUE(platform::FileExists(file));
  EXPECT_EQ(platform::FileSizeOf(file), 7);

  const QString renamed = PathOf(QStringLiteral("surfaces.pck.old"));
  ASSERT_TRUE(platform::RenameFile(file, renamed));
  EXPECT_FALSE(platform::FileExists(file));
  EXPECT_FALSE(platform::RenameFile(renamed, renamed)) << "a rename never replaces";

  platform::ReplaceFileWithBytes(file, QByteArrayLiteral("new archive"), QStringLiteral(".tmp"));
  EXPECT_EQ(platform::FileSizeOf(file), 11);
  ASSERT_TRUE(platform::MoveFileOver(renamed, file));
  EXPECT_EQ(platform::FileSizeOf(file), 7);

  platform::SetHiddenAttribute(file);
  EXPECT_TRUE(platform::ClearFileAttributes(file));
  EXPECT_TRUE(platform::DeleteLeftoverFile(file));
  EXPECT_FALSE(platform::FileExists(file));
}

}  // namespace
