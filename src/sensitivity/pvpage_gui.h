// The Results page of Morlane's main window: the controls around the contents
// and data tables, and the commands the main window asks of the viewer.
#pragma once

#include <QAbstractTableModel>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <string>

#include "foundations/busyfocus_gui.h"
#include "sensitivity/pvstate.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QTableView;
class QToolButton;

namespace kx {

struct TMainState;

// Font height and unit height of the page's controls for a screen size.
struct TPPellMetrics {
  std::int32_t FontHeight = 15;
  std::int32_t U = 0;
};
TPPellMetrics PPellMetrics(std::int32_t screenWidth, std::int32_t screenHeight);
// Row height and the width of a column of so many characters.
std::int32_t PVRowHeight(const TPVState& pv);
std::int32_t PVColumnWidth(const TPVState& pv, std::int32_t chars);

// A string table shown in a table view: with labelColumn, column 0 becomes the
// vertical header and the corner is shown apart; row 0 is the horizontal header.
class TSimTabModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TSimTabModel(const TPVState& pv, const SimTab& tab, int mode, bool labelColumn, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void Reload();

 private:
  bool Shown() const;
  const TPVState& pv_;
  const SimTab& tab_;
  int mode_;
  bool labelColumn_;
};

// Up and down arrows that step a size factor.
class TSpinButton : public QWidget {
  Q_OBJECT
 public:
  explicit TSpinButton(QWidget* parent);
  QToolButton* UpBtn;
  QToolButton* DownBtn;
 signals:
  void up();
  void down();
};

// The marker object of the page; the handlers of its controls are bound to it.
class TPPell : public QObject, public IPVPage {
  Q_OBJECT
 public:
  TPPell(TMainState& ms, QTableView* contentsTable, QTableView* dataTable, QWidget* panel1,
         QWidget* owner, std::int32_t screenWidth, std::int32_t screenHeight);
  ~TPPell() override;

  // IPVPage
  void SizeContentsTable() override;
  void ShowContents() override;
  void FillElementCombo() override;
  void RefreshContents() override;
  void ShowSolutionCombo(bool show) override;
  void FillSolutionCombo() override;
  void ShowNothing() override;
  void Busy(bool on) override;
  void Pump() override;

  void SetViewerStatus(const std::string& text);
  void SetViewerBusy(bool on);
  void ShowDataTable(const std::string& status);
  void BuildAndShowDataTable();
  void RebuildContents();
  void RefreshView();
  void SelectSolution(std::int32_t n);
  void ChangeTableSize(int kind, int step);
  void RefocusPVTable();
  // A row of the contents table opened (double click or space bar).
  void OpenContentsRow(std::int32_t row);
  // A press on a data-table cell in string-table coordinates (0 = labels).
  void DataMouseDown(std::int32_t row, std::int32_t col);
  std::string StatusText() const;

  TMainState& ms;
  QTableView* ContentsTable;
  QTableView* DataTable;
  QWidget* Panel1;
  QWidget* Owner;
  QFrame* TopPanel;
  QFrame* StatusPanel;
  QLabel* StatusLabel;
  QComboBox* SolutionCombo;
  QPushButton* DescriptionButton;
  QPushButton* ContentsButton;
  QComboBox* DecimalsCombo;
  QPushButton* FormatButton;
  QComboBox* ElementCombo;
  TSpinButton* ColumnWidthSpin;
  TSpinButton* RowHeightSpin;
  TSpinButton* FontHeightSpin;
  QLabel* DataCorner;
  TSimTabModel* ContentsModel;
  TSimTabModel* DataModel;
  std::int32_t U = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void SizeTableToSimTab(QTableView* table, const SimTab& tab, bool labelColumn);
  void ApplyCellFont();
  void PlaceCorner();
  void ElementChanged(int index);
  void DescriptionClick();
  QStackedLayout* stack_ = nullptr;
  bool filling_ = false;
  TBusyFocus busyFocus_;
};

// Builds the page once; later calls do nothing. The screen size defaults to
// the primary screen's.
void CreatePPellPage(TMainState& ms, QTableView* ContentsTable, QTableView* DataTable,
                     QWidget* Panel1, QWidget* Owner, std::int32_t screenWidth = 0,
                     std::int32_t screenHeight = 0);
// Frees the plan, then the page's marker object; a failed release of the plan
// shows "Error: <msg>" and keeps the object.
void ClosePPell(TMainState& ms);
TPPell* PPellPage(TMainState& ms);

void RefocusPVTable(TMainState& ms);
bool CopyPVTable(TMainState& ms, std::string& ErrorText);
bool LoadFileIntoEditor(const std::string& FileName, QPlainTextEdit* Editor, std::string& ErrorText);
void ShowProgramErrorCode(const std::string& Message, const std::string& CodeText, int HelpContext);

}  // namespace kx
