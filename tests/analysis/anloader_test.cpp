// Loading a solution through the stand-ins of the package programs.
#include "analysis/anloader.h"
#include "platform/outputcheck.h"
#include "support/solfixture.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using kx::testutil::ReadAll;
using kx::testutil::WriteAll;
namespace fs = std::filesystem;

// Plays the window for the loader: it records each text the loader shows and answers its dialogs
// from values the test has set beforehand, so no load waits for a user.
struct Host : TAnLoadHost {
  std::vector<std::string> waits, messages, log;
  std::vector<std::string> offered;
  // The answer to the companion file dialog; empty means the user cancelled.
  std::string choose;
  // -1 until LoadEnded is called, then 1 for a finished load and 0 for a failed one, so a test can
  // tell a failure from a chain that did not end.
  int ended = -1;
  std::string fatal;
  bool linVld = true;
  bool LoadLinVldOption() const override { return linVld; }
  bool waiting = false;  // a wait text is up
  void ShowWait(const std::string& t) override {
    waits.push_back(t);
    waiting = true;
  }
  void HideWait() override { waiting = false; }
  // Clears the wait text just as HideWait does, so a refused load may take either way of removing
  // it.
  void LoadRefused() override { waiting = false; }
  void Message(const std::string& t, int) override { messages.push_back(t); }
  void ShowLog(const std::vector<std::string>& l) override { log = l; }
  std::vector<std::string> dialogPicks;  // answers of the open dialog, in turn
  std::vector<std::string> dialogs;      // filter, title, folder of each
  bool OpenFileDialog(const std::string& file, const std::string& folder, const std::string& filter,
                      const std::string& title, int help, std::string& chosen) override {
    // The title is what tells the companion dialog from the one for solutions. If the loader's
    // wording changes, the call falls through to dialogPicks and, with that list empty, looks like
    // a cancel.
    if (title == "Please Select Associated Coefficient Values File") {
      offered = {file, folder, filter, std::to_string(help)};
      chosen = choose;
      return !choose.empty();
    }
    dialogs.push_back(filter + "|" + title + "|" + folder);
    // Running out of answers counts as a cancel, which also ends a loader that keeps asking after
    // a wrong choice.
    if (dialogPicks.empty()) return false;
    chosen = dialogPicks.front();
    dialogPicks.erase(dialogPicks.begin());
    return true;
  }
  void FatalError(const std::string& t) override { fatal = t; }
  void LoadEnded(bool ok) override { ended = ok ? 1 : 0; }
};

// A solution with its matching coefficient file, a folder for the loader's work files and the
// texts for the model check, all made anew for each test. The loader is built on names and host,
// so those two must stay declared before it.
struct Rig {
  kxtest::TempFolder dir;
  std::string sl4, slc, temp, data;
  TAnNameTables names;
  Host host;
  TAnLoader loader{names, host};
  kx::testutil::ScopedEnv env;
  std::vector<std::string> jobs;

  Rig() {
    std::string err;
    sl4 = dir.File("run.sl4");
    EXPECT_TRUE(kxtest::MakeSolutionSpec().Write(sl4, err)) << err;
    kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
    kxtest::AddCoeffValueHeaders(cs);
    slc = dir.File("run.slc");
    EXPECT_TRUE(cs.Write(slc, err)) << err;
    temp = dir.File("tmp");
    data = dir.File("data");
    fs::create_directories(temp);
    fs::create_directories(data);
    // The condensed system: z is substituted out.
    WriteAll(data + "/model.mnc",
             "#SETS\n3\n#VARIABLES\n5\n#VCSTAT\ncccbc\n#VCTP\nppcpp\n");
    WriteAll(data + "/model.inf", "information\n");
    WriteAll(data + "/model-lin.vld", "linearised\n");
    // Must be set before a load starts: a program takes its environment at the moment it is
    // launched.
    env.Set("PEMRICKWA_DATA", data);
    loader.ProgramFolder = std::string(KX_BINARY_DIR) + "/standins";
    loader.TempFolder = temp;
  }
  // Polls as the window's timer does until the chain stops.
  void Run() {
    kx::testutil::PollUntil(
        [&] {
          // A load that was refused or could not start has no timer running, so Run returns at
          // once and records no job.
          if (!loader.TimerOn) return true;
          // Taken before the tick, because the tick may start the next job of the chain and
          // replace JobName.
          const std::string before = loader.DosJob.JobName;
          loader.DosJobTimerTimer();
          // A job is recorded when the name changes or the chain stops, so the many ticks of one
          // long job give a single entry, and a failed job is listed too.
          if (!loader.TimerOn || loader.DosJob.JobName != before) jobs.push_back(before);
          return !loader.TimerOn;
        },
        kx::testutil::kRunWaitMs);
  }
};

TEST(AnLoader, DirectRoadRunsOnlyTheModelCheck) {
  Rig r;
  ASSERT_TRUE(r.loader.LoadSl4File(r.sl4, 0)) << ::testing::PrintToString(r.host.messages);
  // The job's input is written as part of the start, so it can be read before the first tick. A
  // line holding one blank is an answer of its own in this input and must not be trimmed away.
  const std::string sti = ReadAll(r.temp + "/c1an1.sti");
  EXPECT_EQ(sti, "bat\nmnc\nlin\nrpt\n" + r.temp + "/c1an1.rpt\n \n" + r.temp + "/an1\n \ne\n");
  r.Run();
  // With ReadHaDirectly left as it is by default, the loader reads the solution and coefficient
  // files itself, so neither the extracting jobs nor the converter appear.
  EXPECT_EQ(r.jobs, (std::vector<std::string>{"pemrick1"}));
  EXPECT_EQ(r.host.waits, (std::vector<std::string>{
                              "Please wait - Finding information from Solution and SLC files",
                              "Please wait - Extracting VLD, Command file from Solution file",
                              "Please wait - Running VELDO to Check VLD file"}));
  EXPECT_EQ(r.host.ended, 1) << r.names.ErrorText;
  EXPECT_EQ(r.loader.LoadedKind, "sl4");
  EXPECT_TRUE(r.loader.LoadFinished);
  EXPECT_GT(r.names.SlInfo.NKalVar, 6);
  EXPECT_EQ(ReadAll(r.temp + "/an1.vld"), "set COM (food, mfg);\nvariable qo(COM,REG);\n! end !\n");
}

TEST(AnLoader, JobRoadForASolution) {
  Rig r;
  // Turns to the longer road, where separate programs extract the texts and convert the solution:
  // five jobs instead of one.
  r.names.ReadHaDirectly = false;
  ASSERT_TRUE(r.loader.LoadSl4File(r.sl4, 0));
  EXPECT_EQ(ReadAll(r.temp + "/t1an1.sti"),
            "bat\nrpt\n" + r.temp + "/t1an1.rpt\n \nt\n" + r.sl4 + "\n" + r.temp + "/an1.vld\n");
  r.Run();
  // The order matters: the model check works on the texts the sorvel jobs extract, so it cannot
  // come before them.
  EXPECT_EQ(r.jobs, (std::vector<std::string>{"sorvel1", "sorvel2", "sorvel3", "pemrick1", "brunix1"}));
  EXPECT_EQ(r.host.ended, 1) << r.names.ErrorText << ::testing::PrintToString(r.host.messages);
  // The extracted texts took the names they had when the solution was made.
  EXPECT_EQ(r.names.Files.VldFile, r.temp + "/run.vld");
  EXPECT_EQ(r.names.Files.MncFile, r.temp + "/run.mnc");
  EXPECT_EQ(r.names.Files.CmfFile, r.temp + "/run.cmf");
  // The converter is given the solution's name without its extension, and after its options the
  // three files it is to write: map, sli and sol.
  EXPECT_EQ(ReadAll(r.temp + "/s1an1.sti"),
            "bat\nwsi\nnlv\nrpt\n" + r.temp + "/s1an1.rpt\n \n" + r.dir.File("run") + "\nc\nn\n" +
                r.temp + "/an1.map\n" + r.temp + "/an1.sli\n" + r.temp + "/an1.sol\n");
  // The work name here is run, not an1 as on the direct road, because the extracted texts were
  // renamed first and the check has to find them under their new name.
  EXPECT_EQ(ReadAll(r.temp + "/c1an1.sti"),
            "bat\nmnc\nlin\nrpt\n" + r.temp + "/c1an1.rpt\n \n" + r.temp + "/run\n \ne\n");
  EXPECT_GT(r.names.NameValueHeader[1], 0);

  // The next load deletes the files of this one, renamed ones included.
  const std::string renamed = r.names.Files.VldFile;
  ASSERT_TRUE(fs::exists(renamed));
  r.names.ReadHaDirectly = true;
  ASSERT_TRUE(r.loader.LoadSl4File(r.sl4, 0));
  // Checked before Run, so it is the start of the new load, not its end, that deletes the old
  // file.
  EXPECT_FALSE(fs::exists(renamed));
  r.Run();
  EXPECT_EQ(r.host.ended, 1);
  // Deleting the temporary files leaves nothing of the run behind, and
  // deletes only what the output check refuses as a result there.
  for (const auto& e : fs::directory_iterator(r.temp))
    EXPECT_NE(kx::OutputRefusalReason(e.path().string(), {}, kx::TOwnFiles{{}, r.temp, "an1", {}, {}})
                  .find("own settings or work files"),
              std::string::npos)
        << e.path();
  r.loader.DeleteTempFiles();
  for (const auto& e : fs::directory_iterator(r.temp))
    ADD_FAILURE() << "left: " << e.path().filename();
}

TEST(AnLoader, CvlJobRoadSkipsStoredInputAndConverter) {
  Rig r;
  std::string err;
  kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
  kxtest::AddCoeffValueHeaders(cs);
  // These two headers are added to the plain coefficient file so that it can be loaded by itself
  // as a CVL file, without a solution.
  cs.Text("TBFL", {"coefficient model"}, 40);
  cs.Text("CMDF", {"cmf"}, 40);
  const std::string cvl = r.dir.File("base.cvl");
  ASSERT_TRUE(cs.Write(cvl, err)) << err;
  // Replaces the model text of the Rig, which lists variables; here there are none to match, and
  // the load must still succeed.
  WriteAll(r.data + "/model.mnc", "no variables here\n");
  r.names.ReadHaDirectly = false;
  ASSERT_TRUE(r.loader.LoadSl4File(cvl, 0));
  r.Run();
  // Compared with a solution, sorvel3 and brunix1 are left out: there is no stored input to
  // extract and there are no results to convert.
  EXPECT_EQ(r.jobs, (std::vector<std::string>{"sorvel1", "sorvel2", "pemrick1"}));
  EXPECT_EQ(r.host.waits[1], "Please wait - Extracting VLD file from CVL file");
  EXPECT_EQ(r.host.ended, 1) << r.names.ErrorText;
  EXPECT_EQ(r.loader.LoadedKind, "cvl");
  EXPECT_EQ(r.names.SlInfo.NKalVar, 4);
}

TEST(AnLoader, LevelsEquationsRunTheSecondCheck) {
  // Each case gives the number of levels equations, the user's option and whether a second check
  // is expected. Both conditions are needed: no levels equations with the option on, or three with
  // it off, leave a single job.
  for (const auto& [levels, option, runs] :
       std::vector<std::tuple<std::string, bool, bool>>{{"0", true, false}, {"3", false, false}, {"3", true, true}}) {
    Rig r;
    r.env.Set("PEMRICKWA_LEVELS", levels);
    r.host.linVld = option;
    ASSERT_TRUE(r.loader.LoadSl4File(r.sl4, 0));
    r.Run();
    EXPECT_EQ(r.jobs.size(), runs ? 2u : 1u) << levels << option;
    EXPECT_EQ(r.host.ended, 1);
    if (runs) {
      // The second input has no "lin" line and takes an1-lin as its work name, so it checks the
      // linearised text the first check wrote.
      EXPECT_EQ(ReadAll(r.temp + "/c2an1.sti"),
                "bat\nmnc\nrpt\n" + r.temp + "/c1an1-lin.rpt\n \n" + r.temp + "/an1-lin\n \ne\n");
      // After the second check the linearised text becomes the one in use, and the text first
      // extracted stays within reach as OrigVldFile.
      EXPECT_EQ(r.names.Files.VldFile, r.temp + "/an1-lin.vld");
      EXPECT_EQ(r.names.Files.OrigVldFile, r.temp + "/an1.vld");
    }
  }
}

TEST(AnLoader, JobFailuresByOutcome) {
  // The message holds what the program said on its standard error.
  struct Case {
    // env and value tell one program how to fail. Since sorvela serves three jobs, a letter before
    // the colon picks the job: t, c or s. direct chooses the road, because most of these jobs run
    // on the longer one alone.
    std::string env, value, message, after;
    bool direct;
  };
  const std::string look = "Look at the LOG file (shown on the Dravik form) to check this.";
  const std::string see = "Look at the LOG file (shown on the Dravik form) to see the error.";
  // The "said" part appears just for the status failures, where the program wrote to its standard
  // error; the other outcomes give the plain message.
  const std::vector<Case> cases = {
      {"SORVELA_FAIL", "t:nooutput",
       "Unable to extract the VLD file from the Solution file.\nHence you cannot use this Solution file with Dravik",
       look, false},
      {"SORVELA_FAIL", "c:nooutput", "Job to extract Command file from Solution file failed.", see, false},
      {"SORVELA_FAIL", "s:status",
       "Job to extract VELDO STI file from Solution file failed.\nsorvela said:\n  %% sorvela: the run ended with an "
       "error (status)",
       see, false},
      {"PEMRICKWA_FAIL", "status",
       "VELDO check job failed.\npemrickwa said:\n  %% pemrickwa: the run ended with an error (status)", see, true},
      {"PEMRICKWA_FAIL", "nolog", "VELDO check job failed.", "Unfortunately a LOG file is not available", true},
      {"BRUNIXA_FAIL", "nooutput", "Job to convert Solution file to SOL,SLI files failed.", see, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Rig r;
    r.env.Set(c.env, c.value);
    r.names.ReadHaDirectly = c.direct;
    // The start succeeds even in these cases; the failure shows up when Run polls the job.
    ASSERT_TRUE(r.loader.LoadSl4File(r.sl4, 0));
    r.Run();
    // The last two messages are the cause and then where to look. The size is asserted first
    // because the next line counts back two from the end.
    ASSERT_GE(r.host.messages.size(), 2u);
    EXPECT_EQ(r.host.messages[r.host.messages.size() - 2], c.message);
    EXPECT_EQ(r.host.messages.back(), c.after);
    EXPECT_EQ(r.host.log.empty(), c.value == "nolog");
    EXPECT_FALSE(r.loader.LoadFinished);
    EXPECT_FALSE(fs::exists(r.names.Files.VldFile));
  }
}

TEST(AnLoader, StaleOutputsNeverCountAsSuccess) {
  // A model-check report from an earlier run is deleted before the start.
  Rig r;
  r.env.Set("PEMRICKWA_FAIL", "nooutput");
  // A report of success is planted where this job's own would go. If it survived the start, a job
  // that writes nothing would be judged by it and pass.
  WriteAll(r.temp + "/c1an1.rpt", "[Result]\nStatus=ok\n");
  WriteAll(r.temp + "/zkxx1.log", "old package log\n");
  ASSERT_TRUE(r.loader.LoadSl4File(r.sl4, 0));
  // Looked at before Run, so the deletion is known to belong to the start of the load and not to
  // the job.
  EXPECT_FALSE(fs::exists(r.temp + "/c1an1.rpt"));
  EXPECT_FALSE(fs::exists(r.temp + "/zkxx1.log"));
  r.Run();
  EXPECT_EQ(r.host.messages.front(), "VELDO check job failed.");
}

TEST(AnLoader, CompanionsAndStamps) {
  {
    Rig r;
    // A second companion beside run.slc. With two to choose from the loader has to ask, and the
    // empty answer in the host cancels.
    fs::copy_file(r.slc, r.dir.File("run.AVC"));
    kxtest::TempFolder other;
    // Cancelled: nothing loads.
    EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
    EXPECT_EQ(r.host.messages.back(), "No associated file (SLC/UDC/AVC) selected - no change made.");
    // The dialog proposes the first, in its folder, and shows only those found.
    EXPECT_EQ(r.host.offered, (std::vector<std::string>{r.slc, fs::path(r.slc).parent_path().string(),
                                                        "Associated Coeff Values Files (SLC/UDC/AVC)|run.slc;run.AVC",
                                                        "8010"}));
    // The file name is one of those offered but the folder is another, so this checks that the
    // whole path is compared and not just the name.
    r.host.choose = other.File("run.slc");
    r.host.messages.clear();
    EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
    ASSERT_EQ(r.host.messages.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a test of the prefix; the rest
    // of the message holds a path that varies.
    EXPECT_EQ(r.host.messages[0].rfind("OpenDialog1.FileName is:\n", 0), 0u) << r.host.messages[0];
    EXPECT_EQ(r.host.messages.back(),
              "You must select one of the 2 files shown in the file dialog - no change made.");
    r.host.choose = r.dir.File("RUN.avc");  // case does not matter; the spelling on disk is kept
    r.host.messages.clear();
    EXPECT_TRUE(r.loader.LoadSl4File(r.sl4, 0)) << ::testing::PrintToString(r.host.messages);
    EXPECT_EQ(r.names.Files.CoeffValuesFile, r.dir.File("run.AVC"));
    r.Run();
  }
  {
    Rig r;
    fs::remove(r.slc);
    EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
    EXPECT_EQ(r.host.messages.back(), "Is no corresponding SLC, UDC or ACV file - no change made");
    // A folder of the companion's name is told for what it is.
    fs::create_directories(r.slc);
    EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
    EXPECT_EQ(r.host.messages.back(),
              "Is no corresponding SLC, UDC or ACV file - no change made\n" + r.slc + " is a folder, not a file.");
  }
  struct StampCase {
    std::string stamp;
    bool ok;
  };
  // The first stamp differs from the solution's by two blanks at its end, which must not count;
  // the second is of another run and is refused.
  for (const StampCase& c : std::vector<StampCase>{{std::string(kxtest::kFixStamp) + "  ", true},
                                                  {"Solved 13-Dec-2026 10:11:13 test run", false}}) {
    Rig r;
    std::string err;
    kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
    cs.Text("XXTD", {c.stamp}, 40);
    ASSERT_TRUE(cs.Write(r.slc, err));
    EXPECT_EQ(r.loader.LoadSl4File(r.sl4, 0), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.host.messages.back(),
                "Solution file and SLC file were not created at the same time - no change made");
    }
    // For the refused case the timer is off and this does nothing; for the other it lets the
    // started job finish before the Rig is removed.
    r.Run();
  }
}

// However a load is refused or fails to start, its wait text goes with it.
TEST(AnLoader, ARefusedLoadTakesItsWaitTextAway) {
  struct Case {
    const char* name;
    // Spoils a fresh Rig in one way before the load, so that no case can affect the next.
    std::function<void(Rig&)> make;
  };
  const Case cases[] = {
      {"no companion", [](Rig& r) { fs::remove(r.slc); }},
      {"a folder of the companion's name", [](Rig& r) {
         fs::remove(r.slc);
         fs::create_directories(r.slc);
       }},
      {"the companion of another run", [](Rig& r) {
         std::string err;
         kxtest::HarSpec cs = kxtest::MakeCoeffValuesSpec();
         cs.Text("XXTD", {"Solved 13-Dec-2026 10:11:13 test run"}, 40);
         // A failed ASSERT leaves this lambda alone, not the test, and it needs the lambda to
         // return nothing. The load would then go on with the coefficient file the Rig wrote.
         ASSERT_TRUE(cs.Write(r.slc, err)) << err;
       }},
      {"a choice of companions cancelled", [](Rig& r) { fs::copy_file(r.slc, r.dir.File("run.AVC")); }},
      {"no program to read it", [](Rig& r) {
         r.loader.ProgramFolder = r.dir.File("nowhere");
         r.names.ReadHaDirectly = false;
       }},
      {"no solution file", [](Rig& r) { fs::remove(r.sl4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.make(r);
    EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
    // Shows that a wait text did go up. Without this the next check would also pass for a load
    // refused before it showed anything.
    EXPECT_FALSE(r.host.waits.empty());
    EXPECT_FALSE(r.host.waiting) << r.host.waits.back();
  }
}

TEST(AnLoader, MissingProgramAndFile) {
  Rig r;
  r.loader.ProgramFolder = r.dir.File("nowhere");
  // On this road the first job needs sorvela, so the empty program folder is noticed at the start
  // of the load.
  r.names.ReadHaDirectly = false;
  EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
  // One box: what failed to start and why.
  EXPECT_EQ(r.host.messages, (std::vector<std::string>{
                                 "Sorry, there was an error starting SORVEL to run.\nRel 7.0 Program " +
                                 r.dir.File("nowhere") + "/sorvela is required in Home directory\nPlease load another file."}));
  // A program there that cannot run: told in the same one box, and no job
  // is left to be judged later.
  r.host.messages.clear();
  fs::create_directories(r.dir.File("unrunnable"));
  // The file exists and may be executed, so the search for the program succeeds and the failure
  // comes from launching it. This is a different path from the missing program above, with a
  // different text.
  WriteAll(r.dir.File("unrunnable/sorvela"), "no interpreter line\n");
  fs::permissions(r.dir.File("unrunnable/sorvela"), fs::perms::owner_all);
  r.loader.ProgramFolder = r.dir.File("unrunnable");
  EXPECT_FALSE(r.loader.LoadSl4File(r.sl4, 0));
  // A timer left on would go on polling a job that was not launched and report a second failure
  // for it.
  EXPECT_FALSE(r.loader.TimerOn);
  EXPECT_EQ(r.host.messages, (std::vector<std::string>{
                                 "Sorry, there was an error starting SORVEL to run.\nCould not launch windows SORVEL1 "
                                 "job !\nProgram could not be started: " + r.dir.File("unrunnable/sorvela") +
                                 " (it is neither a program nor a script whose first line names its interpreter "
                                 "(#!))\nPlease load another file."}));
  // In batch mode there is nobody to close a box, so the same kind of refusal goes to FatalError
  // instead of Message.
  r.loader.BatchMode = true;
  EXPECT_FALSE(r.loader.LoadSl4File(r.dir.File("none.sl4"), 0));
  EXPECT_EQ(r.host.fatal, "SL4 file does not exist: " + r.dir.File("none.sl4"));
}

TEST(AnLoader, ChoosingAFileAsksAgainForOtherKinds) {
  Rig r;
  r.loader.LastSolutionFolder = r.dir.Path();
  // The first pick has the wrong extension and the second is good, so exactly two dialogs are
  // expected: one refused, one accepted.
  r.host.dialogPicks = {r.dir.File("notes.txt"), r.sl4};
  r.loader.ChooseSL4OrCVLFile(false);
  ASSERT_EQ(r.host.dialogs.size(), 2u);
  EXPECT_EQ(r.host.dialogs[0], "Solution or CVL Files (*.SL4,*.CVL)|*.sl4;*.cvl|Select Solution or "
                               "CVL file|" + r.dir.Path());
  EXPECT_EQ(r.host.messages.front(), "You must select a Solution or CVL file.\nPlease select the file again.");
  EXPECT_TRUE(r.loader.TimerOn);  // the load has started
  r.Run();
  EXPECT_EQ(r.host.ended, 1);
  // Cancelled: nothing happens.
  r.host.dialogs.clear();
  // True narrows the dialog to solutions, which changes both its filter and its title. The list of
  // picks is used up by now, so this call is cancelled.
  r.loader.ChooseSL4OrCVLFile(true);
  ASSERT_EQ(r.host.dialogs.size(), 1u);
  // The solution loaded is proposed, in its folder.
  EXPECT_EQ(r.host.dialogs[0], "Solution Files (*.SL4)|*.sl4|Select Solution file|" + r.dir.Path());
}

TEST(AnLoader, NameTableErrorTexts) {
  using L = std::vector<std::string>;
  // The letter chooses the opening words, u for a user error and i for an internal one, and with
  // either the bare text follows as a second message. Without a letter there is one message, and
  // without a text the dash goes too.
  EXPECT_EQ(NameTableErrorMessages("u", "At present only allow 999 Solution arrays"),
            (L{"User Error reading SOL,SLI,MIN file information : At present only allow 999 Solution arrays",
               "At present only allow 999 Solution arrays"}));
  EXPECT_EQ(NameTableErrorMessages("i", "x"),
            (L{"Internal Error reading SOL,SLI,MIN file information : x", "x"}));
  EXPECT_EQ(NameTableErrorMessages("", "y"), (L{"Error reading SOL,SLI,MIN file information - y"}));
  EXPECT_EQ(NameTableErrorMessages("", ""), (L{"Error reading SOL,SLI,MIN file information"}));
}

TEST(AnLoader, TablesAndStaleLogNames) {
  // The number is filled up to three places with x on the left: 1 gives xx1 and 10 gives x10. From
  // 1000 on it no longer fits, and all three places are x.
  EXPECT_EQ(StaleJobLogName(1), "zkxx1.log");
  EXPECT_EQ(StaleJobLogName(10), "zkx10.log");
  EXPECT_EQ(StaleJobLogName(999), "zk999.log");
  EXPECT_EQ(StaleJobLogName(1000), "zkxxx.log");
  TAnNameTables n;
  Host h;
  TAnLoader l(n, h);
  // Only names are worked out from here on, so neither /t nor /s has to exist. The folder and the
  // solution's path are set first because the calls below build on them.
  l.TempFolder = "/t";
  n.Files.SolutionFile = "/s/run.sl4";
  l.SetTempFileNames();
  l.SetSliSolSlcNames(".SLC");
  // A subtotal changes the converter's answers: "u" and the number 2 take the place of the "c"
  // sent for the whole solution.
  n.SubtotalNumber = 2;
  EXPECT_EQ(l.JobLines("brunix1"),
            (std::vector<std::string>{"bat", "wsi", "nlv", "rpt", "/t/s1an1.rpt", " ", "/s/run", "u",
                                      "2", "n", "/t/an1.map", "/t/an1.sli", "/t/an1.sol"}));
  EXPECT_EQ(n.Files.CoeffValuesFile, "/s/run.slc");
  // The list includes an1-lin.vld, the linearised text that the "lin" line of the job's input asks
  // for.
  EXPECT_EQ(l.JobOutputs("pemrick1"),
            (std::vector<std::string>{"/t/an1.inf", "/t/an1.mnc", "/t/c1an1.rpt", "/t/an1-lin.vld"}));
}

// Closing the window while a converter runs ends the converter and every
// program it started, one in a session of its own included.
TEST(AnLoader, AbortEndsTheConverterAndWhatItStarted) {
  kxtest::TempFolder dir;
  const std::string progs = dir.File("progs"), temp = dir.File("tmp");
  fs::create_directories(progs);
  fs::create_directories(temp);
  // Starts one sleep in the script's own session and one in a new session, and notes both process
  // numbers. wait keeps the script alive, so the abort meets a running job. The relative file
  // names show that the job runs in the temporary folder.
  WriteAll(progs + "/brunixa",
           "#!/bin/sh\nsleep 60 & echo $! > inner.pid\nsetsid sleep 60 & echo $! > apart.pid\nwait\n");
  fs::permissions(progs + "/brunixa", fs::perms::owner_all);
  TAnNameTables n;
  Host h;
  TAnLoader l(n, h);
  l.ProgramFolder = progs;
  l.TempFolder = temp;
  std::string why;
  ASSERT_TRUE(l.StartDosJob("brunix1", why)) << why;
  int inner = 0, apart = 0;
  const auto pidIn = [](const std::string& file, int& pid) {
    // atoi gives 0 for empty text, so the polling goes on until the shell has written a number.
    pid = std::atoi(ReadAll(file).c_str());
    return pid > 0;
  };
  ASSERT_TRUE(kx::testutil::PollUntil([&] {
    // The number is known before setsid has made its new session. Waiting until the process leads
    // its own session keeps the abort from coming too early and testing two ordinary children.
    return pidIn(temp + "/inner.pid", inner) && pidIn(temp + "/apart.pid", apart) && ::getsid(apart) == apart;
  }));
  l.AbortJob();
  const auto gone = [](int pid) {
    // Signal 0 sends nothing and just asks whether the process exists. A process that has ended
    // still exists until its parent collects it, hence the polling.
    return kx::testutil::PollUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
  };
  EXPECT_TRUE(gone(inner));
  EXPECT_TRUE(gone(apart));
  for (const int pid : {inner, apart})  // left behind: ended here, the test's own doing
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
}

}  // namespace

}  // namespace KX_TEST_FILE
