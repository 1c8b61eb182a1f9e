// The windows of starting a sensitivity analysis: the quadrature choice
// dialog, and the part of the main window's analysis seam that shows the
// analysis's own modal windows.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "sensitivity/ssastart.h"

class QAction;
class QGroupBox;
class QTimer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kx {

struct TMainState;

// The solution files that a run kept under root would write over: root1.sl4,
// root2.sl4, ... in any letters, full names, in order.
std::vector<std::string> SeparateSolsThere(const std::string& root);

class TSSAQuadF : public QDialog {
  Q_OBJECT
 public:
  TSSAQuadF(TSSARunState& run, QWidget* owner = nullptr);

  // The open dialog for the root name; tests replace it. False: cancelled.
  std::function<bool(std::string& name)> SSAOpenDialog1;

  void SetItemCaptions(const QString& stroud, const QString& liu);
  void AskAboutSeparateSolFiles();

  QGroupBox* RadioGroup1;
  QRadioButton* Items[3];
  QPushButton *OKBtn, *CancelBtn, *HelpBtn;
  int HelpContext = 0;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* ev) override;

 private:
  void OKBtnClick();
  TSSARunState& run_;
};

// The analysis's modal windows, the error log of the Solve page and the busy
// cursor for a main window; the main window supplies the wait window and the
// job timer.
class TSSAGuiHost : public TSSAHost {
 public:
  TSSAGuiHost(QWidget* mainWindow, QPlainTextEdit* errorLogMemo = nullptr,
              QLabel* errorLogMemoLabel = nullptr)
      : main_(mainWindow), memo_(errorLogMemo), memoLabel_(errorLogMemoLabel) {}
  bool RunSetUpWindow(TMainState& st, char mode, const std::string& sinFile) override;
  void RunQuadDialog(TMainState& st, int stroudCount, int liuCount) override;
  bool ChooseMeansName(const std::string& saveDir, std::string& name) override;
  bool LoadErrorLog(const std::string& path, std::string& err) override;
  void SetBusyCursor() override;
  // Restores the cursor that SetBusyCursor replaced; CloseWaitWindow calls it.
  void RestoreCursor();

 private:
  QWidget* main_;
  QPlainTextEdit* memo_;
  QLabel* memoLabel_;
  bool busy_ = false;
};

// The whole seam for Morlane's main window: the wait window, the cursor and
// the main window's state go through the run's hooks (RunHooks), the job
// timer is restarted for each further job.
class TSSAWindowHost : public TSSAGuiHost {
 public:
  TSSAWindowHost(QWidget* mainWindow, QTimer* dosJobTimer, QPlainTextEdit* errorLogMemo,
                 QLabel* errorLogMemoLabel)
      : TSSAGuiHost(mainWindow, errorLogMemo, errorLogMemoLabel), timer_(dosJobTimer) {}
  bool WaitWindowShown() override { return shown_; }
  void ShowWaitWindow() override { shown_ = true; pending_ = true; }
  void SetWaitLabel(const std::string& text) override;
  void CloseWaitWindow() override;
  void EnableJobTimer() override;
  void SetBusyCursor() override {}  // the run's wait window sets it

 private:
  QTimer* timer_;
  bool shown_ = false;
  bool pending_ = false;  // the wait window is made with its first label
};

// Connects Tools > Sensitivity's items and the end of analysis jobs to the
// analysis, for the life of the main window.
void BindSensitivity(QWidget* mainWindow, TMainState& st, QAction* wrtParameters1,
                     QAction* wrtShocks1, QAction* ssaHelp1, QTimer* dosJobTimer,
                     QPlainTextEdit* errorLogMemo, QLabel* errorLogMemoLabel);

}  // namespace kx
