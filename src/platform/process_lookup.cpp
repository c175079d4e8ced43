#include "platform/process.h"

namespace {

// Upper-cases the letters a to z only, the way the names are compared.
QString LatinUpper(const QString& text) {
  QString upper = text;
  for (QChar& c : upper)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
  return upper;
}

}  // namespace

namespace platform {

qint64 FindProcess(const QString& imageName) {
  QList<TProcessInfo> processes;
  if (!SnapshotProcesses(processes)) return 0;
  const QString wanted = LatinUpper(imageName);
  for (const TProcessInfo& process : processes)
    if (LatinUpper(process.imageName) == wanted) return process.pid;
  return 0;
}

}  // namespace platform
