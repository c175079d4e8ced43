#pragma once
// Reading launcher.ini at start into the in-memory settings.

// The most update servers the launcher takes from the file. A larger
// ServerCount can only come from a damaged file and would exhaust memory.
inline constexpr int MaxServerCount = 1000;

// Reads launcher.ini (missing file, section or key: the defaults) into
// ClientVersion, DebugMode, Options, ServerList, CurrentServerIndex and
// UpdateUrl. With Debug exactly 1 the old launcher.log is deleted.
//
// Returns false when the file names no update server: the player has then
// been told "Сервера обновлений не найдены" and the launcher is closing. On
// true the window fills its server box from ServerList, selects
// CurrentServerIndex, shows the manual installation button when
// Options.HandInstall is set and starts its folder chooser in
// Options.HandInstallDir.
bool LoadSettings();
