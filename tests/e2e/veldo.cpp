// Stand-in for the Veldo translator, run by the editor's end-to-end tests and
// by the build for the shipped sample. It takes the model-check answers from
// its stored-input file (-sti): "bat", then "mnc", "lin", "rpt" and the report
// file, a blank line, the model text's name without extension, a blank line
// and "e". It checks the model text as standins/modelcheck.h says and writes
// its log (-los/-lon) and the report. Exit code 1 when there are errors.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modelcheck.h"

namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string sti, logName;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "-sti") sti = argv[++i];
    else if (a == "-los" || a == "-lon") logName = argv[++i];
  }
  std::ifstream in(sti);
  if (sti.empty() || !in) {
    std::fprintf(stderr, "veldo: no stored-input file\n");
    return 2;
  }
  std::vector<std::string> answers;
  for (std::string l; std::getline(in, l);) answers.push_back(l.empty() || l.back() != '\r' ? l : l.substr(0, l.size() - 1));
  std::string report, base;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (Lower(Trim(answers[i])) == "rpt" && i + 1 < answers.size()) report = Trim(answers[++i]);
  }
  // The model name is the first non-blank answer after the report's blank line.
  for (std::size_t i = 0; i < answers.size(); ++i)
    if (Trim(answers[i]) == report && !report.empty()) {
      for (std::size_t j = i + 1; j < answers.size(); ++j)
        if (!Trim(answers[j]).empty()) {
          base = Trim(answers[j]);
          break;
        }
      break;
    }
  if (logName == "%sti") logName = sti.substr(0, sti.find_last_of('.')) + ".log";
  std::ofstream log(logName.empty() ? "/dev/null" : logName);
  log << "Log of veldo\nModel " << base << "\n";
  standin::ModelCheckResult result;
  const bool ok = standin::CheckModel(base, true, log, result) && result.Errors == 0;
  if (!report.empty()) std::ofstream(report) << "[Result]\nStatus=" << (ok ? "ok" : "error") << "\n";
  log << (ok ? "Check OK\n" : "Check found errors\n");
  return ok ? 0 : 1;
}
