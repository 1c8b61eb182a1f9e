// Helpers the tests share: a temporary folder that cleans up after itself and
// whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/owntmp.h"

namespace kx::testutil {

// Whether the address sanitizer is built in: it reserves far more address space
// than a test's memory limit allows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// How long a test waits for what it needs (a window shown, a box up, a file
// written, a process ended) before it gives up. Generous, since a machine
// busy with other work may run a test many times slower than an idle one; a
// wait ends as soon as its condition holds, so only a failing test pays it.
inline constexpr int kWaitMs = 60000;
// The same for a whole run of programs (a simulation, an analysis, a load).
inline constexpr int kRunWaitMs = 240000;

// Polls pred until it holds or ms have passed; false when it never held.
// For tests without an event loop (widget tests use WaitUntil, which keeps
// the loop running). pace: the pause between two looks, longer where a look
// costs the machine something (a walk of /proc, a tool started).
template <class Pred>
bool PollUntil(Pred pred, int ms = kWaitMs, std::chrono::milliseconds pace = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return pred();
    std::this_thread::sleep_for(pace);
  }
  return true;
}

// The one sleep of a test that waits for nothing (support/waitrule.h): a
// file's time that must differ by a second, a stand-in that must stay up a
// while, starts that must lie apart. why says which, in words.
template <std::size_t N>
void PauseNotAWait(std::chrono::milliseconds ms, const char (&why)[N]) {
  static_assert(N > 8, "say in words why the pause is no wait");
  (void)why;
  std::this_thread::sleep_for(ms);
}

// How long the calling thread has stood ready to run while other work had
// the processors (/proc/thread-self/schedstat). Taken off a time a test
// measures, it leaves the part that a busy machine did not add.
inline std::chrono::nanoseconds ReadyWaited() {
  std::ifstream in("/proc/thread-self/schedstat");
  long long onCpu = 0, ready = 0;
  in >> onCpu >> ready;
  return std::chrono::nanoseconds(in ? ready : 0);
}

// What a folder of a program's own notes of its maker, so that a folder a
// stopped program left can be told from one whose program still runs: the
// process and when it started (ticks since boot, /proc/<pid>/stat), for a
// number the system may give again. "" when it cannot be read or the
// process has ended.
inline std::string ProcessStart(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream f(stat.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22 && (f >> field); ++i)
    if (i == 3 && field == "Z") return "";  // ended, waiting to be reaped
  return f ? field : "";
}
inline std::string OwnerNote() {
  return "kx test program " + std::to_string(::getpid()) + " " + ProcessStart(::getpid()) + "\n";
}

// mkdtemp for a folder that lives as long as the test program: made from the
// template in place (nullptr when it cannot be), with mode less the umask,
// and removed with everything in it when the program ends, by the process
// that made it (never by a child it forked), so that a run leaves nothing
// behind in the shared folder.
struct RunFolders {
  std::vector<std::pair<pid_t, std::string>> folders;
  // Removes what this process made (never what its parent made before a
  // fork); the list empties.
  void RemoveOwn() {
    for (const auto& [pid, path] : folders) {
      std::error_code ec;
      if (pid == ::getpid()) std::filesystem::remove_all(path, ec);
    }
    folders.clear();
  }
  ~RunFolders() { RemoveOwn(); }
};
inline RunFolders& MadeForRun() {
  static RunFolders made;
  return made;
}
inline char* MkdtempForRun(std::string& tmpl, mode_t mode = 0700) {
  RunFolders& made = MadeForRun();
  char* d = nullptr;
  if (mode == 0700) {
    d = ::mkdtemp(tmpl.data());
  } else if (tmpl.size() >= 6 && tmpl.compare(tmpl.size() - 6, 6, "XXXXXX") == 0) {
    // mkdtemp's own way, with a mode others may pass through
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int tries = 0; tries < 1000 && d == nullptr; ++tries) {
      for (std::size_t i = tmpl.size() - 6; i < tmpl.size(); ++i) tmpl[i] = kChars[random() % (sizeof kChars - 1)];
      if (::mkdir(tmpl.c_str(), mode) == 0) d = tmpl.data();
      else if (errno != EEXIST) break;
    }
  }
  if (d != nullptr) made.folders.emplace_back(::getpid(), tmpl);
  return d;
}

// Every test program gives itself a home of its own (and, started by hand
// outside a run of ctest, a temporary folder): HandRunHome in
// support/handrun.cpp, linked into every test program.

// The run's folder by a short name, for what must be named shortly wherever
// the build tree lies (a socket's folder, Morlane's home of at most 30
// characters): /tmp/kxr-<tag>, a link to the run's folder that the run's
// first test makes and its last takes away (KX_TEST_SHORT). Outside a run,
// the test framework's temporary folder, or one of its own in /tmp when
// that is deep. Ends with "/".
inline std::string ShortTempDir() {
  const char* s = std::getenv("KX_TEST_SHORT");
  const char* run = std::getenv("KX_TEST_RUN");
  std::error_code ec;
  // only the run's own link: never a folder of another's that took the name
  if (s != nullptr && *s != '\0' && run != nullptr && std::filesystem::is_symlink(s, ec) &&
      std::filesystem::read_symlink(s, ec) == std::filesystem::path(run))
    return std::string(s) + "/";
  const std::string t = ::testing::TempDir();
  // Run by hand from a deep folder: a short one of the program's own, gone
  // when it ends, so that a socket's name stays within its bound.
  if (t.size() > 40) {
    static const std::string own = [] {
      // others may pass through, as to the run's own (a test plays another user)
      std::string o = "/tmp/kxsXXXXXX";
      if (MkdtempForRun(o, 0711) == nullptr) return std::string();
      std::ofstream(o + "/owner") << OwnerNote();  // the next hand run takes it away once this one ended
      return o + "/";
    }();
    if (!own.empty()) return own;
  }
  return t;
}

// This user's own folder in /tmp, /tmp/kaldrex-<uid>: a program started
// without a runtime folder is given it, and the search for a temporary
// folder ends there. A test reaches it only in a /tmp of its program's own
// (owntmp.h), never the user's, where the running programs keep their
// channels: Ok() says whether it may, Why() why not (a test skips then).
// What was not there before goes again when the object goes.
class OwnTmpFolderUse {
 public:
  OwnTmpFolderUse() : ok_(HasOwnTmp(why_)) {
    std::error_code ec;
    there_ = std::filesystem::exists(std::filesystem::symlink_status(Path(), ec));
  }
  ~OwnTmpFolderUse() {
    std::error_code ec;
    if (ok_ && !there_) std::filesystem::remove_all(Path(), ec);
  }
  OwnTmpFolderUse(const OwnTmpFolderUse&) = delete;
  OwnTmpFolderUse& operator=(const OwnTmpFolderUse&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  static std::string Path() { return "/tmp/kaldrex-" + std::to_string(::geteuid()); }

 private:
  std::string why_;
  bool ok_ = false, there_ = false;
};

// The cases of a table that cannot run here (a right this user lacks, a file
// system without a feature). A test that left any out ends as skipped, naming
// them, so that its pass never speaks for them; a failure still fails it.
class LeftOutCases {
 public:
  void Add(const std::string& name, const std::string& why) {
    told_ += (told_.empty() ? "" : "; ") + name + " (" + why + ")";
  }
  ~LeftOutCases() {
    if (!told_.empty()) Tell(told_);
  }

 private:
  static void Tell(const std::string& told) { GTEST_SKIP() << "not run here: " << told; }
  std::string told_;
};

// What a folder named in place of the test's own temporary folder is named
// in: the test framework's (TMPDIR: the run's folder in the build tree), or
// the same by its short name.
enum class TempName { Usual, Short };

// A fresh folder under the test framework's temporary folder (TMPDIR: the
// run's folder in the build tree), removed with everything in it when the
// object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "kx", TempName name = TempName::Usual) {
    std::string t = name == TempName::Short ? ShortTempDir() : ::testing::TempDir();
    if (t.empty() || t.back() != '/') t += '/';
    t += stem + "XXXXXX";
    if (::mkdtemp(t.data()) == nullptr)
      ADD_FAILURE() << "mkdtemp failed";
    else
      path_ = t;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes bytes as they are (no line-end translation); returns the path.
inline std::string WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A copy of a file for a test to run: a second link to it where the file
// system allows (programs are large), else a copy. False when neither works.
inline bool LinkOrCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);
  if (ec) std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

// Sets environment variables for the life of the object, then puts back
// what was there before.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        ::unsetenv(it->name.c_str());
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  void Save(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? old : "", old != nullptr});
  }
  std::vector<Saved> saved_;
};

// A runtime folder for what a test or its children listen on (a channel's
// sockets, the single-instance hand-over). A socket's name holds at most 107
// bytes, so the folder lies under the run's short name (ShortTempDir),
// wherever the build tree lies; private to this user, as a session's is.
// Removed with everything in it when the object goes. Use() names it by
// XDG_RUNTIME_DIR until then, and puts back what the variable held before.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const std::string& stem = "rt") : folder_(stem, TempName::Short) {}
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  bool Ok() const { return folder_.Ok(); }
  const std::string& Path() const { return folder_.Path(); }
  std::string File(const std::string& name) const { return folder_.File(name); }
  const RuntimeFolder& Use() {
    env_.Set("XDG_RUNTIME_DIR", folder_.Path());
    return *this;
  }

 private:
  TempFolder folder_;
  ScopedEnv env_;  // goes first: the variable never names a removed folder
};

// The further font the window tests run under (KX_TEST_FONT_RUN), "" in
// the base run.
inline std::string FontRun() {
  const char* run = std::getenv("KX_TEST_FONT_RUN");
  return run == nullptr ? "" : run;
}

// The file name of a test's picture, marked with the font run when the
// window tests run under a further font, so that every run's pictures stay
// side by side.
inline std::string ShotName(const std::string& name) {
  const std::string run = FontRun();
  if (run.empty()) return name;
  const auto dot = name.rfind('.');
  std::string n = name;
  n.insert(dot == std::string::npos ? n.size() : dot, std::string("-") + run);
  return n;
}

}  // namespace kx::testutil
