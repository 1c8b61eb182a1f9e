// The chart font choice: scalable fonts only, and only the sizes the window
// allows around its current size.
#pragma once

#include <QDialog>
#include <QFont>

#include "foundations/formfont_gui.h"

class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kx {

class TFontDlg : public QDialog {
  Q_OBJECT
 public:
  // Sizes least..most (points) are offered; the current size is held to them.
  // A size typed outside them is refused with the range on OK.
  TFontDlg(const QFont& current, int least, int most, QWidget* owner);
  QFont SelectedFont() const;
  int Least() const { return least_; }
  int Most() const { return most_; }

  void accept() override;

  QFontComboBox* FontBox = nullptr;
  QSpinBox* SizeBox = nullptr;
  QLabel* Sample = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 private:
  void ShowSample();
  TFamilyPick family_;
  int least_ = 1;
  int most_ = 1;
};

}  // namespace kx
