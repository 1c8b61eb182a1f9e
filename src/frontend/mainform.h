// The main window's start-up without the window: checks of the program and
// work folders and the environment, the halts, vital file lists and the
// font base height. Dialogs go through the message sinks; a halt ends the
// process through a hook that tests replace.
#pragma once

#include <functional>
#include <string>

namespace kx {

struct TMainState;

// Ends the process with the code. Replaceable for tests; a hook that returns
// is followed by std::exit all the same.
using HaltHook = std::function<void(int code)>;
HaltHook SetHaltHook(HaltHook hook);
[[noreturn]] void HaltProgram(int code);

inline constexpr int kStartupHelp = 363485;
inline constexpr int kFatalHelp = 700;
inline constexpr int kVitalHelp = 8472;

// A fatal problem shows its two dialogs and halts with 1; any other warns.
void StartupProblem(const std::string& problem, const std::string& subject,
                    const std::string& advice, bool fatal);
void SaveOriginalEnvVar(const std::string& name);
void PointEnvVarAtWork(TMainState& s, const std::string& name);
// Shows ErrorText and halts.
[[noreturn]] void FatalError(TMainState& s);
[[noreturn]] void FatalProgramError(const std::string& text);

// Steps 2 to 9 of the start-up: program folder (the folder of exePath, or
// homeDir when given), help files, folder checks, COMSPEC, the work folder,
// the temporary-folder variables, Options.ini and Morlane.ini. An empty
// commandInterpreter halts.
void StartupChecks(TMainState& s, const std::string& exePath, const std::string& homeDir,
                   const std::string& commandInterpreter);
// Steps 15 and 18: program paths located, editor choice checked, SaveDir.
void LocateStartupPrograms(TMainState& s);

// Tests every file named in folder/listName (blanks removed, empty lines
// skipped); a missing file halts unless DeveloperMode.
void CheckVitalFilesExist(TMainState& s, const std::string& folder, const std::string& listName);

// The base value for a screen height and BaseFontHeight from it.
int FontBaseValue(int screenHeight);
int BaseFontHeightFor(int screenHeight);

}  // namespace kx
