#include "foundations/wholeends_gui.h"

#include <QFontMetrics>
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

namespace {

// Rows of px pixels whose last pixels are lines (the grid, a heading's
// border): a line of the font centred in the rest holds its letters' ink
// whole with a clear pixel to the lines. The line box alone is not enough:
// some fonts' descenders ("g", "q") reach below their descent and were cut
// by the row's line. A heading centres its text in the whole section, lines
// included.
int InkRowPixels(const QFont& font, int line, bool heading) {
  const QFontMetrics fm(font);
  const QRect ink = fm.tightBoundingRect(QStringLiteral("\u00C5\u00C9Mbdfghjklpqy|()[]"));
  int px = static_cast<int>(std::ceil(QFontMetricsF(font).height())) + line;
  for (int grown = 0; grown < 4 * fm.height(); ++grown, ++px) {
    const double top = (px - (heading ? 0 : line) - fm.height()) / 2.0 + fm.ascent();
    // a pixel more each way for the smoothing of the letters' edges
    if (top + ink.top() - 1 >= 0 && top + ink.bottom() + 1 <= px - line - 2) break;
  }
  return px;
}

}  // namespace

int LineRowPixels(const QTableView* view) {
  int need = InkRowPixels(view->font(), view->showGrid() ? 1 : 0, false);
  for (const QHeaderView* h : {view->horizontalHeader(), view->verticalHeader()}) {
    QFont bold = h->font();
    bold.setBold(true);
    // a heading's border lines
    need = std::max({need, InkRowPixels(h->font(), 2, true), InkRowPixels(bold, 2, true)});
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
