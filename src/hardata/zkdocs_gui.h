// The window of the package's PDF manuals (ZKD1.pdf to ZKD9.pdf in the
// package folder), each opened with the desktop's PDF reader.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QPushButton;

namespace kx {

inline constexpr int kZKDocCount = 9;

// The title of manual n (1 to 9); "" outside.
std::string ZKDocTitle(int n);

class TZKDocForm : public QDialog {
  Q_OBJECT
 public:
  TZKDocForm(const std::string& zkDir, QWidget* parent = nullptr);
  // Opens manual n, or says why it cannot.
  void DocClick(int n);
  // The manuals present, in order.
  std::vector<int> Shown() const;

  std::vector<QPushButton*> ViewButtons;
  std::vector<QLabel*> TitleLabels;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string paths_[kZKDocCount + 1];
};

void ShowZKDocs(QWidget* owner);

}  // namespace kx
