#include "platform/batchrun.h"
#include "platform/inputfile.h"
#include "platform/newentry.h"
#include "platform/outputcheck.h"
#include "platform/process.h"
#include "platform/readfile.h"
#include "platform/textutil.h"
#include "platform/userfile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

namespace kx {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IEndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && SameTextAscii(s.substr(s.size() - tail.size()), tail);
}

std::string_view TrimBlanksTabs(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string RemoveQuotes(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != '"') r += c;
  return r;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Wildcard match as del uses it: '*' any run, '?' one character, letter case ignored.
bool WildMatch(std::string_view pat, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || LowerChar(pat[p]) == LowerChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Splits at blanks outside double quotes; the words keep their quotes.
std::vector<std::string> RawWords(std::string_view s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) break;
    std::string w;
    bool quoted = false;
    while (i < s.size() && (quoted || !IsBlank(s[i]))) {
      if (s[i] == '"') quoted = !quoted;
      w += s[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

// Position of the first c outside double quotes, npos when none.
std::size_t FindUnquoted(std::string_view s, char c) {
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (!quoted && s[i] == c)
      return i;
  }
  return std::string_view::npos;
}

// Characters that cmd would give a meaning of its own outside quotes; the
// suite never writes them there, so a line holding one is refused rather than
// run with a different meaning. Also refuses an unclosed quote.
std::string CheckSpecials(std::string_view s, bool allowRedirect) {
  bool quoted = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '%' || c == '&' || c == '|' || c == '<' || c == '^')
      return std::string("character '") + c + "' outside quotes is not supported";
    if (c == '>' && !allowRedirect) return "redirection is not supported in this statement";
  }
  if (quoted) return "unbalanced double quote";
  return {};
}

struct Redirect {
  bool present = false;
  bool append = false;
  std::string target;
};

// Splits "TEXT > FILE" / "TEXT >> FILE" / "TEXT >FILE" at the first unquoted
// '>'; before keeps the text exactly, blanks included.
std::string SplitRedirect(std::string_view s, std::string_view& before, Redirect& r) {
  std::size_t p = FindUnquoted(s, '>');
  before = s;
  if (p == std::string_view::npos) return {};
  // "2>" and the like would redirect a handle in cmd.
  if (p > 0 && s[p - 1] >= '0' && s[p - 1] <= '9' && (p == 1 || IsBlank(s[p - 2])))
    return "handle redirection is not supported";
  before = s.substr(0, p);
  r.present = true;
  std::size_t i = p + 1;
  if (i < s.size() && s[i] == '>') {
    r.append = true;
    ++i;
  }
  std::vector<std::string> words = RawWords(s.substr(i));
  if (words.empty()) return "redirection without a file name";
  if (words.size() > 1) return "text after the redirection is not supported";
  if (words[0].find('>') != std::string::npos && FindUnquoted(words[0], '>') != std::string::npos)
    return "more than one redirection";
  r.target = RemoveQuotes(words[0]);
  if (r.target.empty()) return "redirection without a file name";
  return {};
}

const char* const kUnsupportedCommands[] = {
    "set",    "for",     "call",   "start",  "exit",     "pause",  "type",   "move",
    "ren",    "rename",  "md",     "mkdir",  "rd",       "rmdir",  "erase",  "pushd",
    "popd",   "setlocal", "endlocal", "shift", "title",  "cls",    "ver",    "vol",
    "path",   "prompt",  "color",  "dir",    "chdir",    "date",   "time",   "break",
    "verify", "assoc",   "ftype",  "mklink", "else",     "not",    "choice", "xcopy"};

bool IsUnsupportedCommand(std::string_view word) {
  for (const char* c : kUnsupportedCommands)
    if (SameTextAscii(word, c)) return true;
  return false;
}

std::string ParseLabelName(std::string_view s) {
  s = TrimBlanksTabs(s);
  if (!s.empty() && s.front() == ':') s.remove_prefix(1);
  return std::string(s);
}

bool IsLabelWord(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (IsBlank(c) || c == '"' || c == '>' || c == '<' || c == '|' || c == '&' || c == '%')
      return false;
  return true;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Characters that show as a blank or as nothing: a no-break or other wide
// space, a zero-width one, a joiner, a direction mark, a soft hyphen.
bool IsInvisibleCode(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0xAD || c == 0x034F || c == 0x061C || c == 0x115F ||
         c == 0x1160 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
         c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0;
}

// Whether s holds such a character, read as UTF-8; a byte that is no part of
// a UTF-8 sequence is taken as Latin-1, where 0xA0 is the no-break space.
bool HasInvisible(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = b;
    const std::size_t n = (b >= 0xC2 && b <= 0xDF) ? 1 : (b >= 0xE0 && b <= 0xEF) ? 2 : (b >= 0xF0 && b <= 0xF4) ? 3 : 0;
    if (n > 0 && i + n < s.size()) {
      char32_t v = b & (0x3F >> n);
      bool ok = true;
      for (std::size_t k = 1; k <= n && ok; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        ok = (t & 0xC0) == 0x80;
        v = (v << 6) | (t & 0x3F);
      }
      if (ok) {
        c = v;
        i += n;
      }
    }
    if (IsInvisibleCode(c)) return true;
  }
  return false;
}

// The line as an error message shows it: control characters as '?'.
std::string Shown(std::string_view line) {
  std::string r(line);
  for (char& c : r)
    if (IsControl(c) && c != '\t') c = '?';
  return r;
}

// Parses one line; an empty result means success.
std::string ParseLine(std::string_view line, BatchStatement& st) {
  std::string_view t = line;
  while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
  // The suite never writes these: a NUL would cut an argument short, and in
  // the first word a byte-order mark, Ctrl-Z or another control character
  // would make a statement a program's name.
  if (line.find('\0') != std::string_view::npos) return "NUL character in the line";
  {
    std::string_view first = t.substr(0, std::min(t.size(), t.find_first_of(" \t")));
    if (first.find("\xEF\xBB\xBF") != std::string_view::npos) return "byte-order mark in the first word";
    if (std::any_of(first.begin(), first.end(), IsControl)) return "control character in the first word";
    // A statement behind such a character would run as a program of that name.
    if (HasInvisible(first)) return "invisible or no-break space character in the first word";
  }
  if (TrimBlanksTabs(t).empty()) {
    st.op = BatchOp::Comment;
    return {};
  }
  if (t.front() == ':') {
    std::string_view name = t.substr(1);
    std::size_t e = 0;
    while (e < name.size() && !IsBlank(name[e])) ++e;
    name = name.substr(0, e);
    if (name.empty()) return "label without a name";
    st.op = BatchOp::Label;
    st.a = std::string(name);
    return {};
  }
  std::size_t we = 0;
  while (we < t.size() && !IsBlank(t[we])) ++we;
  std::string_view word = t.substr(0, we);
  std::string_view rest = t.substr(we);

  if (SameTextAscii(word, "rem")) {
    st.op = BatchOp::Comment;
    return {};
  }
  if (TrimBlanksTabs(t).size() == 2 && t[1] == ':' &&
      ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'))) {
    st.op = BatchOp::Drive;
    st.a = std::string(t.substr(0, 2));
    return {};
  }
  if (SameTextAscii(word, "echo")) {
    if (std::string m = CheckSpecials(rest, true); !m.empty()) return m;
    if (rest.empty()) return "echo without text is not supported";
    std::string_view text;
    Redirect r;
    // cmd drops the one separator after the word and keeps the rest as written.
    if (std::string m = SplitRedirect(rest.substr(1), text, r); !m.empty()) return m;
    std::string_view bare = TrimBlanksTabs(text);
    if (bare.empty()) return "echo without text is not supported";
    if (SameTextAscii(bare, "on") || SameTextAscii(bare, "off"))
      return "echo on/off is not supported";
    st.op = BatchOp::Echo;
    st.a = std::string(text);
    st.redirect = r.target;
    st.append = r.append;
    return {};
  }
  if (SameTextAscii(word, "goto")) {
    if (std::string m = CheckSpecials(rest, false); !m.empty()) return m;
    std::string label = ParseLabelName(rest);
    if (!IsLabelWord(label)) return "goto needs one label";
    st.op = BatchOp::Goto;
    st.a = label;
    return {};
  }
  if (SameTextAscii(word, "if")) {
    if (std::string m = CheckSpecials(rest, false); !m.empty()) return m;
    std::vector<std::string> w = RawWords(rest);
    if (w.size() == 5 && SameTextAscii(w[0], "not") && SameTextAscii(w[1], "exist") &&
        SameTextAscii(w[3], "goto")) {
      std::string label = ParseLabelName(w[4]);
      if (!IsLabelWord(label)) return "goto needs one label";
      st.op = BatchOp::IfNotExistGoto;
      st.a = RemoveQuotes(w[2]);
      st.b = label;
      if (st.a.empty()) return "if not exist without a name";
      return {};
    }
    if (w.size() != 4 || !SameTextAscii(w[2], "goto")) return "only \"if exist\" and \"if errorlevel\" with goto are supported";
    std::string label = ParseLabelName(w[3]);
    if (!IsLabelWord(label)) return "goto needs one label";
    st.b = label;
    if (SameTextAscii(w[0], "exist")) {
      st.op = BatchOp::IfExistGoto;
      st.a = RemoveQuotes(w[1]);
      if (st.a.empty()) return "if exist without a name";
      return {};
    }
    if (SameTextAscii(w[0], "errorlevel")) {
      long n = 0;
      const char* b = w[1].data();
      const char* e = b + w[1].size();
      auto res = std::from_chars(b, e, n);
      if (res.ec != std::errc() || res.ptr != e) return "if errorlevel needs a number";
      st.op = BatchOp::IfErrorlevelGoto;
      st.level = n;
      return {};
    }
    return "only \"if exist\" and \"if errorlevel\" with goto are supported";
  }
  if (SameTextAscii(word, "del")) {
    if (std::string m = CheckSpecials(rest, false); !m.empty()) return m;
    std::vector<std::string> w = RawWords(rest);
    if (w.size() != 1) return "del takes exactly one name";
    st.op = BatchOp::Del;
    st.a = RemoveQuotes(w[0]);
    if (st.a.empty()) return "del takes exactly one name";
    fs::path p(st.a);
    if (HasWildcard(p.parent_path().string())) return "wildcards are allowed only in the last part of a name";
    return {};
  }
  if (SameTextAscii(word, "copy")) {
    if (std::string m = CheckSpecials(rest, false); !m.empty()) return m;
    std::vector<std::string> w = RawWords(rest);
    // cmd's switches (/a, /b, /y, /-y ...): the suite writes none, and taken
    // as names they would write a file of that name.
    for (const std::string& x : w)
      if ((x.size() == 2 && x[0] == '/' && std::isalpha(static_cast<unsigned char>(x[1]))) ||
          SameTextAscii(x, "/-y"))
        return "copy switches are not supported";
    if (w.size() == 1) {
      std::size_t plus = FindUnquoted(w[0], '+');
      if (plus == std::string::npos) return "copy needs a target";
      st.op = BatchOp::CopyAppend;
      st.a = RemoveQuotes(std::string_view(w[0]).substr(0, plus));
      st.b = RemoveQuotes(std::string_view(w[0]).substr(plus + 1));
      if (st.a.empty() || st.b.empty() || FindUnquoted(std::string_view(w[0]).substr(plus + 1), '+') != std::string::npos)
        return "copy A+B takes exactly two names";
    } else if (w.size() == 2) {
      if (FindUnquoted(w[0], '+') != std::string::npos || FindUnquoted(w[1], '+') != std::string::npos)
        return "copy A+B with a target is not supported";
      st.op = BatchOp::Copy;
      st.a = RemoveQuotes(w[0]);
      st.b = RemoveQuotes(w[1]);
      if (st.a.empty() || st.b.empty()) return "copy takes two names";
    } else {
      return "copy takes two names";
    }
    if (HasWildcard(st.a) || HasWildcard(st.b)) return "copy does not take wildcards";
    return {};
  }
  if (SameTextAscii(word, "cd")) {
    if (std::string m = CheckSpecials(rest, false); !m.empty()) return m;
    std::string_view arg = TrimBlanksTabs(rest);
    // cmd's switch to change the drive as well: there is no drive to change.
    if (arg.size() > 2 && arg[0] == '/' && LowerChar(arg[1]) == 'd' && IsBlank(arg[2]))
      arg = TrimBlanksTabs(arg.substr(2));
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
      arg = arg.substr(1, arg.size() - 2);
      if (arg.find('"') != std::string_view::npos) return "cd takes one folder";
    } else if (arg.find('"') != std::string_view::npos) {
      return "cd takes one folder";
    }
    st.op = BatchOp::Cd;
    st.a = std::string(arg);
    return {};
  }
  if (word.front() == '@') return "statement not understood";
  if (IsUnsupportedCommand(word)) return "command \"" + std::string(word) + "\" is not supported";

  // A program line.
  if (std::string m = CheckSpecials(t, true); !m.empty()) return m;
  std::string_view before;
  Redirect r;
  if (std::string m = SplitRedirect(t, before, r); !m.empty()) return m;
  std::vector<std::string> w = RawWords(before);
  if (w.empty()) return "statement not understood";
  // cmd gives these a meaning of their own at the start of a command (blocks,
  // separators); the suite never writes them in a program's name unquoted.
  {
    bool quoted = false;
    for (char c : w[0]) {
      if (c == '"') quoted = !quoted;
      else if (!quoted && std::string_view("()=;,@").find(c) != std::string_view::npos)
        return "statement not understood";
    }
  }
  st.op = BatchOp::Program;
  st.a = RemoveQuotes(w[0]);
  if (st.a.empty()) return "program line without a program";
  // Quotes never let a mark or a control character into a program's name.
  if (st.a.find("\xEF\xBB\xBF") != std::string::npos) return "byte-order mark in the first word";
  if (std::any_of(st.a.begin(), st.a.end(), IsControl)) return "control character in the first word";
  if (HasInvisible(st.a)) return "invisible or no-break space character in the first word";
  // "echo>x" and the like are statements run together with a redirection,
  // never a program of that name.
  // cmd also ends a command word at these characters ("echo.", "cd..").
  for (std::string_view kw : {"echo", "rem", "goto", "if", "del", "copy", "cd"}) {
    std::string_view w0 = w[0];
    if (w0.size() >= kw.size() && SameTextAscii(w0.substr(0, kw.size()), kw) &&
        (w0.size() == kw.size() || std::string_view(".(/\\;,=+[]:").find(w0[kw.size()]) != std::string_view::npos))
      return "statement not understood";
  }
  // The program word ends at the first blank outside quotes.
  std::size_t start = 0;
  while (start < before.size() && IsBlank(before[start])) ++start;
  std::size_t end = start + w[0].size();
  st.args = SplitBatchArgs(before.substr(end));
  st.redirect = r.target;
  st.append = r.append;
  return {};
}

bool IsExecFile(const fs::path& p) {
  struct stat sb {};
  if (::stat(p.c_str(), &sb) != 0) return false;
  return S_ISREG(sb.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Looks for the program base name in one folder.
std::string FindInDir(const fs::path& dir, const std::string& base) {
  std::string stem;
  if (IEndsWith(base, ".exe") && base.size() > 4) stem = base.substr(0, base.size() - 4);
  std::vector<std::string> exact{base};
  if (!stem.empty()) {
    exact.push_back(stem);
    exact.push_back(LowerAscii(stem));
  }
  for (const std::string& c : exact) {
    fs::path p = dir / c;
    if (IsExecFile(p)) return p.string();
  }
  std::error_code ec;
  std::vector<std::string> hits;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if ((SameTextAscii(n, base) || (!stem.empty() && SameTextAscii(n, stem))) && IsExecFile(it->path()))
      hits.push_back(it->path().string());
  }
  if (hits.empty()) return {};
  std::sort(hits.begin(), hits.end());
  return hits.front();
}

// A descriptor that closes with its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Every byte of in, in turn, to sink; false on a failure, readFailed (errno
// set) telling that reading failed rather than the sink.
bool CopyBytes(int in, const std::function<bool(std::string_view)>& sink, bool& readFailed) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    readFailed = n < 0;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!sink(std::string_view(buf, static_cast<std::size_t>(n)))) return false;
  }
}

// Moves what a program writes to its standard output (the pipe from) to
// sink until the program ends. After a failed write the rest is read and
// dropped, so that the program runs on as it would. False when any of it
// could not be written.
bool PassOutput(int from, const std::function<bool(std::string_view)>& sink, std::uint32_t child) {
  bool ok = true;
  char buf[1 << 16];
  const auto pass = [&](std::size_t most) {
    const ssize_t n = ::read(from, buf, std::min(sizeof buf, most));
    if (n > 0 && ok && !sink(std::string_view(buf, static_cast<std::size_t>(n)))) ok = false;
    return n;
  };
  for (;;) {
    pollfd p{from, POLLIN, 0};
    const int r = ::poll(&p, 1, 100);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (r == 0) {
      if (!ChildHasEnded(child)) continue;
      // What the program started may hold the pipe open after the program
      // itself has ended: what is in it by then is the program's output.
      int left = 0;
      if (::ioctl(from, FIONREAD, &left) != 0) break;
      while (left > 0) {
        const ssize_t n = pass(static_cast<std::size_t>(left));
        if (n <= 0) break;
        left -= static_cast<int>(n);
      }
      break;
    }
    const ssize_t n = pass(sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // every writer has closed it
  }
  return ok;
}

// A program's last line of standard error without its line end would run
// into the next program's first line: where the stream is a file (a batch's
// error file), the line end it lacks is added. errorAt is where the stream
// stood before the program ran (-1: no file).
void EndErrorLine(off_t errorAt) {
  if (errorAt < 0) return;
  const off_t now = ::lseek(2, 0, SEEK_CUR);
  if (now <= errorAt) return;
  // The stream is open for writing only: the file is read through a
  // descriptor of its own.
  const int reader = OpenToRead("/proc/self/fd/2", ReadHow::NoWait);
  if (reader < 0) return;
  char last = '\n';
  const bool got = ::pread(reader, &last, 1, now - 1) == 1;
  ::close(reader);
  if (got && last != '\n') {
    ssize_t r;
    do {
      r = ::write(2, "\n", 1);
    } while (r < 0 && errno == EINTR);
  }
}

// Where the stream is a file of the run's own (a batch's error file), what
// each program writes there stands under a heading of its own, "kxcmd> line
// N: PROGRAM", so that a reader can tell whose words they are. The heading is
// written before the program starts (at headingAt) and taken away again when
// the program wrote nothing and ended with level 0; the place after it is
// returned (-1: no file). A file opened for appending may have other writers:
// it gets no headings, and nothing of it is ever taken away.
off_t BeginErrorSection(off_t headingAt, int line, const std::string& program) {
  if (headingAt < 0) return -1;
  const int flags = ::fcntl(2, F_GETFL);
  struct stat st {};
  if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(2, &st) != 0 || !S_ISREG(st.st_mode)) return headingAt;
  const std::string heading = std::string(kBatchSectionMark) + std::to_string(line) + ": " + program + "\n";
  std::size_t done = 0;
  while (done < heading.size()) {
    const ssize_t n = ::write(2, heading.data() + done, heading.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const off_t after = ::lseek(2, 0, SEEK_CUR);
  return after < 0 ? headingAt : after;
}

KX_DOOR_FUNCTION("a heading of the batch's own error file taken away when its program said nothing; never a file open for appending")
void EndErrorSection(off_t headingAt, off_t errorAt, int code) {
  if (headingAt < 0 || errorAt <= headingAt || code != 0) return;
  if (::lseek(2, 0, SEEK_CUR) != errorAt) return;  // the program spoke
  struct stat st {};
  if (::fstat(2, &st) != 0 || st.st_size != errorAt) return;  // or something it started did
  if (::ftruncate(2, headingAt) == 0) (void)::lseek(2, headingAt, SEEK_SET);
}
KX_DOOR_END

class Runner {
 public:
  Runner(const BatchScript& s, const std::string& dir, std::ostream& out, std::ostream& err)
      : s_(s), cwd_(dir), out_(out), err_(err) {}

  long Run() {
    std::size_t pc = 0;
    while (pc < s_.statements.size()) {
      const BatchStatement& st = s_.statements[pc];
      std::optional<std::string> jump;
      switch (st.op) {
        case BatchOp::Comment:
        case BatchOp::Label:
        case BatchOp::Drive:
          break;
        case BatchOp::Goto:
          jump = st.a;
          break;
        case BatchOp::IfExistGoto:
          if (Exists(st.a)) jump = st.b;
          break;
        case BatchOp::IfNotExistGoto:
          if (!Exists(st.a)) jump = st.b;
          break;
        case BatchOp::IfErrorlevelGoto:
          if (level_ >= st.level) jump = st.b;
          break;
        case BatchOp::Del:
          Del(st);
          break;
        case BatchOp::Copy:
          Copy(st);
          break;
        case BatchOp::CopyAppend:
          CopyAppend(st);
          break;
        case BatchOp::Echo:
          Echo(st);
          break;
        case BatchOp::Cd:
          // Later lines would run in the wrong folder: none of them runs.
          if (!Cd(st)) {
            err_ << "kxcmd: line " << st.line << ": the lines after it were not run\n";
            err_.flush();
            return level_;
          }
          break;
        case BatchOp::Program:
          Program(st);
          break;
      }
      if (jump) {
        std::optional<std::size_t> to = FindLabel(*jump, pc);
        if (!to) {  // the parser refuses such files; kept for a hand-built script
          Fail(st, "label \"" + *jump + "\" not found");
          return level_;
        }
        pc = *to + 1;
      } else {
        ++pc;
      }
    }
    return level_;
  }

 private:
  // cmd looks for a label from the line after the goto on, then from the top.
  std::optional<std::size_t> FindLabel(const std::string& name, std::size_t from) const {
    const auto& v = s_.statements;
    for (std::size_t k = 0; k < v.size(); ++k) {
      std::size_t i = (from + 1 + k) % v.size();
      if (v[i].op == BatchOp::Label && SameTextAscii(v[i].a, name)) return i;
    }
    return std::nullopt;
  }

  void Fail(const BatchStatement& st, const std::string& msg) {
    err_ << "kxcmd: line " << st.line << ": " << msg << '\n';
    err_.flush();
    level_ = 1;
  }

  fs::path Resolve(const std::string& name) const {
    fs::path p(name);
    if (p.is_absolute()) return p;
    return fs::path(cwd_) / p;
  }

  // The file as named, or the one entry of its folder whose name differs only
  // in letter case (Windows finds a file whatever its case).
  static fs::path FindCaseless(const fs::path& p) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec))) return p;
    fs::path dir = p.parent_path();
    std::string base = p.filename().string();
    std::vector<fs::path> hits;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (SameTextAscii(it->path().filename().string(), base)) hits.push_back(it->path());
    }
    if (hits.empty()) return p;
    std::sort(hits.begin(), hits.end());
    return hits.front();
  }

  bool Exists(const std::string& name) const {
    fs::path p = Resolve(name);
    std::error_code ec;
    if (HasWildcard(p.filename().string())) {
      for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (WildMatch(p.filename().string(), it->path().filename().string())) return true;
      return false;
    }
    return fs::exists(FindCaseless(p), ec);
  }

  void Del(const BatchStatement& st) {
    fs::path p = Resolve(st.a);
    std::error_code ec;
    std::string pat = p.filename().string();
    if (HasWildcard(pat)) {
      std::vector<fs::path> victims;
      for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.empty() || n[0] == '.' || !WildMatch(pat, n)) continue;
        std::error_code sec;
        fs::file_status fst = it->symlink_status(sec);
        if (sec || !(fs::is_regular_file(fst) || fs::is_symlink(fst))) continue;
        victims.push_back(it->path());
      }
      for (const fs::path& v : victims) {
        if (!fs::remove(v, ec) && ec) {
          Fail(st, "could not delete " + v.string() + ": " + ec.message());
          return;
        }
      }
      return;
    }
    fs::path f = FindCaseless(p);
    fs::file_status fst = fs::symlink_status(f, ec);
    if (!fs::exists(fst)) return;  // nothing to delete: silent, as the batch files expect
    if (fs::is_directory(fst)) {
      Fail(st, f.string() + " is a folder; del deletes files only");
      return;
    }
    if (!fs::remove(f, ec)) Fail(st, "could not delete " + f.string() + ": " + ec.message());
  }

  // A file a statement writes goes through the user-file door: a whole new
  // file that takes the older one's place only when all is on the disk
  // (BeginReplace), or bytes added in place at its end (BeginAppend). False
  // after saying why, the file as it was.
  bool BeginReplace(const BatchStatement& st, const fs::path& file, UserFileWrite& w) {
    std::string why;
    FlushStreams();
    if (!w.Begin(file.string(), why)) {
      Fail(st, why);
      return false;
    }
    // Judged on the file the door found (nothing is written before Commit),
    // so that a new name costs one look through its folder, not two.
    if (!RefusedAsProgram(st, file, w.Target())) return true;
    w.Abandon();
    return false;
  }

  bool BeginAppend(const BatchStatement& st, const fs::path& file, UserFileAppend& a) {
    std::string why;
    FlushStreams();
    if (RefusedAsProgram(st, file)) return false;
    if (a.Begin(file.string(), why)) return true;
    Fail(st, why);
    return false;
  }

  // A line never writes over one of the suite's programs nor into their help.
  bool RefusedAsProgram(const BatchStatement& st, const fs::path& file, const std::string& target = {}) {
    const std::string why = SuiteProgramWriteRefusal(file.string(), target);
    if (why.empty()) return false;
    Fail(st, "Cannot write file " + file.string() + ": " + why);
    return true;
  }

  // What this run has written to its own streams goes before what a
  // statement writes to them by name (/dev/stdout).
  void FlushStreams() {
    out_.flush();
    err_.flush();
  }

  // Puts the new content in place; false after saying why.
  bool EndOutput(const BatchStatement& st, UserFileWrite& w) {
    std::string why;
    if (w.Commit(why)) return true;
    Fail(st, why);
    return false;
  }

  bool EndAppend(const BatchStatement& st, UserFileAppend& a) {
    std::string why;
    if (a.End(why)) return true;
    Fail(st, why);
    return false;
  }

  // A sink that writes to w's file, keeping the first failure's message in why.
  static std::function<bool(std::string_view)> Into(UserFileWrite& w, std::string& why) {
    return [&w, &why](std::string_view bytes) { return w.Add(bytes, why); };
  }

  static std::function<bool(std::string_view)> Onto(UserFileAppend& a, std::string& why) {
    return [&a, &why](std::string_view bytes) { return a.Add(bytes, why); };
  }

  // Copies the whole of the open file from to sink, as the statement's output.
  bool CopyInto(const BatchStatement& st, int from, const fs::path& source,
                const std::function<bool(std::string_view)>& sink, const std::string& why) {
    bool readFailed = false;
    if (CopyBytes(from, sink, readFailed)) return true;
    Fail(st, readFailed ? "Cannot read file " + source.string() + ": " + std::strerror(errno) : why);
    return false;
  }

  // A file to copy from that is missing is told as the system tells it; one
  // that is there but cannot be read, with its reason.
  bool CanReadSource(const BatchStatement& st, const fs::path& source) {
    const InputCheck check = CheckInputFile(source.string());
    std::error_code ec;
    if (check.state != InputState::Readable && check.state != InputState::Missing) {
      Fail(st, "Cannot read file " + source.string() + ": " + InputReason(check));
      return false;
    }
    if (check.state == InputState::Missing || !fs::is_regular_file(source, ec)) {
      Fail(st, "The system cannot find the file specified: " + source.string());
      return false;
    }
    return true;
  }

  void Copy(const BatchStatement& st) {
    std::error_code ec;
    fs::path src = FindCaseless(Resolve(st.a));
    if (!CanReadSource(st, src)) return;
    fs::path dst = Resolve(st.b);
    if (fs::is_directory(dst, ec)) dst /= src.filename();
    dst = FindCaseless(dst);
    if (fs::exists(dst, ec) && fs::equivalent(src, dst, ec)) {
      Fail(st, "The file cannot be copied onto itself: " + dst.string());
      return;
    }
    Fd in(OpenToRead(src));
    struct stat sb{};
    if (in.Get() < 0 || ::fstat(in.Get(), &sb) != 0) {
      Fail(st, "Cannot read file " + src.string() + ": " + std::strerror(errno));
      return;
    }
    // An existing file keeps its own mode; a new one is made as any new file
    // there (its execute bits kept), so that a team's folder keeps it the team's.
    UserFileWrite w;
    w.SetNewFileMode(AskedMode(KindOfCopy(sb.st_mode), false));
    if (S_ISREG(sb.st_mode)) w.ExpectBytes(static_cast<std::uint64_t>(sb.st_size));
    std::string why;
    if (!BeginReplace(st, dst, w) || !CopyInto(st, in.Get(), src, Into(w, why), why)) return;
    // The copy keeps the source's time of last change.
    w.KeepTimes({0, UTIME_OMIT}, sb.st_mtim);
    EndOutput(st, w);
  }

  // copy A+B: B added at the end of A.
  void CopyAppend(const BatchStatement& st) {
    std::error_code ec;
    fs::path a = FindCaseless(Resolve(st.a));
    fs::path b = FindCaseless(Resolve(st.b));
    if (!CanReadSource(st, b)) return;
    if (fs::exists(a, ec) && fs::equivalent(a, b, ec)) {
      Fail(st, "The file cannot be copied onto itself: " + a.string());
      return;
    }
    Fd in(OpenToRead(b));
    if (in.Get() < 0) {
      Fail(st, "Cannot read file " + b.string() + ": " + std::strerror(errno));
      return;
    }
    UserFileAppend out;
    std::string why;
    if (!BeginAppend(st, a, out)) return;
    if (!CopyInto(st, in.Get(), b, Onto(out, why), why)) {
      out.Undo();
      return;
    }
    EndAppend(st, out);
  }

  void Echo(const BatchStatement& st) {
    if (st.redirect.empty()) {
      out_ << st.a << '\n';
      out_.flush();
      return;
    }
    const std::string line = st.a + '\n';
    // The door finds a name in other letters, looking through the folder
    // only when the name is not there as typed.
    const fs::path file = Resolve(st.redirect);
    std::string why;
    if (st.append) {
      UserFileAppend a;
      if (!BeginAppend(st, file, a)) return;
      if (!a.Add(line, why)) {
        Fail(st, why);
        return;
      }
      EndAppend(st, a);
      return;
    }
    UserFileWrite w;
    w.ExpectBytes(line.size());
    if (!BeginReplace(st, file, w)) return;
    if (!Into(w, why)(line)) {
      Fail(st, why);
      return;
    }
    EndOutput(st, w);
  }

  bool Cd(const BatchStatement& st) {
    if (st.a.empty()) {
      out_ << cwd_ << '\n';
      return true;
    }
    fs::path p = Resolve(st.a);
    std::error_code ec;
    if (!fs::is_directory(p, ec)) {
      Fail(st, "The system cannot find the path specified: " + p.string());
      return false;
    }
    fs::path c = fs::weakly_canonical(p, ec);
    cwd_ = (ec ? p : c).string();
    return true;
  }

  void Program(const BatchStatement& st) {
    std::string exe = FindBatchProgram(st.a, cwd_);
    if (exe.empty()) {
      if (const std::string why = NotRunnableWhy(st.a, cwd_); !why.empty())
        err_ << "kxcmd: line " << st.line << ": '" << st.a << "' cannot be run: " << why << ".\n";
      else
        err_ << "kxcmd: line " << st.line << ": '" << st.a
             << "' is not recognized as an internal or external command, operable program or batch file.\n";
      err_.flush();
      level_ = kBatchNotFoundLevel;
      return;
    }
    // Redirected output goes through a pipe into the file, so that a write
    // that fails is known and the older file stays.
    UserFileWrite w;
    UserFileAppend a;
    std::string why;
    std::function<bool(std::string_view)> sink;
    Fd outRead, outWrite;
    if (!st.redirect.empty()) {
      const fs::path file = Resolve(st.redirect);  // in other letters found by the door
      if (st.append ? !BeginAppend(st, file, a) : !BeginReplace(st, file, w)) return;
      sink = st.append ? Onto(a, why) : Into(w, why);
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        Fail(st, "could not start " + exe + ": " + std::strerror(errno));
        return;
      }
      outRead.Reset(fds[0]);
      outWrite.Reset(fds[1]);
    }
    std::vector<std::string> words;
    words.push_back(exe);
    words.insert(words.end(), st.args.begin(), st.args.end());
    SpawnOptions options;
    options.folder = cwd_;
    options.stdoutFd = outWrite.Get();
    out_.flush();
    err_.flush();
    std::cout.flush();
    ChildProcess child;
    int rc = 0;
    const off_t headingAt = ::lseek(2, 0, SEEK_CUR);
    const off_t errorAt = BeginErrorSection(headingAt, st.line, exe);
    const bool started = SpawnChild(ChildKind::Computation, exe, words, options, child, rc);
    outWrite.Reset();
    if (!started) {
      EndErrorSection(headingAt, errorAt, 0);
      Fail(st, "could not start " + exe + ": " + StartFailedWhy(exe, rc));
      return;
    }
    const bool passed = outRead.Get() < 0 || PassOutput(outRead.Get(), sink, child.handle);
    outRead.Reset();
    const int code = WaitChild(child.handle);
    EndErrorLine(errorAt);
    EndErrorSection(headingAt, errorAt, code);
    if (code < 0) {
      Fail(st, "lost track of " + exe);
      return;
    }
    // A program a signal ended says nothing of it itself.
    if (code > 128 && code <= 128 + 64) {
      err_ << "kxcmd: line " << st.line << ": " << exe << " was ended by " << SignalText(code - 128) << "\n";
      err_.flush();
    }
    bool written = true;
    if (!passed) {
      Fail(st, why);
      written = false;
    } else if (a.Active()) {
      written = EndAppend(st, a);
    } else if (w.Active() && code != 0 && !w.Direct() && w.Replaces()) {
      // What a program that failed or was killed wrote is no whole output:
      // the older file stays.
      err_ << "kxcmd: line " << st.line << ": " << st.a << " ended with level " << code << "; " << w.Name()
           << " was not replaced, the older file is kept\n";
      err_.flush();
      w.Abandon();
    } else if (w.Active()) {
      written = EndOutput(st, w);
    }
    // 128 + signal when killed: never read as success by "if errorlevel 1";
    // nor is output that did not reach its file.
    level_ = (code == 0 && !written) ? 1 : code;
  }

  const BatchScript& s_;
  std::string cwd_;
  std::ostream& out_;
  std::ostream& err_;
  long level_ = 0;
};

}  // namespace

std::vector<std::string> SplitBatchArgs(std::string_view text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(text[i]))) {
      if (text[i] == '\\') {
        std::size_t k = 0;
        while (i < n && text[i] == '\\') {
          ++k;
          ++i;
        }
        if (i < n && text[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
        continue;
      }
      if (text[i] == '"') {
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += text[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string FindBatchProgram(const std::string& name, const std::string& curDir) {
  if (name.empty()) return {};
  fs::path p(name);
  if (name.find('/') != std::string::npos) {
    if (!p.is_absolute()) p = fs::path(curDir) / p;
    p = p.lexically_normal();
    std::string base = p.filename().string();
    if (base.empty()) return {};
    return FindInDir(p.parent_path(), base);
  }
  std::vector<fs::path> dirs;
  dirs.emplace_back(curDir.empty() ? std::string(".") : curDir);
  if (const char* zk = std::getenv("ZKDIR"); zk && *zk) dirs.emplace_back(zk);
  if (const char* path = std::getenv("PATH"); path) {
    std::string_view pv(path);
    while (true) {
      std::size_t c = pv.find(':');
      std::string_view d = pv.substr(0, c);
      if (!d.empty()) dirs.emplace_back(std::string(d));
      if (c == std::string_view::npos) break;
      pv.remove_prefix(c + 1);
    }
  }
  for (const fs::path& d : dirs) {
    std::string hit = FindInDir(d, name);
    if (!hit.empty()) return hit;
  }
  return {};
}

bool ParseBatchScript(std::string_view text, BatchScript& script, std::vector<std::string>& errors) {
  script.statements.clear();
  std::size_t before = errors.size();
  int lineNo = 0;
  std::size_t pos = 0;
  // An editor's UTF-8 byte-order mark is no part of the first statement.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos < text.size()) {
    std::size_t e = text.find('\n', pos);
    std::string_view line = text.substr(pos, e == std::string_view::npos ? std::string_view::npos : e - pos);
    pos = (e == std::string_view::npos) ? text.size() : e + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNo;
    BatchStatement st;
    st.line = lineNo;
    std::string msg = ParseLine(line, st);
    if (!msg.empty()) {
      errors.push_back("line " + std::to_string(lineNo) + ": " + msg + ": " + Shown(line));
      continue;
    }
    script.statements.push_back(std::move(st));
  }
  for (const BatchStatement& st : script.statements) {
    const std::string* label = nullptr;
    if (st.op == BatchOp::Goto) label = &st.a;
    if (st.op == BatchOp::IfExistGoto || st.op == BatchOp::IfNotExistGoto ||
        st.op == BatchOp::IfErrorlevelGoto)
      label = &st.b;
    if (!label) continue;
    bool found = std::any_of(script.statements.begin(), script.statements.end(), [&](const BatchStatement& s) {
      return s.op == BatchOp::Label && SameTextAscii(s.a, *label);
    });
    if (!found)
      errors.push_back("line " + std::to_string(st.line) + ": label \"" + *label + "\" is not defined");
  }
  return errors.size() == before;
}

long RunBatchScript(const BatchScript& script, const std::string& startDir, std::ostream& out,
                    std::ostream& err) {
  std::string dir = startDir;
  if (dir.empty()) {
    std::error_code ec;
    dir = fs::current_path(ec).string();
  }
  Runner r(script, dir, out, err);
  return r.Run();
}

long RunBatchFile(const std::string& path, const std::string& startDir, std::ostream& out,
                  std::ostream& err) {
  fs::path p(path);
  if (!p.is_absolute() && !startDir.empty()) p = fs::path(startDir) / p;
  std::error_code ec;
  std::string text;
  if (fs::is_directory(p, ec) || !ReadWholeFile(p.string(), text)) {
    err << "kxcmd: cannot read batch file " << path << '\n';
    return 1;
  }
  BatchScript script;
  std::vector<std::string> errors;
  if (!ParseBatchScript(text, script, errors)) {
    for (const std::string& m : errors) err << "kxcmd: " << path << ": " << m << '\n';
    err << "kxcmd: " << path << " was not run\n";
    return 1;
  }
  return RunBatchScript(script, startDir, out, err);
}

KX_DOOR_FUNCTION("a program whose output is read is given /dev/null for its input and its errors")
bool CaptureProgramOutput(const std::vector<std::string>& argv, std::string& output, int& exitCode,
                          int timeoutMs) {
  output.clear();
  exitCode = -1;
  if (argv.empty() || argv[0].empty()) return false;
  std::string exe;
  if (argv[0].find('/') != std::string::npos) {
    if (IsExecFile(argv[0])) exe = argv[0];
  } else if (const char* path = std::getenv("PATH")) {
    std::string_view pv(path);
    while (exe.empty()) {
      std::size_t c = pv.find(':');
      std::string_view d = pv.substr(0, c);
      if (!d.empty() && IsExecFile(fs::path(std::string(d)) / argv[0]))
        exe = (fs::path(std::string(d)) / argv[0]).string();
      if (c == std::string_view::npos) break;
      pv.remove_prefix(c + 1);
    }
  }
  if (exe.empty()) return false;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  SpawnOptions options;
  options.stdinFd = devNull;
  options.stdoutFd = fds[1];
  options.stderrFd = devNull;
  ChildProcess child;
  int rc = 0;
  const bool started = devNull >= 0 && SpawnChild(ChildKind::Computation, exe, argv, options, child, rc);
  if (devNull >= 0) ::close(devNull);
  ::close(fds[1]);
  if (!started) {
    ::close(fds[0]);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  char buf[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    int pr = ::poll(&pfd, 1, int(left.count()));
    if (pr < 0 && errno == EINTR) continue;
    if (pr <= 0) {
      timedOut = pr == 0;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, std::size_t(n));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(child.pid, SIGKILL);
  const int code = WaitChild(child.handle);
  if (timedOut) return false;
  exitCode = code;
  return true;
}
KX_DOOR_END

int KxcmdMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const char* usage = "kxcmd: usage: kxcmd [/e:NNNN] /c FILE.bat\n";
  std::string file;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() >= 3 && SameTextAscii(std::string_view(a).substr(0, 3), "/e:")) continue;  // old environment size
    if (SameTextAscii(a, "/c") && i + 2 == args.size()) {
      file = args[i + 1];
      haveFile = true;
      break;
    }
    err << usage;
    return 1;
  }
  if (!haveFile) {
    err << usage;
    return 1;
  }
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  std::error_code ec;
  long level = RunBatchFile(file, fs::current_path(ec).string(), out, err);
  if (level < 0 || level > 255) return 255;
  return int(level);
}

}  // namespace kx
