// Writes the seed corpus of every fuzz target: mkseeds OUTDIR [TARGET...]
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/fuzzkit.h"

// A target is wanted when OUTDIR stands alone or when one of the later arguments equals its name
// exactly.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkseeds OUTDIR [TARGET...]\n");
    return 2;
  }
  const std::string out = argv[1];
  for (const kx::fuzz::Target& t : kx::fuzz::Targets()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || t.name == std::string(argv[i]);
    if (!wanted) continue;
    const std::string dir = out + "/" + t.name;
    // The target's folder is emptied first, so seeds of an earlier run that are no longer written
    // do not linger.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    t.seeds(dir);
  }
  return 0;
}
