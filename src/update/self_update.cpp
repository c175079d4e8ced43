#include "update/self_update.h"

#include "catalog/md5.h"
#include "frontend/log_output.h"
#include "net/download_address.h"
#include "net/download_calls.h"
#include "net/operation_context.h"
#include "platform/durable_file.h"
#include "platform/file_exchange.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/single_copy_lock.h"
#include "settings/settings_file.h"
#include "signing/release_manifest.h"
#include "update/signed_arrival.h"

#include <exception>
#include <optional>

namespace {

QString DownloadedLauncherPath(const TLauncherSession& session) {
  return session.launcherDir + QStringLiteral("launcher.exe.new");
}

// Fetches the new launcher into DownloadedLauncherPath() and lets it settle
// for the context's pause before it is measured. Empty when it is there to
// install; otherwise the self-update ends: Failed, with the reason in the
// log, when nothing usable arrived, Refused when its signature did not pass
// (then nothing of it is left).
std::optional<TSelfUpdateOutcome> FetchNewLauncher(const TOperationContext& context) {
  const QString downloaded = DownloadedLauncherPath(context.session);
  const QString url = QStringLiteral("launcher.exe?rand=") + QString::number(UnixStampNow());
  AddLog(QStringLiteral("Получение обновления лаунчера..."), TextColor, true);
  bool ok = false;
  try {
    // Shown by the name it is published and will be installed under, not by
    // the temporary one it passes through.
    ok = DownloadFile(context, true, url, downloaded, false,
                      PublishedFileBound(context.session, signing::PublishedLauncherName, MaxLauncherFileBytes),
                      TRetry::AskPlayer, {}, signing::PublishedLauncherName);
  } catch (const std::exception&) {
    AddLog(QStringLiteral("ошибка"), ErrorColor, false);
    return TSelfUpdateOutcome::Failed;
  }
  if (!ok) {
    ReportFailedFetch(context.control, ErrorColor);
    return TSelfUpdateOutcome::Failed;
  }
  PauseOperation(context.control, context.pauses.afterLauncherDownloadMs);
  // A file that cannot even be opened is no launcher either.
  if (platform::FileSizeOf(downloaded) < MinimumLauncherSize) {
    AddLog(QStringLiteral("ошибка"), ErrorColor, false);
    return TSelfUpdateOutcome::Failed;
  }
  // A refused launcher is not asked about again: the run goes on with the
  // client, and the launcher that runs stays.
  TSignedArrival signedLauncher(context, QStringLiteral("launcher.exe"));
  if (signedLauncher.Checked() &&
      !signedLauncher.Judge(context.session.servers.CurrentUrl() + url, signing::TSignedContent::OfFile(downloaded))
           .isEmpty()) {
    platform::DeleteFileAt(downloaded);
    return TSelfUpdateOutcome::Refused;
  }
  AddLog(QStringLiteral("готово"), DoneColor, false);
  return std::nullopt;
}

// Readies the downloaded launcher to take the place of `launcherFile`: it
// gets the run permission that file has (it arrived as a plain data file) and
// is forced to disk, both before any rename makes it the one that runs, so a
// crash or power cut after the renames never leaves an empty, partial or
// unrunnable launcher in place. False, said in the log, when it cannot be.
bool PrepareNewLauncher(const TLauncherSession& session, const QString& launcherFile) {
  const QString downloaded = DownloadedLauncherPath(session);
  platform::CopyExecutePermissions(launcherFile, downloaded);
  if (platform::FlushFileToDisk(downloaded)) return true;
  AddLog(QStringLiteral("Ошибка обновления: не удается записать на диск файл "
                        "launcher.exe.new"),
         ErrorColor, true);
  return false;
}

void LogOldRenameError() {
  AddLog(QStringLiteral("Ошибка обновления: не удается переименовать файл "
                        "launcher.exe.old"),
         ErrorColor, true);
}

void LogNewRenameError() {
  AddLog(QStringLiteral("Ошибка обновления: не удается переименовать файл "
                        "launcher.exe.new"),
         ErrorColor, true);
}

// After the swap in one step the launcher's name holds the new program and
// the download's name the old one, which moves on to ".old". A kill at any
// moment leaves a whole program under the launcher's name; one before the
// old program has moved on leaves it as "launcher.exe.new", which the next
// download simply overwrites.
bool MoveExchangedOldAside(const QString& downloaded, const QString& launcherFile, const QString& old) {
  if (platform::RenameFile(downloaded, old)) return true;
  // Something took the ".old" name meanwhile: the swap is undone.
  platform::ExchangeFiles(downloaded, launcherFile);
  LogOldRenameError();
  return false;
}

// The swap in two renames, where the system cannot make it in one. Between
// them the launcher's name is empty while ".old" holds the program that ran
// until now; every start of the launcher's programs puts that one back
// (RestoreStrandedLauncher), so a kill there does not strand the player.
bool RenameLaunchers(const QString& downloaded, const QString& ownExecutable, const QString& target,
                     const QString& old) {
  if (!platform::RenameFile(ownExecutable, old)) {
    LogOldRenameError();
    return false;
  }
  if (!platform::RenameFile(downloaded, target)) {
    platform::RenameFile(old, ownExecutable);
    LogNewRenameError();
    return false;
  }
  return true;
}

// Whether the launcher is replaced under its own name, so that its name and
// the download's can be swapped (on Windows a launcher running under another
// name makes way for "launcher.exe").
bool SameName(const QString& ownExecutable, const QString& target) {
  return platform::PathIdentity(ownExecutable) == platform::PathIdentity(target);
}

// Moves the running executable aside to its ".old" and the new launcher
// (readied by PrepareNewLauncher) into `target`; false, with the reason in
// the log, when that cannot be done, and then the running executable is
// where it was.
bool SwapLaunchers(const TLauncherSession& session, const QString& ownExecutable, const QString& target) {
  const QString downloaded = DownloadedLauncherPath(session);
  const QString old = OldLauncherPath(ownExecutable);
  // A ".old" left by an earlier replacement would stop the move aside: said
  // before anything moves, whichever way the swap is made.
  if (platform::FileExists(old)) {
    LogOldRenameError();
    return false;
  }
  const platform::TExchangeResult exchange = SameName(ownExecutable, target)
                                                 ? platform::ExchangeFiles(downloaded, target)
                                                 : platform::TExchangeResult::Unsupported;
  bool swapped = false;
  switch (exchange) {
    case platform::TExchangeResult::Exchanged:
      swapped = MoveExchangedOldAside(downloaded, target, old);
      break;
    case platform::TExchangeResult::Unsupported:
      swapped = RenameLaunchers(downloaded, ownExecutable, target, old);
      break;
    case platform::TExchangeResult::Failed:
      LogNewRenameError();
      break;
  }
  platform::FlushFolderToDisk(platform::ExtractFileDir(target));
  return swapped;
}

// Undoes SwapLaunchers: the old launcher is back in place and the new one
// gone. In one step where the names can be swapped; otherwise the new one is
// removed first, and a kill before the old one is back leaves it as ".old",
// for the next start to put back.
void PutOldLauncherBack(const QString& ownExecutable, const QString& target) {
  const QString old = OldLauncherPath(ownExecutable);
  if (SameName(ownExecutable, target) && platform::ExchangeFiles(old, target) == platform::TExchangeResult::Exchanged) {
    platform::DeleteFileAt(old);
  } else {
    platform::DeleteFileAt(target);
    platform::RenameFile(old, ownExecutable);
  }
  platform::FlushFolderToDisk(platform::ExtractFileDir(ownExecutable));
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

// Notes in launcher.ini that the launcher published for announcement
// `version` is in place; false, in launcher.log, when the file cannot take it.
bool RecordInstalledLauncher(TLauncherSession& session, int version) {
  try {
    IniWriteInteger(session, QStringLiteral("Options"), QStringLiteral("InstalledLauncherVer"), version);
  } catch (const std::exception& error) {
    session.Log(QString::fromUtf8(error.what()));
    return false;
  }
  session.options.InstalledLauncherVer = version;
  return true;
}

// The published launcher is the one already in place: it is not newer than
// the server announces, so fetching it again would only start it again.
TSelfUpdateOutcome KeepPublishedLauncher(TLauncherSession& session, int announced) {
  platform::DeleteFileAt(DownloadedLauncherPath(session));
  AddLog(QStringLiteral("Эта версия лаунчера уже установлена."), TextColor, true);
  session.Log(QStringLiteral("Опубликованный лаунчер совпадает с "
                             "установленным, хотя сервер объявляет версию %1: "
                             "файл на сервере не новее объявленного.")
                  .arg(announced));
  RecordInstalledLauncher(session, announced);
  return TSelfUpdateOutcome::AlreadyInstalled;
}

// A file that an earlier replacement put in place and no launcher has
// started since gives way to the new one; the ".old" file stays what it was,
// the last launcher known to start.
bool ReplaceUntriedLauncher(const TLauncherSession& session, const QString& launcherFile) {
  // One rename over the untried file: its name never stands empty.
  if (platform::MoveFileOver(DownloadedLauncherPath(session), launcherFile)) {
    platform::FlushFolderToDisk(platform::ExtractFileDir(launcherFile));
    return true;
  }
  LogNewRenameError();
  return false;
}

}  // namespace

QString OldLauncherPath(const QString& ownExecutable) { return ownExecutable + QStringLiteral(".old"); }

QString NewLauncherPath(const TLauncherSession& session, const QString& ownExecutable) {
#ifdef _WIN32
  (void)ownExecutable;
  return session.launcherDir + QStringLiteral("launcher.exe");
#else
  (void)session;
  return ownExecutable;
#endif
}

TSelfUpdateOutcome SelfUpdate(const TOperationContext& context, const QString& ownExecutable) {
  TLauncherSession& session = context.session;
  const int announced = session.serverLauncherVer;
  if (const std::optional<TSelfUpdateOutcome> ended = FetchNewLauncher(context)) return *ended;
  if (SameContent(DownloadedLauncherPath(session), ownExecutable)) return KeepPublishedLauncher(session, announced);
  if (!PrepareNewLauncher(session, ownExecutable)) return TSelfUpdateOutcome::Failed;
  AddLog(QStringLiteral("Установка новой версии лаунчера..."), TextColor, true);
  const QString target = NewLauncherPath(session, ownExecutable);
  if (!SwapLaunchers(session, ownExecutable, target)) return TSelfUpdateOutcome::Failed;
  // The successor reads this at its start: it does not fetch a launcher again
  // for the same announcement, even when the file it is calls itself older.
  const int recorded = session.options.InstalledLauncherVer;
  RecordInstalledLauncher(session, announced);
  // This process ends next; the successor must not find it still holding the
  // lock.
  ReleaseSingleCopyLocks();
  const int started = platform::ShellOpen(target, ReplacedPredecessorArgument, session.launcherDir, session.options.WineCommand);
  if (started > platform::LastShellError) return TSelfUpdateOutcome::Started;
  // The new launcher does not start: the player keeps the one that runs now.
  // Its record goes back first, so a kill while the files move back never
  // leaves the old launcher believing the new one is in place.
  RecordInstalledLauncher(session, recorded);
  PutOldLauncherBack(ownExecutable, target);
  AddLog(QStringLiteral("Ошибка обновления: новый лаунчер не запускается (код "
                        "%1), оставлена прежняя версия")
             .arg(started),
         ErrorColor, true);
  return TSelfUpdateOutcome::Failed;
}

QString InstalledLauncherPath(const TLauncherSession& session) {
#ifdef _WIN32
  return session.launcherDir + QStringLiteral("launcher.exe");
#else
  return session.launcherDir + QStringLiteral("launcher");
#endif
}

TSelfUpdateOutcome ReplaceInstalledLauncher(const TOperationContext& context, const QString& launcherFile) {
  TLauncherSession& session = context.session;
  if (!platform::FileExists(launcherFile)) {
    AddLog(QStringLiteral("Лаунчер не найден, новая версия не устанавливается: ") + launcherFile, NoteColor, true);
    return TSelfUpdateOutcome::NoLauncher;
  }
  const int announced = session.serverLauncherVer;
  if (const std::optional<TSelfUpdateOutcome> ended = FetchNewLauncher(context)) return *ended;
  if (SameContent(DownloadedLauncherPath(session), launcherFile)) return KeepPublishedLauncher(session, announced);
  if (!PrepareNewLauncher(session, launcherFile)) return TSelfUpdateOutcome::Failed;
  AddLog(QStringLiteral("Установка новой версии лаунчера..."), TextColor, true);
  // The file moved aside stays until the new launcher has started and
  // removed it, as the window does at its start.
  const bool replaced = platform::FileExists(OldLauncherPath(launcherFile))
                            ? ReplaceUntriedLauncher(session, launcherFile)
                            : SwapLaunchers(session, launcherFile, launcherFile);
  if (!replaced) return TSelfUpdateOutcome::Failed;
  RecordInstalledLauncher(session, announced);
  AddLog(QStringLiteral("готово"), DoneColor, false);
  AddLog(QStringLiteral("Лаунчер версии %1 установлен: %2").arg(announced).arg(launcherFile), DoneColor, true);
  return TSelfUpdateOutcome::Installed;
}
