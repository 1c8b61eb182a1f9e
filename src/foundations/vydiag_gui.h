// The diagnostics window: the report in a read-only memo to copy or save,
// with the translator's report added while the window is open.
#pragma once

#include <string>

#include <QDialog>

#include "foundations/vydiag.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QFrame;

namespace kx {

// The probes of this machine with the screen and fonts of the running program.
TDiagProbes WindowedDiagProbes();
// Sections 1 to 10 for this program.
void BuildDiagnosticsReport(const std::string& programName, const std::string& tempDir,
                            const std::string& keepDir, const std::string& iniName, double version,
                            std::string& report);

class TvyDiagForm : public QDialog {
  Q_OBJECT
 public:
  TvyDiagForm(const std::string& tempDir, QWidget* parent = nullptr);
  ~TvyDiagForm() override;

  void SetReport(const std::string& report);
  // The memo's lines written to a file, LF line ends.
  bool SaveMemo(const std::string& file, std::string& err) const;
  // Starts the translator run (once per opening); the timer then polls it.
  void StartVeldoRun();
  // One timer tick.
  void PollVeldo();

  QFrame* Panel;
  QLabel* ExplainLabel;
  QPlainTextEdit* Memo;
  QPushButton* CopyBtn;
  QPushButton* SaveBtn;
  QPushButton* OKBtn;
  QTimer* Timer;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void CopyBtnClick();
  void SaveBtnClick();
  void AddLine(const std::string& line);

  std::string tempDir_;
  TVeldoRun run_;
  bool runTried_ = false;
};

// Shows the diagnostics window modally for a program.
// F1 in it shows helpContext's page (none for 0).
void ShowDiagnostics(const std::string& programName, const std::string& tempDir,
                     const std::string& keepDir, const std::string& iniName, double version,
                     int helpContext = 0);

}  // namespace kx
