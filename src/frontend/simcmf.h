// The main model's command file of a simulation (<work>/<simulation>.cmf):
// the version's data files, the description, the solution method, the
// closure and the shocks, with rate and target shocks turned into computed
// shock files and file shocks given their path in the version folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kx {

class TextFile;
struct TMainState;
struct THeadRec;

// What the Solve, Closure and Shocks pages hold of the experiment.
struct TExperimentText {
  std::string Description;  // the experiment description box
  std::vector<std::string> ClosureLines;
  std::vector<std::string> ShockLines;
};

// The main window fills the experiment from its pages; tests set their own.
using ExperimentTextFn = std::function<TExperimentText(const TMainState& s)>;
ExperimentTextFn& ExperimentTextSource();
TExperimentText CurrentExperimentText(const TMainState& s);

// Leading and trailing blanks removed, every "!" and ";" deleted: either
// would end the description statement early.
std::string CleanDescription(const std::string& text);

void WriteCoreStatements(const TMainState& s, const TExperimentText& e, TextFile& f,
                         bool withFiles, char mode);

// Mode ' ' a simulation, 'p' sensitivity to parameters, 's' to shocks. Shows
// its own error boxes and gives false on failure.
bool CreateCMF(TMainState& s, const TExperimentText& e, const std::string& fileName, char mode);
bool CreateCMF(TMainState& s, const std::string& fileName, char mode);

// The shock files that the rate and target shocks of the lines are computed
// from, as named there (lower case, no blanks); a line whose file cannot be
// made out names none.
std::vector<std::string> RateShockSources(const std::vector<std::string>& shockLines);

}  // namespace kx
