/*
 * Checks reading, writing and recognising record files in two layouts, Old Lahey and New Fujitsu,
 * picked by a bool (false and true). In both, a record's data lies between a leading and a
 * trailing length marker; an Old Lahey file also starts with one 0xFD byte. Marker encoding is
 * tested in memory first, then files are compared byte by byte, written and read back in both
 * layouts, and last come damaged files and failing writes. File calls return false on failure and
 * leave the reason in err, where the innermost function's text comes first and callers append
 * their names in brackets.
 */
#include "foundations/lheyfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using LheyfileBytes = std::vector<unsigned char>;

// Gives each test a fresh folder, so that fixed names such as "big.bin" can be used by several
// tests without clashing.
class LheyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the template must be a writable string, and dir_ is
    // taken from it only after the call.
    std::string tmpl = ::testing::TempDir() + "lheyXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // The stream is flushed and closed by its destructor on return, so the caller can open the
  // returned path at once.
  std::string Put(const std::string& name, const LheyfileBytes& bytes) const {
    const std::string p = Path(name);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  static LheyfileBytes Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    // istreambuf_iterator takes raw characters; istream_iterator would drop whitespace bytes such
    // as 0x20 and 0x0A and spoil byte-exact comparisons.
    return LheyfileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

// Four bytes long on purpose: a record of length 4 is what the reader takes for a name, and the
// first record of a file must be one.
const LheyfileBytes kAbcd{0x41, 0x42, 0x43, 0x44};

// ---------------------------------------------------------------------------
// Framing

struct MarkerCase {
  std::uint32_t len;
  LheyfileBytes leading;   // Old Lahey leading marker
  LheyfileBytes trailing;  // Old Lahey trailing marker, file order
};

// An Old Lahey marker is value * 4 plus the number of its bytes after the first, held in the low
// two bits. The leading value is the data length, low byte first: 64 gives 256 + 1 = 0x0101. The
// trailing value M is the data length plus the leading marker's length, and its low byte comes
// last: for 64, M = 66 gives 264 + 1 = 0x0109, stored 01 09.
TEST(LaheyFraming, OldLaheyMarkersAtEveryLengthChange) {
  const std::vector<MarkerCase> cases = {
      {0, {0x00}, {0x04}},
      {4, {0x10}, {0x14}},
      {62, {0xF8}, {0xFC}},
      // M = 63 + 1 = 64 needs a 2-byte trailer although the head is 1 byte.
      {63, {0xFC}, {0x01, 0x01}},
      {64, {0x01, 0x01}, {0x01, 0x09}},
      {16383, {0xFD, 0xFF}, {0x01, 0x00, 0x06}},
      {16384, {0x02, 0x00, 0x01}, {0x01, 0x00, 0x0E}},
      {4194303, {0xFE, 0xFF, 0xFF}, {0x01, 0x00, 0x00, 0x0B}},
      {4194304, {0x03, 0x00, 0x00, 0x01}, {0x01, 0x00, 0x00, 0x13}},
  };
  for (const MarkerCase& c : cases) {
    // Four bytes hold the longest marker in either layout, since two low bits can announce at most
    // three further bytes.
    unsigned char lead[4], trail[4];
    const int nl = EncodeLeadingMarker(c.len, false, lead);
    const int nt = EncodeTrailingMarker(c.len, false, trail);
    SCOPED_TRACE(c.len);
    ASSERT_EQ(nl, LaheyMarkerLength(c.len));
    EXPECT_EQ(LheyfileBytes(lead, lead + nl), c.leading);
    EXPECT_EQ(LheyfileBytes(trail, trail + nt), c.trailing);
    EXPECT_EQ(nt, TrailingMarkerLength(c.len, false));
    EXPECT_EQ(DecodeLaheyMarker(lead, nl), c.len);
    // The check needs nl as well as the data length, because the trailer's value counts the
    // leading marker's bytes too.
    EXPECT_EQ(CheckTrailingMarker(trail, nt, c.len, nl, false), LaheyTrailerCheck::Ok);
  }
}

// Two bits of the marker go to the byte count, so one byte holds values up to 63, two up to 16383
// and three up to 4194303; each pair below sits on both sides of such a change.
TEST(LaheyFraming, MarkerLengthsAndLimits) {
  EXPECT_EQ(LaheyMarkerLength(63), 1);
  EXPECT_EQ(LaheyMarkerLength(64), 2);
  EXPECT_EQ(LaheyMarkerLength(16383), 2);
  EXPECT_EQ(LaheyMarkerLength(16384), 3);
  EXPECT_EQ(LaheyMarkerLength(4194303), 3);
  EXPECT_EQ(LaheyMarkerLength(4194304), 4);
  unsigned char b[4];
  // The largest value fills the 30 bits left in four bytes, 0x3FFFFFFF; times 4 plus 3 it gives
  // 0xFFFFFFFF, so every byte is 0xFF.
  ASSERT_EQ(EncodeLaheyMarker(kMaxLaheyMarkerValue, b), 4);
  EXPECT_EQ(DecodeLaheyMarker(b, 4), kMaxLaheyMarkerValue);
  EXPECT_EQ(LheyfileBytes(b, b + 4), (LheyfileBytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

// A New Fujitsu marker is always four bytes, the plain data length with its low byte first, and
// the same value stands at both ends of the record.
TEST(LaheyFraming, FujitsuMarkersAndTrailerChecks) {
  unsigned char b[4];
  EXPECT_EQ(EncodeLeadingMarker(4, true, b), 4);
  EXPECT_EQ(LheyfileBytes(b, b + 4), (LheyfileBytes{4, 0, 0, 0}));
  // The marker is decoded as signed, so that a negative length in a file shows as negative and can
  // be refused instead of passing for a huge one.
  EncodeFujitsuMarker(-1, b);
  EXPECT_EQ(DecodeFujitsuMarker(b), -1);
  const unsigned char five[4] = {5, 0, 0, 0};
  EXPECT_EQ(CheckTrailingMarker(five, 4, 4, 4, true), LaheyTrailerCheck::BadRecLen);
  // 0x15 is 5 * 4 + 1: the value 5 is right for 4 data bytes and a 1-byte head, but the low bits
  // announce a second byte. The byte count is therefore judged apart from the value.
  const unsigned char badExtra[1] = {0x15};  // says 2 bytes, one given
  EXPECT_EQ(CheckTrailingMarker(badExtra, 1, 4, 1, false), LaheyTrailerCheck::BadNExtra);
  // 0x18 is 6 * 4 + 0: the byte count fits, but the value is 6 where 4 + 1 = 5 is expected.
  const unsigned char badValue[1] = {0x18};
  EXPECT_EQ(CheckTrailingMarker(badValue, 1, 4, 1, false), LaheyTrailerCheck::BadRecLen);
}

// ---------------------------------------------------------------------------
// Byte-exact files

TEST_F(LheyTest, NameRecordFilesAreByteExact) {
  for (bool nf : {false, true}) {
    const std::string p = Path(nf ? "nf.bin" : "ol.bin");
    LaheyRecordFile f;
    std::string err;
    ASSERT_TRUE(CreateLaheyFile(f, p, nf, err)) << err;
    ASSERT_TRUE(WriteLaheyRec(f, kAbcd.data(), 4, nf, err)) << err;
    ASSERT_TRUE(f.Close(err)) << err;
    // Old Lahey takes 1 + 1 + 4 + 1 = 7 bytes: prefix, 0x10 for length 4, data, and 0x14 for 4 +
    // 1. New Fujitsu has no prefix and takes 4 + 4 + 4 = 12.
    const LheyfileBytes expected = nf ? LheyfileBytes{0x04, 0, 0, 0, 0x41, 0x42, 0x43, 0x44, 0x04, 0, 0, 0}
                              : LheyfileBytes{0xFD, 0x10, 0x41, 0x42, 0x43, 0x44, 0x14};
    EXPECT_EQ(Slurp(p), expected);
  }
}

TEST_F(LheyTest, DataRecordIsBlanksHeadElements) {
  const std::string p = Path("d.bin");
  LaheyRecordFile f;
  std::string err;
  const unsigned char head[2] = {'h', 'd'};
  const std::int16_t elems[2] = {1, 2};
  ASSERT_TRUE(CreateLaheyFile(f, p, true, err));
  // The arguments after the file are head and its byte count, then elements, their count and the
  // size of one. The record length is 4 blanks + 2 head bytes + 2 * 2 element bytes = 10, which
  // both markers must show.
  ASSERT_TRUE(WriteRecBuf(f, head, 2, elems, 2, 2, true, err)) << err;
  ASSERT_TRUE(f.Close(err));
  EXPECT_EQ(Slurp(p), (LheyfileBytes{10, 0, 0, 0, ' ', ' ', ' ', ' ', 'h', 'd', 1, 0, 2, 0, 10, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Round trips in both layouts

class LheyLayoutTest : public LheyTest, public ::testing::WithParamInterface<bool> {};

// The bool parameter is the layout flag passed on to the file calls; the generator only turns it
// into a readable test name.
INSTANTIATE_TEST_SUITE_P(Layouts, LheyLayoutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NewFujitsu" : "OldLahey"; });

// Makes repeatable bytes that depend on position and seed: Pattern(3, 1) is 1, 132, 7, the last
// from 263 & 0xFF. Seeds that differ modulo 256 differ at every position, so a record mistaken for
// another one is noticed.
LheyfileBytes Pattern(std::size_t n, unsigned seed) {
  LheyfileBytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131u + seed) & 0xFF);
  return b;
}

TEST_P(LheyLayoutTest, RecordsOfEveryMarkerSizeRoundTrip) {
  const bool nf = GetParam();
  // Lengths at every marker change, one past the I/O buffer, and the largest allowed.
  const std::vector<std::size_t> lens = {0,     1,     62,      63,      64,      65,      16383,
                                         16384, 16385, 1048576, 1048577, 4194303, 4194304, 8000000};
  const std::string p = Path("rt.bin");
  {
    LaheyRecordFile f;
    std::string err;
    ASSERT_TRUE(CreateLaheyFile(f, p, nf, err)) << err;
    ASSERT_TRUE(WriteLaheyRec(f, kAbcd.data(), 4, nf, err)) << err;
    for (std::size_t i = 0; i < lens.size(); ++i) {
      const LheyfileBytes b = Pattern(lens[i], static_cast<unsigned>(i));
      // The index is the seed, so the reading loop can rebuild the expected bytes from i alone.
      ASSERT_TRUE(WriteLaheyRec(f, b.data(), static_cast<std::int32_t>(b.size()), nf, err)) << err;
    }
    ASSERT_TRUE(f.Close(err)) << err;
  }
  // Another program holding the file open (with a shared lock) does not stop reading.
  const int holder = ::open(p.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to the open file description, so this descriptor counts as another holder
  // although it lives in the same process.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);

  std::string err;
  // Starts as the wrong answer, so the check below passes only if detection really sets it.
  bool foundNf = !nf;
  ASSERT_TRUE(IsWhichLaheyFile(p, foundNf, err)) << err;
  EXPECT_EQ(foundNf, nf);
  LaheyRecordFile f;
  ASSERT_TRUE(OpenLaheyFile(f, p, foundNf, err)) << err;
  EXPECT_EQ(foundNf, nf);
  std::string name;
  bool found = false;
  ASSERT_TRUE(GetHead(f, name, found, nf, err)) << err;
  EXPECT_TRUE(found);
  EXPECT_EQ(name, "ABCD");
  std::vector<unsigned char> buf;
  for (std::size_t i = 0; i < lens.size(); ++i) {
    SCOPED_TRACE(lens[i]);
    std::int32_t len = -1;
    // Even entries go through the overload that fills a vector and reports len, odd ones through
    // the overload that returns a view, so both must leave the file exactly at the next record for
    // the other to carry on.
    if (i % 2 == 0) {
      ASSERT_TRUE(GetLaheyRec(f, buf, len, nf, err)) << err;
      ASSERT_EQ(static_cast<std::size_t>(len), lens[i]);
      // Only the first len bytes are compared, since len and not the vector's size tells how long
      // the record is.
      EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + len,
                             Pattern(lens[i], static_cast<unsigned>(i)).begin()));
    } else {
      std::span<const unsigned char> rec;
      ASSERT_TRUE(GetLaheyRec(f, rec, nf, err)) << err;
      ASSERT_EQ(rec.size(), lens[i]);
      const LheyfileBytes want = Pattern(lens[i], static_cast<unsigned>(i));
      EXPECT_TRUE(std::equal(rec.begin(), rec.end(), want.begin()));
    }
  }
  EXPECT_TRUE(f.Eof());
  // At the end SkipHead finds nothing and GetHead leaves four blanks.
  name = "XXXX";
  // Reaching the end is no error: the call returns true and found is false. Callers must test both
  // to tell a clean end from a damaged file.
  ASSERT_TRUE(GetHead(f, name, found, nf, err)) << err;
  EXPECT_FALSE(found);
  EXPECT_EQ(name, "    ");
  f.Close();

  // Skipping passes every data record and finds no further name.
  ASSERT_TRUE(OpenLaheyFile(f, p, foundNf, err)) << err;
  std::array<char, 4> nm{};
  ASSERT_TRUE(SkipHead(f, nm, found, nf, err));
  ASSERT_TRUE(found);
  // A name is recognised by its length of 4, and no entry in lens is 4, so the scan runs over all
  // the data records to the end.
  ASSERT_TRUE(SkipHead(f, nm, found, nf, err)) << err;
  EXPECT_FALSE(found);
  ::close(holder);
}

TEST_P(LheyLayoutTest, SkipHeadFindsNamesBetweenDataRecordsAndGetHeadUpperCases) {
  const bool nf = GetParam();
  const std::string p = Path("h.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, nf, err));
  const float vals[3] = {1.5f, 2.5f, 3.5f};
  const std::int32_t hd[2] = {7, 8};
  ASSERT_TRUE(WriteLaheyRec(f, "ab1d", 4, nf, err));
  // This record is 4 blanks + 8 head bytes + 3 * 4 element bytes = 24 long. The next one has no
  // head and the last one no elements, which are both allowed.
  ASSERT_TRUE(WriteRecBuf(f, hd, 8, vals, 3, 4, nf, err)) << err;
  ASSERT_TRUE(WriteRecBuf(f, nullptr, 0, vals, 3, 4, nf, err)) << err;
  ASSERT_TRUE(WriteLaheyRec(f, "efgh", 4, nf, err));
  ASSERT_TRUE(WriteRecBuf(f, hd, 8, nullptr, 0, 4, nf, err)) << err;
  ASSERT_TRUE(f.Close(err));

  bool layout = false;
  ASSERT_TRUE(OpenLaheyFile(f, p, layout, err)) << err;
  std::string name;
  bool found = false;
  ASSERT_TRUE(GetHead(f, name, found, nf, err));
  // Only letters change: the stored "ab1d" comes back with its digit as it was.
  EXPECT_EQ(name, "AB1D");
  std::span<const unsigned char> head, elems;
  std::int32_t count = 0;
  ASSERT_TRUE(GetRecBuf(f, head, 8, elems, count, 4, nf, err)) << err;
  // The count is worked out from the record length: (24 - 4 - 8) / 4 = 3.
  ASSERT_EQ(count, 3);
  ASSERT_EQ(head.size(), 8u);
  ASSERT_EQ(elems.size(), 12u);
  float got[3];
  // The views point into raw record bytes that need not be aligned for float, so the values are
  // copied out rather than read through a cast pointer.
  std::memcpy(got, elems.data(), 12);
  EXPECT_EQ(got[2], 3.5f);
  std::int32_t gotHd[2];
  std::memcpy(gotHd, head.data(), 8);
  EXPECT_EQ(gotHd[1], 8);
  // The second data record is skipped.
  ASSERT_TRUE(GetHead(f, name, found, nf, err));
  EXPECT_TRUE(found);
  EXPECT_EQ(name, "EFGH");
  ASSERT_TRUE(GetRecBuf(f, head, 8, elems, count, 4, nf, err)) << err;
  // A record that ends right after its head gives a count of 0 and still succeeds.
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(f.Eof());
}

// LheyfileBytes this process has asked read() for so far.
std::int64_t BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST_P(LheyLayoutTest, SkippingRecordsDoesNotReadTheirData) {
  const bool nf = GetParam();
  const std::string p = Path("big.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, nf, err));
  const std::vector<float> vals(7000, 1.0f);
  const int kHeads = 200;
  // Each name is followed by four records of 4 + 7000 * 4 = 28004 data bytes, about 22.4 MB in
  // all, against which the names are tiny.
  for (int h = 0; h < kHeads; ++h) {
    char name[5];
    // "H000" to "H199" are four characters plus the terminator, which fills the array exactly;
    // another length would not be taken for a name.
    std::snprintf(name, sizeof name, "H%03d", h);
    ASSERT_TRUE(WriteLaheyRec(f, name, 4, nf, err));
    for (int r = 0; r < 4; ++r)
      ASSERT_TRUE(WriteRecBuf(f, nullptr, 0, vals.data(), 7000, 4, nf, err)) << err;
  }
  ASSERT_TRUE(f.Close(err));
  const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(p));

  bool layout = false;
  ASSERT_TRUE(OpenLaheyFile(f, p, layout, err)) << err;
  const std::int64_t before = BytesReadByProcess();
  if (before < 0) GTEST_SKIP() << "no /proc/self/io";
  std::string name;
  bool found = true;
  int names = 0;
  while (GetHead(f, name, found, nf, err) && found) ++names;
  ASSERT_EQ(names, kHeads) << err;
  const std::int64_t used = BytesReadByProcess() - before;
  // The limit is about 5.6 MB. A scan that read the data it passes over would come to about the
  // whole 22.4 MB, while the quarter leaves room for buffered reads around the markers.
  EXPECT_LT(used, fileSize / 4) << "skipping read " << used << " of " << fileSize << " bytes";
}

TEST_P(LheyLayoutTest, GetRecBufSplitsAndRefusesBadShapes) {
  const bool nf = GetParam();
  const std::string p = Path("g.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, nf, err));
  // One record is 4 blanks + 12 head bytes + 10 element bytes = 26 long, and the cases below ask
  // for it to be split in different ways.
  const LheyfileBytes head12 = Pattern(12, 1), elems10 = Pattern(10, 2);
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(WriteRecBuf(f, head12.data(), 12, elems10.data(), 10, 1, nf, err));
  ASSERT_TRUE(f.Close(err));

  // Opened directly, because OpenLaheyFile refuses a file whose first record is not a name of
  // length 4. The caller must then step over the 0xFD prefix of Old Lahey itself.
  ASSERT_TRUE(f.OpenRead(p));
  if (!nf) {
    unsigned char fd;
    ASSERT_TRUE(f.ReadExact(&fd, 1));
  }
  std::span<const unsigned char> head, elems;
  std::int32_t count = -1;
  // The 10 element bytes are not a multiple of 4. The refusal still leaves the file at a record
  // boundary, as the next call shows by succeeding with 10 / 2 = 5 elements.
  EXPECT_FALSE(GetRecBuf(f, head, 12, elems, count, 4, nf, err));
  EXPECT_EQ(err, "Non-Unit Record Length [GetRecBuf]");
  ASSERT_TRUE(GetRecBuf(f, head, 12, elems, count, 2, nf, err)) << err;
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(std::equal(elems.begin(), elems.end(), elems10.begin()));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), head12.begin()));
  EXPECT_FALSE(GetRecBuf(f, head, 12, elems, count, 0, nf, err));
  EXPECT_EQ(err, "sizelms=0 [GetRecBuf]");
  // A 30-byte head needs 4 + 30 = 34 bytes and the record has 26, which are the two numbers in the
  // message.
  EXPECT_FALSE(GetRecBuf(f, head, 30, elems, count, 4, nf, err));
  EXPECT_EQ(err, "Record too Short 26/34 [GetRecBuf]");
}

TEST_P(LheyLayoutTest, ZeroLengthAndShortFilesAreRecognised) {
  const bool nf = GetParam();
  const std::string p = Path("z.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, nf, err));
  ASSERT_TRUE(WriteLaheyRec(f, "NAME", 4, nf, err));
  ASSERT_TRUE(WriteLaheyRec(f, nullptr, 0, nf, err));
  ASSERT_TRUE(f.Close(err));
  double dt = 0;
  // The kind is 1 for Old Lahey and 2 for New Fujitsu; 3 means the file exists but is neither, and
  // 0 that there is no such file.
  EXPECT_EQ(GetLaheyFileKind(p, dt, err), nf ? 2 : 1);
  // The file time is a count of days in which 1970-01-01 is day 25569, so seconds since 1970 are
  // divided by 86400 and shifted.
  const double now = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
  EXPECT_NEAR(dt, now, 1.0);  // within a day: the local-time offset is at most 14 h

  bool layout = !nf;
  ASSERT_TRUE(OpenLaheyFile(f, p, layout, err)) << err;
  EXPECT_EQ(layout, nf);
  LheyfileBytes buf(8, 0xAA);
  std::int32_t len = -1;
  ASSERT_TRUE(GetLaheyRec(f, std::span<unsigned char>(buf), len, nf, err));
  EXPECT_EQ(len, 4);
  ASSERT_TRUE(GetLaheyRec(f, std::span<unsigned char>(buf), len, nf, err)) << err;
  // A zero-length record is a success with len 0. It must not be taken for the end of the file,
  // which makes the read fail instead, as below.
  EXPECT_EQ(len, 0);
  EXPECT_TRUE(f.Eof());
  EXPECT_FALSE(GetLaheyRec(f, std::span<unsigned char>(buf), len, nf, err));
  EXPECT_EQ(err, nf ? "Unexpected end-of-file [FileRead] [FujiGetRecLen] [GetLaheyRec]"
                    : "Unexpected end-of-file [FileRead] [GetRecLen] [GetLaheyRec]");
}

TEST_P(LheyLayoutTest, OversizeRecordsAreRefusedOnWriteAndRead) {
  const bool nf = GetParam();
  const std::string p = Path("big.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, nf, err));
  ASSERT_TRUE(WriteLaheyRec(f, "NAME", 4, nf, err));
  const LheyfileBytes big(8000001, 0x11);
  // The longest record allowed is 8000000 bytes, so this is one byte too many.
  EXPECT_FALSE(WriteLaheyRec(f, big.data(), 8000001, nf, err));
  EXPECT_EQ(err, "File record too long [WriteLaheyRec]");
  // 4 + 4 * 1999999 = 8000000 is allowed; one more element is not.
  EXPECT_FALSE(WriteRecBuf(f, nullptr, 0, big.data(), 2000000, 4, nf, err));
  EXPECT_EQ(err, "File record too long [WriteRecBuf]");
  // The length here is 4 + 4 * 2147483647. In 32-bit arithmetic that would wrap round to 0 and
  // look like a short record, so the limit has to be tested without wrapping.
  EXPECT_FALSE(
      WriteRecBuf(f, nullptr, 0, big.data(), std::numeric_limits<std::int32_t>::max(), 4, nf, err));
  EXPECT_EQ(err, "File record too long [WriteRecBuf]");
  EXPECT_FALSE(WriteLaheyRec(f, big.data(), -1, nf, err));
  EXPECT_EQ(err, "RecLen<0 [WriteLaheyRec]");
  ASSERT_TRUE(f.Close(err));
  // Nothing of the refused records reached the file.
  ASSERT_TRUE(IsLaheyFile(p, err)) << err;
  // Just the name record is there: 4 + 4 + 4 bytes in New Fujitsu, 1 + 1 + 4 + 1 in Old Lahey. A
  // refusal must come before the marker is written, or the next record would follow a stray
  // marker.
  EXPECT_EQ(Slurp(p).size(), nf ? 12u : 7u);

  // A record of 8,000,001 bytes made by hand is refused on reading.
  unsigned char lead[4], trail[4];
  // The marker encoders do not apply the 8000000 limit, which is what lets the test build a
  // well-framed record that is only too long.
  const int nl = EncodeLeadingMarker(8000001, nf, lead);
  const int nt = EncodeTrailingMarker(8000001, nf, trail);
  LheyfileBytes bytes = Slurp(p);
  bytes.insert(bytes.end(), lead, lead + nl);
  bytes.insert(bytes.end(), big.begin(), big.end());
  bytes.insert(bytes.end(), trail, trail + nt);
  const std::string q = Put("toolong.bin", bytes);
  ASSERT_TRUE(f.OpenRead(q));
  if (!nf) {
    ASSERT_TRUE(f.Skip(1));
  }
  std::span<const unsigned char> rec;
  ASSERT_TRUE(GetLaheyRec(f, rec, nf, err));
  EXPECT_FALSE(GetLaheyRec(f, rec, nf, err));
  EXPECT_EQ(err, "File record too long [GetLaheyRec]");
  // The detection reads it as the second record and refuses the file.
  EXPECT_FALSE(IsLaheyFile(q, err));
  EXPECT_EQ(err, "File record too long [IsWhichLaheyFile]");
}

// A view must stay valid while other files are read, so each LaheyRecordFile has to keep its own
// record buffer.
TEST_P(LheyLayoutTest, ViewsOfOneFileSurviveReadsOfAnother) {
  const bool nf = GetParam();
  const std::string a = Path("a.bin"), b = Path("b.bin");
  std::string err;
  for (const std::string& p : {a, b}) {
    LaheyRecordFile w;
    ASSERT_TRUE(CreateLaheyFile(w, p, nf, err));
    ASSERT_TRUE(WriteLaheyRec(w, "NAME", 4, nf, err));
    for (unsigned i = 0; i < 3; ++i) {
      // 2 MB records: larger than the I/O buffer, so they land in the record buffer.
      const LheyfileBytes r = Pattern(2000000, i + (p == a ? 0u : 100u));
      ASSERT_TRUE(WriteLaheyRec(w, r.data(), static_cast<std::int32_t>(r.size()), nf, err));
    }
    ASSERT_TRUE(w.Close(err));
  }
  LaheyRecordFile fa, fb;
  bool l = false;
  ASSERT_TRUE(OpenLaheyFile(fa, a, l, err));
  ASSERT_TRUE(OpenLaheyFile(fb, b, l, err));
  std::span<const unsigned char> ra, rb;
  ASSERT_TRUE(GetLaheyRec(fa, ra, nf, err));
  ASSERT_TRUE(GetLaheyRec(fb, rb, nf, err));
  ASSERT_TRUE(GetLaheyRec(fa, ra, nf, err));
  // Moves the second file on to its second large record, whose seed is 101. With a shared buffer,
  // ra would now show those bytes instead of the pattern for seed 0.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(GetLaheyRec(fb, rb, nf, err));
  const LheyfileBytes want = Pattern(2000000, 0);
  ASSERT_EQ(ra.size(), want.size());
  EXPECT_TRUE(std::equal(ra.begin(), ra.end(), want.begin()));
}

// ---------------------------------------------------------------------------
// Detection and damaged files

TEST_F(LheyTest, DetectionCases) {
  std::string err;
  bool nf = false;
  // One Old Lahey record: end of file ends the trial with success.
  EXPECT_TRUE(IsWhichLaheyFile(Put("one.bin", {0xFD, 0x10, 'A', 'B', 'C', 'D', 0x14}), nf, err));
  EXPECT_FALSE(nf);
  // Six records: the trial stops after five.
  LheyfileBytes six;
  for (int i = 0; i < 6; ++i) six.insert(six.end(), {4, 0, 0, 0, 'A', 'B', 'C', 'D', 4, 0, 0, 0});
  six.push_back(0x99);  // junk after the fifth record is not looked at
  EXPECT_TRUE(IsWhichLaheyFile(Put("six.bin", six), nf, err));
  EXPECT_TRUE(nf);
  // A 0xFD start that does not frame as Old Lahey is retried as New Fujitsu from byte 0.
  EXPECT_FALSE(
      IsWhichLaheyFile(Put("fdjunk.bin", {0xFD, 0x10, 'A', 'B', 'C', 'D', 0x18}), nf, err));
  // The flag holds the last layout tried even though the call failed, so it means something only
  // after success. As a New Fujitsu length the first four bytes are 0x424110FD, far over the
  // limit, hence the message below.
  EXPECT_TRUE(nf);
  EXPECT_EQ(err, "File record too long [IsWhichLaheyFile]");
}

// One damaged file with the two messages it must give. They can differ: detection retries a failed
// Old Lahey file as New Fujitsu and reports that second trial, while a direct read names the real
// fault in the given layout.
struct DamageCase {
  const char* name;
  LheyfileBytes bytes;
  const char* detect;  // IsWhichLaheyFile's message
  bool readNf;         // layout for the direct read
  const char* read;    // GetLaheyRec's message reading the first record directly
};

TEST_F(LheyTest, DamagedFilesAreRefusedWithTheirMessages) {
  // Some bytes worked out: FC FF FF FF is the length -4, and 01 12 7A 00 is 8000001, one over the
  // limit. "hell" from the text file reads as a length of 0x6C6C6568. In the Old Lahey rows, 0x08
  // announces 2 data bytes and 01 01 announces 64. Files of at least four bytes starting with 0xFD
  // fail the retry as too long, shorter ones as cut in the marker.
  const std::vector<DamageCase> cases = {
      {"nf_cut_in_data",
       {4, 0, 0, 0, 'A', 'B'},
       "Unexpected end-of-file [FileRead] [IsWhichLaheyFile]",
       true,
       "Unexpected end-of-file [FileRead] [GetLaheyRec]"},
      {"nf_cut_in_trailer",
       {4, 0, 0, 0, 'A', 'B', 'C', 'D', 4, 0},
       "Unexpected end-of-file [FileRead] [FujiChkRecLen] [IsWhichLaheyFile]",
       true,
       "Unexpected end-of-file [FileRead] [FujiChkRecLen] [GetLaheyRec]"},
      {"nf_cut_in_marker",
       {4, 0},
       "Unexpected end-of-file [FileRead] [FujiGetRecLen] [IsWhichLaheyFile]",
       true,
       "Unexpected end-of-file [FileRead] [FujiGetRecLen] [GetLaheyRec]"},
      {"nf_negative",
       {0xFC, 0xFF, 0xFF, 0xFF, 'A', 'B', 'C', 'D'},
       "RecLen<0 [FujiGetRecLen] [IsWhichLaheyFile]",
       true,
       "RecLen<0 [FujiGetRecLen] [GetLaheyRec]"},
      {"nf_trailer_mismatch",
       {4, 0, 0, 0, 'A', 'B', 'C', 'D', 5, 0, 0, 0},
       "Bad RecLenCheck value [FujiChkRecLen] [IsWhichLaheyFile]",
       true,
       "Bad RecLenCheck value [FujiChkRecLen] [GetLaheyRec]"},
      {"nf_too_long",
       {0x01, 0x12, 0x7A, 0x00, 'A', 'B', 'C', 'D'},
       "File record too long [IsWhichLaheyFile]",
       true,
       "File record too long [GetLaheyRec]"},
      {"nf_first_not_4",
       {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 0, 0, 0},
       "First record not length 4 [IsWhichLaheyFile]",
       true,
       nullptr},
      {"nf_second_cut",
       {4, 0, 0, 0, 'A', 'B', 'C', 'D', 4, 0, 0, 0, 16, 0, 0, 0, 1, 2, 3},
       "Unexpected end-of-file [FileRead] [IsWhichLaheyFile]",
       true,
       nullptr},
      {"text_file",
       {'h', 'e', 'l', 'l', 'o', '\n'},
       "File record too long [IsWhichLaheyFile]",
       true,
       nullptr},
      {"only_prefix",
       {0xFD},
       "Unexpected end-of-file [FileRead] [FujiGetRecLen] [IsWhichLaheyFile]",
       false,
       "Unexpected end-of-file [FileRead] [GetRecLen] [GetLaheyRec]"},
      {"ol_cut_in_marker",
       {0xFD, 0x11},
       "Unexpected end-of-file [FileRead] [FujiGetRecLen] [IsWhichLaheyFile]",
       false,
       "Unexpected end-of-file [FileRead] [GetRecLen] [GetLaheyRec]"},
      {"ol_bad_nextra",
       {0xFD, 0x10, 'A', 'B', 'C', 'D', 0x15},
       "File record too long [IsWhichLaheyFile]",
       false,
       "Bad NExtraCheck value [ChkRecLen] [GetLaheyRec]"},
      {"ol_bad_reclen",
       {0xFD, 0x10, 'A', 'B', 'C', 'D', 0x18},
       "File record too long [IsWhichLaheyFile]",
       false,
       "Bad RecLenCheck value [ChkRecLen] [GetLaheyRec]"},
      {"ol_cut_in_data",
       {0xFD, 0x10, 'A', 'B'},
       "File record too long [IsWhichLaheyFile]",
       false,
       "Unexpected end-of-file [FileRead] [GetLaheyRec]"},
      {"ol_cut_before_data",
       {0xFD, 0x01, 0x01},
       "Unexpected end-of-file [FileRead] [FujiGetRecLen] [IsWhichLaheyFile]",
       false,
       "Unexpected end-of-file [FileRead] [GetLaheyRec]"},
      {"ol_cut_in_trailer",
       {0xFD, 0x08, 'x', 'y'},
       "File record too long [IsWhichLaheyFile]",
       false,
       "Unexpected end-of-file [FileRead] [ChkRecLen] [GetLaheyRec]"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = Put(std::string(c.name) + ".bin", c.bytes);
    std::string err;
    bool nf = false;
    EXPECT_FALSE(IsWhichLaheyFile(p, nf, err));
    EXPECT_EQ(err, c.detect);
    double dt = 0;
    EXPECT_EQ(GetLaheyFileKind(p, dt, err), 3);
    LaheyRecordFile f;
    EXPECT_FALSE(OpenLaheyFile(f, p, nf, err));
    EXPECT_EQ(err, std::string(c.detect) + " [OpenLaheyFile]");
    // A failed open must not leave the file open, whichever step refused it.
    EXPECT_FALSE(f.IsOpen());
    // Rows without a read message are damaged only in ways that detection looks for, or add
    // nothing to a direct read of the first record.
    if (c.read == nullptr) continue;
    ASSERT_TRUE(f.OpenRead(p));
    if (!c.readNf) {
      ASSERT_TRUE(f.Skip(1));
    }
    std::span<const unsigned char> rec;
    EXPECT_FALSE(GetLaheyRec(f, rec, c.readNf, err));
    EXPECT_EQ(err, c.read);
  }
}

TEST_F(LheyTest, MissingEmptyAndUncreatableFiles) {
  std::string err;
  bool nf = false;
  const std::string missing = Path("missing.har");
  EXPECT_FALSE(IsWhichLaheyFile(missing, nf, err));
  EXPECT_EQ(err, "No such file:" + missing + " [IsWhichLaheyFile]");
  LaheyRecordFile f;
  EXPECT_FALSE(OpenLaheyFile(f, missing, nf, err));
  EXPECT_EQ(err, "No such file:" + missing + " [IsWhichLaheyFile] [OpenLaheyFile]");
  double dt = 0;
  EXPECT_EQ(GetLaheyFileKind(missing, dt, err), 0);
  // With no file there is no date, and -1 marks that; the empty file further down does exist, so
  // it gets kind 3 and a real date.
  EXPECT_EQ(dt, -1);
  EXPECT_EQ(GetLaheyFileKind(dir_, dt, err), 0);  // a folder is not a file

  const std::string empty = Put("empty.har", {});
  EXPECT_FALSE(IsLaheyFile(empty, err));
  EXPECT_EQ(err, "Empty file:" + empty + " [IsWhichLaheyFile]");
  EXPECT_EQ(GetLaheyFileKind(empty, dt, err), 3);
  EXPECT_GT(dt, 0);

  // A named pipe with no writer is refused at once rather than waited on.
  const std::string fifo = Path("pipe.har");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(IsLaheyFile(fifo, err));
  EXPECT_EQ(err, "Empty file:" + fifo + " [IsWhichLaheyFile]");

  const std::string nodir = Path("nodir/x.har");
  EXPECT_FALSE(CreateLaheyFile(f, nodir, true, err));
  EXPECT_EQ(err, "Can't create file: " + nodir + ": its folder does not exist [CreateLaheyFile]");
}

TEST_P(LheyLayoutTest, SkippingIntoATruncatedRecordFails) {
  const bool nf = GetParam();
  const std::string p = Path("cut.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, nf, err));
  ASSERT_TRUE(WriteLaheyRec(f, "NAME", 4, nf, err));
  const LheyfileBytes r = Pattern(100, 3);
  ASSERT_TRUE(WriteLaheyRec(f, r.data(), 100, nf, err));
  ASSERT_TRUE(f.Close(err));
  LheyfileBytes bytes = Slurp(p);
  // Cuts the trailer and part of the 100 data bytes but leaves the leading marker whole, so the
  // length is read correctly and the fault shows only when the data is skipped.
  bytes.resize(bytes.size() - 50);
  const std::string q = Put("cut2.bin", bytes);
  ASSERT_TRUE(f.OpenRead(q));
  if (!nf) {
    ASSERT_TRUE(f.Skip(1));
  }
  std::string name;
  bool found = false;
  ASSERT_TRUE(GetHead(f, name, found, nf, err));
  // Seeking past the end of a file succeeds, so the skip has to notice the missing bytes itself.
  // Unlike a clean end, where the call returns true, this returns false with found false.
  EXPECT_FALSE(GetHead(f, name, found, nf, err));
  EXPECT_FALSE(found);
  EXPECT_EQ(err, "Unexpected end-of-file [FileRead] [SkipHead] [GetHead]");
}

TEST_F(LheyTest, CallerBufferTooSmallIsRefused) {
  const std::string p = Path("s.bin");
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, p, true, err));
  ASSERT_TRUE(WriteLaheyRec(f, "NAME", 4, true, err));
  ASSERT_TRUE(WriteLaheyRec(f, "0123456789", 10, true, err));
  ASSERT_TRUE(f.Close(err));
  bool nf = false;
  ASSERT_TRUE(OpenLaheyFile(f, p, nf, err));
  LheyfileBytes small(8);
  std::int32_t len = 0;
  ASSERT_TRUE(GetLaheyRec(f, std::span<unsigned char>(small), len, nf, err));
  // The 8-byte buffer took the 4-byte name but can't hold 10 bytes. The record is refused rather
  // than cut short, with the same message as one over the general limit.
  EXPECT_FALSE(GetLaheyRec(f, std::span<unsigned char>(small), len, nf, err));
  EXPECT_EQ(err, "File record too long [GetLaheyRec]");
}

TEST_F(LheyTest, WriteFailuresAreReported) {
  // Opening /dev/full works but writing to it fails with "no space left", which stands in for a
  // full disk.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (bool nf : {false, true}) {
    LaheyRecordFile f;
    std::string err;
    ASSERT_TRUE(CreateLaheyFile(f, "/dev/full", nf, err)) << err;
    // Larger than the I/O buffer, so it goes to the device at once.
    const LheyfileBytes big(2000000, 1);
    EXPECT_FALSE(WriteLaheyRec(f, big.data(), static_cast<std::int32_t>(big.size()), nf, err));
    EXPECT_EQ(err, "cannot write to disk (probably no space) [WriteLaheyRec]");
    // These 4004 bytes would fit in the I/O buffer, yet the call fails: an earlier write error
    // sticks to the file and later writes report it too.
    EXPECT_FALSE(WriteRecBuf(f, nullptr, 0, big.data(), 1000, 4, nf, err));
    EXPECT_EQ(err, "cannot write to disk (probably no space) [WriteRecBuf]");
    EXPECT_FALSE(f.Close(err));
    // The close names the cause and the room the file's bytes needed.
    EXPECT_EQ(err.rfind("cannot write to disk (probably no space): the disk is full; this save needs more than ", 0), 0u)
        << err;
  }
  // The element bytes are the first to reach the device: the short write is named.
  for (bool nf : {false, true}) {
    LaheyRecordFile f;
    std::string err;
    ASSERT_TRUE(CreateLaheyFile(f, "/dev/full", nf, err));
    const LheyfileBytes big(2000000, 1);
    // Marker, blanks and head are small enough to wait in the buffer; the 2000000 element bytes
    // are not, so the failure shows up while the elements are written and gets its own message.
    EXPECT_FALSE(WriteRecBuf(f, "hd", 2, big.data(), 1000000, 2, nf, err));
    EXPECT_EQ(err, "Count<>LenElms [WriteRecBuf]");
  }
  // Buffered bytes that cannot be flushed fail the close.
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, "/dev/full", true, err));
  // The 12 bytes stay in the buffer, so the write reports success although nothing has reached the
  // device. A save is known to be good only once Close has returned true.
  ASSERT_TRUE(WriteLaheyRec(f, "NAME", 4, true, err));
  EXPECT_FALSE(f.Close(err));
}

}  // namespace

}  // namespace KX_TEST_FILE
