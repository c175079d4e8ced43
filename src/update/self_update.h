#pragma once
// Replacing the running launcher with the newer one the update server
// publishes as "launcher.exe": download it next to the launcher as
// "launcher.exe.new", check it is big enough to be a launcher, move the running
// executable aside to its own path + ".old", put the new file in its place and
// start it. The new launcher deletes the ".old" file at its start.
//
// Where the new file goes differs by system, because the server publishes one
// file under one name:
//   - on Windows it becomes the launcher folder's "launcher.exe", the
//   launcher's
//     standard name, whatever name the running copy has;
//   - elsewhere it takes the running executable's own path, so a launcher
//     installed under another name (a Linux build is not called
//     "launcher.exe") keeps that name and whatever starts it finds it again.
//
// A failed step never leaves the player without a launcher: the new file is
// given its run permission and forced to disk before any rename; when it
// cannot be put in place, or does not start, the moved executable is put
// back. The ".old" file stays until the new launcher has started and removed
// it. Nor does a kill: where the system can swap two names in one step, the
// launcher's name always holds a whole program (the old one, then the new
// one); where it cannot, the name is empty only while ".old" holds the
// program that ran until then, and the next start of any of the launcher's
// programs puts it back (RestoreStrandedLauncher).
//
// launcher.ini remembers the announced version whose published file is in
// place (InstalledLauncherVer). A server that announces a version newer than
// the file it publishes would otherwise have the new launcher, which still
// calls itself older, fetch, swap and restart for ever; a published file
// byte for byte the one in place is not taken either.
//
// The terminal front end is no launcher that could be replaced while it runs:
// it puts the new launcher in place of the window program in the game folder
// and starts nothing (ReplaceInstalledLauncher).

#include <QString>

#include <cstdint>

class TLauncherSession;
struct TOperationContext;

enum class TSelfUpdateOutcome {
  Failed,            // the launcher is as it was; the reason is in the log
  Started,           // the new launcher is in place and was started: the caller ends the
                     // program
  Installed,         // the new launcher is in place, nothing was started
  AlreadyInstalled,  // the launcher in place is byte for byte the published one
  NoLauncher,        // there is no launcher in the game folder to replace
  Refused,           // the published launcher's signature did not pass: the
                     // launcher is as it was, the reason is in the log
};

// A downloaded launcher smaller than this (decimal bytes) is not taken.
inline constexpr int64_t MinimumLauncherSize = 1000000;
// A downloaded launcher larger than this is cut off as it arrives: no
// launcher program comes near it, and the disk is not the server's to fill.
inline constexpr int64_t MaxLauncherFileBytes = int64_t{256} * 1024 * 1024;

// Where the executable `ownExecutable` is moved aside while its successor takes
// over.
QString OldLauncherPath(const QString& ownExecutable);

// Where the new launcher is installed when `ownExecutable` is the running one
// (see above).
QString NewLauncherPath(const TLauncherSession& session, const QString& ownExecutable);

// The window program in the game folder: the launcher folder's
// "launcher.exe" on Windows, its "launcher" elsewhere.
QString InstalledLauncherPath(const TLauncherSession& session);

// Runs the self-update on the operation's thread (pausing the context's
// `pauses.afterLauncherDownloadMs` once the download is in).
// `ownExecutable` is the running program's full path (the launcher
// passes QCoreApplication::applicationFilePath()). Before the new launcher
// starts, this process gives up its single-copy lock; a start that fails puts
// the old launcher back (Failed). It does not end the program: on Started the
// caller does that.
TSelfUpdateOutcome SelfUpdate(const TOperationContext& context, const QString& ownExecutable);

// The argument a self-update starts its successor with, so that the new
// window can say at once which version it now is.
inline const QString ReplacedPredecessorArgument = QStringLiteral("--replaced");

// The self-update of a front end that is not the launcher program: fetches the
// published launcher and, unless `launcherFile` already is that file, puts it
// in place of `launcherFile` the same way. The file moved aside stays as
// ".old" until the window has started and removed it; while it is there, the
// launcher in place has never run, and a newer one simply replaces it. Starts
// nothing. A game folder without `launcherFile` (a player who only uses the
// terminal) gets none: NoLauncher, with a note in the log.
TSelfUpdateOutcome ReplaceInstalledLauncher(const TOperationContext& context, const QString& launcherFile);
