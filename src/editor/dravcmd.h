// Dravik's command line and what the editor asks of the analysis window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TOwnFiles;

// The eight strings the main block fills and hands to the analysis window.
struct TDravikCmdLine {
  std::array<std::string, 3> Positional;  // positional arguments 1 to 3
  std::string Text, SaveHar, Eval, SaveAs, NDec;
  // "-ndec" stood as a switch, with a value or none.
  bool NDecGiven = false;
  bool operator==(const TDravikCmdLine&) const = default;
  // Both "-text" and "-savehar", or both "-eval" and "-saveas": a run that
  // needs no display and reports on standard error.
  bool IsBatch() const {
    return (!Text.empty() && !SaveHar.empty()) || (!Eval.empty() && !SaveAs.empty());
  }
};

// args without the program name. Switches compare exactly; a switch's value
// is consumed; other arguments at positions 1 to 3 are positional.
TDravikCmdLine ParseDravikCmdLine(const std::vector<std::string>& args);

// The operations of the analysis window that the editor calls. The analysis
// window implements it; the editor holds it without owning it.
class TAnalyseLink {
 public:
  virtual ~TAnalyseLink() = default;
  virtual void SetCommandLine(const TDravikCmdLine& cmd) = 0;
  // cancel set: the user wants the program kept open.
  virtual void CloseDown(bool& cancel) = 0;
  virtual std::string LoadedSolutionName() const = 0;
  virtual std::string QuilletIniName() const = 0;
  // The session's settings, work files and the files it has read (its
  // solution, coefficient values): no save of the editor's takes them.
  virtual TOwnFiles OwnFiles() const = 0;
  virtual bool ToggleGroupActive() const = 0;
  virtual bool HasPostSimValues() const = 0;
  virtual void LoadStatementFromQuillet(const std::vector<std::string>& lines, int32_t stmtStartLine,
                                        int32_t stmtEndLine, int32_t stmtStartCol,
                                        int32_t stmtEndCol, int32_t selStartLine,
                                        int32_t selEndLine, int32_t selStartCol, int32_t selEndCol,
                                        const std::string& statementInfo, bool postSim,
                                        bool evaluate, bool toggleGroup,
                                        const std::string& command) = 0;
  virtual void EvaluateCoeffVar(const std::string& name, bool postSim, bool intoMemo) = 0;
  virtual void EvaluateLevelsResults(const std::string& linearName, const std::string& levelsName,
                                     bool toggleFirst) = 0;
  virtual void ShowComplementarityInfo(const std::string& name) = 0;
  virtual bool LinEqToAnalyse(const std::string& equation, std::string& err) = 0;
  virtual void EndToggleGroup() = 0;
  virtual void CancelToggleGroup() = 0;
  virtual void BringOrvanetoFront1Click() = 0;
  // A file dropped on the editor: the viewer comes forward and opens it.
  virtual void OpenDroppedFile(const std::string& name) = 0;
  // Shows the window when hidden, restores it when minimised, raises it.
  virtual void BringToFront() = 0;
};

}  // namespace kx
