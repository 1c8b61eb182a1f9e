// Dravik on its shipped sample: the editor creates the analysis window,
// which creates the viewer and loads samples/demo.sl4 through the stand-ins
// beside dravik; the model text opens in the editor, a statement reaches the
// viewer, and closing the analysis window closes all three.
#include "analysis/analyseu_gui.h"
#include "analysis/anedlink_gui.h"
#include "editor/editform_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/vydialogs_gui.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kx;
namespace fs = std::filesystem;

// The test program is no installed suite: its interpreter is the one staged beside dravik.
[[maybe_unused]] const bool kInterpreter = (setenv("COMSPEC", (std::string(DRAVIK_DIR) + "/kxcmd").c_str(), 1), true);

// Dravik's three windows on the sample, in folders of their own, with every
// message and question recorded (questions are answered No).
class DravikSample : public ::testing::Test {
 protected:
  DravikSample() {
    editor.SetFolders(keep, temp, DRAVIK_DIR);
    editor.Peripherals.Ask = [](MsgKind, const std::string&, TAskButtons, int) { return TAnswer::No; };
    editor.CmdLine.Positional[0] = sample;
    editor.AnalyseFactory = [this](TEditorForm* e) {
      TAnalyseLink* link = CreateAnalyseWindow(e, DRAVIK_DIR);
      analyse = static_cast<TAnalyseF*>(link);
      analyse->CloseDownAnswerHook = [] { return 1; };
      return link;
    };
  }
  // The second stage of the start comes after a second; the jobs are polled
  // once a second.
  bool Loaded() const { return analyse->Loader.LoadedKind == "sl4" && !analyse->ReadingNameTables(); }

  // The keep and temporary folders, set before any window exists.
  struct Folders {
    kx::testutil::TempFolder dir;
    const std::string keep = dir.File("keep"), temp = dir.File("temp");
    Folders() {
      fs::create_directories(keep);
      fs::create_directories(temp);
      setenv("ZKKEEP", keep.c_str(), 1);
      setenv("ZKTEMP", temp.c_str(), 1);
    }
    ~Folders() {
      unsetenv("ZKKEEP");
      unsetenv("ZKTEMP");
    }
  } folders;
  const std::string& keep = folders.keep;
  const std::string& temp = folders.temp;
  const std::string sample = std::string(KX_SOURCE_DIR) + "/samples/demo.sl4";
  std::vector<std::string> messages;
  ScopedMessageSink sink{[this](const MsgRequest& r) { messages.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    messages.push_back(r.text);
    return static_cast<unsigned>(kMbNo);
  }};
  TEditorForm editor;
  TAnalyseF* analyse = nullptr;
};

TEST_F(DravikSample, ThreeWindowsOpenLoadTheSampleAndCloseTogether) {
  editor.show();
  ASSERT_NE(analyse, nullptr);
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return Loaded(); }, kx::testutil::kRunWaitMs)) << ::testing::PrintToString(messages);
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(analyse->isVisible());
  EXPECT_TRUE(analyse->ViewerWindow()->isVisible());
  EXPECT_EQ(analyse->windowTitle().toStdString(), "Dravik - " + std::string(KX_SOURCE_DIR) + "/samples/demo.sl4");
  // The model text in the editor, indexed for the hand-over.
  ASSERT_EQ(editor.TabCount(), 1);
  EXPECT_EQ(fs::path(editor.Entry(0)->FileName).filename(), "demo.vld");
  EXPECT_TRUE(editor.Entry(0)->InfoAvailable);
  EXPECT_GT(editor.HandOverState().Index().StatementCount, 0);
  // A statement of the sample's file evaluated into the viewer.
  analyse->ExpressionMemo->setPlainText("(all,c,COM)(all,r,REG) qo(c,r) ;");
  QTest::mouseClick(analyse->Parse1Btn, Qt::LeftButton);
  EXPECT_EQ(analyse->Stmts.ResultsCounter, 1) << ::testing::PrintToString(messages);
  analyse->resize(1200, 800);
  EXPECT_TRUE(analyse->grab().save(QString(KX_BINARY_DIR) + "/dravik_sample_analysis.png"));
  const std::string baseFile = analyse->BaseNameFile;
  EXPECT_TRUE(fs::exists(baseFile));
  // Closing the analysis window ends the program: all three go.
  analyse->close();
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return !editor.isVisible(); }));
  EXPECT_FALSE(analyse->isVisible());
  EXPECT_FALSE(analyse->ViewerWindow()->isVisible());
  EXPECT_FALSE(fs::exists(baseFile));
  EXPECT_TRUE(fs::exists(keep + "/ZKKEEP/DRAV/dravik.ini"));
}

// What a newcomer does next on the sample: the statements file through its
// buttons, the temporary-folder check of the Options menu, and a load with
// direct reading switched off, which runs every stand-in of the build tree.
TEST_F(DravikSample, StatementsTemporaryFolderCheckAndTheJobRoad) {
  editor.show();
  ASSERT_NE(analyse, nullptr);
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return Loaded(); }, kx::testutil::kRunWaitMs)) << ::testing::PrintToString(messages);

  // The file's own words name the buttons that exist.
  const std::string stmts = kx::testutil::ReadAll(std::string(KX_SOURCE_DIR) + "/samples/demo-stmts.txt");
  EXPECT_NE(stmts.find("Load Statements"), std::string::npos);
  EXPECT_NE(stmts.find(analyse->Parse1Btn->text().remove('&').toStdString()), std::string::npos);
  EXPECT_NE(stmts.find(analyse->EvaluatePostsimBtn->text().remove('&').toStdString()), std::string::npos);
  analyse->OpenDialogHook = [](const std::string&, const std::string&, std::string& chosen) {
    chosen = std::string(KX_SOURCE_DIR) + "/samples/demo-stmts.txt";
    return true;
  };
  QTest::mouseClick(analyse->LoadStatementsButton, Qt::LeftButton);
  QTest::mouseClick(analyse->Parse1Btn, Qt::LeftButton);
  EXPECT_EQ(analyse->Stmts.ResultsCounter, 4) << ::testing::PrintToString(messages);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

  // The check starts the converter beside the program, which writes its report.
  analyse->Action("CheckTemporaryDirectory1")->trigger();
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages.back(), "Temporary Directory\r\n  " + analyse->TempFolder + "\r\nseems ok.");

  messages.clear();
  analyse->Action("DontreadHASolutionfilesdirectly1")->trigger();
  analyse->OpenDialogHook = [&](const std::string&, const std::string&, std::string& chosen) {
    chosen = sample;
    return true;
  };
  QTest::mouseClick(analyse->ChangeSolMinFileBtn, Qt::LeftButton);
  ASSERT_TRUE(kx::testutil::WaitUntil(
      [&] { return Loaded() && analyse->Stmts.LoadFinished && !analyse->Names.DirectRead; }, kx::testutil::kRunWaitMs))
      << ::testing::PrintToString(messages);
  const std::int32_t before = analyse->Stmts.ResultsCounter;
  analyse->ExpressionMemo->setPlainText("(all,r,REG) tx(r) ;");
  QTest::mouseClick(analyse->Parse1Btn, Qt::LeftButton);
  EXPECT_EQ(analyse->Stmts.ResultsCounter, before + 1) << ::testing::PrintToString(messages);
  // Besides the two answers asked for, nothing was said.
  EXPECT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
  analyse->close();
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return !editor.isVisible(); }));
}

// The editor's File > Save as on a copy of the sample: the session's solution
// and coefficient values, typed in full and confirmed as the dialog asks, are
// refused as the close-down save refuses them; the dialog comes back, the
// files stay as they were and no backup of them is made.
TEST_F(DravikSample, TheEditorsSaveAsRefusesTheSessionsInputs) {
  kx::testutil::TempFolder copy{"demo"};
  for (const auto& f : fs::directory_iterator(std::string(KX_SOURCE_DIR) + "/samples"))
    if (f.path().stem() == "demo") fs::copy_file(f.path(), copy.File(f.path().filename().string()));
  editor.CmdLine.Positional[0] = copy.File("demo.sl4");
  editor.show();
  ASSERT_NE(analyse, nullptr);
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return Loaded(); }, kx::testutil::kRunWaitMs)) << ::testing::PrintToString(messages);
  ASSERT_EQ(editor.TabCount(), 1);
  const std::vector<std::string> inputs = {copy.File("demo.sl4"), copy.File("demo.slc")};
  const std::string sl4 = kx::testutil::ReadAll(inputs[0]), slc = kx::testutil::ReadAll(inputs[1]);
  std::vector<std::string> refused;
  QString asked;
  int dialogs = 0;
  // Types each input in turn into the dialog in front and answers Yes to
  // its question; the dialog after the last is cancelled.
  std::function<void(std::size_t)> tryNames = [&](std::size_t i) {
    kx::testutil::OnModal([&, i](QWidget* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(fd, nullptr) << d->metaObject()->className();
      ++dialogs;
      if (i == inputs.size()) {
        fd->reject();
        return;
      }
      kx::testutil::AnswerNextBox(QMessageBox::Yes, asked);
      auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(edit, nullptr);
      edit->setText(QString::fromStdString(inputs[i]));
      QTest::keyClick(edit, Qt::Key_Return);
      // the next dialog opens once this one has gone
      tryNames(i + 1);
    });
  };
  tryNames(0);
  editor.findChild<QAction*>("Saveas1")->trigger();
  EXPECT_EQ(dialogs, 3);
  EXPECT_NE(asked.toStdString().find("already exists"), std::string::npos) << asked.toStdString();
  for (const std::string& m : messages)
    if (m.find("Choose another name.") != std::string::npos) refused.push_back(m);
  ASSERT_EQ(refused.size(), inputs.size()) << ::testing::PrintToString(messages);
  // The solution is a kind of file the editor does not show, which is said
  // first; the coefficient values are refused as the session's.
  EXPECT_EQ(refused[0],
            "Quillet cannot view SL4 file:\n" + inputs[0] + "\nPlease use Pellane instead\nChoose another name.");
  EXPECT_EQ(refused[1], "The file " + inputs[1] +
                            " is one that this session has read (its solution or coefficient values), which a save "
                            "must never replace.\nChoose another name.");
  EXPECT_EQ(kx::testutil::ReadAll(inputs[0]), sl4);
  EXPECT_EQ(kx::testutil::ReadAll(inputs[1]), slc);
  for (const auto& f : fs::directory_iterator(copy.Path()))
    EXPECT_NE(f.path().extension(), ".bak") << f.path();
  EXPECT_EQ(fs::path(editor.Entry(0)->FileName).filename(), "demo.vld");
  EXPECT_TRUE(editor.grab().save(QString(KX_BINARY_DIR) + "/dravik_sample_editor_saveas.png"));
  analyse->close();
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return !editor.isVisible(); }));
}

// The freeze of the help window: F1 in the viewer (the help window is then
// the active window), the analysis window closed from outside without a
// click into it (a taskbar's or pager's Close), Help in the question
// "Closing down Dravik". The question belongs to the viewer, its Help shows
// the page beside it and takes clicks; its frame's close button cancels as
// Escape does, and a later No ends Dravik.
TEST_F(DravikSample, HelpInTheCloseDownQuestionWithTheHelpWindowInFront) {
  InstallQtMessageSink();
  editor.show();
  ASSERT_NE(analyse, nullptr);
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return Loaded(); }, kx::testutil::kRunWaitMs)) << ::testing::PrintToString(messages);
  analyse->CloseDownAnswerHook = nullptr;  // the question itself, as a user meets it
  QWidget* viewer = analyse->ViewerWindow();
  auto helpFromTheViewer = [&] {
    viewer->activateWindow();
    ASSERT_TRUE(kx::testutil::WaitUntil([&] { return QApplication::activeWindow() == viewer; }));
    // what the viewer's F1 does, with the help beside the real dravik (the
    // viewer looks beside the running program, here the test)
    SetApplicationHelpFile(std::string(DRAVIK_DIR) + "/dravorva.chm");
    HTMLHelpRequest(HelpCommand::Contents, 0);
    ASSERT_NE(TheHelpWindow(), nullptr) << ::testing::PrintToString(messages);
    ASSERT_TRUE(kx::testutil::WaitUntil([&] { return IsHelpWindow(QApplication::activeWindow()); }));
  };
  helpFromTheViewer();
  THelpWindow* help = TheHelpWindow();
  auto page = [help] { return help->Browser->source().toLocalFile().toStdString(); };
  EXPECT_NE(page().find("/dravorva.chm/"), std::string::npos) << page();

  bool helped = false;
  kx::testutil::OnModalNamed("vydialog", [&](QWidget* w) {
    auto* box = static_cast<Tvydialog*>(w);
    EXPECT_EQ(box->windowTitle(), "Closing down Dravik");
    EXPECT_EQ(box->parentWidget(), viewer);
    EXPECT_FALSE(IsHelpWindow(box));
    auto* helpButton = box->findChild<QPushButton*>("HelpButton");
    ASSERT_NE(helpButton, nullptr);
    helpButton->click();
    // the help shows the question's page, beside the question and usable
    EXPECT_TRUE(help->isVisible());
    EXPECT_NE(page().find("/dravik.chm/"), std::string::npos) << page();
    EXPECT_FALSE(IsHelpWindow(box));
    EXPECT_TRUE(kx::testutil::WaitUntil([&] { return QApplication::activeModalWidget() == box; }));
    help->ContentsBtn->click();
    EXPECT_NE(page().find("contents.htm"), std::string::npos) << page();
    helped = true;
    box->close();  // the frame's close button
  });
  analyse->close();
  EXPECT_TRUE(helped);
  // cancelled: Dravik goes on, all three windows up
  EXPECT_TRUE(analyse->isVisible());
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(viewer->isVisible());
  // the help outlives the question, on its own
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->parentWidget(), nullptr);

  // asked again, with the help window in front once more: No ends Dravik
  helpFromTheViewer();
  bool answered = false;
  kx::testutil::OnModalNamed("vydialog", [&](QWidget* w) {
    EXPECT_FALSE(IsHelpWindow(w->parentWidget()));
    auto* no = w->findChild<QPushButton*>("Button1");
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(no->text(), "No");
    answered = true;
    no->click();
  });
  analyse->close();
  EXPECT_TRUE(answered);
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return !editor.isVisible(); }));
  EXPECT_FALSE(analyse->isVisible());
  EXPECT_TRUE(fs::exists(keep + "/ZKKEEP/DRAV/dravik.ini"));
}

}  // namespace
