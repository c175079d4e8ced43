#pragma once
// The start of a launcher session, the same in the window and the terminal:
// launcher.ini read, and the game client's folder where it belongs.

class TLauncherSession;
struct TOperationControl;

// Reads launcher.ini (LoadSettings). Without an update server the player is
// told "Сервера обновлений не найдены", the launcher closes, and the result
// is false.
bool LoadSettingsOrClose(TLauncherSession& session, TOperationControl& control);

// True when the client folder lies beside the launcher, or when it does not
// but launcher.ini names update servers: the update run then installs the
// whole client. Otherwise the player is told that the launcher seems to be
// installed in the wrong folder, and the result is false (the caller decides
// whether to close).
bool ClientFolderFound(const TLauncherSession& session);
