/*
 * Find and Replace dialogs working on a Scintilla editor, and an editor control that turns away
 * text its encoding cannot hold. Opening a dialog attaches the memo and the store and fills the
 * boxes from the history. A button click asks MemoSource for the current page, reads the options
 * into flags, stores them, and searches through SearchFrom, which leaves the hit selected; the
 * later steps read that selection back. Replace All asks hit by hit and hands the rest to
 * ReplaceRest once no questions remain. Closing writes the histories back. Positions are
 * Scintilla's byte offsets, not character counts.
 */
#include "editor/findrepl_gui.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "foundations/bytetext_gui.h"
#include "foundations/msgsink.h"

namespace kx {
namespace {

constexpr int kFindHelp = 3434563;

QString U8(const std::string& s) { return SearchText(s); }
std::string FindreplS(const QString& q) { return SearchBytes(q); }

// The start is the lower end of the selection, whichever end the caret is on; CaretPos can
// therefore equal either of the two.
long SelStart(QsciScintilla* m) { return m->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART); }
long SelEnd(QsciScintilla* m) { return m->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND); }
long CaretPos(QsciScintilla* m) { return m->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
long TextLength(QsciScintilla* m) { return m->SendScintilla(QsciScintillaBase::SCI_GETLENGTH); }
// Both ends are set to pos, so an existing selection is dropped and the caret is scrolled into
// view.
void SetCaret(QsciScintilla* m, long pos) {
  m->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(pos), pos);
}
int LineOf(QsciScintilla* m, long pos) {
  return static_cast<int>(m->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
}

QFont DialogFont() {
  QFont f(QApplication::font("QMenu").family());
  f.setPointSize(9);
  return f;
}

QLabel* MessageLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName("MsgLabel");
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setStyleSheet("color: red");
  return l;
}

QComboBox* HistoryBox(QWidget* parent, const char* name) {
  auto* b = new QComboBox(parent);
  b->setObjectName(name);
  b->setEditable(true);
  // Completion is off so that a typed text is not extended from the history, and NoInsert leaves
  // it to PutOnTop to decide what enters the list.
  b->setCompleter(nullptr);
  b->setInsertPolicy(QComboBox::NoInsert);
  b->setMinimumWidth(260);
  return b;
}

}  // namespace

// ---- shared -------------------------------------------------------------------

TEdSearchDlgBase::TEdSearchDlgBase(QWidget* parent) : QDialog(parent) {
  // Not modal, so the text can be edited while the dialog stays open above it.
  setModal(false);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setFont(DialogFont());
  msg_ = MessageLabel(this);
}

bool TEdSearchDlgBase::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && OnActive) OnActive(true);
  if (e->type() == QEvent::WindowDeactivate && OnActive) OnActive(false);
  return QDialog::event(e);
}

// QDialog::closeEvent calls reject() on a visible dialog, so Closing can run twice for one close
// and must bear repeating.
void TEdSearchDlgBase::closeEvent(QCloseEvent* e) {
  Closing();
  if (OnActive) OnActive(false);
  QDialog::closeEvent(e);
}

// The dialog is hidden, not destroyed; its boxes and check marks are still there at the next Open.
void TEdSearchDlgBase::reject() {  // Escape and Close
  Closing();
  if (OnActive) OnActive(false);
  hide();
}

// The pointer is cleared so that a later click cannot reach a page that has gone. hide() sends no
// close event, so Closing does not run here.
void TEdSearchDlgBase::Detach() {
  memo_ = nullptr;
  hide();
}

void TEdSearchDlgBase::Attach(QsciScintilla* memo) {
  if (!memo) {
    Detach();
    return;
  }
  memo_ = memo;
}

// Keeps plain pointers to the memo and the store without owning them; both must live as long as
// the dialog may use them. A null store is allowed and switches off the remembering.
void TEdSearchDlgBase::Show(QsciScintilla* memo, uint32_t flags, TEdPersistent* store) {
  memo_ = memo;
  flags_ = flags;
  store_ = store;
  // The selection stays visible while the dialog has the focus.
  if (memo_) memo_->SendScintilla(QsciScintillaBase::SCI_HIDESELECTION, 0L);
  msg_->clear();
}

// Both fields are set before OnStore runs, so its receiver sees text and flags that belong
// together.
void TEdSearchDlgBase::Store(const std::string& text, uint32_t flags) {
  if (!store_) return;
  store_->SearchText = text;
  store_->SearchFlags = flags | kSearchAlways;
  if (OnStore) OnStore();
}

// An entry already in the list stays where it is and is not selected, which is why Open picks it
// explicitly afterwards. Case counts: "Abc" and "abc" are two entries.
void TEdSearchDlgBase::PutOnTop(QComboBox* box, const QString& text) {
  if (text.isEmpty() || box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0) return;
  box->insertItem(0, text);
  box->setCurrentIndex(0);
  box->setEditText(text);
}

// Counts from the top, where new entries are put, so the oldest ones drop out beyond kHistoryMax.
std::vector<std::string> TEdSearchDlgBase::ListOf(const QComboBox* box) {
  std::vector<std::string> out;
  for (int i = 0; i < box->count() && out.size() < kHistoryMax; ++i) out.push_back(FindreplS(box->itemText(i)));
  return out;
}

void TEdSearchDlgBase::Fill(QComboBox* box, const std::vector<std::string>& items) {
  box->clear();
  for (const auto& s : items) box->addItem(U8(s));
}

// Keeps a repeated search from finding the hit that is already selected. With "abc" selected at 10
// to 13, the anchor goes to 13 and the caret to 11, so a forward search starts at 11 and passes it
// by. A selection that is not the searched text is left alone. memo_ must not be null.
void TEdSearchDlgBase::SkipSelectedOccurrence(const QString& text, bool cs) {
  const QString sel = memo_->selectedText();
  if (sel.isEmpty() || text.isEmpty()) return;
  if (cs ? sel == text : sel.compare(text, Qt::CaseInsensitive) == 0) {
    const long s = SelStart(memo_) + 1;
    memo_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(SelEnd(memo_)), s);
  }
}

// A text the memo cannot hold cannot occur in it, so the search is refused at once. findFirst
// wants line and index, hence the conversion from the byte position. Its wrapping is turned off
// because FindClick resumes at the other end itself and says so.
bool TEdSearchDlgBase::SearchFrom(const QString& text, bool cs, bool ww, bool backwards, long pos) {
  if (!MemoCanHold(memo_, text)) return false;
  int line = 0, index = 0;
  memo_->lineIndexFromPosition(static_cast<int>(pos), &line, &index);
  return memo_->findFirst(text, false, cs, ww, false, !backwards, line, index, false);
}

// True means the replacement can go in and the caller may carry on; false comes with the reason
// already shown in the dialog.
bool TEdSearchDlgBase::RefuseUnstorable(const QString& replacement) {
  if (MemoCanHold(memo_, replacement)) return true;
  msg_->setText(CannotHoldMessage(replacement));
  return false;
}

QString SearchText(const std::string& kept) {
  // The length is passed along, so a zero byte inside the text does not cut it short.
  return QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

std::string SearchBytes(const QString& typed) {
  const QByteArray bytes = typed.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A UTF-8 memo takes any text; otherwise, and also without a memo, CanHoldText decides.
bool MemoCanHold(const QsciScintilla* memo, const QString& text) {
  return (memo && memo->isUtf8()) || CanHoldText(text);
}

namespace {

// Guards the ways text enters by hand: paste, keys, input methods and drops. Each refused text is
// reported by Fits and then swallowed, so the page never receives part of it. A read-only page
// skips the test and leaves the event to the base class.
class TPageMemo : public QsciScintilla {
 public:
  explicit TPageMemo(QWidget* parent) : QsciScintilla(parent) {}
  void paste() override {
    if (ClipboardFits()) QsciScintilla::paste();
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // The paste key is tested against the clipboard, other keys against the characters they would
    // type. Keys without text, such as the arrows, pass straight through.
    if (!isReadOnly() && ((e->matches(QKeySequence::Paste) && !ClipboardFits()) ||
                          (!e->text().isEmpty() && !Fits(e->text())))) {
      e->accept();
      return;
    }
    QsciScintilla::keyPressEvent(e);
  }
  void inputMethodEvent(QInputMethodEvent* e) override {
    // Only the committed text is tested; what is still being composed passes on to the control.
    if (!isReadOnly() && !Fits(e->commitString())) {
      e->accept();
      return;
    }
    QsciScintilla::inputMethodEvent(e);
  }
  // A drop of such a text is not taken, and says why as typing it would.
  void dropEvent(QDropEvent* e) override {
    const QMimeData* m = e->mimeData();
    if (!isReadOnly() && m && m->hasText() && !Fits(m->text())) {
      e->ignore();
      return;
    }
    QsciScintilla::dropEvent(e);
  }

 private:
  // Not a mere query: a refusal also tells the user, so call it once for each attempt.
  bool Fits(const QString& text) {
    if (MemoCanHold(this, text)) return true;
    RefuseText(this, text);
    return false;
  }
  bool ClipboardFits() {
    const QMimeData* m = QApplication::clipboard()->mimeData();
    // An empty clipboard, or one without text, counts as fitting, which leaves the decision to the
    // control's own paste.
    return isReadOnly() || !m || !m->hasText() || Fits(m->text());
  }
};

}  // namespace

QsciScintilla* NewPageMemo(QWidget* parent) { return new TPageMemo(parent); }

// ---- Find ---------------------------------------------------------------------

TEdFindDlg::TEdFindDlg(QWidget* parent, bool* loopSearch) : TEdSearchDlgBase(parent), loop_(loopSearch) {
  // loop_ points to a flag owned by the caller and may be null. Open reads it and ReadOptions
  // writes it, so it must outlive the dialog.
  setObjectName("EdFindDlg");
  setWindowTitle("Find");
  text_ = HistoryBox(this, "FindText");
  case_ = new QCheckBox("C&ase sensitive", this);
  whole_ = new QCheckBox("&Whole words", this);
  cont_ = new QCheckBox("C&ontinue search at file start [end]", this);
  auto* dir = new QGroupBox("Direction", this);
  fwd_ = new QRadioButton("F&orward", dir);
  back_ = new QRadioButton("&Back", dir);
  auto* dl = new QHBoxLayout(dir);
  dl->addWidget(fwd_);
  dl->addWidget(back_);
  find_ = new QPushButton("&Find", this);
  find_->setObjectName("FindBtn");
  // Enter in the text box presses this button.
  find_->setDefault(true);
  fromTop_ = new QPushButton("&Search Forward from Top", this);
  fromTop_->setObjectName("FromTopBtn");
  auto* close = new QPushButton("&Close", this);
  auto* help = new QPushButton("Help", this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Text to find:", this), 0, 0);
  grid->addWidget(text_, 0, 1, 1, 2);
  grid->addWidget(case_, 1, 0);
  grid->addWidget(whole_, 2, 0);
  grid->addWidget(cont_, 3, 0, 1, 2);
  grid->addWidget(dir, 1, 1, 2, 1);
  auto* buttons = new QVBoxLayout;
  for (auto* b : {find_, fromTop_, close, help}) buttons->addWidget(b);
  grid->addLayout(buttons, 1, 2, 3, 1);
  grid->addWidget(msg_, 4, 0, 1, 3);

  connect(find_, &QPushButton::clicked, this, [this] { FindClick(); });
  connect(fromTop_, &QPushButton::clicked, this, [this] { SearchFromTopClick(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(kFindHelp); });
  connect(text_, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
}

void TEdFindDlg::UpdateButtons() {
  const bool any = !text_->currentText().isEmpty();
  find_->setEnabled(any);
  fromTop_->setEnabled(any);
}

void TEdFindDlg::Open(const std::string& initial, uint32_t flags, TEdPersistent* store, QsciScintilla* memo) {
  Show(memo, flags, store);
  // Filling comes before PutOnTop because it clears the box. With no initial text, the topmost
  // history entry is what the box shows.
  Fill(text_, store ? store->ReadHistory(kFindHistory) : std::vector<std::string>{});
  const QString init = U8(initial);
  PutOnTop(text_, init);
  // PutOnTop does nothing for a text already in the list, so it is looked up and selected here;
  // otherwise the box would keep showing the top entry.
  if (!init.isEmpty()) {
    text_->setCurrentIndex(text_->findText(init, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    text_->setEditText(init);
  }
  case_->setChecked(flags & kSearchCase);
  whole_->setChecked(flags & kSearchWholeWords);
  (flags & kSearchBackwards ? back_ : fwd_)->setChecked(true);
  cont_->setChecked(loop_ && *loop_);
  // Called directly, since the signal does not fire when the text in the box has not changed.
  UpdateButtons();
  show();
  raise();
  text_->setFocus();
}

// Besides returning the flags it updates flags_ and the caller's loop flag, so calling it has
// lasting effects.
uint32_t TEdFindDlg::ReadOptions() {
  uint32_t f = 0;
  if (case_->isChecked()) f |= kSearchCase;
  if (whole_->isChecked()) f |= kSearchWholeWords;
  if (back_->isChecked()) f |= kSearchBackwards;
  if (loop_) *loop_ = cont_->isChecked();
  flags_ = f;
  return f;
}

void TEdFindDlg::FindClick() {
  if (MemoSource) memo_ = MemoSource();
  msg_->clear();
  const uint32_t f = ReadOptions();
  if (!memo_) return;
  const bool cs = f & kSearchCase, ww = f & kSearchWholeWords, back = f & kSearchBackwards;
  // Taken before SkipSelectedOccurrence moves the selection, because a failed search returns the
  // caret to this place.
  const long caret = CaretPos(memo_);
  const int caretLine = LineOf(memo_, caret);
  const QString text = text_->currentText();
  SkipSelectedOccurrence(text, cs);
  PutOnTop(text_, text);
  Store(FindreplS(text), f);
  if (text.isEmpty()) return;
  // Backwards the search begins at the selection's start, so the text just found lies behind it;
  // forwards it begins at the caret.
  bool found = SearchFrom(text, cs, ww, back, back ? SelStart(memo_) : CaretPos(memo_));
  // The second try starts from the far end and covers the whole text. Its message stays if
  // something is found and is replaced by the failure message if not.
  if (!found && cont_->isChecked()) {
    msg_->setText(back ? "Resumed search at file end" : "Resumed search at file start");
    const long pos = back ? TextLength(memo_) : 0;
    SetCaret(memo_, pos);
    found = SearchFrom(text, cs, ww, back, pos);
  }
  if (!found) {
    SetCaret(memo_, caret);
    msg_->setText("did not find: \"" + text + "\"");
    return;
  }
  const int hitLine = LineOf(memo_, SelStart(memo_));
  const int first = memo_->firstVisibleLine();
  const int onScreen = static_cast<int>(memo_->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
  // Keeps a few lines of context around the hit. With the first visible line at 100 and 40 lines
  // on screen, a hit at 137 or below moves the view to 103; going up, a hit at 102 or above moves
  // it to 97, but never under 0.
  if (hitLine > caretLine && hitLine >= first + onScreen - 3) memo_->setFirstVisibleLine(first + 3);
  if (hitLine < caretLine && hitLine <= first + 2) memo_->setFirstVisibleLine(std::max(0, first - 3));
}

void TEdFindDlg::SearchFromTopClick() {
  if (back_->isChecked()) fwd_->setChecked(true);
  // Putting the caret at 0 also drops the selection, so a hit at the very start of the text is not
  // skipped.
  if (memo_) SetCaret(memo_, 0);
  FindClick();
  // The pointer and the focus go to the Find button, so the next click or key press there
  // continues with the following hit.
  QCursor::setPos(find_->mapToGlobal(find_->rect().center()));
  find_->setFocus();
}

void TEdFindDlg::Closing() {
  // Text and options are kept even when no search was made, but a text that was merely typed is
  // not added to the history; PutOnTop does that during a search.
  Store(FindreplS(text_->currentText()), ReadOptions());
  if (store_) store_->WriteHistory(kFindHistory, ListOf(text_));
}

// ---- Replace ------------------------------------------------------------------

TEdReplDlg::TEdReplDlg(QWidget* parent) : TEdSearchDlgBase(parent) {
  setObjectName("EdReplDlg");
  setWindowTitle("Replace");
  find_ = HistoryBox(this, "FindText");
  repl_ = HistoryBox(this, "ReplaceText");
  case_ = new QCheckBox("&Case sensitive", this);
  whole_ = new QCheckBox("&Whole words", this);
  // This choice is not part of the search flags: Open does not set it, so it starts unchecked and
  // keeps its state while the dialog object lives.
  prompt_ = new QCheckBox("&Prompt on Replace", this);
  auto* dir = new QGroupBox("Direction", this);
  fwd_ = new QRadioButton("F&orward", dir);
  back_ = new QRadioButton("&Back", dir);
  auto* dl = new QHBoxLayout(dir);
  dl->addWidget(fwd_);
  dl->addWidget(back_);
  replace_ = new QPushButton("Replace", this);
  replace_->setObjectName("ReplaceBtn");
  replace_->setDefault(true);
  replaceAll_ = new QPushButton("Replace All", this);
  replaceAll_->setObjectName("ReplaceAllBtn");
  auto* close = new QPushButton("Close", this);
  auto* help = new QPushButton("Help", this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Text to find:", this), 0, 0);
  grid->addWidget(find_, 0, 1, 1, 2);
  grid->addWidget(new QLabel("Replace with:", this), 1, 0);
  grid->addWidget(repl_, 1, 1, 1, 2);
  grid->addWidget(case_, 2, 0);
  grid->addWidget(whole_, 3, 0);
  grid->addWidget(prompt_, 4, 0);
  grid->addWidget(dir, 2, 1, 2, 1);
  auto* buttons = new QVBoxLayout;
  for (auto* b : {replace_, replaceAll_, close, help}) buttons->addWidget(b);
  grid->addLayout(buttons, 2, 2, 3, 1);
  grid->addWidget(msg_, 5, 0, 1, 3);

  connect(replace_, &QPushButton::clicked, this, [this] { ReplaceClick(); });
  connect(replaceAll_, &QPushButton::clicked, this, [this] { ReplaceAllClick(); });
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(kFindHelp); });
  connect(find_, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
}

void TEdReplDlg::UpdateButtons() {
  // An empty replacement is allowed and deletes what is found, so the find text alone decides.
  const bool any = !find_->currentText().isEmpty();
  replace_->setEnabled(any);
  replaceAll_->setEnabled(any);
}

void TEdReplDlg::Open(const std::string& initial, uint32_t flags, TEdPersistent* store, QsciScintilla* memo) {
  Show(memo, flags, store);
  Fill(find_, store ? store->ReadHistory(kFindHistory) : std::vector<std::string>{});
  // The topmost earlier replacement shows up in its box; initial concerns the find text alone.
  Fill(repl_, store ? store->ReadHistory(kReplaceHistory) : std::vector<std::string>{});
  const QString init = U8(initial);
  if (!init.isEmpty()) {
    PutOnTop(find_, init);
    find_->setCurrentIndex(find_->findText(init, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    find_->setEditText(init);
  }
  case_->setChecked(flags & kSearchCase);
  whole_->setChecked(flags & kSearchWholeWords);
  (flags & kSearchBackwards ? back_ : fwd_)->setChecked(true);
  UpdateButtons();
  show();
  raise();
  find_->setFocus();
}

uint32_t TEdReplDlg::ReadOptions() {
  uint32_t f = 0;
  if (case_->isChecked()) f |= kSearchCase;
  if (whole_->isChecked()) f |= kSearchWholeWords;
  if (back_->isChecked()) f |= kSearchBackwards;
  flags_ = f;
  return f;
}

TReplAnswer TEdReplDlg::AskUser(const QString& f, const QString& r, bool withAll) {
  // Built by joining, never as a format: the texts may hold "%".
  const std::string text = "Replace this instance of \"" + FindreplS(f) + "\" with \"" + FindreplS(r) + "\" ?";
  // When Ask is set it answers in place of the message box.
  if (Ask) return Ask(text, withAll);
  QMessageBox::StandardButtons b = QMessageBox::Yes | QMessageBox::No;
  if (withAll) b |= QMessageBox::Cancel | QMessageBox::YesToAll;
  switch (QMessageBox::question(this, "Confirm", U8(text), b)) {
    case QMessageBox::Yes: return TReplAnswer::Yes;
    case QMessageBox::YesToAll: return TReplAnswer::All;
    case QMessageBox::Cancel: return TReplAnswer::Cancel;
    // An answer other than the three above leaves the occurrence unchanged.
    default: return TReplAnswer::No;
  }
}

void TEdReplDlg::ReplaceClick() {
  if (MemoSource) memo_ = MemoSource();
  const uint32_t f = ReadOptions();
  msg_->clear();
  const QString ft = find_->currentText(), rt = repl_->currentText();
  PutOnTop(find_, ft);
  PutOnTop(repl_, rt);
  if (!memo_ || ft.isEmpty()) return;
  const bool back = f & kSearchBackwards;
  Store(FindreplS(ft), f);
  if (!RefuseUnstorable(rt)) return;
  // Starting at the selection's start means that, going forward, an occurrence selected by Find is
  // found again and is the one replaced.
  if (!SearchFrom(ft, f & kSearchCase, f & kSearchWholeWords, back, SelStart(memo_))) {
    msg_->setText("Not found");
    return;
  }
  long s = SelStart(memo_), len = SelEnd(memo_) - s;
  if (!prompt_->isChecked() || AskUser(ft, rt, false) == TReplAnswer::Yes) {
    memo_->replace(rt);
    // The length switches to the new text so that the caret lands behind it: going forward, a hit
    // of 3 bytes at 20 replaced by 5 bytes leaves the caret at 25, while a declined one leaves it
    // at 23.
    len = static_cast<long>(TextBytes(rt).size());
  }
  SetCaret(memo_, back ? std::max(0L, s - len) : s + len);
}

// One round of the loop handles one occurrence while questions are asked. After "All", or without
// prompting, a forward run leaves the loop through ReplaceRest. Cancel ends the loop but keeps the
// replacements made so far.
void TEdReplDlg::ReplaceAllClick() {
  if (MemoSource) memo_ = MemoSource();
  const uint32_t f = ReadOptions();
  const bool cs = f & kSearchCase, ww = f & kSearchWholeWords, back = f & kSearchBackwards;
  const QString ft = find_->currentText(), rt = repl_->currentText();
  if (!memo_) return;
  SkipSelectedOccurrence(ft, cs);
  PutOnTop(find_, ft);
  PutOnTop(repl_, rt);
  // An empty text must stop here, since the loop relies on moving past a hit of some length.
  if (ft.isEmpty()) return;
  Store(FindreplS(ft), f);
  if (!RefuseUnstorable(rt)) return;
  long pos = 0;
  bool prompting = prompt_->isChecked();
  bool suspended = false;
  // Groups the changes so that one undo takes the whole run back. There is no return between here
  // and endUndoAction, and none may be added without closing the group.
  memo_->beginUndoAction();
  if (!prompting) {
    memo_->setUpdatesEnabled(false);
    suspended = true;
    prompt_->setEnabled(false);
  }
  int count = 0;
  for (;;) {
    Store(FindreplS(ft), f);
    // Once nothing is asked any more, the rest goes in one pass: one search
    // per occurrence, one change of the text.
    if (!prompting && !back && pos >= 0) {
      // Added to count, because some occurrences may already have been replaced one at a time.
      count += ReplaceRest(ft, rt, cs, ww, pos);
      break;
    }
    if (pos < 0 || !SearchFrom(ft, cs, ww, back, pos)) break;
    TReplAnswer a = prompting ? AskUser(ft, rt, true) : TReplAnswer::Yes;
    if (a == TReplAnswer::Cancel) break;
    // "All" also covers the occurrence being asked about: it is replaced below, and the next round
    // no longer prompts.
    if (a == TReplAnswer::All) {
      if (!suspended) memo_->setUpdatesEnabled(false);
      suspended = true;
      prompting = false;
    }
    if (a != TReplAnswer::No) {
      const long s = SelStart(memo_);
      memo_->replace(rt);
      // Selects the new text so that the length read below is the replacement's. Changing "ab" at
      // 10 to "abab" selects 10 to 14, and the search goes on at 14, so the inserted text is not
      // searched again. After "No" the old hit is still selected and pos becomes 12.
      memo_->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(s),
                           s + static_cast<long>(TextBytes(rt).size()));
      ++count;
    }
    const long s = SelStart(memo_), len = SelEnd(memo_) - s;
    pos = back ? s - len : s + len;
    SetCaret(memo_, std::max(0L, pos));
  }
  msg_->setText("Replaced " + QString::number(count));
  prompt_->setEnabled(true);
  if (suspended) memo_->setUpdatesEnabled(true);
  memo_->endUndoAction();
  memo_->update();
}

// Builds the new text for the stretch from the first hit to the end of the last one and swaps it
// in with a single change. Returns the number of replacements; 0 leaves the memo untouched. from
// must not be negative.
int TEdReplDlg::ReplaceRest(const QString& findText, const QString& replText, bool cs, bool ww,
                            long from) {
  if (!MemoCanHold(memo_, findText) || !MemoCanHold(memo_, replText)) return 0;
  const std::string find = TextBytes(findText), repl = TextBytes(replText);
  const long n = find.size(), len = TextLength(memo_);
  // The text as one block, unchanged until the single replacement below.
  const char* doc = static_cast<const char*>(
      memo_->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  if (!doc || n == 0) return 0;
  // Its destructor restores the cursor on every way out, including the early return when nothing
  // was found.
  struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  } busy;
  const std::array<char, 256> cls = WordClasses();
  auto classOf = [&cls](char c) { return cls[static_cast<unsigned char>(c)]; };
  std::string out;
  // out stands for the source bytes from first up to copied; first stays -1 until there is a hit.
  long first = -1, copied = 0;
  int count = 0;
  // A whole word as the control judges one: a word or punctuation character
  // of a class other than its neighbour's at either end (the start and end of
  // the text count as boundaries). Replacing one at a time, the text before an
  // occurrence that directly follows the last one is that replacement.
  auto wordAt = [&](long hit) {
    // Example with letters as word characters and '-' as punctuation: replacing "a-" by "x" in
    // "a-a-", the second hit directly follows the first, so its neighbour is the new 'x'. That is
    // of the same class as 'a', so it is refused and the result is "xa-". With an empty
    // replacement and nothing kept before it, the neighbour is the byte before first, if there is
    // one.
    const bool adjacent = count > 0 && hit == copied;
    const bool hasPrev = adjacent ? !out.empty() || first > 0 : hit > 0;
    if (hasPrev) {
      const char prev = !adjacent ? doc[hit - 1] : !out.empty() ? out.back() : doc[first - 1];
      const char c = classOf(doc[hit]);
      if ((c != 'w' && c != 'p') || c == classOf(prev)) return false;
    }
    if (hit + n < len) {
      const char c = classOf(doc[hit + n - 1]);
      if ((c != 'w' && c != 'p') || c == classOf(doc[hit + n])) return false;
    }
    return true;
  };
  // The next occurrence from p: exact bytes are found directly; matching
  // without regard to case is the control's own.
  const std::string_view text(doc, static_cast<std::size_t>(len));
  // Zero flags mean no regard to case and no whole-word test; wordAt makes that test for both
  // kinds of search.
  memo_->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0L);
  auto next = [&](long p) -> long {
    if (cs) {
      const auto h = text.find(std::string_view(find.data(), static_cast<std::size_t>(n)),
                               static_cast<std::size_t>(p));
      return h == std::string_view::npos ? -1 : static_cast<long>(h);
    }
    memo_->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, static_cast<unsigned long>(p));
    memo_->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, static_cast<unsigned long>(len));
    return memo_->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                static_cast<uintptr_t>(n), find.data());
  };
  for (long p = from; p + n <= len;) {
    const long hit = next(p);
    if (hit < 0) break;
    if (ww && !wordAt(hit)) {
      // Moves on by one byte instead of n, because an acceptable occurrence may overlap the
      // refused one.
      p = hit + 1;
      continue;
    }
    // For the first hit copied equals hit, so the append adds nothing. With "one" to "1" in "one
    // two one", out becomes "1", then "1 two 1"; first is 0 and copied 11, and 7 bytes replace 11.
    if (first < 0) first = copied = hit;
    out.append(doc + copied, static_cast<std::size_t>(hit - copied));
    out.append(repl.data(), static_cast<std::size_t>(repl.size()));
    copied = hit + n;
    p = copied;
    ++count;
  }
  if (count == 0) return 0;
  // From here the text changes, and doc and the view on it must not be read any more.
  memo_->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, static_cast<unsigned long>(first));
  memo_->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, static_cast<unsigned long>(copied));
  memo_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(out.size()),
                       out.data());
  SetCaret(memo_, first + static_cast<long>(out.size()));
  return count;
}

std::array<char, 256> TEdReplDlg::WordClasses() const {
  // The control's own classes: word, blank and punctuation characters; line
  // ends (and anything unlisted) form a class of their own.
  std::array<char, 256> cls;
  cls.fill('n');
  const std::pair<unsigned int, char> lists[] = {{QsciScintillaBase::SCI_GETWORDCHARS, 'w'},
                                                 {QsciScintillaBase::SCI_GETWHITESPACECHARS, 's'},
                                                 {QsciScintillaBase::SCI_GETPUNCTUATIONCHARS, 'p'}};
  // The lists are applied in turn, so a character found in two of them takes the class of the
  // later one.
  for (auto [msg, c] : lists) {
    // The first call, without a buffer, returns the length; the second fills the buffer, which has
    // one byte more for the closing zero.
    const long n = memo_->SendScintilla(msg, 0UL, static_cast<void*>(nullptr));
    std::string chars(static_cast<std::size_t>(std::max(0L, n)) + 1, '\0');
    memo_->SendScintilla(msg, 0UL, static_cast<void*>(chars.data()));
    chars.pop_back();  // the closing zero
    for (char ch : chars) cls[static_cast<unsigned char>(ch)] = c;
  }
  return cls;
}

// Both dialogs share the find history, so what was searched for here is offered in Find as well.
// Unlike there, text and flags are not stored at closing; the two replace actions have done that.
void TEdReplDlg::Closing() {
  if (store_) {
    store_->WriteHistory(kFindHistory, ListOf(find_));
    store_->WriteHistory(kReplaceHistory, ListOf(repl_));
  }
}

}  // namespace kx
