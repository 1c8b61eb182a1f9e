// The chart font choice: scalable fonts only, and only the sizes the window
// allows around its current size.
#pragma once

#include <QDialog>
#include <QFont>

class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kx {

class TFontDlg : public QDialog {
  Q_OBJECT
 public:
  // Sizes least..most (points) are offered; the current size is held to them.
  TFontDlg(const QFont& current, int least, int most, QWidget* owner);
  QFont SelectedFont() const;

  QFontComboBox* FontBox = nullptr;
  QSpinBox* SizeBox = nullptr;
  QLabel* Sample = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

 private:
  void ShowSample();
};

}  // namespace kx
