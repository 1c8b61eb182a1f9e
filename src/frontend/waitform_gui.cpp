/*
 * Builds a fixed-size dialog with a job text, elapsed time, program name, optional animation and
 * two buttons, and lets its caller refresh the texts. The constructor sizes the window and makes
 * the widgets before it calls LayOut, which reads the window's size and places some widgets by
 * others. Neither button closes the dialog: Stop raises a flag for the caller to poll, and Hide
 * minimises windows.
 */
#include "frontend/waitform_gui.h"
#include "foundations/bytetext_gui.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

#include "foundations/formfont_gui.h"
#include "platform/pathcase.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 170;
constexpr int kAnimSize = 64;
}  // namespace

TWaitForm::TWaitForm(const std::string& homeDir, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Please Wait - KALDREX at work"));
  QFont f;
  SetDefaultFont(f);
  setFont(f);
  setFixedSize(kWidth, kHeight);

  Label1 = new QLabel(QStringLiteral("Calculating solution"), this);
  QFont bold = f;
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TimeLabel = new QLabel(this);
  ExeLabel = new QLabel(this);
  StopBtn = new QPushButton(QStringLiteral("Stop"), this);
  HideBtn = new QPushButton(QStringLiteral("Hide"), this);
  Animate1 = new QLabel(this);
  Animate1->setAttribute(Qt::WA_TranslucentBackground);
  Label2 = new QLabel(QStringLiteral("KALDREX simulation front end - the model is being solved"), this);
  Label2->setAlignment(Qt::AlignCenter);

  std::string anim;
  auto* movie = new QMovie(this);
  if (ResolvePathCase(homeDir + "/" + kWaitAnimationFile, anim))
    movie->setFileName(PathToQString(anim));
  // A name that was not resolved leaves the movie without a file, so it fails this test just as an
  // unreadable animation does, and Movie stays null.
  if (movie->isValid()) {
    Movie = movie;
    Animate1->setMovie(Movie);
    Movie->start();
  } else {
    delete movie;
  }
  StopRequested = false;
  LayOut();
  TimeLabel->clear();
  ExeLabel->clear();
  connect(StopBtn, &QPushButton::clicked, this, &TWaitForm::StopBtnClick);
  connect(HideBtn, &QPushButton::clicked, this, &TWaitForm::HideBtnClick);
}

// QRect's bottom() and right() name the last pixel inside, hence each + 1. Stop lands at y = 8 +
// 64 + 5 = 77, Hide at 107, and the text column at x = 83 + 5 = 88.
void TWaitForm::LayOut() {
  Animate1->setGeometry(8, 8, kAnimSize, kAnimSize);
  StopBtn->setGeometry(8, Animate1->geometry().bottom() + 1 + 5, 75, 25);
  HideBtn->setGeometry(8, StopBtn->geometry().bottom() + 1 + 5, 75, 25);
  const int x = std::max(StopBtn->geometry().right() + 1, Animate1->geometry().right() + 1) + 5;
  Label1->setGeometry(x, 8, width() - 5 - x, StopBtn->y() - 8);
  TimeLabel->move(x, HideBtn->y() - 8);
  ExeLabel->move(x, HideBtn->y() + 8);
  const int y2 = HideBtn->geometry().bottom() + 1 + 8;
  Label2->setGeometry(0, y2, width(), height() - y2);
}

void TWaitForm::SetJobText(const std::string& text) {
  // Step texts break their lines with CR LF; a label breaks at LF alone.
  Label1->setText(BytesText(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TWaitForm::SetElapsed(long long seconds) {
  // The time and program labels are only moved by LayOut, never sized, so each new text needs
  // adjustSize or it could be cut off.
  TimeLabel->setText(QString::number(seconds) + QStringLiteral(" sec"));
  TimeLabel->adjustSize();
}

void TWaitForm::SetExeText(const std::string& text) {
  ExeLabel->setText(PathToQString(text));
  ExeLabel->adjustSize();
}

void TWaitForm::StopBtnClick() { StopRequested = true; }

void TWaitForm::HideBtnClick() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->showMinimized();
}

void TWaitForm::keyPressEvent(QKeyEvent* e) {
  // The window has no way to be closed by the user: only the job timer ends it.
  if (e->key() == Qt::Key_Escape) {
    // QDialog would answer Escape by rejecting, which hides the window while the job goes on.
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace kx
