#include "hardata/anutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "foundations/msgsink.h"
#include "platform/inifile.h"

namespace kx {

namespace {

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

bool IsPlainFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <class F>
void ForMatchingFiles(const std::string& folder, const std::string& mask, F f) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 255 || name == "." || name == "..") continue;
    if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
  }
  ::closedir(d);
  for (const std::string& n : names) {
    const std::string path = JoinPath(folder, n);
    if (IsPlainFile(path) && f(path)) return;
  }
}

bool CopyOnce(const std::string& source, const std::string& target, std::string& err) {
  const std::string folder = ExtractFolder(ExpandFileNameIn("", target));
  std::string tmp = JoinPath(folder.empty() ? "/" : folder, ".kxcopyXXXXXX");
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    SystemErrorText(errno, err);
    return false;
  }
  ::close(fd);
  const int rc = CopyFileBuffered(source, tmp);
  if (rc != 0) {
    std::remove(tmp.c_str());
    err = "Copy failed (code " + std::to_string(rc) + ")";
    return false;
  }
  struct stat st;
  if (::stat(source.c_str(), &st) == 0) ::chmod(tmp.c_str(), st.st_mode & 07777);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    SystemErrorText(errno, err);
    std::remove(tmp.c_str());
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
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::close(fd) != 0) return false;
  return ::unlink(file.c_str()) == 0;
}

bool DeleteFileRetrying(const std::string& file) {
  for (int attempt = 0; attempt < 99 && SafeFileExists(file); ++attempt) TryEraseFile(file);
  if (!SafeFileExists(file)) return true;
  ShowMsg(MsgKind::Error, "Could not delete file " + file);
  return false;
}

void SetCopyRetrySleep(std::function<void(int ms)> sleep) { RetrySleep() = std::move(sleep); }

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
    if (!SafeFileExists(target)) err = "Dest not created";
    return false;
  }
  if (!checkDate) return true;
  struct stat st;
  if (::stat(source.c_str(), &st) == 0) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
  }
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
  if (digits == 0) {
    code = static_cast<int>(i) + 1;
    return;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t exp = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9') ++j, ++exp;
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
  // By hand: the C library's conversion would follow the locale's decimal mark.
  double v = 0;
  std::size_t k = 0;
  bool neg = false;
  if (text[k] == '+' || text[k] == '-') neg = text[k++] == '-';
  double scale = 0;
  for (; k < n && text[k] != 'e' && text[k] != 'E'; ++k) {
    if (text[k] == '.') {
      scale = 1;
      continue;
    }
    v = v * 10 + (text[k] - '0');
    if (scale > 0) scale *= 10;
  }
  if (scale > 0) v /= scale;
  if (k < n) v *= std::pow(10.0, std::atoi(text + k + 1));
  value = static_cast<float>(neg ? -v : v);
  code = 0;
}

std::string CleanLine(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < '!' || static_cast<unsigned char>(c) > '~') c = ' ';
  return out;
}

}  // namespace kx
