/*
 * Writes and starts the batch jobs of a sensitivity analysis, one job for each step of each
 * quadrature point. StartSSAJob drives it from the SSAPoint and SSAStep held in the run state: in
 * mode 'p' the first steps each prepare one varied data file through ssapar.bat, and the step
 * after them solves the model through ssasim1.bat; in the other mode each step solves. The stages
 * pass data through list files in the work folder, so a writer must run before the routine that
 * reads its file. A flag file tells failure from success, and WeightTotal in the run state carries
 * from point to point.
 */
#include "sensitivity/ssajobs.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

#include "foundations/jxutil.h"
#include "foundations/joblines.h"
#include "foundations/msgsink.h"
#include "foundations/strutil.h"
#include "foundations/txtfile.h"
#include "frontend/mainstate.h"
#include "frontend/simlaunch.h"
#include "frontend/workfiles.h"
#include "sensitivity/sensstate.h"
#include "frontend/simrun.h"
#include "platform/newentry.h"
#include "platform/textutil.h"

namespace kx {

namespace {

std::string Q(const std::string& s) { return QuoteIfNeeded(s); }

// On a read failure the lines read so far stay in the list, so the result must be tested before
// they are used. An empty file gives true and no lines.
bool JobReadLines(const std::string& path, std::vector<std::string>& lines, std::string& err) {
  lines.clear();
  TextFile f;
  if (!TxtOpen(f, path, err)) return false;
  std::string line;
  while (f.ReadLine(line)) lines.push_back(line);
  // The failure state is taken before the close, so neither the message nor the result depends on
  // what closing does to it.
  const bool failed = f.Failed();
  TxtClose(f, err);
  if (failed) err += "Cannot read file " + path;
  return !failed;
}

bool JobWriteLines(const std::string& path, const std::vector<std::string>& lines, std::string& err) {
  TextFile f;
  if (!TxtCreate(f, path, err)) return false;
  for (const std::string& l : lines) f.WriteLine(l);
  return TxtClose(f, err);
}

// A file the job writers create: closed on every path, false when any write
// failed.
struct Writer {
  TextFile f;
  // Refers to the caller's error text, which must outlive the Writer.
  std::string& err;
  explicit Writer(std::string& e) : err(e) {}
  bool Create(const std::string& path) { return TxtCreate(f, path, err); }
  void L(const std::string& line) { f.WriteLine(line); }
  // Single lines are written without a test, so this is where a failed write comes to light. A
  // writer routine has to end through it, since the destructor cannot pass a failure on.
  bool Close() {
    const bool failed = f.Failed();
    if (!TxtClose(f, err)) return false;
    if (failed) err += "Cannot write file " + f.name() + "[TxtClose]";
    return !failed;
  }
  // Runs on early returns and also after a Close. What TxtClose reports here goes into a local
  // string, so the message already in the caller's text stays as it was.
  ~Writer() {
    std::string e;
    TxtClose(f, e);
  }
};

// Shows its message itself and puts nothing in ErrorText, so a caller that returns false after it
// has no error text from this check.
bool NameOk(const std::string& name) {
  std::string msg;
  if (BatchNameOk(name, msg)) return true;
  ShowMsg(MsgKind::Error, msg);
  return false;
}

bool HeaderOk(const std::string& header) {
  if (SSAHeaderOk(header)) return true;
  ShowMsg(MsgKind::Error, "The header \"" + header +
                              "\" cannot be written into a batch file: it may hold only "
                              "letters, digits, \"@\", \"_\" and blanks.");
  return false;
}

std::string Prog(const TSSAJobArgs& a, const std::string& name) { return JoinPath(a.HomeDir, name); }

// The deviation of the line's quantity at the current point.
bool Deviation(const TSSARunState& s, int q, float& d) {
  return PointDeviation(s.SSAPoint, s.VaryCount, s.VaryAmounts, s.VaryDists, s.LiuSigns,
                        s.QuadLetter, s.SSAPointCount, q, d);
}

// Swaps the extension: base.sl4 with ".sol" gives base.sol.
std::string WithExt(const std::string& path, const std::string& ext) { return RemoveExt(path) + ext; }

}  // namespace

// Headers go unquoted into echo lines of a batch file, where ">" would redirect the output and "&"
// would begin a second command; hence a short list of allowed characters rather than a list of
// forbidden ones. An empty header passes.
bool SSAHeaderOk(const std::string& header) {
  for (char ch : header) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!(std::isalnum(c) || c == '@' || c == '_' || c == ' ')) return false;
  }
  return true;
}

// With two varied files in mode 'p', steps 1 and 2 prepare data and step 3 solves. In the other
// mode the file count plays no part and step 1 already solves.
bool SSAJobIsSolve(char mode, int step, int fileCount) { return mode != 'p' || step > fileCount; }

// Only gathers paths and creates nothing. The solution is taken from the work folder but the map
// file from the model folder, so the two may lie apart.
TSSAJobArgs MakeSSAJobArgs(TMainState& st, TSSAHost& host, char mode) {
  TSSAJobArgs a;
  a.Mode = mode;
  a.OriginalSolution = JoinPath(st.WorkDir, st.SimName + ".sl4");
  a.MapFile = JoinPath(st.ModelDir, st.MainModelName + ".map");
  a.SimProgram = SSASimProgram(st, host);
  a.HomeDir = st.HomeDir;
  a.WorkDir = st.WorkDir;
  a.CommandInterpreter = ComspecValue();
  return a;
}

// Line j counts from 1 and holds a kind letter, a logical file name and a path. An unreadable list
// or a j out of range puts a message in err; an empty line, or one without a name or a path,
// returns false and adds no text.
bool ReadVaryFileLine(const std::string& workDir, int j, char& kind, std::string& logical,
                      std::string& path, std::string& err) {
  kind = ' ';
  logical.clear();
  path.clear();
  std::vector<std::string> lines;
  if (!JobReadLines(JoinPath(workDir, "varyfnam.lis"), lines, err)) return false;
  if (j < 1 || static_cast<std::size_t>(j) > lines.size()) {
    err += "varyfnam.lis has no line " + std::to_string(j) + "[ReadVaryFileLine]";
    return false;
  }
  const std::string& line = lines[static_cast<std::size_t>(j - 1)];
  if (line.empty()) return false;
  kind = line[0];
  // Receives a position counted from 1, which is why substr takes next - 1. A position past the
  // end of the line gives an empty path, and with it the result false.
  int next = 0;
  GetNextWord(line, 2, logical, next);
  // The path is the rest of the line: it may hold blanks.
  path = static_cast<std::size_t>(next) <= line.size() ? Trim(line.substr(next - 1)) : "";
  return !logical.empty() && !path.empty();
}

// Keeps the first of equal lines and their order: A, B, A becomes A, B with count 2. The
// comparison is exact, so lines that differ only in case or blanks both stay.
bool WriteDistinctLines(const std::string& listFile, const std::string& targetFile, int& count,
                        std::string& err) {
  count = 0;
  std::vector<std::string> lines, distinct;
  if (!JobReadLines(listFile, lines, err)) return false;
  for (const std::string& l : lines) {
    bool seen = false;
    for (const std::string& d : distinct)
      if (d == l) {
        seen = true;
        break;
      }
    if (!seen) distinct.push_back(l);
  }
  count = static_cast<int>(distinct.size());
  return JobWriteLines(targetFile, distinct, err);
}

// Counts the reads the model makes from one logical file. WriteParBatch compares this with the
// number of varied headers to decide whether others must be carried over.
int CountFileReads(const TReadsTable& reads, const std::string& logical) {
  int n = 0;
  for (const TReadRec& r : reads.Reads)
    if (SameIgnoringBlanksAndCase(r.LogicalFile, logical)) ++n;
  return n;
}

// Collects the header of each line of sensanal.dat that belongs to this logical file, then drops
// repeats. Several varied entries of one header thus give several lines in varyh1.lis but one in
// varyhead.lis. Lines that ParseSensLine does not accept are passed over.
bool WriteVaryHeaders(const std::string& workDir, const std::string& logical, std::string& err) {
  std::vector<std::string> lines, heads;
  if (!JobReadLines(JoinPath(workDir, "sensanal.dat"), lines, err)) return false;
  for (const std::string& l : lines) {
    TSensLine p;
    if (ParseSensLine(l, p) && SameIgnoringBlanksAndCase(p.LogicalFile, logical))
      heads.push_back(p.Header);
  }
  if (!JobWriteLines(JoinPath(workDir, "varyh1.lis"), heads, err)) return false;
  int n = 0;
  return WriteDistinctLines(JoinPath(workDir, "varyh1.lis"), JoinPath(workDir, "varyhead.lis"), n,
                            err);
}

// Makes the data file of one step in stages: par1.har is a copy of the original, par2.har has the
// varied entries, and each pair from parsai1.lis then has its header A recomputed and put back
// into par2.har. The finished par2.har is copied to ssap<step>.dat. Needs the varyhead.lis that
// WriteVaryHeaders made for the same logical file.
bool WriteParBatch(TMainState& st, const TSSAJobArgs& a, const std::string& logical,
                   const std::string& path, int fileReads) {
  std::string& err = st.ErrorText;
  const TSSARunState& s = SensState(st).SSA;
  // The step number names the result, so step 2 makes ssap2.dat. WriteSimCmf numbers the files the
  // same way, by their line in varyfnam.lis; the two must stay in step.
  const std::string j = std::to_string(s.SSAStep);
  std::vector<std::string> sens, parsai, heads;
  if (!JobReadLines(JoinPath(a.WorkDir, "sensanal.dat"), sens, err) ||
      !JobReadLines(JoinPath(a.WorkDir, "parsai1.lis"), parsai, err) ||
      !JobReadLines(JoinPath(a.WorkDir, "varyhead.lis"), heads, err))
    return false;
  std::vector<TParsaiLine> pairs;
  for (const std::string& l : parsai) {
    TParsaiLine p;
    // Pairs of a kind other than 'r' or 'd', and pairs of other logical files, play no part in
    // this job.
    if (ParseParsaiLine(l, p) && (p.Kind == 'r' || p.Kind == 'd') &&
        SameIgnoringBlanksAndCase(p.LogicalFile, logical))
      pairs.push_back(p);
  }
  std::vector<TSensLine> mine;
  for (const std::string& l : sens) {
    TSensLine p;
    if (ParseSensLine(l, p) && SameIgnoringBlanksAndCase(p.LogicalFile, logical))
      mine.push_back(p);
  }
  // Refuse what cannot be written safely before anything is written.
  for (const TParsaiLine& p : pairs)
    if (!HeaderOk(p.HeaderA) || !HeaderOk(p.HeaderB)) return false;
  for (const TSensLine& p : mine)
    if (!HeaderOk(p.Header)) return false;
  for (const std::string* n : std::initializer_list<const std::string*>{&a.WorkDir, &path, &a.HomeDir})
    if (!NameOk(*n)) return false;

  Writer b(err);
  if (!b.Create(JoinPath(a.WorkDir, "ssapar.bat"))) return false;
  if (!ChangeDirBat(b.f, a.WorkDir, err)) return false;
  // The flag is set first and deleted only on the last line before the successful end, so a jump
  // to :error, or a batch that is broken off, leaves it behind.
  b.L("echo Error from SSAPAR.BAT > ssapar.flg");
  b.L("echo Starting SSAPAR.BAT > ssapar.log");
  // Old files go first: otherwise a par1.har from an earlier step would satisfy the "if exist"
  // test below even when the copy failed.
  b.L("del ssap" + j + ".dat");
  b.L("del par1.har");
  b.L("del par2.har");
  b.L("copy " + Q(path) + " par1.har");
  b.L("if exist par1.har goto cop1ok");
  b.L("echo ***** Copy of " + Q(path) + " >> ssapar.log");
  b.L("echo         to PAR1.HAR failed ***** >> ssapar.log");
  b.L("goto error");
  b.L(":cop1ok");
  const std::string sti = "sti";
  if (!WriteBatchJobStep(b.f, sti, Prog(a, "dexelta.exe"), "har2ok", "ssapar.log", "par2.har",
                         "dxltpar2.log", "dxltpar2.sti"))
    return false;
  const std::string s0 = Q(JoinPath(a.WorkDir, "clempar0.sti"));
  const std::string sk = Q(JoinPath(a.WorkDir, "kembir.sti"));
  const std::string s4 = Q(JoinPath(a.WorkDir, "dxltpar4.sti"));
  int o = 0;
  // The pairs build on each other. Each reads header B from the current par2.har, and the copy at
  // the end of the round makes its changed file the par2.har of the next pair, so the order of
  // parsai1.lis can matter.
  for (const TParsaiLine& p : pairs) {
    // Labels must differ within a batch file, or a goto could land in another pair's section. The
    // second pair therefore gets dp1ok2, dp2ok2 and so on.
    const std::string on = std::to_string(++o);
    // Three matrices are needed for a pair: header A and header B as they were, from par1.har, and
    // header B as varied, from par2.har. The header member is a reference into p, which lives as
    // long as the loop round.
    struct Clem {
      const char* from;
      const char* out;
      const std::string& header;
      const char* label;
    } clems[] = {{"par1.har", "or1.dat", p.HeaderA, "dp1ok"},
                 {"par1.har", "or2.dat", p.HeaderB, "dp2ok"},
                 {"par2.har", "new2.dat", p.HeaderB, "dp3ok"}};
    for (const Clem& c : clems) {
      // A single ">" starts the input file anew for each extraction and the lines after it append.
      // The batch writes this file while it runs because one name serves all extractions.
      b.L("echo row > " + s0);
      b.L("echo   ! >> " + s0);
      b.L(std::string("echo ") + c.from + " >> " + s0);
      b.L(std::string("echo ") + c.out + " >> " + s0);
      b.L("echo o >> " + s0);
      b.L("echo " + c.header + " >> " + s0);
      b.L("echo e >> " + s0);
      // The output names are used again for each pair, so deleting first means that a file found
      // after the program has run is its own.
      b.L(std::string("del ") + c.out);
      if (!WriteBatchJobStep(b.f, sti, Prog(a, "clemota.exe"), c.label + on, "ssapar.log", c.out,
                             "clempar0.log", "clempar0.sti"))
        return false;
    }
    // The order is the three inputs, the output new1.dat and the kind letter of the pair. The next
    // program then writes new1.dat into header A.
    b.L("echo   ! > " + sk);
    b.L("echo or1.dat >> " + sk);
    b.L("echo or2.dat >> " + sk);
    b.L("echo new2.dat >> " + sk);
    b.L("echo new1.dat >> " + sk);
    b.L(std::string("echo ") + p.Kind + " >> " + sk);
    b.L("del new1.dat");
    if (!WriteBatchJobStep(b.f, sti, Prog(a, "kembir.exe"), "dp4ok" + on, "ssapar.log",
                           "new1.dat", "kembir.log", "kembir.sti"))
      return false;
    // Each text carries its own redirection, the first with ">" to start the file. The blank
    // before ">>" matters in the last one: the command interpreter takes a digit directly before
    // ">" as a handle number, and the 0 would not be written.
    for (const std::string& t :
         {std::string("echo   ! > "), std::string("echo y >> "), std::string("echo par2.har >> "),
          std::string("echo par3.har >> "), std::string("echo mw >> "),
          "echo " + p.HeaderA + " >> ", std::string("echo m >> "),
          std::string("echo r ! replace >> "), std::string("echo w ! whole matrix >> "),
          std::string("echo g ! general matrix >> "),
          std::string("echo f ! read from formatted file >> "), std::string("echo new1.dat >> "),
          std::string("echo w >> "), std::string("echo n >> "), std::string("echo ex >> "),
          std::string("echo a >> "), std::string("echo 0 >> ")})
      b.L(t + s4);
    if (!WriteBatchJobStep(b.f, sti, Prog(a, "dexelta.exe"), "dp5ok" + on, "ssapar.log",
                           "par3.har", "dxltpar4.log", "dxltpar4.sti"))
      return false;
    b.L("copy par3.har par2.har");
  }
  b.L("copy par2.har ssap" + j + ".dat");
  b.L("del ssapar.flg");
  b.L("goto end");
  b.L(":error");
  b.L("echo Error from SSAPAR.BAT");
  b.L("goto end");
  b.L(":end");
  if (!b.Close()) return false;

  // This is the input of the first dexelta.exe step above. It may be written after the batch
  // because nothing runs until LaunchSSABatch; a failure from here on keeps the job from starting.
  Writer d(err);
  if (!d.Create(JoinPath(a.WorkDir, "dxltpar2.sti"))) return false;
  d.L(" ");
  d.L("y  ! is based on existing file");
  d.L("par1.har");
  d.L("par2.har");
  // Each header is opened once and gets all its changed entries together, which is why
  // varyhead.lis must be free of repeats.
  for (const std::string& h : heads) {
    d.L("mw");
    d.L(h);
    for (const TSensLine& p : mine) {
      if (!SameIgnoringBlanksAndCase(p.Header, h)) continue;
      float dev = 0;
      if (!Deviation(s, p.Quantity, dev)) {
        err += "No deviation for quantity " + std::to_string(p.Quantity) + "[WriteParBatch]";
        return false;
      }
      float v = 0;
      // Type C adds the deviation to the entry, while P and F multiply. A deviation of 25 gives
      // the factor 1.25 under P; F uses exp(dev), so a deviation of 0 leaves the entry unchanged
      // under either.
      if (p.TypeLetter == 'C') {
        d.L("m   ! modify");
        d.L("a   ! add");
        v = dev;
      } else if (p.TypeLetter == 'P' || p.TypeLetter == 'F') {
        d.L("m   ! modify");
        d.L("s   ! scale");
        v = p.TypeLetter == 'P' ? static_cast<float>(1.0 + dev / 100.0)
                                : static_cast<float>(std::exp(static_cast<double>(dev)));
      } else {
        d.L("m   ! modify");
      }
      d.L("o  ! one entry");
      d.L(p.Positions + " " + RealToString(v));
    }
    d.L("w  ! write it");
    d.L("n  ! nothing else based on this");
  }
  d.L("ex");
  // With five reads from the file and two varied headers, the other three would be absent from the
  // new file unless all remaining ones are transferred. When the two numbers are equal there is
  // nothing left to carry.
  if (static_cast<int>(heads.size()) < fileReads) d.L("a  ! transfer all remaining headers");
  d.L("0");
  return d.Close();
}

// Puts the command file together from the settings, the lines of ssa1.cmf and this point's own
// statements. All lines are gathered before the write, so an unreadable line or a missing
// deviation leaves an existing ssasim.cmf as it was.
bool WriteSimCmf(TMainState& st, const TSSAJobArgs& a) {
  std::string& err = st.ErrorText;
  const TSSARunState& s = SensState(st).SSA;
  std::vector<std::string> base;
  if (!JobReadLines(JoinPath(a.WorkDir, "ssa1.cmf"), base, err)) return false;
  std::vector<std::string> out = {"levels results = no ;"};
  if (s.SimProgZKRelNo > 78199) out.push_back("auto_shock = no ;");
  out.insert(out.end(), base.begin(), base.end());
  if (a.Mode == 'p') {
    for (int j = 1; j <= s.SSAFileCount; ++j) {
      char kind = ' ';
      std::string logical, path;
      if (!ReadVaryFileLine(a.WorkDir, j, kind, logical, path, err)) return false;
      out.push_back("file " + logical + " = ssap" + std::to_string(j) + ".dat ;");
    }
  } else {
    std::vector<std::string> fixed, sens;
    if (!JobReadLines(JoinPath(a.WorkDir, "ssacshk.lis"), fixed, err) ||
        !JobReadLines(JoinPath(a.WorkDir, "sensanal.dat"), sens, err))
      return false;
    // Shocks that do not vary are copied as they stand; those of sensanal.dat follow with the
    // value for this point.
    out.insert(out.end(), fixed.begin(), fixed.end());
    for (const std::string& l : sens) {
      TSensShockLine p;
      if (!ParseSensShockLine(l, p)) {
        err += "Cannot read the line \"" + l + "\" of sensanal.dat[WriteSimCmf]";
        return false;
      }
      if (p.TypeLetter == 'F') {
        ShowMsg(MsgKind::Error, "Variation type F not allowed for shocks.");
        return false;
      }
      if (p.TypeLetter != 'C' && p.TypeLetter != 'P') {
        ShowMsg(MsgKind::Error, std::string("Unexpected SSAVaryType ") + p.TypeLetter);
        return false;
      }
      float o = 0, dev = 0;
      if (!StrToRealMsg(p.Original, o)) return false;
      if (!Deviation(s, p.Quantity, dev)) {
        err += "No deviation for quantity " + std::to_string(p.Quantity) + "[WriteSimCmf]";
        return false;
      }
      const double od = o, dd = dev;
      // For an original shock of 10 and a deviation of 20, type C gives 30 and type P gives 12.
      // The sum is done in double and narrowed once at the end.
      const float v = static_cast<float>(p.TypeLetter == 'C' ? od + dd : od * (dd / 100.0 + 1.0));
      out.push_back(p.Key + " = " + RealToString(v) + " ;");
    }
  }
  return JobWriteLines(JoinPath(a.WorkDir, "ssasim.cmf"), out, err);
}

// Writes the solve batch and the input files of its programs; at the last point also the steps
// that turn the gathered moments into means and standard deviations. It adds to WeightTotal, so it
// must run once for each point: a second call would count the weight twice.
bool WriteSimBatch(TMainState& st, const TSSAJobArgs& a) {
  std::string& err = st.ErrorText;
  TSSARunState& s = SensState(st).SSA;
  const bool last = s.SSAPoint == s.SSAPointCount;
  const std::string origSol = WithExt(a.OriginalSolution, ".sol");
  // Stays empty unless separate solutions are wanted and their root names a folder; an empty value
  // later means no copy. The root out\run at point 3 gives out\run3.sl4.
  std::string keepCopy;
  if (s.KeepSeparateSols && !ExtractFolder(s.SeparateSolRoot).empty())
    keepCopy = s.SeparateSolRoot + std::to_string(s.SSAPoint) + ".sl4";
  for (const std::string* n : std::initializer_list<const std::string*>{
           &a.WorkDir, &a.HomeDir, &a.SimProgram, &origSol, &keepCopy})
    if (!NameOk(*n)) return false;
  std::vector<std::string> summary;
  // Read before the batch is created, so a failure here leaves the earlier ssasim1.bat untouched.
  // Only the descriptions of the last point use it.
  if (last && !JobReadLines(JoinPath(a.WorkDir, "ssashkv.lis"), summary, err)) return false;

  Writer b(err);
  if (!b.Create(JoinPath(a.WorkDir, "ssasim1.bat"))) return false;
  if (!ChangeDirBat(b.f, a.WorkDir, err)) return false;
  b.L("echo Error from SSASIM1.BAT > ssasim1.flg");
  b.L("echo Starting SSASIM1.BAT > ssasim1.log");
  for (const char* f : {"ssasim.sl4", "ssasim.slf", "ssasim.log", "pexo.log", "tolva.log"})
    b.L(std::string("del ") + f);
  // This batch removes old results only at the last point, so an analysis stopped before then has
  // not deleted them here. SSAResultFiles lists the same results for the user; a change to one
  // needs the same change in the other.
  if (last) {
    b.L("del ssasim.sd");
    for (const char* f : kSSAResultNames) b.L(std::string("del ") + f);
    b.L("del " + Q(origSol));
    for (const char* f : {"mursen.log", "vrnxm1.log", "vrnxssd.log"}) b.L(std::string("del ") + f);
  }
  const std::string sti = "sti";
  if (!WriteBatchJobStep(b.f, sti, a.SimProgram, "simok", "ssasim1.log", "ssasim.sl4",
                         "ssasim.log", "ssasim.sti"))
    return false;
  if (!keepCopy.empty()) {
    std::string err;
    // The folder is made while the batch is being written, because the copy command does not
    // create folders. The local err hides the outer one, so a failure here does not stop the job.
    CreateFolders(ExtractFolder(s.SeparateSolRoot), err);
    b.L("copy ssasim.sl4 " + Q(keepCopy));
  }
  if (!WriteBatchJobStep(b.f, sti, Prog(a, "pexoa.exe"), "pexook", "ssasim1.log", "ssasim.slf",
                         "pexo.log", "pexo.sti"))
    return false;
  // The test is the reverse of the other steps: tolva.err is made beforehand, and finding it
  // afterwards means failure, so the program has to remove it. The moment files could not serve as
  // proof, since they keep their names from point to point and this batch does not delete them.
  b.L("echo TOLVA Error > tolva.err");
  if (!WriteRunProgLines(b.f, sti, Prog(a, "tolva.exe"), "ssasim1.log", "tolva.log", "tolva.sti"))
    return false;
  b.L("if exist tolva.err goto tolvaerr");
  b.L("goto tolvaok5");
  b.L(":tolvaerr");
  b.L("echo **** TOLVA ran with an error >> ssasim1.log");
  b.L("goto error");
  b.L(":tolvaok5");
  b.L("if errorlevel 1 goto error");
  b.L(":tolvaok");
  if (last) {
    // The order follows the data: ssasim.sd is made from the moments, the two SL4 files from
    // ssasim.m1 and ssasim.sd, and the SOL files from those. The last step makes the original
    // solution's SOL file again, which this batch deleted at its start.
    struct Step {
      std::string prog, label, out, log, in;
    } steps[] = {{"mursen.exe", "mrsnok", "ssasim.sd", "mursen.log", "mursen.sti"},
                 {"varnix.exe", "vrnx1ok", "ssameans.sl4", "vrnxm1.log", "vrnxm1.sti"},
                 {"varnix.exe", "vrnx2ok", "ssa-sd.sl4", "vrnxssd.log", "vrnxssd.sti"},
                 {"brunixa.exe", "sol1ok", "ssameans.sol", "brunixm1.log", "brunixm1.sti"},
                 {"brunixa.exe", "sol2ok", "ssa-sd.sol", "brunixsd.log", "brunixsd.sti"},
                 {"brunixa.exe", "sol3ok", origSol, "brunixor.log", "brunixor.sti"}};
    for (const Step& t : steps)
      if (!WriteBatchJobStep(b.f, sti, Prog(a, t.prog), t.label, "ssasim1.log", t.out, t.log,
                             t.in))
        return false;
  }
  b.L("del ssasim1.flg");
  b.L("goto end");
  b.L(":error");
  b.L("echo Error from SSASIM1.BAT");
  b.L("goto end");
  b.L(":end");
  if (!b.Close()) return false;

  auto file = [&](const char* name, const std::vector<std::string>& lines) {
    return JobWriteLines(JoinPath(a.WorkDir, name), lines, err);
  };
  std::vector<std::string> pexo;
  if (a.Mode == 's') pexo.push_back("shk");
  for (const char* l : {"cum", " ", "ssasim.sl4", "ssasim.slf", "a"}) pexo.push_back(l);
  // All points weigh the same: with 8 points each has 0.125.
  const float w = static_cast<float>(1.0 / s.SSAPointCount);
  const std::string wText = RealToString(w);
  if (!file("ssasim.sti", {"cmf", JoinPath(a.WorkDir, "ssasim.cmf")}) || !file("pexo.sti", pexo) ||
      !file("tolva.sti", {"dro", "tolva.err", " ", "saclc.clc", "sawgt.wgt", "saend.end",
                          "ssasim.slf", "2  ! number of moments",
                          "ssasim.m1 ! first moments file", "ssasim.m2 ! second moments file"}) ||
      !file("saclc.clc", {std::to_string(s.SSAPoint), std::to_string(s.SSAPointCount)}))
    return false;
  // The running total includes this point, so point 3 of 8 writes 0.375 if the total was 0 before
  // the first point. It is stored only once sawgt.wgt has been written, so a failure there leaves
  // the state unchanged.
  const double total = s.WeightTotal + static_cast<double>(w);
  if (!file("sawgt.wgt", {wText, RealToString(total)})) return false;
  s.WeightTotal = total;
  if (!file("saend.end", {" "})) return false;
  // The files below are read only by the extra steps of the last point's batch.
  if (!last) return true;

  const std::string n = std::to_string(s.SSAPointCount);
  const std::string varies = a.Mode == 's' ? "shocks vary." : "parameters vary.";
  const std::string quad = s.QuadLetter == 's' ? "Stroud's quadrature (solve model " + n + " times)."
                                               : "Liu's quadrature (solve model " + n + " times).";
  std::vector<std::string> m1 = {" ", "ssasim", "ssameans", "a", "ssasim.m1",
                                 "Means of the results as " + varies, quad};
  m1.insert(m1.end(), summary.begin(), summary.end());
  m1.push_back("**end");
  std::vector<std::string> sd;
  if (a.Mode == 'p') sd.push_back("zsh");
  for (const std::string& l : {std::string(" "), std::string("ssasim"), std::string("ssa-sd"),
                               std::string("a"), std::string("ssasim.sd"),
                               "Standard deviations of the results as " + varies, quad})
    sd.push_back(l);
  sd.insert(sd.end(), summary.begin(), summary.end());
  sd.push_back("**end");
  // The three inputs differ only in the solution, SLI and SOL names; the map file is the same
  // because all come from one model.
  auto brunix = [&](const std::string& sl4Line, const std::string& sli, const std::string& sol) {
    return std::vector<std::string>{"nlv  ! No levels results", "wsi  ! Write SLI file", " ",
                                    sl4Line, "c   ! cum soln", "y   ! use map file", a.MapFile,
                                    sli, sol};
  };
  const std::string origStem = RemoveExt(a.OriginalSolution);
  return file("mursen.sti", {" ", "sawgt.wgt", "ssasim.m1", "ssasim.m2", "ssasim.sd"}) &&
         file("vrnxm1.sti", m1) && file("vrnxssd.sti", sd) &&
         file("brunixm1.sti", brunix("ssameans   ! SL4 file", "ssameans.sli", "ssameans.sol")) &&
         file("brunixsd.sti", brunix("ssa-sd   ! SL4 file", "ssa-sd.sli", "ssa-sd.sol")) &&
         file("brunixor.sti", brunix(origStem + "  ! SL4 file", origStem + ".sli", origStem + ".sol"));
}

// Starts the batch that matches the current step, so that batch must already be written. A failed
// start is shown to the user here and is not added to ErrorText.
bool LaunchSSABatch(TMainState& st, TSSAHost& host, const TSSAJobArgs& a) {
  const TSSARunState& s = SensState(st).SSA;
  const bool solve = SSAJobIsSolve(a.Mode, s.SSAStep, s.SSAFileCount);
  const std::string bat = solve ? "ssasim1.bat" : "ssapar.bat";
  // A flag left by an earlier job must not be taken for this job's.
  std::string e;
  DeleteIfExists(JoinPath(a.WorkDir, solve ? "ssasim1.flg" : "ssapar.flg"), e);
  if (!FolderFreeOfOtherRuns(a.WorkDir)) return false;
  std::string sw;
  GetComspecSwitch(false, sw);
  std::string why;
  if (!StartProcess(nullptr, a.CommandInterpreter, sw + Q(JoinPath(a.WorkDir, bat)), st.JobProcess,
                    kShowMinNoActive, a.WorkDir, ChildKind::Computation, BatchErrorFile(JoinPath(a.WorkDir, bat)),
                    &why)) {
    ShowMsg(MsgKind::Error, "Could not launch solution process !\r\n" + why, true, 0);
    return false;
  }
  // From here on the process is running. A failed launch has returned before this, leaving the
  // cursor, wait window, timer and JobKind as they were.
  host.SetBusyCursor();
  // The first job of a run always makes its wait window: a run ended by Stop
  // never closed the previous one through the host.
  const bool firstJob = s.SSAPoint == 1 && s.SSAStep == 1;
  if (firstJob || !host.WaitWindowShown()) host.ShowWaitWindow();
  const std::string k = std::to_string(s.SSAPoint);
  if (solve) {
    host.SetWaitLabel("Calculating SSA Solution number " + k);
  } else {
    char kind = ' ';
    std::string logical, path;
    // The result is not tested: the job has already started, and the name serves only the label.
    ReadVaryFileLine(a.WorkDir, s.SSAStep, kind, logical, path, e);
    host.SetWaitLabel("Preparing data file " + logical + "\r\nprior to SSA Solution number " + k);
  }
  host.EnableJobTimer();
  st.JobKind = kJobSensitivity;
  return true;
}

// Full paths are needed here, while the batch can use bare names because it first changes to the
// work folder.
std::vector<std::string> SSAResultFiles(const TSSAJobArgs& a) {
  std::vector<std::string> files;
  for (const char* f : kSSAResultNames) files.push_back(JoinPath(a.WorkDir, f));
  files.push_back(WithExt(a.OriginalSolution, ".sol"));
  return files;
}

// Entry point for one job. The caller sets SSAPoint and SSAStep beforehand; they are read here and
// not advanced. Any failure returns before the launch, with its reason either in ErrorText or
// already shown.
bool StartSSAJob(TMainState& st, TSSAHost& host, const TSSAJobArgs& a) {
  TSSARunState& s = SensState(st).SSA;
  // What an earlier analysis left that this one's last point deletes first:
  // named to the user when the analysis does not make it again.
  if (s.SSAPoint == 1 && s.SSAStep == 1) {
    st.EarlierResults.clear();
    for (const std::string& file : SSAResultFiles(a))
      if (SafeFileExists(file)) st.EarlierResults.push_back(file);
  }
  // The files this job writes, and those its programs write, are the run's.
  if (!st.RunFilesBefore.Taken) BeginRunFiles(st);
  // The exact opposite of SSAJobIsSolve, so a job writes either ssapar.bat or ssasim1.bat and not
  // both.
  if (a.Mode == 'p' && s.SSAStep <= s.SSAFileCount) {
    char kind = ' ';
    std::string logical, path;
    if (!ReadVaryFileLine(a.WorkDir, s.SSAStep, kind, logical, path, st.ErrorText)) return false;
    // Must come before WriteParBatch, which would otherwise read the varyhead.lis of the previous
    // file.
    if (!WriteVaryHeaders(a.WorkDir, logical, st.ErrorText)) return false;
    if (!WriteParBatch(st, a, logical, path, CountFileReads(s.SSAReads, logical))) return false;
  }
  // Written at data steps too, where it can name ssap files that later steps have yet to make.
  // That does no harm, since only the solve batch uses it.
  if (!WriteSimCmf(st, a)) return false;
  if (SSAJobIsSolve(a.Mode, s.SSAStep, s.SSAFileCount) && !WriteSimBatch(st, a)) return false;
  return LaunchSSABatch(st, host, a);
}

}  // namespace kx
