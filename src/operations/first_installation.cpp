#include "operations/first_installation.h"

#include "catalog/client_archives.h"
#include "engine/pck_templates.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/progress_text.h"
#include "operations/check_whole_client.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"
#include "settings/settings_file.h"
#include "settings/shell_values.h"
#include "update/guild_icons.h"

namespace {

void SetFirstInstall(TLauncherSession& session, int value) {
  IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("FirstInstall"), value);
  session.options.FirstInstall = value;
}

}  // namespace

bool ClientMissing(const TLauncherSession& session) {
  if (session.options.FirstInstall != 0) return true;
  for (const char* name : ClientArchiveNames)
    if (platform::FileExists(ArchivePath(session.launcherDir, QString::fromLatin1(name), QStringLiteral(".pck"))))
      return false;
  return true;
}

std::optional<int64_t> FullClientDownloadBytes(const TLauncherSession& session) {
  if (const std::shared_ptr<const signing::TReleaseManifest> release = session.release) {
    int64_t total = 0;
    for (const signing::TPackedFile& file : release->PackedFiles()) total += file.size;
    return total;
  }
  return session.announcedClientBytes;
}

QString FirstInstallationText(const TLauncherSession& session) {
  QString text = QStringLiteral("Клиент игры не найден: будет загружена полная версия");
  if (const std::optional<int64_t> bytes = FullClientDownloadBytes(session))
    text += QStringLiteral(", ") + ByteCountText(*bytes);
  return text + QLatin1Char('.');
}

bool InstallWholeClient(const TOperationContext& context) {
  TLauncherSession& session = context.session;
  const QString text = FirstInstallationText(session);
  AddLog(text, NoteColor, true);
  if (!AskOkCancel(text + QStringLiteral("\r\nНачать загрузку сейчас?"))) {
    AddLog(QStringLiteral("Отмена обновления"), ErrorColor, true);
    ShowStopButton(false);
    return false;
  }
  // The engine checks loose files against the real client folder, and keeps
  // its scratch file there: the folder comes first.
  if (!platform::ForceDirectories(session.launcherDir + ClientFolder)) {
    session.Log(QStringLiteral("Cannot create the client folder ") + session.launcherDir + ClientFolder);
    ShowMessage(QStringLiteral("Не удалось создать папку element в папке игры.\r\n"
                               "Проверьте, что в эту папку можно писать."));
    ShowStopButton(false);
    return false;
  }
  // Set before the first file arrives: a client that is partly there is
  // still installed as a whole next time, never updated step by step.
  SetFirstInstall(session, 1);
  if (!CheckWholeClient(context, TCheckQuestion::Asked)) return false;
  SetFirstInstall(session, 0);
  if (!GuildIconCheck(context)) return false;
  AddLog(QStringLiteral("Приятной игры"), TextColor, true);
  return true;
}
