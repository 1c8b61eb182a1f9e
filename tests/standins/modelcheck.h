// The model check shared by the stand-ins of the Veldo translator and of the
// package's model-check program.
#pragma once

#include <ostream>
#include <string>

namespace standin {

struct ModelCheckResult {
  int Errors = 0;
  int Warnings = 0;
  int LevelsEquations = 0;
};

// Checks <base>.vld and writes <base>.inf, <base>.mnc and, with writeMin and
// when the text has no errors, <base>.min; says what it did in the log. The
// statement index of a text without errors begins with the model's sets and
// variables, condensed by the "s" answers (variable, equation) of the
// translator's stored input <base>.sti (for <name>-lin, else <name>.sti)
// when there is one. False
// (with a log line) when the model text cannot be opened; nothing is written
// then.
bool CheckModel(const std::string& base, bool writeMin, std::ostream& log, ModelCheckResult& result);

}  // namespace standin
