// The statements the analysis window writes into its memo when the editor
// hands a statement, a name or a command over. Pure text builders; the
// window sets the engine's state and starts the parse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// A statement copied from the editor's lines (1-based lines and columns),
// with the selection as 1-based positions in the memo text (two characters
// per line break).
struct TCopiedStatement {
  std::vector<std::string> Memo;
  std::int32_t SelStartPos = 0;
  std::int32_t SelEndPos = 0;
};
TCopiedStatement CopyStatementFromEditor(const std::vector<std::string>& lines,
                                         std::int32_t stStartLine, std::int32_t stEndLine,
                                         std::int32_t stStartCol, std::int32_t stEndCol,
                                         std::int32_t selStartLine, std::int32_t selEndLine,
                                         std::int32_t selStartCol, std::int32_t selEndCol);

// What a hand-over command asks for ("Uf" + kind, "E name", "Es name",
// "Ff", "Fls", "e name", ...). The decomposition dialog's choices for "E"
// commands are the caller's.
struct TQuilletCommand {
  bool InternalError = false;  // too short, or an unexpected character
  bool ShowUpdValues = false;
  char UpdTogglePos = ' ';
  char UpdKind = ' ';
  bool DecomposingEq = false;
  bool DecomposeSelection = false;
  bool NeedsDecDialog = false;  // "E"/"e": ask part, intelligence, toggle place
  std::string EquationName;
  char DecPart = ' ';
  bool DecIntelligent = false;
  bool DecToggleFirst = false;
};
TQuilletCommand ParseQuilletCommand(const std::string& command);
// E_xyz (Dec:RiF)
std::string DecompositionLongName(const std::string& eq, char part, bool intelligent,
                                  bool toggleFirst);

// One "(All,i<k>,<set>)" per argument, a new line " " once a line passes 40
// characters.
void WriteArgAlls(const std::vector<std::string>& argSets, std::vector<std::string>& target);
// "i1,i2,...,in".
std::string IndexList(std::size_t n);
std::vector<std::string> EvaluateCoeffVarLines(const std::string& name,
                                               const std::vector<std::string>& argSets,
                                               bool postsim);

struct TLevelsRequest {
  std::string VarName;  // as the name table spells it
  std::vector<std::string> ArgSets;
  char VarType = 'p';   // 'c' change, 'p' percentage change
  std::string Levels;   // the levels coefficient's name, or the number's text
  bool LevelsIsNumber = false;
  bool ToggleFirst = true;
  std::string SetName;  // the set of the four elements
  bool DeclareSet = false;  // the set is new: declare it first
};
std::vector<std::string> LevelsResultsLines(const TLevelsRequest& r);

std::vector<std::string> ComplementarityLines(const std::string& name);

// The linearised equation from the model check's information file.
bool LinEqToAnalyse(const std::string& infFile, const std::string& eqName,
                    std::vector<std::string>& memo, std::string& err);

}  // namespace kx
