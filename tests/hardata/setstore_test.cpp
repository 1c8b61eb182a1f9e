/*
 * Checks the set library: adding and finding sets, collecting them from the headers of a file,
 * finding subsets, putting stored labels back on real headers, and writing sets out as headers or
 * text. A set is known by its upper-case name and its size, and most rules tested here follow from
 * that key. Records, elements and headers are counted from 1, so an index of 0 means no set.
 * Several tests also check that a refused operation leaves the store and the file as they were.
 */
#include "hardata/setstore.h"

#include "foundations/txtfile.h"
#include "hardata/rdkaltxt.h"
#include "setmap_builders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using namespace testing_builders;

// InitSetStore accepts only a null pointer, so the store starts from a fresh one.
PSetStore NewStore() {
  PSetStore s;
  std::string err;
  EXPECT_TRUE(InitSetStore(s, err));
  return s;
}

// Adds a set through the full call and returns its index, or 0 if it was refused. A bad or
// repeated element is not a failed call: the function still returns true, with added false and the
// reason in err. An empty list is passed as null, which means the elements are unknown, not that
// the set is known to be empty.
std::int32_t AddSet(TSetStore* s, const std::string& name, const std::vector<std::string>& el,
                    const std::string& desc = "", bool* addedOut = nullptr,
                    std::string* errOut = nullptr) {
  TPStrVec v = Labels(el);
  bool added = false;
  std::int32_t index = 0;
  std::string err;
  EXPECT_TRUE(AddToSetStore(s, name, desc, static_cast<std::int32_t>(el.size()), "HD", true,
                            el.empty() ? nullptr : &v, added, index, err));
  if (addedOut) *addedOut = added;
  if (errOut) *errOut = err;
  return index;
}

TEST(SetStore, InitAndKeys) {
  PSetStore s = NewStore();
  std::string err;
  // A second init is refused, so a live store cannot be dropped by mistake.
  EXPECT_FALSE(InitSetStore(s, err));
  EXPECT_EQ(err, "Expected Nil Pointer[InitSetStore]");
  // The key has the name in upper case; SetNameAndSize keeps the name as it was given.
  EXPECT_EQ(MakeSetKey(10, "reg"), "REG(10)");
  EXPECT_EQ(SetNameAndSize(nullptr), "?");
  EXPECT_TRUE(FreeSetStore(s, err));
  EXPECT_EQ(s, nullptr);
  // The first call set the pointer to null, and freeing a null store succeeds.
  EXPECT_TRUE(FreeSetStore(s, err));
}

TEST(SetStore, AddFindAndRefuse) {
  PSetStore s = NewStore();
  bool added = false;
  EXPECT_EQ(AddSet(s.get(), "reg", {"aus", "usa", "eu"}, "", &added), 1);
  EXPECT_TRUE(added);
  // r stays on the first record through the later adds, so the checks below would notice a changed
  // element or description.
  const TSetStoreRecxx* r = s->Sets[1].get();
  EXPECT_EQ(r->Key, "REG(3)");
  EXPECT_EQ(r->MaxElementLength, 3);
  EXPECT_EQ(SetNameAndSize(r), "reg(3)");
  // Same key: the first record stays; only an empty description is filled.
  EXPECT_EQ(AddSet(s.get(), "REG", {"x", "y", "z"}, "  regions ", &added), 1);
  EXPECT_FALSE(added);
  EXPECT_EQ(r->Description, "regions");
  EXPECT_EQ(r->Elements[1], "aus");
  // The description was filled by the call before, so this one is dropped.
  AddSet(s.get(), "REG", {"x", "y", "z"}, "other", &added);
  EXPECT_EQ(r->Description, "regions");
  // Another size is another set.
  EXPECT_EQ(AddSet(s.get(), "REG", {"a", "b"}, "", &added), 2);

  std::string err;
  // A refused set takes no slot, which is why NumSets is still 2 after the two bad ones.
  EXPECT_EQ(AddSet(s.get(), "BAD", {"ok", "1x"}, "", &added, &err), 0);
  EXPECT_FALSE(added);
  EXPECT_EQ(err, "Element name must start with a letter A-Z");
  // Two pairs repeat here, 1 with 3 and 2 with 4; the one with the lower first position is
  // reported. Case does not tell "ab" from "AB".
  EXPECT_EQ(AddSet(s.get(), "DUP", {"ab", "cd", "AB", "cd"}, "", &added, &err), 0);
  EXPECT_EQ(err, "Elements 1 and 3 are the same");
  EXPECT_EQ(s->NumSets, 2);

  std::int32_t index = 0;
  const TPStrVec* el = nullptr;
  // The name is matched without regard to case, but the size must agree too: REG with 4 elements
  // is not found and the element pointer is set to null.
  EXPECT_TRUE(FindSetInStore(s.get(), "reg", 3, index, el));
  EXPECT_EQ(index, 1);
  ASSERT_NE(el, nullptr);
  EXPECT_FALSE(FindSetInStore(s.get(), "reg", 4, index, el));
  EXPECT_EQ(el, nullptr);
  EXPECT_EQ(FindSetByKey(s.get(), "REG(2)"), 2);
}

TEST(SetStore, TwoThousandAndFirstSetIsRefused) {
  PSetStore s = NewStore();
  bool added = false;
  std::int32_t index = 0;
  std::string err;
  for (int i = 1; i <= SetStoreCapacity; ++i)
    ASSERT_TRUE(AddToSetStore(s.get(), "S" + std::to_string(i), "", 1, "", false, nullptr, added,
                              index, err));
  // A full library makes the call itself fail, unlike a bad element, which only leaves added
  // false.
  EXPECT_FALSE(AddToSetStore(s.get(), "ONEMORE", "", 1, "", false, nullptr, added, index, err));
  EXPECT_EQ(err, "Too many sets[AddToSetStore]");
  EXPECT_EQ(s->NumSets, SetStoreCapacity);
  // An existing key is still found when the library is full.
  EXPECT_TRUE(AddToSetStore(s.get(), "S7", "", 1, "", false, nullptr, added, index, err));
  EXPECT_EQ(index, 7);
}

TEST(SetStore, DupesFirstPairInScanOrder) {
  // The repeated pairs are 1 with 5 and 2 with 4. The scan goes by the first position, so 1 and 5
  // come out although 2 and 4 close earlier in the list.
  TPStrVec v = Labels({"a", "b", "c", "B", "A"});
  std::int32_t i = 0;
  std::int32_t j = 0;
  bool found = false;
  std::string err;
  ASSERT_TRUE(CheckDupeElms(v, 5, i, j, found, err));
  EXPECT_TRUE(found);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 5);
  // Only the first 12 characters count.
  TPStrVec w = Labels({"abcdefghijklX", "ABCDEFGHIJKLY"});
  // Both names are ABCDEFGHIJKL once folded and cut to 12, so the X and Y at the end do not tell
  // them apart.
  ASSERT_TRUE(CheckDupeElms(w, 2, i, j, found, err));
  EXPECT_TRUE(found);
}

TEST(SetStore, ParseSetLongName) {
  struct C {
    const char* longName;
    const char* name;
    const char* desc;
  };
  // A leading "Set" is skipped, twice if need be, and the next word is the name with brackets and
  // hyphens dropped and at most 12 characters kept. A lone word other than "Set" is both name and
  // description. With no word left, the name is made from the number and the header name: 5 and
  // ABCD give Set5_ABCD. A mapping gives neither name nor description.
  const C cases[] = {
      {"Set REG regions of the world", "REG", "regions of the world"},
      {"REG", "REG", "REG"},
      {"Set", "Set5_ABCD", "Set"},
      {"", "Set5_ABCD", ""},
      {"set SET com commodities", "com", "commodities"},
      {"  (Set) [REG-1] x", "REG1", "x"},
      {"Mapping M from REG(10) to CONT(3)", "", ""},
      {"Set ABCDEFGHIJKLMNOP long", "ABCDEFGHIJKL", "long"},
  };
  for (const C& c : cases) {
    // The junk texts show that both outputs are overwritten, also where the result is empty.
    std::string desc = "junk";
    std::string name = "junk";
    ParseSetLongName(c.longName, 5, "ABCD", desc, name);
    EXPECT_EQ(name, c.name) << c.longName;
    EXPECT_EQ(desc, c.desc) << c.longName;
  }
}

TEST(SetStore, SetFrom1CHeaderMessages) {
  std::string text;
  std::string err;
  EXPECT_FALSE(SetFrom1CHeader(nullptr, text, err));
  EXPECT_EQ(err, "nil header[SetFrom1CHeader]");
  PHeadRec re = MakeRE("R", {{"REG", {}, 2}});
  EXPECT_FALSE(SetFrom1CHeader(re.get(), text, err));
  EXPECT_EQ(err, "not a 1C header[SetFrom1CHeader]");
  // The declared length 13 is what is refused; the only string has one character.
  EXPECT_FALSE(SetFrom1CHeader(Make1C("L", "Set L", {"a"}, 13).get(), text, err));
  EXPECT_EQ(err, "Strings too long -- max is 12[SetFrom1CHeader]");
  EXPECT_FALSE(SetFrom1CHeader(Make1C("M", "Mapping M from A(1) to B(1)", {"a"}).get(), text, err));
  EXPECT_EQ(err, "Seems to be a mapping[SetFrom1CHeader]");
  EXPECT_FALSE(SetFrom1CHeader(Make1C("E", "Set E", {"a", "b-c"}).get(), text, err));
  EXPECT_EQ(err, "Illegal element name \"b-c\"\nIllegal character \"-\" in Element name[SetFrom1CHeader]");
  // The names are compared without regard to case, and the message quotes the first of the pair as
  // it is spelled.
  EXPECT_FALSE(SetFrom1CHeader(Make1C("D", "Set D", {"a", "b", "A"}).get(), text, err));
  EXPECT_EQ(err, "Elements 1 and 3 are the same: \"a\"[SetFrom1CHeader]");
  EXPECT_TRUE(SetFrom1CHeader(Make1C("G", "Set reg the regions", {"a", "b"}).get(), text, err));
  // The text is the upper-case name, the count in brackets and the rest of the long name.
  EXPECT_EQ(text, "REG(2) the regions");
}

TEST(SetStore, StoreFileSetsStringHeadersFirstAndIndicesFollowSort) {
  PHarData f = NewFile();
  // The real header comes first in the file but the string header's record wins.
  Add(f.get(), MakeRE("RE1", {{"REG", {"aus", "usa", "eu"}}, {"COM", {}, 2}, {"REG", {"aus", "usa", "eu"}}}));
  Add(f.get(), Make1C("SREG", "Set REG the regions", {"aus", "usa", "eu"}));
  Add(f.get(), Make1C("MAP", "Mapping M from REG(3) to COM(2)", {"c1", "c2", "c1"}));
  Add(f.get(), Make2I("INT", "ints", 1, 2, {1, 2}));
  PSetStore s;
  std::string err;
  ASSERT_TRUE(StoreHARFileSets(s, f.get(), err)) << err;
  // REG(3) occurs three times, twice in RE1 and once in SREG, but gives one record. The mapping
  // and the integer header give none.
  ASSERT_EQ(s->NumSets, 2);
  // The records end up sorted by key, so COM(2) comes before REG(3) although REG was seen first in
  // the file.
  EXPECT_EQ(s->Sets[1]->Key, "COM(2)");
  EXPECT_EQ(s->Sets[2]->Key, "REG(3)");
  EXPECT_TRUE(s->Sets[2]->FromHeader);
  EXPECT_EQ(s->Sets[2]->HeaderName, "SREG");
  EXPECT_EQ(s->Sets[2]->Description, "the regions");
  EXPECT_TRUE(s->Sets[1]->Elements.IsNil());
  EXPECT_FALSE(s->Sets[1]->FromHeader);
  const THeadRec* re = f->Headers[1].get();
  // SetStoreIndex uses the same slots as Dims, so 7 is dimension 1. Its values must be positions
  // after the sort: REG is 2, COM is 1, REG again 2, and an unused dimension has 0.
  EXPECT_EQ(re->SetStoreIndex[7], 2);
  EXPECT_EQ(re->SetStoreIndex[6], 1);
  EXPECT_EQ(re->SetStoreIndex[5], 2);
  EXPECT_EQ(re->SetStoreIndex[4], 0);
}

TEST(SetStore, RealHeaderWithBadLabelsAddsNoSet) {
  PHarData f = NewFile();
  Add(f.get(), MakeRE("BADL", {{"REG", {"a-b", "c"}}, {"COM", {"x", "y"}}}));
  PSetStore s;
  std::string err;
  // An illegal label does not fail the whole file. REG is left out because of "a-b", its dimension
  // gets index 0, and COM of the same header is still stored.
  ASSERT_TRUE(StoreHARFileSets(s, f.get(), err)) << err;
  ASSERT_EQ(s->NumSets, 1);
  EXPECT_EQ(s->Sets[1]->Key, "COM(2)");
  EXPECT_EQ(f->Headers[1]->SetStoreIndex[7], 0);
  EXPECT_EQ(f->Headers[1]->SetStoreIndex[6], 1);
}

TEST(SetStore, RefreshKeepsUserSetsAndRefusesWithoutLoss) {
  PHarData f = NewFile();
  Add(f.get(), Make1C("SREG", "Set REG", {"a", "b"}));
  PSetStore s;
  std::string err;
  ASSERT_TRUE(StoreHARFileSets(s, f.get(), err));
  // AddSet marks the record as coming from header HD, which the refresh below must clear.
  AddSet(s.get(), "USER", {"u1"});
  // The store is filled again from the file and the set that the file lacks is carried over. Its
  // link to a header is dropped, because no header of the file stands behind it.
  ASSERT_TRUE(ReFreshSetsFromHAR(s, f.get(), err)) << err;
  ASSERT_EQ(s->NumSets, 2);
  EXPECT_EQ(s->Sets[2]->Key, "USER(1)");
  EXPECT_FALSE(s->Sets[2]->FromHeader);
  EXPECT_EQ(s->Sets[2]->HeaderName, "");

  // A file that fills the library leaves no room for the user's sets.
  PHarData big = NewFile();
  std::vector<std::string> one = {"e"};
  std::vector<DimSpec> dims;
  for (int i = 0; i < SetStoreCapacity; i += 7) {
    std::vector<DimSpec> d;
    // A real header holds up to seven dimensions, so the names are spread seven to a header. The
    // min keeps the last header from going past the capacity, so the file fills the library
    // exactly.
    for (int k = i; k < std::min(i + 7, SetStoreCapacity); ++k) d.push_back({"S" + std::to_string(k), {}, 1});
    Add(big.get(), MakeRE("H" + std::to_string(i / 7), d));
  }
  // Copied before the refused refresh, to show that the headers of the new file are not left
  // pointing into a store that was never put in place.
  const TInt7 before = big->Headers[5]->SetStoreIndex;
  const TSetStoreRecxx* kept = s->Sets[2].get();
  EXPECT_FALSE(ReFreshSetsFromHAR(s, big.get(), err));
  EXPECT_EQ(err, "Too many sets[ReFreshSetsFromHAR]");
  ASSERT_EQ(s->NumSets, 2);
  // The same address, not just equal contents: the old store was kept and not built again.
  EXPECT_EQ(s->Sets[2].get(), kept);
  EXPECT_EQ(s->Sets[1]->HeaderName, "SREG");
  EXPECT_EQ(big->Headers[5]->SetStoreIndex, before);
}

TEST(SetStore, SubsetsWithPositionsAndEmptySet) {
  PSetStore s = NewStore();
  AddSet(s.get(), "A", {"x", "y"});
  AddSet(s.get(), "B", {"Y", "X", "z"});
  AddSet(s.get(), "C", {"p"});
  bool added = false;
  std::int32_t index = 0;
  std::string err;
  TPStrVec none;
  // An allocated vector whose only entry is the unused index 0 stands for a known empty set. Set U
  // below gets null, which stands for unknown elements.
  ASSERT_TRUE(none.TryAllocate(1));
  ASSERT_TRUE(AddToSetStore(s.get(), "E", "", 0, "", false, &none, added, index, err));
  ASSERT_TRUE(AddToSetStore(s.get(), "U", "", 5, "", false, nullptr, added, index, err));
  ASSERT_TRUE(FindSubsets(s.get(), err)) << err;
  // Get(a, b) holds, for each element of a, its position in b. x is second and y is first in B, so
  // the map of A into B is 2, 1.
  const TLongIntArr* ab = s->SubsetMaps.Get(1, 2);
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ((*ab)[1], 2);
  EXPECT_EQ((*ab)[2], 1);
  // B has z, which A lacks, so the relation holds one way only.
  EXPECT_EQ(s->SubsetMaps.Get(2, 1), nullptr);
  EXPECT_EQ(s->SubsetMaps.Get(1, 3), nullptr);
  // E is a subset of A, B, C; nothing is a subset of the set without names.
  EXPECT_NE(s->SubsetMaps.Get(4, 1), nullptr);
  EXPECT_NE(s->SubsetMaps.Get(4, 3), nullptr);
  EXPECT_EQ(s->SubsetMaps.Get(4, 5), nullptr);
  // The four pairs are A in B, and E in each of A, B and C. U takes part in none.
  EXPECT_EQ(s->NumSubsetPairs, 4);
  EXPECT_EQ(s->SubsetMapSize, 5);
}

// The pairwise rule, element by element, as the reference.
TEST(SetStore, SubsetsAgreeWithPairwiseRule) {
  // A fixed seed gives the same sets on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  PSetStore s = NewStore();
  std::vector<std::string> pool;
  for (int i = 0; i < 40; ++i) pool.push_back("e" + std::to_string(i));
  for (int k = 0; k < 150; ++k) {
    std::vector<std::string> el;
    // Sizes run from 0 to 7. At 0, AddSet passes null, so the sample also has sets whose elements
    // are unknown.
    const int n = static_cast<int>(rng() % 8);
    std::vector<std::string> p = pool;
    // Only the first 12 names are mixed and drawn from. With so small a choice subsets turn up
    // often enough to test.
    std::shuffle(p.begin(), p.begin() + 12, rng);
    // About half of the names go in as their match key instead of as spelled, so the subset search
    // must match spellings that differ.
    for (int i = 0; i < n; ++i) el.push_back(rng() % 2 ? p[static_cast<std::size_t>(i)] : SetElementMatchKey(p[static_cast<std::size_t>(i)]));
    AddSet(s.get(), "S" + std::to_string(k), el);
  }
  std::string err;
  ASSERT_TRUE(FindSubsets(s.get(), err)) << err;
  std::int32_t pairs = 0;
  for (std::int32_t a = 1; a <= s->NumSets; ++a)
    for (std::int32_t b = 1; b <= s->NumSets; ++b) {
      const TSetStoreRecxx* sa = s->Sets[static_cast<std::size_t>(a)].get();
      const TSetStoreRecxx* sb = s->Sets[static_cast<std::size_t>(b)].get();
      // A set is not its own subset, both sets need known elements, and a larger set cannot lie in
      // a smaller one. Two sets with the same elements are subsets of each other.
      bool sub = a != b && !sa->Elements.IsNil() && !sb->Elements.IsNil() &&
                 sb->NumElements >= sa->NumElements;
      std::vector<std::int32_t> pos;
      for (std::int32_t i = 1; sub && i <= sa->NumElements; ++i) {
        std::int32_t found = 0;
        // The inner loop stops at the first match, and 0 is free to mean "not found" because
        // positions start at 1.
        for (std::int32_t j = 1; j <= sb->NumElements && found == 0; ++j)
          if (SetElementMatchKey(sa->Elements[static_cast<std::size_t>(i)]) ==
              SetElementMatchKey(sb->Elements[static_cast<std::size_t>(j)]))
            found = j;
        if (found == 0) sub = false;
        pos.push_back(found);
      }
      const TLongIntArr* got = s->SubsetMaps.Get(a, b);
      // Checked both ways: no pair may be missing and none may be there in excess.
      ASSERT_EQ(got != nullptr, sub) << a << " " << b;
      if (sub) {
        ++pairs;
        for (std::size_t i = 0; i < pos.size(); ++i) EXPECT_EQ((*got)[i + 1], pos[i]);
      }
    }
  EXPECT_EQ(s->NumSubsetPairs, pairs);
  // Guards the test itself: with hardly any pairs in the sample the comparison above would prove
  // little.
  EXPECT_GT(pairs, 10);
}

TEST(SetStore, ReApplyLabelsAndReport) {
  PSetStore s = NewStore();
  AddSet(s.get(), "REG", {"aus", "usa"});
  AddSet(s.get(), "COM", {"food", "mnfcs"});
  PHarData f = NewFile();
  // AUS differs from the stored label only in case, and mnfc differs in spelling. Both count as
  // differences.
  Add(f.get(), MakeRE("ABCD", {{"REG", {"AUS", "usa"}}, {"COM", {"food", "mnfc"}}}));
  Add(f.get(), MakeRE("EFGH", {{"REG", {"aus", "usa"}}}));
  Add(f.get(), MakeRE("IJ", {{"REG", {"x", "usa"}}}));
  std::string report;
  std::string err;
  // With false the call only reports and the labels stay, as the AUS below shows; with true it
  // also writes the stored labels.
  ASSERT_TRUE(ReApplyAllRESetLabels(s.get(), f.get(), false, report, err));
  // Header names are padded to four characters, and two blanks part the entries. EFGH already
  // agrees with the store and is not listed.
  EXPECT_EQ(report, "ABCD[REG,COM]  IJ  [REG]");
  EXPECT_EQ((*f->Headers[1]->SetElements[7])[1], "AUS");
  ASSERT_TRUE(ReApplyAllRESetLabels(s.get(), f.get(), true, report, err));
  EXPECT_EQ((*f->Headers[1]->SetElements[7])[1], "aus");
  EXPECT_EQ((*f->Headers[1]->SetElements[6])[2], "mnfcs");
  // Once the labels have been put back nothing differs, so the same call gives an empty report.
  ASSERT_TRUE(ReApplyAllRESetLabels(s.get(), f.get(), false, report, err));
  EXPECT_EQ(report, "");
  // Long reports break after 60 characters.
  PHarData g = NewFile();
  for (int i = 0; i < 6; ++i)
    Add(g.get(), MakeRE("H" + std::to_string(i), {{"REG", {"q", "usa"}}, {"COM", {"q", "r"}}}));
  ASSERT_TRUE(ReApplyAllRESetLabels(s.get(), g.get(), false, report, err));
  // An entry such as "H0  [REG,COM]" has 13 characters. Four entries with their gaps make 58, so a
  // fifth still joins the line; at 73 the line is past 60 and the sixth starts a new one.
  EXPECT_EQ(report,
            "H0  [REG,COM]  H1  [REG,COM]  H2  [REG,COM]  H3  [REG,COM]  H4  [REG,COM]\n"
            "H5  [REG,COM]");
}

TEST(SetStore, SetsBackToHeadersAndFile) {
  PSetStore s = NewStore();
  bool added = false;
  std::int32_t index = 0;
  std::string err;
  TPStrVec v = Labels({"aus", "usa"});
  ASSERT_TRUE(AddToSetStore(s.get(), "REG", "", 2, "xx1", false, &v, added, index, err));
  TPStrVec w = Labels({"food"});
  ASSERT_TRUE(AddToSetStore(s.get(), "COM", "", 1, "SCOM", true, &w, added, index, err));
  ASSERT_TRUE(AddToSetStore(s.get(), "NOEL", "", 4, "", false, nullptr, added, index, err));

  PHeadRec h;
  // A header cannot be made from a set whose elements are unknown.
  EXPECT_FALSE(SetRecToHeadRec(s->Sets[3].get(), h, err));
  EXPECT_EQ(err, "The elements of set NOEL are unknown.[SetRecToHeadRec]");
  ASSERT_TRUE(SetRecToHeadRec(s->Sets[2].get(), h, err));
  EXPECT_EQ(h->Name, "SCOM");
  EXPECT_EQ(h->LongName, "Set COM");
  // The string length is taken from the longest element, "food", not from the general limit of 12.
  EXPECT_EQ(h->StringLength, 4);
  // h still holds the header made above, and the function does not replace an existing one.
  EXPECT_FALSE(SetRecToHeadRec(s->Sets[2].get(), h, err));

  PHarData f = NewFile();
  Add(f.get(), Make1C("SCOM", "other", {"z"}));
  std::int32_t n = 0;
  ASSERT_TRUE(AppendSetsToHARfile(f.get(), s.get(), n, err)) << err;
  // NOEL has no elements and is passed over, so two of the three sets are written.
  EXPECT_EQ(n, 2);
  ASSERT_EQ(f->NHeaders, 3);
  // File names are padded to four characters. SCOM is already taken in this file, so the set COM
  // gets a header named after itself.
  EXPECT_EQ(f->Headers[2]->Name, "REG ");
  EXPECT_EQ(f->Headers[3]->Name, "COM ");
  // The set did not come from a header before; the append links its record to the new one, with
  // the name unpadded.
  EXPECT_TRUE(s->Sets[1]->FromHeader);
  EXPECT_EQ(s->Sets[1]->HeaderName, "REG");
  CheckHarFile(f.get(), err);
  EXPECT_EQ(err, "");
}

TEST(SetStore, AppendToFullFileChangesNothing) {
  PSetStore s = NewStore();
  AddSet(s.get(), "REG", {"a"});
  PHarData f = NewFile();
  std::string err;
  for (int i = 0; i < MaxHeaders; ++i) {
    PHeadRec h = NewHeadRec();
    h->Name = "H" + std::to_string(i);
    h->Type = "2I";
    h->Storage = "FULL";
    h->NRows = h->NCols = 1;
    ASSERT_TRUE(AllocBlankData(h.get(), err));
    // The header goes straight into its slot, so the count must be raised first: the first header
    // belongs at index 1, not 0.
    f->Headers[static_cast<std::size_t>(++f->NHeaders)] = std::move(h);
  }
  std::int32_t n = 0;
  const std::string before = s->Sets[1]->HeaderName;
  // There is no room for the one set, so neither the file nor the set's record may change.
  EXPECT_FALSE(AppendSetsToHARfile(f.get(), s.get(), n, err));
  EXPECT_EQ(err, "Too many headers: max is 8000[AppendSetsToHARfile]");
  EXPECT_EQ(f->NHeaders, MaxHeaders);
  EXPECT_EQ(s->Sets[1]->HeaderName, before);
}

TEST(SetStore, TextBlocksReadBack) {
  PSetStore s = NewStore();
  bool added = false;
  std::int32_t index = 0;
  std::string err;
  TPStrVec v = Labels({"aus", "usa"});
  ASSERT_TRUE(AddToSetStore(s.get(), "REG", "", 2, "SREG", true, &v, added, index, err));
  TPStrVec w = Labels({"food"});
  ASSERT_TRUE(AddToSetStore(s.get(), "COM", "", 1, "xx", true, &w, added, index, err));
  std::string dir = ::testing::TempDir() + "setsXXXXXX";
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string p = dir + "/sets.txt";
  TextFile f;
  ASSERT_TRUE(TxtCreate(f, p, err));
  // The counter goes up once per set, also for a set that keeps its header name. From 4, SREG
  // takes it to 5 and COM to 6, which is why the second block is named 0006.
  std::int32_t counter = 4;
  ASSERT_TRUE(AppendSetsToTextFile(s.get(), f, counter, err));
  // The file must be closed before it is read back, or part of the text could still be in the
  // buffer.
  ASSERT_TRUE(TxtClose(f, err));
  EXPECT_EQ(counter, 6);
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "2 Strings Length 12 Header \"SREG\" LongName \"Set REG\";\naus\nusa\n"
            "1 Strings Length 12 Header \"0006\" LongName \"Set COM\";\nfood\n");
  PHarData back;
  std::int32_t lines = 0;
  ASSERT_TRUE(ReadKalTextFile(p, back, lines, nullptr, false, err)) << err;
  PSetStore s2;
  ASSERT_TRUE(StoreHARFileSets(s2, back.get(), err));
  ASSERT_EQ(s2->NumSets, 2);
  // The text holds REG first, but the store read back is sorted by key, so COM(1) is 1 and REG(2)
  // is 2.
  EXPECT_EQ(s2->Sets[2]->Key, "REG(2)");
  EXPECT_EQ(s2->Sets[2]->Elements[2], "usa");
  std::filesystem::remove_all(dir);
}

TEST(SetStore, VeldoTextWrapsAt78) {
  std::vector<std::string> el;
  // The shorter run of zeros from 10 on keeps all names at ten characters.
  for (int i = 0; i < 30; ++i) el.push_back("elem" + std::string(i < 10 ? "00000" : "0000") + std::to_string(i));
  PSetStore s = NewStore();
  AddSet(s.get(), "BIG", el, "big set");
  std::string t;
  SetToVeldoText(s->Sets[1].get(), t);
  std::stringstream ss(t);
  std::string line;
  int lines = 0;
  std::string last;
  while (std::getline(ss, line)) {
    ++lines;
    // The closing ");" is allowed to take the last line past 78; the second pass below holds the
    // other lines to 78.
    EXPECT_LE(line.size(), 80u);
    last = line;
  }
  EXPECT_GT(lines, 3);
  EXPECT_EQ(t.substr(0, 22), "Set BIG # big set # (e");
  EXPECT_EQ(last.substr(last.size() - 2), ");");
  std::stringstream s2(t);
  while (std::getline(s2, line)) {
    if (line != last) {
      EXPECT_LE(line.size(), 78u) << line;
    }
  }
  // "Set BIG # big set # (" has 21 characters, so the first element starts at offset 21.
  EXPECT_EQ(t.find("elem000000, elem000001"), 21u);

  PSetStore u = NewStore();
  bool added = false;
  std::int32_t index = 0;
  std::string err;
  ASSERT_TRUE(AddToSetStore(u.get(), "IND", "industries", 37, "", false, nullptr, added, index, err));
  SetToVeldoText(u->Sets[1].get(), t);
  // With unknown elements the size is written in place of the list.
  EXPECT_EQ(t, "Set IND # industries # size 37;");
  SetElementsToText(s->Sets[1].get(), t);
  // Two names of ten characters and one line break make 21.
  EXPECT_EQ(t.substr(0, 21), "elem000000\nelem000001");
}

}  // namespace

}  // namespace KX_TEST_FILE
