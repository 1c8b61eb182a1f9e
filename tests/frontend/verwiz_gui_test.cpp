/*
 * Clicks through the new version wizard and checks its pages, titles, texts and stored choices.
 * From page 1 the route depends on the chosen basis: updated data goes over page 4 and a new
 * aggregation over page 2, and both end at page 3, where Finish creates the version. The choices
 * live in dlg->W, whose paths the fixture fills in before InitWizard. Messages and questions are
 * caught by VerwizBoxes, and GetOpenFile replaces the file dialog, so no test waits for a user.
 */
#include "frontend/verwiz_gui.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <filesystem>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "frontend/verfixture.h"
#include "platform/inifile.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/rawzip.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using namespace testutil;

// Collects messages and questions in one list, in the order they appear. The answer is read when a
// question arrives, so a test can change it between two clicks.
struct VerwizBoxes {
  std::vector<std::string> texts;
  unsigned answer = kMbYes;
  ScopedMessageSink sink{[this](const MsgRequest& r) { texts.push_back(r.text); }};
  ScopedAskSink ask{[this](const AskRequest& r) {
    texts.push_back(r.text);
    return answer;
  }};
};

void VerwizClickRadio(QRadioButton* b) {
  // The point is near the left edge because a radio button ignores clicks beside its indicator and
  // text, as the centre of a wide button may be.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Builds a home folder with a sound version BASE to copy from, and a wizard that keeps its INI
// file and new versions inside that folder.
class Wizard : public ::testing::Test {
 protected:
  void SetUp() override {
    st.HomeDir = home.Path();
    st.WorkDir = home.File("work");
    st.IniDir = home.Path();
    fs::create_directory(st.WorkDir);
    MakeSoundVersion(home.File("BASE"), home.Path());
    // The text of this file turns up as version.txt in a version made from a new aggregation.
    MakeDated(home.File("blankver.txt"), 0, "blank\n");
    // Takes the first default name, so the wizard proposes NewVer2.
    fs::create_directory(home.File("NewVer1"));
    dlg = std::make_unique<TVerWizDlg>(st);
    dlg->W.IniPath = home.File("MRLNVWIZ.INI");
    dlg->W.VersionsDir = home.Path();
    dlg->W.OldDir = home.File("BASE");
    dlg->W.OldName = "BASE";
    // Must come after the assignments to W, since the proposed name depends on the folders found
    // in VersionsDir.
    dlg->InitWizard();
  }
  std::string Memo() { return dlg->TopMemo->toPlainText().toStdString(); }
  std::string Title() { return dlg->windowTitle().toStdString(); }
  TempFolder home{"wizgui"};
  TMainState st;
  std::unique_ptr<TVerWizDlg> dlg;
};

// Walks the updated data route forwards and backwards, with the refusals on the way, then switches
// to a new aggregation.
TEST_F(Wizard, PagesTextsAndBackThroughPagePrev) {
  // The dialog has to be shown, because isVisible is false for any child of a hidden window and
  // the button checks would mean nothing.
  dlg->show();
  ASSERT_TRUE(kx::testutil::WaitExposed(dlg.get()));
  EXPECT_EQ(dlg->Page(), 0);
  EXPECT_EQ(Title(), "New Version Wizard");
  EXPECT_FALSE(dlg->BackBtn->isVisible());
  EXPECT_EQ(Memo().substr(0, 40), "You will be asked a series of questions ");
  EXPECT_EQ(dlg->NewVerNameEdit->text().toStdString(), "NewVer2");
  dlg->grab().save(QString(KX_BINARY_DIR) + "/verwiz.png");

  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 1);
  EXPECT_EQ(Title(), "Create new version based on existing version BASE");
  EXPECT_TRUE(dlg->BackBtn->isVisible());
  VerwizClickRadio(dlg->AdaptItems[1]);
  // refusals keep the page
  VerwizBoxes boxes;
  // The three names fail for being blank, for starting with a digit, and for equalling BASE when
  // case is ignored.
  for (const char* typed : {"", "9x", "Base"}) {
    dlg->NewVerNameEdit->setText(QString::fromLatin1(typed));
    QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
    EXPECT_EQ(dlg->Page(), 1) << typed;
  }
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{
                             "Version Name is blank",
                             "First letter of new version name must be a letter",
                             "New version name must be different from old version name"}));
  // an existing folder is only used after Yes
  boxes.answer = kMbNo;
  // Typed in capitals, the name becomes newver1 and still finds the folder NewVer1. The question
  // quotes the folder as it is spelled on disk.
  dlg->NewVerNameEdit->setText("NEWVER1");
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 1);
  EXPECT_EQ(boxes.texts.back(), "There already exists a subdirectory\r\n" + home.File("NewVer1") +
                                    "\r\ncorresponding to version name \"newver1\".\r\nContinue "
                                    "regardless?");
  dlg->NewVerNameEdit->setText("My New Version");
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->NewVerNameEdit->text().toStdString(), "mynewv");
  // adapt by updated data: page 4, no gdata.upd, no Next
  EXPECT_EQ(dlg->Page(), 4);
  EXPECT_EQ(Title(), "Create new version based on post-solution data from existing version BASE");
  EXPECT_FALSE(dlg->NextBtn->isVisible());
  EXPECT_EQ(Memo().substr(0, 30), "Cannot locate the file contain");
  QTest::mouseClick(dlg->BackBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 1);
  // Page 4 looks for the file again when it is entered, so going back and forward after creating
  // it makes Next appear.
  MakeDated(home.File("work/gdata.upd"), 30);
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  EXPECT_TRUE(dlg->NextBtn->isVisible());
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 3);
  EXPECT_FALSE(dlg->NextBtn->isVisible());
  EXPECT_EQ(dlg->FinishLabel1->text().toStdString(),
            "New version mynewv will be stored in directory " + home.File("mynewv") + ".");
  EXPECT_EQ(dlg->FinishLabel2->text().toStdString(),
            "That directory does not exist now and will be created.");
  EXPECT_EQ(dlg->FinishLabel3->text().toStdString(),
            "If you dislike the name \"mynewv\", go back NOW and change it.");
  // The target folder does not exist yet, and the overwrite option stays hidden.
  EXPECT_FALSE(dlg->PromptOverwriteCheckBox->isVisible());
  EXPECT_EQ(Memo().substr(0, 50), "Click \"Finish\" to ...\n(a) Copy the updated main da");
  // back goes 3 -> 4 -> 1
  QTest::mouseClick(dlg->BackBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 4);
  QTest::mouseClick(dlg->BackBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 1);

  // new aggregation
  VerwizClickRadio(dlg->BasedOnItems[1]);
  EXPECT_EQ(Title(), "Create new version from new aggregation");
  EXPECT_FALSE(dlg->AdaptRadioGroup->isEnabled());
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  EXPECT_EQ(dlg->Page(), 2);
  EXPECT_EQ(dlg->DataLabels[3]->text().toStdString(), "ZIP archive: ??");
  boxes.texts.clear();
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);  // no archive chosen yet
  EXPECT_EQ(dlg->Page(), 2);
  EXPECT_EQ(boxes.texts.back(), "??\r\nis not a valid ZIP archive");
}

// Picks files through the numbered buttons, 1 for flows, 2 for sets, 3 for parameters and 4 for
// the archive, and checks what Quit saves.
TEST_F(Wizard, LocateButtonsAndQuitStoreTheChoices) {
  fs::create_directory(home.File("data"));
  fs::create_directory(home.File("prm"));
  const std::string flows = MakeHar(home.File("data/flows.har"), 0);
  const std::string sets = MakeHar(home.File("data/sets.har"), 0);
  const std::string prm = MakeDated(home.File("prm/p.prm"), 0);
  std::vector<std::string> starts, titles;
  std::string next;
  // Records the title and start folder of each request and returns next, which is captured by
  // reference and can be changed between calls. An empty string stands for Cancel.
  dlg->GetOpenFile = [&](const std::string& title, const std::string&, const std::string& start) {
    titles.push_back(title);
    starts.push_back(start);
    return next;
  };
  VerwizBoxes boxes;
  next = WriteAll(home.File("data/bad.har"), "text");
  dlg->LocateParmBtnClick(1);
  EXPECT_EQ(dlg->W.FlowsFile, "??");
  EXPECT_EQ(boxes.texts.back(), "File:" + next + "\r\nis not a valid flows file");
  next = flows;
  dlg->LocateParmBtnClick(1);
  next = sets;
  dlg->LocateParmBtnClick(2);
  next = prm;
  dlg->LocateParmBtnClick(3);
  // The second pick is what tells the folders apart. At the first, LocateDir was still the data
  // folder; now it is prm, and starts[4], the fifth request, is nevertheless data.
  next = prm;
  dlg->LocateParmBtnClick(3);
  EXPECT_EQ(titles[0], " Locate flows data file");
  EXPECT_EQ(titles[3], " Locate parameters file");
  // the parameters dialog starts in the sets file's folder, not the parameters file's
  EXPECT_EQ(starts[4], home.File("data"));
  // Picking a single file turns FromZip off, and picking an archive turns it on again below.
  EXPECT_FALSE(dlg->W.FromZip);
  EXPECT_EQ(dlg->DataLabels[0]->text().toStdString(), "Flows file: " + flows);
  EXPECT_EQ(dlg->DataLabels[3]->text().toStdString(), "ZIP archive:  ??");
  EXPECT_EQ(dlg->W.LocateDir, home.File("prm"));
  // an archive without the suffix is warned about and still checked
  next = WriteRawZip(home.File("agg.dat"),
                     {{"basedata.har", "1"}, {"sets.har", "2"}, {"default.prm", "3"}});
  boxes.texts.clear();
  dlg->LocateParmBtnClick(4);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{next + "\r\ndoes not have ZIP suffix"});
  EXPECT_TRUE(dlg->W.FromZip);
  EXPECT_EQ(dlg->DataLabels[0]->text().toStdString(), "Flows file: ??");
  // cancelling changes nothing
  next.clear();
  dlg->LocateParmBtnClick(1);
  EXPECT_TRUE(dlg->W.FromZip);

  // Quit saves the choices without creating a version, so the single files and the archive can
  // both be read back from the INI file.
  QTest::mouseClick(dlg->QuitBtn, Qt::LeftButton);
  EXPECT_FALSE(dlg->W.WizardDone);
  IniFile ini(home.File("MRLNVWIZ.INI"));
  EXPECT_EQ(ini.ReadString("NVWiz", "WizFlowsFile", ""), flows);
  EXPECT_EQ(ini.ReadString("NVWiz", "WizParmFile", ""), prm);
  EXPECT_EQ(ini.ReadString("NVWiz", "WizZipFile", ""), home.File("agg.dat"));
  EXPECT_EQ(ini.ReadString("NVWiz", "FromZip", ""), "1");
}

// Runs the whole archive route over pages 0, 1, 2 and 3, and lets Finish write the new version.
TEST_F(Wizard, FinishFromAnArchiveClosesTheWizard) {
  dlg->show();
  const std::string zip = WriteRawZip(
      home.File("agg.zip"), {{"agg/basedata.har", "1"}, {"Sets.HAR", "2"}, {"default.prm", "3"}});
  dlg->GetOpenFile = [&](const std::string&, const std::string&, const std::string&) { return zip; };
  VerwizBoxes boxes;
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  VerwizClickRadio(dlg->BasedOnItems[1]);
  dlg->NewVerNameEdit->setText("agg1");
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  ASSERT_EQ(dlg->Page(), 2);
  // LocateBtns counts from 0, so index 3 is the button that LocateParmBtnClick knows as 4.
  QTest::mouseClick(dlg->LocateBtns[3], Qt::LeftButton);
  QTest::mouseClick(dlg->NextBtn, Qt::LeftButton);
  ASSERT_EQ(dlg->Page(), 3);
  EXPECT_EQ(Memo().substr(0, 60), "Click \"Finish\" to ...\n(a) Copy the chosen flows, data, and p");
  QTest::mouseClick(dlg->FinishBtn, Qt::LeftButton);
  EXPECT_TRUE(dlg->W.WizardDone);
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(ReadAll(home.File("agg1/version.txt")), "blank\n");
  // The unpacked file keeps the spelling of its archive entry.
  EXPECT_EQ(ReadAll(home.File("agg1/Sets.HAR")), "2");
  EXPECT_TRUE(fs::exists(home.File("MRLNVWIZ.INI")));
}

}  // namespace

}  // namespace KX_TEST_FILE
