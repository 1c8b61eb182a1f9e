#include "subs/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundations/lheyfile.h"

namespace kx {
namespace {

struct RtUnit {
  std::FILE* f = nullptr;
  std::string name;      // as given
  std::string fullName;  // absolute
  bool formatted = true;
  bool readWrite = false;
  int recl = 0;
  bool lastWrite = false;  // last operation was a write (no truncation needed)
  std::unique_ptr<char[]> buffer;  // stdio buffer of an unformatted file
  std::string staged;    // temporary that takes fullName's place at a keep close
};

std::map<int, RtUnit>& Units() {
  static std::map<int, RtUnit> units;
  return units;
}

std::string& LastError() {
  static std::string text;
  return text;
}

constexpr std::size_t kRtMaxLine = 1u << 20;
constexpr std::size_t kRtUnformattedBuffer = 1u << 18;

std::istream* g_in = &std::cin;
std::ostream* g_out = &std::cout;

int Fail(int iostat) {
  RtSetLastError(iostat);
  return iostat;
}

RtUnit* Find(int unit) {
  auto it = Units().find(unit);
  return it == Units().end() ? nullptr : &it->second;
}

// Before a write: a sequential write makes its record the last of the file.
int PrepareWrite(RtUnit& u) {
  if (!u.readWrite) return Fail(kRtErrReadOnly);
  if (!u.lastWrite) {
    long pos = std::ftell(u.f);
    if (pos < 0 || std::fseek(u.f, pos, SEEK_SET) != 0) return Fail(errno ? errno : EIO);
    if (ftruncate(fileno(u.f), pos) != 0) return Fail(errno ? errno : EIO);
    u.lastWrite = true;
  }
  return 0;
}

int PrepareRead(RtUnit& u) {
  if (u.lastWrite) {
    if (std::fflush(u.f) != 0) return Fail(errno ? errno : EIO);
    std::fseek(u.f, 0, SEEK_CUR);
    u.lastWrite = false;
  }
  return 0;
}

int ReadRecordInto(int unit, std::vector<unsigned char>& record) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (u->formatted) return Fail(kRtErrForm);
  if (int rc = PrepareRead(*u)) return rc;
  unsigned char m[4];
  std::size_t got = std::fread(m, 1, 4, u->f);
  if (got == 0 && std::feof(u->f)) return kRtEof;
  if (got != 4) return Fail(kRtErrBadRecord);
  std::int32_t len = DecodeFujitsuMarker(m);
  if (len < 0 || len > kMaxLaheyRecLen) return Fail(kRtErrBadRecord);
  const auto n = static_cast<std::size_t>(len);
  if (record.size() != n) record.resize(n);
  if (n > 0 && std::fread(record.data(), 1, n, u->f) != n) return Fail(kRtErrBadRecord);
  unsigned char t[4];
  if (std::fread(t, 1, 4, u->f) != 4 ||
      CheckTrailingMarker(t, 4, static_cast<std::uint32_t>(len), 4, true) != LaheyTrailerCheck::Ok)
    return Fail(kRtErrBadRecord);
  return 0;
}

// Staged temporaries: ".<name>.<program>-<pid>-<n>.kxnew~" beside the target.
constexpr std::string_view kStagedTail = ".kxnew~";

std::string ProgramTag() {
  std::string p = program_invocation_short_name ? program_invocation_short_name : "kx";
  for (char& c : p)
    if (c == '.' || c == '-' || c == '/') c = '_';
  return p;
}

bool IsStaleTemp(const std::string& folder, const std::string& entry, const std::string& tag) {
  if (entry.size() <= kStagedTail.size() || entry[0] != '.' ||
      entry.compare(entry.size() - kStagedTail.size(), kStagedTail.size(), kStagedTail) != 0)
    return false;
  std::string body = entry.substr(0, entry.size() - kStagedTail.size());
  std::size_t dash2 = body.rfind('-');
  if (dash2 == std::string::npos) return false;
  std::size_t dash1 = body.rfind('-', dash2 - 1);
  if (dash1 == std::string::npos || dash1 < tag.size() + 1) return false;
  if (body.compare(dash1 - tag.size() - 1, tag.size() + 1, "." + tag) != 0) return false;
  std::string pid = body.substr(dash1 + 1, dash2 - dash1 - 1);
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  if (::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno != ESRCH) return false;
  std::string path = folder + "/" + entry;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat sb{};
  bool stale = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return stale;
}

int CommitStaged(RtUnit& u) {
  if (::rename(u.staged.c_str(), u.fullName.c_str()) == 0) return 0;
  int e = errno;
  ::unlink(u.staged.c_str());
  return e ? e : EIO;
}

}  // namespace

void RtCleanStaleTemps(const std::string& folder) {
  const std::string tag = ProgramTag();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d))
    if (IsStaleTemp(folder, e->d_name, tag)) stale.push_back(e->d_name);
  ::closedir(d);
  for (const std::string& n : stale) ::unlink((folder + "/" + n).c_str());
}

bool RtIsStaged(int unit) {
  RtUnit* u = Find(unit);
  return u && !u->staged.empty();
}

int RtUnitOfFile(std::string_view name) {
  struct stat want{};
  if (::stat(std::string(name).c_str(), &want) != 0) return -1;
  for (auto& [num, u] : Units()) {
    struct stat sb{};
    if (::fstat(fileno(u.f), &sb) == 0 && sb.st_dev == want.st_dev && sb.st_ino == want.st_ino) return num;
  }
  return -1;
}

std::string RtFullName(std::string_view name) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(std::string(name)), ec);
  if (ec) return std::string(name);
  return p.lexically_normal().string();
}

int RtOpen(int unit, std::string_view name, RtStatus status, bool readWrite, bool formatted,
           int recl) {
  if (unit < 0) return Fail(kRtErrBadUnit);
  if (Find(unit)) return Fail(kRtErrConnected);
  std::string n(name);
  int flags = O_CLOEXEC;
  switch (status) {
    case RtStatus::Old: flags |= readWrite ? O_RDWR : O_RDONLY; break;
    case RtStatus::New: flags |= O_RDWR | O_CREAT | O_EXCL; readWrite = true; break;
    case RtStatus::Replace: flags |= O_RDWR | O_CREAT | O_TRUNC; readWrite = true; break;
    case RtStatus::Staged: flags |= O_RDWR | O_CREAT | O_EXCL; readWrite = true; break;
  }
  std::string staged;
  int fd = -1;
  if (status == RtStatus::Staged) {
    const std::filesystem::path full(RtFullName(n));
    const std::string folder = full.parent_path().string();
    RtCleanStaleTemps(folder);
    static unsigned serial = 0;
    const std::string stem = folder + "/." + full.filename().string() + "." + ProgramTag() + "-" +
                             std::to_string(::getpid()) + "-";
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
      staged = stem + std::to_string(++serial) + std::string(kStagedTail);
      fd = ::open(staged.c_str(), flags, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      ::close(fd);
      ::unlink(staged.c_str());
      return Fail(e);
    }
  } else {
    fd = ::open(n.c_str(), flags, 0666);
  }
  if (fd < 0) return Fail(errno == EEXIST ? kRtErrExists : errno);
  struct stat sb{};
  if (::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
    ::close(fd);
    return Fail(EISDIR);
  }
  std::FILE* f = ::fdopen(fd, readWrite ? "r+b" : "rb");
  if (!f) {
    int e = errno;
    ::close(fd);
    return Fail(e);
  }
  RtUnit u;
  if (!formatted) {
    // Records of header-array files run to tens of kilobytes: a large buffer
    // reads them with few calls.
    u.buffer = std::make_unique_for_overwrite<char[]>(kRtUnformattedBuffer);
    std::setvbuf(f, u.buffer.get(), _IOFBF, kRtUnformattedBuffer);
  }
  u.f = f;
  u.name = n;
  u.fullName = RtFullName(n);
  u.formatted = formatted;
  u.readWrite = readWrite;
  u.recl = recl > 0 ? recl : 0;
  u.staged = std::move(staged);
  Units().emplace(unit, std::move(u));
  return 0;
}

int RtClose(int unit, bool del) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  int rc = 0;
  if (std::fclose(u->f) != 0) rc = errno ? errno : EIO;
  std::string full = u->fullName;
  if (!u->staged.empty()) {
    // A write that failed at the close leaves the file incomplete: it is dropped.
    if (del || rc != 0) ::unlink(u->staged.c_str());
    else rc = CommitStaged(*u);
    Units().erase(unit);
    return rc ? Fail(rc) : 0;
  }
  Units().erase(unit);
  if (del && ::unlink(full.c_str()) != 0 && rc == 0) rc = errno;
  return rc ? Fail(rc) : 0;
}

int RtRewind(int unit) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (std::fflush(u->f) != 0) return Fail(errno ? errno : EIO);
  if (std::fseek(u->f, 0, SEEK_SET) != 0) return Fail(errno ? errno : EIO);
  u->lastWrite = false;
  return 0;
}

int RtBackspace(int unit) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (int rc = PrepareRead(*u)) return rc;
  long pos = std::ftell(u->f);
  if (pos <= 0) return 0;  // at the initial point: nothing to do
  if (u->formatted) {
    // Step over the line end of the previous record, then back to its start.
    long p = pos - 1;
    while (p > 0) {
      std::fseek(u->f, p - 1, SEEK_SET);
      if (std::fgetc(u->f) == '\n') break;
      --p;
    }
    std::fseek(u->f, p, SEEK_SET);
    return 0;
  }
  if (pos < 8) return Fail(kRtErrBackspace);
  unsigned char m[4];
  std::fseek(u->f, pos - 4, SEEK_SET);
  if (std::fread(m, 1, 4, u->f) != 4) return Fail(kRtErrBadRecord);
  std::int32_t len = DecodeFujitsuMarker(m);
  long start = pos - 8 - static_cast<long>(len);
  if (len < 0 || start < 0) return Fail(kRtErrBadRecord);
  std::fseek(u->f, start, SEEK_SET);
  return 0;
}

int RtReadLine(int unit, std::string& line) {
  line.clear();
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (!u->formatted) return Fail(kRtErrForm);
  if (int rc = PrepareRead(*u)) return rc;
  int c;
  bool any = false;
  while ((c = std::fgetc(u->f)) != EOF) {
    any = true;
    if (c == '\n') break;
    // No reader takes more than this of a record; the rest is skipped.
    if (line.size() < kRtMaxLine) line.push_back(static_cast<char>(c));
  }
  if (c == EOF && std::ferror(u->f)) return Fail(EIO);
  if (!any) return kRtEof;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

int RtWriteLine(int unit, std::string_view line) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (!u->formatted) return Fail(kRtErrForm);
  if (u->recl > 0 && static_cast<int>(line.size()) > u->recl) return Fail(kRtErrRecl);
  if (int rc = PrepareWrite(*u)) return rc;
  if (std::fwrite(line.data(), 1, line.size(), u->f) != line.size() || std::fputc('\n', u->f) == EOF ||
      std::fflush(u->f) != 0)
    return Fail(errno ? errno : EIO);
  return 0;
}

int RtReadRecord(int unit, std::vector<unsigned char>& record) {
  // The caller's buffer keeps its size from record to record, so that records of
  // one length are read without clearing the memory first; on any failure it is
  // emptied so that no earlier record is mistaken for this one.
  int rc = ReadRecordInto(unit, record);
  if (rc != 0) record.clear();
  return rc;
}

int RtWriteRecord(int unit, const void* data, std::size_t len) {
  RtUnit* u = Find(unit);
  if (!u) return Fail(kRtErrNotConnected);
  if (u->formatted) return Fail(kRtErrForm);
  if (len > static_cast<std::size_t>(kMaxLaheyRecLen)) return Fail(kRtErrRecl);
  if (int rc = PrepareWrite(*u)) return rc;
  unsigned char lead[4], trail[4];
  int nl = EncodeLeadingMarker(static_cast<std::uint32_t>(len), true, lead);
  int nt = EncodeTrailingMarker(static_cast<std::uint32_t>(len), true, trail);
  if (std::fwrite(lead, 1, static_cast<std::size_t>(nl), u->f) != static_cast<std::size_t>(nl) ||
      (len > 0 && std::fwrite(data, 1, len, u->f) != len) ||
      std::fwrite(trail, 1, static_cast<std::size_t>(nt), u->f) != static_cast<std::size_t>(nt) ||
      std::fflush(u->f) != 0)
    return Fail(errno ? errno : EIO);
  return 0;
}

int RtReadListInts(int unit, int count, std::vector<int>& values) {
  if (static_cast<int>(values.size()) < count) values.resize(static_cast<std::size_t>(count), 0);
  int k = 0;
  std::string line;
  while (k < count) {
    int rc = RtReadLine(unit, line);
    if (rc != 0) return rc;
    std::size_t p = 0;
    while (k < count && p < line.size()) {
      char c = line[p];
      if (c == ' ' || c == '\t' || c == ',') {
        ++p;
        continue;
      }
      if (c == '/') return 0;
      std::size_t e = p;
      while (e < line.size() && line[e] != ' ' && line[e] != '\t' && line[e] != ',' && line[e] != '/') ++e;
      std::string item = line.substr(p, e - p);
      p = e;
      long long repeat = 1;
      std::string value = item;
      if (auto star = item.find('*'); star != std::string::npos) {
        std::string r = item.substr(0, star);
        if (r.empty() || r.find_first_not_of("0123456789") != std::string::npos) return Fail(kRtErrListItem);
        repeat = std::stoll(r.substr(0, 9));
        if (repeat < 1) return Fail(kRtErrListItem);
        value = item.substr(star + 1);
        if (value.empty()) {  // n null values: positions keep their values
          k += static_cast<int>(std::min<long long>(repeat, count - k));
          continue;
        }
      }
      std::size_t d = (value[0] == '-' || value[0] == '+') ? 1 : 0;
      if (d >= value.size() || value.find_first_not_of("0123456789", d) != std::string::npos ||
          value.size() - d > 10)
        return Fail(kRtErrListItem);
      long long v = std::stoll(value);
      if (v > 2147483647LL || v < -2147483648LL) return Fail(kRtErrListItem);
      for (long long i = 0; i < repeat && k < count; ++i) values[static_cast<std::size_t>(k++)] = static_cast<int>(v);
    }
  }
  return 0;
}

bool RtIsConnected(int unit) { return Find(unit) != nullptr; }

int RtInquireUnit(int unit, bool& connected, std::string& fullName) {
  connected = false;
  fullName.clear();
  if (unit < 0) return Fail(kRtErrBadUnit);
  if (RtUnit* u = Find(unit)) {
    connected = true;
    fullName = u->fullName;
  }
  return 0;
}

int RtInquireFile(std::string_view name, bool& exists, int& unit) {
  unit = -1;
  std::string n(name);
  struct stat sb{};
  exists = ::stat(n.c_str(), &sb) == 0;
  std::string full = RtFullName(n);
  for (auto& [num, u] : Units())
    if (u.fullName == full) unit = num;
  return 0;
}

bool RtIsFormatted(int unit) {
  RtUnit* u = Find(unit);
  return u && u->formatted;
}

std::string RtIostatText(int iostat) {
  switch (iostat) {
    case 0: return "";
    case kRtEof: return "end of file";
    case kRtErrNotConnected: return "no file is connected to the unit";
    case kRtErrConnected: return "the unit is already connected to a file";
    case kRtErrExists: return "the file already exists";
    case kRtErrForm: return "formatted and unformatted transfer mixed on one unit";
    case kRtErrRecl: return "record longer than the record length of the file";
    case kRtErrBadRecord: return "damaged record framing in unformatted file";
    case kRtErrReadOnly: return "write to a file opened for reading only";
    case kRtErrBadUnit: return "unit number out of range";
    case kRtErrListItem: return "invalid item in list-directed input";
    case kRtErrBackspace: return "backspace failed";
    default: return iostat > 0 ? std::string(std::strerror(iostat)) : "input/output error";
  }
}

const std::string& RtLastErrorText() { return LastError(); }

void RtSetLastError(int iostat) { LastError() = RtIostatText(iostat); }

void RtSetTerminal(std::istream* in, std::ostream* out) {
  g_in = in ? in : &std::cin;
  g_out = out ? out : &std::cout;
}

int RtTermReadLine(std::string& line) {
  line.clear();
  if (!std::getline(*g_in, line)) {
    if (g_in->eof()) return kRtEof;
    return Fail(EIO);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return 0;
}

int RtTermWriteLine(std::string_view line) {
  g_out->write(line.data(), static_cast<std::streamsize>(line.size()));
  g_out->put('\n');
  g_out->flush();
  if (!*g_out) {
    g_out->clear();
    return Fail(EIO);
  }
  return 0;
}

void RtCloseAll(bool commitStaged) {
  for (auto& [num, u] : Units()) {
    const bool written = std::fclose(u.f) == 0;
    if (u.staged.empty()) continue;
    if (commitStaged && written) CommitStaged(u);
    else ::unlink(u.staged.c_str());
  }
  Units().clear();
}

}  // namespace kx
