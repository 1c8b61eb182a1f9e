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
    if (e->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (THelpWindow* help = TheHelpWindow(); help != nullptr && w->isWindow() && IsBoxOrDialog(w) && !IsHelpWindow(w)) {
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

  auto* bar = new QHBoxLayout;
  bar->addWidget(ContentsBtn);
  bar->addWidget(BackBtn);
  bar->addWidget(ForwardBtn);
  bar->addStretch(1);
  bar->addWidget(CloseBtn);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(Browser, 1);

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
  resize(720, 540);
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

// The frames of the asker and of the boxes and dialogs it stands on, each
// still waiting for its answer: the help window keeps off them all.
QRect WaitingFrames(const QWidget* asker) {
  QRect all = asker->frameGeometry();
  for (const QWidget* w = asker->parentWidget(); w != nullptr; w = w->parentWidget()) {
    w = w->window();
    if (!w->isVisible() || !IsBoxOrDialog(w) || IsHelpWindow(w)) break;
    all |= w->frameGeometry();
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
  if (!frameGeometry().intersects(box->frameGeometry())) return;
  const QPointer<QWidget> was = asker_;
  asker_ = box->window();
  PlaceBesideAsker();
  asker_ = was;
}

bool THelpWindow::CoversAskersButtons() const {
  const QWidget* by = asker_ != nullptr && asker_->isVisible() ? asker_.data() : nullptr;
  if (by == nullptr || by->window() == window()) return false;
  const QRect buttons = ButtonsOf(by);
  return !buttons.isNull() && frameGeometry().intersects(buttons);
}

void THelpWindow::PlaceBesideAsker() {
  QRect want(QPoint(0, 0), size());
  const QWidget* by = asker_ != nullptr && asker_->isVisible() ? asker_.data() : nullptr;
  const QScreen* s = by != nullptr && by->screen() != nullptr ? by->screen() : screen();
  if (by != nullptr && s != nullptr) {
    const QMargins m = ExpectedFrame(this);
    const QSize frame = want.size().grownBy(m);
    const QRect buttons = ButtonsOf(by);
    const QSize least(360, 280);
    const QRect waiting = WaitingFrames(by);
    QRect spot = HelpFrameBeside(frame, least, waiting, buttons, s->availableGeometry());
    // no room beside them all: beside the asker at least
    if (spot.intersects(waiting) && waiting != by->frameGeometry())
      spot = HelpFrameBeside(frame, least, by->frameGeometry(), buttons, s->availableGeometry());
    want = spot.marginsRemoved(m);
  } else if (s != nullptr) {
    want.moveCenter(s->availableGeometry().center());
  }
  PlaceOnScreen(this, want);
  placed_ = true;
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

QRect HelpFrameBeside(const QSize& frame, const QSize& least, const QRect& asker, const QRect& keepClear,
                      const QRect& avail) {
  const int roomRight = avail.right() - asker.right();
  const int roomLeft = asker.left() - avail.left();
  const int roomBelow = avail.bottom() - asker.bottom();
  const int roomAbove = asker.top() - avail.top();
  const int w = std::min(frame.width(), avail.width());
  const int h = std::min(frame.height(), avail.height());
  // level with the asker's top, moved in to lie whole on the area
  auto clampY = [&](int y, int height) { return std::clamp(y, avail.top(), avail.bottom() + 1 - height); };
  auto clampX = [&](int x, int width) { return std::clamp(x, avail.left(), avail.right() + 1 - width); };
  if (roomRight >= std::min(w, least.width())) {
    const int width = std::min(w, roomRight);
    return QRect(asker.right() + 1, clampY(asker.top(), h), width, h);
  }
  if (roomLeft >= std::min(w, least.width())) {
    const int width = std::min(w, roomLeft);
    return QRect(asker.left() - width, clampY(asker.top(), h), width, h);
  }
  if (roomBelow >= std::min(h, least.height())) {
    const int height = std::min(h, roomBelow);
    return QRect(clampX(asker.left(), w), asker.bottom() + 1, w, height);
  }
  if (roomAbove >= std::min(h, least.height())) {
    const int height = std::min(h, roomAbove);
    return QRect(clampX(asker.left(), w), asker.top() - height, w, height);
  }
  // Too small a screen: at the side with the most room, pushed to the edge,
  // and off the asker's buttons where that leaves room enough.
  QRect spot = roomRight >= roomLeft ? QRect(avail.right() + 1 - w, clampY(asker.top(), h), w, h)
                                     : QRect(avail.left(), clampY(asker.top(), h), w, h);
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
  return spot;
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
