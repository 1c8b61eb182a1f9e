// What the machine says about itself: processor identification, processor
// count, operating system, memory and the initial APIC identifiers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct CpuIdRegs {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The identification instruction for a leaf and sub-leaf. False (and zeros)
// when the processor has none or the leaf is above its maximum.
bool CpuId(std::uint32_t leaf, std::uint32_t subLeaf, CpuIdRegs& regs);

// A user as every message names one: the login name, or "user id N" when
// the user database has none.
std::string UserNameOf(uid_t uid);

// Logical processors online (at least 1).
unsigned LogicalProcessors();

// The initial APIC identifier of each processor listed in /proc/cpuinfo
// ("initial apicid", else "apicid"); empty when the file gives none.
std::vector<unsigned> ReadApicIds(const std::string& cpuinfoPath = "/proc/cpuinfo");

// The clock that /proc/cpuinfo states for the first processor, in Hz; 0 when none.
double ReadCpuInfoClockHz(const std::string& cpuinfoPath = "/proc/cpuinfo");

// Measures the time-stamp counter against the monotonic clock: half a second of
// warming up, then a quarter second of measuring. 0 when there is no counter.
double MeasureTimeStampClockHz();

struct OsReleaseInfo {
  std::string prettyName;  // PRETTY_NAME, else NAME and VERSION
};
// Reads an os-release file (KEY=value lines, values optionally quoted).
OsReleaseInfo ReadOsRelease(const std::string& path = "/etc/os-release");

struct KernelInfo {
  std::string sysname, release, version;
};
KernelInfo ReadKernelInfo();

// Memory figures in bytes.
struct MemoryFigures {
  std::uint64_t totalPhys = 0, availPhys = 0;
  std::uint64_t totalSwap = 0, freeSwap = 0;
  std::uint64_t totalVirtual = 0, availVirtual = 0;
};
// From /proc/meminfo (MemAvailable) with sysinfo() as fall-back; the virtual
// figures are the process's address-space limit and what it has not mapped.
bool ReadMemoryFigures(MemoryFigures& m, const std::string& meminfoPath = "/proc/meminfo");

}  // namespace kx
