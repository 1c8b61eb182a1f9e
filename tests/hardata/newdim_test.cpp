/*
 * Exercises seven-position arrays, their double and Boolean kin, two-index matrices and one-index
 * vectors: allocation limits, summaries, reductions by mask and writing back into a slice. Make
 * allocates from header sizes and Number fills in storage order, so an expected value can be
 * worked out from its index. Failing calls return false and leave a message in err, to which a
 * calling routine adds its own bracketed name after the inner one. In a reduction mask -1 keeps a
 * position, 1 or more fixes it at that element, and 0 sums over it. ExpectReducedAsBruteForce
 * checks reductions against RefReduced, a plain walk over the index space.
 */
#include "hardata/newdim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Fills a with 1, 2, 3, ... in storage order.
void Number(TMat7& a) {
  // A float counts whole numbers exactly up to 16777216, far above the 60 elements of the largest
  // array numbered here.
  float v = 1;
  for (float& x : a.Flat()) x = v++;
}

// Sizes come first dimension first, so {3, 4} puts 3 at position 7 and 4 at position 6. An empty
// list gives a single element. A refused allocation is recorded with EXPECT, because ASSERT cannot
// be used in a function that returns a value; the test then runs on with an empty array.
TMat7 Make(std::initializer_list<std::int32_t> headerSizes) {
  TMat7 a;
  std::string err;
  EXPECT_TRUE(AllocMat7(a, HeaderDims7(headerSizes), err)) << err;
  return a;
}

TEST(Dims7, HeaderSizesSitFromPositionSevenDown) {
  const TDims7 d = HeaderDims7({3, 4});
  EXPECT_EQ(d, (TDims7{{1, 1, 1, 1, 1, 4, 3}}));
  // The text runs from position 7 downwards and the second argument says how many positions to
  // show; with none the result is still "1", not an empty string.
  EXPECT_EQ(DimsText7(d, 7), "3*4*1*1*1*1*1");
  EXPECT_EQ(DimsText7(d, 2), "3*4");
  EXPECT_EQ(DimsText7(d, 0), "1");
  EXPECT_EQ(NumElements7(d), 12);
  EXPECT_FALSE(AnyDimZero(d));
  std::int32_t d1, d2, d3, d4, d5, d6, d7;
  UnpackDims7(d, d1, d2, d3, d4, d5, d6, d7);
  // The unpacked variables follow positions, not header order: d6 is the second header size and d7
  // the first.
  EXPECT_EQ(d6, 4);
  EXPECT_EQ(d7, 3);
  // Seven huge sizes do not overflow the product.
  EXPECT_EQ(NumElements7(TInt7::Filled(67108862)), INT64_MAX);
}

// Position 7 varies fastest in storage. With a first size of 3, element (j, i) at positions 6 and
// 7 holds 3 (j - 1) + i: (2, 1) gives 4 and (4, 3) gives 12.
TEST(Mat7, PositionSevenIsContiguous) {
  TMat7 a = Make({3, 4});
  Number(a);
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 1, 1), 1.0f);
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 1, 2), 2.0f);  // next along the first dimension
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 2, 1), 4.0f);
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 4, 3), 12.0f);
}

// Limits are per position and on the product: 16384 * 16384 is 268435456, one above the maximum.
// The last case pairs a zero with a negative size, so a zero product must not hide the negative
// one.
TEST(Mat7, AllocRefusesLimitsAndLeavesEmpty) {
  struct Case {
    TDims7 dims;
    const char* msg;
  } cases[] = {
      {{{1, 1, 67108863, 1, 1, 1, 1}}, "Dimension too large(67108863), max is 67108862 [AllocMat7]"},
      {{{1, 1, 1, 1, 1, 16384, 16384}},
       "Array size (16384*16384*1*1*1*1*1) too large: max is 268435455 elements [AllocMat7]"},
      {{{1, 1, 1, 1, 1, -2, 3}}, "Size<0 [SafeGetMem] [AllocMat7]"},
      {{{0, -1, 1, 1, 1, 1, 1}}, "Size<0 [SafeGetMem] [AllocMat7]"},
  };
  for (const auto& c : cases) {
    // The target starts allocated and with a summary value set, so the checks below show that a
    // refused allocation drops the old data, the sizes and the summary.
    TMat7 a = Make({2});
    a.MaxValue = 5;
    std::string err;
    EXPECT_FALSE(AllocMat7(a, c.dims, err));
    EXPECT_EQ(err, c.msg);
    EXPECT_FALSE(a.Root);
    EXPECT_EQ(a.Dims, TDims7{});
    EXPECT_EQ(a.MaxValue, 0);
  }
  // Just below the element limit passes the checks.
  std::string err;
  // Only the product is checked here: 16383 * 16384 single values would take about a gigabyte, so
  // the test does not allocate them.
  TDims7 ok{{1, 1, 1, 1, 1, 16383, 16384}};
  EXPECT_EQ(NumElements7(ok), 268419072);
  // 2 * 8192 * 16384 is again 268435456, this time reached through three positions, none of which
  // is near its own limit.
  TDims7 justOver{{1, 1, 1, 1, 2, 8192, 16384}};
  TMat7 a;
  EXPECT_FALSE(AllocMat7(a, justOver, err));
}

// Both allocations succeed, but they end differently: a zero at position 6 leaves a Root with no
// elements, a zero at position 1 leaves no Root. Success alone therefore does not promise that
// Root is set, and the routines below refuse the second array.
TEST(Mat7, ZeroSizes) {
  std::string err;
  TMat7 a;
  ASSERT_TRUE(AllocMat7(a, TDims7{{1, 1, 1, 1, 1, 0, 3}}, err));
  EXPECT_TRUE(a.Root);
  ASSERT_TRUE(GetSummary7(a, err));
  EXPECT_EQ(a.ElementCount, 0);
  EXPECT_EQ(a.NumZero, 0);
  EXPECT_EQ(a.MaxValue, 0);
  EXPECT_EQ(a.SmallestNonZero, 0);
  // Starts as false so that the true below must come from testzero7: an array without elements
  // counts as zero throughout.
  bool zero = false;
  ASSERT_TRUE(testzero7(a, zero, err));
  EXPECT_TRUE(zero);

  TMat7 b;
  ASSERT_TRUE(AllocMat7(b, TDims7{{0, 1, 1, 1, 1, 1, 3}}, err));
  EXPECT_FALSE(b.Root);
  EXPECT_FALSE(GetSummary7(b, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [GetSummary7]");
  EXPECT_FALSE(testzero7(b, zero, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [testzero7]");
  // Unlike the two calls above, CountNonZero7 adds no routine name to its message.
  EXPECT_FALSE(CountNonZero7(b, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer");
}

TEST(Summary, FieldsOfMixedData) {
  TMat7 a = Make({5});
  const float v[] = {0.1f, -3.0f, 0.0f, 2.5f, 0.1f};
  std::string err;
  ASSERT_TRUE(fillvalue7(a, std::span<const float>(v), err));
  ASSERT_TRUE(GetSummary7(a, err));
  EXPECT_EQ(a.ElementCount, 5);
  EXPECT_EQ(a.NumPos, 3);
  EXPECT_EQ(a.NumNeg, 1);
  EXPECT_EQ(a.NumNonZero, 4);
  EXPECT_EQ(a.NumZero, 1);
  EXPECT_EQ(a.MaxValue, 2.5);
  EXPECT_EQ(a.MinValue, -3.0);
  // LargestAbs keeps the sign of the value it picks: 3 beats 2.5 in size, so -3 is stored.
  EXPECT_EQ(a.LargestAbs, -3.0);
  // Sums of the single values, formed in double.
  EXPECT_EQ(a.TotalPos, double(0.1f) + 2.5 + double(0.1f));
  EXPECT_EQ(a.TotalNeg, -3.0);
  EXPECT_EQ(a.Total, a.TotalPos + a.TotalNeg);
  // The expected value is 0.1f widened, about 0.1000000015; comparing with the double 0.1 would
  // fail.
  EXPECT_EQ(a.SmallestNonZero, double(0.1f));
}

// SmallestNonZero holds the signed value whose size is least, not the size itself. Zeros are
// passed over, and among equal sizes the earliest stays, so 0, 2, -2 gives 2.
TEST(Summary, SmallestNonZeroIsLeastAbsoluteWhateverTheSigns) {
  struct Case {
    std::vector<float> v;
    double smallest;
  } cases[] = {
      {{-2.0f, 0.5f}, 0.5},          // a later positive nearer zero
      {{3.0f, -0.25f, 1.0f}, -0.25},  // a negative nearer zero
      {{4.0f, 2.0f, 8.0f}, 2.0},
      {{-4.0f, -2.0f, -8.0f}, -2.0},
      {{0.0f, 2.0f, -2.0f}, 2.0},  // tie: the first met
  };
  for (const auto& c : cases) {
    TMat7 a = Make({static_cast<std::int32_t>(c.v.size())});
    std::string err;
    ASSERT_TRUE(fillvalue7(a, c.v, err));
    ASSERT_TRUE(GetSummary7(a, err));
    EXPECT_EQ(a.SmallestNonZero, c.smallest);
  }
}

TEST(Summary, AllZeroAndSingleElementAndTie) {
  std::string err;
  // Nothing is filled in, so the six zeros also show that allocation clears the memory.
  TMat7 z = Make({2, 3});
  ASSERT_TRUE(GetSummary7(z, err));
  EXPECT_EQ(z.MaxValue, 0);
  EXPECT_EQ(z.MinValue, 0);
  EXPECT_EQ(z.LargestAbs, 0);
  EXPECT_EQ(z.SmallestNonZero, 0);
  EXPECT_EQ(z.NumZero, 6);
  EXPECT_EQ(z.ElementCount, 6);

  // The extremes must start from the data. A maximum started at 0 would stay 0 here, where the
  // single value is -7.5.
  TMat7 one = Make({});
  ASSERT_TRUE(fillvalue7(one, err, -7.5f));
  ASSERT_TRUE(GetSummary7(one, err));
  EXPECT_EQ(one.MaxValue, -7.5);
  EXPECT_EQ(one.MinValue, -7.5);

  TMat7 tie = Make({2});
  const float v[] = {3.0f, -3.0f};
  ASSERT_TRUE(fillvalue7(tie, std::span<const float>(v), err));
  ASSERT_TRUE(GetSummary7(tie, err));
  EXPECT_EQ(tie.LargestAbs, -3.0);  // MinValue on a tie
}

// A large header is summarised in pieces; extremes, counts and the first
// value of least size are those of the whole array, wherever they lie.
TEST(Summary, LargeArraysGiveTheFiguresOfTheWhole) {
  const std::int32_t n = 300001;  // several pieces, the last of one value
  TMat7 a = Make({n});
  std::vector<float> v(static_cast<std::size_t>(n));
  // The pattern repeats -3 to 3, so the least nonzero size would be 1 without the two halves
  // planted below. The winner is then -0.5 at 200000, since 0.5 at 280000 only equals it and comes
  // later.
  for (std::int32_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i % 7 - 3);
  v[200000] = -0.5f;  // least size, met first in a later piece
  v[280000] = 0.5f;   // the same size in a piece after it
  v[131072] = 99.0f;  // first value of a piece
  v[300000] = -99.0f;  // the last value alone in its piece
  std::string err;
  ASSERT_TRUE(fillvalue7(a, v, err));
  ASSERT_TRUE(GetSummary7(a, err));
  // These totals come from one plain pass in index order and serve as the reference for the
  // figures combined from pieces.
  double pos = 0, neg = 0;
  std::int32_t npos = 0, nneg = 0;
  for (float x : v) {
    pos += x > 0 ? x : 0;
    neg += x < 0 ? x : 0;
    npos += x > 0;
    nneg += x < 0;
  }
  EXPECT_EQ(a.ElementCount, n);
  EXPECT_EQ(a.NumPos, npos);
  EXPECT_EQ(a.NumNeg, nneg);
  EXPECT_EQ(a.NumZero, n - npos - nneg);
  EXPECT_EQ(a.MaxValue, 99.0);
  EXPECT_EQ(a.MinValue, -99.0);
  EXPECT_EQ(a.SmallestNonZero, -0.5);
  // Whole numbers and halves: every order of summing gives the exact sums.
  EXPECT_EQ(a.TotalPos, pos);
  EXPECT_EQ(a.TotalNeg, neg);
  // A first value that is not a number stays the maximum, as a plain loop has it.
  v[0] = std::nanf("");
  ASSERT_TRUE(fillvalue7(a, v, err));
  ASSERT_TRUE(GetSummary7(a, err));
  // Comparisons with NaN are false, so extremes started at v[0] are never replaced, not even by 99
  // or -99. Pieces that start at a number must not override that when they are combined.
  EXPECT_TRUE(std::isnan(a.MaxValue));
  EXPECT_TRUE(std::isnan(a.MinValue));
}

// Sums over a slice's dimensions are exact, rounded once to single, and
// the rest says what each single lacks: values that cancel across two
// summed dimensions, and sums a single cannot hold.
TEST(Reduce, SummedSlicesAreExactAndTellWhatTheirSinglesLack) {
  std::string err;
  // The sizes 2, 2 and 3 land at positions 7, 6 and 5, so summing positions 5 and 6 leaves two
  // sums of six values.
  TMat7 a = Make({2, 2, 3});  // summing the second and third dimensions
  auto v = a.Flat();
  // element (i, j, k) at i + 2 (j + 2 k)
  // 1e20 and its opposite lie in different sums over the third dimension
  const float vals[12] = {1e20f, 16777216.0f, -1e20f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 0.5f, 1.0f, 2.0f, 5.0f};
  // Doubles near 1e20 lie 16384 apart. Summing the third dimension first in plain double would
  // give 1e20 + 1.5 = 1e20 and -1e20 + 3 = -1e20, hence 0 in place of 4.5.
  std::copy(std::begin(vals), std::end(vals), v.begin());
  TMask7 mask;
  for (int p = 1; p <= 7; ++p) mask[p] = -1;
  mask[5] = 0;  // third dimension
  mask[6] = 0;  // second dimension
  TMat7 t;
  std::vector<double> rest;
  ASSERT_TRUE(ReduceMat7_2(a, mask, t, &rest, err)) << err;
  ASSERT_EQ(t.Root.size(), 2u);
  ASSERT_EQ(rest.size(), 2u);
  // row 1: 1e20 + 1 - 1e20 + 1 + 0.5 + 2 = 4.5; row 2: 2^24 + 1 + 1 + 3 + 1 + 5 = 2^24 + 11
  EXPECT_EQ(t.Root[0], 4.5f);
  EXPECT_EQ(rest[0], 0.0);
  EXPECT_EQ(t.Root[1], 16777228.0f);  // the single nearest 16777227
  // Singles above 2^24 lie 2 apart, so 16777227 falls midway and goes to the even neighbour
  // 16777228. The rest is then -1, and single plus rest gives back the exact sum.
  EXPECT_EQ(static_cast<double>(t.Root[1]) + rest[1], 16777227.0);
  // Nothing summed: no rest.
  for (int p = 1; p <= 7; ++p) mask[p] = -1;
  mask[5] = 2;
  ASSERT_TRUE(ReduceMat7_2(a, mask, t, &rest, err)) << err;
  // rest still held two entries from the call before, so the reduction has to clear it and not
  // merely leave it alone.
  EXPECT_TRUE(rest.empty());
}

TEST(Summary, CountNonZeroSetsOnlyItsFields) {
  TMat7 a = Make({4});
  a.Flat()[1] = 2;
  // A value the data cannot produce: finding 99 again below proves that counting left the other
  // summary fields alone.
  a.MaxValue = 99;
  std::string err;
  ASSERT_TRUE(CountNonZero7(a, err));
  EXPECT_EQ(a.ElementCount, 4);
  EXPECT_EQ(a.NumNonZero, 1);
  EXPECT_EQ(a.MaxValue, 99);
  // Set to the opposite of the expected answer, so that a call which did not write it would be
  // noticed.
  bool zero = true;
  ASSERT_TRUE(testzero7(a, zero, err));
  EXPECT_FALSE(zero);
}

// The two overloads take err in different places: before a single value, after a span. A span must
// bring enough values, so three for four elements is refused before anything is written, and an
// empty span is reported as a nil pointer.
TEST(Mat7, FillValueAndVector) {
  std::string err;
  TMat7 a = Make({2, 2});
  ASSERT_TRUE(fillvalue7(a, err, 1.5f));
  for (float x : a.Flat()) EXPECT_EQ(x, 1.5f);
  const float shortVec[] = {1, 2, 3};
  EXPECT_FALSE(fillvalue7(a, std::span<const float>(shortVec), err));
  EXPECT_EQ(a.Flat()[0], 1.5f);
  EXPECT_FALSE(fillvalue7(a, std::span<const float>(), err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [fillvalue7]");
  TMat7 empty;
  EXPECT_FALSE(fillvalue7(empty, err, 1.0f));
  EXPECT_EQ(err, "Unexpected Nil Pointer [fillvalue7]");
}

TEST(Mat7, ReDimKeepsCommonElements) {
  std::string err;
  TMat7 a = Make({2, 3});
  Number(a);
  ASSERT_TRUE(GetSummary7(a, err));
  // The array's own Dims are passed in, and equal sizes end the call early: the data stay and so
  // does the summary, which a real change of size clears.
  ASSERT_TRUE(ReDimMat7(a, a.Dims, err));  // same sizes: untouched
  EXPECT_EQ(a.MaxValue, 6);
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 3, 2), 6);

  ASSERT_TRUE(ReDimMat7(a, HeaderDims7({3, 4}), err));
  EXPECT_EQ(a.Dims, HeaderDims7({3, 4}));
  EXPECT_EQ(a.MaxValue, 0);  // summary cleared
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i) {
      // i runs along position 7 and j along position 6. The old first size was 2, so old element
      // (j, i) held 2 (j - 1) + i: (3, 2) keeps 6, while (3, 3) and the whole fourth column are
      // new and zero.
      const float want = (i <= 2 && j <= 3) ? float((j - 1) * 2 + i) : 0.0f;
      EXPECT_EQ(a.At(1, 1, 1, 1, 1, j, i), want) << i << "," << j;
    }

  // Shrinking keeps elements by index, not by storage order: the two left are the first of columns
  // 1 and 2, which held 1 and 3, not 1 and 2.
  ASSERT_TRUE(ReDimMat7(a, HeaderDims7({1, 2}), err));
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 1, 1), 1);
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 2, 1), 3);
  EXPECT_EQ(a.Flat().size(), 2u);

  // A failed change of size keeps the old data, whereas AllocMat7 called directly on the array
  // would have released them. The message shows the inner routine first, then the outer one.
  EXPECT_FALSE(ReDimMat7(a, TDims7{{1, 1, 1, 1, 1, 16384, 16384}}, err));
  EXPECT_TRUE(err.ends_with(" [AllocMat7] [ReDimMat7]")) << err;
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 2, 1), 3);  // kept

  TMat7 empty;
  EXPECT_FALSE(ReDimMat7(empty, HeaderDims7({2}), err));
  EXPECT_EQ(err, "Unexpected nil Root [ReDimMat7]");
}

TEST(Mat7, CopyIsDeepWithRecordFields) {
  std::string err;
  TMat7 a = Make({2, 2});
  Number(a);
  ASSERT_TRUE(GetSummary7(a, err));
  // Set by hand to a figure that the data do not give, so finding 3 in the copy shows that the
  // field was copied and not counted afresh.
  a.NumNaN = 3;
  // The target already has other sizes and data, which the copy must replace.
  TMat7 b = Make({5});
  ASSERT_TRUE(copymat7(a, b, err));
  EXPECT_EQ(b.Dims, a.Dims);
  EXPECT_EQ(b.Total, 10);
  EXPECT_EQ(b.NumNaN, 3);
  b.At(1, 1, 1, 1, 1, 1, 1) = 100;
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 1, 1), 1);

  TMat7 empty;
  // A nil source empties the target too: b loses the array and the total of 10 it had from the
  // copy above.
  EXPECT_FALSE(copymat7(empty, b, err));
  EXPECT_EQ(err, "Unexpected nil Root [copymat7]");
  EXPECT_FALSE(b.Root);
  EXPECT_EQ(b.Total, 0);
}

TEST(Mat7, AddOrDropTiny) {
  std::string err;
  TMat7 a = Make({6});
  const float v[] = {0.0f, 1e-7f, -1e-7f, 1e-6f, -1e-6f, 0.5f};
  ASSERT_TRUE(fillvalue7(a, std::span<const float>(v), err));
  std::int32_t count = -1;
  // With false, values whose size is at most the threshold become zero. The zero already there is
  // not counted, so the four are 1e-7, -1e-7, 1e-6 and -1e-6.
  ASSERT_TRUE(AddOrDropTiny(a, false, count, 1e-6f, err));
  EXPECT_EQ(count, 4);  // both tiny values and both equal to the threshold
  const float dropped[] = {0, 0, 0, 0, 0, 0.5f};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a.Flat()[k], dropped[k]) << k;

  // With true, values below the threshold in size are raised to it. The first call left five
  // zeros, so five change, and the two that began negative end up positive.
  ASSERT_TRUE(AddOrDropTiny(a, true, count, 1e-6f, err));
  EXPECT_EQ(count, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(a.Flat()[k], 1e-6f);
  EXPECT_EQ(a.Flat()[5], 0.5f);

  TMat7 empty;
  EXPECT_FALSE(AddOrDropTiny(empty, true, count, 1.0f, err));
  // count held 5 from the call before, so a refusal resets it.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(err, "Unexpected Nil Pointer [AddOrDropTiny]");
}

TEST(Mat7, CountBadValues) {
  TMat7 a = Make({4});
  a.Flat()[0] = kNaNMarker;
  a.Flat()[1] = -100.0f;
  a.Flat()[2] = -99.9f;
  // Preset to show that the count is replaced, not added to. The marker goes to NumNaN, -100 to
  // NumLow, and -99.9 and the untouched zero to neither.
  a.NumNaN = 7;
  CountBadValuesMat7(a);
  EXPECT_EQ(a.NumNaN, 1);
  EXPECT_EQ(a.NumLow, 1);
  TMat7 empty;
  empty.NumLow = 4;
  // An array without Root is no error here; its counts simply become 0.
  CountBadValuesMat7(empty);
  EXPECT_EQ(empty.NumLow, 0);
}

// The limit per position is 33554430, half of what the single arrays allow.
TEST(DoubleMat7, LimitsAndCopyRoundsToSingle) {
  std::string err;
  TDoubleMat7 d;
  EXPECT_FALSE(AllocDoubleMat7(d, TDims7{{1, 1, 1, 1, 1, 1, 33554431}}, err));
  EXPECT_EQ(err, "Dimension too large(33554431), max is 33554430 [AllocDoubleMat7]");
  ASSERT_TRUE(AllocDoubleMat7(d, HeaderDims7({2, 2}), err));
  d.At(TInt7{{1, 1, 1, 1, 1, 2, 1}}) = 0.1;
  TMat7 a;
  ASSERT_TRUE(copyDoublemat7(d, a, err));
  // The double 0.1 is rounded to the nearest single on the way, which is exactly 0.1f.
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 2, 1), 0.1f);

  // This form writes into an array the caller has allocated, so the sizes must agree: three
  // elements cannot take a 2 by 2 source. copyDoublemat7 sizes its target itself.
  TMat7 other = Make({3});
  EXPECT_FALSE(CopyDoublemat7PreAlloc(d, other, err));
  EXPECT_TRUE(err.ends_with(" [CopyDoublemat7PreAlloc]")) << err;
  TMat7 empty;
  EXPECT_FALSE(CopyDoublemat7PreAlloc(d, empty, err));
  EXPECT_EQ(err, "Unexpected nil Root B [CopyDoublemat7PreAlloc]");
  TDoubleMat7 dEmpty;
  EXPECT_FALSE(CopyDoublemat7PreAlloc(dEmpty, a, err));
  EXPECT_EQ(err, "Unexpected nil Root A [CopyDoublemat7PreAlloc]");
  EXPECT_FALSE(copyDoublemat7(dEmpty, a, err));
  EXPECT_EQ(err, "Unexpected nil Root [copyDoublemat7]");
  // a held a good copy until now; the refused copy released it.
  EXPECT_FALSE(a.Root);
  ASSERT_TRUE(FreeDoubleMat7(d, err));
  EXPECT_FALSE(d.Root);
}

TEST(BoolMat7, BufferFillsStorageOrderFromElementOne) {
  std::string err;
  const TDims7 dims = HeaderDims7({2, 2});
  TBoolMat7 b;
  EXPECT_FALSE(AllocBoolMat7(b, TDims7{{67108863, 1, 1, 1, 1, 1, 1}}, err));
  EXPECT_EQ(err, "Dimension too large(67108863), max is 67108862 [AllocBoolMat7]");
  // Only per-position limits here: a product beyond any memory is refused.
  EXPECT_FALSE(AllocBoolMat7(b, TDims7{{67108862, 67108862, 1, 1, 1, 1, 1}}, err));
  // Both positions are at their limit and pass, so it is the request for about 4.5e15 elements
  // that fails.
  EXPECT_EQ(err, "Out of Memory [SafeGetMem] [AllocBoolMat7]");
  EXPECT_FALSE(b.Root);
  ASSERT_TRUE(AllocBoolMat7(b, dims, err));
  const bool buf[] = {true, false, true, true, false};
  // Slot 0 of the buffer is skipped: buf[1] to buf[4] fill elements one to four, which gives
  // false, true, true, false with position 7 fastest.
  MoveBufToBoolMat7(b, dims, std::span<const bool>(buf));
  EXPECT_FALSE(b.Get(dims, TInt7{{1, 1, 1, 1, 1, 1, 1}}));
  EXPECT_TRUE(b.Get(dims, TInt7{{1, 1, 1, 1, 1, 1, 2}}));
  EXPECT_TRUE(b.Get(dims, TInt7{{1, 1, 1, 1, 1, 2, 1}}));
  EXPECT_FALSE(b.Get(dims, TInt7{{1, 1, 1, 1, 1, 2, 2}}));
  const bool shortBuf[] = {false, true};  // fewer than the elements: no overrun
  MoveBufToBoolMat7(b, dims, std::span<const bool>(shortBuf));
  // Only buf[1] lies past the skipped slot, so element one turns from false to true and the others
  // get nothing new.
  EXPECT_TRUE(b.Get(dims, TInt7{{1, 1, 1, 1, 1, 1, 1}}));
  ASSERT_TRUE(FreeBoolMat7(b, dims, err));
  EXPECT_FALSE(b.Root);
}

TEST(Mat2, LimitsTransposeAndFree) {
  std::string err;
  TMat2 m;
  EXPECT_FALSE(AllocMat2(m, 67108863, 1, err));
  EXPECT_EQ(err, "Too many rows(67108863), max is 67108862 [AllocMat2]");
  EXPECT_FALSE(AllocMat2(m, 1, 67108863, err));
  EXPECT_EQ(err, "Too many cols(67108863), max is 67108862 [AllocMat2]");
  EXPECT_FALSE(AllocMat2(m, -1, 1, err));
  EXPECT_EQ(err, "Size<0 [SafeGetMem] [AllocMat2]");

  // The counts are passed by reference and swapped on success, so later calls can go on using
  // them. A 1 by 4 matrix becomes 4 by 1, and the value at (1, c) moves to (c, 1).
  std::int32_t rows = 1, cols = 4;
  ASSERT_TRUE(AllocMat2(m, rows, cols, err));
  for (int c = 1; c <= 4; ++c) m(1, c) = float(c);
  ASSERT_TRUE(TransposeMat2(m, rows, cols, err));
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cols, 1);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(m(r, 1), float(r));

  std::int32_t zero = 0;
  EXPECT_FALSE(TransposeMat2(m, zero, cols, err));
  EXPECT_EQ(err, "NRow<1 [TransposeMat2]");
  EXPECT_FALSE(TransposeMat2(m, rows, zero, err));
  EXPECT_EQ(err, "NCol<1 [TransposeMat2]");
  // Five rows of one column would need five elements where the matrix has four. The counts are
  // variables, since the call takes them by reference.
  std::int32_t tooMany = 5;
  EXPECT_FALSE(TransposeMat2(m, tooMany, cols, err));
  EXPECT_EQ(rows, 4);
  ASSERT_TRUE(FreeMat2(m, rows, cols, err));
  EXPECT_TRUE(m.IsNil());

  TIntMat2 im;
  std::int32_t r2 = 2, c2 = 3;
  ASSERT_TRUE(AllocMat2(im, r2, c2, err));
  // A matrix that is not square shows a wrong stride: (2, 3) has to turn up at (3, 2).
  im(2, 3) = 23;
  ASSERT_TRUE(TransposeMat2(im, r2, c2, err));
  EXPECT_EQ(im(3, 2), 23);

  TBoolMat2 bm;
  EXPECT_FALSE(AllocBoolMat2(bm, 67108863, 1, err));
  EXPECT_EQ(err, "Too many rows(67108863), max is 67108862 [AllocBoolMat2]");
  ASSERT_TRUE(AllocBoolMat2(bm, 2, 2, err));
  EXPECT_EQ(bm(2, 2), 0);
  ASSERT_TRUE(FreeBoolMat2(bm, 2, 2, err));
}

TEST(Dim1, LimitsAndZeroFill) {
  std::string err;
  TSingle1Dim v;
  EXPECT_FALSE(Alloc1Dim(v, 67108863, err));
  EXPECT_EQ(err, "Dimension too large(67108863), max is 67108862 [Alloc1Dim]");
  EXPECT_FALSE(Alloc1Dim(v, -3, err));
  EXPECT_EQ(err, "Size<0 [SafeGetMem] [Alloc1Dim]");
  ASSERT_TRUE(Alloc1Dim(v, 3, err));
  // Indices count from 1, so v(3) is the last of the three elements; fresh memory reads as zero.
  EXPECT_EQ(v(3), 0.0f);
  ASSERT_TRUE(Free1Dim(v, 3, err));
  EXPECT_TRUE(v.IsNil());
}

// --- masks and reductions -------------------------------------------------------

TEST(Masks, ReduceDimShiftsLowerPositions) {
  std::string err;
  const TDims7 d{{1, 2, 3, 4, 5, 6, 7}};
  TDims7 r;
  // Dropping position 4 moves positions 1 to 3 up by one and puts 1 at position 1. The sizes 1, 2,
  // 3 before 5, 6, 7 thus become 1, 1, 2, 3.
  ASSERT_TRUE(ReduceDim(d, r, 4, err));
  EXPECT_EQ(r, (TDims7{{1, 1, 2, 3, 5, 6, 7}}));
  ASSERT_TRUE(ReduceDim(d, r, 1, err));
  // Nothing lies before position 1, so it merely becomes 1, the size it already had.
  EXPECT_EQ(r, (TDims7{{1, 2, 3, 4, 5, 6, 7}}));
  for (int j : {0, 8}) {
    EXPECT_FALSE(ReduceDim(d, r, j, err));
    EXPECT_EQ(err, "JDim <1 or >7 [ReduceDim]");
  }
}

// FindMaskedDim gives the sizes left once masked positions are dropped, moved up to end at
// position 7, and the number of dimensions still shown. FindMap gives the order in which positions
// are handled.
TEST(Masks, FindMaskedDimAndMap) {
  std::string err;
  const TDims7 d = HeaderDims7({3, 4, 5});  // positions 7, 6, 5
  TDims7 nd;
  int n = 0;
  ASSERT_TRUE(FindMaskedDim(d, 3, AllShownMask7(), nd, n, err));
  EXPECT_EQ(nd, d);
  EXPECT_EQ(n, 3);

  TMask7 m = AllShownMask7();
  m[5] = 2;
  ASSERT_TRUE(FindMaskedDim(d, 3, m, nd, n, err));
  EXPECT_EQ(nd, (TDims7{{1, 1, 1, 1, 1, 4, 3}}));
  EXPECT_EQ(n, 2);

  m[7] = 0;  // also sum the first dimension: one left
  // Both neighbours are gone, so the size 4 moves from position 6 to position 7.
  ASSERT_TRUE(FindMaskedDim(d, 3, m, nd, n, err));
  EXPECT_EQ(nd, (TDims7{{1, 1, 1, 1, 1, 1, 4}}));
  EXPECT_EQ(n, 1);

  TMask7 bad = AllShownMask7();
  bad[4] = 1;  // position 4 is not used by a three-dimensional header
  EXPECT_FALSE(FindMaskedDim(d, 3, bad, nd, n, err));
  EXPECT_EQ(err, "Bad Mask [FindMaskedDim]");
  EXPECT_FALSE(FindMaskedDim(d, 9, AllShownMask7(), nd, n, err));
  EXPECT_EQ(err, "Bad Mask [FindMaskedDim]");

  TMask7 fix6 = AllShownMask7();
  fix6[6] = 1;
  TMap7 map;
  // Masked positions come first, negated and from the highest down, then the shown ones in rising
  // order. Whether a masked position is summed or fixed does not show in the map.
  FindMap(fix6, map);
  EXPECT_EQ(map, (TMap7{{-6, 1, 2, 3, 4, 5, 7}}));
  TMask7 two = AllShownMask7();
  two[2] = 0;
  two[5] = 3;
  FindMap(two, map);
  EXPECT_EQ(map, (TMap7{{-5, -2, 1, 3, 4, 6, 7}}));
}

// Reference reduction by brute force over the whole index space.
float RefReduced(const TMat7& a, const TMask7& mask, const TInt7& keep) {
  // The sum is formed in double and rounded once at the end, as the reductions are expected to do.
  // keep is read only at shown positions.
  double sum = 0;
  TInt7 idx;
  std::function<void(int)> walk = [&](int p) {
    if (p > 7) {
      sum += a.At(idx);
      return;
    }
    const std::int32_t m = mask[p];
    if (m == -1) {
      idx[p] = keep[p];
      walk(p + 1);
    } else if (m >= 1) {
      idx[p] = m;
      walk(p + 1);
    } else {
      // Reached by 0 and also by values below -1, which a reduction treats as a sum too.
      for (int i = 1; i <= a.Dims[p]; ++i) {
        idx[p] = i;
        walk(p + 1);
      }
    }
  };
  walk(1);
  return static_cast<float>(sum);
}

TEST(Reduce, AllShownIsDeepCopyWithSummary) {
  std::string err;
  TMat7 a = Make({2, 3});
  Number(a);
  ASSERT_TRUE(GetSummary7(a, err));
  TMat7 r;
  ASSERT_TRUE(ReduceMat7_2(a, AllShownMask7(), r, err));
  EXPECT_EQ(r.Dims, a.Dims);
  // A mask that shows everything drops nothing, so the summary comes along: 1 + 2 + ... + 6 = 21.
  EXPECT_EQ(r.Total, 21);
  EXPECT_EQ(std::vector<float>(r.Flat().begin(), r.Flat().end()),
            std::vector<float>(a.Flat().begin(), a.Flat().end()));
}

TEST(Reduce, SliceAtElementOfThirdDimension) {
  std::string err;
  TMat7 a = Make({3, 4, 5});
  Number(a);
  TMask7 m = AllShownMask7();
  // Each element of the third dimension spans 3 * 4 = 12 values, so this slice holds 13 to 24.
  m[5] = 2;
  TMat7 r;
  ASSERT_TRUE(ReduceMat7_2(a, m, r, err)) << err;
  EXPECT_EQ(r.Dims, (TDims7{{1, 1, 1, 1, 1, 4, 3}}));
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(r.At(1, 1, 1, 1, 1, j, i), a.At(1, 1, 1, 1, 2, j, i));
}

TEST(Reduce, SumOverFirstDimensionInDouble) {
  std::string err;
  TMat7 a = Make({3, 2});
  // In single precision 16777216 + 1 + 1 stays 16777216.
  const float v[] = {16777216.0f, 1.0f, 1.0f, 0.5f, 0.25f, -1.0f};
  ASSERT_TRUE(fillvalue7(a, std::span<const float>(v), err));
  // Position 7 is the contiguous one, so each run of three neighbours in v forms one sum. The
  // second is 0.5 + 0.25 - 1 = -0.25, and the two results move up to position 7.
  TMask7 m = AllShownMask7();
  m[7] = 0;
  TMat7 r;
  ASSERT_TRUE(ReduceMat7_2(a, m, r, err)) << err;
  EXPECT_EQ(r.Dims, (TDims7{{1, 1, 1, 1, 1, 1, 2}}));
  EXPECT_EQ(r.At(1, 1, 1, 1, 1, 1, 1), 16777218.0f);
  EXPECT_EQ(r.At(1, 1, 1, 1, 1, 1, 2), -0.25f);
}

// Reduces a by mask and compares every value with the sum walked directly.
void ExpectReducedAsBruteForce(const TMat7& a, const TMask7& mask) {
  std::string err;
  TMat7 r;
  ASSERT_TRUE(ReduceMat7_2(a, mask, r, err)) << err;
  TDims7 nd;
  int n = 0;
  // The 4 ties this helper to headers of up to four dimensions: positions 1 to 3 of the mask must
  // be -1 or the mask is refused.
  ASSERT_TRUE(FindMaskedDim(a.Dims, 4, mask, nd, n, err)) << err;
  EXPECT_EQ(r.Dims, nd);
  // Walk the shown positions of the source in order and compare.
  std::vector<int> shown;
  for (int p = 1; p <= 7; ++p)
    if (mask[p] == -1) shown.push_back(p);
  TInt7 keep = TInt7::Filled(1);
  int wrong = 0;
  std::string first;
  std::function<void(std::size_t)> visit = [&](std::size_t s) {
    if (s == shown.size()) {
      TInt7 ridx = TInt7::Filled(1);
      // Shown positions keep their order and end at position 7.
      int rp = 7;
      // Filled from position 7 down, mirroring the way sizes move up when masked positions are
      // dropped. Shown positions 5 and 7, for instance, land at 6 and 7.
      for (auto it = shown.rbegin(); it != shown.rend(); ++it) ridx[rp--] = keep[*it];
      const float want = RefReduced(a, mask, keep);
      // Mismatches are counted and the first one kept, so a broken reduction gives one message
      // instead of thousands. Exact comparison works because callers use small whole numbers,
      // whose sums have no rounding.
      if (r.At(ridx) != want && wrong++ == 0)
        first = std::to_string(r.At(ridx)) + " for " + std::to_string(want);
      return;
    }
    for (int i = 1; i <= a.Dims[shown[s]]; ++i) {
      keep[shown[s]] = i;
      visit(s + 1);
    }
  };
  visit(0);
  EXPECT_EQ(wrong, 0) << "first: " << first;
}

TEST(Reduce, MixedMasksMatchBruteForce) {
  TMat7 a = Make({3, 2, 4, 2});  // positions 7, 6, 5, 4
  Number(a);
  // The first mask sums position 4 and fixes position 5 at element 3, leaving a 2 by 3 target. The
  // fourth sums all four used positions down to one value, 1 + 2 + ... + 48 = 1176.
  for (const TMask7& mask : {TMask7{{-1, -1, -1, 0, 3, -1, -1}}, TMask7{{-1, -1, -1, 2, -1, 0, -1}},
                             TMask7{{-1, -1, -1, -1, 0, -1, 2}}, TMask7{{-1, -1, -1, 0, 0, 0, 0}},
                             TMask7{{-1, -1, -1, -3, 1, -1, -1}}})  // the last: below -1 sums
    ExpectReducedAsBruteForce(a, mask);
}

// Large enough that the sums are shared out in pieces, with runs longer than
// a block: every sum is still that of its own elements.
TEST(Reduce, LargeArraysMatchBruteForce) {
  TMat7 a = Make({5000, 3, 3, 2});  // positions 7, 6, 5, 4
  std::size_t n = 0;
  // Gives the repeating values -2, 2, 1, 0, -1. The remainder becomes an int before 2 is taken
  // off, as an unsigned 0 - 2 would wrap round.
  for (float& x : a.Flat()) x = static_cast<float>(static_cast<int>(n++ * 7919 % 5) - 2);
  for (const TMask7& mask : {TMask7{{-1, -1, -1, 0, 3, -1, -1}}, TMask7{{-1, -1, -1, 2, 0, 0, -1}},
                             TMask7{{-1, -1, -1, -1, -1, -1, 0}}, TMask7{{-1, -1, -1, 0, 0, 0, 0}}})
    ExpectReducedAsBruteForce(a, mask);
}

TEST(Reduce, RefusesFixingBeyondSizeAndReleasesTarget) {
  std::string err;
  TMat7 a = Make({3, 2});
  Number(a);
  TMask7 m = AllShownMask7();
  m[6] = 3;  // position 6 has 2 elements
  // Allocated beforehand, so the nil Root below shows that a refused reduction releases what the
  // target held.
  TMat7 r = Make({7});
  EXPECT_FALSE(ReduceMat7_2(a, m, r, err));
  EXPECT_EQ(err, "Mask>Dim [ReduceMat7]   [ReduceMat7_2]");
  EXPECT_FALSE(r.Root);
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 2, 3), 6);  // source untouched

  TMat7 empty;
  EXPECT_FALSE(ReduceMat7_2(empty, m, r, err));
  EXPECT_EQ(err, "Unexpected Nil A Pointer   [ReduceMat7_2]");

  // Reducing into the source itself.
  TMask7 sum6 = AllShownMask7();
  sum6[6] = 0;
  // Source and target are one object, so the result must be finished before the source is
  // released. Summing position 6 adds 1, 2, 3 to 4, 5, 6, and the third sum is 9.
  ASSERT_TRUE(ReduceMat7_2(a, sum6, a, err)) << err;
  EXPECT_EQ(a.Dims, (TDims7{{1, 1, 1, 1, 1, 1, 3}}));
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 1, 3), 3.0f + 6.0f);
}

// The single step does not allocate its target: the caller sizes it first with ReduceDim, and a
// missing or wrongly sized one is refused. ReduceMat7_2 above takes care of that itself.
TEST(Reduce, SingleStepChecksTarget) {
  std::string err;
  TMat7 a = Make({3, 2});
  Number(a);
  TMat7 t;
  EXPECT_FALSE(ReduceMat7(a, 6, 1, t, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [ReduceMat7]");
  TMat7 wrong = Make({2});
  EXPECT_FALSE(ReduceMat7(a, 6, 1, wrong, err));
  TDims7 nd;
  ASSERT_TRUE(ReduceDim(a.Dims, nd, 6, err));
  ASSERT_TRUE(AllocMat7(t, nd, err));
  EXPECT_FALSE(ReduceMat7(a, 6, 3, t, err));
  EXPECT_EQ(err, "Mask>Dim [ReduceMat7]");
  ASSERT_TRUE(ReduceMat7(a, 6, 2, t, err));
  // Element 2 of position 6 holds 4, 5, 6, so the slice starts with 4.
  EXPECT_EQ(t.At(1, 1, 1, 1, 1, 1, 1), 4);
  EXPECT_FALSE(ReduceMat7(a, 9, 2, t, err));
  EXPECT_EQ(err, "JDim <1 or >7 [ReduceDim] [ReduceMat7]");
}

// --- write-back --------------------------------------------------------------

TMat2 Values(std::int32_t rows, std::int32_t cols, float base) {
  TMat2 m;
  std::string err;
  EXPECT_TRUE(AllocMat2(m, rows, cols, err));
  // Row and column can be read off the value: base 100 gives 134 at (3, 4). A swap of the two
  // indices would show at once.
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) m(r, c) = base + 10 * r + c;
  return m;
}

TEST(WriteBack, SubMatrixGoesIntoTheMaskedSlice) {
  std::string err;
  TMat7 a = Make({3, 4, 2});  // rows along position 7 (3), columns along 6 (4)
  TMask7 m = AllShownMask7();
  m[5] = 2;
  const TMat2 v = Values(3, 4, 100);
  // Rows follow the highest shown position and columns the next one down, so v(r, c) goes to
  // position 7 = r and position 6 = c. The mask fixes position 5 at 2, and the loop also checks
  // that its other element stays zero.
  ASSERT_TRUE(AlterSubMatrix(a, a.Dims, m, v, 3, 4, err)) << err;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) {
      EXPECT_EQ(a.At(1, 1, 1, 1, 2, c, r), v(r, c));
      EXPECT_EQ(a.At(1, 1, 1, 1, 1, c, r), 0);
    }
  // Replaces one value of the same slice; 3 and 4 are still the size of the whole slice, not of
  // the value written.
  ASSERT_TRUE(AlterSubMatrixElement(a, a.Dims, 2, 3, m, -1.5f, 3, 4, err));
  EXPECT_EQ(a.At(1, 1, 1, 1, 2, 3, 2), -1.5f);

  // Round trip through the reduction.
  TMat7 r;
  // The mask that chose where to write also picks the slice out again, so the reduction must
  // return the matrix.
  ASSERT_TRUE(ReduceMat7_2(a, m, r, err));
  EXPECT_EQ(r.At(1, 1, 1, 1, 1, 4, 3), v(3, 4));
}

TEST(WriteBack, RefusalsLeaveArrayUntouched) {
  TMat7 a = Make({3, 4, 2});
  Number(a);
  const std::vector<float> before(a.Flat().begin(), a.Flat().end());
  const TMask7 fixed5{{-1, -1, -1, -1, 2, -1, -1}};
  // Zero and values below -1 mean a sum in a reduction, and a sum has no single place to write to,
  // so both are refused. With no position shown there are no rows, with one shown there are no
  // columns, and the claimed size must match the two that are shown.
  struct Case {
    TMask7 mask;
    std::int32_t rows, cols;
    const char* msg;
  } cases[] = {
      {{{-1, -1, -1, -1, 0, -1, -1}}, 3, 4, "Unexpected 0 in mask"},
      {{{-1, -1, -1, -1, -2, -1, -1}}, 3, 4, "Mask<-1"},
      {{{-1, -1, -1, -1, 3, -1, -1}}, 3, 4, "Mask>Dim"},
      {{{1, 1, 1, 1, 1, 1, 1}}, 3, 4, "RDim<1"},
      {{{1, 1, 1, 1, 1, 1, -1}}, 3, 1, "CDim<1"},
      {fixed5, 2, 4, "OldDims[RDim]<>NewRow"},
      {fixed5, 3, 5, "OldDims[CDim]<>NewCol"},
  };
  for (const auto& c : cases) {
    std::string err;
    // Sized exactly as claimed, so the refusal can come only from the mask or from the sizes of
    // the array.
    const TMat2 v = Values(std::max(c.rows, 1), std::max(c.cols, 1), 0);
    EXPECT_FALSE(AlterSubMatrix(a, a.Dims, c.mask, v, c.rows, c.cols, err));
    EXPECT_EQ(err, std::string(c.msg) + " [AlterSubMatrix]");
    EXPECT_FALSE(AlterSubMatrixElement(a, a.Dims, 1, 1, c.mask, 9, c.rows, c.cols, err));
    EXPECT_EQ(err, std::string(c.msg) + " [AlterSubMatrixElement]");
  }
  // A matrix smaller than it claims is refused rather than read past.
  std::string err;
  const TMat2 small = Values(2, 4, 0);
  EXPECT_FALSE(AlterSubMatrix(a, a.Dims, fixed5, small, 3, 4, err));
  // One comparison at the end covers every refusal above, since a stray write by an earlier case
  // would still be there.
  EXPECT_EQ(std::vector<float>(a.Flat().begin(), a.Flat().end()), before);
}

TEST(WriteBack, ElementRowAndColumnChecksComeFirst) {
  TMat7 a = Make({3, 4});
  // Used in all the refused cases: a row or column message shows that this check ran before the
  // mask was looked at. The last case has a valid row and column, and there the mask error
  // appears.
  const TMask7 bad{{-1, -1, -1, -1, -1, 0, -1}};
  const TMask7 good = AllShownMask7();
  struct Case {
    std::int32_t row, col;
    TMask7 mask;
    const char* msg;
  } cases[] = {
      {0, 1, bad, "Row<1"},
      {4, 1, bad, "Row>NewRow"},
      {1, 0, bad, "Col<1"},
      {1, 5, bad, "Col>NewCol"},
      {1, 1, bad, "Unexpected 0 in mask"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(AlterSubMatrixElement(a, a.Dims, c.row, c.col, c.mask, 1, 3, 4, err));
    EXPECT_EQ(err, std::string(c.msg) + " [AlterSubMatrixElement]");
  }
  std::string err;
  // Row 3 and column 4 equal the counts, so the upper bounds are inclusive.
  ASSERT_TRUE(AlterSubMatrixElement(a, a.Dims, 3, 4, good, 7, 3, 4, err)) << err;
  EXPECT_EQ(a.At(1, 1, 1, 1, 1, 4, 3), 7);
  TMat7 empty;
  EXPECT_FALSE(AlterSubMatrixElement(empty, a.Dims, 1, 1, good, 7, 3, 4, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [AlterSubMatrixElement]");
}

}  // namespace

}  // namespace KX_TEST_FILE
