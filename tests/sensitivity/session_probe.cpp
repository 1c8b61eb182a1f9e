// One Morlane session on a program folder, offscreen, for the tests that kill
// a session outright: Solve with one power shock on all of tms, then, when
// asked, a sensitivity analysis of that shock. It writes to the report file
// (first argument) "solving", "solved", "analysing" and "analysed" as it gets
// there, and every message it is shown as "said: ...". Arguments: report
// file, program folder, shock value, "ssa", "solve" or "team". "team" plays a
// member of a team after the Solve: Save Experiment under the experiment's
// name (Yes to replacing a teammate's), then closes the main window as a
// user does, writing "saved" and "closed" (or "not closed") as it gets there;
// what the close says about the settings is a "said:" line too. With KX_PROBE_DRAVIK
// naming a recorder program, after the Solve it chooses View > Results using
// Dravik and writes "viewed: " and what the recorder got (the file the user
// would see), or "viewed: nothing" when the item is disabled. "team:VERSION"
// plays the member after changing to that version (Version > Change),
// writing "changed: " and the version folder. "loadzip" loads the archive
// named by the shock value's place, as "ZIP|VERSION", as a new version (File
// > Version Archive > Load ZIP), writes "loaded: " and the version folder
// Morlane then shows, and closes the main window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/fileform_gui.h"
#include "frontend/getname8_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/shockpage.h"
#include "frontend/simlaunch.h"
#include "frontend/simlaunch_gui.h"
#include "frontend/smallwin.h"
#include "frontend/waitform_gui.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/sensform_gui.h"
#include "sensitivity/ssastart_gui.h"
#include "support/onmodal.h"
#include "support/usualclosure.h"

namespace {

std::string g_report;

void Report(const std::string& line) { std::ofstream(g_report, std::ios::app) << line << std::endl; }

void Pick(QComboBox* c, const char* text) { c->setCurrentIndex(c->findText(QString::fromLatin1(text))); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  g_report = argv[1];
  const std::string home = argv[2], value = argv[3], mode = argv[4];
  const bool analyse = mode == "ssa", team = mode.rfind("team", 0) == 0, loadZip = mode == "loadzip";
  const std::string version = team && mode.size() > 5 ? mode.substr(5)
                              : loadZip                ? value.substr(value.find('|') + 1)
                                                       : std::string();
  const std::string zip = loadZip ? value.substr(0, value.find('|')) : std::string();
  QApplication app(argc, argv);
  using namespace kx;
  ScopedMessageSink sink{[](const MsgRequest& r) { Report("said: " + r.text); }};
  // No to saving and to the viewer: the analysis stays in the work folder.
  ScopedAskSink ask{[team](const AskRequest& r) {
    Report("said: " + r.text);
    if (team && r.text.rfind("File name is in use", 0) == 0) return static_cast<unsigned>(kMbYes);
    return static_cast<unsigned>((r.buttons & kMbNo) ? kMbNo : kMbOK);
  }};
  SetLuskSink([](const TLuskRequest& r) { Report("said: " + r.Text); });
  SetTempMessageSinks([](const std::string&, const std::string&, int) {}, [] {});
  TMainForm f;
  f.resize(1200, 800);
  f.show();
  BindMorlaneWindow(f);
  f.FormCreate(home + "/morlane");

  // The set-up window of the analysis: tms(food,eu) by 2, uniform.
  bool setUp = false;
  QTimer driver;
  driver.setInterval(50);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* s = dynamic_cast<TSensForm*>(w); s != nullptr && !setUp) {
        setUp = true;
        Pick(s->ExoVarComboBox, "tms");
        Pick(s->ExoDimCombo[0], "food");
        Pick(s->ExoDimCombo[1], "eu");
        s->VaryTypeC->click();
        s->DistUniform->click();
        s->ShockValueEdit->clear();
        QTest::keyClicks(s->ShockValueEdit, QStringLiteral("2"));
        QTest::mouseClick(s->AddShockButton, Qt::LeftButton);
        QTest::mouseClick(s->OkBitBtn, Qt::LeftButton);
      } else if (auto* d = dynamic_cast<TFileFormDlg*>(w);
                 d != nullptr && team && d->windowTitle() == QStringLiteral("Save Experiment File")) {
        d->NameEdit->setText(QStringLiteral("cut"));
        d->DescEdit->setText(QStringLiteral("a cut in tms"));
        d->OKBtn->click();
      } else if (auto* z = dynamic_cast<QFileDialog*>(w); z != nullptr && loadZip) {
        // typed into the name box, as a user gives the archive's full name
        if (auto* e = z->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) e->setText(QString::fromStdString(zip));
        static_cast<QDialog*>(z)->accept();  // as its Open button does
      } else if (auto* n = dynamic_cast<TGetName8Dlg*>(w); n != nullptr && loadZip) {
        n->MaskEdit1->setText(QString::fromStdString(version));
        n->OKBtn->click();
      } else if (auto* d = dynamic_cast<TFileFormDlg*>(w);
                 d != nullptr && !version.empty() && d->windowTitle() == QStringLiteral("Load Version")) {
        for (int i = 0; i < d->FileListBox->count(); ++i)
          if (d->FileListBox->item(i)->text().endsWith(QString::fromStdString("/" + version)) ||
              d->FileListBox->item(i)->text() == QString::fromStdString(version)) {
            d->FileListBox->setCurrentRow(i);
            d->FileListBox->item(i)->setSelected(true);
          }
        d->OKBtn->click();
      } else if (auto* q = dynamic_cast<TSSAQuadF*>(w)) {
        q->Items[0]->click();
        QTest::mouseClick(q->OKBtn, Qt::LeftButton);
      }
    }
  });
  driver.start();
  const auto idle = [&f](int ms) {
    return testutil::WaitUntil([&f] { return !f.DosJobTimer->isActive() && CurrentWaitForm() == nullptr; },
                               ms);
  };

  const auto shownVersion = [&f, &version] {
    return testutil::WaitUntil([&] { return f.State.VersionDir.size() > version.size() &&
                                            f.State.VersionDir.ends_with("/" + version); }, 60000);
  };
  if (loadZip) {
    f.UnZipVersion->trigger();
    shownVersion();
    Report("loaded: " + f.State.VersionDir);
    f.close();
    Report(f.isVisible() ? "not closed" : "closed");
    return 0;
  }
  if (!version.empty()) {
    f.Change1->trigger();
    shownVersion();
    Report("changed: " + f.State.VersionDir);
  }
  if (!testutil::TypeUsualClosure(f)) return 3;
  f.TabbedNotebook1->setCurrentIndex(4);
  Pick(f.ExoVarComboBox, "tms");
  Pick(f.ShockTypeComboBox, "%change power");
  QTest::keyClicks(f.ShockValueEdit, QString::fromStdString(value));
  QTest::mouseClick(f.AddShockButton, Qt::LeftButton);
  f.State.ExperimentName = "cut";
  f.TabbedNotebook1->setCurrentIndex(5);
  Report("solving");
  QTest::mouseClick(f.SolveButton, Qt::LeftButton);
  if (!idle(120000)) return 4;
  Report("solved");
  if (const char* dravik = std::getenv("KX_PROBE_DRAVIK"); dravik != nullptr && *dravik != '\0') {
    const char* record = std::getenv("KX_RECORD_FILE");
    f.State.DravikPath = dravik;
    emit f.View1->aboutToShow();  // the View menu opened
    if (!f.ResultsusingDravik1->isEnabled() || record == nullptr) {
      Report("viewed: nothing");
    } else {
      f.ResultsusingDravik1->trigger();
      std::string got;
      testutil::WaitUntil([&] {
        std::ifstream in(record);
        return static_cast<bool>(std::getline(in, got));
      }, 60000);
      Report("viewed: " + got);
    }
  }
  if (team) {
    QTest::mouseClick(f.SaveExpBtn, Qt::LeftButton);
    Report("saved");
    f.close();
    Report(f.isVisible() ? "not closed" : "closed");
  }
  if (analyse) {
    Report("analysing");
    f.wrtShocks1->trigger();
    if (!idle(240000)) return 5;
    Report("analysed");
  }
  return 0;
}
