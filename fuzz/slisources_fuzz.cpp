// The note of what a version's SLI file was made from, as a version's load
// reads it from the version folder: any bytes give a judgement, never a
// crash, and a program newer than the SLI file is only forgiven by a note
// that names it with its present bytes.
#include "fuzz/fuzzkit.h"

#include <chrono>
#include <filesystem>

#include "frontend/mainstate.h"
#include "frontend/versions.h"

namespace kx::fuzz {

namespace fs = std::filesystem;

namespace {

struct TSliScratch {
  std::string dir, sli, prog;
};

// A version folder with an SLI file older than the program it was made from.
TSliScratch SliScratch() {
  TSliScratch s;
  s.dir = ScratchPath("slisources");
  fs::create_directories(s.dir);
  s.sli = s.dir + "/version.sli";
  s.prog = s.dir + "/brunixa";
  WriteFile(s.sli, "#SETS\n0\n");
  WriteFile(s.prog, "#! converter\n");
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(s.sli, now - std::chrono::seconds(60), ec);
  fs::last_write_time(s.prog, now, ec);
  return s;
}

}  // namespace

void FuzzSliSources(const std::uint8_t* data, std::size_t size) {
  const TSliScratch s = SliScratch();
  WriteFile(s.dir + "/.morlane-slisources", data, size);
  const bool older = SliOlderThan(s.sli, s.prog, false);
  if (SliOlderThan(s.sli, s.prog, true) != older)
    Fail("slisources", "the same-date rule changed a judgement of different dates");
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!older && text.find(s.prog) == std::string::npos)
    Fail("slisources", "a note that does not name the program kept an SLI file older than it");
}

void SeedSliSources(const std::string& dir) {
  const TSliScratch s = SliScratch();
  TMainState st;
  st.HomeDir = st.ModelDir = s.dir;
  NoteSliSources(st, s.dir);
  CopySeed(dir, "noted", s.dir + "/.morlane-slisources");
  Seed(dir, "hand", "13 1 0123456789abcdef /v/version.sli\n8 2 ff /v/brunixa\nbad line\n");
  Seed(dir, "empty", "");
}

}  // namespace kx::fuzz
