// "Type of Decomposition": the part, the kind and the toggle position of a
// decomposition.
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;

namespace kx {

struct TDecTypeChoice {
  char Part = 'r';  // 'l', 'r', 'w'
  bool Intelligent = true;
  bool ToggleFirst = true;
};

class TDecTypeF : public QDialog {
  Q_OBJECT

 public:
  explicit TDecTypeF(QWidget* parent = nullptr);
  // The choices so far; each click stores its choice at once.
  const TDecTypeChoice& Choice() const { return choice_; }
  // The help topic that the caller sets before showing the dialog.
  int HelpContext = 8061;
  QGroupBox* PartRG = nullptr;
  QGroupBox* TypeRG = nullptr;
  QGroupBox* PosRG = nullptr;

 private:
  void PartRGClick(int id);
  void TypeRGClick(int id);
  void PosRGClick(int id);
  TDecTypeChoice choice_;
};

}  // namespace kx
