// Every top-level window of the suite is placed through the one placement
// door, on a screen of a given size (--screen WIDTHxHEIGHT, an offscreen
// screen of that size): the door's contract as a table over the kinds of
// window, every window class of the sources shown at a place off the screen
// and moved off it while shown, and the source checks that keep it so (each
// with a table of planted ways around it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analysis/aboutan_gui.h"
#include "analysis/accsum_gui.h"
#include "analysis/analyseu_gui.h"
#include "analysis/andectype_gui.h"
#include "analysis/anoverview_gui.h"
#include "analysis/antoggle_gui.h"
#include "analysis/condval_gui.h"
#include "charting/chart2_gui.h"
#include "charting/chartedit_gui.h"
#include "charting/chartplot_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/fontdlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "editor/editform_gui.h"
#include "editor/edprops_gui.h"
#include "editor/findrepl_gui.h"
#include "editor/gotoline_gui.h"
#include "editor/prntdlg_gui.h"
#include "editor/usrbtn1_gui.h"
#include "editor/vldlexer_gui.h"
#include "editor/xrefform_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/solinfo.h"
#include "foundations/solmdlg_gui.h"
#include "foundations/vyabout_gui.h"
#include "foundations/vydiag_gui.h"
#include "frontend/checkver_gui.h"
#include "frontend/choosvld_gui.h"
#include "frontend/fileform_gui.h"
#include "frontend/getname8_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/mainstate.h"
#include "frontend/options_gui.h"
#include "frontend/orfedit_gui.h"
#include "frontend/savopt1_gui.h"
#include "frontend/setsinfo_gui.h"
#include "frontend/smallwin_gui.h"
#include "frontend/subtuser_gui.h"
#include "frontend/tobrek_gui.h"
#include "frontend/veroptfm_gui.h"
#include "frontend/verwiz_gui.h"
#include "frontend/waitform_gui.h"
#include "hardata/errdilog_gui.h"
#include "hardata/quotseek_gui.h"
#include "hardata/vydialogs_gui.h"
#include "hardata/zkdocs_gui.h"
#include "sensitivity/sensform_gui.h"
#include "sensitivity/ssastart_gui.h"
#include "foundations/printsetup_gui.h"
#include "support/screenmain.h"
#include "support/sourcecode.h"
#include "support/testutil.h"
#include "windowplacement_rows.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The screen size main hands to RunOnScreen. The worked numbers in the comments below take this
// size with nothing reserved at its edges, so that the available area runs from (0,0) to
// (1023,767).
std::string gScreen = "1024x768";

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The window's frame as the door reckons it lies wholly inside the screen's
// available area; else where it runs out.
::testing::AssertionResult Whole(QWidget* w) {
  // geometry() leaves out the title bar and borders, so the margins are added before comparing.
  // With margins of 4 at the sides and bottom and 30 on top, a 300x200 window at (0,0) has the
  // frame (-4,-30) 308x234 and fails, although its contents are on the screen.
  const QRect frame = w->geometry().marginsAdded(ExpectedFrame(w));
  if (Available().contains(frame)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << w->metaObject()->className() << " frame (" << frame.x() << ","
                                       << frame.y() << " " << frame.width() << "x" << frame.height()
                                       << ") outside the screen's " << Available().width() << "x"
                                       << Available().height();
}

// The door's contract, kind by kind of window and of move.
TEST(WindowPlacement, TheDoorFitsWhatTheProgramPlacesAndLeavesTheRestAlone) {
  // Has to come before the first window is shown, as the cases below rely on the door being there
  // at the show itself.
  InstallWindowPlacement();
  ASSERT_TRUE(WindowPlacementInstalled());
  const QRect area = Available();
  // Both misplaced and too large: on a 1024x768 area this is (923,717) with size 1324x968. Moving
  // such a window cannot make it fit, so the door has to shrink it as well.
  const QRect off(area.right() - 100, area.bottom() - 50, area.width() + 300, area.height() + 200);
  struct Kind {
    const char* name;
    // Returns the window under test and leaves in the list whatever owns it: the window itself, or
    // the parent that deletes it. A window with a parent must not be put in the list too, or it
    // would be deleted twice.
    std::function<QWidget*(std::vector<std::unique_ptr<QWidget>>&)> make;
    std::function<void(QWidget*)> place;  // what the program or the user does
    // False means that the fit is not checked, not that the window must stick out; what is
    // expected then is said by kept.
    bool fitted;                           // the door fits it whole
    std::function<bool(QWidget*)> kept = nullptr;  // what the door leaves as it was
  };
  // The flags are captured by value because the inner function is called long after this one has
  // returned.
  auto window = [](Qt::WindowFlags f) {
    return [f](std::vector<std::unique_ptr<QWidget>>& keep) {
      keep.push_back(std::make_unique<QWidget>(nullptr, f));
      return keep.back().get();
    };
  };
  // The owner is shown first at a place that fits, so that the dialog is a child of a visible
  // window. The dialog belongs to its owner and goes with it when the list is cleared.
  auto dialogOf = [](std::vector<std::unique_ptr<QWidget>>& keep) -> QWidget* {
    keep.push_back(std::make_unique<QWidget>(nullptr, Qt::Window));
    keep.back()->setGeometry(100, 100, 300, 200);
    keep.back()->show();
    auto* d = new QDialog(keep.back().get());
    return d;
  };
  const std::vector<Kind> kinds = {
      {"a main window given a place off the screen", window(Qt::Window),
       [&](QWidget* w) {
         w->setGeometry(off);
         w->show();
       },
       true},
      {"a dialog of a window, too large and moved off", dialogOf,
       [&](QWidget* w) {
         // Size and place are set in separate calls before the show, so the door meets a window of
         // 1324x968 at (-400,-300) that runs over on all four sides.
         w->resize(off.size());
         w->move(-400, -300);
         w->show();
       },
       true},
      {"a tool window", window(Qt::Tool),
       [&](QWidget* w) {
         w->setGeometry(-50, area.bottom() - 20, 200, 150);
         w->show();
       },
       true},
      {"a frameless window kept above", window(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
       [&](QWidget* w) {
         // Sticks out by a little at the right and at the top. The fit is expected to move it no
         // further than needed: 240 wide with its right edge on 1023 puts it at x 784, and its top
         // goes from -40 to 0. Having no frame, it can touch the edges itself.
         w->setGeometry(area.right() - 10, -40, 240, 60);
         w->show();
       },
       true, [&](QWidget* w) { return w->geometry().right() == area.right() && w->geometry().top() == area.top(); }},
      {"a window the program moves off the screen while it is shown", window(Qt::Window),
       [&](QWidget* w) {
         // This first place fits, so the show gives the door nothing to correct and the case rests
         // on the later move alone.
         w->setGeometry(200, 200, 300, 200);
         w->show();
         w->move(area.right() + 50, area.bottom() + 50);
       },
       true},
      {"a window the program makes larger than the screen while shown", window(Qt::Dialog),
       [&](QWidget* w) {
         w->setGeometry(200, 200, 300, 200);
         w->show();
         // The window's place stays good here; it is the new size, 1324x968, that the door has to
         // cut down while the window is up.
         w->resize(off.size());
       },
       true},
      {"a window that fits keeps its place", window(Qt::Window),
       [&](QWidget* w) {
         // Room for the window and its frame is left on every side, so the geometry must come back
         // exactly as asked; a door that centred or nudged each window would fail here.
         w->setGeometry(area.left() + 120, area.top() + 90, 300, 200);
         w->show();
       },
       true, [&](QWidget* w) { return w->geometry() == QRect(area.left() + 120, area.top() + 90, 300, 200); }},
      {"a window that asks for no place keeps the window system's, at a size the screen holds",
       window(Qt::Window),
       [&](QWidget* w) {
         // A size but no place is asked for. QWidget::move and setGeometry set WA_Moved, so the
         // attribute still being unset shows that the size was cut down without a position being
         // forced on the window.
         w->resize(off.size());
         w->show();
       },
       true,
       [&](QWidget* w) {
         // The size limit is the area less the frame: with side margins of 4 and 4 the contents
         // may be at most 1016 wide on a screen of 1024.
         const QMargins f = ExpectedFrame(w);
         return !w->testAttribute(Qt::WA_Moved) && w->width() <= area.width() - f.left() - f.right() &&
                w->height() <= area.height() - f.top() - f.bottom();
       }},
      {"a move by the window system or the user", window(Qt::Window),
       [&](QWidget* w) {
         w->setGeometry(200, 200, 300, 200);
         w->show();
         // Goes to the QWindow and not through QWidget::move, which is how a change from outside
         // the widget's own code reaches Qt. The negative place must survive, or a user could not
         // drag a window partly off the screen.
         w->windowHandle()->setPosition(-150, -120);
       },
       false, [&](QWidget* w) { return w->geometry().x() < 0 && w->geometry().y() < 0; }},
      {"a popup", window(Qt::Popup),
       [&](QWidget* w) {
         // A popup is placed by whoever opens it, so its corner must stay at the asked point even
         // though most of the popup lies beyond the screen.
         w->setGeometry(area.right() - 20, area.bottom() - 20, 200, 200);
         w->show();
       },
       false, [&](QWidget* w) { return w->geometry().topLeft() == QPoint(area.right() - 20, area.bottom() - 20); }},
      {"a box that lays itself out anew once up stays over its owner",
       [&](std::vector<std::unique_ptr<QWidget>>& keep) -> QWidget* {
         keep.push_back(std::make_unique<QWidget>(nullptr, Qt::Window));
         keep.back()->setGeometry(area.left() + 100, area.top() + 100, 420, 300);
         keep.back()->show();
         return new QMessageBox(QMessageBox::Warning, "Warning", "A", QMessageBox::Ok, keep.back().get());
       },
       [&](QWidget* w) {
         w->show();
         // The events are run once before the text is added, so that the box is laid out and
         // placed at its first size. The longer text then makes it grow, and it has to be centred
         // over its owner again.
         QCoreApplication::processEvents();
         static_cast<QMessageBox*>(w)->setInformativeText(
             "Names and texts here are kept as single-byte text, which has no such character: type it otherwise.");
         QCoreApplication::processEvents();
       },
       true,
       [&](QWidget* w) {
         // Centres are compared with 2 pixels of slack, because halving odd widths and heights
         // rounds.
         const QPoint c = w->geometry().center(), o = w->parentWidget()->window()->frameGeometry().center();
         return std::abs(c.x() - o.x()) <= 2 && std::abs(c.y() - o.y()) <= 2;
       }},
      {"a box of no window stays in the middle when the window system tells a size it had before",
       [&](std::vector<std::unique_ptr<QWidget>>& keep) -> QWidget* {
         keep.push_back(std::make_unique<QMessageBox>(QMessageBox::Critical, "Error", "Morlane runs already.",
                                                      QMessageBox::Ok));
         return keep.back().get();
       },
       [&](QWidget* w) {
         w->show();
         QCoreApplication::processEvents();
         // Stands in for a late word from the window system about an earlier size: it comes
         // through the native window, after the box has been placed.
         w->windowHandle()->resize(640, 480);
         QCoreApplication::processEvents();
       },
       false,
       [&](QWidget* w) {
         // The box fixes its own size, so its minimum size is the true one even if geometry() has
         // taken over the 640x480 just told. The centre is therefore reckoned from the top left
         // corner and that minimum size.
         const QPoint c = QRect(w->geometry().topLeft(), w->minimumSize()).center(), o = Available().center();
         return std::abs(c.x() - o.x()) <= 2 && std::abs(c.y() - o.y()) <= 2;
       }},
      {"a maximised window", window(Qt::Window),
       [&](QWidget* w) { w->showMaximized(); }, false,
       [&](QWidget* w) { return w->isMaximized(); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // Lives for one case, so the windows of a case, and the children they own, are gone before the
    // next is made.
    std::vector<std::unique_ptr<QWidget>> keep;
    QWidget* w = k.make(keep);
    k.place(w);
    // Lets the pending show, move and resize events be delivered, so that the checks see the
    // settled geometry.
    QCoreApplication::processEvents();
    if (k.fitted) {
      EXPECT_TRUE(Whole(w));
    }
    if (k.kept) {
      EXPECT_TRUE(k.kept(w)) << w->geometry().x() << "," << w->geometry().y() << " "
                             << w->geometry().width() << "x" << w->geometry().height();
    }
    w->hide();
  }
}

// ---- the suite's window classes -------------------------------------------

testutil::TempFolder& Folder() {
  // Made on the first call and destroyed at the program's end, one folder for all the rows.
  static testutil::TempFolder f{"placement"};
  return f;
}

// What stays alive while the windows of the table are made and shown.
struct Owners {
  TMainState state;
  TSSARunState ssa;
  SolInfoRec info;
  TAccSumRec acc;
  QPrinter printer;
  TChartData chartData;
  // The lexer and the plot start out empty and are made by the first row that needs them; later
  // windows share the same object, which must outlive them.
  std::unique_ptr<TVldLexer> lexer;
  std::unique_ptr<TChartPlot> plot;
  bool loop = false;
  // a folder of the test's, removed at its end (the windows are not)
  testutil::TempFolder& dir = Folder();
};

Owners& TheOwners() {
  // Never deleted, so the Qt objects in it are not torn down among the statics at exit, when the
  // application may be gone. It holds a QPrinter, so the first call has to come after the
  // application has been made.
  static Owners* o = new Owners;
  return *o;
}

// Every kind of top-level window the suite's sources make: its own classes
// and Qt's window classes it uses directly.
const std::vector<WindowRow>& WindowTable() {
  // Built once and shared by the tests. The rows hold functions, not windows, so building the
  // table opens nothing and each call of a row's make gives a new window owned by the caller.
  static const std::vector<WindowRow> rows = [] {
    // The rows capture this reference and stay in a static table, which works because the object
    // behind it is never deleted.
    Owners& o = TheOwners();
    std::vector<WindowRow> r = ViewerWindowRows();
    const std::vector<WindowRow> more = {
        // Dravik's editor, analysis window and viewer, and their dialogs
        {"TEditorForm", MakeOf<TEditorForm>()},
        {"TEditorPropsDlg",
         [&o]() -> std::unique_ptr<QWidget> {
           // The dialog is handed the lexer by reference, so the lexer is kept in the owners and
           // not made as a local here.
           if (!o.lexer) o.lexer = std::make_unique<TVldLexer>();
           return std::make_unique<TEditorPropsDlg>(*o.lexer, QFont());
         }},
        {"TGoToLineForm", MakeOf<TGoToLineForm>()},
        {"TUserBtnDlg", [&o]() -> std::unique_ptr<QWidget> {
           return std::make_unique<TUserBtnDlg>(nullptr, o.dir.File("a.vld"), o.dir.File("prog"), 1, 736102);
         }},
        {"TXRefForm", MakeOf<TXRefForm>()},
        {"TEdSearchDlgBase", nullptr, "made only as TEdFindDlg or TEdReplDlg"},
        {"TEdFindDlg", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TEdFindDlg>(nullptr, &o.loop); }},
        {"TEdReplDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TEdReplDlg>(nullptr); }},
        {"TPrntDlgQuillet", MakeOf<TPrntDlgQuillet>()},
        {"TAnalyseF", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TAnalyseF>(); }},
        {"TAboutBoxAnF", [&o]() -> std::unique_ptr<QWidget> {
           return std::make_unique<TAboutBoxAnF>(nullptr, o.dir.File("dravik"));
         }},
        {"TAccSummaryDlg", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TAccSummaryDlg>(nullptr, o.acc); }},
        {"TDecTypeF", MakeOf<TDecTypeF>()},
        {"TCondValF", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TCondValF>(nullptr, 8133, 0.0f); }},
        {"TToggleF", MakeOf<TToggleF>()},
        {"TOverviewBox", MakeOf<TOverviewBox>()},
        // Lintrop
        {"TChartDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TChartDlg>(); }},
        {"TFontDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TFontDlg>(QFont(), 6, 24, nullptr); }},
        {"TPictureSaveDialog", nullptr, "a QFileDialog of Lintrop's own source file; placed as the QFileDialog row"},
        {"TLabelDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TLabelDlg>(nullptr); }},
        {"TChtDelDlg", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TChtDelDlg>(nullptr, 3); }},
        {"TChartEditForm", [&o]() -> std::unique_ptr<QWidget> {
           // The form gets a bare pointer, so the plot stays with the owners. The plot in turn is
           // made from chartData, which is declared before it and lives as long.
           if (!o.plot) o.plot = std::make_unique<TChartPlot>(o.chartData);
           return std::make_unique<TChartEditForm>(o.plot.get(), nullptr);
         }},
        // Morlane and its sensitivity analysis
        {"TMainForm", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TMainForm>(); }},
        {"TVerOptForm", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TVerOptForm>(o.state); }},
        {"TGetName8Dlg", MakeOf<TGetName8Dlg>()},
        {"TWaitForm", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TWaitForm>(o.dir.Path()); }},
        {"TSavOpt1Form", MakeOf<TSavOpt1Form>()},
        {"TLuskMessageDlg", MakeOf<TLuskMessageDlg>()},
        {"TTempMessage", [] () -> std::unique_ptr<QWidget> {
           return std::make_unique<TTempMessage>(nullptr, "Saving", "Morlane", 600000);
         }},
        {"TStaffPicFrm", [] () -> std::unique_ptr<QWidget> {
           QPixmap p(200, 120);
           p.fill(Qt::gray);
           return std::make_unique<TStaffPicFrm>(p);
         }},
        {"TCheckVersionDlg", MakeOf<TCheckVersionDlg>()},
        {"TFileFormDlg", MakeOf<TFileFormDlg>()},
        {"TTobrekDlg", MakeOf<TTobrekDlg>()},
        {"TInspectrDlg", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TInspectrDlg>(o.info); }},
        {"TChoosVldForm", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TChoosVldForm>(o.state, 1, true); }},
        {"TOptionsDlg", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TOptionsDlg>(o.state, o.dir.Path()); }},
        {"TVerWizDlg", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TVerWizDlg>(o.state); }},
        {"TSbtDescF", [] () -> std::unique_ptr<QWidget> { return std::make_unique<TSbtDescF>(0); }},
        {"TSubtForm", MakeOf<TSubtForm>()},
        {"TSrchDlg1", MakeOf<TSrchDlg1>()},
        {"TOrfEditDlg", MakeOf<TOrfEditDlg>()},
        {"TSensForm", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TSensForm>(o.state); }},
        {"TSSAQuadF", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TSSAQuadF>(o.ssa); }},
        // every program's boxes, about box, diagnostics and help
        {"TZKDocForm", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TZKDocForm>(o.dir.Path()); }},
        {"TErrDlg", MakeOf<TErrDlg>()},
        {"Tvydialog", [] () -> std::unique_ptr<QWidget> {
           auto d = std::make_unique<Tvydialog>();
           d->Build("Closing down Dravik", "Do you want to save any results?", 8051, 0.7f, {"No", "Yes"},
                    {"I do not want to save any results", "I do want to save some results"});
           return d;
         }},
        {"TQuotSeekForm", MakeOf<TQuotSeekForm>()},
        {"TvyAboutBox", MakeOf<TvyAboutBox>()},
        {"TvyDiagForm", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TvyDiagForm>(o.dir.Path()); }},
        {"TSolveMethodDlg", MakeOf<TSolveMethodDlg>()},
        {"THelpWindow", [] () -> std::unique_ptr<QWidget> { return std::make_unique<THelpWindow>(); }},
        // Qt's windows that the sources make directly
        {"QDialog", MakeOf<QDialog>()},
        {"QWidget", [] () -> std::unique_ptr<QWidget> { return std::make_unique<QWidget>(nullptr, Qt::Window); }},
        {"QMessageBox", [] () -> std::unique_ptr<QWidget> {
           return std::make_unique<QMessageBox>(QMessageBox::Question, "Confirm", "Replace the file?",
                                                QMessageBox::Yes | QMessageBox::No);
         }},
        {"QFileDialog", [] () -> std::unique_ptr<QWidget> {
           auto d = std::make_unique<QFileDialog>(nullptr, "Save as");
           // A native dialog would be drawn and placed by the platform; this option keeps it a Qt
           // widget whose geometry the test can set and read.
           d->setOption(QFileDialog::DontUseNativeDialog);
           return d;
         }},
        {"QColorDialog", [] () -> std::unique_ptr<QWidget> {
           auto d = std::make_unique<QColorDialog>();
           // As for the file dialog: Qt's own widget version is needed for the geometry checks.
           d->setOption(QColorDialog::DontUseNativeDialog);
           return d;
         }},
        {"TPrintDialog", [&o]() -> std::unique_ptr<QWidget> { return std::make_unique<TPrintDialog>(&o.printer, nullptr); }},
    };
    r.insert(r.end(), more.begin(), more.end());
    return r;
  }();
  return rows;
}

// Each window shown at a place off the screen and too large for it, then
// moved off it while shown: its frame stays whole on the screen.
TEST(WindowPlacement, EveryWindowClassOfTheSuiteIsPlacedWhole) {
  InstallWindowPlacement();
  const QRect area = Available();
  int shown = 0;
  for (const WindowRow& row : WindowTable()) {
    // A row without a maker is not shown by itself; its why tells which row stands for it.
    if (!row.make) continue;
    SCOPED_TRACE(row.name);
    std::unique_ptr<QWidget> w = row.make();
    // Places are in screen coordinates for top-level windows alone. A child widget would make the
    // checks below meaningless, so the test stops here.
    ASSERT_TRUE(w->isWindow());
    // On 1024x768 this is 1624x1168 at (-700,-500), ending at x 923 and y 667. setGeometry keeps
    // within a window's size limits, so a dialog of fixed size keeps its size and is tested for
    // its place.
    w->setGeometry(-700, -500, area.width() + 600, area.height() + 400);
    w->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Whole(w.get())) << "shown";
    // The second half starts from a window already fitted and moves it to (983,737), leaving just
    // its corner on the screen.
    w->move(area.right() - 40, area.bottom() - 30);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Whole(w.get())) << "moved while shown";
    w->hide();
    ++shown;
  }
  // Keeps the test from passing on a table that has lost most of its rows, since a loop over
  // nothing checks nothing.
  EXPECT_GT(shown, 60);
}

// ---- the source checks ------------------------------------------------------

const fs::path kSource = fs::path(KX_FIXTURES_DIR).parent_path().parent_path();

using Files = std::vector<std::pair<std::string, std::string>>;  // name, code (comments and strings blanked)

// Reads what lies under src and apps, so the planted sources in this test file are not searched.
// Names are relative to the source root, a form that WaysAroundTheDoor compares with. The order of
// the walk is not fixed, so nothing may depend on which file comes first.
Files SourceFiles() {
  Files files;
  for (const char* top : {"src", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(kSource / top)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || !testutil::SourceExtension(ext)) continue;
      files.emplace_back(fs::relative(e.path(), kSource).string(),
                         testutil::CodeText(testutil::ReadAll(e.path().string())));
    }
  return files;
}

// Qt's classes whose objects are top-level windows.
const std::vector<std::string>& QtWindowClasses() {
  // A Qt window class missing here goes unseen both as a base class and when the code makes one
  // directly, so a newly used one has to be added.
  static const std::vector<std::string> names = {
      "QDialog",      "QMainWindow",  "QMessageBox",     "QFileDialog",         "QColorDialog",
      "QFontDialog",  "QInputDialog", "QProgressDialog", "QPrintDialog",        "QPageSetupDialog",
      "QPrintPreviewDialog", "QErrorMessage", "QWizard", "QSplashScreen"};
  return names;
}

// The kinds of top-level window the code makes: the classes of its own that
// are windows (a Qt window class or one of those as a base, or a widget that
// its own members make a window), and Qt's window classes it makes or asks
// to show (QWidget standing for a plain widget made a window).
std::map<std::string, std::string> WindowKinds(const Files& files) {
  // Works in three steps: collect the class definitions with their bases, mark the widget classes
  // whose members use a window type, then follow the bases to decide which classes are windows.
  // Qt's own classes are looked for afterwards by the way they are made.
  std::map<std::string, std::string> kinds;  // kind, where first seen
  std::map<std::string, std::vector<std::string>> bases;
  std::map<std::string, std::string> defined;
  // The colon and the opening brace are required, so forward declarations and classes without a
  // base are passed over. The base list is caught as one text, up to the brace.
  const std::regex classDef(R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{)");
  const std::regex baseName(R"((?:public|protected|private)?\s*(?:virtual\s+)?([\w:]+))");
  for (const auto& [name, code] : files)
    for (std::sregex_iterator m(code.begin(), code.end(), classDef), e; m != e; ++m) {
      const std::string list = (*m)[2].str();
      std::vector<std::string>& b = bases[(*m)[1].str()];
      std::size_t at = 0;
      while (at <= list.size()) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string one = list.substr(at, comma - at);
        std::smatch bm;
        if (std::regex_search(one, bm, baseName)) {
          std::string n = bm[1].str();
          // A base written as ::QDialog has to match the plain name in the list of Qt classes.
          if (n.rfind("::", 0) == 0) n = n.substr(2);
          b.push_back(n);
        }
        at = comma + 1;
      }
      defined[(*m)[1].str()] = name;
    }
  // A widget class of the sources is a window when its own members give it
  // a window's type.
  const std::regex windowType(R"(\bQt::(Window|Dialog|Tool|Sheet|SplashScreen)\b)");
  std::set<std::string> widgetWindows;
  const std::regex member(R"(\b(\w+)::\w+\s*\()");
  for (const auto& [name, code] : files)
    for (std::sregex_iterator m(code.begin(), code.end(), member), e; m != e; ++m) {
      const std::string cls = (*m)[1].str();
      // The pattern also matches calls such as QString::number(, so names that are not classes
      // defined in the sources are dropped, as are classes already known to be windows.
      if (defined.count(cls) == 0 || widgetWindows.count(cls) != 0) continue;
      const std::size_t from = static_cast<std::size_t>(m->position());
      // A body is taken to end at the first closing brace at the start of a line; indented braces
      // of inner blocks do not end it. The sources must keep that layout for the search to see the
      // right stretch.
      const std::size_t end = code.find("\n}", from);
      const std::string body = code.substr(from, end == std::string::npos ? std::string::npos : end - from);
      if (std::regex_search(body, windowType)) widgetWindows.insert(cls);
    }
  const std::set<std::string> qtWindows(QtWindowClasses().begin(), QtWindowClasses().end());
  // Climbs the bases until it meets a known window: TNextFind leads to TEdSearchDlgBase and that
  // to QDialog, found at depth 2. The bases are collected by name from all files, so names could
  // form a circle; the depth limit ends such a climb.
  std::function<bool(const std::string&, int)> isWindow = [&](const std::string& cls, int depth) {
    if (depth > 20) return false;
    if (qtWindows.count(cls) != 0 || widgetWindows.count(cls) != 0) return true;
    const auto b = bases.find(cls);
    if (b == bases.end()) return false;
    for (const std::string& base : b->second)
      if (isWindow(base, depth + 1)) return true;
    return false;
  };
  for (const auto& [cls, where] : defined)
    if (isWindow(cls, 0)) kinds.emplace(cls, where);
  // Qt's window classes made or shown by the code itself.
  for (const std::string& q : QtWindowClasses()) {
    if (q == "QMainWindow") continue;  // only ever a base
    // Four ways to make or show one: a named object, new, make_unique, and static calls such as
    // QFileDialog::getSaveFileName. A pointer parameter like QDialog* d matches none of them, and
    // neither does QDialogButtonBox, because the class name must end where the pattern does.
    const std::regex made("\\b" + q + "\\s+\\w+\\s*[({;]|\\bnew\\s+" + q + "\\b|make_unique<\\s*" + q +
                          "\\s*>|\\b" + q + "::(get\\w+|information|warning|critical|question|about\\w*)\\s*\\(");
    for (const auto& [name, code] : files)
      if (std::regex_search(code, made)) {
        kinds.emplace(q, name);
        // One place is enough to make it a kind; the file is kept for the failure message.
        break;
      }
  }
  // No semicolon or brace may stand between QWidget and the flag, which holds the match to one
  // statement, as in new QWidget(nullptr, Qt::Window).
  const std::regex plainWindow(R"(\bQWidget\b[^;{]*\bQt::(Window|Dialog|Tool|Sheet|SplashScreen)\b)");
  for (const auto& [name, code] : files)
    if (std::regex_search(code, plainWindow)) {
      kinds.emplace("QWidget", name);
      break;
    }
  return kinds;
}

// Compares both ways: a window in the sources without a row fails, and so does a row whose window
// the sources no longer have. Adding or removing a window class therefore means changing the
// table.
TEST(WindowSources, TheTableListsEveryKindOfWindowTheSourcesMake) {
  const std::map<std::string, std::string> found = WindowKinds(SourceFiles());
  std::set<std::string> listed;
  for (const WindowRow& r : WindowTable()) {
    listed.insert(r.name);
    // A row that cannot be shown has to say why, or a window could be left out of the placement
    // test unnoticed.
    if (!r.make) {
      EXPECT_NE(r.why, nullptr) << r.name;
    }
  }
  for (const auto& [kind, where] : found)
    EXPECT_EQ(listed.count(kind), 1u) << kind << " (" << where << ") is a window the table does not show";
  for (const std::string& name : listed)
    EXPECT_EQ(found.count(name), 1u) << name << " is in the table but no longer in the sources";
  EXPECT_GT(found.size(), 60u);
}

// What the search takes for a window and what it leaves: a table of planted
// sources, each beside a base class of the suite.
TEST(WindowSources, TheSearchFindsEveryWayToMakeAWindow) {
  // Joined to each planted source, so that a class derived from one of the suite's own dialogs can
  // be tried as well, with its base in another file.
  const std::string base = "class TEdSearchDlgBase : public QDialog {\n};\n";
  struct Case {
    const char* code;
    const char* kind;  // null: no window
  };
  const Case cases[] = {
      {"class TNewBox : public QDialog {\n Q_OBJECT\n};", "TNewBox"},
      {"class TNewMain final : public QMainWindow, public TLink {\n};", "TNewMain"},
      {"class TNextFind : public TEdSearchDlgBase {\n};", "TNextFind"},
      {"class TPanel : public QWidget {\n};\nTPanel::TPanel(QWidget* p) : QWidget(p, Qt::Tool) {\n}", "TPanel"},
      {"class TFloat : public QFrame {\n};\nvoid TFloat::Float() {\n  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);\n}",
       "TFloat"},
      {"class TWiz : public QWizard {\n};", "TWiz"},
      {"void f(QWidget* w) {\n  QString t = QInputDialog::getText(w, a, b);\n}", "QInputDialog"},
      {"void f() {\n  QProgressDialog progress(this);\n}", "QProgressDialog"},
      {"void f() {\n  auto* w = new QWidget(nullptr, Qt::Window);\n}", "QWidget"},
      {"void f() {\n  QMessageBox::information(this, a, b);\n}", "QMessageBox"},
      {"void f() {\n  QSplashScreen splash(pix);\n}", "QSplashScreen"},
      {"void f() {\n  auto d = std::make_unique<QFontDialog>(this);\n}", "QFontDialog"},
      {"void f() {\n  QPageSetupDialog d(&printer, this);\n}", "QPageSetupDialog"},
      {"class TGrid : public QTableView {\n};", nullptr},
      {"class TBar : public QWidget {\n};\nTBar::TBar(QWidget* p) : QWidget(p) {\n  setWindowFlag(Qt::WindowStaysOnTopHint);\n}",
       nullptr},
      {"void f() {\n  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok);\n}", nullptr},
      {"void f(QDialog* d, QMessageBox::StandardButton b) {\n  d->show();\n}", nullptr},
  };
  // The base file alone gives one kind, TEdSearchDlgBase. A planted source that makes no window
  // must leave the count there, whatever name a false find would have.
  const std::size_t before = WindowKinds({{"base.h", testutil::CodeText(base)}}).size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto found = WindowKinds({{"base.h", testutil::CodeText(base)}, {"x.cpp", testutil::CodeText(c.code)}});
    if (c.kind != nullptr) {
      EXPECT_EQ(found.count(c.kind), 1u);
    } else {
      EXPECT_EQ(found.size(), before);
    }
  }
  // comments and strings are no code
  EXPECT_EQ(WindowKinds({{"x.cpp", testutil::CodeText("// class TOld : public QDialog {\nSay(\"QDialog d(x);\");")}}).size(),
            0u);
}

// Every program stands the door as soon as it has its application: a source
// that makes a QApplication installs the door in the same file.
std::vector<std::string> ProgramsWithoutTheDoor(const Files& files) {
  // Naming the type is not enough: QApplication::exec() or a pointer parameter does not count, an
  // object being made does.
  const std::regex app(R"(\bQApplication\s+\w+\s*\(|\bnew\s+QApplication\b|make_unique<\s*QApplication\s*>)");
  const std::regex door(R"(\bInstallWindowPlacement\s*\(\s*\))");
  std::vector<std::string> out;
  for (const auto& [name, code] : files) {
    std::smatch m;
    if (!std::regex_search(code, m, app)) continue;
    // The search for the door starts at the first application made, so a call placed before it
    // does not count.
    const std::string after = code.substr(static_cast<std::size_t>(m.position()));
    if (!std::regex_search(after, door)) out.push_back(name);
  }
  return out;
}

// Ways of placing a window that would go around the door: fitting of its
// own, or moving the window's native window or its frame behind Qt's back,
// or a window the window manager does not manage.
std::vector<std::string> WaysAroundTheDoor(const Files& files) {
  struct Way {
    const char* what;
    std::regex pattern;
  };
  // Static because compiling a std::regex is slow and the check runs again for each planted case.
  static const std::vector<Way> ways = {
      {"a fit of its own", std::regex(R"(\bFitRectToArea\s*\()")},
      {"the native window moved", std::regex(R"(\bwindowHandle\s*\(\s*\)\s*->\s*set(Position|Geometry|X|Y|FramePosition|FramePos)\b)")},
      {"the frame moved", std::regex(R"(\bsetFramePosition\s*\()")},
      {"a saved geometry restored whole", std::regex(R"(\brestoreGeometry\s*\()")},
      {"a window the window manager does not place", std::regex(R"(\bQt::(X11)?BypassWindowManagerHint\b)")},
  };
  std::vector<std::string> out;
  for (const auto& [name, code] : files) {
    // The door's own files have to use these calls, so they are passed over by name. The names
    // must be spelled as SourceFiles gives them.
    if (name == "src/foundations/screenfit_gui.cpp" || name == "src/foundations/screenfit_gui.h" ||
        name == "screenfit_gui.cpp")
      continue;
    // A file is listed once for each kind of way it uses, so the message shows all the kinds,
    // though not how often each occurs.
    for (const Way& w : ways)
      if (std::regex_search(code, w.pattern)) out.push_back(name + ": " + w.what);
  }
  return out;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

TEST(WindowSources, EveryProgramStandsTheDoorAndNothingGoesAroundIt) {
  const Files files = SourceFiles();
  std::size_t programs = 0;
  const std::regex app(R"(\bQApplication\s+\w+\s*\()");
  // Counts files, not calls. Without this floor a walk that found no sources would give two empty
  // lists below and pass.
  for (const auto& [name, code] : files) programs += std::regex_search(code, app) ? 1 : 0;
  EXPECT_GE(programs, 5u);  // dravik, orvane, quillet, lintrop, morlane
  EXPECT_TRUE(ProgramsWithoutTheDoor(files).empty()) << Lines(ProgramsWithoutTheDoor(files));
  EXPECT_TRUE(WaysAroundTheDoor(files).empty()) << Lines(WaysAroundTheDoor(files));
  // the door's own file does what it guards, so the search can see it
  const std::string own = testutil::CodeText(testutil::ReadAll((kSource / "src/foundations/screenfit_gui.cpp").string()));
  // Passed under another name, so the exemption by file name does not apply. If the patterns
  // stopped matching the real calls, this would fail while the check above still passed.
  EXPECT_FALSE(WaysAroundTheDoor({{"own.cpp", own}}).empty());
}

TEST(WindowSources, TheChecksSeePlantedWaysAroundTheDoor) {
  struct Case {
    const char* code;
    bool program;  // a program without the door
    bool around;   // a placement around it
  };
  // Each case is put through both checks, so it also shows that the other check stays quiet. A
  // door call inside a comment does not count as a call, and a name inside a string is not taken
  // for a use, since CodeText blanks both.
  const Case cases[] = {
      {"int main(int c, char** v) {\n  QApplication app(c, v);\n  return app.exec();\n}", true, false},
      {"int main(int c, char** v) {\n  QApplication app(c, v);\n  InstallWindowPlacement();\n  return app.exec();\n}",
       false, false},
      {"int Run(int c, char** v) {\n  auto app = std::make_unique<QApplication>(c, v);\n}", true, false},
      {"int main(int c, char** v) {\n  // InstallWindowPlacement();\n  QApplication app(c, v);\n}", true, false},
      {"void f() {\n  setGeometry(FitRectToArea(want, area, frame));\n}", false, true},
      {"void f() {\n  w->windowHandle()->setPosition(0, 0);\n}", false, true},
      {"void f() {\n  windowHandle () -> setGeometry(r);\n}", false, true},
      {"void f(QWindow* h) {\n  h->setFramePosition(p);\n}", false, true},
      {"void f() {\n  restoreGeometry(saved);\n}", false, true},
      {"void f() {\n  setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint);\n}", false, true},
      {"void f() {\n  PlaceOnScreen(this, QRect(x, y, w, h));\n}", false, false},
      {"void f() {\n  Say(\"restoreGeometry(x)\");\n}", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Files one = {{"x.cpp", testutil::CodeText(c.code)}};
    EXPECT_EQ(!ProgramsWithoutTheDoor(one).empty(), c.program);
    EXPECT_EQ(!WaysAroundTheDoor(one).empty(), c.around);
  }
}

}  // namespace
}  // namespace kx

// The tests need a running application and its screen before they start, which gtest's stock main
// does not give; the result becomes the exit code.
int main(int argc, char** argv) {
  return kx::testutil::RunOnScreen(argc, argv, kx::gScreen, "windowplacement");
}
