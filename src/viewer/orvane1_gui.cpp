// The viewer window's views: the blank, contents and data screens over its
// document, their sizes and slice lists, the busy state, the save dialogs,
// closing, and the files and headers it is handed.
#include "viewer/orvane1_gui.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "foundations/savename_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/settingsfile.h"
#include "foundations/vyutil.h"
#include "hardata/usehtmlhelp.h"
#include "hardata/btn5_gui.h"
#include "hardata/quots.h"
#include "hardata/simtab_gui.h"
#include "platform/inifile.h"
#include "platform/outputcheck.h"
#include "platform/pathjoin.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"
#include "viewer/history1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/saveopt_gui.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString Latin1(const std::string& s) {
  return BytesText(s);
}

// An existing file of that name in any letter case, else the name itself.
std::string ExistingOrSame(const std::string& path) {
  std::string found;
  return ResolvePathCase(path, found) ? found : path;
}

}  // namespace

// Milliseconds of work after which the waiting window is drawn again.
constexpr int kDrawAfterMs = 100;

// Runs the work on a second thread while this one keeps the window painted, and returns only when
// the work has ended, so the work may use the caller's local variables by reference. User input is
// held back meanwhile, but timers and other events still run.
void RunWhileWaiting(const std::function<void()>& work) {
  // An event loop needs an application object; without one the work simply runs on the calling
  // thread.
  if (QCoreApplication::instance() == nullptr) {
    work();
    return;
  }
  QThread* th = QThread::create(work);
  QEventLoop loop;
  // Connected before the start, so that the end of the work cannot be missed. The signal comes
  // from the other thread and is queued for this one, so work that ends just before the loop
  // starts still makes it quit.
  QObject::connect(th, &QThread::finished, &loop, &QEventLoop::quit);
  th->start();
  // Work done within a moment leaves the window to be drawn once, after it,
  // rather than drawn disabled while the work takes the processor.
  if (!th->wait(QDeadlineTimer(kDrawAfterMs)) && !th->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The thread must have ended fully before it is deleted: finished is emitted while it is still
  // winding down, and Qt does not allow a running QThread to be destroyed.
  th->wait();
  delete th;
}

void TOrvaneForm::SetWindowDefaults() {
  doc_.SetDefaults();
  PlaceFromIni = true;
  PrintOrientation = 0;
}

// Reads or writes the settings through one path, so both directions use the same file: the owner's
// when there is an owner, else orvane.ini in KeepDir.
void TOrvaneForm::DoIni(bool write) {
  QScreen* scr = screen();
  const bool fewColours = scr != nullptr && scr->depth() <= 8;
  const std::string path =
      owner_ ? owner_->ViewerIniFile() : ExistingOrSame(KeepDir + "/orvane.ini");
  IniFile ini(path);
  doc_.IniSettings(ini, write, fewColours);
  // Reading ends here. The decimals list may not have been built yet, hence the test;
  // FirstActivation fills it later from the same doc_.NDec.
  if (!write) {
    if (NDecCombo) NDecCombo->setCurrentIndex(doc_.NDec);
    return;
  }
  if (!doc_.Embedded && owner_ == nullptr) {
    // The stand-alone window keeps its place for the next start.
    TFormPosition p;
    // The geometry outside the maximised state is stored, so a window closed while maximised still
    // has an ordinary size to go back to.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.Left = g.left();
    p.Top = g.top();
    p.Width = g.width();
    p.Height = g.height();
    p.Maxed = isMaximized();
    SaveFormPosition(ini, p);
  }
  WriteSettingsFile(ini);
}

// ============================================================================
// Menus
// ============================================================================

QAction* TOrvaneForm::Action(const std::string& name) const {
  // An unknown name gives null. Callers here use the result without a test, so each name they pass
  // must have been entered in actions_ first.
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* TOrvaneForm::Menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

void TOrvaneForm::ShowQuote() {
  if (doc_.NoQuotes) {
    QuoteLabel->clear();
    return;
  }
  std::string q;
  PickQuote(q);
  QuoteLabel->setText(Latin1(q));
}

bool TOrvaneForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    if (o == Image1) ShowHelpContext(336193);
    if (o == FormatPanel) ShowHelpContext(837102);
    if (o == QuoteLabel) ShowQuote();
  }
  // The press is passed on after the help or quote is shown, so the clicked widget still handles
  // it in its own way.
  return QMainWindow::eventFilter(o, e);
}

// ============================================================================
// Activation, sizes, screens
// ============================================================================

void TOrvaneForm::UpdateFrontItems() {
  Action("BringQuilletToFront1")->setEnabled(owner_ != nullptr);
  Action("BringDravikToFront1")->setEnabled(owner_ != nullptr && owner_->OwnerWindow() != nullptr);
}

void TOrvaneForm::UseViewerHelp() { SetApplicationHelpFile(JoinPath(ProgDir, "dravorva.chm")); }

void TOrvaneForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Inside Dravik each window has its own help file while it is active.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) UseViewerHelp();
}

void TOrvaneForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  UpdateFrontItems();
  if (!activated_) {
    // Set before the call because FirstActivation may show the window maximised, and a further
    // show event must not start the set-up again.
    activated_ = true;
    FirstActivation();
  }
}

// Does the set-up that depends on the screen, once, at the first show. The place is restored
// first; the panel heights then follow from the screen's width, and the lists are fitted to the
// top panel's height.
void TOrvaneForm::FirstActivation() {
  QScreen* scr = screen();
  const QRect sg = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  const int sw = sg.width(), sh = sg.height();
  if (PlaceFromIni) {
    IniFile ini(IniFileName);
    // On a screen of 1024 by 768 the defaults are left 102, top 96, width 819 and height 576.
    const TFormPosition p = RestoreFormPosition(
        ini, {sw / 10, sh / 8, sw * 4 / 5, sh * 3 / 4, false}, sw, sh);
    PlaceOnScreen(this, QRect(p.Left, p.Top, p.Width, p.Height));
    if (p.Maxed) showMaximized();
  }
  DataTable->setEnabled(false);
  SetUpSizes();
  SetUpBlankScreen();
  const int H = TopPanelHeight(sw);
  const int B = BottomPanelHeight(H);
  topPanelHeight_ = H;
  TopPanel->setFixedHeight(H);
  BottomPanel->setFixedHeight(B);
  QFont bf(Latin1(doc_.FontName));
  // A bottom panel of 27 pixels gets a font of 18 pixels, rounded from 17.55.
  bf.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(0.65 * B))));
  BottomPanel->setFont(bf);
  for (QPushButton* b : {TransposeBtn, SpecialViewBtn}) {
    // A top panel of 27 pixels gives buttons 9 wide with a font of 7 pixels; the lower limit of 1
    // keeps Qt from being handed a size of zero.
    b->setFixedSize(std::max(1, H / 3), H);
    QFont f = b->font();
    f.setPixelSize(std::max(1, (H / 3) * 4 / 5));
    b->setFont(f);
  }
  HalfScreenBtn->parentWidget()->setFixedSize(B, B);
  // The lists: the decimals list's font fits it to the panel; the rest follow.
  int F = 10;
  // Filling a list changes its current item, which must not be taken for a choice made by the
  // user.
  suppressComboEvents_ = true;
  // Counts down because list 9 settles the font size F that the lists after it use.
  for (int k = 9; k >= 1; --k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    c->setVisible(false);
    c->clear();
    QFont f(Latin1(doc_.FontName));
    f.setPixelSize(k == 9 ? 10 : F);
    c->setFont(f);
    if (k == 9) {
      int px = 10;
      // The font is first made smaller until the list fits H - 2, then larger until it reaches
      // that height. The limits of 1 and 40 end the loops even under a style whose list height
      // does not follow the font.
      while (px > 1 && c->sizeHint().height() > H - 2) {
        f.setPixelSize(--px);
        c->setFont(f);
      }
      while (px < 40 && c->sizeHint().height() < H - 2) {
        f.setPixelSize(++px);
        c->setFont(f);
      }
      F = px;
      c->setFixedWidth((H - 2) * 3 / 2 + 16);
      c->setWhatsThis("322134");
      // The position of an item is the value kept in doc_.NDec: 0 to 6 are decimals, 7 is "Sci"
      // and 8 is "Flex". Reordering the list would change what stored settings and headers mean.
      for (const char* s : {"0", "1", "2", "3", "4", "5", "6", "Sci", "Flex"}) c->addItem(s);
      c->setCurrentIndex(doc_.NDec);
    } else if (k == 8) {
      c->setFixedWidth((H - 2) * 5 / 2 + 16);
      for (const char* s : {"None", "Row", "Col", "Matrix"}) c->addItem(s);
    } else {
      c->setToolTip("Aggregate Multi-Dimensional Matrices to 2 Dimensions");
      // A placeholder only: FillSliceCombos gives the list a new model when a header is opened.
      c->addItem(QString::number(k));
    }
    // The open list takes about 0.4 of the screen's height: 768 pixels with a font of 15 are 51
    // lines, of which 20 are shown.
    c->setMaxVisibleItems(std::max(1, static_cast<int>(std::nearbyint(0.4 * (sh / std::max(F, 1))))));
  }
  suppressComboEvents_ = false;
  SetChangeModeCaption();
}

// Applies the document's font and row sizes to both grids. Painting is off from the first change
// to the last, so no grid is drawn with the new font and the old column widths.
void TOrvaneForm::SetUpSizes() {
  for (TKxGrid* g : {ContentsTable, DataTable}) {
    g->setUpdatesEnabled(false);
    QFont f(Latin1(doc_.FontName));
    f.setPixelSize(std::max(1, doc_.FontHeight));
    g->setFont(f);
    g->horizontalHeader()->setFont(f);
    g->verticalHeader()->setFont(f);
    g->SetRowPixels(RowPixels(doc_.FontHeight, doc_.RowHeightFact));
    // A table already shown is measured again in the new font.
    FitTableColumns(g);
    g->setUpdatesEnabled(true);
  }
}

void TOrvaneForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The resize made here brings a second resize event, which then passes this test, so it does not
  // go on repeating.
  if (isVisible() && !isMaximized() && (height() < MinHeight || width() < MinWidth))
    resize(std::max(width(), MinWidth), std::max(height(), MinHeight));
  if (SliceCombosShown) SetSizeAggCombos();
  // The quote takes the right 40 percent and the lowest 30 percent: a blank screen of 1000 by 600
  // places it at 600, 420 with a size of 400 by 180.
  if (BlankScreen) {
    const QSize s = BlankScreen->size();
    QuoteLabel->setGeometry(static_cast<int>(std::nearbyint(s.width() * 0.6)),
                            static_cast<int>(std::nearbyint(s.height() * 0.7)),
                            static_cast<int>(std::nearbyint(s.width() * 0.4)),
                            static_cast<int>(std::nearbyint(s.height() * 0.3)));
  }
}

// Turns the busy state on or off around long work. Calls with false may come without an earlier
// true, as in the failure paths of StartNewFile, so each part of the off branch has to bear that.
void TOrvaneForm::Waiting(bool on) {
  if (on) {
    StatusLabel->setText("  WORKING - PLEASE WAIT A MOMENT.... ");
    // Qt keeps override cursors on a stack. The flag makes repeated calls push one cursor only,
    // and keeps an unmatched off call from removing a cursor set by someone else.
    if (!waitCursorSet_ && qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      waitCursorSet_ = true;
    }
    // Only the notice is drawn now: the rest of the window is drawn while
    // the work runs, not before it.
    StatusLabel->repaint();
    // The focus is noted before the window is disabled, because disabling a widget takes the focus
    // from it.
    waitFocus_.Hold(this);
    setEnabled(false);
  } else {
    // Enabled before the focus is returned, as a disabled widget cannot take it.
    setEnabled(true);
    waitFocus_.Return();
    if (waitCursorSet_) {
      QApplication::restoreOverrideCursor();
      waitCursorSet_ = false;
    }
    StatusLabel->setText(MessageText(doc_.StatusText));
  }
}

// Used in place of setFocus wherever the window may be busy: the wish is then handed to waitFocus_
// and carried out when Waiting(false) returns the focus.
void TOrvaneForm::TakeFocus(QWidget* w) {
  if (isEnabled())
    w->setFocus();
  else
    waitFocus_.Send(w);
}

void TOrvaneForm::ShowProgramError(const std::string& message, const std::string& detail,
                                   int helpContext) {
  ShowViewerProgramError(message, detail, helpContext);
}

// State 0 is the blank screen, 1 the contents and 2 the data. The contents grid is live only while
// it is on show and its table is up to date.
void TOrvaneForm::ShowScreenState(int state) {
  doc_.SetScreenState(state);
  ContentsTable->Model()->SetLive(state == 1 && !doc_.ContentsStale);
}

void TOrvaneForm::SelectHeader(std::int32_t n) {
  doc_.SetCurHeadNo(n);
  // Headers count from 1 and grid rows from 0, so header n is row n - 1. A number outside the rows
  // still becomes the document's current one but moves no selection.
  if (n >= 1 && n <= ContentsTable->Model()->rowCount())
    ContentsTable->setCurrentIndex(ContentsTable->Model()->index(n - 1, 0));
}

void TOrvaneForm::SetUpFileMenus(bool enable) {
  for (const char* n : {"Edit1", "Sets1", "History1", "Import1"}) Action(n)->setEnabled(enable);
  // These items need at least one header, so a new, empty file gets the editing items but not
  // export or search.
  const bool data = enable && doc_.FData && doc_.FData->NHeaders >= 1;
  for (const char* n : {"Export1", "Aggregation1", "Search1", "SearchAgain1"})
    Action(n)->setEnabled(data);
}

void TOrvaneForm::SetBrowseMode() {
  Action("Options1")->setVisible(true);
  for (const char* n : {"Save1", "SaveAs1", "Edit1", "Sets1", "OpenKALDREXTextfile1", "Import1",
                        "NewFile", "Aggregation1"})
    Action(n)->setVisible(!doc_.BrowseMode);
}

void TOrvaneForm::SetChangeModeCaption() {
  Action("Export1")->setVisible(true);
  // Browse mode is set here whatever it was before, so after FirstActivation the saving and
  // editing items hidden by SetBrowseMode stay out of the menus.
  doc_.BrowseMode = true;
  Action("ChangeMode")->setVisible(false);
  Action("ChangeModeBar")->setVisible(false);
  SetBrowseMode();
}

void TOrvaneForm::Btn5Click(int a) {
  // A maximised or minimised window must be ordinary again, with the resulting events handled,
  // before it can be arranged. This comes before the range test, so an index outside 0 to 4 still
  // restores the window.
  showNormal();
  QCoreApplication::processEvents();
  if (a < 0 || a > 4) return;
  ArrangeWindow(this, a);
}

void TOrvaneForm::SetUpBlankScreen() {
  // The data screen is cleared and the contents grid put to rest before CloseFileData gives up
  // what they show.
  ClearDataScreen();
  ShowScreenState(0);
  SetUpFileMenus(false);
  Action("Contents1")->setEnabled(false);
  ContentsTable->setVisible(false);
  ContentsTable->setEnabled(false);
  std::string err;
  if (!doc_.CloseFileData(err)) {
    ShowProgramError("Program Error", err, 10023);
    return;
  }
  FormatPanel->setText("");
  FormatPanel->setStyleSheet("");
  // Files are opened only from the command line here (the Open item stays
  // disabled), so the empty screen says where a file comes from instead.
  doc_.StatusText = doc_.Embedded ? " Results appear here as the analysis window evaluates them"
                        : " No file open: start Orvane with the name of a header-array file";
  StatusLabel->setText(MessageText(doc_.StatusText));
  if (auto* stack = findChild<QStackedWidget*>("Screens")) stack->setCurrentWidget(BlankScreen);
}

void TOrvaneForm::SetUpTableColumns(TKxGrid* grid, const TTableAccess& t) {
  grid->setUpdatesEnabled(false);
  // The grid is given the table's address and FitTableColumns reads it back from the model, so the
  // table must outlive its use there; FormClose sets the pointer to null before the document lets
  // go.
  grid->Model()->SetTable(&t);
  FitTableColumns(grid);
  grid->setUpdatesEnabled(true);
}

void TOrvaneForm::FitTableColumns(TKxGrid* grid) {
  // SetUpSizes also comes here before any table is set, when there is nothing to measure.
  const TTableAccess* t = grid->Model()->Table();
  if (!t) return;
  // The letter widths are estimates of an average font; the fonts on hand
  // decide, so a column is never narrower than its widest text.
  std::vector<int> px = grid->FitColumnPixels(*t);
  for (std::size_t c = 0; c < px.size(); ++c)
    px[c] = std::max(px[c], ColumnPixels(t->ColWidth(static_cast<std::int32_t>(c)), doc_.FontHeight,
                                         doc_.FontWidthFct));
  grid->SetColumnPixels(px);
  grid->SetRowPixels(RowPixels(doc_.FontHeight, doc_.RowHeightFact));
}

// The name is written only when a file was accepted; a cancelled dialog leaves the caller's value
// as it was.
bool TOrvaneForm::ExecuteOpenDialog(QFileDialog* dialog, std::string& name,
                                    const std::string& folder) {
  ProposeFileName(*dialog, "");
  dialog->setDirectory(DialogFolder(folder));
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  name = QStringToPath(dialog->selectedFiles().first());
  return true;
}

void TOrvaneForm::ChangeTableSize(int kind, int step) {
  if (doc_.ScreenState == 0) return;
  // At the end of a size's range nothing changed, so both grids are spared a new measurement.
  if (!StepTableSize(kind, step, doc_.FontWidthFct, doc_.FontHeight, doc_.RowHeightFact)) return;
  for (auto* b : SpinButtons) b->setEnabled(false);
  SetUpSizes();
  for (auto* b : SpinButtons) b->setEnabled(true);
}

// ============================================================================
// Contents screen
// ============================================================================

bool TOrvaneForm::BuildContentsTable(bool showScreen) {
  std::string err;
  // MakeContents must leave ContentsStale false: ShowContentsScreen calls this method while the
  // flag is set and this method calls it back, so a flag left standing would make the two call
  // each other without end.
  if (!doc_.MakeContents(err)) {
    ShowProgramError("Can't Build Contents Table", err, 10030);
    return false;
  }
  ContentsTable->Model()->MinRows = 1;
  SetUpTableColumns(ContentsTable, doc_.ContentsTab);
  // With showScreen false the table is rebuilt behind a data screen, and its grid stays idle until
  // the contents are shown.
  if (showScreen)
    ShowContentsScreen();
  else
    ContentsTable->Model()->SetLive(doc_.ScreenState == 1);
  SetUpFileMenus(true);
  return true;
}

void TOrvaneForm::ShowContentsScreen() {
  std::string err;
  if (!doc_.RefreshSets(err)) {
    ShowProgramError("Can't Show Contents", err, 0);
    return;
  }
  if (doc_.ContentsStale) {
    BuildContentsTable();
    return;
  }
  // A header that arrived while a data screen stayed open was remembered here by
  // AddIncomingHeader. It is selected now and the number cleared, so later visits keep the user's
  // own selection.
  if (pendingSelect_ > 0) {
    doc_.SetCurHeadNo(pendingSelect_);
    pendingSelect_ = 0;
  }
  ShowScreenState(1);
  Action("Contents1")->setEnabled(false);
  doc_.StatusText = doc_.FData && doc_.FData->NHeaders > 0
                   ? " Double-Click on an item to view it (or arrow keys + space bar)"
                   : " No data: use Edit..Create   or  Import..from file to create some.";
  StatusLabel->setText(MessageText(doc_.StatusText));
  if (auto* stack = findChild<QStackedWidget*>("Screens")) stack->setCurrentWidget(ContentsTable);
  ContentsTable->setVisible(true);
  ContentsTable->setEnabled(true);
  if (doc_.HeadNo >= 1 && doc_.HeadNo <= ContentsTable->Model()->rowCount())
    ContentsTable->setCurrentIndex(ContentsTable->Model()->index(doc_.HeadNo - 1, 0));
  ContentsTable->raise();
  TakeFocus(ContentsTable);
  ContentsTable->Model()->RepaintAll();
  // The data screen is taken down only after the contents have replaced it, and only when it was
  // the screen before this one.
  if (doc_.PrevScreenState == 2) ClearDataScreen();
  WidenForContentsTotals();
}

// The totals stand right-aligned after the long dimension texts: a window
// that ends before the Total column's right edge shows them as an empty
// column. It widens so far, as the screen it stands on allows.
void TOrvaneForm::WidenForContentsTotals() {
  if (!isVisible() || isMaximized() || isFullScreen() || screen() == nullptr) return;
  std::int32_t totalCol = -1;
  // The column is found by the exact heading MakeContentsTable writes, leading blank included; a
  // change of that text must be made in both places. It is absent when totals are switched off.
  for (std::int32_t c = 1; c <= doc_.ContentsTab.NCol(); ++c)
    if (doc_.ContentsTab.Cell(0, c) == " Total") totalCol = c;
  if (totalCol < 1) return;
  // the grid's column k shows the table's column k + 1
  const QHeaderView* top = ContentsTable->horizontalHeader();
  const int section = totalCol - 1;
  if (section >= top->count()) return;
  // The right edge is counted from the first column, whatever the grid's scroll position.
  const int ends = ContentsTable->verticalHeader()->width() + top->sectionPosition(section) + top->sectionSize(section);
  const int edge = 2 * ContentsTable->frameWidth() +
                   (ContentsTable->verticalScrollBar()->isVisible() ? ContentsTable->verticalScrollBar()->width() : 0);
  const int extra = ends + edge - ContentsTable->width();
  if (extra <= 0) return;
  const QRect avail = screen()->availableGeometry();
  const int frame = std::max(0, frameGeometry().width() - width());
  // The inner max keeps a window already wider than its screen from shrinking. With width 800, 150
  // more needed, 900 available and a frame of 10, the result is min(950, 890) = 890.
  const int want = std::min(width() + extra, std::max(width(), avail.width() - frame));
  if (want <= width()) return;
  resize(want, height());
  // the wider window stays on its screen
  const int right = frameGeometry().left() + want + frame;
  // QRect's right() is the last pixel inside, hence the 1. With a last pixel of 1919 and a window
  // ending at 2000, the window moves 80 to the left, but not past the screen's left edge.
  if (right > avail.right() + 1) move(std::max(avail.left(), pos().x() - (right - avail.right() - 1)), pos().y());
}

// ============================================================================
// Data screen
// ============================================================================

void TOrvaneForm::FillSliceCombos() {
  suppressComboEvents_ = true;
  const int n = std::clamp(doc_.CurHead->NDim, 0, 7);
  for (int k = 1; k <= 7; ++k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    c->setVisible(false);
    // Dimensions fill the lists from the right: a header with three of them uses lists 5, 6 and 7,
    // and the lower ones stay hidden.
    if (k < 8 - n) continue;
    QStringList items;
    for (const auto& s : SliceComboItems(*doc_.CurHead, k, doc_.ShowDimsAsNums, doc_.NumberSetElements))
      items << Latin1(s);
    // A plain string model fills a list of thousands of elements at once
    // (the combo box deletes the model it owned before).
    c->setModel(new QStringListModel(items, c));
    // ViewState holds -1 for "All", 0 for "Sum" and i for element i, so adding 1 gives the item's
    // place. A dimension below 2 has a single item and takes place 0.
    const int sel = doc_.CurHead->Dims[k] < 2 ? 0 : doc_.CurHead->ViewState[static_cast<std::size_t>(k)] + 1;
    c->setCurrentIndex(std::clamp(sel, 0, c->count() - 1));
    c->setVisible(true);
  }
  SharesCombo->setCurrentIndex(0);
  SharesCombo->setVisible(true);
  NDecCombo->setCurrentIndex(std::clamp(doc_.NDec, 0, 8));
  NDecCombo->setVisible(true);
  suppressComboEvents_ = false;
  // From here on every resize of the window lays the lists out again, including one that
  // SetSizeAggCombos makes itself.
  SliceCombosShown = true;
  TopPanel->setVisible(true);
  SetSizeAggCombos();
}

// Shares the top panel's width among the slice lists in stages: measure the texts, work out the
// room, widen the window, move the last lists to a second row, and only then shrink what still
// does not fit.
void TOrvaneForm::SetSizeAggCombos() {
  if (!doc_.CurHead) return;
  const int n = std::clamp(doc_.CurHead->NDim, 0, 7);
  // FirstActivation gives lists 1 to 7 the same font, so the first one can stand for all when
  // measuring.
  QFontMetrics fm(ComboList[1]->font());
  std::vector<int> widest;
  for (int k = 8 - n; k <= 7; ++k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    // Only the longest texts can be the widest; long lists are not measured
    // whole, and their texts are read from the list itself.
    QStringList items;
    if (auto* list = qobject_cast<QStringListModel*>(c->model()))
      items = list->stringList();
    else
      for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
    qsizetype longest = 0;
    for (const QString& t : items) longest = std::max(longest, t.size());
    int w = 0;
    // With a longest text of 12 characters, those of 9 or more are measured; a shorter text could
    // beat them only with unusually wide letters.
    for (const QString& t : items)
      if (t.size() + 3 >= longest) w = std::max(w, fm.horizontalAdvance(t));
    widest.push_back(w);
  }
  // A list's arrow and frame may take more than the 1.4 scroll-bar widths
  // allowed for them: the text then still gets its own width (and the pixel
  // the label keeps either side).
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QStyleOptionComboBox opt;
  opt.initFrom(ComboList[1]);
  opt.frame = ComboList[1]->hasFrame();
  opt.rect = QRect(0, 0, 200, std::max(ComboList[1]->height(), 20));
  // A sample box 200 wide is laid out by the style, and what its text field does not get is the
  // share of arrow and frame.
  const int chrome =
      200 - style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, ComboList[1]).width();
  // With a scroll bar of 16 the allowance is 22; a list that needs 30 for arrow and frame then
  // gets 30 + 2 - 22 = 10 more.
  const int more = std::max(0, chrome + 2 - static_cast<int>(std::lround(1.4 * sb)));
  for (int& x : widest) x += more;
  // The room is the window's width less what the rest of the panel takes as
  // laid out (a panel just shown may not have its width yet), so that the
  // lists never widen the window.
  // Lists on the second row come back first, each to its place.
  for (int k = 1; k <= 7; ++k) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    if (sliceRow2_->indexOf(c) < 0) continue;
    sliceRow2_->removeWidget(c);
    // Going up from list 1, the lower lists are already in the top row, so the computed place puts
    // each back in order.
    topRow_->insertWidget(kFirstSliceItem + k - 1, c);
  }
  auto* lay = topRow_;
  int others = 0, shown = 0;
  for (int i = 0; i < lay->count(); ++i) {
    QLayoutItem* item = lay->itemAt(i);
    QWidget* w = item->widget();
    if (!w) continue;
    // isHidden tells only of widgets hidden on purpose; a test for visible ones would skip
    // everything while the panel itself is not yet on screen.
    if (w->isHidden()) continue;
    ++shown;
    bool slice = false;
    for (int k = 1; k <= 7; ++k) slice = slice || w == ComboList[static_cast<std::size_t>(k)];
    if (!slice) others += item->sizeHint().width();
  }
  const QMargins m = lay->contentsMargins();
  int room = centralWidget()->width() - m.left() - m.right() - others - 5 -
                   std::max(0, shown - 1) * std::max(0, lay->spacing());
  // Lists that would cut their texts widen the window first, as far as the
  // screen it stands on allows; only a window as wide as that shares less.
  long long need = 0;
  // The same allowance SizeAggCombos adds, so need is the sum it will compare with the room. 1.4
  // times a whole number never ends in a half, so the two ways of rounding agree.
  for (int x : widest) need += x + static_cast<int>(std::lround(1.4 * sb));
  if (need > room && !isMaximized() && !isFullScreen() && screen() != nullptr) {
    const QRect avail = screen()->availableGeometry();
    const int frame = std::max(0, frameGeometry().width() - width());
    const int want = static_cast<int>(
        std::min<long long>(width() + (need - room), std::max(width(), avail.width() - frame)));
    if (want > width()) {
      room += want - width();
      // The minimum holds the window at this width while the lists are shown; ClearDataScreen sets
      // it back to 0.
      setMinimumWidth(want);
      resize(want, height());
      // the wider window stays on its screen
      const int right = frameGeometry().left() + want + frame;
      if (right > avail.right() + 1) move(std::max(avail.left(), pos().x() - (right - avail.right() - 1)), pos().y());
    }
  }
  // Still too narrow: the last lists take a second row, as few as let the
  // first row show its texts whole.
  std::size_t onFirst = widest.size();
  long long firstNeed = need;
  const int extra = static_cast<int>(std::lround(1.4 * sb));
  // Lists needing 100, 80 and 60 in a room of 200 make 240; dropping the last leaves 180, so two
  // stay. One list stays in the first row however narrow that is.
  while (firstNeed > room && onFirst > 1) {
    --onFirst;
    firstNeed -= widest[onFirst] + extra;
  }
  const std::vector<int> first(widest.begin(), widest.begin() + static_cast<std::ptrdiff_t>(onFirst));
  const std::vector<int> second(widest.begin() + static_cast<std::ptrdiff_t>(onFirst), widest.end());
  // The second row holds slice lists only, so nothing is taken off for other widgets.
  const int secondRoom = centralWidget()->width() - m.left() - m.right() - 5 -
                         std::max(0, static_cast<int>(second.size()) - 1) * std::max(0, sliceRow2_->spacing());
  const auto w1 = SizeAggCombos(first, sb, room);
  const auto w2 = SizeAggCombos(second, sb, secondRoom);
  for (int k = 8 - n, i = 0; k <= 7; ++k, ++i) {
    QComboBox* c = ComboList[static_cast<std::size_t>(k)];
    const auto at = static_cast<std::size_t>(i);
    if (at < onFirst) {
      c->setFixedWidth(w1[at]);
    } else {
      // Lists are moved in rising order, which keeps the header's dimensions in sequence across
      // both rows.
      topRow_->removeWidget(c);
      sliceRow2_->addWidget(c);
      c->setFixedWidth(w2[at - onFirst]);
    }
  }
  TopPanel->setFixedHeight(second.empty() ? topPanelHeight_ : 2 * topPanelHeight_);
}

void TOrvaneForm::ContentsChoose(std::int32_t n) {
  if (!doc_.FData || n < 1 || n > doc_.FData->NHeaders) return;
  // Each way out below has to end the wait first: a message shown earlier would come up over a
  // disabled window with the busy cursor still set.
  Waiting(true);
  std::string text;
  const TOrvaneDoc::THeaderView view = doc_.OpenHeader(n, text);
  // a header's own decimals show without redrawing it
  suppressComboEvents_ = true;
  NDecCombo->setCurrentIndex(std::clamp(doc_.NDec, 0, 8));
  suppressComboEvents_ = false;
  switch (view) {
    case TOrvaneDoc::THeaderView::None:
      Waiting(false);
      return;
    case TOrvaneDoc::THeaderView::Empty:
      Waiting(false);
      ShowMsg(MsgKind::Information, text, true, 65623);
      return;
    case TOrvaneDoc::THeaderView::Failed:
      Waiting(false);
      ShowProgramError("Can't Display Header Data", text, 10023);
      ShowContentsScreen();
      return;
    case TOrvaneDoc::THeaderView::Shown:
      break;
  }
  if (doc_.RealHead)
    FillSliceCombos();
  else
    TopPanel->setVisible(false);
  // This runs while the window is still busy, so its focus request is stored and takes effect with
  // the Waiting(false) that follows.
  SetDataTable(doc_.CurHead->Type);
  Waiting(false);
  DataTable->setCurrentIndex(DataTable->Model()->index(DataTable->TopRow() - 1,
                                                       DataTable->LeftCol() - 1));
}

void TOrvaneForm::SetDataTable(const std::string& type) {
  const bool oneC = type == "1C";
  // Column 1 of a "1C" table is its text and stays left-aligned. The flag is captured by value
  // because the function is called long after this method has returned.
  DataTable->Model()->RightAligned = [oneC](int c) { return !(oneC && c == 1); };
  SetUpTableColumns(DataTable, *doc_.DataTab);
  if (auto* stack = findChild<QStackedWidget*>("Screens")) stack->setCurrentWidget(DataTable);
  DataTable->setVisible(true);
  DataTable->setEnabled(true);
  // Places 8 and 9 of ViewState hold the top row and left column, so a header opens again where it
  // was left.
  if (doc_.CurHead) DataTable->ScrollToCell(doc_.CurHead->ViewState[8], doc_.CurHead->ViewState[9]);
  DataTable->raise();
  TakeFocus(DataTable);
  ShowScreenState(2);
  ContentsTable->setEnabled(false);
  Action("Contents1")->setEnabled(true);
  TransposeBtn->setText(doc_.Transposed ? "T" : "");
  SpecialViewBtn->setText(doc_.ViewStyle == 1 ? "S" : doc_.ViewStyle == 2 ? "L" : "");
  StatusLabel->setText(MessageText(doc_.StatusText));
}

void TOrvaneForm::ClearDataScreen() {
  // Closing may come here before the grids have been made.
  if (!DataTable) return;
  DataTable->setVisible(false);
  DataTable->setEnabled(false);
  TopPanel->setVisible(false);
  setMinimumWidth(0);  // only the lists shown asked for more
  for (int k = 9; k >= 1; --k)
    if (ComboList[static_cast<std::size_t>(k)]) ComboList[static_cast<std::size_t>(k)]->setVisible(false);
  // Cleared so that later resizes no longer lay out lists that are hidden.
  SliceCombosShown = false;
  doc_.ClearDataTables();
}

void TOrvaneForm::ReDrawDataTable() {
  if (!doc_.CurHead || !doc_.DataTab) return;
  Waiting(true);
  std::string err;
  const bool ok = doc_.RebuildDataTable(err);
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Create New Table", err, 10023);
    return;
  }
  // The position is read while the grid still has its old layout, as setting the new table may
  // move it, and is restored afterwards.
  const int top = DataTable->TopRow(), left = DataTable->LeftCol();
  SetUpTableColumns(DataTable, *doc_.DataTab);
  DataTable->ScrollToCell(top, left);
  doc_.ShownTab = doc_.DataTab.get();
}

void TOrvaneForm::ReAggRealTable() {
  std::string err;
  Waiting(true);
  const bool ok = doc_.ReAggregate(err);
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Aggregate Real Matrix", err, 10023);
    ShowContentsScreen();
    return;
  }
  SetDataTable(doc_.CurHead->Type);
}

void TOrvaneForm::NDecComboChange() {
  doc_.NDec = NDecCombo->currentIndex();
  // The choice is also kept in the header's own ViewState, next to its slices in places 1 to 7.
  if (doc_.CurHead) doc_.CurHead->ViewState[0] = doc_.NDec;
  BottomPanel->setFocus();
  ReDrawDataTable();
}

void TOrvaneForm::SharesComboChange() {
  doc_.SharesOpt = std::max(0, SharesCombo->currentIndex());
  BottomPanel->setFocus();
  ReDrawDataTable();
}

// Turns a choice in list k into a new table. ChooseSliceItem decides whether the choice is
// allowed; only a real change goes on to aggregate again.
void TOrvaneForm::SliceComboChange(int k) {
  if (!doc_.CurHead || !doc_.RealHead) return;
  QComboBox* c = ComboList[static_cast<std::size_t>(k)];
  std::string err;
  switch (doc_.ChooseSliceItem(k, c->currentIndex(), err)) {
    case TOrvaneDoc::TSliceChoice::Same:
      return;
    case TOrvaneDoc::TSliceChoice::TooManyDims: {
      ShowMsg(MsgKind::Error,
              "You cannot view more than 2 dimensions...\r\nAggregate another dimension first",
              true, 10024);
      suppressComboEvents_ = true;
      // The list goes back to the choice still held in ViewState; with events on, that would run
      // this handler again.
      c->setCurrentIndex(doc_.CurHead->ViewState[static_cast<std::size_t>(k)] + 1);
      suppressComboEvents_ = false;
      BottomPanel->setFocus();
      return;
    }
    case TOrvaneDoc::TSliceChoice::Failed:
      ShowProgramError("Can't Interpret Aggregation Instructions", err, 10023);
      return;
    case TOrvaneDoc::TSliceChoice::Changed:
      break;
  }
  ReAggRealTable();
  BottomPanel->setFocus();
}

void TOrvaneForm::TransposeBtnClick() {
  if (!doc_.RealHead || !doc_.CurHead) return;
  doc_.Transposed = !doc_.Transposed;
  std::string err;
  Waiting(true);
  const bool ok = doc_.BuildRealTable(err);
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Transpose Real Matrix", err, 10023);
    ShowContentsScreen();
    return;
  }
  SetDataTable(doc_.CurHead->Type);
}

QVariant TOrvaneForm::DataCellAttributes(int r, int c, int role) const {
  if (doc_.ScreenState != 2 || !doc_.DataTab) return {};
  const QModelIndex cur = DataTable->currentIndex();
  // The grid's index 0 is the table's row or column 1, since 0 holds the headings. Without a
  // current cell, -1 matches nothing.
  const int ar = cur.isValid() ? cur.row() + 1 : -1, ac = cur.isValid() ? cur.column() + 1 : -1;
  if (r == 0 || c == 0) {
    if (role == Qt::FontRole && (r == ar || c == ac)) {
      QFont f = DataTable->font();
      f.setBold(true);
      return f;
    }
    return {};
  }
  if (role == Qt::ForegroundRole) {
    const std::string s = doc_.DataTab->Cell(r, c);
    // In view style 1 a minus anywhere in the text makes the cell red. In the others only a
    // leading one does, so the exponent of 1.0E-05 does not count as negative.
    const bool neg = doc_.ViewStyle == 1 ? s.find('-') != std::string::npos : (!s.empty() && s[0] == '-');
    if (neg) return QColor(Qt::red);
    return {};
  }
  // The current cell is left without a background of its own, so the grid's selection colour
  // shows.
  if (role != Qt::BackgroundRole || (r == ar && c == ac)) return {};
  switch (doc_.CellColourOpt) {
    case 1:
      // Bands of three rows: 1 to 3 stay plain, 4 to 6 are shaded, 7 to 9 are plain again.
      if (((r - 1) / 3) % 2 == 1) return QColor(200, 200, 180);
      break;
    case 2:
      if (r == ar || c == ac) return QColor(200, 200, 200);
      break;
    case 3: {
      const std::uint32_t w = doc_.DataTab->Colour(r, c);
      // Red lies in bits 8 to 15, green in 16 to 23 and blue in 24 to 31, so 0x0000FF00 is pure
      // red. A word of 0 means no colour, not black.
      if (w != 0) return QColor((w >> 8) & 0xFF, (w >> 16) & 0xFF, (w >> 24) & 0xFF);
      break;
    }
    default:
      break;
  }
  return {};
}

// ============================================================================
// Saving and closing
// ============================================================================

void TOrvaneForm::Save1Click() {
  switch (saver_.SaveStep()) {
    case TOrvaneSaver::TSaveStep::ChooseFirst:
      SaveAs1Click();
      break;
    case TOrvaneSaver::TSaveStep::Save:
      saver_.SaveFile();
      break;
    case TOrvaneSaver::TSaveStep::Nothing:
      break;
  }
}

void TOrvaneForm::SaveAs1Click() {
  if (!doc_.FData || doc_.ReadOnlyFile) return;
  doc_.CheckDefPath();
  // The type is an index into SaveTypes: a file read from text is offered the text format first,
  // any other the header-array format.
  int type = doc_.FromTextFile ? 1 : 0, extent = 0;
  if (ChooseSaveOptions(" Choose Save Options ", saver_.SelectedHeaderName(), 65592, type, extent) !=
      QDialog::Accepted)
    return;
  saver_.SaveAs(type, extent);
}

int TOrvaneForm::ChooseSaveOptions(const std::string& caption, const std::string& headName,
                                   int help, int& type, int& extent) {
  TSaveOptForm dlg(this);
  dlg.Setup(caption, headName, help, type, extent);
  const int r = dlg.exec();
  // A cancelled dialog leaves the caller's type and extent untouched.
  if (r == QDialog::Accepted) {
    type = dlg.Type();
    extent = dlg.Extent();
  }
  return r;
}

namespace {

// The save policy's dialog: one TSaveDialog for the whole of a save, so that
// what the user typed stays in it when it comes back.
class TViewerSaveDialog : public TSaveNameDialog {
 public:
  TViewerSaveDialog(QWidget* parent, const TSaveDialogSpec& spec) : dlg_(std::make_unique<TSaveDialog>(parent)) {
    dlg_->setWindowTitle(Latin1(spec.Title));
    dlg_->setNameFilter(Latin1(spec.Filter));
    dlg_->setDirectory(DialogFolder(spec.At));
    ProposeFileName(*dlg_, spec.Name);
    dlg_->setOption(QFileDialog::DontConfirmOverwrite, !spec.AskBeforeReplacing);
    dlg_->HelpContext = spec.Help;
    dlg_->Own = spec.Own;
  }
  bool Run(std::string& chosen) override {
    if (dlg_->exec() != QDialog::Accepted || dlg_->selectedFiles().isEmpty()) return false;
    chosen = QStringToPath(dlg_->selectedFiles().first());
    return true;
  }
  // The folder changes in the same dialog object; the name the user typed is replaced only when
  // propose is true.
  void MoveTo(const std::string& path, bool propose) override {
    dlg_->setDirectory(DialogFolder(path));
    if (propose) ProposeFileName(*dlg_, ExtractFileName(path));
  }

 private:
  std::unique_ptr<TSaveDialog> dlg_;
};

}  // namespace

std::unique_ptr<TSaveNameDialog> TOrvaneForm::MakeSaveDialog(const TSaveDialogSpec& spec) {
  return std::make_unique<TViewerSaveDialog>(this, spec);
}

TOwnFiles TOrvaneForm::OwnFiles() const {
  TOwnFiles own = CallerOwnFiles ? CallerOwnFiles() : TOwnFiles{};
  // The window's own settings file joins the list even when no caller supplies one.
  own.Files.push_back(IniFileName);
  return own;
}

bool TOrvaneForm::Close1Click() {
  // The question comes before anything is taken down, so a refusal leaves the open file and its
  // screen as they were.
  if (!saver_.CanCloseOldFile()) return false;
  SetUpBlankScreen();
  return true;
}

void TOrvaneForm::closeEvent(QCloseEvent* e) {
  // An embedded window never closes by itself: the request is refused and the owner's editor, if
  // there is one, comes to the front.
  if (doc_.Embedded) {
    if (owner_) owner_->BringEditorToFront();
    e->ignore();
    return;
  }
  if (!saver_.CanCloseOldFile()) {
    e->ignore();
    return;
  }
  // Settings are written while the document still holds its values, before FormClose releases
  // them.
  if (owner_ == nullptr) DoIni(true);
  FormClose();
  e->accept();
}

void TOrvaneForm::FormClose() {
  // A second call would release the document twice; the flag lets only the first one through.
  if (closing_) return;
  closing_ = true;
  ClearDataScreen();
  if (ContentsTable) {
    ContentsTable->setUpdatesEnabled(false);
    // The grid must drop its pointer before ReleaseAll gives up the table behind it.
    ContentsTable->Model()->SetTable(nullptr);
  }
  std::string err;
  auto report = [this](const char* what, const std::string& e) {
    ShowProgramError(what, e, 10023);
  };
  // A failure here is reported and the release of the document goes on all the same.
  if (!FreeQuotes(err)) report("Can't free quote store", err);
  doc_.ReleaseAll(report);
}

// ============================================================================
// History, new files, incoming headers
// ============================================================================

void TOrvaneForm::History1Click() {
  THistoryDlg dlg(this, doc_.FData);
  dlg.exec();
}

bool TOrvaneForm::StartNewFile(const std::string& newName, const std::string& creatorText,
                               std::string& errorText) {
  SetUpBlankScreen();
  doc_.FileName = newName;
  if (!doc_.NewFile(creatorText, errorText)) {
    Waiting(false);
    QCoreApplication::processEvents();
    return false;
  }
  if (!BuildContentsTable()) {
    errorText = "Can't Build Contents Table [StartNewFile]";
    Waiting(false);
    QCoreApplication::processEvents();
    return false;
  }
  UpdateCaption();
  return true;
}

void TOrvaneForm::NewFileClick() {
  if (!saver_.CanCloseOldFile()) return;
  doc_.FromTextFile = false;
  const std::string creator = OrvaneCreatorText(doc_.CallerName);
  std::string err;
  // The session lines are added only once the new file stands; either failure leaves its text in
  // err for the one message below.
  const bool ok = StartNewFile("NoName.HAR", creator, err) && doc_.AddSessionLines(creator, err);
  if (!ok) {
    Waiting(false);
    QCoreApplication::processEvents();
    ShowProgramError("Can't create file", err, 0);
  }
}

// Takes a header from another window into the open file, starting a new file if there is none. The
// header is passed by reference so that it can remain with the caller when no file could be made.
void TOrvaneForm::AddIncomingHeader(PHeadRec& head, const std::string& fromName, bool showIt) {
  if (!head) return;
  if (doc_.ScreenState == 0 || !doc_.FData) {
    NewFileClick();
    if (!doc_.FData) return;  // the header stays with the caller
  }
  std::string name, err;
  if (!doc_.AddHeader(head, fromName, name, err)) {
    ShowProgramError("Error", err, 10023);
    return;
  }
  // A data screen that stays keeps its own header current.
  const bool keepData = doc_.ScreenState == 2 && !showIt;
  // Rebuilding the contents may change the current header, so the one on the data screen is noted
  // first and made current again by KeepHeaderCurrent.
  THeadRec* shown = keepData ? doc_.CurHead : nullptr;
  if (!BuildContentsTable(!keepData)) {
    ShowProgramError("Error", "", 0);
    return;
  }
  // The header is looked up by the name AddHeader returned, not by fromName, as the two may
  // differ.
  const std::int32_t no = FindHeaderNo(doc_.FData, name);
  if (keepData) {
    doc_.KeepHeaderCurrent(shown);
    ContentsTable->Model()->SetLive(false);
    pendingSelect_ = no;
    return;
  }
  SelectHeader(no);
  if (showIt) {
    if (isMinimized()) showNormal();
    ContentsChoose(doc_.HeadNo);
  }
}

// Reads the new file into a local record first and then clears the screen, which closes the
// earlier file. That happens after a failed read too, so the window is then blank and does not
// show the old data under the error.
bool TOrvaneForm::OpenFileForView(const std::string& given) {
  TReadFile read;
  std::string err;
  Waiting(true);
  const bool ok = doc_.ReadGivenFile(given, read, err);
  Waiting(false);
  SetUpBlankScreen();
  if (!ok) {
    ShowProgramError("Can't read file " + read.Name, err, 10030);
    return false;
  }
  // The name is copied out before read is moved into the document, after which its contents can no
  // longer be relied on.
  saver_.ResultsFileName = read.Name;
  doc_.OpenReadFile(std::move(read));
  ShowContentsScreen();
  UpdateCaption();
  return true;
}

void TOrvaneForm::OpenDroppedFile(const std::string& name) {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  // Unsaved changes are dealt with before the new file is read, because OpenFileForView closes the
  // old one without asking.
  if (!saver_.CanCloseOldFile()) return;
  // The earlier results' name belongs to that file: later saves of this one
  // ask for a name rather than write over it.
  if (OpenFileForView(name)) saver_.SavedResultsName.clear();
}

void TOrvaneForm::UpdateCaption() {
  // A window that is embedded or was started by a caller keeps the title it was given.
  if (!doc_.Embedded && doc_.CallerName.empty()) setWindowTitle(PathToQString("Orvane - " + doc_.FileName));
}

}  // namespace kx
