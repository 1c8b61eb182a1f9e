// Every door through which a program reads a file the user names, over the
// kinds of name it cannot read: refused with the true reason and an exit code
// other than 0, and nothing written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/inputkinds.h"
#include "support/otheruser.h"
#include "support/shell.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using kx::testutil::InputKind;

struct Door {
  const char* what;
  const char* ending;  // of the input's name
  // The program and its arguments for input and output (a batch file's
  // door writes its batch file beside the output).
  std::function<std::string(const std::string& in, const std::string& out)> command;
  // What the program says of the input.
  std::function<std::string(const InputKind& k, const std::string& in)> says;
};

std::string Dravik() { return DRAVIK_PATH; }
std::string Sample(const std::string& name) { return std::string(KX_SOURCE_DIR) + "/samples/" + name; }
bool Missing(const InputKind& k) { return std::string(k.reason) == "does not exist"; }

const Door kDoors[] = {
    {"dravik's statements file", ".txt",
     [](const std::string& in, const std::string& out) {
       return Dravik() + " " + Sample("demo.sl4") + " -text " + in + " -savehar " + out;
     },
     [](const InputKind& k, const std::string& in) {
       return "The statements file \"" + in + "\" " +
              (Missing(k) ? std::string("does not exist.") : "cannot be read: " + std::string(k.reason) + ".");
     }},
    {"dravik's solution file", ".sl4",
     [](const std::string& in, const std::string& out) { return Dravik() + " " + in + " -eval y -saveas " + out; },
     [](const InputKind& k, const std::string& in) {
       return Missing(k) ? "SL4 file does not exist: " + in
                         : "SL4 file cannot be read: " + std::string(k.reason) + ": " + in;
     }},
    {"varnix's stored input", ".sti",
     [](const std::string& in, const std::string& out) {
       return std::string(VARNIX_PATH) + " -sti " + in + " -lon " + out;
     },
     [](const InputKind& k, const std::string&) -> std::string {
       if (Missing(k)) return "It seems that the file does not exist.";
       return std::string(k.stem) == "folder" ? "This is a folder, not a file."
                                              : "You have no permission to read this file.";
     }},
    {"kxcmd's copy", ".txt",
     [](const std::string& in, const std::string& out) {
       kx::testutil::WriteAll(out + ".bat", "copy " + in + " " + out + "\r\n");
       return std::string(KXCMD_PATH) + " /c " + out + ".bat";
     },
     [](const InputKind& k, const std::string& in) {
       return Missing(k) ? "The system cannot find the file specified: " + in
                         : "Cannot read file " + in + ": " + std::string(k.reason);
     }},
    {"kxcmd's copy A+B", ".txt",
     [](const std::string& in, const std::string& out) {
       kx::testutil::WriteAll(out + ".base", "base\n");
       kx::testutil::WriteAll(out + ".bat", "copy " + out + ".base+" + in + "\r\n");
       return std::string(KXCMD_PATH) + " /c " + out + ".bat";
     },
     [](const InputKind& k, const std::string& in) {
       return Missing(k) ? "The system cannot find the file specified: " + in
                         : "Cannot read file " + in + ": " + std::string(k.reason);
     }},
};

}  // namespace

TEST(InputDoors, EachDoorRefusesWhatItCannotReadWithTheTrueReason) {
  std::string why;
  const bool otherUser = kx::testutil::CanBeAnotherUser(why);
  kx::testutil::InputKindsFolder k({".txt", ".sl4", ".sti"});
  for (const char* sub : {"keep", "temp", "home"}) {
    fs::create_directories(k.File(sub));
    fs::permissions(k.File(sub), fs::perms::all);
  }
  int n = 0;
  for (const Door& d : kDoors) {
    for (const InputKind& kind : kx::testutil::InputKinds()) {
      SCOPED_TRACE(std::string(d.what) + ", " + kind.what);
      if (kind.asOtherUser && !otherUser) continue;
      const std::string in = k.File(std::string(kind.stem) + d.ending);
      const std::string out = k.File("out" + std::to_string(++n) + ".out");
      const std::string command = d.command(in, out);
      const std::string cmd = "cd " + k.Path() + " && timeout -k 5 " +
                              std::to_string(kx::testutil::kRunWaitMs / 1000) +
                              " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + k.File("home") +
                              " ZKKEEP=" + k.File("keep") + " ZKTEMP=" + k.File("temp") + " " +
                              kx::testutil::AsUser(kind.asOtherUser) + command + " 2>&1 </dev/null";
      const auto [rc, said] = kx::testutil::ShellOutput(cmd);
      ASSERT_NE(rc, -1);
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) < 124) << rc << "\n" << said;
      EXPECT_NE(said.find(d.says(kind, in)), std::string::npos) << d.says(kind, in) << "\n--- said:\n" << said;
      // Nothing is made of it: no result, and the file a copy adds to is as it was.
      if (std::string(d.what).find("varnix") == std::string::npos) {
        EXPECT_FALSE(fs::exists(out));
      }
      if (fs::exists(out + ".base")) {
        EXPECT_EQ(kx::testutil::ReadAll(out + ".base"), "base\n");
      }
    }
  }
  if (!otherUser) GTEST_SKIP() << why;
}

}  // namespace KX_TEST_FILE
