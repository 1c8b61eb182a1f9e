#include "foundations/msgsink_gui.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundations/helpwin_gui.h"
#include "foundations/msgsink.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

// A box's Help button ends its modal run; the help is asked for once the box
// is modal again, so that the help window belongs to the box and takes input
// while the box waits (a window apart would be blocked by it). The box comes
// back with its own default button in focus: Enter then answers the box, it
// does not open the help again.
void HelpOnceBoxIsBack(QMessageBox& box, int helpContext) {
  if (QPushButton* chosen = box.defaultButton()) chosen->setFocus();
  QTimer::singleShot(0, &box, [&box, helpContext] { ShowHelpFrom(&box, helpContext); });
}

void SetKind(QMessageBox& box, MsgKind kind) {
  switch (kind) {
    case MsgKind::Error:
      box.setIcon(QMessageBox::Critical);
      box.setWindowTitle(QStringLiteral("Error"));
      break;
    case MsgKind::Information:
      box.setIcon(QMessageBox::Information);
      box.setWindowTitle(QStringLiteral("Information"));
      break;
    case MsgKind::Warning:
      box.setIcon(QMessageBox::Warning);
      box.setWindowTitle(QStringLiteral("Warning"));
      break;
    case MsgKind::Confirmation:
      box.setIcon(QMessageBox::Question);
      box.setWindowTitle(QStringLiteral("Confirm"));
      break;
  }
}

// A box's text says what is wrong in the user's words: the trace of routine
// names that a message may carry ("[WriteHarFile]") goes to the program's
// standard error, the box shows the text without it.
QString BoxText(MsgKind kind, const std::string& text) {
  const std::string shown = WithoutRoutineNames(text);
  if (std::count(shown.begin(), shown.end(), '[') != std::count(text.begin(), text.end(), '['))
    std::fprintf(stderr, "%s\n", MessageLine(kind, text).c_str());
  return MessageText(shown);
}

// A line indented by two spaces is a command to type, as every refusal that
// prints a way out sets it: wrapped, it would be typed as two commands (the
// first of them moving a folder away, say). The box is made wide enough for
// its widest command, as far as the screen goes, and its text can be
// selected to be copied. A command wider than the screen allows keeps its
// line all the same: the text then scrolls sideways in the box.
void KeepCommandsWhole(QMessageBox& box) {
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr) return;
  box.ensurePolished();
  const QFontMetrics fm = label->fontMetrics();
  int widest = 0;
  for (const QString& line : box.text().split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("  "))) widest = std::max(widest, fm.horizontalAdvance(line));
  if (widest == 0) return;
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  // room for the label's own margins and the text layout's rounding
  const int whole = widest + 2 * fm.averageCharWidth() + 2 * label->margin();
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  const QScreen* s = box.screen();
  if (s == nullptr || grid == nullptr || grid->indexOf(label) < 0) {
    label->setMinimumWidth(whole);
    return;
  }
  // Qt's box grows no wider than this on a screen of that width, nor this
  // box wider than most of the screen; beside the text stand its icon and
  // the box's margins, as wide as the layout makes them.
  const int screenWidth = s->availableGeometry().width();
  const int boxRoom = std::min(screenWidth * 9 / 10, screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000));
  const int probe = fm.averageCharWidth() * 10;
  label->setMinimumWidth(probe);
  grid->invalidate();
  const int besides = grid->totalMinimumSize().width() - probe;
  const int view = std::max(boxRoom - besides, fm.averageCharWidth() * 40);
  if (whole <= view) {
    label->setMinimumWidth(whole);
    return;
  }
  int row = 0, column = 0, rows = 1, columns = 1;
  grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
  grid->removeWidget(label);
  auto* scroller = new QScrollArea(&box);
  scroller->setObjectName(QStringLiteral("kx_msgbox_scroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  label->setWordWrap(true);
  label->setMinimumWidth(whole);
  scroller->setWidget(label);
  scroller->setWidgetResizable(true);
  const int screenHeight = s->availableGeometry().height() * 2 / 3;
  const int high = std::min(label->heightForWidth(whole) + scroller->horizontalScrollBar()->sizeHint().height() +
                                2 * scroller->frameWidth(),
                            screenHeight);
  scroller->setFixedSize(view, high);
  grid->addWidget(scroller, row, column, rows, columns);
}

// A box that no window of the program in sight speaks for (one shown as the
// program starts) is a window of its own: as a dialog without an owner the
// window system would make it belong to a hidden window of the program.
void OwnWindowWithoutOwner(QMessageBox& box, const QWidget* owner) {
  if (owner == nullptr)
    box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void ShowQtBox(const MsgRequest& r) {
  QWidget* owner = BoxOwner();
  QMessageBox box(owner);
  OwnWindowWithoutOwner(box, owner);
  KeepAboveLikeOwner(&box, owner);
  SetKind(box, r.kind);
  box.setText(BoxText(r.kind, r.text));
  KeepCommandsWhole(box);
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (r.helpButton) buttons |= QMessageBox::Help;
  box.setStandardButtons(buttons);
  box.setDefaultButton(QMessageBox::Ok);
  // Escape closes the box as OK does, Help or not.
  box.setEscapeButton(QMessageBox::Ok);
  // Help opens the help and leaves the box up, as the user expects.
  while (box.exec() == QMessageBox::Help) HelpOnceBoxIsBack(box, r.helpContext);
}

unsigned AskQtBox(const AskRequest& r) {
  QWidget* owner = BoxOwner();
  QMessageBox box(owner);
  OwnWindowWithoutOwner(box, owner);
  KeepAboveLikeOwner(&box, owner);
  SetKind(box, r.kind);
  box.setText(BoxText(r.kind, r.text));
  KeepCommandsWhole(box);
  static const std::pair<unsigned, QMessageBox::StandardButton> kMap[] = {
      {kMbOK, QMessageBox::Ok},         {kMbYes, QMessageBox::Yes},
      {kMbNo, QMessageBox::No},         {kMbCancel, QMessageBox::Cancel},
      {kMbIgnore, QMessageBox::Ignore}, {kMbHelp, QMessageBox::Help}};
  QMessageBox::StandardButtons buttons;
  for (const auto& [ours, qt] : kMap)
    if (r.buttons & ours) buttons |= qt;
  if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
  box.setStandardButtons(buttons);
  // The button Enter presses: the one asked for, else Yes, else OK, as the
  // box would pick; set, so that it is also the one Help gives focus back to.
  QMessageBox::StandardButton chosen = QMessageBox::NoButton;
  for (const auto& [ours, qt] : kMap)
    if (ours == r.defaultButton && (buttons & qt)) chosen = qt;
  for (const QMessageBox::StandardButton usual : {QMessageBox::Yes, QMessageBox::Ok})
    if (chosen == QMessageBox::NoButton && (buttons & usual)) chosen = usual;
  if (chosen != QMessageBox::NoButton) box.setDefaultButton(chosen);
  // Without Cancel or No, Escape answers OK (Qt picks none beside Help).
  if ((buttons & QMessageBox::Ok) && !(buttons & (QMessageBox::Cancel | QMessageBox::No)))
    box.setEscapeButton(QMessageBox::Ok);
  for (;;) {
    const int pressed = box.exec();
    if (pressed == QMessageBox::Help) {
      HelpOnceBoxIsBack(box, r.helpContext);
      continue;
    }
    for (const auto& [ours, qt] : kMap)
      if (pressed == qt) return ours;
    return 0;
  }
}

}  // namespace

QWidget* BoxOwner() {
  // the help window stands beside the program's windows, never for them
  auto shown = [](QWidget* w) -> QWidget* {
    if (w == nullptr || !w->isVisible()) return nullptr;
    w = w->window();
    return IsHelpWindow(w) ? nullptr : w;
  };
  auto normal = [](const QWidget* w) {
    return w->isVisible() && !IsHelpWindow(w) && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
  };
  if (QWidget* w = shown(QApplication::activeModalWidget())) return w;
  QWidget* active = QApplication::activeWindow();
  if (QWidget* w = shown(active)) return w;
  // nothing of the program in front but its help: the window the help was
  // asked from
  const bool noneInFront = active == nullptr || IsHelpWindow(active);
  if (THelpWindow* help = TheHelpWindow(); help != nullptr && noneInFront)
    if (QWidget* w = shown(help->Asker()); w != nullptr && !w->isMinimized()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (normal(w) && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return w;
  // else a window of the program in sight: a box with no owner would belong
  // to no window the user can see
  if (noneInFront)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (normal(w) && !w->isMinimized() && w->windowType() != Qt::SplashScreen &&
          !w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return w;
  return nullptr;
}

void KeepAboveLikeOwner(QWidget* box, QWidget* owner) {
  if (owner != nullptr && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void InstallQtMessageSink() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetDefaultMessageSink(ShowQtBox);
  SetDefaultAskSink(AskQtBox);
  InstallHelpWindow();
}

void InstallQtAskSink() {
  SetDefaultAskSink(AskQtBox);
  InstallHelpWindow();
}

}  // namespace kx
