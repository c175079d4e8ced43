#pragma once
// Reading launcher.ini at start into the in-memory settings.

// Reads launcher.ini (missing file, section or key: the defaults) into
// ClientVersion, DebugMode, Options, ServerList, CurrentServerIndex and
// CurrentUpdateUrl(). With Debug exactly 1 the old launcher.log is deleted.
//
// Returns false when the file names no update server (the server list is
// then empty). On true the window fills its server box from ServerList, selects
// CurrentServerIndex, shows the manual installation button when
// Options.HandInstall is set and starts its folder chooser in
// Options.HandInstallDir.
bool LoadSettings();
