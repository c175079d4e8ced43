#include "update/self_update.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "settings/shell_values.h"

#include <exception>

namespace {

// A moment for the freshly written file to settle before it is measured.
constexpr int SettleBeforeCheckMs = 1500;

QString DownloadedLauncherPath() { return LauncherDir + QStringLiteral("launcher.exe.new"); }

// Fetches the new launcher into DownloadedLauncherPath(); false, with the
// reason in the log, when nothing usable arrived.
bool FetchNewLauncher() {
  AddLog(QStringLiteral("Получение обновления лаунчера..."), TextColor, true);
  bool ok = false;
  try {
    ok = DownloadFile(true, QStringLiteral("launcher.exe?rand=") + QString::number(UnixStampNow()),
                      DownloadedLauncherPath(), false);
  } catch (const std::exception&) {
    AddLog(QStringLiteral("ошибка"), ErrorColor, false);
    return false;
  }
  if (!ok) {
    ReportFailedFetch(ErrorColor);
    return false;
  }
  PauseWhileLive(SettleBeforeCheckMs);
  // A file that cannot even be opened is no launcher either.
  if (platform::FileSizeOf(DownloadedLauncherPath()) < MinimumLauncherSize) {
    AddLog(QStringLiteral("ошибка"), ErrorColor, false);
    return false;
  }
  AddLog(QStringLiteral("готово"), DoneColor, false);
  return true;
}

// Moves the running executable aside and the new launcher into its place;
// false, with the reason in the log, when that cannot be done, and then the
// running executable is where it was.
bool SwapLaunchers(const QString& ownExecutable) {
  const QString old = OldLauncherPath(ownExecutable);
  if (!platform::RenameFile(ownExecutable, old)) {
    AddLog(QStringLiteral("Ошибка обновления: не удается переименовать файл launcher.exe.old"), ErrorColor, true);
    return false;
  }
  const QString target = NewLauncherPath(ownExecutable);
  if (!platform::RenameFile(DownloadedLauncherPath(), target)) {
    platform::RenameFile(old, ownExecutable);
    AddLog(QStringLiteral("Ошибка обновления: не удается переименовать файл launcher.exe.new"), ErrorColor, true);
    return false;
  }
  // The download arrived as a plain data file; it must run as the old one did.
  platform::CopyExecutePermissions(old, target);
  return true;
}

}  // namespace

QString OldLauncherPath(const QString& ownExecutable) { return ownExecutable + QStringLiteral(".old"); }

QString NewLauncherPath(const QString& ownExecutable) {
#ifdef _WIN32
  (void)ownExecutable;
  return LauncherDir + QStringLiteral("launcher.exe");
#else
  return ownExecutable;
#endif
}

TSelfUpdateOutcome SelfUpdate(const QString& ownExecutable) {
  if (!FetchNewLauncher()) return TSelfUpdateOutcome::Failed;
  AddLog(QStringLiteral("Установка новой версии лаунчера..."), TextColor, true);
  ProcessPendingEvents();  // the lines are painted before the swap
  if (!SwapLaunchers(ownExecutable)) return TSelfUpdateOutcome::Failed;
  // Whether it started is not examined: the new launcher is in place either way.
  platform::ShellOpen(NewLauncherPath(ownExecutable), QString(), LauncherDir, Options.WineCommand);
  return TSelfUpdateOutcome::Started;
}
