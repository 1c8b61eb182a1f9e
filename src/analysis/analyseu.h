// The analysis window's pieces that need no window: the layout computed from
// the screen, the texts of the file labels and captions, the settings file
// dravik.ini and the base name that reserves this run's temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/outputcheck.h"

namespace kx {

inline constexpr int AnalyseDravikVersion = 294;
// The single nearest -999.111084.
inline constexpr float DefaultConditionFalseValue = -999.111084f;

struct TAnRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TAnRect&) const = default;
};

struct TAnLayout {
  int FontHeight = 0;
  TAnRect TopLabel1, SubtotSelectedButton1, SubtotListBox1, FileLabel1, ChangeSolMinFileBtn,
      SolutionFileLabel, CoeffValuesFileLabel, ClosureLabel1, PleaseWaitLabel, ExpressionLabel1,
      ExpressionMemo;
  TAnRect Buttons[5];  // Evaluate, Evaluate Postsim, Clear, Load Statements, Help
};

// Everything from the screen's size and the window's client size.
TAnLayout AnalyseLayout(int screenWidth, int screenHeight, int clientWidth, int clientHeight);
// The smallest size a resize springs back to: 0.7 and 0.8 of the screen.
void AnalyseMinimumSize(int screenWidth, int screenHeight, int& width, int& height);

// The labels and captions of UpdateFormLabels.
struct TAnLabelInput {
  std::string SolutionKind, LoadedKind;
  std::string SolutionFile, CoeffValuesFile, SolFile;
  bool CmdSlcGiven = false, CmdSolGiven = false;
  bool SolFileExists = false, SolutionFileExists = false;
};
struct TAnLabels {
  std::string Solution, CoeffValues, Closure;
  bool CoeffValuesShown = false, ClosureShown = false;
  std::string Caption, CaptionFileName, ViewerCaption;  // ViewerCaption "" leaves it
};
TAnLabels AnalyseFormLabels(const TAnLabelInput& in);

// 23 characters: sign or blank, digit, point, 14 digits, "E", sign, 4 digits.
std::string ConditionFalseText(float value);

// The settings kept in dravik.ini.
struct TAnSettings {
  std::string SolutionFile;
  std::string TempDir;
  bool TempDirRead = false;  // the stored folder counts (version 220 or later)
  bool DistinguishExogEndog = true;
  bool WarnAboutTempDirName = true;
  float ConditionFalseValue = DefaultConditionFalseValue;
  // The stored "Value If Condition False" when it was refused for lying
  // beyond single precision (the value above is then left as it was).
  std::string ConditionFalseRefused;
  bool NoMoreCloseDownQuestions = false;
  bool LoadLinVldOption = true;
};
// The notice for a stored "Value If Condition False" beyond single precision.
std::string ConditionFalseRefusedText(const std::string& file, const std::string& stored);
// False when the file does not exist (the settings stay as given).
bool ReadAnalysisIni(const std::string& file, TAnSettings& s);
// Errors are the caller's to ignore.
bool WriteAnalysisIni(const std::string& file, const TAnSettings& s, std::string& err);

// Creates folder/an<N>.txt exclusively for the first free N, holding the line
// an<N>; false when no such file can be made.
bool ReserveBaseName(const std::string& folder, std::string& baseName, std::string& baseNameFile,
                     std::string& err);

// The first positional string of the command line as the file to load: one
// pair of quotes removed, ".sl4" added without an extension (unless it names
// a folder and no such file exists: the folder, which the load refuses as
// one), made absolute; "" when nothing is to be loaded (empty or starting
// with "%").
std::string CommandLineSolution(const std::string& positional, const std::string& currentFolder);

// The files a command line's run reads: the solution (as the first activation
// names it from the first positional string), the SLC and SOL files of a
// three-file command line or else the solution's coefficient-values
// companions, and the statements file.
std::vector<std::string> CommandLineInputs(const std::string& solution, const std::string& slc,
                                           const std::string& sol, const std::string& textFile,
                                           const std::string& currentFolder);
// Why output cannot be a run's result file (OutputRefusalReason), as Dravik
// says it; "" when it can.
std::string OutputRefusal(const std::string& output, const std::vector<std::string>& inputs,
                          const TOwnFiles& own = {});

}  // namespace kx
