#include "hardata/locdirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "hardata/regenv.h"
#include "platform/readfile.h"
#include "platform/textutil.h"
#include "platform/newentry.h"
#include "platform/userfolder.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

// Environment values of the folder search are read with this limit.
constexpr std::size_t kEnvLimit = 2048;

const char* const kLabels[16] = {
    "Named Folder",  "TMPDIR Folder", "TMP Folder",     "TEMP Folder",
    "HOME Folder",   "SYSTEMDRIVE",   "ZKTEMP Folder",  "ZKKEEP Folder",
    "/tmp",          "ZKDIR Folder",  "/opt/zk",        "User Folder",
    "AppData Folder", "Current Directory", "Application Folder", "/"};

std::string Env(const char* name) {
  std::string v;
  GetEnvVarMax(name, "", v, kEnvLimit);
  return v;
}

std::string RawValue(int kind, const std::string& named) {
  switch (kind) {
    case kLocNamed: return named;
    case kLocTmpDir: return Env("TMPDIR");
    case kLocTmp: return Env("TMP");
    case kLocTemp: return Env("TEMP");
    case kLocHome: return Env("HOME");
    case kLocSystemDrive: return Env("SYSTEMDRIVE");
    case kLocZKTemp: return Env("ZKTEMP");
    case kLocZKKeep: return Env("ZKKEEP");
    case kLocZKDir: return Env("ZKDIR");
    case kLocSysTemp:
    case kLocZKDefault:
    case kLocRoot: return kLabels[kind];
    case kLocUserDocs: return GetSpecialFolder(5);
    case kLocAppData: return GetSpecialFolder(26);
    case kLocCurrentDir: {
      std::error_code ec;
      fs::path p = fs::current_path(ec);
      return ec ? std::string() : p.string();
    }
    case kLocAppFolder: {
      std::error_code ec;
      fs::path p = fs::read_symlink("/proc/self/exe", ec);
      return ec ? std::string() : p.parent_path().string();
    }
  }
  return {};
}

bool IsDir(const std::string& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A real folder (not a link) of this user.
bool OwnFolder(const std::string& p) {
  struct stat sb {};
  if (::lstat(p.c_str(), &sb) != 0) return false;
  return S_ISDIR(sb.st_mode) && sb.st_uid == ::geteuid();
}

// Makes every missing folder of the path, private to the user.
// False with why: the folder that refused and the system's reason.
bool MakePath(const std::string& path, std::string& why) {
  fs::path p(path);
  fs::path cur;
  for (const fs::path& part : p) {
    cur /= part;
    std::string s = cur.string();
    if (IsDir(s)) continue;
    if (!CreateFolder(s, why, NewEntry::Private)) return false;
  }
  if (IsDir(path)) return true;
  why = path + ": " + std::strerror(ENOTDIR);
  return false;
}

// The folders a search made in this user's folder of a shared one (as a
// work folder of a copy shared by users, which the temporary variables name
// when Morlane starts the program), removed at the program's end when they
// are empty again, innermost first: a run leaves nothing there behind.
std::vector<std::string>& MadeInShared() {
  static std::vector<std::string> made;
  return made;
}

void RemoveMadeInShared() {
  std::vector<std::string>& made = MadeInShared();
  for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  made.clear();
}

void NoteMadeInShared(const std::string& folder) {
  // the list made first, so that it is still there when the removal runs
  static const bool registered = (MadeInShared(), std::atexit(RemoveMadeInShared) == 0);
  if (registered) MadeInShared().push_back(folder);
}

// Creates, closes and erases the test file; never follows a link.
// False with why, the system's reason.
KX_DOOR_FUNCTION("the probe that the temporary folder can be written")
bool TestFileWorks(const std::string& folder, const std::string& testFile, std::string& why) {
  std::string f = JoinPath(folder, testFile);
  int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  if (::close(fd) != 0) {
    why = std::strerror(errno);
    ::unlink(f.c_str());
    return false;
  }
  // Another copy of the program probing the same folder at the same moment
  // may have erased it first: the folder took the file all the same.
  if (::unlink(f.c_str()) == 0 || errno == ENOENT) return true;
  why = std::strerror(errno);
  return false;
}
KX_DOOR_END

void Log(std::string& log, const std::string& line) {
  if (!log.empty()) log += '\n';
  log += line;
}

// The name checks of the temporary folder; "" when the name passes.
std::string NameProblem(const std::string& value) {
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < ' ' || c > '~') return "Problem: directory name contained one or more non-ASCII characters";
  }
  if (value.find(' ') != std::string::npos) return "Problem: directory name contained one or more spaces";
  if (value.size() > kMaxTempDirNameLength) return "Problem: directory name is too long";
  return {};
}

struct SearchSpec {
  std::vector<int> kinds;
  std::string root;   // ZKKEEP or ZKTEMP
  bool temp = false;  // name checks and own-folder checks
};

bool FindWriteableSubdir(const SearchSpec& spec, const std::string& program,
                         const std::string& testFile, std::string& found, std::string& log) {
  found.clear();
  log.clear();
  const std::string sub = program.empty() ? spec.root : spec.root + "/" + program;
  for (int kind : spec.kinds) {
    const std::string label = kLabels[kind];
    std::string value = CandidateDir(kind, "");
    if (value.empty()) {
      Log(log, label + " is not defined");
      continue;
    }
    Log(log, label + " is set to " + value + (IsDir(value) ? " (exists)" : " (does not exist)"));
    if (spec.temp && kind != kLocZKTemp && kind != kLocZKKeep) {
      std::string problem = NameProblem(value);
      if (!problem.empty()) {
        Log(log, problem);
        continue;
      }
    }
    // In a folder every user writes in (/tmp), the subfolder goes in this
    // user's own folder there: a ZKTEMP another user made first would
    // otherwise stand in the way, and one this user made in another's.
    std::string base = value;
    const bool shared = spec.temp && IsSharedFolder(value);
    if (shared) {
      const std::string own = JoinPath(value, "kaldrex-" + std::to_string(::geteuid()));
      const bool there = IsDir(own);
      std::string err;
      if (!UserFolderIn(value, base, err)) {
        Log(log, "   " + err);
        continue;
      }
      if (!there) NoteMadeInShared(base);
    }
    std::string path = JoinPath(base, sub);
    if (IsDir(path)) {
      Log(log, "   Subdirectory " + path + " exists");
    } else {
      Log(log, "   Subdirectory " + path + " does not exist");
      if (shared) {
        std::string part = base;
        for (const fs::path& name : fs::path(sub)) {
          part = JoinPath(part, name.string());
          if (!IsDir(part)) NoteMadeInShared(part);
        }
      }
      std::string why;
      if (!MakePath(path, why)) {
        Log(log, "   Could not create subdirectory " + path + " (" + why + ")");
        continue;
      }
      Log(log, "   Created subdirectory " + path);
    }
    if (spec.temp) {
      // Its files are deleted at the end of the run: it must be this user's own.
      std::string rootPath = JoinPath(base, spec.root);
      if (!OwnFolder(rootPath) || !OwnFolder(path)) {
        Log(log, "   Subdirectory " + path + " is a link or belongs to another user");
        continue;
      }
    }
    std::string why;
    if (TestFileWorks(path, testFile, why)) {
      Log(log, "   Successfully created file " + testFile + " in subdirectory " + path);
      found = path;
      return true;
    }
    Log(log, "   Could not create file " + testFile + " in subdirectory " + path + ": " + why);
  }
  return false;
}

std::string PadRight(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string CandidateDir(int kind, const std::string& namedFolder) {
  if (kind < 0 || kind > 15) {
    ShowMsg(MsgKind::Error, "program error: unexpected case of sdt");
    return {};
  }
  std::string v = TrimBlanks(RawValue(kind, namedFolder));
  if (v.size() > 1 && v.back() == '/') v.pop_back();
  v = TrimBlanks(v);
  if (v.empty()) return {};
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(v), ec);
  if (ec) return v;
  std::string full = p.lexically_normal().string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

bool LocateKeepDir(const std::string& program, const std::string& testFile, std::string& found,
                   bool& zkkeepDefined, std::string& log) {
  zkkeepDefined = !Env("ZKKEEP").empty();
  return FindWriteableSubdir({{kLocZKKeep, kLocAppData, kLocHome}, "ZKKEEP", false}, program,
                             testFile, found, log);
}

bool LocateTempDir(const std::string& program, const std::string& testFile, std::string& found,
                   bool& zktempDefined, std::string& log) {
  zktempDefined = !Env("ZKTEMP").empty();
  return FindWriteableSubdir(
      {{kLocZKTemp, kLocTmpDir, kLocTmp, kLocTemp, kLocSysTemp}, "ZKTEMP", true}, program, testFile,
      found, log);
}

bool CheckKeepAndTempDirs(const std::string& program, const std::string& testFile,
                          std::string& tempDir, int keepHelpContext, int tempHelpContext,
                          std::string& log, std::string& keepDir) {
  tempDir.clear();
  bool defined = false;
  std::string keepLog;
  bool keepOk = LocateKeepDir(program, testFile, keepDir, defined, keepLog);
  log = keepLog;
  std::string head = "FATAL ERROR: Cannot locate writeable KEEP directory for INI file";
  std::string var = "ZKKEEP";
  int help = keepHelpContext;
  if (keepOk) {
    std::string tempLog;
    if (LocateTempDir(program, testFile, tempDir, defined, tempLog)) {
      log += "\n" + tempLog;
      return true;
    }
    log = tempLog;
    head = "FATAL ERROR: Cannot locate writeable TEMP directory for work files";
    var = "ZKTEMP";
    help = tempHelpContext;
  }
  std::string msg = head + "\n\nError log was:\n" + log + "\n";
  if (!defined)
    msg += "\nYou might be able to overcome the problem by setting a " + var + " environment variable.";
  if (help > 0) msg += "\nPlease study the online help for more information.";
  ShowMsg(MsgKind::Error, msg, help > 0, help > 0 ? help : 0);
  return false;
}

namespace {

// The report looks and never writes: a probe file in the program's folder or
// another of these would be a change the user did not ask for.
bool LooksWriteable(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

void DescribeLocDirs(std::string& report) {
  report.clear();
  for (int kind = 1; kind <= 15; ++kind) {
    std::string value = CandidateDir(kind, "");
    std::string line = PadRight(kLabels[kind], 16) + "\t";
    if (value.empty()) {
      line += "UNDEFINED";
    } else {
      line += PadRight(value, 17) + "\t";
      if (IsDir(value))
        line += std::string("  Exists,") + (LooksWriteable(value) ? " Writeable" : " Non-Writeable");
      else
        line += "  NonExistent";
    }
    report += line + "\n";
  }
}

std::string GetSpecialFolder(int csidl) {
  const std::string home = Env("HOME");
  switch (csidl) {
    case 5: {  // documents
      if (home.empty()) return {};
      std::string docs = JoinPath(home, "Documents");
      return IsDir(docs) ? docs : home;
    }
    case 26: {  // application data
      std::string xdg = Env("XDG_CONFIG_HOME");
      if (!xdg.empty()) return xdg;
      return home.empty() ? std::string() : JoinPath(home, ".config");
    }
    case 28: {  // local application data
      std::string xdg = Env("XDG_DATA_HOME");
      if (!xdg.empty()) return xdg;
      return home.empty() ? std::string() : JoinPath(home, ".local/share");
    }
    case 40:
      return home;
  }
  return {};
}

bool EmptyTempDir(const std::string& folder, const std::string& program) {
  fs::path p = fs::path(folder).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  if (!p.is_absolute()) return false;
  fs::path rootDir = program.empty() ? p : p.parent_path();
  if (rootDir.filename() != "ZKTEMP") return false;
  if (!program.empty() && p.filename() != program) return false;
  if (!OwnFolder(rootDir.string())) return false;
  int fd = OpenToRead(p, ReadHow::Folder | ReadHow::NoFollow);
  if (fd < 0) return false;
  struct stat sb {};
  if (::fstat(fd, &sb) != 0 || sb.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  int listFd = ::dup(fd);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!d) {
    if (listFd >= 0) ::close(listFd);
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;
    names.push_back(n);
  }
  ::closedir(d);
  bool ok = true;
  for (const std::string& n : names) {
    struct stat es {};
    if (::fstatat(fd, n.c_str(), &es, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(es.st_mode)) continue;
    if (::unlinkat(fd, n.c_str(), 0) != 0) ok = false;
  }
  ::close(fd);
  return ok;
}

}  // namespace kx
