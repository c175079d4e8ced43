/*
 * Walks the arguments once from left to right with one index, which the value-taking helpers share
 * by reference and leave on the value, so the loop's own step passes it. Options end at the first
 * word that is not one; that word becomes the command and the rest its arguments, not looked at
 * here. The first wrong option ends the parse with its message in `error`.
 */
#include "cli/cli_options.h"

namespace {

// The value of an option that takes one: the next argument.
std::optional<QString> TakeValue(const QStringList& args, qsizetype& i, QString& error) {
  if (i + 1 >= args.size()) {
    error = QStringLiteral("у параметра %1 нет значения").arg(args[i]);
    return std::nullopt;
  }
  // The value is taken whatever it looks like: `--dir --yes` names a folder "--yes".
  return args[++i];
}

std::optional<int> TakeNumber(const QStringList& args, qsizetype& i, int minimum, QString& error) {
  // Copied before TakeValue moves `i`, so that the message below names the option and not its
  // value.
  const QString option = args[i];
  const std::optional<QString> text = TakeValue(args, i, error);
  if (!text) return std::nullopt;
  bool ok = false;
  const int value = text->toInt(&ok, 10);
  if (!ok || value < minimum) {
    error = QStringLiteral("%1 ждёт целое число не меньше %2, а не «%3»").arg(option).arg(minimum).arg(*text);
    return std::nullopt;
  }
  return value;
}

bool SetAnswers(TCliOptions& options, TAnswerMode mode, QString& error) {
  // Ask doubles as "not chosen yet": a repeated --yes passes, --yes followed by --no does not.
  if (options.answers != TAnswerMode::Ask && options.answers != mode) {
    error = QStringLiteral("--yes и --no вместе не имеют смысла");
    return false;
  }
  options.answers = mode;
  return true;
}

}  // namespace

std::optional<TCliOptions> ParseCliOptions(const QStringList& args, QString& error) {
  TCliOptions options;
  qsizetype i = 0;
  for (; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) break;
    // Stepping past "--" lets the command itself begin with a dash.
    if (arg == QLatin1String("--")) {
      ++i;
      break;
    }
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      options.help = true;
    } else if (arg == QLatin1String("--dir")) {
      const std::optional<QString> dir = TakeValue(args, i, error);
      if (!dir) return std::nullopt;
      options.dir = *dir;
    } else if (arg == QLatin1String("--yes") || arg == QLatin1String("--no")) {
      if (!SetAnswers(options, arg == QLatin1String("--yes") ? TAnswerMode::Yes : TAnswerMode::No, error))
        return std::nullopt;
    } else if (arg == QLatin1String("--server")) {
      // Only the lower bound is checked here; StartLauncher compares the number with the server
      // list once that is loaded.
      options.server = TakeNumber(args, i, 1, error);
      if (!options.server) return std::nullopt;
    } else if (arg == QLatin1String("--retries")) {
      const std::optional<int> retries = TakeNumber(args, i, 0, error);
      if (!retries) return std::nullopt;
      options.retries = *retries;
    } else if (arg == QLatin1String("--no-color")) {
      options.noColor = true;
    } else {
      error = QStringLiteral("неизвестный параметр %1").arg(arg);
      return std::nullopt;
    }
  }
  if (i < args.size()) {
    options.command = args[i];
    options.arguments = args.mid(i + 1);
  }
  return options;
}
