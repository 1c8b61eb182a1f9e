// The mark of a stopped save written in place, as every later writer of the
// file reads it (from the file's extended attribute, or from its record
// beside it where the file system keeps none): whatever it holds, a writer
// never fails hard, and an append either lands whole or is refused with the
// file as it was.
#include "fuzz/fuzzkit.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/contentdigest.h"
#include "platform/stagedfile.h"
#include "platform/userfile.h"

namespace kx::fuzz {

namespace {

constexpr const char* kOlder = "older line\n";

}  // namespace

void FuzzSaveMark(const std::uint8_t* data, std::size_t size) {
  const std::string dir = ScratchPath("savemark");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/out.dat";
  WriteFile(file, kOlder);
  WriteFile(dir + "/kept.bak", kOlder);
  if (::setxattr(file.c_str(), kSaveInPlaceMark, data, size, 0) != 0) {
    if (errno != ENOTSUP) return;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return;
    WriteFile(dir + "/" + std::string(kSaveMarkRecordStem) + std::to_string(st.st_ino), data, size);
  }
  (void)PlaceOfUserFile(file);
  std::string err;
  const bool added = AppendUserFileBytes(file, "more\n", err);
  const std::string now = ReadFile(file);
  if (added && now != std::string(kOlder) + "more\n") Fail("savemark", "an append that ended well did not land whole");
  if (!added && now != kOlder) Fail("savemark", "a refused append changed the file: " + err);
}

void SeedSaveMark(const std::string& dir) {
  const std::string older = kOlder;
  const std::string sums = std::to_string(older.size()) + " " + std::to_string(DigestOfBytes(older)) + " 5 1";
  Seed(dir, "put-back", "/nonexistent/kept.bak\n" + sums + " 00000000000000000000 00000000000000000000\n");
  Seed(dir, "half", "/nonexistent/kept.bak\n3 1 5 2 00000000000000000000 00000000000000000000\n");
  Seed(dir, "no-progress", "/nonexistent/kept.bak\n3 1 5 2\n");
  Seed(dir, "no-numbers", "/nonexistent/kept.bak\n");
}

}  // namespace kx::fuzz
