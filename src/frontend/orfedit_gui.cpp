/*
 * Shows one text file in a modal window, with find, replace and Save As. ShowTextEditor fills in
 * the window's settings, opens the file and hands back the name held at the end. OpenFile notes
 * the file's line-end style, and SaveFile writes with the same style under the name the user
 * picks. Leaving goes through reject, where MayLeave first asks about unsaved edits. The find
 * dialog lives as long as the window, so RunFindReplace reads its fields afresh on every search,
 * including Search again.
 */
#include "frontend/orfedit_gui.h"
#include "foundations/txtfile.h"
#include "foundations/helpwin_gui.h"
#include "foundations/savename_gui.h"
#include "platform/userfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "foundations/bytetext_gui.h"
#include "foundations/formfont_gui.h"
#include "foundations/msgsink.h"
#include "foundations/msgsink_gui.h"
#include "frontend/orfedit.h"
#include "foundations/menukeys_gui.h"
#include "platform/pathname_gui.h"
#include "foundations/screenfit_gui.h"

namespace kx {

namespace {

QString OrfeditLatin1(const std::string& s) {
  return BytesText(s);
}
std::string OrfeditToLatin1(const QString& s) { return TextBytes(s); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// --- find dialog ------------------------------------------------------------------

TSrchDlg1::TSrchDlg1(QWidget* parent) : QDialog(parent) {
  auto* grid = new QGridLayout;
  FindEdit = new QLineEdit(this);
  ReplaceEdit = new QLineEdit(this);
  // The search compares the characters as typed; a replacement goes into the
  // file's bytes, where such a character would become "?".
  GuardByteText(ReplaceEdit);
  auto* findLabel = new QLabel(QStringLiteral("Find:"), this);
  findLabel->setBuddy(FindEdit);
  ReplaceLabel = new QLabel(QStringLiteral("Replace with:"), this);
  ReplaceLabel->setBuddy(ReplaceEdit);
  grid->addWidget(findLabel, 0, 0);
  grid->addWidget(FindEdit, 0, 1);
  grid->addWidget(ReplaceLabel, 1, 0);
  grid->addWidget(ReplaceEdit, 1, 1);

  MatchCase = new QCheckBox(QStringLiteral("Match case"), this);
  WholeWord = new QCheckBox(QStringLiteral("Whole word"), this);
  PromptOnReplace = new QCheckBox(QStringLiteral("Prompt on replace"), this);
  PromptOnReplace->setChecked(true);
  ReplaceAll = new QCheckBox(QStringLiteral("Replace all"), this);
  ReplaceAll->setChecked(true);
  auto* checks = new QVBoxLayout;
  checks->addWidget(MatchCase);
  checks->addWidget(WholeWord);
  checks->addWidget(PromptOnReplace);
  checks->addWidget(ReplaceAll);

  auto* dir = new QGroupBox(QStringLiteral("Direction"), this);
  Up = new QRadioButton(QStringLiteral("Up"), dir);
  Down = new QRadioButton(QStringLiteral("Down"), dir);
  Down->setChecked(true);
  auto* dl = new QVBoxLayout(dir);
  dl->addWidget(Up);
  dl->addWidget(Down);

  auto* mid = new QHBoxLayout;
  mid->addLayout(checks);
  mid->addWidget(dir);

  OKBtn = new QPushButton(QStringLiteral("Search"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addLayout(mid);
  lay->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// --- editor window ----------------------------------------------------------------

TOrfEditDlg::TOrfEditDlg(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowStaysOnTopHint), Finder(new TSrchDlg1(this)) {
  setSizeGripEnabled(true);
  Menu = new QMenuBar(this);
  Back1 = Menu->addAction(QStringLiteral("&Back to Morlane"));
  Save1 = Menu->addAction(QStringLiteral("Save &As"));
  Edit1 = Menu->addMenu(QStringLiteral("&Edit"));
  Undo1 = Edit1->addAction(QStringLiteral("&Undo"));
  Undo1->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
  Redo1 = Edit1->addAction(QStringLiteral("&Redo"));
  EditSep = Edit1->addSeparator();
  Cut1 = Edit1->addAction(QStringLiteral("Cu&t"));
  Cut1->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
  Copy1 = Edit1->addAction(QStringLiteral("&Copy"));
  Copy1->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
  Paste1 = Edit1->addAction(QStringLiteral("&Paste"));
  Paste1->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
  Search1 = Menu->addMenu(QStringLiteral("&Search"));
  Find2 = Search1->addAction(QStringLiteral("&Find..."));
  Find2->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
  Replace1 = Search1->addAction(QStringLiteral("&Replace..."));
  Replace1->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
  Repeatsearch1 = Search1->addAction(QStringLiteral("Search &again"));
  Repeatsearch1->setShortcut(QKeySequence(Qt::Key_F3));
  // Stays off until a search was confirmed in the find dialog, since repeating needs its fields.
  Repeatsearch1->setEnabled(false);
  Help1 = Menu->addMenu(QStringLiteral("&Help"));
  EditHelp = Help1->addAction(QStringLiteral("&Editing"));
  FileHelp = Help1->addAction(QStringLiteral("This &File"));
  // The shortcuts work while the text has the focus, menus closed.
  for (QAction* a : {Undo1, Cut1, Copy1, Paste1, Find2, Replace1, Repeatsearch1})
    addAction(a);

  Editor = new TByteTextEdit(this);
  QFont fixed(QStringLiteral("Fixedsys"));
  fixed.setStyleHint(QFont::TypeWriter);
  fixed.setPointSize(10);
  fixed = FixedPitchFont(fixed);
  Editor->setFont(fixed);
  // A tab spans eight columns, measured in the final font, so this must follow the FixedPitchFont
  // call.
  Editor->setTabStopDistance(8 * QFontMetricsF(fixed).horizontalAdvance(QLatin1Char(' ')));
  // Unwrapped lines keep one scroll step per text line, which the scrolling sum in RunFindReplace
  // relies on.
  Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  Editor->setWordWrapMode(QTextOption::NoWrap);
  Editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Editor->setTabChangesFocus(false);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  HintPanel = new QLabel(this);
  Modified = new QLabel(this);
  LineNumber = new QLabel(this);
  status->addWidget(HintPanel, 1);
  status->addPermanentWidget(Modified);
  status->addPermanentWidget(LineNumber);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->setMenuBar(Menu);
  lay->addWidget(Editor);
  lay->addWidget(status);

  connect(Back1, &QAction::triggered, this, &TOrfEditDlg::Back1Click);
  connect(Save1, &QAction::triggered, this, &TOrfEditDlg::Save1Click);
  connect(Edit1, &QMenu::aboutToShow, this, &TOrfEditDlg::Edit1Click);
  KeepMenuShortcutsCurrent(this);
  connect(Undo1, &QAction::triggered, this, [this] {
    if (Editor->document()->isUndoAvailable()) Editor->undo();
  });
  connect(Redo1, &QAction::triggered, this, [this] {
    if (Editor->document()->isRedoAvailable()) Editor->redo();
  });
  connect(Cut1, &QAction::triggered, Editor, &QPlainTextEdit::cut);
  connect(Copy1, &QAction::triggered, Editor, &QPlainTextEdit::copy);
  connect(Paste1, &QAction::triggered, Editor, &QPlainTextEdit::paste);
  connect(Find2, &QAction::triggered, this, [this] { ShowFindDialog(true); });
  connect(Replace1, &QAction::triggered, this, [this] { ShowFindDialog(false); });
  connect(Repeatsearch1, &QAction::triggered, this, &TOrfEditDlg::RunFindReplace);
  connect(EditHelp, &QAction::triggered, this, [this] { ShowHelpContext(EditHelpContext); });
  connect(FileHelp, &QAction::triggered, this, [this] { ShowHelpContext(FileHelpContext); });
  AddHelpKey(this, [this] { ShowHelpContext(EditHelpContext); });
  connect(Editor, &QPlainTextEdit::cursorPositionChanged, this, &TOrfEditDlg::EditorShowStatus);
  connect(Editor, &QPlainTextEdit::modificationChanged, this, &TOrfEditDlg::EditorShowStatus);

  // With SaveFolder set, the dialog opens there and only the bare name is proposed: "data/a.txt"
  // is offered as "a.txt". With none, it opens in the proposed name's own folder.
  AskSaveName = [this](const std::string& proposed, std::string& chosen) {
    QFileDialog d(this, QStringLiteral("Save As"),
                  DialogFolder(SaveFolder.empty() ? FolderOf(proposed) : SaveFolder),
                  QStringLiteral("All files (*)"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
    ProposeFileName(d, SaveFolder.empty() ? proposed : QStringToPath(QFileInfo(PathToQString(proposed)).fileName()));
    chosen = ExecSaveDialog(d);
    return !chosen.empty();
  };
  AskReplace = [this](const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), PathToQString(question),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll,
                    this);
    KeepAboveLikeOwner(&box, this);
    // Enter answers No, so a hasty key press changes nothing; Escape or closing the box ends in
    // the default branch and counts as Cancel.
    box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
      case QMessageBox::Yes: return TReplaceAnswer::Yes;
      case QMessageBox::No: return TReplaceAnswer::No;
      case QMessageBox::YesToAll: return TReplaceAnswer::All;
      default: return TReplaceAnswer::Cancel;
    }
  };
}

bool TOrfEditDlg::OpenFile(const std::string& fileName, bool editable) {
  // A file there whose name differs only in letter case is the file meant:
  // shown as it is, never an empty page saved over it.
  fileName_ = UserFileName(fileName);
  std::string text;
  std::string err;
  const bool ok = LoadEditorText(fileName_, text, err, &crLf_);
  // A failed read gives an empty page that still carries the file's name; the reason is shown
  // below and the caller gets false.
  Editor->setPlainText(ok ? OrfeditLatin1(text) : QString());
  Editor->document()->setModified(false);
  Editor->setReadOnly(!editable);
  // Plain read-only mode allows selecting by mouse only; the second flag adds selecting by keys,
  // and leaving out the editing flag keeps the text unchangeable.
  if (!editable)
    Editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  if (!ok) ShowMsg(MsgKind::Error, WithoutRoutineTrace(err));
  SetCaption();
  return ok;
}

void TOrfEditDlg::SetCaption() {
  setWindowTitle(PathToQString(CaptionPrefix + ": " + fileName_));
}

void TOrfEditDlg::Back1Click() { close(); }

void TOrfEditDlg::Save1Click() {
  SaveFile();
  SetCaption();
}

// Loops until a save succeeds or the user cancels. A name refused by ConfirmSaveTo brings the
// dialog back at the previous proposal, while a name whose write failed becomes the new proposal.
// fileName_ changes only after a successful write, so a cancel leaves the window's name and
// modified mark as they were.
bool TOrfEditDlg::SaveFile() {
  std::string chosen, start = fileName_;
  for (;;) {
    if (!AskSaveName || !AskSaveName(start, chosen) || chosen.empty()) return false;
    if (ConfirmSaveTo && !ConfirmSaveTo(chosen)) continue;
    std::string err;
    if (SaveEditorText(chosen, OrfeditToLatin1(EditorText(Editor)), err, crLf_)) break;
    // The reason told, the dialog comes back at the name that failed.
    ShowMsg(MsgKind::Error, err);
    start = chosen;
  }
  fileName_ = chosen;
  // MayLeave looks at this mark, so clearing it lets the window close without a question.
  Editor->document()->setModified(false);
  return true;
}

// Runs as the Edit menu opens, so that its items match the selection, undo history and clipboard
// of that moment; the clipboard can also change from other programs.
void TOrfEditDlg::Edit1Click() {
  const bool selected = Editor->textCursor().hasSelection();
  Undo1->setEnabled(Editor->document()->isUndoAvailable());
  Redo1->setEnabled(Editor->document()->isRedoAvailable());
  Copy1->setEnabled(selected);
  Cut1->setEnabled(selected);
  const QMimeData* m = QApplication::clipboard()->mimeData();
  Paste1->setEnabled(m != nullptr && m->hasText());
}

// Caret moves and changes of the modified mark both lead here, so one place keeps the panels in
// step. Qt counts blocks and columns from 0 and they are shown from 1: the start of the text reads
// "1:1".
void TOrfEditDlg::EditorShowStatus() {
  const QTextCursor c = Editor->textCursor();
  LineNumber->setText(QString::number(c.blockNumber() + 1) + QLatin1Char(':') +
                      QString::number(c.positionInBlock() + 1));
  if (Editor->document()->isModified())
    Modified->setText(QStringLiteral("Modified"));
  else if (Editor->isReadOnly())
    Modified->setText(QStringLiteral("Read Only"));
  else
    Modified->clear();
}

// Yes lets the window go only if SaveFile succeeds, No drops the edits, and any other answer keeps
// the window. An unmodified text leaves without a question.
bool TOrfEditDlg::MayLeave() {
  if (!Editor->document()->isModified()) return true;
  // Escape answers Cancel: the window and its text stay.
  const unsigned answer = AskMsg(MsgKind::Confirmation, "Save Changes?", kMbYes | kMbNo | kMbCancel);
  if (answer == kMbYes) return SaveFile();  // a cancelled or failed save keeps the window and its text
  return answer == kMbNo;
}

// Escape, the close button and "Back to Morlane" all end here.
void TOrfEditDlg::reject() {
  if (MayLeave()) QDialog::reject();
}

void TOrfEditDlg::closeEvent(QCloseEvent* e) {
  // QDialog turns a close into reject(), which asks; a refused close keeps
  // the window shown.
  QDialog::closeEvent(e);
}

// One dialog serves both searching and replacing, with the replace fields hidden for a plain
// search. FindMode is stored because Search again calls RunFindReplace without coming through
// here. The result tells whether the dialog was confirmed, not whether anything was found.
bool TOrfEditDlg::ShowFindDialog(bool findMode) {
  FindMode = findMode;
  const bool replacing = !findMode;
  Finder->ReplaceLabel->setVisible(replacing);
  Finder->ReplaceEdit->setVisible(replacing);
  Finder->PromptOnReplace->setVisible(replacing);
  Finder->ReplaceAll->setVisible(replacing);
  Finder->setWindowTitle(findMode ? QStringLiteral("Find") : QStringLiteral("Replace"));
  Finder->adjustSize();
  Finder->FindEdit->setFocus();
  Finder->FindEdit->selectAll();
  if (Finder->exec() == QDialog::Accepted) {
    Repeatsearch1->setEnabled(true);
    RunFindReplace();
    return true;
  }
  // Cancelling also turns Search again off, even after an earlier successful search, until a
  // search is confirmed again.
  Repeatsearch1->setEnabled(false);
  return false;
}

// Each pass finds one match from the caret onward, or backward with Up, and Qt moves the selection
// onto it. A plain search ends after the first match; a replace run handles it and goes on while
// Replace all is ticked. The search stops at the end of the text without wrapping round, so text
// behind the starting point is left alone.
void TOrfEditDlg::RunFindReplace() {
  const QString sought = Finder->FindEdit->text();
  QTextDocument::FindFlags flags;
  const bool backward = Finder->Up->isChecked();
  if (backward) flags |= QTextDocument::FindBackward;
  if (Finder->MatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  if (Finder->WholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
  // On a read-only text even a Replace request only searches.
  const bool replacing = !FindMode && !Editor->isReadOnly();
  QScrollBar* vbar = Editor->verticalScrollBar();

  for (int pass = 1;; ++pass) {
    const int topBefore = vbar->value();
    if (sought.isEmpty() || !Editor->find(sought, flags)) {
      // Later passes end silently: no further match then just means that the run is complete.
      if (pass == 1)
        // Quoted as typed: a message holds the system's bytes, as names do.
        ShowMsg(MsgKind::Information, "Could not find \"" + QStringToPath(sought) + "\".");
      return;
    }
    const int top = vbar->value();
    const int matchLine = Editor->textCursor().blockNumber();
    if (top != topBefore && matchLine - top >= 10) vbar->setValue(top + 5);
    if (!replacing) return;

    bool replace = true;
    bool stop = false;
    if (Finder->PromptOnReplace->isChecked()) {
      // A missing AskReplace counts as Cancel, so nothing is replaced unasked.
      switch (AskReplace ? AskReplace("Replace this instance?") : TReplaceAnswer::Cancel) {
        case TReplaceAnswer::Yes: break;
        case TReplaceAnswer::No: replace = false; break;
        case TReplaceAnswer::Cancel: replace = false; stop = true; break;
        // Unticking the box itself silences the question for the remaining passes and for later
        // runs, until the user ticks it again.
        case TReplaceAnswer::All: Finder->PromptOnReplace->setChecked(false); break;
      }
    }
    if (replace) {
      QTextCursor c = Editor->textCursor();
      const int start = c.selectionStart();
      // insertText replaces the selected match and leaves the caret behind the new text. Replacing
      // "a" by "aa" forward in "a a" thus finds the "a" now at position 3 next, not the ones just
      // inserted.
      c.insertText(Finder->ReplaceEdit->text());
      // The next pass goes on beyond the replacement in the search's direction,
      // so that a replacement holding the text is never found again.
      if (backward) c.setPosition(start);
      Editor->setTextCursor(c);
    }
    if (stop || !Finder->ReplaceAll->isChecked()) return;
  }
}

// --- the entry ------------------------------------------------------------------------

void ShowTextEditor(QWidget* owner, std::string& fileName, const std::string& captionPrefix,
                    const std::string& backCaption, int left, int top, int width, int height,
                    int fileHelpContext, int editHelpContext, bool editable,
                    const std::string& saveFolder,
                    const std::function<bool(const std::string&)>& confirmSaveTo) {
  TOrfEditDlg dlg(owner);
  dlg.SaveFolder = saveFolder;
  dlg.ConfirmSaveTo = confirmSaveTo;
  dlg.Back1->setText(OrfeditLatin1(backCaption));
  PlaceOnScreen(&dlg, QRect(left, top, width, height));
  dlg.CaptionPrefix = captionPrefix;
  dlg.FileHelpContext = fileHelpContext;
  dlg.EditHelpContext = editHelpContext;
  // The caption prefix must be in place by now, as OpenFile builds the window title. The result is
  // not needed: a failed read was already reported, and the window opens on an empty page.
  dlg.OpenFile(fileName, editable);

  // A context of 0 means no help on that subject: both 0 hide the whole menu, otherwise just the
  // item without a topic goes.
  if (fileHelpContext == 0 && editHelpContext == 0) {
    dlg.Help1->menuAction()->setVisible(false);
  } else {
    dlg.EditHelp->setVisible(editHelpContext != 0);
    dlg.FileHelp->setVisible(fileHelpContext != 0);
  }
  // A read-only text keeps Find, Search again and Copy; the actions that would change or save it
  // go away.
  if (!editable) {
    for (QAction* a : {dlg.Cut1, dlg.Paste1, dlg.Undo1, dlg.Redo1, dlg.Replace1, dlg.Save1,
                       dlg.EditSep}) {
      a->setVisible(false);
      a->setEnabled(false);
    }
  }
  dlg.HintPanel->clear();
  dlg.Modified->setText(editable ? QString() : QStringLiteral("Read only"));
  dlg.setModal(true);
  dlg.exec();
  // The name comes back in any case: Save As may have changed it, and OpenFile may already have
  // taken up the name in other letters.
  fileName = dlg.FileName();
}

}  // namespace kx
