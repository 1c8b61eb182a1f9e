/*
 * Gathers facts about the machine from text files, system calls and processor instructions. The
 * functions keep no state between calls and need no order of calls. The text readers share one
 * pattern: load the file into a string, walk it line by line and skip lines that do not parse.
 * Text without a usable line therefore ends in an empty or zero answer, or in sysinfo() for the
 * memory figures.
 */
#include "platform/sysinfo.h"

#include "platform/readfile.h"
#include "platform/textutil.h"
#include <pwd.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define KX_HAVE_CPUID 1
#endif

namespace kx {

namespace {

// "key<tab>: value" lines of /proc/cpuinfo.
bool SplitCpuInfoLine(const std::string& line, std::string& key, std::string& value) {
  // Only the first colon splits, so a value may hold more of them. Without a colon key and value
  // keep what the line before gave, so callers must test the result first.
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  key = TrimWhitespace(line.substr(0, colon));
  value = TrimWhitespace(line.substr(colon + 1));
  return true;
}

}  // namespace

bool CpuId(std::uint32_t leaf, std::uint32_t subLeaf, CpuIdRegs& regs) {
  regs = {};
#ifdef KX_HAVE_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(leaf, subLeaf, &a, &b, &c, &d)) return false;
  regs.eax = a;
  regs.ebx = b;
  regs.ecx = c;
  regs.edx = d;
  return true;
#else
  (void)leaf;
  (void)subLeaf;
  return false;
#endif
}

unsigned LogicalProcessors() {
  // sysconf gives -1 when it cannot tell; that becomes 1, so the count is never 0.
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1u;
}

std::vector<unsigned> ReadApicIds(const std::string& cpuinfoPath) {
  std::string bytes;
  ReadWholeFile(cpuinfoPath, bytes);
  std::istringstream in(bytes);
  // A processor's block may hold both lines; one list for both would count that processor twice. A
  // single initial identifier makes the whole plain list ignored.
  std::vector<unsigned> initial, plain;
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!SplitCpuInfoLine(line, key, value)) continue;
    if (key != "initial apicid" && key != "apicid") continue;
    char* end = nullptr;
    const unsigned long v = std::strtoul(value.c_str(), &end, 10);
    // No digits were read: skipped, as strtoul's 0 would pass for a real identifier.
    if (end == value.c_str()) continue;
    (key == "initial apicid" ? initial : plain).push_back(static_cast<unsigned>(v));
  }
  return initial.empty() ? plain : initial;
}

double ReadCpuInfoClockHz(const std::string& cpuinfoPath) {
  std::string bytes;
  ReadWholeFile(cpuinfoPath, bytes);
  std::istringstream in(bytes);
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!SplitCpuInfoLine(line, key, value) || key != "cpu MHz") continue;
    char* end = nullptr;
    const double mhz = std::strtod(value.c_str(), &end);
    // A value that is no number, or not above 0, leaves the search going to the next processor's
    // line. "2400.000" gives 2.4e9.
    if (end != value.c_str() && mhz > 0) return mhz * 1e6;
  }
  return 0;
}

double MeasureTimeStampClockHz() {
#ifdef KX_HAVE_CPUID
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500)) {
  }
  // Both ends read the clock first and the counter right after, so the delay between the two
  // readings largely cancels out. The division uses the time really elapsed: 750,000,000 ticks in
  // 0.25 s give 3e9 Hz.
  const auto c1 = Clock::now();
  const unsigned long long t1 = __rdtsc();
  auto c2 = Clock::now();
  while (c2 - c1 < std::chrono::milliseconds(250)) c2 = Clock::now();
  const unsigned long long t2 = __rdtsc();
  const double secs = std::chrono::duration<double>(c2 - c1).count();
  // Also keeps the unsigned difference below from wrapping.
  if (secs <= 0 || t2 <= t1) return 0;
  return static_cast<double>(t2 - t1) / secs;
#else
  return 0;
#endif
}

OsReleaseInfo ReadOsRelease(const std::string& path) {
  OsReleaseInfo info;
  std::string bytes;
  ReadWholeFile(path, bytes);
  std::istringstream in(bytes);
  std::string line, name, version;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    // The test for '=' comes first: it proves the line is not empty before line[0] is read.
    if (eq == std::string::npos || line[0] == '#') continue;
    const std::string key = TrimWhitespace(line.substr(0, eq));
    std::string value = TrimWhitespace(line.substr(eq + 1));
    // The length test keeps a lone quote from serving as both ends. One pair is taken off;
    // backslashes inside stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (key == "PRETTY_NAME") info.prettyName = value;
    else if (key == "NAME") name = value;
    else if (key == "VERSION") version = value;
  }
  if (info.prettyName.empty()) {
    info.prettyName = name;
    if (!name.empty() && !version.empty()) info.prettyName += " " + version;
  }
  return info;
}

KernelInfo ReadKernelInfo() {
  KernelInfo k;
  struct utsname u;
  if (::uname(&u) == 0) {
    k.sysname = u.sysname;
    k.release = u.release;
    k.version = u.version;
  }
  return k;
}

bool ReadMemoryFigures(MemoryFigures& m, const std::string& meminfoPath) {
  m = {};
  bool haveTotal = false, haveAvail = false;
  std::string bytes;
  ReadWholeFile(meminfoPath, bytes);
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    unsigned long long kb = 0;
    // The key is read up to the blank, so it keeps its colon, and the unit after the number is
    // left unread: "MemTotal: 16 kB" gives 16384 bytes.
    if (!(ls >> key >> kb)) continue;
    const std::uint64_t bytes = static_cast<std::uint64_t>(kb) * 1024u;
    if (key == "MemTotal:") {
      m.totalPhys = bytes;
      haveTotal = true;
    } else if (key == "MemAvailable:") {
      m.availPhys = bytes;
      haveAvail = true;
    } else if (key == "SwapTotal:") {
      m.totalSwap = bytes;
    } else if (key == "SwapFree:") {
      m.freeSwap = bytes;
    }
  }
  // If either figure is missing, all four are taken from sysinfo(), so that they come from one
  // source. Its available memory is free plus buffers, without the page cache.
  if (!haveTotal || !haveAvail) {
    struct sysinfo si;
    if (::sysinfo(&si) != 0) return false;
    const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.totalPhys = si.totalram * unit;
    m.availPhys = (si.freeram + si.bufferram) * unit;
    m.totalSwap = si.totalswap * unit;
    m.freeSwap = si.freeswap * unit;
  }
  // The address space open to the process: its limit, else the user half of
  // the address space of a 64-bit (47 bits) or 32-bit (2 GB) program.
  std::uint64_t space = sizeof(void*) == 8 ? (std::uint64_t{1} << 47) : (std::uint64_t{1} << 31);
  struct rlimit rl;
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < space)
    space = rl.rlim_cur;
  std::uint64_t used = 0;
  ReadWholeFile("/proc/self/status", bytes);
  std::istringstream st(bytes);
  while (std::getline(st, line)) {
    if (line.rfind("VmSize:", 0) == 0) {
      std::istringstream ls(line.substr(7));
      unsigned long long kb = 0;
      if (ls >> kb) used = static_cast<std::uint64_t>(kb) * 1024u;
      break;
    }
  }
  m.totalVirtual = space;
  // A limit lowered after memory was mapped can lie below what is in use; the unsigned subtraction
  // would then wrap, so 0 is given.
  m.availVirtual = used < space ? space - used : 0;
  return true;
}

std::string UserNameOf(uid_t uid) {
  // The entry's strings lie in this buffer, so the name must be copied into the result before it
  // goes. An entry too large for it makes the call fail, and the number is given instead.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name != nullptr &&
      *found->pw_name != '\0')
    return found->pw_name;
  return "user id " + std::to_string(uid);
}

}  // namespace kx
