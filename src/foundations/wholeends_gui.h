// A table view whose fixed headings (the row labels, the column headings)
// never half cover a cell: scrolled to its end, it starts at a whole column
// and a whole row instead of laying the last one flush with the edge.
#pragma once

#include <QTableView>

namespace kx {

class TWholeEndsView : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

 private:
  void WholeAtTheEnds();
};

}  // namespace kx
