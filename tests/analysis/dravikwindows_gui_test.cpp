// Dravik's windows with the real editor: how the program ends and what the
// editor hands to the viewer.
#include "analysis/anedlink_gui.h"
#include "analysis/anwindow.h"
#include "analysis/analyseu_gui.h"
#include "editor/editform_gui.h"

#include <Qsci/qsciscintilla.h>
#include "support/menuwalk.h"
#include "support/onmodal.h"
#include "support/qtenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>
#include <QTimer>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using anwin::Rig;
namespace fs = std::filesystem;

// The editor with its analysis window made in the rig's folders.
struct Dravik {
  Rig& r;
  TEditorForm editor;
  TAnalyseF* w = nullptr;
  explicit Dravik(Rig& rig) : r(rig) {
    editor.AnalyseFactory = [this](TEditorForm* e) {
      w = new TAnalyseF(MakeEditorSeam(e), e);
      r.Configure(*w);
      w->FormCreate();
      return w;
    };
  }
  // Runs the program's event loop until something ends it, calling close
  // once ready() holds; 99 when nothing ended it within the long bound.
  static int Exec(const std::function<bool()>& ready, const std::function<void()>& close) {
    QTimer closer, guard;
    closer.setInterval(10);
    guard.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (!ready()) return;
      closer.stop();
      close();
    });
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    closer.start();
    guard.start(kx::testutil::kWaitMs);
    return QApplication::exec();
  }
};

// Closing the editor, or the analysis window, ends the program's event loop:
// no window and no idle process is left behind.
TEST(DravikWindows, ClosingEitherWindowEndsTheProgram) {
  for (const bool editorFirst : {true, false}) {
    Rig r;
    Dravik d(r);
    d.editor.show();
    // After the second stage of the start, when all three windows show.
    const auto shown = [&] { return d.w != nullptr && d.w->isVisible() && d.w->ViewerWindow()->isVisible(); };
    const int rc = Dravik::Exec(shown, [&] {
      EXPECT_TRUE(d.w->isVisible());
      EXPECT_TRUE(d.w->ViewerWindow()->isVisible());
      if (editorFirst)
        d.editor.close();
      else
        d.w->close();
    });
    EXPECT_EQ(rc, 0) << editorFirst;
    ASSERT_NE(d.w, nullptr);
    EXPECT_TRUE(d.w->ClosingDown);
    EXPECT_FALSE(d.editor.isVisible());
    EXPECT_FALSE(d.w->isVisible());
    EXPECT_FALSE(d.w->ViewerWindow()->isVisible());
    EXPECT_FALSE(fs::exists(r.temp + "/an1.txt"));
  }
}

// A header-array file dropped on the editor opens in the viewer, which comes
// forward with it; a drop on the viewer itself does nothing.
TEST(DravikWindows, AFileDroppedOnTheEditorOpensInTheViewer) {
  Rig r;
  Dravik d(r);
  d.editor.show();
  // the second stage of the start shows all three windows
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return d.w->ViewerWindow()->isVisible(); }));
  auto* contents = d.w->ViewerWindow()->findChild<QAbstractItemView*>("ContentsTable");
  ASSERT_NE(contents, nullptr);
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(r.dir.File("run.slc")))});
  auto drop = [&](QWidget* target) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
  };
  drop(d.w->ViewerWindow());
  EXPECT_FALSE(contents->isVisible());
  ASSERT_TRUE(kx::testutil::ActivateAndWait(&d.editor));
  drop(&d.editor);
  EXPECT_TRUE(kx::testutil::WaitActive(d.w->ViewerWindow()));
  ASSERT_TRUE(contents->isVisible()) << ::testing::PrintToString(r.messages);
  EXPECT_GT(contents->model()->rowCount(), 3);
  d.w->CloseDownAnswerHook = [] { return 1; };
  d.editor.close();
}

// Each shortcut that a menu of Dravik's three windows shows works at the first
// press, with no menu opened before, whenever its item shows enabled (and
// never while it shows disabled): before, Ctrl+R and the like waited for their
// menu to be opened once. The editor is walked without a text, with a model
// text as it opens (read-only) and once it is editable.
TEST(DravikWindows, EveryShortcutAMenuShowsWorksAtTheFirstPress) {
  Rig r;
  Dravik d(r);
  d.editor.show();
  // the second stage of the start shows all three windows
  ASSERT_TRUE(kx::testutil::WaitUntil([&] { return d.w != nullptr && d.w->ViewerWindow()->isVisible(); }));
  QWidget* viewer = d.w->ViewerWindow();
  const std::string model = testutil::WriteAll(r.dir.File("walk.vld"), "Formula x = a ? b ;\n! why? !\n");
  // Each step puts the focus where a user types and names what holds the text.
  struct Step {
    const char* what;
    std::function<QWidget*()> prepare;
    testutil::TTextReader text;
  };
  auto memoText = [&] { return d.editor.ActiveEntry()->Memo->text().toStdString(); };
  const std::vector<Step> steps = {
      {"analysis window", [&] { return d.w; }, {}},
      {"analysis window, statement memo",
       [&] {
         d.w->ExpressionMemo->setPlainText("(all,c,COM) x(c)");
         d.w->ExpressionMemo->setFocus();
         return d.w;
       },
       {}},
      {"analysis window, statement memo with a selection",
       [&] {
         d.w->ExpressionMemo->selectAll();
         d.w->ExpressionMemo->setFocus();
         return d.w;
       },
       {}},
      {"viewer window", [&] { return viewer; }, {}},
      {"viewer window, contents grid",
       [&] {
         viewer->findChild<QAbstractItemView*>("ContentsTable")->setFocus();
         return viewer;
       },
       {}},
      {"editor without a text", [&] { return &d.editor; }, {}},
      {"editor, read-only model text",
       [&] {
         d.editor.OpenEditorFile(model);
         d.editor.ActiveEntry()->Memo->setFocus();
         return &d.editor;
       },
       memoText},
      {"editor, read-only model text with a selection",
       [&] {
         d.editor.ActiveEntry()->Memo->setSelection(0, 0, 0, 7);
         return &d.editor;
       },
       memoText},
      {"editor, editable model text",
       [&] {
         d.editor.findChild<QAction*>("Switchoffreadonly1")->trigger();
         d.editor.ActiveEntry()->Memo->setFocus();
         d.editor.ActiveEntry()->Memo->setCursorPosition(1, 3);
         return &d.editor;
       },
       memoText},
      {"editor, editable model text with a selection",
       [&] {
         d.editor.ActiveEntry()->Memo->setSelection(0, 0, 0, 7);
         return &d.editor;
       },
       memoText},
  };
  // Alt and a letter reach one item of a menu level: no two share a letter
  // ("Evaluate &Postsim" and "Hel&p" did).
  for (QWidget* w : {static_cast<QWidget*>(d.w), viewer, static_cast<QWidget*>(&d.editor)})
    EXPECT_EQ(testutil::MnemonicClashes(w), std::vector<std::string>{}) << w->windowTitle().toStdString();
  for (const Step& step : steps) {
    QWidget* w = step.prepare();
    EXPECT_FALSE(testutil::MenuKeys(w).empty()) << step.what;
    EXPECT_EQ(testutil::WalkMenuShortcuts(w, {}, step.text), std::vector<std::string>{}) << step.what;
  }
  // Ctrl+U and Ctrl+L change the case of the selection in Dravik's editor too.
  QsciScintilla* memo = d.editor.ActiveEntry()->Memo;
  memo->setSelection(0, 0, 0, 7);
  QTest::keyClick(memo, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(memoText(), "FORMULA x = a ? b ;\n! why? !\n");
  QTest::keyClick(memo, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(memoText(), "formula x = a ? b ;\n! why? !\n");
  d.editor.ActiveEntry()->Memo->setModified(false);
  d.w->CloseDownAnswerHook = [] { return 1; };
  d.editor.close();
}

}  // namespace

}  // namespace KX_TEST_FILE
