/*
 * Runs the analysis window and joins the loader, the statements, the evaluation engine, the editor
 * and the viewer. FormCreate prepares folders, settings and the viewer; a timer then leads to
 * JustAfterStarting and the first FormActivate, which starts a load named on the command line.
 * LoadEnded passes the new tables to the engine, opens the solution in the editor and lets
 * RunBatch do what the command line asked for. Evaluations go through RunStatements, which copies
 * the memo in and out. Closing goes through CloseDown, where results that could not be saved keep
 * the window open.
 */
#include "analysis/analyseu_gui.h"
#include "foundations/helpwin_gui.h"

#include "foundations/bytetext_gui.h"
#include "analysis/anhandover.h"
#include "analysis/aboutan_gui.h"
#include "analysis/accsum.h"
#include "analysis/accsum_gui.h"
#include "analysis/ancolours.h"
#include "analysis/antoggle_gui.h"
#include "analysis/andectype_gui.h"
#include "analysis/anoverview_gui.h"
#include "analysis/condval_gui.h"
#include "editor/mrufiles_gui.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vydiag_gui.h"
#include "foundations/vyutil.h"
#include "hardata/anutil.h"
#include "hardata/errdilog_gui.h"
#include "hardata/harfile.h"
#include "hardata/locdirs.h"
#include "hardata/tempdirchk.h"
#include "hardata/tbfilter_gui.h"
#include "hardata/tempdirchk_gui.h"
#include "hardata/usehtmlhelp.h"
#include "foundations/savename_gui.h"
#include "hardata/vydialogs_gui.h"
#include "hardata/zkdocs_gui.h"
#include "platform/outputcheck.h"
#include "platform/inifile.h"
#include "platform/inputfile.h"
#include "platform/process.h"
#include "platform/readfile.h"
#include "platform/registry.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "platform/userfile_gui.h"
#include "viewer/orvane1_gui.h"
#include "foundations/menukeys_gui.h"
#include "foundations/settingsfile.h"
#include "platform/pathname_gui.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <iostream>

namespace kx {

// One shared slot, made on first use, that another part of the program can fill. BuildMenus looks
// at it once to enable its menu item, so it has to be filled before the window is built.
TSetsInspector& SetsInspector() {
  static TSetsInspector seam;
  return seam;
}


namespace fs = std::filesystem;

namespace {

// What the window says while no solution is loaded.
constexpr const char* kSelectSolution = "Please select a Solution file or a CVL file (or Exit)";
constexpr int kTopicLoad = 8010;
constexpr int kTopicJob = 8012;
// The page of the analysis window itself.
constexpr int kAnalysisWindowHelp = 8010;
constexpr int kTopicFatal = 10023;
constexpr int kTopicRecords = 8051;
constexpr int kTopicCondVal = 8133;

// Statement and dialog texts are converted by this pair; labels and captions that carry file names
// use PathToQString instead.
QString Q(const std::string& s) { return BytesText(s); }
std::string S(const QString& s) { return TextBytes(s); }

// The lines of a statements file, each cleaned as the memo holds it. When the
// file cannot be read, what follows its name in the message: "does not
// exist." or "cannot be read: " and the reason; otherwise "".
std::string ReadStatementLines(const std::string& path, std::vector<std::string>& lines) {
  const InputCheck check = CheckInputFile(path);
  if (check.state != InputState::Readable) return InputFailureText(check) + ".";
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return "cannot be read.";
  std::istringstream in(bytes);
  // Cleared only after the whole file has been read, so a failed read leaves the caller's lines as
  // they were.
  lines.clear();
  for (std::string l; std::getline(in, l);) {
    // Files with Windows line ends leave a carriage return on each line that getline returns.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(CleanLine(l));
  }
  return {};
}

bool FileExists(const std::string& p) {
  // The error code keeps a path that cannot be examined from throwing; it counts as absent. A
  // folder does not count as a file here.
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}
bool DirExists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}
// Cuts at the last slash: /data/run/sim.sl4 gives /data/run. A bare sim.sl4 gives an empty string,
// for which DirExists answers false.
std::string FolderOf(const std::string& p) {
  const auto k = p.find_last_of('/');
  return k == std::string::npos ? std::string() : p.substr(0, k);
}
void SetRect(QWidget* w, const TAnRect& r) { w->setGeometry(r.Left, r.Top, r.Width, r.Height); }

}  // namespace

// The viewer as the statements see it.
class TAnViewerAdapter : public TAnViewerSeam, public TViewerOwner {
 public:
  // The adapter is made in the window's constructor and the viewer not before FormCreate, so the
  // adapter holds the window and asks it for the viewer on each call.
  explicit TAnViewerAdapter(TAnalyseF& w) : w_(w) {}
  bool AddIncomingHeader(PHeadRec& h, const std::string& origin, bool showIt,
                         std::string& err) override {
    TOrvaneForm* v = w_.Viewer();
    if (!v) {
      err = "No viewer window";
      return false;
    }
    v->AddIncomingHeader(h, origin, showIt);
    // Success is read from the header itself: one that is still held after the call was not taken
    // over by the viewer.
    if (h) {
      err = "The viewer did not take header " + h->Name;
      return false;
    }
    return true;
  }
  void SetMaskFromLib(int value) override {
    if (w_.Viewer()) w_.Viewer()->Doc().MaskFromLib = value;
  }
  void BringForward() override { w_.BringOrvanetoFront1Click(); }
  std::string ViewerIniFile() const override { return w_.ViewerIniFile; }
  void BringEditorToFront() override { w_.BringQuilletToFront1Click(); }
  QWidget* OwnerWindow() override { return &w_; }

 private:
  TAnalyseF& w_;
};

// ============================================================================
// Creation

TAnalyseF::TAnalyseF(std::unique_ptr<TAnEditorSeam> editor, QWidget* parent)
    : QMainWindow(parent, Qt::Window), editor_(std::move(editor)) {
  setObjectName("AnalyseF");
  resize(696, 480);
  BuildControls();
  BuildMenus();
  KeepMenuShortcutsCurrent(this);
  viewerSeam_ = std::make_unique<TAnViewerAdapter>(*this);
  // Through these links the statements reach the viewer, the fatal-error exit and the toggle
  // dialog without knowing this window.
  Stmts.Viewer = viewerSeam_.get();
  Stmts.OnFatal = [this](const std::string& t) { FatalError(t); };
  Stmts.ToggleDialog = ToggleDialogFn(this);
  // One repeating timer serves the loader, the subtotals job and the check of the temporary
  // folder; DosJobTimerTimer sorts out which of them a tick is for.
  DosJobTimer = new QTimer(this);
  DosJobTimer->setInterval(1000);
  connect(DosJobTimer, &QTimer::timeout, this, [this] { DosJobTimerTimer(); });
  AfterStartingTimer = new QTimer(this);
  // The later start-up steps run once, a second after FormCreate has started this timer.
  AfterStartingTimer->setSingleShot(true);
  AfterStartingTimer->setInterval(1000);
  connect(AfterStartingTimer, &QTimer::timeout, this, [this] { JustAfterStarting(); });
}

TAnalyseF::~TAnalyseF() {
  // The order matters. The running job is stopped and the statements lose their link first. The
  // viewer is then deleted while the adapter still exists, because the viewer was given the
  // adapter's address.
  Loader.AbortJob();
  Stmts.Viewer = nullptr;
  delete viewer_;
  viewer_ = nullptr;
}

QWidget* TAnalyseF::ViewerWindow() const { return viewer_; }

// Finds a menu item by the object name set in BuildMenus. An unknown name gives null, and callers
// such as FormCreate use the result directly, so a renamed item has to be renamed wherever it is
// asked for.
QAction* TAnalyseF::Action(const std::string& name) const {
  return findChild<QAction*>(BytesText(name));
}
QMenu* TAnalyseF::Menu(const std::string& name) const {
  return findChild<QMenu*>(BytesText(name));
}

void TAnalyseF::BuildControls() {
  auto* c = new QWidget(this);
  c->setObjectName("Client");
  setCentralWidget(c);
  // The client widget covers the area below the menu bar, so its resizes and right clicks are
  // picked up in eventFilter.
  c->installEventFilter(this);
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(text, c);
    l->setObjectName(name);
    return l;
  };
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(text, c);
    b->setObjectName(name);
    return b;
  };
  TopLabel1 = label("TopLabel1", "Dravik");
  TopLabel1->setAlignment(Qt::AlignCenter);
  FileLabel1 = label("FileLabel1", "Files :");
  ChangeSolMinFileBtn = button("ChangeSolMinFileBtn", "Select/Change");
  SolutionFileLabel = label("SolutionFileLabel", "Solution file :");
  CoeffValuesFileLabel = label("CoeffValuesFileLabel", "Coeff Values file :");
  ClosureLabel1 = label("ClosureLabel1", "Closure from :");
  PleaseWaitLabel = label("PleaseWaitLabel", "");
  ExpressionLabel1 = label("ExpressionLabel1", "Expression(s) :");
  Parse1Btn = button("Parse1Btn", "&Evaluate");
  EvaluatePostsimBtn = button("EvaluatePostsimBtn", "Evaluate Pos&tsim");
  ClearMemo1Btn = button("ClearMemo1Btn", "&Clear");
  LoadStatementsButton = button("LoadStatementsButton", "&Load Statements");
  ExpressionHelpBtn = button("ExpressionHelpBtn", "Hel&p");
  SubtotSelectedButton1 = button("SubtotSelectedButton1", "Subtotal Selected");
  SubtotListBox1 = new QListWidget(c);
  SubtotListBox1->setObjectName("SubtotListBox1");
  ExpressionMemo = new TByteTextEdit(c);
  ExpressionMemo->setObjectName("ExpressionMemo");
  // Without wrapping, one row on the screen is one line of the statements.
  ExpressionMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  ExpressionMemo->setToolTip("Right click to get Copy/Paste etc menu");
  connect(ChangeSolMinFileBtn, &QPushButton::clicked, this, [this] { ChangeSolMinFileBtnClick(); });
  connect(Parse1Btn, &QPushButton::clicked, this, [this] { Parse1BtnClick(); });
  connect(EvaluatePostsimBtn, &QPushButton::clicked, this, [this] { EvaluatePostsimBtnClick(); });
  connect(ClearMemo1Btn, &QPushButton::clicked, this, [this] { ClearMemo1BtnClick(); });
  connect(LoadStatementsButton, &QPushButton::clicked, this, [this] { LoadStatementsButtonClick(); });
  connect(ExpressionHelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(8021); });
  connect(SubtotSelectedButton1, &QPushButton::clicked, this, [this] { SubtotSelectedButton1Click(); });
  // The list is redrawn first, so that the choice and any waiting text are visible while the file
  // loads. The timer starts only when the loader has work left to follow.
  Subtotals.LoadSl4File = [this](const std::string& file, std::int32_t n) {
    ShowSubtotals();
    Loader.LoadSl4File(file, n);
    if (Loader.TimerOn) DosJobTimer->start();
  };
  // The loader takes the job's lines and starts the job itself. False tells the subtotals code
  // that nothing is running, after the user has been told why.
  Subtotals.StartDosJob = [this](const std::vector<std::string>& lines, const std::string&) {
    Loader.SubtotalJobLines = lines;
    if (std::string why; !Loader.StartDosJob("subtotals", why)) {
      Message("Error starting SUBTOTALS job !\n" + why, kTopicJob);
      return false;
    }
    DosJobTimer->start();
    return true;
  };
  AnalysePopupMenu1 = new QMenu(this);
  AnalysePopupMenu1->setObjectName("AnalysePopupMenu1");
  QAction* bq = AnalysePopupMenu1->addAction("Bring Quillet to the Front");
  bq->setObjectName("BringQuilletToFront1");
  connect(bq, &QAction::triggered, this, [this] { BringQuilletToFront1Click(); });
}

void TAnalyseF::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto menu = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(name);
    return m;
  };
  // Adds an item under an object name that Action can look up. The callable is moved into the
  // connection and lives as long as that does.
  auto item = [&](QMenu* m, const char* name, const char* caption,
                  std::function<void()> f, const QKeySequence& key = {}) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [f = std::move(f)] { f(); });
    return a;
  };
  auto sep = [&](QMenu* m, const char* name) {
    QAction* a = m->addSeparator();
    a->setObjectName(name);
    return a;
  };
  fileMenu_ = menu("File1", "&File");
  item(fileMenu_, "Open1", "&Open...", [this] { ChangeSolMinFileBtnClick(); });
  item(fileMenu_, "LoadSubtotal1", "Load &Subtotal...", [this] {
    ClearPassedInParameters();
    Loader.ChooseSL4OrCVLFile(true);
  });
  item(fileMenu_, "Exit1", "E&xit", [this] { close(); });
  sep(fileMenu_, "N1");
  // Marks where the list of recent files goes; FormCreate hands this separator to the list and
  // hides it.
  lastBar_ = sep(fileMenu_, "LastBar");
  QMenu* view = menu("View1", "&View");
  // The items are brought up to date each time the menu opens, as they depend on the loaded
  // solution.
  connect(view, &QMenu::aboutToShow, this, [this] { View1Click(); });
  // The sets inspector is the simulation front end's dialog, offered when the
  // program links it.
  QAction* sets = item(view, "SetsEtc1", "&Sets, Subsets, Variables, Coefficients", [this] {
    if (!SetsInspector()) return;
    SolInfoRec info;
    // The dialog works on a record of its own, filled from the name tables at each opening, so it
    // shows the solution loaded at that time.
    InspectorInfoFromNames(Names.SlInfo, info);
    std::string err;
    if (!SetsInspector()(this, " Information about Sets, Subsets and Variables", info, err, 8090) &&
        !err.empty())
      ShowMsg(MsgKind::Error, err);
  });
  sets->setEnabled(static_cast<bool>(SetsInspector()));
  item(view, "Commandfile1", "&Command file", [this] {
    if (FileExists(Names.Files.CmfFile) && editor_) editor_->OpenEditorFile(Names.Files.CmfFile);
  });
  item(view, "VELDOSTIfile1", "VELDO S&TI file", [this] {
    if (FileExists(Names.Files.StiFile)) {
      if (editor_) editor_->OpenEditorFile(Names.Files.StiFile);
    } else {
      ShowMsg(MsgKind::Information, "It seems that there was not a STI file used to run VELDO.");
    }
  });
  item(view, "StSingInfo1", "Structurally Sin&gular Information", [this] { StSingInfo1Click(); });
  item(view, "AccuracySummary1", "Accuracy Summary", [this] {
    TAccSumRec rec;
    std::string err;
    // The summary is read from the solution file at each request. The help file is switched for
    // the dialog and put back afterwards, because the application has one help setting for all its
    // windows.
    if (GetAccSummaryFromHAFile(Names.Files.SolutionFile, rec, err)) {
      const std::string saved = ApplicationHelpFile();
      SetApplicationHelpFile(AnalysisHelpFile);
      ShowAccuracySummary(editor_ ? editor_->Window() : this, rec, false, 8146, "via Dravik");
      SetApplicationHelpFile(saved);
    } else {
      ShowMsg(MsgKind::Information, "Sorry, there is no accuracy summary information on this Solution file.");
    }
  });
  QMenu* opts = menu("Options1", "&Options");
  item(opts, "SpecifyTemporaryDirectory1", "Specify &Temporary Directory", [this] {
    // The new choice is kept in NextTempFolder, while TempFolder stays for this session, whose
    // work files are already named in it. WriteIniFile stores the new folder for the next start.
    OfferChangeTempDir("Dravik", ProgramFolder, KeepFolder, 8102, DefaultTempFolder, true,
                       NextTempFolder, TempFolder);
    if (NextTempFolder != TempFolder)
      ShowMsg(MsgKind::Information, "This new directory will be used when you run \nDravik the next time.",
              true, 8102);
  });
  item(opts, "CheckTemporaryDirectory1", "Check Temporary Directory",
       [this] { CheckTemporaryDirectory1Click(); });
  sep(opts, "N2");
  // A click flips the mark of a checkable item by itself. SetDistinguishExogEndogInQuillet then
  // sets both marks from the setting, so that exactly one of the two is on.
  QAction* d1 = item(opts, "DistinguishExogEndoginQuillet1", "Distinguish Exog/Endog in Quillet", [this] {
    ShowMsg(MsgKind::Information,
            "This will only have an effect when load next Solution file.\nThen exogenous, shocked and "
            "endogenous variables will be coloured\n differently on the Quillet form.",
            true, 8121);
    SetDistinguishExogEndogInQuillet(true);
  });
  QAction* d2 = item(opts, "DonotdistinguishExogEndoginQuillet1", "Do not distinguish Exog/Endog in Quillet", [this] {
    ShowMsg(MsgKind::Information, "This will only have an effect when load next Solution file.", true, 8121);
    SetDistinguishExogEndogInQuillet(false);
  });
  d1->setCheckable(true);
  d2->setCheckable(true);
  sep(opts, "N3");
  item(opts, "SpecifyValueifConditionisFalse1", "Specify Value if Condition is False",
       [this] { SpecifyValueifConditionisFalse1Click(); });
  sep(opts, "N4");
  QAction* lin = item(opts, "LoadLinVLDFileIfAreLevEq1", "Load linearised VLD file if are levels equations",
                      [this] { LoadLinVLDFileIfAreLevEq1Click(); });
  lin->setCheckable(true);
  sep(opts, "N5");
  // Shared by the Options and the Help menu. The version is kept as a whole number, so 294 is
  // passed on as 2.94.
  auto diag = [this] {
    ShowDiagnostics("Dravik", TempFolder, KeepFolder, AnalysisIniFile, AnalyseDravikVersion / 100.0, 8001);
  };
  item(opts, "DiagnosticInformation1", "Diagnostic Information", diag);
  QMenu* front = menu("Front1", "F&ront");
  item(front, "BringQuillettothefront1", "Bring &Quillet to the front", [this] { BringQuilletToFront1Click(); },
       QKeySequence("Ctrl+T"));
  item(front, "BringOrvanetoFront1", "Bring &Orvane to the front", [this] { BringOrvanetoFront1Click(); },
       QKeySequence("Ctrl+H"));
  connect(front, &QMenu::aboutToShow, this, [this] { Action("BringOrvanetoFront1")->setVisible(true); });
  QMenu* dev = menu("Developer1", "&Developer");
  QAction* direct = item(dev, "DontreadHASolutionfilesdirectly1", "Don't read HA Solution files directly",
                         [this] { DontreadHASolutionfilesdirectly1Click(); });
  direct->setCheckable(true);
  QMenu* help = menu("Help1", "&Help");
  // Contents and F1 both open the window's how-to page, as in every window
  auto howTo = [this] {
    SetApplicationHelpFile(AnalysisHelpFile);
    ShowHelpContext(kAnalysisWindowHelp);
  };
  item(help, "Contents1", "&Contents", howTo);
  AddHelpKey(this, howTo);
  item(help, "WhatsNew1", "What's New", [] { ShowHelpContext(8132); });
  item(help, "KALDREXPDFDocumentation1", "KALDREX PDF Documentation", [this] { ShowZKDocs(this); });
  item(help, "DiagnosticInformation2", "Diagnostic Information", diag);
  item(help, "About1", "&About Dravik", [this] { About1Click(); });
}

void TAnalyseF::SetDeveloperMode(bool on) {
  DeveloperMode = on;
  if (QMenu* m = Menu("Developer1")) m->menuAction()->setVisible(on);
}

// First stage of the start.
void TAnalyseF::FormCreate() {
  HasTextSwitch = HasSaveHarSwitch = HasEvalSwitch = HasSaveAsSwitch = HasNdecSwitch = BatchMode = false;
  // Direct reading is not among the stored settings, so it is on at each start. The VLD option
  // below is a default that ReadIniFile may replace.
  Names.ReadHaDirectly = true;
  Settings.LoadLinVldOption = true;
  Action("LoadLinVLDFileIfAreLevEq1")->setChecked(true);
  SetDeveloperMode(false);
  // Neither timer may tick while the folders and the viewer are still being set up.
  DosJobTimer->stop();
  AfterStartingTimer->stop();
  setWindowTitle("Dravik");
  SaveMemo1().clear();
  ProgramFolder = !ProgramFolderOverride.empty() ? ProgramFolderOverride
                                                 : QStringToPath(QCoreApplication::applicationDirPath());
  SetSizes();
  std::vector<std::string> start = {
      "Dravik - results analysis of the Kaldrex suite.",
      "The editor (Quillet) and viewer (Orvane) windows belong to the same suite.",
      "Insert expressions to be evaluated here or",
      " select expressions to be evaluated in Quillet.",
      "Example of an expression to evaluate:",
      "(all,c,COM) DVHOUS(c) ;",
      "Right click on Dravik form or Quillet for extra actions."};
  SetMemoLines(start);
  // There is nothing to evaluate without a solution. AfterLoadSteps enables these buttons, the
  // postsim one only if the solution has postsim parts.
  for (QPushButton* b : {Parse1Btn, EvaluatePostsimBtn, ClearMemo1Btn, LoadStatementsButton})
    b->setEnabled(false);
  Menu("View1")->setEnabled(false);
  Menu("Front1")->setEnabled(false);
  QFont wait = PleaseWaitLabel->font();
  wait.setPointSize(10);
  wait.setBold(true);
  PleaseWaitLabel->setFont(wait);
  PleaseWaitLabel->setStyleSheet("color: red");
  PleaseWaitLabel->hide();
  ExpressionMemo->setFont(QFont("Courier New", 10));
  for (QWidget* w : std::initializer_list<QWidget*>{FileLabel1, SolutionFileLabel, CoeffValuesFileLabel,
                                                    ClosureLabel1, ExpressionLabel1, ChangeSolMinFileBtn,
                                                    Parse1Btn, EvaluatePostsimBtn, ClearMemo1Btn,
                                                    LoadStatementsButton, ExpressionHelpBtn,
                                                    SubtotSelectedButton1}) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
  }
  SubtotListBox1->hide();
  SubtotSelectedButton1->hide();
  // Brings up the request to select a file. The viewer does not exist yet, which UpdateFormLabels
  // allows for.
  NoFilesLoaded(false);
  Settings.WarnAboutTempDirName = true;
  std::string log;
  bool byEnv = false;
  // An override replaces the search for a folder. If it is not an existing folder, DirIsWriteable
  // is called for the reason it gives, which JustAfterStarting passes on to the user.
  if (!TempFolderOverride.empty()) {
    TempFolderOk = DirExists(TempFolderOverride);
    if (!TempFolderOk) DirIsWriteable(TempFolderOverride, TempFolderWhy);
    DefaultTempFolder = TempFolderOverride;
  } else {
    TempFolderOk = LocateTempDir("DRAV", "testfil.$$$", DefaultTempFolder, byEnv, log);
    if (!TempFolderOk) TempFolderWhy = log;  // each folder tried, and why it would not do
  }
  // An unusable folder is only noted here. JustAfterStarting reports it and closes the program.
  TempFolder = TempFolderOk ? DefaultTempFolder : "";
  NextTempFolder = TempFolder;
  if (!KeepFolderOverride.empty()) {
    KeepFolderOk = DirExists(KeepFolderOverride);
    if (!KeepFolderOk) DirIsWriteable(KeepFolderOverride, KeepFolderWhy);
    KeepFolder = KeepFolderOverride;
  } else {
    KeepFolderOk = LocateKeepDir("DRAV", "testfil.$$$", KeepFolder, byEnv, log);
    if (!KeepFolderOk) KeepFolderWhy = log;
  }
  if (!KeepFolderOk) KeepFolder.clear();
  // These names depend on the keep folder and can be formed only now that it is settled.
  AnalysisIniFile = CombinePath(KeepFolder, "dravik.ini");
  EditorIniFile = CombinePath(KeepFolder, "quillet.ini");
  ViewerIniFile = CombinePath(KeepFolder, "orvane.ini");
  AnalysisHelpFile = CombinePath(ProgramFolder, "dravik.chm");
  AddProgramHelpFile(AnalysisHelpFile);
  ColourClassFile = CombinePath(ProgramFolder, "kald-an.txt");
  SetDistinguishExogEndogInQuillet(true);
  recent_ = std::make_unique<TMRUFILES>();
  recent_->Init(fileMenu_, lastBar_, AnalysisIniFile, [this](QAction* a) { MRUClick(a); }, 15);
  lastBar_->setVisible(false);
  Loader.DosJob = TDosJob{};
  Names.SolutionsSinceSave = 0;
  Names.SolutionsLoaded = 0;
  Loader.LastSolutionFolder.clear();
  Settings.ConditionFalseValue = DefaultConditionFalseValue;
  // Has to come after the defaults and the file names, which it uses, and before the base name is
  // reserved, because the stored settings can replace the temporary folder.
  ReadIniFile();
  Stmts.ConditionFalseValue = Settings.ConditionFalseValue;
  if (TempFolderOk) {
    std::string err;
    // The reserved file keeps another run in the same folder from using this base name. CloseDown
    // and EndProgram delete it. If none can be made, the folder is treated as unusable.
    if (!ReserveBaseName(TempFolder, BaseName, BaseNameFile, err)) {
      TempFolderOk = false;
      TempFolderWhy = err;
    } else if (!PublishWorkFolder(WorkRecord, "Dravik", TempFolder, BaseName, err)) {
      // Without a runtime folder the others cannot be told: the session
      // still runs, its own saves guarded as before.
      std::cerr << "Dravik: " << err << std::endl;
    }
  }
  // Passed on only now, because ReadIniFile may have changed the folder and the base name has just
  // been chosen.
  Loader.TempFolder = TempFolder;
  Loader.BaseName = BaseName;
  Loader.ProgramFolder = ProgramFolder;
  GetZKDir(Loader.PackageFolder);
  Loader.SetTempFileNames();
  Subtotals.TempFolder = TempFolder;
  Subtotals.BaseName = BaseName;
  UpdateFormLabels();
  // The viewer: owned by this window, embedded, in browse mode.
  viewer_ = new TOrvaneForm(viewerSeam_.get(), nullptr);
  // The viewer has no parent and survives being closed, so it can be shown again. The destructor
  // of this window deletes it.
  viewer_->setAttribute(Qt::WA_DeleteOnClose, false);
  viewer_->Doc().Embedded = true;
  // A callback rather than a fixed list, because the answer changes with the loaded solution.
  viewer_->CallerOwnFiles = [this] { return OwnFiles(); };
  viewer_->Doc().NoInputFileLine = true;
  viewer_->Doc().BrowseMode = true;
  viewer_->SetBrowseMode();
  viewer_->Doc().ShowCoeffNames = false;
  viewer_->Doc().CallerName = "Dravik";
  viewer_->Saver().ResultsFileName = CombinePath(ProgramFolder, BaseName);
  AfterStartingTimer->start();
}

void TAnalyseF::ReadIniFile() {
  // Works on a copy, so that a missing settings file leaves the settings, the folder and the menu
  // marks as FormCreate set them.
  TAnSettings s = Settings;
  if (!ReadAnalysisIni(AnalysisIniFile, s)) return;
  std::string picked;
  // An empty stored folder is no choice at all (a start that found no folder
  // writes one): the folder found at start, which ZKTEMP decides, counts then.
  const bool stored = s.TempDirRead && !s.TempDir.empty();
  PickWriteableDir(stored ? s.TempDir : DefaultTempFolder, DefaultTempFolder, picked);
  TempFolder = picked;
  if (picked.empty()) TempFolderOk = false;
  NextTempFolder = TempFolder;
  Settings = s;
  SetDistinguishExogEndogInQuillet(s.DistinguishExogEndog);
  // The folder of the last solution is remembered if it still exists. An empty stored name gives
  // an empty folder, which counts as missing, and the program folder takes its place.
  const std::string folder = FolderOf(s.SolutionFile);
  Loader.LastSolutionFolder = DirExists(folder) ? folder : ProgramFolder;
  Action("LoadLinVLDFileIfAreLevEq1")->setChecked(Settings.LoadLinVldOption);
}

void TAnalyseF::WriteIniFile() {
  std::string err;
  bool written = true;
  if (KeepFolderOk) {
    // Three values are held elsewhere during a session and are filled in on a copy: the loaded
    // solution, the folder for the next run and the value for false conditions, which the
    // statements object keeps.
    TAnSettings s = Settings;
    s.SolutionFile = Names.Files.SolutionFile;
    s.TempDir = NextTempFolder;
    s.ConditionFalseValue = Stmts.ConditionFalseValue;
    written = WriteAnalysisIni(AnalysisIniFile, s, err);
  }
  // The recent files go into the same file: a failure is told once.
  std::string recentErr;
  if (recent_ && !recent_->Save(recentErr) && written) {
    written = false;
    err = recentErr;
  }
  if (!written) TellSettingsNotWritten(AnalysisIniFile, err, BatchMode);
}

void TAnalyseF::JustAfterStarting() {
  AfterStartingTimer->stop();
  std::string tempWhy;
  // Tests the folder again, as it may have gone or become read-only since FormCreate. The reason
  // found by this test is used when none was noted earlier.
  if (TempFolder.empty() || !DirIsWriteable(TempFolder, tempWhy) || !DirExists(TempFolder)) TempFolderOk = false;
  if (!TempFolderOk) {
    NoTempDirFatal("Dravik", 8141, !TempFolderWhy.empty() ? TempFolderWhy : TempFolder.empty() ? "" : tempWhy);
    TempFolder = "??";
    // There are no results to keep yet; the flag makes CloseDown skip both its question and the
    // save.
    ExitWithoutQuestions = true;
    close();
    return;
  }
  if (!KeepFolderOk) {
    NoKeepDirFatal("Dravik", 8142, KeepFolderWhy);
    KeepFolder = "??";
    ExitWithoutQuestions = true;
    close();
    return;
  }
  viewer_->DoIni(false);
  viewer_->show();
  if (editor_) editor_->DoIni(false);
  showMaximized();
  // Showing the window normally brings an activation, which runs FormActivate through changeEvent.
  // If none has come by now, it is run here; ActivatedOnce keeps the work from being done twice.
  if (!ActivatedOnce) FormActivate();
  bool failed = !InitOrFreeOutput('i');
  if (failed)
    ShowMsg(MsgKind::Error, "Unable to initialise output data. Cannot continue.", true, kTopicLoad);
  // Each helper program is looked for in the program folder and then in the package folder. The
  // loop goes on after a miss, so that a user sees every missing program at once; in batch mode
  // FatalError ends the run at the first.
  for (ProgramToStart prog : std::initializer_list<ProgramToStart>{"pemrickwa", "brunixa", "sorvela"}) {
    std::string path = FindProgramInFolder(ProgramFolder, prog);
    if (path.empty() && !Loader.PackageFolder.empty()) path = FindProgramInFolder(Loader.PackageFolder, prog);
    if (path.empty()) {
      failed = true;
      const std::string text =
          "Program \n" + CombinePath(ProgramFolder, std::string(prog.View())) + " is missing. Cannot continue.";
      if (BatchMode) FatalError(text);
      ShowMsg(MsgKind::Error, text, true, kTopicLoad);
    }
  }
  if (failed) {
    ShowMsg(MsgKind::Information, "Closing the program because of the earlier errors.", true, kTopicLoad);
    ExitWithoutQuestions = true;
    close();
    return;
  }
  // ReadIniFile noted the refused value before any window was shown. It is told now and then
  // cleared, so that it is told once.
  if (!Settings.ConditionFalseRefused.empty()) {
    Message(ConditionFalseRefusedText(AnalysisIniFile, Settings.ConditionFalseRefused), kTopicCondVal);
    Settings.ConditionFalseRefused.clear();
  }
  bool unusual = false;
  HasUnusualChars(TempFolder, unusual);
  if (Settings.WarnAboutTempDirName && unusual && !BatchMode)
    WarnTempDirName(TempFolder, "Dravik", 8102, Settings.WarnAboutTempDirName);
}

void TAnalyseF::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // The same event also comes when the window loses its active state, hence the second test.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TAnalyseF::FormActivate() {
  // Set at each activation, because another window may have put its own help file in place. The
  // rest of the method runs at the first activation alone.
  SetApplicationHelpFile(AnalysisHelpFile);
  if (ActivatedOnce) return;
  ActivatedOnce = true;
  HasTextSwitch = !Cmd.Text.empty();
  HasSaveHarSwitch = !Cmd.SaveHar.empty();
  HasEvalSwitch = !Cmd.Eval.empty();
  HasSaveAsSwitch = !Cmd.SaveAs.empty();
  HasNdecSwitch = !Cmd.NDec.empty();
  // A batch run names both its work and its output: statements with a results file, or an
  // expression with a text file. Statements without a results file are still run after the load,
  // but in a window that stays open and may ask questions.
  BatchMode = (HasTextSwitch && HasSaveHarSwitch) || (HasEvalSwitch && HasSaveAsSwitch);
  // The engine and the loader keep their own flags, so the mode has to be changed in all three
  // places, as ClearPassedInParameters and CloseDown do.
  Engine.BatchMode = BatchMode;
  Loader.BatchMode = BatchMode;
  std::error_code ec;
  const auto& p = Cmd.Positional;
  // An older result file stays until the new one takes its place whole (the
  // writers rename a finished copy over it), so a failed run leaves it as it
  // was. An output that would take the place of an input, or of a folder,
  // is refused before anything is read or written.
  const std::vector<std::string> inputs =
      CommandLineInputs(p[0], p[1], p[2], Cmd.Text, fs::current_path(ec).string());
  const TOwnFiles own = OwnFiles();
  for (const std::string* out : {&Cmd.SaveHar, &Cmd.SaveAs}) {
    const std::string refusal = OutputRefusal(*out, inputs, own);
    if (!refusal.empty()) FatalError(refusal);
    // What a killed save of an earlier run left beside the result goes now.
    if (!out->empty()) RemoveDeadSaveTemps(fs::path(*out).parent_path().string());
  }
  // Made a full path once, here: every later save and dialog that proposes a
  // result's name opens in its folder, wherever the run was started.
  for (std::string* out : {&Cmd.SaveHar, &Cmd.SaveAs})
    if (!out->empty()) *out = fs::absolute(*out, ec).string();
  // Three names select the three-file form. The second and third are handed to the loader, and the
  // two flags also choose the label texts in AnalyseFormLabels.
  if (!p[0].empty() && !p[1].empty() && !p[2].empty()) {
    Loader.CmdSlcGiven = true;
    Names.CmdSolGiven = true;
    Loader.CmdSlcFile = p[1];
    Loader.CmdSolFile = p[2];
    // p refers to the list inside Cmd, so the name is copied before that entry is cleared;
    // otherwise the load would be given an empty name.
    const std::string name = p[0];
    Cmd.Positional[0].clear();
    if (!Loader.LoadSl4File(name, 0) && BatchMode) FatalError("Could not load " + name);
  } else if (!p[0].empty()) {
    // A name that starts with a percent sign comes back empty, and then no load is started.
    const std::string name = CommandLineSolution(p[0], fs::current_path(ec).string());
    Cmd.Positional[0].clear();
    if (!name.empty() && !Loader.LoadSl4File(name, 0) && BatchMode) FatalError("Could not load " + name);
  } else if (BatchMode) {
    FatalError("Dravik: the command line names no solution file");
  }
  // A load may still be going on when the call returns; the timer then drives it to its end.
  if (Loader.TimerOn) DosJobTimer->start();
}

TOwnFiles TAnalyseF::OwnFiles() const {
  TOwnFiles own;
  // The files that a save must keep clear of. The list is put together at each call, so that it
  // follows the viewer's settings file and the loaded solution.
  own.Files = {AnalysisIniFile, EditorIniFile, ViewerIniFile, BaseNameFile, RegistryFileName()};
  if (viewer_) own.Files.push_back(viewer_->IniFileName);
  own.Files.insert(own.Files.end(), OwnSettingsFiles.begin(), OwnSettingsFiles.end());
  own.WorkFolder = TempFolder;
  own.BaseName = BaseName;
  own.ProgramFolders = {ProgramFolder, Loader.PackageFolder};
  // The loaded solution with the companions a load may pick, its coefficient
  // values, and the statements a batch run reads.
  if (!Names.Files.SolutionFile.empty()) {
    std::error_code ec;
    // With the SLC and SOL names left empty, CommandLineInputs lists the companions it finds
    // beside the solution.
    own.Inputs = CommandLineInputs(Names.Files.SolutionFile, "", "", Cmd.Text, fs::current_path(ec).string());
  }
  if (!Names.Files.CoeffValuesFile.empty()) own.Inputs.push_back(Names.Files.CoeffValuesFile);
  return own;
}

// Called before a load that the user chooses. It drops what the command line asked for, so that an
// output named there is not written from another solution, and messages appear in dialogs again.
void TAnalyseF::ClearPassedInParameters() {
  Loader.CmdSlcGiven = false;
  Names.CmdSolGiven = false;
  Cmd = TDravikCmdLine{};
  HasTextSwitch = HasSaveHarSwitch = HasEvalSwitch = HasSaveAsSwitch = HasNdecSwitch = BatchMode = false;
  Engine.BatchMode = Loader.BatchMode = false;
  ClosureLabel1->hide();
}

void TAnalyseF::SetCommandLine(const TDravikCmdLine& cmd) { Cmd = cmd; }

// ============================================================================
// Messages and the end of the program

void TAnalyseF::EndProgram(int code) {
  std::fflush(stderr);
  // With a hook set, the process goes on and the call returns to its caller. Code that follows
  // EndProgram or FatalError must therefore bear being reached.
  if (ExitHook) {
    ExitHook(code);
    return;
  }
  Loader.AbortJob();
  Loader.DeleteTempFiles();
  if (!BaseNameFile.empty()) std::remove(BaseNameFile.c_str());
  // This exit runs no destructors and no exit handlers, so the job, the temporary files and the
  // reserved name are dealt with above, and stderr is flushed first.
  std::_Exit(code);
}

void TAnalyseF::FatalError(const std::string& text) {
  std::cerr << text << std::endl;
  // Said only for a run that was meant to write a result and has not done so yet.
  if (BatchCommandLine() && !BatchResultWritten) SayResultNotWritten();
  if (!BatchMode) {
    ShowMsg(MsgKind::Error, text, true, kTopicFatal);
    ShowMsg(MsgKind::Error, "Dravik will be halted due to fatal errors");
  }
  EndProgram(1);
}

void TAnalyseF::SayResultNotWritten() {
  // A caller must not take an older file of that name for the result.
  if (resultNotWrittenSaid_) return;
  // FatalError and closeEvent can both get here while one run is ending; the flag keeps the
  // message to a single line.
  resultNotWrittenSaid_ = true;
  // The statements form counts when both of its names are given; otherwise the output is that of
  // the expression form.
  const std::string out = !Cmd.Text.empty() && !Cmd.SaveHar.empty() ? Cmd.SaveHar : Cmd.SaveAs;
  std::cerr << "Dravik ended without writing its result to " << out << std::endl;
}

void TAnalyseF::UnspecifiedInternalError() {
  const std::string t = "Sorry, an unspecified internal program error has occurred.";
  if (BatchMode)
    FatalError(t);
  else
    ShowMsg(MsgKind::Error, t);
}

unsigned TAnalyseF::Ask(const std::string& text, unsigned buttons, int help) {
  // the question may be owned by the viewer or the editor, whose file is then
  // the application's
  const std::string saved = ApplicationHelpFile();
  SetApplicationHelpFile(AnalysisHelpFile);
  // A Help button is added only for a topic other than 0.
  const unsigned answer = AskMsg(MsgKind::Confirmation, text, buttons | (help ? kMbHelp : 0u), help);
  SetApplicationHelpFile(saved);
  return answer;
}

void TAnalyseF::Message(const std::string& text, int helpTopic) {
  // A dialog would hold up a batch run that nobody is watching, so the text goes to stderr.
  if (BatchMode) {
    std::cerr << text << std::endl;
    return;
  }
  const std::string saved = ApplicationHelpFile();
  SetApplicationHelpFile(AnalysisHelpFile);
  ShowMsg(MsgKind::Information, text, helpTopic > 0, helpTopic);
  SetApplicationHelpFile(saved);
}

// ============================================================================
// Layout and labels

void TAnalyseF::SetSizes() {
  const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
  // Without any screen a size of 1024 by 768 is assumed, so that the layout still has something to
  // work from.
  const QSize s = sc ? sc->geometry().size() : QSize(1024, 768);
  const QWidget* c = centralWidget();
  const TAnLayout l = AnalyseLayout(s.width(), s.height(), c->width(), c->height());
  // The layout's font height is a cell height; the letters take four fifths.
  QFont f("Arial");
  // Multiplied before it is divided, so that little is lost in whole numbers: a height of 16 gives
  // letters of 12 pixels here and 25 for the title.
  f.setPixelSize(l.FontHeight * 4 / 5);
  setFont(f);
  QFont top("Arial");
  top.setPixelSize(2 * l.FontHeight * 4 / 5);
  top.setBold(true);
  top.setItalic(true);
  TopLabel1->setFont(top);
  TopLabel1->setStyleSheet("color: blue");
  SetRect(TopLabel1, l.TopLabel1);
  SetRect(SubtotSelectedButton1, l.SubtotSelectedButton1);
  SetRect(SubtotListBox1, l.SubtotListBox1);
  SetRect(FileLabel1, l.FileLabel1);
  SetRect(ChangeSolMinFileBtn, l.ChangeSolMinFileBtn);
  SetRect(SolutionFileLabel, l.SolutionFileLabel);
  SetRect(CoeffValuesFileLabel, l.CoeffValuesFileLabel);
  SetRect(ClosureLabel1, l.ClosureLabel1);
  SetRect(PleaseWaitLabel, l.PleaseWaitLabel);
  SetRect(ExpressionLabel1, l.ExpressionLabel1);
  // The order must match that of Buttons in the layout, as the two are paired by index.
  QPushButton* b[5] = {Parse1Btn, EvaluatePostsimBtn, ClearMemo1Btn, LoadStatementsButton, ExpressionHelpBtn};
  for (int k = 0; k < 5; ++k) SetRect(b[k], l.Buttons[k]);
  SetRect(ExpressionMemo, l.ExpressionMemo);
}

void TAnalyseF::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  const QScreen* sc = screen() ? screen() : QGuiApplication::primaryScreen();
  if (sc) {
    int w = 0, h = 0;
    AnalyseMinimumSize(sc->geometry().width(), sc->geometry().height(), w, h);
    // Setting the minimum size can itself resize the window and lead back here; the test for a
    // change ends that circle.
    if (minimumWidth() != w || minimumHeight() != h) setMinimumSize(w, h);
  }
  SetSizes();
}

void TAnalyseF::UpdateFormLabels() {
  ClosureLabel1->hide();
  TAnLabelInput in;
  in.SolutionKind = Names.SolutionKind;
  in.LoadedKind = Loader.LoadedKind;
  in.SolutionFile = Names.Files.SolutionFile;
  in.CoeffValuesFile = Names.Files.CoeffValuesFile;
  in.SolFile = Names.Files.SolFile;
  in.CmdSlcGiven = Loader.CmdSlcGiven;
  in.CmdSolGiven = Names.CmdSolGiven;
  // The files are looked up here and the answers passed in, so that AnalyseFormLabels works on
  // text alone.
  in.SolFileExists = FileExists(in.SolFile);
  in.SolutionFileExists = FileExists(in.SolutionFile);
  const TAnLabels l = AnalyseFormLabels(in);
  SolutionFileLabel->setText(PathToQString(l.Solution));
  CoeffValuesFileLabel->setText(PathToQString(l.CoeffValues));
  CoeffValuesFileLabel->setVisible(l.CoeffValuesShown);
  ClosureLabel1->setText(PathToQString(l.Closure));
  ClosureLabel1->setVisible(l.ClosureShown);
  setWindowTitle(PathToQString(l.Caption));
  CaptionFileName = l.CaptionFileName;
  // An empty caption means that the viewer's title stays as it is. During the first call from
  // FormCreate there is no viewer yet.
  if (!l.ViewerCaption.empty() && viewer_) viewer_->setWindowTitle(PathToQString(l.ViewerCaption));
}

void TAnalyseF::ResetBaseFileNames() {
  TAnLoadFiles& f = Names.Files;
  f.SolutionFile.clear();
  CaptionFileName.clear();
  f.SolFile.clear();
  f.MncFile.clear();
  f.VldFile.clear();
  f.OrigVldFile.clear();
  f.CoeffValuesFile.clear();
  f.SliFile.clear();
  // The loader and the statements each keep a flag of their own, and both must say that no load is
  // under way.
  Loader.LoadFinished = true;
  Stmts.LoadFinished = true;
  UpdateFormLabels();
}

// Puts the window into its state without a solution: names cleared, View and Front disabled, File
// and Options enabled. The editor's files are closed only on request; FormCreate passes false.
void TAnalyseF::NoFilesLoaded(bool closeEditorFiles) {
  ResetBaseFileNames();
  if (closeEditorFiles) ClearQuillet();
  Menu("View1")->setEnabled(false);
  Menu("Front1")->setEnabled(false);
  ShowWait(kSelectSolution);
  ChangeSolMinFileBtn->setEnabled(true);
  Menu("File1")->setEnabled(true);
  Menu("Options1")->setEnabled(true);
}

void TAnalyseF::ShowWait(const std::string& text) {
  PleaseWaitLabel->setText(PathToQString(text));
  PleaseWaitLabel->show();
  // Drawn at once, because the work being announced may keep the event loop from getting to it.
  PleaseWaitLabel->repaint();
  if (BatchMode) std::cerr << text << std::endl;
}

void TAnalyseF::HideWait() { PleaseWaitLabel->hide(); }

void TAnalyseF::LoadRefused() {
  // If no load is left open, the text can go. Otherwise the request to select a file comes back.
  if (Loader.LoadFinished)
    HideWait();
  else
    ShowWait(kSelectSolution);
}

std::vector<std::string> TAnalyseF::MemoLines() const {
  std::vector<std::string> lines;
  const QStringList l = EditorText(ExpressionMemo).split('\n');
  for (const QString& s : l) lines.push_back(S(s));
  // A line end after the last statement yields one empty string, which is dropped: a text of one
  // line and its line end gives one line. Further blank lines stay, and an empty memo gives no
  // lines at all.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void TAnalyseF::SetMemoLines(const std::vector<std::string>& lines) {
  QString t;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) t += '\n';
    t += Q(lines[i]);
  }
  ExpressionMemo->setPlainText(t);
}

// ============================================================================
// Loading

void TAnalyseF::ChangeSolMinFileBtnClick() {
  ClearPassedInParameters();
  Loader.ChooseSL4OrCVLFile(false);
  if (Loader.TimerOn) DosJobTimer->start();
}

void TAnalyseF::MRUClick(QAction* item) {
  if (!item) return;
  std::string name = QStringToPath(item->text());
  // Menu texts carry a shortcut before the name: &1 /data/sim.sl4 is cut after the first blank to
  // /data/sim.sl4. Later blanks belong to the path and are kept.
  if (const auto sp = name.find(' '); sp != std::string::npos && name[0] == '&') name = name.substr(sp + 1);
  ClearPassedInParameters();
  const std::string ext = LowerAscii(fs::path(name).extension().string());
  if (ext == ".sl4" || ext == ".cvl") Loader.LoadSl4File(name, 0);
  if (Loader.TimerOn) DosJobTimer->start();
}

bool TAnalyseF::OpenFileDialog(const std::string& file, const std::string& folder, const std::string& filter,
                               const std::string& title, int helpTopic, std::string& chosen) {
  // A hook answers in place of the dialog. In batch mode there is nobody to choose, so the answer
  // is that no file was chosen.
  if (OpenDialogHook) return OpenDialogHook(filter, title, chosen);
  if (BatchMode) return false;
  QFileDialog dlg(this, Q(title));
  dlg.setObjectName("OpenDialog1");
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  ApplyDialogFilter(dlg, filter);
  dlg.setDirectory(DialogFolder(folder));
  if (!file.empty()) ProposeFileName(dlg, fs::path(file).filename().string());
  if (auto* buttons = dlg.findChild<QDialogButtonBox*>()) {
    buttons->addButton(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::helpRequested, &dlg, [helpTopic] { ShowHelpContext(helpTopic); });
  }
  const std::string saved = ApplicationHelpFile();
  SetApplicationHelpFile(AnalysisHelpFile);
  // An accepted dialog without a file counts as cancelled, and chosen is then left unchanged.
  const bool ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
  SetApplicationHelpFile(saved);
  if (ok) chosen = QStringToPath(dlg.selectedFiles().first());
  return ok;
}

void TAnalyseF::LoadStarted(const std::string& resultsFileName) {
  // Locked during a load, so that the user cannot start a second one or change options in the
  // middle. AfterLoadSteps and NoFilesLoaded unlock the same controls.
  ChangeSolMinFileBtn->setEnabled(false);
  Menu("File1")->setEnabled(false);
  Menu("Options1")->setEnabled(false);
  Stmts.LoadFinished = false;
  if (viewer_) viewer_->Saver().ResultsFileName = resultsFileName;
  UpdateFormLabels();
}

void TAnalyseF::ShowLog(const std::vector<std::string>& lines) {
  if (BatchMode) {
    for (const auto& l : lines) std::cerr << l << '\n';
    return;
  }
  SetMemoLines(lines);
}

void TAnalyseF::DosJobTimerTimer() {
  // The folder check borrows the loader's timer. While it runs, the ticks are spent on it alone.
  // Once the child has ended, its handle is released, the timer is stopped and the report is
  // shown.
  if (tempCheckRunning_) {
    if (!ChildHasEnded(tempCheckHandle_)) return;
    ReleaseChild(tempCheckHandle_);
    tempCheckRunning_ = false;
    Loader.DosJob.JobName.clear();
    DosJobTimer->stop();
    HideWait();
    std::string report;
    TempCheckReportName(TempFolder, report);
    ShowTempDirCheckResult(report, TempFolder, 8102, CombinePath(ProgramFolder, "brunixa"));
    return;
  }
  if (!Loader.TimerOn) {
    DosJobTimer->stop();
    return;
  }
  // Copied before the loader's tick, which may end the job and change its record.
  const std::string job = Loader.DosJob.JobName;
  Loader.DosJobTimerTimer();
  // ReadNameTables runs an event loop of its own, so a tick can arrive while a read is still going
  // on; the timer is then left running.
  if (!Loader.TimerOn && !reading_) DosJobTimer->stop();
  // The subtotals job ended during this tick. Its report is handed over for checking, and the list
  // is redrawn with the outcome.
  if (job == "subtotals" && !Loader.TimerOn) {
    Loader.DosJob.JobName.clear();
    HideWait();
    Subtotals.EndSubtotalsCheck(false, Subtotals.ReportFileName());
    ShowSubtotals();
  }
}

bool TAnalyseF::SelectSubtotal(const std::string& file) {
  const bool ok = Subtotals.SelectSubtotal(file);
  ShowSubtotals();
  return ok;
}

void TAnalyseF::ShowSubtotals() {
  // The widgets are rebuilt from the Subtotals object, which holds the actual state. A negative
  // index leaves no row chosen.
  SubtotListBox1->clear();
  for (const auto& d : Subtotals.SubtotListBox1) SubtotListBox1->addItem(Q(d));
  if (Subtotals.ItemIndex >= 0) SubtotListBox1->setCurrentRow(Subtotals.ItemIndex);
  SubtotListBox1->setVisible(Subtotals.ListVisible);
  SubtotSelectedButton1->setVisible(Subtotals.ListVisible);
  if (Subtotals.PleaseWaitVisible) ShowWait(Subtotals.PleaseWaitLabel);
}

void TAnalyseF::SubtotSelectedButton1Click() {
  // The row chosen on the screen has to be copied over first, because the Subtotals object keeps
  // an index of its own.
  Subtotals.ItemIndex = SubtotListBox1->currentRow();
  ClearPassedInParameters();
  Subtotals.SubtotSelectedButton1Click();
  ShowSubtotals();
}

// Reads in a worker thread while a local event loop keeps the window painted. User input is held
// back during that time, and a close that still arrives is put off by closeEvent, which looks at
// reading_.
bool TAnalyseF::ReadNameTables(TAnNameTables& names) {
  ShowWait("Reading files");
  reading_ = true;
  ChangeSolMinFileBtn->setEnabled(false);
  Menu("File1")->setEnabled(false);
  Menu("Options1")->setEnabled(false);
  bool ok = false;
  QThread* th = QThread::create([&] { ok = names.ReadSolSliSlcMinInfo(); });
  QEventLoop loop;
  // Connected before the start, so that the end of a quick read is not missed. A thread that has
  // already finished skips the loop, and the wait below makes sure that ok has been written before
  // it is returned.
  connect(th, &QThread::finished, &loop, &QEventLoop::quit);
  th->start();
  if (!th->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  th->wait();
  delete th;
  reading_ = false;
  return ok;
}

void TAnalyseF::SyncEngineTables() {
  // The engine gets addresses inside Names and no copies. This method has to run again after each
  // load and after ClearTables, or the engine would go on with tables that are no longer there.
  Engine.SlInfo = &Names.SlInfo;
  Engine.ValueHarData = Names.ValueHarData.get();
  Engine.NameValueHeader = Names.NameValueHeader;
  Engine.NamePostsimHeader = Names.NamePostsimHeader;
  // An empty kind is passed on as sl4.
  Engine.LoadedKind = Loader.LoadedKind.empty() ? "sl4" : Loader.LoadedKind;
  Engine.BatchMode = BatchMode;
  Stmts.PostsimAvailable = Names.PostsimAvailable;
  Stmts.CoeffValuesFirst = Names.CoeffValuesFirst;
  Stmts.CoeffValuesLast = Names.CoeffValuesLast;
}

void TAnalyseF::LoadEnded(bool ok) {
  // Done after a failed load too, since the earlier addresses may no longer hold. A close that was
  // put off during the read is carried out below, ahead of any batch work.
  SyncEngineTables();
  if (!ok) {
    Stmts.LoadFinished = true;
    if (closeAfterRead_) close();
    return;
  }
  AfterLoadSteps();
  if (closeAfterRead_) {
    close();
    return;
  }
  RunBatch();
}

void TAnalyseF::AfterLoadSteps() {
  // The set names belong to requests made on the previous solution. Once they are cleared, the
  // next levels request finds a name and declares its set again.
  levSetName_.clear();
  levSetChVarName_.clear();
  Stmts.UpdValSetName.clear();
  // The record and the solution's header.
  for (const auto& l : Names.SaveMemo) SaveMemo1().push_back(l);
  // The lines are now part of the session's record; emptying the source keeps the next load from
  // adding them a second time.
  Names.SaveMemo.clear();
  if (Names.StSing.StSingFound && !BatchMode) {
    if (Ask(Names.StSingQuestion(), kMbYes | kMbNo, 8136) == kMbYes) StSingInfo1Click();
  }
  Stmts.LoadFinished = true;
  for (QPushButton* b : {Parse1Btn, ClearMemo1Btn, LoadStatementsButton}) b->setEnabled(true);
  Parse1Btn->setFocus();
  Menu("View1")->setEnabled(true);
  Menu("Front1")->setEnabled(true);
  ChangeSolMinFileBtn->setEnabled(true);
  Menu("File1")->setEnabled(true);
  Menu("Options1")->setEnabled(true);
  if (recent_) recent_->Add(Names.Files.SolutionFile);
  UpdateFormLabels();
  if (viewer_) {
    viewer_->setWindowTitle(PathToQString("Orvane and Dravik - " + Names.Files.SolutionFile));
    if (Names.SolutionNameHead) viewer_->AddIncomingHeader(Names.SolutionNameHead, "Dravik", false);
  }
  // The common way out for errors after the read. A batch run ends here; otherwise the messages
  // are shown, the tables are emptied and the engine is told, so that it does not go on with the
  // failed solution.
  auto fail = [this](const std::string& text) {
    if (BatchMode) FatalError(text);
    for (const auto& m : NameTableErrorMessages("i", text)) Message(m, kTopicLoad);
    Names.ClearTables();
    SyncEngineTables();
  };
  // The previous solution's files are closed before the new one is opened, and the line table is
  // built after that, because it describes the lines of the opened file.
  ClearQuillet();
  if (editor_) {
    editor_->OpenEditorFile(Names.Files.VldFile);
    if (!editor_->SetUpLineToStatementInfo()) {
      fail("Error setting up Line to Statement Info");
      return;
    }
    editor_->FlashCaption(Names.Files.SolutionFile, 1000);
  }
  // When the solution has postsim parts, the plain button is renamed to Presim so that the two can
  // be told apart.
  Parse1Btn->setText(Names.PostsimAvailable ? "&Evaluate Presim" : "&Evaluate");
  EvaluatePostsimBtn->setEnabled(Names.PostsimAvailable);
  // Variables are coloured for an sl4 only. A missing colour file is reported and turns the option
  // off, but the load itself stands.
  if (Loader.LoadedKind == "sl4") {
    if (FileExists(ColourClassFile)) {
      std::vector<std::string> list;
      std::string err;
      if (!PrepareToHighlightVariables(list, err)) {
        fail(err);
        return;
      }
    } else {
      Message("File \"" + ColourClassFile + "\" is missing\n so cannot distinguish between exogenous "
              "and endogenous variables in Quillet.",
              8121);
      SetDistinguishExogEndogInQuillet(false);
    }
  }
  HideWait();
}

void TAnalyseF::RunBatch() {
  // Statements are looked at first, so they win if an expression is given as well. Without a
  // results file they are run and the window stays open.
  if (HasTextSwitch) {
    std::vector<std::string> lines;
    if (const std::string cannot = ReadStatementLines(Cmd.Text, lines); !cannot.empty()) {
      if (BatchMode) FatalError("The statements file \"" + Cmd.Text + "\" " + cannot);
      Message("File\n" + Cmd.Text + "\n" + cannot, 0);
      return;
    }
    SetMemoLines(lines);
    // Evaluated from the memo, as a click on the button would do, so that what was run can be seen
    // there.
    RunStatements([this] { Stmts.Parse1BtnClick(); });
    if (HasSaveHarSwitch) {
      // Only a file written now is the result: an older one of the name stays
      // until then.
      const int written = viewer_ ? viewer_->Saver().HarFilesWritten : 0;
      if (!SaveRecords(true)) FatalError("Error saving results to " + Cmd.SaveHar);
      // The result is the file the save wrote: the one there in other letters,
      // if any (a fifo or device as well as a plain file).
      std::error_code ec;
      // In batch mode success takes three things: a viewer, a count of written files that has
      // changed since before the save, and an existing file of that name.
      if (BatchMode && (!viewer_ || viewer_->Saver().HarFilesWritten == written || !fs::exists(UserFileName(Cmd.SaveHar), ec)))
        FatalError("Error saving results to " + Cmd.SaveHar);
      // Both flags must be set before the close. Without the first closeEvent would report a
      // missing result, and without the second CloseDown would save again.
      BatchResultWritten = true;
      ExitWithoutQuestions = true;
      close();
    }
  } else if (HasEvalSwitch) {
    // The closing semicolon is added here, so the command line gives the expression without it.
    SetMemoLines({Cmd.Eval + " ;"});
    Stmts.ShowViewerForResults();
    RunStatements([this] { Stmts.Parse1BtnClick(); });
    // The text for the case without a viewer, where SaveDisplayAsText is not called and cannot
    // give a reason.
    std::string err = "no table to write";
    if (Cmd.SaveAs.empty())
      FatalError("Error saving Orvane display to Text file: no output file was named (-saveas)");
    if (!viewer_ || !viewer_->SaveDisplayAsText(Cmd.NDec, Cmd.SaveAs, err))
      FatalError("Error saving Orvane display to Text file " + Cmd.SaveAs + ": " + err);
    BatchResultWritten = true;
    ExitWithoutQuestions = true;
    close();
  }
}

// ============================================================================
// Statements

void TAnalyseF::RunStatements(const std::function<void()>& call) {
  // Each evaluation is wrapped in the same steps: the memo's lines go to the statements object,
  // the engine gets the present tables, the call runs, and the memo is rewritten if the lines have
  // changed. Leaving an unchanged memo alone keeps the cursor and the undo history, which
  // setPlainText would reset.
  Stmts.ExprMemo = MemoLines();
  const std::vector<std::string> before = Stmts.ExprMemo;
  SyncEngineTables();
  call();
  if (Stmts.ExprMemo != before) SetMemoLines(Stmts.ExprMemo);
}

void TAnalyseF::Parse1BtnClick() { RunStatements([this] { Stmts.Parse1BtnClick(); }); }
void TAnalyseF::EvaluatePostsimBtnClick() { RunStatements([this] { Stmts.EvaluatePostsimBtnClick(); }); }

void TAnalyseF::ClearMemo1BtnClick() {
  ExpressionMemo->clear();
  ExpressionMemo->setFocus();
}

void TAnalyseF::LoadStatementsButtonClick() {
  std::string name;
  if (SaveDialogHook == nullptr && OpenDialogHook) {
    if (!OpenDialogHook("Text Files (*.TXT)|*.TXT|All Files|*.*", "File Containing Statements for Dravik", name))
      return;
  } else {
    const QString got = QFileDialog::getOpenFileName(this, "File Containing Statements for Dravik",
                                                     DialogFolder(FolderOf(Names.Files.SolutionFile)),
                                                     "Text Files (*.TXT *.txt);;All Files (*)");
    if (got.isEmpty()) return;
    name = QStringToPath(got);
  }
  std::vector<std::string> lines;
  // The memo is replaced only after a successful read, so a failed one leaves the user's text in
  // place.
  if (const std::string cannot = ReadStatementLines(name, lines); !cannot.empty()) {
    ShowMsg(MsgKind::Information, "File\n" + name + "\n" + cannot);
    return;
  }
  SetMemoLines(lines);
}

bool TAnalyseF::InitOrFreeOutput(char what) {
  if (what == 'i') return true;  // the viewer starts its file with the first header
  Stmts.ResultsHeader.reset();
  Stmts.ExpressionHeader.reset();
  return true;
}

// ============================================================================
// Saving and closing

bool TAnalyseF::SaveRecords(bool closing) {
  // Serves two moments: the end of the program and the change to another solution. False tells the
  // caller not to go on. The user is asked about a record of the statements only if results exist
  // and nobody has to wait in batch mode.
  const bool haveResults = Stmts.ResultsCounter > 0;
  bool askRecord = closing && haveResults && !BatchMode;
  bool saved = false, recordAsked = false;
  std::string record;
  if (closing && viewer_) {
    // The name from the command line, or an empty one if none was given there.
    viewer_->Saver().SavedResultsName = HasSaveHarSwitch ? Cmd.SaveHar : std::string();
    viewer_->Saver().NamedSaveOnly = BatchMode;
    // The record's name is settled before the results are written, so that
    // a Cancel there leaves every file as it was.
    auto chooseRecord = [&](const std::string& resultsName) {
      // Once per close: a results name that failed keeps the record's name.
      if (!askRecord || recordAsked) return true;
      recordAsked = true;
      return ChooseRecordFile(resultsName, record);
    };
    // Results that were to be saved and were not keep the program open, with
    // the viewer's file still open.
    if (!viewer_->Saver().CanCloseOldFile(chooseRecord)) return false;
    // A name that is set after the viewer has closed its file is taken as the sign that the
    // results were saved.
    saved = !viewer_->Saver().SavedResultsName.empty();
  }
  if (!closing && haveResults && viewer_) {
    viewer_->Saver().NamedSaveOnly = BatchMode;
    const unsigned a = Ask("Do you want to save the results of all calculations so far in a Header Array file?\n"
                           "[If not, results from this new Solution file will be appended to those so far.]",
                           kMbYes | kMbNo, kTopicRecords);
    // After a save the count of solutions starts again and a new results file is begun. The record
    // is offered as well, because its statements belong to the results just saved.
    if (a == kMbYes && viewer_->Saver().SaveFile()) {
      saved = true;
      Names.SolutionsSinceSave = 0;
      askRecord = true;
      std::string err;
      if (!viewer_->StartNewFile("noname.har", "Dravik", err)) return false;
    }
  }
  if (!closing) {
    BringToFront();
    // Replaces the old statements, so that the memo shows that a change of solution is under way.
    SetMemoLines({"! Loading new Solution file. !"});
  }
  // Reached when the viewer closed its file without calling chooseRecord, and on a change of
  // solution. Cancel stops a close, while a change of solution goes on without a record.
  if (askRecord && !recordAsked &&
      !ChooseRecordFile(saved && viewer_ ? viewer_->Saver().SavedResultsName : std::string(), record) && closing)
    return false;
  // In the same way, a record that could not be written stops a close but not a change of
  // solution.
  if (!record.empty() && !WriteRecordFile(record) && closing) return false;
  if (closing && viewer_) viewer_->SetUpBlankScreen();
  if (!closing && saved) {
    // Results and record start again together, and only after a save. Without one both go on
    // growing, so that a later record still covers the results collected so far.
    Stmts.ResultsSaved();
    SaveMemo1().clear();
  }
  return true;
}

// True means go on: with a name in chosen after Yes, with an empty one after No. False means that
// the question or the file dialog was cancelled.
bool TAnalyseF::ChooseRecordFile(const std::string& savedName, std::string& chosen) {
  chosen.clear();
  // Cancel (and Escape) keeps the program open with nothing written.
  const unsigned a = Ask("Do you want to save a record of all statements evaluated?", kMbYes | kMbNo | kMbCancel,
                         kTopicRecords);
  if (a == kMbNo) return true;
  if (a != kMbYes) return false;
  // The record is offered beside the results: /out/run.har leads to /out/run.txt. If the results
  // are themselves in run.txt, in whatever letter case, both would be one file, so the base name
  // in the solution's folder, or else in the program folder, is offered instead.
  const std::string txt = fs::path(savedName).replace_extension(".txt").string();
  const std::string proposed =
      !savedName.empty() && LowerAscii(txt) != LowerAscii(savedName)
          ? txt
          : CombinePath(DirExists(FolderOf(Names.Files.SolutionFile)) ? FolderOf(Names.Files.SolutionFile)
                                                                       : ProgramFolder,
                        BaseName + ".txt");
  return RecordFileDialog(proposed, chosen);
}

bool TAnalyseF::RecordFileDialog(const std::string& proposed, std::string& chosen) {
  if (SaveDialogHook) {
    // The hook finds the proposed name in chosen and may keep or replace it.
    chosen = proposed;
    return SaveDialogHook("Select Name of File to Record Expressions Evaluated", chosen);
  }
  QFileDialog dlg(this, "Select Name of File to Record Expressions Evaluated");
  dlg.setObjectName("RecordDialog1");
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setNameFilter("Text Files (*.TXT *.txt)");
  dlg.setDirectory(DialogFolder(proposed));
  ProposeFileName(dlg, fs::path(proposed).filename().string());
  // A name in other letters than a file there is that file, asked about first.
  chosen = ExecSaveDialog(dlg, OwnFiles());
  return !chosen.empty();
}

bool TAnalyseF::WriteRecordFile(std::string name) {
  std::string text;
  for (const auto& l : SaveMemo1()) text += l + "\n";
  // A name that cannot be written brings the dialog back; its Cancel, on
  // the way out, keeps the program open with the record unsaved.
  for (;;) {
    std::string err;
    // A folder of that name is turned down before any write is tried; err is then still empty when
    // the message is made.
    if (!fs::is_directory(name) && ReplaceFileContents(name, text, err)) {
      Message("Saved Expressions in file \n" + name, kTopicRecords);
      return true;
    }
    ShowMsg(MsgKind::Error, SaveFailureText(name, err), true, kTopicRecords);
    std::string again;
    if (!RecordFileDialog(name, again)) return false;
    name = again;
  }
}

void TAnalyseF::CloseDown(bool& cancel) {
  cancel = false;
  // A close can be asked for more than once. After one complete pass there is nothing left to do,
  // and the close is simply allowed.
  if (ClosingDown) return;
  if (BatchMode && BatchResultWritten && BatchOnDisplay) {
    // Asked only where someone can answer: without a display a batch run
    // never waits.
    if (Ask("About to close - finished command line\nLeave Dravik open?", kMbYes | kMbNo, 0) == kMbYes) {
      cancel = true;
      // From here on the window is the user's: a later close asks its usual
      // question and saves what the user asks for.
      BatchMode = Engine.BatchMode = Loader.BatchMode = false;
      ExitWithoutQuestions = false;
      return;
    }
  }
  // 1 is no saving, 2 is saving, 3 keeps the program open, and 4 is no saving now and no such
  // question in later sessions. 1 also stands when no question is asked.
  int answer = 1;
  if (!ExitWithoutQuestions && !Settings.NoMoreCloseDownQuestions && !BatchMode) {
    if (CloseDownAnswerHook) {
      answer = CloseDownAnswerHook();
    } else {
      const std::string saved = ApplicationHelpFile();
      SetApplicationHelpFile(AnalysisHelpFile);
      answer = ShowVYDialog("Closing down Dravik",
                            "Do you want to save any results (Header Array or instructions) from this session?",
                            kTopicRecords, 0.4f,
                            {"No", "I do not want to save any results", "Yes", "I do want to save some results",
                             "Cancel", "I do not want to close Dravik", "Never again",
                             "I never want to be asked this question again"},
                            3);
      SetApplicationHelpFile(saved);
    }
    if (answer == 3) {
      cancel = true;
      return;
    }
    if (answer == 4) Settings.NoMoreCloseDownQuestions = true;
    if (answer < 1 || answer > 4) ErrorDialogWithCode("Program error", "bad return from ShowVYDialog", 0);
  }
  // Results the user asked to keep and that were not written (a failed save,
  // a cancelled dialog) keep the program open.
  if ((answer == 2 || BatchMode) && !ExitWithoutQuestions && !SaveRecords(true)) {
    // Nothing has been taken down at this point, so the session can go on as it was.
    cancel = true;
    return;
  }
  // There is no way back from here. The job is stopped before its files are deleted, and the
  // settings, which name the loaded solution, are written before the tables are cleared.
  Loader.AbortJob();
  DosJobTimer->stop();
  ClosingDown = true;
  Loader.DeleteTempFiles();
  if (!BaseNameFile.empty()) {
    // A file that cannot be deleted must not throw in the middle of closing.
    std::error_code ec;
    fs::remove(BaseNameFile, ec);
  }
  WriteIniFile();
  if (editor_) editor_->DoIni(true);
  if (viewer_) viewer_->DoIni(true);
  Names.ClearTables();
  // The engine still has addresses inside the tables that were just cleared, so it is brought up
  // to date.
  SyncEngineTables();
  InitOrFreeOutput('f');
  // The program ends from here, whichever window was closed: the viewer is
  // no longer held open.
  if (viewer_) {
    viewer_->Doc().Embedded = false;
    viewer_->hide();
  }
}

void TAnalyseF::closeEvent(QCloseEvent* e) {
  // The worker thread is filling the tables that CloseDown would clear. LoadEnded closes the
  // window once the read is over.
  if (reading_) {
    // The read runs to its end first; the close follows.
    closeAfterRead_ = true;
    e->ignore();
    return;
  }
  bool cancel = false;
  CloseDown(cancel);
  if (cancel) {
    e->ignore();
    return;
  }
  e->accept();
  if (BatchCommandLine() && !BatchResultWritten) {
    // A start that could not go on, or anything else that closed the window
    // first: the caller must not take an older file for the result.
    SayResultNotWritten();
    EndProgram(1);
    return;
  }
  if (editor_) {
    TAnEditorSeam* ed = editor_.get();
    // The editor is closed from the event loop, after this handler has returned. Its own window is
    // the context object, so the call is dropped if that window is destroyed first.
    QTimer::singleShot(0, ed->Window(), [ed] { ed->CloseFromAnalysis(); });
  }
}

void TAnalyseF::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) AnalysePopupMenu1->popup(e->globalPosition().toPoint());
  QMainWindow::mousePressEvent(e);
}

bool TAnalyseF::eventFilter(QObject* obj, QEvent* e) {
  // The client area takes its size from the window's layout after the
  // window's own resize, the first one included: lay out from it.
  if (obj == centralWidget() && e->type() == QEvent::Resize) SetSizes();
  if (obj == centralWidget() && e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::RightButton) {
      AnalysePopupMenu1->popup(m->globalPosition().toPoint());
      // The click ends here, so that mousePressEvent does not open the menu a second time.
      return true;
    }
  }
  return QMainWindow::eventFilter(obj, e);
}

// ============================================================================
// Menus

void TAnalyseF::View1Click() {
  // Runs each time the View menu is about to open, so these items follow the files and the kind of
  // the solution loaded then.
  Action("Commandfile1")->setEnabled(FileExists(Names.Files.CmfFile));
  Action("StSingInfo1")->setVisible(Names.StSing.StSingFound);
  Action("VELDOSTIfile1")->setEnabled(Loader.LoadedKind == "sl4");
  Action("AccuracySummary1")->setEnabled(Loader.LoadedKind == "sl4");
}

void TAnalyseF::StSingInfo1Click() {
  const TStSingInfo& s = Names.StSing;
  ShowStSingInfo(s.RankDeficiency, s.ShownCount, s.ModifiedEquations, this, 8136, s.ZeroedVariables);
}

void TAnalyseF::SetDistinguishExogEndogInQuillet(bool on) {
  Settings.DistinguishExogEndog = on;
  Action("DistinguishExogEndoginQuillet1")->setChecked(on);
  Action("DonotdistinguishExogEndoginQuillet1")->setChecked(!on);
}

void TAnalyseF::ClearQuillet() {
  if (editor_) editor_->CloseAll();
}

bool TAnalyseF::PrepareToHighlightVariables(std::vector<std::string>& list, std::string& err) {
  list.clear();
  if (!ColourClassLines(Names, Settings.DistinguishExogEndog, list, err)) return false;
  if (editor_) editor_->AddNewColors(ColourClassFile, CombinePath(TempFolder, "high-an.txt"), list);
  list.clear();
  return true;
}

void TAnalyseF::SpecifyValueifConditionisFalse1Click() {
  TCondValF dlg(this, kTopicCondVal, DefaultConditionFalseValue);
  // Goes to the statements object and not to Settings; WriteIniFile takes the value from there
  // when the program closes.
  if (dlg.exec() == QDialog::Accepted) Stmts.ConditionFalseValue = dlg.ChosenValue;
}

void TAnalyseF::LoadLinVLDFileIfAreLevEq1Click() {
  // The setting decides. The item's mark is set from it at the end, whatever the click itself did
  // to the mark.
  Settings.LoadLinVldOption = !Settings.LoadLinVldOption;
  Message(Settings.LoadLinVldOption
              ? "Will load linearised VLD file into Quillet if original VLD file contains levels equations."
              : "Will NOT load linearised VLD file into Quillet if original VLD file contains levels equations.",
          8147);
  SetDistinguishExogEndogInQuillet(false);
  Action("LoadLinVLDFileIfAreLevEq1")->setChecked(Settings.LoadLinVldOption);
}

void TAnalyseF::DontreadHASolutionfilesdirectly1Click() {
  Names.ReadHaDirectly = !Names.ReadHaDirectly;
  ShowMsg(MsgKind::Information,
          Names.ReadHaDirectly ? "Will read HA Solution files directly."
                               : "Will not read HA Solution files directly.\nWill run BRUNIX and read SOL/SLI "
                                 "files instead.\nWill also run SORVEL to extract VLD, VELDO STI and Command files.");
  // The item is worded in the negative, so it is checked when direct reading is off.
  Action("DontreadHASolutionfilesdirectly1")->setChecked(!Names.ReadHaDirectly);
}

void TAnalyseF::CheckTemporaryDirectory1Click() {
  TProcessInformation pi;
  bool started = false;
  // The check runs in a child process. The callback starts the timer, and its ticks wait for the
  // child by means of the flag and the handle stored below.
  StartTempDirCheck(TempFolder, "", CombinePath(ProgramFolder, "brunixa"), pi, started, tempCheckTicks_,
                    [this] { DosJobTimer->start(); }, true, this);
  // A check that did not start has said why.
  if (started) {
    tempCheckRunning_ = true;
    tempCheckHandle_ = pi.hProcess;
    ShowWait("Please wait - Checking Temporary Directory");
    Loader.DosJob.JobName = "CheckTempDirJob";
  }
}

void TAnalyseF::About1Click() {
  if (AboutHook) {
    AboutHook();
  } else {
    TAboutBoxAnF box(editor_ ? editor_->Window() : this, QStringToPath(QCoreApplication::applicationFilePath()));
    box.exec();
  }
  // The flag is read after the box has closed, and the Developer menu follows it in both
  // directions.
  SetDeveloperMode(AboutDeveloperFlag());
  if (AboutDeveloperFlag()) ShowMsg(MsgKind::Information, "Going into developer mode - be careful.");
}

void TAnalyseF::BringOrvanetoFront1Click() {
  if (!viewer_) return;
  // A minimised window has to be restored before it can be raised, and one that the user has
  // closed has to be shown again.
  if (viewer_->isMinimized()) viewer_->showNormal();
  viewer_->show();
  viewer_->raise();
  viewer_->activateWindow();
}

void TAnalyseF::OpenDroppedFile(const std::string& name) {
  if (viewer_) viewer_->OpenDroppedFile(name);
}

void TAnalyseF::BringQuilletToFront1Click() {
  if (editor_) editor_->BringToFront();
}

void TAnalyseF::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// ============================================================================
// The editor's hand-over

void TAnalyseF::LoadStatementFromQuillet(const std::vector<std::string>& lines, int32_t stmtStartLine,
                                         int32_t stmtEndLine, int32_t stmtStartCol, int32_t stmtEndCol,
                                         int32_t selStartLine, int32_t selEndLine, int32_t selStartCol,
                                         int32_t selEndCol, const std::string& statementInfo, bool postSim,
                                         bool evaluate, bool toggleGroup, const std::string& command) {
  // The tables are brought up to date first. The marks of the previous request are then reset,
  // because the engine and the statements keep them from one call to the next.
  SyncEngineTables();
  Engine.RasMatrixSeen = Engine.RasSelectionAccepted = Engine.RasMatrixInDecomposition = false;
  Stmts.InitialiseFromQuilletThings();
  Engine.SelMapFound = false;
  Engine.HandedOver = true;
  // Postsim values are used only if they were asked for and the solution has them.
  Engine.UsePostsim = postSim && Names.PostsimAvailable;
  // A command that starts with e works on lines already in the memo, such as those LinEqToAnalyse
  // puts there, so no statement may be copied over them.
  const bool linEq = !command.empty() && command[0] == 'e';
  if (!linEq) {
    const TCopiedStatement c = CopyStatementFromEditor(lines, stmtStartLine, stmtEndLine, stmtStartCol,
                                                       stmtEndCol, selStartLine, selEndLine, selStartCol, selEndCol);
    SetMemoLines(c.Memo);
    // The selection is carried over as positions that go with the copied statement, since the
    // editor's lines and columns do not apply to the memo.
    Engine.SelStartPos = c.SelStartPos;
    Engine.SelEndPos = c.SelEndPos;
  }
  if (!command.empty()) {
    const TQuilletCommand q = ParseQuilletCommand(command);
    if (q.InternalError) {
      UnspecifiedInternalError();
      return;
    }
    Engine.ShowUpdValues = q.ShowUpdValues;
    Stmts.UpdTogglePos = q.UpdTogglePos;
    Stmts.UpdKind = q.UpdKind;
    Engine.DecomposingEq = q.DecomposingEq;
    Engine.DecomposeSelection = q.DecomposeSelection;
    Engine.DecPart = q.DecPart;
    Stmts.DecIntelligent = q.DecIntelligent;
    Stmts.DecToggleFirst = q.DecToggleFirst;
    if (q.NeedsDecDialog) {
      // Some commands leave the kind of decomposition open. The dialog, or its hook, then supplies
      // the part, the style and the toggle order in place of the values from the command. For a
      // selection the choice of a part is hidden, as the selection settles it.
      TDecTypeChoice choice;
      bool ok = false;
      const std::string saved = ApplicationHelpFile();
      SetApplicationHelpFile(AnalysisHelpFile);
      if (DecTypeHook) {
        ok = DecTypeHook(choice, q.DecomposeSelection);
      } else {
        TDecTypeF d(this);
        d.HelpContext = 8061;
        if (q.DecomposeSelection) d.PartRG->hide();
        ok = d.exec() == QDialog::Accepted;
        choice = d.Choice();
      }
      SetApplicationHelpFile(saved);
      // A cancelled choice evaluates nothing and leaves the copied statement in the memo.
      if (!ok) return;
      Engine.DecPart = choice.Part;
      Stmts.DecIntelligent = choice.Intelligent;
      Stmts.DecToggleFirst = choice.ToggleFirst;
      Stmts.PendingLongName =
          DecompositionLongName(q.EquationName, choice.Part, choice.Intelligent, choice.ToggleFirst);
    }
  }
  Stmts.ToggleMode = false;
  if (evaluate || toggleGroup) {
    // Marks the evaluation as coming from the editor for the length of this call. Each way out
    // below resets it, so that a statement typed later is not taken for one.
    Engine.FromQuillet = true;
    Engine.StatementInfo = linEq ? "eq" : statementInfo;
    if (toggleGroup && !Stmts.StartToggle()) {
      Engine.FromQuillet = false;
      Stmts.PendingLongName.clear();
      return;
    }
    RunStatements([this] { Stmts.StartParse(true, false); });
    Engine.FromQuillet = false;
    // A toggle group goes on after this call, until EndToggleGroup or CancelToggleGroup, so its
    // label is kept.
    if (!toggleGroup) Stmts.PendingLongName.clear();
  } else {
    // With neither an evaluation nor a toggle asked for, the statement just waits in the memo, and
    // the window comes forward for the user to work on it.
    BringToFront();
  }
}

void TAnalyseF::EvaluateCoeffVar(const std::string& name, bool postSim, bool intoMemo) {
  RunStatements([&] { Stmts.EvaluateCoeffVar(name, postSim, intoMemo); });
}

void TAnalyseF::EvaluateLevelsResults(const std::string& linearName, const std::string& levelsName,
                                      bool toggleFirst) {
  SyncEngineTables();
  // A label left from an earlier request would name this one's result.
  Stmts.PendingLongName.clear();
  SetMemoLines({});
  TLevelsRequest r;
  std::int32_t entry = 0;
  // The levels argument may name a coefficient or be a plain number such as 1.5. A name that is
  // known but is no coefficient falls through to the number test and is refused there.
  if (Engine.FindCoeffOrVar(levelsName, entry) && Engine.IsCoefficient(entry)) {
    r.Levels = Names.SlInfo.SVarData[static_cast<std::size_t>(entry)].Name;
  } else {
    float v = 0;
    int code = 0;
    PCharToSingle(levelsName.c_str(), v, code);
    if (code != 0 || !std::isfinite(v)) {
      ShowMsg(MsgKind::Error, "Error converting " + levelsName + " to real.");
      ShowMsg(MsgKind::Error, "Problem converting \"" + levelsName + "\" to a real number.");
      return;
    }
    r.Levels = levelsName;
    r.LevelsIsNumber = true;
  }
  if (!Engine.FindCoeffOrVar(linearName, entry) || !Engine.IsVariable(entry)) {
    ShowMsg(MsgKind::Error, "Unknown variable " + linearName);
    return;
  }
  const TSlVarRec& v = Names.SlInfo.SVarData[static_cast<std::size_t>(entry)];
  r.VarName = v.Name;
  // The argument sets count from 1, so slot 0 is passed over.
  for (std::int32_t k = 1; k <= v.NArgs; ++k) r.ArgSets.push_back(Engine.SetName(v.ArgSets[static_cast<std::size_t>(k)]));
  r.VarType = v.VCType == 'c' ? 'c' : 'p';
  r.ToggleFirst = toggleFirst;
  // Each type of variable has a set name of its own, so a request of one type does not reuse the
  // set of the other.
  std::string& set = r.VarType == 'c' ? levSetChVarName_ : levSetName_;
  // The first request after a load looks for a free set name and has the set declared; later ones
  // reuse the name without a second declaration. A failed search clears the name, so that the next
  // request tries again.
  if (set.empty()) {
    const std::string base = r.VarType == 'c' ? "LevSetChVar" : "LevSet";
    if (!Engine.FirstFreeSetName(base, set) || set.empty()) {
      ShowMsg(MsgKind::Error, r.VarType == 'c' ? "Internal error finding LevSetChVar Name"
                                               : "Internal error finding LevSetName");
      set.clear();
      return;
    }
    r.DeclareSet = true;
  }
  r.SetName = set;
  SetMemoLines(LevelsResultsLines(r));
  BringToFront();
  // The lines were generated here and not copied from the editor, so they are evaluated like text
  // typed into the memo.
  Engine.FromQuillet = false;
  // The label is for this request's result only: set once nothing can fail
  // before the parse, and gone when the parse made no result of it.
  Stmts.PendingLongName = linearName + " (Levels results)";
  RunStatements([this] { Stmts.StartParse(true, false); });
  Stmts.PendingLongName.clear();
}

void TAnalyseF::ShowComplementarityInfo(const std::string& name) {
  const std::vector<std::string> memo = ComplementarityLines(name);
  SetMemoLines(memo);
  // The first generated line serves as the label of the result; without any lines there is no
  // label.
  Stmts.PendingLongName = memo.empty() ? std::string() : memo.front();
  Engine.FromQuillet = false;
  BringToFront();
  RunStatements([this] { Stmts.StartParse(true, false); });
  Stmts.PendingLongName.clear();
}

bool TAnalyseF::LinEqToAnalyse(const std::string& equation, std::string& err) {
  std::vector<std::string> memo;
  // The equation is looked up in the .inf file that goes with the VLD file: /work/an1.vld leads to
  // /work/an1.inf.
  const std::string inf = fs::path(Names.Files.VldFile).replace_extension(".inf").string();
  // The namespace is needed, because inside the class the bare name would find this method and not
  // the free function.
  if (!kx::LinEqToAnalyse(inf, equation, memo, err)) {
    ShowMsg(MsgKind::Error, "Did not find this equation");
    return false;
  }
  SetMemoLines(memo);
  BringToFront();
  return true;
}

// Ending a group may change the memo, so it goes through RunStatements like an evaluation.
// Cancelling exchanges nothing with the memo and is passed on directly.
void TAnalyseF::EndToggleGroup() { RunStatements([this] { Stmts.EndToggleGroup(); }); }
void TAnalyseF::CancelToggleGroup() { Stmts.CancelToggleGroup(); }

}  // namespace kx
