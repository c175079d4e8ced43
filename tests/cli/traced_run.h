#pragma once
// mirvane-cli under strace: a run traced to a log, the calls read back from
// it, and a kill injected at one exact call, for the crash tests.

#include "cli/cli_fixture.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <functional>

struct TTracedCall {
  QString thread;
  QString name;  // write, unlink, unlinkat, renameat2
  QString path;
  int64_t result = -1;  // -1 for a call that did not return
};

// Reads a log of `strace -f -y`: the calls whose file (a descriptor's path,
// or the first path argument) is known.
inline QList<TTracedCall> ReadTrace(const QString& logPath) {
  static const QRegularExpression call(
      QStringLiteral(R"re(^(\d+)\s+(\w+)\((?:\d+<([^>]*)>|"([^"]*)"|AT_FDCWD(?:<[^>]*>)?, "([^"]*)"))re"));
  // The result closes the line; the data shown before it may hold anything.
  static const QRegularExpression result(QStringLiteral(R"re(\)\s+=\s+(-?\d+)[^=]*$)re"));
  QList<TTracedCall> calls;
  for (const QString& line : QString::fromUtf8(ReadBytes(logPath)).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch match = call.match(line);
    if (!match.hasMatch()) continue;
    TTracedCall traced{match.captured(1), match.captured(2), {}, -1};
    for (int group = 3; group <= 5 && traced.path.isEmpty(); ++group) traced.path = match.captured(group);
    const QRegularExpressionMatch returned = result.match(line);
    if (returned.hasMatch()) traced.result = returned.captured(1).toLongLong();
    calls.append(traced);
  }
  return calls;
}

inline QList<TTracedCall> CallsOn(const QList<TTracedCall>& calls, const QString& path, const QStringList& names) {
  QList<TTracedCall> found;
  for (const TTracedCall& traced : calls)
    if (traced.path == path && names.contains(traced.name)) found.append(traced);
  return found;
}

// mirvane-cli running `command` in `game` under strace, following every
// thread, with the paths of descriptors shown; `extra` chooses what is
// traced and injected.
inline TToolRun RunTraced(const QString& game, const QString& logPath, const QStringList& extra,
                          const QStringList& command) {
  return RunProgram(QStringLiteral("strace"),
                    QStringList{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), logPath} + extra +
                        QStringList{QStringLiteral("--"), kCli} + CliArguments(game, command));
}

// Where a crash test kills the run: the `number`-th call named in `calls`
// (comma-separated) on `file`, relative to the game folder, counted on a
// complete run; 0 stands for the last.
struct TCallPoint {
  QString file;
  QString calls;
  int number = 0;
};

// The strace options of a run in `game` that trace the calls `traced`.
using TTraceOptions = std::function<QStringList(const QString& game, const QString& traced)>;

struct TKilledRun {
  TToolRun complete;         // the run in the complete game, as it ended
  QList<TTracedCall> found;  // its calls at the point's file
  QByteArray killedTrace;    // the trace of the run that was killed
  bool Killed() const { return killedTrace.contains("+++ killed by SIGKILL"); }
};

// Runs `command` in the game folder `complete` to its end under strace with
// `options`, finds the point's call there, then runs it in `game` (a game
// folder alike) killed by SIGKILL as it enters that call (strace counts the
// calls of each thread, and of each name, apart). The killed run is left out
// when the complete one failed or made no such call.
inline TKilledRun RunKilledAt(const QString& complete, const QString& game, const TCallPoint& point,
                              const TTraceOptions& options, const QStringList& command, const QString& logFolder) {
  TKilledRun run;
  const QString completeLog = logFolder + QStringLiteral("/complete.trace");
  run.complete = RunTraced(complete, completeLog, options(complete, point.calls), command);
  run.found = CallsOn(ReadTrace(completeLog), complete + QLatin1Char('/') + point.file, point.calls.split(','));
  const qsizetype number = point.number > 0 ? point.number : run.found.size();
  if (run.complete.exitCode != 0 || number == 0 || number > run.found.size()) return run;
  const TTracedCall& call = run.found[number - 1];
  int sameCalls = 0;
  for (qsizetype i = 0; i < number; ++i)
    if (run.found[i].name == call.name && run.found[i].thread == call.thread) ++sameCalls;
  const QString killedLog = logFolder + QStringLiteral("/killed.trace");
  RunTraced(game, killedLog,
            options(game, call.name) +
                QStringList{QStringLiteral("-e"),
                            QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call.name).arg(sameCalls)},
            command);
  run.killedTrace = ReadBytes(killedLog);
  return run;
}

inline bool StraceWorks() {
  if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) return false;
  return RunProgram(QStringLiteral("strace"), {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                               QStringLiteral("true")})
             .exitCode == 0;
}

