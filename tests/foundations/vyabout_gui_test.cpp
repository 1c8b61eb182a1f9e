/*
 * Drives the About box as a user would, with real clicks on its icon, name, links and buttons, and
 * checks what it shows and sets off. Fill gives the box its contents before it is shown. Web
 * pages, help, the diagnostics run and the clock go through replaceable hooks, so the tests record
 * calls instead of opening anything. Animations run on timers, so these tests have to let the
 * event loop run until Animating turns false.
 */
#include "foundations/vyabout_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <filesystem>
#include <memory>

#include "foundations/msgsink.h"
#include "foundations/vydiag_gui.h"
#include "foundations/vyutil.h"
#include "support/fitcheck.h"
#include "support/onmodal.h"
#include "support/testutil.h"
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Built on each call rather than held as a global, because a QPixmap needs the application object
// to exist first.
QIcon TestIcon() {
  QPixmap p(32, 32);
  p.fill(Qt::darkGreen);
  return QIcon(p);
}

class AboutBoxTest : public ::testing::Test {
 protected:
  // The hook holds a pointer to this fixture, so the former opener must be back before the fixture
  // is destroyed.
  void TearDown() override { SetShellOpener(prevOpener_); }
  std::vector<std::string> opened_;
  // Installing the hook in the initializer puts it in place before the test body runs. It comes
  // after opened_ in the class because members are built in that order and the hook writes to
  // opened_.
  ShellOpener prevOpener_ = SetShellOpener([this](const std::string& s) {
    opened_.push_back(s);
    return true;
  });
};

TEST_F(AboutBoxTest, FilledBoxShowsNameVersionFileAndHelpOnlyWithAContext) {
  TvyAboutBox box;
  box.Fill(TestIcon(), "Dravik", "/tmp/t", true, 0, nullptr, "", "/k", 2.94);
  box.show();
  EXPECT_EQ(box.windowTitle(), " About Dravik");
  // The box's own size, widened where the program's path needs it, and
  // taller by a line for each further line the path then takes, which
  // depends on where the program lies: here the test program's own path.
  const int pathLines = static_cast<int>(box.FileLabel->text().count(QLatin1Char('\n'))) + 1;
  // With a line spacing of 17 pixels, for example, a path on three lines gives 218 + 2 * 17 = 252.
  EXPECT_EQ(box.height(), 218 + (pathLines - 1) * QFontMetrics(box.FileLabel->font()).lineSpacing());
  EXPECT_GE(box.width(), 301);
  EXPECT_LE(box.frameGeometry().width(), box.screen()->availableGeometry().width());
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  // The box shows the path in lower case, so the expected one is lowered too. The cast matters for
  // bytes above 127, since tolower is undefined for negative values other than EOF.
  for (char& ch : program) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Where the breaks fall depends on the path, so they are taken out before comparing. text()
  // returns a copy, so the label itself keeps them.
  EXPECT_EQ(box.FileLabel->text().remove(QLatin1Char('\n')).toStdString(), "File: " + program);
  EXPECT_EQ(box.ProductName->text(), "Dravik");
  EXPECT_EQ(box.ProductName->font().pixelSize(), 31);
  EXPECT_TRUE(box.ProductName->font().bold());
  EXPECT_EQ(box.Version->text().toStdString(), "Version 2.94,  " + AboutBuildDate());
  EXPECT_TRUE(box.FileLabel->text().startsWith("File: /"));
  // Skips the six characters of "File: ", whose capital would spoil the comparison.
  EXPECT_EQ(box.FileLabel->text().mid(6), box.FileLabel->text().mid(6).toLower());
  EXPECT_EQ(box.LinkLabel->text(), "the KALDREX developers");
  EXPECT_TRUE(box.LinkLabel->font().underline());
  EXPECT_EQ(box.LinkLabel->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_FALSE(box.HelpBtn->isVisible());
  box.grab().save(QString(KX_BINARY_DIR) + "/aboutbox.png");
  EXPECT_EQ(fitcheck::Misfits(&box), std::vector<std::string>{});
  // A path that fits the file line: the box's own size.
  box.ShowProgramPath("/opt/kaldrex/dravik");
  EXPECT_EQ(box.FileLabel->text(), "File: /opt/kaldrex/dravik");
  // The box goes back to its base size here: ShowProgramPath also has to undo what a longer path
  // had stretched.
  EXPECT_EQ(box.height(), 218);
  EXPECT_EQ(box.width(), 301);
  EXPECT_EQ(fitcheck::Misfits(&box), std::vector<std::string>{});

  box.LinkClick();
  // The fourth argument of Fill chooses the link: true gives the developers' text and page, false
  // the author's, as the second box shows.
  EXPECT_EQ(opened_, std::vector<std::string>{kDevelopersPage});

  TvyAboutBox withHelp;
  withHelp.Fill(TestIcon(), "The Lintrop", "", false, 443272, nullptr, "", "", 1.5);
  withHelp.show();
  // The help context decides this: 0 hid the button above, while 443272 shows it and is the number
  // handed to the help sink.
  EXPECT_TRUE(withHelp.HelpBtn->isVisible());
  EXPECT_NE(withHelp.LinkLabel->text(), "the KALDREX developers");
  std::vector<int> help;
  HelpSink prev = SetHelpSink([&](int c) { help.push_back(c); });
  QTest::mouseClick(withHelp.HelpBtn, Qt::LeftButton);
  // The sink writes to the local list help, so it must be taken out again before the test ends.
  SetHelpSink(prev);
  EXPECT_EQ(help, std::vector<int>{443272});
  withHelp.LinkClick();
  EXPECT_EQ(opened_.back(), kAuthorPage);
}

// A program path far wider than the screen keeps the box on the screen and
// shows the path whole over more lines, above the buttons.
TEST_F(AboutBoxTest, AVeryLongProgramPathWrapsWithinTheScreen) {
  std::string path;
  while (path.size() < 334) path += "/model_runs_of_the_trade_study";
  // The piece is 30 characters long, so the loop stops at 360 and the path is cut to exactly 334.
  path.resize(334);
  TvyAboutBox box;
  box.Fill(TestIcon(), "Dravik", "/tmp/t", true, 443272, nullptr, "", "/k", 2.94);
  box.ShowProgramPath(path);
  // Putting the box in the corner leaves its size as the thing the containment check tests.
  box.move(0, 0);
  box.show();
  const QRect area = box.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(box.frameGeometry())) << box.frameGeometry().width() << " in " << area.width();
  QString shown = box.FileLabel->text();
  // At least one break proves that the path was wrapped; the comparison below proves that nothing
  // was shortened to fit.
  EXPECT_GT(shown.count(QLatin1Char('\n')), 0);
  shown.remove(QLatin1Char('\n'));
  EXPECT_EQ(shown.toStdString(), "File: " + path);
  EXPECT_GE(box.OKButton->y(), box.FileLabel->parentWidget()->geometry().bottom());
  box.grab().save(QString(KX_BINARY_DIR) + "/aboutbox_long_path.png");
  EXPECT_EQ(fitcheck::Misfits(&box), std::vector<std::string>{});
}

TEST_F(AboutBoxTest, DiagnosticsButtonSaysPleaseWaitWhileTheReportRuns) {
  // Points the registry setting at a folder of the test's own, which keeps a user's settings out
  // of the report.
  testutil::TempFolder reg{"reg"};
  ::setenv("KALDREX_REGISTRY", reg.File("registry.ini").c_str(), 1);
  TvyAboutBox box;
  box.Fill(TestIcon(), "Morlane", "/tmp/work", false, 0, nullptr, "", "/keep", 3.53);
  std::string during, report;
  bool boldDuring = false;
  // Runs inside the click, the one moment when the waiting text can be seen. It then builds the
  // real report from the values the box passes on, so the checks below also show that those came
  // through from Fill.
  box.RunDiagnostics = [&](const std::string& n, const std::string& t, const std::string& k,
                           const std::string& i, double v) {
    during = box.DiagBtn->text().toStdString();
    boldDuring = box.DiagBtn->font().bold();
    BuildDiagnosticsReport(n, t, k, i, v, report);
  };
  QTest::mouseClick(box.DiagBtn, Qt::LeftButton);
  EXPECT_EQ(during, "Please wait");
  EXPECT_TRUE(boldDuring);
  // The click returns only after the hook has, so the button must already have its caption and
  // plain font back.
  EXPECT_EQ(box.DiagBtn->text(), "&Diagnostics");
  EXPECT_FALSE(box.DiagBtn->font().bold());
  EXPECT_NE(report.find("Program: Morlane\r\nVersion 3.53,  "), std::string::npos);
  EXPECT_NE(report.find("Program Temp Dir:      \t/tmp/work"), std::string::npos);
  EXPECT_NE(report.find("SECTION 10: INI file\r\nNo INI file"), std::string::npos);
  ::unsetenv("KALDREX_REGISTRY");
}

TEST_F(AboutBoxTest, IconShakesOnTimersAndACallersHandlerRunsInstead) {
  TvyAboutBox box;
  box.Fill(TestIcon(), "Dravik", "", true, 0, nullptr, "", "", 2.94);
  box.show();
  const QPoint home = box.ProgramIcon->pos();
  box.Clock = [] { return std::time_t{1236096300}; };  // a Tuesday: buzzes while shaking
  QTest::mouseClick(box.ProgramIcon, Qt::LeftButton);
  EXPECT_TRUE(box.Animating());  // returned at once: the window stays responsive
  // a step on the shake's timer, and more to come
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return box.ProgramIcon->pos() != home || !box.Animating(); }));
  // The wait above also ends if the shake stops, so the move and the continued animation are each
  // checked on their own.
  EXPECT_NE(box.ProgramIcon->pos(), home);
  EXPECT_TRUE(box.Animating());
  kx::testutil::WaitUntil([&] { return !box.Animating(); });
  EXPECT_FALSE(box.Animating());
  // The shake has to end exactly where it began, or repeated clicks would make the icon wander.
  EXPECT_EQ(box.ProgramIcon->pos(), home);
  EXPECT_GE(box.BeepCount(), 2);

  box.Clock = [] { return std::time_t{1236096300 + 86400}; };  // Wednesday: one pop afterwards
  // The count runs on over the life of the box, so only the difference tells what this shake
  // added.
  const int before = box.BeepCount();
  box.IconClick();
  kx::testutil::WaitUntil([&] { return !box.Animating(); });
  EXPECT_EQ(box.BeepCount(), before + 1);

  int calls = 0;
  TvyAboutBox own;
  own.Fill(TestIcon(), "Morlane", "", false, 0, [&] { ++calls; }, "", "", 3.53);
  own.show();
  QTest::mouseClick(own.ProgramIcon, Qt::LeftButton);
  // The handler given to Fill takes the click over entirely: it is called once and no shake
  // starts.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(own.Animating());
}

TEST_F(AboutBoxTest, NameTakesSixteenColoursMovingRight) {
  TvyAboutBox box;
  box.Fill(TestIcon(), "Dravik", "", true, 0, nullptr, "", "", 2.94);
  box.show();
  const int x0 = box.ProductName->x();
  QTest::mouseClick(box.ProductName, Qt::LeftButton);
  EXPECT_TRUE(box.Animating());
  kx::testutil::WaitUntil([&] { return !box.Animating(); });
  EXPECT_FALSE(box.Animating());
  // Sixteen steps of 3 pixels make 48. Unlike the icon, the name stays where it ended.
  EXPECT_EQ(box.ProductName->x(), x0 + 16 * 3);
}

TEST_F(AboutBoxTest, ShowAboutBoxIsModalAndClosesWithOK) {
  bool seen = false;
  // ShowAboutBox blocks until the box closes, so the click is queued beforehand and runs inside
  // the box's own event loop. A failed assertion leaves just this lambda, and seen then stays
  // false.
  QTimer::singleShot(0, [&] {
    auto* b = qobject_cast<TvyAboutBox*>(QApplication::activeModalWidget());
    ASSERT_NE(b, nullptr);
    seen = b->windowTitle() == " About Orvane";
    QTest::mouseClick(b->OKButton, Qt::LeftButton);
  });
  ShowAboutBox(TestIcon(), "Orvane", "", true, 567732, nullptr, "", "", 3.0);
  EXPECT_TRUE(seen);
}

}  // namespace

}  // namespace KX_TEST_FILE
