/*
 * Builds a read-only window that shows where an open file came from and its history lines. The
 * constructor does all the work: it sizes the font from the screen, lays out the controls, fills
 * them from the file's header records, and last sets the window's size and place from the finished
 * font. A null file, or one without these records, gives an empty window rather than an error.
 */
#include "viewer/history1_gui.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

#include "foundations/msgsink.h"
#include "hardata/harfile.h"
#include "platform/pathname_gui.h"
#include "viewer/orvane1.h"

namespace kx {

namespace {

bool HasStrings(const PHeadRec& h) { return h && h->NStrings > 0 && !h->StringRec.IsNil(); }

// Strings are counted from 1 by the callers. An index past the record's count or past the array's
// end gives an empty string, so a record shorter than it claims shows blanks.
std::string StringOf(const PHeadRec& h, std::int32_t i) {
  if (!h || i > h->NStrings || i > h->StringRec.High()) return {};
  return h->StringRec[static_cast<std::size_t>(i)];
}

}  // namespace

THistoryDlg::THistoryDlg(QWidget* owner, const THarData* file) : QDialog(owner) {
  setObjectName("HistoryDlg");
  setWindowTitle("File History");
  QScreen* scr = screen();
  const QRect sg = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  const int fh = DialogFontHeight(sg.height());
  const TDialogMeasures m = DialogMeasures(fh);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(fh);
  // Set before the children are made; the title below takes a bold copy at nine tenths of the
  // size, so 20 pixels become 18.
  setFont(f);

  Label1 = new QLabel(this);
  QFont tf = f;
  tf.setBold(true);
  tf.setPixelSize(static_cast<int>(std::nearbyint(0.9 * fh)));
  Label1->setFont(tf);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setWordWrap(true);
  Label1->setMinimumHeight(3 * m.ControlHeight);
  HistMemoLabel = new QLabel("File History below:", this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);  // always browsing here
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn}) b->setFixedSize(m.ButtonWidth, m.ControlHeight);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(m.Margin, m.Margin / 2, m.Margin, m.Margin);
  v->addWidget(Label1);
  v->addWidget(HistMemoLabel);
  v->addWidget(Memo1, 1);
  auto* h = new QHBoxLayout;
  h->addWidget(OKBtn);
  h->addWidget(CancelBtn);
  h->addWidget(HelpBtn);
  h->addStretch(1);
  v->addLayout(h);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(65588); });

  // Each part brings its own leading line break, so a missing record leaves no gap, and a title
  // that has text starts with a blank line.
  std::string title;
  if (file && HasStrings(file->XXCD)) title += "\nCreated " + StringOf(file->XXCD, 1);
  if (file && HasStrings(file->XXCR)) {
    title += "\nby program " + StringOf(file->XXCR, 1);
    title += "\nwith routines from " + StringOf(file->XXCR, 2);
  }
  // The record names files as the system writes them beside its own text.
  Label1->setText(MessageText(title));
  QStringList lines;
  if (file && file->XXHS)
    for (std::int32_t i = 1; i <= file->XXHS->NStrings; ++i)
      lines << MessageText(StringOf(file->XXHS, i));
  Memo1->setPlainText(lines.join('\n'));
  Memo1->document()->setModified(false);

  // The memo is made wide enough for about 61 average characters plus the scroll bar and both
  // frame edges: at 8 pixels a character, a 16-pixel bar and 1-pixel frames, 488 + 16 + 2 = 506.
  const QFontMetrics fm(Memo1->font());
  const int memoW = 61 * fm.averageCharWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                    2 * Memo1->frameWidth();
  Memo1->setMinimumWidth(memoW);
  resize(memoW + 2 * m.Margin, sg.height() * 3 / 4);
  // Must follow resize, since it centres by the width the window really got. Three quarters of the
  // height with an eighth above leaves an eighth below: on 768 lines, 576 tall from 96.
  move(sg.left() + (sg.width() - width()) / 2, sg.top() + sg.height() / 8);
}

}  // namespace kx
