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

namespace kx {
namespace {

TEST(FreeItemRealRange, TwoSignsAndValuesBeyondSingleRangeAreNoNumbers) {
  struct C {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"+-1", false, 0},      {"-+1", false, 0},      {"++1", false, 0},       {"1.0E+39", false, 0},
      {"1.0D+300", false, 0}, {"-1e40", false, 0},    {"inf", false, 0},       {"nan", false, 0},
      {"3.4E38", true, 3.4e38}, {"-1.5+03", true, -1500}, {"+2.5D-1", true, 0.25}, {"1e-50", true, 1e-50},
  };
  for (const C& c : cases) {
    double v = -7;
    EXPECT_EQ(FreeItemReal(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace kx
