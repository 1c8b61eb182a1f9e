#include "charting/numgrid_gui.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

#include "charting/charttext_gui.h"

namespace kx {

namespace {

const QColor kFixedColour(0xF0, 0xF0, 0xF0);
const QColor kLineColour(0xC8, 0xC8, 0xC8);

// One cell as the grid draws it: filled, the text right-aligned half a pad in
// from the right edge, at the top, and the grid lines right and below.
void DrawCell(QPainter* p, const QRect& r, const QBrush& fill, const QFont& font, const QColor& ink, int pad,
              const QString& text) {
  p->save();
  p->fillRect(r, fill);
  p->setPen(kLineColour);
  p->drawLine(r.topRight(), r.bottomRight());
  p->drawLine(r.bottomLeft(), r.bottomRight());
  p->setFont(font);
  p->setPen(ink);
  QRect t = r;
  t.setRight(r.right() - pad / 2);
  p->drawText(t, Qt::AlignRight | Qt::AlignTop, text);
  p->restore();
}

}  // namespace

// The texts, row by row; with fixed headings the model's cells are rows and
// columns 1 on, and row 0 and column 0 are its header data.
class TNumbersModel : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& = {}) const override { return std::max(0, rows_ - Off()); }
  int columnCount(const QModelIndex& = {}) const override { return std::max(0, cols_ - Off()); }
  QVariant data(const QModelIndex& ix, int role) const override {
    if (role == Qt::DisplayRole) return Cell(ix.row() + Off(), ix.column() + Off());
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignTop);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (role != Qt::DisplayRole || !fixed_) return {};
    return o == Qt::Horizontal ? Cell(0, section + 1) : Cell(section + 1, 0);
  }
  QString Cell(int row, int col) const {
    if (row < 0 || col < 0 || row >= heldRows_ || col >= heldCols_) return {};
    return ChartText(cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(heldCols_) +
                         static_cast<std::size_t>(col)]);
  }
  void Set(int rows, int cols, std::vector<std::string>* cells, bool fixed) {
    beginResetModel();
    rows_ = rows;
    cols_ = cols;
    fixed_ = fixed;
    if (cells) {
      cells_ = std::move(*cells);
      heldRows_ = rows;
      heldCols_ = cols;
    }
    endResetModel();
  }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  bool Fixed() const { return fixed_; }

 private:
  int Off() const { return fixed_ ? 1 : 0; }
  int rows_ = 0, cols_ = 0;
  bool fixed_ = false;
  int heldRows_ = 0, heldCols_ = 0;
  std::vector<std::string> cells_;
};

namespace {

// Every cell right-aligned, as the grid draws them.
class TCellDelegate : public QStyledItemDelegate {
 public:
  explicit TCellDelegate(const int* pad, QObject* parent) : QStyledItemDelegate(parent), pad_(pad) {}
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& ix) const override {
    const bool current = (o.state & QStyle::State_HasFocus) != 0;
    DrawCell(p, o.rect, current ? o.palette.highlight() : o.palette.base(), o.font,
             o.palette.color(current ? QPalette::HighlightedText : QPalette::Text), *pad_,
             ix.data(Qt::DisplayRole).toString());
  }

 private:
  const int* pad_;
};

// The fixed row or column: drawn like the cells on the fixed colour, and as
// wide (or high) as the grid says rather than as its texts ask.
class TFixedHeader : public QHeaderView {
 public:
  TFixedHeader(Qt::Orientation o, const int* pad, const int* across, QWidget* parent)
      : QHeaderView(o, parent), pad_(pad), across_(across) {
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
    setSectionsClickable(false);
    setMinimumSectionSize(1);
  }
  // only the breadth across the sections counts; the base class would
  // measure the texts of hundreds of sections for it
  QSize sizeHint() const override { return QSize(*across_, *across_); }

 protected:
  void paintSection(QPainter* p, const QRect& r, int section) const override {
    // past the last row or column the heading is empty
    if (section < 0) {
      p->fillRect(r, palette().base());
      return;
    }
    DrawCell(p, r, kFixedColour, font(), palette().color(QPalette::WindowText), *pad_,
             model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString());
  }

 private:
  const int* pad_;
  const int* across_;
};

}  // namespace

TNumbersGrid::TNumbersGrid(QWidget* parent) : TWholeEndsView(parent), model_(std::make_unique<TNumbersModel>()) {
  setHorizontalHeader(new TFixedHeader(Qt::Horizontal, &GridPad, &rowHeight_, this));
  setVerticalHeader(new TFixedHeader(Qt::Vertical, &GridPad, &headingWidth_, this));
  setModel(model_.get());
  setItemDelegate(new TCellDelegate(&GridPad, this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // whole columns and rows next to the headings
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // the corner shows cell (0, 0)
  corner_ = findChild<QAbstractButton*>();
  if (corner_) corner_->installEventFilter(this);
  horizontalHeader()->hide();
  verticalHeader()->hide();
}

TNumbersGrid::~TNumbersGrid() { setModel(nullptr); }

void TNumbersGrid::SetCells(int rows, int cols, std::vector<std::string> cells, bool fixed) {
  model_->Set(rows, cols, &cells, fixed);
  horizontalHeader()->setVisible(fixed);
  verticalHeader()->setVisible(fixed);
}

void TNumbersGrid::SetCounts(int rows, int cols) {
  model_->Set(rows, cols, nullptr, false);
  horizontalHeader()->hide();
  verticalHeader()->hide();
}

int TNumbersGrid::RowCount() const { return model_->Rows(); }
int TNumbersGrid::ColCount() const { return model_->Cols(); }
QString TNumbersGrid::Cell(int row, int col) const { return model_->Cell(row, col); }
bool TNumbersGrid::Fixed() const { return model_->Fixed(); }

void TNumbersGrid::SetColWidths(const std::vector<int>& px) {
  // a heading that repaints after each width finds every column's place
  // again: hundreds of columns took milliseconds
  QHeaderView* h = horizontalHeader();
  const bool blocked = h->blockSignals(true);
  const bool updates = h->updatesEnabled();
  h->setUpdatesEnabled(false);
  for (std::size_t j = 0; j < px.size(); ++j) {
    const int col = static_cast<int>(j);
    if (model_->Fixed() && col == 0)
      headingWidth_ = px[j];
    else
      h->resizeSection(model_->Fixed() ? col - 1 : col, px[j]);
  }
  h->setUpdatesEnabled(updates);
  h->blockSignals(blocked);
  verticalHeader()->updateGeometry();
  updateGeometries();
  viewport()->update();
}

int TNumbersGrid::ColWidth(int col) const {
  if (!model_->Fixed()) return columnWidth(col);
  return col == 0 ? headingWidth_ : columnWidth(col - 1);
}

void TNumbersGrid::SetRowHeight(int px) {
  rowHeight_ = px;
  verticalHeader()->setDefaultSectionSize(px);
  horizontalHeader()->updateGeometry();
  updateGeometries();
}

bool TNumbersGrid::eventFilter(QObject* watched, QEvent* e) {
  // the scroll area watches its scroll bars here too
  if (watched == corner_ && e->type() == QEvent::Paint && model_->Fixed()) {
    QPainter p(corner_);
    DrawCell(&p, corner_->rect(), kFixedColour, font(), palette().color(QPalette::WindowText), GridPad,
             model_->Cell(0, 0));
    return true;
  }
  return QTableView::eventFilter(watched, e);
}

}  // namespace kx
