// Morlane's main window on a copy of the staged sample program folder, and
// the morlane program itself started offscreen.
#include "frontend/mainform_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainform.h"
#include "frontend/prefs.h"
#include "frontend/smallwin.h"
#include "frontend/versions.h"
#include "platform/inifile.h"
#include "support/menuwalk.h"
#include "support/onmodal.h"
#include "support/samplecopy.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// Thrown by the halt hook in place of ending the process, so that a test can catch the exit code
// and go on.
struct Halted {
  int code;
};

using SampleHome = testutil::SampleCopy;

// Collects in texts_ whatever the window would tell or ask the user, and turns a program halt into
// an exception. A test that expects a quiet start checks that texts_ is empty. Hooks and
// environment are shared by the whole process, so the destructor has to put them back.
class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() {
    // The batch runner of the staged folder; read once per process.
    ::setenv("COMSPEC", (testutil::StagedSample() + "/kxcmd").c_str(), 0);
    // An exception leaves the code that asked for the halt at once, as a real halt would; a hook
    // that returned would let it run on.
    prevHalt_ = SetHaltHook([](int code) { throw Halted{code}; });
    SetLuskSink([this](const TLuskRequest& r) { texts_.push_back(r.Text); });
    SetTempMessageSinks([this](const std::string& t, const std::string&, int) { texts_.push_back(t); },
                        [] {});
    // Remembers these variables, so that a change made during one test does not reach the next. An
    // unset variable is kept as nullopt, which differs from one that is set but empty.
    for (const char* n : {"TMP", "TEMP", "ZKTEMP", "TMPDIR"}) {
      const char* v = std::getenv(n);
      env_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  // The sinks set in the constructor capture this and must be gone before the members are
  // destroyed.
  ~MainFormTest() override {
    SetHaltHook(prevHalt_);
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
    for (const auto& [n, v] : env_) {
      if (v)
        ::setenv(n.c_str(), v->c_str(), 1);
      else
        ::unsetenv(n.c_str());
    }
  }
  // Declared before the scoped sinks, so it is destroyed after them and they never write into a
  // dead vector.
  std::vector<std::string> texts_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { texts_.push_back(r.text); }};
  ScopedAskSink ask_{[this](const AskRequest& r) {
    texts_.push_back(r.text);
    // Questions are answered with OK, so no test waits for a user.
    return static_cast<unsigned>(kMbOK);
  }};
  HaltHook prevHalt_;
  std::vector<std::pair<std::string, std::optional<std::string>>> env_;
};

// Leaves a picture in the build folder for looking at; the result of saving is not checked.
void SavePng(QWidget& w, const std::string& name) {
  w.grab().save(QString::fromStdString(std::string(KX_BINARY_DIR) + "/" + name));
}

TEST_F(MainFormTest, StartsOnTheSampleAndLoadsItsVersionsWithoutAWarning) {
  ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
  SampleHome home;
  {
    // The inner block destroys this window before the second one starts, so the second learns the
    // version from the saved preferences alone.
    TMainForm f;
    f.resize(1200, 800);
    f.show();
    // Takes the path of the program; the home folder is the one that holds it.
    f.FormCreate(home.File("morlane"));
    EXPECT_TRUE(texts_.empty()) << texts_.front();
    EXPECT_EQ(f.State.HomeDir, home.Path());
    EXPECT_EQ(f.State.VersionDir, home.File("BASIC"));
    EXPECT_EQ(f.State.MainModelName, "ULVO");
    EXPECT_TRUE(f.State.VersionWritable);
    EXPECT_GT(f.State.SolInfo.NKalVar, 0);
    // Loading a version writes this file; the program test below waits for it as the sign that
    // loading is done.
    EXPECT_TRUE(fs::exists(home.File("BASIC/devurozu.cls")));

    ASSERT_EQ(f.TabbedNotebook1->count(), 7);
    const char* captions[] = {"Title", "Morlane", "Version", "Closure", "Shocks", "Solve", "Results"};
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(f.TabbedNotebook1->tabText(i).toStdString(), captions[i]);
    EXPECT_EQ(f.TabbedNotebook1->currentIndex(), 0);
    EXPECT_EQ(f.IntroLabel1->text().toStdString(), "ULVO");
    EXPECT_FALSE(f.IntroImage->pixmap().isNull());  // the JPEG title picture
    EXPECT_TRUE(f.VersionMemo->toPlainText().startsWith(QStringLiteral("BASIC: three regions")));
    EXPECT_TRUE(f.VersionMemo->isReadOnly());
    EXPECT_FALSE(f.TextMemo->toPlainText().isEmpty());
    EXPECT_FALSE(f.Developer1->menuAction()->isVisible());
    EXPECT_TRUE(f.Sensitivity1->menuAction()->isVisible());
    // isHidden asks whether the control itself was hidden. isVisible would be false for any
    // control on a page that is not in front and would prove nothing here.
    EXPECT_TRUE(f.LoadClosureBtn->isHidden());
    EXPECT_TRUE(f.SaveShockFileButton->isHidden());
    // The array and the named member must point to the same control.
    EXPECT_EQ(f.ExoDimCombo[2], f.ExoDimCombo2);
    EXPECT_EQ(f.ShockValueEdit->maxLength(), 14);
    EXPECT_TRUE(f.ErrorLogMemo->isHidden());
    EXPECT_EQ(f.DosJobTimer->interval(), 300);
    EXPECT_FALSE(f.DosJobTimer->isActive());
    EXPECT_GT(f.State.BaseFontHeight, 0);

    // The window never gets smaller than 40 x 25 base font heights.
    f.resize(100, 100);
    // The new size may arrive only with later events, hence the wait. With a base font height of
    // 16, for example, the window must stay at least 640 by 400 although 100 by 100 was asked for.
    kx::testutil::WaitUntil([&] { return f.width() >= 40 * f.State.BaseFontHeight; });
    EXPECT_GE(f.width(), 40 * f.State.BaseFontHeight);
    EXPECT_GE(f.height(), 25 * f.State.BaseFontHeight);
    f.resize(1200, 800);
    ASSERT_TRUE(kx::testutil::EventsHandled());

    // The pages Title, Version and Solve.
    for (int page : {0, 2, 5}) {
      f.TabbedNotebook1->setCurrentIndex(page);
      ASSERT_TRUE(kx::testutil::EventsHandled());
      SavePng(f, "morlane_main_page" + std::to_string(page) + ".png");
    }

    // The second version, remembered for the next start.
    ASSERT_TRUE(LoadVersion(f.State, "trade", false));
    // Asked for as "trade", the version is found in the folder TRADE.
    EXPECT_EQ(f.State.VersionDir, home.File("TRADE"));
    EXPECT_TRUE(f.VersionMemo->font().family().contains(QStringLiteral("Courier")) ||
                f.VersionMemo->font().styleHint() == QFont::TypeWriter);
    EXPECT_EQ(testutil::ReadAll(home.File("TRADE/devurozu.cls")),
              "! closure for DEVUROZU simulation\nexogenous tms tf to txs;\nexogenous pop;\n"
              "dtbalr(\"eu\")\ndtbalr(\"usa\")\ndtbalr(\"asia\")\ncgdslack(\"ROW\");\n"
              "Rest endogenous;\n");
    EXPECT_TRUE(texts_.empty()) << texts_.front();
    // Writes the preferences, among them the current version, which the next window must start
    // with.
    ASSERT_TRUE(ReadWritePrefs(f.State, true));
  }
  TMainForm again;
  again.FormCreate(home.File("morlane"));
  EXPECT_EQ(again.State.VersionDir, home.File("TRADE"));
  EXPECT_TRUE(texts_.empty()) << texts_.front();
}

TEST_F(MainFormTest, SubtotalLinesAndTheModulesRefusal) {
  TMainForm f;
  // Stands in for the dialog and returns lines of 30, 25 and 10 characters.
  f.RunSubtotalDialog = [](TMainForm&, std::vector<std::string>& lines) {
    lines = {std::string(30, 'a'), std::string(25, 'b'), std::string(10, 'c')};
    return true;
  };
  f.ShockMemo->setPlainText(QStringLiteral("shock x = 1;"));
  QTest::mouseClick(f.DefineSubtotalBtn1, Qt::LeftButton);
  const QStringList lines = f.ShockMemo->toPlainText().split(QLatin1Char('\n'));
  // The first two pieces are joined to 30 + 25 = 55 characters on one line. Adding the third would
  // make 65, so it starts a new line, and the shock already in the memo keeps the first.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[1].size(), 55);
  EXPECT_EQ(lines[2].size(), 10);

  f.State.VersionWritable = false;
  // The refusal must come as exactly one message, which holds only because nothing earlier in this
  // test has reported anything.
  f.SetVerOpt1->trigger();
  ASSERT_EQ(texts_.size(), 1u);
  EXPECT_EQ(texts_[0], "You do not have write access to version folders");

  f.State.DeveloperMode = true;
  f.ApplyDeveloperMode();
  EXPECT_TRUE(f.Developer1->menuAction()->isVisible());
  EXPECT_FALSE(f.VersionMemo->isReadOnly());
  // The window disabled while busy keeps no keyboard focus; it goes back to
  // where the user was.
  f.show();
  ASSERT_TRUE(kx::testutil::ActivateAndWait(&f));
  // A control on a page that is not in front cannot take the focus, so the page that holds the
  // memo is brought up first.
  for (int page = 0; page < f.TabbedNotebook1->count(); ++page)
    if (f.TabbedNotebook1->widget(page)->isAncestorOf(f.ShockMemo)) f.TabbedNotebook1->setCurrentIndex(page);
  f.ShockMemo->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), f.ShockMemo);
  // Qt takes the focus away from a disabled window, so SetBusy has to remember the control and
  // give it back.
  f.SetBusy(true);
  EXPECT_FALSE(f.isEnabled());
  f.SetBusy(false);
  EXPECT_TRUE(f.isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), f.ShockMemo);
}

TEST_F(MainFormTest, MissingCaptionFileHalts) {
  SampleHome home;
  fs::remove(home.File("Morlane.tit"));
  testutil::WriteAll(home.File("vital.fil"), "Morlane.txt\n");  // so the title step is reached
  TMainForm f;
  // Stays 0 if FormCreate returns without a halt, and the check for 1 then fails.
  int code = 0;
  try {
    f.FormCreate(home.File("morlane"));
  } catch (const Halted& h) {
    code = h.code;
  }
  EXPECT_EQ(code, 1);
  ASSERT_GE(texts_.size(), 2u);
  // Earlier messages are allowed; only the last two are fixed, first the cause and then the notice
  // of the halt.
  EXPECT_EQ(texts_[texts_.size() - 2],
            "TIT File \"" + home.File("Morlane.tit") + "\" not found[ReadCaptions][LoadModel]");
  EXPECT_EQ(texts_.back(), "Program will be halted due to fatal errors");
}

// ---- The program ------------------------------------------------------------------

QProcessEnvironment OffscreenEnv(const std::string& runtime) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The starts in one test share this folder and keep out of the user's own, so a copy of the
  // program that the user has open does not take part.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
  return env;
}

TEST(MorlaneProgram, StartsHandsASecondStartOverAndHaltsOnABrokenFolder) {
  SampleHome home;
  const testutil::RuntimeFolder runtime("mrlrt");
  const QString program = QString::fromStdString(home.File("morlane"));

  QProcess usage;
  usage.setProcessEnvironment(OffscreenEnv(runtime.Path()));
  usage.start(program, {QStringLiteral("--nonsense")});
  ASSERT_TRUE(usage.waitForFinished(kx::testutil::kWaitMs));
  // A wrong option ends with 2, which keeps it apart from the 1 of a fatal halt.
  EXPECT_EQ(usage.exitCode(), 2);
  EXPECT_TRUE(usage.readAllStandardError().contains("usage: morlane"));

  QProcess first;
  first.setProcessEnvironment(OffscreenEnv(runtime.Path()));
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(kx::testutil::kWaitMs));
  // Up once the version is loaded: devurozu.cls is written then.
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return fs::exists(home.File("BASIC/devurozu.cls")); }));
  EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

  QProcess second;
  second.setProcessEnvironment(OffscreenEnv(runtime.Path()));
  second.start(program, {});
  ASSERT_TRUE(second.waitForFinished(kx::testutil::kWaitMs));
  // The second start ends well by itself while the first keeps running: it has handed over instead
  // of opening another window.
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  // Asked to end, it closes its window and ends well: it ran all along.
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(kx::testutil::kWaitMs));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();

  // An empty home folder has no caption file, so the real program must take the same path as
  // MissingCaptionFileHalts and end with code 1.
  testutil::TempFolder broken("mrlbr");
  QProcess halt;
  halt.setProcessEnvironment(OffscreenEnv(runtime.Path()));
  halt.start(program, {QStringLiteral("--home"), QString::fromStdString(broken.Path())});
  ASSERT_TRUE(halt.waitForFinished(kx::testutil::kWaitMs));
  EXPECT_EQ(halt.exitCode(), 1);
  const QByteArray err = halt.readAllStandardError();
  EXPECT_TRUE(err.contains("not found[ReadCaptions][LoadModel]")) << err.toStdString();
  EXPECT_TRUE(err.contains("Program will be halted due to fatal errors"));
}

// Each shortcut that a menu of Morlane's main window shows works at the first
// press, with no menu opened before, whenever its item shows enabled, and never
// while it shows disabled.
TEST_F(MainFormTest, EveryShortcutAMenuShowsWorksAtTheFirstPress) {
  ASSERT_TRUE(fs::exists(testutil::StagedSample() + "/BASIC/basedata.har")) << "sample not staged";
  SampleHome home;
  TMainForm f;
  f.resize(1200, 800);
  f.show();
  f.FormCreate(home.File("morlane"));
  // Without this check the walks below would pass on a window that shows no shortcuts at all.
  EXPECT_FALSE(testutil::MenuKeys(&f).empty());
  EXPECT_EQ(testutil::MnemonicClashes(&f), std::vector<std::string>{});
  for (int page = 0; page < f.TabbedNotebook1->count(); ++page) {
    f.TabbedNotebook1->setCurrentIndex(page);
    EXPECT_EQ(testutil::WalkMenuShortcuts(&f), std::vector<std::string>{}) << "page " << page;
    // And with the focus in each kind of text a user types into on the page.
    QWidget* shown = f.TabbedNotebook1->currentWidget();
    // Holds at most two controls for each page: the first usable memo, read-only ones included,
    // and the first line edit that can be typed into. Text controls handle some keys themselves,
    // so a shortcut that works elsewhere may fail while one of them has the focus.
    std::vector<QWidget*> texts;
    for (auto* e : shown->findChildren<QPlainTextEdit*>())
      if (e->isVisible() && e->isEnabled()) {
        texts.push_back(e);
        break;
      }
    for (auto* e : shown->findChildren<QLineEdit*>())
      if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) {
        texts.push_back(e);
        break;
      }
    for (QWidget* t : texts) {
      t->setFocus();
      EXPECT_EQ(testutil::WalkMenuShortcuts(&f), std::vector<std::string>{})
          << "page " << page << ", " << t->metaObject()->className() << " " << t->objectName().toStdString();
    }
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
