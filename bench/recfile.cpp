// Throughput of record files in both layouts: writing, reading (views and
// copies), skipping to names, against plain sequential read() of the same file.
// Usage: bench_recfile [MiB]   (default 512; the file goes to $TMPDIR or /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundations/lheyfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// With 7000 singles of 4 bytes, a data record carries 28,000 bytes of values, so the 16-byte head
// and the framing are a very small part of what is timed.
constexpr std::int32_t kValuesPerRecord = 7000;  // singles per data record
constexpr int kRecordsPerHeader = 64;
constexpr std::int32_t kHeadLen = 16;  // countdown, two sizes, header number
constexpr int kRepeats = 5;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// std::exit does not unwind main, so the temporary file has to be removed here. An empty path
// means that no file has been made yet and nothing is unlinked.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "bench_recfile: %s\n", what.c_str());
  if (!path.empty()) ::unlink(path.c_str());
  std::exit(1);
}

// Gives -1 when the file cannot be opened. Otherwise the offset reached by seeking to the end is
// the size, and nothing is read.
std::int64_t FileSize(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  const off_t n = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return n;
}

// Writes headers of kRecordsPerHeader data records until the file holds targetBytes.
double WriteFile(const std::string& path, std::int64_t targetBytes, bool nf) {
  std::vector<float> values(kValuesPerRecord);
  for (std::int32_t i = 0; i < kValuesPerRecord; ++i) values[i] = static_cast<float>(i) * 0.5f;
  // Bytes per data record: 4 + 16 + 28,000 + 8 = 28,028, or 1,793,792 for 64 of them. A target of
  // 512 MiB (536,870,912 bytes) gives 299 headers after rounding down. A target of 1 MiB would
  // give 0, so at least one header is written and the file is then larger than asked. Name records
  // are left out of the estimate.
  const std::int64_t perRecord = 4 + kHeadLen + 4LL * kValuesPerRecord + 8;
  const std::int64_t headers =
      std::max<std::int64_t>(1, targetBytes / (perRecord * kRecordsPerHeader));
  std::string err;
  const auto t0 = Clock::now();
  kx::LaheyRecordFile f;
  if (!kx::CreateLaheyFile(f, path, nf, err)) Fail(path, err);
  for (std::int64_t h = 0; h < headers; ++h) {
    // Four digits and the closing zero fill the five bytes exactly. The modulo keeps the number to
    // four digits, so names start again at 0000 after 10,000 headers.
    char name[5];
    std::snprintf(name, sizeof name, "%04d", static_cast<int>(h % 10000));
    if (!kx::WriteLaheyRec(f, name, 4, nf, err)) Fail(path, err);
    for (int r = 0; r < kRecordsPerHeader; ++r) {
      // The first int counts down from 64 at r = 0 to 1 at r = 63. ReadViews finds the end of a
      // header by that final 1, so the two must change together.
      const std::int32_t head[4] = {kRecordsPerHeader - r, kValuesPerRecord, kRecordsPerHeader,
                                    static_cast<std::int32_t>(h)};
      // The first value differs from record to record and is what both readers add up: 0 + 1 + ...
      // + 63 = 2016 for each header.
      values[0] = static_cast<float>(r);
      if (!kx::WriteRecBuf(f, head, kHeadLen, values.data(), kValuesPerRecord, 4, nf, err))
        Fail(path, err);
    }
  }
  // Closing is checked and falls inside the timed span, so an error reported only at the close
  // still stops the run.
  if (!f.Close(err)) Fail(path, err);
  return Seconds(t0, Clock::now());
}

// Reads every header: its name, then data records as views until the countdown ends.
double ReadViews(const std::string& path, double& checksum) {
  std::string err;
  const auto t0 = Clock::now();
  kx::LaheyRecordFile f;
  bool nf = false;
  if (!kx::OpenLaheyFile(f, path, nf, err)) Fail(path, err);
  std::string name;
  bool found = false;
  std::span<const unsigned char> head, elems;
  std::int32_t count = 0;
  double sum = 0;
  for (;;) {
    if (!kx::GetHead(f, name, found, nf, err)) Fail(path, err);
    if (!found) break;
    std::int32_t left = 0;
    // The body runs before the countdown is tested, so each name must be followed by at least one
    // data record, which WriteFile ensures.
    do {
      if (!kx::GetRecBuf(f, head, kHeadLen, elems, count, 4, nf, err)) Fail(path, err);
      // The views are plain bytes with no promised alignment, so the int and the float are copied
      // out instead of being read through a cast pointer.
      std::memcpy(&left, head.data(), 4);
      float v;
      std::memcpy(&v, elems.data(), 4);
      sum += v;
    } while (left > 1);
  }
  f.Close();
  checksum = sum;
  return Seconds(t0, Clock::now());
}

// Reads every record into one reused caller buffer.
double ReadCopies(const std::string& path, double& checksum) {
  std::string err;
  const auto t0 = Clock::now();
  kx::LaheyRecordFile f;
  bool nf = false;
  if (!kx::OpenLaheyFile(f, path, nf, err)) Fail(path, err);
  std::vector<unsigned char> buf;
  std::int32_t len = 0;
  double sum = 0;
  while (!f.Eof()) {
    if (!kx::GetLaheyRec(f, buf, len, nf, err)) Fail(path, err);
    // Data starts after 4 leading bytes and the 16-byte head. Shorter records, such as names, add
    // nothing, which keeps this sum equal to the one from ReadViews.
    if (len > 4 + kHeadLen) {
      float v;
      std::memcpy(&v, buf.data() + 4 + kHeadLen, 4);
      sum += v;
    }
  }
  f.Close();
  checksum = sum;
  return Seconds(t0, Clock::now());
}

double SkipNames(const std::string& path, std::int64_t& names) {
  std::string err;
  const auto t0 = Clock::now();
  kx::LaheyRecordFile f;
  bool nf = false;
  if (!kx::OpenLaheyFile(f, path, nf, err)) Fail(path, err);
  // found starts as true only to enter the loop. The call that finds no further name clears it and
  // is not counted.
  std::array<char, 4> name{};
  bool found = true;
  names = 0;
  while (found) {
    if (!kx::SkipHead(f, name, found, nf, err)) Fail(path, err);
    if (found) ++names;
  }
  f.Close();
  return Seconds(t0, Clock::now());
}

double PlainRead(const std::string& path, std::int64_t& bytes) {
  // The buffer is allocated and zeroed before the clock starts, so only opening, reading and
  // closing are timed.
  std::vector<unsigned char> buf(std::size_t{1} << 20);
  const auto t0 = Clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail(path, "cannot open " + path);
  bytes = 0;
  unsigned sum = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r < 0) Fail(path, "read failed");
    if (r == 0) break;
    sum += buf[0];
    bytes += r;
  }
  ::close(fd);
  const double s = Seconds(t0, Clock::now());
  if (sum == 0xFFFFFFFFu) std::puts("");  // keeps the loop from being dropped
  return s;
}

// Keeps the shortest time, as other work on the machine can only lengthen a run. Results captured
// by the lambda are overwritten on each repeat, so each timed function must start its own totals
// afresh.
template <typename F>
double Best(F&& run) {
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) best = std::min(best, run());
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  long mb = 512;
  if (argc > 1) {
    char* end = nullptr;
    mb = std::strtol(argv[1], &end, 10);
    // Refuses text without digits, trailing characters as in "12x", and sizes below 1. Wrong usage
    // exits with 2, while a failure or a missed target exits with 1.
    if (end == argv[1] || *end != '\0' || mb < 1) {
      std::fprintf(stderr, "usage: %s [MiB]  (default 512)\n", argv[0]);
      return 2;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_recfile_XXXXXX";
  // mkstemp replaces the X's inside the string and creates the file, so path holds the real name
  // from here on. The functions below open it by that name.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) Fail("", "cannot make a file in the temporary folder");
  ::close(fd);

  const std::int64_t target = static_cast<std::int64_t>(mb) << 20;
  std::printf(
      "record file benchmark: %ld MiB, records of %d singles, %d records per name, file %s\n", mb,
      kValuesPerRecord, kRecordsPerHeader, path.c_str());
  std::printf("figures in MB/s (10^6 bytes), best of %d runs; the file is in the page cache\n",
              kRepeats);
  bool allMet = true;
  for (bool nf : {false, true}) {
    const double tw = WriteFile(path, target, nf);
    const std::int64_t size = FileSize(path);
    const double mbytes = static_cast<double>(size) / 1e6;
    std::int64_t plainBytes = 0, names = 0;
    double sumViews = 0, sumCopies = 0;
    const double tPlain1 = Best([&] { return PlainRead(path, plainBytes); });
    const double tViews = Best([&] { return ReadViews(path, sumViews); });
    const double tCopies = Best([&] { return ReadCopies(path, sumCopies); });
    const double tSkip = Best([&] { return SkipNames(path, names); });
    // Plain reading is timed before and after the other readers and the better figure counts, so a
    // machine that speeds up or slows down in between distorts the ratio less.
    const double tPlain2 = Best([&] { return PlainRead(path, plainBytes); });
    const double tPlain = std::min(tPlain1, tPlain2);
    // Exact comparison of the doubles holds because both sums add the same small whole numbers in
    // the same order.
    if (plainBytes != size || sumViews != sumCopies) Fail(path, "read back differs");
    // Both times cover the same bytes, so this is also the ratio of speeds: 0.08 s plain against
    // 0.10 s through views gives 0.80. Only this figure decides the exit status.
    const double ratio = tPlain / tViews;
    std::printf("\n%s: %.1f MB, %lld names\n", std::string(kx::LaheyLayoutNames[nf]).c_str(),
                mbytes, static_cast<long long>(names));
    std::printf("  write (WriteRecBuf)            %9.1f MB/s\n", mbytes / tw);
    std::printf("  read  (GetHead + GetRecBuf)    %9.1f MB/s\n", mbytes / tViews);
    std::printf("  read  (GetLaheyRec, copy)      %9.1f MB/s\n", mbytes / tCopies);
    std::printf("  skip  (SkipHead)               %9.1f MB/s\n", mbytes / tSkip);
    std::printf("  plain read() 1 MiB blocks      %9.1f MB/s\n", mbytes / tPlain);
    std::printf("  read / plain read()            %9.2f  (target >= 0.70)%s\n", ratio,
                ratio >= 0.70 ? "" : "  NOT MET");
    if (ratio < 0.70) allMet = false;
  }
  ::unlink(path.c_str());
  return allMet ? 0 : 1;
}
