#pragma once
// Reinstalling the guild icons on the player's request.

// After the player confirms, installs the guild icon service's current files
// under the version already recorded. An explicit request, so a failed
// download is offered again as any other. True when the icons were
// installed; with GuildIconService=off the player is told the service is
// switched off.
struct TOperationContext;

bool ReinstallGuildIcons(const TOperationContext& context);
