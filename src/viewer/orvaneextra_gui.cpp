// The viewer window's outputs (copy, CSV export, print, the batch text),
// pasting, search, options, special views and the data grid's mouse. They
// use the screens (orvane1_gui.cpp), which never call them: the menus that
// do are wired in orvanewire_gui.cpp.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QPrinter>

#include <charconv>
#include <cmath>

#include "foundations/msgsink.h"
#include "foundations/bytetext_gui.h"
#include "hardata/simtab_gui.h"
#include "platform/inifile.h"
#include "platform/outputcheck.h"
#include "viewer/exportdlg_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanegrid_gui.h"
#include "viewer/paste.h"
#include "viewer/options1_gui.h"
#include "viewer/paste_gui.h"
#include "viewer/vldcode.h"
#include "viewer/vldcode_gui.h"
#include "viewer/sparsdlg.h"
#include "viewer/sparsdlg_gui.h"
#include "hardata/chartshr_gui.h"
#include "hardata/simtabform.h"
#include "viewer/searchit_gui.h"
#include "viewer/taboutput.h"

namespace kx {

// The commands read what is on screen from doc_, where ScreenState 2 stands for the data grid and
// ShownTab is the table that copy, print and save work on. Longer work runs between Waiting(true)
// and Waiting(false); a failure comes back as false with its reason in err, and the message is
// shown once the wait has ended. Pasted values go into doc_ first and the grid is brought up to
// date from it. Mouse presses on the data grid reach DataTableMouseDown through a filter that
// BuildDataTableActions installs, so that method has to run before the headings can copy or chart.
void TOrvaneForm::Export_CopyClick() {
  if (doc_.ShownTab == nullptr) return;
  std::string text, err;
  bool ok = false;
  Waiting(true);
  RunWhileWaiting([&] { ok = TableAsTabText(*doc_.ShownTab, ExportFlags(doc_.ExportOpts), text, err); });
  if (ok) ok = PutTextOnClipboard(text, err);
  Waiting(false);
  if (!ok) ShowProgramError("Could not Complete Copy Operation", err, 10023);
}

void TOrvaneForm::Export_SaveClick() { saver_.SaveShownTable(); }

void TOrvaneForm::CopyOptions1Click() { ChooseCopyOptions(doc_.ExportOpts, 8388971, this); }

void TOrvaneForm::Export1Click() {
  Action("CopyOptions1")->setText(BytesText(CopyOptionsCaption(doc_.ExportOpts)));
}

// Applies PrintOrientation and doc_.PrintFontSize to the printer itself, so a caller sets both
// first, as File_PrintClick does from its dialog. The heading takes the time of the call.
bool TOrvaneForm::PrintShownTable(QPrinter& printer, std::string& err) {
  if (doc_.ShownTab == nullptr) {
    err = "Nothing to print";
    return false;
  }
  printer.setDocName("Orvane Printout");
  printer.setPageOrientation(PrintOrientation == 1 ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
  const QFont font = PrintFont(ContentsTable->font(), doc_.PrintFontSize);
  const std::string title = doc_.ScreenState == 2 ? doc_.StatusText : std::string("Contents List");
  const std::string heading =
      "Orvane Printout from " + doc_.FileName + ", " +
      TextBytes(QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss"));
  Waiting(true);
  const bool ok = PrintTable(printer, font, *doc_.ShownTab, heading, title, err);
  Waiting(false);
  return ok;
}

void TOrvaneForm::File_PrintClick() {
  if (doc_.ShownTab == nullptr) return;
  // The printer is made at the first print and kept, so later prints hand the same one to the
  // dialog.
  if (!Printer) Printer = std::make_shared<QPrinter>();
  TPrntDlg d(Printer.get(), 10040, this);
  d.OrientGroup->button(PrintOrientation == 1 ? 1 : 0)->setChecked(true);
  d.PointSize->setValue(doc_.PrintFontSize);
  if (d.exec() != QDialog::Accepted) return;
  // checkedId gives -1 when no button is checked; whatever is not 1 becomes 0, which prints as
  // portrait. A cancelled dialog has returned above, leaving the orientation and font size as they
  // were.
  PrintOrientation = d.OrientGroup->checkedId() == 1 ? 1 : 0;
  doc_.PrintFontSize = d.PointSize->value();
  std::string err;
  // err is empty when the user chose not to replace the file
  if (!PrintShownTable(*Printer, err) && !err.empty()) ShowMsgTraced(MsgKind::Error, "Printing Error\r\n" + err, true, 10023);
}

// Writes the shown table to a file as tab text, after switching to the decimals that format asks
// for. A negative result from NDecOfFormatText leaves the present decimals alone. The new setting
// is not put back afterwards, even when the save fails.
bool TOrvaneForm::SaveDisplayAsText(const std::string& format, const std::string& fileName,
                                    std::string& err) {
  const int nd = NDecOfFormatText(format);
  if (nd >= 0) {
    doc_.NDec = nd;
    if (doc_.ScreenState == 2 && doc_.CurHead) {
      doc_.CurHead->ViewState[0] = doc_.NDec;
      if (NDecCombo->currentIndex() != doc_.NDec) {
        // setCurrentIndex would signal a change as if the user had picked it; with the signals
        // blocked, the only redraw is the one below.
        const QSignalBlocker block(NDecCombo);
        NDecCombo->setCurrentIndex(doc_.NDec);
      }
      // The redraw comes before the text is made, because the text is taken from the shown table
      // and must carry the new decimals.
      ReDrawDataTable();
    }
  }
  if (doc_.ShownTab == nullptr) {
    err = "no table is shown";
    return false;
  }
  std::string text;
  // The file is touched only once the text has been made in full, so a failed conversion leaves an
  // existing file as it was.
  return TableAsTabText(*doc_.ShownTab, ExportFlags(doc_.ExportOpts), text, err) &&
         ReplaceFileContents(fileName, text, err);
}

// ---- pasting -------------------------------------------------------------------

namespace {

// A null header gives false, the same answer as an ordinary name, so callers test the header for
// null separately.
bool XXName(const THeadRec* h) { return h && h->Name.rfind("XX", 0) == 0; }

}  // namespace

void TOrvaneForm::Import1Click() {
  // Paste is offered only for a writable file in the plain data view: no shares, no special view,
  // not transposed, and no header whose name starts with XX. PasteClick relies on this for the
  // conditions it does not test again.
  pasteEnabled_ = !doc_.ReadOnlyFile && doc_.ScreenState == 2 && doc_.CurHead && doc_.SharesOpt == 0 &&
                  doc_.ViewStyle == 0 && !doc_.Transposed && !XXName(doc_.CurHead);
  Action("PastetoScreenfromClipboard1")->setEnabled(pasteEnabled_);
}

// Reads a matrix that must match the screen, or match it lying on its side: for a screen of 3 rows
// and 2 columns, a clipboard of 2 rows and 3 columns is transposed and turned becomes true. A
// square matrix fits at the first test and is never turned. Both clip and turned may be null. On a
// size mismatch mat is emptied and the user has been told, so callers just return.
bool TOrvaneForm::GetRealFromClipBoard(TMat2& mat, std::int32_t rows, std::int32_t cols,
                                       std::string* clip, bool* turned) {
  std::string text, err;
  std::int32_t r = 0, c = 0;
  if (!GetClipboardText(text, err, this) || !PasteRealMatrix(text, mat, r, c, err)) {
    // An empty err means there is nothing to tell the user, and the paste ends quietly.
    if (!err.empty()) ShowMsg(MsgKind::Error, "Paste Error: " + WithoutRoutineNames(err), true, 83761);
    return false;
  }
  if (clip) *clip = text;
  if (turned) *turned = false;
  if (r == rows && c == cols) return true;
  if (r == cols && c == rows && TransposeMat2(mat, r, c, err)) {
    if (turned) *turned = true;
    return true;
  }
  mat.Reset();
  ShowMsg(MsgKind::Error,
          "Size mismatch:\r\nClipboard has " + std::to_string(r) + " rows " + std::to_string(c) +
              " columns\r\nScreen has " + std::to_string(rows) + " rows " + std::to_string(cols) +
              " columns",
          true, 83761);
  return false;
}

// Accepts one row or one column of exactly count strings: for 4 strings, 4 by 1 and 1 by 4 both
// fit, while 2 by 2 is refused. The result is emptied first, so it holds nothing when false is
// returned.
bool TOrvaneForm::GetStringsFromClipBoard(std::vector<std::string>& out, std::int32_t count,
                                          std::int32_t length) {
  out.clear();
  std::string text, err;
  std::int32_t lastRow = -1, lastCol = -1;
  TStringMatrix t;
  if (!GetClipboardText(text, err, this) || !PasteStringMatrix(text, lastRow, lastCol, t, err)) {
    if (!err.empty()) ShowMsg(MsgKind::Error, "Paste Error: " + WithoutRoutineNames(err), true, 10049);
    return false;
  }
  // The reader gives the last indexes, counted from 0, not the sizes: a lastRow of 3 means 4 rows.
  const std::int32_t rows = lastRow + 1, cols = lastCol + 1;
  if (rows > 1 && cols > 1) {
    ShowMsg(MsgKind::Error,
            "Size mismatch:\r\nClipboard has string matrix " + std::to_string(rows) + " rows " +
                std::to_string(cols) + " columns\r\nScreen has vector of " +
                std::to_string(count) + " strings",
            true, 10049);
    return false;
  }
  // The length counts bytes: with a length of 12, a text of 15 bytes keeps its first 12. A
  // negative length means no limit.
  const auto cut = [length](std::string s) {
    if (length >= 0 && s.size() > static_cast<std::size_t>(length))
      s.resize(static_cast<std::size_t>(length));
    return s;
  };
  if (cols == 1 && rows == count) {
    for (const auto& row : t) out.push_back(cut(row[0]));
    return true;
  }
  if (rows == 1 && cols == count) {
    for (const auto& cell : t[0]) out.push_back(cut(cell));
    return true;
  }
  // The count is taken along the longer side, so 1 row of 5 columns and 5 rows of 1 column are
  // both reported as 5 strings.
  ShowMsg(MsgKind::Error,
          "Size mismatch:\r\nClipboard has " + std::to_string(rows == 1 ? cols : rows) +
              " strings\r\nScreen has " + std::to_string(count) + " strings",
          true, 10049);
  return false;
}

// The header's type picks the reader: RE and RL take a real matrix, 2I an integer matrix and 1C a
// list of strings. Other types ignore the command.
void TOrvaneForm::PasteClick() {
  if (doc_.ScreenState != 2 || !doc_.CurHead || XXName(doc_.CurHead)) return;
  const std::string& type = doc_.CurHead->Type;
  if (type == "RE" || type == "RL") PasteReal();
  else if (type == "2I") PasteInteger();
  else if (type == "1C") PasteString();
}

void TOrvaneForm::PasteReal() {
  if (doc_.SliceHasSubtotal()) {
    ShowMsg(MsgKind::Error, "You cannot paste into a subtotal", true, 10049);
    return;
  }
  TMat2 mat;
  // The clipboard has to match the slice on screen, not the whole header, since only that slice is
  // replaced.
  if (!GetRealFromClipBoard(mat, doc_.SliceRows, doc_.SliceCols)) return;
  std::string err;
  if (!doc_.PasteSlice(mat, err)) {
    ShowProgramError("Program Error", err, 10023);
    return;
  }
  ReAggRealTable();
}

// The clipboard is read as real numbers first and then converted, so a number too large for an
// integer is caught by PasteIntegers, which gives back its row and column.
void TOrvaneForm::PasteInteger() {
  TMat2 mat;
  std::string clip;
  bool turned = false;
  if (!GetRealFromClipBoard(mat, doc_.CurHead->NRows, doc_.CurHead->NCols, &clip, &turned)) return;
  std::int32_t r = 0, c = 0;
  if (!doc_.PasteIntegers(mat, r, c)) {
    // The position is given in the screen's order, but the quoted text is looked up in the
    // clipboard as it was copied. After a transposed paste, screen row 2, column 5 is clipboard
    // row 5, column 2, hence the swapped arguments.
    ShowMsg(MsgKind::Error,
            "Paste Error: the value in row " + std::to_string(r) + ", column " + std::to_string(c) +
                " is outside the integer range: " +
                (turned ? PastedCellText(clip, c, r) : PastedCellText(clip, r, c)),
            true, 83761);
    return;
  }
  ReDrawDataTable();
}

void TOrvaneForm::PasteString() {
  std::vector<std::string> strings;
  if (!GetStringsFromClipBoard(strings, doc_.CurHead->NStrings, doc_.CurHead->StringLength)) return;
  doc_.PasteStrings(strings);
  ReDrawDataTable();
}

// ---- search -------------------------------------------------------------------

void TOrvaneForm::Search1Click() {
  if (doc_.ScreenState == 0) return;
  TsearchitDlg d(doc_.SearchString, this, doc_.SearchBeyondBytes);
  const bool ok = d.exec() == QDialog::Accepted;
  // The dialog's text and flag are taken back on Cancel too; only the search itself waits for OK.
  doc_.SearchString = d.SearchString;
  doc_.SearchBeyondBytes = d.BeyondBytes;
  if (ok) SearchAgain1Click();
}

void TOrvaneForm::SearchAgain1Click() {
  if (doc_.ScreenState == 0) return;
  TKxGrid* grid = doc_.ScreenState == 2 ? DataTable : ContentsTable;
  const TTableAccess* t = doc_.ScreenState == 2 ? doc_.DataTab.get() : &doc_.ContentsTab;
  if (t == nullptr) return;
  const QModelIndex cur = grid->currentIndex();
  std::int32_t row = cur.isValid() ? cur.row() + 1 : 0;
  // On the contents screen the search starts from the last column of the current row, because a
  // find there puts the cursor in the first grid column whichever column matched. With no current
  // cell the row is 0.
  std::int32_t col = doc_.ScreenState == 2 ? (cur.isValid() ? cur.column() + 1 : 0) : t->NCol();
  // A find in a heading cell shows on the first data cell beside it; the
  // next search goes on from the heading cell itself.
  if (doc_.ScreenState == 2 && searchFoundRow_ >= 0 && std::max(searchFoundRow_, 1) == row &&
      std::max(searchFoundCol_, 1) == col) {
    // After a find at row 0, column 3 the cursor stands at row 1, column 3, and the search resumes
    // from row 0. Once the user moves to another cell the test fails and the search starts from
    // there.
    row = searchFoundRow_;
    col = searchFoundCol_;
  }
  SearchTable(*t, grid, col, row);
}

// row and col hold the starting cell on entry and the cell found on return, in table numbering
// where 0 is a heading.
void TOrvaneForm::SearchTable(const TTableAccess& t, TKxGrid* grid, std::int32_t& col,
                              std::int32_t& row) {
  if (doc_.SearchString.empty()) {
    ShowMsg(MsgKind::Information, "No Search String has been set");
    return;
  }
  bool found = false;
  Waiting(true);
  // With SearchBeyondBytes set the table is not searched at all: found stays false and the user is
  // told that the text was not found.
  if (!doc_.SearchBeyondBytes) RunWhileWaiting([&] { found = kx::SearchTable(t, doc_.SearchString, row, col); });
  Waiting(false);
  if (!found) {
    ShowMsg(MsgKind::Information, "Search String: \"" + doc_.SearchString + "\" not found.");
    return;
  }
  searchFoundRow_ = row;
  searchFoundCol_ = col;
  // The grid's model has no heading cells and counts from 0: table cell (4, 2) is index (3, 1),
  // and the row label (4, 0) is shown at (3, 0).
  const int c = grid == ContentsTable ? 0 : std::max(col, 1) - 1;
  grid->setCurrentIndex(grid->Model()->index(std::max(row, 1) - 1, c));
  grid->scrollTo(grid->currentIndex());
}

// ---- options -------------------------------------------------------------------

void TOrvaneForm::Options1Click() {
  TOptionsDlgOrvane d(doc_, this);
  const bool ok = d.exec() == QDialog::Accepted;
  // AfterOptions is asked after a cancelled dialog as well; it gets both the answer and the
  // changed flag and decides what has to be refreshed.
  switch (doc_.AfterOptions(ok, d.Changed)) {
    case TAfterOptions::ShowQuote:
      ShowQuote();
      break;
    case TAfterOptions::RebuildContents:
      if (!BuildContentsTable(doc_.ScreenState == 1)) {
        // The wait is ended and pending events are run before the message appears, so that it does
        // not come up over a window still marked as busy.
        Waiting(false);
        QCoreApplication::processEvents();
        ShowProgramError("Program Error", "Cannot rebuild the contents", 10023);
      }
      break;
    case TAfterOptions::Nothing:
      break;
  }
}

// ---- special views and mouse actions ----------------------------------------------

namespace {

// Mouse presses on the data grid's cells and headings.
class TGridMouse : public QObject {
 public:
  TGridMouse(QObject* parent, std::function<bool(QObject*, QMouseEvent*)> f)
      : QObject(parent), f_(std::move(f)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // Qt sends the second press of a quick pair as a double click, so both kinds are passed on;
    // otherwise every other fast click would be lost. When f_ returns true the press goes no
    // further and the grid does not act on it.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
      return f_(o, static_cast<QMouseEvent*>(e));
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<bool(QObject*, QMouseEvent*)> f_;
};

// One row or column of a table with its labels, as a string table.
bool LineTable(const TTableAccess& t, std::int32_t r, std::int32_t c, SimTab& out,
               std::string& err) {
  // Row 0 with column 0 is the corner and stands for the whole table. Otherwise a row above 0 wins
  // over the column.
  if (r == 0 && c == 0) return MaterialiseTable(t, out, err);
  const bool row = r > 0;
  const std::int32_t nrow = row ? 1 : t.NRow(), ncol = row ? t.NCol() : 1;
  if (!InitSimTab(out, nrow, ncol, 1, 1, err)) return false;
  for (std::int32_t i = 0; i <= nrow; ++i)
    for (std::int32_t j = 0; j <= ncol; ++j) {
      // The chosen line always lands at index 1, beside its labels at index 0. For row 5, output
      // cell (1, j) comes from (5, j) and (0, j) from the heading; for column 3, output cell (i,
      // 1) comes from (i, 3).
      const std::int32_t si = row && i == 1 ? r : i, sj = !row && j == 1 ? c : j;
      if (!SetSimTabString(out, i, j, t.Cell(si, sj), err)) return false;
    }
  // Across the line the data range shrinks to 1 to 1; along it the source table's own range is
  // kept, so total rows or columns outside that range stay outside it.
  out.FirstDataRow = row ? 1 : t.FirstDataRow();
  out.LastDataRow = row ? 1 : t.LastDataRow();
  out.FirstDataCol = row ? t.FirstDataCol() : 1;
  out.LastDataCol = row ? t.LastDataCol() : 1;
  return SetUpSimTab(out, err);
}

}  // namespace

// Needs DataTable and SpecialViewBtn to exist already, and is meant for one call: a second would
// add another menu and another mouse filter. The tags of the first three items are the ViewStyle
// values they choose; -1 marks the help item, which cannot be checked.
void TOrvaneForm::BuildDataTableActions() {
  SpecialViewMenu = new QMenu(this);
  SpecialViewMenu->setObjectName("SpecialViewMenu");
  menus_["SpecialViewMenu"] = SpecialViewMenu;
  struct Item {
    const char* name;
    const char* caption;
    int tag;
  } items[] = {{"NormalView1", "Normal", 0},
               {"SparseSorted1", "Sparse Sorted", 1},
               {"LevelswithShare1", "Levels with Share", 2},
               {"HelpSpecialView", "Help on Special Views", -1}};
  for (const Item& it : items) {
    QAction* a = SpecialViewMenu->addAction(it.caption);
    a->setObjectName(it.name);
    a->setCheckable(it.tag >= 0);
    actions_[it.name] = a;
    const int tag = it.tag;
    connect(a, &QAction::triggered, this, [this, tag] { SpecialViewSelect(tag); });
  }
  connect(SpecialViewBtn, &QPushButton::clicked, this, [this] { SpecialViewBtnClick(); });

  // Qt has no accessor for the corner button, so it is looked up as a child. It may be null, which
  // is tested before the filter is installed.
  QAbstractButton* corner = DataTable->findChild<QAbstractButton*>();
  // Turns the place of a press into table numbering, where the headings are row 0 or column 0 and
  // the corner is both. The cell at model index (2, 0) becomes row 3, column 1. Presses outside
  // any cell or heading are left to Qt.
  auto* mouse = new TGridMouse(this, [this, corner](QObject* o, QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    std::int32_t r = -1, c = -1;
    if (o == DataTable->viewport()) {
      const QModelIndex i = DataTable->indexAt(p);
      if (!i.isValid()) return false;
      r = i.row() + 1;
      c = i.column() + 1;
    } else if (o == DataTable->verticalHeader()->viewport()) {
      const int s = DataTable->verticalHeader()->logicalIndexAt(p);
      if (s < 0) return false;
      r = s + 1;
      c = 0;
    } else if (o == DataTable->horizontalHeader()->viewport()) {
      const int s = DataTable->horizontalHeader()->logicalIndexAt(p);
      if (s < 0) return false;
      r = 0;
      c = s + 1;
    } else if (o == corner) {
      r = c = 0;
    } else {
      return false;
    }
    return DataTableMouseDown(e->button(), e->modifiers(), r, c);
  });
  // Mouse events in a scrolling view arrive at its viewport, so the filter goes there and not on
  // the grid or the headers themselves.
  DataTable->viewport()->installEventFilter(mouse);
  DataTable->verticalHeader()->viewport()->installEventFilter(mouse);
  DataTable->horizontalHeader()->viewport()->installEventFilter(mouse);
  if (corner) corner->installEventFilter(mouse);
}

void TOrvaneForm::SpecialViewBtnClick() {
  const char* names[] = {"NormalView1", "SparseSorted1", "LevelswithShare1"};
  for (int i = 0; i < 3; ++i) Action(names[i])->setChecked(i == doc_.ViewStyle);
  Action("LevelswithShare1")->setEnabled(doc_.SharesOpt != 0);
  const QPoint at = SpecialViewBtn->mapToGlobal(
      QPoint(SpecialViewBtn->width() + 5, SpecialViewBtn->height() + 5));
  SpecialViewMenu->popup(at);
}

void TOrvaneForm::SpecialViewSelect(int t) {
  if (t == -1) {
    ShowHelpContext(115522);
    return;
  }
  // Choosing the view already shown does nothing, except for Sparse Sorted, whose dialog can be
  // opened again.
  if (t == doc_.ViewStyle && t != 1) return;
  if (t == 1) {
    TSparseViewDlg d(this);
    if (d.exec() != QDialog::Accepted) return;
  }
  doc_.ViewStyle = t;
  std::string err;
  Waiting(true);
  const bool ok = doc_.CurHead && doc_.RealHead && doc_.BuildRealTable(err);
  Waiting(false);
  if (!ok) {
    ShowProgramError("Can't Change Table View", err, 10023);
    // ViewStyle has already been changed by now, so the window goes back to the contents instead
    // of leaving the old table under the new style.
    ShowContentsScreen();
    return;
  }
  SetDataTable(doc_.CurHead->Type);
}

// Returns true when the press has been used, which keeps it from the grid, and false to let the
// grid handle it as usual.
bool TOrvaneForm::DataTableMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                     std::int32_t r, std::int32_t c) {
  if (doc_.ScreenState != 2 || !doc_.CurHead || !doc_.DataTab) return false;
  auto setActiveRow = [this](std::int32_t row) {
    // Keeps the active column while the row changes; with no current cell the column is -1 and
    // becomes 0.
    const int col = std::max(0, DataTable->currentIndex().column());
    DataTable->setCurrentIndex(DataTable->Model()->index(row - 1, col));
  };
  if (r == 0 || c == 0) {
    std::string text, err;
    if (button == Qt::LeftButton && (shift & Qt::ControlModifier)) {
      // The corner has column 0 too, so Ctrl with a left click there copies row 0, the headings.
      const bool byRow = c == 0;
      const bool ok = byRow ? TableRowAsTabText(*doc_.DataTab, r, ExportFlags(doc_.ExportOpts), text, err)
                            : TableColAsTabText(*doc_.DataTab, c, ExportFlags(doc_.ExportOpts), text, err);
      if (!ok || !PutTextOnClipboard(text, err))
        ShowProgramError(byRow ? "Could not Complete Row Copy Operation"
                               : "Could not Complete Col Copy Operation",
                         err, 10023);
      return true;
    }
    if (button == Qt::RightButton) {
      // A column heading or the corner has no row to activate, so the current cell stays where it
      // is; the corner charts the whole table.
      if (r >= 1) setActiveRow(r);
      ChartTable(r, c);
      return true;
    }
    if ((button == Qt::LeftButton || button == Qt::MiddleButton) && c == 0 && r >= 1) {
      // The first press on the heading of row 7 makes that row active; a further press finds it
      // active and starts Timer1 instead.
      if (DataTable->currentIndex().row() + 1 == r) Timer1->start();
      else setActiveRow(r);
      return true;
    }
    return false;
  }
  // A right click on a cell moves the cursor there and copies that one cell, in the normal view
  // only.
  if (button == Qt::RightButton && doc_.CurHead->Name.rfind("XX", 0) != 0 && doc_.ViewStyle == 0) {
    DataTable->setCurrentIndex(DataTable->Model()->index(r - 1, c - 1));
    std::string err;
    PutTextOnClipboard(doc_.DataTab->Cell(r, c), err);
    return true;
  }
  return false;
}

namespace {

// Whether a number as the table shows it reads as 0: digits, every one of its
// mantissa a 0.
bool ShowsAsZero(const std::string& text) {
  // The scan stops at the exponent, so "0.00" and "0E+05" both read as zero while "0.01" does not.
  // A text without digits, such as "-", gives false.
  bool digit = false;
  for (const char ch : text) {
    if (ch == 'E' || ch == 'e') break;
    if (ch >= '1' && ch <= '9') return false;
    digit = digit || ch == '0';
  }
  return digit;
}

// The value as the single-precision number it is stored as, in its shortest form.
std::string ShortNumber(double v) {
  char buf[32];
  // Narrowing to float first avoids spurious digits: a stored 0.1 widened to double is
  // 0.10000000149..., yet prints as 0.1. The shortest form of a float fits well within 32
  // characters, so the error code is not tested.
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  return std::string(buf, r.ptr);
}

}  // namespace

std::string TOrvaneForm::ChartLossText(std::int32_t r, std::int32_t c) const {
  // The chart is sent the table as shown: a value its decimals show as 0 is
  // charted as 0. Said, so that a flat chart is not taken for the data.
  const auto* form = dynamic_cast<const TRealTabForm*>(doc_.DataTab.get());
  if (form == nullptr || doc_.ViewStyle != 0) return {};
  // The ranges follow the choice made in LineTable: row 4 covers that row and all data columns,
  // column 3 with row 0 covers that column, and the corner covers everything.
  const std::int32_t r0 = r > 0 ? r : 1, r1 = r > 0 ? r : form->LastDataRow();
  const std::int32_t c0 = c > 0 && r == 0 ? c : 1, c1 = c > 0 && r == 0 ? c : form->LastDataCol();
  int lost = 0;
  std::string example;
  for (std::int32_t i = r0; i <= r1; ++i)
    for (std::int32_t j = c0; j <= c1; ++j) {
      const double v = form->ShowValue(i, j);
      // True zeros, infinities and NaN are not losses. With 2 decimals, 0.004 shows as 0.00 and
      // counts; 0.006 shows as 0.01 and does not.
      if (v == 0 || !std::isfinite(v) || !ShowsAsZero(form->Cell(i, j))) continue;
      if (++lost == 1)
        example = ShortNumber(v) + " in row \"" + form->Cell(i, 0) + "\", column \"" + form->Cell(0, j) + "\"";
    }
  if (lost == 0) return {};
  const std::string format = doc_.NDec >= 0 && doc_.NDec <= 6
                                 ? "with " + std::to_string(doc_.NDec) + (doc_.NDec == 1 ? " decimal" : " decimals")
                                 : std::string("in its number format");
  const std::string which = lost == 1 ? "a value that is not 0 shows as 0 and is charted as 0 (" + example + ")"
                                      : std::to_string(lost) + " values that are not 0 show as 0 and are charted as 0 (such as " +
                                            example + ")";
  return "Lintrop was sent the numbers as this table shows them, " + format + ": " + which +
         ".\r\nChoose more decimals, or sci, and send the table again to chart " + (lost == 1 ? "it." : "them.");
}

// Charts one row, one column or, from the corner, the whole table. Only RE headers are charted,
// and not in the Sparse Sorted view; other requests are ignored without a message.
void TOrvaneForm::ChartTable(std::int32_t r, std::int32_t c) {
  if (!doc_.CurHead || doc_.CurHead->Type != "RE" || doc_.ViewStyle == 1 || !doc_.DataTab) return;
  SimTab t;
  std::string err;
  // The flags passed on are 1 and not r or c, because LineTable has moved the chosen line to index
  // 1.
  const bool ok = LineTable(*doc_.DataTab, r, c, t, err) &&
                  SendChartInfo(r > 0 ? 1 : 0, c > 0 && r == 0 ? 1 : 0, t, false, '?', err);
  if (!ok) {
    ShowMsg(MsgKind::Error, "Error: " + err, true, 628262);
    return;
  }
  // The check comes after the chart has been sent: it warns about what was charted and does not
  // hold it back.
  if (const std::string lost = ChartLossText(r, c); !lost.empty()) ShowMsg(MsgKind::Information, lost);
}

// ---- model-language code -----------------------------------------------------------

void TOrvaneForm::VldCodeTestClick() {
  if (!doc_.FData) return;
  TVldCodeForm d(this);
  if (d.exec() != QDialog::Accepted) return;
  std::string text, err;
  if (!MakeVldCodeText(doc_.FData, doc_.HeadNo, doc_.SetLib.get(), VldCodeOptions, text, err)) {
    // With an empty err the command ends without a message, and the clipboard keeps what it had.
    if (!err.empty()) ShowMsg(MsgKind::Error, err, true, 554221);
    return;
  }
  PutTextOnClipboard(text, err);
}

}  // namespace kx
