/*
 * Checks the lookups that pull vectors, strings and single headers out of a header file, both from
 * disk and from its in-memory form. A shared fixture writes one small file and reads it back, so a
 * test can ask either source for the same headers. Values are compared at one-based indexes, and
 * failures mostly by exact message text, so rewording an error breaks these tests too.
 */
#include "hardata/harhelp.h"

#include "foundations/txtfile.h"
#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace KX_TEST_FILE {

using namespace kx;
using kxtest::HarSpec;
using kxtest::TempFolder;

namespace {

// Every test gets its own newly written file and memory copy; a failed ASSERT in SetUp keeps the
// test body from running.
class HarHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    HarSpec s;
    s.Ints("IVEC", {4, 5, 6, 7, 8, 9});
    s.IntMat("IMAT", 2, 3, {1, 2, 3, 4, 5, 6});
    s.Reals("RVEC", {1.5f, -2.0f, 3.25f});
    s.RealMat("RMAT", 2, 2, {1, 2, 3, 4});
    // The last argument is the stored width that length checks compare: 12 here, though the
    // longest name has 5 characters. FLAG has width 1, so it can also be read as single
    // characters; TWOS cannot.
    s.Text("NAMS", {"alpha", "beta", "gamma"}, 12);
    s.Text("FLAG", {"y", "n", "y", "y"}, 1);
    s.Text("TWOS", {"ab", "cd"}, 2);
    s.Text("EMPT", {}, 4);
    s.Ints("NONE", {});
    std::string err;
    file = dir.File("help.har");
    ASSERT_TRUE(s.Write(file, err)) << err;
    bool skipped = false;
    ASSERT_TRUE(ReadHarFile(file, mem, false, false, skipped, err)) << err;
  }
  TempFolder dir;
  std::string file;
  PHarData mem;
};

TEST_F(HarHelpTest, VectorsOfEachKindFromMemoryAndFile) {
  std::string err;
  TIntegerArr iv;
  std::int32_t n = 0;
  ASSERT_TRUE(GetIntVecFromPHarData(mem.get(), "IVEC", err, n, iv)) << err;
  EXPECT_EQ(n, 6);
  EXPECT_EQ(iv[1], 4);
  EXPECT_EQ(iv[6], 9);

  TSingleArr rv;
  ASSERT_TRUE(GetRealVecOfLenFromPHarData(mem.get(), "RVEC", err, 3, rv)) << err;
  EXPECT_FLOAT_EQ(rv[1], 1.5f);
  EXPECT_FLOAT_EQ(rv[3], 3.25f);
  TSingleArr rf;
  ASSERT_TRUE(GetRealVecOfLenFromFile(file, "RVEC", err, 3, rf)) << err;
  EXPECT_FLOAT_EQ(rf[2], -2.0f);

  TPStrVec sv;
  std::int32_t len = 0;
  ASSERT_TRUE(GetStringsFromPHarData(mem.get(), "NAMS", err, n, len, sv)) << err;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(len, 12);
  EXPECT_EQ(sv[2], "beta");
  TPStrVec sf;
  ASSERT_TRUE(GetStringsOfSizeFromFile(file, "NAMS", err, 3, 12, sf)) << err;
  EXPECT_EQ(sf[3], "gamma");

  TCharArr cv;
  ASSERT_TRUE(GetCharsOfCountFromPHarData(mem.get(), "FLAG", err, 4, cv)) << err;
  // Elements start at index 1, so the text is built from the address of element 1.
  EXPECT_EQ(std::string(&cv[1], 4), "ynyy");

  // Empty vectors are read as such.
  TPStrVec ev;
  ASSERT_TRUE(GetStringsFromPHarData(mem.get(), "EMPT", err, n, len, ev)) << err;
  EXPECT_EQ(n, 0);
  TIntegerArr nv;
  ASSERT_TRUE(GetIntVecOfLenFromPHarData(mem.get(), "NONE", err, 0, nv)) << err;

  std::int32_t l = 0;
  ASSERT_TRUE(GetLenIntVecFromFile(file, "IVEC", err, l)) << err;
  EXPECT_EQ(l, 6);
  ASSERT_TRUE(GetLenIntVecFromPHarData(mem.get(), "IVEC", err, l)) << err;
  EXPECT_EQ(l, 6);
}

TEST_F(HarHelpTest, HeaderFoundInMemoryStaysInTheFile) {
  std::string err;
  TIntegerArr iv;
  ASSERT_TRUE(GetIntVecOfLenFromPHarData(mem.get(), "IVEC", err, 6, iv)) << err;
  const std::int32_t no = FindHeaderNo(mem.get(), "IVEC");
  ASSERT_GT(no, 0);
  ASSERT_NE(mem->Headers[static_cast<std::size_t>(no)], nullptr);
  // Indexes are row first, then column: a vector of six is six rows of one column, with its last
  // value at [6][1].
  EXPECT_EQ(mem->Headers[static_cast<std::size_t>(no)]->IntData[6][1], 9);
}

TEST_F(HarHelpTest, ShapeAndSizeMessages) {
  struct Case {
    const char* what;
    std::function<bool(std::string&)> run;
    std::string expected;
  };
  // Each case gets one property wrong, so that only the named check can fire: IMAT is asked for 2
  // entries, which agrees with its 2 rows, and fails on its 3 columns. The arrays are local to
  // each lambda because the readers refuse an output that is already allocated.
  std::vector<Case> cases = {
      {"count differs",
       [&](std::string& e) {
         TIntegerArr v;
         return GetIntVecOfLenFromFile(file, "IVEC", e, 5, v);
       },
       "At header IVEC,  expected 5 integers, but found 6. \nAt 2I header IVEC [GetHarVector]"},
      {"strings where characters wanted",
       [&](std::string& e) {
         TCharArr v;
         return GetCharsOfCountFromPHarData(mem.get(), "TWOS", e, 2, v);
       },
       "Expected single characters but found strings length2\nAt 1C header TWOS [GetHarVector]"},
      {"two columns",
       [&](std::string& e) {
         TIntegerArr v;
         return GetIntVecOfLenFromPHarData(mem.get(), "IMAT", e, 2, v);
       },
       "Expected one column of data but found 3\nAt 2I header IMAT [GetHarVector]"},
      {"string length differs",
       [&](std::string& e) {
         TPStrVec v;
         return GetStringsOfSizeFromPHarData(mem.get(), "NAMS", e, 3, 10, v);
       },
       "At header NAMS,  expected 10 string length, but found 12. \nAt 1C header NAMS "
       "[GetHarVector]"},
  };
  for (auto& c : cases) {
    std::string err;
    EXPECT_FALSE(c.run(err)) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
  }
}

TEST_F(HarHelpTest, TypedLookupFailures) {
  std::string err;
  PHeadRec h;
  EXPECT_FALSE(GetHeaderFromHarFile(file, "NAMS", "2I", err, h));
  EXPECT_EQ(err, "Expected data of type 2I at header \"NAMS\" but found data of type 1C"
                 "[GetHeaderFromHarFile]");
  EXPECT_EQ(h, nullptr);
  ASSERT_TRUE(GetHeaderFromHarFile(file, "NAMS", "??", err, h)) << err;
  EXPECT_EQ(h->Type, "1C");
  PHeadRec none;
  EXPECT_FALSE(GetHeaderFromHarFile(file, "ZZZZ", "??", err, none));
  EXPECT_EQ(err, "Header ZZZZ not found.[GetHeaderFromHarFile]");

  std::int32_t no = 0;
  EXPECT_FALSE(LocateHeaderNo("QQQQ", mem.get(), no, err));
  EXPECT_EQ(err, "Header \"QQQQ\" was not found");

  // The source arguments must agree with the source.
  THeadRec* p = nullptr;
  PHeadRec holder;
  // The last argument picks the source. False means memory, where the file name must be "?" and
  // the pointer set; true means the file, where the pointer must be null. Each of the three calls
  // breaks one of these conditions.
  EXPECT_FALSE(LocateTypedHeader(file, mem.get(), "IVEC", err, p, holder, "2I", false));
  EXPECT_EQ(err, "fnam<>?\nAt 2I header IVEC [LocateTypedHeader]");
  EXPECT_FALSE(LocateTypedHeader(file, mem.get(), "IVEC", err, p, holder, "2I", true));
  EXPECT_EQ(err, "ThisPHarData<>nil\nAt 2I header IVEC [LocateTypedHeader]");
  EXPECT_FALSE(LocateTypedHeader("?", nullptr, "IVEC", err, p, holder, "2I", false));
  EXPECT_EQ(err, "ThisPHarData=nil\nAt 2I header IVEC [LocateTypedHeader]");

  TIntegerArr full;
  // An output array must arrive nil; this one holds 2 elements and is refused instead of being
  // replaced.
  ASSERT_TRUE(AllocIntegerArr(full, 2, err));
  EXPECT_FALSE(GetIntVecOfLenFromPHarData(mem.get(), "IVEC", err, 6, full));
  EXPECT_EQ(err, "input pointer P<>nil\nAt 2I header IVEC [GetHarVector]");

  // Both sizes go in as expected values. IMAT is 2 by 3, so the columns agree and only the rows
  // are reported.
  std::int32_t cols = 3, rows = 3;
  EXPECT_FALSE(FindDimsVecInt("?", mem.get(), "IMAT", err, cols, rows, true, false));
  EXPECT_EQ(err, "At header IMAT,  expected 3 rows, but found 2. \nAt 2I header IMAT "
                 "[FindDimsVecInt]");
  std::int32_t len = 0;
  EXPECT_FALSE(GetLenIntVecFromPHarData(mem.get(), "IMAT", err, len));
  EXPECT_NE(err.find("Expected one column of data but found 3"), std::string::npos);
}

TEST_F(HarHelpTest, TextFileFromHeaderAndNameTests) {
  std::string err;
  const std::string out = dir.File("names.txt");
  ASSERT_TRUE(ExtractTextFileFromHeader(mem.get(), "NAMS", out, err)) << err;
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "alpha\nbeta\ngamma\n");
  EXPECT_FALSE(ExtractTextFileFromHeader(mem.get(), "IVEC", out, err));
  EXPECT_NE(err.find("[ExtractTextFileFromHeader]"), std::string::npos);

  const std::vector<std::string> list = {"XXWT", "VCNM", "SSZ "};
  // Matching ignores case and trailing blanks, so "ssz" finds "SSZ ". The last argument limits how
  // many entries are searched: with 2, the third is out of reach.
  EXPECT_TRUE(IsHeaderInList("vcnm", list, 3));
  EXPECT_TRUE(IsHeaderInList("ssz", list, 3));
  EXPECT_FALSE(IsHeaderInList("SSZ ", list, 2));
  EXPECT_FALSE(IsHeaderInList("VCNI", list, 3));
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits("12a"));
}

}  // namespace

}  // namespace KX_TEST_FILE
