/*
 * Checks RWR7TX, which writes real arrays to text and reads them back, each array led by a
 * statement of its sizes and layout that ends in a semicolon. A call is described by one
 * Rwr7txArgs: WriteArray fills it for writing on unit W, ReadArgs for reading on unit R, and tests
 * change single fields before the call. The tests compare exact lines, round trips, array
 * sections, terminal dialogue and refusals, and finally have a second reader, ReadKalTextFile,
 * read the same file. Data that does not fit gives rwok false with an empty status, while a wrong
 * call puts an error text in the status.
 */
#include "console/rwr7tx.h"

#include <vector>

#include "foundations/lheyfile.h"
#include "hardata/rdkaltxt.h"
#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zktest.h"
#include "subs/zkunit.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

class Rwr7txTest : public ZkFixture {
 protected:
  void SetUp() override {
    ZkFixture::SetUp();
    std::string st;
    // Each member gets a unit of its own, so a test can open a second or third file while an
    // earlier one is still connected.
    for (int* u : {&W, &R, &R2, &R3}) ZKUNIT("new", *u, st);
    ZKSEHA("on", st);
    ASSERT_EQ(st, "");
  }
  int W = 0, R = 0, R2 = 0, R3 = 0;  // pool units
  bool Shown(const std::string& piece) const { return out_.str().find(piece) != std::string::npos; }
  // The line feed that ends the last line does not produce an extra empty entry, so the size is
  // the number of lines written.
  static std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> v;
    std::istringstream is(Slurp(path));
    std::string l;
    while (std::getline(is, l)) v.push_back(l);
    return v;
  }
  // Writes one array to a new file (or appends when the unit is open).
  std::string WriteArray(const std::string& path, std::vector<float> vals, ZkDims7 sizes, const char* order,
                         Rwr7txArgs* extra = nullptr) {
    // While W stays connected, path is ignored and the array goes after the previous one. A test
    // must therefore close W before it starts another file or reads this one.
    if (!RtIsConnected(W)) {
      EXPECT_EQ(RtOpen(W, path, RtStatus::Replace, true, true), 0);
    }
    Rwr7txArgs a = extra ? *extra : Rwr7txArgs();
    a.acttp = 'w';
    a.txunit = W;
    a.vec = vals;
    a.vecsiz = static_cast<int>(vals.size());
    a.vsznam = "MMVAL";
    a.orsz = sizes;
    a.dftopt = order;
    std::string st;
    RWR7TX(a, st);
    EXPECT_TRUE(a.rwok);
    return st;
  }
  // The arguments refer to the caller's vector and the values read land there, so v has to stay
  // alive and keep its size until RWR7TX has returned.
  Rwr7txArgs ReadArgs(std::vector<float>& v) {
    Rwr7txArgs a;
    a.acttp = 'r';
    a.txunit = R;
    a.vec = v;
    a.vecsiz = static_cast<int>(v.size());
    a.vsznam = "MMVAL";
    return a;
  }
};

TEST_F(Rwr7txTest, RowLayoutIsWrittenAndReadBack) {
  // Values are held column by column: 1, 4, 2, 5, 3, 6 is the matrix with rows 1 2 3 and 4 5 6, as
  // the expected lines show.
  EXPECT_EQ(WriteArray("a.txt", {1, 4, 2, 5, 3, 6}, {2, 3, 1, 1, 1, 1, 1}, "row"), "");
  RtClose(W, false);
  auto lines = FileLines("a.txt");
  const std::vector<std::string> want = {
      " ",
      " ! (Entries are written one \"row\" at a time - maximum of 5 per line.)",
      " ",
      " ",
      " 2 3  real row_order;",
      " ",
      " ! The (%1, %2) submatrix with %1=1-2, %2=1-3. +++++++++++++++++++++++++++++++",
      "   1.0000000       2.0000000       3.0000000",
      "   4.0000000       5.0000000       6.0000000",
      " ",
  };
  EXPECT_EQ(lines, want);
  // Plus signs fill the section comment up to a fixed width of 78 characters.
  EXPECT_EQ(lines[6].size(), 78u);
  EXPECT_TRUE(Shown("(Written real array, size 2x3.)"));
  ASSERT_EQ(RtOpen(R, "a.txt", RtStatus::Old, false, true), 0);
  std::vector<float> v(6, 0);
  Rwr7txArgs r = ReadArgs(v);
  std::string st;
  RWR7TX(r, st);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(r.rwok);
  // ReadArgs sets neither sizes nor order, so both values compared here were taken from the
  // statement on the file.
  EXPECT_EQ(r.orsz, (ZkDims7{2, 3, 1, 1, 1, 1, 1}));
  EXPECT_EQ(r.dftopt, "row");
  EXPECT_EQ(v, (std::vector<float>{1, 4, 2, 5, 3, 6}));
}

TEST_F(Rwr7txTest, StatementsAndLayoutComments) {
  // Sizes 3, 1, 4 with set information on three dimensions: the size-one comment.
  Rwr7txArgs x;
  // Three dimensions are declared, but the middle one has size 1 and drops out of the statement,
  // which says 3 4; the comment line above it tells the user so.
  x.arrdim = 3;
  x.nolab = true;
  std::vector<float> v(12);
  for (int i = 0; i < 12; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i);
  EXPECT_EQ(WriteArray("b.txt", v, {3, 1, 4, 1, 1, 1, 1}, "row", &x), "");
  RtClose(W, false);
  auto lines = FileLines("b.txt");
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], " ! Showing this as an array of size 3x4");
  EXPECT_EQ(lines[3], " ! (Entries are written one \"row\" at a time - maximum of 5 per line.)");
  EXPECT_EQ(lines[6], " 3 4  real row_order;");
  // One dimension in column order: no order word; spreadsheet with its separator.
  EXPECT_EQ(WriteArray("c.txt", {1, 2, 3, 4, 5}, {5, 1, 1, 1, 1, 1, 1}, "col"), "");
  RtClose(W, false);
  lines = FileLines("c.txt");
  EXPECT_EQ(lines[2], " 5  real ;");
  EXPECT_EQ(lines[4], "   1.0000000       2.0000000       3.0000000       4.0000000       5.0000000");
  Rwr7txArgs s;
  s.sepch = ',';
  // By columns the vector gives the rows 3, -0.5 and 1, 2. The separator follows each value, the
  // last on a line included, and each size in the statement.
  EXPECT_EQ(WriteArray("d.txt", {3, 1, -0.5f, 2}, {2, 2, 1, 1, 1, 1, 1}, "sso", &s), "");
  RtClose(W, false);
  lines = FileLines("d.txt");
  EXPECT_EQ(lines[2], " 2,2, real spreadsheet;");
  EXPECT_EQ(lines[4], "   3.0000000    ,-0.50000000    ,");
  EXPECT_EQ(lines[5], "   1.0000000    ,  2.0000000    ,");
  // With a header and long name the statement takes two lines.
  Rwr7txArgs h;
  h.wrhead = true;
  h.header = "ABCD";
  h.lname = "Sales by region";
  EXPECT_EQ(WriteArray("e.txt", {1, 2, 3, 4}, {2, 2, 1, 1, 1, 1, 1}, "row", &h), "");
  RtClose(W, false);
  lines = FileLines("e.txt");
  // The quoted long name moves to a line of its own, and the semicolon that ends the statement
  // moves with it.
  EXPECT_EQ(lines[3], " 2 2  real row_order header \"ABCD\" longname");
  EXPECT_EQ(lines[4], " \"Sales by region\" ;");
}

TEST_F(Rwr7txTest, ValueFields) {
  // Each field is 15 characters wide. Zero and magnitudes from 0.1 to below 1e8 are written in
  // fixed form with four trailing blanks where an exponent would stand; the others get an
  // exponent. 99999999 has no exact float and becomes 100000000, which is why it appears as
  // 1.00000000E+08, while 12345678 is exact and stays fixed.
  const std::pair<float, const char*> cases[] = {
      {3.0f, "  3.0000000    "},       {123.456f, "  123.45600    "},     {-0.5f, "-0.50000000    "},
      {0.0f, "  0.0000000    "},       {1.5e9f, " 1.50000000E+09"},      {-0.00390625f, "-3.90625000E-03"},
      {99999999.0f, " 1.00000000E+08"}, {12345678.0f, "  12345678.    "}, {0.1f, " 0.10000000    "},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(ZkG158(v), text) << v;
}

TEST_F(Rwr7txTest, LabelledSpreadsheet) {
  TxSets sets;
  sets.nsets = 2;
  sets.setnam = {"REG", "COM"};
  sets.setknd = {'k', 'k'};
  // Offsets count from 1 into the shared name list: REG starts at name 1 and owns two names, COM
  // starts at name 3 and owns three. The names are padded to 12 characters.
  sets.setoff = {1, 3};
  sets.nelnam = 5;
  sets.elnams = {"north       ", "south       ", "food        ", "mnfcs       ", "svces       "};
  Rwr7txArgs a;
  a.labels = true;
  a.arrdim = 2;
  a.sets = &sets;
  // Each dimension names its set by a number counted from 1, and dimensions not in use hold 0.
  a.setno = {1, 2, 0, 0, 0, 0, 0};
  a.coefnm = "SHR";
  a.sepch = ',';
  EXPECT_EQ(WriteArray("s.txt", {1, 2, 3, 4, 5, 6}, {2, 3, 1, 1, 1, 1, 1}, "sse", &a), "");
  RtClose(W, false);
  auto lines = FileLines("s.txt");
  ASSERT_EQ(lines.size(), 4u);
  // Column headings are padded to the same 15 characters as the values, so the separators line up
  // below them.
  EXPECT_EQ(lines[0], " SHR(REG:COM),food           ,mnfcs          ,svces          ,");
  EXPECT_EQ(lines[1], " north       ,  1.0000000    ,  3.0000000    ,  5.0000000    ,");
  EXPECT_EQ(lines[2], " south       ,  2.0000000    ,  4.0000000    ,  6.0000000    ,");
  // A record length of 84 leaves two values a line; later chunks carry no label.
  a.ssrecl = 84;
  EXPECT_EQ(WriteArray("t.txt", {1, 2, 3, 4, 5, 6}, {2, 3, 1, 1, 1, 1, 1}, "sse", &a), "");
  RtClose(W, false);
  lines = FileLines("t.txt");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], " north       ,  1.0000000    ,  3.0000000    ,");
  EXPECT_EQ(lines[3], "             ,  5.0000000    ,");
}

TEST_F(Rwr7txTest, RefusalsAndBadCalls) {
  // The vector is too small for the sizes on the file.
  Write("f.txt", "2 3 ;\n1 2 3\n4 5 6\n");
  ASSERT_EQ(RtOpen(R, "f.txt", RtStatus::Old, false, true), 0);
  std::vector<float> v(5, 0);
  Rwr7txArgs r = ReadArgs(v);
  std::string st;
  RWR7TX(r, st);
  // A vector that is too small is a matter of the data, not of the call: the user gets a message,
  // rwok is false and the status stays empty.
  EXPECT_EQ(st, "");
  EXPECT_FALSE(r.rwok);
  EXPECT_TRUE(Shown("The vector array in subroutine 'RWR7TX' is not large"));
  EXPECT_TRUE(Shown("For this to succeed, the value of the parameter 'MMVAL' would need to"));
  EXPECT_TRUE(Shown("be increased from its present value of 5 to at least 6."));
  EXPECT_EQ(v, std::vector<float>(5, 0));
  // Expected sizes 3 by 2 against 2 by 3 on the file.
  RtClose(R, false);
  ASSERT_EQ(RtOpen(R, "f.txt", RtStatus::Old, false, true), 0);
  std::vector<float> w(6, 0);
  r = ReadArgs(w);
  r.knowsz = true;
  // Both shapes hold six values, so a check of the total alone would let this pass; the sizes are
  // compared one by one.
  r.orsz = {3, 2, 1, 1, 1, 1, 1};
  RWR7TX(r, st);
  EXPECT_EQ(st, "");
  EXPECT_FALSE(r.rwok);
  EXPECT_TRUE(Shown("Expecting data of size 3x2 but found"));
  EXPECT_TRUE(Shown("data of size 2x3 on the file."));
  // Expected 3, 1, 2 against a file of 3 by 2: the same.
  Write("g.txt", "3 2 ;\n1 2\n3 4\n5 6\n");
  ASSERT_EQ(RtOpen(R2, "g.txt", RtStatus::Old, false, true), 0);
  r = ReadArgs(w);
  r.txunit = R2;
  r.knowsz = true;
  // Dimensions of size 1 are left out of the comparison, so 3x1x2 agrees with the 3x2 on the file.
  r.orsz = {3, 1, 2, 1, 1, 1, 1};
  RWR7TX(r, st);
  EXPECT_TRUE(r.rwok);
  // The statement names no order and the lines are taken as rows: 1 2, 3 4 and 5 6 are stored by
  // columns as 1, 3, 5, 2, 4, 6.
  EXPECT_EQ(w, (std::vector<float>{1, 3, 5, 2, 4, 6}));
  // A file of comments only.
  ClearOut();
  Write("h.txt", "! nothing here\n");
  ASSERT_EQ(RtOpen(R3, "h.txt", RtStatus::Old, false, true), 0);
  r = ReadArgs(w);
  r.txunit = R3;
  RWR7TX(r, st);
  EXPECT_FALSE(r.rwok);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(Shown("There is no \"how much data\" information on the file."));
  // Spreadsheet layouts are never written to the terminal.
  Rwr7txArgs t;
  t.acttp = 'w';
  t.txunit = 0;
  t.vec = w;
  t.vecsiz = 6;
  t.orsz = {6, 1, 1, 1, 1, 1, 1};
  t.dftopt = "sso";
  RWR7TX(t, st);
  EXPECT_EQ(st, "E - bad call to RWR7TX");
  st.clear();
  // The unit and layout refused above are unchanged, yet the status now names AVCH, so that is the
  // error reported when both are wrong.
  t.avch = 'x';
  RWR7TX(t, st);
  EXPECT_EQ(st, "E-Unexpected AVCH");
}

TEST_F(Rwr7txTest, SectionsOfASevenDimensionArray) {
  // A 3 x 4 array; the section rows 2-3, columns 2-4 is written and read back.
  std::vector<float> arr(12);
  for (int i = 0; i < 12; ++i) arr[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  std::vector<float> work(6, 0);
  Rwr7txArgs a;
  // In this mode the values come from arr7 and the vector is only work space: work holds zeros,
  // but the file receives the array's section. The start positions in orst count from 1, and dim
  // gives the declared shape used to find an element.
  a.avch = 'a';
  a.dim = {3, 4, 1, 1, 1, 1, 1};
  a.arr7 = arr;
  a.orst = {2, 2, 1, 1, 1, 1, 1};
  EXPECT_EQ(WriteArray("p.txt", work, {2, 3, 1, 1, 1, 1, 1}, "col", &a), "");
  RtClose(W, false);
  ASSERT_EQ(RtOpen(R, "p.txt", RtStatus::Old, false, true), 0);
  std::vector<float> back(12, 0), w2(6, 0);
  Rwr7txArgs r = ReadArgs(w2);
  r.avch = 'a';
  r.dim = {3, 4, 1, 1, 1, 1, 1};
  r.arr7 = back;
  r.orst = {2, 2, 1, 1, 1, 1, 1};
  std::string st;
  RWR7TX(r, st);
  EXPECT_TRUE(r.rwok);
  // Element (i, j) lies at index (i-1) + 3(j-1), so the section starts with (2, 2) at index 4,
  // value 5. Row 1 and column 1 are outside it and keep their zeros.
  EXPECT_EQ(back, (std::vector<float>{0, 0, 0, 0, 5, 6, 0, 8, 9, 0, 11, 12}));
  // The section would pass the declared dimensions.
  r.orst = {3, 2, 1, 1, 1, 1, 1};
  RtRewind(R);
  RWR7TX(r, st);
  EXPECT_FALSE(r.rwok);
  EXPECT_EQ(st, "");
  EXPECT_TRUE(Shown("The array in subroutine 'RWR7TX' is not large"));
}

TEST_F(Rwr7txTest, TerminalReadsAskForTheOrder) {
  struct Case {
    const char* input;
    const char* order;
    std::vector<float> want;
  };
  // The first line typed answers the question about the order and the data follow. An empty answer
  // takes the default, so the first two cases must give the same result.
  const Case cases[] = {
      {"\n1 2 3\n4 5 6\n", "row", {1, 4, 2, 5, 3, 6}},
      {"R\n1 2 3\n4 5 6\n", "row", {1, 4, 2, 5, 3, 6}},
      {"C\n1 2\n3 4\n5 6\n", "col", {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ClearOut();
    Input(c.input);
    std::vector<float> v(6, 0);
    Rwr7txArgs r = ReadArgs(v);
    r.txunit = 0;
    // No size statement is read from the terminal, so the caller has to supply the sizes and say
    // that they are known.
    r.knowsz = true;
    r.orsz = {2, 3, 1, 1, 1, 1, 1};
    std::string st;
    RWR7TX(r, st);
    EXPECT_EQ(st, "");
    EXPECT_TRUE(r.rwok);
    EXPECT_EQ(r.dftopt, c.order);
    EXPECT_EQ(v, c.want);
    EXPECT_TRUE(Shown("Expecting input of an array of size 2x3"));
    EXPECT_TRUE(Shown("Are you going to input the data in row order [R]   (the default)"));
  }
  // One dimension is not asked about and is read as a column.
  ClearOut();
  // The input starts with the data at once; a question about the order would use up this line as
  // its answer.
  Input("7 8 9\n");
  std::vector<float> v(3, 0);
  Rwr7txArgs r = ReadArgs(v);
  r.txunit = 0;
  r.knowsz = true;
  r.orsz = {3, 1, 1, 1, 1, 1, 1};
  std::string st;
  RWR7TX(r, st);
  EXPECT_TRUE(r.rwok);
  EXPECT_EQ(r.dftopt, "col");
  EXPECT_FALSE(Shown("row order"));
  EXPECT_EQ(v, (std::vector<float>{7, 8, 9}));
  // A terminal read without known sizes breaks the contract.
  r.knowsz = false;
  RWR7TX(r, st);
  EXPECT_EQ(st, "E-Unexpected KNOWSZ");
}

// Every layout this writer gives is read the same by the windowed programs' reader.
TEST_F(Rwr7txTest, TheWindowedReaderReadsWhatIsWritten) {
  // The mix of magnitudes brings both fixed and exponent fields into the file.
  std::vector<float> v1 = {1.5f, -2.25f, 3e-7f, 4e12f, 0};
  std::vector<float> v2(12), v3(24);
  for (int i = 0; i < 12; ++i) v2[static_cast<std::size_t>(i)] = static_cast<float>(i) * 0.5f - 1;
  for (int i = 0; i < 24; ++i) v3[static_cast<std::size_t>(i)] = static_cast<float>(i * i) / 7.0f;
  Rwr7txArgs hd;
  hd.wrhead = true;
  hd.header = "HDR1";
  hd.lname = "first array";
  // W is not closed until all five arrays are written, so the later calls append to the file this
  // one creates.
  EXPECT_EQ(WriteArray("all.txt", v1, {5, 1, 1, 1, 1, 1, 1}, "row", &hd), "");
  EXPECT_EQ(WriteArray("all.txt", v2, {3, 4, 1, 1, 1, 1, 1}, "row"), "");
  EXPECT_EQ(WriteArray("all.txt", v2, {3, 4, 1, 1, 1, 1, 1}, "col"), "");
  EXPECT_EQ(WriteArray("all.txt", v3, {2, 3, 4, 1, 1, 1, 1}, "row"), "");
  Rwr7txArgs sp;
  sp.sepch = ',';
  EXPECT_EQ(WriteArray("all.txt", v2, {3, 4, 1, 1, 1, 1, 1}, "sso", &sp), "");
  RtClose(W, false);
  PHarData h;
  std::int32_t lineNo = 0;
  std::string err;
  ASSERT_TRUE(ReadKalTextFile("all.txt", h, lineNo, nullptr, false, err)) << err;
  ASSERT_EQ(h->NHeaders, 5);
  // Headers are counted from 1, unlike the want table below, which is why the loop looks up want[k
  // - 1].
  EXPECT_EQ(ZkTrim(h->Headers[1]->Name), "HDR1");
  EXPECT_EQ(h->Headers[1]->LongName, "first array");
  // v2 stands here three times because it was written by rows, by columns and as a spreadsheet;
  // the layout on file must not change the order in memory.
  const std::vector<float>* want[5] = {&v1, &v2, &v2, &v3, &v2};
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    auto flat = h->Headers[static_cast<std::size_t>(k)]->HeadMat.Flat();
    ASSERT_EQ(flat.size(), want[k - 1]->size());
    // Exact equality, not a tolerance: the digits written must be enough to restore each of these
    // floats.
    for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(flat[i], (*want[k - 1])[i]) << i;
  }
  // And this reader reads them all back in turn.
  ASSERT_EQ(RtOpen(R, "all.txt", RtStatus::Old, false, true), 0);
  for (int k = 0; k < 5; ++k) {
    // 24 places hold the largest of the five arrays. Smaller ones leave the tail unused, so only
    // the first w.size() elements are compared.
    std::vector<float> v(24, 0);
    Rwr7txArgs r = ReadArgs(v);
    std::string st;
    // Each call has to stop right after its own array, since the next one goes on from that point
    // of the same unit.
    RWR7TX(r, st);
    ASSERT_TRUE(r.rwok) << k;
    const auto& w = *want[k];
    EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + static_cast<long>(w.size())), w) << k;
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
