#include "editor/quilletmain_gui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <QMenu>

#include "editor/editform_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>

#include "support/menuwalk.h"
#include "support/qtenv.h"
#include "support/testutil.h"

namespace kx {
namespace {

TEST(QuilletWindow, OpensTheEditorAloneOnItsArgument) {
  testutil::TempFolder home("quillet");
  ::setenv("ZKKEEP", home.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", home.File("temp").c_str(), 1);
  std::filesystem::create_directories(home.File("keep"));
  std::filesystem::create_directories(home.File("temp"));
  const std::string log = testutil::WriteAll(home.File("ulvosim.log"), "first line\nsecond\n");
  int code = -1;
  auto form = OpenQuilletWindow("#" + log, code);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(form->TabCount(), 1);
  EXPECT_EQ(form->Entry(0)->FileName, log);
  EXPECT_EQ(form->AnalyseLink(), nullptr);  // no analysis window
  const std::string dir = std::string(KX_BINARY_DIR) + "/pictures";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(form->grab().save(QString::fromStdString(dir + "/" + testutil::ShotName("quillet_window.png"))));

  auto empty = OpenQuilletWindow("", code);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->TabCount(), 0);
}

// On its own the editor has no analysis window and no viewer to bring
// forward: those items are disabled from the start, also when the Dravik menu
// or the popup opens; the caption names the program and the file shown, never
// ends in a bare dash.
TEST(QuilletWindow, AloneBringsNoOtherWindowAndNamesItsFile) {
  testutil::TempFolder home("quillet");
  ::setenv("ZKKEEP", home.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", home.File("temp").c_str(), 1);
  std::filesystem::create_directories(home.File("keep"));
  std::filesystem::create_directories(home.File("temp"));
  int code = -1;
  auto form = OpenQuilletWindow("", code);
  ASSERT_NE(form, nullptr);
  auto frontItems = [&] {
    return std::vector<bool>{form->DravikMenuAction(3)->isEnabled(), form->DravikMenuAction(4)->isEnabled()};
  };
  EXPECT_EQ(frontItems(), (std::vector<bool>{false, false}));
  QMenu* drav = form->findChild<QMenu*>("Dravik1");
  ASSERT_NE(drav, nullptr);
  QMetaObject::invokeMethod(drav, "aboutToShow");
  EXPECT_EQ(frontItems(), (std::vector<bool>{false, false}));
  form->CaptionTimerTimer();
  EXPECT_EQ(form->windowTitle().toStdString(), "Quillet");

  const std::string log = testutil::WriteAll(home.File("ulvosim.log"), "first line\n");
  form->OpenEditorFile("#" + log);
  ASSERT_EQ(form->TabCount(), 1);
  EXPECT_EQ(form->windowTitle().toStdString(), "Quillet - " + log);
  form->PopupMenu1Popup();
  EXPECT_FALSE(form->PopupAction(piBringAnalyseToFront1)->isEnabled());
  EXPECT_EQ(frontItems(), (std::vector<bool>{false, false}));
  form->Close1Click();
  EXPECT_EQ(form->windowTitle().toStdString(), "Quillet");
}

// Each shortcut that a menu of the editor alone shows works at the first
// press, with no menu opened before, whenever its item shows enabled (and
// never while it shows disabled): Ctrl+R waited for the Search menu.
TEST(QuilletWindow, EveryShortcutAMenuShowsWorksAtTheFirstPress) {
  testutil::TempFolder home("quilletkeys");
  ::setenv("ZKKEEP", home.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", home.File("temp").c_str(), 1);
  std::filesystem::create_directories(home.File("keep"));
  std::filesystem::create_directories(home.File("temp"));
  const std::string model = testutil::WriteAll(home.File("m.vld"), "Formula x = a ? b ;\n! why? !\n");
  int code = -1;
  auto form = OpenQuilletWindow(model, code);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->TabCount(), 1);
  EXPECT_EQ(testutil::MnemonicClashes(form.get()), std::vector<std::string>{});
  QsciScintilla* memo = form->ActiveEntry()->Memo;
  const auto text = [memo] { return memo->text().toStdString(); };
  EXPECT_EQ(testutil::WalkMenuShortcuts(form.get()), std::vector<std::string>{}) << "read-only";
  // The keys go to the text, as a user's do, in each state of it.
  memo->setFocus();
  EXPECT_EQ(testutil::WalkMenuShortcuts(form.get(), {}, text), std::vector<std::string>{}) << "read-only text";
  memo->setSelection(0, 0, 0, 7);
  EXPECT_EQ(testutil::WalkMenuShortcuts(form.get(), {}, text), std::vector<std::string>{})
      << "read-only selection";
  form->findChild<QAction*>("Switchoffreadonly1")->trigger();
  ASSERT_FALSE(memo->isReadOnly());
  EXPECT_EQ(testutil::WalkMenuShortcuts(form.get()), std::vector<std::string>{}) << "editable";
  memo->setFocus();
  memo->setCursorPosition(1, 2);
  EXPECT_EQ(testutil::WalkMenuShortcuts(form.get(), {}, text), std::vector<std::string>{}) << "editable text";
  memo->setSelection(0, 0, 0, 7);
  EXPECT_EQ(testutil::WalkMenuShortcuts(form.get(), {}, text), std::vector<std::string>{})
      << "editable selection";

  // And each runs its item there: Ctrl+U upper-cases the selection (it
  // lower-cased it), Ctrl+L lower-cases it (it cut the line).
  QApplication::clipboard()->setText("kept");
  memo->setFocus();
  memo->setSelection(0, 0, 0, 7);
  QTest::keyClick(memo, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(text(), "FORMULA x = a ? b ;\n! why? !\n");
  memo->setSelection(0, 0, 0, 9);
  QTest::keyClick(memo, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(text(), "formula x = a ? b ;\n! why? !\n");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "kept");
  memo->setModified(false);
}

}  // namespace
}  // namespace kx
