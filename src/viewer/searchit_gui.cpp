/*
 * Asks for a search text and hands it back in SearchString, with BeyondBytes telling which
 * encoding it is in. The constructor shows the previous text in that encoding, and done() stores
 * the new one only on OK, so a caller must read both members together.
 */
#include "viewer/searchit_gui.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"
#include "foundations/screenfit_gui.h"
#include "viewer/orvane1.h"
#include "viewer/saveopt_gui.h"

namespace kx {

TsearchitDlg::TsearchitDlg(const std::string& start, QWidget* parent, bool beyondBytes)
    : QDialog(parent), SearchString(start), BeyondBytes(beyondBytes) {
  setObjectName("searchitDlg");
  setWindowTitle("Search  (F3 to repeat search)");
  SearchEditLabel = new QLabel("Enter Search String", this);
  SearchEditLabel->setObjectName("SearchEditLabel");
  SearchEdit = new QLineEdit(this);
  SearchEdit->setObjectName("SearchEdit");
  // A start text longer than 50 characters is shown cut to this length, and OK then returns the
  // cut text.
  SearchEdit->setMaxLength(50);
  SearchEdit->setText(beyondBytes ? QString::fromUtf8(start.data(), static_cast<qsizetype>(start.size()))
                                  : BytesText(start));
  OKBtn = new QPushButton("OK", this);
  CancelBtn = new QPushButton("Cancel", this);
  HelpBtn = new QPushButton("Help", this);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(65618); });
  SetDialogLook(this);
  QScreen* s = screen();
  const TDialogMeasures d = DialogMeasures(DialogFontHeight(s ? s->geometry().height() : 768));
  const int m = d.Margin, h = d.ControlHeight, b = d.ButtonWidth;
  // wide enough for the window system to show the whole title, F3 and all
  const int w = std::max(4 * m + 3 * b, TitleWidth(this));
  // Three rows of controls with four margins. With m 10, h 24 and b 80 the size is at least 280 x
  // 112, and the third button runs from 190 to 270, leaving one margin at the right.
  setFixedSize(w, 3 * h + 4 * m);
  SearchEditLabel->setGeometry(m, m, w - 2 * m, h);
  SearchEdit->setGeometry(m, h + 2 * m, w - 2 * m, h);
  OKBtn->setGeometry(m, 2 * h + 3 * m, b, h);
  CancelBtn->setGeometry(b + 2 * m, 2 * h + 3 * m, b, h);
  HelpBtn->setGeometry(2 * b + 3 * m, 2 * h + 3 * m, b, h);
}

void TsearchitDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Focus goes to the field at each showing, so typing can start at once while Enter still
  // triggers the default OK.
  SearchEdit->setFocus();
}

void TsearchitDlg::done(int r) {
  if (r == QDialog::Accepted) {
    // The search compares the characters as typed: a text that the table's
    // bytes cannot hold is kept as typed and matches no cell.
    const QString typed = SearchEdit->text();
    BeyondBytes = !CanHoldText(typed);
    SearchString = BeyondBytes ? typed.toUtf8().toStdString() : TextBytes(typed);
  }
  QDialog::done(r);
}

}  // namespace kx
