/*
 * Reads the machine's memory figures in bytes and turns them into a record in KB, with swap added
 * to physical memory for the page file pair.
 */
#include "hardata/memstat.h"

#include "platform/sysinfo.h"

#include <limits>

namespace kx {

namespace {

// Rounds down to whole KB and holds at 2147483647, since a plain cast could turn negative.
std::int32_t KB32(std::uint64_t bytes) {
  const std::uint64_t kb = bytes / 1024u;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(kb > kMax ? kMax : kb);
}

}  // namespace

TMemoryStatus MemoryStatusFromFigures(const MemoryFigures& m) {
  TMemoryStatus s;
  if (m.totalPhys > 0) {
    // Guards the unsigned subtraction from wrapping; 16 GB with 4 GB available gives 75.
    const std::uint64_t used = m.availPhys < m.totalPhys ? m.totalPhys - m.availPhys : 0;
    s.MemoryLoad = static_cast<std::int32_t>(used * 100u / m.totalPhys);
  }
  s.TotalPhys = KB32(m.totalPhys);
  s.AvailPhys = KB32(m.availPhys);
  s.TotalPageFile = KB32(m.totalPhys + m.totalSwap);
  s.AvailPageFile = KB32(m.availPhys + m.freeSwap);
  s.TotalVirtual = KB32(m.totalVirtual);
  s.AvailVirtual = KB32(m.availVirtual);
  return s;
}

TMemoryStatus GetMemoryStatus() {
  MemoryFigures m;
  if (!ReadMemoryFigures(m)) return TMemoryStatus{};
  return MemoryStatusFromFigures(m);
}

std::int64_t GetTotalPhysMemKB() {
  MemoryFigures m;
  if (!ReadMemoryFigures(m)) return 0;
  return static_cast<std::int64_t>(m.totalPhys / 1024u);
}

}  // namespace kx
