// The header-array viewer window: the contents and data screens of one
// in-memory file, its settings, saving, and the headers that other windows
// hand it.
#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundations/busyfocus_gui.h"
#include "hardata/harfile.h"
#include "hardata/mapstore.h"
#include "hardata/setstore.h"
#include "hardata/simtabform.h"
#include "hardata/slicelib.h"
#include "platform/outputcheck.h"
#include "platform/stagedfile.h"
#include "viewer/orvane1.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QFileDialog;
class QLabel;
class QMenu;
class QPrinter;
class QPushButton;
class QTimer;
class QToolButton;

namespace kx {

class IniFile;
class TBtn5;
class TKxGrid;

// What the embedding window offers the viewer.
class TViewerOwner {
 public:
  virtual ~TViewerOwner() = default;
  // The settings file of DoIni.
  virtual std::string ViewerIniFile() const = 0;
  virtual void BringEditorToFront() = 0;
  virtual QWidget* OwnerWindow() = 0;
};

// Questions of the viewer (Yes, No) go through the shared question box; with
// no box to show the answer is No, so that a batch run never waits.
// A question with Cancel: Escape answers Cancel.
enum class TViewerAnswer { Yes, No, Cancel };
TViewerAnswer AskViewerQuestion(const std::string& text);

// Runs work on a worker thread while the window keeps repainting; returns
// when it is done.
void RunWhileWaiting(const std::function<void()>& work);

// Free bytes where a file is to be saved; tests stand in a full disk. An empty
// function restores the real probe.
void SetViewerDiskFreeProbe(std::function<std::int64_t(const std::string&, std::string&)> f);

class TOrvaneForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TOrvaneForm(TViewerOwner* owner = nullptr, QWidget* parent = nullptr);
  ~TOrvaneForm() override;

  // Keep or temporary folder missing: the program must end with exit code 1.
  bool CreateFailed = false;

  // ---- fields -----------------------------------------------------------------
  THarData* FData = nullptr;
  PHarData OrigData;
  PHarData AggData;
  std::int32_t HeadNo = 0;
  THeadRec* CurHead = nullptr;
  TSimTabAccess ContentsTab;
  std::unique_ptr<TTableAccess> DataTab;
  const TTableAccess* ShownTab = nullptr;
  std::shared_ptr<TMat7> AggRec;
  // What each value of a summed slice lacks of its exact sum (empty: none).
  std::vector<double> AggRest;
  int ScreenState = 0, PrevScreenState = 0;
  std::string FileName;
  double FileDate = -1;
  bool Modified = false;
  bool BrowseMode = true, Browsing = true;
  int MaskFromLib = 0;
  bool FromTextFile = false;
  bool ContentsStale = true, SetsStale = false;
  int NDec = 3, SharesOpt = 0, ViewStyle = 0;
  bool Transposed = false;
  TExportOpts ExportOpts;
  std::string SearchString;
  // SearchString holds, as UTF-8, a text the table's bytes cannot hold.
  bool SearchBeyondBytes = false;
  PSetStore SetLib;
  PMapStore MapLib;
  PSliceLibrary Slices;
  std::string StatusText;
  std::array<QComboBox*, 10> ComboList{};  // 1..9
  std::array<bool, 21> RightAlignCols{};
  int MinWidth = 0, MinHeight = 0;
  std::string IniFileName, KeepDir, TempDir, ProgDir, DefPath;
  // Files of the caller's that no save may name (its settings, its work
  // files, the inputs of its session), as they are when a save asks; the
  // window's own settings file counts as well.
  std::function<TOwnFiles()> CallerOwnFiles;
  TOwnFiles OwnFiles() const;
  std::string CallerName;
  bool Embedded = false;
  bool NoInputFileLine = false;
  std::string ResultsFileName, SavedResultsName;
  // Header-array files this window has written (the caller tells a new file
  // from an older one of the same name by it).
  int HarFilesWritten = 0;
  // A save under SavedResultsName that fails ends there, with no dialog for
  // another name: nobody is there to answer one (a batch run).
  bool NamedSaveOnly = false;
  bool PlaceFromIni = true;
  int PrintOrientation = 0;
  // Opened with "#": neither pasting nor saving runs.
  bool ReadOnlyFile = false;

  // Settings (DoIni).
  std::string FontName = "Arial";
  int FontHeight = 12, FontWidthFct = 10, RowHeightFact = 13, PrintFontSize = 6;
  std::string UserName;
  std::string FavExt;
  bool ShowCoeffNames = true, ShowTotals = true, ShowNegs = false, ShowMin = false,
       ShowMax = false, ShowZeros = false, NoQuotes = false, ShowNElms = false,
       ShowLargestABS = false, ShowDimsAsNums = false, NumberSetElements = false,
       UseDefaultShares = false, PromptOverWrite = false, BackupMessages = true,
       HeadersSorted = true, WarnFujLhyClash = false, IgnoreBadHeaders = false,
       AggMakeClones = false, AggOldSetNames = false, ReportRelabelling = false,
       CheckLabelsOnFileOpen = false;
  int CellColourOpt = 2, ReLabelOpt = 1;
  // The writer's layout choice: with the first set, saves use the second's layout.
  bool ForcePreferredFormatWrites = false, FujitsuPreferred = true;

  // Data screen.
  TDims7 CurMat{};
  std::int32_t SliceRows = 0, SliceCols = 0;
  PStrVecShared RowLabels, ColLabels;
  bool RealHead = false;
  bool SliceCombosShown = false;

  // ---- operations -------------------------------------------------------------
  void SetDefaults();
  void DoIni(bool write);
  void Waiting(bool on);
  // Gives w the keyboard focus, or, while waiting has the window disabled,
  // when the wait ends.
  void TakeFocus(QWidget* w);
  void ShowProgramError(const std::string& message, const std::string& detail, int helpContext);
  void SetScreenState(int state);
  void SetCurHeadNo(std::int32_t n);
  void SelectHeader(std::int32_t n);
  bool CurHeadValid();
  void MarkModified();
  static void InitHeadViewState(THeadRec* h);
  void SetUpFileMenus(bool enable);
  void SetBrowseMode();
  void SetUpBlankScreen();
  void SetUpSizes();
  void SetUpTableColumns(TKxGrid* grid, const TTableAccess& t, bool rightAlign);
  // Column widths of the table a grid shows, for its current fonts.
  void FitTableColumns(TKxGrid* grid);
  void WidenForContentsTotals();
  void CheckDefPath();
  bool ExecuteOpenDialog(QFileDialog* dialog, std::string& name, const std::string& folder);
  void SetChangeModeCaption();
  void Btn5Click(int arrangement);

  // Contents and data screens.
  // showScreen false rebuilds under a data screen that stays.
  bool BuildContentsTable(bool showScreen = true);
  void ShowContentsScreen();
  void ContentsChoose(std::int32_t n);
  void ClearDataScreen();
  void SetDataTable(const std::string& type);
  bool BuildRealTable(std::string& err);
  void ReAggRealTable();
  void ReDrawDataTable();
  void SliceComboChange(int k);
  void NDecComboChange();
  void SharesComboChange();
  void TransposeBtnClick();
  void ChangeTableSize(int kind, int step);

  // Saving and closing.
  // beforeWrite, when given, is asked once the name is settled and before
  // anything is written; false gives the save up.
  using TBeforeWrite = std::function<bool(const std::string& name)>;
  bool SaveFile(bool flag = false, const TBeforeWrite& beforeWrite = {});
  void SaveHarFile();
  void Save1Click();
  void SaveAs1Click();
  bool GetSaveFileName(std::string& name, int help, int type, const std::string& extentText,
                       const std::string& folder);
  // The backup of a file about to be saved over, made just before the write,
  // so that it holds what the write replaces; false (with the message) when
  // it cannot be made.
  bool BackupBeforeSave(const std::string& name, std::string& backup);
  // After a good write: the message about the backup it made.
  void TellBackup(const std::string& name, const std::string& backup);
  // After the write: tells of the backup, or takes it back when the write
  // failed. Returns ok.
  bool EndSave(bool ok, const std::string& name, const std::string& backup);
  void RefuseSaveName(const std::string& name);
  bool CanCloseOldFile(const TBeforeWrite& beforeWrite = {});
  // False when the file stays open: its results were to be saved and were not.
  bool Close1Click();
  int ChooseSaveOptions(const std::string& caption, const std::string& headName, int help,
                        int& type, int& extent);

  // History, new files, incoming headers.
  void RecordChange(const std::string& text);
  void History1Click();
  bool StartNewFile(const std::string& newName, const std::string& creatorText,
                    std::string& errorText);
  void NewFileClick();
  void AddIncomingHeader(PHeadRec& head, const std::string& fromName, bool showIt);

  // Export, copy, print and text output.
  void Export_CopyClick();
  void Export_SaveClick();
  // The first folder of the CSV export's dialog.
  std::string ExportFolder() const;
  void CopyOptions1Click();
  void Export1Click();
  void Import1Click();
  void File_PrintClick();
  // Prints the shown table on the printer as it is set up (no dialog).
  bool PrintShownTable(QPrinter& printer, std::string& err);
  // The batch run's text output; false with the reason in err, without a box.
  bool SaveDisplayAsText(const std::string& format, const std::string& fileName, std::string& err);
  // The printer of the last print (its set-up is kept for the run).
  std::shared_ptr<QPrinter> Printer;

  // The stand-alone program: reads a file (a header-array or text data file)
  // and shows its contents.
  bool OpenFileForView(const std::string& name);
  // A file dropped on Dravik's editor: the viewer comes forward and, once
  // its own file may close, opens the dropped one as its file.
  void OpenDroppedFile(const std::string& name);

  // The table that the shown screen reads (copy, export, print, search).
  const TTableAccess* ShownTable() const { return ShownTab; }

  // Controls (for the owner and tests).
  TKxGrid* ContentsTable = nullptr;
  TKxGrid* DataTable = nullptr;
  QWidget* TopPanel = nullptr;
  QWidget* BottomPanel = nullptr;
  QLabel* StatusLabel = nullptr;
  QPushButton* TransposeBtn = nullptr;
  QPushButton* SpecialViewBtn = nullptr;
  QComboBox* SharesCombo = nullptr;
  QComboBox* NDecCombo = nullptr;
  std::array<QWidget*, 3> SpinButtons{};  // FontWidth, RowHeight, FontHeight
  QLabel* FormatPanel = nullptr;
  TBtn5* HalfScreenBtn = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* PhotoLabel = nullptr;
  QLabel* QuoteLabel = nullptr;
  QWidget* BlankScreen = nullptr;
  QTimer* Timer1 = nullptr;
  QAction* Action(const std::string& name) const;  // menu items by name
  QMenu* Menu(const std::string& name) const;

  // Special views and mouse actions of the data table.
  QMenu* SpecialViewMenu = nullptr;
  void SpecialViewBtnClick();
  void SpecialViewSelect(int tag);
  // Returns true when the click was taken.
  bool DataTableMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, std::int32_t r,
                          std::int32_t c);
  void ChartTable(std::int32_t r, std::int32_t c);
  // What the viewer says after sending row r, column c or the whole table to
  // the chart when values that are not 0 show (and so are sent) as 0; "" when none do.
  std::string ChartLossText(std::int32_t r, std::int32_t c) const;

  // Model-language code for the file's real headers.
  void VldCodeTestClick();

  // The options dialog.
  void Options1Click();

  // Search.
  void Search1Click();
  void SearchAgain1Click();
  void SearchTable(const TTableAccess& t, TKxGrid* grid, std::int32_t& col, std::int32_t& row);

  // Pasting a clipboard table over the shown values.
  // The clipboard's text and whether it was turned to fit go to clip and
  // turned when given.
  bool GetRealFromClipBoard(TMat2& mat, std::int32_t rows, std::int32_t cols,
                            std::string* clip = nullptr, bool* turned = nullptr);
  bool GetStringsFromClipBoard(std::vector<std::string>& out, std::int32_t count,
                               std::int32_t length);
  void PasteClick();
  void PasteReal();
  void PasteInteger();
  void PasteString();

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  // Makes the viewer's help file the application's.
  void UseViewerHelp();
  void BuildMenus();
  void BuildDataTableActions();
  void BuildPanels();
  void FirstActivation();
  // Bring Quillet / Dravik to Front work only where the viewer belongs to
  // Dravik's windows; the viewer on its own has neither.
  void UpdateFrontItems();
  // backup: the one made for this save, taken back if the save fails.
  bool SaveHarFileOk(const std::string& backup = {});
  void FormClose();
  void File1Click();
  void RunHiddenShortcut(const char* menu, const char* item);
  void ShowQuote();
  void FillSliceCombos();
  void SetSizeAggCombos();
  void FitTopPanel();
  QVariant DataCellAttributes(int row, int col, int role) const;
  bool ReduceCurrent(std::string& err);
  void UpdateCaption();
  QWidget* SpinButton(const QString& hint, int kind);

  // Asked before a named save replaces a file that does not hold these
  // results: kMbYes, kMbNo (another name) or kMbCancel.
  unsigned AskReplaceNamedFile(const std::string& name);

  TViewerOwner* owner_;
  // The file that holds the open results as they were last read or written:
  // saving over it needs no question.
  std::string writtenAs_;
  bool activated_ = false;
  bool closing_ = false;
  int backupCounter_ = 0;
  SavedFileId backedUp_;  // the file the last backup was made of, as it was before the save
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  int topPanelHeight_ = 27;
  // The top panel's rows: the buttons and lists, and the slice lists that
  // do not fit beside them; ComboBox1 stands at kFirstSliceItem of the first.
  QHBoxLayout* topRow_ = nullptr;
  QHBoxLayout* sliceRow2_ = nullptr;
  static constexpr int kFirstSliceItem = 3;
  bool suppressComboEvents_ = false;
  TBusyFocus waitFocus_;
  std::int32_t pendingSelect_ = 0;
  bool saveEnabled_ = false, pasteEnabled_ = false;
  std::int32_t searchFoundRow_ = -1, searchFoundCol_ = -1;
};

}  // namespace kx
