// Header-array files written by the console library and read by the windowed
// programs' reader, and the other way round: every header type, both storages,
// blocked records, repeated sets, single elements and sets not known, in both
// record layouts of the windowed side.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "foundations/lheyfile.h"
#include "hardata/harfile_testutil.h"
#include "subs/foreign.h"
#include "subs/harcre.h"
#include "subs/harin.h"
#include "subs/harout.h"
#include "subs/hartyp.h"
#include "subs/crossstack_util.h"
#include "subs/har_testutil.h"
#include "subs/zkrcon.h"
#include "subs/zkstr.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Exchanges files between the console routines, which work on numbered units and report through
// the status string st, and the windowed routines, which load a file into memory. WriteConsoleFile
// and MakeWindowedFile lay down a range of headers and keep the expected values in a struct beside
// the file. ReadConsoleReal and Labs bring what either side reads into plain vectors, which the
// tests compare, in several cases after a further trip through ZKTRHD or the windowed writer. The
// sparse settings live outside the fixture, which puts them back after each test. A unit is closed
// before its file is opened by path or deleted.
THeadRec* FindHead(THarData* h, const char* name) { return kx::testing::FindHeader(h, name); }
using kx::testing::SameBits;

// Values with zeros at every step-th place (none when step is 0).
std::vector<float> Values(std::size_t n, std::size_t step, float scale = 1.0f) {
  // With a nonzero step a value stands only where i is a multiple of it: step 4 over 20000 places
  // leaves 5000 values. Before scaling they run from -400.25 to 575.75, and the quarter keeps them
  // off zero, so the number of nonzero values depends on n and step alone.
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = (step != 0 && i % step != 0) ? 0.0f : scale * (static_cast<float>(i % 977) - 400.25f);
  return v;
}

std::vector<std::string> Names(const std::string& stem, int n, std::size_t len = 12) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) {
    std::string s = stem + std::to_string(i);
    s.resize(len, ' ');
    v.push_back(s);
  }
  return v;
}

// Argument k has its labels and its size in slot 8 - k, so argument 1 is read from slot 7. Entries
// count from 1. An empty result means either that no label list is attached or that the size is 0.
std::vector<std::string> Labs(const THeadRec* h, int k) {
  std::vector<std::string> out;
  const PStrVecShared& v = h->SetElements[8 - k];
  if (!v) return out;
  for (std::int32_t i = 1; i <= h->Dims[8 - k]; ++i)
    out.push_back(ZkTrim((*v)[static_cast<std::size_t>(i)]));
  return out;
}

std::vector<std::string> Trimmed(std::vector<std::string> v) {
  for (auto& s : v) s = ZkTrim(s);
  return v;
}

// Copies a record file into the other layout, record by record.
void Reframe(const std::string& from, const std::string& to, bool toNewFujitsu) {
  // nf is set from the source when it is opened and is handed on to the record reader;
  // toNewFujitsu governs the target alone. The bytes inside a record pass through unchanged.
  LaheyRecordFile in, out;
  bool nf = false;
  std::string err;
  ASSERT_TRUE(OpenLaheyFile(in, from, nf, err)) << err;
  ASSERT_TRUE(CreateLaheyFile(out, to, toNewFujitsu, err)) << err;
  while (!in.Eof()) {
    // The span only views bytes owned elsewhere, so a record is written out before the next one is
    // read.
    std::span<const unsigned char> rec;
    ASSERT_TRUE(GetLaheyRec(in, rec, nf, err)) << err;
    ASSERT_TRUE(WriteLaheyRec(out, rec.data(), static_cast<std::int32_t>(rec.size()), toNewFujitsu, err)) << err;
  }
  ASSERT_TRUE(out.Close(err)) << err;
}

// What the console library reads of one real header.
struct ConsoleReal {
  std::string type, storage, longName;
  ZkDims7 dims{1, 1, 1, 1, 1, 1, 1};
  ZkSetInfo si;
  std::vector<std::string> names;  // element-name list, 1-based in names[i - 1]
  std::vector<float> values;
};

// Positions at the header and reads it the way the console programs do; st
// holds the status of the first routine that refused.
void ReadConsoleReal(int unit, const char* header, ConsoleReal& r, std::string& st) {
  // A status left by an earlier call could otherwise end the read at the first check.
  st.clear();
  int found = 0;
  PS4BFS(unit, header, found, st);
  // A fatal check leaves only this function: the caller goes on with st as it stands, while the
  // test is already marked as failed.
  ASSERT_EQ(found, 1) << header;
  int nd = 0;
  std::vector<std::int32_t> dv;
  RDR2HA(unit, r.type, r.storage, 7, nd, dv, r.longName, st);
  if (!st.empty()) return;
  for (int k = 0; k < nd; ++k) r.dims[static_cast<std::size_t>(k)] = dv[static_cast<std::size_t>(k)];
  // Set information is read only for RE. For another type si and names keep what r held before, so
  // they mean something only after an RE header.
  if (r.type == "RE") {
    RDHSET(unit, r.dims, true, r.si, st);
    if (!st.empty()) return;
    // tpstel is the total number of labels, for instance 3002 for sets of 3000 and 2. The extra
    // entry keeps the list from being empty when there are none.
    r.names.assign(static_cast<std::size_t>(r.si.tpstel + 1), std::string(12, ' '));
    RDHSEB(unit, r.dims, true, r.si, "MMEL", r.names, st);
    if (!st.empty()) return;
  }
  std::int64_t total = 1;
  for (auto d : r.dims) total *= d;
  // The product may be 0, as for sizes 3, 0, 2, and the vector is then empty. The filler -9 makes
  // places the reader skips stand out in the comparison.
  r.values.assign(static_cast<std::size_t>(total), -9.0f);
  ZkDims7 got{};
  if (r.storage == "FULL") RD7RB1(unit, "    ", r.values, 1, got, st);
  else RD7RS1(unit, r.values, r.dims, 1, got, st);
}

// Names of the element-name list from start position p, n of them.
std::vector<std::string> ListAt(const ConsoleReal& r, int p, int n) {
  // p counts from 1, so p = 4 and n = 2 take names[3] and names[4]. p and n must stay within the
  // list of the same header.
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(ZkTrim(r.names[static_cast<std::size_t>(p - 1 + i)]));
  return out;
}

// SetUp runs the base first and TearDown runs it last. Before that, TearDown puts back the two
// sparse settings: a test that stops at a fatal check skips the rest of its body but still reaches
// TearDown.
class CrossStackHar : public kx::testing::HarTest {
 protected:
  void SetUp() override {
    kx::testing::HarTest::SetUp();
    std::string st;
    ZKSCMP(st);
    ZKRUN().startDay = 45;
    // The converter reads TEMP once per run: a folder that outlives each test.
    setenv("TEMP", ::testing::TempDir().c_str(), 1);
  }
  void TearDown() override {
    ZKRUN().writeSparse = false;
    SetSparseThreshold(100);
    kx::testing::HarTest::TearDown();
  }
};

// ---------------------------------------------------------------------------
// Console writes, windowed reads.
// ---------------------------------------------------------------------------

struct ConsoleFile {
  // The struct keeps what was handed to the writer, so that the tests can compare once the file
  // has been read back. small serves four headers: REPT, ELEM, UNKN and ACD0.
  std::vector<std::string> txt500 = Names("line ", 500, 70);
  std::vector<std::int32_t> ints;
  std::vector<float> r2, r2row, big, lng, sev, spBig, spZero;
  std::vector<float> small;
};

// Writes one file of every kind of header the console library makes.
void WriteConsoleFile(int unit, ConsoleFile& c, std::string& st) {
  // The check fails the test with the header's name and returns false, at which the function
  // returns, so no later header is written after a refusal and st keeps the message.
  auto ok = [&st](const char* what) {
    EXPECT_EQ(st, "") << what;
    return st.empty();
  };
  PUTCV(unit, "TXTL", c.txt500, 70, 1, 500, 70, "Five hundred texts in two records", st);
  if (!ok("TXTL")) return;
  // A count of 0 is passed with an array of one blank text; the reader must still report the
  // length 5.
  std::vector<std::string> none(1, std::string(5, ' '));
  PUTCV(unit, "TXT0", none, 5, 1, 0, 5, "No texts", st);
  if (!ok("TXT0")) return;
  c.ints.resize(3000 * 7);
  // Place 1 holds 7919 - 50000 = -42081. The 21000 values all differ, because 7919 and 100003 have
  // no common factor, so exchanged rows or columns cannot go unnoticed.
  for (std::size_t i = 0; i < c.ints.size(); ++i) c.ints[i] = static_cast<std::int32_t>(i * 7919 % 100003) - 50000;
  PUTIM(unit, "INTB", c.ints, 3000, 7, 3000, 7, "Integers in blocks", st);
  if (!ok("INTB")) return;
  c.r2 = Values(50 * 300, 0, 0.5f);
  PUTRM(unit, "R2RM", c.r2, 50, 300, 50, 300, "Real matrix in blocks", st);
  if (!ok("R2RM")) return;
  // One row of five is the shape the windowed reader turns into a single dimension: NDim 1, with
  // the size 5 in slot 7.
  c.r2row = Values(5, 0);
  PUTRV(unit, "R2RV", c.r2row, 1, 1, 5, "One row", st);
  if (!ok("R2RV")) return;

  // n carries the true sizes and d the declared ones, which are at least 1: sizes 3, 0 give n = 3,
  // 0 and d = 3, 1.
  auto box = [](const std::vector<float>& v, ZkDims7 n) {
    ZkBox7 b;
    b.arr = v;
    b.n = n;
    for (int k = 0; k < 7; ++k) b.d[static_cast<std::size_t>(k)] = std::max(n[static_cast<std::size_t>(k)], 1);
    return b;
  };
  // Full storage cut along different dimensions.
  ZkSetArgs u3;
  u3.argsKnown = true;
  u3.acdim = 3;
  u3.coeffName = "BIGC";
  u3.setsKnown = true;
  u3.setNames = {"IND", "OCC", "SRC"};
  u3.stelst = "uuu";
  u3.sizes = {100, 50, 3};
  u3.elad = {0, 0, 0};
  c.big = Values(100 * 50 * 3, 0);
  PUT7RE(unit, "BIG1", box(c.big, {100, 50, 3, 1, 1, 1, 1}), true, u3, "Three blocks", 8000, false, st);
  if (!ok("BIG1")) return;
  c.lng = Values(20000, 0);
  PUT7R(unit, "LONG", box(c.lng, {20000, 1, 1, 1, 1, 1, 1}), "Runs of one dimension", 8000, false, st);
  if (!ok("LONG")) return;
  // Sizes of 1 in places 4 to 6 do not end the shape: because place 7 holds 6, the reader must
  // report seven dimensions.
  c.sev = Values(10 * 10 * 20 * 6, 0);
  PUT7R(unit, "SEVN", box(c.sev, {10, 10, 20, 1, 1, 1, 6}), "Seven dimensions", 8000, false, st);
  if (!ok("SEVN")) return;
  std::vector<float> empty;
  PUT7R(unit, "ZERO", box(empty, {3, 0, 1, 1, 1, 1, 1}), "No elements", 8000, false, st);
  if (!ok("ZERO")) return;

  // Sparse storage: two records of entries, and none at all.
  ZKRUN().writeSparse = true;
  c.spBig = Values(200 * 100, 4);
  PUT7R(unit, "SPBG", box(c.spBig, {200, 100, 1, 1, 1, 1, 1}), "Sparse, 5000 entries", 8000, false, st);
  if (!ok("SPBG")) return;
  // Twenty zeros still go to sparse storage, with no entry to write, and must come back as SPSE.
  c.spZero.assign(20, 0.0f);
  PUT7R(unit, "SPZ0", box(c.spZero, {4, 5, 1, 1, 1, 1, 1}), "Sparse, no entries", 8000, false, st);
  // Switched off before the status is looked at, so a refusal of SPZ0 does not leave it on. After
  // a refusal of SPBG it stays on until TearDown.
  ZKRUN().writeSparse = false;
  if (!ok("SPZ0")) return;

  std::vector<std::string> el{"north", "south", "east", "food", "manuf"};
  for (auto& s : el) s.resize(12, ' ');
  // REG, COM, reg: reg is REG again and has no element records of its own;
  // the fourth argument is the element "south" of REG, written with REG's size.
  ZkSetArgs rep;
  // elad for the fourth argument is 2, the place of south in el. The array is 3 by 2 by 3, since
  // an argument fixed at one element adds no values.
  rep.argsKnown = true;
  rep.acdim = 4;
  rep.coeffName = "REPC";
  rep.setsKnown = true;
  rep.setNames = {"REG", "COM", "reg", "REG"};
  rep.stelst = "kkke";
  rep.sizes = {3, 2, 3, 3};
  rep.elad = {1, 4, 1, 2};
  rep.list = el;
  // Eighteen values fill REPT. ELEM, UNKN and ACD0 pass the same vector with smaller sizes and so
  // use its first 3, 9 and 1 values, which is why later checks take first(3) and first(9).
  c.small = Values(18, 0);
  PUT7RE(unit, "REPT", box(c.small, {3, 2, 3, 1, 1, 1, 1}), true, rep, "Repeated set and an element", 8000, false, st);
  if (!ok("REPT")) return;
  // An element of a set that is not otherwise in the header: only its name is known.
  ZkSetArgs oth;
  oth.argsKnown = true;
  oth.acdim = 2;
  oth.coeffName = "OTHC";
  oth.setsKnown = true;
  oth.setNames = {"REG", "COM"};
  oth.stelst = "ke";
  oth.sizes = {3, 2};
  oth.elad = {1, 5};
  oth.list = el;
  PUT7RE(unit, "ELEM", box(c.small, {3, 1, 1, 1, 1, 1, 1}), true, oth, "Element of COM", 8000, false, st);
  if (!ok("ELEM")) return;
  // Sets not known: no element records, whatever the statuses say.
  ZkSetArgs unk;
  unk.argsKnown = false;
  unk.acdim = 2;
  unk.coeffName = "UNKC";
  unk.setsKnown = false;
  unk.setNames = {"REG", "COM"};
  unk.stelst = "kk";
  unk.sizes = {3, 3};
  unk.elad = {1, 1};
  unk.list = el;
  PUT7RE(unit, "UNKN", box(c.small, {3, 3, 1, 1, 1, 1, 1}), true, unk, "Sets not known", 8000, false, st);
  if (!ok("UNKN")) return;
  // No arguments at all.
  ZkSetArgs none0;
  // acdim, the set names and the list keep their defaults. The reader must then report 0 arguments
  // and still find the coefficient name and one value.
  none0.coeffName = "SCAL";
  none0.setsKnown = true;
  PUT7RE(unit, "ACD0", box(c.small, {1, 1, 1, 1, 1, 1, 1}), true, none0, "A scalar", 8000, false, st);
  ok("ACD0");
}

TEST_F(CrossStackHar, ConsoleFileReadByWindowedReaderInBothLayouts) {
  ConsoleFile c;
  std::string st;
  Create(80, "console.har");
  WRCREF(80, "CROSSTEST  version 2", "header", st);
  ASSERT_EQ(st, "");
  WriteConsoleFile(80, c, st);
  ASSERT_EQ(st, "");
  RtClose(80, false);
  // Only the framing of the records changes, so both passes of the loop below expect the same
  // contents; the check on NewFujitsu is the one that depends on the file.
  Reframe(Path("console.har"), Path("console_lahey.har"), false);

  for (const char* file : {"console.har", "console_lahey.har"}) {
    SCOPED_TRACE(file);
    PHarData h;
    bool skipped = false;
    std::string err;
    ASSERT_TRUE(ReadHarFile(Path(file), h, false, false, skipped, err)) << err;
    EXPECT_FALSE(skipped);
    EXPECT_EQ(h->NewFujitsu, std::string(file) == "console.har");

    THeadRec* t = FindHead(h.get(), "TXTL");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NStrings, 500);
    EXPECT_EQ(t->StringLength, 70);
    EXPECT_EQ(t->StringRec[429], "line 429");
    EXPECT_EQ(t->StringRec[500], "line 500");
    t = FindHead(h.get(), "TXT0");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NStrings, 0);
    EXPECT_EQ(t->StringLength, 5);

    t = FindHead(h.get(), "INTB");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->NRows, 3000);
    ASSERT_EQ(t->NCols, 7);
    // One flag gathers 21000 comparisons, so a shifted matrix gives one failure and not thousands.
    // The vector lies by columns of 3000: row 2, column 3 is place 1 + 3000 * 2 = 6001.
    bool same = true;
    for (int r = 1; r <= 3000; ++r)
      for (int col = 1; col <= 7; ++col)
        same = same && t->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)] ==
                           c.ints[static_cast<std::size_t>(r - 1 + 3000 * (col - 1))];
    EXPECT_TRUE(same);

    t = FindHead(h.get(), "R2RM");
    ASSERT_NE(t, nullptr);
    // Code that needs the type found on file must look at OrigType, because Type already says RE.
    EXPECT_EQ(t->OrigType, "2R");
    EXPECT_EQ(t->Type, "RE");
    EXPECT_EQ(t->NDim, 2);
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), c.r2));
    t = FindHead(h.get(), "R2RV");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NDim, 1);
    EXPECT_EQ(t->Dims[7], 5);
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), c.r2row));

    struct RealCase {
      const char* name;
      const std::vector<float>* v;
      const char* storage;
      std::int32_t ndim;
    };
    for (const RealCase& rc : {RealCase{"BIG1", &c.big, "FULL", 3}, RealCase{"LONG", &c.lng, "FULL", 1},
                               RealCase{"SEVN", &c.sev, "FULL", 7}, RealCase{"SPBG", &c.spBig, "SPSE", 2},
                               RealCase{"SPZ0", &c.spZero, "SPSE", 2}}) {
      t = FindHead(h.get(), rc.name);
      ASSERT_NE(t, nullptr) << rc.name;
      EXPECT_EQ(t->Storage, rc.storage) << rc.name;
      EXPECT_EQ(t->NDim, rc.ndim) << rc.name;
      EXPECT_TRUE(SameBits(t->HeadMat.Flat(), *rc.v)) << rc.name;
    }
    t = FindHead(h.get(), "BIG1");
    EXPECT_EQ(t->RE.StName[2], "OCC");
    EXPECT_EQ(t->RE.RDelst[2], 'u');
    EXPECT_EQ(t->RE.elno[2], 0);  // a set size on file, not an element number
    t = FindHead(h.get(), "ZERO");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NumElements, 0);
    EXPECT_EQ(t->Dims[6], 0);

    t = FindHead(h.get(), "REPT");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), c.small));
    EXPECT_TRUE(t->RE.acdmkn);
    EXPECT_TRUE(t->RE.stknow);
    EXPECT_EQ(t->RE.acdim, 4);
    // The fixed element counts as a dimension of size 1: three array dimensions and south make 4.
    EXPECT_EQ(t->NDim, 4);
    EXPECT_EQ(Labs(t, 1), (std::vector<std::string>{"north", "south", "east"}));
    EXPECT_EQ(Labs(t, 2), (std::vector<std::string>{"food", "manuf"}));
    EXPECT_EQ(Labs(t, 3), Labs(t, 1));
    EXPECT_EQ(t->RE.StName[3], "reg");
    EXPECT_EQ(t->RE.RDelst[4], 'e');
    EXPECT_EQ(t->RE.eltnam[4], "south");
    EXPECT_EQ(t->RE.elno[4], 2);  // the file says 3, REG's size
    EXPECT_EQ(t->DimNames[4], "south");

    t = FindHead(h.get(), "ELEM");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RE.eltnam[2], "manuf");
    EXPECT_EQ(Labs(t, 2), (std::vector<std::string>{"manuf"}));
    EXPECT_EQ(t->RE.elno[2], 2);  // COM is not in the header: kept as read

    t = FindHead(h.get(), "UNKN");
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->RE.stknow);
    EXPECT_TRUE(t->RE.acdmkn);  // the console's arguments-known flag was false
    EXPECT_EQ(t->RE.StName[1], "REG");
    // The statuses were passed as kk. With the sets not known they come back as u, and slots 7 and
    // 6, for arguments 1 and 2, hold no list.
    EXPECT_EQ(t->RE.RDelst[1], 'u');
    EXPECT_EQ(t->RE.RDelst[2], 'u');
    EXPECT_FALSE(t->SetElements[7]);
    EXPECT_FALSE(t->SetElements[6]);
    EXPECT_TRUE(SameBits(t->HeadMat.Flat(), std::span<const float>(c.small).first(9)));

    t = FindHead(h.get(), "ACD0");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RE.acdim, 0);
    EXPECT_EQ(t->RE.CoeffName, "SCAL");
    EXPECT_EQ(t->HeadMat.Flat()[0], c.small[0]);
  }
}

// The viewer opens a console file and saves it in the given layout; the saved
// file is then open on unit 82 for the console library.
void SaveConsoleFileWithViewer(const std::string& from, const std::string& to, bool nf,
                               std::string& opened, int& converted) {
  PHarData h;
  bool skipped = false;
  std::string err, headName, st;
  ASSERT_TRUE(ReadHarFile(from, h, false, false, skipped, err)) << err;
  // The writer takes the layout from this field of the loaded file, so it has to be set between
  // reading and writing.
  h->NewFujitsu = nf;
  ASSERT_TRUE(WriteHarFile(to, "viewer", "now", h.get(), headName, err)) << err;
  // opened receives the name of a file the console can open. When converted is not 0, that is a
  // separate copy, which the caller deletes after closing unit 82.
  ZKCVBF(to, converted, opened, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(RtOpen(82, opened, RtStatus::Old, false, false), 0);
}

TEST_F(CrossStackHar, ConsoleHeadersSavedByWindowedWriterReadBackByConsole) {
  ConsoleFile c;
  std::string st;
  Create(81, "console.har");
  WriteConsoleFile(81, c, st);
  ASSERT_EQ(st, "");
  RtClose(81, false);
  // Both passes write saved.har anew from the same console file and use unit 82 again, so the unit
  // is closed at the end of a pass.
  for (bool nf : {true, false}) {
    SCOPED_TRACE(nf ? "New Fujitsu" : "Old Lahey");
    int converted = 0;
    std::string name;
    SaveConsoleFileWithViewer(Path("console.har"), Path("saved.har"), nf, name, converted);

    // An element of a set the header does not otherwise hold.
    ConsoleReal r;
    ReadConsoleReal(82, "ELEM", r, st);
    ASSERT_EQ(st, "");
    EXPECT_EQ(std::string(r.si.status.data(), 2), "ke");
    // k counts the label arrays stored: REG has one, and the single name manuf does not add
    // another.
    EXPECT_EQ(r.si.k, 1);
    EXPECT_EQ(ListAt(r, r.si.startPos[0], 3), (std::vector<std::string>{"north", "south", "east"}));
    EXPECT_EQ(ListAt(r, r.si.startPos[1], 1), (std::vector<std::string>{"manuf"}));
    EXPECT_TRUE(SameBits(r.values, std::span<const float>(c.small).first(3)));

    // Sets that were not known are saved with their names and no labels.
    ReadConsoleReal(82, "UNKN", r, st);
    ASSERT_EQ(st, "");
    EXPECT_TRUE(SameBits(r.values, std::span<const float>(c.small).first(9)));
    EXPECT_EQ(ZkTrim(r.si.setNames[1]), "COM");
    EXPECT_EQ(std::string(r.si.status.data(), 2), "uu");
    EXPECT_EQ(r.si.k, 0);

    ReadConsoleReal(82, "BIG1", r, st);
    ASSERT_EQ(st, "");
    EXPECT_TRUE(SameBits(r.values, c.big));
    ReadConsoleReal(82, "SPBG", r, st);
    ASSERT_EQ(st, "");
    EXPECT_TRUE(SameBits(r.values, c.spBig));
    {  // a real matrix comes back as the matrix it was, in blocks of whole columns
      std::vector<float> m(50 * 300, -7.0f);
      std::string mln;
      // R2RM was written before SPBG, so this call has to find a header that lies behind the one
      // just read.
      GETRMC(82, "R2RM", m, 50, 300, 50, 300, mln, st);
      ASSERT_EQ(st, "");
      EXPECT_TRUE(SameBits(m, c.r2));
    }

    std::vector<std::string> tx(500, std::string(70, ' '));
    int n = 0, len = 0;
    std::string ln;
    GETCVN(82, "TXTL", tx, 70, 1, n, len, ln, st);
    ASSERT_EQ(st, "");
    EXPECT_EQ(Trimmed(tx), Trimmed(c.txt500));
    RtClose(82, false);
    if (converted) std::filesystem::remove(name);
  }
}

// The console library still refuses this file: the windowed writer stores the
// labels of "reg" again after those of "REG" (K = 3), and the console reader,
// comparing set names ignoring case, reads only two arrays and fails test
// "E 1 160". Enable once the console reader counts the arrays as written.
TEST_F(CrossStackHar, SetRepeatedUnderAnotherCaseSavedByViewerReadByConsole) {
  ConsoleFile c;
  std::string st;
  Create(81, "console.har");
  WriteConsoleFile(81, c, st);
  ASSERT_EQ(st, "");
  RtClose(81, false);
  for (bool nf : {true, false}) {
    SCOPED_TRACE(nf ? "New Fujitsu" : "Old Lahey");
    int converted = 0;
    std::string name;
    SaveConsoleFileWithViewer(Path("console.har"), Path("saved.har"), nf, name, converted);
    ConsoleReal r;
    ReadConsoleReal(82, "REPT", r, st);
    ASSERT_EQ(st, "");
    EXPECT_TRUE(SameBits(r.values, c.small));
    EXPECT_EQ(std::string(r.si.status.data(), 4), "kkke");
    EXPECT_EQ(ListAt(r, r.si.startPos[0], 3), (std::vector<std::string>{"north", "south", "east"}));
    // Whether reg has a start of its own or shares that of REG, the labels found there must be
    // those of REG.
    EXPECT_EQ(ListAt(r, r.si.startPos[2], 3), (std::vector<std::string>{"north", "south", "east"}));
    EXPECT_EQ(ListAt(r, r.si.startPos[3], 1), (std::vector<std::string>{"south"}));
    // Varnix's copy of the header reads in the windowed reader as the original.
    Create(85, "copy.har");
    ZKTRHD("REPT", 82, 85, st);
    ASSERT_EQ(st, "");
    RtClose(85, false);
    RtClose(82, false);
    if (converted) std::filesystem::remove(name);
    PHeadRec h;
    std::string err;
    ASSERT_TRUE(ReadHeaderFromHarFile(Path("copy.har"), "REPT", false, h, err)) << err;
    ASSERT_TRUE(h);
    EXPECT_EQ(Labs(h.get(), 3), Labs(h.get(), 1));
    EXPECT_EQ(h->RE.elno[4], 2);
  }
}

// ---------------------------------------------------------------------------
// Windowed writes, console reads.
// ---------------------------------------------------------------------------

struct WindowedFile {
  std::vector<float> dense, wide, longv, zeroSize, sparse, sparse0, rep, elem, unk;
};

PHarData MakeWindowedFile(bool nf, WindowedFile& w) {
  using namespace testutil;
  // The file is only built here and is written by the caller, so this setting has to outlast the
  // call; TearDown puts 100 back.
  SetSparseThreshold(60);
  auto f = NewFile(nf);
  std::vector<std::string> texts;
  for (int i = 1; i <= 3000; ++i) texts.push_back("t" + std::to_string(i));
  Add(f.get(), Make1CHead("TXTW", 12, texts, "Three thousand texts"));
  Add(f.get(), Make2I("INTW", 3500, 5));
  // fill returns a generator that MakeReal calls with the place i. It records the value in out as
  // it hands it over, growing out when needed, so header and expected vector come from one
  // calculation. Place 1 gives 0.25 - 100 = -99.75, and i % 1013 = 400 gives 0 even at a kept
  // place. out is held by reference and must outlive the MakeReal call.
  auto fill = [](std::vector<float>& out, std::size_t step) {
    return [&out, step](std::size_t i) {
      if (out.size() <= i) out.resize(i + 1);
      out[i] = (step != 0 && i % step != 0) ? 0.0f : 0.25f * static_cast<float>(i % 1013) - 100.0f;
      return out[i];
    };
  };
  auto d = MakeReal("DNSW", {100, 100}, fill(w.dense, 0), "Two blocks");
  NameSet(d.get(), 1, "ROW", Labels("row", 100));
  NameSet(d.get(), 2, "COL", Labels("col", 100));
  Add(f.get(), std::move(d));
  Add(f.get(), MakeReal("LNGW", {10000}, fill(w.longv, 0), "Seven and three thousand"));
  // With a size of 0 there is no place to generate, and w.zeroSize stays empty.
  auto z = MakeReal("ZSZW", {3, 0, 2}, fill(w.zeroSize, 0), "No elements");
  Add(f.get(), std::move(z));
  Add(f.get(), MakeReal("SPRW", {7001, 2}, fill(w.sparse, 3), "Three sparse records"));
  // Step 1000 over 42 places keeps place 0 alone, with the value -100.
  Add(f.get(), MakeReal("SPR0", {6, 7}, fill(w.sparse0, 1000), "Sparse, one entry"));
  // The same set twice (one label record) and an element of it.
  auto r = MakeReal("REPW", {3, 2, 3, 1}, fill(w.rep, 0), "Repeated set");
  NameSet(r.get(), 1, "REG", Labels("r", 3));
  NameSet(r.get(), 2, "COM", Labels("c", 2));
  NameSet(r.get(), 3, "REG", Labels("r", 3));
  r->RE.RDelst[4] = 'e';
  // The list has one entry because the argument is fixed at one element: Labels gives r1, which is
  // then replaced by r2. Argument 4 sits in slot 8 - 4 = 4. Label, element name, element number
  // and dimension name have to agree, and r2 is the second element of REG.
  NameSet(r.get(), 4, "REG", Labels("r", 1));
  (*r->SetElements[4])[1] = "r2";
  r->RE.eltnam[4] = "r2";
  r->RE.elno[4] = 2;
  r->DimNames[4] = "r2";
  Add(f.get(), std::move(r));
  // No set names at all: the writer names them "Unk" and their sizes.
  Add(f.get(), MakeReal("UNKW", {4, 3}, fill(w.unk, 0), "Sets not named"));
  return f;
}

class WindowedHarToConsole : public CrossStackHar, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowedHarToConsole, EveryKindReadAndCopiedByConsole) {
  const bool nf = GetParam();
  WindowedFile w;
  auto f = MakeWindowedFile(nf, w);
  std::string err, headName, st;
  ASSERT_TRUE(WriteHarFile(Path("win.har"), "viewer", "now", f.get(), headName, err)) << err;
  int converted = 0;
  std::string name;
  ZKCVBF(Path("win.har"), converted, name, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(RtOpen(83, name, RtStatus::Old, false, false), 0);

  std::vector<std::string> tx(3000, std::string(12, ' '));
  int n = 0, len = 0;
  std::string ln;
  GETCVN(83, "TXTW", tx, 12, 1, n, len, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(n, 3000);
  EXPECT_EQ(ZkTrim(tx[2999]), "t3000");
  std::vector<std::int32_t> iv(3500 * 5);
  GETIMC(83, "INTW", iv, 3500, 5, 3500, 5, ln, st);
  ASSERT_EQ(st, "");
  // Make2I fills in row * 1000 + column. Place 3499 ends column 1 at row 3500, hence 3500001; the
  // last place is row 3500, column 5.
  EXPECT_EQ(iv[3499], 3500 * 1000 + 1);
  EXPECT_EQ(iv[3500 * 5 - 1], 3500 * 1000 + 5);

  struct RealCase {
    const char* name;
    const std::vector<float>* v;
    const char* storage;
  };
  for (const RealCase& rc : {RealCase{"DNSW", &w.dense, "FULL"}, RealCase{"LNGW", &w.longv, "FULL"},
                             RealCase{"SPRW", &w.sparse, "SPSE"}, RealCase{"SPR0", &w.sparse0, "SPSE"},
                             RealCase{"REPW", &w.rep, "FULL"}, RealCase{"UNKW", &w.unk, "FULL"}}) {
    // A new r for each header, so nothing left from the one before can pass for a result of this
    // one.
    ConsoleReal r;
    ReadConsoleReal(83, rc.name, r, st);
    ASSERT_EQ(st, "") << rc.name;
    EXPECT_EQ(r.storage, rc.storage) << rc.name;
    EXPECT_TRUE(SameBits(r.values, *rc.v)) << rc.name;
  }
  ConsoleReal r;
  ReadConsoleReal(83, "ZSZW", r, st);
  ASSERT_EQ(st, "");
  // Sizes on the console side stand in argument order from index 0, so dims[1] is the 0 that the
  // windowed reader keeps in slot 6.
  EXPECT_EQ(r.dims[1], 0);
  EXPECT_TRUE(r.values.empty());
  ReadConsoleReal(83, "DNSW", r, st);
  EXPECT_EQ(ListAt(r, r.si.startPos[1], 2), (std::vector<std::string>{"col1", "col2"}));
  ReadConsoleReal(83, "REPW", r, st);
  ASSERT_EQ(st, "");
  EXPECT_TRUE(r.si.setsKnown);
  EXPECT_TRUE(r.si.argsKnown);  // written as -1
  // Four arguments need two label arrays, REG and COM. The third argument repeats REG exactly, so
  // it has the same start, and firstApp gives 1, the argument, counted from 1, where the set first
  // stands.
  EXPECT_EQ(r.si.k, 2);
  EXPECT_EQ(r.si.startPos[2], r.si.startPos[0]);
  EXPECT_EQ(r.si.firstApp[2], 1);
  EXPECT_EQ(ListAt(r, r.si.startPos[3], 1), (std::vector<std::string>{"r2"}));
  ReadConsoleReal(83, "UNKW", r, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(ZkTrim(r.si.setNames[0]), "Unk4");
  EXPECT_EQ(r.si.status[0], 'u');

  // Varnix's header copy, then the windowed reader on the copy.
  Create(84, "copy.har");
  const std::vector<const char*> all{"TXTW", "INTW", "DNSW", "LNGW", "ZSZW", "SPRW", "SPR0", "REPW", "UNKW"};
  for (const char* hd : all) {
    ZKTRHD(hd, 83, 84, st);
    ASSERT_EQ(st, "") << hd;
  }
  RtClose(84, false);
  RtClose(83, false);
  if (converted) std::filesystem::remove(name);
  PHarData back, orig;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(Path("copy.har"), back, false, false, skipped, err)) << err;
  ASSERT_TRUE(ReadHarFile(Path("win.har"), orig, false, false, skipped, err)) << err;
  for (const char* hd : all) {
    SCOPED_TRACE(hd);
    THeadRec* a = FindHead(orig.get(), hd);
    THeadRec* b = FindHead(back.get(), hd);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Type, b->Type);
    EXPECT_EQ(a->Dims, b->Dims);
    // Text and integer headers are compared at their last entry, which a copy cut short would
    // miss.
    if (a->Type == "1C") {
      EXPECT_EQ(a->StringRec[3000], b->StringRec[3000]);
    }
    if (a->Type == "2I") {
      EXPECT_EQ(a->IntData[3500][5], b->IntData[3500][5]);
    }
    if (a->Type != "RE") continue;
    EXPECT_TRUE(SameBits(a->HeadMat.Flat(), b->HeadMat.Flat()));
    EXPECT_EQ(a->RE.acdim, b->RE.acdim);
    for (int k = 1; k <= a->RE.acdim; ++k) {
      EXPECT_EQ(a->RE.StName[k], b->RE.StName[k]) << k;
      EXPECT_EQ(a->RE.RDelst[k], b->RE.RDelst[k]) << k;
      EXPECT_EQ(a->RE.eltnam[k], b->RE.eltnam[k]) << k;
      EXPECT_EQ(a->RE.elno[k], b->RE.elno[k]) << k;  // back from a console-written file
      EXPECT_EQ(Labs(a, k), Labs(b, k)) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, WindowedHarToConsole, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "NewFujitsu" : "OldLahey"; });

}  // namespace

namespace {

TEST_P(WindowedHarToConsole, EmptyHeadersAndLongLabelListsBothWays) {
  using namespace testutil;
  const bool nf = GetParam();
  auto f = NewFile(nf);
  Add(f.get(), Make1CHead("TXE0", 8, {}, "No texts"));
  Add(f.get(), Make2I("INE0", 0, 4, "No rows"));
  auto big = MakeReal("LABL", {3000, 2}, [](std::size_t i) { return static_cast<float>(i); });
  NameSet(big.get(), 1, "BIG", Labels("b", 3000));
  NameSet(big.get(), 2, "TWO", Labels("t", 2));
  Add(f.get(), std::move(big));
  auto z = MakeReal("KZER", {0, 2});
  // A known set with no elements: its label array still counts, so k is 2 below although only TWO
  // has labels.
  NameSet(z.get(), 1, "NONE", Labels("n", 0));
  NameSet(z.get(), 2, "TWO", Labels("t", 2));
  Add(f.get(), std::move(z));
  std::string err, headName, st;
  ASSERT_TRUE(WriteHarFile(Path("win.har"), "viewer", "now", f.get(), headName, err)) << err;
  int converted = 0;
  std::string name;
  ZKCVBF(Path("win.har"), converted, name, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(RtOpen(86, name, RtStatus::Old, false, false), 0);
  std::vector<std::string> tx(1, std::string(8, ' '));
  // Starting at -1 lets a count of 0 that was read be told from one that was not set.
  int n = -1, len = 0;
  std::string ln;
  GETCVN(86, "TXE0", tx, 8, 1, n, len, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(len, 8);
  std::vector<std::int32_t> iv(1);
  int rows = -1, cols = -1;
  GETIVN(86, "INE0", iv, 1, rows, cols, ln, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 4);
  ConsoleReal r;
  ReadConsoleReal(86, "LABL", r, st);
  ASSERT_EQ(st, "");
  // The 3000 labels of BIG and the 2 of TWO make 3002, and the last label of BIG lies 2999 places
  // after its start.
  EXPECT_EQ(r.si.tpstel, 3002);
  EXPECT_EQ(ListAt(r, r.si.startPos[0] + 2999, 1), (std::vector<std::string>{"b3000"}));
  ReadConsoleReal(86, "KZER", r, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(r.si.k, 2);
  EXPECT_TRUE(r.values.empty());

  // The console writes the same kinds; the windowed reader takes them.
  Create(87, "console.har");
  ZKTRHD("TXE0", 86, 87, st);
  ASSERT_EQ(st, "");
  ZKTRHD("INE0", 86, 87, st);
  ASSERT_EQ(st, "");
  ZKTRHD("LABL", 86, 87, st);  // labels of BIG in two records of the console's capacity
  ASSERT_EQ(st, "");
  ZKTRHD("KZER", 86, 87, st);
  ASSERT_EQ(st, "");
  RtClose(87, false);
  RtClose(86, false);
  if (converted) std::filesystem::remove(name);
  PHarData back;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(Path("console.har"), back, false, false, skipped, err)) << err;
  THeadRec* t = FindHead(back.get(), "TXE0");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->NStrings, 0);
  t = FindHead(back.get(), "INE0");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->NRows, 0);
  EXPECT_EQ(t->NCols, 4);
  t = FindHead(back.get(), "LABL");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Labs(t, 1).size(), 3000u);
  // Labs returns a list that counts from 0, so index 2999 is what the header itself holds as entry
  // 3000.
  EXPECT_EQ(Labs(t, 1)[2999], "b3000");
  EXPECT_EQ(t->HeadMat.Flat()[5999], 5999.0f);
  t = FindHead(back.get(), "KZER");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->NumElements, 0);
  EXPECT_EQ(Labs(t, 2), (std::vector<std::string>{"t1", "t2"}));
}

}  // namespace

namespace {

// The viewer names sets exactly; the console compares names ignoring case.
// Labels stored again under another case are taken when they agree, and the
// header is refused when they do not. The viewer refuses to save the
// disagreeing headers itself, so those are made by renaming a second set in
// the saved bytes.
TEST_P(WindowedHarToConsole, SetsNamedAgainUnderAnotherCase) {
  using namespace testutil;
  const bool nf = GetParam();
  auto f = NewFile(nf);
  auto val = [](std::size_t i) { return static_cast<float>(i) + 0.5f; };
  auto ok = MakeReal("CASO", {3, 3, 3}, val);
  NameSet(ok.get(), 1, "REG", Labels("r", 3));
  // reg differs from REG in case, and so do R1 and r1, which the console still takes as agreeing.
  // Each spelling has a label array of its own and the third argument shares the first one's,
  // giving k = 2 and 3 + 3 = 6 labels.
  NameSet(ok.get(), 2, "reg", Labels("R", 3));
  NameSet(ok.get(), 3, "REG", Labels("r", 3));
  Add(f.get(), std::move(ok));
  auto diff = MakeReal("CASD", {3, 3}, val);
  NameSet(diff.get(), 1, "REG", Labels("r", 3));
  // XEG holds the place of the name until the file is written. CASD has equal sizes and different
  // labels; CASZ below has labels that agree as far as they go, but 2 against 3.
  NameSet(diff.get(), 2, "XEG", Labels("s", 3));
  Add(f.get(), std::move(diff));
  auto size = MakeReal("CASZ", {3, 2}, val);
  NameSet(size.get(), 1, "REG", Labels("r", 3));
  NameSet(size.get(), 2, "XEG", Labels("r", 2));
  Add(f.get(), std::move(size));
  std::string err, headName, st;
  ASSERT_TRUE(WriteHarFile(Path("win.har"), "viewer", "now", f.get(), headName, err)) << err;
  {
    std::string bytes = ReadAll(Path("win.har"));
    // Both strings are 12 characters, the name padded with blanks, so replacing one by the other
    // shifts no byte and leaves the lengths of the records as they were.
    const std::string from = "XEG" + std::string(9, ' '), to = "reg" + std::string(9, ' ');
    // The search resumes at the place just changed, which no longer matches, so it moves on and
    // the loop ends.
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
      bytes.replace(at, from.size(), to);
    WriteAll(Path("win.har"), bytes);
  }
  int converted = 0;
  std::string name;
  ZKCVBF(Path("win.har"), converted, name, st);
  ASSERT_EQ(st, "");
  ASSERT_EQ(RtOpen(88, name, RtStatus::Old, false, false), 0);
  ConsoleReal r;
  ReadConsoleReal(88, "CASO", r, st);
  ASSERT_EQ(st, "");
  EXPECT_EQ(r.si.k, 2);
  EXPECT_EQ(r.si.tpstel, 6);
  EXPECT_EQ(r.si.startPos[2], r.si.startPos[0]);
  EXPECT_NE(r.si.startPos[1], r.si.startPos[0]);
  EXPECT_EQ(ListAt(r, r.si.startPos[1], 3), (std::vector<std::string>{"R1", "R2", "R3"}));
  ASSERT_EQ(r.values.size(), 27u);
  EXPECT_EQ(r.values[26], 26.5f);
  ConsoleReal d;
  ReadConsoleReal(88, "CASD", d, st);
  EXPECT_EQ(st, "E-Set has different elements in 2 places");
  // The unit is used again after a refusal: the helper clears st and positions at the new header.
  ConsoleReal z;
  ReadConsoleReal(88, "CASZ", z, st);
  EXPECT_EQ(st, "E-Size problem (known elements case)");
  RtClose(88, false);
  if (converted) std::filesystem::remove(name);
}

}  // namespace

namespace {

// The viewer reads a console "2R" matrix as a real array and saves it as the
// "2R" matrix it was; the console's typed real readers take each back as the
// matrix it was, a matrix or an array with sets.
TEST_F(CrossStackHar, RealMatrixSavedByViewerReadByTypedReaders) {
  std::string st;
  Create(81, "console.har");
  const std::vector<float> dense = Values(4 * 6, 0, 0.75f);
  PUTRM(81, "RMAT", dense, 4, 6, 4, 6, "Dense", st);
  ASSERT_EQ(st, "");
  const std::vector<float> row = Values(5, 0);
  PUTRV(81, "RROW", row, 1, 1, 5, "One row", st);
  ASSERT_EQ(st, "");
  // Step 97 over 1200 places leaves 13 values. Saved as a 2R matrix it must still be reported as
  // FULL, even with the sparse threshold set to 60 below.
  const std::vector<float> thin = Values(40 * 30, 97);
  PUTRM(81, "RSPR", thin, 40, 30, 40, 30, "Mostly zeros", st);
  ASSERT_EQ(st, "");
  ZkSetArgs sa;
  sa.argsKnown = true;
  sa.acdim = 3;
  sa.coeffName = "KSET";
  sa.setsKnown = true;
  sa.setNames = {"REG", "COM", "ONE"};
  sa.stelst = "kkk";
  // ONE has a single element, so the array is 3 by 2 by 1, and the matrix readers are expected to
  // take it as 3 by 2.
  sa.sizes = {3, 2, 1};
  sa.elad = {1, 4, 6};
  sa.list = {"r1", "r2", "r3", "c1", "c2", "o1"};
  for (auto& s : sa.list) s.resize(12, ' ');
  const std::vector<float> kset = Values(6, 0, 2.0f);
  ZkBox7 b;
  b.arr = kset;
  b.d = b.n = {3, 2, 1, 1, 1, 1, 1};
  PUT7RE(81, "KSET", b, true, sa, "Known sets, third of one element", 8000, false, st);
  ASSERT_EQ(st, "");
  const std::vector<float> cube = Values(2 * 2 * 2, 0);
  b.arr = cube;
  b.d = b.n = {2, 2, 2, 1, 1, 1, 1};
  PUT7R(81, "CUBE", b, "Three dimensions", 8000, false, st);
  ASSERT_EQ(st, "");
  RtClose(81, false);
  SetSparseThreshold(60);
  for (bool nf : {true, false}) {
    SCOPED_TRACE(nf ? "New Fujitsu" : "Old Lahey");
    int converted = 0;
    std::string name, ln;
    SaveConsoleFileWithViewer(Path("console.har"), Path("saved.har"), nf, name, converted);
    struct Case {
      const char* header;
      const std::vector<float>* v;
      int rows, cols;
      const char* type;
    };
    for (const Case& c : {Case{"RMAT", &dense, 4, 6, "2R"}, Case{"RROW", &row, 1, 5, "2R"},
                          Case{"RSPR", &thin, 40, 30, "2R"}, Case{"KSET", &kset, 3, 2, "RE"}}) {
      SCOPED_TRACE(c.header);
      int found = 0, nd = 0;
      std::string type, storage;
      std::vector<std::int32_t> dv;
      PS4BFS(82, c.header, found, st);
      RDR2HA(82, type, storage, 7, nd, dv, ln, st);
      ASSERT_EQ(st, "");
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(storage, "FULL");
      // The whole matrix.
      std::vector<float> m(static_cast<std::size_t>(c.rows * c.cols), -7.0f);
      GETRMC(82, c.header, m, c.rows, c.cols, c.rows, c.cols, ln, st);
      ASSERT_EQ(st, "");
      EXPECT_TRUE(SameBits(m, *c.v));
      // A section of a larger matrix from row 2, column 3.
      const int d1 = c.rows + 2, d2 = c.cols + 3;
      std::vector<float> big(static_cast<std::size_t>(d1 * d2), -7.0f);
      GETRSC(82, c.header, big, d1, d2, 2, 3, c.rows, c.cols, ln, st);
      ASSERT_EQ(st, "");
      for (int j = 0; j < c.cols; ++j)
        for (int i = 0; i < c.rows; ++i)
          EXPECT_EQ(big[static_cast<std::size_t>(1 + i + d1 * (2 + j))],
                    (*c.v)[static_cast<std::size_t>(i + c.rows * j)]) << i << ',' << j;
      EXPECT_EQ(big[0], -7.0f);
      EXPECT_EQ(big[static_cast<std::size_t>(d1 * d2 - 1)], -7.0f);
      // A vector from position 4.
      std::vector<float> v(static_cast<std::size_t>(c.rows * c.cols + 5), -7.0f);
      int rows = 0, cols = 0;
      GETRVN(82, c.header, v, 4, rows, cols, ln, st);
      ASSERT_EQ(st, "");
      // A single row comes back as the row it was.
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(cols, c.cols);
      EXPECT_TRUE(SameBits(std::span<const float>(v).subspan(3, c.v->size()), *c.v));
      EXPECT_EQ(v[2], -7.0f);
      EXPECT_EQ(v.back(), -7.0f);
      // The sizes are still checked.
      std::vector<float> more(static_cast<std::size_t>((c.rows + 1) * c.cols));
      GETRMC(82, c.header, more, c.rows + 1, c.cols, c.rows + 1, c.cols, ln, st);
      EXPECT_EQ(st, "E-SIZES DO NOT MATCH");
      // Cleared so that the refusal expected here does not carry over into the checks of the next
      // header.
      st.clear();
    }
    // An array of three dimensions above 1 is no matrix; written without
    // sets, it stays an array without them.
    std::vector<float> v(8);
    int rows = 0, cols = 0;
    GETRVN(82, "CUBE", v, 1, rows, cols, ln, st);
    EXPECT_EQ(st, "E-Unexpected data type: RL");
    st.clear();
    // A matrix of 2 by 4 would hold the 8 values, so it is the type, not the count, that gets the
    // array refused.
    GETRMC(82, "CUBE", v, 2, 4, 2, 4, ln, st);
    EXPECT_EQ(st, "E-Unexpected data type: RL");
    st.clear();
    RtClose(82, false);
    if (converted) std::filesystem::remove(name);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
