/*
 * Tests the page commands that load, save, clear and print the closure and shock texts, along with
 * the menu states and the warnings shown on entering the results page. Most tests build a Fixture,
 * hand its st to the command as the main state and read back the boxes it collected in msgs. File
 * dialogs are scripted, so AnswerFileDialog has to be called before the command that opens one; it
 * can also record the TFileChoice the command passed in. Loads and saves are then checked twice,
 * in the TExpPagesData lines held in memory and in the bytes on disk.
 */
#include "frontend/pagefiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "frontend/expfile.h"
#include "frontend/guards.h"
#include "frontend/pagetest.h"
#include "support/filesizelimit.h"
#include "hardata/simtab.h"
#include "support/readonly.h"
#include "support/smalldisk.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using pagetest::Fixture;
using testutil::ReadAll;
using testutil::WriteAll;

TEST(ChooseFileToSave, ProposesTheFirstFreeNewNameAndUpperCaseExtension) {
  Fixture fx;
  WriteAll(fx.V("NEW1.CLS"), "x");
  WriteAll(fx.V("new2.cls"), "x");  // taken whatever its letter case
  WriteAll(fx.V("NEW3.SHF"), "x");  // another extension
  TFileChoice seen;
  fx.AnswerFileDialog("MyClos", "edited", &seen);
  std::string description = "first", path;
  ASSERT_TRUE(ChooseFileToSave(fx.st, fx.st.VersionDir, ".cls", 601, description, "T", path));
  EXPECT_TRUE(seen.Naming);
  // Numbers 1 and 2 are in use for .CLS, while NEW3.SHF does not count against it, so 3 is the
  // first free number.
  EXPECT_EQ(seen.ProposedName, "NEW3");
  EXPECT_EQ(seen.Description, "first");
  // The caller passed ".cls"; the extension is put in capitals before the dialog sees it and then
  // added to the typed name, whose own letters stay as they are: MyClos becomes MyClos.CLS.
  EXPECT_EQ(seen.Ext, ".CLS");
  EXPECT_EQ(path, fx.V("MyClos.CLS"));
  EXPECT_EQ(description, "edited");

  // An empty answer acts as a cancel. path still holds the name from the first call, so the
  // function has to empty it as well as return false.
  fx.AnswerFileDialog("");
  EXPECT_FALSE(ChooseFileToSave(fx.st, fx.st.VersionDir, ".CLS", 601, description, "T", path));
  EXPECT_EQ(path, "");
}

// Morlane's closure, shock-file and experiment saves over a file that cannot
// be written (read-only file or folder, a full disk) keep it byte for byte
// with a plain message naming it; a name that differs only in letter case is
// the file there, written under its own name.
TEST(SaveMemoFiles, GoThroughTheUserFileDoor) {
  struct Command {
    const char* name;
    std::function<void(TMainState&, TExpPages&)> click;
    const char* ext;
    // The extension of the file already on disk, as opposed to ext, which the command itself adds
    // to the typed name.
    const char* lower;
  };
  const Command commands[] = {{"Save Closure", SaveClosureBtnClick, ".CLS", ".cls"},
                              {"Save Shock File", SaveShockFileButtonClick, ".SHF", ".shf"},
                              {"Save Experiment", [](TMainState& st, TExpPages& p) { SaveExpBtnClick(st, p); },
                               ".EXP", ".exp"}};
  // The order counts: the value is used below as the index into reasons, where OtherCase has the
  // empty entry 0.
  enum class Way { OtherCase, ReadOnlyFile, ReadOnlyFolder, FullDisk };
  for (const Command& c : commands) {
    for (Way way : {Way::OtherCase, Way::ReadOnlyFile, Way::ReadOnlyFolder, Way::FullDisk}) {
      SCOPED_TRACE(std::string(c.name) + " way " + std::to_string(static_cast<int>(way)));
      Fixture fx;
      testutil::SmallDisk disk;
      if (way == Way::FullDisk) {
        // Without a mounted small disk only this one way is skipped; the other three still run for
        // the command.
        if (!disk.Mounted()) continue;
        // VersionDir has to move before the first fx.V call below, or the old file would be
        // written outside the small disk.
        fx.st.VersionDir = disk.File("ver1");
        std::filesystem::create_directory(fx.st.VersionDir);
      }
      // The file is default.cls (or .shf, .exp) and the dialog answers DEFAULT, so each of the
      // four ways also has to match a name in other letters.
      const std::string file = WriteAll(fx.V(std::string("default") + c.lower), "older\n");
      fx.AnswerFileDialog("DEFAULT", "mine");
      TExpPagesData pages;
      pages.Closure = {"rest endogenous;"};
      pages.Shocks = {std::string(70000, ' ') + "shock pop = 1;"};
      // Declared after fx and disk, so that when a failed ASSERT leaves the test early the lock is
      // destroyed before the folders it may cover.
      std::unique_ptr<testutil::ReadOnlyScope> locked;
      if (way == Way::ReadOnlyFile || way == Way::ReadOnlyFolder) {
        locked = std::make_unique<testutil::ReadOnlyScope>(way == Way::ReadOnlyFile ? file : fx.st.VersionDir);
        ASSERT_TRUE(locked->Ok());
      }
      // Filled only now, because the older file and the version folder need room of their own
      // first.
      if (way == Way::FullDisk) disk.Fill();
      c.click(fx.st, pages);
      locked.reset();
      // Holds for the save that succeeds as well: it must write to the lower-case file and not put
      // a second one beside it.
      EXPECT_FALSE(std::filesystem::exists(fx.V(std::string("DEFAULT") + c.ext)));
      if (way == Way::OtherCase) {
        EXPECT_TRUE(fx.msgs.empty());
        // "mine" is the description from the dialog, so finding it under the old name shows that
        // the new text went there.
        EXPECT_NE(ReadAll(file).find("mine"), std::string::npos);
      } else {
        EXPECT_EQ(ReadAll(file), "older\n");
        ASSERT_EQ(fx.msgs.size(), 1u);
        // the door's own words with the reason, no routine names
        const std::string& said = fx.msgs[0].text;
        const char* reasons[] = {"", ": the file is read-only", ": the folder is read-only", ": the disk is full"};
        // A full disk shows up while writing, the read-only cases already on creating. For
        // ReadOnlyFile the whole text is "Cannot create file", the path as it is on disk, then ":
        // the file is read-only".
        const std::string told = std::string(way == Way::FullDisk ? "Cannot write file " : "Cannot create file ") +
                                 file + reasons[static_cast<int>(way)];
        // The amounts of room depend on the disk, so only the start of the message, up to "; ",
        // and the closing phrase are compared.
        if (way == Way::FullDisk) {
          // and the room: what the save needs, what the disk has
          EXPECT_EQ(said.rfind(told + "; ", 0), 0u) << said;
          EXPECT_NE(said.find(" KB free"), std::string::npos) << said;
        } else {
          EXPECT_EQ(said, told);
        }
      }
      for (const auto& e : std::filesystem::directory_iterator(fx.st.VersionDir))
        EXPECT_EQ(e.path().filename().string().find(".kxsave-"), std::string::npos) << e.path();
    }
  }
}

TEST(SaveClosure, DescribesTheMemoOnceAndWritesOverTheOldFile) {
  Fixture fx;
  WriteAll(fx.V("C1.CLS"), "old\n");
  TFileChoice seen;
  fx.AnswerFileDialog("C1", "my closure", &seen);
  TExpPagesData pages;
  pages.Closure = {"exogenous pop;", "rest endogenous;"};
  SaveClosureBtnClick(fx.st, pages);
  // The closure has no comment line yet, so there is no description to propose and "?" stands in.
  EXPECT_EQ(seen.Description, "?");
  EXPECT_EQ(seen.Title, "Save Closure File");
  EXPECT_EQ(seen.HelpContext, 601);
  // The description line goes into the lines in memory too, not just into the file; the second
  // save below reads its proposal from there.
  EXPECT_EQ(pages.Closure.front(), "! my closure");
  EXPECT_EQ(ReadAll(fx.V("C1.CLS")), "! my closure\nexogenous pop;\nrest endogenous;\n");
  EXPECT_FALSE(std::filesystem::exists(fx.V("C1.CLS.new~")));
  EXPECT_TRUE(fx.msgs.empty());

  // The second save proposes the description and replaces its line.
  fx.AnswerFileDialog("C1", "second", &seen);
  SaveClosureBtnClick(fx.st, pages);
  EXPECT_EQ(seen.Description, "my closure");
  EXPECT_EQ(ReadAll(fx.V("C1.CLS")), "! second\nexogenous pop;\nrest endogenous;\n");

  // A blank first line above the comment: a new first line is inserted.
  pages.Closure = {"", "! below", "rest endogenous;"};
  fx.AnswerFileDialog("C2", "top", &seen);
  SaveClosureBtnClick(fx.st, pages);
  // The proposal comes from the first comment even below a blank line, but only a comment on the
  // very first line is replaced. Here that line is blank, so "! below" stays and "! top" goes
  // above both.
  EXPECT_EQ(seen.Description, "below");
  EXPECT_EQ(ReadAll(fx.V("C2.CLS")), "! top\n\n! below\nrest endogenous;\n");
}

TEST(SaveMemoFiles, RefusalsInOrder) {
  struct Case {
    bool closure;
    bool lines;
    bool writable;
    std::string text;
    int help;
  };
  // The second case is both empty and not writable and still gets the "No Shocks" text, which
  // shows that the check for empty lines comes before the one for write permission.
  for (const Case& c : {Case{true, false, true, "No closure to save", 601},
                        Case{false, false, false, "No Shocks to save", 9739},
                        Case{true, true, false, "Not allowed to save version files", 333304},
                        Case{false, true, false, "Not allowed to save version files", 333304}}) {
    Fixture fx;
    bool asked = false;
    // Stands in for the dialog just to note whether it was opened; a refusal must come before the
    // user is asked for a name.
    PageSeams().RunFileDialog = [&](TMainState&, const TFileChoice&) {
      asked = true;
      return TFileChoiceResult{};
    };
    fx.st.VersionWritable = c.writable;
    TExpPagesData pages;
    if (c.lines) pages.Closure = pages.Shocks = {"x;"};
    if (c.closure)
      SaveClosureBtnClick(fx.st, pages);
    else
      SaveShockFileButtonClick(fx.st, pages);
    ASSERT_EQ(fx.msgs.size(), 1u) << c.text;
    EXPECT_EQ(fx.msgs[0].text, c.text);
    EXPECT_EQ(fx.msgs[0].helpContext, c.help);
    EXPECT_FALSE(asked);
  }
}

TEST(SaveMemoFiles, AFailedWriteKeepsTheOldFile) {
  Fixture fx;
  const std::string old = WriteAll(fx.V("S1.SHF"), "old\n");
  fx.AnswerFileDialog("S1", "d");
  TExpPagesData pages;
  pages.Shocks = {"shock x = 1;"};
  // The process may write no more than a few bytes: the write fails.
  {
    // The text to save is "! d" and the shock line, 17 bytes with line ends, well over the 4
    // allowed. The limit covers the whole process, so the block ends before the results are
    // checked.
    testutil::FileSizeLimit full(4);
    ASSERT_TRUE(full.Ok());
    SaveShockFileButtonClick(fx.st, pages);
  }
  EXPECT_EQ(ReadAll(old), "old\n");
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Cannot write file " + old + ": the file would be larger than this system lets a file be");
  // One entry means S1.SHF alone: the failed write leaves no partial or temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fx.st.VersionDir), {}), 1);
  // The pane shows the user's text as before, not a file that was never written.
  EXPECT_EQ(pages.Shocks, std::vector<std::string>{"shock x = 1;"});
}

TEST(LoadClosure, CancelStillMarksTheClosureChanged) {
  Fixture fx;
  TFileChoice seen;
  fx.AnswerFileDialog("", "", &seen);
  TExpPagesData pages;
  pages.Closure = {"rest endogenous;"};
  LoadClosureBtnClick(fx.st, pages);
  EXPECT_EQ(seen.Title, "Load Closure File");
  EXPECT_EQ(seen.Ext, ".CLS");
  EXPECT_EQ(pages.Closure.size(), 1u);
  // Nothing was loaded and the one line is still there, yet the closure check has run once; the
  // real load below brings the count to 2.
  EXPECT_EQ(fx.closureChecks, 1);

  WriteAll(fx.V("c2.cls"), "! two\r\nexogenous a;\r\nrest endogenous;\r\n");
  fx.AnswerFileDialog("c2.cls");
  LoadClosureBtnClick(fx.st, pages);
  EXPECT_EQ(pages.Closure, (std::vector<std::string>{"! two", "exogenous a;", "rest endogenous;"}));
  EXPECT_EQ(fx.closureChecks, 2);
}

TEST(LoadShockFile, ReplacesTheListAndRecordsTheChange) {
  Fixture fx;
  TExpPagesData pages;
  pages.Shocks = {"shock old = 1;"};
  // An empty file is a valid shock file: the load succeeds and leaves an empty list instead of
  // keeping the old one.
  const std::string empty = WriteAll(fx.V("empty.shf"), "");
  ASSERT_TRUE(LoadShockFile(fx.st, pages, empty));
  EXPECT_TRUE(pages.Shocks.empty());
  EXPECT_EQ(fx.st.LastChange, "Shocks list");

  const std::string two = WriteAll(fx.V("two.SHF"), "! d\nshock a = 1;\n");
  fx.AnswerFileDialog("two.SHF");
  LoadShockFileButtonClick(fx.st, pages);
  EXPECT_EQ(pages.Shocks, (std::vector<std::string>{"! d", "shock a = 1;"}));

  EXPECT_FALSE(LoadShockFile(fx.st, pages, fx.V("gone.shf")));
  // A load that fails must leave the list alone: these are the two lines from two.SHF.
  EXPECT_EQ(pages.Shocks.size(), 2u);
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Cannot open file\r\n" + fx.V("gone.shf"));
  EXPECT_EQ(fx.msgs[0].helpContext, 8844);

  // Emptied first, since the earlier loads left the same words there and the check below would
  // pass without the clear command setting anything.
  fx.st.LastChange.clear();
  ClearShocksButtonClick(fx.st, pages);
  EXPECT_TRUE(pages.Shocks.empty());
  EXPECT_EQ(fx.st.LastChange, "Shocks list");
}

TEST(EnterResultsPage, BeforeAnySolveAndWhenNotCurrent) {
  Fixture fx;
  fx.st.ResultsExist = false;
  // False keeps the user off the page when there are no results at all. Results that are merely
  // out of date, as below, give true with a warning.
  EXPECT_FALSE(EnterResultsPage(fx.st));
  ASSERT_EQ(fx.lusk.size(), 1u);
  EXPECT_EQ(fx.lusk[0].substr(0, 47), " Sorry !|You must solve before viewing results|");
  EXPECT_TRUE(fx.msgs.empty());

  fx.st.ResultsExist = true;
  fx.st.ResultsCurrent = false;
  fx.st.LastChange = "Closure";
  EXPECT_TRUE(EnterResultsPage(fx.st));
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].kind, MsgKind::Warning);
  EXPECT_EQ(fx.msgs[0].helpContext, 333864);
  EXPECT_EQ(fx.msgs[0].text,
            "Closure was changed:\r\nresults have not been updated\r\nto reflect latest settings.");
  // Saving the experiment empties LastChange; the results are still out of
  // date, and the warning still names what made them so.
  MarkChanged(fx.st, "Shocks list");
  MarkChanged(fx.st, "");
  EXPECT_TRUE(EnterResultsPage(fx.st));
  ASSERT_EQ(fx.msgs.size(), 2u);
  EXPECT_EQ(fx.msgs[1].text.substr(0, 25), "Shocks list was changed:\r");
  // LastChange is empty already, so with this gone no cause is left to name and the warning falls
  // back on "Experiment".
  fx.st.ResultsChange.clear();
  EXPECT_TRUE(EnterResultsPage(fx.st));
  ASSERT_EQ(fx.msgs.size(), 3u);
  EXPECT_EQ(fx.msgs[2].text.substr(0, 24), "Experiment was changed:\r");
}

TEST(PageMenus, CopyPrintAndToolsItems) {
  Fixture fx;
  for (int p = 0; p <= 6; ++p) {
    // Pages 1 to 4 and 6 can be copied, 0 and 5 cannot; printing follows the same rule.
    const bool copy = p >= 1 && p <= 4 ? true : p == 6;
    EXPECT_EQ(CanCopyPage(p), copy) << p;
    const TFileMenuState f = FileMenuState(fx.st, p, "Closure");
    EXPECT_EQ(f.PrintEnabled, copy);
    EXPECT_EQ(f.PrintCaption, copy ? "&Print Closure" : "Can't print this page");
    EXPECT_FALSE(f.SaveOutputsEnabled || f.ExportEnabled);
  }
  fx.st.UpdatedDataFlag = true;
  // The flag alone enables this item, even on page 0, which can be neither copied nor printed.
  EXPECT_TRUE(FileMenuState(fx.st, 0, "").SaveOutputsEnabled);

  fx.st.VersionWritable = false;
  TToolsMenuState t = ToolsMenuState(fx.st, pgClosure);
  // The closure items show although the version cannot be written.
  EXPECT_TRUE(t.Changed && t.ClosureItemsVisible);
  EXPECT_FALSE(t.ShockItemsVisible || t.DevurOzuEnabled);
  fx.st.VersionWritable = true;
  t = ToolsMenuState(fx.st, pgShocks);
  EXPECT_TRUE(t.ShockItemsVisible && t.DevurOzuEnabled);
  EXPECT_FALSE(t.ClosureItemsVisible);
  EXPECT_EQ(PageHelpContext(pgShocks), 602);
  EXPECT_EQ(PageHelpContext(pgResults), 604);
}

TEST(PrintText, MemoAndTablePages) {
  EXPECT_EQ(PrintHeaderLine("13/12/2026 20:00:00"), "Morlane Printout, 13/12/2026 20:00:00");
  EXPECT_EQ(PrintTitle(pgShocks), "Shocks List");
  EXPECT_EQ(PrintTitle(pgSolve), "");
  EXPECT_EQ(PrintMemoLines("H", "Closure information", {"a;", "b;"}),
            (std::vector<std::string>{"H", "Closure information", "a;", "b;"}));
  // 1000 / 10 gives 100 lines, of which 6 are held back. The characters per line below are only
  // rounded down: 805 / 8 is 100.6, so 100.
  EXPECT_EQ(PrintLinesPerPage(1000, 10), 94);
  EXPECT_EQ(PrintCharsPerLine(805, 8), 100);

  SimTab t;
  std::string err;
  TPStrVec strings;
  ASSERT_TRUE(AllocPStrVec(strings, 30, err));
  // The vector is filled from index 1 to 30, not from 0, and has to be allocated before any
  // element is set.
  for (int i = 1; i <= 30; ++i) strings[static_cast<std::size_t>(i)] = "s" + std::to_string(i);
  ASSERT_TRUE(MakeStringsTable(t, strings, 30, err)) << err;
  std::vector<std::string> lines;
  ASSERT_TRUE(PrintTableLines(t, 20, 80, "Head", "Contents List", lines, err)) << err;
  // The count starts at 1 because a form feed stands between pages: 30 strings at 20 lines a page
  // give one form feed, so two pages.
  int pages = 1;
  for (const auto& l : lines) pages += l == "\f" ? 1 : 0;
  EXPECT_EQ(pages, 2);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[1], "    Page 1 of Head");
  EXPECT_EQ(lines[2], "    Contents List");

  // A table that was never filled is refused, and the error carries the routine name in brackets.
  SimTab empty;
  EXPECT_FALSE(PrintTableLines(empty, 20, 80, "H", "T", lines, err));
  EXPECT_NE(err.find("[WriteSimTabAsText]"), std::string::npos);
}

}  // namespace

}  // namespace KX_TEST_FILE
