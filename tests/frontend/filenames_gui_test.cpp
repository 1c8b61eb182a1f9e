/*
 * Drives the file form with mouse clicks and typed text, once for each folder in
 * testutil::kNameCases. One dialog picks a file from such a folder and must return its path
 * unchanged; a second one, set up for saving, must refuse the typed name, stay open and leave the
 * folder as it was. Messages and questions land in Sinks, where the test can read them.
 */
#include "frontend/fileform_gui.h"
#include "frontend/orfedit_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "foundations/msgsink.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::Shown;
using testutil::WriteAll;

// Both sinks capture this, so the object has to stay where it was built. The vectors are declared
// first so that they outlive the sinks that write to them.
struct Sinks {
  std::vector<MsgRequest> msgs;
  std::vector<AskRequest> asks;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    asks.push_back(r);
    return static_cast<unsigned>(kMbNo);
  }};
};

// The pages' file form lists and returns files in such folders by their
// bytes; a short name typed with a character that the eight-letter names
// cannot hold is refused with the character itself, before anything is named.
TEST(MorlaneNames, FileFormListsChoosesAndRefusesNamesBeyondLatin1) {
  testutil::TempFolder t("morlaneform");
  Sinks s;
  // Runs parallel to kNameCases: refusals[k] is the start of the message for case k, so a case
  // added there needs its text here too.
  const std::string refusals[] = {"Bad Character \"\xC3\xA9\" at position 4\r\n",
                                  "Bad Character \"\xC3\xAF\" at position 3\r\n",
                                  "First letter of file name may only include letters and digits"};
  for (std::size_t k = 0; k < std::size(testutil::kNameCases); ++k) {
    const testutil::NameCase& c = testutil::kNameCases[k];
    SCOPED_TRACE(c.folder);
    const std::string folder = t.File(c.folder);
    fs::create_directories(folder);
    const std::string file = WriteAll(folder + "/tariff.shf", "! Ten percent tariff cut\n");
    TFileFormDlg d;
    d.SetupFileDialog(folder, ".shf", false, true, 8844, "desc", "Load Shock File");
    d.show();
    ASSERT_EQ(d.FileListBox->count(), 1);
    EXPECT_EQ(d.FileListBox->item(0)->text(), Shown(file));
    const QRect r = d.FileListBox->visualItemRect(d.FileListBox->item(0));
    QTest::mouseClick(d.FileListBox->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(d.FileListBox->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(d.ResultPath, file);

    TFileFormDlg n;
    n.SetupFileDialog(folder, ".shf", false, false, 9739, "tariffs", "Save Shock File");
    n.show();
    // Leaves only what the OK click reports, which makes the count of one below exact.
    s.msgs.clear();
    n.NameEdit->clear();
    testutil::TypeText(n.NameEdit, Shown(c.stem));
    EXPECT_EQ(n.NameEdit->text(), Shown(c.stem));
    QTest::mouseClick(n.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(n.isVisible());
    EXPECT_EQ(n.ResultPath, "");
    ASSERT_EQ(s.msgs.size(), 1u);
    EXPECT_EQ(s.msgs[0].text.substr(0, refusals[k].size()), refusals[k]);
    // tariff.shf is still the sole entry: the refused name created nothing.
    EXPECT_EQ(testutil::NamesIn(folder).size(), 1u);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
