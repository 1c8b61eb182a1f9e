/*
 * Checks case-blind name lookup and the same-file test against real files on disk. Each test makes
 * a fresh folder, creates its files there and only then asks. Expected paths use the spelling
 * given at creation, so an answer that merely echoes the request fails. The folder needs a
 * case-sensitive file system, since ab.txt and AB.txt must exist side by side.
 */
#include "platform/pathcase.h"
#include "platform/textutil.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::string MakeCaseDir() {
  std::string tmpl = ::testing::TempDir() + "kxcaseXXXXXX";
  EXPECT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
  return tmpl;
}

TEST(PathCase, FindsTheFileThatExistsWhateverItsCase) {
  const std::string dir = MakeCaseDir();
  ::mkdir((dir + "/Model").c_str(), 0755);
  { std::ofstream(dir + "/Model/AlterPar.cmf") << "x"; }
  std::string found;
  EXPECT_TRUE(ResolvePathCase(dir + "/model/alterpar.cmf", found));
  EXPECT_EQ(found, dir + "/Model/AlterPar.cmf");
  EXPECT_TRUE(ResolvePathCase(dir + "/Model/AlterPar.cmf", found));
  EXPECT_EQ(found, dir + "/Model/AlterPar.cmf");
  // The "." stays in the result: names take their stored spelling, but the path is not normalized.
  EXPECT_TRUE(ResolvePathCase(dir + "/MODEL/./ALTERPAR.CMF", found));
  EXPECT_EQ(found, dir + "/Model/./AlterPar.cmf");
  // found still holds the previous hit here, so the empty string shows that a failed lookup clears
  // it.
  EXPECT_FALSE(ResolvePathCase(dir + "/model/other.cmf", found));
  EXPECT_EQ(found, "");
  EXPECT_FALSE(ResolvePathCase("", found));
  EXPECT_EQ(FindNameNoCase(dir + "/Model", "ALTERPAR.cmf"), dir + "/Model/AlterPar.cmf");
  EXPECT_EQ(FindNameNoCase(dir, "model/alterpar.cmf"), "");  // one name, not a path
}

TEST(PathCase, AnExactMatchWinsOverOtherSpellings) {
  const std::string dir = MakeCaseDir();
  { std::ofstream(dir + "/ab.txt") << "lower"; }
  { std::ofstream(dir + "/AB.txt") << "upper"; }
  EXPECT_EQ(FindNameNoCase(dir, "AB.txt"), dir + "/AB.txt");
  EXPECT_EQ(FindNameNoCase(dir, "ab.txt"), dir + "/ab.txt");
  EXPECT_EQ(FindNameNoCase(dir, "Ab.TXT"), dir + "/AB.txt");  // first in byte order
  EXPECT_TRUE(SameTextAscii("Quots.MIX", "quots.mix"));
  EXPECT_FALSE(SameTextAscii("quots.mix", "quots.mi"));
  // 0xC4 and 0xE4 differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would match
  // them.
  EXPECT_FALSE(SameTextAscii("\xC4", "\xE4"));  // only ASCII letters fold
}

// One file by any name: spellings, links both kinds, a name not there yet.
TEST(PathCase, SameFileByAnyNameOrLink) {
  const std::string dir = MakeCaseDir();
  ::mkdir((dir + "/sub").c_str(), 0755);
  { std::ofstream(dir + "/a.sl4") << "a"; }
  { std::ofstream(dir + "/b.sl4") << "b"; }
  ASSERT_EQ(::symlink((dir + "/a.sl4").c_str(), (dir + "/soft").c_str()), 0);
  ASSERT_EQ(::link((dir + "/a.sl4").c_str(), (dir + "/hard").c_str()), 0);
  const std::string a = dir + "/a.sl4";
  // The hard link has a path of its own even when fully resolved, so comparing resolved paths
  // alone would miss it.
  for (const std::string& same : {a, dir + "/./a.sl4", dir + "/sub/../a.sl4", dir + "//a.sl4", dir + "/soft",
                                  dir + "/hard"})
    EXPECT_TRUE(SameFilePath(same, a)) << same;
  EXPECT_FALSE(SameFilePath(dir + "/b.sl4", a));
  EXPECT_FALSE(SameFilePath(dir + "/A.sl4", a));
  EXPECT_FALSE(SameFilePath("", a));
  // Names of files not there yet compare as paths.
  EXPECT_TRUE(SameFilePath(dir + "/sub/../new.har", dir + "/new.har"));
  // Two missing files must not count as one just because neither can be looked up.
  EXPECT_FALSE(SameFilePath(dir + "/new.har", dir + "/other.har"));
}

}  // namespace

}  // namespace KX_TEST_FILE
