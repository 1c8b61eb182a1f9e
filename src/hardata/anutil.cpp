/*
 * Finds, deletes and copies files, resolves names against a folder, reads two keys of a report
 * file and parses single-precision numbers. Mask routines share one folder walk that hands plain
 * files to a callback. Copies run in layers: CopyFileChecked tests the source and the result,
 * CopyFileRetry repeats and pauses, and CopyOnce makes one attempt. The pause goes through one
 * process-wide hook, so replacing it affects every later retry.
 */
#include "hardata/anutil.h"
#include "platform/readfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "platform/inifile.h"

namespace kx {

namespace {

// Holds the replacement pause; while it is empty, Pause really sleeps. Setting an empty function
// brings the real sleep back.
std::function<void(int)>& RetrySleep() {
  static std::function<void(int)> sleep;
  return sleep;
}

void Pause(int ms) {
  if (RetrySleep())
    RetrySleep()(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// lstat does not follow links, so a link to a plain file is not plain here.
bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <class F>
void ForMatchingFiles(const std::string& folder, const std::string& mask, F f) {
  // A folder that cannot be opened counts as one without matches.
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 255 || name == "." || name == "..") continue;
    // Without FNM_PERIOD, a leading * also matches hidden names.
    if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
  }
  ::closedir(d);
  // The callback runs only after the folder is read and closed, since it may delete entries.
  // Returning true from it ends the walk.
  for (const std::string& n : names) {
    const std::string path = JoinPath(folder, n);
    if (IsPlainFile(path) && f(path)) return;
  }
}

bool CopyOnce(const std::string& source, const std::string& target, std::string& err) {
  // Through the user's-file door: the older target stays unless the copy is whole.
  std::string why;
  const int rc = CopyFileBuffered(source, target, why);
  if (rc != 0) {
    err = "Copy failed (code " + std::to_string(rc) + ")" + (why.empty() ? "" : ": " + why);
    return false;
  }
  return true;
}

}  // namespace

void DeleteMatchingFiles(const std::string& folder, const std::string& mask) {
  ForMatchingFiles(folder, mask, [](const std::string& p) {
    std::remove(p.c_str());
    return false;
  });
}

bool HasMatchingFile(const std::string& folder, const std::string& mask) {
  bool found = false;
  // The assignment yields true, so the walk stops at the first match.
  ForMatchingFiles(folder, mask, [&](const std::string&) { return found = true; });
  return found;
}

std::string ResolvePathIn(const std::string& folder, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  if (!name.empty() && name[0] == '.') return ExpandFileNameIn(folder, name);
  return CombinePath(folder, name);
}

bool TryEraseFile(const std::string& file) {
  if (file.empty() || !SafeFileExists(file)) return false;
  // unlink needs rights on the folder, not on the file; opening first makes a file that cannot be
  // read count as a failure.
  const int fd = kx::OpenToRead(file);
  if (fd < 0) return false;
  if (::close(fd) != 0) return false;
  return ::unlink(file.c_str()) == 0;
}

bool DeleteFileRetrying(const std::string& file) {
  // Each attempt's result is dropped because absence is what counts: a file removed by someone
  // else meanwhile is a success too.
  for (int attempt = 0; attempt < 99 && SafeFileExists(file); ++attempt) TryEraseFile(file);
  if (!SafeFileExists(file)) return true;
  ShowMsg(MsgKind::Error, "Could not delete file " + file);
  return false;
}

void SetCopyRetrySleep(std::function<void(int ms)> sleep) { RetrySleep() = std::move(sleep); }

// With 10 attempts there are nine pauses, 10, 30, 90 ms and so on up to 65610 ms, about 98 seconds
// in all. On failure err keeps the last attempt's text.
bool CopyFileRetry(const std::string& source, const std::string& target, int attempts, std::string& err) {
  int pause = 10;
  for (int a = 1; a <= attempts; ++a) {
    if (CopyOnce(source, target, err)) {
      err.clear();
      return true;
    }
    if (a == attempts) break;  // no pause after the last attempt
    Pause(pause);
    pause *= 3;
  }
  return false;
}

bool CopyFileChecked(const std::string& source, const std::string& target, bool checkDate, std::string& err) {
  if (!SafeFileExists(source)) {
    err = "Source file " + source + " does not exist";
    return false;
  }
  if (!CopyFileRetry(source, target, 10, err)) {
    // A target that still exists may be the older one, so the copy's own error text is kept then.
    if (!SafeFileExists(target)) err = "Dest not created";
    return false;
  }
  // the copy has its source's dates from the door
  if (!checkDate) return true;
  // Existence is tested before the dates because a missing file's stamp is 0, which could pass for
  // a match.
  if (!SafeFileExists(target)) {
    err = "Dest file " + target + " does not exist";
    return false;
  }
  if (FileAgeOrZero(target) != FileAgeOrZero(source)) {
    err = "Dest has wrong FileId";
    return false;
  }
  return true;
}

bool CopyFileOver(const std::string& source, const std::string& target) {
  std::string err;
  return CopyFileChecked(source, target, true, err);
}

bool ReportStatusOk(const std::string& reportFile) {
  if (!SafeFileExists(reportFile)) return false;
  IniFile ini(reportFile);
  return ini.ReadString("Result", "Status", "?") == "ok";
}

std::string ReportOriginalName(const std::string& reportFile) {
  if (!SafeFileExists(reportFile)) return {};
  IniFile ini(reportFile);
  return ini.ReadString("Result", "Original file name", "");
}

// Checks the whole text by hand before converting, so that code can name the offending position:
// "12x" gives 3. On any nonzero code, value is left untouched.
void PCharToSingle(const char* text, float& value, int& code) {
  if (text == nullptr || text[0] == '\0' ||
      !(text[0] == '+' || text[0] == '-' || text[0] == '.' || (text[0] >= '0' && text[0] <= '9'))) {
    code = 1;
    return;
  }
  // sign, digits, optional fraction, optional exponent with digits
  const std::size_t n = std::strlen(text);
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point suffice: "5." and ".5" pass, while "-." gives code 3.
  if (digits == 0) {
    code = static_cast<int>(i) + 1;
    return;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exp = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j, ++exp;
    // For "1e+" the code is 4, one past the end, where a digit was needed.
    if (exp == 0) {
      code = static_cast<int>(j) + 1;
      return;
    }
    i = j;
  }
  if (i < n) {
    code = static_cast<int>(i) + 1;
    return;
  }
  // from_chars follows no locale's decimal mark and reads an exponent of any
  // length: one beyond the doubles gives an infinity, never a wrapped number.
  const char* b = text + (text[0] == '+' ? 1 : 0);
  // from_chars refuses a leading "+", so b skips it; a "-" is left for it to read.
  double v = 0;
  const auto rd = std::from_chars(b, text + n, v);
  if (rd.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the decimal order of magnitude
    // (exponent saturated) tells which.
    long long order = 0, exponent = 0;
    // order becomes the power of ten of the first nonzero digit: 2 for "250", -3 for "0.001". With
    // "0.001e-400" the sum is -403, giving zero; "1e400" gives an infinity.
    bool seen = false, point = false;
    std::size_t k = text[0] == '+' || text[0] == '-' ? 1 : 0;
    for (; k < n && text[k] != 'e' && text[k] != 'E'; ++k) {
      if (text[k] == '.') {
        point = true;
      } else if (!seen && text[k] != '0') {
        seen = true;
        if (point) --order;
      } else if (!seen && point) {
        --order;
      } else if (seen && !point) {
        ++order;
      }
    }
    if (k < n) {
      // The checks above ensure a character follows the exponent letter.
      const bool negExp = text[k + 1] == '-';
      // Capping at 1000000000 keeps a very long exponent from overflowing.
      for (std::size_t j = k + 1; j < n; ++j)
        if (text[j] >= '0' && text[j] <= '9') exponent = std::min(exponent * 10 + (text[j] - '0'), 1000000000LL);
      if (negExp) exponent = -exponent;
    }
    v = order + exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    if (text[0] == '-') v = -v;
  }
  // From the largest single plus half its last place on, a number rounds to
  // an infinity.
  constexpr double kBeyondSingles = 3.4028235677973366e38;
  // Set explicitly because casting a finite double beyond the range of float is undefined.
  // "3.5e38" thus gives an infinity with code 0.
  if (std::fabs(v) >= kBeyondSingles)
    v = v < 0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  value = static_cast<float>(v);
  code = 0;
}

std::string CleanLine(const std::string& text) {
  std::string out = text;
  // The cast matters where char is signed: bytes from 0x80 up would be negative and be blanked
  // too. Length is kept, so CR LF becomes two blanks.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = ' ';
  return out;
}

}  // namespace kx
