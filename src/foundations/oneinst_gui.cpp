#include "foundations/oneinst_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QWidget>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <thread>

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
      OneInstanceKey(file, TextBytes(QGuiApplication::platformName()));
  std::string err;
  if (!lock.TryLock(name, err)) {
    const std::string title = TextBytes(QApplication::applicationName());
    if (AskRunningCopyForward(name, title)) std::exit(0);
    return;
  }
  if (!lock.Held() || qApp == nullptr) return;
  ChannelListener listener;
  if (listener.Listen(OneInstanceChannel(name), err)) new InstanceListener(std::move(listener), qApp);
}

FolderLockState CheckOneInstanceOfFolder(const std::string& folder, TInstanceOwner& owner,
                                         std::string& why) {
  owner = TInstanceOwner{};
  why.clear();
  static InstanceLock lock;
  const std::string file = OneInstanceName();
  if (lock.Held()) return FolderLockState::Taken;
  if (file.empty()) {
    why = "The program's own file cannot be found (/proc/self/exe).";
    return FolderLockState::Refused;
  }
  const std::string key = OneInstanceFolderKey(file, folder);
  if (key.empty()) {
    why = "The program folder " + folder + " cannot be read.";
    return FolderLockState::Refused;
  }
  const std::string platform = TextBytes(QGuiApplication::platformName());
  const std::string display = OneInstanceDisplay(platform);
  // The channel is the folder's on this display: only a copy the user sees
  // here is asked to come forward.
  const std::string channel = key + "-" + display;
  // The lock lives in the folder, so sessions with other runtime folders and
  // other users meet it too; one that cannot be taken is never stood in for.
  const std::string lockFile = OneInstanceFolderLock(file, folder);
  const FolderLockState state = lock.TakeFolderLock(lockFile, why);
  if (state == FolderLockState::Refused) return state;
  if (state == FolderLockState::Taken) {
    if (!lock.WriteOwner({display, OneInstanceDisplayText(platform), static_cast<long>(::getpid()),
                          OneInstanceUser()})) {
      const int e = errno;
      lock.Release();
      why = "Morlane cannot write who holds the lock into " + lockFile + ": " + std::strerror(e) + ".";
      return FolderLockState::Refused;
    }
    ChannelListener listener;
    std::string err;
    if (qApp != nullptr && listener.Listen(OneInstanceChannel(channel), err))
      new InstanceListener(std::move(listener), qApp);
    return state;
  }
  // The holder writes where it runs just after taking the lock.
  for (int i = 0; i < 50 && !ReadInstanceOwnerFile(lockFile, owner); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (owner.Display == display) {
    const std::string title = TextBytes(QApplication::applicationName());
    if (AskRunningCopyForward(channel, title)) std::exit(0);
  }
  return FolderLockState::Held;
}

}  // namespace kx
