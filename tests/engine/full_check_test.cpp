// The engine run through its starter, as the full check drives it: real
// archives in a temporary launcher folder, a real update server on loopback,
// the recording front end in place of the window.
#include "common/file_size_limit.h"
#include "engine/engine_run_fixture.h"

#include "engine/file_check_runner.h"
#include "pck/pck_members.h"

#include "engine/list_names.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <functional>
#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace fixture;

namespace {

// Same length as "tree model, version one", which MakeClient packs: both are 23 bytes. The two
// versions differ in content alone, so a check that compared sizes would take the old tree for the
// new one.
const QByteArray kTree = "tree model, version two";
const QByteArray kRock = QByteArray("rock ").repeated(400);  // packs well
const QByteArray kReadme = "readme of the client";

// The tests share one starting state. After MakeClient, ServedList finds the tree outdated, the
// rock equal and the readme absent, so a full run over it makes exactly two file requests. The
// request counts expected below rest on that.
class FullCheckTest : public EngineRunTest {
 protected:
  // The client's models.pck with the old tree, and its list on the server.
  void MakeClient() {
    // The rock is packed with the content the server holds, while the tree is packed with older
    // content. The readme is left off the disk, so a test that needs it equal writes it first.
    TArchiveBuilder builder;
    builder.AddMember("models\\tree.ski", "tree model, version one");
    builder.AddMember("models\\rock.ski", kRock);
    builder.WriteTo(ElementFile("models.pck"));
    for (const auto& [name, content] : Served()) server.Put(name, content);
  }

  // One source for both the server's files and the list's sums, so the two agree unless a test
  // changes one of them. The order matters too: tree is index 0, rock 1 and readme 2, and the
  // resume tests count on these positions.
  static QList<std::pair<QString, QByteArray>> Served() {
    return {{"models\\tree.ski", kTree}, {"models\\rock.ski", kRock}, {"data\\readme.txt", kReadme}};
  }

  static QStringList ServedList() {
    QStringList list;
    for (const auto& [name, content] : Served()) list << ListLine(name, content);
    return list;
  }

  // True for Completed alone, so a false result does not tell a refused run from one that broke
  // off. Tests that need the difference call RunFileCheck themselves.
  bool Run(const QStringList& list) {
    return RunFileCheck(context, FullCheckFinalText, &list, QString()) == TEngineOutcome::Completed;
  }
};

}  // namespace

TEST(EngineTexts, DurationIsHoursMinutesSeconds) {
  // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds. The extra 999 ms must be
  // dropped; rounding them up would give 01:02:06.
  EXPECT_EQ(DurationText(3725 * 1000 + 999), "01:02:05");
  EXPECT_EQ(DurationText(0), "00:00:00");
}

TEST_F(FullCheckTest, RefusesRunsThatCannotMeanAnything) {
  const QStringList empty;
  const QStringList one{ListLine("data\\readme.txt", kReadme)};
  // Each case breaks one precondition and keeps the other sound: no server version with a good
  // list, then version 7 with a null list, then version 7 with an empty one. The message therefore
  // shows which check refused the run.
  struct TCase {
    int serverVersion;
    const QStringList* list;
    QString message;
  } cases[] = {
      {-1, &one, "Последняя версия обновления не получена!"},
      {7, nullptr, "Ошибка инициализации списка файлов"},
      {7, &empty, QStringLiteral("C") + "писок файлов обновления пуст"},
  };
  for (const TCase& c : cases) {
    // The log gathers across runs, and the comparison below expects exactly one line, so the
    // pieces of the previous case have to go first.
    ui.logPieces.clear();
    session.serverVersion = c.serverVersion;
    EXPECT_EQ(RunFileCheck(context, FullCheckFinalText, c.list, QString()), TEngineOutcome::NotStarted);
    EXPECT_EQ(ui.LogLines(), QStringList{c.message});
    EXPECT_EQ(ui.logPieces.at(0).color, ErrorColor);
    EXPECT_FALSE(ui.stopButtonVisible);
  }
  EXPECT_EQ(server.fileRequests, 0);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("readme.txt")));
}

TEST_F(FullCheckTest, EqualClientIsLeftByteForByte) {
  MakeClient();
  const QString readme = ElementFile("data/readme.txt");
  QDir().mkpath(QFileInfo(readme).absolutePath());
  WriteAll(readme, kReadme);
  // The list carries the sum of the old tree, which is what the archive holds, so all three
  // entries match the client although the server offers a newer tree.
  const QStringList list{ListLine("models\\tree.ski", "tree model, version one"), ListLine("models\\rock.ski", kRock),
                         ListLine("data\\readme.txt", kReadme)};
  // The raw bytes are kept, not the members, because an archive rewritten with the same members
  // could still differ in its layout.
  const QByteArray before = ReadAll(ElementFile("models.pck"));

  EXPECT_TRUE(Run(list));
  EXPECT_EQ(ReadAll(ElementFile("models.pck")), before);
  EXPECT_EQ(server.fileRequests, 0);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.fileTable")));
  const QStringList lines = ui.LogLines();
  ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
  EXPECT_EQ(lines.mid(0, 3),
            QStringList({"Проверка целостности архивов...", "Проверка файлов клиента...", "Проверка завершена"}));
  // The seconds are left open since they depend on the machine; only hours and minutes are fixed
  // at zero.
  EXPECT_TRUE(lines[3].startsWith("Затраченное время: 00:00:")) << lines[3].toStdString();
  // 7 is the server version set by the fixture. A run with nothing to fetch still records it, both
  // in the session and in launcher.ini, because the client is now known to match that version.
  EXPECT_EQ(session.clientVersion, 7);
  EXPECT_TRUE(ReadFile("launcher.ini").contains("Version=7"));
  EXPECT_FALSE(ui.stopButtonVisible);
  EXPECT_EQ(ui.progressUnit, TProgressUnit::Entries);
  // The first status text counts from zero over the three list entries. value(0) yields an empty
  // string if no text was set, so a missing status fails the comparison instead of reading past
  // the end.
  EXPECT_EQ(ui.statusTexts.value(0), "Проверка 0/3");
}

TEST_F(FullCheckTest, DifferingMissingAndDamagedFilesAreFetchedAgain) {
  TArchiveBuilder builder;
  builder.AddMember("models\\tree.ski", "tree model, version one");
  // A member whose stored bytes do not unpack.
  const uint32_t at = builder.AddData("not zlib at all, just bytes");
  // The record claims 2000 unpacked bytes, the true size of the rock (5 bytes times 400), and 27
  // stored bytes, the length of the text above. The sizes look plausible, so the damage shows only
  // when the member is unpacked.
  TRecord rock;
  rock.path = "models\\rock.ski";
  rock.offset = at;
  rock.dsize = 2000;
  rock.csize = 27;
  builder.AddRecord(rock);
  builder.WriteTo(ElementFile("models.pck"));
  // The loose file's folder exists in another letter case.
  QDir().mkpath(ElementFile("Data"));
  for (const auto& [name, content] : Served()) server.Put(name, content);
  server.Put("models\\new\\leaf.ski", "a new leaf");
  server.Put("maps\\far\\away\\map.dat", "a loose file in folders that do not exist yet");
  QStringList list = ServedList();
  list << ListLine("models\\new\\leaf.ski", "a new leaf")
       << ListLine("maps\\far\\away\\map.dat", "a loose file in folders that do not exist yet");

  EXPECT_TRUE(Run(list));
  const QMap<QString, QByteArray> members = Members(ElementFile("models.pck"));
  EXPECT_EQ(members.value("models\\tree.ski"), kTree);
  EXPECT_EQ(members.value("models\\rock.ski"), kRock);
  EXPECT_EQ(members.value("models\\new\\leaf.ski"), "a new leaf");
  // Tree, rock and leaf: the replaced members take over their old entries. A tree or rock appended
  // beside its old record would not show in the map, whose keys are unique, but a stray name
  // would.
  EXPECT_EQ(members.size(), 3);
  EXPECT_EQ(ReadAll(ElementFile("Data/readme.txt")), kReadme);
#ifndef _WIN32  // Windows' file names ignore letter case
  EXPECT_FALSE(QFileInfo::exists(ElementFile("data"))) << "a second folder beside Data";
#endif
  EXPECT_EQ(ReadAll(ElementFile("maps/far/away/map.dat")), "a loose file in folders that do not exist yet");
  // The damaged member is reported by name and then treated like a differing one: the run goes on,
  // fetches it and still completes.
  EXPECT_TRUE(ui.LogLines().contains("Ошибка чтения файла из архива models\\rock.ski"));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.fileTable")));

  // A second run finds everything equal and writes nothing.
  const QByteArray after = ReadAll(ElementFile("models.pck"));
  // The counter runs on over both runs, so the value after the first is the baseline; no growth
  // means that the repaired member and the file in Data were both read back as equal.
  const int requests = server.fileRequests;
  EXPECT_TRUE(Run(list));
  EXPECT_EQ(ReadAll(ElementFile("models.pck")), after);
  EXPECT_EQ(server.fileRequests, requests);
}

TEST_F(FullCheckTest, MembersThatPackPoorlyAreStoredAsTheirContent) {
  TArchiveBuilder builder;
  builder.AddMember("gfx\\keep.gfx", "kept");
  builder.WriteTo(ElementFile("gfx.pck"));
  // 64 hex digits make 32 bytes with no repetition to exploit, so packing would not make them
  // smaller. Equal compressed and unpacked sizes of 32 in the table then mean that the content was
  // stored as it is.
  const QByteArray random = QByteArray::fromHex("8f1e27c4d9a05b36e2f1704a9cc3185d6b2e90f7a43d5c1288e9f06b3a7d4c21");
  server.Put("gfx\\noise.bin", random);
  server.Put("gfx\\empty.bin", "");
  EXPECT_TRUE(
      Run({ListLine("gfx\\noise.bin", random), ListLine("gfx\\empty.bin", ""), ListLine("gfx\\keep.gfx", "kept")}));
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0, key2 = 0;
  ASSERT_TRUE(LoadFileTable(ElementFile("gfx.pck"), table, index, key1, key2));
  // Asserted before the table is indexed: the kept member plus two new ones. The empty file must
  // get an entry of its own, with both sizes zero, or later runs would find it missing.
  ASSERT_EQ(table.size(), 3u);
  const fileTableEntry& noise = table[static_cast<size_t>(index.value("gfx\\noise.bin"))];
  EXPECT_EQ(noise.fileDataCompressedSize, 32u);
  EXPECT_EQ(noise.fileDataDecompressedSize, 32u);
  const fileTableEntry& empty = table[static_cast<size_t>(index.value("gfx\\empty.bin"))];
  EXPECT_EQ(empty.fileDataCompressedSize, 0u);
  EXPECT_EQ(empty.fileDataDecompressedSize, 0u);
  EXPECT_EQ(Members(ElementFile("gfx.pck")).value("gfx\\noise.bin"), random);
}

TEST_F(FullCheckTest, NamesTheEngineMustNotFollowAreSkippedAndNothingOutsideIsTouched) {
  MakeClient();
  // Lies in the launcher folder, one level above element, where "..\outside.txt" and
  // "data\..\..\outside.txt" would both lead. Its marker differs from the "overwritten" content in
  // the list, so a write through such a name would show.
  const QString outside = PathOf("outside.txt");
  WriteAll(outside, "marker");
  QStringList broken = {
      "bad?name.txt",
      "bad*name.txt",
      "..\\outside.txt",
      "data\\..\\..\\outside.txt",
      "\\outside.txt",
      "/outside.txt",
      "c:\\outside.txt",
      "\\\\server\\share\\outside.txt",
      ".. \\outside.txt",
      "...\\outside.txt",
      QString("a") + QChar(0) + "\\outside.txt",
      "models\\..\\..\\outside.txt",
      // The archives and what goes with them are never loose files.
      "models.pck",
      "Surfaces.PCK",
      "models.pkx",
      "models.fileTable",
      "help\\script.pck",
      "building-defrag.pck",
      "gfx-defrag.pkx",
      "models.pck.part",
      // Names Windows takes for devices or for another file's name.
      "con",
      "nul.txt",
      "data\\com1.dat",
      "LPT9",
      "data\\name.",
      "folder \\x.txt",
      "x.txt.mirvane-part",
  };
#ifndef _WIN32  // a link to a folder is made by administrators alone on Windows
  // A folder inside element\ that is a link to the launcher's folder.
  ASSERT_TRUE(QFile::link(PathOf(QString()), ElementFile("link")));
  // The link leads from element back to the launcher folder, so this name has no ".." in it and
  // yet would reach the marker file. Checking the text of the name is not enough to catch it.
  broken << "link\\outside.txt";
#endif
  QStringList list;
  for (const QString& name : broken) list << ListLine(name, "overwritten");
  // The two guild icons are passed over without opening or creating surfaces.pck. After them come
  // an empty line and one without "=", which must not end the run, and last the sound entries,
  // which show that the run gets past all of these.
  list << "surfaces\\iconset\\iconlist_guild.dds="
          "00000000000000000000000000000000"
       << "surfaces\\iconset\\iconlist_guild.txt="
          "00000000000000000000000000000000"
       << ""
       << "no separator" << ServedList();

  EXPECT_TRUE(Run(list));
  EXPECT_EQ(ReadAll(outside), "marker");
  const QStringList lines = ui.LogLines();
  // The names are logged in lower case, so the expected text is lowered as well; "LPT9", for
  // instance, is reported as "lpt9".
  for (const QString& name : broken)
    EXPECT_TRUE(lines.contains(QStringLiteral("Битое имя файла %1 пропущено").arg(name.toLower())))
        << name.toStdString();
  EXPECT_EQ(server.fileRequests, 2) << "only the tree and the readme differ";
  EXPECT_FALSE(QFileInfo::exists(ElementFile("surfaces.pck"))) << "the guild icons opened their archive";
  // Tree and rock alone. The name "models\..\..\outside.txt" begins like a member of this archive,
  // and must not have been added to it either.
  EXPECT_EQ(Members(ElementFile("models.pck")).size(), 2);
  EXPECT_EQ(control.resumeIndex, 0);
}

TEST_F(FullCheckTest, StoppedRunClosesItsArchivesAndTheNextOneResumes) {
  MakeClient();
  const QByteArray before = ReadAll(ElementFile("models.pck"));
  QStringList list = ServedList();
  for (int i = 0; i < 6; ++i) {
    const QString name = QStringLiteral("models\\extra%1.ski").arg(i);
    const QByteArray content = "extra " + QByteArray::number(i);
    server.Put(name, content);
    list << ListLine(name, content);
  }
  // The stop button is pressed while the third file is being fetched.
  server.stepAt = 3;
  server.step = [this] { control.cancelled = true; };
  EXPECT_FALSE(Run(list));
  EXPECT_TRUE(ui.LogLines().last().endsWith("...отменено")) << ui.LogLines().join('|').toStdString();
  EXPECT_EQ(ui.progressTotal, 0) << "a stopped run leaves the bar empty";
  EXPECT_EQ(ui.progressCompleted, 0);
  EXPECT_EQ(control.resumeIndex, 2) << "the last entry handled: the readme; "
                                       "the stop came during the first extra";
  EXPECT_EQ(session.clientVersion, 1);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.fileTable")));
  EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), kTree);
  EXPECT_NE(ReadAll(ElementFile("models.pck")), before);

  // The next run asks and goes on from the entry it stopped at.
  control.cancelled = false;
  server.step = nullptr;
  ui.ScriptAnswer(true);
  const int requests = server.fileRequests;
  EXPECT_TRUE(Run(list));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions[0].text, "Продолжить проверку с места остановки?");
  EXPECT_EQ(server.fileRequests - requests, 6) << "the six extras, nothing before them again";
  EXPECT_EQ(Members(ElementFile("models.pck")).size(), 8);
  EXPECT_EQ(control.resumeIndex, 0);
  EXPECT_EQ(session.clientVersion, 7);
  EXPECT_EQ(ui.progressTotal, 1) << "a finished run fills the bar";
  EXPECT_EQ(ui.progressCompleted, 1);
}

TEST_F(FullCheckTest, ResumeDeclinedOrOutOfRangeStartsFromTheTop) {
  MakeClient();
  const QStringList list = ServedList();
  // Index 2 is the last valid position in a list of three, so the question is asked. After the
  // refusal the tree at index 0 is fetched too, which a resumed run would have passed over.
  control.resumeIndex = 2;
  ui.ScriptAnswer(false);
  EXPECT_TRUE(Run(list));
  EXPECT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(server.fileRequests, 2) << "the tree and the readme";
  // Valid positions are 0 to 2, so 3 is the first one outside. No answer is scripted for this run
  // because no question may come.
  control.resumeIndex = 3;
  EXPECT_TRUE(Run(list));
  EXPECT_EQ(ui.questions.size(), 1) << "a position past the list is dropped without a question";
}

TEST_F(FullCheckTest, SumsMatchWhateverTheirLetterCase) {
  MakeClient();
  const QString readme = ElementFile("data/readme.txt");
  QDir().mkpath(QFileInfo(readme).absolutePath());
  WriteAll(readme, kReadme);
  // The names are in lower case already, so toLower changes only letters within the sums. The
  // entries are equal to the client's files, and a comparison that minded letter case would fetch
  // them.
  EXPECT_TRUE(Run({ListLine("models\\rock.ski", kRock).toLower(), ListLine("data\\readme.txt", kReadme).toLower()}));
  EXPECT_EQ(server.fileRequests, 0);
  // A fetched file is checked the same way.
  EXPECT_TRUE(Run({ListLine("models\\tree.ski", kTree).toLower()}));
  EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), kTree);
}

TEST_F(FullCheckTest, ArchiveThatCannotBeUsedStopsTheRunAndTheNextRunTriesAgain) {
  MakeClient();
  const QStringList list = ServedList();
  {
    // Holds the archive open exclusively for this block only. The run has to happen inside it, and
    // leaving the block releases the archive for the second run.
    TPckStream holder(session.launcherDir + "element\\models.pck", fmOpenReadWriteExclusive);
    EXPECT_FALSE(Run(list));
  }
  EXPECT_TRUE(ui.LogLines().contains("Ошибка инициализации архива models.pckотменено"))
      << ui.LogLines().join('|').toStdString();
  EXPECT_EQ(session.clientVersion, 1);
  // This failure ends the run the way a stop does, with the stop word in the log, so the flag is
  // cleared before trying again.
  control.cancelled = false;
  EXPECT_TRUE(Run(list));
  EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), kTree);
}

TEST_F(FullCheckTest, ServerWithoutTheFileEndsTheRunWhenThePlayerGivesUp) {
  MakeClient();
  QStringList list = ServedList();
  list.insert(1, ListLine("models\\missing.ski", "not on the server"));
  ui.ScriptAnswer(false);  // the retry question
  EXPECT_FALSE(Run(list));
  EXPECT_FALSE(control.cancelled) << "giving up on a server is no stop";
  EXPECT_FALSE(ui.LogLines().join('|').contains("отменено")) << ui.LogLines().join('|').toStdString();
  EXPECT_TRUE(ui.LogLines().contains("Не установлен файл models\\missing.ski"));
  EXPECT_EQ(control.resumeIndex, 0) << "the tree was handled, the missing file was not";
  EXPECT_EQ(ui.questions.value(0).kind, TQuestionKind::Retry);
  // The tree fetched before is in the archive, whose table is whole again.
  EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), kTree);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.fileTable")));
}

#ifndef _WIN32  // a link to a folder is made by administrators alone on Windows
TEST_F(FullCheckTest, ATemporaryFolderThatIsALinkIsNeitherFollowedNorEmptied) {
  MakeClient();
  const QString elsewhere = PathOf("elsewhere");
  QDir().mkpath(elsewhere);
  WriteAll(elsewhere + "/marker.txt", "the player's own file");
  ASSERT_TRUE(QFile::link(elsewhere, PathOf("update")));
  EXPECT_TRUE(Run(ServedList()));
  EXPECT_EQ(ReadAll(elsewhere + "/marker.txt"), "the player's own file");
  EXPECT_TRUE(QFileInfo(PathOf("update")).isSymLink());
}
#endif

#ifndef _WIN32  // links to files are made by administrators alone on Windows
// A link left at a name the run makes a temporary file under, leading to a
// file outside the game folder: the link is removed, never written through,
// and the run installs the client all the same.
TEST_F(FullCheckTest, ALinkAtATemporaryNameIsNotWrittenThrough) {
  const struct {
    const char* what;
    QString temporary;
    bool hard;  // a hard link in place of a symbolic one
  } cases[] = {
      {"a symbolic link at a loose file's temporary", "element/data/readme.txt" + LooseFileTemporarySuffix, false},
      {"a hard link at a loose file's temporary", "element/data/readme.txt" + LooseFileTemporarySuffix, true},
      {"a symbolic link at an archive's table backup", "element/models.fileTable", false},
      {"a symbolic link at launcher.ini's temporary", "launcher.ini.tmp", false},
  };
  const QString outside = PathOf("elsewhere/the player's own file");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeClient();
    QFile::remove(ElementFile("data/readme.txt"));
    QDir().mkpath(ElementFile("data"));
    QDir().mkpath(PathOf("elsewhere"));
    WriteAll(outside, "kept byte for byte");
    const QString temporary = PathOf(c.temporary);
    QFile::remove(temporary);
    if (c.hard) {
      ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(temporary).constData()), 0);
    } else {
      ASSERT_TRUE(QFile::link(outside, temporary));
    }
    EXPECT_TRUE(Run(ServedList()));
    EXPECT_EQ(ReadAll(outside), "kept byte for byte");
    EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), kReadme);
    EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), kTree);
    EXPECT_TRUE(ReadFile("launcher.ini").contains("Version=7"));
    EXPECT_FALSE(QFileInfo(temporary).isSymLink());
  }
}
#endif

TEST_F(FullCheckTest, CompletedRunRemovesTheTemporaryFolder) {
  MakeClient();
  QDir().mkpath(PathOf("update/sub"));
  WriteAll(PathOf("update/sub/left.bin"), "left over");
  EXPECT_TRUE(Run(ServedList()));
  EXPECT_FALSE(QFileInfo::exists(PathOf("update")));
  EXPECT_TRUE(ui.LogLines().contains("Удаление временных файлов...готово"));
}

#if MIRVANE_TEST_FULL_DISK
TEST_F(FullCheckTest, DiskThatFillsEndsTheRunAndLeavesTheArchiveWhole) {
  MakeClient();
  const QMap<QString, QByteArray> before = Members(ElementFile("models.pck"));
  const QByteArray big = RandomBytes(300 * 1024, 9);
  server.Put("models\\big.ski", big);
  const QStringList list{ListLine("models\\big.ski", big), ListLine("data\\readme.txt", kReadme)};
  {
    TFileSizeLimit full(QFileInfo(ElementFile("models.pck")).size() + 100 * 1024);
    EXPECT_FALSE(Run(list));
  }
  const QStringList lines = ui.LogLines();
  EXPECT_TRUE(lines.contains("Ошибка записи в архив models.pck")) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains("Не хватает места на диске с папкой игры: освободите не меньше 1 МБ и повторите попытку."))
      << "a full disk is told as one, with what to free: " << lines.join('|').toStdString();
  EXPECT_EQ(Members(ElementFile("models.pck")), before);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("data/readme.txt"))) << "the run went on after the disk was full";
  EXPECT_EQ(session.clientVersion, 1);
  EXPECT_FALSE(QFileInfo::exists(ElementFile("models.fileTable")));
}
#endif

namespace {

// A client with an old member and an old loose file, and a list that names
// new content for both.
class WrongAnswerTest : public FullCheckTest {
 protected:
  const QByteArray kOldReadme = "the player's readme, version one";
  // Must match the tree that MakeClient packs, since ExpectOldClient compares the archive's member
  // with it.
  const QByteArray kOldTree = "tree model, version one";

  // Also resets the server: MakeClient puts the good files back, undoing what an earlier case
  // removed or replaced. Call it before a case sets up its bad answer, or that answer would be
  // overwritten.
  void MakeOldClient() {
    MakeClient();
    QDir().mkpath(ElementFile("data"));
    WriteAll(ElementFile("data/readme.txt"), kOldReadme);
  }

  // The client is as it was, nothing is recorded, and nothing says "stopped".
  void ExpectOldClient(const char* what) {
    EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), kOldTree) << what;
    EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), kOldReadme) << what;
    // A loose file is received under a temporary name beside its target; after a failure neither
    // that partial file nor any change to the old one may remain.
    EXPECT_FALSE(QFileInfo::exists(ElementFile("data/readme.txt") + LooseFileTemporarySuffix)) << what;
    EXPECT_EQ(session.clientVersion, 1) << what;
    EXPECT_FALSE(ReadFile("launcher.ini").contains("Version=7")) << what;
    const QString log = ui.LogLines().join('|');
    EXPECT_FALSE(log.contains("отменено")) << what << ": " << log.toStdString();
    EXPECT_FALSE(log.contains("Проверка завершена")) << what << ": " << log.toStdString();
    EXPECT_FALSE(control.cancelled) << what;
  }
};

}  // namespace

TEST_F(WrongAnswerTest, WhateverTheServerAnswersTheOldFileStaysUntilTheRightOneArrives) {
  const QByteArray htmlPage = "<html><body>502 Bad Gateway</body></html>";
  const QByteArray bigReadme = RandomBytes(400 * 1024, 3);
  TRawServer cutShort(TRawServer::TBehaviour::CloseMidBody);
  TRawServer dropped(TRawServer::TBehaviour::CloseWithoutAnswer);
  struct TCase {
    const char* what;
    QString name;
    // These functions refer to the test's local variables, so they may be called only while the
    // test body runs. Cases that use another server leave this one as it is.
    std::function<void()> serve;  // what the update server holds for the entry
    QString url;                  // another server, when set
    int64_t diskLimit;            // a full disk beyond this size, when set
  };
  const QString tree = "models\\tree.ski";
  const QString readme = "data\\readme.txt";
  QList<TCase> cases = {
      {"member: 404", tree, [&] { server.Remove(tree); }, {}, 0},
      {"loose file: 404", readme, [&] { server.Remove(readme); }, {}, 0},
      {"member: an error page", tree, [&] { server.PutAsServed(tree, htmlPage); }, {}, 0},
      {"loose file: an error page", readme, [&] { server.PutAsServed(readme, htmlPage); }, {}, 0},
      {"member: other content", tree, [&] { server.Put(tree, "another tree"); }, {}, 0},
      {"loose file: other content", readme, [&] { server.Put(readme, "another readme"); }, {}, 0},
      {"member: body cut short", tree, [] {}, cutShort.Url(QString()), 0},
      {"loose file: body cut short", readme, [] {}, cutShort.Url(QString()), 0},
      {"member: connection dropped", tree, [] {}, dropped.Url(QString()), 0},
      {"loose file: connection dropped", readme, [] {}, dropped.Url(QString()), 0},
  };
#if MIRVANE_TEST_FULL_DISK
  cases.append({"loose file: disk full", readme, [&] { server.Put(readme, bigReadme); }, {}, 64 * 1024});
#endif
  for (const TCase& c : cases) {
    MakeOldClient();
    c.serve();
    // Set for each case, because an earlier one may have pointed the session at a raw server.
    session.servers.SetUrl(c.url.isEmpty() ? server.Url() : c.url);
    ui.logPieces.clear();
    ui.ScriptAnswer(false);  // a retry question, if one comes, is declined
    // For the full disk the list carries the sum of the big readme that is served, so the answer
    // itself is right and only the 64 KB limit can make the 400 KB file fail.
    const QByteArray wanted = c.name == tree ? kTree : (c.diskLimit ? bigReadme : kReadme);
    const QStringList list{ListLine(c.name, wanted)};
    {
#if MIRVANE_TEST_FULL_DISK
      // Optional, so that only the case that asks for it gets a limit. It ends with the block,
      // before the files are checked and before the next case builds its client.
      std::optional<TFileSizeLimit> full;
      if (c.diskLimit) full.emplace(c.diskLimit);
#endif
      EXPECT_EQ(RunFileCheck(context, FullCheckFinalText, &list, QString()), TEngineOutcome::Incomplete) << c.what;
    }
    // Not every failure has to ask about a retry, and an unused refusal would otherwise answer a
    // question in the next case.
    ui.ClearScript();
    ExpectOldClient(c.what);
    EXPECT_TRUE(ui.LogLines().contains("Не установлен файл " + c.name)) << c.what;
  }

  // A sound answer then completes the run.
  MakeOldClient();
  // The last case may have left a raw server in the session, so the good one is set again before
  // the closing run, which proves that the failures left nothing behind to block an update.
  session.servers.SetUrl(server.Url());
  EXPECT_TRUE(Run(ServedList()));
  EXPECT_EQ(Members(ElementFile("models.pck")).value(tree), kTree);
  EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), kReadme);
  EXPECT_EQ(session.clientVersion, 7);
}
