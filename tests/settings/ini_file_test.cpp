/*
 * Checks how settings are read from and written to launcher.ini, using real files in the test's
 * own launcher folder. A test lays the file down byte for byte, goes through TIniFile or the
 * IniWrite functions, and then compares the value read or the whole file. Both ways find the file
 * through the session, so changing session.launcherDir redirects them. The file holds code page
 * 1251 while the program holds Unicode, which is why expectations are raw bytes for the file and
 * QString for values.
 */
#include "common/launcher_folder_test.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

using IniFileTest = LauncherFolderTest;

// Longer than the 2047 characters a read gives back, so the cut is visible.
const QString LongValue(3000, QLatin1Char('x'));

// "Значение" in code page 1251.
const QByteArray CyrillicBytes = QByteArrayLiteral("\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5");

TEST_F(IniFileTest, ReadsValuesTheWayTheSettingsFileIsWritten) {
  // The text mixes the line endings \r\n, \n and a lone \r at the very end, and puts blanks and a
  // tab around names and values. Name holds a second equals sign, so a line must be split at its
  // first one. Version stands twice in one section, and the earlier 12 wins over 99.
  WriteFile(QStringLiteral("launcher.ini"),
            "Orphan=before any section\r\n"
            "; launcher settings\r\n"
            "[Options]\r\n"
            "Version = 12  \r\n"
            "  testversion=\t0x1F\r\n"
            "Name=" +
                CyrillicBytes +
                " with = sign\n"
                "Empty=\r\n"
                "Long=" +
                LongValue.toLatin1() +
                "\r\n"
                "Version=99\r\n"
                "\r\n"
                "[ updateservers ]\r\n"
                "ServerCount=$2\r");
  const TIniFile file(session.SettingsFilePath());
  // Sections and keys match whatever their case. A key with nothing after its sign gives an empty
  // string, while a missing key gives the default. Orphan belongs to no section, and Version is
  // not found through a neighbouring section.
  const struct {
    QString section, key, expected;
  } cases[] = {
      {QStringLiteral("Options"), QStringLiteral("Version"), QStringLiteral("12")},
      {QStringLiteral("OPTIONS"), QStringLiteral("version"), QStringLiteral("12")},
      {QStringLiteral("Options"), QStringLiteral("TestVersion"), QStringLiteral("0x1F")},
      {QStringLiteral("Options"), QStringLiteral("Name"), QStringLiteral("Значение with = sign")},
      {QStringLiteral("Options"), QStringLiteral("Empty"), QString()},
      {QStringLiteral("Options"), QStringLiteral("Long"), LongValue.left(2047)},
      {QStringLiteral("UpdateServers"), QStringLiteral("ServerCount"), QStringLiteral("$2")},
      {QStringLiteral("Options"), QStringLiteral("Missing"), QStringLiteral("default")},
      {QStringLiteral("Nowhere"), QStringLiteral("Version"), QStringLiteral("default")},
      {QStringLiteral("Options"), QStringLiteral("Orphan"), QStringLiteral("default")},
      {QStringLiteral("UpdateServers"), QStringLiteral("Version"), QStringLiteral("default")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file.ReadString(c.section, c.key, QStringLiteral("default")), c.expected)
        << c.section.toStdString() << "/" << c.key.toStdString();
  // 0x1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(file.ReadInteger(QStringLiteral("Options"), QStringLiteral("TestVersion"), -1), 31);
  // Text that is no number gives the default, just as a missing key does.
  EXPECT_EQ(file.ReadInteger(QStringLiteral("Options"), QStringLiteral("Name"), -1), -1);
  EXPECT_EQ(file.ReadInteger(QStringLiteral("Options"), QStringLiteral("Missing"), -1), -1);
}

TEST(IniInteger, AcceptsDecimalAndBothHexadecimalForms) {
  // An empty optional means the text is refused. Hexadecimal digits may fill all 32 bits and wrap
  // to a negative number, so $FFFFFFFF is -1, but decimal 2147483648 is one past the largest int
  // and is refused. A sign goes before the prefix: -$10 is -16, while 0x-1 is refused.
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"16", 16},
      {"0x10", 16},
      {"0X1f", 31},
      {"$10", 16},
      {"$ff", 255},
      {"-5", -5},
      {"+7", 7},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},
      {"2147483648", {}},
      {"$100000000", {}},
      {"12a", {}},
      {"", {}},
      {"0x", {}},
      {"$", {}},
      {"-", {}},
      {"1.5", {}},
      {"1 2", {}},
      {"0x-1", {}},
      {"\xd9\xa3", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST_F(IniFileTest, WritingAKeyChangesOnlyItsOwnLine) {
  // Mixed line endings, a lower-case section name and an indented key make it show if a write
  // tidies lines it was not asked to change.
  const QByteArray before =
      "; hand-made\n"
      "[options]\n"
      "  Version = 5\n"
      "HandInstallDir=" +
      CyrillicBytes +
      "\n"
      "\n"
      "[UpdateServers]\r\n"
      "ServerCount=1\r\n";
  // A replaced value keeps its line up to the equals sign and its own line ending: "  Version = 5"
  // becomes "  Version =7", still ended by \n. An added key goes before the blank line that closes
  // its section, and new lines end in \r\n even among \n ones.
  const struct {
    const char* name;
    QString section, key, value;
    QByteArray after;
  } cases[] = {
      {"value replaced in place", QStringLiteral("Options"), QStringLiteral("VERSION"), QStringLiteral("7"),
       "; hand-made\n[options]\n  Version =7\nHandInstallDir=" + CyrillicBytes +
           "\n\n[UpdateServers]\r\nServerCount=1\r\n"},
      {"key added at the end of its section", QStringLiteral("Options"), QStringLiteral("FirstRun"),
       QStringLiteral("0"),
       "; hand-made\n[options]\n  Version = 5\nHandInstallDir=" + CyrillicBytes +
           "\nFirstRun=0\r\n\n[UpdateServers]\r\nServerCount=1\r\n"},
      {"section added at the end", QStringLiteral("Extra"), QStringLiteral("Key"), QStringLiteral("Значение"),
       before + "[Extra]\r\nKey=" + CyrillicBytes + "\r\n"},
  };
  for (const auto& c : cases) {
    WriteFile(QStringLiteral("launcher.ini"), before);
    IniWriteString(session, c.section, c.key, c.value);
    EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), c.after) << c.name;
  }
}

TEST_F(IniFileTest, AValueCannotSmuggleInLinesOfItsOwn) {
  WriteFile(QStringLiteral("launcher.ini"), "[UpdateServers]\r\nServerCount=1\r\n");
  // Written as it stands, this value would open a second [Options] section when read back, since a
  // lone \r also ends a line.
  IniWriteString(session, QStringLiteral("UpdateServers"), QStringLiteral("UpdateServerName_1"),
                 QStringLiteral("Mirvane\r[Options]\rWineCommand=/tmp/evil\nDebug=1"));
  const TIniFile file(session.SettingsFilePath());
  EXPECT_EQ(file.ReadString(QStringLiteral("Options"), QStringLiteral("WineCommand"), QStringLiteral("absent")),
            QStringLiteral("absent"));
  // Each line break has become one blank, so the whole text stays within its own key.
  EXPECT_EQ(file.ReadString(QStringLiteral("UpdateServers"), QStringLiteral("UpdateServerName_1"), {}),
            QStringLiteral("Mirvane [Options] WineCommand=/tmp/evil Debug=1"));
}

TEST_F(IniFileTest, AFileWithoutFinalLineBreakGetsOneBeforeNewLines) {
  // Without the added break the new header would join the last value, as
  // "Version=3[UpdateServers]".
  WriteFile(QStringLiteral("launcher.ini"), "[Options]\r\nVersion=3");
  IniWriteInteger(session, QStringLiteral("UpdateServers"), QStringLiteral("CurrentServer"), 2);
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")),
            "[Options]\r\nVersion=3\r\n[UpdateServers]\r\nCurrentServer=2\r\n");
}

TEST_F(IniFileTest, ANewFileIsWrittenInTheCyrillicCodePage) {
  IniWriteString(session, QStringLiteral("Options"), QStringLiteral("HandInstallDir"),
                 QStringLiteral("C:\\Игры\\Mirvane"));
  // Each Cyrillic letter takes one byte, and the backslashes of the path are written without
  // escaping.
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")),
            QByteArray("[Options]\r\nHandInstallDir=C:\\\xC8\xE3\xF0\xFB\\Mirvane\r\n"));
  EXPECT_EQ(
      TIniFile(session.SettingsFilePath()).ReadString(QStringLiteral("Options"), QStringLiteral("HandInstallDir"), {}),
      QStringLiteral("C:\\Игры\\Mirvane"));
}

TEST_F(IniFileTest, EveryWriteStartsFromTheFileAsItIsNow) {
  IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("Version"), 2);
  // The player edits the file while the launcher runs.
  WriteFile(QStringLiteral("launcher.ini"), ReadFile(QStringLiteral("launcher.ini")) + "Debug=1\r\n");
  // Were the text of the first write kept in memory and written again, the Debug line would be
  // lost here.
  IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("FirstRun"), 0);
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), "[Options]\r\nVersion=2\r\nDebug=1\r\nFirstRun=0\r\n");
}

TEST_F(IniFileTest, AFailedWriteRaisesAndLeavesTheFileAsItWas) {
  const QByteArray original = "[Options]\r\nVersion=4\r\n";
  const struct {
    const char* name;
    // Brings about the state in which the write must fail; it may change the session as well as
    // the folder.
    std::function<void()> arrange;
  } cases[] = {
      {"read-only file",
       [&] {
         WriteFile(QStringLiteral("launcher.ini"), original);
         // Permission is taken away only after the content is in place, as WriteFile needs it too.
         QFile::setPermissions(PathOf(QStringLiteral("launcher.ini")), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
       }},
      {"file that cannot be read", [&] { QDir().mkdir(PathOf(QStringLiteral("launcher.ini"))); }},
      {"folder that does not exist", [&] { session.launcherDir += QStringLiteral("missing/"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One case points launcherDir at a missing folder, so the old value is put back at the end of
    // the round.
    const QString folder = session.launcherDir;
    c.arrange();
    // Read after arranging, so each case is compared with its own starting state, even where there
    // is no readable file.
    const QByteArray before = ReadFile(QStringLiteral("launcher.ini"));
    try {
      IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("Version"), 5);
      ADD_FAILURE() << "no error raised";
    } catch (const EIniFileError& error) {
      EXPECT_EQ(error.Message(), QStringLiteral("Unable to write to ") + session.SettingsFilePath());
    }
    EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), before);
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.ini.tmp"))));
    // The cases share one path, so it must be free again for the next: mkdir would fail on a
    // leftover file. Either remove or rmdir does the job, depending on what stands there, and the
    // other's failure is ignored.
    QFile::setPermissions(PathOf(QStringLiteral("launcher.ini")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(PathOf(QStringLiteral("launcher.ini")));
    QDir().rmdir(PathOf(QStringLiteral("launcher.ini")));
    session.launcherDir = folder;
  }
}

#ifndef _WIN32
// Runs in the child process of a death test, so the limit and the signal setting end with it.
void WriteWithFileSizeLimit(const TLauncherSession& session, rlim_t limitBytes) {
  const rlimit limit{limitBytes, limitBytes};
  setrlimit(RLIMIT_FSIZE, &limit);
  // With the signal ignored the write would merely fail and raise an error; the default action
  // ends the process in mid-write.
  std::signal(SIGXFSZ, SIG_DFL);
  IniWriteString(session, QStringLiteral("Options"), QStringLiteral("HandInstallDir"), QString(200, QLatin1Char('d')));
  // Reached only when the write went through, and then the expected death by signal does not
  // happen and the test fails.
  std::exit(0);
}

TEST_F(IniFileTest, ACrashInTheMiddleOfAWriteLosesNoSetting) {
  // These 48 bytes fit the limit of 64, but with the 200-character value the file would need 239,
  // so the write is cut short.
  const QByteArray original = "[Options]\r\nVersion=4\r\nHandInstallDir=D:\\update\r\n";
  WriteFile(QStringLiteral("launcher.ini"), original);
  // The kernel kills the writing process once a file it writes passes 64 bytes:
  // the new file is then half written.
  EXPECT_EXIT(WriteWithFileSizeLimit(session, 64), ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), original);
  // The next write works over whatever the crash left behind.
  IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("Version"), 5);
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")), "[Options]\r\nVersion=5\r\nHandInstallDir=D:\\update\r\n");
}
#endif

}  // namespace
