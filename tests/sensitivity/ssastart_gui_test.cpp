/*
 * Checks the windows' side of the sensitivity start: the dialog that chooses the quadrature and
 * the root for separate solution files, and the host classes that join a run to the main window.
 * The dialog writes its choices straight into the TSSARunState it is made with, so the tests read
 * them there. TSSAWindowHost passes the wait window's steps on to the functions in RunHooks, which
 * are shared by the whole program and so have to be put back after use. File dialogs are replaced
 * by functions, and questions and boxes go to sinks.
 */
#include "sensitivity/ssastart_gui.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAction>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "frontend/simlaunch.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

TEST(QuadDialog, ChoicesAndTheRootOfSeparateSolutions) {
  testutil::TempFolder dir{"quadf"};
  TSSARunState run;
  // Set to the opposite of what the dialog starts with, so that the checks after its construction
  // can tell a reset from a value that was never touched.
  run.QuadLetter = 's';
  run.KeepSeparateSols = true;
  run.SeparateSolRoot = dir.File("work/ssa/ssa");
  TSSAQuadF d(run);
  EXPECT_EQ(run.QuadLetter, 'n');  // set when the dialog is made
  EXPECT_FALSE(run.KeepSeparateSols);
  EXPECT_EQ(d.windowTitle(), "Which quadrature to use ?");
  EXPECT_TRUE(d.CancelBtn->isHidden());
  EXPECT_TRUE(d.Items[0]->isChecked());
  d.SetItemCaptions("Stroud (solve the model 6 times)", "Liu (solve the model 8 times)");
  EXPECT_EQ(d.Items[2]->text(), "Neither (do not proceed with SSA)");

  std::vector<std::string> asked, shown;
  ScopedAskSink ask{[&](const AskRequest& r) {
    asked.push_back(r.text);
    return kMbOK;
  }};
  ScopedMessageSink sink{[&](const MsgRequest& r) { shown.push_back(r.text); }};
  // Plays the user who picks a root in the file dialog; returning true means a name was chosen.
  d.SSAOpenDialog1 = [&](std::string& name) {
    name = dir.File("keep/pt");
    return true;
  };
  d.show();
  // A double click on the bare form near its corner, away from the buttons, brings up the question
  // about separate files. OK is the sink's answer to both questions.
  QTest::mouseDClick(&d, Qt::LeftButton, {}, QPoint(2, 2));
  // The folder of the proposed root is made even though the user then picks another, so the file
  // dialog has a folder to open in.
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("work/ssa")));
  EXPECT_EQ(run.SeparateSolRoot, dir.File("keep/pt"));
  EXPECT_TRUE(run.KeepSeparateSols);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Keep separate SSA Solution files?");
  EXPECT_EQ(asked[1], "Separate SSA Solution files will be called\r\n" + dir.File("keep/pt") +
                          "1.sl4 (etc)");
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Please choose root name for the SSA Solutions.\r\nSeparate files will add "
                       "1.sl4, 2.sl4 etc to this root name"}));
  d.grab().toImage().save(QString(KX_BINARY_DIR) + "/ssaquadf.png");

  // The second item is Liu; the letter in the run follows the item chosen when OK is pressed.
  d.Items[1]->click();
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_EQ(run.QuadLetter, 'l');
  EXPECT_EQ(d.result(), QDialog::Accepted);

  // Made on the same run, which still holds 'l' from the first dialog. Both the reset at
  // construction and the choice of "Neither" must leave 'n', the letter that stops the start.
  TSSAQuadF n(run);
  n.Items[2]->click();
  QTest::mouseClick(n.OKBtn, Qt::LeftButton);
  EXPECT_EQ(run.QuadLetter, 'n');
}

// A root whose solution files exist: the user is asked before the run may
// write over them, Enter (the default) keeps them, and only Yes keeps the root.
TEST(QuadDialog, ARootWhoseFilesExistIsKeptOnlyAfterAsking) {
  testutil::TempFolder dir{"quadsep"};
  // Three of the six names count: the root, a number and .sl4, with case ignored also for the
  // accented letter. The others have a letter for the number, a further ending, or no number at
  // all.
  for (const char* n : {"s\xc3\xa9p1.sl4", "S\xc3\xa9P2.SL4", "s\xc3\xa9p12.sl4", "s\xc3\xa9px.sl4", "s\xc3\xa9p1.sl4.bak", "s\xc3\xa9p.sl4"})
    testutil::WriteAll(dir.File(n), "user's solution");
  const std::string root = dir.File("s\xc3\xa9p");
  // Sorted by bytes, so the capital S comes first, and "1." comes before "12".
  EXPECT_EQ(SeparateSolsThere(root), (std::vector<std::string>{dir.File("S\xc3\xa9P2.SL4"), dir.File("s\xc3\xa9p1.sl4"),
                                                               dir.File("s\xc3\xa9p12.sl4")}));
  EXPECT_TRUE(SeparateSolsThere(dir.File("other")).empty());
  for (const unsigned answer : {0u, unsigned{kMbNo}, unsigned{kMbYes}}) {
    SCOPED_TRACE(answer);
    // A fresh run each time, so that KeepSeparateSols cannot be left over from the answer before.
    TSSARunState run;
    TSSAQuadF d(run);
    std::vector<AskRequest> asked;
    ScopedAskSink ask{[&](const AskRequest& r) {
      asked.push_back(r);
      // 0: the user pressed Enter
      return asked.size() == 1 ? kMbOK : answer == 0 ? r.defaultButton : answer;
    }};
    ScopedMessageSink sink{[](const MsgRequest&) {}};
    d.SSAOpenDialog1 = [&](std::string& name) {
      // The user's name ends in .sl4, yet the texts below speak of the root followed by 1.sl4: the
      // ending has to be cut off before numbers are added.
      name = root + ".sl4";
      return true;
    };
    d.AskAboutSeparateSolFiles();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].buttons, kMbYes | kMbNo);
    EXPECT_EQ(asked[1].defaultButton, kMbNo);
    EXPECT_EQ(asked[1].text, "Separate SSA Solution files will be called\r\n" + root +
                                 "1.sl4 (etc)\r\nThese files exist and will be replaced:\r\n" + dir.File("S\xc3\xa9P2.SL4") +
                                 "\r\n" + dir.File("s\xc3\xa9p1.sl4") + "\r\n" + dir.File("s\xc3\xa9p12.sl4") +
                                 "\r\nReplace them?");
    // Enter and No give the same result, since No is the default button.
    EXPECT_EQ(run.KeepSeparateSols, answer == kMbYes);
    // Even after Yes the dialog deletes and overwrites nothing; it only records the choice.
    EXPECT_EQ(testutil::ReadAll(dir.File("s\xc3\xa9p1.sl4")), "user's solution");
  }
}

// The main window's part of the seam, as TMainForm supplies it.
struct Window : TSSAGuiHost {
  using TSSAGuiHost::TSSAGuiHost;
  // The pure window duties do nothing here. CloseWaitWindow alone has an effect, giving the cursor
  // back as the main window does when a run ends.
  bool WaitWindowShown() override { return false; }
  void ShowWaitWindow() override {}
  void SetWaitLabel(const std::string&) override {}
  void CloseWaitWindow() override { RestoreCursor(); }
  void EnableJobTimer() override {}
};

TEST(GuiHost, ErrorLogIntoTheSolvePageAndTheCursor) {
  testutil::TempFolder dir{"guihost"};
  QWidget main;
  QPlainTextEdit memo(&main);
  QLabel label("Error Log", &main);
  memo.hide();
  label.hide();
  Window w(&main, &memo, &label);
  testutil::WriteAll(dir.File("ssasim1.log"), "Starting SSASIM1.BAT\n**** TOLVA ran with an error\n");
  std::string err;
  // Loading puts the text in the memo and also shows the label, which was hidden with it.
  ASSERT_TRUE(w.LoadErrorLog(dir.File("ssasim1.log"), err)) << err;
  EXPECT_NE(memo.toPlainText().indexOf("TOLVA ran with an error"), -1);
  EXPECT_FALSE(label.isHidden());
  EXPECT_FALSE(w.LoadErrorLog(dir.File("none.log"), err));
  // Called twice because every job of a run sets the busy cursor, while the wait window is closed
  // once. Qt stacks override cursors, so a second push would outlast the single restore below.
  w.SetBusyCursor();
  w.SetBusyCursor();
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  w.CloseWaitWindow();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WindowHost, OneWaitWindowThroughTheRunsHooks) {
  // Copied before the hooks are replaced, and assigned back in the last line: the new functions
  // refer to local variables that end with the test.
  TRunHooks saved = RunHooks();
  std::vector<std::string> calls;
  RunHooks().BeginWait = [&](const std::string& c) { calls.push_back("begin " + c); };
  RunHooks().ShowStep = [&](const std::string& d, const std::string&) { calls.push_back("step " + d); };
  RunHooks().EndWait = [&] { calls.push_back("end"); };
  QWidget main;
  QTimer timer;
  TSSAWindowHost host(&main, &timer, nullptr, nullptr);
  for (const char* label : {"Preparing data file ULVOPARM\r\nprior to SSA Solution number 1",
                            "Calculating SSA Solution number 1"}) {
    // The calls one job makes, in their order. The first label opens the wait window through
    // BeginWait; on the second pass WaitWindowShown is true, so the label goes to ShowStep
    // instead.
    host.SetBusyCursor();
    if (!host.WaitWindowShown()) host.ShowWaitWindow();
    host.SetWaitLabel(label);
    host.EnableJobTimer();
  }
  EXPECT_TRUE(timer.isActive());
  host.CloseWaitWindow();
  EXPECT_FALSE(host.WaitWindowShown());
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "begin Preparing data file ULVOPARM\r\nprior to SSA Solution number 1",
                       "step Calculating SSA Solution number 1", "end"}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  TMainState st;
  QAction p("p"), sh("s"), help("h");
  // Connects the menu actions to the start of an analysis and sets the hook that judges ended
  // jobs. The trigger below then reaches the same refusal as a start without results.
  BindSensitivity(&main, st, &p, &sh, &help, &timer, nullptr, nullptr);
  ASSERT_TRUE(static_cast<bool>(RunHooks().SensitivityJobEnded));
  std::vector<std::string> shown;
  ScopedMessageSink sink{[&](const MsgRequest& r) { shown.push_back(r.text); }};
  st.ResultsExist = false;
  sh.trigger();
  EXPECT_EQ(shown, (std::vector<std::string>{"You must solve before starting Sensitivity Analysis."}));
  RunHooks() = saved;
}

}  // namespace

}  // namespace KX_TEST_FILE
