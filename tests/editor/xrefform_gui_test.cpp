/*
 * Checks three small windows: a cross-reference list with clickable line numbers, a go-to-line box
 * and a print dialog. The first hands its result to the caller through the globals XRefJumpLine
 * and XRefFontSize, the others through a field or GetChoice. Messages that the windows raise go to
 * the fixture's sink, so no box waits for an answer during a test.
 */
#include "editor/xrefform_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "editor/editform_gui.h"
#include "editor/gotoline_gui.h"
#include "editor/lsan_fontconfig.h"
#include "editor/prntdlg_gui.h"
#include "foundations/msgsink.h"
#include "support/onmodal.h"
#include "support/testutil.h"
#include "support/qtapp.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class SmallWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testutil::Application("xrefform_gui_test");
  }
  // Comes before the sink, whose callback writes to it, so it is built first and destroyed last.
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
};

TEST_F(SmallWindows, CrossReferenceLinksJumpAndCloseKeysClose) {
  TXRefForm f;
  f.setWindowTitle("Gloss of P1");
  f.SetText("P1 appears at\n~~12: Variable (all,i,COM) p1(i);\n~40: Equation E_p1\nno link ~ here:\n");
  f.resize(600, 200);
  f.show();
  EXPECT_TRUE(QFontInfo(f.Memo()->font()).fixedPitch()) << QFontInfo(f.Memo()->font()).family().toStdString();
  ASSERT_EQ(f.Links().size(), 2u);
  // A link is its start and length: "P1 appears at" and its newline take 14 characters, and
  // "~~12:" is 5 long. A "~" with no number after it, as in the last line, makes no link.
  EXPECT_EQ(f.Links()[0], (std::pair<int, int>{14, 5}));
  f.grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("xref_window.png")));
  EXPECT_EQ(XRefJumpLine, -1);
  f.SyntaxMemo1HyperlinkClick("~~12");  // no ":": nothing
  EXPECT_TRUE(f.isVisible());
  f.SyntaxMemo1HyperlinkClick("~x:");
  EXPECT_TRUE(f.isVisible());
  // One or two "~", digits and a ":" are a valid target. The window then closes and leaves the
  // line number behind.
  f.SyntaxMemo1HyperlinkClick("~~12:");
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(XRefJumpLine, 12);

  TXRefForm g;
  g.SetText("a\n~7: b\n");
  g.show();
  g.SpinFont(3);
  const int size = g.Memo()->font().pointSize();
  QTest::keyClick(g.Memo(), Qt::Key_Space);
  EXPECT_FALSE(g.isVisible());
  // The 12 from the first window is gone: closing with a key means no jump, and -1 says so.
  EXPECT_EQ(XRefJumpLine, -1);
  // The font size in use at closing is kept in a global.
  EXPECT_EQ(XRefFontSize, size);

  // A click on the link itself.
  TXRefForm h;
  h.SetText("head\n~7: b\n");
  h.resize(400, 200);
  h.show();
  // The positions asked for below depend on the layout, so the window has to be on screen first.
  ASSERT_TRUE(kx::testutil::WaitExposed(&h));
  QApplication::processEvents();
  const int lineHeight = static_cast<int>(h.Memo()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
  // Position 6 is the "7": "head" and its newline fill 0 to 4 and "~" is 5. One and a half line
  // heights down is the middle of the second line.
  const QPoint at(static_cast<int>(h.Memo()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 6L)) + 2,
                  lineHeight + lineHeight / 2);
  QTest::mousePress(h.Memo()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(h.Memo()->viewport(), Qt::LeftButton, {}, at, 50);
  EXPECT_EQ(XRefJumpLine, 7);
}

TEST_F(SmallWindows, GoToLineRefusesWhatIsNoPositiveNumber) {
  TGoToLineForm d;
  d.show();
  for (const char* bad : {"abc", "0", "-3", ""}) {
    d.Edit()->setText(bad);
    // Refused input leaves the window open, so the user can correct it.
    d.accept();
    EXPECT_TRUE(d.isVisible()) << bad;
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().text, "Enter a positive number");
  }
  d.Edit()->setText("42");
  QTest::keyClick(d.Edit(), Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.GoToLineNo, 42);

  TGoToLineForm l;
  l.List()->addItems({"17\tCoefficient V1;", "\tno number"});
  l.show();
  // A list entry carries its line number ahead of the tab. This one has none, so the click does
  // nothing, while the other yields 17.
  l.List()->setCurrentRow(1);
  l.ListClick();
  EXPECT_TRUE(l.isVisible());
  l.List()->setCurrentRow(0);
  l.ListClick();
  EXPECT_FALSE(l.isVisible());
  EXPECT_EQ(l.GoToLineNo, 17);
}

TEST_F(SmallWindows, PrintDialogCarriesTheChoiceAndTheSetUpPrinter) {
  TPrntDlgQuillet d;
  TPrintChoice c;
  c.Orientation = 1;
  c.FontSize = 30;  // outside 4..20
  c.SelectionEnabled = false;
  c.SelectionOnly = true;
  c.PrinterLabel = "Printer: first";
  d.SetChoice(c);
  // The size is brought to the nearest bound, 30 to 20, and GetChoice returns the bounded value.
  EXPECT_EQ(d.PointSize()->value(), 20);
  // The callback returns the name of the chosen printer, and the dialog puts "Printer: " in front
  // of it.
  d.PrinterSetup = [] { return std::string("second"); };
  d.SetupBtnClick();
  EXPECT_EQ(d.PrinterLabel()->text().toStdString(), "Printer: second");
  TPrintChoice out;
  d.GetChoice(out);
  EXPECT_EQ(out.Orientation, 1);
  // The request for the selection is dropped because no selection was enabled.
  EXPECT_FALSE(out.SelectionOnly);
  EXPECT_EQ(out.FontSize, 20);
}

}  // namespace

}  // namespace KX_TEST_FILE
