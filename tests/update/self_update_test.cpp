// The launcher replacing itself with the one a loopback update server
// publishes: the size check, the two renames and the way back when the second
// fails, the run permission of the new file, its start, and a stop.
#include "common/client_server.h"
#include "common/no_pauses.h"
#include "common/operation_test.h"
#include "common/stand_in_launcher.h"
#include "common/wait_until.h"
#include "platform/file_system.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "update/self_update.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QString GettingLine = QStringLiteral("Получение обновления лаунчера...");
const QString InstallingLine = QStringLiteral("Установка новой версии лаунчера...");
const QString OldRenameError = QStringLiteral("Ошибка обновления: не удается переименовать файл launcher.exe.old");
const QString NewRenameError = QStringLiteral("Ошибка обновления: не удается переименовать файл launcher.exe.new");
const QByteArray OldLauncherBytes("the launcher that runs now");

QByteArray ReadPath(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

class SelfUpdateTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    session.servers.SetUrl(server.Url());
    own = PathOf(QStringLiteral("mirvane-launcher"));
    WriteOwn(own);
  }

  // The running launcher as the tests stand it in: a file with the run
  // permission for its owner and group only.
  void WriteOwn(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(OldLauncherBytes), OldLauncherBytes.size());
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0750), 0);
  }

  // The own file is as it was and nothing was moved aside.
  void ExpectOwnUntouched() const {
    EXPECT_EQ(ReadPath(own), OldLauncherBytes);
    EXPECT_EQ(ModeOf(own) & 07777, 0750u);
    EXPECT_FALSE(QFileInfo::exists(OldLauncherPath(own)));
  }

  // InstalledLauncherVer as launcher.ini holds it; -1 when it holds none.
  int InstalledFor() {
    return TIniFile(session.SettingsFilePath())
        .ReadInteger(QStringLiteral("Options"), QStringLiteral("InstalledLauncherVer"), -1);
  }

  TClientServer server;
  QString own;
};

TEST_F(SelfUpdateTest, TakesALauncherOfAtLeastAMillionBytes) {
  const struct {
    qsizetype size;
    bool installed;
  } cases[] = {{999999, false}, {1000000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ui.logPieces.clear();
    QFile::remove(PathOf(QStringLiteral("launcher.exe.new")));
    QFile::remove(OldLauncherPath(own));
    WriteOwn(own);
    const QByteArray published = StandInLauncher(c.size);
    server.PutRaw(QStringLiteral("launcher.exe"), published);
    session.serverLauncherVer = 8;

    const TSelfUpdateOutcome outcome = SelfUpdate(context, own);

    EXPECT_EQ(ui.closeRequests, 0) << "the caller ends the program, not the self-update";
    if (!c.installed) {
      EXPECT_EQ(outcome, TSelfUpdateOutcome::Failed);
      EXPECT_EQ(ui.LogLines(), QStringList{GettingLine + QStringLiteral("ошибка")});
      EXPECT_EQ(ReadFile(QStringLiteral("launcher.exe.new")), published);
      ExpectOwnUntouched();
      continue;
    }
    EXPECT_EQ(outcome, TSelfUpdateOutcome::Started);
    EXPECT_EQ(ui.LogLines(), (QStringList{GettingLine + QStringLiteral("готово"), InstallingLine}));
    EXPECT_EQ(ReadPath(OldLauncherPath(own)), OldLauncherBytes);
    EXPECT_EQ(ReadPath(own), published);
    EXPECT_EQ(ModeOf(own) & 0111, 0110u) << "the run permission of the old file";
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.exe.new"))));
    // The successor learns that the launcher of this announcement is in place.
    EXPECT_EQ(InstalledFor(), 8);
    // The new launcher runs, in the launcher's folder.
    const QString started = PathOf(QStringLiteral("started"));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(started); }));
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(ReadPath(started)).trimmed()).canonicalFilePath(),
              QFileInfo(session.launcherDir).canonicalFilePath());
    // It is told that it replaced a launcher, and says so in its log.
    EXPECT_EQ(ReadPath(PathOf(QStringLiteral("arguments"))).trimmed(), ReplacedPredecessorArgument.toUtf8());
  }
}

TEST_F(SelfUpdateTest, ALeftoverOldFileStopsTheUpdateBeforeAnythingMoves) {
  const QByteArray leftover("left by an earlier update");
  {
    QFile file(OldLauncherPath(own));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(leftover);
  }
  const QByteArray published = StandInLauncher(MinimumLauncherSize);
  server.PutRaw(QStringLiteral("launcher.exe"), published);

  EXPECT_EQ(SelfUpdate(context, own), TSelfUpdateOutcome::Failed);

  EXPECT_EQ(ui.LogLines(), (QStringList{GettingLine + QStringLiteral("готово"), InstallingLine, OldRenameError}));
  EXPECT_EQ(ReadPath(own), OldLauncherBytes);
  EXPECT_EQ(ReadPath(OldLauncherPath(own)), leftover);
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.exe.new")), published);
}

// The new file cannot take the launcher's place: here the running launcher
// lies on another file system than the launcher's folder, where a rename
// cannot reach, whoever runs it.
TEST_F(SelfUpdateTest, PutsTheOldLauncherBackWhenTheNewOneCannotTakeItsPlace) {
  struct stat folder {};
  ASSERT_EQ(::stat(QFile::encodeName(session.launcherDir).constData(), &folder), 0);
  std::unique_ptr<QTemporaryDir> elsewhere;
  for (const QString& candidate : {QStringLiteral("/dev/shm"), QDir::currentPath()}) {
    struct stat other {};
    if (::stat(QFile::encodeName(candidate).constData(), &other) != 0 || other.st_dev == folder.st_dev) continue;
    auto dir = std::make_unique<QTemporaryDir>(candidate + QStringLiteral("/self-update-XXXXXX"));
    if (dir->isValid()) {
      elsewhere = std::move(dir);
      break;
    }
  }
  if (!elsewhere)
    GTEST_SKIP() << "no writable folder on another file system than " << session.launcherDir.toStdString();
  own = elsewhere->filePath(QStringLiteral("mirvane-launcher"));
  WriteOwn(own);
  const QByteArray published = StandInLauncher(MinimumLauncherSize);
  server.PutRaw(QStringLiteral("launcher.exe"), published);

  EXPECT_EQ(SelfUpdate(context, own), TSelfUpdateOutcome::Failed);

  EXPECT_EQ(ui.LogLines(), (QStringList{GettingLine + QStringLiteral("готово"), InstallingLine, NewRenameError}));
  ExpectOwnUntouched();
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.exe.new")), published);
}

// The new launcher is in place but does not start (here: the running file
// has no run permission to hand on): the old one is put back, and nothing
// claims the new one is installed.
TEST_F(SelfUpdateTest, PutsTheOldLauncherBackWhenTheNewOneDoesNotStart) {
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0640), 0);
  server.PutRaw(QStringLiteral("launcher.exe"), StandInLauncher(MinimumLauncherSize));
  session.serverLauncherVer = 8;

  EXPECT_EQ(SelfUpdate(context, own), TSelfUpdateOutcome::Failed);

  EXPECT_EQ(ui.LogLines().last(), QStringLiteral("Ошибка обновления: новый лаунчер не запускается "
                                                 "(код 5), оставлена прежняя версия"));
  EXPECT_EQ(ReadPath(own), OldLauncherBytes);
  EXPECT_FALSE(QFileInfo::exists(OldLauncherPath(own)));
  EXPECT_EQ(InstalledFor(), 0);
  EXPECT_EQ(session.options.InstalledLauncherVer, 0);
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("started"))));
}

TEST_F(SelfUpdateTest, AStopDuringTheDownloadLeavesTheLauncherAsItWas) {
  server.PutRaw(QStringLiteral("launcher.exe"), StandInLauncher(MinimumLauncherSize));
  server.onRequest = [this](const std::string&) { control.cancelled = true; };

  EXPECT_EQ(SelfUpdate(context, own), TSelfUpdateOutcome::Failed);

  EXPECT_EQ(ui.LogLines(), QStringList{GettingLine + QStringLiteral("отменено")});
  ExpectOwnUntouched();
}

TEST_F(SelfUpdateTest, ANewLauncherThatCannotBeFetchedIsAConnectionError) {
  // Nothing published: the server answers 404 and the retry question is
  // declined.
  EXPECT_EQ(SelfUpdate(context, own), TSelfUpdateOutcome::Failed);

  EXPECT_EQ(ui.LogLines().last(), QStringLiteral("Ошибка соединения с сервером обновлений."));
  EXPECT_EQ(ui.unscriptedQuestions, 1);
  ExpectOwnUntouched();
}

}  // namespace
