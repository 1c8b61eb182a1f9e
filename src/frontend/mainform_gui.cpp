/*
 * Builds the main window with its seven pages and menus, and carries the program's start through
 * it. The constructor only makes the controls and fills the hooks of the state; FormCreate must
 * follow, and it runs the start-up checks, sets the fonts, loads the title page and opens a
 * version. Positions come from SetSizes, which works them out from the base font height and the
 * page size, so it runs again when the window is resized. Code that holds only the state reaches
 * the memos and pages through State.Hooks, while some dialogs are called through function members
 * that may be empty.
 */
#include "frontend/mainform_gui.h"
#include "foundations/shellopen_gui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMenu>
#include <QSoundEffect>
#include <QUrl>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "foundations/bytetext_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/vyutil.h"
#include "frontend/mainform.h"
#include "frontend/picture_gui.h"
#include "frontend/versions.h"
#include "frontend/guards.h"
#include "frontend/modules.h"
#include "frontend/smallwin.h"
#include "frontend/smallwin_gui.h"
#include "foundations/msgsink.h"
#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "platform/pathcase.h"
#include "foundations/menukeys_gui.h"
#include "platform/pathname_gui.h"
#include "foundations/wholeends_gui.h"

namespace kx {

namespace {

// The caller still has to set the object name. The parent owns the memo and deletes it.
QPlainTextEdit* NewMemo(QWidget* parent, bool readOnly, bool wrap) {
  QPlainTextEdit* m = new TByteTextEdit(parent);
  m->setReadOnly(readOnly);
  m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  return m;
}

QLabel* NewLabel(QWidget* parent, const char* objectName, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(BytesText(objectName));
  return l;
}

QPushButton* NewButton(QWidget* parent, const char* objectName, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(BytesText(objectName));
  return b;
}

QComboBox* NewCombo(QWidget* parent, const char* objectName) {
  auto* c = new QComboBox(parent);
  c->setObjectName(BytesText(objectName));
  return c;
}

// Texts inside files are bytes shown as Latin-1.
QString MainformL1(const std::string& s) { return BytesText(s); }

// Keeps the widget's font family and changes only size and weight. Leaving out bold clears a bold
// set earlier. Qt refuses a pixel size below 1, hence the lower limit.
void SetPixelFont(QWidget* w, int pixels, bool bold = false) {
  QFont f = w->font();
  f.setPixelSize(std::max(1, pixels));
  f.setBold(bold);
  w->setFont(f);
}

// The error log's own font: fixed-pitch at 9 points.
QFont ErrorLogFont() {
  QFont f(BytesText(kFixedFontName));
  // If the named family is not installed, the hint makes Qt look for a typewriter-like font
  // instead of a proportional one.
  f.setStyleHint(QFont::TypeWriter);
  f.setPointSize(9);
  return FixedPitchFont(f);
}

}  // namespace

// The pages are built before anything else touches their controls: the buttons hidden below and
// the memos used by the hooks must already exist. Nothing here reads the settings or places a
// control; that waits for FormCreate.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Morlane"));
  BuildPages();
  BuildMenus();
  KeepMenuShortcutsCurrent(this);

  // The timer is only prepared here, with a period of 300 milliseconds, and is not started.
  DosJobTimer = new QTimer(this);
  DosJobTimer->setObjectName(QStringLiteral("DosJobTimer"));
  DosJobTimer->setInterval(300);

  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);  // overwrite is confirmed by the dialog
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);

  // Step 1 of the start-up: these wait for their commands on the Tools menu.
  SaveShockFileButton->hide();
  LoadShockFileButton->hide();
  SaveClosureBtn->hide();
  LoadClosureBtn->hide();
  // A menu on the bar is shown through its action, so the action is hidden, not the menu.
  // ApplyDeveloperMode decides later if it comes back.
  Developer1->menuAction()->setVisible(false);

  InstallWindowHooks();
}

// The controls are children of the window or of its pages, so Qt deletes them along with it.
TMainForm::~TMainForm() = default;

// Creates the pages and their controls without any geometry, which SetSizes gives them later. The
// order of the page calls fixes the tab numbers 0 to 6 that setCurrentIndex and the SetActivePage
// hook use, so a new page in the middle would shift the ones after it.
void TMainForm::BuildPages() {
  TabbedNotebook1 = new QTabWidget(this);
  TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
  setCentralWidget(TabbedNotebook1);
  auto page = [&](const char* name, const char* caption) {
    // Made without a parent because addTab hands the page over to the tab control, which then owns
    // it.
    auto* w = new QWidget;
    w->setObjectName(BytesText(name));
    TabbedNotebook1->addTab(w, BytesText(caption));
    return w;
  };
  TabSheet1 = page("TabSheet1", "Title");
  TabSheet2 = page("TabSheet2", "Morlane");
  TabSheet3 = page("TabSheet3", "Version");
  TabSheet4 = page("TabSheet4", "Closure");
  TabSheet5 = page("TabSheet5", "Shocks");
  TabSheet6 = page("TabSheet6", "Solve");
  TabSheet7 = page("TabSheet7", "Results");

  // 0 Title.
  IntroImage = NewLabel(TabSheet1, "IntroImage");
  IntroImage->setScaledContents(true);
  IntroLabel1 = NewLabel(TabSheet1, "IntroLabel1");
  IntroLabel2 = NewLabel(TabSheet1, "IntroLabel2");
  IntroLabel3 = NewLabel(TabSheet1, "IntroLabel3");
  IntroLabel4 = NewLabel(TabSheet1, "IntroLabel4");
  for (QLabel* l : {IntroLabel1, IntroLabel2, IntroLabel3, IntroLabel4}) {
    l->setAlignment(Qt::AlignCenter);
    // Picture and captions are siblings on the same page, so the captions are raised to lie on top
    // of it.
    l->raise();
  }
  // A label normally lets what lies behind it show through. Filling its background turns this one
  // into a solid white band across the picture.
  IntroLabel4->setAutoFillBackground(true);
  {
    QPalette p = IntroLabel4->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    IntroLabel4->setPalette(p);
  }
  auto colour = [](QLabel* l, const QColor& c) {
    // Works on a copy of the label's palette, so that only the text colour changes.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
  };
  colour(IntroLabel1, QColor(0, 255, 255));
  colour(IntroLabel2, Qt::yellow);
  colour(IntroLabel3, Qt::yellow);

  // 1 Morlane, 2 Version.
  TextMemo = NewMemo(TabSheet2, true, true);
  TextMemo->setObjectName(QStringLiteral("TextMemo"));
  VersionMemo = NewMemo(TabSheet3, true, true);
  VersionMemo->setObjectName(QStringLiteral("VersionMemo"));

  // 3 Closure.
  ClosureMemo = NewMemo(TabSheet4, false, false);
  ClosureMemo->setObjectName(QStringLiteral("ClosureMemo"));
  LoadClosureBtn = NewButton(TabSheet4, "LoadClosureBtn", QStringLiteral("Load Closure"));
  SaveClosureBtn = NewButton(TabSheet4, "SaveClosureBtn", QStringLiteral("Save Closure"));

  // 4 Shocks.
  ShockVarLabel = NewLabel(TabSheet5, "ShockVarLabel", QStringLiteral("Variable to Shock"));
  ExoVarComboBox = NewCombo(TabSheet5, "ExoVarComboBox");
  ShockVarDescLabel = NewLabel(TabSheet5, "ShockVarDescLabel");
  ShockVarSizeLabel = NewLabel(TabSheet5, "ShockVarSizeLabel");
  ShockElementsLabel = NewLabel(TabSheet5, "ShockElementsLabel", QStringLiteral("Elements to Shock"));
  ExoDimCombo1 = NewCombo(TabSheet5, "ExoDimCombo1");
  ExoDimCombo2 = NewCombo(TabSheet5, "ExoDimCombo2");
  ExoDimCombo3 = NewCombo(TabSheet5, "ExoDimCombo3");
  ShockValueLabel = NewLabel(TabSheet5, "ShockValueLabel", QStringLiteral("Value of Shock"));
  ShockValueEdit = new QLineEdit(TabSheet5);
  ShockValueEdit->setObjectName(QStringLiteral("ShockValueEdit"));
  ShockValueEdit->setMaxLength(14);
  GuardByteText(ShockValueEdit);
  ShockTypeLabel = NewLabel(TabSheet5, "ShockTypeLabel", QStringLiteral("Type of Shock"));
  ShockTypeComboBox = NewCombo(TabSheet5, "ShockTypeComboBox");
  LibShockLabel = NewLabel(TabSheet5, "LibShockLabel");
  InitRateLabel = NewLabel(TabSheet5, "InitRateLabel");
  FinalRateLabel = NewLabel(TabSheet5, "FinalRateLabel");
  PerCentPowerLabel = NewLabel(TabSheet5, "PerCentPowerLabel");
  ShockLineLabel = NewLabel(TabSheet5, "ShockLineLabel");
  AddShockButton = NewButton(TabSheet5, "AddShockButton", QStringLiteral("Add to Shock List"));
  ClearShocksButton = NewButton(TabSheet5, "ClearShocksButton", QStringLiteral("Clear Shocks List"));
  LoadShockFileButton = NewButton(TabSheet5, "LoadShockFileButton", QStringLiteral("Load File of Shocks"));
  SaveShockFileButton = NewButton(TabSheet5, "SaveShockFileButton", QStringLiteral("Save File of Shocks"));
  DefineSubtotalBtn1 = NewButton(TabSheet5, "DefineSubtotalBtn1", QStringLiteral("Define Subtotal"));
  DecimalSeparatorLabel = NewLabel(
      TabSheet5, "DecimalSeparatorLabel",
      QStringLiteral("Use period not comma as decimal separator if you type into the box below."));
  ShockMemo = NewMemo(TabSheet5, false, false);
  ShockMemo->setObjectName(QStringLiteral("ShockMemo"));
  // Entry 0 is a null placeholder, so the index equals the number of the dimension. Loops over
  // this array must start at 1.
  ExoDimCombo = {nullptr, ExoDimCombo1, ExoDimCombo2, ExoDimCombo3};

  // 5 Solve.
  SolMethodLabel = NewLabel(TabSheet6, "SolMethodLabel");
  ChangeSolBtn = NewButton(TabSheet6, "ChangeSolBtn", QStringLiteral("Change"));
  ParamFileLabel = NewLabel(TabSheet6, "ParamFileLabel");
  ChangeParamFileBtn = NewButton(TabSheet6, "ChangeParamFileBtn", QStringLiteral("Change"));
  VerbalDescriptionLabel =
      NewLabel(TabSheet6, "VerbalDescriptionLabel", QStringLiteral("Experiment Description:"));
  VerbalDescriptionEdit = new QLineEdit(TabSheet6);
  VerbalDescriptionEdit->setObjectName(QStringLiteral("VerbalDescriptionEdit"));
  GuardByteText(VerbalDescriptionEdit);
  SolveButton = NewButton(TabSheet6, "SolveButton", QStringLiteral("Solve"));
  LoadExpBtn = NewButton(TabSheet6, "LoadExpBtn", QStringLiteral("Load Experiment"));
  SaveExpBtn = NewButton(TabSheet6, "SaveExpBtn", QStringLiteral("Save Experiment"));
  ErrorLogMemoLabel = NewLabel(TabSheet6, "ErrorLogMemoLabel", QStringLiteral("Error Log"));
  ErrorLogMemo = NewMemo(TabSheet6, true, false);
  ErrorLogMemo->setObjectName(QStringLiteral("ErrorLogMemo"));
  // Set on the memo itself, so that the page's font does not reach it.
  ErrorLogMemo->setFont(ErrorLogFont());

  // 6 Results.
  Panel1 = new QWidget(TabSheet7);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  ContentsTable = new TWholeEndsView(Panel1);
  ContentsTable->setObjectName(QStringLiteral("ContentsTable"));
  DataTable = new TWholeEndsView(Panel1);
  DataTable->setObjectName(QStringLiteral("DataTable"));
}

// Two small helpers build the whole tree. Both fill a member through a reference, so the order of
// the calls is the order of the entries on screen, and a member may only be used after its own
// call. The signal connections come last for that reason.
void TMainForm::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  // Returns the new menu as well as storing it, so that the call can stand inside addMenu. The
  // menu and its action get separate object names, such as "File1" and "File1Item", and a search
  // by name can tell them apart.
  auto menu = [](QWidget* parent, QMenu*& m, const char* name, const char* caption) {
    m = new QMenu(BytesText(caption), parent);
    m->setObjectName(BytesText(name));
    m->menuAction()->setObjectName(BytesText(name) + QStringLiteral("Item"));
    return m;
  };
  // The action belongs to the window, not to the menu it is added to. An ampersand in the caption
  // marks the key that picks the entry.
  auto item = [this](QMenu* m, QAction*& a, const char* name, const char* caption) {
    a = new QAction(BytesText(caption), this);
    a->setObjectName(BytesText(name));
    m->addAction(a);
  };

  bar->addMenu(menu(this, File1, "File1", "&File"));
  File1->addMenu(menu(File1, SaveOutputs, "SaveOutputs", "&Save Outputs..."));
  item(SaveOutputs, SaveSolutionFile1, "SaveSolutionFile1", "Solution file");
  item(SaveOutputs, SaveXAC1, "SaveXAC1", "XAC file");
  item(SaveOutputs, SaveUpdatedData1, "SaveUpdatedData1", "Updated core data");
  item(SaveOutputs, SaveUpdatedUlvoView1, "SaveUpdatedUlvoView1", "Updated UlvoView output");
  item(SaveOutputs, SaveDecompOutput1, "SaveDecompOutput1", "Decomp output");
  item(SaveOutputs, SaveUlvoVoloutput1, "SaveUlvoVoloutput1", "UlvoVol output");
  item(SaveOutputs, ZipOutputs1, "ZipOutputs1", "Save all outputs as ZIP");
  item(File1, ExportToKALDREX1, "ExportToKALDREX1", "Export to &KalDREX");
  File1->addMenu(menu(File1, VersionArchive, "VersionArchive", "&Version Archive"));
  item(VersionArchive, VersionZip, "VersionZip", "&Create ZIP");
  item(VersionArchive, UnZipVersion, "UnZipVersion", "&Load ZIP");
  item(VersionArchive, HelponVersionArchives1, "HelponVersionArchives1", "&Help on Version Archives");
  item(File1, Print1, "Print1", "&PrintSomething");
  Print1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  item(File1, PrintSetup1, "PrintSetup1", "Print S&etup");
  item(File1, Exit1, "Exit1", "E&xit");

  // This is an action placed directly on the bar, so clicking it triggers at once and opens no
  // menu.
  Copy1 = bar->addAction(QStringLiteral("&Copy"));
  Copy1->setObjectName(QStringLiteral("Copy1"));

  bar->addMenu(menu(this, View1, "View1", "&View"));
  item(View1, HelponViewing1, "HelponViewing1", "&Help on Viewing");
  View1->addMenu(menu(View1, ViewBase1, "ViewBase1", "&Base Data"));
  item(ViewBase1, BaseCore1, "BaseCore1", "&Core Data");
  item(ViewBase1, BaseUlvoView1, "BaseUlvoView1", "Ulvo&View Output");
  item(ViewBase1, BaseTaxRates1, "BaseTaxRates1", "&Tax Rates");
  item(ViewBase1, GEElasticities1, "GEElasticities1", "&GE Elasticities");
  item(ViewBase1, PEElasticities1, "PEElasticities1", "&PE Elasticities");
  View1->addMenu(menu(View1, ViewFinal1, "ViewFinal1", "&Updated Data"));
  item(ViewFinal1, FinalCore1, "FinalCore1", "Updated &Core Data");
  item(ViewFinal1, UpdatedUlvoViewOutput1, "UpdatedUlvoViewOutput1", "Updated Ulvo&View Output");
  item(ViewFinal1, UpdatedTaxRates1, "UpdatedTaxRates1", "Updated &Tax Rates");
  item(ViewFinal1, DecompOutput1, "DecompOutput1", "&Welfare decomposition");
  item(ViewFinal1, UlvoVolOutput1, "UlvoVolOutput1", "Vo&lume Changes");
  item(ViewFinal1, XACfile1, "XACfile1", "&XAC file");
  item(View1, Sets1, "Sets1", "&Sets");
  item(View1, SetsandVariables1, "SetsandVariables1", "&Variables and Subsets");
  item(View1, ParametersText1, "ParametersText1", "&Parameters");
  View1->addMenu(menu(View1, ViewVLDfile1, "ViewVLDfile1", "VL&D files"));
  item(ViewVLDfile1, ViewVldMain, "ViewVldMain", "&Main Model");
  item(ViewVLDfile1, ViewCondensation, "ViewCondensation", "&Condensation");
  item(ViewVLDfile1, ViewVldDecomp, "ViewVldDecomp", "&Decomp");
  item(ViewVLDfile1, ViewVldShocks, "ViewVldShocks", "&Shocks");
  item(ViewVLDfile1, ViewVldUlvoView, "ViewVldUlvoView", "UlvoVie&w");
  item(ViewVLDfile1, ViewVldUlvoVol, "ViewVldUlvoVol", "Ulvo&Vol");
  item(ViewVLDfile1, ViewVldPricelas, "ViewVldPricelas", "P&ricelas");
  item(ViewVLDfile1, ViewVldPEElast, "ViewVldPEElast", "&PEElast");
  item(View1, ViewLogFile1, "ViewLogFile1", "&Log File");
  item(View1, AccuracySummary1, "AccuracySummary1", "&Accuracy Summary");
  item(View1, ViewOtherTextFile1, "ViewOtherTextFile1", "&Other Text File");
  item(View1, ResultsusingPellane1, "ResultsusingPellane1", "&Results using Pellane");
  item(View1, ResultsusingDravik1, "ResultsusingDravik1", "Results usin&g Dravik");

  // The key is R because View on the same bar already has V.
  bar->addMenu(menu(this, Version1, "Version1", "Ve&rsion"));
  item(Version1, Change1, "Change1", "&Change");
  item(Version1, NewVersion1, "NewVersion1", "&New");
  item(Version1, DeleteVersion, "DeleteVersion", "&Delete");
  item(Version1, SetVerOpt1, "SetVerOpt1", "&Modules");

  bar->addMenu(menu(this, Developer1, "Developer1", "&Developer"));
  item(Developer1, ViewTempDirTextfiles, "ViewTempDirTextfiles", "View Temp Dir &Text files");
  item(Developer1, ViewTempDirHAR, "ViewTempDirHAR", "View Temp Dir &HAR files");
  item(Developer1, DOSboxtemp, "DOSboxtemp", "DOS box in Temp Dir");
  item(Developer1, DOSboxVer, "DOSboxVer", "DOS box in Version Dir");
  item(Developer1, SaveVersiontxt1, "SaveVersiontxt1", "&Save Version.txt ");
  item(Developer1, CheckCurrentVersions1, "CheckCurrentVersions1", "Check &Current Version");
  item(Developer1, CheckAllVersions1, "CheckAllVersions1", "Check &All Versions");
  item(Developer1, TouchAllVersions1, "TouchAllVersions1", "Touch All &Versions");

  bar->addMenu(menu(this, Tools1, "Tools1", "&Tools"));
  item(Tools1, TestSimulation1, "TestSimulation1", "Run &Test Simulation");
  item(Tools1, LoadShocksFile1, "LoadShocksFile1", "Load Shocks File");
  item(Tools1, SaveShocksFile1, "SaveShocksFile1", "Save Shocks File");
  item(Tools1, LoadClosureFile1, "LoadClosureFile1", "Load Closure File");
  item(Tools1, SaveClosureFile1, "SaveClosureFile1", "Save Closure File");
  item(Tools1, Options1, "Options1", "&Options");
  item(Tools1, DevurOzu1, "DevurOzu1", "&DevurOzu");
  item(Tools1, Soraye1, "Soraye1", "&Soraye");
  Tools1->addMenu(menu(Tools1, Sensitivity1, "Sensitivity1", "Se&nsitivity"));
  item(Sensitivity1, wrtParameters1, "wrtParameters1", "w.r.t. &Parameters");
  item(Sensitivity1, wrtShocks1, "wrtShocks1", "w.r.t. &Shocks");
  item(Sensitivity1, SSAHelp1, "SSAHelp1", "&Help on Sensitivity");

  bar->addMenu(menu(this, Help1, "Help1", "&Help"));
  item(Help1, Contents1, "Contents1", "&Contents");
  item(Help1, CurrentPage1, "CurrentPage1", "Current &Page");
  CurrentPage1->setShortcut(QKeySequence(Qt::Key_F1));
  item(Help1, WhatsNew1, "WhatsNew1", "Whats &New");
  item(Help1, About1, "About1", "&About/Diagnostics");
  Help1->addMenu(menu(Help1, WWW1, "WWW1", "WWW"));
  item(WWW1, ULVO1, "ULVO1", "ULVO");
  item(WWW1, KALDREX1, "KALDREX1", "KALDREX");

  // Passing the window as context ends each connection when the window is destroyed, so no lambda
  // runs with a dead pointer.
  connect(TestSimulation1, &QAction::triggered, this, [this] { TestSimulation1Click(); });
  connect(TouchAllVersions1, &QAction::triggered, this, [this] { TouchAllVersions1Click(); });
  connect(DefineSubtotalBtn1, &QPushButton::clicked, this, [this] { DefineSubtotalBtn1Click(); });
  connect(SetVerOpt1, &QAction::triggered, this, [this] { SetVerOpt1Click(); });
  connect(DOSboxVer, &QAction::triggered, this, [this] { DOSboxVerClick(); });
  connect(DOSboxtemp, &QAction::triggered, this, [this] { DOSboxtempClick(); });
  connect(HelponViewing1, &QAction::triggered, this, [this] { HelponViewing1Click(); });
  connect(ULVO1, &QAction::triggered, this, [this] { ULVO1Click(); });
  connect(KALDREX1, &QAction::triggered, this, [this] { KALDREX1Click(); });
}

// Fills the hooks through which code without access to the window changes its pages. The lambdas
// hold the window's pointer and use its controls directly, so the controls must exist before a
// hook is called, and no hook may be called once the window is gone.
void TMainForm::InstallWindowHooks() {
  TMainHooks& h = State.Hooks;
  h.HideErrorLog = [this] { HideErrorLog(); };
  h.ShowVersionText = [this](const std::vector<std::string>& lines, bool courier) {
    QStringList l;
    for (const std::string& s : lines) l << MainformL1(s);
    VersionMemo->setPlainText(l.join(QLatin1Char('\n')));
    QFont f = VersionMemo->font();
    // The plain case puts the window's own family back, because the memo keeps the fixed font from
    // an earlier call otherwise. Size and weight are taken over from the memo's present font.
    f.setFamily(courier ? BytesText(kFixedFontName) : font().family());
    if (courier) f = FixedPitchFont(f);
    VersionMemo->setFont(f);
  };
  h.ClearExperimentPages = [this] {
    ClosureMemo->clear();
    ShockMemo->clear();
    VerbalDescriptionEdit->clear();
    // Emptying a page is not an edit by the user, so the flags are cleared afterwards and
    // EditModified then reports nothing to save. The memos keep the flag in their document, the
    // line edit in itself.
    for (auto* m : {ClosureMemo, ShockMemo}) m->document()->setModified(false);
    VerbalDescriptionEdit->setModified(false);
  };
  h.SetActivePage = [this](int page) { TabbedNotebook1->setCurrentIndex(page); };
  h.EditModified = [this](TEditPart p) {
    switch (p) {
      case TEditPart::ClosureMemo: return ClosureMemo->document()->isModified();
      case TEditPart::ShockMemo: return ShockMemo->document()->isModified();
      case TEditPart::VerbalDescriptionEdit: return VerbalDescriptionEdit->isModified();
    }
    // Reached only for a value outside the three parts; the switch has no default.
    return false;
  };
  h.ClearEditModified = [this](TEditPart p) {
    switch (p) {
      case TEditPart::ClosureMemo: ClosureMemo->document()->setModified(false); break;
      case TEditPart::ShockMemo: ShockMemo->document()->setModified(false); break;
      case TEditPart::VerbalDescriptionEdit: VerbalDescriptionEdit->setModified(false); break;
    }
  };
}

// Calls must come in pairs, since Qt stacks override cursors and each one set needs its own
// restore. The second half undoes the first in reverse order.
void TMainForm::SetBusy(bool on) {
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the new cursor appear before long work blocks the event loop. Waiting events are
    // handled here too, while the window is still enabled.
    QApplication::processEvents();
    // The focus is noted before the window is disabled, because disabling takes it away from the
    // control that has it.
    HoldFocus();
    setEnabled(false);
  } else {
    // Enabled first, since a disabled control cannot take the focus back.
    setEnabled(true);
    ReturnFocus();
    QApplication::restoreOverrideCursor();
  }
}

void TMainForm::HoldFocus() { busyFocus_.Hold(this); }

void TMainForm::ReturnFocus() { busyFocus_.Return(); }

void TMainForm::HideErrorLog() {
  // Cleared as well as hidden, so that old errors do not reappear when the log is next shown.
  ErrorLogMemo->clear();
  ErrorLogMemo->hide();
  ErrorLogMemoLabel->hide();
}

// Works in both directions, so it can be called again after the mode has changed. DeveloperMode
// must already hold its final value, which is why FormCreate calls this after StartupChecks.
void TMainForm::ApplyDeveloperMode() {
  Developer1->menuAction()->setVisible(State.DeveloperMode);
  VersionMemo->setReadOnly(!State.DeveloperMode);
}

// Goes from the general to the particular: the window's font first, then the pages, then single
// controls, because a later broad setting would overwrite a narrower one. For a 1080 screen h is
// 21, which gives 26 for the tabs, 25 for the two text pages and 147, 63 and 52 for the title
// captions.
void TMainForm::SetFonts(int screenHeight) {
  const int h = BaseFontHeightFor(screenHeight);
  State.BaseFontHeight = h;
  QFont f;
  SetDefaultFont(f);
  f.setPixelSize(h);
  setFont(f);
  ApplyFormFont(this);
  SetPixelFont(TabbedNotebook1->tabBar(), h * 5 / 4);
  for (int i = 0; i < TabbedNotebook1->count(); ++i) SetPixelFont(TabbedNotebook1->widget(i), h);
  SetPixelFont(TextMemo, h * 6 / 5);
  SetPixelFont(VersionMemo, h * 6 / 5);
  SetPixelFont(ClosureMemo, h);
  SetPixelFont(IntroLabel1, 7 * h, true);
  SetPixelFont(IntroLabel2, 3 * h, true);
  SetPixelFont(IntroLabel3, 5 * h / 2, true);
  // The loop gives these buttons the same size, and only Add to Shock List and Solve are bold.
  for (QPushButton* b : {AddShockButton, ClearShocksButton, LoadShockFileButton,
                         SaveShockFileButton, DefineSubtotalBtn1, SolveButton})
    SetPixelFont(b, h, b == AddShockButton || b == SolveButton);
  // The error log keeps its own fixed font.
  ErrorLogMemo->setFont(ErrorLogFont());
  // Depends on State.BaseFontHeight, which was stored at the top of this method.
  setMinimumSize(MinimumFormSize());
}

// With a base height of 21 this is 840 by 525 pixels. Before SetFonts has run the base height may
// still be zero, and FormResize checks for that.
QSize TMainForm::MinimumFormSize() const {
  return {40 * State.BaseFontHeight, 25 * State.BaseFontHeight};
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  // The base class goes first so that the central widget has its new size by the time SetSizes
  // measures it.
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TMainForm::FormResize() {
  const QSize min = MinimumFormSize();
  // No fonts have been set yet, so there is nothing to lay out by.
  if (State.BaseFontHeight <= 0) return;
  if (width() < min.width() || height() < min.height()) {
    // Only the dimension that is too small grows. The change brings another resize event, which
    // comes back here with sizes that pass and then does the layout, so this call stops.
    resize(std::max(width(), min.width()), std::max(height(), min.height()));
    return;
  }
  SetSizes();
}

namespace {

// The height a label takes for one line of text in its font, as the label
// itself reckons it.
int LineHeight(const QLabel* l) {
  // The rectangle is far larger than the text, so nothing is wrapped or clipped in the
  // measurement. The label's margin counts twice, above and below.
  return QFontMetrics(l->font())
      .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Xg_"))
      .height() + 2 * l->margin();
}

// Gives the label's font the largest pixel size up to full at which its one
// line of text fits width.
// A caption keeps its full size where it fits and shrinks only as far as it
// must, never below the readable size; a caption still too long there wraps.
void FitFontToWidth(QLabel* l, int full, int width, int smallest) {
  QFont f = l->font();
  int px = std::max(1, full);
  // The lower limit never exceeds the full size. With a full size of 12 and a smallest size of 21
  // the limit is 12, and the text is not enlarged.
  const int least = std::max(1, std::min(px, smallest));
  f.setPixelSize(px);
  const int room = width - 2 * l->margin();
  const QString text = l->text();
  // Holds the font by reference, so each call measures the text at the size that was last set.
  auto need = [&] { return QFontMetrics(f).size(Qt::TextExpandTabs, text).width(); };
  if (!text.isEmpty() && room > 0 && need() > room) {
    // One jump in proportion to the overrun gets close to the answer: 147 pixels needing 1470 in a
    // room of 1000 gives 100. Text width does not scale exactly with font size, so the loop below
    // takes off the remaining pixels one by one. The division cannot meet zero, because the needed
    // width is greater than a positive room here.
    px = std::max(least, px * room / need());
    f.setPixelSize(px);
    while (px > least && need() > room) f.setPixelSize(--px);
  }
  l->setFont(f);
  // Set on each call, so a caption that wrapped in a narrow window goes back to one line in a wide
  // one. An empty text or a width without room keeps the full size and does not wrap.
  l->setWordWrap(!text.isEmpty() && room > 0 && need() > room);
}

// The height of a caption set to the given width: one line, or the lines a
// wrapped caption takes.
int CaptionHeight(const QLabel* l, int width) {
  // Relies on FitFontToWidth having just set the font and the wrapping for the same width. The
  // maximum guarantees at least one line.
  return l->wordWrap() ? std::max(LineHeight(l), l->heightForWidth(width)) : LineHeight(l);
}

}  // namespace

// Places the controls by hand, page after page. On the pages with several rows, y is the top of
// the next free row and grows by the row's height plus the margin M, so a new row moves those
// below it by itself. Lower limits such as std::max(10, ...) keep widths and heights positive in a
// very small window. SetFonts should have run before, as nearly every measure is a multiple of the
// base height B.
void TMainForm::SetSizes() {
  const int B = std::max(1, State.BaseFontHeight);
  // Takes the space between the window and the page control off a second time, as an estimate of
  // the inside: a window of 1000 with a control of 990 gives 980. The limit of 7 leaves at least
  // one pixel for each of the seven tabs in the division below.
  const int W = std::max(7, TabbedNotebook1->width() - (width() - TabbedNotebook1->width()));
  // Spreads the seven tabs over the width: for W = 1000 each is 1000 / 7 - 3 = 139 pixels wide,
  // and never less than 10.
  TabbedNotebook1->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { width: %1px; }").arg(std::max(10, W / 7 - 3)));
  const int tabFont = B * 5 / 4;
  const int H = std::max(10, TabbedNotebook1->height() - 2 * tabFont);
  // The margin between controls grows with the window: W = 1000 gives 11 pixels.
  const int M = std::max(1, W / 88);
  // The pages' own area, once the page control has laid them out: its frame
  // takes a few pixels that the controls must not run into.
  // Only the page on show follows the page control's size; the others take
  // the same when they come forward.
  const QWidget* page = TabbedNotebook1->currentWidget();
  // A child widget that has not been laid out has Qt's default size of 100 by 30, so only a page
  // larger than 100 both ways counts as measured. Otherwise the estimates W and H stand in.
  const bool pagesSized = page && page->width() > 100 && page->height() > 100;
  const int pw = pagesSized ? page->width() : W;
  const int ph = pagesSized ? page->height() : H;

  // 0 Title: each caption in its own size, or smaller where its text would
  // be wider than the page.
  IntroImage->setGeometry(0, 0, pw, ph);
  // The fonts are fitted before the heights are taken, because a smaller or wrapped caption has a
  // different height. The sides here leave out one margin each, while the band at the bottom uses
  // the full page width.
  FitFontToWidth(IntroLabel1, 7 * B, pw - 2 * M, B);
  FitFontToWidth(IntroLabel2, 3 * B, pw - 2 * M, B);
  FitFontToWidth(IntroLabel3, 5 * B / 2, pw - 2 * M, B);
  FitFontToWidth(IntroLabel4, B, pw, B);
  const int h1 = CaptionHeight(IntroLabel1, pw - 2 * M);
  const int h2 = CaptionHeight(IntroLabel2, pw - 2 * M);
  const int h3 = CaptionHeight(IntroLabel3, pw - 2 * M);
  // A quarter more than the text needs leaves some white above and below it.
  const int h4 = CaptionHeight(IntroLabel4, pw) * 5 / 4;
  IntroLabel1->setGeometry(M, M, pw - 2 * M, h1);
  IntroLabel2->setGeometry(M, M + h1, pw - 2 * M, h2);
  // The lower two captions are placed from the bottom edge upwards: first the band, then the third
  // caption one margin above it. The upper two run down from the top.
  IntroLabel4->setGeometry(0, ph - h4, pw, h4);
  IntroLabel3->setGeometry(M, ph - h4 - h3 - M, pw - 2 * M, h3);

  // 1, 2.
  TextMemo->setGeometry(M, M, pw - 2 * M, ph - 2 * M);
  VersionMemo->setGeometry(M, M, pw - 2 * M, ph - 2 * M);

  // 3 Closure: a column of 13 base heights at the right for the buttons.
  const int col = 13 * B;
  // The three margins are the left edge, the gap before the button column and the right edge.
  ClosureMemo->setGeometry(M, M, std::max(10, pw - col - 3 * M), ph - 2 * M);
  LoadClosureBtn->setGeometry(pw - col - M, M, col, 2 * B);
  SaveClosureBtn->setGeometry(pw - col - M, 2 * M + 2 * B, col, 2 * B);

  // 4 Shocks: rows from the top. The variable row is as high as its two
  // description lines need, descenders (of TRAD_COMM's "_") included.
  const int rowH = B * 3 / 2 + 4;
  const int labW = 10 * B;
  int y = M;
  // The description lines are a little smaller than the label beside them: 21 pixels become 231 /
  // 12 = 19. This comes before descH, which measures the font set here.
  SetPixelFont(ShockVarDescLabel, ShockVarLabel->font().pixelSize() * 11 / 12);
  SetPixelFont(ShockVarSizeLabel, ShockVarLabel->font().pixelSize() * 11 / 12);
  const int descH = LineHeight(ShockVarDescLabel);
  // The row holds two lines of description, so it may be higher than an ordinary row but is never
  // lower.
  const int varRowH = std::max(rowH, 2 * descH);
  ShockVarLabel->setGeometry(M, y, labW, varRowH);
  // Centres the box in the row when the description makes the row higher than the box.
  ExoVarComboBox->setGeometry(2 * M + labW, y + (varRowH - rowH) / 2, 12 * B, rowH);
  const int descX = 3 * M + labW + 12 * B;
  ShockVarDescLabel->setGeometry(descX, y, std::max(10, pw - descX - M), descH);
  ShockVarSizeLabel->setGeometry(descX, y + descH, std::max(10, pw - descX - M), descH);
  y += varRowH + M;
  ShockElementsLabel->setGeometry(M, y, labW, rowH);
  // Three equal boxes share what the label leaves. The five margins are the left edge, the gap
  // after the label, two gaps between the boxes and the right edge.
  const int comboW = std::max(10, (pw - labW - 5 * M) / 3);
  for (int i = 1; i <= 3; ++i)
    ExoDimCombo[i]->setGeometry(2 * M + labW + (i - 1) * (comboW + M), y, comboW, rowH);
  y += rowH + M;
  ShockValueLabel->setGeometry(M, y, labW, rowH);
  ShockValueEdit->setGeometry(2 * M + labW, y, 9 * B, rowH);
  ShockTypeLabel->setGeometry(3 * M + labW + 9 * B, y, 8 * B, rowH);
  ShockTypeComboBox->setGeometry(4 * M + labW + 17 * B, y, 12 * B, rowH);
  y += rowH + M;
  // Four equal fields with five margins, one on each side of every field.
  const int quarter = std::max(10, (pw - 5 * M) / 4);
  int x = M;
  for (QLabel* l : {LibShockLabel, InitRateLabel, FinalRateLabel, PerCentPowerLabel}) {
    l->setGeometry(x, y, quarter, rowH);
    x += quarter + M;
  }
  y += rowH + M;
  ShockLineLabel->setGeometry(M, y, pw - 2 * M, rowH);
  y += rowH + M;
  // Five buttons need six margins. The width comes from the estimate W here, not from the measured
  // page width pw.
  const int bw = std::max(10, (W - 6 * M) / 5);
  x = M;
  for (QPushButton* b : {AddShockButton, ClearShocksButton, LoadShockFileButton,
                         SaveShockFileButton, DefineSubtotalBtn1}) {
    b->setGeometry(x, y, bw, 2 * B);
    x += bw + M;
  }
  y += 2 * B + M;
  // Matches the hint to the text in the memo below. A font set in points reports a pixel size of
  // -1, and the base height is used then.
  SetPixelFont(DecimalSeparatorLabel, ShockMemo->font().pixelSize() > 0
                                          ? ShockMemo->font().pixelSize()
                                          : B);
  // The hint about the decimal point matters only where the system writes a comma. When it is
  // hidden it takes no row, and the memo starts higher.
  const bool comma = QLocale::system().decimalPoint() == QLatin1String(",");
  DecimalSeparatorLabel->setVisible(comma);
  if (comma) {
    DecimalSeparatorLabel->setGeometry(M, y, pw - 2 * M, rowH);
    y += rowH;
  }
  // The memo takes whatever height the rows above leave, down to 10 pixels.
  ShockMemo->setGeometry(M, y, pw - 2 * M, std::max(10, ph - y - M));

  // 5 Solve.
  y = M;
  // The largest width of the Solve button; a narrow page makes it smaller.
  const int bigLab = 24 * B;
  const int chW = 6 * B;
  SolMethodLabel->setGeometry(M, y, std::max(10, pw - chW - 3 * M), rowH);
  ChangeSolBtn->setGeometry(pw - chW - M, y, chW, rowH);
  y += rowH + M;
  ParamFileLabel->setGeometry(M, y, std::max(10, pw - chW - 3 * M), rowH);
  ChangeParamFileBtn->setGeometry(pw - chW - M, y, chW, rowH);
  y += rowH + M;
  // The label is widened if its text in the present font needs more than 12 base heights, so the
  // caption is not cut off by the edit box next to it.
  const int descLabW =
      std::max(12 * B, QFontMetrics(VerbalDescriptionLabel->font())
                               .horizontalAdvance(VerbalDescriptionLabel->text()) + M);
  VerbalDescriptionLabel->setGeometry(M, y, descLabW, rowH);
  VerbalDescriptionEdit->setGeometry(2 * M + descLabW, y, std::max(10, pw - descLabW - 3 * M), rowH);
  y += rowH + M;
  // This is 9.6 base heights in whole numbers: 48 * 21 / 5 = 201.
  const int expW = 48 * B / 5;
  // The button gives way to the two on the right, which are placed from the right edge and keep
  // their width. The four margins are both edges and the two gaps between the three buttons.
  SolveButton->setGeometry(M, y, std::min(bigLab, std::max(10, pw - 2 * expW - 4 * M)), 2 * B);
  LoadExpBtn->setGeometry(pw - 2 * expW - 2 * M, y, expW, 2 * B);
  SaveExpBtn->setGeometry(pw - expW - M, y, expW, 2 * B);
  y += 2 * B + M;
  ErrorLogMemoLabel->setGeometry(M, y, pw - 2 * M, rowH);
  y += rowH;
  ErrorLogMemo->setGeometry(M, y, pw - 2 * M, std::max(10, ph - y - M));

  // 6 Results.
  Panel1->setGeometry(0, 0, pw, ph);
  // Once the panel has a layout, that layout places the tables, and setting positions here would
  // work against it. Without one, both tables cover the whole panel, one over the other.
  if (!Panel1->layout()) {
    ContentsTable->setGeometry(0, 0, pw, ph);
    DataTable->setGeometry(0, 0, pw, ph);
  }
  laidOut_ = true;
}

}  // namespace kx

namespace kx {

namespace {

// The sound system's complaints while Morlane asks for a sound device: on a
// machine without a sound server it says so on standard error, yet the title
// sound is optional and its absence nothing to report.
QtMessageHandler gOuterHandler = nullptr;

// Drops only messages that begin with the sound service's name and passes the others to the
// handler that was there before.
void QuietSoundServer(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (msg.startsWith(QLatin1String("PulseAudioService:"))) return;
  // The handler is active a moment before HasSoundDevice has stored the earlier one, so the
  // pointer can still be null when a message arrives.
  if (gOuterHandler != nullptr) gOuterHandler(type, context, msg);
}

// The replacement handler is in force only for the one query and is taken out again directly after
// it. The result is kept in a variable because the handler has to be restored before returning.
bool HasSoundDevice() {
  gOuterHandler = qInstallMessageHandler(QuietSoundServer);
  const bool any = !QMediaDevices::audioOutputs().isEmpty();
  qInstallMessageHandler(gOuterHandler);
  gOuterHandler = nullptr;
  return any;
}

}  // namespace

void TMainForm::PlayWave(const std::string& file, bool async) {
  (void)async;  // QSoundEffect always plays without waiting
  // FormCreate turns PlayMusic off when no sound device was found, so no sound object is ever made
  // on such a machine through this path.
  if (!State.PlayMusic) return;
  // One object is made at first use and kept, so a new sound replaces the one that is playing.
  if (!sound_) sound_ = new QSoundEffect(this);
  // Stopped before the file is tested, so a missing file leaves silence and not the previous
  // sound.
  sound_->stop();
  // No default sound in place of a missing file.
  if (file.empty() || !SafeFileExists(file)) return;
  sound_->setSource(QUrl::fromLocalFile(PathToQString(file)));
  sound_->play();
}

// The second half of the construction, called once the window exists. The order carries the
// dependencies: StartupChecks gives the folders that the later steps read, the fonts must be set
// before anything is laid out, and the title page is filled before a version is opened. A fatal
// problem in any of these steps ends the process from within.
void TMainForm::FormCreate(const std::string& exePath, const std::string& homeDir) {
  QApplication::setApplicationName(QStringLiteral("Morlane"));
  StartupChecks(State, exePath, homeDir, ComspecValue());
  LoadGlobalModules(State, State.HomeDir);
  ApplyDeveloperMode();
  Sensitivity1->menuAction()->setVisible(State.Sensitive);
  // A file missing from either list halts the start unless DeveloperMode is on, so nothing is
  // loaded from an incomplete installation.
  CheckVitalFilesExist(State, State.HomeDir, "vital.fil");
  CheckVitalFilesExist(State, State.HomeDir, "vital2.fil");
  State.SoundDevice = HasSoundDevice();
  // Combined with the user's setting, so sound stays off if either says no. This must come before
  // LoadModel, which plays the intro.
  State.PlayMusic = State.PlayMusic && State.SoundDevice;
  AllowAutoAccuracy = true;
  LocateStartupPrograms(State);
  // An empty path means that the program was not found, and its menu entry is hidden. The paths
  // are filled in by LocateStartupPrograms just above.
  ResultsusingPellane1->setVisible(!State.PellanePath.empty());
  ResultsusingDravik1->setVisible(!State.DravikPath.empty());
  TabbedNotebook1->setCurrentIndex(0);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen a height of 768 is assumed, which gives a base font height of 18.
  SetFonts(screen ? screen->geometry().height() : 768);
  // An optional step: the function is called only if one has been set.
  if (CreatePPellPage) CreatePPellPage(*this);
  if (!LoadModel()) {
    State.ErrorText += "[FormCreate]";
    FatalError(State);
  }
  State.ExperimentName.clear();
  std::string name;
  if (!State.VersionDir.empty()) {
    std::string d = State.VersionDir;
    // Takes the last part of the path: "/opt/morlane/v1" gives "v1". Without a slash rfind returns
    // npos, which wraps to 0 when 1 is added, so the whole text is used.
    name = d.substr(d.rfind('/') + 1);
  }
  std::string err;
  if (!GetFirstVersion(State, name, err)) {
    State.ErrorText += err + "[FormCreate]";
    FatalError(State);
  }
  LoadVersion(State, name, false);
  // Brings the title page to the front again, whichever page loading the version may have left
  // there.
  TabbedNotebook1->setCurrentIndex(0);
  // The window starts maximised; where nothing maximises it (no window
  // manager), it takes the screen's free area all the same, not its minimum.
  if (screen) setGeometry(screen->availableGeometry());
  // Called directly so that the layout is complete even if the geometry did not change and no
  // resize event follows.
  SetSizes();
}

// Fills the title page and the introduction page from files that share the stem "Morlane" in the
// program folder. Only the captions are essential, and failing to read them halts. A missing
// picture gives a warning, and a missing text is passed over in silence.
bool TMainForm::LoadModel() {
  TabbedNotebook1->setCurrentIndex(0);
  HideErrorLog();
  const std::string stem = JoinPath(State.HomeDir, "Morlane");
  PlayWave(JoinPath(State.HomeDir, "intro.wav"), true);
  std::array<std::string, 4> captions;
  std::string err;
  if (!ReadCaptions(stem + ".tit", captions, err)) {
    State.ErrorText = err + "[LoadModel]";
    FatalError(State);
  }
  QLabel* labels[] = {IntroLabel1, IntroLabel2, IntroLabel3, IntroLabel4};
  for (int i = 0; i < 4; ++i) labels[i]->setText(MessageText(captions[static_cast<std::size_t>(i)]));
  // A .bmp is preferred and the .jpg is tried only when there is none.
  std::string picture = stem + ".bmp";
  if (!SafeFileExists(picture)) picture = stem + ".jpg";
  if (!SafeFileExists(picture)) {
    ShowMsg(MsgKind::Warning, "Picture file: " + stem + ".jpg" + " or bmp is missing !", true,
            kVitalHelp);
  } else {
    QImage img;
    std::string perr;
    if (LoadPictureFile(picture, img, perr)) IntroImage->setPixmap(QPixmap::fromImage(img));
  }
  // The introduction text is optional: a missing file leaves the page empty.
  TextFile f;
  std::string line, e2;
  QStringList lines;
  if (TxtOpen(f, stem + ".txt", e2)) {
    while (!f.Eof() && f.ReadLine(line)) lines << MessageText(line);
    TxtClose(f, e2);
  }
  TextMemo->setPlainText(lines.join(QLatin1Char('\n')));
  return true;
}

void TMainForm::TestSimulation1Click() { TestSimulation(State); }

void TMainForm::TouchAllVersions1Click() { TouchAllVersions(State); }

// Does nothing if no dialog has been set or if the dialog reports false. The result is added below
// the shocks already in the memo and replaces none of them.
void TMainForm::DefineSubtotalBtn1Click() {
  std::vector<std::string> lines;
  if (!RunSubtotalDialog || !RunSubtotalDialog(*this, lines)) return;
  for (const std::string& l : PackSubtotalLines(lines)) ShockMemo->appendPlainText(MainformL1(l));
}

// Lets the user choose the modules of the version and saves the choice only if CheckModules
// accepts it. The program file of module 1 is compared before and after, since a change there
// makes the stored SLI file out of date.
void TMainForm::SetVerOpt1Click() {
  if (!State.VersionWritable) {
    ShowLuskMessage("Sorry, you can't do that..", "You do not have write access to version folders",
                    333304);
    return;
  }
  // A lambda, because the same question is asked before the dialog and again after the choice has
  // been applied.
  auto module1 = [this] { return ModuleProgramFile(State, 1); };
  const std::string before = module1();
  if (!RunVerOptDialog || !RunVerOptDialog(*this)) return;
  ApplyVersionModules(State);
  if (CheckModules(State)) {
    if (State.VersionWritable) SaveVersionModules(State);
    SaveGlobalModules(State);
  }
  // Comparing the program files means that confirming the dialog without changing the main module
  // leaves the SLI file alone. When it did change, the warning appears even if there was no such
  // file to delete.
  if (module1() != before) {
    std::string err;
    const std::string found = FindNameNoCase(State.VersionDir, "version.sli");
    if (!found.empty()) DeleteIfExists(found, err);
    ShowMsg(MsgKind::Warning,
            "Main module was changed, so SLI file was deleted.\r\nSome features will be "
            "disabled\r\nuntil you next solve the model\r\n(this regenerates the SLI file).\r\n"
            "Use the menu command Tools..Run Test Simulation",
            true, kSliHelp);
  }
}

namespace {

// A command box: the desktop's terminal in the folder.
void OpenCommandBox(const std::string& folder) {
  std::string terminal;
  // The TERMINAL variable names the user's own choice; if it is unset or empty, the usual
  // system-wide terminal command is used.
  GetEnvVar("TERMINAL", "", terminal);
  if (terminal.empty()) terminal = "x-terminal-emulator";
  TProcessInformation pi;
  std::string why;
  if (!StartProcess(nullptr, terminal, "", pi, kShowNormal, folder, ChildKind::Window, "", &why)) {
    ShowMsg(MsgKind::Error, "Could not launch task !\r\n" + why, true, kFatalHelp);
    return;
  }
  // Nothing waits for the terminal: its process record is released at once, and the window stays
  // usable while the box is open.
  ReleaseProcess(pi);
}

}  // namespace

void TMainForm::DOSboxVerClick() { OpenCommandBox(State.VersionDir); }
void TMainForm::DOSboxtempClick() { OpenCommandBox(State.WorkDir); }
void TMainForm::HelponViewing1Click() { ShowHelpContext(884751); }
void TMainForm::ULVO1Click() { ShellOpenFile(this, kUlvoWebPage); }
void TMainForm::KALDREX1Click() { ShellOpenFile(this, kKaldrexWebPage); }
void TMainForm::AboutBoxIconClick() {
  ShowStaffPicture(this, JoinPath(State.HomeDir, "staff.jpg"));
}

}  // namespace kx
