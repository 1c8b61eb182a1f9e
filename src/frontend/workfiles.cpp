#include "frontend/workfiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "hardata/locdirs.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> PlainFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files[name] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                  ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
  }
  return files;
}

std::string ListPath(const TMainState& s) { return JoinPath(s.WorkDir, kRunFilesList); }

std::set<std::string> ReadList(const TMainState& s) {
  std::set<std::string> names;
  TextFile f;
  std::string err, line;
  if (!TxtOpen(f, ListPath(s), err)) return names;
  // Only a plain name of the folder: a line with a folder part, or a hidden
  // name, could never have been written here and is no run's file.
  while (f.ReadLine(line))
    if (!line.empty() && line[0] != '.' && line.find('/') == std::string::npos)
      names.insert(line);
  TxtClose(f, err);
  return names;
}

void WriteList(const TMainState& s, const std::set<std::string>& names) {
  const std::string path = ListPath(s);
  std::error_code ec;
  if (names.empty()) {
    fs::remove(path, ec);
    return;
  }
  TextFile f;
  std::string err;
  if (!TxtCreate(f, path, err)) return;
  for (const std::string& n : names) f.WriteLine(n);
  TxtClose(f, err);
}

}  // namespace

void BeginRunFiles(TMainState& s) {
  s.RunFilesBefore.Files = PlainFiles(s.WorkDir);
  s.RunFilesBefore.Taken = true;
}

void EndRunFiles(TMainState& s) {
  if (!s.RunFilesBefore.Taken) return;
  std::set<std::string> names = ReadList(s);
  const std::size_t before = names.size();
  for (const auto& [name, mark] : PlainFiles(s.WorkDir)) {
    const auto was = s.RunFilesBefore.Files.find(name);
    if (was == s.RunFilesBefore.Files.end() || was->second != mark) names.insert(name);
  }
  s.RunFilesBefore = TWorkSnapshot{};
  if (names.size() != before) WriteList(s, names);
}

void NoteRunFile(TMainState& s, const std::string& path) {
  if (ExtractFolder(path) != s.WorkDir) return;
  std::set<std::string> names = ReadList(s);
  if (names.insert(fs::path(path).filename().string()).second) WriteList(s, names);
}

std::vector<std::string> EmptyRunFiles(TMainState& s) {
  s.RunFilesBefore = TWorkSnapshot{};
  std::set<std::string> names = ReadList(s);
  // A batch skips its jobs while a cancel.flg is left, and a job's flag file
  // fails a run: these go even from a folder no list speaks for.
  for (const auto& [name, mark] : PlainFiles(s.WorkDir))
    if (LowerFileExt(name) == ".flg") names.insert(name);
  std::vector<std::string> kept;
  std::set<std::string> left;
  for (const std::string& n : names) {
    const std::string path = JoinPath(s.WorkDir, n);
    struct stat st;
    std::error_code ec;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || fs::remove(path, ec) || !ec) continue;
    kept.push_back(path + ": " + ec.message());
    left.insert(n);
  }
  WriteList(s, left);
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
  return AskMsg(MsgKind::Warning, SaveInWorkText(s, path), kMbYes | kMbNo) == kMbYes;
}

void SavedByUser(TMainState& s, const std::string& path) {
  if (!InWorkFolder(s, path)) {
    s.SaveDir = ExtractFolder(path);
    return;
  }
  if (InWorkFolder(s, s.SaveDir)) s.SaveDir = KeepFolder(s);
  std::set<std::string> names = ReadList(s);
  if (names.erase(fs::path(path).filename().string()) > 0) WriteList(s, names);
}

}  // namespace kx
