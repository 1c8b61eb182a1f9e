/*
 * Checks the message calls with no window behind them: recording lambdas are installed as sinks,
 * and what ShowLuskMessage and ShowTempMessage hand on is compared. The sinks and the picture
 * counter are shared by the whole process. Tests that depend on the counter therefore set it
 * first, and sinks that refer to a test's locals are taken out before the test ends.
 */
#include "frontend/smallwin.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundations/msgsink.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(LuskMessage, PicturesRotateAndHelpFollowsThePicture) {
  std::vector<TLuskRequest> shown;
  LuskSink prev = SetLuskSink([&](const TLuskRequest& r) { shown.push_back(r); });
  SetLuskPictureCounter(7);
  for (int i = 0; i < 12; ++i) ShowLuskMessage("Cap", "text", 0);
  SetLuskSink(prev);
  ASSERT_EQ(shown.size(), 12u);
  const int expected[12] = {8, 9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(shown[i].Picture, expected[i]);
    // Pictures count from 1 and the context table from 0, hence the step back by one.
    EXPECT_EQ(shown[i].HelpContext, kLuskPictureContexts[static_cast<std::size_t>(expected[i] - 1)]);
    EXPECT_EQ(shown[i].Caption, "Cap");
  }
  // The counter stays at the last picture shown: 7 and twelve steps make 19, less the eleven
  // pictures is 8.
  EXPECT_EQ(LuskPictureCounter(), 8);
}

TEST(LuskMessage, GivenContextWinsOverThePicture) {
  EXPECT_EQ(LuskHelpContext(0, 3), 0);
  EXPECT_EQ(LuskHelpContext(0, 4), 3335111);
  EXPECT_EQ(LuskHelpContext(0, 1), 351327);
  EXPECT_EQ(LuskHelpContext(0, 11), 6445834);
  EXPECT_EQ(LuskHelpContext(8472, 3), 8472);
  // A negative context counts as none given, so picture 2 supplies its own.
  EXPECT_EQ(LuskHelpContext(-5, 2), 933441);
}

TEST(LuskMessage, StartCounterIsAPicture) {
  // Random at start, always one of the eleven.
  EXPECT_GE(LuskPictureCounter(), 1);
  EXPECT_LE(LuskPictureCounter(), 11);
}

TEST(LuskMessage, WithoutWindowsTheTextGoesToTheMessageSink) {
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink([&](const MsgRequest& r) { msgs.push_back(r); });
  // With no sink for the box, the call falls back to the plain message sink, which gets caption
  // and text joined by a colon.
  LuskSink prev = SetLuskSink(nullptr);
  SetLuskPictureCounter(2);  // picture 3 is due: no help of its own
  ShowLuskMessage("Oops", "Something", 0);
  SetLuskSink(prev);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Oops: Something");
  EXPECT_FALSE(msgs[0].helpButton);
}

TEST(TempMessage, CallsReachTheInstalledWindows) {
  std::vector<std::string> log;
  SetTempMessageSinks(
      [&](const std::string& text, const std::string& title, int ms) {
        log.push_back(text + "|" + title + "|" + std::to_string(ms));
      },
      [&] { log.push_back("close"); });
  ShowTempMessage("File saved OK", "Note", 1500);
  CloseTempMessage();
  SetTempMessageSinks(nullptr, nullptr);
  CloseTempMessage();  // nothing installed: nothing happens
  EXPECT_EQ(log, (std::vector<std::string>{"File saved OK|Note|1500", "close"}));
}

}  // namespace

}  // namespace KX_TEST_FILE
