/*
 * Finds the files of the current version and the last simulation and shows them, either in a
 * separately started viewer or editor or in the built-in text editor. The work is split in two:
 * the ...LaunchFor, ...Rule and ...File functions decide on paths and arguments, while the Open...
 * and View... functions act on the answer and show the messages. All of them share TMainState,
 * which supplies the folders, the program paths and the editor choice. ViewMenuState derives the
 * menu's flags from the same path functions the commands use, so an item and its command look at
 * the same file.
 */
#include "frontend/viewing.h"

#include <memory>

#include "foundations/txtfile.h"
#include "foundations/lheyfile.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "frontend/guards.h"
#include "frontend/mainform.h"
#include "frontend/modules.h"
#include "frontend/options.h"
#include "frontend/pageseams.h"
#include "frontend/simcheck.h"
#include "frontend/smallwin.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// The file as it exists whatever its letter case; "" when it does not.
std::string ViewingExisting(const std::string& path) {
  // found is used only when ResolvePathCase succeeds, so an empty return always means failure and
  // callers can test it with empty().
  std::string found;
  return ResolvePathCase(path, found) ? found : std::string();
}

// Says nothing: the caller names what failed to start, why on the box's next line.
bool Launch(const TViewLaunch& l, std::string& why) {
  TProcessInformation pi;
  // On failure pi is never released; why then carries the reason the Open... functions append to
  // their message.
  if (!StartProcess(nullptr, l.Program, l.Argument, pi, kShowNormal, l.Folder, ChildKind::Window, "", &why))
    return false;
  // Started programs run on their own; nobody waits for them.
  ReleaseProcess(pi);
  return true;
}

void ReportMissing(const std::string& file) { ShowMsg(MsgKind::Error, "Cannot find file:\r\n" + file); }

// A viewer found nowhere is tried in the program folder, where the suite
// installs it, so that the failure names the path the user can check.
std::string ProgramOrHomeCopy(const TMainState& st, const std::string& path, const char* name) {
  // Only an empty path is replaced. A path that is set is passed on as it is, even if the program
  // is no longer there, and the start then fails with that path.
  return path.empty() ? JoinPath(st.HomeDir, name) : path;
}

// The extension keeps its dot, so "data.zip" gives ".ZIP".
std::string ViewingUpperExt(const std::string& path) { return UpperAscii(LowerFileExt(path)); }

}  // namespace

// Splits off a leading "#" or "%", checks the file, then puts the prefix back before quoting. For
// "#sets.har" the prefix is "#" and the name looked up is "sets.har"; the argument becomes "#"
// plus the name as found on disk, or just that name in developer mode. out is filled only on
// success, missing only on failure.
bool OrvaneLaunchFor(const TMainState& st, const std::string& arg, TViewLaunch& out,
                     std::string& missing) {
  char prefix = 0;
  std::string file = arg;
  if (!arg.empty() && (arg[0] == '#' || arg[0] == '%')) {
    prefix = arg[0];
    file = arg.substr(1);
  }
  // A "%" argument names a folder, so it skips the file lookup and is passed on as given.
  if (prefix != '%') {
    const std::string found = ViewingExisting(file);
    if (found.empty()) {
      missing = file;
      return false;
    }
    file = found;
  }
  std::string passed = prefix != 0 ? std::string(1, prefix) + file : file;
  // A developer may edit what others only view.
  if (st.DeveloperMode && prefix == '#') passed = file;
  // Quoting comes last so that the prefix and the path stay one argument.
  out = {ProgramOrHomeCopy(st, st.OrvanePath, "orvane"), QuotePath(passed), st.VersionDir};
  return true;
}

// The caller must have ruled out ChosenEd 0, which means the built-in editor. Choice 1 runs
// AltEditorPath exactly as set, with no fallback to the program folder.
bool EditorLaunchFor(const TMainState& st, const std::string& file, bool editable,
                     TViewLaunch& out, std::string& missing) {
  const std::string found = ViewingExisting(file);
  if (found.empty()) {
    missing = file;
    return false;
  }
  const std::string program =
      st.ChosenEd == 1 ? st.AltEditorPath : ProgramOrHomeCopy(st, st.QuilletPath, "quillet");
  // Only choice 2 gets the "#" mark for reading; the alternative editor receives the plain path
  // whether or not editable is set.
  const std::string arg = (st.ChosenEd == 2 && !editable) ? "#" + found : found;
  out = {program, QuotePath(arg), st.VersionDir};
  return true;
}

bool OpenInOrvane(TMainState& st, const std::string& arg) {
  TViewLaunch l;
  std::string missing;
  if (!OrvaneLaunchFor(st, arg, l, missing)) {
    ReportMissing(missing);
    return false;
  }
  std::string why;
  if (Launch(l, why)) return true;
  ShowMsg(MsgKind::Error, "Could not launch Orvane !\r\n" + why, true, 700);
  return false;
}

bool OpenInEditor(TMainState& st, const std::string& file, bool editable) {
  TViewLaunch l;
  std::string missing;
  if (!EditorLaunchFor(st, file, editable, l, missing)) {
    ReportMissing(missing);
    return false;
  }
  std::string why;
  if (Launch(l, why)) return true;
  ShowMsg(MsgKind::Error, "Could not launch editor !\r\n" + why, true, 700);
  return false;
}

// Unlike OpenInOrvane, this does not look the file up first, so only a failed start is reported
// here. The program starts in the work folder, not the version folder.
bool OpenInPellane(TMainState& st, const std::string& file) {
  std::string why;
  if (Launch({st.PellanePath, QuotePath(file), st.WorkDir}, why)) return true;
  ShowMsg(MsgKind::Error, "Could not launch Pellane !\r\n" + why, true, 700);
  return false;
}

bool OpenInDravik(TMainState& st, const std::string& file) {
  std::string why;
  if (Launch({st.DravikPath, QuotePath(file), st.WorkDir}, why)) return true;
  ShowMsg(MsgKind::Error, "Could not launch Dravik !\r\n" + why, true, 700);
  return false;
}

std::string OpenTextFile(TMainState& st, const std::string& file, const std::string& caption,
                         int helpContext, bool editable) {
  // This must run before ChosenEd is read, since the branch below depends on the checked choice.
  ValidateEditorChoice(st);
  if (st.ChosenEd != 0) {
    OpenInEditor(st, file, editable);
    // An external editor is not waited for, so a name chosen there cannot be known. Returning the
    // original name makes ParamRenameRule answer Same; it is also returned when the start failed.
    return file;
  }
  auto& editor = PageSeams().ShowTextEditor;
  // With no built-in editor installed in the seam nothing is shown, and the unchanged name tells
  // the caller that nothing was renamed.
  return editor ? editor(st, file, caption, helpContext, editable) : file;
}

std::string OpenTextFileToRead(TMainState& st, const std::string& file,
                               const std::string& caption, int helpContext) {
  return OpenTextFile(st, file, caption, helpContext, st.DeveloperMode);
}

std::string OpenTextFileToEdit(TMainState& st, const std::string& file,
                               const std::string& caption, int helpContext) {
  return OpenTextFile(st, file, caption, helpContext, true);
}

// The content is tested before the extension, so a Lahey file that happens to be named .ZIP gives
// 1 and the user is pointed to Orvane.
int OtherTextFileRefusal(const std::string& file) {
  std::string err;
  if (IsLaheyFile(file, err)) return 1;
  const std::string ext = ViewingUpperExt(file);
  if (ext == ".EXE" || ext == ".ZIP") return 2;
  return 0;
}

void OpenOtherTextFile(TMainState& st, const std::string& folder) {
  auto& open = PageSeams().OpenDialog;
  if (!open) return;
  const std::string file = open(st, folder, "All Files|*.*", 8833, "Load Text file");
  // An empty name means that no file was chosen; nothing is shown.
  if (file.empty()) return;
  switch (OtherTextFileRefusal(file)) {
    case 1:
      ShowLuskMessage("Choose the right tool for the job",
                        "Cannot view Lahey binary file with text editor - try Orvane !", 8833);
      return;
    case 2:
      ShowLuskMessage("Wrong file type", "Cannot view " + ViewingUpperExt(file) + " file with text editor !",
                        8833);
      return;
    default:
      OpenTextFileToEdit(st, file, "Editing ", 979);
  }
}

// The order of the tests decides which message the user sees. From "v/std.prm", "v/low.prm" is
// Accepted and "w/low.prm" is OtherFolder, but "w/low.txt" is WrongExtension because the extension
// is compared first.
TParamRename ParamRenameRule(const std::string& oldFile, const std::string& newFile) {
  if (SameTextAscii(oldFile, newFile)) return TParamRename::Same;
  if (!SameTextAscii(LowerFileExt(oldFile), LowerFileExt(newFile)))
    return TParamRename::WrongExtension;
  if (!SameTextAscii(ExtractFolder(oldFile), ExtractFolder(newFile)))
    return TParamRename::OtherFolder;
  return TParamRename::Accepted;
}

void ParametersText1Click(TMainState& st, TExpPages& pages) {
  std::string file = JoinPath(st.VersionDir, st.ParamStem + ".prm");
  // The name as found on disk is what the editor gets and what the result is compared with. If the
  // file does not exist, the built name stays.
  if (const std::string found = ViewingExisting(file); !found.empty()) file = found;
  std::string err;
  if (IsLaheyFile(file, err)) {
    // No "#" is passed, so a binary parameter file is not opened in the view-only form; the rename
    // handling below applies to text files only.
    OpenInOrvane(st, file);
    return;
  }
  const std::string now = OpenTextFileToEdit(st, file, "Editing Parameters file", 3388);
  switch (ParamRenameRule(file, now)) {
    case TParamRename::Same:
      return;
    case TParamRename::WrongExtension:
      ShowLuskMessage(" Error:", "Parameters file should have PRM extension", 0);
      ShowMsg(MsgKind::Warning, "Previous Parameters file will be used for simulations");
      return;
    case TParamRename::OtherFolder:
      ShowMsg(MsgKind::Warning, "Modified Parameters file is in different directory");
      ShowMsg(MsgKind::Warning, "Previous Parameters file will be used for simulations");
      return;
    case TParamRename::Accepted:
      // Only the stem is stored, because the path is always rebuilt as VersionDir, stem and
      // ".prm"; that is why another folder or extension is turned down above. Saving as "low.prm"
      // makes the stem "low", and ViewItemFile then also looks for "low.gel" and "low.pel".
      st.ParamStem = ExtractFileNameNoExt(now);
      pages.SetParamFileLabel("Parameter file: " + st.ParamStem);
      MarkChanged(st, "Parameter file");
      return;
  }
}

// Never returns an empty string: when neither folder holds the file, the work folder's path comes
// back, so the caller has a name to report.
std::string SolutionFileToView(TMainState& st) {
  const std::string name = st.SimName + ".sl4";
  const std::string saveSims = st.SaveSimsDir;
  if (!saveSims.empty()) {
    const std::string saved = ViewingExisting(JoinPath(saveSims, name));
    if (!saved.empty()) return saved;
  }
  const std::string work = JoinPath(st.WorkDir, name);
  const std::string found = ViewingExisting(work);
  return found.empty() ? work : found;
}

std::string ViewItemFile(const TMainState& st, int item) {
  const std::string& v = st.VersionDir;
  const std::string& w = st.WorkDir;
  switch (item) {
    case viBaseCore: return JoinPath(v, "basedata.har");
    case viBaseView: return JoinPath(v, "baseview.har");
    case viBaseRates: return JoinPath(v, "baserate.har");
    case viGEElast: return JoinPath(v, st.ParamStem + ".gel");
    case viPEElast: return JoinPath(v, st.ParamStem + ".pel");
    case viFinalCore: return JoinPath(w, "gdata.upd");
    case viFinalView: return JoinPath(w, "newview.har");
    case viFinalRates: return JoinPath(w, "newrate.har");
    case viDecomp: return JoinPath(w, "decomp.har");
    case viVolume: return JoinPath(w, "UlvoVol.har");
    case viSets: return JoinPath(v, "sets.har");
    // An unknown item gives an empty path, which ViewMenuState counts as not existing.
    default: return {};
  }
}

bool ViewItem(TMainState& st, int item) { return OpenInOrvane(st, "#" + ViewItemFile(st, item)); }

const TVldItem kVldItems[8] = {
    {"&Main Model", 1, "Main VLD file", 993},
    {"&Condensation", 0, "Main STI file", 33360},
    {"&Decomp", 5, "DECOMP VLD file", 997},
    {"&Shocks", 2, "Shocks VLD file", 333736},
    {"UlvoVie&w", 3, "UlvoView VLD file", 994},
    {"Ulvo&Vol", 4, "UlvoVol VLD file", 996},
    {"&PEElast", 6, "PEElast VLD file", 783462},
    {"P&ricelas", 7, "Pricelas VLD file", 783461},
};

// index must be 0 to 7, as it subscripts kVldItems directly. Module 0 stands for module 1's folder
// and model name with ".sti".
std::string VldItemFile(TMainState& st, int index) {
  const TVldItem& item = kVldItems[index];
    if (item.Module != 0) return ModuleVldFile(st, item.Module);
  return ModelFilePath(ModuleFolder(st, 1), ModuleModelName(st, 1), ".sti");
}

void ViewVldItem(TMainState& st, int index) {
  const TVldItem& item = kVldItems[index];
  OpenTextFileToRead(st, VldItemFile(st, index), item.EditorCaption, item.HelpContext);
}

TViewMenuState ViewMenuState(TMainState& st) {
  TViewMenuState s;
  OldJobStillRunning(st);
  // When the version folder check fails, every flag is still false, Changed included.
  if (!CheckVersionFolder(st)) return s;
  s.Changed = true;
  // The empty test keeps items that have no path from being looked up at all.
  auto exists = [](const std::string& p) { return !p.empty() && !ViewingExisting(p).empty(); };
  const std::string sim = st.SimName;
  s.UpdatedData = st.UpdatedDataFlag;
  s.LogFile = exists(JoinPath(st.WorkDir, st.SimLogName));
  s.Sets = exists(JoinPath(st.VersionDir, "sets.har"));
  s.Parameters = exists(JoinPath(st.VersionDir, st.ParamStem + ".prm"));
  s.Variables = exists(JoinPath(st.VersionDir, "version.sli"));
  s.AccSummary = st.AccSumFlag;
  // Only the results that the last Solve made and the window took: an
  // older run's, or a failed run's, are no results of this experiment.
  const bool sl4 = st.ResultsExist && exists(JoinPath(st.WorkDir, sim + ".sl4"));
  const bool slc = exists(JoinPath(st.WorkDir, sim + ".slc"));
  s.PellaneVisible = !st.PellanePath.empty();
  s.PellaneEnabled = sl4;
  s.DravikVisible = !st.DravikPath.empty();
  // Dravik needs both the .sl4 and the .slc file, while Pellane needs only the .sl4.
  s.DravikEnabled = sl4 && slc;
  // This and the next loop rely on the order of TViewItem: offset 3 is viGEElast here and viDecomp
  // from viFinalCore. Reordering the enum would put flags on the wrong menu items.
  for (int i = 0; i < 5; ++i) s.Base[i] = exists(ViewItemFile(st, viBaseCore + i));
  for (int i = 0; i < 5; ++i) s.Updated[i] = exists(ViewItemFile(st, viFinalCore + i));
  // The .xac file has no TViewItem of its own, as ViewXacFile opens it as text, so its slot is
  // filled separately.
  s.Updated[5] = exists(JoinPath(st.WorkDir, sim + ".xac"));
  for (int i = 0; i < 8; ++i) s.Vld[i] = exists(VldItemFile(st, i));
  return s;
}

void ViewLogFile(TMainState& st) {
  OpenTextFileToRead(st, JoinPath(st.WorkDir, st.SimLogName), "Main Log file", 995);
}

void ViewXacFile(TMainState& st) {
  OpenTextFileToRead(st, JoinPath(st.WorkDir, st.SimName + ".xac"),
                     "Extrapolation Accuracy file", 333352);
}

void ViewTempDirText(TMainState& st) { OpenOtherTextFile(st, st.WorkDir); }

void ViewTempDirHar(TMainState& st) { OpenInOrvane(st, "%" + st.WorkDir); }

void SetsandVariables(TMainState& st) {
  auto& inspector = PageSeams().ShowInspector;
  // Nothing happens without an inspector or when it succeeds; a false result is treated as fatal,
  // with ErrorText as the message.
  if (!inspector || inspector(st)) return;
  FatalProgramError(st.ErrorText);
}

void AccuracySummary(TMainState& st) {
  const std::string log = JoinPath(st.WorkDir, st.SimLogName);
  const std::string found = ViewingExisting(log);
  if (found.empty()) {
    st.ErrorText = "No log file";
  } else {
    auto rec = std::make_unique<TAccSumRec>();
    if (GetAccSummary(found, st.UpdatedDataFlag, 0, st.ErrorText, rec.get())) {
      // A summary that was made ends the function here, leaving AccSumFlag as it was, even if no
      // hook is set to show it.
      if (auto& show = SimCheckHooks().ShowAccuracySummary) show(*rec, 213141);
      return;
    }
  }
  // Reached when the log is missing or no summary could be made from it. Clearing the flag makes
  // the next ViewMenuState report AccSummary as false.
  st.AccSumFlag = false;
  ShowMsg(MsgKind::Error, "Could not make accuracy summary:\r\n" + st.ErrorText);
}

}  // namespace kx
