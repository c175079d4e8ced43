#include "operations/reinstall_guild_icons.h"

#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "settings/shell_values.h"
#include "update/guild_icons.h"

bool ReinstallGuildIcons() {
  if (GuildIconServiceOff()) {
    ShowMessage(QStringLiteral("Сервис значков кланов отключён в launcher.ini: GuildIconService=off."));
    return false;
  }
  if (!AskOkCancel(QStringLiteral("Обновить значки кланов?"))) return false;
  Cancelled = false;
  const TCommandsBusy busy;
  // The label shows the versions again, however the refresh ended.
  const struct TLabelAfter {
    ~TLabelAfter() { RefreshVersionLabel(); }
  } label;
  return RefreshIcons(Options.GuildIconVer, TRetry::AskPlayer) == TRefreshResult::Installed;
}
