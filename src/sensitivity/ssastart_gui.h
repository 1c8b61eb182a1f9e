// The windows of starting a sensitivity analysis: the quadrature choice
// dialog, and the part of the main window's analysis seam that shows the
// analysis's own modal windows.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "sensitivity/ssastart.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kx {

struct TMainState;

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

}  // namespace kx
