/*
 * These tests operate two dialogs as a user would, with mouse and keys: the file dialog, which
 * either picks an existing file or names a new one, and the dialog for a short name.
 * SetupFileDialog fills the file dialog before it is shown; afterwards OK, Enter or a double click
 * leaves the outcome in ResultPath and ResultDesc, and an empty ResultPath means no file.
 * Messages, questions and help calls go to sinks held by the fixture, so no real box stops a test.
 * The short-name dialog runs its own event loop and is operated from a timer.
 */
#include "frontend/fileform_gui.h"
#include "frontend/getname8_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "foundations/msgsink.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/refusal.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// Members are destroyed in reverse order, so the two sinks go before the lists they write to. Keep
// sink_ and ask_ declared below msgs_, asks_ and answer_.
class FileFormTest : public ::testing::Test {
 protected:
  // The help sink holds a pointer to this fixture, so the former one is put back before the
  // fixture goes.
  ~FileFormTest() override { SetHelpSink(prevHelp_); }
  TempFolder t_;
  std::vector<MsgRequest> msgs_;
  std::vector<AskRequest> asks_;
  // No is the answer unless a test changes it, so a question that was not expected does not
  // overwrite a file. The sink reads it at each question, so a test can change it between two
  // clicks.
  unsigned answer_ = kMbNo;
  std::vector<int> help_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
  ScopedAskSink ask_{[this](const AskRequest& r) {
    asks_.push_back(r);
    return answer_;
  }};
  HelpSink prevHelp_ = SetHelpSink([this](int c) { help_.push_back(c); });
};

TEST_F(FileFormTest, ChooseModeWithoutFilesShowsOneDisabledLine) {
  TFileFormDlg d;
  // The first flag lists version folders instead of files; the second chooses an existing entry,
  // where false asks for a new name. The number is the help context that the dialog's messages
  // carry.
  d.SetupFileDialog(t_.Path(), ".shf", false, true, 8844, "desc", "Load Shock File");
  d.show();
  EXPECT_EQ(d.windowTitle(), "Load Shock File");
  EXPECT_FALSE(d.NameEdit->isVisible());
  EXPECT_FALSE(d.DescLabel->isVisible());
  EXPECT_EQ(d.FileListBox->count(), 1);
  EXPECT_FALSE(d.FileListBox->isEnabled());
  // The notice is itself a line in the list, so count() is 1 although there is no file. OK then
  // closes without a message and without a path.
  EXPECT_EQ(d.List.Names, std::vector<std::string>{" No files available"});
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.ResultPath, "");
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(FileFormTest, ChooseModeNeedsAChoice) {
  WriteAll(t_.File("tariff.shf"), "! Ten percent tariff cut\n");
  WriteAll(t_.File("base.SHF"), "! Nothing\n");
  TFileFormDlg d;
  // The extension matches in any letter case: .SHF finds both tariff.shf and base.SHF.
  d.SetupFileDialog(t_.Path(), ".SHF", false, true, 8844, "desc", "Load Shock File");
  d.show();
  EXPECT_TRUE(d.OKBtn->isDefault());
  ASSERT_EQ(d.FileListBox->count(), 2);
  // The entries are sorted, base before tariff, and show the full path. The description comes from
  // the file's comment without its mark.
  EXPECT_EQ(d.FileListBox->item(1)->text().toStdString(), t_.File("tariff.shf"));
  EXPECT_EQ(d.List.Descriptions[1], "Ten percent tariff cut");
  // The picture is saved in the build folder to be looked at; nothing compares it.
  d.grab().save(QString(KX_BINARY_DIR) + "/fileform_choose.png");
  // The user takes the first entry's choice away: OK then asks for one.
  const QRect first = d.FileListBox->visualItemRect(d.FileListBox->item(0));
  // A click with Ctrl turns the choice of an entry around, which takes it away from the entry the
  // dialog opened with.
  QTest::mouseClick(d.FileListBox->viewport(), Qt::LeftButton, Qt::ControlModifier, first.center());
  ASSERT_TRUE(d.FileListBox->selectedItems().isEmpty());
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "You have not chosen a file");
  EXPECT_EQ(msgs_[0].helpContext, 8844);
  EXPECT_TRUE(msgs_[0].helpButton);

  const QRect r = d.FileListBox->visualItemRect(d.FileListBox->item(1));
  QTest::mouseClick(d.FileListBox->viewport(), Qt::LeftButton, {}, r.center());
  // A double click on an entry chooses it and closes the dialog as OK does.
  QTest::mouseDClick(d.FileListBox->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.ResultPath, t_.File("tariff.shf"));
}

// The list opens with its first entry chosen and the keys, so that the keys
// a user presses first act on an entry: Enter alone, Home or Up then Enter
// take the first, Down or End then Enter the one below or the last. As the
// version dialog (Version > Change) lists version folders.
TEST_F(FileFormTest, TheListOpensWithItsFirstEntryChosenForTheKeys) {
  for (const char* v : {"ALPHA", "BETA", "GAMMA"}) {
    std::filesystem::create_directories(t_.File(v));
    WriteAll(t_.File(std::string(v) + "/version.txt"), std::string(v) + " version\n");
  }
  // The keys are pressed before Enter, and chosen is the row expected. Home and Up leave row 0 as
  // it is, Down moves to row 1, and End goes to row 2, the last of three.
  const struct {
    std::vector<Qt::Key> keys;
    int chosen;
  } cases[] = {{{}, 0}, {{Qt::Key_Home}, 0}, {{Qt::Key_Up}, 0}, {{Qt::Key_Down}, 1}, {{Qt::Key_End}, 2}};
  for (const auto& c : cases) {
    TFileFormDlg d;
    d.SetupFileDialog(t_.Path(), "", true, true, 600, "", "Load Version");
    d.show();
    // The keys go to whichever widget has the focus, and there is one only once the window is
    // active. Sending them there, not to the list directly, also proves that the list has the
    // focus from the start.
    ASSERT_TRUE(kx::testutil::WaitActive(&d));
    ASSERT_EQ(d.FileListBox->count(), 3);
    for (Qt::Key k : c.keys) QTest::keyClick(QApplication::focusWidget(), k);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(msgs_.empty()) << msgs_.front().text;
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ResultPath, d.FileListBox->item(c.chosen)->text().toStdString());
    msgs_.clear();
  }
}

// The dialog stays open through each refusal, so the steps build on each other and their order
// matters: proposal, copied entry, refused input, then the question about overwriting.
TEST_F(FileFormTest, NameModeChecksDescriptionNameAndOverwrite) {
  WriteAll(t_.File("NEW1.CLS"), "! first new\n");
  WriteAll(t_.File("std.cls"), "! Standard closure\n");
  TFileFormDlg d;
  d.SetupFileDialog(t_.Path(), ".cls", false, false, 601, "my closure", "Save Closure File");
  d.show();
  EXPECT_TRUE(d.OKBtn->isDefault());  // Enter saves
  EXPECT_TRUE(d.NameEdit->isVisible());
  EXPECT_EQ(d.NameLabel->text(), "Name for new file");
  // NEW1.CLS is already in the folder, so the next free name is proposed.
  EXPECT_EQ(d.NameEdit->text(), "NEW2");
  EXPECT_EQ(d.DescEdit->text(), "my closure");
  EXPECT_EQ(d.NameEdit->maxLength(), 8);
  EXPECT_EQ(d.DescEdit->maxLength(), 80);
  d.grab().save(QString(KX_BINARY_DIR) + "/fileform_name.png");

  // A click copies the entry's name and description.
  const QRect r = d.FileListBox->visualItemRect(d.FileListBox->item(1));
  QTest::mouseClick(d.FileListBox->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(d.NameEdit->text(), "std");
  EXPECT_EQ(d.DescEdit->text(), "Standard closure");

  struct Case {
    QString name, desc;
    std::string msg;
  };
  // The description is judged without its outer blanks: "  x " leaves a single letter, which is
  // not enough. The other two rows have a good description, so it is the name that is refused.
  const Case refusals[] = {
      {"abc", "  x ", "Description, please"},
      {"", "fine text", "You have not chosen a file"},
      {"a b", "fine text", "File name may not contain spaces\r\nChoose another name"},
  };
  for (const Case& c : refusals) {
    msgs_.clear();
    d.NameEdit->setText(c.name);
    d.DescEdit->setText(c.desc);
    QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(msgs_.size(), 1u);
    EXPECT_EQ(msgs_[0].text, c.msg);
    EXPECT_EQ(msgs_[0].helpContext, 601);
    EXPECT_EQ(d.ResultPath, "");
  }
  // A refusal leaves the typed text in place for the user to correct.
  EXPECT_EQ(d.DescEdit->text(), "fine text");

  // An existing name (any case): only Yes closes, with that file.
  d.NameEdit->setText("STD");
  d.DescEdit->setText("  Changed closure ");
  answer_ = kMbNo;
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(asks_.size(), 1u);
  EXPECT_EQ(asks_[0].text, "File name is in use.\r\nOverwrite existing file ?");
  EXPECT_EQ(asks_[0].buttons, kMbYes | kMbNo | kMbHelp);
  // No is the preset button, so Enter pressed by habit does not overwrite.
  EXPECT_EQ(asks_[0].defaultButton, kMbNo);
  answer_ = kMbYes;
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  // The result has the spelling on disk, std.cls, not the typed STD, so the save replaces that
  // file and does not put a second one beside it.
  EXPECT_EQ(d.ResultPath, t_.File("std.cls"));
  EXPECT_EQ(d.ResultDesc, "Changed closure");
}

// The description is written into the file: what it cannot hold is refused.
TEST_F(FileFormTest, DescriptionBeyondTheFileBytesIsRefused) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  TFileFormDlg d;
  d.SetupFileDialog(t_.Path(), ".cls", false, false, 601, "", "Save Closure File");
  d.show();
  d.DescEdit->setFocus();
  // The percent sign passes, but the dash and the euro sign are each named. Only the dash has a
  // replacement to offer, so the hint leaves the euro sign out.
  EXPECT_EQ(testutil::BoxAfter([&] { testutil::PasteText(d.DescEdit, u("Tariff cut 5% \u2013 Zollsenkung \u20ac")); }),
            u("The file cannot hold: \"\u2013\", \"\u20ac\"; type \"-\" for \"\u2013\""));
  EXPECT_EQ(testutil::BoxAfter([&] { testutil::TypeText(d.DescEdit, u("Zoll \u20ac\u00e9")); }),
            u("The file cannot hold: \"\u20ac\""));
  // Nothing of the refused paste was entered, while typing loses just the euro sign. The accented
  // letter stays, so the limit is not plain ASCII.
  EXPECT_EQ(d.DescEdit->text(), u("Zoll \u00e9"));
}

TEST_F(FileFormTest, NameModeNewNameKeepsItsCase) {
  TFileFormDlg d;
  d.SetupFileDialog(t_.Path(), ".shf", false, false, 9739, "tariffs", "Save Shock File");
  d.show();
  // With a name to type, an empty folder is nothing unusual: the list stays enabled and has no
  // notice line, unlike when choosing.
  EXPECT_EQ(d.FileListBox->count(), 0);
  EXPECT_TRUE(d.FileListBox->isEnabled());
  d.NameEdit->setText("MyShk");
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  // The name keeps the case typed, but the extension is written in capitals although .shf was
  // asked for.
  EXPECT_EQ(d.ResultPath, t_.File("MyShk.SHF"));
  EXPECT_TRUE(asks_.empty());
  // Cancel leaves no result.
  TFileFormDlg c;
  c.SetupFileDialog(t_.Path(), ".shf", false, false, 9739, "tariffs", "Save Shock File");
  c.show();
  QTest::mouseClick(c.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(c.ResultPath, "");
}

// Enter in either field of the naming dialog saves under the typed name, as OK
// does; it never cancels the save.
TEST_F(FileFormTest, EnterInNameModeSaves) {
  for (const bool inDescription : {false, true}) {
    TFileFormDlg d;
    d.SetupFileDialog(t_.Path(), ".exp", false, false, 333272, "cut tariffs", "Save Experiment File");
    d.show();
    ASSERT_TRUE(kx::testutil::WaitExposed(&d));
    // Enter is tried in both fields; the name is the same each time, so the results must be equal.
    QLineEdit* edit = inDescription ? d.DescEdit : d.NameEdit;
    d.NameEdit->setText("cut10");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.ResultPath, t_.File("cut10.EXP"));
    EXPECT_EQ(d.ResultDesc, "cut tariffs");
  }
}

TEST_F(FileFormTest, ShortNameMaskAndSpaces) {
  // In a Qt input mask, A demands a letter, n allows a letter or digit, and the blank after the
  // semicolon fills empty places. Eight places are therefore one A and seven n, and a single place
  // is just the A.
  EXPECT_EQ(ShortNameMask(8), "Annnnnnn; ");
  EXPECT_EQ(ShortNameMask(1), "A; ");

  std::string name = "Version12345";
  // GetShortName does not return until its dialog closes, so the steps are queued beforehand and
  // run inside the dialog's event loop.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TGetName8Dlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Choose Version Name");
    EXPECT_EQ(d->Label1->text(), "Max 8 letters");
    // The 12 characters of the proposed name are cut to the 8 allowed.
    EXPECT_EQ(d->MaskEdit1->text(), "Version1");
    // A leading digit does not fit the mask: the name is refused.
    d->MaskEdit1->clear();
    d->MaskEdit1->setCursorPosition(0);
    QTest::keyClicks(d->MaskEdit1, "9ab");
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    d->MaskEdit1->clear();
    d->MaskEdit1->setCursorPosition(0);
    QTest::keyClicks(d->MaskEdit1, "v 2 b");
    // The five characters typed are filled up with blanks to the eight places of the mask. On OK
    // all blanks go, those inside the name too, which gives "v2b".
    EXPECT_EQ(d->MaskEdit1->displayText(), "v 2 b   ");
    d->grab().save(QString(KX_BINARY_DIR) + "/getname8.png");
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  GetShortName(name, nullptr, 8, 333784, "Max 8 letters", "Choose Version Name");
  EXPECT_EQ(name, "v2b");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Invalid input value. Use escape key to abandon changes");

  name = "keep";
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<TGetName8Dlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
  });
  GetShortName(name, nullptr, 8, 333784, "Max 8 letters", "Choose Version Name");
  // Cancel empties the name and does not keep the old one, so a caller has to treat an empty name
  // as no choice.
  EXPECT_EQ(name, "");
}

}  // namespace

}  // namespace KX_TEST_FILE
