// The inflated size a fetched archive member reports. Its field has 32 bits,
// and content of 4 GiB or more must not wrap round to a small, plausible size.
#include "net/member_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(MemberUnzippedSize, ContentThat32BitsCannotHoldCountsAsNotInflating) {
  const struct {
    int64_t unzipped;
    uint32_t reported;
  } cases[] = {
      {0, 0},                      // empty or not inflating
      {14, 14},
      {0xFFFFFFFF, 0xFFFFFFFF},    // the largest size the field holds
      {0x100000000, 0},            // 4 GiB
      {0x100000000 + 14, 0},       // would wrap to 14
      {INT64_MAX, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MemberUnzippedSize(c.unzipped), c.reported) << c.unzipped;
}
