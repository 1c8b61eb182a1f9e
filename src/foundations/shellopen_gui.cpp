#include "foundations/shellopen_gui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "platform/process.h"

namespace kx {

namespace {

// How long an opener that has not ended is watched: one that still runs
// has handed the target to a program.
constexpr qint64 kWatchMs = 60000;

void SayWhy(const std::string& target, const std::string& why, const std::string& failure) {
  ShowMsg(MsgKind::Error, (failure.empty() ? "Cannot open\r\n" + target : failure) + "\r\n" + why);
}

// The opener's exit codes, as xdg-open documents them.
std::string OpenerFailure(int code) {
  switch (code) {
    case 2:
      return "It does not exist.";
    case 3:
      return "No program for it was found on this desktop (xdg-open ended with code 3).";
    case 4:
      return "The program for it failed (xdg-open ended with code 4).";
    default:
      return "The desktop's opener xdg-open ended with code " + std::to_string(code) + ".";
  }
}

}  // namespace

void ShellOpenFile(QWidget* owner, const std::string& fileOrAddress, const std::string& failure) {
  (void)owner;  // a box takes the window in front as its owner
  std::uint32_t opener = 0;
  std::string why;
  if (!StartShellOpen(fileOrAddress, opener, why)) {
    SayWhy(fileOrAddress, why, failure);
    return;
  }
  if (opener == 0) return;
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setObjectName(QStringLiteral("kxOpenerWatch"));
  auto since = std::make_shared<QElapsedTimer>();
  since->start();
  poll->setInterval(100);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, since, opener, fileOrAddress, failure] {
    int code = 0;
    if (ChildHasEnded(opener, &code)) {
      poll->stop();
      poll->deleteLater();
      ReleaseChild(opener);
      if (code != 0) SayWhy(fileOrAddress, OpenerFailure(code), failure);
    } else if (since->elapsed() > kWatchMs) {
      poll->stop();
      poll->deleteLater();
      ReleaseChild(opener);
    }
  });
  poll->start();
}

}  // namespace kx
