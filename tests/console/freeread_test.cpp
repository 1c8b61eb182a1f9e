#include "console/freeread.h"

#include <cmath>

#include "subs/runtime.h"
#include "subs/zktest.h"

namespace kx::test {
namespace {

class FreereadTest : public ZkFixture {};

TEST_F(FreereadTest, SinglesAreRoundedOnceFromTheText) {
  // 1.0000000596046448 lies just above the midpoint between 1 and the next
  // single; by way of a double it lands on the midpoint and rounds down.
  Write("f.txt", "1.0000000596046448 1.0D-50, -2.5+01\n+0.5 3*0.1\n");
  ASSERT_EQ(RtOpen(40, "f.txt", RtStatus::Old, false, true), 0);
  float v[6] = {};
  ASSERT_EQ(FreeReadFloats(40, 3, v, 1), 0);
  EXPECT_EQ(v[0], std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], -25.0f);
  ASSERT_EQ(FreeReadFloats(40, 3, v + 3, 1), 0);
  EXPECT_EQ(v[3], 0.5f);
  EXPECT_EQ(v[4], 0.1f);
  EXPECT_EQ(v[5], 0.1f);
  RtClose(40, false);
  // A bad item stores nothing.
  Write("g.txt", "7 8 x\n");
  ASSERT_EQ(RtOpen(41, "g.txt", RtStatus::Old, false, true), 0);
  EXPECT_EQ(FreeReadFloats(41, 3, v, 1), kRtErrListItem);
  EXPECT_EQ(v[0], std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(v[1], 0.0f);
  RtClose(41, false);
}

}  // namespace
}  // namespace kx::test
