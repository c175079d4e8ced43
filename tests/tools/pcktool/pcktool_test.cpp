// pcktool as a user runs it, on archives it did not write itself.
#include "common/archive_fixture.h"
#include "common/tool_run.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A full disk (a file size limit), the traced system calls (strace) and
// another user (setuid) are Linux's: those tests run on Linux only.
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#define MIRVANE_LINUX_TOOLS 1
#else
#define MIRVANE_LINUX_TOOLS 0
#endif

using namespace fixture;

namespace {

// Runs the pcktool program on small archives built by TArchiveBuilder and judges it from outside:
// exit code, printed text and the bytes left on disk. The fixture writes a fresh archive before
// each test that uses it. RunTool serves the ordinary cases; on Linux two helpers run the same
// program under a file size limit or under strace, to test failed writes and the order of
// durability steps. Exit code 0 stands for success, 1 for a failed command and 2 for wrong usage,
// and a failed command must leave existing files as they were.
TToolRun RunTool(const QStringList& args) { return RunProgram(QStringLiteral(PCKTOOL_PATH), args); }

#if MIRVANE_LINUX_TOOLS
// pcktool with files limited to `limit` bytes: a write beyond fails, as on a
// full disk (the signal that would end the tool instead is ignored).
TToolRun RunToolWithFileLimit(const QStringList& args, qint64 limit) {
  QProcess tool;
  // The modifier runs in the child between fork and exec, so the limit binds the tool alone and
  // the test itself can go on writing files of any size.
  tool.setChildProcessModifier([limit] {
    // An ignored signal stays ignored across exec. Without this line the first write past the
    // limit would kill the tool, and its own error handling would never run.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit bytes{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &bytes);
  });
  tool.start(QStringLiteral(PCKTOOL_PATH), args);
  tool.waitForFinished(120000);
  return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
          QString::fromUtf8(tool.readAllStandardError())};
}

// The system calls of a pcktool run that make files durable, cut or remove
// them, one per line in order, with the files they act on.
struct TTrace {
  int exitCode = -1;
  QStringList calls;
};

// Runs the tool under strace and reads the log once it has ended. strace passes on the exit code
// of the program it traces, so exitCode is the tool's own result.
TTrace TraceFileCalls(const QString& strace, const QString& log, const QStringList& args) {
  QProcess tracer;
  // -f follows child processes and threads and puts a process id before each call in the log; -y
  // prints the path next to each descriptor, as in "fsync(3</tmp/x/models.pck>)". FindCall depends
  // on both. -o keeps the trace apart from what the tool prints.
  tracer.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), log,
                                   QStringLiteral("-e"), QStringLiteral("trace=fsync,ftruncate,unlink,unlinkat"),
                                   QStringLiteral(PCKTOOL_PATH)} +
                       args);
  tracer.waitForFinished(120000);
  return {tracer.exitCode(), QString::fromUtf8(ReadAll(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

// Where in `calls`, from `from` on, a call whose name begins with `call`
// acts on `file` (by descriptor, or by name); -1 when none does.
qsizetype FindCall(const QStringList& calls, const QString& call, const QString& file, qsizetype from) {
  // The closing bracket or quote makes the match exact: a search for the folder does not hit a
  // file inside it, since "</tmp/x>" does not occur in "</tmp/x/models.pck>".
  const QString byDescriptor = QLatin1Char('<') + file + QLatin1Char('>');
  const QString byName = QLatin1Char('"') + file + QLatin1Char('"');
  // Callers pass the previous result plus one, so after a miss (-1) the next search begins at 0
  // again.
  for (qsizetype i = std::max<qsizetype>(from, 0); i < calls.size(); ++i) {
    const QString& line = calls[i];
    // The space before the name is the one after the process id. It anchors the start of the name
    // only, so "unlink" finds unlink and unlinkat alike, while "fsync(" with its bracket finds
    // just that call.
    if (line.contains(QLatin1Char(' ') + call) && (line.contains(byDescriptor) || line.contains(byName))) return i;
  }
  return -1;
}
#endif

QString Md5(const QByteArray& bytes) { return Md5Hex(bytes); }

// Gives each test its own temporary folder holding models.pck with three records for two members.
// The folder and whatever a test put there go when the fixture is destroyed. dir has to be
// declared before archive, whose initializer calls it.
class PckTool : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString archive = dir.filePath(QStringLiteral("models.pck"));
  const QByteArray tree = QByteArray(5000, 't') + "tree";
  const QByteArray chinese = "gbk member";

  void SetUp() override {
    TArchiveBuilder builder;
    // These 8 bytes are superseded by the third record but stay in the archive; they are the "8
    // unused bytes" that the check test expects.
    builder.AddMember("models\\Tree.ski", "old tree");
    // The name is stored with a forward slash and with the GBK bytes of 中文, so listing it
    // correctly takes both a separator change and a decoding step.
    builder.AddMember("models/" + QByteArray::fromHex("D6D0CEC4") + ".txt", chinese);
    // This record wins in content and in spelling, yet the member keeps the place of the first
    // record: the tests expect models\tree.SKI ahead of the Chinese name.
    builder.AddMember("models\\tree.SKI", tree);  // a later record of the same member
    builder.WriteTo(archive);
  }
  QString File(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(PckTool, ListShowsEveryMemberOnceInTableOrder) {
  const TToolRun run = RunTool({QStringLiteral("list"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Fatal on purpose, because the lines below index lines[0] and lines[1].
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("models\\tree.SKI\t"))) << lines[0].toStdString();
  // Columns are separated by tabs, and the third is the unpacked size: 5000 + 4 = 5004 here,
  // however few bytes the member takes in the archive.
  EXPECT_EQ(lines[0].split(QLatin1Char('\t'))[2], QString::number(tree.size()));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("models\\中文.txt\t"))) << lines[1].toStdString();
}

TEST_F(PckTool, ExtractFindsAMemberInAnyCaseAndSeparator) {
  // Neither name matches the stored spelling models\tree.SKI exactly. The second pass writes to
  // the same output file, so extract must also accept a target that exists.
  for (const QString& name : {QStringLiteral("MODELS/TREE.SKI"), QStringLiteral("models\\tree.ski")}) {
    const QString out = File(QStringLiteral("out.ski"));
    const TToolRun run = RunTool({QStringLiteral("extract"), archive, name, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadAll(out), tree);
  }
}

TEST_F(PckTool, Md5LinesAreListLines) {
  const TToolRun run = RunTool({QStringLiteral("md5"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The lines come in the order and spelling of list, with md5 taken over the unpacked content.
  // The superseded "old tree" has no line.
  EXPECT_EQ(run.out, QStringLiteral("models\\tree.SKI=%1\nmodels\\中文.txt=%2\n").arg(Md5(tree), Md5(chinese)));
}

TEST_F(PckTool, AddStoresANewMemberAndReplacesOneOfTheSameName) {
  const QString input = File(QStringLiteral("input.bin"));
  WriteAll(input, QByteArray(20000, 'n'));
  ASSERT_EQ(RunTool({QStringLiteral("add"), archive, input, QStringLiteral("models/new/one.bin")}).exitCode, 0);
  WriteAll(input, "replaced");
  // The name differs from the stored one only in case, so this has to replace the member instead
  // of adding a fourth line to the md5 output below.
  ASSERT_EQ(RunTool({QStringLiteral("add"), archive, input, QStringLiteral("Models\\TREE.ski")}).exitCode, 0);

  const TToolRun run = RunTool({QStringLiteral("md5"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // A replaced member keeps its old spelling and its place in the table; a new one goes to the
  // end, its slashes turned into backslashes.
  EXPECT_EQ(run.out, QStringLiteral("models\\tree.SKI=%1\nmodels\\中文.txt=%2\nmodels\\new\\one.bin=%3\n")
                         .arg(Md5("replaced"), Md5(chinese), Md5(QByteArray(20000, 'n'))));
  // add makes a backup of the table while it works and must remove it on success. One left behind
  // would look like an interrupted write.
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("models.fileTable"))));
  EXPECT_EQ(RunTool({QStringLiteral("check"), archive}).exitCode, 0);
}

TEST_F(PckTool, BackupAndRestoreGiveBackTheOriginalBytes) {
  const QByteArray original = ReadAll(archive);
  ASSERT_EQ(RunTool({QStringLiteral("backup"), archive}).exitCode, 0);
  // An interrupted writer: the table is cut off and new data appended.
  QFile f(archive);
  // ReadWrite keeps the present content, where WriteOnly alone would empty the file; the first 100
  // bytes have to survive for the restore to build on.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // The end of the archive alone, from which the table is found, takes at least 272 bytes, so a
  // cut to 100 surely loses it.
  f.resize(100);
  f.seek(100);
  f.write(QByteArray(3000, 'x'));
  f.close();
  // Shows that the damage is real; otherwise the restore below could pass without having done
  // anything.
  EXPECT_EQ(RunTool({QStringLiteral("list"), archive}).exitCode, 1);

  const TToolRun run = RunTool({QStringLiteral("restore"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Equality of all bytes means restore also cut off the appended data: the damaged file was 3100
  // bytes long.
  EXPECT_EQ(ReadAll(archive), original);
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("models.fileTable"))));
}

// The archive is still sound here, so any write that restore makes before it has checked the
// backup would show up in the comparison.
TEST_F(PckTool, RestoreRefusesADamagedBackupAndKeepsTheArchive) {
  const QByteArray original = ReadAll(archive);
  ASSERT_EQ(RunTool({QStringLiteral("backup"), archive}).exitCode, 0);
  const QString backup = File(QStringLiteral("models.fileTable"));
  QByteArray damaged = ReadAll(backup);
  // A single flipped bit leaves the length of the backup right, so only a check of its content can
  // notice the damage.
  damaged[20 + 8 + 10] = static_cast<char>(damaged[20 + 8 + 10] ^ 0x04);  // one bit inside the first saved record
  WriteAll(backup, damaged);

  const TToolRun run = RunTool({QStringLiteral("restore"), archive});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("the archive was not changed"))) << run.err.toStdString();
  EXPECT_EQ(ReadAll(archive), original);
  // The refused backup stays as well; restore may delete it only after it has been used.
  EXPECT_EQ(ReadAll(backup), damaged);
}

#if MIRVANE_LINUX_TOOLS
TEST_F(PckTool, AddThatRunsOutOfSpaceLeavesTheArchiveAsItWas) {
  const QByteArray original = ReadAll(archive);
  // The offset of the table stands 272 bytes before the end of the archive, masked with kKey1. New
  // member data is written from that offset on, so both limits are counted from it.
  const qint64 tableOffset = GetU32(original, original.size() - 272) ^ kKey1;
  const QString input = File(QStringLiteral("input.bin"));
  // Random bytes do not shrink when packed, so the member takes 20000 bytes in the archive and the
  // limits fall where they are meant to.
  const QByteArray content = RandomBytes(20000, 5);  // stored as it is
  WriteAll(input, content);
  // The limit falls inside the member's data, then inside the new table.
  for (const qint64 limit : {tableOffset + content.size() / 2, tableOffset + content.size() + 100}) {
    const TToolRun run =
        RunToolWithFileLimit({QStringLiteral("add"), archive, input, QStringLiteral("models/big.bin")}, limit);
    EXPECT_EQ(run.exitCode, 1) << limit;
    EXPECT_TRUE(run.err.contains(QStringLiteral("the archive was left as it was"))) << run.err.toStdString();
    // The limit is still in force while the tool undoes its work, so going back to the old state
    // must not need more room than the limit leaves.
    EXPECT_EQ(ReadAll(archive), original) << limit;
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("models.fileTable")))) << limit;
  }
}
#endif

// A power loss must find either the archive's new table on disk or its
// backup: the backup is durable (content and folder entry) before the
// archive is cut, and is removed only once the archive is durable again.
#if MIRVANE_LINUX_TOOLS
TEST_F(PckTool, TheBackupGoesOnlyOnceTheArchiveIsOnDisk) {
  const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
  if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
  QProcess probe;
  // An installed strace may still be barred from tracing, for instance in a container, so a trial
  // run on the program "true" decides whether the test can go ahead.
  probe.start(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) GTEST_SKIP() << "strace cannot trace here";
  // For a descriptor strace prints the resolved path. If the temporary folder were reached through
  // a symbolic link, the unresolved path would match nothing.
  const QString folder = QFileInfo(dir.path()).canonicalFilePath();
  const QString pck = folder + QStringLiteral("/models.pck");
  const QString backup = folder + QStringLiteral("/models.fileTable");
  const QString input = File(QStringLiteral("input.bin"));
  WriteAll(input, "new member");

  const TTrace add = TraceFileCalls(strace, File(QStringLiteral("add.trace")),
                                    {QStringLiteral("add"), archive, input, QStringLiteral("models/new.bin")});
  ASSERT_EQ(add.exitCode, 0);
  const qsizetype backupSynced = FindCall(add.calls, QStringLiteral("fsync("), backup, 0);
  // On Linux an fsync of a file does not promise that its folder entry is on disk too, so the
  // folder needs an fsync of its own after the file's.
  const qsizetype backupListed = FindCall(add.calls, QStringLiteral("fsync("), folder, backupSynced + 1);
  // Searched from the start, not from backupListed, so that a cut made too early is found and
  // fails the comparison below.
  const qsizetype cut = FindCall(add.calls, QStringLiteral("ftruncate("), pck, 0);
  const qsizetype archiveSynced = FindCall(add.calls, QStringLiteral("fsync("), pck, cut + 1);
  const qsizetype archiveListed = FindCall(add.calls, QStringLiteral("fsync("), folder, archiveSynced + 1);
  // The first removal after the cut counts. If it came before the archive and its folder were
  // synced, its index would be too small for the last expectation.
  const qsizetype removed = FindCall(add.calls, QStringLiteral("unlink"), backup, cut + 1);
  EXPECT_GE(backupSynced, 0) << add.calls.join('\n').toStdString();
  EXPECT_GE(backupListed, 0);
  // A missing call fails here too: its index is -1, which is never greater than the index before
  // it.
  EXPECT_GT(cut, backupListed);
  EXPECT_GT(archiveSynced, cut);
  EXPECT_GT(archiveListed, archiveSynced);
  EXPECT_GT(removed, archiveListed);

  // An interrupted writer, then the restore.
  ASSERT_EQ(RunTool({QStringLiteral("backup"), archive}).exitCode, 0);
  QFile f(archive);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.resize(100);
  f.close();
  const TTrace restore = TraceFileCalls(strace, File(QStringLiteral("restore.trace")), {QStringLiteral("restore"), archive});
  ASSERT_EQ(restore.exitCode, 0);
  const qsizetype restored = FindCall(restore.calls, QStringLiteral("fsync("), pck, 0);
  const qsizetype restoredListed = FindCall(restore.calls, QStringLiteral("fsync("), folder, restored + 1);
  // Searched from the start of the trace, so a backup removed before the archive is synced gives a
  // low index and fails the last expectation.
  const qsizetype restoreRemoved = FindCall(restore.calls, QStringLiteral("unlink"), backup, 0);
  EXPECT_GE(restored, 0) << restore.calls.join('\n').toStdString();
  EXPECT_GT(restoredListed, restored);
  EXPECT_GT(restoreRemoved, restoredListed);
}
#endif

TEST_F(PckTool, CheckReportsTheFiguresOfASoundArchive) {
  const TToolRun run = RunTool({QStringLiteral("check"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Three records for two members make one merged duplicate, and the data it no longer points to
  // is "old tree", 8 bytes.
  EXPECT_TRUE(run.out.contains(QStringLiteral("2 members, 1 duplicates merged, 8 unused bytes"))) << run.out.toStdString();
}

TEST_F(PckTool, FailuresNameTheArchiveAndExitWithOne) {
  TArchiveBuilder damagedMember;
  // The data opens with a valid zlib header, 78 9C, followed by text that does not unpack. Its
  // length is 2 + 16 = 18 bytes, the stored size given in the record, so the damage shows only on
  // unpacking.
  const uint32_t at = damagedMember.AddData(QByteArray("\x78\x9c garbage garbage"));
  damagedMember.AddRecord({"bad", at, 100, 18, TRecordForm::Packed, false, {}});
  const QString badMember = File(QStringLiteral("badmember.pck"));
  damagedMember.WriteTo(badMember);
  const QString badSize = File(QStringLiteral("badsize.pck"));
  // One byte too many at the end: the size recorded in the archive no longer agrees with that of
  // the file.
  WriteAll(badSize, ReadAll(archive) + "!");
  // A whole last record that claims to run 2 GiB on, far past the table's end.
  TArchiveBuilder overlongRecord;
  overlongRecord.AddMember("models\\filler.bin", RandomBytes(65536, 3));
  // 0x7FFFFF00 is 2147483392, 256 short of 2 GiB and still positive as a signed 32-bit number, so
  // a test for a negative length alone would let it through.
  overlongRecord.AddRecord({"models\\sound.bin", 12, 0, 0, TRecordForm::Raw, false, {}, 0x7FFFFF00});
  const QString overlong = File(QStringLiteral("overlong.pck"));
  overlongRecord.WriteTo(overlong);
  const QString keep = File(QStringLiteral("keep.txt"));
  WriteAll(keep, "precious");

  const struct {
    QStringList args;
    QString errorText;
  } cases[] = {
      {{QStringLiteral("list"), badSize}, QStringLiteral("gives its size as")},
      {{QStringLiteral("list"), overlong}, QStringLiteral("damaged")},
      {{QStringLiteral("check"), overlong}, QStringLiteral("damaged")},
      {{QStringLiteral("md5"), overlong}, QStringLiteral("damaged")},
      {{QStringLiteral("check"), badMember}, QStringLiteral("damaged")},
      {{QStringLiteral("md5"), badMember}, QStringLiteral("member \"bad\" is damaged")},
      {{QStringLiteral("extract"), badMember, QStringLiteral("bad"), keep}, QStringLiteral("is damaged")},
      {{QStringLiteral("extract"), archive, QStringLiteral("absent"), keep}, QStringLiteral("no member")},
      {{QStringLiteral("list"), File(QStringLiteral("absent.pck"))}, QStringLiteral("no such archive")},
      {{QStringLiteral("restore"), archive}, QStringLiteral("no table backup")},
  };
  // In each case args[1] is the archive path, which the error text has to contain; a new case must
  // keep that order.
  for (const auto& c : cases) {
    const TToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(c.args[1])) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.errorText)) << run.err.toStdString();
  }
  // Two cases extract to this file, one a damaged member and one that does not exist. Neither may
  // empty or replace it before the content is known to be good.
  EXPECT_EQ(ReadAll(keep), QByteArray("precious"));
}

TEST(PckToolUsage, WrongUsageExitsWithTwoAndHelpExplainsEveryCommand) {
  // The last case names an archive but no member. Code 2 instead of 1 shows that the arguments are
  // counted before the archive is opened.
  for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                  QStringList{QStringLiteral("list")},
                                  QStringList{QStringLiteral("extract"), QStringLiteral("a.pck")}})
    EXPECT_EQ(RunTool(args).exitCode, 2) << args.join(' ').toStdString();
  const TToolRun help = RunTool({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"create", "list", "extract", "add", "md5", "backup", "restore", "check"})
    EXPECT_TRUE(help.out.contains(QLatin1String(command))) << command;
}

TEST_F(PckTool, DefragPacksTheMembersBehindTheHeaderAndKeepsTheirContent) {
  const TToolRun md5Before = RunTool({QStringLiteral("md5"), archive});
  const qint64 sizeBefore = QFileInfo(archive).size();
  const TToolRun run = RunTool({QStringLiteral("defrag"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("rewritten: 2 members")));
  // At the least the 8 bytes of the superseded record go.
  EXPECT_LT(QFileInfo(archive).size(), sizeBefore);
  // Names, order and unpacked content must come out the same; only offsets may move.
  EXPECT_EQ(RunTool({QStringLiteral("md5"), archive}).out, md5Before.out);
  // Each member's data follows the previous one's, the first the header.
  qint64 expected = 12;
  // Column 1 is the offset of a member and column 3 its stored size. If the first member took 40
  // bytes, it would start at 12 and the second would have to start at 52.
  for (const QString& line : RunTool({QStringLiteral("list"), archive}).out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split('\t');
    EXPECT_EQ(fields[1].toLongLong(), expected) << line.toStdString();
    expected += fields[3].toLongLong();
  }
  // The space before the 0 matters: without it "10 unused bytes" would pass as well.
  EXPECT_TRUE(RunTool({QStringLiteral("check"), archive}).out.contains(QStringLiteral(" 0 unused bytes")));
  EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral("-defrag.pck")));
}

TEST_F(PckTool, DefragOfADamagedOrMissingArchiveFailsAndChangesNothing) {
  const QString damaged = dir.filePath(QStringLiteral("damaged.pck"));
  // 400 equal bytes make a file that is long enough to read but holds no valid table.
  WriteAll(damaged, QByteArray(400, 'x'));
  for (const QString& target : {damaged, dir.filePath(QStringLiteral("absent.pck"))}) {
    const TToolRun run = RunTool({QStringLiteral("defrag"), target});
    EXPECT_EQ(run.exitCode, 1) << target.toStdString();
    EXPECT_TRUE(run.err.contains(target)) << run.err.toStdString();
  }
  EXPECT_EQ(ReadAll(damaged), QByteArray(400, 'x'));
  EXPECT_EQ(RunTool({QStringLiteral("defrag")}).exitCode, 2);
}

// The switch of the new archive fails at its rename: in a folder with the
// sticky bit, a user may create files but not rename over another user's
// archive. The old archive stays, complete, and the new files go.
#if MIRVANE_LINUX_TOOLS
TEST_F(PckTool, DefragWhoseRenameFailsKeepsTheOldArchive) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
  // A QTemporaryDir is open to its owner alone. Mode 01777 lets the other user create files in it,
  // while the sticky bit keeps him from replacing the archive, which belongs to root.
  ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
  const QByteArray before = ReadAll(archive);
  // The other user runs a copy of the tool from the open folder: the build
  // folder may be closed to other users.
  const QString program = dir.filePath(QStringLiteral("pcktool"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(PCKTOOL_PATH), program));
  ASSERT_EQ(chmod(QFile::encodeName(program).constData(), 0755), 0);
  QProcess tool;
  tool.setChildProcessModifier([] {
    // The group goes first, since after setuid the process no longer has the right to change it.
    // _exit ends the child without running the exit handlers it copied from the test, and 99
    // differs from the tool's own codes.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
  });
  tool.start(program, {QStringLiteral("defrag"), archive});
  ASSERT_TRUE(tool.waitForFinished(120000));
  ASSERT_NE(tool.exitCode(), 99) << "could not become another user";
  const QString err = QString::fromUtf8(tool.readAllStandardError());
  EXPECT_EQ(tool.exitCode(), 1) << err.toStdString();
  // This text ties the failure to the rename; an archive that could not be read would also exit
  // with 1.
  EXPECT_TRUE(err.contains(QStringLiteral("cannot be renamed"))) << err.toStdString();
  EXPECT_EQ(ReadAll(archive), before);
  EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral("-defrag.pck")));
  EXPECT_FALSE(QFileInfo::exists(archive + QStringLiteral("-defrag.pkx")));
}
#endif
