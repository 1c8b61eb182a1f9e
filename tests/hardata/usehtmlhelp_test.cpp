#include "hardata/usehtmlhelp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace kx {
namespace {

using Opened = std::vector<std::pair<std::string, std::string>>;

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
  Opened opened_;
};

TEST_F(HelpRoutingTest, EachRequestShowsTheContentsFirstThenItsPage) {
  struct Case {
    HelpCommand cmd;
    int context;
    std::string keyword;
    std::vector<std::string> pages;
  } cases[] = {
      {HelpCommand::Context, 8102, "", {"contents.htm", "tempdir.htm"}},
      {HelpCommand::ContextPopup, 8051, "", {"contents.htm", "closing.htm"}},
      {HelpCommand::Context, 4242, "", {"contents.htm"}},  // not in the map
      {HelpCommand::Key, 0, "shock file", {"contents.htm", "index.htm#shock%20file"}},
      {HelpCommand::Key, 0, "a#b", {"contents.htm", "index.htm#a%23b"}},
      {HelpCommand::Contents, 0, "", {"contents.htm", "default.htm"}},
      {HelpCommand::Quit, 0, "", {}},
  };
  for (const Case& c : cases) {
    opened_.clear();
    EXPECT_TRUE(HTMLHelpRequest(c.cmd, c.context, c.keyword));
    Opened expected;
    for (const std::string& p : c.pages) expected.emplace_back(help_, p);
    EXPECT_EQ(opened_, expected) << c.context << " " << c.keyword;
  }
}

TEST_F(HelpRoutingTest, HelpButtonsReachHtmlHelpWithoutFurtherSetUp) {
  // Nothing installed in the message unit: a help context goes to HTML help.
  ShowHelpContext(8102);
  EXPECT_EQ(opened_, (Opened{{help_, "contents.htm"}, {help_, "tempdir.htm"}}));
  // A window that makes its own file the application's is served from it.
  opened_.clear();
  const std::string other = dir_.File("morlane.chm");
  SetApplicationHelpFile(other);
  ShowHelpContext(8102);
  EXPECT_EQ(opened_, (Opened{{other, "contents.htm"}}));
}

// In the browser (no opener installed): a request whose page is missing
// shows a box naming that page instead of nothing; pages that exist go to
// the desktop's opener, here a script that notes its argument.
TEST_F(HelpRoutingTest, TheBrowserRoadNamesAMissingPage) {
  SetHelpOpener({});
  const std::string bin = dir_.File("bin");
  std::filesystem::create_directory(bin);
  const std::string noted = dir_.File("opened.txt");
  testutil::WriteAll(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + noted + "'\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", bin.c_str(), 1);
  std::vector<std::string> boxes;
  // the boxes and the browser name the folder in its plain full form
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
    HTMLHelpRequest(HelpCommand::Context, 8102, "");
    EXPECT_EQ(boxes, std::vector<std::string>{"The help file\n" + full + "/gone.chm\ndoes not exist."});
    SetApplicationHelpFile(helpFile);
    // With the pages there: the contents, then the topic, and no box.
    boxes.clear();
    testutil::WriteAll(help_ + "/contents.htm", "<html></html>");
    testutil::WriteAll(help_ + "/tempdir.htm", "<html></html>");
    ShowHelpContext(8102);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    std::string got;
    kx::testutil::PollUntil([&] {
      got = testutil::ReadAll(noted);
      return std::count(got.begin(), got.end(), '\n') >= 2;
    });
    EXPECT_NE(got.find("file://" + full + "/contents.htm\n"), std::string::npos) << got;
    EXPECT_NE(got.find("file://" + full + "/tempdir.htm\n"), std::string::npos) << got;
    // No program to open a page with: that is said too.
    setenv("PATH", dir_.File("nothing").c_str(), 1);
    ShowHelpContext(8102);
    EXPECT_EQ(boxes, std::vector<std::string>{"The help page\n" + full +
                                              "/tempdir.htm\ncould not be shown: no program opens it."});
  }
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(HelpRoutingTest, ContextMapLookup) {
  EXPECT_EQ(HelpContextPage(help_, 8102), "tempdir.htm");
  EXPECT_EQ(HelpContextPage(help_, 810), "");
  EXPECT_EQ(HelpContextPage(dir_.File("missing.chm"), 8102), "");
}

}  // namespace
}  // namespace kx
