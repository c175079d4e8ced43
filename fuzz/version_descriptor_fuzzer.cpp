// version.ini as an update server answers it, read the way the launcher
// reads it: one byte per character, split into lines, values by key.
//
// Always: no crash or sanitizer report; lines hold no line break; a value
// found for a key comes from a line that is that key (in any letter case),
// "=" and the value, and no earlier line defines the key; a number is either
// read or refused with EVersionValueError, and a missing or empty value is 0.
#include "descriptor/version_descriptor.h"
#include "fuzz_support.h"

namespace {

// The keys the launcher asks for, with the first server numbers.
const QStringList kKeys = {
    QStringLiteral("Version"),           QStringLiteral("LauncherVer"),        QStringLiteral("UpdateServersCount"),
    QStringLiteral("UpdateServerHost_1"), QStringLiteral("UpdateServerName_1"), QStringLiteral("UpdateServerHost_2"),
    QStringLiteral("UpdateServerName_2"),
};

bool Defines(const QString& line, const QString& key) {
  const qsizetype equals = line.indexOf(u'=');
  return equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0;
}

void CheckKey(const QStringList& lines, const QString& key) {
  const std::optional<QString> value = DescriptorValue(lines, key);
  qsizetype first = 0;
  while (first < lines.size() && !Defines(lines[first], key)) ++first;
  if (first == lines.size()) {
    FUZZ_CHECK(!value);
  } else {
    FUZZ_CHECK(value && lines[first].endsWith(u'=' + *value) &&
               lines[first].size() == key.size() + 1 + value->size());
  }
  try {
    const int number = DescriptorInt(lines, key);
    if (!value || value->isEmpty()) FUZZ_CHECK(number == 0);
  } catch (const EVersionValueError&) {
    FUZZ_CHECK(value && !value->isEmpty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(fuzz::InputBytes(data, size));
  const QStringList lines = SplitDescriptorLines(text);
  for (const QString& line : lines) FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
  for (const QString& key : kKeys) CheckKey(lines, key);
  // A key taken from the answer itself: the text before its first "=".
  const qsizetype equals = text.indexOf(u'=');
  if (equals >= 0) {
    const QString key = text.left(equals);
    if (!key.contains(u'\r') && !key.contains(u'\n')) CheckKey(lines, key);
  }
  return 0;
}
