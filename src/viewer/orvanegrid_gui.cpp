#include "viewer/orvanegrid_gui.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

namespace kx {

namespace {

QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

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
      return live_ ? Latin1(t_->Cell(r, c)) : QString();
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
      return live_ ? Latin1(t_->Cell(r, c)) : QString();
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

TKxGrid::TKxGrid(QWidget* parent) : QTableView(parent), model_(new TTableModel(this)) {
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

void TKxGrid::SetRowPixels(int px) {
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(std::max(px, 1));
  horizontalHeader()->setFixedHeight(std::max(px, 1));
}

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
  return QTableView::event(e);
}

void TKxGrid::keyPressEvent(QKeyEvent* e) {
  if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste)) {
    e->ignore();
    return;
  }
  if (e->key() == Qt::Key_Space || e->key() == Qt::Key_F2 || e->key() == Qt::Key_Return ||
      e->key() == Qt::Key_Enter) {
    const QModelIndex i = currentIndex();
    emit editRequested(i.isValid() ? i.row() + 1 : 0, i.isValid() ? i.column() + 1 : 0);
    return;
  }
  QTableView::keyPressEvent(e);
}

void TKxGrid::paintEvent(QPaintEvent* e) {
  if (auto* l = findChild<QLabel*>("CornerLabel")) {
    const TTableAccess* t = model_->Table();
    const QString text = t ? Latin1(t->Cell(0, 0)) : QString();
    if (l->text() != text) l->setText(text);
  }
  QTableView::paintEvent(e);
}

}  // namespace kx
