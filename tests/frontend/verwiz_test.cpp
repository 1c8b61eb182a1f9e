/*
 * Exercises the wizard's logic without its window: the name rules, the settings in the INI file,
 * the checks on data files and archives, and WizardFinish. A TVerWizState carries the choices in
 * and reports success in WizardDone. WizardFinish fills NewDir from the old version, from the old
 * version with updated data, or from a new aggregation given as files or as an archive. Refusals
 * return false and leave a message, which VerwizBoxes records for the tests.
 */
#include "frontend/verwiz.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundations/msgsink.h"
#include "frontend/verfixture.h"
#include "platform/zipfile.h"
#include "support/rawzip.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using namespace testutil;

// Gathers messages and questions in texts and counts the questions separately in asked, so a
// silent run can be told from one that asked. The sinks come after the members their lambdas write
// to, because members are built in order and destroyed in reverse.
struct VerwizBoxes {
  std::vector<std::string> texts;
  unsigned answer = kMbYes;
  int asked = 0;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  // the questions whose Enter answers No
  std::vector<std::string> noByDefault;
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    if (r.defaultButton == kMbNo) noByDefault.push_back(r.text);
    ++asked;
    return answer;
  }};
};

// Sorted because directory_iterator gives no fixed order. The sort compares bytes, which puts
// capitals first: DEFAULT.PRM comes before basedata.har.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(folder)) n.push_back(e.path().filename());
  std::sort(n.begin(), n.end());
  return n;
}

TEST(VerWizNames, NormalisedAndChecked) {
  // The result fits a cut to eight characters before the blanks go: "My New V" becomes "mynewv". A
  // cut to six afterwards would not fit, as the default names have seven letters and digits.
  EXPECT_EQ(NormaliseNewVersionName("My New Version"), "mynewv");
  EXPECT_EQ(NormaliseNewVersionName("  ab  "), "ab");
  struct Case {
    const char* name;
    // An empty text means that the name is accepted.
    const char* problem;
  } cases[] = {
      {"", "Version Name is blank"},
      {"1abc", "First letter of new version name must be a letter"},
      {"ab-c", "New version name must contain only letters and numbers"},
      {"base", "New version name must be different from old version name"},
      {"base2", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NewVersionNameProblem(c.name, "BASE"), c.problem) << c.name;

  TempFolder home("wizname");
  EXPECT_EQ(DefaultNewVersionName(home.Path()), "NewVer1");
  // Lower case on purpose: the search for a free number ignores case, so newver1 blocks NewVer1
  // and the next number is proposed.
  fs::create_directory(home.File("newver1"));
  EXPECT_EQ(DefaultNewVersionName(home.Path()), "NewVer2");
}

// Reads settings without an INI file, then from a partly filled one, and compares the whole file
// after writing.
TEST(VerWizSettings, DefaultsSettledAndWrittenInFull) {
  TempFolder home("wizini");
  TVerWizState w;
  w.IniPath = home.File("MRLNVWIZ.INI");
  ReadWizardSettings(w);
  EXPECT_EQ(w.FlowsFile, "??");
  EXPECT_EQ(w.ZipFile, "??");
  EXPECT_EQ(w.LocateDir, fs::temp_directory_path().string());
  EXPECT_TRUE(w.SameAgg);
  EXPECT_TRUE(w.FromZip);
  EXPECT_TRUE(w.PromptBeforeOverWrite);
  EXPECT_EQ(w.AdaptMethod, 0);

  const std::string flows = MakeHar(home.File("flows.har"), 0);
  WriteAll(w.IniPath, "[Other]\nKeep=1\n[NVWiz]\nWizFlowsFile=" + flows +
                          "\nWizSetsFile=/no/such.har\nLocateDir=/no/such\nSameAgg=0\nAdaptMethod=1\n");
  ReadWizardSettings(w);
  EXPECT_EQ(w.FlowsFile, flows);
  EXPECT_EQ(w.SetsFile, "??");
  EXPECT_EQ(w.LocateDir, fs::temp_directory_path().string());
  EXPECT_FALSE(w.SameAgg);
  EXPECT_EQ(w.AdaptMethod, 1);
  // This file does not exist either, but writing does not check: the path appears in the INI file
  // as it stands.
  w.ParmFile = "/x/p.prm";
  w.PromptBeforeOverWrite = false;
  std::string err;
  ASSERT_TRUE(WriteWizardSettings(w, err)) << err;
  // Keys already in the section keep their places and get the settled values. The four absent ones
  // are appended, and the section [Other] is left alone.
  EXPECT_EQ(ReadAll(w.IniPath),
            "[Other]\nKeep=1\n[NVWiz]\nWizFlowsFile=" + flows +
                "\nWizSetsFile=??\nLocateDir=" + fs::temp_directory_path().string() +
                "\nSameAgg=0\nAdaptMethod=1\nWizParmFile=/x/p.prm\nWizZipFile=??\nFromZip=1\n"
                "PromptBeforeOverWrite=0\n");
}

// Covers the message for each kind of refusal, and that a good file or archive passes without one.
TEST(VerWizChecks, DataFilesAndArchives) {
  TempFolder dir("wizchk");
  VerwizBoxes boxes;
  EXPECT_FALSE(CheckDataFile(dir.File("none.har")));
  EXPECT_EQ(boxes.texts.back(), "Cannot find file:\r\n" + dir.File("none.har"));
  EXPECT_FALSE(CheckDataFile(WriteAll(dir.File("text.har"), "plain text")));
  EXPECT_EQ(boxes.texts.back(), "File:" + dir.File("text.har") + "\r\nis not a HAR file");
  boxes.texts.clear();
  EXPECT_TRUE(CheckDataFile(MakeHar(dir.File("old.har"), 0, false)));
  EXPECT_TRUE(boxes.texts.empty());

  struct Case {
    std::vector<RawZipEntry> entries;
    std::string message;  // after "Zip Archive: <path>\n"; "" passes
  } cases[] = {
      {{}, "contains no files."},
      {{{"agg/BASEDATA.HAR", "1"}, {"Sets.Har", "2"}, {"x/y/Default.PRM", "3"}}, ""},
      {{{"basedata.har", "1"}, {"default.prm", "3"}}, "does not contain data file: sets.har"},
      {{{"basedata.har", "1"}, {"sets.har", "2"}, {"../default.prm", "3"}},
       "Archive entry \"../default.prm\" leads out of its folder (\"..\")"},
  };
  for (const Case& c : cases) {
    const std::string zip = WriteRawZip(dir.File("agg.zip"), c.entries);
    // Cleared in each round, so that a size of 1 means one message for this archive.
    boxes.texts.clear();
    // The expected result follows from the text: a case with an empty message must pass.
    EXPECT_EQ(CheckZipArchive(zip), c.message.empty()) << c.message;
    if (!c.message.empty()) {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], "Zip Archive: " + zip + "\r\n" + c.message);
    }
  }
  boxes.texts.clear();
  EXPECT_FALSE(CheckZipArchive(WriteAll(dir.File("no.zip"), "no archive")));
  EXPECT_EQ(boxes.texts.back(), dir.File("no.zip") + "\r\nis not a valid ZIP archive");
}

// Prepares an old version, a work folder and the two template files in home. NewDir is named but
// not created, so each test decides whether the folder exists beforehand.
class WizardFinishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.VersionsDir = home.Path();
    w.OldDir = home.File("BASE");
    w.OldName = "BASE";
    w.NewDir = home.File("nv");
    fs::create_directory(home.File("work"));
    MakeSoundVersion(w.OldDir, home.Path());
    // A backup file that copying the version must leave behind.
    MakeDated(w.OldDir + "/Default.BAK", 0);
    MakeDated(w.OldDir + "/test.exp", 0);
    MakeDated(home.File("blankver.txt"), 0, "blank version\n");
    // Ends up in the new version as ulvo.exp, in lower case.
    MakeDated(home.File("ULVO.EXP"), 0, "default experiment\n");
  }
  TempFolder home{"wizfin"};
  TVerWizState w;
};

// Uses the default choices, which copy the old version's files, over a folder that already holds
// two of them.
TEST_F(WizardFinishTest, CopyEverythingAsksBeforeOverwritingOnlyWhenSet) {
  fs::create_directory(w.NewDir);
  // Clashes with the old version's sets.har although the case differs. Together with version.txt
  // that makes the two questions expected below.
  WriteAll(w.NewDir + "/SETS.HAR", "old");
  WriteAll(w.NewDir + "/version.txt", "old");
  VerwizBoxes boxes;
  boxes.answer = kMbNo;
  // Answering No keeps the existing file but does not stop the rest, so the result is still true.
  ASSERT_TRUE(WizardFinish(w, home.Path(), home.File("work")));
  EXPECT_TRUE(w.WizardDone);
  EXPECT_EQ(boxes.asked, 2);
  EXPECT_EQ(boxes.texts[0], "Overwrite existing file?\r\n" + w.NewDir + "/SETS.HAR");
  // Enter on the overwrite question means No, which protects the existing file.
  EXPECT_EQ(boxes.noByDefault.at(0), boxes.texts[0]);
  EXPECT_EQ(ReadAll(w.NewDir + "/SETS.HAR"), "old");  // declined
  EXPECT_FALSE(fs::exists(w.NewDir + "/Default.BAK"));
  EXPECT_TRUE(fs::exists(w.NewDir + "/default.gel"));
  EXPECT_EQ(ReadAll(w.NewDir + "/ulvo.exp"), "default experiment\n");
  EXPECT_EQ(boxes.texts.back(),
            "About to switch to new version -\r\nplease wait while test simulation is performed.");
  // silently with the prompt off, keeping the dates
  w.PromptBeforeOverWrite = false;
  boxes.asked = 0;
  ASSERT_TRUE(WizardFinish(w, home.Path(), home.File("work")));
  EXPECT_EQ(boxes.asked, 0);
  // The new contents go into the file under its existing name SETS.HAR. No second file sets.har
  // appears beside it, which matters on a file system that tells case apart.
  EXPECT_EQ(ReadAll(w.NewDir + "/SETS.HAR"), ReadAll(w.OldDir + "/sets.har"));
  EXPECT_FALSE(fs::exists(w.NewDir + "/sets.har"));
  EXPECT_EQ(fs::last_write_time(w.NewDir + "/version.sli"),
            fs::last_write_time(w.OldDir + "/version.sli"));
}

// With AdaptMethod 1 the data come from gdata.upd in the work folder, and a run without that file
// must fail.
TEST_F(WizardFinishTest, UpdatedDatabaseReplacesTheBaseData) {
  w.AdaptMethod = 1;
  VerwizBoxes boxes;
  EXPECT_FALSE(WizardFinish(w, home.Path(), home.File("work")));  // no gdata.upd
  EXPECT_FALSE(w.WizardDone);
  EXPECT_EQ(boxes.texts.back(), "File \"" + home.File("work") + "/gdata.upd\" does not exist");
  MakeDated(home.File("work/gdata.upd"), 50, "updated");
  ASSERT_TRUE(WizardFinish(w, home.Path(), home.File("work")));
  // Unlike the full copy, this route carries over just these five files; default.gel, for one,
  // stays behind.
  EXPECT_EQ(Names(w.NewDir),
            (std::vector<std::string>{"basedata.har", "default.prm", "sets.har", "ulvo.exp",
                                      "version.txt"}));
  EXPECT_EQ(ReadAll(w.NewDir + "/basedata.har"), "updated");
}

// Goes through both sources of a new aggregation, each first with a refusal and then with success.
TEST_F(WizardFinishTest, NewAggregationFromFilesOrArchive) {
  w.SameAgg = false;
  w.FromZip = false;
  w.FlowsFile = MakeHar(home.File("f.har"), 0);
  w.SetsFile = MakeHar(home.File("s.har"), 0);
  w.ParmFile = home.File("missing.prm");
  VerwizBoxes boxes;
  EXPECT_FALSE(WizardFinish(w, home.Path(), home.File("work")));
  EXPECT_FALSE(w.WizardDone);
  EXPECT_EQ(boxes.texts.back(), "File \"" + w.ParmFile + "\" does not exist");
  w.ParmFile = MakeDated(home.File("p.prm"), 0);
  ASSERT_TRUE(WizardFinish(w, home.Path(), home.File("work")));
  // The chosen files are stored under fixed names: f.har becomes basedata.har, s.har becomes
  // sets.har and p.prm becomes default.prm.
  EXPECT_EQ(Names(w.NewDir), (std::vector<std::string>{"basedata.har", "default.prm", "sets.har",
                                                        "ulvo.exp", "version.txt"}));
  EXPECT_EQ(ReadAll(w.NewDir + "/version.txt"), "blank version\n");

  // from an archive: an unsafe one leaves no folder at all
  w.FromZip = true;
  // Still true from the run above, so without this reset the check after the refused archive would
  // see the old success.
  w.WizardDone = false;
  w.NewDir = home.File("fromzip");
  w.ZipFile = WriteRawZip(home.File("bad.zip"), {{"basedata.har", "1"}, {"/etc/sets.har", "2"}});
  EXPECT_FALSE(WizardFinish(w, home.Path(), home.File("work")));
  EXPECT_FALSE(w.WizardDone);
  EXPECT_FALSE(fs::exists(w.NewDir));
  EXPECT_NE(boxes.texts.back().find("\"/etc/sets.har\" has an absolute name"), std::string::npos);
  // The folder agg/ is dropped when unpacking, while the spelling of DEFAULT.PRM stays. The
  // refused run created no folder, so the same NewDir can be used again.
  w.ZipFile = WriteRawZip(home.File("agg.zip"),
                          {{"agg/basedata.har", "1"}, {"agg/sets.har", "2"}, {"DEFAULT.PRM", "3"}});
  ASSERT_TRUE(WizardFinish(w, home.Path(), home.File("work")));
  EXPECT_EQ(Names(w.NewDir), (std::vector<std::string>{"DEFAULT.PRM", "basedata.har", "sets.har",
                                                        "ulvo.exp", "version.txt"}));
  EXPECT_EQ(ReadAll(w.NewDir + "/sets.har"), "2");
}

}  // namespace

}  // namespace KX_TEST_FILE
