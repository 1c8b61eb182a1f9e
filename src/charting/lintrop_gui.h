// Lintrop's main block: the window, the "LintropMsg" listener read from the
// event loop, and an orderly close on SIGTERM.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "platform/msgchannel.h"

class QSocketNotifier;
class QTimer;

namespace kx {

class TChartDlg;
struct TChartServices;

inline constexpr const char* kLintropSnapshotEnv = "KX_LINTROP_SNAPSHOT";

// Takes the hand-offs of the channel into the window: every message waiting
// is taken at once, and the last one's table is pasted once.
class TLintropIntake : public QObject {
  Q_OBJECT
 public:
  explicit TLintropIntake(TChartDlg* dlg);
  bool Listen(std::string& err);
  // Drains the channel and hands the last table to the window; returns the
  // number of messages taken. Waits while a modal dialog is up.
  int HandleAppMessage();
  // Writes the window (PNG) and its table (tab text) into folder, numbered
  // by the intake count.
  bool WriteSnapshot(const std::string& folder);

 private:
  TChartDlg* dlg_;
  ChannelListener listener_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* retry_ = nullptr;
  bool busy_ = false;
};

// The program: exit code 1 when the KEEP or TEMP folder cannot be had.
int LintropMain(int argc, char** argv, const TChartServices& services);

}  // namespace kx
