#pragma once
// What one run of a launcher program knows: the folder it lives in, the
// versions of the client and of the server, and the options and update
// servers of launcher.ini. Each program's main creates one session and hands
// it to every operation; a test makes its own.

#include "settings/update_servers.h"
#include "signing/minisign_key.h"
#include "signing/release_manifest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// The options of launcher.ini, as read at start. Each is written back to the
// file by the operation that changes it, at the moment it changes.
struct TLauncherOptions {
  int TestVersion = 0;   // not 0: take this as the server's version, ask nothing
  int GuildIconVer = 0;  // version of the installed guild icons
  int FirstRun = 0;      // above 0: no full check has run yet
  int CheckFails = 0;    // not 0: the last full check did not end normally
  int CheckResume = 0;   // above 0: where a stopped full check goes on
  int FirstInstall = 0;  // not 0: a first installation of the client began and has not ended
  // The announced launcher version whose published file a self-update last
  // put in the game folder (InstalledLauncherVer): no launcher is fetched
  // again for an announcement it is not below.
  int InstalledLauncherVer = 0;
  QString HandInstallDir;    // start folder of the manual installation's folder
                             // chooser
  bool HandInstall = false;  // the manual installation button is shown
  QString WineCommand;       // runner of the Windows game client on other systems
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
  // UpdateKey: the public keys (minisign's base64 lines, separated by spaces)
  // that must have signed what the update server publishes. Not set: nothing
  // is checked. Set, but no word of it a key: everything is refused.
  QList<signing::TPublicKey> UpdateKeys;
  QStringList UpdateKeyFaults;  // the words of UpdateKey that are no key
  bool UpdateKeySet() const { return !UpdateKeys.isEmpty() || !UpdateKeyFaults.isEmpty(); }
  // VersionSignedAt: when the newest version.ini taken with a valid signature
  // was signed (seconds since 1970); an older one is refused.
  qint64 VersionSignedAt = 0;
  // StallSeconds: an answer that brings less than 1 KiB in this many seconds
  // has stalled, and is given up (and continued at the next attempt).
  int StallSeconds = 30;
};

class TLauncherSession {
 public:
  // Folder of the launcher executable with a trailing separator, in the
  // launcher's own path form; everything the launcher reads or writes lies
  // under it. Set once by main, before anything else reads it.
  QString launcherDir;

  // Version number of the installed client update (Options/Version).
  std::atomic<int> clientVersion{1};
  // Latest update version announced by the update server; -1 while unknown.
  std::atomic<int> serverVersion{-1};
  // Launcher version announced by the update server; 0 until one is known.
  std::atomic<int> serverLauncherVer{0};
  // Trace lines go to launcher.log (Options/Debug is exactly 1).
  std::atomic<bool> debugMode{false};

  // Read at start; an operation that changes one writes it back at once.
  TLauncherOptions options;

  // The update servers of launcher.ini and the one in use.
  TServerList servers;

  // The release the current server's signed version.ini names, as its
  // manifest was taken by the version check: the digests and sizes of
  // exactly what this release publishes (Published, PackedSize). Empty
  // without UpdateKey, with TestVersion, and before the version check has
  // taken one; each version check sets it anew. Written only by the version
  // check on the operation's thread, before any later step of the operation
  // (or a thread that step starts) reads it; one operation runs at a time.
  std::shared_ptr<const signing::TReleaseManifest> release;

  // What the whole client packs to on the current server, as its version.ini
  // tells (FullClientBytes); none when it tells nothing. Set by each version
  // check, like `release`.
  std::optional<int64_t> announcedClientBytes;

  // The game client's program, as the process list names it. A test that
  // stands in a game of its own names it otherwise, so that test programs
  // running side by side never take each other's stand-ins for the game.
  QString gameImageName = QStringLiteral("elementclient.exe");

  // launcherDir + "launcher.ini" and + "launcher.log".
  QString SettingsFilePath() const { return launcherDir + QStringLiteral("launcher.ini"); }
  QString LogFilePath() const { return launcherDir + QStringLiteral("launcher.log"); }

  // Appends a record to launcher.log (WriteLog), whole, whichever thread
  // calls; Trace only in debug mode.
  bool Log(const QString& text) const;
  void Trace(const QString& text) const;

 private:
  mutable std::mutex logGuard_;
};

// The most a fetch of the published file `name` (an update list,
// md5files.list, launcher.exe) takes: its size in the signed release when
// there is one that names it, `documented` otherwise.
int64_t PublishedFileBound(const TLauncherSession& session, const QString& name, int64_t documented);

// The most a fetch of the client file the server keeps at `serverPath` takes:
// its packed size in the signed release, `formatLimit` without a release.
// None when there is a release that does not publish it: the file is no
// part of what was signed.
std::optional<int64_t> ClientFileBound(const TLauncherSession& session, const QString& serverPath,
                                       int64_t formatLimit);
