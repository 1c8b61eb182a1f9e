// Helpers of the tests that read with one stack what the other wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "hardata/harfile.h"

namespace kx::testing {

inline THeadRec* FindHeader(THarData* h, const char* name) {
  std::int32_t n = FindHeaderNo(h, name);
  return n >= 1 ? h->Headers[static_cast<std::size_t>(n)].get() : nullptr;
}

// Equal to the bit, so that NaN payloads and negative zeros count.
inline bool SameBits(std::span<const float> a, std::span<const float> b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

}  // namespace kx::testing
