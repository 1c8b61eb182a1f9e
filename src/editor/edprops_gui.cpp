/*
 * Edits a highlighter's styles on a working copy and leaves the lexer alone until Apply. The
 * constructor copies each described style into edits_, keyed by style number. Colours go straight
 * into that copy, but the three check boxes are shared by all styles, so their state is stored
 * when the selection moves and once more in Apply. Accepting the dialog only closes it: ChosenFont
 * and Apply are separate calls.
 */
#include "editor/edprops_gui.h"

#include <Qsci/qscilexer.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kx {

TEditorPropsDlg::TEditorPropsDlg(QsciLexer& lexer, const QFont& font, QWidget* parent)
    : QDialog(parent), lexer_(lexer) {
  setWindowTitle("Properties");
  auto* tabs = new QTabWidget(this);
  auto* options = new QWidget(tabs);
  auto* form = new QFormLayout(options);
  fontBox_ = new QFontComboBox(options);
  family_ = SetFamilyPick(fontBox_, font);
  sizeBox_ = new QSpinBox(options);
  sizeBox_->setRange(5, 30);
  // A font sized in pixels reports a point size of -1, which becomes 5 here; 40 becomes 30.
  sizeBox_->setValue(std::clamp(font.pointSize(), 5, 30));
  form->addRow("Font", fontBox_);
  form->addRow("Size", sizeBox_);
  tabs->addTab(options, "Options");

  auto* high = new QWidget(tabs);
  auto* hl = new QHBoxLayout(high);
  styles_ = new QListWidget(high);
  for (int s = 0; s < 128; ++s) {
    const QString d = lexer.description(s);
    // Style numbers without a description are not in use by the lexer, so they get no row and no
    // entry in edits_.
    if (d.isEmpty()) continue;
    auto* item = new QListWidgetItem(d, styles_);
    // Skipped numbers make rows and style numbers differ, so each item carries its own style
    // number.
    item->setData(Qt::UserRole, s);
    QFont f = lexer.font(s);
    edits_[s] = {lexer.color(s), lexer.paper(s), f.bold(), f.italic(), f.underline()};
  }
  hl->addWidget(styles_, 1);
  auto* right = new QVBoxLayout();
  fgButton_ = new QPushButton("Foreground...", high);
  bgButton_ = new QPushButton("Background...", high);
  bold_ = new QCheckBox("Bold", high);
  italic_ = new QCheckBox("Italic", high);
  underline_ = new QCheckBox("Underline", high);
  for (QWidget* w : std::initializer_list<QWidget*>{fgButton_, bgButton_, bold_, italic_, underline_})
    right->addWidget(w);
  right->addStretch();
  hl->addLayout(right);
  tabs->addTab(high, "Highlighting");
  connect(styles_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The order matters: KeepStyle stores the boxes under the style shown until now, and ShowStyle
    // then overwrites both the boxes and shown_.
    KeepStyle();
    ShowStyle(row);
  });
  connect(fgButton_, &QPushButton::clicked, this, [this] {
    if (Current() < 0) return;
    QColor c = QColorDialog::getColor(edits_[Current()].fg, this);
    // A cancelled colour dialog returns an invalid colour, and the style keeps the one it had.
    if (c.isValid()) SetForeground(c);
  });
  connect(bgButton_, &QPushButton::clicked, this, [this] {
    if (Current() < 0) return;
    QColor c = QColorDialog::getColor(edits_[Current()].bg, this);
    if (c.isValid()) SetBackground(c);
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tabs);
  lay->addWidget(buttons);
  // Done after the connect above, so that the row change runs ShowStyle and fills the boxes for
  // the first style.
  if (styles_->count() > 0) styles_->setCurrentRow(0);
}

int TEditorPropsDlg::Current() const {
  auto* item = styles_->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TEditorPropsDlg::ShowStyle(int row) {
  auto* item = styles_->item(row);
  // With no item at row, shown_ becomes -1, and KeepStyle then stores nothing.
  shown_ = item ? item->data(Qt::UserRole).toInt() : -1;
  if (shown_ < 0) return;
  const StyleEdit& e = edits_[shown_];
  bold_->setChecked(e.bold);
  italic_->setChecked(e.italic);
  underline_->setChecked(e.underline);
}

void TEditorPropsDlg::KeepStyle() {
  if (shown_ < 0) return;
  StyleEdit& e = edits_[shown_];
  e.bold = bold_->isChecked();
  e.italic = italic_->isChecked();
  e.underline = underline_->isChecked();
}

void TEditorPropsDlg::SetForeground(const QColor& c) {
  if (Current() >= 0) edits_[Current()].fg = c;
}

void TEditorPropsDlg::SetBackground(const QColor& c) {
  if (Current() >= 0) edits_[Current()].bg = c;
}

QFont TEditorPropsDlg::ChosenFont() const {
  QFont f = PickedFont(fontBox_, family_);
  f.setPointSize(sizeBox_->value());
  return f;
}

void TEditorPropsDlg::Apply() {
  // The boxes of the style on show are not in edits_ until the row changes, so they are collected
  // first.
  KeepStyle();
  for (const auto& [s, e] : edits_) {
    lexer_.setColor(e.fg, s);
    lexer_.setPaper(e.bg, s);
    // Starting from the lexer's own font keeps its family and size; only bold, italic and
    // underline are replaced.
    QFont f = lexer_.font(s);
    f.setBold(e.bold);
    f.setItalic(e.italic);
    f.setUnderline(e.underline);
    lexer_.setFont(f, s);
  }
}

}  // namespace kx
