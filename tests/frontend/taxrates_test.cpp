/*
 * Checks the number format and text file used for transformed tax rates, and the reading of the
 * region list from a sets file. Small arrays are compared with the exact text written, while
 * arrays of one to seven dimensions go out through WriteTransformedRates and come back through
 * ReadKalTextFile. The region tests first write a small header file, from which getsets takes the
 * strings of "H1" and picks the slack region. Failing calls return false with a message that ends
 * in the names of the functions it passed through, innermost first.
 */
#include "frontend/taxrates.h"

#include <gtest/gtest.h>

#include <numeric>

#include "frontend/mainstate.h"
#include "hardata/harfile_testutil.h"
#include "hardata/rdkaltxt.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;

TEST(FormatRate, Table) {
  struct Case {
    float v;
    const char* text;
  };
  // In the plain range at most 11 significant digits are written and trailing zeros are dropped:
  // 12345.678f is held as 12345.677734375 and comes out as 12345.677734. 0.01f is held slightly
  // below 0.01, which is why it gets the exponent form.
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {12.5f, "12.5"},
      {100.0f, "100"},
      {-2.5f, "-2.5"},
      {1.0f, "1"},
      // The single-precision digits of the value are what is written.
      {0.05f, "0.050000000745"},
      {0.1f, "0.10000000149"},
      {1.0f / 3.0f, "0.33333334327"},
      {12345.678f, "12345.677734"},
      {1234567.8f, "1234567.75"},
      {100000000.0f, "100000000"},
      {99999999.0f, "100000000"},  // rounds to 1e8 in single precision
      // Below 0.01 and above 1e8: 23 characters, the sign's blank kept.
      {0.001f, " 1.00000004749745E-0003"},
      {-0.001f, "-1.00000004749745E-0003"},
      {0.01f, " 9.99999977648258E-0003"},
      {150000000.0f, " 1.50000000000000E+0008"},
      {-3.0e20f, "-3.00000006012263E+0020"},
      {1.0e-30f, " 1.00000000317108E-0030"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRate(c.v), c.text) << c.v;
  // Sign, digit, point, 14 decimals, E, exponent sign and four exponent digits add up to 23.
  EXPECT_EQ(FormatRate(0.001f).size(), 23u);
}

TEST(TextOrQuery, EmptyBecomesQuery) {
  EXPECT_EQ(TextOrQuery(""), "?");
  EXPECT_EQ(TextOrQuery("x y"), "x y");
}

// A header of the given sizes (dimension 1 first) with values 1, 2, 3 ... in
// storage order.
PHeadRec Counting(std::initializer_list<std::int32_t> sizes, const std::string& ln = "tax rates") {
  return testutil::MakeReal("RATE", sizes, [](std::size_t i) { return float(i + 1); }, ln);
}

// Each call in a test writes the same file name, so a later result replaces the earlier one. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::string Write(const TempFolder& t, const THeadRec* h, int kind, float x) {
  std::string err;
  const std::string name = t.File("calc1.shk");
  EXPECT_TRUE(WriteTransformedRates(name, h, kind, err, x)) << err;
  return ReadAll(name);
}

TEST(WriteTransformedRates, TwoByThreeRatePercent) {
  TempFolder t;
  auto h = Counting({2, 3});
  // Values 1..6, dimension 1 fastest: row 1 holds 1, 3, 5, row 2 holds 2, 4, 6;
  // each becomes -0.1 times itself.
  EXPECT_EQ(Write(t, h.get(), kRatePercent, 10),
            "2 3 Real SpreadSheet Header \"RATE\" LongName \"tax rates\";\n"
            "-0.10000000149,-0.30000001192,-0.5\n"
            "-0.20000000298,-0.40000000596,-0.60000002384\n");
}

TEST(WriteTransformedRates, KindsOnOneVector) {
  TempFolder t;
  // The header name is padded to four characters in the file, so TX is written with two blanks.
  // The third value as a target is 10 + 12.5 + 0.01 * 10 * 12.5 = 23.75.
  auto h = testutil::MakeReal("TX", {3}, [](std::size_t i) { return i == 0 ? 20.f : i == 1 ? 0.f : 12.5f; }, "");
  // Target: 10 + 20 + 0.01 * 10 * 20 = 32; a rate of 0 gives 10. The empty long
  // name is written "?".
  EXPECT_EQ(Write(t, h.get(), kRateTarget, 10),
            "3 Real SpreadSheet Header \"TX  \" LongName \"?\";\n32\n10\n23.75\n");
  // Copy ignores x: the values stay as they are although x is 10.
  EXPECT_EQ(Write(t, h.get(), kRateCopy, 10),
            "3 Real SpreadSheet Header \"TX  \" LongName \"?\";\n20\n0\n12.5\n");
  // Percent multiplies by -x / 100, so an x of -1 is a factor of 0.01 and 20 becomes 0.2, written
  // with its single-precision digits.
  EXPECT_EQ(Write(t, h.get(), kRatePercent, -1),
            "3 Real SpreadSheet Header \"TX  \" LongName \"?\";\n0.20000000298\n0\n0.125\n");
}

TEST(WriteTransformedRates, ScalarAndEmptyArrays) {
  TempFolder t;
  // A header without dimensions is written as an array of size 1.
  auto s = testutil::MakeReal("SC", {}, [](std::size_t) { return 4.f; });
  EXPECT_EQ(Write(t, s.get(), kRateCopy, 0),
            "1 Real SpreadSheet Header \"SC  \" LongName \"a real header\";\n4\n");
  // A dimension of 0 leaves no values, yet the size line still names both dimensions and one empty
  // line follows it.
  auto e = Counting({3, 0});
  EXPECT_EQ(Write(t, e.get(), kRateCopy, 0),
            "3 0 Real SpreadSheet Header \"RATE\" LongName \"tax rates\";\n\n");
}

TEST(WriteTransformedRates, EmptyLinesBetweenMatrices) {
  TempFolder t;
  // Dimension 1 runs fastest, so the first matrix has rows 1,3 and 2,4 and the second starts at 5.
  // The empty line follows each matrix, the last one included.
  auto h3 = Counting({2, 2, 2});
  EXPECT_EQ(Write(t, h3.get(), kRateCopy, 0),
            "2 2 2 Real SpreadSheet Header \"RATE\" LongName \"tax rates\";\n"
            "1,3\n2,4\n\n5,7\n6,8\n\n");
  // Four dimensions: one more empty line after each step of dimension 4.
  auto h4 = Counting({1, 1, 2, 2});
  EXPECT_EQ(Write(t, h4.get(), kRateCopy, 0),
            "1 1 2 2 Real SpreadSheet Header \"RATE\" LongName \"tax rates\";\n"
            "1\n\n2\n\n\n3\n\n4\n\n\n");
  // Dimensions 3 to 7 each finish a step after every value here, so five empty lines follow each
  // value.
  auto h7 = Counting({1, 1, 1, 1, 1, 1, 2});
  EXPECT_EQ(Write(t, h7.get(), kRateCopy, 0),
            "1 1 1 1 1 1 2 Real SpreadSheet Header \"RATE\" LongName \"tax rates\";\n"
            "1\n\n\n\n\n\n2\n\n\n\n\n\n");
}

// Every written file reads back as the transformed array, one to seven dimensions.
TEST(WriteTransformedRates, ReadsBackInEveryRank) {
  TempFolder t;
  const std::vector<std::vector<std::int32_t>> shapes = {
      {4}, {2, 3}, {2, 3, 2}, {2, 1, 2, 3}, {1, 2, 2, 1, 2}, {2, 1, 1, 2, 1, 2},
      {1, 2, 1, 2, 1, 2, 2}};
  for (const auto& shape : shapes) {
    PHeadRec h = NewHeadRec();
    h->Name = "RATE";
    h->LongName = "rates";
    h->Type = "RE";
    h->Storage = "FULL";
    h->NDim = static_cast<std::int32_t>(shape.size());
    h->Dims = TInt7::Filled(1);
    // Sizes are stored from the end: dimension 1 at index 7, dimension 2 at index 6. The shape {2,
    // 3} sets Dims[7] to 2 and Dims[6] to 3, and the unused places keep the 1 filled in above.
    for (std::size_t k = 0; k < shape.size(); ++k) h->Dims[7 - static_cast<int>(k)] = shape[k];
    std::string err;
    ASSERT_TRUE(TurnRLtoRE(h.get(), err)) << err;
    ASSERT_TRUE(AllocBlankData(h.get(), err)) << err;
    auto flat = h->HeadMat.Flat();
    // Flat gives a view of the header's own data, so this fills the header. The values run -7, -2,
    // 3, 8 and so on, covering both signs.
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = 5.f * float(i) - 7.f;
    const std::string name = t.File("calc" + std::to_string(shape.size()) + ".shk");
    ASSERT_TRUE(WriteTransformedRates(name, h.get(), kRateTarget, err, 2.5f)) << err;
    PHarData back;
    std::int32_t lines = 0;
    ASSERT_TRUE(ReadKalTextFile(name, back, lines, nullptr, false, err)) << err << "\n" << ReadAll(name);
    ASSERT_EQ(back->NHeaders, 1);
    // Headers count from 1.
    const THeadRec* b = back->Headers[1].get();
    ASSERT_EQ(b->NDim, h->NDim);
    const auto got = b->HeadMat.Flat();
    ASSERT_EQ(got.size(), flat.size());
    for (std::size_t i = 0; i < flat.size(); ++i) {
      const long double v = flat[i];
      // The same target formula worked in long double and rounded once at the end. For the first
      // element it is 2.5 - 7 - 0.175 = -4.675.
      const float want = static_cast<float>(2.5L + v + 0.01L * 2.5L * v);
      EXPECT_FLOAT_EQ(got[i], want) << "rank " << shape.size() << " element " << i;
    }
  }
}

TEST(WriteTransformedRates, Failures) {
  TempFolder t;
  auto h = Counting({2});
  auto c = testutil::Make1CHead("H1", 4, {"USA"});
  // 3e38 still fits in single precision, whose limit is about 3.4e38, but combined with an x of
  // the same size it no longer does.
  auto big = testutil::MakeReal("BIG", {1}, [](std::size_t) { return 3e38f; });
  struct Case {
    std::string file;
    const THeadRec* head;
    int kind;
    float x;
    std::string err;
  };
  const std::string missing = t.File("nofolder/calc1.shk");
  const Case cases[] = {
      {t.File("a.shk"), nullptr, 1, 1, "Unexpected Nil Pointer[WriteTransformedRates]"},
      {t.File("b.shk"), c.get(), 1, 1, "Expected RL or RE header[WriteTransformedRates]"},
      {t.File("c.shk"), h.get(), 3, 1, "Unrecognized TransformType[WriteTransformedRates]"},
      {t.File("d.shk"), h.get(), -1, 1, "Unrecognized TransformType[WriteTransformedRates]"},
      {missing, h.get(), 1, 1, "Cannot create file " + missing + ": its folder does not exist[TxtCreate][WriteTransformedRates]"},
      {t.File("e.shk"), big.get(), 2, 3e38f, "Transformed value out of range[WriteTransformedRates]"},
  };
  for (const Case& k : cases) {
    std::string err;
    EXPECT_FALSE(WriteTransformedRates(k.file, k.head, k.kind, err, k.x));
    EXPECT_EQ(err, k.err);
  }
}

// --- the region list ------------------------------------------------------------

std::string SetsFile(const TempFolder& t, const std::vector<std::string>& regions,
                     const std::string& header = "H1") {
  // "H2" is in the file whatever the first header is called, so a search for "H1" that fails has
  // still passed over a header of strings.
  auto f = testutil::NewFile();
  testutil::Add(f.get(), testutil::Make1CHead(header, 12, regions, "regions"));
  testutil::Add(f.get(), testutil::Make1CHead("H2", 12, {"agr", "mnf"}, "sectors"));
  const std::string name = t.File("sets.har");
  std::string headName, err;
  EXPECT_TRUE(WriteHarFile(name, "tester", "01/01/2026 12:00:00", f.get(), headName, err)) << err;
  return name;
}

TEST(getsets, SlackRegionIsTheLastRow) {
  TempFolder t;
  struct Case {
    std::vector<std::string> regions;
    std::int32_t slack;
  };
  // The last region named ROW is the slack region, in upper or lower case: ROW, EU, Row, USA gives
  // 3. Without one the last region is taken. Only the whole name counts, so ROWS and ROW2 fall
  // under the second rule and give 2.
  const Case cases[] = {
      {{"USA", "EU", "ROW"}, 3},
      {{"row", "USA"}, 1},
      {{"USA", "EU", "JPN", "CHN"}, 4},
      {{"ROW", "EU", "Row", "USA"}, 3},
      {{"ROWS", "ROW2"}, 2},
  };
  // One state serves all the cases, so each call has to replace the list before it, also when the
  // new one is shorter.
  TMainState st;
  for (const Case& c : cases) {
    std::string err;
    ASSERT_TRUE(getsets(st, SetsFile(t, c.regions), err)) << err;
    const TRegionList& r = st.Regions;
    EXPECT_EQ(r.SlackRegion, c.slack) << c.regions[0];
    ASSERT_EQ(r.NumRegions, static_cast<std::int32_t>(c.regions.size()));
    for (std::size_t i = 0; i < c.regions.size(); ++i) EXPECT_EQ(r.RegionList[i + 1], c.regions[i]);
  }
}

TEST(getsets, Failures) {
  TempFolder t;
  TRegionList r;
  std::string err;
  // A good read comes first, so that the empty list checked below is one that was cleared and not
  // one that was never filled.
  ASSERT_TRUE(getsets(r, SetsFile(t, {"USA", "ROW"}), err)) << err;

  // No "H1": the name four characters long in quotes; the old list is gone.
  err.clear();
  EXPECT_FALSE(getsets(r, SetsFile(t, {"USA"}, "REG"), err));
  EXPECT_EQ(err, "Can't find header \"H1  \"[FindStringVec][getsets]");
  EXPECT_EQ(r.NumRegions, 0);
  EXPECT_EQ(r.SlackRegion, 0);
  EXPECT_TRUE(r.RegionList.IsNil());

  err.clear();
  EXPECT_FALSE(getsets(r, t.File("nothere.har"), err));
  EXPECT_NE(err.find("nothere.har"), std::string::npos) << err;
  // Nine characters are the length of "[getsets]"; the text before it is checked only for the file
  // name.
  EXPECT_EQ(err.substr(err.size() - 9), "[getsets]");

  // An "H1" without strings gives no slack region rather than position 0.
  err.clear();
  const std::string empty = SetsFile(t, {});
  EXPECT_FALSE(getsets(r, empty, err));
  EXPECT_EQ(err, "No regions in header \"H1  \" of " + empty + "[getsets]");
  EXPECT_EQ(r.SlackRegion, 0);
}

TEST(FindStringVec, TakesTheStringsOverFromTheHeader) {
  auto f = testutil::NewFile();
  testutil::Add(f.get(), testutil::Make1CHead("H1", 4, {"A", "B"}));
  TPStrVec v;
  std::int32_t n = 0;
  std::string err;
  // Header names are found in any case: "h1" matches "H1".
  ASSERT_TRUE(FindStringVec(f.get(), "h1", v, err, n)) << err;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(v[2], "B");
  // The strings are moved out of the header, not copied, so the header must report none. The
  // vector then belongs to the caller and stays valid after the file's data is freed.
  EXPECT_TRUE(f->Headers[1]->StringRec.IsNil());
  EXPECT_EQ(f->Headers[1]->NStrings, 0);
  EXPECT_TRUE(FreeHarData(f, err)) << err;
  EXPECT_EQ(v[1], "A");
}

}  // namespace

}  // namespace KX_TEST_FILE
