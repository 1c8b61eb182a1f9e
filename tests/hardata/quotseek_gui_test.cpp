/*
 * Drives the quote menu item and the search window against a quotes file in a temporary folder.
 * The menu set-up shows the item and loads the selection only if the file is there; the window
 * loads the full list, searches it, copies the result and frees the list on closing. Messages
 * raised meanwhile are collected in a vector, which both tests expect to stay empty.
 */
#include "hardata/quotseek_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "foundations/msgsink.h"
#include "hardata/quots.h"
#include "support/refusal.h"
#include "support/testutil.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class QuoteWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    std::string err;
    FreeQuotes(err);
  }
  testutil::TempFolder dir_{"quotseek"};
  // Declared before sink_, so it is built first and destroyed last; the sink's callback writes to
  // it.
  std::vector<MsgRequest> msgs_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
};

TEST_F(QuoteWindowTest, MenuItemHiddenWithoutTheFileAndShownWithIt) {
  QAction item(QStringLiteral("&Wisdom"));
  SetUpQuoteMenu(dir_.Path(), &item);
  EXPECT_FALSE(item.isVisible());
  EXPECT_TRUE(SelectedQuotes().empty());
  std::string err;
  std::vector<std::string> lines(30, "Wise words~~-- Someone");
  ASSERT_TRUE(WriteQuoteFile(dir_.File("quots.mix"), lines, err));
  QAction shown(QStringLiteral("&Wisdom"));
  SetUpQuoteMenu(dir_.Path(), &shown);
  EXPECT_TRUE(shown.isVisible());
  // The clock is not replaced here, but among 30 lines each final digit occurs three times, so the
  // count is the same at any second.
  EXPECT_EQ(SelectedQuotes().size(), 3u);
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(QuoteWindowTest, SearchWindowFindsLinesWhateverTheirCaseAndCopies) {
  std::vector<std::string> lines;
  for (int i = 0; i < 70; ++i) lines.push_back("Markets clear, number " + std::to_string(i));
  lines.push_back("Only one ELEPHANT||-- Zoo");
  lines.push_back("Who is numb?r one||-- Q");
  std::string err;
  ASSERT_TRUE(WriteQuoteFile(dir_.File("quots.mix"), lines, err));
  bool done = false;
  // ShowQuoteSeek blocks while its modal window is open, so the steps are queued beforehand and
  // run in the window's own event loop. The click on ExitBtn at their end lets the call return,
  // and done shows that they were reached.
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TQuotSeekForm*>(QApplication::activeModalWidget());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Wisdom");
    EXPECT_NE(f->QuoteLabel->text(), "A quote");
    EXPECT_TRUE(f->Memo->isReadOnly());
    QTest::keyClicks(f->SearchEdit, QStringLiteral("  MARKETS "));
    QTest::keyClick(f->SearchEdit, Qt::Key_Return);
    EXPECT_EQ(f->SearchEdit->text(), "markets");
    const QStringList memo = f->Memo->toPlainText().split('\n');
    // Each of the 50 quotes is followed by a blank line, and the summary is the last line: 50 * 2
    // + 1 = 101.
    EXPECT_EQ(memo.size(), 101);
    EXPECT_EQ(memo.front(), "Markets clear, number 0");
    EXPECT_EQ(memo[1], "");
    EXPECT_EQ(memo.back(), "50  matches found");
    f->SearchEdit->setText(QStringLiteral("elephant"));
    QTest::mouseClick(f->SearchBtn, Qt::LeftButton);
    EXPECT_EQ(f->Memo->toPlainText(), "Only one ELEPHANT\n-- Zoo\n\n1 match found");
    // A character the quotes cannot hold is taken as typed and finds nothing,
    // never a quote holding "?".
    f->SearchEdit->clear();
    f->SearchEdit->setFocus();
    // Turning U+0150 into "?" would give "numb?r" and match the last quote. The N is lowered, but
    // U+0150 stays as it is.
    EXPECT_EQ(testutil::BoxAfter([&] {
                testutil::TypeText(f->SearchEdit, QString::fromUtf8(" Numb\u0150r "));
                QTest::keyClick(f->SearchEdit, Qt::Key_Return);
              }),
              QString());
    EXPECT_EQ(f->SearchEdit->text(), QString::fromUtf8("numb\u0150r"));
    EXPECT_EQ(f->Memo->toPlainText(), "No match found");
    f->SearchEdit->setText(QStringLiteral("elephant"));
    QTest::mouseClick(f->SearchBtn, Qt::LeftButton);
    f->grab().save(QString(KX_BINARY_DIR) + "/wisdom.png");
    QApplication::clipboard()->clear();
    QTest::mouseClick(f->CopyBtn, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), f->Memo->toPlainText());
    done = true;
    QTest::mouseClick(f->ExitBtn, Qt::LeftButton);
  });
  ShowQuoteSeek(dir_.Path());
  EXPECT_TRUE(done);
  EXPECT_TRUE(SearchQuotes().empty());  // freed when the window closed
  // Without a file nothing opens.
  ShowQuoteSeek(dir_.File("nowhere"));
  EXPECT_TRUE(msgs_.empty());
}

}  // namespace

}  // namespace KX_TEST_FILE
