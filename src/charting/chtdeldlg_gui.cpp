/*
 * Shows a modal list of a chart table's series or categories and deletes the ones the user clicks
 * away. A click only sets a mark and drops the entry from the list; the table is changed after the
 * dialog has closed with OK, so Cancel discards the marks along with the dialog. Both commands
 * share one routine, which takes labels from column 0 or row 0 and calls the matching deletion.
 * Item numbers are table indexes from 1, so slot 0, the labels, is never offered.
 */
#include "charting/chtdeldlg_gui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <cmath>

#include "charting/charttext_gui.h"
#include "charting/cliptab.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "hardata/simtab.h"

namespace kx {

namespace {

constexpr int kDelDlgHelpContext = 779835;

}  // namespace

// The extra slot lets marks_ be indexed directly by row or column number: a count of 3 gives slots
// 0 to 3. A negative count is taken as 0.
TChtDelDlg::TChtDelDlg(QWidget* owner, std::int32_t count)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      marks_(static_cast<std::size_t>(count < 0 ? 0 : count) + 1, false) {
  setObjectName("ChtDelDlg");
  setWhatsThis(QString::number(kDelDlgHelpContext));
  Label1 = new QLabel(QStringLiteral("Click on item\nto delete it."), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSortingEnabled(false);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName("OKBtn");
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
  HelpBtn->setObjectName("HelpBtn");
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(kDelDlgHelpContext); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  QFont f = font();
  SetDefaultFont(f);
  f.setBold(false);
  f.setItalic(false);
  setFont(f);
  LayOut();
}

void TChtDelDlg::LayOut() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenHeight = screen ? screen->geometry().height() : 768;
  const int height = static_cast<int>(std::lround(screenHeight * 0.5));
  const int width = static_cast<int>(std::lround(height * 1.2));
  setFixedSize(width, height);
  // On a screen 1000 high the dialog is 600 by 500, m is 12 and the list 400 wide; the right-hand
  // column starts at 424 and is 164 wide, which leaves the same margin of 12 at the edge.
  const int m = height / 40;
  const int fontSize = font().pointSize() > 0 ? font().pointSize() : 10;
  const int a = 3 * fontSize;
  const int listWidth = width * 2 / 3;
  ListBox1->setGeometry(m, m, listWidth, height - 2 * m);
  const int x = 2 * m + listWidth;
  const int c = width - listWidth - 3 * m;
  Label1->setGeometry(x, m, c, 12 * m);
  OKBtn->setGeometry(x, 14 * m, c, a);
  CancelBtn->setGeometry(x, 15 * m + a, c, a);
  HelpBtn->setGeometry(x, 16 * m + 2 * a, c, a);
}

void TChtDelDlg::AddItem(const std::string& label, std::int32_t number) {
  auto* item = new QListWidgetItem(ChartText(label), ListBox1);
  // The table index travels with the item, because list positions shift as entries are removed.
  item->setData(Qt::UserRole, number);
}

void TChtDelDlg::ListBox1Click() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (item == nullptr) return;
  const int number = item->data(Qt::UserRole).toInt();
  if (number > 0 && static_cast<std::size_t>(number) < marks_.size() &&
      !marks_[static_cast<std::size_t>(number)]) {
    // Counted only when the slot was still clear, so markCount_ stays equal to the number of set
    // slots, which DeleteItems compares with the full count.
    marks_[static_cast<std::size_t>(number)] = true;
    ++markCount_;
  }
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete ListBox1->takeItem(ListBox1->row(item));
}

namespace {

bool DeleteItems(SimTab& t, QWidget* owner, bool rows, bool& changed, std::string& err) {
  changed = false;
  const std::int32_t count = SimTabIsEmpty(t) ? 0 : (rows ? t.NRow : t.NCol);
  TChtDelDlg dlg(owner, count);
  dlg.setWindowTitle(rows ? QStringLiteral("Delete Series") : QStringLiteral("Delete Categories"));
  for (std::int32_t i = 1; i <= count; ++i)
    dlg.AddItem(rows ? SimTabCell(t, i, 0) : SimTabCell(t, 0, i), i);
  // Set before the deletion runs, so changed is also true when that fails; the return value tells
  // the two apart.
  changed = dlg.exec() == QDialog::Accepted && dlg.MarkCount() > 0;
  if (!changed) return true;
  bool ok;
  if (dlg.MarkCount() == count)
    ok = FreeSimTab(t, err);
  else
    ok = rows ? DeleteSimTabRows(t, dlg.Marks(), err) : DeleteSimTabCols(t, dlg.Marks(), err);
  if (!ok) {
    err += rows ? "[DeleteSeries]" : "[DeleteCategories]";
    return false;
  }
  return true;
}

}  // namespace

bool DeleteSeries(SimTab& t, QWidget* owner, bool& changed, std::string& err) {
  return DeleteItems(t, owner, true, changed, err);
}

bool DeleteCategories(SimTab& t, QWidget* owner, bool& changed, std::string& err) {
  return DeleteItems(t, owner, false, changed, err);
}

}  // namespace kx
