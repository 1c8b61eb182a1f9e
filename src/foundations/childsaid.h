// What a started program said on its standard error, for the window that
// tells of its failure. The one door for that text: every box that reports a
// failed run of a child program shows its words through SaidText, whether
// the interpreter of a batch filed them under a heading per program (its
// error file) or the program's standard error went to a file of its own.
#pragma once

#include <string>
#include <vector>

namespace kx {

struct TProgramSaid {
  int Line = 0;          // the batch's line that ran it; 0 when not from a batch
  std::string Program;   // path or name
  std::vector<std::string> Lines;  // as written, line ends removed
};

// The parts of a batch's error file, one per heading that the interpreter
// wrote ("kxcmd> line N: PROGRAM"), in order; a part ends at the next
// heading or at a line of the interpreter's own ("kxcmd: ..."). None when the
// file is missing or holds no heading.
std::vector<TProgramSaid> ReadProgramsSaid(const std::string& errorFile);
// The whole of a file that took one program's standard error.
TProgramSaid ReadProgramSaid(const std::string& program, const std::string& errorFile);
// For a window: "<program's file name> said:" and the last few of its lines
// that are not blank (an "..." line first when there were more), each
// indented, cut to a width and without control characters; "" when it said
// nothing. The commands a program gives to be typed (the lines after one
// that asks to "type these commands") are shown whole and every one of
// them, never cut, so that each can be copied as typed.
std::string SaidText(const TProgramSaid& said);

}  // namespace kx
