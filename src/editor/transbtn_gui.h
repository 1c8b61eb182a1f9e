// The glyph button of the editor's tool bar: picture and caption on the
// parent's background, a flat, hover-raised or pressed frame, a grey picture
// while the mouse is elsewhere, latched, drop-down and movable forms.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>



namespace kx {

enum TFrameStyle { fsRegular, fsIndent, fsExplorer, fsNone, fsLight, fsDark, fsMono };
enum TTextAlign {
  ttaTopLeft, ttaTop, ttaTopRight, ttaRight, ttaBottomRight, ttaBottom, ttaBottomLeft, ttaLeft, ttaCenter
};

// The grey of a pixel: (30 red + 59 green + 11 blue) / 100.
int GrayLevel(QRgb c);

class TTransparentButton : public QWidget {
  Q_OBJECT
 public:
  explicit TTransparentButton(QWidget* parent = nullptr);

  bool AutoGray() const { return autoGray_; }
  void SetAutoGray(bool v) { Set(autoGray_, v); }
  uint32_t BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(uint32_t v) { Set(borderWidth_, v); }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& v) { Set(caption_, v); }
  bool Down() const { return down_; }
  void SetDown(bool v);
  TFrameStyle FrameStyle() const { return frameStyle_; }
  void SetFrameStyle(TFrameStyle v) { Set(frameStyle_, v); }
  const QImage& Glyph() const { return glyph_; }
  void SetGlyph(const QImage& g);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int n);
  QMenu* PopUpMenu() const { return popup_; }
  void SetPopUpMenu(QMenu* m) { popup_ = m; }
  bool ShowPressed() const { return showPressed_; }
  void SetShowPressed(bool v) { Set(showPressed_, v); }
  int Spacing() const { return spacing_; }
  void SetSpacing(int v) { Set(spacing_, v); }
  TTextAlign TextAlign() const { return textAlign_; }
  void SetTextAlign(TTextAlign v) { Set(textAlign_, v); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { Set(transparent_, v); }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { Set(wordWrap_, v); }
  bool Movable() const { return movable_; }
  void SetMovable(bool v) { movable_ = v; }

  // State, for the owner and for tests.
  bool Pressed() const { return pressed_; }
  bool Hot() const { return hot_; }
  // The image the button draws now: 0..NumGlyphs-1, then grey, then disabled.
  int PictureIndex() const;
  const QImage& Image(int i) const { return images_[static_cast<std::size_t>(i)]; }
  int ImageCount() const { return imageCount_; }
  // Draws the button as Paint does, onto any device.
  void PaintTo(QPainter& p) const;
  // Gives the hover frame as the mouse over it would (tool-bar buttons that
  // are not of this kind share the look).
  void SetHot(bool hot);

 signals:
  void Click();
  void MouseDown(QMouseEvent* e);
  void MouseMove(QMouseEvent* e);
  void MouseUp(QMouseEvent* e);
  void MouseEnter();
  void MouseExit();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  template <class T>
  void Set(T& field, const T& v) {
    if (field == v) return;
    field = v;
    update();
  }
  void RebuildImages();
  void Frame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight, int w) const;

  bool autoGray_ = true, down_ = false, showPressed_ = true, transparent_ = true, wordWrap_ = false,
       movable_ = false;
  uint32_t borderWidth_ = 1;
  QString caption_;
  TFrameStyle frameStyle_ = fsExplorer;
  QImage glyph_;
  int numGlyphs_ = 1;
  QPointer<QMenu> popup_;
  int spacing_ = 2;
  TTextAlign textAlign_ = ttaCenter;
  bool pressed_ = false, tracking_ = false, hot_ = false, inMouseDown_ = false;
  QPoint dragStart_;
  std::array<QImage, 6> images_;
  int imageCount_ = 0;
};

}  // namespace kx
