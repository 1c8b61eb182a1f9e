// TAccSummaryDlg: the accuracy summary as bars of the seven counts with a
// face that grades the accuracy.
#pragma once

#include "analysis/accsum.h"

#include <QDialog>
#include <QPixmap>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;

namespace kx {

// A face of class 0 (least accurate) to 10 (most accurate), 20 by 20.
QPixmap AccFacePixmap(int face);

class TAccSummaryDlg : public QDialog {
  Q_OBJECT

 public:
  TAccSummaryDlg(QWidget* owner, const TAccSumRec& rec);

  QLabel* FiguresLabel = nullptr;
  QLabel* CountLabel = nullptr;
  QWidget* TabSet1 = nullptr;
  QTabBar* Pages = nullptr;
  QLabel* VarAccLabel = nullptr;
  QLabel* DatAccLabel = nullptr;
  QComboBox* SubintervalComboBox = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QLabel* ShowImage = nullptr;
  QLabel* LeastAccLabel = nullptr;
  QLabel* MostAccLabel = nullptr;
  std::array<QLabel*, 11> Faces{};

  int HelpContext = AccSummaryHelpContext;
  std::string CaptionPrefix;
  std::int32_t Current = 1;
  int Page = 0;
  std::array<std::int32_t, 7> Bars{};

  void FillList();
  void UpdateDisplay();
  void SelectSummary(int index);
  void ChangePage(int page);
  const TAccSumRec& Rec() const { return rec_; }
  // The item's texts as drawn: label, variables part, data part.
  std::array<std::string, 3> ItemTexts(std::int32_t q) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  const TAccSumRec& rec_;
  int formHeight_ = 0;
  int tabHeight_ = 0;
  bool changingPage_ = false;
};

// Shows the dialog modally.
void ShowAccuracySummary(QWidget* owner, const TAccSumRec& rec, bool defaultPositionOnly,
                         int helpTopic, const std::string& captionPrefix);

}  // namespace kx
