#include "platform/stagedfile.h"
#include "platform/newentry.h"
#include "platform/readfile.h"
#include "platform/userfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace kx {

KX_DOOR_FUNCTION("the locked temporaries the door and the console run time build on")
int CreateLockedTemp(const std::string& stem, std::string_view tail, int flags, unsigned mode,
                     std::string& name) {
  for (int n = 1; n <= 1000; ++n) {
    name = stem + std::to_string(n) + std::string(tail);
    const int fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat a{}, b{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &a) == 0 && ::lstat(name.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      return fd;
    // Taken for a dead run's by a cleaner before it was locked: it goes.
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}
KX_DOOR_END

void RemoveDeadTemps(const std::string& folder, const std::function<bool(const std::string& entry)>& tempOf) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (tempOf(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  // A teammate's run killed in a shared folder leaves its temporary too; in
  // a sticky folder only its owner (or the folder's) may remove it.
  struct stat ds{};
  const bool sticky = ::stat(dir.c_str(), &ds) != 0 || (ds.st_mode & S_ISVTX) != 0;
  const auto mayRemove = [&](const struct stat& a) {
    return a.st_uid == ::geteuid() || !sticky || ds.st_uid == ::geteuid() || ::geteuid() == 0;
  };
  // A live run holds its temporary locked until it is renamed away; the
  // process id in a name proves nothing, as ids are reused.
  for (const std::string& entry : names) {
    const std::string path = dir + "/" + entry;
    const int fd = OpenToRead(path, ReadHow::NoFollow | ReadHow::NoWait);
    if (fd < 0) continue;
    struct stat a{}, b{};
    if (FreshStatAt(fd, "", AT_EMPTY_PATH, a) && S_ISREG(a.st_mode) && mayRemove(a) && a.st_nlink == 1 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      ::unlink(path.c_str());  // under the lock, so no new run's file of that name goes
    ::close(fd);
  }
}

bool SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = OpenToRead(folder, ReadHow::Folder);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

namespace {

KX_DOOR_FUNCTION("the door's backup of a file it replaces, a new name of its own, with the file's dates")
int CopyForBackup(const std::string& path, const std::string& backup) {
  // Not waiting at a fifo: only a regular file is copied.
  const int in = OpenToRead(path, ReadHow::NoWait);
  if (in < 0) return errno;
  struct stat st{};
  if (::fstat(in, &st) != 0) {
    const int why = errno;
    ::close(in);
    return why;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(in);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  const int out = CreateFile(backup, O_WRONLY | O_EXCL);
  if (out < 0 || !KeepCopyWithin(out, st)) {
    const int why = errno;
    if (out >= 0) {
      ::close(out);
      ::unlink(backup.c_str());
    }
    ::close(in);
    return why;
  }
  int why = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      why = errno;
      break;
    }
    for (ssize_t done = 0; done < n && why == 0;) {
      const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w > 0) done += w;
      else if (w == 0) why = EIO;
      else if (errno != EINTR) why = errno;
    }
    if (why != 0) break;
  }
  // Who may read the backup is who may read the file, and no one else.
  if (why == 0 && !GiveBackupTheFilesReaders(in, out)) why = errno;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (why == 0 && (::futimens(out, times) != 0 || ::fsync(out) != 0)) why = errno;
  if (::close(out) != 0 && why == 0) why = errno;
  ::close(in);
  if (why != 0) ::unlink(backup.c_str());
  return why;
}
KX_DOOR_END

bool SameBytes(const std::string& a, const std::string& b) {
  const ReadStream x(OpenStreamToRead(a)), y(OpenStreamToRead(b));
  if (!x || !y) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  for (;;) {
    const std::size_t n = std::fread(p.data(), 1, p.size(), x.get());
    if (n != std::fread(q.data(), 1, q.size(), y.get()) || !std::equal(p.begin(), p.begin() + static_cast<long>(n), q.begin()))
      return false;
    if (n < p.size()) return std::ferror(x.get()) == 0 && std::ferror(y.get()) == 0;
  }
}

}  // namespace

int KeepBackupAs(const std::string& path, const std::string& backup) {
  // Never a second link: a save of a file of several names writes it in
  // place, and the backup would take the new bytes too.
  return CopyForBackup(path, backup);
}

bool HoldsAFileToKeep(const std::string& path) {
  // As the door sees the name: this process's own stream, a fifo or a device
  // is written in place, not replaced.
  const UserFilePlace p = PlaceOfUserFile(path);
  return p.stream < 0 && p.exists && S_ISREG(p.mode);
}

int KeepNumberedBackup(const std::string& path, const std::string& prefix, int& counter,
                       std::string& backup) {
  backup.clear();
  // A fifo, a device or a stream holds nothing to keep: reading it would take
  // what a reader waits for, or wait for a writer.
  struct stat target{};
  if (::stat(path.c_str(), &target) == 0 && !S_ISDIR(target.st_mode) && !HoldsAFileToKeep(path)) return 0;
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  for (;;) {
    char num[16];
    std::snprintf(num, sizeof num, "%03d", ++counter);
    const std::string candidate = folder + prefix + num + ".bak";
    struct stat st{};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    const int rc = KeepBackupAs(path, candidate);
    if (rc == EEXIST) continue;  // taken since it was looked at
    if (rc != 0) return rc;
    backup = candidate;
    return 0;
  }
}

SavedFileId IdOfFileSaved(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, true};
}

bool WrittenInPlace(const SavedFileId& before, const std::string& path) {
  const SavedFileId now = IdOfFileSaved(path);
  return before.known && now.known && now.dev == before.dev && now.ino == before.ino;
}

std::string BackupWhy(int errnum, const std::string& path) {
  if (errnum != EACCES && errnum != EPERM) return UserFileWhy(errnum);
  const std::string others = path.empty() || errnum != EACCES ? std::string() : OthersFolderWhy(UserFileTarget(path));
  return others.empty() ? std::string("the folder is read-only") : others;
}

bool DropBackupOf(const std::string& path, const std::string& backup) {
  struct stat a{}, b{};
  if (backup.empty() || ::stat(path.c_str(), &a) != 0 || ::lstat(backup.c_str(), &b) != 0 || !S_ISREG(b.st_mode))
    return false;
  const bool same = (a.st_dev == b.st_dev && a.st_ino == b.st_ino) || SameBytes(path, backup);
  return same && ::unlink(backup.c_str()) == 0;
}

std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < bytes) {
    // No random source: the time and the process id stand in.
    const auto t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < bytes; ++i)
      raw[i] = static_cast<char>((t >> (8 * (i % 8))) ^ (static_cast<std::uint64_t>(::getpid()) >> (i % 3)));
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : raw) {
    out += kDigits[(static_cast<unsigned char>(c) >> 4) & 15];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

const std::string& SaveTempToken() {
  static const std::string token = RandomHex(8);
  return token;
}

namespace {

constexpr std::string_view kSaveMark = ".kxsave-";
constexpr std::size_t kTokenDigits = 16;
// The longest name a Linux file system takes, and the digits of a temporary's number.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kTempNumberRoom = 4;

}  // namespace

std::string SaveTempStem(const std::string& target) {
  const auto slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // A name as long as the file system takes leaves no room for the mark: the
  // temporary takes a shorter part of it, cut where a character begins.
  const std::size_t room = kNameMax - 1 - kSaveMark.size() - kTokenDigits - 1 - kTempNumberRoom - kSaveTempTail.size();
  if (base.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return folder + "." + base + std::string(kSaveMark) + SaveTempToken() + "-";
}

namespace {

// Whether entry is ".NAME" + mark + token + "-" + a number + tail.
bool IsSaveName(const std::string& entry, std::string_view tail) {
  const std::string_view e(entry);
  if (e.size() < 2 || e[0] != '.' || e.size() <= tail.size() || e.substr(e.size() - tail.size()) != tail)
    return false;
  const std::string_view body = e.substr(0, e.size() - tail.size());
  const auto dash = body.rfind('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view n = body.substr(dash + 1);
  if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (dash < kTokenDigits + kSaveMark.size() + 2) return false;
  const std::string_view token = body.substr(dash - kTokenDigits, kTokenDigits);
  if (token.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
  // the name of the saved file is not empty: "." + NAME + mark
  return body.substr(dash - kTokenDigits - kSaveMark.size(), kSaveMark.size()) == kSaveMark;
}

// Whether entry, named as a backup, is one of a save of the file named base (any run's).
bool IsSaveBackupOf(const std::string& entry, const std::string& base) {
  const std::string stem = SaveTempStem(base);
  const std::size_t head = stem.size() - kTokenDigits - 1;
  return IsSaveBackupName(entry) && entry.compare(0, head, stem, 0, head) == 0 &&
         entry.find('-', head) == head + kTokenDigits;
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BasePart(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FullName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}

// A folder as this process knows it: its device and inode, and when it was
// made where the file system tells, so that a new folder given a removed
// one's inode is not taken for it.
using FolderId = std::tuple<dev_t, ino_t, std::int64_t, std::uint32_t>;

// What this process learnt of folders: the backups that saves written in
// place left in them, by folder (device and inode), each as entry and full
// name.
struct LeftBackups {
  std::mutex lock;
  std::map<FolderId, std::vector<std::pair<std::string, std::string>>> byFolder;
  std::set<FolderId> swept;
};

LeftBackups& Left() {
  static LeftBackups left;
  return left;
}

bool FolderKey(const std::string& folder, FolderId& key) {
  struct statx st{};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return false;
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  key = {::makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, born ? st.stx_btime.tv_sec : 0,
         born ? st.stx_btime.tv_nsec : 0};
  return true;
}

void Note(const std::string& folder, const std::string& entry, const std::string& full) {
  FolderId key;
  if (!FolderKey(folder, key)) return;
  LeftBackups& l = Left();
  const std::lock_guard<std::mutex> hold(l.lock);
  auto& list = l.byFolder[key];
  if (std::find(list.begin(), list.end(), std::make_pair(entry, full)) == list.end()) list.emplace_back(entry, full);
}

}  // namespace

bool IsSaveTempName(const std::string& entry) { return IsSaveName(entry, kSaveTempTail); }

bool IsSaveBackupName(const std::string& entry) { return IsSaveName(entry, kSaveBackupTail); }

void RemoveDeadSaveTemps(const std::string& folder) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  std::vector<std::string> backups;
  RemoveDeadTemps(dir, [&](const std::string& entry) {
    if (IsSaveBackupName(entry)) backups.push_back(entry);
    return IsSaveTempName(entry);
  });
  // A backup is named so only once it is whole; a live save holds it locked.
  for (const std::string& entry : backups) {
    const std::string path = dir + "/" + entry;
    const int fd = OpenToRead(path, ReadHow::NoFollow | ReadHow::NoWait);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      Note(dir, entry, FullName(path));
    ::close(fd);
  }
  FolderId key;
  if (!FolderKey(dir, key)) return;
  LeftBackups& l = Left();
  const std::lock_guard<std::mutex> hold(l.lock);
  l.swept.insert(key);
}

void RemoveDeadSaveTempsOnce(const std::string& folder) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  FolderId key;
  if (!FolderKey(dir, key)) return;
  {
    LeftBackups& l = Left();
    const std::lock_guard<std::mutex> hold(l.lock);
    if (l.swept.count(key)) return;
  }
  RemoveDeadSaveTemps(dir);
}

std::string LeftSaveBackupOf(const std::string& target) {
  const std::string folder = FolderPart(target), base = BasePart(target);
  FolderId key;
  if (!FolderKey(folder, key)) return {};
  LeftBackups& l = Left();
  const std::lock_guard<std::mutex> hold(l.lock);
  const auto at = l.byFolder.find(key);
  if (at == l.byFolder.end()) return {};
  auto& list = at->second;
  for (auto it = list.begin(); it != list.end();) {
    struct stat st{};
    // Put back or removed by the user since.
    if (::lstat(it->second.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      it = list.erase(it);
      continue;
    }
    if (IsSaveBackupOf(it->first, base)) return it->second;
    ++it;
  }
  return {};
}

void NoteLeftSaveBackup(const std::string& backup) {
  Note(FolderPart(backup), BasePart(backup), FullName(backup));
}

bool FileIsLocked(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return false;
  const int fd = OpenToRead(path, ReadHow::NoFollow | ReadHow::NoWait);
  if (fd >= 0) {
    // A holder's exclusive lock refuses even a shared one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }
  // Each line names a lock's file as "MAJOR:MINOR:INODE", the numbers of the
  // device in hexadecimal.
  std::string held;
  if (!ReadWholeFile("/proc/locks", held)) return true;
  std::istringstream locks(held);
  char want[64];
  std::snprintf(want, sizeof want, "%02x:%02x:%llu", static_cast<unsigned>(major(st.st_dev)),
                static_cast<unsigned>(minor(st.st_dev)), static_cast<unsigned long long>(st.st_ino));
  for (std::string word; locks >> word;)
    if (word == want) return true;
  return false;
}

}  // namespace kx
