// The job and batch files of a sensitivity analysis: for each quadrature point
// the preparation of the perturbed parameter files (parameter mode), the
// point's command file, the solve-and-accumulate batch with its stored inputs
// and the counter, weight and end files, and the start of the batch.
#pragma once

#include <string>
#include <vector>

#include "sensitivity/ssastart.h"

namespace kx {

struct TMainState;

// What every job of one analysis is written from.
struct TSSAJobArgs {
  char Mode = 's';               // 's' shocks vary, 'p' parameters vary
  std::string OriginalSolution;  // WorkDir/<simulation>.sl4
  std::string MapFile;           // ModelDir/<model>.map
  std::string SimProgram;
  std::string HomeDir, WorkDir;
  std::string CommandInterpreter;
};
TSSAJobArgs MakeSSAJobArgs(TMainState& st, TSSAHost& host, char mode);

// The results of an analysis in the work folder that the last point's batch
// deletes before it makes them again.
inline constexpr const char* kSSAResultNames[] = {"ssameans.sl4", "ssa-sd.sl4", "ssameans.sol", "ssa-sd.sol"};
// Those files by path, and the original solution's ".sol", which that batch
// deletes and makes again too.
std::vector<std::string> SSAResultFiles(const TSSAJobArgs& a);

// Writes every file of the job that point SSAPoint, step SSAStep needs and
// starts it. False when a file could not be written (ErrorText extended) or
// the batch could not be started.
bool StartSSAJob(TMainState& st, TSSAHost& host, const TSSAJobArgs& a);

// The job in hand is a solve (ssasim1.bat) rather than a preparation step.
bool SSAJobIsSolve(char mode, int step, int fileCount);

// Line j of varyfnam.lis: kind letter, logical name, and the rest of the line
// as the path. False when the file has fewer lines.
bool ReadVaryFileLine(const std::string& workDir, int j, char& kind, std::string& logical,
                      std::string& path, std::string& err);
// Each line of listFile once, in the order of first appearance, into
// targetFile; count is their number.
bool WriteDistinctLines(const std::string& listFile, const std::string& targetFile, int& count,
                        std::string& err);
int CountFileReads(const TReadsTable& reads, const std::string& logical);
bool WriteVaryHeaders(const std::string& workDir, const std::string& logical, std::string& err);

bool WriteParBatch(TMainState& st, const TSSAJobArgs& a, const std::string& logical,
                   const std::string& path, int fileReads);
bool WriteSimCmf(TMainState& st, const TSSAJobArgs& a);
bool WriteSimBatch(TMainState& st, const TSSAJobArgs& a);
bool LaunchSSABatch(TMainState& st, TSSAHost& host, const TSSAJobArgs& a);

// Headers go into echo lines: only letters, digits, "@", "_" and blanks.
bool SSAHeaderOk(const std::string& header);

}  // namespace kx
