// Dravik's analysis window: loads a solution (or coefficient-values file)
// with its model, evaluates the statements of its memo and hands every
// result to the viewer window it owns. Created by the editor, its owner,
// which reaches it through TAnalyseLink; it reaches the editor through
// TAnEditorSeam.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analyseu.h"
#include "analysis/anedlink.h"
#include "analysis/anengine.h"
#include "analysis/anloader.h"
#include "analysis/annames.h"
#include "analysis/anstmts.h"
#include "analysis/ansubtot.h"
#include "editor/dravcmd.h"
#include "platform/msgchannel.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace kx {

class TOrvaneForm;
class TMRUFILES;
struct TDecTypeChoice;

// The sets inspector of the simulation front end: (owner, title, information,
// error text, help topic). A program that links it sets this; without it the
// View menu's item stays disabled.
using TSetsInspector = std::function<bool(QWidget*, const std::string&, const SolInfoRec&,
                                          std::string&, int)>;
TSetsInspector& SetsInspector();

class TAnalyseF : public QMainWindow, public TAnalyseLink, public TAnLoadHost {
  Q_OBJECT
 public:
  // Without an editor the window has no owner and ends the program itself.
  explicit TAnalyseF(std::unique_ptr<TAnEditorSeam> editor = nullptr, QWidget* parent = nullptr);
  ~TAnalyseF() override;

  // ---- controls ----
  QLabel *TopLabel1 = nullptr, *FileLabel1 = nullptr, *SolutionFileLabel = nullptr,
         *CoeffValuesFileLabel = nullptr, *ClosureLabel1 = nullptr, *PleaseWaitLabel = nullptr,
         *ExpressionLabel1 = nullptr;
  QPushButton *ChangeSolMinFileBtn = nullptr, *Parse1Btn = nullptr, *EvaluatePostsimBtn = nullptr,
              *ClearMemo1Btn = nullptr, *LoadStatementsButton = nullptr,
              *ExpressionHelpBtn = nullptr, *SubtotSelectedButton1 = nullptr;
  QListWidget* SubtotListBox1 = nullptr;
  QPlainTextEdit* ExpressionMemo = nullptr;
  QTimer* DosJobTimer = nullptr;
  QTimer* AfterStartingTimer = nullptr;
  QMenu* AnalysePopupMenu1 = nullptr;
  QAction* Action(const std::string& objectName) const;
  QMenu* Menu(const std::string& objectName) const;
  TOrvaneForm* Viewer() const { return viewer_; }
  // The viewer as a window (for callers that do not know the viewer's type).
  QWidget* ViewerWindow() const;

  // ---- state ----
  TAnNameTables Names;
  TAnEngine Engine;
  TAnStatements Stmts{Engine};
  TAnLoader Loader{Names, *this};
  TAnSubtotals Subtotals;
  TDravikCmdLine Cmd;
  bool HasTextSwitch = false, HasSaveHarSwitch = false, HasEvalSwitch = false,
       HasSaveAsSwitch = false, HasNdecSwitch = false, BatchMode = false;
  bool ActivatedOnce = false;
  // A batch command line's result file was written; a batch run that closes
  // without it ends with exit code 1, however it came to close.
  bool BatchResultWritten = false;
  // A finished batch run asks whether to stay open: only where a user sees
  // the windows (main sets it from the display it starts on).
  bool BatchOnDisplay = false;
  bool BatchCommandLine() const { return BatchMode || (!ActivatedOnce && Cmd.IsBatch()); }
  std::string ProgramFolder, TempFolder, DefaultTempFolder, NextTempFolder, KeepFolder;
  bool TempFolderOk = false, KeepFolderOk = false;
  std::string TempFolderWhy, KeepFolderWhy;  // the folder that refused and why, where known
  std::string AnalysisIniFile, EditorIniFile, ViewerIniFile, AnalysisHelpFile, ColourClassFile;
  std::string BaseName, BaseNameFile;
  // The temporary folder and base name made known to the user's other
  // programs while the session lives: none writes a result where the
  // session's work files are.
  LiveRecord WorkRecord;
  // Settings files of the windows around this one (the editor's placement
  // file); main names them. Never a result file, as the window's own are not.
  std::vector<std::string> OwnSettingsFiles;
  TOwnFiles OwnFiles() const override;
  std::string CaptionFileName;
  TAnSettings Settings;
  bool ClosingDown = false, ExitWithoutQuestions = false, DeveloperMode = false;
  std::int32_t SolutionsSinceSave() const { return Names.SolutionsSinceSave; }
  // The record of calculations (the hidden memo).
  std::vector<std::string>& SaveMemo1() { return Stmts.SaveMemo1; }

  // ---- the start ----
  // Where the folders come from; tests point them at their own.
  std::string KeepFolderOverride, TempFolderOverride, ProgramFolderOverride;
  void FormCreate();
  void JustAfterStarting();  // the second stage (AfterStartingTimer)
  void FormActivate();

  // ---- operations ----
  void FatalError(const std::string& text) override;
  void UnspecifiedInternalError();
  void UpdateFormLabels() override;
  void ResetBaseFileNames();
  void NoFilesLoaded(bool closeEditorFiles);
  bool SaveRecords(bool closing);
  // The record of statements: the question and the name (chosen empty when
  // not wanted; false when the dialog was cancelled), the dialog alone, and
  // the write, which asks again for a name that fails (false: cancelled).
  bool ChooseRecordFile(const std::string& savedName, std::string& chosen);
  bool RecordFileDialog(const std::string& proposed, std::string& chosen);
  bool WriteRecordFile(std::string name);
  void CloseDown(bool& cancel) override;
  void SetDeveloperMode(bool on);
  bool InitOrFreeOutput(char what);
  void ClearPassedInParameters();
  void LoadStatementsButtonClick();
  void ClearMemo1BtnClick();
  void Parse1BtnClick();
  void EvaluatePostsimBtnClick();
  void ChangeSolMinFileBtnClick();
  void MRUClick(QAction* item);
  void SetDistinguishExogEndogInQuillet(bool on);
  void ClearQuillet();
  bool PrepareToHighlightVariables(std::vector<std::string>& list, std::string& err);
  void DosJobTimerTimer();
  void CheckTemporaryDirectory1Click();
  void SpecifyValueifConditionisFalse1Click();
  void LoadLinVLDFileIfAreLevEq1Click();
  void DontreadHASolutionfilesdirectly1Click();
  void View1Click();
  void StSingInfo1Click();
  void About1Click();
  void SetSizes();
  // The memo as lines and back.
  std::vector<std::string> MemoLines() const;
  void SetMemoLines(const std::vector<std::string>& lines);
  void RunBatch();  // what the command line asks after a load

  // ---- TAnalyseLink (the editor's calls) ----
  void SetCommandLine(const TDravikCmdLine& cmd) override;
  std::string LoadedSolutionName() const override { return CaptionFileName; }
  std::string QuilletIniName() const override { return EditorIniFile; }
  bool ToggleGroupActive() const override { return Stmts.ToggleGroupActive; }
  bool HasPostSimValues() const override { return Names.PostsimAvailable; }
  void LoadStatementFromQuillet(const std::vector<std::string>& lines, int32_t stmtStartLine,
                                int32_t stmtEndLine, int32_t stmtStartCol, int32_t stmtEndCol,
                                int32_t selStartLine, int32_t selEndLine, int32_t selStartCol,
                                int32_t selEndCol, const std::string& statementInfo, bool postSim,
                                bool evaluate, bool toggleGroup,
                                const std::string& command) override;
  void EvaluateCoeffVar(const std::string& name, bool postSim, bool intoMemo) override;
  void EvaluateLevelsResults(const std::string& linearName, const std::string& levelsName,
                             bool toggleFirst) override;
  void ShowComplementarityInfo(const std::string& name) override;
  bool LinEqToAnalyse(const std::string& equation, std::string& err) override;
  void EndToggleGroup() override;
  void CancelToggleGroup() override;
  void BringOrvanetoFront1Click() override;
  // The editor forward (the Front menu, the popup, the viewer's Ctrl+T).
  void BringQuilletToFront1Click();
  void OpenDroppedFile(const std::string& name) override;
  void BringToFront() override;

  // ---- TAnLoadHost ----
  void ShowWait(const std::string& text) override;
  void HideWait() override;
  void Message(const std::string& text, int helpTopic) override;
  bool SaveRecords() override { return SaveRecords(false); }
  bool LoadLinVldOption() const override { return Settings.LoadLinVldOption; }
  void LoadStarted(const std::string& resultsFileName) override;
  void NoFilesLoaded() override { NoFilesLoaded(true); }
  void LoadRefused() override;
  bool OpenFileDialog(const std::string& file, const std::string& folder, const std::string& filter,
                      const std::string& title, int helpTopic, std::string& chosen) override;
  void ShowLog(const std::vector<std::string>& lines) override;
  bool SelectSubtotal(const std::string& file) override;
  void SubtotSelectedButton1Click();
  bool ReadNameTables(TAnNameTables& names) override;
  void LoadEnded(bool ok) override;

  // Dialog seams for tests: the open dialog and the question boxes.
  std::function<bool(const std::string& filter, const std::string& title, std::string& chosen)>
      OpenDialogHook;
  std::function<bool(const std::string& title, std::string& chosen)> SaveDialogHook;
  // The close-down's answer pair (1..4); empty: the dialog.
  std::function<int()> CloseDownAnswerHook;
  // The about box shown modally; empty: the box.
  std::function<void()> AboutHook;
  // The end of the program (exit code); empty: the process ends.
  std::function<void(int)> ExitHook;
  bool ReadingNameTables() const { return reading_; }
  // The decomposition dialog (part, intelligence, toggle place); false: Cancel.
  std::function<bool(TDecTypeChoice& choice, bool selection)> DecTypeHook;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  void BuildControls();
  void BuildMenus();
  void ReadIniFile();
  // Dravik's settings and recent files at its end; a failure is told once.
  void WriteIniFile();
  void AfterLoadSteps();
  void SyncEngineTables();
  void RunStatements(const std::function<void()>& call);
  unsigned Ask(const std::string& text, unsigned buttons, int help);
  void EndProgram(int code);
  void SayResultNotWritten();
  void ShowSubtotals();

  std::unique_ptr<TAnEditorSeam> editor_;
  TOrvaneForm* viewer_ = nullptr;
  std::unique_ptr<class TAnViewerAdapter> viewerSeam_;
  std::unique_ptr<TMRUFILES> recent_;
  QMenu* fileMenu_ = nullptr;
  QAction* lastBar_ = nullptr;
  bool reading_ = false;
  bool closeAfterRead_ = false;
  bool resultNotWrittenSaid_ = false;
  bool tempCheckRunning_ = false;
  std::uint32_t tempCheckHandle_ = 0;
  int tempCheckTicks_ = 0;
  // Sets of the levels results, chosen once per loaded solution.
  std::string levSetName_, levSetChVarName_;
};

}  // namespace kx
