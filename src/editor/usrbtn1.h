// The editor's user-configurable buttons: each runs a program of the user's
// choice on the active page's file, with placeholders for parts of its name.
#pragma once

#include <array>
#include <string>

namespace kx {

class IniFile;

inline constexpr int kNumUsrBtns = 3;
inline constexpr int kUsrBtnHelp = 736102;

struct TUsrBtnRec {
  std::string Title;    // at most 8 characters
  std::string BtnCmd;   // at most 255
  std::string Parms;    // at most 255
  std::string StrtDir;  // at most 255; empty: the folder of the active file
};

struct TUsrBtnTable {
  std::array<TUsrBtnRec, kNumUsrBtns> Btns;  // button N at N-1
  // What the last preparation gave.
  std::string ExpStrtDir, ExpCmd, ExpParms;
};
// The buttons of the run.
extern TUsrBtnTable UsrBtnTable;

// Button N of the table (1..3), or null.
TUsrBtnRec* UsrBtn(int n);
// Stores a button with the field limits applied.
void SetUsrBtn(int n, const std::string& title, const std::string& cmd, const std::string& dir,
               const std::string& parms);

void LoadUsrBtn(const IniFile& ini, int n);
void SaveUsrBtn(IniFile& ini, int n);

// %f %d %p %n %t %B replaced in one pass from left to right, so that a
// replacement is never expanded again.
std::string ExpandUsrBtnText(const std::string& text, const std::string& activeFile,
                             const std::string& programFile);
// Expands start folder, command and parameters into the table. The parameters
// are split into arguments before the names go in, so a name with blanks
// stays one argument.
void PrepareUsrBtn(const std::string& activeFile, const std::string& programFile, int n);
// Prepares and starts button N; false (after its message) when nothing ran.
bool RunUsrBtn(const std::string& activeFile, const std::string& programFile, int n);

inline constexpr const char* kNoCommandMsg =
    "No command has been assigned to this button.\nRight-click on the button to configure it.";

}  // namespace kx
