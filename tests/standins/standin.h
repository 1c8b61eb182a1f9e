// Shared by the stand-ins of the package's console programs: the command
// line (-sti answers -los log), the answer lines, the report and the ways a
// test makes a run fail (<PROGRAM>_FAIL = "[tag:]nooutput|status|nolog").
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace standin {

struct Run {
  std::string sti, log;
  std::vector<std::string> lines;
  std::string failMode;  // "" when this run succeeds
};

inline bool Start(int argc, char** argv, const char* envName, const std::string& tag, Run& r) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-sti") r.sti = argv[i + 1];
    if (std::string(argv[i]) == "-los") r.log = argv[i + 1];
  }
  std::ifstream in(r.sti);
  if (!in) return false;
  std::string l;
  while (std::getline(in, l)) r.lines.push_back(l);
  if (const char* f = std::getenv(envName)) {
    std::string v = f;
    const auto colon = v.find(':');
    if (colon == std::string::npos)
      r.failMode = v;
    else if (v.substr(0, colon) == tag)
      r.failMode = v.substr(colon + 1);
  }
  if (r.failMode != "nolog") {
    std::ofstream log(r.log);
    log << "Stand-in run" << (r.failMode.empty() ? "" : " failing: " + r.failMode) << "\n";
    for (const auto& x : r.lines) log << "  " << x << "\n";
  }
  return true;
}

// The folder of the running program (from /proc, else argv[0]).
inline std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) p = std::filesystem::absolute(argv0, ec);
  return p.parent_path().string();
}

inline std::string Line(const Run& r, std::size_t k) { return k < r.lines.size() ? r.lines[k] : ""; }

inline void Report(const std::string& file, bool ok, const std::string& extra = "") {
  std::ofstream rpt(file);
  rpt << "[Result]\nStatus=" << (ok ? "ok" : "error") << "\n" << extra;
}

inline bool Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

}  // namespace standin
