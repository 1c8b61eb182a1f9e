// The machine's memory status as the diagnostics report shows it.
#pragma once

#include <cstdint>

namespace kx {

struct MemoryFigures;

// All sizes in KB; counts too large for 32 bits are held at the largest value.
struct TMemoryStatus {
  std::int32_t MemoryLoad = 0;  // per cent of physical memory in use
  std::int32_t TotalPhys = 0;
  std::int32_t AvailPhys = 0;
  std::int32_t TotalPageFile = 0;  // physical memory plus swap
  std::int32_t AvailPageFile = 0;
  std::int32_t TotalVirtual = 0;  // address space open to this process
  std::int32_t AvailVirtual = 0;
};

// Zeros when the system gives nothing.
TMemoryStatus GetMemoryStatus();
// The record for figures in bytes.
TMemoryStatus MemoryStatusFromFigures(const MemoryFigures& m);
// Total physical memory in KB (not held to 32 bits); 0 when unknown.
std::int64_t GetTotalPhysMemKB();

}  // namespace kx
