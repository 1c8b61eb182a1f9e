// Kembir, Tolva and Mursen run as the sensitivity-analysis batch files run them:
// "-sti FILE -lon LOG" in a work folder, judged by exit code, log and files.
#include <gtest/gtest.h>

#include "support/counted.h"
#include "support/otheruser.h"
#include "support/testutil.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/freeread.h"
#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

namespace fs = std::filesystem;

// Runs the console programs as child processes and judges them by exit code and by the text of the
// files they leave. SetUp makes a fresh temporary folder for each test; Put, PutMoments and
// PutChainInputs fill it, Run or RunAtTerminal starts a program with that folder as its current
// folder, and Get, Has and ValuesOf read back the result. The .sti text names files relative to
// the folder, so the answers and inputs must be written before the run. Files stay between the
// runs of one test, and several tests build on what the previous run left.
class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X characters, so tmpl has to be a writable string
    // and names the folder only after the call. A failed ASSERT in SetUp makes gtest skip the test
    // body, so no test goes on with an empty dir_.
    std::string tmpl = ::testing::TempDir() + "kxprogXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl;
    dir_ = tmpl;
  }
  void TearDown() override {
    // The overload with an error_code does not throw, so a file that cannot be removed does not
    // fail a test that has already been judged.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string P(const std::string& n) const { return dir_ + "/" + n; }
  void Put(const std::string& n, const std::string& text) const {
    std::ofstream f(P(n), std::ios::binary);
    f << text;
  }
  // The inputs of Kembir, Tolva and Mursen for one run of the chain; clc is
  // the calculation-number file's text ("1\n3\n" when empty).
  void PutChainInputs(const char* clc) const;
  // Moments files as Tolva leaves them, with the record that Mursen and a
  // later calculation go on from.
  void PutMoments(const std::string& m1, const std::string& m2) const {
    Put("ssasim.m1", m1);
    Put("ssasim.m2", m2);
    // The record is made once both files are on disk. A test that rewrites a moments file by hand
    // has to call CountedAs again before the next run that goes on from it, as the Tolva tests
    // below do.
    kx::testutil::CountedAs({P("ssasim.m1"), P("ssasim.m2")}, 1, 1);
  }
  // Returns the bytes unchanged, without newline conversion, so whole files can be compared
  // exactly. A file that cannot be opened gives an empty string, the same as an empty file; use
  // Has where the difference matters.
  std::string Get(const std::string& n) const {
    std::ifstream f(P(n), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool Has(const std::string& n) const { return fs::exists(P(n)); }
  // Runs program with "-sti sti -lon log" in the work folder; the exit code.
  int Run(const char* program, const std::string& sti, const std::string& log) const {
    ChildProcess child;
    int err = 0;
    std::vector<std::string> argv = {program, "-sti", sti, "-lon", log};
    // A failed start gives -1000 minus err, and code begins at -1. Both lie outside the exit
    // statuses 0 to 255, so neither can be mistaken for the 0, 1 or 4 that the tests expect.
    if (!SpawnChild(ChildKind::Computation, std::string(program), argv, dir_, child, err)) return -1000 - err;
    int code = -1;
    kx::testutil::PollUntil([&] { return ChildHasEnded(child.handle, &code); }, kx::testutil::kRunWaitMs);
    return code;
  }
  // Runs program interactively: the terminal answers come from the file input,
  // the terminal output goes to the file output.
  int RunAtTerminal(const char* program, const std::string& input, const std::string& output) const {
    // The opens listed here happen in the child, after it has taken over the changed current
    // folder, so they use the full names from P. Standard error is not redirected and still
    // reaches the test's own output.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, P(input).c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, P(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn has no portable way to give the child a current folder, so the test process
    // moves there itself and moves back straight after the start. The current folder belongs to
    // the whole process, so nothing that relies on relative names may run in between.
    std::string old = fs::current_path().string();
    fs::current_path(dir_);
    char* const argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    // posix_spawn does not search PATH, and the current folder is already the work folder, so
    // program has to be an absolute path.
    int rc = posix_spawn(&pid, program, &fa, nullptr, argv, environ);
    fs::current_path(old);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // The wait has no time limit, so the input file has to carry enough answers to bring the
    // program to its end. An exit gives its status, a death by signal -2, and a program that was
    // not started gave -1 above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  // The values of a one-dimensional array written by Kembir.
  std::vector<double> ValuesOf(const std::string& n) const {
    std::istringstream is(Get(n));
    std::string line;
    std::vector<double> v;
    bool after = false;
    while (std::getline(is, line)) {
      // Everything up to the first line with a ';' is heading and gives no values; that line
      // itself is skipped too, so its sizes are not taken for data.
      if (line.find(';') != std::string::npos) {
        after = true;
        continue;
      }
      // A line with a '!' is dropped whole, and words that FreeItemReal does not accept are passed
      // over. Values come back in file order, so for an array of two dimensions the caller has to
      // know whether rows or columns were written.
      if (!after || line.find('!') != std::string::npos) continue;
      std::istringstream ls(line);
      std::string w;
      while (ls >> w) {
        double x = 0;
        if (FreeItemReal(w, x)) v.push_back(x);
      }
    }
    return v;
  }
  // Full path of the work folder, without a trailing slash; P adds the slash.
  std::string dir_;
};

// The line of blanks and '!' that stands in Kembir's .sti files between the option lines, such as
// rpt with its file name, and the first data file. The Tolva and Mursen inputs in these tests have
// an empty line in that place.
const char kOpts[] = "  !\n";

// Answer R expects NEW1 = OR1 * NEW2 / OR2: 2*8/4 = 4 and 4*1/2 = 2. The middle base value is
// -0.0, for which no ratio exists, and the old value 3 is expected back. Writing it with a minus
// sign checks that a negative zero counts as zero too.
TEST_F(ProgramsTest, KembirRatioAndDifference) {
  Put("or1.dat", "! dependent\n3 real ;\n2 3 4\n");
  Put("or2.dat", "3 ;\n4 -0.0 2\n");
  Put("new2.dat", "3 real row_order ;\n8 5 1\n");
  Put("kembir.sti", std::string("rpt\nkembir.rpt\n") + kOpts + "or1.dat\nor2.dat\nnew2.dat\nnew1.dat\nR\n");
  ASSERT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 0) << Get("kembir.log");
  EXPECT_EQ(ValuesOf("new1.dat"), (std::vector<double>{4, 3, 2}));
  const std::string log = Get("kembir.log");
  EXPECT_NE(log.find("<KEMBIR    Version 2.2      Novebmer 2004>"), std::string::npos);
  EXPECT_NE(log.find(" File holding Original values for dependent one\n  ----------------------------------------------\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("(Written real array, size 3.)"), std::string::npos);
  EXPECT_NE(log.find("(The program has completed without error.)"), std::string::npos);
  EXPECT_NE(Get("kembir.rpt").find("Status = ok"), std::string::npos);
  // Answer d expects NEW1 = OR1 + (NEW2 - OR2): 2+(8-4) = 6, 3+(5-0) = 8 and 4+(1-2) = 3. A zero
  // base value needs no special case here. This .sti stays in place for the two runs that follow,
  // so they take differences as well.
  Put("kembir.sti", std::string(kOpts) + "or1.dat\nor2.dat\nnew2.dat\nnew1.dat\nd\n");
  ASSERT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 0) << Get("kembir.log");
  EXPECT_EQ(ValuesOf("new1.dat"), (std::vector<double>{6, 8, 3}));
  // A repeat count stands for its values; a comment holds none.
  Put("or1.dat", "3 real ;\n3*2 ! 9*9\n");
  Put("or2.dat", "3 ;\n1 1 1\n");
  Put("new2.dat", "3 ;\n2 2 2\n");
  ASSERT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 0) << Get("kembir.log");
  // 3*2 stands for 2 2 2, so each result is 2+(2-1) = 3. Reading the 9*9 behind the '!' would have
  // given twelve values for an array of three.
  EXPECT_EQ(ValuesOf("new1.dat"), (std::vector<double>{3, 3, 3}));
  // Two dimensions: NEW1 comes out in the layout that NEW2 was read in.
  Put("or1.dat", "2 2 real ;\n1 2\n3 4\n");
  Put("or2.dat", "2 2 ;\n1 1\n1 1\n");
  Put("new2.dat", "2 2 col_order;\n2 2\n2 2\n");
  ASSERT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 0) << Get("kembir.log");
  EXPECT_NE(Get("new1.dat").find(" 2 2  real col_order;"), std::string::npos) << Get("new1.dat");
  // Each element grows by 2-1 = 1, which makes the rows 2 3 and 4 5. Written by columns, as NEW2
  // was, they come out as 2 4 3 5; row order would give 2 3 4 5.
  EXPECT_EQ(ValuesOf("new1.dat"), (std::vector<double>{2, 4, 3, 5}));
}

TEST_F(ProgramsTest, KembirAtTheTerminalAsksAgain) {
  Put("a1.dat", "3 ;\n1 2 3\n");
  Put("a2.dat", "3 ;\n1 1 1\n");
  Put("a3.dat", "3 ;\n2 2 2\n");
  // The answers in order: an empty line, a file that does not exist, y, the three inputs, the new
  // file, then q, which is not a valid choice, and r. At the terminal both mistakes lead to
  // another question, whereas a wrong choice in a batch run ends it, as the answer x shows in the
  // next test. The results are 1*2/1, 2*2/1 and 3*2/1.
  Put("answers.txt", "\nmissing.dat\ny\na1.dat\na2.dat\na3.dat\nnew1.dat\nq\nr\n");
  ASSERT_EQ(RunAtTerminal(KEMBIR_PATH, "answers.txt", "screen.txt"), 0) << Get("screen.txt");
  const std::string screen = Get("screen.txt");
  EXPECT_NE(screen.find("Your choice 'q' is not one of those expected."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Constant Ratio [R] or Difference[D] ?"), std::string::npos);
  EXPECT_NE(screen.find("UNABLE TO OPEN EXISTING FILE 'missing.dat'."), std::string::npos);
  EXPECT_EQ(ValuesOf("new1.dat"), (std::vector<double>{2, 4, 6}));
}

// Each case is a batch run that must end with exit code 1, its own status text in the log, and the
// old new1.dat untouched. Keeping the old content is only possible if Kembir does not write into
// new1.dat itself before the result is complete.
TEST_F(ProgramsTest, KembirFailuresLeaveNoNewFile) {
  struct Case {
    const char* or1;
    const char* new2;
    const char* answer;
    const char* status;
    const char* or2 = nullptr;  // when not the same as or1
  };
  // The first case has twelve values in both arrays but shapes 4 by 3 and 3 by 4, so a check of
  // the totals alone would let it pass. In the third, 2*1 and 1 give three values where five are
  // claimed; counting the 3*4 in the comment would make six and hide the shortage.
  const Case cases[] = {
      {"4 3 ;\n1 2 3\n4 5 6\n7 8 9\n1 2 3\n", "3 4 ;\n1 2 3 4\n5 6 7 8\n9 1 2 3\n", "r", "E-Error reading values 3"},
      {"! only comments\n\n", "3 ;\n1 2 3\n", "r", "E-Error on preliminary read of OR1V values"},
      {"5 ;\n2*1 ! 3*4\n1\n", "5 ;\n1 2 3 4 5\n", "r", "E-File claims more values than it holds"},
      {"3 ;\n1 2 3\n", "3 integer ;\n1 2 3\n", "r", "E-Unexpected input in non-recovery mode"},
      {"3 ;\n1 2 3\n", "4 ;\n1 2 3 4\n", "d", "E-TOTSIZ problem with NEW2V"},
      {"3 ;\n1 2 3\n", "3 ;\n1 2 3\n", "x", "E-Unexpected choice in batch"},
      // 2**64 values: a product taken modulo 2**64 would see none. Nothing is
      // taken for them: the file is damaged, not memory short.
      {"65536 65536 65536 65536 ;\n1\n", "3 ;\n1 2 3\n", "r", "E-File claims more values than it holds"},
      {"100000 100000 ;\n1 2\n", "3 ;\n1 2 3\n", "r", "E-File claims more values than it holds"},
      // Values in range, results beyond it: 3e38 + (3e38 - 1), and 3e38 / 0.5.
      {"2 ;\n3e38 1\n", "2 ;\n3e38 1\n", "d", "E-Arithmetic problem", "2 ;\n1 1\n"},
      {"2 ;\n1 3e38\n", "2 ;\n1 1\n", "r", "E-Arithmetic problem", "2 ;\n1 0.5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Put("or1.dat", c.or1);
    // When a case gives no or2, the base file repeats or1. Sizes and values then agree between the
    // two, and the fault under test is the one in or1, new2 or the answer.
    Put("or2.dat", c.or2 ? c.or2 : c.or1);
    Put("new2.dat", c.new2);
    Put("new1.dat", "old content\n");
    Put("kembir.sti", std::string(kOpts) + "or1.dat\nor2.dat\nnew2.dat\nnew1.dat\n" + c.answer + "\n");
    EXPECT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 1);
    const std::string log = Get("kembir.log");
    EXPECT_NE(log.find(std::string("(") + c.status + ")"), std::string::npos) << log;
    EXPECT_NE(log.find("(ERROR RETURN FROM ROUTINE: KEMBIR)"), std::string::npos);
    EXPECT_NE(log.find(" Incomplete new file deleted."), std::string::npos);
    EXPECT_NE(log.find("(The program terminated with an error.)"), std::string::npos);
    // The file the new one was to replace is left as it was.
    EXPECT_EQ(Get("new1.dat"), "old content\n");
  }
}

// The formatted solution file of one calculation: shocks, then n values in
// fields of 16 characters, five a line.
std::string ProgramsSlf(const std::vector<std::tuple<int, int, double>>& shocks, const std::vector<double>& v) {
  std::string t = "-1\n";
  for (auto [a, b, x] : shocks) t += " " + std::to_string(a) + " " + std::to_string(b) + " " + FreeRealText(x) + "\n";
  t += " 0 0 0.0\n " + std::to_string(v.size()) + " 1\n";
  for (std::size_t i = 0; i < v.size(); ++i) {
    char b[32];
    // The fields have no separator of their own. A positive number takes 15 characters and leaves
    // one blank, while a negative one such as -1.000000000E+00 fills all 16 and touches its
    // neighbour. A negative number with a three-digit exponent would take 17 and shift the rest of
    // the line, so keep test values within two exponent digits.
    std::snprintf(b, sizeof b, "%16.9E", v[i]);
    t += b;
    // The second condition ends a short last line. With exactly five or ten values both conditions
    // hold at once, and still only one newline is written.
    if ((i + 1) % 5 == 0 || i + 1 == v.size()) t += "\n";
  }
  return t;
}

// Builds Tolva's answers: the option dro with the error flag file, the empty line, the four input
// files, the number of moments and one file name for each. With moments 0 the text ends in "0\n",
// which the test of too many moments cuts off to put its own number there.
std::string TolvaSti(int moments) {
  std::string t = "dro\ntolva.err\n\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n" + std::to_string(moments) + "\n";
  for (int k = 1; k <= moments; ++k) t += "ssasim.m" + std::to_string(k) + "\n";
  return t;
}

TEST_F(ProgramsTest, AWholeSensitivityAnalysis) {
  // The dependent parameter keeps its ratio to a parameter that takes three
  // quadrature values; the model's "results" are the new dependent values and
  // their sum, the shock is the varying parameter's new first value.
  const std::vector<double> base1 = {2, 3, 4, 5, 6, 7}, base2 = {4, 1, 2, 8, 3, 5};
  const double factors[3] = {0.8, 1.0, 1.3}, weights[3] = {0.25, 0.5, 0.25};
  Put("or1.dat", "2 3 real ;\n2 4 6\n3 5 7\n");
  Put("or2.dat", "2 3 real ;\n4 2 3\n1 8 5\n");
  std::vector<std::vector<double>> results;
  double total = 0;
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    std::string new2 = "2 3 real col_order ;\n";
    // Two values make one line, one column of the 2 by 3 array. Multiplying every base value by
    // the same factor makes each ratio equal to that factor, so the expected result is simply
    // base1 * factors[p].
    for (int i = 0; i < 6; ++i) new2 += FreeRealText(base2[static_cast<std::size_t>(i)] * factors[p]) + (i % 2 ? "\n" : " ");
    Put("new2.dat", new2);
    fs::remove(P("new1.dat"));
    Put("kembir.sti", std::string(kOpts) + "or1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n");
    ASSERT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 0) << Get("kembir.log");
    std::vector<double> r = ValuesOf("new1.dat");
    ASSERT_EQ(r.size(), 6u);
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(r[static_cast<std::size_t>(i)], base1[static_cast<std::size_t>(i)] * factors[p], 1e-5);
    double sum = 0;
    for (double x : r) sum += x;
    r.push_back(sum);
    results.push_back(r);
    // sawgt.wgt holds the weight of this calculation and then the running total up to it: 0.25,
    // 0.75 and 1.0 over the three rounds. Tolva checks the total at the last calculation, so the
    // sum has to include the current weight before the file is written.
    total += weights[p];
    Put("saclc.clc", std::to_string(p + 1) + "\n3\n");
    Put("sawgt.wgt", FreeRealText(weights[p]) + "\n" + FreeRealText(total) + "\n");
    Put("saend.end", " \n");
    Put("tolva.err", "flag\n");
    // The shocks scale with the same factors, one of them negative, so that sums with a minus sign
    // are covered too. The calculated values are Kembir's output of this round with their sum
    // added as a seventh.
    Put("ssasim.slf", ProgramsSlf({{2, 1, 4 * factors[p]}, {3, 2, -factors[p]}}, r));
    Put("tolva.sti", TolvaSti(2));
    ASSERT_EQ(Run(TOLVA_PATH, "tolva.sti", "tolva.log"), 0) << Get("tolva.log");
    // A good run deletes the error flag, which is why it is written anew in each round. The ending
    // file goes only with the last calculation, so it is still there for p = 0 and 1 and gone for
    // p = 2.
    EXPECT_FALSE(Has("tolva.err"));
    EXPECT_EQ(Has("saend.end"), p < 2);
  }
  EXPECT_NE(Get("tolva.log").find("Total of all weights is 1.0000000"), std::string::npos) << Get("tolva.log");
  Put("mursen.sti", "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  // Means and standard deviations computed here, independently.
  auto check = [&](const std::string& file, bool sd) {
    std::istringstream is(Get(file));
    int first = 0, s = 0, n = 0;
    is >> first >> s;
    ASSERT_EQ(first, -1);
    ASSERT_EQ(s, 2);
    const double shockBase[2] = {4, -1};
    for (int j = 0; j < 2; ++j) {
      int var = 0, comp = 0;
      std::string val;
      is >> var >> comp >> val;
      // m and m2 are the weighted sums of the value and of its square. For the first shock m =
      // 4*(0.2+0.5+0.325) = 4.1 and m2 = 16*(0.16+0.5+0.4225) = 17.32, so the deviation is
      // sqrt(17.32-16.81), about 0.714. No division by the total weight is needed, since the
      // weights add up to one.
      double m = 0, m2 = 0, x = 0;
      for (int p = 0; p < 3; ++p) {
        m += weights[p] * shockBase[j] * factors[p];
        m2 += weights[p] * std::pow(shockBase[j] * factors[p], 2);
      }
      ASSERT_TRUE(FreeItemReal(val, x));
      EXPECT_EQ(var, j == 0 ? 2 : 3);
      EXPECT_NEAR(x, sd ? std::sqrt(m2 - m * m) : m, 1e-12);
    }
    is >> n;
    ASSERT_EQ(n, 7);
    for (int i = 0; i < n; ++i) {
      std::string val;
      is >> val;
      double x = 0, m = 0, m2 = 0;
      ASSERT_TRUE(FreeItemReal(val, x));
      for (int p = 0; p < 3; ++p) {
        m += weights[p] * results[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
        m2 += weights[p] * std::pow(results[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)], 2);
      }
      // The results went through ProgramsSlf, which keeps ten significant digits, so the tolerance
      // is wider than the one for the shocks and grows with the size of the mean.
      EXPECT_NEAR(x, sd ? std::sqrt(m2 - m * m) : m, 1e-9 * (1 + std::fabs(m))) << file << " " << i;
    }
  };
  check("ssasim.m1", false);
  check("ssasim.sd", true);
}

TEST_F(ProgramsTest, TolvaMergesShocksAndRefusesBadInput) {
  // The batch file writes the error flag before every run; a run without error deletes it.
  auto tolva = [&]() {
    Put("tolva.err", "flag\n");
    return Run(TOLVA_PATH, "tolva.sti", "tolva.log");
  };
  Put("sawgt.wgt", "0.25 0.5\n0.25\n");
  Put("saend.end", " \n");
  Put("saclc.clc", "1 2\n");
  Put("tolva.err", "flag\n");
  // With weight 0.25 the first calculation leaves 0.25 for each of its shocks 1 1, 1 3 and 2 1.
  // These sums are what the second calculation has to merge with a different list of shocks.
  Put("ssasim.slf", ProgramsSlf({{1, 1, 1.0}, {1, 3, 1.0}, {2, 1, 1.0}}, {2.0}));
  Put("tolva.sti", TolvaSti(2));
  ASSERT_EQ(tolva(), 0) << Get("tolva.log");
  // Value 2 with weight 0.25: 0.5 and 1.0.
  EXPECT_NE(Get("ssasim.m1").find(" 1\n 5.0000000000000000E-01\n"), std::string::npos) << Get("ssasim.m1");
  EXPECT_NE(Get("ssasim.m2").find(" 1\n 1.0000000000000000E+00\n"), std::string::npos);
  Put("saclc.clc", "2 3\n");
  Put("ssasim.slf", ProgramsSlf({{1, 1, 2.0}, {1, 2, 2.0}, {2, 1, 2.0}, {3, 1, 2.0}}, {2.0}));
  ASSERT_EQ(tolva(), 0) << Get("tolva.log");
  const std::string m1 = Get("ssasim.m1");
  // The second run adds 0.25*2 = 0.5 to each shock it has. 1 1 and 2 1 occur in both runs and
  // reach 0.75; 1 2 and 3 1 are new and start at 0.5; 1 3 is missing from the second run and keeps
  // its 0.25. The merged list stays in ascending order, and the value is 0.5+0.5 = 1.
  EXPECT_EQ(m1, " -1\n"
                " 1 1 7.5000000000000000E-01\n"
                " 1 2 5.0000000000000000E-01\n"
                " 1 3 2.5000000000000000E-01\n"
                " 2 1 7.5000000000000000E-01\n"
                " 3 1 5.0000000000000000E-01\n"
                " 0 0 0.0000000E+00\n"
                " 1\n"
                " 1.0000000000000000E+00\n");
  // A second moments file of another length: no moments file changes.
  const std::string m2 = Get("ssasim.m2");
  // This file has the right shocks but two values where the solution file has one. The fault shows
  // only at the second moments file, when the new first moments could already have been worked
  // out, so an unchanged ssasim.m1 proves that neither file is replaced unless both can be.
  Put("ssasim.m2", " -1\n 1 1 1.0\n 1 2 1.0\n 1 3 1.0\n 2 1 1.0\n 3 1 1.0\n 0 0 0.0\n 2\n 1.0 1.0\n");
  const std::string m2bad = Get("ssasim.m2");
  // Moments made by hand go with a record of the calculation they count.
  const auto counted = [&]() { kx::testutil::CountedAs({P("ssasim.m1"), P("ssasim.m2")}, 1, 3); };
  counted();
  Put("tolva.err", "flag\n");
  EXPECT_EQ(tolva(), 1);
  EXPECT_NE(Get("tolva.log").find("(E-Incompatible files)"), std::string::npos) << Get("tolva.log");
  EXPECT_EQ(Get("ssasim.m1"), m1);
  EXPECT_EQ(Get("ssasim.m2"), m2bad);
  EXPECT_TRUE(Has("tolva.err"));
  // Shocks out of order are refused.
  Put("ssasim.m2", m2);
  counted();
  Put("ssasim.slf", ProgramsSlf({{2, 1, 1.0}, {1, 1, 1.0}}, {2.0}));
  EXPECT_EQ(tolva(), 1);
  EXPECT_NE(Get("tolva.log").find("(E-Shock list not in ascending order)"), std::string::npos);
  EXPECT_EQ(Get("ssasim.m1"), m1);
  // The last calculation checks the total of the weights.
  Put("ssasim.slf", ProgramsSlf({{1, 1, 2.0}}, {2.0}));
  // The numbers 2 2 make this the last calculation, the one that checks the total. A total of
  // 0.9998 is refused and 0.99995 is accepted, so the two runs enclose the tolerance: a shortfall
  // of 0.0002 is too much and one of 0.00005 is not.
  Put("saclc.clc", "2 2\n");
  Put("sawgt.wgt", "0.5\n0.9998\n");
  EXPECT_EQ(tolva(), 1);
  EXPECT_NE(Get("tolva.log").find("(E-Total of weights is not one, as expected)"), std::string::npos);
  // A refused last calculation has to keep the ending file; it is gone only after the accepted run
  // below.
  EXPECT_TRUE(Has("saend.end"));
  Put("sawgt.wgt", "0.5\n0.99995\n");
  Put("ssasim.m1", m1);
  Put("ssasim.m2", m2);
  counted();
  EXPECT_EQ(tolva(), 0) << Get("tolva.log");
  EXPECT_FALSE(Has("saend.end"));
  // A calculation number of 0 is found at the first moments file.
  Put("saend.end", " \n");
  Put("saclc.clc", "0 2\n");
  EXPECT_EQ(tolva(), 1);
  const std::string log = Get("tolva.log");
  EXPECT_NE(log.find("MOMENTS FILE number 1"), std::string::npos);
  EXPECT_NE(log.find("(E-Invalid CALCNO)"), std::string::npos);
  EXPECT_NE(log.find("(ERROR RETURN FROM ROUTINE: TOLVA)"), std::string::npos);
}

TEST_F(ProgramsTest, TolvaShockSectionsOfALaterCalculation) {
  Put("sawgt.wgt", "0.5\n0.5\n");
  Put("saend.end", " \n");
  Put("saclc.clc", "2 3\n");
  Put("tolva.sti", TolvaSti(2));
  // The first moments file is the same in all cases and has the shocks 1 1 and 2 1, while most
  // solution files have just 1 1. The merged list therefore has two shocks, and the second moments
  // file is expected to show the same two.
  const std::string m1 = " -1\n 1 1 2.5\n 2 1 2.5\n 0 0 0.0\n 1\n 2.5\n";
  struct Case {
    const char* slf;
    const char* m2;
    const char* status;
  };
  // In the second and third cases the second moments file does not end after two shocks: one goes
  // on with 3 1, the other has -1 0 where 0 0 belongs. In the last three the solution file is at
  // odds: no shock section although file 1 has one, a 2 after the number of values, and an end
  // line whose value is not zero.
  const Case cases[] = {
      // Fewer shocks than file 1: the terminator comes before the expected end.
      {"-1\n 1 1 1.0\n 0 0 0.0\n 1 1\n 2.0\n", " -1\n 1 1 2.5\n 0 0 0.0\n 1\n 6.5\n", "E-KSHOC2 problem"},
      {"-1\n 1 1 1.0\n 0 0 0.0\n 1 1\n 2.0\n", " -1\n 1 1 2.5\n 2 1 2.5\n 3 1 2.5\n 0 0 0.0\n 1\n 6.5\n",
       "E-Expect 0,0,0 case 2"},
      {"-1\n 1 1 1.0\n 0 0 0.0\n 1 1\n 2.0\n", " -1\n 1 1 2.5\n 2 1 2.5\n -1 0 0.0\n 1\n 6.5\n",
       "E-Expect 0,0,0 case 2"},
      {"1 1\n 2.0\n", " 1\n 6.5\n", "E-ARESH1,ARESH2 are different"},
      {"-1\n 1 1 1.0\n 0 0 0.0\n 1 2\n 2.0\n", " 1\n 6.5\n", "E-Unexpected NSOL2"},
      {"-1\n 1 1 1.0\n 0 0 1.0\n 1 1\n 2.0\n", " 1\n 6.5\n", "E-Expect 0,0,0 case 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Put("ssasim.slf", c.slf);
    Put("ssasim.m1", m1);
    Put("ssasim.m2", c.m2);
    kx::testutil::CountedAs({P("ssasim.m1"), P("ssasim.m2")}, 1, 3);
    Put("tolva.err", "flag\n");
    // The shock-count mismatch is reported as an internal error.
    const bool internal = std::string(c.status) == "E-KSHOC2 problem";
    // An internal error ends with exit code 4 and the words about a fatal error; a refusal of the
    // input ends with 1 and must not carry those words.
    EXPECT_EQ(Run(TOLVA_PATH, "tolva.sti", "tolva.log"), internal ? 4 : 1);
    const std::string log = Get("tolva.log");
    EXPECT_NE(log.find(std::string("(") + c.status + ")"), std::string::npos) << log;
    EXPECT_EQ(log.find("A fatal error has occurred") != std::string::npos, internal);
    EXPECT_EQ(Get("ssasim.m1"), m1);
    EXPECT_EQ(Get("ssasim.m2"), c.m2);
  }
}

// The ending file of a later calculation, which Tolva rewrites, left by a
// teammate whom the group may not write it after: its refusal says whose it
// is, in the words of every refusal of another user's file, not a guess at a
// file in use or read-only; nothing is written.
TEST_F(ProgramsTest, TolvaTellsAnotherUsersEndingFileAsSuch) {
  if (std::string why; !kx::testutil::CanBeAnotherUser(why)) GTEST_SKIP() << why;
  Put("sawgt.wgt", "0.5\n0.5\n");
  Put("saend.end", " \n");
  Put("saclc.clc", "1 2\n");
  Put("ssasim.slf", ProgramsSlf({{1, 1, 1.0}}, {2.0}));
  Put("tolva.sti", TolvaSti(2));
  Put("tolva.err", "flag\n");
  // mkdtemp makes a folder that only its owner can enter, so it is opened up for the other user to
  // read, create and replace files in. The modes are set explicitly because those given by Put
  // depend on the umask. Only saend.end keeps 0644, which leaves it as the one input that the
  // other user can read but not write.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  for (const char* n : {"sawgt.wgt", "saclc.clc", "ssasim.slf", "tolva.sti", "tolva.err"})
    ASSERT_EQ(::chmod(P(n).c_str(), 0666), 0);
  ASSERT_EQ(::chmod(P("saend.end").c_str(), 0644), 0);
  ChildProcess child;
  int err = 0;
  // setpriv drops to user and group 65534 and then runs the program in its place, so the exit code
  // is Tolva's own. --clear-groups matters because a supplementary group kept from the starting
  // user could still give access.
  const std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         TOLVA_PATH, "-sti", "tolva.sti", "-lon", "tolva.log"};
  ASSERT_TRUE(SpawnChild(ChildKind::Computation, argv[0], argv, dir_, child, err)) << err;
  int code = -1;
  kx::testutil::PollUntil([&] { return ChildHasEnded(child.handle, &code); }, kx::testutil::kRunWaitMs);
  EXPECT_EQ(code, 1);
  std::string log;  // the words, whatever the line breaks
  // Folds each run of blanks and newlines into one blank and drops leading ones, so the long
  // message can be searched as one sentence wherever the log wraps it.
  for (const char c : Get("tolva.log")) {
    if (c != ' ' && c != '\n') log += c;
    else if (!log.empty() && log.back() != ' ') log += ' ';
  }
  // The files were created by this test process as user 0, so that user's name is the one expected
  // in the message. The number is the fallback for a system whose user list has no entry for it.
  struct passwd* pw = ::getpwuid(0);
  const std::string owner = pw != nullptr ? pw->pw_name : "user id 0";
  EXPECT_NE(log.find("%% UNABLE TO OPEN EXISTING FILE 'saend.end'. Because the file belongs to another user (" + owner +
                     "), who has not let you write it;"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Nothing has been changed."), std::string::npos) << log;
  EXPECT_EQ(log.find("perhaps the file is owned by another"), std::string::npos) << log;
  // The run was the first calculation, so a moments file would be a new one. Its absence shows
  // that the refusal came before any output was put in place.
  EXPECT_FALSE(Has("ssasim.m1"));
  EXPECT_EQ(Get("saend.end"), " \n");
  EXPECT_TRUE(Has("tolva.err"));
}

TEST_F(ProgramsTest, MursenMeansDeviationsAndRefusals) {
  Put("sawgt.wgt", "0.5\n1.0\n");
  // The total weight is 1, so the deviations are sqrt(5-2*2) = 1 and sqrt(36-6*6) = 0; a
  // difference of exactly zero is valid. Mursen also rewrites ssasim.m1 with the means, in its own
  // number format, so PutMoments has to supply both files again before another run.
  PutMoments("2\n2.0 6.0\n", "2\n5.0 36.0\n");
  Put("mursen.sti", "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  EXPECT_EQ(Get("ssasim.m1"), " 2\n 2.0000000000000000E+00 6.0000000000000000E+00\n");
  EXPECT_EQ(Get("ssasim.sd"), " 2\n 1.0000000000000000E+00 0.0000000000000000E+00\n");
  const std::string log = Get("mursen.log");
  EXPECT_NE(log.find("<MURSEN    Version 2.2      Novebmer 2004>"), std::string::npos);
  EXPECT_NE(log.find("STANDARD DEVIATION FILE"), std::string::npos);
  // Shock sections with no shocks.
  PutMoments("-1\n0 0 0.0\n1\n2.0\n", "-1\n0 0 0.0\n1\n5.0\n");
  ASSERT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 0) << Get("mursen.log");
  // After -1 comes the number of shocks, here 0, and then the single value, sqrt(5-2*2) = 1.
  EXPECT_EQ(Get("ssasim.sd"), " -1\n 0\n 1\n 1.0000000000000000E+00\n");
  // Failures leave both moments files as they were.
  struct Case {
    const char* wgt;
    const char* m1;
    const char* m2;
    const char* status;
  };
  // In the first case 3.9999 - 2*2 = -0.0001, which is refused and not rounded up to zero. Some
  // cases have a fault in only one of the two files and others a mismatch between them: two values
  // against one, a shock section against none, shock 1 2 against 1 3.
  const Case cases[] = {
      {"1\n1\n", "1\n2.0\n", "1\n3.9999\n", "E-Negative TEMP"},
      {"1\n1\n", "1\n2.0\n", "1\n0.0\n", "E-Negative TEMP"},
      {"1\n0\n", "1\n2.0\n", "1\n4.0\n", "E-Total of weights is not above zero"},
      {"1\n1\n", "2\n2.0 1\n", "1\n4.0\n", "E-NSOL error"},
      {"1\n1\n", "-1\n1 1 1.0\n0 0 0\n1\n2.0\n", "1\n4.0\n", "E-ARESH1,ARESH2 are different"},
      {"1\n1\n", "-1\n1 1 1.0\n1 2 1.0\n0 0 0\n1\n2.0\n", "-1\n1 1 1.0\n1 3 1.0\n0 0 0\n1\n4.0\n",
       "E-Incompatible VAR/COMP info on 2 files"},
      {"1\n1\n", "-1\n1 1 1.0\n0 0 1.0\n1\n2.0\n", "1\n4.0\n", "E-Expect 0,0,0 case 1"},
      // A total of the weights near zero takes a deviation past the largest real.
      {"1\n1e-300\n", "1\n0.0\n", "1\n3e38\n", "E-Arithmetic problem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Put("sawgt.wgt", c.wgt);
    PutMoments(c.m1, c.m2);
    Put("ssasim.sd", "old deviations\n");
    EXPECT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 1);
    EXPECT_NE(Get("mursen.log").find(std::string("(") + c.status + ")"), std::string::npos) << Get("mursen.log");
    EXPECT_EQ(Get("ssasim.m1"), c.m1);
    EXPECT_EQ(Get("ssasim.m2"), c.m2);
    // An incomplete deviation file never replaces the old one.
    EXPECT_EQ(Get("ssasim.sd"), "old deviations\n");
    EXPECT_EQ(Get("mursen.log").find(" Incomplete new Standard deviation file kept."), std::string::npos);
  }
  Put("sawgt.wgt", "1\n1\n");
  PutMoments("1\n2.0\n", "1\n3.9999\n");
  Run(MURSEN_PATH, "mursen.sti", "mursen.log");
  // The message gives the figures behind a negative difference, with i counted from 1. The digits
  // 3.9999001 are those of 3.9999 held in single precision, so the text depends on the precision
  // in which it is printed.
  EXPECT_NE(Get("mursen.log").find("MOM2/TOTW=3.9999001, MEAN**2=4.0000000, i=1"), std::string::npos)
      << Get("mursen.log");
}

}  // namespace

namespace {

using kx::testutil::kAddressSanitizer;

// Runs the programs under conditions that could end them abruptly: huge announced sizes,
// unreadable numbers, little address space, a kill signal, and devices in place of files. It adds
// RunLimited, which starts a program under an address space limit and reports a death by signal,
// and ExpectOrderlyFailure, which checks that a failed run still closed its log and report
// properly. The tests also compare the old outputs, since a run that fails must leave them as they
// were.
class FaultsTest : public ProgramsTest {
 protected:
  // Runs program as Run does, with its address space limited to limitBytes
  // (none when 0); -2 when it was killed by a signal (its number in *signal).
  int RunLimited(const char* program, const std::string& sti, const std::string& log, rlim_t limitBytes,
                 int* signal = nullptr) const {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      // Statuses 120 and 127 mark a child that never became the program, so they cannot pass for
      // the 1 of an orderly failure. _exit is used so that the copy of the test process does not
      // run exit handlers or flush buffers inherited from its parent.
      if (chdir(dir_.c_str()) != 0) _exit(120);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (limitBytes > 0) {
        // Set in the child just before execl: the limit carries over to the program, while the
        // test process keeps its own. The soft and hard limits are equal, so an ordinary process
        // cannot raise it again.
        struct rlimit r{limitBytes, limitBytes};
        setrlimit(RLIMIT_AS, &r);
      }
      execl(program, program, "-sti", sti.c_str(), "-lon", log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // *signal is written only after a death by signal, so the caller has to give its variable a
    // starting value if it prints it.
    if (WIFSIGNALED(status) && signal) *signal = WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }
  // Checks the orderly end of a failed run with the given status.
  void ExpectOrderlyFailure(const std::string& log, const std::string& rpt, const std::string& status) const {
    EXPECT_NE(Get(log).find("(" + status + ")"), std::string::npos) << Get(log).substr(0, 20000);
    EXPECT_NE(Get(log).find("(The program terminated with an error.)"), std::string::npos);
    // The report exists only if the .sti asked for it with the rpt option, so a run checked here
    // needs those lines. The failure text is cut to 20000 characters to keep the output readable.
    EXPECT_NE(Get(rpt).find("Status = error"), std::string::npos) << Get(rpt).substr(0, 20000);
  }
  // The shift is done in rlim_t because 2 << 30 does not fit in a 32-bit int.
  static constexpr rlim_t kTwoGb = rlim_t{2} << 30;
};

TEST_F(FaultsTest, CountsAndAnswersBeyondWhatTheRunCanUse) {
  // The address sanitizer reserves far more address space than 2 GB for itself, so under it the
  // same checks run without a limit.
  const rlim_t limit = kAddressSanitizer ? 0 : kTwoGb;
  // Two thousand million values announced, four given: no array is sized by it.
  Put("or1.dat", "1000000000 2 real ;\n1 2 3 4\n");
  Put("or2.dat", "2 ;\n1 2\n");
  Put("new2.dat", "2 ;\n1 2\n");
  Put("new1.dat", "old content\n");
  Put("kembir.sti", "rpt\nkembir.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n");
  EXPECT_EQ(RunLimited(KEMBIR_PATH, "kembir.sti", "kembir.log", limit), 1);
  ExpectOrderlyFailure("kembir.log", "kembir.rpt", "E-File claims more values than it holds");
  EXPECT_NE(Get("kembir.log").find("its sizes make 2000000000 values, but it holds only 4."), std::string::npos)
      << Get("kembir.log");
  EXPECT_EQ(Get("kembir.log").find("Insufficient memory"), std::string::npos);
  EXPECT_EQ(Get("new1.dat"), "old content\n");
  // Beyond the integer range, the same.
  Put("or1.dat", "100000 100000 ;\n1 2 3 4\n");
  EXPECT_EQ(RunLimited(KEMBIR_PATH, "kembir.sti", "kembir.log", limit), 1);
  ExpectOrderlyFailure("kembir.log", "kembir.rpt", "E-File claims more values than it holds");
  EXPECT_NE(Get("kembir.log").find("its sizes make more than 2147483647 values, but it holds only 4."),
            std::string::npos)
      << Get("kembir.log");
  EXPECT_EQ(Get("kembir.log").find("Insufficient memory"), std::string::npos);

  // The largest integer as the number of moments.
  Put("saclc.clc", "1\n2\n");
  Put("sawgt.wgt", "0.5\n0.5\n");
  Put("saend.end", " \n");
  Put("tolva.err", "flag\n");
  Put("ssasim.slf", ProgramsSlf({}, {1, 2, 3}));
  // Cuts the final "0\n" from TolvaSti(0) and puts the largest 32-bit integer there. No names of
  // moments files follow, so the refusal has to come from the number itself.
  Put("tolva.sti", "rpt\ntolva.rpt\n" + TolvaSti(0).substr(0, TolvaSti(0).size() - 2) + "2147483647\n");
  EXPECT_EQ(RunLimited(TOLVA_PATH, "tolva.sti", "tolva.log", limit), 1);
  ExpectOrderlyFailure("tolva.log", "tolva.rpt", "E-Too many moments");
}

TEST_F(FaultsTest, NumbersBeyondSingleRangeOrWithTwoSignsAreRefusedWhenRead) {
  // Kembir: a text data file.
  for (const char* bad : {"1.0E+39", "1.0D+300", "-1e40", "+-1"}) {
    SCOPED_TRACE(bad);
    Put("or1.dat", "3 ;\n1 2 3\n");
    Put("or2.dat", "3 ;\n1 1 1\n");
    Put("new2.dat", std::string("3 ;\n1 ") + bad + " 3\n");
    Put("new1.dat", "old content\n");
    Put("kembir.sti", "rpt\nkembir.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n");
    EXPECT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 1);
    // Refused as a bad number, with its line.
    ExpectOrderlyFailure("kembir.log", "kembir.rpt", "E-Unexpected input in non-recovery mode");
    EXPECT_NE(Get("kembir.log").find(std::string(" 1 ") + bad + " 3\n"), std::string::npos);
    EXPECT_NE(Get("kembir.log").find("Expecting one or more real numbers."), std::string::npos);
    EXPECT_EQ(Get("new1.dat"), "old content\n");
  }
  // Tolva: the calculation's results and the moments file of earlier calculations.
  struct T {
    const char* what;
    std::string slf, m1;
  } tolva[] = {
      {"result beyond single range", " 3 1\n 1.000000000E+00 1.0D+300        3.000000000E+00\n", ""},
      {"result with two signs", " 3 1\n 1.000000000E+00+-2.00000000E+00 3.000000000E+00\n", ""},
      {"old sum beyond single range", ProgramsSlf({}, {1, 2, 3}), " 3\n 1.0 1.0E+39 1.0\n"},
      {"old sum with two signs", ProgramsSlf({}, {1, 2, 3}), " 3\n 1.0 +-1.0 1.0\n"},
  };
  for (const T& c : tolva) {
    SCOPED_TRACE(c.what);
    // A case with moments text runs as calculation 2 of 3, because only a later calculation reads
    // the old sums. The others run as calculation 1, where the old file is just something that a
    // failed run must not replace.
    const bool later = !c.m1.empty();
    Put("saclc.clc", later ? "2\n3\n" : "1\n3\n");
    Put("sawgt.wgt", "0.5\n0.5\n");
    Put("saend.end", " \n");
    Put("ssasim.slf", c.slf);
    Put("tolva.err", "flag\n");
    Put("ssasim.m1", later ? c.m1 : "old moments\n");
    if (later) kx::testutil::CountedAs({P("ssasim.m1")}, 1, 3);
    Put("tolva.sti", "rpt\ntolva.rpt\n" + TolvaSti(1));
    EXPECT_EQ(Run(TOLVA_PATH, "tolva.sti", "tolva.log"), 1);
    EXPECT_NE(Get("tolva.rpt").find("Status = error"), std::string::npos) << Get("tolva.log");
    // Searching without the first letter finds both "Arithmetic" and "arithmetic". Either would
    // mean that the bad number was read and only failed later, in the calculation.
    EXPECT_EQ(Get("tolva.log").find("rithmetic"), std::string::npos) << Get("tolva.log");
    EXPECT_EQ(Get("ssasim.m1"), later ? c.m1 : "old moments\n");
  }
  // Mursen: a moments file.
  for (const char* bad : {"1.0E+39", "+-1"}) {
    SCOPED_TRACE(bad);
    Put("sawgt.wgt", "0.5\n1.0\n");
    PutMoments(std::string(" 2\n 1.0 ") + bad + "\n", " 2\n 1.0 1.0\n");
    Put("ssasim.sd", "old deviations\n");
    Put("mursen.sti", "rpt\nmursen.rpt\n\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
    EXPECT_EQ(Run(MURSEN_PATH, "mursen.sti", "mursen.log"), 1);
    EXPECT_NE(Get("mursen.rpt").find("Status = error"), std::string::npos) << Get("mursen.log");
    EXPECT_EQ(Get("ssasim.sd"), "old deviations\n");
    EXPECT_EQ(Get("ssasim.m1"), std::string(" 2\n 1.0 ") + bad + "\n");
  }
}

TEST_F(FaultsTest, OrderlyFailureUnderALowAddressSpaceLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
  constexpr rlim_t kLimit = rlim_t{48} << 20;
  // Valid inputs, each beyond what the limit leaves.
  const std::string many = "6000000 ;\n6000000*1.5\n";
  Put("or1.dat", many);
  Put("or2.dat", many);
  Put("new2.dat", many);
  Put("new1.dat", "old content\n");
  Put("kembir.sti", "rpt\nkembir.rpt\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n");
  int sig = 0;
  EXPECT_EQ(RunLimited(KEMBIR_PATH, "kembir.sti", "kembir.log", kLimit, &sig), 1) << "signal " << sig;
  ExpectOrderlyFailure("kembir.log", "kembir.rpt", "E-Insufficient memory");
  EXPECT_EQ(Get("new1.dat"), "old content\n");

  std::string slf = " 4000000 1\n";
  {
    std::string row;
    for (int k = 0; k < 5; ++k) row += " 1.500000000E+00";
    row += "\n";
    // Each row is 81 bytes, so the 800000 rows make about 65 MB. Reserving the space first avoids
    // repeated copying while the text grows.
    slf.reserve(slf.size() + row.size() * 800000);
    for (int i = 0; i < 800000; ++i) slf += row;
  }
  Put("ssasim.slf", slf);
  Put("saclc.clc", "1\n1\n");
  Put("sawgt.wgt", "1.0\n1.0\n");
  Put("saend.end", " \n");
  Put("ssasim.m1", "old moments\n");
  Put("tolva.err", "flag\n");
  Put("tolva.sti", "rpt\ntolva.rpt\n" + TolvaSti(1));
  EXPECT_EQ(RunLimited(TOLVA_PATH, "tolva.sti", "tolva.log", kLimit, &sig), 1) << "signal " << sig;
  ExpectOrderlyFailure("tolva.log", "tolva.rpt", "E-Insufficient memory");
  // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a failure does not print a file
  // that could run to many megabytes.
  EXPECT_TRUE(Get("ssasim.m1") == "old moments\n") << "moments file replaced";

  Put("sawgt.wgt", "1.0\n1.0\n");
  PutMoments(" 6000000\n 6000000*1.5\n", " 6000000\n 6000000*2.5\n");
  Put("ssasim.sd", "old deviations\n");
  Put("mursen.sti", "rpt\nmursen.rpt\n\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  EXPECT_EQ(RunLimited(MURSEN_PATH, "mursen.sti", "mursen.log", kLimit, &sig), 1) << "signal " << sig;
  ExpectOrderlyFailure("mursen.log", "mursen.rpt", "E-Insufficient memory");
  EXPECT_TRUE(Get("ssasim.sd") == "old deviations\n") << "deviations file replaced";
}

TEST_F(FaultsTest, AKilledRunLeavesTheOldOutputAndItsTemporaryGoesAtTheNextRun) {
  Put("or1.dat", "3 ;\n1 2 3\n");
  Put("or2.dat", "3 ;\n1 1 1\n");
  Put("new2.dat", "3 ;\n2 2 2\n");
  Put("new1.dat", "old content\n");
  // At the terminal, stopped while it waits for its last answer with every file open.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(120);
    dup2(in[0], 0);
    // The child has to drop its copy of the write end. Otherwise the pipe would stay open through
    // the reader itself, and the program could never see the end of its input.
    close(in[1]);
    int screen = open("screen.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(screen, 1);
    execl(KEMBIR_PATH, KEMBIR_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  // The answers stop before the choice of ratio or difference. The test keeps in[1] open, so the
  // program waits for more input instead of meeting an end of file, and it can be killed at a
  // known point.
  const std::string answers = "\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\n";
  ASSERT_EQ(write(in[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  // Lists the files in the work folder whose names contain ".kxnew~", the mark of a new file not
  // yet put in its final place. It reads the folder afresh at each call, so it can be used before
  // the kill, after it and after the next run.
  auto temporaries = [&]() {
    std::vector<std::string> t;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().find(".kxnew~") != std::string::npos) t.push_back(e.path().filename().string());
    return t;
  };
  // The question comes once every file is open; a temporary seen before it
  // may be one the opening tries and drops.
  kx::testutil::PollUntil([&] { return Get("screen.txt").find("Constant Ratio") != std::string::npos; });
  // Exactly one is expected, because this run has a single result file, new1.dat.
  ASSERT_EQ(temporaries().size(), 1u) << Get("screen.txt");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  // Death by the signal itself shows that the program had no chance to tidy up, so its temporary
  // must still be there two lines on.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Get("new1.dat"), "old content\n");
  EXPECT_EQ(temporaries().size(), 1u);
  // The next run in the folder finds the temporary of the dead run and removes it.
  Put("kembir.sti", "  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nd\n");
  ASSERT_EQ(Run(KEMBIR_PATH, "kembir.sti", "kembir.log"), 0) << Get("kembir.log");
  EXPECT_TRUE(temporaries().empty());
  // The run that clears up also has to do its own work: 1+(2-1), 2+(2-1) and 3+(2-1).
  EXPECT_EQ(ValuesOf("new1.dat"), (std::vector<double>{2, 3, 4}));
}

TEST_F(FaultsTest, OnlyRegularFilesAreReplaced) {
  // The log and the output named by links to a device: neither link nor device is touched.
  fs::create_symlink("/dev/null", P("dev.log"));
  fs::create_symlink("/dev/null", P("new1.dat"));
  Put("or1.dat", "3 ;\n1 2 3\n");
  Put("or2.dat", "3 ;\n1 1 1\n");
  Put("new2.dat", "3 ;\n2 2 2\n");
  Put("kembir.sti", "  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n");
  // Only the exit code is checked and not the log, since dev.log leads to /dev/null and reading it
  // gives nothing.
  EXPECT_EQ(Run(KEMBIR_PATH, "kembir.sti", "dev.log"), 1);
  EXPECT_TRUE(fs::is_symlink(P("dev.log")));
  EXPECT_TRUE(fs::is_symlink(P("new1.dat")));
  // A run with enough rights could replace the device by a plain file through the link, so the
  // device itself is checked along with the links.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace

namespace {

// How a case names the protected file where an output is asked for.
enum class Spelling { Plain, Dot, Absolute, HardLink, SymLink };

// Defined down here because it needs ProgramsSlf, which comes after the class. The set is complete
// and consistent, so a run fails only for the reason a case adds: with total weight 1 the moments
// give the differences 2-1 = 1 and 4.5-1.5*1.5 = 2.25, both valid for Mursen. clc may be empty but
// not null, as its first character is read.
void ProgramsTest::PutChainInputs(const char* clc) const {
  Put("or1.dat", "3 real ;\n2 3 4\n");
  Put("or2.dat", "3 ;\n4 1 2\n");
  Put("new2.dat", "3 ;\n8 5 1\n");
  Put("saclc.clc", *clc ? clc : "1\n3\n");
  Put("sawgt.wgt", "0.5\n1.0\n");
  Put("saend.end", " \n");
  Put("ssasim.slf", ProgramsSlf({{1, 1, 2.0}}, {2.0, 3.0}));
  PutMoments(" -1\n 1 1 1.0\n 0 0 0.0\n 2\n 1.0 1.5\n", " -1\n 1 1 2.0\n 0 0 0.0\n 2\n 2.0 4.5\n");
}

TEST_F(ProgramsTest, NoOutputEverReplacesAnInput) {
  // Every file a run writes (new file, moments, means, deviations, log, report),
  // named in every way that reaches one of its inputs: the run fails and the
  // input keeps its bytes.
  struct Case {
    const char* what;
    const char* program;
    const char* sti;      // @: the output named after the protected file
    const char* log;      // -lon; @ as in sti
    const char* victim;   // the protected input
    Spelling spelling;
    const char* clc;      // Tolva's calculation number file
  };
  // The number file decides what a moments name means to Tolva: with 1 3 the file is purely an
  // output, with 2 3 it is read first and then replaced. The same clash with ssasim.slf is tried
  // both ways. Cases with "@" as the log have no '@' in their .sti unless the clash is there as
  // well.
  const Case cases[] = {
      {"Kembir's report", KEMBIR_PATH, "rpt\n@\n  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n", "k.log", "or1.dat",
       Spelling::Plain, ""},
      {"Kembir's log", KEMBIR_PATH, "  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n", "@", "or2.dat", Spelling::Dot, ""},
      {"Kembir's new file", KEMBIR_PATH, "  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "k.log", "new2.dat",
       Spelling::Absolute, ""},
      {"Kembir's new file, a hard link", KEMBIR_PATH, "  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "k.log", "or1.dat",
       Spelling::HardLink, ""},
      {"Kembir's new file, a symbolic link", KEMBIR_PATH, "  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "k.log",
       "or1.dat", Spelling::SymLink, ""},
      {"Kembir's log, a symbolic link", KEMBIR_PATH, "  !\nor1.dat\nor2.dat\nnew2.dat\nnew1.dat\nr\n", "@",
       "or1.dat", Spelling::SymLink, ""},
      {"Tolva's first moments, first calculation", TOLVA_PATH, "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\n@\nssasim.m2\n",
       "t.log", "ssasim.slf", Spelling::Plain, "1\n3\n"},
      {"Tolva's first moments, later calculation", TOLVA_PATH,
       "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\n@\nssasim.m2\n", "t.log", "ssasim.slf", Spelling::Dot,
       "2\n3\n"},
      {"Tolva's second moments as its first", TOLVA_PATH, "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nssasim.m1\n@\n",
       "t.log", "ssasim.m1", Spelling::HardLink, "2\n3\n"},
      {"Tolva's log as its ending file", TOLVA_PATH, "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n1\nssasim.m1\n",
       "@", "saend.end", Spelling::Plain, "2\n3\n"},
      {"Mursen's deviations", MURSEN_PATH, "\nsawgt.wgt\nssasim.m1\nssasim.m2\n@\n", "m.log", "ssasim.m2",
       Spelling::Plain, ""},
      {"Mursen's deviations as its weights", MURSEN_PATH, "\nsawgt.wgt\nssasim.m1\nssasim.m2\n@\n", "m.log",
       "sawgt.wgt", Spelling::SymLink, ""},
      {"Mursen's means as its second moments", MURSEN_PATH, "\nsawgt.wgt\nssasim.m1\n@\nssasim.sd\n", "m.log",
       "ssasim.m1", Spelling::HardLink, ""},
      {"Mursen's log", MURSEN_PATH, "\nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n", "@", "ssasim.m1",
       Spelling::Absolute, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases share one work folder, so it is emptied first; a link or output left by the previous
    // case would change what this one tests.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    PutChainInputs(c.clc);
    Put("new1.dat", "old content\n");
    Put("ssasim.sd", "old deviations\n");
    std::string name = c.victim;
    switch (c.spelling) {
      case Spelling::Plain: break;
      case Spelling::Dot: name = "./" + name; break;
      case Spelling::Absolute: name = P(name); break;
      // Both links are made after PutChainInputs, since a hard link needs an existing file and
      // rewriting the inputs later could undo the set-up. The symbolic link holds the bare name,
      // which is resolved from the folder the link is in.
      case Spelling::HardLink: name = "other.lnk"; fs::create_hard_link(P(c.victim), P(name)); break;
      case Spelling::SymLink: name = "other.sym"; fs::create_symlink(c.victim, P(name)); break;
    }
    std::string sti = c.sti;
    const std::string log = std::string(c.log) == "@" ? name : c.log;
    // Only the first '@' is replaced, and cases that test the log have none. For Spelling::Dot and
    // or2.dat, for example, the log becomes ./or2.dat and the .sti stays as it is.
    if (const auto at = sti.find('@'); at != std::string::npos) sti.replace(at, 1, name);
    Put("run.sti", sti);
    const std::string before = Get(c.victim);
    EXPECT_EQ(Run(c.program, "run.sti", log), 1) << Get(log);
    EXPECT_EQ(Get(c.victim), before);
    // Unchanged bytes alone would not show that the link had been replaced by a file of its own,
    // so the link is checked too.
    if (c.spelling == Spelling::SymLink) {
      EXPECT_TRUE(fs::is_symlink(P(name)));
    }
    // When the log is itself the clashing output, there is no separate log in which to look for
    // the reason.
    if (log != name) {
      EXPECT_NE(Get(log).find("it cannot be its"), std::string::npos) << Get(log);
    }
  }
}

TEST_F(ProgramsTest, TwoOutputsOfOneRunNeverShareAFile) {
  // The report, log or stored-input copy named as the run's result file, or
  // two result files named alike, in several spellings: the run fails, says
  // why, and the first output keeps what it holds.
  struct Case {
    const char* what;
    const char* program;
    const char* sti;    // @: the second output's name
    const char* log;    // -lon; @ as in sti
    const char* name;   // the shared name, as the second output spells it
    const char* first;  // what the shared file holds after the run ("": left alone)
    const char* clc;    // Tolva's calculation number file
  };
  // The spellings include a way through a subfolder and back, a link to the folder, and a full
  // path. In each case the shared output does not exist when the run starts, so the program has to
  // notice the clash with a file that it has made or named itself in the same run.
  const Case cases[] = {
      {"Kembir's report as its new file", KEMBIR_PATH, "rpt\nnew1.dat\n  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "k.log",
       "new1.dat", "[Result]", ""},
      {"Kembir's report, another spelling", KEMBIR_PATH, "rpt\nnew1.dat\n  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n",
       "k.log", "./here/../new1.dat", "[Result]", ""},
      {"Kembir's report, through a folder link", KEMBIR_PATH,
       "rpt\nnew1.dat\n  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "k.log", "lnk/new1.dat", "[Result]", ""},
      {"Kembir's log as its new file", KEMBIR_PATH, "  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "@", "new1.dat",
       "KALDREX log file", ""},
      {"Kembir's stored-input copy as its new file", KEMBIR_PATH,
       "sif\nnew1.dat\n  !\nor1.dat\nor2.dat\nnew2.dat\n@\nr\n", "k.log", "$/new1.dat", "bat  !", ""},
      {"Tolva's two moments files alike", TOLVA_PATH, "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n2\nnew.m\n@\n",
       "t.log", "new.m", "", "1\n3\n"},
      {"Tolva's report as its first moments", TOLVA_PATH,
       "rpt\nnew.m\n\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n1\n@\n", "t.log", "new.m", "[Result]", "1\n3\n"},
      {"Tolva's log as its first moments", TOLVA_PATH, "\nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n1\n@\n", "@",
       "new.m", "KALDREX log file", "1\n3\n"},
      {"Mursen's report as its deviations", MURSEN_PATH, "rpt\nssasim.sd\n\nsawgt.wgt\nssasim.m1\nssasim.m2\n@\n",
       "m.log", "ssasim.sd", "[Result]", ""},
      {"Mursen's log as its deviations", MURSEN_PATH, "\nsawgt.wgt\nssasim.m1\nssasim.m2\n@\n", "@", "$/ssasim.sd",
       "KALDREX log file", ""},
      {"Mursen's stored-input copy as its deviations", MURSEN_PATH,
       "sif\nssasim.sd\n\nsawgt.wgt\nssasim.m1\nssasim.m2\n@\n", "m.log", "ssasim.sd", "bat  !", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all is needed because each round makes the folder "here"; the link "lnk" is removed
    // as a link and not followed. The folder must exist for ./here/../new1.dat to resolve, and lnk
    // points back to the work folder itself.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    fs::create_directory(P("here"));
    fs::create_directory_symlink(dir_, P("lnk"));
    PutChainInputs(c.clc);
    std::string name = c.name;
    // '$' stands for the work folder, whose name is known only at run time: "$/new1.dat" becomes
    // dir_ + "/new1.dat".
    if (name[0] == '$') name = dir_ + name.substr(1);
    std::string sti = c.sti;
    // Unlike in the test above, each .sti here contains an '@'; a case without one would make
    // replace throw.
    sti.replace(sti.find('@'), 1, name);
    const std::string log = std::string(c.log) == "@" ? name : c.log;
    // Whatever the spelling, the file lies directly in the work folder, so its last part is enough
    // for Get.
    const std::string shared = fs::path(name).filename().string();
    Put("run.sti", sti);
    EXPECT_EQ(Run(c.program, "run.sti", log), 1) << Get(log);
    if (*c.first) {
      EXPECT_NE(Get(shared).find(c.first), std::string::npos) << Get(shared).substr(0, 2000);
    }
    // When the log is the shared file, it is the first output and keeps its content, so the reason
    // for the failure is looked for there.
    const std::string said = Get(std::string(c.log) == "@" ? shared : c.log);
    EXPECT_NE(said.find("This file is already an output of this run; it cannot take a second one."), std::string::npos)
        << said;
    EXPECT_NE(said.find("(The program terminated with an error.)"), std::string::npos);
  }
}

}  // namespace

}  // namespace KX_TEST_FILE
