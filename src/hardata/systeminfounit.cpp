/*
 * Reads the processor's identification leaves into one TCpuIdentity and turns that record, with a
 * clock rate and processor counts, into report text. The formatting and counting functions work
 * from their arguments, while the Get functions without arguments collect the live values and pass
 * them on. ReadCpuIdentity comes first, because the maximum leaf numbers it stores decide which
 * other fields hold data, and later code tests them before using those fields. The measured clock
 * is the only result kept between calls.
 */
#include "hardata/systeminfounit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// Copies the register bytes in memory order, so on little-endian x86 the lowest byte comes first:
// 0x756e6547 gives "Genu". The explicit length keeps zero bytes, which the brand code searches for
// later.
std::string RegText(std::uint32_t r) {
  char c[4];
  std::memcpy(c, &r, 4);
  return std::string(c, 4);
}

// Bit 28 says that the count in LogicalPerPackage is meaningful. Multi-core packages without
// hyper-threading set it too, so it does not prove two threads per core.
bool HasHyperThreadingFlag(const TCpuIdentity& id) { return (id.Leaf1.edx >> 28) & 1u; }

std::uint32_t LogicalPerPackage(const TCpuIdentity& id) { return (id.Leaf1.ebx >> 16) & 0xffu; }

std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output beyond 255 characters is cut. Callers pass only numbers here and join vendor and brand
// strings outside, which keeps results well below that.
std::string Printf(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

}  // namespace

TCpuIdentity ReadCpuIdentity() {
  TCpuIdentity id;
  CpuIdRegs r;
  // On failure the maximum leaves stay 0 and the vendor empty, so later range tests skip the leaf
  // data.
  if (!CpuId(0, 0, r)) return id;
  id.MaxLeaf = r.eax;
  id.Vendor = RegText(r.ebx) + RegText(r.edx) + RegText(r.ecx);
  // Each leaf is requested only within the reported maximum, because a processor may answer a
  // higher number with data from another leaf.
  if (id.MaxLeaf >= 1) CpuId(1, 0, id.Leaf1);
  if (id.MaxLeaf >= 4) CpuId(4, 0, id.Leaf4);
  // A processor without extended leaves can return an unrelated value here. Only a plausible one
  // is stored; otherwise MaxExtLeaf stays 0 and each extended test fails.
  if (CpuId(0x80000000u, 0, r) && r.eax >= 0x80000000u) id.MaxExtLeaf = r.eax;
  if (id.MaxExtLeaf >= 0x80000001u) CpuId(0x80000001u, 0, id.Ext1);
  if (id.MaxExtLeaf >= 0x80000008u) CpuId(0x80000008u, 0, id.Ext8);
  // The brand is 48 bytes spread over three leaves, 16 bytes each in EAX, EBX, ECX, EDX order, so
  // all three must exist.
  if (id.MaxExtLeaf >= 0x80000004u) {
    std::string brand;
    for (std::uint32_t leaf = 0x80000002u; leaf <= 0x80000004u; ++leaf) {
      CpuId(leaf, 0, r);
      brand += RegText(r.eax) + RegText(r.ebx) + RegText(r.ecx) + RegText(r.edx);
    }
    const std::size_t nul = brand.find('\0');
    if (nul != std::string::npos) brand.resize(nul);
    // An all-blank brand gives npos, which substr would reject with an exception, so that case
    // becomes an empty string.
    const std::size_t first = brand.find_first_not_of(' ');
    id.Brand = first == std::string::npos ? std::string() : brand.substr(first);
  }
  return id;
}

// Divides the logical processors of a package by its cores. For example, 16 logical and 8 cores
// give 2 threads per core, which stands only if an odd APIC identifier confirms it.
TProcessorCount CountProcessors(const TCpuIdentity& id, std::uint32_t logical,
                                const std::function<bool()>& anyOddApicId) {
  TProcessorCount c;
  c.LogicalProcessors = logical > 0 ? logical : 1;
  std::uint32_t perPackage = 0;
  bool counted = false;
  if (id.Vendor == "AuthenticAMD") {
    if (id.MaxLeaf >= 1 && HasHyperThreadingFlag(id) && LogicalPerPackage(id) >= 1 &&
        id.MaxExtLeaf >= 0x80000008u) {
      // The field holds the core count minus one, so 7 means 8 cores. Adding one also keeps the
      // later divisor above zero.
      c.CoresPerPackage = (id.Ext8.ecx & 0xffu) + 1;
      perPackage = LogicalPerPackage(id);
      counted = true;
    }
  } else {
    if (id.MaxLeaf >= 4) c.CoresPerPackage = ((id.Leaf4.eax >> 26) & 0x3fu) + 1;
    if (id.MaxLeaf >= 1 && HasHyperThreadingFlag(id)) {
      perPackage = LogicalPerPackage(id);
      // A zero count leaves ThreadsPerCore at its default of 1 instead of entering the division.
      counted = perPackage != 0;
    }
  }
  // A package claiming fewer logical processors than cores gives 0 by the
  // division; one thread per core is what such a package has.
  if (counted) c.ThreadsPerCore = perPackage / c.CoresPerPackage;
  if (c.ThreadsPerCore == 0) c.ThreadsPerCore = 1;
  // Two threads of one core differ in the lowest APIC identifier bit, so with even identifiers
  // alone the second threads are not in use. An empty callback counts as no confirmation.
  if (c.ThreadsPerCore > 1 && !(anyOddApicId && anyOddApicId())) c.ThreadsPerCore = 1;
  return c;
}

bool AnyOddApicId() {
  for (unsigned apic : ReadApicIds())
    if (apic & 1u) return true;
  return false;
}

// A family or model without an entry breaks out to the empty result, and the caller then prints
// the vendor and numbers alone. Models are decimal here but hexadecimal in the printed text, so
// case 10 appears there as a.
std::string CpuModelName(const std::string& vendor, std::uint32_t family, std::uint32_t model) {
  if (vendor == "GenuineIntel") {
    switch (family) {
      case 4:
        switch (model) {
          case 0:
          case 1: return "Intel 486 DX";
          case 2: return "Intel 486 SX";
          case 3: return "Intel 486 DX/2";
          case 4: return "Intel 486 SL";
          case 5: return "Intel 486 SX/2";
          case 7: return "Intel 486 DX/2-WB";
          case 8: return "Intel 486 DX/4";
          case 9: return "Intel 486 DX/4-WB";
        }
        break;
      case 5:
        if (model < 3) return "Intel Pentium";
        switch (model) {
          case 4: return "Intel Pentium MMX";
          case 7: return "Intel Mobile Pentium";
          case 8: return "Intel Mobile Pentium MMX";
        }
        break;
      case 6:
        switch (model) {
          case 1: return "Intel Pentium Pro";
          case 3: return "Intel Pentium II [Klamath]";
          case 5: return "Intel Pentium II [Deschutes]";
          case 6: return "Intel Celeron [Mendocino]";
          case 7: return "Intel Pentium III [Katmai]";
          case 8: return "Intel Pentium III [Coppermine]";
          case 9: return "Intel Pentium M [Banias]";
          case 10: return "Intel Pentium III Xeon";
          case 11: return "Intel Pentium III";
          case 13: return "Intel Pentium M [Dothan]";
          case 14: return "Intel Core [Yonah]";
          case 15: return "Intel Core 2 [Conroe]";
        }
        break;
      case 15:
        if (model < 2) return "Pentium 4 [Willamette]";
        if (model == 2) return "Pentium 4 [Northwood]";
        if (model == 3 || model == 4) return "Pentium 4 [Prescott]";
        break;
    }
  } else if (vendor == "AuthenticAMD") {
    switch (family) {
      case 4:
        switch (model) {
          case 3: return "AMD 486 DX/2";
          case 7: return "AMD 486 DX/2-WB";
          case 8: return "AMD 486 DX/4";
          case 9: return "AMD 486 DX/4-WB";
          case 14: return "AMD Am5x86-WT";
          case 15: return "AMD Am5x86-WB";
        }
        break;
      case 5:
        switch (model) {
          case 0: return "AMD K5/SSA5";
          case 1:
          case 2:
          case 3: return "AMD K5";
          case 6:
          case 7: return "AMD K6";
          case 8: return "AMD K6-2";
          case 9: return "AMD K6-3";
          case 13: return "AMD K6-2+ / K6-III+";
        }
        break;
      case 6:
        switch (model) {
          case 0:
          case 1:
          case 2: return "AMD Athlon";
          case 3: return "AMD Duron";
          case 4: return "AMD Athlon [Thunderbird]";
          case 6: return "AMD Athlon [Palamino]";
          case 7: return "AMD Duron [Morgan]";
          case 8: return "AMD Athlon [Thoroughbred]";
          case 10: return "AMD Athlon [Barton]";
        }
        break;
      case 15:
        if (model == 4) return "AMD Athlon 64";
        if (model == 5) return "AMD Athlon 64 FX / Opteron";
        break;
    }
  }
  return {};
}

std::string FormatCPUDescription(const TCpuIdentity& id, double clockHz, const TProcessorCount& counts) {
  std::string text = id.Vendor;
  std::uint32_t family = 0, model = 0;
  if (id.MaxLeaf >= 1) {
    const std::uint32_t eax = id.Leaf1.eax;
    const std::uint32_t stepping = eax & 0xfu;
    model = (eax >> 4) & 0xfu;
    family = (eax >> 8) & 0xfu;
    const std::uint32_t type = (eax >> 12) & 0x3u;
    // Family 15 signals that the extended fields apply; they go above the base digits, hence the
    // wider formats. EAX 0xf29 gives family 00f, model 02, stepping 9.
    if (family == 15) {
      family = ((eax >> 20) & 0xffu) * 16 + 15;
      model = ((eax >> 16) & 0xfu) * 16 + model;
      text += Printf(", type %.1x, family %.3x, model %.2x, stepping %.1x", type, family, model, stepping);
    } else {
      text += Printf(", type %.1x, family %.1x, model %.1x, stepping %.1x", type, family, model, stepping);
    }
  }
  // This is the same threshold that ReadCpuIdentity uses for reading Brand. Below it, the name
  // comes from the table.
  if (id.MaxExtLeaf < 0x80000004u) {
    const std::string name = CpuModelName(id.Vendor, family, model);
    if (!name.empty()) text = name + " (" + text + ")";
  } else {
    text = id.Brand + " (" + text + ")";
  }
  std::string tail;
  if (counts.LogicalProcessors > 1) {
    // Zero counts from a caller are taken as 1, since both values end up in divisors.
    const std::uint32_t tpc = counts.ThreadsPerCore ? counts.ThreadsPerCore : 1;
    const std::uint32_t perPhysical = tpc * (counts.CoresPerPackage ? counts.CoresPerPackage : 1);
    // With 16 logical CPUs, 2 threads per core and 4 cores per package, perPhysical is 8, giving 8
    // cores and 2 physical CPUs.
    std::uint32_t physical = counts.LogicalProcessors / perPhysical;
    if (physical == 0) physical = 1;  // a package cannot be less than one
    tail = Printf(", %u logical CPUs, %u CPU cores, %u physical CPUs", counts.LogicalProcessors,
                  counts.LogicalProcessors / tpc, physical);
  }
  return text + ", " + Printf("%.1f", clockHz / 1000000.0) + " MHz" + tail;
}

double MeasureCPUClock() {
  // The static initializer runs once, even with concurrent first calls. The second source is asked
  // only when the measurement gives nothing positive, and whatever results is kept.
  static const double hz = [] {
    double v = MeasureTimeStampClockHz();
    if (v <= 0) v = ReadCpuInfoClockHz();
    return v;
  }();
  return hz;
}

std::string GetCPUDescription() {
  const TCpuIdentity id = ReadCpuIdentity();
  const TProcessorCount counts = CountProcessors(id, LogicalProcessors(), AnyOddApicId);
  return FormatCPUDescription(id, MeasureCPUClock(), counts);
}

std::string CpuFeaturesText(const TCpuIdentity& id) {
  // Vendor strings are compared over their full 12 characters, so the trailing blanks in some
  // entries matter. An unlisted vendor stays "Unknown" but still gets its instruction sets.
  static const struct {
    const char* vendor;
    const char* name;
  } kVendors[] = {{"AuthenticAMD", "AMD"},       {"CentaurHauls", "Centaur (VIA)"},
                  {"CyrixInstead", "Cyrix"},     {"GenuineIntel", "Intel"},
                  {"GenuineTMx86", "Transmeta"}, {"TransmetaCPU", "Transmeta"},
                  {"NexGenDriven", "NexGen"},    {"RiseRiseRise", "Rise"},
                  {"UMC UMC UMC ", "UMC"},       {"Geode by NSC", "National Semiconductor"},
                  {"SiS SiS SiS ", "SiS"}};
  std::string text = "Unknown";
  for (const auto& v : kVendors)
    if (id.Vendor == v.vendor) text = v.name;
  const CpuIdRegs& l1 = id.Leaf1;
  const bool ext1 = id.MaxExtLeaf >= 0x80000001u;
  const bool leaf1 = id.MaxLeaf >= 1;
  // The order of entries is the order in the text, and each name carries its own leading blank, as
  // in "Intel MMX SSE SSE2".
  const struct {
    bool present;
    const char* name;
  } kSets[] = {
      {leaf1 && ((l1.edx >> 23) & 1u), " MMX"},       {leaf1 && ((l1.edx >> 25) & 1u), " SSE"},
      {leaf1 && ((l1.edx >> 26) & 1u), " SSE2"},      {leaf1 && (l1.ecx & 1u), " SSE3"},
      {leaf1 && ((l1.ecx >> 9) & 1u), " SSSE3"},      {ext1 && ((id.Ext1.ecx >> 6) & 1u), " SSE4A"},
      {leaf1 && ((l1.ecx >> 19) & 1u), " SSE4.1"},    {leaf1 && ((l1.ecx >> 20) & 1u), " SSE4.2"},
      {ext1 && ((id.Ext1.ecx >> 11) & 1u), " SSE5"},
  };
  for (const auto& s : kSets)
    if (s.present) text += s.name;
  return text;
}

std::string GetCPUFeatures() { return CpuFeaturesText(ReadCpuIdentity()); }

std::string FormatWindowsVersionText(const OsReleaseInfo& os, const KernelInfo& kernel) {
  // Parts that are not found stay 0: "5.15.0-91-generic" gives 5, 15, 0 and "6.1" gives 6, 1, 0.
  unsigned v[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 3 && pos < kernel.release.size(); ++i) {
    unsigned n = 0;
    bool any = false;
    while (pos < kernel.release.size() && kernel.release[pos] >= '0' && kernel.release[pos] <= '9') {
      n = n * 10 + static_cast<unsigned>(kernel.release[pos] - '0');
      ++pos;
      any = true;
    }
    if (!any) break;
    v[i] = n;
    // Only a dot leads on to another number; any other character ends the version, which keeps
    // build suffixes out.
    if (pos < kernel.release.size() && kernel.release[pos] == '.') ++pos;
    else break;
  }
  const std::string sys = kernel.sysname.empty() ? "Linux" : kernel.sysname;
  return os.prettyName + " (" + sys + "." + Printf("%u.%u.%u", v[0], v[1], v[2]) + ") " + kernel.version;
}

std::string GetWindowsVersionText() { return FormatWindowsVersionText(ReadOsRelease(), ReadKernelInfo()); }

}  // namespace kx
