// The run time's buffers: what waits in them reaches the file at the points
// where a run relies on it, and a disk that refuses the bytes on the way out is
// reported there. A file-size limit (RLIMIT_FSIZE) stands in for a full disk.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "foundations/lheyfile.h"
#include "subs/rtcommit.h"
#include "subs/zkerr.h"
#include "subs/zkstop.h"
#include "subs/zktog.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

// Writes past limit bytes of any file fail with EFBIG while this lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit r = saved_;
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = nullptr;
};

class RuntimeBufferTest : public ZkFixture {
 protected:
  // Lines of 99 characters and their line end.
  static std::string Line(int i) {
    std::string s = std::to_string(i);
    return s + std::string(99 - s.size(), '.');
  }
  static std::uintmax_t Size(const std::string& p) { return std::filesystem::file_size(p); }
};

TEST_F(RuntimeBufferTest, LargeFilesReadBackWhateverTheOrderOfOperations) {
  ASSERT_EQ(RtOpen(20, "big.txt", RtStatus::New, true, true), 0);
  const int n = 5000;  // 500 KB, well past the buffer
  for (int i = 0; i < n; ++i) ASSERT_EQ(RtWriteLine(20, Line(i)), 0);
  // A read after writing sees every line; a write after reading cuts the rest.
  ASSERT_EQ(RtRewind(20), 0);
  std::string l;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(RtReadLine(20, l), 0);
    ASSERT_EQ(l, Line(i));
  }
  ASSERT_EQ(RtBackspace(20), 0);
  ASSERT_EQ(RtReadLine(20, l), 0);
  EXPECT_EQ(l, Line(2999));
  ASSERT_EQ(RtWriteLine(20, "end"), 0);
  ASSERT_EQ(RtClose(20, false), 0);
  const std::string text = Slurp("big.txt");
  EXPECT_EQ(text.size(), 3000u * 100u + 4u);
  EXPECT_EQ(text.substr(text.size() - 104), Line(2999) + "\nend\n");
}

// A file that a unit may write, and so the run may replace, is digested as
// the unit reads it, so that a commit replacing it need not read it again:
// whatever the order of the reads, the digest kept is that of the file's
// bytes, and none is kept for bytes the file no longer holds.
TEST_F(RuntimeBufferTest, AFileReadForRewritingIsDigestedAsItIsRead) {
  struct Case {
    const char* what;
    int size;      // lines of the file
    int lines;     // read, and as many again after a rewind at rewindAt (0: none)
    int rewindAt;
    bool write;    // the unit writes a line after its reads
    bool grow;     // another writer adds to the file after the reads
    bool known;
  };
  // 15,000 lines are 1.5 MB: more than a close reads of what was left unread.
  const Case cases[] = {
      {"read whole, rewound past the first buffer", 15000, 15000, 2000, false, false, true},
      {"read in part, the small rest taken at the close", 5000, 40, 0, false, false, true},
      {"read in a small part only: left to the commit", 15000, 40, 0, false, false, false},
      {"written into by the unit", 5000, 40, 0, true, false, false},
      {"grown by another writer", 5000, 40, 0, false, true, false},
  };
  auto knownRight = [](const std::string& name, bool expected) {
    struct stat sb{};
    ASSERT_EQ(::stat(name.c_str(), &sb), 0);
    std::uint64_t digest = 0;
    const bool known = KnownDigest(StampOf(sb), digest);
    EXPECT_EQ(known, expected);
    if (known) {
      EXPECT_EQ(digest, FileIdOf(name).digest);
    }
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "m" + std::to_string(k++) + ".txt";
    std::string text;
    for (int i = 0; i < c.size; ++i) text += Line(i) + "\n";
    Write(name, text);
    ASSERT_EQ(RtOpen(23, name, RtStatus::Old, true, true), 0);
    std::string l;
    for (int i = 0; i < c.lines; ++i) {
      if (c.rewindAt > 0 && i == c.rewindAt) {
        ASSERT_EQ(RtRewind(23), 0);
      }
      ASSERT_EQ(RtReadLine(23, l), 0);
      ASSERT_EQ(l, Line(c.rewindAt > 0 && i >= c.rewindAt ? i - c.rewindAt : i));
    }
    if (c.write) {
      ASSERT_EQ(RtWriteLine(23, "x"), 0);
    }
    if (c.grow) std::ofstream(name, std::ios::app) << "more\n";
    ASSERT_EQ(RtClose(23, false), 0);
    knownRight(name, c.known);
  }
  // Records long enough to go straight to the reader's memory.
  SCOPED_TRACE("records");
  ASSERT_EQ(RtOpen(24, "r.bin", RtStatus::New, true, false), 0);
  std::vector<unsigned char> big(2600000), small(10, 7), got;
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 31);
  for (const auto* r : {&small, &big, &small}) ASSERT_EQ(RtWriteRecord(24, r->data(), r->size()), 0);
  ASSERT_EQ(RtClose(24, false), 0);
  ASSERT_EQ(RtOpen(24, "r.bin", RtStatus::Old, true, false), 0);
  for (const auto* r : {&small, &big, &small}) {
    ASSERT_EQ(RtReadRecord(24, got), 0);
    EXPECT_EQ(got, *r);
  }
  ASSERT_EQ(RtClose(24, false), 0);
  knownRight("r.bin", true);
}

TEST_F(RuntimeBufferTest, UnformattedRecordsOfAnyLengthAndInPieces) {
  ASSERT_EQ(RtOpen(21, "r.bin", RtStatus::New, true, false), 0);
  std::vector<unsigned char> big(300000), small(10, 7);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 31);
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(RtWriteRecord(21, small.data(), small.size()), 0);
    ASSERT_EQ(RtWriteRecord(21, big.data(), big.size() - static_cast<std::size_t>(k)), 0);
  }
  ASSERT_EQ(RtRewind(21), 0);
  std::vector<unsigned char> got;
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(RtReadRecord(21, got), 0);
    EXPECT_EQ(got, small);
    // The big record in three pieces: head, most of it straight to memory, rest skipped.
    std::size_t len = 0;
    ASSERT_EQ(RtBeginRecord(21, len), 0);
    ASSERT_EQ(len, big.size() - static_cast<std::size_t>(k));
    std::vector<unsigned char> head(8), body(200000);
    ASSERT_EQ(RtRecordBytes(21, head.data(), head.size()), 0);
    ASSERT_EQ(RtRecordBytes(21, body.data(), body.size()), 0);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), big.begin()));
    EXPECT_TRUE(std::equal(body.begin(), body.end(), big.begin() + 8));
    EXPECT_EQ(RtRecordBytes(21, body.data(), len), kRtErrBadRecord);  // past its end
    ASSERT_EQ(RtEndRecord(21), 0);
  }
  EXPECT_EQ(RtReadRecord(21, got), kRtEof);
  ASSERT_EQ(RtClose(21, false), 0);
  // A damaged trailing marker fails the end of a record read in pieces.
  std::string bytes = Slurp("r.bin");
  bytes[bytes.size() - 1] ^= 0x40;
  Write("bad.bin", bytes);
  ASSERT_EQ(RtOpen(22, "bad.bin", RtStatus::Old, false, false), 0);
  for (int k = 0; k < 7; ++k) ASSERT_EQ(RtReadRecord(22, got), 0);
  std::size_t len = 0;
  ASSERT_EQ(RtBeginRecord(22, len), 0);
  EXPECT_EQ(RtEndRecord(22), kRtErrBadRecord);
}

TEST_F(RuntimeBufferTest, TheLogShowsEveryLineAtOnce) {
  std::string st;
  int unit = 0;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(RtOpen(unit, "run.log", RtStatus::New, true, true), 0);
  ZKSLOG(true, unit, 'l', st);
  ASSERT_EQ(st, "");
  std::uintmax_t expect = 0;
  for (int i = 0; i < 2000; ++i) {  // 200 KB: past the size where data files start to wait
    ZKTOWE('t', 0, 'a', Line(i));
    expect += 100;
    if (i % 500 == 499) {
      EXPECT_EQ(Size("run.log"), expect) << i;
    }
  }
}

TEST_F(RuntimeBufferTest, AWriteRefusedAtTheCloseIsTheCloseFailure) {
  std::string st;
  int unit = 0;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(RtOpen(unit, "data.txt", RtStatus::New, true, true), 0);
  {
    FileSizeLimit limit(68000);
    // 70 KB: the lines past 64 KiB wait in the buffer, so every write succeeds.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(RtWriteLine(unit, Line(i)), 0) << i;
    ClearOut();
    CLSEQ(unit, "keep", st);
  }
  EXPECT_EQ(st, "E-WRITE ERROR");
  const std::string out = out_.str();
  EXPECT_NE(out.find("** ERROR during write to unit number " + std::to_string(unit) + "."), std::string::npos) << out;
  EXPECT_NE(out.find("(IOSTAT value is " + std::to_string(EFBIG) + ".)"), std::string::npos) << out;
  EXPECT_NE(out.find("(ERROR RETURN FROM ROUTINE: CLSEQ"), std::string::npos) << out;
  // The stop sequence's own close lets the unit go.
  CLSEQ(unit, "keep", st);
  EXPECT_FALSE(RtIsConnected(unit));
}

TEST_F(RuntimeBufferTest, AWriteRefusedOnTheWayOutFailsThatWriteAndEveryLaterOne) {
  std::string st;
  int unit = 0;
  ZKUNIT("new", unit, st);
  ASSERT_EQ(RtOpen(unit, "data.txt", RtStatus::New, true, true), 0);
  FileSizeLimit limit(200000);
  int failedAt = -1;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 6000 && failedAt < 0; ++i) {
    ZKTOW('f', unit, 'a', Line(i).substr(0, 70), st);
    if (!st.empty()) failedAt = i;
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(IOSTAT value is " + std::to_string(EFBIG) + ".)"), std::string::npos) << err;
  ASSERT_GT(failedAt, 0) << st;
  EXPECT_EQ(st, "E-WRITE ERROR in ZKTOW ");
  EXPECT_EQ(RtWriteLine(unit, "more"), EFBIG);
  EXPECT_EQ(RtFlush(unit), EFBIG);
  EXPECT_EQ(RtClose(unit, false), EFBIG);
}

TEST_F(RuntimeBufferTest, TheStopFailsARunWhoseLastBytesCannotBeWritten) {
  ASSERT_EQ(RtOpen(23, "left-open.txt", RtStatus::New, true, true), 0);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(RtWriteLine(23, Line(i)), 0);
  int code = -1;
  {
    FileSizeLimit limit(68000);
    ::testing::internal::CaptureStderr();
    code = ZkStopRun("");
    ::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(code, 1);
  const std::string out = out_.str();
  EXPECT_NE(out.find("** ERROR during write to unit number 23."), std::string::npos) << out;
  EXPECT_NE(out.find("(The program terminated with an error.)"), std::string::npos) << out;
}

TEST_F(RuntimeBufferTest, AWriteToADeviceFailsAtOnce) {
  ASSERT_EQ(RtOpen(24, "/dev/full", RtStatus::Old, true, true), 0);
  EXPECT_EQ(RtWriteLine(24, "x"), ENOSPC);
  RtClose(24, false);
}

}  // namespace

}  // namespace KX_TEST_FILE
