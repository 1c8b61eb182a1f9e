// The viewer's table grids: a view whose first row and column stay in view
// (the headers show them) over a model that asks the table for a cell's text
// only when the cell is painted.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <array>
#include <functional>

#include "foundations/wholeends_gui.h"
#include "hardata/simtabform.h"

namespace kx {

class TTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // The table shown (borrowed; nullptr shows nothing). Resets the model.
  void SetTable(const TTableAccess* t);
  const TTableAccess* Table() const { return t_; }
  // When false every cell reads empty (a stale or hidden table).
  void SetLive(bool live) { live_ = live; }

  // Rows shown at least (an empty list still shows one empty row).
  int MinRows = 0;
  // Per-cell looks; the window decides them.
  std::function<bool(int col)> RightAligned;
  std::function<QVariant(int row, int col, int role)> Attributes;  // table coordinates

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  // Repaints every cell and heading without a reset.
  void RepaintAll();

 private:
  const TTableAccess* t_ = nullptr;
  bool live_ = true;
};

// A table view that leaves Ctrl+C to the window (the whole table is copied)
// and shows the corner cell's text; its end starts at a whole column.
class TKxGrid : public TWholeEndsView {
  Q_OBJECT
 public:
  explicit TKxGrid(QWidget* parent = nullptr);
  TTableModel* Model() const { return model_; }
  // Column widths in pixels: column 0 is the row-heading column.
  void SetColumnPixels(const std::vector<int>& px);
  // The widths in pixels that show every text of a table whole in this grid's
  // fonts: cells in the grid's font, headings (row 0, column 0, the corner)
  // in the headers' font made bold, each with the style's margins.
  std::vector<int> FitColumnPixels(const TTableAccess& t) const;
  void SetRowPixels(int px);
  int TopRow() const;   // first table row in view (1-based)
  int LeftCol() const;  // first table column in view (1-based)
  void ScrollToCell(int row, int col);

 signals:
  void editRequested(int row, int col);      // double click, space or an edit key
  void lockedCellClicked(int row, int col);  // a click on a heading cell
  void topLeftChanged(int row, int col);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  TTableModel* model_;
};

}  // namespace kx
