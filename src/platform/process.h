#pragma once
// Running processes and starting programs through the system.

#include <QList>
#include <QString>

namespace platform {

struct TProcessInfo {
  qint64 pid = 0;
  QString imageName;  // the executable's file name without folder; for a Windows program under Wine, the .exe name
};

// The running processes in a stable order, each with its program's name (one
// that has none yet is left out); false when no snapshot can be taken.
bool SnapshotProcesses(QList<TProcessInfo>& processes);

// Id of the first running process whose image name (the executable's file
// name) is `imageName`, the letters a to z compared without regard to case;
// 0 when none runs or the processes cannot be listed.
qint64 FindProcess(const QString& imageName);

// Starts `file` with the parameter string `params` in the working folder `dir`, shown normally,
// detached (the launcher never waits for it). Returns a result in the Windows shell numbering:
// above 32 on success; 0 out of resources, 2 file not found, 3 path not found, 5 access denied,
// 8 out of memory, 11 bad executable format, 31 no program associated (e.g. a .exe on POSIX when
// the runner command `runner` cannot be found). On POSIX a file ending in ".exe" (any case) is
// started as `runner` + file + params; `runner` is a program name or path (default "wine"),
// split like a command line; the runner is ignored on Windows.
int ShellOpen(const QString& file, const QString& params, const QString& dir, const QString& runner);

// The highest ShellOpen result that reports a failed start.
inline constexpr int LastShellError = 32;

// Whether ShellOpen starts `file` through the runner command (a Windows
// program on another system), so that a failed start may be the runner's.
bool StartsThroughRunner(const QString& file);

// Hands an address or a file to the system's default handler (xdg-open on Linux, the shell's
// "open" verb on Windows). Returns false only when nothing could be started.
bool ShellOpenDefault(const QString& target);

}  // namespace platform
