// The editor's modeless Find and Replace dialogs over the active page's text,
// with histories and options shared through TEdPersistent.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string>

#include "editor/edpersist.h"

class QsciScintilla;
class QComboBox;
class QCheckBox;
class QRadioButton;
class QLabel;
class QPushButton;

namespace kx {

// Whether the text control holds every character of a text as itself: a file
// shown as Latin-1 has no character beyond U+00FF.
bool MemoCanHold(const QsciScintilla* memo, const QString& text);
// Search and replacement texts are no file's text: they are kept as typed
// (UTF-8), whatever the file can hold, so that a character outside it
// matches nothing instead of turning into another one.
QString SearchText(const std::string& kept);
std::string SearchBytes(const QString& typed);
// A page's text control that refuses, with a message, a typed, pasted or
// dropped character the file's bytes cannot hold (never shown as "?").
QsciScintilla* NewPageMemo(QWidget* parent);

// Answers of the replace question.
enum class TReplAnswer { Yes, No, Cancel, All };

class TEdSearchDlgBase : public QDialog {
  Q_OBJECT
 public:
  explicit TEdSearchDlgBase(QWidget* parent);
  // Called with true when the dialog becomes the active window, false when it
  // stops being it (the editor disables its clipboard commands meanwhile).
  std::function<void(bool active)> OnActive;
  // Called whenever SearchText and SearchFlags were stored.
  std::function<void()> OnStore;
  QLabel* MessageLine() const { return msg_; }
  void Detach();  // the page went away
  void Attach(QsciScintilla* memo);  // another page became active
  // The active page's text, asked before each search (none: the one given).
  std::function<QsciScintilla*()> MemoSource;
  QsciScintilla* Memo() const { return memo_; }

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  virtual void Closing() = 0;
  void Show(QsciScintilla* memo, uint32_t flags, TEdPersistent* store);
  void Store(const std::string& text, uint32_t flags);
  static void PutOnTop(QComboBox* box, const QString& text);
  static std::vector<std::string> ListOf(const QComboBox* box);
  static void Fill(QComboBox* box, const std::vector<std::string>& items);
  // Moves the selection start one on when the selection is the text itself.
  void SkipSelectedOccurrence(const QString& text, bool caseSensitive);
  // Nothing matches a text that the control cannot hold.
  bool SearchFrom(const QString& text, bool cs, bool ww, bool backwards, long pos);
  // False, with the message shown, when the file cannot hold the replacement.
  bool RefuseUnstorable(const QString& replacement);

  QsciScintilla* memo_ = nullptr;
  TEdPersistent* store_ = nullptr;
  uint32_t flags_ = kSearchAlways;
  QLabel* msg_ = nullptr;
};

class TEdFindDlg : public TEdSearchDlgBase {
  Q_OBJECT
 public:
  // The continue option lives with the editor settings ("LoopSearch").
  TEdFindDlg(QWidget* parent, bool* loopSearch);
  void Open(const std::string& initial, uint32_t flags, TEdPersistent* store, QsciScintilla* memo);
  void FindClick();
  void SearchFromTopClick();
  QComboBox* TextBox() const { return text_; }
  QCheckBox* CaseBox() const { return case_; }
  QCheckBox* WholeBox() const { return whole_; }
  QCheckBox* ContinueBox() const { return cont_; }
  QRadioButton* BackButton() const { return back_; }
  QRadioButton* ForwardButton() const { return fwd_; }
  QPushButton* FindButton() const { return find_; }

 protected:
  void Closing() override;

 private:
  uint32_t ReadOptions();
  void UpdateButtons();
  QComboBox* text_;
  QCheckBox *case_, *whole_, *cont_;
  QRadioButton *fwd_, *back_;
  QPushButton *find_, *fromTop_;
  bool* loop_;
};

class TEdReplDlg : public TEdSearchDlgBase {
  Q_OBJECT
 public:
  explicit TEdReplDlg(QWidget* parent);
  void Open(const std::string& initial, uint32_t flags, TEdPersistent* store, QsciScintilla* memo);
  void ReplaceClick();
  void ReplaceAllClick();
  // The question before a replacement; withAll asks Yes, No, Cancel and All.
  std::function<TReplAnswer(const std::string& text, bool withAll)> Ask;
  QComboBox* FindBox() const { return find_; }
  QComboBox* ReplaceBox() const { return repl_; }
  QCheckBox* CaseBox() const { return case_; }
  QCheckBox* WholeBox() const { return whole_; }
  QCheckBox* PromptBox() const { return prompt_; }
  QRadioButton* ForwardButton() const { return fwd_; }
  QRadioButton* BackButton() const { return back_; }

 protected:
  void Closing() override;

 private:
  uint32_t ReadOptions();
  void UpdateButtons();
  TReplAnswer AskUser(const QString& f, const QString& r, bool withAll);
  // Replaces every occurrence from a position on without asking, in one
  // change of the text; the caret ends after the last replacement. Returns
  // the count.
  int ReplaceRest(const QString& findText, const QString& replText, bool cs, bool ww, long from);
  // The text control's class of each character for whole-word matching.
  std::array<char, 256> WordClasses() const;
  QComboBox *find_, *repl_;
  QCheckBox *case_, *whole_, *prompt_;
  QRadioButton *fwd_, *back_;
  QPushButton *replace_, *replaceAll_;
};

}  // namespace kx
