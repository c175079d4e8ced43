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

// The remembered folder while it is still a game folder; otherwise the one
// the player picks (remembered from now on), or nothing when they cancel.
std::optional<QString> ChooseGameFolder(const TStarterSetup& setup, TStarterDialogs& dialogs) {
  const QString remembered = setup.remembered.Read();
  if (!remembered.isEmpty() && IsGameFolder(remembered)) return remembered;
  QString startFolder = remembered.isEmpty() ? setup.firstQuestionFolder : remembered;
  for (;;) {
    const std::optional<QString> answer = dialogs.AskGameFolder(startFolder);
    if (!answer) return std::nullopt;
    if (IsGameFolder(*answer)) {
      setup.remembered.Remember(*answer);
      return answer;
    }
    dialogs.ShowError(QStringLiteral("В папке «%1» нет папки element, это не папка игры.\n"
                                     "Выберите папку игры: ту, в которой лежит папка element.")
                          .arg(QDir::toNativeSeparators(*answer)));
    startFolder = *answer;
  }
}

// Copies the packaged launcher to `target` under a temporary name first, so
// an interrupted copy never leaves a broken launcher for the next start.
bool PutPackagedLauncher(const QString& packaged, const QString& target, TStarterDialogs& dialogs) {
  if (!platform::FileExists(packaged)) {
    dialogs.ShowError(QStringLiteral("Не найден лаунчер из пакета: %1.\nПереустановите пакет mirvane-launcher.")
                          .arg(packaged));
    return false;
  }
  try {
    platform::ReplaceFileDurably(target, [&packaged](const QString& temporary) {
      platform::DeleteLeftoverFile(temporary);
      if (!QFile::copy(packaged, temporary) || !platform::CopyExecutePermissions(packaged, temporary))
        throw platform::EDurableWriteError(temporary);
    });
  } catch (const std::exception&) {
    // The reasons the host gives are not in Russian; what to check is the same.
    dialogs.ShowError(QStringLiteral("Не удалось положить лаунчер в папку игры: %1.\n"
                                     "Проверьте, что в эту папку можно писать и на диске есть место.")
                          .arg(target));
    return false;
  }
  return true;
}

}  // namespace

bool IsGameFolder(const QString& folder) {
  return platform::DirectoryExists(QDir(folder).filePath(QStringLiteral("element")));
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
  if (platform::ShellOpen(launcher, QString(), *gameFolder, QString()) > platform::LastShellError)
    return TStartOutcome::Started;
  dialogs.ShowError(QStringLiteral("Не удалось запустить лаунчер %1.\nПроверьте, что это исполняемый файл.")
                        .arg(launcher));
  return TStartOutcome::Failed;
}
