#include "settings/settings_loader.h"

#include "descriptor/descriptor_text.h"
#include "platform/file_system.h"
#include "settings/ini_file.h"
#include "settings/log_file.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"
#include "settings/update_servers.h"

#include <algorithm>

namespace {

const QString OptionsSection = QStringLiteral("Options");
const QString ServersSection = QStringLiteral("UpdateServers");
const QString DefaultServer = QStringLiteral("localhost");
const QString DefaultWineCommand = QStringLiteral("wine");

// The project's own addresses, for a launcher.ini that names none.
const QString DefaultGameServerAddress = QStringLiteral("game.mirvane.ru");
const QString DefaultNewsPageUrl = QStringLiteral("https://mirvane.ru/launcher.php");
const QString DefaultSiteUrl = QStringLiteral("https://mirvane.ru/");
const QString DefaultForumUrl = QStringLiteral("https://forum.mirvane.ru/");
const QString DefaultRegistrationUrl = QStringLiteral("https://account.mirvane.ru/register.php");
const QString DefaultAccountUrl = QStringLiteral("https://account.mirvane.ru/");
const QString DefaultGuildIconService = QStringLiteral("https://mirvane.ru");

// A text option that may not be empty: a missing or empty key gives the default.
QString ReadNonEmpty(const TIniFile& file, const QString& key, const QString& defaultValue) {
  const QString value = file.ReadString(OptionsSection, key, QString());
  return value.isEmpty() ? defaultValue : value;
}

void ReadAddresses(const TIniFile& file) {
  Options.GameServerAddress = ReadNonEmpty(file, QStringLiteral("GameServerAddress"), DefaultGameServerAddress);
  Options.NewsPageUrl = ReadNonEmpty(file, QStringLiteral("NewsPageUrl"), DefaultNewsPageUrl);
  Options.SiteUrl = ReadNonEmpty(file, QStringLiteral("SiteUrl"), DefaultSiteUrl);
  Options.ForumUrl = ReadNonEmpty(file, QStringLiteral("ForumUrl"), DefaultForumUrl);
  Options.RegistrationUrl = ReadNonEmpty(file, QStringLiteral("RegistrationUrl"), DefaultRegistrationUrl);
  Options.AccountUrl = ReadNonEmpty(file, QStringLiteral("AccountUrl"), DefaultAccountUrl);
  Options.GuildIconService = ReadNonEmpty(file, QStringLiteral("GuildIconService"), DefaultGuildIconService);
}

void ReadOptions(const TIniFile& file) {
  ClientVersion = file.ReadInteger(OptionsSection, QStringLiteral("Version"), 1);
  Options.TestVersion = file.ReadInteger(OptionsSection, QStringLiteral("TestVersion"), 0);
  Options.GuildIconVer = file.ReadInteger(OptionsSection, QStringLiteral("GuildIconVer"), 0);
  Options.FirstRun = file.ReadInteger(OptionsSection, QStringLiteral("FirstRun"), 0);
  Options.CheckFails = file.ReadInteger(OptionsSection, QStringLiteral("CheckFails"), 0);
  Options.CheckResume = file.ReadInteger(OptionsSection, QStringLiteral("CheckResume"), 0);
  Options.InstalledLauncherVer = file.ReadInteger(OptionsSection, QStringLiteral("InstalledLauncherVer"), 0);
  DebugMode = file.ReadInteger(OptionsSection, QStringLiteral("Debug"), 0) == 1;
  // A debug run's launcher.log holds the lines of this run only.
  if (DebugMode) platform::DeleteFileAt(LogFilePath());
  Options.HandInstallDir = file.ReadString(OptionsSection, QStringLiteral("HandInstallDir"), QString());
  Options.HandInstall = file.ReadInteger(OptionsSection, QStringLiteral("HandInstall"), 0) == 1;
  Options.WineCommand = ReadNonEmpty(file, QStringLiteral("WineCommand"), DefaultWineCommand);
  ReadAddresses(file);
}

void ReadServers(const TIniFile& file, int count) {
  ServerList.clear();
  ServerList.reserve(count);
  for (int n = 1; n <= count; ++n) {
    const QString number = QString::number(n);
    ServerList.append({file.ReadString(ServersSection, QStringLiteral("UpdateServerHost_") + number, DefaultServer),
                       file.ReadString(ServersSection, QStringLiteral("UpdateServerName_") + number, DefaultServer)});
  }
  int current = file.ReadInteger(ServersSection, QStringLiteral("CurrentServer"), 1);
  if (current < 1 || current > count) current = 1;
  CurrentServerIndex = current - 1;
  SetUpdateUrl(ServerList[CurrentServerIndex].IP);
}

}  // namespace

bool LoadSettings() {
  const TIniFile file(SettingsFilePath());
  ReadOptions(file);
  const int count = file.ReadInteger(ServersSection, QStringLiteral("ServerCount"), 0);
  if (count <= 0) {
    ServerList.clear();
    CurrentServerIndex = 0;
    SetUpdateUrl(QString());
    return false;
  }
  ReadServers(file, std::min(count, MaxServerCount));
  return true;
}
