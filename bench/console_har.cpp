// Writes and reads back through the console library a header-array file of real
// arrays of about 400 MB (full and sparse storage) and sets the reading speed
// beside plain sequential read() of the same file, the writing speed beside
// plain write() of as many bytes. The reading speed is also set beside the
// least that any reader keeping the values must do.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "subs/harin.h"
#include "subs/harout.h"
#include "subs/runtime.h"
#include "subs/zkrcon.h"

using namespace kx;

namespace {

double Seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double PlainRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<char> buf(1 << 20);
  auto t = std::chrono::steady_clock::now();
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  double s = Seconds(t);
  ::close(fd);
  return s;
}

// The least that any reader keeping the values must do: every byte of the file
// copied out of a read() buffer into array memory, and the places that sparse
// storage leaves out of the file zeroed. The arrays' memory is taken in turns,
// as the console read reuses one array.
double FloorRead(const std::string& path, std::span<float> arrays, std::uintmax_t zeroBytes) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<char> buf(1 << 20);
  auto* to = reinterpret_cast<char*>(arrays.data());
  const std::size_t size = arrays.size_bytes();
  auto t = std::chrono::steady_clock::now();
  std::size_t at = 0;
  for (ssize_t got; (got = ::read(fd, buf.data(), buf.size())) > 0;) {
    for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
      const std::size_t k = std::min(static_cast<std::size_t>(got) - done, size - at);
      std::memcpy(to + at, buf.data() + done, k);
      done += k;
      at = (at + k) % size;
    }
  }
  for (std::uintmax_t done = 0; done < zeroBytes;) {
    const auto k = static_cast<std::size_t>(std::min<std::uintmax_t>(size, zeroBytes - done));
    std::memset(to, 0, k);
    done += k;
  }
  double s = Seconds(t);
  ::close(fd);
  return s;
}

double PlainWrite(const std::string& path, std::uintmax_t bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  std::vector<char> buf(1 << 20, 'x');
  auto t = std::chrono::steady_clock::now();
  for (std::uintmax_t done = 0; done < bytes;) {
    const auto n = static_cast<std::size_t>(std::min<std::uintmax_t>(buf.size(), bytes - done));
    if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) break;
    done += n;
  }
  ::close(fd);
  return Seconds(t);
}

}  // namespace

int main(int argc, char** argv) {
  ZkClearRun();
  std::string& r = ZKRCON();
  for (auto [p, c] : {std::pair{1, 'n'}, {8, 'n'}, {13, 'n'}, {19, 'n'}, {21, 'n'}, {25, 'n'}})
    r[static_cast<std::size_t>(p - 1)] = c;
  ZKRUN().writeSparse = true;  // storage chosen by density
  std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  std::string path = dir + "/bench_console_har.har";

  // Five dense headers of 10,000,000 values and five of 20,000,000 with one
  // value in four non-zero: about 200 MB each way.
  const int kHeaders = 10;
  const std::int32_t dense = 10'000'000, sparse = 20'000'000;
  std::vector<float> a(sparse);
  auto fill = [&](int h) {
    const bool sp = h % 2 == 1;
    const std::int32_t n = sp ? sparse : dense;
    for (std::int32_t i = 0; i < n; ++i)
      a[static_cast<std::size_t>(i)] = sp ? (i % 4 == 0 ? static_cast<float>(i) : 0.0f) : 0.5f + static_cast<float>(i % 1000);
    return n;
  };
  auto name = [](int h) {
    char b[8];
    std::snprintf(b, sizeof b, "R%03d", h);
    return std::string(b);
  };

  // Each round times the four sides one after the other, so that a slow spell
  // of a shared machine falls on both sides of a ratio alike; the best of the
  // rounds is kept for each.
  constexpr int kRounds = 5;
  double tw = 1e9, twFull = 0, tpw = 1e9, tr = 1e9, trFull = 0, tp = 1e9, tf = 1e9, mb = 0;
  std::uintmax_t arrayBytes = 0;
  for (int h = 0; h < kHeaders; ++h) arrayBytes += (h % 2 == 1 ? sparse : dense) * sizeof(float);
  std::string st;
  std::vector<float> back(sparse);
  for (int round = 0; round < kRounds; ++round) {
    double w = 0, wFull = 0;
    if (RtOpen(60, path, RtStatus::Replace, true, false) != 0) {
      std::fprintf(stderr, "cannot create %s\n", path.c_str());
      return 1;
    }
    for (int h = 0; h < kHeaders; ++h) {
      std::int32_t n = fill(h);
      ZkBox7 b;
      b.arr = std::span<const float>(a.data(), static_cast<std::size_t>(n));
      b.d = {1000, n / 1000, 1, 1, 1, 1, 1};
      b.n = b.d;
      auto t = std::chrono::steady_clock::now();
      PUT7R(60, name(h), b, "benchmark array", 8000, false, st);
      w += Seconds(t);
      if (h % 2 == 0) wFull += Seconds(t);
      if (ZkIsErr(st)) {
        std::fprintf(stderr, "write failed: %s\n", st.c_str());
        return 1;
      }
    }
    auto tc = std::chrono::steady_clock::now();
    RtClose(60, false);
    w += Seconds(tc);
    if (w < tw) {
      tw = w;
      twFull = wFull;
    }
    const auto bytes = std::filesystem::file_size(path);
    mb = static_cast<double>(bytes) / 1e6;
    tpw = std::min(tpw, PlainWrite(path + ".plain", bytes));
    std::filesystem::remove(path + ".plain");

    double r = 0, rFull = 0;
    RtOpen(61, path, RtStatus::Old, false, false);
    for (int h = 0; h < kHeaders; ++h) {
      auto t = std::chrono::steady_clock::now();
      int found = 0;
      PS4BFS(61, name(h), found, st);
      std::string type, storage, ln;
      int nd = 0;
      std::vector<std::int32_t> dv;
      RDR2HA(61, type, storage, 7, nd, dv, ln, st);
      ZkDims7 dims{1, 1, 1, 1, 1, 1, 1}, got{};
      for (int k = 0; k < nd; ++k) dims[static_cast<std::size_t>(k)] = dv[static_cast<std::size_t>(k)];
      if (storage == "FULL") RD7RB1(61, "    ", back, 1, got, st);
      else RD7RS1(61, back, dims, 1, got, st);
      r += Seconds(t);
      if (storage == "FULL") rFull += Seconds(t);
      if (ZkIsErr(st) || !found) {
        std::fprintf(stderr, "read failed at %s: %s\n", name(h).c_str(), st.c_str());
        return 1;
      }
      std::int32_t n = fill(h);
      for (std::int32_t i = 0; i < n; ++i)
        if (back[static_cast<std::size_t>(i)] != a[static_cast<std::size_t>(i)]) {
          std::fprintf(stderr, "value %d of %s differs\n", i, name(h).c_str());
          return 1;
        }
    }
    RtClose(61, false);
    if (r < tr) {
      tr = r;
      trFull = rFull;
    }
    tp = std::min(tp, PlainRead(path));
    const auto fileBytes = std::filesystem::file_size(path);
    tf = std::min(tf, FloorRead(path, back, arrayBytes > fileBytes ? arrayBytes - fileBytes : 0));
  }
  std::printf("file: %.1f MB (5 FULL, 5 SPSE real headers); best of %d rounds each\n", mb, kRounds);
  std::printf("console write: %.2f s, %.0f MB/s (FULL headers %.2f s, SPSE headers and close %.2f s)\n", tw,
              mb / tw, twFull, tw - twFull);
  std::printf("console read:  %.2f s, %.0f MB/s (FULL headers %.2f s, SPSE headers %.2f s)\n", tr, mb / tr,
              trFull, tr - trFull);
  std::printf("plain read():  %.2f s, %.0f MB/s\n", tp, mb / tp);
  std::printf("read() into the arrays' memory, sparse places zeroed: %.2f s, %.0f%% of plain read()\n", tf,
              100.0 * tp / tf);
  std::printf("plain write(): %.2f s, %.0f MB/s\n", tpw, mb / tpw);
  std::printf("console read / plain read(): %.0f%% (target 70%% or more)\n", 100.0 * tp / tr);
  std::printf("console read / read() into the arrays' memory: %.0f%%\n", 100.0 * tf / tr);
  std::printf("console write / plain write(): %.0f%% (target 50%% or more)\n", 100.0 * tpw / tw);
  std::filesystem::remove(path);
  return 0;
}
