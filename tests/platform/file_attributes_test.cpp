// Clearing a file's attributes so it can be written again. A read-only file
// (on POSIX: one without the owner's write permission) gains that permission
// and keeps every other one.
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Perm = QFileDevice::Permission;
using Perms = QFileDevice::Permissions;

// The owner, group and other permissions: the mode bits of the file. The
// "user" flags tell what the running user may do, which for root is anything.
Perms ModeBits(const QString& path) {
  return QFile::permissions(path) & (Perm::ReadOwner | Perm::WriteOwner | Perm::ExeOwner | Perm::ReadGroup |
                                     Perm::WriteGroup | Perm::ExeGroup | Perm::ReadOther | Perm::WriteOther |
                                     Perm::ExeOther);
}

class ClearFileAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
};

TEST_F(ClearFileAttributesTest, AReadOnlyFileBecomesWritableByItsOwner) {
  const struct {
    const char* what;
    Perms before;
  } cases[] = {
      {"0444, read-only for all", Perm::ReadOwner | Perm::ReadGroup | Perm::ReadOther},
      {"0400, readable by the owner alone", Perm::ReadOwner},
      {"0555, a read-only program", Perm::ReadOwner | Perm::ExeOwner | Perm::ReadGroup | Perm::ExeGroup |
                                        Perm::ReadOther | Perm::ExeOther},
#ifndef _WIN32  // a file on Windows is readable whatever its attributes
      {"0000, no permission at all", Perms()},
#endif
      {"0644, already writable", Perm::ReadOwner | Perm::WriteOwner | Perm::ReadGroup | Perm::ReadOther},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.filePath(QStringLiteral("file%1.dat").arg(++index));
    {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(path, c.before));
#ifndef _WIN32  // Windows keeps only whether a file is read-only
    ASSERT_EQ(ModeBits(path), c.before);
#endif

    EXPECT_TRUE(platform::ClearFileAttributes(path));
    EXPECT_TRUE(ModeBits(path).testFlag(Perm::WriteOwner));
#ifndef _WIN32
    EXPECT_EQ(ModeBits(path), c.before | Perm::WriteOwner);
#endif
  }
}

// Only files: a missing one is reported, and a read-only folder stays as it is.
TEST_F(ClearFileAttributesTest, NoFileNoChange) {
  EXPECT_FALSE(platform::ClearFileAttributes(dir.filePath(QStringLiteral("missing.dat"))));
  const QString folder = dir.filePath(QStringLiteral("folder"));
  ASSERT_TRUE(QDir().mkdir(folder));
  const Perms readOnly = Perm::ReadOwner | Perm::ExeOwner | Perm::ReadGroup | Perm::ExeGroup;
  ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
  EXPECT_FALSE(platform::ClearFileAttributes(folder));
#ifndef _WIN32
  EXPECT_EQ(ModeBits(folder), readOnly);
#endif
  QFile::setPermissions(folder, readOnly | Perm::WriteOwner);  // lets the temporary folder go
}

}  // namespace
