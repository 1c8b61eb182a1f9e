/*
 * Turns the names of one console job into the batch-file lines that run it, collect its log and
 * test its result. The public writers check the names they are given first and write only after
 * all have passed, so a refusal leaves the file as it was. The unnamed-namespace writers below
 * them do no checking and rely on that order. The lines jump to a label "error" that none of these
 * functions writes, so the batch file has to get it from the caller.
 */
#include "foundations/joblines.h"

#include <initializer_list>

#include "foundations/jxutil.h"
#include "foundations/msgsink.h"
#include "foundations/txtfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// The name as it will stand in the line.
std::string Q(const std::string& name) { return QuoteIfNeeded(name); }

// Upper-case file name of a program, without folder and extension.
std::string ProgramStem(const std::string& program) {
  // Same quote-then-unquote pair as in BatchNameOk, so the stem comes from the form that was
  // checked.
  std::string p = UnquotePath(QuoteIfNeeded(program));
  std::size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // The folder is cut off first, so a dot in a folder name cannot be taken for the extension:
  // "/opt/run.v2/calc.exe" gives "CALC". Only the last dot counts: "calc.v2.exe" gives "CALC.V2".
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return UpperAscii(name);
}

// Checks every name; shows the first refusal and gives false.
bool NamesOk(std::initializer_list<const std::string*> names) {
  for (const std::string* n : names) {
    std::string msg;
    if (!BatchNameOk(*n, msg)) {
      ShowMsg(MsgKind::Error, msg);
      return false;
    }
  }
  return true;
}

void WriteRunLines(TextFile& bat, const std::string& option, const std::string& program,
                   const std::string& mainLog, const std::string& programLog,
                   const std::string& inputFile) {
  const std::string prog = Q(program), main = Q(mainLog), log = Q(programLog);
  bat.WriteLine("echo ** Starting run of " + prog + " >> " + main);
  // The single ">" starts the log afresh with a failure notice. If the program leaves no log of
  // its own, this notice is what reaches the main log.
  bat.WriteLine("echo ** " + prog + " did not produce " + log + " > " + log);
  bat.WriteLine(prog + " -" + option + " " + Q(inputFile) + " -lon " + log);
  // With no target named, copy joins both files into the first, so the main log must stand first
  // and the del must come after.
  bat.WriteLine("copy " + main + "+" + log);
  bat.WriteLine("del " + log);
  bat.WriteLine("echo ** End of run of " + prog + " >> " + main);
}

void WriteCheckLines(TextFile& bat, const std::string& outputFile, const std::string& program,
                     const std::string& label, const std::string& mainLog) {
  const std::string out = Q(outputFile);
  bat.WriteLine("if exist " + out + " goto " + label);
  bat.WriteLine("echo **** file " + out + " not created by " + Q(ProgramStem(program)) + " >> " +
                Q(mainLog));
  bat.WriteLine("goto error");
  bat.WriteLine(":" + label);
  // Stands after the label, so a run that left its output is still tested; the condition holds for
  // 1 and anything higher.
  bat.WriteLine("if errorlevel 1 goto error");
}

}  // namespace

bool BatchNameOk(const std::string& name, std::string& msg) {
  std::string t = QuoteIfNeeded(name);
  std::string inner = UnquotePath(t);
  for (char ch : inner) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, and accented
    // names would be refused as control characters.
    unsigned char c = static_cast<unsigned char>(ch);
    // The interpreter expands percent signs even inside quotes, a quote would end the quoting
    // early, and a line break would split the command. An empty name passes.
    if (c == '"' || c == '%' || c < 0x20 || c == 0x7f) {
      msg = "The name \"" + name +
            "\" cannot be written into a batch file: it holds a double quote, a percent sign or "
            "a control character.";
      return false;
    }
  }
  return true;
}

bool WriteBatchJobStep(TextFile& bat, const std::string& option, const std::string& program,
                       const std::string& label, const std::string& mainLog,
                       const std::string& outputFile, const std::string& programLog,
                       const std::string& inputFile) {
  // Seven characters at most, because "e" or "d" is added below: "RUNSTEP" becomes "RUNSTEPe",
  // eight in all.
  if (label.size() >= 8) {
    ShowMsg(MsgKind::Error,
            "GoToLabel " + label + " is too long.\nPlease tell the distributors of this code.");
    return false;
  }
  if (!NamesOk({&option, &program, &label, &mainLog, &outputFile, &programLog, &inputFile}))
    return false;
  const std::string out = Q(outputFile), main = Q(mainLog);
  // The old output must go first, or the existence test after the run would accept a stale file.
  // Label "S1" yields S1e (still there), S1d (deleted) and S1 (output found), so steps sharing a
  // file need different labels.
  bat.WriteLine("del " + out);
  bat.WriteLine("if exist " + out + " goto " + label + "e");
  bat.WriteLine("goto " + label + "d");
  bat.WriteLine(":" + label + "e");
  bat.WriteLine("echo **** Could not delete pre-existing " + out + " >> " + main);
  bat.WriteLine("echo **** Is it open in some other program ?  >> " + main);
  bat.WriteLine("echo **** If so, close it and rerun this job.  >> " + main);
  bat.WriteLine("goto error");
  bat.WriteLine(":" + label + "d");
  WriteRunLines(bat, option, program, mainLog, programLog, inputFile);
  WriteCheckLines(bat, outputFile, program, label, mainLog);
  return true;
}

bool WriteRunProgLines(TextFile& bat, const std::string& option, const std::string& program,
                       const std::string& mainLog, const std::string& programLog,
                       const std::string& inputFile) {
  if (!NamesOk({&option, &program, &mainLog, &programLog, &inputFile})) return false;
  WriteRunLines(bat, option, program, mainLog, programLog, inputFile);
  return true;
}

bool AppendLogLines(TextFile& bat, const std::string& mainLog, const std::string& programLog) {
  if (!NamesOk({&mainLog, &programLog})) return false;
  bat.WriteLine("copy " + Q(mainLog) + "+" + Q(programLog));
  bat.WriteLine("del " + Q(programLog));
  return true;
}

bool WriteOutputCheckLines(TextFile& bat, const std::string& outputFile,
                           const std::string& program, const std::string& label,
                           const std::string& mainLog) {
  if (!NamesOk({&outputFile, &program, &label, &mainLog})) return false;
  WriteCheckLines(bat, outputFile, program, label, mainLog);
  return true;
}

bool ChangeDirBat(TextFile& bat, const std::string& folder, std::string& err) {
  std::string msg;
  if (!BatchNameOk(folder, msg)) {
    err += msg + "[ChangeDirBat]";
    return false;
  }
  // Tested apart because BatchNameOk accepts an empty name, and a bare "cd" would not change the
  // folder.
  if (Q(folder).empty()) {
    err += "Dir name \"\" is empty[ChangeDirBat]";
    return false;
  }
  bat.WriteLine("cd " + Q(folder));
  return true;
}

bool vyChangeDirBat(TextFile& bat, const std::string& folder, std::string& err) {
  std::string msg;
  if (!BatchNameOk(folder, msg)) {
    err = msg + " [vyChangeDirBat]";
    return false;
  }
  if (Q(folder).empty()) {
    // Replaces whatever err held, where ChangeDirBat adds to it; both leave err alone on success.
    err = "Dir name \"\" is empty [vyChangeDirBat]";
    return false;
  }
  bat.WriteLine("cd " + Q(folder));
  return true;
}

void GetComspecSwitch(bool oldInterpreter, std::string& text) {
  // The trailing space lets the command follow directly.
  text = oldInterpreter ? "/e:2000 /c " : "/c ";
}

void WriteWrittenByHeader(TextFile& f, const std::string& programName, bool versionFlag,
                          const std::string& extraText, bool extraFlag,
                          const std::string& kindWord, const std::string& buildDate,
                          bool dateFlag, const std::string& versionText) {
  f.WriteLine("! This " + kindWord + " file");
  if (extraFlag) f.WriteLine("! " + extraText);
  std::string last = "! was written by " + programName;
  // Both flags share one pair of brackets, as in "(Version 2.1 built May)"; with neither set, the
  // line ends at the program name.
  if (versionFlag && dateFlag)
    last += " (Version " + versionText + " built " + buildDate + ")";
  else if (versionFlag)
    last += " (Version " + versionText + ")";
  else if (dateFlag)
    last += " (built " + buildDate + ")";
  f.WriteLine(last);
}

}  // namespace kx
