#pragma once
// The subcommands of pcktool. Each takes its arguments after the subcommand
// name and returns the exit status; failures are raised as TToolFailure.

#include <QString>
#include <QStringList>

// A failed operation, with a message that names the archive and what is wrong.
struct TToolFailure {
  QString message;
};

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

struct TPckCommand {
  const char* name;
  int argumentCount;
  const char* arguments;
  const char* summary;
  int (*run)(const QStringList& args);
};

// Every subcommand, in the order the help lists them.
const TPckCommand* PckCommands(int& count);
