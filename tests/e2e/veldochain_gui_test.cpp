// The translator's check run as a batch job through kxcmd, as the analysis
// window starts it, and its output read by the editor.
#include <Qsci/qsciscintilla.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/editform_gui.h"
#include "foundations/joblines.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "platform/process.h"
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

// Each test writes m.vld and a job into its own temporary folder, runs the job to its end and then
// opens the model in an editor, which picks up the results left beside it. Open() has the name
// m.vld built in, so a test must store its model under that name.
class VeldoChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("COMSPEC", KXCMD_PATH, 1);
    testutil::Application("veldochain_gui_test");
  }
  // The stored input of the model check and the batch file around it; the
  // flag file stays when the job fails.
  void WriteJob(const std::string& modelBase) {
    // The report's path is among the answers and must be the same c1m.rpt that the job step below
    // is given, since the tests read the listing there.
    WriteAll(dir.File("c1m.sti"), "bat\nmnc\nlin\nrpt\n" + dir.File("c1m.rpt") + "\n \n" + modelBase + "\n \ne\n");
    TextFile f;
    std::string err;
    ASSERT_TRUE(TxtCreate(f, dir.File("check.bat"), err)) << err;
    ASSERT_TRUE(ChangeDirBat(f, dir.Path(), err)) << err;
    // The flag is written before the step runs and taken away by the del after it, so a job that
    // breaks off or goes to :error leaves m.flg behind.
    f.WriteLine("echo Error from CHECK.BAT > m.flg");
    f.WriteLine("echo Starting CHECK.BAT > check.log");
    ASSERT_TRUE(WriteBatchJobStep(f, "sti", VELDO_PATH, "vldok", "check.log", "c1m.rpt", "c1m.log", "c1m.sti"));
    for (const char* l : {"del m.flg", "goto end", ":error", "echo Error from CHECK.BAT", "goto end", ":end"})
      f.WriteLine(l);
    ASSERT_TRUE(TxtClose(f, err)) << err;
  }
  int RunJob() {
    ChildProcess child;
    int errorCode = 0;
    if (!SpawnChild(ChildKind::Computation, std::string(KXCMD_PATH), {"kxcmd", "/c", dir.File("check.bat")}, dir.Path(), child, errorCode)) {
      ADD_FAILURE() << "kxcmd did not start: " << errorCode;
      return -1;
    }
    // Unless ChildHasEnded stores an exit code, -1 is returned; the tests expect 0 or 1, so a job
    // that outlasts the wait fails them.
    int code = -1;
    kx::testutil::PollUntil([&] { return ChildHasEnded(child.handle, &code); }, kx::testutil::kRunWaitMs);
    return code;
  }
  std::unique_ptr<TEditorForm> Open() {
    auto form = std::make_unique<TEditorForm>();
    form->show();
    QApplication::processEvents();
    form->OpenEditorFile(dir.File("m.vld"));
    return form;
  }
  TempFolder dir{"veldo"};
  // Declared before the sink, so the list exists before the first message can arrive and is
  // destroyed after the sink, members going in reverse order.
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
};

const char* const kClean =
    "! a small model !\n"
    "Set COM # commodities # (food, manuf) ;\n"
    "Coefficient (all,c,COM) V(c) ;\n"
    "Coefficient SPARE ;\n"
    "Variable (all,c,COM) x(c) ;\n"
    "Variable (all,c,COM) p(c) ;\n"
    "Formula (all,c,COM) V(c) = 1 ;\n"
    "Equation E_x (all,c,COM) V(c) * x(c) = V(c) * p(c) ;\n";

TEST_F(VeldoChain, CleanModelGivesNoErrorsAndModelInformation) {
  WriteAll(dir.File("m.vld"), kClean);
  WriteJob(dir.File("m"));
  ASSERT_EQ(RunJob(), 0);
  EXPECT_FALSE(fs::exists(dir.File("m.flg")));
  EXPECT_NE(ReadAll(dir.File("check.log")).find("Check OK"), std::string::npos);
  EXPECT_NE(ReadAll(dir.File("c1m.rpt")).find("Status=ok"), std::string::npos);
  auto form = Open();
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_TRUE(e->InfoAvailable);
  EXPECT_EQ(e->Info.ErrCount, 0);
  EXPECT_EQ(form->StatusText().toStdString(), " No errors found - but there are warnings");
  ASSERT_EQ(e->Info.WarnCount, 1);
  // Warnings are counted from 1, so the single warning is at index 1, not 0.
  EXPECT_EQ(e->Info.Warnings[1], "~4: SPARE declared but unused");
  EXPECT_EQ(e->Info.EntityCount, 6);
  EXPECT_TRUE(e->Info.SolInfoLoaded);
  EXPECT_EQ(e->Info.SolInfo.NKalVar, 2);
  EXPECT_EQ(form->HandOverState().Index().StatementCount, 7);
  EXPECT_TRUE(form->Markers().empty());
  QApplication::processEvents();
  form->grab().save(QString(KX_BINARY_DIR) + "/veldo_clean_model.png");
}

TEST_F(VeldoChain, LocatedErrorsAreMarkedAndTheJobLeavesItsFlag) {
  std::string text = kClean;
  text += "Formula (all,c,COM) V(c) = q(c) + Z ;\n";  // line 9
  text += "Calculate V ;\n";                          // line 10
  WriteAll(dir.File("m.vld"), text);
  WriteJob(dir.File("m"));
  EXPECT_EQ(RunJob(), 1);
  EXPECT_TRUE(fs::exists(dir.File("m.flg")));
  EXPECT_NE(ReadAll(dir.File("c1m.rpt")).find("Status=error"), std::string::npos);
  auto form = Open();
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_EQ(e->Info.ErrCount, 3);
  const auto markers = form->Markers();
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].Line, 9);
  // Columns count from 0: "Formula (all,c,COM) V(c) = " takes 27 characters, which puts q at 27
  // and Z seven further on at 34.
  EXPECT_EQ(markers[0].Col, 27);  // q
  EXPECT_EQ(markers[1].Col, 34);  // Z
  EXPECT_EQ(markers[2].Line, 10);
  EXPECT_EQ(markers[2].Col, 0);
  EXPECT_EQ(form->StatusText().toStdString(), " %% Semantic error: unknown name 'q'");
  int line, index;
  e->Memo->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 8);
  form->NextErrButtonClick();
  EXPECT_EQ(form->StatusText().toStdString(), " %% Syntax error: unknown statement keyword 'Calculate'");
  QApplication::processEvents();
  form->grab().save(QString(KX_BINARY_DIR) + "/veldo_errors_model.png");
}

TEST_F(VeldoChain, FailedJobWithoutLocatedErrorsPointsToTheListings) {
  WriteAll(dir.File("m.vld"), kClean);
  WriteJob(dir.File("m"));
  ASSERT_EQ(RunJob(), 0);
  // A later check that fails before it writes anything leaves the flag file
  // beside a listing that reports no error.
  WriteJob(dir.File("nosuch"));
  EXPECT_EQ(RunJob(), 1);
  ASSERT_TRUE(fs::exists(dir.File("m.flg")));
  auto form = Open();
  EXPECT_EQ(form->StatusText().toStdString(),
            " There are errors which Quillet cannot locate - please view INF and LOG files");
  EXPECT_FALSE(form->ActiveEntry()->Info.SolInfoLoaded);
}

}  // namespace

}  // namespace KX_TEST_FILE
