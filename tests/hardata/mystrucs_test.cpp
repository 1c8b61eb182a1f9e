/*
 * Pins down the contract of the kx memory blocks, one- and two-dimensional arrays and
 * number-to-text helpers. Upper bounds are inclusive, so a bound of n means slots 0 to n, and
 * callers pass the current bound along with the array. Failures come back as a bool plus text in
 * err, where an outer routine may append its own bracketed tag after the inner one. Tests reuse
 * one err string, so each message is compared right after the call that set it. ShortStr
 * conversions report through a numeric code instead.
 */
#include "hardata/mystrucs.h"

#include <gtest/gtest.h>

#include <functional>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// A zero-byte request succeeds yet leaves the block nil, so the return value, not IsNil, tells
// success from failure.
TEST(SafeGetMem, ZeroSizeLeavesNilAndFreeAcceptsIt) {
  TMemBlock p;
  std::string err;
  EXPECT_TRUE(SafeGetMem(p, 0, err));
  EXPECT_TRUE(p.IsNil());
  EXPECT_TRUE(SafeFreeMem(p, 0));
  EXPECT_TRUE(p.IsNil());
}

TEST(SafeGetMem, BlockIsZeroFilled) {
  TMemBlock p;
  std::string err;
  ASSERT_TRUE(SafeGetMem(p, 1000, err));
  ASSERT_EQ(p.size(), 1000u);
  EXPECT_TRUE(CheckZeroed(p.data(), 1000, "block", err));
  EXPECT_TRUE(SafeFreeMem(p, 1000));
  EXPECT_TRUE(p.IsNil());
}

TEST(SafeGetMem, RefusesHeldTargetAndLeavesItNil) {
  TMemBlock p;
  std::string err;
  ASSERT_TRUE(SafeGetMem(p, 8, err));
  // Refusal is not neutral: the 8-byte block held before the call is gone from p afterwards, so a
  // caller cannot go on using its old contents.
  EXPECT_FALSE(SafeGetMem(p, 8, err));
  EXPECT_EQ(err, "pointer should be nil [SafeGetMem]");
  EXPECT_TRUE(p.IsNil());
}

TEST(SafeGetMem, RefusesNegativeSize) {
  TMemBlock p;
  std::string err;
  EXPECT_FALSE(SafeGetMem(p, -1, err));
  EXPECT_EQ(err, "Size<0 [SafeGetMem]");
  EXPECT_TRUE(p.IsNil());
}

TEST(SafeGetMem, ReportsOutOfMemory) {
  TMemBlock p;
  std::string err;
  // INT64_MAX is positive and so gets past the Size<0 refusal, which leaves the allocation itself
  // to fail.
  EXPECT_FALSE(SafeGetMem(p, INT64_MAX, err));
  EXPECT_EQ(err, "Out of Memory [SafeGetMem]");
  EXPECT_TRUE(p.IsNil());
}

// These two checks return true when there is a fault, the reverse of the allocators and of
// CheckZeroed, which return true on success.
TEST(NilChecks, ReportFaultsAsTrue) {
  std::string err;
  int x = 0;
  EXPECT_TRUE(CheckNotNil(nullptr, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer");
  EXPECT_FALSE(CheckNotNil(&x, err));
  EXPECT_TRUE(CheckIsNil(&x, err));
  EXPECT_EQ(err, "Expected Nil Pointer");
  EXPECT_FALSE(CheckIsNil(nullptr, err));
  // A default-constructed vector counts as nil, just like a null pointer.
  TPStrVec v;
  EXPECT_TRUE(CheckNotNil(v, err));
  EXPECT_FALSE(CheckIsNil(v, err));
}

struct BoundCase {
  const char* what;
  // Each array type has its own allocator, so a lambda hides the type. It declares a fresh array
  // per call, so the refusal of a held target cannot answer before the bound check.
  std::function<bool(std::int64_t, std::string&)> alloc;
  std::int64_t largest;
  const char* name;
};

// The limits follow from the inclusive bound. For Double, 33554430 means 33554431 elements, and at
// 8 bytes each that is 268435448 bytes, one element short of 2^28.
TEST(BoundedArrays, RefuseOneAboveLargestWithoutTag) {
  const BoundCase cases[] = {
      {"LongInt", [](std::int64_t n, std::string& e) { TLongIntArr a; return AllocLongIntArr(a, n, e); },
       67108862, "MaxLongInt"},
      {"Integer", [](std::int64_t n, std::string& e) { TIntegerArr a; return AllocIntegerArr(a, n, e); },
       67108862, "MaxInteger"},
      {"Single", [](std::int64_t n, std::string& e) { TSingleArr a; return AllocSingleArr(a, n, e); },
       67108862, "MaxSingle"},
      {"Double", [](std::int64_t n, std::string& e) { TDoubleArr a; return AllocDoubleArr(a, n, e); },
       33554430, "MaxDouble"},
      {"Bool", [](std::int64_t n, std::string& e) { TBoolArr a; return AllocBoolArr(a, n, e); },
       268435454, "MaxBool"},
      {"Char", [](std::int64_t n, std::string& e) { TCharArr a; return AllocCharArr(a, n, e); },
       268435454, "MaxChar"},
      {"PStr", [](std::int64_t n, std::string& e) { TPStrVec a; return AllocPStrVec(a, n, e); },
       67108862, "MaxPtr"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(c.alloc(c.largest + 1, err)) << c.what;
    EXPECT_EQ(err, "NElm(" + std::to_string(c.largest + 1) + ")>" + c.name + "(" +
                       std::to_string(c.largest) + ")")
        << c.what;
  }
  std::string err;
  TPStrVec v;
  // Bound faults carry the requested number and the limit but no [AllocPStrVec] tag, unlike the
  // size faults of the same routine.
  EXPECT_FALSE(AllocPStrVec(v, 70000000, err));
  EXPECT_EQ(err, "NElm(70000000)>MaxPtr(67108862)");
}

TEST(BoundedArrays, AcceptLargestBound) {
  std::string err;
  TDoubleArr d;
  ASSERT_TRUE(AllocDoubleArr(d, 33554430, err)) << err;
  EXPECT_EQ(d.High(), 33554430);
  EXPECT_EQ(d[33554430], 0.0);
  // The block takes roughly 256 MB, so it is released before the next large one is requested.
  FreeDoubleArr(d, 33554430, err);
  EXPECT_TRUE(d.IsNil());
  TLongIntArr l;
  ASSERT_TRUE(AllocLongIntArr(l, 67108862, err)) << err;
  EXPECT_EQ(l.High(), 67108862);
}

TEST(PStrVec, AllocAndNegativeBounds) {
  std::string err;
  TPStrVec v;
  ASSERT_TRUE(AllocPStrVec(v, 3, err));
  EXPECT_EQ(v.High(), 3);
  for (const auto& s : v) EXPECT_TRUE(s.empty());
  // Allocating over a held vector fails and drops it.
  EXPECT_FALSE(AllocPStrVec(v, 3, err));
  EXPECT_EQ(err, "pointer should be nil [SafeGetMem] [AllocPStrVec]");
  EXPECT_TRUE(v.IsNil());

  EXPECT_TRUE(AllocPStrVec(v, -1, err));  // no slots: stays nil
  EXPECT_TRUE(v.IsNil());
  // The slot count is the bound plus one: -1 asks for 0 slots and succeeds as nil, while -2 asks
  // for -1 slots and trips the size check.
  EXPECT_FALSE(AllocPStrVec(v, -2, err));
  EXPECT_EQ(err, "Size<0 [SafeGetMem] [AllocPStrVec]");
  // Freeing a nil vector succeeds even with a bound that allocation refuses.
  EXPECT_TRUE(FreePStrVec(v, -2, err));
}

TEST(PStrVec, AddGrowsByOneKeepingSlots) {
  std::string err;
  TPStrVec v;
  ASSERT_TRUE(AllocPStrVec(v, 0, err));
  v[0] = "zero";
  // The number passed is the current upper bound, not the new one. The caller must advance it
  // after each add, hence 0 here and 1 for the next string.
  ASSERT_TRUE(AddToPStrVec(v, "one", 0, err));
  ASSERT_EQ(v.High(), 1);
  EXPECT_EQ(v[0], "zero");
  EXPECT_EQ(v[1], "one");
  ASSERT_TRUE(AddToPStrVec(v, "two", 1, err));
  EXPECT_EQ(v.High(), 2);
  EXPECT_EQ(v[2], "two");

  TPStrVec fresh;  // from nothing
  // -1 is the bound of an empty vector, so the added string lands in slot -1 + 1 = 0.
  ASSERT_TRUE(AddToPStrVec(fresh, "first", -1, err));
  ASSERT_EQ(fresh.High(), 0);
  EXPECT_EQ(fresh[0], "first");
}

TEST(PStrVec, DupeReportsLongestAndRefusesBadTargets) {
  std::string err;
  TPStrVec src, tgt;
  // Starts at an impossible length so that the reset to 0 on a nil source is visible.
  std::int32_t longest = -5;
  EXPECT_FALSE(DupePStrVec(src, tgt, longest, 2, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [DupePStrVec]");
  EXPECT_EQ(longest, 0);

  ASSERT_TRUE(AllocPStrVec(src, 2, err));
  ASSERT_TRUE(DupePStrVec(src, tgt, longest, 2, err));
  // The reported length has a floor of 1, even though the longest string here has length 0.
  EXPECT_EQ(longest, 1);  // all empty
  EXPECT_EQ(tgt.High(), 2);

  EXPECT_FALSE(DupePStrVec(src, tgt, longest, 2, err));
  EXPECT_EQ(err, "Expected Nil Pointer [DupePStrVec]");
  // With a held target the length reads 1 rather than 0, so a zero length cannot serve as the sign
  // of failure.
  EXPECT_EQ(longest, 1);

  src[1] = "abc\xe9z";
  src[2] = "xy";
  TPStrVec up;
  ASSERT_TRUE(DupeUpperPStrVec(src, up, longest, 2, err));
  EXPECT_EQ(longest, 5);
  // Upper-casing works on single bytes beyond ASCII too: 0xE9 becomes 0xC9, the Latin-1 pair for e
  // acute.
  EXPECT_EQ(up[1], "ABC\xc9Z");
  EXPECT_EQ(up[2], "XY");
  EXPECT_EQ(src[1], "abc\xe9z");  // source untouched
}

TEST(PStrVec, TruncCutsOnlyLongerStrings) {
  std::string err;
  TPStrVec v;
  ASSERT_TRUE(AllocPStrVec(v, 2, err));
  v[1] = "abcde";
  v[2] = "ab";
  // The maximum length comes first, then the upper bound: 3 characters, slots 0 to 2.
  ASSERT_TRUE(TruncPStrVec(v, 3, 2, err));
  EXPECT_EQ(v[1], "abc");
  EXPECT_EQ(v[2], "ab");
  TPStrVec nil;
  EXPECT_FALSE(TruncPStrVec(nil, 3, 2, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [TruncPStrVec]");
}

TEST(PStrVec, ReDimGrowsWithFillAndShrinks) {
  std::string err;
  TPStrVec v;
  ASSERT_TRUE(AllocPStrVec(v, 2, err));
  v[0] = "a";
  v[1] = "b";
  v[2] = "c";
  // Old bound, then new bound: slots 0 to 2 keep their strings and the added slots 3 and 4 take
  // the fill text.
  ASSERT_TRUE(ReDimPStrVec(v, 2, 4, "?", err));
  ASSERT_EQ(v.High(), 4);
  EXPECT_EQ(v[0], "a");
  EXPECT_EQ(v[2], "c");
  EXPECT_EQ(v[3], "?");
  EXPECT_EQ(v[4], "?");
  ASSERT_TRUE(ReDimPStrVec(v, 4, 1, "?", err));
  ASSERT_EQ(v.High(), 1);
  EXPECT_EQ(v[1], "b");
  TPStrVec nil;
  // Resizing needs an existing vector, whereas AddToPStrVec can start from nil.
  EXPECT_FALSE(ReDimPStrVec(nil, 0, 1, "", err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [ReDimPStrVec]");
}

TEST(CheckBools, CountsWithinLimits) {
  std::string err;
  TBoolArr b;
  ASSERT_TRUE(AllocBoolArr(b, 2, err));
  // After the upper bound come the minimum and maximum count, both inclusive; a count of 3 passes
  // below with limits 3 and 3.
  EXPECT_FALSE(CheckBools(b, 2, 1, 1, "", err));
  EXPECT_EQ(err, "NumTrue(0)<MinTrue(1) [CheckBools]");
  b[0] = b[1] = b[2] = true;
  EXPECT_FALSE(CheckBools(b, 2, 0, 2, "shown dims", err));
  // A non-empty description goes on its own line ahead of the message; an empty one adds no blank
  // line.
  EXPECT_EQ(err, "shown dims\nNumTrue(3)>MaxTrue(2) [CheckBools]");
  EXPECT_TRUE(CheckBools(b, 2, 3, 3, "", err));
  EXPECT_TRUE(CheckBools(b, 1, 2, 2, "", err));  // only 0..n count
}

TEST(CheckZeroed, NilAndNonZero) {
  std::string err;
  EXPECT_FALSE(CheckZeroed(nullptr, 4, "labels", err));
  EXPECT_EQ(err, "Unexpected Nil Address for labels");
  const unsigned char bytes[4] = {0, 0, 1, 0};
  // The non-zero byte sits at index 2, so a length of 2 stops just before it and a length of 4
  // covers it.
  EXPECT_TRUE(CheckZeroed(bytes, 2, "labels", err));
  EXPECT_FALSE(CheckZeroed(bytes, 4, "labels", err));
  EXPECT_EQ(err, "Unexpected non-zero contents for labels");
}

TEST(Arr2, AllocatesZeroFilledRowsAndChecksColumns) {
  std::string err;
  TIntArr2 a;
  ASSERT_TRUE(AllocIntArr2(a, 2, 3, err));
  ASSERT_EQ(a.High(), 2);
  for (const auto& row : a) {
    ASSERT_EQ(row.High(), 3);
    for (auto x : row) EXPECT_EQ(x, 0);
  }
  TDoubleArr2 d;
  // The column limit is one higher than the bound limit of the matching one-dimensional array,
  // 33554431 against 33554430 for Double. The row bound is held to MaxPtr instead.
  EXPECT_FALSE(AllocDoubleArr2(d, 0, 33554432, err));
  EXPECT_EQ(err, "NElm(33554432)>MaxCol(33554431)");
  EXPECT_FALSE(AllocDoubleArr2(d, 67108863, 0, err));
  EXPECT_EQ(err, "NElm(67108863)>MaxPtr(67108862)");
  TBoolArr2 b;
  EXPECT_FALSE(AllocBoolArr2(b, 0, 268435456, err));
  EXPECT_EQ(err, "NElm(268435456)>MaxCol(268435455)");
  // A failing row releases the table.
  TPStrArr2 s;
  EXPECT_FALSE(AllocPStrArr2(s, 3, -5, err));
  EXPECT_EQ(err, "Size<0 [SafeGetMem] [AllocArr]");
  EXPECT_TRUE(s.IsNil());
  ASSERT_TRUE(AllocPStrArr2(s, 1, 1, err));
  s[1][1] = "x";
  EXPECT_TRUE(FreePStrArr2(s, 1, 1, err));
  EXPECT_TRUE(s.IsNil());
}

TEST(Arr2, DupeAndReDimKeepCommonCells) {
  std::string err;
  TIntArr2 a;
  ASSERT_TRUE(AllocIntArr2(a, 2, 2, err));
  // Each cell encodes its own position, so a[2][1] is 21 and a misplaced copy shows up as a wrong
  // number.
  for (int r = 0; r <= 2; ++r)
    for (int c = 0; c <= 2; ++c) a[r][c] = 10 * r + c;
  TIntArr2 b;
  ASSERT_TRUE(DupeLongIntArr(a, b, 2, 2, err));
  EXPECT_EQ(b[2][1], 21);
  EXPECT_FALSE(DupeLongIntArr(a, b, 2, 2, err));
  EXPECT_EQ(err, "Expected Nil Pointer [DupeLongIntArr]");

  // Old row and column bounds, then the new ones: column 2 is dropped and row 3 is added with
  // zeros.
  ASSERT_TRUE(ReDimLongIntArr(a, 2, 2, 3, 1, err));
  ASSERT_EQ(a.High(), 3);
  ASSERT_EQ(a[0].High(), 1);
  EXPECT_EQ(a[2][1], 21);
  EXPECT_EQ(a[1][0], 10);
  EXPECT_EQ(a[3][1], 0);
  EXPECT_FALSE(ReDimLongIntArr(a, 3, 1, 3, 67108864, err));
  EXPECT_EQ(err, "NElm(67108864)>MaxCol(67108863) [ReDimLongIntArr]");
  EXPECT_EQ(a[2][1], 21);  // kept on failure
}

// The code is 0 on success, otherwise the 1-based position where parsing stopped. "12a" gives 3, a
// lone "+" gives 2, one past its end, and "2147483648" gives 10 because its tenth digit overflows.
TEST(ShortStr, IntConversionCodes) {
  struct Case {
    const char* text;
    std::int32_t value;
    std::int32_t code;
  } cases[] = {
      {"12", 12, 0},          {"-7", -7, 0},   {"+5", 5, 0},    {" 12", 0, 1},
      {"", 0, 1},             {"x1", 0, 1},    {"12a", 0, 3},   {"+", 0, 2},
      {".5", 0, 1},           {"12 ", 0, 3},   {"-2147483648", INT32_MIN, 0},
      {"2147483647", INT32_MAX, 0},            {"2147483648", 0, 10},
  };
  for (const auto& c : cases) {
    std::int32_t v = -99, code = -99;
    ShortStrToInt(c.text, v, code);
    EXPECT_EQ(code, c.code) << c.text;
    // The value is compared only on success; what a failed conversion leaves in it is not pinned
    // down.
    if (c.code == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// Digits may be missing on one side of the point but not both. Underflow is accepted, so "1e-60"
// yields 0 with code 0, while an exponent mark without digits fails one past the end, at 3 for
// "1e".
TEST(ShortStr, SingleConversionCodes) {
  struct Case {
    const char* text;
    float value;
    std::int32_t code;
  } cases[] = {
      {"1.5", 1.5f, 0},  {"-.25e2", -25.0f, 0}, {"+3.", 3.0f, 0}, {"0.1", 0.1f, 0},
      {"1e-60", 0.0f, 0}, {"1e", 0, 3},          {"1.5x", 0, 4},   {".", 0, 2},
      {"e5", 0, 1},       {"", 0, 1},
  };
  for (const auto& c : cases) {
    float v = -99;
    std::int32_t code = -99;
    ShortStrToSingle(c.text, v, code);
    EXPECT_EQ(code, c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  float v = 0;
  std::int32_t code = 0;
  ShortStrToSingle("1e39", v, code);  // beyond single precision
  // Overflow must fail, but the reported position is left open.
  EXPECT_NE(code, 0);
}

TEST(ShortStr, IntToTextAndAnsiCopies) {
  std::string t, err;
  IntToShortStr(-42, t);
  EXPECT_EQ(t, "-42");
  std::string target = "old";
  EXPECT_TRUE(ShortToAnsi(target, "new", err));
  EXPECT_EQ(target, "new");
  EXPECT_TRUE(ClearAnsi(target, err));
  EXPECT_TRUE(target.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
