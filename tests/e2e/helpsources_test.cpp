// Two doors of the windows, read in the sources of the programs and their
// libraries however they are spelled: a box without an owner of its own
// takes it from one routine (BoxOwner), never from the active window; help
// has one road, the suite's help window, never the desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace {

using kx::testutil::Allowance;
using kx::testutil::At;
using kx::testutil::Statement;
using kx::testutil::Token;

// Where the window in front may be asked, and where a box may wait for its
// Help button. To add one: its file, the function as the failure message
// names it, the kind, the reason.
const std::vector<Allowance> kOwnerAllowed = {
    {"src/foundations/msgsink_gui.cpp", "BoxOwner", "front", "the one routine that picks a box's owner"},
    {"src/foundations/helpwin_gui.cpp", "THelpWindow::FollowOwner", "front", "the help window keeps above the window it was asked from"},
    {"src/foundations/helpwin_gui.cpp", "THelpWindow::NoteAsker", "front", "the help window notes the window it was asked from, its boxes' owner while it is in front"},
    {"src/foundations/msgsink_gui.cpp", "ShowQtBox", "help", "the message-box unit asks the help once the box waits again"},
    {"src/foundations/msgsink_gui.cpp", "AskQtBox", "help", "the message-box unit asks the help once the box waits again"},
};

// "front": the window in front asked by any name; "help": a message box's
// Help button, which would end the box's run.
std::vector<std::string> OwnersAround(const std::string& rel, const std::string& text,
                                      const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text, shared)) {
    for (long i = 0; i < static_cast<long>(s.tokens.size()); ++i) {
      const Token& t = At(s, i);
      std::string kind;
      if (t.text == "activeWindow" || t.text == "focusWindow") kind = "front";
      if (t.text == "Help" && At(s, i - 1).text == "::" &&
          (At(s, i - 2).text == "QMessageBox" || At(s, i - 2).text == "StandardButton"))
        kind = "help";
      if (!kind.empty() && !kx::testutil::Allowed(kOwnerAllowed, s, kind))
        found.push_back(s.Where() + " " + kind + ": " + s.Text().substr(0, 120));
    }
  }
  return found;
}

const std::vector<Allowance> kHelpAllowed = {
    {"src/platform/process.cpp", "OpenWithDesktop", "desktop", "the launcher's opener of documents and web pages"},
    {"src/platform/process.cpp", "", "desktop", "the launcher's declaration of its opener"},
    {"src/platform/process.h", "", "desktop", "the launcher's declaration of its opener"},
    {"src/foundations/vyutil.cpp", "ShellOpenDocument", "desktop", "documents and web pages, never help"},
    {"src/foundations/vyutil.cpp", "StartShellOpen", "desktop", "documents and web pages, never help, watched so that a failure is told"},
};

// "desktop": the desktop's opener named outside its few callers;
// "QDesktopServices": Qt's, anywhere; "help": a help page handed to the
// desktop's opener.
std::vector<std::string> HelpAround(const std::string& rel, const std::string& text,
                                    const kx::testutil::Macros& shared = {}) {
  std::vector<std::string> found;
  for (const Statement& s : kx::testutil::ReadStatements(rel, text, shared)) {
    bool opener = false, help = false;
    for (const Token& t : s.tokens) {
      std::string kind;
      if (t.text == "OpenWithDesktop") kind = "desktop";
      if (t.text == "QDesktopServices") kind = "QDesktopServices";
      if (!kind.empty() && !kx::testutil::Allowed(kHelpAllowed, s, kind))
        found.push_back(s.Where() + " " + kind + ": " + s.Text().substr(0, 120));
      opener = opener || t.text.rfind("ShellOpen", 0) == 0 || t.text == "OpenWithDesktop";
      help = help || (t.kind == Token::String && t.text.find(".chm") != std::string::npos) ||
             (t.kind == Token::Word && t.text.find("Help") != std::string::npos);
    }
    if (opener && help) found.push_back(s.Where() + " help: " + s.Text().substr(0, 120));
  }
  return found;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string all;
  for (const std::string& f : v) all += f + "\n";
  return all;
}

TEST(HelpSources, BoxesTakeTheirOwnerFromOneRoutine) {
  std::vector<std::string> found;
  const auto files = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(files);
  for (const auto& [rel, text] : files)
    for (const std::string& f : OwnersAround(rel, text, macros)) found.push_back(f);
  EXPECT_TRUE(found.empty()) << "take a box's owner from BoxOwner():\n" << Joined(found);
}

TEST(HelpSources, NoHelpGoesAroundTheHelpWindow) {
  std::vector<std::string> found;
  const auto files = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(files);
  for (const auto& [rel, text] : files)
    for (const std::string& f : HelpAround(rel, text, macros)) found.push_back(f);
  EXPECT_TRUE(found.empty()) << "show help in the help window:\n" << Joined(found);
}

// Planted ways around both doors, each in a file of its own, and what is none.
TEST(HelpSources, EveryPlantedWayAroundTheBoxAndHelpDoorsIsCaught) {
  struct Case {
    const char* file;
    const char* code;
    bool owner, help;
  };
  const Case cases[] = {
      {"src/x/a.cpp", "void F(){ QMessageBox box(QApplication::activeWindow()); }", true, false},
      {"src/x/a.cpp", "void F(){ auto* w = qApp->activeWindow (); }", true, false},
      {"src/x/a.cpp", "void F(){ auto* w = QApplication::\n  activeWindow(); }", true, false},
      {"src/x/a.cpp", "void F(){ QWindow* w = QGuiApplication::focusWindow(); }", true, false},
      {"src/x/a.cpp", "#define FRONT QApplication::activeWindow()\nvoid F(){ Box(FRONT); }", true, false},
      {"src/x/a.cpp", "void F(){ auto get = &QApplication::activeWindow; }", true, false},
      {"apps/x/main.cpp", "int main(){ Box(QApplication::activeWindow()); }", true, false},
      {"src/foundations/msgsink_gui.cpp", "void Other(){ Box(QApplication::activeWindow()); }", true, false},
      {"src/x/a.cpp", "void F(){ box.setStandardButtons(QMessageBox::Ok | QMessageBox::Help); }", true, false},
      {"src/x/a.cpp", "void F(){ b |= QMessageBox::StandardButton::Help; }", true, false},
      {"src/x/a.cpp", "void F(){ b |= QMessageBox :: Help; }", true, false},
      {"src/x/a.cpp", "void F(){ QDesktopServices::openUrl(QUrl::fromLocalFile(page)); }", false, true},
      {"src/x/a.cpp", "using Desk = QDesktopServices;\nvoid F(){ Desk::openUrl(u); }", false, true},
      {"src/x/a.cpp", "void F(){ OpenWithDesktop(page); }", false, true},
      {"src/x/a.cpp", "void F(){ ShellOpenDocument(dir + \"/dravik.chm\"); }", false, true},
      {"src/x/a.cpp", "void F(){ ShellOpenFile(this,\n  HelpFile()); }", false, true},
      {"src/platform/process.cpp", "void Other(){ OpenWithDesktop(page); }", false, true},
      // a name split by a continued line, or pasted by a macro
      {"src/x/a.cpp", "void F(){ auto* w = QApplication::active\\\nWindow(); }", true, false},
      {"src/x/a.cpp", "#define JOIN(a, b) a##b\nvoid F(){ JOIN(QDesktop, Services)::openUrl(u); }", false, true},
      // none
      {"src/x/a.cpp", "void F(){ ShowHelpContext(12); BoxOwner(); }", false, false},
      {"src/x/a.cpp", "void F(){ auto* bb = new QDialogButtonBox(QDialogButtonBox::Help); }", false, false},
      {"src/x/a.cpp", "void F(){ Say(\"activeWindow() QDesktopServices\"); } // activeWindow()", false, false},
      {"src/x/a.cpp", "void F(){ ShellOpenDocument(address); }", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!OwnersAround(c.file, c.code).empty(), c.owner) << c.file << ": " << c.code;
    EXPECT_EQ(!HelpAround(c.file, c.code).empty(), c.help) << c.file << ": " << c.code;
  }
  // a macro of another source (a header) is read where it is used
  const kx::testutil::Macros shared = kx::testutil::MacrosOf(
      {{"src/x/m.h", "#define FRONT(a) a##Window\n#define OPEN OpenWith##Desktop\n#define OWNER BoxOwner"}});
  EXPECT_FALSE(OwnersAround("src/x/a.cpp", "void F(){ Box(QApplication::FRONT(active)()); }", shared).empty());
  EXPECT_FALSE(HelpAround("src/x/a.cpp", "void F(){ OPEN(page); }", shared).empty());
  EXPECT_TRUE(OwnersAround("src/x/a.cpp", "void F(){ Box(OWNER()); }", shared).empty());
}

}  // namespace
