/*
 * Gives the program its file, folder, number and child-process helpers on Linux system calls,
 * while keeping Windows conventions such as "NAME.EXE" names, drive numbers and packed dates.
 * Searches for package files go through FindFileIn, so one set of naming rules holds whether the
 * folder comes from ZKDIR, PATH or the default. Start-up values are read once, on first use, and
 * then stay fixed. A started program is held by the handle in TProcessInformation, which must be
 * polled until the program has ended or be released; either way the structure is emptied.
 */
#include "foundations/vyutil.h"
#include "platform/readfile.h"
#include "platform/userfile.h"

#include "foundations/msgsink.h"
#include "hardata/chartshr.h"
#include "hardata/memstat.h"
#include "platform/pathcase.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/textutil.h"
#include "platform/newentry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

namespace kx {

namespace {

bool IsExeName(const std::string& name) {
  // More than four characters are required, so ".exe" alone, with no program name before it, does
  // not count.
  return name.size() > 4 && SameTextAscii(std::string_view(name).substr(name.size() - 4), ".exe");
}

bool IsRegularFile(const std::string& p) {
  struct stat st;
  // stat follows links, so a link to a regular file counts as one.
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE means the buffer was too short, so it is doubled from 4096 up to 2 MiB at the most.
    // Any other error, such as a deleted current folder, gives an empty string.
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// "." and ".." resolved and doubled '/' removed, as text.
std::string NormaliseAbsolute(const std::string& path) {
  // For "/a//b/../c/." the list grows to a, b, loses b at "..", gains c, and the result is "/a/c".
  // Links are not looked at, so ".." takes away the name before it, not the parent of a link's
  // target.
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to take away, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// A file of the folder under the package's naming rules: "NAME.EXE" is the
// executable "name", and letter case does not matter.
std::string FindFileIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return {};
  // name may hold folders of its own, so the joined path is what gets split into folder and file
  // name.
  const std::string full = JoinPath(folder, name);
  const std::size_t slash = full.rfind('/');
  const std::string dir = slash == 0 ? "/" : full.substr(0, slash);
  const std::string base = full.substr(slash + 1);
  if (IsExeName(base)) {
    std::string d;
    // The folder's letter case is settled first, because the program search needs a folder that
    // really exists under that spelling.
    if (!ResolvePathCase(dir, d)) return {};
    return FindProgramInFolder(d, base);
  }
  std::string found;
  // A folder of the same name does not count as the file.
  if (ResolvePathCase(full, found) && IsRegularFile(found)) return found;
  return {};
}

std::vector<std::string> PathFolders() {
  std::vector<std::string> out;
  const char* p = std::getenv("PATH");
  if (!p) return out;
  const std::string path = p;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t colon = path.find(':', pos);
    if (colon == std::string::npos) colon = path.size();
    // Empty entries, which a shell would read as the current folder, are dropped: "/bin::/usr/bin"
    // gives two folders.
    if (colon > pos) out.push_back(path.substr(pos, colon - pos));
    pos = colon + 1;
  }
  return out;
}

// Trailing slashes go, so "/opt/zk//" becomes "/opt/zk" while "/" stays. Whether the folder exists
// is left to the callers.
std::string ZKDirEnv() {
  std::string z;
  GetEnvVar("ZKDIR", "", z);
  z = Trim(z);
  while (z.size() > 1 && z.back() == '/') z.pop_back();
  return z;
}

// Start-up values. Of the start-up steps of the Windows programs only this one
// has a meaning here: the foreground-lock time-out, menu-font default,
// keyboard cues, dialogs' initial folder and read-only file mode are settings
// of the Windows platform and its run time that Linux and Qt do not have.
struct StartupValues {
  std::string comspec;
  bool developer = false;
  unsigned processors = 1;
  std::int64_t physKB = 0;

  StartupValues() {
    std::string v;
    GetEnvVar("COMSPEC", "", v);
    // The suite's own kxcmd goes before the COMSPEC value, which serves only when no kxcmd is
    // found.
    comspec = CommandInterpreterIn(OwnProgramFolder(), v);
    const char* dev = std::getenv("DeveloperPC");
    // Any text that is not empty turns this on, even "0".
    developer = dev != nullptr && dev[0] != '\0';
    processors = LogicalProcessors();
    physKB = GetTotalPhysMemKB();
  }
};

const StartupValues& Startup() {
  // A local static is built by the first call, once even with several threads. Environment changes
  // made after that are not seen here.
  static const StartupValues values;
  return values;
}

// Days since 30 Dec 1899 for a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February are counted as the last months of the year before, which puts the leap
  // day at the very end of a counted year.
  y -= m <= 2;
  // Division in C++ rounds towards zero, so negative years are shifted by 399 first to round down:
  // -1 gives era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 and February month 11. For 1 April this gives (153 * 1 + 2) / 5 + 0 = 31, the
  // days of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. The last number moves the start from 1 March of year 0 to
  // 1 January 1970, and ToDayNumber's 25569 moves it on to 30 December 1899.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

double ToDayNumber(const struct timespec& t) {
  struct tm lt;
  const time_t secs = t.tv_sec;
  // Callers take -1 to mean that there is no date.
  if (!::localtime_r(&secs, &lt)) return -1;
  const std::int64_t days = DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                                          static_cast<unsigned>(lt.tm_mday)) + 25569;
  // The time of day becomes the fraction: noon on 1 January 1970, local time, gives 25569.5.
  const double dayPart = (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + t.tv_nsec / 1e9) / 86400.0;
  return static_cast<double>(days) + dayPart;
}

// Copies the open source into the open target in 4096-byte reads. 0, or 3 on
// a read error, 4 on a write error or short write.
int CopyBlocks(int src, int dst) {
  char buf[4096];
  for (;;) {
    ssize_t n;
    do {
      n = ::read(src, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    // errno is left as read set it, because CopyFileBuffered words its message from it.
    if (n < 0) return 3;
    // all of it, or the write that failed with its errno
    if (n > 0 && !WriteAllBytes(dst, std::string_view(buf, static_cast<std::size_t>(n)))) return 4;
    // A read that does not fill the buffer, 0 bytes included, is taken as the end of the source:
    // 10000 bytes arrive as 4096, 4096 and 1808.
    if (n < static_cast<ssize_t>(sizeof buf)) return 0;
  }
}

bool ParseReal(const std::string& text, double& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is skipped here.
  if (*b == '+') ++b;
  // A lone "+" is refused, and so is "+-5", which would otherwise be read as -5 once the plus is
  // gone.
  if (b == e || (*b == '-' && b != t.data())) return false;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  // The whole text must be used up, so "1.5x" fails. from_chars also accepts "inf" and "nan",
  // which the last test refuses. value is written only on success.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// The status of a file opened for reading; false when it cannot be opened.
// Not waiting at a fifo that no program writes to.
bool StatOpened(const std::string& file, struct stat& st) {
  if (file.empty()) return false;
  const int fd = OpenToRead(file, ReadHow::NoWait);
  if (fd < 0) return false;
  // Asking the open descriptor instead of the name makes sure the status belongs to the very file
  // that could be opened.
  const bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// ---- Start-up values ----------------------------------------------------------

void InitVyUtilStartup() { Startup(); }
const std::string& ComspecValue() { return Startup().comspec; }

std::string NoBatchRunnerText(const std::string& programFolder) {
  const std::string there = programFolder.empty() ? std::string("beside this program") : "in " + programFolder;
  return "The suite's batch runner, kxcmd, is neither " + there +
         " nor along PATH: batch files cannot be run from here.\nPut kxcmd back " + there +
         " (install the suite there again), or add the folder that holds it to PATH, and start the program again.";
}

// Looks for kxcmd in the program's folder, then through FindProgramFile, and falls back to the
// given comspec without its outer blanks. The result can therefore be empty when comspec is.
std::string CommandInterpreterIn(const std::string& programFolder, const std::string& comspec) {
  if (!programFolder.empty()) {
    const std::string beside = FindProgramInFolder(programFolder, "kxcmd");
    if (!beside.empty()) return beside;
  }
  const std::string onPath = FindProgramFile("kxcmd", {});
  return onPath.empty() ? Trim(comspec) : onPath;
}
bool IsDeveloperPC() { return Startup().developer; }
unsigned ProcessorCount() { return Startup().processors; }
std::int64_t TotalPhysMemKB() { return Startup().physKB; }
std::int64_t TotalPhysMemMB() { return Startup().physKB / 1024; }

// ---- Package folder and search ------------------------------------------------

void GetZKDir(std::string& folder) {
  // A ZKDIR that names no existing folder is passed over for the default one. When neither exists
  // folder stays empty, which callers read as no package installed.
  folder.clear();
  const std::string z = ZKDirEnv();
  if (SafeDirExists(z)) {
    folder = z;
    return;
  }
  if (SafeDirExists(kDefaultZKDir)) folder = kDefaultZKDir;
}

void FindZKFile(const std::string& name, std::string& path) {
  path.clear();
  if (name.empty()) return;
  const std::string z = ZKDirEnv();
  if (!z.empty()) path = FindFileIn(z, name);
  // The fallback is made for each file: even when the ZKDIR folder exists, a file it lacks can
  // come from the default folder. PATH is not searched here.
  if (path.empty()) path = FindFileIn(kDefaultZKDir, name);
}

// The order decides which copy wins when several exist: the ZKDIR folder, then PATH from left to
// right, then the default folder.
void FindPackageFile(const std::string& name, std::string& path) {
  path.clear();
  if (name.empty()) return;
  const std::string z = ZKDirEnv();
  if (!z.empty()) path = FindFileIn(z, name);
  if (path.empty()) FindOnPath(name, path);
  if (path.empty()) path = FindFileIn(kDefaultZKDir, name);
  // PATH and ZKDIR may hold relative folders, so the result is made absolute against the current
  // folder.
  if (!path.empty()) path = ExpandFileNameIn("", path);
}

bool LocatePackageFileFolder(std::string& folder, const std::string& name) {
  // A folder that already holds the file is kept as given, even if the search would find another
  // copy first.
  if (!Trim(folder).empty() && !FindFileIn(folder, name).empty()) return true;
  std::string path;
  FindPackageFile(name, path);
  // folder is still the caller's value here; it changes only when the file has been found.
  if (path.empty()) return false;
  folder = ExtractFolder(path);
  // ExtractFolder gives "" for a file directly in the root, so the slash is put back.
  if (folder.empty()) folder = "/";
  return true;
}

bool IsPackageFilePath(const std::string& path) {
  if (path.empty()) return false;
  const std::string full = ExpandFileNameIn("", path);
  const std::size_t slash = full.rfind('/');
  const std::string name = full.substr(slash + 1);
  // The path itself must name a file that is there. After that it must also be the copy
  // FindPackageFile picks, so a second copy in some other folder does not pass.
  if (FindFileIn(slash == 0 ? "/" : full.substr(0, slash), name).empty()) return false;
  std::string found;
  FindPackageFile(name, found);
  if (found.empty()) return false;
  // Compared as the folder found joined with the name asked for, so that
  // "NAME.EXE" matches the executable "name" it stands for.
  return SameTextAscii(full, JoinPath(ExtractFolder(found), name));
}

void FindOnPath(const std::string& name, std::string& path) {
  path.clear();
  if (name.empty()) return;
  for (const auto& folder : PathFolders()) {
    // A miss sets path back to "", so it ends empty when no folder has the file.
    path = FindFileIn(folder, name);
    if (!path.empty()) return;
  }
}

void GetEnvVar(const std::string& name, const std::string& def, std::string& value) {
  // A variable that is set but empty gives "", not def; def is for an unset variable or an empty
  // name.
  const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
  if (!v) {
    value = def;
    return;
  }
  std::string s = v;
  // A value of more than 8095 characters is not cut but replaced by def as a whole.
  value = s.size() > 8095 ? def : s;
}

// ---- Paths and quoting --------------------------------------------------------

std::string ExtractFolder(const std::string& path) {
  // "/a/b.txt" gives "/a". Both "/b.txt" and "b.txt" give "", so a caller that needs the root has
  // to tell them apart itself.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

std::string StripTrailingBackslash(const std::string& text) {
  // What is taken off is one '/', so "a//" becomes "a/" and "/" becomes "".
  if (!text.empty() && text.back() == '/') return text.substr(0, text.size() - 1);
  return text;
}

std::string RemoveExt(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.b/c" is returned whole. Otherwise only
  // the last extension goes, so "a.tar.gz" becomes "a.tar".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

std::string ExtractFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileNameNoExt(const std::string& path) { return RemoveExt(ExtractFileName(path)); }

std::string LowerFileExt(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  // The dot is part of the result: "X.TXT" gives ".txt".
  return LowerAscii(path.substr(dot));
}

std::string ExpandFileNameIn(const std::string& folder, const std::string& name) {
  if (name.empty()) return {};
  if (name.front() == '/') return NormaliseAbsolute(name);
  std::string base = folder;
  if (base.empty() || base.front() != '/') {
    const std::string cwd = CurrentFolder();
    // A relative folder is itself taken from the current folder, so the result does not depend on
    // the folder being absolute.
    base = base.empty() ? cwd : JoinPath(cwd, base);
  }
  return NormaliseAbsolute(JoinPath(base, name));
}

// ---- Drives, space and sizes --------------------------------------------------

int DriveLetterToNumber(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  // -1 keeps a character that is no letter apart from 0, which GetDiskSpace reads as the current
  // folder.
  return -1;
}

bool DriveExists(char) { return false; }

bool SafeFileExists(const std::string& path) {
  struct stat st;
  // Anything but a folder counts, pipes and devices too. A link whose target is gone does not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool SafeDirExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void GetDiskSpace(int driveNumber, std::int64_t& total, std::int64_t& free) {
  total = free = -1;
  // Only number 0, the current folder, has a meaning without drives; other numbers leave both
  // sizes at -1.
  if (driveNumber == 0) GetDiskSpaceOfPath(".", total, free);
}

// Climbs to the nearest folder that exists, so the space for a file can be asked before it is
// made: with only "/data" present, "/data/new/x.txt" is answered for "/data".
void GetDiskSpaceOfPath(const std::string& path, std::int64_t& total, std::int64_t& free) {
  total = free = -1;
  if (path.empty()) return;
  std::string p = ExpandFileNameIn("", path);
  struct statvfs vs;
  for (;;) {
    if (::statvfs(p.c_str(), &vs) == 0) break;
    // Only a missing part of the path is a reason to climb. Other errors, such as no permission,
    // leave both sizes at -1, and at the root there is nowhere left to go.
    if (p == "/" || (errno != ENOENT && errno != ENOTDIR)) return;
    p = ExtractFolder(p);
    if (p.empty()) p = "/";
  }
  total = static_cast<std::int64_t>(vs.f_blocks) * static_cast<std::int64_t>(vs.f_frsize);
  // f_bavail leaves out the blocks reserved for the superuser, so this is what an ordinary program
  // can still fill.
  free = static_cast<std::int64_t>(vs.f_bavail) * static_cast<std::int64_t>(vs.f_frsize);
  // A file system that tells no size (ramfs, some network and FUSE mounts)
  // is not full: its room is not known, and a write says when it runs out.
  if (vs.f_blocks == 0) free = INT64_MAX;
}

std::int64_t DiskFreeForFile(const std::string& path, std::string& err) {
  std::int64_t total = -1, free = -1;
  GetDiskSpaceOfPath(path, total, free);
  // A file system of unknown size gives INT64_MAX and passes here; only a failed query is an
  // error.
  if (free < 0) {
    err = "No disk for \"" + path + "\"";
    return -1;
  }
  return free;
}

std::string SizeToText(std::int64_t bytes) {
  const float b = static_cast<float>(bytes);
  const float kb = b / 1024.0f;
  const float mb = kb / 1024.0f;
  const float gb = mb / 1024.0f;
  float v;
  const char* unit;
  if (kb < 1) {
    v = b;
    unit = " bytes";
  } else if (mb < 1) {
    v = kb;
    unit = "KB";
  } else if (gb < 1) {
    v = mb;
    unit = "MB";
  } else {
    v = gb;
    unit = "GB";
  }
  // Keeps about three digits: 1234567 bytes are 1.177 MB and give "1.18MB". 1536 bytes give
  // "1.50", which is trimmed to "1.5KB".
  const int decimals = v > 100 ? 0 : (v > 10 ? 1 : 2);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return TrimTrailingZeros(buf) + unit;
}

// ---- Files ---------------------------------------------------------------------

bool DirIsWriteable(const std::string& folder) {
  std::string why;
  return DirIsWriteable(folder, why);
}

// The answer comes from making, closing and deleting a real file, so a read-only mount is noticed
// as well as missing permission.
KX_DOOR_FUNCTION("the probe that a folder can be written")
bool DirIsWriteable(const std::string& folder, std::string& why) {
  why.clear();
  const std::string f = Trim(folder);
  const auto refuse = [&why](const std::string& what, int e) {
    why = what + ": " + std::strerror(e);
    return false;
  };
  // No system call has failed at this point, so the error code for the message is supplied by
  // hand.
  if (f.empty()) return refuse("(no folder)", ENOENT);
  if (!SafeDirExists(f)) {
    struct stat st;
    if (::stat(f.c_str(), &st) != 0) return refuse(f, errno);
    return refuse(f, ENOTDIR);
  }
  // A probe name of its own: a second program probing the same folder at
  // once would otherwise delete this one's probe and make the folder look
  // unwriteable.
  std::string probe = JoinPath(f, "g_we8~2.XXXXXX");
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return refuse(f, errno);
  if (::close(fd) != 0) {
    // Saved at once, because the unlink that follows may change errno.
    const int e = errno;
    ::unlink(probe.c_str());
    return refuse(probe, e);
  }
  if (::unlink(probe.c_str()) != 0) return refuse(probe, errno);
  return true;
}
KX_DOOR_END

bool DeleteIfExists(const std::string& file, std::string& err) {
  struct stat st;
  // lstat looks at the link itself, so a link with a missing target is still deleted. A path that
  // cannot be looked up counts as nothing to delete.
  if (file.empty() || ::lstat(file.c_str(), &st) != 0) return true;
  if (::unlink(file.c_str()) == 0) return true;
  err = "Problem: could not delete file: " + file;
  return false;
}

// Decides as DeleteIfExists does, but shows the user a warning box instead of handing back a text.
bool DeleteFileWarn(const std::string& file) {
  struct stat st;
  if (file.empty() || ::lstat(file.c_str(), &st) != 0) return true;
  if (::unlink(file.c_str()) == 0) return true;
  ShowMsg(MsgKind::Warning, "Unable to delete file\n   " + file +
                                "\nIt may be read-only, or in use by another application.");
  return false;
}

// Deletes the visible regular files directly in one folder and leaves subfolders alone. The
// refusals come first: a relative path, the root and the user's home folder all return false
// before anything is opened.
bool DeleteFilesInDir(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return false;
  const std::string dir = NormaliseAbsolute(folder);
  if (dir == "/") return false;
  struct stat dst, rootSt;
  if (::stat(dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) return false;
  // The same folder reached another way (a link) counts as well.
  if (::stat("/", &rootSt) == 0 && rootSt.st_dev == dst.st_dev && rootSt.st_ino == dst.st_ino) return false;
  std::string home;
  if (const char* h = std::getenv("HOME")) home = h;
  if (home.empty()) {
    // With HOME unset or empty, the home folder comes from the user database, so it is still
    // refused.
    if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (!home.empty()) {
    struct stat hst;
    if (home.front() == '/' && NormaliseAbsolute(home) == dir) return false;
    // Device and inode number together identify a folder, so the home folder is recognised under
    // any name.
    if (::stat(home.c_str(), &hst) == 0 && hst.st_dev == dst.st_dev && hst.st_ino == dst.st_ino) return false;
  }
  const int dfd = OpenToRead(dir, ReadHow::Folder);
  if (dfd < 0) return false;
  // From here on the DIR owns dfd and closedir closes it. Only when fdopendir fails must the
  // descriptor be closed by hand.
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return false;
  }
  // The names are gathered before any deletion, because removing entries while readdir walks the
  // folder can disturb the walk.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;  // hidden, and the . and .. entries
    struct stat st;
    // Links are not followed, so a link to a regular file is left in place.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.emplace_back(e->d_name);
  }
  // Going through dfd keeps the deletions in the folder that was checked, even if its path changes
  // meanwhile. Failures are passed over: true means the folder was gone through, not that it is
  // empty.
  for (const auto& n : names) ::unlinkat(dfd, n.c_str(), 0);
  ::closedir(d);
  return true;
}

int CopyFileBuffered(const std::string& source, const std::string& target) {
  std::string why;
  return CopyFileBuffered(source, target, why);
}

// Returns 0 when the target is in place, 1 for a source that cannot be opened or is a folder, 2
// for a refused target, 3 for a read error, 4 for a write error or a failed commit, and 5 when the
// source's dates cannot be read at the end.
int CopyFileBuffered(const std::string& source, const std::string& target, std::string& why) {
  why.clear();
  // Reads errno at the moment of the call, so it has to run before close or anything else that may
  // change it.
  const auto unreadable = [&](int code) {
    why = "Cannot read file " + source + ": " + UserFileWhy(errno);
    return code;
  };
  const int src = OpenToRead(source);
  if (src < 0) return unreadable(1);
  struct stat sst;
  const bool statted = ::fstat(src, &sst) == 0;
  if (!statted || S_ISDIR(sst.st_mode)) {
    // A folder passes fstat without an error, so the reason is set by hand.
    if (statted) errno = EISDIR;
    unreadable(1);
    ::close(src);
    return 1;
  }
  // Copying a file onto itself would empty it before reading it.
  struct stat tst;
  if (::stat(target.c_str(), &tst) == 0 && tst.st_dev == sst.st_dev && tst.st_ino == sst.st_ino) {
    why = "Cannot copy file " + source + " onto itself";
    ::close(src);
    return 2;
  }
  // Through the user's-file door: an older target stays until the copy is
  // whole and keeps its own mode; a new one is made as any new file there.
  UserFileWrite out;
  out.SetNewFileMode(AskedMode(KindOfCopy(sst.st_mode), false));
  if (!out.Begin(target, why)) {
    ::close(src);
    return 2;
  }
  // Cleared so that a write failure which sets no errno is told as EIO below, not with a code left
  // from an earlier call.
  errno = 0;
  int code = CopyBlocks(src, out.Fd());
  if (code == 3) unreadable(3);
  if (code == 4) why = "Cannot write file " + out.Name() + ": " + UserFileWhy(errno ? errno : EIO);
  if (code == 0) {
    struct stat now;
    // The dates are taken after the last read, so they are those of the source at the end of the
    // copy.
    if (::fstat(src, &now) != 0) {
      code = unreadable(5);
    } else {
      out.KeepTimes(now.st_atim, now.st_mtim);
    }
  }
  ::close(src);
  // Nothing is committed after a failed step, so a broken copy does not take the target's place.
  if (code == 0 && !out.Commit(why)) code = 4;
  return code;
}

void CopyToTempFile(const std::string& file, std::string& name) {
  name.clear();
  if (!SafeFileExists(file)) return;
  int counter = 0;
  std::string temp;
  NewTempFileName(counter, temp);
  if (temp.empty()) return;
  // NewTempFileName has already made the file, so after a failed copy it must be removed. On
  // success it belongs to the caller, who has to delete it.
  if (CopyFileBuffered(file, temp) != 0) {
    ::unlink(temp.c_str());
    return;
  }
  name = temp;
}

KX_DOOR_FUNCTION("new temporary files in the program's own temporary folder")
void NewTempFileName(int& counter, std::string& name) {
  name.clear();
  const std::string dir = GetWinTempDir();
  if (dir.empty()) return;
  // Bounded, so a folder that refuses every name cannot hold us forever.
  for (int tries = 0; tries < 100000 && counter < std::numeric_limits<int>::max(); ++tries) {
    const std::string candidate = dir + "/tempfile." + std::to_string(counter);
    // Counted up even when the name is taken, so a caller that keeps its counter goes on from the
    // next number.
    ++counter;
    // O_EXCL makes the check and the creation one step, so two programs cannot be given the same
    // name. The empty file stays behind and holds it.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      name = candidate;
      return;
    }
    // Only a taken name is worth another try; a full disk or missing permission would refuse the
    // next name too.
    if (errno != EEXIST) return;
  }
}
KX_DOOR_END

int CopyFileKeepDate(const std::string& source, const std::string& target) {
  std::string why;
  return CopyFileKeepDate(source, target, why);
}

int CopyFileKeepDate(const std::string& source, const std::string& target, std::string& why) {
  // the copy keeps its source's dates, given by the door as it puts it in place
  return CopyOneFile(source, target, why);
}

// Packs the local modification time into 32 bits, with 0 for no file or no date. 3 March 2009,
// 16:05:00 gives the date half (29 << 9) | (3 << 5) | 3 = 14947 and the time half (16 << 11) | (5
// << 5) = 32928.
std::int32_t GetFileDateStamp(const std::string& file) {
  struct stat st;
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return 0;
  struct tm lt;
  const time_t secs = st.st_mtim.tv_sec;
  if (!::localtime_r(&secs, &lt)) return 0;
  // The packed form holds the years 1980 to 2107 only.
  int year = lt.tm_year + 1900;
  if (year < 1980) return 0;
  // Only the year is held at the limit; month, day and time stay those of the file.
  if (year > 2107) year = 2107;
  const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  // Five bits are left for the seconds, so they are stored halved, and an odd second is lost.
  const std::uint32_t time = static_cast<std::uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
  // From 2044 on the year reaches the top bit and the stamp turns negative, so signed comparison
  // does not follow time order there.
  return static_cast<std::int32_t>((date << 16) | time);
}

// The file must open for reading, so one that exists but may not be read gives -1 here, while
// GetFileDateStamp needs only its status.
double GetFileDateTime(const std::string& file) {
  struct stat st;
  if (!StatOpened(file, st)) return -1;
  return ToDayNumber(st.st_mtim);
}

std::string FileDateText(const std::string& file) {
  struct stat st;
  if (!StatOpened(file, st)) return "not found";
  struct tm lt;
  const time_t secs = st.st_mtim.tv_sec;
  if (!::localtime_r(&secs, &lt)) return "not found";
  char buf[128];
  // Date and time are written in the form of the process's current C locale.
  if (std::strftime(buf, sizeof buf, "%x %X", &lt) == 0) return "not found";
  return buf;
}

bool FileNotNewer(const std::string& a, const std::string& b) {
  const double da = GetFileDateTime(a), db = GetFileDateTime(b);
  // False also when either date is missing, so it does not prove that a is newer. Equal dates give
  // true here and false in FileIsOlder.
  return da != -1 && db != -1 && da <= db;
}

bool FileIsOlder(const std::string& a, const std::string& b) {
  const double da = GetFileDateTime(a), db = GetFileDateTime(b);
  return da != -1 && db != -1 && da < db;
}

// Needs read permission as well; FindFileSize asks by name and also answers for a file that cannot
// be opened.
std::int64_t GetFileSizeBytes(const std::string& file) {
  struct stat st;
  return StatOpened(file, st) ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::int64_t FindFileSize(const std::string& file) {
  struct stat st;
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileIsReadOnly(const std::string& file) {
  struct stat st;
  // Read-only means that no write bit is set at all: mode 0444 counts, 0644 does not, whoever the
  // user is. A missing file gives false.
  return !file.empty() && ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// ---- Numbers and system ------------------------------------------------------

bool StrToRealMsg(const std::string& text, double& value) {
  if (ParseReal(text, value)) return true;
  ShowMsg(MsgKind::Error, "Error converting " + text + " to real.");
  return false;
}

bool StrToRealMsg(const std::string& text, float& value) {
  double v = 0;
  // Checked before the cast, as converting a double beyond float's range is undefined: "1e39" is a
  // good double but is refused here.
  if (ParseReal(text, v) && std::fabs(v) <= std::numeric_limits<float>::max()) {
    value = static_cast<float>(v);
    return true;
  }
  ShowMsg(MsgKind::Error, "Error converting " + text + " to real.");
  return false;
}

// Each result is 23 characters wide, so columns line up: 1.5 gives a blank, "1.50000000000000" and
// "E+0000". Infinities and NAN are padded on the left to the same width.
std::string RealToString(double value) {
  char buf[64];
  if (!std::isfinite(value)) {
    std::snprintf(buf, sizeof buf, "%23s", std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF"));
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.14E", std::fabs(value));  // d.ddddddddddddddE+xx
  const std::string s = buf;
  const std::size_t ePos = s.find('E');
  const std::string mant = s.substr(0, ePos);
  const char expSign = s[ePos + 1];
  // printf writes the exponent with at least two digits; it is read back past the 'E' and its sign
  // to be written with four.
  const long expAbs = std::strtol(s.c_str() + ePos + 2, nullptr, 10);
  char expBuf[16];
  std::snprintf(expBuf, sizeof expBuf, "%04ld", expAbs);
  return std::string(1, value < 0 ? '-' : ' ') + mant + "E" + expSign + expBuf;
}

std::string SingleToStr(float value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (width < 0) width = 0;
  char buf[512];
  // width is a minimum: 123.456 with width 5 and 2 decimals gives "123.46", six characters long.
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, static_cast<double>(value));
  return buf;
}

std::string TrimTrailingZeros(const std::string& text) {
  // Without a decimal point the zeros are part of the number, so "100" stays as it is, while
  // "1.50" becomes "1.5" and "2.00" becomes "2".
  if (text.find('.') == std::string::npos) return text;
  std::string t = text;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::string GetWinDir() { return "/"; }

std::string GetWinTempDir() {
  std::string dir;
  GetEnvVar("TMPDIR", "", dir);
  dir = Trim(dir);
  if (dir.empty()) dir = "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // A TMPDIR that names no existing folder gives "", not "/tmp", and NewTempFileName then makes no
  // file.
  return SafeDirExists(dir) ? dir : std::string();
}

bool IsWin98Or2000Up() { return true; }

bool ExtensionsHidden() { return false; }

std::int64_t HeapAllocatedKB() {
  // mallinfo2 counts in size_t, where the older mallinfo used int and wrapped on large heaps.
  const struct mallinfo2 mi = ::mallinfo2();
  return static_cast<std::int64_t>(mi.uordblks / 1024);
}

std::int64_t HeapFreeKB() {
  const struct mallinfo2 mi = ::mallinfo2();
  return static_cast<std::int64_t>(mi.fordblks / 1024);
}

// ---- Starting and polling programs ---------------------------------------------

std::string LaunchTitle(const std::string& caption, const std::string& program) {
  if (caption.empty()) return {};
  // The path is cut down to the program's name: "Solve" with "/opt/zk/veldo" gives "Solve: veldo".
  const std::string p = UnquotePath(Trim(program));
  const std::size_t slash = p.rfind('/');
  return caption + ": " + (slash == std::string::npos ? p : p.substr(slash + 1));
}

namespace {

// The command line split as the Windows rules do, the program found, and the
// child started. On failure why says, in words for the user, what could not
// be started or used and the system's reason.
KX_DOOR_FUNCTION("a computation started minimised writes its standard output to /dev/null")
bool StartFromCommandLine(const std::string& program, const std::string& parameters,
                          TProcessInformation& pi, const std::string& startFolder, ChildKind kind, int showMode,
                          const std::string& errorFile, std::string& why) {
  why.clear();
  // The program is quoted, so blanks in its path do not split it. The parameters are added as they
  // are and may hold several arguments with quotes of their own.
  const std::string commandLine = QuotePath(program) + " " + parameters;
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty() || args.front().empty()) {
    why = "No program was named";
    return false;
  }
  const std::string& named = args.front();
  std::vector<std::string> extra;
  const std::string zk = [] {
    std::string z;
    GetZKDir(z);
    return z;
  }();
  if (!zk.empty()) extra.push_back(zk);
  const std::string exe = FindProgramFile(named, extra);
  if (exe.empty()) {
    // A file that is there but cannot run is not "missing": the user must
    // learn what keeps it from running, not to look for it.
    const std::string notRunnable = named.find('/') != std::string::npos ? NotRunnableWhy(named, "") : std::string();
    if (!notRunnable.empty())
      why = "Program not executable: " + notRunnable;
    else if (named.find('/') != std::string::npos)
      why = "Program not found: " + named;
    else
      why = "Program not found: " + named +
            (zk.empty() ? " (looked for along PATH)" : " (looked for in " + zk + " and along PATH)");
    return false;
  }
  // Checked ahead of the start, so the user is told about the folder instead of getting a general
  // start failure.
  if (!startFolder.empty() && !SafeDirExists(startFolder)) {
    why = "Start folder not found: " + startFolder;
    return false;
  }
  SpawnOptions options;
  options.folder = startFolder;
  // Like a program in a console of its own, each started computation leads
  // its own process group, so that it and what it starts can be ended together.
  options.ownGroup = true;
  // The file is made and emptied before the start, so its old content is gone even if the program
  // then fails to start.
  int errorFd = -1;
  if (!errorFile.empty()) {
    // Made as any file the user makes there: a team's work folder keeps it the team's.
    errorFd = CreateFile(errorFile, O_WRONLY | O_TRUNC);
    if (errorFd < 0) {
      why = "Cannot create file " + errorFile + ": " + SystemErrorMessage(errno);
      return false;
    }
    options.stderrFd = errorFd;
  }
  // A computation started minimised ran in a console of its own, which no
  // one reads: its progress lines (the console programs keep them in their
  // logs) never flood the terminal the starting program was started from.
  int outFd = -1;
  if (kind == ChildKind::Computation && (showMode == kShowMinNoActive || showMode == kShowMinimized)) {
    outFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.stdoutFd = outFd;
  }
  ChildProcess child;
  int errorCode = 0;
  const bool started = SpawnChild(kind, exe, args, options, child, errorCode);
  // Whether the start worked or not, this process has no further use for its own copies of the
  // descriptors.
  if (errorFd >= 0) ::close(errorFd);
  if (outFd >= 0) ::close(outFd);
  if (!started) {
    why = "Program could not be started: " + exe + " (" + StartFailedWhy(exe, errorCode) + ")";
    return false;
  }
  pi.hProcess = child.handle;
  // There is no separate thread handle: both fields hold the same one, so it must be released
  // once, through hProcess.
  pi.hThread = child.handle;
  pi.dwProcessId = static_cast<std::uint32_t>(child.pid);
  pi.dwThreadId = static_cast<std::uint32_t>(child.pid);
  return true;
}
KX_DOOR_END

}  // namespace

// Shows the reason for a failed start in a message box; StartProcess does the same work but hands
// the reason back. In both, pi is filled only when the program has started.
bool LaunchProcess(const std::string& caption, void* owner, ProgramToStart programName,
                   TProcessInformation& pi, int showMode, const std::string& startFolder,
                   const std::string& parameters, ChildKind kind, const std::string& errorFile) {
  (void)owner;
  (void)caption;  // a console title has no place without a console window
  std::string why;
  if (StartFromCommandLine(std::string(programName.View()), parameters, pi, startFolder, kind, showMode, errorFile,
                           why))
    return true;
  ShowMsg(MsgKind::Error, why);
  return false;
}

bool StartProcess(void* owner, ProgramToStart program, const std::string& parameters,
                  TProcessInformation& pi, int showMode, const std::string& startFolder,
                  ChildKind kind, const std::string& errorFile, std::string* why) {
  (void)owner;
  std::string reason;
  const bool started =
      StartFromCommandLine(std::string(program.View()), parameters, pi, startFolder, kind, showMode, errorFile, reason);
  if (!started && why) *why = reason;
  return started;
}

bool ProcessHasEnded(TProcessInformation& pi, int& exitCode) {
  int signal = 0;
  return ProcessHasEnded(pi, exitCode, signal);
}

bool ProcessHasEnded(TProcessInformation& pi, int& exitCode, int& signal) {
  // -1 stands for no exit code yet and is what the caller sees while the program runs.
  exitCode = -1;
  signal = 0;
  if (!ChildHasEnded(pi.hProcess, &exitCode, &signal)) return false;
  // The handle is given up and pi emptied on the first true, so exit code and signal must be taken
  // from that call.
  ReleaseChild(pi.hProcess);
  pi = TProcessInformation{};
  return true;
}

bool ProcessHasEnded(TProcessInformation& pi) {
  int code = 0;
  return ProcessHasEnded(pi, code);
}

bool ProcessFinished(TProcessInformation& pi) { return ProcessHasEnded(pi); }

void ReleaseProcess(TProcessInformation& pi) {
  // An emptied pi holds handle 0 and is skipped, so releasing twice does no harm.
  if (pi.hProcess != 0) ReleaseChild(pi.hProcess);
  pi = TProcessInformation{};
}

bool BeginEndingProcess(TProcessInformation& pi) {
  // The signal goes to the whole process group that StartFromCommandLine asked for, so programs
  // started by the child get it too. pi stays filled for EndingProcessDone to poll.
  return !pi.IsEmpty() && SignalChildGroup(pi.hProcess, false);
}

bool EndingProcessDone(TProcessInformation& pi, bool kill) {
  if (pi.IsEmpty()) return true;
  if (kill) SignalChildGroup(pi.hProcess, true);
  // The first process may end before those it started, so the whole group must be gone before its
  // result is collected and pi emptied.
  if (!ChildGroupGone(pi.hProcess)) return false;
  int code = 0;
  return ProcessHasEnded(pi, code);
}

// Looks again every 50 ms until the folder is free or waitMs has passed; with 0 it looks once.
// Only the final failure shows a message.
bool FolderFreeOfOtherRuns(const std::string& folder, int waitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::vector<FolderHolder> holders = ProcessesHoldingFolder(folder);
  while (!holders.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holders = ProcessesHoldingFolder(folder);
  }
  if (holders.empty()) return true;
  std::string which, pids;
  bool ended = true;
  for (const FolderHolder& h : holders) {
    which += "\r\nprocess " + std::to_string(h.pid) + " (" + h.program + ")";
    // Each number gets a blank in front, so that "kill" followed by the list reads as a command,
    // such as "kill 12 34".
    pids += " " + std::to_string(h.pid);
    // One holder whose run still goes on is enough to choose the second message, which tells the
    // user to wait instead of giving a kill command.
    ended = ended && h.runEnded;
  }
  // Nothing ends what a killed session left running: only the user can, and
  // must learn that its files are not lost work.
  if (ended)
    ShowMsg(MsgKind::Error, "A run that was ended (its session killed) before it finished left programs working in "
                            "the folder\r\n" + folder + ":" + which +
                                "\r\nNothing else will end them. End them with: kill" + pids +
                                "\r\nthen try again: the next Solve settles what that run left half written and "
                                "deletes the files it made.");
  else
    ShowMsg(MsgKind::Error, "A run that another session started still works in the folder\r\n" + folder +
                                ":" + which + "\r\nWait for it to end, or end it, and try again.");
  return false;
}

namespace {
ShellOpener& TheShellOpener() {
  // Built on first use, so it can be reached from other start-up code whatever the order of
  // initialisation.
  static ShellOpener opener;
  return opener;
}
}  // namespace

ShellOpener SetShellOpener(ShellOpener opener) {
  // The former opener is returned so that the caller can put it back afterwards.
  ShellOpener prev = std::move(TheShellOpener());
  TheShellOpener() = std::move(opener);
  return prev;
}

bool StartShellOpen(const std::string& fileOrAddress, std::uint32_t& opener, std::string& why) {
  opener = 0;
  why.clear();
  // An opener that has been set replaces the desktop's completely, even when it fails. opener then
  // stays 0, as there is no child process to follow.
  if (TheShellOpener()) {
    if (TheShellOpener()(fileOrAddress)) return true;
    why = "No program could open it.";
    return false;
  }
  ChildProcess child;
  int err = 0;
  if (OpenWithDesktop(fileOrAddress, child, err)) {
    // The caller gets the handle of the started child and can follow or release it.
    opener = child.handle;
    return true;
  }
  why = err == ENOENT ? "No program to open it is set up on this desktop (xdg-open was not found)."
                      : "The desktop's opener xdg-open could not be started: " + SystemErrorMessage(err) + ".";
  return false;
}

// errno is read at the call, so this must come straight after the call that failed.
void LastErrorText(std::string& text) { SystemErrorText(errno, text); }

void SystemErrorText(int code, std::string& text) {
  if (code == 0) {
    text = "errcode=0";
    return;
  }
  text = SystemErrorMessage(code);
  // Long messages are cut to 1024 bytes.
  if (text.size() > 1024) text.resize(1024);
  if (text.empty()) text = "format message error";
}

}  // namespace kx
