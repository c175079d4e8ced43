#pragma once
// The first installation: a game folder with a server list but without the
// game client gets the whole client, through the full check against the
// server's md5files.list, which fetches every file it finds missing.

#include "net/operation_context.h"

#include <QString>

#include <cstdint>
#include <optional>

class TLauncherSession;

// Whether the game client is not there, or not yet whole: the client folder
// element\ holds none of the client's archives (or does not exist), or a
// first installation began and has not ended (FirstInstall in launcher.ini).
// A client that has even one archive is there, however damaged: the update
// and the full check repair it.
bool ClientMissing(const TLauncherSession& session);

// What a first installation downloads from the current server: the packed
// sizes of every client file of the signed release, or without one what
// version.ini tells (FullClientBytes); none when nothing tells it.
std::optional<int64_t> FullClientDownloadBytes(const TLauncherSession& session);

// "Клиент игры не найден: будет загружена полная версия, 4,5 ГБ.", the size
// as FullClientDownloadBytes tells it, or without it when nothing does.
QString FirstInstallationText(const TLauncherSession& session);

// Says what the first installation downloads, asks, and installs the whole
// client with the full check; a stopped or killed installation goes on at the
// next update run. True when the client is complete: only then is its version
// recorded (by the check) and FirstInstall cleared.
bool InstallWholeClient(const TOperationContext& context);
