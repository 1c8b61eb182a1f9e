#include "foundations/childsaid.h"

#include <gtest/gtest.h>

#include <string>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// A program's words that end in commands to type: every command is in the
// box whole, however long its names and however many lines lead to it or
// follow, so that typed as shown it is the command the program gave.
TEST(ChildSaid, CommandsToTypeAreShownWholeAndEveryOne) {
  const std::string longName(200, 'w');
  TProgramSaid said;
  said.Program = "/opt/zk/tolva";
  for (int i = 1; i <= 8; ++i) said.Lines.push_back(" line " + std::to_string(i) + " of the reason");
  said.Lines.push_back(" %% Unable to go on: to put the folder back, type these commands, then run again:");
  said.Lines.push_back("   cd -- /tmp/" + longName);
  said.Lines.push_back("   mv -f -- '.a.kxold~' a");
  said.Lines.push_back("   rm -f -- '.b.kxnew~'");
  said.Lines.push_back("   mv -f -- '.c.kxold~' c");
  said.Lines.push_back("   mv -f -- '.d.kxold~' d");
  said.Lines.push_back("   rm -f -- '.e.kxnew~'");
  said.Lines.push_back("   mv -f -- '.f.kxold~' f");
  said.Lines.push_back(" (E-Killed run's results unfinished)");
  const std::string text = SaidText(said);
  // Each on a line of its own, whole, in order, below the line asking for them.
  EXPECT_NE(text.find("type these commands, then run again:\r\n    cd -- /tmp/" + longName +
                      "\r\n    mv -f -- '.a.kxold~' a\r\n    rm -f -- '.b.kxnew~'\r\n    mv -f -- '.c.kxold~' c"
                      "\r\n    mv -f -- '.d.kxold~' d\r\n    rm -f -- '.e.kxnew~'\r\n    mv -f -- '.f.kxold~' f\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.rfind("tolva said:\r\n  ...\r\n  line 4 of the reason\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n  (E-Killed run's results unfinished)"), std::string::npos) << text;
}

// Words without commands: the last few lines, each cut to the box's width.
TEST(ChildSaid, OtherWordsAreTheLastFewLinesCut) {
  TProgramSaid said;
  said.Program = "poldex";
  for (int i = 1; i <= 8; ++i) said.Lines.push_back("said " + std::to_string(i));
  said.Lines.push_back(std::string(300, 'x'));
  const std::string text = SaidText(said);
  EXPECT_EQ(text, "poldex said:\r\n  ...\r\n  said 4\r\n  said 5\r\n  said 6\r\n  said 7\r\n  said 8\r\n  " +
                      std::string(157, 'x') + "...");
}

}  // namespace

}  // namespace KX_TEST_FILE
