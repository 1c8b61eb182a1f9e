// Lintrop's numbers view: the chart table as text, every cell right-aligned,
// its label row and column held in view as fixed headings while the numbers
// scroll under them.
#pragma once

#include <QTableView>

#include "foundations/wholeends_gui.h"

class QAbstractButton;

#include <memory>
#include <string>
#include <vector>

namespace kx {

class TNumbersModel;

class TNumbersGrid : public TWholeEndsView {
  Q_OBJECT
 public:
  explicit TNumbersGrid(QWidget* parent = nullptr);
  ~TNumbersGrid() override;

  // The whole table, rows x cols texts row by row; with fixed set, row 0 and
  // column 0 become the headings.
  void SetCells(int rows, int cols, std::vector<std::string> cells, bool fixed);
  // New counts over the texts already held (no fixed headings).
  void SetCounts(int rows, int cols);
  // The grid in the table's own coordinates, headings included.
  int RowCount() const;
  int ColCount() const;
  QString Cell(int row, int col) const;
  bool Fixed() const;
  // Column widths, all at once (px[0] the heading column's), and the row height.
  void SetColWidths(const std::vector<int>& px);
  int ColWidth(int col) const;
  void SetRowHeight(int px);
  // Horizontal margin of a cell: the text ends half of it left of the edge.
  int GridPad = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::unique_ptr<TNumbersModel> model_;
  int headingWidth_ = 0;
  int rowHeight_ = 0;
  QAbstractButton* corner_ = nullptr;
};

}  // namespace kx
