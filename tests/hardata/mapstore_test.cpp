/*
 * Checks the library of mappings between sets, from reading a mapping out of a header to
 * aggregating data with it. The sets are loaded from a file in memory first, because a mapping is
 * checked against the set library and points to its records. Mappings then come from headers or
 * from CreateMap, go into a store of limited size, are refreshed after the sets change, and are
 * written to text and binary files and read back. The aggregation tests use active mappings to sum
 * matrix positions, first by header and then for a whole file. Vectors in the library count from
 * 1, those written in the tests from 0.
 */
#include "hardata/mapstore.h"

#include "hardata/rdkaltxt.h"
#include "setmap_builders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using namespace testing_builders;

// Takes off the blanks that pad header names to four characters, as in "VAL ". A name of blanks
// alone becomes empty.
std::string Trim4(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Numbered names from 1: stem "r" with n = 3 gives r1, r2, r3, and n = 0 gives an empty list.
std::vector<std::string> Names(const std::string& stem, int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(stem + std::to_string(i));
  return v;
}

// A file with the sets REG(10), CONT(3) and COM(2) as string headers.
PHarData SetFile() {
  PHarData f = NewFile();
  Add(f.get(), Make1C("SREG", "Set REG regions", Names("r", 10)));
  Add(f.get(), Make1C("SCON", "Set CONT continents", {"asia", "europe", "america"}));
  Add(f.get(), Make1C("SCOM", "Set COM commodities", {"food", "mnfc"}));
  return f;
}

// Later tests rely on the positions in this store: COM is 1, CONT is 2 and REG is 3, which is not
// the order in the file. The check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
PSetStore Sets(THarData* f) {
  PSetStore s;
  std::string err;
  EXPECT_TRUE(StoreHARFileSets(s, f, err)) << err;
  return s;
}

// Target position of each region: r1, r2 and r10 go to 1 (asia), r3 to r5 to 2 (europe), r6 to r9
// to 3 (america). Each target is reached, so the mapping is onto.
const std::vector<std::int32_t> kReg2Cont = {1, 1, 2, 2, 2, 3, 3, 3, 3, 1};

PHeadRec RegToContHeader(const std::string& name = "MAP1") {
  return Make2I(name, "Mapping REG2CONT from REG(10) to CONT(3)", 1, 10, kReg2Cont);
}

TEST(MapStore, KeysAndDescriptions) {
  std::string key;
  // Names are put in capitals and both set sizes are part of the key, so the same mapping name on
  // sets of other sizes gives another key.
  MakeMapKey("reg2cont", "reg", "Cont", 10, 3, key);
  EXPECT_EQ(key, "REG2CONT/REG(10)CONT(3)");
  PHarData f = SetFile();
  PSetStore s = Sets(f.get());
  PMapStoreRec m;
  std::string err;
  ASSERT_TRUE(MapFromHeader(s.get(), RegToContHeader().get(), m, err)) << err;
  ASSERT_NE(m, nullptr);
  std::string d;
  MappingDescription(m.get(), d);
  EXPECT_EQ(d, "Mapping REG2CONT from REG(10) to CONT(3)");
  EXPECT_EQ(m->Key, "REG2CONT/REG(10)CONT(3)");
  EXPECT_EQ(m->HeaderName, "MAP1");
  // The library's vector starts at 1 and the test's at 0, hence i on one side and i - 1 on the
  // other.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(m->IntMapping[static_cast<std::size_t>(i)], kReg2Cont[static_cast<std::size_t>(i - 1)]);
  EXPECT_TRUE(m->Onto);
  // A nil mapping gives an empty text; d still held the earlier description.
  MappingDescription(nullptr, d);
  EXPECT_EQ(d, "");
}

TEST(MapStore, ParseDescriptionMessages) {
  struct C {
    const char* text;
    const char* err;
  };
  // The cases go through the description from the first word to the last, each with one fault, so
  // every message belongs to one place in the text.
  const C cases[] = {
      {"Map M from A(1) to B(2)", "First word of description must be \"Mapping\"."},
      {"Mapping 1M from A(1) to B(2)", "Illegal mapping name -- reason:\nMapping name must start with a letter A-Z"},
      {"Mapping M of A(1) to B(2)", "Third word of description must be \"from\"."},
      {"Mapping M from 9A(1) to B(2)", "Illegal source set name -- reason:\nSet name must start with a letter A-Z"},
      {"Mapping M from A(x1) to B(2)", "Cannot read size of source set"},
      {"Mapping M from A(1) into B(2)", "Fifth word of description must be \"to\"."},
      {"Mapping M from A(1) to _B(2)", "Illegal target set name -- reason:\nSet name must start with a letter A-Z"},
      {"Mapping M from A(1) to B(2x)", "Cannot read size of target set"},
      {"Mapping M from A(1) to B", "Mapping description is incomplete."},
      {"", "Mapping description is incomplete."},
  };
  for (const C& c : cases) {
    std::string n, a, b, err;
    std::int32_t x = 0, y = 0;
    EXPECT_FALSE(ParseMapDescription(c.text, n, a, b, x, y, err)) << c.text;
    EXPECT_EQ(err, c.err) << c.text;
  }
  std::string n, a, b, err;
  std::int32_t x = 0, y = 0;
  // The fixed words match in any case, the names keep the case they were written in, and words
  // after the target set are ignored.
  ASSERT_TRUE(ParseMapDescription("mapping M2 FROM reg(10) To cont(3) extra", n, a, b, x, y, err));
  EXPECT_EQ(n, "M2");
  EXPECT_EQ(a, "reg");
  EXPECT_EQ(b, "cont");
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 3);
}

// MapFromHeader has three outcomes. True with a record means a mapping was read; true with a nil
// record means the header is not a usable mapping, with the reason in err; false means that the
// call itself failed.
TEST(MapStore, HeadersThatAreNoMappings) {
  PHarData f = SetFile();
  PSetStore s = Sets(f.get());
  struct C {
    PHeadRec h;
    const char* reason;
  };
  std::vector<C> cases;
  cases.push_back({Make2I("A", "Mapping M from XREG(10) to CONT(3)", 1, 10, kReg2Cont),
                   "There is no set \"XREG\" in the set library"});
  cases.push_back({Make1C("B", "Set REG regions", Names("r", 10)),
                   "First word of description must be \"Mapping\"."});
  std::vector<std::int32_t> zero = kReg2Cont;
  // Index 3 is region 4. Its target 0 lies below the first position, as the 4 further down lies
  // above the size of CONT, so both bounds are tested.
  zero[3] = 0;
  cases.push_back({Make2I("C", "Mapping M from REG(10) to CONT(3)", 10, 1, zero), "Invalid mapping: MapTo<1"});
  std::vector<std::int32_t> four = kReg2Cont;
  four[3] = 4;
  cases.push_back({Make2I("D", "Mapping M from REG(10) to CONT(3)", 1, 10, four),
                   "Invalid mapping: MapTo=4>ToSetSize=3"});
  // Two rows of five hold the right number of values, ten, but are not a vector. A single row and
  // a single column are both accepted as shape.
  cases.push_back({Make2I("E", "Mapping M from REG(10) to CONT(3)", 2, 5, kReg2Cont), "Not an integer vector"});
  cases.push_back({Make2I("F", "Mapping M from REG(10) to CONT(3)", 1, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}),
                   "Integer vector is wrong size"});
  // A string header names its targets, so each string is looked up among the elements of CONT.
  cases.push_back({Make1C("G", "Mapping M from COM(2) to CONT(3)", {"asia", "oceania"}),
                   "Element \"oceania\" is not a member of the target set"});
  cases.push_back({Make1C("H", "Mapping M from COM(2) to CONT(3)", {"asia"}), "String vector is wrong size"});
  cases.push_back({MakeRE("I", {{"REG", {}, 2}}), "Not an integer or string header"});
  for (C& c : cases) {
    PMapStoreRec m;
    std::string err;
    EXPECT_TRUE(MapFromHeader(s.get(), c.h.get(), m, err)) << c.reason;
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(err, c.reason);
  }
  // A string mapping by target names, reaching only some targets.
  PMapStoreRec m;
  std::string err;
  // Both strings find europe, position 2, because case does not matter. Nothing reaches positions
  // 1 and 3, so the mapping is valid but not onto.
  ASSERT_TRUE(MapFromHeader(s.get(), Make1C("J", "Mapping C2C from COM(2) to CONT(3)", {"EUROPE", "europe"}).get(), m, err));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->IntMapping[1], 2);
  EXPECT_FALSE(m->Onto);
  // The result pointer must be nil on entry, so a record that the caller still holds is not
  // replaced.
  PMapStoreRec held = std::make_unique<TMapStoreRecxx>();
  EXPECT_FALSE(MapFromHeader(s.get(), RegToContHeader().get(), held, err));
  EXPECT_EQ(err, "Expected Nil Pointer[MapFromHeader]");
}

TEST(MapStore, CreateMapByNamesOrEvenly) {
  PSetStore s;
  std::string err;
  ASSERT_TRUE(InitSetStore(s, err));
  bool added = false;
  std::int32_t idx = 0;
  // The element names decide how CreateMap works: a, b, c, d share nothing with x, y, but b and d
  // match B and D in the third list when case is ignored.
  TPStrVec a = Labels({"a", "b", "c", "d"});
  TPStrVec b = Labels({"x", "y"});
  TPStrVec c = Labels({"D", "q", "B"});
  ASSERT_TRUE(AddToSetStore(s.get(), "A4", "", 4, "", false, &a, added, idx, err));
  ASSERT_TRUE(AddToSetStore(s.get(), "B2", "", 2, "", false, &b, added, idx, err));
  ASSERT_TRUE(AddToSetStore(s.get(), "C3", "", 3, "", false, &c, added, idx, err));
  ASSERT_TRUE(AddToSetStore(s.get(), "E0", "", 0, "", false, nullptr, added, idx, err));
  PMapStoreRec m;
  // Without common names the source is spread evenly. Position times 2 over 4 gives 0.5, 1, 1.5
  // and 2, which become targets 1, 1, 2 and 2.
  ASSERT_TRUE(CreateMap(m, "even", s->Sets[1], s->Sets[2], "hd", err)) << err;
  EXPECT_EQ(std::vector<std::int32_t>(m->IntMapping.begin() + 1, m->IntMapping.end()),
            (std::vector<std::int32_t>{1, 1, 2, 2}));
  EXPECT_EQ(m->Key, "EVEN/A4(4)B2(2)");
  // m still holds the first mapping, and a new one is made into a nil pointer only.
  EXPECT_FALSE(CreateMap(m, "again", s->Sets[1], s->Sets[2], "", err));
  EXPECT_EQ(err, "NewMap<>nil[CreateMap]");
  PMapStoreRec n;
  ASSERT_TRUE(CreateMap(n, "names", s->Sets[1], s->Sets[3], "", err)) << err;
  // b and d by name; a and c spread: 1*3/4 -> 1, 3*3/4 = 2.25 -> 2.
  EXPECT_EQ(std::vector<std::int32_t>(n->IntMapping.begin() + 1, n->IntMapping.end()),
            (std::vector<std::int32_t>{1, 3, 2, 1}));
  PMapStoreRec e;
  // A target set of size 0 has no position to map to. The record has been allocated by then and
  // stays with the caller, so e is not nil although the call failed.
  EXPECT_FALSE(CreateMap(e, "bad", s->Sets[1], s->Sets[4], "", err));
  EXPECT_EQ(err, "ToSetSize<1[CreateMap]");
  EXPECT_NE(e, nullptr);
  PMapStoreRec z;
  EXPECT_FALSE(CreateMap(z, "x", nullptr, s->Sets[4], "", err));
  EXPECT_EQ(err, "TheFromSet=nil[CreateMap]");
  EXPECT_FALSE(CreateMap(z, "x", s->Sets[1], nullptr, "", err));
  EXPECT_EQ(err, "TheToSet=nil[CreateMap]");
}

TEST(MapStore, AddRefusesInvalidDuplicatesAndOverflow) {
  PHarData f = SetFile();
  PSetStore s = Sets(f.get());
  PMapStore ms;
  std::string err;
  ASSERT_TRUE(InitMapStore(ms, err));
  PMapStoreRec m;
  ASSERT_TRUE(CreateMap(m, "M", s->Sets[3], s->Sets[2], "", err));  // REG -> CONT
  PMapStoreRec twin;
  // Differs from the first mapping just in the case of its name. Keys are in capitals, so the two
  // have the same key.
  ASSERT_TRUE(CreateMap(twin, "m", s->Sets[3], s->Sets[2], "", err));
  bool added = false;
  std::int32_t idx = 0;
  ASSERT_TRUE(AddToMapStore(ms.get(), m, added, idx, err));
  EXPECT_TRUE(added);
  // The store has taken the record over, which leaves the caller's pointer nil.
  EXPECT_EQ(m, nullptr);
  ASSERT_TRUE(AddToMapStore(ms.get(), twin, added, idx, err));
  // A duplicate is not an error: the call succeeds, added is false, idx gives the mapping already
  // there, and the record stays with the caller.
  EXPECT_FALSE(added);
  EXPECT_EQ(idx, 1);
  EXPECT_NE(twin, nullptr);
  // Region 2 now points below the first target. Unlike a duplicate, an invalid mapping makes the
  // call fail.
  twin->IntMapping[2] = 0;
  twin->MapName = "other";
  EXPECT_FALSE(AddToMapStore(ms.get(), twin, added, idx, err));
  EXPECT_EQ(err, "Bad mapping -- reason:\nMapTo<1[AddToMapStore]");
  // Starts at 2 because the first mapping already takes one place. The numbered names give
  // distinct keys, so each one is added and the store ends up exactly full.
  for (int i = 2; i <= MapStoreCapacity; ++i) {
    PMapStoreRec k;
    ASSERT_TRUE(CreateMap(k, "M" + std::to_string(i), s->Sets[3], s->Sets[2], "", err));
    ASSERT_TRUE(AddToMapStore(ms.get(), k, added, idx, err));
  }
  PMapStoreRec last;
  ASSERT_TRUE(CreateMap(last, "LAST", s->Sets[3], s->Sets[2], "", err));
  EXPECT_FALSE(AddToMapStore(ms.get(), last, added, idx, err));
  EXPECT_EQ(err, "Too many Mappings[AddToMapStore]");
  EXPECT_EQ(ms->NumMaps, MapStoreCapacity);
}

TEST(MapStore, RefreshFromFileKeepsUserMappingsAndRelinksSets) {
  PHarData f = SetFile();
  Add(f.get(), RegToContHeader());
  PSetStore s = Sets(f.get());
  PMapStore ms;
  std::string err;
  // ms is still nil here; the refresh creates the store itself.
  ASSERT_TRUE(RefreshMapsFromHAR(ms, s.get(), f.get(), err)) << err;
  ASSERT_EQ(ms->NumMaps, 1);
  // A user's mapping, switched on.
  PMapStoreRec u;
  ASSERT_TRUE(CreateMap(u, "C2C", s->Sets[1], s->Sets[2], "UHD", err));  // COM -> CONT
  u->Active = true;
  bool added = false;
  std::int32_t idx = 0;
  ASSERT_TRUE(AddToMapStore(ms.get(), u, added, idx, err));
  // The set library is rebuilt: the old records are no longer listed.
  const TSetStoreRecxx* oldCont = s->Sets[2].get();
  // The address taken before this call serves for comparison, to show that the mapping has moved
  // to the new set record.
  ASSERT_TRUE(ReFreshSetsFromHAR(s, f.get(), err));
  ASSERT_TRUE(RefreshMapsFromHAR(ms, s.get(), f.get(), err)) << err;
  ASSERT_EQ(ms->NumMaps, 2);
  const TMapStoreRecxx* moved = ms->Maps[2].get();
  EXPECT_EQ(moved->MapName, "C2C");
  EXPECT_TRUE(moved->Active);
  // The mapping was created with header name "UHD". After the refresh it is empty, as no header of
  // that name stands behind it in the file.
  EXPECT_EQ(moved->HeaderName, "");
  // Sets are found again by key, name and size together, so the rebuilt store may list them in
  // another order.
  EXPECT_EQ(moved->ToSet.get(), s->Sets[FindSetByKey(s.get(), "CONT(3)")].get());
  EXPECT_NE(moved->ToSet.get(), oldCont);
  // A mapping whose set has gone is dropped.
  PHarData g = NewFile();
  Add(g.get(), Make1C("SREG", "Set REG regions", Names("r", 10)));
  Add(g.get(), Make1C("SCON", "Set CONT continents", {"asia", "europe", "america"}));
  PSetStore s2 = Sets(g.get());
  ASSERT_TRUE(RefreshMapsFromHAR(ms, s2.get(), g.get(), err));
  // COM is not in the new file, so C2C goes. REG2CONT has no header there either, but both of its
  // sets are found and it stays.
  ASSERT_EQ(ms->NumMaps, 1);
  EXPECT_EQ(ms->Maps[1]->MapName, "REG2CONT");
}

TEST(MapStore, RefreshRefusedLeavesLibrary) {
  PHarData f = SetFile();
  PSetStore s = Sets(f.get());
  PMapStore ms;
  std::string err;
  ASSERT_TRUE(InitMapStore(ms, err));
  bool added = false;
  std::int32_t idx = 0;
  // Fills the store to its limit with mappings that are not in the file.
  for (int i = 1; i <= MapStoreCapacity; ++i) {
    PMapStoreRec k;
    ASSERT_TRUE(CreateMap(k, "U" + std::to_string(i), s->Sets[3], s->Sets[2], "", err));
    ASSERT_TRUE(AddToMapStore(ms.get(), k, added, idx, err));
  }
  Add(f.get(), RegToContHeader());
  const TMapStoreRecxx* first = ms->Maps[1].get();
  // The file brings one mapping more than fits beside those to be kept. The refresh must fail as a
  // whole, and the same first record shows that the old store was left alone.
  EXPECT_FALSE(RefreshMapsFromHAR(ms, s.get(), f.get(), err));
  EXPECT_EQ(err, "Too many Maps[RefreshMapsFromHAR]");
  EXPECT_EQ(ms->NumMaps, MapStoreCapacity);
  EXPECT_EQ(ms->Maps[1].get(), first);
}

// Gives each test a temporary folder for the files it writes and removes it with its contents
// afterwards.
class MapFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = ::testing::TempDir() + "mapsXXXXXX";
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(MapFiles, TextFileOfSetsAndMappingsReadsBack) {
  PHarData f = SetFile();
  Add(f.get(), Make1C("MC", "Mapping C2C from COM(2) to CONT(3)", {"asia", "europe"}));
  PSetStore s = Sets(f.get());
  PMapStore ms;
  std::string err;
  ASSERT_TRUE(RefreshMapsFromHAR(ms, s.get(), f.get(), err));
  // One without element names on the source side.
  bool added = false;
  std::int32_t idx = 0;
  // A nil label list makes a set with a size but no element names. idx then holds its position,
  // which the next mapping uses.
  ASSERT_TRUE(AddToSetStore(s.get(), "IND", "", 4, "", false, nullptr, added, idx, err));
  PMapStoreRec m;
  // With no names to compare, the four positions are spread evenly over the two of COM: 1, 1, 2,
  // 2.
  ASSERT_TRUE(CreateMap(m, "I2C", s->Sets[idx], s->Sets[FindSetByKey(s.get(), "COM(2)")], "", err));
  ASSERT_TRUE(AddToMapStore(ms.get(), m, added, idx, err));

  for (bool asStrings : {true, false}) {
    const std::string p = dir_ + "/sm.txt";
    ASSERT_TRUE(WriteSetsAndMapsToTextFile(p, s.get(), true, ms.get(), true, asStrings, err)) << err;
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (asStrings) {
      // Before the "!" stands the value that is read back; after it come the source position and
      // name and the target position and name, for human readers. IND has no names, so its lines
      // carry the value alone. I2C had no header name and is given "0005".
      EXPECT_NE(text.find("2 Strings Length 12 Header \"MC\" LongName \"Mapping C2C from COM(2) to CONT(3)\";\n"
                          "asia         !   1 food         -->   1 asia\n"
                          "europe       !   2 mnfc         -->   2 europe\n"
                          "4 Strings Length 12 Header \"0005\" LongName \"Mapping I2C from IND(4) to COM(2)\";\n"
                          "food\nfood\nmnfc\nmnfc\n"),
                std::string::npos)
          << text;
    } else {
      EXPECT_NE(text.find("2 Integer SpreadSheet Header \"MC\" LongName \"Mapping C2C from COM(2) to CONT(3)\";\n"
                          "   1 !   1 food         -->   1 asia\n"
                          "   2 !   2 mnfc         -->   2 europe\n"
                          "4 Integer SpreadSheet Header \"0005\" LongName \"Mapping I2C from IND(4) to COM(2)\";\n"
                          "1\n1\n2\n2\n"),
                std::string::npos)
          << text;
    }
    PHarData back;
    std::int32_t lines = 0;
    ASSERT_TRUE(ReadKalTextFile(p, back, lines, nullptr, false, err)) << err;
    PSetStore s2;
    ASSERT_TRUE(StoreHARFileSets(s2, back.get(), err));
    bool made = false;
    std::int32_t at = 0;
    // Puts the set in by hand, so that I2C finds its source when the mappings are read; without it
    // that mapping would have no source to refer to.
    ASSERT_TRUE(AddToSetStore(s2.get(), "IND", "", 4, "", false, nullptr, made, at, err));
    PMapStore ms2;
    ASSERT_TRUE(RefreshMapsFromHAR(ms2, s2.get(), back.get(), err)) << err;
    ASSERT_EQ(ms2->NumMaps, 2);
    for (int k = 1; k <= 2; ++k) {
      const TMapStoreRecxx* x = ms->Maps[static_cast<std::size_t>(k)].get();
      // Looks the mapping up by key, since the order in the new store need not be the same. A
      // result of 0 means not found.
      const std::int32_t j = FindMapByKey(ms2.get(), x->Key);
      ASSERT_NE(j, 0) << x->Key;
      EXPECT_TRUE(ms2->Maps[static_cast<std::size_t>(j)]->IntMapping == x->IntMapping);
    }
  }
  // A failed save leaves the earlier file.
  const std::string p = dir_ + "/sm.txt";
  const auto before = std::filesystem::file_size(p);
  // Sets are asked for but the set store is nil, so the save fails; the file must keep the length
  // it had.
  EXPECT_FALSE(WriteSetsAndMapsToTextFile(p, nullptr, true, ms.get(), true, true, err));
  EXPECT_EQ(std::filesystem::file_size(p), before);
}

TEST_F(MapFiles, HeadersOfMappingsAndTheFile) {
  PHarData f = SetFile();
  Add(f.get(), RegToContHeader("0004"));
  PSetStore s = Sets(f.get());
  PMapStore ms;
  std::string err;
  ASSERT_TRUE(RefreshMapsFromHAR(ms, s.get(), f.get(), err));
  PHeadRec h;
  ASSERT_TRUE(MapRecToHeadRec(ms->Maps[1].get(), h, true, err));
  EXPECT_EQ(h->Type, "1C");
  // The string form names targets: r6 maps to position 3 of CONT, america. The integer form below
  // has one row per source position, and r10 gives 1.
  EXPECT_EQ(h->StringRec[6], "america");
  PHeadRec g;
  ASSERT_TRUE(MapRecToHeadRec(ms->Maps[1].get(), g, false, err));
  EXPECT_EQ(g->Type, "2I");
  EXPECT_EQ(g->NRows, 10);
  EXPECT_EQ(g->IntData[10][1], 1);
  EXPECT_EQ(g->LongName, "Mapping REG2CONT from REG(10) to CONT(3)");

  PHarData out = NewFile();
  // Takes the name "0004" in the target file. With its own header name cleared, the mapping needs
  // a free one, and that may not be this.
  Add(out.get(), Make2I("0004", "taken", 1, 1, {1}));
  ms->Maps[1]->HeaderName.clear();
  ASSERT_TRUE(AppendMapsToHARfile(out.get(), ms.get(), s.get(), false, err)) << err;
  ASSERT_EQ(out->NHeaders, 2);
  EXPECT_NE(out->Headers[2]->Name, "0004");
  // The chosen name is written back to the mapping without the blanks that pad it in the file.
  EXPECT_EQ(ms->Maps[1]->HeaderName, Trim4(out->Headers[2]->Name));
  // The check reports through err, so an empty text means that it found nothing wrong.
  CheckHarFile(out.get(), err);
  EXPECT_EQ(err, "");

  const std::string p = dir_ + "/sm.har";
  ASSERT_TRUE(WriteSetsAndMapsToHARFile(p, s.get(), true, ms.get(), true, true, "test", "now", err)) << err;
  PHarData back;
  bool skipped = false;
  ASSERT_TRUE(ReadHarFile(p, back, false, false, skipped, err)) << err;
  PSetStore s2 = Sets(back.get());
  EXPECT_EQ(s2->NumSets, 3);
  PMapStore ms2;
  ASSERT_TRUE(RefreshMapsFromHAR(ms2, s2.get(), back.get(), err)) << err;
  ASSERT_EQ(ms2->NumMaps, 1);
  EXPECT_TRUE(ms2->Maps[1]->IntMapping == ms->Maps[1]->IntMapping);
}

// --- aggregation ---------------------------------------------------------------------

struct AggFixture {
  // Initialised before the constructor body runs, which adds the mapping header, builds the sets
  // from this file and then reads the mapping against them.
  PHarData f = SetFile();
  PSetStore s;
  PMapStore ms;
  AggFixture() {
    Add(f.get(), RegToContHeader());
    s = Sets(f.get());
    std::string err;
    EXPECT_TRUE(RefreshMapsFromHAR(ms, s.get(), f.get(), err)) << err;
    // Aggregation applies active mappings only, and one read from a file has to be switched on
    // first.
    ms->Maps[1]->Active = true;
  }
};

TEST(Aggregation, SumsAlongMappedPositionsAndKeepsOthers) {
  AggFixture a;
  // REG x COM, value(r, c) = r + 100 c.
  std::vector<float> v;
  // REG runs fastest. The first set given to MakeRE ends up in position 7 and the second in
  // position 6, so At takes COM before REG.
  for (int c = 1; c <= 2; ++c)
    for (int r = 1; r <= 10; ++r) v.push_back(static_cast<float>(r + 100 * c));
  PHeadRec h = MakeRE("VAL", {{"REG", Names("r", 10)}, {"COM", {"food", "mnfc"}}}, v);
  // Gives the source a mask for its 20 values, so that the check below can show that the result
  // has none.
  h->Mask.Root.Held = true;
  h->Mask.Root.Elems.assign(20, 1);
  PHeadRec n;
  std::int32_t num = 0;
  std::string err;
  ASSERT_TRUE(MakeRemappedHeader(h.get(), n, a.ms.get(), a.s.get(), true, false, num, err)) << err;
  // Counts the positions that were mapped: REG has an active mapping, COM has none and is kept as
  // it is.
  EXPECT_EQ(num, 1);
  ASSERT_EQ(n->Dims[7], 3);
  EXPECT_EQ(n->Dims[6], 2);
  // asia: r1, r2, r10; europe: r3..r5; america: r6..r9.
  EXPECT_EQ(n->HeadMat.At(1, 1, 1, 1, 1, 1, 1), 1 + 2 + 10 + 300);
  // Second commodity: 203 + 204 + 205 = 612, which is 3 + 4 + 5 plus three times 200. America adds
  // up four regions and so gets 800.
  EXPECT_EQ(n->HeadMat.At(1, 1, 1, 1, 1, 2, 2), 3 + 4 + 5 + 600);
  EXPECT_EQ(n->HeadMat.At(1, 1, 1, 1, 1, 2, 3), 6 + 7 + 8 + 9 + 800);
  EXPECT_EQ(n->DimNames[7], "CONT");
  EXPECT_EQ((*n->SetElements[7])[2], "europe");
  EXPECT_EQ(n->DimNames[6], "COM");
  EXPECT_EQ((*n->SetElements[6])[2], "mnfc");
  EXPECT_EQ(n->DimText, "CONT*COM");
  // Nothing shared with the source, the sets or the mask.
  EXPECT_NE(n->SetElements[6].get(), h->SetElements[6].get());
  // Compares addresses, not texts: the element names must be copies, or changing the set library
  // would change the header too.
  EXPECT_NE(&(*n->SetElements[7])[1], &a.s->Sets[FindSetByKey(a.s.get(), "CONT(3)")]->Elements[1]);
  EXPECT_FALSE(n->Mask.HoldsData());
  EXPECT_TRUE(h->Mask.HoldsData());
  EXPECT_EQ(h->Dims[7], 10);

  PHeadRec k;
  // The last flag keeps the source set's name on the mapped position, while size and elements come
  // from the target set.
  ASSERT_TRUE(MakeRemappedHeader(h.get(), k, a.ms.get(), a.s.get(), true, true, num, err));
  EXPECT_EQ(k->DimNames[7], "REG");
  EXPECT_EQ(k->Dims[7], 3);
  EXPECT_EQ((*k->SetElements[7])[3], "america");
}

TEST(Aggregation, BothPositionsOfOneSetAndDoubleSums) {
  AggFixture a;
  std::vector<float> v(100, 1.0f);
  v[0] = 16777216.0f;  // 2^24: adding 1 in single precision would be lost
  PHeadRec h = MakeRE("SQ", {{"REG", Names("r", 10)}, {"REG", Names("r", 10)}}, v);
  PHeadRec n;
  std::int32_t num = 0;
  std::string err;
  ASSERT_TRUE(MakeRemappedHeader(h.get(), n, a.ms.get(), a.s.get(), false, false, num, err));
  // The mapping applies to each position that carries REG, so it counts twice here.
  EXPECT_EQ(num, 2);
  EXPECT_EQ(n->Dims[7], 3);
  EXPECT_EQ(n->Dims[6], 3);
  // asia x asia holds r1,r2,r10 squared: 9 values, one of them 2^24.
  EXPECT_EQ(n->HeadMat.At(1, 1, 1, 1, 1, 1, 1), 16777224.0f);
  float total = 0;
  double dtotal = 0;
  for (float x : n->HeadMat.Flat()) dtotal += x;
  (void)total;
  // The 100 cells are one of 2^24 and 99 ones. Aggregation moves values together but must keep
  // their sum.
  EXPECT_EQ(dtotal, 16777216.0 + 99);
}

TEST(Aggregation, WholeFileCopyOrDropAndInactive) {
  AggFixture a;
  Add(a.f.get(), MakeRE("VAL", {{"REG", Names("r", 10)}}));
  Add(a.f.get(), MakeRE("OTH", {{"COM", {"food", "mnfc"}}}));
  std::string err;
  std::int32_t total = 0;
  PHarData t1 = NewFile();
  // The last flag copies headers without a mapped position too, so the target gets as many headers
  // as the source. total counts just the remapped ones.
  ASSERT_TRUE(MakeRemappedHarfile(a.f.get(), t1.get(), a.ms.get(), a.s.get(), false, true, total, err)) << err;
  EXPECT_EQ(total, 1);
  EXPECT_EQ(t1->NHeaders, a.f->NHeaders);
  // VAL is header 5, after three sets and the mapping. Its first cell sums regions 1, 2 and 10,
  // whose values are their positions.
  EXPECT_EQ(t1->Headers[5]->Dims[7], 3);
  EXPECT_EQ(t1->Headers[5]->HeadMat.Flat()[0], 1 + 2 + 10);
  PHarData t2 = NewFile();
  ASSERT_TRUE(MakeRemappedHarfile(a.f.get(), t2.get(), a.ms.get(), a.s.get(), false, false, total, err));
  // With copying off, just the header that was remapped arrives.
  ASSERT_EQ(t2->NHeaders, 1);
  EXPECT_EQ(t2->Headers[1]->Name, "VAL ");
  a.ms->Maps[1]->Active = false;
  PHarData t3 = NewFile();
  ASSERT_TRUE(MakeRemappedHarfile(a.f.get(), t3.get(), a.ms.get(), a.s.get(), false, false, total, err));
  // The switched-off mapping applies to nothing, so no header is remapped and, with copying off,
  // the target stays empty.
  EXPECT_EQ(total, 0);
  EXPECT_EQ(t3->NHeaders, 0);
}

TEST(Aggregation, MismatchStopsAndLeavesTarget) {
  AggFixture a;
  Add(a.f.get(), MakeRE("VAL", {{"REG", Names("r", 10)}}));
  // A mapping whose vector no longer fits its source set.
  a.ms->Maps[1]->IntMapping[4] = 7;
  PHarData t = NewFile();
  Add(t.get(), Make2I("KEEP", "kept", 1, 1, {5}));
  std::string err;
  std::int32_t total = 0;
  // Target 7 is beyond the three elements of CONT. Each routine on the way out adds its name to
  // the message, so the brackets read from the innermost call outwards. The target file must still
  // hold just the header it had.
  EXPECT_FALSE(MakeRemappedHarfile(a.f.get(), t.get(), a.ms.get(), a.s.get(), false, true, total, err));
  EXPECT_EQ(err, "MapTo>ToSetSize [CreateRemappedHeader] [MakeRemappedHeader] [MakeRemappedHarfile]");
  EXPECT_EQ(t->NHeaders, 1);

  // One entry per matrix position; nil means that the position is not mapped. Position 7 is where
  // the single set of the small header lies.
  TMapPerPos per{};
  per[7] = a.ms->Maps[1].get();
  a.ms->Maps[1]->IntMapping[4] = 2;
  PHeadRec small = MakeRE("SM", {{"REG", {}, 9}});
  PHeadRec n;
  // The mapping has a vector for ten elements but the header's position has nine, so the sizes are
  // compared before anything is summed.
  EXPECT_FALSE(CreateRemappedHeader(small.get(), n, "SM", per, false, err));
  EXPECT_EQ(err, "Mapping Size mismatch: 10<>9 [CreateRemappedHeader]");
  TDims7 d{};
  std::int32_t num = 0;
  EXPECT_FALSE(SetUpMapsAndDims(Make1C("S", "x", {"a"}).get(), a.ms.get(), a.s.get(), d, num, per, err));
  EXPECT_EQ(err, "Expected RE header [SetUpMapsAndDims]");
  TMat7 empty;
  TMat7 tgt;
  TBy7<const TLongIntArr*> vecs{};
  // A matrix without data is refused with a message.
  EXPECT_FALSE(ReMapMat7(empty, tgt, TInt7::Filled(1), vecs, err));
  EXPECT_EQ(err, "Unexpected nil Root [ReMapMat7]");
}

}  // namespace

}  // namespace KX_TEST_FILE
