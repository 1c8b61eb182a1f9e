// The processor and operating-system lines of the diagnostics report:
// identification, clock, core counts, instruction sets and system version.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sysinfo.h"

namespace kx {

struct TProcessorCount {
  std::uint32_t LogicalProcessors = 1;
  std::uint32_t ThreadsPerCore = 1;
  std::uint32_t CoresPerPackage = 1;
};

// The identification leaves that the report reads.
struct TCpuIdentity {
  std::string Vendor;           // 12 characters of leaf 0 (EBX, EDX, ECX)
  std::uint32_t MaxLeaf = 0;    // EAX of leaf 0
  std::uint32_t MaxExtLeaf = 0; // EAX of leaf 0x80000000
  CpuIdRegs Leaf1;
  CpuIdRegs Leaf4;              // sub-leaf 0
  CpuIdRegs Ext1;               // 0x80000001
  CpuIdRegs Ext8;               // 0x80000008
  std::string Brand;            // leaves 0x80000002-4, leading blanks removed
};

TCpuIdentity ReadCpuIdentity();

// Cores and threads by the vendor's rules. anyOddApicId is asked only when the
// leaves claim more than one thread per core.
TProcessorCount CountProcessors(const TCpuIdentity& id, std::uint32_t logical,
                                const std::function<bool()>& anyOddApicId);

// True when any processor's initial APIC identifier is odd (read once from
// /proc/cpuinfo rather than from one bound thread per processor).
bool AnyOddApicId();

// The model name for a vendor, family and model; "" when the table has none.
std::string CpuModelName(const std::string& vendor, std::uint32_t family, std::uint32_t model);

// The processor line from identification, clock (Hz) and counts.
std::string FormatCPUDescription(const TCpuIdentity& id, double clockHz, const TProcessorCount& counts);

// Time-stamp clock in Hz, measured on first use and kept for the run.
double MeasureCPUClock();

std::string GetCPUDescription();

// Vendor name ("Intel", "AMD", ...) then " MMX", " SSE", ... for each set present.
std::string CpuFeaturesText(const TCpuIdentity& id);
std::string GetCPUFeatures();

// System name and version numbers: the distribution's name, then
// " (" + kernel name + "." + major.minor.patch + ") " + the kernel's build text.
std::string FormatWindowsVersionText(const OsReleaseInfo& os, const KernelInfo& kernel);
std::string GetWindowsVersionText();

}  // namespace kx
