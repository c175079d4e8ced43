// Putting back a launcher that a self-update was cut off from between its
// two renames: only the moved-aside ".old" takes the empty name, never a
// download that may have been cut off too, and never while another program
// holds the game folder.
#include "common/launcher_folder_test.h"
#include "platform/single_copy_lock.h"
#include "update/self_update.h"
#include "update/stranded_launcher.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <map>

namespace {

class StrandedLauncherTest : public LauncherFolderTest {
 protected:
  void SetUp() override {
    LauncherFolderTest::SetUp();
    launcher = QFileInfo(InstalledLauncherPath(session)).fileName();
    old = QFileInfo(OldLauncherPath(InstalledLauncherPath(session))).fileName();
  }

  // The files of the launcher folder by name, launcher.log left out.
  std::map<QString, QByteArray> Files() const {
    std::map<QString, QByteArray> files;
    for (const QString& name : {launcher, old, Download})
      if (QFileInfo::exists(PathOf(name))) files[name] = ReadFile(name);
    return files;
  }

  QString Log() const { return QStringDecoder(QStringDecoder::Utf16LE)(ReadFile(QStringLiteral("launcher.log"))); }

  const QString Download = QStringLiteral("launcher.exe.new");
  QString launcher;
  QString old;
};

TEST_F(StrandedLauncherTest, OnlyTheMovedAsideLauncherTakesAnEmptyName) {
  struct TCase {
    const char* name;
    bool launcherThere, oldThere, downloadThere;
    bool restored;
  };
  const TCase cases[] = {
      {"the launcher in place stays", true, true, true, false},
      {"cut off between the renames", false, true, true, true},
      {"only the moved-aside launcher", false, true, false, true},
      {"only a download, maybe cut off", false, false, true, false},
      {"no launcher at all", false, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& name : {launcher, old, Download, QStringLiteral("launcher.log")}) QFile::remove(PathOf(name));
    if (c.launcherThere) WriteFile(launcher, "in place");
    if (c.oldThere) WriteFile(old, "moved aside");
    if (c.downloadThere) WriteFile(Download, "download");
    std::map<QString, QByteArray> expected = Files();
    if (c.restored) {
      expected.erase(old);
      expected[launcher] = "moved aside";
    }

    EXPECT_EQ(RestoreStrandedLauncher(session), c.restored);

    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(Log().contains(QStringLiteral("прежний лаунчер возвращён из ") + PathOf(old)), c.restored)
        << Log().toStdString();
  }
}

TEST_F(StrandedLauncherTest, NothingMovesWhileAnotherProgramHoldsTheGameFolder) {
  WriteFile(old, "moved aside");
  TSingleCopyLock other;
  ASSERT_TRUE(other.TryTake(GameFolderLockName(session.launcherDir)));

  EXPECT_FALSE(RestoreStrandedLauncher(session));
  EXPECT_FALSE(QFileInfo::exists(PathOf(launcher)));
  EXPECT_EQ(ReadFile(old), "moved aside");

  other.Release();
  EXPECT_TRUE(RestoreStrandedLauncher(session));
  EXPECT_EQ(ReadFile(launcher), "moved aside");
}

}  // namespace
