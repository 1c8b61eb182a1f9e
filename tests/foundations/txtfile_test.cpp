/*
 * Exercises the text-file layer on real files in a folder made fresh for each fixture test. A
 * TextFile is opened by TxtOpen for reading or by TxtCreate for writing, used through its own read
 * and write methods, and ended by TxtClose or TxtAbandon. A failed open, create, append or close
 * returns false and leaves in err a message ending in the routine's name in brackets. Contents are
 * checked with separate binary streams, so exact line ends count. The last test needs no file: it
 * strips those bracketed names from messages.
 */
#include "foundations/txtfile.h"

#include <gtest/gtest.h>

#include "support/smalldisk.h"
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

class TxtFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "txtfileXXXXXX";
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // folder.
    ASSERT_NE(kx::testutil::MkdtempForRun(tmpl), nullptr);
    // The closing slash lets Path join a bare name, and lets dir_ itself serve as the folder that
    // TxtOpen must refuse.
    dir_ = tmpl + "/";
  }
  std::string Path(const std::string& n) const { return dir_ + n; }
  void Put(const std::string& n, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call reads it. Binary mode keeps CR and LF as given.
    std::ofstream(Path(n), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& n) const {
    std::ifstream in(Path(n), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(TxtFileTest, OpenFailuresReplaceTextWithTag) {
  TextFile f;
  // The old text is there to show that a failure replaces err rather than adding to it.
  std::string err = "old";
  EXPECT_FALSE(TxtOpen(f, "", err));
  EXPECT_EQ(err, "Blank File Name[TxtOpen]");
  EXPECT_EQ(f.mode(), TextFile::Mode::Closed);

  err = "old";
  EXPECT_FALSE(TxtOpen(f, Path("missing.txt"), err));
  // The reason is the C library's own text for ENOENT, followed by the tag with no space between.
  EXPECT_EQ(err, "Cannot open file " + Path("missing.txt") + ": No such file or directory[TxtOpen]");
  EXPECT_FALSE(f.IsOpen());

  // A folder is not a text file.
  err.clear();
  // On Linux a plain read-only open of a folder succeeds, so the refusal can't be left to the open
  // call alone.
  EXPECT_FALSE(TxtOpen(f, dir_, err));
  EXPECT_EQ(err, "Cannot open file " + dir_ + ": it is a folder[TxtOpen]");

  err.clear();
  EXPECT_FALSE(TxtCreate(f, Path("no/such/dir.txt"), err));
  EXPECT_EQ(err, "Cannot create file " + Path("no/such/dir.txt") + ": its folder does not exist[TxtCreate]");
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(TxtFileTest, CloseOfClosedFileIsHarmless) {
  TextFile f;
  std::string err = "keep";
  EXPECT_TRUE(TxtClose(f, err));
  EXPECT_EQ(err, "keep");
  Put("a.txt", "x\n");
  ASSERT_TRUE(TxtOpen(f, Path("a.txt"), err));
  EXPECT_TRUE(TxtClose(f, err));
  // The second close meets a file that is already closed; it still succeeds and leaves err as it
  // was.
  EXPECT_TRUE(TxtClose(f, err));
  EXPECT_EQ(err, "keep");
}

TEST_F(TxtFileTest, ReadsLfAndCrLfAndUnterminatedLastLine) {
  // Four lines: CR LF, bare LF, an empty line ended by CR LF, and a last one with a CR but no LF.
  // The CR is dropped from that one too, giving "last".
  Put("mixed.txt", "one\r\ntwo\n\r\nlast\r");
  TextFile f;
  std::string err, line;
  ASSERT_TRUE(TxtOpen(f, Path("mixed.txt"), err));
  std::vector<std::string> got;
  // The check sees the end before a read fails. Had it answered true only after a failed ReadLine,
  // the fifth pass would have stopped at the assertion.
  while (!TxtCheckEof(f, err)) {
    ASSERT_TRUE(f.ReadLine(line));
    got.push_back(line);
  }
  // An ordinary end also leaves this text, because the call that ends the loop writes it. A caller
  // that loops this way must not take err alone as a sign of failure.
  EXPECT_EQ(err, "Unexpected end of file");
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "", "last"}));
  // Reading past the end returns false, yet Failed stays false: running out of lines is kept apart
  // from a read error.
  EXPECT_FALSE(f.ReadLine(line));
  EXPECT_FALSE(f.Failed());
  EXPECT_TRUE(TxtClose(f, err));
}

TEST_F(TxtFileTest, CheckEofLeavesTextAloneBeforeEnd) {
  Put("one.txt", "only\n");
  TextFile f;
  std::string err = "untouched", line;
  ASSERT_TRUE(TxtOpen(f, Path("one.txt"), err));
  EXPECT_FALSE(TxtCheckEof(f, err));
  EXPECT_EQ(err, "untouched");
  ASSERT_TRUE(f.ReadLine(line));
  EXPECT_EQ(line, "only");
  EXPECT_TRUE(TxtCheckEof(f, err));
  EXPECT_EQ(err, "Unexpected end of file");
  TxtClose(f, err);
  // A closed file cannot be read from: it counts as at its end.
  err.clear();
  EXPECT_TRUE(TxtCheckEof(f, err));
}

TEST_F(TxtFileTest, CreateWritesLfAndEmptiesExistingFile) {
  // The old text is 26 bytes and the new one 12, so a file overwritten without being emptied would
  // show a leftover tail.
  Put("out.txt", "old contents that must go\n");
  TextFile f;
  std::string err;
  ASSERT_TRUE(TxtCreate(f, Path("out.txt"), err));
  EXPECT_TRUE(f.WriteLine("alpha"));
  // Write adds no line end, so "be" and "ta" share a line; WriteLine without an argument then
  // gives an empty one.
  EXPECT_TRUE(f.Write("be"));
  EXPECT_TRUE(f.WriteLine("ta"));
  EXPECT_TRUE(f.WriteLine());
  EXPECT_TRUE(TxtClose(f, err));
  EXPECT_EQ(Get("out.txt"), "alpha\nbeta\n\n");
}

// A written file takes its name only when closed whole: until then, after an
// abandoned write and after one that cannot reach a full disk, the older file
// is there byte for byte, and no temporary stays.
TEST_F(TxtFileTest, TheOlderFileStaysUntilTheNewOneIsWhole) {
  Put("keep.txt", "older\n");
  TextFile f;
  std::string err;
  ASSERT_TRUE(TxtCreate(f, Path("keep.txt"), err));
  EXPECT_TRUE(f.WriteLine("newer"));
  // Read while f is still open for writing: the name must still lead to the old contents.
  EXPECT_EQ(Get("keep.txt"), "older\n");
  TxtAbandon(f);
  EXPECT_EQ(Get("keep.txt"), "older\n");
  // Listing the whole folder is what shows that the temporary went, whatever it was called.
  EXPECT_EQ(testutil::Entries(dir_), std::vector<std::string>{"keep.txt"});

  testutil::SmallDisk disk;
  // Skipping only here keeps the checks above in force on machines that can't mount.
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
  // The older file has to be written before Fill takes the remaining room.
  const std::string full = testutil::WriteAll(disk.File("full.txt"), "older\n");
  disk.Fill();
  ASSERT_TRUE(TxtCreate(f, full, err));
  // The 100000 bytes may be refused at once or partly held in a buffer, so either outcome passes
  // here. The close is where the failure must show.
  EXPECT_TRUE(f.WriteLine(std::string(100000, 'n')) || f.Failed());
  EXPECT_FALSE(TxtClose(f, err));
  EXPECT_EQ(testutil::ReadAll(full), "older\n");
  EXPECT_EQ(testutil::Entries(disk.Path()), std::vector<std::string>{"full.txt"});
}

TEST_F(TxtFileTest, AppendCopiesLinesWholeIncludingVeryLongOnes) {
  // The marked first and last characters show a line that was cut, and the exact comparison below
  // shows one that was split by a stray line end.
  std::string longLine(150000, 'q');
  longLine[0] = 'A';
  longLine.back() = 'Z';
  Put("src.txt", "first\r\n" + longLine + "\nlast");
  Put("empty.txt", "");
  TextFile dest;
  std::string err;
  ASSERT_TRUE(TxtCreate(dest, Path("dest.txt"), err));
  dest.WriteLine("head");
  // An empty source counts as success and adds nothing, not even a line end: "first" follows
  // "head" directly in the result.
  EXPECT_TRUE(TxtAppend(dest, Path("empty.txt"), err));
  EXPECT_TRUE(TxtAppend(dest, Path("src.txt"), err));
  ASSERT_TRUE(TxtClose(dest, err));
  // CR LF has become LF, and the unterminated "last" has gained a line end, so further lines could
  // follow it.
  EXPECT_EQ(Get("dest.txt"), "head\nfirst\n" + longLine + "\nlast\n");
}

TEST_F(TxtFileTest, AppendMissingSourceAndUnwritableDestination) {
  TextFile dest;
  std::string err;
  ASSERT_TRUE(TxtCreate(dest, Path("d.txt"), err));
  EXPECT_FALSE(TxtAppend(dest, Path("nope.txt"), err));
  // Tags run from the inner routine outwards: TxtOpen failed first, then TxtAppend added its own
  // name to the message.
  EXPECT_EQ(err, "Cannot open file " + Path("nope.txt") + ": No such file or directory[TxtOpen][TxtAppend]");
  TxtClose(dest, err);

  // Destination not open for writing.
  Put("s.txt", "a line\n");
  TextFile closed;
  err.clear();
  EXPECT_FALSE(TxtAppend(closed, Path("s.txt"), err));
  // Here the source is fine and the write fails, so TxtAppend's tag stands alone.
  EXPECT_EQ(err, "write error[TxtAppend]");
}

TEST_F(TxtFileTest, FlushFailureReportsAFailedWriteNamingTheFile) {
  // /dev/full accepts the open but every flush fails.
  TextFile f;
  std::string err;
  if (!TxtCreate(f, "/dev/full", err)) GTEST_SKIP() << "no /dev/full";
  // The result is ignored because a short line may sit in the buffer and seem written; closing
  // forces it out.
  f.WriteLine("data");
  err = "before";
  EXPECT_FALSE(TxtClose(f, err));
  EXPECT_EQ(err, "Cannot write file /dev/full: the disk is full[TxtClose]");
  // A failed close still lets go of the file, so the caller has nothing left to close.
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(TxtFileTest, RewindAndMoveKeepTheOpenFile) {
  Put("r.txt", "x\ny\n");
  TextFile f;
  std::string err, line;
  ASSERT_TRUE(TxtOpen(f, Path("r.txt"), err));
  f.ReadLine(line);
  f.ReadLine(line);
  // Both lines have been read, so the "x" read below can only come from the rewind.
  EXPECT_TRUE(f.Eof());
  EXPECT_TRUE(f.Rewind());
  // The move carries the name and the read position along, and leaves f closed.
  TextFile g = std::move(f);
  EXPECT_FALSE(f.IsOpen());
  ASSERT_TRUE(g.ReadLine(line));
  EXPECT_EQ(line, "x");
  EXPECT_EQ(g.name(), Path("r.txt"));
  EXPECT_TRUE(TxtClose(g, err));
}

// What a user is shown of a failure they can mend: the file and the reason,
// never the routines' trace; brackets that are no trace stay.
TEST(WithoutRoutineTrace, TakesOutOnlyTheTrace) {
  // The rows fix what counts as trace: bracket groups at the end of a line, one or several, with
  // or without text after a colon. They go from each line of a message, together with the space
  // before them. Brackets followed by more text stay, as in "[DVER] was not 4 or 5" and
  // "run[v2].har".
  const struct {
    const char* err;
    const char* shown;
  } cases[] = {
      {"Cannot create file /w/a.cmf: the file is read-only[TxtCreate]", "Cannot create file /w/a.cmf: the file is read-only"},
      {"Cannot create file /w/x.exp: its folder does not exist[TxtCreate][CreatExp]",
       "Cannot create file /w/x.exp: its folder does not exist"},
      {"Cannot open file /s.sli: No such file or directory[TxtOpen][AddSolInfo:/s.sli][RequestSolInfo:/s.sli]",
       "Cannot open file /s.sli: No such file or directory"},
      {"bad header [ReadHeaderData: ABCD]\r\nsecond line [GetHead]", "bad header\r\nsecond line"},
      {"Sets file vintage [DVER] was not 4 or 5", "Sets file vintage [DVER] was not 4 or 5"},
      {"Cannot open file /d/run[v2].har: Permission denied", "Cannot open file /d/run[v2].har: Permission denied"},
      {"no trace at all", "no trace at all"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutRoutineTrace(c.err), c.shown) << c.err;
}

}  // namespace

}  // namespace KX_TEST_FILE
