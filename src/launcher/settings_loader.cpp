/*
 * Fills the program-wide settings from launcher.ini, options first and then the update servers.
 * LoadSettings reads the server count and either hands it, capped, to ReadServers or empties the
 * server state, tells the player and closes the launcher. The options are already set by then,
 * even when the result is false.
 */
#include "launcher/settings_loader.h"

#include "launcher/ini_file.h"
#include "launcher/settings_file.h"
#include "launcher/shell_globals.h"
#include "launcher/update_servers.h"
#include "platform/file_system.h"
#include "ui/dialogs.h"
#include "ui/log_file.h"
#include "ui/operation_control.h"

#include <algorithm>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString ServersSection = QStringLiteral("UpdateServers");
const QString DefaultServer = QStringLiteral("localhost");
const QString DefaultWineCommand = QStringLiteral("wine");

void ReadOptions(const TIniFile& file) {
  ClientVersion = file.ReadInteger(OptionsSection, QStringLiteral("Version"), 1);
  Options.TestVersion = file.ReadInteger(OptionsSection, QStringLiteral("TestVersion"), 0);
  Options.GuildIconVer = file.ReadInteger(OptionsSection, QStringLiteral("GuildIconVer"), 0);
  Options.FirstRun = file.ReadInteger(OptionsSection, QStringLiteral("FirstRun"), 0);
  Options.CheckFails = file.ReadInteger(OptionsSection, QStringLiteral("CheckFails"), 0);
  // Only the value 1 turns debug mode on; other numbers count as off.
  DebugMode = file.ReadInteger(OptionsSection, QStringLiteral("Debug"), 0) == 1;
  // A debug run's launcher.log holds the lines of this run only.
  if (DebugMode) platform::DeleteFileAt(LogFilePath());
  Options.HandInstallDir = file.ReadString(OptionsSection, QStringLiteral("HandInstallDir"), QString());
  Options.HandInstall = file.ReadInteger(OptionsSection, QStringLiteral("HandInstall"), 0) == 1;
  Options.WineCommand = file.ReadString(OptionsSection, QStringLiteral("WineCommand"), DefaultWineCommand);
  // Replaces an empty command whatever the reason for it, so WineCommand is not empty after
  // loading.
  if (Options.WineCommand.isEmpty()) Options.WineCommand = DefaultWineCommand;
}

// `count` must be at least 1, because the last step takes an element of the list without checking
// that there is one.
void ReadServers(const TIniFile& file, int count) {
  ServerList.clear();
  ServerList.reserve(count);
  for (int n = 1; n <= count; ++n) {
    const QString number = QString::number(n);
    // For n = 2 the keys are UpdateServerHost_2 and UpdateServerName_2. A missing key yields the
    // default, and the entry still takes its place, so list positions keep matching the numbers in
    // the file.
    ServerList.append({file.ReadString(ServersSection, QStringLiteral("UpdateServerHost_") + number, DefaultServer),
                       file.ReadString(ServersSection, QStringLiteral("UpdateServerName_") + number, DefaultServer)});
  }
  int current = file.ReadInteger(ServersSection, QStringLiteral("CurrentServer"), 1);
  // The file counts servers from 1 and the list from 0: with five servers, CurrentServer 3 gives
  // index 2, while 0 or 6 falls back to the first server.
  if (current < 1 || current > count) current = 1;
  CurrentServerIndex = current - 1;
  UpdateUrl = ServerList[CurrentServerIndex].IP;
}

}  // namespace

bool LoadSettings() {
  const TIniFile file(SettingsFilePath());
  ReadOptions(file);
  const int count = file.ReadInteger(ServersSection, QStringLiteral("ServerCount"), 0);
  if (count <= 0) {
    // Emptied so that the address and index of an earlier load do not outlive a file that names no
    // servers.
    ServerList.clear();
    CurrentServerIndex = 0;
    UpdateUrl.clear();
    ShowMessage(QStringLiteral("Сервера обновлений не найдены"));
    CloseLauncher();
    return false;
  }
  // Entries beyond MaxServerCount are not read, and a CurrentServer pointing at one of them
  // selects the first server.
  ReadServers(file, std::min(count, MaxServerCount));
  return true;
}
