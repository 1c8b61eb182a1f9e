// The suite's help: every help file is staged whole beside the programs that
// open it, every help context the programs use has a page, and every Help item
// of the windows opens a page in the desktop's browser (a stand-in that
// records what it was asked to open) with no box.
#include <QAction>
#include <QApplication>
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

#include "charting/chart2_gui.h"
#include "editor/editform_gui.h"
#include "foundations/msgsink.h"
#include "hardata/usehtmlhelp.h"
#include "support/testutil.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::TempFolder;

int argc = 1;
char arg0[] = "helppages_gui_test";
char* argv[] = {arg0, nullptr};
QApplication& App() {
  ::setenv("COMSPEC", "/usr/bin/env", 1);
  static QApplication* app = new QApplication(argc, argv);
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
      8131, 8132, 8133, 8135, 8136, 8141, 8144, 8145, 8146, 8147, 8148, 10023, 993721, 720129}},
    {"dravorva.chm",
     {10023, 10024, 10026, 10030, 10040, 10049, 10078, 65572, 65588, 65592, 65593, 65618, 65621, 65623,
      77235, 83761, 115522, 322134, 336193, 554221, 567732, 628262, 645261, 677789, 837102, 938457, 939393,
      7999832, 8327162, 8388971, 993721, 720129}},
    {"lintrop.chm", {443272, 779830, 779831, 779832, 779834, 779835}},
    {"morlane.chm",
     {598, 599, 600, 601, 602, 603, 604, 700, 995, 3388, 4345, 6782, 8472, 8833, 8844, 9399, 9739, 9786,
      9797, 213141, 333096, 333272, 333273, 333304, 333336, 333352, 333496, 333752, 333768, 333784, 333816,
      333864, 333960, 333976, 333992, 363485, 364183, 446631, 446632, 446633, 446634, 446635, 446636,
      797214, 824731, 835216, 836190, 836191, 836192, 836193, 836194, 884751, 967894, 11237914, 43534571,
      64862814, 84862814, 94862814, 993, 994, 996, 997, 33360, 333736, 783461, 783462, 351327, 933441,
      3335111, 3335112, 3335113, 3335114, 3335115, 6445832, 6445833, 6445834, 9001}},
    {"ssa.chm", {603, 9001, 9003, 9004, 9005, 9007, 9008, 9017, 9024, 9029, 9030, 9797, 333864}},
};

// Lines the stand-in browser has written, waiting for at least `count`.
std::vector<std::string> Opened(const std::string& record, std::size_t count) {
  std::vector<std::string> lines;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kx::testutil::kWaitMs);
  do {
    lines.clear();
    std::istringstream in(ReadAll(record));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return lines;
}

class HelpPages : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(bin.Ok());
    fs::copy_file(FAKE_XDG_OPEN_PATH, bin.File("xdg-open"));
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    ::setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
    record = bin.File("opened.txt");
    ::setenv("KX_FAKE_OPEN_RECORD", record.c_str(), 1);
    fs::create_directories(bin.File("keep"));
    fs::create_directories(bin.File("temp"));
    ::setenv("ZKKEEP", bin.File("keep").c_str(), 1);
    ::setenv("ZKTEMP", bin.File("temp").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("KX_FAKE_OPEN_RECORD");
  }
  // Runs one request; the pages it opened (file addresses, sorted: each is
  // opened by a program of its own, in any order) and the boxes shown.
  std::vector<std::string> Run(const std::function<void()>& request, std::vector<std::string>& boxes,
                               std::size_t want) {
    fs::remove(record);
    boxes.clear();
    {
      ScopedMessageSink sink([&](const MsgRequest& m) { boxes.push_back(m.text); });
      request();
    }
    std::vector<std::string> lines = want == 0 ? std::vector<std::string>{} : Opened(record, want);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  TempFolder bin{"helpbin"};
  std::string oldPath, record;
};

TEST_F(HelpPages, EveryHelpFileIsStagedWholeBesideItsPrograms) {
  const std::regex href("href=\"([^\"#]+)");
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
      EXPECT_TRUE(fs::is_regular_file(dir + "/" + line.substr(eq + 1))) << line;
    }
    EXPECT_GT(lines, 0);
    // every link of every page leads to a page of the same help file
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".htm") continue;
      const std::string text = ReadAll(entry.path().string());
      EXPECT_NE(text.find("<h1>"), std::string::npos) << entry.path();
      for (std::sregex_iterator m(text.begin(), text.end(), href), e; m != e; ++m)
        EXPECT_TRUE(fs::is_regular_file(dir + "/" + (*m)[1].str())) << entry.path() << " -> " << (*m)[1];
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
      const auto opened = Run([&] { ShowHelpContext(context); }, boxes, 2);
      EXPECT_TRUE(boxes.empty()) << boxes.front();
      std::vector<std::string> want = {"file://" + dir + "/contents.htm", "file://" + dir + "/" + page};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(opened, want);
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
  Run([] { ShowHelpContext(6); }, boxes, 0);
  std::vector<std::string> second = boxes;
  Run([] { ShowHelpContext(5); }, boxes, 0);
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
std::vector<QAction*> HelpItems(QMainWindow& w) {
  std::vector<QAction*> out;
  for (QAction* top : w.menuBar()->actions()) {
    QMenu* m = top->menu();
    if (m == nullptr) continue;
    const bool helpMenu = top->text().remove('&') == "Help";
    for (QAction* a : m->actions()) {
      if (a->isSeparator() || a->menu() != nullptr) continue;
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

void CheckItems(HelpPages& t, QMainWindow& w, const std::string& book, std::size_t least,
                const std::function<std::vector<std::string>(const std::function<void()>&, std::vector<std::string>&,
                                                             std::size_t)>& run) {
  const std::vector<QAction*> items = HelpItems(w);
  EXPECT_GE(items.size(), least);
  for (QAction* a : items) {
    SCOPED_TRACE(a->text().toStdString());
    std::vector<std::string> boxes;
    // the contents and the item's page (Contents: the default page)
    const std::size_t want = 2;
    const auto opened = run([a] { a->trigger(); }, boxes, want);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(opened.size(), want);
    for (const std::string& o : opened) {
      // the editor's Dravik items open the analysis help
      EXPECT_TRUE(o.find("/" + book + "/") != std::string::npos ||
                  (book == "dravquil.chm" && o.find("/dravik.chm/") != std::string::npos))
          << o;
      EXPECT_TRUE(fs::is_regular_file(o.substr(7, o.find('#') == std::string::npos ? std::string::npos
                                                                                    : o.find('#') - 7)))
          << o;
    }
  }
  (void)t;
}

TEST_F(HelpPages, EveryHelpItemOfTheWindowsOpensAPage) {
  auto run = [this](const std::function<void()>& f, std::vector<std::string>& boxes, std::size_t want) {
    return Run(f, boxes, want);
  };
  {
    // the editor: its own help file, the analysis help for the Dravik items
    TEditorForm editor;
    editor.SetFolders(bin.File("keep"), bin.File("temp"), kApps + "/dravik");
    editor.show();
    editor.FormActivate();
    CheckItems(*this, editor, "dravquil.chm", 5, run);
  }
  {
    TChartDlg chart{TChartServices{}};
    ASSERT_TRUE(chart.FormCreate());
    chart.HelpFile = kApps + "/lintrop/lintrop.chm";
    SetApplicationHelpFile(chart.HelpFile);
    chart.show();
    CheckItems(*this, chart, "lintrop.chm", 2, run);
  }
}

}  // namespace
}  // namespace kx
