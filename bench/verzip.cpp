// Throughput of version archives: a folder of version-like files archived and
// extracted through the zip unit, beside zlib's own deflate and inflate of the
// same bytes in the same run.
// Usage: bench_verzip [MiB]   (default 200; the folder goes to $TMPDIR or /tmp)
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/zipfile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_verzip: %s\n", what.c_str());
  std::exit(1);
}

// Data like a version's: single-precision arrays of smooth values with noise
// (header-array files), and some text (command and closure files).
std::string MakeFile(std::size_t bytes, unsigned seed, bool text) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes);
  if (text) {
    static const char* const kWords[] = {"exogenous", "shock", "pop", "qo(\"food\",\"eu\")",
                                         "= uniform", "1.5;", "Rest endogenous;", "!", "\n"};
    while (out.size() < bytes) {
      out += kWords[rng() % 9];
      out += ' ';
    }
  } else {
    // Flows of an economy: values over many orders of magnitude, kept to a
    // few significant digits, with runs of zeros where a flow does not exist.
    std::lognormal_distribution<float> flow(3.0f, 2.5f);
    while (out.size() + 4 <= bytes) {
      float v = 0.0f;
      if (rng() % 5 != 0) {
        v = flow(rng);
        const float scale = std::pow(10.0f, std::floor(std::log10(v)) - 3.0f);
        v = std::round(v / scale) * scale;
      }
      out.append(reinterpret_cast<const char*>(&v), 4);
    }
  }
  out.resize(bytes, ' ');
  return out;
}

std::string Deflate(const std::string& in, double& seconds) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    Fail("deflateInit2");
  std::string out(deflateBound(&z, in.size()), '\0');
  const auto t0 = Clock::now();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) Fail("deflate");
  // libzip computes a CRC as it goes; so does this side
  volatile uLong crc = crc32(0, reinterpret_cast<const Bytef*>(in.data()), static_cast<uInt>(in.size()));
  (void)crc;
  seconds += Seconds(t0, Clock::now());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void Inflate(const std::string& in, std::size_t size, double& seconds) {
  std::string out(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) Fail("inflateInit2");
  const auto t0 = Clock::now();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) Fail("inflate");
  volatile uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
  (void)crc;
  seconds += Seconds(t0, Clock::now());
  inflateEnd(&z);
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 200;
  if (mib <= 0) Fail("usage: bench_verzip [MiB]");
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_verzipXXXXXX";
  if (!::mkdtemp(root.data())) Fail("cannot create a folder under " + root);
  const std::string folder = root + "/BASE", zip = root + "/base.zip", out = root + "/copy";
  fs::create_directory(folder);

  // 40 files: big data files and small text files, as in a version folder.
  const std::size_t total = static_cast<std::size_t>(mib) << 20;
  std::vector<std::string> files, contents;
  std::size_t written = 0;
  for (int i = 0; written < total; ++i) {
    const bool text = i % 4 == 3;
    const std::size_t size = std::min(total - written, text ? std::size_t(256) << 10 : total / 30);
    contents.push_back(MakeFile(size, 1000u + static_cast<unsigned>(i), text));
    files.push_back(folder + "/file" + std::to_string(i) + (text ? ".cmf" : ".har"));
    std::ofstream(files.back(), std::ios::binary) << contents.back();
    written += size;
  }
  const double mb = static_cast<double>(written) / (1 << 20);

  std::string err;
  auto t0 = Clock::now();
  if (!kx::WriteZipArchive(zip, files, "Archive of Morlane version BASE: bench", err)) Fail(err);
  const double zipSeconds = Seconds(t0, Clock::now());
  t0 = Clock::now();
  if (!kx::ExtractZipArchive(zip, out, err)) Fail(err);
  const double unzipSeconds = Seconds(t0, Clock::now());

  double deflateSeconds = 0, inflateSeconds = 0;
  std::size_t packed = 0;
  for (const std::string& c : contents) {
    const std::string d = Deflate(c, deflateSeconds);
    packed += d.size();
    Inflate(d, c.size(), inflateSeconds);
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(out + "/" + fs::path(files[i]).filename().string(), std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (back != contents[i]) Fail("extracted file differs: " + files[i]);
  }
  const double archiveMb = static_cast<double>(fs::file_size(zip)) / (1 << 20);
  fs::remove_all(root);

  const double zipRate = mb / zipSeconds, deflateRate = mb / deflateSeconds;
  const double unzipRate = mb / unzipSeconds, inflateRate = mb / inflateSeconds;
  std::printf("bench_verzip: %zu files, %.1f MiB, archive %.1f MiB (zlib alone %.1f MiB)\n",
              files.size(), mb, archiveMb, static_cast<double>(packed) / (1 << 20));
  std::printf("  archive  %8.1f MiB/s   zlib deflate %8.1f MiB/s   ratio %.2f (target 0.70)\n",
              zipRate, deflateRate, zipRate / deflateRate);
  std::printf("  extract  %8.1f MiB/s   zlib inflate %8.1f MiB/s   ratio %.2f (target 0.70)\n",
              unzipRate, inflateRate, unzipRate / inflateRate);
  return 0;
}
