/*
 * Writes the batch that runs a simulation's jobs one after another. The lines delete the earlier
 * saved results, make the report, back up files due for conversion, run each job marked to run,
 * copy the results out and end with the error labels. A failing job jumps to its own label, which
 * leaves a flag file and goes to the end, so nothing after it runs. Job numbers are the table's
 * 1-based indexes, and each jump and its label must use the same one. Names, log files and
 * descriptions stand unquoted in the lines, so CheckBatchTexts has to pass before the batch is
 * written.
 */
#include "frontend/runbat.h"

#include "foundations/joblines.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/cmftext.h"
#include "frontend/jobtable.h"
#include "frontend/mainstate.h"

namespace kx {

namespace {

std::string RunbatQ(const std::string& p) { return QuotePath(p); }

// A character the batch runner would act on, or a control character; blanks
// are refused too where the text stands as a name.
bool TextOk(const std::string& what, const std::string& text, bool blanksAllowed,
            std::string& msg) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // A simulation named "a&b" would split its line into two commands, and a "%" would start a
    // variable, so both are refused. Bytes of 0x80 and above pass.
    const bool bad = c < 0x20 || c == 0x7f || ch == '%' || ch == '&' || ch == '|' ||
                     ch == '<' || ch == '>' || ch == '^' || ch == '"' ||
                     (!blanksAllowed && ch == ' ');
    if (bad) {
      msg = "The " + what + " \"" + text + "\" cannot be written into Morlane.bat";
      return false;
    }
  }
  return true;
}

constexpr int kConvertHelp = 11237914;
// The files of a solved run that the batch keeps in the SaveSims folder.
constexpr const char* kSavedSimExts[] = {".cmf", ".sl4", ".slc", ".avc", ".udc", ".sol", ".log", ".upd"};

void BackupLines(TextFile& bat, const std::string& original, const std::string& backup, int job) {
  // An older backup must go first; otherwise it would satisfy the existence test below even if the
  // copy failed, and the original would be deleted. The job given must be one marked to run, since
  // only those get an error label.
  bat.WriteLine("del " + RunbatQ(backup));
  bat.WriteLine("copy " + RunbatQ(original) + " " + RunbatQ(backup));
  // The original goes only once its backup is known to be there.
  bat.WriteLine("if not exist " + RunbatQ(backup) + " goto error" + std::to_string(job));
  bat.WriteLine("del " + RunbatQ(original));
}

// Gives 0 when no job has the name; valid numbers start at 1.
int JobNumber(const TMainState& s, const char* name) {
  for (int j = 1; j <= s.JobCount; ++j)
    if (s.JobTable[j].Name == name) return j;
  return 0;
}

}  // namespace

std::vector<std::string> SavedSimFiles(const TMainState& s) {
  std::vector<std::string> files;
  if (s.SaveSimsDir.empty()) return files;
  for (const char* ext : kSavedSimExts) files.push_back(JoinPath(s.SaveSimsDir, s.SimName + ext));
  return files;
}

bool CheckBatchTexts(const TMainState& s, std::string& msg) {
  if (!TextOk("simulation name", s.SimName, false, msg)) return false;
  for (int j = 1; j <= s.JobCount; ++j) {
    const TJobRec& r = s.JobTable[j];
    // Jobs that will not run put no text into the batch, so their fields are not judged.
    if (!r.Run) continue;
    if (!TextOk("job name", r.Name, false, msg) || !TextOk("log file", r.LogFile, false, msg) ||
        !TextOk("command file", r.CmdFile, false, msg) ||
        !TextOk("job description", r.Description, true, msg))
      return false;
  }
  return true;
}

std::string JobCommandLine(const TMainState& s, int j) {
  const TJobRec& r = s.JobTable[j];
  const std::string prog = RunbatQ(JoinPath(r.ProgramDir, r.Program + ".exe"));
  // These three names are tested before the module, so its number plays no part for them. Their
  // output is redirected with ">", while the module jobs below name the log with -los.
  if (r.Name == "TEMBRA" || r.Name == "ConvBase" || r.Name == "ConvPrm")
    return prog + " -cmf " + r.CmdFile + " >" + r.LogFile;
  if (r.Module == 0) return prog + " -sti " + r.Name + ".inp >" + r.LogFile;
  if (JobModule(s, r.Module).UsesPoldex)
    return RunbatQ(s.PoldexPath) + " -cmf " + r.CmdFile + " -los " + r.LogFile;
  return prog + " -cmf " + r.CmdFile + " -los " + r.LogFile;
}

bool WriteRunBatch(TMainState& s, const TJobSwitches& sw, std::string& msg) {
  TextFile bat;
  if (!RewriteInFolder(bat, s.WorkDir, "Morlane.bat", msg)) return false;
  std::string err;
  if (!vyChangeDirBat(bat, s.WorkDir, err)) {
    // The file is closed on this path too, and the close's own message is dropped so that msg
    // keeps the first reason.
    std::string ignored;
    TxtClose(bat, ignored);
    msg = err;
    return false;
  }
  const std::string& ver = s.VersionDir;
  const std::string& sim = s.SimName;
  // With PrepareOnly the folder counts as empty, so neither the delete lines nor the copy lines
  // are written and earlier saved results stay.
  const std::string saveSims = sw.PrepareOnly ? std::string() : s.SaveSimsDir;
  // Only the files a run copies there: anything else of that name in the
  // folder is not the run's to delete.
  const auto delSaved = [&] {
    if (saveSims.empty()) return;
    for (const char* ext : kSavedSimExts) bat.WriteLine("del " + RunbatQ(JoinPath(saveSims, sim + ext)));
  };
  delSaved();
  bat.WriteLine("del ulvo.rpt");
  bat.WriteLine("REM Next (Rpt) job will end with an error...but that is normal.");
  const TJobModule main = JobModule(s, 1);
  const std::string rptProg = main.UsesPoldex ? s.PoldexPath : main.ProgramFile;
  // No error-level test follows, so the expected failure does not stop the batch.
  bat.WriteLine(RunbatQ(rptProg) + " -sti Ulvorpt.sti >rpt.log");
  delSaved();
  if (sw.ConvPrm) {
    const std::string stem = s.ParamStem;
    ShowMsg(MsgKind::Information,
            "Morlane believes that params file \"" + stem +
                ".prm\"\r\nis in the old style text format.\r\nIt will be converted "
                "automatically to the new style HAR format.\r\nOriginal file will be saved as \"" +
                stem + ".pr4\".",
            true, kConvertHelp);
    BackupLines(bat, JoinPath(ver, stem + ".prm"), JoinPath(ver, stem + ".pr4"),
                JobNumber(s, "ConvPrm"));
  }
  if (sw.ConvBase) {
    ShowMsg(MsgKind::Information,
            "Morlane believes that both sets and basedata files\r\nare of the thoroughly defunct "
            "and outmoded Ulvo 4 vintage.\r\nThey will be converted automatically to the "
            "wonderful new Ulvo 5 style.\r\nOriginal files will be saved with HR4 extension.",
            true, kConvertHelp);
    const int j = JobNumber(s, "ConvBase");
    BackupLines(bat, JoinPath(ver, "sets.har"), JoinPath(ver, "sets.hr4"), j);
    BackupLines(bat, JoinPath(ver, "basedata.har"), JoinPath(ver, "basedata.hr4"), j);
  }
  for (int j = 1; j <= s.JobCount; ++j) {
    if (!s.JobTable[j].Run) continue;
    // The flag is looked for before each job, so a cancel takes effect between jobs and not within
    // one.
    bat.WriteLine("if exist cancel.flg goto endbat");
    bat.WriteLine(JobCommandLine(s, j));
    // "if errorlevel 1" holds for 1 and above, so any higher exit code also counts as failure.
    bat.WriteLine("if errorlevel 1 goto error" + std::to_string(j));
  }
  // Reached only when every job has passed its test. The extensions carry a trailing blank that
  // parts them from the folder, giving for example: copy sim.sl4 "folder". The list has to match
  // kSavedSimExts, apart from .upd, which is made from gdata.upd.
  if (s.VersionWritable && !saveSims.empty()) {
    for (const char* ext : {".cmf ", ".sl4 ", ".slc ", ".avc ", ".udc ", ".sol ", ".log "})
      bat.WriteLine("copy " + sim + ext + RunbatQ(saveSims));
    bat.WriteLine("copy gdata.upd " + RunbatQ(JoinPath(saveSims, sim + ".upd")));
  }
  bat.WriteLine("goto endbat");
  // Uses the same Run test as the job loop, so each jump written there finds its label here.
  for (int j = 1; j <= s.JobCount; ++j) {
    const TJobRec& r = s.JobTable[j];
    if (!r.Run) continue;
    bat.WriteLine(":error" + std::to_string(j));
    bat.WriteLine("echo error while " + r.Description + " >" + r.Name + ".flg");
    bat.WriteLine("goto endbat");
  }
  bat.WriteLine(":endbat");
  // Asked before closing, since a write may have failed earlier even though the close itself
  // succeeds.
  const bool failed = bat.Failed();
  if (!TxtClose(bat, msg)) return false;
  if (failed) {
    msg = "Cannot write " + JoinPath(s.WorkDir, "Morlane.bat");
    return false;
  }
  return true;
}

}  // namespace kx
