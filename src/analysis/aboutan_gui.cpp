/*
 * Builds the about box in code and keeps the developer flag that its picture switches on. A mouse
 * press on the picture reaches eventFilter, which calls Image1Click; that sets a flag belonging to
 * the program and not to the box, so it outlasts the dialog. AboutDeveloperFlag lets other code
 * read it, and AboutVersionText supplies the version line the box shows.
 */
#include "analysis/aboutan_gui.h"
#include "foundations/bytetext_gui.h"

#include "platform/textutil.h"
#include "platform/pathname_gui.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

namespace kx {

namespace {
bool developerFlag = false;
}

bool AboutDeveloperFlag() { return developerFlag; }

// The number is formatted to two decimals, giving "2.94", which fits the 16-byte buffer with room
// to spare.
std::string AboutVersionText() {
  char v[16];
  std::snprintf(v, sizeof v, "%.2f", 2.94);
  return std::string("Version ") + v + ",  " + "April 2009" + "  (built " + "3/Jun/2009" + ")";
}

// Every widget is given a parent, so Qt deletes them along with the dialog.
TAboutBoxAnF::TAboutBoxAnF(QWidget* owner, const std::string& programPath) : QDialog(owner) {
  // Without a frame there is no title bar to close the box by, which leaves the OK button and the
  // dialog's Escape key.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setStyleSheet("background: white");
  auto* panel = new QFrame(this);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  Label1 = new QLabel("Dravik", panel);
  QFont f("Arial", 24);
  f.setBold(true);
  f.setUnderline(true);
  Label1->setFont(f);
  Image1 = new QLabel(panel);
  Image1->setFixedSize(59, 59);
  Image1->setScaledContents(true);
  // Falls back to the style's computer icon when the application has set no window icon.
  Image1->setPixmap(QApplication::windowIcon().isNull()
                        ? style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(59, 59)
                        : QApplication::windowIcon().pixmap(59, 59));
  // A QLabel has no clicked signal, so the dialog watches the label's events itself.
  Image1->installEventFilter(this);
  Label2 = new QLabel("Results analysis for the Kaldrex suite", panel);
  Label3 = new QLabel("The Kaldrex suite, 2009-2026", panel);
  Label4 = new QLabel(BytesText(AboutVersionText()), panel);
  Label5 = new QLabel("Runs under Linux.", panel);
  Label6 = new QLabel("The editor and viewer windows belong to the same suite.", panel);
  MemAvailLabel = new QLabel(panel);
  // Has no text and stays hidden; the grid gives a hidden widget no space.
  MemAvailLabel->hide();
  ProgramLabel = new QLabel(PathToQString(LowerAscii(programPath)), panel);
  BitBtn1 = new QPushButton("OK", panel);
  BitBtn1->setMinimumWidth(75);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  // The picture beside the name, the lines below both: each line has its
  // own row, so none is drawn over the picture whatever the fonts.
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(2);
  grid->addWidget(Image1, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(Label1, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
  // The seven labels take rows 1 to 7, row 8 is a small gap and the button goes in row 9.
  int row = 1;
  for (QLabel* l : {Label2, Label3, Label4, Label5, Label6, MemAvailLabel, ProgramLabel})
    grid->addWidget(l, row++, 0, 1, 2);
  grid->setRowMinimumHeight(row++, 4);
  grid->addWidget(BitBtn1, row, 0, 1, 2, Qt::AlignHCenter);
  grid->setColumnStretch(1, 1);
  // The box's design size, larger only where the fonts need it.
  setFixedSize(sizeHint().expandedTo(QSize(390, 222)));
}

void TAboutBoxAnF::Image1Click() {
  developerFlag = true;
  QApplication::beep();
}

// Any mouse button counts. Returning true ends the handling of that press; everything else goes on
// to QDialog.
bool TAboutBoxAnF::eventFilter(QObject* obj, QEvent* e) {
  if (obj == Image1 && e->type() == QEvent::MouseButtonPress) {
    Image1Click();
    return true;
  }
  return QDialog::eventFilter(obj, e);
}

}  // namespace kx
