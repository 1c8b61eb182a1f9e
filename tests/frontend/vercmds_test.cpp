/*
 * Runs the version commands without a window, on version folders built in a temporary home. The
 * fixture fills the program state and replaces dialogs, page changes and the loading of a version
 * with functions that record their calls or return set answers. A command then works on real files
 * and archives, and the tests compare the messages, the recorded calls and what is left on disk.
 * Boxes are caught by a separate recorder, which must exist before the command is run.
 */
#include "frontend/vercmds.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "frontend/smallwin.h"
#include "frontend/verfixture.h"
#include "frontend/versions.h"
#include "platform/zipfile.h"
#include "support/otheruser.h"
#include "support/rawzip.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using namespace testutil;

// Every box, question, picture box and notice, in order; questions answered
// from a queue (Yes when it runs dry).
struct VercmdsBoxes {
  // One list for all kinds of box, so a test can check their order across kinds by index.
  std::vector<std::string> texts;
  // Used from the front, one for each question, so the order must be that in which the command
  // asks. Unused answers stay for the next command.
  std::vector<unsigned> answers;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  // the questions whose Enter answers No
  std::vector<std::string> noByDefault;
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    if (r.defaultButton == kMbNo) noByDefault.push_back(r.text);
    if (answers.empty()) return unsigned(kMbYes);
    const unsigned a = answers.front();
    answers.erase(answers.begin());
    return a;
  }};
  // The sinks capture this object, so it must stay where it is and outlive the commands it listens
  // to.
  VercmdsBoxes() {
    prevLusk = SetLuskSink([this](const TLuskRequest& r) { texts.push_back(r.Caption + "|" + r.Text); });
    SetTempMessageSinks(
        [this](const std::string& text, const std::string& title, int) {
          texts.push_back("temp:" + title + "|" + text);
        },
        [this] { texts.push_back("temp closed"); });
  }
  ~VercmdsBoxes() {
    SetLuskSink(prevLusk);
    SetTempMessageSinks(nullptr, nullptr);
  }
  bool Saw(const std::string& t) const {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
  LuskSink prevLusk;
};

// Names come in the order of the archive's directory, so two results can be compared for order as
// well as content. The archive comment is handed out only if asked for.
std::vector<std::string> EntryNames(const std::string& zip, std::string* comment = nullptr) {
  std::vector<ZipEntryInfo> entries;
  std::string c, err;
  EXPECT_TRUE(ReadZipDirectory(zip, entries, c, err)) << err;
  if (comment) *comment = c;
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// Starts each test with two sound versions, BASE (current and writable) and other. With these
// seams a command has finished, its callback included, when the click function returns, so results
// can be checked at once.
class VersionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    st.HomeDir = home.Path();
    st.WorkDir = home.File("work");
    st.SaveDir = home.File("save");
    st.IniDir = home.Path();
    st.IniFileName = home.File("Morlane.ini");
    fs::create_directories(st.WorkDir);
    fs::create_directories(st.SaveDir);
    MakeSoundVersion(home.File("BASE"), home.Path());
    MakeSoundVersion(home.File("other"), home.Path());
    // The text given to a version whose archive brings no version.txt.
    MakeDated(home.File("blankver.txt"), 0, "Blank version text\n");
    st.VersionDir = home.File("BASE");
    st.VersionWritable = true;
    st.ModelDir = home.Path();
    st.MainModelName = "ULVO";
    SetFactoryModules(st.GlobalModules);
    st.Hooks.SetActivePage = [this](int p) { pages.push_back(p); };
    seams.VersionMemoLines = [this] { return memo; };
    seams.SetWindowEnabled = [this](bool on) { enabled.push_back(on); };
    // Does no real loading, but moves VersionDir as the commands expect, so a following command
    // acts on the new folder. The suffix " new" records the flag in the same string.
    seams.LoadVersion = [this](TMainState& s, const std::string& name, bool isNew) {
      loads.push_back(name + (isNew ? " new" : ""));
      s.VersionDir = s.HomeDir + "/" + name;
      return true;
    };
    // An empty saveAs plays the part of a cancelled dialog. The proposal is kept before it is
    // overwritten, so tests can check it.
    seams.AskSaveFileName = [this](TMainState&, std::string& name, const std::string& filter,
                                   int help, const std::string& title) {
      proposed = name;
      EXPECT_EQ(filter, "Zip Files|*.ZIP");
      EXPECT_EQ(help, 333768);
      EXPECT_EQ(title, "Choose Name for Version ZIP");
      if (saveAs.empty()) return false;
      name = saveAs;
      return true;
    };
  }
  TempFolder home{"vercmd"};
  TMainState st;
  TVersionSeams seams;
  // The blank first line and the outer spaces are there on purpose: the archive comment must come
  // out as "A sound version", the first line with text, trimmed.
  std::vector<std::string> memo{"", "  A sound version  ", "second line"};
  std::vector<int> pages;
  std::vector<bool> enabled;
  std::vector<std::string> loads;
  std::string proposed, saveAs;
};

TEST_F(VersionCommands, NewVersionLoadsItAndSolvesWithAutoSolve) {
  // The wizard returns a full path, while the load is expected to get only the folder's name,
  // NEWVER.
  seams.RunWizard = [this](TMainState&) { return home.File("NEWVER"); };
  std::vector<bool> solvedWithAutoSolve;
  // Reads the flag at the moment of the call, so it must already be on when the solve starts.
  st.Hooks.SolveButtonClick = [&](TMainState& s) { solvedWithAutoSolve.push_back(s.AutoSolve); };
  NewVersion1Click(st, seams);
  EXPECT_EQ(loads, (std::vector<std::string>{"NEWVER new"}));
  EXPECT_EQ(pages, (std::vector<int>{5}));
  EXPECT_EQ(solvedWithAutoSolve, (std::vector<bool>{true}));
}

TEST_F(VersionCommands, CreateZipAsksAboutZipAndBulkyGelFiles) {
  const std::string v = st.VersionDir;
  // The question about bulky files depends on the size of basedata.har, and 100000 bytes is the
  // largest size that does not raise it.
  WriteAll(v + "/basedata.har", std::string(100000, 'b'));
  WriteAll(v + "/old.zip", "zip");
  saveAs = st.SaveDir + "/arch";  // no extension yet
  {
    VercmdsBoxes boxes;
    // A single answer, for the ZIP question; a second question would be answered Yes and show up
    // in the count of texts.
    boxes.answers = {kMbNo};
    bool result = false;
    VersionZipClick(st, seams, [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    EXPECT_EQ(proposed, "BASE.ZIP");
    // exactly 100000 bytes: only the zip question
    ASSERT_EQ(boxes.texts.size(), 4u);
    EXPECT_EQ(boxes.texts[0], "Version directory " + v +
                                  " already includes ZIP files.\r\nDo you want to include these in "
                                  "your new archive?");
    EXPECT_EQ(boxes.texts[1], "temp:Hang in there !|\r\nPlease wait until\r\nthe archive has been created.");
    EXPECT_EQ(boxes.texts[2], "temp closed");
    // The missing suffix was added as ".ZIP", in capitals.
    EXPECT_EQ(boxes.texts[3], "Archived version:  BASE\r\nas:   " + st.SaveDir + "/arch.ZIP");
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    std::string comment;
    const auto names = EntryNames(st.SaveDir + "/arch.ZIP", &comment);
    EXPECT_EQ(comment, "Archive of Morlane version BASE: A sound version");
    EXPECT_EQ(std::count(names.begin(), names.end(), "old.zip"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "default.gel"), 1);
    // The sound version has 19 files: six for data, sets, description, SLI, rates and view, ten
    // shock files, and default.prm, .pel and .gel. old.zip was declined and ulvo lies in the model
    // folder, outside the version.
    EXPECT_EQ(names.size(), 19u);
  }
  {
    // One byte over the limit brings the second question.
    WriteAll(v + "/basedata.har", std::string(100001, 'b'));
    VercmdsBoxes boxes;
    // The first No is for the ZIP files, the second for the GEL files.
    boxes.answers = {kMbNo, kMbNo};
    saveAs = st.SaveDir + "/arch.zip";
    VersionZipClick(st, seams);
    // Two questions, the notice, its closing and the final message.
    ASSERT_EQ(boxes.texts.size(), 5u);
    EXPECT_EQ(boxes.texts[1],
              "Version directory " + v +
                  " contains bulky files of general equilibrium elasticities (GEL) which can be "
                  "regenerated later.\r\nDo you want to include these in your archive?");
    // The archive there in other letters is the one written: no twin.
    EXPECT_FALSE(fs::exists(st.SaveDir + "/arch.zip"));
    const auto names = EntryNames(st.SaveDir + "/arch.ZIP");
    EXPECT_EQ(std::count(names.begin(), names.end(), "default.gel"), 0);
    // Declining the bulky files drops default.gel alone; the similar default.pel stays in.
    EXPECT_EQ(std::count(names.begin(), names.end(), "default.pel"), 1);
  }
  {
    VercmdsBoxes boxes;
    // The two answers act separately: old.zip stays out while default.gel comes back in.
    boxes.answers = {kMbNo, kMbYes};
    VersionZipClick(st, seams);
    const auto names = EntryNames(st.SaveDir + "/arch.ZIP");
    EXPECT_EQ(std::count(names.begin(), names.end(), "default.gel"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "old.zip"), 0);
  }
}

TEST_F(VersionCommands, CreateZipRefusalsAndFailures) {
  memo.clear();
  VercmdsBoxes boxes;
  // The path goes out of the version folder and back in, so comparing the text of the two paths
  // would not notice that they are the same place.
  saveAs = st.VersionDir + "/../BASE/x.zip";
  VersionZipClick(st, seams);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Sorry - you may not store the archive in " +
                                                   st.VersionDir + "\r\nChoose another location."}));
  EXPECT_FALSE(fs::exists(st.VersionDir + "/x.zip"));
  // The refusal comes before any work, so the window was never disabled.
  EXPECT_TRUE(enabled.empty());
  // a folder that does not exist: libzip's reason, no "Archived" message, the window back
  boxes.texts.clear();
  saveAs = home.File("nowhere/x.ZIP");
  // Starts as true, so that only the callback can make it false.
  bool result = true;
  VersionZipClick(st, seams, [&](bool ok) { result = ok; });
  EXPECT_FALSE(result);
  // The notice, its closing and the failure; the notice must not stay up when the work fails.
  ASSERT_EQ(boxes.texts.size(), 3u);
  EXPECT_EQ(boxes.texts[2].rfind("The archive " + saveAs + " was not written:\r\n", 0), 0u);
  // The window is enabled again after a failure too.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  // cancelled: nothing
  boxes.texts.clear();
  saveAs.clear();
  VersionZipClick(st, seams);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(VersionCommands, LoadZipNameLoopAndBlankDescription) {
  // The archive is named base while the folder is BASE, so the name counts as taken whatever the
  // case of its letters. It also lacks a version.txt, which leads to the blank description.
  const std::string zip = WriteRawZip(
      home.File("save/base.zip"), {{"basedata.har", "1"}, {"sets.har", "2"}, {"default.prm", "3"}});
  // Takes the first free-looking name, so that the next proposal has to be Ver2.
  fs::create_directory(home.File("Ver1"));
  std::vector<std::string> asked;
  seams.AskOpenZip = [&](TMainState&, const std::string& start) {
    EXPECT_EQ(start, st.SaveDir);
    return zip;
  };
  // Accepts each proposal as it stands, so the names in the list are those the command made up.
  seams.GetShortName = [&](std::string& name, const std::string& prompt, const std::string& title,
                           int help) {
    asked.push_back(name);
    EXPECT_EQ(prompt, "Max 8 letters");
    EXPECT_EQ(title, "Choose Version Name");
    EXPECT_EQ(help, 333784);
    return true;
  };
  VercmdsBoxes boxes;
  // No to overwriting does not end the command but asks for a name again.
  boxes.answers = {kMbNo};
  bool result = false;
  UnZipVersionClick(st, seams, [&](bool ok) { result = ok; });
  EXPECT_TRUE(result);
  EXPECT_EQ(asked, (std::vector<std::string>{"base", "Ver2"}));
  EXPECT_EQ(boxes.texts[0], "Overwrite existing version:   base  ?");
  // Enter must not overwrite a version, so No is the default button.
  EXPECT_EQ(boxes.noByDefault, std::vector<std::string>{boxes.texts[0]});
  EXPECT_EQ(boxes.texts[1], "Installed archive :  " + zip + "\r\nas version:   Ver2");
  EXPECT_EQ(ReadAll(home.File("Ver2/version.txt")), "Blank version text\n");
  EXPECT_EQ(ReadAll(home.File("Ver2/sets.har")), "2");
  EXPECT_EQ(loads, std::vector<std::string>{"Ver2"});
  // An installed archive opens page 2, while a version from the wizard opens page 5.
  EXPECT_EQ(pages, std::vector<int>{2});
  // Yes extracts over the existing folder
  asked.clear();
  boxes.texts.clear();
  boxes.answers = {kMbYes};
  // The stem base is accepted again, but the files go into the existing BASE, and the load gets
  // the folder's own spelling.
  UnZipVersionClick(st, seams);
  EXPECT_EQ(asked, std::vector<std::string>{"base"});
  EXPECT_EQ(ReadAll(home.File("BASE/sets.har")), "2");
  EXPECT_EQ(loads.back(), "BASE");
  // Cancel ends it
  boxes.answers = {kMbCancel};
  UnZipVersionClick(st, seams);
  // Still the two loads from before: Cancel neither installs nor asks for another name.
  EXPECT_EQ(loads.size(), 2u);
  // A blank description that cannot be copied says why.
  fs::remove(home.File("blankver.txt"));
  // Without its own description the version needs the blank one, whose source has just been
  // removed, so the copy has to fail.
  fs::remove(home.File("BASE/version.txt"));
  boxes.texts.clear();
  boxes.answers = {kMbYes};
  UnZipVersionClick(st, seams);
  // Ends before the system's reason, whose wording is not fixed here.
  const std::string said = "Could not copy blankver.txt to " + home.File("BASE") + "/version.txt\r\nCannot read file " +
                           home.File("blankver.txt") + ": ";
  // The failure may stand anywhere among the messages, so its position is left open.
  EXPECT_TRUE(std::any_of(boxes.texts.begin(), boxes.texts.end(),
                          [&](const std::string& t) { return t.rfind(said, 0) == 0; }))
      << ::testing::PrintToString(boxes.texts);
}

// A version loaded over one whose data and command file stay as files
// written in place (a teammate's in a team's copy): the SLI file and the
// shock files the archive brings are as current after the load as in the
// archive, so the load keeps them and a Solve has nothing to make anew.
TEST_F(VersionCommands, LoadZipOverAVersionKeepsItsSliAndShockFilesCurrent) {
  std::string whyNot;
  // Acting as another user needs rights that the test run may lack; the teammate pass is then
  // skipped and the other still runs.
  const bool asMember = CanBeAnotherUser(whyNot);
  const uid_t member = 65534;
  const gid_t team = 65534;
  for (const bool teammates : {false, true}) {
    SCOPED_TRACE(teammates ? "over a teammate's files" : "over this user's files");
    if (teammates && !asMember) continue;
    // Each pass gets its own source folder, while the target BASE is used by both.
    const std::string src = home.File("src" + std::to_string(teammates)), base = home.File("BASE");
    fs::create_directories(src);
    // SLI and command file share minute 130. The check below expects false for "older than", so
    // equal dates count as current.
    std::vector<std::string> files = {MakeHar(src + "/basedata.har", 100), MakeDated(src + "/CMFSTART", 130),
                                      MakeDated(src + "/version.sli", 130), MakeDated(src + "/tms.shk", 140)};
    std::string err;
    const std::string zip = home.File("save/base.zip");
    ASSERT_TRUE(WriteZipArchive(zip, files, "", err)) << err;
    // The version as it was: its data and command file, no SLI file (judged
    // out of date before), no shocks made yet.
    MakeDated(base + "/CMFSTART", 20);
    // With these gone the archive creates both files anew, while CMFSTART and basedata.har already
    // exist and are written over.
    fs::remove(base + "/version.sli");
    fs::remove(base + "/tms.shk");
    if (teammates) {
      // The other user must be able to pass through the temporary home and create files in it.
      ASSERT_EQ(::chmod(home.Path().c_str(), 0777), 0);
      // Group write lets the member write into the existing files, the set-group-ID bit gives new
      // files the team's group, and the archive must be readable by others.
      ASSERT_EQ(std::system(("chgrp -R " + std::to_string(team) + " '" + base + "' && chmod -R g+w '" + base +
                             "' && chmod g+s '" + base + "' && chmod o+r '" + zip + "'")
                                .c_str()),
                0);
    }
    std::string why;
    // Writing to another user's file needs only write permission, but setting a chosen date on it
    // needs ownership. A member therefore cannot give CMFSTART its archive date, while version.sli
    // is newly created and the member's own. The two could so end up in the wrong order.
    ASSERT_TRUE(testutil::AsMember(
        teammates ? member : 0, team, [&](std::string& w) { return ExtractZipArchive(zip, base, w); }, why))
        << why;
    EXPECT_FALSE(SliOlderThan(base + "/version.sli", base + "/CMFSTART", false));
    // This clean-up removes files that it judges out of date, so wrongly ordered dates would cost
    // the version its SLI and shock files.
    DeleteStaleVersionFiles(st, base);
    for (const char* kept : {"version.sli", "tms.shk", "basedata.har", "CMFSTART"})
      EXPECT_TRUE(fs::exists(base + "/" + kept)) << kept;
  }
}

TEST_F(VersionCommands, LoadZipRefusesWrongSuffixAndUnsafeArchives) {
  std::string zip = WriteRawZip(home.File("save/agg.dat"), {{"a", "1"}});
  // Captures zip by reference, so the assignment further down changes which archive the next click
  // opens.
  seams.AskOpenZip = [&](TMainState&, const std::string&) { return zip; };
  seams.GetShortName = [](std::string& name, const std::string&, const std::string&, int) {
    name = "evil";
    return true;
  };
  VercmdsBoxes boxes;
  UnZipVersionClick(st, seams);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{zip + "\r\ndoes not have ZIP suffix"});
  // An ordinary entry stands before the one that leads out, so a check made only while extracting
  // would already have written version.txt.
  zip = WriteRawZip(home.File("save/evil.ZIP"), {{"version.txt", "v"}, {"../../escape.txt", "x"}});
  boxes.texts.clear();
  UnZipVersionClick(st, seams);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("\"../../escape.txt\" leads out"), std::string::npos);
  // Not even the target folder was created: the entries are judged before anything is written.
  EXPECT_FALSE(fs::exists(home.File("evil")));
  EXPECT_FALSE(fs::exists(home.File("escape.txt")));
  EXPECT_TRUE(loads.empty());
  // One pair for two attempts: the wrong suffix is refused before the window is disabled, the bad
  // entry only afterwards.
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
}

TEST_F(VersionCommands, DeleteChecksFirstAndRemovesSaveSims) {
  std::string choice = st.VersionDir;
  // Reads choice at each call, so the test can change it between clicks.
  seams.ChooseFileToLoad = [&](TMainState&, const std::string& folder, const std::string& ext,
                               bool folders, int help, const std::string& title) {
    EXPECT_EQ(folder, st.HomeDir);
    EXPECT_EQ(ext, "");
    EXPECT_TRUE(folders);
    EXPECT_EQ(help, 600);
    EXPECT_EQ(title, "Choose Version to delete");
    return choice;
  };
  VercmdsBoxes boxes;
  EXPECT_FALSE(DeleteVersionClick(st, seams));
  // The current version is refused at once, without asking for confirmation.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{" Error:|You may not delete the current version !"});
  choice = home.File("other");
  // SaveSims is a subfolder that the delete accepts; the extra folder and the hidden file are not,
  // and each blocks it.
  fs::create_directory(choice + "/SaveSims");
  WriteAll(choice + "/SaveSims/sim1.sl4", "s");
  fs::create_directory(choice + "/extra");
  WriteAll(choice + "/.hidden", "h");
  boxes.texts.clear();
  // The question is answered Yes, yet the result is false, as the contents are checked after the
  // answer.
  EXPECT_FALSE(DeleteVersionClick(st, seams));
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], "Do you really want to delete version: OTHER ?");
  EXPECT_EQ(boxes.noByDefault.back(), boxes.texts[0]);
  // Both obstacles are named in one message, so the user need not find them one by one.
  EXPECT_NE(boxes.texts[1].find("folder " + choice + "/extra"), std::string::npos);
  EXPECT_NE(boxes.texts[1].find("hidden file " + choice + "/.hidden"), std::string::npos);
  // A blocked delete removes nothing, not even the files it would accept.
  EXPECT_TRUE(fs::exists(choice + "/basedata.har"));
  EXPECT_TRUE(fs::exists(choice + "/SaveSims/sim1.sl4"));
  fs::remove(choice + "/extra");
  fs::remove(choice + "/.hidden");
  boxes.answers = {kMbNo};
  EXPECT_FALSE(DeleteVersionClick(st, seams));
  EXPECT_TRUE(fs::exists(choice));
  boxes.texts.clear();
  // The one queued answer has been used, so this question gets Yes. SaveSims goes together with
  // its simulation file.
  EXPECT_TRUE(DeleteVersionClick(st, seams));
  EXPECT_FALSE(fs::exists(choice));
  EXPECT_EQ(boxes.texts.back(), "You've done it now!|Deleted version: OTHER");
}

TEST_F(VersionCommands, SaveVersionText) {
  VercmdsBoxes boxes;
  memo = {};
  SaveVersiontxt1Click(st, seams);
  // An empty text is refused before the file is touched.
  EXPECT_EQ(boxes.texts.back(), " Error:|No version info to save");
  memo = {"New text", "line 2"};
  st.VersionWritable = false;
  SaveVersiontxt1Click(st, seams);
  EXPECT_EQ(boxes.texts.back(), "Not allowed to save version files");
  st.VersionWritable = true;
  SaveVersiontxt1Click(st, seams);
  // Each line ends with a newline, the last one too.
  EXPECT_EQ(ReadAll(st.VersionDir + "/version.txt"), "New text\nline 2\n");
  EXPECT_EQ(boxes.texts.back(), "Saved OK|Saved file: " + st.VersionDir + "/version.txt");
}

TEST_F(VersionCommands, CheckAllVersionsInOrderStopsOnCancelAndRestoresModules) {
  MakeSoundVersion(home.File("alpha"), home.Path());
  MakeSoundVersion(home.File("longversion"), home.Path());
  // Gives alpha exactly one fault, so its report is a single line.
  fs::remove(home.File("alpha/sets.har"));
  fs::create_directory(home.File("notaversion"));
  // Gives BASE a model name of its own, to show whether the modules come back after other versions
  // have been checked.
  WriteAll(st.VersionDir + "/version.ini", "[ULVO]\nModelName=MINE\n");
  VercmdsBoxes boxes;  // the module check reports the missing model files
  LoadVersionModules(st);
  ASSERT_EQ(st.MainModelName, "MINE");
  std::vector<std::string> captions;
  std::vector<std::vector<std::string>> reports;
  seams.ShowReport = [&](const std::string& caption, const std::vector<std::string>& lines) {
    captions.push_back(caption);
    reports.push_back(lines);
    // False on the third report stands for Cancel. The folder other sorts after longversion, so
    // its missing report shows that the run stopped.
    return captions.size() != 3;
  };
  int beeps = 0;
  seams.Beep = [&] { ++beeps; };
  CheckAllVersions1Click(st, seams);
  // The order ignores case: alpha comes before BASE, although capitals sort first by character
  // code.
  EXPECT_EQ(captions, (std::vector<std::string>{"Report on Version: ALPHA", "Report on Version: BASE",
                                                "Report on Version: LONGVERSION"}));
  EXPECT_EQ(reports[0], std::vector<std::string>{"Missing file: sets.har"});
  // The name has 11 letters where 8 are allowed; this complaint comes ahead of the file checks,
  // with a blank line after it.
  EXPECT_EQ(reports[2][0], "Bad Version Name  \"LONGVERSION\"");
  EXPECT_EQ(reports[2][1], "File name may not be more than 8 characters long");
  EXPECT_EQ(reports[2][2], "");
  EXPECT_EQ(beeps, 2);
  // Checking other versions must leave the state as it was, also when the run is cancelled:
  // folder, main model name and module table.
  EXPECT_EQ(st.VersionDir, home.File("BASE"));
  EXPECT_EQ(st.MainModelName, "MINE");
  EXPECT_EQ(st.CurrentModules[1].ModelName, "MINE");

  captions.clear();
  reports.clear();
  CheckCurrentVersions1Click(st, seams);
  EXPECT_EQ(captions, std::vector<std::string>{"Report on Current Version: BASE"});
  EXPECT_EQ(reports[0], std::vector<std::string>{"No problems were discovered"});
}

TEST_F(VersionCommands, InstallCheckAndArchiveAgainKeepEntriesAndComment) {
  // an archive as Create ZIP writes it, from the sound version
  saveAs = st.SaveDir + "/first.zip";
  VercmdsBoxes boxes;
  // The version is small and holds no ZIP files, so no question is asked and everything goes in.
  VersionZipClick(st, seams);
  std::string comment1;
  const auto names1 = EntryNames(saveAs, &comment1);
  // installed under a new name
  seams.AskOpenZip = [&](TMainState&, const std::string&) { return saveAs; };
  seams.GetShortName = [](std::string& name, const std::string&, const std::string&, int) {
    name = "copy";
    return true;
  };
  UnZipVersionClick(st, seams);
  ASSERT_EQ(st.VersionDir, home.File("copy"));
  // dates survive the round trip, so the copy is as sound as the original
  std::vector<std::string> report;
  seams.ShowReport = [&](const std::string&, const std::vector<std::string>& lines) {
    report = lines;
    return true;
  };
  CheckCurrentVersions1Click(st, seams);
  EXPECT_EQ(report, std::vector<std::string>{"No problems were discovered"});
  // and archived again
  memo = {"A sound version"};
  saveAs = st.SaveDir + "/second.zip";
  VersionZipClick(st, seams);
  std::string comment2;
  // Same names in the same order, so installing added no file and lost none.
  EXPECT_EQ(EntryNames(saveAs, &comment2), names1);
  // The comments differ only in the version's name, which is taken from the folder.
  EXPECT_EQ(comment1, "Archive of Morlane version BASE: A sound version");
  EXPECT_EQ(comment2, "Archive of Morlane version copy: A sound version");
  // Equal names do not prove equal contents, so each file is compared in full with the original.
  for (const std::string& n : names1)
    EXPECT_EQ(ReadAll(home.File("copy/" + n)), ReadAll(home.File("BASE/" + n))) << n;
}

}  // namespace

}  // namespace KX_TEST_FILE
