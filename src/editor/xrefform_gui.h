// The cross-reference window: gloss listings and warnings as read-only text in
// which each "~line:" mark is a link that closes the window with its line.
#pragma once

#include <QDialog>

#include <string>

class QsciScintilla;
class QToolButton;

namespace kx {

// The line a link chose (-1 none) and the font size when the window last closed.
extern int XRefJumpLine;
extern int XRefFontSize;

class TXRefForm : public QDialog {
  Q_OBJECT
 public:
  explicit TXRefForm(QWidget* parent = nullptr);
  ~TXRefForm() override;
  void SetText(const std::string& text);
  // Reads the line of a "~" number ":" link; a readable one closes the window.
  void SyntaxMemo1HyperlinkClick(const std::string& linkText);
  QsciScintilla* Memo() const { return memo_; }
  void SpinFont(int delta);
  // The link marks of the text: start position and length.
  std::vector<std::pair<int, int>> Links() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;
  void done(int r) override;

 private:
  QsciScintilla* memo_;
  QWidget* spin_;
  int vScrollWidth_, hScrollHeight_;
};

}  // namespace kx
