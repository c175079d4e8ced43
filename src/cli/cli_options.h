#pragma once
// The command line of mirvane-cli: global options, then a command and its
// arguments.

#include <QString>
#include <QStringList>

#include <optional>

// How questions are answered.
enum class TAnswerMode {
  Ask,  // on the terminal when standard input is one; otherwise the question fails the command
  Yes,  // every question answered yes
  No,   // every question answered no
};

struct TCliOptions {
  QString dir;                    // the launcher's folder; empty: the current folder
  TAnswerMode answers = TAnswerMode::Ask;
  std::optional<int> server;      // 1-based update server to use and store
  int retries = 3;                // automatic retries of a failed download when no one can answer
  bool noColor = false;
  bool help = false;
  QString command;
  QStringList arguments;
};

// Reads `args` (without the program name). Empty with `error` set for wrong
// usage: an unknown option, a missing or bad value, two answer modes.
std::optional<TCliOptions> ParseCliOptions(const QStringList& args, QString& error);
