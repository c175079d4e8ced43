#include "platform/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace {

const char* EncodingName(int codePage) {
  switch (codePage) {
    case CP_GBK: return "windows-936";
    case CP_CYRILLIC: return "windows-1251";
    default: return "windows-1252";
  }
}

bool IsAscii(const char* bytes, qsizetype length) {
  return std::all_of(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One converter per thread and code page: opening a converter is costly, and
// table loads decode a path per member.
QStringDecoder& DecoderFor(int codePage) {
  thread_local QStringDecoder gbk(EncodingName(CP_GBK));
  thread_local QStringDecoder cyrillic(EncodingName(CP_CYRILLIC));
  thread_local QStringDecoder western(EncodingName(0));
  QStringDecoder& decoder = codePage == CP_GBK ? gbk : codePage == CP_CYRILLIC ? cyrillic : western;
  decoder.resetState();
  return decoder;
}

QStringEncoder& EncoderFor(int codePage) {
  thread_local QStringEncoder gbk(EncodingName(CP_GBK));
  thread_local QStringEncoder cyrillic(EncodingName(CP_CYRILLIC));
  thread_local QStringEncoder western(EncodingName(0));
  QStringEncoder& encoder = codePage == CP_GBK ? gbk : codePage == CP_CYRILLIC ? cyrillic : western;
  encoder.resetState();
  return encoder;
}

}  // namespace

QString CodePageToWide(const QByteArray& text, int codePage) {
  const qsizetype length = qstrnlen(text.constData(), static_cast<size_t>(text.size()));
  if (length == 0) return {};
  if (IsAscii(text.constData(), length)) return QString::fromLatin1(text.constData(), length);
  return DecoderFor(codePage).decode(QByteArrayView(text.constData(), length));
}

QByteArray WideToCodePage(const QString& text, int codePage) {
  if (text.isEmpty()) return {};
  const QString composed = text.normalized(QString::NormalizationForm_C);
  QByteArray encoded = EncoderFor(codePage).encode(composed);
  // The converter writes a missing character as '?' in some code pages and as
  // the control character SUB in others; the host writes '?' in all of them.
  // (SUB is never part of a double-byte character, so the swap is safe.)
  if (!composed.contains(QChar(0x1A))) encoded.replace('\x1a', '?');
  return encoded;
}

QString LowerCaseWide(const QString& text) {
  QString lower = text;
  for (QChar& c : lower) c = c.toLower();
  return lower;
}
