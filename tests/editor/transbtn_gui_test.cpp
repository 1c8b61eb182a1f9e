/*
 * Checks a button that draws itself over whatever lies behind it: how a glyph strip is cut into
 * pictures, which picture a state selects, when the frame appears and when a mouse press counts as
 * a click. The drawing tests paint into an image through PaintTo and read single pixels, while the
 * click test needs a shown parent and real mouse events.
 */
#include "editor/transbtn_gui.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "editor/lsan_fontconfig.h"
#include "support/testutil.h"
#include "support/qtapp.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class TransparentButton : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is built, so this runs once ahead of
  // the tests.
  static void SetUpTestSuite() {
    testutil::Application("transbtn_gui_test");
  }
  // White with one coloured row at half height, so a pixel at y = h / 2 has a known colour.
  static QImage Glyph(int w, int h) {
    QImage g(w, h, QImage::Format_ARGB32);
    g.fill(Qt::white);
    for (int x = 0; x < w; ++x) g.setPixel(x, h / 2, qRgb(200, 40, 10));
    return g;
  }
  // The fill colour marks what the button leaves alone: a pixel that still reads (1, 2, 3) was not
  // painted.
  QImage Painted(const TTransparentButton& b) {
    QImage img(b.size(), QImage::Format_ARGB32);
    img.fill(qRgb(1, 2, 3));
    QPainter p(&img);
    b.PaintTo(p);
    return img;
  }
};

TEST_F(TransparentButton, GlyphCountGreyAndDisabledPictures) {
  TTransparentButton b;
  EXPECT_EQ(b.size(), QSize(40, 40));
  b.SetGlyph(Glyph(64, 16));
  EXPECT_EQ(b.NumGlyphs(), 4);
  // Four pictures from the 64 by 16 strip, plus the grey and the disabled picture made from them.
  // A strip of 80 by 16 would hold five squares and is taken as one wide picture instead.
  EXPECT_EQ(b.ImageCount(), 6);
  EXPECT_EQ(b.Image(0).size(), QSize(16, 16));
  TTransparentButton c;
  c.SetGlyph(Glyph(80, 16));
  EXPECT_EQ(c.NumGlyphs(), 1);
  EXPECT_EQ(c.Image(0).size(), QSize(80, 16));
  EXPECT_EQ(GrayLevel(qRgb(200, 40, 10)), (30 * 200 + 59 * 40 + 11 * 10) / 100);
  // With one glyph, picture 1 is the grey one. The pixel lies on the coloured row, whose level is
  // (6000 + 2360 + 110) / 100 = 84.
  const QRgb grey = c.Image(1).pixel(3, 8);
  EXPECT_EQ(qRed(grey), GrayLevel(qRgb(200, 40, 10)));
  EXPECT_EQ(qRed(grey), qBlue(grey));
}

TEST_F(TransparentButton, PictureIndexFollowsStateAndStyle) {
  TTransparentButton b;
  b.SetGlyph(Glyph(48, 16));  // three pictures
  EXPECT_EQ(b.PictureIndex(), 3);  // grey: explorer style, mouse elsewhere
  b.SetAutoGray(false);
  EXPECT_EQ(b.PictureIndex(), 0);
  b.SetDown(true);
  EXPECT_EQ(b.PictureIndex(), 2);
  // The button is still down here, so being disabled takes precedence over being pressed.
  b.setEnabled(false);
  EXPECT_EQ(b.PictureIndex(), 1);
  TTransparentButton one;
  one.SetGlyph(Glyph(16, 16));
  one.SetAutoGray(false);
  one.setEnabled(false);
  // A single glyph has no disabled picture of its own, so the made one behind the grey is used: 1
  // + 1 = 2.
  EXPECT_EQ(one.PictureIndex(), 2);  // the disabled picture
  TTransparentButton two;
  two.SetGlyph(Glyph(32, 16));
  two.setEnabled(false);
  two.SetFrameStyle(fsRegular);
  EXPECT_EQ(two.PictureIndex(), 1);
}

TEST_F(TransparentButton, ExplorerFrameOnlyWhileHotAndDownStaysPressed) {
  TTransparentButton b;
  const QRgb untouched = qRgb(1, 2, 3);
  EXPECT_EQ(Painted(b).pixel(0, 0), untouched);
  b.SetHot(true);
  EXPECT_EQ(Painted(b).pixel(0, 0), b.palette().color(QPalette::Light).rgb());
  // Raised means light at the top left and mid at the bottom right; pressed puts mid at the top
  // left.
  EXPECT_EQ(Painted(b).pixel(39, 39), b.palette().color(QPalette::Mid).rgb());
  b.SetDown(true);
  EXPECT_TRUE(b.Pressed());
  EXPECT_EQ(Painted(b).pixel(0, 0), b.palette().color(QPalette::Mid).rgb());  // sunken
  b.SetHot(false);
  EXPECT_EQ(Painted(b).pixel(0, 0), b.palette().color(QPalette::Mid).rgb());  // Down keeps the frame
  b.SetCaption("&Run");
  b.SetTextAlign(ttaBottom);
  b.SetGlyph(Glyph(16, 16));
  Painted(b).save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("transparent_button.png")));
}

TEST_F(TransparentButton, DraggingOffWhilePressedGivesNoClick) {
  QWidget parent;
  parent.resize(200, 100);
  // Declared after its parent, so it is destroyed first and leaves the parent's child list; the
  // other order would have the parent delete an object on the stack.
  TTransparentButton b(&parent);
  parent.show();
  int clicks = 0;
  QObject::connect(&b, &TTransparentButton::Click, [&] { ++clicks; });
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(clicks, 1);
  QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(b.Pressed());
  // The button is 40 wide, so x = 120 is outside it. The event names the left button as held,
  // which makes it a drag and not a plain hover.
  QMouseEvent move(QEvent::MouseMove, QPointF(120, 20), b.mapToGlobal(QPointF(120, 20)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&b, &move);
  EXPECT_FALSE(b.Pressed());
  QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(120, 20));
  EXPECT_EQ(clicks, 1);
  b.setEnabled(false);
  QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(clicks, 1);
}

}  // namespace

}  // namespace KX_TEST_FILE
