// Start-up checks, halts, vital lists, fonts, preferences, version loading and
// the window's guards, without a window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/checkver.h"
#include "frontend/guards.h"
#include "frontend/mainform.h"
#include "frontend/mainstate.h"
#include "frontend/modules.h"
#include "frontend/prefs.h"
#include "frontend/smallwin.h"
#include "frontend/versions.h"
#include "frontend/workfiles.h"
#include "platform/inifile.h"
#include "support/otheruser.h"
#include "support/readonly.h"
#include "support/solfixture.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

// Thrown by the halt hook that Recorder installs, so the code after a halt does not run and the
// exit code survives. HaltCode catches it; thrown outside HaltCode it leaves the test body as an
// uncaught exception and fails that test.
struct Halted {
  int code;
};

// Records every box and question; a halt unwinds as an exception.
class Recorder {
 public:
  // Boxes and questions go into one list in the order they appear, so texts.back() is the last
  // thing the user would have seen. The sinks and the hook capture this object, so they may be
  // active only while it lives.
  Recorder()
      : msgs_([this](const MsgRequest& r) { texts.push_back(r.text); }),
        asks_([this](const AskRequest& r) {
          texts.push_back(r.text);
          buttons = r.buttons;
          return answer;
        }) {
    prevHalt_ = SetHaltHook([](int code) { throw Halted{code}; });
  }
  // The earlier halt hook goes back first, while the object is whole; the two sinks are destroyed
  // after this body.
  ~Recorder() { SetHaltHook(prevHalt_); }
  // Matches the beginning of a text only: rfind with position 0 looks nowhere else. "Cannot find
  // file:\r\n" therefore matches whatever file follows it, and a phrase from the middle of a box
  // is not found.
  bool Saw(const std::string& start) const {
    for (const auto& t : texts)
      if (t.rfind(start, 0) == 0) return true;
    return false;
  }
  // Uses the same prefix match as Saw; each comparison adds 1 or 0.
  int Count(const std::string& start) const {
    int n = 0;
    for (const auto& t : texts) n += t.rfind(start, 0) == 0;
    return n;
  }
  std::vector<std::string> texts;
  // The reply given to each question as it is asked, so a test must set it before the call that
  // asks.
  unsigned answer = kMbOK;
  unsigned buttons = 0;  // of the last question

 private:
  // Declared after the list, answer and buttons that the sinks use: members are built in order and
  // destroyed in reverse, so the sinks never outlive what they write to.
  ScopedMessageSink msgs_;
  ScopedAskSink asks_;
  HaltHook prevHalt_;
};

// The temporary-folder variables that start-up points at its work folder,
// restored afterwards so later temporary folders are made where they were.
class EnvGuard {
 public:
  // Values are copied into strings because the pointer from getenv may not survive a later setenv.
  // The flag tells a variable that was unset from one set to nothing, as both are stored as an
  // empty string.
  EnvGuard() {
    for (const char* n : kNames) {
      const char* v = std::getenv(n);
      saved_.emplace_back(v ? v : "", v != nullptr);
    }
  }
  ~EnvGuard() {
    // saved_ was filled in the order of kNames, so one index serves both.
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i].second)
        ::setenv(kNames[i], saved_[i].first.c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"TMP", "TEMP", "ZKTEMP", "TMPDIR"};
  std::vector<std::pair<std::string, bool>> saved_;
};

// The path is normalised because the tests compare it as text with paths that start-up builds and
// shows. An existing folder is accepted.
std::string MakeHome(const TempFolder& t, const std::string& name) {
  const std::string h = fs::path(t.File(name)).lexically_normal().string();
  fs::create_directories(h);
  return h;
}

using testutil::ReadOnlyScope;

// Gives the code of the halt, or -1 when the call returned normally; the tests here expect 1 from
// a fatal start. Other exceptions pass through.
int HaltCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const Halted& h) {
    return h.code;
  }
  return -1;
}

TEST(StartupChecks, FolderNamesCommandInterpreterAndTemporaryFolders) {
  EnvGuard env;
  TempFolder t("ms");
  Recorder rec;
  {
    // Each block has its own state, so nothing set by one start can help the next one pass.
    TMainState s;
    const std::string home = MakeHome(t, "a b");
    // With the third argument empty, the home folder comes from the program's path: ".../a
    // b/morlane" gives ".../a b". Other tests pass the folder itself and leave the path empty. A
    // space only warns, so the start goes on and makes the work folder.
    EXPECT_EQ(HaltCode([&] { StartupChecks(s, home + "/morlane", "", "/bin/kxcmd"); }), -1);
    EXPECT_TRUE(rec.Saw("Warning:\r\nMorlane directory name contains spaces:\r\n" + home));
    EXPECT_EQ(s.WorkDir, home + "/work");
    EXPECT_TRUE(fs::is_directory(s.WorkDir));
  }
  {
    TMainState s;
    const std::string home = MakeHome(t, "p%c");
    rec.texts.clear();
    // A percent sign is fatal where a space is not. The box with the details comes earlier, hence
    // Saw, and the closing summary is the last one, hence back().
    EXPECT_EQ(HaltCode([&] { StartupChecks(s, home + "/morlane", "", "/bin/kxcmd"); }), 1);
    EXPECT_TRUE(rec.Saw("Fatal Error:\r\nMorlane directory name contains % symbol:"));
    EXPECT_EQ(rec.texts.back(), "Program will be halted due to fatal errors.");
  }
  {
    TMainState s;
    rec.texts.clear();
    const std::string home = MakeHome(t, "nocmd");
    // An empty fourth argument means that no batch runner was found. Here the last box is the
    // explanation itself.
    EXPECT_EQ(HaltCode([&] { StartupChecks(s, home + "/morlane", "", ""); }), 1);
    // Where kxcmd was looked for and what to do, not a Windows variable.
    EXPECT_EQ(rec.texts.back(), "The suite's batch runner, kxcmd, is neither in " + home +
                                    " nor along PATH: batch files cannot be run from here.\nPut kxcmd back in " +
                                    home + " (install the suite there again), or add the folder that holds it to "
                                    "PATH, and start the program again.");
  }
}

// A folder the start cannot write in is named with the system's reason, as
// a second user of a shared copy meets it: the program folder or the work
// folder another user's (755), or the work folder's name taken by a file.
TEST(StartupChecks, AFolderThatRefusesItsTestFileIsNamedWithTheReason) {
  // The modes below refuse only somebody who is neither the owner nor root, so the test has to be
  // able to switch users, and is skipped with the reason where it cannot.
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  const uid_t other = 65534;
  EnvGuard env;
  TempFolder t("ms");
  ::chmod(t.Path().c_str(), 0777);
  // The temporary folder above is open to everyone, so a refusal can come only from the folders
  // that a case sets up.
  struct Case {
    const char* name;
    mode_t home;       // root's program folder
    bool workIsFile;   // a file where the work folder goes
    std::string problem, subject;  // subject: "{home}" the program folder
  };
  // Taken from the system, not spelled out, so the expected text has the same wording as the
  // message.
  const std::string denied = std::strerror(EACCES);
  // Each case gets one step further. A 0755 home refuses the test file; a 0777 home lets the start
  // reach a 0755 work folder, which refuses its own; in the last, a plain file holds the name, and
  // a path that leads through a file gives ENOTDIR.
  const Case cases[] = {
      {"program folder", 0755, false, "Cannot create test file in Morlane folder: ", "{home}: " + denied},
      {"work folder", 0777, false, "Cannot create test file in work folder: ", "{home}/work: " + denied},
      {"work is a file", 0777, true, "Cannot create work folder: ", "{home}/work: " + std::string(std::strerror(ENOTDIR))},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new folder (h1, h2, h3), so modes and leftovers do not carry over.
    const std::string home = MakeHome(t, "h" + std::to_string(++n));
    ::chmod(home.c_str(), c.home);
    if (c.workIsFile) {
      WriteAll(home + "/work", "");
    } else {
      fs::create_directories(home + "/work");
      ::chmod((home + "/work").c_str(), 0755);
    }
    Recorder rec;
    TMainState s;
    int code = 0;
    {
      // The order matters both ways. The group changes while the user is still root, because
      // afterwards the right to change it is gone; on the way back the user is restored first to
      // regain that right. Only the effective ids change, which is what makes the return possible.
      // As a destructor it also runs when an exception passes.
      struct AsUser {
        AsUser() { EXPECT_TRUE(::setegid(other) == 0 && ::seteuid(other) == 0); }
        ~AsUser() { EXPECT_TRUE(::seteuid(0) == 0 && ::setegid(0) == 0); }
      } as;
      code = HaltCode([&] { StartupChecks(s, "", home, "/bin/kxcmd"); });
    }
    EXPECT_EQ(code, 1);
    // Fills in the real folder for the 6 characters of "{home}": "{home}/work: reason" becomes the
    // home path followed by "/work: reason".
    std::string subject = c.subject;
    subject.replace(subject.find("{home}"), 6, home);
    EXPECT_TRUE(rec.Saw("Fatal Error:\r\n" + c.problem + "\r\n" + subject +
                        "\r\nPlease ensure that Morlane is installed in a folder where you have write access.\r\n"
                        "Click Help for more information."))
        << ::testing::PrintToString(rec.texts);
  }
}

TEST(StartupChecks, PathLengthLimitIsThirtyCharacters) {
  // "/proc/self/cwd/" + padding: a home of exactly 30 passes, 31 warns. The
  // name leads into a folder of the test's own, its current one meanwhile.
  TempFolder t("len");
  const fs::path before = fs::current_path();
  fs::current_path(t.Path());
  for (int len : {30, 31}) {
    // Inside the loop, so the second start does not inherit variables that point at the first
    // one's work folder.
    EnvGuard env;
    // The prefix has 15 characters, so a length of 30 gets 15 letters and 31 gets 16. The path
    // goes through the link to the current folder, so its length does not depend on where
    // temporary folders are made.
    const std::string home = "/proc/self/cwd/" + std::string(static_cast<std::size_t>(len - 15), 'm');
    fs::create_directories(home);
    Recorder rec;
    TMainState s;
    // Called without HaltCode: a name that is too long is only warned about, and a halt here would
    // fail the test.
    StartupChecks(s, "", home, "/bin/kxcmd");
    EXPECT_EQ(s.HomeDir.size(), static_cast<std::size_t>(len));
    EXPECT_EQ(rec.Saw("Warning:\r\nMorlane directory name is too long:"), len == 31) << len;
  }
  // Goes back before the temporary folder is removed, so the process is not left standing in a
  // deleted folder.
  fs::current_path(before);
}

// TMP starts with a value and ZKTEMP without one, to show both outcomes: the old TMP is kept as
// ORIGINAL_TMP, while no ORIGINAL_ZKTEMP appears. That name is cleared beforehand because EnvGuard
// does not cover the ORIGINAL_ names, and an inherited value would spoil the null check.
TEST(StartupChecks, TemporaryVariablesPointAtWorkAndKeepOriginals) {
  EnvGuard env;
  TempFolder t("ms");
  Recorder rec;
  ::setenv("TMP", "/var/tmp/earlier", 1);
  ::unsetenv("ZKTEMP");
  ::unsetenv("ORIGINAL_ZKTEMP");
  TMainState s;
  StartupChecks(s, "", MakeHome(t, "home"), "/bin/kxcmd");
  EXPECT_EQ(std::string(std::getenv("TMP")), s.WorkDir);
  EXPECT_EQ(std::string(std::getenv("ZKTEMP")), s.WorkDir);
  EXPECT_EQ(std::string(std::getenv("TMPDIR")), s.WorkDir);
  EXPECT_EQ(std::string(std::getenv("ORIGINAL_TMP")), "/var/tmp/earlier");
  EXPECT_EQ(std::getenv("ORIGINAL_ZKTEMP"), nullptr);
}

// Checks both steps for each screen height, the base value and the font height that goes with it;
// 1200, for example, gives 16 and 22. The rows for 500 and 480 are equal: the size no longer
// shrinks between them.
TEST(Fonts, BaseHeightByScreenHeight) {
  struct Case {
    int screen, base, height;
  } cases[] = {{1400, 18, 25}, {1200, 16, 22}, {1024, 15, 21}, {850, 14, 20},
               {768, 13, 18},  {500, 12, 17},  {480, 12, 17}};
  for (const auto& c : cases) {
    EXPECT_EQ(FontBaseValue(c.screen), c.base) << c.screen;
    EXPECT_EQ(BaseFontHeightFor(c.screen), c.height) << c.screen;
  }
}

TEST(VitalFiles, EveryMissingFileIsNamedBeforeTheHalt) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s;
  // The blank line is skipped and the blanks in " b . txt " are dropped, giving b.txt. Of the four
  // names only c.txt exists, so a, b and d make the three boxes counted below.
  WriteAll(t.File("vital.fil"), "a.txt\n\n b . txt \nc.txt\nd.txt\n");
  WriteAll(t.File("c.txt"), "x");
  EXPECT_EQ(HaltCode([&] { CheckVitalFilesExist(s, t.Path(), "vital.fil"); }), 1);
  EXPECT_EQ(rec.Count("Cannot find file:\r\n"), 3);
  EXPECT_TRUE(rec.Saw("Cannot find file:\r\n" + t.File("b.txt")));
  EXPECT_EQ(s.ErrorText, "Program files are missing !");

  rec.texts.clear();
  // The same files are missing, but developer mode turns the halt into a warning and the call
  // returns.
  s.DeveloperMode = true;
  EXPECT_EQ(HaltCode([&] { CheckVitalFilesExist(s, t.Path(), "vital.fil"); }), -1);
  EXPECT_TRUE(rec.Saw("Program files are missing !\r\nContinue at Developers risk"));

  rec.texts.clear();
  // Here the list itself is absent, which gives a single box and no halt. Developer mode is still
  // on from the step above.
  CheckVitalFilesExist(s, t.Path(), "vital2.fil");
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0], "Missing file:\r\nvital2.fil\r\nPlease reinstall program");
}

// ---- Preferences -----------------------------------------------------------------

TMainState PrefsState(const TempFolder& t) {
  // Only fills in paths: neither the ini file nor the work folder is created here. VersionState
  // builds on this and makes the work folder.
  TMainState s;
  s.HomeDir = s.IniDir = t.Path();
  s.IniFileName = t.File("Morlane.ini");
  s.WorkDir = t.File("work");
  return s;
}

TEST(Prefs, OptionsIniDefaultsAndOverrides) {
  TempFolder t("ms");
  {
    TMainState s = PrefsState(t);
    ReadOptionsIni(s);  // no Options.ini: start values
    EXPECT_FALSE(s.ShowAccSum);
    EXPECT_FALSE(s.SuggestSaveExp);
    EXPECT_EQ(s.MainModelName, "ULVO");
  }
  // ShowAccSum and SuggestSaveExp are left out on purpose. They are true below although no key
  // names them, while without the file they stay false, so the file's presence alone changes their
  // start value.
  WriteAll(t.File("Options.ini"), "[Options]\nPlayMusic=1\nUlvoName=ABCDEFGHIJ\nSensitive=0\n");
  WriteAll(t.File("Morlane.ini"), "[Options]\nPlayMusic=0\n");
  TMainState s = PrefsState(t);
  ReadOptionsIni(s);
  EXPECT_TRUE(s.PlayMusic);
  EXPECT_TRUE(s.ShowAccSum);
  EXPECT_TRUE(s.SuggestSaveExp);
  EXPECT_FALSE(s.Sensitive);
  // The name is cut to eight characters.
  EXPECT_EQ(s.MainModelName, "ABCDEFGH");
  // False reads, true writes. Preferences are read after the options, and a key replaces only its
  // own value: PlayMusic goes from 1 to 0, while SuggestSaveExp, absent from this file, keeps what
  // the options gave.
  ReadWritePrefs(s, false);
  EXPECT_FALSE(s.PlayMusic);  // Morlane.ini wins
  EXPECT_TRUE(s.SuggestSaveExp);
  EXPECT_EQ(s.ChosenEd, 2);
}

TEST(Prefs, RememberedVersionDefaultExperimentsAndPaths) {
  TempFolder t("ms");
  fs::create_directories(t.File("BETA"));
  WriteAll(t.File("mypoldex"), "#!/bin/sh\n");
  fs::permissions(t.File("mypoldex"), fs::perms::owner_all);
  // The version is named in lower case although its folder is BETA. One program path exists and
  // the other does not, and one remembered experiment belongs to a version without a folder.
  WriteAll(t.File("Morlane.ini"),
           "[Prefs]\nDefVer=beta\nPoldexExe=" + t.File("mypoldex") + "\nOrvaneExe=" +
               t.File("gone") + "\nChosenEd=1\n[DefaultExp]\nBETA=tariff\nGONE=old\n");
  TMainState s = PrefsState(t);
  // Reading tidies up as well: a path to a missing program is dropped, and the DefaultExp entry of
  // the vanished version is removed from the file on disk, which is why the file is read again
  // below.
  ReadWritePrefs(s, false);
  EXPECT_EQ(s.VersionDir, t.File("BETA"));
  EXPECT_EQ(s.PoldexPath, t.File("mypoldex"));
  EXPECT_EQ(s.OrvanePath, "");
  const std::string ini = ReadAll(t.File("Morlane.ini"));
  EXPECT_EQ(ini.find("GONE"), std::string::npos);
  EXPECT_NE(ini.find("BETA=tariff"), std::string::npos);

  // Writing: a chosen editor without a path falls back to the built-in one;
  // a copy of a program outside the package search is kept in full.
  ASSERT_TRUE(ReadWritePrefs(s, true));
  // A new reader opened after the save, so the checks see what is on disk.
  IniFile back(t.File("Morlane.ini"));
  EXPECT_FALSE(fs::exists(t.File("Morlane.ini.lock")));  // the save's lock is gone with it
  EXPECT_EQ(back.ReadString("Prefs", "DefVer", "?"), "BETA");
  EXPECT_EQ(back.ReadString("Prefs", "PoldexExe", "?"), t.File("mypoldex"));
  EXPECT_EQ(back.ReadInteger("Prefs", "ChosenEd", -1), 0);

  // A program the package search finds anyway is written back empty.
  ::setenv("ZKDIR", t.Path().c_str(), 1);
  // ZKDIR puts the temporary folder, and with it mypoldex, on the package search for this save
  // only.
  ASSERT_TRUE(ReadWritePrefs(s, true));
  ::unsetenv("ZKDIR");
  IniFile again(t.File("Morlane.ini"));
  EXPECT_EQ(again.ReadString("Prefs", "PoldexExe", "?"), "");
}

// Works from the weakest choice to the strongest: an empty folder gives no path, then the first
// file by name (A.exp, although b.exp was written first), then default.exp, and above all the
// remembered one.
TEST(Prefs, FindDefaultExperimentOrder) {
  TempFolder t("ms");
  TMainState s = PrefsState(t);
  const std::string v = MakeHome(t, "V1");
  std::string path;
  FindDefaultExperiment(s, v, path);
  EXPECT_EQ(path, "");
  WriteAll(v + "/b.exp", "");
  WriteAll(v + "/A.exp", "");
  FindDefaultExperiment(s, v, path);
  EXPECT_EQ(path, v + "/A.exp");
  WriteAll(v + "/default.exp", "");
  FindDefaultExperiment(s, v, path);
  EXPECT_EQ(path, v + "/default.exp");
  // The folder in this path is not the version's, yet the result lies in the version: only the
  // file name is remembered.
  std::string name = "/somewhere/b.exp";
  DefaultExpIni(s, true, v, name);
  FindDefaultExperiment(s, v, path);
  EXPECT_EQ(path, v + "/b.exp");
}

// ---- Versions ---------------------------------------------------------------------

void WriteSets(const std::string& path, const std::vector<std::string>& regions) {
  // Writes a header array file with one text header, H1, holding the region names. The ASSERT
  // leaves only this helper; the test is marked as failed but its caller carries on.
  kxtest::HarSpec spec;
  spec.Text("H1", regions);
  std::string err;
  ASSERT_TRUE(spec.Write(path, err)) << err;
}

// Ages count from one moment, so equal ages give equal dates.
void SetAge(const std::string& path, int secondsAgo) {
  // Set once, at the first call in the process. A larger age means an older file, and a file that
  // was just written counts as newer than one aged here.
  static const auto base = fs::file_time_type::clock::now();
  fs::last_write_time(path, base - std::chrono::seconds(secondsAgo));
}

// A program folder with one version "name" that loads cleanly.
void MakeVersion(const TempFolder& t, const std::string& name,
                 const std::vector<std::string>& regions) {
  const std::string v = t.File(name);
  fs::create_directories(v);
  WriteAll(v + "/version.txt", "A test version\n");
  WriteSets(v + "/sets.har", regions);
  WriteSets(v + "/basedata.har", {"x"});
  WriteAll(v + "/default.exp", "! default\n");
  // Written after basedata.har, so no shock file predates the flows data and a new version is not
  // taken for stale.
  for (const char* shk : kTaxShockFiles) WriteAll(v + "/" + shk, "! shock\n");
}

TMainState VersionState(const TempFolder& t) {
  TMainState s = PrefsState(t);
  s.ModelDir = t.Path();
  fs::create_directories(s.WorkDir);
  // This line ends in CR LF and the next in LF alone; the load test expects the CMFSTART made from
  // it to have plain LF throughout.
  WriteAll(t.File("CMFSTART.DEF"), "! start\r\nlog file = yes;\n");
  WriteAll(t.File("ULVO.clp"), "exogenous pop;\n");
  // Comes last, when the global files above are in place. The text of ULVO.clp turns up again in
  // the closure the load test checks.
  LoadGlobalModules(s, s.HomeDir);
  return s;
}

TEST(Versions, FirstVersionAndBadNames) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  std::string name, err;
  // Finding no version is not a failure: the call succeeds with an empty name and a box.
  ASSERT_TRUE(GetFirstVersion(s, name, err));
  EXPECT_EQ(name, "");
  EXPECT_TRUE(rec.Saw("Could not find any version subdirectories"));

  MakeVersion(t, "beta", {"a", "ROW"});
  MakeVersion(t, "ALPHA", {"a", "ROW"});
  MakeVersion(t, "has blank", {"a"});
  // An empty name asks for the first version by name, so ALPHA wins although beta was made
  // earlier. A name that is given is kept if its folder exists, and comes back in capitals.
  ASSERT_TRUE(GetFirstVersion(s, name, err));
  EXPECT_EQ(name, "ALPHA");
  name = "beta";
  ASSERT_TRUE(GetFirstVersion(s, name, err));
  EXPECT_EQ(name, "BETA");

  rec.texts.clear();
  WarnBadVersionNames(s);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_TRUE(rec.Saw("There appears to be a version folder with an invalid name.\r\n"
                      "Folder \"has blank\"\r\nProblem: "));
  rec.texts.clear();
  // The folder does exist; the load is refused for its name alone, before VersionDir is set.
  EXPECT_FALSE(LoadVersion(s, "HAS BLANK", false));
  EXPECT_TRUE(rec.Saw("Bad Version Name  \"HAS BLANK\"\r\n"));
  EXPECT_EQ(s.ErrorText, "Bad Version Name");
  EXPECT_EQ(s.VersionDir, "");
}

TEST(Versions, LoadWritesClosureAndCmfstartAndChoosesExperiment) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "beta", {"eu", "Row", "usa"});
  // A file the last run made, and one the user keeps in the work folder.
  BeginRunFiles(s);
  // Written between BeginRunFiles and EndRunFiles, so it counts as the run's own. The next file
  // comes after the end and is therefore the user's, which the load must leave alone.
  WriteAll(s.WorkDir + "/old.job", "x");
  EndRunFiles(s);
  WriteAll(s.WorkDir + "/kept.sl4", "mine");
  std::string loaded;
  // The hooks take the window's place and note what it would have been told to open or show.
  s.Hooks.LoadExperiment = [&](TMainState&, const std::string& p) { loaded = p; };
  std::vector<std::string> shown;
  s.Hooks.ShowVersionText = [&](const std::vector<std::string>& l, bool) { shown = l; };
  ASSERT_TRUE(LoadVersion(s, "BETA", false)) << s.ErrorText;
  // BETA was asked for, but the path keeps the spelling of the folder on disk.
  EXPECT_EQ(s.VersionDir, t.File("beta"));
  EXPECT_TRUE(s.VersionWritable);
  EXPECT_FALSE(fs::exists(s.WorkDir + "/old.job"));
  EXPECT_TRUE(fs::exists(s.WorkDir + "/kept.sl4"));
  EXPECT_EQ(loaded, t.File("beta/default.exp"));
  EXPECT_EQ(shown, std::vector<std::string>{"A test version"});
  EXPECT_EQ(s.ParamStem, "Default");
  EXPECT_FALSE(s.FirstVersionLoad);
  // Without an SLI file the user is told; the slack region is the last "ROW".
  EXPECT_TRUE(rec.Saw("Obsolete or missing SLI file\r\n"));
  // Of eu, Row and usa, Row is matched regardless of case and becomes the slack region, written
  // last. The others get a dtbalr line each in their own order, after the text from ULVO.clp.
  EXPECT_EQ(ReadAll(t.File("beta/devurozu.cls")),
            "! closure for DEVUROZU simulation\nexogenous pop;\ndtbalr(\"eu\")\n"
            "dtbalr(\"usa\")\ncgdslack(\"Row\");\nRest endogenous;\n");
  EXPECT_EQ(ReadAll(t.File("beta/CMFSTART")), "! start\nlog file = yes;\n");
}

TEST(Versions, SlackRegionIsTheLastWhenNoRow) {
  // With no region called ROW the third and last, c, takes the slack. The empty first list leaves
  // out the closure text.
  EXPECT_EQ(DevurozuClosureText({}, {"a", "b", "c"}, 3),
            "! closure for DEVUROZU simulation\ndtbalr(\"a\")\ndtbalr(\"b\")\n"
            "cgdslack(\"c\");\nRest endogenous;\n");
}

// Goes through three depths of damage: sets.har is absent, then present but not a header array
// file, then readable but without H1. Each has its own message, and a halt in any of them would
// fail the test, as none is wrapped in HaltCode.
TEST(Versions, MissingOrWrongVitalFilesFailTheLoad) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a", "row"});
  fs::remove(t.File("V1/sets.har"));
  EXPECT_FALSE(LoadVersion(s, "V1", false));
  EXPECT_TRUE(rec.Saw("Cannot find file:\r\n" + t.File("V1/sets.har")));
  EXPECT_TRUE(rec.Saw("Vital files are missing or defective in the version directory:\r\n"));
  EXPECT_EQ(s.VersionDir, "");

  rec.texts.clear();
  WriteAll(t.File("V1/sets.har"), "just some text\n");
  EXPECT_FALSE(LoadVersion(s, "V1", false));
  EXPECT_TRUE(rec.Saw("Morlane cannot use the following file:\r\n" + t.File("V1/sets.har")));

  // A sets file without "H1" fails the load without halting.
  rec.texts.clear();
  kxtest::HarSpec other;
  other.Text("H2", {"x"});
  std::string err;
  ASSERT_TRUE(other.Write(t.File("V1/sets.har"), err));
  EXPECT_FALSE(LoadVersion(s, "V1", false));
  EXPECT_TRUE(rec.Saw("Problem with sets file\r\n" + t.File("V1") + "/sets.har"));
  EXPECT_EQ(s.VersionDir, "");
}

TEST(Versions, StaleFilesAreStrictlyOlder) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a", "row"});
  const std::string v = t.File("V1");
  // Everything gets age 100 except to.shk at 101, so one second separates the stale file from
  // those that merely share the date.
  for (const char* shk : kTaxShockFiles) SetAge(v + "/" + shk, 100);
  SetAge(v + "/basedata.har", 100);
  SetAge(v + "/to.shk", 101);  // one second older
  std::string msg;
  EXPECT_FALSE(CheckShockFiles(v, msg));
  EXPECT_EQ(msg, "Shock file : " + v + "/to.shk\r\npredates flows file: " + v + "/basedata.har");
  DeleteStaleVersionFiles(s, v);
  EXPECT_FALSE(fs::exists(v + "/to.shk"));
  EXPECT_TRUE(fs::exists(v + "/txs.shk"));  // same date stays
  EXPECT_FALSE(CheckShockFiles(v, msg));
  EXPECT_EQ(msg, "Cannot find file:\r\n" + v + "/to.shk");
  WriteAll(v + "/to.shk", "");
  // Moved back to exactly the age of basedata.har: an equal date passes the check.
  SetAge(v + "/to.shk", 100);
  EXPECT_TRUE(CheckShockFiles(v, msg));
  EXPECT_EQ(msg, "");
}

TEST(Versions, ReadOnlyVersionLoadsWithOneNoticeAndWritesNothing) {
  TempFolder t("ms");
  Recorder rec;
  std::vector<std::string> notices;
  // These sinks capture a local list, so they must be cleared on every way out of the test, the
  // skip included.
  SetTempMessageSinks(
      [&](const std::string& text, const std::string& title, int ms) {
        notices.push_back(title + "|" + text + "|" + std::to_string(ms));
      },
      [] {});
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a", "row"});
  // A writable version would lose this file, so its survival shows that the load deletes nothing
  // here.
  SetAge(t.File("V1/to.shk"), 500);  // stale, but must stay
  {
    ReadOnlyScope ro(t.File("V1"));
    if (!ro.Ok()) {
      SetTempMessageSinks(nullptr, nullptr);
      GTEST_SKIP() << "cannot make a folder read-only here";
    }
    ASSERT_TRUE(LoadVersion(s, "V1", false));
    EXPECT_FALSE(s.VersionWritable);
    // Loaded twice on purpose: the single entry in notices shows that the warning is not repeated.
    ASSERT_TRUE(LoadVersion(s, "V1", false));
  }
  SetTempMessageSinks(nullptr, nullptr);
  ASSERT_EQ(notices.size(), 1u);
  // Mode bits do not stop root, so under root the refusal is expected as EPERM; an ordinary user
  // gets EACCES.
  EXPECT_EQ(notices[0],
            "Warning|You are not able to create or modify version files: certain features will be "
            "unavailable.\r\n" + t.File("V1") + ": " + std::strerror(::geteuid() == 0 ? EPERM : EACCES) + "|4000");
  EXPECT_FALSE(fs::exists(t.File("V1/devurozu.cls")));
  EXPECT_FALSE(fs::exists(t.File("V1/CMFSTART")));
  EXPECT_TRUE(fs::exists(t.File("V1/to.shk")));
}

TEST(Versions, SliFileIsReadOrWarnedAbout) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a", "row"});
  fs::copy_file(std::string(KX_FIXTURES_DIR) + "/sli/full.sli", t.File("V1/version.sli"));
  ASSERT_TRUE(LoadVersion(s, "V1", false));
  EXPECT_FALSE(rec.Saw("Obsolete or missing SLI file"));
  EXPECT_GT(s.SolInfo.NKalVar, 0);
  // Unreadable, or plain text without variables: treated like a missing one.
  for (const char* text : {"#SETS\nnonsense\n", "Notes on this version\nnothing else\n", ""}) {
    WriteAll(t.File("V1/version.sli"), text);
    rec.texts.clear();
    ASSERT_TRUE(LoadVersion(s, "V1", false));
    EXPECT_TRUE(rec.Saw("Obsolete or missing SLI file")) << text;
    EXPECT_EQ(s.SolInfo.NKalVar, 0) << text;
  }
  // Right after the new-version wizard nothing is said.
  rec.texts.clear();
  // The third argument marks a load straight after the wizard. The SLI file is still the empty one
  // from the loop; only the message is left out.
  ASSERT_TRUE(LoadVersion(s, "V1", true));
  EXPECT_FALSE(rec.Saw("Obsolete or missing SLI file"));
}

// A rebuild dates the programs anew: the SLI file made from the same bytes
// stays; one made from other bytes goes once, and the copy that the README's
// start then brings back, dated after the programs, is taken without a word.
TEST(Versions, SliFileIsJudgedByWhatItWasMadeFrom) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a", "row"});
  const std::string sli = t.File("V1/version.sli"), brunixa = t.File("brunixa");
  const std::string shipped = std::string(KX_FIXTURES_DIR) + "/sli/full.sli";
  fs::copy_file(shipped, sli);
  WriteAll(brunixa, "#! converter\n");
  fs::permissions(brunixa, fs::perms::owner_all);
  WriteAll(t.File("V1/CMFSTART"), "! start\n");
  // Start ages: the converter and CMFSTART at 1000, the SLI file at 900, so it is newer than both
  // and current.
  SetAge(t.File("V1/CMFSTART"), 1000);
  SetAge(brunixa, 1000);
  SetAge(sli, 900);
  // Gives true when the load made no complaint about the SLI file; earlier boxes are cleared first
  // so that they cannot count.
  auto load = [&] {
    rec.texts.clear();
    EXPECT_TRUE(LoadVersion(s, "V1", false)) << s.ErrorText;
    return !rec.Saw("Obsolete or missing SLI file");
  };
  ASSERT_TRUE(load()) << "a current SLI file";
  std::vector<std::string> report;
  for (int rebuild = 1; rebuild <= 2; ++rebuild) {
    SCOPED_TRACE(rebuild);
    // Gives 700 and then 600, both newer than the SLI file at 900. By date alone it would be
    // stale; it stays because the converter's bytes are unchanged.
    SetAge(brunixa, 800 - 100 * rebuild);  // the same bytes, a later date
    EXPECT_TRUE(load());
    EXPECT_TRUE(fs::exists(sli));
    EXPECT_GT(s.SolInfo.NKalVar, 0);
    report.clear();
    CheckVersionFiles(s, t.File("V1"), report);
    for (const std::string& l : report) EXPECT_EQ(l.find("version.sli"), std::string::npos) << l;
  }
  // Other bytes: the SLI file is out of date, whatever was noted.
  WriteAll(brunixa, "#! converter, rebuilt\n");
  // Newer than the SLI file again, but this time the bytes differ too, so the file is reported and
  // deleted.
  SetAge(brunixa, 500);
  EXPECT_FALSE(load());
  EXPECT_FALSE(fs::exists(sli));
  fs::copy_file(shipped, sli);  // back, with the date of the staged sample
  SetAge(sli, 900);
  EXPECT_FALSE(load()) << "older than the program it was not made from";
  // copy_file refuses to overwrite, so this step also shows that the load before it deleted the
  // file.
  fs::copy_file(shipped, sli);
  // Now newer than the converter at 500, so the date is enough. The second load shows that it
  // stays accepted.
  SetAge(sli, 400);
  EXPECT_TRUE(load());
  EXPECT_TRUE(load());
  EXPECT_TRUE(fs::exists(sli));
}

TEST(Captions, FourLinesOrAFailure) {
  TempFolder t("ms");
  std::array<std::string, 4> l;
  std::string err;
  EXPECT_FALSE(ReadCaptions(t.File("M.tit"), l, err));
  EXPECT_EQ(err, "TIT File \"" + t.File("M.tit") + "\" not found[ReadCaptions]");
  WriteAll(t.File("M.tit"), "one\ntwo\nthree\n");
  EXPECT_FALSE(ReadCaptions(t.File("M.tit"), l, err));
  EXPECT_EQ(err, "Premature end of file: " + t.File("M.tit") + "[ReadCaptions]");
  // The CR is dropped from the first line, and a fifth line does no harm.
  WriteAll(t.File("M.tit"), "one\r\ntwo\nthree\nfour\nfive\n");
  ASSERT_TRUE(ReadCaptions(t.File("M.tit"), l, err));
  EXPECT_EQ(l[0], "one");
  EXPECT_EQ(l[3], "four");
}

// ---- Guards and commands ------------------------------------------------------------

TEST(Guards, ChangeTrackingAndTheOfferToSave) {
  Recorder rec;
  TMainState s;
  // Labels are cut to 20 characters: "Verbal Description" has 18, then a blank and the p.
  MarkChanged(s, "Verbal Description plus more");
  EXPECT_EQ(s.LastChange, "Verbal Description p");
  s.ResultsCurrent = true;
  // An empty label clears the mark and, unlike a real change, leaves the results current.
  MarkChanged(s, "");
  EXPECT_EQ(s.LastChange, "");
  EXPECT_TRUE(s.ResultsCurrent);

  bool descModified = true;
  int saves = 0;
  s.Hooks.EditModified = [&](TEditPart p) {
    return p == TEditPart::VerbalDescriptionEdit && descModified;
  };
  s.Hooks.ClearEditModified = [&](TEditPart p) {
    if (p == TEditPart::VerbalDescriptionEdit) descModified = false;
  };
  bool saved = true;
  s.Hooks.SaveExpBtnClick = [&](TMainState&) {
    ++saves;
    return saved;
  };
  s.SuggestSaveExp = false;
  // Nobody is asked, but the edit boxes are still polled: the mark was empty, and the modified
  // description puts its name there.
  OfferSaveExperiment(s, "before changing to another version?");
  EXPECT_TRUE(rec.texts.empty());
  EXPECT_EQ(s.LastChange, "Verbal Description");

  s.SuggestSaveExp = true;
  rec.answer = kMbYes;
  // The save hook does not clear the mark, so each later offer still has a change to ask about.
  EXPECT_TRUE(OfferSaveExperiment(s, "before changing to another version?"));
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0],
            "Verbal Description was changed\r\nWould you like to save your experiment details "
            "before changing to another version?");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(rec.buttons, kMbYes | kMbNo | kMbCancel | kMbHelp);

  // Cancel (Escape): nothing saved, and the caller is not to go on
  rec.answer = kMbCancel;
  EXPECT_FALSE(OfferSaveExperiment(s, "before changing to another version?"));
  EXPECT_EQ(saves, 1);
  rec.answer = kMbNo;
  EXPECT_TRUE(OfferSaveExperiment(s, "before changing to another version?"));
  EXPECT_EQ(saves, 1);
  // Yes with a save that was cancelled or failed: the caller is not to go on
  rec.answer = kMbYes;
  saved = false;
  EXPECT_FALSE(OfferSaveExperiment(s, "before changing to another version?"));
  EXPECT_EQ(saves, 2);

  rec.texts.clear();
  // With the mark cleared, silence also needs the description's modified flag to be off, as
  // otherwise the poll would name the change again.
  MarkChanged(s, "");
  OfferSaveExperiment(s, "x");
  EXPECT_TRUE(rec.texts.empty());
}

TEST(Guards, SubtotalLinesArePackedBelowSixty) {
  // 30 and 25 make 55 and share a line; adding 10 would give 65, so c starts a new one. The 60 is
  // already at the limit by itself and is kept whole, not split.
  const std::string a(30, 'a'), b(25, 'b'), c(10, 'c'), big(60, 'x');
  EXPECT_EQ(PackSubtotalLines({a, b, c}), (std::vector<std::string>{a + b, c}));
  EXPECT_EQ(PackSubtotalLines({big, c}), (std::vector<std::string>{big, c}));
  EXPECT_EQ(PackSubtotalLines({}), std::vector<std::string>{});
}

TEST(Guards, TestSimulationNeedsItsExperiment) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  // Set by hand, without LoadVersion, so the folder holds nothing but what this test puts there.
  s.VersionDir = MakeHome(t, "V1");
  s.VersionWritable = false;
  int solves = 0;
  s.Hooks.SolveButtonClick = [&](TMainState&) { ++solves; };
  TestSimulation(s);
  EXPECT_TRUE(rec.Saw("Problem: no write access to version directory"));
  EXPECT_EQ(solves, 0);
  {
    // with the folder that refused and why
    ReadOnlyScope ro(s.VersionDir);
    // No skip here: where the folder cannot be made read-only, the rest of the test still runs.
    if (ro.Ok()) {
      TestSimulation(s);
      EXPECT_TRUE(rec.Saw("Problem: no write access to version directory\r\n" + s.VersionDir + ": " +
                          std::strerror(::geteuid() == 0 ? EPERM : EACCES)))
          << ::testing::PrintToString(rec.texts);
      EXPECT_EQ(solves, 0);
    }
  }

  s.VersionWritable = true;
  WriteAll(t.File("ULVO.exp"), "! test\n");
  int page = -1;
  s.Hooks.SetActivePage = [&](int p) { page = p; };
  TestSimulation(s);
  EXPECT_EQ(ReadAll(t.File("V1/ULVO.exp")), "! test\n");
  EXPECT_EQ(page, 5);
  EXPECT_EQ(solves, 1);

  // The user saves a test experiment of their own in the version: it stays.
  WriteAll(t.File("V1/ULVO.exp"), "! mine\n");
  // The program's copy is now an hour old and the user's was just written, so the newer one in the
  // version wins. Further down the version's copy is aged to two hours and gets replaced.
  SetAge(t.File("ULVO.exp"), 3600);
  TestSimulation(s);
  EXPECT_EQ(ReadAll(t.File("V1/ULVO.exp")), "! mine\n");
  // A newer program copy (a new installation) replaces an older one.
  SetAge(t.File("V1/ULVO.exp"), 7200);
  TestSimulation(s);
  EXPECT_EQ(ReadAll(t.File("V1/ULVO.exp")), "! test\n");
  // One run each for the first copy, the user's own file and the replacement; the refused calls
  // added none.
  EXPECT_EQ(solves, 3);

  // A copy that fails says why.
  fs::remove(t.File("V1/ULVO.exp"));
  // A folder holding the file's name makes the copy fail even for root, which permissions would
  // not.
  fs::create_directories(t.File("V1/ULVO.exp"));
  TestSimulation(s);
  EXPECT_TRUE(rec.Saw("Problem: could not create or find file " + t.File("V1/ULVO.exp") + "\r\nCannot "))
      << ::testing::PrintToString(rec.texts);
  EXPECT_EQ(solves, 3);
}

TEST(Guards, TouchAllVersionsRedatesOrStops) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a"});
  SetAge(t.File("V1/sets.har"), 5000);
  const std::string before = ReadAll(t.File("V1/sets.har"));
  // Cancel at the question ends the procedure with false; only OK goes on to set the dates.
  rec.answer = kMbCancel;
  EXPECT_FALSE(TouchAllVersions(s));
  rec.answer = kMbOK;
  EXPECT_TRUE(TouchAllVersions(s));
  EXPECT_TRUE(rec.Saw("Date/Times of all version files have been set to "));
  const auto age = fs::file_time_type::clock::now() - fs::last_write_time(t.File("V1/sets.har"));
  // A generous limit: the file was 5000 seconds old, so anything under a minute shows a new date
  // even on a slow machine.
  EXPECT_LT(age, std::chrono::seconds(60));
  EXPECT_EQ(ReadAll(t.File("V1/sets.har")), before);  // never truncated
}

// A snapshot of the program folder (cp -al) shares the version's files:
// their dates are the snapshot's too, so the version's name gets a file of
// its own before it is dated, and the snapshot keeps its file as it was.
TEST(Guards, TouchAllVersionsLeavesASnapshotsDates) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a"});
  SetAge(t.File("V1/sets.har"), 5000);
  fs::create_directories(t.File("snap"));
  // Both names now lead to one file with one set of dates, so dating it through either name would
  // change the other.
  ASSERT_EQ(::link(t.File("V1/sets.har").c_str(), t.File("snap/sets.har").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(t.File("snap/sets.har").c_str(), &before), 0);
  const std::string bytes = ReadAll(t.File("V1/sets.har"));
  rec.answer = kMbOK;
  EXPECT_TRUE(TouchAllVersions(s));
  struct stat snap {}, own {};
  ASSERT_EQ(::stat(t.File("snap/sets.har").c_str(), &snap), 0);
  ASSERT_EQ(::stat(t.File("V1/sets.har").c_str(), &own), 0);
  // Seconds and nanoseconds are both compared, so even a date written back after rounding would
  // show.
  EXPECT_EQ(snap.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(snap.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(snap.st_ino, before.st_ino);
  // One link on each side and different inode numbers prove that the names were parted, not just
  // dated differently.
  EXPECT_EQ(snap.st_nlink, 1u);
  EXPECT_NE(own.st_ino, snap.st_ino);
  EXPECT_EQ(own.st_nlink, 1u);
  const auto age = fs::file_time_type::clock::now() - fs::last_write_time(t.File("V1/sets.har"));
  EXPECT_LT(age, std::chrono::seconds(60));
  EXPECT_EQ(ReadAll(t.File("V1/sets.har")), bytes);
  EXPECT_EQ(ReadAll(t.File("snap/sets.har")), bytes);
  EXPECT_TRUE(rec.Saw("Date/Times of all version files have been set to "));
  ASSERT_FALSE(rec.texts.empty());
  // The count is 1 because only sets.har was linked; the version's other files have a single name
  // and are dated in place.
  EXPECT_NE(rec.texts.back().find("\r\nFiles that had other names (hard links, as in a copy made with cp -al): 1, "
                                  "each first given a file of its own; the other names keep the older file and its "
                                  "dates."),
            std::string::npos)
      << rec.texts.back();
}

TEST(Guards, TouchAllVersionsStopsAtAReadOnlyFile) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a"});
  // Only this file is locked, not its folder. The count of one below shows that the procedure
  // stops at the first refusal and does not go on to report success.
  ReadOnlyScope ro(t.File("V1/to.shk"));
  if (!ro.Ok()) GTEST_SKIP() << "cannot make a file read-only here";
  rec.texts.clear();
  EXPECT_FALSE(TouchAllVersions(s));
  EXPECT_EQ(rec.Count("Could not access file "), 1);
  EXPECT_TRUE(rec.Saw("Could not access file " + t.File("V1/to.shk") + "\r\nProcedure aborted"));
  EXPECT_FALSE(rec.Saw("Date/Times of all version files"));
}

// A first load that fails leaves no version: the guard says so instead of
// naming an empty folder.
TEST(Guards, NoVersionAfterAFailedFirstLoad) {
  TempFolder t("ms");
  Recorder rec;
  TMainState s = VersionState(t);
  MakeVersion(t, "V1", {"a"});
  fs::remove(t.File("V1/basedata.har"));
  EXPECT_FALSE(LoadVersion(s, "V1", false));
  EXPECT_EQ(s.VersionDir, "");
  rec.texts.clear();
  EXPECT_FALSE(CheckVersionFolder(s));
  // Compares the whole list, so a second box would fail the test as well.
  EXPECT_EQ(rec.texts, (std::vector<std::string>{
                           "No version is loaded.\r\nUse Version..Change to choose one."}));
}

TEST(Guards, VersionFolderAndRunningJob) {
  Recorder rec;
  TMainState s;
  s.VersionDir = "/nonexistent/v1";
  EXPECT_FALSE(CheckVersionFolder(s));
  EXPECT_TRUE(rec.Saw("Cannot locate current version directory:\r\n/nonexistent/v1\r\n"));
  // Without the hook no job is taken to be running, so a state with no window attached does not
  // block.
  EXPECT_FALSE(OldJobStillRunning(s));
  s.Hooks.BatchJobRunning = [](TMainState&) { return true; };
  EXPECT_TRUE(OldJobStillRunning(s));
  EXPECT_TRUE(rec.Saw("Old job still running\r\n"));
}

}  // namespace

}  // namespace KX_TEST_FILE
