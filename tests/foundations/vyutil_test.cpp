#include "foundations/vyutil.h"

#include "foundations/msgsink.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/processes.h"
#include "support/smalldisk.h"
#include "support/testutil.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

std::string MakeTempDir() {
  std::string tmpl = ::testing::TempDir() + "kxvyXXXXXX";
  EXPECT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
  return tmpl;
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) { return testutil::ReadAll(path); }

bool Exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

void SetMTime(const std::string& p, time_t t) {
  struct timespec ts[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

class CaptureMessages {
 public:
  CaptureMessages() : sink_([this](const MsgRequest& r) { got.push_back(r); }) {}
  std::vector<MsgRequest> got;

 private:
  ScopedMessageSink sink_;
};

// ---- Quoting and paths ---------------------------------------------------------

TEST(Quoting, QuoteIfNeededAndUnquote) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/work/My Programs/veldo", "\"/work/My Programs/veldo\""},
      {"  /work/data-1.har  ", "/work/data-1.har"},
      {"/a/b&c", "\"/a/b&c\""},   {"x(1)", "\"x(1)\""},    {"a<b", "\"a<b\""},
      {"a>b", "\"a>b\""},         {"me@home", "\"me@home\""}, {"up^", "\"up^\""},
      {"\"/a b/c\"", "\"/a b/c\""}, {"  \"/a b\"  ", "\"/a b\""}, {"\"", "\""},
      {"", ""},                   {"plain_name.sti", "plain_name.sti"},
      // A Linux name may hold a bar, which the batch runner reads as a pipe
      // outside quotes; a plus would join files in copy.
      {"/w/a|b.har", "\"/w/a|b.har\""}, {"/w/c++.har", "\"/w/c++.har\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteIfNeeded(c.in), c.out) << c.in;
    EXPECT_EQ(QuotePath(c.in), c.out) << c.in;
  }
  EXPECT_EQ(UnquotePath("\"a b\""), "a b");
  EXPECT_EQ(UnquotePath("\"\""), "");
  EXPECT_EQ(UnquotePath("\""), "\"");
  EXPECT_EQ(UnquotePath("\"ab"), "\"ab");
  EXPECT_EQ(UnquotePath("ab"), "ab");
}

TEST(Paths, JoinSplitAndExtensions) {
  EXPECT_EQ(JoinPath("/work/", "data.har"), "/work/data.har");
  EXPECT_EQ(JoinPath("/work", "/data.har"), "/work/data.har");
  EXPECT_EQ(JoinPath("/work//", "//data.har"), "/work/data.har");
  EXPECT_EQ(JoinPath("//server/share", "x"), "//server/share/x");
  EXPECT_EQ(JoinPath("/", "x"), "/x");
  EXPECT_EQ(JoinPath("rel", "x"), "rel/x");
  // an empty folder is the current folder, never the root
  EXPECT_EQ(JoinPath("", "quil001.bak"), "quil001.bak");
  EXPECT_EQ(JoinPath(ExtractFolder("model.vld"), "quil001.bak"), "quil001.bak");
  EXPECT_EQ(JoinPath("", "/context.map"), "context.map");

  EXPECT_EQ(ExtractFolder("/work/sub/data.har"), "/work/sub");
  EXPECT_EQ(ExtractFolder("/work/sub/"), "/work/sub");
  EXPECT_EQ(ExtractFolder("data.har"), "");
  EXPECT_EQ(StripTrailingBackslash("/work/"), "/work");
  EXPECT_EQ(StripTrailingBackslash("/work"), "/work");

  EXPECT_EQ(RemoveExt("x.tar.gz"), "x.tar");
  EXPECT_EQ(RemoveExt("noext"), "noext");
  EXPECT_EQ(RemoveExt("/a.b/c"), "/a.b/c");  // a dot in a folder is no extension
  EXPECT_EQ(RemoveExt("/a.b/c.sl4"), "/a.b/c");
  EXPECT_EQ(ExtractFileName("/work/sub/data.har"), "data.har");
  EXPECT_EQ(ExtractFileName("data.har"), "data.har");
  EXPECT_EQ(ExtractFileName("/x"), "x");
  EXPECT_EQ(ExtractFileName("/work/sub/"), "");
  EXPECT_EQ(ExtractFileNameNoExt("/m/ULVO.Sl4"), "ULVO");
  EXPECT_EQ(ExtractFileNameNoExt("/m.d/readme"), "readme");
  EXPECT_EQ(LowerFileExt("/A/B.HAR"), ".har");
  EXPECT_EQ(LowerFileExt("/a.b/c"), "");
  EXPECT_EQ(LowerFileExt("c."), ".");

  EXPECT_EQ(ExpandFileNameIn("/a/b", "../c/./d"), "/a/c/d");
  EXPECT_EQ(ExpandFileNameIn("/a/b/", "x"), "/a/b/x");
  EXPECT_EQ(ExpandFileNameIn("/ignored", "/x//../y"), "/y");
  EXPECT_EQ(ExpandFileNameIn("/a", "../../.."), "/");
  EXPECT_EQ(ExpandFileNameIn("", ""), "");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(ExpandFileNameIn("", "f.txt"), JoinPath(cwd, "f.txt"));
  EXPECT_EQ(ExpandFileNameIn("sub", "f.txt"), JoinPath(JoinPath(cwd, "sub"), "f.txt"));
}

TEST(Env, GetEnvVarLimits) {
  std::string v;
  {
    ScopedEnv e("KX_VY_TEST", "value");
    GetEnvVar("KX_VY_TEST", "def", v);
    EXPECT_EQ(v, "value");
  }
  GetEnvVar("KX_VY_TEST", "def", v);
  EXPECT_EQ(v, "def");
  {
    ScopedEnv e("KX_VY_TEST", std::string(8095, 'x').c_str());
    GetEnvVar("KX_VY_TEST", "def", v);
    EXPECT_EQ(v.size(), 8095u);
  }
  {
    ScopedEnv e("KX_VY_TEST", std::string(8096, 'x').c_str());
    GetEnvVar("KX_VY_TEST", "def", v);
    EXPECT_EQ(v, "def");
  }
}

// ---- Package folder ------------------------------------------------------------

class PackageSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir();
    zk_ = root_ + "/zk";
    bin_ = root_ + "/bin";
    ::mkdir(zk_.c_str(), 0755);
    ::mkdir(bin_.c_str(), 0755);
    WriteFile(zk_ + "/veldo", "#!/bin/true\n", 0755);
    WriteFile(zk_ + "/Quots.mix", "q");
    WriteFile(bin_ + "/veldo", "#!/bin/true\n", 0755);
    WriteFile(bin_ + "/poldex", "#!/bin/true\n", 0755);
    WriteFile(bin_ + "/notexec", "x", 0644);
  }
  std::string root_, zk_, bin_;
};

TEST_F(PackageSearch, ZkdirFirstThenPath) {
  ScopedEnv path("PATH", (bin_ + "::/nonexistent").c_str());
  std::string p, dir;
  {
    ScopedEnv zk("ZKDIR", (zk_ + "/").c_str());
    GetZKDir(dir);
    EXPECT_EQ(dir, zk_);
    FindPackageFile("VELDO.EXE", p);
    EXPECT_EQ(p, zk_ + "/veldo");
    FindPackageFile("quots.mix", p);
    EXPECT_EQ(p, zk_ + "/Quots.mix");
    FindPackageFile("POLDEX.EXE", p);
    EXPECT_EQ(p, bin_ + "/poldex");
    FindZKFile("QUOTS.MIX", p);
    EXPECT_EQ(p, zk_ + "/Quots.mix");
    FindZKFile("poldex.exe", p);
    EXPECT_EQ(p, "");
    EXPECT_TRUE(IsPackageFilePath(zk_ + "/veldo"));
    EXPECT_TRUE(IsPackageFilePath(zk_ + "/VELDO.EXE"));
    EXPECT_TRUE(IsPackageFilePath(zk_ + "/quots.MIX"));
    EXPECT_TRUE(IsPackageFilePath(bin_ + "/../zk/veldo"));
    EXPECT_FALSE(IsPackageFilePath(bin_ + "/veldo"));  // the ZKDIR copy wins
    EXPECT_FALSE(IsPackageFilePath(zk_ + "/missing"));
    FindPackageFile("nothere.exe", p);
    EXPECT_EQ(p, "");
    FindPackageFile("", p);
    EXPECT_EQ(p, "");
  }
  {
    ScopedEnv zk("ZKDIR", (root_ + "/nosuchdir").c_str());
    GetZKDir(dir);
    EXPECT_EQ(dir, SafeDirExists(kDefaultZKDir) ? kDefaultZKDir : "");
    FindPackageFile("veldo.exe", p);
    EXPECT_EQ(p, bin_ + "/veldo");
  }
  FindOnPath("Veldo.Exe", p);
  EXPECT_EQ(p, bin_ + "/veldo");
  FindOnPath("notexec.exe", p);  // an executable is wanted for a program name
  EXPECT_EQ(p, "");
  FindOnPath("notexec", p);
  EXPECT_EQ(p, bin_ + "/notexec");
}

TEST_F(PackageSearch, LocatePackageFileFolder) {
  ScopedEnv path("PATH", bin_.c_str());
  ScopedEnv zk("ZKDIR", zk_.c_str());
  std::string folder = bin_;
  EXPECT_TRUE(LocatePackageFileFolder(folder, "veldo.exe"));
  EXPECT_EQ(folder, bin_);  // kept: it holds the file
  folder = root_;
  EXPECT_TRUE(LocatePackageFileFolder(folder, "veldo.exe"));
  EXPECT_EQ(folder, zk_);
  folder = "";
  EXPECT_TRUE(LocatePackageFileFolder(folder, "poldex.exe"));
  EXPECT_EQ(folder, bin_);
  folder = root_;
  EXPECT_FALSE(LocatePackageFileFolder(folder, "missing.exe"));
  EXPECT_EQ(folder, root_);
}

// ---- Drives, space, sizes --------------------------------------------------------

TEST(Drives, LettersSpaceAndExistence) {
  EXPECT_EQ(DriveLetterToNumber('A'), 1);
  EXPECT_EQ(DriveLetterToNumber('z'), 26);
  EXPECT_EQ(DriveLetterToNumber('1'), -1);
  EXPECT_FALSE(DriveExists('C'));
  std::int64_t total = 0, free = 0;
  GetDiskSpace(0, total, free);
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);
  GetDiskSpace(3, total, free);
  EXPECT_EQ(total, -1);
  EXPECT_EQ(free, -1);
  const std::string dir = MakeTempDir();
  std::string err;
  EXPECT_GE(DiskFreeForFile(dir + "/not/yet/made.har", err), 0);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(SafeDirExists(dir));
  EXPECT_FALSE(SafeFileExists(dir));
  EXPECT_FALSE(SafeDirExists(""));
  EXPECT_FALSE(SafeFileExists(""));
  WriteFile(dir + "/f", "x");
  EXPECT_TRUE(FileExistsOnDrive(dir + "/f"));
  EXPECT_FALSE(FolderExistsOnDrive(dir + "/f"));
}

// A file system that tells no size (a ramfs here, as some network and FUSE
// mounts) is not taken for a full one: a save onto it is not refused for room.
TEST(Drives, AFileSystemThatTellsNoSizeIsNotFull) {
  kx::testutil::SmallDisk ramfs("", "ramfs");
  if (!ramfs.Mounted()) GTEST_SKIP() << "no right to mount a ramfs";
  std::string err;
  EXPECT_GT(DiskFreeForFile(ramfs.File("out.har"), err), std::int64_t{1} << 40);
  EXPECT_EQ(err, "");
}

TEST(Sizes, SizeToText) {
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},          {512, "512 bytes"},       {1023, "1023 bytes"},
      {1024, "1KB"},           {1536, "1.5KB"},          {11 * 1024 + 512, "11.5KB"},
      {200 * 1024, "200KB"},   {10 * 1048576LL, "10MB"}, {1048576LL * 3 / 2, "1.5MB"},
      {250LL * 1073741824LL, "250GB"}, {1073741824LL, "1GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeToText(c.bytes), c.text) << c.bytes;
}

TEST(Numbers, RealToStringAndFriends) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {1.5, " 1.50000000000000E+0000"},     {0.25, " 2.50000000000000E-0001"},
      {-12345.678, "-1.23456780000000E+0004"}, {0.0, " 0.00000000000000E+0000"},
      {1e-300, " 1.00000000000000E-0300"},  {9.99999999999999e99, " 9.99999999999999E+0099"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealToString(c.v), c.text) << c.v;
    EXPECT_EQ(RealToString(c.v).size(), 23u);
  }
  EXPECT_EQ(SingleToStr(1.5f, 8, 3), "   1.500");
  EXPECT_EQ(SingleToStr(-2.25f, 0, 1), "-2.2");
  EXPECT_EQ(TrimTrailingZeros("1.500"), "1.5");
  EXPECT_EQ(TrimTrailingZeros("2.000"), "2");
  EXPECT_EQ(TrimTrailingZeros("100"), "100");
  EXPECT_EQ(TrimTrailingZeros("0.0"), "0");
}

TEST(Numbers, StrToRealMsg) {
  CaptureMessages msgs;
  double d = 0;
  float f = 0;
  EXPECT_TRUE(StrToRealMsg(" 2e3 ", d));
  EXPECT_EQ(d, 2000.0);
  EXPECT_TRUE(StrToRealMsg("+1.25", f));
  EXPECT_EQ(f, 1.25f);
  EXPECT_TRUE(StrToRealMsg("-.5", d));
  EXPECT_EQ(d, -0.5);
  EXPECT_TRUE(msgs.got.empty());
  for (const char* bad : {"abc", "", "1.5x", "+-1", "1e999"}) EXPECT_FALSE(StrToRealMsg(bad, d)) << bad;
  EXPECT_FALSE(StrToRealMsg("1e300", f));
  ASSERT_EQ(msgs.got.size(), 6u);
  EXPECT_EQ(msgs.got[0].text, "Error converting abc to real.");
  EXPECT_EQ(msgs.got[0].kind, MsgKind::Error);
  EXPECT_EQ(d, -0.5);  // untouched by failures
}

// ---- Files ---------------------------------------------------------------------------

TEST(Files, DirIsWriteableLeavesNothing) {
  const std::string dir = MakeTempDir();
  // A link planted under a probe-like name is neither followed nor removed.
  WriteFile(dir + "/target", "keep");
  ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/g_we8~2.$@$").c_str()), 0);
  EXPECT_TRUE(DirIsWriteable(dir));
  EXPECT_TRUE(DirIsWriteable("  " + dir + "  "));
  EXPECT_EQ(ReadFile(dir + "/target"), "keep");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 2);
  EXPECT_FALSE(DirIsWriteable(dir + "/missing"));
  EXPECT_FALSE(DirIsWriteable(""));
  EXPECT_FALSE(DirIsWriteable("   "));
}

// Two programs starting at once probe the same temporary folder.
TEST(Files, DirIsWriteableWhileOthersProbeTheSameFolder) {
  const std::string dir = MakeTempDir();
  std::vector<std::thread> probers;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    probers.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i)
        if (!DirIsWriteable(dir)) ++failures[t];
    });
  for (std::thread& p : probers) p.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(Files, DeleteIfExistsAndWarn) {
  const std::string dir = MakeTempDir();
  std::string err;
  WriteFile(dir + "/a", "x");
  EXPECT_TRUE(DeleteIfExists(dir + "/a", err));
  EXPECT_FALSE(Exists(dir + "/a"));
  EXPECT_TRUE(DeleteIfExists(dir + "/a", err));
  EXPECT_EQ(err, "");
  ::mkdir((dir + "/sub").c_str(), 0755);  // cannot be deleted as a file
  EXPECT_FALSE(DeleteIfExists(dir + "/sub", err));
  EXPECT_EQ(err, "Problem: could not delete file: " + dir + "/sub");

  CaptureMessages msgs;
  EXPECT_TRUE(DeleteFileWarn(""));
  EXPECT_TRUE(DeleteFileWarn(dir + "/a"));
  WriteFile(dir + "/b", "x");
  EXPECT_TRUE(DeleteFileWarn(dir + "/b"));
  EXPECT_TRUE(msgs.got.empty());
  EXPECT_FALSE(DeleteFileWarn(dir + "/sub"));
  ASSERT_EQ(msgs.got.size(), 1u);
  EXPECT_EQ(msgs.got[0].kind, MsgKind::Warning);
  EXPECT_EQ(msgs.got[0].text, "Unable to delete file\n   " + dir +
                                  "/sub\nIt may be read-only, or in use by another application.");
}

TEST(Files, DeleteFilesInDirDeletesPlainFilesOnly) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/a.har", "x");
  WriteFile(dir + "/b", "x");
  WriteFile(dir + "/.hidden", "x");
  ::mkdir((dir + "/sub").c_str(), 0755);
  WriteFile(dir + "/sub/inner", "x");
  const std::string outside = MakeTempDir() + "/keep";
  WriteFile(outside, "x");
  ASSERT_EQ(::symlink(outside.c_str(), (dir + "/link").c_str()), 0);
  EXPECT_TRUE(DeleteFilesInDir(dir));
  EXPECT_FALSE(Exists(dir + "/a.har"));
  EXPECT_FALSE(Exists(dir + "/b"));
  EXPECT_TRUE(Exists(dir + "/.hidden"));
  EXPECT_TRUE(Exists(dir + "/sub/inner"));
  EXPECT_TRUE(Exists(outside));
}

TEST(Files, DeleteFilesInDirRefusesDangerousFolders) {
  const std::string home = MakeTempDir();
  WriteFile(home + "/precious", "x");
  ScopedEnv h("HOME", home.c_str());
  const std::string other = MakeTempDir();
  ASSERT_EQ(::symlink(home.c_str(), (other + "/homelink").c_str()), 0);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(home.c_str()), 0);
  for (const std::string& bad :
       {std::string(), std::string("."), std::string("relative"), std::string("/"), std::string("//"),
        std::string("/./"), std::string("/tmp/.."), home, home + "/", home + "/./", other + "/homelink"}) {
    EXPECT_FALSE(DeleteFilesInDir(bad)) << bad;
  }
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_TRUE(Exists(home + "/precious"));
  EXPECT_FALSE(DeleteFilesInDir(other + "/missing"));
}

TEST(Files, CopyFileBufferedCodes) {
  const std::string dir = MakeTempDir();
  const std::string src = dir + "/src.bin";
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{4096}, std::size_t{4097},
                           std::size_t{3 * 4096}}) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    WriteFile(src, data);
    const time_t when = LocalTime(2009, 7, 29, 10, 20, 30);
    SetMTime(src, when);
    const std::string dst = dir + "/dst" + std::to_string(size);
    EXPECT_EQ(CopyFileBuffered(src, dst), 0);
    EXPECT_EQ(ReadFile(dst), data) << size;
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, when);
  }
  EXPECT_EQ(CopyOneFile(dir + "/missing", dir + "/t"), 1);
  EXPECT_FALSE(Exists(dir + "/t"));
  EXPECT_EQ(CopyOneFile(dir, dir + "/t"), 1);  // a folder is no source
  EXPECT_EQ(CopyOneFile(src, dir + "/nofolder/t"), 2);
  // Onto itself: refused before the source is emptied.
  const std::string before = ReadFile(src);
  EXPECT_EQ(CopyOneFile(src, src), 2);
  EXPECT_EQ(ReadFile(src), before);
  // A write that fails: code 4, and the device is not removed.
  if (Exists("/dev/full")) {
    EXPECT_EQ(CopyOneFile(src, "/dev/full"), 4);
    EXPECT_TRUE(Exists("/dev/full"));
  }
}

TEST(Files, NewTempFileNameCreatesExclusively) {
  const std::string tmp = MakeTempDir();
  ScopedEnv t("TMPDIR", (tmp + "/").c_str());
  EXPECT_EQ(GetWinTempDir(), tmp);
  WriteFile(tmp + "/tempfile.0", "0");
  WriteFile(tmp + "/tempfile.1", "1");
  int counter = 0;
  std::string name;
  NewTempFileName(counter, name);
  EXPECT_EQ(name, tmp + "/tempfile.2");
  EXPECT_EQ(counter, 3);
  EXPECT_TRUE(Exists(name));  // reserved: nobody else can take it now
  NewTempFileName(counter, name);
  EXPECT_EQ(name, tmp + "/tempfile.3");

  // A link planted under the next name is passed over, its target untouched.
  const std::string victim = MakeTempDir() + "/victim";
  WriteFile(victim, "mine");
  ASSERT_EQ(::symlink(victim.c_str(), (tmp + "/tempfile.4").c_str()), 0);
  NewTempFileName(counter, name);
  EXPECT_EQ(name, tmp + "/tempfile.5");
  EXPECT_EQ(ReadFile(victim), "mine");

  std::string copy;
  WriteFile(tmp + "/data.txt", "payload");
  CopyToTempFile(tmp + "/data.txt", copy);
  EXPECT_EQ(copy.rfind(tmp + "/tempfile.", 0), 0u);
  EXPECT_EQ(ReadFile(copy), "payload");
  CopyToTempFile(tmp + "/missing.txt", copy);
  EXPECT_EQ(copy, "");

  ScopedEnv gone("TMPDIR", (tmp + "/missing").c_str());
  EXPECT_EQ(GetWinTempDir(), "");
  NewTempFileName(counter, name);
  EXPECT_EQ(name, "");
}

TEST(Files, DatesAndSizes) {
  const std::string dir = MakeTempDir();
  const std::string a = dir + "/a", b = dir + "/b", c = dir + "/c";
  WriteFile(a, "12345");
  WriteFile(b, "x");
  const time_t t2000 = LocalTime(2000, 1, 1, 12, 0, 0);
  SetMTime(a, t2000);
  SetMTime(b, t2000 + 60);
  EXPECT_DOUBLE_EQ(GetFileDateTime(a), 36526.5);
  EXPECT_NEAR(GetFileDateTime(b) - GetFileDateTime(a), 60.0 / 86400.0, 1e-9);
  EXPECT_EQ(GetFileDateTime(c), -1);
  EXPECT_TRUE(FileNotNewer(a, b));
  EXPECT_TRUE(FileIsOlder(a, b));
  EXPECT_FALSE(FileIsOlder(b, a));
  EXPECT_TRUE(FileNotNewer(a, a));
  EXPECT_FALSE(FileIsOlder(a, a));
  EXPECT_FALSE(FileNotNewer(a, c));
  EXPECT_FALSE(FileIsOlder(c, a));

  SetMTime(a, LocalTime(2009, 3, 3, 16, 5, 31));
  const std::uint32_t packed = static_cast<std::uint32_t>(GetFileDateStamp(a));
  EXPECT_EQ(packed >> 25, 29u);
  EXPECT_EQ((packed >> 21) & 0xf, 3u);
  EXPECT_EQ((packed >> 16) & 0x1f, 3u);
  EXPECT_EQ((packed >> 11) & 0x1f, 16u);
  EXPECT_EQ((packed >> 5) & 0x3f, 5u);
  EXPECT_EQ(packed & 0x1f, 15u);
  EXPECT_EQ(GetFileDateStamp(c), 0);

  EXPECT_EQ(FileDateText(c), "not found");
  EXPECT_NE(FileDateText(a), "not found");

  EXPECT_EQ(GetFileSizeBytes(a), 5);
  EXPECT_EQ(FindFileSize(a), 5);
  EXPECT_EQ(GetFileSizeBytes(c), -1);
  EXPECT_EQ(FindFileSize(c), -1);

  EXPECT_FALSE(FileIsReadOnly(a));
  ::chmod(a.c_str(), 0444);
  EXPECT_TRUE(FileIsReadOnly(a));
  EXPECT_FALSE(FileIsReadOnly(c));

  SetMTime(b, LocalTime(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(CopyFileKeepDate(b, c), 0);
  EXPECT_EQ(GetFileDateTime(c), GetFileDateTime(b));
}

TEST(System, CommandInterpreterBesideThenPathThenComspec) {
  const std::string root = MakeTempDir();
  const std::string prog = root + "/prog", bin = root + "/bin", empty = root + "/empty";
  for (const std::string& d : {prog, bin, empty}) ::mkdir(d.c_str(), 0755);
  WriteFile(prog + "/kxcmd", "#!/bin/sh\n", 0755);
  WriteFile(bin + "/kxcmd", "#!/bin/sh\n", 0755);
  {
    ScopedEnv path("PATH", bin.c_str());
    EXPECT_EQ(CommandInterpreterIn(prog, "/usr/bin/cmd"), prog + "/kxcmd");
    EXPECT_EQ(CommandInterpreterIn(empty, "/usr/bin/cmd"), bin + "/kxcmd");
  }
  ScopedEnv path("PATH", empty.c_str());
  EXPECT_EQ(CommandInterpreterIn(empty, "  /usr/bin/cmd "), "/usr/bin/cmd");
  EXPECT_EQ(CommandInterpreterIn(empty, ""), "");
  EXPECT_EQ(CommandInterpreterIn("", " "), "");
}

TEST(System, StartupValuesAndHeap) {
  EXPECT_GE(ProcessorCount(), 1u);
  EXPECT_GT(TotalPhysMemKB(), 0);
  EXPECT_EQ(TotalPhysMemMB(), TotalPhysMemKB() / 1024);
  EXPECT_TRUE(IsWin98Or2000Up());
  EXPECT_FALSE(ExtensionsHidden());
  EXPECT_GE(HeapAllocatedKB(), 0);
  EXPECT_GE(HeapFreeKB(), 0);
}

// ---- Launching and polling -----------------------------------------------------------

bool PollUntilEnded(TProcessInformation& pi, int& code) {
  return kx::testutil::PollUntil([&] { return ProcessHasEnded(pi, code); }, kx::testutil::kRunWaitMs);
}

TEST(Launch, EmptyRecordEndsAtOnce) {
  TProcessInformation pi;
  EXPECT_TRUE(pi.IsEmpty());
  EXPECT_TRUE(ProcessHasEnded(pi));
  EXPECT_TRUE(ProcessFinished(pi));
  EXPECT_TRUE(pi.IsEmpty());
}

TEST(Launch, PollRunningThenEnded) {
  CaptureMessages msgs;
  TProcessInformation pi;
  ASSERT_TRUE(LaunchProcess("Morlane", nullptr, "/bin/sleep", pi, kShowMinNoActive, "", "30", ChildKind::Computation));
  EXPECT_FALSE(pi.IsEmpty());
  const TProcessInformation held = pi;
  EXPECT_FALSE(ProcessHasEnded(pi));
  EXPECT_EQ(pi.hProcess, held.hProcess);
  EXPECT_EQ(pi.dwProcessId, held.dwProcessId);
  ::kill(static_cast<pid_t>(pi.dwProcessId), SIGTERM);
  int code = 0;
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_TRUE(pi.IsEmpty());
  // A copy of the record polled afterwards reads as ended too.
  TProcessInformation stale = held;
  EXPECT_TRUE(ProcessHasEnded(stale));
  EXPECT_TRUE(msgs.got.empty());
}

// A run that another session started and left working in a folder: the
// next run there waits for its end, or, when it goes on, is refused with a
// message naming it. The user's own programs in the folder do not count, nor
// do this session's. Programs left by a run whose session was killed are
// called so, with the command that ends them.
TEST(Launch, ARunOfAnotherSessionHoldsItsFolder) {
  const std::string work = MakeTempDir(), other = MakeTempDir();
  const std::string sleeper = FindProgramFile("sleep", {});
  ASSERT_FALSE(sleeper.empty());
  CaptureMessages msgs;
  EXPECT_TRUE(FolderFreeOfOtherRuns(work, 0));
  // The user's shell there, say.
  const pid_t user = testutil::StartInStranger([&] { (void)!::chdir(work.c_str()); });
  ASSERT_GT(user, 0);
  EXPECT_TRUE(FolderFreeOfOtherRuns(work, 0));
  // This session's own run is no stranger's.
  TProcessInformation own;
  ASSERT_TRUE(StartProcess(nullptr, sleeper, "300", own, kShowMinimized, work, ChildKind::Computation));
  EXPECT_TRUE(FolderFreeOfOtherRuns(work, 0));
  ASSERT_TRUE(BeginEndingProcess(own));
  EXPECT_TRUE(testutil::PollUntil([&] { return EndingProcessDone(own, false); }, testutil::kRunWaitMs));

  // A stranger's run in a folder inside this one.
  ::mkdir((work + "/sub").c_str(), 0755);
  const pid_t stranger = testutil::StartInStranger([&] {
    ChildProcess run;
    int err = 0;
    SpawnChild(ChildKind::Computation, sleeper, {sleeper, "300"}, work + "/sub", run, err);
  });
  ASSERT_GT(stranger, 0);
  std::vector<FolderHolder> held;
  kx::testutil::PollUntil([&] { return !(held = ProcessesHoldingFolder(work)).empty(); }, kx::testutil::kRunWaitMs);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].program, std::filesystem::path(sleeper).filename().string());
  EXPECT_TRUE(FolderFreeOfOtherRuns(other, 0));
  EXPECT_FALSE(FolderFreeOfOtherRuns(work, 200));
  ASSERT_EQ(msgs.got.size(), 1u);
  EXPECT_EQ(msgs.got[0].text, "A run that another session started still works in the folder\r\n" + work +
                                  ":\r\nprocess " + std::to_string(held[0].pid) + " (" + held[0].program +
                                  ")\r\nWait for it to end, or end it, and try again.");
  // Ended while the next run waits: that run goes ahead. It waits once it
  // has found the run there and pauses before it looks again.
  const pid_t waiter = static_cast<pid_t>(::gettid());
  std::thread ender([&] {
    const auto pausing = [&] {
      const long call = testutil::CallOf(::getpid(), waiter);
      return call == SYS_clock_nanosleep || call == SYS_nanosleep;
    };
    EXPECT_TRUE(testutil::PollUntil(pausing, testutil::kWaitMs));
    ::kill(stranger, SIGKILL);
  });
  EXPECT_TRUE(FolderFreeOfOtherRuns(work, testutil::kRunWaitMs));
  ender.join();
  EXPECT_EQ(msgs.got.size(), 1u);

  // A program of a run whose session was killed, left working (one that
  // put itself out of its run's reach): no session will end it, and the
  // user is told so, with the command that does and what comes next.
  const pid_t leftover = testutil::StartInStranger([&] {
    const pid_t session = ::fork();
    if (session == 0) ::_exit(0);
    (void)::waitpid(session, nullptr, 0);
    if (::fork() != 0) return;
    const std::string mark = std::string(kStartedByVariable) + "=" + std::to_string(session);
    char* const args[] = {const_cast<char*>(sleeper.c_str()), const_cast<char*>("300"), nullptr};
    char* const env[] = {const_cast<char*>(mark.c_str()), nullptr};
    if (::chdir(work.c_str()) == 0) ::execve(sleeper.c_str(), args, env);
    ::_exit(127);
  });
  ASSERT_GT(leftover, 0);
  kx::testutil::PollUntil([&] { return !(held = ProcessesHoldingFolder(work)).empty(); }, kx::testutil::kRunWaitMs);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(held[0].runEnded);
  EXPECT_FALSE(FolderFreeOfOtherRuns(work, 0));
  ASSERT_EQ(msgs.got.size(), 2u);
  const std::string pid = std::to_string(held[0].pid);
  EXPECT_EQ(msgs.got[1].text, "A run that was ended (its session killed) before it finished left programs working in "
                              "the folder\r\n" + work + ":\r\nprocess " + pid + " (" + held[0].program +
                                  ")\r\nNothing else will end them. End them with: kill " + pid +
                                  "\r\nthen try again: the next Solve settles what that run left half written and "
                                  "deletes the files it made.");
  // The command as printed frees the folder.
  EXPECT_EQ(::kill(held[0].pid, SIGTERM), 0);
  EXPECT_TRUE(FolderFreeOfOtherRuns(work, testutil::kRunWaitMs));
  ::kill(leftover, SIGKILL);
  ::kill(user, SIGKILL);
  for (const FolderHolder& h : ProcessesHoldingFolder(work)) ::kill(h.pid, SIGKILL);
}

TEST(Launch, ArgumentsFollowTheQuotingRules) {
  TProcessInformation pi;
  int code = -1;
  ASSERT_TRUE(StartProcess(nullptr, "TEST.EXE", "\"a b\" = \"a b\"", pi, kShowMinimized, "", ChildKind::Computation));
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(StartProcess(nullptr, "test", "\"a b\" = a", pi, kShowMinimized, "", ChildKind::Computation));
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_EQ(code, 1);
  // A shell would expand these; here they arrive as written.
  ASSERT_TRUE(StartProcess(nullptr, "test", "\"$HOME;x\" = \"$HOME;x\"", pi, kShowMinimized, "", ChildKind::Computation));
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_EQ(code, 0);
}

TEST(Launch, ProgramUnderAFolderWithABlankAndStartFolder) {
  const std::string dir = MakeTempDir();
  const std::string progDir = dir + "/My Programs";
  ::mkdir(progDir.c_str(), 0755);
  ASSERT_EQ(CopyOneFile("/usr/bin/touch", progDir + "/Toucher"), 0);
  ::chmod((progDir + "/Toucher").c_str(), 0755);
  const std::string work = dir + "/work dir";
  ::mkdir(work.c_str(), 0755);
  TProcessInformation pi;
  int code = -1;
  ASSERT_TRUE(LaunchProcess("", nullptr, progDir + "/toucher.exe", pi, kShowNormal, work, "\"made here\"", ChildKind::Computation));
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Exists(work + "/made here"));
  // Already quoted: not quoted twice.
  ASSERT_TRUE(StartProcess(nullptr, "\"" + progDir + "/Toucher\"", "second", pi, kShowNormal, work, ChildKind::Computation));
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_TRUE(Exists(work + "/second"));
}

TEST(Launch, PackageFolderBeforePath) {
  const std::string zk = MakeTempDir();
  ASSERT_EQ(CopyOneFile("/usr/bin/false", zk + "/true"), 0);  // a "true" that fails
  ::chmod((zk + "/true").c_str(), 0755);
  ScopedEnv z("ZKDIR", zk.c_str());
  TProcessInformation pi;
  int code = -1;
  ASSERT_TRUE(StartProcess(nullptr, "TRUE.EXE", "", pi, kShowNormal, "", ChildKind::Computation));
  ASSERT_TRUE(PollUntilEnded(pi, code));
  EXPECT_EQ(code, 1);
}

TEST(Launch, FailuresAndMessages) {
  CaptureMessages msgs;
  TProcessInformation pi;
  EXPECT_FALSE(LaunchProcess("", nullptr, "/no/such/dir/prog.exe", pi, kShowNormal, "/tmp", "", ChildKind::Computation));
  EXPECT_TRUE(pi.IsEmpty());
  ASSERT_EQ(msgs.got.size(), 1u);
  EXPECT_EQ(msgs.got[0].kind, MsgKind::Error);
  EXPECT_EQ(msgs.got[0].text, "Program not found: /no/such/dir/prog.exe");
  EXPECT_FALSE(StartProcess(nullptr, "/no/such/prog", "", pi, kShowNormal, "", ChildKind::Computation));
  EXPECT_FALSE(StartProcess(nullptr, "", "", pi, kShowNormal, "", ChildKind::Computation));
  EXPECT_EQ(msgs.got.size(), 1u);
  EXPECT_TRUE(pi.IsEmpty());

  // Each way a start fails, told in one box that names what could not be
  // used and why; StartProcess gives the same words and shows nothing.
  const std::string dir = MakeTempDir();
  const std::string notes = dir + "/notes.txt", script = dir + "/noshebang";
  kx::testutil::WriteAll(notes, "not a program\n");
  kx::testutil::WriteAll(script, "echo hi\n");
  ::chmod(script.c_str(), 0755);
  const std::string lost = kx::testutil::WriteAll(dir + "/lost.sh", "#!/no/such/interpreter\necho hi\n");
  ::chmod(lost.c_str(), 0755);
  ::mkdir((dir + "/sub").c_str(), 0755);
  ScopedEnv zk("ZKDIR", dir.c_str());
  struct Case {
    std::string program, folder, errorFile, why;
  } cases[] = {
      {notes, "", "",
       "Program not executable: " + notes + " has no permission to run (chmod +x it, or name its interpreter first: sh " +
           notes + ")"},
      {dir + "/sub", "", "", "Program not executable: " + dir + "/sub is a folder"},
      {"no-such-program-kx", "", "", "Program not found: no-such-program-kx (looked for in " + dir + " and along PATH)"},
      {script, "", "", "Program could not be started: " + script +
                           " (it is neither a program nor a script whose first line names its interpreter (#!))"},
      {lost, "", "", "Program could not be started: " + lost +
                         " (the interpreter its first line names, /no/such/interpreter, is not there)"},
      {"/bin/true", "/no/such/start/folder", "", "Start folder not found: /no/such/start/folder"},
      {"/bin/true", "", dir + "/none/x.err", "Cannot create file " + dir + "/none/x.err: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::size_t before = msgs.got.size();
    std::string why;
    EXPECT_FALSE(StartProcess(nullptr, c.program, "", pi, kShowNormal, c.folder, ChildKind::Window, c.errorFile, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(msgs.got.size(), before);
    EXPECT_FALSE(LaunchProcess("", nullptr, c.program, pi, kShowNormal, c.folder, "", ChildKind::Window, c.errorFile));
    ASSERT_EQ(msgs.got.size(), before + 1);
    EXPECT_EQ(msgs.got.back().text, c.why);
    EXPECT_TRUE(pi.IsEmpty());
  }

  EXPECT_EQ(LaunchTitle("Morlane", "/usr/bin/cmd.exe"), "Morlane: cmd.exe");
  EXPECT_EQ(LaunchTitle("", "/usr/bin/cmd.exe"), "");
  std::string text;
  SystemErrorText(0, text);
  EXPECT_EQ(text, "errcode=0");
  SystemErrorText(ENOENT, text);
  EXPECT_EQ(text, "No such file or directory");
}

TEST(Launch, MissingProgramUnderAFolderIsNotSearchedElsewhere) {
  // "<folder>/true.exe" missing must fail, not start the "true" along PATH.
  CaptureMessages msgs;
  const std::string dir = MakeTempDir();
  TProcessInformation pi;
  EXPECT_FALSE(StartProcess(nullptr, dir + "/TRUE.EXE", "", pi, kShowNormal, "", ChildKind::Computation));
  EXPECT_FALSE(LaunchProcess("", nullptr, dir + "/true", pi, kShowNormal, "", "", ChildKind::Computation));
  EXPECT_TRUE(pi.IsEmpty());
  EXPECT_EQ(msgs.got.size(), 1u);
}

TEST(Launch, ReleasedProcessIsReaped) {
  TProcessInformation pi;
  ASSERT_TRUE(StartProcess(nullptr, "/bin/sleep", "0.1", pi, kShowNormal, "", ChildKind::Computation));
  const pid_t pid = static_cast<pid_t>(pi.dwProcessId);
  ReleaseProcess(pi);
  EXPECT_TRUE(pi.IsEmpty());
  EXPECT_TRUE(kx::testutil::PollUntil([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; },
                                      kx::testutil::kRunWaitMs));
}

}  // namespace

}  // namespace KX_TEST_FILE
