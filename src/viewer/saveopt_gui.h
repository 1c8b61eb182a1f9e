// The save-options dialog (what to save, in which format) and the save-file
// dialog that refuses a name without an extension.
#pragma once

#include <QDialog>
#include <QFileDialog>

#include "platform/outputcheck.h"

#include <string>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kx {

// Screen-centred, the dialog font and the application icon.
void SetDialogLook(QWidget* dialog);

class TSaveOptForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveOptForm(QWidget* parent = nullptr);
  void Setup(const std::string& caption, const std::string& headName, int help, int type,
             int extent);
  int Type() const;
  int Extent() const;

  QGroupBox* ExtentGroup = nullptr;
  QGroupBox* TypeGroup = nullptr;
  QButtonGroup* Extents = nullptr;
  QButtonGroup* Types = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

 private:
  int help_ = 0;
};

// A non-native save dialog whose accept runs the extension check first.
class TSaveDialog : public QFileDialog {
  Q_OBJECT
 public:
  explicit TSaveDialog(QWidget* parent = nullptr);
  int HelpContext = 0;
  // Files no name may be: refused, with the reason, before any question.
  TOwnFiles Own;

 public slots:
  void accept() override;
};

}  // namespace kx
