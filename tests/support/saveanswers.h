// A save command of a windowed program driven as a user drives it: each
// dialog it puts up answered once by its step (a name given, a choice made)
// and closed with Escape when it comes back (the save failed or was
// refused), the question before the file is replaced answered Yes or with
// Escape, any other question Yes, and every message box read and closed.
// For the rows of CheckEverySaveDoor.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/savedoors.h"

namespace kx::testutil {

// The boxes a program shows (each installs them at its start), with no test
// sink in between, for the life of the object.
class ProgramBoxes {
 public:
  ProgramBoxes() : msg_(SetMessageSink(nullptr)), ask_(SetAskSink(nullptr)) { InstallQtMessageSink(); }
  ~ProgramBoxes() {
    SetMessageSink(std::move(msg_));
    SetAskSink(std::move(ask_));
  }
  ProgramBoxes(const ProgramBoxes&) = delete;
  ProgramBoxes& operator=(const ProgramBoxes&) = delete;

 private:
  MessageSink msg_;
  AskSink ask_;
};

class SaveAnswers {
 public:
  // yes: the answer to the question before the file is replaced.
  explicit SaveAnswers(bool yes) : state_(std::make_shared<State>()) { state_->yes = yes; }

  // Which question is the one before the file is replaced; by default one
  // that says the file already exists.
  void ReplacingQuestion(std::function<bool(const std::string& text)> is) { state_->replacing = std::move(is); }

  // A dialog that is() takes is answered by act the first time it shows.
  void Step(std::function<bool(QWidget*)> is, std::function<void(QWidget*)> act) {
    state_->steps.push_back({std::move(is), std::move(act), 0});
  }

  // Runs command, which returns when the save is over, answering its windows
  // as above; the texts of its boxes, in order.
  SaveRun Run(const std::function<void()>& command) {
    state_->alive = true;
    Watch(state_);
    command();
    state_->alive = false;
    QApplication::processEvents();
    return state_->run;
  }

 private:
  struct StepOf {
    std::function<bool(QWidget*)> is;
    std::function<void(QWidget*)> act;
    int shown;
  };
  struct State {
    bool yes = true, alive = false;
    std::function<bool(const std::string&)> replacing = [](const std::string& t) {
      return t.find("already exists") != std::string::npos;
    };
    std::vector<StepOf> steps;
    std::vector<QWidget*> answering;  // the windows whose answer is under way
    SaveRun run;
  };

  // One watch at a time polls for the window in front; a window it answers
  // gets a new watch first, which meets the windows opened from it.
  static void Watch(const std::shared_ptr<State>& s) {
    QTimer::singleShot(10, [s] {
      if (!s->alive) return;
      QWidget* w = QApplication::activeModalWidget();
      if (w == nullptr || !w->isVisible() ||
          std::find(s->answering.begin(), s->answering.end(), w) != s->answering.end()) {
        Watch(s);
        return;
      }
      s->answering.push_back(w);
      Watch(s);
      Answer(*s, w);
      s->answering.erase(std::find(s->answering.begin(), s->answering.end(), w));
    });
  }

  static void Answer(State& s, QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      const std::string text = box->text().toStdString();
      s.run.said.push_back(text);
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
        s.run.asked.push_back(text);
        // a question the user has just answered Yes to is not asked again
        EXPECT_FALSE(s.run.said.size() > 1 && s.run.said[s.run.said.size() - 2] == text && s.yes)
            << "asked twice: " << text;
        if (s.yes || !s.replacing(text))
          QTest::mouseClick(yes, Qt::LeftButton);
        else
          QTest::keyClick(box, Qt::Key_Escape);
      } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        QTest::mouseClick(ok, Qt::LeftButton);
      } else {
        QTest::keyClick(box, Qt::Key_Escape);
      }
      return;
    }
    for (StepOf& step : s.steps)
      if (step.is(w)) {
        if (step.shown++ == 0) {
          step.act(w);
          return;
        }
        break;
      }
    // Back after a failure or a refusal: the user gives up on it.
    if (std::none_of(s.steps.begin(), s.steps.end(), [w](const StepOf& st) { return st.is(w); }))
      ADD_FAILURE() << "a window no step expects: " << w->metaObject()->className() << " \""
                    << w->windowTitle().toStdString() << "\"";
    QTest::keyClick(w, Qt::Key_Escape);
    // a dialog that Escape does not close would hold the save for good
    if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) {
      ADD_FAILURE() << "Escape does not close " << w->metaObject()->className();
      d->reject();
    }
  }

  std::shared_ptr<State> state_;
};

// Puts a path into a file dialog's name field as a user pastes it (the
// field focused, its text replaced at once: typed a letter at a time, a path
// has the dialog select each folder on the way, and return one of them) and
// presses Enter.
inline void PasteFileName(QWidget* dialog, const std::string& path) {
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  // Keys go where a user types only in the window in front (a dialog counts
  // as active while its owner is, so the wait is for the dialog itself).
  dialog->activateWindow();
  ASSERT_TRUE(WaitUntil([dialog] { return QApplication::activeWindow() == dialog; }));
  edit->setFocus();
  edit->selectAll();
  QApplication::clipboard()->setText(QString::fromStdString(path));
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(edit->text().toStdString(), path);
  QTest::keyClick(edit, Qt::Key_Return);
}

// A print to a file from a program's print dialog (object name dialog): its
// set-up picks "Print to File (PDF)" and takes the path typed, and the print
// goes once the dialog names that file; a set-up given up is a print given up.
inline void PrintToFileSteps(SaveAnswers& a, const QString& dialog, const std::string& path) {
  const QString file = QString::fromStdString(path.substr(path.find_last_of('/') + 1));
  a.Step([dialog](QWidget* w) { return w->objectName() == dialog; },
         [file](QWidget* w) {
           auto* setup = w->findChild<QPushButton*>("SetupBtn");
           auto* label = w->findChild<QLabel*>("PrinterLabel");
           ASSERT_TRUE(setup && label);
           QTest::mouseClick(setup, Qt::LeftButton);
           QTest::keyClick(w, label->text().endsWith("/" + file) ? Qt::Key_Return : Qt::Key_Escape);
         });
  a.Step([](QWidget* w) { return w->objectName() == "PrinterSetupDialog1"; },
         [path](QWidget* w) { AnswerPrintToFile(w, path); });
}

// Help > About's Diagnostics, whose Save writes the report where the user says.
inline void DiagnosticsSaveSteps(SaveAnswers& a, const std::string& path) {
  a.Step([](QWidget* w) { return w->objectName() == "vyAboutBox"; },
         [](QWidget* w) {
           auto* diag = w->findChild<QPushButton*>("DiagBtn");
           ASSERT_NE(diag, nullptr);
           QTest::mouseClick(diag, Qt::LeftButton);
         });
  a.Step([](QWidget* w) { return w->objectName() == "vyDiagForm"; },
         [](QWidget* w) {
           auto* save = w->findChild<QPushButton*>("SaveBtn");
           ASSERT_NE(save, nullptr);
           QTest::mouseClick(save, Qt::LeftButton);
         });
  a.Step([](QWidget* w) { return w->objectName() == "SaveDialog"; },
         [path](QWidget* w) { PasteFileName(w, path); });
}

}  // namespace kx::testutil
