/*
 * Looks a process up by name in a snapshot of the running ones, and repeats that lookup with a
 * question to the player until it is gone.
 */
#include "ui/game_process.h"

#include "platform/process.h"
#include "ui/dialogs.h"

namespace {

// Upper-cases the letters a to z only, the way the names are compared.
QString LatinUpper(const QString& text) {
  QString upper = text;
  // 'e' (101) becomes 'E' (69); digits, dots and Cyrillic letters stay as they are.
  for (QChar& c : upper)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
  return upper;
}

}  // namespace

qint64 FindProcess(const QString& imageName) {
  QList<platform::TProcessInfo> processes;
  if (!platform::SnapshotProcesses(processes)) return 0;
  const QString wanted = LatinUpper(imageName);
  for (const platform::TProcessInfo& process : processes)
    if (LatinUpper(process.imageName) == wanted) return process.pid;
  return 0;
}

bool EnsureProcessClosed(const QString& imageName) {
  // Each pass takes a new snapshot, so OK with the game still open asks again.
  while (FindProcess(imageName) != 0)
    if (!AskOkCancel(QStringLiteral("Закройте игру перед началом установки обновления"), TQuestionIcon::Warning))
      return false;
  return true;
}

bool EnsureGameClosed() { return EnsureProcessClosed(QStringLiteral("elementclient.exe")); }
