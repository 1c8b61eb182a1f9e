// The memo box that shows a text overview; here the structural singularity
// information of a loaded solution.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kx {

class TOverviewBox : public QDialog {
  Q_OBJECT

 public:
  explicit TOverviewBox(QWidget* owner = nullptr);

  QPlainTextEdit* OverviewMemo = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* HelpBtn = nullptr;
  QPushButton* RefreshButton = nullptr;
  // Shown by Help when the button carries no topic of its own.
  int HelpTopic = 0;
  int HelpBtnTopic = 0;

  static constexpr int Retry = 4;

 private:
  void HelpBtnClick();
};

// Fills a box with the information; shows it modally unless show is false
// (tests look at the box instead).
void FillStSingBox(TOverviewBox& box, std::int32_t rankDeficiency, std::int32_t shownCount,
                   const std::vector<std::string>& equations, int helpTopic,
                   const std::vector<std::string>& variables);
void ShowStSingInfo(std::int32_t rankDeficiency, std::int32_t shownCount,
                    const std::vector<std::string>& equations, QWidget* owner, int helpTopic,
                    const std::vector<std::string>& variables);

}  // namespace kx
