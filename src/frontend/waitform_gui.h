// The wait window that stands in front of the disabled main window while a
// batch job runs.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QMovie;
class QPushButton;

namespace kx {

// File name of the animation in the program folder.
inline constexpr const char* kWaitAnimationFile = "a-earth.gif";

class TWaitForm : public QDialog {
  Q_OBJECT
 public:
  // The animation is played from homeDir; a missing file leaves it empty.
  explicit TWaitForm(const std::string& homeDir, QWidget* parent = nullptr);

  // The job's description (word-wrapped, bold).
  void SetJobText(const std::string& text);
  // Elapsed whole seconds, shown as "<n> sec".
  void SetElapsed(long long seconds);
  // The program of the current step.
  void SetExeText(const std::string& text);

  void StopBtnClick();
  void HideBtnClick();

  QLabel* Label1;
  QLabel* TimeLabel;
  QLabel* ExeLabel;
  QPushButton* StopBtn;
  QPushButton* HideBtn;
  QLabel* Animate1;
  QMovie* Movie = nullptr;  // nil when the animation file is missing
  QLabel* Label2;
  // Set by "Stop"; the job timer reads it at its next tick.
  bool StopRequested = false;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void LayOut();
};

}  // namespace kx
