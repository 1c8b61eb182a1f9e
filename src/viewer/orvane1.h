// The viewer window's rules that need no window: layout arithmetic, the
// contents table, the slice lists, the save-name rules and backups, and the
// closing question.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hardata/harfile.h"
#include "hardata/simtab.h"

namespace kx {

class IniFile;

// What every copy and export of a table includes.
struct TExportOpts {
  bool Labels = true;
  bool Totals = true;
  bool Transposed = false;
};

// ---- layout ------------------------------------------------------------------

// 14 below 500 pixels of screen height, 15 below 650, 16 below 800, else 17.
int DialogFontHeight(int screenHeight);
struct TDialogMeasures {
  int Margin = 0;         // 0.33 h
  int ControlHeight = 0;  // 1.7 h
  int ButtonWidth = 0;    // 4.5 h
};
TDialogMeasures DialogMeasures(int fontHeight);
// 27 above 900 pixels of screen width, 26 above 700, else 22.
int TopPanelHeight(int screenWidth);
// 0.95 of the top panel, made odd.
int BottomPanelHeight(int topPanelHeight);
// Pixels of a table column w characters wide; of a table row.
int ColumnPixels(int widthChars, int fontHeight, int fontWidthFct);
int RowPixels(int fontHeight, int rowHeightFact);

struct TFormPosition {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Maxed = false;
};
// The section [Position]: each value limited to the screen; missing keys
// take the defaults.
TFormPosition RestoreFormPosition(const IniFile& ini, const TFormPosition& defaults,
                                  int screenWidth, int screenHeight);
void SaveFormPosition(IniFile& ini, const TFormPosition& pos);

// Widths of the shown slice lists: each its widest item plus 1.4 scroll-bar
// widths, all scaled down to the room when their sum exceeds it; never
// below 1 pixel.
std::vector<int> SizeAggCombos(const std::vector<int>& widestItems, int scrollBarWidth, int room);

// A size button's step: false (nothing changes) when it would leave the range
// (kind 0 FontWidthFct 7..14, 1 FontHeight 7..30, 2 RowHeightFact 10..25).
bool StepTableSize(int kind, int step, int& fontWidthFct, int& fontHeight, int& rowHeightFact);

// ---- contents table ----------------------------------------------------------

struct TContentsOptions {
  bool ShowCoeffNames = true;
  bool ShowTotals = true;
  bool ShowNegs = false;
  bool ShowZeros = false;
  bool ShowNElms = false;
  bool ShowMin = false;
  bool ShowMax = false;
  bool ShowLargestABS = false;
  bool ShowDimsAsNums = false;
};
// Fills t from the file's headers; rightAlign[c] marks right-aligned columns.
// Headers' long names lose their leading blanks. Summaries are computed where
// missing.
bool MakeContentsTable(THarData* file, const TContentsOptions& opts, SimTab& t,
                       std::array<bool, 21>& rightAlign, std::string& err);

// ---- data table ---------------------------------------------------------------

// Items of the slice list of position k (8-n..7) of a real header.
std::vector<std::string> SliceComboItems(const THeadRec& h, int k, bool showDimsAsNums,
                                         bool numberSetElements);
// The header's dimension text, or its numeric form.
std::string HeaderDimText(const THeadRec& h, bool numeric);

// ---- opening -------------------------------------------------------------------

// Reads the file the stand-alone viewer is given: a header-array file of either
// record layout, or else a text data file (text true). A file too short to be
// either, one of zero bytes only, anything else holding a zero byte, and a
// header-array file that is cut short or damaged are refused with a message
// that names them "not a header-array file, or a damaged one". On failure data
// stays nil.
bool ReadViewerFile(const std::string& name, bool sort, bool tolerant, PHarData& data, bool& text,
                    std::string& err);
inline constexpr const char* kNotHarFileText = "Not a header-array file, or a damaged one";

// ---- saving --------------------------------------------------------------------

struct TSaveType {
  const char* Caption;
  const char* DefaultExt;
  const char* Filter;
};
extern const std::array<TSaveType, 3> SaveTypes;
// Type 0..2 of a known extension (".HAR" ...), -1 for others.
int SaveTypeOfExtension(const std::string& extWithDot);
// Gives the name the type's extension when it lacks one or has a known one of
// another type; returns the message ("" when unchanged).
std::string FixSaveExtension(std::string& name, int type);
// The save dialog's close test: quotes removed; true when the name has an
// extension or ends with a point.
bool SaveNameHasExtension(std::string& name);
inline constexpr const char* kNeedExtensionText =
    "You must explicitly type in the extension (or 3-letter suffix) for the file name\r\n"
    "If you want no extension, terminate the file name with a period (dot).";
// Keeps an existing file also as "Orvane" + NNN + ".bak" in its folder, under
// its own name as well, stepping counter for every name tried. True with an
// empty backup when the file does not exist; false for a read-only file or a
// backup that cannot be made (why, when given, then says why the backup could
// not be written: "the disk is full" and the like; empty for a read-only file).
bool MakeBackupFile(const std::string& name, std::string& backup, int& counter, std::string* why = nullptr);
// False when an existing file could not be replaced and kept as a backup: the
// file is read-only or its folder cannot be written.
bool CanReplaceFile(const std::string& name);
// Why not, in the user's-file door's words; "" when it can.
std::string ReplaceRefusal(const std::string& name);
// The folder before a path's last '/' ("/" for a file at the root, "" for a
// bare name): the folder a save's dialog opens in.
std::string PathFolderPart(const std::string& path);
// The folder a save dialog of the viewer opens in: the open file's (a
// relative name is the working folder's), else the folder of the results'
// name, else the default folder, else the working folder; never the root for
// want of a folder (the root is taken only as a file's own folder).
std::string SaveStartFolder(const std::string& fileName, const std::string& resultsName,
                            const std::string& defPath);
// "Dravik and Orvane", or "Orvane" without a caller.
std::string OrvaneCreatorText(const std::string& callerName);

enum class TCloseStep { CloseNow, Save, Ask };
// What closing the file needs: nothing, a save to the known name, or the question.
TCloseStep CloseOldFileStep(bool modified, bool haveFile, std::int32_t headers,
                            bool savedNameSet, bool alwaysAsk);

}  // namespace kx
