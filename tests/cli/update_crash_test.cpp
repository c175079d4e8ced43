// mirvane-cli update killed by SIGKILL at each point where it writes the
// game folder: the first write of the guild icons into surfaces.pck, the
// first write of a member into configs.pck, the rename that puts a fetched
// loose file in place, and the rename that records the new version in
// launcher.ini. Afterwards every file is old or new (an archive through its
// table backup), and the next update finishes the work by itself.
//
// strace delivers the signal as the client enters the chosen call; the calls
// are found on a complete run traced the same way.
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "cli/traced_run.h"
#include "common/guild_icon_service.h"
#include "pck/file_table.h"
#include "pck/pck_backup.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray Text(const QString& what, int edition) {
  QByteArray text;
  for (int line = 0; text.size() < 3000; ++line)
    text += (what + QStringLiteral(" edition %1 line %2\r\n").arg(edition).arg(line)).toUtf8();
  return text;
}

QString Element(const QString& root, const QString& file) { return root + QStringLiteral("/element/") + file; }

// The client as update `step` (1 or 2) leaves it: update 2 changes a member
// of configs.pck and the loose readme.
void WriteClient(const QString& root, int step) {
  WriteArchive(Element(root, QStringLiteral("configs.pck")),
               {{QStringLiteral("configs\\settings.ini"), Text(QStringLiteral("settings"), step)},
                {QStringLiteral("configs\\keys.ini"), Text(QStringLiteral("keys"), 1)}});
  WriteArchive(Element(root, QStringLiteral("surfaces.pck")),
               {{QStringLiteral("surfaces\\maps\\ground.dds"), Text(QStringLiteral("ground"), 1)}});
  WriteBytes(Element(root, QStringLiteral("readme.txt")), Text(QStringLiteral("readme"), step));
}

QByteArray IconAtlasPng() {
  QImage atlas(32, 24, QImage::Format_ARGB32);
  atlas.fill(0x80FF8040u);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  atlas.save(&buffer, "PNG");
  return png;
}

constexpr int kInstalledIcons = 4;
constexpr int kOfferedIcons = 5;

// Where the run dies: the `number`-th call of `calls` on `file` (relative to
// the game folder), counted on a complete run; 0 stands for the last.
struct TKillPoint {
  const char* name;
  const char* file;
  const char* calls;
  int number;
};

void PrintTo(const TKillPoint& point, std::ostream* out) { *out << point.name; }

const TKillPoint kKillPoints[] = {
    {"IconsIntoSurfaces", "element/surfaces.pck", "write", 1},
    {"MemberIntoConfigs", "element/configs.pck", "write", 1},
    {"LooseFileIntoPlace", "element/readme.txt.mirvane-part", "rename,renameat,renameat2", 1},
    {"VersionIntoLauncherIni", "launcher.ini.tmp", "rename,renameat,renameat2", 0},
};

struct TScene {
  QTemporaryDir dir;
  QString client = dir.filePath(QStringLiteral("client"));
  QString first = dir.filePath(QStringLiteral("first"));
  QString server = dir.filePath(QStringLiteral("server"));
  QMap<QString, QByteArray> updated;  // the client after a complete run, icons left out
  QList<TTracedCall> calls;           // of a complete run
  bool traced = false;
};

class UpdateCrash : public ::testing::TestWithParam<TKillPoint> {
 protected:
  static inline std::unique_ptr<TScene> scene;

  static void SetUpTestSuite() {
    if (scene) return;
    scene = std::make_unique<TScene>();
    for (int step = 1; step <= 2; ++step) {
      WriteClient(scene->client, step);
      PublishClient(scene->client, scene->server);
      if (step == 1) CopyFolder(scene->client, scene->first);
    }
    scene->updated = ClientFiles(scene->client);
    scene->traced = StraceWorks();
  }

  QTemporaryDir dir;
  TGuildIconService icons;

  void SetUp() override {
    icons.Serve(TGuildIconService::Version, QByteArray::number(kOfferedIcons));
    icons.Serve(TGuildIconService::Atlas, IconAtlasPng());
    icons.Serve(TGuildIconService::Index, "iconlist_guild.dds\r\n1 Guardians\r\n");
  }

  // A game folder at update 1 with the icons before the offered ones.
  QString MakeGame(const QString& name, const QString& server) {
    const QString game = dir.filePath(name);
    CopyFolder(scene->first, game);
    WriteGameSettings(game, {server},
                      "Version=1\r\nGuildIconVer=" + QByteArray::number(kInstalledIcons) +
                          "\r\nGuildIconService=" + icons.Url().toUtf8() + "\r\n");
    return game;
  }

  // The client of `game` without the guild icons, which the run adds.
  static QMap<QString, QByteArray> WithoutIcons(const QString& game) {
    QMap<QString, QByteArray> files = ClientFiles(game);
    files.remove(QStringLiteral("surfaces.pck:") + MemberKey(QStringLiteral("surfaces\\iconset\\iconlist_guild.dds")));
    files.remove(QStringLiteral("surfaces.pck:") + MemberKey(QStringLiteral("surfaces\\iconset\\iconlist_guild.txt")));
    return files;
  }
};

TEST_P(UpdateCrash, EveryFileIsOldOrNewAndTheNextUpdateFinishes) {
  if (!scene->traced) GTEST_SKIP() << "strace cannot trace here";
  const TKillPoint& point = GetParam();
  const QStringList update{QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                           QStringLiteral("update")};
  TPublishedServer server(scene->server);

  // A complete run, and the same run killed as it enters the point's call.
  const QString complete = MakeGame(QStringLiteral("complete"), server.Url());
  const QString game = MakeGame(QStringLiteral("game"), server.Url());
  const QByteArray oldReadme = ReadBytes(Element(game, QStringLiteral("readme.txt")));
  const TKilledRun run = RunKilledAt(
      complete, game, {QString::fromLatin1(point.file), QString::fromLatin1(point.calls), point.number},
      [&point](const QString& folder, const QString& traced) {
        return QStringList{QStringLiteral("-e"), QStringLiteral("trace=") + traced, QStringLiteral("-P"),
                           folder + QLatin1Char('/') + QString::fromLatin1(point.file)};
      },
      update, dir.path());
  ASSERT_EQ(run.complete.exitCode, 0) << run.complete.out.toStdString() << run.complete.err.toStdString();
  ASSERT_EQ(WithoutIcons(complete), scene->updated);
  ASSERT_FALSE(run.found.isEmpty()) << "the complete run makes no such call";
  ASSERT_TRUE(run.Killed()) << run.killedTrace.toStdString();

  // Old or new: the loose file, launcher.ini's version, and every archive
  // once a table backup left behind is put back.
  const QByteArray readme = ReadBytes(Element(game, QStringLiteral("readme.txt")));
  EXPECT_TRUE(readme == oldReadme || readme == scene->updated.value(QStringLiteral("readme.txt")));
  const QByteArray ini = ReadBytes(game + QStringLiteral("/launcher.ini"));
  EXPECT_TRUE(ini.contains("Version=1\r\n") || ini.contains("Version=2\r\n")) << ini.toStdString();
  const QString inspected = dir.filePath(QStringLiteral("inspected"));
  CopyFolder(game, inspected);
  for (const QString& archive : {QStringLiteral("configs.pck"), QStringLiteral("surfaces.pck")}) {
    const QString pck = Element(inspected, archive);
    if (QFile::exists(TableBackupPathFor(pck))) {
      atableentry table;
      if (!ReadFileTable(pck, table)) {
        EXPECT_TRUE(RestoreFileTable(pck, TableBackupPathFor(pck))) << archive.toStdString();
      }
    }
    atableentry table;
    EXPECT_TRUE(ReadFileTable(pck, table)) << archive.toStdString() << " is neither whole nor repairable";
  }

  // The next update repairs what needs it and finishes the work.
  const TToolRun next = RunCli(game, update);
  EXPECT_EQ(next.exitCode, 0) << next.out.toStdString() << next.err.toStdString();
  EXPECT_EQ(Differences(scene->updated, WithoutIcons(game)), "");
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/launcher.ini")).contains("Version=2\r\n"));
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/launcher.ini"))
                  .contains("GuildIconVer=" + QByteArray::number(kOfferedIcons) + "\r\n"));
  EXPECT_TRUE(ArchiveMembers(Element(game, QStringLiteral("surfaces.pck")))
                  .contains(MemberKey(QStringLiteral("surfaces\\iconset\\iconlist_guild.dds"))));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, UpdateCrash, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<TKillPoint>& point) { return std::string(point.param.name); });

}  // namespace
