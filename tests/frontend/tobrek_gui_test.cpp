/*
 * Drives the tax calculator as a user would. Moving the focus chooses which two cells are the
 * givens, shown in blue, and a click on the picture works out the other cells from them and writes
 * the steps into the memo. Cells count from 1, two to a row, with the rate in the odd one and the
 * power in the even one. Complaints go through the message sink, which the fixture records, so no
 * message box stops a test.
 */
#include "frontend/tobrek_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "foundations/msgsink.h"
#include "support/onmodal.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class TobrekGuiTest : public ::testing::Test {
 protected:
  std::vector<MsgRequest> msgs_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
};

QColor Base(const QLineEdit* e) { return e->palette().color(QPalette::Base); }

// Shows the dialog as the active window, so that focus moves as a user's would.
void ShowActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(kx::testutil::WaitActive(&w));
}

TEST_F(TobrekGuiTest, LayoutTextsAndBlueCells) {
  TTobrekDlg d;
  ShowActive(d);
  EXPECT_EQ(d.windowTitle(), "Soraye Quennel: Tax Consultant");
  EXPECT_EQ(d.TopLabel->text(),
            "Enter numbers in any two cells.\nThen click on Soraye -- she uses the blue cells to "
            "work out the rest.");
  EXPECT_EQ(d.Memo2->toPlainText(), "Down here, you can see the steps in each calculation.");
  EXPECT_EQ(d.ColHeaders[1]->text(), "% &Rate\nAd Valorem");
  EXPECT_EQ(d.RowNames[3]->text(), "or&dinary change");
  // Geometry: the grid starts 83 pixels inside the picture's right edge; the
  // headings are at least 33 pixels high, more when two lines of the font
  // need it, and the dialog at least as wide as the grid.
  const int left = d.Image2->width() - 83;
  const int head = d.ColHeaders[1]->height();
  EXPECT_GE(head, 33);
  // Columns are 107 apart, a cell of 100 and a gap of 7. The first row lies below the 81 pixels of
  // the top text, a gap, the heading and another gap: with a heading of 33 that is y 128.
  EXPECT_EQ(d.Cells[1]->geometry(), QRect(left + 107, 81 + 7 + head + 7, 100, 25));
  // Cell 8 is the second cell of the fourth row, so it lies three row steps of 32 further down.
  EXPECT_EQ(d.Cells[8]->geometry(), QRect(left + 214, 81 + 7 + head + 7 + 3 * 32, 100, 25));
  EXPECT_EQ(d.RowNames[1]->y(), d.Cells[1]->y() + 2);
  EXPECT_EQ(d.RowNames[1]->geometry().right(), left + 99);  // right-justified names end there
  EXPECT_GE(d.width(), left + 3 * 107);
  // The buddy makes the heading's & shortcut move the focus to the first cell of its column.
  EXPECT_EQ(d.ColHeaders[1]->buddy(), d.Cells[1]);
  EXPECT_EQ(d.height(), d.Image2->height());
  EXPECT_EQ(d.TopLabel->height(), 81);
  EXPECT_EQ(d.TopLabel->width(), d.width() - d.TopLabel->x() - 7);
  EXPECT_EQ(d.Memo2->width(), d.TopLabel->width());
  // A cell without a number shows its own name.
  EXPECT_EQ(d.Cells[6]->text(), "dP");
  // The focus starts outside the cells, so opening the dialog leaves the first pair of givens,
  // cells 1 and 3, as it is.
  EXPECT_TRUE(d.HelpBtn->hasFocus());

  EXPECT_EQ(Base(d.Cells[1]), QColor(0, 255, 255));
  EXPECT_EQ(Base(d.Cells[3]), QColor(0, 255, 255));
  EXPECT_EQ(Base(d.Cells[6]), QColor(192, 192, 192));
  // Each cell that newly gets the focus turns blue and pushes one of the old pair out, so after dP
  // and iP neither 1 nor 3 is left.
  d.Cells[6]->setFocus();  // dP
  d.Cells[2]->setFocus();  // iP
  EXPECT_EQ(d.FirstBlue(), 2);
  EXPECT_EQ(d.SecondBlue(), 6);
  EXPECT_EQ(Base(d.Cells[1]), QColor(192, 192, 192));
  EXPECT_EQ(Base(d.Cells[3]), QColor(192, 192, 192));
  EXPECT_EQ(Base(d.Cells[6]), QColor(0, 255, 255));
  d.Cells[6]->setFocus();  // already blue: nothing changes
  EXPECT_EQ(d.FirstBlue(), 2);
}

TEST_F(TobrekGuiTest, ClickOnThePictureCalculates) {
  TTobrekDlg d;
  ShowActive(d);
  d.Cells[1]->setText("10");
  d.Cells[3]->setText("15");
  QTest::mouseClick(d.Image2, Qt::LeftButton);
  EXPECT_TRUE(msgs_.empty());
  // iP is 1 + 0.01 * 10 = 1.10, pR is 100 * 5 / 10 = 50, and pP is 100 * 0.05 / 1.10 = 4.55. The
  // givens are rewritten with two decimals as well.
  EXPECT_EQ(d.Cells[2]->text(), "1.10");
  EXPECT_EQ(d.Cells[7]->text(), "50.00");
  EXPECT_EQ(d.Cells[8]->text(), "4.55");
  EXPECT_EQ(d.Cells[1]->text(), "10.00");
  EXPECT_EQ(d.Memo2->toPlainText(),
            "Given: iR, fR\n    iP=1+0.01*iR    fP=1+0.01*fR\n    dR=fR-iR    pR=100*(fR-iR)/iR\n"
            "    pP=100*(fP-iP)/iP    dP=fP-iP");
  EXPECT_TRUE(d.Memo2->hasFocus());
  EXPECT_EQ(d.Memo2->textCursor().position(), 0);
  EXPECT_FALSE(d.Memo2->textCursor().hasSelection());
  d.grab().save(QString(KX_BINARY_DIR) + "/tobrek.png");

  // A zero initial rate leaves pR undefined.
  d.Cells[1]->setText("0");
  d.Cells[3]->setText("5");
  QTest::mouseClick(d.Image2, Qt::LeftButton);
  EXPECT_EQ(d.Cells[7]->text(), "Undefined");
  // pP divides by iP, which is 1 at a zero rate, so it is still defined: 100 * 0.05 / 1 = 5.
  EXPECT_EQ(d.Cells[8]->text(), "5.00");
}

TEST_F(TobrekGuiTest, RefusalsKeepTheCells) {
  TTobrekDlg d;
  ShowActive(d);
  // setText does not move the focus, so the pair of givens has to be chosen before the numbers are
  // put in.
  d.Cells[2]->setFocus();  // iP, then iR: both in row 1
  d.Cells[1]->setFocus();
  d.Cells[1]->setText("10");
  d.Cells[2]->setText("1.1");
  QTest::mouseClick(d.Image2, Qt::LeftButton);
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Please don't specify both values in this row.");
  EXPECT_EQ(msgs_[0].kind, MsgKind::Error);
  // Still the cell's name and not a number: the refusal came before anything was worked out.
  EXPECT_EQ(d.Cells[4]->text(), "fP");

  d.Cells[2]->setText("iP=3");
  QTest::mouseClick(d.Image2, Qt::LeftButton);
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text, "Enter a number, eg \"3.0\" rather than \"iP=3.0\"");
  EXPECT_TRUE(d.Cells[2]->hasFocus());

  // Two percent changes may both be given.
  d.Cells[7]->setFocus();
  d.Cells[8]->setFocus();
  d.Cells[7]->setText("50");
  d.Cells[8]->setText("10");
  QTest::mouseClick(d.Image2, Qt::LeftButton);
  EXPECT_EQ(msgs_.size(), 2u);
  // With pR 50 and pP 10, 0.005 * iR = 0.1 * (1 + 0.01 * iR), so iR is 25 and iP is 1.25. The
  // result also overwrites the text refused before.
  EXPECT_EQ(d.Cells[2]->text(), "1.25");
  EXPECT_EQ(d.Cells[1]->text(), "25.00");
}

TEST_F(TobrekGuiTest, ShowTobrekDialogIsModal) {
  bool seen = false;
  // Queued before the dialog opens, because ShowTobrekDialog returns only once it is closed; seen
  // then proves that this ran while the dialog was up.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TTobrekDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = true;
    QTest::mouseClick(d->CloseBtn, Qt::LeftButton);
  });
  ShowTobrekDialog(nullptr);
  EXPECT_TRUE(seen);
}

}  // namespace

}  // namespace KX_TEST_FILE
