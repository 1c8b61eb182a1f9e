#include "platform/largearray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kx {
namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;
// Below this an array comes from the heap.
constexpr std::size_t kMapFrom = kHuge;

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* AllocateZeroed(std::size_t bytes, std::size_t& mapped) {
  mapped = 0;
  if (bytes < kMapFrom) return std::calloc(bytes, 1);
  // The last huge page is taken whole when that adds little; otherwise the
  // tail stays in small pages.
  std::size_t len = RoundUp(bytes, kHuge);
  if (len - bytes > bytes / 8) len = RoundUp(bytes, kPage);
  if (len > SIZE_MAX - kHuge) return nullptr;
  void* base = ::mmap(nullptr, len + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // Trimmed to a huge-page boundary at its start.
  const auto b = reinterpret_cast<std::uintptr_t>(base);
  const std::uintptr_t start = (b + kHuge - 1) & ~static_cast<std::uintptr_t>(kHuge - 1);
  if (start > b) ::munmap(base, start - b);
  const std::uintptr_t end = start + len, mapEnd = b + len + kHuge;
  if (mapEnd > end) ::munmap(reinterpret_cast<void*>(end), mapEnd - end);
  void* p = reinterpret_cast<void*>(start);
  // Advice only: where huge pages are off, small pages serve as before.
  ::madvise(p, len, MADV_HUGEPAGE);
  mapped = len;
  return p;
}

void FreeZeroed(void* p, std::size_t mapped) {
  if (!p) return;
  if (mapped == 0) std::free(p);
  else ::munmap(p, mapped);
}

}  // namespace kx
