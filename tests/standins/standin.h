// Shared by the stand-ins of the package's console programs, read as the real
// programs read them: the command line (-sti answers, -los or -lon log, "%sti"
// naming the log after the stored input), the basic-options menu (one option
// a line, "rpt" followed by the report file, ended by a blank answer), the
// program's own answers after it, the log, and the report that the orderly
// stop writes whenever the report option was chosen. A test makes a run fail
// with <PROGRAM>_FAIL = "[tag:]nooutput|status|nolog": nolog and nooutput end
// at once (no output, no report; nolog also no log), status reports an error
// and says so on standard error.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace standin {

inline std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Run {
  std::string sti, log;
  std::vector<std::string> options;  // lower case, in the order chosen
  std::string report;                // "" without the report option
  std::vector<std::string> answers;  // the lines after the options, as written
  std::vector<std::string> lines;    // the whole stored input
  std::string program;
  std::string failValue;             // <PROGRAM>_FAIL as set
  std::string mode;                  // how this run fails; "" when it succeeds
};

// Reads the command line, the stored input and the fail setting. False when
// there is no stored-input file to read.
inline bool Start(int argc, char** argv, const char* envName, Run& r) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-sti") r.sti = argv[i + 1];
    if (a == "-los" || a == "-lon") r.log = argv[i + 1];
  }
  if (r.log == "%sti") r.log = std::filesystem::path(r.sti).replace_extension(".log").string();
  std::ifstream in(r.sti);
  if (r.sti.empty() || !in) return false;
  for (std::string l; std::getline(in, l);) r.lines.push_back(!l.empty() && l.back() == '\r' ? l.substr(0, l.size() - 1) : l);
  std::size_t k = 0;
  for (; k < r.lines.size(); ++k) {
    const std::string opt = Lower(Trim(r.lines[k]));
    if (opt.empty()) {
      ++k;
      break;
    }
    r.options.push_back(opt);
    if (opt == "rpt" && k + 1 < r.lines.size()) r.report = Trim(r.lines[++k]);
  }
  r.answers.assign(r.lines.begin() + static_cast<std::ptrdiff_t>(std::min(k, r.lines.size())), r.lines.end());
  r.program = std::filesystem::path(argv[0]).filename().string();
  if (const char* f = std::getenv(envName)) r.failValue = f;
  return true;
}

// Settles how this run fails, for a setting "[tag:]mode" (a mode without a
// tag applies to every run, a tagged one only to runs of that tag), and
// writes the log unless the run is to leave none. Returns the mode.
inline std::string Begin(Run& r, const std::string& tag) {
  const auto colon = r.failValue.find(':');
  if (colon == std::string::npos)
    r.mode = r.failValue;
  else
    r.mode = r.failValue.substr(0, colon) == tag ? r.failValue.substr(colon + 1) : "";
  if (r.mode != "nolog" && !r.log.empty()) {
    std::ofstream log(r.log);
    log << "Stand-in run of " << r.program << (r.mode.empty() ? "" : " failing: " + r.mode) << "\n";
    for (const auto& x : r.lines) log << "  " << x << "\n";
  }
  return r.mode;
}

inline bool HasOption(const Run& r, const std::string& opt) {
  for (const auto& o : r.options)
    if (o == opt) return true;
  return false;
}

inline std::string Answer(const Run& r, std::size_t k) { return k < r.answers.size() ? Trim(r.answers[k]) : ""; }

// The orderly stop: the report, when one was asked for, and the exit code;
// a run that failed says so on standard error, as the real programs do.
// extra holds further "key = value" lines of the report.
inline int Stop(const Run& r, bool ok, const std::string& extra = "") {
  if (!ok)
    std::cerr << "%% " << r.program << ": the run ended with an error" << (r.mode.empty() ? "" : " (" + r.mode + ")")
              << "\n";
  if (!r.report.empty())
    std::ofstream(r.report) << "[Result]\nPRVer Integer = 51000\n" << extra << "Status = " << (ok ? "ok" : "error") << "\n";
  if (!r.log.empty() && r.mode != "nolog")
    std::ofstream(r.log, std::ios::app) << (ok ? "(The program completed without error.)\n"
                                               : "(The program terminated with an error.)\n");
  return ok ? 0 : 1;
}

// The folder of the running program (from /proc, else argv[0]).
inline std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) p = std::filesystem::absolute(argv0, ec);
  return p.parent_path().string();
}

inline bool Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace standin
