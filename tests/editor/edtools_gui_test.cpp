/*
 * Drives a real TEditorForm and its TEditorTools through menu actions, buttons and synthesized
 * mouse and key events, then checks the page text, status line, messages and written files. The
 * fixture gives each test a new form over its own temporary folder, collects messages in msgs and
 * answers questions with No unless a test installs another answer. A modal dialog holds up the
 * call that opens it, so tests arm a handler or a zero timer first and act on the dialog from
 * there. Pages are opened before the commands that work on the active page.
 */
#include "editor/edtools_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/editform_gui.h"
#include "editor/findrepl_gui.h"
#include "editor/glosshint_gui.h"
#include "editor/lsan_fontconfig.h"
#include "editor/transbtn_gui.h"
#include "editor/usrbtn1.h"
#include "editor/usrbtn1_gui.h"
#include "editor/vldlexer_gui.h"
#include "foundations/msgsink.h"
#include "platform/inifile.h"
#include "editor/prntdlg_gui.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/testutil.h"
#include "support/qtapp.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

std::string ToolsDeclRow(int line, const std::string& decl) {
  std::string num = std::to_string(line);
  return "         " + std::string(8 - num.size(), ' ') + num + std::string(21, ' ') + decl + "\n";
}

// Members are destroyed in reverse order of declaration, and that order matters here: the form
// goes first, while its folder, the sink and the message list still exist.
class EditorTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("COMSPEC", "/usr/bin/env", 1);
    // The application object must exist before SetUp builds the first widget.
    testutil::Application("edtools_gui_test");
  }
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    form = std::make_unique<TEditorForm>();
    // Every question gets No without a dialog, so no test stops to wait for a user.
    // CloseAllStopsAtTheFirstCancel puts its own function here.
    form->Peripherals.Ask = [](MsgKind, const std::string&, TAskButtons, int) { return TAnswer::No; };
    // DoIni then writes and reads inside the temporary folder, which is where the user button test
    // looks for the saved settings.
    form->FallbackIniName = dir.File("quillet.ini");
    tools = TEditorTools::Of(form.get());
    ASSERT_NE(tools, nullptr);
    form->resize(900, 650);
    form->show();
    // Handles the pending show and layout events, so that tests can ask for visibility and
    // positions at once.
    QApplication::processEvents();
  }
  void TearDown() override {
    // Closes from the last tab down, so the indexes still to be visited stay valid as the count
    // shrinks.
    for (int i = form->TabCount() - 1; i >= 0; --i) form->CloseTab(i, false);
  }
  // Writes the text to the test's folder, opens it and returns the editor of the page that became
  // active, ready for changes.
  QsciScintilla* OpenText(const std::string& name, const std::string& text) {
    form->OpenEditorFile(WriteAll(dir.File(name), text));
    QsciScintilla* m = form->ActiveEntry()->Memo;
    // Acts on the active page, so it has to follow the opening. Tests that edit text rely on it;
    // the options test opens its file directly because it needs the page still read-only.
    tools->Switchoffreadonly1Click();
    return m;
  }
  // Declared before sink, whose lambda appends to it, so the list outlives the sink.
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  TempFolder dir{"edtools"};
  std::unique_ptr<TEditorForm> form;
  TEditorTools* tools = nullptr;
};

// The Print button's dialog sets up the printer it prints on: the set-up
// prints nothing and its choice holds for the next print; a print that fails
// names its file, and the print after it goes out again.
TEST_F(EditorTools, PrintSetupChoosesWhereThisAndLaterPrintsGo) {
  namespace fs = std::filesystem;
  OpenText("m.vld", "equation e1 (all,c,COM) x(c) = y(c);\n");
  fs::create_directory(dir.File("out"));
  const std::string pdf = dir.File("out/m.pdf");
  // Presses the Print button; inDialog acts in the print dialog, which is
  // then closed with OK.
  auto print = [&](const std::function<void(TPrntDlgQuillet&)>& inDialog) {
    // Set inside the handler. Without this flag a dialog that never opened would skip all the
    // checks in inDialog and go unnoticed.
    bool shown = false;
    // Armed before the click below, since the click returns only after the dialog has closed.
    testutil::OnModalNamed("PrntDlgQuillet", [&](QWidget* w) {
      shown = true;
      auto& d = static_cast<TPrntDlgQuillet&>(*w);
      inDialog(d);
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(form->ToolButton("PrintButton"), Qt::LeftButton);
    EXPECT_TRUE(shown);
  };
  // Looks at the first four bytes as well as the name, so an empty file does not count as a print.
  auto printed = [&] { return fs::exists(pdf) && ReadAll(pdf).substr(0, 4) == "%PDF"; };

  print([&](TPrntDlgQuillet& d) {
    QRadioButton* landscape = nullptr;
    for (QRadioButton* r : d.findChildren<QRadioButton*>())
      if (r->text() == "Landscape") landscape = r;
    // This ASSERT leaves only the lambda; the print helper then still presses OK and the dialog
    // closes.
    ASSERT_NE(landscape, nullptr);
    QTest::mouseClick(landscape, Qt::LeftButton);
    std::string caption;
    // A second handler armed from inside the first, because the set-up dialog opens on top of the
    // print dialog.
    testutil::OnModalNamed("PrinterSetupDialog1", [&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), "Print Setup");
      caption = testutil::AnswerPrintToFile(w, pdf);
    });
    QTest::mouseClick(d.findChild<QPushButton*>("SetupBtn"), Qt::LeftButton);
    // Stays empty if the set-up dialog never appeared, so this also proves that it was answered.
    EXPECT_EQ(caption, "OK");
    EXPECT_EQ(d.PrinterLabel()->text().toStdString(), "Printer: " + pdf);
    EXPECT_FALSE(fs::exists(pdf));  // the set-up printed nothing
    EXPECT_TRUE(landscape->isChecked());
  });
  EXPECT_TRUE(printed());
  // Removed so that the next check can only be met by a newly written file.
  fs::remove(pdf);
  // Changes nothing in the dialog: the label must already name the file chosen in the earlier
  // set-up.
  print([&](TPrntDlgQuillet& d) { EXPECT_EQ(d.PrinterLabel()->text().toStdString(), "Printer: " + pdf); });
  EXPECT_TRUE(printed());
  EXPECT_TRUE(msgs.empty());

  // Taking away the target's folder is what makes the next print fail.
  fs::remove_all(dir.File("out"));
  print([](TPrntDlgQuillet&) {});
  // An ASSERT, as the next line reads msgs[0].
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Cannot print on " + pdf + "\r\nCannot create file " + pdf + ": its folder does not exist");
  fs::create_directory(dir.File("out"));
  // With the folder back, the same choice must work without a new set-up, so the failure has not
  // cleared it.
  print([&](TPrntDlgQuillet& d) { EXPECT_EQ(d.PrinterLabel()->text().toStdString(), "Printer: " + pdf); });
  EXPECT_TRUE(printed());
  // Still the one message from the failed print; the good print added none.
  EXPECT_EQ(msgs.size(), 1u);
}

// A set-up accepted in the print dialog keeps its orientation when that
// dialog is then cancelled; a tick alone is cancelled with the dialog.
TEST_F(EditorTools, AnAcceptedSetupHoldsThroughACancel) {
  OpenText("m.vld", "equation e1 (all,c,COM) x(c) = y(c);\n");
  const std::string pdf = dir.File("m.pdf");
  // Finds a radio button by its caption and gives null when there is none.
  auto radio = [](QDialog* d, const char* text) {
    for (QRadioButton* r : d->findChildren<QRadioButton*>())
      if (r->text() == text) return r;
    // The cast gives both return statements the same type; a bare nullptr would make the deduced
    // return types differ and fail to compile.
    return static_cast<QRadioButton*>(nullptr);
  };
  // Opens the print dialog, ticks Landscape, maybe accepts a set-up, cancels;
  // gives back whether the next print dialog shows Landscape.
  auto landscapeAfter = [&](bool setUp) {
    testutil::OnModalNamed("PrntDlgQuillet", [&](QWidget* w) {
      auto* d = static_cast<QDialog*>(w);
      QTest::mouseClick(radio(d, "Landscape"), Qt::LeftButton);
      if (setUp) {
        testutil::OnModalNamed("PrinterSetupDialog1",
                               [&](QWidget* s) { testutil::AnswerPrintToFile(s, pdf); });
        QTest::mouseClick(d->findChild<QPushButton*>("SetupBtn"), Qt::LeftButton);
      }
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(form->ToolButton("PrintButton"), Qt::LeftButton);
    bool landscape = false;
    // The second opening only reads the state. It ticks Portrait before Cancel, and that tick must
    // vanish with the dialog like any other.
    testutil::OnModalNamed("PrntDlgQuillet", [&](QWidget* w) {
      auto* d = static_cast<QDialog*>(w);
      landscape = radio(d, "Landscape")->isChecked();
      QTest::mouseClick(radio(d, "Portrait"), Qt::LeftButton);
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
    });
    QTest::mouseClick(form->ToolButton("PrintButton"), Qt::LeftButton);
    return landscape;
  };
  // The order of these two calls matters: an accepted set-up holds on, so after the second call
  // Landscape would show even without a new one.
  EXPECT_FALSE(landscapeAfter(false));
  EXPECT_TRUE(landscapeAfter(true));
  EXPECT_FALSE(std::filesystem::exists(pdf));  // nothing printed
  EXPECT_TRUE(msgs.empty());
}

TEST_F(EditorTools, CaseCommandsAndDoubleBlankLines) {
  QsciScintilla* m = OpenText("a.txt", "price of_goods x\n\n\n\nend\n\nlast\n");
  // Covers the 14 characters of "price of_goods" and leaves " x" alone. The blank and the
  // underscore vanish and the letter after each becomes a capital.
  m->setSelection(0, 0, 0, 14);
  form->MenuAction("CamelCapsSelection1")->trigger();
  EXPECT_EQ(m->text(0).toStdString(), "PriceOfGoods x\n");
  m->setSelection(0, 0, 0, 5);
  form->MenuAction("Uppercaseselection1")->trigger();
  EXPECT_EQ(m->selectedText().toStdString(), "PRICE");
  // Works on the same five characters, since the upper-case command left them selected.
  form->MenuAction("Lowercaseselection1")->trigger();
  EXPECT_EQ(m->text(0).toStdString(), "priceOfGoods x\n");
  // Clears the flag set by the case commands, so that isModified below speaks for the blank-line
  // command alone.
  m->setModified(false);
  // The run of three blank lines shrinks to one, hence 2 removed; the single blank line before
  // "last" stays.
  form->MenuAction("Removedoubleblanklines1")->trigger();
  EXPECT_EQ(m->text().toStdString(), "priceOfGoods x\n\nend\n\nlast\n");
  EXPECT_TRUE(m->isModified());
  EXPECT_EQ(form->StatusText().toStdString(), " Removed 2 double-blank lines");
  form->MenuAction("Removedoubleblanklines1")->trigger();
  EXPECT_EQ(form->StatusText().toStdString(), " Found no double-blank lines");
  EXPECT_EQ(form->MenuAction("Uppercaseselection1")->shortcut(), QKeySequence("Ctrl+U"));
}

// Case changes touch ASCII letters only: a UTF-8 "\xc3\x89" shown as two
// Latin-1 characters, or a Latin-1 "\xff", keeps its bytes.
TEST_F(EditorTools, CaseCommandsKeepTheBytesAbove127) {
  // The literal is split because a hex escape takes in every hex digit that follows: joined up,
  // the "c" of "cole" would become part of the \x89 escape.
  const std::string bytes = "\xc3\x89" "cole \xe6\xa8\xa1 \xff x\n";
  QsciScintilla* m = OpenText("u.txt", bytes);
  // One less than the length leaves the newline out of the selection.
  m->setSelection(0, 0, 0, m->text(0).size() - 1);
  // Lowering by Latin-1 rules would turn \xc3 into \xe3 and break the two-byte character.
  form->MenuAction("Lowercaseselection1")->trigger();
  EXPECT_EQ(m->text(0).toLatin1().toStdString(), "\xc3\x89" "cole \xe6\xa8\xa1 \xff x\n");
  m->setSelection(0, 0, 0, m->text(0).size() - 1);
  // Here \xe6 is the byte at stake: as a Latin-1 letter its capital would be \xc6.
  form->MenuAction("Uppercaseselection1")->trigger();
  EXPECT_EQ(m->text(0).toLatin1().toStdString(), "\xc3\x89" "COLE \xe6\xa8\xa1 \xff X\n");
}

TEST_F(EditorTools, OptionsMenuCaptionsToolbarsAndAllBold) {
  form->OpenEditorFile(WriteAll(dir.File("b.txt"), "text\n"));
  // Brings the captions and enabled states up to date with the form, so it is called again after
  // the three triggers before they are compared.
  tools->Options1Click();
  EXPECT_TRUE(form->MenuAction("Switchoffreadonly1")->isEnabled());
  EXPECT_EQ(form->MenuAction("ShowHideToolbars1")->text().toStdString(), "Hide Toolbars");
  EXPECT_EQ(form->MenuAction("ShowHideUsrBtns")->text().toStdString(), "Show user-configurable buttons");
  form->MenuAction("Switchoffreadonly1")->trigger();
  EXPECT_FALSE(form->ActiveEntry()->Memo->isReadOnly());
  form->MenuAction("ShowHideToolbars1")->trigger();
  form->MenuAction("ShowHideUsrBtns")->trigger();
  tools->Options1Click();
  EXPECT_FALSE(form->MenuAction("Switchoffreadonly1")->isEnabled());
  EXPECT_EQ(form->MenuAction("ShowHideToolbars1")->text().toStdString(), "Show Toolbars");
  EXPECT_FALSE(form->StatusPanel()->isVisible());
  EXPECT_EQ(form->MenuAction("ShowHideUsrBtns")->text().toStdString(), "Hide user-configurable buttons");
  EXPECT_TRUE(form->Settings.ShowUserBtns);
  form->MenuAction("AllBold1")->trigger();
  // Samples the lowest and the highest style number of each lexer.
  for (QsciLexer* lx : form->Parsers()) {
    EXPECT_TRUE(lx->font(0).bold());
    EXPECT_TRUE(lx->font(255).bold());
  }
}

TEST_F(EditorTools, UserButtonsConfigureRunAndKeepTheirSettings) {
  form->MenuAction("ShowHideUsrBtns")->trigger();
  // The blank in the name matters: the preview below must show the path in quotes, and cp must
  // receive it as one argument.
  form->OpenEditorFile(WriteAll(dir.File("my model.vld"), "Set S;\n"));
  TTransparentButton* b1 = tools->UserButton(1);
  // The user's own command, whatever program it names: here the system's cp.
  std::filesystem::create_directory(dir.File("keep"));
  // The tool bar shows them once it has laid out its new row of buttons.
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return b1->isVisible(); }));
  // Right click: the properties dialog; Preview stores even when cancelled.
  std::string preview;
  // Queued before the click and run by the dialog's own event loop, the only place where code can
  // act while the dialog is open.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TUserBtnDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), " Configure User Button 1");
    // The blanks around the title are expected to be gone from the button's caption.
    d->TitleEdit()->setText(" Keep ");
    d->CmdEdit()->setText("cp");
    // %f stands for the active file's path. "keep/" is relative, so it depends on the start
    // folder, which is left empty here and shown by the preview as the file's folder.
    d->ParmsEdit()->setText("%f keep/");
    d->PreviewClick();
    preview = msgs.empty() ? "" : msgs.back().text;
    d->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("user_button_dialog.png")));
    // Leaves by the cancel route on purpose: the caption and the command checked below can then
    // only come from Preview.
    d->reject();
  });
  // Clicked through the window, as the display delivers a click: the right
  // click is the button's alone, and no menu of the window opens once the
  // dialog has gone, to take the next click for itself.
  std::string menu;
  QTimer menuWatch;
  QObject::connect(&menuWatch, &QTimer::timeout, [&] {
    // A popup counts only when no modal dialog is up. It is noted by class name and closed, so
    // that it cannot swallow the following click.
    if (QWidget* p = QApplication::activePopupWidget(); p && !QApplication::activeModalWidget()) {
      menu = p->metaObject()->className();
      p->close();
    }
  });
  menuWatch.start(0);
  // Worked out anew for each use, as the button's place in the window may change with the layout.
  const auto onB1 = [&] { return b1->mapTo(form.get(), b1->rect().center()); };
  // Makes sure that the point really hits the button and not a widget lying over it.
  ASSERT_EQ(form->childAt(onB1()), b1);
  QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, onB1());
  menuWatch.stop();
  EXPECT_EQ(menu, "");
  EXPECT_EQ(preview, "Active file:\n" + dir.File("my model.vld") + "\nCommand:\ncp\nParameters:\n\"" +
                         dir.File("my model.vld") + "\" keep/\nStart Dir:\n" + dir.Path());
  EXPECT_EQ(b1->Caption().toStdString(), "Keep");
  // Preview has already added a message, so the run is judged by the count staying the same from
  // here.
  const std::size_t said = msgs.size();
  ASSERT_EQ(form->childAt(onB1()), b1);
  QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onB1());
  // The command runs on its own after the click, so the copy is waited for rather than expected at
  // once.
  EXPECT_TRUE(kx::testutil::WaitUntil([&] { return ReadAll(dir.File("keep/my model.vld")) == "Set S;\n"; }));
  EXPECT_EQ(msgs.size(), said) << msgs.back().text;
  form->DoIni(true);
  const std::string ini = ReadAll(dir.File("quillet.ini"));
  // StrtDir is saved empty as entered, although the preview named a folder: the default is applied
  // in use and not stored.
  EXPECT_NE(ini.find("[UsrBtnPref1]\nTitle=Keep\nBtnCmd=cp\nStrtDir=\nParms=%f keep/\n"), std::string::npos);
  EXPECT_NE(ini.find("[UsrBtnPref3]\nTitle=Btn3\n"), std::string::npos);
  // Overwrites button 1 in memory, so that the caption found after DoIni(false) must have come
  // from the file.
  SetUsrBtn(1, "x", "", "", "");
  form->DoIni(false);
  EXPECT_EQ(b1->Caption().toStdString(), "Keep");
  form->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("editor_user_buttons.png")));
}

TEST_F(EditorTools, CommandPromptInTheFilesFolder) {
  form->OpenEditorFile(WriteAll(dir.File("c.txt"), "x\n"));
  EXPECT_EQ(tools->DosBoxFolder(), dir.Path());
  ::setenv("TERMINAL", dir.File("no-terminal").c_str(), 1);
  const std::size_t before = msgs.size();
  // TERMINAL names a program that does not exist, so no window opens and the launch error can be
  // compared word for word.
  form->MenuAction("DOSbox1")->trigger();
  ::unsetenv("TERMINAL");
  ASSERT_EQ(msgs.size(), before + 1);
  EXPECT_EQ(msgs.back().text, "Could not launch task !\n" + dir.File("no-terminal") + "\n\n" + dir.Path() +
                                  "\nProgram not found: " + dir.File("no-terminal"));
  EXPECT_EQ(msgs.back().helpContext, 88888890);
}

TEST_F(EditorTools, FindAndReplaceShareTheEditorsSearch) {
  QsciScintilla* m = OpenText("d.txt", "one two\ntwo three\n");
  // Selects "two" on the first line, which the Find dialog must take over as its text. The search
  // goes on from there and lands on line index 1.
  m->setSelection(0, 4, 0, 7);
  form->MenuAction("Find1")->trigger();
  TEdFindDlg* f = tools->FindDlg();
  ASSERT_TRUE(f->isVisible());
  EXPECT_EQ(f->TextBox()->currentText().toStdString(), "two");
  f->FindClick();
  EXPECT_EQ(form->Find.LastSearch, "two");
  int l, i;
  m->getCursorPosition(&l, &i);
  EXPECT_EQ(l, 1);
  // The Edit menu is off while the dialog is active.
  QEvent activate(QEvent::WindowActivate);
  // Sent directly, so the test does not depend on the window system to activate the dialog.
  QApplication::sendEvent(f, &activate);
  EXPECT_FALSE(form->findChild<QMenu*>("Edit1")->menuAction()->isEnabled());
  f->close();
  EXPECT_TRUE(form->findChild<QMenu*>("Edit1")->menuAction()->isEnabled());
  // Drops the selection, so the "two" in the Replace dialog comes from the shared search and not
  // from selected text.
  m->setCursorPosition(0, 0);
  // A disabled action ignores trigger(), so it is enabled by hand first.
  form->MenuAction("Replace1")->setEnabled(true);
  form->MenuAction("Replace1")->trigger();  // hides Find first
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(tools->ReplDlg()->FindBox()->currentText().toStdString(), "two");
  tools->ReplDlg()->close();
}

// A character the file cannot hold ("ő", "€") matches nothing and is never
// written: before, it turned into "?" and every "?" of the text was found and
// replaced. A Latin-1 character is still found as itself.
TEST_F(EditorTools, TextTheFileCannotHoldMatchesNothingAndIsNeverWritten) {
  const std::string text = "Formula x = a ? b ;\n! why? caf\xe9 !\n";
  QsciScintilla* m = OpenText("m.vld", text);
  const QString before = m->text();
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  // Fills a box through the clipboard and Ctrl+V, as a user would, and checks that the box itself
  // kept the character.
  auto paste = [](QComboBox* box, const QString& what) {
    box->lineEdit()->clear();
    QApplication::clipboard()->setText(what);
    box->lineEdit()->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(box->currentText(), what);
  };
  auto click = [](QWidget* dlg, const char* button) {
    auto* b = dlg->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    // A click on a disabled button does nothing, which would look just like a search that found
    // nothing.
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  };
  m->setFocus();
  m->setCursorPosition(0, 0);
  QTest::keyClick(m, Qt::Key_R, Qt::ControlModifier);
  TEdReplDlg* r = tools->ReplDlg();
  ASSERT_TRUE(r->isVisible());
  for (const QString& find : {QString::fromUtf8("\u0151"), QString::fromUtf8("\u20ac")}) {
    // Both buttons are tried on each character; the text holds two "?" that must survive.
    paste(r->FindBox(), find);
    paste(r->ReplaceBox(), "X");
    click(r, "ReplaceAllBtn");
    EXPECT_EQ(r->MessageLine()->text(), "Replaced 0");
    EXPECT_EQ(m->text().toStdString(), before.toStdString());
    click(r, "ReplaceBtn");
    EXPECT_EQ(r->MessageLine()->text(), "Not found");
    EXPECT_EQ(m->text().toStdString(), before.toStdString());
  }
  // A replacement the file cannot hold is refused before anything changes.
  paste(r->FindBox(), "?");
  paste(r->ReplaceBox(), QString::fromUtf8("\u20ac"));
  for (const char* button : {"ReplaceAllBtn", "ReplaceBtn"}) {
    click(r, button);
    EXPECT_EQ(r->MessageLine()->text(), QString::fromUtf8("The file cannot hold: \"\u20ac\"")) << button;
    EXPECT_EQ(m->text().toStdString(), before.toStdString()) << button;
  }
  r->close();

  // Find and Find Next (F3) alike.
  m->setFocus();
  m->setCursorPosition(0, 0);
  QTest::keyClick(m, Qt::Key_F, Qt::ControlModifier);
  TEdFindDlg* f = tools->FindDlg();
  ASSERT_TRUE(f->isVisible());
  paste(f->TextBox(), QString::fromUtf8("\u0151"));
  click(f, "FindBtn");
  EXPECT_EQ(f->MessageLine()->text(), QString::fromUtf8("did not find: \"\u0151\""));
  EXPECT_FALSE(m->hasSelectedText());
  f->close();
  // Closing the dialog does not at once make the main window active, and F3 has to reach the
  // editor.
  ASSERT_TRUE(kx::testutil::ActivateAndWait(form.get()));
  m->setFocus();
  // Repeats the last search without the dialog, so its result is told on the status line instead.
  QTest::keyClick(m, Qt::Key_F3);
  EXPECT_FALSE(m->hasSelectedText());
  EXPECT_EQ(form->StatusText(), QString::fromUtf8(" \"\u0151\" not found."));
  int l = -1, i = -1;
  m->getCursorPosition(&l, &i);
  // Line and index in one number; 0 means that the caret is still at the very start.
  EXPECT_EQ(l * 100 + i, 0);
  // A character of the file's own set is found as itself.
  QTest::keyClick(m, Qt::Key_F, Qt::ControlModifier);
  paste(f->TextBox(), QString::fromLatin1("\xe9"));
  click(f, "FindBtn");
  EXPECT_EQ(m->selectedText(), QString::fromLatin1("\xe9"));
  f->close();
  EXPECT_EQ(m->text().toStdString(), before.toStdString());
}

TEST_F(EditorTools, AddNewColorsRewritesTheWordScript) {
  const std::string cur = WriteAll(dir.File("veldo.scm"), "%%words\n'SUM' Keyword\n// magic place for analyser\n");
  tools->AddNewColors(cur, dir.File("new.scm"), {"'PRICE' Endog"});
  EXPECT_TRUE(msgs.empty());
  // The script lists 'PRICE' in capitals and the lexer is asked in lower case, so this checks the
  // lookup without regard to case too.
  EXPECT_EQ(form->VldLexer()->WordStyle("price"), TVldLexer::ClassStyle("Endog"));
  // Without the marker line there is no place for the new words: one message tells of it and 'QTY'
  // keeps the default style.
  const std::string bad = WriteAll(dir.File("bad.scm"), "%%words\n");
  tools->AddNewColors(bad, dir.File("new2.scm"), {"'QTY' Endog"});
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Error: did not find marker \"magic place for analyser\"[MakeNewScriptFile][AddNewColors]");
  EXPECT_EQ(form->VldLexer()->WordStyle("qty"), vsDefault);
}

TEST_F(EditorTools, GlossHintUnderTheMouseWithAlt) {
  const std::string inf = " 0 MESSAGE(S) ABOUT\n ++ INPUT STATEMENT TABLE\n -------\n" + ToolsDeclRow(1, "VARIABLE 'x'") +
                          ToolsDeclRow(2, "COEFFICIENT 'c'");
  WriteAll(dir.File("m.vld"), "Variable x # level of x # ;\n(all,i,S) c ;\nx = c ;\n");
  // Puts the model 100 seconds into the past, so that the listing written next is younger and
  // counts as up to date.
  std::filesystem::last_write_time(dir.File("m.vld"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::seconds(100));
  WriteAll(dir.File("m.inf"), inf);
  form->OpenEditorFile(dir.File("m.vld"));
  TEditorEntry* e = form->ActiveEntry();
  ASSERT_TRUE(e && e->InfoAvailable);
  QsciScintilla* m = e->Memo;
  QApplication::processEvents();
  // Turns a line and index into viewport pixels. The small offsets move the point off the
  // character's edge and into it.
  auto pointAt = [m](int line, int index) {
    const long pos = m->positionFromLineIndex(line, index);
    return QPoint(static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)) + 2,
                  static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 4);
  };
  QTest::mouseMove(m->viewport(), pointAt(2, 4));
  EXPECT_FALSE(tools->GlossHint()->isVisible());  // no Alt
  QMouseEvent alt(QEvent::MouseMove, pointAt(2, 4), m->viewport()->mapToGlobal(pointAt(2, 4)), Qt::NoButton,
                  Qt::NoButton, Qt::AltModifier);
  QApplication::sendEvent(m->viewport(), &alt);
  ASSERT_TRUE(tools->GlossHint()->isVisible());
  // The source line of c has no keyword; the hint puts the declared kind in front of it.
  EXPECT_EQ(tools->GlossHint()->Text(), "Coefficient (all,i,S) c ;");
  EXPECT_TRUE(tools->HintTimer().isActive());
  EXPECT_EQ(tools->HintTimer().interval(), 3000);
  // Called directly to save waiting out the three seconds.
  tools->HintTimerTimer();
  EXPECT_FALSE(tools->GlossHint()->isVisible());

  // Ctrl with the right button: the full gloss, no context menu.
  int glosses = 0;
  // Stands in for the cross-reference window and counts the requests for it.
  form->Peripherals.CrossRef = [&](const TCrossRefRequest&, int&) {
    ++glosses;
    return 0;
  };
  QTest::mouseClick(m->viewport(), Qt::RightButton, Qt::ControlModifier, pointAt(2, 0));
  EXPECT_EQ(glosses, 1);
}

TEST_F(EditorTools, GoToLinePastTheEndGoesToTheLastLine) {
  QsciScintilla* m = OpenText("g.txt", "a\nb\nc\n");
  // Answers the dialog that ListBookmarks opens, which does not return until that dialog is
  // closed.
  QTimer::singleShot(0, [] {
    auto* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("LineEdit")->setText("999");
    QTest::keyClick(d->findChild<QLineEdit*>("LineEdit"), Qt::Key_Return);
  });
  form->ListBookmarks();
  int l, i;
  m->getCursorPosition(&l, &i);
  // The text ends in a newline, so the editor counts four lines and the caret lands on the empty
  // one, index 3.
  EXPECT_EQ(l, m->lines() - 1);
}

TEST_F(EditorTools, FindFollowsTheActivePage) {
  OpenText("p1.txt", "x\n");
  form->MenuAction("Find1")->trigger();
  // Opened while the Find dialog is up: the next search must work on this page, not on the one it
  // was opened from.
  QsciScintilla* second = OpenText("p2.txt", "y\n");
  tools->FindDlg()->FindClick();
  EXPECT_EQ(tools->FindDlg()->Memo(), second);
  tools->FindDlg()->close();
}

TEST_F(EditorTools, HintsOfTheDayComeRoundInOrder) {
  form->Settings.HintNum = 35;
  form->findChild<QToolButton*>("HintAgainButton")->click();
  EXPECT_EQ(form->Settings.HintNum, 36);
  form->findChild<QToolButton*>("HintAgainButton")->click();
  // After 36 the count starts again at 2.
  EXPECT_EQ(form->Settings.HintNum, 2);
}

// A user clicks See Another Hint where it was, again and again: every click
// there, and Space on the button, shows the next hint.
TEST_F(EditorTools, EveryClickAtTheSamePlaceShowsTheNextHint) {
  auto* again = form->findChild<QToolButton*>("HintAgainButton");
  ASSERT_NE(again, nullptr);
  QWidget* page = form->StartPage();
  QApplication::processEvents();
  // Taken once, before any click. A hint of another length must not move the button away from this
  // point.
  const QPoint at = again->mapTo(page, again->rect().center());
  const int first = form->Settings.HintNum;
  for (int click = 1; click <= 12; ++click) {
    const QString before = form->findChild<QLabel*>("StartHint")->text();
    QWidget* under = page->childAt(at);
    ASSERT_EQ(under, again) << "click " << click;
    QTest::mouseClick(under, Qt::LeftButton, Qt::NoModifier, under->mapFrom(page, at));
    QApplication::processEvents();
    // Counts straight up without the return to 2 after 36, so the first number may be at most 23
    // for the thirteen steps.
    EXPECT_EQ(form->Settings.HintNum, first + click);
    EXPECT_NE(form->findChild<QLabel*>("StartHint")->text(), before) << "click " << click;
  }
  again->setFocus();
  QTest::keyClick(again, Qt::Key_Space);
  EXPECT_EQ(form->Settings.HintNum, first + 13);
}

TEST_F(EditorTools, CloseAllStopsAtTheFirstCancel) {
  for (const char* n : {"t1.txt", "t2.txt", "t3.txt"}) OpenText(n, "x\n");
  // Only the middle page is changed, so it is the only one that has to ask.
  form->Entry(1)->Memo->insert("changed ");
  std::vector<std::string> asked;
  form->Peripherals.Ask = [&](MsgKind, const std::string& text, TAskButtons, int) {
    asked.push_back(text);
    return TAnswer::Cancel;
  };
  // Works from the last tab back: t3 closes unasked, t2 asks and the Cancel ends the round before
  // t1.
  form->CloseAll1Click();
  EXPECT_EQ(asked.size(), 1u);
  ASSERT_EQ(form->TabCount(), 2);  // t3 closed; t2 cancelled; t1 stays
  EXPECT_EQ(form->ActiveEntry(), form->Entry(1));
  // Also replaces the function that refers to the local list asked, which is gone by the time
  // TearDown runs.
  form->Peripherals.Ask = [](MsgKind, const std::string&, TAskButtons, int) { return TAnswer::No; };
  form->CloseAll1Click();
  EXPECT_EQ(form->TabCount(), 0);
  EXPECT_FALSE(form->TabsVisible());
}

TEST_F(EditorTools, CloseFromAnalysisClosesTheEditor) {
  tools->CloseFromAnalysis();
  EXPECT_FALSE(form->isVisible());
}

TEST(GlossHintWindow, SizesToItsTextAndForegroundRestores) {
  // Not a fixture test, so it sets up the application itself.
  testutil::Application("edtools_gui_test");
  QWidget owner;
  owner.resize(600, 400);
  TGlossHintWindow h(&owner);
  h.move(10, 20);
  h.SetText("Variable x");
  // Measures with the window's own font and greatest width. The height of 10000 is only a bound;
  // the result is the space that the text needs.
  const QRect r = QFontMetrics(h.font()).boundingRect(QRect(0, 0, h.MaxTextWidth(), 10000),
                                                      Qt::TextWordWrap | Qt::TextExpandTabs, "Variable x");
  // The position set by move stays, and the margin is added on both sides of each dimension.
  EXPECT_EQ(h.geometry(), QRect(10, 20, r.width() + 2 * h.Margin(), r.height() + 2 * h.Margin()));
  QWidget w;
  w.showMinimized();
  QApplication::processEvents();
  ForceForegroundWindow(&w);
  EXPECT_FALSE(w.isMinimized());
}

}  // namespace

}  // namespace KX_TEST_FILE
