// The editor's properties dialog: the font of the page (Options) and the
// colours and font styles of its highlighter's styles (Highlighting).
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QDialog>
#include <QFontComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <map>

#include "foundations/formfont_gui.h"

class QsciLexer;

namespace kx {

class TEditorPropsDlg : public QDialog {
  Q_OBJECT
 public:
  TEditorPropsDlg(QsciLexer& lexer, const QFont& font, QWidget* parent = nullptr);

  QFontComboBox* FontBox() const { return fontBox_; }
  QSpinBox* SizeBox() const { return sizeBox_; }
  QListWidget* StyleList() const { return styles_; }
  QCheckBox* BoldBox() const { return bold_; }
  QCheckBox* ItalicBox() const { return italic_; }
  QCheckBox* UnderlineBox() const { return underline_; }
  // Colours of the selected style (the buttons pick them with a colour dialog).
  void SetForeground(const QColor& c);
  void SetBackground(const QColor& c);
  QFont ChosenFont() const;
  // Puts the edited styles into the lexer.
  void Apply();

 private:
  struct StyleEdit {
    QColor fg, bg;
    bool bold, italic, underline;
  };
  void ShowStyle(int row);
  void KeepStyle();
  int Current() const;

  QsciLexer& lexer_;
  QFontComboBox* fontBox_;
  TFamilyPick family_;
  QSpinBox* sizeBox_;
  QListWidget* styles_;
  QPushButton *fgButton_, *bgButton_;
  QCheckBox *bold_, *italic_, *underline_;
  std::map<int, StyleEdit> edits_;  // by style number
  int shown_ = -1;
};

}  // namespace kx
