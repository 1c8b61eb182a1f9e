/*
 * Drives the run time's numbered units against real files: a test connects a unit, writes records,
 * repositions, reads them back and compares both the bytes and the exact result code. Formatted
 * units carry text lines, and unformatted ones carry records framed by lengths. Some files are
 * made by hand instead, so that damaged framing, odd line ends and list input can be tried. A unit
 * keeps its position and its connection between calls, so the statements of a test depend on their
 * order. Calls are expected to return 0 on success and a distinct code for each refusal checked.
 */
#include "subs/runtime.h"

#include "foundations/lheyfile.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class RuntimeTest : public ZkFixture {};

TEST_F(RuntimeTest, FormattedRecordsRewindBackspaceAndTruncation) {
  ASSERT_EQ(RtOpen(10, "a.txt", RtStatus::New, true, true), 0);
  // The open on unit 10 has already created a.txt, so New is refused here even though unit 11
  // itself is free.
  EXPECT_EQ(RtOpen(11, "a.txt", RtStatus::New, true, true), kRtErrExists);
  // A unit that is still connected cannot be pointed at another file; it has to be closed first.
  EXPECT_EQ(RtOpen(10, "b.txt", RtStatus::Replace, true, true), kRtErrConnected);
  for (const char* l : {"one", "two", "three"}) ASSERT_EQ(RtWriteLine(10, l), 0);
  ASSERT_EQ(RtRewind(10), 0);
  std::string line;
  ASSERT_EQ(RtReadLine(10, line), 0);
  EXPECT_EQ(line, "one");
  ASSERT_EQ(RtReadLine(10, line), 0);
  // The position is now before "two". Reading it again leaves "three" as the next record, which is
  // the one the write below discards.
  ASSERT_EQ(RtBackspace(10), 0);
  ASSERT_EQ(RtReadLine(10, line), 0);
  EXPECT_EQ(line, "two");
  // A write after reading makes its record the last of the file.
  ASSERT_EQ(RtWriteLine(10, "new"), 0);
  ASSERT_EQ(RtRewind(10), 0);
  std::vector<std::string> all;
  while (RtReadLine(10, line) == 0) all.push_back(line);
  EXPECT_EQ(all, (std::vector<std::string>{"one", "two", "new"}));
  // The loop stopped on the first end of file; asking again gives the same answer.
  EXPECT_EQ(RtReadLine(10, line), kRtEof);
  ASSERT_EQ(RtClose(10, true), 0);
  EXPECT_FALSE(std::filesystem::exists("a.txt"));
}

TEST_F(RuntimeTest, CrLfAndMissingFinalLineEnd) {
  // Three cases in one file: a CR before the line end is dropped, trailing blanks are kept, and a
  // last line without a line end still counts as a record.
  Write("crlf.txt", "a\r\nb  \r\nlast");
  ASSERT_EQ(RtOpen(12, "crlf.txt", RtStatus::Old, false, true), 0);
  std::string l;
  ASSERT_EQ(RtReadLine(12, l), 0);
  EXPECT_EQ(l, "a");
  ASSERT_EQ(RtReadLine(12, l), 0);
  EXPECT_EQ(l, "b  ");
  ASSERT_EQ(RtReadLine(12, l), 0);
  EXPECT_EQ(l, "last");
  EXPECT_EQ(RtReadLine(12, l), kRtEof);
  EXPECT_EQ(RtWriteLine(12, "x"), kRtErrReadOnly);
  EXPECT_FALSE(RtLastErrorText().empty());
}

TEST_F(RuntimeTest, RecordLengthLimitsFormattedRecords) {
  // The last argument is the record length. Five characters fit exactly, so the line end is not
  // counted, and the sixth character is refused.
  ASSERT_EQ(RtOpen(13, "r.txt", RtStatus::New, true, true, 5), 0);
  EXPECT_EQ(RtWriteLine(13, "12345"), 0);
  EXPECT_EQ(RtWriteLine(13, "123456"), kRtErrRecl);
}

TEST_F(RuntimeTest, UnformattedRecordsUseTheNativeFraming) {
  ASSERT_EQ(RtOpen(14, "u.bin", RtStatus::New, true, false), 0);
  ASSERT_EQ(RtWriteRecord(14, "ABCD", 4), 0);
  ASSERT_EQ(RtWriteRecord(14, "", 0), 0);
  ASSERT_EQ(RtWriteRecord(14, "xyz", 3), 0);
  // The file is looked at while unit 14 is still connected, before any rewind or close, so the
  // records have to be visible already.
  std::string bytes = Slurp("u.bin");
  // 4-byte little-endian lengths before and after each record.
  ASSERT_EQ(bytes.size(), 12u + 8u + 11u);
  // The explicit size of 12 is needed because the literal holds zero bytes, at which a plain
  // string would end.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x04\0\0\0ABCD\x04\0\0\0", 12));
  ASSERT_EQ(RtRewind(14), 0);
  std::vector<unsigned char> rec;
  ASSERT_EQ(RtReadRecord(14, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "ABCD");
  ASSERT_EQ(RtReadRecord(14, rec), 0);
  EXPECT_TRUE(rec.empty());
  ASSERT_EQ(RtReadRecord(14, rec), 0);
  ASSERT_EQ(RtBackspace(14), 0);
  ASSERT_EQ(RtReadRecord(14, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "xyz");
  EXPECT_EQ(RtReadRecord(14, rec), kRtEof);
  std::string l;
  // The unit stands at its end, yet the wrong kind of read is reported in preference to end of
  // file.
  EXPECT_EQ(RtReadLine(14, l), kRtErrForm);
  RtClose(14, false);
  // The shared framing reads it as a record file of the native layout.
  bool newFujitsu = false;
  std::string err;
  EXPECT_TRUE(IsWhichLaheyFile("u.bin", newFujitsu, err)) << err;
  EXPECT_TRUE(newFujitsu);
}

TEST_F(RuntimeTest, RecordsInPiecesSmallAndLargeReadBackWhole) {
  ASSERT_EQ(RtOpen(16, "p.bin", RtStatus::New, true, false), 0);
  const std::string big(600000, 'b'), head = "HEAD", tail(1000, 't');
  // The empty piece in the middle adds nothing: 2 + 0 + 2 bytes make the one record "abcd".
  const RtPiece small[] = {{"ab", 2}, {"", 0}, {"cd", 2}};
  const RtPiece large[] = {{head.data(), head.size()}, {big.data(), big.size()}, {tail.data(), tail.size()}};
  ASSERT_EQ(RtWriteRecordParts(16, small), 0);
  // A large record goes out behind the small one still waiting.
  ASSERT_EQ(RtWriteRecordParts(16, large), 0);
  ASSERT_EQ(RtWriteRecord(16, "z", 1), 0);
  ASSERT_EQ(RtRewind(16), 0);
  std::vector<unsigned char> rec;
  ASSERT_EQ(RtReadRecord(16, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "abcd");
  ASSERT_EQ(RtReadRecord(16, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), head + big + tail);
  ASSERT_EQ(RtReadRecord(16, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "z");
  EXPECT_EQ(RtReadRecord(16, rec), kRtEof);
  RtClose(16, false);
  // On a full device the large record fails, and so does every later write.
  ASSERT_EQ(RtOpen(17, "/dev/full", RtStatus::Old, true, false), 0);
  EXPECT_EQ(RtWriteRecordParts(17, large), ENOSPC);
  // One byte would be small enough to wait in memory, so this shows that the earlier failure
  // sticks to the unit.
  EXPECT_EQ(RtWriteRecord(17, "z", 1), ENOSPC);
  RtClose(17, false);
}

// Records read where the buffer holds them, or copied when one runs past the
// buffer's end or is larger than the buffer: the same bytes either way.
TEST_F(RuntimeTest, RecordsReadInPlaceOrCopied) {
  ASSERT_EQ(RtOpen(19, "inplace.bin", RtStatus::New, true, false), 0);
  std::vector<std::string> recs;
  // Lengths grow by 7 from 40000 to 40413 and the letter changes with each record, so a wrong
  // offset or length shows up in the comparison.
  for (int i = 0; i < 60; ++i) recs.push_back(std::string(40000 + 7 * i, static_cast<char>('a' + i % 26)));
  recs.push_back(std::string(1500000, 'L'));
  recs.push_back("");
  recs.push_back("end");
  for (const auto& r : recs) ASSERT_EQ(RtWriteRecord(19, r.data(), r.size()), 0);
  ASSERT_EQ(RtRewind(19), 0);
  std::vector<unsigned char> spare;
  int copied = 0;
  for (const auto& r : recs) {
    const unsigned char* data = nullptr;
    // A value no record has, so that the empty record passes only if the call really sets the
    // length to 0.
    std::size_t len = 99;
    ASSERT_EQ(RtReadRecordInPlace(19, data, len, spare), 0);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(data), len), r);
    // Data that points into spare was copied; a pointer elsewhere means the record was left in the
    // buffer.
    copied += data == spare.data();
  }
  // Some records straddle a refill; most are left where they are.
  EXPECT_GE(copied, 2);
  // Of the 63 records at most nine may be copied, so a reader that copied them all would fail
  // although its bytes were right.
  EXPECT_LT(copied, 10);
  const unsigned char* data = nullptr;
  std::size_t len = 0;
  EXPECT_EQ(RtReadRecordInPlace(19, data, len, spare), kRtEof);
  RtClose(19, false);

  // The leading length says 3 and the trailing one 4. The failed read must not hand out a pointer
  // to the bytes in between.
  Write("bad2.bin", std::string("\x03\0\0\0abc\x04\0\0\0", 11));
  ASSERT_EQ(RtOpen(20, "bad2.bin", RtStatus::Old, false, false), 0);
  EXPECT_EQ(RtReadRecordInPlace(20, data, len, spare), kRtErrBadRecord);
  EXPECT_EQ(data, nullptr);
}

// The marker bytes 00 e1 f5 05 are little-endian 0x05F5E100, or 100,000,000. The literal is split
// after \x05 because the hex escape would otherwise take in the letters that follow.
TEST_F(RuntimeTest, ALengthBeyondTheFileFailsWithoutReading) {
  // The marker claims 100 MB; the file holds twelve bytes after it.
  Write("claim.bin", std::string("\x00\xe1\xf5\x05" "abcdefghijkl", 16));
  ASSERT_EQ(RtOpen(18, "claim.bin", RtStatus::Old, false, false), 0);
  std::vector<unsigned char> rec;
  EXPECT_EQ(RtReadRecord(18, rec), kRtErrBadRecord);
  EXPECT_TRUE(rec.empty());
}

TEST_F(RuntimeTest, DamagedTrailerIsAnError) {
  Write("bad.bin", std::string("\x03\0\0\0abc\x04\0\0\0", 11));
  ASSERT_EQ(RtOpen(15, "bad.bin", RtStatus::Old, false, false), 0);
  std::vector<unsigned char> rec;
  EXPECT_EQ(RtReadRecord(15, rec), kRtErrBadRecord);
}

TEST_F(RuntimeTest, ListDirectedIntegers) {
  Write("list.txt", "1, 2*7 -3\n\n  4,5 6\n9 /\n");
  ASSERT_EQ(RtOpen(16, "list.txt", RtStatus::Old, false, true), 0);
  std::vector<int> v;
  // Five items span two lines: 1, then 2*7 as 7 and 7, then -3; the empty line is passed over and
  // 4 completes the list.
  ASSERT_EQ(RtReadListInts(16, 5, v), 0);
  EXPECT_EQ(v, (std::vector<int>{1, 7, 7, -3, 4}));
  // Each read starts a new record: the rest of "4,5 6" is skipped.
  std::vector<int> w(3, -1);
  ASSERT_EQ(RtReadListInts(16, 3, w), 0);
  EXPECT_EQ(w, (std::vector<int>{9, -1, -1}));  // "/" ends the list early
  EXPECT_EQ(RtReadListInts(16, 1, w), kRtEof);
  Write("bad.txt", "1 x\n");
  ASSERT_EQ(RtOpen(17, "bad.txt", RtStatus::Old, false, true), 0);
  EXPECT_EQ(RtReadListInts(17, 2, w), kRtErrListItem);
}

TEST_F(RuntimeTest, InquiryByUnitAndName) {
  ASSERT_EQ(RtOpen(18, "q.txt", RtStatus::New, true, true), 0);
  bool connected = false, exists = false;
  std::string full;
  int unit = -1;
  ASSERT_EQ(RtInquireUnit(18, connected, full), 0);
  EXPECT_TRUE(connected);
  EXPECT_EQ(full, (std::filesystem::path(dir_) / "q.txt").string());
  // The name is spelled differently from the one opened, but it must still lead to unit 18.
  ASSERT_EQ(RtInquireFile("./q.txt", exists, unit), 0);
  EXPECT_TRUE(exists);
  EXPECT_EQ(unit, 18);
  ASSERT_EQ(RtClose(18, false), 0);
  ASSERT_EQ(RtInquireUnit(18, connected, full), 0);
  EXPECT_FALSE(connected);
  // A missing file is an answer and not an error: the call returns 0 and resets unit from 18 to
  // -1.
  ASSERT_EQ(RtInquireFile("missing.txt", exists, unit), 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(unit, -1);
  EXPECT_EQ(RtClose(18, false), kRtErrNotConnected);
  EXPECT_EQ(RtOpen(19, "missing.txt", RtStatus::Old, false, true), ENOENT);
}

}  // namespace

}  // namespace KX_TEST_FILE
