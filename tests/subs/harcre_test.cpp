/*
 * Exercises write types, creation records, the duplicate check and the copying of headers by
 * putting small files on numbered units and reading back what came of them. Files come from the
 * library's own writers or, where they must be old or damaged, from raw records built piece by
 * piece. One status string runs through a test and is cleared after an expected error before it is
 * checked again, so that old text cannot decide a later check. Messages meant for the terminal are
 * captured by the base class and searched as text.
 */
#include "subs/harcre.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "subs/har_testutil.h"
#include "subs/harin.h"
#include "subs/hartyp.h"
#include "subs/zkstop.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using kx::testing::Bytes;

class HarCreTest : public kx::testing::HarTest {
 protected:
  // The base set-up comes first, since it clears the run and fills in the switches that later
  // calls work with.
  void SetUp() override {
    HarTest::SetUp();
    std::string st;
    ZKSCMP(st);
  }
  // Puts n strings "t" of length 4 under one name. The ASSERT inside returns from this helper
  // alone: the calling test is marked failed but runs on.
  void Texts(int unit, const char* name, int n = 1) {
    std::vector<std::string> v(static_cast<std::size_t>(n), "t");
    std::string st;
    PUTCV(unit, name, v, 4, 1, n, 4, "x", st);
    ASSERT_EQ(st, "");
  }
};

TEST_F(HarCreTest, WriteTypeAndBlanks) {
  Create(110, "wt.har");
  std::string st, wt = "ha";
  ZKFLWT("wr", 110, wt, st);
  int nb = 0;
  ZKFLNB("wr", 110, nb, st);
  ASSERT_EQ(st, "");
  // Overwritten before the read, so that "ha" can only come from the file; nb is set to -1 below
  // for the same reason.
  wt = "??";
  ZKFLWT("rd", 110, wt, st);
  EXPECT_EQ(wt, "ha");
  nb = -1;
  ZKFLNB("rd", 110, nb, st);
  EXPECT_EQ(nb, 0);
  // XXWT as the seventh header, or no file content at all: "4b".
  Create(111, "late.har");
  for (const char* h : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF"}) Texts(111, h);
  wt = "ha";
  ZKFLWT("wr", 111, wt, st);
  ZKFLWT("rd", 111, wt, st);
  EXPECT_EQ(wt, "4b");
  Create(112, "empty.har");
  wt = "ha";
  ZKFLWT("rd", 112, wt, st);
  EXPECT_EQ(wt, "4b");
  // With nothing on the file the answer is 4, not the 0 that was written and read back on unit
  // 110.
  ZKFLNB("rd", 112, nb, st);
  EXPECT_EQ(nb, 4);
  wt = "zz";
  ZKFLWT("wr", 112, wt, st);
  EXPECT_EQ(st, "E-Unexpected WriteType:zz");
}

TEST_F(HarCreTest, CreationInformationOfEachKind) {
  std::string st;
  Create(113, "c.har");
  // The kind is given in capitals here and in small letters to RCREPW, and both are accepted.
  WRCREF(113, "PROG 1.0", "HEADER", st);
  ASSERT_EQ(st, "");
  RCREPW(113, "header", true, 0, st);
  ASSERT_EQ(st, "");
  EXPECT_NE(Out().find(" !    PROG 1.0"), std::string::npos) << Out();
  EXPECT_NE(Out().find("KALDREX software release"), std::string::npos);
  EXPECT_NE(Out().find("compiled with"), std::string::npos);

  Create(114, "c.bin");
  WRCREF(114, "PROG 2.0", "unformatted", st);
  WriteRaw(114, Bytes().S("DATA").b);
  // The unit stands behind DATA at this point, so the call has to go back to the creation records
  // by itself and then stop right after them.
  RCREPW(114, "unformatted", false, 0, st);
  ASSERT_EQ(st, "");
  std::vector<unsigned char> rec;
  ASSERT_EQ(RtReadRecord(114, rec), 0);  // just after the creation records
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "DATA");

  // The older second record of two strings (144 characters) has no date.
  Create(115, "old.bin");
  WriteRaw(115, Bytes().S("CREI").b);
  // Four blanks and two strings of 70 make the 144 characters.
  WriteRaw(115, Bytes().S("    ").S(std::string(70, 'p')).S(std::string(70, 'r')).b);
  RCREPW(115, "unformatted", true, 0, st);
  EXPECT_EQ(st, "");
  // A second record cut short is an error of the creation information.
  Create(116, "bad.bin");
  WriteRaw(116, Bytes().S("CREI").b);
  // Nine characters in all, too few for even the first string of 70.
  WriteRaw(116, Bytes().S("    ").S("short").b);
  RCREPW(116, "unformatted", false, 0, st);
  EXPECT_EQ(st, "E--ERROR READING CREATION INFORMATION");
  st.clear();
  // A header-array file read as unformatted is recognised by its XXCR.
  RtRewind(113);
  RCREPW(113, "unformatted", true, 0, st);
  EXPECT_EQ(st, "");

  ASSERT_EQ(RtOpen(117, Path("c.txt"), RtStatus::Replace, true, true), 0);
  WRCREF(117, "PROG 3.0", "formatted", st);
  ASSERT_EQ(st, "");
  RtRewind(117);
  std::string line;
  RtReadLine(117, line);
  EXPECT_EQ(line, "CREI");
  RtReadLine(117, line);
  EXPECT_EQ(line.size(), 70u);
  // The unit stands after the second line and is not rewound, yet the read succeeds.
  RCREPW(117, "formatted", false, 0, st);
  EXPECT_EQ(st, "");
  // The "print" kind can be written, as on unit 125 below, but asking to read it back is an error.
  RCREPW(117, "print", false, 0, st);
  EXPECT_EQ(st, "E-Print file creation read error");
  st.clear();

  // A header-array file without creation information says so; a listing gets comment lines.
  Create(124, "none.har");
  std::vector<std::string> v{"x"};
  // An ordinary header alone, with no WRCREF before it. Missing creation information is reported
  // on the terminal and leaves the status empty.
  PUTCV(124, "ONLY", v, 1, 1, 1, 1, "one", st);
  RCREPW(124, "header", true, 0, st);
  EXPECT_EQ(st, "");
  EXPECT_NE(Out().find(" !  (There is no CREATION information on this file.)"), std::string::npos);
  ASSERT_EQ(RtOpen(125, Path("list.txt"), RtStatus::Replace, true, true), 0);
  WRCREF(125, "PROG 4.0", "print", st);
  ASSERT_EQ(st, "");
  RtRewind(125);
  std::string all, l;
  while (RtReadLine(125, l) == 0) all += l + "\n";
  EXPECT_NE(all.find(" ! This file was created at "), std::string::npos) << all;
  EXPECT_NE(all.find(" !  PROG 4.0"), std::string::npos) << all;
  EXPECT_NE(all.find(" the KALDREX software release"), std::string::npos) << all;
}

TEST_F(HarCreTest, CreationInformationWhenAFileIsOpened) {
  std::string st;
  Create(126, "made.har");
  WRCREF(126, "MAKER 2.0", "header", st);
  Reopen(126, "made.har");
  ZkReadCreationOnOpen(126, "header", st);
  EXPECT_EQ(st, "");
  EXPECT_NE(Out().find(" !    MAKER 2.0"), std::string::npos) << Out();
  std::vector<unsigned char> rec;
  ASSERT_EQ(RtReadRecord(126, rec), 0);  // rewound
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "XXCR");

  // XXCR whose data record is cut short: a warning, and the file stays usable.
  Create(127, "damaged.har");
  WriteRaw(127, Bytes().S("XXCR").b);
  Bytes d;
  // The description promises two strings of 70, that is 140 characters; the data record after it
  // brings only the five of "short".
  d.S("    ").S("1C").S("FULL").S(std::string(70, ' ')).I(2).I(2).I(70);
  WriteRaw(127, d.b);
  WriteRaw(127, Bytes().S("    ").I(1).I(2).I(2).S("short").b);
  Reopen(127, "damaged.har");
  int warnings = 0;
  // The count is taken before and after, so the check holds whatever number of warnings the run
  // already had.
  ZKWRN("hm", warnings);
  ZkReadCreationOnOpen(127, "header", st);
  EXPECT_EQ(st, "W-Problem reading Creation Information");
  int after = 0;
  ZKWRN("hm", after);
  EXPECT_EQ(after, warnings + 1);
  EXPECT_NE(Out().find("WARNING. Problem in reading the Creation Information from this file."), std::string::npos)
      << Out();
  EXPECT_NE(Out().find("(Is this file really a Header Array file?)"), std::string::npos);
  ASSERT_EQ(RtReadRecord(127, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "XXCR");
}

TEST_F(HarCreTest, DuplicateHeaders) {
  std::string st;
  int noDup = 1;
  // Names are compared without regard to case: positions 1, 3 and 4 are one name and EFGH stands
  // alone. noDup starts at 1, so the 0 must come from the call.
  DUPHD(4, {"ABCD", "EFGH", "abcd", "AbCd"}, noDup, st);
  EXPECT_EQ(noDup, 0);
  EXPECT_EQ(st, "W-Duplicate headers");
  const std::string out = Out();
  // One details block for position 1 with 3 and 4; none for 3 on its own.
  EXPECT_EQ(out.find("Below are details"), out.rfind("Below are details"));
  EXPECT_NE(out.find("       4                  AbCd"), std::string::npos) << out;

  // Under 'w' a duplicate gives a warning and the file is kept. PUTCV takes both spellings without
  // complaint; the duplicate is reported when CLNWHF closes the file.
  char policy = 'w', occ = 'n';
  st.clear();
  ZKDPHS("s", policy, occ, 0, st);
  int u1 = 0, u2 = 0;
  ZKUNIT("new", u1, st);
  ZKUNIT("new", u2, st);
  Create(u1, "dup.har");
  Texts(u1, "ABCD");
  Texts(u1, "abcd");
  CLNWHF(u1, "keep", st);
  EXPECT_EQ(st, "W-Duplicate headers");
  EXPECT_TRUE(std::filesystem::exists(Path("dup.har")));
  EXPECT_FALSE(RtIsConnected(u1));

  policy = 'd';
  st.clear();
  ZKDPHS("s", policy, occ, 0, st);
  Create(u2, "dup2.har");
  Texts(u2, "ABCD");
  Texts(u2, "abcd");
  // Under 'd' the file is deleted although "keep" is asked for.
  CLNWHF(u2, "keep", st);
  EXPECT_EQ(st, "E-Duplicate headers");
  EXPECT_FALSE(std::filesystem::exists(Path("dup2.har")));
  EXPECT_NE(Out().find("This new Header Array file deleted because of the above errors."), std::string::npos);
}

TEST_F(HarCreTest, CopyingHeaders) {
  std::string st;
  Create(120, "in.har");
  // 1024 is a length that still copies, and 1025, one more, is refused.
  std::vector<std::string> longs{std::string(1024, 'a')};
  PUTCV(120, "L124", longs, 1024, 1, 1, 1024, "long", st);
  std::vector<std::string> longer{std::string(1025, 'b')};
  PUTCV(120, "L125", longer, 1025, 1, 1, 1025, "longer", st);
  std::vector<float> r{1, 2, 3, 4};
  PUTRV(120, "REAL", r, 1, 2, 2, "reals", st);
  ASSERT_EQ(st, "");
  Create(121, "out.har");
  ZKTRHD("l124", 120, 121, st);
  ZKTRHD("REAL", 120, 121, st);
  ASSERT_EQ(st, "");
  // L125 lies before REAL on the input file, so after copying REAL the search must find a header
  // behind the current position.
  ZKTRHD("L125", 120, 121, st);
  EXPECT_EQ(st, "E-Cannot handle strings of length 1025");
  st.clear();
  ZKTRHD("NONE", 120, 121, st);
  EXPECT_EQ(st, "E-header \"NONE\" not found");
  st.clear();
  int count = 0;
  std::vector<std::string> names(5);
  LSTHD2(121, false, 5, "MMHEAD", names, count, st);
  // Only L124 and REAL are there: the two failed copies added no header.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names[0], "L124");  // the name as the file spells it
  std::vector<float> back(4);
  std::string ln;
  GETRMC(121, "REAL", back, 2, 2, 2, 2, ln, st);
  EXPECT_EQ(back, r);
}

TEST_F(HarCreTest, ADamagedHeaderIsNotCopied) {
  // An "RL" header whose block bounds lie outside its dimensions.
  Create(122, "bad.har");
  WriteRaw(122, Bytes().S("BADR").b);
  Bytes d;
  d.S("    ").S("RL").S("FULL").S(std::string(70, ' ')).I(7);
  for (int v : {2, 2, 1, 1, 1, 1, 1}) d.I(v);
  WriteRaw(122, d.b);
  Bytes dims;
  // The leading integers of the records from here on run 3, 2, 1, down to the last record of the
  // header.
  dims.S("    ").I(3).I(7);
  for (int v : {2, 2, 1, 1, 1, 1, 1}) dims.I(v);
  WriteRaw(122, dims.b);
  Bytes bounds;
  bounds.S("    ").I(2);
  // Seven pairs of first and last index. The second pair, 1 to 3, goes past the dimension of 2.
  for (int v : {1, 2, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}) bounds.I(v);
  WriteRaw(122, bounds.b);
  Bytes vals;
  vals.S("    ").I(1);
  // Six values fit the bounds, 2 times 3, so the record's length agrees with them and the conflict
  // is with the dimensions alone.
  for (int i = 0; i < 6; ++i) vals.F(1.0f);
  WriteRaw(122, vals.b);
  RtRewind(122);
  Create(123, "copy.har");
  std::string st;
  ZKTRHD("BADR", 122, 123, st);
  EXPECT_EQ(st, "E-Block bounds outside the array");
  RtClose(123, false);
  // Not even the header's name was written: the bounds are refused before the output is touched.
  EXPECT_EQ(std::filesystem::file_size(Path("copy.har")), 0u);
}

// The peak resident memory of this process since the last ResetPeak, in KB.
long PeakKb() {
  std::ifstream in("/proc/self/status");
  // The number follows the six characters of "VmHWM:"; stol skips the blanks before it and stops
  // at the unit after it.
  for (std::string l; std::getline(in, l);)
    if (l.rfind("VmHWM:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}
// Writing 5 here makes Linux set the peak back to the present use. Without it, a higher peak from
// earlier work in the process would hide what the copy takes. The temporary stream is flushed as
// the statement ends.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(HarCreTest, SizesBeyondTheFileAreRefusedBeforeAnythingIsSized) {
  // Each header claims some 256 MB of values on a file of a few bytes: the
  // copy fails as a damaged file, not as one beyond memory, and takes none.
  struct C {
    const char* type;
    const char* storage;
    // The product gives the size claimed: 8192 times 8192 values of 4 bytes are 256 MB, and
    // 2097152 strings of 100 characters are 200 MB.
    std::vector<int> dims;
  } cases[] = {
      {"2I", "FULL", {1 << 13, 1 << 13}},
      {"2R", "FULL", {1 << 13, 1 << 13}},
      {"1C", "FULL", {1 << 21, 100}},
      {"RE", "FULL", {1 << 13, 1 << 13, 1, 1, 1, 1, 1}},
      {"RL", "FULL", {1 << 12, 1 << 12, 4, 1, 1, 1, 1}},
  };
  // A case takes two units, the damaged file and its copy, hence the step of 2 at the end of the
  // loop.
  int unit = 130;
  for (const C& c : cases) {
    SCOPED_TRACE(c.type);
    Create(unit, std::string("big") + c.type + ".har");
    WriteRaw(unit, Bytes().S("BIGH").b);
    Bytes d;
    d.S("    ").S(c.type).S(c.storage).S(std::string(70, ' ')).I(static_cast<std::int32_t>(c.dims.size()));
    for (int v : c.dims) d.I(v);
    WriteRaw(unit, d.b);
    WriteRaw(unit, Bytes().S("    ").I(1).F(1.0f).b);
    RtRewind(unit);
    Create(unit + 1, std::string("copy") + c.type + ".har");
    // Reset only once both files are set up, so that the growth measured belongs to the copy.
    ResetPeak();
    const long before = PeakKb();
    std::string st;
    ZKTRHD("BIGH", unit, unit + 1, st);
    EXPECT_NE(st, "");
    EXPECT_EQ(st.find("memory"), std::string::npos) << st;
    // The limit is 64 MB in KB: room for ordinary buffers, but well below the smallest claim of
    // 200 MB.
    EXPECT_LT(PeakKb() - before, 64 * 1024);
    unit += 2;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
