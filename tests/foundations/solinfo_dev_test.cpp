// The reader on a developer's machine: DeveloperPC is set before anything asks
// for the flag, which is read once per process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundations/solinfo.h"
#include "foundations/vyutil.h"

#include "support/testutil.h"

namespace kx {
namespace {

// This initializer runs with the file's other globals, before main starts any test, so the
// variable is in the environment by the time a test calls the reader. The bool keeps setenv's
// outcome for SetUp to check.
const bool kDeveloperSet = [] { return setenv("DeveloperPC", "yes", 1) == 0; }();

class SolInfoDevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two separate conditions: the variable was set, and the flag really came out true. With the
    // flag off, a bad "#FINAL_LEVEL" section would be passed over and the failures expected below
    // would not occur.
    ASSERT_TRUE(kDeveloperSet);
    ASSERT_TRUE(IsDeveloperPC());
    // The call fills in the X's inside tmpl itself, which is why dir_ is built from tmpl
    // afterwards.
    std::string tmpl = ::testing::TempDir() + "solinfodevXXXXXX";
    ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
    dir_ = tmpl + "/";
  }
  std::string Write(const std::string& name, const std::vector<std::string>& lines) {
    // Binary mode keeps the line ends as plain LF. The stream closes when the function returns, so
    // the file is complete before a caller opens it.
    std::ofstream out(dir_ + name, std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
    return dir_ + name;
  }
  std::string dir_;
  SolInfoRec rec_;
};

// Each file breaks its "#FINAL_LEVEL" section in a different way, and here the whole request must
// fail. The same kind of fault is passed over in solinfo_test.cpp, where the flag is off.
TEST_F(SolInfoDevTest, FinalLevelFailureFailsTheRead) {
  const std::string path =
      Write("fl.sli", {"#SETS", "0", "#VARIABLES", "1", "     1a                  1  0 N",
                       "#COEFFICIENTS", "0", "#FINAL_LEVEL", " lv x a               nosuch"});
  std::string err;
  EXPECT_FALSE(RequestSolInfo(path, {4, 5, 9, 21}, 1, err, rec_));
  EXPECT_EQ(err,
            "Could not find associated levels coefficient \"nosuch\" for variable \"a\" "
            "[ReadFinalLevelInfo][GetModelInfo][AddSolInfo:" + path + "][RequestSolInfo:" + path + "]");

  // The entry names a variable that "#VARIABLES" did not declare, and the message gives the
  // entry's number, 1.
  const std::string path2 = Write("fl2.sli", {"#SETS", "0", "#VARIABLES", "1",
                                              "     1a                  1  0 N", "#COEFFICIENTS",
                                              "0", "#FINAL_LEVEL", " lv x ghost"});
  EXPECT_FALSE(RequestSolInfo(path2, {4, 5, 9, 21}, 1, err, rec_));
  EXPECT_EQ(err, "Could not find variable \"ghost\" in FinalLevelInfo entry 1 "
                 "[ReadFinalLevelInfo][GetModelInfo][AddSolInfo:" + path2 + "][RequestSolInfo:" + path2 + "]");

  // Variable "a" exists, so the only fault is the "x" where the line should begin with a blank.
  const std::string path3 = Write("fl3.sli", {"#SETS", "0", "#VARIABLES", "1",
                                              "     1a                  1  0 N", "#COEFFICIENTS",
                                              "0", "#FINAL_LEVEL", "xlv x a"});
  EXPECT_FALSE(RequestSolInfo(path3, {4, 5, 9, 21}, 1, err, rec_));
  EXPECT_EQ(err, "Dums should be blank [ReadFinalLevelInfo][GetModelInfo][AddSolInfo:" + path3 +
                     "][RequestSolInfo:" + path3 + "]");
}

// The same request on the same fixture leaves NFiles at 0 when the flag is off; with it on, the
// file entries come along.
TEST_F(SolInfoDevTest, FilesAreReadWithoutBeingAskedFor) {
  std::string err;
  ASSERT_TRUE(RequestStdSolInfo(std::string(KX_FIXTURES_DIR) + "/sli/full.sli", true, false, err,
                                rec_))
      << err;
  EXPECT_TRUE(rec_.ItemRead[siFILES]);
  EXPECT_EQ(rec_.NFiles, 3);
}

}  // namespace
}  // namespace kx
