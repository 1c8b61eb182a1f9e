// The editor window's smaller commands and dialogs, attached to a
// TEditorForm: case changes, the blank-line clean-up, bold styles, the Options
// menu, user buttons, the command prompt, help entries, tab captions, find
// and replace, the small windows, hints of the day, the gloss hint and the
// colouring of variables for the analysis window.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editor/edpersist.h"

class QsciScintilla;
class QAction;

namespace kx {

class TEditorForm;
class TEdFindDlg;
class TEdReplDlg;
class TGlossHintWindow;
class TTransparentButton;
class IniFile;

class TEditorTools : public QObject {
  Q_OBJECT
 public:
  explicit TEditorTools(TEditorForm* form);
  static TEditorTools* Of(const TEditorForm* form);

  void Uppercaseselection1Click();
  void Lowercaseselection1Click();
  void CamelCapsSelection1Click();
  void Removedoubleblanklines1Click();
  void AllBold1Click();
  void Options1Click();  // the menu opens
  void Switchoffreadonly1Click();
  void ShowHideToolbars1Click();
  void ShowHideUsrBtnsClick();
  // Button 1..3: the right button configures, any other runs.
  void UserButtonMouseDown(int n, Qt::MouseButton button);
  void DOSbox1Click();
  void Find1Click();
  void Replace1Click();
  // Called by the analysis window: recolour names through the word script.
  void AddNewColors(const std::string& currentScript, const std::string& newScript,
                    const std::vector<std::string>& wordLines);
  void CloseFromAnalysis();
  void HintTimerTimer();
  // The user buttons' settings with the editor's settings file.
  void DoIni(IniFile& ini, bool write);
  void RefreshUserButtons();

  TEdPersistent Persistent;
  TEdFindDlg* FindDlg() const { return find_; }
  TEdReplDlg* ReplDlg() const { return repl_; }
  TGlossHintWindow* GlossHint() const { return hint_; }
  TTransparentButton* UserButton(int n) const { return userBtns_[static_cast<std::size_t>(n - 1)]; }
  QTimer& HintTimer() { return hintTimer_; }
  // Where the command prompt starts: the program and its folder.
  std::string TerminalProgram() const;
  std::string DosBoxFolder() const;
  // The program's own file, for the user buttons' "%B".
  std::string ProgramFile;

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  QsciScintilla* ActiveMemo() const;
  QsciScintilla* MemoOf(QObject* obj) const;
  void ReplaceSelection(const std::function<QString(const QString&)>& convert);
  void SyntaxMemo1MouseMove(QsciScintilla* memo, const QPoint& at);
  void SetDialogsActive(bool active);
  void SyncFindState();

  TEditorForm* form_;
  TEdFindDlg* find_;
  TEdReplDlg* repl_;
  TGlossHintWindow* hint_;
  std::array<TTransparentButton*, 3> userBtns_{};
  std::array<QAction*, 3> userActions_{};
  QTimer hintTimer_;
  long lastChar_ = -1, lastWordStart_ = -1;
  bool inMouseMove_ = false;
  bool swallowContextMenu_ = false;
};

}  // namespace kx
