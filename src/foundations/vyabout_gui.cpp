/*
 * Builds and runs a modal about dialog whose icon, name and link react to clicks. ShowAboutBox
 * makes the dialog on the stack, Fill puts in the texts, fonts and the running program's path, and
 * exec then holds the caller until the dialog closes. The constructor sets a fixed pixel layout,
 * and ShowProgramPath recomputes the parts that depend on the path's width. Mouse releases on the
 * three labels come in through eventFilter. The shaking and the colour changes are then driven by
 * timers, so they advance only while the event loop runs, with their step counters kept in the
 * dialog.
 */
#include "foundations/vyabout_gui.h"
#include "foundations/shellopen_gui.h"
#include "foundations/screenfit_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vydiag.h"
#include "foundations/vydiag_gui.h"
#include "foundations/vyutil.h"
#include "platform/textutil.h"
#include "platform/pathname_gui.h"
#include "foundations/msgsink_gui.h"

namespace kx {

namespace {

constexpr int kShakes = 30;
// Must equal the number of entries in ColourOf's table, since it is the modulus that keeps the
// index inside it.
constexpr int kColours = 16;

const QColor& ColourOf(int i) {
  static const std::vector<QColor> kTable = {
      Qt::red,      Qt::darkRed,    Qt::green,      Qt::darkGreen, Qt::blue,    Qt::darkBlue,
      Qt::cyan,     Qt::darkCyan,   Qt::magenta,    Qt::darkMagenta, Qt::yellow, Qt::darkYellow,
      Qt::gray,     Qt::darkGray,   QColor(255, 128, 0), Qt::black};
  return kTable[static_cast<std::size_t>(i % kColours)];
}

QString Latin1(const std::string& s) {
  return BytesText(s);
}

std::string ProgramFile() {
  std::vector<char> buf(4096);
  // readlink writes no closing zero and returns the byte count, so the string is built from that
  // count. A path beyond 4095 bytes is cut, and a failure gives an empty string.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// __DATE__ is the day this source file was compiled, so an incremental build that leaves it alone
// keeps showing the older day.
std::string AboutBuildDate() { return BuildDateText(__DATE__); }

TvyAboutBox::TvyAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("vyAboutBox"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  // ShowProgramPath repeats this size and several of the offsets below when it resizes the box, so
  // a change to the layout has to be made in both places.
  setFixedSize(301, 218);
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setGeometry(8, 8, 285, 138);
  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(8, 8, 32, 32);
  ProductName = new QLabel(Panel1);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont big(QStringLiteral("Arial"));
  big.setPixelSize(31);
  big.setBold(true);
  ProductName->setFont(big);
  ProductName->setGeometry(48, 4, 230, 40);
  Version = new QLabel(Panel1);
  Version->setObjectName(QStringLiteral("Version"));
  Version->setGeometry(8, 48, 270, 18);
  Credit = new QLabel(QStringLiteral("Written by"), Panel1);
  Credit->setObjectName(QStringLiteral("Credit"));
  Credit->setGeometry(8, 70, 270, 18);
  LinkLabel = new QLabel(Panel1);
  LinkLabel->setObjectName(QStringLiteral("LinkLabel"));
  LinkLabel->setGeometry(8, 90, 270, 20);
  LinkLabel->setCursor(Qt::PointingHandCursor);
  PlaceLabel = new QLabel(Panel1);
  PlaceLabel->setObjectName(QStringLiteral("PlaceLabel"));
  PlaceLabel->setGeometry(8, 112, 270, 18);
  Panel2 = new QFrame(this);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel2->setGeometry(8, 150, 285, 26);
  FileLabel = new QLabel(Panel2);
  FileLabel->setObjectName(QStringLiteral("FileLabel"));
  FileLabel->setGeometry(4, 4, 277, 18);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(8, 184, 75, 26);
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
  HelpBtn->setGeometry(113, 184, 75, 26);
  DiagBtn = new QPushButton(QStringLiteral("&Diagnostics"), this);
  DiagBtn->setObjectName(QStringLiteral("DiagBtn"));
  DiagBtn->setGeometry(208, 184, 85, 26);
  OKButton->setDefault(true);
  // QLabel has no clicked signal, so the dialog watches these three for mouse releases itself.
  for (QLabel* l : {ProgramIcon, ProductName, LinkLabel}) l->installEventFilter(this);
  shakeTimer_ = new QTimer(this);
  shakeTimer_->setInterval(30);
  beepTimer_ = new QTimer(this);
  beepTimer_->setInterval(300);
  colourTimer_ = new QTimer(this);
  colourTimer_->setInterval(300);
  connect(shakeTimer_, &QTimer::timeout, this, [this] { ShakeStep(); });
  connect(beepTimer_, &QTimer::timeout, this, [this] {
    ++beeps_;
    QApplication::beep();
  });
  connect(colourTimer_, &QTimer::timeout, this, [this] { ColourStep(); });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpContext(helpContext_); });
  connect(DiagBtn, &QPushButton::clicked, this, [this] { DiagnosticsClick(); });
  // the About box's page tells of the diagnostics too
  RunDiagnostics = [this](const std::string& n, const std::string& t, const std::string& k,
                          const std::string& i, double v) { ShowDiagnostics(n, t, k, i, v, helpContext_); };
}

// Keeps the values that later clicks need, then sets the fonts before the path is shown, because
// ShowProgramPath measures the text with the file line's font.
void TvyAboutBox::Fill(const QIcon& icon, const std::string& programName, const std::string& tempDir,
                       bool developers, int helpContext, std::function<void()> iconClick,
                       const std::string& iniName, const std::string& keepDir, double version) {
  name_ = programName;
  tempDir_ = tempDir;
  keepDir_ = keepDir;
  iniName_ = iniName;
  version_ = version;
  developers_ = developers;
  helpContext_ = helpContext;
  iconClick_ = std::move(iconClick);

  QFont f;
  SetDefaultFont(f);
  setFont(f);
  ApplyFormFont(this);
  LinkLabel->setText(developers ? QStringLiteral("the KALDREX developers")
                                : QStringLiteral("Ilse Vennor"));
  PlaceLabel->setText(developers ? QStringLiteral("Centre for Policy Modelling")
                                 : QStringLiteral("Vennor Software, Harrowgate"));
  setWindowTitle(Latin1(" About " + programName));
  ProgramIcon->setPixmap(icon.pixmap(32, 32));
  QFont lf = LinkLabel->font();
  lf.setUnderline(true);
  // Rounded to whole points: 10 becomes 11, and 8 becomes 9 (from 8.8).
  lf.setPointSize(static_cast<int>(std::lround(lf.pointSize() * 1.1)));
  LinkLabel->setFont(lf);
  QPalette pal = LinkLabel->palette();
  pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
  LinkLabel->setPalette(pal);
  HelpBtn->setVisible(helpContext > 0);
  char v[32];
  std::snprintf(v, sizeof v, "%.2f", version);
  Version->setText(Latin1("Version " + std::string(v) + ",  " + AboutBuildDate()));
  ProductName->setText(Latin1(programName));
  ShowProgramPath(ProgramFile());
  iconHome_ = ProgramIcon->pos();
}

void TvyAboutBox::ShowProgramPath(const std::string& path) {
  // A path wider than the file line widens the box as far as the screen
  // allows; beyond that it breaks anywhere onto more lines, whole.
  const QString text = PathToQString("File: " + LowerAscii(path));
  const QFontMetrics fm(FileLabel->font());
  const int need = fm.size(Qt::TextExpandTabs, text).width();
  // A box of 301 leaves 277 for the file line. A path needing 400 pixels therefore asks for 424,
  // which gives a line of exactly 400; a screen 1024 wide would cap the box at 984.
  int room = 301 + std::max(0, need - 277);
  if (const QScreen* s = screen()) room = std::min(room, s->availableGeometry().width() - 40);
  // On a very narrow screen the box keeps its basic width, since the buttons need it.
  const int boxWidth = std::max(301, room);
  const int labelWidth = boxWidth - 24;
  QStringList lines(QString{});
  for (const QChar ch : text) {
    QString& line = lines.back();
    // A low surrogate stays with the high half before it, so no character is split between lines.
    // An empty line takes its first character even if that is too wide, which keeps the loop from
    // adding blank lines.
    if (!line.isEmpty() && !ch.isLowSurrogate() && fm.horizontalAdvance(line + ch) > labelWidth)
      lines.append(QString{});
    lines.back() += ch;
  }
  FileLabel->setText(lines.join(QLatin1Char('\n')));
  // Zero for a one-line path. The sizes and places below then match the constructor's, for example
  // 301 - 93 = 208 for the diagnostics button.
  const int extraHeight = static_cast<int>(lines.size() - 1) * fm.lineSpacing();
  setFixedSize(boxWidth, 218 + extraHeight);
  Panel1->resize(boxWidth - 16, 138);
  Panel2->resize(boxWidth - 16, 26 + extraHeight);
  FileLabel->resize(labelWidth, 18 + extraHeight);
  OKButton->move(8, 184 + extraHeight);
  HelpBtn->move(113, 184 + extraHeight);
  DiagBtn->move(boxWidth - 93, 184 + extraHeight);
}

bool TvyAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == ProgramIcon) IconClick();
    if (watched == ProductName) NameClick();
    if (watched == LinkLabel) LinkClick();
  }
  // The release is handed on after the reaction, so the labels still get their normal handling.
  return QDialog::eventFilter(watched, event);
}

void TvyAboutBox::IconClick() {
  // A handler given to Fill replaces the shaking and the beeps altogether.
  if (iconClick_) {
    iconClick_();
    return;
  }
  // A click during the shaking is ignored; otherwise iconHome_ could be taken from the shifted
  // place and the icon would end up there.
  if (shakeTimer_->isActive()) return;
  std::tm tm{};
  const std::time_t now = Clock();
  ::localtime_r(&now, &tm);
  // Sunday, Tuesday, Thursday, Saturday: a buzz through the shaking.
  const bool buzz = tm.tm_wday % 2 == 0 || tm.tm_wday == 6;
  // On the other days the shaking is silent and ends with a single beep.
  popAfterShake_ = !buzz;
  if (buzz) beepTimer_->start();
  shakeStep_ = 0;
  iconHome_ = ProgramIcon->pos();
  shakeTimer_->start();
}

// Even steps put the icon two pixels left of its home and odd steps put it back. Both positions
// are computed from iconHome_, so no drift builds up. The 60th step stops both timers.
void TvyAboutBox::ShakeStep() {
  ProgramIcon->move(iconHome_ + QPoint(shakeStep_ % 2 == 0 ? -2 : 0, 0));
  ProgramIcon->repaint();
  if (++shakeStep_ < 2 * kShakes) return;
  shakeTimer_->stop();
  beepTimer_->stop();
  ProgramIcon->move(iconHome_);
  if (popAfterShake_) {
    ++beeps_;
    QApplication::beep();
  }
}

void TvyAboutBox::NameClick() {
  if (colourTimer_->isActive()) return;
  colourStep_ = 0;
  // Shows the first colour at once instead of after the timer's first 300 ms.
  ColourStep();
  colourTimer_->start();
}

void TvyAboutBox::ColourStep() {
  // The call after the last colour only stops the timer, so Animating stays true for one more
  // interval while the final black is already showing.
  if (colourStep_ >= kColours) {
    colourTimer_->stop();
    return;
  }
  QPalette pal = ProductName->palette();
  pal.setColor(QPalette::WindowText, ColourOf(colourStep_));
  ProductName->setPalette(pal);
  ProductName->move(ProductName->pos() + QPoint(3, 0));
  ProductName->repaint();
  ++colourStep_;
}

QColor TvyAboutBox::NameColour() const { return ProductName->palette().color(QPalette::WindowText); }

bool TvyAboutBox::Animating() const { return shakeTimer_->isActive() || colourTimer_->isActive(); }

void TvyAboutBox::LinkClick() { ShellOpenFile(this, developers_ ? kDevelopersPage : kAuthorPage); }

void TvyAboutBox::DiagnosticsClick() {
  QFont bold = DiagBtn->font();
  bold.setBold(true);
  DiagBtn->setFont(bold);
  DiagBtn->setText(QStringLiteral("Please wait"));
  // Paints the waiting text now: an ordinary update would be drawn by the event loop, which gets
  // no turn before the diagnostics start.
  DiagBtn->repaint();
  if (RunDiagnostics) RunDiagnostics(name_, tempDir_, keepDir_, iniName_, version_);
  bold.setBold(false);
  DiagBtn->setFont(bold);
  DiagBtn->setText(QStringLiteral("&Diagnostics"));
}

void ShowAboutBox(const QIcon& icon, const std::string& programName, const std::string& tempDir,
                  bool developers, int helpContext, std::function<void()> iconClick,
                  const std::string& iniName, const std::string& keepDir, double version) {
  QWidget* owner = BoxOwner();
  // Fill has to run before the box is placed, because the width and height used for centring are
  // final only once the path has been measured.
  TvyAboutBox box(owner);
  box.Fill(icon, programName, tempDir, developers, helpContext, std::move(iconClick), iniName, keepDir,
           version);
  // centred on its owner, yet whole on the owner's screen
  if (owner != nullptr)
    PlaceOnScreen(&box, QRect(owner->geometry().center() - QPoint(box.width() / 2, box.height() / 2), box.size()));
  box.exec();
}

}  // namespace kx
