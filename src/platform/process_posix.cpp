#include "platform/process.h"

#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace platform {

namespace {

// The smallest result the Windows shell gives for a started program.
constexpr int kStarted = 33;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kBadFormat = 11;
constexpr int kNoAssociation = 31;

bool IsExeName(const QString& name) { return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive); }

// The part after the last '\' or '/', so Windows and host paths both work.
QString BaseName(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

// The first argument of a process's command line; empty when it has none
// (kernel threads, zombies) or the process is gone.
QString FirstArgument(const QString& procDir) {
  QFile file(procDir + QLatin1String("/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  const QByteArray bytes = file.readAll();
  return QFile::decodeName(bytes.left(bytes.indexOf('\0')));
}

QString ExecutableName(const QString& procDir) {
  QString target = QFile::symLinkTarget(procDir + QLatin1String("/exe"));
  // A program whose file was replaced while it runs still is that program.
  if (target.endsWith(QLatin1String(" (deleted)"))) target.chop(10);
  return BaseName(target);
}

QString CommandName(const QString& procDir) {
  QFile file(procDir + QLatin1String("/comm"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLocal8Bit(file.readAll()).trimmed();
}

// A Windows program under Wine runs as the Wine loader, whose first argument
// is the Windows path of the .exe; any other program is named by its
// executable, or, where that link cannot be read, by the kernel's short name.
QString ImageName(const QString& procDir) {
  const QString first = FirstArgument(procDir);
  if (IsExeName(first)) return BaseName(first);
  const QString executable = ExecutableName(procDir);
  return executable.isEmpty() ? CommandName(procDir) : executable;
}

// The program that runs a Windows .exe, split like a command line, with its
// first word resolved to an executable file; empty when there is none.
QStringList RunnerCommand(const QString& runner) {
  QStringList command = QProcess::splitCommand(runner.isEmpty() ? QStringLiteral("wine") : runner);
  if (command.isEmpty()) return {};
  const QString program = QStandardPaths::findExecutable(command.first());
  if (program.isEmpty()) return {};
  command.first() = program;
  return command;
}

// The file is known to be there and executable at this point, so a start that
// still fails is one the system would not run: reported as a bad program.
int StartDetached(const QStringList& command, const QString& dir) {
  QProcess process;
  process.setProgram(command.first());
  process.setArguments(command.mid(1));
  process.setWorkingDirectory(dir);
  return process.startDetached() ? kStarted : kBadFormat;
}

}  // namespace

bool SnapshotProcesses(QList<TProcessInfo>& processes) {
  processes.clear();
  const QDir proc(QStringLiteral("/proc"));
  if (!proc.exists()) return false;
  QList<qint64> pids;
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const qint64 pid = entry.toLongLong(&isPid);
    if (isPid) pids.append(pid);
  }
  std::sort(pids.begin(), pids.end());
  for (const qint64 pid : pids) {
    const QString name = ImageName(QStringLiteral("/proc/%1").arg(pid));
    // An empty name means the process ended while we looked.
    if (!name.isEmpty()) processes.append({pid, name});
  }
  return true;
}

int ShellOpen(const QString& file, const QString& params, const QString& dir, const QString& runner) {
  const QFileInfo info(NativePath(file));
  if (!info.absoluteDir().exists()) return kPathNotFound;
  if (!info.isFile()) return kFileNotFound;
  if (!dir.isEmpty() && !DirectoryExists(dir)) return kPathNotFound;
  // Absolute, because a relative program path would be taken from the new working folder.
  const QString program = info.absoluteFilePath();
  const QStringList arguments = QProcess::splitCommand(params);
  if (IsExeName(program)) {
    const QStringList command = RunnerCommand(runner);
    if (command.isEmpty()) return kNoAssociation;
    return StartDetached(command + QStringList{program} + arguments, NativePath(dir));
  }
  if (!info.isExecutable()) return kAccessDenied;
  return StartDetached(QStringList{program} + arguments, NativePath(dir));
}

bool StartsThroughRunner(const QString& file) { return IsExeName(file); }

bool ShellOpenDefault(const QString& target) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  // Addresses go as they are; a file in the launcher's form becomes a host path.
  const QString what = target.contains(QLatin1String("://")) ? target : NativePath(target);
  return QProcess::startDetached(opener, {what});
}

}  // namespace platform
