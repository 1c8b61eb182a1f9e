// Reductions by random masks checked element by element against a direct sum.
#include "hardata/newdim.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Sum (or pick) of the source over the masked positions for one index of the
// reduced array, whose shown positions keep their order, packed upwards.
double Reference(const TMat7& src, const TMask7& mask, const TInt7& outIdx) {
  // Shown positions of the source, in order, map onto the highest positions of the output.
  int shown[7];
  int ns = 0;
  for (int p = 1; p <= 7; ++p)
    if (mask[p] == -1) shown[ns++] = p;
  TInt7 idx = TInt7::Filled(1);
  for (int s = 0; s < ns; ++s) idx[shown[s]] = outIdx[7 - ns + 1 + s];
  double sum = 0;
  // Walk every combination of the masked positions.
  TInt7 lo = idx, hi = idx;
  for (int p = 1; p <= 7; ++p) {
    if (mask[p] == -1) continue;
    if (mask[p] >= 1) {
      lo[p] = hi[p] = mask[p];
    } else {
      lo[p] = 1;
      hi[p] = src.Dims[p];
    }
  }
  for (int p = 1; p <= 7; ++p)
    if (hi[p] < lo[p]) return 0;
  TInt7 cur = lo;
  for (;;) {
    sum += src.At(cur);
    int p = 7;
    while (p >= 1) {
      if (cur[p] < hi[p]) {
        ++cur[p];
        break;
      }
      cur[p] = lo[p];
      --p;
    }
    if (p < 1) break;
  }
  return sum;
}

TEST(NewdimReview, ReduceByRandomMasksMatchesDirectSums) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    TDims7 dims;
    for (int p = 1; p <= 7; ++p) dims[p] = static_cast<std::int32_t>(rng() % 4);
    dims[1] = 1 + static_cast<std::int32_t>(rng() % 3);
    TMat7 src;
    std::string err;
    ASSERT_TRUE(AllocMat7(src, dims, err)) << err;
    for (float& x : src.Flat()) x = static_cast<float>(static_cast<int>(rng() % 200) - 100) / 8.0f;
    TMask7 mask;
    for (int p = 1; p <= 7; ++p) {
      const unsigned r = rng() % 4;
      if (dims[p] == 0)
        mask[p] = r == 2 ? 0 : -1;  // a sum over no elements is 0
      else if (r <= 1)
        mask[p] = -1;
      else if (r == 2)
        mask[p] = 0;
      else
        mask[p] = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(dims[p]));
    }
    TMat7 out;
    ASSERT_TRUE(ReduceMat7_2(src, mask, out, err)) << err << " round " << round;
    // Output sizes: the shown sizes packed at the top, 1 below.
    TDims7 want = TInt7::Filled(1);
    int q = 7;
    for (int p = 7; p >= 1; --p)
      if (mask[p] == -1) want[q--] = dims[p];
    ASSERT_EQ(out.Dims, want) << "round " << round;
    if (NumElements7(want) == 0) continue;
    TInt7 idx = TInt7::Filled(1);
    for (;;) {
      EXPECT_FLOAT_EQ(out.At(idx), static_cast<float>(Reference(src, mask, idx)))
          << "round " << round;
      int p = 7;
      while (p >= 1) {
        if (idx[p] < want[p]) {
          ++idx[p];
          break;
        }
        idx[p] = 1;
        --p;
      }
      if (p < 1) break;
    }
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
