#include "platform/outputcheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/pathcase.h"
#include "platform/stagedfile.h"
#include "platform/textutil.h"
#include "platform/userfile.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// The folder part of a path as given ("." for a bare name).
std::string FolderOfPath(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

// A work file of the run: its base name's own files (an1.txt, an1.vld,
// an1-lin.vld), those of the jobs it starts (t1an1.*, c1an1-lin.*) and its
// colour scheme.
bool IsWorkFileName(const std::string& name, const std::string& baseName) {
  const std::string n = LowerAscii(name), b = LowerAscii(baseName);
  if (n == "high-an.txt") return true;
  if (b.empty()) return false;
  for (const char* prefix : {"", "t1", "t2", "t3", "c1", "c2", "s1"}) {
    const std::string stem = prefix + b;
    if (n.size() > stem.size() && n.compare(0, stem.size(), stem) == 0 &&
        (n[stem.size()] == '.' || n[stem.size()] == '-'))
      return true;
  }
  return false;
}

bool SameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool IsOwnFile(const std::string& path, const TOwnFiles& own) {
  const std::string name = fs::path(path).filename().string();
  if (name.empty()) return false;
  for (const std::string& f : own.Files) {
    if (f.empty()) continue;
    if (SameFilePath(path, f)) return true;
    // Another letter case of the name in the same folder counts too: the
    // programs look their settings up whatever the case.
    if (LowerAscii(name) == LowerAscii(fs::path(f).filename().string()) &&
        SameFilePath(FolderOfPath(path), FolderOfPath(f)))
      return true;
  }
  return !own.WorkFolder.empty() && IsWorkFileName(name, own.BaseName) &&
         SameFilePath(FolderOfPath(path), own.WorkFolder);
}

std::vector<std::string> ProgramFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) folders.push_back(exe.parent_path().string());
  // The package folder, where the programs a run starts are looked for too.
  const char* zk = std::getenv("ZKDIR");
  const std::string package = zk != nullptr && *zk != '\0' ? zk : "/opt/zk";
  if (fs::is_directory(package, ec)) folders.push_back(package);
  return folders;
}

std::string ProgramFolderOf(const std::string& path, const std::vector<std::string>& more) {
  if (path.empty()) return {};
  const std::string target = UserFileTarget(path);
  struct stat tst{};
  const bool exists = ::stat(target.c_str(), &tst) == 0;
  std::vector<std::string> folders = ProgramFolders();
  std::error_code dec;
  for (const std::string& f : more)
    if (!f.empty() && fs::is_directory(f, dec)) folders.push_back(f);
  for (const std::string& folder : folders) {
    // A new name there as well as an old one: the programs look up what they
    // start there by name, whatever its letter case.
    if (SameFilePath(FolderOfPath(target), folder) || SameFilePath(FolderOfPath(path), folder)) return folder;
    if (!exists) continue;
    // A second name of a program elsewhere is the program too.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      struct stat st{};
      const std::string p = e.path().string();
      if ((::stat(p.c_str(), &st) == 0 && SameInode(st, tst)) || (::lstat(p.c_str(), &st) == 0 && SameInode(st, tst)))
        return folder;
    }
  }
  return {};
}

std::string UnwritableReason(const std::string& path) {
  const std::string target = UserFileTarget(path);
  // A file the user made read-only stays as it is, whichever form writes.
  struct stat st{};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // A fifo, a device or a stream is written in place, whatever its folder:
  // its write says what fails.
  if (exists && !S_ISDIR(st.st_mode) && !HoldsAFileToKeep(path)) return {};
  if (exists && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
  // The save puts a new file in the folder: one that cannot be written is
  // told as the folder, not the file.
  const std::string folder = FolderOfPath(target);
  struct stat fst{};
  if (::stat(folder.c_str(), &fst) != 0) return "the folder " + folder + " does not exist";
  if (S_ISDIR(fst.st_mode) && ::access(folder.c_str(), W_OK | X_OK) != 0)
    return "the folder " + folder + " cannot be written; it may be read-only";
  if (exists && ::access(target.c_str(), W_OK) != 0) return "the file is read-only";
  return {};
}

std::string OutputRefusalReason(const std::string& output, const std::vector<std::string>& inputs,
                                const TOwnFiles& own) {
  if (output.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(output, ec)) return "it is a folder";
  // Judged on the file the save will write (a name in other letters being the
  // file there, links followed), and on the files the reads will open.
  const std::string target = UserFileTarget(output);
  for (const std::string& in : inputs)
    if (SameFilePath(target, in) || SameFilePath(target, UserFileTarget(in)))
      return "this file is also an input of this run; it cannot be its output too";
  if (IsOwnFile(output, own) || IsOwnFile(target, own))
    return "this is one of the program's own settings or work files";
  if (const std::string folder = ProgramFolderOf(output, own.ProgramFolders); !folder.empty())
    return "the folder " + folder + " holds the suite's programs, which a result must never replace; choose another folder";
  // A missing folder is left to the write, which says so in its own words.
  const std::string why = UnwritableReason(output);
  return why.find("does not exist") != std::string::npos ? std::string() : why;
}

std::string ChosenNameRefusal(const std::string& chosen, const TOwnFiles& own) {
  if (chosen.empty()) return {};
  if (IsOwnFile(chosen, own) || IsOwnFile(UserFileTarget(chosen), own))
    return "The file " + chosen +
           " is one of the program's own settings or work files and cannot be saved over.\nChoose another name.";
  if (const std::string folder = ProgramFolderOf(chosen, own.ProgramFolders); !folder.empty())
    return "The file " + chosen + " cannot be saved there: the folder " + folder +
           " holds the suite's programs, which a save must never replace.\nChoose another folder.";
  return {};
}

std::string WithoutRoutineNames(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      const std::size_t end = text.find(']', i);
      // A routine's name: a capital, then letters, digits or "_".
      if (end != std::string::npos && end > i + 2 && text[i + 1] >= 'A' && text[i + 1] <= 'Z' &&
          text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", i + 1) == end) {
        i = end;
        continue;
      }
    }
    out += text[i];
  }
  const std::size_t first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \t\r\n") + 1 - first);
}

std::string SaveFailureText(const std::string& path, const std::string& err) {
  // The writer names the file and, where it knows one, the reason after it;
  // the file and its folder are looked at only when it gave none.
  std::string why = WithoutRoutineNames(err);
  const std::size_t at = why.find(path);
  why = at == std::string::npos ? std::string() : why.substr(at + path.size());
  const std::size_t start = why.find_first_not_of(":;,. \"");
  why = start == std::string::npos ? std::string() : why.substr(start);
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  if (why.empty()) why = UnwritableReason(path);
  if (why.empty()) why = "the file could not be written whole; the disk may be full";
  return "Cannot save file " + path + ": " + why + ".\nChoose another folder or name.";
}

}  // namespace kx
