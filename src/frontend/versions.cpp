/*
 * Finds, checks and loads version folders, and decides which of their derived files are out of
 * date. LoadVersion does the main work: it checks the name and the two vital HAR files, switches
 * TMainState to the folder, deletes stale files, reads the solution information and the regions,
 * creates missing starter files and hands an experiment to the window through the hooks. An SLI
 * file is judged by date first and then by a note of sizes, dates and hashes; NoteSliSources
 * writes that note after a good load and SliOlderThan reads it at later checks. Lookups ignore
 * case, since folder and file names may be spelled either way on disk.
 */
#include "frontend/versions.h"
#include "platform/contentdigest.h"
#include "platform/readfile.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "foundations/lheyfile.h"
#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "foundations/valid8.h"
#include "foundations/vyutil.h"
#include "frontend/mainform.h"
#include "frontend/mainstate.h"
#include "platform/stagedfile.h"
#include "frontend/workfiles.h"
#include "frontend/modules.h"
#include "frontend/prefs.h"
#include "frontend/smallwin.h"
#include "frontend/taxrates.h"
#include "platform/inifile.h"
#include "platform/pathcase.h"
#include "platform/process.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 can be.
std::string VerUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string VersionsLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool VersionsLessNoCase(const std::string& a, const std::string& b) { return VersionsLower(a) < VersionsLower(b); }

// The file of that name in the folder, whatever its case; the name as given
// when none exists.
std::string InFolder(const std::string& folder, const std::string& name) {
  // The result does not show that the file exists; callers have to test that themselves.
  const std::string found = FindNameNoCase(folder, name);
  return found.empty() ? JoinPath(folder, name) : found;
}

// t may be used only when this returns true. A folder or a missing file gives false.
bool DateOf(const std::string& path, fs::file_time_type& t) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  t = fs::last_write_time(path, ec);
  return !ec;
}

// x strictly older than y, both present: x is deleted (silently).
void DeleteIfOlder(const std::string& x, const std::string& y) {
  // Equal dates keep x, and so does a missing file on either side.
  fs::file_time_type tx, ty;
  if (x.empty() || y.empty() || !DateOf(x, tx) || !DateOf(y, ty)) return;
  if (tx < ty) {
    std::error_code ec;
    fs::remove(x, ec);
  }
}

bool MatchMask(const std::string& name, const std::string& mask) {
  // "*" and "?" wildcards, ignoring case.
  const std::string n = VersionsLower(name), m = VersionsLower(mask);
  // star remembers the last "*" and mark how far it has swallowed the name; on a mismatch it
  // swallows one byte more and matching resumes behind it. With "a.b.har" and "*.har", the first
  // "." matches but "b" against "h" does not, so the search goes on until the second "." fits.
  std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == '?' || m[j] == n[i])) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == '*') {
      star = j++;
      mark = i;
    } else if (star != std::string::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == '*') ++j;
  // The mask must be used up as well: "ab" does not match "ab?".
  return j == m.size();
}

// Appends to lines. After a failure the lines read so far are still there, so a caller must go by
// the result.
bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, file, err)) return false;
  while (!f.Eof() && f.ReadLine(line)) lines.push_back(line);
  // The close comes first and so happens even when a read has failed.
  return TxtClose(f, err) && !f.Failed();
}

// Writes the text as a new file beside the target and renames it over it.
bool WriteNewFile(const std::string& path, const std::string& text) {
  std::string err;
  return ReplaceFileContents(path, text, err);
}

// What a version's SLI file was made from is noted beside it: each file's
// size, date and a hash of its bytes, the SLI file itself on the first line.
const char* const kSliSourcesName = ".morlane-slisources";

// Hash stays 0 when MarkOf is asked for no hash, and must not be compared then.
struct TFileMark {
  std::uintmax_t Size = 0;
  std::int64_t Time = 0;
  std::uint64_t Hash = 0;
  std::string Path;
};

std::int64_t Ticks(fs::file_time_type t) {
  return static_cast<std::int64_t>(t.time_since_epoch().count());
}

// Reads the whole file; the descriptor is closed whether or not the digest succeeded.
bool HashOf(const std::string& path, std::uint64_t& hash) {
  const int fd = kx::OpenToRead(path);
  if (fd < 0) return false;
  std::uint64_t size = 0;
  const bool ok = kx::DigestOfContent(fd, size, hash);
  ::close(fd);
  return ok;
}

// The file as it is now; the hash only when asked (it reads the whole file).
bool MarkOf(const std::string& path, TFileMark& m, bool withHash) {
  // On false, m may be partly filled. An empty path, a folder and a missing file all end here.
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return false;
  m.Path = path;
  m.Size = fs::file_size(path, ec);
  if (ec) return false;
  m.Time = Ticks(fs::last_write_time(path, ec));
  if (ec) return false;
  return !withHash || HashOf(path, m.Hash);
}

std::string SliSourcesPath(const std::string& sli) {
  return JoinPath(fs::path(sli).parent_path().string(), kSliSourcesName);
}

// One malformed line throws the whole note away. An empty result makes SliOlderThan go by the
// dates alone.
std::vector<TFileMark> ReadSliSources(const std::string& sli) {
  std::vector<TFileMark> marks;
  std::vector<std::string> lines;
  if (!ReadLines(SliSourcesPath(sli), lines)) return marks;
  for (const std::string& l : lines) {
    TFileMark m;
    unsigned long long size = 0, hash = 0;
    long long time = 0;
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, so 3 means all
    // three numbers were found. In "120 55 00ff /m/a.exe" used becomes 12 and the path is the rest
    // from there, spaces included. A line without a path is malformed.
    if (std::sscanf(l.c_str(), "%llu %lld %llx %n", &size, &time, &hash, &used) != 3 || used <= 0 ||
        static_cast<std::size_t>(used) >= l.size())
      return {};
    m.Size = size;
    m.Time = time;
    m.Hash = hash;
    m.Path = l.substr(static_cast<std::size_t>(used));
    marks.push_back(m);
  }
  return marks;
}

// The file holds the bytes noted: the same size, and the same date or hash.
bool SameAsNoted(const TFileMark& noted, const std::string& path) {
  // The cheap tests come first: another size settles it, the same size and date are accepted
  // without reading, and only a changed date costs a hash of the whole file.
  TFileMark now;
  if (!MarkOf(path, now, false) || now.Size != noted.Size) return false;
  if (now.Time == noted.Time) return true;
  return HashOf(path, now.Hash) && now.Hash == noted.Hash;
}

// The files a version's SLI file is made from, the rule of each: a model
// program of the main model's name counts the same date as newer.
struct TSliSource {
  std::string Path;
  bool SameAgeIsOld;
};

// Both the age checks and the note take their paths from this list. SliOlderThan finds a noted
// source by its exact path text, so a path built differently elsewhere would not be found.
std::vector<TSliSource> SliSources(const TMainState& s, const std::string& folder) {
  return {{ModuleProgramFile(s, 1), false},
          {FindProgramInFolder(s.HomeDir, "brunixa.exe"), false},
          {InFolder(folder, "CMFSTART"), false},
          {FindProgramInFolder(s.ModelDir, s.MainModelName + ".exe"), true}};
}

const int kVitalVersionHelp = 9399;

}  // namespace

// Replaces the content of list. Names starting with a dot are left out, and a read error ends the
// listing quietly with what was found so far.
void ListSubfolders(const std::string& folder, std::vector<std::string>& list) {
  list.clear();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    if (it->is_directory(e2)) list.push_back(name);
  }
  // The order matters to GetFirstVersion, which takes the first folder that qualifies.
  std::sort(list.begin(), list.end(), VersionsLessNoCase);
}

// Appends, unlike ListSubfolders. The names come back in lower case, so they need a lookup that
// ignores case before the file is opened.
void ListFilesLower(std::vector<std::string>& list, const std::string& folder,
                    const std::string& mask) {
  if (!SafeDirExists(folder)) return;
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    if (it->is_regular_file(e2) && MatchMask(name, mask)) found.push_back(VersionsLower(name));
  }
  // Sorted before joining, so entries already in list keep their places.
  std::sort(found.begin(), found.end());
  list.insert(list.end(), found.begin(), found.end());
}

// Keeps name if its folder holds a version.txt, otherwise takes the first subfolder that does. The
// result is true on every path; an empty name is the sign that none was found. The name is
// returned in upper case, which LoadVersion matches to the folder's own spelling.
bool GetFirstVersion(TMainState& s, std::string& name, std::string& errorText) {
  if (!name.empty()) {
    const std::string folder = FindNameNoCase(s.HomeDir, name);
    if (!folder.empty() && !FindNameNoCase(folder, "version.txt").empty()) {
      name = VerUpper(name);
      return true;
    }
  }
  std::vector<std::string> subs;
  ListSubfolders(s.HomeDir, subs);
  for (const std::string& sub : subs) {
    if (!FindNameNoCase(JoinPath(s.HomeDir, sub), "version.txt").empty()) {
      name = VerUpper(sub);
      return true;
    }
  }
  name.clear();
  ShowMsg(MsgKind::Error, "Could not find any version subdirectories");
  (void)errorText;
  return true;
}

void WarnBadVersionNames(TMainState& s) {
  std::vector<std::string> subs;
  ListSubfolders(s.HomeDir, subs);
  for (const std::string& sub : subs) {
    // A folder without version.txt is no version, so its name does not matter.
    if (FindNameNoCase(JoinPath(s.HomeDir, sub), "version.txt").empty()) continue;
    std::string problem;
    // Checked in upper case, the form in which GetFirstVersion hands out names.
    if (CheckFileName8(VerUpper(sub), problem)) continue;
    ShowMsg(MsgKind::Warning,
            "There appears to be a version folder with an invalid name.\r\nFolder \"" + sub +
                "\"\r\nProblem: " + problem + "\r\nYou must rename the folder for Morlane to "
                "recognize it.",
            true, kVersionNameHelp);
  }
}

bool FileMissing(const std::string& path) { return !SafeFileExists(path); }

bool FileExistsOrSay(const std::string& path) {
  if (SafeFileExists(path)) return true;
  ShowMsg(MsgKind::Error, "Cannot find file:\r\n" + path, true, kVitalHelp);
  return false;
}

// Tells the user what is wrong itself and also sets errorText for the caller. date is touched only
// when the file has passed.
bool CheckVersionHarFile(const std::string& path, fs::file_time_type& date,
                         std::string& errorText) {
  if (!FileExistsOrSay(path)) {
    errorText = "Missing file";
    return false;
  }
  double dt = 0;
  std::string err;
  const int kind = GetLaheyFileKind(path, dt, err);
  // Kinds 1 and 2 are accepted as HAR files; any other kind is refused.
  if (kind != 1 && kind != 2) {
    ShowMsg(MsgKind::Error,
            "Morlane cannot use the following file:\r\n" + path + "\r\n" +
                "which ought to be a Header Array (HAR) file, but is\r\n" +
                "of some other type. Probably it is a text file.",
            true, 84862814);
    errorText = "Wrong type of file";
    return false;
  }
  DateOf(path, date);
  return true;
}

// Needs a writable folder, and runs in LoadVersion before the SLI file is read. Newer base data
// removes the tax shock files and baseview.har, and a newer program of module 3 removes
// baseview.har too.
void DeleteStaleVersionFiles(TMainState& s, const std::string& folder) {
  const std::string basedata = InFolder(folder, "basedata.har");
  const std::string baseview = InFolder(folder, "baseview.har");
  for (const char* shk : kTaxShockFiles) DeleteIfOlder(InFolder(folder, shk), basedata);
  DeleteIfOlder(baseview, basedata);
  auto module = [&](int n) { return ModuleProgramFile(s, n); };
  DeleteIfOlder(baseview, module(3));
  const std::string sli = InFolder(folder, "version.sli");
  for (const TSliSource& src : SliSources(s, folder)) {
    if (src.SameAgeIsOld) continue;  // judged at the version's load
    if (SliOlderThan(sli, src.Path, false)) {
      std::error_code ec;
      fs::remove(sli, ec);
      // One newer source is enough; the file has been dealt with.
      break;
    }
  }
}

// True when sli must be made anew because of source. A newer date alone is not enough: the note
// can show that the source still has the bytes sli was made from. A missing sli or source gives
// false.
bool SliOlderThan(const std::string& sli, const std::string& source, bool sameAgeIsOld) {
  fs::file_time_type ts, tp;
  if (source.empty() || !DateOf(sli, ts) || !DateOf(source, tp)) return false;
  // With equal dates the flag decides: false ends here as not older, true goes on to the note.
  if (ts > tp || (ts == tp && !sameAgeIsOld)) return false;
  // A build or a copy gives a program a new date without new bytes: the SLI
  // file made from those bytes still describes the model.
  const std::vector<TFileMark> noted = ReadSliSources(sli);
  // A note counts only for the SLI file it was written for. Without one, or with an SLI file
  // replaced since, the dates have the last word.
  if (noted.empty() || !SameAsNoted(noted.front(), sli)) return true;
  // Entry 0 is the SLI file itself, so the sources start at 1. A source that was not noted counts
  // as changed.
  for (std::size_t i = 1; i < noted.size(); ++i)
    if (noted[i].Path == source) return !SameAsNoted(noted[i], source);
  return true;
}

// Call it only when the SLI file is known to fit its sources: whatever is noted here will later
// pass as unchanged in spite of a newer date.
void NoteSliSources(const TMainState& s, const std::string& folder) {
  const std::string sli = InFolder(folder, "version.sli");
  // The SLI file takes the first place because SliOlderThan reads it from the front.
  std::vector<TFileMark> marks(1);
  if (!MarkOf(sli, marks[0], true)) return;
  for (const TSliSource& src : SliSources(s, folder)) {
    TFileMark m;
    // A source that does not exist is left out of the note.
    if (MarkOf(src.Path, m, true)) marks.push_back(m);
  }
  std::string text;
  char head[80];
  for (const TFileMark& m : marks) {
    // At most 20 + 20 + 16 characters and three spaces, 59 in all, fit into head. The last space
    // separates the path, which ReadSliSources takes as the rest of the line.
    std::snprintf(head, sizeof head, "%llu %lld %016llx ", static_cast<unsigned long long>(m.Size),
                  static_cast<long long>(m.Time), static_cast<unsigned long long>(m.Hash));
    text += head + m.Path + "\n";
  }
  const std::string path = SliSourcesPath(sli);
  std::string old;
  {
    std::vector<std::string> lines;
    if (ReadLines(path, lines))
      for (const std::string& l : lines) old += l + "\n";
  }
  // An unchanged note is not written again, so repeated loads leave the file alone.
  if (old != text) WriteNewFile(path, text);
}

// Stops at the first problem and puts it into message without showing it. All files must exist
// before any dates are compared.
bool CheckShockFiles(const std::string& folder, std::string& message) {
  message.clear();
  const std::string basedata = InFolder(folder, "basedata.har");
  if (!SafeFileExists(basedata)) {
    message = "Cannot find file:\r\n" + basedata;
    return false;
  }
  for (const char* shk : kTaxShockFiles) {
    const std::string p = InFolder(folder, shk);
    if (!SafeFileExists(p)) {
      message = "Cannot find file:\r\n" + p;
      return false;
    }
  }
  fs::file_time_type tb;
  DateOf(basedata, tb);
  for (const char* shk : kTaxShockFiles) {
    const std::string p = InFolder(folder, shk);
    fs::file_time_type t;
    // A shock file with the same date as basedata.har passes.
    if (DateOf(p, t) && t < tb) {
      message = "Shock file : " + p + "\r\npredates flows file: " + basedata;
      return false;
    }
  }
  return true;
}

// Needs four lines and ignores what follows them. On failure, lines may hold those already read.
bool ReadCaptions(const std::string& file, std::array<std::string, 4>& lines,
                  std::string& errorText) {
  if (!SafeFileExists(file)) {
    errorText = "TIT File \"" + file + "\" not found[ReadCaptions]";
    return false;
  }
  TextFile f;
  if (!TxtOpen(f, file, errorText)) {
    errorText += "[ReadCaptions]";
    return false;
  }
  // Set in advance for the exits below; cleared again at the end when all went well.
  errorText = "Premature end of file: " + file;
  for (std::string& l : lines) {
    if (f.Eof() || !f.ReadLine(l)) {
      errorText += "[ReadCaptions]";
      return false;
    }
  }
  std::string err;
  if (!TxtClose(f, err)) {
    errorText += "[ReadCaptions]";
    return false;
  }
  errorText.clear();
  return true;
}

// slack counts the regions from 1. With regions A, B, C and slack 2 the text has dtbalr lines for
// A and C and names B in cgdslack.
std::string DevurozuClosureText(const std::vector<std::string>& clpLines,
                                const std::vector<std::string>& regions, int slack) {
  std::string t = "! closure for DEVUROZU simulation\n";
  for (const std::string& l : clpLines) t += l + "\n";
  for (int i = 1; i <= static_cast<int>(regions.size()); ++i)
    if (i != slack) t += "dtbalr(\"" + regions[static_cast<std::size_t>(i - 1)] + "\")\n";
  // A slack outside 1 to the number of regions gives an empty name instead of reading past the
  // list; every region then has its dtbalr line.
  const std::string slackName =
      slack >= 1 && slack <= static_cast<int>(regions.size())
          ? regions[static_cast<std::size_t>(slack - 1)]
          : std::string();
  t += "cgdslack(\"" + slackName + "\");\n";
  t += "Rest endogenous;\n";
  return t;
}

// Returns false for a bad name, for unusable basedata.har or sets.har, and for a region list that
// cannot be read. A missing version.txt, SLI file or experiment does not stop the load.
bool LoadVersion(TMainState& s, const std::string& name, bool newVersion) {
  TMainHooks& h = s.Hooks;
  const std::string previousDir = s.VersionDir;
  // 1.
  s.ErrorText.clear();
  // Has to run while s.VersionDir still names the version being left.
  if (!s.VersionDir.empty() && !s.ExperimentName.empty()) {
    std::string exp = s.ExperimentName;
    DefaultExpIni(s, true, s.VersionDir, exp);
  }
  // 2.
  std::string problem;
  if (!CheckFileName8(name, problem)) {
    ShowMsg(MsgKind::Error,
            "Bad Version Name  \"" + name + "\"\r\n" + problem + "\r\nSee Help", true,
            kVersionNameHelp);
    s.ErrorText = "Bad Version Name";
    return false;
  }
  // 3. Names compare ignoring case; the folder keeps its own.
  std::string folder = FindNameNoCase(s.HomeDir, name);
  // The folder may not exist at this point; the check of the HAR files below then fails and names
  // this path.
  if (folder.empty()) folder = JoinPath(s.HomeDir, name);
  s.ResultsExist = false;
  s.ResultsCurrent = false;
  if (h.ResetResultsFlags) h.ResetResultsFlags(s);
  s.ParamStem = "default";
  if (h.HideErrorLog) h.HideErrorLog();
  EmptyRunFiles(s);
  std::string notWritable;
  // Decides about the deletions, the SLI note and the starter files further down, so it must be
  // known before them.
  s.VersionWritable = DirIsWriteable(folder, notWritable);
  // 4.
  std::string err;
  // sets.har is not looked at when basedata.har fails, so err belongs to the file that was
  // refused.
  if (!CheckVersionHarFile(InFolder(folder, "basedata.har"), s.BaseDataDate, err) ||
      !CheckVersionHarFile(InFolder(folder, "sets.har"), s.SetsDate, err)) {
    ShowMsg(MsgKind::Error,
            "Vital files are missing or defective in the version directory:\r\n" + folder +
                "\r\nMorlane is now in an undefined state !\r\n"
                "Try using Version..Change to select a different version",
            true, kVitalVersionHelp);
    s.ErrorText = err + "[LoadVersion]";
    return false;
  }
  // 5.
  s.VersionDir = folder;
  RemoveDeadSaveTemps(folder);
  LoadVersionModules(s);
  // 6.
  {
    std::vector<std::string> lines;
    const std::string txt = InFolder(folder, "version.txt");
    if (!SafeFileExists(txt) || !ReadLines(txt, lines)) lines = {"no information available"};
    // A first line that starts with a space asks the window for the courier form of the text.
    const bool courier = !lines.empty() && !lines[0].empty() && lines[0][0] == ' ';
    if (h.ShowVersionText) h.ShowVersionText(lines, courier);
  }
  // 7.
  if (s.VersionWritable) DeleteStaleVersionFiles(s, folder);
  // 8.
  if (!FreeSolInfo(s.SolInfo, err)) {
    s.ErrorText += err + "[LoadVersion]";
    FatalError(s);
  }
  // 9.
  const std::string sli = InFolder(folder, "version.sli");
  const std::string modelProg = FindProgramInFolder(s.ModelDir, s.MainModelName + ".exe");
  bool sliStale = false;
  // Here the same date counts as old, the rule DeleteStaleVersionFiles leaves to this place.
  if (SliOlderThan(sli, modelProg, true)) {
    std::error_code ec;
    // If the file cannot be deleted it is still read below, but sliStale keeps its sources from
    // being noted.
    sliStale = !fs::remove(sli, ec);
    if (sliStale)
      ShowMsg(MsgKind::Warning, "Could not delete out-of-date SLI file\r\n" + sli, true, kSliHelp);
  }
  // 10. An unreadable SLI file counts as a missing one: one bad version must
  // not stop every start of the program.
  bool haveSli = false;
  if (SafeFileExists(sli)) {
    std::string e;
    // A text without the model's variables is no solution information, however
    // it reads.
    if (RequestStdSolInfo(sli, false, false, e, s.SolInfo) && s.SolInfo.NKalVar > 0) {
      haveSli = true;
      std::string ignore;
      AddMinInfoToSolInfo(sli, s.SolInfo, ignore);
      AddCoeffInfoFromMin(InFolder(s.ModelDir, s.MainModelName + ".min"), s.SolInfo, ignore);
      // Noted only after a good read of a file that passed the age checks. Noting a stale one
      // would make it look up to date at the next load.
      if (s.VersionWritable && !sliStale) NoteSliSources(s, folder);
    } else {
      std::string ignore;
      // Clears whatever the failed read may have left in the structure.
      FreeSolInfo(s.SolInfo, ignore);
    }
  }
  if (!haveSli && !newVersion)
    ShowMsg(MsgKind::Warning,
            "Obsolete or missing SLI file\r\nSome features will be disabled\r\n"
            "until you next solve the model\r\n(this regenerates the SLI file).\r\n"
            "Don't worry -- just use the menu command:\r\nTools..Run Test Simulation",
            true, kSliHelp);
  // 11. A region list that cannot be read fails the load instead of halting.
  std::vector<std::string> regions;
  int slack = 0;
  {
    std::string e;
    const bool ok = getsets(s, InFolder(folder, "sets.har"), e);
    if (ok) {
      // RegionList counts from 1 while regions counts from 0; SlackRegion keeps the numbering from
      // 1 that DevurozuClosureText expects.
      for (int i = 1; i <= s.Regions.NumRegions; ++i)
        regions.push_back(s.Regions.RegionList[static_cast<std::size_t>(i)]);
      slack = s.Regions.SlackRegion;
    }
    if (!ok || regions.empty()) {
      ShowMsg(MsgKind::Warning, "Problem with sets file\r\n" + JoinPath(folder, "sets.har"));
      s.ErrorText += e + "[LoadVersion]";
      // The folder was switched in step 5, so this exit has to put the earlier one back; the two
      // failures above return before the switch.
      s.VersionDir = previousDir;
      return false;
    }
  }
  // 12.
  const std::string cls = JoinPath(folder, "devurozu.cls");
  // A closure file already there, in whatever case, is kept. If the model's .clp file cannot be
  // read, the text is made from what was read and the regions.
  if (s.VersionWritable && FindNameNoCase(folder, "devurozu.cls").empty()) {
    std::vector<std::string> clp;
    ReadLines(InFolder(s.ModelDir, s.MainModelName + ".clp"), clp);
    WriteNewFile(cls, DevurozuClosureText(clp, regions, slack));
  }
  // 13.
  if (s.VersionWritable && FindNameNoCase(folder, "CMFSTART").empty()) {
    std::vector<std::string> def;
    // Without a readable CMFSTART.DEF no CMFSTART is made, and the load goes on.
    if (ReadLines(InFolder(s.HomeDir, "CMFSTART.DEF"), def)) {
      std::string text;
      for (const std::string& l : def) text += l + "\n";
      WriteNewFile(JoinPath(folder, "CMFSTART"), text);
    }
  }
  // 14.
  if (h.ClearExperimentPages) h.ClearExperimentPages();
  s.ExoVarList.clear();
  SetAutoAccuracyMethod(CurrentMethod);
  s.ParamStem = "Default";
  if (h.SetSimProgRelNo) h.SetSimProgRelNo(s, 0);
  // 15.
  std::string exp;
  // A new version prefers the experiment named after the main model in its own folder; otherwise
  // FindDefaultExperiment chooses.
  if (newVersion) {
    const std::string f = FindNameNoCase(folder, s.MainModelName + ".exp");
    if (!f.empty()) exp = f;
  }
  if (exp.empty()) FindDefaultExperiment(s, folder, exp);
  if (exp.empty()) ShowMsg(MsgKind::Warning, "No experiment files !", true, 333976);
  // Called even when no experiment was found; exp is empty then.
  if (h.LoadExperiment) h.LoadExperiment(s, exp);
  // 16.
  if (s.FirstVersionLoad && !s.VersionWritable)
    ShowTempMessage(
        "You are not able to create or modify version files: certain features will be "
        "unavailable.\r\n" + notWritable,
        "Warning", 4000);
  // Reached only by a load that succeeded, so a failed first attempt does not use up the warning
  // above.
  s.FirstVersionLoad = false;
  return true;
}

}  // namespace kx
