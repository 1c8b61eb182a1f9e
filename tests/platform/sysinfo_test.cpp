/*
 * Checks the readers of processor, system-name and memory facts. Most tests feed them small
 * made-up files, so the expected values do not depend on the machine; a path that does not exist
 * shows what a reader gives without its file. The last test asks the running machine and so checks
 * little more than lower bounds.
 */
#include "platform/sysinfo.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// A new folder for each call lets one test write two files of the same name. The temporary stream
// closes at the end of its statement, so the text is written out before the path is returned.
std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string tmpl = ::testing::TempDir() + "kxsysXXXXXX";
  EXPECT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
  const std::string path = tmpl + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(SysInfo, ApicIdsPreferTheInitialOnes) {
  const std::string both = WriteTemp("cpuinfo",
                                     "processor\t: 0\napicid\t\t: 4\ninitial apicid\t: 0\ncpu MHz\t\t: 2400.125\n\n"
                                     "processor\t: 1\napicid\t\t: 5\ninitial apicid\t: 1\ncpu MHz\t\t: 1200.000\n");
  EXPECT_EQ(ReadApicIds(both), (std::vector<unsigned>{0, 1}));
  // The first processor's 2400.125 MHz counts, not the second's 1200; with no such line the result
  // is 0.
  EXPECT_DOUBLE_EQ(ReadCpuInfoClockHz(both), 2400.125e6);
  const std::string plain = WriteTemp("cpuinfo", "processor : 0\napicid : 2\nprocessor : 1\napicid : 6\n");
  EXPECT_EQ(ReadApicIds(plain), (std::vector<unsigned>{2, 6}));
  EXPECT_DOUBLE_EQ(ReadCpuInfoClockHz(plain), 0.0);
  EXPECT_TRUE(ReadApicIds("/no/such/cpuinfo").empty());
}

TEST(SysInfo, OsReleaseNames) {
  EXPECT_EQ(ReadOsRelease(WriteTemp("os-release", "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                                                  "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"))
                .prettyName,
            "Debian GNU/Linux 12 (bookworm)");
  // Without PRETTY_NAME the name is put together from NAME and VERSION, quotes taken off.
  EXPECT_EQ(ReadOsRelease(WriteTemp("os-release", "# comment\nNAME='Alpine Linux'\nVERSION=3.19\n")).prettyName,
            "Alpine Linux 3.19");
  EXPECT_EQ(ReadOsRelease("/no/such/os-release").prettyName, "");
}

TEST(SysInfo, MemoryFiguresFromMeminfo) {
  MemoryFigures m;
  ASSERT_TRUE(ReadMemoryFigures(m, WriteTemp("meminfo", "MemTotal:        2048 kB\nMemFree:  100 kB\n"
                                                        "MemAvailable:     512 kB\nSwapTotal:  1024 kB\n"
                                                        "SwapFree:  1000 kB\n")));
  EXPECT_EQ(m.totalPhys, 2048u * 1024u);
  // MemAvailable's 512 kB is taken, not MemFree's 100.
  EXPECT_EQ(m.availPhys, 512u * 1024u);
  EXPECT_EQ(m.totalSwap, 1024u * 1024u);
  EXPECT_EQ(m.freeSwap, 1000u * 1024u);
  EXPECT_GT(m.totalVirtual, 0u);
  EXPECT_LE(m.availVirtual, m.totalVirtual);
  // Without the file the system call still answers.
  ASSERT_TRUE(ReadMemoryFigures(m, "/no/such/meminfo"));
  EXPECT_GT(m.totalPhys, 0u);
  EXPECT_LE(m.availPhys, m.totalPhys);
}

TEST(SysInfo, ThisMachine) {
  EXPECT_GE(LogicalProcessors(), 1u);
  const KernelInfo k = ReadKernelInfo();
  EXPECT_EQ(k.sysname, "Linux");
  EXPECT_FALSE(k.release.empty());
#if defined(__x86_64__) || defined(__i386__)
  CpuIdRegs r;
  EXPECT_TRUE(CpuId(0, 0, r));
  // CPUID leaf 0 gives the highest basic leaf in eax.
  EXPECT_GE(r.eax, 1u);
  EXPECT_GT(MeasureTimeStampClockHz(), 1e6);
#endif
}

}  // namespace

}  // namespace KX_TEST_FILE
