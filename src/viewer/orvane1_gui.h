// The header-array viewer window: it shows its document (orvanedoc.h: the
// open file, its tables and settings) on the contents and data screens,
// saves it through the save policy (orvanesave.h), answering that policy's
// questions with its boxes and dialogs, and takes the headers that other
// windows hand it. orvane1_gui.cpp holds the screens and saving's dialogs,
// orvaneextra_gui.cpp the outputs, pasting, search and options, and
// orvanewire_gui.cpp makes the window and wires its panels and menus to both.
#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundations/busyfocus_gui.h"
#include "platform/outputcheck.h"
#include "viewer/orvane1.h"
#include "viewer/orvanedoc.h"
#include "viewer/orvanesave.h"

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

// Runs work on a worker thread while the window keeps repainting; returns
// when it is done.
void RunWhileWaiting(const std::function<void()>& work);

class TOrvaneForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TOrvaneForm(TViewerOwner* owner = nullptr, QWidget* parent = nullptr);
  ~TOrvaneForm() override;

  // The open file, its tables and settings, and how it is saved: kept
  // apart from the widgets that show them.
  TOrvaneDoc& Doc() { return doc_; }
  const TOrvaneDoc& Doc() const { return doc_; }
  TOrvaneSaver& Saver() { return saver_; }
  const TOrvaneSaver& Saver() const { return saver_; }

  // Keep or temporary folder missing: the program must end with exit code 1.
  bool CreateFailed = false;

  // ---- the window's own fields ------------------------------------------------
  std::array<QComboBox*, 10> ComboList{};  // 1..9
  int MinWidth = 0, MinHeight = 0;
  std::string IniFileName, KeepDir, TempDir, ProgDir;
  // Files of the caller's that no save may name (its settings, its work
  // files, the inputs of its session), as they are when a save asks; the
  // window's own settings file counts as well.
  std::function<TOwnFiles()> CallerOwnFiles;
  TOwnFiles OwnFiles() const;
  bool PlaceFromIni = true;
  int PrintOrientation = 0;
  bool SliceCombosShown = false;

  // ---- operations -------------------------------------------------------------
  // The document's defaults and the window's.
  void SetWindowDefaults();
  void DoIni(bool write);
  void Waiting(bool on);
  // Gives w the keyboard focus, or, while waiting has the window disabled,
  // when the wait ends.
  void TakeFocus(QWidget* w);
  void ShowProgramError(const std::string& message, const std::string& detail, int helpContext);
  // The document's screen state, and the contents grid live on its screen.
  void ShowScreenState(int state);
  void SelectHeader(std::int32_t n);
  void SetUpFileMenus(bool enable);
  void SetBrowseMode();
  void SetUpBlankScreen();
  void SetUpSizes();
  void SetUpTableColumns(TKxGrid* grid, const TTableAccess& t);
  // Column widths of the table a grid shows, for its current fonts.
  void FitTableColumns(TKxGrid* grid);
  void WidenForContentsTotals();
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
  void ReAggRealTable();
  void ReDrawDataTable();
  void SliceComboChange(int k);
  void NDecComboChange();
  void SharesComboChange();
  void TransposeBtnClick();
  void ChangeTableSize(int kind, int step);

  // Saving and closing (the policy and its dialog's round: orvanesave.h).
  void Save1Click();
  void SaveAs1Click();
  // False when the file stays open: its results were to be saved and were not.
  bool Close1Click();
  int ChooseSaveOptions(const std::string& caption, const std::string& headName, int help,
                        int& type, int& extent);

  // History, new files, incoming headers.
  void History1Click();
  bool StartNewFile(const std::string& newName, const std::string& creatorText,
                    std::string& errorText);
  void NewFileClick();
  void AddIncomingHeader(PHeadRec& head, const std::string& fromName, bool showIt);

  // Export, copy, print and text output.
  void Export_CopyClick();
  void Export_SaveClick();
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

  const TTableAccess* ShownTable() const { return doc_.ShownTab; }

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
  // The document's and the save policy's hooks: this window's tables,
  // busy state, dialogs and questions.
  void WireDocument();
  // The save policy's file dialog, for one save.
  std::unique_ptr<TSaveNameDialog> MakeSaveDialog(const TSaveDialogSpec& spec);
  // Makes the viewer's help file the application's.
  void UseViewerHelp();
  void BuildMenus();
  void BuildDataTableActions();
  void BuildPanels();
  void FirstActivation();
  // Bring Quillet / Dravik to Front work only where the viewer belongs to
  // Dravik's windows; the viewer on its own has neither.
  void UpdateFrontItems();
  void FormClose();
  void File1Click();
  void RunHiddenShortcut(const char* menu, const char* item);
  void ShowQuote();
  void FillSliceCombos();
  void SetSizeAggCombos();
  QVariant DataCellAttributes(int row, int col, int role) const;
  void UpdateCaption();
  QWidget* SpinButton(const QString& hint, int kind);

  TOrvaneDoc doc_;
  TOrvaneSaver saver_{doc_};
  TViewerOwner* owner_;
  bool activated_ = false;
  bool closing_ = false;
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
  // The wait cursor this window pushed, to be popped when its wait ends.
  bool waitCursorSet_ = false;
  std::int32_t pendingSelect_ = 0;
  bool saveEnabled_ = false, pasteEnabled_ = false;
  std::int32_t searchFoundRow_ = -1, searchFoundCol_ = -1;
};

}  // namespace kx
