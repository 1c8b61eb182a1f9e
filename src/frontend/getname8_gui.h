// A small dialog that asks for a short name (a letter, then letters or digits).
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class TGetName8Dlg : public QDialog {
  Q_OBJECT
 public:
  explicit TGetName8Dlg(QWidget* parent = nullptr);
  // Mask and length for names of at most n characters; the text is the first
  // n characters of name.
  void Setup(const std::string& name, int n, int helpTopic, const std::string& label,
             const std::string& caption);
  QLabel* Label1;
  QLineEdit* MaskEdit1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

 private:
  int helpTopic_ = 0;
};

// The input mask for names of at most n characters ("Annnnnnn" for 8).
std::string ShortNameMask(int n);

// Asks for the name; OK gives the typed name, any other close an empty one;
// every space is removed.
void GetShortName(std::string& name, QWidget* owner, int n, int helpTopic,
                  const std::string& label, const std::string& caption);

}  // namespace kx
