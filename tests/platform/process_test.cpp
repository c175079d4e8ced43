#include "platform/process.h"

#include "common/stand_in_program.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using platform::TProcessInfo;

// A program started for a test, killed and reaped on every way out of it.
class TRunningProgram {
 public:
  TRunningProgram(const QString& program, const QStringList& arguments) {
    process_.start(program, arguments);
    started_ = process_.waitForStarted(10000);
  }
  ~TRunningProgram() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
  }
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  bool Started() const { return started_; }
  qint64 Pid() const { return process_.processId(); }

 private:
  QProcess process_;
  bool started_ = false;
};

// The image name under which a snapshot lists `pid`; waits for a process that
// is still replacing itself (exec) until its name is `expected`.
std::optional<QString> ImageNameOf(qint64 pid, const QString& expected) {
  const QDeadlineTimer deadline(10000);
  std::optional<QString> name;
  do {
    QList<TProcessInfo> processes;
    if (!platform::SnapshotProcesses(processes)) return std::nullopt;
    name.reset();
    for (const TProcessInfo& process : processes)
      if (process.pid == pid) name = process.imageName;
    if (name == expected) break;
    QThread::msleep(20);
  } while (!deadline.hasExpired());
  return name;
}

bool WriteExecutable(const QString& path, const QByteArray& content) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
  return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Waits until a recorder script has written its file (it renames it into
// place once complete) and gives its lines.
QStringList RecordedLines(const QString& path) {
  const QDeadlineTimer deadline(10000);
  while (!QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(20);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<nothing recorded>")};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // A script that records its working folder and then each argument, one a line.
  QString WriteRecorder(const QString& name, const QString& output) {
    const QString path = Path(name);
    const QString script = QStringLiteral(
                               "#!/bin/sh\n"
                               "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '%1.tmp'\n"
                               "mv '%1.tmp' '%1'\n")
                               .arg(output);
    EXPECT_TRUE(WriteExecutable(path, script.toUtf8()));
    return path;
  }

  QTemporaryDir dir_;
};

// The stand-in programs here are not named like the game client: test programs
// running beside this one look for the game and would find them.
TEST_F(ProcessTest, SnapshotNamesProcessesByTheirProgram) {
  const QString copy = Path(QStringLiteral("PROBEGAME.EXE"));
  ASSERT_TRUE(QFile::copy(SleepingProgram(), copy));
  const struct {
    QString program;
    QStringList arguments;
    QString imageName;
  } cases[] = {
      {copy, {"30"}, "PROBEGAME.EXE"},
#ifndef _WIN32
      // Wine's loader carries the Windows path of the program as its first argument.
      {"bash", {"-c", "exec -a 'C:\\Games\\element\\probegame.exe' sleep 30"}, "probegame.exe"},
      {"bash", {"-c", "exec -a 'Z:/home/u/element/ProbeGame.Exe' sleep 30"}, "ProbeGame.Exe"},
      // Without a .exe first argument the executable's own name counts.
      {"bash", {"-c", QStringLiteral("exec -a launcher-helper '%1' 30").arg(copy)}, "PROBEGAME.EXE"},
      {"bash", {"-c", "exec -a 'C:\\Games\\element' sleep 30"}, "sleep"},
#endif
  };
  for (const auto& c : cases) {
    TRunningProgram program(c.program, c.arguments);
    ASSERT_TRUE(program.Started()) << c.program.toStdString();
    EXPECT_EQ(ImageNameOf(program.Pid(), c.imageName), c.imageName) << c.arguments.join(' ').toStdString();
  }
}

// Windows does not let a running program's file go.
#ifndef _WIN32
// A program whose file is replaced (an update) or deleted while it runs.
TEST_F(ProcessTest, DeletedProgramKeepsItsName) {
  const QString copy = Path(QStringLiteral("PROBEGAME.EXE"));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
  TRunningProgram program(QStringLiteral("bash"), {"-c", QStringLiteral("exec -a helper '%1' 30").arg(copy)});
  ASSERT_TRUE(program.Started());
  const QString name = QStringLiteral("PROBEGAME.EXE");
  ASSERT_EQ(ImageNameOf(program.Pid(), name), name);
  ASSERT_TRUE(QFile::remove(copy));
  EXPECT_EQ(ImageNameOf(program.Pid(), name), name);
}
#endif

TEST_F(ProcessTest, SnapshotListsThisProcessInPidOrder) {
  QList<TProcessInfo> processes;
  ASSERT_TRUE(platform::SnapshotProcesses(processes));
  bool found = false;
  for (qsizetype i = 0; i < processes.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(processes[i - 1].pid, processes[i].pid);
    }
    EXPECT_FALSE(processes[i].imageName.isEmpty()) << processes[i].pid;
    if (processes[i].pid == QCoreApplication::applicationPid()) {
      found = true;
#ifdef _WIN32
      EXPECT_EQ(processes[i].imageName, QStringLiteral("platform_tests.exe"));
#else
      EXPECT_EQ(processes[i].imageName, QStringLiteral("platform_tests"));
#endif
    }
  }
  EXPECT_TRUE(found);
}

#ifdef _WIN32
// Windows starts a program itself, in the folder given, with the parameter
// string split as its command line.
TEST_F(ProcessTest, ShellOpenStartsAProgramInItsFolderWithItsParameters) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("my element")));
  const QString exe = Path(QStringLiteral("my element/probegame.exe"));
  ASSERT_TRUE(QFile::copy(SleepingProgram(), exe));
  const QString output = Path(QStringLiteral("started.out"));
  qputenv("MIRVANE_STAND_IN_RECORD", QDir::toNativeSeparators(output).toLocal8Bit());
  const QString folder = QDir::toNativeSeparators(Path(QStringLiteral("my element"))) + '\\';
  const int result = platform::ShellOpen(QDir::toNativeSeparators(exe),
                                         QStringLiteral("startbypatcher game:cpw \"two words\""), folder, QString());
  const QStringList lines = RecordedLines(output);
  qunsetenv("MIRVANE_STAND_IN_RECORD");
  EXPECT_GT(result, 32);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(QDir::fromNativeSeparators(lines[0]), Path(QStringLiteral("my element")));
  EXPECT_EQ(lines.mid(1), QStringList({"startbypatcher", "game:cpw", "two words"}));
}

TEST_F(ProcessTest, AMissingProgramGivesTheShellNumberForIt) {
  EXPECT_EQ(platform::ShellOpen(QDir::toNativeSeparators(Path("none.exe")), QString(),
                                QDir::toNativeSeparators(dir_.path()), QString()),
            2);
}
#else
// A Windows program starts through the runner (Wine); a host program directly.
TEST_F(ProcessTest, ExeStartsThroughTheRunnerWithExactArguments) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("my element")));
  const QString exe = Path(QStringLiteral("my element/GAME.EXE"));
  ASSERT_TRUE(WriteExecutable(exe, "not a host program"));
  const QString output = Path(QStringLiteral("runner.out"));
  const QString runner = WriteRecorder(QStringLiteral("my runner.sh"), output);
  // The launcher writes its paths with backslashes.
  const QString launcherForm = QString(exe).replace(QLatin1Char('/'), QLatin1Char('\\'));
  const QString folder = Path(QStringLiteral("my element")).replace(QLatin1Char('/'), QLatin1Char('\\')) + '\\';

  const int result = platform::ShellOpen(launcherForm, QStringLiteral("startbypatcher game:cpw \"two words\" ;rm"),
                                         folder, QStringLiteral("\"%1\" --debug").arg(runner));
  EXPECT_GT(result, 32);
  EXPECT_EQ(RecordedLines(output), QStringList({Path(QStringLiteral("my element")), "--debug", exe, "startbypatcher",
                                                "game:cpw", "two words", ";rm"}));
}

TEST_F(ProcessTest, HostProgramStartsDirectly) {
  const QString output = Path(QStringLiteral("direct.out"));
  const QString program = WriteRecorder(QStringLiteral("client"), output);
  EXPECT_GT(platform::ShellOpen(program, QStringLiteral("a \"b c\""), dir_.path(), QStringLiteral("/nonexistent/wine")),
            32);
  EXPECT_EQ(RecordedLines(output), QStringList({dir_.path(), "a", "b c"}));
}

TEST_F(ProcessTest, FailuresUseTheShellNumbers) {
  const QString exe = Path(QStringLiteral("probegame.exe"));
  ASSERT_TRUE(WriteExecutable(exe, "x"));
  const QString junk = Path(QStringLiteral("client"));
  ASSERT_TRUE(WriteExecutable(junk, QByteArray(64, '\x7f')));
  const QString plain = Path(QStringLiteral("readme.txt"));
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString folder = dir_.path();
  const struct {
    const char* what;
    QString file, dir, runner;
    int result;
  } cases[] = {
      {"missing file", Path("none.exe"), folder, "sh", 2},
      {"missing folder of the file", Path("none/probegame.exe"), folder, "sh", 3},
      {"missing working folder", exe, Path("none"), "sh", 3},
      {"runner not found", exe, folder, "/nonexistent/wine", 31},
      {"runner not on the path", exe, folder, "no-such-runner-program --flag", 31},
      {"runner only blanks", exe, folder, "   ", 31},
      {"not executable", plain, folder, "sh", 5},
      {"not a program", junk, folder, "sh", 11},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ShellOpen(c.file, QString(), c.dir, c.runner), c.result) << c.what;
}

// Sets PATH for one test and puts it back afterwards.
class TPathOverride {
 public:
  explicit TPathOverride(const QString& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
  ~TPathOverride() { qputenv("PATH", saved_); }
  TPathOverride(const TPathOverride&) = delete;
  TPathOverride& operator=(const TPathOverride&) = delete;

 private:
  QByteArray saved_;
};

TEST_F(ProcessTest, DefaultHandlerIsXdgOpen) {
  const QString output = Path(QStringLiteral("open.out"));
  {
    TPathOverride path(dir_.path() + QStringLiteral(":/bin:/usr/bin"));
    WriteRecorder(QStringLiteral("xdg-open"), output);
    EXPECT_TRUE(platform::ShellOpenDefault(QStringLiteral("https://example.org/forum?a=1&b=2")));
  }
  EXPECT_EQ(RecordedLines(output).mid(1), QStringList{"https://example.org/forum?a=1&b=2"});

  const QString empty = Path(QStringLiteral("empty"));
  ASSERT_TRUE(QDir().mkpath(empty));
  TPathOverride path(empty);
  EXPECT_FALSE(platform::ShellOpenDefault(QStringLiteral("https://example.org/")));
}

#endif

}  // namespace
