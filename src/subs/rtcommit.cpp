#include "subs/rtcommit.h"

#include "foundations/linkedfolder.h"
#include "platform/newentry.h"
#include "platform/readfile.h"
#include "platform/stagedfile.h"
#include "platform/userfile.h"
#include "platform/sysinfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace kx {

CommitFd& CommitFd::operator=(CommitFd&& o) noexcept {
  if (this != &o) {
    Reset();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void CommitFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileStamp StampOf(const struct stat& sb) {
  FileStamp s;
  s.dev = static_cast<std::uint64_t>(sb.st_dev);
  s.ino = static_cast<std::uint64_t>(sb.st_ino);
  s.size = static_cast<std::uint64_t>(sb.st_size);
  s.mtime = sb.st_mtim.tv_sec;
  s.mtimeNs = sb.st_mtim.tv_nsec;
  s.ctime = sb.st_ctim.tv_sec;
  s.ctimeNs = sb.st_ctim.tv_nsec;
  return s;
}

namespace {

struct Known {
  FileStamp stamp;
  std::uint64_t digest = 0;
};

// A run reads few files whole: the latest 64 are enough.
std::vector<Known>& KnownDigests() {
  static std::vector<Known> known;
  return known;
}

}  // namespace

void NoteDigest(const FileStamp& stamp, std::uint64_t digest) {
  auto& known = KnownDigests();
  std::erase_if(known, [&](const Known& k) { return k.stamp.dev == stamp.dev && k.stamp.ino == stamp.ino; });
  if (known.size() >= 64) known.erase(known.begin());
  known.push_back(Known{stamp, digest});
}

bool KnownDigest(const FileStamp& stamp, std::uint64_t& digest) {
  for (const Known& k : KnownDigests())
    if (k.stamp == stamp) {
      digest = k.digest;
      return true;
    }
  return false;
}

bool DigestOfFile(int fd, std::uint64_t& size, std::uint64_t& digest) {
  struct stat before{};
  const bool stamped = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  if (!DigestOfContent(fd, size, digest)) return false;
  // Only a file that stayed as it was while it was read has this digest.
  struct stat after{};
  if (stamped && ::fstat(fd, &after) == 0 && StampOf(after) == StampOf(before) &&
      static_cast<std::uint64_t>(after.st_size) == size)
    NoteDigest(StampOf(after), digest);
  return true;
}

namespace {

// Why a copy's record of a run is not settled here: cp -a (or a restore)
// took the folder while that run worked in another.
constexpr const char* kCopiedWhy =
    "this folder is a copy (cp -a, or a restore) of another folder, the one that run worked in, taken while it was "
    "putting them in place there, or had left them so; what that run does or did there is not changed from here";

constexpr std::string_view kIntentHead = "KXCOMMIT 3\n";
constexpr std::string_view kIntentKind = "KXCOMMIT ";
constexpr std::size_t kMaxIntent = 1u << 20;
constexpr std::size_t kMaxPath = 4096;

std::string Hex(std::size_t bytes) { return RandomHex(bytes); }

const std::string& Token() {
  static const std::string token = Hex(8);
  return token;
}

std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The identity of the file open on fd, its bytes read for the digest.
bool IdOfFd(int fd, CommitFileId& id) {
  struct stat sb{};
  if (::fstat(fd, &sb) != 0) return false;
  id.ino = static_cast<std::uint64_t>(sb.st_ino);
  return DigestOfFile(fd, id.size, id.digest);
}

bool IdOfName(int dirfd, const std::string& name, CommitFileId& id) {
  CommitFd fd(OpenToReadAt(dirfd, name, ReadHow::NoFollow | ReadHow::NoWait));
  return fd.get() >= 0 && IdOfFd(fd.get(), id);
}

// A regular file of this user.
bool Mine(const struct stat& sb) { return S_ISREG(sb.st_mode) && sb.st_uid == ::geteuid(); }

// An intent to act on: this user's, which nobody else may write, under one name only.
bool Trusted(const struct stat& sb) {
  return Mine(sb) && (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0 && sb.st_nlink == 1;
}

// In a folder with the sticky bit (as /tmp) only a file's owner, the
// folder's or root may rename or delete the file.
bool StickyBars(const struct stat& folder, const struct stat& file) {
  const uid_t me = ::geteuid();
  return (folder.st_mode & S_ISVTX) != 0 && me != 0 && folder.st_uid != me && file.st_uid != me;
}

// Why this user may not rename or delete the named files of the folder shown
// ("" when it may): a folder that takes no changes from it, or the files of
// others in a folder with the sticky bit.
std::string MayNotChange(int dirfd, const std::string& shown, const std::vector<std::string>& names) {
  struct stat ds{};
  if (::faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS) != 0 || ::fstat(dirfd, &ds) != 0)
    return "This user may not change files in '" + shown + "' (" + std::strerror(errno) + ").";
  // A line a file: the text of a refusal is shown a line at a time.
  std::string others;
  for (const std::string& n : names) {
    struct stat sb{};
    if (::fstatat(dirfd, n.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !StickyBars(ds, sb) ||
        others.find("\n  '" + n + "' ") != std::string::npos)
      continue;
    others += "\n  '" + n + "' (" + UserNameOf(sb.st_uid) + ")";
  }
  if (others.empty()) return "";
  return "In '" + shown + "' (its sticky bit is set, as on /tmp) only a file's owner or the folder's owner may "
         "rename or delete it, and these files are another user's:" + others;
}

void Field(std::string& out, std::string_view s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

// A field "<length>:<bytes>" at pos.
bool TakeField(std::string_view text, std::size_t& pos, std::string& out) {
  std::size_t len = 0;
  const char* b = text.data() + pos;
  const char* e = text.data() + text.size();
  // Only the form the writer writes: no sign, no leading zero.
  if (b == e || *b < '0' || *b > '9' || (*b == '0' && e - b > 1 && b[1] != ':')) return false;
  auto [p, ec] = std::from_chars(b, e, len);
  if (ec != std::errc() || p == b || p - b > 5 || p == e || *p != ':' || len > kMaxPath) return false;
  pos += static_cast<std::size_t>(p - b) + 1;
  if (text.size() - pos < len) return false;
  out.assign(text.substr(pos, len));
  pos += len;
  return out.find('\0') == std::string::npos;
}

bool TakeNumber(std::string_view text, std::size_t& pos, std::uint64_t& n) {
  const char* b = text.data() + pos;
  const char* e = text.data() + text.size();
  if (b == e || *b < '0' || *b > '9' || (*b == '0' && e - b > 1 && b[1] >= '0' && b[1] <= '9')) return false;
  auto [p, ec] = std::from_chars(b, e, n);
  if (ec != std::errc()) return false;
  pos += static_cast<std::size_t>(p - b);
  return true;
}

bool TakeChar(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

bool TakeId(std::string_view text, std::size_t& pos, CommitFileId& id) {
  return TakeNumber(text, pos, id.ino) && TakeChar(text, pos, ' ') && TakeNumber(text, pos, id.size) &&
         TakeChar(text, pos, ' ') && TakeNumber(text, pos, id.digest);
}

void PutId(std::string& out, const CommitFileId& id) {
  out += std::to_string(id.ino) + ' ' + std::to_string(id.size) + ' ' + std::to_string(id.digest);
}

// A bare name of the run's own naming.
bool OwnName(const std::string& name, std::string_view tail) {
  std::string token;
  return name.find('/') == std::string::npos && CommitNameOf(name, tail, token);
}

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool RelativeFolder(const std::string& folder) {
  if (folder.empty() || folder[0] == '/' || folder.back() == '/') return false;
  std::size_t start = 0;
  while (start <= folder.size()) {
    const std::size_t slash = std::min(folder.find('/', start), folder.size());
    if (slash == start) return false;
    start = slash + 1;
  }
  return true;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncDir(int dirfd) { return ::fsync(dirfd) == 0 || errno == EINVAL; }

// Removes the folder's name while it still leads to the file open (and
// locked) on fd: one that another run made anew in its place stays.
void UnlinkHeld(int dirfd, const std::string& name, int fd) {
  struct stat sb{}, now{};
  if (::fstat(fd, &sb) == 0 && ::fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      now.st_dev == sb.st_dev && now.st_ino == sb.st_ino)
    ::unlinkat(dirfd, name.c_str(), 0);
}

// A name of the suite's own making: a run's temporary, backup, record or claim.
bool SuiteName(const std::string& entry) {
  std::string token;
  for (const std::string_view tail : {kCommitTempTail, kCommitBackupTail, kCommitIntentTail, kCommitClaimTail})
    if (CommitNameOf(entry, tail, token)) return true;
  return false;
}

// The names in the folder at dirfd of the file sb describes, by identity,
// each with whether the suite made it.
std::vector<std::pair<std::string, bool>> NamesOfFile(int dirfd, const struct stat& sb) {
  std::vector<std::pair<std::string, bool>> names;
  if (DIR* d = ::fdopendir(::dup(dirfd))) {
    ::rewinddir(d);  // the descriptor's offset is shared with every other reader of it
    while (dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      struct stat eb{};
      if (entry != "." && entry != ".." && ::fstatat(dirfd, entry.c_str(), &eb, AT_SYMLINK_NOFOLLOW) == 0 &&
          eb.st_dev == sb.st_dev && eb.st_ino == sb.st_ino)
        names.emplace_back(entry, SuiteName(entry));
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Mark(int fd, char state) {
  return ::pwrite(fd, &state, 1, static_cast<off_t>(kIntentStateAt)) == 1 && ::fsync(fd) == 0;
}

// Reads at most kMaxIntent + 1 bytes from the start: false on a read error.
bool ReadText(int fd, std::string& text) {
  text.clear();
  char buf[8192];
  off_t at = 0;
  while (text.size() <= kMaxIntent) {
    const ssize_t got = ::pread(fd, buf, sizeof buf, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    at += got;
  }
  return true;
}

// What a name of the folder holds, next to a recorded file. The run that
// commits knows its own files by inode and size; a later run goes by their
// bytes, so that neither a touch nor a copy of the same bytes misleads it.
enum class Holds { Nothing, That, Other };

Holds Look(int dirfd, const std::string& name, const CommitFileId& id, bool byBytes) {
  struct stat sb{};
  if (::fstatat(dirfd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Holds::Nothing : Holds::Other;
  // Whose the file is says nothing of what it holds: in a shared folder the
  // file a run replaces is often a teammate's.
  if (!S_ISREG(sb.st_mode) || static_cast<std::uint64_t>(sb.st_size) != id.size) return Holds::Other;
  if (!byBytes) return static_cast<std::uint64_t>(sb.st_ino) == id.ino ? Holds::That : Holds::Other;
  CommitFileId now;
  return IdOfName(dirfd, name, now) && now.size == id.size && now.digest == id.digest ? Holds::That : Holds::Other;
}

// What one step's files hold now, and what puts the folder back as it was
// before the step, by hand (commands for a shell in the folder) or by the
// recovery itself (undoable); and what finishes the step as the run would
// have (forward).
struct StepState {
  Holds final = Holds::Nothing;  // That: the dead run's new file
  bool finalIsOld = false;       // final still holds the file it replaced
  bool linked = false;           // final and backup are two names of one file
  Holds backup = Holds::Nothing;
  bool changed = false;          // the backup is the old file, changed since the run read it
  Holds temp = Holds::Nothing;
  std::string says;
  std::vector<std::string> commands;
  std::vector<std::string> touches;  // the names the commands rename or delete
  std::vector<std::string> forward;  // commands that finish the step
  std::vector<std::string> forwardTouches;
  bool forwardable = true;
  std::vector<std::string> letGo;    // what a made commit no longer keeps
  bool undoable = true;
  // The name whose file holds final's place once the commands have put the
  // folder back: "" for none.
  std::string undone;
  std::string name;  // final
};

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool SameBytes(const CommitFileId& a, const CommitFileId& b) { return a.size == b.size && a.digest == b.digest; }

// The bytes of the folder's file from over those of its file to, in place,
// through the save door's one writer. Where mark is given, to bears it while
// its bytes are half old, half new, so that every writer of it (through any
// name, appends too) sees a commit stopped there; why then tells a mark that
// could not be kept.
KX_DOOR_FUNCTION("the commit's in-place write of a teammate's file, and its roll-back")
bool CopyOverAt(int dirfd, const std::string& from, const std::string& to, const InPlaceMark* mark = nullptr,
                std::string* why = nullptr) {
  CommitFd in(OpenToReadAt(dirfd, from, ReadHow::NoFollow | ReadHow::NoWait));
  if (in.get() < 0) return false;
  CommitFd out(::openat(dirfd, to.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat sb{};
  if (out.get() < 0 || ::fstat(out.get(), &sb) != 0) return false;
  if (!S_ISREG(sb.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (mark == nullptr) return CopyWholeOver(in.get(), out.get());
  bool begun = false;
  std::string unmarked;
  if (WriteOverInPlace(dirfd, to, out.get(), in.get(), *mark, unmarked, begun)) return true;
  if (!begun) {
    if (why != nullptr) *why = unmarked;
    errno = ENOTSUP;
  }
  return false;
}
KX_DOOR_END

// A step written in place: final stays the same file throughout, its older
// bytes in the backup (a copy, made before final was touched), its new ones
// in temp. Known by bytes alone: the file's inode says nothing of them.
StepState InspectInPlace(int dirfd, const IntentStep& s, bool committed) {
  StepState st;
  st.name = s.final;
  const std::string f = "'" + s.final + "'", b = "'" + s.backup + "'";
  const auto rm = [](std::vector<std::string>& cmds, std::vector<std::string>& touched, const std::string& n) {
    cmds.push_back("rm -f -- " + Quoted(n));
    touched.push_back(n);
  };
  // cp writes over the file there, which keeps its owner, group and mode.
  const auto copyOver = [](std::vector<std::string>& cmds, const std::string& from, const std::string& to) {
    cmds.push_back("cp -- " + Quoted(from) + " " + Quoted(to));
  };
  st.final = Look(dirfd, s.final, s.made, true);
  st.finalIsOld = Look(dirfd, s.final, s.old, true) == Holds::That;
  st.backup = Look(dirfd, s.backup, s.old, true);
  st.temp = Look(dirfd, s.temp, s.made, true);
  struct stat sb{};
  const bool backupThere = ::fstatat(dirfd, s.backup.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
  const off_t backupSize = backupThere ? sb.st_size : 0;
  const bool finalThere = ::fstatat(dirfd, s.final.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
  // Begun and not made: the file is the killed run's to put back only while
  // it holds just what that run left, as the mark the run put on it says. An
  // owner may have mended it since, or taken the mark off to keep it.
  StoppedInPlace left;
  if (!st.finalIsOld && st.backup == Holds::That && finalThere && !committed)
    left = LookAtStoppedInPlace(dirfd, s.final, InPlaceMark{s.backup, s.old.size, s.old.digest, s.made.size,
                                                            s.made.digest},
                                st.temp == Holds::That ? s.temp : std::string());
  if (st.finalIsOld) {
    // Not yet written (or written with the bytes it had): what the run made
    // beside it goes, a backup cut short too, as it is no file of the user's.
    st.final = Holds::Other;
    st.says = f + " is as it was before the killed run";
    if (backupThere) rm(st.commands, st.touches, s.backup);
    if (st.temp == Holds::That) {
      copyOver(st.forward, s.temp, s.final);
    } else if (!SameBytes(s.made, s.old)) {
      st.forwardable = false;
    }
  } else if (st.backup == Holds::That && finalThere && !committed && !left.asLeft) {
    st.final = Holds::Other;
    st.says = f + " is no longer as the killed run left it when it stopped writing it in place (" +
              (left.marked ? "it has been changed since" : "the mark that run put on it has been taken off") +
              "), so the bytes it had before that run, kept in " + b + ", are not put back over it unasked; to keep " +
              "the file as it is, " + (left.marked ? "take that run's mark off it: " + left.unmarkSaid : "leave it") +
              "; or, to take the bytes it had instead, copy them over it: cp -- " + Quoted(s.backup) + " " +
              Quoted(s.final);
    if (left.marked) st.commands.push_back(left.unmark);
    st.undoable = false;
    st.forwardable = false;
  } else if (st.backup == Holds::That && finalThere && (!committed || st.final == Holds::That)) {
    st.says = f + (st.final == Holds::That ? " holds the killed run's new bytes, written into it in place"
                                           : " was being written in place by the killed run, which it stopped half way") +
              "; the bytes it had are kept in " + b;
    copyOver(st.commands, s.backup, s.final);
    rm(st.commands, st.touches, s.backup);
    if (st.final != Holds::That && st.temp == Holds::That) copyOver(st.forward, s.temp, s.final);
    else if (st.final != Holds::That) st.forwardable = false;
  } else if (st.final == Holds::That && committed) {
    st.says = f + " holds the killed run's new bytes; the bytes it had have gone, as they were to go";
    st.undoable = false;
  } else {
    st.says = f + (finalThere ? " holds neither the killed run's new bytes nor the ones it had"
                              : " is no longer there") +
              (st.backup == Holds::That ? "; the bytes it had are kept in " + b + ", and stay there"
                                        : ", and the copy of the bytes it had, " + b +
                                              (!backupThere ? ", is not there"
                                               : static_cast<std::uint64_t>(backupSize) < s.old.size
                                                   ? ", is shorter than those bytes: most likely the run was killed "
                                                     "while it made that copy"
                                                   : ", has been changed since"));
    st.undoable = false;
    st.forwardable = st.final == Holds::That;
  }
  if (st.temp == Holds::That) rm(st.commands, st.touches, s.temp);
  if (backupThere && (st.backup == Holds::That || st.finalIsOld)) {
    rm(st.forward, st.forwardTouches, s.backup);
    st.letGo.push_back(s.backup);
  }
  if (st.temp == Holds::That) {
    rm(st.forward, st.forwardTouches, s.temp);
    st.letGo.push_back(s.temp);
  }
  if (finalThere) st.undone = s.final;
  return st;
}

// Puts back what a step written in place changed, as InspectInPlace found it
// undoable: false (and errno) at the first change that fails.
bool UndoInPlace(int dirfd, const IntentStep& s, const StepState& st) {
  bool ok = true;
  if (!st.finalIsOld && st.backup == Holds::That) ok = CopyOverAt(dirfd, s.backup, s.final);
  // The file holds what it had: no writer need be stopped by it now.
  if (ok) ok = TakeOffInPlaceMark(dirfd, s.final, s.backup);
  struct stat sb{};
  if (ok && ::fstatat(dirfd, s.backup.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0)
    ok = ::unlinkat(dirfd, s.backup.c_str(), 0) == 0;
  if (ok && st.temp == Holds::That) ok = ::unlinkat(dirfd, s.temp.c_str(), 0) == 0;
  return ok;
}

// committed: the run had put every result in place, and was letting the
// old files go.
StepState Inspect(int dirfd, const IntentStep& s, bool byBytes, bool committed = false) {
  if (s.inPlace) return InspectInPlace(dirfd, s, committed);
  StepState st;
  st.name = s.final;
  const std::string f = "'" + s.final + "'", b = "'" + s.backup + "'";
  const auto rm = [](std::vector<std::string>& cmds, std::vector<std::string>& touched, const std::string& n) {
    cmds.push_back("rm -f -- " + Quoted(n));
    touched.push_back(n);
  };
  const auto mv = [](std::vector<std::string>& cmds, std::vector<std::string>& touched, const std::string& from,
                     const std::string& to, bool force) {
    cmds.push_back(std::string(force ? "mv -f -- " : "mv -- ") + Quoted(from) + " " + Quoted(to));
    touched.push_back(from);
    touched.push_back(to);
  };
  if (!s.temp.empty()) {
    st.final = Look(dirfd, s.final, s.made, byBytes);
    st.temp = Look(dirfd, s.temp, s.made, byBytes);
  } else {
    struct stat sb{};
    st.final = ::fstatat(dirfd, s.final.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 ? Holds::Other : Holds::Nothing;
  }
  if (!s.backup.empty()) {
    st.backup = Look(dirfd, s.backup, s.old, byBytes);
    struct stat fb{}, bb{};
    const bool backupThere = ::fstatat(dirfd, s.backup.c_str(), &bb, AT_SYMLINK_NOFOLLOW) == 0;
    st.linked = backupThere && ::fstatat(dirfd, s.final.c_str(), &fb, AT_SYMLINK_NOFOLLOW) == 0 &&
                fb.st_dev == bb.st_dev && fb.st_ino == bb.st_ino;
    // Killed after the backup's link and before the rename: the name on the
    // backup's file is the old file, whatever it holds now; renaming the one
    // link onto the other would do nothing.
    if (st.linked) {
      st.final = Holds::Other;
      st.finalIsOld = true;
    } else if (st.final == Holds::That && !s.temp.empty() && SameBytes(s.made, s.old)) {
      // A new file with the old one's bytes: in its place, nothing changed.
      st.final = Holds::Other;
      st.finalIsOld = true;
    } else if (st.final == Holds::Other) {
      st.finalIsOld = Look(dirfd, s.final, s.old, byBytes) == Holds::That;
    }
    // The very file the run kept aside, with other bytes: another program
    // wrote to it (through a mapping, or a name of its own) after the run
    // read it. A file of another inode at the backup's name is not the run's.
    st.changed = !st.linked && st.backup == Holds::Other && backupThere && S_ISREG(bb.st_mode) &&
                 static_cast<std::uint64_t>(bb.st_ino) == s.old.ino;
  }
  const std::string changedSince =
      " has been changed since the killed run read it (another program wrote to it while that run was putting its "
      "results in place)";
  if (st.final == Holds::That) {
    if (s.backup.empty()) {
      st.says = f + " is the killed run's new file (there was none before)";
      rm(st.commands, st.touches, s.final);
    } else if (st.backup == Holds::That) {
      st.says = f + " is the killed run's new file; the file it replaced is kept as " + b;
      mv(st.commands, st.touches, s.backup, s.final, true);
    } else if (st.changed) {
      st.says = f + " is the killed run's new file, and the file it replaced, kept as " + b + "," + changedSince;
      mv(st.commands, st.touches, s.backup, s.final, true);
      st.undoable = false;
    } else if (committed && st.backup == Holds::Nothing) {
      st.says = f + " is the killed run's new file; the file it replaced has gone, as it was to go";
      st.undoable = false;
    } else {
      st.says = f + " is the killed run's new file, and the file it replaced, kept as " + b +
                (st.backup == Holds::Nothing ? ", is no longer there" : ", has been changed since");
      st.undoable = false;
    }
  } else if (st.finalIsOld) {
    st.says = f + " is as it was before the killed run";
    if (st.linked || st.backup == Holds::That) {
      st.says += "; " + b + " is a second " + (st.linked ? "name" : "copy") + " of it";
      rm(st.commands, st.touches, s.backup);
    } else if (st.changed) {
      st.says += ", and the file it was, kept as " + b + "," + changedSince;
      mv(st.commands, st.touches, s.backup, s.final, true);
      st.undoable = false;
    }
  } else if (st.final == Holds::Nothing) {
    if (st.backup == Holds::That) {
      st.says = f + " is not there; the file it was is kept as " + b;
      mv(st.commands, st.touches, s.backup, s.final, false);
    } else if (s.backup.empty()) {
      st.says = f + " is not there, as before the killed run";
    } else if (committed && s.temp.empty() && st.backup == Holds::Nothing) {
      st.says = f + " is not there: the killed run deleted it";
      st.undoable = false;
    } else if (st.changed) {
      st.says = f + " is not there, and the file it was, kept as " + b + "," + changedSince;
      mv(st.commands, st.touches, s.backup, s.final, false);
      st.undoable = false;
    } else {
      st.says = f + " is not there, and the file it was, kept as " + b +
                (st.backup == Holds::Nothing ? ", is no longer there" : ", has been changed since");
      st.undoable = false;
    }
  } else {
    // Neither the dead run's file nor the one it replaced: changed since, or
    // another run's result. It stays; the old file is not put over it unasked,
    // nor dropped: it may be the only copy of what the user had.
    st.says = f + " holds a file that is neither the killed run's new file nor the one it replaced";
    if (st.backup == Holds::That || st.changed)
      st.says += "; the one it replaced is kept as " + b + ", and stays there (the lines below keep " + f +
                 " as it is; to have the old file back instead, type mv -f -- " + Quoted(s.backup) + " " +
                 Quoted(s.final) + "; or delete " + b + " once it is no longer wanted)";
    st.undoable = st.backup != Holds::That && !st.changed;
  }
  if (st.temp == Holds::That) rm(st.commands, st.touches, s.temp);
  // Finishing the step: its new file in place, the old one let go (a
  // changed one too, as the run not killed would have).
  bool moved = false;
  if (!s.temp.empty()) {
    if (st.temp == Holds::That && (st.final == Holds::Nothing || st.finalIsOld)) {
      mv(st.forward, st.forwardTouches, s.temp, s.final, true);
      moved = true;
    } else if (st.final != Holds::That && !(st.finalIsOld && SameBytes(s.made, s.old))) {
      st.forwardable = false;
    }
  } else if (st.final != Holds::Nothing) {
    if (st.finalIsOld && !st.linked) rm(st.forward, st.forwardTouches, s.final);
    else if (!st.linked) st.forwardable = false;
  }
  const bool ownBackup = st.backup == Holds::That || st.changed || st.linked;
  if (ownBackup && !(st.linked && s.temp.empty())) rm(st.forward, st.forwardTouches, s.backup);
  else if (st.backup == Holds::Other) st.forwardable = false;
  if (st.temp == Holds::That && !moved) rm(st.forward, st.forwardTouches, s.temp);
  if (ownBackup) st.letGo.push_back(s.backup);
  if (st.temp == Holds::That) st.letGo.push_back(s.temp);
  const bool fromBackup = std::find(st.touches.begin(), st.touches.end(), s.backup) != st.touches.end() &&
                          std::find(st.commands.begin(), st.commands.end(), "rm -f -- " + Quoted(s.backup)) ==
                              st.commands.end();
  if (fromBackup) st.undone = s.backup;
  else if (!(st.final == Holds::That && s.backup.empty()) && st.final != Holds::Nothing) st.undone = s.final;
  return st;
}

// Puts back what one step changed, as Inspect found it undoable: false (and
// errno) at the first change that fails.
KX_DOOR_FUNCTION("the commit's roll-back after a kill")
bool Undo(int dirfd, const IntentStep& s, const StepState& st) {
  if (s.inPlace) return UndoInPlace(dirfd, s, st);
  bool ok = true;
  if (st.final == Holds::That) {
    if (s.backup.empty()) ok = ::unlinkat(dirfd, s.final.c_str(), 0) == 0;
    else ok = ::renameat(dirfd, s.backup.c_str(), dirfd, s.final.c_str()) == 0;
  } else if (st.backup == Holds::That || st.linked) {
    if (st.final == Holds::Nothing) ok = ::renameat(dirfd, s.backup.c_str(), dirfd, s.final.c_str()) == 0;
    else if (st.finalIsOld) ok = ::unlinkat(dirfd, s.backup.c_str(), 0) == 0;
  }
  if (ok && st.temp == Holds::That) ok = ::unlinkat(dirfd, s.temp.c_str(), 0) == 0;
  return ok;
}
KX_DOOR_END

// The live commit's own undo: its files are the ones it holds.
void UndoOwn(int dirfd, const IntentStep& s) {
  const StepState st = Inspect(dirfd, s, false);
  if (s.inPlace) {
    if (st.undoable) UndoInPlace(dirfd, s, st);
    return;
  }
  if (st.undoable || st.final == Holds::That) Undo(dirfd, s, st);
  // Replaced meanwhile by another run's commit: the old file is no longer wanted.
  else if (st.final == Holds::Other && st.backup == Holds::That) ::unlinkat(dirfd, s.backup.c_str(), 0);
}

// Lets go what a made commit keeps no longer: false when a file stays. The
// old file goes whatever it holds now (the commit has replaced it, changes
// and all), so long as it is the very file the run kept aside; the live
// commit knows it by its inode, a later run by its bytes too.
bool Finish(int dirfd, const IntentStep& s, bool byBytes) {
  // A backup of a step written in place is a copy: known by its bytes alone.
  // Its file, whole with the new bytes, stops no writer any more.
  if (s.inPlace) byBytes = true;
  bool ok = !s.inPlace || TakeOffInPlaceMark(dirfd, s.final, s.backup);
  struct stat bb{};
  if (!s.backup.empty() && ::fstatat(dirfd, s.backup.c_str(), &bb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(bb.st_mode) &&
      ((!s.inPlace && static_cast<std::uint64_t>(bb.st_ino) == s.old.ino) ||
       (byBytes && Look(dirfd, s.backup, s.old, true) == Holds::That)))
    ok = ::unlinkat(dirfd, s.backup.c_str(), 0) == 0;
  if (!s.temp.empty() && Look(dirfd, s.temp, s.made, byBytes) == Holds::That)
    ok = ::unlinkat(dirfd, s.temp.c_str(), 0) == 0 && ok;
  return ok;
}

// Another copy of the intent, where the intent says it is. Gone: another
// folder stands at its place (made anew, as a reboot empties a temporary
// file system), so that nothing of the run is left there; lost: nothing is
// there (removed, or moved away with what it holds); unreachable: something
// stands in the way (a symbolic link, no permission). Of a lost or
// unreachable folder nothing can be said.
struct Peer {
  enum { Gone, Lost, Unreachable, Untrusted, Missing, CutShort, Present } kind = Gone;
  char state = 'P';
  int err = 0;  // why it cannot be reached
  CommitFd dir, fd;
  CommitIntent in;
  std::string where, name;
};

KX_DOOR_FUNCTION("the commit's intent files, locked while read")
Peer ReadPeer(int dirfd, const IntentCopy& c, const std::string& id) {
  Peer p;
  p.where = c.folder;
  p.name = c.name;
  CommitFd cur(OpenToReadAt(dirfd, ".", ReadHow::Folder));
  std::size_t start = 0;
  while (cur.get() >= 0 && start < c.folder.size()) {
    const std::size_t slash = std::min(c.folder.find('/', start), c.folder.size());
    const std::string part = c.folder.substr(start, slash - start);
    start = slash + 1;
    if (part == ".") continue;
    CommitFd next(OpenToReadAt(cur.get(), part, ReadHow::Folder | ReadHow::NoFollow));
    if (next.get() < 0) {
      p.err = errno;
      p.kind = errno == ENOENT ? Peer::Lost : Peer::Unreachable;
      return p;
    }
    cur = std::move(next);
  }
  struct stat ds{};
  if (cur.get() < 0 || ::fstat(cur.get(), &ds) != 0) {
    p.err = errno;
    p.kind = Peer::Unreachable;
    return p;
  }
  if (static_cast<std::uint64_t>(ds.st_dev) != c.dev || static_cast<std::uint64_t>(ds.st_ino) != c.ino) return p;
  p.dir = std::move(cur);
  CommitFd fd(::openat(p.dir.get(), c.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat sb{};
  if (fd.get() < 0) {
    p.kind = errno == ENOENT ? Peer::Missing : Peer::Untrusted;
    return p;
  }
  std::string text;
  if (::fstat(fd.get(), &sb) != 0 || !Trusted(sb) || !ReadText(fd.get(), text)) {
    p.kind = Peer::Untrusted;
    return p;
  }
  if (!ParseCommitIntent(text, p.in)) {
    // Cut short as it was written: every copy is whole before the first
    // change, so nothing was changed there, unless old files of its run were
    // kept aside. The run in that folder settles it by its own rule.
    p.kind = Peer::CutShort;
    std::string token, other;
    CommitNameOf(c.name, kCommitIntentTail, token);
    if (DIR* d = ::fdopendir(::dup(p.dir.get()))) {
      while (dirent* e = ::readdir(d))
        if (CommitNameOf(e->d_name, kCommitBackupTail, other) && other == token) p.kind = Peer::Untrusted;
      ::closedir(d);
    }
    return p;
  }
  if (p.in.id != id) {
    p.kind = Peer::Untrusted;
    return p;
  }
  p.kind = Peer::Present;
  p.state = p.in.state;
  p.fd = std::move(fd);
  return p;
}
KX_DOOR_END

// The folder as a shell reaches it.
std::string Absolute(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::canonical(folder, ec);
  return ec ? folder : p.string();
}

// Another user's file this run was to replace or delete in a folder with the
// sticky bit, where only its owner may: who may do what, so that either
// member can go on.
std::string StickyRefusal(uid_t owner, bool deleted, const std::string& name) {
  const std::string who = UserNameOf(owner);
  // The step may read the file before it deletes it: its bytes go on in a
  // copy of this user's, which only then takes its name.
  const std::filesystem::path at(name);
  const std::string mine = Quoted((at.parent_path() / ("." + at.filename().string() + ".kxmine~")).string());
  if (deleted)
    return "another user's file (" + who + "), in a folder whose sticky bit is set (as on /tmp), where only its "
           "owner may delete it, and this step deletes it: " + who + " may run this step; or, for this user to "
           "run it, this user copies the file (cp -p -- " + Quoted(name) + " " + mine + "), " + who +
           " deletes the file (rm -- " + Quoted(name) + "), and this user puts the copy in its place (mv -- " + mine +
           " " + Quoted(name) + ") and runs the step";
  return "another user's file (" + who + "), in a folder whose sticky bit is set (as on /tmp), where only its "
         "owner may replace it: " + who + " may run this step, or let this user write the file (chmod g+w), "
         "after which this user may run the step";
}

// Why an intent cannot be settled, and what puts things right.
struct Refusal {
  std::string why;
  // The folder was copied with hard links from the one the run worked in,
  // while it put its results in place there: that run was never killed.
  bool copiedMidRun = false;
  bool unsure = false;  // the record proves nothing: the files are to be checked before typing
  std::string note;     // lines said after what each file holds
  std::string advice;   // said before the commands
  // What the commands are for ("": none are given).
  std::string ask = "To put the folder back as it was before that run, type these commands, then run again:";
  bool letGo = false;   // the commit was made: the commands let go the old files, and undo nothing
  bool forward = false;  // the commands finish the killed run's commit, as it would have
  // The intent is another user's, who settles it by running again here: it
  // would be theirs alone, made in this folder, and settled as it stands.
  bool ownerSettles = false;
  // The folder is a copy made with hard links (or has been copied so): its
  // files are also another folder's, which a run here would change too.
  bool linked = false;
};

// The commit was made (every result was in place): the commands finish it,
// removing only what the run was letting go, never putting back an old file
// over a result it kept. When this folder does not hold its results as it
// left them, no commands are given.
void Made(Refusal& r, const std::vector<StepState>& states) {
  const bool finishable =
      std::all_of(states.begin(), states.end(), [](const StepState& st) { return st.forwardable; });
  // A copy taken while that run worked holds its files as they were at that
  // moment, not as the run's record now says.
  if (finishable && r.copiedMidRun) {
    r.forward = true;
    r.ask = "To put that run's results in place here as well, as it did in the folder this one was copied from, "
            "type these commands:";
    return;
  }
  if (finishable) {
    r.forward = true;
    r.ask = "To finish putting the killed run's results in place, as a run that was not killed would have (they "
            "were all in place already: only what it was letting go goes), type these commands:";
    return;
  }
  r.ask.clear();
  if (r.copiedMidRun) {
    r.advice += (r.advice.empty() ? "" : " ") +
                std::string("This folder no longer holds that run's files as the copy took them. Copy the folder "
                            "it was copied from again (cp -a), and run there.");
    return;
  }
  r.advice += (r.advice.empty() ? "" : " ") +
              std::string("Its results were all in place when it was killed, but this folder no longer holds all "
                          "of them as it left them; the files they replaced are not put back over them. Put its "
                          "new files back as it left them (from the folder this one was copied from), then run "
                          "again.");
}

Refusal Because(std::string why) {
  Refusal r;
  r.why = std::move(why);
  return r;
}

// Why an intent cannot be settled, what each file of it holds, and the
// commands that put things right. They are given only when this user may
// carry them out, so that typed as written they work; else it says who may.
std::string ByHand(int dirfd, const std::string& folder, const std::string& name, uid_t owner,
                   const std::vector<StepState>& states, Refusal r) {
  const std::string abs = Absolute(folder);
  std::vector<std::string> commands, names{name};
  for (const StepState& st : states) {
    if (r.letGo) {
      for (const std::string& n : st.letGo) commands.push_back("rm -f -- " + Quoted(n));
      names.insert(names.end(), st.letGo.begin(), st.letGo.end());
    } else if (r.forward) {
      commands.insert(commands.end(), st.forward.begin(), st.forward.end());
      names.insert(names.end(), st.forwardTouches.begin(), st.forwardTouches.end());
    } else {
      commands.insert(commands.end(), st.commands.begin(), st.commands.end());
      names.insert(names.end(), st.touches.begin(), st.touches.end());
    }
  }
  const uid_t me = ::geteuid();
  const std::string who = "The user whose run it was (" + UserNameOf(owner) + ")";
  const std::string owners = owner == me ? std::string("Once this user may change them, run again.")
                             : r.ownerSettles ? who + " can settle it by running again in this folder."
                                              : who + " is told what to do when that user runs again in this folder.";
  // Put back, a file of another user at a name of the killed run's that
  // this user may not write: the run again that would go on from there (the
  // same step) could not write it. Commands that finish the killed run leave
  // its step done.
  std::string others;
  if (me != 0 && !r.letGo && !r.forward)
    for (const StepState& st : states) {
      const std::string& at = st.undone;
      struct stat sb{};
      if (!at.empty() && ::fstatat(dirfd, at.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sb.st_uid != me &&
          ::faccessat(dirfd, at.c_str(), W_OK, AT_EACCESS) != 0)
        others += "\n  '" + st.name + "' (" + UserNameOf(sb.st_uid) + ")";
    }
  if (!r.ask.empty()) {
    if (const std::string barred = MayNotChange(dirfd, abs, names); !barred.empty()) {
      r.note += (r.note.empty() ? "" : "\n") + barred;
      r.advice += (r.advice.empty() ? "" : " ") + owners;
      r.ask.clear();
    } else if (!others.empty()) {
      r.note += (r.note.empty() ? "" : "\n") +
                std::string("Once settled, these would be another user's files, which this user may not write:") +
                others;
      r.advice += (r.advice.empty() ? "" : " ") + owners;
      r.ask.clear();
    } else if (r.unsure) {
      r.why += "; check that the files below are yours before typing the commands";
      if (owner != me && r.ownerSettles)
        r.advice += (r.advice.empty() ? "" : " ") + who + " can settle it by running again in this folder; so can the "
                    "commands below.";
    }
  }
  // A linked copy: the results the run writes again get files of their own
  // here, so that neither the run nor these commands touch the other
  // folder's, and the next run is not stopped by their second names.
  if (r.linked && !r.ask.empty()) {
    std::vector<std::string> split;
    for (const StepState& st : states) {
      // Each result that is there once the commands above are done.
      const std::string q = Quoted(st.name);
      const auto last = [&](const std::string& c) { return c.size() > q.size() && c.ends_with(" " + q); };
      const bool removed = std::find(commands.begin(), commands.end(), "rm -f -- " + q) != commands.end();
      const bool movedTo = std::any_of(commands.begin(), commands.end(),
                                       [&](const std::string& c) { return c.rfind("mv ", 0) == 0 && last(c); });
      struct stat sb{};
      const bool there = ::fstatat(dirfd, st.name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(sb.st_mode);
      if (st.name.empty() || removed || !(there || movedTo)) continue;
      const std::string own = Quoted("." + st.name + ".kxown~");
      split.push_back("cp -p -- " + q + " " + own + " && mv -f -- " + own + " " + q);
    }
    if (!split.empty()) {
      r.note += (r.note.empty() ? "" : "\n") +
                std::string("This folder's files are also those of the folder it was copied from with hard links "
                            "(cp -al, as snapshot tools make them), which a run here would change too. A copy made "
                            "with cp -a is a separate one; or the lines below give this folder's results files of "
                            "their own.");
      commands.insert(commands.end(), split.begin(), split.end());
    }
  }
  std::string out = (r.copiedMidRun ? std::string(kCopiedMidRunLead) + " left them unfinished in '"
                                    : std::string("A run killed while it put its results in place left them unfinished in '")) +
                    abs + "' (its record of them: '" + name + "'), and they cannot be settled with certainty: " + r.why +
                    ".\nNothing has been changed, and nothing is computed until this is put right. In that folder:\n";
  std::string said;
  for (const StepState& st : states)
    if (!st.says.empty()) said += "  " + st.says + ".\n";
  if (!r.note.empty()) said += r.note + "\n";
  if (!r.advice.empty()) said += r.advice + "\n";
  if (!r.ask.empty()) said += r.ask + "\n";
  // A run the copy was taken from the midst of was never killed: it is that run.
  for (std::size_t at = 0; r.copiedMidRun && (at = said.find("the killed run", at)) != std::string::npos;)
    said.replace(at, 14, "that run");
  out += said;
  if (r.ask.empty()) return out;
  out += "  cd -- " + Quoted(abs) + "\n";
  for (const std::string& c : commands) out += "  " + c + "\n";
  out += "  rm -f -- " + Quoted(name) + "\n";
  return out;
}

}  // namespace

CommitFileId FileIdOf(const std::string& path) {
  CommitFileId id;
  if (!IdOfName(AT_FDCWD, path, id)) return {};
  return id;
}

std::string CommitStem(const std::string& folder) {
  return (folder.empty() ? std::string(".") : folder) + "/.kx" + Token() + "-";
}

bool CommitNameOf(std::string_view entry, std::string_view tail, std::string& token) {
  if (entry.size() <= 3 + tail.size() || entry.substr(0, 3) != ".kx" ||
      entry.substr(entry.size() - tail.size()) != tail)
    return false;
  const std::string_view body = entry.substr(3, entry.size() - 3 - tail.size());
  const std::size_t dash = body.find('-');
  if (dash != 16 || dash + 1 >= body.size() ||
      body.size() - dash - 1 > 9)
    return false;
  const std::string_view t = body.substr(0, dash), n = body.substr(dash + 1);
  if (t.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
      n.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  token.assign(t);
  return true;
}

std::string FormatCommitIntent(const CommitIntent& intent) {
  std::string out(kIntentHead);
  out += "S ";
  out += intent.state;
  out += "\nI " + intent.id + "\n";
  for (const IntentCopy& c : intent.copies) {
    out += "C ";
    Field(out, c.folder);
    out += ' ' + std::to_string(c.dev) + ' ' + std::to_string(c.ino) + ' ';
    Field(out, c.name);
    out += '\n';
  }
  for (const IntentStep& s : intent.steps) {
    if (s.temp.empty()) {
      out += "D ";
    } else {
      out += s.inPlace ? "W " : "R ";
      Field(out, s.temp);
      out += ' ';
    }
    Field(out, s.final);
    out += ' ';
    Field(out, s.backup);
    if (!s.temp.empty()) {
      out += ' ';
      PutId(out, s.made);
    }
    if (!s.backup.empty()) {
      out += ' ';
      PutId(out, s.old);
    }
    out += '\n';
  }
  out += "END\n";
  return out;
}

bool ParseCommitIntent(std::string_view text, CommitIntent& intent) {
  intent = CommitIntent{};
  if (text.size() > kMaxIntent || text.substr(0, kIntentHead.size()) != kIntentHead) return false;
  std::size_t pos = kIntentHead.size();
  if (!TakeChar(text, pos, 'S') || !TakeChar(text, pos, ' ') || pos >= text.size()) return false;
  intent.state = text[pos++];
  if ((intent.state != 'P' && intent.state != 'C') || !TakeChar(text, pos, '\n')) return false;
  if (!TakeChar(text, pos, 'I') || !TakeChar(text, pos, ' ') || text.size() - pos < 33) return false;
  intent.id.assign(text.substr(pos, 32));
  pos += 32;
  if (intent.id.find_first_not_of("0123456789abcdef") != std::string::npos || !TakeChar(text, pos, '\n'))
    return false;
  while (pos < text.size()) {
    if (text.substr(pos) == "END\n") {
      const auto own = std::count_if(intent.copies.begin(), intent.copies.end(),
                                     [](const IntentCopy& c) { return c.folder == "."; });
      return own == 1 && !intent.steps.empty();
    }
    const char kind = text[pos++];
    if (!TakeChar(text, pos, ' ')) return false;
    if (kind == 'C') {
      IntentCopy c;
      if (!TakeField(text, pos, c.folder) || !TakeChar(text, pos, ' ') || !TakeNumber(text, pos, c.dev) ||
          !TakeChar(text, pos, ' ') || !TakeNumber(text, pos, c.ino) || !TakeChar(text, pos, ' ') ||
          !TakeField(text, pos, c.name) || !TakeChar(text, pos, '\n'))
        return false;
      if (!intent.steps.empty() || !RelativeFolder(c.folder) || !OwnName(c.name, kCommitIntentTail)) return false;
      intent.copies.push_back(std::move(c));
    } else if (kind == 'R' || kind == 'W' || kind == 'D') {
      IntentStep s;
      s.inPlace = kind == 'W';
      const bool made = kind != 'D';  // a temp takes final's place, or writes it
      if (made && (!TakeField(text, pos, s.temp) || !TakeChar(text, pos, ' '))) return false;
      if (!TakeField(text, pos, s.final) || !TakeChar(text, pos, ' ') || !TakeField(text, pos, s.backup))
        return false;
      if (made && (!TakeChar(text, pos, ' ') || !TakeId(text, pos, s.made))) return false;
      if (!s.backup.empty() && (!TakeChar(text, pos, ' ') || !TakeId(text, pos, s.old))) return false;
      if (!TakeChar(text, pos, '\n') || !PlainName(s.final)) return false;
      if (made && !OwnName(s.temp, kCommitTempTail)) return false;
      if (!s.backup.empty() && !OwnName(s.backup, kCommitBackupTail)) return false;
      if ((kind == 'D' || s.inPlace) && s.backup.empty()) return false;
      if (intent.copies.empty()) return false;
      intent.steps.push_back(std::move(s));
    } else {
      return false;
    }
  }
  return false;
}

KX_DOOR_FUNCTION("the console programs' commit: every staged file in place, or none")
int CommitTogether(std::vector<CommitStep> steps, std::string* notBack, std::string* why) {
  if (notBack) notBack->clear();
  if (why) why->clear();
  // Why the commit is not made, by the file it failed on.
  const auto failedOn = [&](const std::string& path, const std::string& reason) {
    if (why && why->empty()) *why = "'" + Absolute(FolderOf(path)) + "/" + BaseOf(path) + "': " + reason;
  };
  // Each existing file a step replaces or deletes gets a backup name; a
  // deletion of a name that holds nothing is no step.
  struct Place {
    std::string path;
    std::string real;  // without symbolic links: how one copy reaches another
    CommitFd dir;
    std::uint64_t dev = 0, ino = 0;
    std::string intent;  // full name of its copy
    CommitFd intentFd;
    CommitIntent in;
    bool marked = false;
    // Who may read its intent: whoever may read every file it names, so
    // that another user's run can tell whether it names that user's files.
    mode_t readers = S_IRGRP | S_IROTH;
  };
  std::vector<Place> places;
  int rc = 0;
  auto placeOf = [&](const std::string& folder) -> Place* {
    for (Place& p : places)
      if (p.path == folder) return &p;
    Place p;
    p.path = folder;
    p.dir = CommitFd(OpenToRead(folder, ReadHow::Folder));
    struct stat ds{};
    if (p.dir.get() < 0 || ::fstat(p.dir.get(), &ds) != 0) return nullptr;
    p.dev = static_cast<std::uint64_t>(ds.st_dev);
    p.ino = static_cast<std::uint64_t>(ds.st_ino);
    p.real = Absolute(folder);
    places.push_back(std::move(p));
    return &places.back();
  };
  const std::string id = Hex(16);
  for (CommitStep& s : steps) {
    struct stat fb{}, tb{};
    const bool exists = ::lstat(s.final.c_str(), &fb) == 0;
    if (s.temp.empty() && !exists) continue;
    Place* p = placeOf(FolderOf(s.final));
    if (!p) {
      rc = errno ? errno : EIO;
      break;
    }
    IntentStep is;
    is.final = BaseOf(s.final);
    is.inPlace = s.inPlace && exists && S_ISREG(fb.st_mode) && !s.temp.empty();
    if (!s.temp.empty()) {
      is.temp = BaseOf(s.temp);
      const bool known = s.lock.get() >= 0 ? ::fstat(s.lock.get(), &tb) == 0 : ::lstat(s.temp.c_str(), &tb) == 0;
      if (!known) {
        rc = errno ? errno : EIO;
        break;
      }
      p->readers &= tb.st_mode;
      is.made.ino = static_cast<std::uint64_t>(tb.st_ino);
      is.made.size = static_cast<std::uint64_t>(tb.st_size);
      if (s.digested) {
        is.made.digest = s.digest;
      } else {
        CommitFileId id;
        const bool read = s.lock.get() >= 0 ? IdOfFd(s.lock.get(), id) : IdOfName(AT_FDCWD, s.temp, id);
        if (!read) {
          rc = errno ? errno : EIO;
          break;
        }
        is.made = id;
      }
    }
    if (exists) {
      // Where only a file's owner may move it (a folder with the sticky bit),
      // another user's file is not replaced: its backup, a second name of
      // it, could not be let go.
      p->readers &= fb.st_mode;
      struct stat ds{};
      const bool known = ::fstat(p->dir.get(), &ds) == 0;
      if (!known || (!is.inPlace && StickyBars(ds, fb))) {
        rc = known ? EPERM : errno ? errno : EIO;
        failedOn(s.final, known ? StickyRefusal(fb.st_uid, s.temp.empty(), s.final) : UserFileWhy(rc));
        break;
      }
      // The file it replaces, known by its bytes too: a later run may find
      // it touched or copied.
      is.old = CommitFileId{static_cast<std::uint64_t>(fb.st_ino), static_cast<std::uint64_t>(fb.st_size), 0};
      // Most often the run has read it whole already (its input, rewritten).
      if (S_ISREG(fb.st_mode) && !KnownDigest(StampOf(fb), is.old.digest) && !IdOfName(AT_FDCWD, s.final, is.old)) {
        rc = errno ? errno : EIO;
        break;
      }
      struct stat none{};
      do is.backup = BaseOf(CommitStem(p->path)) + std::to_string(NextSerial()) + std::string(kCommitBackupTail);
      while (::fstatat(p->dir.get(), is.backup.c_str(), &none, AT_SYMLINK_NOFOLLOW) == 0);
    }
    p->in.steps.push_back(std::move(is));
  }
  // The temporaries of a commit that never starts are not wanted.
  auto dropTemps = [&]() {
    for (const CommitStep& s : steps)
      if (!s.temp.empty()) ::unlink(s.temp.c_str());
  };
  if (rc != 0) {
    dropTemps();
    return rc;
  }
  if (places.empty()) return 0;
  for (Place& p : places) {
    const int fd = CreateLockedTemp(CommitStem(p.path), kCommitIntentTail, O_RDWR, 0600, p.intent);
    if (fd < 0) {
      rc = errno ? errno : EIO;
      if (why && why->empty()) *why = FolderWhy(rc, Absolute(p.path));
      break;
    }
    p.intentFd = CommitFd(fd);
    if (::fchmod(fd, S_IRUSR | S_IWUSR | p.readers) != 0) {
      rc = errno ? errno : EIO;
      break;
    }
  }
  auto unlinkCopies = [&]() {
    for (Place& p : places)
      if (p.intentFd.get() >= 0) ::unlink(p.intent.c_str());
  };
  for (std::size_t i = 0; rc == 0 && i < places.size(); ++i) {
    Place& p = places[i];
    p.in.id = id;
    for (const Place& q : places) {
      std::string rel = &q == &p ? std::string(".")
                                 : std::filesystem::path(q.real).lexically_relative(p.real).string();
      p.in.copies.push_back(IntentCopy{rel, q.dev, q.ino, BaseOf(q.intent)});
    }
    const std::string text = FormatCommitIntent(p.in);
    if (!WriteAll(p.intentFd.get(), text) || ::fsync(p.intentFd.get()) != 0 || !SyncDir(p.dir.get()))
      rc = errno ? errno : EIO;
  }
  if (rc != 0) {
    unlinkCopies();
    dropTemps();
    return rc;
  }
  // Every change in place, or every change undone.
  auto undoAll = [&]() {
    std::string left;
    for (Place& p : places) {
      for (auto it = p.in.steps.rbegin(); it != p.in.steps.rend(); ++it) {
        UndoOwn(p.dir.get(), *it);
        // What could not be put back says so, and its intent stays.
        const StepState st = Inspect(p.dir.get(), *it, false);
        const std::string f = "'" + Absolute(p.path) + "/" + it->final + "'";
        if (st.final == Holds::That)
          left += "   " + f + (it->backup.empty() ? " is this run's new file (there was none before)"
                                                   : " holds this run's new file; the file it replaced is kept as '" +
                                                         it->backup + "' beside it") + ".\n";
        else if (st.final == Holds::Nothing && st.backup == Holds::That)
          left += "   " + f + " is not there; the file it was is kept as '" + it->backup + "' beside it.\n";
      }
      SyncDir(p.dir.get());
    }
    if (!left.empty()) {
      if (notBack)
        *notBack = left + "   The next run of a program of this suite in that folder, once it may write there, puts "
                          "them back.";
      for (Place& p : places)
        if (p.marked) Mark(p.intentFd.get(), 'P');
      return;
    }
    dropTemps();
    unlinkCopies();
    for (Place& p : places) SyncDir(p.dir.get());
  };
  // Another run's commit may have replaced a final since it was looked at:
  // the backup holds what was there when it was made, and that is what an
  // undo puts back and the end lets go.
  auto backedUp = [](int dirfd, IntentStep& s) {
    struct stat sb{};
    if (::fstatat(dirfd, s.backup.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<std::uint64_t>(sb.st_ino) != s.old.ino)
      IdOfName(dirfd, s.backup, s.old);
  };
  // The old files stay reachable under their backup names until the end.
  for (Place& p : places) {
    for (IntentStep& s : p.in.steps) {
      if (rc != 0) break;
      if (s.temp.empty() || s.backup.empty()) continue;
      if (s.inPlace) {
        // A copy: the file itself stays where it is.
        CommitFd from(OpenToReadAt(p.dir.get(), s.final, ReadHow::NoFollow | ReadHow::NoWait));
        CommitFd keep(from.get() < 0 ? -1 : CreateFileAt(p.dir.get(), s.backup, O_RDWR | O_EXCL));
        // As a new file there is, no more than the file is: a team's file's
        // copy is the team's, a private one's private.
        struct stat fb{};
        if (keep.get() < 0 || ::fstat(from.get(), &fb) != 0 || !KeepCopyWithin(keep.get(), fb) ||
            !CopyWholeOver(from.get(), keep.get())) {
          rc = errno ? errno : EIO;
          failedOn(p.path + "/" + s.final, "no copy of its older bytes can be kept beside it (" +
                                               FullDiskWhy(rc, Absolute(p.path), s.old.size, false, {}, keep.get()) +
                                               ")");
        } else {
          IdOfFd(keep.get(), s.old);
        }
        continue;
      }
      if (::linkat(p.dir.get(), s.final.c_str(), p.dir.get(), s.backup.c_str(), 0) == 0) {
        backedUp(p.dir.get(), s);
        continue;
      }
      // A file system without hard links: the old file moves aside. A name
      // taken meanwhile is never replaced.
      if (errno == EEXIST || !NameWholeAt(p.dir.get(), s.final, p.dir.get(), s.backup)) {
        rc = errno ? errno : EIO;
        failedOn(p.path + "/" + s.final, FolderWhy(rc, Absolute(p.path)));
      } else {
        backedUp(p.dir.get(), s);
      }
    }
  }
  for (Place& p : places) {
    for (IntentStep& s : p.in.steps) {
      if (rc != 0) break;
      bool ok = false;
      if (s.inPlace) {
        const InPlaceMark mark{Absolute(p.path) + "/" + s.backup, s.old.size, s.old.digest, s.made.size,
                               s.made.digest};
        std::string unmarked;
        ok = CopyOverAt(p.dir.get(), s.temp, s.final, &mark, &unmarked);
        if (!ok && !unmarked.empty()) {
          rc = errno;
          failedOn(p.path + "/" + s.final, unmarked);
          break;
        }
      } else if (!s.temp.empty()) {
        ok = ::renameat(p.dir.get(), s.temp.c_str(), p.dir.get(), s.final.c_str()) == 0;
      } else if (NameWholeAt(p.dir.get(), s.final, p.dir.get(), s.backup)) {
        backedUp(p.dir.get(), s);
        ok = true;
      } else {
        ok = errno == ENOENT;
      }
      if (!ok) {
        rc = errno ? errno : EIO;
        // Written in place, the new bytes go over the file beside its backup;
        // their staged copy goes with the run.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        const CommitFd staged(s.inPlace && !s.temp.empty() ? ::openat(p.dir.get(), s.temp.c_str(), flags) : -1);
        failedOn(p.path + "/" + s.final, s.inPlace
                                             ? FullDiskWhy(rc, Absolute(p.path), s.made.size, false, {}, staged.get())
                                             : FolderWhy(rc, Absolute(p.path)));
      }
    }
  }
  for (Place& p : places)
    if (rc == 0 && !SyncDir(p.dir.get())) rc = errno ? errno : EIO;
  // The commit is made once every copy says so; a copy left behind after
  // that only lets the old files go.
  for (Place& p : places) {
    if (rc != 0) break;
    if (!Mark(p.intentFd.get(), 'C')) rc = errno ? errno : EIO;
    else p.marked = true;
  }
  if (rc != 0) {
    for (Place& p : places)
      if (p.marked) Mark(p.intentFd.get(), 'P');
    undoAll();
    return rc;
  }
  // The old files go before the copies that name them: a backup is never
  // left without its intent.
  for (Place& p : places)
    for (const IntentStep& s : p.in.steps) Finish(p.dir.get(), s, false);
  for (Place& p : places) SyncDir(p.dir.get());
  for (Place& p : places) ::unlink(p.intent.c_str());
  for (Place& p : places) SyncDir(p.dir.get());
  return 0;
}
KX_DOOR_END

bool CommitBlock::Names(std::string_view bare, std::uint64_t dev, std::uint64_t ino, bool exists) const {
  if (all || std::find(names.begin(), names.end(), bare) != names.end()) return true;
  return exists && std::find(files.begin(), files.end(), std::make_pair(dev, ino)) != files.end();
}

KX_DOOR_FUNCTION("settles a killed commit: puts back or finishes what it left, its intent files locked while read")
void SettleCommits(const std::string& folder, std::vector<CommitBlock>& blocked) {
  blocked.clear();
  const std::string dir = folder.empty() ? std::string(".") : folder;
  CommitFd dfd(OpenToRead(dir, ReadHow::Folder));
  struct stat ds{};
  if (dfd.get() < 0 || ::fstat(dfd.get(), &ds) != 0) return;
  std::vector<std::string> intents, temps, backups, claims;
  if (DIR* d = ::fdopendir(::dup(dfd.get()))) {
    while (dirent* e = ::readdir(d)) {
      std::string token;
      const std::string entry = e->d_name;
      if (CommitNameOf(entry, kCommitIntentTail, token)) intents.push_back(entry);
      else if (CommitNameOf(entry, kCommitTempTail, token)) temps.push_back(entry);
      else if (CommitNameOf(entry, kCommitBackupTail, token)) backups.push_back(entry);
      else if (CommitNameOf(entry, kCommitClaimTail, token)) claims.push_back(entry);
    }
    ::closedir(d);
  }
  if (intents.empty() && temps.empty() && claims.empty() && backups.empty()) return;
  const int at = dfd.get();
  // An intent left as it is stops the runs that use a file it names, and
  // only those: whatever else is in the folder is no part of it.
  auto refuse = [&](const std::string& text, const CommitIntent* in, std::vector<std::string> away = {}) {
    CommitBlock b;
    b.folders = std::move(away);
    b.problem = text;
    b.all = in == nullptr;
    if (in)
      for (const IntentStep& s : in->steps) {
        b.names.push_back(s.final);
        struct stat sb{};
        if (::fstatat(at, s.final.c_str(), &sb, 0) == 0)
          b.files.emplace_back(static_cast<std::uint64_t>(sb.st_dev), static_cast<std::uint64_t>(sb.st_ino));
      }
    blocked.push_back(std::move(b));
  };
  // The backups of an intent's run, by its token.
  auto keptBy = [&](const std::string& intent) {
    std::string token, other, kept;
    CommitNameOf(intent, kCommitIntentTail, token);
    for (const std::string& b : backups)
      if (CommitNameOf(b, kCommitBackupTail, other) && other == token) kept += " '" + b + "'";
    return kept;
  };
  for (const std::string& name : intents) {
    CommitFd fd(::openat(at, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) fd = CommitFd(OpenToReadAt(at, name, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat sb{};
    if (fd.get() < 0 && errno == ENOENT) continue;  // settled meanwhile by another run
    // Held by a run that lives (committing, or settling it at this moment).
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const bool opened = fd.get() >= 0 && FreshStatAt(fd.get(), "", AT_EMPTY_PATH, sb);
    std::string text;
    CommitIntent in;
    const bool parsed = opened && S_ISREG(sb.st_mode) && ReadText(fd.get(), text) && ParseCommitIntent(text, in);
    // This user's, but not one whole intent: whoever may write it, or
    // however many names it has, it names no change that was made.
    if (opened && S_ISREG(sb.st_mode) && !parsed && Mine(sb)) {
      if (text.size() >= kIntentKind.size() && text.substr(0, kIntentKind.size()) == kIntentKind &&
          text.substr(0, kIntentHead.size()) != kIntentHead) {
        refuse("A run killed while it put its results in place left '" + Absolute(dir) + "/" + name +
                   "', written by an older version of this program: nothing has been changed.\n"
                   "Rename each '.kx...kxold~' file it lists back to the name beside it, then delete it.",
               nullptr);
        continue;
      }
      // Cut short while it was written: nothing had been changed yet, and no
      // old file was kept aside. Old files kept by its run say otherwise.
      const std::string kept = keptBy(name);
      if (!kept.empty()) {
        refuse("A run killed while it put its results in place left '" + Absolute(dir) + "/" + name +
                   "', which cannot be settled with certainty: it is damaged, and old files that its run kept aside "
                   "are still there:" + kept + ".\nNothing has been changed. Rename each of them back to the name of "
                   "the file it was, then delete '" + name + "'.",
               nullptr);
        continue;
      }
      ::unlinkat(at, name.c_str(), 0);
      continue;
    }
    // What this user cannot read as an intent (another user's private file,
    // a link, a file of other bytes) names no file of the folder: it stops
    // nothing, and stays for whoever left it.
    if (!parsed) continue;
    const bool made = in.state == 'C';
    std::vector<StepState> states;
    for (auto it = in.steps.rbegin(); it != in.steps.rend(); ++it) states.push_back(Inspect(at, *it, true, made));
    const auto self = std::find_if(in.copies.begin(), in.copies.end(), [](const IntentCopy& c) { return c.folder == "."; });
    const bool madeHere = self->name == name && self->dev == static_cast<std::uint64_t>(ds.st_dev) &&
                          self->ino == static_cast<std::uint64_t>(ds.st_ino);
    // Its files here are also another folder's: a copy made with hard links
    // while the run worked there, which went on there (or still does),
    // whoever's the record is and however many names it has.
    bool copiedMidRun = false, recordThere = false;
    if (!madeHere) {
      const std::string abs = Absolute(dir) + "/";
      recordThere = sb.st_nlink > 1 && HasNameOutsideFolder(abs + name);
      copiedMidRun = recordThere;
      for (const IntentStep& st : in.steps)
        for (const std::string* f : {&st.temp, &st.backup})
          if (!f->empty() && HasNameOutsideFolder(abs + *f)) copiedMidRun = true;
    }
    // The record names the folder it was made in by identity: another folder
    // is the one the copy (cp -a, or a restore) was taken from.
    const bool otherFolder = self->dev != static_cast<std::uint64_t>(ds.st_dev) ||
                             self->ino != static_cast<std::uint64_t>(ds.st_ino);
    if (!Trusted(sb) && !copiedMidRun) {
      // Not this user's alone: it proves nothing, and nothing is done on its word.
      const std::string why = !Mine(sb) ? "it belongs to another user (" + UserNameOf(sb.st_uid) + ")"
                              : sb.st_nlink != 1
                                  ? "it has a second name (a hard link, as a linked copy of the folder makes)"
                                  : "others may write it (it is writable by its group or by everyone)";
      Refusal r;
      r.why = why;
      // Copied by its owner while that run worked elsewhere: no run was killed here, whoever reads it.
      if (!madeHere && otherFolder) {
        r.copiedMidRun = true;
        r.why = std::string(kCopiedWhy) + "; its record here proves nothing, as " + why;
      }
      r.unsure = true;
      r.linked = Mine(sb) && sb.st_nlink != 1;
      // Its owner's run would trust it, and settle it without a word.
      r.ownerSettles = S_ISREG(sb.st_mode) && (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0 && sb.st_nlink == 1 &&
                       madeHere && in.copies.size() == 1 &&
                       (made || std::all_of(states.begin(), states.end(), [](const StepState& st) { return st.undoable; }));
      if (made) Made(r, states);
      refuse(ByHand(at, dir, name, sb.st_uid, states, r), &in);
      continue;
    }
    if (!madeHere) {
      // A copy of the folder holding the record of a run that had put every
      // result in place, as this copy holds them too: what it was letting go
      // goes here as well, as it did there.
      bool allInPlace = made;
      for (std::size_t i = 0; allInPlace && i < states.size(); ++i) {
        const IntentStep& s = in.steps[in.steps.size() - 1 - i];
        allInPlace = states[i].forwardable &&
                     states[i].final == (s.temp.empty() ? Holds::Nothing : Holds::That);
      }
      if (allInPlace && !copiedMidRun && Trusted(sb) && MayNotChange(at, Absolute(dir), {name}).empty()) {
        bool finished = true;
        for (const IntentStep& s : in.steps) finished = Finish(at, s, true) && finished;
        SyncDir(at);
        if (finished) ::unlinkat(at, name.c_str(), 0);
        SyncDir(at);
        if (finished) continue;
      }
      Refusal r = Because("it was written in another folder (this one is a copy of it, or is seen through another path)");
      // A record marked made in a copy: that run had put every result in
      // place there, killed or not (a copy taken during it shares the mark),
      // whatever the copy holds; it is that run, not a killed one. So is a
      // record made in another folder than this one (a copy with files of its
      // own, cp -a, taken while the run worked there): whether it lives there
      // or was killed there, no run was killed here.
      r.copiedMidRun = copiedMidRun || made || otherFolder;
      if (otherFolder && !copiedMidRun) r.why = kCopiedWhy;
      if (copiedMidRun)
        r.why = "this folder was copied with hard links (cp -al, rsync --link-dest or a snapshot tool) from the "
                "folder that run worked in while it was putting them in place there; " +
                std::string(recordThere ? "its record there is still there too, for a run there to settle"
                                        : "that run was not killed, and went on there");
      if (made) Made(r, states);
      refuse(ByHand(at, dir, name, sb.st_uid, states, r), &in);
      continue;
    }
    const std::string here = Absolute(dir);
    std::vector<Peer> peers;
    std::vector<std::string> peerAt;  // each peer's folder as a shell reaches it
    bool committed = in.state == 'C';
    std::string blocked, advice;
    bool allLost = true;
    for (const IntentCopy& c : in.copies) {
      if (c.folder == ".") continue;
      peers.push_back(ReadPeer(at, c, in.id));
      peerAt.push_back((std::filesystem::path(here) / c.folder).lexically_normal().string());
      const Peer& p = peers.back();
      const std::string& there = peerAt.back();
      if (p.kind == Peer::Present && p.state == 'C') committed = true;
      if (p.kind == Peer::Lost) blocked += "; the folder of its other part, '" + there + "', is not there";
      if (p.kind == Peer::Unreachable) {
        blocked += "; the folder of its other part, '" + there + "', cannot be reached by this user (" +
                   std::strerror(p.err) + ")";
        advice = "Once this user may open that folder again, run again: the run settles both parts together.";
      }
      if (p.kind == Peer::Untrusted) {
        blocked += "; the record of its other part in '" + there + "' cannot be trusted or read";
        advice += (advice.empty() ? "" : " ") +
                  std::string("A run in that folder says what to do about it; once that is done, run again here.");
      }
      if (p.kind == Peer::Unreachable || p.kind == Peer::Untrusted) allLost = false;
    }
    // The other folders' copies are settled with this one: a run that reads
    // only this folder must not leave the other half of the commit as the
    // killed run left it. One held by a living run (settling it now) waits.
    bool peersHeld = true;
    for (Peer& p : peers)
      if (p.kind == Peer::Present && ::flock(p.fd.get(), LOCK_EX | LOCK_NB) != 0) peersHeld = false;
    if (!peersHeld) continue;
    // A part out of reach, whatever the state of this one: settled alone, the
    // parts of one commit could end apart.
    if (!blocked.empty()) {
      Refusal r;
      r.why = blocked.substr(2);
      r.advice = advice;
      r.ask.clear();
      if (allLost) {
        r.advice = "If that folder, or this one, has been moved or renamed since, put it back and run again: the "
                   "run settles both parts together.";
        r.ask = "If that folder is gone for good, type these commands, then run again:";
        r.letGo = committed;
      }
      std::vector<std::string> away;
      for (std::size_t i = 0; i < peers.size(); ++i)
        if (peers[i].kind == Peer::Lost || peers[i].kind == Peer::Unreachable) away.push_back(peerAt[i]);
      refuse(ByHand(at, dir, name, sb.st_uid, states, r), &in, std::move(away));
      continue;
    }
    // Every change the settling makes, in every folder, is one this user may
    // make, or none is made: a folder that takes no changes, or another
    // user's file in a sticky folder, would leave it half done.
    const auto barring = [committed](int dirfd, const std::string& shown, const std::string& copy,
                                     const std::vector<StepState>& sts) {
      std::vector<std::string> names{copy};
      for (const StepState& st : sts)
        for (const std::string& n : committed ? st.letGo : st.touches) names.push_back(n);
      return MayNotChange(dirfd, shown, names);
    };
    std::string barred = barring(at, here, name, states);
    std::string why;
    bool changed = false, forwardable = peers.empty();
    auto brief = [](const std::string& says) { return says.substr(0, says.find("; ")); };
    for (const StepState& st : states) {
      if (!st.undoable) why += (why.empty() ? "" : "; ") + brief(st.says);
      changed = changed || st.changed;
      forwardable = forwardable && st.forwardable;
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
      const Peer& p = peers[i];
      if (p.kind != Peer::Present) continue;
      std::vector<StepState> sts;
      for (const IntentStep& s : p.in.steps) {
        sts.push_back(Inspect(p.dir.get(), s, true));
        if (!sts.back().undoable) why += (why.empty() ? "" : "; ") + brief(sts.back().says) + " (in '" + p.where + "')";
      }
      if (const std::string b = barring(p.dir.get(), peerAt[i], p.name, sts); !b.empty())
        barred += (barred.empty() ? "" : "\n") + b;
    }
    if (!barred.empty()) {
      Refusal r;
      r.why = "this user may not make every change that settles it";
      r.note = barred;
      r.advice = "Once this user may change them, run again.";
      r.ask.clear();
      refuse(ByHand(at, dir, name, sb.st_uid, states, r), &in);
      continue;
    }
    if (committed) {
      // Every copy is marked before this one goes, so that none of them is
      // then taken for a commit that never happened; a copy stays as long as
      // an old file it names does.
      bool allMarked = in.state == 'C' || Mark(fd.get(), 'C');
      for (Peer& p : peers)
        if (p.kind == Peer::Present && p.state != 'C') allMarked = allMarked && Mark(p.fd.get(), 'C');
      bool finished = true;
      for (Peer& p : peers) {
        if (p.kind != Peer::Present) continue;
        for (const IntentStep& s : p.in.steps) finished = Finish(p.dir.get(), s, true) && finished;
        SyncDir(p.dir.get());
      }
      for (const IntentStep& s : in.steps) finished = Finish(at, s, true) && finished;
      SyncDir(at);
      if (allMarked && finished) {
        for (Peer& p : peers)
          if (p.kind == Peer::Present) {
            ::unlinkat(p.dir.get(), p.name.c_str(), 0);
            SyncDir(p.dir.get());
          }
        ::unlinkat(at, name.c_str(), 0);
      }
      SyncDir(at);
      continue;
    }
    // Not made: every step in every folder can be undone, or none is.
    if (!why.empty()) {
      Refusal r = Because(why);
      // An old file changed while the run put its results in place cannot be
      // put back as the run found it: what the run not killed would have
      // left (the changed file let go) is offered, else the old files back as
      // they are now, never a mix of the two.
      if (changed && forwardable) {
        r.forward = true;
        r.ask = "To finish putting the killed run's results in place, as a run that was not killed would have (the "
                "changed file then goes, as it would have gone), type these commands:";
      }
      refuse(ByHand(at, dir, name, sb.st_uid, states, r), &in);
      continue;
    }
    // The other folders first: this copy, the last to go, keeps naming them
    // until they are put back. A change that fails all the same keeps the
    // copies that name what is left.
    int failed = 0;
    for (Peer& p : peers) {
      if (p.kind != Peer::Present || failed != 0) continue;
      for (auto it = p.in.steps.rbegin(); failed == 0 && it != p.in.steps.rend(); ++it)
        if (!Undo(p.dir.get(), *it, Inspect(p.dir.get(), *it, true))) failed = errno ? errno : EIO;
      SyncDir(p.dir.get());
      if (failed == 0) ::unlinkat(p.dir.get(), p.name.c_str(), 0);
      SyncDir(p.dir.get());
    }
    for (std::size_t i = 0; failed == 0 && i < states.size(); ++i)
      if (!Undo(at, in.steps[in.steps.size() - 1 - i], states[i])) failed = errno ? errno : EIO;
    SyncDir(at);
    if (failed != 0) {
      refuse("A run killed while it put its results in place left them unfinished in '" + here +
                 "' (its record of them: '" + name + "'), and putting them back failed (" + std::strerror(failed) +
                 "): not every file is as it was before that run, and nothing is computed. The next run in this "
                 "folder puts back the rest.",
             &in);
      continue;
    }
    ::unlinkat(at, name.c_str(), 0);
    SyncDir(at);
  }
  // The intents that stay (a living run's, one left as it is, or a made one
  // not yet let go) keep their temporaries.
  std::set<std::string> held;
  for (const std::string& name : intents) {
    std::string token;
    struct stat sb{};
    if (CommitNameOf(name, kCommitIntentTail, token) && ::fstatat(at, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0)
      held.insert(token);
  }
  // Temporaries that dead runs left: only names of the suite's own form that
  // no living run holds locked and no intent still needs.
  for (const std::string& t : temps) {
    std::string token;
    CommitNameOf(t, kCommitTempTail, token);
    if (held.count(token) != 0) continue;
    CommitFd fd(OpenToReadAt(at, t, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat sb{};
    if (fd.get() >= 0 && ::fstat(fd.get(), &sb) == 0 && Mine(sb) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(at, t.c_str(), 0);
  }
  // The claims of runs that ended without letting them go: empty files,
  // a teammate's too where the folder lets this user remove it.
  for (const std::string& c : claims) {
    CommitFd fd(OpenToReadAt(at, c, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat sb{};
    if (fd.get() >= 0 && ::fstat(fd.get(), &sb) == 0 && (Mine(sb) || (ds.st_mode & S_ISVTX) == 0) &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
      UnlinkHeld(at, c, fd.get());
  }
  // Backups with no record of their run here (a copy of a folder taken
  // while a run put its results in place there, copied again since with
  // cp -a) that are a second name of a file still in place under a name of
  // the folder's own: the name goes, the file stays. A living run holds the
  // file it keeps aside locked.
  for (const std::string& b : backups) {
    std::string token;
    CommitNameOf(b, kCommitBackupTail, token);
    if (held.count(token) != 0) continue;
    CommitFd fd(OpenToReadAt(at, b, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat sb{};
    if (fd.get() < 0 || !FreshStatAt(fd.get(), "", AT_EMPTY_PATH, sb) || !S_ISREG(sb.st_mode) || sb.st_nlink < 2)
      continue;
    if (!Mine(sb) && (ds.st_mode & S_ISVTX) != 0) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    const auto names = NamesOfFile(at, sb);
    if (std::any_of(names.begin(), names.end(), [](const auto& n) { return !n.second; })) UnlinkHeld(at, b, fd.get());
  }
}
KX_DOOR_END

bool RecoverCommits(const std::string& folder, std::string& problem) {
  problem.clear();
  std::vector<CommitBlock> blocked;
  SettleCommits(folder, blocked);
  for (const CommitBlock& b : blocked) problem += (problem.empty() ? "" : "\n") + b.problem;
  return blocked.empty();
}

KX_DOOR_FUNCTION("a run's hold on the name of an output it is to write, a lock file of its own")
int ClaimResultName(const std::string& folder, const std::string& bare, CommitClaim& claim) {
  claim = CommitClaim{};
  CommitFd dir(OpenToRead(folder.empty() ? "." : folder.c_str(), ReadHow::Folder));
  struct stat ds{};
  if (dir.get() < 0 || ::fstat(dir.get(), &ds) != 0) return errno ? errno : EIO;
  ContentDigest d;
  d.Add(bare.data(), bare.size());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(d.Value()));
  const std::string name = ".kx" + std::string(hex) + "-1" + std::string(kCommitClaimTail);
  // A claim let go, or removed as a dead run's, between its open and its
  // lock is no longer the name's: it is claimed anew.
  for (int tries = 0; tries < 8; ++tries) {
    // Made only where there is none: in a folder with the sticky bit the
    // system may refuse to create over another user's file it could open.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    CommitFd fd(::openat(dir.get(), name.c_str(), flags));
    if (fd.get() < 0 && errno == ENOENT) {
      fd = CommitFd(CreateFileAt(dir.get(), name, flags | O_EXCL));
      if (fd.get() < 0 && errno == EEXIST) continue;
    }
    if (fd.get() < 0) {
      const int e = errno;
      // Another user's claim that this user may not open: the system's
      // table of locks tells whether its run lives.
      if (e == EACCES && FileIsLocked((folder.empty() ? std::string(".") : folder) + "/" + name)) return EWOULDBLOCK;
      return e;
    }
    struct stat sb{}, now{};
    if (::fstat(fd.get(), &sb) != 0) return errno ? errno : EIO;
    if (!S_ISREG(sb.st_mode)) return EEXIST;
    // Readable whatever the umask, so that every user's run may ask for its
    // lock; the rest as the folder gave it (a team's folder: the group's).
    if (sb.st_uid == ::geteuid() && (sb.st_mode & 0444) != 0444) ::fchmod(fd.get(), (sb.st_mode & 07777) | 0444);
    const bool locked = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
    const int e = errno;
    if (!locked && e != EWOULDBLOCK) return e;
    if (::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != sb.st_dev ||
        now.st_ino != sb.st_ino)
      continue;
    if (!locked) return EWOULDBLOCK;
    claim.dev = static_cast<std::uint64_t>(ds.st_dev);
    claim.ino = static_cast<std::uint64_t>(ds.st_ino);
    claim.bare = bare;
    claim.name = name;
    claim.dir = std::move(dir);
    claim.fd = std::move(fd);
    return 0;
  }
  return EWOULDBLOCK;
}
KX_DOOR_END

void DropClaim(CommitClaim& claim) {
  if (claim.fd.get() >= 0) UnlinkHeld(claim.dir.get(), claim.name, claim.fd.get());
  claim.fd.Reset();
  claim.dir.Reset();
}

std::string SeveralNamesWhy(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string folder = Absolute(file.parent_path().empty() ? "." : file.parent_path().string());
  const std::string bare = file.filename().string();
  CommitFd dfd(OpenToRead(folder, ReadHow::Folder));
  struct stat sb{};
  std::string others, suite;
  std::vector<std::string> removals;
  if (dfd.get() >= 0 && ::fstatat(dfd.get(), bare.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0)
    for (const auto& [n, ours] : NamesOfFile(dfd.get(), sb)) {
      if (n == bare) continue;
      (ours ? suite : others) += " '" + n + "'";
      if (ours) removals.push_back("rm -f -- " + Quoted(n));
    }
  std::string why = "the file has more than one name (hard links); a new file in its place would leave the other "
                    "names with the older one";
  const std::string cd = "  cd -- " + Quoted(folder) + "\n";
  if (!others.empty()) {
    // A name the user gave: which file goes on under it is the user's choice.
    const std::string own = Quoted("." + bare + ".kxown~");
    why += ". Its other names in this folder:" + others + (suite.empty() ? "" : "," + suite) +
           "\nTo give '" + bare + "' a file of its own, those names keeping the older one, type these commands, then "
           "run again:\n" + cd + "  cp -p -- " + Quoted(bare) + " " + own + " && mv -f -- " + own + " " + Quoted(bare) +
           "\nThe other names then keep the older file.";
    return why;
  }
  if (suite.empty()) return why;
  // Only this suite's names, which no run here needs (the folder was
  // settled first): a copy of the folder taken while a run put its results
  // in place in the folder it was copied from, whose run still holds them.
  why += ". Its other names in this folder," + suite + ", are copies that a run of this suite keeps of the files it "
         "replaces while it puts its results in place, taken into this folder when it was copied from another "
         "while that run was at work there; no run here needs them\nTo let them go, type these commands, then run "
         "again:\n" + cd;
  for (std::size_t i = 0; i < removals.size(); ++i) why += (i ? "\n  " : "  ") + removals[i];
  return why + "\nThe file itself keeps its name and its bytes.";
}

bool CommitUnderWay(const std::string& folder, const std::vector<std::string>& names) {
  CommitFd dfd(OpenToRead(folder.empty() ? "." : folder.c_str(), ReadHow::Folder));
  if (dfd.get() < 0) return false;
  std::vector<std::string> intents;
  if (DIR* d = ::fdopendir(::dup(dfd.get()))) {
    while (dirent* e = ::readdir(d)) {
      std::string token;
      if (CommitNameOf(e->d_name, kCommitIntentTail, token)) intents.push_back(e->d_name);
    }
    ::closedir(d);
  }
  for (const std::string& name : intents) {
    CommitFd fd(OpenToReadAt(dfd.get(), name, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat sb{};
    if (fd.get() < 0 || ::fstat(fd.get(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
    // An intent is not locked to be read: a lock taken here, however
    // briefly, could make a run that settles the folder pass a dead one by.
    // The folder was settled at this run's first open: an intent naming
    // these files is a run's that is at work on them (or was, and the next
    // run settles it).
    std::string text;
    CommitIntent in;
    if (ReadText(fd.get(), text) && ParseCommitIntent(text, in)) {
      for (const IntentStep& s : in.steps)
        if (std::find(names.begin(), names.end(), s.final) != names.end()) return true;
      continue;
    }
    // Not yet whole: written at this moment by a run that holds it, or a
    // file of other bytes that no run holds.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) return true;
  }
  return false;
}

std::vector<std::string> DropDeadCommits(const std::string& folder) {
  std::vector<std::string> failed;
  const std::string dir = folder.empty() ? std::string(".") : folder;
  CommitFd dfd(OpenToRead(dir, ReadHow::Folder));
  if (dfd.get() < 0) return failed;
  const int at = dfd.get();
  struct Entry {
    std::string name, token;
    char kind;  // i intent, t temporary, b backup, c claim
  };
  auto scan = [&] {
    std::vector<Entry> found;
    if (DIR* d = ::fdopendir(::dup(at))) {
      ::rewinddir(d);  // the copy shares its place in the folder with the last scan's
      while (dirent* e = ::readdir(d)) {
        std::string token;
        const std::string entry = e->d_name;
        if (CommitNameOf(entry, kCommitIntentTail, token)) found.push_back({entry, token, 'i'});
        else if (CommitNameOf(entry, kCommitTempTail, token)) found.push_back({entry, token, 't'});
        else if (CommitNameOf(entry, kCommitBackupTail, token)) found.push_back({entry, token, 'b'});
        else if (CommitNameOf(entry, kCommitClaimTail, token)) found.push_back({entry, token, 'c'});
      }
      ::closedir(d);
    }
    return found;
  };
  auto remove = [&](const std::string& name) {
    if (::unlinkat(at, name.c_str(), 0) != 0 && errno != ENOENT)
      failed.push_back(Absolute(dir) + "/" + name + ": " + std::strerror(errno));
  };
  // A file held locked is a living run's; an open that fails leaves the
  // file be, as one whose run cannot be told.
  auto held = [&](const std::string& name, CommitFd& fd) {
    fd = CommitFd(OpenToReadAt(at, name, ReadHow::NoFollow | ReadHow::NoWait));
    struct stat sb{};
    if (fd.get() < 0 || ::fstat(fd.get(), &sb) != 0 || !S_ISREG(sb.st_mode)) return true;
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
  };
  std::set<std::string> keep;  // tokens of runs whose files stay
  std::vector<CommitFd> locks;  // the dead intents, held until they are gone
  std::vector<std::string> dead;
  for (const Entry& e : scan()) {
    if (e.kind != 'i') continue;
    CommitFd fd;
    if (held(e.name, fd)) {
      if (fd.get() >= 0 || errno != ENOENT) keep.insert(e.token);
      continue;
    }
    std::string text;
    CommitIntent in;
    bool elsewhere = false;
    if (ReadText(fd.get(), text) && ParseCommitIntent(text, in))
      for (const IntentCopy& c : in.copies) elsewhere = elsewhere || c.folder != ".";
    if (elsewhere) {
      keep.insert(e.token);
      continue;
    }
    dead.push_back(e.name);
    locks.push_back(std::move(fd));
  }
  for (const std::string& name : dead) remove(name);
  // A run writes its intent before it keeps any old file aside and removes
  // its backups before its intent: a backup with no intent of its run beside
  // it is no living run's.
  const std::vector<Entry> now = scan();
  for (const Entry& e : now) {
    // A claim's token is its name's digest, no run's.
    if (e.kind == 'c') {
      CommitFd fd;
      if (!held(e.name, fd)) remove(e.name);
      continue;
    }
    if (e.kind == 'i' || keep.count(e.token) != 0) continue;
    if (e.kind == 't') {
      CommitFd fd;
      if (!held(e.name, fd)) remove(e.name);
      continue;
    }
    const bool intentLeft = std::any_of(now.begin(), now.end(), [&](const Entry& o) {
      return o.kind == 'i' && o.token == e.token && std::find(dead.begin(), dead.end(), o.name) == dead.end();
    });
    if (!intentLeft) remove(e.name);
  }
  if (!dead.empty()) SyncDir(at);
  return failed;
}

}  // namespace kx
