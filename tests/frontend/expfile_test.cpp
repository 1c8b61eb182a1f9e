/*
 * These tests drive the code that reads an experiment file into the form's pages, writes it back,
 * and handles the buttons for saving, parameter files and the solution method. Page text travels
 * in a TExpPagesData, program state in the fixture's fx.st, and message boxes are collected in
 * fx.msgs. CurrentMethod and CurrentAccuracy are shared by loading and saving and belong to no
 * page, so a test that writes a file sets them first. The last two tests work as a pair: one kills
 * the other's save in a child process, then runs the startup checks on what remains.
 */
#include "frontend/expfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundations/solmdlg.h"
#include "frontend/mainform.h"
#include "frontend/pagetest.h"
#include "platform/stagedfile.h"
#include "support/killedsave.h"
#include "support/filesizelimit.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using pagetest::Fixture;
using testutil::ReadAll;
using testutil::WriteAll;

// Each statement shocks another variable, v0 up to v(n-1), on a line of its own, so the number of
// lines equals the number of statements.
std::string ShockLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "shock v" + std::to_string(i) + " = 1;\n";
  return s;
}

// Closure and shocks keep their line breaks and comments, while the other statements become
// values. The line "! a shock" stands between the last closure statement and the first shock, and
// it must land on the shocks page.
TEST(LoadExperiment, ReadsEveryPartOfTheFile) {
  Fixture fx;
  // The file has to exist, or the load would report it missing and the check for no messages at
  // the end would fail. The statement spells the extension PRM, the disk prm; only the stem keeps
  // the statement's spelling.
  WriteAll(fx.V("MyPar.prm"), "x\n");
  const std::string exp = WriteAll(fx.V("Exp1.EXP"),
                                   "file ulvoPARM = MyPar.PRM;\n"
                                   "Verbal Description =\n"
                                   " tariff cut ;\n"
                                   "Method = Euler;\n"
                                   "Steps = 2 4 6;\n"
                                   "automatic accuracy = no;\n"
                                   "subintervals = 3;\n"
                                   "! the closure\n"
                                   "exogenous pop\n"
                                   "  tms;\n"
                                   "rest endogenous;\n"
                                   "! a shock\n"
                                   "shock tms = 10;\n"
                                   "subtotal tms = tariffs;\n");
  TExpPagesData pages;
  LoadExperiment(fx.st, pages, exp);
  // The parameter file's name keeps its case: only MyPar.prm exists.
  EXPECT_EQ(fx.st.ParamStem, "MyPar");
  EXPECT_EQ(pages.ParamFileLabel, "Parameter file: MyPar");
  // Euler is method 2, and the three numbers after "Steps =" give NSol 3.
  EXPECT_EQ(CurrentMethod.Method, 2);
  EXPECT_EQ(CurrentMethod.NSol, 3);
  EXPECT_EQ(CurrentMethod.Subintervals, 3);
  EXPECT_EQ(pages.SolMethodLabel, "Solution Method: " + GetMethodSummary());
  // The statement's text starts on its own line, with a blank before it and one before the
  // semicolon; line break and outer blanks are all dropped.
  EXPECT_EQ(pages.Desc, "tariff cut");
  EXPECT_EQ(pages.Closure,
            (std::vector<std::string>{"! the closure", "exogenous pop", "  tms;", "rest endogenous;"}));
  EXPECT_EQ(pages.Shocks,
            (std::vector<std::string>{"! a shock", "shock tms = 10;", "subtotal tms = tariffs;"}));
  EXPECT_EQ(fx.st.ExperimentName, "Exp1");
  EXPECT_EQ(fx.closureChecks, 1);
  // Nothing counts as changed after a load, but the results are not current.
  EXPECT_EQ(fx.st.LastChange, "");
  EXPECT_EQ(fx.cleared, 3);
  EXPECT_FALSE(fx.st.ResultsCurrent);
  // GoogleTest evaluates the streamed text only when the check fails, so front() is not called on
  // the empty list.
  EXPECT_TRUE(fx.msgs.empty()) << fx.msgs.front().text;
}

// An empty path is a valid request: it empties the pages and sets the default values instead of
// reporting an unreadable file.
TEST(LoadExperiment, WithoutFileGivesTheEmptyExperiment) {
  Fixture fx;
  TExpPagesData pages;
  // Both pages start filled, since empty ones could not show that the load clears them.
  pages.Closure = {"exogenous x;"};
  pages.Shocks = {"shock x = 1;"};
  SetDefaultMethod(CurrentMethod);
  LoadExperiment(fx.st, pages, "");
  EXPECT_TRUE(pages.Closure.empty());
  EXPECT_TRUE(pages.Shocks.empty());
  EXPECT_EQ(pages.Desc, "?");
  // Without a file the parameter stem becomes Default, which is then looked for as Default.prm;
  // the experiment itself stays unnamed.
  EXPECT_EQ(fx.st.ParamStem, "Default");
  EXPECT_EQ(fx.st.ExperimentName, "");
  EXPECT_EQ(CurrentMethod.Method, 3);
  EXPECT_TRUE(CurrentMethod.AutoAccuracy);
  EXPECT_EQ(CurrentMethod.Steps[0], 2);
  EXPECT_EQ(CurrentMethod.Steps[2], 6);
  EXPECT_EQ(CurrentAccuracy.Percent, 80);
  // Default.prm is not in the version folder.
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].kind, MsgKind::Error);
  EXPECT_EQ(fx.msgs[0].text, "Missing file:\r\n" + fx.V("Default.prm"));
  EXPECT_FALSE(fx.msgs[0].helpButton);
}

// The run opens the parameter file by the exact name the experiment gives
// (Default without a statement): a file whose name differs in letter case
// is missing, as one that is not there at all.
TEST(LoadExperiment, TheParameterFileIsLookedForByItsExactName) {
  struct Case {
    const char* onDisk;
    const char* statement;  // "" for none
    const char* missing;    // "" when no box is due
  };
  // In the third row Default.prm is on disk but the statement asks for default.prm, so the box
  // names default.prm, the spelling asked for. The last row has the same small letters in both
  // places and gives no box. This needs a file system that tells letter case apart.
  const Case cases[] = {
      {"Default.prm", "", ""},
      {"default.prm", "", "Default.prm"},
      {"Default.prm", "file ulvoPARM = default.prm;\n", "default.prm"},
      {"Default.prm", "file ulvoPARM = nothere.prm;\n", "nothere.prm"},
      {"default.prm", "file ulvoPARM = default.prm;\n", ""},
  };
  for (const Case& c : cases) {
    Fixture fx;
    // A new fixture for each row keeps the file of one row from satisfying the next.
    WriteAll(fx.V(c.onDisk), "x\n");
    const std::string exp =
        WriteAll(fx.V("e.exp"), std::string(c.statement) + "Method = Johansen;\n");
    TExpPagesData pages;
    LoadExperiment(fx.st, pages, exp);
    const std::string label = std::string(c.onDisk) + " / " + c.statement;
    if (*c.missing == '\0') {
      EXPECT_TRUE(fx.msgs.empty()) << label << fx.msgs.front().text;
      continue;
    }
    ASSERT_EQ(fx.msgs.size(), 1u) << label;
    EXPECT_EQ(fx.msgs[0].text, "Missing file:\r\n" + fx.V(c.missing)) << label;
  }
}

// The warning begins above 500 statements: 500 passes silently and 501 warns. The number shown is
// in whole hundreds, so 501 reads 500 and 1234 reads 1200.
TEST(LoadExperiment, WarnsAboutVeryManyShocks) {
  struct Case {
    int n;
    int rounded;  // 0: no warning
  };
  for (const Case c : {Case{500, 0}, Case{501, 500}, Case{1234, 1200}}) {
    Fixture fx;
    // The generated file has no parameter file statement, so Default.prm is looked for. Without it
    // a missing-file box would be counted along with the warning.
    WriteAll(fx.V("Default.prm"), "x\n");
    const std::string exp = WriteAll(fx.V("many.exp"), ShockLines(c.n));
    TExpPagesData pages;
    LoadExperiment(fx.st, pages, exp);
    // All statements are loaded whether or not the warning comes up.
    EXPECT_EQ(static_cast<int>(pages.Shocks.size()), c.n);
    if (c.rounded == 0) {
      EXPECT_TRUE(fx.msgs.empty()) << c.n;
      continue;
    }
    ASSERT_EQ(fx.msgs.size(), 1u) << c.n;
    EXPECT_EQ(fx.msgs[0].kind, MsgKind::Warning);
    EXPECT_TRUE(fx.msgs[0].helpButton);
    EXPECT_EQ(fx.msgs[0].helpContext, 43534571);
    EXPECT_EQ(fx.msgs[0].text, "Experiment file:\r\n  " + exp +
                                   "\r\nseems to have very many shock statements\r\n(in fact around " +
                                   std::to_string(c.rounded) +
                                   ").\r\nThis is probably unnecessary and unwise.\r\nClick Help for "
                                   "more details.");
    EXPECT_EQ(fx.st.ExperimentName, "many");  // loading went on
  }
}

// With the folder gone the load stops before it touches pages or state. The shock and the name
// "old" are set beforehand to show that neither is cleared or replaced.
TEST(LoadExperiment, NothingWhenTheVersionFolderHasGone) {
  Fixture fx;
  std::filesystem::remove_all(fx.st.VersionDir);
  TExpPagesData pages;
  pages.Shocks = {"shock x = 1;"};
  fx.st.ExperimentName = "old";
  LoadExperiment(fx.st, pages, fx.V("x.exp"));
  EXPECT_EQ(pages.Shocks.size(), 1u);
  EXPECT_EQ(fx.st.ExperimentName, "old");
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].helpContext, 333273);
}

// The order is closure, shocks, then write permission. It shows because the first two rows fail a
// later check as well: the first lacks closure and shocks but reports only the closure, the second
// lacks shocks and permission but reports only the shocks.
TEST(SaveExpBtnClick, ChecksInOrderAndStopsAtTheFirst) {
  struct Case {
    bool closure, shocks, writable;
    MsgKind kind;
    std::string text;
    int help;
  };
  const Case cases[] = {
      {false, false, true, MsgKind::Error, "No closure to save", 333272},
      {true, false, false, MsgKind::Error, "No shocks to save", 333272},
      {true, true, false, MsgKind::Information, "Not allowed to save version files", 333304},
  };
  for (const auto& c : cases) {
    Fixture fx;
    bool dialogShown = false;
    PageSeams().RunFileDialog = [&](TMainState&, const TFileChoice&) {
      dialogShown = true;
      return TFileChoiceResult{};
    };
    fx.st.VersionWritable = c.writable;
    TExpPagesData pages;
    if (c.closure) pages.Closure = {"rest endogenous;"};
    if (c.shocks) pages.Shocks = {"shock x = 1;"};
    SaveExpBtnClick(fx.st, pages);
    ASSERT_EQ(fx.msgs.size(), 1u) << c.text;
    EXPECT_EQ(fx.msgs[0].text, c.text);
    EXPECT_EQ(fx.msgs[0].kind, c.kind);
    EXPECT_TRUE(fx.msgs[0].helpButton);
    EXPECT_EQ(fx.msgs[0].helpContext, c.help);
    EXPECT_FALSE(dialogShown);
  }
}

TEST(SaveExpBtnClick, AFailedWriteLeavesTheOldFileAndTheProgramRunning) {
  Fixture fx;
  // The name answered in the dialog, KEEP, is that of a file already there, so the save would
  // replace it.
  const std::string old = WriteAll(fx.V("KEEP.EXP"), "old contents\n");
  fx.AnswerFileDialog("KEEP", "new text");
  // A CMFSTART that cannot be read makes the write fail.
  std::filesystem::create_directories(fx.V("CMFSTART"));
  TExpPagesData pages;
  pages.Closure = {"rest endogenous;"};
  pages.Shocks = {"shock x = 1;"};
  fx.st.ExperimentName = "before";
  SaveExpBtnClick(fx.st, pages);
  EXPECT_EQ(ReadAll(old), "old contents\n");
  // The unfinished new text must not stay behind beside the experiment either.
  EXPECT_FALSE(std::filesystem::exists(old + ".new~"));
  ASSERT_EQ(fx.msgs.size(), 1u);
  // The bracketed names lead from the routine that failed outwards: TxtOpen was called by
  // InsertCMFStart, and that by CreatExp.
  EXPECT_EQ(fx.msgs[0].text,
            "Program  Error:Cannot open file " + fx.V("CMFSTART") +
                ": it is a folder[TxtOpen][InsertCMFStart][CreatExp]");
  // The experiment's name is taken over only after a successful write, so a failed save leaves the
  // state as it was.
  EXPECT_EQ(fx.st.ExperimentName, "before");
  EXPECT_EQ(fx.cleared, 0);
}

// A disk that takes no more (here a file size limit) keeps the older file and
// says which file could not be written, in the file's own spelling.
TEST(SaveExpBtnClick, AFullDiskNamesTheFileAndKeepsTheOldOne) {
  Fixture fx;
  // The older file is spelt keep.exp while the dialog answers KEEP. The save must find it
  // regardless of case, and the message must use the spelling on disk.
  const std::string old = WriteAll(fx.V("keep.exp"), "old contents\n");
  fx.AnswerFileDialog("KEEP", "new text");
  TExpPagesData pages;
  pages.Closure = {"rest endogenous;"};
  pages.Shocks = {"shock x = 1;"};
  {
    // The block confines the limit to the save. The old contents are longer than 4 and so have to
    // be written before it starts.
    testutil::FileSizeLimit full(4);
    ASSERT_TRUE(full.Ok());
    SaveExpBtnClick(fx.st, pages);
  }
  EXPECT_EQ(ReadAll(old), "old contents\n");
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Cannot write file " + old + ": the file would be larger than this system lets a file be");
  // A default directory_iterator is the end of the walk, so this counts the folder's entries. One
  // entry means that only the old experiment is there and no temporary was left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.st.VersionDir), {}), 1);
  EXPECT_EQ(pages.Desc, "");  // the description shown is as it was
}

// The pages of a small experiment with a closure comment above and below.
TExpPagesData SmallPages() {
  TExpPagesData p;
  // The "!" would start a comment in the file, so saving drops it along with the outer blanks.
  // What is left is "tariff  cut" with two blanks, one from each side of the mark.
  p.Desc = "  tariff ! cut ";
  p.Closure = {"! closure head", "exogenous pop", "  tms;", "rest endogenous;", "! after closure"};
  // The empty line and the comment between the shocks are there to show that page lines reach the
  // file as they stand.
  p.Shocks = {"shock tms = 10;", "", "! sub", "subtotal tms = tariffs;"};
  return p;
}

// The whole file is compared, which fixes the order of the parts: parameter file, description,
// method, closure, shocks. No mypar.prm exists in the folder; saving writes its name without
// needing the file.
TEST(CreatExp, GoldenFileWithoutAutomaticAccuracy) {
  Fixture fx;
  fx.st.ParamStem = "mypar";
  // The record is shared by the whole program, so it is reset before the fields are set; values
  // left by an earlier test would otherwise reach the file.
  CurrentMethod = TSolMethodRec{};
  CurrentMethod.Method = 2;
  CurrentMethod.NSol = 3;
  CurrentMethod.Steps = {2, 4, 6};
  CurrentMethod.Subintervals = 3;
  const TExpPagesData pages = SmallPages();
  ASSERT_TRUE(CreatExp(fx.st, pages, fx.V("E1.EXP"))) << fx.st.ErrorText;
  EXPECT_EQ(ReadAll(fx.V("E1.EXP")),
            "file ulvoPARM = mypar.prm;\n"
            "Verbal Description =\n"
            "tariff  cut;\n"
            "Method = Euler;\n"
            "Steps = 2 4 6;\n"
            "automatic accuracy = no;\n"
            "subintervals = 3;\n"
            "! closure head\n"
            "exogenous pop\n"
            "  tms;\n"
            "rest endogenous;\n"
            "! after closure\n"
            "shock tms = 10;\n"
            "\n"
            "! sub\n"
            "subtotal tms = tariffs;\n");
  EXPECT_FALSE(std::filesystem::exists(fx.V("E1.EXP.new~")));
}

// A parameter file name with a blank is put in quotes, unlike mypar.prm in the test above.
// Automatic accuracy adds the accuracy statements, and the CMFSTART contents follow the shocks as
// comment lines.
TEST(CreatExp, GoldenFileWithAutomaticAccuracyAndCmfStartRecord) {
  Fixture fx;
  fx.st.ParamStem = "my par";
  SetAutoAccuracyMethod(CurrentMethod);
  SetDefaultAccuracy(CurrentAccuracy);
  // The folder words count in any letter case, but only with a slash after them: "VERSIONDIR/x"
  // and "homedir/y.har" are replaced by real paths, while the plain "versiondir" at the end of the
  // first line stays.
  WriteAll(fx.V("CMFSTART"), "aux files = VERSIONDIR/x versiondir;\nfile y = homedir/y.har;\n");
  TExpPagesData pages;
  pages.Desc = "d";
  pages.Closure = {"rest endogenous;"};
  pages.Shocks = {"shock a = 1;"};
  ASSERT_TRUE(CreatExp(fx.st, pages, fx.V("E2.EXP"))) << fx.st.ErrorText;
  EXPECT_EQ(ReadAll(fx.V("E2.EXP")),
            "file ulvoPARM = \"my par.prm\";\n"
            "Verbal Description =\n"
            "d;\n"
            "Method = Gragg;\n"
            "Steps = 2 4 6;\n"
            "automatic accuracy = yes;\n"
            "accuracy figures = 4;\n"
            "accuracy percent = 80;\n"
            "minimum subinterval length =  1.0E-0003;\n"
            "minimum subinterval fails = stop;\n"
            "accuracy criterion = Data;\n"
            "subintervals = 2;\n"
            "rest endogenous;\n"
            "shock a = 1;\n"
            "\n"
            "!@ contents of CMFStart when this EXP file was last saved\n"
            "!@ below is a record only....not read by Morlane\n"
            "!@ Morlane reads from the actual CMFSTART file\n"
            "!@ aux files = " + fx.st.VersionDir + "/x versiondir;\n"
            "!@ file y = " + fx.st.HomeDir + "/y.har;\n"
            "!@ end of CMFSTART part\n");
}

// What CreatExp writes, LoadExperiment must read back completely, or a second save would differ
// from the first. It runs once without and once with automatic accuracy because the two write
// different statements.
TEST(CreatExp, SaveLoadSaveIsByteIdentical) {
  for (bool autoAccuracy : {false, true}) {
    Fixture fx;
    // The reader gives descriptions with single blanks.
    fx.st.ParamStem = "MyPar";
    WriteAll(fx.V("MyPar.prm"), "x\n");
    // The record of this file is for the reader only. If loading kept its lines as shocks, the
    // second save would add the record again and the files would differ.
    WriteAll(fx.V("cmfstart"), "file z = VersionDir/z.har;\n");
    if (autoAccuracy) {
      SetAutoAccuracyMethod(CurrentMethod);
      // These values differ from the ones the default accuracy writes, such as 90 percent instead
      // of 80 and 5 figures instead of 4. A statement lost on the way would come back as its
      // default and show in the comparison.
      CurrentAccuracy.Percent = 90;
      CurrentAccuracy.Figures = 5;
      CurrentAccuracy.MinLength = 1e-5f;
      CurrentAccuracy.FailsStop = false;
      CurrentAccuracy.Criterion = 2;
      CurrentAccuracy.Subintervals = 4;
    } else {
      CurrentMethod = TSolMethodRec{};
      CurrentMethod.Method = 4;
      CurrentMethod.NSol = 2;
      CurrentMethod.Steps = {3, 5, 7};
      CurrentMethod.Subintervals = 2;
    }
    TExpPagesData first = SmallPages();
    // With the mark directly after "cut", dropping it leaves "tariff cut" with one blank. The
    // description from SmallPages would be written with two blanks and read back with one, so the
    // files would differ.
    first.Desc = " tariff cut! ";
    ASSERT_TRUE(CreatExp(fx.st, first, fx.V("A.EXP"))) << fx.st.ErrorText;
    TExpPagesData loaded;
    // Method, accuracy and parameter stem are wiped between save and load, so that the second file
    // can only hold what was read from the first.
    CurrentMethod = TSolMethodRec{};
    SetDefaultAccuracy(CurrentAccuracy);
    fx.st.ParamStem.clear();
    LoadExperiment(fx.st, loaded, fx.V("A.EXP"));
    EXPECT_EQ(fx.st.ParamStem, "MyPar");
    EXPECT_TRUE(fx.msgs.empty()) << fx.msgs.front().text;
    // A comment after the last closure statement comes back above the shocks.
    EXPECT_EQ(loaded.Closure.back(), "rest endogenous;");
    // The comment changes pages but not its place in the file, because the shocks are written
    // directly after the closure. That is why the two files can still be equal.
    EXPECT_EQ(loaded.Shocks.front(), "! after closure");
    ASSERT_TRUE(CreatExp(fx.st, loaded, fx.V("B.EXP"))) << fx.st.ErrorText;
    EXPECT_EQ(ReadAll(fx.V("A.EXP")), ReadAll(fx.V("B.EXP"))) << autoAccuracy;
  }
}

// CreatExp reports a failure through its return value and ErrorText. The text gives the full path,
// the cause and the chain of routines, innermost first.
TEST(CreatExp, CannotCreateTheFile) {
  Fixture fx;
  TExpPagesData pages;
  const std::string path = fx.home.File("nofolder/X.EXP");
  EXPECT_FALSE(CreatExp(fx.st, pages, path));
  EXPECT_EQ(fx.st.ErrorText, "Cannot create file " + path + ": its folder does not exist[TxtCreate][CreatExp]");
}

// Stems are compared without regard to case, so choosing mypar.prm while MyPar is in use is no
// change: the stem keeps its spelling, no change is recorded and the label is not even rewritten.
TEST(ChangeParamFileBtnClick, SameStemInAnotherCaseChangesNothing) {
  Fixture fx;
  fx.st.ParamStem = "MyPar";
  WriteAll(fx.V("mypar.prm"), "x\n");
  fx.AnswerFileDialog("mypar.prm");
  TExpPagesData pages;
  ChangeParamFileBtnClick(fx.st, pages);
  EXPECT_EQ(fx.st.ParamStem, "MyPar");
  EXPECT_EQ(fx.st.LastChange, "");
  EXPECT_TRUE(pages.ParamFileLabel.empty());
}

TEST(ChangeParamFileBtnClick, OldStyleTextFileIsAcceptedWithANote) {
  Fixture fx;
  fx.st.ParamStem = "Default";
  WriteAll(fx.V("newpar.prm"), "old style text parameters\n");
  // Receives the request the dialog was opened with, so that its extension, title and help number
  // can be checked.
  TFileChoice seen;
  fx.AnswerFileDialog("newpar.prm", "", &seen);
  TExpPagesData pages;
  ChangeParamFileBtnClick(fx.st, pages);
  EXPECT_EQ(seen.Ext, ".PRM");
  EXPECT_EQ(seen.Title, "Choose Parameter File");
  EXPECT_EQ(seen.HelpContext, 3388);
  // The text file is taken as the parameter file at once; the box only informs and asks nothing.
  EXPECT_EQ(fx.st.ParamStem, "newpar");
  EXPECT_EQ(pages.ParamFileLabel, "Parameter file: newpar");
  EXPECT_EQ(fx.st.LastChange, "Parameter file");
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].kind, MsgKind::Information);
  EXPECT_EQ(fx.msgs[0].helpContext, 11237914);
  EXPECT_EQ(fx.msgs[0].text,
            "Morlane believes that params file \"newpar.prm\"\r\n"
            "is in the old style text format. During the next simulation\r\n"
            "it will be converted automatically to the new style HAR format.\r\n"
            "Original file will be saved as \"newpar.pr4\".");
}

// No answer is set up for the dialog, so it gives no file name. Stem and last change must then
// stay as they were.
TEST(ChangeParamFileBtnClick, NoChoiceDoesNothing) {
  Fixture fx;
  fx.st.ParamStem = "Default";
  TExpPagesData pages;
  ChangeParamFileBtnClick(fx.st, pages);  // the dialog is cancelled
  EXPECT_EQ(fx.st.ParamStem, "Default");
  EXPECT_EQ(fx.st.LastChange, "");
}

TEST(SolMethodDialogClosed, RecordsAConfirmedChangeOnly) {
  Fixture fx;
  TExpPagesData pages;
  // The unconfirmed close comes first on the same state; after the confirmed one, an empty
  // LastChange could no longer be seen.
  SolMethodDialogClosed(fx.st, pages, false);
  EXPECT_EQ(fx.st.LastChange, "");
  SolMethodDialogClosed(fx.st, pages, true);
  EXPECT_EQ(fx.st.LastChange, "Solution method");
  EXPECT_FALSE(fx.st.ResultsCurrent);
  EXPECT_EQ(pages.SolMethodLabel, "Solution Method: " + GetMethodSummary());
}

// Save Experiment in a child run, killed at the rename that would put the
// experiment in place.
TEST(KilledSave, SaveExperimentInAChild) {
  // The target is set only in the child run. In an ordinary run of all tests there is none, and
  // the test is skipped.
  const char* target = testutil::KilledSaveTarget();
  if (target == nullptr) GTEST_SKIP() << "run by MorlanesNextStartRemovesTheTemporaryOfAKilledSave";
  Fixture fx;
  CurrentMethod = TSolMethodRec{};
  // The result is not looked at, because the process is meant to end inside this call.
  CreatExp(fx.st, SmallPages(), target);
}

// A Save Experiment killed at its rename keeps the older experiment and
// leaves its temporary in the version folder; the next start of Morlane
// removes it there, and no file of the user's, however like a temporary of
// earlier versions its name is.
TEST(KilledSave, MorlanesNextStartRemovesTheTemporaryOfAKilledSave) {
  namespace fs = std::filesystem;
  // The child runs this same program, so here the test steps aside and does not start children of
  // its own.
  if (testutil::KilledSaveTarget() != nullptr) GTEST_SKIP();
  testutil::TempFolder t("ks");
  const std::string home = fs::path(t.File("home")).lexically_normal().string(), basic = home + "/BASIC";
  fs::create_directories(basic);
  const std::string target = WriteAll(basic + "/tariff.exp", "older\n");
  // These names come close to those of real temporaries. IsSaveTempName must reject all of them,
  // or the count of one temporary after the kill would be wrong.
  const std::vector<std::string> users = {".tariff.exp.kxsave-1.tmp", "tariff.exp.tmp1-1", ".a.kxsave-7.tmp",
                                          ".tariff.exp.kxsave-1"};
  for (const std::string& u : users) WriteAll(basic + "/" + u, "the user's");
  auto temps = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(basic))
      if (IsSaveTempName(e.path().filename().string())) found.push_back(e.path().filename().string());
    return found;
  };
  // A result other than 0 shows that the child did not finish normally. The old contents and
  // exactly one temporary then show that it ended after writing the new text but before the
  // rename.
  EXPECT_NE(testutil::RunKilledAtRename(KILLATRENAME_PATH, "KilledSave.SaveExperimentInAChild", target), 0);
  EXPECT_EQ(ReadAll(target), "older\n");
  ASSERT_EQ(temps().size(), 1u) << ::testing::PrintToString(temps());
  {
    testutil::ScopedEnv env;
    // Each variable passes through env with the value it already has, or as unset, so that env can
    // put it back at the end of the block if the startup checks change it.
    for (const char* v : {"TMP", "TEMP", "ZKTEMP", "TMPDIR"})
      for (const std::string& name : {std::string(v), "ORIGINAL_" + std::string(v)})
        if (const char* was = std::getenv(name.c_str())) env.Set(name, was);
        else env.Unset(name);
    // Boxes from the startup checks are swallowed; this test looks only at the files.
    ScopedMessageSink quiet{[](const MsgRequest&) {}};
    TMainState s;
    // The checks get the home folder, not BASIC, so they have to find the version folder below it
    // to remove the temporary.
    StartupChecks(s, "", home, "/bin/kxcmd");
  }
  EXPECT_TRUE(temps().empty()) << ::testing::PrintToString(temps());
  EXPECT_EQ(ReadAll(target), "older\n");
  for (const std::string& u : users) EXPECT_EQ(ReadAll(basic + "/" + u), "the user's") << u;
}

}  // namespace

}  // namespace KX_TEST_FILE
