// The module options dialog: the global module settings and the current
// version's overrides side by side, edited in place in GlobalModules and
// VersionModules; leaving it without OK restores both.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "frontend/modules.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace kx {

struct TMainState;

class TVerOptForm : public QDialog {
  Q_OBJECT

 public:
  TVerOptForm(TMainState& st, QWidget* parent = nullptr, const QString& fontName = QString(),
              int helpContext = 64862814);

  void PrepareModuleOptions(const std::string& versionFolder);
  void RefreshRow(int k);

  // Boxes[k-1][position], position 0 to 5 as in the row.
  std::array<std::array<QLabel*, 6>, kModuleCount> Boxes{};
  QGroupBox* GlobalBox = nullptr;
  QGroupBox* LocalBox = nullptr;
  QLabel* WarningLabel = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  bool HintsOn() const { return hintsOn_; }

  // Opens the model-file choice for box position 2 (global) or 4 (version).
  void ChooseVld(int k, bool global);

  void done(int r) override;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void BoxClick(int k, int position);
  void SetHints(bool on);

  TMainState& st_;
  TModuleTable globalBackup_{};
  TModuleTable versionBackup_{};
  int helpContext_;
  bool hintsOn_ = true;
  std::array<QLabel*, 6> captions_{};
};

}  // namespace kx
