/*
 * Drives the module options form and the VLD choice dialog with simulated mouse clicks, then
 * compares label texts, messages and the two module tables in TMainState. The ModuleOptions
 * fixture seeds those tables and a temporary home folder before a form is built on them. The form
 * writes clicks straight into the tables and puts the old contents back on reject, so the tests
 * read both the labels and st. The choice dialog works on a copy, and the tables change after its
 * OK. Since that dialog is modal, its steps are queued on a timer before the click that opens it.
 */
#include "frontend/veroptfm_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "foundations/msgsink.h"
#include "frontend/choosvld_gui.h"
#include "frontend/mainstate.h"
#include "frontend/verfixture.h"
#include "support/onmodal.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using namespace testutil;

struct Boxes {
  // Declared before sink, whose lambda appends to it: members are built in order and destroyed in
  // reverse, so the list exists as long as the sink does.
  std::vector<std::string> texts;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
};

// Model files of a stem: ext -> minutes ("exe" is the bare executable).
void MakeStem(const std::string& folder, const std::string& stem,
              std::initializer_list<std::pair<const char*, int>> files) {
  for (const auto& [ext, t] : files) {
    // Compared as std::string because ext is a const char*, where == would compare addresses
    // instead of characters.
    if (std::string(ext) == "exe")
      MakeDated(folder + "/" + stem, t, "#!", true);
    else
      MakeDated(folder + "/" + stem + "." + ext, t);
  }
}

// On the indicator: a radio button takes clicks only on its indicator and text.
void ClickRadio(QRadioButton* b) {
  // Six pixels from the left edge at half height hits the indicator. The default point, the
  // widget's centre, can lie to the right of a short text in a wide button.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Gives each test a home folder with a version folder BASE in it, and tables whose rows differ
// enough to show the run states and both folder texts.
class ModuleOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    st.HomeDir = home.Path();
    st.VersionDir = home.File("BASE");
    fs::create_directory(st.VersionDir);
    SetFactoryModules(st.GlobalModules);
    // RunIt 0 shows as "no", 1 as "yes" and 2 as "--". A global row does not return to 2 by
    // clicking, so the state has to be planted here.
    st.GlobalModules[5].RunIt = 2;
    // Version rows start out following the global setting: RunIt 2 and no model name. The third
    // value is InVerDir, which makes row 4 below read "version folder" and row 3 "main folder".
    for (auto& r : st.VersionModules) r = {2, false, true, ""};
    st.VersionModules[3] = {1, false, false, "UVOVEW2"};
    st.VersionModules[4] = {0, false, true, "UVOVOL"};
  }
  // k is the module number counted from 1, as in the tables, while Boxes counts from 0: Text(form,
  // 3, 4) reads Boxes[2][4]. Positions 1 and 2 are the global run state and model, 3 to 5 the
  // version's run state, model and folder.
  std::string Text(const TVerOptForm& f, int k, int pos) {
    return f.Boxes[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(pos)]
        ->text()
        .toStdString();
  }
  void Click(TVerOptForm& f, int k, int pos) {
    QTest::mouseClick(f.Boxes[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(pos)],
                      Qt::LeftButton);
  }
  TempFolder home{"veropt"};
  TMainState st;
};

// Follows the run boxes through their cycles by label and by table value, then checks that reject
// undoes the clicks.
TEST_F(ModuleOptions, RowsShowBothTablesAndRunBoxesCycle) {
  TVerOptForm form(st);
  form.PrepareModuleOptions(st.VersionDir);
  EXPECT_EQ(form.windowTitle().toStdString(), " Global settings and settings for version: BASE");
  EXPECT_EQ(Text(form, 1, 0), "Main model");
  EXPECT_EQ(Text(form, 8, 0), "Devurozu");
  EXPECT_EQ(Text(form, 7, 1), "no");
  EXPECT_EQ(Text(form, 5, 1), "--");
  EXPECT_EQ(Text(form, 2, 2), "SHOCKS");
  // Row 2 has RunIt 2 and an empty model name, so its three version columns show dashes. The
  // folder column does too, although InVerDir is true.
  EXPECT_EQ(Text(form, 2, 3), "--");
  EXPECT_EQ(Text(form, 2, 4), "--");
  EXPECT_EQ(Text(form, 2, 5), "--");
  EXPECT_EQ(Text(form, 3, 4), "UVOVEW2");
  EXPECT_EQ(Text(form, 3, 5), "main folder");
  EXPECT_EQ(Text(form, 4, 5), "version folder");
  EXPECT_EQ(form.Boxes[0][3]->toolTip().toStdString(),
            "Version-specific setting:\n shows whether this module is to be run.\nOptions are: "
            "\"yes\", \"no\" or \"--\" (\"--\" means: follow global setting).");
  form.show();
  ASSERT_TRUE(kx::testutil::WaitExposed(&form));
  form.grab().save(QString(KX_BINARY_DIR) + "/veroptfm.png");

  Boxes boxes;
  // Both run boxes of the main module answer with a message and leave RunIt as it was, 1 in the
  // global table and 2 in the version table.
  Click(form, 1, 1);
  Click(form, 1, 3);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0],
            "This box does not change,\n because you cannot prevent the main module from running");
  EXPECT_EQ(st.GlobalModules[1].RunIt, 1);
  EXPECT_EQ(st.VersionModules[1].RunIt, 2);
  // global: "--" turns into yes, then yes and no alternate
  Click(form, 5, 1);
  EXPECT_EQ(Text(form, 5, 1), "yes");
  Click(form, 5, 1);
  EXPECT_EQ(Text(form, 5, 1), "no");
  // The third click leads from "no" back to "yes", so the global values ran 2, 1, 0, 1.
  Click(form, 5, 1);
  EXPECT_EQ(st.GlobalModules[5].RunIt, 1);
  // version: yes, no, --, yes
  Click(form, 3, 3);
  EXPECT_EQ(Text(form, 3, 3), "no");
  Click(form, 3, 3);
  EXPECT_EQ(Text(form, 3, 3), "--");
  Click(form, 3, 3);
  EXPECT_EQ(Text(form, 3, 3), "yes");
  // Row 4 was seeded with 0, and the version cycle goes from "no" to "--", which is 2.
  Click(form, 4, 3);
  EXPECT_EQ(st.VersionModules[4].RunIt, 2);
  // double clicks switch the hints
  QTest::mouseDClick(&form, Qt::LeftButton);
  EXPECT_FALSE(form.HintsOn());
  EXPECT_TRUE(form.Boxes[0][3]->toolTip().isEmpty());
  QTest::mouseDClick(&form, Qt::LeftButton);
  EXPECT_FALSE(form.Boxes[0][3]->toolTip().isEmpty());
  // Double-clicking the label flips the same switch as double-clicking the form's own surface.
  QTest::mouseDClick(form.WarningLabel, Qt::LeftButton);
  EXPECT_FALSE(form.HintsOn());

  // leaving without OK restores both tables
  const TModuleTable g = st.GlobalModules;
  // Row 5 goes from 1 back to 2 and row 4 from 2 back to 0. Row 3 had already cycled round to 1,
  // so the other two rows carry the proof.
  form.reject();
  EXPECT_EQ(st.GlobalModules[5].RunIt, 2);
  EXPECT_EQ(st.VersionModules[3].RunIt, 1);
  EXPECT_EQ(st.VersionModules[4].RunIt, 0);
  (void)g;
}

// The counterpart of reject: the click has already set RunIt to 0, and OK leaves it there.
TEST_F(ModuleOptions, OkKeepsTheChanges) {
  TVerOptForm form(st);
  form.PrepareModuleOptions(st.VersionDir);
  Click(form, 6, 1);
  QTest::mouseClick(form.OKBtn, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(st.GlobalModules[6].RunIt, 0);
}

TEST_F(ModuleOptions, ChoiceListsComponentsAndLetsOnlyCompleteStemsThrough) {
  // version folder: ULVO2 complete under Poldex only, ULVOX stale, module files of SHOCKS none
  MakeStem(st.VersionDir, "ulvo2", {{"vld", 0}, {"sti", 0}, {"gss", 1}, {"gst", 1}});
  // These six extra files are the ones the message below reports as missing for ULVOX.
  for (const char* ext : {"exp", "map", "min", "sin", "clg", "clp"})
    MakeDated(st.VersionDir + "/ulvo2." + ext, 0);
  MakeStem(st.VersionDir, "ULVOX", {{"vld", 5}, {"sti", 0}, {"gss", 1}, {"gst", 1}});
  st.VersionModules[1] = {2, false, true, "ULVOX"};

  TChoosVldForm dlg(st, 1, false);
  dlg.show();
  ASSERT_TRUE(kx::testutil::WaitExposed(&dlg));
  EXPECT_TRUE(dlg.DirItems[1]->isChecked());
  EXPECT_EQ(dlg.DirItems[2]->text().toStdString(),
            "NONE - use global module: " + st.HomeDir + "/ULVO.*");
  // The names are listed in upper case, although the files on disk are called ulvo2.
  EXPECT_EQ(dlg.FileNames, (std::vector<std::string>{"ULVO2.VLD", "ULVOX.VLD"}));
  EXPECT_EQ(dlg.ListBox1->currentRow(), 1);
  EXPECT_FALSE(dlg.Valid);
  // the stale stem has no extra files either: those come first
  EXPECT_EQ(dlg.MessageLabel->text().toStdString(),
            "Following files are missing from directory " + st.VersionDir +
                "\n  ULVOX.exp  ULVOX.map  ULVOX.min  ULVOX.sin  ULVOX.clg  ULVOX.clp");
  {
    // The inner block ends the message capture before the rest of the test.
    Boxes boxes;
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Sorry - you must set correct options or click Cancel");
    EXPECT_TRUE(dlg.isVisible());
  }
  // Selecting a row checks the stem again at once and puts its name into VersionCopy, without
  // waiting for OK.
  dlg.ListBox1->setCurrentRow(0);
  EXPECT_TRUE(dlg.Valid);
  EXPECT_EQ(dlg.MessageLabel->text().toStdString(),
            "All necessary parts of selected module seem complete and up-to-date.\nGSS/GST files "
            "are present and up-to-date.");
  EXPECT_EQ(dlg.VersionCopy[1].ModelName, "ULVO2");
  const QStringList comps = dlg.ComponentsLabel->text().split('\n');
  // One line ahead of the files, the six extra files, then the seven model files vld, sti, gss,
  // gst, axs, axt and exe. That makes 14 lines, so index 13 is the exe.
  EXPECT_EQ(comps.size(), 1 + 6 + 7);
  EXPECT_EQ(comps[1].toStdString(), "ULVO2.exp");
  EXPECT_EQ(comps[13].toStdString(), "ULVO2.exe");
  EXPECT_EQ(dlg.DatesLabel->text().split('\n')[13].toStdString(), "not found");
  dlg.grab().save(QString(KX_BINARY_DIR) + "/choosvld.png");

  // main folder holds no model files of the module
  ClickRadio(dlg.DirItems[0]);
  EXPECT_FALSE(dlg.VersionCopy[1].InVerDir);
  EXPECT_TRUE(dlg.FileNames.empty());
  EXPECT_EQ(dlg.MessageLabel->text().toStdString(),
            "Directory " + st.HomeDir + " contains no suitable VLD files.");
  EXPECT_FALSE(dlg.Valid);
  // NONE empties the version's name
  ClickRadio(dlg.DirItems[2]);
  EXPECT_TRUE(dlg.Valid);
  EXPECT_EQ(dlg.VersionCopy[1].ModelName, "");
  EXPECT_TRUE(dlg.VersionCopy[1].InVerDir);
  EXPECT_EQ(dlg.MessageLabel->text().toStdString(), "Global options will be used for this module");
  // nothing reached the real tables
  EXPECT_EQ(st.VersionModules[1].ModelName, "ULVOX");
}

TEST_F(ModuleOptions, ChoosingNoneThroughTheFormShowsDashes) {
  TVerOptForm form(st);
  form.PrepareModuleOptions(st.VersionDir);
  bool seen = false;
  // The click on row 4 does not return until the dialog closes. The timer must therefore be
  // started first; it fires inside the dialog's own event loop, and seen proves that it ran.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TChoosVldForm*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_EQ(d->windowTitle().toStdString(),
              " Choose version-specific VLD file for module: UlvoVol");
    ClickRadio(d->DirItems[2]);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  Click(form, 4, 4);
  EXPECT_TRUE(seen);
  EXPECT_EQ(st.VersionModules[4].ModelName, "");
  EXPECT_EQ(Text(form, 4, 4), "--");
  EXPECT_EQ(Text(form, 4, 5), "--");
  // a global choice with both programs valid
  MakeStem(st.HomeDir, "PEELAS", {{"vld", 0}, {"sti", 0}, {"gss", 1}, {"gst", 1}, {"axs", 1},
                                  {"axt", 1}, {"exe", 2}});
  MakeStem(st.HomeDir, "PEELAS9", {{"vld", 0}, {"sti", 0}, {"gss", 1}, {"gst", 1}, {"axs", 1},
                                   {"axt", 1}, {"exe", 2}});
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TChoosVldForm*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    // A global choice offers no folder alternatives, so the radio group is hidden and the label
    // names the home folder.
    EXPECT_FALSE(d->DirRadioGroup->isVisible());
    EXPECT_EQ(d->DirLabel->text().toStdString(), "Directory: " + st.HomeDir);
    d->ListBox1->setCurrentRow(1);
    EXPECT_NE(d->MessageLabel->text().toStdString().find(
                  "Since both GSS/GST and AXS/AXT/EXE files are valid, GSS/GST files will be "
                  "used.\n Delete the GSS/GST if you want to use the AXS/AXT/EXE files."),
              std::string::npos);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  Click(form, 6, 2);
  EXPECT_EQ(st.GlobalModules[6].ModelName, "PEELAS9");
  EXPECT_EQ(Text(form, 6, 2), "PEELAS9");
  // Both dialogs were accepted and had changed the tables, yet leaving the form without OK brings
  // back the model names as well as the run states.
  form.reject();
  EXPECT_EQ(st.GlobalModules[6].ModelName, "PEELAS");
  EXPECT_EQ(st.VersionModules[4].ModelName, "UVOVOL");
}

}  // namespace

}  // namespace KX_TEST_FILE
