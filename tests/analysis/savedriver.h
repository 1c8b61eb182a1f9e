// Dravik's save commands driven as their user drives them, for the table
// over every save door (support/savedoors.h): the windows that come up modal
// answered by a plan, menus chosen with the keyboard, and a session of the
// program made for each save.
#pragma once

#include "foundations/msgsink.h"
#include "foundations/vyabout_gui.h"
#include "foundations/vydiag_gui.h"
#include "hardata/vydialogs_gui.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/savedoors.h"
#include "viewer/saveopt_gui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace savedriver {

// Answers the windows that come up modal while a row's command runs, and
// notes the text of every box. answer takes those of the row and says so;
// any other box is closed with OK, or with Escape when it has none.
class SaveBoxes {
 public:
  explicit SaveBoxes(std::function<bool(QWidget*)> answer) : answer_(std::move(answer)) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
  }
  SaveBoxes(const SaveBoxes&) = delete;
  SaveBoxes& operator=(const SaveBoxes&) = delete;
  std::vector<std::string> said, asked;

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w == busy_) return;
    // A window answered once is answered again only when it comes back: after
    // it closed, after a window it opened, or when it is still up once its
    // answer is over (a name it refused, told elsewhere than in a box).
    busy_ = w;
    if (auto* d = qobject_cast<QDialog*>(w))
      QObject::connect(
          d, &QDialog::finished, &poll_,
          [this, d] {
            if (busy_ == d) busy_ = nullptr;
          },
          Qt::SingleShotConnection);
    // From the event loop, so that a window the answer opens meets the poll.
    QTimer::singleShot(0, w, [this, w] {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box != nullptr) said.push_back(box->text().toStdString());
      if (box != nullptr && box->button(QMessageBox::Yes) != nullptr) asked.push_back(said.back());
      QPointer<QWidget> answered(w);
      if (!answer_(w)) {
        if (box != nullptr && box->button(QMessageBox::Ok) != nullptr)
          QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        else
          QTest::keyClick(w, Qt::Key_Escape);
      }
      if (answered && answered->isVisible() && busy_ == answered) busy_ = nullptr;
    });
  }
  std::function<bool(QWidget*)> answer_;
  QTimer poll_;
  QPointer<QWidget> busy_;
};

// How the user of a row answers. The save dialog whose title holds dialog
// gets path, any other save dialog elsewhere, a file of the session's own;
// each gets Cancel when it comes back after a failure or a No. An open dialog
// picks open. The question before replacing a file gets Yes, or Escape for
// Cancel; the program's own questions get their answers.
struct SavePlan {
  std::string path, dialog, elsewhere, open;
  bool yes = true;
  std::vector<std::pair<std::string, QMessageBox::StandardButton>> questions;
  int type = 0, extent = 0;  // the viewer's save options
  std::map<QString, int> dialogs;  // save dialogs shown, by title
  int printDialogs = 0, printForms = 0, diagForms = 0, aboutBoxes = 0;
  bool printerChosen = false;
};

// Types name into a file dialog and presses its Save (or Open) button.
inline void NameInFileDialog(QFileDialog* d, const std::string& name) {
  kx::testutil::TypeFileName(d, QString::fromStdString(name));
  auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
  QPushButton* ok =
      box->button(d->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
  QTest::mouseClick(ok, Qt::LeftButton);
}

inline QPushButton* ButtonCaptioned(QWidget* w, const QString& caption) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text().remove('&') == caption && b->isVisible()) return b;
  return nullptr;
}

inline bool AnswerAsPlanned(QWidget* w, SavePlan& p) {
  auto click = [](QAbstractButton* b) {
    if (b == nullptr) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  };
  if (qobject_cast<kx::Tvydialog*>(w)) return click(ButtonCaptioned(w, "Yes"));  // "Closing down Dravik"
  if (auto* fd = qobject_cast<QFileDialog*>(w)) {
    if (fd->acceptMode() == QFileDialog::AcceptOpen) {
      NameInFileDialog(fd, p.open);
      return true;
    }
    if (p.dialogs[fd->windowTitle()]++ > 0)
      return click(fd->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel));
    NameInFileDialog(fd, fd->windowTitle().contains(QString::fromStdString(p.dialog)) ? p.path : p.elsewhere);
    return true;
  }
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    const std::string text = box->text().toStdString();
    if (text.find("already exists") != std::string::npos) {
      if (p.yes) return click(box->button(QMessageBox::Yes));
      QTest::keyClick(box, Qt::Key_Escape);
      return true;
    }
    for (const auto& [start, answer] : p.questions)
      if (text.rfind(start, 0) == 0) return click(box->button(answer));
    return false;
  }
  if (auto* options = qobject_cast<kx::TSaveOptForm*>(w)) {
    options->Extents->button(p.extent)->click();
    options->Types->button(p.type)->click();
    return click(options->OKBtn);
  }
  if (auto* pd = qobject_cast<QPrintDialog*>(w)) {
    if (p.printDialogs++ > 0) {
      pd->reject();
      return true;
    }
    QObject::connect(pd, &QDialog::accepted, [&p] { p.printerChosen = true; });
    kx::testutil::AnswerPrintToFile(pd, p.path);
    return true;
  }
  if (w->objectName() == "PrntDlg" || w->objectName() == "PrntDlgQuillet") {
    if (p.printForms++ == 0) return click(w->findChild<QPushButton*>("SetupBtn"));
    return click(ButtonCaptioned(w, p.printerChosen ? "OK" : "Cancel"));
  }
  if (auto* diag = qobject_cast<kx::TvyDiagForm*>(w)) return click(p.diagForms++ == 0 ? diag->SaveBtn : diag->OKBtn);
  if (auto* about = qobject_cast<kx::TvyAboutBox*>(w))
    return click(p.aboutBoxes++ == 0 ? about->DiagBtn : about->OKButton);
  return false;
}

// Opens the window's menu and chooses the item with the keyboard.
inline void ChooseMenuItem(QWidget* window, const char* menu, const char* item) {
  auto* m = window->findChild<QMenu*>(menu);
  ASSERT_NE(m, nullptr) << menu;
  QAction* a = nullptr;
  for (QAction* x : m->actions())
    if (x->objectName() == item) a = x;
  ASSERT_NE(a, nullptr) << item;
  m->popup(window->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(kx::testutil::WaitExposed(m)) << menu;
  m->setActiveAction(a);
  QTest::keyClick(m, Qt::Key_Return);
  if (m->isVisible()) m->hide();  // the item was not there to choose
}

// A row's description; asks: a question comes before the file is replaced;
// backups: the prefix of the backups the program keeps of a replaced file.
inline kx::testutil::SaveDoor Row(std::string program, std::string command, std::string driver, std::string name,
                                  bool asks, std::string backups = "") {
  kx::testutil::SaveDoor d;
  d.program = std::move(program);
  d.command = std::move(command);
  d.driver = std::move(driver);
  d.name = std::move(name);
  d.asks = asks;
  if (!backups.empty()) d.backup = kx::testutil::NumberedBackups(std::move(backups));
  return d;
}

// A row whose save runs in a session of its own: made in prepare, before the
// conditions are set (a disk that takes no more would keep it from starting),
// or at the save where no prepare ran (the run a kill ends) or where the
// name typed is not the row's own (a long name, a stream). start gets the
// row's file; plan gives the answers; command chooses what the user chooses.
// A session says whether it is ready and gives what it said besides boxes.
template <class Session>
kx::testutil::SaveDoor SessionDoor(kx::testutil::SaveDoor d,
                                   std::function<std::unique_ptr<Session>(const std::string& file)> start,
                                   std::function<SavePlan(Session&, const std::string& file, bool yes)> plan,
                                   std::function<void(Session&)> command) {
  auto next = std::make_shared<std::unique_ptr<Session>>();
  const std::string name = d.name;
  d.notAsAnotherUser = "the window's session, its settings and work folders are the test's own user's";
  d.prepare = [next, start, name](const std::string& folder) { *next = start(folder + "/" + name); };
  d.save = [next, start, plan, command, name](const std::string& folder, const std::string& typed, bool yes) {
    const std::string file = folder + "/" + typed;
    // A session made for the row's own name serves that name only.
    std::unique_ptr<Session> s = typed == name ? std::move(*next) : nullptr;
    next->reset();  // gone before another starts
    if (!s) s = start(file);
    kx::testutil::SaveRun run;
    if (!s->ready) {
      run.said = {"the session did not start"};
      return run;
    }
    SavePlan p = plan(*s, file, yes);
    {
      SaveBoxes boxes([&p](QWidget* w) { return AnswerAsPlanned(w, p); });
      command(*s);
      run.said = boxes.said;
      run.asked = boxes.asked;
    }
    for (const std::string& m : s->Said()) run.said.push_back(m);
    return run;
  };
  return d;
}

}  // namespace savedriver
