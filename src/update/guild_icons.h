#pragma once
// Keeping the guild emblems current. The game draws them from an atlas
// picture and its index inside surfaces.pck; the project's guild icon service
// (the GuildIconService setting) numbers each state of them with a version.
// A refresh fetches the atlas as PNG and its index, converts the picture to
// DDS and stores both files in surfaces.pck; launcher.ini remembers the
// installed version (GuildIconVer).

// The guild icon step of the update run: asks the service for its current
// version and refreshes the icons when it differs from the installed one.
// True when the update run goes on. Raises EVersionValueError for a short
// answer that is no number (the update run ends with its error box).
bool GuildIconCheck();

// Fetches the atlas and its index and installs them as version `v`. False when
// a fetch failed or was stopped; true otherwise, also when the player kept
// the game running or the fetched files were refused (said in the log).
bool GuildIconRefresh(int v);

// Checks the fetched files, converts the picture and stores both in
// surfaces.pck; true when they are there and `v` is recorded as installed.
bool InstallGuildIcons(int v);

// The guild icon button: after the player confirms, installs the service's
// current files under the version already recorded. True when the icons
// were installed.
bool RefreshKlanButClick();
