/*
 * Checks that the service is on, asks the player, and only then touches the shared stop flag and
 * disables the commands for the refresh.
 */
#include "operations/reinstall_guild_icons.h"

#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "net/operation_context.h"
#include "update/guild_icons.h"

bool ReinstallGuildIcons(const TOperationContext& context) {
  const TLauncherSession& session = context.session;
  if (GuildIconServiceOff(session)) {
    ShowMessage(
        QStringLiteral("Сервис значков кланов отключён в launcher.ini: "
                       "GuildIconService=off."));
    return false;
  }
  if (!AskOkCancel(QStringLiteral("Обновить значки кланов?"))) return false;
  // A stop request left from an earlier operation would otherwise still stand when the refresh
  // starts.
  context.control.cancelled = false;
  const TCommandsBusy busy;
  // The label shows the versions again, however the refresh ended.
  const struct TLabelAfter {
    const TLauncherSession& session;
    // Declared after `busy`, so it is destroyed first: the label is refreshed before the busy
    // guard is released.
    ~TLabelAfter() { RefreshVersionLabel(session); }
  } label{session};
  return RefreshIcons(context, session.options.GuildIconVer, TRetry::AskPlayer) == TRefreshResult::Installed;
}
