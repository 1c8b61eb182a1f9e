#include "platform/largearray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(LargeArrayTest, ZeroedWritableAndAlignedOnceLarge) {
  // Below the mapping size, just at it, and sizes whose tail is or is not
  // taken as a whole huge page.
  for (std::size_t n : {std::size_t{1000}, std::size_t{1} << 19, std::size_t{1000000}, std::size_t{600000},
                        std::size_t{3} << 20}) {
    LargeArray<float> a;
    ASSERT_TRUE(a.Allocate(n)) << n;
    ASSERT_EQ(a.size(), n);
    EXPECT_TRUE(std::all_of(a.data(), a.data() + n, [](float v) { return v == 0.0f; })) << n;
    std::fill(a.data(), a.data() + n, 1.5f);
    EXPECT_EQ(a[n - 1], 1.5f);
    if (n * sizeof(float) >= (std::size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (std::size_t{2} << 20), 0u) << n;
    }
  }
}

TEST(LargeArrayTest, OwnershipMovesAndRefusals) {
  LargeArray<double> a;
  ASSERT_TRUE(a.Allocate(std::size_t{1} << 20));
  a[5] = 2.0;
  LargeArray<double> b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b[5], 2.0);
  // A new allocation is zeroed again.
  ASSERT_TRUE(b.Allocate(std::size_t{1} << 20));
  EXPECT_EQ(b[5], 0.0);
  a = std::move(b);
  EXPECT_EQ(a.size(), std::size_t{1} << 20);
  EXPECT_TRUE(a.Allocate(0));
  EXPECT_TRUE(a.empty());
  // More than the address space can hold.
  EXPECT_FALSE(a.Allocate(std::numeric_limits<std::size_t>::max() / 4));
  EXPECT_FALSE(a.Allocate(std::numeric_limits<std::size_t>::max() / 16));
  EXPECT_TRUE(a.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
