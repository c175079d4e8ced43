#include "update/stranded_launcher.h"

#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "platform/single_copy_lock.h"
#include "settings/launcher_session.h"
#include "update/self_update.h"

namespace {

bool Stranded(const QString& launcher, const QString& old) {
  return !platform::FileExists(launcher) && platform::FileExists(old);
}

}  // namespace

bool RestoreStrandedLauncher(const TLauncherSession& session) {
  const QString launcher = InstalledLauncherPath(session);
  const QString old = OldLauncherPath(launcher);
  // Most starts find their launcher in place and take no lock.
  if (!Stranded(launcher, old)) return false;
  TSingleCopyLock lock;
  if (!lock.TryTake(GameFolderLockName(session.launcherDir)) || !Stranded(launcher, old)) return false;
  // Only ".old" is put back, never "launcher.exe.new": ".old" is the program
  // that ran from this folder until it was moved aside, whole and known to
  // start. The download is written in place as it arrives and forced to disk
  // only just before the renames, so a "launcher.exe.new" may as well be one
  // cut off halfway, and nothing in it tells which. Nor is one needed: the
  // self-update empties the launcher's name only while ".old" holds the
  // program that ran before, so a missing launcher without a ".old" is no
  // replacement's doing (a player who only uses the terminal has none).
  if (!platform::RenameFile(old, launcher)) {
    session.Log(QStringLiteral("Обновление лаунчера было прервано: %1 нет на месте, а вернуть прежний лаунчер "
                               "из %2 не удалось.")
                    .arg(launcher, old));
    return false;
  }
  platform::FlushFolderToDisk(platform::ExtractFileDir(launcher));
  session.Log(QStringLiteral("Обновление лаунчера было прервано: %1 не было на месте, прежний лаунчер возвращён "
                             "из %2.")
                  .arg(launcher, old));
  return true;
}
