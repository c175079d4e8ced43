// version.ini as an update server answers it, read the way the launcher
// reads it: one byte per character, split into lines, values by key, and the
// server list it announces checked before it is taken.
//
// Always: no crash or sanitizer report; lines hold no line break; a value
// found for a key comes from a line that is that key (in any letter case),
// "=" and the value, and no earlier line defines the key; a number is either
// read or refused with EVersionValueError, and a missing or empty value is 0;
// a server list taken holds 1 to MaxServerCount servers, each with an address
// and a name, and a list refused says why.
#include "descriptor/descriptor_text.h"
#include "descriptor/sound_server_list.h"
#include "fuzz_support.h"

namespace {

// The keys the launcher asks for, with the first server numbers.
const QStringList kKeys = {
    VersionKey, LauncherVerKey, ServersCountKey, ServerHostKey(1), ServerNameKey(1), ServerHostKey(2), ServerNameKey(2),
};

bool Defines(const QString& line, const QString& key) {
  const qsizetype equals = line.indexOf(u'=');
  return equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0;
}

void CheckKey(const TDescriptorText& descriptor, const QString& key) {
  const QStringList& lines = descriptor.Lines();
  const std::optional<QString> value = descriptor.Value(key);
  qsizetype first = 0;
  while (first < lines.size() && !Defines(lines[first], key)) ++first;
  if (first == lines.size()) {
    FUZZ_CHECK(!value);
  } else {
    FUZZ_CHECK(value && lines[first].endsWith(u'=' + *value) &&
               lines[first].size() == key.size() + 1 + value->size());
  }
  try {
    const int number = descriptor.Number(key);
    if (!value || value->isEmpty()) FUZZ_CHECK(number == 0);
  } catch (const EVersionValueError& error) {
    FUZZ_CHECK(value && !value->isEmpty() && error.key == key && error.value == *value);
  }
}

void CheckServerList(const TDescriptorText& descriptor) {
  const TServerListReading reading = ReadSoundServerList(descriptor);
  FUZZ_CHECK(!(reading.servers && !reading.fault.isEmpty()));
  if (!reading.servers) return;
  FUZZ_CHECK(!reading.servers->isEmpty() && reading.servers->size() <= MaxServerCount);
  for (const TDescriptorServer& server : *reading.servers) FUZZ_CHECK(!server.host.isEmpty() && !server.name.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromLatin1(fuzz::InputBytes(data, size));
  const TDescriptorText descriptor(text);
  for (const QString& line : descriptor.Lines()) FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
  for (const QString& key : kKeys) CheckKey(descriptor, key);
  // A key taken from the answer itself: the text before its first "=".
  const qsizetype equals = text.indexOf(u'=');
  if (equals >= 0) {
    const QString key = text.left(equals);
    if (!key.contains(u'\r') && !key.contains(u'\n')) CheckKey(descriptor, key);
  }
  CheckServerList(descriptor);
  return 0;
}
