#include "common/wait_until.h"
#include "starter/game_folder_start.h"
#include "starter/remembered_game_folder.h"
#include "starter/starter_dialogs.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Answers the folder questions from a script (nothing left: cancel) and keeps
// what was asked and said.
class TScriptedDialogs : public TStarterDialogs {
 public:
  // Used up from the front, one for each question.
  QStringList answers;
  QStringList askedFrom;
  QStringList errors;

  // The start folder is noted before the answer is looked up, so a cancelled question counts as
  // asked. Running out of answers cancels, which also ends the repeated asking after a refused
  // folder.
  std::optional<QString> AskGameFolder(const QString& startFolder) override {
    askedFrom << startFolder;
    if (answers.isEmpty()) return std::nullopt;
    return answers.takeFirst();
  }
  void ShowError(const QString& text) override { errors << text; }
};

const QByteArray kOperatorSettings = "[UpdateServers]\r\nServerCount=1\r\nUpdateServerHost_1=http://127.0.0.1:9/\r\n";
const QByteArray kPlayerSettings = "[Options]\r\nVersion=7\r\n";

// A launcher that tells who it is by writing its name into the file
// "started" of its working folder.
QByteArray LauncherScript(const QByteArray& name) { return "#!/bin/sh\necho " + name + " > started\n"; }

// A temporary world of the start command: the player's settings, the
// package's launcher and whatever folders a case makes.
class TStarterWorld {
 public:
  TStarterWorld() {
    EXPECT_TRUE(root_.isValid());
    packaged = Path(QStringLiteral("package/launcher"));
    WriteExecutable(packaged, LauncherScript("packaged"));
    packagedSettings = Path(QStringLiteral("package/launcher.ini"));
  }

  // The package carries the operator's launcher.ini.
  void PackageSettings() const { WriteFile(packagedSettings, kOperatorSettings); }

  static void WriteFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QString Path(const QString& relative) const { return root_.filePath(relative); }

  // A folder with an `element` folder in it.
  QString MakeGameFolder(const QString& name) const {
    const QString folder = Path(name);
    EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/element")));
    return folder;
  }

  // Makes the parent folders as well. The file is closed before it gets its execute permission, so
  // its content is complete by the time it can be run.
  static void WriteExecutable(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther));
  }

  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  TStartOutcome Start() {
    QSettings settings(Path(QStringLiteral("config/mirvane-launcher.ini")), QSettings::IniFormat);
    TRememberedGameFolder remembered(settings);
    return StartGameFolderLauncher({remembered, packaged, packagedSettings, home}, dialogs);
  }

  void Remember(const QString& folder) const {
    // The settings object writes its changes to the file when it is destroyed at the end of this
    // function; Start and Remembered rely on that.
    QSettings settings(Path(QStringLiteral("config/mirvane-launcher.ini")), QSettings::IniFormat);
    TRememberedGameFolder(settings).Remember(folder);
  }

  QString Remembered() const {
    QSettings settings(Path(QStringLiteral("config/mirvane-launcher.ini")), QSettings::IniFormat);
    return TRememberedGameFolder(settings).Read();
  }

  // Waits for the launcher started in `folder` to say who it is.
  static QByteArray WhoStartedIn(const QString& folder) {
    const QString file = folder + QStringLiteral("/started");
    // The launcher runs on its own and may not have written yet when Start returns. The shell
    // creates the file before echo fills it, so the wait is for the line end and not just for the
    // file. If it does not come in time, the answer is "nothing", which no script here writes.
    if (!WaitUntil([&file] { return Read(file).endsWith('\n'); })) return "nothing";
    return Read(file).trimmed();
  }

  QTemporaryDir root_;
  QString packaged;
  QString packagedSettings;  // not there unless PackageSettings
  // This folder is not created; it is just what the first question is expected to start from.
  const QString home = QStringLiteral("/home-of-the-player");
  TScriptedDialogs dialogs;
};

TEST(GameFolderStartTest, FindsTheGameFolderGivesItALauncherOnceAndStartsTheFoldersLauncherThere) {
  struct TCase {
    const char* name;
    // Prepares the folders; returns the game folder the launcher should start in.
    std::function<QString(TStarterWorld&)> prepare;
    TStartOutcome outcome;
    QByteArray started;  // who started in the game folder ("" none)
    int questions;
    int errors;
    QByteArray settings = {};  // the game folder's launcher.ini afterwards ("" none)
  };
  const TCase cases[] = {
      {"first start with a game folder",
       [](TStarterWorld& t) {
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         t.dialogs.answers = {game};
         return game;
       },
       TStartOutcome::Started, "packaged", 1, 0},
      {"a folder without element is refused and asked again",
       [](TStarterWorld& t) {
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         const QString other = t.Path(QStringLiteral("downloads"));
         EXPECT_TRUE(QDir().mkpath(other));
         t.dialogs.answers = {other, game};
         return game;
       },
       TStartOutcome::Started, "packaged", 2, 1},
      {"cancel ends",
       [](TStarterWorld& t) { return t.MakeGameFolder(QStringLiteral("game")); },
       TStartOutcome::Cancelled, "", 1, 0},
      {"the remembered folder is started without a question",
       [](TStarterWorld& t) {
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         t.Remember(game);
         return game;
       },
       TStartOutcome::Started, "packaged", 0, 0},
      {"a remembered folder that is gone is asked again",
       [](TStarterWorld& t) {
         const QString gone = t.MakeGameFolder(QStringLiteral("old game"));
         t.Remember(gone);
         EXPECT_TRUE(QDir(gone).removeRecursively());
         const QString game = t.MakeGameFolder(QStringLiteral("new game"));
         t.dialogs.answers = {game};
         return game;
       },
       TStartOutcome::Started, "packaged", 1, 0},
      {"the launcher already in the folder is started, not replaced",
       [](TStarterWorld& t) {
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         TStarterWorld::WriteExecutable(game + QStringLiteral("/launcher"), LauncherScript("own"));
         t.Remember(game);
         return game;
       },
       TStartOutcome::Started, "own", 0, 0},
      {"a launcher a cut-off self-update left aside is put back, not the packaged one",
       [](TStarterWorld& t) {
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         TStarterWorld::WriteExecutable(game + QStringLiteral("/launcher.old"), LauncherScript("aside"));
         TStarterWorld::WriteExecutable(game + QStringLiteral("/launcher.exe.new"), LauncherScript("download"));
         t.Remember(game);
         return game;
       },
       TStartOutcome::Started, "aside", 0, 0},
      {"an empty folder becomes a new game folder with the package's settings",
       [](TStarterWorld& t) {
         t.PackageSettings();
         const QString game = t.Path(QStringLiteral("new game"));
         EXPECT_TRUE(QDir().mkpath(game));
         t.dialogs.answers = {game};
         return game;
       },
       TStartOutcome::Started, "packaged", 1, 0, kOperatorSettings},
      {"a folder that holds other things is no new game folder",
       [](TStarterWorld& t) {
         t.PackageSettings();
         const QString other = t.Path(QStringLiteral("downloads"));
         TStarterWorld::WriteFile(t.Path(QStringLiteral("downloads/film.mkv")), "film");
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         t.dialogs.answers = {other, game};
         return game;
       },
       TStartOutcome::Started, "packaged", 2, 1, kOperatorSettings},
      {"without the package's settings an empty folder is refused",
       [](TStarterWorld& t) {
         const QString empty = t.Path(QStringLiteral("new game"));
         EXPECT_TRUE(QDir().mkpath(empty));
         const QString game = t.MakeGameFolder(QStringLiteral("game"));
         t.dialogs.answers = {empty, game};
         return game;
       },
       TStartOutcome::Started, "packaged", 2, 1},
      {"the player's own settings are never replaced",
       [](TStarterWorld& t) {
         t.PackageSettings();
         const QString game = t.Path(QStringLiteral("game"));
         EXPECT_TRUE(QDir().mkpath(game));
         TStarterWorld::WriteFile(game + QStringLiteral("/launcher.ini"), kPlayerSettings);
         t.Remember(game);
         return game;
       },
       TStartOutcome::Started, "packaged", 0, 0, kPlayerSettings},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStarterWorld t;
    const QString game = c.prepare(t);
    EXPECT_EQ(t.Start(), c.outcome);
    EXPECT_EQ(t.dialogs.askedFrom.size(), c.questions);
    EXPECT_EQ(t.dialogs.errors.size(), c.errors) << t.dialogs.errors.join(QLatin1Char('\n')).toStdString();
    if (c.started.isEmpty()) {
      EXPECT_FALSE(QFile::exists(game + QStringLiteral("/launcher"))) << "a launcher was put in a folder not chosen";
      EXPECT_TRUE(t.Remembered().isEmpty());
      continue;
    }
    EXPECT_EQ(TStarterWorld::WhoStartedIn(game), c.started);
    EXPECT_EQ(t.Remembered(), game);
    const QFileInfo launcher(game + QStringLiteral("/launcher"));
    EXPECT_TRUE(launcher.isExecutable());
    EXPECT_EQ(TStarterWorld::Read(launcher.filePath()), LauncherScript(c.started));
    EXPECT_FALSE(QFile::exists(launcher.filePath() + QStringLiteral(".part"))) << "the copy's temporary file stayed";
    const QString settings = game + QStringLiteral("/launcher.ini");
    EXPECT_EQ(QFile::exists(settings), !c.settings.isEmpty());
    EXPECT_EQ(TStarterWorld::Read(settings), c.settings);
    EXPECT_FALSE(QFile::exists(settings + QStringLiteral(".part"))) << "the copy's temporary file stayed";
  }
}

TEST(GameFolderStartTest, TheRefusalNamesTheFolderAndWhatAGameFolderHolds) {
  TStarterWorld t;
  const QString other = t.Path(QStringLiteral("downloads"));
  ASSERT_TRUE(QDir().mkpath(other));
  // One answer for two questions: the first is refused, the second finds the script empty and is
  // cancelled, so the outcome is Cancelled although an error was shown.
  t.dialogs.answers = {other};
  EXPECT_EQ(t.Start(), TStartOutcome::Cancelled);
  ASSERT_EQ(t.dialogs.errors.size(), 1);
  EXPECT_TRUE(t.dialogs.errors[0].contains(other)) << t.dialogs.errors[0].toStdString();
  EXPECT_TRUE(t.dialogs.errors[0].contains(QStringLiteral("нет папки element"))) << t.dialogs.errors[0].toStdString();
  // The question comes back where the refused folder is, not at the start.
  EXPECT_EQ(t.dialogs.askedFrom, (QStringList{t.home, other}));
}

TEST(GameFolderStartTest, AGameFolderWithoutLauncherAndNoPackagedLauncherIsToldAndNothingStarts) {
  TStarterWorld t;
  const QString game = t.MakeGameFolder(QStringLiteral("game"));
  t.Remember(game);
  // Removed after the constructor put it there, which leaves the command without anything to copy
  // into the game folder.
  ASSERT_TRUE(QFile::remove(t.packaged));
  EXPECT_EQ(t.Start(), TStartOutcome::Failed);
  ASSERT_EQ(t.dialogs.errors.size(), 1);
  EXPECT_TRUE(t.dialogs.errors[0].contains(QStringLiteral("Переустановите пакет"))) << t.dialogs.errors[0].toStdString();
  // No file at all may be left: neither an unfinished copy nor a "started" file from a launcher
  // that ran after all.
  EXPECT_TRUE(QDir(game).entryList(QDir::Files).isEmpty());
}

TEST(GameFolderStartTest, ALauncherThatCannotStartIsTold) {
  TStarterWorld t;
  const QString game = t.MakeGameFolder(QStringLiteral("game"));
  t.Remember(game);
  TStarterWorld::WriteExecutable(game + QStringLiteral("/launcher"), "not a program");
  // Takes away the execute permission that WriteExecutable gave. The file still exists, so it
  // counts as the folder's launcher, and the start itself has to fail and be reported; the
  // packaged launcher must not step in.
  ASSERT_TRUE(QFile::setPermissions(game + QStringLiteral("/launcher"), QFile::ReadOwner | QFile::WriteOwner));
  EXPECT_EQ(t.Start(), TStartOutcome::Failed);
  ASSERT_EQ(t.dialogs.errors.size(), 1);
  EXPECT_TRUE(t.dialogs.errors[0].contains(QStringLiteral("Не удалось запустить лаунчер"))) << t.dialogs.errors[0].toStdString();
}

}  // namespace
