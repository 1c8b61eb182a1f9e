#include "hardata/zkdocs_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "support/testutil.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

// A package folder and a desktop whose PDF reader is registered.
class ZKDocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH", "KX_FAKE_XDG_DEFAULTS", "ZKDIR"}) {
      const char* old = std::getenv(v);
      // nullopt marks a variable that was not set, as distinct from one set to empty, so TearDown
      // knows whether to set or unset it.
      saved_[v] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    const std::string d = dir_.Path();
    fs::create_directories(d + "/share/mime/application");
    fs::create_directories(d + "/share/applications");
    fs::create_directories(d + "/bin");
    fs::create_directories(d + "/zk");
    // A globs2 line is weight, MIME type and file pattern; this one maps *.pdf to application/pdf,
    // the type the reader is registered for below.
    testutil::WriteAll(d + "/share/mime/globs2", "50:application/pdf:*.pdf\n");
    testutil::WriteAll(d + "/share/mime/application/pdf.xml",
                       "<mime-type type=\"application/pdf\"><comment>PDF document</comment></mime-type>\n");
    testutil::WriteAll(d + "/share/applications/reader.desktop", "[Desktop Entry]\nName=Reader\nExec=reader %f\n");
    // PATH is cut down to this bin folder, so a lookup of xdg-mime by name finds the fake and not
    // the machine's own.
    fs::create_symlink(FAKE_XDG_MIME_PATH, d + "/bin/xdg-mime");
    ::setenv("XDG_DATA_HOME", (d + "/none").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (d + "/share").c_str(), 1);
    ::setenv("PATH", (d + "/bin").c_str(), 1);
    ::setenv("KX_FAKE_XDG_DEFAULTS", "application/pdf=reader.desktop", 1);
    ::setenv("ZKDIR", (d + "/zk").c_str(), 1);
    // No real program is started. openerWorks_ is read at each call, so a test can make launches
    // fail while the window is open.
    prevOpener_ = SetShellOpener([this](const std::string& f) {
      opened_.push_back(f);
      return openerWorks_;
    });
  }
  void TearDown() override {
    SetShellOpener(prevOpener_);
    for (const auto& [n, v] : saved_) {
      if (v)
        ::setenv(n.c_str(), v->c_str(), 1);
      else
        ::unsetenv(n.c_str());
    }
  }
  std::string Manual(int n) { return dir_.File("zk/ZKD" + std::to_string(n) + ".pdf"); }

  testutil::TempFolder dir_{"zkdocs"};
  std::map<std::string, std::optional<std::string>> saved_;
  ShellOpener prevOpener_;
  std::vector<std::string> opened_;
  bool openerWorks_ = true;
  std::vector<MsgRequest> msgs_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
};

TEST_F(ZKDocsTest, OneRowPerManualPresentAndClicksOpenThem) {
  // Written in the order 7, 2 to show that rows are sorted by manual number, not by creation.
  testutil::WriteAll(Manual(7), "%PDF");
  testutil::WriteAll(Manual(2), "%PDF");
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TZKDocForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    shown = true;
    EXPECT_EQ(f->windowTitle(), " Click to view KALDREX PDF documentation");
    EXPECT_EQ(f->Shown(), (std::vector<int>{2, 7}));
    EXPECT_LT(f->ViewButtons[0]->y(), f->ViewButtons[1]->y());
    EXPECT_EQ(f->TitleLabels[0]->text().toStdString(), "ZKD-2:  " + ZKDocTitle(2));
    EXPECT_EQ(f->ViewButtons[0]->text(), "View");
    f->grab().save(QString(KX_BINARY_DIR) + "/zkdocs.png");
    QTest::mouseClick(f->ViewButtons[1], Qt::LeftButton);
    QTest::mouseClick(f->TitleLabels[0], Qt::LeftButton);
    // Row index 1 is manual 7 and row index 0 is manual 2; a click on the title opens the file
    // just as the View button does.
    EXPECT_EQ(opened_, (std::vector<std::string>{Manual(7), Manual(2)}));
    EXPECT_TRUE(msgs_.empty());
    openerWorks_ = false;
    QTest::mouseClick(f->ViewButtons[0], Qt::LeftButton);
    // Removed while its row is still displayed: the file must be looked for at the click, not just
    // when the list is built.
    fs::remove(Manual(7));
    QTest::mouseClick(f->ViewButtons[1], Qt::LeftButton);
    ASSERT_EQ(msgs_.size(), 2u);
    EXPECT_EQ(msgs_[0].text, "Could not launch " + Manual(2) + "\r\nNo program could open it.");
    EXPECT_EQ(msgs_[1].text, "Could not locate " + Manual(7));
    EXPECT_EQ(msgs_[1].kind, MsgKind::Error);
    EXPECT_TRUE(f->isVisible());  // the window stays open after a click error
    // Ends the modal loop so that ShowZKDocs returns.
    f->reject();
  });
  ShowZKDocs(nullptr);
  // The checks in the lambda count for nothing if no window came up, so this proves that they ran.
  EXPECT_TRUE(shown);
}

TEST_F(ZKDocsTest, NothingToShowGivesAWarningAndNoWindow) {
  // SetUp made the zk folder but put nothing in it, so the folder is found and the manuals are
  // not.
  ShowZKDocs(nullptr);  // no manuals
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].kind, MsgKind::Warning);
  EXPECT_EQ(msgs_[0].text, "Could not locate KALDREX PDF documents\r\nin KALDREX folder:\r\n" + dir_.File("zk"));

  // With one manual present, the missing reader is the remaining reason to refuse.
  testutil::WriteAll(Manual(1), "%PDF");
  ::setenv("KX_FAKE_XDG_DEFAULTS", "text/plain=editor.desktop", 1);  // no PDF reader
  ShowZKDocs(nullptr);
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text,
            "No application is registered to read PDF files:\r\nprobably Acrobat is not installed.\r\n" + Manual(1));

  // The message says that no folder at all was found, so it can be expected only on a machine
  // without the default folder.
  if (!fs::exists(kDefaultZKDir)) {
    ::setenv("ZKDIR", dir_.File("nowhere").c_str(), 1);
    ShowZKDocs(nullptr);
    ASSERT_EQ(msgs_.size(), 3u);
    EXPECT_EQ(msgs_[2].text, "Could not locate any KALDREX folder:\r\nprobably KALDREX is not installed.");
  }
  EXPECT_TRUE(opened_.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
