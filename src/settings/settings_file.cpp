#include "settings/settings_file.h"

#include "settings/ini_file.h"
#include "settings/shell_values.h"

QString SettingsFilePath() { return LauncherDir + QStringLiteral("launcher.ini"); }

void IniWriteInteger(const QString& section, const QString& key, int value) {
  IniWriteString(section, key, QString::number(value));
}

void IniWriteString(const QString& section, const QString& key, const QString& value) {
  IniWriteStrings(section, {{key, value}});
}

void IniWriteStrings(const QString& section, const TIniValues& values) {
  // Read the file afresh for every write, so it changes only its own lines.
  TIniFile file(SettingsFilePath());
  for (const auto& [key, value] : values) file.SetString(section, key, value);
  file.Save();
}
