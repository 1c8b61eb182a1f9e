// The stand-alone viewer's opening of a file: header-array file of either
// layout, text data file, or a refusal that says the file is not a
// header-array file or is damaged.
#include "fuzz/fuzzkit.h"
#include "fuzz/harseeds.h"

#include <filesystem>

#include "viewer/orvane1.h"

namespace kx::fuzz {

void FuzzViewerOpen(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("view.har");
  WriteFile(path, data, size);
  for (bool tolerant : {false, true}) {
    PHarData h;
    bool text = false;
    std::string err;
    const bool ok = ReadViewerFile(path, false, tolerant, h, text, err);
    if (ok != (h != nullptr)) Fail("viewer_open", "result and file disagree: " + err);
    if (ok && size < 9) Fail("viewer_open", "a file of " + std::to_string(size) + " bytes was read");
    if (!ok && !text && err.rfind(kNotHarFileText, 0) != 0)
      Fail("viewer_open", "refused without the header-array message: " + err);
  }
}

void SeedViewerOpen(const std::string& dir) {
  const std::string hars = ScratchPath("viewer-seeds");
  std::filesystem::create_directories(hars);
  WriteHarSeeds(hars);
  std::string cut;
  for (const auto& e : std::filesystem::directory_iterator(hars)) {
    const std::string bytes = ReadFile(e.path().string());
    Seed(dir, e.path().filename().string(), bytes);
    if (cut.empty() || bytes.size() > cut.size()) cut = bytes;
  }
  std::filesystem::remove_all(hars);
  // Short, zero-filled and cut files, which the viewer must refuse by name.
  for (std::size_t n : {0, 1, 4, 8}) Seed(dir, "short_" + std::to_string(n) + ".har", cut.substr(0, n));
  Seed(dir, "zeros_4096.har", std::string(4096, '\0'));
  for (std::size_t n : {9, 20, 50, 100})
    Seed(dir, "cut_at_" + std::to_string(n) + ".har", cut.substr(0, n));
  Seed(dir, "text.txt", "2 real header \"VALS\" longname \"two\";\n1.5 -3.1\n");
}

}  // namespace kx::fuzz
