/*
 * Lets the user pick a line number from a list or type one. A click copies the number in front of
 * the item's tab into the edit box and then takes the same path as OK and Enter, so accept is the
 * single place where a number is checked and stored. The caller reads GoToLineNo after the dialog
 * was accepted; cancelling leaves it as it was.
 */
#include "editor/gotoline_gui.h"
#include "foundations/bytetext_gui.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <charconv>
#include <cmath>

#include "foundations/msgsink.h"

namespace kx {

TGoToLineForm::TGoToLineForm(QWidget* parent) : QDialog(parent) {
  setObjectName("GoToLineForm");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  setWindowTitle("Click on line below to jump there,  or enter line no");
  list_ = new QListWidget(this);
  list_->setObjectName("LineList");
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("LineEdit");
  edit_->setMaxLength(5);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);  // Enter in the number box acts as OK
  auto* cancel = new QPushButton("Cancel", this);
  auto* help = new QPushButton("Help", this);
  auto* lay = new QGridLayout(this);
  lay->addWidget(list_, 0, 0, 1, 5);
  lay->addWidget(new QLabel("Go to Line:", this), 1, 0);
  lay->addWidget(edit_, 1, 1);
  lay->addWidget(ok, 1, 2);
  lay->addWidget(cancel, 1, 3);
  lay->addWidget(help, 1, 4);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelpContext(HelpContext); });
  connect(list_, &QListWidget::itemClicked, this, [this] { ListClick(); });
  connect(edit_, &QLineEdit::returnPressed, this, [this] { accept(); });
  if (QScreen* s = QApplication::primaryScreen())
    resize(static_cast<int>(std::lround(s->geometry().width() * 0.45)), height());
}

void TGoToLineForm::ListClick() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  const QString t = item->text();
  const int tab = t.indexOf('\t');
  // Only items with text before a tab can be jumped to: "12\tabc" yields 12, while an item without
  // a tab, or starting with one, is ignored.
  if (tab < 1) return;
  const QString before = t.left(tab).trimmed();
  if (before.isEmpty()) return;
  edit_->setText(before);
  accept();
}

void TGoToLineForm::accept() {
  const std::string s = TextBytes(edit_->text().trimmed());
  int n = 0;
  // The number must use up the whole text: "12a" stops at the "a", so p falls short of the end and
  // the input is refused.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Zero and negatives go nowhere either: the dialog stays with the error.
  if (s.empty() || ec != std::errc() || p != s.data() + s.size() || n < 1) {
    ShowMsg(MsgKind::Error, "Enter a positive number");
    edit_->setFocus();
    return;
  }
  GoToLineNo = n;
  QDialog::accept();
}

}  // namespace kx
