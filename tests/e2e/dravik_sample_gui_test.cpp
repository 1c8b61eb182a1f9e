// Dravik on its shipped sample: the editor creates the analysis window,
// which creates the viewer and loads samples/demo.sl4 through the stand-ins
// beside dravik; the model text opens in the editor, a statement reaches the
// viewer, and closing the analysis window closes all three.
#include "analysis/analyseu_gui.h"
#include "analysis/anedlink_gui.h"
#include "editor/editform_gui.h"
#include "foundations/msgsink.h"
#include "support/qtenv.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace kx;
namespace fs = std::filesystem;

TEST(DravikSample, ThreeWindowsOpenLoadTheSampleAndCloseTogether) {
  kx::testutil::TempFolder dir;
  const std::string keep = dir.File("keep"), temp = dir.File("temp");
  fs::create_directories(keep);
  fs::create_directories(temp);
  setenv("ZKKEEP", keep.c_str(), 1);
  setenv("ZKTEMP", temp.c_str(), 1);
  std::vector<std::string> messages;
  ScopedMessageSink sink([&](const MsgRequest& r) { messages.push_back(r.text); });
  ScopedAskSink ask([&](const AskRequest& r) {
    messages.push_back(r.text);
    return kMbNo;
  });

  TAnalyseF* analyse = nullptr;
  {
    TEditorForm editor;
    editor.SetFolders(keep, temp, DRAVIK_DIR);
    editor.Peripherals.Ask = [](MsgKind, const std::string&, TAskButtons, int) { return TAnswer::No; };
    editor.CmdLine.Positional[0] = std::string(KX_SOURCE_DIR) + "/samples/demo.sl4";
    editor.AnalyseFactory = [&](TEditorForm* e) {
      TAnalyseLink* link = CreateAnalyseWindow(e, DRAVIK_DIR);
      analyse = static_cast<TAnalyseF*>(link);
      analyse->CloseDownAnswerHook = [] { return 1; };
      return link;
    };
    editor.show();
    ASSERT_NE(analyse, nullptr);
    // The second stage of the start comes after a second; the jobs are polled
    // once a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return analyse->Loader.LoadedKind == "sl4" && !analyse->ReadingNameTables(); },
                                20000))
        << ::testing::PrintToString(messages);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(analyse->isVisible());
    EXPECT_TRUE(analyse->ViewerWindow()->isVisible());
    EXPECT_EQ(analyse->windowTitle().toStdString(), "Dravik - " + std::string(KX_SOURCE_DIR) + "/samples/demo.sl4");
    // The model text in the editor, indexed for the hand-over.
    ASSERT_EQ(editor.TabCount(), 1);
    EXPECT_EQ(fs::path(editor.Entry(0)->FileName).filename(), "demo.vld");
    EXPECT_TRUE(editor.Entry(0)->InfoAvailable);
    EXPECT_GT(editor.StatementIndex.StatementCount, 0);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.isVisible(); }, 5000));
    EXPECT_FALSE(analyse->isVisible());
    EXPECT_FALSE(analyse->ViewerWindow()->isVisible());
    EXPECT_FALSE(fs::exists(baseFile));
    EXPECT_TRUE(fs::exists(keep + "/ZKKEEP/DRAV/dravik.ini"));
  }
  unsetenv("ZKKEEP");
  unsetenv("ZKTEMP");
}

}  // namespace
