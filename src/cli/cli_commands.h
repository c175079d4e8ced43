#pragma once
// The commands of mirvane-cli. Each is one entry of the table: a new command
// is a new entry and the function that runs it.

#include "cli/cli_options.h"
#include "cli/terminal_front_end.h"
#include "net/operation_context.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TCliContext {
  const TCliOptions& options;
  TTerminalFrontEnd& ui;
  // What the command's operation works with.
  const TOperationContext& operation;
};

struct TCliCommand {
  QString name;
  QStringList argumentNames;  // the arguments it takes, all required ("FOLDER")
  QString summary;            // one line for --help
  bool changesGameFolder;     // runs only while no other launcher copy runs
  std::function<bool(TCliContext&)> run;  // true when the command did its job
};

const QList<TCliCommand>& CliCommands();
const TCliCommand* FindCliCommand(const QString& name);
