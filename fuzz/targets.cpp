#include "fuzz/fuzzkit.h"

namespace kx::fuzz {

void FuzzHarfileRead(const std::uint8_t*, std::size_t);
void FuzzHarfileRoundtrip(const std::uint8_t*, std::size_t);
void SeedHarfile(const std::string&);

const std::vector<Target>& Targets() {
  static const std::vector<Target> t = {
      {"harfile_read", FuzzHarfileRead, SeedHarfile},
      {"harfile_roundtrip", FuzzHarfileRoundtrip, SeedHarfile},
  };
  return t;
}

}  // namespace kx::fuzz
