// The inspector dialog: a model's sets with their members, subsets and
// supersets, its variables and its coefficients, each list copied as text.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "frontend/setsinfo.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace kx {

struct SolInfoRec;

class TInspectrDlg : public QDialog {
  Q_OBJECT
 public:
  // The record is only read and must outlive the dialog.
  TInspectrDlg(const SolInfoRec& info, QWidget* owner = nullptr);

  void Fill();
  void SetsListBoxClick();
  void SetListBoxScroll(QListWidget* list, int w1, int w2, int w3);
  void CopyBtnClick();
  void SetHelpContext(int context);

  QTabWidget* PageControl1;
  QWidget* SetsPage;
  QWidget* VarPage;
  QWidget* CoeffPage;
  QLabel* Label1;
  QListWidget* SetsListBox;
  QLabel* Label2;
  QListWidget* MembersListBox;
  QLabel* Label3;
  QListWidget* SubsetsListBox;
  QLabel* Label4;
  QListWidget* SupersetsListBox;
  QListWidget* VarListBox;
  QListWidget* CoeffListBox;
  QPushButton* OKBtn;
  QPushButton* HelpBtn;
  QPushButton* CopyBtn;

  // Column starts of the three-column lists: widest name, widest set text.
  int VarNameWidth = 0, VarSetsWidth = 0, VarDescWidth = 0;
  int CoeffNameWidth = 0, CoeffSetsWidth = 0, CoeffDescWidth = 0;

 private:
  const SolInfoRec& info_;
  std::vector<TInspItem> sets_;
  int helpContext_ = 0;
};

// Shows the inspector modally, captioned " " + caption; always true.
bool ShowInspector(QWidget* owner, const std::string& caption, const SolInfoRec& info,
                   std::string& err, int helpContext);
// Dravik's name for the same dialog.
bool ShowSetsInspector(QWidget* owner, const std::string& title, const SolInfoRec& info,
                       std::string& err, int helpContext);

}  // namespace kx
