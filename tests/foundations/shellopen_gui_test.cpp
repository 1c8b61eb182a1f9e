// Opening a web address or document from a window: it opens, or a box says
// why it cannot. A table over what the desktop has: no opener, an opener that
// finds no program (or fails, or finds no file), one that opens it, a test's
// opener that refuses; and the about box's link through it.
#include "foundations/shellopen_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/vyabout_gui.h"
#include "foundations/vyutil.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// An opener on the search path, standing in for xdg-open: it notes what it
// was asked to open and ends with the code given.
class Desk {
 public:
  explicit Desk(int code) {
    fs::create_directories(dir_.File("bin"));
    if (code >= 0) {
      // the note appears whole, so that its reader never finds half of it
      const std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + dir_.File("asking") + "' && /bin/mv '" +
                                 dir_.File("asking") + "' '" + dir_.File("asked") + "'\nexit " +
                                 std::to_string(code) + "\n";
      testutil::WriteAll(dir_.File("bin/xdg-open"), script);
      fs::permissions(dir_.File("bin/xdg-open"), fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    old_ = path ? path : "";
    ::setenv("PATH", dir_.File("bin").c_str(), 1);
  }
  ~Desk() { ::setenv("PATH", old_.c_str(), 1); }
  bool Asked() const { return fs::exists(dir_.File("asked")); }
  std::string AskedFor() const { return testutil::ReadAll(dir_.File("asked")); }

 private:
  testutil::TempFolder dir_{"opener"};
  std::string old_;
};

constexpr const char* kPage = "https://www.kaldrex.example/people/vennor/";

TEST(ShellOpen, OpensOrSaysWhyItCannot) {
  struct Case {
    const char* desktop;
    int code;              // the opener's exit code; -1: no opener at all
    std::string failure;   // the caller's own failure text
    std::string said;      // the box's text; empty: no box
  };
  const std::string cannot = std::string("Cannot open\r\n") + kPage + "\r\n";
  const std::vector<Case> cases = {
      {"no opener", -1, "", cannot + "No program to open it is set up on this desktop (xdg-open was not found)."},
      {"no program for web pages", 3, "",
       cannot + "No program for it was found on this desktop (xdg-open ended with code 3)."},
      {"the program failed", 4, "", cannot + "The program for it failed (xdg-open ended with code 4)."},
      {"no such file", 2, "", cannot + "It does not exist."},
      {"the caller's own text, why after it", 3, "Could not launch the manual",
       "Could not launch the manual\r\nNo program for it was found on this desktop (xdg-open ended with code 3)."},
      {"it opens", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    Desk desk(c.code);
    std::vector<std::string> said;
    ScopedMessageSink sink([&](const MsgRequest& m) { said.push_back(m.text); });
    ShellOpenFile(nullptr, kPage, c.failure);
    if (c.code >= 0) {
      // the window goes on while the opener runs; what it said comes after
      ASSERT_TRUE(testutil::WaitUntil([&] { return desk.Asked(); }));
      EXPECT_EQ(desk.AskedFor(), kPage);
    }
    if (c.said.empty()) {
      // the opener ended well: once its end is seen, nothing was said
      ASSERT_TRUE(testutil::WaitUntil([] { return qApp->findChild<QTimer*>("kxOpenerWatch") == nullptr; }));
      EXPECT_TRUE(said.empty()) << said.front();
    } else {
      ASSERT_TRUE(testutil::WaitUntil([&] { return !said.empty(); }));
      EXPECT_EQ(said, std::vector<std::string>{c.said});
    }
  }
  // a test's own opener that cannot open it
  const ShellOpener prev = SetShellOpener([](const std::string&) { return false; });
  std::vector<std::string> said;
  {
    ScopedMessageSink sink([&](const MsgRequest& m) { said.push_back(m.text); });
    ShellOpenFile(nullptr, kPage);
  }
  SetShellOpener(prev);
  EXPECT_EQ(said, std::vector<std::string>{cannot + "No program could open it."});
}

// The about box's link goes through the same door: with nothing to open web
// pages a box says so and names the page.
TEST(ShellOpen, TheAboutBoxLinkSaysWhyItCannotOpen) {
  Desk desk(-1);
  std::vector<std::string> said;
  ScopedMessageSink sink([&](const MsgRequest& m) { said.push_back(m.text); });
  TvyAboutBox box;
  box.Fill(QIcon(), "Dravik", "/tmp/t", false, 0, nullptr, "", "/k", 2.94);
  box.show();
  QTest::mouseClick(static_cast<QWidget*>(box.LinkLabel), Qt::LeftButton);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(kAuthorPage), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("xdg-open was not found"), std::string::npos) << said[0];
}

}  // namespace

}  // namespace KX_TEST_FILE
