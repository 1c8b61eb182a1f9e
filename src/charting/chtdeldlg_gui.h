// The list dialog through which the user picks the series or categories to
// delete, and the two commands that use it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace kx {

struct SimTab;

class TChtDelDlg : public QDialog {
  Q_OBJECT
 public:
  // count: the number of series or categories offered; the marks cover 0..count.
  TChtDelDlg(QWidget* owner, std::int32_t count);

  // One item per series or category: its label, and its row or column number.
  void AddItem(const std::string& label, std::int32_t number);
  const std::vector<bool>& Marks() const { return marks_; }
  std::int32_t MarkCount() const { return markCount_; }

  QLabel* Label1 = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

 private:
  void ListBox1Click();
  void LayOut();

  std::vector<bool> marks_;
  std::int32_t markCount_ = 0;
};

// Shows the dialog over the table's series (rows 1..NRow) or categories
// (columns 1..NCol); changed is true when it closed with OK and something
// marked. Marking every item releases the whole table.
bool DeleteSeries(SimTab& t, QWidget* owner, bool& changed, std::string& err);
bool DeleteCategories(SimTab& t, QWidget* owner, bool& changed, std::string& err);

}  // namespace kx
