// The windowed programs with their help window open, on a desktop with a
// window manager as a user has it: each program ends, whichever of its ways
// ends it (its main window's close button or a taskbar's Close, its Exit
// item, Lintrop's SIGTERM), also with the help window minimised, writes its
// settings then and leaves no window behind; Dravik's close-down question
// with the help in front takes Help and is answered; and a table handed to a
// Lintrop whose help is open is drawn in its chart window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hardata/chartshr.h"
#include "support/desktop.h"
#include "support/readonly.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::Desktop;
using kx::testutil::ReadAll;

const std::string kSample = std::string(KX_SOURCE_DIR) + "/samples/";
// Where Lintrop writes what it drew at each table it takes.
constexpr const char* kSnapshotEnv = "KX_LINTROP_SNAPSHOT";

// The settings file taken away once the program runs, so that its writing at
// the program's end shows (an unchanged file would not be written again).
void TakeAway(const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

class HelpEnds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desk = new Desktop(1024, 768); }
  static void TearDownTestSuite() {
    delete desk;
    desk = nullptr;
  }
  void SetUp() override {
    if (!desk->Ok()) GTEST_SKIP() << "no Xvfb with openbox, wmctrl and xdotool";
  }
  // F1 in the window: the program's help window comes up in front, whole on
  // the screen with the program's windows.
  std::string Help(const std::string& window, const std::string& helpTitle) {
    EXPECT_TRUE(desk->Activate(window)) << desk->Title(window);
    desk->Keys({"F1"});
    const std::string help = desk->WaitWindow(helpTitle);
    EXPECT_FALSE(help.empty()) << "no help window " << helpTitle;
    ExpectInSight();
    return help;
  }
  // Every window whole on the screen, once the window manager has framed it.
  static void ExpectInSight() {
    std::vector<std::string> out;
    EXPECT_TRUE(kx::testutil::PollUntil([&] { return (out = desk->OutOfSight()).empty(); }))
        << ::testing::PrintToString(out);
  }
  static Desktop* desk;
};
Desktop* HelpEnds::desk = nullptr;

// How a program is ended.
enum class End { CloseButton, ExitItem, CloseWithHelpMinimised, Term };

const char* Name(End e) {
  switch (e) {
    case End::CloseButton:
      return "the main window's close button";
    case End::ExitItem:
      return "the Exit item";
    case End::CloseWithHelpMinimised:
      return "the close button, the help minimised";
    case End::Term:
      return "SIGTERM";
  }
  return "";
}

struct Program {
  const char* name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string main;     // the main window's title
  std::string helpFrom;  // the window F1 is pressed in
  std::string help;     // the help window's title
  std::vector<std::string> exitKeys;
  std::string settings;  // in the keep folder of each run when relative
  std::vector<End> ends;
};

// Starts the program, opens its help, ends it the way given: it ends, its
// settings written, with no window left.
void EndWithHelpOpen(Desktop& d, const Program& p, End how,
                     const std::function<std::string(const std::string&, const std::string&)>& help) {
  SCOPED_TRACE(std::string(p.name) + ", ended by " + Name(how));
  // a keep folder of the run's own: no other run writes its settings
  kx::testutil::TempFolder keep{"keep"};
  std::vector<std::string> env = p.env;
  env.push_back("ZKKEEP=" + keep.Path());
  const std::string settings = p.settings.front() == '/' ? p.settings : keep.File("ZKKEEP/" + p.settings);
  const pid_t pid = d.Start(p.argv, env);
  ASSERT_GT(pid, 0);
  const std::string main = d.WaitWindow(p.main, kx::testutil::kRunWaitMs);
  ASSERT_FALSE(main.empty()) << "no window " << p.main;
  const std::string from = p.helpFrom == p.main ? main : d.WaitWindow(p.helpFrom);
  const std::string h = help(from, p.help);
  ASSERT_FALSE(h.empty());
  TakeAway(settings);
  switch (how) {
    case End::CloseButton:
      d.Close(main);
      break;
    case End::ExitItem:
      ASSERT_TRUE(d.Activate(main));
      d.Keys(p.exitKeys);
      break;
    case End::CloseWithHelpMinimised:
      d.Minimise(h);
      d.Close(main);
      break;
    case End::Term:
      ::kill(pid, SIGTERM);
      break;
  }
  int status = 0;
  ASSERT_TRUE(d.Ended(pid, status)) << "still running with " << (d.Windows().empty() ? "nothing" : d.Windows()[0].title)
                                    << " in sight";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(d.WaitGone(p.help));
  EXPECT_TRUE(fs::exists(settings)) << settings;
}

TEST_F(HelpEnds, EachProgramEndsWithItsHelpWindowOpen) {
  kx::testutil::SampleCopy morlane("mrh");
  const std::vector<Program> programs = {
      {"orvane", {ORVANE_PATH, "#" + kSample + "demo.sl4"}, {}, "^Orvane - ", "^Orvane - ", "^Orvane Help",
       {"alt+f", "x"}, "Orvane/orvane.ini",
       {End::CloseButton, End::ExitItem, End::CloseWithHelpMinimised}},
      {"quillet", {QUILLET_PATH, kSample + "demo.vld"}, {}, "^Quillet", "^Quillet", "^Quillet Help",
       {"alt+f", "x"}, "DRAV/quillet.ini", {End::CloseButton, End::ExitItem, End::CloseWithHelpMinimised}},
      {"lintrop", {LINTROP_PATH}, {}, "^The Lintrop$", "^The Lintrop$", "^Lintrop Help",
       {"alt+x"}, "Lintrop/Lintrop.ini",
       {End::CloseButton, End::ExitItem, End::CloseWithHelpMinimised, End::Term}},
      {"morlane", {morlane.File("morlane"), "--home", morlane.Path()}, {"ZKDIR=" + morlane.Path(), "PULSE_SERVER="}, "^Morlane: ", "^Morlane: ",
       "^Morlane Help", {"alt+f", "x"}, morlane.File("Morlane.ini"),
       {End::CloseButton, End::ExitItem, End::CloseWithHelpMinimised}},
  };
  for (const Program& p : programs)
    for (End how : p.ends) {
      EndWithHelpOpen(*desk, p, how, [this](const std::string& w, const std::string& t) { return Help(w, t); });
      if (HasFatalFailure()) return;
    }
}

// Dravik: help from the viewer (the help window then in front), the analysis
// window closed from outside, Help in "Closing down Dravik": the help shows
// the question's page and Dravik takes keys; Escape keeps Dravik open; closed
// again, No ends it with the help window open.
TEST_F(HelpEnds, DravikTakesHelpInItsCloseDownQuestionAndEndsWithTheHelpOpen) {
  kx::testutil::TempFolder keep{"keep"};
  const std::string settings = keep.File("ZKKEEP/DRAV/dravik.ini");
  const pid_t pid = desk->Start({DRAVIK_PATH, kSample + "demo.sl4"}, {"ZKKEEP=" + keep.Path()});
  ASSERT_GT(pid, 0);
  const std::string analysis = desk->WaitWindow("^Dravik - ", kx::testutil::kRunWaitMs);
  const std::string viewer = desk->WaitWindow("^Orvane and Dravik");
  ASSERT_FALSE(analysis.empty());
  ASSERT_FALSE(viewer.empty());
  const std::string help = Help(viewer, "^Dravik Help");
  ASSERT_FALSE(help.empty());
  ASSERT_TRUE(desk->Activate(help));
  TakeAway(settings);
  desk->Close(analysis);
  std::string box = desk->WaitWindow("^Closing down Dravik$");
  ASSERT_FALSE(box.empty());
  // the question speaks for Dravik's window, never for the help window
  const std::string owner = desk->Run({"xprop", "-id", box, "WM_TRANSIENT_FOR"});
  const std::size_t hex = owner.rfind("0x");
  ASSERT_NE(hex, std::string::npos) << owner;
  EXPECT_EQ(std::strtoul(owner.c_str() + hex, nullptr, 16), std::strtoul(viewer.c_str(), nullptr, 16)) << owner;
  ASSERT_TRUE(desk->Activate(box));
  desk->Keys({"Tab", "Tab", "Tab", "Tab", "space"});  // its Help button
  const std::string page = desk->WaitWindow("^Dravik Help: The analysis window");
  EXPECT_FALSE(page.empty());
  // the help takes the focus as it comes up, on a busy machine well after its
  // title: only then can the box take it back for good
  EXPECT_TRUE(kx::testutil::PollUntil([&] { return desk->Active() == page; }));
  ASSERT_TRUE(desk->Activate(box));
  desk->Keys({"Escape"});
  EXPECT_TRUE(desk->WaitGone("^Closing down Dravik$"));
  // still running; that it answers is shown by closing it again
  int status = 0;
  EXPECT_FALSE(desk->Ended(pid, status, 0));
  // closed again: No
  desk->Close(analysis);
  box = desk->WaitWindow("^Closing down Dravik$");
  ASSERT_FALSE(box.empty());
  ASSERT_TRUE(desk->Activate(box));
  desk->Keys({"space"});  // No, the first answer, has the focus
  ASSERT_TRUE(desk->Ended(pid, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(desk->WaitGone("^Dravik Help"));
  EXPECT_TRUE(fs::exists(settings)) << settings;
}

// Each program whose settings file it may not write (a copy shared by users,
// the file another's) says so once, in a warning box, when it writes them at
// its end, and then ends; the file stays as it was.
TEST_F(HelpEnds, EachProgramTellsOnceThatItsSettingsCouldNotBeWritten) {
  kx::testutil::SampleCopy morlane("mrs");
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string main;
    std::string settings;  // in the keep folder when relative
    std::string question;  // a close-down question answered first with space
  } programs[] = {
      {"orvane", {ORVANE_PATH, "#" + kSample + "demo.sl4"}, {}, "^Orvane - ", "Orvane/orvane.ini", ""},
      {"quillet", {QUILLET_PATH, kSample + "demo.vld"}, {}, "^Quillet", "DRAV/quillet.ini", ""},
      {"lintrop", {LINTROP_PATH}, {}, "^The Lintrop$", "Lintrop/Lintrop.ini", ""},
      {"morlane", {morlane.File("morlane"), "--home", morlane.Path()}, {"ZKDIR=" + morlane.Path(), "PULSE_SERVER="},
       "^Morlane: ", morlane.File("Morlane.ini"), ""},
      {"dravik", {DRAVIK_PATH, kSample + "demo.sl4"}, {}, "^Dravik - ", "DRAV/dravik.ini", "^Closing down Dravik$"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    kx::testutil::TempFolder keep{"keep"};
    std::vector<std::string> env = p.env;
    env.push_back("ZKKEEP=" + keep.Path());
    const std::string settings = p.settings.front() == '/' ? p.settings : keep.File("ZKKEEP/" + p.settings);
    const pid_t pid = desk->Start(p.argv, env);
    ASSERT_GT(pid, 0);
    const std::string main = desk->WaitWindow(p.main, kx::testutil::kRunWaitMs);
    ASSERT_FALSE(main.empty()) << "no window " << p.main;
    // as the first user of a shared copy left it
    if (!fs::exists(settings)) kx::testutil::WriteAll(settings, "[Prefs]\n");
    const std::string before = ReadAll(settings);
    kx::testutil::ReadOnlyScope theirs(settings);
    ASSERT_TRUE(theirs.Ok());
    desk->Close(main);
    if (!p.question.empty()) {
      const std::string q = desk->WaitWindow(p.question);
      ASSERT_FALSE(q.empty());
      ASSERT_TRUE(desk->Activate(q));
      desk->Keys({"space"});  // No, the first answer
    }
    const std::string box = desk->WaitWindow("^Warning$");
    ASSERT_FALSE(box.empty()) << "no warning that the settings were not written";
    ExpectInSight();
    ASSERT_TRUE(desk->Activate(box));
    desk->Keys({"Return"});
    // told once: no second box holds the program open
    int status = 0;
    ASSERT_TRUE(desk->Ended(pid, status)) << (desk->Windows().empty() ? "" : desk->Windows()[0].title);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(settings), before);
  }
}

// Morlane's own text editor, given the place of the maximised main window,
// and the help asked from it: whole on the screen at 1024x768, title bar and
// bottom border included (the frame is known only once the window is on the
// screen, and the editor is fitted again then).
TEST_F(HelpEnds, MorlanesEditorAndItsHelpAreWholeOnTheScreen) {
  kx::testutil::SampleCopy morlane("mre");
  // text files in Morlane's own editor
  kx::testutil::WriteAll(morlane.File("Morlane.ini"), "[Prefs]\nChosenEd=0\n");
  kx::testutil::TempFolder keep{"keep"};
  const pid_t pid = desk->Start({morlane.File("morlane"), "--home", morlane.Path()},
                                {"ZKDIR=" + morlane.Path(), "PULSE_SERVER=", "ZKKEEP=" + keep.Path()});
  ASSERT_GT(pid, 0);
  const std::string main = desk->WaitWindow("^Morlane: ", kx::testutil::kRunWaitMs);
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(desk->Activate(main));
  desk->Keys({"alt+v", "o"});
  ASSERT_FALSE(desk->WaitWindow("^Load Text file").empty());
  desk->Type(morlane.File("Morlane.txt"));
  desk->Keys({"Return"});
  const std::string editor = desk->WaitWindow("^Editing");
  ASSERT_FALSE(editor.empty());
  ExpectInSight();
  const std::string help = Help(editor, "^Morlane Help");
  ASSERT_FALSE(help.empty());
  ASSERT_TRUE(desk->Activate(editor));
  desk->Keys({"Escape"});  // back to Morlane
  EXPECT_TRUE(desk->WaitGone("^Editing"));
  ASSERT_TRUE(desk->Activate(main));
  desk->Keys({"alt+f", "x"});
  int status = 0;
  EXPECT_TRUE(desk->Ended(pid, status));
}

// The table a viewer hands over reaches Lintrop's chart window, also while
// Lintrop's help window is in front; once the chart window is closed with
// the help open, Lintrop is gone and the next table starts a new one that
// draws it.
TEST_F(HelpEnds, ATableHandedToALintropWithItsHelpOpenIsDrawn) {
  kx::testutil::TempFolder shots{"handed"};
  const std::string snap = std::string(kSnapshotEnv) + "=" + shots.Path();
  const std::string table = "\tfood\tcars\nhome\t1\t2\nabroad\t3\t4\n";
  kx::testutil::TempFolder keep{"keep"};
  const pid_t pid = desk->Start({LINTROP_PATH}, {snap, "ZKKEEP=" + keep.Path()});
  ASSERT_GT(pid, 0);
  const std::string chart = desk->WaitWindow("^The Lintrop$", kx::testutil::kRunWaitMs);
  ASSERT_FALSE(chart.empty());
  const std::string help = Help(chart, "^Lintrop Help");
  ASSERT_FALSE(help.empty());
  ASSERT_TRUE(desk->Activate(help));
  std::string err;
  ASSERT_TRUE(kx::PostLintropMsg(table, err)) << err;
  ASSERT_TRUE(kx::testutil::PollUntil([&] { return fs::exists(shots.File("intake-1.txt")); }));
  const std::string drawn = ReadAll(shots.File("intake-1.txt"));
  for (const char* cell : {"food", "cars", "home", "abroad"}) EXPECT_NE(drawn.find(cell), std::string::npos) << drawn;
  EXPECT_FALSE(desk->WaitWindow("^The Lintrop$").empty());

  // the chart window closed, the help open: Lintrop ends
  desk->Close(chart);
  int status = 0;
  ASSERT_TRUE(desk->Ended(pid, status));
  // the next table starts a Lintrop of its own, which draws it
  ::setenv(kSnapshotEnv, shots.File("next").c_str(), 1);
  fs::create_directories(shots.File("next"));
  ASSERT_TRUE(kx::CheckLintropRunningIn(fs::path(LINTROP_PATH).parent_path().string(), kx::testutil::kRunWaitMs, err))
      << err;
  ::unsetenv(kSnapshotEnv);
  ASSERT_TRUE(kx::PostLintropMsg(table, err)) << err;
  EXPECT_TRUE(kx::testutil::PollUntil([&] { return fs::exists(shots.File("next/intake-1.txt")); }));
  const std::string again = desk->WaitWindow("^The Lintrop$");
  ASSERT_FALSE(again.empty());
  desk->Close(again);
  EXPECT_TRUE(desk->WaitGone("^The Lintrop$"));
}

}  // namespace

}  // namespace KX_TEST_FILE
