// The rule engine of the power and rate calculator: eight quantities (initial,
// final, ordinary and percent change of a tax rate and of its power) and 25
// rules that derive the others from any two given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

inline constexpr int kCalcVars = 8;
inline constexpr int kMaxRules = 25;

struct TCalcVar {
  std::string Name;  // "iR", "iP", "fR", "fP", "dR", "dP", "pR", "pP"
  int Row = 0;       // 1 initial, 2 final, 3 ordinary change, 4 percent change
  int Col = 0;       // 1 rate, 2 power
};

struct TCalcRule {
  int Target = 0;                        // variable number 1..8
  std::array<bool, kCalcVars + 1> Uses{};  // [1..8]
  std::string Formula;                   // at most 50 characters
  std::string Condition;                 // must not be zero; empty when none
};

struct TCalcState {
  std::array<TCalcVar, kCalcVars + 1> Vars{};  // [1..8]
  std::array<std::array<int, 3>, 5> VarAt{};   // [row 1..4][col 1..2] -> number
  std::array<bool, kCalcVars + 1> Known{};
  std::array<long double, kCalcVars + 1> Value{};
  std::array<float, kCalcVars + 1> Shown{};   // single-precision copies for display
  std::vector<int> Steps;                     // rule numbers in the order applied
  std::vector<TCalcRule> Rules;               // rule k at index k - 1
};

// Names, rows and columns of the eight variables.
void SetUpCalcGrid(TCalcState& c);
// The variable's number by name; 0 when there is none.
int CalcVarNumber(const TCalcState& c, const std::string& name);
// Checks and appends a rule: "\"xx\" is not a var name", "<target> appears on
// both LHS and RHS", "Expected either 1 or 2 RHS vars"; failures add "[AddRule]".
bool AddRule(TCalcState& c, const std::string& target, const std::string& formula,
             const std::string& condition, std::string& err);
// Empties the table and adds the 25 rules; a failure adds "[SetUpRules]" and stops.
bool SetUpRules(TCalcState& c, std::string& err);
void SetGivenValues(TCalcState& c, int first, int second, long double v1, long double v2);
// Applies every rule that can apply, pass after pass, until a pass applies none.
void ApplyRules(TCalcState& c);
void CopyCalcValues(TCalcState& c);

// Evaluates a formula over the known values (numbers, the eight names, + - * /
// and brackets) in extended precision; false when it cannot be read or names
// an unknown variable.
bool EvalCalcFormula(const TCalcState& c, const std::string& text, long double& value);

// What a cell shows: two decimals, or "Undefined".
std::string CalcCellText(const TCalcState& c, int var);
// The memo's lines after a calculation: "Given: a, b", then the steps two to a line.
std::vector<std::string> CalcStepLines(const TCalcState& c, int first, int second);

// Reads a cell's text as a number (the first "," as the point under a decimal
// comma). False with the message to show when it is none.
bool CalcCellValue(const std::string& text, float& value, std::string& msg);

}  // namespace kx
