#include "console/safiles.h"
#include "platform/readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/freeread.h"
#include "subs/rtcommit.h"
#include "subs/runtime.h"

namespace kx {

int SaReadInt(int unit, int& v) {
  std::vector<std::string> items;
  int rc = FreeReadItems(unit, 1, items);
  if (rc != 0) return rc;
  return FreeItemInt(items[0], v) ? 0 : kRtErrListItem;
}

int SaReadTriplet(int unit, int& var, int& comp, double& val) {
  std::vector<std::string> items;
  int rc = FreeReadItems(unit, 3, items);
  if (rc != 0) return rc;
  if (!FreeItemInt(items[0], var) || !FreeItemInt(items[1], comp) || !FreeItemReal(items[2], val))
    return kRtErrListItem;
  return 0;
}

int SaCountShocks(int unit, int& s) {
  s = 0;
  for (;;) {
    int var = 0, comp = 0;
    double val = 0;
    int rc = SaReadTriplet(unit, var, comp, val);
    if (rc != 0) return rc;
    if (var <= 0) return 0;
    ++s;
  }
}

int SaReadTriplets(int unit, int from, int n, SaShocks& sh) {
  const auto need = static_cast<std::size_t>(from + n);
  if (sh.var.size() < need) {
    sh.var.resize(need, 0);
    sh.comp.resize(need, 0);
    sh.val.resize(need, 0.0);
  }
  for (int i = from; i < from + n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    int rc = SaReadTriplet(unit, sh.var[k], sh.comp[k], sh.val[k]);
    if (rc != 0) return rc;
  }
  return 0;
}

bool SaIsZeroTriplet(const SaShocks& sh, int i) {
  const auto k = static_cast<std::size_t>(i);
  return k < sh.var.size() && sh.var[k] == 0 && sh.comp[k] == 0 && sh.val[k] == 0.0;
}

bool SaAscending(const SaShocks& sh) {
  for (int i = 1; i < sh.s; ++i) {
    const auto a = static_cast<std::size_t>(i - 1), b = static_cast<std::size_t>(i);
    if (sh.var[a] > sh.var[b] || (sh.var[a] == sh.var[b] && sh.comp[a] >= sh.comp[b])) return false;
  }
  return true;
}

bool SaFixedField(std::string_view field, double& v) {
  std::string t;
  for (char c : field)
    if (c != ' ' && c != '\t' && c != '\r') t += c;
  v = 0;
  if (t.empty()) return true;
  // Mantissa and exponent; Fortran also writes the exponent as a bare sign.
  std::size_t e = t.find_first_of("EeDd");
  if (e == std::string::npos) {
    for (std::size_t i = 1; i < t.size(); ++i)
      if (t[i] == '+' || t[i] == '-') {
        e = i;
        break;
      }
  }
  std::string mant = t.substr(0, e);
  std::string ex = e == std::string::npos ? std::string() : t.substr(e + ((t[e] == '+' || t[e] == '-') ? 0 : 1));
  int exponent = 0;
  if (e != std::string::npos && !FreeItemInt(ex, exponent)) return false;
  if (mant.find('.') != std::string::npos) {
    if (!FreeItemReal(t, v)) return false;
    return std::isfinite(v);
  }
  // Nine implied decimals: read as digits times ten to the exponent less nine.
  if (!FreeItemReal(mant + "E" + std::to_string(exponent - 9), v)) return false;
  return std::isfinite(v);
}

namespace {

// A field in the usual form (blanks around a number with a decimal point)
// parses in one step; anything else goes through SaFixedField. The result is
// the same either way.
bool QuickField(std::string_view field, double& v) {
  std::size_t a = 0, e = field.size();
  while (a < e && field[a] == ' ') ++a;
  while (e > a && (field[e - 1] == ' ' || field[e - 1] == '\r')) --e;
  if (a == e) return false;
  const std::string_view t = field.substr(a, e - a);
  const std::size_t q = t[0] == '-' ? 1 : 0;
  if (q >= t.size() || !((t[q] >= '0' && t[q] <= '9') || t[q] == '.')) return false;
  if (t.find('.') == std::string_view::npos) return false;
  // An exponent of many digits is judged by SaFixedField alone.
  if (const std::size_t x = t.find_first_of("Ee"); x != std::string_view::npos && t.size() - x > 5) return false;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && ptr == t.data() + t.size() && std::isfinite(v);
}

}  // namespace

int SaReadFixedValues(int unit, long long n, std::vector<double>& v) {
  // Room for the count only when the file can hold it (a line holds at most
  // five values): a count larger than the file fails at its end, not after
  // allocating the count.
  v.clear();
  std::int64_t left = 0;
  if (n > 0 && RtBytesLeft(unit, left) == 0 && n / 5 <= left) v.reserve(static_cast<std::size_t>(n));
  std::string line;
  for (long long i = 0; i < n; i += 5) {
    int rc = RtReadLine(unit, line);
    if (rc != 0) return rc;
    for (long long f = 0; f < 5 && i + f < n; ++f) {
      const std::size_t at = static_cast<std::size_t>(f * 16);
      std::string_view fld = at < line.size() ? std::string_view(line).substr(at, 16) : std::string_view();
      double x = 0;
      if (!QuickField(fld, x) && !SaFixedField(fld, x)) return kRtErrListItem;
      v.push_back(x);
    }
  }
  return 0;
}

bool SaMomentsLayout(int unit) {
  std::string line;
  std::vector<std::string> items[2];
  for (auto& it : items) {
    // Lines of blanks hold no value; list-directed reads pass them by.
    do {
      if (RtReadLine(unit, line) != 0) {
        RtRewind(unit);
        return false;
      }
      it.clear();
      std::size_t at = 0;
      while ((at = line.find_first_not_of(" \t,", at)) != std::string::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t,", at), line.size());
        it.push_back(line.substr(at, end - at));
        at = end;
      }
    } while (it.empty());
  }
  return RtRewind(unit) == 0 && items[0].size() == 1 && items[0][0] == "-1" && items[1].size() == 3;
}

namespace {

int WriteValuesBlock(int unit, const std::vector<double>& values) {
  int rc = RtWriteLine(unit, " " + std::to_string(values.size()));
  // Three values a line.
  std::string line;
  char b[kFreeRealRoom];
  for (std::size_t i = 0; i < values.size() && rc == 0; ++i) {
    line += ' ';
    line.append(b, FreeRealChars(b, values[i]));
    if ((i + 1) % 3 == 0 || i + 1 == values.size()) {
      rc = RtWriteLine(unit, line);
      line.clear();
    }
  }
  return rc;
}

int WriteTriplet(int unit, int var, int comp, const std::string& val) {
  return RtWriteLine(unit, " " + std::to_string(var) + " " + std::to_string(comp) + " " + val);
}

}  // namespace

int SaWriteMoments(int unit, const SaShocks& sh, const std::vector<double>& values) {
  int rc = 0;
  if (sh.present) {
    rc = RtWriteLine(unit, " -1");
    for (int i = 0; i < sh.s && rc == 0; ++i) {
      const auto k = static_cast<std::size_t>(i);
      rc = WriteTriplet(unit, sh.var[k], sh.comp[k], FreeRealText(sh.val[k]));
    }
    // The terminator's value is a single-precision zero.
    if (rc == 0) rc = WriteTriplet(unit, 0, 0, "0.0000000E+00");
  }
  if (rc == 0) rc = WriteValuesBlock(unit, values);
  // The writer, not the close, tells of a disk that fills at the last lines.
  if (rc == 0) rc = RtFlush(unit);
  return rc;
}

int SaWriteValues(int unit, const SaShocks& sh, const std::vector<double>& values) {
  int rc = 0;
  if (sh.present) {
    rc = RtWriteLine(unit, " -1");
    if (rc == 0) rc = RtWriteLine(unit, " " + std::to_string(sh.s));
    for (int i = 0; i < sh.s && rc == 0; ++i) {
      const auto k = static_cast<std::size_t>(i);
      rc = WriteTriplet(unit, sh.var[k], sh.comp[k], FreeRealText(sh.val[k]));
    }
  }
  if (rc == 0) rc = WriteValuesBlock(unit, values);
  if (rc == 0) rc = RtFlush(unit);
  return rc;
}

namespace {
constexpr std::string_view kRecordHead = "KXCOUNTED 1";
}  // namespace

std::string SaRecordName(const std::string& firstMoments) {
  const std::filesystem::path p(RtFullName(firstMoments));
  std::string base = p.filename().string();
  // A name as long as a folder entry may be leaves no room for the record's
  // own: its end then gives way to a hash of the whole name.
  constexpr std::size_t kMaxEntry = 255, kAround = 9, kHash = 17;
  if (base.size() + kAround > kMaxEntry) {
    char hex[kHash + 1];
    std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(kx::DigestOfBytes(base)));
    base = base.substr(0, kMaxEntry - kAround - kHash) + hex;
  }
  // In plain sight beside the moments: a copy of the folder's files takes it along.
  return (p.parent_path() / (base + ".counted")).string();
}


namespace {

std::string SumText(std::uint64_t digest, std::uint64_t size) {
  return std::to_string(digest) + " " + std::to_string(size);
}

}  // namespace

std::string SaSumOfFile(const std::string& name) {
  const int fd = kx::OpenToRead(name, kx::ReadHow::NoWait);
  if (fd < 0) return "";
  std::uint64_t size = 0, digest = 0;
  // A file the run has read whole already, and that is as it was then, is
  // not read again.
  struct stat sb{};
  bool read = ::fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && KnownDigest(StampOf(sb), digest);
  if (read) size = static_cast<std::uint64_t>(sb.st_size);
  else read = DigestOfFile(fd, size, digest);
  ::close(fd);
  return read ? SumText(digest, size) : "";
}

namespace {

constexpr std::string_view kCalculation = "calculation ";
constexpr std::string_view kOf = " of ";

// A number of up to nine digits without a leading zero, or 0.
int NumberOf(std::string_view number) {
  int n = 0;
  if (number.empty() || number.size() > 9 || number[0] == '0' ||
      number.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  std::from_chars(number.data(), number.data() + number.size(), n);
  return n;
}

// N of "calculation N" or "calculation N of M" (total receives M, or 0 when
// the line does not say), or 0.
int CalculationOf(std::string_view line, int& total) {
  total = 0;
  if (line.substr(0, kCalculation.size()) != kCalculation) return 0;
  std::string_view number = line.substr(kCalculation.size());
  if (const std::size_t of = number.find(kOf); of != std::string_view::npos) {
    total = NumberOf(number.substr(of + kOf.size()));
    if (total == 0) return 0;
    number = number.substr(0, of);
  }
  return NumberOf(number);
}

// Whether sums (lines of a record, from at) speak for files as they are: a
// file of another size needs no look at its bytes, and with sizesOnly the
// bytes are left for later.
bool Cover(const std::vector<std::string>& lines, std::size_t at, std::size_t count,
           const std::vector<std::string>& files, bool sizesOnly = false) {
  if (count > files.size() || at + count > lines.size() || count == 0) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string& sum = lines[at + k];
    struct stat sb{};
    const std::size_t blank = sum.find(' ');
    if (blank == std::string::npos || ::stat(files[k].c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) ||
        sum.substr(blank + 1) != std::to_string(sb.st_size) || (!sizesOnly && sum != SaSumOfFile(files[k])))
      return false;
  }
  return true;
}

// A record that says nothing true of the files, beside a run that is
// putting its results in place: that run is at work on them.
void AtWork(SaRecordCheck& c, const std::vector<std::string>& files) {
  if (c.says != SaRecordSays::Missing && c.says != SaRecordSays::Changed) return;
  const std::filesystem::path first(RtFullName(files[0]));
  std::vector<std::string> names{std::filesystem::path(c.record).filename().string()};
  for (const std::string& f : files) names.push_back(std::filesystem::path(RtFullName(f)).filename().string());
  if (CommitUnderWay(first.parent_path().string(), names)) c.says = SaRecordSays::Busy;
}

}  // namespace

SaRecordCheck SaCheckRecord(const std::vector<std::string>& files, bool exact, bool bytesLater) {
  SaRecordCheck c;
  if (files.empty()) return c;
  c.record = SaRecordName(files[0]);
  c.says = SaRecordSays::Changed;
  const int fd = kx::OpenToRead(c.record, kx::ReadHow::NoFollow | kx::ReadHow::NoWait);
  std::string text;
  if (fd < 0) {
    if (errno == ENOENT) c.says = SaRecordSays::Missing;
  } else {
    char buf[4096];
    ssize_t got = 0;
    while (text.size() < 65536 && (got = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
    ::close(fd);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.clear();
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (lines.size() >= 3 && lines[0] == kRecordHead) {
    const auto take = [&](std::size_t at, std::size_t count) {
      c.sums.assign(lines.begin() + static_cast<std::ptrdiff_t>(at),
                    lines.begin() + static_cast<std::ptrdiff_t>(at + count));
    };
    int total = 0;
    if (const int n = CalculationOf(lines[1], total); n > 0) {
      const std::size_t covered = lines.size() - 2;
      if ((exact ? covered == files.size() : covered >= files.size()) &&
          Cover(lines, 2, files.size(), files, bytesLater)) {
        c.says = SaRecordSays::Counted;
        c.calculation = n;
        c.calculations = total;
        c.bytesLater = bytesLater;
        take(2, files.size());
      }
    } else if (lines[1] == "means") {
      // The means file alone, or with the moments it was made of.
      const int from = lines.size() >= 5 ? CalculationOf(lines[3], total) : 0;
      const bool whole = lines.size() == 3 || (from > 0 && lines.size() >= 5);
      if (whole && Cover(lines, 2, 1, files)) {
        c.says = SaRecordSays::Means;
      } else if (whole && from > 0) {
        const std::size_t covered = lines.size() - 4;
        if ((exact ? covered == files.size() : covered >= files.size()) &&
            Cover(lines, 4, files.size(), files, bytesLater)) {
          c.says = SaRecordSays::MeansToBe;
          c.calculation = from;
          c.calculations = total;
          c.bytesLater = bytesLater;
          take(4, files.size());
        }
      }
    }
  }
  AtWork(c, files);
  return c;
}

bool SaRecordBytesHold(SaRecordCheck& c, const std::vector<std::string>& files) {
  if (!c.bytesLater) return true;
  c.bytesLater = false;
  for (std::size_t k = 0; k < files.size() && k < c.sums.size(); ++k)
    if (c.sums[k] != SaSumOfFile(files[k])) {
      c.says = SaRecordSays::Changed;
      c.calculation = c.calculations = 0;
      c.sums.clear();
      AtWork(c, files);
      return false;
    }
  return true;
}

int SaSumOfUnit(int unit, std::string& sum) {
  // Taken as the bytes went out, where they went out in order: no second pass.
  std::uint64_t size = 0, digest = 0;
  if (int rc = RtDigestOfUnit(unit, size, digest)) return rc;
  sum = SumText(digest, size);
  return 0;
}

std::string SaRecordText(std::string_view state, const std::vector<std::string>& sums) {
  std::string text = std::string(kRecordHead) + "\n" + std::string(state) + "\n";
  for (const std::string& sum : sums) text += sum + "\n";
  return text;
}

std::string SaCountedState(int calculation, int calculations) {
  return std::string(kCalculation) + std::to_string(calculation) +
         (calculations > 0 ? std::string(kOf) + std::to_string(calculations) : std::string());
}

std::string SaMeansRecordText(const std::string& meansSum, int calculation, int calculations,
                              const std::vector<std::string>& from) {
  return SaRecordText("means", {meansSum}) +
         SaRecordText(SaCountedState(calculation, calculations), from).substr(kRecordHead.size() + 1);
}

int SaWriteRecord(int unit, const std::string& firstMoments, const std::string& text, std::string& record) {
  record = SaRecordName(firstMoments);
  int rc = RtOpen(unit, record, RtStatus::Staged, true, true);
  if (rc != 0) return rc;
  std::size_t start = 0;
  while (rc == 0 && start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    rc = RtWriteLine(unit, std::string_view(text).substr(start, nl - start));
    start = nl + 1;
  }
  if (rc == 0) return RtClose(unit, false);
  RtClose(unit, true);
  return rc;
}

}  // namespace kx
