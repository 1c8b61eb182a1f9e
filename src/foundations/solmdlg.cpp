/*
 * Holds the program-wide solution method and accuracy settings, and turns them into a summary
 * line, command-file statements and answers for a dialog. The functions that take no record read
 * CurrentMethod, while WriteMethodStatements draws on both globals and lets AutoAccuracy decide
 * which record supplies the subintervals. Text building and comparison go through UsedSolutions,
 * so a bad NSol cannot run past the three steps. CheckStepValues instead tests NSol as it stands.
 */
#include "foundations/solmdlg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundations/strutil.h"
#include "foundations/txtfile.h"

namespace kx {

TSolMethodRec CurrentMethod{};
TAccuracyRec CurrentAccuracy{};
bool MethodChanged = false;
std::int32_t MethodHelpContext = 0;
bool AllowAutoAccuracy = false;

void SetDefaultMethod(TSolMethodRec& m) {
  m.Method = 1;
  m.NSol = 1;
  m.Steps = {1, 3, 5};
  m.Subintervals = 1;
  m.AutoAccuracy = false;
}

void SetGraggMethod(TSolMethodRec& m) {
  m.Method = 3;
  m.NSol = 3;
  m.Steps = {2, 4, 6};
  m.Subintervals = 1;
  m.AutoAccuracy = false;
}

void SetAutoAccuracyMethod(TSolMethodRec& m) {
  // The flag must be set after this call, because SetGraggMethod clears it.
  SetGraggMethod(m);
  m.AutoAccuracy = true;
  CurrentAccuracy.Subintervals = 2;
}

void SetDefaultAccuracy(TAccuracyRec& a) {
  a.Percent = 80;
  a.Subintervals = 2;
  a.Figures = 4;
  a.MinLength = 0.001f;
  a.FailsStop = true;
  a.Criterion = 0;
}

std::string MethodName(int method) {
  switch (method) {
    case 1: return "Johansen";
    case 2: return "Euler";
    case 3: return "Gragg";
    case 4: return "Midpoint";
  }
  return "";
}

std::string CriterionName(int criterion) {
  switch (criterion) {
    case 0: return "Data";
    case 1: return "Solution";
    case 2: return "Both";
  }
  return "";
}

namespace {
// A record read from a file could hold any count; never index past the steps.
int UsedSolutions(const TSolMethodRec& m) { return std::clamp<int>(m.NSol, 1, 3); }
}  // namespace

std::string GetMethodSummary(const TSolMethodRec& m) {
  std::string s = MethodName(m.Method) + ": ";
  // Johansen is reported as one step whatever Steps and NSol hold.
  if (m.Method == 1) {
    s += "1 step";
  } else {
    const int n = UsedSolutions(m);
    for (int i = 0; i < n; ++i) {
      if (i > 0) s += "-";
      s += std::to_string(m.Steps[i]);
    }
    s += " steps";
    if (m.NSol > 1) s += " extrapolation";
  }
  // Automatic accuracy hides the record's own subinterval count, which is not written in that
  // mode. Otherwise the count appears only when it exceeds 1 and there are three solutions.
  if (m.AutoAccuracy) {
    s += " (Automatic Accuracy)";
  } else if (m.Subintervals > 1 && m.NSol == 3) {
    s += " (" + std::to_string(m.Subintervals) + " subintervals)";
  }
  return s;
}

std::string GetMethodSummary() { return GetMethodSummary(CurrentMethod); }

std::string GetMethodLine(const TSolMethodRec& m) {
  return "Method = " + MethodName(m.Method) + ";";
}
std::string GetMethodLine() { return GetMethodLine(CurrentMethod); }

std::string GetStepsLine(const TSolMethodRec& m) {
  if (m.Method == 1) return "Steps = 1;";
  std::string s = "Steps =";
  const int n = UsedSolutions(m);
  for (int i = 0; i < n; ++i) s += " " + std::to_string(m.Steps[i]);
  return s + ";";
}
std::string GetStepsLine() { return GetStepsLine(CurrentMethod); }

bool WriteSubintervalsLine(std::int32_t n, TextFile& f) {
  return f.WriteLine("subintervals = " + std::to_string(n) + ";");
}

// Rebuilds the scientific form with a sign column and a four-digit exponent. For 0.001 the text
// "1.0e-03" splits into "1.0", "-" and "03"; the exponent is padded to "0003", giving "
// 1.0E-0003".
std::string FormatMinLength(float x) {
  // Locale-free: the host may have switched the C library to the user's locale.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 1);
  std::string t(buf, res.ptr);  // like "1.0e-03" or "-2.5e+10"
  const std::size_t e = t.find('e');
  if (e == std::string::npos) return " " + t;  // inf, nan
  std::string mant = t.substr(0, e);
  std::string out = (mant[0] == '-') ? "-" : " ";
  if (mant[0] == '-') mant.erase(0, 1);
  const char expSign = t[e + 1];
  std::string digits = t.substr(e + 2);
  while (digits.size() < 4) digits.insert(0, "0");
  return out + mant + "E" + expSign + digits;
}

bool WriteAccuracyLines(const TAccuracyRec& a, TextFile& f) {
  bool ok = f.WriteLine("automatic accuracy = yes;");
  // The write stands to the left of "&& ok", so later lines are still attempted after a failure,
  // while the result stays false.
  ok = f.WriteLine("accuracy figures = " + std::to_string(a.Figures) + ";") && ok;
  ok = f.WriteLine("accuracy percent = " + std::to_string(a.Percent) + ";") && ok;
  ok = f.WriteLine("minimum subinterval length = " + FormatMinLength(a.MinLength) + ";") && ok;
  ok = f.WriteLine(a.FailsStop ? "minimum subinterval fails = stop;"
                               : "minimum subinterval fails = continue;") &&
       ok;
  ok = f.WriteLine("accuracy criterion = " + CriterionName(a.Criterion) + ";") && ok;
  return ok;
}

bool WriteMethodStatements(TextFile& f) {
  bool ok = f.WriteLine(GetMethodLine());
  ok = f.WriteLine(GetStepsLine()) && ok;
  if (CurrentMethod.AutoAccuracy) {
    ok = WriteAccuracyLines(CurrentAccuracy, f) && ok;
    ok = WriteSubintervalsLine(CurrentAccuracy.Subintervals, f) && ok;
  } else {
    ok = f.WriteLine("automatic accuracy = no;") && ok;
    ok = WriteSubintervalsLine(CurrentMethod.Subintervals, f) && ok;
  }
  return ok;
}

// Compares only what affects the written statements: two Johansen records match even if their NSol
// or Steps differ.
bool SameMethodRec(const TSolMethodRec& a, const TSolMethodRec& b) {
  if (a.Method != b.Method) return false;
  if (a.Method != 1) {
    // Equal NSol is settled first, so the count taken from a fits b as well.
    if (a.NSol != b.NSol) return false;
    for (int i = 0; i < UsedSolutions(a); ++i)
      if (a.Steps[i] != b.Steps[i]) return false;
  }
  if (a.AutoAccuracy != b.AutoAccuracy) return false;
  // With automatic accuracy on, the subintervals come from the accuracy record, so a difference
  // here does not count.
  if (!a.AutoAccuracy && a.Subintervals != b.Subintervals) return false;
  return true;
}

bool SameAccuracyRec(const TAccuracyRec& a, const TAccuracyRec& b) {
  return a.Percent == b.Percent && a.Subintervals == b.Subintervals &&
         a.Figures == b.Figures && a.MinLength == b.MinLength &&
         a.FailsStop == b.FailsStop && a.Criterion == b.Criterion;
}

std::array<TSolMethodRec, 4> InitialMethodMemory(const TSolMethodRec& current) {
  std::array<TSolMethodRec, 4> mem{};
  mem[0] = TSolMethodRec{1, 1, {1, 3, 5}, 1, false};
  mem[1] = TSolMethodRec{2, 3, {3, 4, 5}, 1, current.AutoAccuracy};
  mem[2] = TSolMethodRec{3, 3, {2, 4, 6}, 1, current.AutoAccuracy};
  mem[3] = TSolMethodRec{4, 3, {2, 4, 6}, 1, current.AutoAccuracy};
  // The range test guards the index; a current record with another method number leaves all four
  // presets in place.
  if (current.Method >= 1 && current.Method <= 4) mem[current.Method - 1] = current;
  return mem;
}

// The first failing test decides the message and the edit. Gragg with 2, 4, 5 and NSol 3 passes
// the increasing tests but fails on parity, returning edit 1.
StepCheckResult CheckStepValues(const TSolMethodRec& m, int a, int b, int c) {
  const bool gm = (m.Method == 3 || m.Method == 4);
  const char* kGM = "For Gragg or MidPoint,\r\n";
  if (gm && a <= 1) return {false, std::string(kGM) + "First solution must have 2 or more steps", 0};
  if (m.NSol >= 2 && a >= b) return {false, "Sequence of steps must be increasing", 1};
  if (m.NSol == 3 && b >= c) return {false, "Sequence of steps must be increasing", 2};
  // By now a is at least 2 and the compared values increase, so the remainders are 0 or 1 and
  // never negative.
  if (gm && m.NSol > 1 &&
      ((a % 2) != (b % 2) || (m.NSol == 3 && (b % 2) != (c % 2))))
    return {false, std::string(kGM) + "Steps must be ALL odd or ALL even", 1};
  return {true, "", 0};
}

int MinLengthExponent(float minLength) {
  // The negated comparison also catches NaN, so zero, negative and non-finite lengths all give -9.
  // Otherwise 0.005, whose logarithm is about -2.3, gives -2.
  if (!(minLength > 0.0f) || !std::isfinite(minLength)) return -9;
  return static_cast<int>(std::lround(Log10(static_cast<double>(minLength))));
}

}  // namespace kx
