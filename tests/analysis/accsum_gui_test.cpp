/*
 * Drives the accuracy summary dialog with hand-made records and checks its captions, bar pixels,
 * list texts and page changes. Each test builds a TAccSumRec, sets Current, and calls FillList and
 * UpdateDisplay before showing the dialog. Messages go to a MsgLog, which must exist before the
 * dialog so that refusals can be read back. In the records the first index is the summary, counted
 * from 1, and the second is 0 for variables and 1 for data.
 */
#include "analysis/accsum_gui.h"

#include "foundations/msgsink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <memory>
#include "support/onmodal.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

namespace {

// The sink is declared after texts and so is destroyed first; its callback cannot reach a vector
// that is already gone.
struct MsgLog {
  std::vector<std::string> texts;
  kx::ScopedMessageSink sink{[this](const kx::MsgRequest& r) { texts.push_back(r.text); }};
};

kx::TAccSumRec OverallWithoutData() {
  kx::TAccSumRec rec;
  rec.Count = 1;
  rec.OverallPresent = true;
  rec.OverallIndex = 1;
  rec.OverallRow = 1;
  // Slot i counts the results accurate to i figures. The mean is (30 + 80 + 150 + 240) / 100 = 5
  // figures, or 50 places. HasData is left unset for this summary.
  rec.FigureCounts[1][0] = {0, 0, 0, 10, 20, 30, 40};
  kx::SummarisePlaces(rec.FigureCounts[1][0], rec.Places[1][0], rec.Faces[1][0]);
  rec.HasVar[1] = true;
  kx::FindWorstSummaries(rec, true);
  return rec;
}

TEST(AccSummaryDlg, BarsCaptionPagesAndFaceScale) {
  MsgLog log;
  const kx::TAccSumRec rec = OverallWithoutData();
  kx::TAccSummaryDlg d(nullptr, rec);
  d.CaptionPrefix = "via Dravik";
  d.Current = 1;
  d.FillList();
  d.UpdateDisplay();
  d.show();
  ASSERT_TRUE(kx::testutil::WaitExposed(&d));
  EXPECT_EQ(d.windowTitle(), "via Dravik: Overall Accuracy Summary");
  // The lengths match 370 * count / 40, with halves going to the even number: 92.5 gives 92 and
  // 277.5 gives 278.
  EXPECT_EQ(d.Bars, (std::array<std::int32_t, 7>{0, 0, 0, 92, 185, 278, 370}));
  const QImage img = d.grab().toImage();
  // The bar for 6 figures (navy) reaches 12 + 370; the one for 3 (green) ends at 12 + 92.
  EXPECT_EQ(img.pixelColor(12 + 369, 25 + 20 * 6 + 5), QColor(0, 0, 128));
  EXPECT_EQ(img.pixelColor(12 + 91, 25 + 20 * 3 + 5), QColor(0, 128, 0));
  // The pixel at offset 91 is the last one inside the green bar, and 93 lies just past its end, so
  // a bar that is too long fails too.
  EXPECT_NE(img.pixelColor(12 + 93, 25 + 20 * 3 + 5), QColor(0, 128, 0));
  d.grab().save(QString(KX_BINARY_DIR) + "/accsummary.png");
  // Closed, the list shows the chosen summary's face (class 6).
  const QImage box = d.SubintervalComboBox->grab().toImage();
  bool face = false;
  for (int y = 0; y < box.height() && !face; ++y)
    for (int x = 0; x < box.width() && !face; ++x) face = box.pixelColor(x, y) == QColor(204, 255, 0);
  EXPECT_TRUE(face);
  // No data part: the Data page is refused.
  d.Pages->setCurrentIndex(1);
  // back() on an empty vector is undefined, so the test has to stop here if no message came.
  ASSERT_FALSE(log.texts.empty());
  EXPECT_EQ(log.texts.back(), "Is no data summary in this case.");
  EXPECT_EQ(d.Pages->currentIndex(), 0);
  EXPECT_EQ(d.Page, 0);
  const auto t = d.ItemTexts(1);
  EXPECT_EQ(t[0], "Overall");
  EXPECT_EQ(t[1], "6");
  EXPECT_EQ(t[2], "-");
  // Click and hold shows the face scale.
  const int h = d.height();
  QTest::mousePress(d.ShowImage, Qt::LeftButton);
  EXPECT_EQ(d.height(), h + 55);
  EXPECT_EQ(d.TabSet1->height(), 125);
  QTest::mouseRelease(d.ShowImage, Qt::LeftButton);
  EXPECT_EQ(d.height(), h);
}

TEST(AccSummaryDlg, SubintervalsAndWorstData) {
  MsgLog log;
  kx::TAccSumRec rec = OverallWithoutData();
  rec.Count = 3;
  for (int q = 2; q <= 3; ++q) {
    rec.HasVar[static_cast<std::size_t>(q)] = rec.HasData[static_cast<std::size_t>(q)] = true;
    // Both subintervals get 20 places for data and 60 for variables, whatever q is, because all
    // their results sit in one slot.
    rec.FigureCounts[static_cast<std::size_t>(q)][1] = {0, 0, q, 0, 0, 0, 0};
    rec.FigureCounts[static_cast<std::size_t>(q)][0] = {0, 0, 0, 0, 0, 0, q};
    for (int p = 0; p < 2; ++p)
      kx::SummarisePlaces(rec.FigureCounts[static_cast<std::size_t>(q)][static_cast<std::size_t>(p)],
                          rec.Places[static_cast<std::size_t>(q)][static_cast<std::size_t>(p)],
                          rec.Faces[static_cast<std::size_t>(q)][static_cast<std::size_t>(p)]);
  }
  // Only the places change, so 15 against 20 makes summary 3 the worst, while its face still comes
  // from the 20 places.
  rec.Places[3][1] = 15;  // the worst for data
  kx::FindWorstSummaries(rec, true);
  ASSERT_EQ(rec.WorstData, 3);
  kx::TAccSummaryDlg d(nullptr, rec);
  d.Current = 1;
  d.FillList();
  d.UpdateDisplay();
  d.show();
  EXPECT_EQ(d.windowTitle(), "Overall Accuracy Summary (no corresponding summary for data)");
  // Unlike the first test, other summaries do have data here, so the dialog moves to the worst of
  // them instead of refusing the page.
  d.Pages->setCurrentIndex(1);
  EXPECT_EQ(log.texts.back(),
            "The Overall Accuracy Summary does not contain a summary for the data.\r\n"
            "Will show the worst subinterval for data accuracy\r\n which is subinterval number 3.");
  EXPECT_EQ(d.Current, 3);
  EXPECT_EQ(d.SubintervalComboBox->currentIndex(), 2);
  EXPECT_EQ(d.windowTitle(), "Accuracy Summary for Subinterval Number 3: data");
  EXPECT_EQ(d.ItemTexts(3)[2], "2 worst");
  // Choosing the overall summary on the Data page goes back to Variables.
  d.SelectSummary(0);
  EXPECT_EQ(d.Page, 0);
  EXPECT_EQ(d.Pages->currentIndex(), 0);
}

}  // namespace

}  // namespace KX_TEST_FILE
