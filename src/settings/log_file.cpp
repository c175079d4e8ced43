/*
 * Builds each record whole in memory, encodes it as bytes and appends it with one write. Nothing
 * here takes a lock, so threads sharing a log must take turns before calling.
 */
#include "settings/log_file.h"

#include "platform/file_system.h"

#include <QFile>

namespace {

// The locale's long time format less its time zone fields ('t' runs outside
// quoted text): the stamp is local time, and the zone name only adds noise.
QString TimeFormatWithoutZone(const QString& format) {
  QString result;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    // A doubled quote inside quoted text flips the flag twice and so leaves it as it was.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || c != QLatin1Char('t')) {
      result += c;
      continue;
    }
    while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t')) ++i;
  }
  // Removing the zone leaves its blank behind: "HH:mm:ss tttt" has become "HH:mm:ss " by now.
  return result.simplified();
}

QByteArray Utf16LittleEndian(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  // Low byte first on every host: U+0416 becomes 16 04.
  for (const QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

}  // namespace

QString LogTimestamp(const QDateTime& moment, const QLocale& locale) {
  const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
  if (moment.time() == QTime(0, 0)) return date;
  return date + QLatin1Char(' ') +
         locale.toString(moment.time(), TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

bool WriteLog(const QString& path, const QString& text) {
  const QString record =
      LogTimestamp(QDateTime::currentDateTime(), QLocale::system()) + QLatin1Char(' ') + text + QStringLiteral("\r\n");
  const QByteArray bytes = Utf16LittleEndian(record);
  QFile file(platform::NativePath(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  // A partial write counts as failure too.
  return file.write(bytes) == bytes.size();
}
