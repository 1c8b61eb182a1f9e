/*
 * These tests cover what the file dialog shows, without any window: the description of a file or
 * text, the list of files or version folders, and the name proposed for a new file. Descriptions
 * come from the lines of a text, from the history of a header-array file or from an experiment's
 * Verbal Description, depending on the extension. FillFileList returns names, paths and
 * descriptions as three lists in the same order, so one index serves all three.
 */
#include "frontend/fileform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hardata/harfile_testutil.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;
namespace fs = std::filesystem;

TEST(MemoDescription, Table) {
  struct Case {
    std::vector<std::string> lines;
    bool comments;
    std::string want;
  };
  // Without the flag the first line that is not blank counts, trimmed. With it, the text after the
  // first "!" counts, even behind a statement; a mark with nothing after it is passed over. Only
  // one mark is dropped, so "!! two marks" gives "! two marks". A question mark stands for no
  // description.
  const Case cases[] = {
      {{"", "  first line  ", "second"}, false, "first line"},
      {{"", "   "}, false, "?"},
      {{}, false, "?"},
      {{"exogenous pop;", "! tariff cut  ", "!later"}, true, "tariff cut"},
      {{"x = 1; ! trailing comment", "! other"}, true, "trailing comment"},
      {{"!   ", "!! two marks"}, true, "! two marks"},
      {{"no marks at all"}, true, "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(MemoDescription(c.lines, c.comments), c.want);
}

TEST(DescribeMemo, ReplacesAFirstCommentAndInsertsOtherwise) {
  std::vector<std::string> memo = {"  ! old description", "shock x = 1;"};
  DescribeMemo(memo, "new one");
  // The blanks before the old mark do not hide it: the line still counts as a comment and is
  // replaced, not pushed down.
  EXPECT_EQ(memo, (std::vector<std::string>{"! new one", "shock x = 1;"}));
  DescribeMemo(memo, "again");  // never duplicated
  EXPECT_EQ(memo, (std::vector<std::string>{"! again", "shock x = 1;"}));
  EXPECT_EQ(MemoDescription(memo, true), "again");

  std::vector<std::string> plain = {"exogenous pop;"};
  DescribeMemo(plain, "closure");
  EXPECT_EQ(plain, (std::vector<std::string>{"! closure", "exogenous pop;"}));
  std::vector<std::string> empty;
  DescribeMemo(empty, "d");
  EXPECT_EQ(empty, std::vector<std::string>{"! d"});
}

TEST(FileDescription, ReadsTheFileOrGivesQuery) {
  TempFolder t;
  EXPECT_EQ(FileDescription(WriteAll(t.File("a.cls"), "\r\nexogenous x;\r\n! std closure \r\n"), true),
            "std closure");
  // The same file read without the comment flag gives its first line with text, skipping the empty
  // one and dropping the carriage return.
  EXPECT_EQ(FileDescription(t.File("a.cls"), false), "exogenous x;");
  EXPECT_EQ(FileDescription(t.File("none.cls"), true), "?");
}

// Writes a header-array file with one small real header. A null history leaves the XXHS header
// without lines, which gives a file in the right format but with no description.
void Prm(const std::string& path, const std::string* history) {
  auto f = testutil::NewFile();
  testutil::Add(f.get(), testutil::MakeReal("ESUB", {2}, [](std::size_t) { return 1.f; }));
  if (history != nullptr)
    f->XXHS = testutil::Make1CHead("XXHS", 60, {*history}, "File History");
  else
    f->XXHS = testutil::Make1CHead("XXHS", 60, {}, "File History");  // nothing to write
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(path, "tester", "01/01/2026 12:00:00", f.get(), head, err)) << err;
}

TEST(FillFileList, FilesOfOneKindWithTheirDescriptions) {
  TempFolder t;
  WriteAll(t.File("b.shf"), "! shocks of b\nshock x = 1;\n");
  WriteAll(t.File("a.SHF"), "shock y = 2;\n");
  WriteAll(t.File("c.cls"), "! a closure\n");
  // A folder whose name ends in .shf must not be listed as a file.
  fs::create_directory(t.File("dir.shf"));
  const TFileFormList l = FillFileList(t.Path(), ".shf", false);
  // Names lose their extension while paths keep the spelling on disk, such as a.SHF.
  EXPECT_EQ(l.Names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(l.Paths, (std::vector<std::string>{t.File("a.SHF"), t.File("b.shf")}));
  EXPECT_EQ(l.Descriptions, (std::vector<std::string>{"?", "shocks of b"}));
  EXPECT_TRUE(FillFileList(t.Path(), ".EXP", false).Names.empty());
}

TEST(FillFileList, DescriptionsOfParameterAndExperimentFiles) {
  TempFolder t;
  const std::string hist = "Elasticities from the 2026 estimates";
  Prm(t.File("good.prm"), &hist);
  Prm(t.File("nohist.prm"), nullptr);
  WriteAll(t.File("text.prm"), "this is no header-array file\n");
  WriteAll(t.File("tax.exp"), "Verbal Description = Tariff cut of\n 10 percent;\n");
  // In order these are good, nohist and text, showing the three outcomes: a history, a valid file
  // without one, and a file in another format. A bad file is still listed, and the rest of the
  // list is not lost.
  EXPECT_EQ(FillFileList(t.Path(), ".prm", false).Descriptions,
            (std::vector<std::string>{hist, "no description available", "?? not in HAR file format"}));
  // The description runs over two lines in the file and is joined with a single blank.
  EXPECT_EQ(FillFileList(t.Path(), ".EXP", false).Descriptions,
            std::vector<std::string>{"Tariff cut of 10 percent"});
}

TEST(FillFileList, VersionFolders) {
  TempFolder t;
  auto version = [&](const std::string& name, const std::string& txtName, const std::string& txt) {
    fs::create_directory(t.File(name));
    if (!txtName.empty()) WriteAll(t.File(name + "/" + txtName), txt);
  };
  version("GTAP3", "version.txt", "\n  Three regions  \nmore\n");
  version("base", "VERSION.TXT", "Base version\n");
  // This name and the three below each break one rule: longer than 8 characters, starting with a
  // dot, without a version.txt, and with a blank in the name.
  version("TOOLONGNAME", "version.txt", "long\n");
  version(".hidden", "version.txt", "hidden\n");
  version("empty", "", "");
  version("bad name", "version.txt", "blank\n");
  WriteAll(t.File("version.txt"), "not a folder\n");
  const TFileFormList l = FillFileList(t.Path(), "", true);
  // GTAP3 comes before base because capitals sort ahead of small letters.
  EXPECT_EQ(l.Names, (std::vector<std::string>{"GTAP3", "base"}));
  EXPECT_EQ(l.Paths, (std::vector<std::string>{t.File("GTAP3"), t.File("base")}));
  EXPECT_EQ(l.Descriptions, (std::vector<std::string>{"Three regions", "Base version"}));
}

TEST(ProposeNewName, SkipsNamesInUseWhateverTheirCase) {
  TempFolder t;
  EXPECT_EQ(ProposeNewName(t.Path(), ".shf"), "NEW1");
  WriteAll(t.File("new1.shf"), "");
  WriteAll(t.File("NEW2.SHF"), "");
  WriteAll(t.File("NEW3.CLS"), "");
  // new1.shf and NEW2.SHF block their numbers in either case, but NEW3.CLS is of another kind, so
  // NEW3 is free.
  EXPECT_EQ(ProposeNewName(t.Path(), ".shf"), "NEW3");
  // The extension is put in capitals and cut to three letters after the dot.
  EXPECT_EQ(FileFormExtension(".shock"), ".SHO");
}

}  // namespace

}  // namespace KX_TEST_FILE
