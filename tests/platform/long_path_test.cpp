// A game folder deep enough that its paths pass 260 characters: every file
// operation of the platform layer still works on them (on Windows the file
// functions are given such paths in their extended-length form).
#include "platform/durable_file.h"
#include "platform/file_handle.h"
#include "platform/file_system.h"
#ifdef _WIN32
#include "platform/long_path_win.h"
#endif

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

  platform::ReplaceFileWithBytes(file, QByteArrayLiteral("new archive"), QStringLiteral(".tmp"));
  EXPECT_EQ(platform::FileSizeOf(file), 11);
  EXPECT_FALSE(platform::RenameFile(renamed, file)) << "a rename never replaces";
  ASSERT_TRUE(platform::MoveFileOver(renamed, file));
  EXPECT_EQ(platform::FileSizeOf(file), 7);

  platform::SetHiddenAttribute(file);
  EXPECT_TRUE(platform::ClearFileAttributes(file));
  EXPECT_TRUE(platform::DeleteLeftoverFile(file));
  EXPECT_FALSE(platform::FileExists(file));
}

#ifdef _WIN32
// Wine takes long paths in any form; Windows only in the extended-length one,
// which it takes literally: so that form is checked here, as Windows wants it.
TEST(WinFilePath, LongPathsTakeTheExtendedLengthFormShortOnesStayAsTheyAre) {
  const QString deep = QString(60, QLatin1Char('a')) + QLatin1Char('\\');
  const QString longLocal = QStringLiteral("C:\\Games\\") + deep.repeated(5) + QStringLiteral("element\\..\\x.pck");
  const QString longShare = QStringLiteral("\\\\server\\share\\") + deep.repeated(5) + QStringLiteral("x.pck");
  const struct {
    const char* what;
    QString path;
    QString expected;
  } cases[] = {
      {"a short path", QStringLiteral("C:\\Games\\element\\x.pck"), QStringLiteral("C:\\Games\\element\\x.pck")},
      {"a long path on a drive", longLocal,
       QStringLiteral("\\\\?\\C:\\Games\\") + deep.repeated(5) + QStringLiteral("x.pck")},
      {"a long path on a share", longShare,
       QStringLiteral("\\\\?\\UNC\\server\\share\\") + deep.repeated(5) + QStringLiteral("x.pck")},
      {"a long path with '/'", QString(longLocal).replace(QLatin1Char('\\'), QLatin1Char('/')),
       QStringLiteral("\\\\?\\C:\\Games\\") + deep.repeated(5) + QStringLiteral("x.pck")},
      {"a path in the form already", QStringLiteral("\\\\?\\C:\\") + deep.repeated(5),
       QStringLiteral("\\\\?\\C:\\") + deep.repeated(5)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QString::fromStdWString(platform::WinFilePath(c.path)), c.expected) << c.what;
  // A relative long path becomes whole, below the current folder.
  const QString relative = deep.repeated(5) + QStringLiteral("x.pck");
  EXPECT_EQ(QString::fromStdWString(platform::WinFilePath(relative)),
            QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(QDir::currentPath() + QLatin1Char('/') + relative));
}
#endif

}  // namespace
