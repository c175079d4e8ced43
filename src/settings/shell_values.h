#pragma once
// The shell's shared values: where the launcher lives, its own version, and
// the options read from launcher.ini at start.

#include <QString>

#include <atomic>

// Folder of the launcher executable with a trailing backslash, in the
// launcher's own path form. Set once at start (tests point it at a temporary
// folder); everything the launcher reads or writes lies under it.
inline QString LauncherDir;

// The game client's folder, relative to LauncherDir.
inline const QString ClientFolder = QStringLiteral("element\\");

// The launcher's own version, compared with the one the update server announces.
extern const QString LauncherVersion;

// Version number of the installed client update (Options/Version).
inline std::atomic<int> ClientVersion{1};

// Latest update version announced by the update server; -1 while unknown.
inline std::atomic<int> ServerVersion{-1};

// Launcher version announced by the update server; 0 until one is known.
inline std::atomic<int> ServerLauncherVer{0};

// Trace lines go to launcher.log (Options/Debug is exactly 1).
inline std::atomic<bool> DebugMode{false};

// The other options of launcher.ini, as read at start. Each is written back to
// the file by the operation that changes it, at the moment it changes.
struct TLauncherOptions {
  int TestVersion = 0;      // not 0: take this as the server's version, ask nothing
  int GuildIconVer = 0;     // version of the installed guild icons
  int FirstRun = 0;         // above 0: no full check has run yet
  int CheckFails = 0;       // not 0: the last full check did not end normally
  int CheckResume = 0;      // above 0: where a stopped full check goes on
  // The announced launcher version whose published file a self-update last
  // put in the game folder (InstalledLauncherVer): no launcher is fetched
  // again for an announcement it is not below.
  int InstalledLauncherVer = 0;
  QString HandInstallDir;   // start folder of the manual installation's folder chooser
  bool HandInstall = false; // the manual installation button is shown
  QString WineCommand;      // runner of the Windows game client on other systems
  // Where the main window looks: the game server its status shows (port
  // 29000), the news page it embeds and the pages its web buttons open.
  QString GameServerAddress;
  QString NewsPageUrl;
  QString SiteUrl;
  QString ForumUrl;
  QString RegistrationUrl;
  QString AccountUrl;
  // The guild icon service: scheme and host that the guild icon version,
  // atlas and index are fetched from.
  QString GuildIconService;
};

inline TLauncherOptions Options;
