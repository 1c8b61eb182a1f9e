// The program-wide solution method and automatic-accuracy choice, its one-line
// summary and the command-file lines that state it. The dialog that edits it
// lives in solmdlg_gui.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kx {

class TextFile;

struct TSolMethodRec {
  std::int32_t Method = 1;  // 1 Johansen, 2 Euler, 3 Gragg, 4 Midpoint
  std::int32_t NSol = 1;    // 1 to 3; 2 or 3 means extrapolation
  std::array<std::int32_t, 3> Steps{1, 3, 5};
  std::int32_t Subintervals = 1;
  bool AutoAccuracy = false;
};

struct TAccuracyRec {
  std::int32_t Percent = 80;
  std::int32_t Subintervals = 2;  // used when automatic accuracy is on
  std::int32_t Figures = 4;
  float MinLength = 0.001f;
  bool FailsStop = true;
  std::uint8_t Criterion = 0;  // 0 Data, 1 Solution, 2 Both
};

// The current choice, at its defaults from the start of the program.
extern TSolMethodRec CurrentMethod;
extern TAccuracyRec CurrentAccuracy;
// After the dialog: true when OK was pressed and the choice differs from before.
extern bool MethodChanged;
// Set by the host before showing the dialog.
extern std::int32_t MethodHelpContext;
// The host sets it to offer automatic accuracy; the check box is hidden otherwise.
extern bool AllowAutoAccuracy;

void SetDefaultMethod(TSolMethodRec& m);
void SetGraggMethod(TSolMethodRec& m);
// Gragg 2-4-6 with automatic accuracy; also sets CurrentAccuracy.Subintervals to 2.
void SetAutoAccuracyMethod(TSolMethodRec& m);
void SetDefaultAccuracy(TAccuracyRec& a);

// "Johansen", "Euler", "Gragg", "Midpoint"; empty for another number.
std::string MethodName(int method);
// "Data", "Solution", "Both"; empty for another number.
std::string CriterionName(int criterion);

// One line for the main window, e.g. "Gragg: 2-4-6 steps extrapolation".
std::string GetMethodSummary(const TSolMethodRec& m);
std::string GetMethodSummary();  // of CurrentMethod
// "Method = Gragg;"
std::string GetMethodLine(const TSolMethodRec& m);
std::string GetMethodLine();
// "Steps = 1;" for Johansen, else "Steps = 2 4 6;" for the NSol solutions.
std::string GetStepsLine(const TSolMethodRec& m);
std::string GetStepsLine();

// Each writes whole lines to a text file open for writing; false on a write error.
bool WriteSubintervalsLine(std::int32_t n, TextFile& f);
bool WriteAccuracyLines(const TAccuracyRec& a, TextFile& f);
// The method's statements of a simulation command file from the current
// choice: method, steps, then the accuracy lines and the accuracy's
// subintervals, or "automatic accuracy = no;" and the method's subintervals.
bool WriteMethodStatements(TextFile& f);

// A real as a field of at least 8 without decimals: " 1.0E-0003".
std::string FormatMinLength(float x);

// Equality as the dialog judges a change (see the dialog's OK).
bool SameMethodRec(const TSolMethodRec& a, const TSolMethodRec& b);
bool SameAccuracyRec(const TAccuracyRec& a, const TAccuracyRec& b);

// Settings each method starts with when the dialog opens; the current method's
// entry is the current record. Indexed by method - 1.
std::array<TSolMethodRec, 4> InitialMethodMemory(const TSolMethodRec& current);

// The step checks of the dialog's OK on the edits' values a, b and c.
struct StepCheckResult {
  bool ok = true;
  std::string message;  // error text when not ok
  int edit = 0;         // 0, 1 or 2: the edit to focus when not ok
};
StepCheckResult CheckStepValues(const TSolMethodRec& m, int a, int b, int c);

// The rounded power of ten that the dialog shows for a minimum length.
int MinLengthExponent(float minLength);

}  // namespace kx
