/*
 * Runs the varnix program as a child process on small solution files and checks its exit code,
 * log, report and new solution file. Source writes src.sl4 in a chosen layout, Run or RunTerminal
 * supplies the answers and waits for the end, and Read loads new.sl4 into a Back. Some later tests
 * damage the records of src.sl4, or name one file for two purposes, and expect the run to fail
 * without replacing what was there. The files have fixed names in the fixture's folder, so loops
 * over cases must rebuild or remove what the case before left.
 */
#include "console/varnix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundations/solinfo.h"
#include "hardata/sl4file.h"
#include "subs/harcre.h"
#include "subs/harin.h"
#include "subs/hartyp.h"
#include "subs/sol_testutil.h"
#include "subs/solread.h"
#include "subs/solval.h"
#include "support/testutil.h"
#include "support/wrapped.h"

namespace KX_TEST_FILE {

using namespace kx;
using namespace kx::testing;


namespace {

const std::string kVarnixProgram = std::string(KX_BINARY_DIR) + "/apps/varnix/varnix";

// What a new solution file holds, read back with the console readers.
struct Back {
  std::string layout;
  ZkTsl4 t;
  std::vector<float> cums;
  // Filled for the "ha" layout only; for the older layout it stays empty.
  std::vector<std::string> heads;
  // The first error met while reading. Once it is set, Read skips the steps that depend on it, so
  // a test must find it empty before it relies on the other fields.
  std::string st;
};

// Unit 60 writes the source, 61 reads the new file back, and 62 is used for raw records and single
// headers. These units belong to the test process; varnix runs in a process of its own and meets
// the test only through files and its exit code.
class VarnixTest : public SolTest {
 protected:
  std::string Slurp(const std::string& name) const {
    std::ifstream f(Path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream f(Path(name), std::ios::binary);
    f << text;
  }
  void Source(const std::string& lay, const SolModel& m = SolModel{}) {
    Create(60, "src.sl4");
    std::string st;
    WriteSolution(60, lay, m, st);
    ASSERT_EQ(st, "");
    // The child opens this file by name, so it has to be complete and closed before Run starts.
    RtClose(60, false);
  }
  // Runs varnix on a stored-input file in the test folder; returns its exit code.
  int Run(const std::string& options, const std::string& choice, const std::string& values,
          const std::string& desc = "") {
    Put("vals.txt", values);
    // The lines answer the questions in their order: options, a blank line that ends them, the
    // source and the new file without their .sl4 suffix, the choice, the Values file and the
    // description. Since options and choice are joined in as they stand, each must bring its own
    // line ends, as in "zsh\n" or "L\na v1\nf\n".
    Put("run.sti", options + " \n" + Path("src") + "\n" + Path("new") + "\n" + choice +
                       Path("vals.txt") + "\n" + desc);
    const std::string sti = Path("run.sti"), log = Path("run.log"), out = Path("out.txt");
    const char* argv[] = {kVarnixProgram.c_str(), "-sti", sti.c_str(), "-lon", log.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With /dev/null as standard input, a question that the stored input leaves open meets an end
    // of file and cannot wait for someone to type.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, kVarnixProgram.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage use{};
    // wait4 is used in place of waitpid because it also hands back the resources the child used.
    // On Linux ru_maxrss is in kilobytes, which is why tests compare it with 256 * 1024 for 256
    // MB. The call waits without a time limit; RunVarnix below has one.
    wait4(pid, &status, 0, &use);
    maxRssKb_ = use.ru_maxrss;
    // Exit codes lie between 0 and 255, so -1 for a child that did not start and -2 for one ended
    // by a signal cannot be mistaken for one. A test that expects 1 therefore also fails on a
    // crash.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  long maxRssKb_ = 0;  // peak resident memory of the last Run
  // Answers typed at the terminal (standard input), the log kept by -lon.
  int RunTerminal(const std::string& answers) {
    Put("typed.txt", answers);
    const std::string in = Path("typed.txt"), log = Path("run.log"), out = Path("out.txt");
    const char* argv[] = {kVarnixProgram.c_str(), "-lon", log.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, kVarnixProgram.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  std::string Log() const { return Slurp("run.log"); }
  bool NewExists() const { return std::filesystem::exists(Path("new.sl4")); }

  // Reads in the order the data depend on each other: the layout, the sizes and kinds, the lists,
  // and then the values that those lists describe. The arrays are sized beforehand for three
  // variables with 3, 2 and 1 components, six in all, so a source model of another shape needs
  // other numbers here.
  Back Read() {
    Back b;
    RtCloseAll();
    EXPECT_EQ(RtOpen(61, Path("new.sl4"), RtStatus::Old, false, false), 0);
    std::string& st = b.st;
    ZKFLWT("rd", 61, b.layout, st);
    ZkSolSizes sz;
    RDNEQSL(61, true, b.layout, sz, st);
    ZkSolKinds k;
    if (!ZkIsErr(st)) AVSL(61, b.layout, k, st);
    ZkTsl4& t = b.t;
    t.names.assign(3, "");
    t.ncp.assign(3, 0);
    t.desc.assign(10, "");
    for (auto& p : t.pairs) {
      p.ptr.assign(3, 0);
      p.list.assign(6, 0);
    }
    t.shocks.assign(6, 0);
    t.mmlvec = 6;
    if (!ZkIsErr(st)) RDTSL4(61, b.layout, t, st);
    if (!ZkIsErr(st)) {
      ZkSsl4 a;
      a.unit = 61;
      a.readType = b.layout;
      a.nvar = 3;
      a.varncp = {3, 2, 1};
      // The values are laid out by the kCMND lists that RDTSL4 has just filled, so this step
      // cannot move before it. INTTOT below adds up the components per variable to get the number
      // of values.
      a.cum = t.pairs[kCMND];
      a.cuc = t.pairs[kCMND];
      a.eni.ptr.assign(3, 0);
      a.exc.ptr.assign(3, 0);
      a.enc.ptr.assign(3, 0);
      a.cumans = t.cumAns;
      a.solknd = 't';
      a.ncmpto = 6;
      INTTOT(a.cum.ptr, 3, a.ncucto, st);
      a.solval.assign(20, 0);
      a.subdsc.assign(2, "");
      a.subflg.assign(20, ' ');
      a.sbc.ptr.assign(3, 0);
      a.sbc.list.assign(6, 0);
      a.keepfl.assign(6, 0);
      a.wrkcmp.assign(12, 0);
      RDSSL4(a, st);
      b.cums.assign(a.solval.begin(), a.solval.begin() + a.nvalues);
    }
    if (b.layout == "ha" && !ZkIsErr(st)) {
      int n = 0;
      HAHMA(61, n, st);
      // At least one place is kept so that the reader gets an array even when the file has no
      // headers; the list is then cut to the number of names found.
      b.heads.assign(static_cast<std::size_t>(std::max(n, 1)), "");
      int n2 = 0;
      LSTHD2(61, false, std::max(n, 1), "MMHEAD", b.heads, n2, st);
      b.heads.resize(static_cast<std::size_t>(n2));
    }
    RtClose(61, false);
    return b;
  }
  // The shock array was given six places, of which only the first nshock come from the file; the
  // rest is filling and must not be compared.
  static std::vector<float> Shocks(const Back& b) {
    return {b.t.shocks.begin(), b.t.shocks.begin() + b.t.nshock};
  }
  // ptr says how many components of each variable are selected, and list names them only for
  // variables selected in part. So {1, 0, 1} with list {2} means component 2 of v1 and the single
  // component of v3, which needs no entry in the list.
  static std::vector<int> Ptr(const ZkSelection& s) { return {s.ptr.begin(), s.ptr.end()}; }
  static std::vector<int> List(const ZkSelection& s) { return {s.list.begin(), s.list.begin() + s.nl}; }
};

TEST_F(VarnixTest, HeaderArrayFileWithoutShockList) {
  Source("ha");
  // The first number is the count of values. The four values may spread over lines, and the 99
  // left on the last line is ignored. With neither a shock list nor ZSH, the new file keeps the
  // shocks of the source, 0.5 and 1.5.
  ASSERT_EQ(Run("", "a\n", "4\n10 20\n30 40 99\n"), 0) << Log();
  Back b = Read();
  ASSERT_EQ(b.st, "") << Out();
  EXPECT_EQ(b.layout, "ha");
  EXPECT_EQ(b.cums, (std::vector<float>{10, 20, 30, 40}));
  EXPECT_EQ(Shocks(b), (std::vector<float>{0.5f, 1.5f}));
  EXPECT_EQ(Ptr(b.t.pairs[kSHCK]), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(b.t.cumAns, 'y');
  EXPECT_EQ(b.t.indAns, 'n');
  EXPECT_EQ(b.t.modnam.substr(0, 8), "MODELONE");
  EXPECT_EQ(List(b.t.pairs[kCMND]), (std::vector<int>{1, 3}));
  // Creation information first, the layout among the first six, no subtotals.
  ASSERT_GE(b.heads.size(), 6u);
  EXPECT_EQ(b.heads[0], "XXCR");
  EXPECT_NE(std::find(b.heads.begin(), b.heads.begin() + 6, "XXWT"), b.heads.begin() + 6);
  for (const char* gone : {"STLS", "NS1A", "STDS", "001C", "001L", "001S", "002S"})
    EXPECT_EQ(std::find(b.heads.begin(), b.heads.end(), gone), b.heads.end()) << gone;
  EXPECT_EQ(b.heads.back(), "CUMS");
  const std::string log = Log();
  EXPECT_NE(log.find("Neither ARESH nor ZEROSH is true"), std::string::npos);
  EXPECT_NE(log.find("Only cumulative solutions (i.e. TOTALS and SUBTOTALS) are available"), std::string::npos);
  EXPECT_NE(log.find("NUMST=3, MMEL=5"), std::string::npos);
}

TEST_F(VarnixTest, ValuesAreRoundedOnceToSinglePrecision) {
  // 1.0000000596046448 lies just above the midpoint between 1 and the next
  // single; by way of a double it would land on the midpoint and round down.
  Source("ha");
  ASSERT_EQ(Run("", "a\n", "4\n1.0000000596046448 1.0E-50\n-1.5D+01 +2.5\n"), 0) << Log();
  Back b = Read();
  ASSERT_EQ(b.st, "") << Out();
  ASSERT_EQ(b.cums.size(), 4u);
  EXPECT_EQ(b.cums[0], std::nextafter(1.0f, 2.0f));
  // 1.0E-50 is below the smallest single and becomes 0 without an error, unlike numbers too large
  // for a single, which stop the run.
  EXPECT_EQ(b.cums[1], 0.0f);
  EXPECT_EQ(b.cums[2], -15.0f);
  EXPECT_EQ(b.cums[3], 2.5f);
}

TEST_F(VarnixTest, ShockListAndZeroShocks) {
  struct C {
    const char* name;
    const char* options;
    const char* values;
    std::vector<float> shocks;
    std::vector<int> ptr, list, pshk;
    const char* line;
  };
  // A Values file that starts with -1 has a shock section: a count, then variable, component and
  // shock for each. A list takes the place of the source's shocks, and a count of 0 leaves none.
  // ZSH keeps the selection and sets the shocks to zero: with the list "2 2 5" component 2 of v2
  // stays shocked, but by 0 and not 5; without a list the source's two shocked components stay,
  // both with 0.
  const C cases[] = {
      {"list", "", "-1\n2\n1 2 5.5\n3,1,6.5D0\n4\n1 2 3 4\n", {5.5f, 6.5f}, {1, 0, 1}, {2}, {1, 0, 2},
       "ARESH is true"},
      {"list with zsh", "zsh\n", "-1\n1\n2 2 5\n4\n1 2 3 4\n", {0.0f}, {0, 1, 0}, {2}, {0, 1, 0},
       "ARESH is true"},
      {"zsh alone", "ZSH\n", "4\n1 2 3 4\n", {0.0f, 0.0f}, {1, 0, 1}, {2}, {1, 0, 2}, "ZEROSH is true"},
      {"no shocks", "", "-1\n0\n4\n1 2 3 4\n", {}, {0, 0, 0}, {}, {0, 0, 0}, "ARESH is true"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a run that wrote nothing could pass on the file left by the case before.
    std::filesystem::remove(Path("new.sl4"));
    Source("ha");
    ASSERT_EQ(Run(c.options, "a\n", c.values), 0) << Log();
    Back b = Read();
    ASSERT_EQ(b.st, "") << Out();
    EXPECT_EQ(Shocks(b), c.shocks);
    EXPECT_EQ(Ptr(b.t.pairs[kSHCK]), c.ptr);
    EXPECT_EQ(List(b.t.pairs[kSHCK]), c.list);
    EXPECT_NE(Log().find(c.line), std::string::npos);
    // PSHK as written.
    ASSERT_EQ(RtOpen(62, Path("new.sl4"), RtStatus::Old, false, false), 0);
    std::vector<std::int32_t> pshk(3, -1);
    std::string ln, st;
    GETIMC(62, "PSHK", pshk, 3, 1, 3, 1, ln, st);
    RtClose(62, false);
    EXPECT_EQ(st, "");
    // PSHK stores where the entries of each variable start, counted from 1, with 0 for a variable
    // that has no shocks. The counts {1, 0, 1} therefore appear as {1, 0, 2}: v1 starts at 1 and
    // v3 at 2.
    EXPECT_EQ(std::vector<int>(pshk.begin(), pshk.end()), c.pshk);
  }
}

TEST_F(VarnixTest, PartialChoiceWritesMatchingLists) {
  for (const char* lay : {"ha", "4b"}) {
    SCOPED_TRACE(lay);
    std::filesystem::remove(Path("new.sl4"));
    Source(lay);
    // The choice takes all of v1 and then finishes. Only its components 1 and 3 have values in the
    // source, so the Values file must announce 2 numbers here and not the 4 of the whole file.
    ASSERT_EQ(Run("", "L\na v1\nf\n", "2\n7 8\n", "desc\n**end\n"), 0) << Log();
    Back b = Read();
    ASSERT_EQ(b.st, "") << Out();
    EXPECT_EQ(b.layout, lay);
    EXPECT_EQ(Ptr(b.t.pairs[kCMND]), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(List(b.t.pairs[kCMND]), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.cums, (std::vector<float>{7, 8}));
  }
}

// Headers before XXWT in the source would push it past the creation headers.
TEST_F(VarnixTest, LayoutHeaderStaysNearTheStart) {
  Create(60, "src.sl4");
  std::string st;
  std::vector<float> one{1};
  for (const char* h : {"AAA1", "AAA2", "AAA3", "AAA4", "AAA5"}) PUTRV(60, h, one, 1, 1, 1, "extra", st);
  WriteSolution(60, "ha", SolModel{}, st);
  ASSERT_EQ(st, "");
  RtClose(60, false);
  ASSERT_EQ(Run("", "a\n", "4\n1 2 3 4\n"), 0) << Log();
  Back b = Read();
  ASSERT_EQ(b.st, "") << Out();
  EXPECT_EQ(b.layout, "ha");
  ASSERT_GE(b.heads.size(), 6u);
  // In a plain copy XXWT would come after the five extra headers of the source. Index 3 shows that
  // it was moved ahead of AAA1, with three other headers before it.
  EXPECT_EQ(b.heads[3], "XXWT");
  EXPECT_EQ(b.heads[4], "AAA1");
}

// The rule that stops a pipe answering one question wrongly for ever counts
// only answers that were refused: a description whose lines are all alike
// goes through, and a refused answer given over and over still stops.
TEST_F(VarnixTest, ThePipeRuleCountsOnlyRefusedAnswers) {
  Source("4b");
  Put("vals.txt", "-1\n1\n1 1 2.5\n4\n4 3 2 1\n");
  // These answers lead up to the description, which the three good cases then fill with many equal
  // lines and close with **end. The last case leaves the head out, because its wrong answers are
  // meant for the choice that follows the name of the new file.
  const std::string head = " \n" + Path("src") + "\n" + Path("new") + "\na\n" + Path("vals.txt") + "\n";
  struct Case {
    const char* what;
    std::string answers;
    int code;
  };
  const auto times = [](const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
  };
  const Case cases[] = {
      {"101 blank description lines", head + times("\n", 101) + "**end\n", 0},
      {"101 separator lines", head + times("----------\n", 101) + "**end\n", 0},
      {"300 lines alike", head + times("same\n", 300) + "**end\n", 0},
      {"a wrong choice given 150 times", " \n" + Path("src") + "\n" + Path("new") + "\n" + times("@\n", 150), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("new.sl4"));
    EXPECT_EQ(RunTerminal(c.answers), c.code) << Log().substr(Log().size() > 3000 ? Log().size() - 3000 : 0);
    EXPECT_EQ(Log().find("Too many wrong answers") != std::string::npos, c.code != 0);
  }
}

TEST_F(VarnixTest, OlderLayoutWithDescription) {
  Source("4b");
  // The shock section replaces both shocks of the source by a single one on component 1 of v1, so
  // the counts become {1, 0, 0}. The description is read until the line **end, which is not part
  // of it.
  ASSERT_EQ(Run("", "a\n", "-1\n1\n1 1 2.5\n4\n4 3 2 1\n", "A new description\n**end\n"), 0) << Log();
  Back b = Read();
  ASSERT_EQ(b.st, "") << Out();
  EXPECT_EQ(b.layout, "4b");
  EXPECT_EQ(b.cums, (std::vector<float>{4, 3, 2, 1}));
  EXPECT_EQ(Shocks(b), (std::vector<float>{2.5f}));
  EXPECT_EQ(Ptr(b.t.pairs[kSHCK]), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(List(b.t.pairs[kSHCK]), (std::vector<int>{1}));
  ASSERT_GE(b.t.ndesc, 1);
  EXPECT_EQ(ZkTrim(b.t.desc[0]), "A new description");
}

TEST_F(VarnixTest, FailuresLeaveNoNewFile) {
  struct C {
    const char* name;
    const char* options;
    const char* values;
    const char* status;
  };
  // v1 has three components, so component 4 lies past its end, and the model has six, so 7 shocks
  // are too many. That case holds nothing after the 7, yet its status is not the end of file: the
  // count is refused before any triplet is read. As a shock count -2 is an error, whereas -1 on
  // the first line only announces the section.
  const C cases[] = {
      {"variable 0", "", "-1\n1\n0 1 1\n4\n1 2 3 4\n", "E-Unexpected VAR1"},
      {"component past the end", "", "-1\n1\n1 4 1\n4\n1 2 3 4\n", "E-Unexpected COMP1"},
      {"same component twice", "", "-1\n2\n1 2 1\n1 2 1\n4\n1 2 3 4\n", "E-Count mismatch"},
      {"out of order", "", "-1\n2\n3 1 1\n1 2 1\n4\n1 2 3 4\n",
       "E-Shocks on Values file not in variable and component order"},
      {"too many shocks", "", "-1\n7\n", "E-Unexpected number of shocks on Values file"},
      {"negative count", "", "-1\n-2\n", "E-Unexpected number of shocks on Values file"},
      {"wrong count", "", "3\n1 2 3\n", "E-Unexpected number of values on Values file"},
      {"too few values", "", "4\n1 2 3\n", "E--END OF FILE DURING READ"},
      {"empty file", "", "", "E--END OF FILE DURING READ"},
      {"bad option", "xyz\n", "4\n1 2 3 4\n", "E-Unexpected input in non-recovery mode"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("new.sl4"));
    Source("ha");
    EXPECT_NE(Run(c.options, "a\n", c.values), 0);
    EXPECT_FALSE(NewExists());
    const std::string log = Log();
    // The log shows the status in brackets; with the opening bracket in the search, the status
    // must begin just there.
    EXPECT_NE(log.find(std::string("(") + c.status), std::string::npos) << log;
    EXPECT_NE(log.find("(The program terminated with an error.)"), std::string::npos);
  }
}

TEST_F(VarnixTest, OptionMenuAtTheTerminal) {
  Source("ha");
  Put("vals.txt", "4\n1 2 3 4\n");
  // The answers switch ZSH on and off again, show the menu once more with "/", ask for help with
  // "?zsh" and give an unknown code. An empty line ends the options. Typed input is asked again
  // after "xyz" and after the wrong choice q, while a bad option in a stored-input file ends the
  // run.
  const std::string answers = "ZSH\n-zsh\n/\n?zsh\nxyz\n\n" + Path("src") + "\n" + Path("new") +
                              "\nq\nA\n" + Path("vals.txt") + "\n";
  ASSERT_EQ(RunTerminal(answers), 0) << Slurp("out.txt");
  const std::string log = Log();
  for (const char* line : {"Will set shocks to zero", "Not setting shocks to zero",
                           " If you select option ZSH, all shocks will be", " Invalid option code",
                           "   ZSH Set shocks to zero", "Neither ARESH nor ZEROSH is true",
                           "Your choice 'q' is not one of those expected."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The menu is shown twice (start and "/"), never with ZSH marked after "-zsh".
  EXPECT_EQ(log.find("--> ZSH"), std::string::npos);
  Back b = Read();
  // The shocks of the source are back, so "-zsh" has truly undone the option and not just changed
  // the message.
  EXPECT_EQ(Shocks(b), (std::vector<float>{0.5f, 1.5f}));
}

// The new file as the windowed programs read it, and the report file.
TEST_F(VarnixTest, WindowedReaderAndReportFile) {
  SolModel m;
  m.stelst = {"u", "u", "u"};
  m.elad = {0, 0, 0};
  Create(60, "src.sl4");
  std::string st;
  WriteSolution(60, "ha", m, st);
  // The solver's own variable headers, which Varnix copies unchanged.
  std::vector<std::string> vn{"v1", "v2", "v3"}, stat{"c", "c", "c"}, ct{"p", "c", "p"};
  PUTCV(60, "VCNM", vn, 15, 1, 3, 15, "names", st);
  PUTIV(60, "VCNI", m.vcna, 1, 3, 1, "arguments", st);
  PUTIV(60, "VCSN", m.vcar, 1, 2, 1, "argument sets", st);
  PUTCV(60, "VCS0", stat, 1, 1, 3, 1, "status", st);
  PUTCV(60, "VCT0", ct, 1, 1, 3, 1, "change types", st);
  PUTCV(60, "VCL0", m.vclb, 80, 1, 3, 80, "labels", st);
  ASSERT_EQ(st, "");
  RtClose(60, false);
  ASSERT_EQ(Run("rpt\n" + Path("run.rpt") + "\n", "a\n", "-1\n1\n1 2 -3.25\n4\n10 20 30 40\n"), 0)
      << Log();
  const std::string rpt = Slurp("run.rpt");
  EXPECT_EQ(rpt.rfind("[Result]", 0), 0u) << rpt;
  EXPECT_NE(rpt.find("Status = ok"), std::string::npos) << rpt;

  const std::string f = Path("new.sl4");
  EXPECT_TRUE(IsXXWTha(f));
  SolInfoRec rec;
  TSl4FileInfoRec sl4;
  std::string err;
  ASSERT_TRUE(GetSlInfoAndSl4FileRecFromHAFile(f, 0, 10, err, sl4, true, rec, true, true)) << err;
  EXPECT_EQ(sl4.NVarOnFile, 3);
  EXPECT_EQ(sl4.TotShocked, 1);
  // ShockValues counts from 1, so index 1 is the one shock of the Values file. Header numbers
  // count from 1 as well, which is why the test below asks for no > 0.
  EXPECT_FLOAT_EQ(sl4.ShockValues[1], -3.25f);
  EXPECT_EQ(sl4.TotCumEndog, 4);
  EXPECT_EQ(sl4.NSubtotals, 0);
  EXPECT_EQ(sl4.NIndivCols, 0);
  PHarData out;
  float shock = 0;
  std::int32_t comp = 0, var = 0;
  ASSERT_TRUE(AddOneSolutionDataToHarData(f, "cumulative", 1, err, shock, comp, var, out, true,
                                          rec, sl4))
      << err;
  const std::int32_t no = FindHeaderNo(out.get(), "0001");
  ASSERT_GT(no, 0);
  const THeadRec& r = *out->Headers[static_cast<std::size_t>(no)];
  // v1: components 1 and 3 endogenous, 2 exogenous with its new shock.
  EXPECT_EQ(std::vector<float>(r.HeadMat.Root.Elems.begin(), r.HeadMat.Root.Elems.end()),
            (std::vector<float>{10, -3.25f, 20}));
}

TEST_F(VarnixTest, RefusedSolutionFiles) {
  SolModel m;
  m.cum = 's';
  Source("ha", m);
  EXPECT_NE(Run("rpt\n" + Path("run.rpt") + "\n", "a\n", "4\n1 2 3 4\n"), 0);
  EXPECT_FALSE(NewExists());
  EXPECT_NE(Log().find("E-VARNIX cannot handle this Solution file"), std::string::npos) << Log();
  // A refused run still writes its report, so a program that started varnix can learn of the
  // failure from there as well as from the exit code.
  EXPECT_NE(Slurp("run.rpt").find("Status = error"), std::string::npos) << Slurp("run.rpt");
  // Individual columns alone: no cumulative class to take.
  SolModel ind;
  ind.ind = 'y';
  Source("ha", ind);
  EXPECT_NE(Run("", "t\na\n", "4\n1 2 3 4\n"), 0);
  EXPECT_FALSE(NewExists());
  EXPECT_NE(Log().find("E-VARNIX cannot handle this Solution file"), std::string::npos) << Log();
}

}  // namespace

namespace {

// The records of a binary file in the native framing, and the file rewritten from them.
std::vector<std::vector<unsigned char>> RecordsOf(const std::string& path) {
  // Only the contents of the records are kept, without their framing. The list is empty when the
  // file does not open; the tests that change records notice this, as they assert that a record
  // was found and changed.
  std::vector<std::vector<unsigned char>> all;
  RtCloseAll();
  if (RtOpen(62, path, RtStatus::Old, false, false) != 0) return all;
  std::vector<unsigned char> r;
  while (RtReadRecord(62, r) == 0) all.push_back(r);
  RtClose(62, false);
  return all;
}
// RtWriteRecord frames each record again from its size, so a test may change bytes or insert a
// whole record without mending any lengths itself.
void WriteRecords(const std::string& path, const std::vector<std::vector<unsigned char>>& recs) {
  RtCloseAll();
  ASSERT_EQ(RtOpen(62, path, RtStatus::Replace, true, false), 0);
  for (const auto& r : recs) RtWriteRecord(62, r.data(), r.size());
  RtClose(62, false);
}
// The size is tested first, so a record shorter than four bytes is never read past its end.
bool Begins(const std::vector<unsigned char>& r, const char* four) {
  return r.size() >= 4 && std::equal(four, four + 4, r.begin());
}

TEST_F(VarnixTest, NumbersBeyondSingleRangeAndDoubleSignsAreRefused) {
  // The largest single is about 3.4E+38, so 1.0E+39 is out of range in each spelling, with E, D or
  // a small e. The other fault is a number with two signs. Both are tried among the values and in
  // the shock section, which are read at different points of the run.
  const char* values[] = {
      "4\n1 2 3 1.0E+39\n", "4\n1 2 3 1.0D+300\n", "4\n1 2 1e40 3\n", "4\n1 +-1 2 3\n",
      "-1\n1\n1 1 1.0E+39\n4\n1 2 3 4\n", "-1\n1\n1 1 +-2\n4\n1 2 3 4\n",
  };
  for (const char* v : values) {
    SCOPED_TRACE(v);
    Source("ha");
    Put("new.sl4", "the old output\n");
    EXPECT_EQ(Run("", "a\n", v), 1);
    // Nothing holding an infinity, and the old output as it was.
    EXPECT_EQ(Slurp("new.sl4"), "the old output\n");
    EXPECT_NE(Log().find("(The program terminated with an error.)"), std::string::npos) << Log();
    // The search leaves out the first letter to match both "Arithmetic" and "arithmetic": the
    // number must be refused when it is read, not fail later in a calculation.
    EXPECT_EQ(Log().find("rithmetic"), std::string::npos) << Log();
  }
}

TEST_F(VarnixTest, CountsFromADamagedFileEndInAnOrderlyStop) {
  // A set-element header claiming 2**30 names.
  Source("ha");
  auto recs = RecordsOf(Path("src.sl4"));
  bool changed = false;
  for (std::size_t i = 0; i + 1 < recs.size() && !changed; ++i) {
    // A header starts with a record of just its four-letter name, and the record after it
    // describes the data. The length test makes sure that the bytes from 84 on, which are
    // overwritten next, are there; memcpy is used because the count lies at a plain byte position.
    if (!Begins(recs[i], "STEL") || recs[i].size() != 4 || recs[i + 1].size() < 92) continue;
    const std::int32_t big = 1073741824;
    std::memcpy(recs[i + 1].data() + 84, &big, 4);
    changed = true;
  }
  ASSERT_TRUE(changed);
  WriteRecords(Path("src.sl4"), recs);
  Put("run.rpt", "");

  EXPECT_EQ(Run("rpt\n" + Path("run.rpt") + "\n", "a\n", "4\n1 2 3 4\n"), 1) << Log();
  // Even at one byte for each name, 2**30 names would fill 1 GB, four times this bound, so the
  // claimed count cannot have been turned into storage that was filled.
  EXPECT_LT(maxRssKb_, 256 * 1024);
  EXPECT_FALSE(NewExists());
  EXPECT_NE(Slurp("run.rpt").find("Status = error"), std::string::npos) << Log();

  // The older layout with its variable-name record twice: names read as counts.
  Source("4b");
  recs = RecordsOf(Path("src.sl4"));
  changed = false;
  for (std::size_t i = 0; i + 1 < recs.size() && !changed; ++i) {
    if (!Begins(recs[i], "VARS") || recs[i].size() != 4) continue;
    // The record after VARS holds the variable names and the next one their component counts. The
    // copy goes in at i + 2 and pushes the counts one record on, so the reader finds names where
    // it expects counts. The insert may take an element of the same vector as its argument.
    recs.insert(recs.begin() + static_cast<std::ptrdiff_t>(i) + 2, recs[i + 1]);
    changed = true;
  }
  ASSERT_TRUE(changed);
  WriteRecords(Path("src.sl4"), recs);
  EXPECT_EQ(Run("rpt\n" + Path("run.rpt") + "\n", "a\n", "4\n1 2 3 4\n"), 1) << Log();
  EXPECT_LT(maxRssKb_, 256 * 1024);
  EXPECT_FALSE(NewExists());
  EXPECT_NE(Slurp("run.rpt").find("Status = error"), std::string::npos) << Log();
  // The names read as counts do not match the variables' sets.
  EXPECT_NE(Log().find("(E-Components of a variable do not match its sets)"), std::string::npos) << Log();
}

// Runs varnix with "-sti run.sti -lon log" in the test folder, standard output
// to out.txt; the exit code, or -2 when it did not end within the long bound
// of a run.
int RunVarnix(const std::string& dir, const std::string& sti, const std::string& log) {
  const std::string stiPath = dir + "/run.sti", out = dir + "/out.txt";
  {
    // The enclosing block closes the stream, and so puts the text on disk, before the child opens
    // run.sti.
    std::ofstream f(stiPath, std::ios::binary);
    f << sti;
  }
  const char* argv[] = {kVarnixProgram.c_str(), "-sti", stiPath.c_str(), "-lon", log.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kVarnixProgram.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // Some callers name inputs that never end or never deliver, where a plain wait could hang the
  // whole test program. WNOHANG makes each look return at once, and PollUntil gives up after
  // kRunWaitMs. A child ended by a signal gives -3 here, because -2 stands for the time limit.
  if (kx::testutil::PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kx::testutil::kRunWaitMs))
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
  kill(pid, SIGKILL);
  // A killed child still has to be collected, or it would stay behind as a zombie for as long as
  // the tests run.
  waitpid(pid, &status, 0);
  return -2;
}

TEST_F(VarnixTest, NoOutputEverReplacesAnInput) {
  // The new file, the log and the report, each named after the solution file or
  // the Values file in every way that reaches it: the run fails, the input
  // keeps its bytes, and the old new file stays.
  enum class Way { Plain, Dot, Absolute, HardLink, SymLink };
  struct C {
    const char* what;
    const char* victim;  // src.sl4 or vals.txt
    const char* output;  // new, log or rpt
    Way way;
  } cases[] = {
      {"new file, ./", "src.sl4", "new", Way::Dot},
      {"new file, hard link", "src.sl4", "new", Way::HardLink},
      {"new file, symbolic link", "src.sl4", "new", Way::SymLink},
      {"log", "src.sl4", "log", Way::Plain},
      {"log, absolute", "vals.txt", "log", Way::Absolute},
      {"report", "vals.txt", "rpt", Way::Plain},
      {"report, symbolic link", "src.sl4", "rpt", Way::SymLink},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole folder is emptied because the link other.sl4 of an earlier case would make the
    // creation of the next link fail.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove(e.path());
    Source("ha");
    Put("vals.txt", "4\n1 2 3 4\n");
    Put("new.sl4", "the old output\n");
    // Links of the solution file keep its suffix, which the program adds to the
    // names of solution files it is given.
    const std::string vic = c.victim, suffix = vic.substr(vic.find('.'));
    std::string name = vic;
    // Comparing the texts of names would miss the ./ spelling and both kinds of link; they show
    // only when the files themselves are compared. A hard link is a second name of the same file,
    // with nothing in its path that points to the first.
    switch (c.way) {
      // The bare name reaches the file because the child runs in the test folder.
      case Way::Plain: break;
      case Way::Dot: name = dir_ + "/./" + vic; break;
      case Way::Absolute: name = Path(vic); break;
      case Way::HardLink: name = Path("other" + suffix); std::filesystem::create_hard_link(Path(vic), name); break;
      // The target of the link is a bare name, which the system looks up from the folder of the
      // link itself, here the test folder.
      case Way::SymLink: name = Path("other" + suffix); std::filesystem::create_symlink(vic, name); break;
    }
    const std::string output = c.output;
    // The program adds .sl4 to the name of the new file, so the suffix is taken off first:
    // other.sl4 is given as other and comes back as the link. Log and report names are used as
    // they stand.
    const std::string newName = output == "new" ? name.substr(0, name.size() - suffix.size()) : Path("new");
    const std::string rpt = output == "rpt" ? "rpt\n" + name + "\n" : "";
    const std::string log = output == "log" ? name : Path("run.log");
    const std::string before = Slurp(c.victim);
    EXPECT_EQ(RunVarnix(dir_, rpt + " \n" + Path("src") + "\n" + newName + "\na\n" + Path("vals.txt") + "\n", log), 1)
        << Slurp("out.txt");
    EXPECT_EQ(Slurp(c.victim), before);
    // When the new file is the output under test it has another name, so new.sl4 says something
    // about the run only in the log and report cases.
    if (output != "new") {
      EXPECT_EQ(Slurp("new.sl4"), "the old output\n");
    }
    // The reason is in the log, or on the terminal when the log is what was refused.
    const std::string said = output == "log" ? Slurp("out.txt") : Log();
    EXPECT_NE(said.find(output == "log" ? "The log file is not kept" : "it cannot be its"), std::string::npos) << said;
    EXPECT_EQ(said.find("has been deleted"), std::string::npos) << said;
  }
}

TEST_F(VarnixTest, TheNewFileIsNeverTheReportLogOrStoredInputCopy) {
  // The new solution file named after an output opened before it: the run
  // fails and says why; that output keeps what it holds.
  struct C {
    const char* what;
    const char* options;  // @: the new file's name with its suffix
    bool log;             // -lon names the new file
    const char* first;    // what the shared file holds after the run
  } cases[] = {
      {"report", "rpt\n@\n", false, "[Result]"},
      {"stored-input copy", "sif\n@\n", false, "bat  !"},
      {"log", "", true, "KALDREX log file"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove(e.path());
    Source("ha");
    Put("vals.txt", "4\n1 2 3 4\n");
    std::string options = c.options;
    // The report and the stored-input copy are named with the suffix, while the answer for the new
    // file goes without it and gets .sl4 added. Only so do both names reach the same file.
    if (const auto at = options.find('@'); at != std::string::npos) options.replace(at, 1, Path("new.sl4"));
    const std::string log = c.log ? Path("new.sl4") : Path("run.log");
    EXPECT_EQ(RunVarnix(dir_, options + " \n" + Path("src") + "\n" + Path("new") + "\na\n" + Path("vals.txt") + "\n", log),
              1)
        << Slurp("out.txt");
    EXPECT_NE(Slurp("new.sl4").find(c.first), std::string::npos) << Slurp("new.sl4").substr(0, 2000);
    // When the log is the shared file, the refusal is written into that file, which also shows
    // that the log went on after the new file was turned down.
    const std::string said = c.log ? Slurp("new.sl4") : Log();
    EXPECT_NE(said.find("This file is already an output of this run; it cannot take a second one."), std::string::npos)
        << said;
  }
}

TEST_F(VarnixTest, CountsAreCheckedAgainstWhatTheFileHolds) {
  // Each case sets one count of a small solution file far beyond what the file
  // holds: the run ends in an orderly failure, in little memory, and the old
  // new file stays.
  struct C {
    const char* what;
    const char* layout;
    const char* after;   // the record before the changed one holds these four bytes
    int skip;            // further records to pass over
    std::size_t offset;  // of the count in the changed record
    std::int32_t value;
  } cases[] = {
      {"description count of the header", "ha", "VDSC", 0, 84, 1 << 27},
      {"description count", "4b", "VDSC", 0, 8, 1 << 27},
      {"copied header's rows", "ha", "PSHK", 0, 84, 1 << 27},
      {"copied header's columns", "ha", "PSHK", 0, 88, 1 << 28},
      {"components of a variable", "4b", "VARS", 1, 16, 1 << 24},
      {"components of a variable, more", "4b", "VARS", 1, 16, 1 << 26},
      {"components of a variable", "ha", "VNCP", 1, 32, 1 << 24},
      // A damaged file, not an internal error of the program.
      {"copied header's row range ending at the least integer", "ha", "PSHK", 1, 20, INT_MIN},
      {"copied header's column range ending at the least integer", "ha", "PSHK", 1, 28, INT_MIN},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.layout);
    Source(c.layout);
    auto recs = RecordsOf(Path("src.sl4"));
    bool changed = false;
    // With VARS at index i and skip 1 the changed record is i + 2, so the loop must stop early
    // enough for i + 1 + skip to stay inside the list. The four-byte test keeps a data record that
    // happens to begin with the same letters from being taken for the name.
    for (std::size_t i = 0; i + 1 + c.skip < recs.size() && !changed; ++i) {
      if (!Begins(recs[i], c.after) || recs[i].size() != 4) continue;
      auto& r = recs[i + 1 + static_cast<std::size_t>(c.skip)];
      ASSERT_GE(r.size(), c.offset + 4);
      std::memcpy(r.data() + c.offset, &c.value, 4);
      changed = true;
    }
    ASSERT_TRUE(changed);
    WriteRecords(Path("src.sl4"), recs);
    Put("new.sl4", "the old output\n");
    EXPECT_EQ(Run("rpt\n" + Path("run.rpt") + "\n", "a\n", "4\n1 2 3 4\n"), 1) << Log();
    EXPECT_LT(maxRssKb_, 256 * 1024);
    EXPECT_EQ(Slurp("new.sl4"), "the old output\n");
    EXPECT_NE(Slurp("run.rpt").find("Status = error"), std::string::npos) << Log();
    // Refused for what the file holds, not for what memory could hold.
    EXPECT_EQ(Log().find("Insufficient memory"), std::string::npos) << Log();
    // For the cases with INT_MIN as the end of a range, a length worked out as end - start + 1
    // from a start of 1 would leave the range of int, so this line and the report check below tell
    // a refused file from a failed calculation.
    EXPECT_EQ(Log().find("internal program error"), std::string::npos) << Log();
    EXPECT_NE(Slurp("run.rpt").find("Internal error = no"), std::string::npos) << Slurp("run.rpt");
  }
}

TEST_F(VarnixTest, InputsThatAreNotRegularFilesAreRefused) {
  // A Values file that never ends, and a pipe no one writes to: refused when
  // named, with no temporary left behind.
  Source("ha");
  ASSERT_EQ(mkfifo(Path("pipe.txt").c_str(), 0600), 0);
  for (const std::string& values : {std::string("/dev/zero"), Path("pipe.txt")}) {
    SCOPED_TRACE(values);
    Put("new.sl4", "the old output\n");
    // Opening a pipe for reading normally blocks until a writer comes, so a refusal here means
    // that the kind of file was looked at before any reading. RunVarnix is used for its time
    // limit: if the refusal failed, the test would end with -2 and not hang.
    EXPECT_EQ(RunVarnix(dir_, " \n" + Path("src") + "\n" + Path("new") + "\na\n" + values + "\n", Path("run.log")), 1);
    EXPECT_NE(Log().find("This is not an ordinary file"), std::string::npos) << Log();
    EXPECT_EQ(Slurp("new.sl4"), "the old output\n");
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().find("kxnew~"), std::string::npos) << e.path();
  }
}

TEST_F(VarnixTest, FolderAndFileNamesBeyondLatin1) {
  // Names are the system's bytes (UTF-8): accents, the euro sign and CJK
  // characters in the folder, in the stored-input answers and in -lon.
  Source("ha");
  const std::string values = "4\n10 20\n30 40 99\n";
  // One folder name is written as two adjacent literals because a \x escape takes in all
  // hexadecimal digits that follow, and the letter e after \x9F is one. The last stem also has a
  // blank in it.
  struct C {
    const char* folder;
    const char* stem;
  } cases[] = {{"Mod\xC3\xA8les", "caf\xC3\xA9"},
               {"Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC", "na\xC3\xAFve\xE2\x82\xAC"},
               {"\xE6\xA8\xA1\xE5\x9E\x8B", "\xE7\xBB\x93\xE6\x9E\x9C \xE2\x82\xAC"}};
  for (const C& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string sub = Path(c.folder) + "/", stem = sub + c.stem;
    std::filesystem::create_directories(sub);
    std::filesystem::copy_file(Path("src.sl4"), stem + ".sl4");
    // The temporary stream is closed at the end of this statement, so the values are on disk
    // before the run starts.
    std::ofstream(stem + ".txt", std::ios::binary) << values;
    const std::string log = stem + ".log";
    ASSERT_EQ(RunVarnix(dir_, " \n" + stem + "\n" + stem + "-new\na\n" + stem + ".txt\n", log), 0) << Log();
    ASSERT_TRUE(std::filesystem::exists(stem + "-new.sl4"));
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(testutil::HasWrapped(text, stem + "-new")) << text;
    // The new file holds what the plain-named run gives.
    std::filesystem::copy_file(stem + "-new.sl4", Path("new.sl4"), std::filesystem::copy_options::overwrite_existing);
    Back b = Read();
    ASSERT_EQ(b.st, "") << Out();
    EXPECT_EQ(b.cums, (std::vector<float>{10, 20, 30, 40}));
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
