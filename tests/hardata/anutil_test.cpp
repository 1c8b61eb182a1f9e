/*
 * Exercises helpers for paths, number text, report files, deletion and copying, with literal
 * inputs and with files laid out in scratch folders. Several output arguments are loaded
 * beforehand with values no case expects, so a helper that leaves one unwritten is noticed. Two
 * hooks stand in for the outside world: a message sink collects the messages raised, and a
 * replaced sleep records the retry pauses instead of waiting them out. The sleep hook is set by a
 * plain call, not by a scoped object, so its test has to put it back.
 */
#include "hardata/anutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundations/msgsink.h"
#include "hardata/tempdirchk.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace fs = std::filesystem;

namespace {

using testutil::ReadAll;
using testutil::TempFolder;
using testutil::WriteAll;

TEST(AnalysisUtil, PathsAreJoinedAndResolved) {
  // Slashes on both sides of the joint shrink to a single one.
  EXPECT_EQ(CombinePath("/work//", "//x.har"), "/work/x.har");
  EXPECT_EQ(ResolvePathIn("/work", "./out/x.har"), "/work/out/x.har");
  EXPECT_EQ(ResolvePathIn("/work", "../data/x.har"), "/data/x.har");
  EXPECT_EQ(ResolvePathIn("/work", "/data/x.har"), "/data/x.har");
  EXPECT_EQ(ResolvePathIn("/work", "x.har"), "/work/x.har");
  std::string report;
  TempCheckReportName("/tmp/zk/", report);
  EXPECT_EQ(report, "/tmp/zk/tdcheck.rpt");
  // It is a forward slash that goes here, whatever the name says.
  EXPECT_EQ(DropTrailingBackslash("/a/b/"), "/a/b");
  EXPECT_EQ(FileDirOf("/a/b/c.har"), "/a/b");
}

TEST(AnalysisUtil, UnusualCharactersInFolderNames) {
  struct Case {
    // Letters, digits, slash, colon, blank, underscore, hyphen and tilde pass; a plus, a dot, a
    // tab, a backslash or a byte above 127 makes the name unusual.
    std::string path;
    bool unusual;
  } cases[] = {{"/home/ilse/my temp", false}, {"/tmp/ZK_TEMP-2~", false}, {"x:/y", false},
               {"/tmp/a+b", true},            {"/tmp/caf\xE9", true},     {"/tmp/a.b", true},
               {"/tmp/tab\t", true},          {"C:\\TEMP", true}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a call that never writes it fails.
    bool unusual = !c.unusual;
    HasUnusualChars(c.path, unusual);
    EXPECT_EQ(unusual, c.unusual) << c.path;
  }
}

TEST(AnalysisUtil, TextToSingleLikeTheRunTime) {
  struct Case {
    const char* text;
    // Zero means success, otherwise the 1-based position where reading stopped: "12x" gives 3 for
    // the x. Text that ends too early points one past its end, so "1e" gives 3 and an empty text
    // gives 1.
    int code;
    float value;
  } cases[] = {{"e5", 1, 0},        {"1.5e3", 0, 1500}, {"", 1, 0},      {" 1", 1, 0},
               {"-.5", 0, -0.5f},   {"+2", 0, 2},       {"12x", 3, 0},   {".", 2, 0},
               {"1e", 3, 0},        {"1.25E-2", 0, 0.0125f}, {"7 ", 2, 0}};
  for (const Case& c : cases) {
    float v = -99;
    int code = -1;
    PCharToSingle(c.text, v, code);
    EXPECT_EQ(code, c.code) << c.text;
    if (c.code == 0) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  // Exponents of any length keep their size: beyond the singles an infinity
  // (the callers refuse it), below them zero; never a wrapped exponent.
  const struct {
    // 4294967297 is 2^32 + 1, so an exponent cut to 32 bits would turn "1e4294967297" into 10. In
    // the same way -4294967290 would wrap to 6 and make "123456e-4294967290" large instead of
    // zero.
    const char* text;
    double value;
  } far[] = {{"1e4294967297", HUGE_VAL},      {"5e4294967297", HUGE_VAL},   {"-1E+99999999999", -HUGE_VAL},
             {"1e-4294967297", 0},            {"0e4294967297", 0},          {"1e39", HUGE_VAL},
             {"0.0000000001e4294967297", HUGE_VAL}, {"123456e-4294967290", 0}, {"3.4e38", 3.4e38}};
  for (const auto& f : far) {
    float got = -99;
    int c = -1;
    PCharToSingle(f.text, got, c);
    EXPECT_EQ(c, 0) << f.text;
    EXPECT_EQ(got, static_cast<float>(f.value)) << f.text;
  }
  int code = 0;
  float v = 0;
  PCharToSingle(nullptr, v, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(SingleMin(1.5f, -2), -2);
  EXPECT_EQ(SingleMax(1.5f, -2), 1.5f);
  // The literal is split after \x7f because the c that follows is a hex digit and would join the
  // escape. Tab, DEL and CR each become one blank, while bytes above 127 stay.
  EXPECT_EQ(CleanLine(std::string("a\tb\x7f" "c\xE9 ~!\xFF\r", 11)), "a b c\xE9 ~!\xFF ");
}

TEST(AnalysisUtil, ReportFilesOfConsolePrograms) {
  TempFolder dir("rpt");
  // The status counts only under [Result] and only in lower case; the CR before each line end must
  // not become part of the value.
  const std::string ok = WriteAll(dir.File("ok.rpt"), "[Result]\r\nStatus = ok\r\nOriginal file name = /w/a.sl4\r\n");
  const std::string upper = WriteAll(dir.File("upper.rpt"), "[Result]\nStatus = OK\n");
  const std::string none = WriteAll(dir.File("none.rpt"), "[Other]\nStatus = ok\n");
  EXPECT_TRUE(ReportStatusOk(ok));
  EXPECT_FALSE(ReportStatusOk(upper));
  EXPECT_FALSE(ReportStatusOk(none));
  EXPECT_FALSE(ReportStatusOk(dir.File("missing.rpt")));
  EXPECT_EQ(ReportOriginalName(ok), "/w/a.sl4");
  EXPECT_EQ(ReportOriginalName(upper), "");
  EXPECT_EQ(ReportOriginalName(dir.File("missing.rpt")), "");
}

TEST(AnalysisUtil, DeleteMatchingFilesTouchesOnlyPlainMatchingFiles) {
  TempFolder dir("del");
  WriteAll(dir.File("a.tmp"), "x");
  WriteAll(dir.File("B.TMP"), "x");
  WriteAll(dir.File("keep.txt"), "x");
  fs::create_directory(dir.File("sub.tmp"));
  TempFolder other("other");
  WriteAll(other.File("t.txt"), "x");
  // The link's own name matches the pattern, so both the link and the file it points to are at
  // stake in the delete below.
  fs::create_symlink(other.File("t.txt"), dir.File("link.tmp"));
  EXPECT_TRUE(HasMatchingFile(dir.Path(), "*.TMP"));
  DeleteMatchingFiles(dir.Path(), "*.tmp");
  EXPECT_FALSE(fs::exists(dir.File("a.tmp")));
  EXPECT_FALSE(fs::exists(dir.File("B.TMP")));
  EXPECT_TRUE(fs::exists(dir.File("keep.txt")));
  EXPECT_TRUE(fs::is_directory(dir.File("sub.tmp")));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.tmp")));
  EXPECT_TRUE(fs::exists(other.File("t.txt")));
  // The folder and the link are still there under matching names, so this also shows that only
  // plain files count as a match.
  EXPECT_FALSE(HasMatchingFile(dir.Path(), "*.tmp"));
}

TEST(AnalysisUtil, ErasingAndDeletingWithRetries) {
  TempFolder dir("erase");
  EXPECT_FALSE(TryEraseFile(dir.File("missing")));
  EXPECT_TRUE(TryEraseFile(WriteAll(dir.File("f"), "x")));
  EXPECT_FALSE(fs::exists(dir.File("f")));
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink([&](const MsgRequest& r) { msgs.push_back(r); });
  // A missing file counts as deleted here, whereas TryEraseFile above reports false for one.
  EXPECT_TRUE(DeleteFileRetrying(dir.File("missing")));
  EXPECT_TRUE(msgs.empty());
  // A file nobody may delete, not even root.
  const std::string f = "/proc/self/status";
  EXPECT_FALSE(DeleteFileRetrying(f));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "Could not delete file " + f);
}

TEST(AnalysisUtil, CheckedCopyKeepsTheOldTargetWhenTheCopyFails) {
  TempFolder dir("copy");
  std::vector<int> pauses;
  SetCopyRetrySleep([&](int ms) { pauses.push_back(ms); });
  std::string err;
  EXPECT_FALSE(CopyFileChecked(dir.File("none"), dir.File("t"), true, err));
  EXPECT_EQ(err, "Source file " + dir.File("none") + " does not exist");

  const std::string src = WriteAll(dir.File("src.har"), "new data");
  ::truncate(src.c_str(), 8);
  // A time far in the past: the target can only show the same age later if the copy carried it
  // over, not because both were just written.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, src.c_str(), old, 0);
  const std::string target = WriteAll(dir.File("t.har"), "old");
  ::chmod(src.c_str(), 0644);
  ::chmod(target.c_str(), 0600);
  ASSERT_TRUE(CopyFileChecked(src, target, true, err)) << err;
  EXPECT_EQ(ReadAll(target), "new data");
  // The file copied over keeps its own mode: a private file stays private.
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(HasFileAge(target, FileAgeOrZero(src)));
  EXPECT_TRUE(pauses.empty());
  EXPECT_TRUE(CopyFileOver(src, dir.File("t2.har")));

  // A source that fails while it is read: the old target stays whole.
  const std::string kept = WriteAll(dir.File("kept.har"), "old");
  // This file opens, but reading from its start fails, since address zero is not mapped.
  EXPECT_FALSE(CopyFileChecked("/proc/self/mem", kept, false, err));
  EXPECT_EQ(ReadAll(kept), "old");
  EXPECT_FALSE(err.empty());
  // Nine pauses, each three times the one before, 98410 ms in all, which is why the sleep is
  // replaced. The list was still empty above, so a missing source is not retried.
  EXPECT_EQ(pauses, (std::vector<int>{10, 30, 90, 270, 810, 2430, 7290, 21870, 65610}));
  for (const auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().rfind(".kxcopy", 0), std::string::npos);  // no copy left over
  EXPECT_FALSE(CopyFileChecked(src, dir.File("nofolder/t.har"), false, err));
  EXPECT_EQ(err, "Dest not created");
  // The hook refers to the local list of pauses and must not outlive it.
  SetCopyRetrySleep(nullptr);
}

TEST(AnalysisUtil, PickWriteableDirTakesTheStoredFolderOrMakesTheFallback) {
  TempFolder dir("pick");
  std::string result = "x";
  PickWriteableDir(dir.Path(), dir.File("fb"), result);
  EXPECT_EQ(result, dir.Path());
  // Here the result is emptied and the fallback is not taken, unlike the missing folder below.
  PickWriteableDir("/ab", dir.File("fb"), result);
  EXPECT_EQ(result, "");
  PickWriteableDir(dir.File("gone"), dir.File("fb/deeper"), result);
  EXPECT_EQ(result, dir.File("fb/deeper"));
  EXPECT_TRUE(fs::is_directory(result));
}

}  // namespace

}  // namespace KX_TEST_FILE
