// The outputs dialog of "Save all outputs as ZIP": seven check boxes, one per
// output, with OK, Cancel and Help.
#pragma once

#include <array>
#include <string>

#include <QDialog>

#include "frontend/saveouts.h"

class QCheckBox;
class QPushButton;

namespace kx {

class TSavOpt1Form : public QDialog {
  Q_OBJECT
 public:
  explicit TSavOpt1Form(QWidget* parent = nullptr);

  void FormCreate();
  // Box 1..7: its work file, its key in the ini file and its text.
  void SetOutputItem(int box, const std::string& workFile, const std::string& key,
                     const std::string& text);
  // Shows the items' ticks and enabling; takes the ticks back on OK.
  void SetItems(const TSavOptItems& items);
  const TSavOptItems& Items() const { return items_; }

  int HelpContext = 0;
  std::array<QCheckBox*, 7> CheckBoxes{};
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

  // OK: the ticks are taken over; with nothing to save the dialog ends as
  // cancelled after its message.
  void FormClose();

 private:
  TSavOptItems items_;
};

// Runs the dialog over the items; true on OK with the ticks taken over.
bool RunSavOpt1Form(QWidget* owner, TSavOptItems& items, int helpContext);

}  // namespace kx
