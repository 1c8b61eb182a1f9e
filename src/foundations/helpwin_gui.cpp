#include "foundations/helpwin_gui.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/screenfit_gui.h"
#include "hardata/usehtmlhelp.h"
#include "platform/pathjoin.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

// The box or dialog a request comes from when it is not in front yet.
QPointer<QWidget>& PendingAsker() {
  static QPointer<QWidget> w;
  return w;
}

QPointer<THelpWindow>& TheWindow() {
  static QPointer<THelpWindow> w;
  return w;
}

QString& ProgramName() {
  static QString name;
  return name;
}

// Whether w is `window` or lies inside it (a box it owns included).
bool Inside(const QWidget* w, const QWidget* window) {
  for (; w != nullptr; w = w->parentWidget())
    if (w == window) return true;
  return false;
}

// A window that waits for an answer or speaks for its owner.
bool IsBoxOrDialog(const QWidget* w) {
  return w->windowType() == Qt::Dialog || w->windowType() == Qt::Sheet || w->isModal();
}

// F1 that nothing else took (no F1 item or key of the window's own) presses
// the Help button of the window it was typed in. A box or dialog that comes
// up where the help window stands has the help step beside it.
class THelpKeyPress : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // and again where it then settles (a box that lays itself out anew once up)
    if ((e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize) &&
        watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (THelpWindow* help = TheHelpWindow();
          help != nullptr && help->isVisible() && w->isWindow() && w->isVisible() && IsBoxOrDialog(w) &&
          !IsHelpWindow(w)) {
        // once the box has its place
        QTimer::singleShot(0, help, [help, box = QPointer<QWidget>(w)] { help->StepAsideFor(box.data()); });
      }
      return false;
    }
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    QWidget* window = static_cast<QWidget*>(watched)->window();
    if (IsHelpWindow(window)) return false;
    QAbstractButton* help = HelpButtonOf(window);
    if (help == nullptr) return false;
    help->click();
    return true;
  }
};

// Until the window system has told the frames of the help window and of the
// window it was placed beside (each was only expected: a title bar or a
// border of another height), watches both; then the help steps aside once
// more, should its frame lie over that window's by a few pixels.
class TFramesSettle : public QObject {
 public:
  TFramesSettle(THelpWindow* help, QWidget* beside) : QObject(help), help_(help), beside_(beside) {
    setObjectName(QStringLiteral("FramesSettle"));
    help->installEventFilter(this);
    beside->installEventFilter(this);
  }
  ~TFramesSettle() override {
    if (help_) help_->removeEventFilter(this);
    if (beside_) beside_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Paint:
      case QEvent::WindowActivate:
        break;
      default:
        return false;
    }
    if (watched != help_.data() && watched != beside_.data()) return false;
    if (!beside_ || !help_) {
      deleteLater();
      return false;
    }
    if (!FrameKnown(help_) || !FrameKnown(beside_)) return false;
    // once, after this event has been handled
    QTimer::singleShot(0, help_, [help = help_, beside = beside_] {
      if (help && beside) help->StepAsideFor(beside);
    });
    help_->removeEventFilter(this);
    beside_->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QPointer<THelpWindow> help_;
  QPointer<QWidget> beside_;
};

}  // namespace

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  // the program ends with its own windows, whatever help is still up
  setAttribute(Qt::WA_QuitOnClose, false);
  ContentsBtn = new QPushButton(QStringLiteral("&Contents"), this);
  BackBtn = new QPushButton(QStringLiteral("&Back"), this);
  ForwardBtn = new QPushButton(QStringLiteral("&Forward"), this);
  // Escape is its key, as in the boxes; Alt+C is Contents'
  CloseBtn = new QPushButton(QStringLiteral("Close"), this);
  CloseBtn->setAutoDefault(false);
  Browser = new QTextBrowser(this);
  Browser->setOpenLinks(true);
  Browser->setOpenExternalLinks(false);
  BackBtn->setEnabled(false);
  ForwardBtn->setEnabled(false);

  row1_ = new QHBoxLayout;
  row2_ = new QHBoxLayout;
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(row1_);
  lay->addLayout(row2_);
  lay->addWidget(Browser, 1);
  // Shrunk beside a large dialog, the buttons go on two rows: the window may
  // be as narrow as that, whichever way they stand.
  lay->setSizeConstraint(QLayout::SetNoConstraint);
  // (the buttons' whole captions, not the least Qt would squeeze them to)
  // Its least: the buttons whole, on one row or two, and never less than a
  // page a user reads as one.
  ensurePolished();
  Browser->setMinimumHeight(2 * Browser->fontMetrics().lineSpacing() + 2 * Browser->frameWidth());
  const int sides = lay->contentsMargins().left() + lay->contentsMargins().right();
  ArrangeButtons(true);
  const int narrowest = sides + std::max(row1_->sizeHint().width(), row2_->sizeHint().width());
  ArrangeButtons(false);
  oneRowWidth_ = sides + row1_->sizeHint().width();
  setMinimumSize(std::max(narrowest, kReadableHelpSide), std::max(lay->totalMinimumSize().height(), kReadableHelpSide));

  connect(ContentsBtn, &QPushButton::clicked, this, &THelpWindow::ShowContents);
  connect(BackBtn, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(ForwardBtn, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
  // a help viewer goes with Escape or Ctrl+W, with or without a window manager
  auto* closeKey = new QAction(this);
  closeKey->setObjectName(QStringLiteral("CloseKey"));
  closeKey->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  closeKey->setShortcutContext(Qt::WindowShortcut);
  connect(closeKey, &QAction::triggered, this, &QWidget::close);
  addAction(closeKey);
  connect(Browser, &QTextBrowser::backwardAvailable, BackBtn, &QPushButton::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ForwardBtn, &QPushButton::setEnabled);
  connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = Browser->documentTitle().trimmed();
    const QString program = ProgramName().isEmpty() ? QApplication::applicationName() : ProgramName();
    const QString base = program.isEmpty() ? QStringLiteral("Help") : program + QStringLiteral(" Help");
    setWindowTitle(title.isEmpty() ? base : base + QStringLiteral(": ") + title);
  });
  resize(wanted_);
}

void THelpWindow::ArrangeButtons(bool twoRows) {
  if (twoRows == twoRows_ && row1_->count() > 0) return;
  twoRows_ = twoRows;
  for (QHBoxLayout* row : {row1_, row2_})
    while (QLayoutItem* item = row->takeAt(0)) delete item;
  row1_->addWidget(ContentsBtn);
  row1_->addWidget(BackBtn);
  QHBoxLayout* rest = twoRows ? row2_ : row1_;
  if (twoRows) row1_->addStretch(1);
  rest->addWidget(ForwardBtn);
  rest->addStretch(1);
  rest->addWidget(CloseBtn);
}

void THelpWindow::resizeEvent(QResizeEvent* e) {
  ArrangeButtons(width() < oneRowWidth_);
  QWidget::resizeEvent(e);
}

void THelpWindow::ShowContents() {
  if (!folder_.empty()) ShowPage(folder_, kHelpContentsPage);
}

void THelpWindow::ShowPage(const std::string& folder, const std::string& page) {
  folder_ = folder;
  const std::size_t hash = page.find('#');
  QUrl url = QUrl::fromLocalFile(PathToQString(JoinPath(folder, page.substr(0, hash))));
  if (hash != std::string::npos) {
    const std::string anchor = page.substr(hash + 1);
    url.setFragment(QUrl::fromPercentEncoding(QByteArray(anchor.data(), static_cast<qsizetype>(anchor.size()))));
  }
  Browser->setSource(url);
  // A page asked for again is shown again from its anchor or its top.
  if (url.hasFragment())
    Browser->scrollToAnchor(url.fragment());
  else
    Browser->verticalScrollBar()->setValue(0);
  const bool anew = NoteAsker();
  FollowOwner();
  // Asked from a box or dialog, it goes beside it however it stood: a box
  // hidden under its help cannot be answered.
  if (!placed_ || !isVisible() || (anew && AskedFromABox()) || CoversAskersButtons()) PlaceBesideAsker();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

bool THelpWindow::NoteAsker() {
  QWidget* asker = PendingAsker().data();
  if (asker == nullptr) {
    QWidget* active = QApplication::activeWindow();
    // a page asked from the help window itself leaves its asker as it was
    if (active != nullptr && Inside(active, this)) return false;
    // a box waiting again, not yet given the focus back by the window system
    asker = active != nullptr ? active : QApplication::activeModalWidget();
  }
  if (asker == nullptr || Inside(asker, this)) return false;
  asker_ = asker->window();
  return true;
}

// Each time it is shown anew, beside the window it was asked from, on that
// window's screen; while it stays up, where the user left it, unless it lies
// over the buttons of the window asking.
namespace {

// A window's frame as the window system draws it: its own once known, else
// the one expected (Qt's own guess before the window is on the screen is
// its offset from the screen's corner).
QRect FrameRect(QWidget* w) { return w->geometry().marginsAdded(ExpectedFrame(w)); }

// The asker and the boxes and dialogs it stands on, each still waiting for
// its answer: the help window keeps off them all.
std::vector<QWidget*> WaitingWindows(QWidget* asker) {
  std::vector<QWidget*> all{asker};
  for (QWidget* w = asker->parentWidget(); w != nullptr; w = w->parentWidget()) {
    w = w->window();
    if (!w->isVisible() || !IsBoxOrDialog(w) || IsHelpWindow(w)) break;
    all.push_back(w);
  }
  return all;
}

// The asker's push buttons, where they lie on the screen.
QRect ButtonsOf(const QWidget* window) {
  QRect buttons;
  for (const QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->window() == window && b->isVisible() && !b->isCheckable())
      buttons |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
  return buttons;
}

}  // namespace

bool THelpWindow::AskedFromABox() const {
  const QWidget* by = asker_.data();
  return by != nullptr && by->isVisible() && IsBoxOrDialog(by);
}

void THelpWindow::StepAsideFor(QWidget* box) {
  if (box == nullptr || !isVisible() || !box->isVisible() || Inside(box, this)) return;
  if (!FrameRect(this).intersects(FrameRect(box))) return;
  const QPointer<QWidget> was = asker_;
  asker_ = box->window();
  PlaceBesideAsker();
  asker_ = was;
}

bool THelpWindow::CoversAskersButtons() {
  const QWidget* by = asker_ != nullptr && asker_->isVisible() ? asker_.data() : nullptr;
  if (by == nullptr || by->window() == window()) return false;
  const QRect buttons = ButtonsOf(by);
  return !buttons.isNull() && FrameRect(this).intersects(buttons);
}

void THelpWindow::PlaceBesideAsker() {
  // a size the user gave it is the one it comes back to
  if (isVisible() && size() != given_) wanted_ = size();
  QRect want(QPoint(0, 0), wanted_);
  QWidget* by = asker_ != nullptr && asker_->isVisible() ? asker_.data() : nullptr;
  const QScreen* s = by != nullptr && by->screen() != nullptr ? by->screen() : screen();
  if (by != nullptr && s != nullptr) {
    const QMargins m = ExpectedFrame(this);
    const QSize frame = want.size().grownBy(m);
    const QSize least(360, kReadableHelpSide);
    const QSize usable = minimumSize().grownBy(m);
    const QRect area = s->availableGeometry();
    const bool movable = IsBoxOrDialog(by);
    std::vector<QWidget*> waiting = WaitingWindows(by);
    auto framesOf = [&waiting] {
      QRect all;
      for (QWidget* w : waiting) all |= FrameRect(w);
      return all;
    };
    QRect stood = framesOf();
    THelpSpot spot = HelpFrameBeside(frame, least, usable, stood, ButtonsOf(by), area, movable);
    // no room beside them all: beside the asker at least
    if (spot.Help.intersects(spot.Asker) && waiting.size() > 1) {
      waiting.resize(1);
      stood = framesOf();
      spot = HelpFrameBeside(frame, least, usable, stood, ButtonsOf(by), area, movable);
    }
    // making room, each waiting window goes the same way, through the door
    if (const QPoint shift = spot.Asker.topLeft() - stood.topLeft(); !shift.isNull())
      for (QWidget* w : waiting) PlaceOnScreen(w, w->geometry().translated(shift));
    want = spot.Help.marginsRemoved(m);
  } else if (s != nullptr) {
    want.moveCenter(s->availableGeometry().center());
  }
  PlaceOnScreen(this, want);
  given_ = size();
  placed_ = true;
  delete findChild<QObject*>(QStringLiteral("FramesSettle"), Qt::FindDirectChildrenOnly);
  if (by != nullptr && (!FrameKnown(this) || !FrameKnown(by))) new TFramesSettle(this, by);
}

// A window that blocks the others (a modal dialog) or is kept above them
// would hide the help or keep it from being used: the help window then
// belongs to it, and goes back on its own when that window closes.
void THelpWindow::FollowOwner() {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != this && active->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      owner = active;
  }
  // a box of the help window's own would make the help window its own child
  if (owner != nullptr && Inside(owner, this)) return;
  // Owned, it is of the dialog type, which the window system is told is
  // transient for its owner and keeps above it (a plain window is told of no
  // owner and sinks under the program's others at a click in its owner);
  // kept above like its owner, or it would lie under a window kept above all.
  Qt::WindowFlags flags = Qt::Window;
  if (owner != nullptr) {
    flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
            Qt::WindowCloseButtonHint;
    if (owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) flags |= Qt::WindowStaysOnTopHint;
  }
  if (owner == owner_.data() && (owner == nullptr) == (parentWidget() == nullptr) && windowFlags() == flags)
    return;
  if (owner_) owner_->removeEventFilter(this);
  const QRect geom = geometry();
  const bool shown = isVisible();
  setParent(owner, flags);
  if (placed_) PlaceOnScreen(this, geom);
  if (shown) show();
  owner_ = owner;
  if (owner_) owner_->installEventFilter(this);
}

void THelpWindow::LetGoOfOwner() {
  if (owner_) owner_->removeEventFilter(this);
  owner_ = nullptr;
  const QRect geom = geometry();
  const bool shown = isVisible();
  setParent(nullptr, Qt::Window);
  if (placed_) PlaceOnScreen(this, geom);
  if (shown) show();
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* e) {
  // Only once it is gone: a close it refuses (a question answered Cancel)
  // keeps it up, and the help with it, above it.
  if (watched == owner_.data() && e->type() == QEvent::Hide) LetGoOfOwner();
  return QWidget::eventFilter(watched, e);
}

void AddHelpKey(QWidget* window, std::function<void()> help) {
  auto* key = new QAction(window);
  key->setObjectName(QStringLiteral("HelpKey"));
  key->setShortcut(QKeySequence(Qt::Key_F1));
  key->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(key, &QAction::triggered, window, std::move(help));
  window->addAction(key);
}

QAbstractButton* HelpButtonOf(QWidget* window) {
  if (window == nullptr) return nullptr;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (b->window() != window || !b->isVisible() || !b->isEnabled() || b->isCheckable()) continue;
    const auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget());
    if ((box != nullptr && box->buttonRole(b) == QDialogButtonBox::HelpRole) ||
        b->text().remove(QLatin1Char('&')).trimmed().compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0)
      return b;
  }
  return nullptr;
}

namespace {

// The help beside the asker where it stands, at a size down to `least`;
// empty where no side has that room.
QRect BesideAsItStands(const QSize& help, const QSize& least, const QRect& asker, const QRect& avail) {
  const int w = help.width(), h = help.height();
  const int leastW = std::min(w, least.width()), leastH = std::min(h, least.height());
  const int roomRight = avail.right() - asker.right();
  const int roomLeft = asker.left() - avail.left();
  const int roomBelow = avail.bottom() - asker.bottom();
  const int roomAbove = asker.top() - avail.top();
  // level with the asker's top or left, moved in to lie whole on the area
  const int y = std::clamp(asker.top(), avail.top(), avail.bottom() + 1 - h);
  const int x = std::clamp(asker.left(), avail.left(), avail.right() + 1 - w);
  if (roomRight >= leastW) return {asker.right() + 1, y, std::min(w, roomRight), h};
  if (roomLeft >= leastW) return {asker.left() - std::min(w, roomLeft), y, std::min(w, roomLeft), h};
  if (roomBelow >= leastH) return {x, asker.bottom() + 1, w, std::min(h, roomBelow)};
  if (roomAbove >= leastH) return {x, asker.top() - std::min(h, roomAbove), w, std::min(h, roomAbove)};
  return {};
}

// The asker moved the least way along the area that leaves room `len` for
// the help beside it (across) or under or over it (down); false where the
// area is too small for both.
bool MovedAside(const QSize& help, int len, const QRect& asker, const QRect& avail, bool across, THelpSpot& spot) {
  const int areaLen = across ? avail.width() : avail.height();
  const int askerLen = across ? asker.width() : asker.height();
  if (len <= 0 || askerLen + len > areaLen) return false;
  const int lo = across ? avail.left() : avail.top();
  const int at = across ? asker.left() : asker.top();
  // the help after the asker (right or below), or before it
  const int afterAt = std::min(at, lo + areaLen - len - askerLen);
  const int beforeAt = std::max(at, lo + len);
  const bool after = at - afterAt <= beforeAt - at;
  const int askerAt = after ? afterAt : beforeAt;
  const int helpAt = after ? askerAt + askerLen : askerAt - len;
  spot.Asker = asker;
  if (across) {
    spot.Asker.moveLeft(askerAt);
    const int y = std::clamp(asker.top(), avail.top(), avail.bottom() + 1 - help.height());
    spot.Help = QRect(helpAt, y, len, help.height());
  } else {
    spot.Asker.moveTop(askerAt);
    const int x = std::clamp(asker.left(), avail.left(), avail.right() + 1 - help.width());
    spot.Help = QRect(x, helpAt, help.width(), len);
  }
  return true;
}

}  // namespace

THelpSpot HelpFrameBeside(const QSize& frame, const QSize& leastAsked, const QSize& usableAsked, const QRect& asker,
                          const QRect& keepClear, const QRect& avail, bool mayMoveAsker) {
  const QSize readable(kReadableHelpSide, kReadableHelpSide);
  // A spot smaller than the window can be would be grown by Qt from its
  // corner and pushed back onto the screen, over the asker it was beside.
  const QSize usable = usableAsked.expandedTo(readable), least = leastAsked.expandedTo(usable);
  const QSize help(std::min(std::max(frame.width(), readable.width()), avail.width()),
                   std::min(std::max(frame.height(), readable.height()), avail.height()));
  const int w = help.width(), h = help.height();
  // a box or dialog is moved only within the area, where it lies whole
  QRect at = asker;
  if (mayMoveAsker && at.width() <= avail.width() && at.height() <= avail.height())
    at.moveTo(std::clamp(at.left(), avail.left(), avail.right() + 1 - at.width()),
              std::clamp(at.top(), avail.top(), avail.bottom() + 1 - at.height()));
  for (const QSize& down : {least, usable}) {
    // a main window is covered rather than read beside it through a slit
    if (!mayMoveAsker && down != least) break;
    if (const QRect beside = BesideAsItStands(help, down, at, avail); !beside.isNull()) return {beside, at};
    // moved no further than the help needs at that size
    THelpSpot moved;
    if (mayMoveAsker && (MovedAside(help, std::min(w, down.width()), at, avail, true, moved) ||
                         MovedAside(help, std::min(h, down.height()), at, avail, false, moved)))
      return moved;
  }
  // Too large a window for both, however shrunk: at the side with the most
  // room, pushed to the edge, and off its buttons where that leaves room.
  const int roomRight = avail.right() - asker.right();
  const int roomLeft = asker.left() - avail.left();
  const int y = std::clamp(asker.top(), avail.top(), avail.bottom() + 1 - h);
  QRect spot = roomRight >= roomLeft ? QRect(avail.right() + 1 - w, y, w, h) : QRect(avail.left(), y, w, h);
  if (!keepClear.isNull() && spot.intersects(keepClear)) {
    if (roomRight >= roomLeft && avail.right() - keepClear.right() >= least.width())
      spot.setLeft(keepClear.right() + 1);
    else if (roomRight < roomLeft && keepClear.left() - avail.left() >= least.width())
      spot.setRight(keepClear.left() - 1);
    else if (keepClear.top() - avail.top() >= least.height())
      spot = QRect(spot.left(), avail.top(), spot.width(), std::min(h, keepClear.top() - avail.top()));
    else if (avail.bottom() - keepClear.bottom() >= least.height())
      spot = QRect(spot.left(), keepClear.bottom() + 1, spot.width(), std::min(h, avail.bottom() - keepClear.bottom()));
  }
  return {spot, asker};
}

void ShowHelpFrom(QWidget* asker, int helpContext) {
  PendingAsker() = asker;
  ShowHelpContext(helpContext);
  PendingAsker() = nullptr;
}

THelpWindow* TheHelpWindow() { return TheWindow().data(); }

bool IsHelpWindow(const QWidget* w) { return TheWindow() && Inside(w, TheWindow().data()); }

void SetHelpProgramName(const QString& name) { ProgramName() = name; }

void InstallHelpWindow() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetHelpWindow(
      [](const std::string& folder, const std::string& page) {
        if (!TheWindow()) TheWindow() = new THelpWindow;
        TheWindow()->ShowPage(folder, page);
      },
      [] {
        if (TheWindow()) TheWindow()->close();
      });
  if (qApp != nullptr) qApp->installEventFilter(new THelpKeyPress(qApp));
  if (qApp != nullptr)
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      if (TheWindow()) {
        TheWindow()->close();
        delete TheWindow().data();
      }
    });
}

}  // namespace kx
