#include "settings/ini_file.h"

#include "platform/codepage.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

const QByteArray LineBreak = QByteArrayLiteral("\r\n");

bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString TrimBlanks(QStringView text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.mid(first, last - first).toString();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString DecodeLine(const QByteArray& bytes) { return CodePageToWide(bytes, CP_CYRILLIC); }

// The section named by a header line, or nothing when the line is no header.
std::optional<QString> SectionName(const QString& line) {
  const QString trimmed = TrimBlanks(line);
  if (!trimmed.startsWith(QLatin1Char('['))) return std::nullopt;
  const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
  return TrimBlanks(QStringView(trimmed).mid(1, close < 0 ? -1 : close - 1));
}

// The value of a digit in `base` (10 or 16); -1 for any other character.
int DigitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (base == 16 && u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (base == 16 && u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

std::optional<uint32_t> ParseDigits(QStringView digits, int base) {
  if (digits.isEmpty()) return std::nullopt;
  const uint64_t limit = base == 16 ? std::numeric_limits<uint32_t>::max() : uint64_t{1} << 31;
  uint64_t value = 0;
  for (const QChar c : digits) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > limit) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// A file without any write permission counts as read-only even for a user
// who could override that, as the read-only attribute does on Windows.
bool IsReadOnly(const QFileInfo& file) {
  const QFileDevice::Permissions writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  return file.exists() && (!file.isWritable() || !(file.permissions() & writeBits));
}

}  // namespace

std::optional<char32_t> FirstCharacterIniCannotHold(const QString& text) {
  // Encoding composes characters first, so the composed form is what is held.
  for (const char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    if (CodePageToWide(WideToCodePage(one, CP_CYRILLIC), CP_CYRILLIC) != one) return c;
  }
  return std::nullopt;
}

std::optional<int> ParseIniInteger(const QString& text) {
  QStringView rest(text);
  bool negative = false;
  if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(QLatin1Char('+'))) {
    negative = rest.front() == QLatin1Char('-');
    rest = rest.mid(1);
  }
  int base = 10;
  if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    rest = rest.mid(2);
  } else if (rest.startsWith(QLatin1Char('$'))) {
    base = 16;
    rest = rest.mid(1);
  }
  const std::optional<uint32_t> magnitude = ParseDigits(rest, base);
  if (!magnitude) return std::nullopt;
  // Decimal values stop at the 32-bit range; hexadecimal ones take any 32-bit
  // pattern, so $FFFFFFFF reads as -1.
  if (base == 10 && !negative && *magnitude > static_cast<uint32_t>(std::numeric_limits<int>::max()))
    return std::nullopt;
  const uint32_t bits = negative ? 0u - *magnitude : *magnitude;
  return static_cast<int>(bits);
}

TIniFile::TIniFile(const QString& path) : path_(path) {
  QFile file(platform::NativePath(path));
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    readable_ = false;
    return;
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    readable_ = false;
    return;
  }
  qsizetype start = 0;
  while (start < data.size()) {
    qsizetype end = start;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n') ++end;
    qsizetype next = end;
    if (next < data.size() && data[next] == '\r') ++next;
    if (next < data.size() && data[next] == '\n') ++next;
    const QByteArray text = data.mid(start, end - start);
    lines_.append({text, data.mid(end, next - end), DecodeLine(text)});
    start = next;
  }
}

qsizetype TIniFile::FindSection(const QString& section) const {
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const std::optional<QString> name = SectionName(lines_[i].decoded);
    if (name && SameName(*name, section)) return i;
  }
  return -1;
}

qsizetype TIniFile::SectionEnd(qsizetype header) const {
  qsizetype i = header + 1;
  while (i < lines_.size() && !SectionName(lines_[i].decoded)) ++i;
  return i;
}

TIniFile::TKeyLine TIniFile::FindKey(const QString& section, const QString& key) const {
  const qsizetype header = FindSection(section);
  if (header < 0) return {};
  const qsizetype end = SectionEnd(header);
  for (qsizetype i = header + 1; i < end; ++i) {
    const QString& line = lines_[i].decoded;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0 || !SameName(TrimBlanks(QStringView(line).left(equals)), key)) continue;
    return {i, TrimBlanks(QStringView(line).mid(equals + 1)).left(IniValueMaxLength)};
  }
  return {};
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
  const TKeyLine found = FindKey(section, key);
  return found.index < 0 ? defaultValue : found.value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
  const TKeyLine found = FindKey(section, key);
  if (found.index < 0) return defaultValue;
  return ParseIniInteger(found.value).value_or(defaultValue);
}

void TIniFile::SetString(const QString& section, const QString& key, const QString& value) {
  // A line break inside a value would start a line of its own, and values can
  // come from an update server: such text must never add keys or sections.
  QString oneLine = value;
  oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  const QByteArray encodedValue = WideToCodePage(oneLine, CP_CYRILLIC);
  const TKeyLine found = FindKey(section, key);
  if (found.index >= 0) {
    // Keep the key exactly as the file spells it, up to and including '='.
    TLine& line = lines_[found.index];
    line.text = line.text.left(line.text.indexOf('=') + 1) + encodedValue;
    line.decoded = DecodeLine(line.text);
    return;
  }
  const QByteArray keyLine = WideToCodePage(key, CP_CYRILLIC) + '=' + encodedValue;
  const qsizetype header = FindSection(section);
  qsizetype insertAt = lines_.size();
  if (header >= 0) {
    // After the section's last non-blank line, so blank separator lines stay
    // in front of the next section.
    insertAt = header + 1;
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
      if (!TrimBlanks(lines_[i].decoded).isEmpty()) insertAt = i + 1;
  }
  if (insertAt > 0 && lines_[insertAt - 1].eol.isEmpty()) lines_[insertAt - 1].eol = LineBreak;
  if (header < 0) InsertLine(insertAt++, '[' + WideToCodePage(section, CP_CYRILLIC) + ']');
  InsertLine(insertAt, keyLine);
}

void TIniFile::InsertLine(qsizetype index, const QByteArray& text) {
  lines_.insert(index, {text, LineBreak, DecodeLine(text)});
}

QByteArray TIniFile::Content() const {
  QByteArray content;
  for (const TLine& line : lines_) content += line.text + line.eol;
  return content;
}

void TIniFile::FailWrite() const { throw EIniFileError(QStringLiteral("Unable to write to %1").arg(path_)); }

void TIniFile::Save() const {
  if (!readable_) FailWrite();
  const QFileInfo info(platform::NativePath(path_));
  // Write through a link to the file it names, so the link stays a link.
  const QString target = info.isSymLink() ? info.symLinkTarget() : info.filePath();
  if (IsReadOnly(QFileInfo(target))) FailWrite();
  const QFileInfo targetInfo(target);
  const bool existed = targetInfo.exists();
  const QFileDevice::Permissions permissions = targetInfo.permissions();
  try {
    platform::ReplaceFileWithBytes(target, Content(), QStringLiteral(".tmp"));
  } catch (const std::exception&) {
    FailWrite();
  }
  // The new file keeps the permissions the player gave the old one.
  if (existed) QFile::setPermissions(target, permissions);
}
