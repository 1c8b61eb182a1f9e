/*
 * Drives the options dialog with real widgets and mouse clicks, and checks what reaches the main
 * state and when. Program locations and check boxes wait in the dialog until OK, while the choice
 * of editor is stored at the click. Messages and questions go to sinks that record them, and a
 * question gets whatever answer_ holds at that moment, so a test sets it before the click. ZKDIR
 * points to a temporary folder, which makes the default program locations predictable.
 */
#include "frontend/options_gui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;
namespace fs = std::filesystem;

// The path as the package search gives it back (no doubled separators).
std::string Program(const std::string& path) {
  WriteAll(path, "#!/bin/sh\n");
  // Without further options this replaces the whole mode, leaving the owner read, write and
  // execute rights, so the file passes as a program.
  fs::permissions(path, fs::perms::owner_all);
  return fs::path(path).lexically_normal().string();
}

// Sets up separate home, package and other folders, and puts back the environment and the working
// folder afterwards. Both belong to the whole process, and opening the dialog moves the working
// folder to HomeDir.
class OptionsGuiTest : public ::testing::Test {
 protected:
  OptionsGuiTest() {
    const char* z = std::getenv("ZKDIR");
    hadZk_ = z != nullptr;
    // The text is copied before setenv, which may invalidate the pointer. hadZk_ tells an unset
    // variable from an empty one.
    if (z) zk_ = z;
    setenv("ZKDIR", pkg_.Path().c_str(), 1);
    s_.HomeDir = home_.Path();
    s_.IniFileName = home_.File("Morlane.ini");
    cwd_ = fs::current_path();
  }
  ~OptionsGuiTest() override {
    if (hadZk_) setenv("ZKDIR", zk_.c_str(), 1); else unsetenv("ZKDIR");
    std::error_code ec;
    // The error code form does not throw for a failed change, which matters in a destructor. This
    // body runs before the members are destroyed, so the process has left home_ by then.
    fs::current_path(cwd_, ec);
  }
  // Short names wherever the build tree lies: the labels show them whole.
  TempFolder home_{"kx", testutil::TempName::Short}, pkg_{"kx", testutil::TempName::Short},
      other_{"kx", testutil::TempName::Short};
  TMainState s_;
  bool hadZk_ = false;
  std::string zk_;
  fs::path cwd_;
  std::vector<MsgRequest> msgs_;
  std::vector<AskRequest> asks_;
  unsigned answer_ = kMbYes;
  // The sinks are declared after the lists and the answer they use, so they are destroyed first.
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
  ScopedAskSink ask_{[this](const AskRequest& r) {
    asks_.push_back(r);
    return answer_;
  }};
};

// Covers opening, layout and OK in one pass. Poldex lies in the package folder and is labelled "by
// default at", while Pellane lies elsewhere and gets the plain wording.
TEST_F(OptionsGuiTest, OpensWithTheSettingsAndLaysOutTheInformation) {
  s_.OrvanePath = other_.File("orvane-deleted");  // gone since
  s_.PoldexPath = Program(pkg_.File("poldex"));
  s_.PellanePath = Program(other_.File("pellane"));
  s_.IgnoreLevelsResults = true;
  s_.DeveloperMode = true;
  s_.UseMainMap = false;
  s_.SuggestSaveExp = true;
  s_.PlayMusic = true;
  s_.SoundDevice = false;
  s_.ChosenEd = 2;  // Quillet, but not located
  TOptionsDlg d(s_, "/work/folder");
  d.show();
  // The working folder is reported with symbolic links resolved, so the expected path has to be
  // resolved too.
  EXPECT_EQ(fs::current_path(), fs::canonical(home_.Path()));
  // The fallback to editor 0 is written to the state on opening, without waiting for OK.
  EXPECT_EQ(s_.ChosenEd, 0);
  EXPECT_TRUE(d.EdItems[0]->isChecked());
  EXPECT_EQ(d.EdRadioGroup->title(), " Choose text editor ");
  EXPECT_TRUE(d.IgnoreLevelsItem->isChecked());
  EXPECT_TRUE(d.DeveloperModeCheckBox->isChecked());
  EXPECT_FALSE(d.UseMapCheckBox->isChecked());
  // Without a sound device the box is disabled, but its setting is kept: PlayMusic is still true
  // after OK.
  EXPECT_FALSE(d.PlayMusicCheckBox->isEnabled());
  EXPECT_EQ(d.UseMapCheckBox->toolTip(),
            "Only variables listed in map file get shown on results page -- otherwise, all are shown");
  EXPECT_EQ(d.SlotLabels[2]->text(), "Orvane.exe was not found");
  EXPECT_EQ(d.PoldexLabel->text().toStdString(), "Poldex by default at " + s_.PoldexPath);
  EXPECT_EQ(d.SlotLabels[3]->text().toStdString(), "Pellane at " + s_.PellanePath);
  EXPECT_EQ(d.IniLabel->text().toStdString(),
            "Settings will be stored in the INI file:\n" + home_.File("Morlane.ini"));
  EXPECT_EQ(d.CalcDirLabel->text(), "Work folder is:\n/work/folder");
  // bottom() of a QRect is its last row, so 1 gives the first row below and 10 is the gap. A label
  // at y 100 with height 30 ends at 129, and the next one starts at 140.
  EXPECT_EQ(d.CalcDirLabel->y(), d.IniLabel->geometry().bottom() + 1 + 10);
  EXPECT_EQ(d.OKBtn->y(), d.CalcDirLabel->geometry().bottom() + 1 + 10);
  EXPECT_EQ(d.height(), d.OKBtn->geometry().bottom() + 1 + 10);
  // The picture is saved for looking at, and the test does not compare it.
  d.grab().save(QString(KX_BINARY_DIR) + "/options.png");

  // OK stores the deleted location empty and takes the controls.
  d.UseMapCheckBox->setChecked(true);
  d.ShowLevelsItem->setChecked(true);
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_EQ(s_.OrvanePath, "");
  EXPECT_TRUE(s_.UseMainMap);
  EXPECT_FALSE(s_.IgnoreLevelsResults);
  EXPECT_TRUE(s_.PlayMusic);
}

// The label loses only the middle of the path, so the program name stays readable, and the tooltip
// holds the full location.
TEST_F(OptionsGuiTest, LongLocationIsShortenedInTheMiddle) {
  const std::string deep = other_.Path() + "/a-rather-long-folder-name/another-long-folder-name/"
                           "and-one-more-to-be-sure/and-yet-another-one";
  fs::create_directories(deep);
  s_.DravikPath = Program(deep + "/dravik");
  TOptionsDlg d(s_, "/w");
  const QString text = d.SlotLabels[6]->text();
  EXPECT_TRUE(text.startsWith("Dravik at "));
  // Either form of ellipsis will do.
  EXPECT_TRUE(text.contains(QChar(0x2026)) || text.contains("..."));
  EXPECT_TRUE(text.endsWith("dravik"));
  EXPECT_EQ(d.SlotLabels[6]->toolTip().toStdString(), s_.DravikPath);
  EXPECT_TRUE(d.PoldexLabel->toolTip().isEmpty());
}

TEST_F(OptionsGuiTest, EditorChoiceIsMadeAtOnceAndCancelKeepsIt) {
  s_.QuilletPath = Program(other_.File("quillet"));
  s_.ChosenEd = 0;
  TOptionsDlg d(s_, "/w");
  d.show();
  // A radio button reacts only to clicks on its indicator or text, and the middle of a wide one
  // may lie beyond both. Six pixels from the left edge hits the indicator.
  QTest::mouseClick(d.EdItems[1], Qt::LeftButton, {}, QPoint(6, d.EdItems[1]->height() / 2));  // favourite: not located
  EXPECT_EQ(s_.ChosenEd, 0);
  EXPECT_TRUE(d.EdItems[0]->isChecked());
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text,
            "You must use the buttons above to locate that editor\r\nbefore you can choose to use it");
  QTest::mouseClick(d.EdItems[2], Qt::LeftButton, {}, QPoint(6, d.EdItems[2]->height() / 2));
  EXPECT_EQ(s_.ChosenEd, 2);
  EXPECT_EQ(msgs_.size(), 1u);
  // This box is changed just before Cancel to contrast with the editor: DeveloperMode stays false,
  // while ChosenEd keeps the 2 stored at the click.
  d.DeveloperModeCheckBox->setChecked(true);
  QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(s_.ChosenEd, 2);
  EXPECT_FALSE(s_.DeveloperMode);
}

// Goes through each way to change a location: accepting the default, refusing it and picking a
// file, and cancelling. The dialog's arrays are indexed by slot number, so 2 is Orvane and 5 the
// favourite editor.
TEST_F(OptionsGuiTest, ChangeTakesThePackageFileOrAskedFile) {
  const std::string pkgOrvane = Program(pkg_.File("orvane"));
  const std::string copy = Program(other_.File("Orvane"));
  const std::string wrong = Program(other_.File("notepad"));
  TOptionsDlg d(s_, "/w");
  std::vector<std::string> masks;
  std::string next;
  // Stands in for the file dialog. It notes the mask, hands back next, and an empty next counts as
  // cancelled.
  d.AskProgramFile = [&](const std::string& mask, std::string& chosen) {
    masks.push_back(mask);
    chosen = next;
    return !next.empty();
  };
  // Yes to the default location.
  answer_ = kMbYes;
  QTest::mouseClick(d.SlotButtons[2], Qt::LeftButton);
  ASSERT_EQ(asks_.size(), 1u);
  EXPECT_EQ(asks_[0].text,
            "Do you wish to use the EXE file at the default location\r\n" + pkgOrvane);
  EXPECT_EQ(d.Locations[2], pkgOrvane);
  EXPECT_TRUE(masks.empty());
  // No: the open dialog; a file of another name is refused.
  answer_ = kMbNo;
  next = wrong;
  QTest::mouseClick(d.SlotButtons[2], Qt::LeftButton);
  // One mask only, since the first click was answered with Yes and opened no file dialog.
  EXPECT_EQ(masks, std::vector<std::string>{"Orvane.exe"});
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Selected file was not named Orvane.exe");
  EXPECT_EQ(d.Locations[2], pkgOrvane);
  next = copy;
  QTest::mouseClick(d.SlotButtons[2], Qt::LeftButton);
  // The file is called Orvane without an extension, and it is accepted although the mask says
  // Orvane.exe.
  EXPECT_EQ(d.Locations[2], copy);
  EXPECT_EQ(d.SlotLabels[2]->text().toStdString(), "Orvane at " + copy);
  // Cancelled dialog: nothing changes.
  next.clear();
  QTest::mouseClick(d.SlotButtons[2], Qt::LeftButton);
  EXPECT_EQ(d.Locations[2], copy);
  // The favourite editor: no package search, any program.
  next = wrong;
  // Emptied so that the check below proves this click asked nothing.
  asks_.clear();
  QTest::mouseClick(d.AltEdBtn, Qt::LeftButton);
  EXPECT_TRUE(asks_.empty());
  EXPECT_EQ(masks.back(), "*.exe");
  EXPECT_EQ(d.Locations[5], wrong);
  // Only OK hands the locations over.
  EXPECT_EQ(s_.OrvanePath, "");
  QTest::mouseClick(d.OKBtn, Qt::LeftButton);
  EXPECT_EQ(s_.OrvanePath, copy);
  EXPECT_EQ(s_.AltEditorPath, wrong);
}

TEST_F(OptionsGuiTest, ShowOptionsDialogIsModal) {
  s_.SoundDevice = true;
  bool seen = false;
  // The timer has to be set before the call below, which blocks until the dialog closes. It fires
  // inside the dialog's own event loop and presses OK there.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TOptionsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_TRUE(d->PlayMusicCheckBox->isEnabled());
    d->PlayMusicCheckBox->setChecked(true);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  ShowOptionsDialog(s_, nullptr, "/w");
  // Shows that the callback got past its assertion, which leaves only the lambda when it fails.
  EXPECT_TRUE(seen);
  EXPECT_TRUE(s_.PlayMusic);
}

}  // namespace

}  // namespace KX_TEST_FILE
