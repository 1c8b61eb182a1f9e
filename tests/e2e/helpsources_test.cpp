// Two doors of the windows, read in the sources of the programs and their
// libraries however they are spelled: a box without an owner of its own
// takes it from one routine (BoxOwner), never from the active window; help
// has one road, the suite's help window, never the desktop.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace KX_TEST_FILE {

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

// The boxes and dialogs Qt makes, and its static functions that show one.
const std::set<std::string> kQtBoxes = {"QMessageBox", "QDialog",      "QFileDialog",  "QInputDialog",
                                        "QColorDialog", "QFontDialog", "QPrintDialog", "QPageSetupDialog",
                                        "QProgressDialog", "QErrorMessage", "QWizard"};
const std::set<std::string> kBoxFunctions = {
    "warning",         "question",        "information",     "critical",        "about",
    "getOpenFileName", "getOpenFileNames", "getSaveFileName", "getExistingDirectory", "getOpenFileUrl",
    "getSaveFileUrl",  "getText",         "getMultiLineText", "getInt",          "getDouble",
    "getItem",         "getColor",        "getFont"};

// The box and dialog classes of the sources: Qt's and every class derived
// from one, however far down.
std::set<std::string> BoxClasses(const std::vector<std::pair<std::string, std::string>>& files) {
  std::set<std::string> boxes = kQtBoxes;
  static const std::regex base(R"(\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:public|protected|private)?\s*(\w+))");
  std::vector<std::pair<std::string, std::string>> derived;
  for (const auto& [rel, text] : files)
    for (auto it = std::sregex_iterator(text.begin(), text.end(), base); it != std::sregex_iterator(); ++it)
      derived.emplace_back((*it)[1].str(), (*it)[2].str());
  for (std::size_t added = 1; added != 0;) {
    added = 0;
    for (const auto& [cls, from] : derived)
      if (boxes.count(from) != 0 && boxes.insert(cls).second) ++added;
  }
  return boxes;
}

// A parameter's declaration (a type and its name), not an argument given.
bool Declares(const std::vector<Token>& arg) {
  std::size_t end = 0;
  while (end < arg.size() && arg[end].text != "=") ++end;
  if (end < 2 || arg[end - 1].kind != Token::Word || arg[0].kind != Token::Word || arg[0].text == "new") return false;
  const Token& before = arg[end - 2];
  return before.kind == Token::Word || before.text == "*" || before.text == "&" || before.text == "&&" ||
         before.text == ">";
}

// What a box's owner argument must not be: none, a null pointer, a window
// made on the spot (never shown), one of the application's lists or the
// window in front (the help window among them), or the help window itself.
std::string BadOwner(const std::vector<std::vector<Token>>& args, const std::set<std::string>& hiddenLocals) {
  if (args.empty()) return "no owner";
  for (const std::vector<Token>& arg : args) {
    if (Declares(arg)) return {};
    for (std::size_t i = 0; i < arg.size(); ++i) {
      const std::string& t = arg[i].text;
      if (t == "nullptr" || t == "NULL" || t == "Q_NULLPTR") return "a null owner";
      if (t == "new") return "an owner made on the spot, never shown";
      if (t == "topLevelWidgets" || t == "topLevelWindows" || t == "activeModalWidget" || t == "activeWindow" ||
          t == "focusWindow" || t == "focusWidget" || t == "activePopupWidget" || t == "TheHelpWindow")
        return "an owner taken from " + t;
      if (t == "&" && i == 0 && arg.size() == 2 && hiddenLocals.count(arg[1].text) != 0)
        return "a window of the function's own, never shown";
    }
  }
  return {};
}

// Every box or dialog made or shown in the statements, with an owner that
// is not a window in sight asking for it.
std::vector<std::string> BoxOwnerArgs(const std::string& rel, const std::string& text, const std::set<std::string>& boxes,
                                      const kx::testutil::Macros& shared = {}) {
  static const std::set<std::string> kWindows = {"QWidget", "QMainWindow", "QFrame"};
  std::vector<std::string> found;
  const std::vector<Statement> statements = kx::testutil::ReadStatements(rel, text, shared);
  std::map<std::string, std::set<std::string>> locals;  // plain windows made in each function
  for (const Statement& s : statements)
    for (long i = 0; i + 1 < static_cast<long>(s.tokens.size()); ++i)
      if (kWindows.count(At(s, i).text) != 0 && At(s, i - 1).text != "::" && At(s, i + 1).kind == Token::Word)
        locals[s.function].insert(At(s, i + 1).text);
  for (const Statement& s : statements) {
    const long n = static_cast<long>(s.tokens.size());
    for (long i = 0; i < n; ++i) {
      const Token& t = At(s, i);
      if (t.kind != Token::Word || boxes.count(t.text) == 0) continue;
      const std::string& prev = At(s, i - 1).text;
      if (prev == "class" || prev == "struct" || prev == "public" || prev == "protected" || prev == "private" ||
          prev == "~" || prev == "::" || prev == "friend" || prev == "typename")
        continue;
      long open = -1;  // the "(" of the arguments; n: none given
      if (At(s, i + 1).text == "::" && kBoxFunctions.count(At(s, i + 2).text) != 0 && At(s, i + 3).text == "(")
        open = i + 3;
      else if (At(s, i + 1).text == "::")
        continue;  // a member named: a constructor's definition, an enumerator
      else if (At(s, i + 1).text == "(")
        open = i + 1;  // made in place, a base's initializer, or after new
      else if (At(s, i + 1).text == ">" && At(s, i + 2).text == "(" && At(s, i - 2).text == "make_unique")
        open = i + 2;
      else if (At(s, i + 1).kind == Token::Word && At(s, i + 2).text == "(")
        open = i + 2;  // a variable made with arguments
      else if (At(s, i + 1).kind == Token::Word && i + 2 == n && prev != "*" && prev != "&" && prev != "<" &&
               prev != "," && prev != "(")
        open = n;  // a variable of a function made with none
      if (open < 0) continue;
      // a constructor declared in its class, or a function returning a box
      if (open < n && At(s, i + 1).text == "(" && s.function == t.text) continue;
      const auto args = open < n ? kx::testutil::CallArgs(s, static_cast<std::size_t>(open))
                                 : std::vector<std::vector<Token>>{};
      const std::string why = BadOwner(args, locals[s.function]);
      if (!why.empty()) found.push_back(s.Where() + " " + t.text + " given " + why + ": " + s.Text().substr(0, 120));
    }
  }
  return found;
}

const std::vector<Allowance> kHelpAllowed = {
    {"src/platform/process.cpp", "OpenWithDesktop", "desktop", "the launcher's opener of documents and web pages"},
    {"src/platform/process.cpp", "", "desktop", "the launcher's declaration of its opener"},
    {"src/platform/process.h", "", "desktop", "the launcher's declaration of its opener"},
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
      opener = opener || t.text.rfind("ShellOpen", 0) == 0 || t.text == "StartShellOpen" ||
               t.text == "OpenWithDesktop";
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

// A box without a window in sight to own it would open under the others or
// belong to a hidden window: every box and dialog the suite makes is given
// the window asking for it, or BoxOwner().
TEST(HelpSources, EveryBoxAndDialogIsGivenAnOwnerInSight) {
  std::vector<std::string> found;
  const auto files = kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"});
  const kx::testutil::Macros macros = kx::testutil::MacrosOf(files);
  const std::set<std::string> boxes = BoxClasses(files);
  for (const auto& [rel, text] : files)
    for (const std::string& f : BoxOwnerArgs(rel, text, boxes, macros)) found.push_back(f);
  EXPECT_TRUE(found.empty()) << "give a box the window asking for it, or BoxOwner():\n" << Joined(found);
}

// The planted owners of a box, and what is none.
TEST(HelpSources, EveryPlantedOwnerOutOfSightIsCaught) {
  const std::vector<std::pair<std::string, std::string>> header = {
      {"src/x/d.h", "class TMyDlg : public QDialog {\n public:\n  explicit TMyDlg(QWidget* owner = nullptr);\n};\n"
                    "class TMyBox final : public TMyDlg {};"}};
  const std::set<std::string> boxes = BoxClasses(header);
  struct Case {
    const char* code;
    bool caught;
  };
  const Case cases[] = {
      {"void F(){ QMessageBox box(nullptr); box.exec(); }", true},
      {"void F(){ QMessageBox::warning(nullptr, \"t\", \"x\"); }", true},
      {"void F(){ QMessageBox box(QMessageBox::Warning, \"t\", \"x\", QMessageBox::Ok, NULL); }", true},
      {"void F(){ auto* d = new TMyDlg(nullptr); }", true},
      {"void F(){ TMyBox d; d.exec(); }", true},
      {"void F(){ auto d = std::make_unique<TMyDlg>(); }", true},
      {"void F(){ QWidget hidden; QMessageBox box(&hidden); }", true},
      {"void F(){ TMyDlg d(new QWidget); }", true},
      {"void F(){ QMessageBox box(QApplication::topLevelWidgets().first()); }", true},
      {"void F(){ TMyDlg d(QApplication::activeModalWidget()); }", true},
      {"void F(){ QMessageBox::question(QApplication::focusWidget()->window(), \"t\", \"x\"); }", true},
      {"void F(){ QString f = QFileDialog::getOpenFileName(qApp->activeWindow(), \"Open\"); }", true},
      {"void F(){ QColor c = QColorDialog::getColor(Qt::red, TheHelpWindow()); }", true},
      {"TMyDlg::TMyDlg(QWidget* owner) : QDialog(nullptr, Qt::Window) {}", true},
      // none
      {"void F(){ QMessageBox box(BoxOwner()); box.exec(); }", false},
      {"void TForm::F(){ TMyDlg d(this); d.exec(); }", false},
      {"void TForm::F(){ QMessageBox::warning(this, \"t\", \"x\"); }", false},
      {"TMyDlg::TMyDlg(QWidget* owner) : QDialog(owner, Qt::Window) {}", false},
      {"void F(QWidget* owner){ auto d = std::make_unique<TMyDlg>(owner); }", false},
      {"void F(){ b.setStandardButtons(QMessageBox::Ok); QFileDialog::Options o; }", false},
      {"TMyDlg* Make(QWidget* owner);", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!BoxOwnerArgs("src/x/a.cpp", c.code, boxes).empty(), c.caught) << c.code;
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
      {"src/x/a.cpp", "void F(){ StartShellOpen(dir + \"/dravik.chm\", opener, why); }", false, true},
      {"src/x/a.cpp", "void F(){ ShellOpenFile(this,\n  HelpFile()); }", false, true},
      {"src/platform/process.cpp", "void Other(){ OpenWithDesktop(page); }", false, true},
      // a name split by a continued line, or pasted by a macro
      {"src/x/a.cpp", "void F(){ auto* w = QApplication::active\\\nWindow(); }", true, false},
      {"src/x/a.cpp", "#define JOIN(a, b) a##b\nvoid F(){ JOIN(QDesktop, Services)::openUrl(u); }", false, true},
      // none
      {"src/x/a.cpp", "void F(){ ShowHelpContext(12); BoxOwner(); }", false, false},
      {"src/x/a.cpp", "void F(){ auto* bb = new QDialogButtonBox(QDialogButtonBox::Help); }", false, false},
      {"src/x/a.cpp", "void F(){ Say(\"activeWindow() QDesktopServices\"); } // activeWindow()", false, false},
      {"src/x/a.cpp", "void F(){ StartShellOpen(address, opener, why); }", false, false},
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

}  // namespace KX_TEST_FILE
