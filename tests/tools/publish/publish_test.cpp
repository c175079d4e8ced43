// mirvane-publish as an operator runs it, on a client of real archives and
// loose files; what it publishes is read back with the launcher's own readers.
#include "common/archive_fixture.h"
#include "common/tool_run.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

using namespace fixture;

namespace {

// Takes the bare argument list, so the usage tests can leave out the folders that Publish puts in
// front.
TToolRun RunPublish(const QStringList& args) { return RunProgram(QStringLiteral(PUBLISH_PATH), args); }

QString Md5(const QByteArray& bytes) { return Md5Hex(bytes); }

// A linear congruential generator whose arithmetic wraps at 32 bits. The top byte is taken because
// the low bits of such a generator repeat quickly: seed 0 becomes 1013904223 and gives 60 as the
// first byte. The same seed gives the same bytes on each run, so expected sums can be recomputed,
// and the result hardly compresses.
QByteArray Noise(int count, quint32 seed) {
  QByteArray bytes(count, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Every file under `root`, by its path relative to it.
QMap<QString, QByteArray> Snapshot(const QString& root) {
  QMap<QString, QByteArray> files;
  // Hidden files are included so that a leftover with a dotted name shows up too. Folders are not
  // recorded, so two equal snapshots say nothing about empty folders or file times.
  QDirIterator walk(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    const QString path = walk.next();
    files.insert(QDir(root).relativeFilePath(path), ReadAll(path));
  }
  return files;
}

// These are the bytes as an archive stores them. The expected list line holds the two decoded
// characters, so a tool that took member names for UTF-8 or Latin-1 would fail the list
// comparison.
const QByteArray kChinese = QByteArray::fromHex("D6D0CEC4");  // 中文 in code page 936

// A client of three archives and loose files, and the server it is published to.
class PublishTool : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are initialized from it in order of declaration.
  // Its destructor removes the client and the server together.
  QTemporaryDir dir;
  const QString client = dir.filePath(QStringLiteral("client"));
  const QString element = client + QStringLiteral("/element");
  // SetUp does not create this folder. The first run has to make it, and the tests of refused runs
  // rely on its absence to show that nothing was written.
  const QString server = dir.filePath(QStringLiteral("server"));

  // Long runs of one letter pack well while Noise does not, so both kinds of content pass through
  // compression.
  const QByteArray tree = QByteArray(6000, 't') + "tree";
  const QByteArray sky = Noise(3000, 7);
  const QByteArray caseDds = Noise(500, 8);
  const QByteArray quest = "print('quest')";
  const QByteArray config = "[game]\r\nfps=60\r\n";
  const QByteArray settings = QStringLiteral("настройки").toUtf8();

  // Archive name -> its members (path as stored, content).
  std::map<QString, std::vector<std::pair<QByteArray, QByteArray>>> archives;

  // Fills `archives` first and writes the files from it, so that a test can edit an entry and call
  // WriteArchive again. The map iterates as help/script, models, surfaces, which is not the order
  // the lists are expected in; that order is the tool's own.
  void SetUp() override {
    archives[QStringLiteral("models")] = {
        {"models\\Tree.ski", tree}, {"models\\" + kChinese + ".txt", "chinese"}, {"models/Upper/Case.DDS", caseDds}};
    // Two of these three members are guild emblem files, which must stay out of the publication:
    // FirstUpdate expects sky.dds alone from this archive.
    archives[QStringLiteral("surfaces")] = {{"surfaces\\iconset\\iconlist_guild.dds", "emblems"},
                                            {"surfaces\\iconset\\iconlist_guild.txt", "emblem index"},
                                            {"surfaces\\sky.dds", sky}};
    archives[QStringLiteral("help/script")] = {{"help\\script\\quest.lua", quest}};
    for (const auto& archive : archives) WriteArchive(archive.first);
    WriteLoose(QStringLiteral("config.ini"), config);
    WriteLoose(QStringLiteral("data/Настройки.txt"), settings);
    WriteLoose(QStringLiteral("empty.dat"), QByteArray());
    // Files under element that are no client files.
    WriteLoose(QStringLiteral("models.fileTable"), "table backup");
    WriteLoose(QStringLiteral("gfx.pkx"), "continuation");
    // The subfolder and the upper-case extension check that an archive is kept out of the loose
    // files at any depth and in any letter case.
    WriteLoose(QStringLiteral("userdata/old.PCK"), "another archive");
  }

  // Rebuilds the whole archive from its entry in `archives`, replacing the file on disk. Members
  // are added in vector order, which is also the order the lists are expected to follow. An
  // unknown name would add an empty entry to the map and write an archive without members.
  void WriteArchive(const QString& name) {
    TArchiveBuilder builder;
    for (const auto& [path, content] : archives[name]) builder.AddMember(path, content);
    const QString file = element + QLatin1Char('/') + name + QStringLiteral(".pck");
    QDir().mkpath(QFileInfo(file).path());
    builder.WriteTo(file);
  }
  void WriteLoose(const QString& path, const QByteArray& content) {
    const QString file = element + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(file).path());
    WriteAll(file, content);
  }

  TToolRun Publish(const QStringList& options = {}) { return RunPublish(QStringList{server, client} + options); }
  // A failed ASSERT returns from this helper alone, so the calling test goes on after a failed run
  // and its later checks may fail as well.
  void PublishOk(const QStringList& options = {}) {
    const TToolRun run = Publish(options);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  }

  QStringList List(const QString& name) const {
    QStringList lines;
    EXPECT_TRUE(LoadListFile(server + QLatin1Char('/') + name, lines)) << name.toStdString();
    return lines;
  }
  // Where a launcher fetches the client file `path` from.
  QString PackedFile(const QString& path) const {
    QString name = EncodeServerPath(MemberKey(path));
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return server + QStringLiteral("/element/") + name;
  }
  QByteArray Unpacked(const QString& path) const {
    const QByteArray packed = ReadAll(PackedFile(path));
    return DecompressBuffer(packed.constData(), packed.size());
  }
  QByteArray VersionIni() const { return ReadAll(server + QStringLiteral("/version.ini")); }
  // version.ini's line that tells what a first installation downloads: the
  // packed copies of every file md5files.list names.
  QByteArray SizeLine() const {
    qint64 total = 0;
    for (const QString& line : List(QStringLiteral("md5files.list")))
      total += ReadAll(PackedFile(SplitListLine(line).path)).size();
    return "FullClientBytes=" + QByteArray::number(total) + "\r\n";
  }

  // Every file md5files.list names is served with the content that MD5 belongs to.
  void ExpectFullListServed() const {
    for (const QString& line : List(QStringLiteral("md5files.list"))) {
      const TListLine entry = SplitListLine(line);
      EXPECT_EQ(Md5(Unpacked(entry.path)), entry.md5) << entry.path.toStdString();
    }
  }

  // Archives come first, as models, surfaces, help/script, each in its member order, and loose
  // files follow. Separators are backslashes even where the archive or the disk has slashes. Tests
  // address lines by index: 0 is Tree.ski, 3 is sky.dds, 5 is config.ini and 6 is Настройки.txt.
  QStringList FirstUpdate() const {
    return {QStringLiteral("models\\Tree.ski=") + Md5(tree),
            QStringLiteral("models\\中文.txt=") + Md5("chinese"),
            QStringLiteral("models\\Upper\\Case.DDS=") + Md5(caseDds),
            QStringLiteral("surfaces\\sky.dds=") + Md5(sky),
            QStringLiteral("help\\script\\quest.lua=") + Md5(quest),
            QStringLiteral("config.ini=") + Md5(config),
            QStringLiteral("data\\Настройки.txt=") + Md5(settings),
            QStringLiteral("empty.dat=D41D8CD98F00B204E9800998ECF8427E")};
  }

  // Step 2 of the tests: a member replaced, a member added, a loose file changed.
  const QByteArray newTree = QByteArray(9000, 'T') + "new tree";
  const QByteArray rock = Noise(2000, 9);
  const QByteArray newConfig = "[game]\r\nfps=144\r\n";
  // Works on the data first and then rewrites the archive, so `archives` keeps matching the disk.
  // The new member goes to the end of the vector, which puts its list line right after Case.DDS.
  void ChangeClient() {
    archives[QStringLiteral("models")][0].second = newTree;
    archives[QStringLiteral("models")].push_back({"models\\rock.ski", rock});
    WriteArchive(QStringLiteral("models"));
    WriteLoose(QStringLiteral("config.ini"), newConfig);
  }
  // Holds just the three changed files, in the client's order. Tests pick them by index: 0 is
  // Tree.ski, 1 is rock.ski and 2 is config.ini.
  QStringList SecondUpdate() const {
    return {QStringLiteral("models\\Tree.ski=") + Md5(newTree), QStringLiteral("models\\rock.ski=") + Md5(rock),
            QStringLiteral("config.ini=") + Md5(newConfig)};
  }
};

}  // namespace

TEST_F(PublishTool, FirstRunPublishesTheWholeClientAsUpdateOne) {
  PublishOk();

  EXPECT_EQ(List(QStringLiteral("update1.list")), FirstUpdate());
  EXPECT_EQ(List(QStringLiteral("md5files.list")), FirstUpdate());
  // The list's bytes: UTF-16LE lines ending in CR LF, without a byte-order mark.
  const QByteArray packed = ReadAll(server + QStringLiteral("/update1.list"));
  const QString text = FirstUpdate().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  QByteArray utf16(text.size() * 2, '\0');
  qToLittleEndian<char16_t>(text.utf16(), text.size(), utf16.data());
  EXPECT_EQ(DecompressBuffer(packed.constData(), packed.size()), utf16);

  const std::map<QString, QByteArray> contents = {
      {QStringLiteral("models\\Tree.ski"), tree},           {QStringLiteral("models\\中文.txt"), "chinese"},
      {QStringLiteral("models\\Upper\\Case.DDS"), caseDds}, {QStringLiteral("surfaces\\sky.dds"), sky},
      {QStringLiteral("help\\script\\quest.lua"), quest},   {QStringLiteral("config.ini"), config},
      {QStringLiteral("data\\Настройки.txt"), settings},    {QStringLiteral("empty.dat"), QByteArray()}};
  for (const auto& [path, content] : contents) EXPECT_EQ(Unpacked(path), content) << path.toStdString();
  // The packed copies are level 9 zlib streams.
  EXPECT_EQ(ReadAll(PackedFile(QStringLiteral("models\\Tree.ski"))), Zlib(tree, 9));

  EXPECT_EQ(VersionIni(), "Version=1\r\nLauncherVer=0\r\n" + SizeLine());
  // Packed copies of the eight files, the lists and version.ini: no guild
  // emblems, no archives, no temporaries.
  const QMap<QString, QByteArray> published = Snapshot(server);
  EXPECT_EQ(published.size(), 8 + 3) << published.keys().join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(QFile::exists(PackedFile(QStringLiteral("surfaces\\iconset\\iconlist_guild.dds"))));
}

TEST_F(PublishTool, LaterRunPublishesExactlyWhatChangedAsTheNextStep) {
  PublishOk();
  const QMap<QString, QByteArray> first = Snapshot(server);
  ChangeClient();
  PublishOk();

  EXPECT_EQ(List(QStringLiteral("update2.list")), SecondUpdate());
  EXPECT_EQ(Unpacked(QStringLiteral("models\\Tree.ski")), newTree);
  EXPECT_EQ(Unpacked(QStringLiteral("models\\rock.ski")), rock);
  EXPECT_EQ(Unpacked(QStringLiteral("config.ini")), newConfig);
  QStringList full = FirstUpdate();
  full[0] = SecondUpdate()[0];
  full.insert(3, SecondUpdate()[1]);
  full[6] = SecondUpdate()[2];
  EXPECT_EQ(List(QStringLiteral("md5files.list")), full);
  EXPECT_EQ(VersionIni(), "Version=2\r\nLauncherVer=0\r\n" + SizeLine());
  ExpectFullListServed();

  // Everything else stays as the first run wrote it.
  const QMap<QString, QByteArray> second = Snapshot(server);
  int rewritten = 0;
  for (auto it = first.cbegin(); it != first.cend(); ++it) rewritten += second.value(it.key()) != it.value() ? 1 : 0;
  EXPECT_EQ(rewritten, 2 + 2);                 // two packed copies, md5files.list and version.ini
  EXPECT_EQ(second.size(), first.size() + 2);  // update2.list and the new member's copy
}

TEST_F(PublishTool, UnchangedClientWritesNothing) {
  PublishOk();
  // Rewriting a file with the same bytes would not show in a snapshot. Moving all times back to
  // 2001 makes any such write visible as a newer time.
  const QDateTime longAgo(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  const QMap<QString, QByteArray> before = Snapshot(server);
  for (const QString& path : before.keys()) {
    QFile file(server + QLatin1Char('/') + path);
    // Setting the time needs an open file. ReadWrite keeps the content, where WriteOnly would
    // truncate it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
  }

  const TToolRun run = Publish();
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Nothing changed"))) << run.out.toStdString();
  EXPECT_EQ(Snapshot(server), before);
  for (const QString& path : before.keys())
    EXPECT_EQ(QFileInfo(server + QLatin1Char('/') + path).lastModified(), longAgo) << path.toStdString();
}

TEST_F(PublishTool, FailedRunLeavesThePublishedVersionAndTheNextRunRepairsTheServer) {
  PublishOk();
  const QByteArray versionBefore = VersionIni();
  const QByteArray listBefore = ReadAll(server + QStringLiteral("/md5files.list"));
  ChangeClient();
  // The loose file is packed last; a folder where its temporary goes makes
  // the run fail after the members' copies have been replaced.
  const QString obstacle = PackedFile(QStringLiteral("config.ini")) + QStringLiteral(".part");
  ASSERT_TRUE(QDir().mkpath(obstacle));

  const TToolRun failed = Publish();
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(failed.err.contains(PackedFile(QStringLiteral("config.ini")))) << failed.err.toStdString();
  EXPECT_EQ(VersionIni(), versionBefore);
  EXPECT_EQ(ReadAll(server + QStringLiteral("/md5files.list")), listBefore);
  EXPECT_EQ(Unpacked(QStringLiteral("config.ini")), config);

  // The operator takes the change back before publishing again. The members
  // whose copies the failed run replaced are published again anyway, so the
  // server serves what its lists say.
  ASSERT_TRUE(QDir(obstacle).removeRecursively());
  archives[QStringLiteral("models")].pop_back();
  archives[QStringLiteral("models")][0].second = tree;
  WriteArchive(QStringLiteral("models"));
  const TToolRun repaired = Publish();
  ASSERT_EQ(repaired.exitCode, 0) << repaired.err.toStdString();
  EXPECT_TRUE(repaired.out.contains(QStringLiteral("published again"))) << repaired.out.toStdString();
  EXPECT_EQ(List(QStringLiteral("update2.list")),
            (QStringList{QStringLiteral("models\\Tree.ski=") + Md5(tree), SecondUpdate()[2]}));
  EXPECT_EQ(VersionIni(), "Version=2\r\nLauncherVer=0\r\n" + SizeLine());
  ExpectFullListServed();
}

TEST_F(PublishTool, RunThatDiedBeforeVersionIniIsCompletedByTheNextRun) {
  PublishOk();
  const QByteArray versionBefore = VersionIni();
  ChangeClient();
  PublishOk();
  // As if the run had died just before version.ini: everything else of
  // update 2 is in place, md5files.list included.
  WriteAll(server + QStringLiteral("/version.ini"), versionBefore);

  PublishOk();
  EXPECT_EQ(VersionIni(), "Version=2\r\nLauncherVer=0\r\n" + SizeLine());
  EXPECT_EQ(List(QStringLiteral("update2.list")), SecondUpdate());
  ExpectFullListServed();
}

TEST_F(PublishTool, DamagedClientFailsNamingTheFileAndLosesNothing) {
  PublishOk();
  const QMap<QString, QByteArray> published = Snapshot(server);
  const QString models = element + QStringLiteral("/models.pck");
  // Kept from before the loop, because each case overwrites models.pck. The first case is this
  // archive with one byte added at its end.
  const QByteArray sound = ReadAll(models);

  TArchiveBuilder badData;
  // The data starts with a valid two-byte zlib header, so the error comes from the stream behind
  // it. The record's packed size of 18 is the true length: 2 header bytes and 16 characters.
  badData.AddRecord(
      {"models\\bad.ski", badData.AddData("\x78\x9c not zlib at all"), 100, 18, TRecordForm::Packed, false, {}});
  TArchiveBuilder wrongSize;
  // The stream itself is sound but unpacks to 7 bytes where the record says 50. The packed size of
  // 15 is right: 2 header bytes, 9 bytes of deflate data for seven letters and a 4-byte checksum.
  wrongSize.AddRecord(
      {"models\\short.ski", wrongSize.AddData(Zlib("seven b")), 50, 15, TRecordForm::Packed, false, {}});
  TArchiveBuilder outside;
  // No data is added to this archive, so a record at offset 1000000 points far past its end.
  outside.AddRecord({"models\\far.ski", 1000000, 5000, 5000, TRecordForm::Raw, false, {}});
  const struct {
    QByteArray archive;
    const char* errorText;
  } cases[] = {
      {sound + "!", "file table cannot be read"},
      {badData.Bytes(), "member \"models\\bad.ski\" is damaged"},
      {wrongSize.Bytes(), "its content is 7 bytes, the archive's table says 50"},
      {outside.Bytes(), "outside the archive's data area"},
  };
  for (const auto& c : cases) {
    WriteAll(models, c.archive);
    const TToolRun run = Publish();
    EXPECT_EQ(run.exitCode, 1) << c.errorText;
    EXPECT_TRUE(run.err.contains(models)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.errorText))) << run.err.toStdString();
    // Compared after each case, so a failure can be traced to the archive that caused it.
    EXPECT_EQ(Snapshot(server), published) << c.errorText;
  }
}

// A client of many files, packed on several threads: every packed copy is
// the level 9 stream of its own file and the list follows the client's
// order; of two damaged members, the one the client holds first is named.
TEST_F(PublishTool, ManyFilesArePublishedInTheClientsOrderEachUnderItsOwnName) {
  // A reference into the map, so the members added here are what WriteArchive writes and what the
  // checks below read back.
  std::vector<std::pair<QByteArray, QByteArray>>& models = archives[QStringLiteral("models")];
  for (int i = 0; i < 300; ++i) {
    // Members 7, 57, 107 and so on up to 257 get a size of 3 MiB, the others 100 to 40099 bytes;
    // member 1 gets 100 + 7919 = 8019. Large files among small ones make threads finish out of
    // order, which must not reach the list.
    const int size = i % 50 == 7 ? 3 << 20 : 100 + (i * 7919) % 40000;
    // Every third member is noise, the rest repeat their own number. The repeat count fills `size`
    // for three-digit numbers; shorter numbers give shorter content, so member 1 has 2674 bytes.
    // Contents differ between members, so a copy stored under another's name is noticed.
    const QByteArray content = i % 3 == 0 ? Noise(size, static_cast<quint32>(i))
                                          : QByteArray::number(i).repeated(size / 3 + 1).left(size);
    models.push_back({"models\\many\\m" + QByteArray::number(i) + ".ski", content});
  }
  WriteArchive(QStringLiteral("models"));
  for (int i = 0; i < 20; ++i)
    WriteLoose(QStringLiteral("data/loose%1.bin").arg(i, 2, 10, QLatin1Char('0')), Noise(1000 + i * 5000, 100u + i));
  PublishOk();

  const QStringList list = List(QStringLiteral("update1.list"));
  // An ASSERT, because the loop below indexes the list up to 302.
  ASSERT_EQ(list.size(), 8 + 300 + 20);
  for (int i = 0; i < 300; ++i) {
    // The three members from SetUp come before the added ones, both in the vector and in the list,
    // hence the offset of 3.
    const auto& [path, content] = models[static_cast<size_t>(3 + i)];
    ASSERT_EQ(list[3 + i], QString::fromLatin1(path) + QLatin1Char('=') + Md5(content));
    EXPECT_EQ(ReadAll(PackedFile(QString::fromLatin1(path))), Zlib(content, 9)) << path.toStdString();
  }
  ExpectFullListServed();

  const QMap<QString, QByteArray> published = Snapshot(server);
  for (const int damaged : {120, 250}) {
    auto& [path, content] = models[static_cast<size_t>(3 + damaged)];
    // The new name is the mark by which the loop below picks out the damaged members.
    path = "models\\many\\damaged" + QByteArray::number(damaged) + ".ski";
    content = "one byte more than the table says" + QByteArray(damaged, 'x');
  }
  TArchiveBuilder builder;
  for (const auto& [path, content] : models) {
    if (!path.startsWith("models\\many\\damaged")) {
      builder.AddMember(path, content);
    } else {
      const QByteArray packed = Zlib(content, 9);
      // The stream is intact but the table claims one byte less: for member 120 the content is 33
      // + 120 = 153 bytes and the record says 152. AddMember would record the true size, so the
      // record is built by hand.
      builder.AddRecord({path, builder.AddData(packed), static_cast<uint32_t>(content.size() - 1),
                         static_cast<uint32_t>(packed.size()), TRecordForm::Packed, false, {}});
    }
  }
  builder.WriteTo(element + QStringLiteral("/models.pck"));
  const TToolRun run = Publish();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QLatin1String("member \"models\\many\\damaged120.ski\" is damaged")))
      << run.err.toStdString();
  // On several threads member 250 may well fail before member 120. The message must not depend on
  // that timing.
  EXPECT_FALSE(run.err.contains(QLatin1String("damaged250"))) << run.err.toStdString();
  EXPECT_EQ(Snapshot(server), published);
}

TEST_F(PublishTool, FilesLaunchersWouldNotFindWhereTheyAreAreLeftOutWithAWarning) {
  // This member's first folder is not the name of the archive that holds it.
  archives[QStringLiteral("models")].push_back({"textures\\stray.dds", "stray"});
  archives[QStringLiteral("models")].push_back({"models\\what?.ski", "wildcard"});
  // A list line is name=sum: a name with "=" cannot be carried.
  archives[QStringLiteral("models")].push_back({"models\\a=b.ski", "equals"});
  WriteArchive(QStringLiteral("models"));
  // The client here has no gfx.pck, just gfx.pkx, so the folder's name must be enough to leave the
  // file out.
  WriteLoose(QStringLiteral("gfx/loose.gfx"), "in gfx.pck's folder");
  WriteLoose(QStringLiteral("data/key=value.txt"), "equals");
  const TToolRun run = Publish();
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  for (const char* leftOut :
       {"textures\\stray.dds", "models\\what?.ski", "gfx/loose.gfx", "models\\a=b.ski", "data/key=value.txt"})
    EXPECT_TRUE(run.err.contains(QLatin1String(leftOut))) << leftOut << run.err.toStdString();
  // One for the archive member and one for the loose file: both sources have to pass the same
  // check.
  EXPECT_EQ(run.err.count(QStringLiteral("a file list cannot carry a name with =")), 2) << run.err.toStdString();
  EXPECT_EQ(List(QStringLiteral("md5files.list")), FirstUpdate());
  // Left out, not published as gone and new again by the next run.
  const TToolRun again = Publish();
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_FALSE(QFile::exists(server + QStringLiteral("/update2.list")));
}

TEST_F(PublishTool, MemberPathsCannotLeadOutOfTheServerFolder) {
  // Joined unencoded to server/element, the three steps up would lead from models past element and
  // server into the temporary folder itself, which the snapshots cover.
  archives[QStringLiteral("models")].push_back({"models\\..\\..\\..\\escape.txt", "up"});
  archives[QStringLiteral("models")].push_back({"models\\C:\\Windows\\win.ini", "drive"});
  WriteArchive(QStringLiteral("models"));
  // Taken before the server exists, so it holds the client alone. The later snapshot is cut down
  // to the same part before the two are compared.
  const QMap<QString, QByteArray> outsideBefore = Snapshot(dir.path());
  PublishOk();

  // Such members are still published: their encoded names lie inside the server folder and
  // launchers can fetch them.
  EXPECT_EQ(Unpacked(QStringLiteral("models\\..\\..\\..\\escape.txt")), QByteArray("up"));
  EXPECT_EQ(Unpacked(QStringLiteral("models\\C:\\Windows\\win.ini")), QByteArray("drive"));
  QMap<QString, QByteArray> outsideAfter = Snapshot(dir.path());
  outsideAfter.removeIf([](const auto& file) { return file.key().startsWith(QLatin1String("server/")); });
  EXPECT_EQ(outsideAfter, outsideBefore);
}

// Linux only: two names that differ only in letter case cannot both exist on Windows.
#ifndef _WIN32
TEST_F(PublishTool, LooseNamesThatDifferOnlyInCaseAreRefused) {
  WriteLoose(QStringLiteral("Config.INI"), "second");
  const TToolRun run = Publish();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("differ only in letter case"))) << run.err.toStdString();
  // The refusal must come before the server folder is created.
  EXPECT_FALSE(QFile::exists(server));
}
#endif

TEST_F(PublishTool, GoneFilesAreReportedAndDroppedFromTheFullListOnly) {
  PublishOk();
  ASSERT_TRUE(QFile::remove(element + QStringLiteral("/data/Настройки.txt")));
  const TToolRun run = Publish();
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("data\\Настройки.txt"))) << run.out.toStdString();
  QStringList full = FirstUpdate();
  full.removeAt(6);
  EXPECT_EQ(List(QStringLiteral("md5files.list")), full);
  EXPECT_FALSE(QFile::exists(server + QStringLiteral("/update2.list")));
  // The gone file's copy stays on the server, but a new player does not fetch it.
  EXPECT_EQ(VersionIni(), "Version=1\r\nLauncherVer=0\r\n" + SizeLine());
}

TEST_F(PublishTool, LauncherAndServerListStayUntilReplaced) {
  const QString launcher = dir.filePath(QStringLiteral("launcher.exe"));
  WriteAll(launcher, Noise(1000000, 3));
  PublishOk({QStringLiteral("--launcher"), launcher, QStringLiteral("--launcher-version"), QStringLiteral("7"),
             QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:8080/mirvane/"), QStringLiteral("Main"),
             QStringLiteral("--server"), QStringLiteral("https://127.0.0.2/"), QStringLiteral("Reserve = 2")});
  const QByteArray servers =
      "UpdateServersCount=2\r\n"
      "UpdateServerHost_1=http://127.0.0.1:8080/mirvane/\r\nUpdateServerName_1=Main\r\n"
      "UpdateServerHost_2=https://127.0.0.2/\r\nUpdateServerName_2=Reserve = 2\r\n";
  EXPECT_EQ(VersionIni(), "Version=1\r\nLauncherVer=7\r\n" + SizeLine() + servers);
  EXPECT_EQ(ReadAll(server + QStringLiteral("/launcher.exe")), ReadAll(launcher));

  ChangeClient();
  PublishOk();
  EXPECT_EQ(VersionIni(), "Version=2\r\nLauncherVer=7\r\n" + SizeLine() + servers);

  // A new server list alone is published without an update step; an address
  // given without its final "/" is published with it.
  PublishOk({QStringLiteral("--server"), QStringLiteral("http://127.0.0.1/"), QStringLiteral("Local"),
             QStringLiteral("--server"), QStringLiteral("https://127.0.0.2/up"), QStringLiteral("Mirror")});
  EXPECT_EQ(VersionIni(), "Version=2\r\nLauncherVer=7\r\n" + SizeLine() +
                             "UpdateServersCount=2\r\n"
                             "UpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=Local\r\n"
                             "UpdateServerHost_2=https://127.0.0.2/up/\r\nUpdateServerName_2=Mirror\r\n");
  EXPECT_FALSE(QFile::exists(server + QStringLiteral("/update3.list")));

  // Launchers refuse a download under 1,000,000 bytes, so the tool does too.
  WriteAll(launcher, Noise(999999, 4));
  const TToolRun small =
      Publish({QStringLiteral("--launcher"), launcher, QStringLiteral("--launcher-version"), QStringLiteral("8")});
  EXPECT_EQ(small.exitCode, 1);
  EXPECT_TRUE(small.err.contains(QStringLiteral("too small"))) << small.err.toStdString();
  EXPECT_TRUE(VersionIni().startsWith("Version=2\r\nLauncherVer=7\r\n"));
}

TEST_F(PublishTool, WrongUsageExitsWithTwoAndWritesNothing) {
  const auto with = [this](const QStringList& options) { return QStringList{server, client} + options; };
  // Each of these servers takes 75 bytes in the descriptor, a 46-byte host line and a 29-byte name
  // line. Eight make 600, more than the 399 bytes a descriptor may have.
  QStringList manyServers;
  for (int i = 0; i < 8; ++i)
    manyServers << QStringLiteral("--server") << QStringLiteral("http://127.0.0.1/mirror%1/").arg(i)
                << QStringLiteral("Mirror %1").arg(i);
  const struct {
    QStringList args;
    const char* errorText;
  } cases[] = {
      {{}, "exactly two folders"},
      {{server}, "exactly two folders"},
      {with({QStringLiteral("--launcher"), dir.filePath(QStringLiteral("l.exe"))}), "go together"},
      {with({QStringLiteral("--launcher-version"), QStringLiteral("seven")}), "whole number"},
      {with({QStringLiteral("--server"), QStringLiteral("http://127.0.0.1/"), QStringLiteral("Основной")}), "ASCII"},
      {with({QStringLiteral("--server"), QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("Main")}), "http://"},
      {with({QStringLiteral("--server"), QStringLiteral("http://127.0.0.1/")}), "needs a value"},
      {with({QStringLiteral("--frobnicate")}), "unknown option"},
      {with(manyServers), "launchers ignore"},
      {{element + QStringLiteral("/server"), client}, "overlap"},
  };
  for (const auto& c : cases) {
    const TToolRun run = RunPublish(c.args);
    // Wrong usage has its own exit code, apart from the 1 of a run that failed on its data.
    EXPECT_EQ(run.exitCode, 2) << c.errorText;
    EXPECT_TRUE(run.err.contains(QLatin1String(c.errorText))) << run.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(server));
  EXPECT_FALSE(QFile::exists(element + QStringLiteral("/server")));

  const TToolRun help = RunPublish({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: mirvane-publish SERVERDIR CLIENTROOT")));
}

TEST_F(PublishTool, PublishedDescriptorThatCannotBeGrownIsRefusedAndNothingWritten) {
  PublishOk();
  // Gives the tool something to publish, so a run that writes nothing is a refusal and not an
  // unchanged client.
  ChangeClient();
  const QString versionPath = server + QStringLiteral("/version.ini");
  const struct {
    const char* what;
    QByteArray descriptor;
    const char* errorText;
  } cases[] = {
      // The next update's number would not fit the 32 bits launchers count in.
      {"the last update number there is", "Version=2147483647\r\nLauncherVer=0\r\n", "no later update"},
      // Launchers take at most a thousand servers; the tool cannot publish
      // even that many again within a descriptor's 399 bytes.
      {"a server count of a hundred million",
       "Version=1\r\nLauncherVer=0\r\nUpdateServersCount=99999999\r\n"
       "UpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=Main\r\n",
       "--server"},
      {"no update published", "Version=0\r\nLauncherVer=0\r\n", "update 1 or later"},
      {"a version that is no number", "Version=2a\r\nLauncherVer=0\r\n", "not a number"},
  };
  for (const auto& c : cases) {
    WriteAll(versionPath, c.descriptor);
    // Taken after the descriptor is planted, so the comparison below also shows that the tool left
    // that descriptor alone.
    const QMap<QString, QByteArray> before = Snapshot(server);
    const TToolRun run = Publish();
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_TRUE(run.err.contains(versionPath)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.errorText))) << run.err.toStdString();
    EXPECT_EQ(Snapshot(server), before) << c.what;
  }
}

TEST_F(PublishTool, HugeServerCountIsReplacedByTheListGiven) {
  PublishOk();
  ChangeClient();
  WriteAll(server + QStringLiteral("/version.ini"),
           "Version=1\r\nLauncherVer=0\r\nUpdateServersCount=99999999\r\n"
           "UpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=Main\r\n");
  PublishOk({QStringLiteral("--server"), QStringLiteral("http://127.0.0.2/"), QStringLiteral("Local")});
  EXPECT_EQ(VersionIni(), "Version=2\r\nLauncherVer=0\r\n" + SizeLine() +
                             "UpdateServersCount=1\r\n"
                             "UpdateServerHost_1=http://127.0.0.2/\r\nUpdateServerName_1=Local\r\n");
  EXPECT_EQ(List(QStringLiteral("update2.list")), SecondUpdate());
}

// A server list that fills version.ini leaves no room for the size: the
// list counts for more, and a new player is told the rest without it.
TEST_F(PublishTool, ASizeThatDoesNotFitVersionIniIsLeftOutWithAWarning) {
  // 107 bytes of the descriptor besides the name: 395 in all.
  const QString name(288, QLatin1Char('n'));
  const TToolRun run = Publish({QStringLiteral("--server"), QStringLiteral("http://127.0.0.1/"), name});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(VersionIni(), "Version=1\r\nLauncherVer=0\r\nUpdateServersCount=1\r\n"
                          "UpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=" + name.toLatin1() + "\r\n");
  EXPECT_EQ(VersionIni().size(), 395);
  EXPECT_TRUE(run.err.contains(QStringLiteral("no room for FullClientBytes"))) << run.err.toStdString();
}
