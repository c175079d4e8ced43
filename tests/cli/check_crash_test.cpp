// The full client check killed while it writes into the archives, and the
// repair that follows. mirvane-cli checks a game folder whose three archives
// differ from the published client in a dozen members each, and dies by
// SIGKILL at one chosen point. Then every archive must be whole: as it was
// before the run, or as a complete run leaves it, once its table backup has
// been put back; and a second check must repair the folder by itself and
// finish the work.
//
// The points are hit exactly, not by timing:
//  - on the way, by the server: it holds the request for a given member
//    until the client is killed. A client asks for the next member only once
//    it has stored the one before, so the archive then holds every member
//    fetched so far and no table;
//  - at the end, by strace: it delivers SIGKILL as the client enters a given
//    write of an archive's table, a write of a table backup, or the removal
//    of a backup. The calls are counted on a complete run traced the same
//    way, which writes exactly what the killed run would have written.
#include "catalog/md5.h"
#include "catalog/server_path.h"
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "cli/traced_run.h"
#include "common/wait_until.h"
#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_appender.h"
#include "pck/pck_backup.h"
#include "pck/pck_members.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>

namespace {

const QStringList kArchives = {QStringLiteral("configs"), QStringLiteral("gfx"), QStringLiteral("models")};
// Members per archive on the server. The game folder has members 0 and 1 as
// published, other contents for 2 to 12, and lacks 13: the check fetches and
// appends twelve members per archive.
constexpr int kMembers = 14;
constexpr int kFetchedPerArchive = 12;

QString MemberPath(const QString& archive, int member) {
  return archive + QStringLiteral("\\set\\member%1.dat").arg(member, 2, 10, QLatin1Char('0'));
}

// Contents that pack well (even members) and that do not pack at all (odd
// members, which the engine stores unpacked); `edition` 0 is the published one.
QByteArray MemberContent(const QString& archive, int member, int edition) {
  const auto seed = static_cast<quint32>(qHash(archive) ^ static_cast<size_t>(member * 131 + edition * 7919));
  QRandomGenerator random(seed);
  const int size = 300 + static_cast<int>(random.bounded(3000));
  if (member % 2 == 0) {
    QByteArray text;
    while (text.size() < size)
      text += (archive + QStringLiteral(" %1 %2 %3\n").arg(member).arg(edition).arg(text.size())).toUtf8();
    return text;
  }
  QByteArray bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random.bounded(256));
  return bytes;
}

QString ElementPath(const QString& game, const QString& file) { return game + QStringLiteral("/element/") + file; }
QString PckPath(const QString& game, const QString& archive) {
  return ElementPath(game, archive + QStringLiteral(".pck"));
}
QString BackupPath(const QString& game, const QString& archive) {
  return ElementPath(game, archive + QStringLiteral(".fileTable"));
}

// "path=MD5" lines, one per member in path order (lower case), with the MD5
// of its content as read back; empty when the archive's table does not load.
std::string MemberMd5s(const QString& archivePath) {
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  if (!LoadFileTable(archivePath, table, index, key1, key2)) return {};
  TPckStream pck(archivePath, fmOpenReadShared);
  QMap<QString, QString> sums;
  for (const fileTableEntry& entry : table) {
    TMemoryStream content;
    sums.insert(MemberKey(GetCharName(entry.filePath)),
                ExtractPckFile(pck, entry, content) ? StreamMD5(content) : QStringLiteral("unreadable"));
  }
  QString lines;
  for (auto sum = sums.cbegin(); sum != sums.cend(); ++sum) lines += sum.key() + QLatin1Char('=') + sum.value() + '\n';
  return lines.toStdString();
}

bool TableLoads(const QString& archivePath) {
  atableentry table;
  return ReadFileTable(archivePath, table);
}

int64_t TableOffset(const QString& archivePath) {
  atableentry table;
  TTableFacts facts;
  return ReadFileTable(archivePath, table, &facts) ? facts.tableOffset : -1;
}

QStringList LeftBackups(const QString& game) {
  return QDir(game + QStringLiteral("/element")).entryList({QStringLiteral("*.fileTable")}, QDir::Files | QDir::Hidden);
}

// One system call on one of the watched files, as strace logged it.
// The published server on loopback that can hold the request for one member
// of one archive (the `holdAt`-th it is asked for, from 0; -1 holds none)
// until Release. The client that asked has stored every member it fetched
// before, and waits.
class THoldingServer {
 public:
  THoldingServer(const QString& folder, const QString& archive, int holdAt)
      : prefix_("/element/" + EncodeServerPath(archive).toStdString() + "/"), holdAt_(holdAt), server_(folder) {
    server_.Routes().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::unique_lock<std::mutex> lock(lock_);
      seen_.append(QString::fromStdString(request.path));
      if (request.path.rfind(prefix_, 0) == 0 && asked_++ == holdAt_) {
        holding_ = true;
        changed_.wait(lock, [this] { return released_; });
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~THoldingServer() { Release(); }

  QString Url() const { return server_.Url(); }
  bool Holding() {
    std::lock_guard<std::mutex> lock(lock_);
    return holding_;
  }
  QString Seen() {
    std::lock_guard<std::mutex> lock(lock_);
    return seen_.join(QLatin1Char('\n'));
  }
  void Release() {
    std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const std::string prefix_;
  const int holdAt_;
  std::mutex lock_;
  std::condition_variable changed_;
  int asked_ = 0;
  bool holding_ = false;
  bool released_ = false;
  QStringList seen_;
  TPublishedServer server_;  // last: stopped before what its handler uses goes
};

enum class TKillAt {
  MemberRequest,     // as the archive's n-th fetched member (from 0) is asked for
  MemberWrite,       // at the n-th write (from 1) into the archive: n - 1 members appended
  TableFirstWrite,   // at the first write of the archive's new table: all its members appended
  TableMiddleWrite,  // halfway through the writes of the archive's table
  TableLastWrite,    // at the table's last write, the size field in the header
  BackupWrite,       // at the n-th write (from 1) of the archive's .fileTable as it is saved
  BackupRemoval,     // as the end-of-run pass removes the archive's .fileTable
};

struct TKillPoint {
  const char* name;
  TKillAt at;
  const char* archive;
  int n;
  // The archives whose table does not load after the kill: where the point
  // really is.
  QStringList tableless;
};

// Test names and messages show a point by its name.
void PrintTo(const TKillPoint& point, std::ostream* out) { *out << point.name; }

const QString kConfigs = QStringLiteral("configs");
const QString kGfx = QStringLiteral("gfx");
const QString kModels = QStringLiteral("models");

// The run walks the list archive by archive (configs, gfx, models), closes
// them in that order and then removes their backups in that order.
const TKillPoint kKillPoints[] = {
    {"ConfigsOpenedNothingStored", TKillAt::MemberRequest, "configs", 0, {}},
    {"ConfigsCutNothingStored", TKillAt::MemberWrite, "configs", 1, {kConfigs}},
    {"ConfigsCutOneMemberStored", TKillAt::MemberRequest, "configs", 1, {kConfigs}},
    {"ConfigsHalfStored", TKillAt::MemberRequest, "configs", 6, {kConfigs}},
    {"ConfigsAllStoredGfxOpened", TKillAt::MemberRequest, "gfx", 0, {kConfigs}},
    {"WhileTheGfxBackupIsSaved", TKillAt::BackupWrite, "gfx", 3, {kConfigs}},
    {"ModelsAllButTheLastStored", TKillAt::MemberRequest, "models", kFetchedPerArchive - 1, kArchives},
    {"ConfigsTableBegins", TKillAt::TableFirstWrite, "configs", 0, kArchives},
    {"ConfigsTableHalfWritten", TKillAt::TableMiddleWrite, "configs", 0, kArchives},
    {"ConfigsTableAllButItsSizeField", TKillAt::TableLastWrite, "configs", 0, kArchives},
    {"ModelsTableHalfWrittenOthersDone", TKillAt::TableMiddleWrite, "models", 0, {kModels}},
    {"GfxBackupRemovedOthersDone", TKillAt::BackupRemoval, "gfx", 0, {}},
};

// What every kill point starts from and is judged by, made once: the
// published server, the game folder as it was before the run, and the same
// folder after a complete run, traced.
struct TScene {
  QTemporaryDir dir;
  QString server = dir.filePath(QStringLiteral("server"));
  QString pristine = dir.filePath(QStringLiteral("pristine"));
  QMap<QString, QByteArray> before;
  QMap<QString, QByteArray> after;
  QMap<QString, std::string> afterMd5;
  bool traced = false;
  QString completedGame = dir.filePath(QStringLiteral("completed"));  // the calls name its paths
  QList<TTracedCall> calls;  // the complete run's writes and removals of archives and backups
};

class CheckCrash : public ::testing::Test {
 protected:
  // Made by the first suite that needs it, kept for the others.
  static inline std::unique_ptr<TScene> scene;

  static void SetUpTestSuite() {
    if (scene) return;
    scene = std::make_unique<TScene>();
    const QString client = scene->dir.filePath(QStringLiteral("client"));
    for (const QString& archive : kArchives) {
      QMap<QString, QByteArray> published;
      QMap<QString, QByteArray> installed;
      for (int member = 0; member < kMembers; ++member) {
        published.insert(MemberPath(archive, member), MemberContent(archive, member, 0));
        if (member == kMembers - 1) continue;
        installed.insert(MemberPath(archive, member), MemberContent(archive, member, member < 2 ? 0 : 1));
      }
      // A member the server no longer lists stays where it is.
      installed.insert(archive + QStringLiteral("\\old\\leftover.dat"), "left over from an old client");
      WriteArchive(PckPath(client, archive), published);
      WriteArchive(PckPath(scene->pristine, archive), installed);
      scene->before.insert(archive, ReadBytes(PckPath(scene->pristine, archive)));
    }
    PublishClient(client, scene->server);

    CopyFolder(scene->pristine, scene->completedGame);
    TPublishedServer server(scene->server);
    WriteGameSettings(scene->completedGame, {server.Url()});
    scene->traced = StraceWorks();
    TToolRun run;
    if (scene->traced) {
      QStringList watch{QStringLiteral("-e"), QStringLiteral("trace=write,unlink,unlinkat")};
      for (const QString& archive : kArchives)
        watch << QStringLiteral("-P") << PckPath(scene->completedGame, archive) << QStringLiteral("-P")
              << BackupPath(scene->completedGame, archive);
      const QString log = scene->dir.filePath(QStringLiteral("completed.trace"));
      run = RunTraced(scene->completedGame, log, watch, {QStringLiteral("--yes"), QStringLiteral("check")});
      scene->calls = ReadTrace(log);
    } else {
      run = RunCli(scene->completedGame, {QStringLiteral("--yes"), QStringLiteral("check")});
    }
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Проверка завершена"))) << run.out.toStdString();
    EXPECT_EQ(LeftBackups(scene->completedGame), QStringList());
    for (const QString& archive : kArchives) {
      scene->after.insert(archive, ReadBytes(PckPath(scene->completedGame, archive)));
      scene->afterMd5.insert(archive, MemberMd5s(PckPath(scene->completedGame, archive)));
      // The complete run brought every published member.
      for (int member = 0; member < kMembers; ++member) {
        const QString line = MemberKey(MemberPath(archive, member)) + QLatin1Char('=') +
                             Md5Hex(MemberContent(archive, member, 0)) + QLatin1Char('\n');
        EXPECT_THAT(scene->afterMd5[archive], ::testing::HasSubstr(line.toStdString()));
      }
      EXPECT_NE(scene->after[archive], scene->before[archive]);
    }
  }

  QTemporaryDir dir;

  // Where strace kills the client at `point`: the `number`-th call `name`
  // on `file` (its number on its thread, as strace counts), found on the
  // complete run.
  struct TStraceKill {
    QString name;
    QString file;
    int number = 0;
  };

  static TStraceKill StraceKill(const TKillPoint& point, const QString& game) {
    const QString archive = QString::fromLatin1(point.archive);
    const QString pck = PckPath(scene->completedGame, archive);
    const QString backup = BackupPath(scene->completedGame, archive);
    if (point.at == TKillAt::BackupWrite) {
      EXPECT_LT(point.n, CallsOn(scene->calls, backup, {QStringLiteral("write")}).size())
          << "the backup is saved in more writes than that";
      return {QStringLiteral("write"), BackupPath(game, archive), point.n};
    }
    if (point.at == TKillAt::BackupRemoval) {
      const QList<TTracedCall> removals =
          CallsOn(scene->calls, backup, {QStringLiteral("unlink"), QStringLiteral("unlinkat")});
      EXPECT_EQ(removals.size(), 1) << "the complete run removes the backup once";
      if (removals.isEmpty()) return {};
      return {removals.last().name, BackupPath(game, archive), 1};
    }
    const QList<TTracedCall> writes = CallsOn(scene->calls, pck, {QStringLiteral("write")});
    // Each member goes in with one write and the table follows; checked, as
    // the table's first write must be known exactly.
    int64_t appended = 0;
    for (int i = 0; i < kFetchedPerArchive && i < writes.size(); ++i) appended += writes[i].result;
    EXPECT_EQ(appended, TableOffset(pck) - TableOffset(PckPath(scene->pristine, archive)));
    EXPECT_GT(writes.size(), kFetchedPerArchive + 2) << "a table written in several writes";
    for (const TTracedCall& traced : writes) EXPECT_EQ(traced.thread, writes.first().thread);
    const int first = kFetchedPerArchive + 1;
    const int last = static_cast<int>(writes.size());
    int number = (first + last) / 2;
    if (point.at == TKillAt::MemberWrite) number = point.n;
    if (point.at == TKillAt::TableFirstWrite) number = first;
    if (point.at == TKillAt::TableLastWrite) number = last;
    return {QStringLiteral("write"), PckPath(game, archive), number};
  }

  // Runs the check in `game` and kills it at `point`.
  void KillCheck(const TKillPoint& point, const QString& game, THoldingServer& server) {
    if (point.at == TKillAt::MemberRequest) {
      QProcess cli;
      cli.start(kCli, CliArguments(game, {QStringLiteral("--yes"), QStringLiteral("check")}));
      ASSERT_TRUE(cli.waitForStarted());
      ASSERT_TRUE(WaitUntil([&] { return server.Holding() || cli.state() == QProcess::NotRunning; }));
      ASSERT_TRUE(server.Holding()) << "requests seen:\n"
                                    << server.Seen().toStdString() << "\n"
                                    << cli.readAllStandardOutput().toStdString();
      ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
      ASSERT_TRUE(cli.waitForFinished(30000));
      EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);
      server.Release();
      return;
    }
    const TStraceKill kill = StraceKill(point, game);
    ASSERT_GT(kill.number, 0);
    const QString log = dir.filePath(QStringLiteral("killed.trace"));
    const TToolRun run = RunTraced(
        game, log,
        {QStringLiteral("-P"), kill.file, QStringLiteral("-e"), QStringLiteral("trace=") + kill.name,
         QStringLiteral("-e"), QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(kill.name).arg(kill.number)},
        {QStringLiteral("--yes"), QStringLiteral("check")});
    const QString trace = QString::fromUtf8(ReadBytes(log));
    ASSERT_TRUE(trace.contains(QStringLiteral("+++ killed by SIGKILL")))
        << run.out.toStdString() << trace.toStdString();
    // Killed as it entered that very call, and not before.
    EXPECT_EQ(CallsOn(ReadTrace(log), kill.file, {kill.name}).size(), kill.number) << trace.toStdString();
  }
};

class CheckKilled : public CheckCrash, public ::testing::WithParamInterface<TKillPoint> {};

TEST_P(CheckKilled, EveryArchiveComesBackWholeAndASecondCheckFinishesTheWork) {
  const TKillPoint& point = GetParam();
  if (point.at != TKillAt::MemberRequest && !scene->traced) GTEST_SKIP() << "strace cannot trace here";
  const QString killed = dir.filePath(QStringLiteral("killed"));
  CopyFolder(scene->pristine, killed);
  THoldingServer server(scene->server, QString::fromLatin1(point.archive),
                        point.at == TKillAt::MemberRequest ? point.n : -1);
  WriteGameSettings(killed, {server.Url()});
  KillCheck(point, killed, server);
  if (HasFatalFailure()) return;

  const QString rerun = dir.filePath(QStringLiteral("rerun"));
  CopyFolder(killed, rerun);

  // Put back by hand: an archive whose table loads must be whole as it is;
  // every backup left is restored; every archive then is as it was before
  // the run or as a complete run leaves it.
  QStringList tableless;
  for (const QString& archive : kArchives) {
    const QString pck = PckPath(killed, archive);
    const QString backup = BackupPath(killed, archive);
    const bool loads = TableLoads(pck);
    if (!loads) tableless << archive;
    const auto whole = [&] {
      const QByteArray bytes = ReadBytes(pck);
      return bytes == scene->before[archive] || bytes == scene->after[archive];
    };
    if (loads) {
      EXPECT_TRUE(whole()) << archive.toStdString() << ": its table loads, but it is damaged";
    }
    if (QFileInfo::exists(backup)) {
      const bool restored = RestoreFileTable(pck, backup);
      if (!loads) {
        EXPECT_TRUE(restored) << archive.toStdString() << ": its backup does not repair it";
      }
    } else {
      EXPECT_TRUE(loads) << archive.toStdString() << ": left without its table and without its backup";
    }
    EXPECT_TRUE(whole()) << archive.toStdString() << ": neither as before the run nor as after it";
  }
  EXPECT_EQ(tableless, point.tableless) << "the run was not killed where it should have been";

  // Repaired by the program: the next check restores what needs it and
  // finishes the work.
  const TToolRun run = RunCli(rerun, {QStringLiteral("--yes"), QStringLiteral("check")});
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  const QString log = run.out + run.err;
  for (const QString& archive : kArchives) {
    const QString restoreLine = QStringLiteral("Восстановление архива ") + archive + QStringLiteral(".pck...");
    if (tableless.contains(archive)) {
      EXPECT_TRUE(log.contains(restoreLine + QStringLiteral("готово"))) << log.toStdString();
    } else {
      EXPECT_FALSE(log.contains(restoreLine)) << log.toStdString();
    }
    EXPECT_EQ(MemberMd5s(PckPath(rerun, archive)), scene->afterMd5[archive]) << archive.toStdString();
  }
  EXPECT_FALSE(log.contains(QStringLiteral("поврежден"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Удален битый архив"))) << log.toStdString();
  EXPECT_EQ(LeftBackups(rerun), QStringList());
  EXPECT_TRUE(ReadBytes(rerun + QStringLiteral("/launcher.ini")).contains("CheckFails=0"));
}

INSTANTIATE_TEST_SUITE_P(KillPoints, CheckKilled, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<TKillPoint>& point) {
                           return std::string(point.param.name);
                         });

// A check killed late leaves every archive without its table. The next check
// restores the first archive, and is stopped at its first fetch, before it
// opens the other two: their backups are all that can repair them, so they
// must stay for the check after it: were they removed, the check after would
// delete both archives as damaged and fetch every listed member again, and
// what the list does not name (old\leftover.dat) would be lost.
TEST_F(CheckCrash, AStoppedCheckKeepsTheBackupsOfTheArchivesItDidNotReach) {
  const QString game = dir.filePath(QStringLiteral("game"));
  CopyFolder(scene->pristine, game);
  {
    const TKillPoint lateKill{"", TKillAt::MemberRequest, "models", kFetchedPerArchive - 1, kArchives};
    THoldingServer server(scene->server, kModels, lateKill.n);
    WriteGameSettings(game, {server.Url()});
    KillCheck(lateKill, game, server);
    ASSERT_FALSE(HasFatalFailure());
  }
  for (const QString& archive : kArchives) ASSERT_FALSE(TableLoads(PckPath(game, archive)));

  THoldingServer server(scene->server, kConfigs, 0);
  WriteGameSettings(game, {server.Url()});
  QProcess stopped;
  stopped.start(kCli, CliArguments(game, {QStringLiteral("--yes"), QStringLiteral("check")}));
  ASSERT_TRUE(stopped.waitForStarted());
  ASSERT_TRUE(WaitUntil([&] { return server.Holding() || stopped.state() == QProcess::NotRunning; }));
  ASSERT_TRUE(server.Holding()) << stopped.readAllStandardOutput().toStdString();
  ::kill(static_cast<pid_t>(stopped.processId()), SIGINT);
  ASSERT_TRUE(stopped.waitForFinished(30000));
  server.Release();
  EXPECT_EQ(stopped.exitCode(), 1);
  const QString stoppedLog = QString::fromUtf8(stopped.readAllStandardOutput() + stopped.readAllStandardError());
  EXPECT_TRUE(stoppedLog.contains(QStringLiteral("Восстановление архива configs.pck...готово")))
      << stoppedLog.toStdString();
  for (const QString& archive : {kGfx, kModels}) {
    EXPECT_FALSE(TableLoads(PckPath(game, archive))) << archive.toStdString() << " was not to be opened";
    EXPECT_TRUE(QFileInfo::exists(BackupPath(game, archive)))
        << archive.toStdString() << ": its backup is gone, and its table does not load";
  }
  // Where it stopped is kept for the next program run.
  const QRegularExpression resumeKey(QStringLiteral("CheckResume=([1-9][0-9]*)"));
  EXPECT_TRUE(resumeKey.match(QString::fromLatin1(ReadBytes(game + QStringLiteral("/launcher.ini")))).hasMatch());

  const TToolRun run = RunCli(game, {QStringLiteral("--yes"), QStringLiteral("check")});
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  const QString log = run.out + run.err;
  EXPECT_TRUE(log.contains(QStringLiteral("Продолжить проверку с места остановки?"))) << log.toStdString();
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/launcher.ini")).contains("CheckResume=0"));
  EXPECT_FALSE(log.contains(QStringLiteral("поврежден"))) << log.toStdString();
  for (const QString& archive : kArchives)
    EXPECT_EQ(MemberMd5s(PckPath(game, archive)), scene->afterMd5[archive]) << archive.toStdString();
  EXPECT_EQ(LeftBackups(game), QStringList());
}

}  // namespace
