// Zip archives from outside: the directory, the entry checks and extraction.
#include "fuzz/fuzzkit.h"

#include <filesystem>

#include "platform/zipfile.h"

namespace kx::fuzz {

// Reads the bytes as an archive two ways, by its directory alone and by extraction, and checks
// what extraction leaves on disk.
void FuzzZip(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  // A folder of its own, so that anything extraction leaves beside its
  // target shows.
  const fs::path box = ScratchPath("zipbox");
  // Each run starts with an empty box, so a leftover from an earlier input can't be mistaken for
  // this one's.
  std::error_code ec;
  fs::remove_all(box, ec);
  fs::create_directories(box, ec);
  const std::string zip = (box / "in.zip").string();
  const fs::path out = box / "unzipped";
  WriteFile(zip, data, size);
  std::vector<ZipEntryInfo> entries;
  std::string comment, err;
  // The outcome is not judged here: a refusal is fine, and extraction below runs either way, so it
  // meets bad archives as well.
  if (ReadZipDirectory(zip, entries, comment, err)) CheckZipEntries(entries, err);
  std::vector<std::string> written;
  if (ExtractZipArchive(zip, out.string(), err, &written)) {
    for (const auto& name : written) {
      // A slash, an empty name or a dot name would point somewhere other than a file directly
      // inside the output folder.
      if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        Fail("zip", "extracted under a name that is not bare: " + name);
      if (!fs::is_regular_file(out / name)) Fail("zip", "extracted file missing: " + name);
    }
  } else if (fs::exists(out)) {
    Fail("zip", "refused archive left its folder behind");
  }
  for (const auto& e : fs::directory_iterator(box, ec)) {
    const std::string n = e.path().filename().string();
    if (n != "in.zip" && n != "unzipped") Fail("zip", "extraction left " + n + " beside its folder");
  }
  fs::remove_all(box, ec);
}

void SeedZip(const std::string& dir) {
  const std::string a = ScratchPath("src1.txt"), b = ScratchPath("src2.dat");
  WriteFile(a, "version text\n");
  WriteFile(b, std::string(3000, 'x') + "tail");
  std::string err;
  // The second archive is attempted when the first was written; it has one entry and an empty
  // comment.
  if (WriteZipArchive(dir + "/two.zip", {a, b}, "a comment", err))
    WriteZipArchive(dir + "/one.zip", {a}, "", err);
}

}  // namespace kx::fuzz
