#include "editor/findrepl_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "editor/lsan_fontconfig.h"
#include "support/testutil.h"
#include "support/qtapp.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class FindReplace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testutil::Application("findrepl_gui_test");
  }
  void SetUp() override {
    memo.setUtf8(false);
    memo.setText("alpha beta\nbeta gamma\nalphabet BETA\n");
    memo.setCursorPosition(0, 0);
  }
  std::string Selected() const { return memo.selectedText().toStdString(); }
  int SelLine() const {
    int l1, i1, l2, i2;
    memo.getSelection(&l1, &i1, &l2, &i2);
    return l1 * 100 + i1;
  }
  QsciScintilla memo;
  TEdPersistent store;
  bool loop = false;
};

TEST_F(FindReplace, FindMovesOnWrapsAndReports) {
  TEdFindDlg dlg(nullptr, &loop);
  dlg.Open("beta", kSearchAlways, &store, &memo);
  EXPECT_TRUE(dlg.FindButton()->isEnabled());
  dlg.FindClick();
  EXPECT_EQ(SelLine(), 6);
  dlg.FindClick();  // the selection is the text: the next occurrence, not the same
  EXPECT_EQ(SelLine(), 100);
  dlg.FindClick();
  EXPECT_EQ(SelLine(), 209);  // BETA, case ignored
  dlg.CaseBox()->setChecked(true);
  dlg.FindClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "did not find: \"beta\"");
  EXPECT_EQ(store.SearchFlags, kSearchCase | kSearchAlways);
  // With the continue option the search wraps once and says where it resumed.
  dlg.ContinueBox()->setChecked(true);
  memo.setCursorPosition(2, 0);
  dlg.FindClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Resumed search at file start");
  EXPECT_EQ(SelLine(), 6);
  EXPECT_TRUE(loop);
  // Backwards from the start wraps to the end.
  dlg.BackButton()->setChecked(true);
  memo.setCursorPosition(0, 0);
  dlg.FindClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Resumed search at file end");
  EXPECT_EQ(SelLine(), 100);
  // Whole words: "alpha" is not found inside "alphabet".
  dlg.ForwardButton()->setChecked(true);
  dlg.WholeBox()->setChecked(true);
  dlg.ContinueBox()->setChecked(false);
  dlg.TextBox()->setEditText("alpha");
  memo.setCursorPosition(0, 3);
  dlg.FindClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "did not find: \"alpha\"");
  int l, i;
  memo.getCursorPosition(&l, &i);
  EXPECT_EQ(l * 100 + i, 3);  // the caret is back where it was
  dlg.grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("find_dialog.png")));
  dlg.close();
  EXPECT_EQ(store.ReadHistory(kFindHistory), (std::vector<std::string>{"alpha", "beta"}));
}

TEST_F(FindReplace, SearchForwardFromTop) {
  TEdFindDlg dlg(nullptr, &loop);
  dlg.Open("gamma", kSearchAlways | kSearchBackwards, &store, &memo);
  memo.setCursorPosition(2, 5);
  dlg.findChild<QPushButton*>("FromTopBtn")->click();
  EXPECT_TRUE(dlg.ForwardButton()->isChecked());
  EXPECT_EQ(SelLine(), 105);
}

TEST_F(FindReplace, ReplaceAllCountsFromTheStartAndPromptsWithAll) {
  TEdReplDlg dlg(nullptr);
  dlg.Open("beta", kSearchAlways, &store, &memo);
  dlg.ReplaceBox()->setEditText("B%sB");
  memo.setCursorPosition(2, 0);  // the caret does not matter
  dlg.ReplaceAllClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Replaced 3");
  EXPECT_EQ(memo.text().toStdString(), "alpha B%sB\nB%sB gamma\nalphabet B%sB\n");
  memo.undo();  // one grouped edit
  EXPECT_EQ(memo.text().toStdString(), "alpha beta\nbeta gamma\nalphabet BETA\n");

  // Backwards from the start finds nothing.
  dlg.BackButton()->setChecked(true);
  dlg.ReplaceAllClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Replaced 0");
  dlg.ForwardButton()->setChecked(true);

  // No, then All: the rest without further questions.
  std::vector<std::string> asked;
  std::vector<TReplAnswer> answers = {TReplAnswer::No, TReplAnswer::All};
  dlg.Ask = [&](const std::string& t, bool withAll) {
    EXPECT_TRUE(withAll);
    asked.push_back(t);
    return answers[asked.size() - 1];
  };
  dlg.PromptBox()->setChecked(true);
  dlg.ReplaceAllClick();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "Replace this instance of \"beta\" with \"B%sB\" ?");
  EXPECT_EQ(memo.text().toStdString(), "alpha beta\nB%sB gamma\nalphabet B%sB\n");
  EXPECT_EQ(dlg.MessageLine()->text(), "Replaced 2");
  EXPECT_TRUE(dlg.PromptBox()->isEnabled());

  // Cancel stops at once.
  asked.clear();
  answers = {TReplAnswer::Cancel};
  dlg.FindBox()->setEditText("alpha");
  dlg.ReplaceAllClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Replaced 0");
  dlg.grab().save(QString(KX_BINARY_DIR) + "/" + QString::fromStdString(testutil::ShotName("replace_dialog.png")));
}

// Replace All without questions replaces in one pass; asked and answered Yes
// every time, it goes one occurrence at a time through the control's own
// search. Both must leave the same text, count and caret, whatever the case
// and whole-word options, with occurrences next to each other, at the ends of
// the text, around line ends and on letters beyond ASCII.
TEST_F(FindReplace, ReplaceAllInOnePassMatchesOneAtATime) {
  struct Case {
    std::string text, find, repl;
  } cases[] = {
      {"tax Tax TAX taxes tax\n", "tax", "duty"},
      {"a-a-a- a-\na-", "a-", "b"},
      {"a-a-a- a-\na-", "a-", "x-"},
      {"-a-a -a\r\n-a", "-a", "x-"},
      {"caf\xe9 caf\xc9 caf\xe9s", "caf\xe9", "bar"},
      {"x(1)x(1) x(1)", "x(1)", ""},
      {"..,..,.. ..", "..", ".,"},
      {"aaaa aa a", "aa", "a"},
      {"end\r\nend\nend", "end", "END"},
  };
  for (const Case& c : cases)
    for (bool cs : {false, true})
      for (bool ww : {false, true}) {
        const std::string what = c.find + (cs ? " case" : "") + (ww ? " words" : "");
        auto run = [&](bool prompt, int& caret) {
          memo.setText(QString::fromLatin1(c.text.data(), static_cast<int>(c.text.size())));
          TEdReplDlg dlg(nullptr);
          dlg.Open("", kSearchAlways, &store, &memo);
          dlg.FindBox()->setEditText(QString::fromLatin1(c.find.data(), static_cast<int>(c.find.size())));
          dlg.ReplaceBox()->setEditText(QString::fromLatin1(c.repl.data(), static_cast<int>(c.repl.size())));
          dlg.CaseBox()->setChecked(cs);
          dlg.WholeBox()->setChecked(ww);
          dlg.PromptBox()->setChecked(prompt);
          dlg.Ask = [](const std::string&, bool) { return TReplAnswer::Yes; };
          dlg.ReplaceAllClick();
          caret = static_cast<int>(memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
          return memo.text().toLatin1().toStdString() + "|" + dlg.MessageLine()->text().toStdString();
        };
        int oneCaret = 0, bulkCaret = 0;
        const std::string one = run(true, oneCaret);
        EXPECT_EQ(run(false, bulkCaret), one) << what;
        EXPECT_EQ(bulkCaret, oneCaret) << what;
      }
}

// A large text goes in one change under a busy cursor, and one undo takes it back.
TEST_F(FindReplace, ReplaceAllOfALargeTextIsOneBusyChange) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += i % 5 < 2 ? "x = tariff(c) ;\n" : "x = 1 ;\n";
  memo.setText(QString::fromLatin1(text.c_str()));
  TEdReplDlg dlg(nullptr);
  dlg.Open("tariff", kSearchAlways | kSearchCase, &store, &memo);
  dlg.ReplaceBox()->setEditText("import_duty");
  int changes = 0;
  bool busy = true;
  QObject::connect(&memo, &QsciScintilla::textChanged, [&] {
    ++changes;
    busy = busy && QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  });
  dlg.ReplaceAllClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Replaced 20000");
  EXPECT_LE(changes, 2);  // one replacement: a deletion and an insertion
  EXPECT_TRUE(busy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(memo.text().count("import_duty"), 20000);
  memo.undo();
  EXPECT_EQ(memo.text().toLatin1().toStdString(), text);
}

TEST_F(FindReplace, ReplaceOneAtATime) {
  TEdReplDlg dlg(nullptr);
  dlg.Open("gamma", kSearchAlways, &store, &memo);
  dlg.ReplaceBox()->setEditText("delta");
  dlg.ReplaceClick();
  EXPECT_EQ(memo.text().toStdString(), "alpha beta\nbeta delta\nalphabet BETA\n");
  dlg.ReplaceClick();
  EXPECT_EQ(dlg.MessageLine()->text(), "Not found");
  std::vector<std::string> asked;
  dlg.Ask = [&](const std::string& t, bool withAll) {
    EXPECT_FALSE(withAll);
    asked.push_back(t);
    return TReplAnswer::No;
  };
  dlg.PromptBox()->setChecked(true);
  dlg.FindBox()->setEditText("alpha");
  memo.setCursorPosition(0, 0);
  dlg.ReplaceClick();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(memo.text().toStdString(), "alpha beta\nbeta delta\nalphabet BETA\n");
}

TEST_F(FindReplace, FindHistoryReachesTheReplaceDialog) {
  {
    TEdFindDlg f(nullptr, &loop);
    f.Open("", kSearchAlways, &store, &memo);
    EXPECT_FALSE(f.FindButton()->isEnabled());
    f.TextBox()->setEditText("typed once");
    f.FindClick();
    f.close();
  }
  TEdReplDlg r(nullptr);
  r.Open("", kSearchAlways, &store, &memo);
  EXPECT_EQ(r.FindBox()->itemText(0).toStdString(), "typed once");
  EXPECT_EQ(store.SearchText, "typed once");
}

}  // namespace

}  // namespace KX_TEST_FILE
