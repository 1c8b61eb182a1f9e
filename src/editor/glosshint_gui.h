// The small yellow window that shows a name's declaration under the mouse,
// and bringing a window to the front.
#pragma once

#include <QLabel>

#include <string>

namespace kx {

class TGlossHintWindow : public QLabel {
  Q_OBJECT
 public:
  explicit TGlossHintWindow(QWidget* owner);
  // Sizes the window to the text, keeping its position.
  void SetText(const std::string& text);
  const std::string& Text() const { return text_; }
  int Margin() const { return margin_; }
  int MaxTextWidth() const { return maxWidth_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  static constexpr int kFlags = Qt::TextWordWrap | Qt::TextExpandTabs;
  std::string text_;
  int margin_, maxWidth_;
};

// Restores a minimised window, raises and activates it; true when it is the
// active window afterwards. No system setting is changed.
bool ForceForegroundWindow(QWidget* w);

}  // namespace kx
