// The windowed reader on real headers laid out as the console programs write
// them: flags written as 1, sets not known, repeated sets under another case,
// and set sizes where the windowed writer puts element numbers.
#include "hardata/harfile_testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::RawHar;
using testutil::TempFolder;

// The set-information record of an "RE" header, field by field.
struct SetInfo {
  std::int32_t k = 0;          // label arrays that follow
  std::int32_t argsKnown = 1;  // the console writes 1 or 0, the windowed writer -1 or 0
  std::string coeff = "COEF";
  std::int32_t setsKnown = 1;
  std::vector<std::string> names;
  std::string status;
  std::vector<std::int32_t> ints;  // set sizes (console) or element numbers (windowed)
  std::vector<std::string> elts;

  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> b;
    auto i32 = [&b](std::int32_t v) {
      auto* p = reinterpret_cast<const unsigned char*>(&v);
      b.insert(b.end(), p, p + 4);
    };
    auto txt = [&b](const std::string& s, std::size_t n) {
      std::string t = s.substr(0, n);
      t.resize(n, ' ');
      b.insert(b.end(), t.begin(), t.end());
    };
    i32(k);
    i32(argsKnown);
    i32(static_cast<std::int32_t>(names.size()));
    txt(coeff, 12);
    i32(setsKnown);
    for (const auto& n : names) txt(n, 12);
    txt(status, names.size());
    for (auto v : ints) i32(v);
    i32(static_cast<std::int32_t>(elts.size()));
    for (const auto& e : elts) txt(e, 12);
    return b;
  }
};

// One real header in full storage, one block, values 1.5 * (flat index + 1).
struct RealHeader {
  std::string name = "ABCD";
  std::vector<std::int32_t> dims;  // dimension 1 first
  SetInfo sets;
  std::vector<std::vector<std::string>> labelArrays;  // one record each
  int labelRecordsPerArray = 1;                       // split each array into this many records

  std::int32_t Count() const {
    std::int32_t n = 1;
    for (auto d : dims) n *= d;
    return n;
  }
  void Write(RawHar& f) const {
    std::vector<std::int32_t> d7(dims.begin(), dims.end());
    d7.resize(7, 1);
    std::vector<std::int32_t> desc{7};
    desc.insert(desc.end(), d7.begin(), d7.end());
    f.Name(name);
    f.Desc("RE", "FULL", "hand-made console header", desc);
    f.Bytes(sets.Bytes());
    for (const auto& labs : labelArrays) {
      const auto n = static_cast<std::int32_t>(labs.size());
      const int parts = labs.empty() ? 1 : labelRecordsPerArray;
      std::int32_t from = 0;
      for (int r = 0; r < parts; ++r) {
        const std::int32_t here = r == parts - 1 ? n - from : n / parts;
        std::vector<std::string> part(labs.begin() + from, labs.begin() + from + here);
        f.Rec({parts - r, n, here}, testutil::Texts(part, 12));
        from += here;
      }
    }
    std::vector<std::int32_t> head{3, 7};
    head.insert(head.end(), d7.begin(), d7.end());
    f.Rec(head);
    std::vector<std::int32_t> range{2};
    for (auto d : d7) {
      range.push_back(1);
      range.push_back(d);
    }
    f.Rec(range);
    std::vector<float> v(static_cast<std::size_t>(Count()));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.5f * static_cast<float>(i + 1);
    f.Rec({1}, testutil::AsBytes(v));
  }
};

std::vector<std::string> L(const std::string& stem, int n) {
  std::vector<std::string> v;
  for (int i = 1; i <= n; ++i) v.push_back(stem + std::to_string(i));
  return v;
}

class ConsoleLayoutRead : public ::testing::TestWithParam<bool> {
 protected:
  // Writes the header to a file of the layout under test and reads it back.
  bool Read(const RealHeader& rh, PHeadRec& out, std::string& err) {
    const std::string path = tmp_.File("h.har");
    {
      RawHar f(path, GetParam());
      rh.Write(f);
      f.Close();
    }
    out.reset();
    err.clear();
    if (!ReadHeaderFromHarFile(path, rh.name, false, out, err)) return false;
    EXPECT_TRUE(out) << "header not found";
    if (out) {
      auto flat = out->HeadMat.Flat();
      EXPECT_EQ(static_cast<std::int32_t>(flat.size()), rh.Count());
      for (std::size_t i = 0; i < flat.size(); ++i)
        if (flat[i] != 1.5f * static_cast<float>(i + 1)) {
          ADD_FAILURE() << "value " << i << " is " << flat[i];
          break;
        }
    }
    return true;
  }
  static std::vector<std::string> Labs(const THeadRec& h, int k) {
    const PStrVecShared& v = h.SetElements[8 - k];
    std::vector<std::string> out;
    if (!v) return out;
    for (std::int32_t i = 1; i <= h.Dims[8 - k]; ++i) out.push_back((*v)[static_cast<std::size_t>(i)]);
    return out;
  }
  TempFolder tmp_;
};

TEST_P(ConsoleLayoutRead, LogicalsAreTrueWhenNotZero) {
  for (std::int32_t flag : {1, -1, 7}) {
    RealHeader rh;
    rh.dims = {3, 2};
    rh.sets = {.k = 2, .argsKnown = flag, .setsKnown = flag, .names = {"REG", "COM"},
               .status = "kk", .ints = {3, 2}, .elts = {}};
    rh.labelArrays = {L("r", 3), L("c", 2)};
    PHeadRec h;
    std::string err;
    ASSERT_TRUE(Read(rh, h, err)) << err;
    EXPECT_TRUE(h->RE.acdmkn) << flag;
    EXPECT_TRUE(h->RE.stknow) << flag;
    EXPECT_EQ(h->RE.RDelst[1], 'k') << flag;
    EXPECT_EQ(Labs(*h, 2), L("c", 2));
  }
}

TEST_P(ConsoleLayoutRead, SetsNotKnownGiveNoLabelsWhateverTheStatuses) {
  // The console writes K = 0, no label records and the statuses as it was given
  // them, even letters that mean nothing.
  RealHeader rh;
  rh.dims = {3, 1, 4};
  rh.sets = {.k = 0, .argsKnown = 0, .setsKnown = 0, .names = {"REG", "ONE", "Unk4"},
             .status = "kex", .ints = {3, 5, 4}, .elts = {}};
  PHeadRec h;
  std::string err;
  ASSERT_TRUE(Read(rh, h, err)) << err;
  EXPECT_FALSE(h->RE.stknow);
  EXPECT_EQ(h->RE.acdim, 3);
  EXPECT_EQ(h->NDim, 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(h->RE.RDelst[k], 'u') << k;
    EXPECT_FALSE(h->SetElements[8 - k]) << k;
    EXPECT_EQ(h->RE.elno[k], 0) << k;
  }
  EXPECT_EQ(h->RE.StName[1], "REG");
  EXPECT_EQ(h->RE.StName[3], "");  // "Unk" and the size stands for no set
  EXPECT_EQ(h->DimNames[7], "REG");

  // A sets-unknown record that still announces label records is damaged.
  rh.sets.k = 1;
  rh.labelArrays = {L("r", 3)};
  ASSERT_FALSE(Read(rh, h, err));
  EXPECT_NE(err.find("SetsToRead mismatch"), std::string::npos) << err;
}

TEST_P(ConsoleLayoutRead, RepeatedSetUnderAnotherCase) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::int32_t k;
    std::vector<std::vector<std::string>> arrays;
    const char* error;  // nullptr: reads
  };
  const std::vector<std::string> reg = L("r", 3);
  std::vector<std::string> regUpper{"R1", "R2", "R3"};
  const std::vector<Case> cases{
      {"console: once for REG and reg", {"REG", "COM", "reg"}, 2, {reg, L("c", 2)}, nullptr},
      {"windowed: again under the other case", {"REG", "COM", "reg"}, 3, {reg, L("c", 2), regUpper},
       nullptr},
      {"windowed: different labels", {"REG", "COM", "reg"}, 3, {reg, L("c", 2), L("x", 3)},
       "Header ABCD: sets REG and reg have different labels"},
      {"too few label arrays for either reading", {"REG", "COM", "reg"}, 1, {reg}, "SetsToRead mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealHeader rh;
    rh.dims = {3, 2, 3};
    rh.sets = {.k = c.k, .names = c.names, .status = "kkk", .ints = {3, 2, 3}, .elts = {}};
    rh.labelArrays = c.arrays;
    rh.labelRecordsPerArray = 2;  // labels spread over two records
    PHeadRec h;
    std::string err;
    const bool ok = Read(rh, h, err);
    if (c.error != nullptr) {
      ASSERT_FALSE(ok);
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_NE(err.find("At header ABCD"), std::string::npos) << err;
      continue;
    }
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(Labs(*h, 1), reg);
    EXPECT_EQ(Labs(*h, 2), L("c", 2));
    EXPECT_EQ(Labs(*h, 3), c.k == 3 ? regUpper : reg);
    EXPECT_EQ(h->RE.StName[3], "reg");
  }
}

TEST_P(ConsoleLayoutRead, SameNameDifferentSizesRefused) {
  RealHeader rh;
  rh.dims = {3, 4};
  rh.sets = {.k = 2, .names = {"REG", "reg"}, .status = "kk", .ints = {3, 4}, .elts = {}};
  rh.labelArrays = {L("r", 3), L("r", 4)};
  PHeadRec h;
  std::string err;
  ASSERT_FALSE(Read(rh, h, err));
  EXPECT_NE(err.find("has 2 different sizes in same header"), std::string::npos) << err;
}

TEST_P(ConsoleLayoutRead, ElementNumbersOnlyForSingleElementsWithinTheSet) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string status;
    std::vector<std::int32_t> ints;
    std::int32_t want;  // element number of dimension 2
  };
  // Dimension 1 is REG (3 labels r1..r3, or unknown), dimension 2 its element "r2".
  const std::vector<Case> cases{
      {"console: set size 3 in place of the number", {"REG", "REG"}, "ke", {3, 3}, 2},
      {"windowed: the element number", {"REG", "REG"}, "ke", {0, 2}, 2},
      {"a number naming another element", {"REG", "reg"}, "ke", {0, 1}, 2},
      {"beyond the set, unknown labels", {"REG", "REG"}, "ue", {3, 9}, 0},
      {"within the set, unknown labels", {"REG", "REG"}, "ue", {3, 3}, 3},
      {"set not in the header", {"REG", "OTHER"}, "ke", {3, 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealHeader rh;
    rh.dims = {3, 1};
    rh.sets = {.k = c.status[0] == 'k' ? 1 : 0, .names = c.names, .status = c.status,
               .ints = c.ints, .elts = {"r2"}};
    if (c.status[0] == 'k') rh.labelArrays = {L("r", 3)};
    PHeadRec h;
    std::string err;
    ASSERT_TRUE(Read(rh, h, err)) << err;
    EXPECT_EQ(h->RE.elno[1], 0);  // never taken for other dimensions
    EXPECT_EQ(h->RE.elno[2], c.want);
    EXPECT_EQ(h->RE.eltnam[2], "r2");
    EXPECT_EQ(h->DimNames[6], "r2");
    EXPECT_EQ(h->NDim, 2);
  }
}

TEST_P(ConsoleLayoutRead, ElementCheckedAgainstTheLabelsNotAnotherSize) {
  // An unlabelled REG of 4 before a labelled reg of 3: the element number 4 is
  // within the first but not within the labels, so the name decides.
  RealHeader rh;
  rh.dims = {4, 3, 1};
  rh.sets = {.k = 1, .names = {"REG", "reg", "REG"}, .status = "uke", .ints = {4, 3, 4},
             .elts = {"r3"}};
  rh.labelArrays = {L("r", 3)};
  PHeadRec h;
  std::string err;
  ASSERT_TRUE(Read(rh, h, err)) << err;
  EXPECT_EQ(h->RE.elno[3], 3);
}

TEST_P(ConsoleLayoutRead, ConsoleHeaderSurvivesAWindowedSave) {
  // Read a console header with a repeated set and an element, save it with the
  // windowed writer and read it again: nothing of its labelling is lost.
  RealHeader rh;
  rh.dims = {3, 1, 3};
  // The console's arguments-known flag false: the labelling is complete all the same.
  rh.sets = {.k = 1, .argsKnown = 0, .names = {"REG", "REG", "reg"}, .status = "kek",
             .ints = {3, 3, 3}, .elts = {"r3"}};
  rh.labelArrays = {L("r", 3)};
  PHeadRec h;
  std::string err;
  ASSERT_TRUE(Read(rh, h, err)) << err;
  EXPECT_TRUE(h->RE.acdmkn);
  EXPECT_EQ(h->RE.elno[2], 3);
  auto file = testutil::NewFile(GetParam());
  testutil::Add(file.get(), std::move(h));
  std::string headName;
  const std::string path = tmp_.File("saved.har");
  ASSERT_TRUE(WriteHarFile(path, "tester", "now", file.get(), headName, err)) << err;
  PHeadRec back;
  ASSERT_TRUE(ReadHeaderFromHarFile(path, "ABCD", false, back, err)) << err;
  ASSERT_TRUE(back);
  EXPECT_EQ(back->OrigType, "RE");
  EXPECT_EQ(back->RE.RDelst[2], 'e');
  EXPECT_EQ(back->RE.elno[2], 3);
  EXPECT_EQ(Labs(*back, 3), L("r", 3));
}

// The reader refuses sets named alike but for case whose sizes or labels
// disagree, so the writer refuses them too and the old file stays as it was.
TEST(CaseVariantSets, WriterRefusesWhatItsReaderWouldRefuse) {
  using namespace testutil;
  TempFolder tmp;
  const std::string path = tmp.File("kept.har");
  std::string err, headName;
  auto good = NewFile();
  auto ok = MakeReal("CASO", {3, 3}, [](std::size_t i) { return static_cast<float>(i); });
  NameSet(ok.get(), 1, "REG", Labels("r", 3));
  NameSet(ok.get(), 2, "reg", Labels("R", 3));
  Add(good.get(), std::move(ok));
  ASSERT_TRUE(WriteHarFile(path, "t", "now", good.get(), headName, err)) << err;
  const std::string before = ReadAll(path);

  struct Case {
    std::int32_t size2;
    std::string stem2, why;
  };
  for (const Case& c : {Case{3, "s", "labels."}, Case{2, "r", "sizes."}}) {
    auto bad = NewFile();
    auto h = MakeReal("CASD", {3, c.size2}, [](std::size_t i) { return static_cast<float>(i); });
    NameSet(h.get(), 1, "REG", Labels("r", 3));
    NameSet(h.get(), 2, "reg", Labels(c.stem2, c.size2));
    Add(bad.get(), std::move(h));
    err.clear();
    EXPECT_FALSE(WriteHarFile(path, "t", "now", bad.get(), headName, err));
    EXPECT_NE(err.find("Header CASD has two sets named REG and reg with different " + c.why +
                       " [WriteRealStart]"),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadAll(path), before);
  }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ConsoleLayoutRead, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "NewFujitsu" : "OldLahey"; });

}  // namespace

}  // namespace KX_TEST_FILE
