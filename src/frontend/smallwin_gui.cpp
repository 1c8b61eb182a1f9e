/*
 * Puts real windows behind the small-message sinks. InstallSmallWindows remembers the main window
 * and registers lambdas: a message builds a modal box on the stack, fills it and waits for its
 * end, while a notice is shown without blocking and kept in a single guarded pointer. A notice
 * closes by its timer or by call, both through CloseTempWindow, and a new one replaces the old.
 * The staff picture window is separate and uses no sink.
 */
#include "frontend/smallwin_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

QString SmallwinLatin1(const std::string& s) { return BytesText(s); }

// Works from the present size of w, so that must be set beforehand. With an owner 800 wide at x =
// 100 the centre is 499, and a box 360 wide lands at 499 - 180 = 319. Without an owner the
// position is left alone.
void CentreOn(QWidget* w, QWidget* owner) {
  if (owner == nullptr) return;
  const QRect o = owner->frameGeometry();
  w->move(o.center() - QPoint(w->width() / 2, w->height() / 2));
}

// Both pointers turn null when their widget is destroyed, so a notice deleted along with its owner
// is not touched again.
QPointer<TTempMessage> g_tempSlot;
QPointer<QWidget> g_mainWindow;

}  // namespace

// --- message box ----------------------------------------------------------------

void TLuskPicture::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit clicked();
  QLabel::mousePressEvent(e);
}

// A number outside 1..11 falls back to 1. Colour and symbol share the index n - 1, so 3 gives a
// dark red disc with "i".
QPixmap LuskPicture(int n) {
  // Eleven small signs: a coloured disc carrying a symbol.
  static const QColor colours[11] = {Qt::darkBlue, Qt::darkGreen, Qt::darkRed, Qt::darkCyan,
                                     Qt::darkMagenta, QColor(0xC0, 0x80, 0x00), Qt::blue,
                                     Qt::darkGray, QColor(0x00, 0x80, 0x60), Qt::red,
                                     QColor(0x60, 0x40, 0xA0)};
  static const char* symbols[11] = {"!", "?", "i", "*", "%", "$", "#", "=", "+", "~", "@"};
  if (n < 1 || n > 11) n = 1;
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(colours[n - 1]);
  g.setPen(Qt::NoPen);
  g.drawEllipse(1, 1, 30, 30);
  g.setPen(Qt::white);
  QFont f = g.font();
  f.setPixelSize(20);
  f.setBold(true);
  g.setFont(f);
  g.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, BytesText(symbols[n - 1]));
  return p;
}

// All eleven pictures are made here, hidden in the same place, and Setup reveals one. Those with a
// table entry of 0 get neither tooltip nor click. In the width of 360 the OK button spans 95 to
// 175 and Help 185 to 265.
TLuskMessageDlg::TLuskMessageDlg(QWidget* parent) : QDialog(parent, Qt::Tool) {
  QFont f;
  SetDefaultFont(f);
  setFont(f);
  setFixedSize(360, 130);
  for (int i = 0; i < 11; ++i) {
    auto* p = new TLuskPicture(this);
    p->setPixmap(LuskPicture(i + 1));
    p->setGeometry(0, 0, 32, 32);
    p->hide();
    Pictures[static_cast<std::size_t>(i)] = p;
    if (kLuskPictureContexts[static_cast<std::size_t>(i)] > 0) {
      p->setToolTip(QStringLiteral("Click me"));
      connect(p, &TLuskPicture::clicked, this, &TLuskMessageDlg::ShowHelp);
    }
  }
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setGeometry(48, 8, width() - 56, 76);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  OKBtn->setGeometry(width() / 2 - 85, 94, 80, 26);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  HelpBtn->setGeometry(width() / 2 + 5, 94, 80, 26);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, &TLuskMessageDlg::ShowHelp);
}

void TLuskMessageDlg::Setup(const TLuskRequest& r) {
  // Hides whatever an earlier Setup showed, so the dialog can be filled again.
  for (auto* p : Pictures) {
    p->move(0, 0);
    p->hide();
  }
  shown_ = (r.Picture >= 1 && r.Picture <= 11) ? r.Picture : 1;
  Pictures[static_cast<std::size_t>(shown_ - 1)]->move(8, 8);
  Pictures[static_cast<std::size_t>(shown_ - 1)]->show();
  setWindowTitle(SmallwinLatin1(r.Caption));
  Label1->setText(MessageText(r.Text));
  // A context already worked out by ShowLuskMessage comes through unchanged; a request built
  // directly gets its picture's context here.
  helpContext_ = LuskHelpContext(r.HelpContext, shown_);
  HelpBtn->setVisible(helpContext_ > 0);
}

void TLuskMessageDlg::ShowHelp() {
  if (helpContext_ > 0) ShowHelpContext(helpContext_);
}

// --- temporary message -------------------------------------------------------------

void CloseTempWindow() {
  if (!g_tempSlot) return;
  TTempMessage* t = g_tempSlot.data();
  // The slot is emptied first, so a further call finds nothing to close. Deletion is deferred
  // because this may run from the timeout of the notice's own timer, which would otherwise be
  // destroyed while still emitting.
  g_tempSlot = nullptr;
  t->hide();
  t->deleteLater();
}

TTempMessage::TTempMessage(QWidget* owner, const std::string& text, const std::string& title,
                           int ms)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  QFont f;
  SetDefaultFont(f);
  const int menuSize = QApplication::font("QMenu").pointSize();
  // pointSize gives -1 for a font sized in pixels; the notice then uses 9 + 2 = 11 points.
  f.setPointSize((menuSize > 0 ? menuSize : 9) + 2);
  setFont(f);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setWindowTitle(QStringLiteral(" ") + SmallwinLatin1(title));
  resize(340, 110);

  Panel = new QFrame(this);
  Panel->setFrameShape(QFrame::Box);
  Panel->setAutoFillBackground(true);
  QPalette pp = Panel->palette();
  pp.setColor(QPalette::Window, QColor(0xF0, 0xFB, 0xFF));
  Panel->setPalette(pp);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(Panel);
  Label = new QLabel(MessageText(text), Panel);
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignCenter);
  auto* inner = new QVBoxLayout(Panel);
  inner->addWidget(Label);

  Timer = new QTimer(this);
  Timer->setSingleShot(true);
  Timer->setTimerType(Qt::PreciseTimer);  // never closes before its time
  // The timer is only prepared here and started by ShowTempMessage. With ms at 0 or below it stays
  // unconnected, and the notice waits for a call to close it.
  if (ms > 0) {
    Timer->setInterval(ms);
    connect(Timer, &QTimer::timeout, this, [] { CloseTempWindow(); });
  }
  CentreOn(this, owner);
}

void ShowTempMessage(QWidget* owner, const std::string& text, const std::string& title, int ms) {
  // Only one notice is remembered; an older one still up goes first, so that
  // none is left without a way to close it.
  if (g_tempSlot) {
    g_tempSlot->hide();
    g_tempSlot->deleteLater();
  }
  auto* t = new TTempMessage(owner, text, title, ms);
  g_tempSlot = t;
  t->show();
  // Draws the notice now, since the caller may go on working without returning to the event loop.
  t->repaint();
  QCoreApplication::processEvents();
  // The time counts from after the first drawing. The events just handled may have closed or
  // replaced the notice, so t is used only if the slot still holds it.
  if (ms > 0 && g_tempSlot == t) t->Timer->start();
}

TTempMessage* CurrentTempMessage() { return g_tempSlot.data(); }

// --- picture window -----------------------------------------------------------------

TStaffPicFrm::TStaffPicFrm(const QPixmap& picture, QWidget* parent) : QDialog(parent) {
  Image1 = new QLabel(this);
  Image1->setPixmap(picture);
  Image1->setGeometry(0, 0, picture.width(), picture.height());
  move(10, 10);
  // The window is 10 narrower and 5 lower than the picture, which cuts its right and bottom edges:
  // 420 by 260 gives 410 by 255. The lower bound of 1 keeps tiny pictures from giving a size of
  // zero or less.
  resize(std::max(picture.width() - 10, 1), std::max(picture.height() - 5, 1));
  setWindowTitle(QStringLiteral(" Age shall not weary them ..."));
}

namespace {

// Draws two rows of six figures. The second row sits 30 to the right and 70 lower and is painted
// later, so it overlaps the first.
QPixmap DrawnGroupPicture() {
  QPixmap p(420, 260);
  p.fill(QColor(0xE8, 0xE0, 0xD0));
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 6; ++i) {
      const int x = 40 + i * 60 + row * 30;
      const int y = 60 + row * 70;
      g.setBrush(QColor(0x50 + 20 * i, 0x40 + 15 * row, 0x30));
      g.drawRoundedRect(x - 18, y + 22, 36, 70 - row * 20, 10, 10);
      g.setBrush(QColor(0xE0, 0xB0, 0x90));
      g.drawEllipse(QPoint(x, y + 8), 14, 16);
    }
  return p;
}

}  // namespace

void ShowStaffPicture(QWidget* owner, const std::string& pictureFile) {
  QPixmap pic(PathToQString(pictureFile));
  // A file that is missing or cannot be decoded leaves the pixmap null, and the drawn group takes
  // its place.
  if (pic.isNull()) pic = DrawnGroupPicture();
  TStaffPicFrm f(pic, owner);
  f.exec();
}

// --- text box --------------------------------------------------------------------------

// --- installing -------------------------------------------------------------------------

void InstallSmallWindows(QWidget* mainWindow) {
  g_mainWindow = mainWindow;
  SetLuskSink([](const TLuskRequest& r) {
    TLuskMessageDlg d(g_mainWindow.data());
    d.Setup(r);
    CentreOn(&d, g_mainWindow.data());
    d.exec();
  });
  SetTempMessageSinks(
      [](const std::string& text, const std::string& title, int ms) {
        ShowTempMessage(g_mainWindow.data(), text, title, ms);
      },
      [] { CloseTempWindow(); });
}

}  // namespace kx
