// Every item of Morlane's menu bar, clicked as a user would on the staged
// sample after a solve, does something a user can see: a window or dialog, a
// message, a program or page started, or a change of the window, its files
// or the clipboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "frontend/mainform_gui.h"
#include "frontend/pageseams.h"
#include "frontend/simcheck.h"
#include "frontend/simlaunch.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/smallwin.h"
#include "frontend/waitform_gui.h"
#include "hardata/usehtmlhelp.h"
#include "sensitivity/morlanewin_gui.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

const std::string kRecorder = std::string(KX_BINARY_DIR) + "/recorders/argrecorder";

// The files of a folder tree with their times: what a command wrote.
std::map<std::string, fs::file_time_type> Files(const std::string& dir) {
  std::map<std::string, fs::file_time_type> m;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) m[it->path().string()] = it->last_write_time(e2);
  }
  return m;
}

// The path of menus down to an item, as the user reads it.
std::string ItemPath(const std::vector<QMenu*>& menus, QAction* a) {
  std::string p;
  for (QMenu* m : menus) p += m->title().remove(QLatin1Char('&')).toStdString() + " > ";
  return p + a->text().remove(QLatin1Char('&')).toStdString();
}

class MenuWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
    home.StandIn(testutil::SimStandin(), {"poldex", "brunixa", "tarvoa", "tembra", "convbase", "convprm"});
    // The viewers, the editor and the terminal record their starts.
    home.StandIn(kRecorder, {"orvane", "quillet", "pellane", "dravik", "terminal"});
    ::setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 1);
    ::setenv("ZKDIR", home.Path().c_str(), 1);
    ::setenv("TERMINAL", home.File("terminal").c_str(), 1);
    ::setenv("KX_RECORD_FILE", home.File("started.txt").c_str(), 1);
    SetLuskSink([this](const TLuskRequest& r) { ++said; last = r.Text; });
    SetTempMessageSinks([this](const std::string& t, const std::string&, int) { ++said; last = t; },
                        [] {});
    prevShell = SetShellOpener([this](const std::string& what) {
      ++opened;
      last = what;
      return true;
    });
    prevHelp = SetHelpOpener([this](const std::string& file, const std::string& page) {
      ++opened;
      last = file + "#" + page;
    });
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, [this] { CloseModal(); });
    closer.start();
    // The general-equilibrium elasticities' module is switched on for the
    // version, so that its outputs exist too.
    testutil::WriteAll(home.File("BASIC/version.ini"), "[GEELAS]\nRunIt=1\n");
    BindMorlaneWindow(f);
    f.resize(1280, 960);
    f.show();
    f.FormCreate(home.File("morlane"));
  }
  void TearDown() override {
    closer.stop();
    EXPECT_TRUE(kx::testutil::WaitUntil([this] { return !BatchJobRunning(f.State); }, kx::testutil::kRunWaitMs));
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
    SetShellOpener(prevShell);
    SetHelpOpener(prevHelp);
    SimCheckHooks() = TSimCheckHooks{};
    PageSeams() = TPageSeams{};
    for (const char* v : {"ZKDIR", "TERMINAL", "KX_RECORD_FILE"}) ::unsetenv(v);
  }

  // A modal window is noted and cancelled, as a user who only looks.
  void CloseModal() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) return;
    ++windows;
    last = w->windowTitle().toStdString();
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  }
  bool Idle() {
    return kx::testutil::WaitUntil([this] { return !f.DosJobTimer->isActive() && CurrentWaitForm() == nullptr; },
                                   kx::testutil::kRunWaitMs);
  }

  // Everything a command can visibly change.
  struct Look {
    int said, windows, opened, topLevels;
    bool started, visible;
    int page;
    QString caption, clipboard, closure, shocks, description, param, method;
    std::string version, experiment;
    bool developer;
    std::map<std::string, fs::file_time_type> files;
    bool operator==(const Look&) const = default;
  };
  Look Now() {
    int tops = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) tops += w->isVisible() ? 1 : 0;
    return {said, windows, opened, tops, fs::exists(home.File("started.txt")), f.isVisible(),
            f.TabbedNotebook1->currentIndex(), f.windowTitle(),
            QApplication::clipboard()->text(), f.ClosureMemo->toPlainText(),
            f.ShockMemo->toPlainText(), f.VerbalDescriptionEdit->text(), f.ParamFileLabel->text(),
            f.SolMethodLabel->text(), f.State.VersionDir, f.State.ExperimentName,
            f.State.DeveloperMode, Files(home.Path())};
  }

  // Whether some page offers the item, which is then the page on show.
  bool Offered(QAction* a, const std::vector<QMenu*>& path) {
    const int was = f.TabbedNotebook1->currentIndex();
    for (int page = -1; page < f.TabbedNotebook1->count(); ++page) {
      if (page >= 0) f.TabbedNotebook1->setCurrentIndex(page);
      for (QMenu* m : path) emit m->aboutToShow();
      if (a->isVisible() && a->isEnabled()) return true;
    }
    f.TabbedNotebook1->setCurrentIndex(was);
    return false;
  }

  void Walk(QMenu* menu, std::vector<QMenu*> path) {
    path.push_back(menu);
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      if (a->menu() != nullptr) {
        if (a->isVisible()) Walk(a->menu(), path);
        continue;
      }
      // The user goes to a page where the item is offered, opens the menus
      // down to it and clicks it.
      const std::string name = ItemPath(path, a);
      if (!Offered(a, path)) {
        (a->isVisible() ? disabled : hidden).push_back(name);
        continue;
      }
      if (a == f.Exit1) {
        exitItem = a;
        continue;
      }
      fs::remove(home.File("started.txt"));
      const Look before = Now();
      a->trigger();
      ASSERT_TRUE(Idle()) << name;
      // A started program writes its record a moment later.
      if (!kx::testutil::WaitUntil([&] { return !(Now() == before); })) silent.push_back(name);
      ++clicked;
      // Windows left open by the command are closed again.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &f && w->isVisible() && w->isWindow() && !w->inherits("QMenu")) w->close();
    }
  }

  testutil::SampleCopy home{"mwk"};
  TMainForm f;
  QTimer closer;
  int said = 0, windows = 0, opened = 0, clicked = 0;
  std::string last;
  ShellOpener prevShell;
  HelpOpener prevHelp;
  std::vector<std::string> silent, disabled, hidden;
  QAction* exitItem = nullptr;
  ScopedMessageSink sink{[this](const MsgRequest& r) {
    ++said;
    last = r.text;
  }};
  // Questions get the answer that changes least; quitting, No to saving.
  bool quitting = false;
  ScopedAskSink ask{[this](const AskRequest& r) -> unsigned {
    ++said;
    last = r.text;
    if (quitting && (r.buttons & kMbNo)) return kMbNo;
    for (unsigned b : {kMbCancel, kMbNo, kMbOK, kMbYes})
      if (r.buttons & b) return b;
    return 0;
  }};
};

TEST_F(MenuWalk, EveryItemDoesSomething) {
  // A solved experiment, with the developer's menu on, so that every item can
  // be clicked.
  f.State.DeveloperMode = true;
  f.ApplyDeveloperMode();
  f.TestSimulation1->trigger();
  ASSERT_TRUE(Idle());
  ASSERT_TRUE(f.State.ResultsExist) << last;
  for (QAction* top : f.menuBar()->actions()) {
    if (top->menu() != nullptr)
      Walk(top->menu(), {});
    else if (top->isEnabled()) {
      const Look before = Now();
      top->trigger();
      if (Now() == before) silent.push_back(top->text().toStdString());
      ++clicked;
    }
  }
  EXPECT_GT(clicked, 60);
  EXPECT_EQ(silent, std::vector<std::string>{});
  EXPECT_EQ(hidden, std::vector<std::string>{});
  EXPECT_EQ(disabled, std::vector<std::string>{});
  // Exit closes the window; Cancel to a question on the way keeps it.
  ASSERT_NE(exitItem, nullptr);
  f.State.SuggestSaveExp = true;
  f.State.LastChange = "Shocks list";
  exitItem->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(f.isVisible());
  quitting = true;
  exitItem->trigger();
  EXPECT_TRUE(kx::testutil::WaitUntil([this] { return !f.isVisible(); }));
}

}  // namespace

}  // namespace KX_TEST_FILE
