/*
 * Reads time and date stamps from files written into a temporary folder, once from a header of a
 * binary file and once from the line after a marker in a text file. The return value tells whether
 * the file could be read, while the found flag tells whether it holds a stamp. A file read without
 * finding one gives true, found false and the stamp "?".
 */
#include "hardata/tdstamp.h"

#include "support/solfixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace KX_TEST_FILE {

using namespace kx;
using kxtest::HarSpec;
using kxtest::TempFolder;

namespace {

// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// path is returned.
std::string WriteText(const TempFolder& d, const std::string& name, const std::string& body) {
  const std::string p = d.File(name);
  std::ofstream(p) << body;
  return p;
}

// Puts another header in front of XXTD, so the stamp has to be looked up by name. The length given
// for XXTD is what the tests vary.
std::string WriteStampHar(const TempFolder& d, const std::string& name, const std::string& text,
                          std::int32_t len) {
  HarSpec s;
  s.Text("VCNM", {"x"}, 15);
  s.Text("XXTD", {text}, len);
  const std::string p = d.File(name);
  std::string err;
  EXPECT_TRUE(s.Write(p, err)) << err;
  return p;
}

TEST(TDStamp, HeaderStampsOfFortyCharactersOnly) {
  TempFolder d;
  ASSERT_TRUE(d.Ok());
  std::string err, stamp;
  bool found = false;
  const std::string good = WriteStampHar(d, "good.sl4", "13-Dec-2026 run one         ", 40);
  // Both kinds must give the same answer, with the trailing blanks of the stamp trimmed.
  for (const char* kind : {"header", "binary"}) {
    ASSERT_TRUE(GetTimeDateStamp(kind, good, "XXTD", err, stamp, found)) << err;
    EXPECT_TRUE(found);
    EXPECT_EQ(stamp, "13-Dec-2026 run one");
  }
  // One character short of 40 is no stamp, yet the call succeeds because the file itself is
  // readable.
  const std::string short39 = WriteStampHar(d, "short.sl4", std::string(39, 'a'), 39);
  ASSERT_TRUE(GetTimeDateStamp("header", short39, "XXTD", err, stamp, found)) << err;
  EXPECT_FALSE(found);
  EXPECT_EQ(stamp, "?");
  ASSERT_TRUE(GetTimeDateStamp("binary", good, "NONE", err, stamp, found)) << err;
  EXPECT_FALSE(found);
  EXPECT_EQ(stamp, "?");

  EXPECT_FALSE(GetTimeDateStamp("header", d.File("missing.sl4"), "XXTD", err, stamp, found));
  EXPECT_NE(err.find("[GetTimeDateStamp]"), std::string::npos);
}

TEST(TDStamp, TextStamps) {
  TempFolder d;
  ASSERT_TRUE(d.Ok());
  std::string err, stamp;
  bool found = false;
  // The first 40 characters of the stamp line are 38 x's and two blanks. The tab and the tail lie
  // beyond them, and the blanks are trimmed, which leaves the 38 x's. The marker line may end in
  // CR LF.
  const std::string full = WriteText(
      d, "a.sli", "#SETS\n0\n#TMDATE\r\n" + std::string(38, 'x') + "  \t" + "tail beyond 40\n");
  ASSERT_TRUE(GetTimeDateStamp("text", full, "#TMDATE", err, stamp, found)) << err;
  EXPECT_TRUE(found);
  EXPECT_EQ(stamp, std::string(38, 'x'));

  // A marker with nothing after it counts as found, with an empty stamp rather than "?".
  const std::string last = WriteText(d, "b.sli", "#SETS\n0\n#TMDATE\n");
  ASSERT_TRUE(GetTimeDateStamp("text", last, "#TMDATE", err, stamp, found)) << err;
  EXPECT_TRUE(found);
  EXPECT_EQ(stamp, "");

  // The blank after the marker makes this a different line, so it must not match.
  const std::string none = WriteText(d, "c.sli", "#SETS\n0\n#TMDATE \nstamp\n");
  ASSERT_TRUE(GetTimeDateStamp("text", none, "#TMDATE", err, stamp, found)) << err;
  EXPECT_FALSE(found);
  EXPECT_EQ(stamp, "?");

  EXPECT_FALSE(GetTimeDateStamp("text", d.File("nope.sli"), "#TMDATE", err, stamp, found));
  EXPECT_EQ(err, "Cannot open file " + d.File("nope.sli") + ": No such file or directory[TxtOpen][GetTimeDateStamp]");

  EXPECT_FALSE(GetTimeDateStamp("zip", full, "#TMDATE", err, stamp, found));
  EXPECT_EQ(err, "Unexpected file type");
}

}  // namespace

}  // namespace KX_TEST_FILE
