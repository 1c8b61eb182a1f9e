#include "foundations/helpwin_gui.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "foundations/screenfit_gui.h"
#include "hardata/usehtmlhelp.h"
#include "platform/pathjoin.h"
#include "platform/pathname_gui.h"

namespace kx {

namespace {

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

}  // namespace

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  // the program ends with its own windows, whatever help is still up
  setAttribute(Qt::WA_QuitOnClose, false);
  ContentsBtn = new QPushButton(QStringLiteral("&Contents"), this);
  BackBtn = new QPushButton(QStringLiteral("&Back"), this);
  ForwardBtn = new QPushButton(QStringLiteral("&Forward"), this);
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
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(Browser, 1);

  connect(ContentsBtn, &QPushButton::clicked, this, &THelpWindow::ShowContents);
  connect(BackBtn, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(ForwardBtn, &QPushButton::clicked, Browser, &QTextBrowser::forward);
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
  NoteAsker();
  FollowOwner();
  if (!placed_) PlaceBesideAsker();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void THelpWindow::NoteAsker() {
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && !Inside(active, this)) asker_ = active;
}

// The first time, over the middle of the window it was asked from, on that
// window's screen; after that where the user left it.
void THelpWindow::PlaceBesideAsker() {
  QRect want(QPoint(0, 0), size());
  const QWidget* by = asker_ != nullptr && asker_->isVisible() ? asker_.data() : nullptr;
  if (by != nullptr) {
    want.moveCenter(by->frameGeometry().center());
  } else if (const QScreen* s = screen()) {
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
  // kept above like its owner, or it would lie under a window kept above all
  const Qt::WindowFlags flags =
      owner != nullptr && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
          ? Qt::Window | Qt::WindowStaysOnTopHint
          : Qt::Window;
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
  if (watched == owner_.data() && (e->type() == QEvent::Hide || e->type() == QEvent::Close)) LetGoOfOwner();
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
  if (qApp != nullptr)
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      if (TheWindow()) {
        TheWindow()->close();
        delete TheWindow().data();
      }
    });
}

}  // namespace kx
