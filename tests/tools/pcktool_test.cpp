// pcktool as a user runs it, on archives it did not write itself.
#include "archive_fixture.h"
#include "common/tool_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Checks the pcktool commands from outside, on an archive that the fixture builds anew for each of
// its tests. Each test starts the program through RunTool and compares its exit code, its output
// and the files it leaves with known content. The tests cover reading, adding, and backup with
// restore, then the error cases, where 1 means a failed command and 2 wrong usage.
TToolRun RunTool(const QStringList& args) { return RunProgram(QStringLiteral(PCKTOOL_PATH), args); }

QString Md5(const QByteArray& bytes) { return Md5Hex(bytes); }

// Holds a temporary folder and the path of an archive inside it. The path is computed from dir
// while the members are initialized, so dir must stay the first of them.
class PckTool : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString archive = dir.filePath(QStringLiteral("models.pck"));
  const QByteArray tree = QByteArray(5000, 't') + "tree";
  const QByteArray chinese = "gbk member";

  void SetUp() override {
    TArchiveBuilder builder;
    // Same member as the third record, in other letter case. Its 8 bytes remain in the file
    // without being reachable by name.
    builder.AddMember("models\\Tree.ski", "old tree");
    // D6D0 CEC4 is 中文 in GBK; the tests expect it decoded, and the slash shown as a backslash.
    builder.AddMember("models/" + QByteArray::fromHex("D6D0CEC4") + ".txt", chinese);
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
  ASSERT_EQ(lines.size(), 2);
  // The spelling comes from the later record, the position from the earlier one.
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("models\\tree.SKI\t"))) << lines[0].toStdString();
  // Field 2 is the size after unpacking, 5004 bytes, not the space taken in the archive.
  EXPECT_EQ(lines[0].split(QLatin1Char('\t'))[2], QString::number(tree.size()));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("models\\中文.txt\t"))) << lines[1].toStdString();
}

TEST_F(PckTool, ExtractFindsAMemberInAnyCaseAndSeparator) {
  for (const QString& name : {QStringLiteral("MODELS/TREE.SKI"), QStringLiteral("models\\tree.ski")}) {
    const QString out = File(QStringLiteral("out.ski"));
    const TToolRun run = RunTool({QStringLiteral("extract"), archive, name, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Comparing with tree also shows that the later record is used, not "old tree".
    EXPECT_EQ(ReadAll(out), tree);
  }
}

TEST_F(PckTool, Md5LinesAreListLines) {
  const TToolRun run = RunTool({QStringLiteral("md5"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("models\\tree.SKI=%1\nmodels\\中文.txt=%2\n").arg(Md5(tree), Md5(chinese)));
}

TEST_F(PckTool, AddStoresANewMemberAndReplacesOneOfTheSameName) {
  const QString input = File(QStringLiteral("input.bin"));
  WriteAll(input, QByteArray(20000, 'n'));
  ASSERT_EQ(RunTool({QStringLiteral("add"), archive, input, QStringLiteral("models/new/one.bin")}).exitCode, 0);
  WriteAll(input, "replaced");
  // Lookup ignores case, so this replaces the first member, and the md5 output below keeps three
  // lines.
  ASSERT_EQ(RunTool({QStringLiteral("add"), archive, input, QStringLiteral("Models\\TREE.ski")}).exitCode, 0);

  const TToolRun run = RunTool({QStringLiteral("md5"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("models\\tree.SKI=%1\nmodels\\中文.txt=%2\nmodels\\new\\one.bin=%3\n")
                         .arg(Md5("replaced"), Md5(chinese), Md5(QByteArray(20000, 'n'))));
  // The table backup exists only while the archive is being changed; a finished add leaves none.
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("models.fileTable"))));
  EXPECT_EQ(RunTool({QStringLiteral("check"), archive}).exitCode, 0);
}

TEST_F(PckTool, BackupAndRestoreGiveBackTheOriginalBytes) {
  const QByteArray original = ReadAll(archive);
  ASSERT_EQ(RunTool({QStringLiteral("backup"), archive}).exitCode, 0);
  // An interrupted writer: the table is cut off and new data appended.
  QFile f(archive);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Cuts away the end of the archive, without which the table cannot be found.
  f.resize(100);
  // resize does not move the write position to the new end; without the seek the 3000 bytes would
  // overwrite the start of the file.
  f.seek(100);
  f.write(QByteArray(3000, 'x'));
  f.close();
  EXPECT_EQ(RunTool({QStringLiteral("list"), archive}).exitCode, 1);

  const TToolRun run = RunTool({QStringLiteral("restore"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The archive must shrink from 3100 bytes to its original content, with nothing of the appended
  // data left.
  EXPECT_EQ(ReadAll(archive), original);
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("models.fileTable"))));
}

TEST_F(PckTool, CheckReportsTheFiguresOfASoundArchive) {
  const TToolRun run = RunTool({QStringLiteral("check"), archive});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // 3 records less 1 duplicate give 2 members; the unused bytes are the length of "old tree".
  EXPECT_TRUE(run.out.contains(QStringLiteral("2 members, 1 duplicates merged, 8 unused bytes"))) << run.out.toStdString();
}

TEST_F(PckTool, FailuresNameTheArchiveAndExitWithOne) {
  TArchiveBuilder damagedMember;
  // Two bytes of zlib header and 16 of plain text: 18 bytes that look packed but cannot be
  // unpacked to the 100 the record promises.
  const uint32_t at = damagedMember.AddData(QByteArray("\x78\x9c garbage garbage"));
  damagedMember.AddRecord({"bad", at, 100, 18, TRecordForm::Packed, false, {}});
  const QString badMember = File(QStringLiteral("badmember.pck"));
  damagedMember.WriteTo(badMember);
  const QString badSize = File(QStringLiteral("badsize.pck"));
  // The extra byte makes the file longer than the size the archive records for itself.
  WriteAll(badSize, ReadAll(archive) + "!");
  const QString keep = File(QStringLiteral("keep.txt"));
  WriteAll(keep, "precious");

  const struct {
    QStringList args;
    QString errorText;
  } cases[] = {
      {{QStringLiteral("list"), badSize}, QStringLiteral("gives its size as")},
      {{QStringLiteral("check"), badMember}, QStringLiteral("damaged")},
      {{QStringLiteral("md5"), badMember}, QStringLiteral("member \"bad\" is damaged")},
      {{QStringLiteral("extract"), badMember, QStringLiteral("bad"), keep}, QStringLiteral("is damaged")},
      {{QStringLiteral("extract"), archive, QStringLiteral("absent"), keep}, QStringLiteral("no member")},
      {{QStringLiteral("list"), File(QStringLiteral("absent.pck"))}, QStringLiteral("no such archive")},
      {{QStringLiteral("restore"), archive}, QStringLiteral("no table backup")},
  };
  for (const auto& c : cases) {
    const TToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
    // The archive path is the second argument in each case, and the user must find it in the
    // message.
    EXPECT_TRUE(run.err.contains(c.args[1])) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(c.errorText)) << run.err.toStdString();
  }
  // A failed extract must not touch a target file that was there before.
  EXPECT_EQ(ReadAll(keep), QByteArray("precious"));
}

TEST(PckToolUsage, WrongUsageExitsWithTwoAndHelpExplainsEveryCommand) {
  // None of these needs an existing archive: wrong usage is told from the arguments alone and has
  // its own exit code, apart from the 1 of a failed command.
  for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                  QStringList{QStringLiteral("list")},
                                  QStringList{QStringLiteral("extract"), QStringLiteral("a.pck")}})
    EXPECT_EQ(RunTool(args).exitCode, 2) << args.join(' ').toStdString();
  const TToolRun help = RunTool({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"create", "list", "extract", "add", "md5", "backup", "restore", "check"})
    EXPECT_TRUE(help.out.contains(QLatin1String(command))) << command;
}
