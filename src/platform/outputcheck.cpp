#include "platform/outputcheck.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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

// The suite's programs as installed: a folder holding one is where they find
// each other, their companions and their help, wherever it was copied to.
constexpr const char* kSuitePrograms[] = {"dravik", "orvane", "quillet", "morlane", "lintrop",
                                          "varnix", "kembir", "tolva",   "mursen",  "kxcmd"};

// folder as the messages name it: whole, without "." or "..".
std::string FullFolder(const std::string& folder) {
  std::error_code ec;
  const fs::path full = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec).lexically_normal();
  std::string out = ec ? folder : full.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The folders whose programs a file at path belongs to: its own folder, and
// the folder above each help folder (NAME.chm) it lies under.
std::vector<std::string> FoldersOwningPath(const std::string& path) {
  std::vector<std::string> out{FolderOfPath(path)};
  fs::path p = fs::path(FullFolder(FolderOfPath(path)));
  while (p.has_relative_path()) {
    const std::string name = LowerAscii(p.filename().string());
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".chm") == 0) out.push_back(p.parent_path().string());
    p = p.parent_path();
  }
  return out;
}

std::string OwnerName(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return found->pw_name;
  return "user id " + std::to_string(uid);
}

}  // namespace

bool IsProgramFile(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
    return false;
  // Executable by its mode and a program by its first bytes: a data file that
  // a copy from another system left executable is none.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;  // what cannot be looked into is taken for what its mode says
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return true;
  return (n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
}

bool HoldsSuiteProgram(const std::string& folder) {
  const std::string base = folder.empty() ? std::string(".") : folder;
  for (const char* name : kSuitePrograms)
    if (IsProgramFile(base + "/" + name)) return true;
  return false;
}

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
  // A new name there as well as an old one: the programs look up what they
  // start there by name, whatever its letter case. The folders are judged
  // both as the name is given and as the save will write it.
  std::vector<std::string> owning = FoldersOwningPath(target);
  for (const std::string& f : FoldersOwningPath(path)) owning.push_back(f);
  for (const std::string& o : owning) {
    for (const std::string& folder : folders)
      if (SameFilePath(o, folder)) return FullFolder(folder);
    // Any copy of the programs, wherever it is, is a program folder too.
    if (HoldsSuiteProgram(o)) return FullFolder(o);
  }
  if (!exists) return {};
  // A second name of a program's file elsewhere is that file too.
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      struct stat st{};
      const std::string p = e.path().string();
      if ((::stat(p.c_str(), &st) == 0 && SameInode(st, tst)) || (::lstat(p.c_str(), &st) == 0 && SameInode(st, tst)))
        return FullFolder(folder);
    }
  }
  return {};
}

std::string ProgramFolderRefusal(const std::string& folder, const char* what) {
  return "the folder " + FullFolder(folder) + " holds the suite's programs, which a result must never replace; " + what;
}

std::string SuiteProgramWriteRefusal(const std::string& path) {
  if (path.empty()) return {};
  std::vector<std::string> names{path};
  struct stat st{};
  bool nearPrograms = ::lstat(path.c_str(), &st) == 0;
  for (const std::string& o : FoldersOwningPath(path)) nearPrograms = nearPrograms || HoldsSuiteProgram(o);
  if (nearPrograms) names.push_back(UserFileTarget(path));
  for (const std::string& p : names) {
    const std::vector<std::string> owning = FoldersOwningPath(p);
    for (std::size_t i = 1; i < owning.size(); ++i)
      if (HoldsSuiteProgram(owning[i])) return ProgramFolderRefusal(owning[i]);
    if (IsProgramFile(p) && HoldsSuiteProgram(owning.front())) return ProgramFolderRefusal(owning.front(), "choose another name");
  }
  return {};
}

std::string FolderUnwritableReason(const std::string& folder) {
  const std::string full = FullFolder(folder);
  struct stat st{};
  if (::stat(full.c_str(), &st) != 0) return "the folder " + full + " does not exist";
  if (!S_ISDIR(st.st_mode)) return full + " is no folder";
  if (::access(full.c_str(), W_OK | X_OK) == 0) return {};
  const int e = errno;
  if (e == EROFS) return "the folder " + full + " is on a disk that is read-only";
  // Marked unchangeable (which holds for root too), or without a write
  // permission for anyone: read-only. Otherwise the permission is another's.
  if (e == EPERM || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the folder " + full + " is read-only";
  if (e == EACCES) {
    if (st.st_uid == ::geteuid()) return "the folder " + full + " is read-only to its owner (you)";
    return "you have no permission to write in the folder " + full + ", which belongs to " + OwnerName(st.st_uid);
  }
  return "the folder " + full + " cannot be written: " + std::strerror(e);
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
  if (std::string why = FolderUnwritableReason(FolderOfPath(target)); !why.empty()) return why;
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    if (errno == EACCES && st.st_uid != ::geteuid())
      return "you have no permission to write the file, which belongs to " + OwnerName(st.st_uid);
    return "the file is read-only";
  }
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
    return ProgramFolderRefusal(folder);
  if (IsProgramFile(target)) return "it is a program, which a result must never replace; choose another name";
  // A missing folder is left to the write, which says so in its own words.
  const std::string why = UnwritableReason(output);
  return why.find("does not exist") != std::string::npos ? std::string() : why;
}

std::string ChosenNameRefusal(const std::string& chosen, const TOwnFiles& own) {
  if (chosen.empty()) return {};
  // A wildcard in a file's name makes it a pattern to every later command
  // and shell that names it; the folder was picked, not typed, and may be so.
  const std::size_t slash = chosen.rfind('/');
  const std::string file = chosen.substr(slash == std::string::npos ? 0 : slash + 1);
  if (file.find_first_of("*?") != std::string::npos)
    return "The name " + file +
           " holds a wildcard (* or ?), which a file's name must not hold.\nChoose another name.";
  if (IsOwnFile(chosen, own) || IsOwnFile(UserFileTarget(chosen), own))
    return "The file " + chosen +
           " is one of the program's own settings or work files and cannot be saved over.\nChoose another name.";
  if (const std::string folder = ProgramFolderOf(chosen, own.ProgramFolders); !folder.empty())
    return "The file " + chosen + " cannot be saved there: the folder " + folder +
           " holds the suite's programs, which a save must never replace.\nChoose another folder.";
  if (IsProgramFile(UserFileTarget(chosen)))
    return "The file " + chosen + " is a program, which a save must never replace.\nChoose another name.";
  return {};
}

std::string WithoutRoutineNames(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') {
      const std::size_t end = text.find(']', i);
      // A routine's name: a capital, then letters, digits or "_", with a
      // small letter among them ("[COM]" is a set's name, kept).
      const auto small = [&] {
        for (std::size_t k = i + 1; k < end; ++k)
          if (text[k] >= 'a' && text[k] <= 'z') return true;
        return false;
      };
      if (end != std::string::npos && end > i + 2 && text[i + 1] >= 'A' && text[i + 1] <= 'Z' &&
          text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", i + 1) == end &&
          small()) {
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

std::string SaveFailureReason(const std::string& path, const std::string& err) {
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
  return why;
}

std::string SaveFailureText(const std::string& path, const std::string& err, const std::string& lead) {
  return lead + " " + path + ": " + SaveFailureReason(path, err) + ".\nChoose another folder or name.";
}

}  // namespace kx
