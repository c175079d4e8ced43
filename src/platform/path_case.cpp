/*
 * Rebuilds a relative path one part at a time, swapping each part for the name found on disk.
 * ResolveLetterCase walks the parts and asks FindInFolder about each, using the path built so far
 * as the folder to search.
 */
#include "platform/path_case.h"

#include "platform/file_system.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

// Windows finds a path in any letter case by itself.
#ifndef _WIN32
namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

// The real name of `part` in `folder` in any letter case; empty when none.
QString FindInFolder(const QString& folder, const QString& part) {
  const QString native = NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
  // An exact match is settled here without listing the folder.
  if (QFileInfo::exists(native + QLatin1Char('/') + part)) return part;
  const QStringList names =
      QDir(native).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names)
    if (name.compare(part, Qt::CaseInsensitive) == 0) return name;
  return {};
}

}  // namespace
#endif

QString ResolveLetterCase(const QString& base, const QString& relative) {
#ifdef _WIN32
  return base + relative;
#else
  QString result = base;
  QString folder = base;
  bool resolving = true;
  qsizetype start = 0;
  while (start <= relative.size()) {
    qsizetype end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    const QString part = relative.mid(start, end - start);
    QString name = part;
    if (resolving && !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")) {
      const QString found = FindInFolder(folder, part);
      // Nothing can exist below a missing entry, so the later parts are copied without further
      // lookups.
      if (found.isEmpty()) resolving = false;
      else name = found;
    }
    result += name;
    // The next search must use the corrected name: with element/Configs.pck on disk,
    // "element\configs.pck" first yields "element", then "Configs.pck" is found inside it.
    folder = result;
    if (end < relative.size()) result += relative[end];
    start = end + 1;
  }
  return result;
#endif
}

}  // namespace platform
