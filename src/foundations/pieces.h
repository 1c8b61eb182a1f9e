#pragma once
// Work over a large array shared among the machine's cores.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace kx {

// Runs work(piece, first, last) for every piece [first, last) of [0, count),
// pieces of `size` items in order (the last may be shorter). Each piece is
// done whole by one thread: results kept per piece and joined in piece order
// come out the same whatever the number of threads. Returns when all are done.
// Cores this process may run on (fewer than the machine's under taskset or
// a container's limit).
inline std::size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

template <class F>
void ForEachPiece(std::size_t count, std::size_t size, F&& work) {
  if (count == 0) return;
  size = std::max<std::size_t>(size, 1);
  const std::size_t pieces = (count + size - 1) / size;
  auto run = [&](std::size_t p) { work(p, p * size, std::min(count, (p + 1) * size)); };
  const std::size_t threads =
      std::min<std::size_t>({pieces, UsableCores(), 8});
  if (threads <= 1) {
    for (std::size_t p = 0; p < pieces; ++p) run(p);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) run(p);
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    // A thread the system will not give leaves its share to the others.
    try {
      helpers.emplace_back(worker);
    } catch (...) {
      break;
    }
  }
  worker();
  for (std::thread& h : helpers) h.join();
}

}  // namespace kx
