#include "charting/chart2_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QDialogButtonBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "charting/chartedit_gui.h"
#include "charting/chartplot_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/fontdlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "charting/numgrid_gui.h"
#include "foundations/msgsink.h"
#include "hardata/commapnt.h"
#include "hardata/simtab.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "support/fitcheck.h"
#include "support/menuwalk.h"
#include "support/testutil.h"
#include "support/readonly.h"
#include "support/smalldisk.h"
#include "support/qtenv.h"
#include "support/onmodal.h"
#include "support/refusal.h"
#include "support/killedsave.h"
#include "support/nametext.h"
#include "support/saveanswers.h"
#include "platform/stagedfile.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;
using testutil::KilledSaveTarget;
using testutil::RunKilledAtRename;

// Runs f on the next modal dialog once it is up; looks no longer than the
// long bound of a wait.
void WhenModal(std::function<void(QWidget*)> f, std::shared_ptr<QElapsedTimer> since = nullptr) {
  if (since == nullptr) {
    since = std::make_shared<QElapsedTimer>();
    since->start();
  }
  QTimer::singleShot(20, [f, since] {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr) {
      f(w);
    } else if (since->elapsed() < testutil::kWaitMs) {
      WhenModal(f, since);
    }
  });
}

std::string Clip() { return QGuiApplication::clipboard()->text().toLatin1().toStdString(); }

const char* kTable53 =
    " \tc1\tc2\tc3\tc4\tc5\r\n"
    "s1\t1\t2\t3\t4\t5\r\n"
    "s2\t-3\t7\t0\t1.5\t2\r\n"
    "s3\t10\t20\t30\t40\t50\r\n";

class ChartDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Ok());
    ::mkdir(root_.File("keep").c_str(), 0700);
    ::mkdir(root_.File("temp").c_str(), 0700);
    ASSERT_TRUE(runtime_.Use().Ok());
    setenv("ZKKEEP", root_.File("keep").c_str(), 1);
    setenv("ZKTEMP", root_.File("temp").c_str(), 1);
    InitCommaPntWith('.');
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override { dlg_.reset(); }

  void Create() {
    TChartServices s;
    s.ShowAboutBox = [this](QWidget*, const std::string& keep, const std::string& ini,
                            const std::string&) {
      about_.push_back(keep + "|" + ini);
    };
    s.HelpContents = [this] { help_.push_back(-1); };
    s.HelpTopic = [this](int t) { help_.push_back(t); };
    dlg_ = std::make_unique<TChartDlg>(s);
    ASSERT_TRUE(dlg_->FormCreate());
    dlg_->show();
  }
  void Paste(const std::string& text) { dlg_->PasteAndAppend(BytesSource(text)); }
  std::string Table() {
    std::string text, err;
    if (SimTabIsEmpty(dlg_->Tab)) return "";
    SimTabAsTabText(dlg_->Tab, kSimTabWithLabels | kSimTabWithTotals, text, err);
    return text;
  }
  void Picture(const std::string& name) {
    QApplication::processEvents();  // the chart lays itself out in posted events
    dlg_->grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/" + name + ".png"));
  }
  std::string Keep() const {
    return QDir::cleanPath(QString::fromStdString(root_.File("keep"))).toStdString();
  }
  std::string IniPath() const { return Keep() + "/ZKKEEP/Lintrop/Lintrop.ini"; }

  TempFolder root_{"lintrop"};
  testutil::RuntimeFolder runtime_;
  std::vector<MsgRequest> msgs_;
  ScopedMessageSink sink_{[this](const MsgRequest& m) { msgs_.push_back(m); }};
  std::vector<int> help_;
  std::vector<std::string> about_;
  std::unique_ptr<TChartDlg> dlg_;
};

TEST_F(ChartDlgTest, StartCloseAndPreferences) {
  // a stored X-Y type starts as vertical bars
  ::mkdir((root_.File("keep") + "/ZKKEEP").c_str(), 0700);
  ::mkdir((root_.File("keep") + "/ZKKEEP/Lintrop").c_str(), 0700);
  WriteAll(IniPath(), "[Prefs]\nSeriesType=3\nShowLegend=1\nFontSize=0\n");
  Create();
  EXPECT_EQ(dlg_->windowTitle(), "The Lintrop");
  EXPECT_EQ(dlg_->IniPath, IniPath());
  EXPECT_EQ(dlg_->SeriesType, kVertBars);
  EXPECT_TRUE(dlg_->SeriesTypeButtons->button(kVertBars)->isChecked());
  EXPECT_TRUE(dlg_->LegendCheckBox->isChecked());
  EXPECT_EQ(dlg_->FontSize, 9);
  EXPECT_EQ(dlg_->CatCountLabel->text(), "0 categories");
  EXPECT_EQ(dlg_->SeriesCountLabel->text(), "0 series");
  EXPECT_EQ(dlg_->Stack->currentWidget(), static_cast<QWidget*>(dlg_->Chart));

  Paste("x\ta\tb\r\nA\t1\t2\r\nB\t3\t4\r\n");
  dlg_->SeriesTypeRadioGroupClick(kXYScatter);
  EXPECT_EQ(dlg_->SeriesType, kXYScatter);
  dlg_->SetBkColor(QColor(0, 0, 255));
  dlg_->close();
  const std::string ini = ReadAll(IniPath());
  EXPECT_NE(ini.find("SeriesType=2\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("BkColor=16711680\n"), std::string::npos) << ini;  // blue is $FF0000
  EXPECT_NE(ini.find("ShowLegend=1\n"), std::string::npos) << ini;
  EXPECT_TRUE(SimTabIsEmpty(dlg_->Tab));
}

// Settings that the file holds out of range start the chart with the
// defaults, which are what is written at its end; a UTF-8 label shows as
// typed and is written back in UTF-8; the font dialog stays within the
// chart's sizes and the screen.
TEST_F(ChartDlgTest, SettingsOutOfRangeAndInUtf8) {
  ::mkdir((root_.File("keep") + "/ZKKEEP").c_str(), 0700);
  ::mkdir((root_.File("keep") + "/ZKKEEP/Lintrop").c_str(), 0700);
  const struct {
    std::string file;
    int fontSize;
    QString valueTitle;
    const char* written;  // in the file at the end
  } cases[] = {
      {"[Prefs]\nFontSize=-5\n", 9, "% change", "FontSize=9\n"},
      {"[Prefs]\nFontSize=1000\nBkColor=99999999\n", 9, "% change", "BkColor=16776960\n"},
      {"[Prefs]\nFontSize=huge\nValueLabel=\xC3\x84nderung in %\n", 9, QString::fromUtf8("\xC3\x84nderung in %"),
       "ValueLabel=\xC3\x84nderung in %\n"},
      {"[Prefs]\nFontSize=30\nValueLabel=\xC4nderung\n", 30, QString::fromUtf8("\xC3\x84nderung"),
       "ValueLabel=\xC4nderung\n"},
  };
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteAll(IniPath(), c.file);
    Create();
    Paste(kTable53);
    EXPECT_EQ(dlg_->FontSize, c.fontSize);
    EXPECT_EQ(dlg_->Chart->Look().LabelFont.pointSize(), c.fontSize);
    EXPECT_EQ(dlg_->Chart->Look().LeftTitle, c.valueTitle);
    // the axis numbers are drawn: room is taken for them left of the plot
    EXPECT_GT(dlg_->Chart->Geometry().Plot.left(), QFontMetrics(dlg_->Chart->Look().LabelFont).horizontalAdvance("50"));
    Picture("lintrop_settings_" + std::to_string(++n));
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<TFontDlg*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_GE(d->Least(), kLeastChartFontSize);
      EXPECT_LE(d->Most(), kMostChartFontSize);
      EXPECT_TRUE(screen.contains(d->frameGeometry())) << d->width() << "x" << d->height();
      d->reject();
    });
    dlg_->Font1Click();
    dlg_->close();
    EXPECT_NE(ReadAll(IniPath()).find(c.written), std::string::npos) << ReadAll(IniPath());
    dlg_.reset();
  }
}

// Every box Lintrop shows stands over the chart, whole on the screen, as
// the program's own boxes (not the test's list): a pasted character the
// chart cannot hold, a pasted text that is no table, a label refused in the
// Labels dialog, a picture that cannot be saved and a print that fails, with
// the chart away from the screen's corner.
TEST_F(ChartDlgTest, EveryBoxStandsOverTheChart) {
  InstallWindowPlacement();
  InstallQtMessageSink();
  const ScopedMessageSink programsOwn{MessageSink{}};
  Create();
  Paste(kTable53);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  dlg_->setGeometry(screen.x() + screen.width() / 3, screen.y() + screen.height() / 3, screen.width() / 2,
                    screen.height() / 2);
  ASSERT_TRUE(testutil::ActivateAndWait(dlg_.get()));
  TempFolder out;
  const std::string locked = out.File("locked");
  std::filesystem::create_directory(locked);
  testutil::ReadOnlyScope readOnly(locked);
  ASSERT_TRUE(readOnly.Ok());
  struct Box {
    QString text;
    QRect frame;
    bool owned = false;
  };
  // Drives the dialogs on the way (the save dialog once, then cancelled;
  // the Labels dialog typed into, then cancelled) and takes each box's place.
  auto boxesOf = [&](const std::function<void()>& act) {
    auto boxes = std::make_shared<std::vector<Box>>();
    auto saveDialogs = std::make_shared<int>(0);
    auto labels = std::make_shared<int>(0);
    QTimer t;
    t.setInterval(10);
    QObject::connect(&t, &QTimer::timeout, [&, boxes, saveDialogs, labels] {
      QWidget* w = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        QApplication::processEvents();
        boxes->push_back({box->text(), box->frameGeometry(), box->parentWidget() != nullptr});
        box->accept();
      } else if (auto* d = qobject_cast<QFileDialog*>(w)) {
        if ((*saveDialogs)++ > 0) {
          d->reject();
          return;
        }
        d->setDirectory(QString::fromStdString(locked));
        testutil::TypeFileName(d, QStringLiteral("paper1.bmp"));
        QTimer::singleShot(0, d, [d] { QTest::keyClick(d->findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return); });
      } else if (auto* l = qobject_cast<TLabelDlg*>(w)) {
        // typed into once; cancelled once the box the typing brought was taken
        if ((*labels)++ > 0) {
          if (!boxes->empty()) l->reject();
          return;
        }
        l->CatAxLabEdit->setFocus();
        QTimer::singleShot(0, l, [l] { testutil::TypeText(l->CatAxLabEdit, QString::fromUtf8("\xC5\x81")); });
      }
    });
    t.start();
    act();
    testutil::WaitUntil([&] { return !boxes->empty() && QApplication::activeModalWidget() == nullptr; });
    t.stop();
    return *boxes;
  };
  const struct {
    const char* what;
    std::function<void()> act;
    const char* says;
  } cases[] = {
      {"a pasted character the chart cannot hold",
       [] {
         QGuiApplication::clipboard()->setText(QString::fromUtf8(" \tZoll \xE2\x82\xAC\r\ns\t1\r\n"));
       },
       "The chart cannot hold"},
      {"a pasted text that is no table", [] { QGuiApplication::clipboard()->setText("a\tb\r\nc\r\n"); },
       "Lintrop cannot read the pasted text as a table"},
      {"a label refused", [this] { dlg_->Labels1->trigger(); }, "The chart cannot hold"},
      {"a picture that cannot be saved", [this] { dlg_->SaveBitmap1->trigger(); }, "Cannot save file"},
      {"a print that fails",
       [this] {
         dlg_->Printer->setOutputFileName(QStringLiteral("/dev/full"));
         dlg_->Landscape1->trigger();
       },
       "Cannot print on /dev/full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool paste = std::string(c.what).rfind("a pasted", 0) == 0;
    const std::vector<Box> boxes = boxesOf([&] {
      c.act();
      if (paste) dlg_->PasteNumbers1->trigger();
    });
    ASSERT_EQ(boxes.size(), 1u);
    const Box& b = boxes[0];
    EXPECT_TRUE(b.text.startsWith(QString::fromLatin1(c.says))) << b.text.toStdString();
    EXPECT_TRUE(b.owned);
    // over the chart: its middle within the chart's, and whole on the screen
    EXPECT_TRUE(dlg_->frameGeometry().contains(b.frame.center()))
        << b.frame.x() << "," << b.frame.y() << " " << b.frame.width() << "x" << b.frame.height();
    EXPECT_TRUE(screen.contains(b.frame));
    EXPECT_LE(std::abs(b.frame.center().x() - dlg_->frameGeometry().center().x()), 8);
  }
}

// A font that is not installed stays the choice unless the user picks
// another from the list.
TEST_F(ChartDlgTest, FontDialogKeepsAFontThatIsNotInstalled) {
  TFontDlg d(QFont(QStringLiteral("Arial"), 10), 6, 72, nullptr);
  EXPECT_EQ(d.SelectedFont().family(), "Arial");
  EXPECT_EQ(d.SelectedFont().pointSize(), 10);
  d.FontBox->setCurrentIndex(d.FontBox->count() - 1);
  EXPECT_NE(d.SelectedFont().family(), "Arial");
  EXPECT_EQ(d.SelectedFont().family(), d.FontBox->currentFont().family());
}

TEST_F(ChartDlgTest, FreshPreferencesFile) {
  Create();
  dlg_->close();
  EXPECT_NE(ReadAll(IniPath()).find("BkColor=16776960\n"), std::string::npos);
}

TEST_F(ChartDlgTest, PasteAppendAndMismatch) {
  Create();
  Paste(kTable53);
  ASSERT_TRUE(msgs_.empty()) << msgs_[0].text;
  EXPECT_EQ(dlg_->Data.NSeries, 3);
  EXPECT_EQ(dlg_->Data.NCategories, 5);
  EXPECT_EQ(dlg_->CatCountLabel->text(), "5 categories");
  Paste("other\tl1\tl2\tl3\tl4\tl5\r\ns4\t1\t1\t1\t1\t1\r\ns5\t2\t2\t2\t2\t2\r\n");
  EXPECT_EQ(dlg_->Data.NSeries, 5);
  EXPECT_EQ(dlg_->Data.CategoryLabels[1], "c1");  // the second table's labels are dropped
  EXPECT_EQ(dlg_->Data.SeriesNames[5], "s5");

  const std::string before = Table();
  Paste(" \ta\tb\tc\td\te\tf\r\ns\t1\t2\t3\t4\t5\t6\r\n");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text,
            "Lintrop Size Mismatch:\r\nExisting series: 5 categories\r\nIncoming series: 6 categories");
  EXPECT_TRUE(msgs_[0].helpButton);
  EXPECT_EQ(msgs_[0].helpContext, 779832);
  EXPECT_EQ(Table(), before);

  Paste("a\tb\tc\r\nd\te\r\n");
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text,
            "Lintrop cannot read the pasted text as a table, so nothing was added:\r\nrow 1 has 3 strings\r\nbut "
            "row 2 has 2 strings\r\nChange the table and send it again.");
  EXPECT_EQ(msgs_[1].helpContext, kChartValuesHelp);
  EXPECT_TRUE(dlg_->ErrText.empty());
  EXPECT_EQ(Table(), before);

  // The refused width gets a fresh chart of its own after Delete > All.
  dlg_->DelAll1Click();
  Paste(" \ta\tb\tc\td\te\tf\r\ns\t1\t2\t3\t4\t5\t6\r\n");
  EXPECT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(dlg_->Data.NSeries, 1);
  EXPECT_EQ(dlg_->Data.NCategories, 6);
}

// A text Lintrop cannot take is the user's to mend: refused in words that
// say why, without "Program Error" or routine names, the chart as it was.
TEST_F(ChartDlgTest, PastedTextsThatAreNoTableAreRefusedAsTheUsers) {
  std::string tooLong;
  for (int i = 0; i < 50001; ++i) tooLong += "x\r\n";
  const struct {
    const char* name;
    const char* first;  // charted before, or nullptr
    std::string text;
    const char* why;
  } cases[] = {
      {"too many lines", nullptr, tooLong, "Too many lines in pasted data -- max is 50000\r\n"},
      {"too many lines on a chart", " \ta\r\ns\t1\r\n", tooLong, "Too many lines in pasted data -- max is 50000\r\n"},
      {"only empty lines", nullptr, "\r\n\r\n", "it holds no rows, only empty lines\r\n"},
      {"only empty lines on a chart", " \ta\r\ns\t1\r\n", "\n\n", "it holds no rows, only empty lines\r\n"},
      {"no block", nullptr, "", "Clipboard is empty\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset();
    Create();
    if (c.first != nullptr) Paste(c.first);
    const std::string before = Table();
    msgs_.clear();
    Paste(c.text);
    ASSERT_EQ(msgs_.size(), 1u);
    EXPECT_EQ(msgs_[0].text, std::string("Lintrop cannot read the pasted text as a table, so nothing was added:\r\n") +
                                 c.why + "Change the table and send it again.");
    EXPECT_EQ(msgs_[0].helpContext, kChartValuesHelp);
    EXPECT_EQ(Table(), before);
  }
}

// A table of names only has no categories: a table with some is another size.
TEST_F(ChartDlgTest, NamesOnlyTableThenATableOfCategoriesIsASizeMismatch) {
  Create();
  Paste("a\r\nb\r\n");
  EXPECT_EQ(dlg_->Tab.NCol, 0);
  Paste(" \tc\r\ns\t1\r\n");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text,
            "Lintrop Size Mismatch:\r\nExisting series: 0 categories\r\nIncoming series: 1 categories");
}

TEST_F(ChartDlgTest, FourChartTypes) {
  Create();
  dlg_->CatLabel = "Sectors";
  dlg_->ValueLabel = "% change|real";
  dlg_->LegendCheckBox->setChecked(true);
  Paste(kTable53);
  auto look = [&]() -> const TChartLook& { return dlg_->Chart->Look(); };

  // vertical bars (the default)
  EXPECT_EQ(look().Type, kVertBars);
  EXPECT_EQ(dlg_->Chart->SeriesCount(), 3);
  EXPECT_EQ(dlg_->Chart->SeriesTitle(3), "s3");
  EXPECT_EQ(look().BarWidthPercent, 85);
  EXPECT_EQ(look().LeftTitle, "% change\nreal");
  EXPECT_EQ(look().BottomTitle, "Sectors");
  EXPECT_DOUBLE_EQ(look().ValueIncrement, 2.5);  // -3 .. 50
  EXPECT_TRUE(look().BottomLabelsVertical);
  EXPECT_TRUE(look().LegendVisible);
  EXPECT_FALSE(look().View3D);
  EXPECT_EQ(look().LabelFont.pointSize(), 9);
  EXPECT_EQ(look().TitleFont.pointSize(), 10);  // 9 x 1.1
  EXPECT_EQ(look().LegendFont.pointSize(), 7);  // 9 x 0.8
  const TChartGeometry& g = dlg_->Chart->Geometry();
  EXPECT_LE(g.Values.ToPx(g.ValueScale.Lo), g.Plot.bottom() + 1);
  EXPECT_EQ(g.LabelStride, 1);
  EXPECT_EQ(g.LegendShown, 3);
  EXPECT_FALSE(g.DenseBars);
  EXPECT_TRUE(dlg_->GradBarCheckBox->isEnabled());
  EXPECT_FALSE(dlg_->LineWidthSpinEdit->isEnabled());
  Picture("lintrop_vertical_bars");

  // a click on a bar tips its series' name
  {
    const TChartGeometry& vg = dlg_->Chart->Geometry();
    const double group = vg.Band * 0.85;
    const QPoint bar(static_cast<int>(vg.Categories.ToPx(2) - group / 2 + 1.5 * vg.BarWidth),
                     static_cast<int>(vg.Values.ToPx(3.5)));  // s2 at c2 is 7
    QTest::mouseClick(dlg_->Chart, Qt::LeftButton, {}, bar);
    ASSERT_NE(dlg_->TipPanel, nullptr);
    EXPECT_EQ(dlg_->TipPanel->text(), "s2");
    EXPECT_EQ(dlg_->TipPanel->pos(), bar);
  }

  // mono, 3D: patterns, the line colour and the narrower bars
  QTest::mouseClick(dlg_->ColoredCheckBox, Qt::LeftButton);
  QTest::mouseClick(dlg_->CheckBox3D, Qt::LeftButton);
  EXPECT_TRUE(look().Mono);
  EXPECT_TRUE(look().View3D);
  EXPECT_EQ(look().Chart3DPercent, 10);
  EXPECT_EQ(look().BarWidthPercent, 65);
  EXPECT_EQ(dlg_->Chart->SeriesColour(2), dlg_->LineColor());
  QTest::mouseClick(dlg_->ColoredCheckBox, Qt::LeftButton);
  QTest::mouseClick(dlg_->CheckBox3D, Qt::LeftButton);
  EXPECT_NE(dlg_->Chart->SeriesColour(2), dlg_->Chart->SeriesColour(1));

  // horizontal bars: categories up the left axis
  QTest::mouseClick(dlg_->SeriesTypeButtons->button(kHorizBars), Qt::LeftButton);
  ASSERT_EQ(dlg_->SeriesType, kHorizBars);
  EXPECT_EQ(look().LeftTitle, "Sectors");
  EXPECT_EQ(look().BottomTitle, "% change\nreal");
  {
    // category 1 at the bottom, the values growing to the right
    const TChartGeometry& hg = dlg_->Chart->Geometry();
    EXPECT_GT(hg.Categories.ToPx(1), hg.Categories.ToPx(5));
    EXPECT_LT(hg.Values.ToPx(0), hg.Values.ToPx(50));
  }
  Picture("lintrop_horizontal_bars");

  // lines, mono with points: one marker shape per series
  QTest::mouseClick(dlg_->SeriesTypeButtons->button(kLines), Qt::LeftButton);
  QTest::mouseClick(dlg_->PointsCheckBox, Qt::LeftButton);
  QTest::mouseClick(dlg_->ColoredCheckBox, Qt::LeftButton);
  dlg_->LineWidthSpinEdit->stepBy(2);
  EXPECT_EQ(look().Type, kLines);
  EXPECT_EQ(look().LineWidth, 3);
  EXPECT_TRUE(look().PointsVisible);
  EXPECT_TRUE(look().Mono);
  EXPECT_EQ(look().LegendColorWidth, 25);
  EXPECT_TRUE(dlg_->LineWidthSpinEdit->isEnabled());
  EXPECT_FALSE(dlg_->GradBarCheckBox->isEnabled());
  Picture("lintrop_lines");
  {
    // a click on a line tips its series' name
    const TChartGeometry& lg = dlg_->Chart->Geometry();
    const QPoint on(static_cast<int>(lg.Categories.ToPx(3)), static_cast<int>(lg.Values.ToPx(30)));
    QTest::mouseClick(dlg_->Chart, Qt::LeftButton, {}, on);
    ASSERT_NE(dlg_->TipPanel, nullptr);
    EXPECT_EQ(dlg_->TipPanel->text(), "s3");
  }
  QTest::mouseClick(dlg_->ColoredCheckBox, Qt::LeftButton);

  // X-Y with three series: warned, series 2 against series 1
  QTest::mouseClick(dlg_->SeriesTypeButtons->button(kXYScatter), Qt::LeftButton);
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].kind, MsgKind::Warning);
  EXPECT_EQ(msgs_[0].text, "Only the first 2 series will be used for X-Y scatterplot");
  EXPECT_EQ(look().Type, kXYScatter);
  EXPECT_EQ(dlg_->Chart->SeriesCount(), 1);
  EXPECT_EQ(dlg_->Chart->SeriesTitle(1), "s2");
  EXPECT_FALSE(look().LegendVisible);
  EXPECT_TRUE(look().MarksVisible);  // the Legend box shows the point labels
  EXPECT_EQ(look().BottomTitle, "s1");
  EXPECT_EQ(look().LeftTitle, "s2");
  EXPECT_EQ(look().ArrowLength, 10);
  EXPECT_DOUBLE_EQ(look().XIncrement, 0.25);
  Picture("lintrop_xy_scatter");
  {
    // an X-Y point tips its category: c3 is (3, 0)
    const TChartGeometry& xg = dlg_->Chart->Geometry();
    const QPoint pt(static_cast<int>(std::lround(xg.Categories.ToPx(3))), static_cast<int>(std::lround(xg.Values.ToPx(0))));
    QTest::mouseClick(dlg_->Chart, Qt::LeftButton, {}, pt);
    ASSERT_NE(dlg_->TipPanel, nullptr);
    EXPECT_EQ(dlg_->TipPanel->text(), "c3");
  }
  // the next change of the table returns to lines
  ASSERT_TRUE(dlg_->SimTabToChart());
  EXPECT_EQ(dlg_->SeriesType, kLines);
  EXPECT_TRUE(dlg_->SeriesTypeButtons->button(kLines)->isChecked());

  // an upright left title
  dlg_->RotLeftLab = false;
  dlg_->BuildChart();
  EXPECT_FALSE(look().LeftTitleVertical);
  EXPECT_EQ(look().LeftTitle, "% change\nreal");
}

// Values of any size fill the value axis: a chart of 1e-10 values was
// flat (the axis ran from 0 to 0.000025) and one of 1e-7 had two labels.
TEST_F(ChartDlgTest, TinyAndHugeValuesSpanTheValueAxis) {
  struct Case {
    const char* name;
    const char* row1;
    const char* row2;
    double lo, hi;
  } cases[] = {
      {"tiny", "0.0000000001\t0.0000000003\t0.0000000002", "0.0000000004\t0.0000000001\t0.0000000005", 1e-10, 5e-10},
      {"small", "0.0000001\t0.0000003\t0.0000002", "0.0000004\t0.0000001\t0.0000002", 1e-7, 4e-7},
      {"mixed", "-0.00000003\t0.00000007\t0.00000001", "0.00000002\t-0.00000001\t0.00000005", -3e-8, 7e-8},
      {"huge", "1000000000000\t3000000000000\t-2000000000000", "500000000000\t0\t4000000000000", -2e12, 4e12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset();
    Create();
    Paste(std::string(" \ta\tb\tc\r\ns1\t") + c.row1 + "\r\ns2\t" + c.row2 + "\r\n");
    QTest::mouseClick(dlg_->SeriesTypeButtons->button(kLines), Qt::LeftButton);  // no origin drawn in
    const TChartGeometry& g = dlg_->Chart->Geometry();
    const TValueScale& s = g.ValueScale;
    // the singles drawn lie within the axis, to a hair of a step
    EXPECT_LE(s.Lo, static_cast<double>(static_cast<float>(c.lo)) + s.Step * 1e-6);
    EXPECT_GE(s.Hi, static_cast<double>(static_cast<float>(c.hi)) - s.Step * 1e-6);
    EXPECT_LE(s.Hi - s.Lo, 5 * (c.hi - c.lo));
    std::set<std::string> labels;
    const double n = std::round((s.Hi - s.Lo) / s.Step);
    for (int i = 0; i <= static_cast<int>(n); ++i) labels.insert(AxisNumber(s.Lo + i * s.Step, s.Step));
    EXPECT_GE(labels.size(), 4u);
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(n) + 1);
    // the data spread over the plot's height, not along one line
    EXPECT_GT(std::fabs(g.Values.ToPx(c.hi) - g.Values.ToPx(c.lo)), g.Plot.height() / 5.0);
    Picture(std::string("lintrop_axis_") + c.name);
  }
}

// Data of 1e-9 to 3e-9 (and a constant -3e-9): the axis labels are the
// ticks' values, in exponent form with the step's digits. A table holding a
// value the chart cannot draw is refused with its cells named, and the chart
// stays as it was.
TEST_F(ChartDlgTest, AxisLabelsOfTinyDataAreTheTicksAndUndrawableValuesAreNamed) {
  const struct {
    const char* name;
    const char* rows;
    bool spread;
  } cases[] = {
      {"1e-9", "s1\t1e-9\t2e-9\t3e-9\r\ns2\t1.5e-9\t2.5e-9\t1.2e-9\r\n", true},
      {"minus3e-9", "s1\t-3e-9\t-3e-9\t-3e-9\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset();
    Create();
    Paste(std::string(" \ta\tb\tc\r\n") + c.rows);
    QTest::mouseClick(dlg_->SeriesTypeButtons->button(kLines), Qt::LeftButton);
    const TValueScale& s = dlg_->Chart->Geometry().ValueScale;
    std::vector<std::string> labels;
    const int n = static_cast<int>(std::round((s.Hi - s.Lo) / s.Step));
    for (int i = 0; i <= n; ++i) labels.push_back(AxisNumber(s.Lo + i * s.Step, s.Step));
    if (c.spread) {
      // the whole range labelled, whatever room the window gives the labels
      ASSERT_LE(s.Lo, 1e-9 + 1e-12);
      for (const std::string& want : {std::string("1.00e-09"), std::string("2.00e-09"), std::string("3.00e-09")})
        EXPECT_NE(std::find(labels.begin(), labels.end(), want), labels.end()) << ::testing::PrintToString(labels);
    }
    for (const std::string& l : labels) {
      EXPECT_EQ(l.find("0.000000"), std::string::npos) << l;
      EXPECT_NEAR(std::strtod(l.c_str(), nullptr), s.Lo + (&l - labels.data()) * s.Step, s.Step / 100) << l;
    }
    EXPECT_TRUE(msgs_.empty());
    Picture(std::string("lintrop_axis_") + c.name);
  }
  const std::string table = Table();
  // Values below single precision and cells without a number were drawn as
  // 0 (flat bars, no bar) without a word, while the numbers showed them.
  // The same with Linux line ends: the table was read as one row before.
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
    msgs_.clear();
    Paste(std::string(" \ta\tb\tc") + end + "s3\t1e39\tnan\t2" + end + "s4\t1e-50\tabc\t1,5" + end);
    ASSERT_EQ(msgs_.size(), 1u);
    for (const char* cell : {"series \"s3\", category \"a\": 1e39 (beyond single precision)",
                             "series \"s3\", category \"b\": nan (not a number)",
                             "series \"s4\", category \"a\": 1e-50 (too near 0 for single precision: it would be drawn as 0)",
                             "series \"s4\", category \"b\": abc (not a number Lintrop can read)",
                             "series \"s4\", category \"c\": 1,5 (not a number Lintrop can read)"})
      EXPECT_NE(msgs_[0].text.find(cell), std::string::npos) << msgs_[0].text;
    // Its Help shows the page on what a table must hold, not the program errors.
    EXPECT_EQ(msgs_[0].helpContext, kChartValuesHelp);
    EXPECT_EQ(Table(), table);
  }
}

// A table as the viewer hands it over, in the viewer's exponent form (a
// blank where a sign would be), of several magnitudes and signs: in every
// chart type, flat and 3D, the value axis covers every value (and the
// origin of bars), every bar ends inside the plot and the labels differ.
// The positive values of such a table read as 0 before: a flat chart, or an
// axis of the negatives alone with the positive bars missing.
TEST_F(ChartDlgTest, ViewerTablesOfAnySizeAndSignSpanTheAxisInEveryChartType) {
  struct Case {
    const char* name;
    float v[2][4];
  } cases[] = {
      {"tiny", {{1e-10f, 3e-10f, 2e-10f, 4e-10f}, {2.5e-10f, 1e-10f, 4e-10f, 3.5e-10f}}},
      {"small", {{1e-7f, 4e-7f, 2e-7f, 3e-7f}, {3.5e-7f, 1.5e-7f, 2.5e-7f, 1e-7f}}},
      {"mixed", {{1e12f, 3e12f, -2.5e12f, 0.5e12f}, {-1e12f, 2.5e12f, -4e12f, 3e12f}}},
      {"negative", {{-1e-8f, -3e-8f, -2e-8f, -4e-8f}, {-2e-8f, -1e-8f, -3e-8f, -2.5e-8f}}},
      {"huge", {{1e30f, -2e30f, 3e30f, 0.5e30f}, {2e30f, 1e30f, -1e30f, 4e30f}}},
  };
  const int types[] = {kVertBars, kHorizBars, kLines, kXYScatter};
  for (const Case& c : cases) {
    std::string text = " \ta\tb\tc\td\r\n";
    float lo = c.v[0][0], hi = c.v[0][0];
    for (int r = 0; r < 2; ++r) {
      text += r == 0 ? "s1" : "s2";
      for (float v : c.v[r]) {
        text += "\t" + FormatTableCell(7, v, true);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      text += "\r\n";
    }
    for (int type : types)
      for (bool in3d : {false, true}) {
        if (type == kXYScatter && in3d) continue;
        SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type) + (in3d ? " 3D" : ""));
        dlg_.reset();
        Create();
        Paste(text);
        ASSERT_EQ(dlg_->Data.NSeries, 2);
        dlg_->CheckBox3D->setChecked(in3d);
        if (type != kVertBars) QTest::mouseClick(dlg_->SeriesTypeButtons->button(type), Qt::LeftButton);
        dlg_->BuildChart();
        ASSERT_EQ(dlg_->Chart->Look().Type, type);
        QApplication::processEvents();
        const TChartGeometry& g = dlg_->Chart->Geometry();
        auto axisHolds = [&](const TValueScale& s, const TAxisMap& m, double a, double b, const char* which) {
          SCOPED_TRACE(which);
          EXPECT_LE(s.Lo, a + s.Step * 1e-6);
          EXPECT_GE(s.Hi, b - s.Step * 1e-6);
          // the data take a fair share of the axis
          EXPECT_LE(s.Hi - s.Lo, 5 * (b - a));
          const double n = std::round((s.Hi - s.Lo) / s.Step);
          std::set<std::string> labels;
          for (int i = 0; i <= static_cast<int>(n); ++i) labels.insert(AxisNumber(s.Lo + i * s.Step, s.Step));
          EXPECT_GE(labels.size(), 3u);
          EXPECT_EQ(labels.size(), static_cast<std::size_t>(n) + 1);
          const double p0 = std::min(m.P0, m.P1) - 0.5, p1 = std::max(m.P0, m.P1) + 0.5;
          for (double v : {a, b}) {
            EXPECT_GE(m.ToPx(v), p0) << v;
            EXPECT_LE(m.ToPx(v), p1) << v;
          }
        };
        if (type == kXYScatter) {
          // X is the first series, Y the second
          const auto [x0, x1] = std::minmax_element(std::begin(c.v[0]), std::end(c.v[0]));
          const auto [y0, y1] = std::minmax_element(std::begin(c.v[1]), std::end(c.v[1]));
          axisHolds(g.XScale, g.Categories, *x0, *x1, "x");
          axisHolds(g.ValueScale, g.Values, *y0, *y1, "y");
        } else if (type == kLines) {
          axisHolds(g.ValueScale, g.Values, lo, hi, "values");
        } else {
          // a bar runs from the origin to its value
          axisHolds(g.ValueScale, g.Values, std::min(lo, 0.0f), std::max(hi, 0.0f), "bars");
        }
        // the plot lies inside the chart
        EXPECT_TRUE(dlg_->Chart->rect().contains(g.Plot)) << g.Plot.x() << "," << g.Plot.y();
        Picture("lintrop_viewer_" + std::string(c.name) + "_" + std::to_string(type) + (in3d ? "_3d" : ""));
      }
  }
}

// The chart editor on an axis of small values: its boxes show the ends as
// they are, and OK with the axis untouched leaves it following the data
// (the ends rounded to six decimals fixed an axis that cut the data off).
TEST_F(ChartDlgTest, TheEditorKeepsAnAxisOfSmallValues) {
  Create();
  Paste(" \ta\tb\tc\r\ns1\t 1.300000E-0006\t 4.400000E-0006\t 2.000000E-0006\r\n");
  QTest::mouseClick(dlg_->SeriesTypeButtons->button(kLines), Qt::LeftButton);
  const TValueScale before = dlg_->Chart->Geometry().ValueScale;
  ASSERT_LE(before.Lo, 1.3e-6);
  ASSERT_GE(before.Hi, 4.4e-6);
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<TChartEditForm*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->MinEdit->value(), before.Lo);
    EXPECT_DOUBLE_EQ(d->MaxEdit->value(), before.Hi);
    d->TitleEdit->setText("Small");
    d->Apply();
    d->accept();
  });
  QTest::mousePress(dlg_->AAPBtn, Qt::LeftButton);
  QTest::mouseRelease(dlg_->AAPBtn, Qt::LeftButton);
  EXPECT_EQ(dlg_->Chart->Look().Title, "Small");
  EXPECT_FALSE(dlg_->Chart->Look().FixedRange);
  const TValueScale after = dlg_->Chart->Geometry().ValueScale;
  EXPECT_DOUBLE_EQ(after.Lo, before.Lo);
  EXPECT_DOUBLE_EQ(after.Hi, before.Hi);
}

TEST_F(ChartDlgTest, ScatterNeedsTwoSeries) {
  Create();
  Paste(" \ta\tb\r\nonly\t1\t2\r\n");
  dlg_->SeriesTypeButtons->button(kXYScatter)->click();
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "You need 2 series for X-Y scatterplot");
  EXPECT_EQ(dlg_->SeriesType, kVertBars);
  EXPECT_TRUE(dlg_->SeriesTypeButtons->button(kVertBars)->isChecked());
}

TEST_F(ChartDlgTest, EmptyChart) {
  Create();
  EXPECT_EQ(dlg_->Chart->SeriesCount(), 0);
  EXPECT_DOUBLE_EQ(dlg_->Chart->Look().ValueIncrement, 0.25);
  Picture("lintrop_empty");
  dlg_->Delete1Click();
  EXPECT_FALSE(dlg_->DelSeries1->isEnabled());
  EXPECT_FALSE(dlg_->DelCategories1->isEnabled());
  EXPECT_FALSE(dlg_->DelAll1->isEnabled());
  dlg_->CopyNumbers1Click();
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Could not Complete Copy Operation\r\nnothing to copy");
  EXPECT_TRUE(msgs_[0].helpButton);
}

TEST_F(ChartDlgTest, DeleteDialog) {
  Create();
  Paste(kTable53);
  dlg_->Delete1Click();
  EXPECT_TRUE(dlg_->DelSeries1->isEnabled());
  EXPECT_TRUE(dlg_->DelAll1->isEnabled());

  // click s1 and s3 away, then OK
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TChtDelDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Delete Series");
    EXPECT_EQ(d->Label1->text(), "Click on item\nto delete it.");
    EXPECT_EQ(d->Marks().size(), 4u);  // sized to the table
    ASSERT_EQ(d->ListBox1->count(), 3);
    EXPECT_EQ(d->ListBox1->geometry().width(), d->width() * 2 / 3);
    QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, {},
                      d->ListBox1->visualItemRect(d->ListBox1->item(0)).center());
    EXPECT_EQ(d->ListBox1->count(), 2);
    QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, {},
                      d->ListBox1->visualItemRect(d->ListBox1->item(1)).center());
    EXPECT_EQ(d->MarkCount(), 2);
    d->OKBtn->click();
  });
  dlg_->DelSeries1Click();
  EXPECT_EQ(Table(), " \tc1\tc2\tc3\tc4\tc5\r\ns2\t-3\t7\t0\t1.5\t2\r\n");
  EXPECT_EQ(dlg_->Data.NSeries, 1);

  // a click, then Cancel: nothing changes
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TChtDelDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Delete Categories");
    d->ListBox1->setCurrentRow(0);
    QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, {},
                      d->ListBox1->visualItemRect(d->ListBox1->item(0)).center());
    d->CancelBtn->click();
  });
  dlg_->DelCategories1Click();
  EXPECT_EQ(dlg_->Tab.NCol, 5);

  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TChtDelDlg*>(w);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, {},
                      d->ListBox1->visualItemRect(d->ListBox1->item(1)).center());
    d->OKBtn->click();
  });
  dlg_->DelCategories1Click();
  EXPECT_EQ(Table(), " \tc1\tc3\tc4\tc5\r\ns2\t-3\t0\t1.5\t2\r\n");

  // every series marked: the whole table goes
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TChtDelDlg*>(w);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->ListBox1->viewport(), Qt::LeftButton, {},
                      d->ListBox1->visualItemRect(d->ListBox1->item(0)).center());
    d->OKBtn->click();
  });
  dlg_->DelSeries1Click();
  EXPECT_TRUE(SimTabIsEmpty(dlg_->Tab));
  EXPECT_EQ(dlg_->Data.NSeries, 0);
  EXPECT_EQ(dlg_->Chart->SeriesCount(), 0);
  EXPECT_TRUE(msgs_.empty());
}

TEST_F(ChartDlgTest, CopyDeleteAllPasteGivesTheSameTable) {
  Create();
  Paste(kTable53);
  const std::string table = Table();
  dlg_->CopyNumbers1Click();
  EXPECT_EQ(Clip(), kTable53);
  dlg_->DelAll1Click();
  EXPECT_TRUE(SimTabIsEmpty(dlg_->Tab));
  dlg_->PasteNumbers1Click();
  EXPECT_EQ(Table(), table);
  // pasted into the charted window, the same series come a second time
  dlg_->PasteNumbers1Click();
  EXPECT_EQ(dlg_->Tab.NRow, 6);
  EXPECT_EQ(SimTabCell(dlg_->Tab, 4, 0), "s1");

  // a clipboard without text: nothing happens
  QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
  dlg_->PasteNumbers1Click();
  EXPECT_EQ(dlg_->Tab.NRow, 6);
  EXPECT_TRUE(msgs_.empty());

  dlg_->CopyBitmap1Click();
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
  dlg_->CopyMetafile1Click();
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(md->hasFormat("image/svg+xml"));
  EXPECT_TRUE(md->data("image/svg+xml").contains("<svg"));
}

// Labels the chart's bytes cannot hold, pasted with a table or typed in the
// Labels dialog, are refused with the box: the chart, Copy as Numbers and
// Lintrop.ini keep only what was held, as its bytes.
TEST_F(ChartDlgTest, LabelsBeyondTheBytesAreRefused) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  // In Lintrop the holder is the chart, and the box says why and what to do.
  const QString why = u("\nA chart's labels, series names and titles are single-byte (Latin-1) text, which has no "
                        "such character: type it otherwise (such as \"EUR\" for \"\u20ac\") or leave it out.");
  Create();
  Paste(kTable53);
  const std::string table = Table();
  QGuiApplication::clipboard()->setText(u(" \t\u0141\u00f3d\u017a\r\ns\t1\r\n"));
  EXPECT_EQ(testutil::BoxAfter([&] { dlg_->PasteNumbers1Click(); }),
            u("The chart cannot hold: \"\u0141\", \"\u017a\"") + why);
  QGuiApplication::clipboard()->setText(u(" \tZoll \u20ac\r\ns\t1\r\n"));
  EXPECT_EQ(testutil::BoxAfter([&] { dlg_->PasteNumbers1Click(); }), u("The chart cannot hold: \"\u20ac\"") + why);
  EXPECT_EQ(Table(), table);
  QString typed, pasted;
  testutil::OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TLabelDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->CatAxLabEdit->clear();
    d->CatAxLabEdit->setFocus();
    typed = testutil::BoxAfter([&] { testutil::TypeText(d->CatAxLabEdit, u("\u0141\u00f3d\u017a")); });
    d->ValAxLabEdit->clear();
    d->ValAxLabEdit->setFocus();
    pasted = testutil::BoxAfter([&] { testutil::PasteText(d->ValAxLabEdit, u("\u201cq\u201d")); });
    testutil::TypeText(d->ValAxLabEdit, u("q\u00e9"));
    d->OKBtn->click();
  });
  dlg_->Labels1Click();
  EXPECT_EQ(typed, u("The chart cannot hold: \"\u0141\", \"\u017a\"") + why);
  EXPECT_EQ(pasted,
            u("The chart cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\"") + why);
  EXPECT_EQ(dlg_->CatLabel, "\xf3" "d");
  EXPECT_EQ(dlg_->ValueLabel, "q\xe9");
  dlg_->CopyNumbers1Click();
  EXPECT_EQ(Clip(), kTable53);
  dlg_->close();
  const std::string ini = ReadAll(IniPath());
  EXPECT_EQ(ini.find('?'), std::string::npos) << ini;
  EXPECT_NE(ini.find("q\xe9"), std::string::npos) << ini;
  EXPECT_TRUE(msgs_.empty());
}

// A control character in a text is refused where it comes in: a pasted
// category (an escape), a label pasted into Axis Labels (a vertical tab), a
// label in Lintrop.ini (a NUL, told at the start, shown as the default and
// kept in the file at Exit). What the chart does hold, drawn into an SVG
// picture, reads back whole through an XML reader.
TEST_F(ChartDlgTest, ControlCharactersInLabelsAreRefusedAndTheSvgReads) {
  ::mkdir((root_.File("keep") + "/ZKKEEP").c_str(), 0700);
  ::mkdir((root_.File("keep") + "/ZKKEEP/Lintrop").c_str(), 0700);
  const std::string stored = std::string("[Prefs]\nCatLabel=Re\0gion\nValueLabel=% \x1b[1mchange\n", 49);
  WriteAll(IniPath(), stored);
  Create();
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "The settings file " + IniPath() +
                               " holds texts the chart cannot hold:\r\nCatLabel holds the control character NUL "
                               "(code 0)\r\nValueLabel holds the control character ESC (code 27)\r\nThe chart shows "
                               "their defaults instead; the file keeps them as they are until you set them anew.");
  EXPECT_EQ(dlg_->CatLabel, "");
  EXPECT_EQ(dlg_->ValueLabel, "% change");
  msgs_.clear();
  Paste(kTable53);
  const std::string table = Table();
  Paste(" \tc1\tc\x1b[0m2\tc3\tc4\tc5\r\ns9\t1\t2\t3\t4\t5\r\n");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_NE(msgs_[0].text.find("the text in row 1, column 3 holds the control character ESC (code 27), which a chart "
                               "can neither show nor save in a picture"),
            std::string::npos) << msgs_[0].text;
  EXPECT_EQ(Table(), table);
  QString pasted;
  testutil::OnModal([&](QWidget* w) {
    auto* d = qobject_cast<TLabelDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->CatAxLabEdit->setText(QString::fromLatin1("R\xe9gions & <co>"));
    d->ValAxLabEdit->clear();
    d->ValAxLabEdit->setFocus();
    pasted = testutil::BoxAfter([&] { testutil::PasteText(d->ValAxLabEdit, QStringLiteral("per\vcent")); });
    testutil::TypeText(d->ValAxLabEdit, QStringLiteral("% \"x\""));
    d->OKBtn->click();
  });
  dlg_->Labels1Click();
  EXPECT_TRUE(pasted.startsWith("The chart cannot hold: the control character VT (code 11)\n")) << pasted.toStdString();
  EXPECT_EQ(dlg_->CatLabel, "R\xe9gions & <co>");
  EXPECT_EQ(dlg_->ValueLabel, "% \"x\"");
  Picture("lintrop_labels_held");
  // The picture of what the chart holds is XML a reader takes whole.
  std::string err;
  const std::string svg = root_.File("chart.svg");
  ASSERT_TRUE(dlg_->SaveChartPicture(QString::fromStdString(svg), "SVG", err)) << err;
  QXmlStreamReader xml(QByteArray::fromStdString(ReadAll(svg)));
  int texts = 0;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::Characters && xml.text().contains(QString::fromLatin1("R\xe9gions & <co>")))
      ++texts;
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
  EXPECT_GE(texts, 1);
  // The labels set now take the place of the file's; had they not been set,
  // the file's would have stayed as they were.
  dlg_->close();
  const std::string ini = ReadAll(IniPath());
  EXPECT_NE(ini.find("CatLabel=R\xe9gions & <co>\n"), std::string::npos) << ini;
  dlg_.reset();
  WriteAll(IniPath(), stored);
  Create();
  dlg_->close();
  EXPECT_NE(ReadAll(IniPath()).find(std::string("CatLabel=Re\0gion\nValueLabel=% \x1b[1mchange\n", 41)),
            std::string::npos);
}

TEST_F(ChartDlgTest, TransposeAndNumbersView) {
  Create();
  Paste(" \ta\tb\tc\r\nx\t1\t2\t3\r\ny\t4\t5\t6\r\n");
  dlg_->TransposeBtn->click();
  EXPECT_EQ(Table(), " \tx\ty\r\na\t1\t4\r\nb\t2\t5\r\nc\t3\t6\r\n");
  EXPECT_EQ(dlg_->Data.NSeries, 3);
  EXPECT_EQ(dlg_->SeriesCountLabel->text(), "3 series");

  dlg_->Toggle1->trigger();
  EXPECT_TRUE(dlg_->NumbersShown);
  // the item back to the chart keeps a letter of its own beside "&Copy"
  EXPECT_EQ(dlg_->Toggle1->text().remove('&'), "Chart");
  EXPECT_EQ(testutil::MnemonicClashes(dlg_.get()), std::vector<std::string>{});
  EXPECT_EQ(dlg_->Stack->currentWidget(), static_cast<QWidget*>(dlg_->StringGrid1));
  TNumbersGrid* grid = dlg_->StringGrid1;
  ASSERT_EQ(grid->RowCount(), 4);
  ASSERT_EQ(grid->ColCount(), 3);
  EXPECT_TRUE(grid->Fixed());
  EXPECT_EQ(grid->Cell(3, 2), "6");
  // row 0 and column 0 are the fixed headings, the numbers the cells
  EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "x");
  EXPECT_EQ(grid->model()->headerData(2, Qt::Vertical).toString(), "c");
  EXPECT_EQ(grid->model()->index(2, 1).data().toString(), "6");
  EXPECT_EQ(grid->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_GT(grid->ColWidth(0), dlg_->GridPad);
  EXPECT_EQ(fitcheck::Misfits(grid), std::vector<std::string>{});
  Picture("lintrop_numbers");
  dlg_->Toggle1->trigger();
  EXPECT_EQ(dlg_->Toggle1->text(), "&Numbers");
  EXPECT_EQ(dlg_->Stack->currentWidget(), static_cast<QWidget*>(dlg_->Chart));

  // no series left: the grid keeps its old texts under the new counts
  dlg_->DelAll1Click();
  EXPECT_EQ(grid->RowCount(), 1);
  EXPECT_EQ(grid->ColCount(), 1);
  EXPECT_FALSE(grid->Fixed());
  EXPECT_EQ(grid->Cell(0, 0), " ");
}

TEST_F(ChartDlgTest, NumbersGridKeepsItsLabelsInView) {
  Create();
  std::string text = "corner";
  for (int k = 1; k <= 40; ++k) text += "\tcategory" + std::to_string(k);
  text += "\r\n";
  for (int j = 1; j <= 60; ++j) {
    text += "series" + std::to_string(j);
    for (int k = 1; k <= 40; ++k) text += "\t" + std::to_string(j * 1000 + k);
    text += "\r\n";
  }
  Paste(text);
  dlg_->resize(900, 600);
  ASSERT_TRUE(kx::testutil::ActivateAndWait(dlg_.get()));
  QTest::keyClick(dlg_.get(), Qt::Key_N, Qt::AltModifier);  // "&Numbers"
  ASSERT_TRUE(dlg_->NumbersShown);
  TNumbersGrid* grid = dlg_->StringGrid1;
  QApplication::processEvents();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  // the last number is current and in view
  const QModelIndex cur = grid->currentIndex();
  EXPECT_EQ(cur.row(), 59);
  EXPECT_EQ(cur.column(), 39);
  EXPECT_EQ(cur.data().toString(), "60040");
  EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(cur)));
  EXPECT_GT(grid->verticalScrollBar()->value(), 0);
  EXPECT_GT(grid->horizontalScrollBar()->value(), 0);
  // the fixed column still names the rows on screen, the fixed row the columns
  QHeaderView* rows = grid->verticalHeader();
  QHeaderView* cols = grid->horizontalHeader();
  ASSERT_TRUE(rows->isVisible());
  ASSERT_TRUE(cols->isVisible());
  EXPECT_GT(rows->width(), 0);
  EXPECT_EQ(rows->width(), grid->ColWidth(0));
  const int y = grid->visualRect(cur).center().y();
  const int x = grid->visualRect(cur).center().x();
  EXPECT_EQ(grid->model()->headerData(rows->logicalIndexAt(y), Qt::Vertical).toString(), "series60");
  EXPECT_EQ(grid->model()->headerData(cols->logicalIndexAt(x), Qt::Horizontal).toString(), "category40");
  // headings sit left of and above the numbers, not scrolled away
  EXPECT_EQ(rows->mapTo(grid, QPoint(0, 0)).x(), grid->viewport()->mapTo(grid, QPoint(0, 0)).x() - rows->width());
  EXPECT_EQ(cols->mapTo(grid, QPoint(0, 0)).y(), grid->viewport()->mapTo(grid, QPoint(0, 0)).y() - cols->height());
  Picture("lintrop_numbers_end");
}

TEST_F(ChartDlgTest, MenuCaptions) {
  Create();
  QStringList top;
  for (QAction* a : dlg_->menuBar()->actions()) top << a->text();
  EXPECT_EQ(top, QStringList({"E&xit", "&Delete", "&Print", "&Copy", "&Font", "&Toolbar", "&Labels",
                              "&Numbers", "&Help", ""}));
  auto captions = [&](const char* name) {
    QStringList out;
    for (QAction* a : dlg_->findChild<QMenu*>(name)->actions()) out << a->text();
    return out;
  };
  EXPECT_EQ(captions("Delete1"), QStringList({"&Series...", "&Categories", "&All"}));
  EXPECT_EQ(captions("Print1"), QStringList({"&Landscape", "&Portrait", "Print &Setup"}));
  EXPECT_EQ(captions("Copy1"), QStringList({"as &Bitmap", "as &SVG (metafile)", "as &Numbers",
                                            "Sa&ve to file", "&Paste in (import) numbers"}));
  EXPECT_EQ(captions("Save1"), QStringList({"as &Bitmap", "as &SVG (metafile)"}));
  EXPECT_EQ(captions("Help1"), QStringList({"&Contents", "What's &New", "&About"}));
  // One letter per item of a level: S took turns between "as SVG" and "Save to file".
  EXPECT_EQ(testutil::MnemonicClashes(dlg_.get()), std::vector<std::string>{});

  dlg_->ToolBar1->trigger();
  EXPECT_FALSE(dlg_->ToolPanel->isVisible());
  dlg_->ToolBar1->trigger();
  EXPECT_TRUE(dlg_->ToolPanel->isVisible());
  EXPECT_EQ(dlg_->AAPBtn->text(), " AAP");
  EXPECT_EQ(dlg_->AAPBtn->toolTip(), "Adjust All Parameters");

  dlg_->Contents1->trigger();
  dlg_->WhatsNew1->trigger();
  EXPECT_EQ(help_, std::vector<int>({-1, 779831}));
  dlg_->About1->trigger();
  ASSERT_EQ(about_.size(), 1u);
  EXPECT_EQ(about_[0], Keep() + "/ZKKEEP/Lintrop|" + IniPath());
}

// A picture named into the folder of the suite's programs ($ZKDIR here) is
// refused with the reason while the dialog stays for another name.
TEST_F(ChartDlgTest, APictureIsNeverSavedAmongThePrograms) {
  Create();
  Paste(kTable53);
  TempFolder zk, out;
  WriteAll(zk.File("veldo"), "program");
  testutil::ScopedEnv env;
  env.Set("ZKDIR", zk.Path());
  bool stayed = false;
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    for (const std::string& there : {zk.File("veldo"), zk.File("chart")}) {
      d->setDirectory(QString::fromStdString(zk.Path()));
      testutil::TypeFileName(d, QString::fromStdString(there));
      static_cast<QDialog*>(d)->accept();
      stayed = d->isVisible();
      if (!stayed) return;
    }
    d->setDirectory(QString::fromStdString(out.Path()));
    testutil::TypeFileName(d, "chart");
    static_cast<QDialog*>(d)->accept();
  });
  dlg_->SaveBitmap1Click();
  EXPECT_TRUE(stayed);
  ASSERT_EQ(msgs_.size(), 2u);
  for (const auto& m : msgs_)
    EXPECT_NE(m.text.find("holds the suite's programs, which a save must never replace.\nChoose another folder."),
              std::string::npos)
        << m.text;
  EXPECT_EQ(testutil::Entries(zk.Path()), std::vector<std::string>{"veldo"});
  EXPECT_EQ(ReadAll(zk.File("veldo")), "program");
  EXPECT_EQ(ReadAll(out.File("chart.BMP")).substr(0, 2), "BM");
}

TEST_F(ChartDlgTest, SaveAsBmpForcesTheExtension) {
  Create();
  Paste(kTable53);
  TempFolder out;
  WhenModal([&out](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Save Chart as BMP picture file");
    EXPECT_EQ(d->nameFilters(), QStringList({"BMP files (*.BMP)"}));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "AChart.BMP");
    d->setDirectory(QString::fromStdString(out.Path()));
    testutil::TypeFileName(d, "picture.png");
    static_cast<QDialog*>(d)->accept();
  });
  dlg_->SaveBitmap1Click();
  const std::string bmp = ReadAll(out.File("picture.BMP"));
  ASSERT_GT(bmp.size(), 2u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");

  WhenModal([&out](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Save Chart as SVG picture file");
    d->setDirectory(QString::fromStdString(out.Path()));
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    testutil::TypeFileName(d, "vector");
    static_cast<QDialog*>(d)->accept();
  });
  dlg_->SaveMetafile1Click();
  EXPECT_NE(ReadAll(out.File("vector.SVG")).find("<svg"), std::string::npos);

  // cancelled: nothing written
  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  dlg_->SaveBitmap1Click();
  EXPECT_TRUE(msgs_.empty());
}

// Width and height of the first page of a PDF file.
QSizeF PdfPageSize(const std::string& pdf) {
  const QRegularExpression re(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])");
  const auto m = re.match(QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size())));
  if (!m.hasMatch()) return {};
  return {m.captured(1).toDouble(), m.captured(2).toDouble()};
}

TEST_F(ChartDlgTest, PrintsLandscapeAndPortrait) {
  Create();
  Paste(kTable53);
  TempFolder out;
  dlg_->Printer->setOutputFormat(QPrinter::PdfFormat);
  dlg_->Printer->setOutputFileName(QString::fromStdString(out.File("land.pdf")));
  dlg_->Landscape1->trigger();
  const QSizeF land = PdfPageSize(ReadAll(out.File("land.pdf")));
  ASSERT_TRUE(land.isValid());
  EXPECT_GT(land.width(), land.height());
  dlg_->Printer->setOutputFileName(QString::fromStdString(out.File("port.pdf")));
  dlg_->Portrait1->trigger();
  const QSizeF port = PdfPageSize(ReadAll(out.File("port.pdf")));
  ASSERT_TRUE(port.isValid());
  EXPECT_LT(port.width(), port.height());
}

TEST_F(ChartDlgTest, FontLimitsTipsAndLabels) {
  Create();
  Paste(kTable53);
  ASSERT_EQ(dlg_->FontSize, 9);
  // sizes 4 to 18 for a size of 9, and no others offered
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->SizeBox->value(), 9);
    EXPECT_EQ(d->Least(), 4);
    EXPECT_EQ(d->Most(), 18);
    // the arrows stop at the limits
    d->SizeBox->setFocus();
    QTest::keyClick(d->SizeBox, Qt::Key_PageUp);
    QTest::keyClick(d->SizeBox, Qt::Key_Up);
    EXPECT_EQ(d->SizeBox->value(), 18);
    QTest::keyClick(d->SizeBox, Qt::Key_PageDown);
    QTest::keyClick(d->SizeBox, Qt::Key_PageDown);
    EXPECT_EQ(d->SizeBox->value(), 4);
    d->SizeBox->selectAll();
    QTest::keyClicks(d->SizeBox, "16");
    EXPECT_EQ(d->SizeBox->value(), 16);
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
  });
  dlg_->Font1Click();
  EXPECT_EQ(dlg_->FontSize, 16);
  EXPECT_EQ(dlg_->Chart->Look().LabelFont.pointSize(), 16);
  // the limits follow the size now in force
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Least(), 8);
    EXPECT_EQ(d->Most(), 32);
    d->reject();
  });
  dlg_->Font1Click();
  EXPECT_EQ(dlg_->FontSize, 16);

  // a tip, replaced by the next one, gone after a second
  dlg_->ChartClickSeries("s1", QPoint(10, 10));
  QLabel* first = dlg_->TipPanel;
  ASSERT_NE(first, nullptr);
  dlg_->ChartClickSeries("series two", QPoint(30, 40));
  ASSERT_NE(dlg_->TipPanel, nullptr);
  EXPECT_EQ(dlg_->TipPanel->text(), "series two");
  EXPECT_EQ(dlg_->TipPanel->pos(), QPoint(30, 40));
  EXPECT_EQ(dlg_->findChildren<QLabel*>("TipPanel").size(), 1);
  EXPECT_TRUE(kx::testutil::WaitUntil([&] { return dlg_->TipPanel == nullptr; }));

  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TLabelDlg*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Axis Labels");
    EXPECT_EQ(d->ValAxLabEdit->text(), "% change");
    d->CatAxLabEdit->setText("Regions");
    d->RotBotAxCheckBox->setChecked(false);
    d->OKBtn->click();
  });
  dlg_->Labels1->trigger();
  EXPECT_EQ(dlg_->CatLabel, "Regions");
  EXPECT_FALSE(dlg_->RotBotLab);
  EXPECT_EQ(dlg_->Chart->Look().BottomTitle, "Regions");
  EXPECT_FALSE(dlg_->Chart->Look().BottomLabelsVertical);
}

TEST_F(ChartDlgTest, IntakeTakesCarriedTextOrClipboard) {
  Create();
  dlg_->showMinimized();
  dlg_->HandleIntake("");  // no carried text, no clipboard text
  EXPECT_EQ(dlg_->IntakeCount, 0);
  EXPECT_FALSE(dlg_->isMinimized());
  dlg_->HandleIntake(kTable53);
  EXPECT_EQ(dlg_->IntakeCount, 1);
  EXPECT_EQ(dlg_->Data.NSeries, 3);
  QGuiApplication::clipboard()->setText(" \tc1\tc2\tc3\tc4\tc5\r\nz\t1\t1\t1\t1\t1\r\n");
  dlg_->HandleIntake("");
  EXPECT_EQ(dlg_->Data.NSeries, 4);
  EXPECT_EQ(dlg_->Data.SeriesNames[4], "z");
}

}  // namespace

namespace {

TEST_F(ChartDlgTest, ColoursAndTheChartEditor) {
  Create();
  Paste(kTable53);
  const QColor bk = dlg_->BkColor(), line = dlg_->LineColor();
  QTest::mouseClick(dlg_->SwitchLabel, Qt::LeftButton);
  EXPECT_EQ(dlg_->BkColor(), line);
  EXPECT_EQ(dlg_->LineColor(), bk);
  EXPECT_EQ(dlg_->Chart->Look().BackColour, line);
  EXPECT_EQ(dlg_->Chart->Picture().pixelColor(2, 2), line);

  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setCurrentColor(QColor(255, 0, 0));
    d->accept();
  });
  QTest::mouseClick(dlg_->BkColorPanel, Qt::LeftButton);
  EXPECT_EQ(dlg_->BkColor(), QColor(255, 0, 0));
  EXPECT_EQ(dlg_->Chart->Picture().pixelColor(2, 2), QColor(255, 0, 0));

  // the editor's changes last until the next build
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TChartEditForm*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->SeriesList->count(), 3);
    EXPECT_EQ(d->SeriesList->item(1)->text(), "s2");
    d->TitleEdit->setText("Edited");
    d->MinEdit->setValue(-10);
    d->MaxEdit->setValue(60);
    d->LegendBox->setCurrentIndex(3);
    d->SeriesList->item(0)->setData(Qt::DecorationRole, QColor(0, 0, 128));
    d->Apply();
    d->accept();
  });
  QTest::mousePress(dlg_->AAPBtn, Qt::LeftButton);
  QTest::mouseRelease(dlg_->AAPBtn, Qt::LeftButton);
  const TChartLook& look = dlg_->Chart->Look();
  EXPECT_EQ(look.Title, "Edited");
  EXPECT_EQ(look.LegendAlignment, Qt::AlignBottom);
  EXPECT_EQ(dlg_->Chart->SeriesColour(1), QColor(0, 0, 128));
  EXPECT_DOUBLE_EQ(dlg_->Chart->Geometry().ValueScale.Lo, -10);
  EXPECT_DOUBLE_EQ(dlg_->Chart->Geometry().ValueScale.Hi, 60);
  Picture("lintrop_edited");
  dlg_->ClickSomeThing();
  EXPECT_EQ(dlg_->Chart->Look().Title, "");
  EXPECT_NE(dlg_->Chart->SeriesColour(1), QColor(0, 0, 128));
}

}  // namespace

namespace {

// A table of n series of m categories; value(j, k) gives each cell.
template <typename Value>
std::string MakeTable(int n, int m, Value value) {
  std::string text = "corner";
  for (int k = 1; k <= m; ++k) text += "\tc" + std::to_string(k);
  text += "\r\n";
  for (int j = 1; j <= n; ++j) {
    text += "s" + std::to_string(j);
    for (int k = 1; k <= m; ++k) text += "\t" + value(j, k);
    text += "\r\n";
  }
  return text;
}

bool Near(const QImage& img, QPointF at, const std::function<bool(QColor)>& test) {
  const QPoint c(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint p = c + QPoint(dx, dy);
      if (img.rect().contains(p) && test(img.pixelColor(p))) return true;
    }
  return false;
}

// A face the light falls on: the series colour towards white.
std::function<bool(QColor)> LitOf(const QColor& c) {
  return [c](QColor p) {
    return p != c && p.red() >= c.red() && p.green() >= c.green() && p.blue() >= c.blue() &&
           std::max({p.red() - c.red(), p.green() - c.green(), p.blue() - c.blue()}) > 40 && p != Qt::white;
  };
}

// A face turned from the light: the series colour towards black, not black.
std::function<bool(QColor)> ShadedOf(const QColor& c) {
  return [c](QColor p) {
    const int top = std::max({c.red(), c.green(), c.blue()});
    const int ptop = std::max({p.red(), p.green(), p.blue()});
    return p != c && p.red() <= c.red() && p.green() <= c.green() && p.blue() <= c.blue() && ptop > top * 2 / 5 &&
           ptop < top - 20;
  };
}

TEST_F(ChartDlgTest, ThreeDViewDrawsDepthForEveryType) {
  Create();
  dlg_->resize(1000, 700);
  struct Case {
    int type;
    const char* picture;
    const char* table;
    int percent;
  } cases[] = {
      {kVertBars, "lintrop_3d_vertical_bars", " \ta\tb\tc\r\nfirst\t2\t4\t3\r\nsecond\t1\t3\t2\r\n", 10},
      {kHorizBars, "lintrop_3d_horizontal_bars", " \ta\tb\tc\r\nfirst\t2\t4\t3\r\nsecond\t1\t3\t2\r\n", 10},
      {kLines, "lintrop_3d_lines", " \ta\tb\tc\r\nfirst\t2\t2\t2\r\nsecond\t5\t5\t1\r\n", 5},
      {kXYScatter, "lintrop_3d_xy_scatter", " \ta\tb\tc\r\nx\t1\t2\t3\r\ny\t1\t3\t2\r\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    dlg_->DelAll1Click();
    Paste(c.table);
    if (dlg_->SeriesType != c.type) QTest::mouseClick(dlg_->SeriesTypeButtons->button(c.type), Qt::LeftButton);
    ASSERT_EQ(dlg_->SeriesType, c.type);
    if (dlg_->CheckBox3D->isChecked()) QTest::mouseClick(dlg_->CheckBox3D, Qt::LeftButton);
    ASSERT_FALSE(dlg_->Chart->Look().View3D);
    const QImage flat = dlg_->Chart->Picture().copy();
    const TChartGeometry fg = dlg_->Chart->Geometry();
    EXPECT_EQ(fg.Depth, 0);
    QTest::mouseClick(dlg_->CheckBox3D, Qt::LeftButton);
    ASSERT_TRUE(dlg_->See3D);
    EXPECT_EQ(dlg_->Chart->Look().Chart3DPercent, c.percent);
    const QImage deep = dlg_->Chart->Picture().copy();
    const TChartGeometry dg = dlg_->Chart->Geometry();
    const int D = dg.Depth;
    // the depth is the percentage of the plot's smaller side
    EXPECT_EQ(D, static_cast<int>(std::lround(c.percent / 100.0 *
                                              std::min(dg.Plot.width() + D, dg.Plot.height() + D))));
    ASSERT_GT(D, 8);
    const QColor back = dlg_->BkColor(), line = dlg_->LineColor();

    // the back wall lies the depth behind the front, the left wall between
    const auto isBack = [back](QColor p) { return p == back; };
    const auto isLine = [line](QColor p) { return p == line; };
    const auto isWall = [back, line](QColor p) { return p != back && p != line; };
    EXPECT_TRUE(Near(deep, QPointF(dg.Plot.left() + D + 4, dg.Plot.top() - D), isLine));
    EXPECT_TRUE(Near(deep, QPointF(dg.Plot.left() + D / 2.0, dg.Plot.top() + 4), isWall));
    EXPECT_TRUE(Near(flat, QPointF(fg.Plot.left() + D / 2.0, fg.Plot.top() + 4), isBack));

    // the faces that the depth adds: a lit one and a shaded one where they
    // must sit; the flat chart has the back colour there
    QPointF lit, shaded, flatLit, flatShaded;
    QColor colour;
    auto barFaces = [&](const TChartGeometry& g, QPointF& top, QPointF& side) {
      // the last series' bar of category b stands free on the right or above
      const double group = 2 * g.BarWidth;
      const double centre = g.Categories.ToPx(2);
      QRectF f;
      if (c.type == kVertBars) {
        const double left = centre - group / 2 + g.BarWidth;
        f = QRectF(QPointF(left, g.Values.ToPx(3)), QPointF(left + g.BarWidth, g.Values.ToPx(0)));
      } else {
        const double bottom = centre + group / 2 - g.BarWidth;
        f = QRectF(QPointF(g.Values.ToPx(0), bottom - g.BarWidth), QPointF(g.Values.ToPx(3), bottom));
      }
      top = QPointF(f.center().x() + D / 2.0, f.top() - D / 2.0);
      side = QPointF(f.right() + D / 2.0, f.center().y() - D / 2.0);
    };
    if (c.type == kVertBars || c.type == kHorizBars) {
      colour = dlg_->Chart->SeriesColour(2);
      barFaces(dg, lit, shaded);
      barFaces(fg, flatLit, flatShaded);
    } else if (c.type == kLines) {
      // the first series' ribbon rises from its line by half the depth
      colour = dlg_->Chart->SeriesColour(1);
      const double q = dg.SeriesDepth / 2;
      lit = QPointF(dg.Categories.ToPx(1.5) + q, dg.Values.ToPx(2) - q);
      flatLit = QPointF(fg.Categories.ToPx(1.5) + q, fg.Values.ToPx(2) - q);
      EXPECT_NEAR(dg.SeriesDepth, D / 2.0, 0.01);
    } else {
      // the point (2, 3) as a small box
      colour = dlg_->Chart->SeriesColour(1);
      const QPointF pt(dg.Categories.ToPx(2), dg.Values.ToPx(3));
      const QPointF fpt(fg.Categories.ToPx(2), fg.Values.ToPx(3));
      shaded = pt + QPointF(4.5 + 2, -1);
      lit = pt + QPointF(1, -4.5 - 2);
      flatShaded = fpt + QPointF(4.5 + 2, -1);
      flatLit = fpt + QPointF(1, -4.5 - 2);
    }
    EXPECT_TRUE(Near(deep, lit, LitOf(colour))) << deep.pixelColor(lit.toPoint()).name().toStdString();
    EXPECT_TRUE(Near(flat, flatLit, isBack)) << flat.pixelColor(flatLit.toPoint()).name().toStdString();
    if (c.type != kLines) {
      EXPECT_TRUE(Near(deep, shaded, ShadedOf(colour))) << deep.pixelColor(shaded.toPoint()).name().toStdString();
      EXPECT_TRUE(Near(flat, flatShaded, isBack)) << flat.pixelColor(flatShaded.toPoint()).name().toStdString();
    }
    Picture(c.picture);
  }
}

TEST_F(ChartDlgTest, LargeTablesDrawEveryTypeReadably) {
  Create();
  dlg_->resize(1280, 800);
  struct Size {
    int series, categories;
    const char* stem;
  } sizes[] = {{200, 500, "lintrop_200x500"}, {1000, 700, "lintrop_1000x700"}};
  for (const Size& z : sizes) {
    dlg_->DelAll1Click();
    msgs_.clear();
    Paste(MakeTable(z.series, z.categories, [](int j, int k) {
      return std::to_string(((j * 37 + k * 11) % 200) - 60 + j % 7);
    }));
    ASSERT_TRUE(msgs_.empty());
    EXPECT_EQ(dlg_->Data.NSeries, std::min(z.series, 900));
    EXPECT_EQ(dlg_->Data.NCategories, std::min(z.categories, 600));
    // the numbers view holds the whole table
    EXPECT_EQ(dlg_->StringGrid1->RowCount(), z.series + 1);
    EXPECT_EQ(dlg_->StringGrid1->ColCount(), z.categories + 1);
    EXPECT_EQ(dlg_->StringGrid1->Cell(z.series, z.categories),
              QString::number(((z.series * 37 + z.categories * 11) % 200) - 60 + z.series % 7));
    for (int type : {kLines, kHorizBars, kVertBars, kXYScatter}) {
      SCOPED_TRACE(type);
      QTest::mouseClick(dlg_->SeriesTypeButtons->button(type), Qt::LeftButton);
      ASSERT_EQ(dlg_->SeriesType, type);
      const QImage img = dlg_->Chart->Picture();
      const TChartGeometry& g = dlg_->Chart->Geometry();
      // no white block: the plot shows the series' colours and little white
      long white = 0, coloured = 0;
      const QColor back = dlg_->BkColor();
      for (int y = g.Plot.top(); y <= g.Plot.bottom(); y += 2)
        for (int x = g.Plot.left(); x <= g.Plot.right(); x += 2) {
          const QColor p = img.pixelColor(x, y);
          if (p == Qt::white) ++white;
          if (p != back && p != dlg_->LineColor()) ++coloured;
        }
      const long all = static_cast<long>(g.Plot.width() / 2) * (g.Plot.height() / 2);
      EXPECT_LT(white, all / 100);
      EXPECT_GT(coloured, type == kXYScatter ? 50 : all / 50);
      if (type != kXYScatter) {
        // some category labels remain, thinned so that they can be read
        EXPECT_GT(g.LabelStride, 1);
        EXPECT_LT(g.LabelStride, dlg_->Data.NCategories / 10);
      }
      EXPECT_EQ(g.DenseBars, type == kHorizBars || type == kVertBars);
      Picture(std::string(z.stem) + "_" + std::to_string(type));
      if (z.series == 200) {
        // and in 3D: the depth shows above the bars, none of it white
        QTest::mouseClick(dlg_->CheckBox3D, Qt::LeftButton);
        const QImage deep = dlg_->Chart->Picture();
        const TChartGeometry& dg = dlg_->Chart->Geometry();
        long depthPixels = 0, whiteDeep = 0;
        for (int x = dg.Plot.left() + dg.Depth; x < dg.Plot.right(); x += 2)
          for (int y = dg.Plot.top() - dg.Depth + 1; y < dg.Plot.top(); ++y) {
            const QColor p = deep.pixelColor(x, y);
            if (p == Qt::white) ++whiteDeep;
            if (p != back && p != dlg_->LineColor()) ++depthPixels;
          }
        EXPECT_EQ(whiteDeep, 0);
        EXPECT_TRUE(type == kXYScatter || depthPixels > 0);
        Picture(std::string(z.stem) + "_3d_" + std::to_string(type));
        QTest::mouseClick(dlg_->CheckBox3D, Qt::LeftButton);
      }
    }
  }
}

TEST_F(ChartDlgTest, XYPointsAtTheAxisEndsShowWhole) {
  Create();
  Paste(" \ta\tb\tc\td\r\nx\t0\t1\t2\t4\r\ny\t0\t3\t1\t2\r\n");
  QTest::mouseClick(dlg_->SeriesTypeButtons->button(kXYScatter), Qt::LeftButton);
  const TChartGeometry& g = dlg_->Chart->Geometry();
  const QImage img = dlg_->Chart->Picture();
  const QColor colour = dlg_->Chart->SeriesColour(1);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 3.0}, {4.0, 2.0}}) {
    const QPointF at(g.Categories.ToPx(x), g.Values.ToPx(y));
    const QRectF mark(at.x() - 4.5, at.y() - 4.5, 9, 9);
    EXPECT_TRUE(QRectF(g.Plot).contains(mark)) << x << "," << y;
    // its corners inside are painted, not cut by the axis
    EXPECT_EQ(img.pixelColor(QPoint(static_cast<int>(at.x()) - 3, static_cast<int>(at.y()) + 3)), colour);
    EXPECT_EQ(img.pixelColor(QPoint(static_cast<int>(at.x()) + 3, static_cast<int>(at.y()) - 3)), colour);
  }
}

TEST_F(ChartDlgTest, IntakeShowsTheWaitCursor) {
  Create();
  std::vector<int> shapes;
  const std::string text = MakeTable(50, 40, [](int j, int k) { return std::to_string(j + k); });
  dlg_->PasteAndAppend([&](std::string& buf, std::string& err) {
    const QCursor* c = QGuiApplication::overrideCursor();
    shapes.push_back(c ? static_cast<int>(c->shape()) : -1);
    return BytesSource(text)(buf, err);
  });
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0], static_cast<int>(Qt::WaitCursor));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(dlg_->Data.NSeries, 50);
  // a refused table: the cursor is back before the message shows
  std::vector<int> during;
  ScopedMessageSink sink([&](const MsgRequest&) {
    const QCursor* c = QGuiApplication::overrideCursor();
    during.push_back(c ? static_cast<int>(c->shape()) : -1);
  });
  Paste("a\tb\r\nc\r\n");
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0], -1);
}

// Saves the picture by action with typed in the save dialog's name box in
// folder; answer is given to a question if one comes. The question's text,
// empty without one; stillOpen: the dialog waits for another name (then
// closed with Escape). back, when given, receives the folder and the name the
// dialog shows when it comes back after a failed save ("folder|name"), where
// it is then closed with Escape.
QString SavePictureAs(QAction* action, const std::string& folder, const char* typed,
                      QMessageBox::StandardButton answer, bool& stillOpen, QString* back = nullptr) {
  QString asked;
  stillOpen = false;
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setDirectory(QString::fromStdString(folder));
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    testutil::TypeFileName(d, QString::fromLatin1(typed));
    // the question, if one comes, is answered while Enter is handled
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      answerer.stop();
      asked = box->text();
      EXPECT_EQ(box->windowTitle(), d->windowTitle());
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    answerer.start();
    QTest::keyClick(name, Qt::Key_Return);
    answerer.stop();
    stillOpen = d->isVisible();
    if (stillOpen) QTest::keyClick(d, Qt::Key_Escape);
    if (back != nullptr)
      WhenModal([back](QWidget* again) {
        auto* d2 = qobject_cast<QFileDialog*>(again);
        ASSERT_NE(d2, nullptr);
        auto* name2 = d2->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name2, nullptr);
        *back = d2->directory().absolutePath() + "|" + name2->text();
        QTest::keyClick(d2, Qt::Key_Escape);
      });
  });
  action->trigger();
  return asked;
}

// The picture is written under the chosen name with the picture's extension;
// the question before replacing a file asks about that file.
TEST_F(ChartDlgTest, SaveAsksBeforeReplacingTheFileWritten) {
  Create();
  Paste(kTable53);
  TempFolder out;
  auto save = [&](QAction* action, const char* typed, QMessageBox::StandardButton answer, bool& stillOpen) {
    return SavePictureAs(action, out.Path(), typed, answer, stillOpen);
  };
  struct Case {
    QAction* TChartDlg::*action;
    const char* typed;
    const char* written;
    const char* otherCase;  // the same name in other letters: another file
    const char* content;    // found in the picture written
  };
  // a picked name with the picture's extension in other letters is that file
  const Case cases[] = {{&TChartDlg::SaveBitmap1, "pic", "pic.BMP", "pic.bmp", "BM"},
                        {&TChartDlg::SaveMetafile1, "pic", "pic.SVG", "pic.svg", "<svg"},
                        {&TChartDlg::SaveBitmap1, "pic.png", "pic.BMP", "pic.bmp", "BM"},
                        {&TChartDlg::SaveBitmap1, "fig1.bmp", "fig1.bmp", "fig1.BMP", "BM"},
                        {&TChartDlg::SaveMetafile1, "fig1.Svg", "fig1.Svg", "fig1.SVG", "<svg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " -> " + c.written);
    WriteAll(out.File(c.written), "old picture");
    WriteAll(out.File(c.otherCase), "other picture");
    bool open = false;
    // No: the file stays, the dialog waits for another name
    EXPECT_EQ(save(dlg_.get()->*c.action, c.typed, QMessageBox::No, open),
              QString("%1 already exists.\nDo you want to replace it?").arg(c.written));
    EXPECT_TRUE(open);
    EXPECT_EQ(ReadAll(out.File(c.written)), "old picture");
    // Yes: replaced
    EXPECT_FALSE(save(dlg_.get()->*c.action, c.typed, QMessageBox::Yes, open).isEmpty());
    EXPECT_FALSE(open);
    EXPECT_NE(ReadAll(out.File(c.written)).find(c.content), std::string::npos);
    EXPECT_EQ(ReadAll(out.File(c.otherCase)), "other picture");
    ::unlink(out.File(c.written).c_str());
    // the name typed or given its extension means the file there in other
    // letters: it is asked about, never doubled
    EXPECT_EQ(save(dlg_.get()->*c.action, c.typed, QMessageBox::No, open),
              QString("%1 already exists.\nDo you want to replace it?").arg(c.otherCase));
    EXPECT_TRUE(open);
    EXPECT_FALSE(std::filesystem::exists(out.File(c.written)));
    // Yes: that file is replaced under its own name
    EXPECT_FALSE(save(dlg_.get()->*c.action, c.typed, QMessageBox::Yes, open).isEmpty());
    EXPECT_NE(ReadAll(out.File(c.otherCase)).find(c.content), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out.File(c.written)));
    WriteAll(out.File(c.otherCase), "other picture");
    EXPECT_EQ(ReadAll(out.File(c.otherCase)), "other picture");
    ::unlink(out.File(c.otherCase).c_str());
  }
  EXPECT_TRUE(msgs_.empty());
}

// Save to file over an existing picture that cannot be written (a full disk,
// a read-only file or folder): the older picture stays byte for byte, no
// temporary is left, the message names the file and says why, and the save
// dialog comes back in that folder with that name, to choose another.
TEST_F(ChartDlgTest, AFailedPictureSaveKeepsTheOlderPicture) {
  Create();
  Paste(kTable53);
  testutil::SmallDisk disk;
  TempFolder plain;
  const std::string older(3000, 'o');
  QString back;
  auto save = [&](QAction* action, const std::string& folder, const char* typed) {
    bool stillOpen = false;
    back.clear();
    SavePictureAs(action, folder, typed, QMessageBox::Yes, stillOpen, &back);
  };
  enum class Way { FullDisk, ReadOnlyFile, ReadOnlyFolder };
  for (Way way : {Way::FullDisk, Way::ReadOnlyFile, Way::ReadOnlyFolder}) {
    for (QAction* TChartDlg::*action : {&TChartDlg::SaveBitmap1, &TChartDlg::SaveMetafile1}) {
      const bool svg = action == &TChartDlg::SaveMetafile1;
      const std::string name = svg ? "paper1.SVG" : "paper1.BMP";
      SCOPED_TRACE(name + " way " + std::to_string(static_cast<int>(way)));
      std::string folder = plain.File(std::string(svg ? "s" : "b") + std::to_string(static_cast<int>(way)));
      std::unique_ptr<testutil::ReadOnlyScope> locked;
      if (way == Way::FullDisk) {
        if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
        folder = disk.File(svg ? "s" : "b");
      }
      std::filesystem::create_directory(folder);
      const std::string file = WriteAll(folder + "/" + name, older);
      if (way == Way::FullDisk) disk.Fill();
      if (way != Way::FullDisk) {
        locked = std::make_unique<testutil::ReadOnlyScope>(way == Way::ReadOnlyFile ? file : folder);
        ASSERT_TRUE(locked->Ok());
      }
      msgs_.clear();
      // typed in other letters: it is the picture there that is replaced
      save(dlg_.get()->*action, folder, svg ? "paper1.svg" : "paper1.bmp");
      EXPECT_EQ(ReadAll(file), older);
      EXPECT_EQ(testutil::Entries(folder), std::vector<std::string>{name});
      ASSERT_EQ(msgs_.size(), 1u);
      // The file, the reason without routine names, and what to do.
      const std::string said = msgs_[0].text;
      const char* why = way == Way::FullDisk ? "the disk is full"
                        : way == Way::ReadOnlyFile ? "the file is read-only"
                                                   : "the folder is read-only";
      EXPECT_EQ(said.rfind("Cannot save file " + std::filesystem::path(file).lexically_normal().string() + ": ", 0), 0u)
          << said;
      EXPECT_NE(said.find(why), std::string::npos) << said;
      EXPECT_NE(said.find("\nChoose another folder or name."), std::string::npos) << said;
      EXPECT_EQ(said.find('['), std::string::npos) << said;
      // with the name of the file there, as the message gave it
      EXPECT_EQ(back.toStdString(), folder + "|" + name);
      locked.reset();
      if (way == Way::FullDisk) ::unlink(disk.File(".filler").c_str());
    }
  }
}

// A print that fails leaves the printer as new: the printing to a file then
// chosen in Print Setup is used.
TEST_F(ChartDlgTest, PrintSetupHoldsAfterAFailedPrint) {
  Create();
  Paste(kTable53);
  // no printer and no file: the print goes nowhere
  dlg_->Printer->setOutputFormat(QPrinter::PdfFormat);
  dlg_->Printer->setOutputFileName(QString());
  auto printMenu = [&](Qt::Key item) {
    // the offscreen platform gives the window back no focus after a popup
    ASSERT_TRUE(kx::testutil::ActivateAndWait(dlg_.get()));
    QTest::keyClick(dlg_.get(), Qt::Key_P, Qt::AltModifier);
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->objectName(), "Print1");
    QTest::keyClick(m, item);
  };
  printMenu(Qt::Key_L);
  ASSERT_EQ(msgs_.size(), 1u);
  // the box names where the print was to go
  EXPECT_EQ(msgs_[0].text, "Cannot print on the default printer (no printer is installed)");
  TempFolder out;
  const std::string pdf = out.File("chart.pdf");
  bool setUp = false;
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<QPrintDialog*>(w);
    ASSERT_NE(d, nullptr);
    auto* printers = d->findChild<QComboBox*>("printers");
    ASSERT_NE(printers, nullptr);
    const int toFile = printers->findText("Print to File (PDF)");
    ASSERT_GE(toFile, 0);
    printers->setCurrentIndex(toFile);
    auto* file = d->findChild<QLineEdit*>("filename");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->isEnabled());
    file->setFocus();
    file->selectAll();
    QTest::keyClicks(file, QString::fromStdString(pdf));
    auto* buttons = d->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // a set-up, not a print
    EXPECT_EQ(d->windowTitle(), "Print Setup");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "OK");
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    setUp = true;
  });
  printMenu(Qt::Key_S);
  ASSERT_TRUE(setUp);
  EXPECT_FALSE(std::filesystem::exists(pdf));  // the set-up printed nothing
  printMenu(Qt::Key_L);
  EXPECT_EQ(msgs_.size(), 1u);
  const QSizeF page = PdfPageSize(ReadAll(pdf));
  ASSERT_TRUE(page.isValid());
  EXPECT_GT(page.width(), page.height());

  // a device that takes the file only in part (a full disk) fails the print
  dlg_->Printer->setOutputFileName(QStringLiteral("/dev/full"));
  printMenu(Qt::Key_P);
  ASSERT_EQ(msgs_.size(), 2u);
  EXPECT_EQ(msgs_[1].text, "Cannot print on /dev/full\r\nCannot write file /dev/full: the disk is full");

  // a name in other letters than a file there asks about that file by its own name
  const std::string users = WriteAll(out.File("Print.PDF"), "the user's own");
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    dlg_->Printer->setOutputFileName(QString::fromStdString(out.File("print.pdf")));
    QString asked;
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      box->button(answer)->click();
    });
    printMenu(Qt::Key_L);
    EXPECT_EQ(asked.toStdString(), "Print.PDF already exists.\nDo you want to replace it?");
    EXPECT_EQ(msgs_.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(out.File("print.pdf")));
    EXPECT_EQ(ReadAll(users).substr(0, 4), answer == QMessageBox::No ? "the " : "%PDF");
  }
}

// n series of m categories walking in small steps, as a viewer hands them.
std::string WalkTable(int n, int m) {
  unsigned seed = 12345;
  char cell[32];
  std::string text = "corner";
  for (int k = 1; k <= m; ++k) text += "\tc" + std::to_string(k);
  text += "\r\n";
  for (int j = 1; j <= n; ++j) {
    text += "ser" + std::to_string(j);
    double v = j % 40 - 20;
    for (int k = 1; k <= m; ++k) {
      seed = seed * 1103515245u + 12345u;
      v += static_cast<int>((seed >> 16) % 201 - 100) / 100.0;
      std::snprintf(cell, sizeof cell, "\t%.2f", v);
      text += cell;
    }
    text += "\r\n";
  }
  return text;
}

// The line width's arrows on the largest chart drawn: the whole change, the
// wider line included, costs less than the painter's plain polyline of that
// width alone (the painter's round joins took twice and more, over a second).
// Only an optimised build without sanitizers draws as fast as a user's does.
#if defined(__OPTIMIZE__)
constexpr bool kTimedAsUsersRun = !testutil::kAddressSanitizer;
#else
constexpr bool kTimedAsUsersRun = false;
#endif

TEST_F(ChartDlgTest, WideLinesOnALargeChartKeepUp) {
  Create();
  dlg_->resize(1280, 800);
  Paste(WalkTable(900, 600));
  ASSERT_TRUE(msgs_.empty());
  // only a window on screen paints
  ASSERT_TRUE(kx::testutil::WaitExposed(dlg_.get()));
  QTest::mouseClick(dlg_->SeriesTypeButtons->button(kLines), Qt::LeftButton);
  ASSERT_EQ(dlg_->SeriesType, kLines);
  QSpinBox* spin = dlg_->LineWidthSpinEdit;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  for (auto [width, key] : {std::pair{2, Qt::Key_Up}, {10, Qt::Key_PageUp}}) {
    SCOPED_TRACE(width);
    double ours = 1e9, plain = 1e9;
    for (int run = 0; run < 3; ++run) {
      spin->setValue(1);
      dlg_->Chart->repaint();
      spin->setFocus();
      const auto t0 = Clock::now();
      QTest::keyClick(spin, key);
      dlg_->Chart->repaint();
      ours = std::min(ours, seconds(t0));
      ASSERT_EQ(dlg_->LineWidth, width);
    }
    // the same points, colours and width as one plain polyline a series
    const TChartGeometry g = dlg_->Chart->Geometry();
    std::vector<QPointF> pts(static_cast<std::size_t>(dlg_->Data.NCategories));
    QImage img(dlg_->Chart->size(), QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 3; ++run) {
      img.fill(Qt::white);
      const auto t0 = Clock::now();
      QPainter p(&img);
      for (int s = 1; s <= dlg_->Data.NSeries; ++s) {
        for (int c = 1; c <= dlg_->Data.NCategories; ++c)
          pts[static_cast<std::size_t>(c - 1)] = QPointF(g.Categories.ToPx(c), g.Values.ToPx(dlg_->Data.Value(s, c)));
        p.setPen(QPen(dlg_->Chart->SeriesColour(s), width));
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
      }
      p.end();
      plain = std::min(plain, seconds(t0));
    }
    if (kTimedAsUsersRun) {
      EXPECT_LT(ours / plain, 1) << ours << " s against " << plain << " s";
    }
  }
  Picture("lintrop_wide_lines");
}

// The wide line drawn into the pixels covers what the painter's own round
// line covers, in a picture of twice the pixels too, and keeps to the clip.
TEST(WidePolyline, CoversWhatThePainterCovers) {
  unsigned seed = 7;
  std::vector<QPointF> pts;
  double v = 150;
  for (int k = 0; k < 240; ++k) {
    seed = seed * 1103515245u + 12345u;
    const int step = static_cast<int>((seed >> 16) % 41) - 20;
    v = std::clamp(v + (k % 30 == 0 ? 0 : step), 10.0, 290.0);
    // some steps straight up and down, some points repeated
    const double x = 10 + (k - k % 3 * (k % 7 == 0)) * 2.3;
    pts.emplace_back(x, v);
  }
  const QColor colour(200, 30, 60);
  auto painted = [&](const QImage& img, const QRect& r) {
    long n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(x, y) == colour;
    return n;
  };
  for (double scale : {1.0, 2.0}) {
    for (double width : {2.0, 3.0, 6.0, 10.0}) {
      SCOPED_TRACE(std::to_string(width) + " at " + std::to_string(scale));
      const QSize size(static_cast<int>(600 * scale), static_cast<int>(300 * scale));
      QImage ours(size, QImage::Format_ARGB32_Premultiplied), theirs(size, QImage::Format_ARGB32_Premultiplied);
      ours.fill(Qt::white);
      theirs.fill(Qt::white);
      {
        QPainter p(&ours);
        p.scale(scale, scale);
        DrawWidePolyline(p, pts.data(), static_cast<int>(pts.size()), colour, width);
      }
      {
        QPainter p(&theirs);
        p.scale(scale, scale);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
      }
      long differ = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) differ += ours.pixel(x, y) != theirs.pixel(x, y);
      const long area = painted(theirs, theirs.rect());
      EXPECT_GT(area, 0);
      EXPECT_LT(differ, area / 30) << differ << " of " << area;
    }
  }
  // a clip holds
  QImage img(600, 300, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  const QRect clip(100, 50, 300, 150);
  {
    QPainter p(&img);
    p.setClipRect(clip);
    DrawWidePolyline(p, pts.data(), static_cast<int>(pts.size()), colour, 10);
  }
  EXPECT_GT(painted(img, clip), 0);
  EXPECT_EQ(painted(img, img.rect()), painted(img, clip));
}

// A font size typed outside the dialog's limits is refused with the range,
// by Enter or by OK, and the dialog stays; a size inside is taken.
TEST_F(ChartDlgTest, FontSizeOutsideTheLimitsSaysTheRange) {
  Create();
  Paste(kTable53);
  ASSERT_TRUE(kx::testutil::ActivateAndWait(dlg_.get()));
  ASSERT_EQ(dlg_->FontSize, 9);
  const std::string range = "Size must be between 4 and 18 points.";
  std::vector<std::string> said;
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<TFontDlg*>(w);
    ASSERT_NE(d, nullptr);
    d->SizeBox->setFocus();
    for (const char* typed : {"2", "0", "40"}) {
      SCOPED_TRACE(typed);
      d->SizeBox->selectAll();
      QTest::keyClicks(d->SizeBox, typed);
      QTest::keyClick(d->SizeBox, Qt::Key_Return);
      EXPECT_TRUE(d->isVisible());
      ASSERT_FALSE(msgs_.empty());
      said.push_back(msgs_.back().text);
      // the size box has the focus again, its number chosen for retyping
      EXPECT_EQ(d->focusWidget(), d->SizeBox);
      EXPECT_EQ(d->SizeBox->findChild<QLineEdit*>()->selectedText(), QString::fromLatin1(typed));
    }
    // typed, then OK clicked
    d->SizeBox->selectAll();
    QTest::keyClicks(d->SizeBox, "3");
    QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    EXPECT_TRUE(d->isVisible());
    said.push_back(msgs_.empty() ? "" : msgs_.back().text);
    d->SizeBox->selectAll();
    QTest::keyClicks(d->SizeBox, "4");
    QTest::keyClick(d->SizeBox, Qt::Key_Return);
  });
  QTest::keyClick(dlg_.get(), Qt::Key_F, Qt::AltModifier);  // "&Font"
  EXPECT_EQ(said, std::vector<std::string>(4, range));
  EXPECT_EQ(msgs_.size(), 4u);
  EXPECT_EQ(dlg_->FontSize, 4);
  EXPECT_EQ(dlg_->Chart->Look().LabelFont.pointSize(), 4);
}

// At the end of a large table the columns and rows next to the fixed ones
// are whole: no number shows only its last digits beside a series name.
TEST_F(ChartDlgTest, NumbersGridShowsWholeColumnsAtTheEnd) {
  Create();
  Paste(WalkTable(120, 90));
  ASSERT_TRUE(kx::testutil::ActivateAndWait(dlg_.get()));
  QTest::keyClick(dlg_.get(), Qt::Key_N, Qt::AltModifier);  // "&Numbers"
  ASSERT_TRUE(dlg_->NumbersShown);
  TNumbersGrid* grid = dlg_->StringGrid1;
  for (QSize size : {QSize(900, 600), QSize(1013, 677), QSize(777, 555)}) {
    SCOPED_TRACE(size.width());
    dlg_->resize(size);
    QApplication::processEvents();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    const QModelIndex cur = grid->currentIndex();
    EXPECT_EQ(cur.data().toString(), grid->Cell(120, 90));
    const QRect view = grid->viewport()->rect();
    EXPECT_TRUE(view.contains(grid->visualRect(cur)));
    // the first column and row in view start at the fixed ones
    const int col = grid->columnAt(0), row = grid->rowAt(0);
    ASSERT_GE(col, 0);
    ASSERT_GE(row, 0);
    EXPECT_GT(col, 0);
    EXPECT_EQ(grid->columnViewportPosition(col), 0);
    EXPECT_EQ(grid->rowViewportPosition(row), 0);
    // the headings scroll with them
    EXPECT_EQ(grid->horizontalHeader()->logicalIndexAt(0), col);
    EXPECT_EQ(grid->verticalHeader()->logicalIndexAt(0), row);
    Picture("lintrop_numbers_whole_" + std::to_string(size.width()));
  }
}

// Save to file in a child run, killed at the rename that would put the
// picture in place.
TEST_F(ChartDlgTest, SaveKilledInAChild) {
  const char* target = KilledSaveTarget();
  if (target == nullptr) GTEST_SKIP() << "run by TheNextSaveInTheFolderRemovesAKilledSavesTemporary";
  Create();
  Paste(kTable53);
  std::string err;
  dlg_->SaveChartPicture(QString::fromStdString(target), "SVG", err);
}

// A picture save killed at its rename keeps the older picture and leaves its
// temporary; the next save of another picture in that folder removes it,
// and no file of the user's, however like a temporary of earlier versions
// its name is.
TEST_F(ChartDlgTest, TheNextSaveInTheFolderRemovesAKilledSavesTemporary) {
  namespace fs = std::filesystem;
  if (KilledSaveTarget() != nullptr) GTEST_SKIP();
  TempFolder out;
  const std::string target = WriteAll(out.File("paper1.SVG"), "older");
  const std::vector<std::string> users = {".paper1.SVG.kxsave-1.tmp", "paper1.SVG.tmp1-1", ".a.kxsave-7.tmp",
                                          "data.tmp1-1"};
  for (const std::string& u : users) WriteAll(out.File(u), "the user's");
  auto temps = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(out.Path()))
      if (IsSaveTempName(e.path().filename().string())) found.push_back(e.path().filename().string());
    return found;
  };
  EXPECT_NE(RunKilledAtRename(KILLATRENAME_PATH, "ChartDlgTest.SaveKilledInAChild", target), 0);
  EXPECT_EQ(ReadAll(target), "older");
  ASSERT_EQ(temps().size(), 1u) << ::testing::PrintToString(temps());
  Create();
  Paste(kTable53);
  std::string err;
  ASSERT_TRUE(dlg_->SaveChartPicture(QString::fromStdString(out.File("paper2.svg")), "SVG", err)) << err;
  EXPECT_TRUE(temps().empty()) << ::testing::PrintToString(temps());
  EXPECT_EQ(ReadAll(target), "older");
  for (const std::string& u : users) EXPECT_EQ(ReadAll(out.File(u)), "the user's") << u;
}

// Every command of Lintrop that writes a file the user names, as a user gives
// it: over the older file, at the name there in other letters, on a full
// disk, over a read-only file and into a read-only folder, with Escape at the
// question and killed at the rename.
TEST(LintropSaveDoors, EveryCommandKeepsTheOlderFileUnlessItSavesWhole) {
  namespace fs = std::filesystem;
  TempFolder home("lintropdoors");
  testutil::RuntimeFolder runtime;
  ASSERT_TRUE(runtime.Use().Ok());
  for (const char* sub : {"keep", "temp"}) fs::create_directory(home.File(sub));
  ::setenv("ZKKEEP", home.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", home.File("temp").c_str(), 1);
  InitCommaPntWith('.');
  testutil::ProgramBoxes boxes;
  // Lintrop as it starts, with a table pasted in and shown as a chart.
  auto lintrop = [] {
    auto dlg = std::make_unique<TChartDlg>(TChartServices{});
    EXPECT_TRUE(dlg->FormCreate());
    dlg->show();
    dlg->PasteAndAppend(BytesSource(kTable53));
    EXPECT_TRUE(kx::testutil::ActivateAndWait(dlg.get()));
    return dlg;
  };
  using testutil::SaveAnswers;
  using testutil::SaveDoor;
  std::vector<SaveDoor> doors;
  for (QAction* TChartDlg::*item : {&TChartDlg::SaveBitmap1, &TChartDlg::SaveMetafile1}) {
    const bool svg = item == &TChartDlg::SaveMetafile1;
    doors.push_back(
        {.program = "Lintrop",
         .command = svg ? "Copy > Save to file > as SVG (metafile)" : "Copy > Save to file > as Bitmap",
         .driver = "menu item, save dialog with the path pasted, boxes",
         .name = svg ? "paper1.svg" : "paper1.bmp",
         .noStream = "the extension is forced: a name without one gets it",
         .save = [=](const std::string& folder, const std::string& typed, bool yes) {
           auto dlg = lintrop();
           SaveAnswers a(yes);
           a.Step([](QWidget* w) { return w->objectName() == "SaveDialog1"; },
                  [&](QWidget* w) { testutil::PasteFileName(w, folder + "/" + typed); });
           return a.Run([&] { (dlg.get()->*item)->trigger(); });
         }});
  }
  doors.push_back({.program = "Lintrop",
                   .command = "Print > Print Setup (Print to File), then Print > Landscape",
                   .driver = "menu items, the print set-up with the path typed, boxes",
                   .name = "chart.pdf",
                   .save = [=](const std::string& folder, const std::string& typed, bool yes) {
                     auto dlg = lintrop();
                     SaveAnswers a(yes);
                     a.Step([](QWidget* w) { return w->objectName() == "PrinterSetupDialog1"; },
                            [&](QWidget* w) { testutil::AnswerPrintToFile(w, folder + "/" + typed); });
                     return a.Run([&] {
                       dlg->PrintSetup->trigger();
                       // printed once the set-up names the file
                       if (dlg->Printer->outputFileName().endsWith(QString::fromStdString("/" + typed)))
                         dlg->Landscape1->trigger();
                     });
                   }});
  doors.push_back({.program = "Lintrop",
                   .command = "Help > About > Diagnostics > Save",
                   .driver = "menu item, the about box's button, the report's Save, save dialog, boxes",
                   .name = "diag.txt",
                   .save = [=](const std::string& folder, const std::string& typed, bool yes) {
                     auto dlg = lintrop();
                     SaveAnswers a(yes);
                     testutil::DiagnosticsSaveSteps(a, folder + "/" + typed);
                     return a.Run([&] { dlg->About1->trigger(); });
                   }});
  testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
}

}  // namespace

}  // namespace KX_TEST_FILE
