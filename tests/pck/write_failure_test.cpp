// Writes the system refuses part-way, and what an interrupted run leaves
// behind: an archive being written to is never left cut without its table
// backup, and a backup left by an earlier run never stops the next one.
#include "common/archive_fixture.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixture;

namespace {

// Runs `body` in a child process, so what it sets for the whole process (a
// file size limit, the user it runs as) ends with it. Returns the body's
// result; 100 when it raised, -1 when the child did not end normally.
int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int result = 100;
    try {
      result = body();
    } catch (...) {
    }
    _exit(result);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files may grow to `bytes` and no further: a write beyond fails, as on a
// full disk, instead of raising the signal that would end the process.
void LimitFileSize(int64_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// How far a writer got before a write was refused.
enum TReached { kAllWritten, kBackupRefused, kDataRefused, kTableRefused };

class WriteFailures : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString archive = dir.filePath(QStringLiteral("a.pck"));
  QString backup = dir.filePath(QStringLiteral("a.fileTable"));
};

}  // namespace

TEST_F(WriteFailures, AnArchiveIsNeverLeftCutWithoutItsBackup) {
  TArchiveBuilder builder;
  builder.AddMember("a\\first", QByteArray(3000, 'f'));
  builder.AddMember("a\\second", "second");
  const QByteArray original = builder.Bytes();
  const int64_t tableOffset = GetU32(original, original.size() - 272) ^ kKey1;
  const int64_t backupSize = 20 + original.size() - tableOffset;
  const QByteArray member = RandomBytes(20000, 11);  // stored as it is
  const struct {
    const char* what;
    int64_t limit;
    TReached reached;
  } cases[] = {
      {"the backup cannot be written", backupSize - 1, kBackupRefused},
      {"the member's data runs into the limit", tableOffset + member.size() / 2, kDataRefused},
      {"the new table runs into the limit", tableOffset + member.size() + 100, kTableRefused},
  };
  for (const auto& c : cases) {
    WriteAll(archive, original);
    ASSERT_TRUE(platform::DeleteFileAt(backup));
    const int reached = RunInChild([&] {
      LimitFileSize(c.limit);
      std::unique_ptr<TPckWriter> writer;
      try {
        writer = std::make_unique<TPckWriter>(archive, backup);
      } catch (const std::exception&) {
        return kBackupRefused;
      }
      TMemoryStream content(member);
      try {
        writer->AddContent(QStringLiteral("a\\third"), content, content.Size());
      } catch (const std::exception&) {
        return kDataRefused;
      }
      return writer->Finish() ? kAllWritten : kTableRefused;
    });
    EXPECT_EQ(reached, c.reached) << c.what;
    atableentry table;
    if (ReadFileTable(archive, table)) {
      EXPECT_EQ(ReadAll(archive), original) << c.what;
      // Half a backup is removed, never left for a later restore.
      EXPECT_FALSE(platform::FileExists(backup)) << c.what;
      continue;
    }
    ASSERT_TRUE(platform::FileExists(backup)) << c.what << ": the archive is cut and its backup is gone";
    ASSERT_TRUE(RestoreFileTable(archive, backup)) << c.what;
    EXPECT_EQ(ReadAll(archive), original) << c.what;
  }
}

TEST_F(WriteFailures, ABackupLeftByAnInterruptedRunIsReplaced) {
  TArchiveBuilder builder;
  builder.AddMember("a\\one", "one");
  builder.WriteTo(archive);
  atableentry table;
  TTableFacts facts;
  ASSERT_TRUE(ReadFileTable(archive, table, &facts));
  const uint32_t archiveSize = facts.archiveSize;
  const int64_t tableOffset = facts.tableOffset;
  const QByteArray saved = ReadAll(archive).mid(tableOffset);
  // The superuser may write to a read-only file; the writer runs as an
  // ordinary user, in a folder it may change.
  const bool asOtherUser = geteuid() == 0;
  if (asOtherUser) {
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));  // rwx for all
  }
  const struct {
    const char* what;
    QFile::Permissions permissions;
  } cases[] = {
      {"writable", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
      {"read-only", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther},
  };
  for (const auto& c : cases) {
    WriteAll(backup, QByteArray(50, 'o'));
    ASSERT_TRUE(QFile::setPermissions(backup, c.permissions));
    const int result = RunInChild([&] {
      if (asOtherUser && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
      return SaveFileTableBackup(backup, archive, archiveSize, tableOffset) ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(ReadAll(backup).mid(20), saved) << c.what;
  }
}
