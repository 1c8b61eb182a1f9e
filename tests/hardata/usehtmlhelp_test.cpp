#include "hardata/usehtmlhelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using UsehtmlhelpOpened = std::vector<std::pair<std::string, std::string>>;

class HelpRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    help_ = dir_.File("dravik.chm");
    std::filesystem::create_directory(help_);
    testutil::WriteAll(help_ + "/context.map", "8051=closing.htm\r\n 8102 = tempdir.htm\n# x=y\n");
    prevFile_ = ApplicationHelpFile();
    SetApplicationHelpFile(help_);
    prevOpener_ = SetHelpOpener([this](const std::string& f, const std::string& p) {
      opened_.emplace_back(f, p);
    });
  }
  void TearDown() override {
    SetHelpOpener(prevOpener_);
    SetApplicationHelpFile(prevFile_);
  }

  testutil::TempFolder dir_{"help"};
  std::string help_, prevFile_;
  HelpOpener prevOpener_;
  UsehtmlhelpOpened opened_;
};

TEST_F(HelpRoutingTest, EachRequestShowsOnePage) {
  struct Case {
    HelpCommand cmd;
    int context;
    std::string keyword;
    std::vector<std::string> pages;
  } cases[] = {
      {HelpCommand::Context, 8102, "", {"tempdir.htm"}},
      {HelpCommand::ContextPopup, 8051, "", {"closing.htm"}},
      {HelpCommand::Context, 4242, "", {"contents.htm"}},  // not in the map
      {HelpCommand::Key, 0, "shock file", {"index.htm#shock%20file"}},
      {HelpCommand::Key, 0, "a#b", {"index.htm#a%23b"}},
      {HelpCommand::Contents, 0, "", {"default.htm"}},
      {HelpCommand::Quit, 0, "", {}},
  };
  for (const Case& c : cases) {
    opened_.clear();
    EXPECT_TRUE(HTMLHelpRequest(c.cmd, c.context, c.keyword));
    UsehtmlhelpOpened expected;
    for (const std::string& p : c.pages) expected.emplace_back(help_, p);
    EXPECT_EQ(opened_, expected) << c.context << " " << c.keyword;
  }
}

TEST_F(HelpRoutingTest, HelpButtonsReachHtmlHelpWithoutFurtherSetUp) {
  // Nothing installed in the message unit: a help context goes to HTML help.
  ShowHelpContext(8102);
  EXPECT_EQ(opened_, (UsehtmlhelpOpened{{help_, "tempdir.htm"}}));
  // A window that makes its own file the application's is served from it.
  opened_.clear();
  const std::string other = dir_.File("morlane.chm");
  std::filesystem::create_directory(other);
  testutil::WriteAll(other + "/context.map", "8102=own.htm\n");
  SetApplicationHelpFile(other);
  ShowHelpContext(8102);
  EXPECT_EQ(opened_, (UsehtmlhelpOpened{{other, "own.htm"}}));
}

// The help window's road (no test opener): a request whose page is missing
// shows a box naming that page instead of nothing; a page that exists goes
// to the help window, named in full, and Quit closes that window. Nothing
// else is started: no program on the search path is needed.
TEST_F(HelpRoutingTest, TheHelpWindowRoadNamesAMissingPage) {
  SetHelpOpener({});
  UsehtmlhelpOpened shown;
  int closed = 0;
  SetHelpWindow([&](const std::string& f, const std::string& p) { shown.emplace_back(f, p); }, [&] { ++closed; });
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", dir_.File("nothing").c_str(), 1);
  std::vector<std::string> boxes;
  // the boxes and the window name the folder in its plain full form
  const std::string full = std::filesystem::path(help_).lexically_normal().string();
  {
    ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
    const struct {
      HelpCommand cmd;
      int context;
      std::string box;
    } missing[] = {
        {HelpCommand::Context, 8102, "The help page\n" + full + "/tempdir.htm\ndoes not exist."},
        {HelpCommand::Context, 4242, "No help page is given for help topic 4242 in\n" + full + "/context.map"},
        {HelpCommand::Key, 0, "The help page\n" + full + "/index.htm\ndoes not exist."},
        {HelpCommand::Contents, 0, "The help page\n" + full + "/contents.htm\ndoes not exist."},
    };
    for (const auto& c : missing) {
      boxes.clear();
      HTMLHelpRequest(c.cmd, c.context, "shock");
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    }
    // A help file that is not there at all is named as such.
    const std::string helpFile = ApplicationHelpFile();
    SetApplicationHelpFile(help_ + "/gone.chm");
    boxes.clear();
    HTMLHelpRequest(HelpCommand::Context, 4242, "");
    EXPECT_EQ(boxes, std::vector<std::string>{"The help file\n" + full + "/gone.chm\ndoes not exist."});
    SetApplicationHelpFile(helpFile);
    EXPECT_TRUE(shown.empty());
    // With the pages there: the topic alone, and no box.
    boxes.clear();
    testutil::WriteAll(help_ + "/contents.htm", "<html></html>");
    testutil::WriteAll(help_ + "/tempdir.htm", "<html></html>");
    ShowHelpContext(8102);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(shown, (UsehtmlhelpOpened{{full, "tempdir.htm"}}));
    // The contents stand in for a missing default topic.
    shown.clear();
    HTMLHelpRequest(HelpCommand::Contents, 0);
    EXPECT_EQ(shown, (UsehtmlhelpOpened{{full, "contents.htm"}}));
    HTMLHelpRequest(HelpCommand::Quit, 0);
    EXPECT_EQ(closed, 1);
    // A program without a help window says so.
    SetHelpWindow({}, {});
    ShowHelpContext(8102);
    EXPECT_EQ(boxes, std::vector<std::string>{"The help page\n" + full +
                                              "/tempdir.htm\ncould not be shown: this program has no help window."});
  }
  setenv("PATH", oldPath.c_str(), 1);
}

// Parts of one program share a process: a box of one part may ask while
// another part's window is in front and its file the application's. A
// context is served from the application's file when that maps it, else from
// the first of the program's other files that does; one in none says so.
TEST_F(HelpRoutingTest, AContextIsLookedUpInTheProgramsOtherHelpFiles) {
  const std::string viewer = dir_.File("dravorva.chm");
  const std::string editor = dir_.File("dravquil.chm");
  const std::string stray = dir_.File("lintrop.chm");
  for (const auto& [f, map] : {std::pair{viewer, "10023=errors.htm\n65572=viewer.htm\n"},
                               std::pair{editor, "10023=editor-errors.htm\n4538193=find.htm\n"},
                               std::pair{stray, "779830=chart.htm\n"}}) {
    std::filesystem::create_directory(f);
    testutil::WriteAll(f + "/context.map", map);
  }
  AddProgramHelpFile(help_);
  AddProgramHelpFile(editor);
  SetApplicationHelpFile(viewer);  // the viewer in front
  const struct {
    int context;
    std::string file, page;
  } cases[] = {
      {65572, viewer, "viewer.htm"},      // the viewer's own
      {10023, viewer, "errors.htm"},      // in several: the application's file wins
      {8051, help_, "closing.htm"},       // the analysis window's question
      {4538193, editor, "find.htm"},      // the editor's dialog
      {779830, viewer, "contents.htm"},   // in a file the program never named
      {4242, viewer, "contents.htm"},     // in none
  };
  for (const auto& c : cases) {
    opened_.clear();
    ShowHelpContext(c.context);
    EXPECT_EQ(opened_, (UsehtmlhelpOpened{{c.file, c.page}})) << c.context;
  }
  // On the help window's road the one in none names the application's map.
  SetHelpOpener({});
  SetHelpWindow([](const std::string&, const std::string&) {}, [] {});
  std::vector<std::string> boxes;
  {
    ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
    ShowHelpContext(4242);
  }
  const std::string full = std::filesystem::path(viewer).lexically_normal().string();
  EXPECT_EQ(boxes, std::vector<std::string>{"No help page is given for help topic 4242 in\n" + full + "/context.map"});
  SetHelpWindow({}, {});
}

TEST_F(HelpRoutingTest, ContextMapLookup) {
  EXPECT_EQ(HelpContextPage(help_, 8102), "tempdir.htm");
  EXPECT_EQ(HelpContextPage(help_, 810), "");
  EXPECT_EQ(HelpContextPage(dir_.File("missing.chm"), 8102), "");
}

}  // namespace

}  // namespace KX_TEST_FILE
