#include "editor/editform_gui.h"
#include "foundations/savename_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/helpwin_gui.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerfortran.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/edopen.h"
#include "editor/edprops_gui.h"
#include "editor/edtools_gui.h"
#include "editor/findrepl_gui.h"
#include "editor/infread.h"
#include "editor/mrufiles_gui.h"
#include "editor/vldlexer_gui.h"
#include "foundations/printsetup_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/vyutil.h"
#include "foundations/vyabout_gui.h"
#include "hardata/btn5_gui.h"
#include "hardata/quots.h"
#include "hardata/quotseek_gui.h"
#include "hardata/usehtmlhelp.h"
#include "platform/outputcheck.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "foundations/menukeys_gui.h"
#include "platform/pathname_gui.h"
#include "foundations/screenfit_gui.h"

namespace kx {
namespace {

constexpr int kMarkerIndicator = 8;
const char* const kTitleLine = "Quillet - the model-text editor of Dravik";

QString L1(const std::string& s) { return BytesText(s); }
std::string S(const QString& q) { return TextBytes(q); }

std::string LineWithoutEnd(QsciScintilla* m, int line) {
  std::string s = S(m->text(line));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}
// "Name|*.A;*.B|..." as Qt writes filters: "Name (*.A *.B);;...".
QString QtFilter(const std::string& filter) {
  QStringList parts = L1(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ') + ")";
  return out.join(";;");
}

// The control's own key map would claim a key before the menu does (Ctrl+U
// made the selection lower case, Ctrl+L cut the line): a key that a menu item
// of the window carries is the item's alone.
void LeaveMenuKeysToTheMenus(QsciScintilla* m, QWidget* window) {
  QsciCommandSet* set = m->standardCommands();
  for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
    if (bar->window() != window) continue;
    auto walk = [&](auto&& self, const QList<QAction*>& actions) -> void {
      for (QAction* a : actions) {
        if (QMenu* sub = a->menu()) self(self, sub->actions());
        for (const QKeySequence& k : a->shortcuts()) {
          const int key = k[0].toCombined();
          for (QsciCommand* c : set->commands()) {
            if (c->key() == key) c->setKey(0);
            if (c->alternateKey() == key) c->setAlternateKey(0);
          }
        }
      }
    };
    walk(walk, bar->actions());
  }
}

// The plain cross-reference view used until a richer one is installed: the
// "~line:" marks are links that close it with their line.
int PlainCrossRef(QWidget* owner, const TCrossRefRequest& r, int& finalFont) {
  QDialog d(owner);
  d.setWindowTitle(L1(r.Caption));
  d.setGeometry(r.Geometry);
  auto* view = new QTextBrowser(&d);
  view->setOpenLinks(false);
  view->setHtml(L1(CrossRefHtml(r.Text)));
  QFont f = view->font();
  if (r.FontSize > 0) f.setPointSize(r.FontSize);
  view->setFont(f);
  QPalette pal = view->palette();
  pal.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
  view->setPalette(pal);
  int line = 0;
  QObject::connect(view, &QTextBrowser::anchorClicked, &d, [&](const QUrl& u) {
    line = u.toString().toInt();
    d.accept();
  });
  auto* lay = new QVBoxLayout(&d);
  lay->addWidget(view);
  d.exec();
  finalFont = view->font().pointSize();
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TEditorForm::TEditorForm(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(PathToQString(EditorCaption(true, "", "")));
  QFont wf = font();
  wf.setPointSize(8);
  normalStatusHeight_ = static_cast<int>(std::lround(2.8 * 8));
  parsers_[0] = vldLexer_ = new TVldLexer(this);
  parsers_[1] = new TPlainLexer(this);
  parsers_[2] = new TCmfLexer(this);
  parsers_[3] = new QsciLexerHTML(this);
  parsers_[4] = new QsciLexerFortran(this);
  parsers_[0]->setObjectName("VELDO_Parser");
  parsers_[1]->setObjectName("PlainText_Parser");
  parsers_[2]->setObjectName("CMF_Parser");
  parsers_[3]->setObjectName("HTML_Parser");
  parsers_[4]->setObjectName("FOR_Parser");
  // Until the settings are read, every parser shows the default editor font.
  SetParserFont();
  DefPath = DefaultDefPath();
  Settings.DefPath = DefPath;
  saves_.Hooks.Ask = [this](MsgKind k, const std::string& t, TAskButtons b, int h) { return Ask(k, t, b, h); };
  saves_.Hooks.FlashCaption = [this](const std::string& t) { FlashCaption(t); };

  auto* central = new QWidget(this);
  auto* lay = new QVBoxLayout(central);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  tabs_ = new QTabBar(central);
  QFont bold = tabs_->font();
  bold.setBold(true);
  tabs_->setFont(bold);
  tabs_->setVisible(false);
  stack_ = new QStackedWidget(central);
  lay->addWidget(tabs_);
  lay->addWidget(stack_, 1);
  setCentralWidget(central);
  BuildStartPage();
  BuildMenus();
  BuildStatusPanel();
  connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { TabChanged(i); });

  flashTimer_.setSingleShot(true);
  connect(&flashTimer_, &QTimer::timeout, this, [this] { FlashPanelTimerTimer(); });
  captionTimer_.setSingleShot(true);
  connect(&captionTimer_, &QTimer::timeout, this, [this] { CaptionTimerTimer(); });
  setAcceptDrops(true);
  resize(900, 650);
  RefreshVisibility();
  new TEditorTools(this);
  KeepMenuShortcutsCurrent(this);
}

TEditorForm::~TEditorForm() {
  // Pages' memos hold the shared lexers; let them go first.
  for (int i = 0; i < TabCount(); ++i)
    if (QsciScintilla* m = Entry(i)->Memo) m->setLexer(nullptr);
}

void TEditorForm::SetFolders(const std::string& keepDir, const std::string& tempDir,
                             const std::string& programDir) {
  keepDir_ = keepDir;
  tempDir_ = tempDir;
  programDir_ = programDir;
  placementFile_ = keepDir.empty() ? std::string() : JoinPath(keepDir, "Quillet.ini");
  SetApplicationHelpFile(JoinPath(programDir, "Quillet.hlp"));
  AddProgramHelpFile(EditorHelpFile());
  AddProgramHelpFile(AnalysisHelpFile());
  SetUpQuoteMenu(programDir, MenuAction("Wisdom1"));
  quoteLabel_->setText(L1(PickedQuotation()));
  if (!programDir.empty()) {
    std::string script = JoinPath(programDir, "kald-an.txt");
    std::string err;
    if (SafeFileExists(script)) vldLexer_->LoadWordScript(script, err);
  }
  for (int i = 0; i < kNumParsers; ++i) builtInSchemes_[static_cast<std::size_t>(i)] = SaveLexerScheme(*parsers_[static_cast<std::size_t>(i)]);
}

void TEditorForm::FindTranslator() {
  std::string path;
  FindPackageFile("veldo.exe", path);
  VldExe = path.substr(0, 255);
}

QAction* TEditorForm::AddAction(QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& key) {
  auto* a = menu->addAction(caption);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

void TEditorForm::File1Click() {
  MenuAction("CloseAll1")->setVisible(TabCount() > 1);
  // A hidden action reads as disabled, so the state is kept beside it.
  saveEnabled_ = ToolButton("SaveButton")->isEnabled();
  MenuAction("Save1")->setEnabled(saveEnabled_);
  TEditorEntry* e = ActiveEntry();
  MenuAction("Close1")->setVisible(TabsVisible() && e && e->Kind != fkModel);
  if (TabCount() == 0) quoteLabel_->setText(L1(PickedQuotation()));
}

QAction* TEditorForm::MenuAction(const std::string& name) const {
  return findChild<QAction*>(BytesText(name));
}

QToolButton* TEditorForm::ToolButton(const std::string& name) const {
  return findChild<QToolButton*>(BytesText(name));
}

void TEditorForm::BuildMenus() {
  QMenuBar* mb = menuBar();
  QMenu* file = mb->addMenu("&File");
  file->setObjectName("File1");
  AddAction(file, "New1", "&New")->setEnabled(false);
  AddAction(file, "Open1", "&Open...")->setEnabled(false);
  AddAction(file, "NewQuillet1", "Start another editor")->setEnabled(false);
  connect(AddAction(file, "Close1", "&Close"), &QAction::triggered, this, [this] { Close1Click(); });
  auto* closeAll = AddAction(file, "CloseAll1", "Close A&ll");
  closeAll->setEnabled(false);
  connect(AddAction(file, "Save1", "&Save", QKeySequence("Ctrl+S")), &QAction::triggered, this,
          [this] { SaveButtonClick(); });
  connect(AddAction(file, "Saveas1", "Save &as..."), &QAction::triggered, this, [this] { Saveas1Click(); });
  connect(AddAction(file, "Backups1", "Backups"), &QAction::triggered, this, [this] { Backups1Click(); });
  AddAction(file, "MakeZip1", "Make ZIP archive")->setEnabled(false);
  AddAction(file, "DeleteJunk1", "Delete junk files")->setEnabled(false);
  file->addSeparator();
  connect(AddAction(file, "Exit1", "E&xit"), &QAction::triggered, this, [this] { close(); });
  connect(file, &QMenu::aboutToShow, this, [this] { File1Click(); });
  // The Save item stays hidden, and Qt drops the shortcut of a hidden item:
  // the window keeps Ctrl+S itself and, as the key of a menu item would, runs
  // the menu's opening handler first and saves only when Save is then enabled.
  auto* saveKey = new QAction(this);
  saveKey->setObjectName("SaveShortcut");
  saveKey->setShortcut(QKeySequence("Ctrl+S"));
  saveKey->setShortcutContext(Qt::WindowShortcut);
  addAction(saveKey);
  connect(saveKey, &QAction::triggered, this, [this] {
    File1Click();
    if (saveEnabled_) SaveButtonClick();
  });

  QMenu* edit = mb->addMenu("&Edit");
  edit->setObjectName("Edit1");
  auto memoCall = [this](auto fn) {
    return [this, fn] {
      if (TEditorEntry* e = ActiveEntry()) fn(e->Memo);
    };
  };
  connect(AddAction(edit, "Undo1", "&Undo", QKeySequence("Ctrl+Z")), &QAction::triggered, this,
          memoCall([](QsciScintilla* m) { m->undo(); }));
  connect(AddAction(edit, "ReDo1", "&Redo"), &QAction::triggered, this,
          memoCall([](QsciScintilla* m) { m->redo(); }));
  edit->addSeparator();
  connect(AddAction(edit, "Cut1", "Cu&t"), &QAction::triggered, this,
          memoCall([](QsciScintilla* m) { m->cut(); }));
  connect(AddAction(edit, "Copy1", "&Copy"), &QAction::triggered, this,
          memoCall([](QsciScintilla* m) { m->copy(); }));
  connect(AddAction(edit, "Paste1", "&Paste"), &QAction::triggered, this,
          memoCall([](QsciScintilla* m) { m->paste(); }));
  connect(AddAction(edit, "SelectAll1", "Select &All"), &QAction::triggered, this,
          memoCall([](QsciScintilla* m) { m->selectAll(); }));
  AddAction(edit, "ExpandTabs1", "Expand tabs to spaces")->setEnabled(false);
  AddAction(edit, "RemoveBlank1", "Remove blank lines")->setEnabled(false);
  connect(edit, &QMenu::aboutToShow, this, [this] {
    TEditorEntry* e = ActiveEntry();
    QsciScintilla* m = e ? e->Memo : nullptr;
    bool sel = m && m->hasSelectedText();
    bool ro = !m || m->isReadOnly();
    MenuAction("Undo1")->setEnabled(m && m->isUndoAvailable());
    MenuAction("ReDo1")->setEnabled(m && m->isRedoAvailable());
    MenuAction("Copy1")->setEnabled(sel);
    MenuAction("Cut1")->setEnabled(sel && !ro);
    MenuAction("Paste1")->setEnabled(!ro && !QApplication::clipboard()->text().isEmpty());
  });

  QMenu* search = mb->addMenu("&Search");
  search->setObjectName("Search1");
  connect(AddAction(search, "Find1", "&Find...", QKeySequence("Ctrl+F")), &QAction::triggered, this, [this] {
    if (Peripherals.FindDialog) Peripherals.FindDialog();
  });
  connect(AddAction(search, "Replace1", "&Replace...", QKeySequence("Ctrl+R")), &QAction::triggered, this, [this] {
    if (Peripherals.ReplaceDialog) Peripherals.ReplaceDialog();
  });
  connect(AddAction(search, "FindNext1", "Find &Next", QKeySequence("F3")), &QAction::triggered, this,
          [this] { FindNext1Click(); });
  connect(search, &QMenu::aboutToShow, this, [this] {
    TEditorEntry* e = ActiveEntry();
    MenuAction("Replace1")->setEnabled(e && !e->Memo->isReadOnly() && Peripherals.ReplaceDialog);
    MenuAction("Find1")->setEnabled(static_cast<bool>(Peripherals.FindDialog));
  });
  MenuAction("Replace1")->setEnabled(false);

  QMenu* options = mb->addMenu("&Options");
  options->setObjectName("Options1");
  connect(AddAction(options, "Properties1", "Pr&operties"), &QAction::triggered, this,
          [this] { Properties1Click(); });
  connect(AddAction(options, "RestoreDefaults1", "Restore &Default Properties"), &QAction::triggered,
          this, [this] { RestoreDefaults1Click(); });

  QMenu* tools = mb->addMenu("&Tools");
  tools->setObjectName("Tools1");
  for (auto [n, c] : {std::pair{"Check1", "&Check"}, {"CheckSti1", "Check from stored input"},
                      {"MakeCode1", "Make code"}, {"GenDoc1", "Generate Documentation"},
                      {"CalcDeck1", "Make Calc Deck"}, {"Closure1", "Closure"}}) {
    AddAction(tools, n, c)->setEnabled(false);
  }
  AddAction(tools, "CodeOther1", "Code and other")->setEnabled(false);
  AddAction(tools, "BeautyParlor1", "Beauty Parlor")->setVisible(false);
  AddAction(tools, "SeeLog1", "See LOG file")->setEnabled(false);
  AddAction(tools, "FindNextError1", "Find Next Error")->setEnabled(false);
  tools->addSeparator();
  connect(AddAction(tools, "Gloss1", "Gloss", QKeySequence("F7")), &QAction::triggered, this,
          [this] { GlossButtonClick(); });
  connect(AddAction(tools, "SeeInf1", "See INF file", QKeySequence("F8")), &QAction::triggered, this,
          [this] { ViewInfButtonClick(); });
  connect(AddAction(tools, "SeeWarnings1", "See warnings", QKeySequence("F6")), &QAction::triggered,
          this, [this] { SeeWarningsButtonClick(); });
  connect(tools, &QMenu::aboutToShow, this, [this] {
    MenuAction("BeautyParlor1")->setVisible(false);
    for (const char* n : {"Check1", "CheckSti1", "MakeCode1", "GenDoc1", "CalcDeck1", "Closure1",
                          "SeeLog1", "FindNextError1"})
      MenuAction(n)->setEnabled(false);
    TEditorEntry* e = ActiveEntry();
    bool model = e && e->Kind == fkModel;
    for (const char* n : {"Gloss1", "SeeInf1", "SeeWarnings1"}) MenuAction(n)->setEnabled(model);
  });

  QMenu* print = mb->addMenu("&Print");
  print->setObjectName("Print1");
  connect(AddAction(print, "PrintItem1", "&Print", QKeySequence("Ctrl+P")), &QAction::triggered, this,
          [this] { PrintButtonClick(); });

  QMenu* programs = mb->addMenu("P&rograms");
  programs->setObjectName("Programs1");
  programs->menuAction()->setVisible(false);

  QMenu* drav = mb->addMenu("&Dravik");
  drav->setObjectName("Dravik1");
  dravikItems_[0] = AddAction(drav, "UsePresimCoeffValues1", "Use Pr&e-sim Coeff Values");
  dravikItems_[1] = AddAction(drav, "UsePostsimCoeffValues1", "Use Pos&t-sim Coeff Values");
  dravikItems_[2] = AddAction(drav, "PrePostsimfromVELDOStatement1", "Pre/Post-sim from &VELDO Statement");
  drav->addSeparator();
  dravikItems_[3] = AddAction(drav, "BringAnalysetofront1", "Bring &Dravik to front");
  dravikItems_[4] = AddAction(drav, "BringOrvanetofront1", "Bring &Orvane to front");
  for (int i = 0; i < 3; ++i) dravikItems_[static_cast<std::size_t>(i)]->setCheckable(true);
  connect(dravikItems_[0], &QAction::triggered, this, [this] { UseCoeffValueMode("pre"); });
  connect(dravikItems_[1], &QAction::triggered, this, [this] { UseCoeffValueMode("post"); });
  connect(dravikItems_[2], &QAction::triggered, this, [this] { UseCoeffValueMode("veldo"); });
  connect(dravikItems_[3], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->BringToFront();
  });
  connect(dravikItems_[4], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->BringOrvanetoFront1Click();
  });
  connect(drav, &QMenu::aboutToShow, this, [this] { Dravik1Click(); });

  QMenu* help = mb->addMenu("&Help");
  help->setObjectName("Help1");
  connect(AddAction(help, "Contents1", "&Contents", QKeySequence("F1")), &QAction::triggered, this,
          [] { HTMLHelpRequest(HelpCommand::Contents, 0); });
  auto* aboutDravik = AddAction(help, "HelpaboutDravik1", "Help about Dravik");
  connect(aboutDravik, &QAction::triggered, this, [this] { AnalysisHelp([] { ShowHelpContext(8001); }); });
  connect(AddAction(help, "Wisdom1", "&Wisdom"), &QAction::triggered, this,
          [this] { ShowQuoteSeek(programDir_); });
  connect(AddAction(help, "About1", "&About/Diagnostics"), &QAction::triggered, this, [this] {
    if (Peripherals.About)
      Peripherals.About();
    else
      ShowAboutBox(windowIcon(), "Quillet", tempDir_, false, 48628117, nullptr, placementFile_, keepDir_, 1.31);
  });
  connect(help, &QMenu::aboutToShow, this, [this] {
    MenuAction("HelpaboutDravik1")->setVisible(true);
    MenuAction("About1")->setText("&About Quillet");
  });

  toolbar_ = addToolBar("Tools");
  toolbar_->setObjectName("ToolBar1");
  auto button = [this](const char* name, const QString& text, std::function<void()> fn) {
    auto* b = new QToolButton(toolbar_);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A widget on a tool bar shows and hides through its action.
    toolActions_[name] = toolbar_->addWidget(b);
    if (fn) connect(b, &QToolButton::clicked, this, fn);
    return b;
  };
  button("OpenButton", "Open", nullptr)->setEnabled(false);
  button("ReloadButton", "Reload", nullptr);
  button("SaveButton", "Save", [this] { SaveButtonClick(); });
  button("PrintButton", "Print", [this] { PrintButtonClick(); });
  button("CutButton", "Cut", [this] { if (auto* e = ActiveEntry()) e->Memo->cut(); })->setEnabled(false);
  button("CopyButton", "Copy", [this] { if (auto* e = ActiveEntry()) e->Memo->copy(); });
  button("PasteButton", "Paste", [this] { if (auto* e = ActiveEntry()) e->Memo->paste(); })->setEnabled(false);
  button("UndoButton", "Undo", [this] { if (auto* e = ActiveEntry()) e->Memo->undo(); })->setEnabled(false);
  button("NextErrButton", "Next", [this] { NextErrButtonClick(); })->setEnabled(false);
  for (auto [n, c] : {std::pair{"CheckButton", "Check"}, {"CodeButton", "Code"}, {"StiButton", "STI"}, {"LogButton", "Log"}})
    button(n, c, nullptr)->setEnabled(false);
  button("GlossButton", "Gloss", [this] { GlossButtonClick(); });
  button("WarnButton", "Warn", [this] { SeeWarningsButtonClick(); });
  button("SeeButton", "See", [this] { ViewInfButtonClick(); });

  auto* bookmark = new QAction(this);
  bookmark->setShortcut(QKeySequence("Ctrl+B"));
  connect(bookmark, &QAction::triggered, this, [this] { AddBookmark(); });
  addAction(bookmark);
  auto* nextTab = new QAction(this);
  nextTab->setShortcut(QKeySequence("Ctrl+Tab"));
  nextTab->setShortcutContext(Qt::WindowShortcut);
  connect(nextTab, &QAction::triggered, this, [this] {
    if (TabCount() > 0) SelectTab((ActiveIndex() + 1) % TabCount());
  });
  addAction(nextTab);

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  for (int i = 0; i < kNumPopupItems; ++i) {
    auto* a = popup_->addAction(PopupCaptions[static_cast<std::size_t>(i)]);
    popupItems_[static_cast<std::size_t>(i)] = a;
  }
  // Items of the full editor that Dravik keeps hidden.
  for (const char* c : {"Cut", "Copy", "Paste", "FullGloss", "Brief gloss", "HelpKeyWord",
                        "Bookmark this line", "View Bookmarks"})
    popup_->addAction(c)->setVisible(false);
  auto evalName = [this](TPopupItem item, std::string TPopupState::*name) {
    connect(popupItems_[item], &QAction::triggered, this, [this, name] {
      if (analyse_) analyse_->EvaluateCoeffVar(popupState_.*name, popupState_.PostSim, true);
    });
  };
  evalName(piEvaluateVariable1, &TPopupState::VarName);
  evalName(piEvaluateCoefficient1, &TPopupState::CoeffName);
  evalName(piEvaluateAssociatedLinearVariable1, &TPopupState::LinearName);
  evalName(piEvaluateAssociatedCoefficient1, &TPopupState::LevelsName);
  connect(popupItems_[piEvaluateLevelsResults1], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->EvaluateLevelsResults(popupState_.LinearName, popupState_.LevelsName, true);
  });
  connect(popupItems_[piEvaluateLevelsResults2], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->EvaluateLevelsResults(popupState_.LinearName, popupState_.LevelsName, false);
  });
  auto linEq = [this]() -> bool {
    TEditorEntry* e = ActiveEntry();
    if (!analyse_ || !TabsVisible() || !e || e->Kind != fkModel) return false;
    std::string err;
    return analyse_->LinEqToAnalyse(popupState_.LinEqName, err);
  };
  connect(popupItems_[piCopyLinEqToAnalyse1], &QAction::triggered, this, [linEq] { linEq(); });
  // The statement's items, as the menu stands when one is chosen.
  for (int i = 0; i < kNumPopupItems; ++i) {
    const auto item = static_cast<TPopupItem>(i);
    TPopupHandOver h;
    if (!PopupHandOver(item, popupState_, h)) continue;
    connect(popupItems_[static_cast<std::size_t>(i)], &QAction::triggered, this, [this, item, linEq] {
      TPopupHandOver now;
      PopupHandOver(item, popupState_, now);
      if (item == piDecomposeLinEq0) linEq();
      LoadIntoAnalyse(now.Evaluate, now.ToggleGroup, now.Command);
    });
  }
  connect(popupItems_[piShowComplementarity1], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->ShowComplementarityInfo(popupState_.ComplementarityName);
  });
  connect(popupItems_[piEndToggleGroup1], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->EndToggleGroup();
  });
  connect(popupItems_[piCancelToggleGroup1], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->CancelToggleGroup();
  });
  connect(popupItems_[piBringAnalyseToFront1], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->BringToFront();
  });
  connect(popupItems_[piPopupHelp1], &QAction::triggered, this,
          [this] { AnalysisHelp([] { ShowHelpContext(8030); }); });
  connect(popupItems_[piClosePage], &QAction::triggered, this, [this] { Close1Click(); });
}

void TEditorForm::BuildStatusPanel() {
  statusPanel_ = new QWidget(this);
  statusPanel_->setObjectName("StatusPanel");
  statusPanel_->setFixedHeight(normalStatusHeight_);
  auto* lay = new QHBoxLayout(statusPanel_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(2);
  auto panel = [this, lay](const char* name, int width) {
    auto* l = new QLabel(statusPanel_);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    if (width > 0) l->setFixedWidth(width);
    lay->addWidget(l);
    return l;
  };
  modifiedPanel_ = panel("ModifiedPanel", 70);
  insertPanel_ = panel("InsertPanel", 70);
  caretPanel_ = panel("CaretPanel", 80);
  caretPanel_->setToolTip("Cursor Line/Column; left-click here for GOTO,  right-click to set bookmark");
  caretPanel_->installEventFilter(this);
  flashPanel_ = panel("FlashPanel", 0);
  flashPanel_->setToolTip("Space for errors or warnings; click to recall last message.");
  flashPanel_->installEventFilter(this);
  lay->addWidget(flashPanel_, 1);
  auto* up = new QToolButton(statusPanel_);
  up->setObjectName("SpinButton2Up");
  up->setText("+");
  up->setToolTip("Alter font size");
  auto* down = new QToolButton(statusPanel_);
  down->setObjectName("SpinButton2Down");
  down->setText("-");
  down->setToolTip("Alter font size");
  connect(up, &QToolButton::clicked, this, [this] { SpinFont(1); });
  connect(down, &QToolButton::clicked, this, [this] { SpinFont(-1); });
  lay->addWidget(up);
  lay->addWidget(down);
  auto* btnHolder = new QWidget(statusPanel_);
  btnHolder->setFixedSize(normalStatusHeight_, normalStatusHeight_);
  lay->addWidget(btnHolder);
  btn5_ = new TBtn5(this, nullptr, this, btnHolder);
  btn5_->setToolTip("Fill half-screen");
  connect(btn5_, &TBtn5::arrangeClicked, this, [this](int code) { Btn5Click(code); });
  statusBar()->addWidget(statusPanel_, 1);
  statusBar()->setSizeGripEnabled(false);
}

void TEditorForm::BuildStartPage() {
  startPage_ = new QWidget(stack_);
  startPage_->setObjectName("StartPage");
  titleLabel_ = new QLabel("Quillet and Dravik", startPage_);
  titleLabel_->setObjectName("StartTitle");
  QFont tf = titleLabel_->font();
  tf.setPointSize(20);
  tf.setBold(true);
  titleLabel_->setFont(tf);
  redRule_ = new QWidget(startPage_);
  redRule_->setAutoFillBackground(true);
  redRule_->setFixedHeight(3);
  QPalette pal = redRule_->palette();
  pal.setColor(QPalette::Window, Qt::red);
  redRule_->setPalette(pal);
  hintLabel_ = new QLabel(startPage_);
  hintLabel_->setObjectName("StartHint");
  hintLabel_->setWordWrap(true);
  hintLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  didYouKnowLabel_ = new QLabel(startPage_);
  didYouKnowLabel_->setObjectName("StartDidYouKnow");
  didYouKnowLabel_->setWordWrap(true);
  quoteLabel_ = new QLabel(startPage_);
  quoteLabel_->setObjectName("StartQuotation");
  quoteLabel_->setWordWrap(true);
  quoteLabel_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  auto* another = new QToolButton(startPage_);
  another->setObjectName("HintAgainButton");
  another->setText(" See Another Hint");
  another->setFocusPolicy(Qt::StrongFocus);  // Space shows the next hint too
  connect(another, &QToolButton::clicked, this, [this] {
    if (Peripherals.HintOfTheDay) hintLabel_->setText(L1(Peripherals.HintOfTheDay()));
    if (Peripherals.DidYouKnow) didYouKnowLabel_->setText(L1(Peripherals.DidYouKnow()));
  });
  another->setVisible(static_cast<bool>(Peripherals.HintOfTheDay));

  // Laid out, not placed: every text takes the room its font needs, whatever
  // the font and however long the hint or the quotation is. The texts take
  // nine tenths of the page from a margin of a twentieth; the quotation the
  // right two fifths at the foot.
  auto* page = new QVBoxLayout(startPage_);
  page->setSpacing(8);
  // The button shares the title's row: it stays where it is whatever the
  // length of the hint, so that every click at the same place shows the next.
  auto* head = new QHBoxLayout;
  head->addWidget(titleLabel_, 1);
  head->addWidget(another, 0, Qt::AlignTop);
  page->addLayout(head);
  page->addWidget(redRule_);
  page->addSpacing(10);
  page->addWidget(hintLabel_);
  page->addWidget(didYouKnowLabel_);
  page->addStretch(1);
  auto* foot = new QHBoxLayout;
  foot->addStretch(3);
  foot->addWidget(quoteLabel_, 2);
  page->addLayout(foot);
  stack_->addWidget(startPage_);
}

void TEditorForm::LayoutStartPage() {
  const int x = width() / 20;
  startPage_->layout()->setContentsMargins(x, 20, x, 20);
}

void TEditorForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // At least 14.5 Open buttons wide and a third of the screen high.
  const int minW = ToolButton("OpenButton")->sizeHint().width() * 29 / 2;
  const int minH = screen() ? screen()->geometry().height() / 3 : 0;
  if (minimumWidth() != minW || minimumHeight() != minH) setMinimumSize(minW, minH);
  LayoutStartPage();
}

// ---------------------------------------------------------------------------
// Start, activation, closing

void TEditorForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!shownOnce_) {
    shownOnce_ = true;
    tabs_->setVisible(TabCount() > 0);
    RefreshVisibility();
    if (AnalyseFactory && !analyse_) SetAnalyseLink(AnalyseFactory(this));
    if (analyse_) analyse_->SetCommandLine(CmdLine);
    UpdateFrontItems();
    if (!captionTimer_.isActive()) setWindowTitle(PathToQString(NormalCaption()));
    // The first activation may never come without a window system that
    // activates windows; its work still runs once.
    QTimer::singleShot(0, this, [this] {
      if (firstActivation_) FormActivate();
    });
  }
}

void TEditorForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  FormActivate();
}

void TEditorForm::FormActivate() {
  SetApplicationHelpFile(EditorHelpFile());
  if (firstActivation_) RunFirstActivation();
}

std::string TEditorForm::EditorHelpFile() const { return JoinPath(programDir_, "dravquil.chm"); }
std::string TEditorForm::AnalysisHelpFile() const { return JoinPath(programDir_, "dravik.chm"); }

void TEditorForm::AnalysisHelp(const std::function<void()>& call) {
  SetApplicationHelpFile(AnalysisHelpFile());
  call();
  SetApplicationHelpFile(EditorHelpFile());
}

std::string TEditorForm::PickedQuotation() const {
  if (Peripherals.Quotation) return Peripherals.Quotation();
  std::string quote;
  PickQuote(quote);
  return quote;
}

void TEditorForm::RunFirstActivation() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  for (QAction* a : findChildren<QAction*>()) a->setProperty("helpContext", 1);
  const std::pair<const char*, int> contexts[] = {
      {"Tools1", 88888899}, {"Backups1", 88888895}, {"Gloss1", 88888891}, {"Find1", 3434563},
      {"SeeInf1", 88888898}, {"SeeLog1", 88888898}, {"SeeWarnings1", 88888894}};
  for (const auto& [name, context] : contexts) {
    if (QAction* a = MenuAction(name)) a->setProperty("helpContext", context);
    if (auto* m = findChild<QMenu*>(name)) m->menuAction()->setProperty("helpContext", context);
  }
  if (Peripherals.HintOfTheDay) hintLabel_->setText(L1(Peripherals.HintOfTheDay()));
  if (!placementFile_.empty()) RestorePlacement(placementFile_, this);
  if (Peripherals.DidYouKnow) didYouKnowLabel_->setText(L1(Peripherals.DidYouKnow()));
  FlashCaption(kTitleLine);
  if (Trim(ComspecValue()).empty()) {
    ShowMsg(MsgKind::Error, NoBatchRunnerText(programDir_), false, 88888890);
    return;
  }
  if (VldExe.empty() || !SafeFileExists(VldExe)) FindTranslator();
}

void TEditorForm::closeEvent(QCloseEvent* e) {
  for (int i = 0; i < TabCount(); ++i) {
    TEditorEntry& en = *Entry(i);
    if (!en.Modified) continue;
    SelectTab(i);
    if (!saves_.MayClose(en, [&] { return SaveEntry(en); })) {
      e->ignore();
      return;
    }
  }
  if (analyse_) {
    bool cancel = false;
    analyse_->CloseDown(cancel);
    if (cancel) {
      e->ignore();
      return;
    }
  } else {
    DoIni(true);
  }
  closing_ = true;
  e->accept();
  // The other windows are the analysis window's and end with the process.
  if (endsProgram_) QCoreApplication::quit();
}

TAnswer TEditorForm::Ask(MsgKind kind, const std::string& text, TAskButtons buttons, int help) {
  if (Peripherals.Ask) return Peripherals.Ask(kind, text, buttons, help);
  QMessageBox::StandardButtons b = buttons == TAskButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                   : buttons == TAskButtons::OkCancel
                                       ? QMessageBox::Ok | QMessageBox::Cancel
                                       : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  QMessageBox box(kind == MsgKind::Error ? QMessageBox::Critical
                  : kind == MsgKind::Warning ? QMessageBox::Warning
                                             : QMessageBox::Question,
                  "Quillet", PathToQString(text), b, this);
  switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    case QMessageBox::Ok: return TAnswer::Ok;
    default: return TAnswer::Cancel;
  }
}

// ---------------------------------------------------------------------------
// Pages and files

bool TEditorForm::TabsVisible() const { return TabCount() > 0; }

int TEditorForm::ActiveIndex() const { return TabCount() > 0 ? tabs_->currentIndex() : -1; }

TEditorEntry* TEditorForm::ActiveEntry() const {
  int i = ActiveIndex();
  return i >= 0 && i < TabCount() ? Entry(i) : nullptr;
}

void TEditorForm::SelectTab(int i) {
  if (i >= 0 && i < TabCount()) tabs_->setCurrentIndex(i);
}

void TEditorForm::OpenEditorFile(std::string name) {
  raise();
  activateWindow();
  if (!CheckOpenName(name, EditorOwnFiles(), [this](MsgKind k, const std::string& t, TAskButtons b, int h) {
        return Ask(k, t, b, h);
      }))
    return;
  if (const int i = pages_.PageOf(name); i >= 0) {
    SelectTab(i);
    if (!CloseTab(i, true)) return;
    StatusMsg("Closed previous view of file " + name, 1);
  }
  NewTab(name);
  DefPath = ExtractFolder(name);
  // What a killed save of an earlier run left beside the file goes now.
  RemoveDeadSaveTemps(DefPath);
  UpdateStatus();
  TEditorEntry* e = ActiveEntry();
  e->Memo->setFocus();
  if (e->Kind != fkModel) return;
  handOver_.ModelOpened(*e, PageLines(e->Memo));
}

std::vector<std::string> TEditorForm::PageLines(QsciScintilla* m) const {
  std::vector<std::string> lines;
  for (int l = 0; l < m->lines(); ++l) lines.push_back(LineWithoutEnd(m, l));
  return lines;
}

void TEditorForm::NewTab(const std::string& name) {
  tabs_->setVisible(true);
  const int active = ActiveIndex();
  auto entry = std::make_unique<TEditorEntry>();
  TEditorEntry& e = *entry;
  const bool earlierShown = flashTimer_.isActive();
  const QString earlierMsg = lastMsg_;
  const int earlierCode = lastCode_;
  const std::string wait = "Wait....Reading file " + name;
  StatusMsg(wait, 1);
  const TPageLoad load = LoadPageFile(e, name);
  QsciScintilla* m = NewPageMemo(stack_);
  e.Memo = m;
  m->setUtf8(false);
  LeaveMenuKeysToTheMenus(m, this);
  m->setMarginWidth(0, 0);
  m->setMarginWidth(1, 0);
  m->setLexer(parsers_[static_cast<std::size_t>(ParserForKind(e.Kind))]);
  m->indicatorDefine(QsciScintilla::SquiggleIndicator, kMarkerIndicator);
  m->setIndicatorForegroundColor(Qt::red, kMarkerIndicator);
  m->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m, &QsciScintilla::customContextMenuRequested, this, [this, m](const QPoint& p) {
    PopupMenu1Popup();
    popup_->exec(m->mapToGlobal(p));
  });
  connect(m, &QsciScintilla::textChanged, this, [this] { UpdateStatus(); });
  connect(m, &QsciScintilla::selectionChanged, this, [this] { UpdateStatus(); });
  connect(m, &QsciScintilla::cursorPositionChanged, this, [this](int l, int c) {
    caretPanel_->setText(QString::asprintf("%4d:%4d", l + 1, c + 1));
  });
  m->viewport()->installEventFilter(this);
  const int at = active >= 0 ? active + 1 : TabCount();
  pages_.Insert(at, std::move(entry));
  stack_->addWidget(m);
  {
    QSignalBlocker block(tabs_);
    tabs_->insertTab(at, PathToQString(ExtractFileName(name)));
    tabs_->setCurrentIndex(at);
  }
  stack_->setCurrentWidget(m);
  if (load.Read) {
    m->setEolMode(load.CrLf ? QsciScintilla::EolWindows : QsciScintilla::EolUnix);
    m->setText(L1(load.Bytes));
  } else if (!load.Exists) {
    m->setEolMode(QsciScintilla::EolUnix);
  }
  m->setModified(false);
  m->setReadOnly(load.ReadOnly);
  connect(m, &QsciScintilla::modificationChanged, this, [this, &e](bool modified) {
    e.Modified = modified;
    UpdateStatus();
  });
  // The wait message lasts while the file loads; a message shown before it comes back.
  if (lastMsg_ == L1(wait)) {
    if (earlierShown)
      StatusMsgText(earlierMsg, earlierCode);
    else
      FlashPanelTimerTimer();
  }
  RefreshVisibility();
  UpdateStatus();
  if (e.Kind == fkModel) TranslatorOutputCheck(e);
}

bool TEditorForm::CloseTab(int i, bool ask) {
  if (i < 0 || i >= TabCount()) return true;
  TEditorEntry& e = *Entry(i);
  if (ask && !saves_.MayClose(e, [&] { return SaveEntry(e); })) return false;
  handOver_.PageClosed(e);
  QsciScintilla* m = e.Memo;
  // The page's file goes now, its control later: nothing of the control's
  // may reach the file after this.
  m->disconnect(this);
  pages_.Remove(i);
  {
    QSignalBlocker block(tabs_);
    tabs_->removeTab(i);
  }
  stack_->removeWidget(m);
  m->setLexer(nullptr);
  m->deleteLater();
  if (TabCount() == 0) {
    tabs_->setVisible(false);
    stack_->setCurrentWidget(startPage_);
    RefreshVisibility();
    UpdateStatus();
    return true;
  }
  int sel = std::min(i, TabCount() - 1);
  {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(sel);
  }
  TabChanged(sel);
  return true;
}

void TEditorForm::TabChanged(int index) {
  if (index < 0 || index >= TabCount()) return;
  stack_->setCurrentWidget(Entry(index)->Memo);
  RefreshVisibility();
  UpdateStatus();
  int l = 0, c = 0;
  Entry(index)->Memo->getCursorPosition(&l, &c);
  caretPanel_->setText(QString::asprintf("%4d:%4d", l + 1, c + 1));
  Entry(index)->Memo->setFocus();
}

void TEditorForm::Close1Click() { CloseTab(ActiveIndex(), true); }

void TEditorForm::CloseAll1Click() {
  while (TabCount() > 0)
    if (!CloseTab(TabCount() - 1, true)) return;
}

void TEditorForm::RefreshVisibility() {
  const bool shown = TabsVisible();
  // On its own the caption follows the file shown; a flash keeps its time.
  if (!analyse_ && shownOnce_ && !captionTimer_.isActive()) setWindowTitle(PathToQString(NormalCaption()));
  for (const char* b : {"PrintButton", "CopyButton", "GlossButton", "WarnButton", "SeeButton"})
    SetToolVisible(b, shown);
  for (const char* b : {"ReloadButton", "SaveButton", "CutButton", "PasteButton", "NextErrButton",
                        "CheckButton", "CodeButton", "StiButton", "UndoButton", "LogButton"})
    SetToolVisible(b, false);
  for (const char* m : {"Options1", "Tools1", "Edit1", "Search1", "Print1"})
    if (auto* menu = findChild<QMenu*>(m)) menu->menuAction()->setVisible(shown);
  if (auto* a = MenuAction("Close1")) a->setVisible(shown);
  if (auto* a = MenuAction("Saveas1")) a->setVisible(shown);
  if (auto* a = MenuAction("CloseAll1")) a->setVisible(false);
  if (auto* a = MenuAction("Save1")) a->setVisible(false);
  if (statusPanel_) statusPanel_->setVisible(shown);
  TEditorEntry* e = ActiveEntry();
  const bool model = e && e->Kind == fkModel;
  for (const char* b : {"GlossButton", "SeeButton", "WarnButton"}) SetToolVisible(b, shown && model);
}

void TEditorForm::SetToolVisible(const std::string& name, bool visible) {
  auto it = toolActions_.find(name);
  if (it != toolActions_.end()) it->second->setVisible(visible);
}

bool TEditorForm::ToolVisible(const std::string& name) const {
  auto it = toolActions_.find(name);
  return it != toolActions_.end() && it->second->isVisible();
}

void TEditorForm::UpdateStatus() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  QsciScintilla* m = e->Memo;
  const bool sel = m->hasSelectedText(), ro = m->isReadOnly(), mod = e->Modified;
  ToolButton("CutButton")->setEnabled(sel && !ro);
  ToolButton("CopyButton")->setEnabled(sel);
  ToolButton("PasteButton")->setEnabled(!ro && !QApplication::clipboard()->text().isEmpty());
  ToolButton("SaveButton")->setEnabled(!ro && mod);
  ToolButton("UndoButton")->setEnabled(m->isUndoAvailable());
  QPalette pal = modifiedPanel_->palette();
  if (mod) {
    modifiedPanel_->setText("Modified");
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
  } else if (ro) {
    modifiedPanel_->setText(" Read only");
    pal.setColor(QPalette::Window, Qt::yellow);
  } else {
    modifiedPanel_->setText("");
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
  }
  modifiedPanel_->setPalette(pal);
  if (mod != e->ModifiedShown) {
    e->ModifiedShown = mod;
    tabs_->update();
  }
  insertPanel_->setText(m->overwriteMode() ? " Overwrite" : " Insert");
}

bool TEditorForm::SaveEntry(TEditorEntry& e) {
  if (!saves_.Save(e, TextBytes(e.Memo->text()))) return false;
  e.Memo->setModified(false);
  UpdateStatus();
  return true;
}

void TEditorForm::SaveButtonClick() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  if (!e->Modified) {
    StatusMsg("Save unnecessary: file not modified", 1);
    return;
  }
  SaveEntry(*e);
}

void TEditorForm::Backups1Click() { saves_.ShowBackups(); }

std::string TEditorForm::AskSaveAsName(const std::string& startName, const std::string& filter,
                                       const std::function<bool(std::string&)>& accept) {
  // The editor's settings and the suite's programs are never saved over.
  const TOwnFiles own = EditorOwnFiles();
  if (Peripherals.SaveAsDialog) {
    const std::string chosen = Peripherals.SaveAsDialog(startName, filter, accept);
    return chosen.empty() || AcceptChosenName(chosen, own) ? chosen : std::string();
  }
  // A bare name opens the dialog in the current folder, not at the root; a
  // pattern is proposed as its folder alone.
  return ChooseSaveAsName(startName, accept, own, [&](const std::string& start) {
    return QStringToPath(QFileDialog::getSaveFileName(
        this, "Save as", DialogFolder(start) + QLatin1Char('/') + PathToQString(ExtractFileName(ProposedFileName(start))),
        QtFilter(filter)));
  });
}

void TEditorForm::Saveas1Click() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  const TSaveAsResult r = saves_.SaveAs(
      *e, e->Memo->isReadOnly(), TextBytes(e->Memo->text()),
      [this](const std::string& start, const std::string& filter, const std::function<bool(std::string&)>& accept) {
        return AskSaveAsName(start, filter, accept);
      });
  if (r == TSaveAsResult::Cancelled) return;
  if (r == TSaveAsResult::Failed) {
    UpdateStatus();
    return;
  }
  e->Memo->setModified(false);
  UpdateStatus();
  if (r == TSaveAsResult::SavedAsStream) return;
  // The tab takes the new name with the file reopened under it.
  const std::string saved = e->FileName;
  CloseTab(ActiveIndex(), false);
  OpenEditorFile(saved);
}

// ---------------------------------------------------------------------------
// Translator output

void TEditorForm::TranslatorOutputCheck(TEditorEntry& e) {
  const std::vector<int> listings = pages_.ListingPages(e);
  for (const int i : listings) CloseTab(i, false);
  if (!listings.empty()) {
    const int found = pages_.IndexOf(&e);
    if (found < 0) {  // the model's own page went with them
      ShowMsg(MsgKind::Error, "Program Error closing INF files", false, 88888890);
      return;
    }
    SelectTab(found);
  }
  const TTranslatorReport report =
      CheckTranslatorOutput(e, PageLines(e.Memo), [this](const std::string& t, int code) { StatusMsg(t, code); });
  MarkErrors(e, report.Markers);
  if (!report.JumpToFirstError) return;
  e.Memo->setCursorPosition(0, 0);
  // From "before line 1", so that an error on line 1 is found too.
  NextErrFrom(0);
}

void TEditorForm::MarkErrors(TEditorEntry& e, const std::vector<TMarker>& markers) {
  QsciScintilla* m = e.Memo;
  QSignalBlocker block(m);
  for (const TMarker& mk : markers) {
    const long pos = m->positionFromLineIndex(mk.Line - 1, mk.Col);
    m->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, static_cast<unsigned long>(kMarkerIndicator));
    m->SendScintilla(QsciScintillaBase::SCI_SETINDICATORVALUE, static_cast<unsigned long>(mk.MsgNo));
    m->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(pos),
                     static_cast<long>(mk.Length));
  }
}

std::vector<TEditorForm::TMarker> TEditorForm::Markers() const {
  std::vector<TMarker> out;
  TEditorEntry* e = ActiveEntry();
  if (!e) return out;
  QsciScintilla* m = e->Memo;
  const long len = m->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  long pos = 0;
  while (pos < len) {
    long end = m->SendScintilla(QsciScintillaBase::SCI_INDICATOREND, static_cast<unsigned long>(kMarkerIndicator), pos);
    long v = m->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, static_cast<unsigned long>(kMarkerIndicator), pos);
    if (end <= pos) end = len;
    if (v != 0) {
      int line = 0, index = 0;
      m->lineIndexFromPosition(static_cast<int>(pos), &line, &index);
      out.push_back({line + 1, index, static_cast<int>(end - pos), static_cast<int>(v)});
    }
    pos = end;
  }
  return out;
}

void TEditorForm::NextErrButtonClick() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  int line = 0, index = 0;
  e->Memo->getCursorPosition(&line, &index);
  NextErrFrom(line + 1);
}

void TEditorForm::NextErrFrom(int caretLine) {
  TEditorEntry* e = ActiveEntry();
  if (!e || e->Kind != fkModel) return;
  if (!e->InfoAvailable) {
    StatusMsg(kNoInfoStatus, 2);
    return;
  }
  StatusMsg("Searching for errors......", 1);
  const auto markers = Markers();
  const TMarker* best = NextMarkerBelow(markers, caretLine);
  if (!best) {
    StatusMsg("No more errors", 1);
    return;
  }
  QsciScintilla* m = e->Memo;
  m->setCursorPosition(best->Line - 1, best->Col);
  const int first = m->firstVisibleLine();
  const int onScreen = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
  if (best->Line - 1 >= first + onScreen - 3) m->setFirstVisibleLine(first + 3);
  StatusMsg(e->Info.Error(best->MsgNo).Msg, 0);
}

void TEditorForm::ShowMarkerMessageAtCaret() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  QsciScintilla* m = e->Memo;
  int line = 0, index = 0;
  m->getCursorPosition(&line, &index);
  const long pos = m->positionFromLineIndex(line, index);
  const long v = m->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, static_cast<unsigned long>(kMarkerIndicator), pos);
  if (const std::string msg = MarkerMessage(e->Info, v); !msg.empty()) StatusMsg(msg, 0);
}

void TEditorForm::GoToLine(int n) {
  TEditorEntry* e = ActiveEntry();
  if (!e || n < 1) return;
  QsciScintilla* m = e->Memo;
  int line = 0, index = 0;
  m->getCursorPosition(&line, &index);
  AddBookmark();
  m->setCursorPosition(std::min(n + 3, m->lines()) - 1, 0);
  m->setCursorPosition(n - 1, 0);
  AddBookmark();
}

void TEditorForm::ShowCrossRef(const TGlossView& v) {
  if (!v.Shown()) {
    if (!v.Status.empty()) StatusMsg(v.Status, v.StatusCode);
    return;
  }
  TCrossRefRequest r;
  r.Caption = v.Caption;
  r.Text = v.Text;
  r.HelpContext = v.Help;
  r.FontSize = GlossFontSize(Settings);
  const QRect g = geometry();
  const TLayoutRect box = CrossRefRect({g.left(), g.top(), g.width(), g.height()},
                                       QFontMetrics(EditorFont(r.FontSize)).lineSpacing(), v.Lines);
  r.Geometry = QRect(box.Left, box.Top, box.Width, box.Height);
  int finalFont = r.FontSize;
  const int line = Peripherals.CrossRef ? Peripherals.CrossRef(r, finalFont)
                                        : PlainCrossRef(this, r, finalFont);
  if (v.KeepFont) KeepGlossFontSize(Settings, finalFont);
  if (line > 0) GoToLine(line);
}

int TEditorForm::CaretLine(const TEditorEntry& e) const {
  int line = 0, index = 0;
  e.Memo->getCursorPosition(&line, &index);
  return line + 1;
}

void TEditorForm::SeeWarningsButtonClick() {
  if (const TEditorEntry* e = ActiveEntry()) ShowCrossRef(WarningsView(*e));
}

void TEditorForm::GlossButtonClick() {
  const TEditorEntry* e = ActiveEntry();
  if (!e) return;
  const int line = CaretLine(*e);
  int index = 0, ignored = 0;
  e->Memo->getCursorPosition(&ignored, &index);
  const std::string word = UpperAscii(S(e->Memo->wordAtLineIndex(line - 1, index)));
  const int charWidth = QFontMetrics(EditorFont(GlossFontSize(Settings))).averageCharWidth();
  ShowCrossRef(GlossView(*e, word, line, GlossWidth(geometry().width(), charWidth)));
}

void TEditorForm::BriefGloss1Click() {
  if (const TEditorEntry* e = ActiveEntry()) ShowCrossRef(BriefGlossView(*e, CaretLine(*e)));
}

void TEditorForm::ViewInfButtonClick() {
  const TEditorEntry* e = ActiveEntry();
  if (!e) return;
  std::string inf, status;
  if (InfPageOf(*e, inf, status))
    OpenEditorFile(inf);
  else
    StatusMsg(status, 2);
}

// ---------------------------------------------------------------------------
// Statement index and hand-over

TMemoText TEditorForm::MemoText(QsciScintilla* m) const {
  TMemoText t;
  const int n = m->lines();
  t.Lines.reserve(static_cast<std::size_t>(n));
  t.LineStarts.reserve(static_cast<std::size_t>(n));
  for (int l = 0; l < n; ++l) {
    t.Lines.push_back(LineWithoutEnd(m, l));
    t.LineStarts.push_back(static_cast<int32_t>(
        m->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(l))));
  }
  return t;
}

bool TEditorForm::SetUpLineToStatementInfo() {
  TEditorEntry* e = ActiveEntry();
  if (!e || e->Kind != fkModel) return false;
  if (!e->InfoAvailable) {
    ShowMsg(MsgKind::Information, "First run Check");
    return false;
  }
  return handOver_.SetUpLineTable(e->Memo->lines());
}

TPopupState TEditorForm::PopupMenu1Popup() {
  TPopupInput in;
  in.ToggleGroupActive = analyse_ && analyse_->ToggleGroupActive();
  in.TabsVisible = TabsVisible();
  TEditorEntry* e = ActiveEntry();
  in.ActiveKind = e ? e->Kind : -1;
  in.Index = &handOver_.Index();
  in.CoeffValueMode = handOver_.CoeffValueMode();
  handOver_.ForgetSelection();
  if (in.TabsVisible && e && e->Kind == fkModel) {
    const long s = e->Memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long t = e->Memo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    in.SelectionOk = handOver_.Select(*e, [&] { return MemoText(e->Memo); }, static_cast<int32_t>(s),
                                      static_cast<int32_t>(t - s));
    in.Sel = handOver_.Selection();
  }
  in.HasAnalysis = analyse_ != nullptr;
  popupState_ = ComputePopup(in);
  for (int i = 0; i < kNumPopupItems; ++i) {
    const auto k = static_cast<std::size_t>(i);
    popupItems_[k]->setVisible(popupState_.Visible[k]);
    popupItems_[k]->setEnabled(popupState_.Enabled[k]);
    popupItems_[k]->setText(L1(popupState_.Caption[k]));
  }
  return popupState_;
}

void TEditorForm::LoadIntoAnalyse(bool evaluate, bool toggleGroup, const std::string& command) {
  TEditorEntry* e = ActiveEntry();
  if (!e || e->Kind != fkModel) return;
  TStatementHandOver h;
  if (!handOver_.HandOver(e->InfoAvailable, command, h)) return;
  if (analyse_)
    analyse_->LoadStatementFromQuillet(PageLines(e->Memo), h.StartLine, h.EndLine, h.StartCol, h.EndCol,
                                       h.SelStartLine, h.SelEndLine, h.SelStartCol, h.SelEndCol, h.Info,
                                       h.PostSim, evaluate, toggleGroup, h.Command);
}

void TEditorForm::UseCoeffValueMode(const std::string& mode) {
  handOver_.SetCoeffValueMode(mode);
  Dravik1Click();
  AnalysisHelp([&] { ShowCoeffModeMessage(mode); });
}

void TEditorForm::ShowCoeffModeMessage(const std::string& mode) {
  constexpr int kCoeffModeHelp = 8145;  // the analysis help's, asked through AnalysisHelp
  ShowMsg(MsgKind::Information, CoeffModeMessage(mode), true, kCoeffModeHelp);
}

void TEditorForm::UpdateFrontItems() {
  const bool front = analyse_ && !analyse_->ToggleGroupActive();
  if (dravikItems_[3]) dravikItems_[3]->setEnabled(front);
  if (dravikItems_[4]) dravikItems_[4]->setEnabled(front);
}

void TEditorForm::Dravik1Click() {
  const bool post = analyse_ && analyse_->HasPostSimValues();
  UpdateFrontItems();
  for (int i = 0; i < 3; ++i) dravikItems_[static_cast<std::size_t>(i)]->setEnabled(post);
  const std::array<bool, 3> checks = CoeffModeChecks(handOver_.CoeffValueMode());
  for (std::size_t i = 0; i < checks.size(); ++i) dravikItems_[i]->setChecked(checks[i]);
}

// ---------------------------------------------------------------------------
// Settings and fonts

std::string TEditorForm::IniName() const {
  return analyse_ ? analyse_->QuilletIniName() : FallbackIniName;
}

TOwnFiles TEditorForm::EditorOwnFiles() const {
  TOwnFiles own = analyse_ ? analyse_->OwnFiles() : TOwnFiles{};
  own.Files.insert(own.Files.end(), {IniName(), FallbackIniName});
  return own;
}

QFont TEditorForm::EditorFont(int pointSize) const {
  return FixedPitchFont(QFont(L1(Settings.FontName), pointSize));
}

void TEditorForm::SetParserFont() {
  const QFont base = EditorFont(Settings.FontSize);
  for (QsciLexer* p : parsers_) {
    p->setDefaultFont(base);
    for (int s = 0; s < 128; ++s) {
      if (p->description(s).isEmpty()) continue;
      QFont f = p->font(s);
      f.setFamily(base.family());
      f.setPointSize(Settings.FontSize);
      p->setFont(f, s);
    }
  }
}

void TEditorForm::ApplyEditorFont() { SetParserFont(); }

void TEditorForm::DoIni(bool write) {
  const std::string name = IniName();
  if (name.empty()) return;
  std::array<std::string, kNumParsers> schemes;
  for (int i = 0; i < kNumParsers; ++i)
    schemes[static_cast<std::size_t>(i)] = SaveLexerScheme(*parsers_[static_cast<std::size_t>(i)]);
  Settings.VldExe = VldExe;
  if (write) {
    Settings.DefPath = DefPath;
    WriteEditorIni(name, Settings, schemes, OnIni);
    return;
  }
  // What the parsers show before the file is read is what Restore Defaults brings back.
  builtInSchemes_ = schemes;
  ReadEditorIni(name, Settings, schemes, OnIni);
  DefPath = Settings.DefPath;
  VldExe = Settings.VldExe;
  for (int i = 0; i < kNumParsers; ++i)
    LoadLexerScheme(*parsers_[static_cast<std::size_t>(i)], schemes[static_cast<std::size_t>(i)]);
  SetParserFont();
}

void TEditorForm::RestoreDefaults1Click() {
  Settings.FontName = kFixedFontName;
  for (int i = 0; i < kNumParsers; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!builtInSchemes_[k].empty()) LoadLexerScheme(*parsers_[k], builtInSchemes_[k]);
  }
  SetParserFont();
}

void TEditorForm::SpinFont(int delta) {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  const int size = ClampFontSize(std::abs(e->Memo->lexer() ? e->Memo->lexer()->defaultFont().pointSize()
                                                           : Settings.FontSize) + delta);
  if (size == Settings.FontSize) return;
  Settings.FontSize = size;
  SetParserFont();
  FlashPanelTimerTimer();  // plain text, not a coloured message
  flashPanel_->setText(L1(" Font size is " + std::to_string(size)));
}

void TEditorForm::Properties1Click() {
  TEditorEntry* e = ActiveEntry();
  if (!e || !e->Memo->lexer()) return;
  TEditorPropsDlg dlg(*e->Memo->lexer(), QFont(L1(Settings.FontName), Settings.FontSize), this);
  AddHelpKey(&dlg, [] { ShowHelpContext(445672); });
  if (Peripherals.PropertiesDialog ? !Peripherals.PropertiesDialog(dlg) : dlg.exec() != QDialog::Accepted)
    return;
  dlg.Apply();
  e->Memo->setTabWidth(8);
  const QFont f = dlg.ChosenFont();
  Settings.FontSize = ClampFontSize(f.pointSize());
  Settings.FontName = S(f.family());
  SetParserFont();
}

// ---------------------------------------------------------------------------
// Messages, navigation, printing, layout

void TEditorForm::StatusMsg(const std::string& text, int code) { StatusMsgText(PathToQString(text), code); }

void TEditorForm::StatusMsgText(const QString& text, int code) {
  flashTimer_.stop();
  QPalette pal = flashPanel_->palette();
  pal.setColor(QPalette::Window, code == 1 ? QColor(0, 128, 0) : QColor(255, 0, 0));
  pal.setColor(QPalette::WindowText, Qt::white);
  flashPanel_->setPalette(pal);
  QFont f = flashPanel_->font();
  f.setBold(true);
  flashPanel_->setFont(f);
  if (code == 2) QApplication::beep();
  const TStatusTiming t = StatusTimingFor(TextBytes(text), normalStatusHeight_);
  statusPanel_->setFixedHeight(t.Height);
  flashPanel_->setText(" " + text);
  lastMsg_ = text;
  lastCode_ = code;
  flashTimer_.start(t.Milliseconds);
}

QString TEditorForm::StatusText() const { return flashPanel_->text(); }
int TEditorForm::StatusTimerInterval() const { return flashTimer_.isActive() ? flashTimer_.interval() : 0; }
int TEditorForm::StatusPanelHeight() const { return statusPanel_->height() > 0 && statusPanel_->isVisible()
                                                        ? statusPanel_->height()
                                                        : statusPanel_->maximumHeight(); }

void TEditorForm::FlashPanelTimerTimer() {
  flashTimer_.stop();
  flashPanel_->setText("");
  QPalette pal = flashPanel_->palette();
  pal.setColor(QPalette::Window, palette().color(QPalette::Button));
  pal.setColor(QPalette::WindowText, Qt::black);
  flashPanel_->setPalette(pal);
  QFont f = flashPanel_->font();
  f.setBold(false);
  flashPanel_->setFont(f);
  statusPanel_->setFixedHeight(normalStatusHeight_);
}

void TEditorForm::FlashPanelClick() {
  if (!lastMsg_.isEmpty()) StatusMsgText(lastMsg_, lastCode_);
}

void TEditorForm::FlashCaption(const std::string& text) {
  setWindowTitle(PathToQString(text));
  captionTimer_.start(5000);
}

std::string TEditorForm::NormalCaption() const {
  const TEditorEntry* e = ActiveEntry();
  return EditorCaption(analyse_ != nullptr, analyse_ ? analyse_->LoadedSolutionName() : std::string(),
                       e && TabsVisible() ? e->FileName : std::string());
}

int TEditorForm::CaptionTimerInterval() const {
  return captionTimer_.isActive() ? captionTimer_.interval() : 0;
}

void TEditorForm::CaptionTimerTimer() {
  captionTimer_.stop();
  setWindowTitle(PathToQString(NormalCaption()));
}

void TEditorForm::FindNext1Click() {
  flashTimer_.stop();
  FlashPanelTimerTimer();
  TEditorEntry* e = ActiveEntry();
  if (!e || Find.LastSearch.empty()) return;
  QsciScintilla* m = e->Memo;
  int line = 0, index = 0;
  m->getCursorPosition(&line, &index);
  const int startLine = line, startIndex = index;
  const QString sought = SearchText(Find.LastSearch);
  const QString sel = m->selectedText();
  if (!sel.isEmpty() && (Find.CaseSensitive ? sel == sought : sel.compare(sought, Qt::CaseInsensitive) == 0)) {
    int l1, i1, l2, i2;
    m->getSelection(&l1, &i1, &l2, &i2);
    if (Find.Backwards) {
      line = l1;
      index = i1;
    } else {
      line = l2;
      index = i2;
    }
  }
  const bool forward = !Find.Backwards;
  // A text the file cannot hold is never found, nor stands for another one.
  const bool holdable = MemoCanHold(m, sought);
  bool found = holdable && m->findFirst(sought, false, Find.CaseSensitive, Find.WholeWords, false,
                                        forward, line, index, false);
  if (!found && holdable && Settings.LoopSearch) {
    StatusMsg(forward ? "Resumed search at file start" : "Resumed search at file end", 1);
    if (forward)
      found = m->findFirst(sought, false, Find.CaseSensitive, Find.WholeWords, false, true, 0, 0, false);
    else
      found = m->findFirst(sought, false, Find.CaseSensitive, Find.WholeWords, false, false,
                           m->lines() - 1, static_cast<int>(LineWithoutEnd(m, m->lines() - 1).size()), false);
  }
  if (!found) {
    m->setCursorPosition(startLine, startIndex);
    StatusMsgText("\"" + sought + "\" not found.", 1);
    return;
  }
  int l1, i1, l2, i2;
  m->getSelection(&l1, &i1, &l2, &i2);
  const int first = m->firstVisibleLine();
  const int onScreen = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
  if (l1 > startLine && l1 >= first + onScreen - 3) m->setFirstVisibleLine(first + 3);
  if (l1 < startLine && l1 <= first + 2) m->setFirstVisibleLine(std::max(0, first - 3));
}

void TEditorForm::AddBookmark() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  int line = 0, index = 0;
  e->Memo->getCursorPosition(&line, &index);
  const int32_t n = line + 1;
  if (e->AddBookmark(n, Trim(LineWithoutEnd(e->Memo, line)))) StatusMsg("Bookmarked line " + std::to_string(n), 1);
}

void TEditorForm::ListBookmarks() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  const std::vector<std::string> items = e->BookmarkItems();
  const std::string edit = e->BookmarkProposal();
  const QPoint at = caretPanel_->mapToGlobal(caretPanel_->rect().center());
  int line = 0;
  if (Peripherals.GoToLine) line = Peripherals.GoToLine(items, edit, at);
  if (line > 0) GoToLine(line);
}

bool TEditorForm::PrintActive(QPrinter& printer) {
  TEditorEntry* e = ActiveEntry();
  if (!e) return false;
  QsciScintilla* m = e->Memo;
  TPrintChoice c;
  c.Orientation = printOrientation_;
  c.FontSize = Settings.PrintFontSize;
  c.SelectionEnabled = m->hasSelectedText();
  c.Mono = Settings.PrintMono;
  c.Syntax = Settings.PrintSyntax;
  c.PrinterLabel = "Printer: " + PrinterDescription(printer);
  const QPageLayout::Orientation previous = printer.pageLayout().orientation();
  if (Peripherals.PrintDialog && !Peripherals.PrintDialog(c, printer)) {
    // a set-up accepted before the cancel keeps its orientation
    printOrientation_ = c.Orientation;
    printer.setPageOrientation(previous);
    return false;
  }
  printOrientation_ = c.Orientation;
  Settings.PrintFontSize = c.FontSize;
  Settings.PrintMono = c.Mono;
  Settings.PrintSyntax = c.Syntax;
  printer.setPageOrientation(c.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Our printer prints what the memo shows: the print font size and, without
  // highlighting, the plain-text styles.
  QsciLexer* lexer = m->lexer();
  const int screenSize = Settings.FontSize;
  Settings.FontSize = c.FontSize;
  SetParserFont();
  if (!c.Syntax) m->setLexer(parsers_[1]);
  StatusMsg("Wait...Printing", 1);
  QsciPrinter* qp = dynamic_cast<QsciPrinter*>(&printer);
  bool ok = false;
  std::string err = "Cannot print on " + PrinterDescription(printer);
  if (qp) {
    qp->setColorMode(c.Mono ? QPrinter::GrayScale : QPrinter::Color);
    qp->setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
    int from = -1, to = -1;
    if (c.SelectionOnly && m->hasSelectedText()) {
      int l1, i1, l2, i2;
      m->getSelection(&l1, &i1, &l2, &i2);
      from = l1;
      to = l2;
    }
    // The control's own print starts its painter unchecked: a file or
    // printer that cannot be opened would pass as printed.
    ok = PrintWhole(
        *qp, [&](QPainter& painter) { return qp->printRange(m, painter, from, to) > 0; }, err);
  }
  if (!c.Syntax) m->setLexer(lexer);
  Settings.FontSize = screenSize;
  SetParserFont();
  printer.setPageOrientation(previous);
  if (!ok) {
    // err is empty when the user chose not to replace the file
    StatusMsg(err.empty() ? "Not printed" : "Printing failed", 2);
    if (!err.empty()) ShowMsg(MsgKind::Error, err);
    return false;
  }
  StatusMsg("Printing finished", 1);
  return true;
}

QPrinter& TEditorForm::Printer() {
  if (!printer_) printer_ = std::make_unique<QsciPrinter>();
  return *printer_;
}

void TEditorForm::PrintButtonClick() {
  if (!ActiveEntry()) return;
  if (PrintActive(Printer())) return;
  // A printer that failed refuses every later job: a fresh one keeps the
  // choices.
  auto fresh = std::make_unique<QsciPrinter>();
  CopyPrinterChoice(*printer_, *fresh);
  printer_ = std::move(fresh);
}

void TEditorForm::Btn5Click(int layout) {
  QScreen* s = screen();
  if (!s) return;
  const QRect wa = s->availableGeometry();
  if (wa.isEmpty()) return;
  showNormal();
  const TLayoutRect r = EditorLayoutRect({wa.x(), wa.y(), wa.width(), wa.height()}, layout);
  // The layout's rectangle is the whole window, its frame and title bar too;
  // a window that cannot be that small is moved in to stay whole.
  const QMargins frame = ExpectedFrame(this);
  QRect want = QRect(r.Left, r.Top, r.Width, r.Height).marginsRemoved(frame);
  want.setSize(want.size().expandedTo(minimumSize().expandedTo(minimumSizeHint())));
  PlaceOnScreen(this, want);
}

bool TEditorForm::TakeFileDrag(QEvent* e) {
  const QEvent::Type t = e->type();
  if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
  auto* d = static_cast<QDropEvent*>(e);
  const QMimeData* m = d->mimeData();
  QString file;
  if (m && m->hasUrls())
    for (const QUrl& u : m->urls())
      if (u.isLocalFile()) {
        file = u.toLocalFile();
        break;
      }
  if (file.isEmpty()) return false;
  // Only ever a copy: a Move would have the file manager delete the original.
  if (!(d->possibleActions() & Qt::CopyAction)) {
    d->ignore();
    return true;
  }
  d->setDropAction(Qt::CopyAction);
  d->accept();
  // The viewer opens the first file; the editor itself does nothing with it.
  if (t == QEvent::Drop && analyse_) analyse_->OpenDroppedFile(QStringToPath(file));
  return true;
}

void TEditorForm::dragEnterEvent(QDragEnterEvent* e) {
  if (!TakeFileDrag(e)) QMainWindow::dragEnterEvent(e);
}

void TEditorForm::dragMoveEvent(QDragMoveEvent* e) {
  if (!TakeFileDrag(e)) QMainWindow::dragMoveEvent(e);
}

void TEditorForm::dropEvent(QDropEvent* e) {
  if (!TakeFileDrag(e)) QMainWindow::dropEvent(e);
}

bool TEditorForm::eventFilter(QObject* obj, QEvent* ev) {
  // A page's text control would paste a dropped file's name as text.
  if (obj != flashPanel_ && obj != caretPanel_ && TakeFileDrag(ev)) return true;
  if (obj == flashPanel_ && ev->type() == QEvent::MouseButtonPress) {
    FlashPanelClick();
    return true;
  }
  if (obj == caretPanel_ && ev->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(ev);
    if (me->button() == Qt::RightButton)
      AddBookmark();
    else
      ListBookmarks();
    return true;
  }
  if (ev->type() == QEvent::MouseButtonRelease) {
    TEditorEntry* e = ActiveEntry();
    if (e && obj == e->Memo->viewport() && static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton)
      QTimer::singleShot(0, this, [this] { ShowMarkerMessageAtCaret(); });
  }
  return QMainWindow::eventFilter(obj, ev);
}

}  // namespace kx
