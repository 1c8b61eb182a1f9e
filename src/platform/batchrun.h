// The suite's command interpreter (kxcmd): runs the batch files that the suite
// writes, understanding exactly the statements those files hold. Any other line
// is refused with its line number; nothing is ever handed to a shell.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

enum class BatchOp {
  Comment,          // REM ..., empty line
  Label,            // :label
  Goto,             // goto label
  IfExistGoto,      // if exist NAME goto label
  IfNotExistGoto,   // if not exist NAME goto label
  IfErrorlevelGoto, // if errorlevel N goto label
  Del,              // del NAME
  Copy,             // copy A B  /  copy A FOLDER
  CopyAppend,       // copy A+B
  Echo,             // echo TEXT [> FILE | >> FILE]
  Cd,               // cd PATH
  Drive,            // C:
  Program           // NAME args [> FILE]
};

struct BatchStatement {
  BatchOp op = BatchOp::Comment;
  int line = 0;                    // 1-based line of the batch file
  std::string a;                   // name, label, text or program
  std::string b;                   // second name (copy), label (if ... goto)
  long level = 0;                  // if errorlevel N
  std::vector<std::string> args;   // program arguments, quotes removed
  std::string redirect;            // target of > or >>; empty when none
  bool append = false;             // >> rather than >
};

struct BatchScript {
  std::vector<BatchStatement> statements;
};

// The heading that kxcmd writes into its standard error, when that is a file,
// above what a program of the batch wrote there, or above nothing when the
// program ended with a level other than 0: this mark, the line of the batch,
// ": " and the program's path.
inline constexpr const char* kBatchSectionMark = "kxcmd> line ";

// Error level of a program line whose program cannot be found (as cmd).
inline constexpr long kBatchNotFoundLevel = 9009;

// Parses a batch file's text. Every line that is not one of the understood
// statements, and every goto to a label the file does not define, adds one
// message "line N: ..." to errors; the result is false when there is any.
bool ParseBatchScript(std::string_view text, BatchScript& script,
                      std::vector<std::string>& errors);

// Runs a parsed script with startDir as its current folder (the process's own
// current folder is never changed). Output of echo lines without redirection
// goes to out, the interpreter's messages to err. Files go through the
// user-file door: "> FILE" and "copy A B" replace FILE whole (a program's
// output only when the program ends with level 0; else the older file stays
// and err says so), ">> FILE" and "copy A+B" add in place at its end. Returns the final error
// level: the exit code of the last program run (128 + signal number when it
// was killed), or 1 after a failed internal command; successful internal
// commands leave it as it was.
long RunBatchScript(const BatchScript& script, const std::string& startDir,
                    std::ostream& out, std::ostream& err);

// Reads, parses and runs a batch file; a file that cannot be read or holds
// lines that are not understood runs nothing and gives 1.
long RunBatchFile(const std::string& path, const std::string& startDir,
                  std::ostream& out, std::ostream& err);

// The whole of kxcmd: args are the words after the program name
// ("/c FILE.bat", optionally preceded by "/e:NNNN"). Returns the exit code.
int KxcmdMain(const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);

// Finds the executable of a program line: a name with a folder is looked for in
// that folder only, a bare name in curDir, then $ZKDIR, then the folders of
// $PATH. "NAME.EXE" also matches the executable "name"; the file name is
// compared without regard to letter case when no exact match exists.
// Returns the full path, or empty when none is found.
std::string FindBatchProgram(const std::string& name, const std::string& curDir);

// Splits the argument text of a program line into words as a Windows program
// would: blanks separate, double quotes group and are removed, backslashes are
// literal unless they precede a double quote.
std::vector<std::string> SplitBatchArgs(std::string_view text);

// Runs argv[0] (looked for along PATH when it names no folder) with the other
// words as its arguments, never through a shell, with empty standard input and
// standard error discarded, and collects its standard output. False when it
// cannot be found or started, or has not ended after timeoutMs (it is then
// killed).
bool CaptureProgramOutput(const std::vector<std::string>& argv, std::string& output,
                          int& exitCode, int timeoutMs = 10000);

}  // namespace kx
