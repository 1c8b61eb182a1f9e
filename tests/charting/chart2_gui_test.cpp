#include "charting/chart2_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QtCharts/QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "charting/chartedit_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "foundations/msgsink.h"
#include "hardata/commapnt.h"
#include "hardata/simtab.h"
#include "support/testutil.h"

namespace kx {
namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char arg0_[20] = "chart2_gui_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQtEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs f on the next modal dialog once it is up.
void WhenModal(std::function<void(QWidget*)> f, int tries = 200) {
  QTimer::singleShot(20, [f, tries] {
    QWidget* w = QApplication::activeModalWidget();
    if (w != nullptr) {
      f(w);
    } else if (tries > 0) {
      WhenModal(f, tries - 1);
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
    ::mkdir(root_.File("rt").c_str(), 0700);
    setenv("ZKKEEP", root_.File("keep").c_str(), 1);
    setenv("ZKTEMP", root_.File("temp").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.File("rt").c_str(), 1);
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
  EXPECT_EQ(dlg_->Stack->currentWidget(), static_cast<QWidget*>(dlg_->ChartView));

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
            "Program Error:\r\nrow 1 has 3 strings\r\nbut row 2 has 2 strings[PasteStringMatrix]PasteSimTab");
  EXPECT_EQ(msgs_[1].helpContext, 779830);
  EXPECT_TRUE(dlg_->ErrText.empty());
  EXPECT_EQ(Table(), before);

  // only empty lines: a table of no categories
  Paste("\r\n\r\n");
  ASSERT_EQ(msgs_.size(), 3u);
  EXPECT_EQ(msgs_[2].text,
            "Lintrop Size Mismatch:\r\nExisting series: 5 categories\r\nIncoming series: 0 categories");
}

TEST_F(ChartDlgTest, EmptyTextOnAnEmptyChart) {
  Create();
  Paste("\r\n\r\n");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Program Error:\r\nAddTab should not be null[AppendSimTabUnder]");
  EXPECT_TRUE(SimTabIsEmpty(dlg_->Tab));
}

TEST_F(ChartDlgTest, NamesOnlyTablePassesTheSizeCheck) {
  Create();
  Paste("a\r\nb\r\n");
  EXPECT_EQ(dlg_->Tab.NCol, 0);
  Paste(" \tc\r\ns\t1\r\n");
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Program Error:\r\nNColNew<>NColOld[AppendSimTabUnder]");
}

TEST_F(ChartDlgTest, FourChartTypes) {
  Create();
  dlg_->CatLabel = "Sectors";
  dlg_->ValueLabel = "% change|real";
  dlg_->LegendCheckBox->setChecked(true);
  Paste(kTable53);
  QChart* c = dlg_->Chart;
  auto rebuilt = [&] { c = dlg_->Chart; };

  // vertical bars (the default)
  ASSERT_EQ(c->series().size(), 1);
  auto* vb = qobject_cast<QBarSeries*>(c->series()[0]);
  ASSERT_NE(vb, nullptr);
  ASSERT_EQ(vb->count(), 3);
  EXPECT_EQ(vb->barSets()[2]->label(), "s3");
  EXPECT_DOUBLE_EQ(vb->barSets()[1]->at(1), 7.0);
  EXPECT_DOUBLE_EQ(vb->barWidth(), 0.85);
  auto* left = qobject_cast<QValueAxis*>(c->axes(Qt::Vertical)[0]);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->titleText(), "% change\nreal");
  EXPECT_DOUBLE_EQ(left->tickInterval(), 2.5);  // -3 .. 50
  auto* bottom = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Horizontal)[0]);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->categories(), QStringList({"c1", "c2", "c3", "c4", "c5"}));
  EXPECT_EQ(bottom->titleText(), "Sectors");
  EXPECT_EQ(bottom->labelsAngle(), -90);
  EXPECT_TRUE(c->legend()->isVisible());
  EXPECT_TRUE(dlg_->GradBarCheckBox->isEnabled());
  EXPECT_FALSE(dlg_->LineWidthSpinEdit->isEnabled());
  Picture("lintrop_vertical_bars");

  // mono, 3D, gradient: patterns and the narrower bars
  dlg_->ColoredCheckBox->setChecked(false);
  dlg_->CheckBox3D->setChecked(true);
  dlg_->ClickSomeThing();
  rebuilt();
  vb = qobject_cast<QBarSeries*>(c->series()[0]);
  EXPECT_DOUBLE_EQ(vb->barWidth(), 0.65);
  EXPECT_EQ(vb->barSets()[0]->brush().style(), Qt::TexturePattern);  // r=1: horizontal hatch
  EXPECT_EQ(vb->barSets()[0]->pen().color(), dlg_->LineColor());
  dlg_->ColoredCheckBox->setChecked(true);
  dlg_->CheckBox3D->setChecked(false);

  // horizontal bars: categories on the left
  dlg_->SeriesTypeButtons->button(kHorizBars)->click();
  ASSERT_EQ(dlg_->SeriesType, kHorizBars);
  rebuilt();
  ASSERT_NE(qobject_cast<QHorizontalBarSeries*>(c->series()[0]), nullptr);
  auto* hleft = qobject_cast<QBarCategoryAxis*>(c->axes(Qt::Vertical)[0]);
  ASSERT_NE(hleft, nullptr);
  EXPECT_EQ(hleft->titleText(), "Sectors");
  EXPECT_EQ(c->axes(Qt::Horizontal)[0]->titleText(), "% change\nreal");
  Picture("lintrop_horizontal_bars");

  // lines, mono with points: one marker shape per series
  dlg_->SeriesTypeButtons->button(kLines)->click();
  dlg_->PointsCheckBox->setChecked(true);
  dlg_->ColoredCheckBox->setChecked(false);
  dlg_->LineWidthSpinEdit->setValue(3);
  rebuilt();
  ASSERT_EQ(c->series().size(), 3);
  auto* l1 = qobject_cast<QLineSeries*>(c->series()[0]);
  auto* l2 = qobject_cast<QLineSeries*>(c->series()[1]);
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(l1->name(), "s1");
  EXPECT_EQ(l1->count(), 5);
  EXPECT_EQ(l1->pen().width(), 3);
  EXPECT_EQ(l1->color(), dlg_->LineColor());
  EXPECT_FALSE(l1->lightMarker().isNull());
  EXPECT_NE(l1->lightMarker(), l2->lightMarker());
  EXPECT_TRUE(dlg_->LineWidthSpinEdit->isEnabled());
  EXPECT_FALSE(dlg_->GradBarCheckBox->isEnabled());
  Picture("lintrop_lines");
  emit l2->clicked(l2->at(2));  // a click on a series tips its name
  ASSERT_NE(dlg_->TipPanel, nullptr);
  EXPECT_EQ(dlg_->TipPanel->text(), "s2");
  dlg_->ColoredCheckBox->setChecked(true);

  // X-Y with three series: warned, series 2 against series 1
  dlg_->SeriesTypeButtons->button(kXYScatter)->click();
  rebuilt();
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].kind, MsgKind::Warning);
  EXPECT_EQ(msgs_[0].text, "Only the first 2 series will be used for X-Y scatterplot");
  ASSERT_EQ(c->series().size(), 1);
  auto* xy = qobject_cast<QScatterSeries*>(c->series()[0]);
  ASSERT_NE(xy, nullptr);
  ASSERT_EQ(xy->count(), 5);
  EXPECT_EQ(xy->at(1), QPointF(2, 7));
  EXPECT_FALSE(c->legend()->isVisible());
  EXPECT_EQ(c->axes(Qt::Horizontal)[0]->titleText(), "s1");
  EXPECT_EQ(c->axes(Qt::Vertical)[0]->titleText(), "s2");
  ASSERT_EQ(dlg_->PointLabels.size(), 5u);  // the Legend box shows the point labels
  EXPECT_EQ(dlg_->PointLabels[2]->text(), "c3");
  Picture("lintrop_xy_scatter");
  emit xy->clicked(xy->at(2));  // an X-Y point tips its category
  ASSERT_NE(dlg_->TipPanel, nullptr);
  EXPECT_EQ(dlg_->TipPanel->text(), "c3");
  // the next change of the table returns to lines
  ASSERT_TRUE(dlg_->SimTabToChart());
  EXPECT_EQ(dlg_->SeriesType, kLines);
  EXPECT_TRUE(dlg_->SeriesTypeButtons->button(kLines)->isChecked());

  // an upright left title is a text item of its own
  dlg_->RotLeftLab = false;
  dlg_->BuildChart();
  rebuilt();
  EXPECT_EQ(c->axes(Qt::Vertical)[0]->titleText(), "");
  ASSERT_NE(dlg_->LeftTitleItem, nullptr);
  EXPECT_EQ(dlg_->LeftTitleItem->text(), "% change\nreal");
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
  EXPECT_TRUE(dlg_->Chart->series().isEmpty());
  auto* left = qobject_cast<QValueAxis*>(dlg_->Chart->axes(Qt::Vertical)[0]);
  ASSERT_NE(left, nullptr);
  EXPECT_DOUBLE_EQ(left->tickInterval(), 0.25);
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
  EXPECT_TRUE(dlg_->Chart->series().isEmpty());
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

TEST_F(ChartDlgTest, TransposeAndNumbersView) {
  Create();
  Paste(" \ta\tb\tc\r\nx\t1\t2\t3\r\ny\t4\t5\t6\r\n");
  dlg_->TransposeBtn->click();
  EXPECT_EQ(Table(), " \tx\ty\r\na\t1\t4\r\nb\t2\t5\r\nc\t3\t6\r\n");
  EXPECT_EQ(dlg_->Data.NSeries, 3);
  EXPECT_EQ(dlg_->SeriesCountLabel->text(), "3 series");

  dlg_->Toggle1->trigger();
  EXPECT_TRUE(dlg_->NumbersShown);
  EXPECT_EQ(dlg_->Toggle1->text(), "&Chart");
  EXPECT_EQ(dlg_->Stack->currentWidget(), static_cast<QWidget*>(dlg_->StringGrid1));
  QAbstractItemModel* m = dlg_->StringGrid1->model();
  ASSERT_EQ(m->rowCount(), 4);
  ASSERT_EQ(m->columnCount(), 3);
  EXPECT_EQ(m->index(3, 2).data().toString(), "6");
  EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_GT(dlg_->StringGrid1->columnWidth(0), dlg_->GridPad);
  Picture("lintrop_numbers");
  dlg_->Toggle1->trigger();
  EXPECT_EQ(dlg_->Toggle1->text(), "&Numbers");
  EXPECT_EQ(dlg_->Stack->currentWidget(), static_cast<QWidget*>(dlg_->ChartView));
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
                                            "&Save to file", "&Paste in (import) numbers"}));
  EXPECT_EQ(captions("Save1"), QStringList({"as &Bitmap", "as &SVG (metafile)"}));
  EXPECT_EQ(captions("Help1"), QStringList({"&Contents", "What's &New", "&About"}));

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
    name->setText("picture.png");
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
    name->setText("vector");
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
  dlg_->Printer.setOutputFormat(QPrinter::PdfFormat);
  dlg_->Printer.setOutputFileName(QString::fromStdString(out.File("land.pdf")));
  dlg_->Landscape1->trigger();
  const QSizeF land = PdfPageSize(ReadAll(out.File("land.pdf")));
  ASSERT_TRUE(land.isValid());
  EXPECT_GT(land.width(), land.height());
  dlg_->Printer.setOutputFileName(QString::fromStdString(out.File("port.pdf")));
  dlg_->Portrait1->trigger();
  const QSizeF port = PdfPageSize(ReadAll(out.File("port.pdf")));
  ASSERT_TRUE(port.isValid());
  EXPECT_LT(port.width(), port.height());
}

TEST_F(ChartDlgTest, FontLimitsTipsAndLabels) {
  Create();
  Paste(kTable53);
  ASSERT_EQ(dlg_->FontSize, 9);
  // sizes 4 to 18 for a size of 9, held after the choice
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QFontDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currentFont().pointSize(), 9);
    QFont f = d->currentFont();
    f.setPointSize(40);
    d->setCurrentFont(f);
    d->accept();
  });
  dlg_->Font1Click();
  EXPECT_EQ(dlg_->FontSize, 18);
  QFont small;
  small.setPointSize(2);
  dlg_->FontSize = 9;
  dlg_->ApplyChosenFont(small);
  EXPECT_EQ(dlg_->FontSize, 4);
  WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  dlg_->Font1Click();
  EXPECT_EQ(dlg_->FontSize, 4);

  // a tip, replaced by the next one, gone after a second
  dlg_->ChartClickSeries("s1", QPoint(10, 10));
  QLabel* first = dlg_->TipPanel;
  ASSERT_NE(first, nullptr);
  dlg_->ChartClickSeries("series two", QPoint(30, 40));
  ASSERT_NE(dlg_->TipPanel, nullptr);
  EXPECT_EQ(dlg_->TipPanel->text(), "series two");
  EXPECT_EQ(dlg_->TipPanel->pos(), QPoint(30, 40));
  EXPECT_EQ(dlg_->findChildren<QLabel*>("TipPanel").size(), 1);
  QTest::qWait(1300);
  EXPECT_EQ(dlg_->TipPanel, nullptr);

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
  EXPECT_EQ(dlg_->Chart->axes(Qt::Horizontal)[0]->titleText(), "Regions");
  EXPECT_EQ(dlg_->Chart->axes(Qt::Horizontal)[0]->labelsAngle(), 0);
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
}  // namespace kx

namespace kx {
namespace {

TEST_F(ChartDlgTest, LargeTableIsCappedButShownWhole) {
  Create();
  std::string text = "corner";
  for (int k = 1; k <= 700; ++k) text += "\tc" + std::to_string(k);
  text += "\r\n";
  for (int j = 1; j <= 1000; ++j) {
    text += "s" + std::to_string(j);
    for (int k = 1; k <= 700; ++k) text += "\t" + std::to_string((j + k) % 97);
    text += "\r\n";
  }
  // as lines: 540000 bars take Qt Charts well over a minute
  dlg_->SeriesTypeButtons->button(kLines)->click();
  Paste(text);
  EXPECT_EQ(dlg_->Data.NSeries, 900);
  EXPECT_EQ(dlg_->Data.NCategories, 600);
  EXPECT_EQ(dlg_->Chart->series().size(), 900);
  EXPECT_EQ(dlg_->StringGrid1->model()->rowCount(), 1001);
  EXPECT_EQ(dlg_->StringGrid1->model()->columnCount(), 701);
  EXPECT_EQ(dlg_->StringGrid1->model()->index(1000, 700).data().toString(), "51");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST_F(ChartDlgTest, ColoursAndTheChartEditor) {
  Create();
  Paste(kTable53);
  const QColor bk = dlg_->BkColor(), line = dlg_->LineColor();
  QTest::mouseClick(dlg_->SwitchLabel, Qt::LeftButton);
  EXPECT_EQ(dlg_->BkColor(), line);
  EXPECT_EQ(dlg_->LineColor(), bk);
  EXPECT_EQ(dlg_->Chart->backgroundBrush().color(), line);

  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setCurrentColor(QColor(255, 0, 0));
    d->accept();
  });
  QTest::mouseClick(dlg_->BkColorPanel, Qt::LeftButton);
  EXPECT_EQ(dlg_->BkColor(), QColor(255, 0, 0));
  EXPECT_EQ(dlg_->Chart->backgroundBrush().color(), QColor(255, 0, 0));

  // the editor's changes last until the next build
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<TChartEditForm*>(w);
    ASSERT_NE(d, nullptr);
    d->TitleEdit->setText("Edited");
    d->MinEdit->setValue(-10);
    d->MaxEdit->setValue(60);
    d->LegendBox->setCurrentIndex(3);
    d->Apply();
    d->accept();
  });
  QTest::mousePress(dlg_->AAPBtn, Qt::LeftButton);
  QTest::mouseRelease(dlg_->AAPBtn, Qt::LeftButton);
  EXPECT_EQ(dlg_->Chart->title(), "Edited");
  auto* val = qobject_cast<QValueAxis*>(dlg_->Chart->axes(Qt::Vertical)[0]);
  ASSERT_NE(val, nullptr);
  EXPECT_DOUBLE_EQ(val->min(), -10);
  EXPECT_EQ(dlg_->Chart->legend()->alignment(), Qt::AlignBottom);
  dlg_->ClickSomeThing();
  EXPECT_EQ(dlg_->Chart->title(), "");
}

}  // namespace
}  // namespace kx
