// A file list as the update server sends it (update<N>.list, md5files.list).
//
// Always: no crash or sanitizer report, memory bounded by the list's text
// limit; an empty file gives false and an empty list; any other false leaves
// the list as it was; a loaded list's lines hold no line break or NUL, and
// packing those lines again loads the same lines; splitting a line at its
// first "=" gives a path without "=" that, with the value, is the line.
#include "fuzz_support.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QtEndian>

namespace {

QByteArray PackLines(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  QByteArray utf16(text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(text.utf16(), text.size(), utf16.data());
  return CompressBuffer(utf16.constData(), utf16.size(), ZlibLevelDefault);
}

void CheckLine(const QString& line) {
  FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
  const TListLine split = SplitListLine(line);
  FUZZ_CHECK(!split.path.contains(u'='));
  if (line.contains(u'='))
    FUZZ_CHECK(split.path + u'=' + split.md5 == line);
  else
    FUZZ_CHECK(split.path.isEmpty() && split.md5.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray packed = fuzz::InputBytes(data, size);
  const QString path = fuzz::WorkFile(QStringLiteral("update1.list"));
  fuzz::WriteFileBytes(path, packed);
  const QStringList previous = {QStringLiteral("held=before")};
  QStringList list = previous;
  const bool ok = LoadListFile(path, list);
  if (packed.isEmpty()) FUZZ_CHECK(!ok && list.isEmpty());
  if (!ok) {
    if (!packed.isEmpty()) FUZZ_CHECK(list == previous);
    return 0;
  }
  for (const QString& line : list) CheckLine(line);
  fuzz::WriteFileBytes(path, PackLines(list));
  QStringList again;
  FUZZ_CHECK(LoadListFile(path, again));
  FUZZ_CHECK(again == list);
  return 0;
}
