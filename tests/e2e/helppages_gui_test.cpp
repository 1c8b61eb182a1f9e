// The suite's help: every help file is staged whole beside the programs that
// open it, every link of every page and every help context the programs use
// leads to a page, and every Help item of the windows shows its page in the
// suite's own help window, with no box and no program on the search path.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/accsum_gui.h"
#include "analysis/analyseu_gui.h"
#include "analysis/andectype_gui.h"
#include "analysis/antoggle_gui.h"
#include "analysis/condval_gui.h"
#include "charting/chart2_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "editor/editform_gui.h"
#include "editor/findrepl_gui.h"
#include "editor/gotoline_gui.h"
#include "editor/prntdlg_gui.h"
#include "editor/usrbtn1_gui.h"
#include "foundations/msgsink.h"
#include "foundations/helpwin_gui.h"
#include "foundations/msgsink_gui.h"
#include "frontend/mainstate.h"
#include "frontend/mainform_gui.h"
#include "frontend/orfedit_gui.h"
#include "hardata/usehtmlhelp.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/sensform_gui.h"
#include "sensitivity/ssastart_gui.h"
#include "support/dialoghelp.h"
#include "viewer/options1_gui.h"
#include "viewer/orvane1_gui.h"
#include "support/onmodal.h"
#include "support/samplecopy.h"
#include "support/testutil.h"
#include "support/qtapp.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;

QApplication& App() {
  ::setenv("COMSPEC", "/usr/bin/env", 1);
  static QApplication* app = &testutil::Application("helppages_gui_test");
  return *app;
}

const std::string kApps = std::string(KX_BINARY_DIR) + "/apps";
const std::string kHome = std::string(KX_BINARY_DIR) + "/morlane-home";

// Where each help file is staged: beside every program that opens it.
const std::vector<std::pair<std::string, std::string>> kStaged = {
    {kApps + "/dravik", "dravik.chm"},    {kApps + "/dravik", "dravquil.chm"},
    {kApps + "/dravik", "dravorva.chm"},  {kApps + "/dravik", "lintrop.chm"},
    {kApps + "/quillet", "dravquil.chm"}, {kApps + "/orvane", "dravorva.chm"},
    {kApps + "/orvane", "lintrop.chm"},   {kApps + "/lintrop", "lintrop.chm"},
    {kApps + "/morlane", "morlane.chm"},  {kApps + "/morlane", "ssa.chm"},
    {kHome, "morlane.chm"},               {kHome, "ssa.chm"},
    {kHome, "dravorva.chm"},              {kHome, "dravquil.chm"},
    {kHome, "lintrop.chm"},
};

// The help contexts that each program's windows, dialogs and boxes ask for.
const std::map<std::string, std::vector<int>> kContexts = {
    {"dravquil.chm",
     {1, 3434563, 4538193, 736102, 837419, 88888889, 88888890, 88888891, 88888892, 88888894, 88888895,
      88888898, 88888899, 88888900, 48628117, 48648677, 445672, 727345, 927317, 99773213, 8834761, 993721,
      720129}},
    {"dravik.chm",
     {8001, 8010, 8011, 8012, 8021, 8030, 8031, 8045, 8046, 8047, 8051, 8061, 8081, 8090, 8091, 8102, 8121,
      8131, 8132, 8133, 8135, 8142, 8136, 8141, 8144, 8145, 8146, 8147, 8148, 10023, 993721, 720129}},
    {"dravorva.chm",
     {10023, 10024, 10026, 10030, 10040, 10049, 10078, 65572, 65588, 65592, 65593, 65618, 65621, 65623,
      77235, 83761, 115522, 322134, 336193, 554221, 567732, 628262, 645261, 677789, 837102, 938457, 939393,
      7999832, 8327162, 8388971, 993721, 720129}},
    {"lintrop.chm", {443272, 779830, 779831, 779832, 779834, 779835, 779836}},
    {"morlane.chm",
     {598, 599, 600, 601, 602, 603, 604, 700, 995, 3388, 4345, 6782, 8472, 8833, 8844, 9399, 9739, 9786,
      9797, 213141, 333096, 333272, 333273, 333304, 333336, 333352, 333496, 333752, 333768, 333784, 333816,
      333864, 333960, 333976, 333992, 363485, 364183, 446631, 446632, 446633, 446634, 446635, 446636,
      797214, 824731, 835216, 836190, 836191, 836192, 836193, 836194, 884751, 967894, 11237914, 43534571,
      64862814, 84862814, 94862814, 993, 994, 996, 997, 33360, 333736, 783461, 783462, 351327, 933441,
      3335111, 3335112, 3335113, 3335114, 3335115, 6445832, 6445833, 6445834, 9001, 979}},
    {"ssa.chm", {603, 9001, 9003, 9004, 9005, 9007, 9008, 9017, 9024, 9029, 9030, 9797, 333864}},
};

// The page the help window shows: its file, with "#" and the anchor if any.
std::string Shown() {
  THelpWindow* w = TheHelpWindow();
  if (w == nullptr || !w->isVisible()) return {};
  const QUrl url = w->Browser->source();
  std::string page = url.toLocalFile().toStdString();
  if (url.hasFragment()) page += "#" + url.fragment(QUrl::FullyEncoded).toStdString();
  return page;
}

class HelpPages : public ::testing::Test {
 public:
  void SetUp() override {
    App();
    ASSERT_TRUE(bin.Ok());
    // no xdg-open nor any other program to hand a page to
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    ::setenv("PATH", bin.Path().c_str(), 1);
    fs::create_directories(bin.File("keep"));
    fs::create_directories(bin.File("temp"));
    ::setenv("ZKKEEP", bin.File("keep").c_str(), 1);
    ::setenv("ZKTEMP", bin.File("temp").c_str(), 1);
    InstallHelpWindow();
  }
  void TearDown() override { ::setenv("PATH", oldPath.c_str(), 1); }
  // Runs one request; the page the help window shows then, and the boxes.
  std::string Run(const std::function<void()>& request, std::vector<std::string>& boxes) {
    if (THelpWindow* w = TheHelpWindow()) {
      w->hide();
      w->Browser->setSource(QUrl());
    }
    boxes.clear();
    {
      ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
      request();
    }
    return Shown();
  }
  TempFolder bin{"helpbin"};
  std::string oldPath;
};

// The ids and names a page's anchors may point to.
std::set<std::string> Anchors(const std::string& text) {
  std::set<std::string> out;
  const std::regex id("(?:id|name)=\"([^\"]+)\"");
  for (std::sregex_iterator m(text.begin(), text.end(), id), e; m != e; ++m) out.insert((*m)[1].str());
  return out;
}

TEST_F(HelpPages, EveryHelpFileIsStagedWholeBesideItsPrograms) {
  const std::regex href("href=\"([^\"#]*)(#[^\"]*)?\"");
  for (const auto& [folder, book] : kStaged) {
    SCOPED_TRACE(folder + "/" + book);
    const std::string dir = folder + "/" + book;
    ASSERT_TRUE(fs::is_directory(dir));
    for (const char* page : {kHelpContentsPage, kHelpDefaultPage, kHelpIndexPage, kHelpContextMap})
      EXPECT_TRUE(fs::is_regular_file(dir + "/" + page)) << page;
    std::istringstream map(ReadAll(dir + "/" + kHelpContextMap));
    int lines = 0;
    for (std::string line; std::getline(map, line); ++lines) {
      const std::size_t eq = line.find('=');
      ASSERT_NE(eq, std::string::npos) << line;
      EXPECT_GT(std::stoi(line.substr(0, eq)), 0) << line;
      // a page, or a part of one by its anchor
      const std::string page = line.substr(eq + 1), file = page.substr(0, page.find('#'));
      ASSERT_TRUE(fs::is_regular_file(dir + "/" + file)) << line;
      if (file != page) {
        EXPECT_EQ(Anchors(ReadAll(dir + "/" + file)).count(page.substr(file.size() + 1)), 1u) << line;
      }
    }
    EXPECT_GT(lines, 0);
    // every link of every page leads to a page of the same help file
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".htm") continue;
      const std::string text = ReadAll(entry.path().string());
      EXPECT_NE(text.find("<h1>"), std::string::npos) << entry.path();
      // the window's title adds the program: the page names itself once
      const std::size_t title = text.find("<title>");
      ASSERT_NE(title, std::string::npos) << entry.path();
      EXPECT_EQ(text.substr(title, text.find("</title>") - title).find(" - "), std::string::npos) << entry.path();
      for (std::sregex_iterator m(text.begin(), text.end(), href), e; m != e; ++m) {
        const std::string target = (*m)[1].str().empty() ? entry.path().string() : dir + "/" + (*m)[1].str();
        EXPECT_EQ((*m)[1].str().find(':'), std::string::npos) << entry.path() << " -> " << (*m)[0];
        ASSERT_TRUE(fs::is_regular_file(target)) << entry.path() << " -> " << (*m)[0];
        if ((*m)[2].matched) {
          EXPECT_EQ(Anchors(ReadAll(target)).count((*m)[2].str().substr(1)), 1u) << entry.path() << " -> " << (*m)[0];
        }
      }
    }
  }
}

TEST_F(HelpPages, EveryContextOpensItsPage) {
  const std::string saved = ApplicationHelpFile();
  for (const auto& [book, contexts] : kContexts) {
    const std::string dir = (book == "morlane.chm" || book == "ssa.chm" ? kHome : kApps + "/dravik") + "/" + book;
    SetApplicationHelpFile(dir);
    for (int context : contexts) {
      SCOPED_TRACE(book + " " + std::to_string(context));
      const std::string page = HelpContextPage(dir, context);
      ASSERT_FALSE(page.empty());
      std::vector<std::string> boxes;
      EXPECT_EQ(Run([&] { ShowHelpContext(context); }, boxes), dir + "/" + page);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
  }
  SetApplicationHelpFile(saved);
}

// A page that is missing is named in full: the help folder's own path, also
// when the help file was given relative to the current folder.
TEST_F(HelpPages, AMissingPageIsNamedInItsFolder) {
  TempFolder work{"helpwork"};
  fs::create_directories(work.File("x.chm"));
  testutil::WriteAll(work.File("x.chm/context.map"), "5=gone.htm\n");
  testutil::WriteAll(work.File("x.chm/contents.htm"), "<h1>x</h1>");
  const fs::path before = fs::current_path();
  fs::current_path(work.Path());
  const std::string saved = ApplicationHelpFile();
  SetApplicationHelpFile("x.chm");
  std::vector<std::string> boxes;
  EXPECT_EQ(Run([] { ShowHelpContext(6); }, boxes), "");
  std::vector<std::string> second = boxes;
  EXPECT_EQ(Run([] { ShowHelpContext(5); }, boxes), "");
  fs::current_path(before);
  SetApplicationHelpFile(saved);
  const std::string full = fs::path(work.Path()).lexically_normal().string();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The help page\n" + full + "/x.chm/gone.htm\ndoes not exist.");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], "No help page is given for help topic 6 in\n" + full + "/x.chm/context.map");
}

// The items that ask for help: the Help menu's, and every "Help on" item of
// the other menus. About boxes and the quotations are no help pages.
std::vector<QAction*> HelpItems(QMenuBar* bar) {
  std::vector<QAction*> out;
  for (QAction* top : bar->actions()) {
    QMenu* m = top->menu();
    if (m == nullptr) continue;
    const bool helpMenu = top->text().remove('&') == "Help";
    for (QAction* a : m->actions()) {
      if (a->isSeparator() || a->menu() != nullptr || !a->isVisible()) continue;
      const QString t = a->text().remove('&');
      const bool asksHelp = helpMenu || t.startsWith("Help on") || t.startsWith("Help about");
      if (!asksHelp || t.contains("About") || t.contains("Wisdom") || t.contains("Diagnostic") ||
          t.contains("PDF") || t.contains("Quotation"))
        continue;
      out.push_back(a);
    }
  }
  return out;
}

// Every help item of a menu bar shows a page of the book (or of `other`) in
// the help window, with no box.
void CheckItems(HelpPages& t, QMenuBar* bar, const std::string& book, std::size_t least,
                const std::string& other = {}) {
  const std::vector<QAction*> items = HelpItems(bar);
  EXPECT_GE(items.size(), least);
  for (QAction* a : items) {
    SCOPED_TRACE(a->text().toStdString());
    std::vector<std::string> boxes;
    const std::string page = t.Run([a] { a->trigger(); }, boxes);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(page.find("/" + book + "/") != std::string::npos ||
                (!other.empty() && page.find("/" + other + "/") != std::string::npos))
        << page;
    EXPECT_TRUE(fs::is_regular_file(page.substr(0, page.find('#')))) << page;
  }
}

// F1 typed into the window's focused control shows a page of its book. A
// modal window that the offscreen platform will not activate from inside its
// own loop has its one F1 item triggered instead.
// With howTo, the page is the window's own: it tells how to work each menu
// of the window's menu bar, not only where the pages are listed.
void CheckF1(HelpPages& t, QWidget* window, const std::string& book, bool press = true, bool howTo = false) {
  SCOPED_TRACE("F1 in " + std::string(window->metaObject()->className()));
  std::vector<QAction*> keys;
  for (QAction* a : window->findChildren<QAction*>())
    if (a->shortcuts().contains(QKeySequence(Qt::Key_F1)) && a->isEnabled()) keys.push_back(a);
  ASSERT_EQ(keys.size(), 1u);
  std::function<void()> ask = [a = keys.front()] { a->trigger(); };
  if (press) {
    // the help window put away first, or its going would take the activation
    if (THelpWindow* w = TheHelpWindow()) w->hide();
    window->activateWindow();
    ASSERT_TRUE(testutil::WaitUntil([window] { return QApplication::activeWindow() == window; }));
    QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
    ask = [focus] { QTest::keyClick(focus, Qt::Key_F1); };
  }
  std::vector<std::string> boxes;
  const std::string page = t.Run(ask, boxes);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_NE(page.find("/" + book + "/"), std::string::npos) << page;
  if (!howTo) return;
  EXPECT_EQ(fs::path(page).filename().string().rfind("contents.htm", 0), std::string::npos) << page;
  ASSERT_NE(TheHelpWindow(), nullptr);
  const QString text = TheHelpWindow()->Browser->toPlainText().simplified();
  EXPECT_FALSE(text.contains(QStringLiteral("are listed under"))) << text.toStdString();
  auto* bar = window->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  for (QAction* top : bar->actions()) {
    const QString menu = top->text().remove(QLatin1Char('&'));
    if (!top->isVisible() || menu.isEmpty() || menu == QStringLiteral("Help")) continue;
    EXPECT_TRUE(text.contains(menu)) << page << " does not say what " << menu.toStdString() << " does";
  }
}

TEST_F(HelpPages, EveryHelpItemOfTheWindowsShowsItsPageInTheHelpWindow) {
  {
    // the editor: its own help file, the analysis help for the Dravik items
    TEditorForm editor;
    editor.SetFolders(bin.File("keep"), bin.File("temp"), kApps + "/dravik");
    editor.show();
    editor.FormActivate();
    CheckItems(*this, editor.menuBar(), "dravquil.chm", 5, "dravik.chm");
    CheckF1(*this, &editor, "dravquil.chm", true, true);
  }
  {
    // the analysis window: its menu and F1 ask the analysis help file
    TAnalyseF analyse;
    analyse.AnalysisHelpFile = kApps + "/dravik/dravik.chm";
    analyse.show();
    CheckItems(*this, analyse.menuBar(), "dravik.chm", 2);
    CheckF1(*this, &analyse, "dravik.chm");
    {
      // Help > Contents opens the window's how-to page, as F1 does
      std::vector<std::string> boxes;
      const std::string shown = Run([&] { analyse.Action("Contents1")->trigger(); }, boxes);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(fs::path(shown).filename().string(), "analysis.htm") << shown;
    }
    {
      // the manuals with nothing to open them: a box says so, naming the file
      TempFolder zk{"helpzk"};
      const std::string pdf = testutil::WriteAll(zk.File("ZKD1.pdf"), "%PDF-1.4\n");
      ::setenv("ZKDIR", zk.Path().c_str(), 1);
      std::vector<std::string> boxes;
      Run([&] { analyse.Action("KALDREXPDFDocumentation1")->trigger(); }, boxes);
      ::unsetenv("ZKDIR");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(pdf), std::string::npos) << boxes[0];
    }
    analyse.hide();
  }
  {
    TChartDlg chart{TChartServices{}};
    ASSERT_TRUE(chart.FormCreate());
    chart.HelpFile = kApps + "/lintrop/lintrop.chm";
    SetApplicationHelpFile(chart.HelpFile);
    chart.show();
    CheckItems(*this, chart.menuBar(), "lintrop.chm", 2);
    CheckF1(*this, &chart, "lintrop.chm", true, true);
  }
  {
    // the viewer, as orvane and as Dravik's
    TOrvaneForm viewer;
    viewer.ProgDir = kApps + "/orvane";
    viewer.show();
    CheckF1(*this, &viewer, "dravorva.chm", true, true);
    viewer.hide();
  }
  {
    // Morlane on a copy of its sample, and its text editor over it
    testutil::SampleCopy home;
    ::setenv("COMSPEC", (home.Path() + "/kxcmd").c_str(), 1);
    TMainForm morlane;
    BindMorlaneWindow(morlane);
    morlane.resize(1200, 800);
    morlane.show();
    morlane.FormCreate(home.File("morlane"));
    CheckItems(*this, morlane.menuBar(), "morlane.chm", 3, "ssa.chm");
    // each of the Help menu's items its own page, What's New as the others
    const std::pair<QAction*, const char*> own[] = {{morlane.Contents1, "default.htm"},
                                                    {morlane.CurrentPage1, "page-title.htm"},
                                                    {morlane.WhatsNew1, "whatsnew.htm"},
                                                    {morlane.HelponViewing1, "viewing.htm"}};
    morlane.TabbedNotebook1->setCurrentIndex(0);
    for (const auto& [item, page] : own) {
      std::vector<std::string> boxes;
      const std::string shown = Run([item = item] { item->trigger(); }, boxes);
      EXPECT_TRUE(boxes.empty()) << page;
      EXPECT_EQ(fs::path(shown).filename().string(), page) << shown;
      EXPECT_NE(shown.find("/morlane.chm/"), std::string::npos) << shown;
    }
    CheckF1(*this, &morlane, "morlane.chm");
    const std::string text = testutil::WriteAll(bin.File("notes.txt"), "some text\n");
    std::string name = text;
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TOrfEditDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      CheckItems(*this, d->Menu, "morlane.chm", 2);
      // the help shown from the editor kept above the others is its own,
      // and kept above likewise, or it would lie under the editor
      EXPECT_EQ(TheHelpWindow()->parentWidget(), d);
      EXPECT_TRUE(TheHelpWindow()->isVisible());
      EXPECT_TRUE(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      EXPECT_TRUE(TheHelpWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      CheckF1(*this, d, "morlane.chm", false);
      EXPECT_EQ(TheHelpWindow()->parentWidget(), d);
      checked = true;
      d->close();
    });
    ShowTextEditor(&morlane, name, "Editing", "&Back to Morlane", 0, 0, 800, 600, 8833, 8833, true);
    EXPECT_TRUE(checked);
    // with the editor gone the help window stays, on its own
    ASSERT_NE(TheHelpWindow(), nullptr);
    EXPECT_EQ(TheHelpWindow()->parentWidget(), nullptr);
    EXPECT_FALSE(TheHelpWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(TheHelpWindow()->isVisible());
    morlane.close();
  }
}

// Morlane's text editor, kept above the others, with its help open: the
// question "Save Changes?" comes up clear of the help, and a close it takes
// back (Cancel) leaves the help above it, its own, in front; only the
// editor's going lets the help go.
TEST_F(HelpPages, MorlanesEditorKeepsItsHelpWhenAClosingIsCancelled) {
  InstallQtMessageSink();
  SetApplicationHelpFile(kHome + "/morlane.chm");
  QWidget morlane;
  morlane.resize(900, 600);
  morlane.show();
  std::string name = testutil::WriteAll(bin.File("notes.txt"), "some text\n");
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TOrfEditDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->Editor->appendPlainText(QStringLiteral("more"));
    for (QAction* a : d->findChildren<QAction*>())
      if (a->shortcuts().contains(QKeySequence(Qt::Key_F1))) a->trigger();
    THelpWindow* h = TheHelpWindow();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->parentWidget(), d);
    // the help over the middle of the editor, where the question comes up
    h->move(d->geometry().center() - QPoint(h->width() / 2, h->height() / 2));
    QString asked;
    testutil::OnModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      // the help steps beside the question, which stays in sight
      EXPECT_TRUE(testutil::WaitUntil([h, box] { return !h->frameGeometry().intersects(box->frameGeometry()); }));
      EXPECT_TRUE(h->isVisible());
      box->button(QMessageBox::Cancel)->click();
    });
    d->close();
    EXPECT_EQ(asked, QStringLiteral("Save Changes?"));
    EXPECT_TRUE(d->isVisible());
    // still the editor's, kept above like it, in sight
    EXPECT_EQ(h->parentWidget(), d);
    EXPECT_TRUE(h->isVisible());
    EXPECT_TRUE(h->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // raised again, it comes to the front over the editor
    h->activateWindow();
    EXPECT_TRUE(testutil::WaitUntil([h] { return QApplication::activeWindow() == h; }));
    checked = true;
    testutil::AnswerNextBox(QMessageBox::No, asked);
    d->close();
  });
  ShowTextEditor(&morlane, name, "Editing", "&Back to Morlane", 0, 0, 800, 600, 8833, 8833, true);
  EXPECT_TRUE(checked);
  ASSERT_NE(TheHelpWindow(), nullptr);
  EXPECT_EQ(TheHelpWindow()->parentWidget(), nullptr);
  EXPECT_TRUE(TheHelpWindow()->isVisible());
}

// Each dialog's Help shows the page of that dialog: the page names it (its
// title, or the subject given), and a page written for one dialog names each
// of its controls. F1 in the analysis window shows the window's own page,
// with no mnemonic shown as text.
TEST_F(HelpPages, EachDialogsHelpShowsThePageOfThatDialog) {
  const std::string dravik = kApps + "/dravik/";
  bool loop = false;
  TOrvaneForm viewer;
  std::vector<testutil::DialogHelpRow> rows = {
      {"Options", kApps + "/orvane/dravorva.chm", [&] { return std::make_unique<TOptionsDlgOrvane>(&viewer, 24); }, "",
       true},
      {"Find", dravik + "dravquil.chm", [&] { return std::make_unique<TEdFindDlg>(nullptr, &loop); }},
      {"Replace", dravik + "dravquil.chm", [] { return std::make_unique<TEdReplDlg>(nullptr); }},
      {"Click on line below", dravik + "dravquil.chm",
       [] {
         auto d = std::make_unique<TGoToLineForm>();
         d->HelpContext = 88888892;
         return d;
       },
       "Go to line"},
      {"Configure User Button", dravik + "dravquil.chm",
       [this] { return std::make_unique<TUserBtnDlg>(nullptr, bin.File("a.vld"), bin.File("p"), 2, 736102); },
       "User button"},
      {"Print", dravik + "dravquil.chm",
       [] {
         auto d = std::make_unique<TPrntDlgQuillet>();
         d->HelpContext = 88888889;
         return d;
       }},
      {"Value to Show When Condition is False", dravik + "dravik.chm",
       [] { return std::make_unique<TCondValF>(nullptr, 8133, 0.0f); }, "", true},
      {"Type of Decomposition", dravik + "dravik.chm", [] { return std::make_unique<TDecTypeF>(); }, "", true},
      {"Toggle Information", dravik + "dravik.chm", [] { return std::make_unique<TToggleF>(); }, "", true},
      {"Accuracy Summary", dravik + "dravik.chm",
       [] { return std::make_unique<TAccSummaryDlg>(nullptr, TAccSumRec{}); }},
      {"Axis Labels", kApps + "/lintrop/lintrop.chm", [] { return std::make_unique<TLabelDlg>(nullptr); }, "", true},
      {"Delete Series", kApps + "/lintrop/lintrop.chm",
       [] {
         auto d = std::make_unique<TChtDelDlg>(nullptr, 2);
         d->setWindowTitle("Delete Series");
         return d;
       }},
      {"Delete Categories", kApps + "/lintrop/lintrop.chm",
       [] {
         auto d = std::make_unique<TChtDelDlg>(nullptr, 2);
         d->setWindowTitle("Delete Categories");
         return d;
       }},
  };
  testutil::CheckDialogHelp(rows, [this](const std::function<void()>& click) {
    std::vector<std::string> boxes;
    Run(click, boxes);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  });

  TAnalyseF analyse;
  analyse.AnalysisHelpFile = dravik + "dravik.chm";
  analyse.show();
  CheckF1(*this, &analyse, "dravik.chm");
  THelpWindow* w = TheHelpWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Browser->source().toLocalFile().toStdString(), dravik + "dravik.chm/analysis.htm");
  EXPECT_FALSE(w->Browser->toPlainText().contains(QRegularExpression("\\w&\\w"))) << w->Browser->toPlainText().toStdString();
  analyse.hide();
}

// A dialog's Help button: the help window is usable while the dialog waits
// (it belongs to it) and stays when the dialog closes.
TEST_F(HelpPages, HelpFromAModalDialogCanBeUsedAndOutlivesIt) {
  const std::string dir = kApps + "/orvane/dravorva.chm";
  SetApplicationHelpFile(dir);
  QDialog dlg;
  auto* help = new QPushButton(QStringLiteral("&Help"), &dlg);
  QObject::connect(help, &QPushButton::clicked, &dlg, [] { ShowHelpContext(65588); });
  bool done = false;
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(help, Qt::LeftButton);
    THelpWindow* w = TheHelpWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Shown(), dir + "/" + HelpContextPage(dir, 65588));
    EXPECT_EQ(w->parentWidget(), &dlg);
    // the contents a click away, and back again
    QTest::mouseClick(w->ContentsBtn, Qt::LeftButton);
    EXPECT_EQ(Shown(), dir + "/contents.htm");
    EXPECT_TRUE(w->BackBtn->isEnabled());
    QTest::mouseClick(w->BackBtn, Qt::LeftButton);
    EXPECT_EQ(Shown(), dir + "/" + HelpContextPage(dir, 65588));
    done = true;
    dlg.accept();
  });
  dlg.exec();
  EXPECT_TRUE(done);
  ASSERT_NE(TheHelpWindow(), nullptr);
  EXPECT_TRUE(TheHelpWindow()->isVisible());
  EXPECT_EQ(TheHelpWindow()->parentWidget(), nullptr);
}

// A box's Help, over a window kept above the others: the help window belongs
// to the box while it waits (so it shows above it, kept above likewise) and
// takes clicks; the box's answer still ends it.
TEST_F(HelpPages, HelpFromABoxCanBeUsedWhileTheBoxWaits) {
  InstallQtMessageSink();
  const std::string dir = kApps + "/lintrop/lintrop.chm";
  SetApplicationHelpFile(dir);
  QWidget above(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  above.resize(600, 400);
  above.show();
  struct Ask {
    const char* name;
    std::function<void()> ask;
    QMessageBox::StandardButton answer;
  };
  const std::vector<Ask> asks = {
      {"message", [] { ShowMsg(MsgKind::Error, "Lintrop Size Mismatch:", true, 779832); }, QMessageBox::Ok},
      {"question", [] { AskMsg(MsgKind::Confirmation, "Go on?", kMbYes | kMbNo | kMbHelp, 779832); },
       QMessageBox::No}};
  for (const Ask& a : asks) {
    SCOPED_TRACE(a.name);
    if (THelpWindow* w = TheHelpWindow()) w->hide();
    ASSERT_TRUE(testutil::ActivateAndWait(&above));
    bool checked = false;
    testutil::OnModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      QTest::mouseClick(box->button(QMessageBox::Help), Qt::LeftButton);
      // the rest once the box waits again with the help beside it
      auto* poll = new QTimer;
      auto* since = new QElapsedTimer;
      since->start();
      poll->setInterval(10);
      QObject::connect(poll, &QTimer::timeout, [&, poll, since, box] {
        THelpWindow* h = TheHelpWindow();
        const bool ready = h != nullptr && h->isVisible() && QApplication::activeModalWidget() == box;
        if (!ready && since->elapsed() < testutil::kWaitMs) return;
        poll->stop();
        poll->deleteLater();
        delete since;
        if (ready) {
          EXPECT_EQ(h->parentWidget(), box);
          EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
          EXPECT_TRUE(h->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
          EXPECT_EQ(Shown(), dir + "/" + HelpContextPage(dir, 779832));
          QTest::mouseClick(h->ContentsBtn, Qt::LeftButton);
          EXPECT_EQ(Shown(), dir + "/contents.htm");
          checked = true;
        }
        if (QApplication::activeModalWidget() == box) box->button(a.answer)->click();
      });
      poll->start();
    });
    a.ask();
    EXPECT_TRUE(checked);
    // the help outlives the box, on its own
    ASSERT_NE(TheHelpWindow(), nullptr);
    EXPECT_TRUE(TheHelpWindow()->isVisible());
    EXPECT_EQ(TheHelpWindow()->parentWidget(), nullptr);
  }
}

// Morlane's sensitivity analysis asks the analysis's own help book while its
// windows are up, and Morlane's again afterwards.
TEST_F(HelpPages, SensitivityWindowsAskTheirOwnBook) {
  TMainState st;
  st.HelpFileName = kHome + "/morlane.chm";
  st.SSAHelpFileName = kHome + "/ssa.chm";
  SetApplicationHelpFile(st.HelpFileName);
  TSSAWindowHost host(nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> boxes;
  EXPECT_EQ(Run([&] { SSAHelpClick(st, host); }, boxes),
            st.SSAHelpFileName + "/" + HelpContextPage(st.SSAHelpFileName, 9001));
  EXPECT_EQ(ApplicationHelpFile(), st.HelpFileName);
  host.SetHelpFile(st.SSAHelpFileName);
  {
    TSensForm form(st);
    for (QPushButton* b : {form.HelpBitBtn, form.VaryTypeHelpBitBtn, form.DistTypeHelpBitBtn}) {
      SCOPED_TRACE(b->objectName().toStdString());
      const std::string page = Run([b] { b->click(); }, boxes);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      EXPECT_EQ(page.rfind(st.SSAHelpFileName + "/", 0), 0u) << page;
    }
    // F1 in the set-up window does what its Help does
    form.show();
    const std::string byButton = Run([&form] { form.HelpBitBtn->click(); }, boxes);
    QWidget* focus = form.focusWidget() != nullptr ? form.focusWidget() : &form;
    EXPECT_EQ(Run([focus] { QTest::keyClick(focus, Qt::Key_F1); }, boxes), byButton);
    form.hide();
  }
  host.SetHelpFile(st.HelpFileName);
  EXPECT_EQ(ApplicationHelpFile(), st.HelpFileName);
}

// Dravik's editor, viewer and analysis windows share a process: a box or
// dialog of one part may be owned by another part's window, whose help file
// is then the application's. Each asks the page of its own part.
TEST_F(HelpPages, APartsBoxAsksItsOwnPageWhileAnotherPartIsInFront) {
  const std::string dravik = kApps + "/dravik/";
  TEditorForm editor;  // names the editor's and the analysis window's files
  editor.SetFolders(bin.File("keep"), bin.File("temp"), kApps + "/dravik");
  AddProgramHelpFile(dravik + "dravorva.chm");  // as the viewer does beside its program
  TAnalyseF analyse;
  analyse.AnalysisHelpFile = dravik + "dravik.chm";
  struct Row {
    const char* name;
    std::string inFront;  // the help file of the part in front
    std::function<void()> ask;
    std::string page;
  };
  // the questions' Help is pressed where they are asked
  auto pressHelp = [](const AskRequest& r) {
    ShowHelpContext(r.helpContext);
    return kMbCancel;
  };
  const std::vector<Row> rows = {
      {"the analysis window's record question, the viewer in front", dravik + "dravorva.chm",
       [&] {
         ScopedAskSink sink(pressHelp);
         std::string chosen;
         analyse.ChooseRecordFile("", chosen);
       },
       dravik + "dravik.chm/analysis.htm#closing"},
      {"the analysis window's message, the editor in front", dravik + "dravquil.chm",
       [&] {
         ScopedMessageSink sink([](const MsgRequest& m) { ShowHelpContext(m.helpContext); });
         analyse.Message("Accuracy", 8146);
       },
       dravik + "dravik.chm/accuracy.htm"},
      {"the editor's Find, the analysis window in front", dravik + "dravik.chm",
       [] { ShowHelpContext(3434563); }, dravik + "dravquil.chm/" + HelpContextPage(dravik + "dravquil.chm", 3434563)},
      {"the viewer's saving help, the editor in front", dravik + "dravquil.chm", [] { ShowHelpContext(65572); },
       dravik + "dravorva.chm/" + HelpContextPage(dravik + "dravorva.chm", 65572)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetApplicationHelpFile(r.inFront);
    std::vector<std::string> boxes;
    EXPECT_EQ(Run(r.ask, boxes), r.page);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    // the part in front keeps its file
    EXPECT_EQ(ApplicationHelpFile(), r.inFront);
  }
}

// One window for the program, shown again and in front for each request;
// Quit closes it.
TEST_F(HelpPages, OneHelpWindowRaisedForEachRequest) {
  const std::string dir = kApps + "/lintrop/lintrop.chm";
  SetApplicationHelpFile(dir);
  std::vector<std::string> boxes;
  EXPECT_EQ(Run([] { ShowHelpContext(779832); }, boxes), dir + "/" + HelpContextPage(dir, 779832));
  THelpWindow* first = TheHelpWindow();
  ASSERT_NE(first, nullptr);
  first->showMinimized();
  EXPECT_EQ(Run([] { HTMLHelpRequest(HelpCommand::Contents, 0); }, boxes), dir + "/default.htm");
  EXPECT_EQ(TheHelpWindow(), first);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_TRUE(first->windowTitle().contains(QStringLiteral("Help")));
  QTest::mouseClick(first->ContentsBtn, Qt::LeftButton);
  EXPECT_EQ(Shown(), dir + "/contents.htm");
  first->Browser->setSource(first->Browser->source().resolved(QUrl(QStringLiteral("tables.htm"))));
  EXPECT_EQ(Shown(), dir + "/tables.htm");
  EXPECT_TRUE(first->Browser->toPlainText().contains(QStringLiteral("Lintrop Size Mismatch")));
  EXPECT_EQ(first->windowTitle(), QApplication::applicationName() + QStringLiteral(" Help: Tables and series"));
  const std::string pictures = std::string(KX_BINARY_DIR) + "/pictures";
  fs::create_directories(pictures);
  EXPECT_TRUE(first->grab().save(QString::fromStdString(pictures + "/helpwindow.png")));
  HTMLHelpRequest(HelpCommand::Quit, 0);
  EXPECT_FALSE(first->isVisible());
}

// The help contexts written in a source text: numbers kept as k...Help...
// constants, or passed where a routine declared in `helpers` takes its help
// context (ShowHelpContext, ShowMsg and the like, by the argument's place).
// Each comes with its line.
struct TUsedContext {
  int context;
  std::string line;
};

// Splits the text of a call's arguments at its top-level commas.
std::vector<std::string> Arguments(const std::string& text, std::size_t open, std::size_t& close) {
  std::vector<std::string> args(1);
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      args.back() += c;
      if (c == '\\' && i + 1 < text.size())
        args.back() += text[++i];
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      args.back() += c;
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0 && c == ')') {
        close = i;
        return args;
      }
      --depth;
    }
    if (c == ',' && depth == 0) {
      args.emplace_back();
      continue;
    }
    args.back() += c;
  }
  close = text.size();
  return args;
}

// The routines declared in `text` with a help-context parameter, and its place.
void HelperRoutines(const std::string& text, std::map<std::string, std::size_t>& helpers) {
  const std::regex decl(R"(\b([A-Z]\w*)\s*\()");
  static const std::regex param(R"(^\s*int\s+\w*[hH]elp\w*\s*(=.*)?$)");
  for (std::sregex_iterator m(text.begin(), text.end(), decl), e; m != e; ++m) {
    std::size_t close = 0;
    const std::size_t open = static_cast<std::size_t>(m->position(0) + m->length(0) - 1);
    const std::vector<std::string> params = Arguments(text, open, close);
    for (std::size_t i = 0; i < params.size(); ++i)
      if (params[i].find("elp") != std::string::npos && std::regex_search(params[i], param))
        helpers.emplace((*m)[1].str(), i);
  }
}

std::vector<TUsedContext> ContextsIn(const std::string& text, const std::map<std::string, std::size_t>& helpers) {
  std::vector<TUsedContext> out;
  auto lineAt = [&](std::size_t pos) {
    const std::size_t b = text.rfind('\n', pos);
    const std::size_t begin = b == std::string::npos ? 0 : b + 1;
    return text.substr(begin, text.find('\n', pos) - begin);
  };
  static const std::regex fixed(R"(constexpr int k\w*Help\w*\s*=\s*(\d+);)");
  for (std::sregex_iterator m(text.begin(), text.end(), fixed), e; m != e; ++m)
    out.push_back({std::stoi((*m)[1].str()), lineAt(static_cast<std::size_t>(m->position(0)))});
  const std::regex call(R"(\b([A-Z]\w*)\s*\()");
  const std::regex number(R"(^\s*(\d+)\s*$)");
  for (std::sregex_iterator m(text.begin(), text.end(), call), e; m != e; ++m) {
    const auto helper = helpers.find((*m)[1].str());
    if (helper == helpers.end()) continue;
    std::size_t close = 0;
    const std::size_t open = static_cast<std::size_t>(m->position(0) + m->length(0) - 1);
    const std::vector<std::string> args = Arguments(text, open, close);
    std::smatch n;
    if (helper->second < args.size() && std::regex_match(args[helper->second], n, number))
      out.push_back({std::stoi(n[1].str()), lineAt(open)});
  }
  return out;
}

std::string BookPath(const std::string& book) {
  return (book == "morlane.chm" || book == "ssa.chm" ? kHome : kApps + "/dravik") + "/" + book;
}

// The help contexts written in the sources, by the book that their window
// asks at that moment: the book of the program part the code belongs to (the
// analysis help for the editor's calls through AnalysisHelp); each with its
// file and line.
std::map<std::string, std::map<int, std::string>> SourceContexts(std::map<std::string, std::size_t>& helpers) {
  const std::map<std::string, std::string> books = {
      {"analysis", "dravik.chm"},  {"editor", "dravquil.chm"}, {"viewer", "dravorva.chm"},
      {"charting", "lintrop.chm"}, {"frontend", "morlane.chm"}, {"sensitivity", "ssa.chm"}};
  const fs::path src = fs::path(KX_SOURCE_DIR) / "src";
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file()) HelperRoutines(ReadAll(e.path().string()), helpers);
  std::map<std::string, std::map<int, std::string>> out;
  for (const auto& [folder, book] : books) {
    for (const auto& e : fs::recursive_directory_iterator(src / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string rel = fs::relative(e.path(), src).string();
      for (const TUsedContext& u : ContextsIn(ReadAll(e.path().string()), helpers)) {
        if (u.context == 0) continue;
        const std::string b = u.line.find("AnalysisHelp") != std::string::npos ? "dravik.chm" : book;
        out[b].emplace(u.context, rel + ": " + u.line);
      }
    }
  }
  return out;
}

// Every help context written in the sources is in the book that its window
// asks at that moment.
TEST(HelpSources, EveryContextInTheSourcesIsInItsBook) {
  std::map<std::string, std::size_t> helpers;
  const auto used = SourceContexts(helpers);
  // the message and question routines and the helpers that pass one on
  for (const char* name : {"ShowHelpContext", "ShowMsg", "AskMsg", "ShowLuskMessage", "OpenTextFileToEdit", "OpenTextFileToRead"})
    EXPECT_TRUE(helpers.count(name)) << name;
  auto pathOf = BookPath;
  int seen = 0;
  for (const auto& [book, contexts] : used) {
    for (const auto& [context, where] : contexts) {
      ++seen;
      EXPECT_FALSE(HelpContextPage(pathOf(book), context).empty()) << where << " in " << book;
    }
  }
  EXPECT_GT(seen, 50);
  // The check finds a number however it is passed: planted uses of 979, and
  // one that is no help context.
  const std::string planted =
      "void Open(int a, const std::string& s, int helpContext = 0);\n"
      "void f() {\n"
      "  ShowHelpContext(979);\n"
      "  constexpr int kOtherHelp = 979;\n"
      "  ShowMsg(MsgKind::Error, \"a, (b)\", true, 979);\n"
      "  OpenTextFileToEdit(st, file, \"Editing \",\n      979);\n"
      "  Open(Max(1, 2), \"x\", 979);\n"
      "  Open(979, \"x\");\n"
      "}\n";
  HelperRoutines(planted, helpers);
  const std::vector<TUsedContext> found = ContextsIn(planted, helpers);
  EXPECT_EQ(found.size(), 5u);
  for (const TUsedContext& u : found) {
    EXPECT_EQ(u.context, 979) << u.line;
    // and a book without the number fails it
    EXPECT_TRUE(HelpContextPage(pathOf("lintrop.chm"), u.context).empty());
  }
}

// The text of a page as a reader sees it, blanks made single; with an anchor,
// only its part: from the element that carries it to the next heading of a
// part (h2) or the page's end.
std::string PageText(const std::string& file, const std::string& anchor) {
  std::string html = ReadAll(file);
  const std::size_t body = html.find("<body>");
  if (body != std::string::npos) html = html.substr(body);
  if (!anchor.empty()) {
    const std::size_t at = html.find("id=\"" + anchor + "\"");
    if (at == std::string::npos) return {};
    const std::size_t start = html.rfind('<', at);
    html = html.substr(start, html.find("<h2", at) - start);
  }
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), " ");
  for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
           {"&quot;", "\""}, {"&#x27;", "'"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
    for (std::size_t p = text.find(entity); p != std::string::npos; p = text.find(entity, p + ch.size()))
      text.replace(p, entity.size(), ch);
  }
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// What asks for each help context, as its page names it: the caption of the
// box or dialog (its title or its first words), or the menu item.
struct TAsker {
  const char* book;
  int context;
  const char* names;
};
const std::vector<TAsker> kAskers = {
    // Dravik's analysis window and the editor's Dravik items
    {"dravik.chm", 8001, "Help about Dravik"},
    {"dravik.chm", 8010, "You must select a Solution or CVL file"},
    {"dravik.chm", 8010, "were not created at the same time"},
    {"dravik.chm", 8010, "Closing the program because of the earlier errors."},
    {"dravik.chm", 8011, "Is no corresponding SLC, UDC or ACV file"},
    {"dravik.chm", 8011, "No associated file (SLC/UDC/AVC) selected"},
    {"dravik.chm", 8012, "Rel 7.0 Program"},
    {"dravik.chm", 8012, "Could not launch windows"},
    {"dravik.chm", 8021, "Help button beside the expression memo"},
    {"dravik.chm", 8030, "pop-up menu"},
    {"dravik.chm", 8031, "Toggle Information"},
    {"dravik.chm", 8031, "must not be all blanks"},
    {"dravik.chm", 8045, "XSET statement"},
    {"dravik.chm", 8046, "XSUBSET"},
    {"dravik.chm", 8047, "Declaration of coefficient"},
    {"dravik.chm", 8051, "Closing down Dravik"},
    {"dravik.chm", 8051, "Do you want to save a record of all statements evaluated?"},
    {"dravik.chm", 8051, "Saved Expressions in file"},
    {"dravik.chm", 8061, "Type of Decomposition"},
    {"dravik.chm", 8081, "User Error during"},
    {"dravik.chm", 8090, "Information about Sets, Subsets and Variables"},
    {"dravik.chm", 8091, "Unfortunately a LOG file is not available"},
    {"dravik.chm", 8102, "Do you wish to change it?"},
    {"dravik.chm", 8102, "This new directory will be used when you run Dravik the next time."},
    {"dravik.chm", 8102, "There is a problem with the Temporary Directory"},
    {"dravik.chm", 8121, "This will only have an effect when load next Solution file."},
    {"dravik.chm", 8131, "COMPLEMENTARITY"},
    {"dravik.chm", 8132, "Help > What's New"},
    {"dravik.chm", 8133, "Value to Show When Condition is False"},
    {"dravik.chm", 8133, "too large to be stored in single precision"},
    {"dravik.chm", 8135, "Do you want the expression involving the coefficient"},
    {"dravik.chm", 8136, "Structural Singularity Information"},
    {"dravik.chm", 8141, "cannot identify a suitable directory for temporary files"},
    {"dravik.chm", 8142, "for its Keep Directory"},
    {"dravik.chm", 8144, "subtotals on this Solution file"},
    {"dravik.chm", 8145, "Will use pre-simulation values of Coefficients when evaluating expressions."},
    {"dravik.chm", 8146, "Accuracy Summary"},
    {"dravik.chm", 8147, "Load linearised VLD file if are levels equations"},
    {"dravik.chm", 8148, "RAS_MATRIX"},
    {"dravik.chm", 10023, "Dravik will be halted due to fatal errors"},
    {"dravik.chm", 720129, "Cannot locate writeable TEMP directory"},
    {"dravik.chm", 993721, "Cannot locate writeable KEEP directory"},
    // the viewer
    {"dravorva.chm", 10023, "Can't Display Header Data"},
    {"dravorva.chm", 10023, "Could not Complete Copy Operation"},
    {"dravorva.chm", 10023, "its older version could not be kept as a backup first"},
    {"dravorva.chm", 10023, "Problem adding History"},
    {"dravorva.chm", 10024, "You cannot view more than 2 dimensions"},
    {"dravorva.chm", 10030, "Can't Build Contents Table"},
    {"dravorva.chm", 10040, "Print Screen"},
    {"dravorva.chm", 10049, "You cannot paste into a subtotal"},
    {"dravorva.chm", 10078, "Incomplete labelling information was not saved for header"},
    {"dravorva.chm", 65572, "Save Screen as CSV file"},
    {"dravorva.chm", 65588, "File History"},
    {"dravorva.chm", 65592, "Choose Save Options"},
    {"dravorva.chm", 65593, "You must use a different name."},
    {"dravorva.chm", 65593, "renamed to:"},
    {"dravorva.chm", 65618, "Search"},
    {"dravorva.chm", 65621, "Options"},
    {"dravorva.chm", 65623, "There are no contents to view"},
    {"dravorva.chm", 77235, "Help > What's New"},
    {"dravorva.chm", 83761, "Size mismatch"},
    {"dravorva.chm", 115522, "Help on Special Views"},
    {"dravorva.chm", 322134, "decimals list"},
    {"dravorva.chm", 336193, "picture of the empty window"},
    {"dravorva.chm", 554221, "Create VELDO code"},
    {"dravorva.chm", 567732, "About Orvane"},
    {"dravorva.chm", 567732, "Problem ?"},
    {"dravorva.chm", 628262, "Error:"},
    {"dravorva.chm", 720129, "Cannot locate writeable TEMP directory"},
    {"dravorva.chm", 837102, "format panel"},
    {"dravorva.chm", 938457, "Sparse View Details"},
    {"dravorva.chm", 939393, "Help on Export Menu"},
    {"dravorva.chm", 993721, "Cannot locate writeable KEEP directory"},
    {"dravorva.chm", 7999832, "Help on relabelling"},
    {"dravorva.chm", 8388971, "Export Options"},
    {"dravorva.chm", 8388971, "Options (labels, totals)"},
    // the editor
    {"dravquil.chm", 1, "The editor window"},
    {"dravquil.chm", 445672, "Help on Properties"},
    {"dravquil.chm", 445672, "Properties dialog"},
    {"dravquil.chm", 720129, "Cannot locate writeable TEMP directory"},
    {"dravquil.chm", 727345, "Help > What's new"},
    {"dravquil.chm", 736102, "Configure User Button"},
    {"dravquil.chm", 736102, "No command has been assigned to this button."},
    {"dravquil.chm", 837419, "Veldo did not pinpoint the location of the following errors:"},
    {"dravquil.chm", 927317, "CMF syntax"},
    {"dravquil.chm", 993721, "Cannot locate writeable KEEP directory"},
    {"dravquil.chm", 3434563, "Find dialog"},
    {"dravquil.chm", 3434563, "Replace dialog"},
    {"dravquil.chm", 4538193, "You must explicitly type in the extension"},
    {"dravquil.chm", 48628117, "About Quillet"},
    {"dravquil.chm", 48648677, "Help on Options"},
    {"dravquil.chm", 88888889, "Print dialog"},
    {"dravquil.chm", 88888890, "The suite's batch runner, kxcmd, is neither in"},
    {"dravquil.chm", 88888890, "Program Error closing INF files"},
    {"dravquil.chm", 88888890, "DOS box in current folder"},
    {"dravquil.chm", 88888891, "Statements mentioning"},
    {"dravquil.chm", 88888892, "Click on line below to jump there, or enter line no"},
    {"dravquil.chm", 88888892, "line:column panel"},
    {"dravquil.chm", 88888894, "Warnings"},
    {"dravquil.chm", 88888895, "No backups produced during this Quillet session"},
    {"dravquil.chm", 88888895, "is READ-ONLY and so cannot be renamed or deleted"},
    {"dravquil.chm", 88888898, "See INF file"},
    {"dravquil.chm", 88888899, "The Tools menu"},
    {"dravquil.chm", 88888900, "Help on Edit"},
    {"dravquil.chm", 99773213, "VELDO language"},
    // Morlane and its text editor
    {"morlane.chm", 598, "The Title page"},
    {"morlane.chm", 598, "What to do next"},
    {"morlane.chm", 599, "The Morlane page"},
    {"morlane.chm", 600, "Load Version"},
    {"morlane.chm", 600, "Choose Version to delete"},
    {"morlane.chm", 601, "Load Closure File"},
    {"morlane.chm", 601, "No closure to save"},
    {"morlane.chm", 601, "must not be in the closure memo"},
    {"morlane.chm", 602, "Problem shock line was:"},
    {"morlane.chm", 603, "The Solve page"},
    {"morlane.chm", 604, "You must solve before viewing results"},
    {"morlane.chm", 700, "Could not launch Orvane !"},
    {"morlane.chm", 700, "Could not launch KALDREX process !"},
    {"morlane.chm", 700, "Printing Error"},
    {"morlane.chm", 700, "The suite's batch runner, kxcmd, is neither in"},
    {"morlane.chm", 979, "Other Text File"},
    {"morlane.chm", 993, "Main VLD file"},
    {"morlane.chm", 994, "UlvoView VLD file"},
    {"morlane.chm", 995, "Main Log file"},
    {"morlane.chm", 996, "UlvoVol VLD file"},
    {"morlane.chm", 997, "DECOMP VLD file"},
    {"morlane.chm", 3388, "Editing Parameters file"},
    {"morlane.chm", 3388, "Choose Parameter File"},
    {"morlane.chm", 4345, "Error at <Name> stage - see log window"},
    {"morlane.chm", 4345, "Morlane offers no results until a Solve succeeds."},
    {"morlane.chm", 6782, "Save Outputs"},
    {"morlane.chm", 6782, "Could not save file:"},
    {"morlane.chm", 8472, "Please reinstall program"},
    {"morlane.chm", 8472, "Program files are missing !"},
    {"morlane.chm", 8472, "Picture file:"},
    {"morlane.chm", 8472, "Cannot read file:"},
    {"morlane.chm", 8833, "Save Changes?"},
    {"morlane.chm", 8833, "Choose the right tool for the job"},
    {"morlane.chm", 8844, "Load Shock File"},
    {"morlane.chm", 9001, "Help on Sensitivity"},
    {"morlane.chm", 9399, "Sorry, you cannot select version"},
    {"morlane.chm", 9399, "Vital files are missing or defective in the version directory"},
    {"morlane.chm", 9739, "No Shocks to save"},
    {"morlane.chm", 9786, "did not produce output file:"},
    {"morlane.chm", 9797, "failed to run"},
    {"morlane.chm", 33360, "Main STI file"},
    {"morlane.chm", 213141, "Accuracy Summary"},
    {"morlane.chm", 333096, "Help > Whats New"},
    {"morlane.chm", 333272, "Load Experiment File"},
    {"morlane.chm", 333272, "Save Experiment File"},
    {"morlane.chm", 333272, "Would you like to save your experiment details"},
    {"morlane.chm", 333272, "No shocks to save"},
    {"morlane.chm", 333273, "No version is loaded."},
    {"morlane.chm", 333273, "Cannot locate current version directory"},
    {"morlane.chm", 333304, "Not allowed to save version files"},
    {"morlane.chm", 333304, "You do not have write access to version folders"},
    {"morlane.chm", 333304, "Nothing done: cannot locate file:"},
    {"morlane.chm", 333336, "Choose Solution Method"},
    {"morlane.chm", 333336, "Automatic Accuracy"},
    {"morlane.chm", 333352, "Extrapolation Accuracy file"},
    {"morlane.chm", 333496, "Cannot print this page"},
    {"morlane.chm", 333736, "Shocks VLD file"},
    {"morlane.chm", 333752, "Help on Version Archives"},
    {"morlane.chm", 333768, "Choose Name for Version ZIP"},
    {"morlane.chm", 333768, "Archived version:"},
    {"morlane.chm", 333784, "Choose Version Name"},
    {"morlane.chm", 333784, "Overwrite existing version:"},
    {"morlane.chm", 333784, "does not have ZIP suffix"},
    {"morlane.chm", 333816, "Choose Name for KALDREX inputs ZIP"},
    {"morlane.chm", 333816, "Could not write archive"},
    {"morlane.chm", 333864, "results have not been updated"},
    {"morlane.chm", 333960, "Obsolete or missing SLI file"},
    {"morlane.chm", 333960, "Main module was changed, so SLI file was deleted."},
    {"morlane.chm", 333976, "No experiment files !"},
    {"morlane.chm", 333992, "Please amend closure"},
    {"morlane.chm", 333992, "is not a variable."},
    {"morlane.chm", 351327, "picture"},
    {"morlane.chm", 363485, "Directory name contains non-standard characters:"},
    {"morlane.chm", 363485, "This may cause problems."},
    {"morlane.chm", 364183, "Old job still running"},
    {"morlane.chm", 446631, "Press Help to learn more about DevurOzu"},
    {"morlane.chm", 446631, "Load DevurOzu closure and parameters files?"},
    {"morlane.chm", 446631, "Now use Shocks page to set rate targets, then Solve."},
    {"morlane.chm", 446632, "New version name (8 letters max)"},
    {"morlane.chm", 446632, "There already exists a subdirectory"},
    {"morlane.chm", 446633, "Tools > Options"},
    {"morlane.chm", 446633, "Choose text editor"},
    {"morlane.chm", 446633, "Show levels results (if present)"},
    {"morlane.chm", 446634, "were of the old Lahey LF90 type"},
    {"morlane.chm", 446634, "Report on Current Version:"},
    {"morlane.chm", 446635, "Soraye Quennel: Tax Consultant"},
    {"morlane.chm", 446636, "Information about Sets, Subsets and Variables"},
    {"morlane.chm", 783461, "Pricelas VLD file"},
    {"morlane.chm", 783462, "PEElast VLD file"},
    {"morlane.chm", 797214, "is not a HAR file"},
    {"morlane.chm", 824731, "Please click Help unless you are quite sure what this command does."},
    {"morlane.chm", 835216, "is not a valid flows file"},
    {"morlane.chm", 835216, "does not contain data file:"},
    {"morlane.chm", 836190, "New Version Wizard"},
    {"morlane.chm", 836191, "Adapt current version by ..."},
    {"morlane.chm", 836192, "Flows file..."},
    {"morlane.chm", 836193, "About to switch to new version - please wait while test simulation is performed."},
    {"morlane.chm", 836194, "New Version Wizard"},
    {"morlane.chm", 884751, "Help on Viewing"},
    {"morlane.chm", 933441, "picture"},
    {"morlane.chm", 967894, "Bad Version Name"},
    {"morlane.chm", 967894, "There appears to be a version folder with an invalid name."},
    {"morlane.chm", 3335111, "picture"},
    {"morlane.chm", 3335112, "picture"},
    {"morlane.chm", 3335113, "picture"},
    {"morlane.chm", 3335114, "picture"},
    {"morlane.chm", 3335115, "picture"},
    {"morlane.chm", 6445832, "picture"},
    {"morlane.chm", 6445833, "picture"},
    {"morlane.chm", 6445834, "picture"},
    {"morlane.chm", 11237914, "is in the old style text format."},
    {"morlane.chm", 11237914, "Ulvo 4 vintage"},
    {"morlane.chm", 43534571, "seems to have very many shock statements"},
    {"morlane.chm", 64862814, "Global settings and settings for version:"},
    {"morlane.chm", 64862814, "Version-specific settings"},
    {"morlane.chm", 84862814, "which ought to be a Header Array (HAR) file"},
    {"morlane.chm", 94862814, "Specify Subtotal"},
    {"morlane.chm", 94862814, "Subtotal Description"},
    // Morlane's sensitivity analysis
    {"ssa.chm", 603, "You must solve before starting Sensitivity Analysis."},
    {"ssa.chm", 9001, "Help on Sensitivity"},
    {"ssa.chm", 9003, "Sorry, you cannot do sensitivity with respect to"},
    {"ssa.chm", 9004, "Sorry, you cannot do sensitivity with respect to shocks."},
    {"ssa.chm", 9005, "Do you want to save the two Solutions reporting means and standard deviatons"},
    {"ssa.chm", 9005, "These files exist and will be replaced"},
    {"ssa.chm", 9005, "Choose another name for the SSA results?"},
    {"ssa.chm", 9005, "Do you want to look at the SSA results now?"},
    {"ssa.chm", 9007, "Set up Parameter sensitivity calculation"},
    {"ssa.chm", 9007, "Set up Shock sensitivity calculation"},
    {"ssa.chm", 9007, "You have not selected anything to vary."},
    {"ssa.chm", 9008, "Type of variation"},
    {"ssa.chm", 9008, "Factor must be larger than 1."},
    {"ssa.chm", 9017, "Sensitivity Information File is:"},
    {"ssa.chm", 9017, "Problem reading Sensitivity Information file"},
    {"ssa.chm", 9024, "Error at SSA Job stage - see log window"},
    {"ssa.chm", 9029, "Type of distribution"},
    {"ssa.chm", 9030, "Which quadrature to use ?"},
    {"ssa.chm", 9797, "SSA Job failed to run"},
    {"ssa.chm", 333864, "Please solve the model before starting Sensitivity Analysis."},
    // Lintrop
    {"lintrop.chm", 443272, "About Lintrop"},
    {"lintrop.chm", 443272, "Diagnostics"},
    {"lintrop.chm", 779830, "Cannot save file"},
    {"lintrop.chm", 779830, "the disk may be full"},
    {"lintrop.chm", 779830, "You need 2 series for X-Y scatterplot"},
    {"lintrop.chm", 779830, "Only the first 2 series will be used for X-Y scatterplot"},
    {"lintrop.chm", 779830, "Could not Complete Copy Operation"},
    {"lintrop.chm", 779830, "Program Error"},
    {"lintrop.chm", 779831, "Help > What's New"},
    {"lintrop.chm", 779832, "Lintrop Size Mismatch"},
    {"lintrop.chm", 779834, "Axis Labels"},
    {"lintrop.chm", 779835, "Delete Series"},
    {"lintrop.chm", 779835, "Delete Categories"},
    {"lintrop.chm", 779836, "Lintrop cannot read the pasted text as a table"},
};

// Mapped in a book, yet nothing of the suite asks for them.
const std::map<std::string, std::set<int>> kUnasked = {
    {"dravorva.chm", {10026, 645261, 677789, 8327162}}, {"dravquil.chm", {8834761}}};

// Every help context that a window, dialog or box asks for shows a page (or
// a part of one) that names what asked: a page that says nothing of its
// asker fails, and so does a context that the sources ask for and the table
// above does not name.
TEST(HelpSources, EveryContextsPageNamesWhatAsksForIt) {
  std::map<std::string, std::size_t> helpers;
  std::map<std::string, std::set<int>> asked;
  for (const auto& [book, contexts] : SourceContexts(helpers))
    for (const auto& [context, where] : contexts) asked[book].insert(context);
  for (const auto& [book, contexts] : kContexts)
    for (int context : contexts)
      if (!kUnasked.count(book) || !kUnasked.at(book).count(context)) asked[book].insert(context);
  std::map<std::string, std::set<int>> named;
  for (const TAsker& a : kAskers) named[a.book].insert(a.context);
  for (const auto& [book, contexts] : asked) {
    for (int context : contexts) EXPECT_TRUE(named[book].count(context)) << book << " " << context << " has no asker";
  }
  for (const TAsker& a : kAskers) {
    SCOPED_TRACE(std::string(a.book) + " " + std::to_string(a.context));
    EXPECT_TRUE(asked[a.book].count(a.context)) << "nothing asks for it";
    const std::string dir = BookPath(a.book);
    const std::string page = HelpContextPage(dir, a.context);
    ASSERT_FALSE(page.empty());
    const std::string file = page.substr(0, page.find('#'));
    ASSERT_TRUE(fs::is_regular_file(dir + "/" + file)) << page;
    const std::string anchor = file == page ? std::string() : page.substr(file.size() + 1);
    const std::string text = PageText(dir + "/" + file, anchor);
    ASSERT_FALSE(text.empty()) << page << " has no part " << anchor;
    EXPECT_NE(text.find(a.names), std::string::npos) << page << " does not name \"" << a.names << "\"";
  }
  // A part is read alone: a name found elsewhere on its page does not count.
  TempFolder t{"helpparts"};
  const std::string planted = testutil::WriteAll(
      t.File("p.htm"), "<body><h1>P</h1><p>Save &quot;As&quot;</p>\n<h2 id=\"a\">A</h2><p>Don&#x27;t\n  go</p><h2 id=\"b\">B</h2></body>");
  EXPECT_EQ(PageText(planted, "a"), " A Don't go ");
  EXPECT_EQ(PageText(planted, "b").find("Save"), std::string::npos);
  EXPECT_NE(PageText(planted, "").find("Save \"As\""), std::string::npos);
  EXPECT_EQ(PageText(planted, "c"), "");
}

}  // namespace

}  // namespace KX_TEST_FILE
