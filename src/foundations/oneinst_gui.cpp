#include "foundations/oneinst_gui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>

#include "foundations/oneinst.h"
#include "platform/msgchannel.h"

namespace kx {

namespace {

// Brings the program's top-level windows back from the taskbar and to the front.
void RestoreAndRaise() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isHidden() && !w->isMinimized()) continue;
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
  }
}

// Lives as a child of the application: takes later starts' requests.
class InstanceListener : public QObject {
 public:
  InstanceListener(ChannelListener listener, QObject* parent)
      : QObject(parent), listener_(std::move(listener)),
        notifier_(listener_.Fd(), QSocketNotifier::Read, this) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] {
      ChannelMessage msg;
      while (listener_.Receive(msg, 0))
        if (msg.WParam == kRestoreCommand) RestoreAndRaise();
    });
  }

 private:
  ChannelListener listener_;
  QSocketNotifier notifier_;
};

}  // namespace

void CheckOneInstance() {
  // Held for the life of the process, like the semaphore it stands for.
  static InstanceLock lock;
  const std::string file = OneInstanceName();
  if (file.empty() || lock.Held()) return;
  // A copy on another display is not handed over to: its windows would come
  // forward where this user is not looking.
  const std::string name =
      OneInstanceKey(file, QGuiApplication::platformName().toLatin1().toStdString());
  std::string err;
  if (!lock.TryLock(name, err)) {
    const std::string title = QApplication::applicationName().toLatin1().toStdString();
    if (AskRunningCopyForward(name, title)) std::exit(0);
    return;
  }
  if (!lock.Held() || qApp == nullptr) return;
  ChannelListener listener;
  if (listener.Listen(OneInstanceChannel(name), err)) new InstanceListener(std::move(listener), qApp);
}

}  // namespace kx
