// The one door through which a file dialog proposes a name: a pattern is
// never proposed (Enter would write a file named "*m1.sl4"), at the door and
// in every dialog of the suite, which the sources show going through it.
#include "foundations/savename_gui.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/pathname_gui.h"
#include "support/qtenv.h"
#include "support/sourcecode.h"
#include "support/testutil.h"

namespace kx {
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
    d.selectFile(QStringLiteral("before.txt"));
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
    if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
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
  for (const auto& [rel, text] : files)
    for (const Statement& s : testutil::ReadStatements(rel, text))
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
}  // namespace kx
