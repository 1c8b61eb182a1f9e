// Morlane's windows on a screen of a given size (--screen WIDTHxHEIGHT, an
// offscreen screen of that size): each window is shown as a user meets it on
// the solved sample, saved as a picture, and must show every caption whole.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/vyabout_gui.h"
#include "foundations/vyutil.h"
#include "frontend/checkver_gui.h"
#include "frontend/choosvld_gui.h"
#include "frontend/fileform_gui.h"
#include "frontend/getname8_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/options_gui.h"
#include "frontend/orfedit_gui.h"
#include "frontend/pageseams.h"
#include "frontend/saveouts.h"
#include "frontend/savopt1_gui.h"
#include "frontend/setsinfo_gui.h"
#include "frontend/simcheck.h"
#include "frontend/simlaunch.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/smallwin.h"
#include "frontend/smallwin_gui.h"
#include "frontend/subtuser_gui.h"
#include "frontend/tobrek_gui.h"
#include "frontend/veroptfm_gui.h"
#include "frontend/verwiz_gui.h"
#include "frontend/waitform_gui.h"
#include "support/fitcheck.h"
#include "support/onmodal.h"
#include "support/screenmain.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/pvpage_gui.h"
#include "sensitivity/sensform_gui.h"
#include "sensitivity/sensstate.h"
#include "sensitivity/ssastart_gui.h"
#include "support/samplecopy.h"
#include "support/testutil.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// main hands this to RunOnScreen, and the picture names carry it: the wait window asks for
// "wait_window_1280x1024.png" at this size, so pictures of different screen sizes do not overwrite
// each other.
std::string gScreen = "1280x1024";

const std::string kStaged = testutil::StagedSample();
const std::string kStandin = std::string(KX_BINARY_DIR) + "/tests/msimstandins/simstandin";

// Saves the window's picture under the build folder and lists its misfits.
std::vector<std::string> Picture(QWidget& w, const std::string& name) {
  // Pending layout and paint events must run first; otherwise the picture and the check could
  // catch the window before its texts have settled into place.
  QApplication::processEvents();
  const std::string dir = std::string(KX_BINARY_DIR) + "/pictures/windows";
  fs::create_directories(dir);
  // An expectation, not an assertion: a picture that cannot be saved is reported, and the misfits
  // are still listed.
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir + "/" + testutil::ShotName(name + "_" + gScreen + ".png"))));
  // An empty list means that every caption fits. Callers compare it with Misfits{} so that a
  // failure prints the entries themselves.
  return fitcheck::Misfits(&w);
}

// Morlane on a copy of the sample, started as its main block starts it, with
// a solved test simulation.
class Windows : public ::testing::Test {
 protected:
  // Runs once for the suite, so all tests share one solved main window. The order matters: the
  // copy of the sample, the environment and the sinks stand before the form is made, and the run
  // starts only when the form is shown.
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists(kStaged + "/BASIC/basedata.har")) << "sample not staged";
    home = new testutil::SampleCopy("mwf");
    home->StandIn(kStandin, {"poldex", "brunixa", "tarvoa", "tembra", "convbase", "convprm"});
    ::setenv("COMSPEC", (kStaged + "/kxcmd").c_str(), 1);
    ::setenv("ZKDIR", home->Path().c_str(), 1);
    // The sinks take the place of message windows, so that no message waits for a user during the
    // tests.
    SetMessageSink([](const MsgRequest&) {});
    SetAskSink([](const AskRequest& r) -> unsigned {
      // Answers with the most cautious button on offer: a question with No and OK gets No, one
      // with Cancel among its buttons gets Cancel, and one with none of the three gets 0.
      for (unsigned b : {kMbCancel, kMbNo, kMbOK})
        if (r.buttons & b) return b;
      return 0;
    });
    SetLuskSink([](const TLuskRequest&) {});
    SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
    form = new TMainForm;
    BindMorlaneWindow(*form);
    form->FormCreate(home->File("morlane"));
    form->showMaximized();
    // The accuracy summary that ends the run is closed as it opens.
    QTimer closer;
    // A modal dialog runs its own event loop, in which this timer keeps firing, so the dialog is
    // rejected from inside. The timer is local to the set-up and dies with it; dialogs that a
    // later test opens are left for that test to close.
    QObject::connect(&closer, &QTimer::timeout, [] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    closer.start(30);
    form->TestSimulation1->trigger();
    // The trigger only starts the work. The run counts as over when the job timer has stopped and
    // no wait window is left; either one alone could hold between two steps of the run.
    ASSERT_TRUE(kx::testutil::WaitUntil(
        [] { return !form->DosJobTimer->isActive() && CurrentWaitForm() == nullptr; },
        kx::testutil::kRunWaitMs));
    // The tests of the Results page and the dialogs filled from the solution's information build
    // on this solved run.
    ASSERT_TRUE(form->State.ResultsExist);
  }
  // The form goes before the sample copy whose files it works on, and while the sinks are still
  // set, so that a message sent during its destruction opens no window. The hooks and seams then
  // return to their default state.
  static void TearDownTestSuite() {
    delete form;
    form = nullptr;
    delete home;
    home = nullptr;
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
    SetMessageSink(nullptr);
    SetAskSink(nullptr);
    SimCheckHooks() = TSimCheckHooks{};
    PageSeams() = TPageSeams{};
  }

  // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite. A test that
  // changes the form or the files under home changes them for the tests after it, which is why
  // several put things back at their end.
  static testutil::SampleCopy* home;
  static TMainForm* form;
};
testutil::SampleCopy* Windows::home = nullptr;
TMainForm* Windows::form = nullptr;

using Misfits = std::vector<std::string>;

TEST_F(Windows, MainWindowFillsTheScreenAndEveryPageShowsWhole) {
  TMainForm& f = *form;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame's size is compared, not the client area's, because the available area has to hold
  // the title bar and borders as well.
  EXPECT_EQ(f.frameGeometry().size(), screen.size());
  // The Shocks page with a variable and single elements chosen shows every
  // row, rates included.
  f.TabbedNotebook1->setCurrentIndex(4);
  // findText gives -1 for a missing text, and setting index -1 leaves the box without a choice.
  // The variable is chosen before the element boxes are searched for their texts.
  f.ExoVarComboBox->setCurrentIndex(f.ExoVarComboBox->findText(QStringLiteral("tms")));
  f.ExoDimCombo1->setCurrentIndex(f.ExoDimCombo1->findText(QStringLiteral("food")));
  f.ExoDimCombo2->setCurrentIndex(f.ExoDimCombo2->findText(QStringLiteral("eu")));
  // Typed key by key rather than set with setText, so that the edit sends the same signals as for
  // a user.
  QTest::keyClicks(f.ShockValueEdit, "10");
  const char* names[] = {"title", "morlane", "version", "closure", "shocks", "solve", "results"};
  // The index serves both the notebook and the names, so the order of names must follow the order
  // of the tabs: 4 is the Shocks page chosen above, and 6 is the Results page that the next test
  // opens.
  for (int page = 0; page < 7; ++page) {
    f.TabbedNotebook1->setCurrentIndex(page);
    EXPECT_EQ(Picture(f, std::string("morlane_page_") + names[page]), Misfits{}) << names[page];
  }
  // The data screen of the Results page, with its headings.
  TPPell* pell = PPellPage(f.State);
  ASSERT_NE(pell, nullptr);
  f.ContentsTable->setFocus();
  f.ContentsTable->setCurrentIndex(f.ContentsTable->model()->index(0, 0));
  // Space on the first row opens it from the keyboard; view mode 2 is the same state that a double
  // click must reach in ResultsTableIsDrawnWholeAtItsFirstShow.
  QTest::keyClick(f.ContentsTable, Qt::Key_Space);
  EXPECT_EQ(SensState(f.State).PV.ViewMode, 2);
  EXPECT_EQ(Picture(f, "morlane_page_results_data"), Misfits{});
}

// What the screen shows of a widget after the events of a user's step: the
// window's painted surface, not a fresh drawing, so that a part left unpainted
// after a change of size shows as it is.
QImage OnScreen(QWidget* w) {
  QApplication::processEvents();
  QWidget* win = w->window();
  // grabWindow counts its offset from the window's corner, so the widget's own corner is first
  // translated into window coordinates.
  const QPoint at = w->mapTo(win, QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(win->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// The row labels whose letters the lines under them cut or touch: a dark
// pixel of text on a section's border lines (its last two pixel rows) or on
// the row above them.
std::vector<std::string> LabelsOnTheirLines(QHeaderView* h) {
  std::vector<std::string> out;
  const QImage img = h->grab().toImage();
  for (int i = 0; i < h->count(); ++i) {
    // The last pixel row of the section. A section at position 40 with size 20 ends at row 59, and
    // rows 57, 58 and 59 are searched.
    const int bottom = h->sectionViewportPosition(i) + h->sectionSize(i) - 1;
    // Sections scrolled out above or reaching below the picture are skipped, which also keeps
    // every row read below inside the image.
    if (bottom < 3 || bottom >= img.height()) continue;
    bool dark = false;
    // A lightness under 110 of 255 counts as text, so the test relies on border lines drawn
    // lighter than that. The image's last column is left out of the search.
    for (int y = bottom - 2; y <= bottom; ++y)
      for (int x = 0; x < img.width() - 1; ++x) dark = dark || QColor(img.pixel(x, y)).lightness() < 110;
    if (dark) out.push_back(h->model()->headerData(i, Qt::Vertical).toString().toStdString());
  }
  return out;
}

// A variable opened from the contents by a double click, as a user opens it:
// the screen shows its table as a fresh drawing does, row labels whole, and
// the contents' status line whole.
TEST_F(Windows, ResultsTableIsDrawnWholeAtItsFirstShow) {
  TMainForm& f = *form;
  f.TabbedNotebook1->setCurrentIndex(6);
  TPPell* pell = PPellPage(f.State);
  ASSERT_NE(pell, nullptr);
  // Goes back to the contents first, since an earlier test may have left the page showing a
  // variable's data.
  pell->ShowContents();
  QApplication::processEvents();
  EXPECT_EQ(fitcheck::Misfits(pell->StatusPanel), Misfits{});
  // Stays -1 if the contents have no row "qo"; the assertion after the loop then ends the test
  // before the index is used.
  int qo = -1;
  for (int r = 0; r < f.ContentsTable->model()->rowCount(); ++r)
    if (f.ContentsTable->model()->index(r, 0).data().toString() == QStringLiteral("qo")) qo = r;
  ASSERT_GE(qo, 0);
  // visualRect answers in viewport coordinates, so the clicks below go to the viewport and not to
  // the table itself.
  const QRect cell = f.ContentsTable->visualRect(f.ContentsTable->model()->index(qo, 0));
  QTest::mouseClick(f.ContentsTable->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(f.ContentsTable->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(SensState(f.State).PV.ViewMode, 2);
  // Read from the screen before grab() draws the table anew, so that the fresh drawing cannot
  // influence what is taken as shown.
  const QImage shown = OnScreen(f.DataTable);
  // QImage counts two images of different formats as unequal even with the same pixels, so the
  // fresh drawing is brought to the screen picture's format.
  const QImage fresh = f.DataTable->grab().toImage().convertToFormat(shown.format());
  shown.save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/pictures/windows/" +
                                    testutil::ShotName("morlane_results_first_show_" + gScreen + ".png")));
  EXPECT_EQ(shown, fresh);
  EXPECT_EQ(LabelsOnTheirLines(f.DataTable->verticalHeader()), Misfits{});
  EXPECT_EQ(fitcheck::Misfits(&f), Misfits{});
  pell->ShowContents();
}

// Captions longer than the page is wide are drawn smaller, whole; a caption
// that fits keeps its full size.
TEST_F(Windows, TitlePageShowsLongCaptionsWhole) {
  TMainForm& f = *form;
  // The unit of the caption sizes: the first caption's full size is 7 * B, the second's 3 * B, and
  // B itself is the smallest to which the second shrinks. With B at 12 these are 84, 36 and 12
  // pixels.
  const int B = f.State.BaseFontHeight;
  const std::string tit = home->File("Morlane.tit");
  const std::string sample = testutil::ReadAll(tit);
  // Four captions, one to a line; the last two literals join into the fourth.
  testutil::WriteAll(tit, "ULVO-GLOBAL TRADE\n"
                          "World Trade and Environment Simulations for Regional Policy Analysis\n"
                          "with the Kaldrex suite of programs for computable general equilibrium models\n"
                          "Sample installation with two small versions of the world trade model, "
                          "their closures and shocks, and a sensitivity analysis of the parameters\n");
  f.TabbedNotebook1->setCurrentIndex(0);
  // LoadModel brings in the changed captions and SetSizes fits their fonts, so each change of the
  // file in this test is followed by both, in this order.
  ASSERT_TRUE(f.LoadModel());
  f.SetSizes();
  EXPECT_EQ(Picture(f, "morlane_page_title_long"), Misfits{});
  EXPECT_LT(f.IntroLabel2->font().pixelSize(), 3 * B);
  // Too long even at the readable size: wrapped, whole.
  std::string endless;
  // Twelve times 30 characters make a caption of 360 characters, too wide for one line even at
  // size B.
  for (int i = 0; i < 12; ++i) endless += "Extremely long second caption ";
  testutil::WriteAll(tit, "A\n" + endless + "\nC\nD\n");
  ASSERT_TRUE(f.LoadModel());
  f.SetSizes();
  EXPECT_EQ(f.IntroLabel2->font().pixelSize(), B);
  EXPECT_TRUE(f.IntroLabel2->wordWrap());
  // Wrapping alone would not show the text: the label must also have grown to at least two lines'
  // height.
  EXPECT_GE(f.IntroLabel2->height(), 2 * QFontMetrics(f.IntroLabel2->font()).height());
  EXPECT_EQ(Picture(f, "morlane_page_title_endless"), Misfits{});
  // With the sample's captions back, the full sizes must return and wrapping must be off again, so
  // a shrunken font or a wrapped label may not carry over from one load to the next.
  testutil::WriteAll(tit, sample);
  ASSERT_TRUE(f.LoadModel());
  f.SetSizes();
  EXPECT_EQ(f.IntroLabel1->font().pixelSize(), 7 * B);
  EXPECT_EQ(f.IntroLabel2->font().pixelSize(), 3 * B);
  EXPECT_TRUE(f.IntroLabel1->font().bold());
  EXPECT_FALSE(f.IntroLabel2->wordWrap());
}

// Captions and the introduction written by today's editors (UTF-8) show as
// written, and older Latin-1 files as before.
TEST_F(Windows, TitlePageShowsCaptionsAsWritten) {
  TMainForm& f = *form;
  const std::string tit = home->File("Morlane.tit"), txt = home->File("Morlane.txt");
  const std::string sampleTit = testutil::ReadAll(tit), sampleTxt = testutil::ReadAll(txt);
  // The second line mixes both encodings: the euro sign and the Chinese characters are UTF-8
  // sequences, while \xfc and \xd6 are single Latin-1 bytes. The whole line is therefore not valid
  // UTF-8, and yet each part must come out right.
  testutil::WriteAll(tit, "Mod\xc3\xa8les\nSimulations \xe2\x82\xac \xe6\xa8\xa1\xe5\x9e\x8b f\xfcr \xd6konomen\nC\nD\n");
  testutil::WriteAll(txt, "\xc3\x89l\xc3\xa9ments\n");
  ASSERT_TRUE(f.LoadModel());
  EXPECT_EQ(f.IntroLabel1->text(), QString::fromUtf8("Mod\u00e8les"));
  EXPECT_EQ(f.IntroLabel2->text(), QString::fromUtf8("Simulations \u20ac \u6a21\u578b f\u00fcr \u00d6konomen"));
  // The line end that closes the file must not show up as an extra empty line in the memo.
  EXPECT_EQ(f.TextMemo->toPlainText(), QString::fromUtf8("\u00c9l\u00e9ments"));
  testutil::WriteAll(tit, sampleTit);
  testutil::WriteAll(txt, sampleTxt);
  ASSERT_TRUE(f.LoadModel());
}

TEST_F(Windows, SorayeShowsHeadingsRowNamesAndStepsWhole) {
  TTobrekDlg d(form);
  d.show();
  d.Cells[1]->setText(QStringLiteral("10"));
  d.Cells[3]->setText(QStringLiteral("15"));
  // Called directly in place of a mouse click, after the cells are filled, so that the picture
  // shows the window with its answer.
  d.Image2Click();
  EXPECT_EQ(Picture(d, "soraye"), Misfits{});
  EXPECT_FALSE(d.Memo2->horizontalScrollBar()->isVisible());
}

// Soraye as Tools > Soraye opens her: the memo's line shows from its start,
// and the row names stand on the plain part of her picture.
TEST_F(Windows, SorayeOpensWithHerMemoAndRowNamesInView) {
  // All four results start at values that fail, so if the window never opens, every expectation at
  // the end reports it.
  Misfits misfits{"not opened"};
  bool scrolled = true, shownWhole = false;
  int namesOnTheDrawing = -1;
  QTimer look;
  // The menu action does not return while the modal window is open, so the checks run from this
  // timer inside the window's own event loop.
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* d = qobject_cast<TTobrekDlg*>(QApplication::activeModalWidget());
    if (d == nullptr || !d->isVisible()) return;
    // Stopped before processEvents, which could otherwise let the timer fire again and enter these
    // checks a second time.
    look.stop();
    QApplication::processEvents();
    misfits = Picture(*d, "soraye_opened");
    const QScrollBar* h = d->Memo2->horizontalScrollBar();
    // A hidden scroll bar is not enough: the memo could still be moved sideways, with the start of
    // its line out of view.
    scrolled = h->isVisible() || h->value() != h->minimum();
    const QString line = d->Memo2->document()->firstBlock().text();
    shownWhole = d->Memo2->fontMetrics().horizontalAdvance(line) < d->Memo2->viewport()->width();
    const QImage pic = d->Image2->pixmap().toImage();
    // The top right pixel stands for the plain background; a pixel of any other colour under a row
    // name counts as drawing.
    const QRgb plain = pic.pixel(pic.width() - 1, 0);
    namesOnTheDrawing = 0;
    for (int row = 1; row <= 4; ++row) {
      // Cut to the picture's area, because a pixel outside the image cannot be read.
      const QRect r = d->RowNames[static_cast<std::size_t>(row)]->geometry().intersected(
          QRect(QPoint(0, 0), pic.size()));
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (pic.pixel(x, y) != plain) {
            // Counts row names, not pixels: setting y to the last row and leaving the inner loop
            // ends the search for this name, so the result lies between 0 and 4.
            ++namesOnTheDrawing;
            y = r.bottom();
            break;
          }
    }
    // Closes the window and with it the modal loop, so that the trigger below returns and the
    // expectations run.
    d->reject();
  });
  look.start(20);
  form->Soraye1->trigger();
  look.stop();
  EXPECT_EQ(misfits, Misfits{});
  EXPECT_FALSE(scrolled);
  EXPECT_TRUE(shownWhole);
  EXPECT_EQ(namesOnTheDrawing, 0);
}

TEST_F(Windows, SensitivitySetUpShowsOnlyWhatApplies) {
  TSensForm s(form->State, form);
  ASSERT_TRUE(s.SetUpShocks("Set up Shock sensitivity calculation", home->File("ULVO.sin")));
  s.show();
  QApplication::processEvents();
  // Before an item is chosen, nothing of a choice shows.
  for (QWidget* w : {static_cast<QWidget*>(s.VaryTypeHelpBitBtn), static_cast<QWidget*>(s.DistTypeHelpBitBtn),
                     static_cast<QWidget*>(s.VaryTypeRadioGroup), static_cast<QWidget*>(s.DistTypeRadioGroup)})
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  EXPECT_EQ(Picture(s, "sensitivity_setup_empty"), Misfits{});
  // Choosing an item is what brings up the choices that were hidden a moment ago, so the same form
  // is pictured before and after.
  s.ExoVarComboBox->setCurrentIndex(s.ExoVarComboBox->findText(QStringLiteral("tms")));
  EXPECT_TRUE(s.VaryTypeHelpBitBtn->isVisible());
  EXPECT_EQ(Picture(s, "sensitivity_setup_item"), Misfits{});
}

// The small windows of the run and the messages.
TEST_F(Windows, WaitWindowAndMessageWindowsShowTheirTextsWhole) {
  // The windows of this test are locals with the main window as parent. Each is destroyed at the
  // end of the test and leaves its parent's list then, so the form never deletes it a second time.
  TWaitForm wait(home->Path(), form);
  wait.SetJobText("Running BRUNIXA for DECOMP or UVOVOL");
  wait.SetElapsed(1234);
  wait.SetExeText("POLDEX: " + home->File("uvovol"));
  wait.show();
  EXPECT_EQ(Picture(wait, "wait_window"), Misfits{});
  // The same open window gets a text of two lines, which checks that it makes room for a change
  // while it is shown.
  wait.SetJobText("Preparing data file ULVOPARM\r\nprior to SSA Solution number 12");
  EXPECT_EQ(Picture(wait, "wait_window_sensitivity"), Misfits{});

  TLuskMessageDlg lusk(form);
  lusk.Setup({"Hold on !", "You must set the closure first !", 0});
  lusk.show();
  EXPECT_EQ(Picture(lusk, "lusk_message"), Misfits{});

  TTempMessage notice(form, "You are not able to create or modify version files: certain features "
                            "will be unavailable.", "Warning", 0);
  notice.show();
  EXPECT_EQ(Picture(notice, "temporary_message"), Misfits{});

  TStaffPicFrm staff(QPixmap(), form);
  staff.show();
  EXPECT_EQ(Picture(staff, "staff_picture"), Misfits{});

  TvyAboutBox about(form);
  const TMainState& st = form->State;
  about.Fill(form->windowIcon(), "Morlane", st.WorkDir, false, 0, {}, st.IniFileName, st.IniDir, 3.53);
  about.show();
  EXPECT_EQ(Picture(about, "about_box"), Misfits{});
}

TEST_F(Windows, DialogsOfThePagesShowTheirTextsWhole) {
  TInspectrDlg inspector(form->State.SolInfo, form);
  inspector.Fill();
  inspector.show();
  EXPECT_EQ(Picture(inspector, "inspector"), Misfits{});

  // The editor opens over the main window, as the pages open it.
  TOrfEditDlg editor(form);
  editor.Back1->setText(QStringLiteral("&Back to Morlane"));
  // Given the main window's geometry, the editor is checked at the size that the screen allows.
  editor.setGeometry(form->geometry());
  ASSERT_TRUE(editor.OpenFile(home->File("BASIC/default.exp"), true));
  editor.show();
  EXPECT_EQ(Picture(editor, "text_editor"), Misfits{});
  TSrchDlg1 find(form);
  find.show();
  EXPECT_EQ(Picture(find, "find_dialog"), Misfits{});

  TFileFormDlg choose(form);
  choose.SetupFileDialog(form->State.VersionDir, ".EXP", false, true, 333272, "",
                         "Load Experiment File");
  choose.show();
  EXPECT_EQ(Picture(choose, "file_dialog_choose"), Misfits{});
  // The second form of the same dialog: the fourth argument is now false, and a long description
  // is passed in, which must show whole too.
  TFileFormDlg name(form);
  name.SetupFileDialog(form->State.VersionDir, ".EXP", false, false, 333272,
                       "Test simulation: 10 per cent cut in import tariffs", "Save Experiment File");
  name.show();
  EXPECT_EQ(Picture(name, "file_dialog_name"), Misfits{});

  TGetName8Dlg shortName(form);
  shortName.Setup("NEWVER", 8, 0, "Name of the new version (at most 8 characters)", "Version name");
  shortName.show();
  EXPECT_EQ(Picture(shortName, "short_name"), Misfits{});

  TSubtForm subtotal(form);
  SetUpSubtForm(subtotal, form->State.SolInfo, {"shock tms = uniform -10;"}, 94862814);
  subtotal.show();
  EXPECT_EQ(Picture(subtotal, "subtotal"), Misfits{});
  TSbtDescF description(94862814, form);
  description.show();
  EXPECT_EQ(Picture(description, "subtotal_description"), Misfits{});

  TSavOpt1Form outputs(form);
  TSavOptItems items = SetOutputItems({"newview.har", "newrate.har", "decomp.har", "UlvoVol.har",
                                       "ulvosim.sl4", "gdata.upd", "ulvosim.xac"},
                                      form->State.IniFileName, "");
  // Every item is enabled, so that all the outputs are pictured as available ones.
  for (TSavOptItem& item : items) item.Enabled = true;
  outputs.SetItems(items);
  outputs.show();
  EXPECT_EQ(Picture(outputs, "save_outputs"), Misfits{});
}

TEST_F(Windows, VersionAndOptionDialogsShowTheirTextsWhole) {
  TOptionsDlg options(form->State, form->State.WorkDir, form);
  options.show();
  EXPECT_EQ(Picture(options, "options"), Misfits{});

  TVerOptForm modules(form->State, form, form->font().family());
  modules.PrepareModuleOptions(form->State.VersionDir);
  modules.show();
  EXPECT_EQ(Picture(modules, "module_options"), Misfits{});
  TChoosVldForm vld(form->State, 1, true, form);
  vld.show();
  EXPECT_EQ(Picture(vld, "choose_vld"), Misfits{});

  TVerWizDlg wizard(form->State, form, form->font().family());
  wizard.InitWizard();
  wizard.show();
  // The count comes from the notebook itself, so a page added to the wizard is checked without a
  // change here.
  for (int page = 0; page < wizard.Notebook->count(); ++page) {
    wizard.GoToPage(page);
    EXPECT_EQ(Picture(wizard, "new_version_wizard_page" + std::to_string(page)), Misfits{}) << page;
  }

  TCheckVersionDlg check(form, 0);
  check.SetLines({"Checking version BASIC", "Missing file: baserate.har",
                  "Obsolete file: tms.shk is older than basedata.har"});
  check.show();
  EXPECT_EQ(Picture(check, "version_check"), Misfits{});
}

TEST_F(Windows, QuadratureChoiceShowsItsTextsWhole) {
  // Declared before the form that is built on it, so that it is destroyed after the form.
  TSSARunState run;
  TSSAQuadF quad(run, form);
  quad.SetItemCaptions(QStringLiteral("Stroud (4 solutions)"), QStringLiteral("Liu (6 solutions)"));
  quad.show();
  EXPECT_EQ(Picture(quad, "quadrature"), Misfits{});
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) { return kx::testutil::RunOnScreen(argc, argv, kx::gScreen, "screen_"); }
