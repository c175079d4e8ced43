#include "descriptor/version_descriptor.h"

QStringList SplitDescriptorLines(const QString& text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = unified.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

std::optional<QString> DescriptorValue(const QStringList& lines, const QString& key) {
  for (const QString& line : lines) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    if (QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0) return line.mid(equals + 1);
  }
  return std::nullopt;
}

int DescriptorInt(const QStringList& lines, const QString& key) {
  const QString value = DescriptorValue(lines, key).value_or(QString());
  if (value.isEmpty()) return 0;
  bool ok = false;
  const int number = value.toInt(&ok, 10);
  if (!ok) throw EVersionValueError(QStringLiteral("'%1' is not a valid integer value").arg(value));
  return number;
}
