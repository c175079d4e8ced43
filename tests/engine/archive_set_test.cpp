// The client archive set on real archives in a temporary launcher folder.
#include "common/file_size_limit.h"
#include "engine_fixture.h"

#include "pck/pck_backup.h"
#include "pck/pck_members.h"

#include <QFileInfo>


using namespace fixture;

namespace {

// A list path and the index in run.archives that FindArchive must choose for it.
struct TPrefixCase {
  const char* path;
  int archive;  // -1: a loose file
};

// Which archive a lower-case list path belongs to.
const TPrefixCase kPrefixCases[] = {
    {"configs.pck", -1},                   // the archive's own name is no member
    {"configs", -1},
    {"configs\\elements.data", 1},
    {"building\\a\\b.ski", 0},
    {"help\\script\\quest.lua", 15},       // the two-part name
    {"help\\scripts\\quest.lua", -1},
    {"help\\readme.txt", -1},
    {"surfaces\\iconset\\iconlist.dds", 12},
    {"xsurfaces\\a", -1},
    {"trees\\", 14},
};

class FindArchiveTest : public EngineArchiveTest, public ::testing::WithParamInterface<TPrefixCase> {};

}  // namespace

TEST_P(FindArchiveTest, TakesTheFirstArchiveWhoseFolderBeginsThePath) {
  const TPrefixCase& c = GetParam();
  // FindArchive answers twice, by its result and by CurFile. Starting from -1, a loose path must
  // leave no archive selected.
  run.CurFile = -1;
  EXPECT_EQ(FindArchive(run, QString::fromLatin1(c.path)), c.archive >= 0);
  EXPECT_EQ(run.CurFile, c.archive);
  // For a loose path false is an ordinary answer, not a failure, so the run must not be cancelled
  // by it.
  EXPECT_FALSE(control.cancelled);
  if (c.archive < 0) {
    EXPECT_TRUE(QDir(ElementFile(QString())).entryList(QDir::Files).isEmpty()) << "a loose path opened an archive";
    return;
  }
  // A missing archive is created empty (in its own folder for help\script) and
  // backed up.
  const QString name = run.archives[static_cast<size_t>(c.archive)].pckname;
  // The archive's name holds a backslash for help\script, while the path on disk needs a slash.
  const QString file = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
  // The size of an archive without members: 12 header bytes, then 280 for the empty table and the
  // tail.
  EXPECT_EQ(QFileInfo(ElementFile(file + ".pck")).size(), 292);
  EXPECT_TRUE(QFileInfo::exists(ElementFile(file + ".fileTable")));
  // Joining all lines shows any extra one as a mismatch. The log keeps the backslash of the
  // archive's name.
  EXPECT_EQ(ui.LogLines().join('|'), QStringLiteral("Создание ") + name + ".pck...готово");
  EXPECT_TRUE(run.archives[static_cast<size_t>(c.archive)].initialized);
}

INSTANTIATE_TEST_SUITE_P(Paths, FindArchiveTest, ::testing::ValuesIn(kPrefixCases));

#ifndef _WIN32  // Windows finds a file in any letter case by itself
// Where letter case matters to the file system, the search must find Configs.pck for configs.
// Otherwise an empty configs.pck would be created beside it and the client's members would seem to
// be missing.
TEST_F(EngineArchiveTest, ExistingArchiveInAnotherLetterCaseIsUsed) {
  TArchiveBuilder builder;
  builder.AddMember("configs\\a.txt", "content");
  builder.WriteTo(ElementFile("Configs.pck"));
  ASSERT_TRUE(FindArchive(run, "configs\\a.txt"));
  // FindMember gives the index in the open archive's table, and -1 for a name that is not there.
  // It works on the archive that FindArchive has just selected.
  EXPECT_EQ(FindMember(run, "configs\\a.txt"), 0);
  EXPECT_EQ(FindMember(run, "configs\\b.txt"), -1);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("configs.pck")));
  EXPECT_TRUE(ui.LogLines().isEmpty());
}
#endif

TEST_F(EngineArchiveTest, DamagedArchiveAnsweredYesIsReplacedByAnEmptyOne) {
  WriteAll(ElementFile("models.pck"), QByteArray(1000, 'x'));
  // The answer is laid down beforehand, as FindArchive asks its question while it runs.
  ui.ScriptAnswer(true);
  ASSERT_TRUE(FindArchive(run, "models\\tree.ski"));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions[0].kind, TQuestionKind::YesNo);
  EXPECT_TRUE(ui.questions[0].text.startsWith("Файл models.pck поврежден!\r\n"));
  // The order matters: the damaged file is deleted first, then the empty archive is created under
  // the same name.
  EXPECT_EQ(ui.LogLines(), QStringList({"Удален битый архив models.pck", "Создание models.pck...готово"}));
  EXPECT_EQ(QFileInfo(ElementFile("models.pck")).size(), 292);
  EXPECT_TRUE(run.archives[9].writer->Table().empty());
  EXPECT_EQ(FindMember(run, "models\\tree.ski"), -1);
  // With no members the table starts right behind the three 4-byte header words, at 12, and the
  // first member stored will start there too.
  EXPECT_EQ(run.archives[9].writer->Stream().FileTableOffset(), 12);
  // The new archive is backed up before anything is written into it.
  EXPECT_TRUE(QFileInfo::exists(ElementFile("models.fileTable")));
}

TEST_F(EngineArchiveTest, DamagedArchiveAnsweredNoStopsTheRunAndStaysAsItWas) {
  const QByteArray damaged(1000, 'x');
  WriteAll(ElementFile("models.pck"), damaged);
  ui.ScriptAnswer(false);
  EXPECT_FALSE(FindArchive(run, "models\\tree.ski"));
  // False is also the result for a loose path, but there cancelled stays unset. Here the refusal
  // must stop the run.
  EXPECT_TRUE(control.cancelled);
  EXPECT_TRUE(run.archiveInitFailed);
  EXPECT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ReadAll(ElementFile("models.pck")), damaged);
  EXPECT_FALSE(run.archives[9].initialized);
}

// A file that cannot be opened is not a damaged one. Asking the question about damage here could
// lead the user to delete a sound archive, so the engine logs the failure and asks nothing.
TEST_F(EngineArchiveTest, ArchiveHeldByAnotherProgramIsReportedNotOfferedForDeletion) {
  TArchiveBuilder builder;
  builder.AddMember("gfx\\a.gfx", "content");
  builder.WriteTo(ElementFile("gfx.pck"));
  const QByteArray before = ReadAll(ElementFile("gfx.pck"));
  {
    // The exclusive hold lasts to the end of this block, so that the archive can be read again for
    // the comparison.
    TPckStream holder(session.launcherDir + "element\\gfx.pck", fmOpenReadWriteExclusive);
    EXPECT_FALSE(FindArchive(run, "gfx\\a.gfx"));
  }
  EXPECT_TRUE(ui.questions.isEmpty());
  EXPECT_EQ(ui.LogLines(), QStringList({"Ошибка инициализации архива gfx.pck"}));
  EXPECT_TRUE(run.archiveInitFailed);
  EXPECT_EQ(ReadAll(ElementFile("gfx.pck")), before);
}

// The two names differ only in letter case, so one of them counts as a duplicate and the table in
// memory keeps one entry. The merge alone does not mark the archive as changed: closing it writes
// nothing, and the file still holds both records.
TEST_F(EngineArchiveTest, DuplicatesAreReportedAndMergedInMemoryOnly) {
  TArchiveBuilder builder;
  builder.AddMember("sfx\\a.wav", "one");
  builder.AddMember("sfx\\A.wav", "two");
  builder.WriteTo(ElementFile("sfx.pck"));
  const QByteArray before = ReadAll(ElementFile("sfx.pck"));
  ASSERT_TRUE(FindArchive(run, "sfx\\a.wav"));
  EXPECT_EQ(ui.LogLines(), QStringList({"Удалено 1 дубликатов из sfx.pck"}));
  EXPECT_EQ(run.archives[10].writer->Table().size(), 1u);
  CloseFiles(run);
  EXPECT_EQ(ReadAll(ElementFile("sfx.pck")), before) << "an unchanged archive was rewritten";
}

// Members stored from the operation's thread, as the engine stores them.
TEST_F(EngineArchiveTest, StoredMembersAreInTheTableAfterClose) {
  TArchiveBuilder builder;
  builder.AddMember("textures\\old.dds", "old content");
  builder.WriteTo(ElementFile("textures.pck"));
  const QByteArray fresh = RandomBytes(5000, 1);
  RunWorkerAndWait([&] {
    ASSERT_TRUE(FindArchive(run, "textures\\old.dds"));
    for (const char* path : {"textures\\old.dds", "textures\\new.dds"}) {
      run.mem.Clear();
      run.mem.WriteBuffer(fresh.constData(), fresh.size());
      ASSERT_EQ(TAppendResult::Appended, AppendMember(run, run.mem, path, 5000, 5000));
    }
    CloseFiles(run);
  });
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0, key2 = 0;
  const QString pck = session.launcherDir + "element\\textures.pck";
  ASSERT_TRUE(LoadFileTable(pck, table, index, key1, key2));
  ASSERT_EQ(table.size(), 2u);
  TPckStream archive(pck, fmOpenReadShared);
  for (const fileTableEntry& entry : table) {
    TMemoryStream content;
    ASSERT_TRUE(ExtractPckFile(archive, entry, content));
    EXPECT_EQ(content.Bytes(), fresh);
  }
}

// A run that ends abnormally after the table was cut: the backup, written at
// open, gives back exactly the archive as it was.
TEST_F(EngineArchiveTest, BackupRestoresAnArchiveCutByAnUnfinishedRun) {
  TArchiveBuilder builder;
  builder.AddMember("trees\\a.spt", RandomBytes(3000, 2));
  builder.WriteTo(ElementFile("trees.pck"));
  const QByteArray before = ReadAll(ElementFile("trees.pck"));
  ASSERT_TRUE(FindArchive(run, "trees\\b.spt"));
  run.mem.WriteBuffer("new data", 8);
  ASSERT_EQ(TAppendResult::Appended, AppendMember(run, run.mem, "trees\\b.spt", 8, 8));
  run.archives[14].writer.reset();  // the run ends here, without its table write
  ASSERT_NE(ReadAll(ElementFile("trees.pck")), before);
  ASSERT_TRUE(
      RestoreFileTable(session.launcherDir + "element\\trees.pck", session.launcherDir + "element\\trees.fileTable"));
  EXPECT_EQ(ReadAll(ElementFile("trees.pck")), before);
}

// An archive whose data already reaches almost 4 GiB (sparse files): a member
// that would leave no room for table and tail is refused before a byte is
// written, and the archive keeps its table.
TEST_F(EngineArchiveTest, MemberBeyondTheFormatsRoomIsRefusedBeforeAnythingIsWritten) {
  const QString pck = session.launcherDir + "element\\loddata.pck";
  const int64_t tableOffset = 0xFFFF0000;
  {
    TPckStream archive(pck, fmCreate);
    WriteUInt32(PckHeaderWord1, archive);
    WriteUInt32(0, archive);
    WriteUInt32(PckHeaderWord2, archive);
    archive.SetSize(PckSplitOffset);  // the .pck full, then the .pkx grows
    archive.SetSize(tableOffset);
    ASSERT_TRUE(WriteFileTable(archive, {}, tableOffset, PCK_KEY_1, PCK_KEY_2));
  }
  const int64_t sizeBefore = TPckStream(pck, fmOpenReadShared).Size();
  ASSERT_TRUE(FindArchive(run, "loddata\\big.dat"));
  run.mem.SetSize(70000);
  EXPECT_NE(TAppendResult::Appended, AppendMember(run, run.mem, "loddata\\big.dat", 70000, 70000));
  EXPECT_FALSE(run.archives[8].writer->Changed());
  EXPECT_EQ(ui.LogLines(), QStringList({"Ошибка записи в архив loddata.pck"}));
  CloseFiles(run);
  EXPECT_EQ(TPckStream(pck, fmOpenReadShared).Size(), sizeBefore);
  atableentry table;
  EXPECT_TRUE(ReadFileTable(pck, table));
}


#if MIRVANE_TEST_FULL_DISK
TEST_F(EngineArchiveTest, DiskFullWhileAppendingLeavesTheArchiveWhole) {
  TArchiveBuilder builder;
  builder.AddMember("shaders\\a.hlsl", RandomBytes(2000, 3));
  builder.WriteTo(ElementFile("shaders.pck"));
  const QByteArray before = ReadAll(ElementFile("shaders.pck"));
  ASSERT_TRUE(FindArchive(run, "shaders\\b.hlsl"));
  const QByteArray member = RandomBytes(64 * 1024, 4);
  run.mem.WriteBuffer(member.constData(), member.size());
  {
    TFileSizeLimit full(before.size() + 1000);
    EXPECT_NE(TAppendResult::Appended, AppendMember(run, run.mem, "shaders\\b.hlsl", 65536, 65536));
  }
  EXPECT_EQ(ui.LogLines(), QStringList({"Ошибка записи в архив shaders.pck"}));
  CloseFiles(run);
  EXPECT_EQ(ReadAll(ElementFile("shaders.pck")), before);
}
#endif

#if MIRVANE_TEST_FULL_DISK
TEST_F(EngineArchiveTest, DiskFullWhileWritingTheTablePutsTheArchiveBack) {
  TArchiveBuilder builder;
  builder.AddMember("grasses\\a.dds", RandomBytes(2000, 5));
  builder.WriteTo(ElementFile("grasses.pck"));
  const QByteArray before = ReadAll(ElementFile("grasses.pck"));
  ASSERT_TRUE(FindArchive(run, "grasses\\b.dds"));
  const QByteArray member = RandomBytes(64 * 1024, 6);
  run.mem.WriteBuffer(member.constData(), member.size());
  ASSERT_EQ(TAppendResult::Appended, AppendMember(run, run.mem, "grasses\\b.dds", 65536, 65536));
  {
    // Room for the member, not for the table and tail behind it.
    TFileSizeLimit full(run.archives[5].writer->Stream().FileTableOffset() + 100);
    CloseFile(run, 5);
  }
  EXPECT_EQ(ui.LogLines(), QStringList({"Ошибка записи таблицы архива grasses.pck"}));
  EXPECT_EQ(ReadAll(ElementFile("grasses.pck")), before);
  EXPECT_FALSE(run.archives[5].keepBackup);
}
#endif
