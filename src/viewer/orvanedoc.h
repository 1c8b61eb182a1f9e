// The viewer's document: the open header-array file, the tables its screens
// show, the slice of a real header they are reduced to, and the settings
// that shape them. The window shows it; tests drive it without one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardata/harfile.h"
#include "hardata/mapstore.h"
#include "hardata/setstore.h"
#include "hardata/simtabform.h"
#include "hardata/slicelib.h"
#include "viewer/orvane1.h"

namespace kx {

class IniFile;

// Answers to the viewer's questions; a question with Cancel: Escape answers Cancel.
enum class TViewerAnswer { Yes, No, Cancel };
// Questions of the viewer (Yes, No, Cancel) go through the shared question
// box; with no box to show the answer is No, so that a batch run never waits.
TViewerAnswer AskViewerQuestion(const std::string& text);

// A program error of the viewer: the message, and the routines' trace for the log.
void ShowViewerProgramError(const std::string& message, const std::string& detail, int helpContext);

// A header's name without its trailing blanks.
std::string HeaderNameTrimmed(const std::string& name);

// "dd/mm/yyyy hh:mm:ss", local time: the stamp of history lines and saves.
std::string ViewerNowText();

// What the document asks of the window that shows it; an unset one does
// nothing (RunWork: runs the work there and then).
struct TOrvaneDocHooks {
  // A long step's work; the window keeps drawing itself while it runs.
  std::function<void(const std::function<void()>& work)> RunWork;
  // The table is about to be replaced or dropped: a view reading it lets go.
  std::function<void(const TTableAccess* table)> TableGoing;
};

// A file read for the viewer, before it becomes the open one.
struct TReadFile {
  std::string Name;  // as it is opened: a bare name made whole
  PHarData Data;
  bool Text = false;  // a text data file
};

// The settings the Options dialog shows and changes.
struct TOrvaneOptions {
  bool HeadersSorted = true, NumberSetElements = false, ShowDimsAsNums = false, ShowTotals = true,
       ShowNegs = false, ShowNElms = false, ShowCoeffNames = true, ShowMin = false, ShowMax = false,
       ShowZeros = false, ShowLargestABS = false, ReportRelabelling = false, CheckLabelsOnFileOpen = false,
       UseDefaultShares = false, PromptOverWrite = false, BackupMessages = true, IgnoreBadHeaders = false,
       FujitsuPreferred = true, ForcePreferredFormatWrites = false, WarnFujLhyClash = false, NoQuotes = false;
  // Below 0: none chosen (the first).
  int CellColourOpt = 2, ReLabelOpt = 1;
  // The name is taken only when it was typed.
  std::string UserName;
  bool UserNameTyped = false;
};

// What the window does once the Options dialog has gone.
enum class TAfterOptions {
  Nothing,
  ShowQuote,        // no file open: the blank screen's quote again
  RebuildContents,  // a choice changed: the contents (and the screen shown) anew
};

class TOrvaneDoc {
 public:
  TOrvaneDoc();
  TOrvaneDoc(const TOrvaneDoc&) = delete;
  TOrvaneDoc& operator=(const TOrvaneDoc&) = delete;
  virtual ~TOrvaneDoc() = default;

  TOrvaneDocHooks DocHooks;

  // ---- the file -----------------------------------------------------------------
  THarData* FData = nullptr;
  PHarData OrigData;
  PHarData AggData;
  std::string FileName;
  double FileDate = -1;
  bool Modified = false;
  bool FromTextFile = false;
  // Opened with "#": neither pasting nor saving runs.
  bool ReadOnlyFile = false;
  // The file that holds the open results as they were last read or written:
  // saving over it needs no question.
  std::string WrittenAs;
  bool BrowseMode = true, Browsing = true;
  std::string CallerName;
  bool Embedded = false;
  bool NoInputFileLine = false;

  // ---- the screens and their tables -------------------------------------------------
  // 0 none, 1 the contents, 2 a header's data.
  int ScreenState = 0, PrevScreenState = 0;
  std::int32_t HeadNo = 0;
  THeadRec* CurHead = nullptr;
  TSimTabAccess ContentsTab;
  std::unique_ptr<TTableAccess> DataTab;
  // The table that the shown screen reads (copy, export, print, search).
  const TTableAccess* ShownTab = nullptr;
  bool ContentsStale = true, SetsStale = false;
  std::array<bool, 21> RightAlignCols{};
  std::string StatusText;
  int MaskFromLib = 0;
  PSetStore SetLib;
  PMapStore MapLib;
  PSliceLibrary Slices;

  // ---- the data screen ------------------------------------------------------------
  TDims7 CurMat{};
  std::shared_ptr<TMat7> AggRec;
  // What each value of a summed slice lacks of its exact sum (empty: none).
  std::vector<double> AggRest;
  std::int32_t SliceRows = 0, SliceCols = 0;
  PStrVecShared RowLabels, ColLabels;
  bool RealHead = false;
  int NDec = 3, SharesOpt = 0, ViewStyle = 0;
  bool Transposed = false;
  TExportOpts ExportOpts;
  std::string SearchString;
  // SearchString holds, as UTF-8, a text the table's bytes cannot hold.
  bool SearchBeyondBytes = false;

  // ---- settings (the window's DoIni reads and writes them) ----------------------------
  std::string DefPath;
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

  // ---- state ------------------------------------------------------------------------
  // The file's name, the tables and the settings as a new window has them.
  void SetDefaults();
  void SetScreenState(int state);
  void SetCurHeadNo(std::int32_t n);
  bool CurHeadValid();
  void MarkModified();
  static void InitHeadViewState(THeadRec* h);
  // Reads or writes the settings (sections Prefs and Options); read, each
  // is corrected into its range (fewColours: no cell colours).
  void IniSettings(IniFile& ini, bool write, bool fewColours);
  // DefPath, or the user's home folder when it names no folder.
  void CheckDefPath();
  // The Options dialog's settings, and its choices taken (OK): a header
  // order that is no longer sorted is told to apply from the next file.
  TOrvaneOptions Options() const;
  void ApplyOptions(const TOrvaneOptions& o);
  // The font chosen there, taken at once; the user is told it needs a restart.
  void ChooseFont(const std::string& name);
  // accepted: the dialog's OK; changed: a choice was clicked in it.
  TAfterOptions AfterOptions(bool accepted, bool changed) const;

  // ---- the file ---------------------------------------------------------------------
  // Drops the open file and its tables; false (why in err) when the file's
  // records cannot be freed.
  bool CloseFileData(std::string& err);
  // The file just read (text: from a text data file) becomes the open one.
  void TakeFile(PHarData data, const std::string& name, bool text);
  // Reads the file named on the command line or dropped on the program (a
  // header-array or text data file) in the settings' order and tolerance; a
  // bare name is taken in its real folder, so that saves and backups go
  // beside the file. False with why in err; the open file stays as it was.
  bool ReadGivenFile(const std::string& given, TReadFile& read, std::string& err);
  // The file read becomes the open one; what a killed save of an earlier
  // run left beside it goes.
  void OpenReadFile(TReadFile read);
  // An empty file of its own creator text becomes the open one (FileName
  // stays as the caller set it).
  bool NewFile(const std::string& creatorText, std::string& err);
  // The first history lines of a new file: the session, its input file, its user.
  bool AddSessionLines(const std::string& creatorText, std::string& err);
  // Adds the header under a name no other has (name), telling the history;
  // false leaves the header with the caller.
  bool AddHeader(PHeadRec& head, const std::string& fromName, std::string& name, std::string& err);
  // Frees the file, its tables and the stores, each failure told to report.
  void ReleaseAll(const std::function<void(const char* what, const std::string& err)>& report);
  // A history line about a change (unless NoInputFileLine); the open file is modified.
  void RecordChange(const std::string& text);

  // ---- the tables ------------------------------------------------------------------
  // The contents table from the file's headers (sorted first when
  // HeadersSorted), with every real header's summary; HeadNo kept in range.
  bool MakeContents(std::string& err);
  // The header record shown made current again under its number in the
  // file, once the contents are made again (their order moves headers);
  // false, and nothing changes, when it is not in the file.
  bool KeepHeaderCurrent(const THeadRec* shown);
  // The sets of the file again, when they are stale.
  bool RefreshSets(std::string& err);
  enum class THeaderView {
    Shown,   // DataTab holds the header's table
    None,    // no such header
    Empty,   // nothing to view: text says why
    Failed,  // text holds the error
  };
  // Header n's data as a table: a real header reduced to the slice its view
  // state (or the slice library) gives.
  THeaderView OpenHeader(std::int32_t n, std::string& text);
  // The current real header reduced to the 2-dimensional slice its view
  // state masks: AggRec (the header's own values when nothing is masked),
  // AggRest, the slice's size and labels, and the status line.
  bool ReduceCurrent(std::string& err);
  // DataTab from AggRec in the current view style, decimals, shares and turn.
  bool BuildRealTable(std::string& err);
  // Both: the slice again and its table.
  bool ReAggregate(std::string& err);
  // DataTab again from the current header (new decimals or shares, pasted values).
  bool RebuildDataTable(std::string& err);
  enum class TSliceChoice {
    Same,         // nothing changes
    TooManyDims,  // more than 2 dimensions would show: the view state stays
    Failed,       // err says why
    Changed,      // the view state and the slice library hold the choice
  };
  // Item `item` of the slice list at position k (0: the dimension shown
  // whole, 1: summed, 1 + e: its element e).
  TSliceChoice ChooseSliceItem(int k, int item, std::string& err);
  // The data screen's table and slice go.
  void ClearDataTables();

  // ---- pasting over the shown values ------------------------------------------------
  // Whether the shown slice of the current real header sums a dimension.
  bool SliceHasSubtotal() const;
  // The slice's values replaced by mat (SliceRows x SliceCols); the
  // header's summary and the contents follow.
  bool PasteSlice(const TMat2& mat, std::string& err);
  // The integer header's values replaced by mat, rounded; false changes
  // nothing and names the first value outside the integer range (badRow, badCol).
  bool PasteIntegers(const TMat2& mat, std::int32_t& badRow, std::int32_t& badCol);
  // The strings header's texts replaced, one per string.
  void PasteStrings(const std::vector<std::string>& strings);

 private:
  void ReplaceDataTab(std::unique_ptr<TTableAccess> t);
  void RunWork(const std::function<void()>& work);
};

}  // namespace kx
