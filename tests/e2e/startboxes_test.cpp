// A box or question that a program shows while it starts, on a desktop with
// a window manager as a user has it: while the box is up, the box and the
// program's main window are drawn on the screen (read from the display's
// frame buffer, not through a screenshot tool), the box takes its answer from
// the keys, and the program goes on or ends as the answer says. A box that
// was never drawn would leave on the screen what was there before (black, or
// the window under it), so the box's place must also change once it is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
using kx::testutil::ScreenShot;
using kx::testutil::TempFolder;

const std::string kStartboxesSample = std::string(KX_SOURCE_DIR) + "/samples/";

// A drawn window of the suite is mostly its light face; one never drawn
// shows the black of the empty screen.
constexpr double kMostlyBlack = 0.5;

struct StartboxesCommand {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

struct Case {
  const char* name;
  // The command line, its files made in the folder given.
  std::function<StartboxesCommand(const std::string& folder)> make;
  std::string box;                  // the box's title
  std::string main;                 // the main window's title; "" where the box comes before any window
  std::vector<std::string> answer;  // the keys that answer the box
  // After the answer: the program ends by itself with this exit code, or (-1)
  // it goes on with its main window, and these steps end it as a user does:
  // each a window to wait for (empty: the main window) and the keys typed in
  // it, or "close" to close it from the taskbar.
  int endsWith = -1;
  // Keys that open a menu of the main window once the program goes on: the
  // menu is drawn, as the box was.
  std::vector<std::string> menu;
  std::vector<std::pair<std::string, std::vector<std::string>>> close;
  // Checked once the program has ended.
  std::function<void(const std::string& folder)> then;
};

void Copy(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << from << ": " << ec.message();
}

// Dravik's statements form on a copy of the sample: at its end it asks
// whether to leave Dravik open.
StartboxesCommand Statements(const std::string& f) {
  for (const char* n : {"demo.sl4", "demo.slc", "demo-stmts.txt"}) Copy(kStartboxesSample + n, f + "/" + n);
  return StartboxesCommand{{DRAVIK_PATH, f + "/demo.sl4", "-text", f + "/demo-stmts.txt", "-savehar", f + "/out.har"}, {}};
}

void SavePicture(const ScreenShot& shot, const std::string& name) {
  QImage img(shot.Width(), shot.Height(), QImage::Format_RGB32);
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) img.setPixel(x, y, 0xff000000U | shot.Pixel(x, y));
  EXPECT_TRUE(img.save(QString(KX_BINARY_DIR) + "/startbox_" + QString::fromStdString(name) + ".png"));
}

class StartBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen = new TempFolder("screen");
    desk = new Desktop(1024, 768, screen->Path());
  }
  static void TearDownTestSuite() {
    delete desk;
    desk = nullptr;
    delete screen;
    screen = nullptr;
  }
  void SetUp() override {
    if (!desk->Ok()) GTEST_SKIP() << "no Xvfb with openbox, wmctrl and xdotool";
  }
  // Waits until every window of the process in sight is drawn, not the
  // black of an empty screen, in the part of it in sight (less the frames
  // of the windows above it); what was still black otherwise.
  static bool Drawn(pid_t pid, std::string& black) {
    return PollUntil([&] {
      black.clear();
      const ScreenShot shot = desk->Screen();
      const std::vector<std::string> pile = desk->Stacking();
      for (std::size_t i = 0; i < pile.size(); ++i) {
        if (desk->Pid(pile[i]) != pid || !desk->Viewable(pile[i])) continue;
        std::vector<ScreenRect> above;
        for (std::size_t j = i + 1; j < pile.size(); ++j)
          if (desk->Viewable(pile[j])) above.push_back(desk->FrameRect(pile[j]));
        // a window wholly under others shows nothing to judge
        const std::optional<double> share = shot.Ok() ? shot.BlackShare(desk->Rect(pile[i]), above) : 1.0;
        if (share && *share >= kMostlyBlack) black += desk->Title(pile[i]) + ": " + std::to_string(*share) + " black; ";
      }
      return black.empty();
    });
  }
  static void StartAndAnswer(const Case& c);
  static void MenuDrawn(const std::string& main, pid_t pid, const std::vector<std::string>& keys);
  static TempFolder* screen;
  static Desktop* desk;
};
TempFolder* StartBoxes::screen = nullptr;
Desktop* StartBoxes::desk = nullptr;

// Starts the program, checks its box and windows drawn while the box is up,
// answers the box by keys and sees the program go on or end.
void StartBoxes::StartAndAnswer(const Case& c) {
  Desktop& d = *desk;
  SCOPED_TRACE(c.name);
  TempFolder folder{"startbox"};
  TempFolder keep{"keep"};
  StartboxesCommand run = c.make(folder.Path());
  if (::testing::Test::HasFatalFailure()) return;
  run.env.push_back("ZKKEEP=" + keep.Path());
  const pid_t pid = d.Start(run.argv, run.env);
  ASSERT_GT(pid, 0);
  const std::string box = d.WaitWindow(c.box, kx::testutil::kRunWaitMs);
  ASSERT_FALSE(box.empty()) << "no box " << c.box;
  std::string main;
  if (!c.main.empty()) {
    main = d.WaitWindow(c.main);
    ASSERT_FALSE(main.empty()) << "no window " << c.main;
  }
  std::string black;
  EXPECT_TRUE(Drawn(pid, black)) << "not drawn while the box is up: " << black;
  // the box is still up: what it showed, to tell from what comes after it
  ASSERT_FALSE(d.Title(box).empty()) << "the box went by itself";
  const ScreenRect place = d.Rect(box);
  const ScreenShot withBox = d.Screen();
  SavePicture(withBox, c.name);
  const std::vector<std::uint32_t> shown = withBox.Area(place);

  ASSERT_TRUE(d.Activate(box));
  d.Keys(c.answer);
  EXPECT_TRUE(PollUntil([&] { return d.Title(box).empty(); })) << "the keys did not answer the box";
  EXPECT_TRUE(PollUntil([&] { return d.Screen().Area(place) != shown; }))
      << "the box's place shows the same after the box has gone: the box was never drawn over it";

  int status = 0;
  if (c.endsWith >= 0) {
    ASSERT_TRUE(d.Ended(pid, status)) << "still running after the answer";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.endsWith) << status;
  } else {
    if (main.empty()) main = d.WaitWindow(c.main.empty() ? c.close.front().first : c.main, kx::testutil::kRunWaitMs);
    ASSERT_FALSE(main.empty()) << "no main window after the answer";
    EXPECT_TRUE(Drawn(pid, black)) << "not drawn after the answer: " << black;
    if (!c.menu.empty()) MenuDrawn(main, pid, c.menu);
    for (const auto& [title, keys] : c.close) {
      const std::string w = title.empty() ? main : d.WaitWindow(title);
      ASSERT_FALSE(w.empty()) << "no window " << title;
      if (keys.size() == 1 && keys.front() == "close") {
        d.Close(w);
        continue;
      }
      ASSERT_TRUE(d.Activate(w));
      d.Keys(keys);
    }
    ASSERT_TRUE(d.Ended(pid, status)) << "still running after it was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  if (c.then) c.then(folder.Path());
}

// The menu the keys open in the window is drawn, not black, and its place
// changes once Escape has closed it.
void StartBoxes::MenuDrawn(const std::string& main, pid_t pid, const std::vector<std::string>& keys) {
  ASSERT_TRUE(desk->Activate(main));
  desk->Keys(keys);
  std::vector<std::string> menus;
  ASSERT_TRUE(PollUntil([&] { return !(menus = desk->Menus(pid)).empty(); })) << "no menu open";
  const ScreenRect place = desk->Rect(menus.front());
  std::vector<std::uint32_t> shown;
  std::optional<double> black;
  EXPECT_TRUE(PollUntil([&] {
    const ScreenShot shot = desk->Screen();
    shown = shot.Area(place);
    black = shot.BlackShare(place);
    return black && *black < kMostlyBlack;
  })) << "the menu is not drawn: " << black.value_or(1.0) << " of it black";
  desk->Keys({"Escape"});
  EXPECT_TRUE(PollUntil([&] { return desk->Menus(pid).empty(); })) << "Escape did not close the menu";
  EXPECT_TRUE(PollUntil([&] { return desk->Screen().Area(place) != shown; }))
      << "the menu's place shows the same after it has closed: the menu was never drawn over it";
}

TEST_F(StartBoxes, EachStartBoxIsDrawnWithItsWindowAndTakesKeys) {
  kx::testutil::SampleCopy morlane("m b");  // a folder name with a space: Morlane warns as it starts
  const std::vector<Case> cases = {
      {"dravik_solution_without_slc",
       [](const std::string& f) {
         Copy(kStartboxesSample + "demo.sl4", f + "/demo.sl4");
         return StartboxesCommand{{DRAVIK_PATH, f + "/demo.sl4"}, {}};
       },
       "^Information$", "^Dravik( - |$)", {"Return"}, -1, {},
       {{"^Dravik( - |$)", {"close"}}, {"^Closing down Dravik$", {"space"}}}, nullptr},
      {"dravik_statements_form_closes",
       [](const std::string& f) { return Statements(f); },
       "^Confirm$", "^Dravik - ", {"n"}, 0, {}, {},
       [](const std::string& f) { EXPECT_TRUE(fs::exists(f + "/out.har")); }},
      {"dravik_statements_form_left_open",
       [](const std::string& f) { return Statements(f); },
       "^Confirm$", "^Dravik - ", {"y"}, -1, {"alt+f"},
       {{"^Dravik - ", {"close"}}, {"^Closing down Dravik$", {"space"}}},
       [](const std::string& f) { EXPECT_TRUE(fs::exists(f + "/out.har")); }},
      {"orvane_file_not_there",
       [](const std::string& f) { return StartboxesCommand{{ORVANE_PATH, f + "/missing.har"}, {}}; },
       "^Error$", "^Orvane", {"Return"}, -1, {"alt+f"}, {{"^Orvane", {"close"}}}, nullptr},
      {"quillet_program_file",
       [](const std::string& f) {
         kx::testutil::WriteAll(f + "/prog.exe", "MZ");
         return StartboxesCommand{{QUILLET_PATH, f + "/prog.exe"}, {}};
       },
       "^Error$", "^Quillet", {"Return"}, -1, {}, {{"^Quillet", {"close"}}}, nullptr},
      {"morlane_folder_name_with_space",
       [&morlane](const std::string&) {
         return StartboxesCommand{{morlane.File("morlane"), "--home", morlane.Path()},
                        {"ZKDIR=" + morlane.Path(), "PULSE_SERVER="}};
       },
       "^Error$", "", {"Return"}, -1, {}, {{"^Morlane: ", {"alt+f", "x"}}}, nullptr},
  };
  for (const Case& c : cases) {
    StartAndAnswer(c);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
