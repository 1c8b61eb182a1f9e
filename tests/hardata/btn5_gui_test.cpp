/*
 * Checks a square button whose face is split into five click zones, and the window placement that
 * goes with each zone. The pure functions are tried first: one turns a click position into a zone
 * code, the other turns a work area and a code into a rectangle. The widget tests then click a
 * real button and move a real window, using the rectangle function as the yardstick for the
 * latter. An application object must exist before any widget, so main is defined here.
 */
#include "hardata/btn5_gui.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/onmodal.h"

namespace kx {
namespace {

TEST(Btn5, ClickCodes) {
    struct Case {
        // The diagonals follow the button's shape. On 30 x 15, x = 12 puts them at y = 6 and y =
        // 9, so y = 5 lies above both and is the top; the centre's edge is also at 5, a third of
        // the height.
        int x, y, w, h, code;
    } cases[] = {
        {10, 10, 21, 21, Btn5Centre},  // the exact middle
        {0, 0, 21, 21, -1},            // corner: on both diagonals
        {5, 5, 21, 21, -1},            // on the top-left to bottom-right diagonal
        {7, 14, 21, 21, -1},           // on the other diagonal, just outside the centre
        {0, 10, 21, 21, Btn5Left},
        {20, 10, 21, 21, Btn5Right},
        {10, 1, 21, 21, Btn5Top},
        {1, 0, 21, 21, Btn5Top},  // y = 0 counts as the top from x = 1
        {10, 20, 21, 21, Btn5Bottom},
        {15, 7, 30, 15, Btn5Centre},
        {2, 1, 30, 15, -1},
        {12, 5, 30, 15, Btn5Top},  // on the centre's edge is not inside it
        {29, 7, 30, 15, Btn5Right},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Btn5ClickCode(c.x, c.y, c.w, c.h), c.code) << c.x << "," << c.y << " on " << c.w << "x" << c.h;
}

TEST(Btn5, Arrangements) {
    const QRect wa(10, 20, 1200, 900);
    EXPECT_EQ(Btn5Arrangement(wa, Btn5Left), QRect(10, 20, 600, 900));
    EXPECT_EQ(Btn5Arrangement(wa, Btn5Right), QRect(610, 20, 600, 900));
    EXPECT_EQ(Btn5Arrangement(wa, Btn5Top), QRect(10, 20, 1200, 450));
    EXPECT_EQ(Btn5Arrangement(wa, Btn5Bottom), QRect(10, 470, 1200, 450));
    // The centre takes two thirds of each side, 800 x 600, and is set in by half of what remains:
    // 10 + 200 and 20 + 150.
    EXPECT_EQ(Btn5Arrangement(wa, Btn5Centre), QRect(210, 170, 800, 600));
    EXPECT_TRUE(Btn5Arrangement(wa, 5).isEmpty());
}

TEST(Btn5, SitsSquareAtTheRightOfItsPanelAndReportsClicks) {
    QWidget window;
    // Declared after the window so that it is destroyed first; a parent destroyed earlier would
    // delete this stack object.
    QWidget panel(&window);
    panel.setGeometry(0, 0, 200, 24);
    QObject data;
    std::vector<int> codes;
    QObject* seenOwner = nullptr;
    TBtn5* seenSender = nullptr;
    auto* btn = new TBtn5(
        &window,
        [&](QObject* owner, TBtn5* sender, int code) {
            seenOwner = owner;
            seenSender = sender;
            codes.push_back(code);
        },
        &data, &panel);
    window.show();
    ASSERT_TRUE(kx::testutil::WaitExposed(&window));
    // The side equals the panel's height, so the left edge is 200 - 24 = 176.
    EXPECT_EQ(btn->geometry(), QRect(176, 0, 24, 24));
    EXPECT_EQ(btn->toolTip(), "Fill half-screen");
    EXPECT_EQ(btn->Owner(), &window);

    QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(12, 12));
    QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(1, 12));
    QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(22, 12));
    QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(12, 1));
    QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(12, 23));
    QTest::mouseClick(btn, Qt::LeftButton, {}, QPoint(3, 3));  // on a diagonal: nothing
    EXPECT_EQ(codes, (std::vector<int>{Btn5Centre, Btn5Left, Btn5Right, Btn5Top, Btn5Bottom}));
    // The handler is given the data object passed at construction, not the window that Owner()
    // returns.
    EXPECT_EQ(seenOwner, &data);
    EXPECT_EQ(seenSender, btn);

    panel.resize(300, 30);
    EXPECT_EQ(btn->geometry(), QRect(270, 0, 30, 30));
    btn->grab();  // paints
    EXPECT_EQ(btn->CentreLeft(), 10);
    EXPECT_EQ(btn->CentreRight(), 20);
}

TEST(Btn5, ArrangeWindowFillsThePartOfTheScreen) {
    QWidget window;
    window.resize(300, 200);
    window.showMaximized();
    ASSERT_TRUE(kx::testutil::WaitExposed(&window));
    // Read before the window is moved, as the reference for both placements.
    QRect wa = window.screen()->availableGeometry();
    ArrangeWindow(&window, Btn5Right);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.frameGeometry(), Btn5Arrangement(wa, Btn5Right));
    ArrangeWindow(&window, Btn5Centre);
    EXPECT_EQ(window.frameGeometry(), Btn5Arrangement(wa, Btn5Centre));
    ArrangeWindow(&window, 9);  // unknown code: left where it was
    EXPECT_EQ(window.frameGeometry(), Btn5Arrangement(wa, Btn5Centre));
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
