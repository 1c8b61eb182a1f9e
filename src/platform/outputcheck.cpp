#include "platform/outputcheck.h"
#include "platform/readfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/msgchannel.h"
#include "platform/pathcase.h"
#include "platform/registry.h"
#include "platform/stagedfile.h"
#include "platform/sysinfo.h"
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

// A work file of a run in its temporary folder: of its base name (an1.txt,
// an1.vld, an1-lin.vld) or any other run's (an<N>), with the prefixes of the
// jobs they start (t1an1.*, c1an1-lin.*, suan1.rpt); the colour scheme and the
// start's probes.
bool IsWorkFileName(const std::string& name, const std::string& baseName) {
  const std::string n = LowerAscii(name), b = LowerAscii(baseName);
  for (const char* fixed : {"high-an.txt", "testfil.$$$", "temptest.$$$"})
    if (n == fixed) return true;
  for (const char* prefix : {"", "t1", "t2", "t3", "c1", "c2", "s1", "su"}) {
    const std::string p = prefix;
    if (n.compare(0, p.size(), p) != 0) continue;
    std::size_t at = p.size();
    const auto stemEnds = [&](std::size_t end) { return end < n.size() && (n[end] == '.' || n[end] == '-'); };
    if (!b.empty() && n.compare(at, b.size(), b) == 0 && stemEnds(at + b.size())) return true;
    // A session's base name is "an" and its number: one that runs now, or a
    // later one that takes the number, writes and deletes these.
    if (n.compare(at, 2, "an") != 0) continue;
    at += 2;
    const std::size_t digits = at;
    while (at < n.size() && n[at] >= '0' && n[at] <= '9') ++at;
    if (at > digits && stemEnds(at)) return true;
  }
  return false;
}

// The suite's programs and its help folders (NAME.chm) as a program folder
// holds them, looked up there by their own names: no folder is listed.
constexpr const char* kSuitePrograms[] = {"dravik", "orvane", "quillet", "morlane", "lintrop",
                                          "varnix", "kembir", "tolva",   "mursen",  "kxcmd"};
constexpr const char* kMorlaneLock = ".morlane.lock";
// The files the programs read from a program folder besides their programs
// and help: the colour scheme, the module table, Morlane's settings and its
// single-instance lock.
constexpr const char* kKeptFiles[] = {"kald-an.txt", "options.ini", "Options.ini", "Morlane.ini", "MRLNVWIZ.INI",
                                      kMorlaneLock};
constexpr const char* kHelpStems[] = {"dravik", "dravorva", "dravquil", "lintrop", "morlane", "ssa",  "orvane",
                                      "quillet", "varnix",  "kembir",   "tolva",   "mursen",  "kxcmd"};

// folder as the messages name it: whole, without "." or "..".
std::string FullFolder(const std::string& folder) {
  std::error_code ec;
  const fs::path full = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), ec).lexically_normal();
  std::string out = ec ? folder : full.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool EndsWithNoCase(const std::string& name, const std::string& tail) {
  const std::string n = LowerAscii(name);
  return n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder path lies in with every link followed, a part not there as
// typed found in other letters; "" when it does not exist.
std::string RealFolderOf(const std::string& path) {
  std::string folder = FolderOfPath(path);
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) {
    std::string found;
    if (!ResolvePathCase(FullFolder(folder), found)) return {};
    folder = found;
  }
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out(real);
  std::free(real);
  return out;
}

// Files known by identity (device and inode), each with the index of the
// folder, of those listed, that holds it.
struct IdHash {
  std::size_t operator()(const std::pair<dev_t, ino_t>& id) const {
    return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.second) * 1000003u ^
                                      static_cast<std::uint64_t>(id.first));
  }
};
using IdSet = std::unordered_map<std::pair<dev_t, ino_t>, std::size_t, IdHash>;

// A folder as it stood when it was listed: changed when it is no longer that
// folder or its entries have changed (its times move with them).
struct FolderStamp {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime{}, ctime{};
  static bool Of(const std::string& path, FolderStamp& s) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    s = {path, st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    return true;
  }
  bool Same() const {
    FolderStamp now;
    return Of(path, now) && now.dev == dev && now.ino == ino && now.mtime.tv_sec == mtime.tv_sec &&
           now.mtime.tv_nsec == mtime.tv_nsec && now.ctime.tv_sec == ctime.tv_sec && now.ctime.tv_nsec == ctime.tv_nsec;
  }
};

// Adds the identities of folder's entries to ids (with those of its folders
// when deep), by the numbers the listing gives, and the stamps of the folders
// listed to stamps.
void AddEntries(const std::string& folder, std::size_t owner, bool deep, IdSet& ids, std::vector<FolderStamp>& stamps,
                int depth = 0) {
  FolderStamp stamp;
  if (!FolderStamp::Of(folder, stamp)) return;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  stamps.push_back(stamp);
  std::vector<std::string> below;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    ids.emplace(std::make_pair(stamp.dev, static_cast<ino_t>(e->d_ino)), owner);
    if (!deep || depth >= 16) continue;
    struct stat st{};
    if (e->d_type == DT_DIR ||
        (e->d_type == DT_UNKNOWN && ::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      below.push_back(folder + "/" + name);
  }
  ::closedir(d);
  for (const std::string& b : below) AddEntries(b, owner, true, ids, stamps, depth + 1);
}

// A folder's size (as stat gives it) up to which it is listed rather than
// asked for each name: some hundreds of entries on the usual file systems.
constexpr off_t kSmallFolderBytes = 32 * 1024;

// The names folder holds, "." and ".." left out, their identities added to
// ids as the folder's of index owner; false when it cannot be listed.
bool NamesIn(const std::string& folder, std::vector<std::string>& names, std::size_t owner, IdSet& ids) {
  names.clear();
  struct stat st{};
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return false;
  if (::fstat(::dirfd(d), &st) != 0) {
    ::closedir(d);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
    ids.emplace(std::make_pair(st.st_dev, static_cast<ino_t>(e->d_ino)), owner);
  }
  const bool whole = errno == 0;
  ::closedir(d);
  return whole;
}

// What the suite keeps for itself, known by identity: the folders of the
// programs that run, their help folders and their programs.
class TGuarded {
 public:
  struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path, owner;  // owner: the program folder in full, as a refusal names it
  };
  // Kept: a file the programs read in their folder (kKeptFiles).
  enum class Kind { None, Folder, Kept, Help, Program };
  struct Hit {
    Hit() = default;
    Hit(Kind k, std::string f, std::string keptName = {})
        : kind(k), folder(std::move(f)), kept(std::move(keptName)) {}
    Kind kind = Kind::None;
    std::string folder;
    std::string kept;  // the kept file's name, as the programs read it
  };

  // Those of the program folders and more, as they are now: made again only
  // when another folder is named or one of them has changed its entries (a
  // program or help folder added, removed or renamed changes its times).
  static const TGuarded& Now(const std::vector<std::string>& more) {
    thread_local std::vector<std::string> lastKey;
    thread_local std::unique_ptr<TGuarded> last;
    std::vector<std::string> folders = ProgramFolders();
    folders.insert(folders.end(), more.begin(), more.end());
    std::vector<std::string> key;
    for (const std::string& f : folders) {
      struct stat st{};
      if (f.empty() || ::stat(f.c_str(), &st) != 0) continue;
      key.push_back(f + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                    std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
                    std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec));
    }
    if (!last || key != lastKey) {
      last = std::make_unique<TGuarded>(folders);
      lastKey = std::move(key);
    }
    return *last;
  }

  explicit TGuarded(const std::vector<std::string>& folders) {
    for (const std::string& f : folders) {
      struct stat st{};
      if (f.empty() || ::stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      const std::string owner = FullFolder(f);
      const std::size_t known = programFolders_.size();
      Add(programFolders_, f, owner);
      if (programFolders_.size() == known) continue;  // one already met by another name
      // A folder of a few entries is listed once and only the names it holds
      // are looked at; a large one (a package folder of many files) is asked
      // for each name, which costs less than listing it.
      std::vector<std::string> names;
      // One that cannot be listed (no read permission) is asked too. The
      // listing gives the folder's entries for a second name as well.
      const bool listed = st.st_size <= kSmallFolderBytes &&
                          NamesIn(f, names, programFolders_.size() - 1, folderEntries_);
      entriesListed_.push_back(listed);
      const auto holds = [&](const std::string& name) {
        return !listed || std::find(names.begin(), names.end(), name) != names.end();
      };
      for (const char* stem : kHelpStems)
        if (holds(std::string(stem) + ".chm")) Add(helpFolders_, f + "/" + stem + ".chm", owner);
      for (const char* name : kSuitePrograms)
        if (holds(name)) Add(programs_, f + "/" + name, owner);
      for (const char* name : kKeptFiles)
        if (holds(name)) Add(kept_, f + "/" + name, owner);
    }
    // The running program, whatever its name.
    Add(programs_, "/proc/self/exe", programFolders_.empty() ? std::string() : programFolders_.front().owner);
  }

  // What path is of these, as given and as a save writes it: the stronger of
  // the two (a program, then help, then a file the programs read in their
  // folder, then another file of a program folder).
  // target: the file a save of path writes, where the caller knows it.
  Hit Of(const std::string& path, const std::string& target) const {
    if (path.empty()) return {};
    Hit best = OfName(path);
    const std::string written = target.empty() ? UserFileTarget(path) : target;
    if (written != path) {
      const Hit h = OfName(written);
      if (h.kind > best.kind) best = h;
    }
    return best;
  }

 private:
  Hit OfName(const std::string& name) const {
    struct stat st{};
    const bool exists = FreshStatAt(AT_FDCWD, name.c_str(), 0, st) && !S_ISDIR(st.st_mode);
    if (exists) {
      if (const Place* p = Find(programs_, st)) return {Kind::Program, p->owner};
      // A file the programs read there, by any name that reaches it.
      if (const Place* k = Find(kept_, st)) return {Kind::Kept, k->owner, fs::path(k->path).filename().string()};
      // A second name of a file of theirs, known by its identity: a help
      // file, or a program (any program a folder of theirs holds, among the
      // entries it held when last listed).
      if (st.st_nlink > 1) {
        const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
        if (const auto h = HelpFiles().find(id); h != helpFiles_.end())
          return {Kind::Help, helpFolders_[h->second].owner};
        if (IsProgramFile(name))
          if (const auto f = FolderEntries().find(id); f != folderEntries_.end())
            return {Kind::Program, programFolders_[f->second].owner};
      }
    }
    const std::string real = RealFolderOf(name);
    if (real.empty()) return {};
    if (const Place* h = HelpOf(real)) return {Kind::Help, h->owner};
    struct stat fst{};
    if (::stat(real.c_str(), &fst) == 0)
      if (const Place* f = Find(programFolders_, fst)) {
        if (exists && IsProgramFile(name)) return {Kind::Program, f->owner};
        // A new file of a name the programs read there, in any letters, is
        // read as theirs once it is made.
        const std::string lower = LowerAscii(fs::path(name).filename().string());
        for (const char* kept : kKeptFiles)
          if (!exists && LowerAscii(kept) == lower) return {Kind::Kept, f->owner, kept};
        return {Kind::Folder, f->owner};
      }
    return {};
  }

  // Every file under the help folders, listed again only when one of the
  // folders listed has changed (a page or a folder added, removed, renamed
  // or linked).
  const IdSet& HelpFiles() const {
    bool same = listedHelp_;
    for (const FolderStamp& s : helpStamps_) same = same && s.Same();
    if (!same) {
      helpFiles_.clear();
      helpStamps_.clear();
      for (std::size_t i = 0; i < helpFolders_.size(); ++i)
        AddEntries(helpFolders_[i].path, i, true, helpFiles_, helpStamps_);
      listedHelp_ = true;
    }
    return helpFiles_;
  }
  // The entries of the program folders, listed once: this is made again when
  // one of them changes.
  const IdSet& FolderEntries() const {
    if (!listedFolders_) {
      std::vector<FolderStamp> stamps;
      for (std::size_t i = 0; i < programFolders_.size(); ++i)
        if (i >= entriesListed_.size() || !entriesListed_[i])
          AddEntries(programFolders_[i].path, i, false, folderEntries_, stamps);
      listedFolders_ = true;
    }
    return folderEntries_;
  }

  static void Add(std::vector<Place>& to, const std::string& path, const std::string& owner) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || Find(to, st) != nullptr) return;
    to.push_back({st.st_dev, st.st_ino, path, owner});
  }
  static const Place* Find(const std::vector<Place>& in, const struct stat& st) {
    for (const Place& p : in)
      if (p.dev == st.st_dev && p.ino == st.st_ino) return &p;
    return nullptr;
  }
  // The help folder that holds the folder at real (a path without links),
  // any way up: one of theirs by identity (a bind mount of it too), or one
  // named NAME.chm, in any letters, in a program folder.
  const Place* HelpOf(const std::string& real) const {
    for (fs::path p(real);; p = p.parent_path()) {
      struct stat st{}, up{};
      if (::stat(p.c_str(), &st) == 0) {
        if (const Place* h = Find(helpFolders_, st)) return h;
        if (EndsWithNoCase(p.filename().string(), ".chm") && ::stat(p.parent_path().c_str(), &up) == 0)
          if (const Place* f = Find(programFolders_, up)) return f;
      }
      if (p == p.parent_path() || !p.has_parent_path()) break;
    }
    return nullptr;
  }

  std::vector<Place> programFolders_, helpFolders_, programs_, kept_;
  mutable IdSet helpFiles_, folderEntries_;
  mutable std::vector<FolderStamp> helpStamps_;
  mutable bool listedHelp_ = false, listedFolders_ = false;
  std::vector<bool> entriesListed_;  // each program folder's, listed when made
};

// Whether name, of a file in a program's temporary folder, is a work file's
// there: of a run (IsWorkFileName) or of one of the model work kinds.
bool IsWorkName(const std::string& name, const std::string& baseName) {
  if (IsWorkFileName(name, baseName)) return true;
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && IsModelWorkKind(std::string_view(name).substr(dot));
}

// Whether folder (a run's temporary folder) holds the file of inode ino under
// a work file's name there: a second name of a work file is that file.
bool HoldsAsWorkFile(const std::string& folder, ino_t ino, const std::string& baseName) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return false;
  bool work = false;
  while (const dirent* e = ::readdir(d))
    if (e->d_ino == ino && IsWorkName(e->d_name, baseName)) {
      work = true;
      break;
    }
  ::closedir(d);
  return work;
}

// Whether target (the file a write goes to) is one of inputs, by any name or
// link, a name in other letters being the file there.
bool IsInput(const std::string& target, const std::vector<std::string>& inputs) {
  for (const std::string& in : inputs)
    if (!in.empty() && (SameFilePath(target, in) || SameFilePath(target, UserFileTarget(in)))) return true;
  return false;
}

// Whether path is one of files: the same file by any name, or a name of it in
// other letters in its folder (the programs look their settings up whatever
// the case), a new one too.
bool IsOneOf(const std::string& path, const std::vector<std::string>& files) {
  const std::string name = LowerAscii(fs::path(path).filename().string());
  struct stat st{}, folder{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const bool inFolder = ::stat(FolderOfPath(path).c_str(), &folder) == 0;
  for (const std::string& f : files) {
    if (f.empty()) continue;
    struct stat fst{};
    if (exists && ::stat(f.c_str(), &fst) == 0 && fst.st_dev == st.st_dev && fst.st_ino == st.st_ino) return true;
    if (inFolder && LowerAscii(fs::path(f).filename().string()) == name &&
        ::stat(FolderOfPath(f).c_str(), &fst) == 0 && fst.st_dev == folder.st_dev && fst.st_ino == folder.st_ino)
      return true;
  }
  return false;
}

}  // namespace

bool IsProgramFile(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0)
    return false;
  // Executable by its mode and a program by its first bytes: a data file that
  // a copy from another system left executable is none.
  const int fd = OpenToRead(path, ReadHow::NoWait);
  if (fd < 0) return true;  // what cannot be looked into is taken for what its mode says
  char head[4] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return true;
  return (n >= 2 && head[0] == '#' && head[1] == '!') || (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
}

bool IsOwnFile(const std::string& path, const TOwnFiles& own) {
  const std::string name = fs::path(path).filename().string();
  if (name.empty()) return false;
  if (IsOneOf(path, own.Files) || IsOneOf(path, SuiteSettingsFiles())) return true;
  if (own.WorkFolder.empty()) return false;
  if (!SameFilePath(FolderOfPath(path), own.WorkFolder)) {
    // A second name of a work file there is that file.
    struct stat st{}, wst{};
    if (!FreshStatAt(AT_FDCWD, path.c_str(), 0, st) || !S_ISREG(st.st_mode) || st.st_nlink < 2 ||
        ::stat(own.WorkFolder.c_str(), &wst) != 0 || wst.st_dev != st.st_dev)
      return false;
    return HoldsAsWorkFile(own.WorkFolder, st.st_ino, own.BaseName);
  }
  // The work files there, of this run or of a session at work: a result in
  // their place would be replaced, or deleted at a clean-up.
  return IsWorkName(name, own.BaseName);
}

namespace {

constexpr const char* kLiveWorkRecord = "kxwork";

// A live session's temporary folder as its record tells it.
struct LiveWork {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string baseName, program, folder;
};

// The live sessions' folders of this user but this process's own (whose
// work files its TOwnFiles tells).
std::vector<LiveWork> LiveWorkFolders() {
  std::vector<LiveWork> out;
  for (const LiveRecordText& r : LiveRecordTexts(kLiveWorkRecord)) {
    if (r.Pid == ::getpid()) continue;
    std::vector<std::string> lines;
    if (!SplitTextLines(r.Text, lines, 8) || lines.size() < 4) continue;
    LiveWork w;
    unsigned long long dev = 0, ino = 0;
    if (std::sscanf(lines[0].c_str(), "%llu %llu", &dev, &ino) != 2) continue;
    w.dev = static_cast<dev_t>(dev);
    w.ino = static_cast<ino_t>(ino);
    w.baseName = lines[1];
    w.program = lines[2];
    w.folder = lines[3];
    out.push_back(std::move(w));
  }
  return out;
}

std::string LiveWorkRefusal(const LiveWork& w) {
  return "it is a work file of a " + w.program + " session that is open (its temporary folder is " + w.folder +
         "), which the session replaces or deletes";
}

// The live session whose work file name is: in its folder under a work
// file's name, or a second name of one there.
const LiveWork* LiveWorkOf(const std::string& name, const std::vector<LiveWork>& live) {
  struct stat folder{}, st{};
  const std::string file = fs::path(name).filename().string();
  if (::stat(FolderOfPath(name).c_str(), &folder) == 0)
    for (const LiveWork& w : live)
      if (w.dev == folder.st_dev && w.ino == folder.st_ino && IsWorkName(file, w.baseName)) return &w;
  if (!FreshStatAt(AT_FDCWD, name.c_str(), 0, st) || !S_ISREG(st.st_mode) || st.st_nlink < 2) return nullptr;
  for (const LiveWork& w : live) {
    if (w.dev == st.st_dev && HoldsAsWorkFile(w.folder, st.st_ino, w.baseName)) return &w;
  }
  return nullptr;
}

}  // namespace

bool PublishWorkFolder(LiveRecord& rec, const std::string& program, const std::string& folder,
                       const std::string& baseName, std::string& err) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = "Cannot find the folder " + folder;
    return false;
  }
  const std::string text = std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                           std::to_string(static_cast<unsigned long long>(st.st_ino)) + "\n" + baseName + "\n" +
                           program + "\n" + FullFolder(folder) + "\n";
  return rec.Publish(kLiveWorkRecord, text, err);
}

std::string LiveWorkFileRefusal(const std::string& path, const std::string& target) {
  if (path.empty()) return {};
  const std::vector<LiveWork> live = LiveWorkFolders();
  if (live.empty()) return {};
  if (const LiveWork* w = LiveWorkOf(path, live)) return LiveWorkRefusal(*w);
  const std::string written = target.empty() ? UserFileTarget(path) : target;
  if (written != path)
    if (const LiveWork* w = LiveWorkOf(written, live)) return LiveWorkRefusal(*w);
  return {};
}

std::vector<std::string> SuiteSettingsFiles() {
  // Each program's keep folder and what it keeps there, as the programs name them.
  static const struct {
    const char* program;
    std::vector<const char*> files;
  } kKept[] = {
      {"DRAV", {"dravik.ini", "quillet.ini", "orvane.ini"}},
      {"Quillet", {"Quillet.ini"}},
      {"Orvane", {"Orvane.ini"}},
      {"Lintrop", {"Lintrop.ini"}},
  };
  const auto env = [](const char* var) {
    const char* v = std::getenv(var);
    return v == nullptr ? std::string() : TrimBlanks(v);
  };
  const std::string home = env("HOME"), xdg = env("XDG_CONFIG_HOME");
  std::vector<std::string> roots = {env("ZKKEEP"), !xdg.empty() ? xdg : home.empty() ? std::string() : home + "/.config",
                                    home};
  std::vector<std::string> files;
  for (std::string root : roots) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty()) continue;
    std::error_code ec;
    root = fs::absolute(root, ec).lexically_normal().string();
    for (const auto& k : kKept) {
      const std::string folder = root + "/ZKKEEP/" + k.program + "/";
      for (const char* f : k.files) files.push_back(folder + f);
      // the probe each start makes and deletes there
      for (const char* probe : {"TempTest.$$$", "testfil.$$$"}) files.push_back(folder + probe);
    }
  }
  files.push_back(RegistryFileName());
  return files;
}

std::vector<std::string> ProgramFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    const fs::path own = exe.parent_path();
    folders.push_back(own.string());
    // Run from a folder of its program's name (the build tree's apps/NAME/NAME,
    // or a copy of it): the others are in the folders beside it, each of its
    // program's name.
    const auto holdsItsProgram = [](const fs::path& folder) {
      const std::string name = folder.filename().string();
      struct stat st{};
      return std::find(std::begin(kSuitePrograms), std::end(kSuitePrograms), name) != std::end(kSuitePrograms) &&
             ::stat((folder / name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
    };
    if (holdsItsProgram(own) && own.has_parent_path())
      for (const char* name : kSuitePrograms)
        if (const fs::path beside = own.parent_path() / name; beside != own && holdsItsProgram(beside))
          folders.push_back(beside.string());
  }
  // The package folder, where the programs a run starts are looked for too.
  const char* zk = std::getenv("ZKDIR");
  const std::string package = zk != nullptr && *zk != '\0' ? zk : "/opt/zk";
  if (fs::is_directory(package, ec)) folders.push_back(package);
  return folders;
}

namespace {

// A folder Morlane has run from keeps its lock there (kMorlaneLock): a
// program folder though no ZKDIR names it, as when a user's own batch runs in
// a Morlane copy.
std::vector<std::string> WithMorlaneFolders(const std::string& path, const std::string& target,
                                            std::vector<std::string> more) {
  for (const std::string& name : {path, target.empty() ? UserFileTarget(path) : target}) {
    const std::string real = name.empty() ? std::string() : RealFolderOf(name);
    struct stat st{};
    if (!real.empty() && ::lstat((real + "/" + kMorlaneLock).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::find(more.begin(), more.end(), real) == more.end())
      more.push_back(real);
  }
  return more;
}

}  // namespace

std::string ProgramFolderOf(const std::string& path, const std::vector<std::string>& more) {
  return TGuarded::Now(WithMorlaneFolders(path, {}, more)).Of(path, {}).folder;
}

std::string ProgramFolderRefusal(const std::string& folder, const char* what) {
  return "the folder " + FullFolder(folder) + " holds the suite's programs, which a result must never replace; " + what;
}

std::string SuiteProgramWriteRefusal(const std::string& path, const std::string& target) {
  const TGuarded::Hit hit = TGuarded::Now(WithMorlaneFolders(path, target, {})).Of(path, target);
  if (hit.kind == TGuarded::Kind::Help) return ProgramFolderRefusal(hit.folder);
  if (hit.kind == TGuarded::Kind::Program) return ProgramFolderRefusal(hit.folder, "choose another name");
  if (hit.kind == TGuarded::Kind::Kept)
    return ProgramFolderRefusal(hit.folder, ("nor " + hit.kept + ", which they read there; choose another name").c_str());
  if (const std::string live = LiveWorkFileRefusal(path, target); !live.empty()) return live + "; choose another name";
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
    return "you have no permission to write in the folder " + full + ", which belongs to " + UserNameOf(st.st_uid);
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
  // A file this user may write, in a folder of another user's that it may not: as the door says it.
  if (exists && S_ISREG(st.st_mode) && ::access(target.c_str(), W_OK) == 0)
    if (std::string why = OthersFolderWhy(target); !why.empty()) return why;
  // The save puts a new file in the folder: one that cannot be written is
  // told as the folder, not the file.
  if (std::string why = FolderUnwritableReason(FolderOfPath(target)); !why.empty()) return why;
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    if (errno == EACCES && st.st_uid != ::geteuid()) return OthersFileWhy(st.st_uid);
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
  if (IsInput(target, inputs)) return "this file is also an input of this run; it cannot be its output too";
  if (const std::string live = LiveWorkFileRefusal(output, target); !live.empty()) return live + "; choose another name";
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
  if (IsInput(UserFileTarget(chosen), own.Inputs))
    return "The file " + chosen + " is one that this session has read (its solution or coefficient values), " +
           "which a save must never replace.\nChoose another name.";
  if (const std::string live = LiveWorkFileRefusal(chosen); !live.empty())
    return "The file " + chosen + " cannot be saved there: " + live + ".\nChoose another name.";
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

std::string WordsAfterFileName(const std::string& path, const std::string& err) {
  const std::string text = WithoutRoutineNames(err);
  // The first naming, which a reason follows after ": "; a later one (a
  // command that puts a backup back) is no start of it.
  std::size_t at = std::string::npos, length = 0;
  for (const char* after : {":", ""}) {
    for (const std::string& name : {path, UserFileName(path)}) {
      const std::size_t found = name.empty() ? std::string::npos : text.find(name + after);
      if (found < at) at = found, length = name.size();
    }
    if (at != std::string::npos) break;
  }
  if (at == std::string::npos) return {};
  std::string why = text.substr(at + length);
  const std::size_t start = why.find_first_not_of(":;,. \"");
  why = start == std::string::npos ? std::string() : why.substr(start);
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  return why;
}

std::string SaveFailureReason(const std::string& path, const std::string& err) {
  // The writer names the file and, where it knows one, the reason after it;
  // the file and its folder are looked at only when it gave none.
  std::string why = WordsAfterFileName(path, err);
  if (why.empty()) why = UnwritableReason(path);
  if (why.empty()) why = "the file could not be written whole; the disk may be full";
  return why;
}

std::string AsSentence(const std::string& why) {
  const std::size_t line = why.find_last_of('\n');
  const std::string_view last = std::string_view(why).substr(line == std::string::npos ? 0 : line + 1);
  if (last.substr(0, 2) == "  " || (!why.empty() && why.back() == '.')) return why;
  return why + ".";
}

std::string SaveFailureText(const std::string& path, const std::string& err, const std::string& lead) {
  return lead + " " + path + ": " + AsSentence(SaveFailureReason(path, err)) + "\nChoose another folder or name.";
}

}  // namespace kx
