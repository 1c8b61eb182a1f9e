/*
 * Prepares a simulation run: decides which conversions and derived files the version needs, lists
 * the jobs in s.JobTable and writes the command and input files they read into the work folder.
 * WriteJobFiles leads: it checks the data, sets the switches in a TJobSwitches, has BuildJobTable
 * fill the table and then calls the writers. The table has to exist before the files, since
 * WriteAllJobFiles takes command file names from it. Entries count from 1 to s.JobCount, and jobs
 * stand after those whose outputs they read. The first failure is shown and ends the preparation.
 */
#include "frontend/jobtable.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include "foundations/lheyfile.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/cmftext.h"
#include "frontend/mainstate.h"
#include "frontend/modules.h"
#include "frontend/versions.h"
#include "frontend/runbat.h"
#include "hardata/harfile.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

// The two names differ in three entries: tgi/tgm, tfi/tfm and tpi/tpm. One goes into the logical
// name ending in HAT and the other into the .shk file name, so neither can be derived from the
// other.
const std::array<TStdShockFile, 10> StdShockFiles = {{{"to", "to"},
                                                      {"txs", "txs"},
                                                      {"tms", "tms"},
                                                      {"tf", "tf"},
                                                      {"tgi", "tgm"},
                                                      {"tgd", "tgd"},
                                                      {"tfi", "tfm"},
                                                      {"tfd", "tfd"},
                                                      {"tpi", "tpm"},
                                                      {"tpd", "tpd"}}};

namespace {

// Holds a text to the width of its table field; a shorter one is unchanged. "Devurozu.prm" has
// exactly the 12 characters an output field takes.
std::string Cut(const std::string& s, std::size_t width) { return s.substr(0, width); }

bool ExistsIn(const std::string& folder, const std::string& name) {
  return !FindNameNoCase(folder, name).empty();
}

std::string Q(const std::string& p) { return QuotePath(p); }

}  // namespace

// The one set of hooks is made at first use and returned by reference, so what is assigned through
// it holds for later calls.
TJobHooks& JobHooks() {
  static TJobHooks hooks;
  return hooks;
}

TJobModule JobModule(const TMainState& s, int k) {
  // A number outside 1 to kModuleCount gives a default record, so callers need no range test of
  // their own.
  if (k < 1 || k > kModuleCount) return {};
  TJobModule m;
  m.ModelName = ModuleModelName(s, k);
  m.Runs = ModuleRuns(s, k);
  m.UsesPoldex = ModuleUsesPoldex(s, k);
  m.Folder = ModuleFolder(s, k);
  m.ProgramFile = ModuleProgramFile(s, k);
  return m;
}

// The second output comes before the first in the parameters: the ConvBase call puts "sets.har" in
// Output2 and "basedata.har" in Output1.
void AddPlainJob(TMainState& s, bool run, const std::string& name, const std::string& program,
                 const std::string& output2, const std::string& output1, int outputsInWork,
                 const std::string& description, const std::string& programDir) {
  // A full table is left as it is and the job is not added.
  if (s.JobCount >= kMaxJobs) return;
  // The count is raised before it is used as index, so entry 0 stays unused and the highest index
  // is kMaxJobs. Loops over the table must start at 1.
  TJobRec& j = s.JobTable[++s.JobCount];
  j = TJobRec{};
  // 0 marks a job that runs no module; BuildJobTable leaves such jobs out of its POLDEX test.
  j.Module = 0;
  j.Run = run;
  j.Name = Cut(name, 8);
  j.Program = Cut(program, 8);
  j.ProgramDir = Cut(programDir, 255);
  j.Output1 = Cut(output1, 12);
  j.Output2 = Cut(output2, 12);
  // BuildJobTable passes 0 for files made in the version folder, such as the .pel file, and 1 for
  // those of the run itself, such as decomp.har. It must agree with the folder in the job's file
  // statements.
  j.OutputsInWork = outputsInWork;
  j.Description = Cut(description, 50);
  // The full name is used, not the one cut to 8. A name of 8 characters with ".log" fills the 12
  // exactly; a longer one would lose part of its extension.
  j.LogFile = Cut(name + ".log", 12);
  j.CmdFile = Cut(name + ".cmf", 12);
}

void AddModuleJob(TMainState& s, int k, bool wanted, const std::string& name,
                  const std::string& output2, const std::string& output1, int outputsInWork,
                  const std::string& description) {
  if (s.JobCount >= kMaxJobs) return;
  const TJobModule m = JobModule(s, k);
  TJobRec& j = s.JobTable[++s.JobCount];
  j = TJobRec{};
  j.Module = k;
  // wanted alone is not enough: a module that does not run in this version stays in the table with
  // Run false, so its entry can still be looked up.
  j.Run = wanted && m.Runs;
  j.Name = Cut(name, 8);
  j.Program = Cut(m.ModelName, 8);
  j.ProgramDir = Cut(m.Folder, 255);
  j.Output1 = Cut(output1, 12);
  j.Output2 = Cut(output2, 12);
  j.OutputsInWork = outputsInWork;
  j.Description = Cut(description, 50);
  // The main model's files are named after the simulation and not the model. With SimName "test1"
  // they are test1.log and test1.cmf, while the job keeps the model's name.
  const std::string stem = k == 1 ? s.SimName : name;
  j.LogFile = Cut(stem + ".log", 12);
  j.CmdFile = Cut(stem + ".cmf", 12);
}

void BuildJobTable(TMainState& s, const TJobSwitches& sw) {
  // Old entries are wiped as well as the count, so nothing of an earlier run remains beyond the
  // new JobCount.
  s.JobTable.fill(TJobRec{});
  s.JobCount = 0;
  auto name = [&](int k) { return JobModule(s, k).ModelName; };
  auto runs = [&](int k) { return JobModule(s, k).Runs; };
  const std::string& home = s.HomeDir;
  const std::string stem = s.ParamStem;
  const std::string sim = s.SimName;
  // The conversions come first because later jobs read sets.har, basedata.har and the .prm file
  // under these same names.
  AddPlainJob(s, sw.ConvBase, "ConvBase", "ConvBase", "sets.har", "basedata.har", 0,
              "Converting sets and basedata to Ulvo 5 format", home);
  AddPlainJob(s, sw.ConvPrm, "ConvPrm", "ConvPrm", "", stem + ".prm", 0,
              "Converting parameters to Ulvo 5 format", home);
  AddModuleJob(s, 2, sw.Shocks, "Shocks", "txs.shk", "tms.shk", 0,
               "Creating standard shock files");
  // The .prm written here is a file of its own beside the version's parameters, not a replacement
  // for them.
  AddModuleJob(s, 8, sw.AlterPar, "AlterPar", "", "Devurozu.prm", 0,
               "Creating special DEVUROZU parameter file");
  AddModuleJob(s, 3, sw.BaseViews, "UlvoVu1", "baserate.har", "baseview.har", 0,
               "Running Base " + name(3));
  AddModuleJob(s, 6, sw.PElast, "PEELAST", "", stem + ".pel", 0, "Running " + name(6));
  // The main model stands in the middle: the jobs before it work on the version's files, and those
  // after it mostly on what it leaves, gdata.upd and the solution.
  AddModuleJob(s, 1, true, s.MainModelName, "gdata.upd", sim + ".sl4", 1,
               "Running main " + name(1) + " model");
  AddPlainJob(s, true, "brunixa", "brunixa", sim + ".sli", sim + ".sol", 1, "Turning SL4 to HAR",
              home);
  // Writes ssashk.map, which the BRUNIXSH job after it names as its map, so the two must keep this
  // order.
  AddPlainJob(s, true, "TARVOSHK", "tarvoa", "", "ssashk.map", 1, "Running TAARVOA for SSA", home);
  AddPlainJob(s, true, "BRUNIXSH", "brunixa", "", "ssashk.lis", 1, "Running BRUNIXA for SSA",
              home);
  // The same module as UlvoVu1, this time on the updated data in gdata.upd; the two jobs need
  // different names because each has its own command file.
  AddModuleJob(s, 3, true, "UlvoVu2", "newrate.har", "newview.har", 1, "Running Update " + name(3));
  // Modules 5 and 4 both read decomp.sol, so this job is wanted as soon as one of them runs, and
  // it stands before both.
  AddPlainJob(s, runs(5) || runs(4), "sldecomp", "brunixa", "", "decomp.sol", 1,
              "Running BRUNIXA for " + name(5) + " or " + name(4), home);
  AddModuleJob(s, 5, true, "DECOMP", "", "decomp.har", 1, "Running " + name(5));
  AddModuleJob(s, 4, true, "UlvoVol", "", "UlvoVol.har", 1, "Running " + name(4));
  // The GE solution is spelt as GEBRUNIX.inp names it: the programs open
  // files by their exact names.
  AddPlainJob(s, sw.GEElast, "TEMBRA", "TEMBRA", "", "geelast.sl4", 1, "Running TEMBRA", home);
  // TEMBRA, GEBRUNIX and PricElas form a chain under one switch: geelast.sl4 becomes geelast.sol,
  // and from that the .gel file is made.
  AddPlainJob(s, sw.GEElast, "GEBRUNIX", "BRUNIXA", "", "geelast.sol", 1,
              "Running BRUNIXA for GE-elast", home);
  AddModuleJob(s, 7, sw.GEElast, "PricElas", "", stem + ".gel", 0,
               "Running " + name(7) + " for GE-elast");
  s.JobsNeedPoldex = false;
  // Only a module job that will run can ask for POLDEX. One such job is enough.
  for (int j = 1; j <= s.JobCount; ++j) {
    const TJobRec& r = s.JobTable[j];
    if (r.Run && r.Module != 0 && JobModule(s, r.Module).UsesPoldex) s.JobsNeedPoldex = true;
  }
}

void WriteFileStatement(TextFile& f, const std::string& logical, const std::string& folder,
                        const std::string& name) {
  // An empty folder leaves the bare name, for files the program finds in the folder it runs in.
  // "gdata.upd" is written this way, while "basedata.har" gets the version folder in front.
  const std::string path = folder.empty() ? name : JoinPath(folder, name);
  f.WriteLine("file " + logical + " = " + Q(path) + ";");
}

void WriteAuxFilesStatement(const TMainState& s, TextFile& f, int k) {
  const TJobModule m = JobModule(s, k);
  f.WriteLine("aux files = " + Q(JoinPath(m.Folder, m.ModelName)) + ";");
}

bool ReadDataVintage(const std::string& path, int& vintage, std::string& msg) {
  std::filesystem::file_time_type date;
  // The file check comes before the header is read; its message in msg is passed on to the caller.
  if (!CheckVersionHarFile(path, date, msg)) return false;
  bool found = false;
  float value = 0.0f;
  std::string err;
  // A failed read and an absent header are different things: the first ends here with a message,
  // the second leaves found false and is handled below.
  if (!GetSingleFromHarFile(path, "DVER", true, found, value, err)) {
    msg = err;
    ShowMsg(MsgKind::Error, "Program Error: " + err);
    return false;
  }
  // Data without a DVER header count as vintage 4. Rounding keeps a stored 4.9999 from being cut
  // to 4.
  vintage = found ? static_cast<int>(std::lround(value)) : 4;
  return true;
}

bool CheckDataVintages(const std::string& sets, const std::string& basedata, bool& convert,
                       std::string& msg) {
  // Cleared first, so a refusal leaves no conversion ordered.
  convert = false;
  int vs = 0, vb = 0;
  if (!ReadDataVintage(sets, vs, msg) || !ReadDataVintage(basedata, vb, msg)) return false;
  if (vb != 4 && vb != 5) {
    msg = "BaseData file vintage [DVER] was not 4 or 5";
    return false;
  }
  if (vs != 4 && vs != 5) {
    msg = "Sets file vintage [DVER] was not 4 or 5";
    return false;
  }
  // Sets and base data have to agree: 4 with 4 asks for conversion, 5 with 5 needs none, and 4
  // with 5 is refused.
  if (vs != vb) {
    msg = "Sets and BaseData files have different vintages [DVER]";
    return false;
  }
  convert = vs == 4 && vb == 4;
  return true;
}

namespace {

// Writes the job files of this run into the work folder; false with the
// file layer's message.
class JobFileWriter {
 public:
  explicit JobFileWriter(TMainState& s) : s_(s) {}

  // One TextFile serves all job files in turn, so each Open must be matched by a Close before the
  // next.
  bool Open(const std::string& name) {
    return RewriteInFolder(f_, s_.WorkDir, name, err_);
  }
  bool Close() {
    // The write state is taken before closing and reported after it. An error from the close
    // itself goes first, as it brings its own message.
    const bool failed = f_.Failed();
    if (!TxtClose(f_, err_)) return false;
    if (failed) {
      err_ = "Cannot write job file in " + s_.WorkDir;
      return false;
    }
    return true;
  }
  TextFile& f() { return f_; }
  std::string& err() { return err_; }

 private:
  TMainState& s_;
  TextFile f_;
  std::string err_;
};

bool WriteAllJobFiles(TMainState& s, const TJobSwitches& sw, std::string& msg) {
  const std::string& ver = s.VersionDir;
  const std::string& work = s.WorkDir;
  const std::string stem = s.ParamStem;
  const std::string sim = s.SimName;
  const std::string setsLine = "file ulvosets = " + Q(JoinPath(ver, "sets.har")) + ";";
  const std::string dataLine = "file ulvodata = " + Q(JoinPath(ver, "basedata.har")) + ";";
  const std::string parmLine = "file ulvoparm = " + Q(JoinPath(ver, stem + ".prm")) + ";";
  // The lookup needs the exact spelling and case used in BuildJobTable. An unknown name gives the
  // empty record, whose command file name is empty, so a job renamed there has to be renamed here.
  auto job = [&](const char* name) -> const TJobRec& {
    for (int j = 1; j <= s.JobCount; ++j)
      if (s.JobTable[j].Name == name) return s.JobTable[j];
    // Static, because the lambda returns a reference and a local record would be gone by then.
    static const TJobRec none;
    return none;
  };
  JobFileWriter w(s);
  TextFile& f = w.f();
  // done and open copy the writer's message to msg on failure, so each caller can simply return
  // false.
  auto done = [&]() {
    if (!w.Close()) {
      msg = w.err();
      return false;
    }
    return true;
  };
  auto open = [&](const std::string& name) {
    if (!w.Open(name)) {
      msg = w.err();
      return false;
    }
    return true;
  };

  // Reads the .pr4 name and writes the .prm one, both in the version folder, so later statements
  // find the converted parameters under the usual name.
  if (sw.ConvPrm) {
    if (!open(job("ConvPrm").CmdFile)) return false;
    f.WriteLine("aux files = " + Q(JoinPath(s.HomeDir, "ConvPrm")) + ";");
    f.WriteLine(setsLine);
    WriteFileStatement(f, "V4PARAMS", ver, stem + ".pr4");
    WriteFileStatement(f, "V5PARAMS", ver, stem + ".prm");
    if (!done()) return false;
  }
  // The same scheme for the data: .hr4 names go in and .har names come out, for sets and base data
  // together.
  if (sw.ConvBase) {
    if (!open(job("ConvBase").CmdFile)) return false;
    f.WriteLine("aux files = " + Q(JoinPath(s.HomeDir, "ConvBase")) + ";");
    WriteFileStatement(f, "ULVOSETS", ver, "sets.hr4");
    WriteFileStatement(f, "V4DATA", ver, "basedata.hr4");
    WriteFileStatement(f, "V5DATA", ver, "basedata.har");
    WriteFileStatement(f, "V5SETS", ver, "sets.har");
    if (!done()) return false;
  }
  if (sw.AlterPar) {
    if (!open(job("AlterPar").CmdFile)) return false;
    f.WriteLine("check-on-read all = warn ;");
    WriteAuxFilesStatement(s, f, 8);
    f.WriteLine(setsLine);
    WriteFileStatement(f, "alterpar", ver, "devurozu.prm");
    if (!done()) return false;
  }
  // This file reads the base data and puts its views in the version folder, where later runs find
  // them again.
  if (sw.BaseViews) {
    if (!open(job("UlvoVu1").CmdFile)) return false;
    WriteAuxFilesStatement(s, f, 3);
    f.WriteLine(setsLine);
    f.WriteLine(dataLine);
    f.WriteLine(parmLine);
    WriteFileStatement(f, "ulvoVIEW", ver, "baseview.har");
    WriteFileStatement(f, "TaxRates", ver, "baserate.har");
    if (!done()) return false;
  }
  // Tied to the module and not to a switch, to match the job table, where UlvoVu2 runs whenever
  // module 3 does. Its data and views have no folder, since they belong to this run.
  if (JobModule(s, 3).Runs) {
    if (!open(job("UlvoVu2").CmdFile)) return false;
    WriteAuxFilesStatement(s, f, 3);
    f.WriteLine(setsLine);
    f.WriteLine(parmLine);
    WriteFileStatement(f, "ulvoDATA", "", "gdata.upd");
    WriteFileStatement(f, "ulvoVIEW", "", "newview.har");
    WriteFileStatement(f, "TaxRates", "", "newrate.har");
    if (!done()) return false;
  }
  if (sw.Shocks) {
    if (!open(job("Shocks").CmdFile)) return false;
    f.WriteLine("check-on-read all = warn ;");
    WriteAuxFilesStatement(s, f, 2);
    f.WriteLine("display file = SHOCKS.DIS;");
    f.WriteLine(setsLine);
    f.WriteLine(dataLine);
    // One statement per standard shock file. The first entry gives the logical name toHAT and the
    // file to.shk in the version folder.
    for (const auto& sf : StdShockFiles)
      f.WriteLine(std::string("file ") + sf.Logical + "HAT = " +
                  Q(JoinPath(ver, std::string(sf.Stem) + ".shk")) + ";");
    if (!done()) return false;
  }
  // The .inp files are named here directly, as the table's CmdFile ends in .cmf. Their lines are
  // answers taken in sequence, not statements, so adding, dropping or moving one changes what the
  // lines after it answer.
  if (!open("TARVOSHK.inp")) return false;
  f.WriteLine("bat");
  f.WriteLine("");
  f.WriteLine("s   ! Solution file");
  f.WriteLine(JoinPath(work, sim));
  f.WriteLine("s   ! Output SS map file");
  f.WriteLine(JoinPath(work, "ssashk.map"));
  f.WriteLine("x   ! exog vars in map");
  if (!done()) return false;

  // Names the same ssashk.map that TARVOSHK.inp gives as output; the two paths must stay alike.
  if (!open("BRUNIXSH.inp")) return false;
  f.WriteLine("bat");
  f.WriteLine("shk");
  f.WriteLine("nlv");
  f.WriteLine("");
  f.WriteLine(JoinPath(work, sim));
  f.WriteLine("c");
  f.WriteLine("y  ! SS map file to use");
  f.WriteLine(JoinPath(work, "ssashk.map"));
  f.WriteLine(JoinPath(work, "ssashk.lis"));
  if (!done()) return false;

  if (!open("brunixa.inp")) return false;
  f.WriteLine("bat");
  f.WriteLine("wsi");
  // Placed among the options, before the blank line; left out when levels results are to be
  // ignored.
  if (!s.IgnoreLevelsResults) f.WriteLine("SHL");
  f.WriteLine("");
  f.WriteLine(sim);
  f.WriteLine("t");
  // Both branches write two lines, an answer and a map name, so the lines that follow keep their
  // place.
  if (s.UseMainMap) {
    f.WriteLine("y");
    f.WriteLine(JoinPath(s.ModelDir, s.MainModelName + ".map"));
  } else {
    f.WriteLine("n");
    f.WriteLine(JoinPath(work, "unneeded.map"));
  }
  f.WriteLine(sim + ".sli");
  f.WriteLine(sim + ".sol");
  if (!done()) return false;

  // The elasticities go to the version folder and can be reused until WriteJobFiles finds them
  // stale.
  if (sw.PElast) {
    if (!open(job("PEELAST").CmdFile)) return false;
    WriteAuxFilesStatement(s, f, 6);
    f.WriteLine(setsLine);
    f.WriteLine(dataLine);
    f.WriteLine(parmLine);
    WriteFileStatement(f, "ELASTICITIES", ver, stem + ".pel");
    if (!done()) return false;
  }
  if (sw.GEElast) {
    if (!open(job("TEMBRA").CmdFile)) return false;
    f.WriteLine("Verbal Description = GEelast run;");
    f.WriteLine("Use equations file " + sim + ";");
    // The model's .clg file is copied in line by line, between the equations statement and the
    // shock.
    if (!AppendFileLines(f, s.ModelDir, s.MainModelName + ".clg", w.err())) {
      msg = w.err();
      return false;
    }
    f.WriteLine("Shock to(TRAD_COMM, REG) = uniform 1;");
    // The name has to be geelast in this spelling: GEBRUNIX.inp asks for it and the job table
    // lists geelast.sl4.
    f.WriteLine("solution file = geelast;");
    f.WriteLine("individually-retained exogenous to;");
    f.WriteLine("individually-retained endogenous pm qo qds qst qfd qpd qgd qim pt pim;");
    f.WriteLine("cumulatively-retained endogenous %none;");
    if (!done()) return false;

    if (!open("GEBRUNIX.inp")) return false;
    const TJobModule m7 = JobModule(s, 7);
    f.WriteLine("bat");
    f.WriteLine("");
    f.WriteLine("geelast ! sl4 file");
    f.WriteLine("a ! all solutions");
    f.WriteLine("y ! existing header mapping file");
    // Taken from module 7's folder, because that module reads the solution this map lays out.
    f.WriteLine(JoinPath(m7.Folder, m7.ModelName + ".map"));
    f.WriteLine("");
    if (!done()) return false;

    if (!open(job("PricElas").CmdFile)) return false;
    WriteAuxFilesStatement(s, f, 7);
    f.WriteLine(setsLine);
    f.WriteLine(dataLine);
    f.WriteLine(parmLine);
    // Read from the work folder, where the GEBRUNIX job leaves it, while the result below goes to
    // the version folder.
    WriteFileStatement(f, "GBRUNIAR", work, "geelast.sol");
    WriteFileStatement(f, "elasticities", ver, stem + ".gel");
    if (!done()) return false;
  }
  const bool runs5 = JobModule(s, 5).Runs, runs4 = JobModule(s, 4).Runs;
  // The same condition as for the sldecomp job in BuildJobTable; the two must change together, or
  // a job would run without its input file.
  if (runs5 || runs4) {
    if (!open("sldecomp.inp")) return false;
    const TJobModule m5 = JobModule(s, 5);
    f.WriteLine("bat");
    f.WriteLine("nlv");
    f.WriteLine("");
    f.WriteLine(sim);
    f.WriteLine("c");
    f.WriteLine("y");
    // The map is module 5's even when only module 4 runs.
    f.WriteLine(JoinPath(m5.Folder, m5.ModelName + ".map"));
    f.WriteLine("decomp.sol");
    if (!done()) return false;
  }
  if (runs5) {
    if (!open(job("DECOMP").CmdFile)) return false;
    f.WriteLine("check-on-read all = warn ;");
    WriteAuxFilesStatement(s, f, 5);
    f.WriteLine(setsLine);
    WriteFileStatement(f, "ulvosol", "", "decomp.sol");
    // Base data from the version and updated data from this run stand side by side here, so
    // gdata.upd must exist before this job starts.
    WriteFileStatement(f, "ulvobase", ver, "basedata.har");
    WriteFileStatement(f, "ulvoupdate", "", "gdata.upd");
    WriteFileStatement(f, "welview", "", "decomp.har");
    if (!done()) return false;
  }
  if (runs4) {
    if (!open(job("UlvoVol").CmdFile)) return false;
    f.WriteLine("check-on-read all = warn ;");
    WriteAuxFilesStatement(s, f, 4);
    f.WriteLine(setsLine);
    f.WriteLine(dataLine);
    f.WriteLine("file gbruniar  = decomp.sol;");
    f.WriteLine("file outfile = " + Q("UlvoVol.har") + ";");
    f.WriteLine("display file = ulvovol.dis;");
    if (!done()) return false;
  }
  // Written for every run, whatever the switches say.
  if (!open("Ulvorpt.sti")) return false;
  f.WriteLine("RPT");
  f.WriteLine("ULVO.RPT");
  f.WriteLine("");
  return done();
}

// Returns false so that a caller can show the message and leave in one statement.
bool Fail(const std::string& msg) {
  ShowMsg(MsgKind::Error, "Error: " + WithoutRoutineTrace(msg));
  return false;
}

}  // namespace

// Case is ignored, so "TMS.SHK" counts as tms.shk. The name must come without a folder.
bool IsStdShockFile(const std::string& name) {
  for (const auto& f : StdShockFiles)
    if (SameTextAscii(name, std::string(f.Stem) + ".shk")) return true;
  return false;
}

bool WriteJobFiles(TMainState& s, const std::vector<std::string>& ratesFrom) {
  const std::string& ver = s.VersionDir;
  // Has to come first, since the tests below decide from the files still present which jobs are
  // needed.
  DeleteStaleVersionFiles(s, ver);
  const std::string sets = JoinPath(ver, "sets.har");
  const std::string basedata = JoinPath(ver, "basedata.har");
  const std::string prm = JoinPath(ver, s.ParamStem + ".prm");
  const bool writable = s.VersionWritable;
  TJobSwitches sw;
  std::string msg;
  // Also sets sw.ConvBase, which the tests for views and shocks below rely on.
  if (!CheckDataVintages(sets, basedata, sw.ConvBase, msg)) return Fail(msg);
  {
    double when = 0;
    std::string err;
    sw.ConvPrm = SafeFileExists(prm) && GetLaheyFileKind(prm, when, err) == 3;
  }
  // The file is made in the version folder, so it is ordered only where that can be written.
  sw.AlterPar = writable && !ExistsIn(ver, "devurozu.prm");
  sw.BaseViews = writable && (!ExistsIn(ver, "baseview.har") || !ExistsIn(ver, "baserate.har"));
  // Converted data are newer than every file made from them: the run that
  // converts makes those again, so that none is left out of date behind it.
  sw.BaseViews = sw.BaseViews || (writable && sw.ConvBase);
  if (writable) {
    std::string shockMsg;
    // With a conversion ahead the shock files are made again without looking at them; otherwise
    // only when the check finds them wanting.
    sw.Shocks = sw.ConvBase || !CheckShockFiles(ver, shockMsg);
  }
  // A derived file is current only if it exists and neither the program that makes it, the
  // parameters nor the base data are newer. One newer source is enough to have it made again.
  auto stale = [&](const std::string& derived, int k) {
    const std::string prog = JobModule(s, k).ProgramFile;
    return !SafeFileExists(derived) || !FileNotNewer(prog, derived) ||
           !FileNotNewer(prm, derived) || !FileNotNewer(basedata, derived);
  };
  // The request for an automatic solve is used up here: exchange returns the flag and clears it,
  // so the next run does not inherit it. A hook, when set, takes over this step.
  const bool autoSolve =
      JobHooks().TakeAutoSolve ? JobHooks().TakeAutoSolve(s) : std::exchange(s.AutoSolve, false);
  // An automatic solve leaves out the GE elasticities even when they are stale. The .gel file then
  // stays as it was, and a later ordinary run finds it stale again.
  sw.GEElast = writable && JobModule(s, 7).Runs &&
               stale(JoinPath(ver, s.ParamStem + ".gel"), 7) && !autoSolve;
  sw.PElast = writable && stale(JoinPath(ver, s.ParamStem + ".pel"), 6);
  BuildJobTable(s, sw);
  s.PreparingRun = false;
  for (int j = 1; j <= s.JobCount; ++j) {
    // Acts only on a Shocks job that is going to run; if the shock files are in order, the run
    // goes ahead in full.
    if (s.JobTable[j].Name != "Shocks" || !s.JobTable[j].Run) continue;
    // Rates taken from a standard shock file cannot be used while this run is still making that
    // file, so one such name is enough to turn it into a preparing run.
    for (const auto& name : ratesFrom) sw.PrepareOnly = sw.PrepareOnly || IsStdShockFile(name);
    if (!sw.PrepareOnly) break;
    s.PreparingRun = true;
    // Jobs before Shocks, the conversions, still run. With Shocks as job 3, jobs 4 to JobCount are
    // switched off.
    for (int later = j + 1; later <= s.JobCount; ++later) s.JobTable[later].Run = false;
    // The solve that follows still owes the new version its skipped jobs.
    if (autoSolve && !JobHooks().TakeAutoSolve) s.AutoSolve = true;
    break;
  }
  // JobsNeedPoldex was settled in BuildJobTable, before jobs were switched off above, so a
  // preparing run asks for POLDEX as well.
  if (s.JobsNeedPoldex && !SafeFileExists(s.PoldexPath))
    return Fail("POLDEX is required for this version, but POLDEX.EXE cannot be found.");
  // The texts are checked before the first job file is written, so a refusal leaves the work
  // folder's job files untouched.
  if (!CheckBatchTexts(s, msg)) return Fail(msg);
  if (!WriteAllJobFiles(s, sw, msg)) return Fail(msg);
  // The batch comes last, once the files its jobs read have been written.
  if (!WriteRunBatch(s, sw, msg)) return Fail(msg);
  return true;
}

}  // namespace kx
