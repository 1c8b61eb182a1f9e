#include "frontend/workfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "hardata/locdirs.h"
#include "platform/newentry.h"
#include "platform/stagedfile.h"
#include "platform/userfile.h"
#include "subs/rtcommit.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

std::string Mark(const struct stat& st) {
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
}

std::map<std::string, std::string> PlainFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files[name] = Mark(st);
  }
  return files;
}

std::string ListPath(const TMainState& s) { return JoinPath(s.WorkDir, kRunFilesList); }
std::string BeforePath(const TMainState& s) { return JoinPath(s.WorkDir, kRunFilesBefore); }

// Only a plain name of the folder: a line with a folder part, or a hidden
// name, could never have been written here and is no run's file.
bool PlainName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::set<std::string> ReadList(const TMainState& s) {
  std::set<std::string> names;
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, ListPath(s), err)) return names;
  while (f.ReadLine(line))
    if (PlainName(line)) names.insert(line);
  TxtClose(f, err);
  return names;
}

// "<path>: <reason>" for a file of the folder that could not be removed.
std::string NotRemoved(const std::string& path, int e) { return path + ": " + std::strerror(e); }

// Removes a plain file of the folder, whoever made it; "" or what kept it.
std::string RemoveFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return NotRemoved(path, errno);
}

// Writes Morlane's own note in the work folder. Another user's note of a
// shared copy, which a save would keep as that user's, is removed first where
// the folder lets this user. "" or why it could not be written.
std::string WriteNote(const std::string& path, const std::vector<std::string>& lines) {
  const auto write = [&](std::string& err) {
    TextFile f;
    if (!TxtCreate(f, path, err)) return false;
    bool ok = true;
    for (const std::string& l : lines) ok = f.WriteLine(l) && ok;
    if (!ok) {
      TxtAbandon(f);
      err = "Cannot write file " + path;
      return false;
    }
    return TxtClose(f, err);
  };
  std::string err;
  if (write(err)) return {};
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) {
    if (const std::string kept = RemoveFile(path); !kept.empty()) return kept;
    if (write(err)) return {};
  }
  return WithoutRoutineTrace(err);
}

std::string WriteList(const TMainState& s, const std::set<std::string>& names) {
  if (names.empty()) return RemoveFile(ListPath(s));
  return WriteNote(ListPath(s), std::vector<std::string>(names.begin(), names.end()));
}

// The files a run made since it noted the folder, by that note: those that
// appeared or changed.
std::set<std::string> MadeSince(const std::map<std::string, std::string>& before, const std::string& folder) {
  std::set<std::string> names;
  for (const auto& [name, mark] : PlainFiles(folder)) {
    const auto was = before.find(name);
    if (was == before.end() || was->second != mark) names.insert(name);
  }
  return names;
}

// The note a run that never ended (killed) left: what the folder held at its
// start. False when there is none.
bool ReadBefore(const TMainState& s, std::map<std::string, std::string>& before) {
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, BeforePath(s), err)) return false;
  while (f.ReadLine(line)) {
    const std::size_t tab = line.rfind('\t');
    if (tab != std::string::npos && PlainName(line.substr(0, tab)))
      before[line.substr(0, tab)] = line.substr(tab + 1);
  }
  TxtClose(f, err);
  return true;
}

void WriteBefore(const TMainState& s) {
  std::vector<std::string> lines;
  for (const auto& [name, mark] : s.RunFilesBefore.Files)
    if (name.find_first_of("\t\r\n") == std::string::npos) lines.push_back(name + "\t" + mark);
  (void)WriteNote(BeforePath(s), lines);
}

// Puts on the list what a run that never ended made (its note says what was
// there before it) and takes its note away. Gives what could not be done.
std::vector<std::string> ListKilledRun(TMainState& s) {
  std::map<std::string, std::string> before;
  if (!ReadBefore(s, before)) return {};
  std::set<std::string> names = ReadList(s);
  const std::size_t had = names.size();
  names.merge(MadeSince(before, s.WorkDir));
  std::vector<std::string> failed;
  if (names.size() != had)
    if (std::string kept = WriteList(s, names); !kept.empty()) failed.push_back(kept);
  if (std::string kept = RemoveFile(BeforePath(s)); !kept.empty()) failed.push_back(kept);
  return failed;
}

}  // namespace

void GiveWorkFilesTheirOwn(const std::string& work) {
  std::vector<std::string> shared;
  std::error_code ec;
  for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st{};
    if (FreshStatAt(AT_FDCWD, it->path().c_str(), AT_SYMLINK_NOFOLLOW, st) && S_ISREG(st.st_mode) &&
        st.st_nlink > 1)
      shared.push_back(it->path().string());
  }
  // One not given: the writer that meets it later refuses, saying why.
  for (const std::string& file : shared) {
    std::string why;
    (void)GiveFileItsOwn(file, why);
  }
}

void BeginRunFiles(TMainState& s) {
  // A copy of the work folder made with hard links (a snapshot) shares its
  // files: the run's files are the folder's own, so the copy keeps its
  // files and the run writes to files of its own, as after cp -a.
  GiveWorkFilesTheirOwn(s.WorkDir);
  // A killed run's files are told by the folder as it was before this run.
  (void)ListKilledRun(s);
  s.RunFilesBefore.Files = PlainFiles(s.WorkDir);
  s.RunFilesBefore.Taken = true;
  WriteBefore(s);
}

void EndRunFiles(TMainState& s) {
  if (!s.RunFilesBefore.Taken) return;
  std::set<std::string> names = ReadList(s);
  const std::size_t before = names.size();
  names.merge(MadeSince(s.RunFilesBefore.Files, s.WorkDir));
  s.RunFilesBefore = TWorkSnapshot{};
  if (names.size() != before) (void)WriteList(s, names);
  (void)RemoveFile(BeforePath(s));
}

void NoteRunFile(TMainState& s, const std::string& path) {
  if (ExtractFolder(path) != s.WorkDir) return;
  std::set<std::string> names = ReadList(s);
  if (names.insert(fs::path(path).filename().string()).second) (void)WriteList(s, names);
}

std::vector<std::string> EmptyRunFiles(TMainState& s) {
  s.RunFilesBefore = TWorkSnapshot{};
  // A run killed while a console program put its results in place is first
  // settled, undone or made whole, so that the files below are the folder's.
  std::string unsettled;
  (void)RecoverCommits(s.WorkDir, unsettled);
  const std::vector<std::string> notes = ListKilledRun(s);
  std::vector<std::string> kept;
  std::set<std::string> names = ReadList(s);
  // A batch skips its jobs while a cancel.flg is left, and a job's flag file
  // fails a run: these go even from a folder no list speaks for.
  for (const auto& [name, mark] : PlainFiles(s.WorkDir))
    if (LowerFileExt(name) == ".flg") names.insert(name);
  std::set<std::string> left;
  for (const std::string& n : names) {
    const std::string why = RemoveFile(JoinPath(s.WorkDir, n));
    if (why.empty()) continue;
    kept.push_back(why);
    left.insert(n);
  }
  // What saves of killed runs left half written, whoever's they were.
  std::error_code ec;
  for (fs::directory_iterator it(s.WorkDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st;
    if (!IsSaveTempName(it->path().filename().string()) ||
        !FreshStatAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, st) ||
        !S_ISREG(st.st_mode) || st.st_nlink != 1 || FileIsLocked(path))
      continue;
    if (std::string why = RemoveFile(path); !why.empty()) kept.push_back(why);
  }
  // What such a run left that could not be settled would stop every later
  // run that writes those files, though the files themselves are gone.
  const std::vector<std::string> commits = DropDeadCommits(s.WorkDir);
  kept.insert(kept.end(), commits.begin(), commits.end());
  if (std::string why = WriteList(s, left); !why.empty()) kept.push_back(why);
  kept.insert(kept.end(), notes.begin(), notes.end());
  return kept;
}

bool InWorkFolder(const TMainState& s, const std::string& path) {
  if (s.WorkDir.empty() || path.empty()) return false;
  std::error_code ec;
  const fs::path work = fs::weakly_canonical(s.WorkDir, ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return false;
  for (; !p.empty(); p = p.parent_path()) {
    if (p == work) return true;
    if (p == p.parent_path()) break;
  }
  return false;
}

std::string KeepFolder(const TMainState& s) {
  if (!s.SaveDir.empty() && !InWorkFolder(s, s.SaveDir) && DirIsWriteable(s.SaveDir))
    return s.SaveDir;
  const std::string docs = CandidateDir(kLocUserDocs, "");
  if (!docs.empty() && DirIsWriteable(docs)) return docs;
  return s.HomeDir;
}

std::string SaveInWorkText(const TMainState& s, const std::string& path) {
  return "The work folder holds the files of Morlane's runs:\r\n" + s.WorkDir +
         "\r\nThe next Solve or version load may delete or write over a file saved there.\r\n"
         "Save " + path + " there all the same?";
}

bool ConfirmSaveInWork(const TMainState& s, const std::string& path) {
  return AskMsg(MsgKind::Warning, SaveInWorkText(s, path), kMbYes | kMbNo, 0, kMbNo) == kMbYes;
}

void SavedByUser(TMainState& s, const std::string& path) {
  if (!InWorkFolder(s, path)) {
    s.SaveDir = ExtractFolder(path);
    return;
  }
  if (InWorkFolder(s, s.SaveDir)) s.SaveDir = KeepFolder(s);
  const std::string name = fs::path(path).filename().string();
  std::set<std::string> names = ReadList(s);
  if (names.erase(name) > 0) (void)WriteList(s, names);
  // Saved while a run's note is open: the file is as the user left it, not
  // the run's.
  struct stat st;
  if (s.RunFilesBefore.Taken && ::lstat(JoinPath(s.WorkDir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    s.RunFilesBefore.Files[name] = Mark(st);
    WriteBefore(s);
  }
}

}  // namespace kx
