// What the build stages for its users. The programs a user runs or copies
// (the build tree's programs, those staged beside them and in Morlane's
// program folders) carry no debug information: each names its own
// <program>.debug, kept beside the built program. Dravik's sample goes into
// the source tree's samples only where a file is missing or still the
// build's own: a sample the user changed is kept.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/buildtree.h"
#include "support/shell.h"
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

// Runs the build's three steps of the sample (make, check, place) as the
// build does, in samples and work: what the place step said, and its status.
kx::testutil::ShellSaid MakeAndPlace(const std::string& samples, const std::string& work) {
  const std::string gen = kx::testutil::built::kGenDemo;
  const kx::testutil::ShellSaid made = kx::testutil::ShellOutput(
      "'" + gen + "' '" + samples + "' '" + work + "' 2>&1 && '" + VELDO_PATH + "' -sti '" + work +
      "/check.sti' -los '" + work + "/check.log' >/dev/null 2>&1");
  if (made.status != 0) return made;
  return kx::testutil::ShellOutput("'" + gen + "' --place '" + samples + "' '" + work + "' 2>&1");
}

TEST(StagedSample, GoesOnlyWhereAFileIsMissingOrStillTheBuildsOwn) {
  kx::testutil::TempFolder dir("sample");
  const std::string samples = dir.File("samples"), work = dir.File("work");
  const char* const files[] = {"demo.sl4", "demo.slc", "demo.vld", "demo-stmts.txt", "demo.inf", "demo.mnc",
                               "demo.min"};
  kx::testutil::ShellSaid said = MakeAndPlace(samples, work);
  ASSERT_EQ(said.status, 0) << said.text;
  for (const char* f : files) {
    ASSERT_TRUE(fs::exists(samples + "/" + f)) << f;
    EXPECT_EQ(kx::testutil::ReadAll(samples + "/" + f), kx::testutil::ReadAll(work + "/made/" + f)) << f;
  }
  // The user's changed statements stay, named; the build's own older model
  // text and a removed solution are written anew.
  const std::string mine = kx::testutil::WriteAll(samples + "/demo-stmts.txt", "! my own statements\n");
  const std::string older = "! the sample's model of an earlier build\n";
  kx::testutil::WriteAll(samples + "/demo.vld", older);
  kx::testutil::WriteAll(work + "/placed/demo.vld", older);
  fs::remove(samples + "/demo.sl4");
  said = MakeAndPlace(samples, work);
  ASSERT_EQ(said.status, 0) << said.text;
  EXPECT_EQ(kx::testutil::ReadAll(samples + "/demo-stmts.txt"), "! my own statements\n");
  EXPECT_NE(said.text.find(samples + "/demo-stmts.txt has been changed since the build wrote it, and is kept"),
            std::string::npos)
      << said.text;
  EXPECT_EQ(kx::testutil::ReadAll(samples + "/demo.vld"), kx::testutil::ReadAll(work + "/made/demo.vld"));
  EXPECT_EQ(kx::testutil::ReadAll(samples + "/demo.sl4"), kx::testutil::ReadAll(work + "/made/demo.sl4"));
  EXPECT_EQ(said.text.find("demo.vld"), std::string::npos) << said.text;
  // Put back as the build wrote it, it is the build's again.
  kx::testutil::WriteAll(samples + "/demo-stmts.txt", kx::testutil::ReadAll(work + "/placed/demo-stmts.txt"));
  said = MakeAndPlace(samples, work);
  ASSERT_EQ(said.status, 0) << said.text;
  EXPECT_EQ(said.text, "");
}

}  // namespace

}  // namespace KX_TEST_FILE
