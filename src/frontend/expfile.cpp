/*
 * Moves an experiment between an EXP file and the pages of the main window. Loading sets the
 * solution method, accuracy and parameter file first, then fills description, shocks and closure,
 * and finally refreshes the caption and change record. Saving checks that there is something to
 * save and that it is allowed, asks for a file, and lets CreatExp write it from the pages.
 * CurrentMethod and CurrentAccuracy are shared with the rest of the program, while the other
 * settings live in the TMainState passed in.
 */
#include "frontend/expfile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundations/cmfutil.h"
#include "foundations/lheyfile.h"
#include "foundations/msgsink.h"
#include "foundations/solmdlg.h"
#include "foundations/txtfile.h"
#include "foundations/vyutil.h"
#include "frontend/cmftext.h"
#include "frontend/pagefiles.h"
#include "frontend/guards.h"
#include "frontend/pageseams.h"
#include "frontend/shockpage.h"
#include "frontend/simcmf.h"
#include "frontend/simrun.h"
#include "frontend/smallwin.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// Adds to ErrorText rather than setting it, so a failure in InsertCMFStart ends in
// "[InsertCMFStart][CreatExp]". It returns false so that callers can return its result directly.
bool FailCreatExp(TMainState& st, TextFile& f) {
  // the older experiment stays as it was
  TxtAbandon(f);
  st.ErrorText += "[CreatExp]";
  return false;
}

}  // namespace

bool CreatExp(TMainState& st, const TExpPages& pages, const std::string& path) {
  TextFile f;
  std::string err;
  // Nothing has been opened at this point, so there is nothing to abandon and ErrorText is set
  // directly.
  if (!TxtCreate(f, path, err)) {
    st.ErrorText = err + "[CreatExp]";
    return false;
  }
  TExperimentText e;
  e.Description = pages.Description();
  e.ClosureLines = pages.ClosureLines();
  WriteCoreStatements(st, e, f, false, kModeSim);
  for (const auto& line : pages.ShockLines()) f.WriteLine(line);
  // If a write has already failed, the CMFSTART record is skipped and control goes on to TxtClose,
  // which supplies the reason.
  if (!f.Failed() && !InsertCMFStart(st, f, true)) return FailCreatExp(st, f);
  // A write that failed (mostly a full disk) puts nothing in place: the close
  // names the file and says why, as the other saves do.
  if (!TxtClose(f, err)) {
    st.ErrorText = err;
    return FailCreatExp(st, f);
  }
  return true;
}

// Counts semicolons up to the first "!" of each line: "a = 1; b = 2; ! c;" gives 2. A semicolon
// inside quotes would count as well, so the result is an estimate.
int CountStatements(const std::vector<std::string>& lines) {
  int n = 0;
  for (const auto& line : lines)
    for (char c : line) {
      if (c == '!') break;
      if (c == ';') ++n;
    }
  return n;
}

// Integer division drops the remainder before multiplying: 1234 becomes 12, then 1200.
int RoundedShockCount(int n) { return n / 100 * 100; }

// If the version folder check fails, it returns before the pages or settings are touched. With an
// empty path the setters still run, with empty lists and defaults, so nothing of the previous
// experiment stays on the pages.
void LoadExperiment(TMainState& st, TExpPages& pages, const std::string& path) {
  if (!CheckVersionFolder(st)) return;
  // Set before the file is read: the stem is passed by reference below, and "Default" stands if
  // the reader leaves it alone.
  st.ParamStem = "Default";
  const bool withFile = !path.empty();
  if (withFile)
    ReadSolMethodFromFile(path, CurrentMethod, st.ParamStem);
  else
    SetAutoAccuracyMethod(CurrentMethod);
  // Accuracy is set only for a method with automatic accuracy; otherwise CurrentAccuracy keeps its
  // earlier values.
  if (CurrentMethod.AutoAccuracy) {
    if (withFile)
      ReadAccuracyFromFile(path, CurrentAccuracy);
    else
      SetDefaultAccuracy(CurrentAccuracy);
  }
  pages.SetSolMethodLabel("Solution Method: " + GetMethodSummary());
  pages.SetParamFileLabel("Parameter file: " + st.ParamStem);

  // The run opens the parameter file by exactly this name: one that differs
  // in letter case is another file.
  const std::string prm = JoinPath(st.VersionDir, st.ParamStem + ".prm");
  // A missing parameter file is only reported, and the experiment is loaded all the same.
  if (!SafeFileExists(prm)) ShowMsg(MsgKind::Error, "Missing file:\r\n" + prm);

  pages.SetDescription(withFile ? CleanDescription(ReadVerbalDescription(path))
                                : std::string("?"));

  std::vector<std::string> shocks;
  if (withFile) ReadShockStatements(path, shocks);
  pages.SetShockLines(shocks);
  const int count = CountStatements(shocks);
  // The limit itself is allowed: 500 statements pass silently, while 501 bring the warning, which
  // then says around 500.
  if (count > kManyShocks)
    ShowMsg(MsgKind::Warning,
            "Experiment file:\r\n  " + path + "\r\nseems to have very many shock statements\r\n" +
                "(in fact around " + std::to_string(RoundedShockCount(count)) + ").\r\n" +
                "This is probably unnecessary and unwise.\r\nClick Help for more details.",
            true, 43534571);

  std::vector<std::string> closure;
  if (withFile) ReadClosureStatements(path, closure);
  pages.SetClosureLines(closure);

  st.ExperimentName = withFile ? ExtractFileNameNoExt(path) : std::string();
  PgUpdateCaption(st);
  ClosureChanged(st, pages.ClosureLines());
  // The empty text is passed here and after a successful save, where real changes pass a name. It
  // comes last, after ClosureChanged has run.
  MarkChanged(st, "");
}

// The offer to save comes before the file is chosen. Refusing to go on or choosing no file leaves
// the current experiment as it is.
void LoadExpBtnClick(TMainState& st, TExpPages& pages) {
  if (!OfferSaveExperiment(st, "before loading another experiment?")) return;
  const std::string path =
      ChooseFileToLoad(st, st.VersionDir, ".EXP", false, 333272, "Load Experiment File");
  if (!path.empty()) LoadExperiment(st, pages, path);
}

bool SaveExpBtnClick(TMainState& st, TExpPages& pages) {
  // What was typed counts as a change from here on: the edit controls forget
  // it once the description is set below, and a save that fails saved nothing.
  CollectEdits(st);
  if (pages.ClosureLines().empty()) {
    ShowMsg(MsgKind::Error, "No closure to save", true, 333272);
    return false;
  }
  if (pages.ShockLines().empty()) {
    ShowMsg(MsgKind::Error, "No shocks to save", true, 333272);
    return false;
  }
  if (!st.VersionWritable) {
    ShowMsg(MsgKind::Information, "Not allowed to save version files", true, 333304);
    return false;
  }
  // Handed to the file dialog as a variable, and read back afterwards as the description to save.
  std::string description = CleanDescription(pages.Description());
  std::string path;
  if (!ChooseFileToSave(st, st.VersionDir, ".EXP", 333272, description, "Save Experiment File",
                        path))
    return false;
  // CreatExp takes the description from the pages, so the new one must be there before the call.
  // The old text is kept to be put back if the save fails.
  const std::string shown = pages.Description();
  pages.SetDescription(CleanDescription(description));
  // Emptied so that the tests of its beginning below see only what this save reports.
  st.ErrorText.clear();
  if (!CreatExp(st, pages, path)) {
    pages.SetDescription(shown);  // as it was: nothing was saved
    // The experiment stays unsaved; the program goes on. A file that could
    // not be made or written is told as the other saves tell it, naming it
    // and saying why.
    for (const std::string_view cannot : {"Cannot create file ", "Cannot write file ", "Cannot replace file "})
      if (st.ErrorText.compare(0, cannot.size(), cannot) == 0) {
        // Only a text that begins with one of the three phrases gets here, so the user reads a
        // plain file error.
        ShowMsg(MsgKind::Error, WithoutRoutineTrace(st.ErrorText), true, 333272);
        return false;
      }
    // Other failures are shown with their routine names. For example, "Cannot read file" from
    // InsertCMFStart matches none of the phrases above.
    ShowMsg(MsgKind::Error, "Program  Error:" + st.ErrorText, true, 700);
    return false;
  }
  // Reached only after the file is written, so a failed save leaves the change record and
  // experiment name alone.
  MarkChanged(st, "");
  st.ExperimentName = ExtractFileNameNoExt(path);
  PgUpdateCaption(st);
  return true;
}

void ChangeParamFileBtnClick(TMainState& st, TExpPages& pages) {
  const std::string path =
      ChooseFileToLoad(st, st.VersionDir, ".PRM", false, 3388, "Choose Parameter File");
  if (path.empty()) return;
  const std::string stem = ExtractFileNameNoExt(path);
  // Choosing the file already in use, letter case ignored, is not recorded as a change.
  if (SameTextAscii(stem, st.ParamStem)) return;
  double dateTime = 0;
  std::string err;
  // The message only informs: the file is accepted whatever its kind, and err is not shown.
  if (GetLaheyFileKind(path, dateTime, err) == 3)
    ShowMsg(MsgKind::Information,
            "Morlane believes that params file \"" + stem + ".prm\"\r\n" +
                "is in the old style text format. During the next simulation\r\n" +
                "it will be converted automatically to the new style HAR format.\r\n" +
                "Original file will be saved as \"" + stem + ".pr4\".",
            true, 11237914);
  st.ParamStem = stem;
  MarkChanged(st, "Parameter file");
  pages.SetParamFileLabel("Parameter file: " + stem);
}

// GetMethodSummary takes no argument, so the new method must already be in place when this is
// called.
void SolMethodDialogClosed(TMainState& st, TExpPages& pages, bool changed) {
  if (!changed) return;
  pages.SetSolMethodLabel("Solution Method: " + GetMethodSummary());
  MarkChanged(st, "Solution method");
}

}  // namespace kx
