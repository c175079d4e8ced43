#include "cli/cli_commands.h"

#include "net/game_server_probe.h"
#include "operations/check_whole_client.h"
#include "operations/first_installation.h"
#include "operations/game_launch.h"
#include "operations/install_from_folder.h"
#include "operations/reinstall_guild_icons.h"
#include "operations/update_client.h"
#include "platform/file_system.h"
#include "settings/shell_values.h"
#include "signing/minisign_key.h"
#include "update/guild_icons.h"
#include "update/self_update.h"
#include "update/signed_arrival.h"
#include "update/version_check.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace {

// The terminal does not wait as long as the system would for a game server
// that does not answer at all.
constexpr int kProbeTimeoutMs = 10000;
// How long the game folder's launcher may take to name its version.
constexpr int kVersionAnswerMs = 5000;

void ReportServers(TTerminalFrontEnd& ui, const TServerList& servers) {
  ui.Report(QStringLiteral("Серверы обновлений:"));
  for (qsizetype i = 0; i < servers.list.size(); ++i)
    ui.Report(QStringLiteral("%1 %2. %3 — %4")
                  .arg(i == servers.currentIndex ? QStringLiteral("*") : QStringLiteral(" "))
                  .arg(i + 1)
                  .arg(servers.list[i].name, servers.list[i].IP));
}

// The version the game folder's window program gives for itself
// (`launcher --version`); "нет" when there is none.
QString GameFolderLauncherVersion(const TLauncherSession& session) {
  const QString program = platform::NativePath(InstalledLauncherPath(session));
  if (!QFileInfo::exists(program)) return QStringLiteral("нет");
  QProcess launcher;
  launcher.start(program, {QStringLiteral("--version")});
  const bool answered = launcher.waitForFinished(kVersionAnswerMs) && launcher.exitStatus() == QProcess::NormalExit &&
                        launcher.exitCode() == 0;
  if (launcher.state() != QProcess::NotRunning) {
    launcher.kill();
    launcher.waitForFinished();
  }
  // "Mirvane Launcher <number>", and nothing else but blanks after it. (Read
  // without QRegularExpression: its per-thread JIT stack, freed at the end of
  // the operation's thread, crashes a MinGW build there.)
  const QString answer = QString::fromUtf8(launcher.readAllStandardOutput()).trimmed();
  const QString prefix = QStringLiteral("Mirvane Launcher ");
  const QString number = answer.startsWith(prefix) ? answer.mid(prefix.size()) : QString();
  const bool isNumber =
      !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
  return answered && isNumber ? QStringLiteral("версия ") + number : QStringLiteral("версия не известна");
}

// The server's announced versions and what follows from them; false when the
// server told none.
bool ReportServerVersions(TTerminalFrontEnd& ui, const TLauncherSession& session) {
  const int serverVersion = session.serverVersion;
  const int clientVersion = session.clientVersion;
  const int serverLauncherVer = session.serverLauncherVer;
  if (serverVersion < 0) {
    ui.ReportError(QStringLiteral("Сервер обновлений не сообщил версию обновления."));
    return false;
  }
  ui.Report(QStringLiteral("На сервере: обновление %1, лаунчер %2").arg(serverVersion).arg(serverLauncherVer));
  if (ClientMissing(session))
    ui.Report(FirstInstallationText(session));
  else if (clientVersion < serverVersion)
    ui.Report(QStringLiteral("Требуется обновление: %1 → %2").arg(clientVersion).arg(serverVersion));
  else
    ui.Report(QStringLiteral("Обновление не требуется."));
  // Only this program's own version is known here: `update` puts the newer
  // launcher in the game folder, but cannot replace mirvane-cli itself.
  if (serverLauncherVer > LauncherVersion.toInt())
    ui.Report(QStringLiteral("Опубликован лаунчер новее этого mirvane-cli: версия %1").arg(serverLauncherVer));
  return true;
}

// Whether what the update server publishes is checked, and by which keys
// (their ids, as minisign prints them).
void ReportVerification(TTerminalFrontEnd& ui, const TLauncherOptions& options) {
  for (const QString& word : options.UpdateKeyFaults)
    ui.ReportError(QStringLiteral("В UpdateKey из launcher.ini не ключ, он не учитывается: ") + word);
  if (!options.UpdateKeySet()) {
    ui.Report(QStringLiteral("Подпись обновлений: не проверяется (в launcher.ini не задан UpdateKey)"));
    return;
  }
  if (options.UpdateKeys.isEmpty()) {
    ui.ReportError(QStringLiteral("Подпись обновлений: в UpdateKey нет ни одного действительного ключа, обновления "
                                  "не принимаются"));
    return;
  }
  QStringList ids;
  for (const signing::TPublicKey& key : options.UpdateKeys) ids.append(signing::KeyIdText(key.keyId));
  ui.Report((ids.size() == 1 ? QStringLiteral("Подпись обновлений: проверяется, ключ ")
                             : QStringLiteral("Подпись обновлений: проверяется, ключи ")) +
            ids.join(QStringLiteral(", ")));
}

// When the release the signed server publishes was signed, and until when it
// is taken; nothing without a release (no UpdateKey, or none taken).
void ReportRelease(TTerminalFrontEnd& ui, const TLauncherSession& session) {
  const std::shared_ptr<const signing::TReleaseManifest> release = session.release;
  if (!release) return;
  ui.Report(QStringLiteral("Выпуск сервера подписан: ") + SignedTimeText(release->signedAt));
  ui.Report(release->expiresAt ? QStringLiteral("Срок действия выпуска: до ") + SignedTimeText(*release->expiresAt)
                               : QStringLiteral("Срок действия выпуска: не ограничен"));
}

bool RunStatus(TCliContext& context) {
  TTerminalFrontEnd& ui = context.ui;
  const TLauncherSession& session = context.operation.session;
  ui.Report(QStringLiteral("Лаунчер: версия %1").arg(LauncherVersion));
  ui.Report(QStringLiteral("Лаунчер в папке игры: ") + GameFolderLauncherVersion(session));
  ui.Report(QStringLiteral("Установленное обновление: %1").arg(session.clientVersion.load()));
  ReportVerification(ui, session.options);
  bool known = false;
  try {
    known = CheckServerVersion(context.operation) && !context.operation.control.cancelled &&
            ReportServerVersions(ui, session);
  } catch (const std::exception& error) {
    ui.ReportError(QString::fromUtf8(error.what()));
  }
  ReportRelease(ui, session);
  // After the check: a list the server announced is the one in use now.
  ReportServers(ui, session.servers);
  const QString& gameServer = session.options.GameServerAddress;
  const bool online = ProbeGameServer(gameServer, GameServerPort, kProbeTimeoutMs);
  ui.Report(
      QStringLiteral("Игровой сервер %1: %2").arg(gameServer, online ? GameServerOnlineText : GameServerOfflineText));
  return known;
}

bool RunPlay(TCliContext& context) { return StartGame(context.operation); }

// The full check needs the server's version, which the window learns at start.
bool RunCheck(TCliContext& context) {
  if (!CheckServerVersion(context.operation) || context.operation.control.cancelled) return false;
  return CheckWholeClient(context.operation);
}

// The update run as the window's update button runs it. A newer launcher
// replaces the window program in the game folder, and the run goes on: the
// terminal has no successor to hand the rest to.
bool RunUpdate(TCliContext& context) {
  return UpdateClient(context.operation,
                      {InstalledLauncherPath(context.operation.session), TLauncherSwapMode::ReplaceOnly});
}

// The guild icon button: the service's current icons under the version
// recorded.
bool RunIcons(TCliContext& context) { return ReinstallGuildIcons(context.operation); }

// The manual installation from the folder given as the argument, taken
// relative to the current folder; the engine refuses to run without the
// server's version, as in the window.
bool RunInstall(TCliContext& context) {
  if (!CheckServerVersion(context.operation) || context.operation.control.cancelled) return false;
  const QString folder = QDir::toNativeSeparators(QDir(context.options.arguments.value(0)).absolutePath());
  return InstallFromFolder(context.operation, [&folder] { return std::optional<QString>(folder); });
}

}  // namespace

const QList<TCliCommand>& CliCommands() {
  static const QList<TCliCommand> commands = {
      {QStringLiteral("status"),
       {},
       QStringLiteral("версии лаунчера и обновления, серверы обновлений, что "
                      "объявляет текущий сервер, "
                      "нужно ли обновление, доступен ли игровой сервер"),
       false,
       RunStatus},
      {QStringLiteral("play"), {}, QStringLiteral("запустить игру, как кнопка «Играть»"), false, RunPlay},
      {QStringLiteral("update"),
       {},
       QStringLiteral("обновить клиент с сервера обновлений, как кнопка "
                      "«Обновить» и запуск окна: восстановление "
                      "прерванных архивов, новый лаунчер (заменяет файл "
                      "лаунчера в папке, окно не запускается), "
                      "значки кланов, недостающие обновления"),
       true,
       RunUpdate},
      {QStringLiteral("icons"),
       {},
       QStringLiteral("заново установить значки кланов с их сервиса, как "
                      "кнопка значков кланов"),
       true,
       RunIcons},
      {QStringLiteral("check"),
       {},
       QStringLiteral("полная проверка клиента: сравнить все файлы со списком "
                      "сервера и исправить отличия, "
                      "как кнопка полной проверки в окне"),
       true,
       RunCheck},
      {QStringLiteral("install"),
       {QStringLiteral("FOLDER")},
       QStringLiteral("ручная установка обновления из папки FOLDER (в ней папка element), "
                      "как кнопка ручного обновления в окне"),
       true,
       RunInstall},
  };
  return commands;
}

const TCliCommand* FindCliCommand(const QString& name) {
  for (const TCliCommand& command : CliCommands())
    if (command.name == name) return &command;
  return nullptr;
}
