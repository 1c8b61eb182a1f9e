// The one door through which a file dialog proposes a name: a pattern is
// never proposed (Enter would write a file named "*m1.sl4"), at the door and
// in every dialog of the suite, which the sources show going through it.
#include "foundations/savename_gui.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/sourcecode.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

TEST(ProposedFileName, APatternIsNeverProposed) {
  const struct {
    const char* given;
    const char* proposed;  // for a dialog's folder argument
    const char* inTheBox;  // in a dialog's name box (nullptr: not looked at)
  } cases[] = {
      {"cutm1.sl4", "cutm1.sl4", "cutm1.sl4"},
      {"*m1.sl4", "", ""},
      {"run?.sl4", "", ""},
      {"/home/a/*.ZIP", "/home/a/", ""},
      {"/home/a*b/Diag.txt", "/home/a*b/Diag.txt", nullptr},  // a folder may be named so
      {"", "", ""},
  };
  testutil::TempFolder dir("propose");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(ProposedFileName(c.given), c.proposed);
    if (c.inTheBox == nullptr) continue;
    QFileDialog d(nullptr, QStringLiteral("Save"), QString::fromStdString(dir.Path()));
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.selectFile(QStringLiteral("before.txt"));  // not shown: the name a program gave before it proposes one
    ProposeFileName(d, c.given);
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), c.inTheBox);
  }
}

// Where the sources put a name into a file dialog's name box, or hand a
// static save dialog its start, other than through the door.
std::vector<std::string> WaysAround(const std::string& file, const std::string& text) {
  static const std::regex select(R"(\bselectFile\s*\()");
  static const std::regex statics(R"(\bgetSaveFileName\s*\()");
  std::vector<std::string> found;
  std::size_t at = 0;
  int line = 1;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string code = text.substr(at, nl - at);
    code = code.substr(0, code.find("//"));
    if (std::regex_search(code, select)) found.push_back(file + ":" + std::to_string(line) + ": selectFile");
    if (std::regex_search(code, statics)) {
      // the call may run on over the next lines, up to its semicolon
      const std::size_t end = text.find(';', at);
      if (text.substr(at, end - at).find("ProposedFileName(") == std::string::npos)
        found.push_back(file + ":" + std::to_string(line) + ": getSaveFileName");
    }
    ++line;
    at = nl + 1;
  }
  return found;
}

TEST(ProposedFileName, EveryDialogProposesThroughTheDoor) {
  const fs::path src = fs::path(KX_FIXTURES_DIR).parent_path().parent_path() / "src";
  std::vector<std::string> around;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file() || !testutil::SourceExtension(e.path().extension().string())) continue;
    const std::string rel = fs::relative(e.path(), src).string();
    if (rel == "foundations/savename_gui.cpp") continue;
    for (const std::string& w : WaysAround(rel, testutil::ReadAll(e.path().string()))) around.push_back(w);
  }
  EXPECT_TRUE(around.empty()) << ::testing::PrintToString(around);
  // The search sees each way around, and lets the door's own forms pass.
  const struct {
    const char* code;
    bool around;
  } planted[] = {
      {"d.selectFile(\"*m1.sl4\");", true},
      {"dialog->selectFile (name);", true},
      {"q = QFileDialog::getSaveFileName(this, t,\n    PathToQString(path), f);", true},
      {"q = QFileDialog::getSaveFileName(this, t,\n    PathToQString(ProposedFileName(path)), f);", false},
      {"ProposeFileName(d, name);", false},
      {"// d.selectFile(x) is not used", false},
  };
  for (const auto& p : planted) EXPECT_EQ(!WaysAround("x.cpp", p.code).empty(), p.around) << p.code;
}

// The functions of the sources that ask in a dialog for a name that need not
// exist yet (a save: AcceptSave, getSaveFileName, AnyFile) whose chosen name
// reaches no output check: none in the function itself, nor in a dialog
// class it uses whose own functions check (TSaveDialog::accept).
std::vector<std::string> UncheckedSaveDialogs(const std::vector<std::pair<std::string, std::string>>& files) {
  using testutil::Statement;
  using testutil::Token;
  std::map<std::string, std::vector<std::string>> words;  // function -> its words
  std::map<std::string, std::string> where;                // function -> where it asks
  std::set<std::string> checked;                           // functions that check
  const testutil::Macros macros = testutil::MacrosOf(files);
  for (const auto& [rel, text] : files)
    for (const Statement& s : testutil::ReadStatements(rel, text, macros))
      for (const Token& t : s.tokens) {
        if (t.kind != Token::Word) continue;
        const std::string f = rel + "|" + s.function;
        words[f].push_back(t.text);
        if ((t.text == "AcceptSave" || t.text == "getSaveFileName" || t.text == "AnyFile") && !where.count(f))
          where[f] = s.Where();
        if (t.text == "AcceptChosenName" || t.text == "ExecSaveDialog") checked.insert(f);
      }
  const auto classOf = [](const std::string& f) {
    const std::string fn = f.substr(f.find('|') + 1);
    const std::size_t at = fn.rfind("::");
    return at == std::string::npos ? std::string() : fn.substr(0, at);
  };
  std::set<std::string> checkingClasses;
  for (const std::string& f : checked)
    if (!classOf(f).empty()) checkingClasses.insert(classOf(f));
  std::vector<std::string> found;
  for (const auto& [f, at] : where) {
    if (checked.count(f) || checkingClasses.count(classOf(f))) continue;
    bool usesChecking = false;
    for (const std::string& w : words[f]) usesChecking = usesChecking || checkingClasses.count(w) > 0;
    if (!usesChecking) found.push_back(at);
  }
  return found;
}

TEST(AcceptChosenName, EverySaveDialogChecksTheChosenName) {
  const auto files = testutil::SourceFiles(testutil::SourceRoot(), {"src", "apps"});
  ASSERT_GT(files.size(), 100u);
  std::vector<std::string> around = UncheckedSaveDialogs(files);
  // Morlane's form keeps the dialog its form lists, which no command shows:
  // every save of Morlane's asks through the pages' dialogs.
  std::erase_if(around, [](const std::string& w) { return w.rfind("src/frontend/mainform_gui.cpp:", 0) == 0; });
  EXPECT_TRUE(around.empty()) << ::testing::PrintToString(around);
  const struct {
    const char* code;
    bool around;
  } planted[] = {
      {"void A::Save() { QFileDialog d; d.setAcceptMode(QFileDialog::AcceptSave); d.exec(); }", true},
      {"void A::Save() { QFileDialog d; d.setAcceptMode(QFileDialog::AcceptSave); n = ExecSaveDialog(d); }", false},
      {"void A::Save() { QString q = QFileDialog::getSaveFileName(this, t, f); Write(q); }", true},
      {"void A::Save() { q = QFileDialog::getSaveFileName(this, t, f); if (!AcceptChosenName(q, own)) return; }",
       false},
      {"void A::Root() { QFileDialog d; d.setFileMode(QFileDialog::AnyFile); d.exec(); }", true},
      {"class D : public QFileDialog { void accept() override { if (AcceptChosenName(n, o)) QFileDialog::accept(); } };"
       "D::D() { setAcceptMode(QFileDialog::AcceptSave); }"
       "void A::Save() { D d; d.exec(); }",
       false},
      {"class D : public QFileDialog { void accept() override { QFileDialog::accept(); } };"
       "D::D() { setAcceptMode(QFileDialog::AcceptSave); }",
       true},
  };
  for (const auto& p : planted)
    EXPECT_EQ(!UncheckedSaveDialogs({{"x.cpp", p.code}}).empty(), p.around) << p.code;
}

// A typed name that is a pattern is refused at the door every save dialog
// checks its name through, with the name and what to do; a folder so named
// was picked, not typed, and is kept.
TEST(AcceptChosenName, RefusesATypedWildcard) {
  testutil::TempFolder dir("wild");
  fs::create_directories(dir.File("a*b"));
  const struct {
    std::string chosen;
    bool refused;
  } cases[] = {
      {dir.File("*m1.sl4"), true},
      {dir.File("run?.sl4"), true},
      {dir.File("cut*"), true},
      {"*sd.sol", true},
      {dir.File("cutm1.sl4"), false},
      {dir.File("Ergebnis_\xc3\xa4\xc3\x9f.sl4"), false},
      {dir.File("a*b/Diag.txt"), false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> said;
    ScopedMessageSink sink([&](const MsgRequest& r) { said.push_back(r.text); });
    EXPECT_EQ(AcceptChosenName(c.chosen, TOwnFiles{}), !c.refused) << c.chosen;
    const std::string why = ChosenNameRefusal(c.chosen);
    if (!c.refused) {
      EXPECT_TRUE(said.empty() && why.empty()) << c.chosen << ": " << why;
      continue;
    }
    ASSERT_EQ(said.size(), 1u) << c.chosen;
    EXPECT_EQ(said[0], why);
    EXPECT_NE(why.find("The name " + fs::path(c.chosen).filename().string() + " holds a wildcard (* or ?)"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find("Choose another name."), std::string::npos) << why;
  }
}

// The dialog as a user meets it: a typed pattern is refused with its message
// and the dialog comes back, and the plain name typed next is the one chosen.
TEST(ExecSaveDialog, ATypedWildcardBringsTheDialogBack) {
  testutil::TempFolder dir("wilddlg");
  QFileDialog d(nullptr, QStringLiteral("Name for saving means"), PathToQString(dir.Path()),
                QStringLiteral("Solution Files (*.sl4)"));
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setAcceptMode(QFileDialog::AcceptSave);
  d.setFileMode(QFileDialog::AnyFile);
  ProposeFileName(d, "defaultm1.sl4");
  std::vector<std::string> said;
  ScopedMessageSink sink([&](const MsgRequest& r) { said.push_back(r.text); });
  int shown = 0;
  std::function<void(QWidget*)> type = [&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    ++shown;
    testutil::TypeFileName(dlg, QString::fromUtf8(shown == 1 ? "*m1.sl4" : "cutm1.sl4"));
    edit->setFocus();
    if (shown == 1) testutil::OnModal(type);
    QTest::keyClick(edit, Qt::Key_Return);
  };
  testutil::OnModal(type);
  const std::string chosen = ExecSaveDialog(d);
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("The name *m1.sl4 holds a wildcard"), std::string::npos) << said[0];
  EXPECT_EQ(fs::path(chosen).filename().string(), "cutm1.sl4");
  // Nothing was written by the dialog itself.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Where a file dialog opens for a name: a bare or relative name in the
// current folder's, a missing folder's nearest existing parent, never "" (the
// root or a list of drives, where a bare name typed next was then written).
TEST(DialogFolder, OpensWhereTheNameIsNeverAtTheRoot) {
  testutil::TempFolder dir;
  fs::create_directories(dir.File("sub/deeper"));
  struct Cwd {
    fs::path was = fs::current_path();
    ~Cwd() { fs::current_path(was); }
  } cwd;
  fs::current_path(dir.Path());
  const std::string here = fs::current_path().string();
  const struct {
    std::string path, folder;
  } cases[] = {
      {"", here},
      {"out.har", here},
      {"./out.har", here},
      {"sub/out.har", here + "/sub"},
      {"sub", here + "/sub"},
      {"sub/deeper/", here + "/sub/deeper"},
      {"sub/none/out.har", here + "/sub"},
      {"sub/*m1.sl4", here + "/sub"},
      {"../" + fs::path(here).filename().string() + "/sub/x.txt", here + "/sub"},
      {here + "/sub/out.har", here + "/sub"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QStringToPath(DialogFolder(c.path)), c.folder) << "\"" << c.path << "\"";
}

}  // namespace

}  // namespace KX_TEST_FILE
