#include "operations/game_launch.h"

#include "common/operation_test.h"
#include "common/stand_in_program.h"
#include "common/wait_until.h"

#include <QDir>

namespace {

// Creates the element folder, which has to exist before a client program can be placed in it; each
// test decides whether the program is there.
class GameLaunchTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("element"))));
  }

  // A stand-in for Wine that notes its working folder and arguments.
  QString WriteRecordingRunner() {
    const QString record = PathOf(QStringLiteral("started.txt"));
    // The script writes to a .part file and renames it at the end, because the test polls for the
    // final name: written directly, the record could be read half finished.
    WriteFile(QStringLiteral("runner.sh"), "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                               record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '" +
                                               record.toUtf8() + "'\n");
    // The shell must read the script as well as execute it, so both permissions are needed.
    QFile::setPermissions(PathOf(QStringLiteral("runner.sh")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return PathOf(QStringLiteral("runner.sh"));
  }

  // What the runner noted, once the detached start has got that far.
  QStringList StartedCommand() {
    EXPECT_TRUE(WaitUntil([this] { return QFile::exists(PathOf(QStringLiteral("started.txt"))); }))
        << "the runner did not start";
    // The record ends with a line break, and skipping empty parts drops the empty entry after it.
    // An empty argument would vanish the same way.
    return QString::fromUtf8(ReadFile(QStringLiteral("started.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
};

// Linux only: the game starts through the runner (Wine), a shell script here.
#ifndef _WIN32
TEST_F(GameLaunchTest, PlayStartsTheClientThroughTheRunnerAndCloses) {
  // Two bytes are enough, since the runner only notes the path and never loads the program.
  WriteFile(QStringLiteral("element/elementclient.exe"), "MZ");
  session.options.WineCommand = WriteRecordingRunner();
  StartGame(context);
  const QString clientDir = QDir(PathOf(QStringLiteral("element"))).canonicalPath();
  // Four entries in order: the working folder, the full path of the program and its two arguments.
  EXPECT_EQ(StartedCommand(), (QStringList{clientDir, clientDir + QStringLiteral("/elementclient.exe"),
                                           QStringLiteral("startbypatcher"), QStringLiteral("game:cpw")}));
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(ui.closeRequests, 1);
  EXPECT_TRUE(control.appClosing);
}
#endif

// Linux only: the failures of a start through the runner (Wine).
#ifndef _WIN32
// A start that cannot happen leaves the launcher open with a message that
// says what to do.
TEST_F(GameLaunchTest, AStartThatCannotHappenIsToldAndTheLauncherStays) {
  // The message shows the path with the platform's separators, so the expected text is built the
  // same way.
  const QString client = QDir::toNativeSeparators(PathOf(QStringLiteral("element/elementclient.exe")));
  const struct {
    const char* name;
    bool clientPresent;
    const char* runner;
    QString message;
  } cases[] = {
      {"client missing", false, "wine",
       QStringLiteral("elementclient.exe не найден!\r\nЛаунчер искал его здесь: ") + client +
           QStringLiteral("\r\nЛаунчер должен лежать в папке игры, рядом с "
                          "папкой element.")},
      {"no runner", true, "/nonexistent/wine",
       QStringLiteral("Ошибка запуска клиента игры: 31\n\rНет приложений "
                      "ассоциированных с данным расширением файла. "
                      "(SE_ERR_NOASSOC)\r\nДля запуска игры нужен Wine. "
                      "Установите его или укажите программу запуска "
                      "в launcher.ini: раздел [Options], ключ WineCommand "
                      "(сейчас: /nonexistent/wine).")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed before each row, so that its presence depends on clientPresent alone.
    QFile::remove(PathOf(QStringLiteral("element/elementclient.exe")));
    if (c.clientPresent) WriteFile(QStringLiteral("element/elementclient.exe"), "MZ");
    session.options.WineCommand = QString::fromUtf8(c.runner);
    ui.messages.clear();
    EXPECT_FALSE(StartGame(context));
    // Comparing the whole list also rules out a second message; the mixed \n\r and \r\n breaks are
    // part of the expected text.
    EXPECT_EQ(ui.messages, QStringList{c.message});
    EXPECT_EQ(ui.closeRequests, 0);
    EXPECT_FALSE(control.appClosing);
  }
}
#endif

// Windows only: the game starts directly, in its own folder, with the
// arguments the client expects; the recording stand-in notes them.
#ifdef _WIN32
TEST_F(GameLaunchTest, PlayStartsTheClientDirectlyAndCloses) {
  // Windows runs this file directly, so it must be a real executable and not the two-byte file
  // used with the runner.
  ASSERT_TRUE(QFile::copy(SleepingProgram(), PathOf(QStringLiteral("element/elementclient.exe"))));
  const QString record = PathOf(QStringLiteral("started.txt"));
  // The started process inherits the variable, so it has to be set before StartGame.
  qputenv("MIRVANE_STAND_IN_RECORD", QFile::encodeName(QDir::toNativeSeparators(record)));
  StartGame(context);
  const QStringList started = StartedCommand();
  // Removed only after the record has been read, so that programs started by later tests do not
  // write one.
  qunsetenv("MIRVANE_STAND_IN_RECORD");
  // Three entries here, not four, as no program path is recorded; the assertion also guards the
  // indexing below.
  ASSERT_EQ(started.size(), 3) << started.join('|').toStdString();
  // Both sides are made canonical, because the same folder can be spelled in different ways.
  EXPECT_EQ(QDir(started[0].trimmed()).canonicalPath(), QDir(PathOf(QStringLiteral("element"))).canonicalPath());
  // The record's lines end in \r\n and were split at \n, so each entry still carries a \r.
  EXPECT_EQ(started.mid(1).replaceInStrings(QStringLiteral("\r"), QString()),
            (QStringList{QStringLiteral("startbypatcher"), QStringLiteral("game:cpw")}));
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(ui.closeRequests, 1);
  EXPECT_TRUE(control.appClosing);
}
#endif

// Codes 2 and 3 have a description; 4 stands for a code without one, where the message ends after
// the number and its line break.
TEST(LaunchErrorMessage, NamesTheCodeAndItsMeaning) {
  const struct {
    int code;
    QString message;
  } cases[] = {
      {2, QStringLiteral("Ошибка запуска клиента игры: 2\n\rУказаный файл не "
                         "найден. (SE_ERR_FNF)")},
      {3, QStringLiteral("Ошибка запуска клиента игры: 3\n\rУказаный путь не "
                         "найден. (SE_ERR_PNF)")},
      {4, QStringLiteral("Ошибка запуска клиента игры: 4\n\r")},
  };
  for (const auto& c : cases) EXPECT_EQ(LaunchErrorMessage(c.code), c.message) << c.code;
}

}  // namespace
