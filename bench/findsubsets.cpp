// Times FindSubsets on a full set library: 2,000 sets of up to 1,000 elements.
#include "hardata/setstore.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

int main() {
  using namespace kx;
  PSetStore store;
  std::string err;
  if (!InitSetStore(store, err)) {
    std::printf("InitSetStore failed: %s\n", err.c_str());
    return 1;
  }
  // 200 families of ten nested sets (prefixes of one name list), so that many
  // pairs are subsets, plus names shared between families in different case.
  std::mt19937 rng(2026);
  std::int64_t elements = 0;
  for (int s = 0; s < SetStoreCapacity; ++s) {
    const int family = s / 10;
    const int size = 1 + static_cast<int>(rng() % 1000);
    TPStrVec v;
    if (!AllocPStrVec(v, size, err)) return 1;
    for (int i = 1; i <= size; ++i) {
      const bool shared = i % 50 == 0;
      v[static_cast<std::size_t>(i)] =
          shared ? (s % 2 ? "COMMON" : "common") + std::to_string(i)
                 : "f" + std::to_string(family) + "e" + std::to_string(i);
    }
    bool added = false;
    std::int32_t index = 0;
    if (!AddToSetStore(store.get(), "S" + std::to_string(s), "", size, "", false, &v, added, index,
                       err) ||
        !added) {
      std::printf("AddToSetStore failed: %s\n", err.c_str());
      return 1;
    }
    elements += size;
  }
  const auto t0 = std::chrono::steady_clock::now();
  if (!FindSubsets(store.get(), err)) {
    std::printf("FindSubsets failed: %s\n", err.c_str());
    return 1;
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  std::printf("FindSubsets: %d sets, %lld elements, %d subset pairs, %.1f ms\n", store->NumSets,
              static_cast<long long>(elements), store->NumSubsetPairs, ms);
  return 0;
}
