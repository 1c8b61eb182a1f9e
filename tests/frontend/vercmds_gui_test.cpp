// The version commands bound to Morlane's main window on a copy of the staged
// sample: archive the version on a worker thread, install the archive as a new
// version, check it in the report dialog, and the Modules command's dialog.
#include "frontend/vercmds_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/checkver_gui.h"
#include "frontend/mainform.h"
#include "frontend/mainform_gui.h"
#include "frontend/smallwin.h"
#include "frontend/veroptfm_gui.h"
#include "platform/zipfile.h"
#include "support/onmodal.h"
#include "support/samplecopy.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// Carries the halt code out of the hook as an exception, so that control does not return to the
// code that asked for the halt.
struct VercmdsHalted {
  int code;
};

using VercmdsSampleHome = testutil::SampleCopy;

// Sends boxes, questions, picture boxes and notices into one list, so a test can look for a
// message whichever way it was shown. Questions are answered Yes.
class VersionCommandsWindow : public ::testing::Test {
 protected:
  // The last argument 0 keeps a COMSPEC that the environment already has; otherwise the staged
  // kxcmd is used.
  VersionCommandsWindow() {
    ::setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 0);
    prevHalt_ = SetHaltHook([](int code) { throw VercmdsHalted{code}; });
    SetLuskSink([this](const TLuskRequest& r) { texts_.push_back(r.Caption + "|" + r.Text); });
    SetTempMessageSinks(
        [this](const std::string& t, const std::string& title, int) {
          texts_.push_back(title + "|" + t);
        },
        [this] { texts_.push_back("closed"); });
  }
  // The sinks and the hook are global and some capture this fixture, so they must go before it
  // does.
  ~VersionCommandsWindow() override {
    SetHaltHook(prevHalt_);
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
  }
  // Matches the beginning only, as a message may go on with text that the test does not fix.
  bool Saw(const std::string& prefix) const {
    for (const auto& t : texts_)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Declared ahead of the sinks: members are destroyed in reverse order, so the list outlives the
  // lambdas that write to it.
  std::vector<std::string> texts_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { texts_.push_back(r.text); }};
  ScopedAskSink ask_{[this](const AskRequest& r) {
    texts_.push_back(r.text);
    return static_cast<unsigned>(kMbYes);
  }};
  HaltHook prevHalt_;
};

TEST_F(VersionCommandsWindow, ArchiveInstallCheckAndModules) {
  ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
  // Declared before the form, so the form is destroyed while its folder still exists.
  VercmdsSampleHome home;
  TMainForm f;
  f.resize(1200, 800);
  f.show();
  f.FormCreate(home.File("morlane"));
  ASSERT_EQ(f.State.VersionDir, home.File("BASIC"));
  auto seams = BindVersionCommands(f);
  // Drops what startup said, so that later searches find only messages of the commands.
  texts_.clear();

  // the Version menu enables Delete and New for a writable version
  f.DeleteVersion->setEnabled(false);
  // Stands for opening the menu; the items are brought up to date by this signal.
  emit f.Version1->aboutToShow();
  EXPECT_TRUE(f.DeleteVersion->isEnabled());
  EXPECT_TRUE(f.NewVersion1->isEnabled());

  // Create ZIP: the work runs on a thread while the window is disabled
  const std::string zip = home.File("save.zip");
  // Replaces the save dialog: it receives the proposed name, hands back a full path in the same
  // string, and true means accepted.
  seams->AskSaveFileName = [&](TMainState&, std::string& name, const std::string&, int,
                               const std::string&) {
    EXPECT_EQ(name, "BASIC.ZIP");
    name = zip;
    return true;
  };
  std::vector<bool> enabledSeen;
  // The bound function is kept and still called, so the window really is disabled while the calls
  // are recorded.
  auto enable = seams->SetWindowEnabled;
  seams->SetWindowEnabled = [&](bool on) {
    enabledSeen.push_back(on);
    enable(on);
  };
  f.VersionZip->trigger();
  EXPECT_TRUE(Saw("Hang in there !|"));
  // The trigger returns before the archive is finished, so the result has to be waited for.
  EXPECT_TRUE(testutil::WaitUntil([&] { return Saw("Archived version:  BASIC\r\nas:   " + zip); }))
      << ::testing::PrintToString(texts_);
  // One disable and one enable, in that order; a missing second call would leave the window dead.
  EXPECT_EQ(enabledSeen, (std::vector<bool>{false, true}));
  EXPECT_TRUE(f.isEnabled());
  std::vector<ZipEntryInfo> entries;
  std::string comment, err;
  ASSERT_TRUE(ReadZipDirectory(zip, entries, comment, err)) << err;
  // Only the fixed beginning is compared, since the description after it comes from the sample.
  EXPECT_EQ(comment.rfind("Archive of Morlane version BASIC: ", 0), 0u) << comment;
  EXPECT_GT(entries.size(), 5u);

  // Load ZIP as a new version, loaded and shown on the Version page
  seams->AskOpenZip = [&](TMainState&, const std::string&) { return zip; };
  // The proposal is the archive's name without folder and suffix: save.zip gives "save".
  seams->GetShortName = [](std::string& name, const std::string&, const std::string&, int) {
    EXPECT_EQ(name, "save");
    name = "COPY1";
    return true;
  };
  f.UnZipVersion->trigger();
  EXPECT_TRUE(testutil::WaitUntil([&] { return f.State.VersionDir == home.File("COPY1"); }));
  EXPECT_TRUE(Saw("Installed archive :  " + zip + "\r\nas version:   COPY1"));
  EXPECT_EQ(fs::file_size(home.File("COPY1/basedata.har")),
            fs::file_size(home.File("BASIC/basedata.har")));

  // the check of the current version in its report dialog
  bool shown = false;
  // The command blocks in a modal dialog, so the checks are queued beforehand and run inside the
  // dialog's event loop. A fatal check leaves only this lambda; the flag tells the test whether
  // the dialog was met.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TCheckVersionDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    shown = true;
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Report on Current Version: COPY1");
    EXPECT_FALSE(dlg->Lines().empty());
    dlg->grab().save(QString(KX_BINARY_DIR) + "/checkver.png");
    // Closes the dialog, which lets the trigger below return.
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
  });
  f.CheckCurrentVersions1->trigger();
  EXPECT_TRUE(shown);

  // the Modules command opens the module options dialog
  ASSERT_TRUE(f.RunVerOptDialog);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<TVerOptForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    opened = true;
    EXPECT_EQ(dlg->windowTitle().toStdString(), " Global settings and settings for version: COPY1");
    dlg->reject();
  });
  // The dialog was rejected by the queued lambda, so the call reports false.
  EXPECT_FALSE(f.RunVerOptDialog(f));
  EXPECT_TRUE(opened);
  f.grab().save(QString(KX_BINARY_DIR) + "/vercmds_mainform.png");
}

}  // namespace

}  // namespace KX_TEST_FILE
