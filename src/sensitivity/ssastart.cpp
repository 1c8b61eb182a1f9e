/*
 * Takes a sensitivity analysis from the menu command to its first running job.
 * StartSensitivityAnalysis checks that the results are current and the console programs present,
 * gathers what can vary, lets the host's two modal windows fill the shared TSSARunState, and
 * writes the lists and the command file that the jobs need. It returns once StartSSAJob has
 * launched the first job; SSAJobEnded starts the later ones from the counters left here. The
 * TSSAHost defaults pass window requests on to hooks in the main state or to program-wide
 * functions.
 */
#include "sensitivity/ssastart.h"

#include <vector>

#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "hardata/usehtmlhelp.h"
#include "frontend/guards.h"
#include "frontend/mainstate.h"
#include "frontend/workfiles.h"
#include "sensitivity/sensstate.h"
#include "frontend/modules.h"
#include "platform/process.h"
#include "frontend/simcmf.h"
#include "platform/process.h"
#include "sensitivity/ssajobs.h"

namespace kx {

// The kx:: is needed: unqualified, the name would find this member first and the call would
// recurse without end.
bool TSSAHost::CreateCMF(TMainState& st, const std::string& path, char mode) {
  return kx::CreateCMF(st, path, mode);
}

void TSSAHost::HideErrorLog(TMainState& st) {
  if (st.Hooks.HideErrorLog) st.Hooks.HideErrorLog();
}

void TSSAHost::SetHelpFile(const std::string& file) { SetApplicationHelpFile(file); }

void TSSAHost::ShowSolvePage(TMainState& st) {
  if (st.Hooks.SetActivePage) st.Hooks.SetActivePage(5);
}

std::string SSASimProgram(TMainState& st, TSSAHost& /*host*/) {
  if (ModuleUsesPoldex(st, 1)) return st.PoldexPath;
  return JoinPath(st.ModelDir, st.MainModelName + ".exe");
}

void SSAHelpClick(TMainState& st, TSSAHost& host) {
  host.SetHelpFile(st.SSAHelpFileName);
  ShowHelpContext(9001);
  host.SetHelpFile(st.HelpFileName);
}

void StartSensitivityFromMenu(TMainState& st, TSSAHost& host, char mode) {
  st.ModeChar = mode;
  StartSensitivityAnalysis(st, host, mode, JoinPath(st.ModelDir, st.MainModelName + ".min"),
                           SSASimProgram(st, host));
}

// Looks for every program before answering, so that one box names all the missing ones.
bool CheckSSAPrograms(const std::string& homeDir, char mode) {
  // Named as an installation on this system has them, without ".exe", both
  // where they are looked for and in the list of those missing.
  std::vector<ProgramToStart> names = {"pexoa", "tolva", "mursen", "varnix", "brunixa"};
  if (mode == 'p') names.insert(names.end(), {"kembir", "dexelta", "clemota"});
  std::string missing;
  for (ProgramToStart n : names)
    if (FindProgramInFolder(homeDir, n).empty()) missing += std::string(n.View()) + " ";
  if (missing.empty()) return true;
  ShowMsg(MsgKind::Information,
          "The following programs are needed in directory " + homeDir + "\r\n" + missing);
  return false;
}

// Each line of sensanal.dat that parses gives one "kind file" line in varyf1.lis, and
// WriteDistinctLines reduces those to varyfile.lis and sets count. Three quantities of one kind
// kept in two files give three lines, then two, so count is 2. A failure before that last step
// leaves count at 0.
bool WriteVaryFileList(const std::string& workDir, int& count, std::string& err) {
  count = 0;
  TextFile in, out;
  if (!TxtOpen(in, JoinPath(workDir, "sensanal.dat"), err)) return false;
  if (!TxtCreate(out, JoinPath(workDir, "varyf1.lis"), err)) {
    TxtClose(in, err);
    return false;
  }
  std::string line;
  while (in.ReadLine(line)) {
    TSensLine p;
    if (ParseSensLine(line, p)) out.WriteLine(std::string(1, p.ReadKind) + " " + p.LogicalFile);
  }
  TxtClose(in, err);
  if (!TxtClose(out, err)) return false;
  return WriteDistinctLines(JoinPath(workDir, "varyf1.lis"), JoinPath(workDir, "varyfile.lis"),
                            count, err);
}

void StartSensitivityAnalysis(TMainState& st, TSSAHost& host, char mode,
                              const std::string& minFile, const std::string& simProgram) {
  TSSARunState& s = SensState(st).SSA;
  if (!st.ResultsExist) {
    ShowMsg(MsgKind::Warning, "You must solve before starting Sensitivity Analysis.", true, 603);
    return;
  }
  if (!st.ResultsCurrent) {
    ShowMsg(MsgKind::Warning,
            OutdatedResultsSubject(st) +
                " was changed:\r\nresults have not been updated\r\nto reflect latest settings.\r\n"
                "Please solve the model before starting Sensitivity Analysis.",
            true, 333864);
    return;
  }
  host.HideErrorLog(st);
  // What the set-up writes to the work folder is the analysis's, as are its
  // jobs' files.
  BeginRunFiles(st);
  // Emptied so that refuse can only show a reason that arose during this start.
  st.ErrorText.clear();
  const std::string sinFile = RemoveExt(minFile) + ".sin";
  // The common way out when a start cannot go on: the reason if there is one, then the refusal for
  // the mode, then the program's own help file again. It returns nothing, so a caller can leave
  // with "return refuse()".
  auto refuse = [&](bool sayWhy = true) {
    // A file the set-up could not make or read: which, and why.
    if (sayWhy && !st.ErrorText.empty()) ShowMsg(MsgKind::Error, WithoutRoutineTrace(st.ErrorText));
    if (mode == 's')
      ShowMsg(MsgKind::Information, "Sorry, you cannot do sensitivity with respect to shocks.",
              true, 9004);
    else
      ShowMsg(MsgKind::Information,
              "Sorry, you cannot do sensitivity with respect to parameters.", true, 9003);
    host.SetHelpFile(st.HelpFileName);
  };
  if (!CheckSSAPrograms(st.HomeDir, mode)) return refuse();
  if (mode == 's') {
    const std::string shk = JoinPath(st.WorkDir, "ssashk.lis");
    if (!SafeFileExists(shk)) {
      ShowMsg(MsgKind::Information,
              "File " + shk + " does not exist.\r\nPlease rerun the original simulation first.");
      return refuse();
    }
  } else {
    // The order matters: GetParInfo further down takes the SSAReads table that is passed to
    // GetReadInfo here.
    if (!GetReadInfo(minFile, s.SSAReads, st.ErrorText)) return refuse();
    if (!WriteParsaiList(minFile, sinFile, st.WorkDir, st.ErrorText)) return refuse();
    if (!GetParInfo(minFile, st.WorkDir, st.ErrorText, s.SSAReads, s.SSAParams)) {
      ShowMsg(MsgKind::Information, "Problem determining the parameters\r\n" + WithoutRoutineTrace(st.ErrorText));
      // Already shown in the box above; emptied so that refuse does not show it again.
      st.ErrorText.clear();
      return refuse();
    }
  }
  host.SetHelpFile(st.SSAHelpFileName);
  if (!host.RunSetUpWindow(st, mode, sinFile)) {
    host.SetHelpFile(st.HelpFileName);
    return;
  }
  const int n = s.VaryCount;
  if (n == 0) {
    ShowMsg(MsgKind::Information, "You have not selected anything to vary.", true, 9007);
    return refuse();
  }
  int passes = 0, columns = 0;
  const int liuCount = LiuPointCount(n, passes, columns);
  s.LiuRows = n;
  s.LiuColumns = columns;
  s.SeparateSolRoot = JoinPath(st.WorkDir, "ssa/ssa");
  // Set before the quadrature window opens, since that window proposes SeparateSolRoot and may
  // change all three. The 'n' stands unless the user confirms a rule.
  s.QuadLetter = 'n';
  s.KeepSeparateSols = false;
  host.RunQuadDialog(st, StroudPointCount(n), liuCount);
  s.SSAPointCount = s.QuadLetter == 's' ? StroudPointCount(n) : s.QuadLetter == 'l' ? liuCount : 0;
  // Choosing neither rule is an ordinary way out, so it ends without the refusal messages.
  if (s.QuadLetter != 's' && s.QuadLetter != 'l') {
    host.SetHelpFile(st.HelpFileName);
    return;
  }
  if (s.QuadLetter == 'l') {
    s.LiuSigns = TBoolArr2();
    std::string e;
    // A Liu count of 0 leaves no points to run, so it is refused before a table is allocated.
    if (liuCount == 0 || !AllocBoolArr2(s.LiuSigns, n, columns, e)) {
      st.ErrorText += e;
      return refuse();
    }
    BuildLiuSigns(s.LiuSigns, n, passes);
  }
  if (mode == 'p') {
    TextFile f;
    if (!TxtCreate(f, JoinPath(st.WorkDir, "varyfnam.lis"), st.ErrorText)) return refuse();
    f.WriteLine("h ULVOPARM  " + JoinPath(st.VersionDir, st.ParamStem + ".prm"));
    if (!TxtClose(f, st.ErrorText)) return refuse();
    // Sets F, which the sequencing relies on: in parameter mode a point takes steps 1 to F + 1
    // before SSAPoint moves on. With F = 2 and 4 points that makes 12 jobs.
    if (!WriteVaryFileList(st.WorkDir, s.SSAFileCount, st.ErrorText)) return refuse();
  }
  if (s.SimProgZKRelNo <= 0) {
    // The program's own state, nothing the user could mend: kept for the trace only.
    st.ErrorText = "SimProgZKRelNo not set";
    return refuse(false);
  }
  if (!host.CreateCMF(st, JoinPath(st.WorkDir, "ssa1.cmf"), mode)) return refuse();
  // SSAJobEnded advances from these values, so they must be reset before the first job's arguments
  // are made.
  s.SSAPoint = 1;
  s.SSAStep = 1;
  s.WeightTotal = 0;
  st.ElapsedSecs = 0.0f;
  st.ModeChar = mode;
  TSSAJobArgs a = MakeSSAJobArgs(st, host, mode);
  // Only the first job gets the caller's program this way; SSAJobEnded passes on what
  // MakeSSAJobArgs returns.
  a.SimProgram = simProgram;
  if (!StartSSAJob(st, host, a)) return refuse();
  host.SetHelpFile(st.HelpFileName);
}

}  // namespace kx
