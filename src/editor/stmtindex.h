// The translator's statement index (MNC file) of a model text, its extents set
// against the text as shown, and the search for the statement at a position.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

inline constexpr int32_t MaxVldStatements = 10000;
inline constexpr int32_t kLineTableSize = 20000;

struct TStatementEntry {
  int32_t StartLine = 0, StartCol = 0, EndLine = 0, EndCol = 0;
  std::string Kind;   // at most 2 characters
  std::string Name1;  // at most 20 characters, trimmed
  std::string Name2;
  bool Linked = false;
  bool FormulaAndEquation = false;
  bool StatementStart = false;
  bool PostSim = false;
};

// Entries 1..Count; slot 0 unused. Room for every entry is made once.
struct TStatementIndex {
  int32_t StatementCount = 0;
  std::vector<TStatementEntry> Statements;
  TStatementIndex() { Statements.reserve(MaxVldStatements + 1); Statements.resize(1); }
  const TStatementEntry& operator[](int32_t i) const {
    return Statements[static_cast<std::size_t>(i)];
  }
  void Clear() { StatementCount = 0; Statements.resize(1); }
};

struct TLineTable {
  std::vector<int32_t> Table = std::vector<int32_t>(kLineTableSize + 1, 1);  // [1..20000]
  bool LineTableUsable = false;
};

bool ReadStatementInfo(const std::string& fileName, int32_t& count, TStatementIndex& index,
                       std::string& err);
// lines[0] is line 1 of the text as the editor shows it.
void NormaliseStatementExtents(const std::vector<std::string>& lines, int32_t count,
                               TStatementIndex& index);
bool MarkLinearisedEquations(const std::string& fileName, int32_t count, TStatementIndex& index,
                             std::string& err);
bool BuildLineToStatementTable(int32_t lineCount, int32_t count, const TStatementIndex& index,
                               std::string& err, TLineTable& table);
// relation: 'i' inside, 'b' before (in the gap after the previous one), 'a' after the last.
bool WhichStatement(int32_t line, int32_t col, int32_t count, std::string& err, char& relation,
                    int32_t& statementNo, bool stride, int32_t startIndex,
                    const TStatementIndex& index);

}  // namespace kx
