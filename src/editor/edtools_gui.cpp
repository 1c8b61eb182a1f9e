/*
 * Adds the window-bound tools to an editor form: extra menu entries, user buttons, find and
 * replace, the terminal start, tab captions and the gloss hint. The constructor finds the form's
 * menus and bars by object name, so these must exist before it runs, and hangs its callbacks on
 * the form, which later calls back through them. Menu commands act on the active tab's memo,
 * fetched afresh at each call. Search options travel between the form's Find record and
 * Persistent, which both search dialogs share. Mouse gestures come in through an event filter on
 * the whole application, which leads to the gloss view or the hint.
 */
#include "editor/edtools_gui.h"
#include "foundations/bytetext_gui.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/editform_gui.h"
#include "editor/edhints.h"
#include "editor/edtools.h"
#include "editor/findrepl_gui.h"
#include "editor/glosshint_gui.h"
#include "editor/gotoline_gui.h"
#include "editor/infread.h"
#include "editor/prntdlg_gui.h"
#include "editor/transbtn_gui.h"
#include "editor/usrbtn1.h"
#include "editor/usrbtn1_gui.h"
#include "editor/vldlexer_gui.h"
#include "editor/xrefform_gui.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "platform/inifile.h"
#include "platform/textutil.h"
#include "platform/pathname_gui.h"

namespace kx {
namespace {

QString EdtoolsL1(const std::string& s) { return BytesText(s); }
std::string EdtoolsS(const QString& q) { return TextBytes(q); }

// Tab captions: the active tab bold, the others normal; a modified text in
// maroon; centred, 2 pixels below the tab's top.
class TTabCaptionStyle : public QProxyStyle {
 public:
  explicit TTabCaptionStyle(TEditorForm* form) : form_(form) {}
  void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    const auto* bar = qobject_cast<const QTabBar*>(w);
    // Only the tab label is drawn here; the tab's shape and everything else stay with the base
    // style.
    if (el != CE_TabBarTabLabel || !tab || !bar) {
      QProxyStyle::drawControl(el, opt, p, w);
      return;
    }
    int index = -1;
    // The tab's number is found by comparing rectangles. It stays -1 when none matches, and the
    // caption is then drawn as unmodified.
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabRect(i) == tab->rect) index = i;
    const bool modified = index >= 0 && index < form_->TabCount() && form_->Entry(index)->Memo &&
                          form_->Entry(index)->Memo->isModified();
    QFont f = bar->font();
    f.setBold(tab->state & State_Selected);
    p->save();
    p->setFont(f);
    p->setPen(modified ? QColor(0x80, 0, 0) : tab->palette.color(QPalette::WindowText));
    const QFontMetrics fm(f);
    // Centred by the width in the font actually used, bold included: a 60 pixel caption in a 100
    // pixel tab at 200 starts at 220. The y value handed to drawText is the baseline, hence the
    // added ascent.
    const int x = tab->rect.left() + (tab->rect.width() - fm.horizontalAdvance(tab->text)) / 2;
    p->drawText(x, tab->rect.top() + 2 + fm.ascent(), tab->text);
    p->restore();
  }

 private:
  TEditorForm* form_;
};

constexpr int kDosBoxHelp = 88888890;

// A line past the end of the active text goes to its last line.
int ClampToText(const TEditorForm* form, int line) {
  const TEditorEntry* e = form->ActiveEntry();
  if (line <= 0 || !e || !e->Memo) return line;
  return std::min(line, std::max(1, e->Memo->lines()));
}

}  // namespace

TEditorTools::TEditorTools(TEditorForm* form) : QObject(form), form_(form) {
  // Of() finds this object by its name, so the two strings must stay equal.
  setObjectName("EditorTools");
  ProgramFile = QStringToPath(QCoreApplication::applicationFilePath());
  // The find dialog gets the address of the setting itself, not a copy, so the form's Settings
  // must outlive it.
  find_ = new TEdFindDlg(form, &form->Settings.LoopSearch);
  repl_ = new TEdReplDlg(form);
  hint_ = new TGlossHintWindow(form);
  // Both dialogs get the same three callbacks, so the Edit menu, the form's Find record and the
  // choice of memo follow whichever of them is in use.
  for (TEdSearchDlgBase* d : {static_cast<TEdSearchDlgBase*>(find_), static_cast<TEdSearchDlgBase*>(repl_)}) {
    d->OnActive = [this](bool a) { SetDialogsActive(a); };
    d->OnStore = [this] { SyncFindState(); };
    d->MemoSource = [this] { return ActiveMemo(); };
  }
  // The timer would repeat; HintTimerTimer stops it at its first tick.
  hintTimer_.setSingleShot(false);
  connect(&hintTimer_, &QTimer::timeout, this, [this] { HintTimerTimer(); });

  // Dialogs and windows the editor asks for.
  TEditorPeripherals& p = form->Peripherals;
  p.FindDialog = [this] { Find1Click(); };
  p.ReplaceDialog = [this] { Replace1Click(); };
  // Runs the view modally. A font size of 0 or less and an invalid geometry leave the form's own
  // values in place.
  p.CrossRef = [form](const TCrossRefRequest& r, int& finalFont) {
    TXRefForm x(form);
    x.setWindowTitle(EdtoolsL1(r.Caption));
    x.SetText(r.Text);
    if (r.FontSize > 0) {
      QFont f = x.Memo()->font();
      f.setPointSize(r.FontSize);
      x.Memo()->setFont(f);
    }
    if (r.Geometry.isValid()) x.setGeometry(r.Geometry);
    x.exec();
    // The view leaves its final font size and the chosen line in XRefFontSize and XRefJumpLine, so
    // both are read only after exec has returned.
    finalFont = XRefFontSize;
    return ClampToText(form, XRefJumpLine > 0 ? XRefJumpLine : 0);
  };
  p.GoToLine = [form](const std::vector<std::string>& items, const std::string& edit, QPoint at) {
    TGoToLineForm g(form);
    g.HelpContext = 88888892;
    for (const auto& s : items) g.List()->addItem(EdtoolsL1(s));
    g.Edit()->setText(EdtoolsL1(edit));
    // The given point is where the bottom left corner goes: with y 700 and a height of 300 the
    // dialog's top is at 400.
    g.move(at.x(), at.y() - g.height());
    return ClampToText(form, g.exec() == QDialog::Accepted ? g.GoToLineNo : 0);
  };
  p.PrintDialog = [form](TPrintChoice& c, QPrinter& printer) {
    return RunPrintDialog(form, c, printer, 88888889);
  };
  p.HintOfTheDay = [form] { return NextHint(form->Settings.HintNum); };
  p.DidYouKnow = [] { return HintHeading(); };
  if (auto* again = form->findChild<QToolButton*>("HintAgainButton")) again->setVisible(true);

  // The object name set here is the one the handlers later pass to MenuAction, so renaming an
  // entry means changing both places.
  auto add = [this](QMenu* m, const char* name, const QString& caption, std::function<void()> fn,
                    const QKeySequence& key = {}) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, std::move(fn));
    return a;
  };
  auto help = [](int ctx) { return [ctx] { ShowHelpContext(ctx); }; };

  // Each menu is optional: when the form has none of that name, its entries are simply not added.
  if (QMenu* edit = form->findChild<QMenu*>("Edit1")) {
    edit->addSeparator();
    add(edit, "Uppercaseselection1", "Uppercase selection ", [this] { Uppercaseselection1Click(); },
        QKeySequence("Ctrl+U"));
    add(edit, "Lowercaseselection1", "Lowercase selection", [this] { Lowercaseselection1Click(); },
        QKeySequence("Ctrl+L"));
    add(edit, "CamelCapsSelection1", "CamelCaps selection", [this] { CamelCapsSelection1Click(); });
    add(edit, "Removedoubleblanklines1", "Remove double-blank lines", [this] { Removedoubleblanklines1Click(); });
    add(edit, "HelponEdit1", "Help on Edit", help(88888900));
    // Whether these entries are usable depends on the active memo, so it is worked out anew each
    // time the menu opens.
    connect(edit, &QMenu::aboutToShow, this, [this] {
      QsciScintilla* m = ActiveMemo();
      const bool on = m && m->hasSelectedText() && !m->isReadOnly();
      for (const char* n : {"Uppercaseselection1", "Lowercaseselection1", "CamelCapsSelection1"})
        form_->MenuAction(n)->setEnabled(on);
      form_->MenuAction("Removedoubleblanklines1")->setEnabled(m && !m->isReadOnly());
    });
  }
  if (QMenu* options = form->findChild<QMenu*>("Options1")) {
    options->addSeparator();
    add(options, "AllBold1", "All Bold", [this] { AllBold1Click(); });
    add(options, "Switchoffreadonly1", "Switch off read-only", [this] { Switchoffreadonly1Click(); });
    add(options, "ShowHideToolbars1", "Show/Hide Toolbars", [this] { ShowHideToolbars1Click(); });
    add(options, "ShowHideUsrBtns", "Show/Hide User Configurable Buttons", [this] { ShowHideUsrBtnsClick(); });
    add(options, "DOSbox1", "DOS box in current folder", [this] { DOSbox1Click(); });
    options->addSeparator();
    add(options, "HelponOptions1", "Help on Options", help(48648677));
    add(options, "HelponProperties1", "Help on Properties", help(445672));
    connect(options, &QMenu::aboutToShow, this, [this] { Options1Click(); });
  }
  if (QMenu* h = form->findChild<QMenu*>("Help1")) {
    add(h, "Whatsnew1", "W&hat's new", help(727345));
    add(h, "CMFsyntax1", "C&MF syntax ", help(927317));
    add(h, "VELDOlanguage1", "VELDO language", help(99773213));
  }

  if (auto* bar = form->findChild<QToolBar*>("ToolBar1")) {
    // Tool-bar buttons get the raised frame while the mouse is over them.
    for (QToolButton* b : bar->findChildren<QToolButton*>()) b->setAutoRaise(true);
    // Buttons are numbered from 1, as in their object names and in UsrBtn, while the two arrays
    // start at 0.
    for (int n = 1; n <= kNumUsrBtns; ++n) {
      auto* b = new TTransparentButton(bar);
      b->setObjectName(QString("User%1").arg(n));
      b->resize(56, 24);
      b->setFixedSize(56, 24);
      userBtns_[static_cast<std::size_t>(n - 1)] = b;
      // The action that addWidget returns is kept because a widget in a tool bar is shown and
      // hidden through its action, not through the widget.
      userActions_[static_cast<std::size_t>(n - 1)] = bar->addWidget(b);
      connect(b, &TTransparentButton::MouseDown, this,
              [this, n](QMouseEvent* e) { UserButtonMouseDown(n, e->button()); });
    }
  }
  RefreshUserButtons();

  if (QTabBar* tabs = form->FileTabs()) {
    auto* style = new TTabCaptionStyle(form);
    // setStyle does not take ownership, so the tab bar is made the parent and the style is deleted
    // with it.
    style->setParent(tabs);
    tabs->setStyle(style);
    // An open search dialog must follow the tab change, or it would go on searching the text of
    // the previous tab. The memo passed on is null when no entry is active.
    connect(tabs, &QTabBar::currentChanged, this, [this] {
      QsciScintilla* m = ActiveMemo();
      for (TEdSearchDlgBase* d : {static_cast<TEdSearchDlgBase*>(find_), static_cast<TEdSearchDlgBase*>(repl_)})
        d->Attach(m);
    });
  }
  form->OnIni = [this](IniFile& ini, bool write) { DoIni(ini, write); };
  // The filter sees the events of each object in the program, so eventFilter has to turn away
  // unrelated ones early.
  qApp->installEventFilter(this);
}

TEditorTools* TEditorTools::Of(const TEditorForm* form) { return form->findChild<TEditorTools*>("EditorTools"); }

// Null when no tab is active; callers test for it before use.
QsciScintilla* TEditorTools::ActiveMemo() const {
  TEditorEntry* e = form_->ActiveEntry();
  return e ? e->Memo : nullptr;
}

QsciScintilla* TEditorTools::MemoOf(QObject* obj) const {
  auto* w = qobject_cast<QWidget*>(obj);
  if (!w) return nullptr;
  // Mouse events of a scroll area arrive at its viewport, whose parent is the memo, so the parent
  // is tried before the widget itself.
  auto* m = qobject_cast<QsciScintilla*>(w->parentWidget());
  if (!m) m = qobject_cast<QsciScintilla*>(w);
  // isAncestorOf stops at window borders, so a memo in a separate dialog is not taken for one of
  // the editor's.
  return m && form_->isAncestorOf(m) ? m : nullptr;
}

// ---- case and blank lines -----------------------------------------------------

void TEditorTools::ReplaceSelection(const std::function<QString(const QString&)>& convert) {
  QsciScintilla* m = ActiveMemo();
  // Tested again here although the menu greys its entries, because a shortcut can arrive without
  // the menu having been opened.
  if (!m || !m->hasSelectedText() || m->isReadOnly()) return;
  int l1, i1, l2, i2;
  // The start is noted before the replacement, which changes the selection. It stays valid
  // afterwards, as only text behind it changes.
  m->getSelection(&l1, &i1, &l2, &i2);
  const QString text = convert(m->selectedText());
  m->replaceSelectedText(text);
  // The converted text stays selected.
  const long s = m->positionFromLineIndex(l1, i1);
  // The end is counted from the converted text, which can be shorter, and in bytes, as Scintilla
  // positions are. "foo bar" at position 40 becomes "FooBar" and is selected from 40 to 46.
  m->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(s),
                   s + static_cast<long>(TextBytes(text).size()));
}

// Only ASCII letters change case: the text is bytes, and the case of a byte
// above 127 belongs to an encoding the editor does not know (in UTF-8 text it
// would break a character; in Latin-1 "\xff" has no upper case that fits).
void TEditorTools::Uppercaseselection1Click() {
  ReplaceSelection([](const QString& s) { return EdtoolsL1(UpperAscii(EdtoolsS(s))); });
}
void TEditorTools::Lowercaseselection1Click() {
  ReplaceSelection([](const QString& s) { return EdtoolsL1(LowerAscii(EdtoolsS(s))); });
}
void TEditorTools::CamelCapsSelection1Click() {
  ReplaceSelection([](const QString& s) { return EdtoolsL1(CamelCaps(EdtoolsS(s))); });
}

void TEditorTools::Removedoubleblanklines1Click() {
  QsciScintilla* m = ActiveMemo();
  if (!m) return;
  m->setFocus();
  form_->StatusMsg("Busy...", 1);
  std::vector<std::string> lines;
  // Each line comes with its line end, which DoubleBlankLines trims away before it tests for
  // blank.
  for (int i = 0; i < m->lines(); ++i) lines.push_back(EdtoolsS(m->text(i)));
  const std::vector<int> gone = DoubleBlankLines(lines);
  m->setUpdatesEnabled(false);
  // The grouping makes the whole clean-up a single undo step.
  m->beginUndoAction();
  for (int line : gone) {  // from the last to the first
    // The range runs to the start of the next line, so the line end goes too. There is such a line
    // in each case, because DoubleBlankLines never lists the last one.
    const long a = m->positionFromLineIndex(line, 0);
    const long b = m->positionFromLineIndex(line + 1, 0);
    m->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(a), b - a);
  }
  m->endUndoAction();
  m->setUpdatesEnabled(true);
  if (!gone.empty()) m->setModified(true);
  form_->StatusMsg(DoubleBlankMessage(static_cast<int>(gone.size())), 1);
}

// Sets bold on all 256 style numbers of each parser and then recolours the open memos. It is no
// toggle: a second call changes nothing more.
void TEditorTools::AllBold1Click() {
  for (QsciLexer* lx : form_->Parsers()) {
    if (!lx) continue;
    for (int s = 0; s < 256; ++s) {
      QFont f = lx->font(s);
      f.setBold(true);
      lx->setFont(f, s);
    }
  }
  for (int i = 0; i < form_->TabCount(); ++i)
    if (QsciScintilla* m = form_->Entry(i)->Memo) m->recolor();
}

// ---- Options menu -------------------------------------------------------------

void TEditorTools::Options1Click() {
  QsciScintilla* m = ActiveMemo();
  // Sets states and captions just before the Options menu shows, which replaces the neutral
  // "Show/Hide" texts given in the constructor.
  form_->MenuAction("Switchoffreadonly1")->setEnabled(m && m->isReadOnly());
  auto* bar = form_->findChild<QToolBar*>("ToolBar1");
  form_->MenuAction("ShowHideToolbars1")->setText(bar && bar->isVisible() ? "Hide Toolbars" : "Show Toolbars");
  form_->MenuAction("ShowHideUsrBtns")
      ->setText(form_->Settings.ShowUserBtns ? "Hide user-configurable buttons" : "Show user-configurable buttons");
}

void TEditorTools::Switchoffreadonly1Click() {
  QsciScintilla* m = ActiveMemo();
  if (!m || !m->isReadOnly()) return;
  // Only the memo is unlocked; the file's permissions on disk are not touched here.
  m->setReadOnly(false);
  form_->UpdateStatus();
}

void TEditorTools::ShowHideToolbars1Click() {
  auto* bar = form_->findChild<QToolBar*>("ToolBar1");
  if (!bar) return;
  // The tool bar alone decides the new state and the status panel takes it over, so the two end up
  // alike even if they differed before.
  const bool show = !bar->isVisible();
  bar->setVisible(show);
  form_->StatusPanel()->setVisible(show);
}

void TEditorTools::ShowHideUsrBtnsClick() {
  form_->Settings.ShowUserBtns = !form_->Settings.ShowUserBtns;
  RefreshUserButtons();
}

void TEditorTools::RefreshUserButtons() {
  for (int n = 1; n <= kNumUsrBtns; ++n) {
    const auto k = static_cast<std::size_t>(n - 1);
    // Slots without a button are skipped. Captions are set even while the buttons are hidden, so
    // they are right once shown.
    if (!userBtns_[k]) continue;
    userBtns_[k]->SetCaption(EdtoolsL1(UsrBtn(n)->Title));
    userActions_[k]->setVisible(form_->Settings.ShowUserBtns);
  }
}

void TEditorTools::DoIni(IniFile& ini, bool write) {
  for (int n = 1; n <= kNumUsrBtns; ++n) {
    if (write)
      SaveUsrBtn(ini, n);
    else
      LoadUsrBtn(ini, n);
  }
  // Only reading can change titles, so the buttons are refreshed after a read and left alone after
  // a write.
  if (!write) RefreshUserButtons();
}

// ---- user buttons and the command prompt --------------------------------------

void TEditorTools::UserButtonMouseDown(int n, Qt::MouseButton button) {
  TEditorEntry* e = form_->ActiveEntry();
  // Both configuring and running take the active entry's file name, so without an entry a click
  // does nothing.
  if (!e) return;
  e->Memo->setFocus();
  // The right button configures; any other button, the middle one included, runs the command.
  // Titles may have changed after configuring, hence the refresh.
  if (button == Qt::RightButton) {
    ConfigureUsrBtn(e->FileName, ProgramFile, n, kUsrBtnHelp, form_);
    RefreshUserButtons();
  } else {
    RunUsrBtn(e->FileName, ProgramFile, n);
  }
}

std::string TEditorTools::TerminalProgram() const {
  // COMSPEC names our batch runner here, so the prompt is the desktop's terminal.
  const char* t = std::getenv("TERMINAL");
  // A TERMINAL that is set but empty counts as unset.
  return t && *t ? std::string(t) : std::string("x-terminal-emulator");
}

std::string TEditorTools::DosBoxFolder() const {
  TEditorEntry* e = form_->ActiveEntry();
  // The active file's folder is used unless its base name begins with "untitled" in any case, such
  // as "Untitled3". Then DefPath serves if it exists, and the root folder if not.
  if (e && !e->FileName.empty() && UpperAscii(e->BaseName).rfind("UNTITLED", 0) != 0) return e->Dir;
  return SafeDirExists(form_->DefPath) ? form_->DefPath : std::string("/");
}

void TEditorTools::DOSbox1Click() {
  const std::string program = TerminalProgram(), folder = DosBoxFolder();
  TProcessInformation pi;
  std::string why;
  if (!StartProcess(nullptr, program, "", pi, kShow, folder, ChildKind::Window, "", &why)) {
    ShowMsg(MsgKind::Error, LaunchFailText(program, "", folder, why), true, kDosBoxHelp);
    return;
  }
  // Nothing waits for the terminal: its process data is given back at once. After a failed start
  // this line is not reached.
  ReleaseProcess(pi);
}

// ---- find and replace ---------------------------------------------------------

void TEditorTools::SyncFindState() {
  // Copies what a dialog has stored into the form's record, splitting the flag bits into booleans.
  // Find1Click and Replace1Click put them together again, so a new option needs a change in all
  // three.
  form_->Find.LastSearch = Persistent.SearchText;
  form_->Find.CaseSensitive = Persistent.SearchFlags & kSearchCase;
  form_->Find.WholeWords = Persistent.SearchFlags & kSearchWholeWords;
  form_->Find.Backwards = Persistent.SearchFlags & kSearchBackwards;
}

void TEditorTools::SetDialogsActive(bool active) {
  // While a search dialog is active, the clipboard buttons and the Edit menu are off, and the
  // menu's caption points to the keys instead.
  for (const char* b : {"CutButton", "CopyButton", "PasteButton"})
    if (QToolButton* t = form_->ToolButton(b)) t->setEnabled(!active);
  if (auto* edit = form_->findChild<QMenu*>("Edit1")) {
    edit->menuAction()->setEnabled(!active);
    edit->menuAction()->setText(active ? "&Edit (use Ctrl-C, Ctrl-V)" : "&Edit");
  }
  if (!active) form_->UpdateStatus();
}

void TEditorTools::Find1Click() {
  QsciScintilla* m = ActiveMemo();
  if (!m) return;
  // The other dialog is hidden first, so the two are not open side by side on the same Persistent
  // record.
  repl_->hide();
  const std::string sel = SearchBytes(m->selectedText());
  const uint32_t flags = (form_->Find.CaseSensitive ? kSearchCase : 0) | (form_->Find.WholeWords ? kSearchWholeWords : 0) |
                         (form_->Find.Backwards ? kSearchBackwards : 0) | kSearchAlways;
  // Selected text takes precedence as the search text; without a selection the last search is
  // offered again.
  find_->Open(sel.empty() ? form_->Find.LastSearch : sel, flags, &Persistent, m);
}

void TEditorTools::Replace1Click() {
  QsciScintilla* m = ActiveMemo();
  if (!m) return;
  find_->hide();
  const std::string sel = SearchBytes(m->selectedText());
  // Composed as in Find1Click, so options chosen in one dialog reappear in the other.
  const uint32_t flags = (form_->Find.CaseSensitive ? kSearchCase : 0) | (form_->Find.WholeWords ? kSearchWholeWords : 0) |
                         (form_->Find.Backwards ? kSearchBackwards : 0) | kSearchAlways;
  repl_->Open(sel.empty() ? form_->Find.LastSearch : sel, flags, &Persistent, m);
}

// ---- the analysis window's calls ----------------------------------------------

void TEditorTools::AddNewColors(const std::string& currentScript, const std::string& newScript,
                                const std::vector<std::string>& wordLines) {
  std::string err;
  // The message carries the trail of calls: a missing marker ends in
  // "[MakeNewScriptFile][AddNewColors]".
  if (!MakeNewScriptFile(currentScript, newScript, wordLines, err)) {
    ShowMsg(MsgKind::Error, "Error: " + err + "[AddNewColors]");
    return;
  }
  TVldLexer* lx = form_->VldLexer();
  if (!lx) return;
  // The scheme is saved before the new word script is loaded and put back afterwards, so the
  // user's colours outlast the change of words. The order matters: saved later, it would hold
  // whatever loading had left.
  const std::string kept = SaveLexerScheme(*lx);
  if (!lx->LoadWordScript(newScript, err)) {
    ShowMsg(MsgKind::Error, "Error: " + err + "[AddNewColors]");
    return;
  }
  LoadLexerScheme(*lx, kept);
  // Memos already open keep their old colouring until they are recoloured.
  for (int i = 0; i < form_->TabCount(); ++i)
    if (QsciScintilla* m = form_->Entry(i)->Memo) m->recolor();
}

void TEditorTools::CloseFromAnalysis() {
  // The link is cleared before closing, so that nothing run by close() can still reach the
  // analysis window through it.
  form_->SetAnalyseLink(nullptr);
  form_->close();
}

// ---- gloss hint ---------------------------------------------------------------

void TEditorTools::HintTimerTimer() {
  hint_->hide();
  hintTimer_.stop();
  // Forgetting the last position and word lets the same word raise its hint again; -1 is no valid
  // text position.
  lastChar_ = -1;
  lastWordStart_ = -1;
}

void TEditorTools::SyntaxMemo1MouseMove(QsciScintilla* m, const QPoint& at) {
  TEditorEntry* e = form_->ActiveEntry();
  if (!e || e->Memo != m || e->Kind != fkModel || !e->InfoAvailable) return;
  const long pos = m->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(at.x()),
                                    static_cast<long>(at.y()));
  // The position is negative when the pointer is not close to any text. An unchanged position ends
  // the work early, as moves arrive in quick succession.
  if (pos < 0 || pos == lastChar_) return;
  lastChar_ = pos;
  // The final 1 restricts the search to word characters, so between words start and end coincide
  // and the test below returns.
  const long start = m->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), 1L);
  const long end = m->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, static_cast<unsigned long>(pos), 1L);
  if (start == lastWordStart_ || end <= start) return;
  // Noted before the lookup, so a word without a declaration is not looked up again at each move
  // within it.
  lastWordStart_ = start;
  // Positions are byte offsets, so the word is cut from the text's bytes and not from the QString,
  // whose indices could differ.
  const std::string word = UpperAscii(TextBytes(m->text()).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  int32_t kind = 0;
  const int32_t decl = FindDeclaration(word, kind, e->Info);
  if (decl <= 0 || kind < 1 || kind > 5) return;
  const std::string text = GlossHintText(e->Info.LineAt(decl), kind);
  if (text.empty()) return;
  const int line = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start)));
  const int lineHeight = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
  const int lineTop = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, start));
  const int left = static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, start)) + 5;
  // The hint goes 5 pixels right of the word's start and nine tenths of a line below the line's
  // top: with the top at 100 and a height of 20, y is 118. The point is then converted from the
  // viewport to the form.
  const QPoint p = m->viewport()->mapTo(form_, QPoint(left, lineTop + static_cast<int>(std::lround(0.9 * lineHeight))));
  hint_->move(p);
  hint_->SetText(text);
  hint_->show();
  hint_->raise();
  // Starting a running timer restarts it, so each new hint gets its full three seconds.
  hintTimer_.start(3000);
}

// Returns true, which keeps the event from its receiver, in just two cases: the Ctrl+right press
// and the context menu that follows it.
bool TEditorTools::eventFilter(QObject* obj, QEvent* ev) {
  const QEvent::Type t = ev->type();
  if (t == QEvent::MouseButtonPress && obj == form_->QuotationLabel()) {  // another quotation
    form_->QuotationLabel()->setText(EdtoolsL1(form_->PickedQuotation()));
    return false;
  }
  if (t != QEvent::MouseMove && t != QEvent::MouseButtonPress && t != QEvent::ContextMenu) return false;
  QsciScintilla* m = MemoOf(obj);
  if (!m) return false;
  if (t == QEvent::ContextMenu) {
    // The flag is used up by the first context menu after the gesture, so later right clicks get
    // their menu as usual.
    if (!swallowContextMenu_) return false;
    swallowContextMenu_ = false;
    return true;
  }
  auto* me = static_cast<QMouseEvent*>(ev);
  if (t == QEvent::MouseButtonPress) {
    if (me->button() == Qt::RightButton && (me->modifiers() & Qt::ControlModifier)) {
      swallowContextMenu_ = true;
      const long pos = m->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                        static_cast<unsigned long>(me->position().toPoint().x()),
                                        static_cast<long>(me->position().toPoint().y()));
      // The caret is moved to the clicked place before the gloss command runs, so the command
      // finds it there and not where it was last left.
      m->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos));
      form_->GlossButtonClick();
      return true;
    }
    return false;
  }
  // Holding the middle button counts like Alt, so the hint can be called up with the mouse alone.
  const bool alt = (me->modifiers() & Qt::AltModifier) || (me->buttons() & Qt::MiddleButton);
  if (!alt || inMouseMove_) return false;
  inMouseMove_ = true;  // showing the hint can raise further mouse events
  SyntaxMemo1MouseMove(m, me->position().toPoint());
  inMouseMove_ = false;
  return false;
}

}  // namespace kx
