#include "analysis/analyseu_gui.h"
#include "analysis/anwindow.h"
#include "hardata/harfile.h"
#include "support/nametext.h"
#include "support/qtenv.h"
#include "viewer/orvane1_gui.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
namespace fs = std::filesystem;
using anwin::OnModal;
using kx::testutil::Shown;

// Dravik on a solution whose folder and name go beyond Latin-1: the captions
// name it as the system does, the viewer's save dialog opens in that folder
// with the run's name, and the results are written there; the solution loads
// again from the same name.
TEST(AnalysisNames, LoadSaveResultsAndReloadBeyondLatin1) {
  for (const testutil::NameCase& c : testutil::kNameCases) {
    SCOPED_TRACE(c.folder);
    anwin::Rig r;
    const std::string folder = fs::path(r.dir.File(c.folder)).lexically_normal().string(), stem = folder + "/" + c.stem;
    fs::create_directories(folder);
    fs::copy_file(r.sl4, stem + ".sl4");
    fs::copy_file(r.dir.File("run.slc"), stem + ".slc");
    TAnalyseF& w = r.Make(stem + ".sl4");
    ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
    EXPECT_EQ(w.windowTitle().toStdString(), "Dravik - " + stem + ".sl4");
    EXPECT_EQ(w.Viewer()->windowTitle().toStdString(), "Orvane and Dravik - " + stem + ".sl4");
    w.ExpressionMemo->setPlainText("gdp ;");
    QTest::mouseClick(w.Parse1Btn, Qt::LeftButton);
    ASSERT_NE(w.Viewer()->Doc().FData, nullptr);

    QString shownFolder, name;
    OnModal([&](QWidget* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      if (fd == nullptr) {
        d->close();
        return;
      }
      shownFolder = fd->directory().absolutePath();
      name = fd->findChild<QLineEdit*>("fileNameEdit")->text();
      static_cast<QDialog*>(fd)->accept();
    });
    // The close-down offers the results for saving, as the user sees it.
    w.CloseDownAnswerHook = [] { return 2; };
    // The record of statements goes beside the results (a Cancel there would
    // leave both unwritten).
    w.SaveDialogHook = [&](const std::string&, std::string& chosen) {
      chosen = folder + "/record.txt";
      return true;
    };
    r.answer = kMbYes;
    w.close();
    EXPECT_EQ(shownFolder.toStdString(), folder);
    EXPECT_EQ(name.toStdString(), "an1.HAR");
    PHarData back;
    bool skipped = false;
    std::string err;
    EXPECT_TRUE(ReadHarFile(folder + "/an1.HAR", back, false, false, skipped, err)) << err;
    EXPECT_FALSE(fs::exists(r.dir.File("an1.HAR")));
    w.Viewer()->Doc().Modified = false;

    // The same solution again, from its name.
    TAnalyseF& again = r.Make(stem + ".sl4");
    ASSERT_TRUE(r.StartAndLoad()) << ::testing::PrintToString(r.messages);
    EXPECT_EQ(again.Names.Files.SolutionFile, stem + ".sl4");
    for (const std::string& m : r.messages) EXPECT_EQ(m.find("\xC3\x83"), std::string::npos) << m;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
