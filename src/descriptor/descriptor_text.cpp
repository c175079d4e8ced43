/*
 * Splits descriptor text into lines once, then answers each lookup by scanning them from the top.
 * KeyOf finds the key of a line for both Value and NamesServerOutside, and Number builds on Value.
 * No index is kept, so a lookup costs time in proportion to the number of lines.
 */
#include "descriptor/descriptor_text.h"

namespace {

const QString kHostPrefix = QStringLiteral("UpdateServerHost_");
const QString kNamePrefix = QStringLiteral("UpdateServerName_");

// The key of a line "key=value"; none for a line without "=".
std::optional<QStringView> KeyOf(const QString& line) {
  const qsizetype equals = line.indexOf(QLatin1Char('='));
  if (equals < 0) return std::nullopt;
  // The first "=" ends the key, so "A=b=c" has the key "A". The view points into `line` and must
  // not outlive it.
  return QStringView(line).left(equals);
}

// The number n of a key "UpdateServerHost_n" or "UpdateServerName_n", in any
// letter case; none for other keys. A suffix that is no number gives 0.
std::optional<int> ServerKeyNumber(QStringView key) {
  for (const QString& prefix : {kHostPrefix, kNamePrefix}) {
    if (!key.startsWith(prefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int n = key.mid(prefix.size()).toInt(&ok, 10);
    // Digits too large for an int also give 0, which NamesServerOutside reports as outside the
    // list.
    return ok ? n : 0;
  }
  return std::nullopt;
}

}  // namespace

QString ServerHostKey(int n) { return kHostPrefix + QString::number(n); }

QString ServerNameKey(int n) { return kNamePrefix + QString::number(n); }

EVersionValueError::EVersionValueError(const QString& badKey, const QString& badValue)
    : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(badValue).toStdString()),
      key(badKey),
      value(badValue) {}

QStringList SplitDescriptorLines(const QString& text) {
  QString unified = text;
  // CR LF must go first: replacing lone CRs before it would turn one line end into two and add an
  // empty line.
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = unified.split(QLatin1Char('\n'));
  // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped. Only one is, so a blank
  // line before the end stays, and empty text gives no lines.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

TDescriptorText::TDescriptorText(const QString& text) : lines_(SplitDescriptorLines(text)) {}

TDescriptorText TDescriptorText::FromBytes(const QByteArray& bytes) {
  return TDescriptorText(QString::fromLatin1(bytes));
}

std::optional<QString> TDescriptorText::Value(const QString& key) const {
  for (const QString& line : lines_) {
    const std::optional<QStringView> lineKey = KeyOf(line);
    // The 1 skips the "=": "Version=12" has a key of 7 characters, and the value starts at 8.
    // "Version=" gives an empty value, not none.
    if (lineKey && lineKey->compare(key, Qt::CaseInsensitive) == 0) return line.mid(lineKey->size() + 1);
  }
  return std::nullopt;
}

int TDescriptorText::Number(const QString& key) const {
  const QString value = Value(key).value_or(QString());
  if (value.isEmpty()) return 0;
  bool ok = false;
  // A number outside the range of int fails here as "12a" does.
  const int number = value.toInt(&ok, 10);
  if (!ok) throw EVersionValueError(key, value);
  return number;
}

bool TDescriptorText::NamesServerOutside(int count) const {
  for (const QString& line : lines_) {
    const std::optional<QStringView> key = KeyOf(line);
    if (!key) continue;
    const std::optional<int> n = ServerKeyNumber(*key);
    if (n && (*n < 1 || *n > count)) return true;
  }
  return false;
}
