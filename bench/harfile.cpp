// Timed reading and writing of a large header-array file, beside plain read().
//
//   bench_harfile [MB of values]      (default 400)
//
// Builds an in-memory file of 200 real headers (half dense, half 5% non-zero,
// written sparse) plus some "1C" and "2I" headers, writes it in both record
// layouts, reads it back whole, reads one header by name from the end and
// lists the names. The peak memory of a whole-file read is measured in a fresh
// child process. Files go under /tmp and are deleted.
#include "foundations/lheyfile.h"
#include "hardata/harfile.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The key must include its colon, as in "VmHWM:", since the number is parsed right after it;
// strtol skips the blanks and stops at the unit. Gives -1 if the file or the key is missing.
long StatusKb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) v = std::strtol(line + n, nullptr, 10);
  std::fclose(f);
  return v;
}

// Bytes this process has asked read() for so far.
long long ReadChars() {
  // The rchar counter also includes bytes served from the page cache, so it shows how much a
  // reader fetched even when the disk was not touched. Only the difference of two calls is of use.
  FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return -1;
  char line[256];
  long long v = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "rchar:", 6) == 0) v = std::strtoll(line + 6, nullptr, 10);
  std::fclose(f);
  return v;
}

long long FileSize(const std::string& p) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  const long long s = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return s;
}

double PlainRead(const std::string& p) {
  std::vector<char> buf(1 << 20);
  const double t0 = Now();
  const int fd = ::open(p.c_str(), O_RDONLY);
  unsigned long long sum = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r <= 0) break;
    // Using one byte of each block, and testing the sum after the loop, gives the data a use at
    // almost no cost to the timing.
    sum += static_cast<unsigned char>(buf[static_cast<std::size_t>(r) - 1]);
  }
  ::close(fd);
  const double t = Now() - t0;
  if (sum == 1) std::printf(" ");
  return t;
}

// A fixed mixing of the key, with unsigned arithmetic that wraps by definition: the same key gives
// the same number, so every run builds the same values.
std::uint32_t Hash(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

// Fills elements 1 to n, as "reg1" to "reg100" for n = 100. The result is shared, so all 200 real
// headers refer to the same two lists instead of holding copies.
PStrVecShared Labels(const std::string& stem, int n) {
  auto v = std::make_shared<TPStrVec>();
  std::string err;
  AllocPStrVec(*v, n, err);
  for (int i = 1; i <= n; ++i) (*v)[static_cast<std::size_t>(i)] = stem + std::to_string(i);
  return v;
}

bool Build(PHarData& f, double mbValues, std::int64_t& valueBytes, std::string& err) {
  if (!NewHarFile(f, "bench_harfile", "now", false, false, err)) return false;
  // Four bytes a value over 200 headers: 400 MB gives 500,000 values each, and d3 = 500,000 / (100
  // x 50) = 100. d3 is at least 1, so the smallest file still holds 200 x 5,000 x 4 bytes = 4 MB
  // of values, however little was asked for.
  const std::int64_t perHeader = static_cast<std::int64_t>(mbValues * 1e6 / 4 / 200);
  const int d1 = 100;
  const int d2 = 50;
  const int d3 = static_cast<int>(std::max<std::int64_t>(1, perHeader / (d1 * d2)));
  PStrVecShared reg = Labels("reg", d1);
  PStrVecShared com = Labels("com", d2);
  valueBytes = 0;
  for (int i = 0; i < 200; ++i) {
    PHeadRec h = NewHeadRec();
    // Gives D0 to D99 and then S0 to S99. main reads "S99" by name because it is the last real
    // header, with only the ten small ones after it.
    h->Name = (i < 100 ? "D" : "S") + std::to_string(i % 100);
    h->LongName = i < 100 ? "dense values" : "sparse values, 5% non-zero";
    h->Type = "RE";
    h->Storage = "FULL";
    h->NDim = 3;
    h->Dims = HeaderDims7({d1, d2, d3});
    if (!TurnRLtoRE(h.get(), err) || !AllocBlankData(h.get(), err)) return false;
    SetDimSet(h.get(), 1, "REG", reg);
    SetDimSet(h.get(), 2, "COM", com);
    SetDimSet(h.get(), 3, "YR", nullptr);
    h->RE.stknow = true;
    auto v = h->HeadMat.Flat();
    for (std::size_t k = 0; k < v.size(); ++k) {
      // The header number fills the upper 32 bits of the key and the position the lower ones, so
      // no two values share a key.
      const std::uint32_t r = Hash(static_cast<std::uint64_t>(i) << 32 | k);
      // In a sparse header about five places in 100 are filled and the rest stay as AllocBlankData
      // left them. The added 1.0 keeps every filled value at 1 or more, so none of them is a zero
      // by chance.
      if (i < 100 || r % 100 < 5) v[k] = static_cast<float>(r % 100000) / 7.0f + 1.0f;
    }
    // Counts the zeros of the sparse headers too: this is the size of the values in memory, not in
    // the file.
    valueBytes += static_cast<std::int64_t>(v.size()) * 4;
    if (!AddHeaderNil(f.get(), h, err)) return false;
  }
  for (int i = 0; i < 5; ++i) {
    TPStrVec t;
    AllocPStrVec(t, 1000, err);
    for (int k = 1; k <= 1000; ++k) t[static_cast<std::size_t>(k)] = "text line " + std::to_string(k);
    PHeadRec h;
    if (!Create1C(h, "TX" + std::to_string(i), "texts", t, 1000, 40, err) ||
        !AddHeaderNil(f.get(), h, err))
      return false;
    PHeadRec m = NewHeadRec();
    m->Name = "IN" + std::to_string(i);
    m->LongName = "integers";
    m->Type = "2I";
    m->Storage = "FULL";
    // The sizes go in before AllocBlankData, which is handed nothing but the record to learn them
    // from.
    m->NRows = 1000;
    m->NCols = 10;
    if (!AllocBlankData(m.get(), err)) return false;
    for (int r = 1; r <= 1000; ++r)
      for (int c = 1; c <= 10; ++c) m->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = r * c;
    if (!AddHeaderNil(f.get(), m, err)) return false;
  }
  return true;
}

// Child mode: read the file whole in a fresh process; report the time, the
// peak resident memory and the bytes of values held.
int ChildRead(const char* path) {
  PHarData h;
  bool skipped = false;
  std::string err;
  const double t0 = Now();
  if (!ReadHarFile(path, h, false, false, skipped, err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const double t = Now() - t0;
  std::int64_t held = 0;
  // Headers are numbered from 1. Only the HeadMat values are counted, at four bytes each; the
  // integers in IntData are left out, though the peak memory includes them.
  for (int i = 1; i <= h->NHeaders; ++i) held += static_cast<std::int64_t>(h->Headers[i]->HeadMat.Root.size()) * 4;
  // main parses this line with sscanf, so the order and number of the three fields must stay the
  // same in both places.
  std::printf("%ld %" PRId64 " %.6f\n", StatusKb("VmHWM:"), held, t);
  return 0;
}

// Child mode: the least any reader that holds the values must do here -
// allocate and fill the same arrays in a fresh process.
int ChildTouch(const char* mb) {
  const std::int64_t n = static_cast<std::int64_t>(std::atof(mb) * 1e6 / 4 / 200);
  const double t0 = Now();
  std::vector<std::vector<float>> v(200);
  // Writing a value to every element makes the system supply the memory pages, whose cost a real
  // reader pays as well. The time is printed while the arrays still exist, so freeing them is not
  // counted.
  for (auto& x : v) x.assign(static_cast<std::size_t>(n), 1.0f);
  std::printf("%.6f\n", Now() - t0);
  return 0;
}

// Runs this program again with the given arguments and returns its output.
std::string RunChild(const char* self, const char* mode, const std::string& arg) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // The child sends its standard output into the pipe and starts this same program through
  // /proc/self/exe, so it begins with none of the parent's memory in its peak figure; self serves
  // only as its argv[0].
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl("/proc/self/exe", self, mode, arg.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without flushing the stdio buffer copied from the
    // parent, whose pending text would otherwise be printed twice.
    _exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t got;
  while ((got = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
  ::close(fds[0]);
  // The child is waited for only after the pipe is read to its end, so it cannot block on a full
  // pipe. Its exit status is not passed on: callers judge by whether the output parses.
  int ws = 0;
  ::waitpid(pid, &ws, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child-read") == 0) return ChildRead(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--child-touch") == 0) return ChildTouch(argv[2]);
  const double mb = argc > 1 ? std::atof(argv[1]) : 400.0;
  // atof gives 0 for text that is no number, so such an argument also ends in the usage message.
  if (mb <= 0) {
    std::fprintf(stderr, "usage: %s [MB of values]\n", argv[0]);
    return 2;
  }
  SetSparseThreshold(60);  // as with the switch UseSparse on
  std::string err;
  PHarData f;
  std::int64_t valueBytes = 0;
  double t0 = Now();
  if (!Build(f, mb, valueBytes, err)) {
    std::fprintf(stderr, "build: %s\n", err.c_str());
    return 1;
  }
  std::printf("in-memory file: %d headers, %.1f MB of real values, built in %.2f s\n", f->NHeaders,
              valueBytes / 1e6, Now() - t0);

  double touch = 0;
  if (std::sscanf(RunChild(argv[0], "--child-touch", std::to_string(mb)).c_str(), "%lf", &touch) == 1)
    std::printf("allocating and filling %.1f MB of arrays in a fresh process takes %.3f s (%.1f MB/s):\n"
                "the floor for any reader that holds the values\n",
                valueBytes / 1e6, touch, valueBytes / 1e6 / touch);

  const std::string base = "/tmp/bench_harfile_" + std::to_string(::getpid());
  int status = 0;
  // Both passes write the same in-memory file; only the NewFujitsu flag differs, so the two sets
  // of figures compare the record layouts alone.
  for (bool nf : {true, false}) {
    const std::string path = base + (nf ? "_nf.har" : "_ol.har");
    f->NewFujitsu = nf;
    std::string head;
    t0 = Now();
    if (!WriteHarFile(path, "bench_harfile", "now", f.get(), head, err)) {
      std::fprintf(stderr, "write: %s\n", err.c_str());
      return 1;
    }
    const double tw = Now() - t0;
    const long long size = FileSize(path);
    const double mbFile = size / 1e6;
    std::printf("\n[%s] file %.1f MB\n", LaheyLayoutNames[nf ? 1 : 0].data(), mbFile);
    std::printf("  write (with fsync)        %8.3f s  %8.1f MB/s\n", tw, mbFile / tw);

    double best = 1e9;
    double bestPlain = 1e9;
    std::int64_t held0 = 0;
    for (int rep = 0; rep < 3; ++rep) {
      bestPlain = std::min(bestPlain, PlainRead(path));
      // Declared inside the loop, so each copy is freed before the next reading starts, and that
      // happens outside the timed part.
      PHarData h;
      bool skipped = false;
      t0 = Now();
      if (!ReadHarFile(path, h, false, false, skipped, err)) {
        std::fprintf(stderr, "read: %s\n", err.c_str());
        return 1;
      }
      best = std::min(best, Now() - t0);
      held0 = 0;
      for (int i = 1; i <= h->NHeaders; ++i) held0 += static_cast<std::int64_t>(h->Headers[i]->HeadMat.Root.size()) * 4;
    }
    std::printf("  plain read() 1 MiB        %8.3f s  %8.1f MB/s\n", bestPlain, mbFile / bestPlain);
    // Both times are for the same file, so plain time over reader time is the ratio of the speeds:
    // 0.1 s against 0.2 s prints 50%.
    std::printf("  ReadHarFile whole file    %8.3f s  %8.1f MB/s  (%.0f%% of plain read; target >= 50%%;\n"
                "                            best of 3 in one process, %.1f MB/s of values)\n",
                best, mbFile / best, 100.0 * bestPlain / best, held0 / 1e6 / best);

    PHeadRec one;
    const long long rc0 = ReadChars();
    t0 = Now();
    // A call that succeeds but leaves one empty counts as a failure as well.
    if (!ReadHeaderFromHarFile(path, "S99", false, one, err) || !one) {
      std::fprintf(stderr, "by name: %s\n", err.c_str());
      return 1;
    }
    // The clock is read before ReadChars is called again, which keeps the parsing of /proc out of
    // t1.
    const double t1 = Now() - t0;
    const long long rc = ReadChars() - rc0;
    std::printf("  one header by name (last) %8.3f s  %8.1f MB/s of file; read() asked for %.1f MB\n", t1,
                mbFile / t1, rc / 1e6);

    std::vector<std::string> names;
    std::int32_t n = 0;
    t0 = Now();
    if (!ListHeads(path, names, n, err)) {
      std::fprintf(stderr, "list: %s\n", err.c_str());
      return 1;
    }
    const double tl = Now() - t0;
    std::printf("  ListHeads (%d names)     %8.3f s  %8.1f MB/s of file\n", n, tl, mbFile / tl);

    // A first read in a fresh process, with its peak memory.
    const std::string out = RunChild(argv[0], "--child-read", path);
    long peakKb = 0;
    long long held = 0;
    double tc = 0;
    // A failed child prints nothing to standard output and so does not give three fields. held
    // must be above 0 because the ratio divides by it.
    if (std::sscanf(out.c_str(), "%ld %lld %lf", &peakKb, &held, &tc) == 3 && held > 0) {
      // /proc counts in units of 1,024 bytes: a peak of 500,000 with 400,000,000 bytes held gives
      // 512,000,000 / 400,000,000 = 1.28.
      const double ratio = peakKb * 1024.0 / static_cast<double>(held);
      std::printf("  ReadHarFile, fresh process%8.3f s  %8.1f MB/s  (%.0f%% of plain read)\n", tc,
                  mbFile / tc, 100.0 * bestPlain / tc);
      std::printf("  peak memory of reading    %8.1f MB for %.1f MB of values held (%.2fx; target <= 1.3x)\n",
                  peakKb * 1024 / 1e6, held / 1e6, ratio);
    } else {
      // Recorded in status instead of returning, so that this file is still deleted and the other
      // layout is still measured.
      std::printf("  fresh-process read failed\n");
      status = 1;
    }
    ::unlink(path.c_str());
  }
  return status;
}
