/*
 * Checks the processor, system and memory descriptions. Most tests fill in CPUID registers,
 * release texts or byte counts by hand and compare the exact result, so they do not depend on the
 * machine. The live queries are held to loose bounds, because their values differ from one
 * computer to the next.
 */
#include "hardata/systeminfounit.h"
#include "hardata/memstat.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Leaf 1 EBX with a logical-processors-per-package count.
constexpr std::uint32_t PerPackage(std::uint32_t n) { return n << 16; }
// Bit 28 of EDX in leaf 1 says that the per-package count in EBX has a meaning.
constexpr std::uint32_t kHtt = 1u << 28;

// MaxLeaf 4 makes the core count in leaf 4 available, while the extended limit leaves out the
// brand text and other extended leaves.
TCpuIdentity Intel(std::uint32_t leaf1Eax, std::uint32_t perPackage, bool htt, std::uint32_t coresMinus1) {
  TCpuIdentity id;
  id.Vendor = "GenuineIntel";
  id.MaxLeaf = 4;
  id.MaxExtLeaf = 0x80000000u;
  id.Leaf1.eax = leaf1Eax;
  id.Leaf1.ebx = PerPackage(perPackage);
  id.Leaf1.edx = htt ? kHtt : 0;
  // The top six bits of EAX hold the cores less one, so an argument of 1 means two cores.
  id.Leaf4.eax = coresMinus1 << 26;
  return id;
}

// The callback stands in for the test on APIC numbers, and asked shows whether it was called.
// Threads per core are first worked out as the per-package count divided by the cores; the
// callback is needed when that gives more than one.
TEST(CountProcessors, ByVendorRules) {
  int asked = 0;
  auto odd = [&] { ++asked; return true; };
  auto even = [&] { ++asked; return false; };

  // One logical processor: nothing to ask, no counts.
  TProcessorCount c = CountProcessors(Intel(0x6f6, 1, false, 0), 1, odd);
  EXPECT_EQ(c.LogicalProcessors, 1u);
  EXPECT_EQ(c.ThreadsPerCore, 1u);
  EXPECT_EQ(asked, 0);

  // Two cores without hyper-threading: 2 per package, 2 cores.
  c = CountProcessors(Intel(0x6f6, 2, true, 1), 2, odd);
  EXPECT_EQ(c.ThreadsPerCore, 1u);
  EXPECT_EQ(c.CoresPerPackage, 2u);
  EXPECT_EQ(asked, 0);

  // Hyper-threading: 2 per package, 1 core; the APIC test decides.
  c = CountProcessors(Intel(0xf29, 2, true, 0), 2, odd);
  EXPECT_EQ(c.ThreadsPerCore, 2u);
  // The total is still for the whole test, so 1 means that none of the earlier cases asked.
  EXPECT_EQ(asked, 1);
  c = CountProcessors(Intel(0xf29, 2, true, 0), 2, even);
  EXPECT_EQ(c.ThreadsPerCore, 1u);

  // A per-package count of 0, or one below the cores, means one thread per core.
  EXPECT_EQ(CountProcessors(Intel(0x6f6, 0, true, 1), 2, odd).ThreadsPerCore, 1u);
  // 2 divided by 8 is 0 in whole numbers, which has to be raised to 1.
  EXPECT_EQ(CountProcessors(Intel(0x6f6, 2, true, 7), 8, odd).ThreadsPerCore, 1u);

  // AMD: cores from leaf 0x80000008, only with the extended leaf present.
  TCpuIdentity amd;
  amd.Vendor = "AuthenticAMD";
  amd.MaxLeaf = 1;
  amd.MaxExtLeaf = 0x80000008u;
  amd.Leaf1.ebx = PerPackage(8);
  amd.Leaf1.edx = kHtt;
  // This field also holds the cores less one: 7 means 8.
  amd.Ext8.ecx = 7;
  c = CountProcessors(amd, 8, odd);
  EXPECT_EQ(c.CoresPerPackage, 8u);
  EXPECT_EQ(c.ThreadsPerCore, 1u);
  // The limit is now below 0x80000008, so the 7 still in Ext8 must be ignored. Threads stay at 1
  // even with 8 per package, one core and a callback that says yes.
  amd.MaxExtLeaf = 0x80000004u;
  c = CountProcessors(amd, 8, odd);
  EXPECT_EQ(c.CoresPerPackage, 1u);
  EXPECT_EQ(c.ThreadsPerCore, 1u);
}

TEST(FormatCPUDescription, Lines) {
  // Two cores, no hyper-threading, with a brand text.
  TCpuIdentity id = Intel(0x6f6, 2, true, 1);
  id.MaxExtLeaf = 0x80000008u;
  id.Brand = "Intel(R) Core(TM)2 CPU 6600 @ 2.40GHz";
  // 0x6f6 is read from the right: stepping 6, model f, family 6. The counts are logical
  // processors, threads per core and cores per package, so cores are 2 / 1 = 2 and physical
  // processors 2 / (1 * 2) = 1.
  EXPECT_EQ(FormatCPUDescription(id, 2400.04e6, TProcessorCount{2, 1, 2}),
            "Intel(R) Core(TM)2 CPU 6600 @ 2.40GHz (GenuineIntel, type 0, family 6, model f, stepping 6), "
            "2400.0 MHz, 2 logical CPUs, 2 CPU cores, 1 physical CPUs");

  // Family 15: extended family and model; no brand leaves, so the table names it.
  id = Intel(0x00000f27, 2, true, 0);
  EXPECT_EQ(FormatCPUDescription(id, 2793.456e6, TProcessorCount{2, 2, 1}),
            "Pentium 4 [Northwood] (GenuineIntel, type 0, family 00f, model 02, stepping 7), "
            "2793.5 MHz, 2 logical CPUs, 1 CPU cores, 1 physical CPUs");
  id.Leaf1.eax = 0x00100f42;  // extended family 1, extended model 0
  // For family 15 the extended digits are written in front and not added: 01 and f give 01f. The
  // table's name for family 15, model 4 is not used once the extended family is set, and one
  // logical processor leaves out the counts.
  EXPECT_EQ(FormatCPUDescription(id, 1e9, TProcessorCount{1, 1, 1}),
            "GenuineIntel, type 0, family 01f, model 04, stepping 2, 1000.0 MHz");

  // Unknown model, single processor: the bare identification.
  id = Intel(0x1622, 1, false, 0);
  EXPECT_EQ(FormatCPUDescription(id, 500e6, TProcessorCount{}),
            "GenuineIntel, type 1, family 6, model 2, stepping 2, 500.0 MHz");

  // Cores claimed beyond the logical count still give one physical processor.
  id.Leaf1.eax = 0x165a;
  // The core count is 2 / 1 = 2 and ignores the 8 claimed; 2 / (1 * 8) would give 0 physical
  // processors.
  EXPECT_EQ(FormatCPUDescription(id, 1e6, TProcessorCount{2, 1, 8}),
            "Intel Pentium II [Deschutes] (GenuineIntel, type 1, family 6, model 5, stepping a), 1.0 MHz, "
            "2 logical CPUs, 2 CPU cores, 1 physical CPUs");
}

// An unknown pair gives an empty name and no error. Models are decimal here, so 15 is the model f
// of the descriptions.
TEST(CpuModelName, Table) {
  struct Case {
    const char* vendor;
    std::uint32_t family, model;
    const char* name;
  } cases[] = {
      {"GenuineIntel", 4, 0, "Intel 486 DX"},       {"GenuineIntel", 4, 6, ""},
      {"GenuineIntel", 5, 2, "Intel Pentium"},      {"GenuineIntel", 5, 3, ""},
      {"GenuineIntel", 6, 15, "Intel Core 2 [Conroe]"}, {"GenuineIntel", 15, 1, "Pentium 4 [Willamette]"},
      {"GenuineIntel", 15, 4, "Pentium 4 [Prescott]"},  {"GenuineIntel", 15, 5, ""},
      {"AuthenticAMD", 5, 2, "AMD K5"},             {"AuthenticAMD", 5, 13, "AMD K6-2+ / K6-III+"},
      {"AuthenticAMD", 6, 2, "AMD Athlon"},         {"AuthenticAMD", 6, 5, ""},
      {"AuthenticAMD", 15, 5, "AMD Athlon 64 FX / Opteron"}, {"CyrixInstead", 5, 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CpuModelName(c.vendor, c.family, c.model), c.name) << c.vendor << " " << c.family << " " << c.model;
}

TEST(CpuFeaturesText, VendorThenSetsInOrder) {
  TCpuIdentity id;
  id.Vendor = "AuthenticAMD";
  id.MaxLeaf = 1;
  id.MaxExtLeaf = 0x80000001u;
  // Bits 23, 25 and 26 are MMX, SSE and SSE2.
  id.Leaf1.edx = (1u << 23) | (1u << 25) | (1u << 26);
  id.Leaf1.ecx = 1u | (1u << 9) | (1u << 19) | (1u << 20);
  // SSE4A and SSE5 come from the extended leaf, yet SSE4A is listed ahead of SSE4.1, so the order
  // is not that of the registers.
  id.Ext1.ecx = (1u << 6) | (1u << 11);
  EXPECT_EQ(CpuFeaturesText(id), "AMD MMX SSE SSE2 SSE3 SSSE3 SSE4A SSE4.1 SSE4.2 SSE5");
  id.Vendor = "GenuineIntel";
  // Ext1 keeps its bits, but its features must not appear any more.
  id.MaxExtLeaf = 0;
  id.Leaf1.ecx = 1u;
  EXPECT_EQ(CpuFeaturesText(id), "Intel MMX SSE SSE2 SSE3");
  id.Vendor = "Geode by NSC";
  // The leaf 1 bits are still set too; with MaxLeaf 0 they do not count and the vendor stands
  // alone.
  id.MaxLeaf = 0;
  EXPECT_EQ(CpuFeaturesText(id), "National Semiconductor");
  id.Vendor = "HygonGenuine";
  EXPECT_EQ(CpuFeaturesText(id), "Unknown");
}

TEST(WindowsVersionText, NameAndNumbers) {
  OsReleaseInfo os{"Debian GNU/Linux 12 (bookworm)"};
  KernelInfo k{"Linux", "6.1.0-27-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.115-1"};
  // The release is cut after its third number, so "-27-amd64" is dropped.
  EXPECT_EQ(FormatWindowsVersionText(os, k),
            "Debian GNU/Linux 12 (bookworm) (Linux.6.1.0) #1 SMP PREEMPT_DYNAMIC Debian 6.1.115-1");
  // An unnamed system starts with the numbers; missing numbers are 0.
  EXPECT_EQ(FormatWindowsVersionText(OsReleaseInfo{}, KernelInfo{"Linux", "5.10", "#7"}), " (Linux.5.10.0) #7");
}

TEST(SystemInfo, ThisMachine) {
  const std::string cpu = GetCPUDescription();
  EXPECT_NE(cpu.find(" MHz"), std::string::npos) << cpu;
  EXPECT_FALSE(GetCPUFeatures().empty());
  EXPECT_NE(GetWindowsVersionText().find(" (Linux."), std::string::npos);
  EXPECT_GT(MeasureCPUClock(), 0.0);
  // Two separate measurements would hardly agree to the last digit, so equality shows that the
  // value is kept.
  EXPECT_EQ(MeasureCPUClock(), MeasureCPUClock());  // measured once
}

TEST(MemoryStatus, RecordFromFigures) {
  MemoryFigures m;
  m.totalPhys = 4096ull * 1024;
  m.availPhys = 1024ull * 1024;
  m.totalSwap = 2048ull * 1024;
  m.freeSwap = 2048ull * 1024;
  m.totalVirtual = 1ull << 47;  // beyond 32 bits of KB
  m.availVirtual = 1ull << 46;
  const TMemoryStatus s = MemoryStatusFromFigures(m);
  // Figures come in bytes and go out in KB. Of 4096 KB, 3072 are in use, which is 75 percent.
  EXPECT_EQ(s.MemoryLoad, 75);
  EXPECT_EQ(s.TotalPhys, 4096);
  EXPECT_EQ(s.AvailPhys, 1024);
  // The page file figures include physical memory: 4096 + 2048 = 6144 in total and 1024 + 2048 =
  // 3072 free.
  EXPECT_EQ(s.TotalPageFile, 6144);
  EXPECT_EQ(s.AvailPageFile, 3072);
  // 2^47 bytes are 2^37 KB, so the value is held at the largest signed 32-bit number and does not
  // wrap.
  EXPECT_EQ(s.TotalVirtual, 2147483647);
  EXPECT_EQ(s.AvailVirtual, 2147483647);
  // A total of zero must give a load of 0 and not a division by zero.
  EXPECT_EQ(MemoryStatusFromFigures(MemoryFigures{}).MemoryLoad, 0);

  const TMemoryStatus live = GetMemoryStatus();
  EXPECT_GT(live.TotalPhys, 0);
  EXPECT_LE(live.AvailPhys, live.TotalPhys);
  EXPECT_GE(live.MemoryLoad, 0);
  EXPECT_LE(live.MemoryLoad, 100);
  EXPECT_GT(GetTotalPhysMemKB(), 0);
}

}  // namespace

}  // namespace KX_TEST_FILE
