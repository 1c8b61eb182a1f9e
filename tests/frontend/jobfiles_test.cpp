/*
 * Checks what WriteJobFiles makes of a simulation's state: the job table, the batch file
 * Morlane.bat and the command and input files of the jobs. A SimFolder sets up the folders, data
 * and module switches; a test changes files or options, calls WriteJobFiles and then reads back
 * the table, the written files and the messages. One fixture has every job switched on and pins
 * the output byte for byte, the other starts with nothing to derive and shows what switches single
 * jobs on or off. Two plain tests cover the vintage check of the data and the cutting of long job
 * fields. Expected texts use @H@, @V@ and @W@ for folders, which Expand replaces, so they hold
 * wherever the test runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frontend/jobtable.h"
#include "frontend/runbat.h"
#include "frontend/simfixture.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::SimFolder;
using testutil::WriteAll;

// NAME is filled in by Cmf and @W@ by Expand.
const char* const kHeader =
    "! This Command file\n! @W@/NAME\n! was written by Morlane (Version 3.53 built 29/Jul/2009)\n";

// Gives the whole text expected in a command file. For "ConvPrm.cmf" the second header line
// becomes "! @W@/ConvPrm.cmf" before the folders are expanded. The header must keep the word NAME,
// since replace throws when find has no match.
std::string Cmf(const SimFolder& f, const std::string& name, const std::string& body) {
  std::string h = kHeader;
  h.replace(h.find("NAME"), 4, name);
  return f.Expand(h + body);
}

const char* const kSets = "file ulvosets = @V@/sets.har;\n";
const char* const kData = "file ulvodata = @V@/basedata.har;\n";
const char* const kParm = "file ulvoparm = @V@/default.prm;\n";

// One job as the batch shows it: n numbers its error label, name is the stem of the .flg file
// written on failure, line is the command and desc the text echoed into that file.
struct JobLine {
  int n;
  const char* name;
  const char* line;
  const char* desc;
};

// Every job on: old data and a text parameter file, nothing derived yet,
// module 7 switched on.
class AllJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.mods.Runs[7] = true;
  f.Modules();
    f.Modules();
    // Vintage 0 for both files counts as old data that must be converted, which switches ConvBase
    // on.
    f.Data(0, 0);
    // Parameters in plain text are what switches ConvPrm on.
    f.Text(f.V("default.prm"), "1 Real;\n0.5\n");
    // This text reappears word for word as the closure part of the expected TEMBRA.cmf.
    f.Text(f.V("ULVO.clg"), "! closure\nexogenous pop;\n");
    // With this folder set, the batch also gets its del and copy lines for saved results.
    std::filesystem::create_directory(f.V("SaveSims"));
    f.s.SaveSimsDir = f.V("SaveSims");
    ASSERT_TRUE(WriteJobFiles(f.s));
  }
  SimFolder f;
};

TEST_F(AllJobsTest, TableHoldsTheSeventeenJobsInOrder) {
  ASSERT_EQ(f.s.JobCount, 17);
  const char* names[] = {"ConvBase", "ConvPrm",  "Shocks",   "AlterPar", "UlvoVu1", "PEELAST",
                         "ULVO",     "brunixa",  "TARVOSHK", "BRUNIXSH", "UlvoVu2", "sldecomp",
                         "DECOMP",   "UlvoVol",  "TEMBRA",   "GEBRUNIX", "PricElas"};
  // The job table counts from 1, the array of names from 0.
  for (int j = 1; j <= 17; ++j) {
    EXPECT_EQ(f.s.JobTable[j].Name, names[j - 1]);
    EXPECT_TRUE(f.s.JobTable[j].Run) << j;
  }
  // The main job takes its file names from the simulation name exp1, not from its job name ULVO.
  const TJobRec& main = f.s.JobTable[7];
  EXPECT_EQ(main.LogFile, "exp1.log");
  EXPECT_EQ(main.CmdFile, "exp1.cmf");
  EXPECT_EQ(main.Output1, "exp1.sl4");
  EXPECT_EQ(main.Output2, "gdata.upd");
  EXPECT_EQ(main.OutputsInWork, 1);
  EXPECT_EQ(main.Description, "Running main ULVO model");
  EXPECT_EQ(f.s.JobTable[12].Description, "Running BRUNIXA for DECOMP or UVOVOL");
  // The elasticities go to the version folder, as PricElas.cmf shows, so no output of this job is
  // counted in the work folder.
  EXPECT_EQ(f.s.JobTable[17].Output1, "default.gel");
  EXPECT_EQ(f.s.JobTable[17].OutputsInWork, 0);
  EXPECT_FALSE(f.s.JobsNeedPoldex);
}

TEST_F(AllJobsTest, MorlaneBatByteExact) {
  const JobLine jobs[] = {
      {1, "ConvBase", "@H@/ConvBase.exe -cmf ConvBase.cmf >ConvBase.log",
       "Converting sets and basedata to Ulvo 5 format"},
      {2, "ConvPrm", "@H@/ConvPrm.exe -cmf ConvPrm.cmf >ConvPrm.log",
       "Converting parameters to Ulvo 5 format"},
      {3, "Shocks", "@V@/SHOCKS.exe -cmf Shocks.cmf -los Shocks.log",
       "Creating standard shock files"},
      {4, "AlterPar", "@V@/ALTPAR.exe -cmf AlterPar.cmf -los AlterPar.log",
       "Creating special DEVUROZU parameter file"},
      {5, "UlvoVu1", "@V@/UVOVEW.exe -cmf UlvoVu1.cmf -los UlvoVu1.log", "Running Base UVOVEW"},
      {6, "PEELAST", "@V@/PEELAS.exe -cmf PEELAST.cmf -los PEELAST.log", "Running PEELAS"},
      {7, "ULVO", "@V@/ULVO.exe -cmf exp1.cmf -los exp1.log", "Running main ULVO model"},
      {8, "brunixa", "@H@/brunixa.exe -sti brunixa.inp >brunixa.log", "Turning SL4 to HAR"},
      {9, "TARVOSHK", "@H@/tarvoa.exe -sti TARVOSHK.inp >TARVOSHK.log",
       "Running TAARVOA for SSA"},
      {10, "BRUNIXSH", "@H@/brunixa.exe -sti BRUNIXSH.inp >BRUNIXSH.log",
       "Running BRUNIXA for SSA"},
      {11, "UlvoVu2", "@V@/UVOVEW.exe -cmf UlvoVu2.cmf -los UlvoVu2.log",
       "Running Update UVOVEW"},
      {12, "sldecomp", "@H@/brunixa.exe -sti sldecomp.inp >sldecomp.log",
       "Running BRUNIXA for DECOMP or UVOVOL"},
      {13, "DECOMP", "@V@/DECOMP.exe -cmf DECOMP.cmf -los DECOMP.log", "Running DECOMP"},
      {14, "UlvoVol", "@V@/UVOVOL.exe -cmf UlvoVol.cmf -los UlvoVol.log", "Running UVOVOL"},
      {15, "TEMBRA", "@H@/TEMBRA.exe -cmf TEMBRA.cmf >TEMBRA.log", "Running TEMBRA"},
      {16, "GEBRUNIX", "@H@/BRUNIXA.exe -sti GEBRUNIX.inp >GEBRUNIX.log",
       "Running BRUNIXA for GE-elast"},
      {17, "PricElas", "@V@/GEELAS.exe -cmf PricElas.cmf -los PricElas.log",
       "Running GEELAS for GE-elast"},
  };
  // Only the files a run keeps in SaveSims are deleted there, never all of
  // that name.
  std::string dels;
  // Eight endings here but seven in the copy loop further down: the updated data are made as
  // gdata.upd and copied under the new name exp1.upd in a line of their own.
  for (const char* e : {"cmf", "sl4", "slc", "avc", "udc", "sol", "log", "upd"})
    dels += std::string("del @V@/SaveSims/exp1.") + e + "\n";
  // Each original is copied first, the copy is checked, and only then is the original deleted, so
  // a failed copy never costs the data. A failure jumps to the label of the job that would have
  // used the copy: error2 for ConvPrm, error1 for ConvBase. The deletes of saved results stand
  // both before and after the report run.
  std::string want =
      "cd @W@\n" + dels +
      "del ulvo.rpt\n"
      "REM Next (Rpt) job will end with an error...but that is normal.\n"
      "@V@/ULVO -sti Ulvorpt.sti >rpt.log\n" + dels +
      "del @V@/default.pr4\n"
      "copy @V@/default.prm @V@/default.pr4\n"
      "if not exist @V@/default.pr4 goto error2\n"
      "del @V@/default.prm\n"
      "del @V@/sets.hr4\n"
      "copy @V@/sets.har @V@/sets.hr4\n"
      "if not exist @V@/sets.hr4 goto error1\n"
      "del @V@/sets.har\n"
      "del @V@/basedata.hr4\n"
      "copy @V@/basedata.har @V@/basedata.hr4\n"
      "if not exist @V@/basedata.hr4 goto error1\n"
      "del @V@/basedata.har\n";
  // Every job has the same frame: it is skipped once cancel.flg exists, and a failing exit code
  // jumps to the label with the job's own number. Job 7, for example, goes to error7.
  for (const auto& j : jobs)
    want += std::string("if exist cancel.flg goto endbat\n") + j.line + "\nif errorlevel 1 goto error" +
            std::to_string(j.n) + "\n";
  for (const char* e : {"cmf", "sl4", "slc", "avc", "udc", "sol", "log"})
    want += std::string("copy exp1.") + e + " @V@/SaveSims\n";
  want += "copy gdata.upd @V@/SaveSims/exp1.upd\ngoto endbat\n";
  // Each label leaves a flag file named after its job and then jumps to the end, so one failure
  // cannot run on into the next label.
  for (const auto& j : jobs)
    want += ":error" + std::to_string(j.n) + "\necho error while " + j.desc + " >" + j.name +
            ".flg\ngoto endbat\n";
  want += ":endbat\n";
  EXPECT_EQ(f.Read(f.W("Morlane.bat")), f.Expand(want));
  // The two conversion notes, parameters first.
  ASSERT_EQ(f.msgs.size(), 2u);
  EXPECT_EQ(f.msgs[0].text,
            "Morlane believes that params file \"default.prm\"\r\nis in the old style text "
            "format.\r\nIt will be converted automatically to the new style HAR format.\r\n"
            "Original file will be saved as \"default.pr4\".");
  EXPECT_EQ(f.msgs[0].helpContext, 11237914);
  EXPECT_TRUE(f.msgs[0].helpButton);
  // The compared start is exactly 50 characters long; the rest of the message is left open.
  EXPECT_EQ(f.msgs[1].text.substr(0, 50), "Morlane believes that both sets and basedata files");
}

// Compares the files that go with the batch. Those marked cmf start with the common header that
// Cmf builds; the .inp and .sti files hold bare answers to a program's prompts, where an extra
// line would shift every later answer.
TEST_F(AllJobsTest, JobFilesByteExact) {
  struct File {
    const char* name;
    std::string body;
    bool cmf;
  } files[] = {
      {"ConvPrm.cmf",
       std::string("aux files = @H@/ConvPrm;\n") + kSets +
           "file V4PARAMS = @V@/default.pr4;\nfile V5PARAMS = @V@/default.prm;\n",
       true},
      {"ConvBase.cmf",
       "aux files = @H@/ConvBase;\nfile ULVOSETS = @V@/sets.hr4;\nfile V4DATA = "
       "@V@/basedata.hr4;\nfile V5DATA = @V@/basedata.har;\nfile V5SETS = @V@/sets.har;\n",
       true},
      {"AlterPar.cmf",
       std::string("check-on-read all = warn ;\naux files = @V@/ALTPAR;\n") + kSets +
           "file alterpar = @V@/devurozu.prm;\n",
       true},
      {"UlvoVu1.cmf",
       std::string("aux files = @V@/UVOVEW;\n") + kSets + kData + kParm +
           "file ulvoVIEW = @V@/baseview.har;\nfile TaxRates = @V@/baserate.har;\n",
       true},
      {"UlvoVu2.cmf",
       std::string("aux files = @V@/UVOVEW;\n") + kSets + kParm +
           "file ulvoDATA = gdata.upd;\nfile ulvoVIEW = newview.har;\nfile TaxRates = "
           "newrate.har;\n",
       true},
      {"Shocks.cmf",
       std::string("check-on-read all = warn ;\naux files = @V@/SHOCKS;\ndisplay file = "
                   "SHOCKS.DIS;\n") +
           kSets + kData +
           "file toHAT = @V@/to.shk;\nfile txsHAT = @V@/txs.shk;\nfile tmsHAT = @V@/tms.shk;\n"
           "file tfHAT = @V@/tf.shk;\nfile tgiHAT = @V@/tgm.shk;\nfile tgdHAT = @V@/tgd.shk;\n"
           "file tfiHAT = @V@/tfm.shk;\nfile tfdHAT = @V@/tfd.shk;\nfile tpiHAT = @V@/tpm.shk;\n"
           "file tpdHAT = @V@/tpd.shk;\n",
       true},
      {"TARVOSHK.inp",
       "bat\n\ns   ! Solution file\n@W@/exp1\ns   ! Output SS map file\n@W@/ssashk.map\nx   ! "
       "exog vars in map\n",
       false},
      {"BRUNIXSH.inp",
       "bat\nshk\nnlv\n\n@W@/exp1\nc\ny  ! SS map file to use\n@W@/ssashk.map\n@W@/ssashk.lis\n",
       false},
      {"brunixa.inp", "bat\nwsi\nSHL\n\nexp1\nt\nn\n@W@/unneeded.map\nexp1.sli\nexp1.sol\n", false},
      {"PEELAST.cmf",
       std::string("aux files = @V@/PEELAS;\n") + kSets + kData + kParm +
           "file ELASTICITIES = @V@/default.pel;\n",
       true},
      {"TEMBRA.cmf",
       "Verbal Description = GEelast run;\nUse equations file exp1;\n! closure\nexogenous pop;\n"
       "Shock to(TRAD_COMM, REG) = uniform 1;\nsolution file = geelast;\n"
       "individually-retained exogenous to;\nindividually-retained endogenous pm qo qds qst qfd "
       "qpd qgd qim pt pim;\ncumulatively-retained endogenous %none;\n",
       true},
      {"GEBRUNIX.inp",
       "bat\n\ngeelast ! sl4 file\na ! all solutions\ny ! existing header mapping file\n"
       "@V@/GEELAS.map\n\n",
       false},
      {"PricElas.cmf",
       std::string("aux files = @V@/GEELAS;\n") + kSets + kData + kParm +
           "file GBRUNIAR = @W@/geelast.sol;\nfile elasticities = @V@/default.gel;\n",
       true},
      {"sldecomp.inp", "bat\nnlv\n\nexp1\nc\ny\n@V@/DECOMP.map\ndecomp.sol\n", false},
      {"DECOMP.cmf",
       std::string("check-on-read all = warn ;\naux files = @V@/DECOMP;\n") + kSets +
           "file ulvosol = decomp.sol;\nfile ulvobase = @V@/basedata.har;\nfile ulvoupdate = "
           "gdata.upd;\nfile welview = decomp.har;\n",
       true},
      {"UlvoVol.cmf",
       std::string("check-on-read all = warn ;\naux files = @V@/UVOVOL;\n") + kSets + kData +
           "file gbruniar  = decomp.sol;\nfile outfile = UlvoVol.har;\ndisplay file = "
           "ulvovol.dis;\n",
       true},
      {"Ulvorpt.sti", "RPT\nULVO.RPT\n\n", false},
  };
  // The name is printed on a mismatch, as one loop covers all the files.
  for (const auto& x : files) {
    const std::string want = x.cmf ? Cmf(f, x.name, x.body) : f.Expand(x.body);
    EXPECT_EQ(f.Read(f.W(x.name)), want) << x.name;
  }
}

// A version that needs nothing derived and has modern data.
class UpToDateTest : public ::testing::Test {
 protected:
  // Vintage 5 needs no conversion, and AllDerived supplies the files that would otherwise have to
  // be made. Each test then removes or ages just what it is about.
  void SetUp() override {
    f.Data(5, 5);
    f.AllDerived();
  }
  std::string Bat() { return f.Read(f.W("Morlane.bat")); }
  // Names of the jobs switched on, in table order. Call it after WriteJobFiles, which fills the
  // table.
  std::vector<std::string> OnJobs() {
    std::vector<std::string> v;
    for (int j = 1; j <= f.s.JobCount; ++j)
      if (f.s.JobTable[j].Run) v.push_back(f.s.JobTable[j].Name);
    return v;
  }
  SimFolder f;
};

// These eight jobs depend on the simulation itself or on modules, so they run even when no derived
// file is missing.
TEST_F(UpToDateTest, OnlyTheAlwaysJobsAndModulesRun) {
  ASSERT_TRUE(WriteJobFiles(f.s));
  EXPECT_EQ(OnJobs(), (std::vector<std::string>{"ULVO", "brunixa", "TARVOSHK", "BRUNIXSH",
                                                "UlvoVu2", "sldecomp", "DECOMP", "UlvoVol"}));
  // No SaveSims folder: no deletes or copies of saved results; labels keep
  // the jobs' numbers.
  const std::string bat = Bat();
  EXPECT_EQ(bat.find("SaveSims"), std::string::npos);
  EXPECT_EQ(bat.find("copy "), std::string::npos);
  // ConvBase is off, so its label is gone, yet ULVO keeps number 7 although it is the first job to
  // run here.
  EXPECT_EQ(bat.find(":error1\n"), std::string::npos);
  EXPECT_NE(bat.find(":error7\necho error while Running main ULVO model >ULVO.flg\n"),
            std::string::npos);
  EXPECT_TRUE(f.msgs.empty());
  // Jobs that are off get no command file either.
  for (auto n : {"ConvPrm.cmf", "ConvBase.cmf", "AlterPar.cmf", "Shocks.cmf", "TEMBRA.cmf"})
    EXPECT_FALSE(std::filesystem::exists(f.W(n))) << n;
}

TEST_F(UpToDateTest, ReadOnlyVersionGetsNoVersionJobsWhateverIsMissing) {
  // Each of these alone would switch a job on in a writable version: AlterPar, UlvoVu1, PEELAST
  // and Shocks.
  for (auto n : {"devurozu.prm", "baseview.har", "default.pel", "to.shk"})
    std::filesystem::remove(f.V(n));
  // Module 7 with default.gel missing asks for the three elasticity jobs, which must stay off as
  // well because their result belongs in the version folder.
  f.mods.Runs[7] = true;
  f.Modules();
  std::filesystem::remove(f.V("default.gel"));
  f.s.VersionWritable = false;
  f.s.SaveSimsDir.clear();
  ASSERT_TRUE(WriteJobFiles(f.s));
  for (auto n : {"AlterPar", "Shocks", "UlvoVu1", "PEELAST", "TEMBRA", "GEBRUNIX", "PricElas"})
    for (int j = 1; j <= f.s.JobCount; ++j) {
      if (f.s.JobTable[j].Name == n) {
        EXPECT_FALSE(f.s.JobTable[j].Run) << n;
      }
    }
}

TEST_F(UpToDateTest, SwitchesFollowMissingAndStaleFiles) {
  // UlvoVu1 writes both baseview.har and baserate.har, so the loss of either one is enough to run
  // it again.
  std::filesystem::remove(f.V("baserate.har"));
  testutil::SetMtime(f.V("default.pel"), 200);  // older than the parameters
  std::filesystem::remove(f.V("devurozu.prm"));
  ASSERT_TRUE(WriteJobFiles(f.s));
  auto on = OnJobs();
  for (auto n : {"AlterPar", "UlvoVu1", "PEELAST"})
    EXPECT_NE(std::find(on.begin(), on.end(), n), on.end()) << n;
  // The shock files and default.gel were left alone, so their jobs stay off.
  EXPECT_EQ(std::find(on.begin(), on.end(), std::string("Shocks")), on.end());
  EXPECT_EQ(std::find(on.begin(), on.end(), std::string("TEMBRA")), on.end());
}

// Rate shocks computed from a standard shock file that the Shocks job makes
// in this run: the batch holds the jobs up to Shocks alone and saves
// nothing; the command file and the other jobs follow once it has ended.
TEST_F(UpToDateTest, RateShocksFromShockFilesTheRunMakesPrepareFirst) {
  // ratesFrom lists the shock files that the rate shocks are computed from; prepares tells whether
  // a run that only prepares must come first.
  struct Case {
    bool missing;  // tms.shk removed
    std::vector<std::string> ratesFrom;
    bool prepares;
  };
  // A preparing run needs both conditions: Shocks is switched on, and a listed file is one that
  // Shocks makes. The second case shows that letter case does not matter, that one match in the
  // list is enough, and that it need not be the missing file itself: tms.shk is gone while TGM.SHK
  // is asked for. mine.shk is not made by Shocks, so it never causes a preparing run.
  const Case cases[] = {
      {true, {"tms.shk"}, true},
      {true, {"TGM.SHK", "mine.shk"}, true},
      {true, {"mine.shk"}, false},
      {true, {}, false},
      {false, {"tms.shk"}, false},
  };
  for (const Case& c : cases) {
    // Brings tms.shk back after a round that removed it; the last case relies on it being there.
    f.AllDerived();
    if (c.missing) std::filesystem::remove(f.V("tms.shk"));
    f.s.SaveSimsDir = f.V("SaveSims");
    std::filesystem::create_directories(f.s.SaveSimsDir);
    const std::string label = ::testing::PrintToString(c.ratesFrom);
    ASSERT_TRUE(WriteJobFiles(f.s, c.ratesFrom)) << label;
    EXPECT_EQ(f.s.PreparingRun, c.prepares) << label;
    const auto on = OnJobs();
    // Shocks runs exactly when the file is missing, whether or not the run is a preparing one.
    EXPECT_EQ(std::find(on.begin(), on.end(), "Shocks") != on.end(), c.missing) << label;
    // A preparing run has no results of the simulation yet, so its batch must not touch SaveSims;
    // a full run has to copy them there.
    if (c.prepares) {
      EXPECT_EQ(on, std::vector<std::string>{"Shocks"}) << label;
      EXPECT_EQ(Bat().find("SaveSims"), std::string::npos) << label;
    } else {
      EXPECT_NE(std::find(on.begin(), on.end(), "ULVO"), on.end()) << label;
      EXPECT_NE(Bat().find("copy gdata.upd"), std::string::npos) << label;
    }
  }
}

// Converted data are newer than the shock files and base views made from
// the old ones: the converting run makes them again.
TEST_F(UpToDateTest, ConvertingTheDataMakesTheirDerivedFilesAgain) {
  // All derived files exist at this point, so only the pending conversion from vintage 4 can
  // explain why Shocks and UlvoVu1 are on.
  f.Data(4, 4);
  f.AllDerived();
  ASSERT_TRUE(WriteJobFiles(f.s));
  const auto on = OnJobs();
  for (auto n : {"ConvBase", "Shocks", "UlvoVu1"})
    EXPECT_NE(std::find(on.begin(), on.end(), n), on.end()) << n;
}

TEST_F(UpToDateTest, GeElasticitiesSkippedOnceAfterANewVersion) {
  f.mods.Runs[7] = true;
  f.Modules();
  std::filesystem::remove(f.V("default.gel"));
  // The flag holds the elasticity jobs back for one call. WriteJobFiles clears it, so the second
  // call below sees the same missing default.gel and switches them on.
  f.autoSolve = true;
  ASSERT_TRUE(WriteJobFiles(f.s));
  EXPECT_FALSE(f.s.JobTable[15].Run);
  EXPECT_FALSE(f.autoSolve);
  // TEMBRA.cmf takes its closure from this file, so it has to exist once the job is on; an empty
  // one will do.
  f.Text(f.V("ULVO.clg"), "");
  ASSERT_TRUE(WriteJobFiles(f.s));
  EXPECT_TRUE(f.s.JobTable[15].Run);
  EXPECT_TRUE(f.s.JobTable[17].Run);
}

TEST_F(UpToDateTest, ModulesOffAndUnderPoldex) {
  // Turning these three modules off removes UlvoVu2, sldecomp, DECOMP and UlvoVol, the last four
  // jobs of the usual eight.
  f.mods.Runs[4] = f.mods.Runs[5] = f.mods.Runs[3] = false;
  // The main model now runs through poldex.exe, for the report step as well as for the simulation.
  f.mods.Poldex[1] = true;
  f.Modules();
  // Only the presence of the program is tested, so any content serves.
  f.Text(f.s.PoldexPath, "x");
  ASSERT_TRUE(WriteJobFiles(f.s));
  EXPECT_EQ(OnJobs(), (std::vector<std::string>{"ULVO", "brunixa", "TARVOSHK", "BRUNIXSH"}));
  EXPECT_TRUE(f.s.JobsNeedPoldex);
  const std::string bat = Bat();
  EXPECT_NE(bat.find(f.Expand("\n@H@/poldex.exe -sti Ulvorpt.sti >rpt.log\n")), std::string::npos);
  EXPECT_NE(bat.find(f.Expand("\n@H@/poldex.exe -cmf exp1.cmf -los exp1.log\n")),
            std::string::npos);
  for (auto n : {"sldecomp.inp", "DECOMP.cmf", "UlvoVol.cmf", "UlvoVu2.cmf"})
    EXPECT_FALSE(std::filesystem::exists(f.W(n))) << n;
  // Without the program the call must fail with a message instead of writing a batch that cannot
  // run.
  std::filesystem::remove(f.s.PoldexPath);
  EXPECT_FALSE(WriteJobFiles(f.s));
  ASSERT_FALSE(f.msgs.empty());
  EXPECT_EQ(f.msgs.back().text,
            "Error: POLDEX is required for this version, but POLDEX.EXE cannot be found.");
}

TEST_F(UpToDateTest, BrunixaAnswersFollowTheOptions) {
  f.s.IgnoreLevelsResults = true;
  f.s.UseMainMap = true;
  ASSERT_TRUE(WriteJobFiles(f.s));
  // Compared with the usual answers, the SHL line is gone, and "n" with unneeded.map has become
  // "y" with the version's own ULVO.map.
  EXPECT_EQ(f.Read(f.W("brunixa.inp")),
            f.Expand("bat\nwsi\n\nexp1\nt\ny\n@V@/ULVO.map\nexp1.sli\nexp1.sol\n"));
}

TEST_F(UpToDateTest, QuotesPathsWithBlanks) {
  // The fixture's folder has no blank in its path, so this test builds its own.
  SimFolder g("my prog");
  g.Data(5, 5);
  g.AllDerived();
  ASSERT_TRUE(WriteJobFiles(g.s));
  const std::string bat = g.Read(g.W("Morlane.bat"));
  // The first line shows the quoted work folder; the checks after it cover a program path and a
  // file name inside a command file.
  EXPECT_EQ(bat.substr(0, bat.find('\n')), "cd \"" + g.s.WorkDir + "\"");
  EXPECT_NE(bat.find("\n\"" + g.V("ULVO.exe") + "\" -cmf exp1.cmf -los exp1.log\n"),
            std::string::npos);
  EXPECT_NE(g.Read(g.W("UlvoVu2.cmf")).find("\nfile ulvosets = \"" + g.V("sets.har") + "\";\n"),
            std::string::npos);
}

TEST_F(UpToDateTest, UnsafeTextsRefuseTheBatch) {
  // An ampersand, a redirection sign, a blank, a tab and percent signs: each would change how the
  // batch line is read.
  for (std::string name : std::vector<std::string>{"a&b", "x>y", "ab cd", "t\tab", "p%x%"}) {
    f.msgs.clear();
    // Removed beforehand, so that its absence at the end shows this call wrote none.
    std::filesystem::remove(f.W("Morlane.bat"));
    f.s.SimName = name;
    EXPECT_FALSE(WriteJobFiles(f.s)) << name;
    ASSERT_EQ(f.msgs.size(), 1u);
    EXPECT_EQ(f.msgs[0].text,
              "Error: The simulation name \"" + name + "\" cannot be written into Morlane.bat");
    EXPECT_FALSE(std::filesystem::exists(f.W("Morlane.bat")));
  }
}

// Valid pairs are equal and one of 0, 4 or 5. For 4 and 6 the message names the bad BaseData
// vintage and not the mismatch, so the single values are judged before the two are compared.
TEST(DataVintages, EveryCase) {
  struct Case {
    int sets, data;
    bool ok, convert;
    const char* msg;
  } cases[] = {
      {0, 0, true, true, ""},
      {4, 4, true, true, ""},
      {5, 5, true, false, ""},
      {5, 4, false, false, "Sets and BaseData files have different vintages [DVER]"},
      {4, 6, false, false, "BaseData file vintage [DVER] was not 4 or 5"},
      {3, 5, false, false, "Sets file vintage [DVER] was not 4 or 5"},
  };
  for (const auto& c : cases) {
    SimFolder f;
    f.Data(c.sets, c.data);
    // Starts as the opposite of the expected value, so the check fails unless the function sets
    // it, also when it returns false.
    bool convert = !c.convert;
    std::string msg;
    EXPECT_EQ(CheckDataVintages(f.V("sets.har"), f.V("basedata.har"), convert, msg), c.ok)
        << c.sets << c.data;
    EXPECT_EQ(convert, c.convert) << c.sets << c.data;
    EXPECT_EQ(msg, c.msg);
    // A refused pair must stop the whole writing of job files too, with the same text after
    // "Error: " and no batch left behind.
    if (!c.ok) {
      f.AllDerived();
      f.Data(c.sets, c.data);
      EXPECT_FALSE(WriteJobFiles(f.s));
      EXPECT_EQ(f.msgs.back().text, std::string("Error: ") + c.msg);
      EXPECT_FALSE(std::filesystem::exists(f.W("Morlane.bat")));
    }
  }
}

// Names and programs keep 8 characters, file names 12 and descriptions 50.
TEST(JobFields, LongValuesAreCutToTheirWidths) {
  SimFolder f;
  AddPlainJob(f.s, true, "ABCDEFGHIJ", "PROGRAMXYZ", "0123456789abcdef", "out", 1,
              std::string(60, 'd'), f.s.HomeDir);
  const TJobRec& j = f.s.JobTable[1];
  EXPECT_EQ(j.Name, "ABCDEFGH");
  EXPECT_EQ(j.Program, "PROGRAMX");
  EXPECT_EQ(j.Output2, "0123456789ab");
  EXPECT_EQ(j.Description.size(), 50u);
  // The log name is built from the full job name and cut afterwards: "ABCDEFGHIJ.log" has 14
  // characters and loses its last two. Building it from the cut name would give "ABCDEFGH.log".
  EXPECT_EQ(j.LogFile, "ABCDEFGHIJ.l");
}

}  // namespace

}  // namespace KX_TEST_FILE
