// mirvane-cli as a player or an operator runs it: the real program, in a real
// game folder, against an update server that mirvane-publish made, served on
// loopback.
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "common/minisign_program.h"
#include "pck/file_table.h"
#include "settings/shell_values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace {

// A game folder with launcher.ini naming `servers` (host addresses) and a
// client of one loose file.
class CliProgram : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each has its own folder. It must stay
  // declared before game, whose initialiser calls dir.filePath().
  QTemporaryDir dir;
  const QString game = dir.filePath(QStringLiteral("game"));

  // A game folder whose client is there: one of its archives, empty.
  void WriteSettings(const QStringList& servers, const QByteArray& options = "Version=1\r\n") {
    WriteGameSettings(game, servers, options);
    WriteArchive(game + QStringLiteral("/element/configs.pck"), {});
  }

  const QString client = dir.filePath(QStringLiteral("client"));
  const QString published = dir.filePath(QStringLiteral("server"));
  // The operator's key pair that minisign makes, for a signed server.
  const QString keys = dir.filePath(QStringLiteral("keys"));

  // A server published from a one-file client as update 1.
  QString PublishServer() {
    WriteBytes(client + QStringLiteral("/element/readme.txt"), "Добро пожаловать\n");
    PublishClient(client, published);
    return published;
  }

  TToolRun Cli(const QStringList& args) { return RunCli(game, args); }

  // Makes the operator's key pair and publishes the one-file client as update
  // 1 with --sign and `options`.
  void PublishSigned(const QStringList& options = {}) {
    QDir().mkpath(keys);
    ASSERT_EQ(MakeMinisignKeys(keys), 0);
    WriteBytes(client + QStringLiteral("/element/readme.txt"), "Добро пожаловать\n");
    const TToolRun publish = RunProgram(
        QStringLiteral(PUBLISH_PATH),
        QStringList{published, client, QStringLiteral("--sign"), keys + QStringLiteral("/key.sec")} + options);
    ASSERT_EQ(publish.exitCode, 0) << publish.err.toStdString();
  }

  // The public key file's two lines: the comment naming the key id, and the key.
  QList<QByteArray> PublicKey() const { return ReadBytes(keys + QStringLiteral("/key.pub")).split('\n'); }
};

TEST_F(CliProgram, StatusReportsWhatThePublishedServerAnnounces) {
  TPublishedServer server(PublishServer());
  // One behind the published update 1, which gives the "0 → 1" line below; with the default
  // Version=1 there would be no step to report.
  WriteSettings({server.Url()}, "Version=0\r\n");
  const TToolRun run = Cli({QStringLiteral("status")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Проверка обновлений...версия 1"))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Установленное обновление: 0")));
  EXPECT_TRUE(run.out.contains(QStringLiteral("Требуется обновление: 0 → 1")));
  EXPECT_TRUE(run.out.contains(QStringLiteral("* 1. Server1 — ") + server.Url()));
  EXPECT_TRUE(run.out.contains(QStringLiteral("Игровой сервер 127.0.0.1: Сервер")));
  EXPECT_TRUE(run.out.contains(QStringLiteral("Подпись обновлений: не проверяется (в launcher.ini не задан UpdateKey)")))
      << run.out.toStdString();
  EXPECT_FALSE(run.out.contains(QLatin1Char('\x1b'))) << "no colours in a pipe";
}

// An operator signs with mirvane-publish --sign and a key made by minisign;
// the player's launcher.ini trusts its public key. What the server publishes
// is taken; a descriptor changed after signing is refused, said so, and
// nothing changes.
TEST_F(CliProgram, ASignedServerIsTakenAndADescriptorChangedAfterwardsRefused) {
  PublishSigned({QStringLiteral("--expires"), QStringLiteral("30")});
  const QList<QByteArray> publicKey = PublicKey();
  const QString keyId = QString::fromLatin1(publicKey[0].split(' ').last());
  TPublishedServer server(published);
  WriteSettings({server.Url()}, "Version=0\r\nUpdateKey=" + publicKey[1] + "\r\n");

  const TToolRun status = Cli({QStringLiteral("status")});
  EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
  EXPECT_TRUE(status.out.contains(QStringLiteral("Подпись обновлений: проверяется, ключ ") + keyId))
      << status.out.toStdString();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  EXPECT_TRUE(status.out.contains(QStringLiteral("Выпуск сервера подписан: ") +
                                  now.toString(QStringLiteral("dd.MM.yyyy"))))
      << status.out.toStdString();
  EXPECT_TRUE(status.out.contains(QStringLiteral("Срок действия выпуска: до ") +
                                  now.addDays(30).toString(QStringLiteral("dd.MM.yyyy"))))
      << status.out.toStdString();
  const TToolRun update = Cli({QStringLiteral("--yes"), QStringLiteral("update")});
  EXPECT_EQ(update.exitCode, 0) << update.out.toStdString() << update.err.toStdString();
  EXPECT_TRUE(update.out.contains(QStringLiteral("Обновления установлены."))) << update.out.toStdString();

  WriteBytes(published + QStringLiteral("/version.ini"), "Version=2\r\nLauncherVer=0\r\n");
  const QByteArray settings = ReadBytes(game + QStringLiteral("/launcher.ini"));
  const TToolRun refused = Cli({QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                                QStringLiteral("update")});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.out.contains(
      QStringLiteral("Файл version.ini отклонён: его содержимое не совпадает с подписанным.")))
      << refused.out.toStdString() << refused.err.toStdString();
  EXPECT_TRUE(refused.out.contains(QStringLiteral("Сообщите об этом администратору сервера обновлений.")));
  EXPECT_EQ(ReadBytes(game + QStringLiteral("/launcher.ini")), settings);
}

// A signed server that the operator publishes --unsigned keeps no signature
// that no longer fits: a launcher with UpdateKey finds it unsigned, never
// tampered with.
TEST_F(CliProgram, ASignedServerPublishedUnsignedIsToldAsUnsigned) {
  PublishSigned();
  WriteBytes(client + QStringLiteral("/element/readme.txt"), "Добро пожаловать снова\n");
  const TToolRun publish = RunProgram(QStringLiteral(PUBLISH_PATH), {published, client, QStringLiteral("--unsigned")});
  ASSERT_EQ(publish.exitCode, 0) << publish.err.toStdString();
  TPublishedServer server(published);
  WriteSettings({server.Url()}, "Version=0\r\nUpdateKey=" + PublicKey()[1] + "\r\n");

  const TToolRun refused = Cli({QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                                QStringLiteral("update")});

  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.out.contains(QStringLiteral("Файл version.ini отклонён: он не подписан")))
      << refused.out.toStdString() << refused.err.toStdString();
  EXPECT_FALSE(refused.out.contains(QStringLiteral("не совпадает"))) << refused.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(game + QStringLiteral("/element/readme.txt")));
}

TEST_F(CliProgram, StatusNamesTheGameFoldersLauncherVersion) {
  TPublishedServer server(PublishServer());
  const QString launcher = game + QStringLiteral("/launcher");
  // Each case puts its own launcher in place and names the line status must print for it. An
  // ASSERT inside a place lambda leaves only that lambda, so the run after it still happens and
  // reports its own failures.
  const struct {
    const char* what;
    std::function<void()> place;
    QString line;
  } cases[] = {
      {"no launcher", [] {}, QStringLiteral("Лаунчер в папке игры: нет")},
#ifdef LAUNCHER_PATH
      {"the window program",
       [&] { ASSERT_TRUE(QFile::copy(QStringLiteral(LAUNCHER_PATH), launcher)); },
       QStringLiteral("Лаунчер в папке игры: версия ") + LauncherVersion},
#endif
      {"a program that names no version",
       [&] {
         WriteBytes(launcher, "#!/bin/sh\necho hello\n");
         // WriteBytes() creates an ordinary file, so the owner's execute bit is added to make the
         // script something that can be run.
         QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner);
       },
       QStringLiteral("Лаунчер в папке игры: версия не известна")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The launcher of the previous case has to go first: QFile::copy() does not overwrite an
    // existing file, and the "no launcher" case needs the path empty.
    QFile::remove(launcher);
    // Comes before place() because it creates the game folder, which QFile::copy() would not do.
    WriteSettings({server.Url()});
    c.place();
    const TToolRun run = Cli({QStringLiteral("status")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The added newline ties the match to the end of the line, so an expected version 1.2 would
    // not be satisfied by a printed 1.25.
    EXPECT_TRUE(run.out.contains(c.line + QLatin1Char('\n'))) << run.out.toStdString();
  }
}

TEST_F(CliProgram, StatusWithoutAnUpdateServerFailsWithinTheRetries) {
  WriteSettings({QStringLiteral("http://127.0.0.1:%1/").arg(ClosedLoopbackPort())});
  // Zero retries lets the first failed request end the run, so the test does not sit through
  // repeated attempts.
  const TToolRun run = Cli({QStringLiteral("--retries"), QStringLiteral("0"), QStringLiteral("status")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка загрузки данных"))) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("Повторы закончились")));
  EXPECT_TRUE(run.err.contains(QStringLiteral("Сервер обновлений не сообщил версию обновления.")));
}

TEST_F(CliProgram, TheChosenServerIsStoredAsTheBoxWouldStoreIt) {
  TPublishedServer server(PublishServer());
  // launcher.ini starts with CurrentServer=1, which is the address that does not work. Exit code 0
  // below therefore shows that --server 2 took effect in this very run and was not merely written
  // down for the next one.
  WriteSettings({QStringLiteral("http://127.0.0.1:%1/").arg(ClosedLoopbackPort()), server.Url()});
  const TToolRun run = Cli({QStringLiteral("--server"), QStringLiteral("2"), QStringLiteral("status")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/launcher.ini")).contains("CurrentServer=2\r\n"));
  EXPECT_TRUE(run.out.contains(QStringLiteral("* 2. Server2")));

  // Only two servers are listed, so 3 is out of range: it counts as wrong usage (2, not 1), and
  // the choice stored by the run before must survive.
  const TToolRun missing = Cli({QStringLiteral("--server"), QStringLiteral("3"), QStringLiteral("status")});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/launcher.ini")).contains("CurrentServer=2\r\n"));
}

TEST_F(CliProgram, PlayStartsTheGameThroughTheRunnerInTheClientFolder) {
  const QString record = dir.filePath(QStringLiteral("started.txt"));
  const QString runner = dir.filePath(QStringLiteral("runner.sh"));
  WriteBytes(runner, "#!/bin/sh\npwd > '" + record.toUtf8() + "'\nfor a in \"$@\"; do echo \"$a\" >> '" +
                         record.toUtf8() + "'; done\n");
  QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  WriteSettings({QStringLiteral("http://127.0.0.1:1/")}, "Version=1\r\nWineCommand=" + runner.toUtf8() + "\r\n");
  // The content does not matter, as the runner only records the path it is given; the file just
  // has to exist.
  WriteBytes(game + QStringLiteral("/element/elementclient.exe"), "MZ");

  const TToolRun run = Cli({QStringLiteral("play")});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The runner is started detached: wait for what it records.
  QByteArray recorded;
  // Waits up to 500 × 10 ms = 5 s. It counts line ends and not just the file's existence, because
  // the script writes in several steps and a read in between would see only part of the record.
  for (int i = 0; i < 500 && recorded.count('\n') < 4; ++i) {
    QThread::msleep(10);
    recorded = ReadBytes(record);
  }
  // The canonical path has symbolic links resolved, so a temporary folder reached through a link
  // still compares equal to the directory the script prints.
  const QString element = QDir(game + QStringLiteral("/element")).canonicalPath();
  EXPECT_EQ(QString::fromUtf8(recorded).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{element, element + QStringLiteral("/elementclient.exe"), QStringLiteral("startbypatcher"),
                         QStringLiteral("game:cpw")}));

  QFile::remove(game + QStringLiteral("/element/elementclient.exe"));
  const TToolRun missing = Cli({QStringLiteral("play")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("elementclient.exe не найден!")));
}

TEST_F(CliProgram, WrongUsageExitsWithTwoAndAHint) {
  WriteSettings({QStringLiteral("http://127.0.0.1:1/")});
  // The first entry is a run with no arguments at all, and the last gives --dir without its value.
  // The lists go to RunProgram() as they are, since Cli() would put a valid --dir in front of
  // each.
  const QStringList cases[] = {
      {},
      {QStringLiteral("fly")},
      {QStringLiteral("--fast"), QStringLiteral("status")},
      {QStringLiteral("status"), QStringLiteral("extra")},
      {QStringLiteral("--retries"), QStringLiteral("many"), QStringLiteral("status")},
      {QStringLiteral("--server"), QStringLiteral("0"), QStringLiteral("status")},
      {QStringLiteral("--yes"), QStringLiteral("--no"), QStringLiteral("status")},
      {QStringLiteral("--dir")},
  };
  for (const QStringList& args : cases) {
    const TToolRun run = RunProgram(kCli, args);
    EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("mirvane-cli --help"))) << args.join(' ').toStdString();
    // Exactly one newline means the error and the hint share a single line, with no usage text
    // after it.
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << "one line: " << run.err.toStdString();
  }
  const TToolRun help = RunProgram(kCli, {QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* command : {"status", "play"}) EXPECT_TRUE(help.out.contains(QLatin1String(command)));
}

TEST_F(CliProgram, InstallTakesTheUpdateFromAFolderGivenRelativeToTheCurrentOne) {
  TPublishedServer server(PublishServer());
  WriteSettings({server.Url()}, "Version=0\r\n");
  WriteBytes(dir.filePath(QStringLiteral("update/element/elementclient.exe")), "the new client program");
  WriteBytes(dir.filePath(QStringLiteral("update/element/configs/x.dat")), "settings of the update");
  // The folder says which update it holds, as the client then records.
  WriteBytes(dir.filePath(QStringLiteral("update/version.ini")), "Version=1\r\n");
  WriteBytes(dir.filePath(QStringLiteral("nothing/configs/x.dat")), "no element folder above it");
  const auto install = [&](const QString& folder) {
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(kCli, CliArguments(game, {QStringLiteral("install"), folder}));
    cli.waitForFinished(120000);
    return TToolRun{cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                    QString::fromUtf8(cli.readAllStandardError())};
  };

  const TToolRun run = install(QStringLiteral("update"));
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Установка завершена"))) << run.out.toStdString();
  EXPECT_EQ(ReadBytes(game + QStringLiteral("/element/elementclient.exe")), "the new client program");
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0, key2 = 0;
  ASSERT_TRUE(LoadFileTable(game + QStringLiteral("/element/configs.pck"), table, index, key1, key2));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].fileName, QStringLiteral("configs\\x.dat"));
  const QByteArray ini = ReadBytes(game + QStringLiteral("/launcher.ini"));
  EXPECT_TRUE(ini.contains("Version=1\r\n")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("HandInstallDir=" + QFile::encodeName(dir.filePath(QStringLiteral("update"))) + "\r\n"))
      << ini.toStdString();

  const TToolRun wrong = install(QStringLiteral("nothing"));
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE((wrong.out + wrong.err).contains(QStringLiteral("папка element не найдена, выберите правильный путь")))
      << wrong.out.toStdString() << wrong.err.toStdString();
}

// What a person at the terminal types once the program has written `seen`.
struct TTypedAnswer {
  QByteArray seen;
  QByteArray typed;
};

// Runs mirvane-cli on a pseudo-terminal of 80 columns and returns everything
// it wrote there.
QByteArray RunOnTerminal(const QStringList& args, const QByteArray& extraEnvironment = {},
                         const TTypedAnswer& answer = {}) {
  int master = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    if (!extraEnvironment.isEmpty()) ::putenv(const_cast<char*>(extraEnvironment.constData()));
    std::vector<QByteArray> owned{kCli.toLocal8Bit()};
    for (const QString& arg : args) owned.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  QByteArray output;
  bool typed = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    output.append(buffer, n);
    if (!answer.seen.isEmpty() && output.contains(answer.seen) && !typed) {
      typed = true;
      if (::write(master, answer.typed.constData(), static_cast<size_t>(answer.typed.size())) < 0) break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  return output;
}

TEST_F(CliProgram, ColoursOnlyOnATerminalAndOnlyWhenWanted) {
  TPublishedServer server(PublishServer());
  WriteSettings({server.Url()});
  const QStringList status{QStringLiteral("--dir"), game, QStringLiteral("status")};
  // This is the opening of the escape sequence that selects a foreground colour from the
  // 256-colour palette. The same status command runs three times, so the option and the variable
  // are the only differences.
  EXPECT_TRUE(RunOnTerminal(status).contains("\x1b[38;5;")) << "the log keeps its colours on a terminal";
  EXPECT_FALSE(RunOnTerminal(QStringList{QStringLiteral("--no-color")} + status).contains("\x1b[38;5;"));
  EXPECT_FALSE(RunOnTerminal(status, "NO_COLOR=1").contains("\x1b[38;5;"));
}

// The countdown is cut at the terminal's width; the choices are not.
TEST_F(CliProgram, TheRetryChoicesShowWholeOnAnEightyColumnTerminal) {
  TRawServer first(TRawServer::TBehaviour::CloseWithoutAnswer);
  TRawServer second(TRawServer::TBehaviour::CloseWithoutAnswer);
  WriteSettings({first.Url(QString()), second.Url(QString())});
  const QString output = QString::fromUtf8(RunOnTerminal({QStringLiteral("--dir"), game, QStringLiteral("update")}, {},
                                                         {QByteArray("Повтор через"), QByteArray("в\n")}));
  EXPECT_TRUE(output.contains(QStringLiteral("Повтор через"))) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("Enter: повторить сейчас, с: сменить сервер, в: выйти")))
      << output.toStdString();
}

TEST_F(CliProgram, CtrlCStopsAStalledDownload) {
  TRawServer stalled(TRawServer::TBehaviour::NeverAnswer);
  WriteSettings({stalled.Url(QString())});
  QProcess cli;
  cli.start(kCli, {QStringLiteral("--dir"), game, QStringLiteral("status")});
  ASSERT_TRUE(cli.waitForStarted());
  // The versions come first; the request to the server follows at once.
  QByteArray out;
  while (!out.contains("Установленное обновление") && cli.waitForReadyRead(10000)) out += cli.readAllStandardOutput();
  // The loop above also ends when 10 s pass without output or the program exits, so this check
  // makes sure the signal is sent to a run that got as far as its versions. The text is searched
  // as raw bytes, as a chunk may end in the middle of a UTF-8 character.
  ASSERT_TRUE(out.contains("Установленное обновление"));
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  ASSERT_TRUE(cli.waitForFinished(30000));
  // An exit code of 1 also shows that the program handled SIGINT and ended by itself; the signal's
  // default action would have killed it before it could print the message checked next.
  EXPECT_EQ(cli.exitCode(), 1);
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("Операция остановлена."))) << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("Таймаут"))) << "a stop is not a time-out";
}

}  // namespace
