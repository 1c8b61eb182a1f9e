// Header records and in-memory header-array files.
#include "hardata/harfile.h"

#include "harfile_testutil.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testutil;

// The name is upper-cased and padded to four characters. The long name loses its leading blanks,
// has control characters turned into blanks and is cut at 70. Here the tab and the \x01 each
// become one blank, so "tab here " takes nine characters and 61 of the 80 z's remain.
TEST(HeadRec, CompleteNormalisesNameAndLongName) {
  PHeadRec h = Make1CHead("ab ", 5, {"x"});
  EXPECT_EQ(h->Name, "AB  ");
  h->LongName = std::string("  tab\there\x01") + std::string(80, 'z');
  std::string err;
  ASSERT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  EXPECT_EQ(h->LongName.size(), 70u);
  EXPECT_EQ(h->LongName.substr(0, 10), "tab here z");
  EXPECT_EQ(h->DimText, "1 length 5");
  EXPECT_EQ(h->NDim, 1);
  // Latin-1 letters are text, kept byte for byte; control characters are not.
  h->LongName = "Z\xf6lle f\xfcr K\xe4se \xe0 la carte \xe9\xdf\xff\x7f";
  ASSERT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  EXPECT_EQ(h->LongName, "Z\xf6lle f\xfcr K\xe4se \xe0 la carte \xe9\xdf\xff");
}

// A header's long name and strings read back from the file as written.
TEST(HeadRec, Latin1TextsReadBackFromTheFile) {
  TempFolder dir("hlat");
  const std::string text = "Z\xf6lle f\xfcr K\xe4se \xe0 la carte \xe9\xdf\xff";
  auto f = NewFile(true);
  PHeadRec h = Make1CHead("TXTA", 40, {text});
  h->LongName = text;
  Add(f.get(), std::move(h));
  std::string err, hn;
  ASSERT_TRUE(WriteHarFile(dir.File("t.har"), "tester", "01/01/2026 12:00:00", f.get(), hn, err)) << err;
  PHeadRec back;
  ASSERT_TRUE(ReadHeaderFromHarFile(dir.File("t.har"), "TXTA", false, back, err)) << err;
  ASSERT_TRUE(back);
  EXPECT_EQ(back->LongName, text);
  // The header's strings are 40 long and the text has 29 characters, so the comparison stops where
  // the text ends and says nothing about what fills the rest.
  EXPECT_EQ(back->StringRec[1].substr(0, text.size()), text);
}

// Dimensions are stored from the back: Dims[7] is the first and Dims[6] the second. An integer
// header with a single row or column counts as one-dimensional, with its longer side in Dims[7],
// so 1 by 5 gives 5 and 1 with the text "5", whereas 3 by 4 stays "3*4".
TEST(HeadRec, Complete2IShapes) {
  struct Case {
    int rows, cols, ndim, p7, p6;
    const char* text;
  } cases[] = {{1, 5, 1, 5, 1, "5"}, {3, 4, 2, 3, 4, "3*4"}, {6, 1, 1, 6, 1, "6"}, {1, 1, 1, 1, 1, "1"}};
  for (const auto& c : cases) {
    PHeadRec h = Make2I("IN", c.rows, c.cols);
    EXPECT_EQ(h->NDim, c.ndim) << c.text;
    EXPECT_EQ(h->Dims[7], c.p7) << c.text;
    EXPECT_EQ(h->Dims[6], c.p6) << c.text;
    EXPECT_EQ(h->DimText, c.text);
    EXPECT_EQ(h->NumElements, c.rows * c.cols);
  }
}

// DimText shows the set name where a dimension has one and the size where it has none, while
// DimSizeText keeps to sizes. Dimension 1 is named here and dimension 2 is not, hence "REG*4"
// beside "3*4".
TEST(HeadRec, CompleteRealDimTextAndLongName) {
  PHeadRec h = MakeReal("R1", {3, 4}, nullptr, "");
  NameSet(h.get(), 1, "REG", Labels("r", 3));
  EXPECT_EQ(h->DimText, "REG*4");
  EXPECT_EQ(h->DimSizeText, "3*4");
  EXPECT_EQ(h->NumElements, 12);
  SetHeaderCoeffName(h.get(), "COEF");
  h->LongName.clear();
  std::string err;
  ASSERT_TRUE(CompleteHeaderRecord(h.get(), err));
  EXPECT_EQ(h->LongName, "COEF");
  // An empty long name was filled from the coefficient name, but a lone question mark becomes one
  // blank instead.
  h->LongName = "?";
  ASSERT_TRUE(CompleteHeaderRecord(h.get(), err));
  EXPECT_EQ(h->LongName, " ");

  PHeadRec s = MakeReal("R0", {});
  EXPECT_EQ(s->DimText, "1");

  h->Type = "ZZ";
  EXPECT_FALSE(CompleteHeaderRecord(h.get(), err));
  EXPECT_EQ(err, "Unrecognized Header Type \"ZZ\" [CompleteHeaderRecord]");
}

// Continuation lines start with three blanks, so they hold 57 characters of text and not 60: 130
// letters with no place to break split into 60, 57 and 13. AddHistLine appends to the header it is
// given and raises NStrings.
TEST(HeadRec, HistoryLinesBreakAt60) {
  PHeadRec h = Make1CHead("XXHS", 60, {});
  std::string err;
  ASSERT_TRUE(AddHistLine(h.get(), std::string(130, 'a'), err)) << err;
  ASSERT_EQ(h->NStrings, 3);
  EXPECT_EQ(h->StringRec[1], std::string(60, 'a'));
  EXPECT_EQ(h->StringRec[2], "   " + std::string(57, 'a'));
  EXPECT_EQ(h->StringRec[3], "   " + std::string(13, 'a'));

  // Breaks after the last blank, comma or backslash among the first 60 characters.
  PHeadRec g = Make1CHead("XXHS", 60, {});
  // The blanks at both ends are dropped, which leaves 71 characters. The comma at place 51 is the
  // last break point within 60, so the first line ends with it and the 20 c's move on.
  const std::string text = "  " + std::string(50, 'b') + "," + std::string(20, 'c') + "  ";
  ASSERT_TRUE(AddHistLine(g.get(), text, err));
  ASSERT_EQ(g->NStrings, 2);
  EXPECT_EQ(g->StringRec[1], std::string(50, 'b') + ",");
  EXPECT_EQ(g->StringRec[2], "   " + std::string(20, 'c'));

  // A character of a UTF-8 name is never cut; Latin-1 bytes cut as before.
  for (const std::string& tail : {std::string("\xe6\xa8\xa1\xe6\xa8\xa1"), std::string("\xc3\xa9x"),
                                   std::string("\xf0\x9f\x98\x80")}) {
    PHeadRec u = Make1CHead("XXHS", 60, {});
    // With 59 letters in front, the first character of the tail begins at byte 60 and a plain cut
    // would split it, so the whole tail moves to the second line.
    ASSERT_TRUE(AddHistLine(u.get(), std::string(59, 'd') + tail, err));
    ASSERT_EQ(u->NStrings, 2) << tail;
    EXPECT_EQ(u->StringRec[1], std::string(59, 'd')) << tail;
    EXPECT_EQ(u->StringRec[2], "   " + tail);
  }
  PHeadRec l1 = Make1CHead("XXHS", 60, {});
  // Two \xe9 bytes in a row are not valid UTF-8, so the cut falls after byte 60 and separates
  // them.
  ASSERT_TRUE(AddHistLine(l1.get(), std::string(59, 'd') + "\xe9\xe9", err));
  EXPECT_EQ(l1->StringRec[1], std::string(59, 'd') + "\xe9");

  EXPECT_FALSE(AddHistLine(nullptr, "x", err));
  EXPECT_EQ(err, "UnExpected nil header [AddHistLine]");
}

// Two dimensions of a header may share one label vector. A clone must share neither with its
// source nor between its own dimensions, or a change made through one position would show up in
// another.
TEST(HeadRec, SharedLabelsFreedOnceAndCloneIsIndependent) {
  PHeadRec h = MakeReal("SQ", {3, 3}, [](std::size_t i) { return float(i); });
  PStrVecShared labs = Labels("c", 3);
  NameSet(h.get(), 1, "COM", labs);
  NameSet(h.get(), 2, "COM", labs);
  ASSERT_EQ(h->SetElements[7].get(), h->SetElements[6].get());
  std::string err;
  // The source gets a mask so that the check on the clone proves the mask is left behind.
  ASSERT_TRUE(AllocBoolMat7(h->Mask, h->Dims, err)) << err;

  PHeadRec c;
  ASSERT_TRUE(CloneHeader(h.get(), c, err)) << err;
  EXPECT_NE(c->SetElements[7].get(), h->SetElements[7].get());
  EXPECT_NE(c->SetElements[6].get(), c->SetElements[7].get());
  EXPECT_FALSE(c->Mask.HoldsData());
  c->HeadMat.Flat()[0] = 99;
  (*c->SetElements[7])[1] = "changed";
  EXPECT_EQ(h->HeadMat.Flat()[0], 0.0f);
  EXPECT_EQ((*h->SetElements[6])[1], "c1");

  EXPECT_TRUE(FreeHead(h, err));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(labs.use_count(), 1);  // the test's own reference only
  EXPECT_TRUE(FreeHead(h, err));   // nil accepted

  PHeadRec again = NewHeadRec();
  EXPECT_FALSE(CloneHeader(c.get(), again, err));
  EXPECT_EQ(err, "Expected Nil Pointer [CloneHeader]");
}

TEST(HeadRec, CheckSameNameSets) {
  PHeadRec h = MakeReal("AB", {3, 4});
  NameSet(h.get(), 1, "REG", nullptr);
  NameSet(h.get(), 2, "REG", nullptr);
  std::string err;
  EXPECT_FALSE(CheckSameNameSets(h.get(), err));
  EXPECT_EQ(err, "Header AB   has two sets named REG with different sizes. [CheckSameNameSets]");
  PHeadRec ok = MakeReal("AB", {3, 3});
  NameSet(ok.get(), 1, "REG", nullptr);
  NameSet(ok.get(), 2, "REG", nullptr);
  EXPECT_TRUE(CheckSameNameSets(ok.get(), err));
}

// The label status comes from the set: REG has its elements known and gets 'k', while COM has a
// size alone and gets 'u'. REG is dimension 1 and lands in position 7, COM in position 6.
TEST(HeadRec, SetREDetailsFromSetRecs) {
  PSetRec reg;
  PSetRec com;
  std::string err;
  ASSERT_TRUE(AllocSetRec(reg, err));
  ASSERT_TRUE(AllocSetRec(com, err));
  reg->Name = "REG";
  reg->NumElements = 2;
  reg->ElmsKnown = true;
  ASSERT_TRUE(AllocPStrVec(reg->SetElms, 2, err));
  reg->SetElms[1] = "EU";
  reg->SetElms[2] = "US";
  com->Name = "COM";
  com->NumElements = 3;
  PHeadRec h = MakeReal("V", {2, 3});
  // The five entries not listed are nil, which the call demands of places beyond the given number
  // of dimensions. With a count of 1, as further down, COM is one entry too many.
  std::array<const TSetRec*, 7> sets{reg.get(), com.get()};
  ASSERT_TRUE(SetREDetailsFromSetRecArr7(sets, "VCOEF", 2, h, err)) << err;
  EXPECT_EQ(h->RE.RDelst[1], 'k');
  EXPECT_EQ(h->RE.RDelst[2], 'u');
  EXPECT_EQ((*h->SetElements[7])[2], "US");
  EXPECT_EQ(h->DimNames[6], "COM");
  EXPECT_EQ(GetHeaderCoeffName(h.get()), "VCOEF");
  // The header holds labels now.
  EXPECT_FALSE(SetREDetailsFromSetRecArr7(sets, "VCOEF", 2, h, err));
  EXPECT_EQ(err, "expected all SetElements to be nil [SetREDetailsFromSetRecArr7]");
  PHeadRec g = MakeReal("V", {2, 3});
  EXPECT_FALSE(SetREDetailsFromSetRecArr7(sets, "X", 1, g, err));
  EXPECT_EQ(err, "expected a nil Set pointer [SetREDetailsFromSetRecArr7]");
}

// In the mask -1 shows a dimension, 0 sums over it and a positive number picks that element. The
// flag before the output swaps set names for sizes, so COM becomes 3 and the summed REG becomes 2.
// The blanks in the expected texts are part of the result.
TEST(HeadRec, MaskedDimString) {
  PHeadRec h = MakeReal("M", {2, 3});
  NameSet(h.get(), 1, "REG", Labels("r", 2));
  NameSet(h.get(), 2, "COM", nullptr);
  std::string s;
  TMask7 m = AllShownMask7();
  MakeMaskedDimString(h->Dims, h->SetElements, h->DimNames, 2, m, false, s);
  EXPECT_EQ(s, " REG * COM");
  // REG has labels, so element 2 appears as r2. COM has none, so further down its element is given
  // by number and set name.
  m[7] = 2;
  MakeMaskedDimString(h->Dims, h->SetElements, h->DimNames, 2, m, false, s);
  EXPECT_EQ(s, "[ r2]  * COM");
  m[7] = 0;
  MakeMaskedDimString(h->Dims, h->SetElements, h->DimNames, 2, m, true, s);
  EXPECT_EQ(s, "[ Sum over 2]  * 3");
  m[7] = -1;
  m[6] = 1;
  MakeMaskedDimString(h->Dims, h->SetElements, h->DimNames, 2, m, false, s);
  EXPECT_EQ(s, " REG [x Element 1 of COM] ");
  MakeMaskedDimString(h->Dims, h->SetElements, h->DimNames, 0, m, false, s);
  EXPECT_EQ(s, "1");
}

// CheckHeaderName rewrites the name in place: blanks go, letters are upper-cased, and the result
// is cut or padded to four characters. So " a b c " becomes "ABC " and "abcdef" becomes "ABCD".
TEST(HeaderNames, Rules) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"ab", true, "AB  "},       {" a b c ", true, "ABC "},
      {"abcdef", true, "ABCD"},   {"   ", false, "Header must not be blank or all spaces [CheckHeaderName]"},
      {"\xff\xff\xff\xd0", false, "Header must not be blank or all spaces [CheckHeaderName]"},
      {"a-b", false, "Header must only contain letters A-Z or digits 0-9 [CheckHeaderName]"},
      {"xx12", false, "Header names beginning with \"XX\" are reserved for KALDREX internal use [CheckHeaderName]"},
      {"@_9z", true, "@_9Z"},
  };
  for (const auto& c : cases) {
    std::string n = c.in;
    std::string err;
    EXPECT_EQ(CheckHeaderName(n, err), c.ok) << c.in;
    EXPECT_EQ(c.ok ? n : err, c.out) << c.in;
  }
  std::string n;
  MakeHeaderName4("\tx y\x7f", n);
  EXPECT_EQ(n, "XY  ");
  EXPECT_TRUE(IsReservedHeaderName("xxab"));
  IntToHeaderDigits(7, n);
  EXPECT_EQ(n, "0007");
  IntToHeaderDigits(123456, n);
  EXPECT_EQ(n, "1234");
}

// A wish that begins with XX is reserved and gets a generated name instead, while a free ordinary
// wish is kept once normalised. Generated names are NH and a counter of two digits.
TEST(HeaderNames, UniqueNames) {
  PHarData f = NewFile();
  std::string n;
  MakeUniqueHeaderName(f.get(), "XXAB", n);
  EXPECT_EQ(n, "NH00");
  MakeUniqueHeaderName(f.get(), "abc", n);
  EXPECT_EQ(n, "ABC ");
  Add(f.get(), Make1CHead("NH00", 4, {"x"}));
  Add(f.get(), Make1CHead("NH01", 4, {"x"}));
  // NH00 and NH01 are taken, so the counter moves on to 2 and stays at the number just handed out.
  MakeUniqueHeaderName(f.get(), "", n);
  EXPECT_EQ(n, "NH02");
  EXPECT_EQ(f->NewNameCounter, 2);
  f->NewNameCounter = 42;
  MakeUniqueHeaderName(f.get(), "", n);
  EXPECT_EQ(n, "NH42");
  // A three-digit counter leaves room for one letter. Beyond four digits the name is simply the
  // first four, so 12345 gives 1234.
  f->NewNameCounter = 512;
  MakeUniqueHeaderName(f.get(), "", n);
  EXPECT_EQ(n, "N512");
  f->NewNameCounter = 12345;
  MakeUniqueHeaderName(f.get(), "", n);
  EXPECT_EQ(n, "1234");
}

// The second flag asks for the TEMP header; without it, as in NewFile, the list starts empty.
// XXCD, XXCR and XXHS are fields of their own and do not count in NHeaders.
TEST(HarData, NewFileHasSpecialHeaders) {
  PHarData f;
  std::string err;
  ASSERT_TRUE(NewHarFile(f, "Orvane", "3/4/2026", false, true, err)) << err;
  EXPECT_TRUE(f->NewFujitsu);
  ASSERT_EQ(f->NHeaders, 1);
  EXPECT_EQ(f->Headers[1]->Name, "TEMP");
  EXPECT_EQ(f->Headers[1]->StringLength, 42);
  EXPECT_EQ(f->Headers[1]->StringRec[7], "help");
  EXPECT_EQ(f->XXCD->StringRec[1], "at 3/4/2026");
  EXPECT_EQ(f->XXCD->LongName, "Creation Date and Time");
  EXPECT_EQ(f->XXCR->StringRec[1], "Orvane");
  EXPECT_EQ(f->XXCR->StringRec[2], "HARFILE 3/Jun/2009");
  EXPECT_EQ(f->XXHS->StringLength, 60);
  EXPECT_EQ(f->XXHS->StringRec[1], "no previous history");
  EXPECT_FALSE(NewHarFile(f, "x", "y", false, false, err));
  EXPECT_EQ(err, "Expected Nil Pointer [NewHarFile]");

  PHarData g = std::make_unique<THarData>();
  ASSERT_TRUE(CompleteHarFile(g.get(), false, err));
  EXPECT_EQ(g->XXCD->StringRec[1], "at unknown time");
  EXPECT_EQ(g->XXCR->StringRec[1], "unknown");
}

TEST(HarData, AddDeletePurgeAndLimit) {
  PHarData f = NewFile();
  for (int i = 1; i <= MaxHeaders; ++i) {
    std::string n;
    IntToHeaderDigits(i, n);
    // The leading digit makes way for the A, so names repeat after a thousand headers: 1 and 1001
    // both give A001. Adding does not object to that; duplicates are reported by CheckHarFile.
    Add(f.get(), Make1CHead("A" + n.substr(1), 1, {"x"}));
  }
  PHeadRec extra = Make1CHead("ZZZZ", 1, {"x"});
  std::string err;
  EXPECT_FALSE(AddHeaderNil(f.get(), extra, err));
  EXPECT_EQ(err, "Too many headers: max is 8000 [AddHeaderNil]");
  ASSERT_NE(extra, nullptr);  // stays with the caller

  EXPECT_FALSE(DeleteHeader(0, f.get(), err));
  EXPECT_EQ(err, "HedNo out of Range [DeleteHeader]");
  ASSERT_TRUE(DeleteHeader(1, f.get(), err));
  EXPECT_EQ(f->NHeaders, MaxHeaders - 1);
  EXPECT_EQ(f->Headers[1]->Name, "A002");
  // After the deletion these are A003 and A006. Purging closes both gaps and keeps the order:
  // A002, A004, A005, A007.
  f->Headers[2].reset();
  f->Headers[5].reset();
  ASSERT_TRUE(PurgeNilHeaders(f.get(), err));
  EXPECT_EQ(f->NHeaders, MaxHeaders - 3);
  EXPECT_EQ(f->Headers[2]->Name, "A004");
  EXPECT_EQ(f->Headers[4]->Name, "A007");
}

TEST(HarData, SortAndCheck) {
  PHarData f = NewFile();
  for (const char* n : {"B", "XX1", "A", "XX2", "XX3"}) Add(f.get(), Make1CHead(n, 1, {"x"}));
  std::string err;
  ASSERT_TRUE(sortheaders(f.get(), err));
  std::vector<std::string> got;
  for (int i = 1; i <= f->NHeaders; ++i) got.push_back(f->Headers[i]->Name);
  EXPECT_EQ(got, (std::vector<std::string>{"XX1 ", "XX2 ", "XX3 ", "A   ", "B   "}));
  EXPECT_FALSE(sortheaders(nullptr, err));
  EXPECT_EQ(err, "Error in [sortheaders]");

  CheckHarFile(f.get(), err);
  EXPECT_EQ(err, "");

  // B and C both appear twice. B is reported, although the second C, at 7, comes before the second
  // B, at 8. Once the first B is renamed, the pair of C's is left.
  PHarData g = NewFile();
  for (const char* n : {"A", "B", "C", "D", "E", "F", "C", "B"}) Add(g.get(), Make1CHead(n, 1, {"x"}));
  CheckHarFile(g.get(), err);
  EXPECT_EQ(err, "Header \"B   \" appears twice, at positions 2 and 8");
  g->Headers[2]->Name = "Q";
  CheckHarFile(g.get(), err);
  EXPECT_EQ(err, "Header \"C   \" appears twice, at positions 3 and 7");
  // An illegal name is reported ahead of the duplicate C, which is still there. The call returns
  // true all the same, so a caller has to read the finding from err.
  g->Headers[4]->Name = "a-";
  EXPECT_TRUE(CheckHarFile(g.get(), err));
  EXPECT_EQ(err,
            "Header no 4, \"A-\" is illegal: \nHeader must only contain letters A-Z or digits 0-9 "
            "[CheckHeaderName]");
}

// The case of a name does not matter when searching. Positions count from 1, which leaves 0 to
// mean not found, also for a nil file.
TEST(HarData, SeekAndFind) {
  PHarData f = NewFile();
  Add(f.get(), Make1CHead("TXT", 3, {"abc"}));
  Add(f.get(), MakeReal("VAL", {2}));
  EXPECT_EQ(FindHeaderNo(f.get(), "val"), 2);
  EXPECT_EQ(FindHeaderNo(nullptr, "val"), 0);
  THeadRec* h = nullptr;
  std::int32_t no = 0;
  std::string err;
  EXPECT_TRUE(SeekHeaderIndex(f.get(), "val", "RE", h, no, err));
  EXPECT_EQ(no, 2);
  EXPECT_FALSE(SeekHeaderIndex(f.get(), "TXT", "RE", h, no, err));
  EXPECT_EQ(err, "Header TXT is type 1C, expected RE [SeekHeaderIndex]");
  EXPECT_FALSE(SeekHeader(f.get(), "NONE", "RE", h, err));
  EXPECT_EQ(err, "No header NONE [SeekHeaderIndex] [SeekHeader]");
  EXPECT_FALSE(SeekHeaderIndex(f.get(), "  ", "RE", h, no, err));
  EXPECT_EQ(err, "SeekHead is empty string [SeekHeaderIndex]");
}

// One percent is added to each header's size and the result rounded: 612 gives 618, 304 gives 307,
// 276 gives 279 and 316 gives 319. With the fixed 256 and 512 this makes 2291. The 200 is 50
// values of four bytes, the 120 ten labels of twelve.
TEST(HarData, EstimateBytes) {
  EXPECT_EQ(EstimateHarFileBytes(nullptr), 256);
  PHarData f = NewFile();
  PHeadRec r = MakeReal("R", {10, 5});
  NameSet(r.get(), 1, "S10", Labels("e", 10));
  Add(f.get(), std::move(r));
  Add(f.get(), Make2I("I", 3, 4));
  Add(f.get(), Make1CHead("C", 10, {"a", "b"}));
  SumREElements(f.get());
  EXPECT_EQ(f->TotalREElements, 50);
  // RE: (200 + 24 + 268 + 120) * 1.01; 2I: 304 * 1.01; 1C: 276 * 1.01; XXHS: 316 * 1.01.
  const std::int64_t want = 256 + 618 + 307 + 279 + 319 + 512;
  EXPECT_EQ(EstimateHarFileBytes(f.get()), want);
}

TEST(HeadRec, SmallAccessors) {
  PHeadRec c = NewHeadRec();
  c->Type = "1C";
  c->NStrings = 2;
  c->StringLength = 4;
  std::string err;
  ASSERT_TRUE(AllocBlankData(c.get(), err)) << err;
  EXPECT_EQ(c->StringRec[2], "?");
  c->Type = "XY";
  EXPECT_FALSE(AllocBlankData(c.get(), err));
  EXPECT_EQ(err, "Unrecognized header type \"XY\" [AllocBlankData]");

  // The values run from -2 to 3, which gives the two negatives and the maximum checked at the end.
  PHeadRec h = MakeReal("R", {2, 3}, [](std::size_t i) { return float(i) - 2; });
  TPStrVec labs;
  ASSERT_TRUE(AllocPStrVec(labs, 3, err));
  labs[1] = "a";
  labs[3] = "c";
  ASSERT_TRUE(StoreSetDetails2(h.get(), 2, "ABC", &labs, 3, err)) << err;
  labs[1] = "changed";
  ASSERT_TRUE(h->SetElements[6]);
  EXPECT_EQ((*h->SetElements[6])[1], "a");  // a copy of its own
  EXPECT_EQ(GetDimLabelStatus(h.get(), 2), 'k');
  EXPECT_EQ(h->DimNames[6], "ABC");
  ASSERT_TRUE(StoreSetDetails2(h.get(), 1, "XY", nullptr, 2, err));
  EXPECT_EQ(GetDimLabelStatus(h.get(), 1), 'u');
  EXPECT_EQ(HeaderNumElements(h.get()), 6);

  PStrVecShared row, col;
  // With everything shown, dimension 1 supplies the row labels and dimension 2 the column labels.
  // The row labels are nil here, as XY was stored without any.
  ASSERT_TRUE(FindLabs(AllShownMask7(), h->SetElements, row, col, err));
  EXPECT_EQ(row, h->SetElements[7]);
  EXPECT_EQ(col, h->SetElements[6]);

  ASSERT_TRUE(HedSum(h.get(), err)) << err;
  EXPECT_TRUE(h->SummaryDone);
  EXPECT_EQ(h->HeadMat.MaxValue, 3.0);
  EXPECT_EQ(h->HeadMat.NumNeg, 2);
}

}  // namespace KX_TEST_FILE
