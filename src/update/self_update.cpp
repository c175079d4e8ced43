#include "update/self_update.h"

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "launcher/single_copy_lock.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "pck/md5.h"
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
bool SwapLaunchers(const QString& ownExecutable, const QString& target) {
  const QString old = OldLauncherPath(ownExecutable);
  if (!platform::RenameFile(ownExecutable, old)) {
    AddLog(QStringLiteral("Ошибка обновления: не удается переименовать файл launcher.exe.old"), ErrorColor, true);
    return false;
  }
  if (!platform::RenameFile(DownloadedLauncherPath(), target)) {
    platform::RenameFile(old, ownExecutable);
    AddLog(QStringLiteral("Ошибка обновления: не удается переименовать файл launcher.exe.new"), ErrorColor, true);
    return false;
  }
  // The download arrived as a plain data file; it must run as the old one did.
  platform::CopyExecutePermissions(old, target);
  return true;
}

// Whether the two files hold the same bytes; false when either cannot be read.
bool SameContent(const QString& a, const QString& b) {
  const int64_t size = platform::FileSizeOf(a);
  if (size < 0 || size != platform::FileSizeOf(b)) return false;
  try {
    return FileMD5(a) == FileMD5(b);
  } catch (const std::exception&) {
    return false;
  }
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
  if (!SwapLaunchers(ownExecutable, NewLauncherPath(ownExecutable))) return TSelfUpdateOutcome::Failed;
  // This process ends next; the successor must not find it still holding the lock.
  ReleaseSingleCopyLocks();
  // Whether it started is not examined: the new launcher is in place either way.
  platform::ShellOpen(NewLauncherPath(ownExecutable), QString(), LauncherDir, Options.WineCommand);
  return TSelfUpdateOutcome::Started;
}

QString InstalledLauncherPath() {
#ifdef _WIN32
  return LauncherDir + QStringLiteral("launcher.exe");
#else
  return LauncherDir + QStringLiteral("launcher");
#endif
}

TSelfUpdateOutcome ReplaceInstalledLauncher(const QString& launcherFile) {
  if (!platform::FileExists(launcherFile)) {
    AddLog(QStringLiteral("Лаунчер не найден, новая версия не устанавливается: ") + launcherFile, NoteColor, true);
    return TSelfUpdateOutcome::NoLauncher;
  }
  // No launcher runs while this front end holds the game folder: what an
  // earlier self-update moved aside is no longer used.
  platform::DeleteFileAt(OldLauncherPath(launcherFile));
  if (!FetchNewLauncher()) return TSelfUpdateOutcome::Failed;
  if (SameContent(DownloadedLauncherPath(), launcherFile)) {
    platform::DeleteFileAt(DownloadedLauncherPath());
    AddLog(QStringLiteral("Эта версия лаунчера уже установлена."), TextColor, true);
    return TSelfUpdateOutcome::AlreadyInstalled;
  }
  AddLog(QStringLiteral("Установка новой версии лаунчера..."), TextColor, true);
  if (!SwapLaunchers(launcherFile, launcherFile)) return TSelfUpdateOutcome::Failed;
  platform::DeleteFileAt(OldLauncherPath(launcherFile));
  AddLog(QStringLiteral("готово"), DoneColor, false);
  AddLog(QStringLiteral("Лаунчер версии %1 установлен: %2").arg(ServerLauncherVer.load()).arg(launcherFile), DoneColor,
         true);
  return TSelfUpdateOutcome::Installed;
}
