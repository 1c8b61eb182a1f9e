// Version folders for the tests of the version commands: dated files, small
// header-array files and a complete, sound version.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "hardata/harfile_testutil.h"
#include "support/testutil.h"

namespace kx::testutil {

// Sets a file's modification time to a fixed base plus minutes.
inline void SetMinutes(const std::string& path, int minutes) {
  const std::time_t base = 1700000000;
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = base + minutes * 60;
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

inline std::string MakeDated(const std::string& path, int minutes, const std::string& text = "x",
                             bool executable = false) {
  WriteAll(path, text);
  if (executable) ::chmod(path.c_str(), 0755);
  SetMinutes(path, minutes);
  return path;
}

// A small header-array file in either record layout.
inline std::string MakeHar(const std::string& path, int minutes, bool newFujitsu = true,
                           std::int32_t size = 3) {
  auto f = NewFile(newFujitsu);
  Add(f.get(), Make1CHead("TXTA", 10, {"one", "two"}));
  Add(f.get(), MakeReal("BIGR", {size}, [](std::size_t i) { return static_cast<float>(i); }));
  std::string err, hn;
  EXPECT_TRUE(WriteHarFile(path, "tester", "01/01/2026 12:00:00", f.get(), hn, err)) << err;
  SetMinutes(path, minutes);
  return path;
}

inline const char* const kShockStems[] = {"to",  "txs", "tms", "tf",  "tgm",
                                          "tgd", "tfm", "tfd", "tpm", "tpd"};

// A version folder that the version check finds sound, its model program
// "ulvo" in modelDir.
inline void MakeSoundVersion(const std::string& dir, const std::string& modelDir) {
  std::filesystem::create_directories(dir);
  MakeDated(modelDir + "/ulvo", 0, "#!", true);
  MakeHar(dir + "/basedata.har", 10);
  MakeHar(dir + "/sets.har", 10);
  MakeDated(dir + "/version.txt", 10, "A sound version\n");
  MakeDated(dir + "/version.sli", 20);
  MakeDated(dir + "/baserate.har", 20);
  MakeDated(dir + "/baseview.har", 20);
  for (const char* s : kShockStems) MakeDated(dir + "/" + s + ".shk", 20);
  MakeHar(dir + "/default.prm", 5);
  MakeDated(dir + "/default.pel", 20);
  MakeDated(dir + "/default.gel", 20);
}

}  // namespace kx::testutil
