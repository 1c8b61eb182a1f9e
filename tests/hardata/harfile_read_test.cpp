// Reading header-array files: every reader, the file format's corners, and
// damaged files that must be refused with a message naming the header.
#include "hardata/harfile.h"

#include "harfile_testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testutil;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Non-finite inputs for UnreadableRealsBecomeMarker. NaN compares unequal even to itself, so that
// test checks for the marker value the reader stores instead.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Writes a complete 1C header with a single data record. The descriptor holds 2, the number of
// texts and their length. The data record opens with the records still to come (1 marks the last),
// the total number of texts and the number in this record, so here the last two are equal.
void Raw1C(RawHar& r, const std::string& name, std::int32_t len,
           const std::vector<std::string>& texts) {
  const auto n = static_cast<std::int32_t>(texts.size());
  r.Name(name);
  r.Desc("1C", "FULL", "texts", {2, n, len});
  r.Rec({1, n, n}, Texts(texts, static_cast<std::size_t>(len)));
}

// Fills missing trailing sizes with 1, since a real header lists seven sizes. {2} becomes {2, 1,
// 1, 1, 1, 1, 1}. A longer list would be cut to seven.
std::vector<std::int32_t> Sizes7(std::vector<std::int32_t> d) {
  d.resize(7, 1);
  return d;
}

// An unlabelled real header in full storage, one block.
void RawRL(RawHar& r, const std::string& name, const std::vector<std::int32_t>& dims,
           const std::vector<float>& vals, const std::string& ln = "reals") {
  // The three records after the descriptor are numbered 3, 2, 1 in their first integer: sizes,
  // block range, values. A reader sees the end of the header when the count reaches 1.
  auto d = Sizes7(dims);
  r.Name(name);
  std::vector<std::int32_t> desc{7};
  desc.insert(desc.end(), d.begin(), d.end());
  r.Desc("RL", "FULL", ln, desc);
  std::vector<std::int32_t> first{3, 7};
  first.insert(first.end(), d.begin(), d.end());
  r.Rec(first);
  // The range record holds a first and last index for each of the seven dimensions. For dims {2}
  // it is 2, then 1 2, then six pairs 1 1, which covers the whole array in one block.
  std::vector<std::int32_t> range{2};
  for (int s : d) {
    range.push_back(1);
    range.push_back(s);
  }
  r.Rec(range);
  r.Rec({1}, AsBytes(vals));
}

// Builds the set record of an RE header: set count, -1, number of dimensions, coefficient name,
// -1, set names, one status letter per dimension, an integer per dimension, the element count and
// the element names. Names take 12 bytes each. D, M and nsets are written as passed and never
// compared with the vectors, so a test can make them disagree.
std::vector<unsigned char> SetRecord(std::int32_t nsets, std::int32_t D,
                                     const std::vector<std::string>& stnames,
                                     const std::string& rdelst, const std::vector<std::int32_t>& elno,
                                     std::int32_t M, const std::vector<std::string>& eltnam) {
  std::vector<unsigned char> b;
  // Copies the integer in the machine's own byte order. The vector grows by exactly four bytes,
  // with no alignment padding between fields.
  auto putI = [&b](std::int32_t v) {
    unsigned char t[4];
    std::memcpy(t, &v, 4);
    b.insert(b.end(), t, t + 4);
  };
  auto putS = [&b](const std::string& s) {
    auto t = Texts({s}, 12);
    b.insert(b.end(), t.begin(), t.end());
  };
  putI(nsets);
  putI(-1);
  putI(D);
  putS("COEF");
  putI(-1);
  for (const auto& s : stnames) putS(s);
  // Status letters go in as single bytes without padding, so the integers that follow may start at
  // an unaligned offset. With two dimensions they begin two bytes further on.
  b.insert(b.end(), rdelst.begin(), rdelst.end());
  for (int e : elno) putI(e);
  putI(M);
  for (const auto& s : eltnam) putS(s);
  return b;
}

// Reads a file that must be accepted and hands over ownership of the result. EXPECT is used
// because the ASSERT macros of GoogleTest only compile in functions returning void. The error text
// is printed if the read fails.
PHarData ReadOk(const std::string& path, bool tolerant = false, bool* skipped = nullptr) {
  PHarData h;
  bool sk = false;
  std::string err;
  EXPECT_TRUE(ReadHarFile(path, h, false, tolerant, sk, err)) << err;
  if (skipped) *skipped = sk;
  return h;
}

// Reads a file that must be refused and returns the message. It also holds the reader to a rule:
// after a failure the caller's pointer is still null, so no half-filled file gets out.
std::string ReadErr(const std::string& path, bool tolerant = false) {
  PHarData h;
  bool sk = false;
  std::string err;
  EXPECT_FALSE(ReadHarFile(path, h, false, tolerant, sk, err)) << path;
  EXPECT_EQ(h, nullptr);
  return err;
}

}  // namespace

TEST(HarRead, SpecialSlotsAndXXFF) {
  TempFolder dir;
  {
    // The inner block ends the writer's lifetime before the file is opened for reading. The other
    // tests that use RawHar follow the same order.
    RawHar r(dir.File("a.har"), false);
    Raw1C(r, "XXCD", 70, {"at noon"});
    RawRL(r, "R1", {2}, {1, 2});
    Raw1C(r, "XXFF", 5, {"ff"});
    RawRL(r, "R2", {1}, {3});
    Raw1C(r, "XXHS", 60, {"one", "two"});
    // 284 characters in a field of 300, so the text fits in the file and is shortened only by the
    // reader's own limit. The closing "tail" must vanish.
    Raw1C(r, "LONG", 300, {std::string(280, 'x') + "tail"});
  }
  PHarData h = ReadOk(dir.File("a.har"));
  // Six headers were written, but XXCD, XXFF and XXHS go to their own slots, leaving R1, R2 and
  // LONG. Headers and StringRec are both indexed from 1.
  ASSERT_EQ(h->NHeaders, 3);
  EXPECT_FALSE(h->NewFujitsu);
  EXPECT_EQ(h->Headers[3]->StringRec[1], std::string(255, 'x'));  // texts keep 255 characters
  EXPECT_EQ(h->Headers[1]->Name, "R1  ");
  EXPECT_EQ(h->XXCD->StringRec[1], "at noon");
  EXPECT_EQ(h->XXHS->NStrings, 2);
  ASSERT_TRUE(h->XXFF);
  EXPECT_EQ(h->XXCR->StringRec[1], "unknown");  // supplied by completion
  EXPECT_EQ(h->Headers[1]->Type, "RE");
  EXPECT_EQ(h->Headers[1]->OrigType, "RL");
  // An RL header carries no set record, so its dimension gets status 'u' when it is turned into an
  // RE header.
  EXPECT_EQ(h->Headers[1]->RE.RDelst[1], 'u');

  // XXFF is kept in its slot but never written back.
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(dir.File("b.har"), "p", "d", h.get(), head, err)) << err;
  std::int32_t n = 0;
  std::vector<std::string> names;
  ASSERT_TRUE(ListHeads(dir.File("b.har"), names, n, err)) << err;
  // The special headers come first, including the XXCR that the source file lacked, and the
  // ordinary ones follow in their original order.
  EXPECT_EQ(names, (std::vector<std::string>{"XXCD", "XXCR", "XXHS", "R1  ", "R2  ", "LONG"}));

  // Starts as true so that the check below proves the reader clears the flag itself.
  bool skipped = true;
  ASSERT_TRUE(ReadMoreIntoHarFile(dir.File("b.har"), h.get(), false, false, skipped, err)) << err;
  EXPECT_FALSE(skipped);
  // Reading more appends: the three ordinary headers are added again beside the three already
  // present, duplicates included. The slot of a special header is replaced instead, as XXCR shows
  // by changing from "unknown" to "p".
  EXPECT_EQ(h->NHeaders, 6);
  EXPECT_EQ(h->XXCR->StringRec[1], "p");
}

TEST(HarRead, LabelStatusesAndUnkNames) {
  TempFolder dir;
  {
    RawHar r(dir.File("l.har"), true);
    r.Name("LAB");
    r.Desc("RE", "FULL", "labelled", {7, 12, 13, 3, 3, 1, 1, 1});
    // Four dimensions but one set to read: COM serves the last two, so only one label record of
    // three names follows. The first dimension has status 'n' and the second 'u', and neither
    // brings labels.
    r.Bytes(SetRecord(1, 4, {"unk12", "UNK12", "COM", "COM"}, "nukk", {0, 0, 0, 0}, 0, {}));
    r.Rec({1, 3, 3}, Texts({"c1", "c2", "c3"}, 12));
    r.Rec({3, 7, 12, 13, 3, 3, 1, 1, 1});
    // One block over the full array: 1..12, 1..13, 1..3, 1..3 and three times 1..1. The values
    // record must then hold 12 * 13 * 9 = 1404 reals.
    r.Rec({2, 1, 12, 1, 13, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1});
    r.Rec({1}, AsBytes(std::vector<float>(12 * 13 * 9, 1.5f)));
  }
  PHarData h = ReadOk(dir.File("l.har"));
  const THeadRec* l = h->Headers[1].get();
  EXPECT_EQ(l->NDim, 4);
  EXPECT_EQ(l->RE.RDelst[1], 'u');
  // "unk12" on a dimension of size 12 is a made-up name that repeats the size, so it is dropped
  // and DimText shows the plain 12. Status 'n' is likewise turned into 'u'.
  EXPECT_EQ(l->RE.StName[1], "");
  EXPECT_EQ(l->RE.StName[2], "UNK12");  // size 13: a real set name
  EXPECT_EQ(l->DimText, "12*UNK12*COM*COM");
  // SetElements counts dimensions from the right of seven slots, so dimension i sits at 8 - i:
  // dimension 3 at 5 and dimension 4 at 4. StName and RDelst are indexed by the dimension itself.
  ASSERT_TRUE(l->SetElements[5] && l->SetElements[4]);
  // Both dimensions use COM, yet each must own its own list, so changing the labels of one cannot
  // alter the other.
  EXPECT_NE(l->SetElements[5].get(), l->SetElements[4].get());
  EXPECT_EQ((*l->SetElements[4])[3], "c3");
  EXPECT_EQ(l->HeadMat.Flat()[100], 1.5f);
}

TEST(HarRead, UnreadableRealsBecomeMarker) {
  TempFolder dir;
  {
    RawHar r(dir.File("n.har"), true);
    RawRL(r, "FULL", {5}, {1, kNaN, kInf, -kInf, 2});
    r.Name("SPAR");
    r.Desc("RL", "SPSE", "sparse", {7, 6, 1, 1, 1, 1, 1, 1});
    // The first sparse record gives the number of stored values, then the byte sizes of an integer
    // and a real, both 4, then 80 bytes of text.
    r.Rec({2, 4, 4}, std::vector<unsigned char>(80, ' '));
    // Positions count from 1 through the flattened array, so 2 and 6 land in Flat()[1] and
    // Flat()[5]. The record holds the positions first and then the values in the same order.
    std::vector<std::int32_t> pos{2, 6};
    std::vector<float> val{kNaN, 7};
    auto b = AsBytes(pos);
    auto v = AsBytes(val);
    b.insert(b.end(), v.begin(), v.end());
    r.Rec({1, 2, 2}, b);
    r.Name("TWOR");
    r.Desc("2R", "FULL", "two r", {2, 1, 5});
    // A matrix record starts with the records to come, then rows, columns, first and last row,
    // first and last column. This one covers row 1, columns 1..5.
    r.Rec({1, 1, 5, 1, 1, 1, 5}, AsBytes(std::vector<float>{1, 2, kNaN, 4, 5}));
    r.Name("MAT");
    r.Desc("2R", "FULL", "three by two", {2, 3, 2});
    // The matrix arrives as two blocks of one column each. Values run down the rows within a
    // column, so 11, 21, 31 fill column 1.
    r.Rec({2, 3, 2, 1, 3, 1, 1}, AsBytes(std::vector<float>{11, 21, 31}));
    r.Rec({1, 3, 2, 1, 3, 2, 2}, AsBytes(std::vector<float>{12, 22, 32}));
    r.Name("ZERO");
    r.Desc("RL", "SPSE", "empty", {7, 3, 2, 1, 1, 1, 1, 1});
    r.Rec({0, 4, 4}, std::vector<unsigned char>(80, ' '));
    // Even with nothing stored, a closing record with zero counts follows. The result must be a
    // full array of 3 * 2 zeros and not an empty one.
    r.Rec({1, 0, 0});
  }
  PHarData h = ReadOk(dir.File("n.har"));
  ASSERT_EQ(h->NHeaders, 5);
  auto f = h->Headers[1]->HeadMat.Flat();
  EXPECT_EQ(std::vector<float>(f.begin(), f.end()),
            (std::vector<float>{1, 424242.0f, 424242.0f, 424242.0f, 2}));
  // Both infinities count along with the NaN, so NumNaN is the number of values replaced by the
  // marker.
  EXPECT_EQ(h->Headers[1]->HeadMat.NumNaN, 3);
  auto s = h->Headers[2]->HeadMat.Flat();
  EXPECT_EQ(std::vector<float>(s.begin(), s.end()), (std::vector<float>{0, 424242.0f, 0, 0, 0, 7}));
  EXPECT_EQ(h->Headers[2]->HeadMat.NumNaN, 1);
  EXPECT_EQ(h->Headers[2]->Type, "RE");
  const THeadRec* t = h->Headers[3].get();
  EXPECT_EQ(t->Type, "RE");
  EXPECT_EQ(t->OrigType, "2R");
  // A matrix with a single row is treated as a vector: 1 by 5 becomes one dimension of 5, held in
  // the last slot of Dims.
  EXPECT_EQ(t->NDim, 1);
  EXPECT_EQ(t->Dims[7], 5);
  EXPECT_EQ(t->HeadMat.Flat()[2], 424242.0f);
  EXPECT_EQ(t->HeadMat.NumNaN, 1);
  const THeadRec* m = h->Headers[4].get();
  EXPECT_EQ(m->NDim, 2);
  EXPECT_EQ(m->Dims[7], 3);
  EXPECT_EQ(m->Dims[6], 2);
  EXPECT_EQ(m->DimText, "3*2");
  // The last index of At is the first dimension, matching the slots of Dims. Row 3, column 2 is
  // the sixth value in storage order.
  EXPECT_EQ(m->HeadMat.At(1, 1, 1, 1, 1, 2, 3), 32.0f);  // row 3, column 2
  EXPECT_EQ(m->HeadMat.At(1, 1, 1, 1, 1, 1, 2), 21.0f);
  auto z = h->Headers[5]->HeadMat.Flat();
  EXPECT_EQ(z.size(), 6u);
  for (float x : z) EXPECT_EQ(x, 0.0f);
}

TEST(HarRead, BlocksInAnyOrder) {
  // Blocks that are not runs of storage, and that come out of order.
  TempFolder dir;
  {
    RawHar r(dir.File("o.har"), true);
    r.Name("BOX");
    r.Desc("RL", "FULL", "boxes", {7, 3, 2, 1, 1, 1, 1, 1});
    r.Rec({9, 7, 3, 2, 1, 1, 1, 1, 1});
    // Column 2, rows 1..3, arrives first and fills storage places 4 to 6 with 4, 5, 6. The leading
    // counts run from 9 down to 1 because four range and value pairs follow the sizes record.
    r.Rec({8, 1, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    r.Rec({7}, AsBytes(std::vector<float>{4, 5, 6}));
    r.Rec({6, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    r.Rec({5}, AsBytes(std::vector<float>{2, 3}));
    // Rows 2..3 of both columns overlap the two earlier blocks. The place is row + 3 * (column -
    // 1), so 12, 13, 15, 16 go to places 2, 3, 5, 6 and replace what was there.
    r.Rec({4, 2, 3, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    r.Rec({3}, AsBytes(std::vector<float>{12, 13, 15, 16}));
    // Row 1 of both columns goes to places 1 and 4, which are not adjacent. Copying this block as
    // one run would put 14 in place 2.
    r.Rec({2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    r.Rec({1}, AsBytes(std::vector<float>{11, 14}));
  }
  PHarData h = ReadOk(dir.File("o.har"));
  auto f = h->Headers[1]->HeadMat.Flat();
  EXPECT_EQ(std::vector<float>(f.begin(), f.end()), (std::vector<float>{11, 12, 13, 14, 15, 16}));
}

TEST(HarRead, OneHeaderByName) {
  TempFolder dir;
  PHarData f = NewFile();
  for (int i = 0; i < 20; ++i) Add(f.get(), MakeReal("R" + std::to_string(i), {100}, [i](std::size_t k) { return float(i * 1000 + k); }));
  Add(f.get(), Make1CHead("PROG", 20, {"  hello world  ", "second"}));
  Add(f.get(), Make1CHead("EMPT", 20, {"", "x"}));
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(dir.File("f.har"), "p", "d", f.get(), head, err)) << err;

  PHeadRec h;
  // The name is matched without regard to case. Value 5 of header R19 is 19 * 1000 + 5 = 19005,
  // which shows the right header was reached past R1 and the others.
  ASSERT_TRUE(ReadHeaderFromHarFile(dir.File("f.har"), "r19", false, h, err)) << err;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->HeadMat.Flat()[5], 19005.0f);
  PHeadRec none;
  // An absent header is no error: the call succeeds and leaves the pointer null.
  ASSERT_TRUE(ReadHeaderFromHarFile(dir.File("f.har"), "NOPE", false, none, err)) << err;
  EXPECT_EQ(none, nullptr);
  // h still holds R19 from the earlier read. A pointer that is already set is refused, so a reused
  // variable must be reset before the next call.
  EXPECT_FALSE(ReadHeaderFromHarFile(dir.File("f.har"), "R1", false, h, err));
  EXPECT_EQ(err, "Expected Nil Pointer [ReadHeaderFromHarFile:R1]");

  bool found = false;
  std::string text;
  ASSERT_TRUE(GetStringFromHarFile(dir.File("f.har"), "PROG", false, found, text, 8, err));
  EXPECT_TRUE(found);
  // The first eight characters are "  hello ". The trailing blank is then removed while the
  // leading ones stay.
  EXPECT_EQ(text, "  hello");
  // A header of the wrong type counts as not found and the call still succeeds.
  // GetSingleFromHarFile treats the text header PROG the same way below.
  ASSERT_TRUE(GetStringFromHarFile(dir.File("f.har"), "R3", false, found, text, 9, err));
  EXPECT_FALSE(found);
  // An empty first text is a failure, unlike a missing header, even though the second text has
  // content.
  EXPECT_FALSE(GetStringFromHarFile(dir.File("f.har"), "EMPT", false, found, text, 9, err));
  EXPECT_EQ(err, "Rec1=nil [GetStringFromHarFile]");
  float v = 0;
  // R7 has 100 values and the first is returned, so the header need not hold just one number.
  ASSERT_TRUE(GetSingleFromHarFile(dir.File("f.har"), "R7", false, found, v, err));
  EXPECT_TRUE(found);
  EXPECT_EQ(v, 7000.0f);
  ASSERT_TRUE(GetSingleFromHarFile(dir.File("f.har"), "PROG", false, found, v, err));
  EXPECT_FALSE(found);
  EXPECT_FALSE(GetSingleFromHarFile(dir.File("nofile.har"), "R7", false, found, v, err));
  EXPECT_THAT(err, StartsWith("No such file:"));
  // Each function adds its name as the error passes upwards, so the innermost comes first.
  EXPECT_THAT(err, HasSubstr("[ReadHeaderFromHarFile:R7] [GetSingleFromHarFile]"));
}

TEST(HarRead, ListReaders) {
  TempFolder dir;
  PHarData f = NewFile();
  Add(f.get(), Make1CHead("T", 4, {"t"}));
  Add(f.get(), Make2I("I", 2, 2));
  Add(f.get(), MakeReal("R1", {2}));
  Add(f.get(), MakeReal("R2", {3}));
  Add(f.get(), MakeReal("R3", {4}));
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(dir.File("l.har"), "p", "d", f.get(), head, err)) << err;
  const std::string path = dir.File("l.har");

  PHarData g = NewFile();
  std::int32_t nread = 0, nfound = 0;
  bool all = false;
  // The third argument is the highest index in the list, counted from 0, so 3 means four names.
  // The call succeeds although two are missing; those come back in err, padded to four characters
  // and joined by '*'.
  ASSERT_TRUE(ReadListofHeadersFromHarFile(path, {"r3", "zz", "T", "yy"}, 3, false, nread, all, g.get(), err));
  EXPECT_EQ(nread, 2);
  EXPECT_FALSE(all);
  EXPECT_EQ(err, "ZZ  *YY  ");
  ASSERT_EQ(g->NHeaders, 2);
  // Results follow the order in the file, not the order asked for: T comes before R3.
  EXPECT_EQ(g->Headers[1]->Name, "T   ");
  EXPECT_EQ(g->Headers[2]->Name, "R3  ");
  ASSERT_TRUE(ReadListofHeadersFromHarFile(path, {"R1"}, 0, false, nread, all, g.get(), err));
  EXPECT_TRUE(all);
  EXPECT_EQ(err, "");

  std::vector<std::string> many(101, "A");
  EXPECT_FALSE(ReadListofHeadersFromHarFile(path, many, 100, false, nread, all, g.get(), err));
  EXPECT_EQ(err, "Too many headers to find [ReadListofHeadersFromHarFile]");
  // An index of -1 stands for an empty list. This reader refuses it, while
  // ReadHarFileOnlySomeRealHeaders accepts it below.
  EXPECT_FALSE(ReadListofHeadersFromHarFile(path, {}, -1, false, nread, all, g.get(), err));
  EXPECT_EQ(err, "No headers to find [ReadListofHeadersFromHarFile]");

  PHarData s = NewFile();
  ASSERT_TRUE(ReadHarFileOnlySomeRealHeaders(path, {"R2", "Q"}, 1, false, nfound, nread, all, s.get(), err));
  EXPECT_EQ(nfound, 1);
  EXPECT_EQ(nread, 6);
  EXPECT_FALSE(all);
  EXPECT_EQ(err, "Q   *");
  std::vector<std::string> got;
  // Here the special headers are placed in the ordinary list, whereas ReadHarFile puts them in
  // their slots.
  for (int i = 1; i <= s->NHeaders; ++i) got.push_back(s->Headers[i]->Name);
  EXPECT_EQ(got, (std::vector<std::string>{"XXCD", "XXCR", "XXHS", "T   ", "I   ", "R2  "}));
  PHarData s0 = NewFile();
  ASSERT_TRUE(ReadHarFileOnlySomeRealHeaders(path, {}, -1, false, nfound, nread, all, s0.get(), err));
  EXPECT_EQ(nread, 5);
  EXPECT_TRUE(all);
  EXPECT_FALSE(ReadHarFileOnlySomeRealHeaders(path, many, 100, false, nfound, nread, all, s0.get(), err));
  EXPECT_EQ(err, "Too many headers to find [ReadHarFileOnlySomeRealHeaders]");
}

TEST(HarRead, RealDetails) {
  TempFolder dir;
  PHarData f = NewFile();
  Add(f.get(), Make1CHead("T", 4, {"t"}));
  Add(f.get(), MakeReal("Z", {4}, nullptr, "zeros"));
  // The values are -1, 0 and 1, hence the maximum of 1. The label is split at '#': the part before
  // the first becomes ShortLabel and the part between the two becomes LongName.
  Add(f.get(), MakeReal("P", {3}, [](std::size_t i) { return float(i) - 1; }, "qxs # Exports by source # more"));
  Add(f.get(), MakeReal("E", {0}));
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(dir.File("r.har"), "p", "d", f.get(), head, err)) << err;
  PHarData h;
  ASSERT_TRUE(GetRealDetails(dir.File("r.har"), h, err)) << err;
  // The text header T and the empty real E do not appear. Z was written before P, so the order
  // checked below comes from sorting.
  ASSERT_EQ(h->NHeaders, 2);
  EXPECT_EQ(h->Headers[1]->Name, "P   ");  // sorted
  EXPECT_EQ(h->Headers[1]->ShortLabel, "qxs");
  EXPECT_EQ(h->Headers[1]->LongName, "Exports by source");
  EXPECT_FALSE(h->Headers[1]->AllZero);
  EXPECT_EQ(h->Headers[1]->HeadMat.MaxValue, 1.0);
  EXPECT_TRUE(h->Headers[2]->AllZero);
}

TEST(HarRead, TruncatedAfterName) {
  TempFolder dir;
  {
    RawHar r(dir.File("t.har"), true);
    Raw1C(r, "A", 3, {"abc"});
    // A name with no descriptor behind it. Tolerant reading drops this header and keeps the
    // complete one before it.
    r.Name("LAST");
  }
  EXPECT_EQ(ReadErr(dir.File("t.har")),
            "Bad details at header \"LAST\"\nunexpected end of file [GetHeaderDetails] "
            "[GetHeaderRecord] [ReadMoreIntoHarFile] [ReadHarFile]");
  bool skipped = false;
  PHarData h = ReadOk(dir.File("t.har"), true, &skipped);
  EXPECT_TRUE(skipped);
  ASSERT_EQ(h->NHeaders, 1);
  EXPECT_EQ(h->Headers[1]->StringRec[1], "abc");
}

TEST(HarRead, TooManyHeaders) {
  TempFolder dir;
  {
    RawHar r(dir.File("m.har"), true);
    // The <= writes one header more than the limit. The remainder keeps each name within four
    // characters, so names repeat, and the limit must be what stops the read.
    for (int i = 0; i <= MaxHeaders; ++i) Raw1C(r, "H" + std::to_string(i % 1000), 1, {"x"});
  }
  std::vector<std::string> names;
  std::int32_t n = 0;
  std::string err;
  EXPECT_FALSE(ListHeads(dir.File("m.har"), names, n, err));
  EXPECT_EQ(err, "Too many headers: max is 8000 [ListHeads]");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ReadErr(dir.File("m.har")),
            "Too many headers: max is 8000 [ReadMoreIntoHarFile] [ReadHarFile]");
}

namespace {

// One damaged header: build appends it to a file that already holds a good one, and message need
// only be contained in the error.
struct Damage {
  const char* name;
  std::function<void(RawHar&)> build;
  const char* message;  // expected part of the error
};

// Writes an RE header of size 3 whose sizes, range and values agree, so the set record or the
// labels passed in are the only fault. An empty labhead leaves out the label record.
void RawRE1(RawHar& r, const std::vector<unsigned char>& setrec, const std::vector<std::int32_t>& labhead,
            const std::vector<std::string>& labels) {
  r.Name("LBL");
  r.Desc("RE", "FULL", "labelled", {7, 3, 1, 1, 1, 1, 1, 1});
  r.Bytes(setrec);
  if (!labhead.empty()) r.Rec(labhead, Texts(labels, 12));
  r.Rec({3, 7, 3, 1, 1, 1, 1, 1, 1});
  r.Rec({2, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  r.Rec({1}, AsBytes(std::vector<float>{1, 2, 3}));
}

// Writes a sparse header of 2 * 3 = 6 elements, so valid positions are 1..6. The count, the record
// head and the integer size are passed separately from the positions, which lets each contradict
// the others. With two positions the record carries four words; a head claiming three entries then
// fails, as 4 div 2 is 2.
void RawSparse(RawHar& r, std::int32_t nnz, const std::vector<std::int32_t>& head,
               const std::vector<std::int32_t>& pos, std::int32_t isz = 4) {
  r.Name("SPR");
  r.Desc("RE", "SPSE", "sparse", {7, 2, 3, 1, 1, 1, 1, 1});
  r.Bytes(SetRecord(0, 2, {"A", "B"}, "uu", {0, 0}, 0, {}));
  r.Rec({nnz, isz, 4}, std::vector<unsigned char>(80, ' '));
  auto b = AsBytes(pos);
  auto v = AsBytes(std::vector<float>(pos.size(), 1.0f));
  b.insert(b.end(), v.begin(), v.end());
  r.Rec(head, b);
}

}  // namespace

TEST(HarRead, DamagedFilesAreRefused) {
  const std::vector<Damage> cases = {
      {"range outside",
       [](RawHar& r) {
         r.Name("R");
         r.Desc("RL", "FULL", "x", {7, 3, 1, 1, 1, 1, 1, 1});
         r.Rec({3, 7, 3, 1, 1, 1, 1, 1, 1});
         r.Rec({2, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
         // Four values match the range 1..4, so the length is right and only the range breaks the
         // size of 3.
         r.Rec({1}, AsBytes(std::vector<float>(4, 1.0f)));
       },
       "Block range 1..4 of dimension 1 outside 1..3 [GetRLData] [ReadHeaderData:R   ]"},
      {"values count",
       [](RawHar& r) {
         r.Name("R");
         r.Desc("RL", "FULL", "x", {7, 3, 1, 1, 1, 1, 1, 1});
         r.Rec({3, 7, 3, 1, 1, 1, 1, 1, 1});
         r.Rec({2, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
         r.Rec({1}, AsBytes(std::vector<float>(2, 1.0f)));
       },
       "RL record wrong length [GetRLData] [ReadHeaderData:R   ]"},
      {"sparse position beyond", [](RawHar& r) { RawSparse(r, 2, {1, 2, 2}, {3, 7}); },
       "Sparse position 7 outside 1..6 [GetRLSparseData] [ReadHeaderData:SPR ]"},
      {"sparse position zero", [](RawHar& r) { RawSparse(r, 1, {1, 1, 1}, {0}); },
       "Sparse position 0 outside 1..6"},
      {"sparse count", [](RawHar& r) { RawSparse(r, 3, {1, 3, 2}, {1, 2}); },
       "NRead(2) <> NNZ(3) [GetRLSparseData]"},
      {"sparse total", [](RawHar& r) { RawSparse(r, 2, {1, 5, 2}, {1, 2}); }, "TOTAL <> NNZ"},
      {"sparse nnz", [](RawHar& r) { RawSparse(r, 9, {1, 9, 2}, {1, 2}); }, "NNZ(9) not in 0..6"},
      {"sparse sizes", [](RawHar& r) { RawSparse(r, 2, {1, 2, 2}, {1, 2}, 8); },
       "Expected 4 byte integer and reals: found 8  4"},
      {"sparse here", [](RawHar& r) { RawSparse(r, 2, {1, 2, 3}, {1, 2}); },
       "Nhere(3) <>(Extra(4) div 2) at KREC=1"},
      {"more texts than announced",
       [](RawHar& r) {
         r.Name("TX");
         r.Desc("1C", "FULL", "x", {2, 2, 4});
         // The total of 2 agrees with the descriptor, but this record claims three texts.
         // Accepting it would write past the two places announced.
         r.Rec({1, 2, 3}, Texts({"a", "b", "c"}, 4));
       },
       "More strings in records than the 2 announced [GetHarStrings] [Get1CData] "
       "[ReadHeaderData:TX  ]"},
      {"texts total differs",
       [](RawHar& r) {
         r.Name("TX");
         r.Desc("1C", "FULL", "x", {2, 2, 4});
         r.Rec({1, 3, 2}, Texts({"a", "b"}, 4));
       },
       "Unexpected number of strings in record [GetHarStrings]"},
      {"too few texts",
       [](RawHar& r) {
         r.Name("TX");
         r.Desc("1C", "FULL", "x", {2, 3, 4});
         // The leading 1 marks the last record, yet only two of the three announced texts have
         // arrived.
         r.Rec({1, 3, 2}, Texts({"a", "b"}, 4));
       },
       "Too few strings in 1C record [GetHarStrings]"},
      {"text record length",
       [](RawHar& r) {
         r.Name("TX");
         r.Desc("1C", "FULL", "x", {2, 3, 4});
         r.Rec({1, 3, 3}, Texts({"a", "b"}, 4));
       },
       "1C record wrong length [GetHarStrings]"},
      {"too much text",
       [](RawHar& r) {
         r.Name("TX");
         // 100000 * 100 is 10000000 characters, above the buffer limit, so no data record is
         // needed to provoke the error.
         r.Desc("1C", "FULL", "x", {2, 100000, 100});
       },
       "Cannot read 100000 strings length 100 (total size 10000000) since buffer "
       "size MaxHarBuf is set to just 8000000 [GetHarStrings] [Get1CData] [ReadHeaderData:TX  ]"},
      {"texts beyond the file",
       [](RawHar& r) {
         r.Name("TX");
         // 4000000 * 2 is exactly 8000000, which the buffer limit still allows, so the comparison
         // with the file's length has to catch it.
         r.Desc("1C", "FULL", "x", {2, 4000000, 2});
       },
       "Cannot read 4000000 strings length 2: more than the file holds [GetHarStrings]"},
      {"integer rows beyond the file",
       [](RawHar& r) { r.Name("IN"); r.Desc("2I", "FULL", "x", {2, 50000000, 0}); },
       "Array size (50000000*0) larger than the file"},
      {"reals beyond the file",
       [](RawHar& r) {
         r.Name("R");
         // 16000 * 16000 is 256000000, just below the maximum of 268435455 elements. The
         // descriptor therefore passes and the refusal comes later, in GetRLData.
         r.Desc("RL", "FULL", "x", {7, 16000, 16000, 1, 1, 1, 1, 1});
         r.Rec({3, 7, 16000, 16000, 1, 1, 1, 1, 1});
       },
       "Cannot read 256000000 reals: more than the file holds [GetRLData]"},
      {"more labels than the set",
       [](RawHar& r) {
         RawRE1(r, SetRecord(1, 1, {"S"}, "k", {0}, 0, {}), {1, 3, 4}, {"a", "b", "c", "d"});
       },
       "More strings in records than the 3 announced [GetHarStrings] [GetOrgREData] [GetREData]"},
      {"label count differs",
       [](RawHar& r) { RawRE1(r, SetRecord(1, 1, {"S"}, "k", {0}, 0, {}), {1, 4, 4}, {"a", "b", "c", "d"}); },
       "At header LBL \nUnexpected number of strings in record [GetHarStrings]"},
      {"acdim", [](RawHar& r) { RawRE1(r, SetRecord(0, 9, {}, "", {}, 0, {}), {}, {}); },
       "Set record: acdim=9 not in 0..7 [GetOrgREData] [GetREData] [GetHeaderDetails]"},
      {"set record short",
       [](RawHar& r) {
         // Three dimensions are claimed but names, letters and integers are given for two, so the
         // record ends before the fields D calls for.
         auto s = SetRecord(0, 3, {"A", "B"}, "uu", {0, 0}, 0, {});
         RawRE1(r, s, {}, {});
       },
       "Set record too short"},
      {"neltrd", [](RawHar& r) { RawRE1(r, SetRecord(0, 1, {"S"}, "e", {2}, 0, {}), {}, {}); },
       "neltrd mismatch: J=1,NEltrd=0"},
      {"sets to read", [](RawHar& r) { RawRE1(r, SetRecord(2, 1, {"S"}, "u", {0}, 0, {}), {}, {}); },
       "SetsToRead mismatch [GetOrgREData] [GetREData]"},
      {"status", [](RawHar& r) { RawRE1(r, SetRecord(0, 1, {"S"}, "x", {0}, 0, {}), {}, {}); },
       "RDelst not k, e, u or n"},
      {"same set two sizes",
       [](RawHar& r) {
         r.Name("TWO");
         r.Desc("RE", "FULL", "x", {7, 2, 3, 1, 1, 1, 1, 1});
         r.Bytes(SetRecord(1, 2, {"S", "S"}, "kk", {0, 0}, 0, {}));
         // Two labels suit the first dimension of size 2. The second uses the same set with size
         // 3, and that contradiction is what gets refused.
         r.Rec({1, 2, 2}, Texts({"a", "b"}, 12));
       },
       "Set S has 2 different sizes in same header.  [GetOrgREData]"},
      {"matrix block outside",
       [](RawHar& r) {
         r.Name("IN");
         r.Desc("2I", "FULL", "x", {2, 2, 2});
         // Six values fit rows 1..3 by columns 1..2, so the length check has nothing to object to
         // and the row range must be tested.
         r.Rec({1, 2, 2, 1, 3, 1, 2}, AsBytes(std::vector<std::int32_t>(6, 1)));
       },
       "Block rows 1..3, columns 1..2 outside 2*2 [Get2IData] [ReadHeaderData:IN  ]"},
      {"matrix block length",
       [](RawHar& r) {
         r.Name("IN");
         r.Desc("2R", "FULL", "x", {2, 2, 2});
         r.Rec({1, 2, 2, 1, 2, 1, 2}, AsBytes(std::vector<float>(3, 1)));
       },
       "2R record wrong length [Get2RData]"},
      {"huge real",
       [](RawHar& r) {
         r.Name("BIG");
         // 20000 * 20000 is 400000000, over the element limit. The descriptor can be read but its
         // sizes are not acceptable, and tolerant mode does not skip such a header.
         r.Desc("RE", "FULL", "x", {7, 20000, 20000, 1, 1, 1, 1, 1});
       },
       "At header BIG \nArray size (20000*20000) too large: max is 268435455 elements "
       "[GetHeaderDetails] [GetHeaderRecord] [ReadMoreIntoHarFile] [ReadHarFile]"},
      {"huge matrix",
       [](RawHar& r) {
         r.Name("BIG");
         r.Desc("2I", "FULL", "x", {2, 20000, 20000});
       },
       "Array size (20000*20000) too large: max is 268435455 elements"},
      {"matrix larger than file",
       [](RawHar& r) {
         r.Name("BIG");
         // 100000000 elements are within the limit, but a file this small cannot contain them, so
         // the size is refused before data is read.
         r.Desc("2I", "FULL", "x", {2, 10000, 10000});
       },
       "Array size (10000*10000) larger than the file"},
      {"negative size",
       [](RawHar& r) {
         r.Name("NEG");
         r.Desc("RL", "FULL", "x", {7, -3, 2, 1, 1, 1, 1, 1});
       },
       "At header NEG \nDimension < 0 [FindNDim] [GetHeaderDetails]"},
      {"position too large",
       [](RawHar& r) {
         r.Name("LONG");
         // The total stays under the element limit, but a single dimension may be at most
         // 67108862. That is checked in GetRLData, so the sizes record has to follow.
         r.Desc("RL", "FULL", "x", {7, 100000000, 1, 1, 1, 1, 1, 1});
         r.Rec({3, 7, 100000000, 1, 1, 1, 1, 1, 1});
       },
       "Dimension too large(100000000), max is 67108862 [GetRLData]"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("d.har");
    {
      RawHar r(path, true);
      Raw1C(r, "OK", 2, {"ok"});
      c.build(r);
    }
    // Refused in both modes: the descriptor was fine, the contents are not.
    EXPECT_THAT(ReadErr(path), HasSubstr(c.message));
    EXPECT_THAT(ReadErr(path, true), HasSubstr(c.message));
  }
}

TEST(HarRead, TruncatedFiles) {
  TempFolder dir;
  PHarData f = NewFile();
  // 3000 reals take 12000 bytes and dominate the file, so cutting it in half falls inside the
  // values of AA.
  Add(f.get(), MakeReal("AA", {3000}, [](std::size_t i) { return float(i); }));
  Add(f.get(), Make1CHead("ZZ", 10, {"last"}));
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(dir.File("full.har"), "p", "d", f.get(), head, err)) << err;
  const auto bytes = ReadBytes(dir.File("full.har"));
  // The last header's name record: 04 00 00 00 "ZZ  " 04 00 00 00.
  const std::vector<unsigned char> pat{4, 0, 0, 0, 'Z', 'Z', ' ', ' ', 4, 0, 0, 0};
  const std::size_t zzName = static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), pat.begin(), pat.end()) - bytes.begin());
  // std::search returns the end when the pattern is absent, which would make zzName equal to the
  // file's length and the cuts below meaningless.
  ASSERT_LT(zzName, bytes.size());
  struct Cut {
    const char* what;
    // Number of bytes kept. The name record is 12 bytes: a 4-byte length, four characters and the
    // length again. So zzName + 6 stops after "ZZ", and zzName + 12 + 4 + 30 stops 30 bytes into
    // the descriptor.
    std::size_t keep;
    // True only for the cut inside the descriptor, the one kind of truncation here that tolerant
    // mode forgives. A cut name or data record is refused in both modes.
    bool tolerantReads;
    const char* message;
  } cuts[] = {
      {"in the name record", zzName + 6, false, "Unexpected end-of-file [FileRead] [SkipHead] [GetHead]"},
      {"in the descriptor", zzName + 12 + 4 + 30, true,
       "Bad details at header \"ZZ  \"\nUnexpected end-of-file [FileRead]"},
      {"in a data record", bytes.size() - 7, false, "[ReadHeaderData:ZZ  ]"},
      {"in a real data record", bytes.size() / 2, false, "[GetRLData] [ReadHeaderData:AA  ]"},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.keep, bytes.size());
    WriteBytes(dir.File("cut.har"), std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.keep)));
    EXPECT_THAT(ReadErr(dir.File("cut.har")), HasSubstr(c.message));
    if (c.tolerantReads) {
      bool skipped = false;
      PHarData h = ReadOk(dir.File("cut.har"), true, &skipped);
      EXPECT_TRUE(skipped);
      ASSERT_TRUE(h);
      EXPECT_EQ(h->NHeaders, 1);
    } else {
      EXPECT_THAT(ReadErr(dir.File("cut.har"), true), HasSubstr(c.message));
    }
  }
}

TEST(HarRead, BadDescriptorsAndDuplicates) {
  TempFolder dir;
  {
    RawHar r(dir.File("b.har"), true);
    Raw1C(r, "A", 2, {"aa"});
    r.Name("ODD");
    r.Desc("ZZ", "FULL", "x", {2, 1, 1});
    // The data record stays behind a descriptor that cannot be understood, so a tolerant reader
    // has to step over it to find the next name.
    r.Rec({1, 1, 1, 1, 1, 1, 1}, AsBytes(std::vector<std::int32_t>{5}));
    r.Name("STO");
    r.Desc("2I", "SPSE", "x", {2, 1, 1});
    r.Rec({1, 1, 1, 1, 1, 1, 1}, AsBytes(std::vector<std::int32_t>{5}));
    r.Name("LEN");
    // A 1C descriptor needs two numbers after the count slot, as in Raw1C; with one missing, the
    // record has the wrong length. No data record follows, so the next record is already a name.
    r.Desc("1C", "FULL", "x", {2, 1});
    Raw1C(r, "A", 2, {"a2"});
  }
  EXPECT_EQ(ReadErr(dir.File("b.har")),
            "Bad details at header \"ODD \"\nUnrecognized Data Type ZZ [GetIntsExpected] [GetDesc] "
            "[GetHeaderDetails] [GetHeaderRecord] [ReadMoreIntoHarFile] [ReadHarFile]");
  bool skipped = false;
  PHarData h = ReadOk(dir.File("b.har"), true, &skipped);
  EXPECT_TRUE(skipped);
  // Both headers named A survive around the three skipped ones. Reading does not reject
  // duplicates; CheckHarFile is what reports them.
  ASSERT_EQ(h->NHeaders, 2);
  std::string err;
  CheckHarFile(h.get(), err);
  EXPECT_EQ(err, "Header \"A   \" appears twice, at positions 1 and 2");

  PHeadRec one;
  // The search passes the unreadable ODD without complaint, since only the descriptor of the
  // requested header matters. The message gives the name as the caller typed it.
  EXPECT_FALSE(ReadHeaderFromHarFile(dir.File("b.har"), "sto", false, one, err));
  EXPECT_THAT(err, HasSubstr("Unrecognized Storage Method: SPSE [GetIntsExpected] [GetDesc]"));
  EXPECT_THAT(err, HasSubstr("[ReadHeaderFromHarFile:sto]"));
  // In tolerant mode a requested header with a bad descriptor looks the same to the caller as an
  // absent one: success and a null pointer.
  ASSERT_TRUE(ReadHeaderFromHarFile(dir.File("b.har"), "len", true, one, err)) << err;
  EXPECT_EQ(one, nullptr);
  EXPECT_FALSE(ReadHeaderFromHarFile(dir.File("b.har"), "len", false, one, err));
  EXPECT_THAT(err, HasSubstr("Description Record wrong length [GetDesc]"));
}

TEST(HarRead, NotAFile) {
  TempFolder dir;
  std::string err;
  PHarData h;
  bool skipped = false;
  EXPECT_FALSE(ReadHarFile(dir.File("missing.har"), h, false, false, skipped, err));
  EXPECT_THAT(err, HasSubstr("[OpenLaheyFile] [ReadMoreIntoHarFile] [ReadHarFile]"));
  WriteBytes(dir.File("junk.har"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_FALSE(ReadHarFile(dir.File("junk.har"), h, false, false, skipped, err));
  EXPECT_EQ(h, nullptr);
  std::vector<std::string> names;
  std::int32_t n = 0;
  EXPECT_FALSE(ListHeads(dir.File("junk.har"), names, n, err));
}

TEST(HarRead, RandomDamageNeverCrashes) {
  // Every byte position cut, and many random byte changes: each read either
  // succeeds or fails with a message; none may touch memory it does not own.
  TempFolder dir;
  // The threshold is not tied to a file object, so it stays in force until set again. It is
  // changed once more right after the write.
  SetSparseThreshold(60);
  PHarData f = NewFile(false);
  Add(f.get(), Make1CHead("TXT", 6, {"one", "two", "three"}));
  Add(f.get(), Make2I("INT", 4, 3));
  PHeadRec r = MakeReal("LAB", {3, 2, 2}, [](std::size_t i) { return float(i) + 0.25f; });
  NameSet(r.get(), 1, "REG", Labels("r", 3));
  // Dimensions 2 and 3 share the set TWO, so the damaged files also exercise one label list used
  // twice.
  NameSet(r.get(), 2, "TWO", Labels("t", 2));
  NameSet(r.get(), 3, "TWO", Labels("t", 2));
  Add(f.get(), std::move(r));
  // Nonzero at 1, 10, 19, 28 and 37 only: five values out of 40, a natural case for sparse
  // storage.
  Add(f.get(), MakeReal("SPA", {40}, [](std::size_t i) { return i % 9 == 1 ? float(i) : 0.0f; }));
  std::string head, err;
  ASSERT_TRUE(WriteHarFile(dir.File("v.har"), "p", "d", f.get(), head, err)) << err;
  SetSparseThreshold(100);
  const auto good = ReadBytes(dir.File("v.har"));
  const std::string path = dir.File("x.har");
  // Runs the whole-file reader in both modes, the single-header reader and the lister on the
  // current file. Results of the last two are ignored, because a damaged file may still be
  // readable; what counts is that the calls return.
  auto tryAll = [&]() {
    for (bool tolerant : {false, true}) {
      PHarData h;
      bool skipped = false;
      std::string e;
      if (!ReadHarFile(path, h, false, tolerant, skipped, e)) {
        EXPECT_FALSE(e.empty());
      }
    }
    PHeadRec one;
    std::string e;
    ReadHeaderFromHarFile(path, "LAB", true, one, e);
    std::vector<std::string> names;
    std::int32_t n = 0;
    ListHeads(path, names, n, e);
  };
  // Cuts fall at 1, 8, 15 and so on. As 7 shares no factor with the 4-byte words, they reach every
  // offset within a word.
  for (std::size_t cut = 1; cut < good.size(); cut += 7) {
    WriteBytes(path, std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    tryAll();
  }
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
  std::uint64_t seed = 12345;
  auto next = [&seed]() {
    // Unsigned arithmetic wraps, as this generator needs. The low bits of such a generator repeat
    // quickly, so the shift keeps the upper 31.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (int round = 0; round < 200; ++round) {
    // Each round starts from the intact bytes, so damage does not pile up from one round to the
    // next.
    auto b = good;
    const int changes = 1 + static_cast<int>(next() % 4);
    for (int c = 0; c < changes; ++c) {
      // Gives 1 to size - 1, so byte 0 is never altered and the index stays within the buffer.
      const std::size_t at = 1 + next() % (b.size() - 1);
      // About a third of the changes write 0xFF, which turns counts and lengths negative or huge
      // when it hits their top byte. The others take the low byte of a new draw.
      b[at] = static_cast<unsigned char>(next() % 3 == 0 ? 0xFF : next());
    }
    WriteBytes(path, b);
    tryAll();
  }
}

}  // namespace KX_TEST_FILE
