// Every command of Morlane's window that writes a file the user names, set
// against a full disk, a read-only file and folder, the name there in other
// letters, a kill at the rename and Cancel at the question before replacing.
// Each is driven as a user drives it: the window's menus and buttons, its
// dialogs filled in and its boxes answered as they come up.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundations/msgsink_gui.h"
#include "frontend/fileform_gui.h"
#include "frontend/mainform_gui.h"
#include "frontend/orfedit_gui.h"
#include "frontend/pagefiles.h"
#include "frontend/pageseams.h"
#include "frontend/savopt1_gui.h"
#include "frontend/simlaunch.h"
#include "frontend/smallwin.h"
#include "frontend/verwiz_gui.h"
#include "sensitivity/morlanewin_gui.h"
#include "sensitivity/sensstate.h"
#include "support/nametext.h"
#include "support/onmodal.h"
#include "support/printtofile.h"
#include "support/qtenv.h"
#include "support/savedoors.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;
using testutil::ReadAll;
using testutil::SaveRun;
using testutil::WriteAll;

// How a user answers what one save brings up.
struct Script {
  bool yes = true;            // Yes at the question before replacing, else Escape
  std::string open;           // typed into an open dialog
  std::string save;           // typed into a save dialog; "" keeps the name it proposes
  std::string stem;           // the version-file dialog's name field
  std::string description = "kept by the table";  // and its description field
  std::string print;          // the file a print goes to
  // A door's own answer to a box, given its text and how often it came; 0
  // for the usual one.
  std::function<int(const std::string& text, int seen)> box;
  // A door's own handling of a window of its command, on its visit-th showing.
  std::function<void(QWidget* w, int visit)> window;
};

// Answers each modal window as it comes to the front, from the event loop
// (never inside the answer before, so that a box a dialog opens is met in
// turn), and keeps the text of every box and message.
class Answerer : public QObject {
 public:
  explicit Answerer(Script s) : s_(std::move(s)) {
    Current() = this;
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }
  ~Answerer() override {
    timer_.stop();
    Current() = nullptr;
  }
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;

  SaveRun run;
  static Answerer*& Current() {
    static Answerer* current = nullptr;
    return current;
  }

 private:
  void Tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w->property("kxActing").toBool()) return;
    const int visit = w->property("kxVisits").toInt() + 1;
    w->setProperty("kxVisits", visit);
    w->setProperty("kxActing", true);
    QPointer<QWidget> p(w);
    QTimer::singleShot(0, this, [this, p, visit] {
      if (p) Act(p, visit);
      if (p) p->setProperty("kxActing", false);
    });
  }

  void Act(QWidget* w, int visit) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) return Answer(box);
    if (s_.window) {
      s_.window(w, visit);
      if (w->property("kxDone").toBool()) return;
    }
    if (auto* d = qobject_cast<QFileDialog*>(w)) {
      // The name was refused or not confirmed (the same dialog back, or a new
      // one of the same title): give up.
      if (visit > 1 || ++fileDialogs_[d->windowTitle().toStdString()] > 1) return Escape(d);
      auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      const std::string& typed = d->acceptMode() == QFileDialog::AcceptOpen ? s_.open : s_.save;
      if (!typed.empty()) testutil::TypeFileName(d, QString::fromStdString(typed));
      name->setFocus();
      QTest::keyClick(name, Qt::Key_Return);
      return;
    }
    if (auto* d = qobject_cast<TFileFormDlg*>(w)) {
      if (visit > 1) return QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
      d->NameEdit->setText(QString::fromStdString(s_.stem));
      d->DescEdit->setText(QString::fromStdString(s_.description));
      QTest::mouseClick(d->OKBtn, Qt::LeftButton);
      return;
    }
    if (auto* d = qobject_cast<QPrintDialog*>(w)) {
      if (visit > 1) return Escape(d);
      testutil::AnswerPrintToFile(d, s_.print);
      return;
    }
    if (auto* d = qobject_cast<TSavOpt1Form*>(w)) return QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    run.said.push_back("unlooked-for window: " + w->windowTitle().toStdString());
    Escape(w);
  }

  void Answer(QMessageBox* box) {
    const std::string text = box->text().toStdString();
    run.said.push_back(text);
    if (box->button(QMessageBox::Yes) != nullptr) run.asked.push_back(text);
    const int seen = ++seen_[text];
    int answer = s_.box ? s_.box(text, seen) : 0;
    if (answer == 0 && box->button(QMessageBox::Yes) != nullptr) answer = s_.yes ? QMessageBox::Yes : -1;
    if (answer == 0) answer = box->button(QMessageBox::Ok) != nullptr ? QMessageBox::Ok : -1;
    if (answer == -1) return Escape(box);
    QAbstractButton* b = box->button(static_cast<QMessageBox::StandardButton>(answer));
    ASSERT_NE(b, nullptr) << text;
    b->click();
  }

  static void Escape(QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }

  Script s_;
  QTimer timer_;
  std::map<std::string, int> seen_;
  std::map<std::string, int> fileDialogs_;
};

// Runs a command with its answers; what it said comes back.
SaveRun Drive(Script s, const std::function<void()>& command) {
  Answerer a(std::move(s));
  command();
  // A command that works on in the background ends with the window enabled
  // again and its last box answered.
  EXPECT_TRUE(testutil::WaitUntil([] {
    const QWidgetList shown = QApplication::topLevelWidgets();
    return QApplication::activeModalWidget() == nullptr &&
           std::none_of(shown.begin(), shown.end(), [](QWidget* w) { return w->isVisible() && !w->isEnabled(); });
  }));
  return a.run;
}

// The whole window as the program binds it, on folders of its own; each
// door points it at the folder it saves in.
struct Morlane {
  std::unique_ptr<testutil::TempFolder> own;
  TMainForm form;
  TMainState& st = form.State;

  Morlane() {
    // A killed child run removes nothing: its folders lie in the one that
    // the test which started it removes.
    std::string root;
    if (const char* target = testutil::KilledSaveTarget()) {
      root = (fs::path(target).parent_path().parent_path() / ("home" + std::to_string(::getpid()))).string();
      fs::create_directories(root);
    } else {
      own = std::make_unique<testutil::TempFolder>("doors-home");
      root = fs::path(own->Path()).lexically_normal().string();
    }
    InstallQtMessageSink();
    SetLuskSink([](const TLuskRequest& r) {
      if (Answerer* a = Answerer::Current()) a->run.said.push_back(r.Caption + "|" + r.Text);
    });
    SetTempMessageSinks(
        [](const std::string& t, const std::string& title, int) {
          if (Answerer* a = Answerer::Current()) a->run.said.push_back(title + "|" + t);
        },
        [] {});
    st.HomeDir = root;
    st.VersionDir = root + "/BASIC";
    st.WorkDir = root + "/work";
    st.ModelDir = root;
    st.IniDir = root;
    st.IniFileName = root + "/Morlane.ini";
    st.VersionWritable = true;
    // As after a Solve that updated the data: the outputs can be saved.
    st.UpdatedDataFlag = true;
    st.ParamStem = "default";
    st.ExperimentName = "exp1";
    fs::create_directories(st.VersionDir);
    fs::create_directories(st.WorkDir);
    WriteAll(st.VersionDir + "/version.txt", "BASIC: the version the archive holds\n");
    WriteAll(st.VersionDir + "/basedata.har", std::string(5000, 'b'));
    // What a Solve leaves in the work folder for the Save Outputs commands.
    for (const std::string& f : {st.SimName + ".sl4", st.SimName + ".slc", st.SimName + ".xac",
                                 std::string("gdata.upd"), std::string("newview.har"),
                                 std::string("decomp.har"), std::string("UlvoVol.har")})
      WriteAll(st.WorkDir + "/" + f, std::string(9000, 'w') + f);
    // And what the last job of a sensitivity analysis leaves there.
    for (const char* f : {"ssameans.sl4", "ssameans.sli", "ssameans.sol", "ssa-sd.sl4", "ssa-sd.sli", "ssa-sd.sol"})
      WriteAll(st.WorkDir + "/" + f, std::string(9000, 's') + f);
    WriteAll(st.WorkDir + "/ssashkv.lis", "Vary tms = 10;CI UD\n");
    WriteAll(st.WorkDir + "/" + st.SimName + ".cmf", "shock tms = 10;\n");
    // The version a new one is based on, holding one file.
    fs::create_directories(root + "/based");
    WriteAll(root + "/based/tariff.shk", std::string(9000, 'v'));
    form.InstallWindowHooks();
    BindMorlaneWindow(form);
    form.ClosureMemo->setPlainText(QStringLiteral("exogenous pop;\nrest endogenous;"));
    form.ShockMemo->setPlainText(QStringLiteral("shock tms = 10;"));
    form.VerbalDescriptionEdit->setText(QStringLiteral("tariff cut"));
    form.VersionMemo->setPlainText(QStringLiteral("BASIC: three regions\nsaved by the table"));
    form.resize(900, 650);
    form.show();
    EXPECT_TRUE(testutil::WaitExposed(&form));
  }
  ~Morlane() {
    SetLuskSink(nullptr);
    SetTempMessageSinks(nullptr, nullptr);
    // The window's services must not outlive it.
    PageSeams() = TPageSeams{};
    RunHooks() = TRunHooks{};
  }

  // The folders as a save finds them: the version's files saved in folder
  // (the version there), or the version left as it is.
  void SaveIn(const std::string& folder, bool versionFolder) {
    if (versionFolder) st.VersionDir = folder;
    else st.VersionDir = st.HomeDir + "/BASIC";
    st.SaveDir = st.HomeDir;
  }
  void Page(int page) { form.TabbedNotebook1->setCurrentIndex(page); }
  static void Open(QMenu* m) { emit m->aboutToShow(); }
};

// The entry of folder that the user sees for the name, whatever its letters.
std::string There(const std::string& folder, const std::string& name) {
  for (const auto& e : fs::directory_iterator(folder))
    if (testutil::savedoors::Upper(e.path().filename().string()) == testutil::savedoors::Upper(name))
      return e.path().string();
  return folder + "/" + name;
}

std::vector<testutil::SaveDoor> MorlaneDoors(Morlane& m) {
  using Door = testutil::SaveDoor;
  std::vector<Door> doors;

  // The version files, named in Morlane's own file dialog (name without
  // extension, description). Its question keeps the wording it has always
  // had, which names no file: the file is the one listed beside it.
  struct VersionFile {
    const char* command;
    const char* ext;
    std::function<void()> click;
  };
  const VersionFile versionFiles[] = {
      {"Save Experiment (Solve page)", ".exp", [&m] {
         m.Page(pgSolve);
         QTest::mouseClick(m.form.SaveExpBtn, Qt::LeftButton);
       }},
      {"Tools > Save Closure File", ".cls", [&m] {
         m.Page(pgClosure);
         Morlane::Open(m.form.Tools1);
         m.form.SaveClosureFile1->trigger();
       }},
      {"Tools > Save Shocks File", ".shf", [&m] {
         m.Page(pgShocks);
         Morlane::Open(m.form.Tools1);
         m.form.SaveShocksFile1->trigger();
       }},
  };
  for (const VersionFile& v : versionFiles) {
    Door d;
    d.program = "Morlane";
    d.command = v.command;
    d.driver = "the version-file dialog, name and description typed, OK, its boxes";
    d.name = std::string("tariff") + v.ext;
    d.questionNamesFile = false;
    d.noStream = "the dialog takes a name without its extension and adds it";
    d.noLongName = "the dialog's name box takes 8 letters";
    d.save = [&m, click = v.click](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, true);
      Script s;
      s.yes = yes;
      s.stem = typed.substr(0, typed.rfind('.'));
      return Drive(s, click);
    };
    doors.push_back(d);
  }

  // Morlane's text editor over a file opened from View > Other Text File.
  // It keeps the older file as NAME.BAK: an earlier backup is there already.
  auto editorDoor = [&m](const std::string& command, const std::string& driver, bool typeName,
                         bool escape) {
    Door d;
    d.program = "Morlane";
    d.command = command;
    d.driver = driver;
    d.name = "notes.txt";
    if (!typeName) d.needsTheFile = "saves the file it opened, which must be there first";
    // the older file kept as NAME.BAK beside the file written
    d.backup = [](const std::string& e) { return testutil::savedoors::Upper(e).ends_with(".BAK"); };
    d.prepare = [typeName](const std::string& folder) {
      WriteAll(folder + "/notes.bak", "an earlier backup");
      if (typeName) WriteAll(folder + "/draft.txt", "a draft\n");
    };
    d.save = [&m, typeName, escape](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, true);
      Script s;
      s.yes = yes;
      s.open = typeName ? folder + "/draft.txt" : There(folder, typed);
      s.save = typeName ? folder + "/" + typed : "";
      // The first "Save Changes?" is the save; when it did not save, the
      // user leaves without.
      s.box = [escape](const std::string& text, int seen) {
        if (text != "Save Changes?") return 0;
        return escape && seen == 1 ? static_cast<int>(QMessageBox::Yes) : static_cast<int>(QMessageBox::No);
      };
      s.window = [escape](QWidget* w, int visit) {
        auto* e = qobject_cast<TOrfEditDlg*>(w);
        if (e == nullptr) return;
        w->setProperty("kxDone", true);
        if (visit > 1) return e->Back1->trigger();
        e->Editor->setFocus();
        QTest::keyClick(e->Editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(e->Editor, QStringLiteral("a line added"));
        if (escape) {
          QTest::keyClick(e->Editor, Qt::Key_Escape);
        } else {
          e->Save1->trigger();
          e->Back1->trigger();
        }
        // A save that did not go leaves the window; leaving it again is No.
        if (e->isVisible()) e->Back1->trigger();
      };
      return Drive(s, [&m] {
        Morlane::Open(m.form.View1);
        m.form.ViewOtherTextFile1->trigger();
      });
    };
    return d;
  };
  doors.push_back(editorDoor("text editor > Save As, the name it proposes",
                             "View > Other Text File, the editor, Save As, the save dialog's Save", false, false));
  doors.push_back(editorDoor("text editor > Save As, a name typed",
                             "View > Other Text File, the editor, Save As, a name typed in the save dialog", true,
                             false));
  doors.push_back(editorDoor("text editor > Escape, \"Save Changes?\" Yes",
                             "View > Other Text File, the editor, Escape, Yes, the save dialog's Save", false, true));

  {  // File > Print of the Closure page, to a file
    Door d;
    d.program = "Morlane";
    d.command = "File > Print Closure, to a file";
    d.driver = "the print dialog's Print to File (PDF), the name typed, Print, its boxes";
    d.name = "closure.pdf";
    d.save = [&m](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, false);
      Script s;
      s.yes = yes;
      s.print = folder + "/" + typed;
      return Drive(s, [&m] {
        m.Page(pgClosure);
        Morlane::Open(m.form.File1);
        m.form.Print1->trigger();
      });
    };
    doors.push_back(d);
  }

  // File > Save Outputs: the work folder's files under a name the user gives.
  struct Output {
    const char* command;
    QAction* TMainForm::*item;
    const char* name;
    const char* besides;  // what is saved with it, already there from an earlier save
  };
  const Output outputs[] = {
      {"File > Save Outputs > Solution File", &TMainForm::SaveSolutionFile1, "run1.sl4", "run1.slc"},
      {"File > Save Outputs > XAC File", &TMainForm::SaveXAC1, "run1.xac", ""},
      {"File > Save Outputs > Updated Data", &TMainForm::SaveUpdatedData1, "run1.upd", ""},
      {"File > Save Outputs > Updated UlvoView", &TMainForm::SaveUpdatedUlvoView1, "view1.upd", ""},
      {"File > Save Outputs > Decomp Output", &TMainForm::SaveDecompOutput1, "decomp1.har", ""},
      {"File > Save Outputs > UlvoVol Output", &TMainForm::SaveUlvoVoloutput1, "vol1.har", ""},
  };
  for (const Output& o : outputs) {
    Door d;
    d.program = "Morlane";
    d.command = o.command;
    d.driver = "the menu item, the save dialog with the name typed, its boxes";
    d.name = o.name;
    d.noStream = "the extension is forced: a name without one gets it";
    if (*o.besides != '\0') {
      // saved with it under its name
      d.companion = [ext = testutil::savedoors::Upper(fs::path(o.besides).extension().string())](
                        const std::string& e) { return testutil::savedoors::Upper(e).ends_with(ext); };
    }
    if (*o.besides != '\0')
      d.prepare = [besides = std::string(o.besides)](const std::string& folder) {
        WriteAll(folder + "/" + besides, "saved with an earlier solution");
      };
    d.save = [&m, item = o.item](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, false);
      Script s;
      s.yes = yes;
      s.save = folder + "/" + typed;
      return Drive(s, [&m, item] {
        Morlane::Open(m.form.SaveOutputs);
        (m.form.*item)->trigger();
      });
    };
    doors.push_back(d);
  }

  // The archives: of the outputs, of the KALDREX inputs, of the version.
  struct Archive {
    const char* command;
    const char* driver;
    std::function<void(TMainForm&)> click;
    bool packsWorkFiles = false;
  };
  const Archive archives[] = {
      {"File > Save Outputs > Zip Outputs", "the menu item, the ticks' OK, the save dialog with the name typed, its boxes",
       [](TMainForm& f) {
         Morlane::Open(f.SaveOutputs);
         f.ZipOutputs1->trigger();
       }},
      {"File > Export to KALDREX", "the menu item, the save dialog with the name typed, its boxes",
       [](TMainForm& f) {
         Morlane::Open(f.File1);
         f.ExportToKALDREX1->trigger();
       },
       true},
      {"Version > Archive > Create ZIP", "the menu item, the save dialog with the name typed, its boxes",
       [](TMainForm& f) {
         Morlane::Open(f.Version1);
         f.VersionZip->trigger();
       }},
  };
  for (const Archive& a : archives) {
    Door d;
    d.program = "Morlane";
    d.command = a.command;
    d.driver = a.driver;
    d.name = "kept.zip";
    d.noStream = "the extension is forced: a name without one gets .ZIP";
    // Export to KALDREX first packs the work folder's batch files.
    d.fullDiskByLimit = !a.packsWorkFiles;
    d.save = [&m, click = a.click](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, false);
      Script s;
      s.yes = yes;
      s.save = folder + "/" + typed;
      return Drive(s, [&m, click] { click(m.form); });
    };
    doors.push_back(d);
  }

  {  // Developer > Save version.txt: the version's description from the Version page
    Door d;
    d.program = "Morlane";
    d.command = "Developer > Save Version.txt";
    d.driver = "the menu item, its boxes";
    d.name = "version.txt";
    d.asks = false;  // the version's own description, saved as the command says
    d.ownName = "saves the version's own version.txt";
    d.save = [&m](const std::string& folder, const std::string&, bool yes) {
      m.SaveIn(folder, true);
      Script s;
      s.yes = yes;
      return Drive(s, [&m] {
        Morlane::Open(m.form.Developer1);
        m.form.SaveVersiontxt1->trigger();
      });
    };
    doors.push_back(d);
  }

  {  // Version > New Version: the wizard copies the version the new one is based on
    Door d;
    d.program = "Morlane";
    d.command = "Version > New Version wizard, same aggregation, into a version there";
    d.driver = "the wizard's pages: the same aggregation, the version's name typed (its folder), "
               "Prompt before overwriting, FINISH, its boxes";
    d.name = "tariff.shk";
    d.ownName = "copies the files of the version it is based on under their own names";
    d.save = [&m](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, false);
      EXPECT_EQ(typed, "tariff.shk");
      // The wizard that Version > New Version shows, less the version load
      // and test simulation after it.
      TVerWizDlg dlg(m.st, &m.form);
      dlg.W.IniPath = m.st.HomeDir + "/MRLNVWIZ.INI";
      dlg.W.VersionsDir = fs::path(folder).parent_path().string();
      dlg.W.OldDir = m.st.HomeDir + "/based";
      dlg.W.OldName = "BASED";
      dlg.InitWizard();
      Script s;
      s.yes = yes;
      // Going on into the folder is the wizard's own question; the one
      // before replacing is asked of each file.
      s.box = [](const std::string& text, int) {
        return text.rfind("There already exists a subdirectory", 0) == 0 ? static_cast<int>(QMessageBox::Yes) : 0;
      };
      return Drive(s, [&] {
        const auto radio = [](QAbstractButton* b) {
          QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        };
        dlg.show();
        ASSERT_TRUE(testutil::WaitExposed(&dlg));
        QTest::mouseClick(dlg.NextBtn, Qt::LeftButton);
        radio(dlg.BasedOnItems[0]);
        radio(dlg.AdaptItems[0]);
        dlg.NewVerNameEdit->setText(QString::fromStdString(fs::path(folder).filename().string()));
        QTest::mouseClick(dlg.NextBtn, Qt::LeftButton);
        ASSERT_EQ(dlg.Page(), 3);
        if (!dlg.PromptOverwriteCheckBox->isChecked()) radio(dlg.PromptOverwriteCheckBox);
        ASSERT_TRUE(dlg.PromptOverwriteCheckBox->isChecked());
        QTest::mouseClick(dlg.FinishBtn, Qt::LeftButton);
        if (dlg.isVisible()) QTest::mouseClick(dlg.QuitBtn, Qt::LeftButton);
      });
    };
    doors.push_back(d);
  }

  {  // The two Solutions of a sensitivity analysis, when its last job has ended
    Door d;
    d.program = "Morlane";
    d.command = "Sensitivity: \"save the two Solutions\" at the analysis's end";
    d.driver = "the end of the analysis's last job, Yes, the means' save dialog with the name typed, its boxes";
    d.name = "tariffm1.sl4";
    d.noStream = "the standard deviations are saved under a name made from the one typed";
    // the means' companions, the deviations and the report, under names made from the one typed
    d.companion = [](const std::string& e) {
      const std::string u = testutil::savedoors::Upper(e);
      return u.ends_with(".SLI") || u.ends_with(".SOL") || u.ends_with(".SL4") || u.ends_with(".SRP");
    };
    // Saved beside the means, from an earlier analysis: replaced after the question.
    d.prepare = [](const std::string& folder) {
      for (const char* f : {"tariffm1.sli", "tariffm1.sol", "tariffsd.sl4", "tariffsd.sli", "tariffsd.sol",
                            "tariffm1.srp"})
        WriteAll(folder + "/" + f, std::string("earlier ") + f);
    };
    d.save = [&m](const std::string& folder, const std::string& typed, bool yes) {
      m.SaveIn(folder, false);
      m.st.ModeChar = 's';
      TSSARunState& ssa = SensState(m.st).SSA;
      ssa.SSAPoint = ssa.SSAPointCount = 1;
      Script s;
      s.yes = yes;
      s.save = folder + "/" + typed;
      // Saving at all is the analysis's question, not the one before replacing.
      // After a save that failed, the user gives up on it, as at every door
      // of the table: No to another name.
      s.box = [](const std::string& text, int) {
        if (text.find("Choose another name for them?") != std::string::npos) return static_cast<int>(QMessageBox::No);
        return text.rfind("All SSA Solve jobs ended.", 0) == 0 ? static_cast<int>(QMessageBox::Yes) : 0;
      };
      const SaveRun r = Drive(s, [&m] { RunHooks().SensitivityJobEnded(m.st, 0, 0); });
      // The save dialog asked about the means only: the files saved beside
      // them, there in whatever letters, are named before they are replaced
      // (those of the row's own name, put there before).
      if (yes && testutil::savedoors::Upper(typed) == "TARIFFM1.SL4") {
        EXPECT_TRUE(std::any_of(r.said.begin(), r.said.end(), [](const std::string& t) {
          return t.rfind("These files exist and will be replaced:", 0) == 0;
        })) << testutil::savedoors::Said(r);
      }
      return r;
    };
    doors.push_back(d);
  }
  // Left out, as no name the user gives is written: the work folder's files
  // (the tax-rate shocks calc<n>.shk, the runs' batch and command files), the
  // version's devurozu.cls, CMFSTART and SLI record that a version load makes
  // where missing, and the settings. Version > Archive > Install ZIP extracts
  // into a version folder through a staging folder of its own. An analysis's
  // separate solutions are its batch's copies: kxcmd's copy has its table.
  // The questions before a solve, load or quit save through Save Experiment.
  for (Door& d : doors) d.notAsAnotherUser = "one Morlane window for the table, with the test's own user's folders";
  return doors;
}

// One test for the whole table, which is also the child run that a kill at
// the rename ends.
TEST(MorlaneSaveDoors, EveryCommandThatSavesAUsersFile) {
  ASSERT_STRNE(KILLATRENAME_PATH, "");
  Morlane m;
  testutil::CheckEverySaveDoor(MorlaneDoors(m), KILLATRENAME_PATH);
}

}  // namespace

}  // namespace KX_TEST_FILE
