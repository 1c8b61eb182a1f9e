#include "console/freeread.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "subs/runtime.h"
#include "subs/zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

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

long long CountOf(const std::string& text, std::size_t piece) {
  ListValueCounter c;
  for (std::size_t i = 0; i < text.size(); i += piece) c.Feed(text.data() + i, std::min(piece, text.size() - i));
  return c.Count();
}

TEST(ListValueCounterTest, ValuesAfterTheSizeStatement) {
  const std::string wide = "1000 1 real ;\n" + std::string(40, ' ') + "1.5" + std::string(30, ' ') + "2\n";
  const struct {
    const char* text;
    long long values;
  } cases[] = {
      {"3 ;\n1 2 3", 3},
      {"5 ;\n2*1 ! 3*4\n1\n", 3},              // a comment hides its repeats
      {"4 2 ; 1,2\t3\r\n4*7.5", 7},            // every separator; an open item at the end
      {"! 3 ;\n2 ;\n0*5 12345678901*2 x", 2},  // ';' in a comment; a zero repeat; too long for one
      {"no size statement 1 2 3\n", 0},
      {"3 ;\n*4 4* 2**3", 7},  // a star with no digits before it is no repeat; "4*" is four nulls
  };
  for (const auto& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}})
      EXPECT_EQ(CountOf(c.text, piece), c.values) << c.text << " in pieces of " << piece;
  EXPECT_EQ(CountOf(wide, 4096), 2);
}

TEST(ListValueCounterTest, WholePiecesCountAsCharactersOneByOne) {
  // Windows taken whole must agree with the character-by-character count,
  // across every place an item, a comment or a repeat can meet a window's edge.
  std::mt19937 rng(7);
  const std::string alphabet = "      \t,\r\n\n!**;;0123456789012345.E-";
  for (int round = 0; round < 3000; ++round) {
    std::string text = round % 2 ? "7 ;\n" : "";
    const auto len = rng() % 400;
    while (text.size() < len) {
      const char ch = alphabet[rng() % alphabet.size()];
      text.append(1 + rng() % (ch == ' ' ? 20 : 4), ch);
    }
    const long long want = CountOf(text, 1);
    for (std::size_t piece : {std::size_t{16}, std::size_t{33}, std::size_t{1000}})
      ASSERT_EQ(CountOf(text, piece), want) << "pieces of " << piece << ": " << text;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
