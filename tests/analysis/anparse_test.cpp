/*
 * Exercises the expression parser from statement text to postfix operations, pass-2 tokens, error
 * messages and flags. Each test sets up a small test model through AnRun or EditorRun, parses a
 * statement ending in ";" and then reads the engine's public state, which the next Parse
 * overwrites, so checks must directly follow their parse. Where values matter, Eval runs the
 * parsed statement and returns the numbers. Boxes shown to the user are read from the run's log,
 * and statements that the parser hands on are read from the calls recorded in its driver.
 */
#include "analysis/anengine.h"
#include "analysis/anmodel.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

namespace {

using kxtest::AnRun;
using kxtest::Ops;
using kxtest::Postfix;

// A failed parse returns "ERR " and the parser's message instead of the postfix, so a mismatch in
// the table below prints the reason rather than leftovers of an earlier statement.
std::string PostfixOf(AnRun& r, const std::string& text) {
  if (!r.Parse(text)) return "ERR " + r.eng.ParseErrorText;
  return Postfix(r.eng);
}

// Operators of equal rank group from the left: 2^3^2 gives "2 3 ^ 2 ^", which is (2^3)^2 = 64 and
// not 2^9 = 512. A leading minus comes after the power but before the product, so -z^2 negates the
// square while -z*SC negates z first. One AnRun serves the whole table, so a parse must also leave
// nothing behind that changes the next one.
TEST(AnParse, PostfixOrder) {
  AnRun r;
  struct Case {
    // In the expected text a reference shows its name without arguments, so x(c) appears as x. A
    // condition stands between BCOND and ECOND ahead of the part it governs, and ALL, SUM and IF
    // are closed by EALL, ESUM and ECE. CHOOSE leaves no operation at all, since its index simply
    // stands for one element.
    std::string text, expect;
  } cases[] = {
      {"2^3^2;", "2 3 ^ 2 ^"},
      {"z-SC+z;", "z SC - z +"},
      {"z+SC-z;", "z SC z - +"},
      {"-z^2;", "z 2 ^ N"},
      {"-z*SC;", "z N SC *"},
      {"+z;", "z"},
      {"z + SC > 3 AND z < 1;", "z SC + 3 GT z 1 LT AND"},
      {"z > 1 and z < 2 or z = 0;", "z 1 GT z 2 LT and z 0 EQ or"},
      {"NOT z > 1;", "z 1 GT NOT"},
      {"(z+SC)*2;", ") z SC + ) 2 *"},
      {"MAX(z, SC, 1);", "z SC 1 MAX"},
      {"SQRT{z};", "z SQRT"},
      {"SUM(c,COM,x(c));", "SUM x ESUM"},
      {"SUM{c,COM,x(c)};", "SUM x ESUM"},
      {"SUM(c,COM: x(c) > 0, y(c,\"usa\"));", "SUM BCOND x 0 GT ECOND y ESUM"},
      {"(all,c,COM) x(c);", "ALL x EALL"},
      {"(all,c,COM: x(c)>0) x(c);", "ALL BCOND x 0 GT ECOND x EALL"},
      {"(all,c,COM)(all,r,REG) y(c,r);", "ALL ALL y EALL EALL"},
      {"IF(z>0, SC);", "BCE BCOND z 0 GT ECOND SC ECE"},
      {"IF[z>0, SC];", "BCE BCOND z 0 GT ECOND SC ECE"},
      {"SUM(r,REG: r = \"usa\", V(\"food\",r));", "SUM BCOND $POS $POS EQ ECOND V ESUM"},
      {"(all,c,COM) c;", "ALL c EALL"},
      {"(choose,c,COM=\"mfg\") x(c);", "x"},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed text tells which statement it
  // was.
  for (const auto& c : cases) EXPECT_EQ(PostfixOf(r, c.text), c.expect) << c.text;
}

// Checks the token list that lies between the text and the postfix. Tokens count from 1. In
// MAX(z,SC) the "(" opens the first argument, so only the second one gets a BFARG, while both end
// with EFARG.
TEST(AnParse, PassTwoTokens) {
  AnRun r;
  ASSERT_TRUE(r.Parse("MAX(z,SC);"));
  EXPECT_EQ(Ops(r.eng), "fn:MAX ( rv:z EFARG BFARG rv:SC EFARG EFN");
  // The argument count is known only once the closing bracket is reached, yet it is found on the
  // function's own token at the front.
  EXPECT_EQ(r.eng.Pass2Tokens[1].FnNumArgs, 2);
  ASSERT_TRUE(r.Parse("(all,c,COM: x(c) > 0) SUM(r,REG, y(c,r));"));
  const auto& all = r.eng.Pass2Tokens[1];
  EXPECT_EQ(all.Op, "ALL");
  EXPECT_EQ(all.QuantIndex, "c");
  EXPECT_EQ(all.QuantSetNo, 1);
  EXPECT_TRUE(all.HasCond);
  EXPECT_EQ(r.eng.Pass2TokenText(all), "(all,c,COM");  // lowered by one: no ":"
  // ALL and its condition take up tokens 1 to 6, which puts the SUM at 7 and y at 8. A change in
  // how conditions are tokenised moves these indexes.
  const auto& sum = r.eng.Pass2Tokens[7];
  EXPECT_EQ(sum.Op, "SUM");
  EXPECT_EQ(sum.SumDepth, 0);
  EXPECT_EQ(r.eng.Pass2Tokens[8].SumDepth, 1);  // y inside the SUM
  // For an index argument IENumber is the number of the loop that drives it. Here c belongs to
  // loop 1, the ALL, and r to loop 2, the SUM. For an element argument the same field holds the
  // element's position in its set.
  EXPECT_EQ(r.eng.Pass2Tokens[8].CVArgs[2].IENumber, 2);  // second loop
  EXPECT_EQ(r.eng.Pass2TokenText(r.eng.Pass2Tokens[8]), "y(c,r)");
  const auto& eall = r.eng.Pass2Tokens[r.eng.NumPass2Tokens];
  EXPECT_EQ(eall.Op, "EALL");
  // The closing EALL is added by the parser and has no characters in the statement, which a start
  // position of 0 marks. Real positions count from 1.
  EXPECT_EQ(eall.StartPos, 0);
  // An op token inserted without text shows its Op.
  kx::TPass2Token plus;
  plus.TokenType = "op";
  plus.Op = "+";
  EXPECT_EQ(r.eng.Pass2TokenToStr(plus), "+");
}

// Explanation that follows the state 22 message, where a value has just been read and another
// value turns up. It starts with its own line break because the engine appends it directly to the
// state's line.
const char* const kAfterValue =
    "\r\nAfter a value comes an operator (+ - * / ^, a comparison, AND, OR), a comma, a closing bracket or the "
    "statement's end \";\".";
// The counterpart for state 21, where an operator turns up in place of a value. A statement that
// simply ends in that state gets a different sentence, spelled out in the table.
const char* const kValueWanted =
    "\r\nA value was expected here: a number, a coefficient or variable, a function, an element in quotes or an "
    "opening bracket, with a sign if need be.";

// Each refused statement is followed by another one on the same engine, so the table also shows
// that an error does not leak into the next parse. The order of the last entry matters: the check
// after the loop expects its message to be the latest in the log.
TEST(AnParse, ExpressionErrors) {
  AnRun r;
  struct Case {
    // Messages are compared whole, line breaks included. In the test model x takes one argument
    // over COM and y takes COM then REG. So y(c, MAPR(c)) passes argument 1 and fails at argument
    // 2, because MAPR yields elements of COM. Function names appear in the message as they were
    // typed, which is why SQRT and sqrt both have an entry.
    std::string text, expect;
  } cases[] = {
      {"(z;", "Brackets in pair do not match"},
      {"[z);", "Brackets in pair do not match"},
      {"(z,SC);", "Brackets in pair do not match"},
      {"MAX(z);", "Expected at least two arguments for function MAX but found only 1"},
      {"SQRT(z,SC);", "Expected 1 arguments for function SQRT but found 2 arguments"},
      {"MAX(z, SC];", "Expect ) to end function MAX"},
      {"MAX(z, SC;", "Expect closing bracket or , to end argument of function MAX"},
      {"SQRT z;", "Expect (, [ or { after function SQRT"},
      {"sqrt z;", "Expect (, [ or { after function sqrt"},
      {"SUM c , COM , x(c);", "Expect (, { or [ after SUM/IF/PROD/MAXS/MINS"},
      {"IF z > 0 , 1 );", "Expect (, { or [ after SUM/IF/PROD/MAXS/MINS"},
      {"SUM(c;", "Part of All/Sum missing"},
      {"SUM(c,COM;", "Expect , or : after Set part of SUM/PROD/MAXS/MINS"},
      {"SUM(c,COM, x(c) > 0);", "Found logical expression in the arithmetic part of SUM/IF."},
      {"SUM(c,COM: x(c), 1);", "Found arithmetic expression in the condition of SUM/ALL/IF."},
      {"SUM(c,COM: x(c) > 0) 1);", "Expect \",\" to end SUM condition"},
      {"SUM(c,COM, SUM(c,COM, x(c)));", "Index c is already active"},
      {"SUM(c,GOODS, 1);", "Unknown set: GOODS"},
      {"(all,c,COM) c + 1;",
       "Index c can only occur inside an argument of a coefficient/variable or inside a condition"},
      {"\"food\" + 1;",
       "Element \"food\" can only occur inside an argument of a coefficient/variable or inside a "
       "condition"},
      {"1 + MAPD(\"usa\");",
       "Set mapping MAPD can only occur inside an argument of a coefficient/variable or inside a "
       "condition"},
      {"SUM(r,REG: \"usa\" = \"eu\", 1);",
       "Expression string \"usa = eu\" contains two elements.\r\nThis is not allowed."},
      {"SUM(r,REG: r > 1, 1);",
       "Expecting an element, index or set mapping to complete index-expression comparison after "
       ">\r\n but found 1"},
      {"SUM(r,REG: r + 1, 1);", "Expect comparison operator as part of index-expression comparison"},
      {"SUM(c,COM, SUM(r,REG: c = r, 1));",
       "Problem with index-expression comparison \"c = r\".\r\nFirst part is in set COM while "
       "second part is in set REG\r\nHowever neither of these sets is a subset of the other one."},
      {"SUM(r,REG: r = \"beef\", 1);",
       "Problem processing index-expression comparison \"r = beef\".\r\nElement beef is not in the "
       "set REG"},
      {"z + nothere;", "Unknown coefficient/variable nothere"},
      // The states' own words, then what was expected there.
      {"z +;", "Unexpected token \"END\" for state 21\r\nThe statement ends where a value was expected: after an "
               "operator, a comma or an opening bracket comes a value."},
      {"z z;", std::string("Unexpected token \"z\" for state 22") + kAfterValue},
      {"2e-3 * z;", std::string("Unexpected token \"e\" for state 22") + kAfterValue +
                        "\r\nA number is written without an exponent: 0.002, not 2e-3."},
      {"z * );", std::string("Unexpected operator \")\" for state 21") + kValueWanted},
      {"z * ;", "Unexpected token \"END\" for state 21\r\nThe statement ends where a value was expected: after an "
                "operator, a comma or an opening bracket comes a value."},
      {"z);", "No matching preceding bracket to match )"},
      {"(z;", "Brackets in pair do not match"},
      {"sv(\"food\");",
       "Sorry, the variable sv has been substituted out so its values are not available here"},
      {"(all,c,COM) x(c) + y(c);", "y: Expected 2 arguments but found 1"},
      {"y(\"food\",\"usa\",\"eu\");", "y: Expected 2 arguments but found 3"},
      {"y + 1;", "y: Expected 2 arguments but found 0"},
      {"x(\"beef\");", "x: Element beef is not in the set COM"},
      {"x(c);", "x: Index c is not active"},
      {"x(c d);", "x: Index c is not active"},
      {"x(+);", "x: Expected element, index or set mapping"},
      {"x(\"food\" \"mfg\");", "x: Expected , or ) to end argument"},
      {"x(\"food\";", "x: Arguments not finished"},
      {"(all,r,REG) x(r);",
       "x: Problem with argument number 1.\r\nExpect argument to be in set COM (or a subset) but "
       "index r ranges over set REG"},
      {"(all,r,REG) x(MAPD(r));",
       "x: Problem with argument number 1.\r\nExpect argument to be in set COM (or a subset) but "
       "values of set mapping MAPD are in set REG"},
      {"(all,c,COM) y(c, MAPR(c));",
       "y: Problem with argument number 2.\r\nExpect argument to be in set REG (or a subset) but "
       "values of set mapping MAPR are in set COM"},
      {"(all,c,COM) x(MAPR(c));",
       "x: Problem with argument number 1.\r\nExpect argument of MAPR to be in set REG (or a "
       "subset) but index c ranges over set COM"},
      {"(all,c,COM) x(c+1);",
       "x: Offset \"+1\" is not allowed since values are in set \r\nCOM which is not an "
       "intertemporal set.\r\n[Offset is associated with index c.]"},
      {"(all,t,TIME) K(t+x);", "K: Expected integer as index offset value after +"},
      {"$POS(\"usa\");", "Expect set name after $POS(\"usa\""},
      {"$POS + 1;", "Expect ( after $POS"},
      {"MAPD(\"usa\") + 1;",
       "MAPD: Offset \"+1\" is not allowed since values are in set \r\nREG which is not an "
       "intertemporal set.\r\n[Offset is associated with set mapping MAPD.]"},
      {"$POS(\"usa\", GOODS);", "Unknown set: GOODS"},
      {"$POS(\"usa\", COM);", "Processing $POS. Element usa is not in the set COM"},
      {"$POS(\"usa\", \"eu\");", "Expected set name as second argument of $POS"},
      {"(all,c,COM) $POS(c, REG);",
       "Problem with argument number 1.\r\nExpect argument to be in set REG (or a subset) but "
       "index c ranges over set COM"},
      {"RAS_MATRIX(z);", "Expected 7 arguments for function RAS_MATRIX but found 1 arguments"},
      {"(all,c,COM) (all,c,REG) 1;", "Index c is already active"},
      {"(all,c,COM x(c);", "Expect ) or : after Set part or All"},
      {"(choose,c,COM \"food\") x(c);", "Expect = after Set Name in (CHOOSE,index,set=<element>)"},
      {"(choose,c,COM=\"beef\") x(c);", "Element beef is not in the set COM"},
      {"(choose,c,COM=\"food\" x(c);",
       "Expect ) after element name in (CHOOSE,index,set=<element>)"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(r.Parse(c.text)) << c.text;
    EXPECT_EQ(r.eng.ParseErrorText, c.expect) << c.text;
    // Kind "u" marks a mistake in the user's statement and puts "User Error" at the head of the
    // box. Limits and faulty hand-overs get "i" and the heading "Internal Error".
    EXPECT_EQ(r.eng.ParseErrorKind, "u") << c.text;
  }
  // Each failure showed its box.
  EXPECT_EQ(r.log.Last(), "User Error during Parse2 : Expect ) after element name in "
                         "(CHOOSE,index,set=<element>)");
}

// Checks what a reference records about each argument once it is parsed. The small set is the one
// the index or mapping ranges over and the big set is the one the argument is declared over. Both
// are needed because an index over a subset must be turned into a position in the larger set.
TEST(AnParse, ReferencesRecordSetsMappingsAndOffsets) {
  AnRun r;
  ASSERT_TRUE(r.Parse("(all,d,DEV) y(\"food\",d);"));
  // Token 1 is the ALL, so y is token 2, and its arguments also count from 1. The index d ranges
  // over DEV, set 3, while the argument belongs to REG, set 2. The size kept is REG's 3, not DEV's
  // 2, since positions are worked out in the larger set.
  const auto& a = r.eng.Pass2Tokens[2].CVArgs[2];
  EXPECT_EQ(a.ArgType, 'i');
  EXPECT_EQ(a.SmallSetNo[0], 3);
  EXPECT_EQ(a.BigSetNo[0], 2);
  EXPECT_EQ(a.ArgSetSize, 3);
  // "food" is an element argument, so its IENumber is its position in COM, which is 1, and not a
  // loop number.
  EXPECT_EQ(r.eng.Pass2Tokens[2].CVArgs[1].IENumber, 1);
  EXPECT_EQ(r.eng.Pass2Tokens[2].CVArgs[1].ArgType, 'e');

  ASSERT_TRUE(r.Parse("(all,d,DEV) x(MAPR(MAPD(d)));"));
  // Nested mappings are listed from the outside in: MAPR is 1 and MAPD is 2. They are applied the
  // other way round, as MAPD takes d from DEV to REG and MAPR then takes that to COM.
  const auto& m = r.eng.Pass2Tokens[2].CVArgs[1];
  EXPECT_EQ(m.NumMappings, 2);
  EXPECT_EQ(m.Mappings[1].MapName, "MAPR");
  EXPECT_EQ(m.Mappings[2].MapName, "MAPD");

  // Only the parse is asked for. At the first element of TIME the index t-1 points before the set,
  // and that is not refused at this stage.
  ASSERT_TRUE(r.Parse("(all,t,TIME) K(t-1) + KF(NEXT(t)+1);"));
  EXPECT_EQ(r.Parse("(all,f,FWD) K(f);"), true);
  // Intertemporal sets are recorded with their number negated. FWD is set 5 and TIME is set 4, so
  // an index over FWD used in an argument over TIME gives -5 and -4.
  EXPECT_EQ(r.eng.Pass2Tokens[2].CVArgs[1].SmallSetNo[0], -5);
  EXPECT_EQ(r.eng.Pass2Tokens[2].CVArgs[1].BigSetNo[0], -4);
  ASSERT_TRUE(r.Parse("(all,f,FWD) KF(f+1);"));
  EXPECT_EQ(r.eng.Pass2Tokens[2].CVArgs[1].IndexOffset, 1);
  ASSERT_TRUE(r.Parse("(all,f,FWD) K(NEXT(f)-2);"));
  // An offset behind a mapping is kept with that mapping, whereas f+1 above puts it in the
  // argument's own IndexOffset. NEXT(f)-2 therefore moves the result of NEXT, not f.
  EXPECT_EQ(r.eng.Pass2Tokens[2].CVArgs[1].Mappings[1].MapOffset, -2);

  // $POS: of an index in its set, of an element in a named set.
  ASSERT_TRUE(r.Parse("(all,d,DEV) $POS(d, REG);"));
  const auto& p = r.eng.Pass2Tokens[2].CVArgs[1];
  EXPECT_EQ(p.SmallSetNo[0], 3);
  EXPECT_EQ(p.BigSetNo[0], 2);
  EXPECT_EQ(p.ArgSetSize, 3);
  ASSERT_TRUE(r.Parse("$POS(\"row\", REG);"));
  // With an element as first argument, $POS is settled during the parse: "row" is the third
  // element of REG.
  EXPECT_EQ(r.eng.Pass2Tokens[1].CVArgs[1].IENumber, 3);

  // An index of a subset compared with an element of the superset compares
  // positions in the superset.
  ASSERT_TRUE(r.Parse("SUM(d,DEV, SUM(r,REG: d = r, 1));"));
  // The two SUMs and the BCOND come first, so the left side of the comparison is token 4. The bare
  // index d has become a $POS reference. Since DEV is a subset of REG, d is measured in REG and
  // the two sides can be compared as numbers.
  const auto& cmp = r.eng.Pass2Tokens[4];
  EXPECT_EQ(cmp.CVName, "$POS");
  EXPECT_EQ(cmp.CVArgs[1].SmallSetNo[0], 3);
  EXPECT_EQ(cmp.CVArgs[1].BigSetNo[0], 2);
  EXPECT_EQ(cmp.CVArgs[1].ArgSetSize, 3);

  // A mapping compared inside a condition becomes the outermost level.
  ASSERT_TRUE(r.Parse("SUM(d,DEV: MAPR(MAPD(d)) = \"food\", 1);"));
  const auto& mm = r.eng.Pass2Tokens[3].CVArgs[1];
  EXPECT_EQ(r.eng.Pass2Tokens[3].CVName, "$POS");
  ASSERT_EQ(mm.NumMappings, 2);
  EXPECT_EQ(mm.Mappings[1].MapName, "MAPR");
  EXPECT_EQ(mm.Mappings[2].MapName, "MAPD");
}

// NOT ranks below the comparison, so it comes after GT in the postfix and negates x(c) > 2 as a
// whole rather than x(c).
TEST(AnParse, NotIsAPrefixOperatorUnlessTheModelNamesIt) {
  AnRun r;
  ASSERT_TRUE(r.Parse("SUM(c,COM: NOT x(c) > 2, 1);"));
  EXPECT_EQ(Postfix(r.eng), "SUM BCOND x 2 GT NOT ECOND 1 ESUM");
}

// Walks a new coefficient through its life: declaration, formula, write and the statement that
// ends it. The steps build on one another, because whether FORMULA and WRITE are accepted depends
// on flags and counts left by the earlier ones.
TEST(AnParse, CoefficientFormulaWrite) {
  AnRun r;
  ASSERT_TRUE(r.Parse("coefficient (all,c,COM)(all,r,REG) NEWC(r,c);"));
  EXPECT_TRUE(r.eng.CoeffStatement);
  EXPECT_EQ(r.eng.NewCoeffName, "NEWC");
  EXPECT_EQ(r.eng.NewCoeffDims.NumArgs, 2);
  // The quantifiers name COM first but NEWC(r,c) puts r first. Dimensions follow the argument
  // order, so dimension 1 is REG, set 2, and ActiveAlls is put in that same order.
  EXPECT_EQ(r.eng.NewCoeffDims.SetNo[1], 2);
  EXPECT_EQ(r.eng.ActiveAlls[1].SetName, "REG");
  EXPECT_EQ(r.eng.ActiveAlls[2].SetSize, 2);
  r.eng.NewCoeffDeclared = true;  // the statement driver's steps
  r.MakeResultsHeader();

  // Refused because NewCoeffFormulaCount is still 0. The same statement passes further down, once
  // the count has been set to 1.
  EXPECT_FALSE(r.Parse("write ;"));
  EXPECT_EQ(r.eng.ParseErrorText,
            "Cannot write new coefficient NEWC since have not given it any values yet");
  EXPECT_FALSE(r.Parse("formula (all,r,REG)(all,c,COM) OTHER(r,c) = 1;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expecting new coefficient NEWC on the LHS");
  EXPECT_FALSE(r.Parse("formula (all,r,REG)(all,c,COM) NEWC(r) = 1;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expected 2 arguments on LHS but found 1");
  EXPECT_FALSE(r.Parse("formula (all,r,REG)(all,c,COM) NEWC(r,c,c) = 1;"));
  EXPECT_EQ(r.eng.ParseErrorText,
            "New coefficient NEWC has 2 arguments but found more than this on LHS");
  // The coefficient's first argument is declared over REG, and c ranges over COM, which is no
  // subset of it. A subset such as DEV is accepted in the formula below.
  EXPECT_FALSE(r.Parse("formula (all,c,COM)(all,d,COM) NEWC(c,d) = 1;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Index in argument number 1 of LHS is not ranging over a subset of REG");
  EXPECT_FALSE(r.Parse("formula (all,r,REG)(all,c,COM) NEWC(r,c) 1;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expect = after LHS");

  ASSERT_TRUE(r.Parse("formula (all,d,DEV) NEWC(d,\"mfg\") = V(\"mfg\",d) + 1;"));
  EXPECT_TRUE(r.eng.ExpectNewCoeff);
  EXPECT_TRUE(r.eng.ArithStatement);
  EXPECT_EQ(r.eng.LhsArgs[1].SmallSetNo[0], 3);
  std::vector<float> out;
  // The 0.0f is the value that shows wherever the formula does not reach. V("mfg","usa") is 20 and
  // V("mfg","eu") is 40, so adding 1 gives 21 and 41. The first argument, REG, runs fastest, which
  // puts the three mfg values in places 4 to 6.
  ASSERT_TRUE(r.Eval(out, 0.0f)) << r.eng.ParseErrorText;
  // NEWC(REG,COM): usa and eu of mfg set, row untouched.
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 21, 41, 0}));
  r.eng.NewCoeffFormulaCount = 1;
  ASSERT_TRUE(r.Parse("write ;"));
  EXPECT_TRUE(r.eng.WriteNewCoeff);

  // These refused declarations must not displace NEWC, since the box checked further down still
  // has to name it.
  EXPECT_FALSE(r.Parse("coefficient (all,c,COM: x(c) > 0) N2(c);"));
  EXPECT_EQ(r.eng.ParseErrorText, "Conditions not allowed in quantifiers defining a coefficient");
  EXPECT_FALSE(r.Parse("coefficient (all,c,COM)(all,d,COM) N3(c,c);"));
  EXPECT_EQ(r.eng.ParseErrorText, "Repeated index c");
  EXPECT_FALSE(r.Parse("coefficient (all,c,COM) x(c);"));
  EXPECT_EQ(r.eng.ParseErrorText, "Coefficient/variable x already exists in the model");
  EXPECT_FALSE(r.Parse("coefficient (all,c,COM) N4;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expected 1 arguments but found 0");

  // Any other statement ends the declaration with a box.
  r.log.msgs.clear();
  ASSERT_TRUE(r.Parse("z + 1;"));
  EXPECT_FALSE(r.eng.NewCoeffDeclared);
  // Refused statements leave boxes too, so the log was emptied before the parse. The count of 1
  // then belongs to the ended declaration alone.
  ASSERT_EQ(r.log.msgs.size(), 1u);
  EXPECT_EQ(r.log.Last(),
            "Declaration of coefficient \"NEWC\" can no longer be used.\r\nDid you mean to put in a "
            "\"write ;\" statement to show its values?");
  EXPECT_EQ(r.log.msgs[0].helpContext, 8047);
  // With the declaration ended, the engine no longer knows NEWC as a target and reports the order
  // of statements rather than an unknown name.
  EXPECT_FALSE(r.Parse("formula NEWC = 1;"));
  EXPECT_EQ(r.eng.ParseErrorText, "FORMULA only allowed after COEFFICIENT statement");
  EXPECT_FALSE(r.Parse("write ;"));
  EXPECT_EQ(r.eng.ParseErrorText, "WRITE only allowed after COEFFICIENT and FORMULA statements");
}

// Keywords are matched without regard to case, and blanks around the brackets do not matter. Begin
// and End exclude each other: the second parse sets one flag and must also clear the other.
TEST(AnParse, PostsimStatements) {
  AnRun r;
  ASSERT_TRUE(r.Parse("PostSim ( begin ) ;"));
  EXPECT_TRUE(r.eng.PostsimStatement);
  EXPECT_TRUE(r.eng.PostsimBegin);
  ASSERT_TRUE(r.Parse("postsim(END);"));
  EXPECT_TRUE(r.eng.PostsimEnd);
  EXPECT_FALSE(r.eng.PostsimBegin);
  struct Case {
    // In the third entry the "found END" is the parser's mark for the end of the statement, not
    // the qualifier End. It is what stands where the ")" was expected.
    std::string text, expect;
  } cases[] = {
      {"postsim begin;", "Expecting \"(\" after keyword Postsim but found begin"},
      {"postsim (middle);",
       "Expecting \"Begin\" or \"End\" as qualifier after keyword Postsim but found middle"},
      {"postsim (begin;", "Expecting \")\" to end qualifier of Postsim statement but found END"},
      {"postsim (begin) x;", "Expecting \";\" to end Postsim statement but found x"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(r.Parse(c.text)) << c.text;
    EXPECT_EQ(r.eng.ParseErrorText, c.expect);
  }
}

// Some statements are not turned into operations but handed to the driver, and done reports this
// to the caller. A lone name with arguments, such as y, goes that way. A scalar like SC or a plain
// number stays an arithmetic statement and leaves done false.
TEST(AnParse, OneWordStatementsAndHandOns) {
  AnRun r;
  bool done = false;
  ASSERT_TRUE(r.Parse("y;", &done));
  EXPECT_TRUE(done);
  // The flag alone decides which road V takes: the recorded call below carries "post" because it
  // was set. It is lowered at once so that SC is parsed normally.
  r.eng.UsePostsim = true;
  ASSERT_TRUE(r.Parse("V ;", &done));
  r.eng.UsePostsim = false;
  ASSERT_TRUE(r.Parse("SC;", &done));
  EXPECT_FALSE(done);
  EXPECT_TRUE(r.eng.ArithStatement);
  ASSERT_TRUE(r.Parse("3.5;", &done));
  EXPECT_FALSE(done);
  EXPECT_FALSE(r.Parse("nothere;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Unknown coefficient/variable: nothere");
  EXPECT_FALSE(r.Parse("sv;"));

  ASSERT_TRUE(r.Parse("xset NEW (a, b);"));
  EXPECT_TRUE(r.eng.XSetStatement);
  EXPECT_TRUE(r.eng.LastWasSetStatement);
  ASSERT_TRUE(r.Parse("XSubset NEW is subset of COM;"));
  EXPECT_TRUE(r.eng.XSubsetStatement);
  ASSERT_TRUE(r.Parse("complementarity (variable = x) C1 x(\"food\") >= 0;"));
  // LastWasSetStatement stays up from one set statement to the next and drops at the first
  // statement of another sort.
  EXPECT_FALSE(r.eng.LastWasSetStatement);

  // With this flag set, indexes that have no quantifier are collected rather than refused as not
  // active. The recorded "c:1 r:2" gives each index with the number of its set, and c is listed
  // once although it occurs in both references.
  r.eng.InferQuantifiersHere = true;
  ASSERT_TRUE(r.Parse("x(c) + y(c,r);", &done));
  EXPECT_TRUE(done);
  r.eng.InferQuantifiersHere = false;
  // The calls must come in statement order. SC, 3.5 and the two refused names leave no entry, so a
  // stray hand-over would show up here.
  EXPECT_EQ(r.drv.calls,
            (std::vector<std::string>{"EvaluateCoeffVar y", "EvaluateCoeffVar V post",
                                      "ProcessXSet", "ProcessXSubset", "ProcessComplementarity",
                                      "AddExtraAlls c:1 r:2"}));

  r.eng.InferQuantifiersHere = true;
  // Builds one sum with 21 different indexes, i1 to i21, none of them quantified. Repeating one
  // index would not reach the limit, as each name is collected once.
  std::string many = "x(i1)";
  for (int i = 2; i <= 21; ++i) many += "+x(i" + std::to_string(i) + ")";
  EXPECT_FALSE(r.Parse(many + ";"));
  EXPECT_EQ(r.eng.ParseErrorText, "x: MaxExtraAlls is too small");
  EXPECT_EQ(r.eng.ParseErrorKind, "i");
}

// Editor statements: the kind code, the "=" and the selection.
struct EditorRun : AnRun {
  // Parses text as if it came from the editor with sel marked in it. The text must contain sel at
  // least as often as occurrence asks, because the result of the search is turned into positions
  // without a check.
  bool Hand(const std::string& info, const std::string& text, const std::string& sel,
            std::int32_t occurrence = 1) {
    eng.FromQuillet = true;
    eng.StatementInfo = info;
    std::size_t at = std::string::npos;
    // The first round searches from the start and each further round one character behind the last
    // hit, so occurrence 2 finds the second place where sel stands.
    for (std::int32_t k = 0; k < occurrence; ++k) at = text.find(sel, at == std::string::npos ? 0 : at + 1);
    eng.SelStartPos = static_cast<std::int32_t>(at) + 1;
    // Positions count from 1 and the end is included. A selection of 3 characters found at offset
    // 10 runs from 11 to 13.
    eng.SelEndPos = static_cast<std::int32_t>(at + sel.size());
    const bool ok = Parse(text);
    // Lowered again so that a plain Parse on the same object is not taken for an editor statement.
    eng.FromQuillet = false;
    return ok;
  }
  // Joins the tokens between the two selection marks with single blanks. The marks are token
  // numbers worked out by the parse, so the result shows how character positions were carried over
  // to tokens.
  std::string Selected() const {
    std::string s;
    for (std::int32_t t = eng.SelStartPass2TokenNo; t <= eng.SelEndPass2TokenNo; ++t)
      s += (s.empty() ? "" : " ") + eng.Pass2TokenToStr(eng.Pass2Tokens[static_cast<std::size_t>(t)]);
    return s;
  }
};

// Follows the kind codes that come with an editor statement. The code decides what may stand
// before the expression, such as an equation name, a qualifier in brackets or "& Equation", and
// the selection is then located among the tokens.
TEST(AnParse, EditorStatements) {
  EditorRun r;
  ASSERT_TRUE(r.Hand("eq", "Equation E_x (all,c,COM) x(c) = y(c,\"usa\") + z - SC;", "y(c,\"usa\")"))
      << r.eng.ParseErrorText;
  EXPECT_EQ(r.Selected(), "y(c,\"usa\")");
  ASSERT_TRUE(r.Hand("eq", "Equation E_x (all,c,COM) x(c) = y(c,\"usa\") + z - SC;", "z - SC"));
  EXPECT_EQ(r.Selected(), "z - SC");

  ASSERT_TRUE(r.Hand("eq", "Equation (levels) E_x (all,c,COM) x(c) = 1;", "1"));
  ASSERT_TRUE(r.Hand("eq", "Equation E_y (all,r,REG: r = \"usa\") x(\"food\") = z;", "z"));
  // The name must come straight after the keyword or its qualifier, so quantifiers placed before
  // it are refused even though the rest is well formed.
  EXPECT_FALSE(r.Hand("eq", "Equation (all,c,COM) E_x x(c) = 1;", "1"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expecting equation name");
  EXPECT_FALSE(r.Hand("eq", "Equation E x(\"food\") = z = SC;", "SC"));
  EXPECT_EQ(r.eng.ParseErrorText, "Only one \"=\" allowed in an equation");
  EXPECT_FALSE(r.Hand("eq", "Equation (levels) 3 x(\"food\") = z;", "z"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expect equation name");

  ASSERT_TRUE(r.Hand("fm&", "Formula & Equation E_f (all,c,COM) x(c) = P(c);", "P(c)"));
  EXPECT_FALSE(r.Hand("fm&", "Formula & Other E_f (all,c,COM) x(c) = P(c);", "P(c)"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expect EQUATION after &");
  // The same fault would be a user error in typed text, but here the kind code "fm&" had announced
  // an equation, so it counts as internal.
  EXPECT_EQ(r.eng.ParseErrorKind, "i");
  EXPECT_EQ(r.log.Last(), "Internal Error during Parse2 : Expect EQUATION after &");

  ASSERT_TRUE(r.Hand("fm", "Formula (all,c,COM) P(c) = SUM(r,REG: V(c,r) > 0, SUM(d,DEV, y(c,d)));",
                     "y(c,d)"));
  kx::TSumsToAllsOut q;
  // A selection inside nested SUMs uses indexes that no quantifier supplies. SumsToAlls turns the
  // enclosing SUMs into ALL quantifiers from the outside in, here r then d, and carries the first
  // SUM's condition along. The index c is not listed, as the formula already quantifies it.
  r.eng.SumsToAlls(q);
  EXPECT_EQ(q.IndexNames, (std::vector<std::string>{"r", "d"}));
  EXPECT_EQ(q.QuantText, "(All,r,REG : V(c,r) > 0) (All,d,DEV) ");
  EXPECT_TRUE(q.CondKept);
  // A selection inside the condition drops it.
  ASSERT_TRUE(r.Hand("fm", "Formula (all,c,COM) P(c) = SUM(r,REG: V(c,r) > 0, 1);", "V(c,r)"));
  kx::TSumsToAllsOut q2;
  r.eng.SumsToAlls(q2);
  EXPECT_EQ(q2.QuantText, "(All,r,REG) ");

  ASSERT_TRUE(r.Hand("rd", "Read (all,c,COM) P(c) from file IN;", "P(c)"));
  EXPECT_TRUE(r.eng.CSInvolved);
  // The last token is P itself: the file part of a READ is not made into tokens.
  EXPECT_EQ(r.eng.Pass2Tokens[r.eng.NumPass2Tokens].CVName, "P");

  EXPECT_FALSE(r.Hand("zz", "Formula P(\"food\") = 1;", "1"));
  EXPECT_EQ(r.eng.ParseErrorText, "At present, only evaluate inside fm/eq/rd/wr/ds/ud from Quillet");
  r.eng.ShowUpdValues = true;
  EXPECT_FALSE(r.Hand("fm", "Formula P(\"food\") = 1;", "1"));
  EXPECT_EQ(r.eng.ParseErrorText, "Expect update when ShowUpdValues is true");
  r.eng.ShowUpdValues = false;
  EXPECT_FALSE(r.Hand("fm", "Formula P(\"food\") = nothere;", "nothere"));
  // The marked text is the pair of blanks at the front of the statement. It covers no token, so
  // there is nothing to evaluate.
  EXPECT_FALSE(r.Hand("fm", "   Formula (all,c,COM) P(c) = 1;", "  "));
  EXPECT_EQ(r.eng.ParseErrorText, "Nothing which can be evaluated has been selected");
}

// A set mapping can be marked by itself although it lies inside an argument. The flags tell
// whether the selection lies within a mapping, starts at one and reaches its closing bracket,
// which a caller needs to know to tell a whole mapping from a part.
TEST(AnParse, EditorSelectionOfASetMapping) {
  EditorRun r;
  const std::string f = "Formula (all,d,DEV) P(\"food\") = x(MAPR(MAPD(d)));";
  ASSERT_TRUE(r.Hand("fm", f, "MAPD"));
  EXPECT_TRUE(r.eng.SelMapFound);
  EXPECT_TRUE(r.eng.SelMapWithin);
  EXPECT_EQ(r.eng.SelMapCVNumber, 8);
  // Depth counts from the outermost mapping, so MAPD inside MAPR is at depth 2.
  EXPECT_EQ(r.eng.SelMapDepth, 2);
  EXPECT_EQ(r.eng.SelMapArgNo, 1);
  ASSERT_TRUE(r.Hand("fm", f, "MAPR(MAPD(d))"));
  EXPECT_TRUE(r.eng.SelMapStartsWithin);
  EXPECT_EQ(r.eng.SelMapCVNumber, 13);
  EXPECT_TRUE(r.eng.SelMapEndsAtClose);
  ASSERT_TRUE(r.Hand("fm", f, "MAPR(MAPD(d)"));
  EXPECT_TRUE(r.eng.SelMapStartsWithin);
  // This selection is one character shorter than the one before. It ends with MAPD's bracket, so
  // the mapping it began with, MAPR, is still open.
  EXPECT_FALSE(r.eng.SelMapEndsAtClose);
  ASSERT_TRUE(r.Hand("fm", f, "x("));
  EXPECT_FALSE(r.eng.SelMapFound);
}

TEST(AnParse, WholeEquationDecompositionReversesSignsOutsideBrackets) {
  EditorRun r;
  r.eng.DecomposingEq = true;
  r.eng.DecPart = 'w';
  ASSERT_TRUE(r.Hand("eq", "Equation E x(\"food\") = z + SC - (z - SC) + P(\"mfg\");", "z"));
  // Collects the signs in token order and adds "0" to those without a position in the text. The
  // right side z + SC - (z - SC) + P is moved over, which makes it - z - SC + (z - SC) - P. A sign
  // that was turned no longer matches its character, hence the 0, while the one inside the bracket
  // keeps both.
  std::string signs;
  for (std::int32_t t = 1; t <= r.eng.NumPass2Tokens; ++t) {
    const auto& p = r.eng.Pass2Tokens[static_cast<std::size_t>(t)];
    if (p.TokenType == "op" && (p.Op == "+" || p.Op == "-"))
      signs += p.Op + (p.StartPos == 0 ? "0 " : " ");
  }
  // The pushed "-" for "=", then + - + reversed; the bracket keeps its "-".
  EXPECT_EQ(signs, "-0 -0 +0 - -0 ");
  EXPECT_EQ(r.eng.DecStartPass2TokenNo, 1);
  EXPECT_EQ(r.eng.DecEndPass2TokenNo, r.eng.NumPass2Tokens);
  r.eng.DecomposingEq = false;
}

TEST(AnParse, BatchModeEndsThroughTheHost) {
  AnRun r;
  r.eng.BatchMode = true;
  EXPECT_FALSE(r.Parse("z z;"));
  // In batch mode nobody could answer a box, so the whole message goes to the driver's FatalError
  // and the log stays empty.
  EXPECT_TRUE(r.log.msgs.empty());
  ASSERT_EQ(r.drv.calls.size(), 1u);
  EXPECT_EQ(r.drv.calls[0], std::string("FatalError User Error during Parse2 : Unexpected token \"z\" for state 22") +
                                kAfterValue);
}

// Under these two flags an array reference used in an expression is refused, while the lone scalar
// SC is accepted as a selection.
TEST(AnParse, RasMatrixSelections) {
  AnRun r;
  r.eng.HandedOver = true;
  r.eng.RasMatrixSeen = true;
  EXPECT_FALSE(r.Parse("V(\"food\",\"usa\") + 1;"));
  EXPECT_EQ(r.eng.ParseErrorText, "Invalid selection from RAS_MATRIX");
  // Guards the next line: size() is unsigned, so subtracting 2 from a shorter log would wrap round
  // to a huge index.
  ASSERT_GE(r.log.msgs.size(), 2u);
  EXPECT_EQ(r.log.msgs[r.log.msgs.size() - 2].helpContext, 8148);
  ASSERT_TRUE(r.Parse("SC;"));
  EXPECT_TRUE(r.eng.RasSelectionAccepted);
  // A reference left short under RAS_MATRIX is refused when compiled.
  ASSERT_TRUE(r.Parse("y(\"food\") + 1;"));
  std::vector<float> out;
  EXPECT_FALSE(r.Eval(out));
  EXPECT_EQ(r.eng.ParseErrorText, "CVArgs1.IENumber should not be zero.");
  EXPECT_EQ(r.log.Last(), "Internal Error during Arithmetic Parse : CVArgs1.IENumber should not be zero.");
}

}  // namespace

namespace {

// Each limit is driven just past its end and must be reported as an internal error, not written
// beyond. The texts are built by loops so that the counts can be read off the numbers.
TEST(AnParse, LimitsAreRefusedBeforeTheyAreExceeded) {
  kxtest::AnRun r;
  std::string sum = "z";
  for (int i = 0; i < 500; ++i) sum += "+z";  // 1001 pass-2 tokens
  EXPECT_FALSE(r.Parse(sum + ";"));
  EXPECT_EQ(r.eng.ParseErrorText, "z: Too many pass-2 tokens: this statement needs more than 1000");
  EXPECT_EQ(r.eng.ParseErrorKind, "i");
  // Cutting the last "+z" removes two tokens, which leaves 500 values and 499 signs, 999 in all
  // and below the limit of 1000.
  EXPECT_TRUE(r.Parse(sum.substr(0, sum.size() - 2) + ";"));

  // Open brackets wait on the operator stack until they are closed, so 501 of them fill it before
  // the first value is read.
  std::string open(501, '(');
  EXPECT_FALSE(r.Parse(open + "z" + std::string(501, ')') + ";"));
  EXPECT_EQ(r.eng.ParseErrorText, "MaxOpStack too small");

  // After an error the next statement starts afresh.
  ASSERT_TRUE(r.Parse("(z + 1) * 2;"));
  // A complete statement leaves exactly one value and no waiting operator. Leftovers from the 501
  // brackets would show here. With z being 4 the result is (4 + 1) * 2 = 10.
  EXPECT_EQ(r.eng.TopValueStack, 1);
  EXPECT_EQ(r.eng.TopOpStack, 0);
  std::vector<float> out;
  ASSERT_TRUE(r.Eval(out));
  EXPECT_EQ(out, (std::vector<float>{10}));

  // More code words than the program holds.
  std::string longSum = "z";
  // 170 values and 169 signs are only 339 tokens, so the parse accepts them. The code built from
  // them is longer than its own limit, and therefore the refusal comes from Eval.
  for (int i = 0; i < 169; ++i) longSum += "+z";
  ASSERT_TRUE(r.Parse(longSum + ";"));
  EXPECT_FALSE(r.Eval(out));
  EXPECT_EQ(r.eng.ParseErrorText, "Arithmetic program too long: more than 500 code words");
  EXPECT_EQ(r.log.Last(),
            "Internal Error during Arithmetic Parse : Arithmetic program too long: more than 500 "
            "code words");
}

}  // namespace

}  // namespace KX_TEST_FILE
