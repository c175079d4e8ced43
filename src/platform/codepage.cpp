#include "platform/codepage.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

namespace {

bool IsAscii(const char* bytes, qsizetype length) {
  return std::all_of(bytes, bytes + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

#ifdef _WIN32
// Windows converts its own code pages (Qt there has no converters for them).
QString Decode(const char* bytes, qsizetype length, int codePage) {
  const int units = MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytes, static_cast<int>(length), nullptr, 0);
  QString wide(units, Qt::Uninitialized);
  MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytes, static_cast<int>(length),
                      reinterpret_cast<wchar_t*>(wide.data()), units);
  return wide;
}

// A character the code page lacks becomes the code page's default, '?'.
QByteArray Encode(const QString& text, int codePage) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(static_cast<UINT>(codePage), 0, wide, length, nullptr, 0, nullptr, nullptr);
  QByteArray encoded(bytes, Qt::Uninitialized);
  WideCharToMultiByte(static_cast<UINT>(codePage), 0, wide, length, encoded.data(), bytes, nullptr, nullptr);
  return encoded;
}
#else
const char* EncodingName(int codePage) {
  switch (codePage) {
    case CP_GBK: return "windows-936";
    case CP_CYRILLIC: return "windows-1251";
    default: return "windows-1252";
  }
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

QString Decode(const char* bytes, qsizetype length, int codePage) {
  return DecoderFor(codePage).decode(QByteArrayView(bytes, length));
}

QByteArray Encode(const QString& text, int codePage) {
  QByteArray encoded = EncoderFor(codePage).encode(text);
  // The converter writes a missing character as '?' in some code pages and as
  // the control character SUB in others; the host writes '?' in all of them.
  // (SUB is never part of a double-byte character, so the swap is safe.)
  if (!text.contains(QChar(0x1A))) encoded.replace('\x1a', '?');
  return encoded;
}
#endif

}  // namespace

QString CodePageToWide(const QByteArray& text, int codePage) {
  const qsizetype length = qstrnlen(text.constData(), static_cast<size_t>(text.size()));
  if (length == 0) return {};
  if (IsAscii(text.constData(), length)) return QString::fromLatin1(text.constData(), length);
  return Decode(text.constData(), length, codePage);
}

QByteArray WideToCodePage(const QString& text, int codePage) {
  if (text.isEmpty()) return {};
  return Encode(text.normalized(QString::NormalizationForm_C), codePage);
}

QString LowerCaseWide(const QString& text) {
  QString lower = text;
  for (QChar& c : lower) c = c.toLower();
  return lower;
}
