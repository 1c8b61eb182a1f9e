/*
 * Judges a finished simulation from the files it left and makes its results available. CheckSimOK
 * has JudgeSim go through the batch steps, the report file, each job's log and outputs, the
 * solution and the accuracy summary, in that order, and sets the result flags in TMainState on the
 * way. GetAccSummary2 reads the log's accuracy blocks into a TAccSumRec: GetPlacesSumry takes one
 * block, RateAccuracy grades it and FindLeastAccurate then picks the weakest entries. Window work
 * goes through SimCheckHooks, whose functions may be unset.
 */
#include "frontend/simcheck.h"

#include <cmath>
#include <cstdio>

#include "foundations/cmfutil.h"
#include "foundations/msgsink.h"
#include "foundations/solinfo.h"
#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "frontend/runbat.h"
#include "frontend/simlaunch.h"
#include "frontend/versions.h"
#include "hardata/mystrucs.h"
#include "platform/inifile.h"
#include "platform/pathcase.h"

namespace kx {

namespace {

// Marks a count line, and so decides both where a block of counts begins and where it ends.
const std::string kPhrase = "results are judged accurate to";

// Pascal's Round: halves go to the even neighbour.
std::int32_t RoundEven(float v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// One "results are judged accurate to" line into counts; false with msg.
bool TakeCountLine(const std::string& line, TFigureCounts& counts, std::string& msg) {
  // The caller has already found the phrase in the line. In "12 results are judged accurate to 4
  // figures" the text before the phrase gives the count 12 and the text after it the figures 4, so
  // counts[4] becomes 12.
  const auto at = line.find(kPhrase);
  std::string countText = line.substr(0, at);
  std::string rest = line.substr(at + kPhrase.size());
  const auto fig = rest.find("figures");
  if (fig == std::string::npos || fig < 2) {
    msg = "Cannot find \"figures\" in line: " + line;
    return false;
  }
  std::string figText = rest.substr(0, fig);
  DeleteBlanks(countText);
  DeleteBlanks(figText);
  std::int32_t count = 0, figures = 0;
  if (!ShortStrToIntOk(countText, count) || !ShortStrToIntOk(figText, figures)) {
    msg = "Cannot read numbers in line: " + line;
    return false;
  }
  if (count < 0) {
    msg = "Negative count in line: " + line;
    return false;
  }
  // The figures are the index into counts, which has places for 0 to 6. Anything else must be
  // refused before the store below.
  if (figures < 0 || figures > 6) {
    msg = "Figures out of range in line: " + line;
    return false;
  }
  counts[static_cast<std::size_t>(figures)] = count;
  return true;
}

// Sets msg only at the end of the file, so a caller can fail at once without adding a reason.
bool ReadOrEof(TextFile& f, std::string& line, std::string& msg) {
  if (f.ReadLine(line)) return true;
  msg = "Unexpected end-of-file";
  return false;
}

}  // namespace

bool ShortStrToIntOk(const std::string& text, std::int32_t& value) {
  std::int32_t code = 0;
  ShortStrToInt(text, value, code);
  return code == 0;
}

// The average is ten times the mean number of figures, so it runs from 0 to 60. With three results
// at 4 figures and one at 6, n = 4, w = 18 and the average is 45; the first bound not below 45 is
// the sixth, which gives class 5. No results at all give average 0 and class 0.
void RateAccuracy(const TFigureCounts& counts, std::int32_t& cls, float& average) {
  float n = 0, w = 0;
  for (int k = 0; k <= 6; ++k) {
    n += static_cast<float>(counts[static_cast<std::size_t>(k)]);
    w += static_cast<float>(k) * static_cast<float>(counts[static_cast<std::size_t>(k)]);
  }
  average = n > 0 ? 10.0f * w / n : 0.0f;
  const std::int32_t r = RoundEven(average);
  static const std::int32_t kUpper[] = {8, 16, 24, 32, 39, 45, 50, 54, 57, 59};
  // Stands when no bound fits, which happens only for a rounded average of 60.
  cls = 10;
  for (int c = 0; c < 10; ++c)
    if (r <= kUpper[c]) {
      cls = c;
      break;
    }
}

// Runs once for the variables (kind 0) and once for the data (kind 1). The strict comparison keeps
// the first entry on a tie, and entry 1 is named when there is nothing to compare.
void FindLeastAccurate(TAccSumRec& rec, bool skipOverall) {
  for (int kind = 0; kind < 2; ++kind) {
    // Above the highest possible average of 60, so the first entry compared is taken.
    float best = 1000;
    std::int32_t least = 1;
    for (std::int32_t q = 1; q <= rec.Count && q <= MaxAccSummaries; ++q) {
      // The overall summary is not a subinterval and must not be named as the weakest one.
      if (skipOverall && rec.OverallPresent && q == rec.OverallIndex) continue;
      const float v = rec.Places[static_cast<std::size_t>(q)][static_cast<std::size_t>(kind)];
      if (v < best) {
        best = v;
        least = q;
      }
    }
    (kind == 0 ? rec.WorstVar : rec.WorstData) = least;
  }
}

// Skips to the first count line and takes the lines that follow without a break. The line that
// ends the block has then been read too, so the caller goes on after it. A file that ends directly
// after the counts is a failure, since the end of the block was not seen.
bool GetPlacesSumry(TextFile& f, TFigureCounts& counts, std::int32_t& cls, std::string& msg,
                    float& average) {
  // Each failure leaves through here: the routine's name is added to msg and the file is closed.
  auto fail = [&]() {
    msg += "[GetPlacesSumry]";
    std::string ignored;
    TxtClose(f, ignored);
    return false;
  };
  std::string line;
  do {
    if (!ReadOrEof(f, line, msg)) return fail();
  } while (line.find(kPhrase) == std::string::npos);
  // Figures the block does not mention must count as 0, not keep values from an earlier use.
  counts.fill(0);
  while (line.find(kPhrase) != std::string::npos) {
    if (!TakeCountLine(line, counts, msg)) return fail();
    if (!ReadOrEof(f, line, msg)) return fail();
  }
  RateAccuracy(counts, cls, average);
  return true;
}

bool GetAccSummary(const std::string& log, bool updatedData, int fileCount, std::string& msg,
                   TAccSumRec* rec) {
  return GetAccSummary2(log, updatedData, fileCount, msg, rec, 1, false, false);
}

// Entries are stored from startCount on, so a caller can add to a record that already holds some.
// overallOnly passes over the subinterval blocks, and expectOne demands that exactly one entry was
// stored. A log without any summary is otherwise no error: Count is then startCount - 1.
bool GetAccSummary2(const std::string& log, bool updatedData, int fileCount, std::string& msg,
                    TAccSumRec* rec, int startCount, bool overallOnly, bool expectOne) {
  TextFile f;
  auto fail = [&]() {
    msg += "[GetAccSummary2]";
    std::string ignored;
    TxtClose(f, ignored);
    return false;
  };
  // CheckNotNil answers true when the pointer is null, so this has to come before the first use of
  // rec.
  if (CheckNotNil(rec, msg)) return fail();
  rec->Count = startCount - 1;
  rec->OverallPresent = false;
  rec->OverallHasData = false;
  rec->OverallIndex = -1;
  if (!SafeFileExists(log)) {
    msg = "File \"" + log + "\" not found";
    return fail();
  }
  if (!TxtOpen(f, log, msg)) return fail();
  std::string line;
  bool ended = false;
  while (!ended) {
    msg = "Premature end of file: " + log;
    bool overall = false, block = false;
    while (!block) {
      if (!f.ReadLine(line)) {
        ended = true;
        break;
      }
      if (line.find("Accuracy for subinterval ") != std::string::npos &&
          line.find("not sufficient - accuracy was ") != std::string::npos) {
        // That subinterval is done again; its summary is replaced by the next.
        if (rec->Count > startCount - 1) --rec->Count;
      }
      // The heading comes before the line that opens the block, so it is remembered until that
      // line is found. The flag starts afresh for each block.
      if (line.find("ACCURACY SUMMARY FOR OVERALL RESULTS") != std::string::npos) overall = true;
      if (line.find("Below are for levels values") != std::string::npos ||
          line.find("Below are for overall levels values") != std::string::npos)
        block = true;
    }
    if (ended) break;
    const bool taken = !overallOnly || overall;
    if (taken) {
      // Checked before the entry is used as an index. Entry 0 is not used when startCount is 1.
      if (++rec->Count > MaxAccSummaries) {
        msg = "Too many subintervals for accuracy summary";
        return fail();
      }
      const auto c = static_cast<std::size_t>(rec->Count);
      if (!GetPlacesSumry(f, rec->FigureCounts[c][0], rec->Faces[c][0], msg, rec->Places[c][0]))
        return fail();
      rec->HasVar[c] = true;
      rec->HasData[c] = false;
      // The overall summary ends the reading, so it is the last entry and has no data part. The
      // consistency check after the loop rests on this.
      if (overall) {
        rec->OverallPresent = true;
        rec->OverallIndex = rec->Count;
        break;
      }
      if (updatedData || fileCount >= 1) {
        msg = "Cannot find data accuracy summary";
        // With updatedData the search is for one named logical file, otherwise for the first
        // updated file when there is one, or for the summary of all files when there are more.
        // Without updatedData and with fileCount 0 no data part is looked for.
        const std::string marker =
            updatedData      ? "NEXT SUMMARY IS FOR UPDATED DATA FROM LOGICAL FILE ULVODATA"
            : fileCount <= 1 ? "NEXT SUMMARY IS FOR UPDATED DATA FROM LOGICAL FILE "
                             : "NEXT SUMMARY IS FOR ALL UPDATED DATA";
        // Once a data part is expected, a log that ends before its marker makes the whole summary
        // fail with the message set above.
        do {
          if (!f.ReadLine(line)) return fail();
        } while (line.find(marker) == std::string::npos);
        if (!GetPlacesSumry(f, rec->FigureCounts[c][1], rec->Faces[c][1], msg,
                            rec->Places[c][1]))
          return fail();
        rec->HasData[c] = true;
      }
    }
  }
  std::string ignored;
  TxtClose(f, ignored);
  if (expectOne && rec->Count != startCount) {
    msg = "Expected just one subinterval, but found more";
    return fail();
  }
  rec->OverallRow = -1;
  if (rec->OverallPresent) {
    // Reading stopped at the overall entry, so its index must equal the count.
    if (rec->OverallIndex != rec->Count) {
      msg = "prog error A";
      return fail();
    }
    rec->OverallRow = rec->Count;
  } else if (rec->OverallIndex != -1) {
    msg = "prog error B";
    return fail();
  }
  FindLeastAccurate(*rec, true);
  // msg still holds the end-of-file text prepared for the last search, which would look like an
  // error to the caller.
  msg.clear();
  return true;
}

// Shared by the whole program. BindShocksPage fills in the closure check and the page refresh.
TSimCheckHooks& SimCheckHooks() {
  static TSimCheckHooks hooks;
  return hooks;
}

namespace {

// Gives the path as found on disk, whatever its case, or an empty text when the file is not there.
std::string InWork(const TMainState& s, const std::string& name) {
  return FindNameNoCase(s.WorkDir, name);
}

std::string OneDecimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
  return buf;
}

}  // namespace

namespace {

// False can still go with usable results: a failed batch step, or a failed job whose solution
// could be loaded, leaves ResultsExist set. Callers must look at the flags for what can be shown
// and at the result for whether the run was in order.
bool JudgeSim(TMainState& s) {
  auto& hooks = SimCheckHooks();
  // A step the batch could not do (an older run's saved copy it could not
  // delete or replace, say) leaves the run's files in the SaveSims folder
  // unknown: from now on results are offered from the work folder alone.
  const std::string batch = JoinPath(s.WorkDir, "Morlane.bat");
  const std::vector<std::string> steps = FailedBatchSteps(batch);
  if (!steps.empty()) {
    s.SaveSimsDir.clear();
    ShowMsg(MsgKind::Error,
            FailedStepsText("Simulation " + s.SimName, batch, steps) +
                "\r\nThe results Morlane offers are this run's own, from the work folder\r\n" + s.WorkDir,
            true, kRunFailedHelp);
  }
  // Without the report the run is given up before any job is judged or any result flag is set.
  const std::string rpt = InWork(s, "ulvo.rpt");
  if (rpt.empty()) {
    ShowMsg(MsgKind::Error,
            "Simulation abandoned: cannot locate report file " + JoinPath(s.WorkDir, "ulvo.rpt"),
            true, 700);
    return false;
  }
  {
    IniFile ini(rpt);
    const int relNo = ini.ReadInteger("Result", "ZKVer Large", 0);
    if (s.Hooks.SetSimProgRelNo) s.Hooks.SetSimProgRelNo(s, relNo);
  }
  std::vector<std::string> failed;
  for (int j = 1; j <= s.JobCount; ++j) {
    TJobRec& job = s.JobTable[j];
    // Jobs not part of this run keep the Done mark they had.
    if (!job.Run) continue;
    job.Done = false;
    // The log is always looked for in the work folder; only the outputs may be in the version
    // folder.
    const std::string& outDir = job.OutputsInWork == 0 ? s.VersionDir : s.WorkDir;
    const std::string log = InWork(s, job.LogFile);
    // What the job's program said on its standard error, under each box
    // that tells of the job's failure.
    const std::string said = SaidAtLine(batch, BatchLineOf(batch, JobCommandLine(s, j)));
    if (log.empty()) {
      ShowMsg(MsgKind::Error, job.Name + " failed to run" + said, true, 9797);
      failed.push_back(job.Name);
      continue;
    }
    // A .flg file named after the job marks an error inside it. The judging ends here, without
    // loading a solution or looking at later jobs, while a missing log or output lets the loop go
    // on.
    if (!InWork(s, job.Name + ".flg").empty()) {
      ShowMsg(MsgKind::Error, "Error at " + job.Name + " stage - see log window" + said, true, kRunFailedHelp);
      std::string err;
      if (hooks.ShowErrorLog && !hooks.ShowErrorLog(log, err))
        ShowMsg(MsgKind::Error, "Problem reading log file:\r\n" + WithoutRoutineTrace(err), true, 9786);
      return false;
    }
    bool ok = true;
    // An empty name means that no such output is expected. The first missing file is enough to
    // fail the job, so there is one box for each job.
    for (const std::string* out : {&job.Output1, &job.Output2}) {
      if (out->empty() || !FindNameNoCase(outDir, *out).empty()) continue;
      ShowMsg(MsgKind::Error, job.Name + " did not produce output file:\r\n" + *out + said, true, 9786);
      ok = false;
      break;
    }
    job.Done = ok;
    if (!ok) failed.push_back(job.Name);
  }
  const bool success = failed.empty();
  const std::string sol = InWork(s, s.SimName + ".sol");
  const std::string sli = InWork(s, s.SimName + ".sli");
  bool loaded = false;
  // Tried even when a job failed, because a solution may have been written before that. When the
  // .sli is missing, the path where it should be is passed on.
  if (!sol.empty() && hooks.LoadSolution) {
    std::string err;
    loaded = hooks.LoadSolution(s, sol, sli.empty() ? JoinPath(s.WorkDir, s.SimName + ".sli") : sli,
                                !s.IgnoreLevelsResults, err);
    if (!loaded) ShowMsg(MsgKind::Error, WithoutRoutineTrace(err));
  }
  if (s.ShowAccSum && CurrentMethod.NSol > 2) {
    auto rec = std::make_unique<TAccSumRec>();
    std::string msg;
    // A summary that cannot be made is reported but does not make the simulation fail.
    if (GetAccSummary(JoinPath(s.WorkDir, s.SimLogName), true, 0, msg, rec.get())) {
      s.AccSumFlag = true;
      if (hooks.ShowAccuracySummary) hooks.ShowAccuracySummary(*rec, 213141);
    } else {
      ShowMsg(MsgKind::Error, "Could not make accuracy summary:\r\n" + msg);
    }
  }
  // A loaded solution is enough to offer results, even though the failed jobs are reported next
  // and the answer is false.
  if (success || loaded) {
    s.ResultsExist = true;
    s.ResultsCurrent = true;
  }
  if (!success) {
    std::string names;
    for (const auto& n : failed) names += (names.empty() ? "" : ", ") + n;
    ShowMsg(MsgKind::Error, "Simulation " + s.SimName + " did not complete.\r\nFailed jobs: " +
                                names,
            true, 700);
    return false;
  }
  // Every job made its files: the updated data in the work folder are this
  // run's own, offered as the box above says, also when a copy into the
  // SaveSims folder failed.
  s.UpdatedDataFlag = true;
  // The user was already told of the failed steps, so no success message follows, no offer to
  // save, and the version's model information stays as it was.
  if (!steps.empty()) return false;
  ShowMsg(MsgKind::Information, "New Solution " + s.SimName + " generated in " +
                                    OneDecimal(s.ElapsedSecs) + " seconds\r\n- see Results Page.");
  if (s.SuggestSaveExp && !s.LastChange.empty()) {
    const unsigned answer =
        AskMsg(MsgKind::Confirmation,
               s.LastChange +
                   " was changed\r\nWould you like to save your experiment details for this "
                   "simulation?",
               kMbYes | kMbNo | kMbHelp, 333272);
    if (answer == kMbYes && hooks.SaveExperiment) hooks.SaveExperiment(s);
  }
  // The new .sli becomes the version's own model information. Trouble in this part only gives
  // warnings, since the simulation itself is solved and the answer stays true.
  if (s.VersionWritable && !sli.empty()) {
    const std::string versionSli = JoinPath(s.VersionDir, "version.sli");
    std::string why;
    const int copied = CopyOneFile(sli, versionSli, why);
    if (copied != 0)
      ShowMsg(MsgKind::Warning, "Could not replace the model information\r\n" + versionSli + "\r\n" + why +
                                    "\r\nThe simulation is solved and its results are kept; the version keeps its "
                                    "older model information until a Solve can replace it.");
    if (copied == 0) {
      std::string err;
      if (!RequestStdSolInfo(versionSli, true, false, err, s.SolInfo)) {
        ShowMsg(MsgKind::Warning, "Could not read the new model information " + versionSli +
                                      "\r\n" + WithoutRoutineTrace(err));
      } else {
        NoteSliSources(s, s.VersionDir);
        AddMinInfoToSolInfo(versionSli, s.SolInfo, err);
        AddCoeffInfoFromMin(JoinPath(s.ModelDir, s.MainModelName + ".min"), s.SolInfo, err);
        // The variables may be numbered differently in the new information, so the closure is
        // checked again to rebuild ExoVarList with current numbers. The page is refilled only if
        // the closure passes.
        if (hooks.CheckClosure && hooks.CheckClosure(s) && hooks.RefreshShocksPage)
          hooks.RefreshShocksPage(s);
      }
    }
  }
  return true;
}

}  // namespace

bool CheckSimOK(TMainState& s) {
  // JudgeSim must run first, because it sets ResultsExist, which chooses the wording of the
  // warning below.
  const bool ok = JudgeSim(s);
  // The batch deleted the saved results of the run before this one first:
  // a run that failed has left those that it did not make again gone.
  const std::string removed = RemovedResultsText(s);
  if (!ok && !removed.empty())
    ShowMsg(MsgKind::Warning,
            removed + (s.ResultsExist ? "\r\nThe results Morlane offers are this run's own, from the work folder\r\n" + s.WorkDir
                                      : std::string("\r\nMorlane offers no results until a Solve succeeds.")),
            true, kRunFailedHelp);
  return ok;
}

}  // namespace kx
