// The launcher program as a player meets it: the real `launcher` started in a
// game folder on a screen of its own (on Linux a virtual screen, on Windows
// the display the Wine run has), against an update server that
// mirvane-publish made, served on loopback. Nobody presses the update button:
// the update run starts by itself, the test answers its question with the
// keyboard as a player would, and then reads the archives.
#include "common/archive_fixture.h"
#include "common/archive_members.h"
#include "common/guild_icon_service.h"
#include "common/test_servers.h"
#include "common/tool_run.h"
#include "common/wait_until.h"
#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_members.h"
#include "pck/pck_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const QString kLauncher = QStringLiteral(LAUNCHER_PATH);
const QString kPublish = QStringLiteral(PUBLISH_PATH);
// The same launcher built as the next version: what a newer published one is.
const QString kNextLauncher = QStringLiteral(NEXT_LAUNCHER_PATH);
const QString kNextLauncherVersion = QStringLiteral(NEXT_LAUNCHER_VERSION);

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A client of one archive and one loose file.
void WriteClient(const QString& root, const QByteArray& intro, const QByteArray& readme) {
  fixture::TArchiveBuilder archive;
  archive.AddMember("configs\\intro.txt", intro);
  archive.AddMember("configs\\rules.txt", "Правила игры не меняются.");
  QDir().mkpath(root + QStringLiteral("/element"));
  archive.WriteTo(root + QStringLiteral("/element/configs.pck"));
  WriteBytes(root + QStringLiteral("/element/readme.txt"), readme);
}

#ifndef _WIN32
// A virtual screen of its own, for as long as the object lives.
class TVirtualScreen {
 public:
  TVirtualScreen() {
    server_.setProgram(QStringLiteral("Xvfb"));
    // -displayfd: the server picks a free display and writes its number.
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    server_.start();
    if (!server_.waitForStarted(10000)) return;
    QByteArray number;
    while (!number.contains('\n') && server_.waitForReadyRead(10000)) number += server_.readAllStandardOutput();
    if (number.trimmed().isEmpty()) return;
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    // Taken only once a client gets through to it.
    if (WaitUntil([&] { return Accepts(display); }, 10000)) display_ = display;
  }
  ~TVirtualScreen() {
    server_.terminate();
    server_.waitForFinished(5000);
  }
  QString Display() const { return display_; }

 private:
  // Whether an X client can open `display` (xdotool asks it for its size).
  static bool Accepts(const QString& display) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
  }

  QProcess server_;
  QString display_;
};

// xdotool on the virtual screen; its standard output.
QString XdoTool(const QString& display, const QStringList& arguments) {
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display);
  tool.setProcessEnvironment(environment);
  tool.start(QStringLiteral("xdotool"), arguments);
  tool.waitForFinished(10000);
  return QString::fromUtf8(tool.readAllStandardOutput());
}

#endif

// The desktop the launcher shows itself on, and what a player does there:
// look at its windows and press Return in one. On Linux a virtual screen of
// the test's own, driven with xdotool; on Windows the system's own windows.
class TDesktop {
 public:
  // Why the launcher cannot be shown; empty when it can.
  QString Missing() const {
#ifdef _WIN32
    return QString();
#else
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
      return QStringLiteral("Xvfb and xdotool are needed (scripts/deps.sh installs them)");
    return QString();
#endif
  }

  // Whether the launcher can be shown now.
  bool Ready() const {
#ifdef _WIN32
    return true;
#else
    return !screen_.Display().isEmpty();
#endif
  }

  // The environment the launcher starts in, on this desktop.
  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifndef _WIN32
    environment.insert(QStringLiteral("DISPLAY"), screen_.Display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
#endif
    return environment;
  }

  // The visible windows with exactly the caption `title`, the frontmost last.
  QStringList WindowsNamed(const QString& title) const {
#ifdef _WIN32
    struct TSearch {
      std::wstring title;
      QStringList found;
    } search{title.toStdWString(), {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto& s = *reinterpret_cast<TSearch*>(data);
          wchar_t caption[256] = {};
          if (IsWindowVisible(window) && GetWindowTextW(window, caption, 256) > 0 && s.title == caption)
            s.found.prepend(QString::number(reinterpret_cast<quintptr>(window)));
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
#else
    return XdoTool(screen_.Display(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                       QLatin1Char('^') + title + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
#endif
  }

  void PressReturn(const QString& window) const {
#ifdef _WIN32
    const HWND handle = reinterpret_cast<HWND>(window.toULongLong());
    PostMessageW(handle, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(handle, WM_KEYUP, VK_RETURN, 0xC01C0001);
#else
    XdoTool(screen_.Display(), {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
#endif
  }

  // Ends the launchers that show windows here. On Linux the virtual screen's
  // end ends them; on Windows a started successor would hold its program
  // file, which the test's folder must be able to remove.
  void EndLaunchers(const QString& title) const {
#ifdef _WIN32
    for (const QString& window : WindowsNamed(title)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(reinterpret_cast<HWND>(window.toULongLong()), &pid);
      if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
      }
    }
#else
    (void)title;
#endif
  }

 private:
#ifndef _WIN32
  TVirtualScreen screen_;
#endif
};

class LauncherProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const QString missing = desktop.Missing(); !missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    icons.Serve(TGuildIconService::Version, "0");  // no icons to install
  }

  void TearDown() override {
    if (launcher_ && launcher_->state() != QProcess::NotRunning) {
      launcher_->kill();
      launcher_->waitForFinished(5000);
    }
    desktop.EndLaunchers(QStringLiteral("Mirvane Launcher"));
  }

  // The server: the client as update 1, then with a changed member and a
  // changed loose file as update 2, published with `publishArguments`. The
  // game folder holds the client of update 1 and launcher.ini of a player at
  // update 1; everything it reaches is on loopback.
  void PublishTwoUpdates(const QStringList& publishArguments = {}) {
    const QString client = dir.filePath(QStringLiteral("client"));
    const QString serverFolder = dir.filePath(QStringLiteral("server"));
    WriteClient(client, "Добро пожаловать", "Первая версия");
    ASSERT_TRUE(QDir().mkpath(game + QStringLiteral("/element")));
    for (const QString& file : {QStringLiteral("/element/configs.pck"), QStringLiteral("/element/readme.txt")})
      ASSERT_TRUE(QFile::copy(client + file, game + file));
    for (int step = 1; step <= 2; ++step) {
      if (step == 2) WriteClient(client, "Добро пожаловать во вторую версию", "Вторая версия");
      const TToolRun publish = RunProgram(kPublish, QStringList{serverFolder, client} + publishArguments);
      ASSERT_EQ(publish.exitCode, 0) << publish.err.toStdString();
    }
    server.Routes().set_mount_point("/", serverFolder.toStdString());
    WriteBytes(game + QStringLiteral("/launcher.ini"),
               "[Options]\r\nVersion=1\r\nGameServerAddress=127.0.0.1\r\nNewsPageUrl=none\r\nGuildIconService=" +
                   icons.Url().toUtf8() + "\r\n[UpdateServers]\r\nServerCount=1\r\nCurrentServer=1\r\n" +
                   "UpdateServerHost_1=" + server.Url(QString()).toUtf8() + "\r\nUpdateServerName_1=Local\r\n");
  }

  // Starts the real launcher, copied into the game folder as a player installs it.
  void StartLauncher() { StartLauncherAs(LauncherFile()); }

  // Starts the real launcher copied into the game folder as `file`.
  void StartLauncherAs(const QString& file) {
    ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
    ASSERT_TRUE(QFile::copy(kLauncher, file));
    QProcessEnvironment environment = desktop.Environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    // As a player starts it: with the embedded browser's sandbox on. The
    // sandbox does not run as root, and the launcher then does without its
    // news page (the test machine may well run as root).
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    launcher_ = std::make_unique<QProcess>();
    launcher_->setProcessEnvironment(environment);
    launcher_->setWorkingDirectory(game);
    launcher_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher_->start(file, {});
    ASSERT_TRUE(launcher_->waitForStarted(10000));
  }

  QString LauncherFile() const {
#ifdef _WIN32
    return game + QStringLiteral("/launcher.exe");
#else
    return game + QStringLiteral("/launcher");
#endif
  }

  // The visible windows with the launcher's caption: its own and its boxes.
  QStringList LauncherWindows() const {
    return desktop.WindowsNamed(QStringLiteral("Mirvane Launcher"));
  }

  QTemporaryDir dir;
  const QString game = dir.filePath(QStringLiteral("game"));
  THttpTestServer server;
  TGuildIconService icons;
  TDesktop desktop;
  QTemporaryDir runtime_;
  std::unique_ptr<QProcess> launcher_;
};

}  // namespace

TEST_F(LauncherProgram, UpdatesTheClientByItselfOnceThePlayerAgrees) {
  ASSERT_NO_FATAL_FAILURE(PublishTwoUpdates());
  ASSERT_NO_FATAL_FAILURE(StartLauncher());

  // The update question is a second window with the launcher's caption.
  QStringList windows;
  ASSERT_TRUE(WaitUntil([&] {
    windows = LauncherWindows();
    return windows.size() >= 2 || launcher_->state() == QProcess::NotRunning;
  }, 60000));
  ASSERT_EQ(launcher_->state(), QProcess::Running) << "the launcher ended before it asked";
  ASSERT_GE(windows.size(), 2);
  // The box has the keyboard focus; Enter presses its default button, OK.
  desktop.PressReturn(windows.last());

  const QString ini = game + QStringLiteral("/launcher.ini");
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(ini).contains("Version=2\r\n"); }, 120000))
      << ReadBytes(ini).toStdString();
  EXPECT_EQ(ReadBytes(game + QStringLiteral("/element/readme.txt")), QByteArray("Вторая версия"));
  const QMap<QString, QByteArray> members = MembersOf(game + QStringLiteral("/element/configs.pck"));
  EXPECT_EQ(members.value(QStringLiteral("configs\\intro.txt")), QByteArray("Добро пожаловать во вторую версию"));
  EXPECT_EQ(members.value(QStringLiteral("configs\\rules.txt")), QByteArray("Правила игры не меняются."));
  EXPECT_EQ(members.size(), 2);
  EXPECT_FALSE(QFileInfo::exists(game + QStringLiteral("/element/configs.fileTable")));
  EXPECT_EQ(launcher_->state(), QProcess::Running) << "the launcher stays open after the update";
}

// Linux only for now: under Wine the successor's start and the end of the
// moved-aside launcher.exe it removes do not yet hold to this test's timing
// (the running self-update is tested on Windows by RunningLauncherTest).
#ifndef _WIN32
TEST_F(LauncherProgram, ANewerPublishedLauncherTakesItsPlaceAndCarriesOnTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(PublishTwoUpdates({QStringLiteral("--launcher"), kNextLauncher,
                                             QStringLiteral("--launcher-version"), kNextLauncherVersion}));
  ASSERT_NO_FATAL_FAILURE(StartLauncher());

  ASSERT_TRUE(launcher_->waitForFinished(60000)) << "the launcher ends once its successor is started";
  EXPECT_EQ(launcher_->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(ReadBytes(LauncherFile()), ReadBytes(kNextLauncher));
  // The successor runs in its place: it takes the one-copy lock its
  // predecessor gave up (a second copy would show "Внимание!" and end),
  // removes the moved-aside program and goes on with the update run, whose
  // question it asks.
  ASSERT_TRUE(WaitUntil([&] { return LauncherWindows().size() >= 2; }, 60000));
  EXPECT_TRUE(desktop.WindowsNamed(QStringLiteral("Внимание!")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(LauncherFile() + QStringLiteral(".old")));
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/launcher.ini")).contains("Version=1\r\n"));
  // The successor was started detached: it ends with the desktop.
}
#endif

// Linux only for now: not yet run under Wine.
#ifndef _WIN32
// A self-update cut off between its renames left the game folder's launcher
// aside as launcher.old; a window started under another name in the folder
// puts it back before it reads anything, says so in launcher.log, and goes
// on with its update run.
TEST_F(LauncherProgram, PutsBackALauncherACutOffSelfUpdateLeftAside) {
  ASSERT_NO_FATAL_FAILURE(PublishTwoUpdates());
  const QString aside = LauncherFile() + QStringLiteral(".old");
  ASSERT_TRUE(QFile::copy(kLauncher, aside));
  ASSERT_NO_FATAL_FAILURE(StartLauncherAs(game + QStringLiteral("/launcher-by-hand")));

  ASSERT_TRUE(WaitUntil([&] { return LauncherWindows().size() >= 2; }, 60000)) << "the update question never came";
  EXPECT_EQ(ReadBytes(LauncherFile()), ReadBytes(kLauncher));
  EXPECT_FALSE(QFileInfo::exists(aside));
  const QString log = QStringDecoder(QStringDecoder::Utf16LE)(ReadBytes(game + QStringLiteral("/launcher.log")));
  EXPECT_TRUE(log.contains(QStringLiteral("прежний лаунчер возвращён из ") + aside)) << log.toStdString();
}
#endif
