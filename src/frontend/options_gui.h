// The program options dialog: levels results, developer mode, map file, the
// reminder to save experiments, the start-up tune, the seven program
// locations and the text editor.
#pragma once

#include <array>
#include <functional>
#include <string>

#include <QDialog>

#include "frontend/options.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kx {

struct TMainState;

inline constexpr int kOptionsHelpTopic = 446633;

class TOptionsDlg : public QDialog {
  Q_OBJECT
 public:
  TOptionsDlg(TMainState& state, const std::string& workDir, QWidget* parent = nullptr);

  void RefreshProgramLabel(int tag);
  void PoldexBtnClick(int tag);
  void EdRadioGroupClick(int item);
  // Lays out the two information labels and the buttons under them.
  void LayOutInfo();

  // Asks for a program file (mask as in SlotMask); false when cancelled.
  // The default shows Qt's open dialog starting at "/".
  std::function<bool(const std::string& mask, std::string& chosen)> AskProgramFile;

  // The dialog's own copies of the seven locations, by tag 1..7.
  std::array<std::string, 8> Locations;

  QGroupBox* ShowLevelsRadioGroup;
  QRadioButton* ShowLevelsItem;
  QRadioButton* IgnoreLevelsItem;
  QCheckBox* DeveloperModeCheckBox;
  QCheckBox* UseMapCheckBox;
  QCheckBox* UrgeEXPSaveCheckBox;
  QCheckBox* PlayMusicCheckBox;
  std::array<QPushButton*, 8> SlotButtons{};  // by tag 1..7
  std::array<QLabel*, 8> SlotLabels{};
  QPushButton*& PoldexBtn = SlotButtons[1];
  QLabel*& PoldexLabel = SlotLabels[1];
  QPushButton*& AltEdBtn = SlotButtons[5];
  QLabel*& AltEdLabel = SlotLabels[5];
  QGroupBox* EdRadioGroup;
  std::array<QRadioButton*, 3> EdItems{};
  QLabel* IniLabel;
  QLabel* CalcDirLabel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

  void done(int r) override;

 private:
  void SetPathLabel(QLabel* label, const std::string& prefix, const std::string& location);
  TMainState& state_;
};

// Shows the dialog modally, owned by the main window; changes take effect on OK.
void ShowOptionsDialog(TMainState& state, QWidget* mainWindow, const std::string& workDir);

}  // namespace kx
