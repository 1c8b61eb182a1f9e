// The editor window's menus, tool bar, status panel and start page, and
// what their items are wired to.
#include "editor/editform_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QStatusBar>

#include "foundations/bytetext_gui.h"
#include "foundations/helpwin_gui.h"
#include "foundations/menukeys_gui.h"
#include "foundations/vyabout_gui.h"
#include "hardata/btn5_gui.h"
#include "hardata/quotseek_gui.h"
#include "hardata/usehtmlhelp.h"
#include "editor/edtools_gui.h"
#include "editor/findrepl_gui.h"
#include "editor/mrufiles_gui.h"
#include "platform/pathname_gui.h"

namespace kx {
// ---------------------------------------------------------------------------
// Menus, tool bar, status panel, start page

QAction* TEditorForm::AddAction(QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& key) {
  // The menu owns the new action, so nothing here deletes it. The object name is what counts
  // later: MenuAction finds items by it, so it has to be unique in the window and must not change
  // when the caption does.
  auto* a = menu->addAction(caption);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

// Runs from two places, the File menu's aboutToShow and the window's own Ctrl+S action, so it must
// give right states even when no menu is on screen.
void TEditorForm::File1Click() {
  MenuAction("CloseAll1")->setVisible(TabCount() > 1);
  // A hidden action reads as disabled, so the state is kept beside it.
  saveEnabled_ = ToolButton("SaveButton")->isEnabled();
  // The tool button is the one source of the Save state: whatever enables or disables SaveButton
  // also decides here whether the menu item and Ctrl+S may save.
  MenuAction("Save1")->setEnabled(saveEnabled_);
  TEditorEntry* e = ActiveEntry();
  // A page of kind fkModel cannot be closed from this menu. The test of e stands before the use of
  // e->Kind because there may be no page at all.
  MenuAction("Close1")->setVisible(TabsVisible() && e && e->Kind != fkModel);
  // With no page open the quotation is picked again at each opening of the menu, and at each
  // Ctrl+S too, since that key runs this handler.
  if (TabCount() == 0) quoteLabel_->setText(BytesText(PickedQuotation()));
}

QAction* TEditorForm::MenuAction(const std::string& name) const {
  // The search goes down through all children, so items inside submenus are found as well. An
  // unknown name gives null, and the callers here use the result unchecked: a name passed in must
  // match one given to AddAction exactly.
  return findChild<QAction*>(BytesText(name));
}

QToolButton* TEditorForm::ToolButton(const std::string& name) const {
  // The same search for tool buttons. It covers the whole window, so the small buttons of the
  // status panel and the start page are found by their names too, not just those on the tool bar.
  return findChild<QToolButton*>(BytesText(name));
}

// Builds every menu, the tool bar, the window's own keys and the popup once. The handlers hold
// only this and look up the page, the analysis link and the hooks when they run, because all three
// can be set or changed after the menus are built. States that depend on the page are worked out
// in the aboutToShow handlers.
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
  // Goes through close(), so closeEvent still has its say, as with the window's own close button.
  connect(AddAction(file, "Exit1", "E&xit"), &QAction::triggered, this, [this] { close(); });
  connect(file, &QMenu::aboutToShow, this, [this] { File1Click(); });
  // The Save item stays hidden, and Qt drops the shortcut of a hidden item:
  // the window keeps Ctrl+S itself and, as the key of a menu item would, runs
  // the menu's opening handler first and saves only when Save is then enabled.
  auto* saveKey = new QAction(this);
  saveKey->setObjectName("SaveShortcut");
  // Save1 carries this key as well. That works only while Save1 is hidden: with both actions live,
  // Qt would find the key ambiguous and trigger neither, so making Save1 visible means taking the
  // key from one of them.
  saveKey->setShortcut(QKeySequence("Ctrl+S"));
  saveKey->setShortcutContext(Qt::WindowShortcut);
  addAction(saveKey);
  connect(saveKey, &QAction::triggered, this, [this] {
    File1Click();
    if (saveEnabled_) SaveButtonClick();
  });

  QMenu* edit = mb->addMenu("&Edit");
  edit->setObjectName("Edit1");
  // Turns a call on a text control into a slot. The slot keeps its own copy of fn, as memoCall is
  // gone when BuildMenus returns, and asks for the active page at each click. Without a page it
  // does nothing.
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
    // No page counts as read-only, and sel is false then, so the tests below switch off all five
    // items without a separate case for a null memo.
    bool ro = !m || m->isReadOnly();
    MenuAction("Undo1")->setEnabled(m && m->isUndoAvailable());
    MenuAction("ReDo1")->setEnabled(m && m->isRedoAvailable());
    MenuAction("Copy1")->setEnabled(sel);
    MenuAction("Cut1")->setEnabled(sel && !ro);
    // Only text can be pasted: a clipboard that holds just a picture gives an empty string, and
    // the item stays disabled.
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
    // The cast is needed because a std::function turns into bool by itself only inside a condition
    // or a logical expression, such as the line above, and not as a plain argument.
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
  // The first pair fixes the element type of the list as two const char pointers; the bare braces
  // after it are then read as the same type.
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
    // Gloss, INF file and warnings belong to a model text, so the three items are off on a page of
    // any other kind and when no page is open.
    bool model = e && e->Kind == fkModel;
    for (const char* n : {"Gloss1", "SeeInf1", "SeeWarnings1"}) MenuAction(n)->setEnabled(model);
  });

  QMenu* print = mb->addMenu("&Print");
  print->setObjectName("Print1");
  connect(AddAction(print, "PrintItem1", "&Print", QKeySequence("Ctrl+P")), &QAction::triggered, this,
          [this] { PrintButtonClick(); });

  QMenu* programs = mb->addMenu("P&rograms");
  programs->setObjectName("Programs1");
  // A menu's entry in the menu bar is its menuAction; hiding the QMenu itself would not take the
  // entry away.
  programs->menuAction()->setVisible(false);

  QMenu* drav = mb->addMenu("&Dravik");
  drav->setObjectName("Dravik1");
  // The positions are fixed, as DravikMenuAction hands these items out by index: 0 to 2 choose the
  // coefficient mode, 3 and 4 bring a window to the front. A new item must not shift them.
  dravikItems_[0] = AddAction(drav, "UsePresimCoeffValues1", "Use Pr&e-sim Coeff Values");
  dravikItems_[1] = AddAction(drav, "UsePostsimCoeffValues1", "Use Pos&t-sim Coeff Values");
  dravikItems_[2] = AddAction(drav, "PrePostsimfromVELDOStatement1", "Pre/Post-sim from &VELDO Statement");
  drav->addSeparator();
  dravikItems_[3] = AddAction(drav, "BringAnalysetofront1", "Bring &Dravik to front");
  dravikItems_[4] = AddAction(drav, "BringOrvanetofront1", "Bring &Orvane to front");
  // Qt flips the tick of a checkable item before it sends triggered, and no exclusive group ties
  // the three. The ticks by themselves therefore do not guarantee that exactly one is set.
  for (int i = 0; i < 3; ++i) dravikItems_[static_cast<std::size_t>(i)]->setCheckable(true);
  connect(dravikItems_[0], &QAction::triggered, this, [this] { UseCoeffValueMode("pre"); });
  connect(dravikItems_[1], &QAction::triggered, this, [this] { UseCoeffValueMode("post"); });
  connect(dravikItems_[2], &QAction::triggered, this, [this] { UseCoeffValueMode("veldo"); });
  // The link is tested at the click because SetAnalyseLink may set it, or set it to null, long
  // after the menus are built.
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
  // The context number is one of the analysis window's help file, so the call has to go through
  // AnalysisHelp; made directly, it would be looked up in the help file in use at the time, which
  // is normally the editor's.
  connect(aboutDravik, &QAction::triggered, this, [this] { AnalysisHelp([] { ShowHelpContext(8001); }); });
  connect(AddAction(help, "Wisdom1", "&Wisdom"), &QAction::triggered, this,
          [this] { ShowQuoteSeek(programDir_); });
  // The hook wins when it is set, else the built-in box is shown. The folders are read at the
  // click, so values given through SetFolders after construction are the ones used.
  connect(AddAction(help, "About1", "&About/Diagnostics"), &QAction::triggered, this, [this] {
    if (Peripherals.About)
      Peripherals.About();
    else
      ShowAboutBox(windowIcon(), "Quillet", tempDir_, false, 48628117, nullptr, placementFile_, keepDir_, 1.31);
  });
  // The caption changes as the menu opens. That disturbs no lookup, since items are found by
  // object name and not by their text.
  connect(help, &QMenu::aboutToShow, this, [this] {
    MenuAction("HelpaboutDravik1")->setVisible(true);
    MenuAction("About1")->setText("&About Quillet");
  });

  toolbar_ = addToolBar("Tools");
  toolbar_->setObjectName("ToolBar1");
  // Makes a button and returns it so that the caller can disable it in the same statement. One
  // name serves twice: as object name for ToolButton and as the key in toolActions_, through which
  // the button is shown or hidden.
  auto button = [this](const char* name, const QString& text, std::function<void()> fn) {
    auto* b = new QToolButton(toolbar_);
    b->setObjectName(name);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A widget on a tool bar shows and hides through its action.
    toolActions_[name] = toolbar_->addWidget(b);
    // An empty function must not be connected: calling it at a click would throw
    // std::bad_function_call.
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
  // This key has no menu item, so the action must be added to the window itself; an action that
  // belongs to no widget never receives its shortcut.
  addAction(bookmark);
  auto* nextTab = new QAction(this);
  nextTab->setShortcut(QKeySequence("Ctrl+Tab"));
  nextTab->setShortcutContext(Qt::WindowShortcut);
  connect(nextTab, &QAction::triggered, this, [this] {
    // Wraps round at the end: with three pages and the last one active, (2 + 1) % 3 gives page 0.
    // The test before it keeps the remainder from dividing by zero when no page is open.
    if (TabCount() > 0) SelectTab((ActiveIndex() + 1) % TabCount());
  });
  addAction(nextTab);

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  // The loop index is the TPopupItem value, so PopupCaptions must stand in the order of that
  // enumeration. One entry out of step would put a caption on another item's action.
  for (int i = 0; i < kNumPopupItems; ++i) {
    auto* a = popup_->addAction(PopupCaptions[static_cast<std::size_t>(i)]);
    popupItems_[static_cast<std::size_t>(i)] = a;
  }
  // Items of the full editor that Dravik keeps hidden.
  for (const char* c : {"Cut", "Copy", "Paste", "FullGloss", "Brief gloss", "HelpKeyWord",
                        "Bookmark this line", "View Bookmarks"})
    popup_->addAction(c)->setVisible(false);
  // The pointer to member says which name of popupState_ an item evaluates, and the name is read
  // at the click. Binding the string itself here would freeze the value it has while the menus are
  // built.
  auto evalName = [this](TPopupItem item, std::string TPopupState::*name) {
    connect(popupItems_[item], &QAction::triggered, this, [this, name] {
      if (analyse_) analyse_->EvaluateCoeffVar(popupState_.*name, popupState_.PostSim, true);
    });
  };
  evalName(piEvaluateVariable1, &TPopupState::VarName);
  evalName(piEvaluateCoefficient1, &TPopupState::CoeffName);
  evalName(piEvaluateAssociatedLinearVariable1, &TPopupState::LinearName);
  evalName(piEvaluateAssociatedCoefficient1, &TPopupState::LevelsName);
  // This item and the next pass the same two names and differ only in the last argument.
  connect(popupItems_[piEvaluateLevelsResults1], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->EvaluateLevelsResults(popupState_.LinearName, popupState_.LevelsName, true);
  });
  connect(popupItems_[piEvaluateLevelsResults2], &QAction::triggered, this, [this] {
    if (analyse_) analyse_->EvaluateLevelsResults(popupState_.LinearName, popupState_.LevelsName, false);
  });
  // Copies the equation named in popupState_ to the analysis window. It returns false without
  // calling the link unless there is a link, the tabs are visible and the active page is a model
  // text. It is a local, so the handlers below capture it by value.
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
    // This first call only sorts out which items hand over a statement; h is thrown away. Whether
    // PopupHandOver accepts an item must therefore depend on the item alone: one refused for the
    // state at build time would get no handler here.
    if (!PopupHandOver(item, popupState_, h)) continue;
    connect(popupItems_[static_cast<std::size_t>(i)], &QAction::triggered, this, [this, item, linEq] {
      TPopupHandOver now;
      // Worked out again from the present state, so that the flags and the command fit the line
      // for which the popup was opened.
      PopupHandOver(item, popupState_, now);
      // This item needs its equation copied before the statement is loaded, hence the order. The
      // load follows whatever linEq returns.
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
  // A width of 0 leaves the panel free to grow. The background fill makes a label paint its
  // palette's window colour; without it, a colour set that way would not show.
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
  // A QLabel has no click signal, so clicks on this panel and on the flash panel reach the window
  // through eventFilter.
  caretPanel_->installEventFilter(this);
  flashPanel_ = panel("FlashPanel", 0);
  flashPanel_->setToolTip("Space for errors or warnings; click to recall last message.");
  flashPanel_->installEventFilter(this);
  // The helper has already put this label in the layout; adding it again moves it to the end with
  // stretch 1. It so takes the width left over by the fixed panels (70 + 70 + 80 = 220 pixels),
  // the gaps and the buttons.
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
  // A square as high as the strip, 22 by 22 pixels with the default height, so that the layout
  // button fits without making the status panel taller.
  btnHolder->setFixedSize(normalStatusHeight_, normalStatusHeight_);
  lay->addWidget(btnHolder);
  btn5_ = new TBtn5(this, nullptr, this, btnHolder);
  btn5_->setToolTip("Fill half-screen");
  connect(btn5_, &TBtn5::arrangeClicked, this, [this](int code) { Btn5Click(code); });
  // Stretch 1 lets the panel fill the whole status bar, and without the size grip its right end is
  // free for the layout button.
  statusBar()->addWidget(statusPanel_, 1);
  statusBar()->setSizeGripEnabled(false);
}

void TEditorForm::BuildStartPage() {
  // The stack must exist before this runs, as the page is created as its child and added to it at
  // the end.
  startPage_ = new QWidget(stack_);
  startPage_->setObjectName("StartPage");
  titleLabel_ = new QLabel("Quillet and Dravik", startPage_);
  titleLabel_->setObjectName("StartTitle");
  QFont tf = titleLabel_->font();
  tf.setPointSize(20);
  tf.setBold(true);
  titleLabel_->setFont(tf);
  redRule_ = new QWidget(startPage_);
  // The rule is a plain widget 3 pixels high with nothing in it; only the filled background makes
  // it visible.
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
  // Each hook is tested at the click, and a text whose hook is empty simply stays as it was.
  connect(another, &QToolButton::clicked, this, [this] {
    if (Peripherals.HintOfTheDay) hintLabel_->setText(BytesText(Peripherals.HintOfTheDay()));
    if (Peripherals.DidYouKnow) didYouKnowLabel_->setText(BytesText(Peripherals.DidYouKnow()));
  });
  // Decided by the hook as it is now. If HintOfTheDay is assigned later, the button's visibility
  // has to be set again.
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
  // The stretch gives the title all spare width and so pushes the button to the right edge.
  head->addWidget(titleLabel_, 1);
  head->addWidget(another, 0, Qt::AlignTop);
  page->addLayout(head);
  page->addWidget(redRule_);
  page->addSpacing(10);
  page->addWidget(hintLabel_);
  page->addWidget(didYouKnowLabel_);
  // Takes up the spare height, which keeps the hint at the top and the quotation at the foot.
  page->addStretch(1);
  auto* foot = new QHBoxLayout;
  foot->addStretch(3);
  foot->addWidget(quoteLabel_, 2);
  page->addLayout(foot);
  stack_->addWidget(startPage_);
}

void TEditorForm::LayoutStartPage() {
  // Taken from the window's width, so it has to be set again when that changes, and only after
  // BuildStartPage has made the layout. For a window 1000 pixels wide the side margins are 50
  // each, which leaves 900 for the texts and about 360 of them for the quotation. The top and
  // bottom margins stay at 20.
  const int x = width() / 20;
  startPage_->layout()->setContentsMargins(x, 20, x, 20);
}

}  // namespace kx
