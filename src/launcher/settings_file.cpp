#include "launcher/settings_file.h"

#include "launcher/ini_file.h"
#include "launcher/shell_globals.h"

QString SettingsFilePath() { return LauncherDir + QStringLiteral("launcher.ini"); }

void IniWriteInteger(const QString& section, const QString& key, int value) {
  IniWriteString(section, key, QString::number(value));
}

void IniWriteString(const QString& section, const QString& key, const QString& value) {
  // Read the file afresh for every key, so each write changes only its own line.
  TIniFile file(SettingsFilePath());
  file.SetString(section, key, value);
  file.Save();
}
