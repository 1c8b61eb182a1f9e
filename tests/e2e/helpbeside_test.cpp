// Help asked from a box, on a desktop with a window manager as a user has
// it, on a small and a wide screen: the help window stands beside the box
// that asked, never over it nor over any box of the program still waiting
// for an answer, every window is whole on the screen, and the box still
// answers. The screen of each case is kept as a picture.
#include <gtest/gtest.h>

#include <signal.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/samplecopy.h"
#include "support/screenshot.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::Desktop;
using kx::testutil::PollUntil;
using kx::testutil::ScreenRect;
using kx::testutil::TempFolder;

const std::string kBesideSample = std::string(KX_SOURCE_DIR) + "/samples/";

bool Meet(const ScreenRect& a, const ScreenRect& b) {
  const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 1 && h > 1;
}

std::string Hex(const std::string& text) {
  const std::size_t at = text.rfind("0x");
  if (at == std::string::npos) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lx", std::strtoul(text.c_str() + at, nullptr, 16));
  return buf;
}

// Each box or dialog (a window with an owner, or of the dialog type) that a
// window of its own program above it covers, a question the box itself asks
// aside: what a user could not answer.
std::vector<std::string> Covered(const Desktop& d) {
  struct Shown {
    std::string id, owner;
    pid_t pid;
    ScreenRect frame;
    bool boxy, modal;
  };
  std::vector<Shown> pile;
  for (const std::string& id : d.Stacking()) {
    if (!d.Viewable(id)) continue;
    const std::string owner = Hex(d.Run({"xprop", "-id", id, "WM_TRANSIENT_FOR"}));
    const bool dialog = d.Run({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).find("DIALOG") != std::string::npos;
    const bool modal = d.Run({"xprop", "-id", id, "_NET_WM_STATE"}).find("MODAL") != std::string::npos;
    pile.push_back({id, owner, d.Pid(id), d.FrameRect(id), dialog || !owner.empty(), modal});
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < pile.size(); ++i) {
    if (!pile[i].boxy) continue;
    for (std::size_t j = i + 1; j < pile.size(); ++j)
      if (pile[j].pid == pile[i].pid && !(pile[j].owner == pile[i].id && pile[j].modal) &&
          Meet(pile[i].frame, pile[j].frame))
        out.push_back(d.Title(pile[i].id) + " under " + d.Title(pile[j].id));
  }
  return out;
}

class HelpBeside : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    screen_ = std::make_unique<TempFolder>("screen");
    desk_ = std::make_unique<Desktop>(GetParam().first, GetParam().second, screen_->Path());
    if (!desk_->Ok()) GTEST_SKIP() << "no Xvfb with openbox, wmctrl and xdotool";
  }
  void TearDown() override {
    desk_.reset();
    screen_.reset();
  }
  std::string Size() const { return std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second); }
  // The window whose title matches, brought to the front.
  std::string Front(const std::string& title) {
    const std::string id = desk_->WaitWindow(title, kx::testutil::kRunWaitMs);
    EXPECT_FALSE(id.empty()) << "no window " << title;
    if (!id.empty()) {
      EXPECT_TRUE(desk_->Activate(id)) << title;
    }
    return id;
  }
  // The help window up with the page asked for, beside what asked: nothing
  // of the program covers a box, every window whole on the screen; the
  // screen kept as a picture.
  void HelpBesideIt(const std::string& helpTitle, const std::string& name) {
    SCOPED_TRACE(name + " on " + Size());
    const std::string help = desk_->WaitWindow(helpTitle);
    EXPECT_FALSE(help.empty()) << "no help " << helpTitle;
    ReadableHelp(help);
    std::vector<std::string> covered, outside;
    EXPECT_TRUE(PollUntil([&] { return (covered = Covered(*desk_)).empty(); })) << ::testing::PrintToString(covered);
    EXPECT_TRUE(PollUntil([&] { return (outside = desk_->OutOfSight()).empty(); })) << ::testing::PrintToString(outside);
    Picture(name);
  }
  // The help window no smaller than a page read as one.
  void ReadableHelp(const std::string& help) {
    ScreenRect r;
    EXPECT_TRUE(PollUntil([&] {
      r = desk_->Rect(help);
      return r.width >= 300 && r.height >= 300;
    })) << "the help is " << r.width << "x" << r.height;
  }
  void Picture(const std::string& name) {
    const kx::testutil::ScreenShot shot = desk_->Screen();
    if (!shot.Ok()) return;
    QImage img(shot.Width(), shot.Height(), QImage::Format_RGB32);
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) img.setPixel(x, y, 0xff000000U | shot.Pixel(x, y));
    std::string file = "helpbeside_" + Size() + "_" + name + ".png";
    for (char& c : file)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    EXPECT_TRUE(img.save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(file)));
  }
  void End(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(desk_->Ended(pid, status));
  }
  // A program started with argv, a box or dialog brought up in it (the keys
  // go to the first of windows, once they are up; none: the box comes by
  // itself), its F1 pressed: the help stands beside it; then keys that bring
  // a further box over it, with the help still open; each still answers its
  // Escape.
  struct Asker {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> windows;
    std::vector<std::string> keys;
    std::string box, help;
    std::vector<std::string> then = {};
    std::string thenBox = "";
  };
  void HelpFrom(const Asker& c, const std::string& env) {
    SCOPED_TRACE(c.name);
    Desktop& d = *desk_;
    const pid_t pid = d.Start(c.argv, {env});
    ASSERT_GT(pid, 0);
    for (const std::string& w : c.windows) EXPECT_FALSE(d.WaitWindow(w, kx::testutil::kRunWaitMs).empty()) << w;
    if (!c.windows.empty()) {
      Front(c.windows.front());
      d.Keys(c.keys);
    }
    ASSERT_FALSE(Front(c.box).empty());
    d.Keys({"F1"});
    HelpBesideIt(c.help, c.name);
    if (!c.then.empty()) {
      Front(c.box);
      d.Keys(c.then);
      EXPECT_FALSE(d.WaitWindow(c.thenBox, kx::testutil::kRunWaitMs).empty()) << c.thenBox;
      HelpBesideIt(c.help, std::string(c.name) + " over it");
      Front(c.thenBox);
      d.Keys({"Escape"});
    }
    // the box still answers (a window of its own again since its Help)
    const std::string again = Front(c.box);
    ASSERT_FALSE(again.empty());
    d.Keys({"Escape"});
    EXPECT_TRUE(PollUntil([&] { return d.Title(again).empty(); })) << "the box did not go";
    End(pid);
  }
  std::unique_ptr<TempFolder> screen_;
  std::unique_ptr<Desktop> desk_;
};

// The boxes of the viewer, the editor and Dravik, each with its F1.
TEST_P(HelpBeside, HelpFromABoxStandsBesideIt) {
  TempFolder work{"beside"};
  TempFolder keep{"keep"};
  const std::string env = "ZKKEEP=" + keep.Path();
  fs::create_directories(work.File("alone"));
  fs::create_directories(work.File("whole"));
  for (const char* n : {"demo.sl4", "demo.slc", "demo.vld"}) fs::copy_file(kBesideSample + n, work.File(std::string("whole/") + n));
  fs::copy_file(kBesideSample + "demo.sl4", work.File("alone/demo.sl4"));
  const Asker cases[] = {
      {"orvane's Error box for a file that is not there", {ORVANE_PATH, work.File("nothere.har")}, {}, {}, "^Error$",
       "^Orvane Help"},
      {"Quillet's File > Backups box", {QUILLET_PATH, work.File("whole/demo.vld")}, {"^Quillet"}, {"alt+f", "Down", "Return"},
       "^Information$", "^Quillet Help"},
      {"Dravik's temporary-folder question", {DRAVIK_PATH, work.File("whole/demo.sl4")},
       {"^Dravik - ", "^Orvane and Dravik", "^Quillet and Dravik"}, {"alt+o", "Return"},
       "^Confirm$", "^Dravik Help"},
      {"Dravik's box for a solution without its companion", {DRAVIK_PATH, work.File("alone/demo.sl4")}, {}, {},
       "^Information$", "^Dravik Help"},
  };
  for (const Asker& c : cases) ASSERT_NO_FATAL_FAILURE(HelpFrom(c, env));
}

// Dialogs too large to leave the help its room beside them: the dialog moves
// along the screen, whole, or the help shrinks, and no frame of the help lies
// over a box by a pixel, also when a box comes up over the dialog with the
// help open.
TEST_P(HelpBeside, HelpFromALargeDialogLeavesItInSight) {
  TempFolder work{"large"};
  TempFolder keep{"keep"};
  const std::string env = "ZKKEEP=" + keep.Path();
  for (const char* n : {"demo.sl4", "demo.slc", "demo.vld"}) fs::copy_file(kBesideSample + n, work.File(n));
  const Asker cases[] = {
      {"orvane's File > Options", {ORVANE_PATH, work.File("demo.sl4")}, {"^Orvane - "}, {"alt+f", "Up", "Up", "Return"},
       "^Options$", "^Orvane Help"},
      {"orvane's About box and its Diagnostics", {ORVANE_PATH, work.File("demo.sl4")}, {"^Orvane - "}, {"alt+h", "a"},
       "About Orvane$", "^Orvane Help", {"alt+d"}, "Diagnostics$"},
      {"Dravik's closing-down question", {DRAVIK_PATH, work.File("demo.sl4")},
       {"^Dravik - ", "^Orvane and Dravik", "^Quillet and Dravik"}, {"alt+f", "x"}, "^Closing down Dravik$",
       "^Dravik Help"},
  };
  for (const Asker& c : cases) ASSERT_NO_FATAL_FAILURE(HelpFrom(c, env));
}

// A second Morlane on a program folder one runs in, which cannot hand over
// to it, says so in a box in the middle of the screen: it has no window of
// its own to stand over.
TEST_P(HelpBeside, ASecondMorlaneSaysSoInTheMiddleOfTheScreen) {
  Desktop& d = *desk_;
  kx::testutil::SampleCopy home("mrh");
  TempFolder first{"rt"}, second{"rt"};
  const std::vector<std::string> env = {"ZKDIR=" + home.Path(), "PULSE_SERVER=", "COMSPEC=" + home.File("kxcmd")};
  std::vector<std::string> env1 = env, env2 = env;
  env1.push_back("XDG_RUNTIME_DIR=" + first.Path());
  env2.push_back("XDG_RUNTIME_DIR=" + second.Path());
  const pid_t a = d.Start({home.File("morlane"), "--home", home.Path()}, env1);
  ASSERT_GT(a, 0);
  EXPECT_FALSE(d.WaitWindow("^Morlane", kx::testutil::kRunWaitMs).empty());
  const pid_t b = d.Start({home.File("morlane"), "--home", home.Path()}, env2);
  ASSERT_GT(b, 0);
  const std::string box = d.WaitWindow("^Error$", kx::testutil::kRunWaitMs);
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(d.Pid(box), b);
  std::vector<std::string> outside;
  EXPECT_TRUE(PollUntil([&] { return (outside = d.OutOfSight()).empty(); })) << ::testing::PrintToString(outside);
  const auto [w, h] = GetParam();
  // the box itself in the middle, its title bar above it
  ScreenRect f;
  EXPECT_TRUE(PollUntil([&] {
    f = d.Rect(box);
    return std::abs(2 * f.x + f.width - w) <= 4 && std::abs(2 * f.y + f.height - h) <= 4;
  })) << "the box at " << f.x << "," << f.y << " " << f.width << "x" << f.height << " on " << Size();
  Picture("second Morlane");
  EXPECT_TRUE(d.Activate(box));
  d.Keys({"Return"});
  int status = 0;
  EXPECT_TRUE(d.Ended(b, status));
  End(a);
}

INSTANTIATE_TEST_SUITE_P(Screens, HelpBeside, ::testing::Values(std::pair{1024, 768}, std::pair{1366, 768}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// F1 in each program's main window, as each opens: a help window no smaller
// than a readable page, beside the window where there is room and else over
// it, whole on the screen; each screen kept as a picture.
using MainWindowHelp = HelpBeside;

TEST_P(MainWindowHelp, F1OpensAReadableHelpWholeOnTheScreen) {
  TempFolder work{"mainhelp"};
  TempFolder keep{"keep"};
  kx::testutil::SampleCopy morlane("mrm");
  for (const char* n : {"demo.sl4", "demo.slc", "demo.vld"}) fs::copy_file(kBesideSample + n, work.File(n));
  const struct {
    const char* name;
    std::vector<std::string> argv, env;
    std::string window, help;
  } cases[] = {
      {"orvane", {ORVANE_PATH, work.File("demo.sl4")}, {}, "^Orvane - ", "^Orvane Help"},
      {"quillet", {QUILLET_PATH, work.File("demo.vld")}, {}, "^Quillet", "^Quillet Help"},
      {"dravik", {DRAVIK_PATH, work.File("demo.sl4")}, {}, "^Dravik - ", "^Dravik Help"},
      {"lintrop", {LINTROP_PATH}, {}, "^The Lintrop$", "^Lintrop Help"},
      {"morlane", {morlane.File("morlane"), "--home", morlane.Path()},
       {"ZKDIR=" + morlane.Path(), "PULSE_SERVER=", "COMSPEC=" + morlane.File("kxcmd")}, "^Morlane: ",
       "^Morlane Help"},
  };
  Desktop& d = *desk_;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + Size());
    std::vector<std::string> env = c.env;
    env.push_back("ZKKEEP=" + keep.Path());
    const pid_t pid = d.Start(c.argv, env);
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(Front(c.window).empty());
    d.Keys({"F1"});
    const std::string help = d.WaitWindow(c.help, kx::testutil::kRunWaitMs);
    EXPECT_FALSE(help.empty()) << "no help " << c.help;
    if (!help.empty()) ReadableHelp(help);
    std::vector<std::string> outside;
    EXPECT_TRUE(PollUntil([&] { return (outside = d.OutOfSight()).empty(); })) << ::testing::PrintToString(outside);
    Picture(std::string(c.name) + " main window F1");
    End(pid);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindowHelp,
                         ::testing::Values(std::pair{1024, 768}, std::pair{1280, 1024}, std::pair{1366, 768}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

}  // namespace KX_TEST_FILE
