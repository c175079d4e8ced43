#pragma once
// Running one of our programs as a child and measuring the most memory it
// held at once (its peak resident set, as the kernel counted it for exactly
// that child): memory bounds are checked this way, never by timing.
// Linux only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

struct TMeasuredRun {
  int exitCode = -1;
  QString out;
  int64_t peakResidentBytes = 0;
};

// Runs `program` with `args`, standard output and error into one text,
// and waits for it.
inline TMeasuredRun RunMeasured(const QString& program, const QStringList& args) {
  TMeasuredRun run;
  QTemporaryFile output;
  if (!output.open()) return run;
  std::vector<std::string> words{program.toStdString()};
  for (const QString& arg : args) words.push_back(arg.toStdString());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string outputPath = output.fileName().toStdString();
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakResidentBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // reported in KiB
  run.out = QString::fromUtf8(output.readAll());
  return run;
}
