#include "starter/game_folder_start.h"

#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "settings/launcher_session.h"
#include "starter/remembered_game_folder.h"
#include "starter/starter_dialogs.h"
#include "update/self_update.h"
#include "update/stranded_launcher.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace {

const QString kSettingsName = QStringLiteral("launcher.ini");

bool IsEmptyFolder(const QString& folder) {
  const QDir dir(folder);
  return dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A folder the player picks: a game folder, or an empty one that the
// package's settings make a new game folder. Set: why it is neither.
std::optional<QString> FolderRefusal(const TStarterSetup& setup, const QString& folder) {
  if (IsGameFolder(folder)) return std::nullopt;
  const bool settingsPackaged = platform::FileExists(setup.packagedSettings);
  if (settingsPackaged && IsEmptyFolder(folder)) return std::nullopt;
  const QString refusal =
      QStringLiteral("В папке «%1» нет папки element, это не папка игры.\n").arg(QDir::toNativeSeparators(folder));
  if (settingsPackaged)
    return refusal + QStringLiteral("Выберите папку игры, в которой лежит папка element, "
                                    "или пустую папку, чтобы установить игру в неё.");
  return refusal + QStringLiteral("Выберите папку игры: ту, в которой лежит папка element или launcher.ini.");
}

// The remembered folder while it is still a game folder; otherwise the one
// the player picks (remembered from now on), or nothing when they cancel.
std::optional<QString> ChooseGameFolder(const TStarterSetup& setup, TStarterDialogs& dialogs) {
  const QString remembered = setup.remembered.Read();
  if (!remembered.isEmpty() && IsGameFolder(remembered)) return remembered;
  QString startFolder = remembered.isEmpty() ? setup.firstQuestionFolder : remembered;
  for (;;) {
    const std::optional<QString> answer = dialogs.AskGameFolder(startFolder);
    if (!answer) return std::nullopt;
    const std::optional<QString> refusal = FolderRefusal(setup, *answer);
    if (!refusal) {
      setup.remembered.Remember(*answer);
      return answer;
    }
    dialogs.ShowError(*refusal);
    startFolder = *answer;
  }
}

// Copies the packaged file `packaged` to `target` under a temporary name
// first, so an interrupted copy never leaves a broken file for the next
// start; `what` names it for the player.
bool PutPackagedFile(const QString& packaged, const QString& target, const QString& what, TStarterDialogs& dialogs) {
  try {
    platform::ReplaceFileDurably(target, [&packaged](const QString& temporary) {
      platform::DeleteLeftoverFile(temporary);
      if (!QFile::copy(packaged, temporary) || !platform::CopyExecutePermissions(packaged, temporary))
        throw platform::EDurableWriteError(temporary);
    });
  } catch (const std::exception&) {
    // The reasons the host gives are not in Russian; what to check is the same.
    dialogs.ShowError(QStringLiteral("Не удалось положить %1 в папку игры: %2.\n"
                                     "Проверьте, что в эту папку можно писать и на диске есть место.")
                          .arg(what, target));
    return false;
  }
  return true;
}

bool PutPackagedLauncher(const QString& packaged, const QString& target, TStarterDialogs& dialogs) {
  if (!platform::FileExists(packaged)) {
    dialogs.ShowError(QStringLiteral("Не найден лаунчер из пакета: %1.\nПереустановите пакет mirvane-launcher.")
                          .arg(packaged));
    return false;
  }
  return PutPackagedFile(packaged, target, QStringLiteral("лаунчер"), dialogs);
}

// A game folder without launcher.ini gets the one the package carries; the
// player's own settings are never replaced.
bool PutPackagedSettings(const QString& packaged, const QString& gameFolder, TStarterDialogs& dialogs) {
  const QString target = platform::NativePath(QDir(gameFolder).filePath(kSettingsName));
  if (platform::FileExists(target) || !platform::FileExists(packaged)) return true;
  return PutPackagedFile(packaged, target, kSettingsName, dialogs);
}

}  // namespace

bool IsGameFolder(const QString& folder) {
  const QDir dir(folder);
  return platform::DirectoryExists(dir.filePath(QStringLiteral("element"))) ||
         platform::FileExists(dir.filePath(kSettingsName));
}

TStartOutcome StartGameFolderLauncher(const TStarterSetup& setup, TStarterDialogs& dialogs) {
  const std::optional<QString> gameFolder = ChooseGameFolder(setup, dialogs);
  if (!gameFolder) return TStartOutcome::Cancelled;
  TLauncherSession session;
  session.launcherDir = QDir::toNativeSeparators(*gameFolder + QLatin1Char('/'));
  // A launcher that a cut-off self-update left as ".old" is newer than the
  // packaged one: it goes back in place before the folder counts as having
  // none.
  RestoreStrandedLauncher(session);
  // The same name the launcher's self-update keeps.
  const QString launcher = platform::NativePath(InstalledLauncherPath(session));
  if (!platform::FileExists(launcher) && !PutPackagedLauncher(setup.packagedLauncher, launcher, dialogs))
    return TStartOutcome::Failed;
  if (!PutPackagedSettings(setup.packagedSettings, *gameFolder, dialogs)) return TStartOutcome::Failed;
  if (platform::ShellOpen(launcher, QString(), *gameFolder, QString()) > platform::LastShellError)
    return TStartOutcome::Started;
  dialogs.ShowError(QStringLiteral("Не удалось запустить лаунчер %1.\nПроверьте, что это исполняемый файл.")
                        .arg(launcher));
  return TStartOutcome::Failed;
}
