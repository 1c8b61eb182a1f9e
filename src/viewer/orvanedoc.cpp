/*
 * Holds the state behind a viewer window: one open header-array file, the contents table listing
 * its headers, the table for the header being viewed, and the user's settings. Opening a real
 * header sets a seven-position mask from the slice library, reduces the matrix to at most two
 * shown dimensions, then builds a table in the chosen style. FData, CurHead and ShownTab are plain
 * pointers into objects owned elsewhere in the document, so they are cleared or moved whenever
 * their owner changes. A view is told through a hook before a table it may be reading is replaced.
 * Changes go through one routine that writes a history line and marks the file modified, while
 * stale flags put off rebuilding the contents and the sets.
 */
#include "viewer/orvanedoc.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "hardata/inihelp.h"
#include "hardata/simtab.h"
#include "hardata/tbfilter.h"
#include "platform/inifile.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "viewer/paste.h"
#include "viewer/sparsdlg.h"

namespace kx {

namespace {

// Copies the header's integers into a temporary matrix, both indexed from 1, and has the table
// made from that copy. On false, err comes from whichever of the two steps failed.
bool IntTableOf(const THeadRec& h, TSimTabAccess& t, std::string& err) {
  TIntMat2 m;
  if (!AllocMat2(m, h.NRows, h.NCols, err)) return false;
  for (std::int32_t r = 1; r <= h.NRows; ++r)
    for (std::int32_t c = 1; c <= h.NCols; ++c)
      m(r, c) = h.IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  return MakeIntMatTable(t.Tab(), m, h.NRows, h.NCols, err);
}

// The home folder as the window's dialogs name it: $HOME cleaned, else the root.
std::string UserHomeFolder() {
  const char* h = std::getenv("HOME");
  // An empty HOME counts as unset, since an empty path would name no folder.
  if (h == nullptr || *h == '\0') return "/";
  // The cleaning works on the text alone and never touches the disk. It keeps a trailing slash, so
  // "/home/x/../a/" becomes "/home/a/" and the loop then gives "/home/a". The size test keeps a
  // lone "/" from becoming empty.
  std::string s = std::filesystem::path(h).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The system's name for the user, as it writes it (UTF-8), cut to at most
// 20 bytes without splitting a character.
std::string SystemUserName() {
  std::string name;
  // The password entry comes first and USER is used only when there is no entry or no name in it.
  // The name is copied at once because getpwuid returns storage that a later call may overwrite.
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
    name = pw->pw_name;
  else if (const char* u = std::getenv("USER"))
    name = u;
  return CutUtf8(name, 20);
}

}  // namespace

// Strips blanks only, not tabs or other white space. A name made wholly of blanks gives an empty
// string.
std::string HeaderNameTrimmed(const std::string& name) {
  const auto e = name.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : name.substr(0, e + 1);
}

TViewerAnswer AskViewerQuestion(const std::string& text) {
  const unsigned a = AskMsg(MsgKind::Confirmation, text, kMbYes | kMbNo | kMbCancel);
  // Whatever is neither Yes nor No counts as Cancel, the answer that commits to nothing.
  return a == kMbYes ? TViewerAnswer::Yes : a == kMbNo ? TViewerAnswer::No : TViewerAnswer::Cancel;
}

void ShowViewerProgramError(const std::string& message, const std::string& detail, int helpContext) {
  // The trace of routine names is for the log, the box says the rest.
  ShowMsgTraced(MsgKind::Error, message + "\r\nProgram Error Code was:\r\n" + detail, helpContext > 0,
                helpContext);
}

std::string ViewerNowText() {
  const std::time_t t = std::time(nullptr);
  std::tm tmv{};
  // The reentrant form fills our own struct, so no other caller of the time functions can change
  // it before it is formatted.
  localtime_r(&t, &tmv);
  char buf[64];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tmv);
  return buf;
}

TOrvaneDoc::TOrvaneDoc() {
  std::string err;
  InitSetStore(SetLib, err);
  InitMapStore(MapLib, err);
  // A failed allocation leaves Slices null rather than half made.
  if (!AllocSliceLibrary(Slices, err)) Slices.reset();
}

// Callers pass lambdas that capture locals by reference and read the results as soon as this
// returns. A hook must therefore finish the work before it returns, even if it runs it on another
// thread.
void TOrvaneDoc::RunWork(const std::function<void()>& work) {
  if (DocHooks.RunWork)
    DocHooks.RunWork(work);
  else
    work();
}

// Resets names, tables and most display settings but leaves FData and OrigData alone, so it does
// not close a file; CloseFileData does that. DefPath, UserName and PrintFontSize are among the
// settings it keeps.
void TOrvaneDoc::SetDefaults() {
  FileName.clear();
  FileDate = -1;
  FontName = "Arial";
  FontHeight = 12;
  FontWidthFct = 10;
  RowHeightFact = 13;
  NDec = 3;
  // The hook runs while the old contents table is still intact, because the assignment below
  // replaces what a view may be reading.
  if (DocHooks.TableGoing) DocHooks.TableGoing(&ContentsTab);
  ContentsTab = TSimTabAccess();
  ReplaceDataTab(nullptr);
  ShownTab = nullptr;
  ContentsStale = true;
  BrowseMode = Browsing = true;
  CellColourOpt = 2;
  ReLabelOpt = 1;
  ReportRelabelling = CheckLabelsOnFileOpen = WarnFujLhyClash = false;
  ShowCoeffNames = ShowTotals = BackupMessages = HeadersSorted = true;
  ShowNegs = ShowMin = ShowMax = ShowZeros = NoQuotes = ShowNElms = ShowLargestABS =
      ShowDimsAsNums = NumberSetElements = PromptOverWrite = false;
  Modified = false;
  ExportOpts = TExportOpts{};
  HeadNo = 0;
  CurHead = nullptr;
}

// For state 2 ShownTab may come out null if no data table has been built yet. ReplaceDataTab moves
// ShownTab along only when it already points at the old table, so build the table before switching
// to the data screen.
void TOrvaneDoc::SetScreenState(int state) {
  PrevScreenState = ScreenState;
  ScreenState = state;
  ShownTab = state == 1 ? static_cast<const TTableAccess*>(&ContentsTab)
                        : state == 2 ? DataTab.get() : nullptr;
}

// Headers are numbered from 1. An n outside the file is still stored in HeadNo, with CurHead null,
// and MakeContents relies on that for a file with no headers.
void TOrvaneDoc::SetCurHeadNo(std::int32_t n) {
  HeadNo = n;
  CurHead = (n >= 1 && FData && n <= FData->NHeaders)
                ? FData->Headers[static_cast<std::size_t>(n)].get()
                : nullptr;
}

// Looks CurHead up again from HeadNo, since sorting can put a different record under the same
// number. When it returns false CurHead is left as it was, so the pointer must not be used then.
bool TOrvaneDoc::CurHeadValid() {
  if (!FData || FData->NHeaders < 1 || HeadNo < 1 || HeadNo > FData->NHeaders ||
      !FData->Headers[static_cast<std::size_t>(HeadNo)])
    return false;
  CurHead = FData->Headers[static_cast<std::size_t>(HeadNo)].get();
  return true;
}

void TOrvaneDoc::MarkModified() { Modified = true; }

void TOrvaneDoc::InitHeadViewState(THeadRec* h) {
  // The slots are used as follows: 0 holds the decimals, with -1 for not yet set; 1 to 7 hold the
  // mask for each dimension, with -1 for whole, 0 for summed and e for element e; 8 and 9 hold the
  // cell the view starts from.
  if (h) h->ViewState = UnsetViewState;
}

void TOrvaneDoc::CheckDefPath() {
  if (!SafeDirExists(DefPath)) DefPath = UserHomeFolder();
}

namespace {

// The dialog's choices kept by the document under the same names: one list
// both ways, so what the dialog is shown and what it gives back cannot differ.
template <class To, class From>
void CopySameNamedOptions(To& to, const From& from) {
  // Only settings that need no checking belong in this list. The header order, the two numbered
  // choices and the user name have rules of their own and are handled in Options and ApplyOptions.
  to.NumberSetElements = from.NumberSetElements;
  to.ShowDimsAsNums = from.ShowDimsAsNums;
  to.ShowTotals = from.ShowTotals;
  to.ShowNegs = from.ShowNegs;
  to.ShowNElms = from.ShowNElms;
  to.ShowCoeffNames = from.ShowCoeffNames;
  to.ShowMin = from.ShowMin;
  to.ShowMax = from.ShowMax;
  to.ShowZeros = from.ShowZeros;
  to.ShowLargestABS = from.ShowLargestABS;
  to.ReportRelabelling = from.ReportRelabelling;
  to.CheckLabelsOnFileOpen = from.CheckLabelsOnFileOpen;
  to.UseDefaultShares = from.UseDefaultShares;
  to.PromptOverWrite = from.PromptOverWrite;
  to.BackupMessages = from.BackupMessages;
  to.IgnoreBadHeaders = from.IgnoreBadHeaders;
  to.FujitsuPreferred = from.FujitsuPreferred;
  to.ForcePreferredFormatWrites = from.ForcePreferredFormatWrites;
  to.WarnFujLhyClash = from.WarnFujLhyClash;
  to.NoQuotes = from.NoQuotes;
}

}  // namespace

// UserNameTyped stays false here, so handing the same options straight back leaves the document's
// user name alone.
TOrvaneOptions TOrvaneDoc::Options() const {
  TOrvaneOptions o;
  CopySameNamedOptions(o, *this);
  o.HeadersSorted = HeadersSorted;
  o.CellColourOpt = CellColourOpt;
  o.ReLabelOpt = ReLabelOpt;
  o.UserName = UserName;
  return o;
}

void TOrvaneDoc::ApplyOptions(const TOrvaneOptions& o) {
  CopySameNamedOptions(*this, o);
  // A value below 0 means nothing was chosen in the list, and it becomes 0, the first choice.
  CellColourOpt = std::max(0, o.CellColourOpt);
  ReLabelOpt = std::max(0, o.ReLabelOpt);
  if (o.UserNameTyped) UserName = o.UserName.substr(0, 20);
  // The open file's headers stay in the order they were read.
  if (HeadersSorted && !o.HeadersSorted)
    ShowMsg(MsgKind::Information, "New \"sort headers\" setting will apply next time you open a file");
  // Set last, because the test above compares the old setting with the new one.
  HeadersSorted = o.HeadersSorted;
}

void TOrvaneDoc::ChooseFont(const std::string& name) {
  // Cut before comparing: a 60-character name is stored as its first 50, and choosing it again
  // must count as the same font.
  const std::string font = name.substr(0, 50);
  if (font == FontName) return;
  FontName = font;
  ShowMsg(MsgKind::Information, "You must start Orvane again to use the new font");
}

TAfterOptions TOrvaneDoc::AfterOptions(bool accepted, bool changed) const {
  // With no screen up there are no contents to rebuild, so the quote returns whether the dialog
  // was accepted or not.
  if (ScreenState == 0) return TAfterOptions::ShowQuote;
  return accepted && changed ? TAfterOptions::RebuildContents : TAfterOptions::Nothing;
}

// One list of calls serves both reading and writing, so each key is spelled once for the two
// directions. A new setting belongs in this list, with any range check placed after it.
void TOrvaneDoc::IniSettings(IniFile& ini, bool write, bool fewColours) {
  auto fixNDec = [this] {
    // Too low goes to the nearest limit, but too high goes back to 3: -2 becomes 0, 8 stays, and 9
    // becomes 3.
    if (NDec < 0) NDec = 0;
    if (NDec > 8) NDec = 3;
  };
  // Run here so that a write stores a corrected value, and again at the end because a read may
  // bring in a bad one.
  fixNDec();
  if (fewColours) CellColourOpt = 0;
  const bool w = write;
  std::string s;
  IniReadWriteStr(w, ini, "Prefs", "DefPath", DefPath, "/", s);
  DefPath = s;
  // Checked only on reading, so writing does not replace the user's folder just because it is out
  // of reach at that moment.
  if (!w) CheckDefPath();
  IniReadWriteStr(w, ini, "Prefs", "UserName", UserName, "", s);
  UserName = s.substr(0, 20);
  if (w) {
    // The live extension counts are kept outside the document, so they are gathered into FavExt
    // just before it is written.
    FavExt = SaveExtCounts();
    IniReadWriteStr(true, ini, "Prefs", "FavExt", FavExt, "", s);
  } else {
    IniReadWriteStr(false, ini, "Prefs", "FavExt", FavExt, "", s);
    // On reading, the text goes straight to the counts. FavExt itself is not updated until the
    // next write.
    LoadExtCounts(s);
    for (const char* x : {"HAR", "DAT", "UPD", "SUM", "SOL", "SLC", "UDC", "AVC", "PRM"})
      NoteExtUse(x, ExtWeightDefault);
  }
  const std::string o = "Options";
  IniReadWriteStr(w, ini, o, "FontName", FontName, "Arial", s);
  FontName = s.substr(0, 50);
  FontHeight = IniReadWriteInt(w, ini, o, "FontHeight", FontHeight, FontHeight);
  FontWidthFct = IniReadWriteInt(w, ini, o, "FontWidthFct", FontWidthFct, 10);
  RowHeightFact = IniReadWriteInt(w, ini, o, "RowHeightFact", RowHeightFact, 13);
  PrintFontSize = IniReadWriteInt(w, ini, o, "PrintFontSize", PrintFontSize, 6);
  NDec = IniReadWriteInt(w, ini, o, "NDecNew", NDec, 1);
  Browsing = IniReadWriteBool(w, ini, o, "Browsing", Browsing, true);
  // Writing the settings must not switch the mode in use, so BrowseMode follows Browsing only on a
  // read.
  if (!w) BrowseMode = Browsing;
  ShowCoeffNames = IniReadWriteBool(w, ini, o, "ShowCoeffNames", ShowCoeffNames, true);
  ShowNegs = IniReadWriteBool(w, ini, o, "ShowNegs", ShowNegs, false);
  ShowMin = IniReadWriteBool(w, ini, o, "ShowMin", ShowMin, false);
  ShowMax = IniReadWriteBool(w, ini, o, "ShowMax", ShowMax, false);
  ShowZeros = IniReadWriteBool(w, ini, o, "ShowZeros", ShowZeros, false);
  NoQuotes = IniReadWriteBool(w, ini, o, "NoQuotes", NoQuotes, false);
  ShowNElms = IniReadWriteBool(w, ini, o, "ShowNElms", ShowNElms, false);
  ShowTotals = IniReadWriteBool(w, ini, o, "ShowTotals", ShowTotals, true);
  ShowLargestABS = IniReadWriteBool(w, ini, o, "ShowLargestABS", ShowLargestABS, false);
  ShowDimsAsNums = IniReadWriteBool(w, ini, o, "ShowDimsAsNums", ShowDimsAsNums, false);
  NumberSetElements = IniReadWriteBool(w, ini, o, "NumberSetElements", NumberSetElements, true);
  UseDefaultShares = IniReadWriteBool(w, ini, o, "UseDefaultShares", UseDefaultShares, false);
  PromptOverWrite = IniReadWriteBool(w, ini, o, "PromptOverWrite", PromptOverWrite, false);
  BackupMessages = IniReadWriteBool(w, ini, o, "BackupMessages", BackupMessages, true);
  HeadersSorted = IniReadWriteBool(w, ini, o, "HeadersSorted", HeadersSorted, false);
  WarnFujLhyClash = IniReadWriteBool(w, ini, o, "WarnFujLhyClash", WarnFujLhyClash, false);
  IgnoreBadHeaders = IniReadWriteBool(w, ini, o, "IgnoreBadHeaders", IgnoreBadHeaders, false);
  AggMakeClones = IniReadWriteBool(w, ini, o, "AggMakeClones", AggMakeClones, false);
  AggOldSetNames = IniReadWriteBool(w, ini, o, "AggOldSetNames", AggOldSetNames, false);
  ForcePreferredFormatWrites = IniReadWriteBool(w, ini, o, "ForcePreferredFormatWrites",
                                                ForcePreferredFormatWrites,
                                                ForcePreferredFormatWrites);
  FujitsuPreferred = IniReadWriteBool(w, ini, o, "FujitsuPreferred", FujitsuPreferred,
                                      FujitsuPreferred);
  ExportOpts.Labels = IniReadWriteBool(w, ini, o, "ExportLabels", ExportOpts.Labels, true);
  ExportOpts.Totals = IniReadWriteBool(w, ini, o, "ExportTotals", ExportOpts.Totals, true);
  IniReadWriteInt(w, ini, o, "PrevVersionNo", 300, 0);
  CellColourOpt = IniReadWriteInt(w, ini, o, "CellColourOpt", CellColourOpt, CellColourOpt);
  ReportRelabelling =
      IniReadWriteBool(w, ini, o, "ReportRelabelling", ReportRelabelling, ReportRelabelling);
  CheckLabelsOnFileOpen = IniReadWriteBool(w, ini, o, "CheckLabelsOnFileOpen",
                                           CheckLabelsOnFileOpen, CheckLabelsOnFileOpen);
  ReLabelOpt = IniReadWriteInt(w, ini, o, "ReLabelOpt", ReLabelOpt, ReLabelOpt);
  // The system's name is only a fallback for when neither the settings nor the user gave one. It
  // is filled in after the UserName key was handled, so this pass does not write it.
  if (UserName.empty()) UserName = SystemUserName();
  fixNDec();
  // Repeated because a read has just replaced the 0 set at the top.
  if (fewColours) CellColourOpt = 0;
  // Valid colour choices run from 0 to 3, so a stored 7 becomes 2.
  if (!w && (CellColourOpt < 0 || CellColourOpt > 3)) CellColourOpt = 2;
}

// ---- the file ------------------------------------------------------------------------

bool TOrvaneDoc::CloseFileData(std::string& err) {
  // The plain pointers go before the records they point into are freed. If a free then fails, the
  // function returns early with the selection already cleared but OrigData not yet reset by the
  // later steps.
  HeadNo = 0;
  CurHead = nullptr;
  ShownTab = nullptr;
  FromTextFile = false;
  if (DocHooks.TableGoing) DocHooks.TableGoing(&ContentsTab);
  if (!FreeHarData(AggData, err)) return false;
  FData = nullptr;
  WrittenAs.clear();
  if (!FreeHarData(OrigData, err)) return false;
  ContentsTab = TSimTabAccess();
  FileDate = -1;
  Modified = false;
  ContentsStale = true;
  return true;
}

// Does not touch HeadNo, CurHead or Modified, which CloseFileData resets. Close the old file
// first, or CurHead would point into records that the move replaces.
void TOrvaneDoc::TakeFile(PHarData data, const std::string& name, bool text) {
  OrigData = std::move(data);
  FData = OrigData.get();
  FromTextFile = text;
  FileName = name;
  WrittenAs = text ? std::string() : name;
  FileDate = GetFileDateTime(name);
  ContentsStale = true;
  SetsStale = true;
}

bool TOrvaneDoc::ReadGivenFile(const std::string& given, TReadFile& read, std::string& err) {
  // A name that starts with a slash, or an empty one, is used as given; only relative names are
  // expanded.
  read.Name = !given.empty() && given.front() != '/' ? ExpandFileNameIn("", given) : given;
  read.Data.reset();
  read.Text = false;
  bool ok = false;
  // Copied before the work starts, so the reader sees one fixed pair of settings however the hook
  // runs it.
  const bool sort = HeadersSorted, tolerant = IgnoreBadHeaders;
  RunWork([&] { ok = ReadViewerFile(read.Name, sort, tolerant, read.Data, read.Text, err); });
  return ok;
}

void TOrvaneDoc::OpenReadFile(TReadFile read) {
  TakeFile(std::move(read.Data), read.Name, read.Text);
  RemoveDeadSaveTemps(PathFolderPart(read.Name));
}

bool TOrvaneDoc::NewFile(const std::string& creatorText, std::string& err) {
  // Built in a local first, so a failure leaves the open file as it was.
  PHarData f;
  if (!NewHarFile(f, creatorText, ViewerNowText(), HeadersSorted, false, err)) return false;
  OrigData = std::move(f);
  FData = OrigData.get();
  Modified = false;
  return true;
}

// Writes the lines in order and stops at the first failure. They go straight to the history rather
// than through RecordChange, so they do not mark the file modified.
bool TOrvaneDoc::AddSessionLines(const std::string& creatorText, std::string& err) {
  THeadRec* hs = FData ? FData->XXHS.get() : nullptr;
  bool ok = AddHistLine(hs, creatorText + " session commencing " + ViewerNowText(), err);
  if (ok && !NoInputFileLine) ok = AddHistLine(hs, "on input file " + FileName, err);
  if (ok && !UserName.empty()) ok = AddHistLine(hs, "user: " + UserName, err);
  return ok;
}

bool TOrvaneDoc::AddHeader(PHeadRec& head, const std::string& fromName, std::string& name,
                           std::string& err) {
  InitHeadViewState(head.get());
  // The free name must be found and set before the header joins the file, because afterwards the
  // header would be compared with itself.
  MakeUniqueHeaderName(FData, head->Name, name);
  if (name != head->Name) head->Name = name;
  if (!AddHeaderNil(FData, head, err)) return false;
  // Uses name instead of head->Name because the file has taken the header over by now.
  RecordChange("Header " + HeaderNameTrimmed(name) + " imported from " + fromName);
  return true;
}

// Carries on after a failure, so one store that cannot be freed does not keep the rest from being
// released.
void TOrvaneDoc::ReleaseAll(const std::function<void(const char* what, const std::string& err)>& report) {
  std::string err;
  if (!FreeSetStore(SetLib, err)) report("Can't free set store", err);
  if (!FreeMapStore(MapLib, err)) report("Can't free mapping store", err);
  if (!FreeSliceLibrary(Slices, err)) report("Can't free slice library", err);
  FData = nullptr;
  CurHead = nullptr;
  if (!FreeHarData(OrigData, err)) report("Can't free FData", err);
  FreeHarData(AggData, err);
  ClearDataTables();
  if (DocHooks.TableGoing) DocHooks.TableGoing(&ContentsTab);
  ContentsTab = TSimTabAccess();
}

void TOrvaneDoc::RecordChange(const std::string& text) {
  if (!FData) return;
  // NoInputFileLine leaves out only the history line; the change still counts as a modification
  // below. A failure to add the line is shown to the user but not returned, since the change
  // itself has already been made.
  if (!NoInputFileLine) {
    std::string err;
    if (!AddHistLine(FData->XXHS.get(), text, err))
      ShowMsg(MsgKind::Error, "Problem adding History: " + err, true, 10023);
  }
  // FData can point at data other than the file as read. Changes to such data must not mark the
  // file itself modified.
  if (FData == OrigData.get()) MarkModified();
}

// ---- the tables ------------------------------------------------------------------------

bool TOrvaneDoc::KeepHeaderCurrent(const THeadRec* shown) {
  // Headers are matched by address, not by name or number. If sorting moved the shown record from
  // 5 to 2, HeadNo becomes 2 and the same record stays current.
  for (std::int32_t i = 1; shown && FData && i <= FData->NHeaders; ++i)
    if (FData->Headers[static_cast<std::size_t>(i)].get() == shown) {
      SetCurHeadNo(i);
      return true;
    }
  return false;
}

// The order matters: sorting settles the numbers, the summaries supply values for the table, and
// only then is the current number brought into range.
bool TOrvaneDoc::MakeContents(std::string& err) {
  bool ok = true;
  if (FData && HeadersSorted) ok = sortheaders(FData, err);
  for (std::int32_t i = 1; ok && FData && i <= FData->NHeaders; ++i) {
    THeadRec* h = FData->Headers[static_cast<std::size_t>(i)].get();
    // A summary marked done is not computed again, so code that changes a header's values must
    // call HedSum itself, as PasteSlice does.
    if (h && h->Type == "RE" && !h->SummaryDone) ok = HedSum(h, err);
  }
  if (!ok) return false;
  const std::int32_t n = FData ? FData->NHeaders : 0;
  // With 3 headers, 0 becomes 1 and 5 becomes 3. With none, 0 goes to 1 and then back to 0, which
  // leaves CurHead null.
  if (HeadNo < 1) SetCurHeadNo(1);
  if (HeadNo > n) SetCurHeadNo(n);
  // Looks CurHead up again even when the number did not change, since the sort may have put
  // another record there.
  SetCurHeadNo(HeadNo);
  TContentsOptions o;
  o.ShowCoeffNames = ShowCoeffNames;
  o.ShowTotals = ShowTotals;
  o.ShowNegs = ShowNegs;
  o.ShowZeros = ShowZeros;
  o.ShowNElms = ShowNElms;
  o.ShowMin = ShowMin;
  o.ShowMax = ShowMax;
  o.ShowLargestABS = ShowLargestABS;
  o.ShowDimsAsNums = ShowDimsAsNums;
  SimTab t;
  if (!MakeContentsTable(FData, o, t, RightAlignCols, err)) return false;
  // The new table was built in a local, so a failure above leaves the old one on show. From here
  // on nothing can fail.
  if (DocHooks.TableGoing) DocHooks.TableGoing(&ContentsTab);
  ContentsTab = TSimTabAccess(std::move(t));
  ContentsStale = false;
  if (ScreenState == 1) ShownTab = &ContentsTab;
  return true;
}

bool TOrvaneDoc::RefreshSets(std::string& err) {
  if (!SetsStale) return true;
  if (!ReFreshSetsFromHAR(SetLib, FData, err)) return false;
  // Cleared only after success, so a failed refresh is tried again at the next call.
  SetsStale = false;
  return true;
}

void TOrvaneDoc::ReplaceDataTab(std::unique_ptr<TTableAccess> t) {
  // Views let go while the old table still exists. Passing in the table already held raises no
  // notice.
  if (DataTab && DataTab.get() != t.get() && DocHooks.TableGoing) DocHooks.TableGoing(DataTab.get());
  // Done before the move, which empties t. Without the null test, a null ShownTab would equal an
  // absent DataTab and start pointing at the new table although no data screen is up.
  if (ShownTab == DataTab.get() && ShownTab != nullptr) ShownTab = t.get();
  DataTab = std::move(t);
}

// When the result is not Shown, DataTab may still hold an earlier header's table, so callers must
// go by the return value and not by whether a table exists.
TOrvaneDoc::THeaderView TOrvaneDoc::OpenHeader(std::int32_t n, std::string& text) {
  RowLabels.reset();
  ColLabels.reset();
  SetCurHeadNo(n);
  SharesOpt = 0;
  Transposed = false;
  ViewStyle = 0;
  RealHead = false;
  if (!CurHead) return THeaderView::None;
  // A header keeps the decimals it was last shown with.
  if (CurHead->ViewState[0] == -1)
    CurHead->ViewState[0] = NDec;
  else
    NDec = CurHead->ViewState[0];
  StatusText = HeaderNameTrimmed(CurHead->Name) + "  Size: " + HeaderDimText(*CurHead, ShowDimsAsNums) + " " +
               CurHead->LongName;
  const std::string& type = CurHead->Type;
  bool ok = true;
  std::string err;
  if (type == "1C") {
    if (CurHead->NStrings == 0) {
      text = "This header is of length zero\r\nThere are no contents to view";
      return THeaderView::Empty;
    }
    auto t = std::make_unique<TSimTabAccess>();
    ok = MakeStringsTable(t->Tab(), CurHead->StringRec, CurHead->NStrings, err);
    if (ok) ReplaceDataTab(std::move(t));
  } else if (type == "2I") {
    if (CurHead->NRows == 0 || CurHead->NCols == 0) {
      text = "This header has a zero dimension:\r\n" + CurHead->DimText + "\r\n" + "There are no contents to view";
      return THeaderView::Empty;
    }
    auto t = std::make_unique<TSimTabAccess>();
    ok = IntTableOf(*CurHead, *t, err);
    if (ok) ReplaceDataTab(std::move(t));
  } else if (type == "RE" || type == "RL") {
    RealHead = true;
    CurMat = CurHead->Dims;
    if (AnyDimZero(CurHead->Dims)) {
      text = "This header has a zero dimension\r\n" + CurHead->DimText + "\r\n" + CurHead->DimSizeText + "\r\n" +
             "There are no contents to view";
      return THeaderView::Empty;
    }
    ok = SetMaskFromSliceLibrary(Slices.get(), CurHead, MaskFromLib, err);
    if (ok) {
      // ReduceCurrent reads the mask from the view state, so the slice library's choice has to be
      // copied there before ReAggregate.
      for (int k = 1; k <= 7; ++k) CurHead->ViewState[static_cast<std::size_t>(k)] = CurHead->SliceMask[k];
      ok = ReAggregate(err);
    }
  } else {
    err = "Unrecognized Header Type";
    ok = false;
  }
  if (!ok) {
    text = err;
    return THeaderView::Failed;
  }
  return THeaderView::Shown;
}

bool TOrvaneDoc::ReduceCurrent(std::string& err) {
  if (!CurHead) {
    err = "Unexpected Nil Pointer [ReduceCurrent]";
    return false;
  }
  TMask7 mask;
  for (int k = 1; k <= 7; ++k) mask[k] = CurHead->ViewState[static_cast<std::size_t>(k)];
  bool allShown = true;
  for (int k = 1; k <= 7; ++k) allShown = allShown && mask[k] == -1;
  // The pointer made here owns nothing and does not keep the header alive, so AggRec must not be
  // read after the header is freed. In return, values pasted into the header show through it
  // without a new reduction.
  if (allShown && CurHead->HeadMat.HoldsData()) {
    // Nothing to reduce: the table reads the header's own values (the
    // header outlives the data screen, which drops this on clearing).
    AggRec = std::shared_ptr<TMat7>(std::shared_ptr<TMat7>(), &CurHead->HeadMat);
    AggRest.clear();
  } else {
    // A new matrix each time, because the table on show may still share the previous one.
    auto agg = std::make_shared<TMat7>();
    bool ok = true;
    const THeadRec* h = CurHead;
    std::vector<double> rest;
    // The slice's values are singles; what their sums lack goes to the totals.
    RunWork([&] { ok = ReduceMat7_2(h->HeadMat, mask, *agg, &rest, err); });
    // Leaves before AggRec is replaced, so the earlier slice still stands after a failed
    // reduction.
    if (!ok) return false;
    AggRec = agg;
    AggRest = std::move(rest);
  }
  // Dimensions are packed towards position 7: a header with 2 dimensions uses 6 and 7, one with 3
  // uses 5 to 7. Position 7 gives the rows and 6 the columns.
  SliceRows = AggRec->Dims[7];
  SliceCols = AggRec->Dims[6];
  std::string desc;
  MakeMaskedDimString(CurHead->Dims, CurHead->SetElements, CurHead->DimNames, CurHead->NDim, mask,
                      ShowDimsAsNums, desc);
  RowLabels.reset();
  ColLabels.reset();
  if (!FindLabs(mask, CurHead->SetElements, RowLabels, ColLabels, err)) return false;
  const std::string ln = CurHead->LongName;
  StatusText = desc.empty() ? HeaderNameTrimmed(CurHead->Name) + ": " + ln
                            : HeaderNameTrimmed(CurHead->Name) + "  Size: " + desc + " " + ln;
  return true;
}

bool TOrvaneDoc::BuildRealTable(std::string& err) {
  if (!AggRec || !CurHead) {
    err = "Unexpected Nil Pointer [BuildRealTable]";
    return false;
  }
  std::unique_ptr<TTableAccess> table;
  bool ok = true;
  const std::string A0 = GetHeaderCoeffName(CurHead);
  std::string A = A0, B = HeaderNameTrimmed(CurHead->Name);
  // "?" means the header has no coefficient name. The header name then takes its place, and B is
  // emptied so that the name does not appear twice.
  if (A == "?") {
    A = B;
    B.clear();
  }
  const bool tr = Transposed;
  // These are the sizes as displayed: a 5 by 1 slice that is transposed has nrow 1 and ncol 5.
  const std::int32_t nrow = tr ? SliceCols : SliceRows, ncol = tr ? SliceRows : SliceCols;
  if (ViewStyle == 0 || ViewStyle == 2) {
    auto form = std::make_unique<TRealTabForm>();
    TRealTabSpec spec;
    spec.Decimals = NDec;
    spec.ShowMode = SharesOpt;
    spec.ZeroShares = UseDefaultShares;
    spec.Transposed = tr;
    spec.NumbersOnly = ShowDimsAsNums;
    spec.NumberLabels = NumberSetElements;
    spec.Colour = CellColourOpt == 3;
    spec.LevelsPlusShares = ViewStyle == 2;
    std::shared_ptr<const TMat7> vals = AggRec;
    RunWork([&] { ok = form->Build(vals, AggRest, RowLabels, ColLabels, spec, err); });
    if (ok) {
      // Cells are given as row, column, with 0 for the label row or column. A single column gets A
      // as its heading and a single row gets A as its row label, with B in the corner; a larger
      // table has room only for A. A 1 by 1 table takes this first branch.
      if (ncol == 1) {
        form->SetLabelCell(0, 1, A);
        form->SetLabelCell(0, 0, B);
      } else if (nrow == 1) {
        form->SetLabelCell(1, 0, A);
        form->SetLabelCell(0, 0, B);
      } else {
        form->SetLabelCell(0, 0, A);
      }
      table = std::move(form);
    }
  } else if (ViewStyle == 1) {
    TMat2 m;
    ok = AllocMat2(m, SliceRows, SliceCols, err);
    // Root counts from 0 and runs down each column in turn. In a slice of 4 rows, cell (2,3) is at
    // 1 + 4 * 2 = 9. The copy keeps the slice's own orientation; tr tells the table maker to turn
    // it.
    for (std::int32_t i = 1; ok && i <= SliceRows; ++i)
      for (std::int32_t j = 1; j <= SliceCols; ++j)
        m(i, j) = AggRec->Root[static_cast<std::size_t>(i - 1) +
                               static_cast<std::size_t>(SliceRows) * static_cast<std::size_t>(j - 1)];
    TSimTabAccess t;
    // Stands in for labels that were not found. The references below may bind to it, so it has to
    // live as long as they do.
    TPStrVec none;
    const TPStrVec& rl = tr ? (ColLabels ? *ColLabels : none) : (RowLabels ? *RowLabels : none);
    const TPStrVec& cl = tr ? (RowLabels ? *RowLabels : none) : (ColLabels ? *ColLabels : none);
    if (ok)
      ok = MakeSparseRealTable(t.Tab(), m, nrow, ncol, NDec, rl, cl, UseDefaultShares, SharesOpt,
                               SparseTableOptions(SparseOpts), tr, ShowDimsAsNums, NumberSetElements, err);
    if (ok) {
      SimTab& s = t.Tab();
      if (ncol == 1) {
        ok = SetSimTabString(s, 0, 1, A, err) && SetSimTabString(s, 0, 0, B, err);
      } else if (nrow == 1) {
        ok = SetSimTabString(s, 1, 0, A, err) && SetSimTabString(s, 0, 0, B, err);
      } else {
        ok = SetSimTabString(s, 0, 0, A, err);
      }
      ok = ok && SetUpSimTab(s, err);
      table = std::make_unique<TSimTabAccess>(std::move(t));
    }
  } else {
    err = "Unknown Table Style";
    ok = false;
  }
  if (!ok) {
    err += "[BuildRealTable]";
    return false;
  }
  // Reached only on success, so a failed build leaves the previous table in place.
  ReplaceDataTab(std::move(table));
  return true;
}

// The build uses the values, sizes and labels that the reduction sets, so the order is fixed and a
// failed reduction skips the build.
bool TOrvaneDoc::ReAggregate(std::string& err) { return ReduceCurrent(err) && BuildRealTable(err); }

bool TOrvaneDoc::RebuildDataTable(std::string& err) {
  if (!CurHead) {
    err = "Unexpected Nil Pointer [RebuildDataTable]";
    return false;
  }
  // Reuses the slice already in AggRec, which is enough for new decimals, shares or style. After a
  // change of mask, ReAggregate is needed instead.
  if (RealHead) return BuildRealTable(err);
  auto t = std::make_unique<TSimTabAccess>();
  const bool ok = CurHead->Type == "2I"
                      ? IntTableOf(*CurHead, *t, err)
                      : MakeStringsTable(t->Tab(), CurHead->StringRec, CurHead->NStrings, err);
  if (ok) ReplaceDataTab(std::move(t));
  return ok;
}

TOrvaneDoc::TSliceChoice TOrvaneDoc::ChooseSliceItem(int k, int item, std::string& err) {
  if (!CurHead || !RealHead || k < 1 || k > 7) return TSliceChoice::Same;
  auto& state = CurHead->ViewState;
  const int old = state[static_cast<std::size_t>(k)];
  // List items are one above mask values: item 0 gives -1 (whole), 1 gives 0 (summed) and 3 gives
  // element 2. A dimension of size 1 offers no real choice.
  if (item < 0 || item == old + 1 || CurHead->Dims[k] < 2) return TSliceChoice::Same;
  state[static_cast<std::size_t>(k)] = item - 1;
  TMask7 mask;
  for (int p = 1; p <= 7; ++p) mask[p] = state[static_cast<std::size_t>(p)];
  TDims7 nd;
  int shown = 0;
  if (!FindMaskedDim(CurHead->Dims, CurHead->NDim, mask, nd, shown, err)) return TSliceChoice::Failed;
  // Counted again over the positions the header uses, so that a -1 in an unused leading position
  // does not count as a shown dimension.
  shown = 0;
  for (int p = 8 - CurHead->NDim; p <= 7; ++p)
    if (mask[p] == -1) ++shown;
  if (shown >= 3) {
    // Example: in a header with 3 dimensions, 6 and 7 are shown whole and 5 is fixed on an
    // element. Asking for 5 whole would show three, so its old value is put back.
    state[static_cast<std::size_t>(k)] = old;
    return TSliceChoice::TooManyDims;
  }
  // The library call below is given only the header, so the mask must already be stored in it.
  CurHead->SliceMask = mask;
  if (!PutMaskInSliceLibrary(Slices.get(), CurHead, err) ||
      !PutDimInSliceLibrary(Slices.get(), CurHead->DimNames[k], CurHead->Dims[k], item - 1, err))
    return TSliceChoice::Failed;
  // The new slice shows from its first cell.
  state[8] = 1;
  state[9] = 1;
  // Only the choice has been recorded. The caller still has to run ReAggregate before the new
  // slice can be seen.
  return TSliceChoice::Changed;
}

// A mask of 0 means the dimension is summed. Each shown cell is then a total of several values,
// with no single one for a paste to replace.
bool TOrvaneDoc::SliceHasSubtotal() const {
  if (!CurHead) return false;
  for (int k = 1; k <= 7; ++k)
    if (CurHead->ViewState[static_cast<std::size_t>(k)] == 0) return true;
  return false;
}

// Needs a current real header, and SliceRows and SliceCols from a ReduceCurrent run with the same
// view state, since mat is matched to the slice by them.
bool TOrvaneDoc::PasteSlice(const TMat2& mat, std::string& err) {
  TMask7 mask;
  for (int k = 1; k <= 7; ++k) mask[k] = CurHead->ViewState[static_cast<std::size_t>(k)];
  if (!AlterSubMatrix(CurHead->HeadMat, CurHead->Dims, mask, mat, SliceRows, SliceCols, err) ||
      !HedSum(CurHead, err))
    return false;
  // The contents table shows figures from the summary just recomputed, so it has to be made again.
  ContentsStale = true;
  RecordChange("Data pasted into header " + HeaderNameTrimmed(CurHead->Name));
  return true;
}

bool TOrvaneDoc::PasteIntegers(const TMat2& mat, std::int32_t& badRow, std::int32_t& badCol) {
  // All values are rounded and checked before the first one is stored, which is how a value out of
  // range leaves the header untouched.
  std::vector<std::int32_t> ints;
  ints.reserve(static_cast<std::size_t>(CurHead->NRows) * static_cast<std::size_t>(CurHead->NCols));
  for (std::int32_t r = 1; r <= CurHead->NRows; ++r)
    for (std::int32_t c = 1; c <= CurHead->NCols; ++c) {
      std::int32_t v = 0;
      if (!RoundPastedInteger(mat(r, c), v)) {
        badRow = r;
        badCol = c;
        return false;
      }
      ints.push_back(v);
    }
  // Follows the same row by row order as the first pass: in a header of 2 rows and 3 columns, cell
  // (2,1) takes ints[3].
  std::size_t k = 0;
  for (std::int32_t r = 1; r <= CurHead->NRows; ++r)
    for (std::int32_t c = 1; c <= CurHead->NCols; ++c)
      CurHead->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = ints[k++];
  RecordChange("Data pasted into header " + HeaderNameTrimmed(CurHead->Name));
  return true;
}

// The shorter of the two lists sets the limit: missing texts leave the old strings in place and
// extra ones are ignored. strings[0] goes to StringRec[1].
void TOrvaneDoc::PasteStrings(const std::vector<std::string>& strings) {
  for (std::int32_t i = 1; i <= CurHead->NStrings && static_cast<std::size_t>(i) <= strings.size(); ++i)
    CurHead->StringRec[static_cast<std::size_t>(i)] = strings[static_cast<std::size_t>(i - 1)];
  // The file's sets can come from string headers, so the next RefreshSets has to read them again.
  SetsStale = true;
  RecordChange("Data pasted into header " + HeaderNameTrimmed(CurHead->Name));
}

void TOrvaneDoc::ClearDataTables() {
  if (ScreenState == 2 && ShownTab != nullptr) ShownTab = nullptr;
  // The table goes before the slice, because a real table shares the values in AggRec.
  ReplaceDataTab(nullptr);
  AggRec.reset();
  AggRest.clear();
}

}  // namespace kx
