#include "foundations/wholeends_gui.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include <utility>

namespace kx {

void TWholeEndsView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  WholeAtTheEnds();
}

void TWholeEndsView::updateGeometries() {
  QTableView::updateGeometries();
  WholeAtTheEnds();
}

// Scrolled to its end, the base view lays the last column flush with the
// right edge (and the last row with the bottom), which cuts the first one in
// view: its leading digits hid behind the row labels ("456792.0" for
// -123456792.0). The end starts at a whole column instead; the room left over
// stays empty.
void TWholeEndsView::WholeAtTheEnds() {
  bool moved = false;
  for (const auto& [h, bar] : {std::pair<QHeaderView*, QScrollBar*>(horizontalHeader(), horizontalScrollBar()),
                               std::pair<QHeaderView*, QScrollBar*>(verticalHeader(), verticalScrollBar())}) {
    if (horizontalScrollMode() == ScrollPerPixel && h == horizontalHeader()) continue;
    if (verticalScrollMode() == ScrollPerPixel && h == verticalHeader()) continue;
    if (bar->maximum() <= 0 || bar->value() != bar->maximum() || bar->value() >= h->count()) continue;
    const int whole = h->sectionPosition(h->logicalIndex(bar->value()));
    if (h->offset() != whole) {
      h->setOffset(whole);
      moved = true;
    }
  }
  if (moved) viewport()->update();
}

int LineRowPixels(const QTableView* view) {
  // the line's height before rounding, which a label lays a line out in
  auto line = [](const QFont& f) { return static_cast<int>(std::ceil(QFontMetricsF(f).height())); };
  int need = line(view->font()) + (view->showGrid() ? 1 : 0);
  for (const QHeaderView* h : {view->horizontalHeader(), view->verticalHeader()}) {
    QFont bold = h->font();
    bold.setBold(true);
    need = std::max({need, line(h->font()) + 2, line(bold) + 2});
  }
  return need;
}

void SetTableRowPixels(QTableView* view, int px) {
  px = std::max(px, LineRowPixels(view));
  view->verticalHeader()->setMinimumSectionSize(1);
  view->verticalHeader()->setDefaultSectionSize(px);
  view->horizontalHeader()->setFixedHeight(px);
}

}  // namespace kx
