/*
 * Checks the table of modules from its factory values to the files on disk. Settings pass through
 * layers: factory values, then Options.ini, then the user's ini make the global table, and a
 * version's own ini is laid over that. A RunIt of 2 or an empty model name in a layer means that
 * the layer below decides. The tests build small folders with fixed file dates, load or merge the
 * tables, and compare the state and the recorded messages. The file check comes last, because it
 * settles which program file a module uses.
 */
#include "frontend/modules.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

// Writes a file and gives it a modification time of base + minutes.
void MakeDated(const std::string& path, int minutes, bool executable = false) {
  // Writing comes first, since a later write would replace the date set below. The content plays
  // no part in these tests.
  WriteAll(path, "x");
  // A fixed start keeps the dates independent of the clock. Minute 5 gives 1700000300, and a
  // negative minute gives a file older than the base.
  const std::time_t base = 1700000000;
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = base + minutes * 60;
  // Whole seconds make files of the same minute exactly equal in age, which the case "equal dates
  // pass" depends on.
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), ts, 0);
  // Changing the mode leaves the modification time alone, so this may follow the dating.
  if (executable) ::chmod(path.c_str(), 0755);
}

// Files of a stem: ext -> minutes; "exe" is the bare executable.
void MakeStem(const std::string& folder, const std::string& stem,
              const std::map<std::string, int>& files) {
  for (const auto& [ext, t] : files) {
    // The executable has no extension on disk, so its key stands for the stem itself and is also
    // the one that gets the execute permission.
    if (ext == "exe")
      MakeDated(folder + "/" + stem, t, true);
    else
      MakeDated(folder + "/" + stem + "." + ext, t);
  }
}

// A complete, current stem under both programs, with the extra files of module k.
void MakeCompleteModule(const std::string& folder, const std::string& stem, int k) {
  // Sources are dated 0, what is made from them 1, and the executable 2, so both the GSS/GST pair
  // and the AXS/AXT/EXE triple count as up to date.
  MakeStem(folder, stem,
           {{"vld", 0}, {"sti", 0}, {"axs", 1}, {"axt", 1}, {"exe", 2}, {"gss", 1}, {"gst", 1}});
  // No dot is added here as MakeStem does: the extra extensions bring their own, as in ULVO.min.
  for (const std::string& ext : ModuleExtraFiles(k)) MakeDated(folder + "/" + stem + ext, 0);
}

// Collects message texts for a test to compare. The sink's lambda holds this object's address, so
// a recorder must stay where it was made. The sink is declared after the list, so it is destroyed
// before the list it writes to.
struct ModuleRecorder {
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
};

// Modules are numbered from 1, and number 0 has an empty long name. Module 7 is the one that the
// factory table does not run.
TEST(ModuleTable, FactoryTable) {
  TModuleTable t;
  SetFactoryModules(t);
  for (int k = 1; k <= kModuleCount; ++k) {
    EXPECT_EQ(t[k].RunIt, k == 7 ? 0 : 1) << k;
    EXPECT_TRUE(t[k].InVerDir);
    EXPECT_FALSE(t[k].UsesPoldex);
    EXPECT_EQ(t[k].ModelName, ModuleName(k));
  }
  EXPECT_EQ(ModuleName(8), "ALTPAR");
  EXPECT_EQ(ModuleLongName(8), "Devurozu");
  EXPECT_EQ(ModuleLongName(0), "");
}

// An overlay entry with an empty name takes the base's name and is then sent to the program
// folder, whatever its own InVerDir says. A named entry keeps its own folder setting.
TEST(ModuleTable, MergeInheritsRunAndNameAndForcesProgramFolder) {
  TModuleTable base, over;
  SetFactoryModules(base);
  // The values are RunIt, UsesPoldex, InVerDir and ModelName, in that order. Here InVerDir is true
  // but comes out false because the name is empty.
  over[1] = {2, true, true, ""};       // inherits everything; files in program folder
  over[2] = {0, false, true, "MYSHK"};  // own settings kept
  over[3] = {2, false, false, "V3"};
  // The fields inherit separately: RunIt 1 replaces the factory's 0 although the name is still
  // inherited.
  over[7] = {1, false, true, ""};
  const TModuleTable m = MergeModuleTable(base, over);
  EXPECT_EQ(m[1].RunIt, 1);
  EXPECT_EQ(m[1].ModelName, "ULVO");
  EXPECT_FALSE(m[1].InVerDir);
  EXPECT_TRUE(m[1].UsesPoldex);  // copied from the overlay
  EXPECT_EQ(m[2].RunIt, 0);
  EXPECT_EQ(m[2].ModelName, "MYSHK");
  EXPECT_TRUE(m[2].InVerDir);
  EXPECT_EQ(m[3].RunIt, 1);
  EXPECT_EQ(m[3].ModelName, "V3");
  EXPECT_EQ(m[7].RunIt, 1);
  EXPECT_FALSE(m[7].InVerDir);
}

// Gives each test a program folder with a version folder Ver1 in it. The user's ini file is only
// named, not written, so a test that wants one must create it.
class ModuleFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    ASSERT_TRUE(home.Ok());
    st.HomeDir = home.Path();
    st.VersionDir = home.File("Ver1");
    std::filesystem::create_directory(st.VersionDir);
    st.IniFileName = home.File("Morlane.ini");
  }
  TempFolder home{"modules"};
  TMainState st;
};

// Follows single settings through the layers. RunIt of SHOCKS goes from 1 to 0 in Options.ini and
// back to 1 in the user's ini, while ULVO has no RunIt in either file and keeps the factory's 1.
TEST_F(ModuleFolders, GlobalTableFromFactoryOptionsAndUserIni) {
  WriteAll(home.File("Options.ini"),
           "[Options]\nModelName=OLD\n[ULVO]\nModelName=MAIN2\nInVerDir=0\n"
           "[SHOCKS]\nRunIt=0\n[GEELAS]\nModelName=GE\n");
  WriteAll(st.IniFileName, "[SHOCKS]\nRunIt=1\n[DECOMP]\nRunIt=0\nModelName=DEC\n");
  ModuleRecorder rec;
  LoadGlobalModules(st, st.HomeDir);
  const TModuleTable& g = st.GlobalModules;
  EXPECT_EQ(g[1].ModelName, "MAIN2");
  EXPECT_FALSE(g[1].InVerDir);
  EXPECT_EQ(g[1].RunIt, 1);
  EXPECT_EQ(g[2].RunIt, 1);  // Morlane.ini wins over Options.ini
  EXPECT_EQ(g[5].RunIt, 0);
  EXPECT_EQ(g[5].ModelName, "DEC");
  // The user's ini names a model for DECOMP but gives no InVerDir, and a missing key reads as
  // true. Without the name it would have been false.
  EXPECT_TRUE(g[5].InVerDir);
  // module 7 keeps the factory's "does not run"
  EXPECT_EQ(g[7].RunIt, 0);
  EXPECT_EQ(g[7].ModelName, "GE");
  // a section without a model name inherits the factory stem in the program folder
  EXPECT_EQ(g[4].ModelName, "UVOVOL");
  EXPECT_FALSE(g[4].InVerDir);
  EXPECT_EQ(st.MainModelName, "MAIN2");
  // ModelDir goes with module 1, whose InVerDir is 0 here.
  EXPECT_EQ(st.ModelDir, st.HomeDir);
  EXPECT_TRUE(rec.texts.empty());
}

// With no version ini, each name is empty in the version layer, so each module falls back to the
// global name and the program folder.
TEST_F(ModuleFolders, VersionWithoutIniTakesEveryModelFromProgramFolder) {
  for (int k = 1; k <= kModuleCount; ++k) MakeCompleteModule(st.HomeDir, ModuleName(k), k);
  LoadGlobalModules(st, st.HomeDir);
  ModuleRecorder rec;
  LoadVersionModules(st);
  // The streamed part is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
  for (int k = 1; k <= kModuleCount; ++k) {
    EXPECT_EQ(ModuleFolder(st, k), st.HomeDir) << k;
    EXPECT_EQ(ModuleModelName(st, k), ModuleName(k));
    EXPECT_EQ(ModuleRuns(st, k), k != 7) << k;
    // Both sets of files are valid here and the pair is preferred, which is why the program file
    // below is the GSS one. Module 7 is checked too, although it does not run.
    EXPECT_TRUE(ModuleUsesPoldex(st, k));
  }
  EXPECT_EQ(ModuleProgramFile(st, 1), st.HomeDir + "/ULVO.gss");
  EXPECT_EQ(ModuleVldFile(st, 1), st.HomeDir + "/ULVO.vld");
  EXPECT_EQ(st.ModelDir, st.HomeDir);
  // Number 0 is no module and gets plain false or empty answers.
  EXPECT_FALSE(ModuleRuns(st, 0));
  EXPECT_FALSE(ModuleUsesPoldex(st, 0));
  EXPECT_EQ(ModuleFolder(st, 0), "");
}

// SHOCKS asks for the version folder but has an empty name, so it still comes from the program
// folder. The ini's name is in mixed case, while saving writes version.ini, and loading has to
// find it.
TEST_F(ModuleFolders, VersionIniOverridesAndEmptyNameStillInherits) {
  WriteAll(st.VersionDir + "/Version.INI",
           "[ULVO]\nModelName=ulvo2\nInVerDir=1\n[SHOCKS]\nModelName=\nInVerDir=1\n"
           "[GEELAS]\nRunIt=1\n");
  LoadGlobalModules(st, st.HomeDir);
  ModuleRecorder rec;
  LoadVersionModules(st);
  EXPECT_EQ(st.MainModelName, "ulvo2");
  EXPECT_EQ(st.ModelDir, st.VersionDir);
  EXPECT_EQ(ModuleFolder(st, 1), st.VersionDir);
  EXPECT_EQ(ModuleFolder(st, 2), st.HomeDir);
  EXPECT_EQ(ModuleModelName(st, 2), "SHOCKS");
  EXPECT_TRUE(ModuleRuns(st, 7));
  // nothing is on disk: every module is reported, then the closing warning
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_EQ(rec.texts.front(),
            "Problem with  ULVO module\r\nVLD file: " + st.VersionDir + "/ulvo2\r\nMissing VLD file");
  EXPECT_EQ(rec.texts.back(),
            "Preceding problems are potentially serious - you should fix them as soon as possible");
  // the EXE is assumed when no check passed
  EXPECT_EQ(ModuleProgramFile(st, 1), st.VersionDir + "/ulvo2");
}

// "../etc" is short enough but is refused for its characters and reported. "ABCDEFGHIJ" is cut to
// eight characters without a message, hence the single text.
TEST_F(ModuleFolders, ModelNameThatIsNoShortFileNameIsIgnoredAndReported) {
  const std::string ini = home.File("bad.ini");
  WriteAll(ini, "[ULVO]\nModelName=../etc\n[SHOCKS]\nModelName=ABCDEFGHIJ\n");
  ModuleRecorder rec;
  TModuleTable t;
  ReadModuleTable(ini, t);
  EXPECT_EQ(t[1].ModelName, "");
  EXPECT_EQ(t[2].ModelName, "ABCDEFGH");  // cut to 8, then valid
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_NE(rec.texts[0].find("\"../etc\" in section [ULVO] of " + ini), std::string::npos);
  // defaults of a missing file
  ReadModuleTable(home.File("none.ini"), t);
  // The table still held ABCDEFGH from the first file, so this also shows that reading resets old
  // entries.
  for (int k = 1; k <= kModuleCount; ++k) {
    EXPECT_EQ(t[k].RunIt, 2);
    EXPECT_TRUE(t[k].InVerDir);
    EXPECT_EQ(t[k].ModelName, "");
  }
}

TEST_F(ModuleFolders, WritingKeepsOtherSectionsAndReadsBack) {
  WriteAll(st.IniFileName, "[Options]\nPlayMusic=1\n[ULVO]\nExtra=keep\nRunIt=2\n");
  TModuleTable t;
  SetFactoryModules(t);
  t[1].InVerDir = false;
  t[3].RunIt = 2;
  t[5].ModelName = "";
  st.GlobalModules = t;
  ASSERT_TRUE(SaveGlobalModules(st)) << st.ErrorText;
  const std::string text = ReadAll(st.IniFileName);
  // A backward search from position 0 can only match at the very start, so this tests the
  // beginning of the file. RunIt changes in place from 2 to 1, and the unknown key Extra stays.
  EXPECT_EQ(text.rfind("[Options]\nPlayMusic=1\n[ULVO]\nExtra=keep\nRunIt=1\n", 0), 0u) << text;
  EXPECT_NE(text.find("[ALTPAR]\nRunIt=1\nModelName=ALTPAR\nInVerDir=1\n"), std::string::npos);
  EXPECT_NE(text.find("[DECOMP]\nRunIt=1\nModelName=\nInVerDir=1\n"), std::string::npos);
  TModuleTable back;
  ReadModuleTable(st.IniFileName, back);
  for (int k = 1; k <= kModuleCount; ++k) {
    // Reading back does not merge: module 3 keeps its 2, and module 5 keeps its empty name
    // together with InVerDir true.
    EXPECT_EQ(back[k].RunIt, t[k].RunIt) << k;
    EXPECT_EQ(back[k].InVerDir, t[k].InVerDir) << k;
    EXPECT_EQ(back[k].ModelName, t[k].ModelName) << k;
  }
  st.VersionModules = t;
  ASSERT_TRUE(SaveVersionModules(st)) << st.ErrorText;
  EXPECT_TRUE(std::filesystem::exists(st.VersionDir + "/version.ini"));
  // The parent folder does not exist, so the write fails, and the error text names the writing
  // step and then its caller.
  st.VersionDir = home.File("missing/deeper");
  EXPECT_FALSE(SaveVersionModules(st));
  EXPECT_NE(st.ErrorText.find("[WriteModuleTable][SaveVersionModules]"), std::string::npos);
}

// A set counts only when complete and no older than the VLD and STI files, and the EXE may not be
// older than the AXT. In "stale pair, good triple" GSS at 2 is older than VLD at 3, but AXS and
// AXT at 3 and EXE at 4 pass.
TEST(CheckModuleFiles, CasesOverDatedFiles) {
  struct Case {
    const char* what;
    std::map<std::string, int> files;
    // The result is true when the pair or the triple is valid. One of them is enough.
    bool ok, pair, triple;
    const char* msg;
  } cases[] = {
      {"no vld", {{"sti", 0}, {"gss", 1}, {"gst", 1}}, false, false, false, "Missing VLD file"},
      {"no sti", {{"vld", 0}, {"gss", 1}, {"gst", 1}}, false, false, false, "Missing STI file"},
      {"neither", {{"vld", 0}, {"sti", 0}, {"gss", 1}, {"axs", 1}, {"exe", 1}}, false, false,
       false, "Neither AXS/AXT/EXE nor GSS/GST files are present"},
      {"equal dates pass", {{"vld", 5}, {"sti", 5}, {"gss", 5}, {"gst", 5}}, true, true, false,
       "?"},
      {"gss older than sti", {{"vld", 0}, {"sti", 5}, {"gss", 4}, {"gst", 6}}, false, false,
       false, "Need to run VELDO and/or HUBRIC to bring AXS/AXT/EXE or GSS/GST files up-to-date"},
      {"triple only", {{"vld", 0}, {"sti", 1}, {"axs", 2}, {"axt", 2}, {"exe", 2}}, true, false,
       true, "?"},
      {"exe older than axt",
       {{"vld", 0}, {"sti", 0}, {"axs", 2}, {"axt", 3}, {"exe", 2}}, false, false, false,
       "Need to run VELDO and/or HUBRIC to bring AXS/AXT/EXE or GSS/GST files up-to-date"},
      {"stale pair, good triple",
       {{"vld", 3}, {"sti", 0}, {"gss", 2}, {"gst", 4}, {"axs", 3}, {"axt", 3}, {"exe", 4}},
       true, false, true, "?"},
      {"both valid",
       {{"vld", 0}, {"sti", 0}, {"gss", 1}, {"gst", 1}, {"axs", 1}, {"axt", 1}, {"exe", 1}},
       true, true, true, "?"},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one case's files from completing the next one's set.
    TempFolder dir("chkmod");
    MakeStem(dir.Path(), "model", c.files);
    // Starting from the opposite of the expected values catches a check that leaves them unset.
    bool pair = !c.pair, triple = !c.triple;
    std::string msg;
    // the stem is found whatever its case
    EXPECT_EQ(CheckModuleFiles(dir.Path(), "MODEL", pair, triple, msg), c.ok) << c.what;
    EXPECT_EQ(pair, c.pair) << c.what;
    EXPECT_EQ(triple, c.triple) << c.what;
    // The text starts empty, so the "?" of a successful case is set by the check itself.
    EXPECT_EQ(msg, c.msg) << c.what;
  }
}

TEST_F(ModuleFolders, CheckReportsModulesThatDoNotRunAndMissingExtras) {
  for (int k = 1; k <= kModuleCount; ++k) MakeCompleteModule(st.HomeDir, ModuleName(k), k);
  std::filesystem::remove(st.HomeDir + "/ULVO.min");
  std::filesystem::remove(st.HomeDir + "/ULVO.clp");
  // module 7 does not run but its stale pair is still found; its triple is used
  MakeDated(st.HomeDir + "/GEELAS.gss", -10);
  // module 2: only the triple
  std::filesystem::remove(st.HomeDir + "/SHOCKS.gss");
  LoadGlobalModules(st, st.HomeDir);
  // Entries with RunIt 2 and an empty name inherit everything, so only module 8 differs from the
  // global table.
  st.VersionModules = TModuleTable{};
  for (auto& r : st.VersionModules) r.RunIt = 2;
  st.VersionModules[8].RunIt = 0;
  st.VersionModules[8].ModelName = "ALT";
  st.VersionModules[8].InVerDir = true;
  // The version table was filled by hand, so it has to be merged before the check can see it.
  ApplyVersionModules(st);
  ModuleRecorder rec;
  EXPECT_FALSE(CheckModules(st));
  // Two module problems and the closing warning. Stale or missing pairs of modules 2 and 7 give no
  // message, since their triples are valid.
  ASSERT_EQ(rec.texts.size(), 3u);
  EXPECT_EQ(rec.texts[0], "Problem with  ULVO module\r\nMissing extra files:\r\n  " + st.HomeDir +
                              "/ULVO.min  " + st.HomeDir + "/ULVO.clp");
  EXPECT_EQ(rec.texts[1], "Problem with  ALTPAR module\r\nVLD file: " + st.VersionDir +
                              "/ALT\r\nMissing VLD file");
  // Missing extra files are reported but do not rule out the valid pair.
  EXPECT_TRUE(ModuleUsesPoldex(st, 1));
  EXPECT_FALSE(ModuleUsesPoldex(st, 2));
  EXPECT_EQ(ModuleProgramFile(st, 2), st.HomeDir + "/SHOCKS");
  EXPECT_FALSE(ModuleUsesPoldex(st, 7));
  EXPECT_FALSE(ModuleUsesPoldex(st, 8));
  // a re-apply forgets the check until it runs again
  ApplyVersionModules(st);
  EXPECT_FALSE(ModuleUsesPoldex(st, 1));
}

}  // namespace

}  // namespace KX_TEST_FILE
