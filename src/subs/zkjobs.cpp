/*
 * Keeps process-wide work arrays for the console routines and wraps the system services they call.
 * Each array exists only between its allocate and free calls, and misuse of that order is reported
 * through the status text. The system queries answer through output arguments and mark failure
 * with a flag or a neutral value. Running a program goes through a ZkJob: ZKLAUNCHJOB fills it,
 * ZKISJOBDONE polls it and empties it once the child has ended, and WINEXECWAIT joins the two.
 */
#include "subs/zkjobs.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "platform/process.h"
#include "platform/sysinfo.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"
#include "subs/zktog.h"

namespace kx {
namespace {

// A negative n gives an array of size 0 that still counts as allocated, so it needs its Free like
// any other. New elements are zeros or empty strings.
template <typename T>
void Alloc(std::optional<std::vector<T>>& a, int n, const char* name, std::string& st) {
  if (a) {  // allocating twice is an allocation failure
    ZKAERR(1, st);
    PERET(name);
    return;
  }
  a.emplace(static_cast<std::size_t>(n < 0 ? 0 : n));
}

template <typename T>
void Free(std::optional<std::vector<T>>& a, const char* name, std::string& st) {
  // Freeing an absent array is an error too, so every allocation pairs with exactly one Free.
  if (!a) {
    ZKDERR(1, st);
    PERET(name);
    return;
  }
  a.reset();
}

}  // namespace

std::optional<std::vector<int>>& ZKIWK() {
  static std::optional<std::vector<int>> a;
  return a;
}
std::optional<std::vector<std::string>>& ZKCWK() {
  static std::optional<std::vector<std::string>> a;
  return a;
}
std::optional<std::vector<float>>& ZKRWK() {
  static std::optional<std::vector<float>> a;
  return a;
}
ZkCm& ZKCM() {
  static ZkCm cm;
  return cm;
}

void ZKAIW(int n, std::string& st) { Alloc(ZKIWK(), n, "ZKAIW", st); }
void ZKDIW(std::string& st) { Free(ZKIWK(), "ZKDIW", st); }
void ZKARW(int n, std::string& st) { Alloc(ZKRWK(), n, "ZKARW", st); }
void ZKDRW(std::string& st) { Free(ZKRWK(), "ZKDRW", st); }

void ZKACW(int n, std::string& st) {
  auto& a = ZKCWK();
  Alloc(a, n, "ZKACW", st);
  // Callers get fixed-width blank text of 1024 characters. The status test matters when the array
  // already existed: without it this loop would blank contents still in use.
  if (!ZkIsErr(st) && a)
    for (auto& s : *a) s.assign(1024, ' ');
}
void ZKDCW(std::string& st) { Free(ZKCWK(), "ZKDCW", st); }

void ZKALCM(std::string_view action, int n1, int n2, std::string& st) {
  ZkCm& cm = ZKCM();
  if (action == "p") {
    Alloc(cm.a1, n1, "ZKALCM", st);
    if (!ZkIsErr(st)) Alloc(cm.a2, n1, "ZKALCM", st);
    if (!ZkIsErr(st)) Alloc(cm.c, n2, "ZKALCM", st);
    // Clamped as in Alloc, so after a successful call n1 = -2 is recorded as 0, matching the empty
    // a1 and a2.
    cm.n1 = n1 < 0 ? 0 : n1;
    cm.n2 = n2 < 0 ? 0 : n2;
  } else if (action == "d") {
    // Released in the reverse of the allocation order, stopping at the first array that is absent.
    Free(cm.c, "ZKALCM", st);
    if (!ZkIsErr(st)) Free(cm.a2, "ZKALCM", st);
    if (!ZkIsErr(st)) Free(cm.a1, "ZKALCM", st);
  } else {
    ZkStopWith("ZKALCM", "E-Unexpected ACTION", true, st);
  }
}

std::string ZkKernelRelease() { return ReadKernelInfo().release; }

void ZKOSVERSION(int& platform, int& major, int& minor, int& build, bool& ok) {
  platform = major = minor = build = -1;
  ok = false;
  std::string rel = ZkKernelRelease();
  if (rel.empty()) return;
  int nums[3] = {0, 0, 0};
  std::size_t p = 0;
  // Reads up to three numbers parted by dots. "5.15.0-91" gives 5, 15 and 0, stopping at the dash;
  // "6.1" leaves build at 0.
  for (int i = 0; i < 3 && p < rel.size(); ++i) {
    std::size_t q = p;
    while (q < rel.size() && rel[q] >= '0' && rel[q] <= '9') ++q;
    if (q == p) break;
    nums[i] = std::atoi(rel.substr(p, q - p).c_str());
    p = q;
    if (p < rel.size() && rel[p] == '.') ++p;
    else break;
  }
  platform = 3;
  major = nums[0];
  minor = nums[1];
  build = nums[2];
  ok = true;
}

void MEM_STAT(ZkMemStatus& m) {
  MemoryFigures f;
  if (!ReadMemoryFigures(f)) return;
  m.totalPhys = f.totalPhys;
  m.availPhys = f.availPhys;
  m.totalVirtual = f.totalVirtual;
  m.availVirtual = f.availVirtual;
}

void ZKGETPHYSICALRAM(std::uint64_t& ram) {
  // The figures start at 0 and MEM_STAT leaves them alone when it cannot read them, so ram is then
  // 0.
  ZkMemStatus m;
  MEM_STAT(m);
  ram = m.totalPhys;
}

void ZKGETENVWIN32(std::string_view name, std::string& value, int& length, bool& ok) {
  std::string s;
  // The trace line has its own status, so its outcome does not touch the result.
  ZKTO("Calling ZKGetEnvWin32", s);
  const char* v = std::getenv(ZkTrim(name).c_str());
  // Unset and empty variables look alike to the caller: one blank, length 1, ok true.
  if (!v || !*v) {
    value = " ";
    length = 1;
    ok = true;
    return;
  }
  std::string val = v;
  if (val.size() > 512) {
    value = "?";
    length = 1;
    ok = false;
    return;
  }
  value = val;
  length = static_cast<int>(val.size());
  ok = true;
}

void ZKGETENV(std::string_view name, std::string& value, int& length, std::size_t room,
              std::string& st) {
  const char* v = std::getenv(ZkTrim(name).c_str());
  std::string val = v ? ZkTrim(v) : std::string();
  if (val.size() > 5120) {
    ZkStopWith("ZKGETENV", "E-ENV2 too short", true, st);
    return;
  }
  if (val.empty()) {
    value = " ";
    length = 1;
    return;
  }
  // Two characters of room stay free: room 10 cuts a value of 20 to 8. Testing room first keeps
  // the unsigned subtraction from wrapping.
  if (room >= 2 && val.size() > room - 2) val.resize(room - 2);
  value = val;
  length = static_cast<int>(val.size());
}

std::string ZKWOPSYS() { return "linux"; }

void ZKSLEEP(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ZKGETCURRENTDIRECTORY(std::string& dir, bool& ok) {
  dir.clear();
  ok = false;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return;
  std::string d = buf;
  if (d.size() > 512) return;
  dir = d;
  ok = true;
}

void ZKGETPROGRAMPATHNAME(std::string& path, bool& ok, bool& ok2) {
  path.clear();
  ok = false;
  ok2 = false;
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the path is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0 || n > 512) return;
  path.assign(buf, static_cast<std::size_t>(n));
  ok = true;
}

int GETNUMLOGICALPROC() { return static_cast<int>(LogicalProcessors()); }

int ZKLAUNCHJOB(std::string_view cmdline, std::string_view workdir, int /*show*/, ZkJob& job) {
  // Cleared first, so that after any -1 return the handle is 0, which ZKISJOBDONE treats as an
  // unknown job.
  job = ZkJob();
  std::string dir = ZkTrim(workdir);
  if (dir.empty()) {
    bool ok = false;
    ZKGETCURRENTDIRECTORY(dir, ok);
    if (!ok) return -1;
  }
  std::string s;
  ZKTO1("FileName=%s", cmdline, 0, s);
  std::vector<std::string> args = SplitCommandLine(ZkTrim(cmdline));
  if (args.empty()) return -1;
  std::string program = FindProgramFile(args[0], {});
  if (program.empty()) return -1;
  // The program may read files this run wrote: they are complete first.
  RtFlushAll();
  ChildProcess child;
  int err = 0;
  if (!SpawnChild(ChildKind::Computation, program, args, dir, child, err)) return -1;
  job.handle = child.handle;
  job.pid = child.pid;
  return 0;
}

int ZKISJOBDONE(ZkJob& job, int ms, bool& flag, std::string& st) {
  flag = false;
  if (job.handle == 0) {
    st = "E-Wait for job failed";
    PERETM("ZKIsJobDone", st);
    return 255;
  }
  // A steady clock keeps the limit unaffected by changes of the system time. With ms at 0 or below
  // the job is still checked once.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    if (ChildHasEnded(job.handle)) {
      ReleaseChild(job.handle);
      // The handle is released, so the job is emptied; asking about it again gives 255.
      job = ZkJob();
      return 1;
    }
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int WINEXECWAIT(std::string_view cmdline, std::string_view workdir, int show) {
  ZkJob job;
  int rc = ZKLAUNCHJOB(cmdline, workdir, show, job);
  if (rc != 0) return rc;
  std::string st;
  bool flag = false;
  // Sleep between polls rather than spinning.
  for (;;) {
    // Waits in slices of 100 ms with no overall limit. The 0 returned says that the program ended,
    // not how it ended.
    int r = ZKISJOBDONE(job, 100, flag, st);
    if (r == 1) return 0;
    if (r != 0) return r;
  }
}

}  // namespace kx
