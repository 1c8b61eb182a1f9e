// What a windowed program checks before its windows: unknown switches and the
// display; and the one-line form of a message where no box can show it.
#include "foundations/winstart.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundations/msgsink.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using Args = std::vector<std::string>;

TEST(WindowedStart, UnknownSwitch) {
  testutil::TempFolder dir;
  const std::string dashFile = testutil::WriteAll(dir.File("-odd.sl4"), "x");
  const std::vector<std::string> dravik = {"-text", "-savehar", "-eval", "-ndec", "-saveas"};
  const struct {
    Args args;
    std::string unknown;
  } cases[] = {
      {{}, ""},
      {{"demo.sl4", "-text", "s.txt", "-savehar", "o.har"}, ""},
      {{"demo.sl4", "-text", "s.txt", "-savhar", "o.har"}, "-savhar"},
      // A switch's value is passed over, whatever it looks like.
      {{"demo.sl4", "-eval", "-qo(\"food\")", "-saveas", "o.txt", "-ndec", "-1"}, ""},
      // Switches compare exactly; a file that begins with a minus sign is a file.
      {{"-TEXT", "s.txt"}, "-TEXT"},
      {{dashFile}, ""},
      {{"-"}, "-"},
      {{"--help"}, "--help"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UnknownSwitch(c.args, dravik), c.unknown) << ::testing::PrintToString(c.args);
  EXPECT_EQ(UnknownSwitch({"--home", "/x", "-v"}, {"--home"}), "-v");
  EXPECT_EQ(UnknownSwitch({"-text"}, {}), "-text");
}

TEST(WindowedStart, DisplayInUse) {
  const struct {
    const char *platform, *display, *wayland;
    std::string expected;
    bool headless;
  } cases[] = {
      {nullptr, nullptr, nullptr, "", false},
      {nullptr, ":0", nullptr, ":0", false},
      {nullptr, nullptr, "wayland-0", "wayland-0", false},
      {"", "", "", "", false},
      {"offscreen", nullptr, nullptr, "offscreen", true},
      {"minimal", ":0", nullptr, "minimal", true},
      {"offscreen:fontengine=freetype", nullptr, nullptr, "offscreen", true},
      // The platform named still needs the display; its absence shows at start.
      {"xcb", nullptr, nullptr, "", false},
  };
  for (const auto& c : cases) {
    testutil::ScopedEnv env;
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"QT_QPA_PLATFORM", c.platform},
                                      {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}}) {
      if (value)
        env.Set(name, value);
      else
        env.Unset(name);
    }
    EXPECT_EQ(DisplayInUse(), c.expected) << (c.platform ? c.platform : "-");
    EXPECT_EQ(DisplayIsHeadless(), c.headless) << (c.platform ? c.platform : "-");
  }
}

TEST(MessageLine, KindLeadsUnlessTheTextNamesIt) {
  EXPECT_EQ(MessageLine(MsgKind::Error, "Environment variable COMSPEC is not defined."),
            "Error: Environment variable COMSPEC is not defined.");
  EXPECT_EQ(MessageLine(MsgKind::Error, "Error: Environment variable COMSPEC is not defined."),
            "Error: Environment variable COMSPEC is not defined.");
  EXPECT_EQ(MessageLine(MsgKind::Warning, "Error: x"), "Warning: Error: x");
  EXPECT_EQ(MessageLine(MsgKind::Information, "Errors: 3"), "Information: Errors: 3");
  EXPECT_EQ(MessageLine(MsgKind::Confirmation, ""), "Confirmation: ");
}

}  // namespace

}  // namespace KX_TEST_FILE
