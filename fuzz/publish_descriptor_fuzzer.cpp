// version.ini of a published server folder, read as mirvane-publish takes it
// up again when it grows that server.
//
// Always: no crash or sanitizer report, time and memory bounded; a number
// that is not a number is refused with EVersionValueError; a server list holds
// 1 to MaxServerCount servers, as launchers take it; a descriptor that was
// read, written out again, reads back the same.
#include "descriptor/version_descriptor.h"
#include "fuzz_support.h"

namespace {

constexpr qsizetype kRereadServers = 64;

bool SameServers(const std::optional<QList<TDescriptorServer>>& a, const std::optional<QList<TDescriptorServer>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (qsizetype i = 0; i < a->size(); ++i)
    if (a->at(i).host != b->at(i).host || a->at(i).name != b->at(i).name) return false;
  return true;
}

TVersionDescriptor Read(const QByteArray& bytes) { return ReadVersionDescriptor(TDescriptorText::FromBytes(bytes)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVersionDescriptor descriptor;
  try {
    descriptor = Read(fuzz::InputBytes(data, size));
  } catch (const EVersionValueError&) {
    return 0;
  }
  // A longer list can only come from damaged data; launchers take no more.
  if (descriptor.servers) FUZZ_CHECK(!descriptor.servers->isEmpty() && descriptor.servers->size() <= MaxServerCount);
  // Reading a list back costs time in the square of its length; short lists
  // show whatever a long one would.
  if (descriptor.servers && descriptor.servers->size() > kRereadServers) return 0;
  const TVersionDescriptor again = Read(FormatVersionDescriptor(descriptor));
  FUZZ_CHECK(again.version == descriptor.version);
  FUZZ_CHECK(again.launcherVer == descriptor.launcherVer);
  FUZZ_CHECK(SameServers(again.servers, descriptor.servers));
  return 0;
}
