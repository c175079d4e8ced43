#include "catalog/file_list.h"

#include "pck/file_stream.h"
#include "pck/zlib_codec.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

// The text of UTF-16LE bytes. An odd last byte cannot complete a character
// and is left out.
QString DecodeListText(const QByteArray& bytes) {
  const qsizetype units = bytes.size() / 2;
  QString text(units, Qt::Uninitialized);
  qFromLittleEndian<char16_t>(bytes.constData(), units, text.data());
  return text;
}

// The whole file in memory, or nothing when it is too large to be a list:
// deflate never grows data by more than a few bytes per block, so a packed
// file over the text bound could not inflate within it.
std::optional<QByteArray> ReadListFile(const QString& path) {
  TFileStream file(path, fmOpenReadShared);
  const int64_t size = file.Size();
  if (size > MaxListTextBytes) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  file.ReadBuffer(bytes.data(), size);
  return bytes;
}

// Walks the lines of a list's text (cut as SplitListText describes), handing
// each line's start and length to `onLine`; stops early when it gives false.
template <typename OnLine>
void ForEachListLine(const QString& text, OnLine&& onLine) {
  const qsizetype end = text.indexOf(QChar(u'\0'));
  const qsizetype length = end >= 0 ? end : text.size();
  qsizetype start = 0;
  while (start < length) {
    qsizetype stop = start;
    while (stop < length && text[stop] != u'\r' && text[stop] != u'\n') ++stop;
    if (!onLine(start, stop - start)) return;
    if (stop < length && text[stop] == u'\r') ++stop;
    if (stop < length && text[stop] == u'\n') ++stop;
    start = stop;
  }
}

// Whether the text has more than `bound` lines; counting stops past the bound.
bool HasMoreLinesThan(const QString& text, int64_t bound) {
  int64_t lines = 0;
  ForEachListLine(text, [&lines, bound](qsizetype, qsizetype) { return ++lines <= bound; });
  return lines > bound;
}

}  // namespace

bool LoadListFile(const QString& path, QStringList& list) {
  const std::optional<QByteArray> packed = ReadListFile(path);
  if (!packed) return false;
  if (packed->isEmpty()) {
    list.clear();
    return false;
  }
  QString text;
  try {
    text = DecodeListText(DecompressBuffer(packed->constData(), packed->size(), MaxListTextBytes));
  } catch (const EZlibError&) {
    return false;
  }
  if (HasMoreLinesThan(text, MaxListLines)) return false;
  list = SplitListText(text);
  // Text that names no file at all (a page of some other kind, packed by
  // mistake) is no list, however well it unpacked.
  const bool namesFile = std::any_of(list.cbegin(), list.cend(),
                                     [](const QString& line) { return !SplitListLine(line).path.isEmpty(); });
  const bool blank =
      std::all_of(list.cbegin(), list.cend(), [](const QString& line) { return line.trimmed().isEmpty(); });
  if (!namesFile && !blank) {
    list.clear();
    return false;
  }
  return true;
}

QStringList SplitListText(const QString& text) {
  QStringList lines;
  ForEachListLine(text, [&](qsizetype start, qsizetype length) {
    lines.append(text.mid(start, length));
    return true;
  });
  return lines;
}

TListLine SplitListLine(const QString& line) {
  const qsizetype at = line.indexOf(u'=');
  if (at < 0) return {};
  return {line.left(at), line.mid(at + 1)};
}
