/*
 * Runs the modal inspector over a solution-information record, with tabs for sets, variables and
 * coefficients. ShowInspector constructs the dialog, sets its help context, and calls Fill, which
 * loads the lists and measures the column widths before the dialog is shown. Picking a set then
 * refills the member, subset and superset lists from the record. Sorted rows do not match record
 * order, so the items carry their record number under kNumberRole. The column delegates point at
 * the dialog's width fields, so those fields must outlive the lists.
 */
#include "frontend/setsinfo_gui.h"
#include "foundations/bytetext_gui.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundations/msgsink.h"
#include "foundations/solinfo.h"

namespace kx {

namespace {

QString SetsinfoLatin1(const std::string& s) {
  return BytesText(s);
}
std::string SetsinfoToLatin1(const QString& s) { return TextBytes(s); }

// The three columns are kept apart from the item's own text: the delegate paints from these roles,
// while Copy reads the tab-separated text.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kSetsRole = Qt::UserRole + 2;
constexpr int kDescRole = Qt::UserRole + 3;
constexpr int kNumberRole = Qt::UserRole + 4;

// Draws an item in three columns: name, set text at the widest name, the
// description after the widest set text.
class ThreeColumnDelegate : public QStyledItemDelegate {
 public:
  // The widths come as pointers, so a later change to them shows at the next repaint without a new
  // delegate.
  ThreeColumnDelegate(const int* nameWidth, const int* setsWidth, int itemHeight, QObject* parent)
      : QStyledItemDelegate(parent), name_(nameWidth), sets_(setsWidth), height_(itemHeight) {}

  void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& ix) const override {
    const bool selected = opt.state & QStyle::State_Selected;
    p->fillRect(opt.rect, selected ? opt.palette.highlight() : opt.palette.base());
    p->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
    p->setFont(opt.font);
    const QRect r = opt.rect;
    // With widths of 80 for names and 50 for sets in a row starting at 0, the columns begin at 2,
    // 82 and 132.
    const int x0 = r.left() + 2;
    p->drawText(QRect(x0, r.top(), *name_, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                ix.data(kNameRole).toString());
    p->drawText(QRect(x0 + *name_, r.top(), *sets_, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                ix.data(kSetsRole).toString());
    // The last column gets a rectangle far wider than the row, so that a long description is not
    // cut off when the list is scrolled sideways.
    p->drawText(QRect(x0 + *name_ + *sets_, r.top(), r.width() * 4, r.height()),
                Qt::AlignVCenter | Qt::AlignLeft, ix.data(kDescRole).toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& ix) const override {
    // The base class returns the item's own size hint when one is set, so the width given by
    // SetListBoxScroll survives and only the height is replaced.
    QSize s = QStyledItemDelegate::sizeHint(opt, ix);
    s.setHeight(height_);
    return s;
  }
  void SetHeight(int h) { height_ = h; }

 private:
  const int* name_;
  const int* sets_;
  int height_;
};

QListWidget* NewList(QWidget* parent) {
  auto* l = new QListWidget(parent);
  // Qt may then measure one item and use its size for the whole list, so the items of a list must
  // all get the same size hint.
  l->setUniformItemSizes(true);
  return l;
}

std::vector<std::string> ListTexts(const QListWidget* l) {
  std::vector<std::string> out;
  // Takes every row, selected or not, in the order shown.
  for (int i = 0; i < l->count(); ++i) out.push_back(SetsinfoToLatin1(l->item(i)->text()));
  return out;
}

}  // namespace

TInspectrDlg::TInspectrDlg(const SolInfoRec& info, QWidget* owner)
    : QDialog(owner), info_(info) {
  // The font is set before any child exists and the children inherit it; Fill later derives the
  // row height from it.
  QFont f = owner != nullptr ? owner->font() : QApplication::font();
  f.setPointSize(9);
  setFont(f);
  resize(640, 460);

  PageControl1 = new QTabWidget(this);
  // The pages are created without a parent; addTab hands them over to the tab widget, which then
  // owns them.
  SetsPage = new QWidget;
  VarPage = new QWidget;
  CoeffPage = new QWidget;
  PageControl1->addTab(SetsPage, QStringLiteral("Sets"));
  PageControl1->addTab(VarPage, QStringLiteral("Variables"));
  PageControl1->addTab(CoeffPage, QStringLiteral("Coefficients"));

  Label1 = new QLabel(QStringLiteral("Pick a set below - details will show at right"), SetsPage);
  SetsListBox = NewList(SetsPage);
  Label2 = new QLabel(QStringLiteral("Members"), SetsPage);
  MembersListBox = NewList(SetsPage);
  Label3 = new QLabel(QStringLiteral("Subsets"), SetsPage);
  SubsetsListBox = NewList(SetsPage);
  Label4 = new QLabel(QStringLiteral("Supersets"), SetsPage);
  SupersetsListBox = NewList(SetsPage);
  auto* sg = new QGridLayout(SetsPage);
  sg->addWidget(Label1, 0, 0);
  sg->addWidget(SetsListBox, 1, 0, 3, 1);
  sg->addWidget(Label2, 0, 1);
  sg->addWidget(MembersListBox, 1, 1, 3, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(Label3);
  right->addWidget(SubsetsListBox);
  right->addWidget(Label4);
  right->addWidget(SupersetsListBox);
  sg->addLayout(right, 0, 2, 4, 1);
  sg->setColumnStretch(0, 3);
  sg->setColumnStretch(1, 2);
  sg->setColumnStretch(2, 2);

  VarListBox = NewList(VarPage);
  (new QVBoxLayout(VarPage))->addWidget(VarListBox);
  CoeffListBox = NewList(CoeffPage);
  (new QVBoxLayout(CoeffPage))->addWidget(CoeffListBox);

  OKBtn = new QPushButton(QStringLiteral("&Exit"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  CopyBtn = new QPushButton(QStringLiteral("&Copy"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CopyBtn);
  buttons->addWidget(OKBtn);
  buttons->addWidget(HelpBtn);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  lay->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  // The context is read at the click, so SetHelpContext may be called after construction.
  connect(HelpBtn, &QPushButton::clicked, this, [this] {
    if (helpContext_ != 0) ShowHelpContext(helpContext_);
  });
  connect(CopyBtn, &QPushButton::clicked, this, &TInspectrDlg::CopyBtnClick);
  // This signal follows the current row, so moving by keyboard refreshes the details just as a
  // mouse click does.
  connect(SetsListBox, &QListWidget::currentRowChanged, this, &TInspectrDlg::SetsListBoxClick);
}

void TInspectrDlg::SetHelpContext(int context) {
  helpContext_ = context;
  // Without a context there is no topic to open, so the button is hidden.
  HelpBtn->setVisible(context != 0);
}

void TInspectrDlg::Fill() {
  const int h = QFontMetrics(font()).height();
  // Multiplying before dividing keeps the integer result close: a font height of 16 gives 64 / 3 =
  // 21, where 16 / 3 * 4 would give 20.
  const int itemHeight = h * 4 / 3;
  QFont tabFont = font();
  tabFont.setPixelSize(itemHeight);
  PageControl1->tabBar()->setFont(tabFont);

  // Fills one three-column list and leaves in wn, ws and wd the widest name, set text and
  // description, measured in the list's own font. An empty list leaves all three at 0.
  auto fillThree = [&](QListWidget* list, const std::vector<TInspItem>& items, int& wn, int& ws,
                       int& wd) {
    const QFontMetrics fm(list->font());
    wn = ws = wd = 0;
    for (const TInspItem& it : items) {
      // Giving the list as parent appends the item and makes the list its owner, so clear()
      // deletes it.
      auto* li = new QListWidgetItem(SetsinfoLatin1(ThreeColumnText(it)), list);
      li->setData(kNameRole, SetsinfoLatin1(it.Name));
      li->setData(kSetsRole, SetsinfoLatin1(it.Sets));
      li->setData(kDescRole, SetsinfoLatin1(it.Desc));
      li->setData(kNumberRole, it.Number);
      // A little room so that columns never touch.
      wn = std::max(wn, fm.horizontalAdvance(SetsinfoLatin1(it.Name)) + fm.averageCharWidth());
      ws = std::max(ws, fm.horizontalAdvance(SetsinfoLatin1(it.Sets)) + fm.averageCharWidth());
      wd = std::max(wd, fm.horizontalAdvance(SetsinfoLatin1(it.Desc)) + fm.averageCharWidth());
    }
  };
  CoeffListBox->clear();
  VarListBox->clear();
  SetsListBox->clear();
  fillThree(CoeffListBox, InspectorCoefficients(info_), CoeffNameWidth, CoeffSetsWidth,
            CoeffDescWidth);
  fillThree(VarListBox, InspectorVariables(info_), VarNameWidth, VarSetsWidth, VarDescWidth);
  sets_ = InspectorSets(info_);
  for (const TInspItem& s : sets_) {
    auto* li = new QListWidgetItem(SetsinfoLatin1(SetItemText(s)), SetsListBox);
    li->setData(kNumberRole, s.Number);
  }
  // Adding items does not select one, so the first set is made current to give the detail lists
  // something to show.
  if (SetsListBox->count() > 0) SetsListBox->setCurrentRow(0);
  // With no sets no row change is signalled, so the details are also refreshed directly. Running
  // twice does no harm, as each run clears the lists first.
  SetsListBoxClick();

  // A view does not take ownership of its delegate, so the list is given as the delegate's parent
  // and deletes it.
  VarListBox->setItemDelegate(
      new ThreeColumnDelegate(&VarNameWidth, &VarSetsWidth, itemHeight, VarListBox));
  CoeffListBox->setItemDelegate(
      new ThreeColumnDelegate(&CoeffNameWidth, &CoeffSetsWidth, itemHeight, CoeffListBox));
  // The sets list gets its row height only here; the three detail lists set theirs again at each
  // refill in SetsListBoxClick.
  for (QListWidget* l : {SetsListBox, MembersListBox, SubsetsListBox, SupersetsListBox})
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSizeHint(QSize(0, itemHeight));
  SetListBoxScroll(VarListBox, VarNameWidth, VarSetsWidth, VarDescWidth);
  SetListBoxScroll(CoeffListBox, CoeffNameWidth, CoeffSetsWidth, CoeffDescWidth);
}

void TInspectrDlg::SetListBoxScroll(QListWidget* list, int w1, int w2, int w3) {
  // The list scrolls sideways over the width of the three columns.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  const int h = QFontMetrics(font()).height() * 4 / 3;
  // With widths 80, 50 and 200 every row is 330 pixels wide, and a narrower list shows a scroll
  // bar. The widths must already be measured, so Fill calls this last.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setSizeHint(QSize(w1 + w2 + w3, h));
}

void TInspectrDlg::SetsListBoxClick() {
  // Clearing comes before the check for a current item, so that no details of an earlier set
  // remain when nothing is selected.
  MembersListBox->clear();
  SubsetsListBox->clear();
  SupersetsListBox->clear();
  QListWidgetItem* cur = SetsListBox->currentItem();
  if (cur == nullptr) return;
  // The record number is needed here, not the row: the list is sorted, so row 0 may be set 5.
  const int k = cur->data(kNumberRole).toInt();
  const int itemHeight = QFontMetrics(font()).height() * 4 / 3;
  auto add = [itemHeight](QListWidget* l, const std::vector<std::string>& texts) {
    for (const std::string& t : texts)
      (new QListWidgetItem(SetsinfoLatin1(t), l))->setSizeHint(QSize(0, itemHeight));
  };
  add(MembersListBox, InspectorMembers(info_, k));
  add(SubsetsListBox, InspectorSubsets(info_, k));
  add(SupersetsListBox, InspectorSupersets(info_, k));
}

void TInspectrDlg::CopyBtnClick() {
  std::string text;
  // The visible tab decides what is copied. The Sets page gives its sets and the members of the
  // current set, but not the subsets or supersets.
  QWidget* page = PageControl1->currentWidget();
  if (page == VarPage)
    text = LinesWithCrLf(ListTexts(VarListBox));
  else if (page == CoeffPage)
    text = LinesWithCrLf(ListTexts(CoeffListBox));
  else
    text = SetsPageCopyText(ListTexts(SetsListBox), ListTexts(MembersListBox));
  QApplication::clipboard()->setText(SetsinfoLatin1(text));
}

bool ShowInspector(QWidget* owner, const std::string& caption, const SolInfoRec& info,
                   std::string& /*err*/, int helpContext) {
  TInspectrDlg d(info, owner);
  d.SetHelpContext(helpContext);
  d.setWindowTitle(QStringLiteral(" ") + SetsinfoLatin1(caption));
  // Fill must run before exec, as the constructor leaves the lists empty.
  d.Fill();
  if (owner != nullptr)
    d.move(owner->frameGeometry().center() - QPoint(d.width() / 2, d.height() / 2));
  // Blocks until the dialog is closed. The result is dropped because nothing is edited: the
  // function returns true however it ends and leaves the error text alone.
  d.exec();
  return true;
}

bool ShowSetsInspector(QWidget* owner, const std::string& title, const SolInfoRec& info,
                       std::string& err, int helpContext) {
  return ShowInspector(owner, title, info, err, helpContext);
}

}  // namespace kx
