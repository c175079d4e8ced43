#include "operations/install_from_folder.h"

#include "catalog/md5.h"
#include "engine/file_check_runner.h"
#include "frontend/commands_busy.h"
#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "net/operation_context.h"
#include "operations/folder_version.h"
#include "platform/file_system.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

QString WithBackslash(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))
             ? folder
             : folder + QLatin1Char('\\');
}

// `walking`: the real paths of the folders on the way down to this one.
void Walk(const TOperationControl& control, const QString& root, const QString& sub, QStringList& list,
          QSet<QString>& walking) {
  const QString folder = WithBackslash(root) + WithBackslash(sub);
  const QFileInfoList entries =
      QDir(platform::NativePath(folder))
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    if (control.cancelled) return;
    const QString name = entry.fileName();
    if (entry.isDir()) {
      const QString real = entry.canonicalFilePath();
      if (real.isEmpty() || walking.contains(real)) continue;
      walking.insert(real);
      Walk(control, root, WithBackslash(sub) + name, list, walking);
      walking.remove(real);
    } else {
      list.append(WithBackslash(sub) + name + QLatin1Char('=') + FileMD5(folder + name));
    }
  }
}

// What the client's version is after a completed installation, and why.
void TellInstalledVersion(const TFolderVersion& version) {
  if (version.number) {
    AddLog(QStringLiteral("Установлено обновление "), TextColor, true);
    AddLog(QString::number(*version.number), NumberColor, false);
    return;
  }
  AddLog(QStringLiteral("Версия обновления клиента не изменена: ") +
             (version.fault.isEmpty() ? QStringLiteral("в папке нет version.ini с номером обновления")
                                      : version.fault) +
             QLatin1Char('.'),
         NoteColor, true);
}

}  // namespace

void CollectMd5List(const TOperationControl& control, const QString& root, const QString& sub, QStringList& list) {
  QSet<QString> walking;
  const QString top = QFileInfo(platform::NativePath(WithBackslash(root) + sub)).canonicalFilePath();
  if (top.isEmpty()) return;
  walking.insert(top);
  Walk(control, root, sub, list, walking);
}

void TFolderDigestWalk::Execute() {
  QString failure;
  try {
    CollectMd5List(control_, path, QString(), *md5list);
  } catch (const std::exception& error) {
    // A file that cannot be hashed ends the walk: the folder is not installed
    // in part, which would pass for a complete update.
    failed = true;
    failure = QString::fromUtf8(error.what());
  }
  try {
    if (control_.cancelled) {
      AddStopNote(ErrorColor);
    } else if (failed) {
      AddLog(QStringLiteral("ошибка"), ErrorColor, false);
      AddLog(failure, TextColor, true);
    } else {
      AddLog(QStringLiteral("готово"), DoneColor, false);
    }
  } catch (...) {
    // What the log did changes nothing of the walk's result.
  }
}

bool InstallFromFolder(const TOperationContext& context, const TFolderChooser& chooseFolder) {
  TLauncherSession& session = context.session;
  context.control.cancelled = false;
  const std::optional<QString> chosen = chooseFolder();
  if (!chosen || chosen->isEmpty()) return false;
  IniWriteString(session, QStringLiteral("Options"), QStringLiteral("HandInstallDir"), *chosen);
  // The folder chooser starts there the next time too.
  session.options.HandInstallDir = *chosen;
  const QString element = WithBackslash(*chosen) + QStringLiteral("element");
  if (!platform::DirectoryExists(element)) {
    ShowMessage(QStringLiteral("папка element не найдена, выберите правильный путь"));
    return false;
  }
  AddLog(QStringLiteral("Получение списка MD5 файлов..."), TextColor, true);
  const TCommandsBusy busy;
  ShowStopButton(true);
  QStringList list;
  TFolderDigestWalk walker(context.control);
  walker.path = element;
  walker.md5list = &list;
  walker.Execute();
  ShowStopButton(false);
  if (walker.failed) return false;
  // The client takes the version of what the folder holds, not the server's
  // newest: the folder may hold an earlier step.
  const TFolderVersion version = ReadFolderVersion(WithBackslash(*chosen) + QStringLiteral("version.ini"));
  if (!version.fault.isEmpty()) session.Log(QStringLiteral("Папка ") + *chosen + QStringLiteral(": ") + version.fault);
  // After a stop the engine ends at once as stopped: the stop request still
  // stands.
  const TEngineOutcome outcome =
      RunFileCheck(context, QStringLiteral("Установка завершена"), &list, element + QLatin1Char('\\'),
                   version.number ? TRecordedVersion::Of(*version.number) : TRecordedVersion::None());
  if (outcome != TEngineOutcome::Completed) return false;
  TellInstalledVersion(version);
  return true;
}
