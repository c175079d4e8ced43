/*
 * Builds the whole list as one QString, whose size counts UTF-16 units, so twice that many bytes
 * hold it before compression.
 */
#include "list_file_packer.h"

#include "pck/zlib_codec.h"

#include <QtEndian>

QByteArray PackListFile(const std::vector<TListLine>& lines) {
  QString text;
  for (const TListLine& line : lines) text += line.path + QLatin1Char('=') + line.md5 + QStringLiteral("\r\n");
  QByteArray utf16(text.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(text.utf16(), text.size(), utf16.data());
  return CompressBuffer(utf16.constData(), utf16.size(), ZlibLevelBest);
}
