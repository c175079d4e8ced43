// mirvane-launcher: how a player of the Linux package starts the launcher.
// The launcher lives in the game folder and replaces itself there, so this
// command only finds the game folder, gives it a launcher (and the package's
// launcher.ini) the first time, and starts that launcher; then it ends.

#include "platform/single_copy_lock.h"
#include "starter/game_folder_start.h"
#include "starter/remembered_game_folder.h"
#include "starter/starter_windows.h"
#include "windows/launcher_application.h"
#include "windows/standard_texts.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTranslator>

int main(int argc, char** argv) {
  // The game folder's lock, taken to put back a launcher left aside, is kept
  // where the launcher's own programs keep it.
  SettleRuntimeFolder();
  QApplication app(argc, argv);
  app.setApplicationName(TLauncherApplication::Title);
  app.setDesktopFileName(QStringLiteral("mirvane-launcher"));
  QTranslator standardTexts;
  InstallRussianStandardTexts(standardTexts);

  // ~/.config/mirvane-launcher/mirvane-launcher.ini (or $XDG_CONFIG_HOME).
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("mirvane-launcher"),
                     QStringLiteral("mirvane-launcher"));
  TRememberedGameFolder remembered(settings);
  // The package puts the launcher at this place relative to this program.
  const QString packaged = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                           QStringLiteral(MIRVANE_PACKAGED_LAUNCHER));
  // And the operator's launcher.ini, when the package carries one.
  const QString settingsFile = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                               QStringLiteral(MIRVANE_PACKAGED_SETTINGS));
  const TStarterSetup setup{remembered, packaged, settingsFile, QDir::homePath()};
  TStarterWindows windows;
  return StartGameFolderLauncher(setup, windows) == TStartOutcome::Failed ? 1 : 0;
}
