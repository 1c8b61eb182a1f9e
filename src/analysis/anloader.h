// Loading a solution or coefficient-values file into the analysis window:
// companion and stamp checks, the temporary files, and the chain of console
// jobs (text extraction, model check, conversion) polled once a second.
// Headless: the window supplies the boxes, the dialog and the wait text.
#pragma once

#include "analysis/annames.h"
#include "platform/process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TAnLoadHost {
 public:
  virtual ~TAnLoadHost() = default;
  virtual void ShowWait(const std::string& /*text*/) {}
  virtual void HideWait() {}
  // An information or error box with its help topic.
  virtual void Message(const std::string& /*text*/, int /*helpTopic*/) {}
  virtual bool SaveRecords() { return true; }
  // The option "load the linearised model text when the model has levels
  // equations", read when the first model check ends.
  virtual bool LoadLinVldOption() const { return true; }
  // The checks passed and the load is under way: the window takes its
  // loading state; the viewer proposes the results of this load under the
  // name given (the solution's folder and the run's base name).
  virtual void LoadStarted(const std::string& /*resultsFileName*/) {}
  // The names of the loaded files changed.
  virtual void UpdateFormLabels() {}
  // The load failed after it had started: no files are loaded.
  virtual void NoFilesLoaded() {}
  // The load ended without loading (refused, or failed): its wait text
  // goes, and with no solution loaded the window asks for one again.
  virtual void LoadRefused() {}
  // An open-file dialog proposing the file (none: "") in the folder, with a
  // filter "Description|pattern;pattern", its title and help topic; false
  // when cancelled. Chooses the solution and, of several, the companion.
  virtual bool OpenFileDialog(const std::string& /*file*/, const std::string& /*folder*/,
                              const std::string& /*filter*/, const std::string& /*title*/,
                              int /*helpTopic*/, std::string& /*chosen*/) {
    return false;
  }
  // A subtotal's solution file chosen (the subtotal dialog's business).
  virtual bool SelectSubtotal(const std::string& /*file*/) { return false; }
  // The expression memo replaced by a job's log.
  virtual void ShowLog(const std::vector<std::string>& /*lines*/) {}
  // Batch mode: ends the program with exit code 1.
  virtual void FatalError(const std::string& /*text*/) {}
  // Reads the name tables at the end of the chain; a window runs it off its
  // own thread while the wait text shows.
  virtual bool ReadNameTables(TAnNameTables& names) { return names.ReadSolSliSlcMinInfo(); }
  // After the chain: the outcome of reading the name tables.
  virtual void LoadEnded(bool /*ok*/) {}
};

struct TDosJob {
  std::string JobName;
  std::string LogFile;
  std::string ProgramPath;
  // Takes the program's standard error while it runs.
  std::string ErrorFile;
  // What the job that ended last said there, as a box shows it.
  std::string Said;
  ChildProcess ProcessInfo;
};

class TAnLoader {
 public:
  TAnLoader(TAnNameTables& names, TAnLoadHost& host);

  // Where the package programs are looked for: ProgramFolder, then PackageFolder.
  std::string ProgramFolder;
  std::string PackageFolder;
  std::string TempFolder;
  std::string BaseName = "an1";
  std::string ExtractorExe = "sorvela";
  std::string ModelCheckExe = "pemrickwa";
  std::string ConverterExe = "brunixa";
  bool BatchMode = false;
  bool CmdSlcGiven = false;
  std::string CmdSlcFile;
  std::string CmdSolFile;
  std::string LoadedKind;
  TDosJob DosJob;
  // The stored input of the "subtotals" job (the subtotal choice writes it).
  std::vector<std::string> SubtotalJobLines;
  bool TimerOn = false;
  bool LoadFinished = false;

  std::string LastSolutionFolder;
  // The open dialog until a file is accepted or the dialog is cancelled.
  void ChooseSL4OrCVLFile(bool subtotal);
  bool LoadSl4File(const std::string& name, std::int32_t subtotal);
  // False with why (the program, or the file, and the reason) when the job
  // did not start; the caller tells it.
  bool StartDosJob(const std::string& job, std::string& why);
  // One tick of the poll.
  void DosJobTimerTimer();
  // Ends a running job and forgets the chain (the window is closing).
  void AbortJob();
  void DeleteTempFiles();
  void SetTempFileNames();
  void SetSliSolSlcNames(const std::string& ext);

  // Job tables.
  std::string ReportFile(const std::string& prefix) const;
  std::vector<std::string> JobLines(const std::string& job) const;
  std::vector<std::string> JobOutputs(const std::string& job) const;
  std::string JobWaitText(const std::string& job) const;
  std::string JobPrefix(const std::string& job) const;
  std::string JobProgram(const std::string& job) const;

 private:
  bool LoadFails(const std::string& batchText);
  void JobFailed(const std::string& text, bool look, int topic);
  void ReadFailed();
  void EndOfChain();
  void NoFilesLoaded();

  TAnNameTables& n_;
  TAnLoadHost& host_;
  TAnLoadFiles& f_;
};

// The boxes shown when reading the name tables failed, in order.
std::vector<std::string> NameTableErrorMessages(const std::string& kind, const std::string& text);
std::int32_t ReadLevelsEquationCount(const std::string& report);
// zkxx1.log .. zkxxx.log in the folder.
void DeleteStaleJobLogs(const std::string& folder);
std::string StaleJobLogName(std::int32_t n);

}  // namespace kx
