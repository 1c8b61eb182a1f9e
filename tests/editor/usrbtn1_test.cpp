/*
 * Checks the three user buttons: their settings go from an ini section into a table, placeholders
 * in the texts are filled in from the active file and the program path, and the result is
 * launched. PrepareUsrBtn leaves the expanded command, folder and parameters in the shared
 * UsrBtnTable, where the tests read them. The table outlives a test, so each one sets the button
 * it uses first.
 */
#include "editor/usrbtn1.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundations/msgsink.h"
#include "platform/inifile.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;

// RunUsrBtn can return before the started program has done its work, so the file is polled for and
// not tested once.
bool WaitForFile(const std::string& path) {
  return kx::testutil::PollUntil([&] { return std::filesystem::exists(path); });
}

TEST(UserButtons, IniSectionsDefaultsAndLimits) {
  IniFile ini;
  ini.LoadFromText("[UsrBtnPref1]\nTitle=Notepad++x\nBtnCmd=gedit\nParms=%f\n");
  LoadUsrBtn(ini, 1);
  LoadUsrBtn(ini, 3);
  // Titles are cut to 8 characters, so "Notepad++x" becomes "Notepad+". A button without a section
  // gets "Btn" and its number as title, and an empty command.
  EXPECT_EQ(UsrBtn(1)->Title, "Notepad+");
  EXPECT_EQ(UsrBtn(1)->BtnCmd, "gedit");
  EXPECT_EQ(UsrBtn(1)->Parms, "%f");
  EXPECT_EQ(UsrBtn(3)->Title, "Btn3");
  EXPECT_EQ(UsrBtn(3)->BtnCmd, "");
  // Buttons are numbered 1 to 3; the numbers on either side give a null pointer, which callers
  // have to expect.
  EXPECT_EQ(UsrBtn(0), nullptr);
  EXPECT_EQ(UsrBtn(4), nullptr);
  SetUsrBtn(2, "LongTitle9", "cmd", "/tmp", "a b");
  IniFile out;
  SaveUsrBtn(out, 2);
  EXPECT_EQ(out.ToText(), "[UsrBtnPref2]\nTitle=LongTitl\nBtnCmd=cmd\nStrtDir=/tmp\nParms=a b\n");
}

TEST(UserButtons, PlaceholdersInOnePass) {
  // The folder name holds a "%n" of its own. Scanning the result a second time would turn "m%n"
  // into "mmodel".
  const std::string f = "/work/m%n/model.vld", prog = "/opt/zk/dravik";
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"%f", f},
      {"%p/%n.log", "/work/m%n/model.log"},  // the folder's own "%n" stays as it is
      {"%n%t", "model.vld"},
      {"[%d]", "[]"},
      {"%B/kxcmd", "/opt/zk/kxcmd"},
      {"%F %x 100%", "%F %x 100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandUsrBtnText(c.in, f, prog), c.out) << c.in;
  // %d is the drive, which is empty for the path with slashes above and "C:" here. Unknown
  // letters, capitals such as %F among them, stay as written.
  EXPECT_EQ(ExpandUsrBtnText("%d", "C:\\work\\m.vld", prog), "C:");
}

TEST(UserButtons, PrepareStartFolderAndArguments) {
  TempFolder tmp;
  const std::string active = tmp.File("my model.vld");
  SetUsrBtn(2, "Log", "notepad.exe", "", "%p/%n.log -x");
  PrepareUsrBtn(active, "/opt/zk/dravik", 2);
  EXPECT_EQ(UsrBtnTable.ExpCmd, "notepad.exe");
  // An empty start folder falls back to the folder of the active file.
  EXPECT_EQ(UsrBtnTable.ExpStrtDir, tmp.Path());
  // Quotes go round the whole argument that holds a blank after expansion, not just round the
  // inserted name; "-x" needs none.
  EXPECT_EQ(UsrBtnTable.ExpParms, "\"" + tmp.File("my model.log") + "\" -x");
  SetUsrBtn(2, "Log", "notepad.exe", "/no/such/folder", "");
  PrepareUsrBtn(active, "/opt/zk/dravik", 2);
  // A start folder that does not exist is replaced by the current one.
  EXPECT_EQ(UsrBtnTable.ExpStrtDir, ".");
  SetUsrBtn(2, "Log", "notepad.exe", "%p", "");
  PrepareUsrBtn(active, "/opt/zk/dravik", 2);
  EXPECT_EQ(UsrBtnTable.ExpStrtDir, tmp.Path());
}

TEST(UserButtons, RunStartsTheProgramOrSaysWhy) {
  TempFolder tmp;
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[&](const MsgRequest& r) { msgs.push_back(r); }};
  const std::string active = tmp.File("my model.vld");

  // Without a command nothing is started, and the message asks the user to configure the button.
  SetUsrBtn(3, "Btn3", "", "", "");
  EXPECT_FALSE(RunUsrBtn(active, "/opt/zk/dravik", 3));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "No command has been assigned to this button.\nRight-click on the button to configure it.");
  EXPECT_TRUE(msgs[0].helpButton);
  EXPECT_EQ(msgs[0].helpContext, 736102);

  // A name with a blank stays one argument; a relative name lands in the
  // start folder. The user's program runs whatever it is: the system's touch too.
  SetUsrBtn(1, "Touch", "touch", "", "%p/%n.log %n.done");
  EXPECT_TRUE(RunUsrBtn(active, "/opt/zk/dravik", 1));
  EXPECT_TRUE(WaitForFile(tmp.File("my model.log")));
  EXPECT_TRUE(WaitForFile(tmp.File("my model.done")));
  // Still the one message from the empty button: a start that works shows no box.
  EXPECT_EQ(msgs.size(), 1u);

  // A start that fails is told in one box: the command, its parameters and
  // folder, and why.
  SetUsrBtn(1, "Bad", tmp.File("no-such-program"), "", "a");
  EXPECT_FALSE(RunUsrBtn(active, "/opt/zk/dravik", 1));
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs.back().text, "Could not launch task !\n" + tmp.File("no-such-program") + "\na\n" + tmp.Path() +
                                  "\nProgram not found: " + tmp.File("no-such-program"));
  EXPECT_EQ(msgs.back().helpContext, 736102);
  // This file exists but was written without permission to run, so the reason differs from that of
  // a missing program. With no parameters their line in the message stays empty, hence the two
  // newlines in a row.
  const std::string notes = kx::testutil::WriteAll(tmp.File("notes.txt"), "not a program\n");
  SetUsrBtn(1, "Notes", notes, "", "");
  EXPECT_FALSE(RunUsrBtn(active, "/opt/zk/dravik", 1));
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs.back().text, "Could not launch task !\n" + notes + "\n\n" + tmp.Path() +
                                  "\nProgram not executable: " + notes +
                                  " has no permission to run (chmod +x it, or name its interpreter first: sh " + notes + ")");
}

}  // namespace

}  // namespace KX_TEST_FILE
