// The programs a user runs or copies (the build tree's programs, those staged
// beside them and in Morlane's program folders) carry no debug information:
// each names its own <program>.debug, kept beside the built program.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace KX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// The names of an ELF file's sections; empty when it is not a 64-bit ELF file.
std::set<std::string> SectionNames(const std::string& path) {
  const std::string f = kx::testutil::ReadAll(path);
  Elf64_Ehdr eh{};
  if (f.size() < sizeof eh || f.compare(0, SELFMAG, ELFMAG) != 0 || f[EI_CLASS] != ELFCLASS64) return {};
  std::memcpy(&eh, f.data(), sizeof eh);
  auto header = [&](unsigned i) {
    Elf64_Shdr sh{};
    const std::size_t at = eh.e_shoff + std::size_t{i} * eh.e_shentsize;
    if (at + sizeof sh <= f.size()) std::memcpy(&sh, f.data() + at, sizeof sh);
    return sh;
  };
  const Elf64_Shdr names = header(eh.e_shstrndx);
  std::set<std::string> out;
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const std::size_t at = names.sh_offset + header(i).sh_name;
    if (at < f.size()) out.insert(std::string(f.c_str() + at));
  }
  return out;
}

TEST(StagedPrograms, CarryNoDebugInformation) {
#ifndef KX_SPLIT_DEBUG_ON
  GTEST_SKIP() << "this build keeps the debug information in its programs";
#endif
  const std::string bin = KX_BINARY_DIR;
  std::vector<std::string> programs;
  for (const char* p : {"dravik", "morlane", "orvane", "quillet", "lintrop", "varnix", "kembir", "tolva", "mursen",
                        "kxcmd"}) {
    programs.push_back(bin + "/apps/" + p + "/" + p);
    if (std::string(p) != "dravik") programs.push_back(bin + "/morlane-programs/" + p);
    ASSERT_TRUE(fs::exists(bin + "/apps/" + p + "/" + p + ".debug")) << p;
  }
  for (const char* p : {"kxcmd", "orvane", "quillet", "lintrop", "pemrickwa"})
    programs.push_back(bin + "/apps/dravik/" + std::string(p));
  programs.push_back(bin + "/morlane-home/morlane");
  programs.push_back(bin + "/morlane-programs/poldex");
  for (const std::string& p : programs) {
    const std::set<std::string> s = SectionNames(p);
    ASSERT_TRUE(s.count(".text")) << p;
    EXPECT_TRUE(s.count(".gnu_debuglink")) << p;
    for (const std::string& n : s) EXPECT_NE(n.rfind(".debug", 0), 0u) << p << ": " << n;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
