// Writing header-array files: order, stamps, blocking, storage choice,
// labelling, round trips in both layouts and safe saving.
#include "hardata/harfile.h"

#include "harfile_testutil.h"

#include <gtest/gtest.h>

#include "support/readonly.h"
#include "support/smalldisk.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testutil;

namespace {

// The sparse threshold outlives a single test, so it is put to 100 before each one and again
// afterwards; otherwise a test that lowers it would change the storage chosen in later ones. At
// 100 a real header is written FULL even when all its values are zero.
class HarWrite : public ::testing::Test {
 protected:
  void SetUp() override { SetSparseThreshold(100); }
  void TearDown() override { SetSparseThreshold(100); }

  // Program name and date are fixed, so that repeated saves of the same data carry the same
  // stamps. The text returned in head is not looked at.
  bool Write(THarData* f, const std::string& name, std::string& err) {
    std::string head;
    return WriteHarFile(dir.File(name), "tester", "02/02/2026", f, head, err);
  }
  std::vector<std::string> NamesOnFile(const std::string& name) {
    std::vector<std::string> names;
    // A record of exactly four bytes is taken for a header name. Data records are longer, as they
    // have more behind their four blanks.
    for (const auto& r : Records(dir.File(name)))
      if (r.size() == 4) names.push_back(RecText(r));
    return names;
  }
  // The data records of the header named n (everything up to the next name).
  std::vector<std::vector<unsigned char>> RecordsOf(const std::string& file, const std::string& n) {
    std::vector<std::vector<unsigned char>> out;
    bool in = false;
    // A name record switches collecting on or off. The comparison is exact, so n has to be padded
    // to four characters, as in "A   ". Records of two headers with the same name would be joined.
    for (const auto& r : Records(dir.File(file))) {
      if (r.size() == 4) {
        in = RecText(r) == n;
        continue;
      }
      if (in) out.push_back(r);
    }
    return out;
  }
  TempFolder dir;
};

}  // namespace

TEST_F(HarWrite, OrderAndStamps) {
  PHarData f = NewFile();
  Add(f.get(), Make1CHead("A", 3, {"a"}));
  Add(f.get(), Make1CHead("XXAB", 3, {"x"}));
  Add(f.get(), Make1CHead("B", 3, {"b"}));
  // Set here to show that it is not written: XXFF is absent from the expected names.
  f->XXFF = Make1CHead("XXFF", 3, {"f"});
  std::string err;
  ASSERT_TRUE(Write(f.get(), "o.har", err)) << err;
  // The special headers come first, then XXAB, although it was added after A, and then the
  // ordinary headers in the order they were added.
  EXPECT_EQ(NamesOnFile("o.har"),
            (std::vector<std::string>{"XXCD", "XXCR", "XXHS", "XXAB", "A   ", "B   "}));
  auto cd = RecordsOf("o.har", "XXCD");
  ASSERT_EQ(cd.size(), 2u);
  // Behind the four blanks come 2 characters of type, 4 of storage and 70 of long name. The name
  // has 22 here, so 48 blanks fill it up.
  EXPECT_EQ(RecText(cd[0]).substr(4, 76), "1CFULLCreation Date and Time" + std::string(48, ' '));
  // Texts start at byte 16, behind the four blanks and three integers. The date is the one given
  // to this write and replaces the one given to NewFile.
  EXPECT_EQ(RecText(cd[1]).substr(16), "at 02/02/2026" + std::string(57, ' '));
  auto cr = RecordsOf("o.har", "XXCR");
  EXPECT_EQ(RecText(cr[1]).substr(16, 6), "tester");
  // The strings of this header are 70 long, so the second one starts at 16 + 70 = 86.
  EXPECT_EQ(RecText(cr[1]).substr(86, 18), "HARFILE 3/Jun/2009");
  // New Fujitsu: no prefix byte; the first record is the 4-byte name.
  auto bytes = ReadBytes(dir.File("o.har"));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 12),
            (std::vector<unsigned char>{4, 0, 0, 0, 'X', 'X', 'C', 'D', 4, 0, 0, 0}));

  f->NewFujitsu = false;
  ASSERT_TRUE(Write(f.get(), "old.har", err)) << err;
  bytes = ReadBytes(dir.File("old.har"));
  // The old layout opens with a prefix byte and frames the name with single bytes instead of
  // four-byte lengths, so seven bytes cover all of it.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 7),
            (std::vector<unsigned char>{0xFD, 0x10, 'X', 'X', 'C', 'D', 0x14}));
}

TEST_F(HarWrite, OnlySpecialHeadersAndHistoryRules) {
  PHarData f = NewFile();
  std::string err;
  ASSERT_TRUE(Write(f.get(), "s.har", err)) << err;
  EXPECT_EQ(NamesOnFile("s.har"), (std::vector<std::string>{"XXCD", "XXCR", "XXHS"}));
  // Without history lines the XXHS header is left out altogether rather than written empty.
  f->XXHS->NStrings = 0;
  ASSERT_TRUE(Write(f.get(), "s2.har", err)) << err;
  EXPECT_EQ(NamesOnFile("s2.har"), (std::vector<std::string>{"XXCD", "XXCR"}));
  // History lines must be 60 long, the width AddHistLine breaks at. A refused save leaves no file
  // under the new name, as the check with access confirms.
  f->XXHS = Make1CHead("XXHS", 70, {"h"});
  EXPECT_FALSE(Write(f.get(), "s3.har", err));
  EXPECT_EQ(err, "History strings are of length 70 should be 60. [WriteHarFile]");
  EXPECT_EQ(access(dir.File("s3.har").c_str(), F_OK), -1);
}

TEST_F(HarWrite, FullBlocking) {
  PHarData f = NewFile();
  // A value record holds at most 7000 values. With 100 in dimension 1 that makes 70 whole steps of
  // dimension 2, so the 10000 values go out as steps 1 to 70 and then 71 to 100.
  Add(f.get(), MakeReal("H100", {100, 100}, [](std::size_t i) { return float(i + 1); }));
  Add(f.get(), MakeReal("H34", {3, 4}, [](std::size_t i) { return float(i); }));
  // A single dimension that exceeds the limit is itself cut, here into 7000 and 3000.
  Add(f.get(), MakeReal("HTK", {10000}, [](std::size_t i) { return float(i); }));
  std::string err;
  ASSERT_TRUE(Write(f.get(), "b.har", err)) << err;

  auto r = RecordsOf("b.har", "H100");
  // Descriptor and set record and one label-less set... this header has no sets:
  // descriptor "RE" with "Unk" names, the set record, then 5 data records.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(RecText(r[0]).substr(4, 6), "REFULL");
  // The first integer of these records counts down the records left, its own included: 5 for the
  // sizes, 4 and 3 for the first range and its values, 2 and 1 for the second pair.
  EXPECT_EQ(HeadInt(r[2], 0), 5);
  EXPECT_EQ(HeadInt(r[3], 0), 4);
  EXPECT_EQ(HeadInt(r[3], 1), 1);
  EXPECT_EQ(HeadInt(r[3], 2), 100);
  EXPECT_EQ(HeadInt(r[3], 3), 1);
  EXPECT_EQ(HeadInt(r[3], 4), 70);
  // Eight bytes stand in front of the values: the four blanks and the countdown integer.
  EXPECT_EQ(r[4].size(), 8u + 4 * 7000);
  EXPECT_EQ(HeadInt(r[5], 3), 71);
  EXPECT_EQ(HeadInt(r[5], 4), 100);
  EXPECT_EQ(r[6].size(), 8u + 4 * 3000);
  EXPECT_EQ(HeadInt(r[6], 0), 1);

  r = RecordsOf("b.har", "H34 ");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(HeadInt(r[2], 0), 3);
  EXPECT_EQ(HeadInt(r[3], 0), 2);
  EXPECT_EQ(HeadInt(r[4], 0), 1);
  EXPECT_EQ(r[4].size(), 8u + 4 * 12);

  r = RecordsOf("b.har", "HTK ");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[4].size(), 8u + 4 * 7000);
  EXPECT_EQ(r[6].size(), 8u + 4 * 3000);
}

TEST_F(HarWrite, EmptyRealAndIntegerBlocks) {
  PHarData f = NewFile();
  // An array without values still gets its sizes, one range and a value record with nothing behind
  // its head, so the sequence of records is the usual one.
  Add(f.get(), MakeReal("Z", {3, 0}));
  // Integer records hold whole columns and also stay within 7000 values. Two columns of 3500 just
  // fit, so the five go out as 1 to 2, 3 to 4 and 5 alone.
  Add(f.get(), Make2I("I", 3500, 5));
  Add(f.get(), Make2I("E", 0, 4));
  std::string err;
  ASSERT_TRUE(Write(f.get(), "e.har", err)) << err;
  auto r = RecordsOf("e.har", "Z   ");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(HeadInt(r[2], 0), 3);
  EXPECT_EQ(HeadInt(r[3], 0), 2);
  EXPECT_EQ(HeadInt(r[3], 4), 0);  // dimension 2: 1..0
  EXPECT_EQ(r[4].size(), 8u);

  r = RecordsOf("e.har", "I   ");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(HeadInt(r[1], 0), 3);
  // Integers 5 and 6 of the head are the first and last column in the record.
  EXPECT_EQ(HeadInt(r[1], 5), 1);
  EXPECT_EQ(HeadInt(r[1], 6), 2);
  EXPECT_EQ(HeadInt(r[2], 5), 3);
  EXPECT_EQ(HeadInt(r[2], 6), 4);
  EXPECT_EQ(HeadInt(r[3], 0), 1);
  EXPECT_EQ(HeadInt(r[3], 5), 5);
  EXPECT_EQ(r[3].size(), 32u + 4 * 3500);
  EXPECT_EQ(HeadInt(r[1], 7), 1001);  // row 1, column 1

  r = RecordsOf("e.har", "E   ");
  ASSERT_EQ(r.size(), 2u);
  // The head alone, four blanks and seven integers. Its row range ends at 0, as there are no rows.
  EXPECT_EQ(r[1].size(), 32u);
  EXPECT_EQ(HeadInt(r[1], 0), 1);
  EXPECT_EQ(HeadInt(r[1], 4), 0);
}

TEST_F(HarWrite, SparseChoiceAndBlocking) {
  // Sparse storage needs a share of zeros above the threshold, not equal to it. Of 100 values, 39
  // non-zeros leave 61 zeros, which is over 60, while 40 leave exactly 60 and stay FULL. For the
  // same reason a threshold of 100 rules sparse storage out.
  struct Case {
    int threshold, n, nnz;
    const char* storage;
    // A record takes up to 2333 entries, so 4667 need three, with a single entry in the last.
    // Without any non-zeros there is still one record, with 0 entries.
    std::vector<int> heads;  // entries per sparse record
  } cases[] = {
      {60, 100, 39, "SPSE", {39}}, {60, 100, 40, "FULL", {}}, {100, 100, 0, "FULL", {}},
      {60, 100, 0, "SPSE", {0}},   {60, 20000, 4666, "SPSE", {2333, 2333}},
      {60, 20000, 4667, "SPSE", {2333, 2333, 1}},
  };
  for (const auto& c : cases) {
    SetSparseThreshold(c.threshold);
    PHarData f = NewFile();
    // Spreads the non-zeros out: 39 of 100 give a step of 2, so they sit at 0, 2 and so on up to
    // 76. The condition below tests nnz first, because step is 0 when there are none and i % 0
    // must not be computed.
    const int step = c.nnz ? c.n / c.nnz : 0;
    Add(f.get(), MakeReal("SP", {c.n}, [&](std::size_t i) {
          return (c.nnz && i % step == 0 && int(i / step) < c.nnz) ? float(i + 1) : 0.0f;
        }));
    std::string err;
    ASSERT_TRUE(Write(f.get(), "sp.har", err)) << err;
    // Writing also stores the choice in the header in memory, not just in the file.
    EXPECT_EQ(f->Headers[1]->Storage, c.storage) << c.nnz;
    auto r = RecordsOf("sp.har", "SP  ");
    EXPECT_EQ(RecText(r[0]).substr(6, 4), c.storage);
    if (std::string(c.storage) != "SPSE") continue;
    // Descriptor, set record, first sparse record, then the entries.
    ASSERT_EQ(r.size(), 3 + c.heads.size()) << c.nnz;
    EXPECT_EQ(HeadInt(r[2], 0), c.nnz);
    EXPECT_EQ(r[2].size(), 16u + 80);
    for (std::size_t i = 0; i < c.heads.size(); ++i) {
      const auto& rec = r[3 + i];
      // A countdown of records again, followed by the total of entries and the number in this
      // record.
      EXPECT_EQ(HeadInt(rec, 0), int(c.heads.size() - i));
      EXPECT_EQ(HeadInt(rec, 1), c.nnz);
      EXPECT_EQ(HeadInt(rec, 2), c.heads[i]);
      // An entry takes eight bytes, four for the position and four for the value.
      EXPECT_EQ(rec.size(), 16u + 8 * c.heads[i]);
    }
    if (c.nnz) {
      EXPECT_EQ(HeadInt(r[3], 3), 1);  // first position, 1-based
    }
  }
}

TEST_F(HarWrite, Errors) {
  std::string err;
  PHarData f = NewFile();
  PHeadRec c = Make1CHead("C", 1, {"x"});
  c->StringLength = 0;
  f->Headers[++f->NHeaders] = std::move(c);
  EXPECT_FALSE(Write(f.get(), "x.har", err));
  // The routines add their names in brackets as the failure passes outwards, so the message reads
  // from the innermost one to WriteHarFile.
  EXPECT_EQ(err, "LenString<=0 [Write1CData] [WriteHead:C   ] [WriteHarFile]");

  PHarData g = NewFile();
  Add(g.get(), Make1CHead("A", 1, {"x"}));
  Add(g.get(), Make1CHead("A", 1, {"y"}));
  EXPECT_FALSE(Write(g.get(), "x.har", err));
  EXPECT_EQ(err, "Header \"A   \" appears twice, at positions 1 and 2 [WriteHarFile]");

  LaheyRecordFile lf;
  ASSERT_TRUE(CreateLaheyFile(lf, dir.File("d.har"), true, err));
  const std::int32_t ints[2] = {2, 3};
  // The number of integers must suit the type and storage: 1C does not take two, and for 2I the
  // storage SPSE is not known at all.
  EXPECT_FALSE(WriteDesc(lf, "1C", "FULL", "x", ints, 2, true, err));
  EXPECT_EQ(err, "Bad NInts [WriteDesc]");
  EXPECT_FALSE(WriteDesc(lf, "2I", "SPSE", "x", ints, 3, true, err));
  EXPECT_EQ(err, "Unrecognized Storage Method: SPSE [GetIntsExpected] [WriteDesc]");
  lf.Close();

  PHarData k = NewFile();
  PHeadRec lab = MakeReal("K", {2}, [](std::size_t i) { return float(i); });
  NameSet(lab.get(), 1, "S", Labels("s", 2));
  // The details still mark the labels as known, so the writer expects them and stops at the
  // missing vector.
  lab->SetElements[7].reset();
  Add(k.get(), std::move(lab));
  EXPECT_FALSE(Write(k.get(), "k.har", err));
  EXPECT_EQ(err, "nil SetElements for i=1 [WriteOrgREData] [WriteRealStart] [WriteRLData] "
                 "[WriteHead:K   ] [WriteHarFile]");
  // The labels are still missing, but the lack of data is noticed first.
  k->Headers[1]->HeadMat = TMat7{};
  EXPECT_FALSE(Write(k.get(), "k.har", err));
  EXPECT_EQ(err, "HeadMat.Root=nil [WriteRealStart] [WriteRLData] [WriteHead:K   ] [WriteHarFile]");

  PHeadRec r = MakeReal("R", {2});
  // MakeReal leaves stknow false, which fails first. With that set, acdim has to agree with the
  // header's own number of dimensions, which is 1 and not 2.
  EXPECT_TRUE(ValidREDetails(r.get(), err) == false);
  EXPECT_EQ(err, "stknow false [ValidREDetails]");
  r->RE.stknow = true;
  r->RE.acdim = 2;
  EXPECT_FALSE(ValidREDetails(r.get(), err));
  EXPECT_EQ(err, "acdim<>OrigNDim [ValidREDetails]");
}

TEST_F(HarWrite, UnkNamesAndMismatchedDetails) {
  PHarData f = NewFile();
  PHeadRec h = MakeReal("P", {3, 4}, [](std::size_t i) { return float(i); });
  // Dimension 2 stays unnamed. The writer calls it Unk and its size, here Unk4, and also changes
  // the header in memory. The reader takes such a name off again, so the text is back to "REG*4".
  NameSet(h.get(), 1, "REG", Labels("r", 3));
  Add(f.get(), std::move(h));
  PHeadRec m = MakeReal("Q", {2, 2}, [](std::size_t i) { return float(i); });
  NameSet(m.get(), 1, "A", nullptr);
  m->RE.acdim = 1;  // does not match NDim: written without labelling
  Add(f.get(), std::move(m));
  std::string err;
  ASSERT_TRUE(Write(f.get(), "u.har", err)) << err;
  EXPECT_EQ(f->Headers[1]->RE.StName[2], "Unk4");
  EXPECT_TRUE(f->Headers[1]->RE.stknow);
  auto q = RecordsOf("u.har", "Q   ");
  EXPECT_EQ(RecText(q[0]).substr(4, 2), "RL");

  PHarData back;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(dir.File("u.har"), back, false, false, skipped, err)) << err;
  EXPECT_EQ(back->Headers[1]->RE.StName[2], "");
  EXPECT_EQ(back->Headers[1]->DimText, "REG*4");
  EXPECT_EQ(back->Headers[2]->Type, "RE");
  // An RL header becomes RE when read, and OrigType keeps what the file said. The set name A is
  // gone, because the labelling was not written.
  EXPECT_EQ(back->Headers[2]->OrigType, "RL");
  EXPECT_EQ(back->Headers[2]->DimNames[7], "");
  EXPECT_EQ(back->Headers[2]->DimText, "2*2");
}

TEST_F(HarWrite, SharedSetWrittenOnce) {
  PHarData f = NewFile();
  PHeadRec h = MakeReal("SQ", {3, 3}, [](std::size_t i) { return float(i); });
  PStrVecShared labs = Labels("c", 3);
  NameSet(h.get(), 1, "COM", labs);
  NameSet(h.get(), 2, "COM", labs);
  Add(f.get(), std::move(h));
  std::string err;
  ASSERT_TRUE(Write(f.get(), "sh.har", err)) << err;
  auto r = RecordsOf("sh.har", "SQ  ");
  // Descriptor, set record, one label record, three data records.
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(IntAt(r[1], 4), 1);
  // Labels take twelve characters each and start at byte 16 of their record.
  EXPECT_EQ(RecText(r[2]).substr(16, 24), "c1          c2          ");
  PHarData back;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(dir.File("sh.har"), back, false, false, skipped, err)) << err;
  const THeadRec* b = back->Headers[1].get();
  ASSERT_TRUE(b->SetElements[6]);
  // Sharing does not survive the file: on reading, each of the two dimensions gets a vector of its
  // own.
  EXPECT_NE(b->SetElements[6].get(), b->SetElements[7].get());
  EXPECT_EQ((*b->SetElements[6])[3], "c3");
}

namespace {

// Compares the common fields first and then the data that belong to the type of a: strings,
// integers, or real values with their set details. The trace names the header, as the helper is
// called in loops.
void ExpectSameHeader(const THeadRec& a, const THeadRec& b) {
  SCOPED_TRACE(a.Name);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.LongName, b.LongName);
  EXPECT_EQ(a.Type, b.Type);
  EXPECT_EQ(a.Storage, b.Storage);
  EXPECT_EQ(a.NDim, b.NDim);
  EXPECT_EQ(a.Dims, b.Dims);
  EXPECT_EQ(a.DimNames, b.DimNames);
  EXPECT_EQ(a.DimText, b.DimText);
  if (a.Type == "1C") {
    EXPECT_EQ(a.NStrings, b.NStrings);
    EXPECT_EQ(a.StringLength, b.StringLength);
    for (int i = 1; i <= a.NStrings; ++i) EXPECT_EQ(a.StringRec[i], b.StringRec[i]);
  } else if (a.Type == "2I") {
    EXPECT_EQ(a.NRows, b.NRows);
    EXPECT_EQ(a.NCols, b.NCols);
    for (int r = 1; r <= a.NRows; ++r)
      for (int c = 1; c <= a.NCols; ++c) EXPECT_EQ(a.IntData[r][c], b.IntData[r][c]);
  } else {
    EXPECT_EQ(a.RE.CoeffName, b.RE.CoeffName);
    for (int k = 1; k <= a.NDim; ++k) {
      EXPECT_EQ(a.RE.RDelst[k], b.RE.RDelst[k]);
      EXPECT_EQ(a.RE.eltnam[k], b.RE.eltnam[k]);
      EXPECT_EQ(a.RE.elno[k], b.RE.elno[k]);
    }
    for (int p = 1; p <= 7; ++p) {
      // Stops the comparison when one side has labels and the other has none, because the loop
      // below reads both.
      ASSERT_EQ(bool(a.SetElements[p]), bool(b.SetElements[p])) << p;
      if (a.SetElements[p]) {
        for (int i = 1; i <= a.Dims[p]; ++i) EXPECT_EQ((*a.SetElements[p])[i], (*b.SetElements[p])[i]);
      }
    }
    auto fa = a.HeadMat.Flat();
    auto fb = b.HeadMat.Flat();
    // Equal sizes are required before memcmp reads the same number of bytes from both.
    ASSERT_EQ(fa.size(), fb.size());
    // Compares bits and not values, so -0.0 and 0.0 count as different.
    EXPECT_EQ(std::memcmp(fa.data(), fb.data(), fa.size() * 4), 0);
  }
}

}  // namespace

TEST_F(HarWrite, RoundTripBothLayouts) {
  // At 60 SPAR is stored sparse while DENS stays FULL, so both kinds of storage take part in the
  // round trip.
  SetSparseThreshold(60);
  for (bool nf : {true, false}) {
    PHarData f = NewFile(nf);
    Add(f.get(), Make1CHead("TXT", 7, {"alpha", "be ta", "", "gamma"}, "Some texts"));
    Add(f.get(), Make2I("INT", 7, 3));
    PHeadRec d = MakeReal("DENS", {4, 3, 2}, [](std::size_t i) { return float(i) * 0.37f - 3; },
                          "dense three-dimensional");
    NameSet(d.get(), 1, "REG", Labels("reg", 4));
    NameSet(d.get(), 2, "COM", Labels("commodity_", 3));
    NameSet(d.get(), 3, "SRC", nullptr);
    SetHeaderCoeffName(d.get(), "VDFM");
    Add(f.get(), std::move(d));
    // One value in 17 is non-zero, 118 of 2000, which leaves far more than 60 percent zeros.
    PHeadRec s = MakeReal("SPAR", {50, 40}, [](std::size_t i) {
      return i % 17 == 3 ? -float(i) / 7 : 0.0f;
    });
    NameSet(s.get(), 1, "A50", Labels("a", 50));
    NameSet(s.get(), 2, "B40", Labels("b", 40));
    Add(f.get(), std::move(s));
    PHeadRec e = MakeReal("ELT", {3, 1}, [](std::size_t i) { return float(i) + 0.5f; });
    NameSet(e.get(), 1, "COM", Labels("c", 3));
    // Status 'e' marks a dimension that is a single element of a set: number 2, food, of COM. The
    // details, DimNames[6] and the one label in position 6 must agree, so they are changed
    // together and the header is completed again afterwards.
    e->RE.RDelst[2] = 'e';
    e->RE.elno[2] = 2;
    e->RE.eltnam[2] = "food";
    e->RE.NEltrd = 1;
    e->RE.StName[2] = "COM";
    e->DimNames[6] = "food";
    e->SetElements[6] = Labels("x", 1);
    (*e->SetElements[6])[1] = "food";
    std::string err;
    ASSERT_TRUE(CompleteHeaderRecord(e.get(), err));
    Add(f.get(), std::move(e));
    Add(f.get(), MakeReal("SCAL", {}, [](std::size_t) { return 2.5f; }));
    PHeadRec seven = MakeReal("SEVN", {2, 3, 1, 2, 2, 1, 2}, [](std::size_t i) { return float(i) * 3; });
    // D4 names two dimensions, which is allowed because both have size 2. Dimension 6 gets a name
    // but no labels.
    const char* setNames[] = {"D1", "D2", "ONE", "D4", "D4", "UNO", "D7"};
    for (int k = 1; k <= 7; ++k) {
      const int size = seven->Dims[8 - k];
      NameSet(seven.get(), k, setNames[k - 1], k == 6 ? nullptr : Labels(setNames[k - 1], size));
    }
    Add(f.get(), std::move(seven));
    PHeadRec bits = MakeReal("BITS", {6}, [](std::size_t i) {
      // Negative zero, values too small for a normal float and one close to the largest float show
      // that bits survive and not just rounded values.
      const float v[] = {-0.0f, 1e-38f, std::numeric_limits<float>::denorm_min(), 3.4e38f, 1, -1};
      return v[i];
    });
    Add(f.get(), std::move(bits));
    // These 28800 values exceed one record, so a split over seven dimensions is covered too. One
    // value in seven is zero, too few for sparse storage.
    PHeadRec big = MakeReal("BIG7", {20, 30, 2, 3, 2, 2, 2}, [](std::size_t i) { return i % 7 ? float(i) : 0.0f; });
    Add(f.get(), std::move(big));

    ASSERT_TRUE(Write(f.get(), "rt.har", err)) << err;
    PHarData back;
    bool skipped = false;
    ASSERT_TRUE(ReadHarFile(dir.File("rt.har"), back, false, false, skipped, err)) << err;
    EXPECT_FALSE(skipped);
    EXPECT_EQ(back->NewFujitsu, nf);
    ASSERT_EQ(back->NHeaders, f->NHeaders);
    for (int i = 1; i <= f->NHeaders; ++i) ExpectSameHeader(*f->Headers[i], *back->Headers[i]);
    EXPECT_EQ(back->Headers[4]->Storage, "SPSE");
    EXPECT_EQ(back->Headers[3]->Storage, "FULL");
    EXPECT_EQ(back->Headers[5]->DimNames[6], "food");
    EXPECT_EQ((*back->Headers[5]->SetElements[6])[1], "food");
    EXPECT_EQ(back->XXCR->StringRec[1], "tester");

    // Written again from what was read, the file is byte for byte the same.
    std::string head;
    // Program and date have to be those of the first write, since both are stamped into the file
    // and would make the bytes differ.
    ASSERT_TRUE(WriteHarFile(dir.File("rt2.har"), "tester", "02/02/2026", back.get(), head, err))
        << err;
    EXPECT_EQ(ReadBytes(dir.File("rt.har")), ReadBytes(dir.File("rt2.har")));
  }
}

// A file read and written again keeps each header's kind and values: a real
// matrix stays "2R" (rows and columns as they were), an array without sets
// "RL", each header's records byte for byte as they came. A matrix whose
// values change stays one; one given sets becomes an array.
TEST_F(HarWrite, EveryKindOfHeaderGoesBackAsItCame) {
  const std::vector<std::string> names = {"TEXT", "INTS", "MATX", "ROWV", "COLV", "ONE1", "NONE", "ARRS", "ARRL"};
  for (bool nf : {true, false}) {
    SCOPED_TRACE(nf);
    WriteEveryKindOfHeader(dir.File("kinds.har"), nf);
    PHarData data, back;
    bool skipped = false;
    std::string err, head;
    ASSERT_TRUE(ReadHarFile(dir.File("kinds.har"), data, false, false, skipped, err)) << err;
    ASSERT_TRUE(Write(data.get(), "saved.har", err)) << err;
    // Compared header by header and not as whole files, because kinds.har was written without the
    // special headers that WriteHarFile adds.
    for (const std::string& n : names) EXPECT_EQ(RecordsOf("saved.har", n), RecordsOf("kinds.har", n)) << n;
    ASSERT_TRUE(ReadHarFile(dir.File("saved.har"), back, false, false, skipped, err)) << err;
    ASSERT_EQ(back->NHeaders, data->NHeaders);
    for (int i = 1; i <= data->NHeaders; ++i) {
      ExpectSameHeader(*data->Headers[i], *back->Headers[i]);
      // ExpectSameHeader does not compare OrigType, nor the rows and columns of a real header, so
      // a matrix that came back as a plain array would pass there unnoticed.
      EXPECT_EQ(back->Headers[i]->OrigType, data->Headers[i]->OrigType) << data->Headers[i]->Name;
      EXPECT_EQ(back->Headers[i]->NRows, data->Headers[i]->NRows) << data->Headers[i]->Name;
      EXPECT_EQ(back->Headers[i]->NCols, data->Headers[i]->NCols) << data->Headers[i]->Name;
    }
    EXPECT_EQ(back->Headers[static_cast<std::size_t>(FindHeaderNo(back.get(), "ROWV"))]->OrigType, "2R");
    EXPECT_EQ(back->Headers[static_cast<std::size_t>(FindHeaderNo(back.get(), "ARRL"))]->OrigType, "RL");

    THeadRec* m = data->Headers[static_cast<std::size_t>(FindHeaderNo(data.get(), "MATX"))].get();
    // A changed value does not alter the kind of header, so MATX is still written as 2R.
    m->HeadMat.Root.Elems[5] = 99.5f;
    THeadRec* r = data->Headers[static_cast<std::size_t>(FindHeaderNo(data.get(), "ROWV"))].get();
    // The 1 by 5 matrix is held as one dimension of 5, so the set goes to dimension 1. A 2R header
    // is written without sets, hence the change to RE.
    NameSet(r, 1, "FIVE", Labels("f", 5));
    ASSERT_TRUE(Write(data.get(), "changed.har", err)) << err;
    back.reset();
    ASSERT_TRUE(ReadHarFile(dir.File("changed.har"), back, false, false, skipped, err)) << err;
    const THeadRec* m2 = back->Headers[static_cast<std::size_t>(FindHeaderNo(back.get(), "MATX"))].get();
    EXPECT_EQ(m2->OrigType, "2R");
    EXPECT_EQ(m2->HeadMat.Root.Elems[5], 99.5f);
    const THeadRec* r2 = back->Headers[static_cast<std::size_t>(FindHeaderNo(back.get(), "ROWV"))].get();
    EXPECT_EQ(r2->OrigType, "RE");
    EXPECT_EQ(r2->RE.StName[1], "FIVE");
  }
}

TEST_F(HarWrite, FailedSaveKeepsOldFile) {
  PHarData f = NewFile();
  Add(f.get(), MakeReal("R", {5}, [](std::size_t i) { return float(i); }));
  std::string err;
  ASSERT_TRUE(Write(f.get(), "keep.har", err)) << err;
  // The mode is set explicitly so that the later save can be seen to keep it.
  ASSERT_EQ(chmod(dir.File("keep.har").c_str(), 0640), 0);
  const auto before = ReadBytes(dir.File("keep.har"));

  // A header that fails half-way through the write.
  PHeadRec bad = Make1CHead("BAD", 3, {"x"});
  // The type is spoiled after the header has been built, and the header goes into the list by
  // hand. R stands before it, so the failure comes with part of the data already handled.
  bad->Type = "ZZ";
  f->Headers[++f->NHeaders] = std::move(bad);
  EXPECT_FALSE(Write(f.get(), "keep.har", err));
  EXPECT_EQ(err, "unknown header type: \"ZZ\" [WriteHead:BAD ] [WriteHarFile]");
  EXPECT_EQ(ReadBytes(dir.File("keep.har")), before);
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);  // no temporary file left behind

  // A successful save replaces the file and keeps its permissions and link.
  f->NHeaders--;
  ASSERT_EQ(symlink(dir.File("keep.har").c_str(), dir.File("link.har").c_str()), 0);
  std::string head;
  // A save through the link has to replace the contents of keep.har and leave the link itself in
  // place.
  ASSERT_TRUE(WriteHarFile(dir.File("link.har"), "tester", "03/03/2026", f.get(), head, err))
      << err;
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it to the file.
  ASSERT_EQ(lstat(dir.File("link.har").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(dir.File("keep.har").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(ReadBytes(dir.File("keep.har")), before);  // new date stamp

  EXPECT_FALSE(WriteHarFile(dir.File("nofolder/x.har"), "p", "d", f.get(), head, err));
  // Finding the text at position 0 means the message begins with it; the rest is left open.
  EXPECT_EQ(err.rfind("Can't create file: ", 0), 0u) << err;
}

// A results file saved over an older one on a full disk, or where the file
// or its folder may not be written: the older file stays byte for byte, the
// message names the file and no temporary is left.
TEST_F(HarWrite, AnUnwritableSaveKeepsTheOlderFileAndNamesIt) {
  PHarData f = NewFile();
  Add(f.get(), MakeReal("R", {4000}, [](std::size_t i) { return float(i); }));
  std::string err, head;
  testutil::SmallDisk disk;
  enum class Way { FullDisk, ReadOnlyFile, ReadOnlyFolder };
  for (Way way : {Way::FullDisk, Way::ReadOnlyFile, Way::ReadOnlyFolder}) {
    SCOPED_TRACE(static_cast<int>(way));
    std::string folder = dir.File("w" + std::to_string(static_cast<int>(way)));
    if (way == Way::FullDisk) {
      // Where the small disk could not be mounted this way is skipped, and the other two still
      // run.
      if (!disk.Mounted()) continue;
      folder = disk.Path();
    } else {
      std::filesystem::create_directory(folder);
    }
    // The older file has to be in place before the disk is filled or the lock is set.
    const std::string file = testutil::WriteAll(folder + "/out.har", "older results");
    // Held by a pointer so that the lock can be lifted before the contents are checked, and no
    // later than the end of the round.
    std::unique_ptr<testutil::ReadOnlyScope> locked;
    if (way == Way::FullDisk) disk.Fill();
    else locked = std::make_unique<testutil::ReadOnlyScope>(way == Way::ReadOnlyFile ? file : folder);
    EXPECT_FALSE(WriteHarFile(file, "tester", "03/03/2026", f.get(), head, err));
    EXPECT_NE(err.find(file), std::string::npos) << err;
    locked.reset();
    EXPECT_EQ(testutil::ReadAll(file), "older results");
    EXPECT_EQ(testutil::Entries(folder), std::vector<std::string>{"out.har"});
  }
}

TEST_F(HarWrite, HeaderAsFile) {
  PHeadRec h = MakeReal("ONE", {2, 2}, [](std::size_t i) { return float(i * i); });
  std::string head;
  std::string err;
  // The caller still has its header afterwards, with the name padded to four characters. The
  // special headers are added around it, so the result is a complete file.
  ASSERT_TRUE(WriteHeaderAsHarFile(dir.File("one.har"), "p", "d", h, head, err)) << err;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Name, "ONE ");
  EXPECT_EQ(NamesOnFile("one.har"), (std::vector<std::string>{"XXCD", "XXCR", "XXHS", "ONE "}));
  PHeadRec none;
  EXPECT_FALSE(WriteHeaderAsHarFile(dir.File("n.har"), "p", "d", none, head, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [WriteHeaderAsHarFile]");
}

}  // namespace KX_TEST_FILE
