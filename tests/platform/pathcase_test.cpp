#include "platform/pathcase.h"
#include "platform/textutil.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace kx {
namespace {

std::string MakeTempDir() {
  std::string tmpl = ::testing::TempDir() + "kxcaseXXXXXX";
  EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
  return tmpl;
}

TEST(PathCase, FindsTheFileThatExistsWhateverItsCase) {
  const std::string dir = MakeTempDir();
  ::mkdir((dir + "/Model").c_str(), 0755);
  { std::ofstream(dir + "/Model/AlterPar.cmf") << "x"; }
  std::string found;
  EXPECT_TRUE(ResolvePathCase(dir + "/model/alterpar.cmf", found));
  EXPECT_EQ(found, dir + "/Model/AlterPar.cmf");
  EXPECT_TRUE(ResolvePathCase(dir + "/Model/AlterPar.cmf", found));
  EXPECT_EQ(found, dir + "/Model/AlterPar.cmf");
  EXPECT_TRUE(ResolvePathCase(dir + "/MODEL/./ALTERPAR.CMF", found));
  EXPECT_EQ(found, dir + "/Model/./AlterPar.cmf");
  EXPECT_FALSE(ResolvePathCase(dir + "/model/other.cmf", found));
  EXPECT_EQ(found, "");
  EXPECT_FALSE(ResolvePathCase("", found));
  EXPECT_EQ(FindNameNoCase(dir + "/Model", "ALTERPAR.cmf"), dir + "/Model/AlterPar.cmf");
  EXPECT_EQ(FindNameNoCase(dir, "model/alterpar.cmf"), "");  // one name, not a path
}

TEST(PathCase, AnExactMatchWinsOverOtherSpellings) {
  const std::string dir = MakeTempDir();
  { std::ofstream(dir + "/ab.txt") << "lower"; }
  { std::ofstream(dir + "/AB.txt") << "upper"; }
  EXPECT_EQ(FindNameNoCase(dir, "AB.txt"), dir + "/AB.txt");
  EXPECT_EQ(FindNameNoCase(dir, "ab.txt"), dir + "/ab.txt");
  EXPECT_EQ(FindNameNoCase(dir, "Ab.TXT"), dir + "/AB.txt");  // first in byte order
  EXPECT_TRUE(SameTextAscii("Quots.MIX", "quots.mix"));
  EXPECT_FALSE(SameTextAscii("quots.mix", "quots.mi"));
  EXPECT_FALSE(SameTextAscii("\xC4", "\xE4"));  // only ASCII letters fold
}

}  // namespace
}  // namespace kx
