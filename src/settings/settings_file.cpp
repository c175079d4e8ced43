#include "settings/settings_file.h"

#include "settings/ini_file.h"
#include "settings/launcher_session.h"

void IniWriteInteger(const TLauncherSession& session, const QString& section, const QString& key, int value) {
  IniWriteString(session, section, key, QString::number(value));
}

void IniWriteString(const TLauncherSession& session, const QString& section, const QString& key, const QString& value) {
  IniWriteStrings(session, section, {{key, value}});
}

void IniWriteStrings(const TLauncherSession& session, const QString& section, const TIniValues& values) {
  // Read the file afresh for every write, so it changes only its own lines.
  TIniFile file(session.SettingsFilePath());
  for (const auto& [key, value] : values) file.SetString(section, key, value);
  file.Save();
}
