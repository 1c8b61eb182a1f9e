/*
 * Gives the fuzz targets their files, their way to fail and a fresh console state for each input.
 * Every path comes from one scratch folder, made on the first call of ScratchPath and removed at
 * normal exit. A console target calls ConsoleReset before it touches the library and ConsoleEnd on
 * the way out, because units, run state and the two terminal streams outlive a single input.
 */
#include "fuzz/fuzzkit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zkunit.h"

namespace kx::fuzz {

namespace {

// A TMPDIR that is set and not empty wins, then /dev/shm, then /tmp.
std::string MakeScratch() {
  std::string base = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t && *t) base = t;
  else if (std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
  std::string tmpl = base + "/kxfuzzXXXXXX";
  if (!mkdtemp(tmpl.data())) Fail("fuzzkit", "no scratch folder under " + base);
  // The console library takes its temporary copies from TEMP, read once a run.
  setenv("TEMP", tmpl.c_str(), 1);
  // The exit handler takes no captures, so the path has to be static. It is made before the
  // handler is registered and so is still alive when that runs. Fail aborts, which skips the
  // handler and leaves the folder.
  static std::string kept = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(kept, ec);
  });
  return tmpl;
}

}  // namespace

const Target* FindTarget(std::string_view name) {
  for (const Target& t : Targets())
    if (name == t.name) return &t;
  return nullptr;
}

std::string ScratchPath(std::string_view name) {
  static const std::string dir = MakeScratch();
  return dir + "/" + std::string(name);
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("fuzzkit", "cannot write " + path);
  if (size && std::fwrite(data, 1, size, f) != size) Fail("fuzzkit", "short write " + path);
  std::fclose(f);
}

void WriteFile(const std::string& path, std::string_view text) {
  WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Seed(const std::string& dir, std::string_view name, std::string_view bytes) {
  WriteFile(dir + "/" + std::string(name), bytes);
}

void CopySeed(const std::string& dir, std::string_view name, const std::string& from) {
  Seed(dir, name, ReadFile(from));
}

void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "fuzz target %s: %s\n", target, what.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace {
std::istringstream& NoInput() {
  static std::istringstream in;
  return in;
}
std::ostringstream& Discard() {
  static std::ostringstream out;
  return out;
}
}  // namespace

void ConsoleReset() {
  RtCloseAll();
  ZkClearRun();
  std::string& r = ZKRCON();
  // No recovery, not silent, header-array echo off, foreign layouts converted
  // quietly, nothing logged or stopped.
  const std::pair<int, char> pos[] = {{1, 'n'},  {2, ' '},  {5, 'b'},  {7, 'n'},  {8, 'n'},
                                      {9, 'n'},  {10, 'y'}, {11, 'n'}, {12, 'n'}, {13, 'n'},
                                      {15, 'y'}, {17, 'y'}, {19, 'n'}, {21, 'n'}, {23, 'n'},
                                      {25, 'n'}};
  // The positions count from 1, so position 1 is r[0]; the string must already hold at least 25
  // characters.
  for (auto [p, c] : pos) r[static_cast<std::size_t>(p - 1)] = c;
  // Replacing the text does not reset the end-of-file flag, so clear is needed too.
  NoInput().str("");
  NoInput().clear();
  Discard().str("");
  RtSetTerminal(&NoInput(), &Discard());
  int u = 0;
  std::string desc, st;
  ZKUNI2("begin", u, desc, st);
  ZKSCMP(st);
  ZKRUN().startDay = 45;
  ZKSREC(false);
  ZKSSTP(false);
  ZKSCLF(true, false);
  // Called only for its effect: the first call makes the folder and sets TEMP.
  ScratchPath("");
}

void ConsoleEnd() {
  RtCloseAll();
  Discard().str("");
}

}  // namespace kx::fuzz
