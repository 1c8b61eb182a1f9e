/*
 * Shows how accurate a solution is: seven bars for the counts of results accurate to 0 to 6
 * figures, a list of the summaries and a row of grading faces. ShowAccuracySummary sets the
 * starting summary, page and caption before it fills the list, refreshes and runs the dialog
 * modally. Current (counted from 1) and Page (0 variables, 1 data) are the shared state;
 * SelectSummary and ChangePage alter them and then call UpdateDisplay, which recomputes the bars
 * and asks for the repaint. The record is held by reference, so it must outlive the dialog.
 */
#include "analysis/accsum_gui.h"
#include "foundations/bytetext_gui.h"

#include "foundations/msgsink.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QGuiApplication>
#include <QScreen>
#include <QStylePainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>

namespace kx {

namespace {

// Indexed by the number of accurate figures: entry 0 colours the bar for no accurate figure, entry
// 6 the bar for six.
const QColor kBarColours[7] = {QColor(128, 0, 0), QColor(255, 0, 0), QColor(255, 255, 0),
                               QColor(0, 128, 0), QColor(0, 255, 255), QColor(0, 0, 255),
                               QColor(0, 0, 128)};

class ItemDelegate : public QStyledItemDelegate {
 public:
  explicit ItemDelegate(TAccSummaryDlg* d) : QStyledItemDelegate(d), dlg_(d) {}
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
    // Rows count from 0 and summaries from 1, so row 0 reads Faces[1]; slot 0 of the record's
    // arrays is not used here.
    const std::int32_t q = i.row() + 1;
    if (o.state & QStyle::State_Selected) p->fillRect(o.rect, o.palette.highlight());
    const auto t = dlg_->ItemTexts(q);
    const QRect r = o.rect;
    p->drawText(r.left() + 2, r.top() + 3, 95, r.height() - 3, Qt::AlignLeft | Qt::AlignTop,
                BytesText(t[0]));
    const TAccSumRec& rec = dlg_->Rec();
    p->drawPixmap(r.left() + 97, r.top() + 1, AccFacePixmap(rec.Faces[static_cast<std::size_t>(q)][0]));
    p->drawText(r.left() + 121, r.top() + 3, 55, r.height() - 3, Qt::AlignLeft | Qt::AlignTop,
                BytesText(t[1]));
    // A dash means the summary has no data part, so there is no accuracy for a face to grade.
    if (t[2] != "-")
      p->drawPixmap(r.left() + 176, r.top() + 1,
                    AccFacePixmap(rec.Faces[static_cast<std::size_t>(q)][1]));
    p->drawText(r.left() + 200, r.top() + 3, 80, r.height() - 3, Qt::AlignLeft | Qt::AlignTop,
                BytesText(t[2]));
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {280, 22}; }

 private:
  TAccSummaryDlg* dlg_;
};

// Closed, the box shows the chosen summary drawn as in the list.
class DrawnCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionComboBox o;
    initStyleOption(&o);
    o.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, o);
    if (currentIndex() < 0 || !itemDelegate()) return;
    QStyleOptionViewItem io;
    io.initFrom(this);
    // Without this the delegate could fill the closed box with the highlight colour.
    io.state &= ~QStyle::State_Selected;
    io.rect = style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, this);
    itemDelegate()->paint(&p, io, model()->index(currentIndex(), 0));
  }
};

}  // namespace

QPixmap AccFacePixmap(int face) {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Classes outside 0 to 10 are pulled to the nearer end. Class 0 gives red (255, 0, 0), class 5
  // yellow (255, 255, 0) and class 10 green (0, 255, 0), as 51 x 5 is 255.
  const int f = std::clamp(face, 0, 10);
  // From red (least accurate) through yellow to green (most).
  const QColor c = f <= 5 ? QColor(255, 51 * f, 0) : QColor(255 - 51 * (f - 5), 255, 0);
  p.setBrush(c);
  p.setPen(Qt::black);
  p.drawEllipse(1, 1, 18, 18);
  p.setBrush(Qt::black);
  p.drawEllipse(6, 6, 2, 3);
  p.drawEllipse(12, 6, 2, 3);
  // The mouth bends from a frown (0) to a smile (10).
  QPainterPath mouth;
  // Offset of the curve's control point from the mouth's ends at y 13. Class 0 puts it at y 8,
  // above them; class 5 gives a straight line; class 10 puts it at y 18.
  const double bend = (f - 5) * 1.0;
  mouth.moveTo(5, 13);
  mouth.quadTo(10, 13 + bend, 15, 13);
  p.setBrush(Qt::NoBrush);
  p.drawPath(mouth);
  return pm;
}

TAccSummaryDlg::TAccSummaryDlg(QWidget* owner, const TAccSumRec& rec) : QDialog(owner), rec_(rec) {
  setWindowFlags(windowFlags() | Qt::Tool);
  setWindowTitle(QStringLiteral(" Accuracy Summary"));
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(16);
  setFont(f);
  setFixedSize(437, 241);
  FiguresLabel = new QLabel(QStringLiteral("Figures"), this);
  FiguresLabel->move(2, 2);
  CountLabel = new QLabel(QStringLiteral("Count"), this);
  CountLabel->adjustSize();
  CountLabel->move(437 - CountLabel->width() - 4, 2);
  TabSet1 = new QWidget(this);
  TabSet1->setGeometry(0, 241 - 70, 437, 70);
  TabSet1->setAutoFillBackground(true);
  Pages = new QTabBar(TabSet1);
  Pages->addTab(QStringLiteral("Variables"));
  Pages->addTab(QStringLiteral("Data"));
  Pages->setFont(f);
  Pages->move(0, 0);
  VarAccLabel = new QLabel(QStringLiteral("Variables accuracy"), TabSet1);
  VarAccLabel->move(195, 3);
  DatAccLabel = new QLabel(QStringLiteral("Data accuracy"), TabSet1);
  DatAccLabel->move(270, 3);
  VarAccLabel->hide();
  DatAccLabel->hide();
  SubintervalComboBox = new DrawnCombo(TabSet1);
  SubintervalComboBox->setFont(f);
  SubintervalComboBox->setItemDelegate(new ItemDelegate(this));
  SubintervalComboBox->setGeometry(90, 30, 200, 26);
  OKBtn = new QPushButton(QStringLiteral("OK"), TabSet1);
  OKBtn->setGeometry(300, 30, 60, 26);
  HelpBtn = new QPushButton(QStringLiteral("Help"), TabSet1);
  HelpBtn->setGeometry(368, 30, 60, 26);
  ShowImage = new QLabel(TabSet1);
  ShowImage->setPixmap(AccFacePixmap(10).scaled(16, 16));
  ShowImage->setToolTip(QStringLiteral("Click and hold"));
  ShowImage->move(50, 32);
  ShowImage->installEventFilter(this);
  LeastAccLabel = new QLabel(QStringLiteral("Least accurate"), TabSet1);
  LeastAccLabel->adjustSize();
  // The scale of faces lies below the panel's normal height of 70, so it is clipped until
  // eventFilter makes the panel 125 high. The numbers under the faces end at 85 + 24 + 15 = 124,
  // just inside.
  LeastAccLabel->move(2, 78);
  for (int k = 0; k <= 10; ++k) {
    auto* face = new QLabel(TabSet1);
    face->setPixmap(AccFacePixmap(k));
    face->setGeometry(LeastAccLabel->width() + 8 + 24 * k, 85, 20, 20);
    Faces[static_cast<std::size_t>(k)] = face;
    auto* num = new QLabel(QString::number(k), TabSet1);
    num->setAlignment(Qt::AlignCenter);
    num->setGeometry(face->x(), 85 + 24, 20, 15);
  }
  MostAccLabel = new QLabel(QStringLiteral("Most accurate"), TabSet1);
  MostAccLabel->move(Faces[10]->x() + 26, 78);
  // The collapsed sizes, from which eventFilter works out the opened ones.
  formHeight_ = height();
  tabHeight_ = TabSet1->height();
  OKBtn->setDefault(true);
  OKBtn->setFocus();
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
  // The activated signal follows a user's choice and not setCurrentIndex, so FillList and
  // ChangePage can set the index without running SelectSummary.
  connect(SubintervalComboBox, &QComboBox::activated, this, &TAccSummaryDlg::SelectSummary);
  connect(Pages, &QTabBar::currentChanged, this, &TAccSummaryDlg::ChangePage);
}

std::array<std::string, 3> TAccSummaryDlg::ItemTexts(std::int32_t q) const {
  std::array<std::string, 3> t;
  t[0] = q == rec_.OverallRow ? "Overall" : rec_.Count == 1 ? " " : "Subinterval " + std::to_string(q);
  t[1] = std::to_string(rec_.Faces[static_cast<std::size_t>(q)][0]);
  t[2] = std::to_string(rec_.Faces[static_cast<std::size_t>(q)][1]);
  if (q == rec_.OverallRow && !rec_.OverallHasData) t[2] = "-";
  // With a single summary there is nothing to compare, so neither part is marked as the worst.
  if (rec_.Count > 1) {
    if (q == rec_.WorstVar) t[1] += " worst";
    if (q == rec_.WorstData && t[2] != "-") t[2] += " worst";
  }
  return t;
}

void TAccSummaryDlg::FillList() {
  SubintervalComboBox->clear();
  // The items are drawn; their texts stay empty.
  for (std::int32_t q = 1; q <= rec_.Count; ++q) SubintervalComboBox->addItem(QString());
  // Current must be set before the list is filled, because the selected row is taken from it.
  SubintervalComboBox->setCurrentIndex(Current - 1);
}

void TAccSummaryDlg::UpdateDisplay() {
  // The bars are computed here and not while painting. A change of Current or Page without this
  // call would leave old bars beside new counts.
  Bars = AccBarLengths(rec_.FigureCounts[static_cast<std::size_t>(Current)][static_cast<std::size_t>(Page)]);
  setWindowTitle(BytesText(AccCaption(rec_, Current, Page, CaptionPrefix)));
  update();
}

void TAccSummaryDlg::SelectSummary(int index) {
  Current = index + 1;
  // The overall summary may have no data part. Choosing it on the data page goes back to the
  // variables page, where it has counts to show.
  if (Page == 1 && Current == rec_.OverallIndex && rec_.OverallPresent && !rec_.OverallHasData) {
    // setCurrentIndex makes the tab bar emit currentChanged; the flag lets ChangePage return at
    // once instead of handling this as a user's click.
    changingPage_ = true;
    Pages->setCurrentIndex(0);
    changingPage_ = false;
    Page = 0;
  }
  UpdateDisplay();
}

void TAccSummaryDlg::ChangePage(int page) {
  if (changingPage_) return;
  if (page == 1 && rec_.OverallPresent && Current == rec_.OverallIndex && !rec_.OverallHasData) {
    // The overall summary was asked for data it does not have, so the subinterval with the worst
    // data accuracy is tried in its place.
    Current = rec_.WorstData;
    if (rec_.HasData[static_cast<std::size_t>(Current)]) {
      ShowMsg(MsgKind::Information,
              "The Overall Accuracy Summary does not contain a summary for the data.\r\n"
              "Will show the worst subinterval for data accuracy\r\n which is subinterval number " +
                  std::to_string(Current) + ".");
      SubintervalComboBox->setCurrentIndex(Current - 1);
    } else {
      ShowMsg(MsgKind::Information, "Is no data summary in this case.");
      changingPage_ = true;
      Pages->setCurrentIndex(0);
      changingPage_ = false;
      // The argument is corrected too, because it is stored in Page below.
      page = 0;
    }
  }
  Page = page;
  UpdateDisplay();
}

void TAccSummaryDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  const auto& counts = rec_.FigureCounts[static_cast<std::size_t>(Current)][static_cast<std::size_t>(Page)];
  for (int k = 0; k <= 6; ++k) {
    const int bar = Bars[static_cast<std::size_t>(k)];
    // A rectangle from two points includes both corners, hence the - 1: a bar of 370 runs from x
    // 12 to x 381. Rows are 20 apart and each bar is 17 high.
    if (bar > 0) p.fillRect(QRect(QPoint(12, 25 + 20 * k), QPoint(12 + bar - 1, 42 + 20 * k - 1)), kBarColours[k]);
    p.setBrush(palette().button());
    p.drawText(QRect(0, 28 + 20 * k - 4, 8, 20), Qt::AlignRight | Qt::AlignTop, QString::number(k));
    p.drawText(QRect(0, 28 + 20 * k - 4, width() - 4, 20), Qt::AlignRight | Qt::AlignTop,
               QString::number(counts[static_cast<std::size_t>(k)]));
  }
}

bool TAccSummaryDlg::eventFilter(QObject* o, QEvent* e) {
  if (o == ShowImage) {
    if (e->type() == QEvent::MouseButtonPress) {
      // The window and the panel grow by the same 55 pixels while the button is held, which
      // uncovers the scale of faces without moving the bars.
      setFixedSize(437, formHeight_ + 55);
      TabSet1->resize(TabSet1->width(), tabHeight_ + 55);
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
      setFixedSize(437, formHeight_);
      TabSet1->resize(TabSet1->width(), tabHeight_);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void ShowAccuracySummary(QWidget* owner, const TAccSumRec& rec, bool defaultPosOnly,
                         int helpTopic, const std::string& captionPrefix) {
  TAccSummaryDlg d(owner, rec);
  // Unless the caller leaves the place to the window system, the box sits in
  // the middle of the screen.
  if (!defaultPosOnly) {
    if (const QScreen* sc = owner ? owner->screen() : QGuiApplication::primaryScreen())
      d.move(sc->availableGeometry().center() - d.rect().center());
  }
  d.HelpContext = helpTopic;
  // These fields must be set before FillList and UpdateDisplay, which read them. The start is the
  // overall summary if there is one, else the worst subinterval for the variables.
  d.Current = rec.OverallPresent ? rec.OverallIndex : rec.WorstVar;
  d.Page = 0;
  d.CaptionPrefix = captionPrefix;
  d.FillList();
  d.UpdateDisplay();
  d.exec();
}

}  // namespace kx
