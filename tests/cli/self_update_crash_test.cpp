// mirvane-cli update replacing the game folder's launcher, killed by SIGKILL
// at each point where the replacement writes: while the download arrives, at
// its run permission, at its flush to disk, at the swap of the two names, as
// the old program moves aside to launcher.old, and at the record of the
// installed version in launcher.ini; and, with the swap in one step refused
// as a file system without it refuses it, between the two renames that take
// its place. Afterwards a launcher starts in the game folder (at once where
// the names swap in one step; after the next start has put launcher.old back
// where they do not), and the next update finishes the replacement.
//
// The launchers are the real window programs, this version and the next, so
// "starts" means a whole program under the launcher's name.
#include "cli/cli_fixture.h"
#include "cli/traced_run.h"

#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#if defined(LAUNCHER_PATH) && defined(NEXT_LAUNCHER_PATH)
namespace {

// Where the run dies: the `number`-th call of `calls` on `file` (relative to
// the game folder), counted on a complete run traced the same way (0 for
// the last).
struct TSwapKillPoint {
  const char* name;
  const char* file;
  const char* calls;
  int number;
  // The file system refuses the swap of two names in one step.
  bool exchangeRefused;
};

void PrintTo(const TSwapKillPoint& point, std::ostream* out) { *out << point.name; }

const TSwapKillPoint kSwapKillPoints[] = {
    {"WhileTheDownloadArrives", "launcher.exe.new", "write", 1, false},
    {"AtTheRunPermission", "launcher.exe.new", "chmod,fchmodat", 1, false},
    {"AtTheFlushToDisk", "launcher.exe.new", "fsync,fdatasync", 1, false},
    {"AtTheSwap", "launcher.exe.new", "renameat2", 1, false},
    {"AsTheOldProgramMovesAside", "launcher.exe.new", "renameat2", 2, false},
    {"AtTheInstalledVersion", "launcher.ini.tmp", "rename,renameat,renameat2", 1, false},
    {"SwapRefusedBetweenTheRenames", "launcher.exe.new", "rename", 1, true},
};

const QString kLauncher = QStringLiteral(LAUNCHER_PATH);
const QString kNextLauncher = QStringLiteral(NEXT_LAUNCHER_PATH);

QString VersionLine(const QString& program) {
  return QStringLiteral("Mirvane Launcher %1\n").arg(program == kLauncher ? LAUNCHER_VERSION : NEXT_LAUNCHER_VERSION);
}

// What the launcher file `path` answers to --version, started in its
// folder: "" when it does not start.
QString StartedVersion(const QString& path) {
  QProcess launcher;
  launcher.setWorkingDirectory(QFileInfo(path).absolutePath());
  launcher.start(path, {QStringLiteral("--version")});
  if (!launcher.waitForFinished(30000) || launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0)
    return QString();
  return QString::fromUtf8(launcher.readAllStandardOutput());
}

struct TScene {
  QTemporaryDir dir;
  QString client = dir.filePath(QStringLiteral("client"));
  QString server = dir.filePath(QStringLiteral("server"));
  bool traced = false;
};

class SelfUpdateCrash : public ::testing::TestWithParam<TSwapKillPoint> {
 protected:
  static inline std::unique_ptr<TScene> scene;

  static void SetUpTestSuite() {
    if (scene) return;
    scene = std::make_unique<TScene>();
    WriteBytes(scene->client + QStringLiteral("/element/readme.txt"), "the client as it is\r\n");
    PublishLauncher(scene->server, scene->client, kNextLauncher, QStringLiteral(NEXT_LAUNCHER_VERSION));
    scene->traced = StraceWorks();
  }

  QTemporaryDir dir;

  // A current game folder whose launcher is this version's window program.
  QString MakeGame(const QString& name, const QString& server) {
    const QString game = dir.filePath(name);
    WriteGameSettings(game, {server}, "Version=1\r\nGuildIconService=off\r\n");
    EXPECT_TRUE(QFile::copy(kLauncher, game + QStringLiteral("/launcher")));
    return game;
  }

  // The strace options of a run: the calls `traced` on the point's file,
  // and the refusal of the swap in one step where the point asks for it
  // (strace changes only calls it traces).
  static QStringList Tracing(const QString& game, const TSwapKillPoint& point, const QString& traced) {
    QStringList options{QStringLiteral("-P"), game + QLatin1Char('/') + QString::fromLatin1(point.file),
                        QStringLiteral("-e"),
                        QStringLiteral("trace=") + traced + (point.exchangeRefused ? ",renameat2" : "")};
    if (point.exchangeRefused) options += {QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL")};
    return options;
  }
};

TEST_P(SelfUpdateCrash, ALauncherAlwaysStartsAndTheNextUpdateFinishesTheReplacement) {
  if (!scene->traced) GTEST_SKIP() << "strace cannot trace here";
  const TSwapKillPoint& point = GetParam();
  const QStringList update{QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                           QStringLiteral("update")};
  TPublishedServer server(scene->server);

  // A complete run, and the same run killed as it enters the point's call.
  const QString complete = MakeGame(QStringLiteral("complete"), server.Url());
  const QString game = MakeGame(QStringLiteral("game"), server.Url());
  const QString launcher = game + QStringLiteral("/launcher");
  const TKilledRun run = RunKilledAt(
      complete, game, {QString::fromLatin1(point.file), QString::fromLatin1(point.calls), point.number},
      [&point](const QString& folder, const QString& traced) { return Tracing(folder, point, traced); }, update,
      dir.path());
  ASSERT_EQ(run.complete.exitCode, 0) << run.complete.out.toStdString() << run.complete.err.toStdString();
  ASSERT_EQ(StartedVersion(complete + QStringLiteral("/launcher")), VersionLine(kNextLauncher));
  ASSERT_GE(run.found.size(), point.number) << "the complete run makes no such call";
  ASSERT_TRUE(run.Killed()) << run.killedTrace.toStdString();

  if (point.exchangeRefused) {
    // Cut off between the renames: the launcher is aside, and the next start
    // of any of the launcher's programs puts it back.
    ASSERT_FALSE(QFile::exists(launcher));
    EXPECT_EQ(StartedVersion(launcher + QStringLiteral(".old")), VersionLine(kLauncher));
    const TToolRun status = RunCli(game, {QStringLiteral("status")});
    EXPECT_TRUE(status.out.contains(QStringLiteral("Лаунчер в папке игры: версия ") + LAUNCHER_VERSION))
        << status.out.toStdString();
    const QString log = QStringDecoder(QStringDecoder::Utf16LE)(ReadBytes(game + QStringLiteral("/launcher.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("прежний лаунчер возвращён из ") + launcher + QStringLiteral(".old")))
        << log.toStdString();
  }
  const QString afterKill = StartedVersion(launcher);
  EXPECT_TRUE(afterKill == VersionLine(kLauncher) || afterKill == VersionLine(kNextLauncher))
      << "no launcher starts in the game folder: " << afterKill.toStdString();

  // The next update puts the published launcher in place and records it.
  const TToolRun next = RunCli(game, update);
  EXPECT_EQ(next.exitCode, 0) << next.out.toStdString() << next.err.toStdString();
  EXPECT_TRUE(next.out.contains(QStringLiteral("Приятной игры"))) << next.out.toStdString();
  EXPECT_EQ(StartedVersion(launcher), VersionLine(kNextLauncher));
  EXPECT_TRUE(
      ReadBytes(game + QStringLiteral("/launcher.ini")).contains("InstalledLauncherVer=" NEXT_LAUNCHER_VERSION "\r\n"));
  EXPECT_FALSE(QFile::exists(game + QStringLiteral("/launcher.exe.new")));
  // What is left aside is the launcher that ran before, for the window to
  // remove at its start.
  if (QFile::exists(launcher + QStringLiteral(".old"))) {
    EXPECT_EQ(StartedVersion(launcher + QStringLiteral(".old")), VersionLine(kLauncher));
  }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, SelfUpdateCrash, ::testing::ValuesIn(kSwapKillPoints),
                         [](const ::testing::TestParamInfo<TSwapKillPoint>& point) {
                           return std::string(point.param.name);
                         });

}  // namespace
#endif
