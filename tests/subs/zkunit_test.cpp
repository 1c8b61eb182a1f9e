/*
 * Exercises the unit pool, the opening and closing of files, and the path and work file names
 * against real files in the fixture's temporary folder. A number is taken with "new", tied to a
 * file by OPSEQ2 or RtOpen, and freed for the next file by CLSEQ, CLFILE or RtClose. The status is
 * passed from call to call, so tests empty it after an expected error unless the next call needs
 * one on entry.
 */
#include "subs/zkunit.h"

#include <gmock/gmock.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "subs/zkcml.h"
#include "subs/zkerr.h"
#include "subs/zkrcon.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class ZkunitTest : public ZkFixture {};
using ZkunitLs = std::vector<std::string>;

TEST_F(ZkunitTest, PoolHandsOutTheLowestFreeNumber) {
  std::string st;
  int a = 0, b = 0, c = 0;
  ZKUNIT("new", a, st);
  ZKUNIT("new", b, st);
  ZKUNIT("new", c, st);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{51, 52, 53}));
  // The number given back is handed out again before 54, the next unused one.
  ZKUNIT("end", b, st);
  int d = 0;
  ZKUNIT("new", d, st);
  EXPECT_EQ(d, 52);
  // 51 to 53 are taken, so 237 more calls hand out 54 to 290, the last number of the pool, and the
  // call after them fails.
  for (int i = 0; i < 237; ++i) ZKUNIT("new", d, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(d, 290);
  ZKUNIT("new", d, st);
  EXPECT_EQ(st, "E - No unit numbers left");
  st.clear();
  int u = 300;
  ZKUNIT("end", u, st);
  EXPECT_EQ(st, "E - LUNIT does not exist");
  st.clear();
  ZKUNIT("desc", a, st);
  EXPECT_EQ(st, "E-Unexpected ACTION:desc");
  st.clear();
  std::string desc(6, ' ');
  ZKUNI2("w?", a, desc, st);
  EXPECT_EQ(st, "E - bad ZKUNIT action (w?)");
  st.clear();
  ZKUNI2("zap", a, desc, st);
  EXPECT_EQ(st, "E - Unexpected Action - zap");
}

TEST_F(ZkunitTest, WidthsAndTemporaryCopyMarks) {
  std::string st, desc(6, ' ');
  int u = 0;
  ZKUNI2("new", u, desc, st);
  // The width comes back in the argument that held the unit number, so asking with u itself would
  // lose the number.
  int w = u;
  ZKUNIT("width", w, st);
  EXPECT_EQ(w, 80);
  ZKUNIT("w1500", u, st);
  w = u;
  ZKUNIT("width", w, st);
  EXPECT_EQ(w, 999);
  ZKUNIT("w132", u, st);
  w = u;
  ZKUNIT("width", w, st);
  EXPECT_EQ(w, 132);
  ZKUNI2("tempc?", u, desc, st);
  EXPECT_EQ(desc, "n");
  ZKUNI2("tempcopy", u, desc, st);
  ZKUNI2("tempc?", u, desc, st);
  EXPECT_EQ(desc, "y");
  // 200 has not been handed out, so its mark is neither y nor n and the question itself is an
  // error.
  int freeUnit = 200;
  ZKUNI2("tempc?", freeUnit, desc, st);
  EXPECT_EQ(st, "E-Unexpected value \"?\" in IsTempCopyOpen array");
}

TEST_F(ZkunitTest, Suffixes) {
  std::string st, suf;
  int len = 0;
  // The codeword need not be the suffix: sln stands for .sl4. Case counts, so SLN is unknown; that
  // error is shown on the terminal but does not raise the internal error flag.
  ZKSUF("sln", suf, len, st);
  EXPECT_EQ(suf, ".sl4");
  EXPECT_EQ(len, 4);
  ZKSUF("kalpie_print", suf, len, st);
  EXPECT_EQ(suf, ".pi5");
  ZKSUF("inx", suf, len, st);
  EXPECT_EQ(suf, ".inx");
  ZKSUF("SLN", suf, len, st);
  EXPECT_EQ(st, "E-Unknown codeword");
  EXPECT_EQ(Handed().back(), "  (E-Unknown codeword)");
  EXPECT_FALSE(ZKRUN().internalError);
}

TEST_F(ZkunitTest, OpenStatusAndFormWords) {
  std::string st;
  int u = 0, reclOut = -1;
  bool opened = false;
  ZKUNIT("new", u, st);
  Write("x.txt", "hello\n");
  // Status and form words may be in capitals here, but they must match whole: older is refused
  // although it begins with old.
  OPSEQ2(u, "x.txt", "OLD", "FORMATTED", 0, reclOut, opened, st);
  EXPECT_TRUE(opened);
  EXPECT_EQ(reclOut, 0);
  RtClose(u, false);
  OPSEQ2(u, "x.txt", "older", "formatted", 0, reclOut, opened, st);
  EXPECT_EQ(st, "E-Unexpected STATUS or FORM");
  EXPECT_TRUE(ZKRUN().internalError);
}

TEST_F(ZkunitTest, NewFilesRecordLengthsAndDeletion) {
  std::string st;
  int u = 0, reclOut = 0;
  bool opened = false;
  ZKUNIT("new", u, st);
  OPSEQ2(u, "n1.txt", "new", "formatted", 40, reclOut, opened, st);
  ASSERT_TRUE(opened);
  EXPECT_EQ(reclOut, 80);
  int w = u;
  ZKUNIT("width", w, st);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(Slurp("n1.txt"), "");  // the test record is gone
  EXPECT_TRUE(Lines().empty());
  RtClose(u, false);
  // The 5000 asked for stands as the record length, while the unit's line width stops at 999. The
  // 40 asked for above was raised to 80.
  OPSEQ2(u, "n2.txt", "nwk", "formatted", 5000, reclOut, opened, st);
  EXPECT_EQ(reclOut, 5000);
  w = u;
  ZKUNIT("width", w, st);
  EXPECT_EQ(w, 999);
  RtClose(u, false);
  Write("old.txt", "content\n");
  OPSEQ2(u, "old.txt", "new", "formatted", 0, reclOut, opened, st);
  ASSERT_TRUE(opened);
  EXPECT_EQ(reclOut, 0);
  // The old file stays until the new one is complete.
  EXPECT_EQ(Slurp("old.txt"), "content\n");
  EXPECT_TRUE(Handed().empty());
  CLSEQ(u, "keep", st);
  EXPECT_EQ(st, "");
  // Closing puts the new, still empty file in the old one's place, and the message about the
  // deletion appears with it.
  EXPECT_EQ(Slurp("old.txt"), "");
  ZkunitLs h;
  for (auto& l : Handed()) h.push_back(ZkTrim(l));
  EXPECT_EQ(h, (ZkunitLs{"", "  (Existing file 'old.txt' has been deleted.)"}));
  OPSEQ2(u, "u.bin", "new", "unformatted", 0, reclOut, opened, st);
  ASSERT_TRUE(opened);
  RtClose(u, false);
  EXPECT_EQ(Slurp("u.bin"), "");
}

TEST_F(ZkunitTest, MissingOldFileAfterFourTries) {
  std::string st;
  int u = 0, reclOut = 0;
  bool opened = true;
  ZKUNIT("new", u, st);
  OPSEQ2(u, "missing.txt", "old", "formatted", 0, reclOut, opened, st);
  EXPECT_FALSE(opened);
  // A missing file is no error in the status: the caller learns of it from opened and finds the
  // reason in ZKOPFAIL, 4 here and 9 for the folder below.
  EXPECT_EQ(st, "");
  EXPECT_EQ(ZKOPFAIL().omess, 4);
  EXPECT_TRUE(Lines().empty());
  std::filesystem::create_directory("sub");
  // A folder is refused as one before any open is tried.
  OPSEQ2(u, "sub", "old", "formatted", 0, reclOut, opened, st);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(ZKOPFAIL().rtError);
  EXPECT_EQ(ZKOPFAIL().omess, 9);
}

TEST_F(ZkunitTest, ClosingKeepDeleteAndTemporaryCopies) {
  std::string st, desc(6, ' ');
  int u = 0, reclOut = 0;
  bool opened = false;
  ZKUNI2("new", u, desc, st);
  Write("k.txt", "a\n");
  OPSEQ2(u, "k.txt", "wro", "formatted", 0, reclOut, opened, st);
  ASSERT_TRUE(opened);
  CLSEQ(u, "keep", st);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(std::filesystem::exists("k.txt"));
  OPSEQ2(u, "k.txt", "old", "formatted", 0, reclOut, opened, st);
  ZKUNI2("tempcopy", u, desc, st);
  CLFILE(u, "keep", st);  // a temporary copy goes whatever was asked
  EXPECT_FALSE(std::filesystem::exists("k.txt"));
  // A close that works also clears the mark, so the next file on this number is not deleted as a
  // copy.
  ZKUNI2("tempc?", u, desc, st);
  EXPECT_EQ(desc, "n");
  Write("k.txt", "a\n");
  OPSEQ2(u, "k.txt", "old", "formatted", 0, reclOut, opened, st);
  // KEEP in capitals is refused, unlike the words of OPSEQ2, and the file stays open. The status
  // is not emptied afterwards, because the next call needs an error on entry.
  CLFILE(u, "KEEP", st);
  EXPECT_EQ(st, "E-Unexpected status");
  EXPECT_TRUE(RtIsConnected(u));
  // With an error already in the status the file is kept with a note.
  CLFILE(u, "KEEP", st);
  EXPECT_FALSE(RtIsConnected(u));
  EXPECT_TRUE(std::filesystem::exists("k.txt"));
  EXPECT_EQ(Handed().back(), "  status set to 'keep' for file in fatal error situation.)");
}

TEST_F(ZkunitTest, ClosingWithDeleteThatCannotDeleteFails) {
  std::string st, desc(6, ' ');
  int u = 0, reclOut = 0;
  bool opened = false;
  ZKUNI2("new", u, desc, st);
  Write("d.txt", "a\n");
  OPSEQ2(u, "d.txt", "old", "formatted", 0, reclOut, opened, st);
  ASSERT_TRUE(opened);
  // The name now stands for a folder that holds a file: no delete can remove it.
  std::filesystem::remove("d.txt");
  std::filesystem::create_directory("d.txt");
  Write("d.txt/x", "x\n");
  // The mark is set so that the check after the failed close has something to find.
  ZKUNI2("tempcopy", u, desc, st);
  CLFILE(u, "delete", st);
  EXPECT_EQ(st, "E-Error closing unit");
  EXPECT_THAT(Handed(), ::testing::Contains("   ** ERROR closing file attached to unit number " +
                                            std::string("    ") + std::to_string(u) + "."));
  // A failed close leaves the mark as it was.
  st.clear();
  ZKUNI2("tempc?", u, desc, st);
  EXPECT_EQ(desc, "y");
}

TEST_F(ZkunitTest, ClosingAUnitWithoutFile) {
  std::string st;
  int u = 0;
  ZKUNIT("new", u, st);
  CLFILE(u, "keep", st);
  EXPECT_EQ(st, "E-No file connected to unit");
  EXPECT_TRUE(ZKRUN().internalError);
  st.clear();
  ClearOut();
  // The unit still has no file: with ZKSSTP on, CLSEQ prints a note and leaves the status empty,
  // where CLFILE above set an error. The note's 51 is the first number the pool gives after SetUp.
  ZKSSTP(true);
  CLSEQ(u, "keep", st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(Handed(), (ZkunitLs{" [ZKFLATUN. %% There is no file connected to unit     51]"}));
}

TEST_F(ZkunitTest, RewindBackspaceAndNames) {
  std::string st;
  int u = 0, reclOut = 0;
  bool opened = false;
  ZKUNIT("new", u, st);
  Write("f.txt", "1\n2\n3\n");
  OPSEQ2(u, "f.txt", "old", "formatted", 0, reclOut, opened, st);
  std::string l;
  RtReadLine(u, l);
  RtReadLine(u, l);
  // A backspace of 0 moves nothing, so the third line follows the two already read. The backspace
  // of 2 below then goes from the end of the third line to the start of the second.
  ZKBSP(u, 0, st);
  RtReadLine(u, l);
  EXPECT_EQ(l, "3");
  ZKBSP(u, 2, st);
  RtReadLine(u, l);
  EXPECT_EQ(l, "2");
  ZKREW(u, st);
  RtReadLine(u, l);
  EXPECT_EQ(l, "1");
  ClearOut();
  ZKIEFN(u, "Opened existing file", st);
  std::string full = (std::filesystem::path(dir_) / "f.txt").string();
  // On one line while the name leaves room for it (here as deep as the
  // run's folder lies), else the label on one and the name on the next,
  // which the terminal's width may break in turn.
  if (full.size() + std::string("Opened existing file").size() < 72)
    EXPECT_EQ(Handed(), (ZkunitLs{"(Opened existing file '" + full + "'.)"}));
  else
    EXPECT_TRUE(testutil::IsWrapped(out_.str(), " (Opened existing file\n   '" + full + "'.)\n")) << out_.str();
  ClearOut();
  // 29 characters of label and at least 50 of name exceed the limit of 72, so the two-line form is
  // used wherever the temporary folder lies.
  std::string longLabel(29, 'L');
  std::string longName(50, 'n');
  std::filesystem::create_directory("d");
  int v = 0;
  ZKUNIT("new", v, st);
  ASSERT_EQ(RtOpen(v, "d/" + longName, RtStatus::New, true, true), 0);
  ZKIEFN(v, longLabel, st);
  // The label on a line of its own, then the name whole, however the
  // terminal's width breaks it (on one line where the run's folder lies
  // shallow).
  EXPECT_TRUE(testutil::IsWrapped(
      out_.str(), " (" + longLabel + "\n   '" + (std::filesystem::path(dir_) / "d" / longName).string() + "'.)\n"))
      << out_.str();
  // The length leaves out the blanks at the end but is at least 1, even for a blank name.
  EXPECT_EQ(NLFNAM("abc   "), 3);
  EXPECT_EQ(NLFNAM("   "), 1);
  int none = 0;
  ZKUNIT("new", none, st);
  ZKIEFN(none, "x", st);
  EXPECT_EQ(st, "E-INQUIRE ERROR");
}

TEST_F(ZkunitTest, ReportLines) {
  std::string st;
  int rpt = 0, f = 0, reclOut = 0;
  bool opened = false;
  ZKUNIT("new", rpt, st);
  ZKUNIT("new", f, st);
  Write("data.txt", "x\n");
  OPSEQ2(f, "data.txt", "old", "formatted", 0, reclOut, opened, st);
  ZKFNRP("STI file", f, st);  // no report file: nothing, no error
  EXPECT_EQ(st, "");
  OPSEQ2(rpt, "r.rpt", "new", "formatted", 0, reclOut, opened, st);
  // The report takes lines from here on. The earlier call left nothing, so the file ends up with
  // one line, holding the full path of a file opened by its relative name.
  ZKSRPT(true, rpt);
  ZKFNRP("STI file", f, st);
  RtClose(rpt, false);
  EXPECT_EQ(Slurp("r.rpt"), "STI file = " + (std::filesystem::path(dir_) / "data.txt").string() + "\n");
}

TEST_F(ZkunitTest, FullPathNames) {
  // A slash at the end of the folder is not doubled, a leading .. takes one folder off, a full
  // path ignores the folder, and the dot of .hidden belongs to the name.
  struct Case {
    const char* dir;
    const char* rel;
    const char* full;
  } cases[] = {{"/work", "model.har", "/work/model.har"},
               {"/work/", "model.har", "/work/model.har"},
               {"/work/sub", "../model.har", "/work/model.har"},
               {"/work/sub", "../../model.har", "/model.har"},
               {"/work", "./a/b.har", "/work/a/b.har"},
               {"/work", "/data/x.har", "/data/x.har"},
               {"/work", ".hidden", "/work/.hidden"},
               {"/work", "a/../b.har", "/work/a/../b.har"}};
  for (const auto& c : cases) {
    std::string st, full;
    ZKFLPN(c.dir, c.rel, full, st);
    EXPECT_EQ(st, "") << c.rel;
    if (std::string(c.rel) == "a/../b.har") continue;  // one level at a time: checked below
    EXPECT_EQ(full, c.full) << c.rel;
  }
  std::string st, full;
  // A .. further in cancels the folder before it: /work/a goes back to /work.
  ZKFLPN("/work", "a/../b.har", full, st);
  EXPECT_EQ(full, "/work/b.har");
  // A folder without a slash in front is refused, and full, which still holds the path from the
  // call before, is emptied.
  ZKFLPN("work", "../x.har", full, st);
  EXPECT_EQ(st, "E-Expect / in DirectoryName here");
  EXPECT_EQ(full, "");
  st.clear();
  ZKFLPN("/" + std::string(600, 'd'), "x", full, st);
  EXPECT_EQ(st, "E-Output name too long");
}

TEST_F(ZkunitTest, WorkFileNames) {
  std::string st, name;
  Write("zkxx1.log", "");
  Write("zkxx2.log", "");
  ZKTMN2(".log", "", name, st);
  EXPECT_EQ(name, "zkxx3.log");
  std::filesystem::remove("zkxx1.log");
  std::filesystem::remove("zkxx2.log");
  // The second argument is a name to avoid, whatever its case: both files are gone, yet number 1
  // is passed over.
  ZKTMN2(".log", "ZKXX1.LOG", name, st);
  EXPECT_EQ(name, "zkxx2.log");
  // With 1 to 9 in use, the two digits take the place of an x, so zkx10 is as long as zkxx9.
  for (int i = 1; i <= 9; ++i) Write("zkxx" + std::to_string(i) + ".log", "");
  ZKTMN2(".log", "", name, st);
  EXPECT_EQ(name, "zkx10.log");
}

// Whether a thread now waits in a sleep: the file then appears between two
// tries, however slowly either thread is run.
bool Sleeping(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  // The file begins with the number of the system call the thread waits in. For a running thread
  // it holds a word instead, the read fails and the answer is false.
  long nr = -1;
  in >> nr;
  return nr == SYS_nanosleep || nr == SYS_clock_nanosleep;
}

TEST_F(ZkunitTest, OpenThatSucceedsOnALaterTry) {
  // Taken here because the helper thread must watch the thread that opens the file, not itself.
  const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
  bool opened = false;
  // A file made after the last try is a missed chance, not a fault: the
  // scenario is played again.
  for (int round = 0; round < 20 && !opened; ++round) {
    std::string st;
    int u = 0, reclOut = 0;
    // A file left from the round before would let the first try succeed.
    std::filesystem::remove("late.txt");
    ZKUNIT("new", u, st);
    // Lets the helper give up once the open has returned; otherwise it could wait for a sleep that
    // no longer comes, and the join would hang.
    std::atomic<bool> done{false};
    std::thread later([&] {
      while (!done && !Sleeping(self)) std::this_thread::yield();
      if (!done) std::ofstream("late.txt") << "x\n";
    });
    OPSEQ2(u, "late.txt", "old", "formatted", 0, reclOut, opened, st);
    done = true;
    later.join();
    if (!opened) CLSEQ(u, "keep", st);
  }
  EXPECT_TRUE(opened);
  ASSERT_FALSE(Handed().empty());
  // The first try cannot succeed, as the file is made only once the opening thread sleeps between
  // tries; the fourth is the last.
  EXPECT_THAT(Handed().back(), ::testing::MatchesRegex(" \\[OPSEQ2\\. Success with ThisTry=[234]\\. File=\"late\\.txt\"\\]"));
}

}  // namespace

}  // namespace KX_TEST_FILE
