#include "editor/quilletmain_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <QMenu>

#include "editor/editform_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTest>

#include "support/menuwalk.h"
#include "support/qtenv.h"
#include "support/saveanswers.h"
#include "support/testutil.h"

namespace kx {
namespace {

// The first activation of a window looks for the command interpreter, which
// the program reads once at its start, before any test runs.
[[maybe_unused]] const bool kComspecSet = ::setenv("COMSPEC", "/usr/bin/env", 1) == 0;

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

// Every command of Quillet that writes a file the user names, as a user
// gives it: over the older file, at the name there in other letters, on a
// full disk, over a read-only file and into a read-only folder, with Escape
// at the question before the file is replaced and killed at the rename.
TEST(QuilletSaveDoors, EveryCommandKeepsTheOlderFileUnlessItSavesWhole) {
  namespace fs = std::filesystem;
  using testutil::SaveAnswers;
  using testutil::SaveDoor;
  testutil::TempFolder home("quilletdoors");
  fs::create_directories(home.File("keep"));
  fs::create_directories(home.File("temp"));
  ::setenv("ZKKEEP", home.File("keep").c_str(), 1);
  ::setenv("ZKTEMP", home.File("temp").c_str(), 1);
  testutil::ProgramBoxes boxes;
  const auto source = [](const std::string& folder) {
    testutil::WriteAll(folder + "/src.txt", "the text the user wrote, longer than a full disk takes\n");
  };
  // A save over a file keeps the older one as quilNNN.bak.
  const auto backup = [](const std::string& e) {
    return e.size() == 11 && e.rfind("quil", 0) == 0 && e.compare(7, 4, ".bak") == 0 &&
           std::all_of(e.begin() + 4, e.begin() + 7, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  // The file the user opens: the source, or the name typed.
  const auto theSource = [](const std::string& folder, const std::string&) { return folder + "/src.txt"; };
  const auto theNameTyped = [](const std::string& folder, const std::string& typed) { return folder + "/" + typed; };
  // Quillet started on a file ("quillet FILE"), made editable and typed into
  // when change is asked for, the command given, the window closed after.
  const auto quillet = [](std::function<std::string(const std::string&, const std::string&)> file, bool change,
                          std::function<void(SaveAnswers&, const std::string& path)> steps,
                          std::function<void(TEditorForm&)> command) {
    return [=](const std::string& folder, const std::string& typed, bool yes) {
      SaveAnswers a(yes);
      steps(a, folder + "/" + typed);
      return a.Run([&] {
        int code = -1;
        std::unique_ptr<TEditorForm> form = OpenQuilletWindow(file(folder, typed), code);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->TabCount(), 1);
        ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
        if (change) {
          form->findChild<QAction*>("Switchoffreadonly1")->trigger();
          QsciScintilla* memo = form->ActiveEntry()->Memo;
          memo->setFocus();
          QTest::keyClicks(memo, QStringLiteral("new "));
          ASSERT_TRUE(memo->isModified());
        }
        command(*form);
        for (int i = 0; i < form->TabCount(); ++i) form->Entry(i)->Memo->setModified(false);
        form->close();
      });
    };
  };
  const auto key = [](Qt::Key k) {
    return [=](TEditorForm& form) {
      ASSERT_TRUE(kx::testutil::ActivateAndWait(&form));
      QTest::keyClick(&form, k, Qt::ControlModifier);
    };
  };
  const auto menu = [](const char* item) {
    return [=](TEditorForm& form) { form.findChild<QAction*>(item)->trigger(); };
  };
  const auto none = [](SaveAnswers&, const std::string&) {};
  const std::string opened = "saves the file it opened, which must be there first";
  std::vector<SaveDoor> doors;
  // Saving the file's own text asks nothing: the older file is kept as a backup.
  doors.push_back({.program = "Quillet", .command = "File > Save (Ctrl+S) of the file opened",
                   .driver = "quillet FILE, Options > Switch off read-only, typing, Ctrl+S, boxes",
                   .name = "notes.txt", .asks = false, .backup = backup, .needsTheFile = opened,
                   .save = quillet(theNameTyped, true, none, key(Qt::Key_S))});
  doors.push_back({.program = "Quillet", .command = "File > Close, Yes to save the changes",
                   .driver = "quillet FILE, Options > Switch off read-only, typing, menu item, the question, boxes",
                   .name = "notes.txt", .backup = backup, .needsTheFile = opened,
                   .save = quillet(theNameTyped, true,
                                   [](SaveAnswers& a, const std::string&) {
                                     // the question before the file is replaced is the one about the changes
                                     a.ReplacingQuestion([](const std::string& text) {
                                       return text.find("save the changes") != std::string::npos;
                                     });
                                   },
                                   menu("Close1"))});
  doors.push_back({.program = "Quillet", .command = "File > Save as",
                   .driver = "quillet FILE, menu item, save dialog with the path pasted, boxes",
                   .name = "copy.txt", .prepare = source, .backup = backup, .periodForNoExtension = true,
                   .save = quillet(theSource, false,
                                   [](SaveAnswers& a, const std::string& path) {
                                     a.Step([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                                            [path](QWidget* w) { testutil::PasteFileName(w, path); });
                                   },
                                   menu("Saveas1"))});
  doors.push_back({.program = "Quillet", .command = "Print > Print (Ctrl+P), Setup: Print to File",
                   .driver = "quillet FILE, Ctrl+P, the print dialog's set-up with the path typed, OK, boxes",
                   .name = "notes.pdf", .prepare = source,
                   .save = quillet(theSource, false,
                                   [](SaveAnswers& a, const std::string& path) {
                                     testutil::PrintToFileSteps(a, QStringLiteral("PrntDlgQuillet"), path);
                                   },
                                   key(Qt::Key_P))});
  doors.push_back({.program = "Quillet", .command = "Help > About/Diagnostics > Diagnostics > Save",
                   .driver = "quillet FILE, menu item, the about box's button, the report's Save, save dialog, boxes",
                   .name = "diag.txt", .prepare = source,
                   .save = quillet(theSource, false, testutil::DiagnosticsSaveSteps, menu("About1"))});
  testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
}

}  // namespace
}  // namespace kx
