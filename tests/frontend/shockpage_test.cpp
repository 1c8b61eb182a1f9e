/*
 * Checks how the shock page turns the user's choices into a Shock statement and its rate labels,
 * and how it reads a closure. The first tests call the helpers directly, with small rates headers
 * built in memory. ClosureTest loads a solution information file into a TMainState and catches
 * message boxes through a sink, so that both the exogenous list and the complaints can be
 * compared.
 */
#include "frontend/shockpage.h"

#include <gtest/gtest.h>

#include "foundations/solinfo.h"
#include "frontend/mainstate.h"
#include "frontend/smallwin.h"
#include "hardata/newdim.h"
#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::TempFolder;
using testutil::WriteAll;

// A rates header of the given sizes, all zero.
PHeadRec Rates(std::initializer_list<std::int32_t> sizes) {
  // The sizes must be set before the data is allocated from them. HeaderDims7 spreads them over
  // the seven dimensions of HeadMat, and the values are then set to zero one by one.
  PHeadRec h = NewHeadRec();
  h->Name = "TMS";
  h->Type = "RE";
  h->Storage = "FULL";
  h->Dims = HeaderDims7(sizes);
  h->NDim = static_cast<std::int32_t>(sizes.size());
  std::string err;
  EXPECT_TRUE(TurnRLtoRE(h.get(), err)) << err;
  EXPECT_TRUE(AllocBlankData(h.get(), err)) << err;
  for (float& x : h->HeadMat.Flat()) x = 0;
  return h;
}

TEST(ComposeShockLine, StatementsAndRates) {
  PHeadRec r2 = Rates({2, 2});
  // Positions run backwards from the seventh, so {usa 2, food 1} is read at (..., food 1, usa 2).
  r2->HeadMat.At(1, 1, 1, 1, 1, 1, 2) = -20.0f;  // dimension 1 at position 7
  PHeadRec r3 = Rates({2, 2, 2});
  // The same order with three arguments: food 1 is at position 7, and the two row 2 entries are at
  // 6 and 5.
  r3->HeadMat.At(1, 1, 1, 1, 2, 2, 1) = -20.0f;
  // Element number 0 stands for the whole set, and such an item is written as the set name without
  // quotes.
  const TElemItem usa{"usa", 2}, food{"food", 1}, allCom{"All COM", 0}, row{"row", 2};
  // The stored -20 goes with an initial rate of 20/80, or 25%, a power of 1.25. Raising the rate
  // by 10% gives 27.5, and 1.275/1.25 is a power shock of 2%. A target of 30 gives 1.30/1.25, or
  // 4%, and a power change of 4 leads back to 30. With a whole set chosen there is no single rate,
  // so the statement names the shock file and the labels stay empty.
  struct Case {
    std::vector<TElemItem> chosen;
    const char* type;
    const char* value;
    bool rateMode;
    const THeadRec* rates;
    const char* line;
    const char* power;
    const char* finalRate;
  } cases[] = {
      {{}, "%change variable", "5", false, nullptr, " Shock gdp = 5;", "", ""},
      {{}, "%change variable", "", false, nullptr, " Shock gdp = 0;", "", ""},
      {{allCom, usa}, "%change variable", "2.5", false, nullptr,
       " Shock gdp(COM,\"usa\") = uniform 2.5;", "", ""},
      {{usa, food}, "%change rate", "10", true, r2.get(), " Shock gdp(\"usa\",\"food\") = 2.0000;",
       "%power shock: 2.0000", "final AV% rate: 27.5000"},
      {{usa, food}, "%target rate", "30", true, r2.get(), " Shock gdp(\"usa\",\"food\") = 4.0000;",
       "%power shock: 4.0000", "final AV% rate: 30.0000"},
      {{usa, food}, "%change power", "4", true, r2.get(), " Shock gdp(\"usa\",\"food\") = 4;",
       "%power shock: 4.0000", "final AV% rate: 30.0000"},
      {{food, row, row}, "%change rate", "10", true, r3.get(),
       " Shock gdp(\"food\",\"row\",\"row\") = 2.0000;", "%power shock: 2.0000",
       "final AV% rate: 27.5000"},
      {{allCom, usa}, "%change rate", "10", true, r2.get(),
       " Shock gdp(COM,\"usa\") = rate% 10 from file gdp.shk;", "", ""},
      {{allCom, usa}, "%target rate", "7", true, r2.get(),
       " Shock gdp(COM,\"usa\") = target% 7 from file gdp.shk;", "", ""},
      {{}, "file gdp3.pre", "1", false, nullptr,
       " Shock gdp = select from file gdp3.pre;! prepared shock file", "", ""},
  };
  for (const auto& c : cases) {
    std::string line;
    TShockLabels labels;
    ASSERT_TRUE(ComposeShockLine("gdp", c.chosen, c.type, c.value, c.rateMode, c.rates, line,
                                 labels));
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(labels.PerCentPower, c.power) << c.line;
    EXPECT_EQ(labels.FinalRate, c.finalRate) << c.line;
    // The rates are shown exactly in the cases that have a power label.
    EXPECT_EQ(labels.RatesShown, std::string(c.power).size() > 0) << c.line;
  }
  std::string line;
  TShockLabels labels;
  // The name is given as Gdp, yet the label below speaks of gdp.shk: the file name is put in lower
  // case.
  ASSERT_TRUE(ComposeShockLine("Gdp", {usa, food}, "%change rate", "1", true, r2.get(), line,
                               labels));
  EXPECT_EQ(labels.Lib, "file gdp.shk: -20.0000");
  EXPECT_EQ(labels.InitRate, "initial AV% rate: 25.0000");
  // A shock type that is not known makes the call fail.
  EXPECT_FALSE(ComposeShockLine("gdp", {}, "odd", "1", false, nullptr, line, labels));
}

TEST(ShockPage, SmallHelpers) {
  EXPECT_EQ(FloatText(-12.5f), "-12.5000");
  EXPECT_EQ(FloatText(0.0f), "0.0000");
  // A decimal comma is turned into a point; a key that is refused comes back as 0.
  EXPECT_EQ(FilterShockValueKey(','), '.');
  EXPECT_EQ(FilterShockValueKey('e'), 'e');
  EXPECT_EQ(FilterShockValueKey('\b'), '\b');
  EXPECT_EQ(FilterShockValueKey('x'), 0);
  EXPECT_EQ(FilterShockValueKey(' '), 0);
  TempFolder t;
  // The ending is in capitals here, but the file is found and listed in lower case.
  WriteAll(t.File("tms3.PRE"), "x");
  EXPECT_EQ(ShockTypeItems(t.Path(), "tms", false),
            (std::vector<std::string>{"%change variable", "file tms3.pre"}));
  // Rate mode replaces the plain change by three rate choices; the prepared file stays last in
  // both lists.
  EXPECT_EQ(ShockTypeItems(t.Path(), "tms", true),
            (std::vector<std::string>{"%change rate", "%change power", "%target rate",
                                      "file tms3.pre"}));
}

// Each test gets the model information of full.sli. The sink joins caption and text with a bar, so
// one string checks both, and TearDown restores the earlier sink because this one captures the
// fixture.
class ClosureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(RequestStdSolInfo(std::string(KX_FIXTURES_DIR) + "/sli/full.sli", true, false, err, s.SolInfo))
        << err;
    AddMinInfoToSolInfo(std::string(KX_FIXTURES_DIR) + "/sli/full.sli", s.SolInfo, err);
    prev = SetLuskSink([this](const TLuskRequest& r) { boxes.push_back(r.Caption + "|" + r.Text); });
  }
  void TearDown() override { SetLuskSink(prev); }
  // Gives each entry as name=number, in the order of the list, so the tests check the sorting too.
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const auto& [n, k] : s.ExoVarList) v.push_back(n + "=" + std::to_string(k));
    return v;
  }
  TMainState s;
  std::vector<std::string> boxes;
  LuskSink prev;
};

TEST_F(ClosureTest, ExogenousStatementsGiveTheirVariablesSorted) {
  EXPECT_TRUE(CheckClosure(s, {"exogenous tax qo ;", "rest endogenous;"}));
  // The statement names tax first, but the list is sorted by name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"qo=1", "tax=3"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ClosureTest, OtherStatementsKeepTheModelsClosure) {
  // The swap is not an exogenous or rest statement, so the typed list is not used and the four
  // variables of the model's own closure appear.
  EXPECT_TRUE(CheckClosure(s, {"exogenous qo;", "swap qo = tax;", "rest endogenous;"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"big=4", "qo=1", "qo2=5", "tax=3"}));
}

TEST_F(ClosureTest, EveryBadNameIsReported) {
  EXPECT_FALSE(CheckClosure(s, {"exogenous foo qo bar;", "rest endogenous;"}));
  // Bad names are reported in sorted order, bar before foo, with one box for each; the valid qo
  // between them raises none.
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "Please amend closure|Bad Closure: \"bar\"\r\nis not a variable.",
                       "Please amend closure|Bad Closure: \"foo\"\r\nis not a variable."}));
}

TEST_F(ClosureTest, ElementItemsListSubsetsThenElements) {
  std::vector<std::string> texts;
  // Whole sets and subsets carry number 0, while the elements count from 1.
  for (const auto& i : ElementItems(s.SolInfo, 1)) texts.push_back(i.Text + ":" + std::to_string(i.ElementNo));
  EXPECT_EQ(texts, (std::vector<std::string>{"All COM:0", "All MARG:0", "food:1", "mfg:2",
                                             "svc:3"}));
}

}  // namespace

}  // namespace KX_TEST_FILE
