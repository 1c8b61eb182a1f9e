/*
 * Checks reading text files of arrays into a THarData, and writing them back. A block is a heading
 * ended by a semicolon, then its values; the reader fills one header record per block and reports
 * how many lines it has read, which on failure places the error. Error texts end in a trail of
 * bracketed routine names, innermost first. The writer tests compare exact file text, and two of
 * them read it back to show what survives. Generated header names come from a counter that runs on
 * across files, so those tests look at its value first and compare relative to it.
 */
#include "hardata/rdkaltxt.h"

#include "foundations/txtfile.h"

#include <gtest/gtest.h>

#include "support/testutil.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Gives each test a folder of its own, removed with its contents afterwards, so tests can reuse
// file names and one of them can count the files left behind.
class KalTxt : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "kaltxtXXXXXX";
    // mkdtemp overwrites the XXXXXX in place, which is why it gets the writable buffer and why t
    // is the real path afterwards.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string p = dir_ + "/" + name;
    // Binary mode keeps "\r\n" and the other bytes exactly as given. The temporary stream closes
    // at the end of the statement, so the file is complete before a reader opens it.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Reads text; expects success.
  PHarData Read(const std::string& text, std::int32_t* lines = nullptr) {
    PHarData h;
    std::int32_t n = 0;
    std::string err;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_TRUE(ReadKalTextFile(Write("in.txt", text), h, n, nullptr, false, err)) << err;
    if (lines) *lines = n;
    return h;
  }
  std::string dir_;
};

// The matrix takes its seven indexes in reverse, with the first dimension of the heading last. So
// V(r, 2, 1) is At(1, 1, 1, 1, 1, 1, 2), and for a "2 3" heading Dims[7] is 2 and Dims[6] is 3.
float V(const THeadRec* h, int i1, int i2 = 1, int i3 = 1) {
  return h->HeadMat.At(1, 1, 1, 1, i3, i2, i1);
}

TEST_F(KalTxt, RealBlockRowAndColumnOrder) {
  PHarData h = Read("2 3 Real Header \"ABCD\";\n1,2,3\n4 5 6\n");
  ASSERT_EQ(h->NHeaders, 1);
  const THeadRec* r = h->Headers[1].get();
  EXPECT_EQ(r->Name, "ABCD");
  EXPECT_EQ(r->Type, "RE");
  EXPECT_EQ(r->OrigType, "RL");
  EXPECT_EQ(r->NDim, 2);
  EXPECT_EQ(r->Dims[7], 2);
  EXPECT_EQ(r->Dims[6], 3);
  EXPECT_EQ(V(r, 1, 1), 1);
  EXPECT_EQ(V(r, 1, 3), 3);
  EXPECT_EQ(V(r, 2, 1), 4);
  EXPECT_EQ(V(r, 2, 3), 6);

  // With COL_ORDER the first index runs fastest: 1 and 2 fill column one, 3 and 4 column two, 5
  // and 6 column three. The values are still laid out three to a line, so line breaks do not mark
  // columns.
  h = Read("2 3 Real COL_ORDER Header \"ABCD\";\n1,2,3\n4 5 6\n");
  r = h->Headers[1].get();
  EXPECT_EQ(V(r, 1, 1), 1);
  EXPECT_EQ(V(r, 1, 2), 3);
  EXPECT_EQ(V(r, 1, 3), 5);
  EXPECT_EQ(V(r, 2, 1), 2);
  EXPECT_EQ(V(r, 2, 3), 6);
}

// Keywords may be in lower case, a heading may run over several lines, and "!" starts a comment
// except inside quotes. "3*0 1" stands for 0 0 0 1. The count of 9 includes blank and comment
// lines.
TEST_F(KalTxt, RepeatsCommentsAndSpreadHeading) {
  std::int32_t lines = 0;
  PHarData h = Read(
      "! a comment line\n\n4 real\n  header \"r1\" ,\n longname \"a, b ! c\"; ! trailing\n"
      "3*0 1 ! the rest\n\n2 integer header \"I1\";\n  2.5, 3.5\n",
      &lines);
  EXPECT_EQ(lines, 9);
  ASSERT_EQ(h->NHeaders, 2);
  const THeadRec* r = h->Headers[1].get();
  // Names are raised to upper case and padded with blanks to four characters.
  EXPECT_EQ(r->Name, "R1  ");
  EXPECT_EQ(r->LongName, "a, b ! c");
  EXPECT_EQ(V(r, 1), 0);
  EXPECT_EQ(V(r, 3), 0);
  EXPECT_EQ(V(r, 4), 1);
  const THeadRec* i = h->Headers[2].get();
  EXPECT_EQ(i->Type, "2I");
  // Rounded to the nearest integer, ties to even.
  EXPECT_EQ(i->IntData[1][1], 2);
  EXPECT_EQ(i->IntData[2][1], 4);
}

TEST_F(KalTxt, AutomaticNamesContinueAcrossFiles) {
  const std::int32_t c = PeekKalAutoCounter();
  // The second block does give a name, XXAB, yet it is replaced by a generated one and uses up a
  // counter value, so the next file starts at c + 2.
  PHarData h = Read("1 Real;\n5\n1 Real Header \"XXAB\";\n6\n");
  EXPECT_EQ(h->Headers[1]->Name, KalAutoName(c));
  EXPECT_EQ(h->Headers[2]->Name, KalAutoName(c + 1));
  PHarData h2 = Read("1 Real;\n5\n");
  EXPECT_EQ(h2->Headers[1]->Name, KalAutoName(c + 2));
  EXPECT_EQ(KalAutoName(1), "N001");
  EXPECT_EQ(KalAutoName(2), "N002");
  EXPECT_EQ(KalAutoName(999), "N999");
  // Three digits run out at 999; from 1000 on a letter takes the first place, which keeps the name
  // at four characters.
  EXPECT_EQ(KalAutoName(1000), "NA00");
  EXPECT_EQ(KalAutoName(1001), "NA01");
}

TEST(KalAutoNames, BeyondN999StayLegalAndUnique) {
  std::set<std::string> seen;
  for (std::int32_t c = 1; c <= 200000; ++c) {
    std::string n = KalAutoName(c);
    ASSERT_EQ(n.size(), 4u) << c;
    // The check gets a copy, so the uniqueness test below uses the name exactly as it was
    // generated.
    std::string check = n;
    std::string err;
    ASSERT_TRUE(CheckHeaderName(check, err)) << n << " " << err;
    ASSERT_TRUE(seen.insert(n).second) << n;
  }
}

TEST_F(KalTxt, GeneratedNameSkipsOneTheFileHolds) {
  const std::int32_t c = PeekKalAutoCounter();
  const std::string taken = KalAutoName(c);
  // The unnamed block would be next in line for the name that the first block already has, so the
  // generator must move on by one.
  PHarData h = Read("1 Real Header \"" + taken + "\";\n1\n1 Real;\n2\n");
  EXPECT_EQ(h->Headers[2]->Name, KalAutoName(c + 1));
}

TEST_F(KalTxt, StringsAreCutToLengthThenTrimmed) {
  // Length 5 cuts "  ab  cdef" to "  ab ", which trims to "ab"; trimming first would have given
  // "ab  c". A blank line counts as an empty string, and "!" is ordinary text within strings.
  PHarData h = Read("3 Strings Length 5 Header \"SS\" LongName \"\";\n  ab  cdef\n\nxyz ! no comment\n");
  const THeadRec* s = h->Headers[1].get();
  ASSERT_EQ(s->NStrings, 3);
  EXPECT_EQ(s->StringRec[1], "ab");
  EXPECT_EQ(s->StringRec[2], "");
  EXPECT_EQ(s->StringRec[3], "xyz !");
}

TEST_F(KalTxt, ProgressCallbackBeforeEachArray) {
  std::vector<std::string> seen;
  PHarData h;
  std::int32_t n = 0;
  std::string err;
  ASSERT_TRUE(ReadKalTextFile(Write("p.txt", "1 Real Header \"AB\" LongName \"first\";\n1\n"), h, n,
                              [&](const std::string& t) { seen.push_back(t); }, false, err));
  ASSERT_EQ(seen.size(), 1u);
  // The text is the padded name, a line break and the long name.
  EXPECT_EQ(seen[0], "Reading Header: AB  \r\nfirst");
}

// line is the number of lines read when the error is found, so for a heading without its semicolon
// it is the last line searched, not the heading's first.
struct BadCase {
  const char* text;
  const char* err;
  std::int32_t line;
};

TEST_F(KalTxt, ErrorsWithMessagesAndLineNumbers) {
  // The number cases sit just past their limits. A leading integer must be below 67108862, and a
  // real must fit single precision, about 3.4e38. The integer -2147483904 is 256 below the 32-bit
  // minimum, which is the next single-precision value down, so it shows that the smallest possible
  // step outside is caught. Dimension counts depend on the type: eight sizes are too many in any
  // case, three for Integer and two for Strings.
  const BadCase cases[] = {
      {"2 Real Header \"AB;\n", "Unclosed quotes[FindHowMuchData][ReadKalTextFile]", 1},
      {"2 Real\nHeader \"AB\"\n", "Can't find semicolon to end How Much Data line[FindHowMuchData][ReadKalTextFile]", 2},
      {"2 Real Real;\n", "\"REAL\" appears twice[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Real Integer;\n", "Incompatible Items[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Row_Order Col_Order;\n", "Incompatible Items[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Strings;\n", "\"Strings\" and \"Length\" must go together[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Real Header;\n", "Last item requires more[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Real Header Real;\n", "\"REAL\" appears twice[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Header LongName \"x\";\n", "Missing Header[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Header \"ABCDE\";\n", "Header too long[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Header \"\";\n", "Header is null[ClassifyParms][ReadKalTextFile]", 1},
      {"2 LongName Real;\n", "Missing LongName[ClassifyParms][ReadKalTextFile]", 1},
      {"1 1 1 1 1 1 1 1;\n", "Too many leading integers[ClassifyParms][ReadKalTextFile]", 1},
      {"Real 2;\n", "First item should be integer[ClassifyParms][ReadKalTextFile]", 1},
      {"2 2 2 Integer;\n", "Too many leading integers[ClassifyParms][ReadKalTextFile]", 1},
      {"2 2 Strings Length 4;\n", "Too many leading integers[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Real 3;\n", "Superflous integer[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Length Strings;\n", "Missing String Length[ClassifyParms][ReadKalTextFile]", 1},
      {"-2 Real;\n", "found \"-2\" where integers should be >= 0 [ClassifyParms][ReadKalTextFile]", 1},
      {"67108862 Real;\n", "found \"67108862\" where integers should be <67108862 [ClassifyParms][ReadKalTextFile]", 1},
      {"2 \"abc Real;\n", "Unclosed quotes[FindHowMuchData][ReadKalTextFile]", 1},
      {"2 \"ab\"c;\n", "Bad quotation marks <\"ab\"c>[ClassifyParms][ReadKalTextFile]", 1},
      {"2 abc\" \"x;\n", "Unrecognized item <abc\" \"x>[ClassifyParms][ReadKalTextFile]", 1},
      {"2 foo;\n", "Unrecognized item <foo>[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Coefficient A Coefficient B;\n", "found two occurrences of \"Coefficient\"[ClassifyParms][ReadKalTextFile]", 1},
      {"2 Real;\n1\n", "Premature end of file[ReadTextReals][ReadKalTextFile]", 2},
      {"2 Real;\n1\n\n", "Premature end of file[ReadTextReals][ReadKalTextFile]", 3},
      // a heading of nothing but the semicolon is an error, not the end of the file
      {"1 Real;\n1\n;\n1 Real;\n2\n", "Too few items [GetParms][ReadKalTextFile]", 3},
      {"1 Real;\n1\n , ! x\n;\n1 Real;\n2\n", "Too few items [GetParms][ReadKalTextFile]", 4},
      {"2 Real;\n\n1 2 3\n", "Too many real numbers[ReadTextReals][ReadKalTextFile]", 3},
      {"2 Integer;\n1 2 3\n", "Too many numbers[ReadTextInts][ReadKalTextFile]", 2},
      {"2 Strings Length 3;\nab\n", "Unexpected end of file[ReadTextStrings][ReadKalTextFile]", 2},
      {"2 Real;\n1 x2\n", "\"x2\" is not a number[GetSinglesfromPChar][ReadTextReals][ReadKalTextFile]", 2},
      {"2 Real;\na*2\n", "\"a\" is not an integer[GetSinglesfromPChar][ReadTextReals][ReadKalTextFile]", 2},
      {"1 Real;\n\n1e39\n", "\"1e39\" is beyond the range of single-precision reals[GetSinglesfromPChar][ReadTextReals][ReadKalTextFile]", 3},
      {"1 Real;\n-3.5e38\n", "\"-3.5e38\" is beyond the range of single-precision reals[GetSinglesfromPChar][ReadTextReals][ReadKalTextFile]", 2},
      {"1 Integer;\n3e9\n", "The value 3.00000000000000E+0009 does not fit in a 32-bit integer[ReadTextInts][ReadKalTextFile]", 2},
      {"1 Integer;\n\n-2147483904\n", "The value -2.14748390400000E+0009 does not fit in a 32-bit integer[ReadTextInts][ReadKalTextFile]", 3},
      {"1 Real;\n100001*1\n", "Too many repeated (*) reals on text line: max is 100000\r\n[GetSinglesfromPChar][ReadTextReals][ReadKalTextFile]", 2},
  };
  for (const BadCase& c : cases) {
    PHarData h;
    // Starting from -1 shows that the reader sets the count itself even when it fails.
    std::int32_t n = -1;
    std::string err;
    EXPECT_FALSE(ReadKalTextFile(Write("bad.txt", c.text), h, n, nullptr, false, err)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
    EXPECT_EQ(n, c.line) << c.text;
    EXPECT_EQ(h, nullptr);
  }
}

TEST_F(KalTxt, LongHeadingAndTooManyItems) {
  std::string many = "1";
  // The 1 and fifty words make 51 items. The item limit is applied before the words are
  // classified, or the error would be that "REAL" appears twice.
  for (int i = 0; i < 50; ++i) many += " Real";
  PHarData h;
  std::int32_t n = 0;
  std::string err;
  EXPECT_FALSE(ReadKalTextFile(Write("m.txt", many + ";\n"), h, n, nullptr, false, err));
  EXPECT_EQ(err, "Too many items: MaxParm=50 [GetParms][ReadKalTextFile]");
  // Lines joined beyond 250 characters without the semicolon end the search.
  std::string longText;
  for (int i = 0; i < 30; ++i) longText += "1234567890\n";
  EXPECT_FALSE(ReadKalTextFile(Write("l.txt", longText + ";\n"), h, n, nullptr, false, err));
  EXPECT_EQ(err, "Can't find semicolon to end How Much Data line[FindHowMuchData][ReadKalTextFile]");
  // Each line has 10 characters. With one joining character between lines, 22 lines make 241 and
  // 23 make 252, the first total above 250.
  EXPECT_EQ(n, 23);
  // Too many plain values on one line.
  std::string line = "100001 Real;\n";
  for (int i = 0; i < 100001; ++i) line += "1 ";
  EXPECT_FALSE(ReadKalTextFile(Write("v.txt", line + "\n"), h, n, nullptr, false, err));
  EXPECT_EQ(err, "Too many reals on text line: max is 100000\r\n[GetSinglesfromPChar][ReadTextReals][ReadKalTextFile]");
}

constexpr bool kAsan = kx::testutil::kAddressSanitizer;

// The sizes in a heading are only a claim, so storage must not be taken for all of it before the
// values turn up. The first read checks the error text; the second repeats it with little address
// space left.
TEST_F(KalTxt, ClaimBeyondItsLinesTakesNoMemoryForIt) {
  const std::string p = Write("big.txt", "400 400 400 Real;\n1 2 3\n");
  PHarData h;
  std::int32_t n = 0;
  std::string err;
  EXPECT_FALSE(ReadKalTextFile(p, h, n, nullptr, false, err));
  EXPECT_EQ(err, "Premature end of file[ReadTextReals][ReadKalTextFile]");
  if (kAsan) GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
  // 64 million reals would take 256 MB; the reader is given far less.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first number in statm is the current address space in pages. The child may grow by 64
    // MiB beyond it, against the 256 MB that 400 * 400 * 400 reals of 4 bytes need.
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                        (rlim_t{64} << 20);
    const rlimit lim{room, room};
    ::setrlimit(RLIMIT_AS, &lim);
    PHarData h2;
    std::string e2;
    // _exit ends the child without running the exit handlers or flushing buffers copied from the
    // parent. The result travels back only as the exit status, 0 for the expected error.
    const bool ok = ReadKalTextFile(p, h2, n, nullptr, false, e2);
    ::_exit(!ok && e2 == "Premature end of file[ReadTextReals][ReadKalTextFile]" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(KalTxt, CrLfLinesReadAlike) {
  // The carriage return must not end up in a string or a number: "cd  " still trims to "cd" and
  // the 7 still parses.
  PHarData h = Read("2 Strings Length 4 Header \"S\";\r\nab\r\ncd  \r\n1 Integer Header \"I\";\r\n7\r\n");
  EXPECT_EQ(h->Headers[1]->StringRec[2], "cd");
  EXPECT_EQ(h->Headers[2]->IntData[1][1], 7);
}

TEST_F(KalTxt, CoefficientPartIsIgnored) {
  // Everything after Coefficient up to the next keyword is passed over, where a stray word would
  // otherwise be an unrecognized item.
  PHarData h = Read("2 Real Coefficient V(REG) x y Header \"VV\";\n1 2\n");
  EXPECT_EQ(h->Headers[1]->Name, "VV  ");
}

TEST_F(KalTxt, MoreThanMaxHeadersIsRefused) {
  std::string text;
  // Names repeat after 1000 blocks, and the repeats do not stop the reader before the limit does.
  for (int i = 1; i <= MaxHeaders + 1; ++i) text += "1 Real Header \"H" + std::to_string(i % 1000) + "\";\n1\n";
  PHarData h;
  std::int32_t n = 0;
  std::string err;
  EXPECT_FALSE(ReadKalTextFile(Write("big.txt", text), h, n, nullptr, false, err));
  EXPECT_EQ(err, "Too many headers: max is 8000[ReadKalTextFile]");
  EXPECT_EQ(n, 2 * MaxHeaders + 1);
  EXPECT_EQ(h, nullptr);
}

TEST(KalRealText, WriterNumberFormats) {
  // Plain values carry up to 11 significant digits with trailing zeros dropped: 12345.678f is
  // stored as 12345.677734375 and written as 12345.677734. The value 1e9 and the small -1.5e-5
  // switch to 15 digits with a four-digit exponent, while 1e8 stays plain. Negative zero loses its
  // sign.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {0.05f, "0.050000000745"},
      {1000000000.0f, "1.00000000000000E+0009"},
      {-1.5e-5f, "-1.49999996210681E-0005"},
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {100.0f, "100"},
      {0.5f, "0.5"},
      {12345.678f, "12345.677734"},
      {100000000.0f, "100000000"},
      {99999.99f, "99999.992188"},
      {0.25f, "0.25"},
  };
  for (const auto& [v, t] : cases) EXPECT_EQ(KalRealText(v), t) << v;
}

TEST_F(KalTxt, WriterFormatOfEachKind) {
  PHarData h = std::make_unique<THarData>();
  std::string err;
  // 1C with empty long name.
  TPStrVec s;
  // String vectors are indexed from 1, so two strings go in s[1] and s[2].
  ASSERT_TRUE(AllocPStrVec(s, 2, err));
  s[1] = "alpha";
  s[2] = "beta";
  PHeadRec c;
  ASSERT_TRUE(Create1C(c, "STR", "", s, 2, 12, err)) << err;
  ASSERT_TRUE(AddHeaderNil(h.get(), c, err));
  // 2I of one row.
  PHeadRec i = NewHeadRec();
  i->Name = "INT1";
  i->LongName = "ints";
  i->Type = i->OrigType = "2I";
  i->Storage = "FULL";
  i->NRows = 1;
  i->NCols = 4;
  ASSERT_TRUE(AllocBlankData(i.get(), err));
  for (int k = 1; k <= 4; ++k) i->IntData[1][static_cast<std::size_t>(k)] = 10 * k;
  ASSERT_TRUE(AddHeaderNil(h.get(), i, err));
  // Real of three dimensions 2x2x2 and one of no dimensions.
  PHeadRec r = NewHeadRec();
  r->Name = "R3";
  r->LongName = "three \"dims\"";
  r->Type = r->OrigType = "RL";
  r->Storage = "FULL";
  r->NDim = 3;
  r->Dims = HeaderDims7({2, 2, 2});
  ASSERT_TRUE(AllocBlankData(r.get(), err));
  float x = 1;
  // Flat() runs with the first index fastest, so element (i1, i2, i3) gets i1 + 2 * (i2 - 1) + 4 *
  // (i3 - 1). The file has i1 as rows and i2 as columns, which makes the first rows "1,3" and
  // "2,4"; a blank line closes each i3 block.
  for (float& v : r->HeadMat.Flat()) v = x++;
  ASSERT_TRUE(AddHeaderNil(h.get(), r, err));
  PHeadRec z = NewHeadRec();
  z->Name = "R0";
  z->LongName = "scalar";
  z->Type = z->OrigType = "RL";
  z->Storage = "FULL";
  z->NDim = 0;
  z->Dims = TInt7::Filled(1);
  ASSERT_TRUE(AllocBlankData(z.get(), err));
  z->HeadMat.Flat()[0] = 7;
  ASSERT_TRUE(AddHeaderNil(h.get(), z, err));

  const std::string p = dir_ + "/out.txt";
  ASSERT_TRUE(SaveHARasKalTextFile(p, h.get(), err)) << err;
  // An empty long name is written as "?", and double quotes inside one become single quotes, since
  // they would end the quoted text early.
  EXPECT_EQ(Slurp(p),
            "2 Strings Length 12 Header \"STR \" LongName \"?\";\nalpha\nbeta\n"
            "4 Integer SpreadSheet Header \"INT1\" LongName \"ints\";\n10,20,30,40\n"
            "2 2 2 Real SpreadSheet Header \"R3  \" LongName \"three 'dims'\";\n"
            "1,3\n2,4\n\n5,7\n6,8\n\n"
            "1 Real SpreadSheet Header \"R0  \" LongName \"scalar\";\n7\n");

  PHarData back;
  std::int32_t n = 0;
  ASSERT_TRUE(ReadKalTextFile(p, back, n, nullptr, false, err)) << err;
  ASSERT_EQ(back->NHeaders, 4);
  EXPECT_EQ(back->Headers[1]->LongName, "?");
  EXPECT_EQ(back->Headers[1]->StringRec[2], "beta");
  const THeadRec* bi = back->Headers[2].get();
  // A single row is written under one size, "4 Integer", and one size is read as a column. The
  // values and their order survive, but the 1 x 4 shape comes back as 4 x 1.
  EXPECT_EQ(bi->NRows, 4);
  EXPECT_EQ(bi->NCols, 1);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(bi->IntData[static_cast<std::size_t>(k)][1], 10 * k);
  const THeadRec* b3 = back->Headers[3].get();
  ASSERT_EQ(b3->NDim, 3);
  EXPECT_TRUE(std::equal(b3->HeadMat.Flat().begin(), b3->HeadMat.Flat().end(),
                         h->Headers[3]->HeadMat.Flat().begin()));
  const THeadRec* b0 = back->Headers[4].get();
  // The array without dimensions is written with size 1, so it returns with one dimension.
  EXPECT_EQ(b0->NDim, 1);
  EXPECT_EQ(b0->Dims[7], 1);
  EXPECT_EQ(b0->HeadMat.Flat()[0], 7);
}

TEST_F(KalTxt, FourDimensionsRoundTripWithBlankLinesAndFactor) {
  PHeadRec r = NewHeadRec();
  std::string err;
  r->Name = "R4";
  r->Type = r->OrigType = "RL";
  r->Storage = "FULL";
  r->NDim = 4;
  r->Dims = HeaderDims7({1, 2, 2, 2});
  ASSERT_TRUE(AllocBlankData(r.get(), err));
  float x = 0.5f;
  for (float& v : r->HeadMat.Flat()) v = x++;
  // This record is never added to a THarData, so it is completed directly before saving.
  ASSERT_TRUE(CompleteHeaderRecord(r.get(), err));
  const std::string p = dir_ + "/r4.txt";
  // The factor applies to the written text only: the stored 0.5, 1.5, 2.5 become 1, 3, 5, and the
  // record keeps its values for the comparison below.
  ASSERT_TRUE(SaveHeaderAsKalTextFile(p, r.get(), 2.0f, err)) << err;
  EXPECT_EQ(Slurp(p),
            "1 2 2 2 Real SpreadSheet Header \"R4  \" LongName \"?\";\n"
            "1,3\n\n5,7\n\n\n9,11\n\n13,15\n\n\n");
  PHarData back;
  std::int32_t n = 0;
  ASSERT_TRUE(ReadKalTextFile(p, back, n, nullptr, false, err)) << err;
  const auto f = back->Headers[1]->HeadMat.Flat();
  for (std::size_t k = 0; k < f.size(); ++k) EXPECT_EQ(f[k], 2 * r->HeadMat.Flat()[k]);
}

TEST_F(KalTxt, FailedSaveKeepsThePreviousFile) {
  const std::string p = Write("keep.txt", "old contents\n");
  PHeadRec bad = NewHeadRec();
  bad->Name = "BAD";
  bad->Type = "XY";
  std::string err;
  EXPECT_FALSE(SaveHeaderAsKalTextFile(p, bad.get(), 1.0f, err));
  EXPECT_EQ(err, "unknown header type: \"XY\" [WriteHeadAsText] [SaveHeaderAsKalTextFile]");
  EXPECT_EQ(Slurp(p), "old contents\n");
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_)) (void)e, ++files;
  // One remaining file means the failed save left no partial output beside the old one.
  EXPECT_EQ(files, 1u);

  err.clear();
  // The text file is never opened, so the null header has to be refused before anything is
  // written.
  EXPECT_FALSE(WriteHeadAsText(*std::make_unique<TextFile>(), nullptr, 1.0f, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [WriteHeadAsText]");
  EXPECT_FALSE(SaveHARasKalTextFile(p, nullptr, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer [SaveHARasKalTextFile]");
  EXPECT_FALSE(SaveHARasKalTextFile(dir_ + "/no/such/dir.txt", std::make_unique<THarData>().get(), err));
}

TEST(KalNumbers, Grammar) {
  const std::pair<const char*, double> good[] = {
      {"0", 0}, {"5.", 5}, {".5", 0.5}, {"-.5", -0.5}, {"+2", 2}, {"1E3", 1000}, {"1e-3", 0.001},
      {"1e-400", 0}};
  for (const auto& [t, v] : good) {
    // Starting from -99 exposes a parse that reports success without storing a value.
    double d = -99;
    EXPECT_TRUE(ParseKalNumber(t, d)) << t;
    EXPECT_DOUBLE_EQ(d, v) << t;
  }
  for (const char* t : {"", ".", "-", "e5", "1,5", "inf", "-nan", "1.2.3", "0x10", "1e"}) {
    double d = 0;
    EXPECT_FALSE(ParseKalNumber(t, d)) << t;
  }
  double d = 0;
  // Overflow is not a parse failure either: the result is infinity, and the range is left for the
  // caller to judge. The word "inf" itself is refused above.
  ASSERT_TRUE(ParseKalNumber("1e400", d));
  EXPECT_TRUE(std::isinf(d));
}

}  // namespace

}  // namespace KX_TEST_FILE
