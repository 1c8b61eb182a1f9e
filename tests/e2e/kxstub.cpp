// Stand-in for a console program of the package, run by the batch-file tests.
// It takes its answers from the stored-input file (-sti) or command file
// (-cmf), writes its log only to the -lon/-los file ("%sti" = the stored-input
// name with extension .log) and, when "rpt" was answered, a report file with
// section [Result]. Answers that steer it, each followed by a value line:
//   out FILE    write FILE as the program's output
//   exit N      end with exit code N
//   dro FILE    delete FILE when ending without error
//   rpt FILE    (or RPT) write the report file
//   echo TEXT   print TEXT on standard output
// and the single answers "nolog" (write no log) and "kill" (die by SIGTERM). Other answers are ignored.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Answer(const std::string& line) {
  std::size_t bang = line.find('!');
  return Trim(bang == std::string::npos ? line : line.substr(0, bang));
}

std::string Stem(const std::string& argv0) {
  std::size_t slash = argv0.find_last_of('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = Stem(argv[0]);
  std::string sti, cmf, log;
  std::vector<std::string> words(argv + 1, argv + argc);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    bool hasValue = i + 1 < words.size();
    if (w == "-sti" && hasValue) {
      sti = words[++i];
    } else if (w == "-cmf" && hasValue) {
      cmf = words[++i];
    } else if ((w == "-lon" || w == "-los") && hasValue) {
      log = words[++i];
    } else {
      std::cerr << name << ": unexpected argument " << w << '\n';
      return 2;
    }
  }
  if (log == "%sti") {
    if (sti.empty()) {
      std::cerr << name << ": %sti needs -sti\n";
      return 2;
    }
    std::size_t dot = sti.find_last_of('.');
    std::size_t slash = sti.find_last_of('/');
    log = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? sti : sti.substr(0, dot)) + ".log";
  }
  std::vector<std::string> answers;
  const std::string& input = !sti.empty() ? sti : cmf;
  if (!input.empty()) {
    std::ifstream in(input);
    if (!in) {
      std::cerr << name << ": cannot open " << input << '\n';
      return 2;
    }
    for (std::string line; std::getline(in, line);) answers.push_back(Answer(line));
  }
  std::string out, report, dro;
  int code = 0;
  bool writeLog = true;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string& a = answers[i];
    bool hasValue = i + 1 < answers.size();
    if (a == "nolog") writeLog = false;
    if (!hasValue) continue;
    if (a == "out") out = answers[++i];
    else if (a == "exit") code = std::stoi(answers[++i]);
    else if (a == "dro") dro = answers[++i];
    else if (a == "rpt" || a == "RPT") report = answers[++i];
    else if (a == "echo") std::cout << answers[++i] << '\n';
  }
  for (const std::string& a : answers)
    if (a == "kill") std::raise(SIGTERM);
  std::cout << name << " started\n";
  if (!out.empty()) std::ofstream(out) << "output of " << name << '\n';
  if (writeLog && !log.empty()) {
    std::ofstream l(log);
    l << "Log of " << name << '\n';
    l << "Answers from " << input << '\n';
    l << "Exit code " << code << '\n';
  }
  if (!report.empty()) std::ofstream(report) << "[Result]\nStatus = " << (code == 0 ? "ok" : "error") << '\n';
  if (code == 0 && !dro.empty()) std::remove(dro.c_str());
  return code;
}
