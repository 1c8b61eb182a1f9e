// Morlane's built-in text-file editor window and its find and replace dialog.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kx {

class TSrchDlg1 : public QDialog {
  Q_OBJECT
 public:
  explicit TSrchDlg1(QWidget* parent = nullptr);
  QLineEdit* FindEdit;
  QLabel* ReplaceLabel;
  QLineEdit* ReplaceEdit;
  QCheckBox* MatchCase;
  QCheckBox* WholeWord;
  QCheckBox* PromptOnReplace;
  QCheckBox* ReplaceAll;
  QRadioButton* Up;
  QRadioButton* Down;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// Answers of the "Replace this instance?" question.
enum class TReplaceAnswer { Yes, No, Cancel, All };

class TOrfEditDlg : public QDialog {
  Q_OBJECT
 public:
  // The find dialog is created with the window and lives as long as it.
  explicit TOrfEditDlg(QWidget* owner = nullptr);

  // Opens the file; read-only unless editable. False (reported) when it
  // cannot be read.
  bool OpenFile(const std::string& fileName, bool editable);
  const std::string& FileName() const { return fileName_; }

  void Back1Click();
  void Save1Click();
  // Asks for a name and saves; a name whose save fails is told and the
  // dialog comes back at it. False when the dialog was cancelled.
  bool SaveFile();
  void Edit1Click();
  void EditorShowStatus();
  bool ShowFindDialog(bool findMode);
  void RunFindReplace();

  // Seams for the save dialog and the replace question; the defaults show
  // Qt's dialogs.
  std::function<bool(const std::string& proposed, std::string& chosen)> AskSaveName;
  std::function<TReplaceAnswer(const std::string& question)> AskReplace;
  // Where the save dialog opens when not in the file's own folder, and a
  // question on the name chosen (false: choose again).
  std::string SaveFolder;
  std::function<bool(const std::string& chosen)> ConfirmSaveTo;

  std::string CaptionPrefix;
  int FileHelpContext = 0;
  int EditHelpContext = 0;
  bool FindMode = true;  // how the find dialog was last opened

  QMenuBar* Menu;
  QAction* Back1;
  QAction* Save1;
  QMenu* Edit1;
  QAction* Undo1;
  QAction* Redo1;
  QAction* EditSep;
  QAction* Cut1;
  QAction* Copy1;
  QAction* Paste1;
  QMenu* Search1;
  QAction* Find2;
  QAction* Replace1;
  QAction* Repeatsearch1;
  QMenu* Help1;
  QAction* EditHelp;
  QAction* FileHelp;
  QPlainTextEdit* Editor;
  QLabel* HintPanel;
  QLabel* Modified;
  QLabel* LineNumber;
  TSrchDlg1* Finder;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // False while unsaved edits keep the window: the user wants them saved
  // and the save was cancelled or failed.
  bool MayLeave();
  void SetCaption();
  std::string fileName_;
  bool crLf_ = false;  // the file's line ends, kept on save
  bool canUndo_ = false;
  bool canRedo_ = false;
};

// Shows the editor modally over the given bounds; fileName comes back as the
// name the editor holds at the end (changed by "Save As").
void ShowTextEditor(QWidget* owner, std::string& fileName, const std::string& captionPrefix,
                    const std::string& backCaption, int left, int top, int width, int height,
                    int fileHelpContext, int editHelpContext, bool editable,
                    const std::string& saveFolder = "",
                    const std::function<bool(const std::string&)>& confirmSaveTo = {});

}  // namespace kx
