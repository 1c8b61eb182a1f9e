#include "editor/editform_gui.h"

#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontComboBox>
#include <QLabel>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QToolButton>
#include <QDropEvent>
#include <QLineEdit>
#include <QUrl>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "editor/edhints.h"
#include "editor/edprops_gui.h"
#include "editor/vldlexer_gui.h"
#include "foundations/dropcopy_gui.h"
#include "foundations/lheyfile.h"
#include "foundations/msgsink.h"
#include "hardata/quots.h"
#include "hardata/usehtmlhelp.h"
#include "platform/outputcheck.h"
#include "platform/textutil.h"
#include "support/fitcheck.h"
#include "support/onmodal.h"
#include "support/refusal.h"
#include "support/savetargets.h"
#include "support/leftalone.h"
#include "support/testutil.h"
#include "support/qtapp.h"
#include "editor/lsan_fontconfig.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

QApplication& App() {
  // The first activation checks for a command interpreter.
  ::setenv("COMSPEC", "/usr/bin/env", 1);
  static QApplication* app = &testutil::Application("editform_gui_test");
  return *app;
}

// The analysis window as the editor sees it, recording every call.
class FakeAnalyse : public TAnalyseLink {
 public:
  TDravikCmdLine cmd;
  std::vector<std::string> calls;
  std::string iniName;
  bool toggles = false, postSim = false, keepOpen = false;
  struct Load {
    std::vector<std::string> lines;
    int sl, el, sc, ec, ssl, sel, ssc, sec;
    std::string info, command;
    bool post, eval, toggle;
  };
  std::vector<Load> loads;
  void SetCommandLine(const TDravikCmdLine& c) override {
    cmd = c;
    calls.push_back("SetCommandLine");
  }
  void CloseDown(bool& cancel) override {
    calls.push_back("CloseDown");
    cancel = keepOpen;
  }
  void OpenDroppedFile(const std::string& name) override { calls.push_back("OpenDroppedFile " + name); }
  std::string LoadedSolutionName() const override { return "/w/sol.sl4"; }
  std::string QuilletIniName() const override { return iniName; }
  TOwnFiles OwnFiles() const override { return {}; }
  bool ToggleGroupActive() const override { return toggles; }
  bool HasPostSimValues() const override { return postSim; }
  void LoadStatementFromQuillet(const std::vector<std::string>& lines, int32_t sl, int32_t el,
                                int32_t sc, int32_t ec, int32_t ssl, int32_t sel, int32_t ssc,
                                int32_t sec, const std::string& info, bool post, bool eval,
                                bool toggle, const std::string& command) override {
    loads.push_back({lines, sl, el, sc, ec, ssl, sel, ssc, sec, info, command, post, eval, toggle});
  }
  void EvaluateCoeffVar(const std::string& n, bool post, bool into) override {
    calls.push_back("EvaluateCoeffVar " + n + (post ? " post" : " pre") + (into ? " memo" : ""));
  }
  void EvaluateLevelsResults(const std::string& a, const std::string& b, bool first) override {
    calls.push_back("EvaluateLevelsResults " + a + " " + b + (first ? " first" : " last"));
  }
  void ShowComplementarityInfo(const std::string& n) override { calls.push_back("Compl " + n); }
  bool LinEqToAnalyse(const std::string& n, std::string&) override {
    calls.push_back("LinEqToAnalyse " + n);
    return true;
  }
  void EndToggleGroup() override { calls.push_back("EndToggleGroup"); }
  void CancelToggleGroup() override { calls.push_back("CancelToggleGroup"); }
  void BringOrvanetoFront1Click() override { calls.push_back("BringOrvane"); }
  void BringToFront() override { calls.push_back("BringToFront"); }
};

std::string Echo(int n, const std::string& text) {
  std::string num = std::to_string(n);
  return std::string(8 - num.size(), ' ') + num + "  " + text + "\n";
}
std::string Rec(int sl, int sc, const char* kind, const char* n1, const char* n2, int el, int ec,
                char flag = 'n') {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%6d%4d %-2s %-20s %-20s %6d%4d%4d %c\n", sl, sc, kind, n1, n2,
                el, ec, 0, flag);
  return buf;
}
std::string DeclRow(int line, const std::string& decl) {
  std::string num = std::to_string(line);
  return "         " + std::string(8 - num.size(), ' ') + num + std::string(21, ' ') + decl + "\n";
}

// The plain text of the list item of a page of the editor's help that
// begins with lead; "" when there is none.
std::string HelpItem(const char* page, const std::string& lead) {
  const std::string html = ReadAll(std::string(KX_SOURCE_DIR) + "/help/dravquil/" + page);
  for (std::size_t at = html.find("<li>"); at != std::string::npos; at = html.find("<li>", at + 1)) {
    std::string text;
    bool tag = false;
    for (std::size_t i = at; i < html.size() && html.compare(i, 5, "</li>") != 0; ++i) {
      if (html[i] == '<') tag = true;
      else if (html[i] == '>') tag = false;
      else if (!tag) text += html[i];
    }
    for (const auto& [entity, c] : {std::pair{"&#x27;", "'"}, {"&quot;", "\""}, {"&gt;", ">"}, {"&amp;", "&"}})
      for (std::size_t e = text.find(entity); e != std::string::npos; e = text.find(entity, e)) text.replace(e, std::strlen(entity), c);
    if (text.rfind(lead, 0) == 0) return text;
  }
  return {};
}

// The names an item lists after lead, up to the sentence's end, without
// what brackets say of them.
std::set<std::string> Listed(const std::string& item, const std::string& lead) {
  const std::size_t at = item.find(lead);
  if (at == std::string::npos) return {};
  const std::size_t from = at + lead.size();
  std::string list = item.substr(from, item.find(". ", from) - from);
  if (!list.empty() && list.back() == '.') list.pop_back();
  for (std::size_t o = list.find(" ("); o != std::string::npos; o = list.find(" (")) list.erase(o, list.find(')', o) + 1 - o);
  std::set<std::string> names;
  std::size_t b = 0;
  for (;;) {
    const std::size_t comma = list.find(", ", b);
    names.insert(list.substr(b, comma - b));
    if (comma == std::string::npos) break;
    b = comma + 2;
  }
  return names;
}

// The items a menu shows as the user opens it: caption (without its
// accelerator, dots and blanks at the end) and whether it may be chosen.
std::map<std::string, bool> MenuItems(QMenu* menu) {
  emit menu->aboutToShow();
  std::map<std::string, bool> items;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    QString t = a->text().remove(QLatin1Char('&')).trimmed();
    if (t.endsWith(QStringLiteral("..."))) t.chop(3);
    items[t.toStdString()] = a->isEnabled();
  }
  return items;
}

const char* const kModel =
    "Variable x # level of x # ;\n"       // 1
    "Coefficient c ;\n"                   // 2
    "! the formula !\n"                   // 3
    "Formula c = 2 * z ;\n"              // 4
    "Equation e1 x = c * y ;\n"          // 5
    "Update (change) c = x ;\n";         // 6

class EditorGui : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir.Ok());
    form = std::make_unique<TEditorForm>();
    form->SetAnalyseLink(&fake);
    fake.iniName = dir.File("quillet.ini");
    form->Peripherals.Ask = [this](MsgKind, const std::string& text, TAskButtons, int) {
      questions.push_back(text);
      if (answers.empty()) return TAnswer::Cancel;
      TAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    form->resize(900, 650);
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    for (int i = form->TabCount() - 1; i >= 0; --i) form->CloseTab(i, false);
  }
  // name written with text, opened in the active window, its page made editable.
  TEditorEntry* OpenEditable(const std::string& name, const std::string& text) {
    WriteAll(dir.File(name), text);
    form->OpenEditorFile(dir.File(name));
    TEditorEntry* e = form->ActiveEntry();
    EXPECT_TRUE(kx::testutil::ActivateAndWait(form.get()));
    form->findChild<QAction*>("Switchoffreadonly1")->trigger();
    return e;
  }
  // A model with companions written after it (so they are up to date).
  std::string WriteModel(const std::string& inf, const std::string& mnc = "") {
    std::string vld = WriteAll(dir.File("m.vld"), kModel);
    Age(vld, -100);
    if (!inf.empty()) WriteAll(dir.File("m.inf"), inf);
    if (!mnc.empty()) WriteAll(dir.File("m.mnc"), mnc);
    return vld;
  }
  static void Age(const std::string& path, int seconds) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : msgs.msgs) t.push_back(m.text);
    return t;
  }
  std::string Status() const { return form->StatusText().toStdString(); }
  void SavePng(const char* name) {
    form->show();
    QApplication::processEvents();
    form->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName(name)));
  }
  struct Recorder {
    std::vector<MsgRequest> msgs;
    ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  } msgs;
  TempFolder dir{"editor"};
  FakeAnalyse fake;
  std::unique_ptr<TEditorForm> form;
  std::vector<std::string> questions;
  std::deque<TAnswer> answers;
};

TEST_F(EditorGui, RestrictedCommandSetAndStartPage) {
  for (const char* n : {"New1", "Open1", "NewQuillet1", "MakeZip1", "DeleteJunk1", "ExpandTabs1",
                        "RemoveBlank1", "CodeOther1", "Replace1"})
    EXPECT_FALSE(form->MenuAction(n)->isEnabled()) << n;
  EXPECT_FALSE(form->findChild<QMenu*>("Programs1")->menuAction()->isVisible());
  EXPECT_FALSE(form->ToolButton("OpenButton")->isEnabled());
  EXPECT_FALSE(form->ToolVisible("CheckButton"));
  EXPECT_FALSE(form->ToolVisible("GlossButton"));
  EXPECT_FALSE(form->FileTabs()->isVisible());
  EXPECT_FALSE(form->findChild<QMenu*>("Tools1")->menuAction()->isVisible());
  SavePng("editor_start_page.png");
  EXPECT_EQ(fake.calls.front(), "SetCommandLine");
  EXPECT_FALSE(form->StatusPanel()->isVisible());
}

// At the window's first size, the start page shows its title, the longest
// quotation, every hint and its button whole, none over another.
TEST_F(EditorGui, StartPageShowsItsTextsWholeAtTheFirstSize) {
  std::string longest;
  for (const std::string& q : BuiltInQuotes())
    if (q.size() > longest.size()) longest = q;
  for (auto at = longest.find("~~"); at != std::string::npos; at = longest.find("~~", at))
    longest.replace(at, 2, "\r\n");  // its line breaks, as a pick gives them
  form->Peripherals.Quotation = [&] { return longest; };
  form->SetFolders(dir.Path(), dir.Path(), dir.Path());
  auto* again = form->findChild<QToolButton*>("HintAgainButton");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->isVisible());
  QWidget* page = form->StartPage();
  for (int hint = 0; hint < kNumHints; ++hint) {
    QApplication::processEvents();
    EXPECT_EQ(fitcheck::Misfits(page), std::vector<std::string>{}) << "hint " << hint;
    std::vector<QWidget*> shown;
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible() && !w->geometry().isEmpty()) shown.push_back(w);
    for (std::size_t i = 0; i < shown.size(); ++i)
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << fitcheck::Name(shown[i]) << " covers " << fitcheck::Name(shown[j]) << ", hint " << hint;
    if (hint == 0) SavePng("editor_start_page_quotation.png");
    QTest::mouseClick(again, Qt::LeftButton);
  }
}

TEST_F(EditorGui, OpenRefusalsAndTheirTexts) {
  WriteAll(dir.File("plain.txt"), "x");
  {
    LaheyRecordFile f;
    std::string err;
    for (const char* n : {"data.har", "data.dat"}) {
      ASSERT_TRUE(CreateLaheyFile(f, dir.File(n), false, err)) << err;
      ASSERT_TRUE(WriteLaheyRec(f, "abcd", 4, false, err));
      ASSERT_TRUE(f.Close(err));
    }
  }
  form->OpenEditorFile(dir.File("a?b.vld"));
  form->OpenEditorFile(dir.File("run.exe"));
  form->OpenEditorFile(dir.File("sol.Sl4"));
  form->OpenEditorFile(dir.File("data.har"));
  form->OpenEditorFile(dir.File("data.dat"));
  EXPECT_EQ(form->TabCount(), 0);
  const auto t = Texts();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0], "Invalid filename:\n" + dir.File("a?b.vld"));
  EXPECT_EQ(t[1], "Quillet cannot view EXE file:\n" + dir.File("run.exe"));
  EXPECT_EQ(t[2], "Quillet cannot view SL4 file:\n" + dir.File("sol.Sl4") + "\nPlease use Pellane instead");
  EXPECT_EQ(t[3], "Quillet cannot view HAR file:\n" + dir.File("data.har") + "\nPlease use Orvane instead");
  EXPECT_EQ(t[4], "File :" + dir.File("data.dat") +
                      "\nseems to be a Lahey binary file which Quillet cannot view.\nYou could try to open it with Orvane.");
  // A missing file: No opens nothing, Yes an editable page.
  answers = {TAnswer::No, TAnswer::Yes};
  form->OpenEditorFile(dir.File("new.cmf"));
  EXPECT_EQ(form->TabCount(), 0);
  EXPECT_EQ(questions[0], "Could not find file:\n" + dir.File("new.cmf") + "\nWould you like to create it?");
  form->OpenEditorFile(dir.File("new.cmf"));
  ASSERT_EQ(form->TabCount(), 1);
  EXPECT_FALSE(form->ActiveEntry()->Memo->isReadOnly());
  EXPECT_EQ(form->ActiveEntry()->Kind, fkCmf);
  EXPECT_TRUE(form->FileTabs()->isVisibleTo(form.get()));
  // A new file in a folder of the suite's programs is refused at once, as a
  // Save As name is, and never offered for creation.
  fs::create_directories(dir.File("qapp"));
  WriteAll(dir.File("qapp/quillet"), "#!/bin/sh\n");
  fs::permissions(dir.File("qapp/quillet"), fs::perms::owner_all);
  kx::testutil::ScopedEnv env;
  env.Set("ZKDIR", dir.File("qapp"));
  questions.clear();
  form->OpenEditorFile(dir.File("qapp/new.cmf"));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(form->TabCount(), 1);
  EXPECT_NE(Texts().back().find("holds the suite's programs, which a save must never replace."), std::string::npos)
      << Texts().back();
}

// A folder named as a file is told for what it is: never shown, never
// offered as a new file.
TEST_F(EditorGui, AFolderNamedAsAFileIsToldForWhatItIs) {
  fs::create_directories(dir.File("notes.txt"));
  form->OpenEditorFile(dir.File("notes.txt"));
  EXPECT_EQ(form->TabCount(), 0);
  EXPECT_TRUE(questions.empty());
  const auto t = Texts();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], "File:\n" + dir.File("notes.txt") + "\ncannot be read: it is a folder.");
}

TEST_F(EditorGui, PagesKindsReopenAndClose) {
  WriteAll(dir.File("a.cmf"), "x = 1 ;\n");
  WriteAll(dir.File("b.sti"), "bat\n");
  WriteAll(dir.File("c.txt"), "hello\n");
  form->OpenEditorFile(dir.File("a.cmf"));
  form->OpenEditorFile(dir.File("b.sti"));
  form->OpenEditorFile(dir.File("c.txt"));
  ASSERT_EQ(form->TabCount(), 3);
  EXPECT_EQ(form->Entry(1)->Kind, fkSti);
  EXPECT_EQ(form->Entry(2)->Kind, fkOther);
  EXPECT_TRUE(form->Entry(0)->Memo->isReadOnly());
  // Reopening an unmodified page: closed without a question, the new page
  // goes after the page that is active once the old one has gone.
  form->SelectTab(0);
  form->OpenEditorFile(dir.File("b.sti"));
  EXPECT_TRUE(questions.empty());
  ASSERT_EQ(form->TabCount(), 3);
  EXPECT_EQ(form->FileTabs()->tabText(2).toStdString(), "b.sti");
  EXPECT_EQ(form->ActiveIndex(), 2);
  EXPECT_EQ(Status(), " Closed previous view of file " + dir.File("b.sti"));
  // A modified page asks; Cancel keeps it.
  TEditorEntry* e = form->ActiveEntry();
  e->Memo->setReadOnly(false);
  e->Memo->append("more\n");
  answers = {TAnswer::Cancel};
  form->Close1Click();
  EXPECT_EQ(form->TabCount(), 3);
  EXPECT_EQ(questions.back(), "File \"" + dir.File("b.sti") + "\" has changed.\nDo you wish to save the changes ?");
  answers = {TAnswer::No};
  form->Close1Click();
  form->CloseTab(0, true);
  form->CloseTab(0, true);
  EXPECT_EQ(form->TabCount(), 0);
  EXPECT_FALSE(form->FileTabs()->isVisibleTo(form.get()));
  EXPECT_FALSE(form->StatusPanel()->isVisibleTo(form.get()));
}

TEST_F(EditorGui, SaveKeepsBytesMakesNumberedBackupsAndReportsFailures) {
  const std::string bytes = "Line one \xe9\xff\r\nline two\r\n";
  WriteAll(dir.File("t.txt"), bytes);
  WriteAll(dir.File("quil001.bak"), "older");
  form->OpenEditorFile(dir.File("t.txt"));
  TEditorEntry* e = form->ActiveEntry();
  EXPECT_EQ(e->Memo->text().toLatin1().toStdString(), bytes);
  form->SaveButtonClick();
  EXPECT_EQ(Status(), " Save unnecessary: file not modified");
  e->Memo->setReadOnly(false);
  e->Memo->insertAt("X", 1, 0);
  ASSERT_TRUE(form->SaveEntry(*e));
  EXPECT_EQ(ReadAll(dir.File("t.txt")), "Line one \xe9\xff\r\nXline two\r\n");
  EXPECT_EQ(ReadAll(dir.File("quil002.bak")), bytes);
  EXPECT_EQ(form->windowTitle().toStdString(), "Saved t.txt - old version renamed to quil002.bak");
  EXPECT_EQ(form->CaptionTimerInterval(), 5000);
  EXPECT_FALSE(e->Memo->isModified());
  // A fifo is written in place: the caption names no rename, as none was made.
  {
    ASSERT_EQ(::mkfifo(dir.File("pipe.txt").c_str(), 0644), 0);
    testutil::FifoReader reader(dir.File("pipe.txt"));
    ASSERT_TRUE(reader.Ok());
    const std::string was = e->FileName;
    e->FileName = dir.File("pipe.txt");
    ASSERT_TRUE(form->SaveEntry(*e));
    EXPECT_EQ(form->windowTitle().toStdString(), "Saved pipe.txt - no old version kept");
    EXPECT_EQ(reader.Stop(), "Line one \xe9\xff\r\nXline two\r\n");
    e->FileName = was;
    fs::remove(dir.File("pipe.txt"));
  }
  // The counter runs for the whole run, across folders.
  TempFolder other{"editor2"};
  WriteAll(other.File("u.txt"), "u\n");
  form->OpenEditorFile(other.File("u.txt"));
  TEditorEntry* u = form->ActiveEntry();
  u->Memo->setReadOnly(false);
  u->Memo->insertAt("Y", 0, 0);
  ASSERT_TRUE(form->SaveEntry(*u));
  EXPECT_TRUE(fs::exists(other.File("quil003.bak")));
  EXPECT_NE(form->BackupLog().find(" Old version of " + other.File("u.txt") + " saved as: " + other.File("quil003.bak")), std::string::npos);
  form->Backups1Click();
  EXPECT_EQ(msgs.msgs.back().text.rfind("Backups:\n", 0), 0u);
  // A file of the user's that a temporary's name might take stays as it is.
  WriteAll(other.File("u.txt.~new"), "mine");
  u->Memo->insertAt("W", 0, 0);
  ASSERT_TRUE(form->SaveEntry(*u));
  EXPECT_EQ(ReadAll(other.File("u.txt")), "WYu\n");
  EXPECT_EQ(ReadAll(other.File("quil004.bak")), "Yu\n");
  EXPECT_EQ(ReadAll(other.File("u.txt.~new")), "mine");
  // A write that fails (the process may write no more than a few bytes)
  // leaves the old file as it was, the text modified, and neither a backup
  // nor a temporary beside it.
  u->Memo->insertAt(QString(64, QLatin1Char('Z')), 0, 0);
  const std::string before = ReadAll(other.File("u.txt"));
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(other.Path())) names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> was = entries();
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &lim), 0);
  rlimit small = lim;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = form->SaveEntry(*u);
  ::setrlimit(RLIMIT_FSIZE, &lim);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(other.File("u.txt")), before);
  EXPECT_EQ(entries(), was);
  EXPECT_TRUE(u->Memo->isModified());
  EXPECT_EQ(msgs.msgs.back().text, "Cannot write file " + other.File("u.txt") +
                                       ": the file would be larger than this system lets a file be\nFile not saved");
  // A read-only file is not touched.
  fs::permissions(other.File("u.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(form->SaveEntry(*u));
  EXPECT_EQ(msgs.msgs.back().text, "Existing file: " + other.File("u.txt") +
                                       "\nis READ-ONLY and so cannot be renamed or deleted.\nFile not saved");
  EXPECT_EQ(ReadAll(other.File("u.txt")), before);
  // A file of several names is written in place: its old version was copied
  // to the backup, and no name of it renamed.
  WriteAll(other.File("two.txt"), "two\n");
  fs::create_hard_link(other.File("two.txt"), other.File("two2.txt"));
  form->OpenEditorFile(other.File("two.txt"));
  TEditorEntry* two = form->ActiveEntry();
  two->Memo->setReadOnly(false);
  two->Memo->insertAt("V", 0, 0);
  ASSERT_TRUE(form->SaveEntry(*two));
  EXPECT_EQ(ReadAll(other.File("two2.txt")), "Vtwo\n");
  EXPECT_EQ(ReadAll(other.File("quil006.bak")), "two\n");
  EXPECT_EQ(form->windowTitle().toStdString(), "Saved two.txt - old version copied to quil006.bak");
}

// A file named without a folder is saved, and its old version kept, in the
// folder it was opened from, whatever the current folder is by then.
TEST_F(EditorGui, BareNameSavesBesideTheFile) {
  WriteAll(dir.File("model.vld"), "old text\n");
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  form->OpenEditorFile("model.vld");
  fs::current_path(before);
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(fs::path(e->FileName), fs::path(dir.File("model.vld")).lexically_normal());
  e->Memo->setReadOnly(false);
  e->Memo->insertAt("new ", 0, 0);
  ASSERT_TRUE(form->SaveEntry(*e)) << (msgs.msgs.empty() ? "" : msgs.msgs.back().text);
  EXPECT_EQ(ReadAll(dir.File("model.vld")), "new old text\n");
  const std::string backup = form->BackupLog().substr(form->BackupLog().rfind(" saved as: ") + 11);
  EXPECT_EQ(fs::path(backup).parent_path(), fs::path(dir.Path()).lexically_normal());
  EXPECT_EQ(ReadAll(backup), "old text\n");
}

// Files dragged in from a file manager are copied, never moved: a Move would
// have the file manager delete the original. The editor and every text control
// of the program answer a drop that offers both with Copy, and refuse one that
// can only be moved.
TEST_F(EditorGui, DropsFromOtherProgramsAreCopies) {
  const std::string har = WriteAll(dir.File("data.har"), "x");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(har))});
  files.setText(QString::fromStdString(har));
  // what the target answered: accepted and with which action
  auto drop = [](QWidget* target, const QMimeData& mime, Qt::DropActions offered) {
    QDragEnterEvent enter(QPoint(5, 5), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return std::string("refused");
    QDropEvent dropped(QPointF(5, 5), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    if (!dropped.isAccepted()) return std::string("refused");
    return std::string(dropped.dropAction() == Qt::CopyAction   ? "copy"
                       : dropped.dropAction() == Qt::MoveAction ? "move"
                                                                : "other");
  };
  // a file manager proposes Move first when the user holds no key
  EXPECT_EQ(drop(form.get(), files, Qt::MoveAction | Qt::CopyAction), "copy");
  EXPECT_EQ(fake.calls.back(), "OpenDroppedFile " + har);
  fake.calls.clear();
  EXPECT_EQ(drop(form.get(), files, Qt::MoveAction), "refused");
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(fs::exists(har));

  InstallCopyDrops();
  InstallCopyDrops();  // once is enough
  QLineEdit field;
  field.resize(200, 30);
  field.show();
  EXPECT_EQ(drop(&field, files, Qt::MoveAction | Qt::CopyAction), "copy");
  EXPECT_EQ(field.text().toStdString(), har);
  field.clear();
  EXPECT_EQ(drop(&field, files, Qt::MoveAction), "refused");
  EXPECT_TRUE(field.text().isEmpty());
  EXPECT_EQ(drop(form.get(), files, Qt::MoveAction | Qt::LinkAction | Qt::CopyAction), "copy");
}

// The Save item stays hidden, yet Ctrl+S saves a page once it is switched out
// of read-only and edited; on an unmodified page the key does nothing.
TEST_F(EditorGui, CtrlSSavesThoughTheSaveItemIsHidden) {
  WriteAll(dir.File("k.cmf"), "alpha\n");
  form->OpenEditorFile(dir.File("k.cmf"));
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  e->Memo->setFocus();
  QTest::keyClick(e->Memo, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadAll(dir.File("k.cmf")), "alpha\n");
  EXPECT_FALSE(fs::exists(dir.File("quil001.bak")));
  form->findChild<QAction*>("Switchoffreadonly1")->trigger();
  ASSERT_FALSE(e->Memo->isReadOnly());
  e->Memo->setFocus();
  QTest::keyClicks(e->Memo, "Z");
  EXPECT_EQ(form->ModifiedPanel()->text().toStdString(), "Modified");
  QTest::keyClick(e->Memo, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadAll(dir.File("k.cmf")), "Zalpha\n");
  EXPECT_FALSE(e->Memo->isModified());
  EXPECT_NE(form->ModifiedPanel()->text().toStdString(), "Modified");
  EXPECT_FALSE(form->MenuAction("Save1")->isVisible());
  EXPECT_EQ(ReadAll(dir.File("quil001.bak")), "alpha\n");
}

// An editable page keeps typed or pasted text its file's bytes hold and
// refuses the rest with the box; Ctrl+S then writes no "?" the user did not type.
TEST_F(EditorGui, TextBeyondTheFileBytesIsRefusedInAnEditablePage) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  TEditorEntry* e = OpenEditable("k.cmf", "alpha \xe9\r\n");
  ASSERT_FALSE(e->Memo->isReadOnly());
  struct Case {
    int how;  // 0 typed, 1 Ctrl+V, 2 the Paste command, 3 dropped
    const char* text;
    const char* message;
  } cases[] = {
      {0, "\u20ac", "The file cannot hold: \"\u20ac\""},
      {1, "\u03a9mega", "The file cannot hold: \"\u03a9\""},
      {2, "b\u00e9ta \u2013 x", "The file cannot hold: \"\u2013\"; type \"-\" for \"\u2013\""},
      {1, "\u201cq\u201d", "The file cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\""},
      {3, "\u017c\u00f3\u0142w", "The file cannot hold: \"\u017c\", \"\u0142\""},
      {0, "\u00fc?", ""},
      {1, "caf\u00e9 ", ""},
  };
  for (const Case& c : cases) {
    e->Memo->setFocus();
    const QString box = testutil::BoxAfter([&] {
      if (c.how == 0) {
        testutil::TypeText(e->Memo, u(c.text));
      } else if (c.how == 1) {
        testutil::PasteText(e->Memo, u(c.text));
      } else if (c.how == 3) {
        QMimeData mime;
        mime.setText(u(c.text));
        QWidget* port = e->Memo->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &enter);
        QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &dropped);
        EXPECT_FALSE(dropped.isAccepted());
      } else {
        QApplication::clipboard()->setText(u(c.text));
        form->MenuAction("Paste1")->trigger();
      }
    });
    EXPECT_EQ(box, u(c.message)) << c.text;
  }
  EXPECT_EQ(e->Memo->text(), u("\u00fc?caf\u00e9 alpha \u00e9\r\n"));
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));  // the boxes took the activation
  e->Memo->setFocus();
  QTest::keyClick(e->Memo, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(ReadAll(dir.File("k.cmf")), "\xfc?caf\xe9 alpha \xe9\r\n");
}

// Text dragged in from another program reaches the page as Qt hands it over:
// no drag of ours, text/plain, Move proposed where the other program allows
// it. It goes in once, and a later click adds nothing. Text the file cannot
// hold is refused with a box that opens once the drop is over and takes a
// click, even while the page still holds the mouse from the drag.
TEST_F(EditorGui, TextDroppedFromAnotherProgramGoesInOnceOrIsRefused) {
  InstallCopyDrops();
  TEditorEntry* e = OpenEditable("k.cmf", "alpha\r\n");
  ASSERT_FALSE(e->Memo->isReadOnly());
  QWidget* port = e->Memo->viewport();
  // True when the page took the drop.
  auto drop = [port](const QString& text, Qt::DropActions offered) {
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(QPoint(2, 2), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    QDragMoveEvent move(QPoint(2, 2), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QDropEvent dropped(QPointF(2, 2), offered, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &dropped);
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
  };
  EXPECT_TRUE(drop("x1 ", Qt::CopyAction | Qt::MoveAction));
  QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(60, 30));
  EXPECT_TRUE(drop("x2 ", Qt::CopyAction));
  QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(60, 30));
  QApplication::processEvents();
  EXPECT_EQ(e->Memo->text().toStdString(), "x2 x1 alpha\r\n");

  for (Qt::DropActions offered : {Qt::CopyAction | Qt::MoveAction, Qt::DropActions(Qt::CopyAction)}) {
    port->grabMouse();
    EXPECT_FALSE(drop(QString::fromUtf8("\u017c\u00f3\u0142w"), offered));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // not while the drop runs
    bool shown = false;
    kx::testutil::OnModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr) << w->metaObject()->className();
      shown = true;
      EXPECT_EQ(box->text(), QString::fromUtf8("The file cannot hold: \"\u017c\", \"\u0142\""));
      // clicked where the user sees the button, as the window system delivers it
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
    });
    // the box shown, and closed by the click
    EXPECT_TRUE(kx::testutil::WaitUntil([&] { return shown && QApplication::activeModalWidget() == nullptr; }))
        << int(offered) << (shown ? ": the click left the box open" : ": no box");
    if (QWidget* still = QApplication::activeModalWidget()) QTest::keyClick(still, Qt::Key_Escape);
    port->releaseMouse();
  }
  EXPECT_EQ(e->Memo->text().toStdString(), "x2 x1 alpha\r\n");
}

// Save As to a name that differs only in letter case from a file there means
// that file: asked about (No keeps it and asks for a name again), replaced
// under its own name with Yes, never doubled.
TEST_F(EditorGui, SaveAsToANameInOtherLettersIsTheFileThere) {
  WriteAll(dir.File("src.tab"), "new text\n");
  const std::string there = WriteAll(dir.File("paper1.tab"), "older\n");
  form->OpenEditorFile(dir.File("src.tab"));
  std::vector<std::string> offered = {dir.File("PAPER1.TAB"), "", dir.File("PAPER1.TAB")};
  std::size_t dialogs = 0;
  form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string&,
                                       const std::function<bool(std::string&)>&) {
    return dialogs < offered.size() ? offered[dialogs++] : std::string();
  };
  answers = {TAnswer::No};
  form->Saveas1Click();
  EXPECT_EQ(dialogs, 2u);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "paper1.tab already exists.\nDo you want to replace it?");
  EXPECT_EQ(ReadAll(there), "older\n");
  answers = {TAnswer::Yes};
  form->Saveas1Click();
  EXPECT_EQ(ReadAll(there), "new text\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("PAPER1.TAB")));
  EXPECT_EQ(form->ActiveEntry()->FileName, there);
}

// Opening a name that differs only in letter case from a file there opens
// that file as it is: no "create it?" question, no empty page saved over it.
TEST_F(EditorGui, OpeningANameInOtherLettersOpensTheFileThere) {
  const std::string there = WriteAll(dir.File("Model.TXT"), "my model text\n");
  for (const char* typed : {"model.txt", "MODEL.txt", "model.TXT"}) {
    SCOPED_TRACE(typed);
    questions.clear();
    form->OpenEditorFile(dir.File(typed));
    EXPECT_EQ(questions, std::vector<std::string>{});
    TEditorEntry* e = form->ActiveEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FileName, there);
    EXPECT_EQ(e->Memo->text().toStdString(), "my model text\n");
    e->Memo->setReadOnly(false);
    e->Memo->insertAt("new ", 0, 0);
    ASSERT_TRUE(form->SaveEntry(*e));
    EXPECT_EQ(ReadAll(there), "new my model text\n");
    int twins = 0;
    for (const auto& f : fs::directory_iterator(dir.Path()))
      twins += LowerAscii(f.path().filename().string()) == "model.txt";
    EXPECT_EQ(twins, 1);
    WriteAll(there, "my model text\n");
    form->CloseTab(form->ActiveIndex(), false);
  }
}

TEST_F(EditorGui, SaveAsAsksAgainForAReadOnlyFilesOwnName) {
  WriteAll(dir.File("r.txt"), "r\n");
  form->OpenEditorFile(dir.File("r.txt"));
  int dialogs = 0;
  std::vector<std::string> offered = {dir.File("R.TXT"), dir.File("r.txt"), ""};
  form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string& filter,
                                       const std::function<bool(std::string&)>& accept) {
    EXPECT_NE(filter.find("|Veldo files(*.vld)|*.VLD|CMF files(*.cmf)|*.CMF|"), std::string::npos);
    std::string n = offered[static_cast<std::size_t>(dialogs++)];
    if (!n.empty()) {
      EXPECT_TRUE(accept(n));
    }
    return n;
  };
  answers = {TAnswer::Ok, TAnswer::Ok};
  form->Saveas1Click();
  EXPECT_EQ(dialogs, 3);
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "Please choose another name. The current file " + dir.File("r.txt") +
                              " is open read-only; to save it under its own name, choose Options > Switch off "
                              "read-only first.");
  // A name without an extension is refused while the dialog stays open; one
  // ending in a dot is taken without it.
  std::string noExt = dir.File("plain");
  form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string&,
                                       const std::function<bool(std::string&)>& accept) {
    EXPECT_FALSE(accept(noExt));
    std::string dotted = "\"" + dir.File("copy.") + "\"";
    EXPECT_TRUE(accept(dotted));
    return dotted;
  };
  form->Saveas1Click();
  EXPECT_EQ(msgs.msgs.back().helpContext, 4538193);
  EXPECT_EQ(ReadAll(dir.File("copy")), "r\n");
  EXPECT_EQ(form->ActiveEntry()->FileName, dir.File("copy"));
  // A Save As that cannot write brings the dialog back at that name, and,
  // cancelled, leaves the page with its file: the next Ctrl+S goes there, and
  // the tab says so.
  const std::string nowhere = dir.File("no such folder/n.txt");
  std::vector<std::string> startsAt;
  form->Peripherals.SaveAsDialog = [&](const std::string& start, const std::string&,
                                       const std::function<bool(std::string&)>&) {
    startsAt.push_back(start);
    return startsAt.size() == 1 ? nowhere : std::string();
  };
  form->Saveas1Click();
  EXPECT_EQ(startsAt, (std::vector<std::string>{dir.File("copy"), nowhere}));
  EXPECT_NE(msgs.msgs.back().text.find("Cannot create file " + nowhere + ": its folder does not exist"), std::string::npos);
  EXPECT_EQ(form->ActiveEntry()->FileName, dir.File("copy"));
  EXPECT_EQ(form->FileTabs()->tabText(form->ActiveIndex()).toStdString(), "copy");
  EXPECT_FALSE(fs::exists(nowhere));
  // The suite's programs and the files of their folder ($ZKDIR here), by any
  // letter case, and a new name there: refused with the reason, nothing written.
  kx::testutil::TempFolder zk;
  WriteAll(zk.File("veldo"), "program");
  kx::testutil::ScopedEnv env;
  env.Set("ZKDIR", zk.Path());
  for (const std::string& name : {zk.File("veldo"), zk.File("VELDO"), zk.File("new.txt")}) {
    form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string&,
                                         const std::function<bool(std::string&)>&) { return name; };
    msgs.msgs.clear();
    form->Saveas1Click();
    ASSERT_FALSE(msgs.msgs.empty()) << name;
    EXPECT_NE(msgs.msgs.back().text.find("holds the suite's programs, which a save must never replace."),
              std::string::npos)
        << msgs.msgs.back().text;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(zk.Path()), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadAll(zk.File("veldo")), "program");
  EXPECT_EQ(form->ActiveEntry()->FileName, dir.File("copy"));
  // So is the help folder beside the programs, through a linked folder or a
  // second name of a page, and a program anywhere; a copy of the programs'
  // folder that nothing names is the user's.
  fs::create_directories(zk.File("dravquil.chm"));
  fs::create_directories(dir.File("qapp"));
  for (const std::string& program : {dir.File("qapp/quillet"), dir.File("job")}) {
    WriteAll(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  WriteAll(zk.File("dravquil.chm/context.map"), "1=a.htm\n");
  fs::create_directory_symlink(zk.File("dravquil.chm"), dir.File("help"));
  fs::create_hard_link(zk.File("dravquil.chm/context.map"), dir.File("context.map"));
  const struct {
    std::string name, why;
  } more[] = {{dir.File("help/context.map"), "holds the suite's programs, which a save must never replace."},
              {dir.File("context.map"), "holds the suite's programs, which a save must never replace."},
              {dir.File("help/new.htm"), "holds the suite's programs, which a save must never replace."},
              {dir.File("job"), "is a program, which a save must never replace.\nChoose another name."}};
  for (const auto& m : more) {
    form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string&,
                                         const std::function<bool(std::string&)>&) { return m.name; };
    msgs.msgs.clear();
    form->Saveas1Click();
    ASSERT_FALSE(msgs.msgs.empty()) << m.name;
    EXPECT_NE(msgs.msgs.back().text.find(m.why), std::string::npos) << msgs.msgs.back().text;
  }
  EXPECT_EQ(ReadAll(zk.File("dravquil.chm/context.map")), "1=a.htm\n");
  EXPECT_FALSE(fs::exists(zk.File("dravquil.chm/new.htm")));
  EXPECT_EQ(ReadAll(dir.File("job")), "#!/bin/sh\n");
  EXPECT_EQ(form->ActiveEntry()->FileName, dir.File("copy"));
  form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string&,
                                       const std::function<bool(std::string&)>&) { return dir.File("qapp/notes.txt"); };
  form->Saveas1Click();
  EXPECT_TRUE(fs::exists(dir.File("qapp/notes.txt")));
}

// Save As to a name the editor would not show again (the page is reopened
// under it) is refused in the dialog with the reason, nothing written; the
// page stays and the next name is taken.
TEST_F(EditorGui, SaveAsRefusesANameThePageCouldNotBeReopenedUnder) {
  WriteAll(dir.File("notes.txt"), "my notes\n");
  form->OpenEditorFile(dir.File("notes.txt"));
  const std::vector<std::string> typed = {dir.File("notes.sl4"), dir.File("tool.EXE"), dir.File("kept.txt")};
  std::vector<std::string> told;
  form->Peripherals.SaveAsDialog = [&](const std::string&, const std::string&,
                                       const std::function<bool(std::string&)>& accept) {
    for (std::string n : typed) {
      msgs.msgs.clear();
      if (accept(n)) return n;
      told.push_back(msgs.msgs.empty() ? std::string() : msgs.msgs.back().text);
    }
    return std::string();
  };
  form->Saveas1Click();
  EXPECT_EQ(told, (std::vector<std::string>{
                      "Quillet cannot view SL4 file:\n" + dir.File("notes.sl4") +
                          "\nPlease use Pellane instead\nChoose another name.",
                      "Quillet cannot view EXE file:\n" + dir.File("tool.EXE") + "\nChoose another name."}));
  EXPECT_FALSE(fs::exists(dir.File("notes.sl4")));
  EXPECT_FALSE(fs::exists(dir.File("tool.EXE")));
  EXPECT_EQ(ReadAll(dir.File("kept.txt")), "my notes\n");
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FileName, dir.File("kept.txt"));
  EXPECT_EQ(e->Memo->text().toStdString(), "my notes\n");
}

TEST_F(EditorGui, TranslatorErrorsAreMarkedAndTheFirstIsShown) {
  std::string inf = Echo(1, "Variable x # level of x # ;") + "          ?\n"
                    " %% Syntax error: first line\n\n" +
                    Echo(5, "Equation e1 x = c * y ;") + "                          ?\n"
                    " %% Semantic error: unknown y\n\n"
                    " 1 MESSAGE(S) ABOUT\n"
                    " %% Semantic note without a line\n";
  WriteModel(inf);
  form->OpenEditorFile(dir.File("m.vld"));
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_TRUE(e->InfoAvailable);
  ASSERT_EQ(e->Info.ErrCount, 3);
  EXPECT_TRUE(form->ToolVisible("GlossButton"));
  EXPECT_FALSE(form->ToolVisible("ReloadButton"));
  const auto markers = form->Markers();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].Line, 1);
  EXPECT_EQ(markers[0].Col, 0);
  EXPECT_EQ(markers[0].MsgNo, 1);
  EXPECT_EQ(markers[1].Line, 5);
  EXPECT_EQ(markers[1].Col, 16);  // the word "c" under the "?"
  EXPECT_EQ(markers[1].Length, 1);
  EXPECT_EQ(markers[1].MsgNo, 2);
  ASSERT_FALSE(msgs.msgs.empty());
  EXPECT_EQ(msgs.msgs[0].text, "Veldo did not pinpoint the location of the following errors:\n"
                               "%% Semantic note without a line");
  // The error on line 1 is found by the jump after reading.
  int line, index;
  e->Memo->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(Status(), " %% Syntax error: first line");
  form->NextErrButtonClick();
  e->Memo->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(index, 16);
  form->NextErrButtonClick();
  EXPECT_EQ(Status(), " No more errors");
  e->Memo->setCursorPosition(4, 16);
  form->ShowMarkerMessageAtCaret();
  EXPECT_EQ(Status(), "  %% Semantic error: unknown y");
  SavePng("editor_marked_model.png");
}

TEST_F(EditorGui, ViewsWithoutTranslatorInformation) {
  std::string vld = WriteModel("");
  WriteAll(dir.File("n.cmf"), "x = 1 ;\n");
  form->OpenEditorFile(vld);
  EXPECT_EQ(form->MenuAction("Gloss1")->property("helpContext").toInt(), 88888891);
  EXPECT_EQ(form->MenuAction("Undo1")->property("helpContext").toInt(), 1);
  for (auto view : {&TEditorForm::NextErrButtonClick, &TEditorForm::SeeWarningsButtonClick,
                    &TEditorForm::GlossButtonClick}) {
    form->FlashPanelTimerTimer();
    (form.get()->*view)();
    EXPECT_EQ(Status(), " No info available: run Check to generate");
  }
  form->ViewInfButtonClick();
  EXPECT_EQ(Status(), " .INF file not found: run Check to generate");
  EXPECT_FALSE(form->SetUpLineToStatementInfo());
  EXPECT_EQ(msgs.msgs.back().text, "First run Check");
  form->LoadIntoAnalyse(true, false, "");
  EXPECT_EQ(msgs.msgs.back().text, "First run Check");
  form->OpenEditorFile(dir.File("n.cmf"));
  form->ViewInfButtonClick();
  EXPECT_EQ(Status(), " To see INF, you must be viewing a VLD file");
  EXPECT_FALSE(form->ToolVisible("GlossButton"));
  // The listing opens in a page of its own, and opening the model again closes it.
  form->SelectTab(0);
  WriteAll(dir.File("m.inf"), " 0 MESSAGE(S) ABOUT\n");
  form->ViewInfButtonClick();
  ASSERT_EQ(form->TabCount(), 3);
  EXPECT_EQ(form->ActiveEntry()->Kind, fkInf);
  form->OpenEditorFile(vld);
  EXPECT_EQ(form->TabCount(), 2);
  EXPECT_EQ(form->ActiveEntry()->FileName, vld);
}

// The help tells the menus as the window has them: the File and Edit lines
// of the window's page name each item shown and no other, those named
// greyed are greyed, and so for the Tools menu's page on a model text.
TEST_F(EditorGui, TheHelpNamesTheMenusItemsAsTheyAre) {
  form->OpenEditorFile(WriteModel(""));
  OpenEditable("n.txt", "one\ntwo\n");  // a second page, not a model text
  const auto split = [](const std::map<std::string, bool>& items, bool enabled) {
    std::set<std::string> names;
    for (const auto& [name, on] : items)
      if (on == enabled) names.insert(name);
    return names;
  };
  const std::string fileLine = HelpItem("default.htm", "File: ");
  const auto file = MenuItems(form->findChild<QMenu*>("File1"));
  EXPECT_EQ(Listed(fileLine, "File: "), split(file, true));
  EXPECT_EQ(Listed(fileLine, "Greyed: "), split(file, false));

  const std::string editLine = HelpItem("default.htm", "Edit: ");
  const auto edit = MenuItems(form->findChild<QMenu*>("Edit1"));
  std::set<std::string> named = Listed(editLine, "Edit: ");
  const std::set<std::string> greyed = Listed(editLine, "Greyed: ");
  named.insert(greyed.begin(), greyed.end());
  std::set<std::string> shown;
  for (const auto& [name, on] : edit) shown.insert(name);
  EXPECT_EQ(named, shown);
  for (const std::string& g : greyed) EXPECT_FALSE(edit.at(g)) << g;

  form->SelectTab(0);
  const auto tools = MenuItems(form->findChild<QMenu*>("Tools1"));
  EXPECT_EQ(Listed(HelpItem("tools.htm", "Greyed: "), "Greyed: "), split(tools, false));
  const std::string page = ReadAll(std::string(KX_SOURCE_DIR) + "/help/dravquil/tools.htm");
  for (const std::string& name : split(tools, true)) EXPECT_NE(page.find(name), std::string::npos) << name;
  // The Options menu's items, under the captions it gives them as it opens.
  const std::string options = ReadAll(std::string(KX_SOURCE_DIR) + "/help/dravquil/options.htm");
  for (const auto& [name, on] : MenuItems(form->findChild<QMenu*>("Options1")))
    EXPECT_NE(options.find(name), std::string::npos) << name;
}

// What the help says of a read-only page is what the window does: the
// status it names, the items it names greyed there (offered once the page is
// made editable), and the one item that makes it so.
TEST_F(EditorGui, ReadOnlyPagesAreAsTheHelpSays) {
  const std::string lead = "Greyed in a read-only tab: ";
  const std::set<std::string> greyed = Listed(HelpItem("default.htm", lead), lead);
  ASSERT_FALSE(greyed.empty());
  EXPECT_NE(HelpItem("default.htm", "A file opens read-only").find("\" Read only\""), std::string::npos);
  WriteAll(dir.File("r.txt"), "alpha\nbeta\n");
  form->OpenEditorFile(dir.File("r.txt"));
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_TRUE(e->Memo->isReadOnly());
  EXPECT_EQ(form->ModifiedPanel()->text().toStdString(), " Read only");
  e->Memo->setSelection(0, 0, 0, 5);
  QApplication::clipboard()->setText("pasted");
  const auto shownItems = [this] {
    std::map<std::string, bool> all;
    for (const char* m : {"Edit1", "Search1", "Options1"}) all.merge(MenuItems(form->findChild<QMenu*>(m)));
    return all;
  };
  auto items = shownItems();
  for (const std::string& g : greyed) {
    ASSERT_TRUE(items.count(g)) << g;
    EXPECT_FALSE(items.at(g)) << g;
  }
  EXPECT_TRUE(items.at("Switch off read-only"));
  form->MenuAction("Switchoffreadonly1")->trigger();
  e->Memo->setSelection(0, 0, 0, 5);
  items = shownItems();
  for (const std::string& g : greyed) EXPECT_TRUE(items.at(g)) << g;
  EXPECT_FALSE(items.at("Switch off read-only"));
  EXPECT_EQ(form->ModifiedPanel()->text().toStdString(), "");
}

TEST_F(EditorGui, CompanionsByAgeCaseAndFlagFile) {
  // Companions older than the text are not read, and stay as they were
  // through opening, closing and opening again.
  std::string vld = WriteModel("");
  const std::string oldInf = Echo(2, "x") + "          ?\n %% Syntax error: old\n";
  const std::vector<std::pair<const char*, std::string>> old = {
      {"M.INF", oldInf}, {"m.LOG", "old log"}, {"m.mnc", "#STATEMENTS\n"}, {"m.min", "#SETS\n0\n"}};
  for (const auto& [n, text] : old) {
    WriteAll(dir.File(n), text);
    Age(dir.File(n), -200);
  }
  form->OpenEditorFile(vld);
  EXPECT_EQ(Status(), std::string(" ") + kOldInfStatus);
  EXPECT_FALSE(form->ActiveEntry()->InfoAvailable);
  EXPECT_EQ(form->HandOverState().Index().StatementCount, 0);
  form->CloseTab(0, false);
  form->OpenEditorFile(vld);
  EXPECT_EQ(Status(), std::string(" ") + kOldInfStatus);
  form->ViewInfButtonClick();  // the old listing may still be looked at
  EXPECT_EQ(form->ActiveEntry()->Kind, fkInf);
  form->OpenEditorFile(vld);
  for (const auto& [n, text] : old) EXPECT_EQ(ReadAll(dir.File(n)), text) << n;
  fs::remove(dir.File("M.INF"));
  // No listing at all.
  form->OpenEditorFile(vld);
  EXPECT_EQ(Status(), " No up-to-date INF file was located");
  form->CloseTab(0, false);
  // A clean listing but a flag file: errors that cannot be located.
  WriteAll(dir.File("m.inf"), " 0 MESSAGE(S) ABOUT\n");
  fs::last_write_time(dir.File("m.inf"), fs::last_write_time(vld));  // the same time counts as up to date
  WriteAll(dir.File("m.flg"), "");
  WriteAll(dir.File("m.min"), "#SETS\n0\n");
  form->OpenEditorFile(vld);
  EXPECT_EQ(Status(), " There are errors which Quillet cannot locate - please view INF and LOG files");
  EXPECT_FALSE(form->ActiveEntry()->Info.SolInfoLoaded);
}

TEST_F(EditorGui, OnlyUnlocatedErrors) {
  WriteModel(" 2 MESSAGE(S) ABOUT\n %% Semantic first\n\n %% Semantic second\n\n");
  form->OpenEditorFile(dir.File("m.vld"));
  ASSERT_EQ(msgs.msgs.size(), 1u);
  EXPECT_EQ(msgs.msgs[0].text, "Veldo did not pinpoint the location of the following errors:\n"
                               "%% Semantic second\n%% Semantic first");
  EXPECT_EQ(msgs.msgs[0].helpContext, 837419);
  EXPECT_EQ(Status(), " No more errors");
}

TEST_F(EditorGui, CleanModelLoadsModelInformationAndGlosses) {
  std::string inf = " 0 MESSAGE(S) ABOUT\n"
                    " Statement starting at line      4 'C'\n"
                    " %%WARNING formula appears to be redundant for 'C'\n\n"
                    " ++ INPUT STATEMENT TABLE\n -------\n" +
                    DeclRow(1, "VARIABLE 'x'") + DeclRow(2, "COEFFICIENT 'c'") + DeclRow(5, "EQUATION 'e1'");
  WriteModel(inf);
  WriteAll(dir.File("m.min"), "#SETS\n0\n#VARIABLES\n1\n     1x                   1  0 N\n");
  Age(dir.File("m.min"), -200);  // older than the text: not used
  WriteAll(dir.File("m.mnc"), "#SETS\n0\n#VARIABLES\n1\n     1x                   1  0 N\n#STATEMENTS\n" + Rec(0, 0, "en", "", "", 0, 0));
  form->OpenEditorFile(dir.File("m.vld"));
  TEditorEntry* e = form->ActiveEntry();
  EXPECT_EQ(Status(), " No errors found - but there are warnings");
  EXPECT_TRUE(e->Info.SolInfoLoaded);
  EXPECT_EQ(e->Info.SolInfo.NKalVar, 1);
  std::vector<TCrossRefRequest> views;
  form->Peripherals.CrossRef = [&](const TCrossRefRequest& r, int& font) {
    views.push_back(r);
    font = r.FontSize;
    return views.size() == 1 ? 4 : 0;
  };
  form->SeeWarningsButtonClick();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].Text, "Line\n~4: Redundant formula for C");
  EXPECT_EQ(views[0].Caption, " Warnings        -  right-click or spacebar or escape to close,  Ctrl-C to copy selection, click red number to jump there");
  EXPECT_EQ(views[0].HelpContext, 88888894);
  EXPECT_EQ(views[0].FontSize, 12 * 80 / 100);
  const QRect g = form->geometry();
  EXPECT_EQ(views[0].Geometry.width(), g.width() * 9 / 10);
  EXPECT_EQ(views[0].Geometry.left(), g.left() + g.width() / 20);
  EXPECT_EQ(views[0].Geometry.top(), g.top() + g.height() / 10);
  EXPECT_LE(views[0].Geometry.height(), g.height() * 8 / 10);
  int line, index;
  e->Memo->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 3);  // the returned line 4
  e->Memo->setCursorPosition(0, 9);  // on "x"
  form->GlossButtonClick();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[1].Text.substr(0, views[1].Text.find('\n')), "Variable   X (?" "?) ");
  EXPECT_NE(views[1].Text.find("\n  Line\n~1: Variable x # level of x # ;\n ~5: Equation e1 x = c * y ;\n~6: "), std::string::npos);
  EXPECT_EQ(views[1].Caption.substr(0, 30), " Statements mentioning \"X\"    ");
  e->Memo->setCursorPosition(3, 12);  // "2": not declared, so the statement's brief gloss
  form->GlossButtonClick();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[2].Text, "Formula c = 2 * z ;\n~2: Coefficient c ;");
}

TEST_F(EditorGui, HandOverThroughThePopupMenu) {
  std::string inf = " 0 MESSAGE(S) ABOUT\n";
  std::string mnc = "#STATEMENTS\n" + Rec(1, 1, "vc", "x", "", 1, 27) + Rec(2, 1, "cs", "c", "", 2, 15) +
                    Rec(4, 1, "fm", "c", "", 4, 19) + Rec(5, 1, "eq", "e1", "", 5, 23, 'y') +
                    Rec(6, 1, "ud", "c", "sp", 6, 23) + Rec(0, 0, "en", "", "", 0, 0);
  WriteModel(inf, mnc);
  form->OpenEditorFile(dir.File("m.vld"));
  ASSERT_EQ(form->HandOverState().Index().StatementCount, 5);
  EXPECT_EQ(form->HandOverState().CoeffValueMode(), "veldo");
  ASSERT_TRUE(form->SetUpLineToStatementInfo());
  TEditorEntry* e = form->ActiveEntry();
  e->Memo->setSelection(4, 16, 4, 21);  // "c * y"
  TPopupState p = form->PopupMenu1Popup();
  EXPECT_TRUE(form->PopupAction(piEvaluate1)->isVisible());
  EXPECT_TRUE(form->PopupAction(piDecomposeEq1)->isVisible());
  EXPECT_FALSE(form->PopupAction(piDecomposeFm1)->isVisible());
  form->PopupAction(piDecomposeSelectedExpressionInEQ1)->trigger();
  ASSERT_EQ(fake.loads.size(), 1u);
  const auto& l = fake.loads[0];
  EXPECT_EQ(l.lines.size(), 7u);
  EXPECT_EQ(l.lines[4], "Equation e1 x = c * y ;");
  EXPECT_EQ((std::vector<int>{l.sl, l.el, l.sc, l.ec, l.ssl, l.sel, l.ssc, l.sec}),
            (std::vector<int>{5, 5, 1, 24, 5, 5, 17, 21}));
  EXPECT_EQ(l.info, "eq");
  EXPECT_EQ(l.command, "Es e1");
  EXPECT_TRUE(l.post);  // the index says "y" for this statement
  EXPECT_TRUE(l.eval);
  // A second hand-over without reopening the menu.
  form->LoadIntoAnalyse(true, false, "");
  EXPECT_EQ(msgs.msgs.back().text, "Error");
  // An update statement: "Uf" plus the second character of its secondary name.
  e->Memo->setCursorPosition(5, 10);
  form->PopupMenu1Popup();
  EXPECT_TRUE(form->PopupAction(piShowUpdatedValues1)->isVisible());
  EXPECT_TRUE(form->PopupAction(piShowJustTheseValues1)->isVisible());
  form->PopupAction(piShowUpdatedValues1)->trigger();
  EXPECT_EQ(fake.loads.back().command, "Ufp");
  EXPECT_FALSE(fake.loads.back().post);
  e->Memo->setCursorPosition(1, 12);
  form->PopupMenu1Popup();
  form->PopupAction(piEvaluateCoefficient1)->trigger();
  EXPECT_EQ(fake.calls.back(), "EvaluateCoeffVar c pre memo");
  // During a group of toggles.
  fake.toggles = true;
  e->Memo->setSelection(3, 12, 3, 17);
  form->PopupMenu1Popup();
  EXPECT_EQ(form->PopupAction(piStartToggleGroup1)->text().toStdString(), "Specify the Next Toggle");
  EXPECT_FALSE(form->PopupAction(piCopyToAnalyse1)->isVisible());
  EXPECT_FALSE(form->PopupAction(piDecomposeFm2)->isEnabled());
  form->PopupAction(piEndToggleGroup1)->trigger();
  EXPECT_EQ(fake.calls.back(), "EndToggleGroup");
  // Another model text without an index gets no statement commands from the old one.
  fake.toggles = false;
  WriteAll(dir.File("n.vld"), kModel);
  form->OpenEditorFile(dir.File("n.vld"));
  EXPECT_EQ(form->HandOverState().Index().StatementCount, 0);
  form->ActiveEntry()->Memo->setSelection(4, 16, 4, 21);
  form->PopupMenu1Popup();
  EXPECT_FALSE(form->PopupAction(piEvaluate1)->isVisible());
}

TEST_F(EditorGui, CoeffValueModesAndDravikMenu) {
  form->UseCoeffValueMode("pre");
  EXPECT_EQ(msgs.msgs.back().text, "Will use pre-simulation values of Coefficients when evaluating expressions.");
  EXPECT_EQ(msgs.msgs.back().helpContext, 8145);
  EXPECT_TRUE(form->DravikMenuAction(0)->isChecked());
  fake.postSim = false;
  fake.toggles = true;
  form->Dravik1Click();
  EXPECT_FALSE(form->DravikMenuAction(1)->isEnabled());
  EXPECT_FALSE(form->DravikMenuAction(3)->isEnabled());
  fake.postSim = true;
  fake.toggles = false;
  form->Dravik1Click();
  EXPECT_TRUE(form->DravikMenuAction(1)->isEnabled());
  form->DravikMenuAction(4)->trigger();
  EXPECT_EQ(fake.calls.back(), "BringOrvane");
}

TEST_F(EditorGui, HelpGoesToTheEditorsOrTheAnalysisHelpFile) {
  form->SetFolders(dir.Path(), dir.Path(), dir.Path());
  EXPECT_EQ(ApplicationHelpFile(), dir.File("Quillet.hlp"));
  EXPECT_FALSE(form->QuotationLabel()->text().isEmpty());  // the built-in quotations
  form->FormActivate();
  EXPECT_EQ(ApplicationHelpFile(), dir.File("dravquil.chm"));
  std::vector<std::string> opened;
  HelpOpener old = SetHelpOpener([&](const std::string& file, const std::string& page) {
    opened.push_back(file + "|" + page);
  });
  WriteAll(dir.File("dravik.chm"), "");
  form->MenuAction("Contents1")->trigger();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened, std::vector<std::string>{dir.File("dravquil.chm") + "|default.htm"});
  opened.clear();
  std::vector<std::string> filesDuringCall;
  form->AnalysisHelp([&] { filesDuringCall.push_back(ApplicationHelpFile()); });
  EXPECT_EQ(filesDuringCall, (std::vector<std::string>{dir.File("dravik.chm")}));
  EXPECT_EQ(ApplicationHelpFile(), dir.File("dravquil.chm"));
  form->MenuAction("HelpaboutDravik1")->trigger();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.front().substr(0, opened.front().find('|')), dir.File("dravik.chm"));
  EXPECT_EQ(ApplicationHelpFile(), dir.File("dravquil.chm"));
  SetHelpOpener(old);
}

// The half-screen layouts divide the screen's free area among whole
// windows: the frame and title bar stay on the screen too.
TEST_F(EditorGui, HalfScreenLayoutsKeepTheFrameOnTheScreen) {
  form->show();
  ASSERT_TRUE(testutil::WaitExposed(form.get()));
  const QRect area = form->screen()->availableGeometry();
  for (int layout = 0; layout <= 4; ++layout) {
    form->Btn5Click(layout);
    EXPECT_TRUE(area.contains(form->frameGeometry())) << layout;
  }
}

TEST_F(EditorGui, StatusAreaCaptionAndFindNext) {
  WriteAll(dir.File("f.txt"), "alpha beta\ngamma\n");
  form->OpenEditorFile(dir.File("f.txt"));
  form->StatusMsg(std::string(80, 'a'), 1);
  EXPECT_EQ(form->StatusTimerInterval(), 4000);
  EXPECT_EQ(form->StatusPanelHeight(), 22);
  form->StatusMsg(std::string(81, 'a'), 0);
  EXPECT_EQ(form->StatusTimerInterval(), 10000);
  EXPECT_EQ(form->StatusPanelHeight(), 37);
  form->FlashPanelTimerTimer();
  EXPECT_EQ(Status(), "");
  EXPECT_EQ(form->StatusPanelHeight(), 22);
  const int size = form->Settings.FontSize;
  form->findChild<QToolButton*>("SpinButton2Up")->click();
  EXPECT_EQ(form->Settings.FontSize, size + 1);
  EXPECT_EQ(Status(), " Font size is " + std::to_string(size + 1));
  EXPECT_EQ(form->StatusTimerInterval(), 0);
  form->FlashPanelClick();
  EXPECT_EQ(Status(), " " + std::string(81, 'a'));
  form->FlashCaption("Hello");
  EXPECT_EQ(form->windowTitle().toStdString(), "Hello");
  form->CaptionTimerTimer();
  EXPECT_EQ(form->windowTitle().toStdString(), "Quillet and Dravik - /w/sol.sl4");
  TEditorEntry* e = form->ActiveEntry();
  form->Find.LastSearch = "GAMMA";
  form->FindNext1Click();
  EXPECT_EQ(e->Memo->selectedText().toStdString(), "gamma");
  form->FindNext1Click();
  int line, index;
  e->Memo->getCursorPosition(&line, &index);
  EXPECT_EQ(Status(), " \"GAMMA\" not found.");
  form->Settings.LoopSearch = true;
  form->FindNext1Click();
  EXPECT_EQ(e->Memo->selectedText().toStdString(), "gamma");
}

TEST_F(EditorGui, BookmarksMoveToTheTopAndDropTheOldest) {
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "line " + std::to_string(i) + "\n";
  text += "\n";
  WriteAll(dir.File("b.txt"), text);
  form->OpenEditorFile(dir.File("b.txt"));
  TEditorEntry* e = form->ActiveEntry();
  for (int i = 0; i < 21; ++i) {
    e->Memo->setCursorPosition(i, 0);
    form->AddBookmark();
  }
  EXPECT_EQ(e->BookmarkLine[1], 21);
  EXPECT_EQ(e->BookmarkLine[20], 2);  // line 1 dropped
  e->Memo->setCursorPosition(9, 0);
  form->AddBookmark();
  EXPECT_EQ(e->BookmarkLine[1], 10);
  EXPECT_EQ(e->BookmarkText[1], "line 10");
  EXPECT_EQ(e->BookmarkLine[2], 21);
  EXPECT_EQ(std::count(e->BookmarkLine.begin(), e->BookmarkLine.end(), 10), 1);
  e->Memo->setCursorPosition(25, 0);  // blank
  form->AddBookmark();
  EXPECT_EQ(e->BookmarkLine[1], 10);
  std::vector<std::string> listed;
  form->Peripherals.GoToLine = [&](const std::vector<std::string>& items, const std::string& edit, QPoint) {
    listed = items;
    EXPECT_EQ(edit, "10");
    return 3;
  };
  form->ListBookmarks();
  ASSERT_EQ(listed.size(), 20u);
  EXPECT_EQ(listed[0], "10\tline 10");
  int line, index;
  e->Memo->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 2);
}

TEST_F(EditorGui, PrintsToPdfAndRestoresTheScreen) {
  WriteModel(" 0 MESSAGE(S) ABOUT\n");
  form->OpenEditorFile(dir.File("m.vld"));
  TEditorEntry* e = form->ActiveEntry();
  QsciLexer* lexer = e->Memo->lexer();
  TPrintChoice seen;
  form->Peripherals.PrintDialog = [&](TPrintChoice& c, QPrinter&) {
    seen = c;
    c.Syntax = false;
    c.FontSize = 7;
    return true;
  };
  QsciPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.File("m.pdf")));
  ASSERT_TRUE(form->PrintActive(printer));
  EXPECT_EQ(seen.FontSize, 9);
  EXPECT_FALSE(seen.SelectionEnabled);
  EXPECT_EQ(seen.PrinterLabel.rfind("Printer: ", 0), 0u);
  EXPECT_GT(fs::file_size(dir.File("m.pdf")), 500u);
  EXPECT_EQ(e->Memo->lexer(), lexer);
  EXPECT_EQ(form->Settings.PrintFontSize, 7);
  EXPECT_EQ(form->VldLexer()->defaultFont().pointSize(), form->Settings.FontSize);
  EXPECT_EQ(Status(), " Printing finished");
}

// A print the device cannot take whole (a full disk) fails, in the colour of
// a failure.
TEST_F(EditorGui, APrintCutShortFailsAndLooksIt) {
  WriteModel(" 0 MESSAGE(S) ABOUT\n");
  form->OpenEditorFile(dir.File("m.vld"));
  form->Peripherals.PrintDialog = [](TPrintChoice&, QPrinter&) { return true; };
  const QColor finished = [&] {
    QsciPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("m.pdf")));
    EXPECT_TRUE(form->PrintActive(printer));
    return form->findChild<QLabel*>("FlashPanel")->palette().color(QPalette::Window);
  }();
  QsciPrinter full;
  full.setOutputFormat(QPrinter::PdfFormat);
  full.setOutputFileName(QStringLiteral("/dev/full"));
  EXPECT_FALSE(form->PrintActive(full));
  EXPECT_EQ(Status(), " Printing failed");
  EXPECT_NE(form->findChild<QLabel*>("FlashPanel")->palette().color(QPalette::Window), finished);
  ASSERT_FALSE(msgs.msgs.empty());
  EXPECT_EQ(msgs.msgs.back().text, "Cannot print on /dev/full\r\nCannot write file /dev/full: the disk is full");

  // A name in other letters than a file there: asked about by its own name,
  // No prints nothing and says no more.
  const std::string users = WriteAll(dir.File("Model.PDF"), "the user's own");
  QsciPrinter other;
  other.setOutputFormat(QPrinter::PdfFormat);
  other.setOutputFileName(QString::fromStdString(dir.File("model.pdf")));
  QString asked;
  testutil::OnModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    asked = box->text();
    box->button(QMessageBox::No)->click();
  });
  const std::size_t before = msgs.msgs.size();
  EXPECT_FALSE(form->PrintActive(other));
  EXPECT_EQ(asked.toStdString(), "Model.PDF already exists.\nDo you want to replace it?");
  EXPECT_EQ(ReadAll(users), "the user's own");
  EXPECT_FALSE(fs::exists(dir.File("model.pdf")));
  EXPECT_EQ(msgs.msgs.size(), before);
  EXPECT_EQ(Status(), " Not printed");
}

TEST_F(EditorGui, PropertiesDialogSetsStylesAndTheEditorFont) {
  WriteModel(" 0 MESSAGE(S) ABOUT\n");
  form->OpenEditorFile(dir.File("m.vld"));
  form->Peripherals.PropertiesDialog = [](TEditorPropsDlg& d) {
    EXPECT_EQ(d.StyleList()->item(vsKeyword)->text().toStdString(), "Keyword");
    d.StyleList()->setCurrentRow(vsKeyword);
    d.SetForeground(QColor(10, 20, 30));
    d.ItalicBox()->setChecked(true);
    d.SizeBox()->setValue(40);  // held to the spin box's 30
    return true;
  };
  form->Properties1Click();
  EXPECT_EQ(form->VldLexer()->color(vsKeyword), QColor(10, 20, 30));
  EXPECT_TRUE(form->VldLexer()->font(vsKeyword).italic());
  EXPECT_EQ(form->Settings.FontSize, 30);
  EXPECT_EQ(form->Parsers()[4]->font(0).pointSize(), 30);
  form->Peripherals.PropertiesDialog = [](TEditorPropsDlg& d) {
    d.StyleList()->setCurrentRow(vsKeyword);
    d.SetForeground(QColor(1, 1, 1));
    return false;
  };
  form->Properties1Click();
  EXPECT_EQ(form->VldLexer()->color(vsKeyword), QColor(10, 20, 30));
}

// A font setting that names no installed font is kept by OK; a font picked
// from the list replaces it.
TEST_F(EditorGui, PropertiesKeepAFontSettingThatIsNotInstalled) {
  WriteModel(" 0 MESSAGE(S) ABOUT\n");
  form->OpenEditorFile(dir.File("m.vld"));
  form->Settings.FontName = "Arial";
  form->Peripherals.PropertiesDialog = [](TEditorPropsDlg&) { return true; };
  form->Properties1Click();
  EXPECT_EQ(form->Settings.FontName, "Arial");
  std::string picked;
  form->Peripherals.PropertiesDialog = [&picked](TEditorPropsDlg& d) {
    d.FontBox()->setCurrentIndex(d.FontBox()->count() - 1);
    picked = d.FontBox()->currentFont().family().toStdString();
    return true;
  };
  form->Properties1Click();
  EXPECT_NE(picked, "Arial");
  EXPECT_EQ(form->Settings.FontName, picked);
}

// Every style of every parser shows in a fixed-pitch face, from the start,
// after the settings are read and after the defaults come back, whether or
// not the machine has "Courier New"; a proportional font chosen on purpose stays.
TEST_F(EditorGui, TextIsFixedPitchOnAnyMachine) {
  auto allFixed = [&](const char* when) {
    for (QsciLexer* p : form->Parsers())
      for (int st = 0; st < 128; ++st) {
        if (st > 0 && p->description(st).isEmpty()) continue;
        const QFontInfo i(st == 0 ? p->defaultFont() : p->font(st));
        EXPECT_TRUE(i.fixedPitch()) << when << ": " << p->language() << " style " << st << " in "
                                    << i.family().toStdString();
      }
  };
  allFixed("start");
  WriteAll(fake.iniName, "[Options]\nFontName=Courier New\nFontSize=14\n");
  form->DoIni(false);
  allFixed("settings read");
  EXPECT_EQ(form->Settings.FontName, "Courier New");  // the setting itself stays
  EXPECT_EQ(form->VldLexer()->defaultFont().pointSize(), 14);
  form->Settings.FontName = "DejaVu Sans";
  form->ApplyEditorFont();
  if (!QFontInfo(QFont("DejaVu Sans")).fixedPitch()) {
    EXPECT_EQ(form->VldLexer()->defaultFont().family().toStdString(), "DejaVu Sans");
  }
  form->RestoreDefaults1Click();
  allFixed("defaults restored");
}

TEST_F(EditorGui, SettingsRoundTripAndDefaultSchemes) {
  WriteAll(fake.iniName, "[Options]\nFontSize=40\nLanguage=1\nVELDO_Parser=Kx1;S5:ff0000:ffffff:i\n");
  form->DoIni(false);
  EXPECT_EQ(form->Settings.FontSize, 30);
  EXPECT_EQ(form->VldLexer()->color(vsKeyword), QColor(255, 0, 0));
  EXPECT_EQ(form->VldLexer()->font(vsKeyword).pointSize(), 30);
  form->DoIni(true);
  IniFile ini(fake.iniName);
  EXPECT_EQ(ini.ReadInteger("Options", "QuilVersion", 0), 131);
  EXPECT_TRUE(ini.ReadBool("Options", "Language", false));
  EXPECT_NE(ini.ReadString("Options", "VELDO_Parser", "").find(";S5:ff0000:ffffff:i"), std::string::npos);
  form->RestoreDefaults1Click();
  EXPECT_EQ(form->VldLexer()->color(vsKeyword), QColor(0, 0, 0xa0));
  // Once sessions have settled the favourite extensions' counts (each adds
  // the standard extensions' weight, up to the most a count holds, and ages
  // them by one), a later session that changed nothing writes nothing.
  form->DoIni(true);
  for (int session = 0; session < 3; ++session) {
    form->DoIni(false);
    form->DoIni(true);
  }
  form->DoIni(false);
  EXPECT_TRUE(testutil::LeftAlone(fake.iniName, [&] {
    form->DoIni(true);
    return true;
  }));
}

TEST(EditorStart, ShowCreatesTheAnalysisWindowAndHandsItTheCommandLine) {
  App();
  FakeAnalyse fake;
  TEditorForm form;
  form.CmdLine = ParseDravikCmdLine({"a.sl4", "-eval", "x", "-saveas", "o.txt", "-ndec", "3"});
  int created = 0;
  form.AnalyseFactory = [&](TEditorForm* owner) {
    EXPECT_EQ(owner, &form);
    ++created;
    return &fake;
  };
  EXPECT_EQ(form.AnalyseLink(), nullptr);
  form.show();
  QApplication::processEvents();
  form.hide();
  form.show();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(fake.cmd, form.CmdLine);
  EXPECT_TRUE(form.FirstActivationDone());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"SetCommandLine"}));
  EXPECT_TRUE(form.close());
  EXPECT_EQ(fake.calls.back(), "CloseDown");
}

TEST(EditorStart, TranslatorIsFoundInThePackageFolder) {
  App();
  TempFolder zk{"zk"};
  WriteAll(zk.File("veldo"), "#!/bin/sh\nexit 0\n");
  fs::permissions(zk.File("veldo"), fs::perms::owner_all);
  ::setenv("ZKDIR", zk.Path().c_str(), 1);
  TEditorForm form;
  form.FindTranslator();
  EXPECT_EQ(fs::path(form.VldExe), fs::path(zk.File("veldo")).lexically_normal());
  form.VldExe = zk.File("gone");
  form.RunFirstActivation();
  EXPECT_EQ(fs::path(form.VldExe), fs::path(zk.File("veldo")).lexically_normal());
  ::unsetenv("ZKDIR");
}

// Files dropped on the window or on a page go to the viewer through the
// analysis window (the first of them); the page's text stays as it was.
TEST_F(EditorGui, DroppedFilesGoToTheViewer) {
  const std::string har = WriteAll(dir.File("data.har"), "x");
  auto drop = [](QWidget* target, const QMimeData& mime) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
  };
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(har)),
                 QUrl::fromLocalFile(QString::fromStdString(dir.File("second.har")))});
  EXPECT_TRUE(form->acceptDrops());
  EXPECT_TRUE(drop(form.get(), files));
  EXPECT_EQ(fake.calls.back(), "OpenDroppedFile " + har);
  form->OpenEditorFile(WriteAll(dir.File("t.txt"), "text\n"));
  QsciScintilla* memo = form->ActiveEntry()->Memo;
  fake.calls.clear();
  EXPECT_TRUE(drop(memo->viewport(), files));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"OpenDroppedFile " + har}));
  EXPECT_EQ(memo->text().toStdString(), "text\n");
  // Dropped text is the page's own business.
  QMimeData text;
  text.setText("abc");
  drop(memo->viewport(), text);
  EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(EditorGui, CloseAsksTheAnalysisWindow) {
  fake.keepOpen = true;
  EXPECT_FALSE(form->close());
  EXPECT_EQ(fake.calls.back(), "CloseDown");
  fake.keepOpen = false;
  EXPECT_TRUE(form->close());
}

}  // namespace

}  // namespace KX_TEST_FILE
