// libFuzzer's entry for one target, named when the file is compiled.
#include "fuzz/fuzzkit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kx::fuzz::Target* t = [] {
    const kx::fuzz::Target* f = kx::fuzz::FindTarget(KX_FUZZ_TARGET);
    if (!f) kx::fuzz::Fail(KX_FUZZ_TARGET, "no such target");
    return f;
  }();
  t->body(data, size);
  return 0;
}
