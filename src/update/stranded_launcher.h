#pragma once
// Putting back a launcher that a self-update was cut off from.
//
// Where the system cannot swap two names in one step, the self-update moves
// the launcher aside to its ".old" and then the new one into its place; a
// kill between the two leaves the game folder without its launcher. Every
// start of the launcher's programs (the window, mirvane-cli, the package's
// start command) calls this first, before anything else reads the folder.

class TLauncherSession;

// When the game folder's launcher (InstalledLauncherPath) is missing and its
// ".old" is there, renames that back into place and notes it in
// launcher.log; true when it did. Works under the game folder's lock; when
// another program holds that lock, it is the one that may be in the middle of
// the replacement, and nothing is touched.
bool RestoreStrandedLauncher(const TLauncherSession& session);
