#include "subs/rtcommit.h"

#include "platform/stagedfile.h"

#include <dirent.h>
#include <fcntl.h>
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

namespace {

constexpr std::string_view kIntentHead = "KXCOMMIT 2\n";
constexpr std::string_view kIntentKind = "KXCOMMIT ";
constexpr std::size_t kMaxIntent = 1u << 20;
constexpr std::size_t kMaxPath = 4096;

std::string Hex(std::size_t bytes) {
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

CommitFileId IdOf(const struct stat& sb) {
  return CommitFileId{static_cast<std::uint64_t>(sb.st_ino), static_cast<std::uint64_t>(sb.st_size),
                      static_cast<std::uint64_t>(sb.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(sb.st_mtim.tv_nsec)};
}

// A regular file of this user.
bool Mine(const struct stat& sb) { return S_ISREG(sb.st_mode) && sb.st_uid == ::geteuid(); }

// An intent to act on: this user's, which nobody else may write, under one name only.
bool Trusted(const struct stat& sb) {
  return Mine(sb) && (sb.st_mode & (S_IWGRP | S_IWOTH)) == 0 && sb.st_nlink == 1;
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
         TakeChar(text, pos, ' ') && TakeNumber(text, pos, id.mtime);
}

void PutId(std::string& out, const CommitFileId& id) {
  out += std::to_string(id.ino) + ' ' + std::to_string(id.size) + ' ' + std::to_string(id.mtime);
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

// What a name of the folder holds, next to a recorded file.
enum class Holds { Nothing, That, Other };

Holds Look(int dirfd, const std::string& name, const CommitFileId& id, struct stat& sb) {
  if (::fstatat(dirfd, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Holds::Nothing : Holds::Other;
  return Mine(sb) && IdOf(sb) == id ? Holds::That : Holds::Other;
}

// Puts back what one step changed, as long as every file it moves is still
// the one the commit recorded. False (with why) when it cannot be done; act
// false only finds that out.
bool Undo(int dirfd, const IntentStep& s, bool act, std::string& why) {
  struct stat fb{}, bb{}, tb{};
  const Holds made = s.temp.empty() ? Holds::Other : Look(dirfd, s.final, s.made, fb);
  const Holds old = s.backup.empty() ? Holds::Nothing : Look(dirfd, s.backup, s.old, bb);
  if (made == Holds::That) {
    // The run's new file holds the name.
    if (s.backup.empty()) {
      if (act) ::unlinkat(dirfd, s.final.c_str(), 0);
    } else if (old == Holds::That) {
      if (act && ::renameat(dirfd, s.backup.c_str(), dirfd, s.final.c_str()) != 0) {
        why = "'" + s.backup + "' could not be put back as '" + s.final + "'";
        return false;
      }
    } else {
      why = "the old '" + s.final + "' kept as '" + s.backup + "' is no longer there";
      return false;
    }
  } else if (old == Holds::That) {
    struct stat now{};
    const bool there = ::fstatat(dirfd, s.final.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno == ENOENT) {
      if (act) ::renameat(dirfd, s.backup.c_str(), dirfd, s.final.c_str());
    } else if (there && (IdOf(now) == s.old || Mine(now))) {
      // Never replaced (the backup is a second link to it), or replaced
      // since by another run's file: the old file is no longer wanted.
      if (act) ::unlinkat(dirfd, s.backup.c_str(), 0);
    } else {
      why = "'" + s.final + "' now holds something that is not this user's file";
      return false;
    }
  }
  if (act && !s.temp.empty() && Look(dirfd, s.temp, s.made, tb) == Holds::That) ::unlinkat(dirfd, s.temp.c_str(), 0);
  return true;
}

// Lets go what a made commit keeps no longer.
void Finish(int dirfd, const IntentStep& s) {
  struct stat sb{};
  if (!s.backup.empty() && Look(dirfd, s.backup, s.old, sb) == Holds::That) ::unlinkat(dirfd, s.backup.c_str(), 0);
  if (!s.temp.empty() && Look(dirfd, s.temp, s.made, sb) == Holds::That) ::unlinkat(dirfd, s.temp.c_str(), 0);
}

// The folder of a copy, reached from dirfd through folder without following a link.
CommitFd OpenRelative(int dirfd, const std::string& folder) {
  CommitFd cur(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = 0;
  while (cur.get() >= 0 && start < folder.size()) {
    const std::size_t slash = std::min(folder.find('/', start), folder.size());
    const std::string part = folder.substr(start, slash - start);
    start = slash + 1;
    if (part == ".") continue;
    cur = CommitFd(::openat(cur.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return cur;
}

struct Peer {
  bool present = false;
  char state = 'P';
  CommitFd fd;
};

// Another copy of the intent, found where the intent says and checked to be
// that copy.
Peer ReadPeer(int dirfd, const IntentCopy& c, const std::string& id) {
  Peer p;
  CommitFd dir = OpenRelative(dirfd, c.folder);
  struct stat ds{};
  if (dir.get() < 0 || ::fstat(dir.get(), &ds) != 0 || static_cast<std::uint64_t>(ds.st_dev) != c.dev ||
      static_cast<std::uint64_t>(ds.st_ino) != c.ino)
    return p;
  CommitFd fd(::openat(dir.get(), c.name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat sb{};
  if (fd.get() < 0 || ::fstat(fd.get(), &sb) != 0 || !Trusted(sb)) return p;
  std::string text;
  CommitIntent in;
  if (!ReadText(fd.get(), text) || !ParseCommitIntent(text, in) || in.id != id) return p;
  p.present = true;
  p.state = in.state;
  p.fd = std::move(fd);
  return p;
}

// What to do by hand when an intent cannot be settled.
std::string ByHand(const std::string& folder, const std::string& name, const CommitIntent& in,
                   const std::string& why) {
  std::string out = "A run killed while it put its results in place left '" + folder + "/" + name +
                    "', which cannot be settled safely: " + why + ".\n";
  out += "Nothing has been changed. To restore the files as they were before that run, in '" + folder + "':\n";
  for (auto it = in.steps.rbegin(); it != in.steps.rend(); ++it) {
    if (!it->backup.empty()) out += "  rename '" + it->backup + "' to '" + it->final + "'\n";
    else out += "  delete '" + it->final + "' if it holds that run's result\n";
    if (!it->temp.empty()) out += "  delete '" + it->temp + "'\n";
  }
  out += "  then delete '" + name + "'.";
  return out;
}

}  // namespace

std::string CommitStem(const std::string& folder) {
  return (folder.empty() ? std::string(".") : folder) + "/.kx" + Token() + "-";
}

bool CommitNameOf(std::string_view entry, std::string_view tail, std::string& token) {
  if (entry.size() <= 3 + tail.size() || entry.substr(0, 3) != ".kx" ||
      entry.substr(entry.size() - tail.size()) != tail)
    return false;
  const std::string_view body = entry.substr(3, entry.size() - 3 - tail.size());
  const std::size_t dash = body.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 16 || dash + 1 >= body.size() ||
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
      out += "R ";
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
    } else if (kind == 'R' || kind == 'D') {
      IntentStep s;
      if (kind == 'R' && (!TakeField(text, pos, s.temp) || !TakeChar(text, pos, ' '))) return false;
      if (!TakeField(text, pos, s.final) || !TakeChar(text, pos, ' ') || !TakeField(text, pos, s.backup))
        return false;
      if (kind == 'R' && (!TakeChar(text, pos, ' ') || !TakeId(text, pos, s.made))) return false;
      if (!s.backup.empty() && (!TakeChar(text, pos, ' ') || !TakeId(text, pos, s.old))) return false;
      if (!TakeChar(text, pos, '\n') || !PlainName(s.final)) return false;
      if (kind == 'R' && !OwnName(s.temp, kCommitTempTail)) return false;
      if (!s.backup.empty() && !OwnName(s.backup, kCommitBackupTail)) return false;
      if (kind == 'D' && s.backup.empty()) return false;
      if (intent.copies.empty()) return false;
      intent.steps.push_back(std::move(s));
    } else {
      return false;
    }
  }
  return false;
}

int CommitTogether(std::vector<CommitStep> steps) {
  // Each existing file a step replaces or deletes gets a backup name; a
  // deletion of a name that holds nothing is no step.
  struct Place {
    std::string path;
    CommitFd dir;
    std::uint64_t dev = 0, ino = 0;
    std::string intent;  // full name of its copy
    CommitFd intentFd;
    CommitIntent in;
    bool marked = false;
  };
  std::vector<Place> places;
  int rc = 0;
  auto placeOf = [&](const std::string& folder) -> Place* {
    for (Place& p : places)
      if (p.path == folder) return &p;
    Place p;
    p.path = folder;
    p.dir = CommitFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat ds{};
    if (p.dir.get() < 0 || ::fstat(p.dir.get(), &ds) != 0) return nullptr;
    p.dev = static_cast<std::uint64_t>(ds.st_dev);
    p.ino = static_cast<std::uint64_t>(ds.st_ino);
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
    if (!s.temp.empty()) {
      is.temp = BaseOf(s.temp);
      const bool known = s.lock.get() >= 0 ? ::fstat(s.lock.get(), &tb) == 0 : ::lstat(s.temp.c_str(), &tb) == 0;
      if (!known) {
        rc = errno ? errno : EIO;
        break;
      }
      is.made = IdOf(tb);
    }
    if (exists) {
      is.old = IdOf(fb);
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
      break;
    }
    p.intentFd = CommitFd(fd);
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
                                 : std::filesystem::path(q.path).lexically_relative(p.path).string();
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
    for (Place& p : places) {
      for (auto it = p.in.steps.rbegin(); it != p.in.steps.rend(); ++it) {
        std::string why;
        Undo(p.dir.get(), *it, true, why);
      }
      SyncDir(p.dir.get());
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
    if (::fstatat(dirfd, s.backup.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0) s.old = IdOf(sb);
  };
  // The old files stay reachable under their backup names until the end.
  for (Place& p : places) {
    for (IntentStep& s : p.in.steps) {
      if (rc != 0) break;
      if (s.temp.empty() || s.backup.empty()) continue;
      if (::linkat(p.dir.get(), s.final.c_str(), p.dir.get(), s.backup.c_str(), 0) == 0) {
        backedUp(p.dir.get(), s);
        continue;
      }
      // A file system without hard links: the old file moves aside. A name
      // taken meanwhile is never replaced.
      if (errno == EEXIST || ::renameat2(p.dir.get(), s.final.c_str(), p.dir.get(), s.backup.c_str(), RENAME_NOREPLACE) != 0)
        rc = errno ? errno : EIO;
      else
        backedUp(p.dir.get(), s);
    }
  }
  for (Place& p : places) {
    for (IntentStep& s : p.in.steps) {
      if (rc != 0) break;
      bool ok = false;
      if (!s.temp.empty()) {
        ok = ::renameat(p.dir.get(), s.temp.c_str(), p.dir.get(), s.final.c_str()) == 0;
      } else if (::renameat2(p.dir.get(), s.final.c_str(), p.dir.get(), s.backup.c_str(), RENAME_NOREPLACE) == 0) {
        backedUp(p.dir.get(), s);
        ok = true;
      } else {
        ok = errno == ENOENT;
      }
      if (!ok) rc = errno ? errno : EIO;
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
  for (Place& p : places) ::unlink(p.intent.c_str());
  for (Place& p : places) SyncDir(p.dir.get());
  for (Place& p : places)
    for (const IntentStep& s : p.in.steps) Finish(p.dir.get(), s);
  for (Place& p : places) SyncDir(p.dir.get());
  return 0;
}

bool RecoverCommits(const std::string& folder, std::string& problem) {
  problem.clear();
  const std::string dir = folder.empty() ? std::string(".") : folder;
  CommitFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat ds{};
  if (dfd.get() < 0 || ::fstat(dfd.get(), &ds) != 0) return true;
  std::vector<std::string> intents, temps, backups;
  auto list = [&]() {
    intents.clear();
    temps.clear();
    backups.clear();
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string token;
        const std::string entry = e->d_name;
        if (CommitNameOf(entry, kCommitIntentTail, token)) intents.push_back(entry);
        else if (CommitNameOf(entry, kCommitTempTail, token)) temps.push_back(entry);
        else if (CommitNameOf(entry, kCommitBackupTail, token)) backups.push_back(entry);
      }
      ::closedir(d);
    }
  };
  list();
  const int at = dfd.get();
  bool settled = true;
  auto refuse = [&](const std::string& text) {
    settled = false;
    if (!problem.empty()) problem += '\n';
    problem += text;
  };
  for (const std::string& name : intents) {
    CommitFd fd(::openat(at, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat sb{};
    // Another user's, or one that others may have written, proves nothing.
    if (fd.get() < 0 || ::fstat(fd.get(), &sb) != 0 || !Trusted(sb)) continue;
    // Held by a run that lives (committing, or settling it at this moment).
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::string text;
    if (!ReadText(fd.get(), text)) continue;
    CommitIntent in;
    if (!ParseCommitIntent(text, in)) {
      if (text.size() >= kIntentKind.size() && text.substr(0, kIntentKind.size()) == kIntentKind &&
          text.substr(0, kIntentHead.size()) != kIntentHead) {
        refuse("A run killed while it put its results in place left '" + dir + "/" + name +
               "', written by an older version of this program: nothing has been put back.\n"
               "Rename each '.kx...kxold~' file it lists back to the name beside it, then delete it.");
        continue;
      }
      // Cut short while it was written: nothing had been changed yet, and no
      // old file was kept aside. Old files kept by its run say otherwise.
      std::string token, other;
      CommitNameOf(name, kCommitIntentTail, token);
      std::string kept;
      for (const std::string& b : backups)
        if (CommitNameOf(b, kCommitBackupTail, other) && other == token) kept += " '" + b + "'";
      if (!kept.empty()) {
        refuse("A run killed while it put its results in place left '" + dir + "/" + name +
               "', which cannot be settled safely: it is damaged, and old files that its run kept aside are "
               "still there:" + kept + ".\nNothing has been changed. Rename each of them back to the name of "
               "the file it was, then delete '" + name + "'.");
        continue;
      }
      ::unlinkat(at, name.c_str(), 0);
      continue;
    }
    const auto self = std::find_if(in.copies.begin(), in.copies.end(), [](const IntentCopy& c) { return c.folder == "."; });
    if (self->name != name || self->dev != static_cast<std::uint64_t>(ds.st_dev) ||
        self->ino != static_cast<std::uint64_t>(ds.st_ino)) {
      refuse(ByHand(dir, name, in,
                    "it was written in another folder (this one is a copy of it, or is seen through another path)"));
      continue;
    }
    std::vector<Peer> peers;
    bool committed = in.state == 'C';
    for (const IntentCopy& c : in.copies) {
      if (c.folder == ".") continue;
      peers.push_back(ReadPeer(at, c, in.id));
      if (peers.back().present && peers.back().state == 'C') committed = true;
    }
    if (committed) {
      // Every copy is marked before this one goes, so that none of them is
      // then taken for a commit that never happened.
      bool allMarked = in.state == 'C' || Mark(fd.get(), 'C');
      for (Peer& p : peers)
        if (p.present && p.state != 'C')
          allMarked = allMarked && ::flock(p.fd.get(), LOCK_EX | LOCK_NB) == 0 && Mark(p.fd.get(), 'C');
      for (const IntentStep& s : in.steps) Finish(at, s);
      SyncDir(at);
      if (allMarked) ::unlinkat(at, name.c_str(), 0);
      SyncDir(at);
      continue;
    }
    // Every step can be undone, or none is.
    std::string why;
    for (auto it = in.steps.rbegin(); it != in.steps.rend(); ++it) {
      std::string w;
      if (!Undo(at, *it, false, w)) why += (why.empty() ? "" : "; ") + w;
    }
    if (!why.empty()) {
      refuse(ByHand(dir, name, in, why));
      continue;
    }
    for (auto it = in.steps.rbegin(); it != in.steps.rend(); ++it) {
      std::string w;
      Undo(at, *it, true, w);
    }
    SyncDir(at);
    ::unlinkat(at, name.c_str(), 0);
    SyncDir(at);
  }
  // What an intent still needs stays with it.
  if (!settled) return false;
  // What dead runs left without an intent (or with one that stays, and
  // keeps its files): temporaries that no living run holds locked, and
  // backups whose commits were made. The intents are looked for after the
  // backups were, so that a commit begun in between is seen.
  const std::vector<std::string> seenBackups = backups;
  list();
  std::set<std::string> held;
  for (const std::string& i : intents) {
    std::string token;
    CommitNameOf(i, kCommitIntentTail, token);
    held.insert(token);
  }
  for (const std::string& t : temps) {
    std::string token;
    CommitNameOf(t, kCommitTempTail, token);
    if (held.count(token) != 0) continue;
    CommitFd fd(::openat(at, t.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat sb{};
    if (fd.get() >= 0 && ::fstat(fd.get(), &sb) == 0 && Mine(sb) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(at, t.c_str(), 0);
  }
  for (const std::string& b : seenBackups) {
    std::string token;
    struct stat sb{};
    CommitNameOf(b, kCommitBackupTail, token);
    if (held.count(token) == 0 && ::fstatat(at, b.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && Mine(sb))
      ::unlinkat(at, b.c_str(), 0);
  }
  return true;
}

}  // namespace kx
