// Help asked by F1 from the boxes and dialogs that have a Help button, on a
// display with a window manager (openbox) of the run's screen size
// (--screen WIDTHxHEIGHT): once both windows have settled where the window
// manager put them, the help window's frame, title bar included, lies over
// none of the asker's controls (nor any of the asker where the screen holds
// both), the help is at least a readable page and is whole on the screen. The askers run in this process, so that their
// controls are known where the window manager shows them; each row's screen
// is kept as a picture.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundations/helpwin_gui.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "foundations/screenfit_gui.h"
#include "frontend/mainform.h"
#include "hardata/usehtmlhelp.h"
#include "support/desktop.h"
#include "support/onmodal.h"
#include "support/testutil.h"
#include "analysis/accsum_gui.h"
#include "analysis/andectype_gui.h"
#include "analysis/antoggle_gui.h"
#include "analysis/condval_gui.h"
#include "charting/chtdeldlg_gui.h"
#include "charting/labeldlg_gui.h"
#include "editor/findrepl_gui.h"
#include "editor/gotoline_gui.h"
#include "editor/prntdlg_gui.h"
#include "viewer/options1_gui.h"
#include "viewer/orvane1_gui.h"
#include "viewer/orvanemain_gui.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testutil::Desktop;
using testutil::ScreenRect;
using testutil::TempFolder;

std::string gScreen = "1024x768";
const std::string kHelpSample = std::string(KX_SOURCE_DIR) + "/samples/";
Desktop* gDesk = nullptr;

std::string Id(QWidget* w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%08lx", static_cast<unsigned long>(w->winId()));
  return buf;
}

QRect Q(const ScreenRect& r) { return {r.x, r.y, r.width, r.height}; }

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// What a user works in the window, each where it lies on the screen: the
// window's inside as the window manager placed it, the control where the
// window lays it out.
std::vector<std::pair<std::string, QRect>> Controls(QWidget* window) {
  const QRect inside = Q(gDesk->Rect(Id(window)));
  std::vector<std::pair<std::string, QRect>> out;
  for (QWidget* c : window->findChildren<QWidget*>()) {
    if (c->window() != window || !c->isVisibleTo(window)) continue;
    const auto* button = qobject_cast<QAbstractButton*>(c);
    if (button == nullptr && qobject_cast<QComboBox*>(c) == nullptr && qobject_cast<QLineEdit*>(c) == nullptr &&
        qobject_cast<QAbstractSpinBox*>(c) == nullptr && qobject_cast<QAbstractSlider*>(c) == nullptr &&
        qobject_cast<QAbstractItemView*>(c) == nullptr)
      continue;
    const QString name = button != nullptr ? button->text().remove(QLatin1Char('&')) : c->objectName();
    out.emplace_back(std::string(c->metaObject()->className()) + " " + name.toStdString(),
                     QRect(inside.topLeft() + c->mapTo(window, QPoint(0, 0)), c->size()));
  }
  return out;
}

// Both windows where the window manager put them, their frames told, and
// no second placing of the help still to come.
bool Settled(QWidget* asker, QWidget* help) {
  return FrameKnown(asker) && FrameKnown(help) &&
         help->findChild<QObject*>(QStringLiteral("FramesSettle"), Qt::FindDirectChildrenOnly) == nullptr &&
         help->geometry() == Q(gDesk->Rect(Id(help))) && asker->geometry() == Q(gDesk->Rect(Id(asker)));
}

// The window brought to the front as a click on its taskbar button does
// (the window manager may refuse a program's own ask for the focus).
void TakeToTheFront(QWidget* w) { gDesk->Run({"wmctrl", "-i", "-a", Id(w)}); }

bool InFront(QWidget* w) {
  return testutil::WaitUntil([w] {
    if (!w->isActiveWindow() && FrameKnown(w)) TakeToTheFront(w);
    return w->isActiveWindow();
  });
}

void Picture(const std::string& row) {
  const testutil::ScreenShot shot = gDesk->Screen();
  ASSERT_TRUE(shot.Ok());
  QImage img(shot.Width(), shot.Height(), QImage::Format_RGB32);
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) img.setPixel(x, y, 0xff000000U | shot.Pixel(x, y));
  const std::string folder = std::string(KX_BINARY_DIR) + "/pictures";
  fs::create_directories(folder);
  const std::string file = folder + "/" + testutil::ShotName("helpcontrols_" + gScreen + "_" + row + ".png");
  EXPECT_TRUE(img.save(QString::fromStdString(file))) << file;
}

struct Row {
  std::string name;
  std::string book;  // the help file the asker's program has
  // Brings the asker up and returns once it is answered.
  std::function<void()> ask;
};

// While the row's asker is up: F1 in it, as a user presses it; then the
// help's frame against the asker's controls once both have settled; then the
// asker answered.
void HelpFromIt(const Row& row) {
  SCOPED_TRACE(row.name + " on " + gScreen);
  SetApplicationHelpFile(row.book);
  int step = 0;
  bool checked = false;
  QPointer<QWidget> asker;
  QElapsedTimer since;
  since.start();
  QTimer drive;
  drive.setInterval(50);
  QObject::connect(&drive, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (since.elapsed() > testutil::kRunWaitMs) {
      ADD_FAILURE() << "no help beside a settled asker at step " << step;
      step = 2;
      if (modal != nullptr) QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
      return;
    }
    if (step == 0) {
      if (modal == nullptr || !modal->isVisible() || !FrameKnown(modal) || HelpButtonOf(modal) == nullptr) return;
      asker = modal;
      if (!modal->isActiveWindow()) {
        TakeToTheFront(modal);
        return;
      }
      gDesk->Keys({"F1"});
      step = 1;
      return;
    }
    if (step != 1 || asker.isNull()) return;
    THelpWindow* help = TheHelpWindow();
    if (help == nullptr || !help->isVisible() || !asker->isVisible() || !Settled(asker, help)) return;
    const QRect frame = Q(gDesk->FrameRect(Id(help)));
    const QRect inside = Q(gDesk->Rect(Id(help)));
    const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
    std::vector<std::string> covered;
    for (const auto& [name, at] : Controls(asker))
      if (frame.intersects(at)) covered.push_back(name + " at " + Text(at));
    // where the screen holds both, the help lies over no part of the asker
    const QRect askerFrame = Q(gDesk->FrameRect(Id(asker)));
    const QSize least = help->minimumSize() + (frame.size() - inside.size());
    if ((askerFrame.width() + least.width() <= screen.width() ||
         askerFrame.height() + least.height() <= screen.height()) &&
        frame.intersects(askerFrame))
      covered.push_back("the asker's frame at " + Text(askerFrame));
    const bool readable = inside.width() >= kReadableHelpSide && inside.height() >= kReadableHelpSide;
    // what is checked holds, or is given the wait to come to hold
    if ((!covered.empty() || !readable || !screen.contains(frame)) && since.elapsed() < testutil::kWaitMs) return;
    EXPECT_TRUE(covered.empty()) << "the help's frame " << Text(frame) << " lies over "
                                 << ::testing::PrintToString(covered);
    EXPECT_TRUE(readable) << "the help is " << inside.width() << "x" << inside.height();
    EXPECT_TRUE(screen.contains(frame)) << "the help's frame " << Text(frame) << " runs off the screen";
    Picture(row.name);
    checked = true;
    step = 2;
    QMetaObject::invokeMethod(asker, "reject", Qt::QueuedConnection);
  });
  drive.start();
  row.ask();
  drive.stop();
  EXPECT_TRUE(checked);
  // the next row places a help window of its own
  if (THelpWindow* h = TheHelpWindow()) {
    h->close();
    delete h;
  }
}

// The viewer's window on a copy of the sample, in front, and `ask` over it.
void OverTheViewer(const std::function<void(TOrvaneForm&)>& ask) {
  TempFolder keep{"keep"};
  TempFolder work{"opts"};
  ::setenv("ZKKEEP", keep.Path().c_str(), 1);
  for (const char* n : {"demo.sl4", "demo.slc"}) fs::copy_file(kHelpSample + n, work.File(n));
  int code = 0;
  std::unique_ptr<TOrvaneForm> form = OpenOrvaneWindow("#" + work.File("demo.sl4"), code);
  ASSERT_NE(form, nullptr) << code;
  ASSERT_TRUE(InFront(form.get()));
  ask(*form);
  form->close();
}

// A dialog of the suite, waited on as its program waits on it.
template <class Make>
std::function<void()> Dialog(Make make) {
  return [make] {
    std::unique_ptr<QDialog> d = make();
    d->exec();
  };
}

// The askers: Morlane's warning as it starts from a folder of a long name (no
// window of its own yet); a box with Help over a program's main window (the
// viewer's), as Dravik, the editor and Lintrop show theirs; the viewer's
// File > Options, the widest dialog with a Help button; and each further
// dialog with a Help button, of the editor, the analysis window and Lintrop.
std::vector<Row> Askers() {
  const std::string apps = std::string(KX_BINARY_DIR) + "/apps/";
  const std::string dravik = apps + "dravik/";
  return {
      {"MorlaneStartBoxForALongFolderName", std::string(KX_BINARY_DIR) + "/morlane-home/morlane.chm",
       [] {
         StartupProblem("Morlane directory name is too long:", "/home/reviewer/models/kaldrex/morlane",
                        "Please rename the directory or install somewhere else !", false);
       }},
      {"ABoxOverAMainWindow", apps + "orvane/dravorva.chm",
       [] {
         OverTheViewer([](TOrvaneForm&) {
           ShowMsg(MsgKind::Error,
                   "The file that was asked for is not there, or cannot be read.\r\n"
                   "Check its name and folder.\r\nClick Help for more information.",
                   true, 10023);
         });
       }},
      {"ViewerFileOptions", apps + "orvane/dravorva.chm",
       [] {
         OverTheViewer([](TOrvaneForm& form) {
           TOptionsDlgOrvane d(&form);
           d.exec();
         });
       }},
      {"EditorFind", dravik + "dravquil.chm", Dialog([] {
         static bool loop = false;
         return std::make_unique<TEdFindDlg>(nullptr, &loop);
       })},
      {"EditorReplace", dravik + "dravquil.chm", Dialog([] { return std::make_unique<TEdReplDlg>(nullptr); })},
      {"EditorGoToLine", dravik + "dravquil.chm", Dialog([] {
         auto d = std::make_unique<TGoToLineForm>();
         d->HelpContext = 88888892;
         return d;
       })},
      {"EditorPrint", dravik + "dravquil.chm", Dialog([] {
         auto d = std::make_unique<TPrntDlgQuillet>();
         d->HelpContext = 88888889;
         return d;
       })},
      {"AnalysisConditionValue", dravik + "dravik.chm",
       Dialog([] { return std::make_unique<TCondValF>(nullptr, 8133, 0.0f); })},
      {"AnalysisDecompositionType", dravik + "dravik.chm", Dialog([] { return std::make_unique<TDecTypeF>(); })},
      {"AnalysisToggle", dravik + "dravik.chm", Dialog([] { return std::make_unique<TToggleF>(); })},
      {"AnalysisAccuracySummary", dravik + "dravik.chm",
       Dialog([] { return std::make_unique<TAccSummaryDlg>(nullptr, TAccSumRec{}); })},
      {"LintropAxisLabels", apps + "lintrop/lintrop.chm", Dialog([] { return std::make_unique<TLabelDlg>(nullptr); })},
      {"LintropDeleteSeries", apps + "lintrop/lintrop.chm", Dialog([] {
         auto d = std::make_unique<TChtDelDlg>(nullptr, 2);
         d->setWindowTitle("Delete Series");
         return d;
       })},
  };
}

std::vector<std::string> AskerNames() {
  std::vector<std::string> names;
  for (const Row& r : Askers()) names.emplace_back(r.name);
  return names;
}

class HelpControls : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (gDesk == nullptr || !gDesk->Ok()) GTEST_SKIP() << "no Xvfb with openbox, wmctrl and xdotool";
  }
};

TEST_P(HelpControls, HelpCoversNoneOfTheAskersControls) {
  for (const Row& r : Askers())
    if (r.name == GetParam()) HelpFromIt(r);
}

INSTANTIATE_TEST_SUITE_P(Askers, HelpControls, ::testing::ValuesIn(AskerNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kx

// The run's desktop is made before the application, which opens it; a
// listing of the tests needs neither.
int main(int argc, char** argv) {
  std::vector<char*> args;
  bool listing = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--screen" && i + 1 < argc) {
      kx::gScreen = argv[++i];
      continue;
    }
    listing = listing || a.rfind("--gtest_list_tests", 0) == 0;
    args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  ::testing::InitGoogleTest(&n, args.data());
  if (listing) return RUN_ALL_TESTS();
  int w = 1024, h = 768;
  std::sscanf(kx::gScreen.c_str(), "%dx%d", &w, &h);
  kx::testutil::TempFolder frames("screen");
  kx::testutil::Desktop desk(w, h, frames.Path());
  if (!desk.Ok()) return RUN_ALL_TESTS();
  // the window manager through its start (the work area is told last), so
  // that it manages the first window the program maps
  kx::testutil::PollUntil(
      [&desk] { return desk.Run({"xprop", "-root", "_NET_WORKAREA"}).find('=') != std::string::npos; });
  kx::gDesk = &desk;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  kx::InstallWindowPlacement();
  kx::InstallQtMessageSink();
  const int rc = RUN_ALL_TESTS();
  kx::gDesk = nullptr;
  return rc;
}
