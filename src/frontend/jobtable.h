// The job table of a simulation run (the console programs Morlane.bat runs,
// in their fixed order), the switches that turn each job on, and the job
// command and stored-input files written into the work folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

class TextFile;
struct TMainState;

struct TJobRec {
  std::int32_t Module = 0;  // version module 1..8; 0 a fixed program of the program folder
  bool Run = false;
  bool Done = false;
  std::string Name;         // at most 8 characters
  std::string Description;  // at most 50
  std::string Program;      // at most 8, no extension
  std::string ProgramDir;   // at most 255
  std::int32_t OutputsInWork = 0;  // 0 version folder, 1 work folder
  std::string LogFile;      // at most 12
  std::string CmdFile;      // at most 12
  std::string Output1;      // at most 12; empty for none
  std::string Output2;      // at most 12; empty for none
};

constexpr int kMaxJobs = 20;
// Numbered from 1, like the batch labels; entry 0 is unused.
using TJobTable = std::array<TJobRec, kMaxJobs + 1>;

// The ten standard tax-rate shock files: logical-name prefix and file stem.
struct TStdShockFile {
  const char* Logical;
  const char* Stem;
};
extern const std::array<TStdShockFile, 10> StdShockFiles;

// What a job needs of the module table (CurrentModules) for module k;
// empty/false for 0.
struct TJobModule {
  std::string ModelName;
  bool Runs = false;
  bool UsesPoldex = false;
  std::string Folder;
  std::string ProgramFile;
};
TJobModule JobModule(const TMainState& s, int k);

// The auto-solve flag of the new-version command: read and cleared by the
// job writer. Set by the host that keeps the flag; tests set their own.
struct TJobHooks {
  std::function<bool(TMainState& s)> TakeAutoSolve;
};
TJobHooks& JobHooks();

void AddPlainJob(TMainState& s, bool run, const std::string& name, const std::string& program,
                 const std::string& output2, const std::string& output1, int outputsInWork,
                 const std::string& description, const std::string& programDir);
void AddModuleJob(TMainState& s, int k, bool wanted, const std::string& name,
                  const std::string& output2, const std::string& output1, int outputsInWork,
                  const std::string& description);

// The switches of one run, in their order.
struct TJobSwitches {
  bool ConvBase = false, ConvPrm = false, AlterPar = false, BaseViews = false, Shocks = false,
       GEElast = false, PElast = false;
  // Only the jobs up to Shocks run, and no results are saved: the run's rate
  // shocks need the standard shock files that its Shocks job makes.
  bool PrepareOnly = false;
};
void BuildJobTable(TMainState& s, const TJobSwitches& sw);

void WriteFileStatement(TextFile& f, const std::string& logical, const std::string& folder,
                        const std::string& name);
void WriteAuxFilesStatement(const TMainState& s, TextFile& f, int k);

bool ReadDataVintage(const std::string& path, int& vintage, std::string& msg);
bool CheckDataVintages(const std::string& sets, const std::string& basedata, bool& convert,
                       std::string& msg);

// Decides the switches, builds the table, writes the job files and
// Morlane.bat. On failure shows "Error: <message>" and gives false.
// ratesFrom names the version's shock files that the main job's rate shocks
// are computed from: when the Shocks job makes one of them in this run, the
// batch holds only the jobs up to Shocks and s.PreparingRun is set.
bool WriteJobFiles(TMainState& s, const std::vector<std::string>& ratesFrom = {});
// True when name (any letter case) is one of the ten standard shock files.
bool IsStdShockFile(const std::string& name);

}  // namespace kx
