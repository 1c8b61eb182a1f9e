// Outputs named after inputs: a run of the console library's file openings,
// each byte pair choosing a status (old, wro, new, nwk), one of four files and
// a way to name it (as it is, with "./", by its full name, through a folder and
// "..", by a hard link, by a symbolic link), and what becomes of the unit. At
// the end of the run every file that the run read, or refused to read because
// an output was to replace it, holds under that name what it held then, and
// no temporary of the run is left behind.
#include "fuzz/fuzzkit.h"

#include <filesystem>
#include <map>
#include <string>

#include "subs/runtime.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkunit.h"

namespace kx::fuzz {

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 4;
constexpr int kSteps = 24;

std::string NameOf(const std::string& dir, int file, int way) {
  const std::string f = "f" + std::to_string(file);
  switch (way % 6) {
    case 0: return dir + "/" + f;
    case 1: return dir + "/./" + f;
    case 2: return dir + "/sub/../" + f;
    case 3: return dir + "/h" + std::to_string(file);
    case 4: return dir + "/s" + std::to_string(file);
    default: return dir + "/sub/s" + std::to_string(file);
  }
}

}  // namespace

void FuzzConsoleNames(const std::uint8_t* data, std::size_t size) {
  ConsoleReset();
  const std::string dir = ScratchPath("names");
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir + "/sub");
  for (int i = 0; i < kFiles; ++i) {
    const std::string f = dir + "/f" + std::to_string(i);
    WriteFile(f, "original " + std::to_string(i) + "\n");
    fs::create_hard_link(f, dir + "/h" + std::to_string(i));
    fs::create_symlink("f" + std::to_string(i), dir + "/s" + std::to_string(i));
    fs::create_symlink("../f" + std::to_string(i), dir + "/sub/s" + std::to_string(i));
  }
  // Each name a file was read by, with what it held then: an output may take
  // another name of the file once that name is no longer a link to it.
  std::map<std::string, std::string> held;
  static const char* const kStatus[] = {"old", "wro", "new", "nwk"};
  for (std::size_t p = 0; p + 1 < size && p / 2 < kSteps; p += 2) {
    const int status = data[p] & 3, file = (data[p] >> 2) & 3, way = data[p] >> 4;
    const int after = data[p + 1] % 3;  // 0 left open, 1 closed with keep, 2 with delete
    std::string st;
    int unit = 0;
    ZKUNIT("new", unit, st);
    if (ZkIsErr(st)) break;
    const std::string name = NameOf(dir, file, way);
    const std::string before = ReadFile(name);
    bool opened = false;
    int recl = 0;
    OPSFPN(unit, name, kStatus[status], "formatted", 0, recl, opened, st);
    const bool input = status < 2;
    // What the run reads, or was kept from reading, must stay as it was then.
    if (input && (opened || ZKOPFAIL().omess == 6)) held.emplace(name, before);
    if (!opened) continue;
    if (!input) {
      std::string line = "output of step " + std::to_string(p / 2);
      RtWriteLine(unit, line);
    }
    // An input closed with delete goes by the run's own choice: only outputs
    // are dropped here.
    std::string cs;
    if (after == 1 || (after == 2 && input)) CLSEQ(unit, "keep", cs);
    else if (after == 2) CLSEQ(unit, "delete", cs);
  }
  // The end of a run that went well: what is still open takes its place.
  RtCloseAll(true);
  for (const auto& [name, text] : held)
    if (ReadFile(name) != text) Fail("console_names", "an output replaced input " + name);
  for (const std::string& folder : {dir, dir + "/sub"})
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().filename().string().find(".kxnew~") != std::string::npos)
        Fail("console_names", "temporary left behind: " + e.path().string());
  ConsoleEnd();
}

void SeedConsoleNames(const std::string& dir) {
  // A file read, then named as an output in each way; an output first, then read.
  Seed(dir, "read-then-write", std::string("\x00\x01\x02\x01\x12\x01\x22\x01\x32\x01\x42\x01\x53\x00", 14));
  Seed(dir, "write-then-read", std::string("\x03\x00\x10\x01\x21\x01\x03\x01", 8));
  Seed(dir, "apart", std::string("\x00\x01\x06\x01\x09\x01\x0f\x00", 8));
}

}  // namespace kx::fuzz
