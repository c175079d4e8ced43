// launcher.ini as a player's machine may hold it: read the way the launcher
// loads its settings, then changed one key at a time the way it writes them.
//
// Always: no crash or sanitizer report; the file reads; a value is at most
// 2047 characters without blanks in front, and an integer key reads as its
// value's number or its default; a number that reads also reads from its
// own decimal and hexadecimal forms; after a key is written, it reads back as
// written and every other key reads as before.
#include "fuzz_support.h"
#include "settings/ini_file.h"

#include <QMap>

#include <optional>

namespace {

struct TKey {
  QString section;
  QString key;
};

// What the launcher reads at start: the options and the first servers.
const QList<TKey>& LauncherKeys() {
  static const QList<TKey> keys = [] {
    const QString options = QStringLiteral("Options");
    const QString servers = QStringLiteral("UpdateServers");
    QList<TKey> all;
    for (const char* key : {"Version", "TestVersion", "GuildIconVer", "FirstRun", "CheckFails", "Debug",
                            "HandInstallDir", "HandInstall"})
      all.append({options, QString::fromLatin1(key)});
    all.append({servers, QStringLiteral("ServerCount")});
    all.append({servers, QStringLiteral("CurrentServer")});
    for (int n = 1; n <= 3; ++n) {
      all.append({servers, QStringLiteral("UpdateServerHost_%1").arg(n)});
      all.append({servers, QStringLiteral("UpdateServerName_%1").arg(n)});
    }
    return all;
  }();
  return keys;
}

QString NameOf(const TKey& key) { return key.section + u'/' + key.key; }

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// A key's value; none when the key is absent. A value never holds NUL
// (reading stops there), so a default of NUL tells an absent key apart.
std::optional<QString> ValueOf(const TIniFile& ini, const TKey& key) {
  const QString absent(1, QChar(u'\0'));
  QString value = ini.ReadString(key.section, key.key, absent);
  if (value == absent) return std::nullopt;
  return value;
}

using TValues = QMap<QString, std::optional<QString>>;

TValues ReadAll(const TIniFile& ini) {
  TValues values;
  for (const TKey& key : LauncherKeys()) {
    const std::optional<QString> value = ValueOf(ini, key);
    values.insert(NameOf(key), value);
    const int number = ini.ReadInteger(key.section, key.key, -7);
    if (!value) {
      FUZZ_CHECK(number == -7);
      continue;
    }
    FUZZ_CHECK(value->size() <= IniValueMaxLength);
    // Blanks around a value are dropped before it is cut to length.
    FUZZ_CHECK(value->isEmpty() || !IsBlank(value->front()));
    FUZZ_CHECK(value->isEmpty() || value->size() == IniValueMaxLength || !IsBlank(value->back()));
    FUZZ_CHECK(number == ParseIniInteger(*value).value_or(-7));
  }
  return values;
}

void CheckNumber(const QString& text) {
  const std::optional<int> number = ParseIniInteger(text);
  if (!number) return;
  const auto bits = static_cast<uint32_t>(*number);
  FUZZ_CHECK(ParseIniInteger(QString::number(*number)) == number);
  FUZZ_CHECK(ParseIniInteger(QStringLiteral("0x") + QString::number(bits, 16)) == number);
  FUZZ_CHECK(ParseIniInteger(u'$' + QString::number(bits, 16).toUpper()) == number);
}

// Writes one key and checks the file read again; returns what it reads.
TValues CheckWrite(const QString& path, const TValues& before, const TKey& changed, const QString& value) {
  {
    TIniFile ini(path);
    ini.SetString(changed.section, changed.key, value);
    ini.Save();
  }
  const TIniFile reread(path);
  FUZZ_CHECK(reread.Readable());
  FUZZ_CHECK(ValueOf(reread, changed) == value);
  TValues expected = before;
  if (expected.contains(NameOf(changed))) expected[NameOf(changed)] = value;
  const TValues after = ReadAll(reread);
  FUZZ_CHECK(after == expected);
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = fuzz::InputBytes(data, size);
  const QString path = fuzz::WorkFile(QStringLiteral("launcher.ini"));
  fuzz::WriteFileBytes(path, bytes);
  TValues values;
  {
    const TIniFile ini(path);
    FUZZ_CHECK(ini.Readable());
    values = ReadAll(ini);
  }
  for (const std::optional<QString>& value : values)
    if (value) CheckNumber(*value);
  CheckNumber(QString::fromLatin1(bytes.left(64)));
  // Each way a write goes: a key that may be there, one in a section that
  // may be there, one in a section of its own.
  values = CheckWrite(path, values, {QStringLiteral("Options"), QStringLiteral("Version")}, QStringLiteral("17"));
  values = CheckWrite(path, values, {QStringLiteral("UpdateServers"), QStringLiteral("UpdateServerName_2")},
                      QStringLiteral("Запасной сервер"));
  CheckWrite(path, values, {QStringLiteral("Fuzz"), QStringLiteral("Written")}, QStringLiteral("yes"));
  return 0;
}
