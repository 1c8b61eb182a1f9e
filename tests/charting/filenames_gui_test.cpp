/*
 * Drives the chart window's two picture-saving handlers through their modal file dialog and checks
 * what lands on disk. One window, filled once with a small pasted table, serves all name cases,
 * and each case gets its own folder below a temporary root. The message sink stays installed
 * throughout, so a message raised by a save fails the case it belongs to.
 */
#include "charting/chart2_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <sys/stat.h>

#include "charting/cliptab.h"
#include "foundations/msgsink.h"
#include "hardata/commapnt.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::Shown;

// Lintrop saves its pictures under the name typed in a folder beyond
// Latin-1, in the system's bytes.
TEST(LintropNames, PicturesSavedInFoldersBeyondLatin1) {
  testutil::TempFolder root("lintropnames");
  testutil::ScopedEnv env;
  testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Use().Ok());
  for (const char* d : {"keep", "temp"}) ::mkdir(root.File(d).c_str(), 0700);
  env.Set("ZKKEEP", root.File("keep"));
  env.Set("ZKTEMP", root.File("temp"));
  InitCommaPntWith('.');
  std::vector<std::string> msgs;
  ScopedMessageSink sink([&](const MsgRequest& m) { msgs.push_back(m.text); });
  TChartServices s;
  TChartDlg dlg(s);
  ASSERT_TRUE(dlg.FormCreate());
  dlg.show();
  dlg.PasteAndAppend(BytesSource(" \tc1\tc2\r\ns1\t1\t2\r\ns2\t3\t4\r\n"));
  for (const testutil::NameCase& c : testutil::kNameCases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = root.File(c.folder);
    fs::create_directories(folder);
    struct Kind {
      void (TChartDlg::*save)();
      const char* ext;
      const char* content;
    } kinds[] = {{&TChartDlg::SaveBitmap1Click, ".BMP", "BM"}, {&TChartDlg::SaveMetafile1Click, ".SVG", "<svg"}};
    for (const Kind& k : kinds) {
      // Registered before the save call, because that call does not return until its dialog has
      // been answered.
      testutil::OnModal([&](QWidget* m) {
        auto* d = qobject_cast<QFileDialog*>(m);
        ASSERT_NE(d, nullptr);
        d->setDirectory(Shown(folder));
        testutil::TypeFileName(d, Shown(c.stem));
        // QFileDialog makes accept() protected; through the QDialog base it is public, and virtual
        // dispatch still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
      });
      (dlg.*k.save)();
      const std::string written = testutil::ReadAll(folder + "/" + c.stem + k.ext);
      EXPECT_NE(written.find(k.content), std::string::npos) << k.ext;
    }
    EXPECT_EQ(testutil::NamesIn(folder).size(), 2u);
    // The streamed front() is evaluated only when the check fails, so it is not reached on an
    // empty vector.
    EXPECT_TRUE(msgs.empty()) << msgs.front();
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
