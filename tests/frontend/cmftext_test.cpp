/*
 * Covers the text helpers for command files: cutting out the text between two markers, replacing a
 * marker, and writing or copying lines into an open TextFile. The writing tests close the file
 * before reading it back, and compare the whole content, line ends included. Failures are expected
 * as a false return with the reason left in a string.
 */
#include "frontend/cmftext.h"

#include <gtest/gtest.h>

#include "foundations/txtfile.h"
#include "frontend/mainstate.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

// Blanks inside the found text are dropped, so "  tms 1.shk " gives "tms1.shk". Both markers are
// searched from the start of the line: in "a;b=c;" the first ";" is at 1 and "=" at 3, so the
// order is wrong although another ";" follows. Markers that touch, as in "=;", count as
// overlapping.
TEST(TextBetween, EveryOutcome) {
  struct Case {
    const char* line;
    const char* first;
    const char* second;
    bool ok;
    // The text found when ok is true, otherwise the reason for the failure; one string serves
    // both.
    const char* result;
  } cases[] = {
      {"shock tms = select from file  tms 1.shk ;", "from file", ";", true, "tms1.shk"},
      {"file x = a b.shk;", "=", ";", true, "ab.shk"},
      {"abc", "", ";", false, "null 1st marker"},
      {"abc", "a", "", false, "null 2nd marker"},
      {"abc;", "=", ";", false, "could not find \"=\""},
      {"a = b", "=", ";", false, "could not find \";\""},
      {"a ; b = c", "=", ";", false, "\"=\" came after \";\""},
      {"x =; y", "=", ";", false, "\"=\" overlaps \";\""},
      {"x =abc", "=a", "ab", false, "\"=a\" overlaps \"ab\""},
      {"x =   ; y", "=", ";", false, "nothing between \"=\" and \";\""},
      // The second marker is looked for in the whole line, not after the first.
      {"a;b=c;", "=", ";", false, "\"=\" came after \";\""},
      {"Rate% 5 from file", "rate%", "from file", false, "could not find \"rate%\""},
  };
  for (const auto& c : cases) {
    std::string r;
    EXPECT_EQ(TextBetween(c.line, c.first, c.second, r), c.ok) << c.line;
    EXPECT_EQ(r, c.result) << c.line;
  }
}

TEST(ReplaceFirstCI, OnlyTheFirstOccurrenceIgnoringCase) {
  std::string t = "file VERSIONDIR\\a VersionDir\\b";
  ReplaceFirstCI(t, "versiondir", "/v");
  EXPECT_EQ(t, "file /v\\a VersionDir\\b");
  std::string e;
  ReplaceFirstCI(e, "x", "y");
  EXPECT_EQ(e, "");
  std::string u = "abc";
  // An empty search text must change nothing. A plain std::string::find matches it at position 0,
  // which would give "yabc".
  ReplaceFirstCI(u, "", "y");
  ReplaceFirstCI(u, "zz", "y");
  EXPECT_EQ(u, "abc");
}

TEST(RewriteInFolder, CommandFilesGetTheHeaderInAnyCase) {
  TempFolder t;
  TextFile f;
  std::string err;
  ASSERT_TRUE(RewriteInFolder(f, t.Path(), "lower.cmf", err)) << err;
  // The file is left open behind its header, so this line lands directly below it.
  f.WriteLine("x;");
  ASSERT_TRUE(TxtClose(f, err));
  EXPECT_EQ(ReadAll(t.File("lower.cmf")),
            "! This Command file\n! " + t.File("lower.cmf") +
                "\n! was written by Morlane (Version 3.53 built 29/Jul/2009)\nx;\n");
  // Another extension gets no header: the file holds just the line written.
  ASSERT_TRUE(RewriteInFolder(f, t.Path(), "answers.inp", err));
  f.WriteLine("bat");
  ASSERT_TRUE(TxtClose(f, err));
  EXPECT_EQ(ReadAll(t.File("answers.inp")), "bat\n");
  EXPECT_FALSE(RewriteInFolder(f, t.File("missing"), "a.cmf", err));
  EXPECT_NE(err.find("Cannot create file"), std::string::npos) << err;
}

TEST(AppendFileLines, CopiesLinesAndReportsAMissingFile) {
  TempFolder t;
  // The stored name differs in case from the one asked for, the first line ends in CR LF and the
  // last has no line end. The copy must have a plain line end after both.
  WriteAll(t.File("Model.CLG"), "exogenous a;\r\nrest endogenous;");
  TextFile f;
  std::string err;
  ASSERT_TRUE(TxtCreate(f, t.File("out.txt"), err));
  ASSERT_TRUE(AppendFileLines(f, t.Path(), "model.clg", err)) << err;
  // A failed append adds nothing and leaves the output usable, as the close and the content below
  // show.
  EXPECT_FALSE(AppendFileLines(f, t.Path(), "none.clg", err));
  ASSERT_TRUE(TxtClose(f, err));
  EXPECT_EQ(ReadAll(t.File("out.txt")), "exogenous a;\nrest endogenous;\n");
}

class InsertCMFStartTest : public ::testing::Test {
 protected:
  std::string Write(bool asRecord) {
    TextFile f;
    std::string err;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(TxtCreate(f, t.File("out.cmf"), err));
    // Kept in the fixture, since Write already returns the text of the file.
    ok = InsertCMFStart(s, f, asRecord);
    EXPECT_TRUE(TxtClose(f, err));
    return ReadAll(t.File("out.cmf"));
  }
  void SetUp() override {
    s.VersionDir = t.Path();
    s.HomeDir = "/home/prog";
  }
  TempFolder t;
  TMainState s;
  bool ok = false;
};

// A missing CMFSTART is a success, and not even the closing line is written.
TEST_F(InsertCMFStartTest, NoFileWritesNothing) {
  EXPECT_EQ(Write(false), "");
  EXPECT_TRUE(ok);
}

TEST_F(InsertCMFStartTest, EmptyFileWritesOnlyTheClosingLine) {
  WriteAll(t.File("CMFSTART"), "");
  EXPECT_EQ(Write(false), "!@ end of CMFSTART part\n");
  EXPECT_TRUE(ok);
}

TEST_F(InsertCMFStartTest, MarkersReplacedOnceAsStatementsAndAsRecord) {
  // Each marker stands twice in its line, in differing case for versiondir; only the first of the
  // two is replaced.
  WriteAll(t.File("cmfstart"),
           "file a = versiondir\\x.har; ! VersionDir\nfile b = HOMEDIR\\y; homedir\n");
  const std::string v = t.Path();
  EXPECT_EQ(Write(false), "file a = " + v + "\\x.har; ! VersionDir\nfile b = /home/prog\\y; homedir\n"
                          "!@ end of CMFSTART part\n");
  EXPECT_TRUE(ok);
  // As a record, every copied line is put behind "!@ ", so that none can act as a statement. The
  // markers are replaced here too.
  EXPECT_EQ(Write(true),
            "\n!@ contents of CMFStart when this EXP file was last saved\n"
            "!@ below is a record only....not read by Morlane\n"
            "!@ Morlane reads from the actual CMFSTART file\n"
            "!@ file a = " + v + "\\x.har; ! VersionDir\n!@ file b = /home/prog\\y; homedir\n"
            "!@ end of CMFSTART part\n");
}

TEST_F(InsertCMFStartTest, UnreadableFileFailsWithItsTag) {
  // A folder of that name is found but cannot be read as text, which forces the failure without
  // relying on file permissions.
  std::filesystem::create_directory(t.File("CMFSTART"));
  Write(false);
  EXPECT_FALSE(ok);
  EXPECT_NE(s.ErrorText.find("[InsertCMFStart]"), std::string::npos) << s.ErrorText;
}

}  // namespace

}  // namespace KX_TEST_FILE
