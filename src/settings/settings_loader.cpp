#include "settings/settings_loader.h"

#include "descriptor/descriptor_text.h"
#include "descriptor/server_address.h"
#include "platform/file_system.h"
#include "settings/ini_file.h"
#include "settings/launcher_session.h"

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

// A text option that may not be empty: a missing or empty key gives the
// default.
QString ReadNonEmpty(const TIniFile& file, const QString& key, const QString& defaultValue) {
  // An absent key and one with nothing but blanks after '=' both arrive here as an empty string,
  // so one test covers both.
  const QString value = file.ReadString(OptionsSection, key, QString());
  return value.isEmpty() ? defaultValue : value;
}

void ReadAddresses(const TIniFile& file, TLauncherOptions& options) {
  options.GameServerAddress = ReadNonEmpty(file, QStringLiteral("GameServerAddress"), DefaultGameServerAddress);
  options.NewsPageUrl = ReadNonEmpty(file, QStringLiteral("NewsPageUrl"), DefaultNewsPageUrl);
  options.SiteUrl = ReadNonEmpty(file, QStringLiteral("SiteUrl"), DefaultSiteUrl);
  options.ForumUrl = ReadNonEmpty(file, QStringLiteral("ForumUrl"), DefaultForumUrl);
  options.RegistrationUrl = ReadNonEmpty(file, QStringLiteral("RegistrationUrl"), DefaultRegistrationUrl);
  options.AccountUrl = ReadNonEmpty(file, QStringLiteral("AccountUrl"), DefaultAccountUrl);
  options.GuildIconService = ReadNonEmpty(file, QStringLiteral("GuildIconService"), DefaultGuildIconService);
}

void ReadUpdateKeys(const TIniFile& file, TLauncherOptions& options) {
  const QString words = file.ReadString(OptionsSection, QStringLiteral("UpdateKey"), QString()).trimmed();
  // UpdateKeySet counts faults as well as keys, so a word left from an earlier load would pass for
  // a configured key.
  options.UpdateKeyFaults.clear();
  options.UpdateKeys = signing::ReadPublicKeyList(words, options.UpdateKeyFaults);
  // Read as text because ReadInteger stops at 32 bits: 4102444800 would come back as its default.
  // Text that is no number gives 0.
  options.VersionSignedAt =
      file.ReadString(OptionsSection, QStringLiteral("VersionSignedAt"), QString()).trimmed().toLongLong();
}

void ReadOptions(const TIniFile& file, TLauncherSession& session) {
  TLauncherOptions& options = session.options;
  session.clientVersion = file.ReadInteger(OptionsSection, QStringLiteral("Version"), 1);
  options.TestVersion = file.ReadInteger(OptionsSection, QStringLiteral("TestVersion"), 0);
  options.GuildIconVer = file.ReadInteger(OptionsSection, QStringLiteral("GuildIconVer"), 0);
  options.FirstRun = file.ReadInteger(OptionsSection, QStringLiteral("FirstRun"), 0);
  options.CheckFails = file.ReadInteger(OptionsSection, QStringLiteral("CheckFails"), 0);
  options.CheckResume = file.ReadInteger(OptionsSection, QStringLiteral("CheckResume"), 0);
  options.FirstInstall = file.ReadInteger(OptionsSection, QStringLiteral("FirstInstall"), 0);
  options.InstalledLauncherVer = file.ReadInteger(OptionsSection, QStringLiteral("InstalledLauncherVer"), 0);
  session.debugMode = file.ReadInteger(OptionsSection, QStringLiteral("Debug"), 0) == 1;
  // A debug run's launcher.log holds the lines of this run only.
  if (session.debugMode) platform::DeleteFileAt(session.LogFilePath());
  options.HandInstallDir = file.ReadString(OptionsSection, QStringLiteral("HandInstallDir"), QString());
  options.HandInstall = file.ReadInteger(OptionsSection, QStringLiteral("HandInstall"), 0) == 1;
  options.WineCommand = ReadNonEmpty(file, QStringLiteral("WineCommand"), DefaultWineCommand);
  const int stallSeconds = file.ReadInteger(OptionsSection, QStringLiteral("StallSeconds"), 30);
  options.StallSeconds = stallSeconds > 0 ? stallSeconds : 30;
  ReadAddresses(file, options);
  ReadUpdateKeys(file, options);
}

// Needs a count of at least 1, since the end of the function indexes the list; LoadSettings
// returns before this call otherwise.
void ReadServers(const TIniFile& file, int count, TServerList& servers) {
  QList<TUpdateServer>& list = servers.list;
  list.clear();
  list.reserve(count);
  // Keys count from 1 and the list from 0, so UpdateServerHost_1 lands in list[0]. A number
  // missing from the file still gets an entry, which keeps later servers at their own index.
  for (int n = 1; n <= count; ++n) {
    const QString number = QString::number(n);
    // The default stands in for an absent key only; a key present with an empty value stays empty.
    list.append({CompleteServerAddress(
                     file.ReadString(ServersSection, QStringLiteral("UpdateServerHost_") + number, DefaultServer)),
                 file.ReadString(ServersSection, QStringLiteral("UpdateServerName_") + number, DefaultServer)});
  }
  int current = file.ReadInteger(ServersSection, QStringLiteral("CurrentServer"), 1);
  // With three servers, CurrentServer=3 selects index 2, while 0 or 4 falls back to the first
  // server, index 0.
  if (current < 1 || current > count) current = 1;
  servers.currentIndex = current - 1;
  // Takes the address from the list, where it has already been through CompleteServerAddress.
  servers.SetUrl(list[servers.currentIndex].IP);
}

}  // namespace

bool LoadSettings(TLauncherSession& session) {
  const TIniFile file(session.SettingsFilePath());
  ReadOptions(file, session);
  const int count = file.ReadInteger(ServersSection, QStringLiteral("ServerCount"), 0);
  // Covers a missing, malformed, zero or negative count. The server state is reset so that nothing
  // from an earlier load stays selected.
  if (count <= 0) {
    session.servers.list.clear();
    session.servers.currentIndex = 0;
    session.servers.SetUrl(QString());
    return false;
  }
  // Servers numbered above MaxServerCount are ignored, and a CurrentServer that points at one of
  // them falls back to the first.
  ReadServers(file, std::min(count, MaxServerCount), session.servers);
  return true;
}
