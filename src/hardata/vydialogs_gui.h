// A question with up to ten answer buttons, each explained by a line of text
// beside it; the number of the chosen button is the result.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;

namespace kx {

class Tvydialog : public QDialog {
  Q_OBJECT
 public:
  explicit Tvydialog(QWidget* parent = nullptr);
  // Builds the buttons and labels; the width fraction is already held in range.
  void Build(const std::string& caption, const std::string& question, int helpContext,
             float widthFraction, const std::vector<std::string>& captions,
             const std::vector<std::string>& explanations);

  QLabel* MessLabel;
  std::vector<QPushButton*> Buttons;  // the answers, then Help when there is one
  std::vector<QLabel*> Labels;
  int NumButtons = 0;
  int EscapeAnswer = 0;  // the answer Escape and the frame's close button give; 0: none

 public slots:
  void reject() override;  // only a chosen answer (or the Escape answer) closes the dialog

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  int helpContext_ = 0;
};

// Most answer buttons a dialog holds (one fewer when it has a Help button).
inline constexpr int kMaxVYButtons = 10;

// The width fraction held between 0.2 and 0.7.
float ClampWidthFraction(float fraction);

// Shows the dialog modally: the prompts are pairs of a button caption and its
// explanation. Returns the chosen button's number from 1; -1, after a
// program-error message, when the prompts are not in pairs or more than the
// button places. escapeAnswer, when not 0, is the answer that Escape gives;
// without one only a button closes the dialog.
int ShowVYDialog(const std::string& caption, const std::string& question, int helpContext,
                 float widthFraction, const std::vector<std::string>& prompts, int escapeAnswer = 0);

}  // namespace kx
