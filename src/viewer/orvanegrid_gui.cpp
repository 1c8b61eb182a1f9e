#include "viewer/orvanegrid_gui.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>

#include <array>
#include <cmath>
#include <unordered_map>

#include "platform/pathname_gui.h"

namespace kx {

namespace {

// One font's advance of each Latin-1 character: a text's width without
// shaping it, so that every cell of a large table can be weighed. A
// character is measured when first met; a text measured whole is kept.
class TAdvances {
 public:
  explicit TAdvances(const QFont& f) : fm_(f) { w_.fill(-1); }
  qreal Estimate(const std::string& s) const {
    qreal t = 0;
    for (unsigned char ch : s) {
      if (w_[ch] < 0) w_[ch] = fm_.horizontalAdvance(QChar(static_cast<char16_t>(ch)));
      t += w_[ch];
    }
    return t;
  }
  qreal Exact(const std::string& s) const {
    auto [it, fresh] = exact_.try_emplace(s, 0.0);
    if (fresh) it->second = fm_.horizontalAdvance(MessageText(s));
    return it->second;
  }

 private:
  QFontMetricsF fm_;
  mutable std::array<qreal, 256> w_{};
  mutable std::unordered_map<std::string, qreal> exact_;
};

// A heading row or column whose size the grid sets: its size hint is that
// size, where the base header would weigh two hundred headings' texts each
// time a table is shown.
class TSetSizeHeader final : public QHeaderView {
 public:
  using QHeaderView::QHeaderView;
  QSize sizeHint() const override {
    if (orientation() == Qt::Vertical && minimumWidth() == maximumWidth())
      return {minimumWidth(), length()};
    if (orientation() == Qt::Horizontal && minimumHeight() == maximumHeight())
      return {length(), minimumHeight()};
    return QHeaderView::sizeHint();
  }
};

}  // namespace

void TTableModel::SetTable(const TTableAccess* t) {
  beginResetModel();
  t_ = t;
  endResetModel();
}

int TTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || t_ == nullptr) return 0;
  return std::max(MinRows, t_->NRow());
}

int TTableModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || t_ == nullptr) return 0;
  return std::max(0, t_->NCol());
}

QVariant TTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || t_ == nullptr) return {};
  const int r = index.row() + 1, c = index.column() + 1;
  switch (role) {
    case Qt::DisplayRole:
      // Cells are file text that may hold a file's name as the system wrote
      // it (a solution file's, a history line's).
      return live_ ? MessageText(t_->Cell(r, c)) : QString();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (RightAligned && RightAligned(c) ? Qt::AlignRight : Qt::AlignLeft));
    default:
      return Attributes && live_ ? Attributes(r, c, role) : QVariant();
  }
}

QVariant TTableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (t_ == nullptr) return {};
  const int r = o == Qt::Horizontal ? 0 : section + 1;
  const int c = o == Qt::Horizontal ? section + 1 : 0;
  switch (role) {
    case Qt::DisplayRole:
      return live_ ? MessageText(t_->Cell(r, c)) : QString();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (o == Qt::Horizontal ? Qt::AlignHCenter : Qt::AlignLeft));
    default:
      return Attributes && live_ ? Attributes(r, c, role) : QVariant();
  }
}

void TTableModel::RepaintAll() {
  const int rows = rowCount(), cols = columnCount();
  if (rows > 0 && cols > 0) emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
  if (cols > 0) emit headerDataChanged(Qt::Horizontal, 0, cols - 1);
  if (rows > 0) emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

TKxGrid::TKxGrid(QWidget* parent) : TWholeEndsView(parent), model_(new TTableModel(this)) {
  setHorizontalHeader(new TSetSizeHeader(Qt::Horizontal, this));
  setVerticalHeader(new TSetSizeHeader(Qt::Vertical, this));
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setCornerButtonEnabled(false);
  setWordWrap(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  verticalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setHighlightSections(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (auto* corner = findChild<QAbstractButton*>()) {
    auto* label = new QLabel(corner);
    label->setObjectName("CornerLabel");
    label->setAlignment(Qt::AlignCenter);
    auto* lay = new QHBoxLayout(corner);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->addWidget(label);
  }
  connect(this, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { emit editRequested(i.row() + 1, i.column() + 1); });
  connect(verticalHeader(), &QHeaderView::sectionClicked, this,
          [this](int s) { emit lockedCellClicked(s + 1, 0); });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int s) { emit lockedCellClicked(0, s + 1); });
  auto tl = [this](int) { emit topLeftChanged(TopRow(), LeftCol()); };
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, tl);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, tl);
}

void TKxGrid::SetColumnPixels(const std::vector<int>& px) {
  if (px.empty()) return;
  verticalHeader()->setFixedWidth(std::max(px[0], 1));
  auto* h = horizontalHeader();
  const int n = model_->columnCount();
  for (int c = 0; c < n && static_cast<std::size_t>(c + 1) < px.size(); ++c)
    h->resizeSection(c, std::max(px[static_cast<std::size_t>(c) + 1], 1));
}

std::vector<int> TKxGrid::FitColumnPixels(const TTableAccess& t) const {
  // A heading shows in its header's font, bold while its row or column is
  // active; a bold face may even be the narrower one, so both are weighed.
  auto bold = [](QFont f) {
    f.setBold(true);
    return f;
  };
  const TAdvances cells(font());
  const std::array<TAdvances, 2> rowHeads{TAdvances(verticalHeader()->font()),
                                          TAdvances(bold(verticalHeader()->font()))};
  const std::array<TAdvances, 2> colHeads{TAdvances(horizontalHeader()->font()),
                                          TAdvances(bold(horizontalHeader()->font()))};
  // An item view keeps a margin either side of a cell's text and draws the
  // grid line inside the column; a header keeps its own margin (a heading
  // gets the larger of the two, so that it reads as any cell).
  const int cellPad = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
                      (showGrid() ? 1 : 0);
  const int headPad = std::max(
      cellPad, 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()));
  std::vector<int> px;
  for (std::int32_t c = 0; c <= t.NCol(); ++c) {
    // The widest text by its letters' advances, then that text measured whole
    // (kerning), with a pixel to spare for rounding.
    qreal need = 0;
    std::string widest;
    const TAdvances* widestFont = &cells;
    int widestPad = cellPad;
    t.ForEachWidthText(c, [&](std::int32_t r, const std::string& text) {
      auto weigh = [&](const TAdvances& a, int pad) {
        const qreal w = a.Estimate(text) + pad;
        if (w <= need) return;
        need = w;
        widest = text;
        widestFont = &a;
        widestPad = pad;
      };
      if (r != 0 && c != 0)
        weigh(cells, cellPad);
      else
        for (const TAdvances& a : c == 0 ? rowHeads : colHeads) weigh(a, headPad);
    });
    if (!widest.empty()) need = std::max(need, widestFont->Exact(widest) + widestPad);
    px.push_back(static_cast<int>(std::ceil(need)) + 1);
  }
  return px;
}

void TKxGrid::SetRowPixels(int px) { SetTableRowPixels(this, px); }

int TKxGrid::TopRow() const { return std::max(0, rowAt(0)) + 1; }
int TKxGrid::LeftCol() const { return std::max(0, columnAt(0)) + 1; }

void TKxGrid::ScrollToCell(int row, int col) {
  if (row >= 1 && row <= model_->rowCount()) verticalScrollBar()->setValue(row - 1);
  if (col >= 1 && col <= model_->columnCount())
    horizontalScrollBar()->setValue(horizontalHeader()->sectionPosition(col - 1));
}

bool TKxGrid::event(QEvent* e) {
  // Copy belongs to the window's menu: the whole table, never one cell.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste)) {
      e->ignore();
      return false;
    }
  }
  return TWholeEndsView::event(e);
}

// Whether an item of the window's menus carries the key: the grid leaves it
// to the menu even while the item is disabled (F2 opened a header when Close
// was not to be had).
static bool MenuCarries(const QWidget* window, const QKeySequence& key) {
  for (const QAction* a : window->findChildren<QAction*>())
    if (!a->menu() && a->shortcuts().contains(key) && !a->associatedObjects().isEmpty()) return true;
  return false;
}

void TKxGrid::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste) ||
      MenuCarries(window(), QKeySequence(e->keyCombination()))) {
    e->ignore();
    return;
  }
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_F2 || e->key() == Qt::Key_Return ||
      e->key() == Qt::Key_Enter) {
    const QModelIndex i = currentIndex();
    emit editRequested(i.isValid() ? i.row() + 1 : 0, i.isValid() ? i.column() + 1 : 0);
    return;
  }
  TWholeEndsView::keyPressEvent(e);
}

void TKxGrid::paintEvent(QPaintEvent* e) {
  if (auto* l = findChild<QLabel*>("CornerLabel")) {
    const TTableAccess* t = model_->Table();
    const QString text = t ? MessageText(t->Cell(0, 0)) : QString();
    if (l->text() != text) l->setText(text);
  }
  TWholeEndsView::paintEvent(e);
}

}  // namespace kx
