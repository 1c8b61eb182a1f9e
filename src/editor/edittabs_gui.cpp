// The editor window's pages: opening, closing and saving their files,
// what the tool bar and status panel show of the page in front, and
// moving about a page (search, bookmarks).
#include "editor/editform_gui.h"
#include "editor/editparts_gui.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenuBar>

#include <algorithm>

#include "editor/edopen.h"
#include "editor/findrepl_gui.h"
#include "foundations/bytetext_gui.h"
#include "foundations/savename_gui.h"
#include "foundations/vyutil.h"
#include "platform/outputcheck.h"
#include "platform/pathname_gui.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"

namespace kx {
namespace {

// "Name|*.A;*.B|..." as Qt writes filters: "Name (*.A *.B);;...".
QString QtFilter(const std::string& filter) {
  // Parts are taken in pairs of name and patterns: "Model|*.A;*.B|All|*" gives "Model (*.A
  // *.B);;All (*)". A last part without a partner is dropped.
  QStringList parts = BytesText(filter).split('|');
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
    // findChildren also goes down into windows owned by this one; their menu bars are passed over.
    if (bar->window() != window) continue;
    // The lambda is handed to itself so that it can go down into submenus of any depth.
    auto walk = [&](auto&& self, const QList<QAction*>& actions) -> void {
      for (QAction* a : actions) {
        if (QMenu* sub = a->menu()) self(self, sub->actions());
        for (const QKeySequence& k : a->shortcuts()) {
          const int key = k[0].toCombined();
          for (QsciCommand* c : set->commands()) {
            // A key of 0 unbinds the command. Each control has a command set of its own, so NewTab
            // repeats this for each new page.
            if (c->key() == key) c->setKey(0);
            if (c->alternateKey() == key) c->setAlternateKey(0);
          }
        }
      }
    };
    walk(walk, bar->actions());
  }
}

}  // namespace

std::string MemoLineBytes(QsciScintilla* m, int line) {
  // The control returns a line with its end. Taking off every trailing CR and LF turns "END\r\n"
  // into "END", and a last line without an end stays as it is.
  std::string s = TextBytes(m->text(line));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------
// Pages and files

bool TEditorForm::TabsVisible() const { return TabCount() > 0; }

int TEditorForm::ActiveIndex() const { return TabCount() > 0 ? tabs_->currentIndex() : -1; }

TEditorEntry* TEditorForm::ActiveEntry() const {
  int i = ActiveIndex();
  // Null means that no page is open, so a caller that can run in that state has to test for it.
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
    // Brought to the front first, so that the user sees which page a question about unsaved
    // changes is about. If it may not close, the old page stays and nothing is opened; otherwise
    // the file is read afresh.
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
  // Only model pages reach this. The lines are taken from the control, after NewTab has filled it.
  handOver_.ModelOpened(*e, PageLines(e->Memo));
}

std::vector<std::string> TEditorForm::PageLines(QsciScintilla* m) const {
  std::vector<std::string> lines;
  for (int l = 0; l < m->lines(); ++l) lines.push_back(MemoLineBytes(m, l));
  return lines;
}

void TEditorForm::NewTab(const std::string& name) {
  tabs_->setVisible(true);
  // Read before the insertion, since the new page goes right behind the one in front: index 2
  // gives 3, and no page at all gives 0.
  const int active = ActiveIndex();
  auto entry = std::make_unique<TEditorEntry>();
  // The entry lives on the heap, so this reference stays good when the pointer moves into pages_
  // below.
  TEditorEntry& e = *entry;
  // The message on show is saved here because the wait message overwrites lastMsg_ and lastCode_.
  const bool earlierShown = flashTimer_.isActive();
  const QString earlierMsg = lastMsg_;
  const int earlierCode = lastCode_;
  const std::string wait = "Wait....Reading file " + name;
  StatusMsg(wait, 1);
  const TPageLoad load = LoadPageFile(e, name);
  QsciScintilla* m = NewPageMemo(stack_);
  e.Memo = m;
  // One byte per character, so that the control's columns and positions match the byte strings
  // that MemoLineBytes gives and the lengths used for markers.
  m->setUtf8(false);
  LeaveMenuKeysToTheMenus(m, this);
  m->setMarginWidth(0, 0);
  m->setMarginWidth(1, 0);
  m->setLexer(parsers_[static_cast<std::size_t>(ParserForKind(e.Kind))]);
  m->indicatorDefine(QsciScintilla::SquiggleIndicator, kMarkerIndicator);
  m->setIndicatorForegroundColor(Qt::red, kMarkerIndicator);
  m->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m, &QsciScintilla::customContextMenuRequested, this, [this, m](const QPoint& p) {
    // The menu is worked out at each opening, from the selection as it is then.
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
  // pages_ and the tab bar are joined by index alone, so both get the new page at the same place,
  // and the entry must be there before the tab is.
  pages_.Insert(at, std::move(entry));
  stack_->addWidget(m);
  {
    // No signal leaves the tab bar while the page is half built. The stack, the buttons and the
    // status are brought up to date by hand further down.
    QSignalBlocker block(tabs_);
    tabs_->insertTab(at, PathToQString(ExtractFileName(name)));
    tabs_->setCurrentIndex(at);
  }
  stack_->setCurrentWidget(m);
  if (load.Read) {
    // The mode decides which line end later typing inserts; the text itself keeps the ends it was
    // read with.
    m->setEolMode(load.CrLf ? QsciScintilla::EolWindows : QsciScintilla::EolUnix);
    m->setText(BytesText(load.Bytes));
  } else if (!load.Exists) {
    m->setEolMode(QsciScintilla::EolUnix);
  }
  // Filling the page counts as a change, so the mark is cleared here, before the handler below is
  // connected. Otherwise each page would begin as modified.
  m->setModified(false);
  m->setReadOnly(load.ReadOnly);
  // The handler holds e by reference, which is why CloseTab disconnects the control before the
  // entry is removed.
  connect(m, &QsciScintilla::modificationChanged, this, [this, &e](bool modified) {
    e.Modified = modified;
    UpdateStatus();
  });
  // The wait message lasts while the file loads; a message shown before it comes back.
  if (lastMsg_ == BytesText(wait)) {
    if (earlierShown)
      StatusMsgText(earlierMsg, earlierCode);
    else
      FlashPanelTimerTimer();
  }
  RefreshVisibility();
  UpdateStatus();
  // Must stay last: the check may close pages, this one included, and needs the page complete and
  // in front to jump to an error.
  if (e.Kind == fkModel) TranslatorOutputCheck(e);
}

bool TEditorForm::CloseTab(int i, bool ask) {
  // An index without a page counts as closed, so Close1Click may pass the -1 of an empty window.
  // False means that the page was kept.
  if (i < 0 || i >= TabCount()) return true;
  TEditorEntry& e = *Entry(i);
  // Saving is handed over as a function, so MayClose can run it if the answer calls for it. With
  // ask false, changes are dropped without a question.
  if (ask && !saves_.MayClose(e, [&] { return SaveEntry(e); })) return false;
  // Told while the entry still exists, as it is passed by reference.
  handOver_.PageClosed(e);
  // Kept apart from the entry, since e is gone after pages_.Remove but the control is still
  // needed.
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
  // The lexer is shared by the pages of a kind, so it is detached before the control goes.
  // deleteLater waits for the event loop.
  m->setLexer(nullptr);
  m->deleteLater();
  if (TabCount() == 0) {
    tabs_->setVisible(false);
    stack_->setCurrentWidget(startPage_);
    RefreshVisibility();
    UpdateStatus();
    return true;
  }
  // The page that moved into the gap comes to the front, or the new last one. Closing index 2 of
  // three pages selects 1; closing index 0 selects 0.
  int sel = std::min(i, TabCount() - 1);
  {
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(sel);
  }
  // Called directly, because the blocked tab bar reported no change.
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
  // The control reports the caret only when it moves, so a mere change of page has to fill the
  // panel itself.
  caretPanel_->setText(QString::asprintf("%4d:%4d", l + 1, c + 1));
  Entry(index)->Memo->setFocus();
}

void TEditorForm::Close1Click() { CloseTab(ActiveIndex(), true); }

void TEditorForm::CloseAll1Click() {
  // Goes from the last page to the first. A page that may not close ends the loop, and the ones
  // before it stay open.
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
  // Menus are found by object name; one that doesn't exist is passed over.
  for (const char* m : {"Options1", "Tools1", "Edit1", "Search1", "Print1"})
    if (auto* menu = findChild<QMenu*>(m)) menu->menuAction()->setVisible(shown);
  if (auto* a = MenuAction("Close1")) a->setVisible(shown);
  if (auto* a = MenuAction("Saveas1")) a->setVisible(shown);
  if (auto* a = MenuAction("CloseAll1")) a->setVisible(false);
  if (auto* a = MenuAction("Save1")) a->setVisible(false);
  if (statusPanel_) statusPanel_->setVisible(shown);
  TEditorEntry* e = ActiveEntry();
  const bool model = e && e->Kind == fkModel;
  // Narrows what the first loop set: these three need a model page in front, not just any page. It
  // has to come after that loop.
  for (const char* b : {"GlossButton", "SeeButton", "WarnButton"}) SetToolVisible(b, shown && model);
}

void TEditorForm::SetToolVisible(const std::string& name, bool visible) {
  // A name that is not in the map is ignored without a message.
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
  // The modified state comes from the entry, which NewTab's handler keeps in step with the
  // control.
  const bool sel = m->hasSelectedText(), ro = m->isReadOnly(), mod = e->Modified;
  ToolButton("CutButton")->setEnabled(sel && !ro);
  ToolButton("CopyButton")->setEnabled(sel);
  ToolButton("PasteButton")->setEnabled(!ro && !QApplication::clipboard()->text().isEmpty());
  ToolButton("SaveButton")->setEnabled(!ro && mod);
  ToolButton("UndoButton")->setEnabled(m->isUndoAvailable());
  QPalette pal = modifiedPanel_->palette();
  // Modified is tested before read-only, so a page that is both shows as modified.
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
  // This method runs at each change of text or selection; the tab bar is redrawn only when the
  // flag has really changed.
  if (mod != e->ModifiedShown) {
    e->ModifiedShown = mod;
    tabs_->update();
  }
  insertPanel_->setText(m->overwriteMode() ? " Overwrite" : " Insert");
}

bool TEditorForm::SaveEntry(TEditorEntry& e) {
  if (!saves_.Save(e, TextBytes(e.Memo->text()))) return false;
  // Only after a successful save. Clearing the control's mark makes it report the change, and
  // through NewTab's handler that clears e.Modified as well.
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
    // A name that AcceptChosenName turns down comes back empty, just like no choice at all.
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
  // Saved in this way, the page stays open as it is; only the other success goes on to reopen the
  // file.
  if (r == TSaveAsResult::SavedAsStream) return;
  // The tab takes the new name with the file reopened under it.
  const std::string saved = e->FileName;
  // No question is needed, as the text has just been saved.
  CloseTab(ActiveIndex(), false);
  OpenEditorFile(saved);
}

// ---------------------------------------------------------------------------
// Moving about a page

void TEditorForm::FindNext1Click() {
  flashTimer_.stop();
  FlashPanelTimerTimer();
  TEditorEntry* e = ActiveEntry();
  if (!e || Find.LastSearch.empty()) return;
  QsciScintilla* m = e->Memo;
  int line = 0, index = 0;
  m->getCursorPosition(&line, &index);
  // Kept for two uses: a failed search puts the caret back here, and the scrolling below compares
  // the match with it.
  const int startLine = line, startIndex = index;
  const QString sought = SearchText(Find.LastSearch);
  const QString sel = m->selectedText();
  // A selection that equals the sought text is taken for the last match, and the search starts
  // beyond it: from its end going forward, from its start going backward. With a match on columns
  // 4 to 6, a forward search goes on at column 6. Otherwise a caret at the near end could find the
  // same match again.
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
  // The control's own wrapping is off, so that the second search below can do it and say so in the
  // status panel.
  bool found = holdable && m->findFirst(sought, false, Find.CaseSensitive, Find.WholeWords, false,
                                        forward, line, index, false);
  if (!found && holdable && Settings.LoopSearch) {
    StatusMsg(forward ? "Resumed search at file start" : "Resumed search at file end", 1);
    if (forward)
      found = m->findFirst(sought, false, Find.CaseSensitive, Find.WholeWords, false, true, 0, 0, false);
    else
      found = m->findFirst(sought, false, Find.CaseSensitive, Find.WholeWords, false, false,
                           m->lines() - 1, static_cast<int>(MemoLineBytes(m, m->lines() - 1).size()), false);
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
  // Bookmarks count lines from 1 and carry the trimmed text of the line. The message appears only
  // if the entry took the bookmark.
  if (e->AddBookmark(n, Trim(MemoLineBytes(e->Memo, line)))) StatusMsg("Bookmarked line " + std::to_string(n), 1);
}

void TEditorForm::ListBookmarks() {
  TEditorEntry* e = ActiveEntry();
  if (!e) return;
  const std::vector<std::string> items = e->BookmarkItems();
  const std::string edit = e->BookmarkProposal();
  const QPoint at = caretPanel_->mapToGlobal(caretPanel_->rect().center());
  int line = 0;
  // Without a hook line stays 0 and nothing moves; a hook that returns 0 has the same effect.
  if (Peripherals.GoToLine) line = Peripherals.GoToLine(items, edit, at);
  if (line > 0) GoToLine(line);
}

}  // namespace kx
