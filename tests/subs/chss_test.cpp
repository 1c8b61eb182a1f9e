/*
 * Drives the menu and command dialogues that choose variables and components, feeding typed
 * answers as text and checking the counts, component lists, status and output that come back. The
 * fixture builds one small model and a class of eligible components; Choose hands a script to
 * CHSS, which fills ch_ and nchtot_, and Shows and CountOf search the output lines. Other tests
 * call CHSSL4, which settles the kind of solution before the class questions, or the lower steps
 * CLAS, CLCMPA and CHAI1V directly. In a selection, ptr holds a count per variable, while list
 * names components just for variables chosen in part.
 */
#include "subs/chss.h"

#include "subs/chai1v.h"
#include "subs/chssl.h"
#include "subs/zkrcon.h"
#include "zktest.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::test;

namespace {

// A small model: x(REG,COM) 6 components, y(REG) 3, z and w1 macros, q(COM) 2.
// R2 is a subset of REG holding REG's elements 3 and 1; R3 a subset of R2
// holding R2's second element.
class ChssTest : public ZkFixture {
 protected:
  // The model is held in flattened arrays whose positions count from 1. REG is set 2, with size 3
  // and eladr 3, so its names are r1, r2 and r3. vcstn runs through the arguments of the variables
  // in turn, vcnind saying how many each takes: x uses 2 and 1 (REG, COM), y uses 2, z and w1 use
  // none, q uses 1.
  void SetUp() override {
    ZkFixture::SetUp();
    ZKSFPR(true);
    args_ = ZkSolArgs{};
    // Some tests call SetUp again inside a loop, so v_ must start from a fresh object; otherwise
    // the push_back below would add the five names a second time.
    v_ = ZkChoiceVars{};
    args_.argInf = args_.subInf = true;
    args_.numst = 4;
    args_.setnam = {P("COM"), P("REG"), P("R2"), P("R3")};
    args_.setsiz = {2, 3, 2, 1};
    args_.settyp = "nnnn";
    args_.elnam = {P("food"), P("mfg"), P("r1"), P("r2"), P("r3"), P("r3"), P("r1"), P("r1")};
    args_.eladr = {1, 3, 6, 8};
    args_.vcnind = {2, 1, 0, 0, 1};
    args_.vcstn = {2, 1, 2, 1};
    args_.numss = 2;
    // ssmsv says where each subset's entries start in ssmpv: R2 takes 3 and 1, R3 takes 2. That 2
    // counts within R2, not REG, so R3's element is R2's second, r1, which is position 1 of REG.
    args_.sslsv = {3, 4};
    args_.ssbsv = {2, 3};
    args_.ssiov = {0, 0};
    args_.ssmsv = {1, 3};
    args_.ssmpv = {3, 1, 2};
    v_.nvar = 5;
    for (const char* n : {"x", "y", "z", "w1", "q"}) v_.varnam.push_back(ZkPad(n, 15));
    v_.varncp = {6, 3, 1, 1, 2};
    v_.mmaxli = 100;
    v_.llinew = 80;
    // v_ points at the fixture's own args_, so a test that edits args_ later still changes what
    // the dialogues see.
    v_.args = &args_;
    v_.dvord.assign(10, 0);
    v_.mxdvor = 10;
    // The class has 6+2+1+0+2 = 11 components. x, z and q belong to it whole and w1 not at all, so
    // the list needs entries for y alone: its components 1 and 3, giving nl = 2.
    cum_.ptr = {6, 2, 1, 0, 2};
    cum_.nl = 2;
    cum_.list = {1, 3};
    // The exogenous class is z and w1, one component each. Both are macros, so choosing macros and
    // choosing all give the same exogenous selection.
    exo_.ptr = {0, 0, 1, 1, 0};
    ch_.ptr.assign(5, 0);
    ch_.list.assign(100, 0);
    clsflg_.assign(20, ' ');
    chflg_.assign(20, ' ');
  }
  static std::string P(const char* s) { return ZkPad(s, 12); }
  bool Shows(const std::string& text) const {
    for (auto& l : Handed())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Counts matching lines, not matches, so a text that occurs twice in one line adds 1. It is used
  // to prove that a message was not repeated.
  int CountOf(const std::string& text) const {
    int n = 0;
    for (auto& l : Handed())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  void Batch() { ZKSREC(false); }
  // Runs the class menu on the cumulative class.
  std::string Choose(const std::string& input, const std::string& letters = "am1fswL") {
    Input(input);
    std::string st;
    // A count cannot be -1, so a total that CHSS left unset would show up in the comparison with
    // the sum of the ptr counts.
    nchtot_ = -1;
    CHSS(v_, "cumulatively-retained endogenous", "kept", letters, cum_, ch_, nchtot_, clsflg_, chflg_, st);
    return st;
  }
  std::vector<int> Ptr() const { return {ch_.ptr.begin(), ch_.ptr.end()}; }
  // The array is allocated at 100 entries, and just the first nl of them belong to the result.
  std::vector<int> List() const { return {ch_.list.begin(), ch_.list.begin() + ch_.nl}; }
  ZkSolArgs args_;
  ZkChoiceVars v_;
  ZkSelection cum_, exo_, ch_;
  std::string clsflg_, chflg_;
  int nchtot_ = 0;
};

// One dialogue and its expected outcome. ptr and list are compared together, and an empty ptr
// skips both checks, so a script that expects nothing chosen would have to spell out its zeros.
struct Script {
  const char* name;
  const char* input;
  std::vector<int> ptr;
  std::vector<int> list;
  const char* shown;  // a message the dialogue must show ("" none)
};

TEST_F(ChssTest, ClassMenuScripts) {
  // Each input holds the menu letter first and then the answers in the order asked. In "some", s
  // opens the menu choice, "s, 2, 2-3" takes components 2 and 3 of x, "w, a" looks at y and then
  // takes its class members 1 and 3, and two n answers pass over z and q. The list is therefore
  // 2,3,1,3. In "few repeated name", X repeats x whatever the case, which drops the whole request,
  // x included, so the following 1 and z leave z alone.
  const Script scripts[] = {
      {"all", "a\n", {6, 2, 1, 0, 2}, {1, 3}, " Total number (of components) chosen to"},
      {"all upper case", "A\n", {6, 2, 1, 0, 2}, {1, 3}, ""},
      {"macros", "m\n", {0, 0, 1, 0, 0}, {}, ""},
      {"one", "1\ny\n", {0, 2, 0, 0, 0}, {1, 3}, " Enter the NAME of the vector to be kept."},
      {"few", "f\n3\nx\nz\nq\n", {6, 0, 1, 0, 2}, {}, " Enter the NAME of the next vector to be kept."},
      {"few refused name then again", "f\n2\nx\nnope\nf\n2\nx\nq\n", {6, 0, 0, 0, 2}, {},
       " 'nope' is not one of the variables."},
      {"few repeated name", "f\n2\nx\nX\n1\nz\n", {0, 0, 1, 0, 0}, {},
       "   This is a repetition since vector 'x' has"},
      {"variable with nothing in the class", "1\nw1\n1\nz\n", {0, 0, 1, 0, 0}, {},
       " No components of 'w1' are cumulatively-retained endogenous."},
      {"some", "s\ns\n2\n2-3\nw\na\nn\nn\n", {2, 2, 0, 0, 0}, {2, 3, 1, 3},
       " Just 2 of the 3 components of variable 'y' are"},
      {"some out of class then again", "s\na\ns\n1\n2\ns\n1\n3\nn\nn\n", {6, 1, 0, 0, 0}, {3},
       " Component number 2 of variable 'y' is not cumulatively-retained endogenous"},
      {"which then all", "w\na\n", {6, 2, 1, 0, 2}, {1, 3}, " Just 2 of the 3 components of 'y' -- namely components:"},
      {"lists default", "\na x(REG,\"mfg\") z\nf\n", {3, 0, 1, 0, 0}, {4, 5, 6},
       " (The following components of 'x' have been chosen to be kept :"},
      {"lists by sets", "L\na (REG)\nc\nf\n", {0, 2, 0, 0, 0}, {1, 3}, " Just 2 of the 3 components of 'y' -- namely components:"},
      {"lists subset chain", "L\na x(R3,COM)\nf\n", {2, 0, 0, 0, 0}, {1, 4}, ""},
      {"lists macro command", "L\nM\nf\n", {0, 0, 1, 0, 0}, {}, ""},
      {"lists some", "L\ns y\n1\n3\nf\n", {0, 1, 0, 0, 0}, {3}, ""},
      {"lists quit then all", "L\na z\nq\ny\na\n", {6, 2, 1, 0, 2}, {1, 3}, " Are you sure [y/n] ?"},
      {"lists nothing then again", "L\nf\na\n", {6, 2, 1, 0, 2}, {1, 3},
       "This is not a valid choice since there must be at least one."},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // Rebuilds the selections and the model for each script, because the dialogue writes into ch_
    // and one script must not start from another's choice. The framework's own SetUp and TearDown
    // still surround the loop.
    SetUp();
    ClearOut();
    std::string st = Choose(s.input);
    EXPECT_EQ(st, "") << out_.str();
    if (!s.ptr.empty()) {
      EXPECT_EQ(Ptr(), s.ptr) << out_.str();
      EXPECT_EQ(List(), s.list);
      // The total counts components of whole variables too, so it is checked against the sum of
      // ptr and not against nl. Choosing all gives 11 with a list of 2.
      int sum = 0;
      for (int p : s.ptr) sum += p;
      EXPECT_EQ(nchtot_, sum);
    }
    if (*s.shown) {
      EXPECT_TRUE(Shows(s.shown)) << out_.str();
    }
    TearDown();
  }
}

// dvord records variable numbers, counted from 1, in the order they were first chosen. "a q x"
// gives 5 then 1, and the repeated x adds no entry. The second dialogue starts the record afresh:
// all gives 1, 2, 3, 5, skipping w1, so the count is 4 and the last entry is 5.
TEST_F(ChssTest, ListOrderIsKeptWhenAsked) {
  v_.kdvord = true;
  EXPECT_EQ(Choose("L\na q x\na x\nf\n"), "");
  ASSERT_EQ(v_.ndvord, 2);
  EXPECT_EQ(v_.dvord[0], 5);
  EXPECT_EQ(v_.dvord[1], 1);
  EXPECT_EQ(Choose("a\n"), "");
  ASSERT_EQ(v_.ndvord, 4);
  EXPECT_EQ(v_.dvord[3], 5);
}

// With recovery switched off, a wrong answer sets a status and ends the dialogue, where the
// interactive mode would ask again. Quitting counts as such an answer, so no confirmation is
// requested.
TEST_F(ChssTest, BatchRefusalsEndTheRun) {
  Batch();
  EXPECT_EQ(Choose("x\n"), "E-Unexpected choice in batch");
  ClearOut();
  EXPECT_EQ(Choose("f\n1\nnope\n"), "E-Unexpected input in non-recovery mode");
  ClearOut();
  EXPECT_EQ(Choose("L\nhello\n"), "E - Error in non-recovery mode");
  EXPECT_TRUE(Shows(" This is not one of the expected commands."));
  ClearOut();
  EXPECT_EQ(Choose("L\nq\n"), "E-Unexpected input in non-recovery mode");
  EXPECT_FALSE(Shows("Are you sure"));
  // A wrong component line in batch mode is an error, however large its range.
  ClearOut();
  EXPECT_EQ(Choose("s\ns\n2\n1-100000\n"), "E - Error in non-recovery mode");
  EXPECT_TRUE(Shows(" Expected 2 integers but found 100000."));
  // Nothing chosen is asked again in batch mode as well.
  ClearOut();
  EXPECT_EQ(Choose("L\nf\na\n"), "");
  EXPECT_TRUE(Shows("This is not a valid choice since there must be at least one."));
}

// With an empty class no answer can succeed, so the dialogue must return a status both for a fixed
// letter and for a typed one. Asking again would repeat without end, as a fixed letter consumes no
// input.
TEST_F(ChssTest, EmptyClassDoesNotLoop) {
  cum_.ptr = {0, 0, 0, 0, 0};
  cum_.nl = 0;
  EXPECT_EQ(Choose("", "a"), "E-No components to choose in this class");
  ClearOut();
  EXPECT_EQ(Choose("a\n"), "E-No components to choose in this class");
}

// A one-letter answer text reads nothing, so a choice it cannot make must end
// the run instead of being offered again forever.
TEST_F(ChssTest, OneLetterChoiceThatCannotSucceedDoesNotLoop) {
  cum_.ptr = {6, 2, 0, 0, 2};  // no macro variable in the class
  EXPECT_EQ(Choose("", "m"), "E-No components to choose in this class");
  EXPECT_EQ(CountOf("None of the cumulatively-retained endogenous variables are macros."), 1);
  ClearOut();
  EXPECT_EQ(Choose("", "w"), "E-No components to choose in this class");
  // With z taken out of the class the total is 6+2+0+0+2 = 10. A count of exactly 1 shows that the
  // listing was not run again.
  EXPECT_EQ(CountOf("TOTAL NUMBER OF cumulatively-retained endogenous VARIABLES IS 10."), 1);
}

// Covers both sides of a refusal. With recovery on, answering n to the quit question stays in the
// list dialogue, so z can still be chosen. With n among the allowed letters, an empty selection is
// accepted. The batch cases must end with a status.
TEST_F(ChssTest, RecoveryAndBatchPathsOfTheDetailedDialogues) {
  struct Case {
    const char* name;
    bool batch;
    const char* input;
    const char* letters;
    const char* status;
    std::vector<int> ptr;  // checked when the status is blank
    const char* shown;
  };
  const Case cases[] = {
      {"quit not confirmed", false, "L\nq\nn\na z\nf\n", "am1fswL", "", {0, 0, 1, 0, 0}, " Are you sure [y/n] ?"},
      {"none allowed", false, "n\n", "anL", "", {0, 0, 0, 0, 0}, ""},
      {"empty list in batch", true, "L\na\n", "am1fswL", "E-Unexpected input in non-recovery mode", {},
       " No variables specified. (No change made.)"},
      {"repetition in batch", true, "f\n2\nx\nx\n", "am1fswL", "E - Error in non-recovery mode", {},
       "   This is a repetition since vector 'x' has"},
      {"no macro in batch", true, "m\n", "am1fswL", "E-Unexpected input in non-recovery mode", {},
       " Please make your choice again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // This must come after SetUp, which would put z back into the class and make the macro choice
    // succeed.
    if (std::string(c.name) == "no macro in batch") cum_.ptr = {6, 2, 0, 0, 2};
    if (c.batch) Batch();
    std::string st = Choose(c.input, c.letters);
    EXPECT_EQ(st, c.status) << out_.str();
    if (!*c.status) {
      EXPECT_EQ(Ptr(), c.ptr) << out_.str();
    }
    if (*c.shown) {
      EXPECT_TRUE(Shows(c.shown)) << out_.str();
    }
    if (std::string(c.name) == "none allowed") {
      EXPECT_FALSE(Shows("This is not a valid choice"));
    }
    TearDown();
  }
}

// The one-line menu is 66 characters long, so it fits a line width of 80 but not 40, and a width
// too small is reported as a parameter problem before any choice is made. The blank first answer
// takes the default, the list dialogue.
TEST_F(ChssTest, BriefMenuLineAndItsWidth) {
  ZKSFPR(false);
  EXPECT_EQ(Choose("\nf\na\n"), "");
  EXPECT_TRUE(Shows("  L(ists - the default) A(ll) M(acros) 1(one) F(ew) S(ome) W(hich)")) << out_.str();
  v_.llinew = 40;
  ClearOut();
  EXPECT_EQ(Choose("a\n"), "E-Parameter value problem");
  EXPECT_TRUE(Shows("LLINEW in CHSS"));
}

TEST_F(ChssTest, PromptsInOrderAndBrief) {
  EXPECT_EQ(Choose("f\n3\nx\nz\nq\n"), "");
  // Collects the prompt wording in the order shown. Three names must give first, next and last
  // once each; a missing, repeated or swapped prompt changes the vector.
  std::vector<std::string> order;
  for (auto& l : Handed())
    for (const char* w : {" first ", " next ", " last "})
      if (l.find(std::string(" Enter the NAME of the") + w) != std::string::npos) order.push_back(w);
  EXPECT_EQ(order, (std::vector<std::string>{" first ", " next ", " last "}));
  ZKSFPR(false);
  ClearOut();
  // Four answers follow s because four variables have something in the class: x takes all, and y,
  // z and q take none. A question about w1 would shift the answers and run out of input.
  EXPECT_EQ(Choose("s\nA\nn\nn\nn\n"), "");
  EXPECT_TRUE(Shows("   In each case enter A(ll)/S(ome)/N(one)/W(hich) to say which")) << out_.str();
  EXPECT_FALSE(Shows("In each case type:"));
  // Only class variables are asked: w1 has nothing in the class.
  EXPECT_FALSE(Shows("w1"));
  EXPECT_EQ(Ptr(), (std::vector<int>{6, 0, 0, 0, 0}));
}

// With contnt set, no input is supplied, so the call must settle every choice itself. It reports
// both kinds as present ('b'), changes in.itbchoice to match, and counts the whole cumulative
// class: nc = 6+2+1+0+2 = 11. The individual columns stay unchosen, so ne is 0.
TEST_F(ChssTest, ContentsReportAsksNothing) {
  ZkSolChoiceIn in;
  in.contnt = 1;
  in.indavl = 'y';
  in.cumans = 'y';
  in.exocho = in.enicho = in.cumcho = "a";
  char solknd = ' ', indcho = ' ';
  ZkSelection exc, enc, cuc;
  for (auto* s : {&exc, &enc, &cuc}) {
    s->ptr.assign(5, 0);
    s->list.assign(100, 0);
  }
  int ne = 0, nn = 0, nc = 0;
  std::string st;
  CHSSL4(in, solknd, indcho, v_, exo_, cum_, cum_, exc, enc, cuc, clsflg_, chflg_, ne, nn, nc, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(solknd, 'b');
  EXPECT_EQ(in.itbchoice, "b");
  EXPECT_EQ(indcho, 'n');
  EXPECT_EQ(nc, 11);
  EXPECT_EQ(ne, 0);
  EXPECT_TRUE(Shows("  Contents of Solution File :"));
  EXPECT_TRUE(Shows(std::string(65, '+')));
  EXPECT_FALSE(Shows("All cumulatively-retained endogenous variables kept."));
}

// The letters offered are checked as well as the answers: x is not a menu letter, so the call
// fails without any input being read.
TEST_F(ChssTest, BadLettersAreRefused) {
  EXPECT_EQ(Choose("", "amx"), "E--UNEXPECTED CHOICE IN GLOBANSCHOICE");
}

TEST_F(ChssTest, ListHelpAndCommands) {
  // After each refused command the dialogue asks whether to show the command list. The n answers
  // that question after " m", and the blank line answers it after "what", so neither is itself
  // counted as a refusal. Finishing with nothing chosen leads back to the menu, where a ends the
  // dialogue.
  EXPECT_EQ(Choose("L\n?\n?a\n? s zz\n m\nn\nwhat\n\nf\na\n"), "");
  EXPECT_TRUE(Shows("The commands are:"));
  EXPECT_TRUE(Shows("TO CHOOSE ALL cumulatively-retained endogenous COMPONENTS OF A VARIABLE"));
  EXPECT_TRUE(Shows("TO CHOOSE SOME cumulatively-retained endogenous COMPONENTS OF A VARIABLE"));
  EXPECT_TRUE(Shows(" There is no command called 'zz'."));
  // " m" with a leading blank is not the macro command; neither is "what".
  EXPECT_EQ(CountOf(" This is not one of the expected commands."), 2);
  EXPECT_GE(CountOf("The commands are:"), 2);  // the blank answer asks for the list
}

// The first five list lines add nothing. Then "a x(R2,COM) q" takes components 3, 1, 6 and 4 of x
// and all of q, and "a x(REG,COM)" overlaps those four and adds 2 and 5, leaving x with 6. The
// overlap gives a message but is not an error.
TEST_F(ChssTest, ListWordErrors) {
  EXPECT_EQ(Choose("L\na\na x(ZZZ) y\na x(REG,\"mfg\" z\ns x(REG)\na x(REG)\na x(R2,COM) q\na x(REG,COM)\nf\n"), "");
  EXPECT_TRUE(Shows(" No variables specified. (No change made.)"));
  EXPECT_TRUE(Shows("Unknown set name 'ZZZ'."));
  EXPECT_TRUE(Shows(" Ignoring the rest of this input line."));
  EXPECT_TRUE(Shows(" 'x(REG)' is not one of the variables."));
  EXPECT_TRUE(Shows(" Expected 2 arguments for variable 'x', but found 1."));
  // A broken argument list drops the rest of its line (y, z); q after a good one is taken.
  EXPECT_EQ(Ptr(), (std::vector<int>{6, 0, 0, 0, 2}));
  EXPECT_TRUE(Shows(" Some components of 'x' have been specified more than once."));
}

TEST_F(ChssTest, SetListsWithNoVariable) {
  args_.vcnind = {2, 1, 1, 1, 1};  // no macro: every variable has an argument
  args_.vcstn = {2, 1, 2, 1, 1, 1, 1};
  // Argument order matters: x is declared over (REG,COM), so a request for (COM,REG) matches no
  // variable.
  EXPECT_EQ(Choose("L\na (COM,REG)\nm\na (COM)\nf\n"), "");
  EXPECT_TRUE(Shows(" There are no variables of the form"));
  EXPECT_TRUE(Shows(" '(COM,REG)'")) << out_.str();
  EXPECT_TRUE(Shows(" There are no macro variables available for selection."));
  // (COM) holds z, w1 (not in the class) and q.
  EXPECT_EQ(Ptr(), (std::vector<int>{0, 0, 1, 0, 2}));
}

// Runs the choice of solution kind and the class questions after it. The input first answers the
// kind menu where one is offered, then the class menus. For new subtotals the exogenous columns
// are all kept without a question, so in "both, b" the m answers for the endogenous class and the
// a for the cumulative one, while exc is still z and w1.
TEST_F(ChssTest, KindMenusOfTheSolutionChoice) {
  struct Kind {
    const char* name;
    char indavl, cumans;
    const char* itb;
    const char* input;
    char solknd, indcho;
    std::vector<int> exc, cuc;
    const char* shown;
    const char* status;
  };
  const Kind kinds[] = {
      {"both, totals", 'y', 'y', "it", "t\na\n", 't', 'n', {0, 0, 0, 0, 0}, {6, 2, 1, 0, 2},
       "   t       Print TOTAL/SUBTOTALS already stored on the Solution File", ""},
      {"both, columns", 'y', 'y', "it", "i\nm\nm\n", 'i', 'i', {0, 0, 1, 1, 0}, {0, 0, 0, 0, 0},
       "   i       Print INDIVIDUAL COLUMN solutions already on the Solution file", ""},
      {"both, b", 'y', 'y', "b", "s\nm\na\n", 'b', 's', {0, 0, 1, 1, 0}, {6, 2, 1, 0, 2},
       "   s       Setup and print new subtotals from the individual column", ""},
      {"columns only", 'y', 'n', "it", "i\na\na\n", 'i', 'i', {0, 0, 1, 1, 0}, {0, 0, 0, 0, 0},
       " Only INDIVIDUAL column solutions are available", ""},
      {"totals only", 'n', 'y', "it", "a\n", 't', ' ', {0, 0, 0, 0, 0}, {6, 2, 1, 0, 2},
       " Only cumulative solutions (i.e. TOTALS and SUBTOTALS) are available", ""},
      {"nothing", 'n', 'n', "it", "", ' ', ' ', {}, {}, "", "E--NO SOLUTIONS AVAILABLE"},
      {"bad itb", 'y', 'y', "x", "", ' ', ' ', {}, {}, "", "E--UNEXPECTED ITBCHOICE"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    SetUp();
    ZkSolChoiceIn in;
    in.indavl = k.indavl;
    in.cumans = k.cumans;
    in.itbchoice = k.itb;
    Input(k.input);
    char solknd = ' ', indcho = ' ';
    ZkSelection exc, enc, cuc;
    for (auto* s : {&exc, &enc, &cuc}) {
      // Filling the counts with 7 shows whether CHSSL4 clears the selections it does not use,
      // since the expected zeros could otherwise be left over from the setup.
      s->ptr.assign(5, 7);
      s->list.assign(100, 0);
    }
    int ne = -1, nn = -1, nc = -1;
    std::string st;
    // cum_ is passed twice, as the individually-retained endogenous class and as the cumulative
    // class, so both can yield at most the same 11 components.
    CHSSL4(in, solknd, indcho, v_, exo_, cum_, cum_, exc, enc, cuc, clsflg_, chflg_, ne, nn, nc, st);
    EXPECT_EQ(st, k.status) << out_.str();
    if (!*k.status) {
      EXPECT_EQ(solknd, k.solknd);
      EXPECT_EQ(indcho, k.indcho);
      EXPECT_EQ(std::vector<int>(exc.ptr.begin(), exc.ptr.end()), k.exc) << out_.str();
      EXPECT_EQ(std::vector<int>(cuc.ptr.begin(), cuc.ptr.end()), k.cuc);
      EXPECT_TRUE(Shows(k.shown)) << out_.str();
    }
    TearDown();
  }
}

TEST_F(ChssTest, AutomaticColumnsAndSubtotalsAskNoExogenousQuestion) {
  ZkSolChoiceIn in;
  in.indavl = 'y';
  in.cumans = 'n';
  in.indaut = 'a';
  in.exocho = "a";
  // A single answer is supplied, for the endogenous class. The kind comes from indaut and the
  // exogenous choice from exocho, so an extra question would use up this line.
  Input("a\n");
  char solknd = ' ', indcho = ' ';
  ZkSelection exc, enc, cuc;
  for (auto* s : {&exc, &enc, &cuc}) {
    s->ptr.assign(5, 0);
    s->list.assign(100, 0);
  }
  int ne = 0, nn = 0, nc = 0;
  std::string st;
  CHSSL4(in, solknd, indcho, v_, exo_, cum_, cum_, exc, enc, cuc, clsflg_, chflg_, ne, nn, nc, st);
  EXPECT_EQ(st, "");
  EXPECT_EQ(indcho, 'i');
  EXPECT_EQ(ne, 2);
  EXPECT_EQ(nn, 11);
  EXPECT_FALSE(Shows("Setup and print new subtotals"));
  EXPECT_TRUE(Shows(" All individually-retained exogenous columns kept."));
  EXPECT_FALSE(Shows("CHOICE OF WHICH individually-retained exogenous"));
}

// When the first menu already offers s, that one answer settles both results: solknd becomes 'i'
// and indcho 's'. exocho is not set here, yet ne is 2, because new subtotals keep all exogenous
// columns. Nothing cumulative is chosen, so nc stays 0 although such solutions exist.
TEST_F(ChssTest, NewSubtotalsFromTheKindMenu) {
  ZkSolChoiceIn in;
  in.indavl = 'y';
  in.cumans = 'y';
  in.itbchoice = "its";
  in.enicho = "a";
  Input("s\n");
  char solknd = ' ', indcho = ' ';
  ZkSelection exc, enc, cuc;
  for (auto* s : {&exc, &enc, &cuc}) {
    s->ptr.assign(5, 0);
    s->list.assign(100, 0);
  }
  int ne = 0, nn = 0, nc = 0;
  std::string st;
  CHSSL4(in, solknd, indcho, v_, exo_, cum_, cum_, exc, enc, cuc, clsflg_, chflg_, ne, nn, nc, st);
  EXPECT_EQ(st, "") << out_.str();
  EXPECT_EQ(solknd, 'i');
  EXPECT_EQ(indcho, 's');
  EXPECT_EQ(ne, 2);
  EXPECT_EQ(nn, 11);
  EXPECT_EQ(nc, 0);
  EXPECT_TRUE(Shows("   s       SETUP and print new SUBTOTALS from the individual column")) << out_.str();
  EXPECT_TRUE(Shows(" All individually-retained endogenous variables kept."));
  EXPECT_FALSE(Shows(" All individually-retained exogenous columns kept."));
  EXPECT_FALSE(Shows("Setup and print new subtotals"));  // no second i/s menu
}

// CLAS parses an argument list and CLCMPA turns it into component numbers. The first argument
// varies fastest, so for x the number is r + 3*(c-1) with r the position in REG and c that in COM.
// R2 gives r = 3, 1, hence 3,1 and then 6,4, which is not ascending, so sorted is 0.
TEST_F(ChssTest, ComponentsOfSubsetsAndElements) {
  struct C {
    const char* line;
    std::vector<int> comps;
    int sorted;
  };
  const C cases[] = {
      {"(REG,COM)", {1, 2, 3, 4, 5, 6}, 1},
      {"(REG,\"MFG\")", {4, 5, 6}, 1},
      {"(\"r3\",COM)", {3, 6}, 1},
      {"(R2,COM)", {3, 1, 6, 4}, 0},
      {"(R3,COM)", {1, 4}, 1},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.line);
    ZkArgList a;
    std::string st;
    CLAS('w', c.line, args_.setnam, 4, true, 7, a, false, st);
    ASSERT_EQ(a.fndend, 1);
    std::vector<std::int32_t> list(20, 0);
    int nfound = 0, ok = 0, sorted = -1;
    // The start offset of 2 makes the results begin at list[2], which is why the comparison skips
    // two entries. Callers can thus append to a list already in use.
    CLCMPA("X", a, args_, v_.varnam, list, "MMAXLI", 2, nfound, ok, sorted, st);
    EXPECT_EQ(st, "");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(std::vector<int>(list.begin() + 2, list.begin() + 2 + nfound), c.comps);
    EXPECT_EQ(sorted, c.sorted);
  }
  // An intertemporal subset shifts its positions.
  args_.settyp = "nnin";
  // For the intertemporal R2 the offset replaces the ssmpv mapping: positions 1 and 2 plus 2 give
  // 3 and 4, not 3 and 1.
  args_.ssiov = {2, 0};
  ZkArgList a;
  std::string st;
  CLAS('w', "(R2)", args_.setnam, 4, true, 7, a, false, st);
  std::vector<std::int32_t> list(20, 0);
  int nfound = 0, ok = 0, sorted = 0;
  CLCMPA("y", a, args_, v_.varnam, list, "MMAXLI", 0, nfound, ok, sorted, st);
  EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + nfound), (std::vector<int>{3, 4}));
  // Not a subset, not an element: refused, and an error in batch mode.
  ClearOut();
  CLAS('w', "(COM,COM)", args_.setnam, 4, true, 7, a, false, st);
  CLCMPA("x", a, args_, v_.varnam, list, "MMAXLI", 0, nfound, ok, sorted, st);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(Shows(" Argument number 1 of variable 'x' is 'COM'."));
  EXPECT_TRUE(Shows("  This is not a subset of the required set 'REG'."));
  Batch();
  CLAS('w', "(REG,\"oil\")", args_.setnam, 4, true, 7, a, false, st);
  CLCMPA("x", a, args_, v_.varnam, list, "MMAXLI", 0, nfound, ok, sorted, st);
  EXPECT_EQ(st, "E-Unexpected input in non-recovery mode");
  EXPECT_TRUE(Shows("  This is not an element of the required set 'COM'."));
}

TEST_F(ChssTest, OneRequestOfChai1v) {
  // voff gives each variable's offset in the 13-character strings: y starts at 6, so its second
  // component is at index 7. nelig counts the eligible components, which is why y has 2.
  std::vector<std::int32_t> voff = {0, 6, 9, 10, 11}, nchos(5, 0), nelig = {6, 2, 1, 0, 2};
  std::string mask(13, 'y'), choice(13, 'n');
  mask[7] = 'n';  // y's second component is not eligible
  ZkChai t;
  t.nvar = 5;
  t.vncp = v_.varncp;
  t.varnam = &v_.varnam;
  // The request works on these local arrays, so choices add up from call to call: the second
  // request for x finds its three components already chosen and adds none.
  t.vcoff = voff;
  t.eldesc = "cumulatively-retained endogenous";
  t.purpos = "kept";
  t.mask = &mask;
  t.choice = &choice;
  t.restr = true;
  t.nelig = nelig;
  t.nchos = nchos;
  int ivar = 0, nnew = 0, nalrdy = 0, ok = 0;
  std::string st;
  std::vector<std::int32_t> list = {2, 3, 4};
  CHAI1V(t, "X", 's', ivar, 0, 3, list, nnew, nalrdy, ok, st);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(nnew, 3);
  EXPECT_TRUE(Shows(" 2-4")) << out_.str();
  ClearOut();
  CHAI1V(t, "x", 's', ivar, 0, 3, list, nnew, nalrdy, ok, st);
  EXPECT_EQ(nnew, 0);
  EXPECT_EQ(nchos[0], 3);
  EXPECT_TRUE(Shows(" (3 of these components were already kept.)"));
  CHAI1V(t, "y", 'a', ivar, 0, 0, list, nnew, nalrdy, ok, st);
  EXPECT_EQ(choice.substr(6, 3), "yny");
  EXPECT_EQ(nnew, 2);
  ClearOut();
  // x has six components, so 7 is out of range and the request is refused without a change. An
  // empty list, tried next, is accepted as a request for zero components.
  std::vector<std::int32_t> bad = {7};
  CHAI1V(t, "x", 's', ivar, 0, 1, bad, nnew, nalrdy, ok, st);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(Shows(" Component number 7 chosen is out of range."));
  EXPECT_TRUE(Shows(" (No change made to components of 'x'.)"));
  std::vector<std::int32_t> none;
  CHAI1V(t, "q", 's', ivar, 0, 0, none, nnew, nalrdy, ok, st);
  EXPECT_EQ(ok, 1);
  EXPECT_TRUE(Shows(" (Zero components of 'q' have been chosen to be kept.)"));
  EXPECT_EQ(st, "");
}

}  // namespace

}  // namespace KX_TEST_FILE
