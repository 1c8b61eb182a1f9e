/*
 * Works out what the viewer shows and how it opens, names and replaces files, without touching a
 * window. Layout functions turn screen and font sizes into pixels, and table functions turn header
 * records into cells and list texts. ReadViewerFile looks at a file's first bytes before it lets a
 * reader parse it, and the saving functions correct a name, judge whether the old file can be
 * replaced and back it up. Nothing is remembered between calls: table sizes, the backup counter
 * and the tables being filled belong to the caller, who also shows any error text.
 */
#include "viewer/orvane1.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "foundations/lheyfile.h"
#include "foundations/vyutil.h"
#include "hardata/rdkaltxt.h"
#include "platform/inifile.h"
#include "platform/pathjoin.h"
#include "platform/inputfile.h"
#include "platform/readfile.h"
#include "platform/stagedfile.h"
#include "platform/userfile.h"

namespace kx {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundInt(double x) { return static_cast<int>(std::nearbyint(x)); }

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// ---- layout ------------------------------------------------------------------

int DialogFontHeight(int screenHeight) {
  if (screenHeight < 500) return 14;
  if (screenHeight < 650) return 15;
  if (screenHeight < 800) return 16;
  return 17;
}

TDialogMeasures DialogMeasures(int fontHeight) {
  // A negative height counts by its size, so -16 and 16 give the same measures: margin 5 (from
  // 5.28), control height 27 (from 27.2) and button width 72.
  const double h = std::abs(fontHeight);
  return {RoundInt(0.33 * h), RoundInt(1.7 * h), RoundInt(4.5 * h)};
}

int TopPanelHeight(int screenWidth) {
  if (screenWidth > 900) return 27;
  if (screenWidth > 700) return 26;
  return 22;
}

int BottomPanelHeight(int topPanelHeight) {
  // A top panel of 27 gives 25.65, rounded to 26, and being even that becomes 27; one of 22 gives
  // 20.9 and stays at 21.
  int b = RoundInt(0.95 * topPanelHeight);
  if (b % 2 == 0) ++b;
  return b;
}

int ColumnPixels(int widthChars, int fontHeight, int fontWidthFct) {
  // One character of padding is added, and the division comes last so that only the final result
  // is cut to whole pixels: 10 characters at height 16 and factor 10 give 11 * 16 * 10 / 20 = 88.
  return (widthChars + 1) * fontHeight * fontWidthFct / 20;
}

int RowPixels(int fontHeight, int rowHeightFact) { return fontHeight * rowHeightFact / 10; }

TFormPosition RestoreFormPosition(const IniFile& ini, const TFormPosition& d, int screenWidth,
                                  int screenHeight) {
  const std::string s = "Position";
  TFormPosition p;
  // std::clamp needs its lower bound not above its upper one, so the screen sizes passed in must
  // not be negative.
  p.Left = std::clamp(ini.ReadInteger(s, "Left", d.Left), 0, screenWidth);
  p.Top = std::clamp(ini.ReadInteger(s, "Top", d.Top), 0, screenHeight);
  p.Width = std::clamp(ini.ReadInteger(s, "Width", d.Width), 0, screenWidth);
  p.Height = std::clamp(ini.ReadInteger(s, "Height", d.Height), 0, screenHeight);
  p.Maxed = ini.ReadBool(s, "Maxed", false);
  return p;
}

void SaveFormPosition(IniFile& ini, const TFormPosition& p) {
  const std::string s = "Position";
  ini.WriteInteger(s, "Left", p.Left);
  ini.WriteInteger(s, "Top", p.Top);
  ini.WriteInteger(s, "Width", p.Width);
  ini.WriteInteger(s, "Height", p.Height);
  ini.WriteBool(s, "Maxed", p.Maxed);
}

std::vector<int> SizeAggCombos(const std::vector<int>& widestItems, int scrollBarWidth,
                               int room) {
  std::vector<int> w;
  long long sum = 0;
  for (int x : widestItems) {
    w.push_back(x + RoundInt(1.4 * scrollBarWidth));
    sum += w.back();
  }
  if (sum > room && sum > 0) {
    // Widths of 114 and 64 make 178; in a room of 89 the factor is 0.5 and they become 57 and 32.
    // A room of zero or less gives factor 0, which leaves the floor below to decide.
    const double f = room > 0 ? static_cast<double>(room) / static_cast<double>(sum) : 0.0;
    for (int& x : w) x = RoundInt(x * f);
  }
  // The floor is applied after the scaling, so in a very small room the widths may still add up to
  // more than the room.
  for (int& x : w) x = std::max(x, 1);
  return w;
}

bool StepTableSize(int kind, int step, int& fontWidthFct, int& fontHeight, int& rowHeightFact) {
  int* v = nullptr;
  int lo = 0, hi = 0;
  switch (kind) {
    case 0: v = &fontWidthFct; lo = 7; hi = 14; break;
    case 1: v = &fontHeight; lo = 7; hi = 30; break;
    case 2: v = &rowHeightFact; lo = 10; hi = 25; break;
    default: return false;
  }
  // The new value is tested before it is stored, so a refused step leaves all three sizes alone: a
  // font height of 30 with step 1 gives 31 and is refused.
  const int n = *v + step;
  if (n < lo || n > hi) return false;
  *v = n;
  return true;
}

// ---- contents table ----------------------------------------------------------

bool MakeContentsTable(THarData* file, const TContentsOptions& o, SimTab& t,
                       std::array<bool, 21>& rightAlign, std::string& err) {
  rightAlign.fill(false);
  // Without a file the table is still built, with its heading row alone.
  const std::int32_t n = file ? file->NHeaders : 0;
  struct Col {
    const char* heading;
    int kind;  // 0 coeff, 1 total, 2 negs, 3 zeros, 4 size, 5 min, 6 max, 7 max abs
  };
  std::vector<Col> extra;
  if (o.ShowCoeffNames) extra.push_back({" Coeff", 0});
  if (o.ShowTotals) extra.push_back({" Total", 1});
  if (o.ShowNegs) extra.push_back({" Negs", 2});
  if (o.ShowZeros) extra.push_back({" Zeros", 3});
  if (o.ShowNElms) extra.push_back({" Size", 4});
  if (o.ShowMin) extra.push_back({" Min", 5});
  if (o.ShowMax) extra.push_back({" Max", 6});
  if (o.ShowLargestABS) extra.push_back({" Max ABS", 7});
  // Columns 0 to 3 hold the number, name, type and dimension, the chosen extras follow from 4, and
  // the long name stands last at C. With coefficients and totals on, C is 6; with all eight extras
  // it is 12, still inside the 21 places of rightAlign.
  const std::int32_t C = 4 + static_cast<std::int32_t>(extra.size());
  if (!InitSimTab(t, n, C, 1, 1, err)) return false;
  // Copies keep the heading row and the number column whatever the options.
  t.FirstDataRow = 0;
  t.LastDataRow = n;
  t.FirstDataCol = 0;
  t.LastDataCol = C;
  t.LeftAlign = true;
  bool ok = SetSimTabString(t, 0, 0, " ", err) && SetSimTabString(t, 0, 1, "Header", err) &&
            SetSimTabString(t, 0, 2, "Type", err) && SetSimTabString(t, 0, 3, "Dimension", err) &&
            SetSimTabString(t, 0, C, "   Name", err);
  for (std::size_t e = 0; ok && e < extra.size(); ++e) {
    const auto c = static_cast<std::int32_t>(4 + e);
    ok = SetSimTabString(t, 0, c, extra[e].heading, err);
    rightAlign[static_cast<std::size_t>(c)] = extra[e].kind != 0;
  }
  for (std::int32_t i = 1; ok && i <= n; ++i) {
    // Headers are counted from 1 like the table's rows, whose row 0 holds the headings.
    THeadRec* h = file->Headers[static_cast<std::size_t>(i)].get();
    ok = SetSimTabInt(t, i, 0, i, err);
    // A missing record keeps its row, with only the number in it, so row i still stands for header
    // i.
    if (!ok || h == nullptr) continue;
    // This trims the record itself, not a copy; a name of blanks only finds no other character and
    // is erased whole.
    const auto firstNonBlank = h->LongName.find_first_not_of(' ');
    h->LongName.erase(0, firstNonBlank == std::string::npos ? h->LongName.size() : firstNonBlank);
    ok = SetSimTabString(t, i, 1, h->Name, err) && SetSimTabString(t, i, 2, h->Type, err) &&
         SetSimTabString(t, i, 3, HeaderDimText(*h, o.ShowDimsAsNums), err) &&
         SetSimTabString(t, i, C, "   " + h->LongName, err);
    // Only "RE" headers have their summary cells filled here; the row of any other type ends with
    // its name and dimension.
    if (!ok || h->Type != "RE") continue;
    const TMat7& m = h->HeadMat;
    for (std::size_t e = 0; ok && e < extra.size(); ++e) {
      const auto c = static_cast<std::int32_t>(4 + e);
      switch (extra[e].kind) {
        case 0: ok = SetSimTabString(t, i, c, GetHeaderCoeffName(h), err); break;
        case 1: ok = SetSimTabString(t, i, c, FormatTableSum(2, m.Total), err); break;
        case 2: ok = SetSimTabInt(t, i, c, m.NumNeg, err); break;
        case 3: ok = SetSimTabInt(t, i, c, m.NumZero, err); break;
        case 4: ok = SetSimTabInt(t, i, c, m.ElementCount, err); break;
        case 5: ok = SetSimTabReal(t, i, c, m.MinValue, 2, err); break;
        case 6: ok = SetSimTabReal(t, i, c, m.MaxValue, 2, err); break;
        default: ok = SetSimTabReal(t, i, c, m.LargestAbs, 2, err); break;
      }
    }
  }
  if (ok) ok = SetUpSimTab(t, err);
  return ok;
}

// ---- data table ---------------------------------------------------------------

std::string HeaderDimText(const THeadRec& h, bool numeric) {
  if (numeric && h.Type == "RE") return h.DimSizeText;
  return h.DimText;
}

// The order of the items is a contract with the window: item 0 is "All", item 1 is "Sum" and
// element i is item i + 1. A set REG of three elements gives "All REG", "Sum REG" and then three
// elements. A dimension below 2 gives a single item instead, as there is nothing to sum or choose.
std::vector<std::string> SliceComboItems(const THeadRec& h, int k, bool showDimsAsNums,
                                         bool numberSetElements) {
  std::vector<std::string> items;
  const std::int32_t m = h.Dims[k];
  const std::string& set = h.DimNames[k];
  const PStrVecShared& labels = h.SetElements[k];
  const bool hasLabels = labels && labels->High() >= 1;
  if (m < 2) {
    if (showDimsAsNums)
      items.push_back("Just 1");
    else if (hasLabels)
      items.push_back((*labels)[1]);
    else if (!set.empty())
      items.push_back(set);
    else
      items.push_back("Just 1");
    return items;
  }
  const bool byName = !set.empty() && !showDimsAsNums;
  items.push_back("All " + (byName ? set : std::to_string(m)));
  items.push_back("Sum " + (byName ? set : std::to_string(m)));
  for (std::int32_t i = 1; i <= m; ++i) {
    // A label list shorter than the dimension is not read past its end: the remaining elements
    // show their numbers.
    if (showDimsAsNums || !hasLabels || i > labels->High()) {
      items.push_back(std::to_string(i));
    } else {
      const std::string& l = (*labels)[static_cast<std::size_t>(i)];
      items.push_back(numberSetElements ? std::to_string(i) + " " + l : l);
    }
  }
  return items;
}

// ---- opening -------------------------------------------------------------------

namespace {

// The smallest header-array file holds a 4-byte name record (10 or 12 bytes
// with its length markers); a text data file needs a statement and its ";".
constexpr std::size_t kShortestFile = 9;
// How much of a file is looked at before a reader is chosen.
constexpr std::size_t kHeadBytes = 4096;

}  // namespace

bool ReadViewerFile(const std::string& name, bool sort, bool tolerant, PHarData& data, bool& text,
                    std::string& err) {
  // The results are emptied first, so that a refusal cannot leave data from an earlier call
  // behind.
  data.reset();
  text = false;
  err.clear();
  auto refuse = [&](const std::string& why) {
    err = std::string(kNotHarFileText) + ": " + why + " [ReadViewerFile]";
    return false;
  };
  // A folder opens as a stream too; it is told, as is a file this user may not read.
  const InputCheck check = CheckInputFile(name);
  ReadStream in(check.state == InputState::Readable ? OpenStreamToRead(name) : nullptr);
  if (!in) {
    err = (check.state == InputState::Readable || check.state == InputState::Missing
               ? "No such file: " + name
               : "Cannot read file: " + name + " (" + InputReason(check) + ")") +
          " [ReadViewerFile]";
    return false;
  }
  std::string head(kHeadBytes, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), in.get()));
  // The stream is closed here because the readers below take the name and not this stream.
  in.reset();
  if (head.size() < kShortestFile)
    return refuse("the file holds only " + std::to_string(head.size()) + " bytes");
  std::string probe;
  if (IsLaheyFile(name, probe)) {
    bool skipped = false;
    std::string why;
    if (ReadHarFile(name, data, sort, tolerant, skipped, why)) return true;
    return refuse(why);
  }
  // Both record layouts begin with the 4-byte name record: the Old Lahey
  // prefix byte, or a 32-bit length of 4.
  const bool harStart = static_cast<unsigned char>(head[0]) == 0xFD ||
                        head.compare(0, 4, std::string("\x04\0\0\0", 4)) == 0;
  // The start looks like a header-array file but the probe rejected it, so its reason is reported;
  // falling through would hand a damaged file to the text reader.
  if (harStart) return refuse(probe);
  // Only the bytes in head are searched, so a zero byte further on in the file does not stop the
  // text reader from being tried.
  if (head.find('\0') != std::string::npos)
    return refuse(head.find_first_not_of('\0') == std::string::npos
                      ? "the file begins with zero bytes only"
                      : "the file holds binary data");
  std::int32_t lineNo = 0;
  text = true;
  return ReadKalTextFile(name, data, lineNo, nullptr, sort, err);
}

// ---- saving --------------------------------------------------------------------

const std::array<TSaveType, 3> SaveTypes = {{
    {"HAR (header array) file", ".HAR", "HAR Files|*.har"},
    {"KALDREX text file", ".CSV", "CSV File|*.csv"},
    {"XLS (Excel) file", ".XLS", "XLS File|*.xls"},
}};

// Letter case does not matter and a longer extension counts by its start: ".harx" is cut and
// raised to ".HAR" and gives 0. The result indexes SaveTypes, so both must keep the same order.
int SaveTypeOfExtension(const std::string& ext) {
  // At most three characters after the point count.
  const std::string e = UpperAscii(ext.substr(0, 4));
  if (e == ".HAR" || e == ".UPD" || e == ".SOL" || e == ".SLC") return 0;
  if (e == ".CSV" || e == ".TXT") return 1;
  if (e == ".XLS" || e == ".XLW") return 2;
  return -1;
}

namespace {

// Position of the extension's point in the file part; npos without one.
std::size_t ExtPoint(const std::string& name) {
  // A point in a folder's name is no extension: "a.b/c" has its last point before the last slash
  // and gives npos.
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return std::string::npos;
  return dot;
}

}  // namespace

std::string FixSaveExtension(std::string& name, int type) {
  if (type < 0 || type > 2) type = 0;
  const std::string def = SaveTypes[static_cast<std::size_t>(type)].DefaultExt;
  const auto dot = ExtPoint(name);
  if (dot == std::string::npos || dot + 1 == name.size()) {
    name = name.substr(0, dot == std::string::npos ? name.size() : dot) + def;
    return "Default extension was added";
  }
  const std::string ext = name.substr(dot, 4);
  const int known = SaveTypeOfExtension(ext);
  // Only a known extension of another type is exchanged: for type 0 "x.csv" becomes "x.HAR",
  // "x.sol" stays because it also maps to 0, and "x.dat" stays because it is unknown.
  if (known >= 0 && known != type) {
    name = name.substr(0, dot) + def;
    return "Suffix " + ext + " is not allowed with " + def + " file type";
  }
  return "";
}

bool SaveNameHasExtension(std::string& name) {
  // The caller's string loses its quotes even when the answer is false.
  name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
  if (!name.empty() && name.back() == '.') return true;
  const auto dot = ExtPoint(name);
  return dot != std::string::npos && dot + 1 < name.size();
}

bool MakeBackupFile(const std::string& name, std::string& backup, int& counter, std::string* why) {
  backup.clear();
  if (why) why->clear();
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return true;
  if (!CanReplaceFile(name)) return false;
  // The file keeps its own name until the new one replaces it whole: a run
  // that ends before then leaves it where the user put it.
  const int rc = KeepNumberedBackup(name, "Orvane", counter, backup);
  if (rc != 0 && why) *why = BackupWhy(rc, name);
  return rc == 0;
}

std::string ReplaceRefusal(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return {};  // a new file: its write says what fails
  // A fifo, a device or a stream is written in place: its write says what fails.
  if (!HoldsAFileToKeep(name)) return {};
  // The mode bits are looked at because access() would grant a superuser a file that is marked
  // read-only.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
  // The file written is the one a link leads to, in its own folder.
  const std::string file = UserFileTarget(name);
  const auto slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  if (::access(folder.c_str(), W_OK) == 0) return {};
  // In the backup's own words: a read-only disk is not called a read-only folder.
  return BackupWhy(errno == EPERM ? EACCES : errno, name);
}

bool CanReplaceFile(const std::string& name) { return ReplaceRefusal(name).empty(); }

std::string PathFolderPart(const std::string& path) {
  const auto s = path.find_last_of('/');
  return s == std::string::npos ? std::string() : path.substr(0, s == 0 ? 1 : s);
}

std::string SaveStartFolder(const std::string& fileName, const std::string& resultsName,
                            const std::string& defPath) {
  auto folderOf = [](const std::string& name) {
    // The name is expanded before it is cut, so a bare file name yields a folder and not the empty
    // text PathFolderPart gives for it.
    return name.empty() ? std::string() : PathFolderPart(ExpandFileNameIn("", name));
  };
  if (SafeFileExists(fileName)) return folderOf(fileName);
  if (const std::string results = folderOf(resultsName); SafeDirExists(results)) return results;
  // The settings' "/" is the default of a setting nobody chose.
  if (defPath != "/" && SafeDirExists(defPath)) return folderOf(JoinPath(defPath, "x"));
  return folderOf("x");
}

std::string OrvaneCreatorText(const std::string& callerName) {
  return callerName.empty() ? std::string("Orvane") : callerName + " and Orvane";
}

TCloseStep CloseOldFileStep(bool modified, bool haveFile, std::int32_t headers,
                            bool savedNameSet, bool alwaysAsk) {
  if (!modified || !haveFile || headers < 1) return TCloseStep::CloseNow;
  // This test stands before the header count, so a changed file with a known name is saved even
  // when it holds a single header. Without such a name a single header is dropped without a
  // question unless alwaysAsk is set.
  if (savedNameSet) return TCloseStep::Save;
  if (headers < 2 && !alwaysAsk) return TCloseStep::CloseNow;
  return TCloseStep::Ask;
}

}  // namespace kx
