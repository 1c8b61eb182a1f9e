/*
 * Checks which program, argument and start folder the viewing commands choose, by letting them
 * start a real recorder process that writes down how it was called. ViewFixture puts that recorder
 * in the place of the five viewers and reads its record back after a start. The remaining tests
 * need no process: they replace the dialogs through PageSeams and SimCheckHooks, and cover the
 * menu state, opening text files, renaming the parameters file and the accuracy summary. Messages
 * collect in the fixture's msgs and lusk lists.
 */
#include "frontend/viewing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "frontend/pagetest.h"
#include "frontend/simcheck.h"

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using pagetest::Fixture;
using testutil::ReadAll;
using testutil::WriteAll;

const std::string kRecorder = std::string(KX_BINARY_DIR) + "/recorders/argrecorder";

// A started stand-in: its folder and arguments.
struct Started {
  std::string folder;
  std::vector<std::string> args;
};

// Redirects every viewer to the recorder. All five paths are the same, so a test recognises the
// chosen program by the form of the argument and the start folder, not by the path.
struct ViewFixture : Fixture {
  std::string record = home.File("record.txt");
  // The variable must be set before a start, since a child process receives the environment as it
  // is at that moment.
  ViewFixture() {
    ::setenv("KX_RECORD_FILE", record.c_str(), 1);
    st.OrvanePath = st.QuilletPath = st.AltEditorPath = st.PellanePath = st.DravikPath = kRecorder;
  }
  // Waits for the stand-in's record of one start, and removes it.
  Started Wait() {
    // The started program runs on its own, so its record appears some time after the viewing
    // command has returned.
    kx::testutil::PollUntil([&] { return std::filesystem::exists(record); });
    std::string line = ReadAll(record);
    // Removed at once; otherwise the next Wait would find this record and return before the next
    // program had written its own.
    std::filesystem::remove(record);
    Started s;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::size_t start = 0;
    bool first = true;
    // Splits the line at tabs: "/v<tab>#/v/a.har" gives the folder "/v" and one argument
    // "#/v/a.har". Splitting at tabs keeps a blank inside an argument intact.
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      // Without a further tab the length is npos, and substr then takes the rest of the line.
      const std::string part = line.substr(start, tab == std::string::npos ? tab : tab - start);
      if (first)
        s.folder = part;
      else
        s.args.push_back(part);
      first = false;
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    return s;
  }
};

// Goes through the viewers one after the other and compares argument and start folder. The final
// check shows that no start produced a message.
TEST(ViewingStarts, ArgumentsAndFoldersOfEveryProgram) {
  ViewFixture fx;
  const std::string har = WriteAll(fx.V("basedata.har"), "x");
  const std::string log = WriteAll(fx.W("ulvosim.log"), "log\n");

  // Orvane, read-only.
  ASSERT_TRUE(ViewItem(fx.st, viBaseCore));
  Started s = fx.Wait();
  EXPECT_EQ(s.folder, fx.st.VersionDir);
  EXPECT_EQ(s.args, std::vector<std::string>{"#" + har});

  // A developer edits it.
  fx.st.DeveloperMode = true;
  // The same item as before: developer mode drops the "#", and the bare path opens the file for
  // editing.
  ASSERT_TRUE(ViewItem(fx.st, viBaseCore));
  EXPECT_EQ(fx.Wait().args, std::vector<std::string>{har});
  fx.st.DeveloperMode = false;

  // The work folder, with no existence test.
  ViewTempDirHar(fx.st);
  // The "%" marks a folder instead of a file. The program still starts in the version folder, not
  // in the folder it is to show.
  s = fx.Wait();
  EXPECT_EQ(s.args, std::vector<std::string>{"%" + fx.st.WorkDir});
  EXPECT_EQ(s.folder, fx.st.VersionDir);

  // Quillet with "#" when the file is not to be edited.
  fx.st.ChosenEd = 2;
  // ChosenEd 2 selects Quillet and 1 the favourite editor. Both open the same log, so the "#" is
  // what tells the two starts apart.
  ViewLogFile(fx.st);
  s = fx.Wait();
  EXPECT_EQ(s.args, std::vector<std::string>{"#" + log});
  EXPECT_EQ(s.folder, fx.st.VersionDir);

  // The favourite editor gets the bare path.
  fx.st.ChosenEd = 1;
  ViewLogFile(fx.st);
  EXPECT_EQ(fx.Wait().args, std::vector<std::string>{log});

  // Pellane and Dravik start in the work folder.
  const std::string sl4 = WriteAll(fx.W("ulvosim.sl4"), "s");
  ASSERT_TRUE(OpenInPellane(fx.st, SolutionFileToView(fx.st)));
  s = fx.Wait();
  EXPECT_EQ(s.folder, fx.st.WorkDir);
  EXPECT_EQ(s.args, std::vector<std::string>{sl4});
  ASSERT_TRUE(OpenInDravik(fx.st, SolutionFileToView(fx.st)));
  EXPECT_EQ(fx.Wait().args, std::vector<std::string>{sl4});
  EXPECT_TRUE(fx.msgs.empty());
}

// Follows one path with a blank through both stages, the prepared launch and the real process.
TEST(ViewingStarts, APathWithABlankIsOneArgument) {
  ViewFixture fx;
  fx.st.VersionDir = fx.st.HomeDir + "/my version";
  std::filesystem::create_directories(fx.st.VersionDir);
  const std::string har = WriteAll(fx.V("basedata.har"), "x");
  TViewLaunch l;
  std::string missing;
  ASSERT_TRUE(OrvaneLaunchFor(fx.st, "#" + har, l, missing));
  // The quotes enclose the "#" as well as the path, so the whole stays one argument. They are gone
  // by the time the process receives it, as the record below shows.
  EXPECT_EQ(l.Argument, "\"#" + har + "\"");
  ASSERT_TRUE(ViewItem(fx.st, viBaseCore));
  EXPECT_EQ(fx.Wait().args, std::vector<std::string>{"#" + har});
}

// Tells the failures apart: the file to view is absent, the program is absent, or the program
// cannot be run.
TEST(ViewingStarts, MissingFileAndFailedStart) {
  ViewFixture fx;
  // With the file absent there is one message about the file and none about starting a program.
  EXPECT_FALSE(ViewItem(fx.st, viSets));
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Cannot find file:\r\n" + fx.V("sets.har"));
  EXPECT_FALSE(fx.msgs[0].helpButton);

  fx.msgs.clear();
  WriteAll(fx.V("sets.har"), "x");
  // A start that fails is told once, naming the program and why.
  fx.st.OrvanePath = fx.home.File("no-such-program");
  EXPECT_FALSE(ViewItem(fx.st, viSets));
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs.back().text, "Could not launch Orvane !\r\nProgram not found: " + fx.home.File("no-such-program"));
  EXPECT_EQ(fx.msgs.back().helpContext, 700);

  // Found nowhere at start: the failure names the program folder's copy.
  fx.msgs.clear();
  // An empty path makes the launch fall back to orvane in HomeDir, which does not exist here
  // either.
  fx.st.OrvanePath.clear();
  EXPECT_FALSE(ViewItem(fx.st, viSets));
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Could not launch Orvane !\r\nProgram not found: " + fx.st.HomeDir + "/orvane");

  fx.msgs.clear();
  fx.st.ChosenEd = 2;
  // An ordinary text file without execute permission: it exists, so the message speaks of
  // permission and not of a program that was not found.
  fx.st.QuilletPath = WriteAll(fx.home.File("not-a-program"), "text");
  WriteAll(fx.W("ulvosim.log"), "log\n");
  ViewLogFile(fx.st);
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs.back().text, "Could not launch editor !\r\nProgram not executable: " +
                                     fx.home.File("not-a-program") +
                                     " has no permission to run (chmod +x it, or name its interpreter first: sh " +
                                     fx.home.File("not-a-program") + ")");
}

// The chosen editor's program does not exist, so the text goes to the built-in window, which is
// replaced here by a recording lambda.
TEST(ViewingStarts, BuiltInEditorWhenTheChoiceFallsBack) {
  ViewFixture fx;
  const std::string log = WriteAll(fx.W("ulvosim.log"), "log\n");
  fx.st.ChosenEd = 1;
  fx.st.AltEditorPath = fx.home.File("deleted-editor");
  // The editor check forgets an editor whose program has gone.
  std::vector<std::string> shown;
  // Returns the file name unchanged, as an editor does when the text was not saved under another
  // name.
  PageSeams().ShowTextEditor = [&](TMainState&, const std::string& file, const std::string& caption,
                                   int help, bool editable) {
    shown = {file, caption, std::to_string(help), editable ? "edit" : "read"};
    return file;
  };
  ViewLogFile(fx.st);
  EXPECT_EQ(shown, (std::vector<std::string>{log, "Main Log file", "995", "read"}));
  // Developer mode changes the last argument from "read" to "edit".
  fx.st.DeveloperMode = true;
  ViewXacFile(fx.st);  // missing XAC: the editor still gets the name
  EXPECT_EQ(shown, (std::vector<std::string>{fx.W("ulvosim.xac"), "Extrapolation Accuracy file",
                                             "333352", "edit"}));
  // No record file means that no outside program was started in either case.
  EXPECT_FALSE(std::filesystem::exists(fx.record));
}

// The work folder's solution is used until a copy of the same name exists in SaveSimsDir. The two
// calls differ by nothing but that file, so the folders are looked at afresh each time.
TEST(SolutionFileToView, PrefersTheSaveSimsCopy) {
  Fixture fx;
  const std::string saveSims = fx.home.File("savesims");
  std::filesystem::create_directories(saveSims);
  fx.st.SaveSimsDir = saveSims;
  fx.st.SimName = "exp1";
  WriteAll(fx.W("exp1.sl4"), "w");
  EXPECT_EQ(SolutionFileToView(fx.st), fx.W("exp1.sl4"));
  WriteAll(saveSims + "/exp1.sl4", "s");
  EXPECT_EQ(SolutionFileToView(fx.st), saveSims + "/exp1.sl4");
}

// Starts with a few files, adds the rest, then takes away the programs and finally the folder,
// reading the menu state after each step.
TEST(ViewMenuState, EnablesByFilesAndFlags) {
  Fixture fx;
  fx.st.PellanePath = "pellane";
  fx.st.DravikPath = "dravik";
  fx.st.ParamStem = "par";
  // Modules count from 1, while the Vld entries below count from 0. Module 1 is given the stem
  // ULVO and the others M2 to M8.
  for (int k = 1; k <= 8; ++k) {
    fx.st.CurrentModules[static_cast<std::size_t>(k)].InVerDir = true;
    fx.st.CurrentModules[static_cast<std::size_t>(k)].ModelName = k == 1 ? "ULVO" : "M" + std::to_string(k);
  }
  WriteAll(fx.V("ULVO.VLD"), "x");
  WriteAll(fx.V("basedata.har"), "x");
  WriteAll(fx.V("par.pel"), "x");
  WriteAll(fx.W("ulvosim.sl4"), "x");
  WriteAll(fx.W("decomp.har"), "x");
  // A solution in the work folder that no Solve of this session made is no
  // result to offer: an earlier or a failed run's.
  fx.st.ResultsExist = false;
  TViewMenuState s = ViewMenuState(fx.st);
  // Visibility follows the program's path, and enabling follows the solution file together with
  // ResultsExist.
  EXPECT_TRUE(s.PellaneVisible);
  EXPECT_FALSE(s.PellaneEnabled);
  fx.st.ResultsExist = true;
  s = ViewMenuState(fx.st);
  EXPECT_TRUE(s.Changed);
  EXPECT_FALSE(s.LogFile || s.Sets || s.Parameters || s.Variables || s.AccSummary || s.UpdatedData);
  EXPECT_TRUE(s.PellaneVisible && s.PellaneEnabled);
  EXPECT_TRUE(s.DravikVisible);
  EXPECT_FALSE(s.DravikEnabled);  // the .slc is missing
  // basedata.har and par.pel in the version folder account for these two entries, and decomp.har
  // in the work folder for Updated[3].
  EXPECT_TRUE(s.Base[0] && s.Base[4]);
  EXPECT_FALSE(s.Base[1] || s.Base[2] || s.Base[3]);
  EXPECT_TRUE(s.Updated[3]);
  EXPECT_FALSE(s.Updated[0] || s.Updated[5]);
  EXPECT_TRUE(s.Vld[0]);
  EXPECT_FALSE(s.Vld[1] || s.Vld[2]);

  WriteAll(fx.W("ulvosim.slc"), "x");
  WriteAll(fx.W("ulvosim.log"), "x");
  WriteAll(fx.V("sets.har"), "x");
  // Written in capitals although ParamStem is "par", just as ulvo.sti differs from ULVO: the menu
  // finds both without regard to case.
  WriteAll(fx.V("PAR.PRM"), "x");
  WriteAll(fx.V("version.sli"), "x");
  WriteAll(fx.V("ulvo.sti"), "x");
  // The updated data and accuracy summary entries wait for these flags, not just for files.
  fx.st.UpdatedDataFlag = true;
  fx.st.AccSumFlag = true;
  s = ViewMenuState(fx.st);
  EXPECT_TRUE(s.DravikEnabled && s.LogFile && s.Sets && s.Parameters && s.Variables &&
              s.AccSummary && s.UpdatedData && s.Vld[1]);

  // Without a path the two entries disappear, although the solution files are still there.
  fx.st.PellanePath.clear();
  fx.st.DravikPath.clear();
  s = ViewMenuState(fx.st);
  EXPECT_FALSE(s.PellaneVisible || s.DravikVisible);

  std::filesystem::remove_all(fx.st.VersionDir);
  // Without the version folder the state comes back with Changed false, so a caller can tell that
  // there is nothing to apply.
  EXPECT_FALSE(ViewMenuState(fx.st).Changed);
}

// Opens files through a replaced file dialog and checks which ones reach the text editor.
TEST(OpenOtherTextFile, RefusesBinaryAndWrongTypes) {
  Fixture fx;
  std::string chosen;
  std::string seenFolder, seenTitle;
  // Returns whatever chosen holds at the time of the call, so the test sets the next file before
  // each command.
  PageSeams().OpenDialog = [&](TMainState&, const std::string& folder, const std::string& filter,
                               int, const std::string& title) {
    seenFolder = folder;
    seenTitle = title + "|" + filter;
    return chosen;
  };
  std::string edited;
  PageSeams().ShowTextEditor = [&](TMainState&, const std::string& f, const std::string& caption,
                                   int help, bool editable) {
    edited = f + "|" + caption + "|" + std::to_string(help) + (editable ? "|edit" : "|read");
    return f;
  };
  fx.st.ChosenEd = 0;
  // A record file: four-byte length, record, the same length.
  chosen = WriteAll(fx.V("data.bin"), std::string("\x04\0\0\0ABCD\x04\0\0\0", 12));
  ViewTempDirText(fx.st);
  EXPECT_EQ(seenFolder, fx.st.WorkDir);
  EXPECT_EQ(seenTitle, "Load Text file|All Files|*.*");
  chosen = WriteAll(fx.V("pack.zip"), "PK");
  OpenOtherTextFile(fx.st, fx.st.VersionDir);
  EXPECT_EQ(fx.lusk, (std::vector<std::string>{
                      "Choose the right tool for the job|Cannot view Lahey binary file with text "
                      "editor - try Orvane !|8833",
                      "Wrong file type|Cannot view .ZIP file with text editor !|8833"}));
  // Both refused files were stopped before the editor; the text file afterwards is the first to
  // reach it.
  EXPECT_TRUE(edited.empty());
  chosen = WriteAll(fx.V("notes.txt"), "hello\n");
  OpenOtherTextFile(fx.st, fx.st.VersionDir);
  EXPECT_EQ(edited, chosen + "|Editing |979|edit");
}

// The cases show that case is ignored in both name and extension: PAR.PRM is the same file, and
// par2.PRM is accepted as a new one. A good extension does not help in another folder.
TEST(ParametersText, RenameRules) {
  struct Case {
    std::string now;
    TParamRename rule;
  };
  const std::string old = "/v/par.prm";
  for (const Case& c : {Case{"/v/PAR.PRM", TParamRename::Same},
                        Case{"/v/par.txt", TParamRename::WrongExtension},
                        Case{"/w/par2.prm", TParamRename::OtherFolder},
                        Case{"/v/par2.PRM", TParamRename::Accepted}})
    EXPECT_EQ(ParamRenameRule(old, c.now), c.rule) << c.now;
}

// Runs the parameters command three times, with the editor returning a new name, a wrong extension
// and another folder.
TEST(ParametersText, SavingUnderANewPrmNameChangesTheStem) {
  Fixture fx;
  fx.st.ChosenEd = 0;
  fx.st.ParamStem = "par";
  const std::string prm = WriteAll(fx.V("par.prm"), "old text parameters\n");
  // The name the replaced editor reports as saved. The lambda holds it by reference, so assigning
  // a new value changes the next run.
  std::string answer = fx.V("par2.PRM");
  std::string caption;
  PageSeams().ShowTextEditor = [&](TMainState&, const std::string& f, const std::string& c, int,
                                   bool editable) {
    EXPECT_EQ(f, prm);
    EXPECT_TRUE(editable);
    caption = c;
    return answer;
  };
  TExpPagesData pages;
  ParametersText1Click(fx.st, pages);
  EXPECT_EQ(caption, "Editing Parameters file");
  EXPECT_EQ(fx.st.ParamStem, "par2");
  EXPECT_EQ(pages.ParamFileLabel, "Parameter file: par2");
  EXPECT_EQ(fx.st.LastChange, "Parameter file");

  // Another extension: refused with the two messages.
  fx.st.ParamStem = "par";
  fx.st.LastChange.clear();
  answer = fx.V("par.txt");
  ParametersText1Click(fx.st, pages);
  ASSERT_EQ(fx.lusk.size(), 1u);
  // Compares the beginning alone: 8 characters for the title and bar, and 41 for the sentence.
  EXPECT_EQ(fx.lusk[0].substr(0, 49), " Error:|Parameters file should have PRM extension");
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Previous Parameters file will be used for simulations");
  EXPECT_EQ(fx.st.ParamStem, "par");
  EXPECT_EQ(fx.st.LastChange, "");

  // Another folder.
  fx.msgs.clear();
  // The name and extension are the same as before, so the folder alone causes the refusal. Both
  // messages arrive in msgs this time, while the extension error went to lusk.
  answer = fx.W("par.prm");
  ParametersText1Click(fx.st, pages);
  EXPECT_EQ(fx.Texts(), (std::vector<std::string>{"Modified Parameters file is in different directory",
                                                  "Previous Parameters file will be used for simulations"}));
  EXPECT_EQ(fx.st.ParamStem, "par");
}

// Without a log the command reports the failure and clears the flag, which ViewMenuState uses to
// enable the entry.
TEST(AccuracySummary, MissingOrUnreadableLogClearsTheFlag) {
  Fixture fx;
  fx.st.AccSumFlag = true;
  AccuracySummary(fx.st);
  EXPECT_FALSE(fx.st.AccSumFlag);
  EXPECT_EQ(fx.Texts(), std::vector<std::string>{"Could not make accuracy summary:\r\nNo log file"});

  // With the log the reader's record goes to the summary window.
  fx.st.AccSumFlag = true;
  fx.msgs.clear();
  // A log without any summary is still enough: the window is shown and the flag stays set.
  WriteAll(fx.W("ulvosim.log"), "no summary here\n");
  int shownWith = 0;
  // The hook is kept in a place shared beyond this test, so the old one is put back after the
  // call. Otherwise it would go on pointing at shownWith after that variable is gone.
  auto saved = SimCheckHooks().ShowAccuracySummary;
  SimCheckHooks().ShowAccuracySummary = [&](const TAccSumRec&, int help) { shownWith = help; };
  AccuracySummary(fx.st);
  SimCheckHooks().ShowAccuracySummary = saved;
  EXPECT_EQ(shownWith, 213141);
  EXPECT_TRUE(fx.st.AccSumFlag);
  EXPECT_TRUE(fx.msgs.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
