/*
 * Turns client paths into server names: the path is cut at backslashes, each piece is encoded and
 * cleaned on its own, and the pieces are joined again; the splitting and cleaning steps can also
 * be called alone.
 */
#include "catalog/server_path.h"

#include <QtEndian>

namespace {

QByteArray Utf16LeBytes(const QString& text) {
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
  return bytes;
}

}  // namespace

QString EncodeServerPath(const QString& path) {
  if (path.isEmpty()) return QString();
  QStringList parts;
  SplitToList(path, QStringLiteral("\\"), parts);
  // The part "a" is the bytes 61 00 and becomes "YQA="; an empty part stays empty.
  for (QString& part : parts) part = CleanEncodedPart(QString::fromLatin1(Utf16LeBytes(part).toBase64()));
  return parts.join(QLatin1Char('\\'));
}

void SplitToList(const QString& text, const QString& separator, QStringList& list) {
  list.clear();
  if (separator.isEmpty()) {
    list.append(text);
    return;
  }
  qsizetype start = 0;
  for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, start)) {
    list.append(text.mid(start, at - start));
    // Continues behind the whole separator, so two in a row give an empty piece between them.
    start = at + separator.size();
  }
  list.append(text.mid(start));
}

QString CleanEncodedPart(const QString& text) {
  QString clean = text;
  clean.replace(QLatin1Char('/'), QLatin1Char('~'));
  clean.remove(QLatin1Char('\r'));
  clean.remove(QLatin1Char('\n'));
  return clean;
}

QString AddBackslash(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('\\'))) return folder;
  return folder + QLatin1Char('\\');
}
