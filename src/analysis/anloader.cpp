/*
 * Loads a solution file by checking it and its companions, running external programs one after
 * another in the temporary folder, and then having the host read the name tables. LoadSl4File does
 * the checks, sets the work file names and starts the first job; after that each call of
 * DosJobTimerTimer sees whether the child has ended, judges its output and starts the next job. An
 * sl4 file normally goes through sorvel1 to sorvel3, pemrick1, perhaps pemrick2, and brunix1. A
 * cvl file skips sorvel3 and brunix1, and direct reading starts at pemrick1. The steps share one
 * DosJob record, so only one job can run at a time.
 */
#include "analysis/anloader.h"

#include "foundations/childsaid.h"
#include "foundations/txtfile.h"
#include "hardata/anutil.h"
#include "hardata/sl4file.h"
#include "hardata/tdstamp.h"
#include "platform/inifile.h"
#include "platform/inputfile.h"
#include "platform/outputcheck.h"
#include "platform/textutil.h"
#include "platform/newentry.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kx {

namespace {

namespace fs = std::filesystem;

// An empty name, a folder, or a path that cannot be looked up counts as not there; the error code
// form keeps a lookup failure from throwing.
bool Exists(const std::string& f) {
  std::error_code ec;
  return !f.empty() && fs::is_regular_file(f, ec);
}

// A failed deletion is passed over in silence, so callers must not take the file's absence for
// granted afterwards.
void Remove(const std::string& f) {
  std::error_code ec;
  if (!f.empty()) fs::remove(f, ec);
}

// Deletes f, a work file of the run in its temporary folder, only where the
// output check takes it for one: no clean-up deletes what a result may be
// named, there or anywhere.
void RemoveWork(const std::string& f, const std::string& folder, const std::string& baseName) {
  if (!f.empty() && IsOwnFile(f, TOwnFiles{{}, folder, baseName, {}, {}})) Remove(f);
}

// Only the last extension is replaced: "run.a.sl4" with ".map" becomes "run.a.map". An empty ext
// takes the extension off.
std::string WithExt(const std::string& path, const std::string& ext) {
  fs::path p(path);
  p.replace_extension(ext);
  return p.string();
}

std::string NoExt(const std::string& path) { return WithExt(path, ""); }

// Keeps the spelling on disk and at most four characters, so "run.SL4" gives "SL4"; callers change
// the case themselves before comparing. Without an extension the result is empty.
std::string ExtNoDot(const std::string& path) {
  std::string e = fs::path(path).extension().string();
  if (!e.empty()) e.erase(0, 1);
  return e.substr(0, 4);
}

// A bare file name gives an empty folder, which code that walks the folder has to turn into "."
// itself.
std::string Folder(const std::string& path) { return fs::path(path).parent_path().string(); }

// Paths compare after making them absolute and without regard to case: the
// companions keep their spelling on disk.
std::string SamePathKey(const std::string& p) {
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist, so names of files not yet
  // written can be compared too.
  fs::path a = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return LowerAscii(a.string());
}

constexpr int kTopicLoad = 8010;
constexpr int kTopicNoCompanion = 8011;
constexpr int kTopicLog = 8091;

}  // namespace

// The number is padded with x to three places: 7 gives zkxx7.log, 42 gives zkx42.log, 123 gives
// zk123.log. From 1000 on the names all fall together in zkxxx.log.
std::string StaleJobLogName(std::int32_t n) {
  const std::string s = std::to_string(n);
  if (n < 10) return "zkxx" + s + ".log";
  if (n < 100) return "zkx" + s + ".log";
  if (n < 1000) return "zk" + s + ".log";
  return "zkxxx.log";
}

void DeleteStaleJobLogs(const std::string& folder) {
  static_assert(IsModelWorkKind(".log"), "a result may not be named like the logs deleted here");
  // The last round, 1000, is there for the shared name zkxxx.log; going further would only repeat
  // it.
  for (std::int32_t n = 1; n <= 1000; ++n) Remove(CombinePath(folder, StaleJobLogName(n)));
}

std::int32_t ReadLevelsEquationCount(const std::string& report) {
  // A missing report counts as no levels equations, and the timer then leaves out the check of the
  // linearised file.
  if (!Exists(report)) return 0;
  IniFile ini(report);
  return ini.ReadInteger("Result", "Number user levels equations", 0);
}

// Kinds u and i give two messages, first the text with its heading and then the bare text. Any
// other kind gives one, with the text added only if there is some.
std::vector<std::string> NameTableErrorMessages(const std::string& kind, const std::string& text) {
  if (kind == "u")
    return {"User Error reading SOL,SLI,MIN file information : " + text, text};
  if (kind == "i")
    return {"Internal Error reading SOL,SLI,MIN file information : " + text, text};
  if (text.empty()) return {"Error reading SOL,SLI,MIN file information"};
  return {"Error reading SOL,SLI,MIN file information - " + text};
}

TAnLoader::TAnLoader(TAnNameTables& names, TAnLoadHost& host)
    : n_(names), host_(host), f_(names.Files) {}

// The linearised check keeps the c1 prefix and puts its mark after the base name: with base name
// an5, "c1" gives c1an5.rpt and "c1-lin" gives c1an5-lin.rpt.
std::string TAnLoader::ReportFile(const std::string& prefix) const {
  if (prefix == "c1-lin") return CombinePath(TempFolder, "c1" + BaseName + "-lin.rpt");
  return CombinePath(TempFolder, prefix + BaseName + ".rpt");
}

// The prefix keeps the input, log and error files of the jobs apart, since they share one folder
// and base name. DeleteTempFiles lists these prefixes again, so a new one must be added there for
// its files to be swept up.
std::string TAnLoader::JobPrefix(const std::string& job) const {
  if (job == "sorvel1") return "t1";
  if (job == "sorvel2") return "t2";
  if (job == "sorvel3") return "t3";
  if (job == "pemrick1") return "c1";
  if (job == "pemrick2") return "c2";
  if (job == "brunix1") return "s1";
  if (job == "subtotals") return "su";
  return "";
}

// Whatever is not a sorvel or pemrick job goes to the converter, which covers both brunix1 and
// subtotals.
std::string TAnLoader::JobProgram(const std::string& job) const {
  if (job.rfind("sorvel", 0) == 0) return ExtractorExe;
  if (job.rfind("pemrick", 0) == 0) return ModelCheckExe;
  return ConverterExe;
}

// StartDosJob writes these lines one by one to the input file named after -sti, so their order
// matters. The subtotals lines are prepared beforehand and used as they stand, without the leading
// "bat".
std::vector<std::string> TAnLoader::JobLines(const std::string& job) const {
  if (job == "subtotals") return SubtotalJobLines;
  std::vector<std::string> l = {"bat"};
  auto add = [&](std::initializer_list<std::string> more) { l.insert(l.end(), more); };
  if (job == "sorvel1") add({"rpt", ReportFile("t1"), " ", "t", f_.SolutionFile, f_.VldFile});
  if (job == "sorvel2") add({"rpt", ReportFile("t2"), " ", "c", f_.SolutionFile, f_.CmfFile});
  if (job == "sorvel3") add({"rpt", ReportFile("t3"), " ", "s", f_.SolutionFile, f_.StiFile});
  if (job == "pemrick1")
    add({"mnc", "lin", "rpt", ReportFile("c1"), " ", NoExt(f_.VldFile), " ", "e"});
  if (job == "pemrick2")
    add({"mnc", "rpt", ReportFile("c1-lin"), " ", NoExt(f_.LinVldFile), " ", "e"});
  if (job == "brunix1") {
    add({"wsi", "nlv", "rpt", ReportFile("s1"), " ", NoExt(f_.SolutionFile)});
    // Subtotal 0 writes just "c", while subtotal 2 writes "u" and then "2". LoadSl4File has
    // already turned negative numbers into 0.
    if (n_.SubtotalNumber == 0) {
      add({"c"});
    } else {
      add({"u", std::to_string(n_.SubtotalNumber)});
    }
    // With a SOL file given by the user, the job is pointed at a .sol next to the SLI file in the
    // temporary folder, so it does not write over the given one.
    add({"n", WithExt(f_.SliFile, ".map"), f_.SliFile,
         n_.CmdSolGiven ? WithExt(f_.SliFile, ".sol") : f_.SolFile});
  }
  return l;
}

// StartDosJob clears these files away before the launch, so finding one afterwards shows that this
// run wrote it. That is why a SOL file given by the user is left out of the list for brunix1.
std::vector<std::string> TAnLoader::JobOutputs(const std::string& job) const {
  if (job == "sorvel1") return {f_.VldFile, ReportFile("t1")};
  if (job == "sorvel2") return {f_.CmfFile, ReportFile("t2")};
  if (job == "sorvel3") return {f_.StiFile, ReportFile("t3")};
  if (job == "pemrick1") return {f_.InfFile, f_.MncFile, ReportFile("c1"), f_.LinVldFile};
  if (job == "pemrick2") return {ReportFile("c1-lin")};
  if (job == "brunix1") {
    if (n_.CmdSolGiven) return {f_.SliFile, ReportFile("s1")};
    return {f_.SliFile, f_.SolFile, ReportFile("s1")};
  }
  if (job == "subtotals") return {ReportFile("su")};
  return {};
}

std::string TAnLoader::JobWaitText(const std::string& job) const {
  // EndOfChain clears SolutionKind after a good load, so this wording is right only while the
  // chain runs. The subtotals text does not depend on it.
  const bool cvl = n_.SolutionKind == "cvl";
  const std::string k = cvl ? "CVL file" : "Solution file";
  if (job == "sorvel1") return "Please wait - Extracting VLD file from " + k;
  if (job == "sorvel2") return "Please wait - Extracting Command file from " + k;
  if (job == "sorvel3") return "Please wait - Extracting VELDO STI file from " + k;
  if (job == "pemrick1") return "Please wait - Running VELDO to Check VLD file";
  if (job == "pemrick2") return "Please wait - Running VELDO to Check Linearised VLD file";
  if (job == "brunix1")
    return std::string("Please wait - Reading ") + (cvl ? "CVL file" : "Solution and SLC files");
  if (job == "subtotals") return "Please wait - Finding subtotals on Solution file";
  return "";
}

// Also undoes the switch to the linearised file that the timer makes after pemrick2: VldFile and
// MncFile point to the plain names again. VldFile must be set first, as the names below it are
// derived from it.
void TAnLoader::SetTempFileNames() {
  f_.TempFolder = TempFolder;
  f_.VldFile = CombinePath(TempFolder, BaseName + ".vld");
  f_.MncFile = WithExt(f_.VldFile, ".mnc");
  f_.CmfFile = WithExt(f_.VldFile, ".cmf");
  f_.StiFile = WithExt(f_.VldFile, ".sti");
  f_.InfFile = WithExt(f_.VldFile, ".inf");
  f_.LinVldFile = CombinePath(TempFolder, BaseName + "-lin.vld");
  f_.OrigVldFile.clear();
}

void TAnLoader::SetSliSolSlcNames(const std::string& ext) {
  // The extension is lower-cased here, which may not be the spelling on disk; LoadSl4File puts the
  // name it found in its place afterwards.
  f_.CoeffValuesFile = CmdSlcGiven ? CmdSlcFile : WithExt(f_.SolutionFile, LowerAscii(ext));
  f_.SliFile = CombinePath(TempFolder, BaseName + ".sli");
  f_.SolFile = n_.CmdSolGiven ? CmdSolFile : CombinePath(TempFolder, BaseName + ".sol");
}

void TAnLoader::DeleteTempFiles() {
  // The wildcard deletion needs three things: a folder path longer than 3 characters, a base name
  // starting with "an", and a temporary folder that is not the program folder. Without them a
  // wrong setting could make the patterns hit files that are not work files.
  if (TempFolder.size() > 3 && LowerAscii(BaseName.substr(0, 2)) == "an" &&
      SamePathKey(TempFolder) != SamePathKey(ProgramFolder)) {
    for (const char* p : {"t1", "t2", "t3", "c1", "c2", "s1"})
      DeleteMatchingFiles(TempFolder, std::string(p) + BaseName + ".*");
    DeleteMatchingFiles(TempFolder, "c1" + BaseName + "-lin.*");
  }
  RemoveWork(f_.SliFile, TempFolder, BaseName);
  // A SOL file given by the user may lie elsewhere, so only one in the temporary folder is
  // considered for deletion.
  if (!f_.SolFile.empty() && SamePathKey(Folder(f_.SolFile)) == SamePathKey(TempFolder))
    RemoveWork(f_.SolFile, TempFolder, BaseName);
  if (!f_.SliFile.empty()) RemoveWork(WithExt(f_.SliFile, ".map"), TempFolder, BaseName);
  // OrigVldFile is listed because after a linearised run VldFile names the other file, and the
  // first one would be left behind.
  for (const std::string* p : {&f_.CmfFile, &f_.StiFile, &f_.VldFile, &f_.MncFile,
                               &f_.OrigVldFile, &f_.LinVldFile})
    RemoveWork(*p, TempFolder, BaseName);
  if (!f_.VldFile.empty())
    for (const char* e : {".inf", ".tbt", ".tbr"}) RemoveWork(WithExt(f_.VldFile, e), TempFolder, BaseName);
}

// The common way out of a refused load; it returns false so that callers can return its result
// directly. Outside batch mode the text is not shown, so a caller must put up its own message
// first.
bool TAnLoader::LoadFails(const std::string& batchText) {
  if (BatchMode) host_.FatalError(batchText);
  host_.LoadRefused();
  return false;
}

// Empties the tables as well as the flag. Failures after the earlier run's work files have been
// deleted must come through here, because the old tables no longer have files behind them.
void TAnLoader::NoFilesLoaded() {
  LoadFinished = false;
  n_.ClearTables();
  host_.NoFilesLoaded();
}

// Only a wrong extension brings the dialog back. Cancelling ends the loop, and so does a load or
// subtotal choice that fails.
void TAnLoader::ChooseSL4OrCVLFile(bool subtotal) {
  for (;;) {
    std::string file, folder;
    std::error_code ec;
    // The dialog opens on the current solution if it still exists, else in the last folder used,
    // else in the program folder.
    if (Exists(f_.SolutionFile)) {
      file = f_.SolutionFile;
      folder = Folder(file);
    } else {
      folder = !LastSolutionFolder.empty() && fs::is_directory(LastSolutionFolder, ec)
                   ? LastSolutionFolder
                   : ProgramFolder;
    }
    const std::string filter = subtotal ? "Solution Files (*.SL4)|*.sl4"
                                        : "Solution or CVL Files (*.SL4,*.CVL)|*.sl4;*.cvl";
    const std::string title = subtotal ? "Select Solution file" : "Select Solution or CVL file";
    std::string chosen;
    if (!host_.OpenFileDialog(file, folder, filter, title, kTopicLoad, chosen)) return;
    const std::string ext = LowerAscii(fs::path(chosen).extension().string());
    bool ok = false;
    if (subtotal) {
      if (ext != ".sl4") {
        host_.Message("You must select a Solution file.\nPlease select the file again.", kTopicLoad);
        continue;
      }
      ok = host_.SelectSubtotal(chosen);
    } else {
      if (ext != ".sl4" && ext != ".cvl") {
        host_.Message("You must select a Solution or CVL file.\nPlease select the file again.", kTopicLoad);
        continue;
      }
      ok = LoadSl4File(chosen, 0);
    }
    // For a load, ok means that the first job was started, so the folder is remembered even if a
    // later job fails.
    if (ok) LastSolutionFolder = Folder(chosen);
    return;
  }
}

// Works in two stages: up to the time stamp comparison a refusal leaves the earlier run's work
// files alone, and from there on they are deleted and replaced. A true result says only that the
// first job is running; the host hears of success later through LoadEnded.
bool TAnLoader::LoadSl4File(const std::string& name, std::int32_t subtotal) {
  n_.SolutionKind = LowerAscii(ExtNoDot(name));
  const bool cvl = n_.SolutionKind == "cvl";
  host_.ShowWait(std::string("Please wait - Finding information from ") +
                 (cvl ? "CVL file" : "Solution and SLC files"));
  n_.DirectRead = (n_.SolutionKind == "sl4" || cvl) && n_.ReadHaDirectly && IsXXWTha(name);
  n_.SubtotalNumber = subtotal >= 1 ? subtotal : 0;
  // Records of the solution now loaded have to be saved before anything of it is replaced, so a
  // failure here stops the load.
  if (n_.SolutionsLoaded >= 1 && !host_.SaveRecords()) {
    host_.Message("Internal error saving records of calculations and/or statements.", 0);
    return LoadFails("Error saving records of calculations and/or statements");
  }
  if (const InputCheck in = CheckInputFile(name); in.state != InputState::Readable) {
    // In batch mode LoadFails reports the same failure, so the box is left out to avoid telling it
    // twice.
    if (!BatchMode)
      host_.Message("File \n     " + name + "\n" + InputFailureText(in) + ".", kTopicLoad);
    return LoadFails("SL4 file " + InputFailureText(in) + ": " + name);
  }
  const std::string folder = Folder(name);
  if (CmdSlcGiven) {
    // The name is resolved against the solution's folder and stored back, so that
    // SetSliSolSlcNames and the later steps use the same path that is checked here.
    CmdSlcFile = ResolvePathIn(folder, CmdSlcFile);
    if (const InputCheck in = CheckInputFile(CmdSlcFile); in.state != InputState::Readable) {
      host_.Message("The specified SLC file \n     " + CmdSlcFile + "\n" + InputFailureText(in) + ".",
                    kTopicLoad);
      return LoadFails("SLC file " + InputFailureText(in));
    }
  }
  if (n_.CmdSolGiven) {
    CmdSolFile = ResolvePathIn(folder, CmdSolFile);
    if (const InputCheck in = CheckInputFile(CmdSolFile); in.state != InputState::Readable) {
      host_.Message("The specified SOL file \n     " + CmdSolFile + "\n" + InputFailureText(in) + ".",
                    kTopicLoad);
      return LoadFails("SOL file " + InputFailureText(in));
    }
  }
  std::string coeffFile;
  if (CmdSlcGiven) {
    coeffFile = CmdSlcFile;
  } else if (!cvl) {
    // Companions match without regard to case but keep their spelling.
    std::vector<std::string> found;
    std::string folderNamedSo;  // a folder where a companion was looked for
    const std::string stem = LowerAscii(fs::path(name).stem().string());
    // The order matters: found[0] is the SLC file if there is one, then UDC, then AVC, and a batch
    // run takes that first one. The break below allows at most one file for each extension.
    for (const char* e : {"slc", "udc", "avc"}) {
      std::error_code ec;
      for (const auto& de : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string fn = de.path().filename().string();
        if (LowerAscii(fn) != stem + "." + e) continue;
        if (de.is_regular_file(ec)) {
          found.push_back(de.path().string());
          break;
        }
        // Remembered only for the message, so that a folder bearing the companion's name is not
        // reported simply as a missing file.
        if (folderNamedSo.empty() && de.is_directory(ec)) folderNamedSo = de.path().string();
      }
    }
    if (found.empty()) {
      host_.Message("Is no corresponding SLC, UDC or ACV file - no change made" +
                        (folderNamedSo.empty() ? std::string() : "\n" + folderNamedSo + " is a folder, not a file."),
                    kTopicNoCompanion);
      return LoadFails("");
    }
    if (found.size() == 1) {
      coeffFile = found[0];
    } else {
      std::string chosen, names;
      for (const auto& c : found) names += (names.empty() ? "" : ";") + fs::path(c).filename().string();
      if (BatchMode) {
        chosen = found[0];  // a batch run takes the first and goes on
      } else if (!host_.OpenFileDialog(found[0], Folder(found[0]),
                                       "Associated Coeff Values Files (SLC/UDC/AVC)|" + names,
                                       "Please Select Associated Coefficient Values File", kTopicLoad, chosen)) {
        host_.Message("No associated file (SLC/UDC/AVC) selected - no change made.", kTopicNoCompanion);
        return LoadFails("");
      }
      // The dialog may spell the path differently, so the choice is matched by key and the
      // spelling found on disk is kept. A file outside the list leaves coeffFile empty and the
      // load is refused.
      for (const auto& c : found)
        if (SamePathKey(c) == SamePathKey(chosen)) coeffFile = c;
      if (coeffFile.empty()) {
        const std::string cand[3] = {WithExt(name, ".slc"), WithExt(name, ".udc"), WithExt(name, ".avc")};
        host_.Message("OpenDialog1.FileName is:\n" + SamePathKey(chosen) + "\nSLCFileTemp is:\n" +
                          SamePathKey(cand[0]) + "\nUDCFileTemp is:\n" + SamePathKey(cand[1]) +
                          "\nAVCFileTemp is:\n" + SamePathKey(cand[2]) +
                          "\nThese after applying GetShortFileName and ANSILowerCase.",
                      0);
        host_.Message("You must select one of the " + std::to_string(found.size()) +
                          " files shown in the file dialog - no change made.",
                      kTopicNoCompanion);
        return LoadFails("");
      }
    }
  }
  // The kind of the coefficient file in capitals, such as SLC, used in the messages below and as
  // the extension passed to SetSliSolSlcNames.
  const std::string E = UpperAscii(cvl && !CmdSlcGiven ? "cvl" : ExtNoDot(coeffFile));
  // Equal stamps show that the solution and its companion came from the same run; values from
  // another run would not fit it. A CVL file has no companion to compare, and an SLC file named by
  // the user is taken without this test.
  if (!CmdSlcGiven && !cvl) {
    std::string err, s1, s2;
    bool f1 = false, f2 = false;
    if (!GetTimeDateStamp("binary", name, "XXTD", err, s1, f1)) {
      host_.Message("Sorry, there was an error reading the time and date from the Solution file.\n"
                    "Please load another file.\nMessage is:\n" + err, kTopicLoad);
      return LoadFails("");
    }
    if (!GetTimeDateStamp("header", coeffFile, "XXTD", err, s2, f2)) {
      host_.Message("Sorry, there was an error reading the time and date from the SLC file.\n"
                    "Please load another file.\nMessage is:\n" + err, kTopicLoad);
      return LoadFails("");
    }
    if (!f1 || !f2) {
      host_.Message("Solution file or " + E + " file does not have KALDREX time/date stamp - no change made",
                    kTopicLoad);
      return LoadFails("");
    }
    if (s1 != s2) {
      host_.Message("Solution file and " + E + " file were not created at the same time - no change made",
                    kTopicLoad);
      return LoadFails("");
    }
  }
  f_.SolutionFile = name;
  // The previous run's names stay until its files are deleted below.
  SetSliSolSlcNames("." + E);
  if (!coeffFile.empty()) f_.CoeffValuesFile = coeffFile;
  if (!cvl) {
    if (!n_.CmdSolGiven) RemoveWork(f_.SolFile, TempFolder, BaseName);
    RemoveWork(f_.SliFile, TempFolder, BaseName);
  }
  // Must come before SetTempFileNames, which clears OrigVldFile and resets VldFile, the names
  // needed to find what a linearised run left behind.
  DeleteTempFiles();
  SetTempFileNames();
  {
    std::error_code ec;
    host_.LoadStarted(CombinePath(fs::absolute(name, ec).parent_path().string(), BaseName));
  }
  n_.StSing = TStSingInfo{};
  LoadFinished = false;
  if (n_.DirectRead) {
    host_.ShowWait(std::string("Please wait - Extracting VLD, Command file from ") +
                   (cvl ? "CVL file" : "Solution file"));
    std::string err;
    bool cmd = false, sti = false, vld = false;
    // Direct reading extracts the files within this process instead of through the three sorvel
    // jobs, so the chain can begin at pemrick1.
    if (!ExtractVLDCommandEtcFilesFromSL4CVLFile(name, f_.VldFile, f_.StiFile, err, cmd, sti, vld,
                                                 f_.CmfFile)) {
      host_.Message("Sorry, there was an error extracting VLD file etc.\nPlease load another file.\n"
                    "Message is:\n" + err, kTopicLoad);
      NoFilesLoaded();
      return LoadFails("");
    }
    // No sorvel job ran, so there are no reports to name.
    n_.RestoreModelFileNames("", "", "");
    std::string why;
    if (!StartDosJob("pemrick1", why)) {
      host_.Message("Sorry, there was an error starting VELDO to run.\n" + why + "\nPlease load another file.",
                    kTopicLoad);
      NoFilesLoaded();
      return LoadFails("");
    }
  } else if (std::string why; !StartDosJob("sorvel1", why)) {
    host_.Message("Sorry, there was an error starting SORVEL to run.\n" + why + "\nPlease load another file.",
                  kTopicLoad);
    NoFilesLoaded();
    return LoadFails("");
  }
  if (!coeffFile.empty()) f_.CoeffValuesFile = coeffFile;
  host_.UpdateFormLabels();
  return true;
}

// Finds the program, writes its input file, clears old outputs and launches it, then returns
// without waiting; DosJobTimerTimer notices the end. On failure it sets why, clears JobName and
// shows nothing. TimerOn is set only after a good launch.
KX_DOOR_FUNCTION("a started job's standard error, in a file of its own made through the creation door")
bool TAnLoader::StartDosJob(const std::string& job, std::string& why) {
  DosJob.JobName = job;
  // A job that does not start said nothing; the last one's words are not its.
  DosJob.Said.clear();
  const std::string prog = JobProgram(job);
  DosJob.ProgramPath = FindProgramInFolder(ProgramFolder, prog);
  if (DosJob.ProgramPath.empty() && !PackageFolder.empty())
    DosJob.ProgramPath = FindProgramInFolder(PackageFolder, prog);
  // Silent: the caller tells the failure once, with why.
  auto fail = [&](const std::string& reason) {
    why = reason;
    DosJob.JobName.clear();
    return false;
  };
  if (DosJob.ProgramPath.empty())
    return fail("Rel 7.0 Program " + CombinePath(ProgramFolder, prog) + " is required in Home directory");
  const std::string prefix = JobPrefix(job);
  const std::string sti = CombinePath(TempFolder, prefix + BaseName + ".sti");
  DosJob.LogFile = CombinePath(TempFolder, prefix + BaseName + ".log");
  // Without this, JobFailed could show the log of an earlier job as if it belonged to this one.
  RemoveWork(DosJob.LogFile, TempFolder, BaseName);
  DeleteStaleJobLogs(TempFolder);
  {
    TextFile tf;
    std::string err;
    if (!TxtCreate(tf, sti, err)) return fail(err);
    bool ok = true;
    // WriteLine stands before ok, so the remaining lines are still tried after a failure while ok
    // stays false.
    for (const auto& l : JobLines(job)) ok = tf.WriteLine(l) && ok;
    std::string cerr;
    // Closing can fail too, for instance when buffered text no longer fits on the disk, so a close
    // error counts as a failed write.
    if (!TxtClose(tf, cerr) || !ok) return fail(cerr.empty() ? "Cannot write file " + sti : cerr);
  }
  for (const auto& o : JobOutputs(job)) RemoveWork(o, TempFolder, BaseName);
  int code = 0;
  DosJob.ProcessInfo = {};
  // The program's standard error goes to a file of its own, so that a
  // failure's box can show what the program said.
  DosJob.ErrorFile = CombinePath(TempFolder, prefix + BaseName + ".err");
  // Closes this process's copy of the descriptor on each way out, including a failed launch. A
  // negative value means there was no file to close.
  struct ErrorFd {
    int fd;
    ~ErrorFd() {
      if (fd >= 0) ::close(fd);
    }
  } errorFd{CreateFile(DosJob.ErrorFile, O_WRONLY | O_TRUNC)};
  SpawnOptions options;
  options.folder = TempFolder;
  // A group of its own lets AbortJob end the program together with whatever it started, without
  // touching this process.
  options.ownGroup = true;
  options.stderrFd = errorFd.fd;
  if (!SpawnChild(ChildKind::Computation, DosJob.ProgramPath,
                  {DosJob.ProgramPath, "-sti", sti, "-los", DosJob.LogFile}, options, DosJob.ProcessInfo,
                  code)) {
    DosJob.ProcessInfo = {};
    return fail("Could not launch windows " + UpperAscii(job) + " job !\nProgram could not be started: " +
                DosJob.ProgramPath + " (" + StartFailedWhy(DosJob.ProgramPath, code) + ")");
  }
  host_.ShowWait(JobWaitText(job));
  TimerOn = true;
  return true;
}
KX_DOOR_END

void TAnLoader::JobFailed(const std::string& failure, bool look, int topic) {
  // In batch mode everything goes into one fatal text and the function returns before the
  // clean-up. Otherwise it shows the failure, picks the log, deletes the extracted files, empties
  // the tables and then shows the log's lines.
  host_.HideWait();
  // The box says what the program itself said, in this window's line ends.
  std::string text = failure;
  if (!DosJob.Said.empty()) {
    std::string said = DosJob.Said;
    // Drops the carriage return of each pair, so "a\r\nb" becomes "a\nb". The search goes on from
    // the same place because the text has moved up by one; a carriage return standing alone is
    // kept.
    for (std::size_t at = said.find("\r\n"); at != std::string::npos; at = said.find("\r\n", at))
      said.erase(at, 1);
    text += "\n" + said;
  }
  if (BatchMode) {
    host_.FatalError(text);
    return;
  }
  host_.Message(text, topic);
  // The job's own log comes first, then zkxx1.log, the first of the numbered names. StartDosJob
  // deletes both before a launch, so neither should be left from an earlier job.
  std::string log;
  if (Exists(DosJob.LogFile))
    log = DosJob.LogFile;
  else if (Exists(CombinePath(TempFolder, "zkxx1.log")))
    log = CombinePath(TempFolder, "zkxx1.log");
  RemoveWork(f_.CmfFile, TempFolder, BaseName);
  RemoveWork(f_.StiFile, TempFolder, BaseName);
  RemoveWork(f_.VldFile, TempFolder, BaseName);
  NoFilesLoaded();
  if (!log.empty()) {
    std::vector<std::string> lines;
    TextFile tf;
    std::string err, line;
    if (TxtOpen(tf, log, err)) {
      while (!tf.Eof() && tf.ReadLine(line)) lines.push_back(line);
      TxtClose(tf, err);
    }
    host_.ShowLog(lines);
    host_.Message(look ? "Look at the LOG file (shown on the Dravik form) to check this."
                       : "Look at the LOG file (shown on the Dravik form) to see the error.",
                  look ? kTopicLoad : kTopicLog);
  } else {
    host_.Message("Unfortunately a LOG file is not available", kTopicLog);
  }
  DosJob.JobName.clear();
}

// For a chain that ran to its end but whose name tables could not be read. No log is shown, since
// the programs themselves did not fail; the host is told that the load ended without success.
void TAnLoader::ReadFailed() {
  host_.HideWait();
  RemoveWork(f_.CmfFile, TempFolder, BaseName);
  RemoveWork(f_.StiFile, TempFolder, BaseName);
  RemoveWork(f_.VldFile, TempFolder, BaseName);
  NoFilesLoaded();
  host_.LoadEnded(false);
}

void TAnLoader::EndOfChain() {
  // Only the name is cleared; the log's path stays in DosJob, so JobFailed below can still show
  // it.
  DosJob.JobName.clear();
  const bool cvl = n_.SolutionKind == "cvl";
  // What must exist depends on the way taken: a CVL file needs just the MNC file, direct reading
  // also the coefficient values, and the full chain the SOL and SLI files from brunix1 as well.
  std::vector<std::string> need;
  if (cvl)
    need = {f_.MncFile};
  else if (n_.DirectRead)
    need = {f_.CoeffValuesFile, f_.MncFile};
  else
    need = {f_.SolFile, f_.SliFile, f_.CoeffValuesFile, f_.MncFile};
  for (const auto& p : need)
    if (!Exists(p)) {
      JobFailed("Job to convert Solution file to SOL,SLI files failed.", false, kTopicLoad);
      return;
    }
  if (!host_.ReadNameTables(n_)) {
    if (BatchMode) {
      host_.FatalError(n_.ErrorText);
      return;
    }
    for (const auto& m : NameTableErrorMessages(n_.ErrorKind, n_.ErrorText)) host_.Message(m, kTopicLoad);
    ReadFailed();
    return;
  }
  // SolutionKind describes a load under way and is cleared once it is done, so the kind is kept
  // here first.
  LoadedKind = n_.SolutionKind;
  n_.SolutionKind.clear();
  // Set before LoadEnded, so that the host already finds the load finished when it is told.
  LoadFinished = true;
  host_.HideWait();
  host_.LoadEnded(true);
}

void TAnLoader::AbortJob() {
  if (DosJob.ProcessInfo.handle != 0) {
    // The converter and whatever it started end together, as a stopped run does.
    constexpr int kGraceMs = 1000;
    EndChildGroup(DosJob.ProcessInfo.handle, kGraceMs);
    ReleaseChild(DosJob.ProcessInfo.handle);
  }
  RemoveWork(DosJob.ErrorFile, TempFolder, BaseName);
  // Resetting the whole record also zeroes the handle, so it cannot be released a second time.
  // With TimerOn off as well, the next tick does not carry the chain on.
  DosJob = TDosJob{};
  TimerOn = false;
}

// Takes the chain one step further per finished job. While a child is running, or no job is under
// way, a tick changes nothing.
void TAnLoader::DosJobTimerTimer() {
  if (!TimerOn) return;
  if (DosJob.ProcessInfo.handle != 0 && !ChildHasEnded(DosJob.ProcessInfo.handle)) return;
  // The handle is released once and then zeroed. TimerOn goes off before the next step, since
  // StartDosJob turns it on again if another job follows.
  if (DosJob.ProcessInfo.handle != 0) ReleaseChild(DosJob.ProcessInfo.handle);
  DosJob.ProcessInfo = {};
  TimerOn = false;
  // Must be read before the error file is deleted; JobFailed adds these words to its message.
  DosJob.Said = SaidText(ReadProgramSaid(DosJob.ProgramPath, DosJob.ErrorFile));
  RemoveWork(DosJob.ErrorFile, TempFolder, BaseName);
  // A copy, because starting the next job overwrites DosJob.JobName.
  const std::string job = DosJob.JobName;
  const bool sl4 = n_.SolutionKind == "sl4";
  // Only an sl4 file that is not read directly still needs its SOL and SLI files made by brunix1;
  // in the other cases the chain is complete.
  auto afterModelCheck = [&] {
    if (sl4 && !n_.DirectRead) {
      if (std::string why; !StartDosJob("brunix1", why))
        JobFailed("Error starting BRUNIX1 job !\n" + why, false, kTopicLog);
    } else {
      EndOfChain();
    }
  };
  auto next = [&](const std::string& j) {
    if (std::string why; !StartDosJob(j, why))
      JobFailed("Error starting " + UpperAscii(j) + " job !\n" + why, false, kTopicLog);
  };
  const std::string t1 = ReportFile("t1"), t2 = ReportFile("t2"), t3 = ReportFile("t3");
  if (job == "sorvel1") {
    // The file's presence is proof enough here, as StartDosJob deleted any old one before the
    // launch.
    if (Exists(f_.VldFile))
      next("sorvel2");
    else
      JobFailed("Unable to extract the VLD file from the Solution file.\n"
                "Hence you cannot use this Solution file with Dravik",
                true, kTopicLoad);
  } else if (job == "sorvel2") {
    if (!Exists(f_.CmfFile)) {
      JobFailed("Job to extract Command file from Solution file failed.", false, kTopicLoad);
    } else if (sl4) {
      next("sorvel3");
    } else {
      // A CVL file skips sorvel3, so the names are restored here from the reports instead of after
      // that job.
      n_.RestoreModelFileNames(t1, t2, t3);
      next("pemrick1");
    }
  } else if (job == "sorvel3") {
    // This job is judged by the status in its report, not by whether the STI file exists.
    if (ReportStatusOk(t3)) {
      n_.RestoreModelFileNames(t1, t2, t3);
      next("pemrick1");
    } else {
      JobFailed("Job to extract VELDO STI file from Solution file failed.", false, kTopicLoad);
    }
  } else if (job == "pemrick1") {
    if (!ReportStatusOk(ReportFile("c1"))) {
      JobFailed("VELDO check job failed.", false, kTopicLoad);
      return;
    }
    // The host is asked about the linearised file only when the report counts at least one levels
    // equation; with 0 the question is skipped.
    if (ReadLevelsEquationCount(ReportFile("c1")) > 0 && host_.LoadLinVldOption())
      next("pemrick2");
    else
      afterModelCheck();
  } else if (job == "pemrick2") {
    if (!ReportStatusOk(ReportFile("c1-lin"))) {
      JobFailed("VELDO check job on linearised VLD file failed.", false, kTopicLoad);
      return;
    }
    // The original name is saved before VldFile is overwritten. From here on EndOfChain looks for
    // the MNC file of the linearised model, and DeleteTempFiles can still find both VLD files.
    f_.OrigVldFile = f_.VldFile;
    f_.MncFile = WithExt(f_.LinVldFile, ".mnc");
    f_.VldFile = f_.LinVldFile;
    afterModelCheck();
  } else if (job == "brunix1") {
    // The result is not judged here; EndOfChain checks that the needed files exist. A job without
    // a branch, such as subtotals, ends with its handle released and its words kept in Said.
    EndOfChain();
  }
}

}  // namespace kx
