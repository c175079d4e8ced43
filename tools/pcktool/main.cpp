// pcktool: lists, extracts, adds, hashes, checks, backs up and restores the
// members of the game's archives (.pck with its .pkx continuation).
#include "pck/stream_error.h"
#include "pck_commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// The command rows come from the same table that main dispatches on, so a new entry there appears
// in the help without a change here.
void PrintHelp(FILE* to) {
  std::fputs("Usage: pcktool COMMAND ARCHIVE [ARGUMENTS]\n\n"
             "Works on the game's archives: ARCHIVE is the .pck file; a .pkx continuation\n"
             "next to it is used automatically.\n\nCommands:\n",
             to);
  int count = 0;
  const TPckCommand* commands = PckCommands(count);
  for (int i = 0; i < count; ++i)
    std::fprintf(to, "  %-8s %-28s %s\n", commands[i].name, commands[i].arguments, commands[i].summary);
  std::fputs("\nExit status: 0 success, 1 the archive is damaged or the operation failed,\n"
             "2 wrong usage.\n",
             to);
}

int UsageError(const char* why) {
  std::fprintf(stderr, "pcktool: %s\nTry 'pcktool --help'.\n", why);
  return ExitUsage;
}

}  // namespace

// Finds the command by its exact, case-sensitive name and returns what its handler returns.
// Exceptions caught here become a line on stderr and ExitFailed.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return UsageError("no command given");
  if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h") || args[0] == QLatin1String("help")) {
    PrintHelp(stdout);
    return ExitOk;
  }
  int count = 0;
  const TPckCommand* commands = PckCommands(count);
  for (int i = 0; i < count; ++i) {
    if (args[0] != QLatin1String(commands[i].name)) continue;
    // args still starts with the command name: "extract" takes 3 arguments, so args.size() must be
    // 4.
    if (args.size() - 1 != commands[i].argumentCount) {
      std::fprintf(stderr, "pcktool: usage: pcktool %s %s\n", commands[i].name, commands[i].arguments);
      return ExitUsage;
    }
    try {
      // Handlers get the list without the command name, so their args[0] is the archive, which is
      // args[1] here.
      return commands[i].run(args.mid(1));
    } catch (const TToolFailure& failure) {
      // This message already begins with the file it concerns; the two handlers below add the
      // archive's name themselves.
      std::fprintf(stderr, "pcktool: %s\n", failure.message.toUtf8().constData());
    } catch (const EStreamError& error) {
      std::fprintf(stderr, "pcktool: %s: %s\n", args[1].toUtf8().constData(), error.Message().toUtf8().constData());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "pcktool: %s: %s\n", args[1].toUtf8().constData(), error.what());
    }
    // Reached only after one of the catches above.
    return ExitFailed;
  }
  return UsageError("unknown command");
}
