#include "engine/list_names.h"

#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Windows drops trailing dots and spaces from a path part, so ".. " and "..."
// climb like "..". A part made of dots and spaces with two dots or more is
// refused on every system, so a list behaves the same everywhere.
bool ClimbsOut(const QString& part) {
  int dots = 0;
  for (QChar c : part) {
    if (c == QLatin1Char('.')) ++dots;
    else if (c != QLatin1Char(' ')) return false;
  }
  return dots >= 2;
}

}  // namespace

bool IsBrokenListName(const QString& name) {
  if (name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('*'))) return true;
  if (name.contains(QChar(0)) || name.contains(QLatin1Char(':'))) return true;
  if (!name.isEmpty() && IsSeparator(name[0])) return true;
  qsizetype start = 0;
  while (start <= name.size()) {
    qsizetype end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (ClimbsOut(name.mid(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

QString RealFolderPath(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

bool LeadsOutsideFolder(const QString& realFolder, const QString& path) {
  if (realFolder.isEmpty()) return true;
  // The deepest existing part: the file, or the nearest folder above it.
  QString existing = QDir::cleanPath(path);
  while (!QFileInfo(existing).exists() && !QFileInfo(existing).isSymLink()) {
    const QString parent = QFileInfo(existing).path();
    if (parent == existing) return true;
    existing = parent;
  }
  // A dangling link has no canonical path: it leads nowhere we can vouch for.
  const QString real = QFileInfo(existing).canonicalFilePath();
  if (real.isEmpty()) return true;
  return real != realFolder && !real.startsWith(realFolder + QLatin1Char('/'));
}
