/*
 * Checks how a simulation's results leave the work folder: one at a time through SaveOutputItem,
 * packed by ZipOutputs, or as inputs packed by ExportToKALDREX. The tests write short text files
 * under the names a run would use, fix what the save dialog will answer, run the command, then
 * look at the disk and at what the user was asked and told. Two rules recur: the command forces
 * its own extension on the chosen name, and a file already there is replaced after a Yes.
 * MainCaption and SavOptDialogRunner are program-wide hooks, so a test sets them before the
 * command and puts them back to null afterwards.
 */
#include "frontend/saveouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "frontend/pagetest.h"
#include "frontend/vercmds.h"
#include "frontend/workfiles.h"
#include "platform/inifile.h"
#include "platform/textutil.h"
#include "platform/zipfile.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using pagetest::Fixture;
using testutil::ReadAll;
using testutil::WriteAll;

// Replaces the save dialog and the temporary messages with recorders, so a command runs through
// without a window. A test sets answer before the command and reads the seen fields and temps
// after it.
struct OutFixture : Fixture {
  std::vector<std::string> temps;  // text|title|ms
  // Empty stands for Cancel, which is also the value a test starts with.
  std::string answer;              // the save dialog's answer
  // What the command passed to the dialog the last time it was shown. They stay empty when no
  // dialog came up, which a test can use as proof of that.
  std::string seenStart, seenName, seenFilter, seenTitle;
  int seenHelp = 0;
  OutFixture() {
    SetTempMessageSinks(
        [this](const std::string& t, const std::string& title, int ms) {
          temps.push_back(t + "|" + title + "|" + std::to_string(ms));
        },
        [] {});
    // The lambda writes to this fixture through its pointer. A test that needs several answers in
    // a row puts its own function here after building the fixture, and the seen fields and answer
    // then play no part.
    PageSeams().SaveDialog = [this](TMainState&, const std::string& start, const std::string& name,
                                    const std::string& filter, int help, const std::string& title) {
      seenStart = start;
      seenName = name;
      seenFilter = filter;
      seenHelp = help;
      seenTitle = title;
      return answer;
    };
    // The simulation and the experiment get different names so that a mix-up shows: work files are
    // looked for as S.sl4 or S.slc, while the name offered to the user comes from E, as in E.sl4.
    st.SimName = "S";
    st.SimCmfName = "S.cmf";
    st.ExperimentName = "E";
    st.IniFileName = st.HomeDir + "/Morlane.ini";
    st.SaveDir = st.HomeDir;
  }
  // The sink installed above holds a pointer to this fixture, so it has to go before the fixture
  // does.
  ~OutFixture() { SetTempMessageSinks(nullptr, nullptr); }

  // Gives the entry names in the order of the zip directory, unsorted, so that comparing the
  // result with a vector checks the packing order too. An unreadable archive fails the test
  // through EXPECT_TRUE, but the caller still gets a list back.
  std::vector<std::string> Names(const std::string& zip, std::string* comment = nullptr) {
    std::vector<ZipEntryInfo> entries;
    std::string c, err;
    EXPECT_TRUE(ReadZipDirectory(zip, entries, c, err)) << err;
    if (comment) *comment = c;
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
  }
};

TEST(SaveOutputFile, SolutionWithItsCompanionToAnotherFolder) {
  OutFixture fx;
  WriteAll(fx.W("S.sl4"), "solution");
  WriteAll(fx.W("S.slc"), "companion");
  const std::string other = fx.st.HomeDir + "/out";
  std::filesystem::create_directories(other);
  // The wrong extension is deliberate: .dat is replaced, not kept or added to, so the files become
  // out.SL4 and, for the companion, out.SLC.
  fx.answer = other + "/out.dat";
  ASSERT_TRUE(SaveOutputItem(fx.st, oiSolution));
  EXPECT_EQ(fx.seenName, "E.sl4");
  EXPECT_EQ(fx.seenStart, fx.st.HomeDir);
  EXPECT_EQ(fx.seenFilter, "SL4 File|*.sl4");
  EXPECT_EQ(fx.seenTitle, "Save Solution File");
  EXPECT_EQ(fx.seenHelp, 6782);
  EXPECT_EQ(ReadAll(other + "/out.SL4"), "solution");
  EXPECT_EQ(ReadAll(other + "/out.SLC"), "companion");
  EXPECT_EQ(fx.temps, std::vector<std::string>{"Saved " + other + "/out.SL4\r\nand " + other +
                                               "/out.SLC|File saved OK|2000"});
  // A successful save of a single result makes its folder the next one offered; the zip commands
  // further down leave SaveDir as it was.
  EXPECT_EQ(fx.st.SaveDir, other);

  // Without a companion only the solution is saved.
  std::filesystem::remove(fx.W("S.slc"));
  fx.temps.clear();
  // A name with no extension simply gains one: second becomes second.SL4.
  fx.answer = other + "/second";
  ASSERT_TRUE(SaveOutputItem(fx.st, oiSolution));
  EXPECT_FALSE(std::filesystem::exists(other + "/second.SLC"));
  EXPECT_EQ(fx.temps, std::vector<std::string>{"Saved " + other + "/second.SL4|File saved OK|2000"});
}

TEST(SaveOutputFile, BlanksRemovedAndCancel) {
  OutFixture fx;
  fx.st.ExperimentName = "my exp";
  WriteAll(fx.W("gdata.upd"), "u");
  // Cancel must leave no trace: the call returns false, no "saved" message appears and SaveDir
  // does not move. The offered name is still recorded, since the dialog was shown before it was
  // cancelled.
  fx.answer.clear();
  EXPECT_FALSE(SaveOutputItem(fx.st, oiUpdCore));
  EXPECT_EQ(fx.seenName, "myexp.upd");
  EXPECT_EQ(fx.seenFilter, "UPD File|*.upd");
  EXPECT_TRUE(fx.temps.empty());
  EXPECT_EQ(fx.st.SaveDir, fx.st.HomeDir);
}

TEST(SaveOutputFile, AFailedCopyNamesTheFileAndIsNotReportedSaved) {
  OutFixture fx;
  // The folder is never created, so the copy cannot start. The error text names x.HAR, not the
  // typed x.har, because the extension is forced before the copy is tried.
  fx.answer = fx.st.HomeDir + "/nofolder/x.har";
  WriteAll(fx.W("decomp.har"), "d");
  EXPECT_FALSE(SaveOutputItem(fx.st, oiDecomp));
  EXPECT_TRUE(fx.temps.empty());
  ASSERT_EQ(fx.msgs.size(), 1u);
  EXPECT_EQ(fx.msgs[0].text, "Could not save file:\r\n" + fx.st.HomeDir + "/nofolder/x.HAR\r\ncopying " +
                                 fx.W("decomp.har") + " failed\r\nCannot create file " + fx.st.HomeDir +
                                 "/nofolder/x.HAR: its folder does not exist");
}

// The name asked about is the name written: a name of another extension is
// asked about as the file the forced extension makes (context.map was asked
// about, then context.HAR written), and a file there in other letters is the
// one written, asked about by its own name.
TEST(SaveOutputFile, TheFileAskedAboutIsTheFileWritten) {
  OutFixture fx;
  WriteAll(fx.W("decomp.har"), "decomposition");
  const std::string out = fx.st.HomeDir + "/out";
  std::filesystem::create_directories(out);
  WriteAll(out + "/context.map", "the user's map");
  WriteAll(out + "/old.HAR", "older");
  WriteAll(out + "/low.har", "lower");
  std::vector<std::string> asked;
  unsigned reply = kMbYes;
  // Captures reply by reference, so changing it to kMbNo later in the test changes what this same
  // sink answers.
  ScopedAskSink ask{[&](const AskRequest& r) {
    asked.push_back(r.text);
    return reply;
  }};
  // The cases run in order in one folder and the files stay between them. With no file there the
  // extension is written in capitals (x.har gives x.HAR); where one exists in other letters its
  // spelling wins (low.HAR gives low.har). context.map brings no question because context.HAR does
  // not exist yet, and the map file is not what gets written.
  const struct {
    const char* typed;
    const char* written;
    const char* question;  // "" when none
  } cases[] = {
      {"x.har", "x.HAR", ""},
      {"y", "y.HAR", ""},
      {"low.HAR", "low.har", "low.har already exists.\r\nDo you want to replace it?"},
      {"context.map", "context.HAR", ""},
      {"old.har", "old.HAR", "old.HAR already exists.\r\nDo you want to replace it?"},
      {"old.HAR", "old.HAR", "old.HAR already exists.\r\nDo you want to replace it?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    asked.clear();
    fx.answer = out + "/" + c.typed;
    ASSERT_TRUE(SaveOutputItem(fx.st, oiDecomp));
    EXPECT_EQ(ReadAll(out + "/" + c.written), "decomposition");
    // Compares the whole list, so a second question about the same file would fail as surely as a
    // missing one.
    EXPECT_EQ(asked, *c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
  }
  // On a file system that tells letter case apart, a twin could appear beside low.har; this shows
  // that none did.
  EXPECT_FALSE(std::filesystem::exists(out + "/low.HAR"));
  EXPECT_EQ(ReadAll(out + "/context.map"), "the user's map");
  // A No keeps the older file and asks for another name.
  WriteAll(out + "/old.HAR", "older");
  reply = kMbNo;
  // The first answer picks the existing file and meets the No, the second is a Cancel. Two dialogs
  // shown therefore means that the No led back to the dialog and the Cancel ended the command with
  // false.
  std::vector<std::string> answers = {out + "/old.HAR", ""};
  std::size_t shown = 0;
  PageSeams().SaveDialog = [&](TMainState&, const std::string&, const std::string&, const std::string&, int,
                               const std::string&) { return shown < answers.size() ? answers[shown++] : std::string(); };
  EXPECT_FALSE(SaveOutputItem(fx.st, oiDecomp));
  EXPECT_EQ(shown, 2u);
  EXPECT_EQ(ReadAll(out + "/old.HAR"), "older");
}

// The work folder, where an old Morlane left SaveDir, is never offered. A name
// picked there all the same is warned of: No asks again, Yes saves there.
// What the user saved there survives the next run's emptying of the folder,
// while the files the run made go.
TEST(SaveOutputFile, TheWorkFolderIsNeverOfferedAndAResultSavedThereSurvivesTheNextRun) {
  OutFixture fx;
  fx.st.SaveDir = fx.st.WorkDir;
  // The same name is given twice because the first pick is refused with No and the second accepted
  // with Yes, matching the two replies queued below.
  std::vector<std::string> answers = {fx.W("mine.upd"), fx.W("mine.upd")};
  std::vector<std::string> starts;
  PageSeams().SaveDialog = [&](TMainState&, const std::string& start, const std::string&,
                               const std::string&, int, const std::string&) {
    starts.push_back(start);
    if (answers.empty()) return std::string();
    const std::string a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  std::vector<std::string> asked;
  std::vector<unsigned> replies = {kMbNo, kMbYes};
  ScopedAskSink ask{[&](const AskRequest& r) {
    asked.push_back(r.text);
    // No has to be the default button, so that a hasty Enter does not put a result where a later
    // run may delete it.
    EXPECT_EQ(r.defaultButton, kMbNo) << r.text;
    const unsigned a = replies.front();
    replies.erase(replies.begin());
    return a;
  }};
  // A run makes its files (the work folder was empty).
  BeginRunFiles(fx.st);
  // What is written between BeginRunFiles and EndRunFiles counts as made by the run. The save
  // below happens after EndRunFiles, which is why mine.UPD is not on the list to be deleted.
  WriteAll(fx.W("gdata.upd"), "updated");
  WriteAll(fx.W("S.sl4"), "solution");
  EndRunFiles(fx.st);

  ASSERT_TRUE(SaveOutputItem(fx.st, oiUpdCore));
  ASSERT_EQ(starts.size(), 2u);
  // Checks the second showing as well as the first: picking a name in the work folder must not
  // make that folder the start when the dialog returns.
  for (const std::string& start : starts) {
    EXPECT_FALSE(start.empty());
    EXPECT_FALSE(InWorkFolder(fx.st, start)) << start;
  }
  ASSERT_EQ(asked.size(), 2u);
  // The warning carries mine.UPD although mine.upd was typed, so the forced extension is already
  // applied when the question is asked.
  EXPECT_EQ(asked[0], SaveInWorkText(fx.st, fx.W("mine.UPD")));
  EXPECT_NE(asked[0].find("The next Solve or version load may delete"), std::string::npos);
  EXPECT_EQ(ReadAll(fx.W("mine.UPD")), "updated");
  // Saving in the work folder after a Yes does not make it the remembered folder, unlike a save to
  // any other folder.
  EXPECT_FALSE(InWorkFolder(fx.st, fx.st.SaveDir));

  // The next Solve empties the folder of what runs made, a left-over signal
  // file included, and of nothing else.
  WriteAll(fx.W("cancel.flg"), "cancel");
  // Written outside a run's begin and end, so it belongs to the user and has to survive.
  // cancel.flg is written at the same moment but is removed all the same, as a signal file.
  WriteAll(fx.W("notes.txt"), "the user's");
  EmptyRunFiles(fx.st);
  EXPECT_EQ(ReadAll(fx.W("mine.UPD")), "updated");
  EXPECT_EQ(ReadAll(fx.W("notes.txt")), "the user's");
  EXPECT_FALSE(std::filesystem::exists(fx.W("gdata.upd")));
  EXPECT_FALSE(std::filesystem::exists(fx.W("S.sl4")));
  EXPECT_FALSE(std::filesystem::exists(fx.W("cancel.flg")));

  // A list that names anything outside the folder deletes nothing there.
  WriteAll(fx.st.HomeDir + "/Options.ini", "[Options]\n");
  // Replaces the list with three entries, one per line: a path climbing out with "..", an absolute
  // path and a name starting with a dot. The first two both point at Options.ini, which must still
  // exist after the emptying.
  WriteAll(fx.W(kRunFilesList), "../Options.ini\n" + fx.st.HomeDir + "/Options.ini\n.hidden\n");
  EmptyRunFiles(fx.st);
  EXPECT_TRUE(std::filesystem::exists(fx.st.HomeDir + "/Options.ini"));

  // A file the next run writes over is the run's.
  BeginRunFiles(fx.st);
  // notes.txt was there before this run began, so being new is not what makes a file the run's;
  // being written during the run is enough. mine.UPD was present too but not touched, and so it
  // stays.
  WriteAll(fx.W("notes.txt"), "rewritten by a run");
  EndRunFiles(fx.st);
  EmptyRunFiles(fx.st);
  EXPECT_FALSE(std::filesystem::exists(fx.W("notes.txt")));
  EXPECT_TRUE(std::filesystem::exists(fx.W("mine.UPD")));
}

TEST(SaveOutputsMenu, ItemsFollowTheWorkFiles) {
  OutFixture fx;
  TSaveOutputsMenu m = SaveOutputsMenuState(fx.st);
  EXPECT_TRUE(m.Changed);
  // Zip follows the single items: off while the work folder holds no output, on as soon as one is
  // found.
  EXPECT_FALSE(m.Zip);
  WriteAll(fx.W("ulvovol.HAR"), "v");  // any letter case
  m = SaveOutputsMenuState(fx.st);
  EXPECT_TRUE(m.Items[oiVolume] && m.Zip);
  EXPECT_FALSE(m.Items[oiSolution]);
}

TEST(OutputsDialog, TicksFromAndToTheIniFile) {
  OutFixture fx;
  WriteAll(fx.st.IniFileName, "[Options]\nSavUpd=0\n");
  WriteAll(fx.W("S.sl4"), "s");
  // Builds the ticks from two sources: the ini file says what was ticked last time, the work
  // folder what can be saved now. SavUpd=0 unticks item 5, while S.sl4 on disk enables item 4.
  TSavOptItems items = SetOutputItems(OutputWorkFiles(fx.st), fx.st.IniFileName, fx.st.WorkDir);
  EXPECT_EQ(items[0].Caption(), "Updated UlvoView output (newview.har)");
  EXPECT_EQ(items[3].Caption(), "UlvoVol output (ulvovol.har)");
  EXPECT_EQ(items[6].Caption(), "Extrapolation accuracy file (s.xac)");
  EXPECT_FALSE(items[5].Ticked);
  EXPECT_TRUE(items[4].Ticked && items[4].Enabled);
  EXPECT_FALSE(items[0].Enabled);
  EXPECT_TRUE(items[0].Ticked);  // missing, disabled but still ticked

  // Item 4 is the one whose file exists. With it unticked the dialog is refused even though item 0
  // is still ticked, because a ticked but disabled item does not count as something to save.
  items[4].Ticked = false;
  EXPECT_FALSE(AcceptOutputTicks(items));
  EXPECT_EQ(fx.Texts(), std::vector<std::string>{"No files to save !"});
  items[4].Ticked = true;
  EXPECT_TRUE(AcceptOutputTicks(items));

  items[1].Ticked = false;
  std::string err;
  ASSERT_TRUE(WriteOutputTicks(items, fx.st.IniFileName, err)) << err;
  IniFile ini(fx.st.IniFileName);
  // Each default is the opposite of the expected value, so a key that was never written would fail
  // the test instead of passing by luck.
  EXPECT_FALSE(ini.ReadBool("Options", "SavUpd", true));
  EXPECT_FALSE(ini.ReadBool("Options", "SavNewRates", true));
  EXPECT_TRUE(ini.ReadBool("Options", "SavSl4", false));
}

TEST(Archives, OutputsArchiveNamesOrderCommentAndBytes) {
  OutFixture fx;
  WriteAll(fx.W("S.sl4"), "solution");
  WriteAll(fx.W("S.slc"), "companion");
  WriteAll(fx.W("decomp.har"), "decomp");
  WriteAll(fx.W("gdata.upd"), "updated");
  MainCaption() = [] { return std::string("Morlane: ver1/E  test"); };
  // Plays the user: clears one tick, then closes with OK, returning what AcceptOutputTicks says
  // about the remaining ticks.
  SavOptDialogRunner() = [](TSavOptItems& items, int help) {
    EXPECT_EQ(help, 6782);
    items[5].Ticked = false;  // gdata.upd
    return AcceptOutputTicks(items);
  };
  const std::string dest = fx.st.HomeDir + "/archives";
  std::filesystem::create_directories(dest);
  fx.answer = dest + "/outs.zip";
  ASSERT_TRUE(ZipOutputs(fx.st));
  EXPECT_EQ(fx.seenName, "E.ZIP");
  EXPECT_EQ(fx.seenTitle, "Choose name and location for archive");
  EXPECT_EQ(fx.seenFilter, "Zip archives|*.zip");
  EXPECT_EQ(fx.st.SaveDir, fx.st.HomeDir);  // the start folder stays
  const std::string zip = dest + "/outs.ZIP";
  std::string comment;
  // gdata.upd is absent because its tick was cleared. S.slc has no tick of its own in this test;
  // it comes in right behind the solution it belongs to.
  EXPECT_EQ(fx.Names(zip, &comment), (std::vector<std::string>{"decomp.har", "S.sl4", "S.slc"}));
  EXPECT_EQ(comment, "Solution outputs for Morlane: ver1/E  test");
  const std::string out = fx.st.HomeDir + "/unpacked";
  std::string err;
  ASSERT_TRUE(ExtractZipArchive(zip, out, err)) << err;
  EXPECT_EQ(ReadAll(out + "/S.slc"), "companion");
  EXPECT_EQ(ReadAll(out + "/decomp.har"), "decomp");
  ASSERT_FALSE(fx.msgs.empty());
  EXPECT_EQ(fx.msgs.back().text, "Archived outputs as:\r\n" + zip);
  EXPECT_EQ(fx.msgs.back().helpContext, 6782);
  // The cleared tick was stored in the ini file, so the next dialog will start from it.
  EXPECT_FALSE(IniFile(fx.st.IniFileName).ReadBool("Options", "SavUpd", true));
  SavOptDialogRunner() = nullptr;
  MainCaption() = nullptr;
}

TEST(Archives, CancelledDialogStoresNoTicks) {
  OutFixture fx;
  WriteAll(fx.W("S.sl4"), "s");
  // Returning false is Cancel. The tick is changed first to show that the change is dropped: no
  // ini file is created and the command ends before asking for an archive name.
  SavOptDialogRunner() = [](TSavOptItems& items, int) {
    items[4].Ticked = false;
    return false;
  };
  EXPECT_FALSE(ZipOutputs(fx.st));
  EXPECT_FALSE(std::filesystem::exists(fx.st.IniFileName));
  EXPECT_TRUE(fx.seenTitle.empty());
  SavOptDialogRunner() = nullptr;
}

TEST(Archives, ExportPacksTheInputsAndRenewsBatsZip) {
  OutFixture fx;
  fx.st.ModelDir = fx.st.HomeDir + "/model";
  std::filesystem::create_directories(fx.st.ModelDir);
  WriteAll(fx.st.ModelDir + "/ulvo.vld", "model text");
  WriteAll(fx.st.ModelDir + "/ULVO.STI", "sti");
  WriteAll(fx.W("b.BAT"), "b");
  WriteAll(fx.W("a.bat"), "a");
  WriteAll(fx.W("C.inp"), "c");
  WriteAll(fx.W("S.cmf"), "cmf");
  WriteAll(fx.W("notes.txt"), "n");
  std::filesystem::create_directories(fx.W("sub.bat"));  // folders are never taken
  const std::string prm = WriteAll(fx.V("par.prm"), "p");
  const std::string sets = WriteAll(fx.V("sets.har"), "s");
  // basedata.har is listed but never written, and the pack leaves it out without failing. S.cmf is
  // listed here and also found in the work folder, yet it appears once in the pack.
  fx.st.InputFiles = {prm, fx.V("basedata.har"), sets, fx.W("S.cmf")};
  MainCaption() = [] { return std::string("Morlane: ver1/E  d"); };
  fx.answer = fx.st.HomeDir + "/pack";
  ASSERT_TRUE(ExportToKALDREX(fx.st));
  EXPECT_EQ(fx.seenName, "E.ZIP");
  EXPECT_EQ(fx.seenFilter, "Zip Files|*.ZIP");
  EXPECT_EQ(fx.seenHelp, 333816);
  EXPECT_EQ(fx.seenTitle, "Choose Name for KALDREX inputs ZIP");
  // The expected order ignores letter case: a.bat, b.BAT, C.inp, S.cmf. A plain byte comparison
  // would put C.inp and S.cmf first. notes.txt has none of the three extensions and stays out.
  std::string comment;
  EXPECT_EQ(fx.Names(fx.W("bats.zip"), &comment),
            (std::vector<std::string>{"a.bat", "b.BAT", "C.inp", "S.cmf"}));
  EXPECT_EQ(comment, "BAT, INP and CMF files");
  const std::string pack = fx.st.HomeDir + "/pack.ZIP";
  EXPECT_EQ(fx.Names(pack, &comment),
            (std::vector<std::string>{"ulvo.vld", "ULVO.STI", "S.cmf", "bats.zip", "par.prm",
                                      "sets.har"}));
  EXPECT_EQ(comment, "KALDREX inputs for Morlane: ver1/E  d");
  EXPECT_EQ(fx.Texts().back(), "Archived KALDREX inputs as:\r\n" + pack);
  EXPECT_EQ(fx.st.SaveDir, fx.st.HomeDir);

  // A second export renews bats.zip even when its dialog is cancelled.
  WriteAll(fx.W("d.cmf"), "d");
  // d.cmf turns up in bats.zip despite this Cancel, which shows that bats.zip is rebuilt before
  // the dialog is shown.
  fx.answer.clear();
  fx.msgs.clear();
  EXPECT_FALSE(ExportToKALDREX(fx.st));
  EXPECT_EQ(fx.Names(fx.W("bats.zip")),
            (std::vector<std::string>{"a.bat", "b.BAT", "C.inp", "d.cmf", "S.cmf"}));
  EXPECT_TRUE(fx.msgs.empty());
  MainCaption() = nullptr;
}

// Each command whose save dialog puts the extension on the name chosen: a
// file there that the name comes to mean is the one written, in its own
// spelling (never a twin in upper-case letters beside it), and is asked about
// first (the dialog asks about no name itself). No at the question
// brings the dialog back; the file stays byte for byte.
TEST(SavedNames, TheExtensionAddedKeepsTheFileThereAndAsksAboutIt) {
  // One row per command, so that the naming rule is tested the same way for all of them. ext
  // includes its dot.
  struct Command {
    const char* name;
    const char* ext;  // of the file there, in lower-case letters
    std::function<void(TMainState&)> run;
  };
  const Command commands[] = {
      {"Save Solution File", ".sl4", [](TMainState& st) { SaveOutputItem(st, oiSolution); }},
      {"Save Updated Data", ".upd", [](TMainState& st) { SaveOutputItem(st, oiUpdCore); }},
      {"Save all outputs as ZIP", ".zip", [](TMainState& st) { ZipOutputs(st); }},
      {"Export to KalDREX", ".zip", [](TMainState& st) { ExportToKALDREX(st); }},
      {"Create Version ZIP", ".zip",
       [](TMainState& st) {
         // This command gets its dialog through its own seams; handing it AskSaveFileName leads it
         // to the same PageSeams dialog that the test replaces below.
         TVersionSeams seams;
         seams.AskSaveFileName = AskSaveFileName;
         VersionZipClick(st, seams);
       }},
  };
  struct Case {
    bool withExt;   // typed "out.sl4", else "out"
    unsigned reply;  // to the question, if one comes
  };
  for (const Command& c : commands) {
    for (const Case& k : {Case{true, kMbNo}, Case{true, kMbYes}, Case{false, kMbNo}, Case{false, kMbYes}}) {
      SCOPED_TRACE(std::string(c.name) + (k.withExt ? " out" + std::string(c.ext) : " out") +
                   (k.reply == kMbYes ? " Yes" : " No"));
      // A new fixture for each combination, so that a file or message left by one cannot affect
      // the next.
      OutFixture fx;
      WriteAll(fx.W("S.sl4"), "solution");
      WriteAll(fx.W("S.slc"), "companion");
      WriteAll(fx.W("gdata.upd"), "updated");
      WriteAll(fx.V("version.txt"), "v");
      // Accepts the ticks unchanged. ZipOutputs needs this answer before it comes to the file
      // name; the other commands do not depend on it.
      SavOptDialogRunner() = [](TSavOptItems&, int) { return true; };
      const std::string folder = fx.st.HomeDir + "/out";
      std::filesystem::create_directories(folder);
      const std::string file = WriteAll(folder + "/out" + c.ext, "older");
      const bool solution = std::string(c.ext) == ".sl4";
      if (solution) WriteAll(folder + "/out.slc", "older companion");
      // The empty second answer ends the command when a No brings the dialog back; without it the
      // same name would be asked about again and again.
      std::vector<std::string> answers = {folder + "/out" + (k.withExt ? c.ext : ""), ""};
      int dialogs = 0;
      PageSeams().SaveDialog = [&](TMainState&, const std::string&, const std::string&,
                                   const std::string&, int, const std::string&) {
        const std::size_t at = static_cast<std::size_t>(dialogs++);
        return at < answers.size() ? answers[at] : std::string();
      };
      std::vector<std::string> asked;
      ScopedAskSink ask{[&](const AskRequest& r) {
        asked.push_back(r.text);
        EXPECT_EQ(r.defaultButton, kMbNo) << r.text;
        return k.reply;
      }};
      c.run(fx.st);
      SavOptDialogRunner() = nullptr;

      // The dialog asks nothing: the file written is asked about, typed with
      // its extension or not.
      const bool asks = true;
      const bool written = k.reply == kMbYes;
      // Exactly one question, even for the solution, where out.slc is there as well: the Yes given
      // for out.sl4 covers the companion too.
      EXPECT_EQ(asked, asks ? std::vector<std::string>{"out" + std::string(c.ext) +
                                                       " already exists.\r\nDo you want to replace it?"}
                            : std::vector<std::string>{});
      // Yes finishes with the first dialog. No shows it a second time, and that one is cancelled.
      EXPECT_EQ(dialogs, written ? 1 : 2);
      std::set<std::string> names;
      // Lists the whole folder, so a twin such as out.SL4 beside out.sl4, or a temporary file left
      // behind, would show up as an extra name.
      for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
      EXPECT_EQ(names, (solution ? std::set<std::string>{"out.sl4", "out.slc"}
                                 : std::set<std::string>{"out" + std::string(c.ext)}));
      if (!written) {
        EXPECT_EQ(ReadAll(file), "older");
        if (solution) {
          EXPECT_EQ(ReadAll(folder + "/out.slc"), "older companion");
        }
        continue;
      }
      EXPECT_NE(ReadAll(file), "older");
      if (solution) {
        EXPECT_EQ(ReadAll(folder + "/out.slc"), "companion");
      }
      // what the user is told names the files written
      std::string told;
      // Joins both kinds of message, since a single save reports through the temporary ones and
      // the archive commands through ordinary ones.
      for (const std::string& t : fx.Texts()) told += t + "\n";
      for (const std::string& t : fx.temps) told += t + "\n";
      EXPECT_NE(told.find(file), std::string::npos) << told;
      // Skips the dot and raises the rest, so ".sl4" gives out.SL4: the spelling the forced
      // extension would have had, which must not be reported when out.sl4 was written.
      EXPECT_EQ(told.find(folder + "/out." + UpperAscii(c.ext + 1)), std::string::npos) << told;
    }
  }
}

TEST(Archives, AFailedWriteLeavesNoFileAndNoConfirmation) {
  OutFixture fx;
  WriteAll(fx.W("x.bat"), "x");
  fx.answer = fx.st.HomeDir + "/nofolder/pack.zip";
  EXPECT_FALSE(ExportToKALDREX(fx.st));
  EXPECT_FALSE(std::filesystem::exists(fx.st.HomeDir + "/nofolder"));
  ASSERT_EQ(fx.msgs.size(), 1u);
  // Compares the start of the text alone, because the reason after the line break comes from the
  // failed write. The folder must not have been created to make the write succeed.
  EXPECT_EQ(fx.msgs[0].text.rfind("Could not write archive " + fx.st.HomeDir + "/nofolder/pack.ZIP:\r\n", 0),
            0u)
      << fx.msgs[0].text;

  // An old archive is replaced only by a complete new one.
  const std::string old = WriteAll(fx.st.HomeDir + "/old.ZIP", "old bytes");
  std::string err;
  // The one source file does not exist, so packing fails, and the archive already at that path
  // must keep its old bytes.
  EXPECT_FALSE(WriteArchive(old, "c", {{fx.W("missing.bat"), "missing.bat"}}, err));
  EXPECT_EQ(ReadAll(old), "old bytes");
}

}  // namespace

}  // namespace KX_TEST_FILE
