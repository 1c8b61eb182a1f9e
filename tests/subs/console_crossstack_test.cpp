// Header-array files written by the console library are read by the windowed
// programs' reader, and the other way round, in both record layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "hardata/harfile_testutil.h"
#include "subs/foreign.h"
#include "subs/harcre.h"
#include "subs/harin.h"
#include "subs/harout.h"
#include "subs/hartyp.h"
#include "subs/crossstack_util.h"
#include "subs/har_testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Two tests carry header-array files across in opposite directions. The first writes text, integer
// and real headers on unit 70, closes it, converts the file to the other record layout and checks
// both files through ReadHarFile. The second builds a file in memory, writes it with WriteHarFile,
// gets from ZKCVBF the name of a file the console routines can open, reads that on unit 71 and
// copies it header by header to unit 72. Expected values stay in local vectors, and a unit is
// closed before its file is read by path.
THeadRec* Find(THarData* h, const char* name) { return kx::testing::FindHeader(h, name); }
using kx::testing::SameBits;

// The product is unsigned and wraps, so the values jump about yet are the same on each run. Where
// x divides by 5 the value is zero. Seed 11 at i = 0 gives (11 - 10000) / 7 = -1427; the cast to
// signed comes before the subtraction, since an unsigned 11 - 10000 would wrap.
std::vector<float> ConsoleValues(std::size_t n, std::uint32_t seed) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u + seed;
    v[i] = (x % 5 == 0) ? 0.0f : static_cast<float>(static_cast<std::int32_t>(x % 20011) - 10000) / 7.0f;
  }
  return v;
}

class CrossStackTest : public kx::testing::HarTest {};

TEST_F(CrossStackTest, ConsoleFileReadByWindowedReader) {
  ZKRUN().writeSparse = true;  // lets the second real header go sparse
  std::string cst;
  ZKSCMP(cst);  // compiler identity for XXCP
  std::string st;
  Create(70, "console.har");
  WRCREF(70, "CROSSTEST  version 1", "header", st);
  ASSERT_EQ(st, "");
  std::vector<std::string> texts{"alpha", "beta  b", "gamma"};
  PUTCV(70, "TXT1", texts, 12, 1, 3, 8, "Three texts", st);
  // Taken by columns as 2 rows by 3: place 3 of the vector is row 2, column 2 and place 4 is row
  // 1, column 3, which is where the two extreme values are looked for below.
  std::vector<std::int32_t> ints{1, -2, 3, 2147483647, -2147483647 - 1, 0};
  PUTIV(70, "INT1", ints, 1, 2, 3, "Integers", st);
  ASSERT_EQ(st, "");

  // RE01: REG x COM x REG, dense. RE02: REG x IND (unknown labels), mostly zero.
  std::vector<std::string> list{"north", "south", "east", "food", "manuf"};
  // elad holds starts in list, counted from 1: REG takes 1 to 3 (north, south, east), COM takes 4
  // and 5 (food, manuf), and the second REG points back at 1.
  ZkSetArgs sa;
  sa.argsKnown = true;
  sa.acdim = 3;
  sa.coeffName = "COEF1";
  sa.setsKnown = true;
  sa.setNames = {"REG", "COM", "REG"};
  sa.stelst = "kkk";
  sa.sizes = {3, 2, 3};
  sa.elad = {1, 4, 1};
  sa.list = list;
  std::vector<float> v1 = ConsoleValues(18, 7);
  // Negative zero equals zero under ==, so it takes a comparison of bit patterns to tell whether
  // the sign survived.
  v1[4] = -0.0f;
  ZkBox7 b1;
  b1.arr = v1;
  b1.d = {3, 2, 3, 1, 1, 1, 1};
  b1.n = {3, 2, 3, 1, 1, 1, 1};
  PUT7RE(70, "RE01", b1, true, sa, "Dense real", 8000, false, st);
  ASSERT_EQ(st, "");
  std::vector<float> v2(3 * 4, 0.0f);
  // Place 5 in columns of 3 is row 3, column 2. The other 11 of 12 values are zero, and the reader
  // must report SPSE storage.
  v2[5] = 2.5f;
  ZkSetArgs s2;
  s2.acdim = 2;
  s2.coeffName = "COEF2";
  s2.setsKnown = true;
  s2.setNames = {"REG", "IND"};
  s2.stelst = "ku";
  s2.sizes = {3, 4};
  s2.elad = {1, 0};
  s2.list = list;
  ZkBox7 b2;
  b2.arr = v2;
  b2.d = {3, 4, 1, 1, 1, 1, 1};
  b2.n = {3, 4, 1, 1, 1, 1, 1};
  PUT7RE(70, "RE02", b2, true, s2, "Sparse real", 8000, false, st);
  ASSERT_EQ(st, "");
  // RE03: REG x one element of COM.
  std::vector<float> v4 = ConsoleValues(3, 11);
  ZkSetArgs s4;
  s4.acdim = 2;
  s4.coeffName = "COEF4";
  s4.setsKnown = true;
  s4.setNames = {"REG", "COM"};
  // The e fixes COM at one element: elad 5 picks manuf, the fifth name of list. sizes still gives
  // COM's full 2, while the array has size 1 there.
  s4.stelst = "ke";
  s4.sizes = {3, 2};
  s4.elad = {1, 5};
  s4.list = list;
  ZkBox7 b4;
  b4.arr = v4;
  b4.d = {3, 1, 1, 1, 1, 1, 1};
  b4.n = {3, 1, 1, 1, 1, 1, 1};
  PUT7RE(70, "RE03", b4, true, s4, "One element", 8000, false, st);
  ASSERT_EQ(st, "");
  std::vector<float> v3 = ConsoleValues(6, 3);
  ZkBox7 b3;
  b3.arr = v3;
  b3.d = {2, 3, 1, 1, 1, 1, 1};
  b3.n = {2, 3, 1, 1, 1, 1, 1};
  PUT7R(70, "RL01", b3, "Plain real", 8000, false, st);
  ASSERT_EQ(st, "");
  RtClose(70, false);

  // The windowed reader takes the file as written and in the other layout.
  int done = 0, ok = 0;
  ZKTCLF("fuj", Path("console.har"), "lah", Path("console_lahey.har"), true, done, ok, st);
  // Either flag at 0 makes the product 0, so one check covers both.
  ASSERT_EQ(done * ok, 1);
  for (const char* file : {"console.har", "console_lahey.har"}) {
    SCOPED_TRACE(file);
    PHarData h;
    bool skipped = false;
    std::string err;
    ASSERT_TRUE(ReadHarFile(Path(file), h, false, false, skipped, err)) << err;
    EXPECT_EQ(h->NewFujitsu, std::string(file) == "console.har");
    ASSERT_FALSE(skipped);
    THeadRec* t = Find(h.get(), "TXT1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NStrings, 3);
    EXPECT_EQ(t->StringLength, 8);
    EXPECT_EQ(t->StringRec[2], "beta  b");
    EXPECT_EQ(ZkTrim(t->LongName), "Three texts");
    t = Find(h.get(), "INT1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->IntData[2][2], 2147483647);
    EXPECT_EQ(t->IntData[1][3], -2147483647 - 1);
    t = Find(h.get(), "RE01");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Type, "RE");
    EXPECT_EQ(t->Storage, "FULL");
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), v1));
    EXPECT_EQ(ZkTrim(t->RE.CoeffName), "COEF1");
    EXPECT_EQ(t->RE.acdim, 3);
    EXPECT_EQ(ZkTrim(t->RE.StName[2]), "COM");
    // Label lists lie in reverse order of the arguments: argument k is in slot 8 - k, so argument
    // 3 is in slot 5 and argument 2 in slot 6. StName is indexed by the argument itself. Entries
    // inside a slot count from 1.
    ASSERT_TRUE(t->SetElements[8 - 3]);
    EXPECT_EQ(ZkTrim((*t->SetElements[8 - 3])[3]), "east");
    EXPECT_EQ(ZkTrim((*t->SetElements[8 - 2])[2]), "manuf");
    t = Find(h.get(), "RE02");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Storage, "SPSE");
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), v2));
    EXPECT_EQ(t->RE.RDelst[2], 'u');
    t = Find(h.get(), "RE03");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), v4));
    EXPECT_EQ(t->RE.RDelst[2], 'e');
    EXPECT_EQ(ZkTrim(t->RE.eltnam[2]), "manuf");
    t = Find(h.get(), "RL01");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), v3));
    ASSERT_TRUE(h->XXCR);
    EXPECT_EQ(ZkTrim(h->XXCR->StringRec[1]), "CROSSTEST  version 1");
  }
}

// The parameter is the layout of the file written: true for the one the console opens as it
// stands, false for the one ZKCVBF has to convert.
class WindowedToConsole : public kx::testing::HarTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowedToConsole, ReadAndCopiedByConsoleLibrary) {
  const bool nf = GetParam();
  std::string cst;
  ZKSCMP(cst);
  ZKRUN().startDay = 45;
  setenv("TEMP", dir_.c_str(), 1);
  SetSparseThreshold(60);
  auto f = testutil::NewFile(nf);
  testutil::Add(f.get(), testutil::Make1CHead("TXTA", 10, {"one", "two", "three"}));
  testutil::Add(f.get(), testutil::Make2I("INTA", 3, 2));
  auto dense = testutil::MakeReal("DENS", {4, 3, 2}, [](std::size_t i) { return 0.5f * static_cast<float>(i) - 3.0f; });
  testutil::NameSet(dense.get(), 1, "REG", testutil::Labels("r", 4));
  testutil::NameSet(dense.get(), 2, "COM", testutil::Labels("c", 3));
  testutil::NameSet(dense.get(), 3, "SRC", testutil::Labels("s", 2));
  // Copied out before the move, which leaves dense empty; the console's reading is compared with
  // this vector.
  std::vector<float> dv(dense->HeadMat.Flat().begin(), dense->HeadMat.Flat().end());
  testutil::Add(f.get(), std::move(dense));
  // One place in 17 is filled, 118 of 2000, and the added 1 keeps place 0 from being a zero.
  auto sparse = testutil::MakeReal("SPAR", {50, 40}, [](std::size_t i) { return i % 17 == 0 ? 1.0f + static_cast<float>(i) : 0.0f; });
  std::vector<float> sv(sparse->HeadMat.Flat().begin(), sparse->HeadMat.Flat().end());
  testutil::Add(f.get(), std::move(sparse));
  std::string err, headName;
  ASSERT_TRUE(WriteHarFile(Path("win.har"), "tester", "01/01/2026 12:00:00", f.get(), headName, err)) << err;

  // The console library opens the native layout directly and converts the other.
  int converted = 0;
  std::string name, st;
  ZKCVBF(Path("win.har"), converted, name, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(converted, nf ? 0 : 1);
  // The unit is opened on name, not on win.har: after a conversion they are different files.
  ASSERT_EQ(RtOpen(71, name, RtStatus::Old, false, false), 0);

  std::vector<std::string> tx(5, std::string(20, ' '));
  int n = 0, len = 0;
  std::string ln;
  GETCVN(71, "TXTA", tx, 20, 1, n, len, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(len, 10);
  EXPECT_EQ(ZkTrim(tx[2]), "three");
  std::vector<std::int32_t> iv(6);
  int rows = 0, cols = 0;
  GETIVN(71, "INTA", iv, 1, rows, cols, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(iv, (std::vector<std::int32_t>{1001, 2001, 3001, 1002, 2002, 3002}));

  // The calls follow one another on the unit: PS4BFS positions at the header, RDR2HA takes its
  // type, storage and sizes, the set routines run only for RE, and the values come last. The sizes
  // and tpstel obtained on the way give the lengths of the buffers for the later calls.
  auto readReal = [&](const char* hd, std::vector<float>& out, std::string& storage, ZkSetInfo& si,
                      std::vector<std::string>& names) {
    int found = 0;
    PS4BFS(71, hd, found, st);
    ASSERT_EQ(found, 1);
    std::string type;
    int nd = 0;
    std::vector<std::int32_t> dv7;
    RDR2HA(71, type, storage, 7, nd, dv7, ln, st);
    ASSERT_EQ(st, "");
    // Places past nd stay 1, so the product over seven sizes is the element count.
    ZkDims7 dims{1, 1, 1, 1, 1, 1, 1};
    for (int k = 0; k < nd; ++k) dims[static_cast<std::size_t>(k)] = dv7[static_cast<std::size_t>(k)];
    if (type == "RE") {
      RDHSET(71, dims, true, si, st);
      names.assign(static_cast<std::size_t>(si.tpstel + 1), std::string(12, ' '));
      RDHSEB(71, dims, true, si, "MMEL", names, st);
      ASSERT_EQ(st, "");
    }
    std::int64_t total = 1;
    for (auto d : dims) total *= d;
    // DENS starts at -3 and SPAR has no negative value, so a -9 left in out is a place the reader
    // did not fill.
    out.assign(static_cast<std::size_t>(total), -9.0f);
    ZkDims7 got{};
    if (storage == "FULL") RD7RB1(71, "    ", out, 1, got, st);
    else RD7RS1(71, out, dims, 1, got, st);
    ASSERT_EQ(st, "");
  };
  std::vector<float> out;
  std::string storage;
  ZkSetInfo si;
  std::vector<std::string> names;
  readReal("DENS", out, storage, si, names);
  EXPECT_TRUE(SameBits(out, dv));
  EXPECT_EQ(si.acdim, 3);
  EXPECT_EQ(ZkTrim(si.setNames[1]), "COM");
  EXPECT_EQ(si.tpstel, 9);
  // startPos counts from 1, so - 1 makes it an index and + 1 moves on to the second label. With 4
  // and 3 labels ahead, SRC starts at 8 and s2 is names[8].
  EXPECT_EQ(ZkTrim(names[static_cast<std::size_t>(si.startPos[2] - 1 + 1)]), "s2");
  readReal("SPAR", out, storage, si, names);
  EXPECT_EQ(storage, "SPSE");
  EXPECT_TRUE(SameBits(out, sv));

  // Copy every header through the console library; the windowed reader sees the same.
  Create(72, "copy.har");
  for (const char* hd : {"TXTA", "INTA", "DENS", "SPAR"}) {
    ZKTRHD(hd, 71, 72, st);
    ASSERT_EQ(st, "") << hd;
  }
  RtClose(72, false);
  RtClose(71, false);
  PHarData back, orig;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(Path("copy.har"), back, false, false, skipped, err)) << err;
  ASSERT_TRUE(ReadHarFile(Path("win.har"), orig, false, false, skipped, err)) << err;
  for (const char* hd : {"TXTA", "INTA", "DENS", "SPAR"}) {
    THeadRec *a = nullptr, *b = nullptr;
    a = Find(orig.get(), hd);
    b = Find(back.get(), hd);
    ASSERT_NE(a, nullptr) << hd;
    ASSERT_NE(b, nullptr) << hd;
    EXPECT_EQ(a->Type, b->Type) << hd;
    EXPECT_EQ(a->Dims, b->Dims) << hd;
    EXPECT_EQ(ZkTrim(a->LongName), ZkTrim(b->LongName)) << hd;
    if (a->Type == "RE") {
      EXPECT_TRUE(SameBits(a->HeadMat.Flat(), b->HeadMat.Flat())) << hd;
      for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(ZkTrim(a->RE.StName[k]), ZkTrim(b->RE.StName[k])) << hd;
        // Presence is compared first because the loop below dereferences both lists.
        ASSERT_EQ(static_cast<bool>(a->SetElements[k]), static_cast<bool>(b->SetElements[k])) << hd;
        if (a->SetElements[k]) {
          for (int i = 1; i <= a->Dims[k]; ++i)
            EXPECT_EQ(ZkTrim((*a->SetElements[k])[static_cast<std::size_t>(i)]),
                      ZkTrim((*b->SetElements[k])[static_cast<std::size_t>(i)]));
        }
      }
    }
  }
  // DENS was copied third and must stand at index 3, so the copy keeps the order.
  EXPECT_EQ(back->Headers[3]->Name.substr(0, 4), "DENS");
  if (!nf) {
    // The converted copy is the caller's to delete when the unit is closed.
    EXPECT_TRUE(std::filesystem::exists(name));
    std::filesystem::remove(name);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, WindowedToConsole, ::testing::Values(true, false));

}  // namespace

}  // namespace KX_TEST_FILE
