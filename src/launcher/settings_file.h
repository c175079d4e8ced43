#pragma once
// launcher.ini next to the launcher: the writers that put one changed setting
// on disk at the moment it changes.

#include <QString>

// LauncherDir + "launcher.ini".
QString SettingsFilePath();

// Writes one key of launcher.ini as decimal text; the change is on disk when
// the call returns. Raises EIniFileError ("Unable to write to <path>") when
// the file cannot be written; the file is then left as it was.
void IniWriteInteger(const QString& section, const QString& key, int value);

// The same for a text value.
void IniWriteString(const QString& section, const QString& key, const QString& value);
