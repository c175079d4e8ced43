#include "engine/list_names.h"

#include "catalog/client_archives.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// Windows drops trailing dots and spaces from a path part, so "name." is
// another file's name and ".. " or "..." climb out like "..". Refused on
// every system, so a list behaves the same everywhere.
bool EndsInDotOrSpace(const QString& part) {
  return part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' '));
}

// Windows opens a device for these names, whatever extension follows.
bool IsDeviceName(const QString& part) {
  const QString base = part.section(QLatin1Char('.'), 0, 0).trimmed();
  if (base == QLatin1String("con") || base == QLatin1String("aux") || base == QLatin1String("nul") ||
      base == QLatin1String("prn"))
    return true;
  return base.size() == 4 && (base.startsWith(QLatin1String("com")) || base.startsWith(QLatin1String("lpt"))) &&
         base[3] >= QLatin1Char('1') && base[3] <= QLatin1Char('9');
}

bool IsBrokenPart(const QString& part) { return EndsInDotOrSpace(part) || IsDeviceName(part); }

// An archive, its continuation, its table backup, the defragmentation's
// work files, and each of those while it is written durably. Every list
// entry is checked, so the names are made once.
bool IsArchiveFileName(QString name) {
  static const QSet<QString> names = [] {
    QSet<QString> made;
    for (const char* archive : ClientArchiveNames) {
      for (const char* companion : {".pck", ".pkx", ".filetable", "-defrag.pck", "-defrag.pkx"}) {
        const QString file = QString::fromLatin1(archive) + QLatin1String(companion);
        made << file << file + QStringLiteral(".part");
      }
    }
    return made;
  }();
  return names.contains(name.replace(QLatin1Char('/'), QLatin1Char('\\')));
}

}  // namespace

bool IsBrokenListName(const QString& name) {
  if (name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('*'))) return true;
  if (name.contains(QChar(0)) || name.contains(QLatin1Char(':'))) return true;
  if (!name.isEmpty() && IsSeparator(name[0])) return true;
  if (IsArchiveFileName(name) || name.endsWith(LooseFileTemporarySuffix)) return true;
  qsizetype start = 0;
  while (start <= name.size()) {
    qsizetype end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (IsBrokenPart(name.mid(start, end - start))) return true;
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
