/*
 * Splits key and signature files into lines and decodes their base64, checking the length that the
 * readers rely on when they cut the bytes at fixed offsets.
 */
#include "signing/minisign_text.h"

#include "signing/signing_error.h"

namespace signing {

// "a\r\nb\n" splits into "a\r", "b" and an empty part, and comes out as "a" and "b".
QList<QByteArray> TextLines(const QByteArray& text) {
  QList<QByteArray> lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  return lines;
}

QByteArray DecodeExactly(const QByteArray& line, qsizetype size, const char* what) {
  // Without the abort option Qt would skip invalid characters silently.
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(line.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw TSigningError{QStringLiteral("the %1 is not base64").arg(QLatin1String(what))};
  if (decoded.decoded.size() != size)
    throw TSigningError{
        QStringLiteral("the %1 has %2 bytes, not %3").arg(QLatin1String(what)).arg(decoded.decoded.size()).arg(size)};
  return decoded.decoded;
}

}  // namespace signing
