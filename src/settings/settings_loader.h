#pragma once
// Reading launcher.ini at start into the session.

class TLauncherSession;

// Reads the session's launcher.ini (missing file, section or key: the
// defaults) into its client version, debug mode, options and server list,
// the current server and its address included. With Debug exactly 1 the old
// launcher.log is deleted.
//
// Returns false when the file names no update server (the server list is
// then empty). On true the window fills its server box from the list, selects
// the current server, shows the manual installation button when
// options.HandInstall is set and starts its folder chooser in
// options.HandInstallDir.
bool LoadSettings(TLauncherSession& session);
