/*
 * Checks the routines that write and read whole headers of strings, integers and reals, one level
 * above the raw records. The tests write headers into a new file with the PUT routines, then fetch
 * them by name with the GET routines and compare the data, the status text and the lines echoed to
 * the output. Positions count from 1 and matrices lie column by column, so a section of a matrix
 * is checked by numbering the elements in storage order. An empty status means success, and a
 * refusal is compared word for word.
 */
#include "subs/hartyp.h"

#include <gtest/gtest.h>

#include <functional>

#include "subs/har_testutil.h"
#include "subs/harout.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class HarTypTest : public kx::testing::HarTest {};

TEST_F(HarTypTest, TypedHeadersRoundTripWithEcho) {
  ZKRCON()[12] = 'y';  // echo of header-array reads and writes
  Create(100, "typed.har");
  std::string st;
  std::vector<std::string> t{"alpha", "beta", "gamma"};
  PUTCV(100, "TXTS", t, 12, 1, 3, 5, "texts", st);
  PUTCV(100, "xxab", t, 12, 1, 3, 5, "never echoed", st);
  std::vector<std::int32_t> m(20);
  for (int i = 0; i < 20; ++i) m[static_cast<std::size_t>(i)] = i + 1;
  // Element (i, j) holds (j - 1) * 4 + i, so this section is 10, 11 from column 3 and 14, 15 from
  // column 4, the four values expected when it is read back.
  PUTIS(100, "ISEC", m, 4, 5, 2, 3, 2, 2, "section", st);  // rows 2-3, columns 3-4
  std::vector<float> r{1.5f, -2.0f, 3.25f, 0.0f, 7.0f, 8.0f};
  PUTRV(100, "REAL", r, 1, 2, 3, "reals", st);
  ASSERT_EQ(st, "");
  EXPECT_NE(Out().find("(3 character strings, each of length 5 written. Header 'TXTS')"), std::string::npos) << Out();
  // The echo is on and this header was written like the others, yet its name must not appear
  // anywhere in the output.
  EXPECT_EQ(Out().find("xxab"), std::string::npos);
  EXPECT_NE(Out().find("(Integer matrix with 2 rows and 2 columns written. Header 'ISEC')"), std::string::npos);
  // The unit stands behind the last header written, so it goes back to the start before the reads.
  RtRewind(100);

  std::vector<std::string> back(4, std::string(8, '#'));
  std::string ln;
  // Reads three strings of 5 characters into elements of 8, from position 2 on: "alpha" lands in
  // back[1] and "gamma" in back[3], while back[0] stays as it was.
  GETCVC(100, "TXTS", back, 8, 2, 3, 5, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(back[0], "########");
  EXPECT_EQ(back[3], "gamma###");  // characters past the length read keep what they held
  EXPECT_EQ(ZkTrim(ln), "texts");
  std::vector<std::int32_t> is(4);
  GETIMC(100, "ISEC", is, 2, 2, 2, 2, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(is, (std::vector<std::int32_t>{10, 11, 14, 15}));
  // Six values from position 3 fill indexes 2 to 7, so index 8 is the first one that must keep its
  // -1.
  std::vector<float> rv(10, -1.0f);
  int rows = 0, cols = 0;
  GETRVN(100, "REAL", rv, 3, rows, cols, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(rv[2], 1.5f);
  EXPECT_EQ(rv[7], 8.0f);
  EXPECT_EQ(rv[8], -1.0f);
  EXPECT_NE(Out().find("(Real matrix with 2 rows and 3 columns read. Header 'REAL')"), std::string::npos);
}

// One file serves all the refusals, and it is not rewound between them. The readers therefore have
// to find a header wherever the previous call left the unit, even after the search for the absent
// one.
TEST_F(HarTypTest, ReadersRefuseWhatTheyCannotHold) {
  Create(101, "r.har");
  std::string st;
  std::vector<std::string> t{"alpha", "beta"};
  PUTCV(101, "TXTS", t, 12, 1, 2, 5, "texts", st);
  std::vector<std::int32_t> m(12, 3);
  PUTIV(101, "INTS", m, 1, 3, 4, "ints", st);
  std::vector<float> v(12, 1.0f);
  ZkBox7 b;
  b.arr = v;
  b.d = b.n = {2, 3, 2, 1, 1, 1, 1};  // a third dimension above 1: no matrix
  PUT7R(101, "RLHD", b, "real", 8000, false, st);
  ASSERT_EQ(st, "");
  std::vector<float> m23{1, 2, 3, 4, 5, 6};
  b.arr = m23;
  b.d = b.n = {2, 3, 1, 1, 1, 1, 1};
  PUT7R(101, "RL23", b, "real matrix", 8000, false, st);
  ASSERT_EQ(st, "");
  // Sizes are chosen to miss by little. Two strings from position 2 need 3 elements where there
  // are 2, and 12 integers from position 2 need 13 where there are 12. Three rows from row 3 reach
  // row 5 of an array with 4 rows. The 3 by 4 matrix is also asked for as 4 by 3, which has the
  // same number of values, so the shape itself must be compared.
  struct Case {
    const char* what;
    std::function<void(std::string&)> call;
    const char* status;
  } cases[] = {
      {"strings longer than the elements", [](std::string& s) { std::vector<std::string> a(2, "xx"); std::string l; GETCVC(101, "TXTS", a, 4, 1, 2, 5, l, s); }, "E-LENGTH ERROR IN SUBROUTINE GETCVC"},
      {"wrong number of strings", [](std::string& s) { std::vector<std::string> a(3); std::string l; GETCVC(101, "TXTS", a, 5, 1, 3, 5, l, s); }, "E-UNEXPECTED NUMBER OF STRINGS"},
      {"absent header", [](std::string& s) { std::vector<std::string> a(3); std::string l; GETCVC(101, "NONE", a, 5, 1, 2, 5, l, s); }, "E-HEADER NOT FOUND"},
      {"vector too small", [](std::string& s) { std::vector<std::string> a(2); std::string l; GETCVC(101, "TXTS", a, 5, 2, 2, 5, l, s); }, "E-INSUFFICIENT MEMORY TO READ DATA"},
      {"integer reader on reals", [](std::string& s) { std::vector<std::int32_t> a(12); std::string l; GETIMC(101, "RLHD", a, 3, 4, 3, 4, l, s); }, "E-Expected integer data, found real data"},
      {"real section reader on RL", [](std::string& s) { std::vector<float> a(12); std::string l; GETRMC(101, "RLHD", a, 2, 3, 2, 3, l, s); }, "E-Unexpected data type: RL"},
      {"real vector reader on RL", [](std::string& s) { std::vector<float> a(12); int r, c; std::string l; GETRVN(101, "RLHD", a, 1, r, c, l, s); }, "E-Unexpected data type: RL"},
      {"sizes differ", [](std::string& s) { std::vector<std::int32_t> a(12); std::string l; GETIMC(101, "INTS", a, 4, 3, 4, 3, l, s); }, "E-SIZES DO NOT MATCH"},
      {"section past the rows", [](std::string& s) { std::vector<std::int32_t> a(20); std::string l; GETISC(101, "INTS", a, 4, 5, 3, 1, 3, 4, l, s); }, "E-INSUFFICIENT MEMORY TO READ DATA"},
      {"vector too small for the matrix", [](std::string& s) { std::vector<std::int32_t> a(12); int r, c; std::string l; GETIVN(101, "INTS", a, 2, r, c, l, s); }, "E-INSUFFICIENT MEMORY TO READ DATA"},
      {"element length below string length", [](std::string& s) { std::vector<std::string> a(2); PUTCV(101, "BADL", a, 4, 1, 2, 5, "x", s); }, "E--TYPE: 1  POSITION: 120"},
      {"string length 0", [](std::string& s) { std::vector<std::string> a(2); PUTCV(101, "BADL", a, 4, 1, 2, 0, "x", s); }, "E--TYPE: 1  POSITION: 110"},
  };
  for (const auto& c : cases) {
    // A fresh status for each case, so that no refusal can be left over from the one before.
    std::string s;
    c.call(s);
    EXPECT_EQ(s, c.status) << c.what;
  }
  // An "RL" of two dimensions is read as the matrix it holds.
  std::vector<float> got(6);
  std::string ln;
  GETRMC(101, "RL23", got, 2, 3, 2, 3, ln, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(got, m23);
  // Six values either way, but the header holds 2 rows and 3 columns, so the swapped sizes are
  // refused.
  GETRMC(101, "RL23", got, 3, 2, 3, 2, ln, st);
  EXPECT_EQ(st, "E-SIZES DO NOT MATCH");
  st.clear();
  // GETCVC with N = 0 succeeds on a header of no strings, whatever the element length.
  std::vector<std::string> none(1);  // the block writer wants position 1 inside the array
  PUTCV(101, "NOST", none, 9, 1, 0, 9, "empty", st);
  std::string l;
  std::vector<std::string> nothing;
  GETCVC(101, "NOST", nothing, 1, 1, 0, 9, l, st);
  EXPECT_EQ(st, "");
}

TEST_F(HarTypTest, AFailedWriteIsAWriteError) {
  // On Linux this device can be opened for writing, but writes to it fail for lack of space. The
  // open must therefore succeed, and the failure has to come out of PUTIV itself, even if the
  // output is buffered on the way.
  ASSERT_EQ(RtOpen(103, "/dev/full", RtStatus::Replace, true, false), 0);
  std::vector<std::int32_t> m(4, 1);
  std::string st;
  PUTIV(103, "INTS", m, 1, 2, 2, "ints", st);
  EXPECT_EQ(st, "E-WRITE ERROR");
  EXPECT_NE(Out().find("(ERROR RETURN FROM ROUTINE: PUTIV)"), std::string::npos);
}

// ZKHMEL is called three times on a file that gains a header in between. Without "ELST" it finds
// nothing and gives 0. With the statuses k, u, k it adds the sizes marked k, 5 + 2 = 7, and leaves
// out the 7 of the set marked u. Once "STEL" is there, its number of strings, 4, is the answer
// instead of that sum.
TEST_F(HarTypTest, KnownSetElementsOfASolutionFile) {
  Create(102, "sol.har");
  std::string st;
  // Both start at -1, so the zeros expected after the first call must have been stored by it.
  int found = -1, n = -1;
  std::vector<std::string> work(3);
  std::vector<std::int32_t> sizes{5, 7, 2};
  ZKHMEL(102, 3, sizes, found, work, n, st);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(n, 0);
  std::vector<std::string> elst{"k", "u", "k"};
  PUTCV(102, "ELST", elst, 1, 1, 3, 1, "statuses", st);
  ZKHMEL(102, 3, sizes, found, work, n, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(n, 7);
  // Four strings and not seven, so that the result shows which of the two headers it came from.
  std::vector<std::string> stel(4, "el");
  PUTCV(102, "STEL", stel, 12, 1, 4, 12, "elements", st);
  ZKHMEL(102, 3, sizes, found, work, n, st);
  EXPECT_EQ(n, 4);
}

}  // namespace

}  // namespace KX_TEST_FILE
