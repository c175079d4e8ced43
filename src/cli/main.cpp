// mirvane-cli: the launcher's operations from a terminal, on the same core as
// the window.
//
// main owns what the command's operation works with: the session (the game
// folder given, launcher.ini's options and update servers, the versions), the
// control that Ctrl-C stops and the HTTP client; the terminal front end is
// served on the main thread while the command runs on its own.

#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/stop_signal.h"
#include "cli/terminal.h"
#include "cli/terminal_front_end.h"
#include "frontend/dialogs.h"
#include "frontend/operation_control.h"
#include "frontend/operation_thread.h"
#include "net/http_client.h"
#include "net/operation_context.h"
#include "operations/launcher_start.h"
#include "platform/file_system.h"
#include "platform/single_copy_lock.h"
#include "settings/launcher_session.h"
#include "settings/shell_values.h"
#include "update/stranded_launcher.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr int HttpConnectTimeoutMs = 2000;
constexpr int HttpReadTimeoutMs = 300000;

void Print(console::TStream stream, const QString& text) { console::Write(stream, text); }

QString HelpText() {
  QString text = QStringLiteral(
      "mirvane-cli — лаунчер Mirvane в терминале.\n"
      "\n"
      "Использование: mirvane-cli [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]\n"
      "\n"
      "Параметры:\n"
      "  --dir ПАПКА    папка лаунчера (с launcher.ini и element/); по "
      "умолчанию текущая\n"
      "  --yes | --no   так ответить на все вопросы; без них вопросы задаются "
      "в терминале\n"
      "  --server N     сервер обновлений N (с 1), запоминается как текущий, "
      "как в окне\n"
      "  --retries N    сколько раз сам повторять неудачную загрузку, когда "
      "ответить некому (по умолчанию 3)\n"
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
      "Ctrl-C останавливает текущую операцию, второй Ctrl-C "
      "завершает программу сразу.\n"
      "Коды выхода: 0 — команда сделала своё дело; 1 — "
      "ошибка, остановка или вопрос без ответа;\n"
      "2 — неверный вызов.\n");
  return text;
}

int UsageError(const QString& problem) {
  Print(console::TStream::Error, QStringLiteral("mirvane-cli: %1. Справка: mirvane-cli --help\n").arg(problem));
  return ExitUsage;
}

// The launcher's folder as the core wants it: absolute, with a trailing
// separator.
QString LauncherFolder(const QString& dir) {
  const QString absolute = QDir(dir.isEmpty() ? QDir::currentPath() : dir).absolutePath();
  return QDir::toNativeSeparators(absolute + QLatin1Char('/'));
}

// The same start as the window's: settings, the chosen server, the client
// folder. Returns the exit status for a start that failed, or nothing.
std::optional<int> StartLauncher(const TCliOptions& options, const TOperationContext& operation) {
  TLauncherSession& session = operation.session;
  if (!LoadSettingsOrClose(session, operation.control)) return ExitFailed;
  if (options.server) {
    const qsizetype count = session.servers.list.size();
    if (*options.server > count)
      return UsageError(QStringLiteral("сервера обновлений %1 нет, их %2").arg(*options.server).arg(count));
    ServerComboChange(session, *options.server - 1);
  }
  if (!ClientFolderFound(session)) return ExitFailed;
  return std::nullopt;
}

// The command's whole run, on the operation thread; the terminal front end
// is served on the main thread meanwhile.
int RunCommand(const TCliOptions& options, const TCliCommand& command, const TOperationContext& operation,
               TTerminalFrontEnd& ui) {
  const TOperationControl& control = operation.control;
  int status = ExitFailed;
  try {
    if (const std::optional<int> failed = StartLauncher(options, operation)) {
      status = *failed;
    } else {
      TSingleCopyLock lock;
      if (command.changesGameFolder && !lock.TryTake(GameFolderLockName(operation.session.launcherDir))) {
        ui.ReportError(SecondCopyText);
      } else {
        TCliContext context{options, ui, operation};
        const bool done = command.run(context);
        status = done && !control.cancelled && !ui.QuestionUnanswered() ? ExitDone : ExitFailed;
      }
    }
  } catch (const std::exception& error) {
    ui.ReportError(QString::fromUtf8(error.what()));
  }
  if (control.cancelled) ui.ReportError(QStringLiteral("Операция остановлена."));
  return status;
}

// Runs the command on the operation thread while the main thread serves the
// terminal, and returns the exit status once the command has ended.
int RunOnOperationThread(const TCliOptions& options, const TCliCommand& command, const TOperationContext& operation) {
  TTerminal terminal(!options.noColor);
  TTerminalFrontEnd ui(terminal, options.answers, options.retries, operation.session, operation.control);
  SetFrontEnd(&ui);
  int status = ExitFailed;
  {
    TOperationThread thread(operation.session);
    thread.Start([&] { status = RunCommand(options, command, operation, ui); }, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
  }
  ui.Finish();
  SetFrontEnd(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SettleRuntimeFolder();
  console::Prepare();
  QCoreApplication app(argc, argv);
  QString problem;
  const std::optional<TCliOptions> options = ParseCliOptions(app.arguments().mid(1), problem);
  if (!options) return UsageError(problem);
  if (options->help) {
    Print(console::TStream::Output, HelpText());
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
  TLauncherSession session;
  session.launcherDir = LauncherFolder(options->dir);
  // A launcher that a cut-off self-update left as ".old" is back in place
  // before anything reads the folder.
  RestoreStrandedLauncher(session);
  TOperationControl control;
  InstallStopSignal(control);
  THttpClient::InitLibrary();
  THttpClient http;
  http.SetTimeouts(HttpConnectTimeoutMs, HttpReadTimeoutMs);
  // The pauses the launcher's operations have always made.
  const TOperationContext operation{session, control, http, TOperationPauses()};
  return RunOnOperationThread(*options, *command, operation);
}
