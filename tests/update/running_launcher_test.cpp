// The self-update replacing the launcher while it runs, as on a player's
// machine: the running program is moved aside (Windows lets a running
// executable be renamed, not overwritten), the published one takes its name
// in the game folder and is started there, told that it replaced one.
#include "common/client_server.h"
#include "common/operation_test.h"
#include "common/stand_in_launcher.h"
#include "common/stand_in_program.h"
#include "common/wait_until.h"
#include "update/self_update.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

QByteArray ReadPath(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RunningLauncherTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    session.servers.SetUrl(server.Url());
    session.serverLauncherVer = 8;
  }

  void TearDown() override {
    running.kill();
    running.waitForFinished();
#ifdef _WIN32
    qunsetenv("MIRVANE_STAND_IN_RECORD");
#endif
    OperationTest::TearDown();
  }

  // What the server publishes as the new launcher: a program that records
  // the folder it was started in and its arguments, at least a million bytes.
  QByteArray PublishedLauncher() {
#ifdef _WIN32
    // The tests' recording program; bytes after its end do not change how it
    // runs.
    qputenv("MIRVANE_STAND_IN_RECORD", QFile::encodeName(PathOf(QStringLiteral("started"))));
    QByteArray program = ReadPath(SleepingProgram());
    if (program.size() < MinimumLauncherSize) program.append(MinimumLauncherSize - program.size(), '\0');
    return program;
#else
    return StandInLauncher(MinimumLauncherSize);
#endif
  }

  // The folder the new launcher was started in, then its arguments.
  QStringList StartRecord() {
    const QString started = PathOf(QStringLiteral("started"));
    if (!WaitUntil([&] { return QFileInfo::exists(started); })) return {};
    QStringList record = QString::fromLocal8Bit(ReadPath(started)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
#ifndef _WIN32
    record += QString::fromLocal8Bit(ReadPath(PathOf(QStringLiteral("arguments"))))
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
#endif
    for (QString& line : record) line = line.trimmed();
    return record;
  }

  TClientServer server;
  QProcess running;
};

TEST_F(RunningLauncherTest, TheRunningLauncherIsMovedAsideAndThePublishedOneStartsInItsPlace) {
  const QString own = InstalledLauncherPath(session);
  ASSERT_TRUE(QFile::copy(SleepingProgram(), own));
  const QByteArray ownBytes = ReadPath(own);
  running.start(own, {QStringLiteral("60")});
  ASSERT_TRUE(running.waitForStarted());
  const QByteArray published = PublishedLauncher();
  server.PutRaw(QStringLiteral("launcher.exe"), published);

  EXPECT_EQ(SelfUpdate(context, own), TSelfUpdateOutcome::Started);

  EXPECT_EQ(ReadPath(own), published);
  EXPECT_EQ(ReadPath(OldLauncherPath(own)), ownBytes);
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.exe.new"))));
  const QStringList record = StartRecord();
  ASSERT_GE(record.size(), 2) << record.join('|').toStdString();
  EXPECT_EQ(QFileInfo(record[0]).canonicalFilePath(), QFileInfo(session.launcherDir).canonicalFilePath());
  EXPECT_EQ(record.mid(1), QStringList{ReplacedPredecessorArgument});
  // The launcher that ran goes on running until it ends by itself.
  EXPECT_EQ(running.state(), QProcess::Running);
}

}  // namespace
