/*
 * Builds the results page around two table views, a contents list and a data table, and runs it
 * from the viewer state held in the main state. Opening a contents row sets the current item,
 * builds the data table from it and swaps the view; a second press on the same data cell, or the
 * Contents button, swaps back. The view mode (0 nothing, 1 contents, 2 data) decides which table
 * model gives out text, so it has to be set before a model is reloaded. The models keep references
 * to the string tables in the viewer state, so those tables are refilled in place and the models
 * are then reset. CreatePPellPage must run before the other entry points have a page to work on,
 * and ClosePPell makes it possible to create one again.
 */
#include "sensitivity/pvpage_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTableView>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "foundations/wholeends_gui.h"
#include "frontend/mainstate.h"
#include "sensitivity/sensstate.h"
#include "hardata/errdilog_gui.h"
#include "hardata/simtab_gui.h"
#include "sensitivity/pvtables.h"
#include "sensitivity/pvview.h"
#include "platform/pathname_gui.h"
#include "platform/readfile.h"

namespace kx {

namespace {

QString L1(const std::string& s) { return BytesText(s); }

const char* const kBusyText = "  WORKING - PLEASE WAIT A MOMENT.... ";

}  // namespace

// ---- sizes ------------------------------------------------------------------

TPPellMetrics PPellMetrics(std::int32_t w, std::int32_t h) {
  // Widest test first, so the first match decides the font; the unit comes from the height by
  // whole-number division. A 1024 by 768 screen fails the first test and passes the second: font
  // 18, unit 768 / 28 = 27.
  if (w > 1200) return {20, h / 32};
  if (w > 900) return {18, h / 28};
  if (w > 750) return {16, h / 23};
  return {15, h / 21};
}

// RowFactor counts tenths of the font height: font 18 with factor 13 gives 234 / 10 = 23 pixels.
std::int32_t PVRowHeight(const TPVState& pv) { return pv.FontHeight * pv.RowFactor / 10; }

// One character is added as a margin, and ColFactor counts ninths of the font height per
// character. Ten characters at font 18 and factor 6 take 11 * 18 * 6 / 9 = 132 pixels; dividing
// last keeps the rounding loss below one pixel.
std::int32_t PVColumnWidth(const TPVState& pv, std::int32_t chars) {
  return (chars + 1) * pv.FontHeight * pv.ColFactor / 9;
}

// ---- the table model ----------------------------------------------------------

TSimTabModel::TSimTabModel(const TPVState& pv, const SimTab& tab, int mode, bool labelColumn,
                           QObject* parent)
    : QAbstractTableModel(parent), pv_(pv), tab_(tab), mode_(mode), labelColumn_(labelColumn) {}

// Text and colours are given out only in this model's own view mode. The row and column counts do
// not depend on it, so in another mode the grid keeps its shape with blank cells.
bool TSimTabModel::Shown() const { return pv_.ViewMode == mode_ && !SimTabIsEmpty(tab_); }

int TSimTabModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell is asked for children, and a flat table has none. Row 0 of the
  // string table is the horizontal header, so NRow counts the body rows alone.
  if (parent.isValid() || SimTabIsEmpty(tab_)) return 0;
  return tab_.NRow;
}

int TSimTabModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || SimTabIsEmpty(tab_)) return 0;
  // String-table columns run from 0 to NCol. With a label column, column 0 moves to the vertical
  // header and NCol remain; without one, all NCol + 1 are body columns.
  return labelColumn_ ? tab_.NCol : tab_.NCol + 1;
}

QVariant TSimTabModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model indexes start at 0 and string-table rows at 1 below the header. Model cell (0, 0) is
  // string cell (1, 1) with a label column and (1, 0) without.
  const int r = index.row() + 1, c = index.column() + (labelColumn_ ? 1 : 0);
  if (role == Qt::DisplayRole) return Shown() ? L1(SimTabCell(tab_, r, c)) : QString();
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(labelColumn_ ? Qt::AlignRight | Qt::AlignVCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter);
  // The colour table may be absent, or shorter than the text table in either direction, so both
  // subscripts are checked before the cell is read. Any value but zero draws red.
  if (role == Qt::ForegroundRole && Shown() && !tab_.CellColours.IsNil() &&
      static_cast<std::size_t>(r) < tab_.CellColours.size() &&
      static_cast<std::size_t>(c) < tab_.CellColours[static_cast<std::size_t>(r)].size() &&
      tab_.CellColours[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != 0)
    return QColor(Qt::red);
  return {};
}

QVariant TSimTabModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole || !Shown()) return {};
  // Section 0 is string column 1 when column 0 holds the labels, else column 0. The vertical
  // header below takes its text from column 0, one row further down.
  if (o == Qt::Horizontal) return L1(SimTabCell(tab_, 0, section + (labelColumn_ ? 1 : 0)));
  return labelColumn_ ? L1(SimTabCell(tab_, section + 1, 0)) : QVariant();
}

// The string table changes outside the model, which gets no word of it. The reset makes the
// attached view ask again for counts, headers and cells; it also drops the view's current cell and
// selection.
void TSimTabModel::Reload() {
  beginResetModel();
  endResetModel();
}

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
  // Side by side, each arrow as large as the style needs to draw and click it:
  // stacked in a status line a third as wide as high they were slivers.
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  UpBtn = new QToolButton(this);
  UpBtn->setArrowType(Qt::UpArrow);
  DownBtn = new QToolButton(this);
  DownBtn->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {UpBtn, DownBtn}) {
    b->setFixedSize(b->minimumSizeHint());
    l->addWidget(b);
  }
  // The arrows' clicks are passed on as the widget's own signals, so the page connects to up and
  // down without touching the buttons.
  connect(UpBtn, &QToolButton::clicked, this, &TSpinButton::up);
  connect(DownBtn, &QToolButton::clicked, this, &TSpinButton::down);
}

// ---- the page -----------------------------------------------------------------

TPPell::TPPell(TMainState& state, QTableView* contentsTable, QTableView* dataTable,
               QWidget* panel1, QWidget* owner, std::int32_t screenWidth,
               std::int32_t screenHeight)
    : QObject(owner), ms(state), ContentsTable(contentsTable), DataTable(dataTable),
      Panel1(panel1), Owner(owner) {
  // A reference into the shared state: the font and factors set here are what ApplyCellFont and
  // the size functions read later, so they must be in place before the tables are set up.
  TPVState& pv = SensState(ms).PV;
  pv.ViewerFontName = TextBytes(ContentsTable->font().family());
  const TPPellMetrics m = PPellMetrics(screenWidth, screenHeight);
  pv.FontHeight = m.FontHeight;
  U = m.U;
  pv.RowFactor = 13;
  pv.ColFactor = 6;

  // A widget can hold only one layout. A vertical one already there is reused; any other kind is
  // deleted first, as the new one could not be installed beside it. Deleting a null layout does
  // nothing.
  auto* outer = qobject_cast<QVBoxLayout*>(Panel1->layout());
  if (outer == nullptr) {
    delete Panel1->layout();
    outer = new QVBoxLayout(Panel1);
  }
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  TopPanel = new QFrame(Panel1);
  TopPanel->setObjectName("TopPanel");
  TopPanel->setFrameShape(QFrame::NoFrame);
  TopPanel->setFixedHeight(U);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);

  StatusPanel = new QFrame(Panel1);
  StatusPanel->setObjectName("StatusPanel");
  StatusPanel->setFrameShape(QFrame::NoFrame);
  // Nine tenths of the unit, with text three quarters of that: U 27 gives a line of 24 pixels and
  // a font of 18. The max below keeps the pixel size at 1 or more, since Qt rejects zero.
  const int statusHeight = U * 9 / 10;
  auto* bottom = new QHBoxLayout(StatusPanel);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  StatusLabel = new QLabel(StatusPanel);
  QFont sf(L1(pv.ViewerFontName));
  sf.setPixelSize(std::max(1, statusHeight * 3 / 4));
  StatusPanel->setFont(sf);
  StatusLabel->setFont(sf);
  StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  bottom->addWidget(StatusLabel, 1);

  SolutionCombo = new QComboBox(TopPanel);
  SolutionCombo->setObjectName("SolutionCombo");
  SolutionCombo->setMaxVisibleItems(16);
  SolutionCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  SolutionCombo->setToolTip("Choose which solution to view");
  top->addWidget(SolutionCombo);
  DescriptionButton = new QPushButton("Description", TopPanel);
  DescriptionButton->setToolTip("Show description of current solution");
  DescriptionButton->setFixedWidth(6 * U);
  top->addWidget(DescriptionButton);
  ContentsButton = new QPushButton("Contents", TopPanel);
  ContentsButton->setToolTip("Click here to return to contents screen\nor just double-click on the numbers");
  ContentsButton->setFixedWidth(4 * U);
  top->addWidget(ContentsButton);
  DecimalsCombo = new QComboBox(TopPanel);
  DecimalsCombo->setObjectName("DecimalsCombo");
  // The entries are 0 to 6 in order, so the index is the number of decimals itself. Filling and
  // selecting happen before the signal is connected and so start no rebuild.
  for (int i = 0; i <= 6; ++i) DecimalsCombo->addItem(QString::number(i));
  DecimalsCombo->setCurrentIndex(pv.Decimals);
  DecimalsCombo->setToolTip("Set decimal places");
  DecimalsCombo->setFixedWidth(2 * (U - 2));
  top->addWidget(DecimalsCombo);
  FormatButton = new QPushButton("V", TopPanel);
  FormatButton->setToolTip("Change format of contents list");
  FormatButton->setFixedWidth(U);
  top->addWidget(FormatButton);
  ElementCombo = new QComboBox(TopPanel);
  ElementCombo->setObjectName("ElementCombo");
  ElementCombo->setMaxVisibleItems(16);
  ElementCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  ElementCombo->setToolTip("Select one element only");
  top->addWidget(ElementCombo);
  top->addStretch(1);

  ColumnWidthSpin = new TSpinButton(StatusPanel);
  ColumnWidthSpin->setToolTip("Change Column Width");
  RowHeightSpin = new TSpinButton(StatusPanel);
  RowHeightSpin->setToolTip("Change Row Height");
  FontHeightSpin = new TSpinButton(StatusPanel);
  FontHeightSpin->setToolTip("Change Font Height");
  bottom->setSpacing(std::max(2, U / 8));
  for (TSpinButton* s : {FontHeightSpin, RowHeightSpin, ColumnWidthSpin}) bottom->addWidget(s);
  // The arrows have a fixed size set by the style and may need more than the planned line height;
  // the larger of the two wins. The top panel's earlier height is replaced in the same way to fit
  // its combo boxes.
  StatusPanel->setFixedHeight(std::max(statusHeight, FontHeightSpin->sizeHint().height()));
  TopPanel->setFixedHeight(std::max(U, SolutionCombo->sizeHint().height()));

  // Mode 0 matches neither model, so both tables stay blank until contents or data are shown.
  SetViewMode(pv, 0);

  auto* area = new QWidget(Panel1);
  stack_ = new QStackedLayout(area);
  stack_->setStackingMode(QStackedLayout::StackOne);
  ContentsTable->setParent(area);
  DataTable->setParent(area);
  stack_->addWidget(ContentsTable);
  stack_->addWidget(DataTable);
  outer->addWidget(TopPanel);
  outer->addWidget(area, 1);
  outer->addWidget(StatusPanel);

  // The numbers 1 and 2 are the view modes in which each model shows its text. Both models refer
  // to tables inside the viewer state, which must therefore outlive them.
  ContentsModel = new TSimTabModel(pv, pv.ContentsTab, 1, false, this);
  DataModel = new TSimTabModel(pv, pv.DataTab, 2, true, this);
  ContentsTable->setModel(ContentsModel);
  DataTable->setModel(DataModel);
  for (QTableView* t : {ContentsTable, DataTable}) {
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed sections leave the row and column sizes to SizeTableToSimTab; the user changes them
    // through the spin arrows.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setShowGrid(true);
    t->setEnabled(false);
  }
  ContentsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  ContentsTable->setSelectionMode(QAbstractItemView::SingleSelection);
  ContentsTable->verticalHeader()->hide();
  DataTable->setSelectionMode(QAbstractItemView::NoSelection);
  // The label row and column answer clicks like the cells.
  DataTable->horizontalHeader()->setSectionsClickable(true);
  DataTable->verticalHeader()->setSectionsClickable(true);
  DataTable->setCornerButtonEnabled(false);
  // The model has no index for string cell (0, 0) when column 0 is the vertical header, so this
  // label laid over the table's corner shows it and takes its presses.
  DataCorner = new QLabel(DataTable);
  DataCorner->setObjectName("DataCorner");
  DataCorner->setAlignment(Qt::AlignCenter);
  ApplyCellFont();
  // Keys reach the table itself but mouse presses reach its viewport, hence a filter on each as
  // needed. The data table is also watched for resizing, which has to move the corner label.
  ContentsTable->installEventFilter(this);
  DataTable->viewport()->installEventFilter(this);
  DataTable->installEventFilter(this);
  DataCorner->installEventFilter(this);

  connect(ContentsTable, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { OpenContentsRow(i.row() + 1); });
  // Header presses are turned into string-table coordinates, with 0 for the label row or column:
  // the first column's header is (0, 1) and the first row's is (1, 0).
  connect(DataTable->horizontalHeader(), &QHeaderView::sectionPressed, this,
          [this](int c) { DataMouseDown(0, c + 1); });
  connect(DataTable->verticalHeader(), &QHeaderView::sectionPressed, this,
          [this](int r) { DataMouseDown(r + 1, 0); });
  // Combo indexes start at 0 and solutions at 1. Changes made by the fill functions are ignored
  // through filling_, and so is choosing the solution already current.
  connect(SolutionCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_ && i >= 0 && i + 1 != SensState(ms).PVStore.CurrentSol) SelectSolution(i + 1);
  });
  connect(DescriptionButton, &QPushButton::clicked, this, [this] { DescriptionClick(); });
  connect(ContentsButton, &QPushButton::clicked, this, [this] { ShowContents(); });
  connect(DecimalsCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (filling_ || i < 0) return;
    SensState(ms).PV.Decimals = i;
    BuildAndShowDataTable();
  });
  connect(FormatButton, &QPushButton::clicked, this, [this] {
    // Flips between formats 0 and 2; any other value goes to 0.
    SensState(ms).PV.ContentsFormat = SensState(ms).PV.ContentsFormat == 0 ? 2 : 0;
    RefreshContents();
  });
  connect(ElementCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!filling_) ElementChanged(i);
  });
  // The first argument picks the factor in ChangeTableSize: 1 column width, 2 font height, 3 row
  // height.
  connect(ColumnWidthSpin, &TSpinButton::up, this, [this] { ChangeTableSize(1, +1); });
  connect(ColumnWidthSpin, &TSpinButton::down, this, [this] { ChangeTableSize(1, -1); });
  connect(RowHeightSpin, &TSpinButton::up, this, [this] { ChangeTableSize(3, +1); });
  connect(RowHeightSpin, &TSpinButton::down, this, [this] { ChangeTableSize(3, -1); });
  connect(FontHeightSpin, &TSpinButton::up, this, [this] { ChangeTableSize(2, +1); });
  connect(FontHeightSpin, &TSpinButton::down, this, [this] { ChangeTableSize(2, -1); });
  connect(DataTable->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { PlaceCorner(); });

  // These stay hidden until they apply: ShowDataTable brings up the decimals and the Contents
  // button, ShowSolutionCombo the solution list.
  DecimalsCombo->hide();
  ContentsButton->hide();
  SolutionCombo->hide();
  // Registering here is what lets PPellPage find the object; the destructor takes the pointer out
  // again.
  pv.Page = this;
  pv.PageCreated = true;
}

TPPell::~TPPell() {
  // Never makes a state anew: the window's may be going away.
  if (ms.Sens && ms.Sens->PV.Page == this) ms.Sens->PV.Page = nullptr;
}

// Sets fonts only. Row heights and column widths derive from the same font height, so after a
// change the tables must also go through SizeTableToSimTab, as ChangeTableSize does by calling
// RefreshView.
void TPPell::ApplyCellFont() {
  QFont f(L1(SensState(ms).PV.ViewerFontName));
  f.setPixelSize(SensState(ms).PV.FontHeight);
  for (QTableView* t : {ContentsTable, DataTable}) {
    t->setFont(f);
    t->horizontalHeader()->setFont(f);
    t->verticalHeader()->setFont(f);
  }
  DataCorner->setFont(f);
}

// The corner spans the vertical header's width and the horizontal header's height, inside the
// table's frame. It has to be placed again whenever either header or the table changes size, and
// raised to stay above the headers.
void TPPell::PlaceCorner() {
  const int w = DataTable->verticalHeader()->isVisible() ? DataTable->verticalHeader()->width() : 0;
  const int h = DataTable->horizontalHeader()->height();
  const int fw = DataTable->frameWidth();
  DataCorner->setGeometry(fw, fw, w, h);
  DataCorner->raise();
}

// Painting is held off while the sizes change one by one. The model is reloaded first because
// widths can only be given to columns the view already knows of.
void TPPell::SizeTableToSimTab(QTableView* table, const SimTab& tab, bool labelColumn) {
  table->setUpdatesEnabled(false);
  table->setEnabled(false);
  if (table == ContentsTable)
    ContentsModel->Reload();
  else
    DataModel->Reload();
  const TPVState& pv = SensState(ms).PV;
  SetTableRowPixels(table, PVRowHeight(pv));
  // Without this the style's own minimum section size could widen narrow columns beyond the
  // computed width.
  table->horizontalHeader()->setMinimumSectionSize(1);
  if (!SimTabIsEmpty(tab)) {
    // The loop includes NCol, as string columns count from 0. A column with no stored width is
    // sized for one character.
    for (std::int32_t i = 0; i <= tab.NCol; ++i) {
      const std::int32_t chars =
          static_cast<std::size_t>(i) < tab.ColWidths.size() ? tab.ColWidths[static_cast<std::size_t>(i)] : 1;
      const int w = PVColumnWidth(pv, chars);
      // String column 0 sizes the vertical header when it holds labels, and the others move down
      // by one: string column 3 is then view column 2.
      if (labelColumn && i == 0)
        table->verticalHeader()->setFixedWidth(w);
      else
        table->setColumnWidth(labelColumn ? i - 1 : i, w);
    }
  }
  if (labelColumn) {
    DataCorner->setText(L1(SimTabCell(tab, 0, 0)));
    PlaceCorner();
  }
  table->viewport()->update();
  // The table ends up enabled whatever it was before; a caller resizing a table that is out of
  // view has to disable it again, as RefreshView does.
  table->setEnabled(true);
  table->setUpdatesEnabled(true);
}

// The text is also stored, because the label is overwritten for a while by the busy text, cell
// names and size figures and is restored from the stored copy.
void TPPell::SetViewerStatus(const std::string& text) {
  StatusLabel->setText(L1(text));
  SensState(ms).PV.ViewerStatus = text;
}

std::string TPPell::StatusText() const { return TextBytes(StatusLabel->text()); }

// Calls must come in pairs, since Qt stacks override cursors. Events are processed before the work
// starts so that the busy text gets painted. Focus is held before the panel is disabled, which
// would lose it, and returned only once the panel is enabled, as a disabled widget cannot take it.
// Switching off shows the stored status, including one set during the work.
void TPPell::SetViewerBusy(bool on) {
  if (on) {
    StatusLabel->setText(kBusyText);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    busyFocus_.Hold(Panel1);
    Panel1->setEnabled(false);
  } else {
    Panel1->setEnabled(true);
    busyFocus_.Return();
    QApplication::restoreOverrideCursor();
    StatusLabel->setText(L1(SensState(ms).PV.ViewerStatus));
  }
}

void TPPell::Busy(bool on) { SetViewerBusy(on); }

void TPPell::Pump() { QApplication::processEvents(); }

void TPPell::SizeContentsTable() { SizeTableToSimTab(ContentsTable, SensState(ms).PV.ContentsTab, false); }

void TPPell::ShowContents() {
  stack_->setCurrentWidget(ContentsTable);
  ContentsTable->setEnabled(true);
  DecimalsCombo->hide();
  ContentsButton->hide();
  FormatButton->show();
  // The mode goes first: reloading before it would read blank cells. The table must likewise be
  // enabled and in front before RefocusPVTable, which skips a disabled or hidden one.
  SetViewMode(SensState(ms).PV, 1);
  ContentsModel->Reload();
  RefocusPVTable();
  SetViewerStatus(kContentsStatus);
}

void TPPell::ShowDataTable(const std::string& status) {
  SizeTableToSimTab(DataTable, SensState(ms).PV.DataTab, true);
  stack_->setCurrentWidget(DataTable);
  DataTable->setEnabled(true);
  DataTable->viewport()->update();
  SetViewerStatus(" " + status);
  DecimalsCombo->show();
  DescriptionButton->show();
  ContentsButton->show();
  FormatButton->hide();
  ContentsTable->setEnabled(false);
  // No cell has negative coordinates, so the first press in a newly shown table cannot count as a
  // second press on the same cell.
  SensState(ms).PV.LastCellRow = -3;
  SensState(ms).PV.LastCellCol = -3;
}

void TPPell::BuildAndShowDataTable() {
  SetViewerBusy(true);
  std::string status, err;
  // The mode changes only after a successful build, so a failure leaves the view as it was. Busy
  // ends before the focus call, because the disabled panel could not take focus, and before the
  // error box, so that it opens with the normal cursor.
  if (BuildDataTable(SensState(ms).PVStore, SensState(ms).PV, status, err)) {
    SetViewMode(SensState(ms).PV, 2);
    ShowDataTable(status);
    DataModel->Reload();
    SetViewerBusy(false);
    RefocusPVTable();
  } else {
    SetViewerBusy(false);
    ShowMsg(MsgKind::Error, "Program Error, message is:\r\n" + err + "[BuildAndShowDataTable]");
  }
}

void TPPell::RebuildContents() {
  std::string err;
  // The filtered list relies on the positions found by SetFilterPositions, so FillElementCombo or
  // ElementChanged must have run for the current solution and element first. The table is resized
  // even after an error.
  const bool ok = SensState(ms).PV.ElmFiltered ? MakeFilteredContentsList(SensState(ms).PVStore, SensState(ms).PV, err)
                                    : MakeContentsList(SensState(ms).PVStore, SensState(ms).PV, err);
  if (!ok) ShowMsg(MsgKind::Error, "Program Error, message is:\r\n" + err);
  SizeContentsTable();
}

void TPPell::RefreshContents() {
  RebuildContents();
  ShowContents();
}

void TPPell::RefreshView() {
  // In data view the contents list is rebuilt as well, so that it is up to date on return; its
  // resizing enables the hidden table, which is then disabled again. In mode 0 nothing happens.
  if (SensState(ms).PV.ViewMode == 2) {
    BuildAndShowDataTable();
    RebuildContents();
    ContentsTable->setEnabled(false);
  } else if (SensState(ms).PV.ViewMode == 1) {
    RefreshContents();
  }
}

void TPPell::SelectSolution(std::int32_t n) {
  // The order matters: the element list and filter positions are taken from the current solution,
  // and the refresh uses both. The combo is set last under filling_, so a call from code does not
  // select the solution a second time.
  SensState(ms).PVStore.CurrentSol = n;
  FillElementCombo();
  RefreshView();
  filling_ = true;
  SolutionCombo->setCurrentIndex(n - 1);
  filling_ = false;
}

void TPPell::FillSolutionCombo() {
  // Clearing and adding items make the combo signal index changes, which filling_ keeps from being
  // taken as the user's choice. A CurrentSol of 0 gives index -1, no selection.
  filling_ = true;
  SolutionCombo->clear();
  for (std::int32_t n = 1; n <= SensState(ms).PVStore.Nsol; ++n)
    SolutionCombo->addItem(QString::number(n) + " " + L1(SensState(ms).PVStore.Sol[static_cast<std::size_t>(n)]->SolLabel));
  SolutionCombo->setCurrentIndex(SensState(ms).PVStore.CurrentSol - 1);
  filling_ = false;
}

void TPPell::ShowSolutionCombo(bool show) { SolutionCombo->setVisible(show); }

void TPPell::FillElementCombo() {
  TSolStore& st = SensState(ms).PVStore;
  filling_ = true;
  ElementCombo->setUpdatesEnabled(false);
  ElementCombo->clear();
  QStringList names;
  // With no valid current solution the list holds "Everything" alone. Element names are stored
  // from index 1.
  if (st.CurrentSol >= 1 && st.CurrentSol <= st.Nsol) {
    const TSolution& sol = *st.Sol[static_cast<std::size_t>(st.CurrentSol)];
    for (std::int32_t i = 1; i <= sol.ElmCount; ++i) names << L1(sol.ElmNames[static_cast<std::size_t>(i)]);
  }
  // Case is ignored, and names that differ only in case keep the solution's order. "Everything" is
  // added after sorting so that it stays at index 0, which ElementChanged takes as no filter.
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  ElementCombo->addItem("Everything");
  ElementCombo->addItems(names);
  ElementCombo->setCurrentIndex(0);
  // An active filter survives a change of solution if the new one has the element, and its
  // positions are then found afresh; otherwise it is dropped. The test is above 0 because index 0
  // is "Everything".
  if (SensState(ms).PV.ElmFiltered) {
    const int at = ElementCombo->findText(L1(SensState(ms).PV.FilterElement), Qt::MatchFixedString);
    if (at > 0) {
      ElementCombo->setCurrentIndex(at);
      SetFilterPositions(st, SensState(ms).PV.FilterElement);
    } else {
      SensState(ms).PV.ElmFiltered = false;
    }
  }
  ElementCombo->setUpdatesEnabled(true);
  ElementCombo->show();
  filling_ = false;
}

void TPPell::ElementChanged(int index) {
  // Going from one element to another keeps the current view and rebuilds it. Switching the filter
  // on or off leads back to the contents list, and choosing no filter when there was none does
  // nothing.
  const bool was = SensState(ms).PV.ElmFiltered;
  SensState(ms).PV.ElmFiltered = index > 0;
  if (SensState(ms).PV.ElmFiltered) {
    SensState(ms).PV.FilterElement = TextBytes(ElementCombo->itemText(index)).substr(0, 255);
    SetFilterPositions(SensState(ms).PVStore, SensState(ms).PV.FilterElement);
    if (was)
      RefreshView();
    else
      RefreshContents();
  } else if (was) {
    RefreshContents();
  }
}

// Each factor stays within its limits: column 4 to 16, font 7 to 40, row 10 to 35. One step up
// from column factor 6 widens a ten-character column at font 18 from 132 to 154 pixels.
void TPPell::ChangeTableSize(int kind, int step) {
  TPVState& pv = SensState(ms).PV;
  if (pv.ViewMode == 0) return;
  auto bound = [](std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::clamp(v, lo, hi); };
  if (kind == 1) pv.ColFactor = bound(pv.ColFactor + step, 4, 16);
  if (kind == 2) pv.FontHeight = bound(pv.FontHeight + step, 7, 40);
  if (kind == 3) pv.RowFactor = bound(pv.RowFactor + step, 10, 35);
  // The refresh can process waiting events, so the arrows are disabled to keep a further click
  // from starting a second resize inside this one.
  for (TSpinButton* s : {ColumnWidthSpin, RowHeightSpin, FontHeightSpin}) s->setEnabled(false);
  ContentsTable->setUpdatesEnabled(false);
  DataTable->setUpdatesEnabled(false);
  ApplyCellFont();
  RefreshView();
  // Written after the refresh, which sets the status itself, and straight to the label, so the
  // stored status is kept and comes back with the next press on the data table.
  StatusLabel->setText(" " + QString::number(pv.FontHeight) + " " + QString::number(pv.RowFactor) +
                       " " + QString::number(pv.ColFactor));
  ContentsTable->setUpdatesEnabled(true);
  DataTable->setUpdatesEnabled(true);
  for (TSpinButton* s : {ColumnWidthSpin, RowHeightSpin, FontHeightSpin}) s->setEnabled(true);
}

void TPPell::RefocusPVTable() {
  if (!SensState(ms).PV.ResultsPageShowing) return;
  // Waiting events run before the mode is read, so the table is chosen by the state they leave
  // behind.
  QApplication::processEvents();
  QTableView* t = SensState(ms).PV.ViewMode == 1 ? ContentsTable : SensState(ms).PV.ViewMode == 2 ? DataTable : nullptr;
  if (t != nullptr && t->isEnabled() && t->isVisible()) t->setFocus();
}

// Takes a string-table row, 1 for the first below the header. Kind is read only after
// GetContentsItem has been called for the row; kind 0 opens nothing and kind 5 is refused with a
// message.
void TPPell::OpenContentsRow(std::int32_t row) {
  if (SensState(ms).PV.ViewMode != 1) return;
  GetContentsItem(SensState(ms).PV, row);
  const ContentsItemType kind = SensState(ms).PV.CurrentItem.Kind;
  if (kind == 0) return;
  if (kind == 5) {
    ShowMsg(MsgKind::Error,
            "Sorry, you cannot view a 3-D matrix unless filtering on a particular element name");
    return;
  }
  DataTable->scrollToTop();
  DataTable->horizontalScrollBar()->setValue(0);
  DataTable->setCurrentIndex(DataModel->index(0, 0));
  BuildAndShowDataTable();
}

void TPPell::DataMouseDown(std::int32_t row, std::int32_t col) {
  TPVState& pv = SensState(ms).PV;
  // Removes a name or size figures left on the line by an earlier action, even if the press itself
  // leads nowhere.
  StatusLabel->setText(L1(pv.ViewerStatus));
  if (pv.ViewMode != 2 || SimTabIsEmpty(pv.DataTab)) return;
  if (row < 0 || col < 0 || row > pv.DataTab.NRow || col > pv.DataTab.NCol) return;
  // A press on the row label (3, 0) makes model cell (2, 0) current, its column held at 0. Header
  // presses leave the current cell alone.
  if (row != 0) DataTable->setCurrentIndex(DataModel->index(row - 1, std::max(0, col - 1)));
  // Two presses in a row on the same cell go back to the contents. The position is recorded before
  // the corner is turned away below, so this works for the corner too.
  if (row == pv.LastCellRow && col == pv.LastCellCol) {
    ShowContents();
    return;
  }
  pv.LastCellRow = row;
  pv.LastCellCol = col;
  if (row == 0 && col == 0) return;
  const ContentsItemType kind = pv.CurrentItem.Kind;
  std::string label;
  // For kinds 1 and 6 the name looked up stands in the row's label, for 3 and 8 in the column's
  // heading. Other kinds have no name to show.
  if (kind == 1 || kind == 6)
    label = SimTabCell(pv.DataTab, row, 0);
  else if (kind == 3 || kind == 8)
    label = SimTabCell(pv.DataTab, 0, col);
  else
    return;
  // An index in brackets is cut off before the lookup, so "ABC[2]" is sought as "ABC". A label
  // that starts with a bracket is left whole.
  const std::size_t br = label.find('[');
  if (br != std::string::npos && br > 0) label.resize(br);
  const std::int32_t p = PlanIndexOf(SensState(ms).PVStore, label);
  const THeadRec* h = p > 0 ? PlanHeader(SensState(ms).PVStore, p, SensState(ms).PVStore.CurrentSol) : nullptr;
  if (h != nullptr) StatusLabel->setText(L1(" " + h->ShortLabel + ":  " + h->LongName));
}

// Leaves the view mode and the string tables alone, so cells turn blank only if the caller has
// already set mode 0 or emptied the tables. The corner is cleared here because it is not part of
// the model.
void TPPell::ShowNothing() {
  ContentsModel->Reload();
  DataModel->Reload();
  DataCorner->clear();
  ContentsTable->setEnabled(false);
  DataTable->setEnabled(false);
  stack_->setCurrentWidget(ContentsTable);
}

void TPPell::DescriptionClick() { ShowMsg(MsgKind::Information, SolutionDescriptionText(ms)); }

// Returning true keeps the event from the widget: the space bar does not reach the contents table,
// and a press on a data cell is not handled by the view, which is why DataMouseDown sets the
// current cell. A resize is passed on after the corner has been placed.
bool TPPell::eventFilter(QObject* o, QEvent* e) {
  if (o == ContentsTable && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
    const QModelIndex i = ContentsTable->currentIndex();
    if (i.isValid()) OpenContentsRow(i.row() + 1);
    return true;
  }
  if (o == DataTable->viewport() && e->type() == QEvent::MouseButtonPress) {
    const QModelIndex i = DataTable->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i.isValid()) DataMouseDown(i.row() + 1, i.column() + 1);
    return true;
  }
  if (o == DataCorner && e->type() == QEvent::MouseButtonPress) {
    DataMouseDown(0, 0);
    return true;
  }
  if (o == DataTable && e->type() == QEvent::Resize) PlaceCorner();
  return QObject::eventFilter(o, e);
}

// ---- the main window's entry points -------------------------------------------------

void CreatePPellPage(TMainState& ms, QTableView* ContentsTable, QTableView* DataTable,
                     QWidget* Panel1, QWidget* Owner, std::int32_t screenWidth,
                     std::int32_t screenHeight) {
  if (SensState(ms).PV.PageCreated) return;
  if (screenWidth <= 0 || screenHeight <= 0) {
    const QScreen* s = QGuiApplication::primaryScreen();
    screenWidth = s != nullptr ? s->size().width() : 1024;
    screenHeight = s != nullptr ? s->size().height() : 768;
  }
  // The pointer is not kept here: the constructor registers the page in the viewer state and makes
  // it a child of Owner, which deletes it unless ClosePPell has done so before.
  new TPPell(ms, ContentsTable, DataTable, Panel1, Owner, screenWidth, screenHeight);
  std::string err;
  if (!InitPlan(SensState(ms).PVStore, err)) ShowMsg(MsgKind::Error, "Error: " + err);
}

TPPell* PPellPage(TMainState& ms) { return dynamic_cast<TPPell*>(SensState(ms).PV.Page); }

void ClosePPell(TMainState& ms) {
  std::string err;
  // The plan is released first, so a failure returns with the page still registered and usable.
  // Clearing PageCreated at the end lets CreatePPellPage build a new page.
  if (!Freeplan(SensState(ms).PVStore, err)) {
    ShowMsg(MsgKind::Error, "Error: " + err);
    return;
  }
  delete PPellPage(ms);
  SensState(ms).PV.Page = nullptr;
  SensState(ms).PV.PageCreated = false;
}

void RefocusPVTable(TMainState& ms) {
  if (TPPell* p = PPellPage(ms)) p->RefocusPVTable();
}

bool CopyPVTable(TMainState& ms, std::string& ErrorText) {
  // Copies whichever table is in view, labels included; in mode 0 or with no current table it
  // fails with a text for the caller to show.
  if (SensState(ms).PV.ViewMode == 0 || SensState(ms).PV.CurrentViewTable == nullptr) {
    ErrorText = "Nothing to copy";
    return false;
  }
  return CopySimTabToClipboard(*SensState(ms).PV.CurrentViewTable, kSimTabWithLabels, ErrorText);
}

bool LoadFileIntoEditor(const std::string& FileName, QPlainTextEdit* Editor, std::string& ErrorText) {
  // A negative size stands for a missing file. This check, the empty one and a failed read all
  // return before the editor is touched, so its old text remains.
  const std::int64_t size = GetFileSizeBytes(FileName);
  if (size < 0) {
    ErrorText = FileName + " does not exist.";
    return false;
  }
  if (size == 0) {
    ErrorText = FileName + " is empty.";
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(FileName, bytes)) {
    ErrorText = FileName + " does not exist.";
    return false;
  }
  Editor->setPlainText(BytesText(bytes));
  const int lines = Editor->document()->isEmpty() ? 0 : Editor->blockCount();
  if (lines == 0) {
    ErrorText = FileName + " is empty.";
    return false;
  }
  Editor->setVisible(true);
  // Making the editor visible does not show it while a parent is hidden, so focus is given only if
  // it can really be seen.
  if (Editor->isVisible()) Editor->setFocus();
  // Line count - 1 (1-based); a one-line file has no such line: its first then.
  const int target = std::max(1, lines - 1);
  // Blocks count from 0, hence the second subtraction: ten lines give target 9, block 8. Text
  // ending in a line break has an empty last block, so the cursor lands on the last line with text
  // before it.
  QTextCursor c(Editor->document()->findBlockByNumber(target - 1));
  c.movePosition(QTextCursor::StartOfBlock);
  Editor->setTextCursor(c);
  return true;
}

void ShowProgramErrorCode(const std::string& Message, const std::string& CodeText, int HelpContext) {
  ShowErrorDialog(Message + "\r\nProgram Error Code was:\r\n" + CodeText, HelpContext);
}

}  // namespace kx
