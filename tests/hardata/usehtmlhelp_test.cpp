#include "hardata/usehtmlhelp.h"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST_F(HelpRoutingTest, ContextMapLookup) {
  EXPECT_EQ(HelpContextPage(help_, 8102), "tempdir.htm");
  EXPECT_EQ(HelpContextPage(help_, 810), "");
  EXPECT_EQ(HelpContextPage(dir_.File("missing.chm"), 8102), "");
}

}  // namespace
}  // namespace kx
