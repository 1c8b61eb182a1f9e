// The lines a batch file holds for one console job: the switch to the job's
// folder, the guarded step that runs a console program with its stored-input
// file and its own log, and the comment header of command files.
#pragma once

#include <string>

namespace kx {

class TextFile;

// Every file or program name goes into a line through QuoteIfNeeded. A name
// that holds a double quote (other than one enclosing pair), a percent sign or
// a control character cannot be written safely: the writers below refuse it
// with this check's message and write nothing.
bool BatchNameOk(const std::string& name, std::string& msg);

// The guarded step: deletes the old output, runs the program, appends its log
// to the main log and jumps to ":error" when the program failed or left no
// output. False, with an error box and nothing written, when the label has 8
// or more characters or a name is refused.
bool WriteBatchJobStep(TextFile& bat, const std::string& option, const std::string& program,
                       const std::string& label, const std::string& mainLog,
                       const std::string& outputFile, const std::string& programLog,
                       const std::string& inputFile);
// The run lines of one program (the option word is written unquoted). False,
// with an error box and nothing written, only when a name is refused.
bool WriteRunProgLines(TextFile& bat, const std::string& option, const std::string& program,
                       const std::string& mainLog, const std::string& programLog,
                       const std::string& inputFile);
// "copy MAIN+LOG" and "del LOG".
bool AppendLogLines(TextFile& bat, const std::string& mainLog, const std::string& programLog);
// The output test and the error-level test after a run.
bool WriteOutputCheckLines(TextFile& bat, const std::string& outputFile,
                           const std::string& program, const std::string& label,
                           const std::string& mainLog);

// Folder switch: "cd " and the quoted folder (no drive line: there are no
// drives). A refused or empty folder writes nothing; ChangeDirBat appends its
// message and "[ChangeDirBat]" to err, vyChangeDirBat sets err to its message
// and " [vyChangeDirBat]".
bool ChangeDirBat(TextFile& bat, const std::string& folder, std::string& err);
bool vyChangeDirBat(TextFile& bat, const std::string& folder, std::string& err);

// "/e:2000 /c " when oldInterpreter is set, otherwise "/c ".
void GetComspecSwitch(bool oldInterpreter, std::string& text);

// "! This <kind> file", optionally "! <extra>", and "! was written by <program>"
// with the version and build date as the flags say.
void WriteWrittenByHeader(TextFile& f, const std::string& programName, bool versionFlag,
                          const std::string& extraText, bool extraFlag,
                          const std::string& kindWord, const std::string& buildDate,
                          bool dateFlag, const std::string& versionText);

}  // namespace kx
