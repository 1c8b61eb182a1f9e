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

// The least row height that shows a line of the view's cell font and of its
// headings' fonts (plain and bold) whole: the font's ascent and descent, the
// ink of its letters that reach beyond them, the grid line and a pixel of
// frame.
int LineRowPixels(const QTableView* view);

// Rows and the column headings' height of px pixels, or of LineRowPixels
// where a font's line needs more (some fonts' lines are far taller than
// their size: a row of 1.3 times the size cuts them).
void SetTableRowPixels(QTableView* view, int px);

}  // namespace kx
