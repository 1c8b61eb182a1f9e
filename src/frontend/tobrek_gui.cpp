/*
 * Builds the calculator window and ties it to the rule engine. The constructor fills the engine's
 * grid and rules first, because the cells' names and numbers and the memo's width come from them;
 * a cell, its "tag" and its variable in the engine then share one number. Two cells are blue, and
 * focus entering another cell passes the blue on. A left press on the picture reads the blue pair,
 * runs the rules and writes all eight results back, with the steps in the memo.
 */
#include "frontend/tobrek_gui.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"

namespace kx {

namespace {

QString TobrekLatin1(const std::string& s) {
  return BytesText(s);
}

// Aqua is what the window's own text calls blue: it marks the pair taken as given.
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kAqua(0x00, 0xFF, 0xFF);

// All in pixels. A column step is the cell width plus a gap of 7, the same gap as between rows.
constexpr int kColStep = 107;
constexpr int kCellWidth = 100;
constexpr int kHeaderHeight = 33;
constexpr int kRowHeight = 25;
constexpr int kRowGap = 7;
constexpr int kTopLabelHeight = 81;
// The consultant and her desk are drawn left of this; the row names stand
// on the plain part of the picture to its right.
constexpr int kPictureClearFrom = 122;

}  // namespace

// Later shapes cover earlier ones, so the order matters: the face goes over the hair, and the desk
// top, from y = 250, over the jacket, which runs to y = 258. The constructor takes the window's
// height and the left edge of the text from this pixmap's size.
QPixmap TobrekPicture() {
  // A consultant at her desk, drawn in a few shapes.
  QPixmap p(240, 380);
  p.fill(QColor(0xF4, 0xEE, 0xE0));
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0x3A, 0x2A, 0x20));
  g.drawEllipse(QPoint(70, 62), 40, 46);  // hair
  g.setBrush(QColor(0xE8, 0xBE, 0x9A));
  g.drawEllipse(QPoint(70, 70), 30, 36);  // face
  g.setBrush(QColor(0x20, 0x40, 0x80));
  g.drawRoundedRect(22, 108, 96, 150, 30, 30);  // jacket
  g.setBrush(QColor(0x8A, 0x5A, 0x30));
  g.drawRect(0, 250, kPictureClearFrom - 2, 16);  // desk
  g.setBrush(QColor(0x60, 0x40, 0x20));
  g.drawRect(10, 266, 12, 114);
  g.drawRect(kPictureClearFrom - 24, 266, 12, 114);
  return p;
}

// Places each widget at fixed pixel positions without a layout, which is why the sizes are worked
// out here and the window cannot be resized.
TTobrekDlg::TTobrekDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Soraye Quennel: Tax Consultant"));
  SetUpCalcGrid(Calc);
  QFont f = owner != nullptr ? owner->font() : font();
  f.setPixelSize(14);  // a character cell 17 pixels high
  setFont(f);

  Image2 = new QLabel(this);
  const QPixmap pic = TobrekPicture();
  Image2->setPixmap(pic);
  Image2->setGeometry(0, 0, pic.width(), pic.height());
  Image2->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so eventFilter watches for the press.
  Image2->installEventFilter(this);

  TopLabel = new QLabel(this);
  TopLabel->setWordWrap(true);
  TopLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TopLabel->setText(QStringLiteral(
      "Enter numbers in any two cells.\nThen click on Soraye -- she uses the blue cells to work "
      "out the rest."));

  // A failure is kept in ruleErr and shown at the very end, when the window is complete.
  std::string ruleErr;
  const bool rulesOk = SetUpRules(Calc, ruleErr);

  // The pixel grid above is drawn for a narrow typeface: row names, headings
  // and the steps' memo grow to what the font in use needs.
  const QFontMetrics fm(f);
  const char* heads[3] = {"", "% &Rate\nAd Valorem", "&Power\n=1+Rate/100"};
  // Rows and columns count from 1, so entry 0 is a filler. The "&" marks the shortcut letter and
  // is taken out before a name is measured.
  const char* rows[5] = {"", "&initial", "&final", "or&dinary change", "&percent change"};
  int nameWidth = kCellWidth;
  for (int row = 1; row <= 4; ++row)
    nameWidth = std::max(nameWidth, fm.horizontalAdvance(BytesText(rows[row]).remove(QLatin1Char('&'))) + 4);
  // The grid starts 83 pixels inside the picture's right edge, further right
  // when the names would otherwise reach the drawing.
  const int left = std::max(pic.width() - 83, kPictureClearFrom + nameWidth - kCellWidth);
  const int top = kTopLabelHeight + 7;
  // The headings have two lines, so a two-line sample is measured and 33 pixels is only the
  // minimum.
  const int headerHeight = std::max(
      kHeaderHeight, fm.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, QStringLiteral("Xg\nXg")).height() + 2);
  for (int col = 1; col <= 2; ++col) {
    auto* h = new QLabel(BytesText(heads[col]), this);
    h->setAlignment(Qt::AlignCenter);
    h->setGeometry(left + col * kColStep, top, kCellWidth, headerHeight);
    h->setTextFormat(Qt::PlainText);
    ColHeaders[static_cast<std::size_t>(col)] = h;
  }
  for (int row = 1; row <= 4; ++row) {
    // With a heading 33 high, top is 88 and the rows start at y = 128, 160, 192 and 224.
    const int y = top + headerHeight + kRowGap + (row - 1) * (kRowHeight + kRowGap);
    auto* n = new QLabel(BytesText(rows[row]), this);
    n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    n->setAttribute(Qt::WA_TranslucentBackground);
    // A name ends 7 pixels before the first column and grows to the left. At nameWidth 150, left
    // is max(157, 172) = 172 and the name starts at 172 + 100 - 150 = 122, just clear of the
    // drawing.
    n->setGeometry(left + kCellWidth - nameWidth, y + 2, nameWidth, kRowHeight);
    RowNames[static_cast<std::size_t>(row)] = n;
    for (int col = 1; col <= 2; ++col) {
      const int k = Calc.VarAt[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      auto* e = new QLineEdit(TobrekLatin1(Calc.Vars[static_cast<std::size_t>(k)].Name), this);
      e->setGeometry(left + col * kColStep, y, kCellWidth, kRowHeight);
      // eventFilter reads the variable number back from here when the cell gets the focus.
      e->setProperty("tag", k);
      e->setAutoFillBackground(true);
      e->installEventFilter(this);
      GuardByteText(e);
      Cells[static_cast<std::size_t>(k)] = e;
      // Colour looks the widget up in Cells, so the entry above has to be stored first.
      Colour(k, false);
    }
    n->setBuddy(Cells[static_cast<std::size_t>(Calc.VarAt[static_cast<std::size_t>(row)][1])]);
  }
  // A heading's letter takes the user to the column's first cell.
  for (int col = 1; col <= 2; ++col)
    ColHeaders[static_cast<std::size_t>(col)]->setBuddy(
        Cells[static_cast<std::size_t>(Calc.VarAt[1][static_cast<std::size_t>(col)])]);
  // The last row has no gap below it: 88 + 33 + 7 + 4 * 32 - 7 = 249, which is 224 + 25.
  const int gridBottom = top + headerHeight + kRowGap + 4 * (kRowHeight + kRowGap) - kRowGap;

  // Two steps stand on each line of the memo: it is wide enough for the two
  // longest, and for the line it opens with, so that it never scrolls
  // sideways.
  const QString opening = QStringLiteral("Down here, you can see the steps in each calculation.");
  int stepWidth = 0;
  for (const TCalcRule& r : Calc.Rules)
    if (r.Target >= 1 && r.Target <= kCalcVars)
      stepWidth = std::max(stepWidth, fm.horizontalAdvance(TobrekLatin1(
                                          "    " + Calc.Vars[static_cast<std::size_t>(r.Target)].Name +
                                          "=" + r.Formula)));
  const int memoWidth = std::max(2 * stepWidth, fm.horizontalAdvance(opening)) + 16;
  const int labelLeft = pic.width() + 7;
  // The wider of grid and memo decides. With left at 157 and a memo of 346, the grid needs 478 and
  // the memo 247 + 346 + 7 = 600, so the window is 600 wide.
  const int clientWidth = std::max(left + 3 * kColStep, labelLeft + memoWidth + 7);
  const int textWidth = clientWidth - labelLeft - 7;
  TopLabel->setGeometry(labelLeft, 0, textWidth, kTopLabelHeight);

  CloseBtn = new QPushButton(QStringLiteral("Close"), this);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  const int by = pic.height() - 7 - 26;
  HelpBtn->setGeometry(clientWidth - 7 - 80, by, 80, 26);
  CloseBtn->setGeometry(HelpBtn->x() - 88, by, 80, 26);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kTobrekHelpContext); });

  Memo2 = new QPlainTextEdit(this);
  Memo2->setReadOnly(true);
  Memo2->setFrameShape(QFrame::NoFrame);
  Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Fills the space between grid and buttons: from 256 to 340 when the grid ends at 249 and the
  // buttons start at 347.
  Memo2->setGeometry(labelLeft, gridBottom + 7, textWidth, by - 7 - (gridBottom + 7));
  Memo2->appendPlainText(opening);
  Memo2->moveCursor(QTextCursor::Start);

  setFixedSize(clientWidth, pic.height());
  Colour(first_, true);
  Colour(second_, true);

  if (!rulesOk) ShowMsg(MsgKind::Information, "Error: " + ruleErr);
}

// Changes a copy of the cell's palette, so its other colours stay. The cell must already be in
// Cells.
void TTobrekDlg::Colour(int var, bool blue) {
  QLineEdit* e = Cells[static_cast<std::size_t>(var)];
  QPalette p = e->palette();
  p.setColor(QPalette::Base, blue ? kAqua : kSilver);
  e->setPalette(p);
}

bool TTobrekDlg::IsBlue(int var) const { return var == first_ || var == second_; }

// Keeps the two cells entered last as the blue pair. From 1 and 3, entering 6 makes first_ 6 and
// second_ 1, and cell 3 turns silver. Entering a blue cell changes nothing, so the two numbers
// always differ.
void TTobrekDlg::Edit1Click(int var) {
  if (IsBlue(var)) return;
  Colour(second_, false);
  second_ = first_;
  first_ = var;
  Colour(first_, true);
  Colour(second_, true);
}

// Focus events are only observed and still reach the cell; the press on the picture is used up
// here.
bool TTobrekDlg::eventFilter(QObject* o, QEvent* e) {
  if (o == Image2 && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    Image2Click();
    return true;
  }
  if (e->type() == QEvent::FocusIn) {
    if (auto* cell = qobject_cast<QLineEdit*>(o)) {
      Edit1Click(cell->property("tag").toInt());
      // The whole text is selected on entry, also after a mouse click.
      QMetaObject::invokeMethod(cell, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
  }
  return QDialog::eventFilter(o, e);
}

// The focus starts on a button, since a cell taking it would go through Edit1Click.
void TTobrekDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  HelpBtn->setFocus();
}

// On failure the user is put into the offending cell. Image2Click passes blue cells, so this
// change of focus leaves the pair as it was.
bool TTobrekDlg::EditHasReal(int var, float& value) {
  QLineEdit* cell = Cells[static_cast<std::size_t>(var)];
  std::string msg;
  if (CalcCellValue(TextBytes(cell->text()), value, msg)) return true;
  cell->setFocus();
  ShowMsg(MsgKind::Error, msg);
  return false;
}

void TTobrekDlg::Image2Click() {
  float v1 = 0, v2 = 0;
  // A bad first cell ends the command before the second is read, so one message appears at a time.
  if (!EditHasReal(first_, v1) || !EditHasReal(second_, v2)) return;
  const TCalcVar& a = Calc.Vars[static_cast<std::size_t>(first_)];
  const TCalcVar& b = Calc.Vars[static_cast<std::size_t>(second_)];
  // A rate of 25 is, by the column heading, a power of 1.25, so both values of such a row tell one
  // thing and the rest cannot be derived. Only row 4 may supply both.
  if (a.Row == b.Row && a.Row != 4) {
    ShowMsg(MsgKind::Error, "Please don't specify both values in this row.");
    return;
  }
  SetGivenValues(Calc, first_, second_, v1, v2);
  ApplyRules(Calc);
  CopyCalcValues(Calc);
  for (int k = 1; k <= kCalcVars; ++k)
    Cells[static_cast<std::size_t>(k)]->setText(TobrekLatin1(CalcCellText(Calc, k)));
  Memo2->clear();
  for (const std::string& line : CalcStepLines(Calc, first_, second_))
    Memo2->appendPlainText(TobrekLatin1(line));
  Memo2->setFocus();
  // textCursor gives a copy, so the moved cursor has to be set back before the memo shows its
  // first line.
  QTextCursor c = Memo2->textCursor();
  c.movePosition(QTextCursor::Start);
  Memo2->setTextCursor(c);
}

// The dialog lives on the stack and exec returns when it closes, so numbers and blue cells start
// afresh at each call.
void ShowTobrekDialog(QWidget* mainWindow) {
  TTobrekDlg d(mainWindow);
  d.exec();
}

}  // namespace kx
