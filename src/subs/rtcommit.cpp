#include "subs/rtcommit.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/stagedfile.h"

namespace kx {
namespace {

constexpr std::string_view kIntentHead = "KXCOMMIT 1\n";
constexpr std::size_t kMaxIntent = 1u << 20;
constexpr std::size_t kMaxPath = 4096;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view BaseOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat sb{};
  return ::lstat(path.c_str(), &sb) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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

bool TakeChar(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// A file of the run's own naming beside final (or, with final empty, anywhere).
bool OwnName(const std::string& path, std::string_view tail, const std::string& final) {
  long pid = 0;
  if (path.empty() || path[0] != '/' || !CommitNameOf(BaseOf(path), tail, pid)) return false;
  return final.empty() || FolderOf(path) == FolderOf(final);
}

bool PlainFinal(const std::string& final) {
  const std::string_view base = BaseOf(final);
  return !final.empty() && final[0] == '/' && !base.empty() && base != "." && base != "..";
}

// Puts the old file back wherever a step had changed it, latest step first,
// and removes the temporaries.
void Rollback(const std::vector<CommitStep>& steps) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const CommitStep& s = *it;
    if (!s.backup.empty() && Exists(s.backup)) {
      // A backup still linked to the name it keeps: the name was never replaced.
      if (SameFile(s.backup, s.final)) ::unlink(s.backup.c_str());
      else ::rename(s.backup.c_str(), s.final.c_str());
    } else if (s.backup.empty() && !s.temp.empty() && !Exists(s.temp)) {
      // A new name the step made.
      ::unlink(s.final.c_str());
    }
    if (!s.temp.empty()) ::unlink(s.temp.c_str());
  }
}

std::vector<std::string> FoldersOf(const std::vector<CommitStep>& steps) {
  std::vector<std::string> folders;
  for (const CommitStep& s : steps) {
    const std::string f = FolderOf(s.final);
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  }
  return folders;
}

void SyncFolders(const std::vector<std::string>& folders) {
  for (const std::string& f : folders) SyncFolderOf(f + "/x");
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

}  // namespace

std::string CommitStem(const std::string& folder) {
  return (folder.empty() ? std::string(".") : folder) + "/.kx" + std::to_string(::getpid()) + "-";
}

bool CommitNameOf(std::string_view entry, std::string_view tail, long& pid) {
  if (entry.size() <= 3 + tail.size() || entry.substr(0, 3) != ".kx" ||
      entry.substr(entry.size() - tail.size()) != tail)
    return false;
  const std::string_view body = entry.substr(3, entry.size() - 3 - tail.size());
  const std::size_t dash = body.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 >= body.size() ||
      body.size() - dash - 1 > 4)
    return false;
  auto digits = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(body.substr(0, dash)) || !digits(body.substr(dash + 1))) return false;
  pid = std::stol(std::string(body.substr(0, dash)));
  return true;
}

std::string FormatCommitIntent(const CommitIntent& intent) {
  std::string out(kIntentHead);
  for (const std::string& c : intent.copies) {
    out += "C ";
    Field(out, c);
    out += '\n';
  }
  for (const CommitStep& s : intent.steps) {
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
    out += '\n';
  }
  out += "END\n";
  return out;
}

bool ParseCommitIntent(std::string_view text, CommitIntent& intent) {
  intent = CommitIntent{};
  if (text.size() > kMaxIntent || text.substr(0, kIntentHead.size()) != kIntentHead) return false;
  std::size_t pos = kIntentHead.size();
  while (pos < text.size()) {
    const char kind = text[pos];
    if (text.substr(pos) == "END\n") {
      return !intent.copies.empty() && !intent.steps.empty();
    }
    ++pos;
    if (!TakeChar(text, pos, ' ')) return false;
    if (kind == 'C') {
      std::string c;
      if (!TakeField(text, pos, c) || !TakeChar(text, pos, '\n') || !OwnName(c, kCommitIntentTail, ""))
        return false;
      if (!intent.steps.empty()) return false;
      intent.copies.push_back(std::move(c));
    } else if (kind == 'R' || kind == 'D') {
      CommitStep s;
      if (kind == 'R' && (!TakeField(text, pos, s.temp) || !TakeChar(text, pos, ' '))) return false;
      if (!TakeField(text, pos, s.final) || !TakeChar(text, pos, ' ') || !TakeField(text, pos, s.backup) ||
          !TakeChar(text, pos, '\n'))
        return false;
      if (!PlainFinal(s.final)) return false;
      if (kind == 'R' && !OwnName(s.temp, kCommitTempTail, s.final)) return false;
      if (!s.backup.empty() && !OwnName(s.backup, kCommitBackupTail, s.final)) return false;
      if (kind == 'D' && s.backup.empty()) return false;
      // Each folder the intent changes holds a copy of it.
      if (std::none_of(intent.copies.begin(), intent.copies.end(),
                       [&](const std::string& c) { return FolderOf(c) == FolderOf(s.final); }))
        return false;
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
  std::vector<CommitStep> todo;
  int n = 0;
  for (CommitStep& s : steps) {
    const bool exists = Exists(s.final);
    if (s.temp.empty() && !exists) continue;
    s.backup = exists ? CommitStem(FolderOf(s.final)) + std::to_string(++n) + std::string(kCommitBackupTail) : "";
    todo.push_back(std::move(s));
  }
  if (todo.empty()) return 0;
  const std::vector<std::string> folders = FoldersOf(todo);
  CommitIntent intent;
  std::vector<int> fds;
  int rc = 0;
  auto closeAll = [&]() {
    for (int fd : fds) ::close(fd);
    fds.clear();
  };
  auto unlinkCopies = [&]() {
    for (const std::string& c : intent.copies) ::unlink(c.c_str());
  };
  for (const std::string& f : folders) {
    std::string name;
    const int fd = CreateLockedTemp(CommitStem(f), kCommitIntentTail, O_WRONLY, 0600, name);
    if (fd < 0) {
      rc = errno ? errno : EIO;
      break;
    }
    fds.push_back(fd);
    intent.copies.push_back(name);
  }
  intent.steps = todo;
  if (rc == 0) {
    const std::string text = FormatCommitIntent(intent);
    for (int fd : fds) {
      if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
        rc = errno ? errno : EIO;
        break;
      }
    }
  }
  if (rc == 0)
    for (const std::string& c : intent.copies)
      if (!SyncFolderOf(c)) rc = errno ? errno : EIO;
  if (rc != 0) {
    unlinkCopies();
    closeAll();
    Rollback(todo);
    return rc;
  }
  // The old files stay reachable under their backup names until the end.
  for (const CommitStep& s : todo) {
    if (s.temp.empty() || s.backup.empty()) continue;
    // A name left by a dead run of the same process id goes first.
    bool linked = ::link(s.final.c_str(), s.backup.c_str()) == 0;
    if (!linked && errno == EEXIST && ::unlink(s.backup.c_str()) == 0)
      linked = ::link(s.final.c_str(), s.backup.c_str()) == 0;
    // A file system without hard links: the old file moves aside.
    if (!linked && ::rename(s.final.c_str(), s.backup.c_str()) != 0) {
      rc = errno ? errno : EIO;
      break;
    }
  }
  for (std::size_t i = 0; rc == 0 && i < todo.size(); ++i) {
    const CommitStep& s = todo[i];
    const bool ok = s.temp.empty() ? ::rename(s.final.c_str(), s.backup.c_str()) == 0 || errno == ENOENT
                                   : ::rename(s.temp.c_str(), s.final.c_str()) == 0;
    if (!ok) rc = errno ? errno : EIO;
  }
  if (rc == 0)
    for (const std::string& f : folders)
      if (!SyncFolderOf(f + "/x")) rc = errno ? errno : EIO;
  if (rc != 0) {
    Rollback(todo);
    SyncFolders(folders);
    unlinkCopies();
    closeAll();
    return rc;
  }
  // The first copy's removal is the commit: from here on a run that finds a
  // copy left over finishes the clean-up and undoes nothing.
  for (const std::string& c : intent.copies) ::unlink(c.c_str());
  closeAll();
  SyncFolders(folders);
  for (const CommitStep& s : todo)
    if (!s.backup.empty()) ::unlink(s.backup.c_str());
  return 0;
}

void RecoverCommits(const std::string& folder) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  std::vector<std::string> intents, backups;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      long pid = 0;
      const std::string entry = e->d_name;
      const bool intent = CommitNameOf(entry, kCommitIntentTail, pid);
      if (!intent && !CommitNameOf(entry, kCommitBackupTail, pid)) continue;
      if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      (intent ? intents : backups).push_back(dir + "/" + entry);
    }
    ::closedir(d);
  }
  bool settled = true;
  for (const std::string& path : intents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat sb{};
    // Another run may be putting it back at this moment.
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      settled = false;
      continue;
    }
    std::string text;
    char buf[8192];
    ssize_t got = 0;
    while (text.size() <= kMaxIntent && (got = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
    CommitIntent in;
    if (got < 0 || !ParseCommitIntent(text, in)) {
      // Cut short while it was written: nothing had been changed yet.
      if (got >= 0) ::unlink(path.c_str());
      ::close(fd);
      continue;
    }
    const std::vector<std::string> folders = FoldersOf(in.steps);
    // Every copy there and alike: the commit was under way, and is undone.
    // The first copy gone: the commit was made, only its clean-up is left.
    // Another copy gone: nothing had been changed yet, or it has been undone.
    const bool all = std::all_of(in.copies.begin(), in.copies.end(), [&](const std::string& c) {
      if (SameFile(c, path)) return true;
      const int cfd = ::open(c.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (cfd < 0) return false;
      std::string other;
      ssize_t n = 0;
      while (other.size() <= text.size() && (n = ::read(cfd, buf, sizeof buf)) > 0) other.append(buf, static_cast<std::size_t>(n));
      ::close(cfd);
      return other == text;
    });
    if (all) {
      Rollback(in.steps);
      SyncFolders(folders);
    } else if (!Exists(in.copies.front())) {
      for (const CommitStep& s : in.steps)
        if (!s.backup.empty()) ::unlink(s.backup.c_str());
    }
    for (auto it = in.copies.rbegin(); it != in.copies.rend(); ++it) ::unlink(it->c_str());
    ::unlink(path.c_str());
    SyncFolders(folders);
    ::close(fd);
  }
  // What finished commits of dead runs left behind.
  if (settled)
    for (const std::string& b : backups) ::unlink(b.c_str());
}

}  // namespace kx
