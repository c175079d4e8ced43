#pragma once
// mirvane-cli under strace: a run traced to a log, the calls read back from
// it, and a kill injected at one exact call, for the crash tests.

#include "cli/cli_fixture.h"

#include <QRegularExpression>
#include <QStandardPaths>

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

// The strace option that kills the run as it enters `target`, one of `found`,
// the calls of a complete run traced the same way (the call's name must be
// traced): strace counts the calls of each thread, and of each name, apart.
inline QStringList KillAt(const QList<TTracedCall>& found, qsizetype target) {
  const TTracedCall& call = found[target];
  int sameCalls = 0;
  for (qsizetype i = 0; i <= target; ++i)
    if (found[i].name == call.name && found[i].thread == call.thread) ++sameCalls;
  return {QStringLiteral("-e"), QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(call.name).arg(sameCalls)};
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

inline bool StraceWorks() {
  if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) return false;
  return RunProgram(QStringLiteral("strace"), {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                               QStringLiteral("true")})
             .exitCode == 0;
}

