// mirvane-cli: the launcher's operations from a terminal, on the same core as
// the window.

#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli/stop_signal.h"
#include "cli/terminal.h"
#include "cli/terminal_front_end.h"
#include "frontend/dialogs.h"
#include "frontend/operation_control.h"
#include "frontend/operation_thread.h"
#include "net/http_client.h"
#include "net/launcher_http.h"
#include "operations/launcher_start.h"
#include "platform/file_system.h"
#include "platform/single_copy_lock.h"
#include "settings/shell_values.h"
#include "settings/update_servers.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr int HttpConnectTimeoutMs = 2000;
constexpr int HttpReadTimeoutMs = 300000;

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
  std::fflush(stream);
}

QString HelpText() {
  QString text = QStringLiteral(
      "mirvane-cli — лаунчер Mirvane в терминале.\n"
      "\n"
      "Использование: mirvane-cli [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]\n"
      "\n"
      "Параметры:\n"
      "  --dir ПАПКА    папка лаунчера (с launcher.ini и element/); по умолчанию текущая\n"
      "  --yes | --no   так ответить на все вопросы; без них вопросы задаются в терминале\n"
      "  --server N     сервер обновлений N (с 1), запоминается как текущий, как в окне\n"
      "  --retries N    сколько раз сам повторять неудачную загрузку, когда ответить некому (по умолчанию 3)\n"
      "  --no-color     без цветов\n"
      "  --help         эта справка\n"
      "\n"
      "Команды:\n");
  for (const TCliCommand& command : CliCommands()) {
    const QString synopsis = (QStringList{command.name} + command.argumentNames).join(QLatin1Char(' '));
    text += QStringLiteral("  %1 %2\n").arg(synopsis, -14).arg(command.summary);
  }
  text += QStringLiteral(
      "\n"
      "Ctrl-C останавливает текущую операцию, второй Ctrl-C завершает программу сразу.\n"
      "Коды выхода: 0 — команда сделала своё дело; 1 — ошибка, остановка или вопрос без ответа;\n"
      "2 — неверный вызов.\n");
  return text;
}

int UsageError(const QString& problem) {
  Print(stderr, QStringLiteral("mirvane-cli: %1. Справка: mirvane-cli --help\n").arg(problem));
  return ExitUsage;
}

// The launcher's folder as the core wants it: absolute, with a trailing separator.
QString LauncherFolder(const QString& dir) {
  const QString absolute = QDir(dir.isEmpty() ? QDir::currentPath() : dir).absolutePath();
  return QDir::toNativeSeparators(absolute + QLatin1Char('/'));
}

// The same start as the window's: settings, the chosen server, the client folder.
// Returns the exit status for a start that failed, or nothing.
std::optional<int> StartLauncher(const TCliOptions& options) {
  AppClosing = false;
  Cancelled = false;
  if (!LoadSettingsOrClose()) return ExitFailed;
  if (options.server) {
    if (*options.server > ServerList.size())
      return UsageError(QStringLiteral("сервера обновлений %1 нет, их %2").arg(*options.server).arg(ServerList.size()));
    ServerComboChange(*options.server - 1);
  }
  if (!ClientFolderFound()) return ExitFailed;
  return std::nullopt;
}

// The command's whole run, on the operation thread; the terminal front end
// is served on the main thread meanwhile.
int RunCommand(const TCliOptions& options, const TCliCommand& command, const TOperationPauses& pauses,
               TTerminalFrontEnd& ui) {
  int status = ExitFailed;
  try {
    if (const std::optional<int> failed = StartLauncher(options)) {
      status = *failed;
    } else {
      TSingleCopyLock lock;
      if (command.changesGameFolder && !lock.TryTake(InstanceMutexName)) {
        ui.ReportError(SecondCopyText);
      } else {
        TCliContext context{options, ui, pauses};
        const bool done = command.run(context);
        status = done && !Cancelled && !ui.QuestionUnanswered() ? ExitDone : ExitFailed;
      }
    }
  } catch (const std::exception& error) {
    ui.ReportError(QString::fromUtf8(error.what()));
  }
  if (Cancelled) ui.ReportError(QStringLiteral("Операция остановлена."));
  return status;
}

// Runs the command on the operation thread while the main thread serves the
// terminal, and returns the exit status once the command has ended.
int RunOnOperationThread(const TCliOptions& options, const TCliCommand& command, const TOperationPauses& pauses) {
  TTerminal terminal(!options.noColor);
  TTerminalFrontEnd ui(terminal, options.answers, options.retries);
  SetFrontEnd(&ui);
  LauncherDir = LauncherFolder(options.dir);
  int status = ExitFailed;
  {
    TOperationThread operation;
    operation.Start([&] { status = RunCommand(options, command, pauses, ui); }, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
  }
  ui.Finish();
  SetFrontEnd(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString problem;
  const std::optional<TCliOptions> options = ParseCliOptions(app.arguments().mid(1), problem);
  if (!options) return UsageError(problem);
  if (options->help) {
    Print(stdout, HelpText());
    return ExitDone;
  }
  if (options->command.isEmpty()) return UsageError(QStringLiteral("не указана команда"));
  const TCliCommand* command = FindCliCommand(options->command);
  if (!command) return UsageError(QStringLiteral("неизвестная команда %1").arg(options->command));
  if (options->arguments.size() != command->argumentNames.size())
    return UsageError(QStringLiteral("команда %1 ждёт аргументов: %2")
                          .arg(command->name)
                          .arg(command->argumentNames.isEmpty() ? QStringLiteral("никаких")
                                                                : command->argumentNames.join(QLatin1Char(' '))));
  InstallStopSignal();
  THttpClient::InitLibrary();
  LauncherHttpClient().SetTimeouts(HttpConnectTimeoutMs, HttpReadTimeoutMs);
  // The pauses the launcher's operations have always made.
  const TOperationPauses pauses;
  return RunOnOperationThread(*options, *command, pauses);
}
