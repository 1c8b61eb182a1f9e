// Formatter cases found in review.
#include "subs/zktog.h"

#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ZktogReviewTest : public ZkFixture {
 protected:
  std::vector<std::string> TrimmedHanded() const {
    std::vector<std::string> v;
    for (auto& l : Handed()) v.push_back(ZkTrim(l));
    return v;
  }
};

using ZktogReviewLs = std::vector<std::string>;

// An empty text argument is still an item: it ends the line-end state, so a
// message that ends "\n%s" adds no second blank line.
TEST_F(ZktogReviewTest, EmptyTextArgumentIsAnItem) {
  std::string st;
  ZKTOG('t', 0, "abc\\n%s", "\\x", "\\x", "", " ", " ", 0, 0, 0, 0, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(TrimmedHanded(), (ZktogReviewLs{"abc"}));
  ClearOut();
  ZKTOG('t', 0, "%s", "\\x", "\\x", "", " ", " ", 0, 0, 0, 0, st);
  EXPECT_EQ(TrimmedHanded(), (ZktogReviewLs{""}));  // no escape: still one blank line
  ClearOut();
  ZKTOG('t', 0, "abc\\n", "%s", "\\x", "", " ", " ", 0, 0, 0, 0, st);
  EXPECT_EQ(TrimmedHanded(), (ZktogReviewLs{"abc"}));
}

// A failed write to a file unit: the unit and IOSTAT lines go to the error
// stream, the disk question to the terminal, and the run gets the status.
TEST_F(ZktogReviewTest, WriteErrorOfAUnit) {
  Write("ro.txt", "x\n");
  std::string st;
  int unit = 0;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(RtOpen(unit, "ro.txt", RtStatus::Old, false, true), 0);
  ::testing::internal::CaptureStderr();
  ZKTOG('f', unit, "abc", "\\x", "\\x", " ", " ", " ", 0, 0, 0, 0, st);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(st, "E-WRITE ERROR in ZKTOW ");
  EXPECT_EQ(err, "  ** ERROR during write to unit number " + std::to_string(unit) + "\n     (IOSTAT value is " +
                     std::to_string(kRtErrReadOnly) + ".)\n");
  const std::string out = out_.str();
  EXPECT_NE(out.find("  ?? Is the disk full?\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  (ERROR RETURN FROM ROUTINE: ZKTOW )\n   (E-WRITE ERROR in ZKTOW)"), std::string::npos)
      << out;
}

}  // namespace

}  // namespace KX_TEST_FILE
