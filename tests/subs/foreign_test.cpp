#include "subs/foreign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hardata/harfile_testutil.h"
#include "subs/har_testutil.h"
#include "subs/harcre.h"
#include "subs/hartyp.h"
#include "subs/zkunit.h"

#include "support/testutil.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

// The folder named by TEMP is read once a run: one folder for the whole program.
const std::string& TempFolder() {
  static const std::string dir = [] {
    std::string t = ::testing::TempDir() + "kxtempXXXXXX";
    const char* d = kx::testutil::MkdtempForRun(t);
    // Never the shared /tmp in its place: the test fails, saying why.
    if (d == nullptr) ADD_FAILURE() << "cannot make " << t;
    std::string r = t;
    setenv("TEMP", r.c_str(), 1);
    return r;
  }();
  return dir;
}

std::vector<std::string> TmzFiles() {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(TempFolder()))
    if (e.path().extension() == ".tmz") r.push_back(e.path().string());
  return r;
}

class ForeignTest : public kx::testing::HarTest {
 protected:
  void SetUp() override {
    HarTest::SetUp();
    std::string st;
    ZKSCMP(st);
    ZKRUN().startDay = 45;
    TempFolder();
    for (const auto& f : TmzFiles()) std::filesystem::remove(f);
  }
  // The same small header-array file in either layout.
  std::string Har(const std::string& name, bool nf) {
    auto f = testutil::NewFile(nf);
    testutil::Add(f.get(), testutil::Make1CHead("TXTA", 10, {"one", "two"}));
    testutil::Add(f.get(), testutil::MakeReal("BIGR", {300, 40}, [](std::size_t i) { return static_cast<float>(i); }));
    std::string err, hn;
    EXPECT_TRUE(WriteHarFile(Path(name), "tester", "01/01/2026 12:00:00", f.get(), hn, err)) << err;
    return Path(name);
  }
};

TEST_F(ForeignTest, OldLaheyFileBecomesANativeCopy) {
  std::string lahey = Har("lahey.har", false), native = Har("native.har", true);
  std::string st;
  int omess = 0;
  ZKLAHTBF(native, omess, st);
  EXPECT_EQ(omess, 0);
  ZKLAHTBF(lahey, omess, st);
  EXPECT_EQ(omess, 22);
  int converted = 0;
  std::string name;
  ZKCVBF(native, converted, name, st);
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(name, native);
  ZKCVBF(lahey, converted, name, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(converted, 1);
  const std::string base = std::filesystem::path(name).filename().string();
  EXPECT_EQ(base.substr(0, 4), "z045");
  EXPECT_EQ(base.size(), 12u);
  EXPECT_EQ(std::filesystem::path(name).parent_path().string(), TempFolder());
  struct stat sb {};
  ASSERT_EQ(stat(name.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
  EXPECT_EQ(testutil::ReadBytes(name), testutil::ReadBytes(native));
  // The formatter may break the line where the message allows it.
  EXPECT_TRUE(testutil::HasWrapped(Out(), " [Converted Lahey file \"" + lahey + "\" to Fujitsu file \"" + name + "\".]"))
      << Out();

  // Opened as a temporary copy, it goes when its unit is closed, even with keep.
  int unit = 0;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(RtOpen(unit, name, RtStatus::Old, false, false), 0);
  std::string mark;
  ZKUNI2("tempcopy", unit, mark, st);
  std::vector<std::string> t(2, std::string(10, ' '));
  int n = 0, len = 0;
  std::string ln;
  GETCVN(unit, "TXTA", t, 10, 1, n, len, ln, st);
  EXPECT_EQ(ZkTrim(t[1]), "two");
  CLFILE(unit, "keep", st);
  EXPECT_EQ(st, "");
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(std::filesystem::exists(lahey));
}

// A writer may give a record a longer leading marker than its length needs; the
// trailer then follows the marker as written (62 bytes behind a 2-byte marker
// end with the 2-byte marker of 64).
TEST_F(ForeignTest, LeadingMarkerLongerThanNeededConverts) {
  std::string bytes = {'\xFD', '\x10', 'A', 'B', 'C', 'D', '\x14', '\xF9', '\x00'};
  std::string data;
  for (int i = 0; i < 62; ++i) data += static_cast<char>(i);
  bytes += data + std::string{'\x01', '\x01', '\x10', 'W', 'X', 'Y', 'Z', '\x14'};
  const std::string lahey = testutil::WriteAll(Path("wide.har"), bytes);
  int converted = 0;
  std::string name, st;
  ZKCVBF(lahey, converted, name, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(converted, 1);
  auto fuji = [](const std::string& rec) {
    const auto n = static_cast<std::uint32_t>(rec.size());
    const std::string len{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), 0, 0};
    return len + rec + len;
  };
  EXPECT_EQ(testutil::ReadAll(name), fuji("ABCD") + fuji(data) + fuji("WXYZ"));
  std::filesystem::remove(name);
}

TEST_F(ForeignTest, SwitchesTurnTestAndConversionOff) {
  std::string lahey = Har("lahey.har", false);
  std::string st;
  ZKRCON()[11] = 'y';  // convert silently
  int converted = 0;
  std::string name;
  ZKCVBF(lahey, converted, name, st);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(Out().find("Converted"), std::string::npos);
  std::filesystem::remove(name);
  ZKRCON()[11] = 'n';
  ZKCVBF(lahey, converted, name, st);
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(name, lahey);
  int omess = 0;
  ZKLAHTBF(lahey, omess, st);
  EXPECT_EQ(omess, 22);  // refused when opened: the Part's OMESS text follows
  ZKRCON()[9] = 'n';
  omess = 0;
  ZKLAHTBF(lahey, omess, st);
  EXPECT_EQ(omess, 0);
  EXPECT_TRUE(TmzFiles().empty());
}

TEST_F(ForeignTest, DamagedForeignFilesLeaveNoCopy) {
  std::string lahey = Har("lahey.har", false);
  auto bytes = testutil::ReadBytes(lahey);
  struct Case {
    const char* what;
    std::vector<unsigned char> b;
    const char* status;
    int converted;
  } cases[] = {
      {"stops half-way through a record", std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)),
       "E--END OF FILE DURING READ", 0},
      {"only the first byte: a file of no records", {0xFD}, "", 1},
      {"empty", {}, "", 0},
      {"trailer that lies", [&] { auto c = bytes; c[1 + 1 + 4] ^= 0x04; return c; }(), "", 0},
  };
  for (const auto& c : cases) {
    testutil::WriteBytes(Path("bad.har"), c.b);
    std::string st, name;
    int converted = -1;
    ZKCVBF(Path("bad.har"), converted, name, st);
    EXPECT_EQ(st, c.status) << c.what;
    EXPECT_EQ(converted, c.converted) << c.what;
    if (converted == 1) {
      EXPECT_EQ(std::filesystem::file_size(name), 0u);
      std::filesystem::remove(name);
    }
    EXPECT_TRUE(TmzFiles().empty()) << c.what;
  }
}

TEST_F(ForeignTest, ConverterCodesAndNames) {
  std::string st;
  int done = 0, ok = 0;
  ZKTCLF("xyz", "a", " ", "", true, done, ok, st);
  EXPECT_EQ(st, "E-Unexpected RDFLTP");
  st.clear();
  ZKTCLF("lah", "a", "abc", "b", true, done, ok, st);
  EXPECT_EQ(st, "E-Unexpected WRFLTP");
  st.clear();
  // Native to Old Lahey and back gives the same bytes.
  std::string native = Har("n.har", true);
  ZKTCLF("fuj", native, "lah", Path("l.har"), true, done, ok, st);
  ASSERT_EQ(done * ok, 1);
  ZKTCLF("lah", Path("l.har"), "fuj", Path("n2.har"), true, done, ok, st);
  ASSERT_EQ(done * ok, 1);
  EXPECT_EQ(testutil::ReadBytes(Path("n2.har")), testutil::ReadBytes(native));
  EXPECT_EQ(testutil::ReadBytes(Path("l.har")), testutil::ReadBytes(Har("l2.har", false)));
  std::string a, b;
  ZKLAHTMN(".tmz", a, st);
  ZKLAHTMN(".tmz", b, st);
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::exists(a));
  // Held locked while the run has it, so that no other run takes it for a
  // dead run's; removed, it goes with its lock.
  const int fd = open(a.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  ZkRemoveTempCopy(a);
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(b));
  ZkRemoveTempCopies();
  EXPECT_FALSE(std::filesystem::exists(b));
  ZKRUN().startDay = 0;
  ZKLAHTMN(".tmz", a, st);
  EXPECT_EQ(st, "E-Unexpected DAYNO");
}

}  // namespace

}  // namespace KX_TEST_FILE
