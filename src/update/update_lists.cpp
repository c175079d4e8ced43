#include "update/update_lists.h"

#include "catalog/file_list.h"
#include "frontend/log_output.h"
#include "net/download_calls.h"
#include "platform/file_system.h"
#include "settings/shell_values.h"
#include "update/signed_arrival.h"

#include <exception>

namespace {

void NewLogLine() { AddLog(QString(), TextColor, true); }

// "Загрузка списка файлов <position> из <count>...", then a new line for what
// the fetch tells.
void LogListFetch(int position, int count) {
  AddLog(QStringLiteral("Загрузка списка файлов "), NoteColor, false);
  AddLog(QString::number(position), DoneColor, false);
  AddLog(QStringLiteral(" из "), NoteColor, false);
  AddLog(QString::number(count), DoneColor, false);
  AddLog(QStringLiteral("..."), NoteColor, false);
  NewLogLine();
}

// The transfer itself failed: whatever it left in `target` is no list.
bool FetchFailed(const QString& target) {
  platform::DeleteFileAt(target);
  ShowStopButton(false);
  return false;
}

}  // namespace

// pathIndex maps a lower-case path to its position in updateList and is carried from call to call.
// The two must stay in step: removing or reordering lines between calls would send an md5 to the
// wrong path.
void MergeListLines(const QStringList& partList, QStringList& updateList, QHash<QString, qsizetype>& pathIndex) {
  for (const QString& line : partList) {
    const TListLine parts = SplitListLine(line);
    const QString key = parts.path.toLower();
    if (key.isEmpty()) continue;
    const auto known = pathIndex.constFind(key);
    if (known != pathIndex.constEnd()) {
      QString& merged = updateList[*known];
      // Only the part after "=" changes: "Data/a.txt=11" followed by "data/A.txt=22" gives
      // "Data/a.txt=22", in its old place and spelling.
      merged = merged.left(merged.indexOf(QLatin1Char('=')) + 1) + parts.md5;
    } else {
      pathIndex.insert(key, updateList.size());
      updateList.append(parts.path + QLatin1Char('=') + parts.md5);
    }
  }
}

bool FetchUpdateLists(const TOperationContext& context, QStringList& UpdateList) {
  UpdateList.clear();
  QHash<QString, qsizetype> pathIndex;
  const int clientVersion = context.session.clientVersion;
  const int serverVersion = context.session.serverVersion;
  NewLogLine();
  for (int step = clientVersion + 1; step <= serverVersion; ++step) {
    LogListFetch(step - clientVersion, serverVersion - clientVersion);
    const QString name = QStringLiteral("update") + QString::number(step) + QStringLiteral(".list");
    const QString target = context.session.launcherDir + name;
    TSignedArrival signedList(context, name);
    bool fetched = false;
    try {
      fetched = DownloadFile(context, true, name, target, false,
                             PublishedFileBound(context.session, name, MaxListFileBytes), TRetry::AskPlayer,
                             signedList.ForFile(target));
    } catch (const std::exception&) {
      AddLog(QStringLiteral("Ошибка загрузки файла"), ErrorColor, true);
      AddLog(QStringLiteral("Обновления не были установлены!"), ErrorColor, true);
      return FetchFailed(target);
    }
    ShowStatus(true);
    if (!fetched) {
      // A refused list has been told as such.
      if (!signedList.Refused()) ReportFailedFetch(context.control, ErrorColor);
      return FetchFailed(target);
    }
    PauseOperation(context.control, context.pauses.afterUpdateListMs);
    QStringList partList;
    if (!LoadListFile(target, partList)) {
      // Kept where it is, so the list the server sent can be looked at.
      AddLog(QStringLiteral("Ошибка загрузки файла"), ErrorColor, true);
      ShowStopButton(false);
      return false;
    }
    platform::DeleteFileAt(target);
    MergeListLines(partList, UpdateList, pathIndex);
  }
  return true;
}
