#pragma once
// Keeping the guild emblems current. The game draws them from an atlas
// picture and its index inside surfaces.pck; the project's guild icon service
// (the GuildIconService setting) numbers each state of them with a version.
// A refresh fetches the atlas as PNG and its index, converts the picture to
// DDS and stores both files in surfaces.pck; launcher.ini remembers the
// installed version (GuildIconVer).

#include "net/download_calls.h"

class TLauncherSession;
struct TOperationContext;

// The guild icon step of the update run: asks the service for its current
// version and refreshes the icons when it differs from the installed one.
// The icons never hold up the client update: an answer that is no version, a
// failed fetch, a refused picture or any other error is said once in the log
// (failed downloads are not offered again) and the run goes on. False only
// when the player stopped the run. With GuildIconService=off in launcher.ini
// the step does nothing.
bool GuildIconCheck(const TOperationContext& context);

// Fetches the atlas and its index and installs them as version `v`. False when
// a fetch failed or was stopped; true otherwise, also when the player kept
// the game running or the fetched files were refused (said in the log).
bool GuildIconRefresh(const TOperationContext& context, int v);

// Checks the fetched files, converts the picture and stores both in
// surfaces.pck; true when they are there and `v` is recorded as installed.
bool InstallGuildIcons(TLauncherSession& session, int v);

// GuildIconService=off in launcher.ini: the launcher leaves guild icons alone.
bool GuildIconServiceOff(const TLauncherSession& session);

// How a refresh ended.
enum class TRefreshResult { FetchFailed, GameKept, Refused, Installed };

// Fetches the atlas and its index and installs them as version `v`, asking
// the player to close a running game first; a failed fetch is offered again
// or given up as `retry` says.
TRefreshResult RefreshIcons(const TOperationContext& context, int v, TRetry retry);
