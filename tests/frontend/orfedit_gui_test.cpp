#include "frontend/orfedit_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <functional>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "support/menuwalk.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/qtenv.h"
#include "support/refusal.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

class EditorTest : public ::testing::Test {
 protected:
  ~EditorTest() override { SetHelpSink(prevHelp_); }
  TempFolder t_;
  std::vector<MsgRequest> msgs_;
  std::vector<AskRequest> asks_;
  std::vector<unsigned> answers_;  // scripted answers of the question boxes
  std::vector<int> help_;
  ScopedMessageSink sink_{[this](const MsgRequest& r) { msgs_.push_back(r); }};
  ScopedAskSink ask_{[this](const AskRequest& r) {
    asks_.push_back(r);
    if (answers_.empty()) return static_cast<unsigned>(kMbNo);
    const unsigned a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }};
  HelpSink prevHelp_ = SetHelpSink([this](int c) { help_.push_back(c); });
};

// Runs fn on the editor window once ShowTextEditor has put it up.
void OnEditor(const std::function<void(TOrfEditDlg*)>& fn) {
  QTimer::singleShot(0, [fn] {
    auto* d = qobject_cast<TOrfEditDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    fn(d);
    if (d->isVisible()) d->close();
  });
}

std::vector<QString> VisibleItems(QMenu* m) {
  std::vector<QString> v;
  for (QAction* a : m->actions())
    if (a->isVisible()) v.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
  return v;
}

TEST_F(EditorTest, ReadOnlyShowsOnlyCopyAndTheStatusSaysSo) {
  const std::string f = WriteAll(t_.File("ulvo.log"), "line one\nline two\n");
  std::string name = f;
  OnEditor([&](TOrfEditDlg* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "Viewing: " + f);
    EXPECT_EQ(d->Back1->text(), "&Back to Morlane");
    EXPECT_FALSE(d->Save1->isVisible());
    EXPECT_EQ(VisibleItems(d->Edit1), std::vector<QString>{"&Copy"});
    EXPECT_EQ(VisibleItems(d->Search1),
              (std::vector<QString>{"&Find...", "Search &again"}));
    EXPECT_FALSE(d->Repeatsearch1->isEnabled());
    EXPECT_EQ(d->Modified->text(), "Read only");
    EXPECT_TRUE(d->HintPanel->text().isEmpty());
    EXPECT_TRUE(d->Editor->isReadOnly());
    EXPECT_EQ(d->Editor->toPlainText(), "line one\nline two\n");
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(d->geometry(), QRect(20, 30, 640, 400));
    // Typing changes nothing; moving the caret renews the status.
    QTest::keyClicks(d->Editor, "xyz");
    QTest::keyClick(d->Editor, Qt::Key_Down);
    EXPECT_EQ(d->Editor->toPlainText(), "line one\nline two\n");
    EXPECT_EQ(d->Modified->text(), "Read Only");
    EXPECT_EQ(d->LineNumber->text(), "2:1");
    // Help menu: only "This File".
    EXPECT_TRUE(d->Help1->menuAction()->isVisible());
    EXPECT_EQ(VisibleItems(d->Help1), std::vector<QString>{"This &File"});
    d->FileHelp->trigger();
    d->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("orfedit.png")));
  });
  ShowTextEditor(nullptr, name, "Viewing", "&Back to Morlane", 20, 30, 640, 400, 4711, 0, false);
  EXPECT_EQ(name, f);
  EXPECT_EQ(help_, std::vector<int>{4711});
  EXPECT_TRUE(asks_.empty());
}

TEST_F(EditorTest, EditorSettingsAndEditMenuEnabling) {
  std::string name = WriteAll(t_.File("a.cmf"), "alpha beta\n");
  OnEditor([&](TOrfEditDlg* d) {
    EXPECT_TRUE(QFontInfo(d->Editor->font()).fixedPitch());
    EXPECT_EQ(d->Editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_DOUBLE_EQ(d->Editor->tabStopDistance(),
                     8 * QFontMetricsF(d->Editor->font()).horizontalAdvance(QLatin1Char(' ')));
    EXPECT_FALSE(d->Help1->menuAction()->isVisible());  // both contexts 0
    EXPECT_EQ(d->Modified->text(), "");
    EXPECT_EQ(VisibleItems(d->Edit1),
              (std::vector<QString>{"&Undo", "&Redo", "-", "Cu&t", "&Copy", "&Paste"}));
    QApplication::clipboard()->clear();
    d->Edit1Click();
    EXPECT_FALSE(d->Undo1->isEnabled());
    EXPECT_FALSE(d->Copy1->isEnabled());
    EXPECT_FALSE(d->Paste1->isEnabled());
    QTest::keyClick(d->Editor, Qt::Key_Tab);
    EXPECT_EQ(d->Modified->text(), "Modified");
    QTest::keyClick(d->Editor, Qt::Key_Right, Qt::ShiftModifier);
    d->Edit1Click();
    EXPECT_TRUE(d->Undo1->isEnabled());
    EXPECT_TRUE(d->Copy1->isEnabled());
    EXPECT_TRUE(d->Cut1->isEnabled());
    d->Copy1->trigger();
    d->Edit1Click();
    EXPECT_TRUE(d->Paste1->isEnabled());
    d->Undo1->trigger();
    EXPECT_EQ(d->Editor->toPlainText(), "alpha beta\n");
    answers_ = {kMbNo};
  });
  ShowTextEditor(nullptr, name, "Editing", "&Back", 0, 0, 500, 300, 0, 0, true);
}

TEST_F(EditorTest, ReplaceAllWithoutPromptReplacesEveryMatchAfterTheCaret) {
  TOrfEditDlg d;
  d.OpenFile(WriteAll(t_.File("s.shf"), "tax tax\nTAX tax\n"), true);
  d.show();
  QTextCursor c = d.Editor->textCursor();
  c.setPosition(2);  // inside the first "tax": it stays
  d.Editor->setTextCursor(c);
  d.FindMode = false;
  d.Finder->FindEdit->setText("tax");
  d.Finder->ReplaceEdit->setText("duty");
  d.Finder->PromptOnReplace->setChecked(false);
  d.Finder->MatchCase->setChecked(true);
  d.RunFindReplace();
  EXPECT_EQ(d.Editor->toPlainText(), "tax duty\nTAX duty\n");
  EXPECT_TRUE(msgs_.empty());
  EXPECT_TRUE(asks_.empty());

  d.Finder->FindEdit->setText("nothing");
  d.RunFindReplace();
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Could not find \"nothing\".");
  EXPECT_EQ(msgs_[0].kind, MsgKind::Information);
  d.Editor->document()->setModified(false);
}

TEST_F(EditorTest, PromptAnswersAllAndCancel) {
  struct Case {
    std::vector<TReplaceAnswer> answers;
    const char* result;
    std::size_t asked;
  };
  const Case cases[] = {
      {{TReplaceAnswer::All}, "b b b b\n", 1},
      {{TReplaceAnswer::Cancel}, "a a a a\n", 1},
      {{TReplaceAnswer::No, TReplaceAnswer::Yes, TReplaceAnswer::Cancel}, "a b a a\n", 3},
      {{TReplaceAnswer::Yes, TReplaceAnswer::No, TReplaceAnswer::All}, "b a b b\n", 3},
  };
  for (const Case& k : cases) {
    TOrfEditDlg d;
    d.OpenFile(WriteAll(t_.File("p.txt"), "a a a a\n"), true);
    std::vector<TReplaceAnswer> script = k.answers;
    std::size_t asked = 0;
    d.AskReplace = [&](const std::string& q) {
      EXPECT_EQ(q, "Replace this instance?");
      ++asked;
      const auto a = script.empty() ? TReplaceAnswer::Cancel : script.front();
      if (!script.empty()) script.erase(script.begin());
      return a;
    };
    d.FindMode = false;
    d.Finder->FindEdit->setText("a");
    d.Finder->ReplaceEdit->setText("b");
    d.Finder->WholeWord->setChecked(true);
    d.RunFindReplace();
    EXPECT_EQ(d.Editor->toPlainText().toStdString(), k.result);
    EXPECT_EQ(asked, k.asked);
    d.Editor->document()->setModified(false);
  }
}

TEST_F(EditorTest, BackwardReplacementNeverFindsItsOwnText) {
  TOrfEditDlg d;
  d.OpenFile(WriteAll(t_.File("b.txt"), "x x\n"), true);
  QTextCursor c = d.Editor->textCursor();
  c.movePosition(QTextCursor::End);
  d.Editor->setTextCursor(c);
  d.FindMode = false;
  d.Finder->FindEdit->setText("x");
  d.Finder->ReplaceEdit->setText("xx");
  d.Finder->PromptOnReplace->setChecked(false);
  d.Finder->Up->setChecked(true);
  d.RunFindReplace();
  EXPECT_EQ(d.Editor->toPlainText(), "xx xx\n");
  d.Editor->document()->setModified(false);
}

TEST_F(EditorTest, SearchAgainFollowsTheFindDialog) {
  TOrfEditDlg d;
  d.OpenFile(WriteAll(t_.File("f.txt"), "one two one two one\n"), false);
  d.show();
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(d.Finder->windowTitle(), "Find");
    EXPECT_FALSE(d.Finder->ReplaceEdit->isVisible());
    EXPECT_FALSE(d.Finder->PromptOnReplace->isVisible());
    EXPECT_TRUE(d.Finder->Down->isChecked());
    QTest::mouseClick(d.Finder->CancelBtn, Qt::LeftButton);
  });
  EXPECT_FALSE(d.ShowFindDialog(true));
  EXPECT_FALSE(d.Repeatsearch1->isEnabled());

  QTimer::singleShot(0, [&] {
    QTest::keyClicks(d.Finder->FindEdit, "one");
    QTest::mouseClick(d.Finder->OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(d.ShowFindDialog(true));
  EXPECT_TRUE(d.Repeatsearch1->isEnabled());
  EXPECT_EQ(d.Editor->textCursor().selectionStart(), 0);
  d.activateWindow();
  d.Editor->setFocus();
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return QApplication::focusWidget() == d.Editor; }));
  QTest::keyClick(d.Editor, Qt::Key_F3);
  EXPECT_EQ(d.Editor->textCursor().selectionStart(), 8);
  QTest::keyClick(d.Editor, Qt::Key_F3);
  EXPECT_EQ(d.Editor->textCursor().selectionStart(), 16);
  EXPECT_TRUE(msgs_.empty());
  QTest::keyClick(d.Editor, Qt::Key_F3);
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Could not find \"one\".");

  // The settings carry over to the replace command.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(d.Finder->windowTitle(), "Replace");
    EXPECT_EQ(d.Finder->FindEdit->text(), "one");
    EXPECT_EQ(d.Finder->FindEdit->selectedText(), "one");
    EXPECT_TRUE(d.Finder->ReplaceEdit->isVisible());
    d.Finder->grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("srchdlg.png")));
    QTest::mouseClick(d.Finder->CancelBtn, Qt::LeftButton);
  });
  EXPECT_FALSE(d.ShowFindDialog(false));
}

TEST_F(EditorTest, SaveAsLeavesABackupAndRenewsTheCaption) {
  const std::string f = WriteAll(t_.File("exp.cls"), "old\n");
  std::string name = f;
  const std::string other = t_.File("other.cls");
  OnEditor([&](TOrfEditDlg* d) {
    std::vector<std::string> proposed;
    d->AskSaveName = [&](const std::string& p, std::string& chosen) {
      proposed.push_back(p);
      chosen = proposed.size() == 1 ? f : other;
      return true;
    };
    QTest::keyClicks(d->Editor, "new ");
    d->Save1->trigger();
    EXPECT_EQ(ReadAll(f), "new old\n");
    EXPECT_EQ(ReadAll(t_.File("exp.BAK")), "old\n");
    EXPECT_EQ(d->Modified->text(), "");
    d->Save1->trigger();
    EXPECT_EQ(d->windowTitle().toStdString(), "Editing: " + other);
    EXPECT_EQ(proposed, (std::vector<std::string>{f, f}));
  });
  ShowTextEditor(nullptr, name, "Editing", "&Back to Morlane", 0, 0, 500, 300, 0, 8833, true);
  EXPECT_EQ(name, other);
  EXPECT_TRUE(asks_.empty());  // nothing unsaved at the end
}

// A name that differs only in letter case from a file there opens that file
// as it is; a save goes to it under its own name, never an empty page over it.
TEST_F(EditorTest, ANameInOtherLettersOpensTheFileThere) {
  const std::string there = WriteAll(t_.File("Notes.TXT"), "my notes\n");
  TOrfEditDlg d;
  EXPECT_TRUE(d.OpenFile(t_.File("notes.txt"), true));
  EXPECT_EQ(d.FileName(), there);
  EXPECT_EQ(d.Editor->toPlainText(), "my notes\n");
  d.Editor->moveCursor(QTextCursor::Start);
  QTest::keyClicks(d.Editor, "x");
  std::string proposed;
  d.AskSaveName = [&](const std::string& name, std::string& chosen) {
    proposed = chosen = name;
    return true;
  };
  d.ConfirmSaveTo = [](const std::string&) { return true; };
  EXPECT_TRUE(d.SaveFile());
  EXPECT_EQ(proposed, there);
  EXPECT_EQ(ReadAll(there), "xmy notes\n");
  EXPECT_FALSE(std::filesystem::exists(t_.File("notes.txt")));
}

// A save that fails is told and the dialog comes back at that name; the
// next name is taken, or a cancel keeps the file the window had.
TEST_F(EditorTest, AFailedSaveBringsTheDialogBackAtItsName) {
  const std::string f = WriteAll(t_.File("s.txt"), "keep\n");
  const std::string nowhere = t_.File("no such folder/s.txt"), good = t_.File("good.txt");
  TOrfEditDlg d;
  d.OpenFile(f, true);
  QTest::keyClicks(d.Editor, "x");
  std::vector<std::string> proposed, offered = {nowhere};
  d.AskSaveName = [&](const std::string& p, std::string& chosen) {
    proposed.push_back(p);
    if (offered.empty()) return false;
    chosen = offered.front();
    offered.erase(offered.begin());
    return true;
  };
  msgs_.clear();
  EXPECT_FALSE(d.SaveFile());
  EXPECT_EQ(proposed, (std::vector<std::string>{f, nowhere}));
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_NE(msgs_[0].text.find(nowhere), std::string::npos) << msgs_[0].text;
  EXPECT_EQ(d.FileName(), f);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  proposed.clear();
  offered = {nowhere, good};
  EXPECT_TRUE(d.SaveFile());
  EXPECT_EQ(proposed, (std::vector<std::string>{f, nowhere}));
  EXPECT_EQ(ReadAll(good), "xkeep\n");
  EXPECT_EQ(ReadAll(f), "keep\n");
  EXPECT_EQ(d.FileName(), good);
}

TEST_F(EditorTest, UnsavedChangesAskOnceAndACancelledSaveKeepsTheWindow) {
  const std::string f = WriteAll(t_.File("k.txt"), "keep\n");
  TOrfEditDlg d;
  d.OpenFile(f, true);
  d.show();
  int dialogs = 0;
  d.AskSaveName = [&](const std::string&, std::string&) {
    ++dialogs;
    return false;  // cancelled
  };
  QTest::keyClicks(d.Editor, "x");
  answers_ = {kMbYes};
  d.close();
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(asks_.size(), 1u);
  EXPECT_EQ(asks_[0].text, "Save Changes?");
  EXPECT_EQ(asks_[0].buttons, kMbYes | kMbNo | kMbCancel);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(d.Editor->toPlainText(), "xkeep\n");

  answers_ = {kMbNo};
  d.close();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(ReadAll(f), "keep\n");
}

// Escape with unsaved edits asks as the close button does: No keeps the
// window and the text, and Escape with nothing unsaved closes at once.
TEST_F(EditorTest, EscapeWithUnsavedEditsAsksFirst) {
  const std::string f = WriteAll(t_.File("e.txt"), "keep\n");
  TOrfEditDlg d;
  d.OpenFile(f, true);
  d.show();
  ASSERT_TRUE(kx::testutil::WaitExposed(&d));
  d.AskSaveName = [](const std::string&, std::string&) { return false; };
  d.Editor->setFocus();
  QTest::keyClicks(d.Editor, "x");
  answers_ = {kMbYes};  // save, then the save is cancelled
  QTest::keyClick(d.Editor, Qt::Key_Escape);
  ASSERT_EQ(asks_.size(), 1u);
  EXPECT_EQ(asks_[0].text, "Save Changes?");
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.Editor->toPlainText(), "xkeep\n");
  // Cancel, as Escape answers the question: nothing changes
  answers_ = {kMbCancel};
  QTest::keyClick(d.Editor, Qt::Key_Escape);
  ASSERT_EQ(asks_.size(), 2u);
  EXPECT_EQ(asks_[1].buttons, kMbYes | kMbNo | kMbCancel);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.Editor->toPlainText(), "xkeep\n");
  answers_ = {kMbNo};
  QTest::keyClick(d.Editor, Qt::Key_Escape);
  EXPECT_EQ(asks_.size(), 3u);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(ReadAll(f), "keep\n");

  TOrfEditDlg clean;
  clean.OpenFile(f, true);
  clean.show();
  ASSERT_TRUE(kx::testutil::WaitExposed(&clean));
  QTest::keyClick(clean.Editor, Qt::Key_Escape);
  EXPECT_FALSE(clean.isVisible());
  EXPECT_EQ(asks_.size(), 3u);
}

TEST_F(EditorTest, MissingFileIsReportedAndTheWindowStaysUsable) {
  TOrfEditDlg d;
  EXPECT_FALSE(d.OpenFile(t_.File("gone.txt"), true));
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Cannot open file " + t_.File("gone.txt"));
  QTest::keyClicks(d.Editor, "abc");
  EXPECT_EQ(d.Editor->toPlainText(), "abc");
  d.Editor->document()->setModified(false);
}

// Each shortcut that a menu of the text editor shows works at the first press,
// with no menu opened before, whenever its item shows enabled, and never while
// it shows disabled (Copy without a selection, Undo with nothing to undo).
TEST_F(EditorTest, EveryShortcutAMenuShowsWorksAtTheFirstPress) {
  for (const bool readOnly : {true, false}) {
    TOrfEditDlg d;
    d.OpenFile(WriteAll(t_.File("k.shf"), "tax tax\nTAX tax\n"), readOnly);
    d.show();
    EXPECT_FALSE(testutil::MenuKeys(&d).empty());
    EXPECT_EQ(testutil::MnemonicClashes(&d), std::vector<std::string>{});
    // The keys go to the control that has the focus, as a user's do.
    d.Editor->setFocus();
    EXPECT_EQ(testutil::WalkMenuShortcuts(&d), std::vector<std::string>{}) << readOnly;
    QTextCursor c = d.Editor->textCursor();
    c.setPosition(0);
    c.setPosition(3, QTextCursor::KeepAnchor);
    d.Editor->setTextCursor(c);
    EXPECT_EQ(testutil::WalkMenuShortcuts(&d), std::vector<std::string>{}) << readOnly << " selected";
    d.Editor->document()->setModified(false);
  }
}

// Text typed or pasted into the editor is kept when the file's bytes hold it
// and refused with the box otherwise; the save writes the bytes as they were
// read, with the file's own line ends, and never a "?" the user did not type.
TEST_F(EditorTest, TextBeyondTheFileBytesIsRefusedAndTheLineEndsStay) {
  const auto u = [](const char* s) { return QString::fromUtf8(s); };
  struct Case {
    const char* file;
    bool paste;
    const char* input;
    const char* saved;
    const char* message;
  } cases[] = {
      {"Zoll\r\nx\xe9\r\n", false, "\u20ac", "Zoll\r\nx\xe9\r\n", "The file cannot hold: \"\u20ac\""},
      {"Zoll\r\nx\xe9\r\n", true, "5% \u2013 ", "Zoll\r\nx\xe9\r\n",
       "The file cannot hold: \"\u2013\"; type \"-\" for \"\u2013\""},
      {"Zoll\r\nx\xe9\r\n", true, "caf\u00e9 ", "caf\xe9 Zoll\r\nx\xe9\r\n", ""},
      {"a\nb\n", false, "\u00e4?", "\xe4?a\nb\n", ""},
      {"a\nb\n", true, "\u201cq\u201d", "a\nb\n",
       "The file cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\""},
  };
  for (const Case& c : cases) {
    const std::string f = WriteAll(t_.File("memo.txt"), c.file);
    TOrfEditDlg d;
    d.OpenFile(f, true);
    d.AskSaveName = [&](const std::string& p, std::string& chosen) {
      chosen = p;
      return true;
    };
    d.show();
    d.Editor->setFocus();
    const QString box = testutil::BoxAfter([&] {
      if (c.paste)
        testutil::PasteText(d.Editor, u(c.input));
      else
        testutil::TypeText(d.Editor, u(c.input));
    });
    EXPECT_EQ(box, u(c.message)) << c.input;
    d.Save1->trigger();
    EXPECT_EQ(ReadAll(f), c.saved) << c.input;
    d.Editor->document()->setModified(false);
  }
  // The search compares the characters as typed: "\u0151" is taken, finds
  // no "?" and is quoted as typed. A replacement the file cannot hold is
  // refused where it is typed.
  TOrfEditDlg d;
  d.OpenFile(WriteAll(t_.File("search.txt"), "a?b\n"), true);
  d.show();
  d.Finder->show();
  d.Finder->FindEdit->setFocus();
  testutil::TypeText(d.Finder->FindEdit, u("\u0151"));
  EXPECT_EQ(d.Finder->FindEdit->text(), u("\u0151"));
  msgs_.clear();
  d.RunFindReplace();
  ASSERT_EQ(msgs_.size(), 1u);
  EXPECT_EQ(msgs_[0].text, "Could not find \"\xc5\x91\".");
  EXPECT_FALSE(d.Editor->textCursor().hasSelection());
  d.Finder->ReplaceEdit->setFocus();
  EXPECT_EQ(testutil::BoxAfter([&] { testutil::TypeText(d.Finder->ReplaceEdit, u("\u0151")); }),
            u("The file cannot hold: \"\u0151\""));
  EXPECT_EQ(d.Finder->ReplaceEdit->text(), QString());
  d.Finder->hide();
}

// The editor is kept above every window: each box it opens must be its own,
// or the box shows beneath it and the editor waits for a key typed blind.
// Morlane's main window is hidden behind it, as when Morlane runs it.
TEST_F(EditorTest, EveryBoxOfTheEditorIsOwnedByIt) {
  const std::string f = WriteAll(t_.File("model.tab"), "alpha beta\ngamma\n");
  // real boxes for this test
  InstallQtMessageSink();
  MessageSink prevMsg = SetMessageSink(nullptr);
  AskSink prevAsk = SetAskSink(nullptr);
  QWidget morlane;
  morlane.show();
  morlane.hide();
  struct Box {
    std::string what;
    QWidget* owner = nullptr;
    bool onTop = false;
    QString text;
  };
  std::vector<Box> boxes;
  std::string current;
  int saveDialogs = 0;
  // Answers the search box with a text that is not there (or, to be asked
  // about each replacement, one that is), the save dialog first with the
  // file's name in other letters and then with Cancel, and notes and closes
  // each message box.
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (auto* find = qobject_cast<TSrchDlg1*>(m)) {
      find->FindEdit->setText(QString::fromLatin1(current == "Replace this instance?" ? "gamma" : "zeta"));
      find->ReplaceEdit->setText(QStringLiteral("eta"));
      find->accept();
    } else if (auto* save = qobject_cast<QFileDialog*>(m)) {
      if (++saveDialogs > 1) {
        save->reject();
        return;
      }
      auto* typed = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(typed, nullptr);
      // the name in place of the one proposed, as typed into a dialog in front
      ASSERT_TRUE(testutil::TypeFileName(save, QStringLiteral("MODEL.TAB")));
      // pressed once this answer is done, so that a box it brings is met here too
      QTimer::singleShot(0, typed, [typed] { QTest::keyClick(typed, Qt::Key_Return); });
    } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
      boxes.push_back({current, box->parentWidget(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                       box->text()});
      // Escape at "Save Changes?" keeps the editor open; No lets it go
      if (QAbstractButton* no = box->button(QMessageBox::No))
        no->click();
      else
        box->reject();
    }
  });
  driver.start();
  TOrfEditDlg* editor = nullptr;
  OnEditor([&](TOrfEditDlg* d) {
    editor = d;
    const std::vector<std::pair<std::string, QAction*>> doors = {
        {"Find", d->Find2},
        {"Search again", d->Repeatsearch1},
        {"Replace", d->Replace1},
        {"Replace this instance?", d->Replace1},
        // asked once the save dialog has gone
        {"Save As a name in other letters", d->Save1}};
    for (const auto& [what, action] : doors) {
      current = what;
      action->trigger();
    }
    // leaving with changes asks first
    current = "Save Changes?";
    d->Editor->appendPlainText(QStringLiteral("delta"));
    d->close();
  });
  std::string name = f;
  ShowTextEditor(&morlane, name, "Editing", "&Back to Morlane", 0, 0, 700, 500, 0, 8833, true);
  driver.stop();
  SetMessageSink(std::move(prevMsg));
  SetAskSink(std::move(prevAsk));
  ASSERT_EQ(boxes.size(), 6u);
  const char* want[] = {"Find", "Search again", "Replace", "Replace this instance?",
                        "Save As a name in other letters", "Save Changes?"};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].what, want[i]);
    EXPECT_EQ(boxes[i].owner, editor) << boxes[i].what;
    EXPECT_TRUE(boxes[i].onTop) << boxes[i].what;
  }
  EXPECT_EQ(boxes[3].text, QStringLiteral("Replace this instance?"));
  EXPECT_EQ(boxes[4].text, QStringLiteral("model.tab already exists.\nDo you want to replace it?"));
  // No to each: the file as it was, and no twin in other letters
  EXPECT_EQ(ReadAll(f), "alpha beta\ngamma\n");
  EXPECT_FALSE(std::filesystem::exists(t_.File("MODEL.TAB")));
}

}  // namespace

}  // namespace KX_TEST_FILE
