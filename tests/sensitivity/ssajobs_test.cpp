/*
 * Checks, character by character, the command files, batch files and stored answers that the
 * analysis writes for its jobs; none of the batches or programs is run here. The Jobs fixture
 * builds a work folder and the analysis state, the writers turn these into files, and the tests
 * compare the files with text assembled from small helpers. ParJobs extends the fixture with
 * varied parameters and the preparation batch they need. Points have to be written in ascending
 * order, because the running weight total is carried in the state from one batch to the next.
 */
#include "sensitivity/ssajobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "platform/batchrun.h"
#include "platform/textutil.h"
#include "sensitivity/ssahost.h"
#include "support/testutil.h"
#include "sensitivity/sensstate.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::ReadAll;
using testutil::WriteAll;

// Every line gets its own newline, the last included, so blocks can be joined with + and an empty
// list gives an empty string.
std::string Lines(const std::vector<std::string>& ls) {
  std::string t;
  for (const std::string& l : ls) t += l + "\n";
  return t;
}

// The lines of one guarded step of a batch file.
std::string Step(const std::string& prog, const std::string& label, const std::string& main,
                 const std::string& out, const std::string& log, const std::string& sti) {
  // Cuts the folder first and the extension second, so a dot in a folder name does no harm:
  // "/home/pexoa.exe" gives "PEXOA". Without a slash, npos + 1 wraps to 0 and the whole name is
  // kept.
  std::string stem = prog.substr(prog.find_last_of('/') + 1);
  stem = UpperAscii(stem.substr(0, stem.find('.')));
  // The old output is deleted and checked to be gone first; otherwise a file left from an earlier
  // run would pass for the new one. The placeholder log gives the copy something to append even if
  // the program writes none. Labels are built from the caller's label, which must therefore be
  // unique within one batch.
  return Lines({"del " + out, "if exist " + out + " goto " + label + "e", "goto " + label + "d",
                ":" + label + "e", "echo **** Could not delete pre-existing " + out + " >> " + main,
                "echo **** Is it open in some other program ?  >> " + main,
                "echo **** If so, close it and rerun this job.  >> " + main, "goto error",
                ":" + label + "d", "echo ** Starting run of " + prog + " >> " + main,
                "echo ** " + prog + " did not produce " + log + " > " + log,
                prog + " -sti " + sti + " -lon " + log, "copy " + main + "+" + log, "del " + log,
                "echo ** End of run of " + prog + " >> " + main,
                "if exist " + out + " goto " + label,
                "echo **** file " + out + " not created by " + stem + " >> " + main, "goto error",
                ":" + label, "if errorlevel 1 goto error"});
}

// Member order matters: root must exist before work and home are derived from it, and msgs is
// declared before sink so that it outlives the callback that pushes into it.
struct Jobs : ::testing::Test {
  testutil::TempFolder root{"ssajobs"};
  std::string work = root.File("work"), home = root.File("home");
  TMainState st;
  ssatest::TestHost host;
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  TSSAJobArgs args;

  void SetUp() override {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(home);
    st.WorkDir = work;
    st.HomeDir = home;
    st.ModelDir = root.File("model");
    // 78200 is the lowest release number for which these tests expect the "auto_shock = no" line;
    // 78199 is expected to leave it out.
    SensState(st).SSA.SimProgZKRelNo = 78200;
    args.HomeDir = home;
    args.WorkDir = work;
    args.OriginalSolution = work + "/ulvosim.sl4";
    args.MapFile = root.File("model") + "/ULVO.map";
    args.SimProgram = root.File("model") + "/ULVO.exe";
    // This text is expected again in the body of each ssasim.cmf, and the ssashkv.lis line below
    // it in the description part of the varnix answers.
    WriteAll(work + "/ssa1.cmf", "method = euler ;\n");
    WriteAll(work + "/ssashkv.lis", "Vary tms(\"food\") = 10;PI UD\n");
  }
  std::string W(const std::string& name) { return ReadAll(work + "/" + name); }
  // Gives all n quantities the same amount and distribution; the arrays are indexed from 1.
  // Stroud's rule takes 2n points, so n = 3 gives 6, while Liu's count comes from LiuPointCount,
  // which is 4 for n = 1. The sign table is built only for Liu's rule.
  void Quantities(int n, char quad, float amount, char dist) {
    SensState(st).SSA.VaryCount = n;
    SensState(st).SSA.QuadLetter = quad;
    for (int q = 1; q <= n; ++q) {
      SensState(st).SSA.VaryAmounts[q] = amount;
      SensState(st).SSA.VaryDists[q] = dist;
    }
    int passes = 0, d = 0;
    const int liu = LiuPointCount(n, passes, d);
    SensState(st).SSA.SSAPointCount = quad == 's' ? 2 * n : liu;
    if (quad == 'l') {
      std::string e;
      ASSERT_TRUE(AllocBoolArr2(SensState(st).SSA.LiuSigns, n, d, e));
      BuildLiuSigns(SensState(st).SSA.LiuSigns, n, passes);
    }
  }
  // Confirms that the batch interpreter accepts the syntax, without running anything.
  // errors.front() is evaluated only when the expectation fails.
  void ExpectParses(const std::string& bat) {
    BatchScript script;
    std::vector<std::string> errors;
    EXPECT_TRUE(ParseBatchScript(W(bat), script, errors)) << bat << ": " << errors.front();
  }
};

// Takes one shock through all four points of Liu's rule. The first three points get the same
// batch, and the last one gets the added steps that turn the collected moments into means and
// standard deviations.
TEST_F(Jobs, ShockRunOfFourLiuPoints) {
  args.Mode = 's';
  Quantities(1, 'l', 10.0f, 'u');
  WriteAll(work + "/sensanal.dat", " Shock tms 1  * P 1 = 2.0 ; tms(\"food\")\n");
  WriteAll(work + "/ssacshk.lis", " Shock tms 2 = 1.0 ;\n");
  // The flag file is created before any work and deleted in the tail, which a jump to the error
  // label bypasses. A flag that is still there after the job therefore means that it failed.
  const std::string pre = Lines({"cd " + work, "echo Error from SSASIM1.BAT > ssasim1.flg",
                                 "echo Starting SSASIM1.BAT > ssasim1.log", "del ssasim.sl4",
                                 "del ssasim.slf", "del ssasim.log", "del pexo.log",
                                 "del tolva.log"});
  // This step works the other way round from the others: the error file is created before the
  // program starts, and its presence afterwards means failure. There is no output file to test
  // for, so Step cannot describe it.
  const std::string tolva =
      "echo TOLVA Error > tolva.err\n" +
      Lines({"echo ** Starting run of " + home + "/tolva.exe >> ssasim1.log",
             "echo ** " + home + "/tolva.exe did not produce tolva.log > tolva.log",
             home + "/tolva.exe -sti tolva.sti -lon tolva.log", "copy ssasim1.log+tolva.log",
             "del tolva.log", "echo ** End of run of " + home + "/tolva.exe >> ssasim1.log",
             "if exist tolva.err goto tolvaerr", "goto tolvaok5", ":tolvaerr",
             "echo **** TOLVA ran with an error >> ssasim1.log", "goto error", ":tolvaok5",
             "if errorlevel 1 goto error", ":tolvaok"});
  // The "goto end" after the flag is deleted keeps a successful run from falling through into the
  // error message.
  const std::string tail =
      Lines({"del ssasim1.flg", "goto end", ":error", "echo Error from SSASIM1.BAT", "goto end",
             ":end"});
  // The solver's ssasim.sl4 is the input from which the second program makes ssasim.slf, which
  // tolva then reads, so the order is fixed.
  const std::string sim = Step(args.SimProgram, "simok", "ssasim1.log", "ssasim.sl4",
                               "ssasim.log", "ssasim.sti") +
                          Step(home + "/pexoa.exe", "pexook", "ssasim1.log", "ssasim.slf",
                               "pexo.log", "pexo.sti");
  // These are running totals, the second line of sawgt.wgt: each point weighs 1/4, so point 3
  // shows 0.75.
  const char* weights[] = {" 2.50000000000000E-0001", " 5.00000000000000E-0001",
                           " 7.50000000000000E-0001", " 1.00000000000000E+0000"};
  // Liu, n = 1: signs (+) at points 1 and 3 ... mirrored at 3 and 4.
  const char* values[] = {" 2.11547017097473E+0000", " 1.88452994823456E+0000",
                          " 1.88452994823456E+0000", " 2.11547017097473E+0000"};
  // The shock is 2.0, varied by 10 percent with a uniform distribution, whose standard deviation
  // is 10/√3 = 5.7735. Points 1 and 4 give 2 × 1.057735 = 2.11547, points 2 and 3 give 2 ×
  // 0.942265 = 1.88453.
  for (int k = 1; k <= 4; ++k) {
    SensState(st).SSA.SSAPoint = k;
    ASSERT_TRUE(WriteSimCmf(st, args)) << st.ErrorText;
    ASSERT_TRUE(WriteSimBatch(st, args)) << st.ErrorText;
    EXPECT_EQ(W("saclc.clc"), std::to_string(k) + "\n4\n");
    EXPECT_EQ(W("sawgt.wgt"), std::string(" 2.50000000000000E-0001\n") + weights[k - 1] + "\n");
    // The order is fixed settings, the text of ssa1.cmf, the unvaried shocks from ssacshk.lis, and
    // last the varied shock with its value for this point.
    EXPECT_EQ(W("ssasim.cmf"), std::string("levels results = no ;\nauto_shock = no ;\n"
                                           "method = euler ;\n Shock tms 2 = 1.0 ;\n"
                                           " Shock tms 1 = ") + values[k - 1] + " ;\n");
    ExpectParses("ssasim1.bat");
    if (k < 4) {
      EXPECT_EQ(W("ssasim1.bat"), pre + sim + tolva + tail);
    }
  }
  // The text version of the original solution is made anew at the last point, so the old one is
  // among the files deleted first.
  const std::string orig = work + "/ulvosim.sol";
  EXPECT_EQ(W("ssasim1.bat"),
            pre +
                Lines({"del ssasim.sd", "del ssameans.sl4", "del ssa-sd.sl4", "del ssameans.sol",
                       "del ssa-sd.sol", "del " + orig, "del mursen.log", "del vrnxm1.log",
                       "del vrnxssd.log"}) +
                sim + tolva +
                Step(home + "/mursen.exe", "mrsnok", "ssasim1.log", "ssasim.sd", "mursen.log",
                     "mursen.sti") +
                Step(home + "/varnix.exe", "vrnx1ok", "ssasim1.log", "ssameans.sl4", "vrnxm1.log",
                     "vrnxm1.sti") +
                Step(home + "/varnix.exe", "vrnx2ok", "ssasim1.log", "ssa-sd.sl4", "vrnxssd.log",
                     "vrnxssd.sti") +
                Step(home + "/brunixa.exe", "sol1ok", "ssasim1.log", "ssameans.sol",
                     "brunixm1.log", "brunixm1.sti") +
                Step(home + "/brunixa.exe", "sol2ok", "ssasim1.log", "ssa-sd.sol", "brunixsd.log",
                     "brunixsd.sti") +
                Step(home + "/brunixa.exe", "sol3ok", "ssasim1.log", orig, "brunixor.log",
                     "brunixor.sti") +
                tail);
  // Each .sti file holds a program's answers in the order it reads them, so a missing or extra
  // line, even a blank one, would shift all later answers.
  EXPECT_EQ(W("ssasim.sti"), "cmf\n" + work + "/ssasim.cmf\n");
  EXPECT_EQ(W("pexo.sti"), "shk\ncum\n \nssasim.sl4\nssasim.slf\na\n");
  EXPECT_EQ(W("tolva.sti"),
            "dro\ntolva.err\n \nsaclc.clc\nsawgt.wgt\nsaend.end\nssasim.slf\n"
            "2  ! number of moments\nssasim.m1 ! first moments file\n"
            "ssasim.m2 ! second moments file\n");
  EXPECT_EQ(W("saend.end"), " \n");
  EXPECT_EQ(W("mursen.sti"), " \nsawgt.wgt\nssasim.m1\nssasim.m2\nssasim.sd\n");
  EXPECT_EQ(W("vrnxm1.sti"),
            " \nssasim\nssameans\na\nssasim.m1\nMeans of the results as shocks vary.\n"
            "Liu's quadrature (solve model 4 times).\nVary tms(\"food\") = 10;PI UD\n**end\n");
  EXPECT_EQ(W("vrnxssd.sti"),
            " \nssasim\nssa-sd\na\nssasim.sd\nStandard deviations of the results as shocks vary.\n"
            "Liu's quadrature (solve model 4 times).\nVary tms(\"food\") = 10;PI UD\n**end\n");
  // The three brunixa runs differ in their file stem. For the original solution the stem is the
  // full path without ".sl4", so its .sli and .sol files land beside it.
  const std::string map = args.MapFile;
  EXPECT_EQ(W("brunixm1.sti"), "nlv  ! No levels results\nwsi  ! Write SLI file\n \n"
                               "ssameans   ! SL4 file\nc   ! cum soln\ny   ! use map file\n" +
                                   map + "\nssameans.sli\nssameans.sol\n");
  EXPECT_EQ(W("brunixsd.sti"), "nlv  ! No levels results\nwsi  ! Write SLI file\n \n"
                               "ssa-sd   ! SL4 file\nc   ! cum soln\ny   ! use map file\n" +
                                   map + "\nssa-sd.sli\nssa-sd.sol\n");
  EXPECT_EQ(W("brunixor.sti"), "nlv  ! No levels results\nwsi  ! Write SLI file\n \n" + work +
                                   "/ulvosim  ! SL4 file\nc   ! cum soln\ny   ! use map file\n" +
                                   map + "\n" + work + "/ulvosim.sli\n" + work + "/ulvosim.sol\n");
  EXPECT_TRUE(msgs.empty());
}

// Covers the rounding of the weights for a point count that is not a power of two, and the release
// number at which the auto-shock line appears.
TEST_F(Jobs, StroudWeightsAndTheAutoShockLine) {
  args.Mode = 's';
  Quantities(3, 's', 1.0f, 't');
  WriteAll(work + "/sensanal.dat", "");
  WriteAll(work + "/ssacshk.lis", "");
  for (int k = 1; k <= 6; ++k) {
    SensState(st).SSA.SSAPoint = k;
    ASSERT_TRUE(WriteSimBatch(st, args)) << st.ErrorText;
    // The first 23 characters are the point's own weight; the running total after them changes
    // from point to point.
    EXPECT_EQ(Lines({W("sawgt.wgt")}).substr(0, 23), " 1.66666671633720E-0001");
  }
  // 1/6 is rounded to single precision before it is added up in higher precision, so six points
  // total 1.0000000298 and not exactly 1.
  EXPECT_EQ(W("sawgt.wgt"), " 1.66666671633720E-0001\n 1.00000002980232E+0000\n");
  EXPECT_NE(W("vrnxm1.sti").find("Stroud's quadrature (solve model 6 times).\n"),
            std::string::npos);
  SensState(st).SSA.SimProgZKRelNo = 78199;
  ASSERT_TRUE(WriteSimCmf(st, args));
  EXPECT_EQ(W("ssasim.cmf"), "levels results = no ;\nmethod = euler ;\n");
}

// Three lines are refused for different reasons: a variation type valid only for parameters, an
// unknown type letter, and a value that is not a number. Each must make WriteSimCmf return false
// with exactly one message.
TEST_F(Jobs, ShockLinesThatCannotVary) {
  args.Mode = 's';
  Quantities(1, 's', 1.0f, 'u');
  WriteAll(work + "/ssacshk.lis", "");
  struct Case {
    std::string line, message;
  } cases[] = {{" Shock x 1  * F 1 = 2.0 ; x", "Variation type F not allowed for shocks."},
               {" Shock x 1  * Q 1 = 2.0 ; x", "Unexpected SSAVaryType Q"},
               {" Shock x 1  * C 1 = two ; x", "Error converting two to real."}};
  for (const Case& c : cases) {
    // Clearing here keeps the count of one message true for each case on its own.
    msgs.clear();
    WriteAll(work + "/sensanal.dat", c.line + "\n");
    EXPECT_FALSE(WriteSimCmf(st, args));
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, c.message);
  }
}

// Two quantities drive three parameters: the number after the type letter names the quantity, so
// the first and third Vary lines move together with quantity 1. The types differ in how the
// deviation d is applied: P scales by 1 + d/100, C adds d, and F scales by exp(d).
struct ParJobs : Jobs {
  void SetUp() override {
    // The base set-up has to run first, since it creates the work folder that the files below are
    // written to.
    Jobs::SetUp();
    args.Mode = 'p';
    Quantities(2, 's', 10.0f, 'u');
    SensState(st).SSA.SSAFileCount = 1;
    SensState(st).SSA.SSAStep = 1;
    SensState(st).SSA.SSAPoint = 1;
    WriteAll(work + "/varyfnam.lis", "h ULVOPARM  " + root.File("my version") + "/par.prm\n");
    WriteAll(work + "/sensanal.dat",
             " Vary ESUBD 1 \\ 2  * P 1 = h ESBD ULVOPARM             ; ESUBD(\"mnfcs\")\n"
             " Vary SCAL 0 \\ 1  * C 2 = h SCL  ULVOPARM             ; SCAL\n"
             " Vary ESUBD 1 \\ 3  * F 1 = h ESBD ULVOPARM             ; ESUBD(\"svces\")\n");
    // Only the first of these pairs is expected in the batch for step 1 below; the ULVODATA line
    // belongs to another file.
    WriteAll(work + "/parsai1.lis",
             "ESBM ESUBM * ESBD ESUBD = r ULVOPARM            \n"
             "ESBT ESUBT * ESBD ESUBD = s ULVOPARM            \n"
             "OTHR OTHER * OTH2 OTHER2 = d ULVODATA            \n");
  }
};

// Follows one parameter file through its preparation: the user's file is copied to par1.har, the
// varied entries give par2.har, the dependent header is recomputed into par3.har, and the result
// ends up as ssap1.dat, the name the solver's command file uses.
TEST_F(ParJobs, PreparationBatchAndItsAnswers) {
  char kind = ' ';
  std::string logical, path;
  ASSERT_TRUE(ReadVaryFileLine(work, 1, kind, logical, path, st.ErrorText));
  EXPECT_EQ(kind, 'h');
  EXPECT_EQ(logical, "ULVOPARM");
  EXPECT_EQ(path, root.File("my version") + "/par.prm");
  std::string none;
  EXPECT_FALSE(ReadVaryFileLine(work, 2, kind, logical, none, st.ErrorText));

  // varyh1.lis keeps one header per Vary line, repeats included, and varyhead.lis drops the
  // repeats. Headers are padded to four characters, hence the blank after SCL.
  ASSERT_TRUE(WriteVaryHeaders(work, "ULVOPARM", st.ErrorText));
  EXPECT_EQ(W("varyh1.lis"), "ESBD\nSCL \nESBD\n");
  EXPECT_EQ(W("varyhead.lis"), "ESBD\nSCL \n");
  // The last argument, 5, is larger than the two distinct varied headers, so the answers must end
  // by transferring the remaining ones.
  ASSERT_TRUE(WriteParBatch(st, args, "ULVOPARM", path, 5)) << st.ErrorText;
  // The folder name "my version" contains a blank, so without quotes the copy command would see
  // two names.
  const std::string qp = "\"" + path + "\"";
  const std::string s0 = work + "/clempar0.sti", sk = work + "/kembir.sti",
                    s4 = work + "/dxltpar4.sti";
  // The batch writes these answers itself with echo, because clempar0.sti is reused with other
  // contents for each of the three extractions. The first line uses ">" to start the file afresh,
  // and the rest append.
  auto clem = [&](const std::string& from, const std::string& out, const std::string& h,
                  const std::string& label) {
    return Lines({"echo row > " + s0, "echo   ! >> " + s0, "echo " + from + " >> " + s0,
                  "echo " + out + " >> " + s0, "echo o >> " + s0, "echo " + h + " >> " + s0,
                  "echo e >> " + s0, "del " + out}) +
           Step(home + "/clemota.exe", label, "ssapar.log", out, "clempar0.log", "clempar0.sti");
  };
  // As above, only the first answer may use ">"; a second one would wipe out the lines before it.
  std::string s4lines;
  for (const char* t : {"  !", "y", "par2.har", "par3.har", "mw", "ESBM", "m", "r ! replace",
                        "w ! whole matrix", "g ! general matrix", "f ! read from formatted file",
                        "new1.dat", "w", "n", "ex", "a", "0"})
    s4lines += std::string("echo ") + t + (std::string(t) == "  !" ? " > " : " >> ") + s4 + "\n";
  // ESBD is extracted twice, from par1.har before the variation and from par2.har after it, so
  // that kembir has both old and new values when it computes the dependent header.
  EXPECT_EQ(W("ssapar.bat"),
            Lines({"cd " + work, "echo Error from SSAPAR.BAT > ssapar.flg",
                   "echo Starting SSAPAR.BAT > ssapar.log", "del ssap1.dat", "del par1.har",
                   "del par2.har", "copy " + qp + " par1.har", "if exist par1.har goto cop1ok",
                   "echo ***** Copy of " + qp + " >> ssapar.log",
                   "echo         to PAR1.HAR failed ***** >> ssapar.log", "goto error",
                   ":cop1ok"}) +
                Step(home + "/dexelta.exe", "har2ok", "ssapar.log", "par2.har", "dxltpar2.log",
                     "dxltpar2.sti") +
                clem("par1.har", "or1.dat", "ESBM", "dp1ok1") +
                clem("par1.har", "or2.dat", "ESBD", "dp2ok1") +
                clem("par2.har", "new2.dat", "ESBD", "dp3ok1") +
                Lines({"echo   ! > " + sk, "echo or1.dat >> " + sk, "echo or2.dat >> " + sk,
                       "echo new2.dat >> " + sk, "echo new1.dat >> " + sk, "echo r >> " + sk,
                       "del new1.dat"}) +
                Step(home + "/kembir.exe", "dp4ok1", "ssapar.log", "new1.dat", "kembir.log",
                     "kembir.sti") +
                s4lines +
                Step(home + "/dexelta.exe", "dp5ok1", "ssapar.log", "par3.har", "dxltpar4.log",
                     "dxltpar4.sti") +
                Lines({"copy par3.har par2.har", "copy par2.har ssap1.dat", "del ssapar.flg",
                       "goto end", ":error", "echo Error from SSAPAR.BAT", "goto end", ":end"}));
  ExpectParses("ssapar.bat");
  // Point 1 of Stroud n = 2: quantity 1 at 0 (of order 1E-7), quantity 2 at sqrt2 sigma.
  float d1 = 0, d2 = 0;
  // The deviation of quantity 1 is almost but not exactly 0, so the expected answers are computed
  // from it instead of being typed in.
  ASSERT_TRUE(PointDeviation(1, 2, SensState(st).SSA.VaryAmounts, SensState(st).SSA.VaryDists, SensState(st).SSA.LiuSigns, 's', 4,
                             1, d1));
  ASSERT_TRUE(PointDeviation(1, 2, SensState(st).SSA.VaryAmounts, SensState(st).SSA.VaryDists, SensState(st).SSA.LiuSigns, 's', 4,
                             2, d2));
  // Both ESBD entries are changed in one pass over the header, although the SCL line stands
  // between them in sensanal.dat. The entry number is the one after the backslash: 2, 3 and, for
  // SCAL, 1. The casts to float must match those of the writer, or the last printed digits would
  // differ.
  EXPECT_EQ(W("dxltpar2.sti"),
            Lines({" ", "y  ! is based on existing file", "par1.har", "par2.har", "mw", "ESBD",
                   "m   ! modify", "s   ! scale", "o  ! one entry",
                   "2 " + RealToString(static_cast<float>(1.0 + d1 / 100.0)), "m   ! modify",
                   "s   ! scale", "o  ! one entry",
                   "3 " + RealToString(static_cast<float>(std::exp(double(d1)))), "w  ! write it",
                   "n  ! nothing else based on this", "mw", "SCL ", "m   ! modify", "a   ! add",
                   "o  ! one entry", "1 " + RealToString(d2), "w  ! write it",
                   "n  ! nothing else based on this", "ex",
                   "a  ! transfer all remaining headers", "0"}));
  // A uniform amount of 10 has a standard deviation of 10/√3 = 5.7735, and √2 times that is
  // 8.16497.
  EXPECT_EQ(RealToString(d2), " 8.16496562957764E+0000");

  // The point's command file names the prepared file; no shocks are added.
  ASSERT_TRUE(WriteSimCmf(st, args));
  EXPECT_EQ(W("ssasim.cmf"), "levels results = no ;\nauto_shock = no ;\nmethod = euler ;\n"
                             "file ULVOPARM = ssap1.dat ;\n");
}

// Without dependent pairs the batch has no extraction steps, and names that could change the
// meaning of a batch line are refused before the file is written.
TEST_F(ParJobs, NoPairsAndRefusedHeaders) {
  WriteAll(work + "/parsai1.lis", "");
  std::string path = work + "/par.prm";
  ASSERT_TRUE(WriteVaryHeaders(work, "ULVOPARM", st.ErrorText));
  ASSERT_TRUE(WriteParBatch(st, args, "ULVOPARM", path, 2));
  EXPECT_EQ(W("ssapar.bat").find("clemota"), std::string::npos);
  // The count passed is 2, equal to the distinct varied headers, so no header remains to be
  // transferred.
  EXPECT_EQ(W("dxltpar2.sti").find("transfer all"), std::string::npos);

  // The batch of the successful call must go first, or the checks below that no file exists would
  // find it.
  std::filesystem::remove(work + "/ssapar.bat");
  // In an echo line, ">" would act as a redirection instead of being part of the header.
  WriteAll(work + "/parsai1.lis", "E>x  ESUBM * ESBD ESUBD = r ULVOPARM            \n");
  EXPECT_FALSE(WriteParBatch(st, args, "ULVOPARM", path, 2));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text,
            "The header \"E>x \" cannot be written into a batch file: it may hold only letters, "
            "digits, \"@\", \"_\" and blanks.");
  EXPECT_FALSE(std::filesystem::exists(work + "/ssapar.bat"));
  msgs.clear();
  WriteAll(work + "/parsai1.lis", "");
  // A percent sign introduces variable expansion in a batch file, so this path is refused as well,
  // with a single message.
  EXPECT_FALSE(WriteParBatch(st, args, "ULVOPARM", work + "/100%.prm", 2));
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(work + "/ssapar.bat"));
}

// Six lines reduce to four: the later "x" and "X" are dropped, while "X" and " x" count as
// different from "x". n returns the number of lines kept.
TEST(DistinctLines, FirstAppearanceOrderCaseAndBlanksCount) {
  testutil::TempFolder d{"distinct"};
  WriteAll(d.File("a.lis"), "x\nX\nx\n x\ny\nX\n");
  int n = 0;
  std::string err;
  ASSERT_TRUE(WriteDistinctLines(d.File("a.lis"), d.File("b.lis"), n, err));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(ReadAll(d.File("b.lis")), "x\nX\n x\ny\n");
}

}  // namespace

}  // namespace KX_TEST_FILE
