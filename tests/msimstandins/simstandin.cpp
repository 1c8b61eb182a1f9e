// Stand-in for the console programs of a Morlane simulation run. It acts by
// the name it is started as: the main model "ulvo" (report run, solve, and
// the solve of a sensitivity point), the seven modules, "poldex" (as the
// module its command file names), "brunixa", "tarvoa", "tembra", "convbase",
// "convprm", and the package programs of a sensitivity analysis: "pexoa",
// "dexelta", "clemota" and "pellane". It reads what Morlane wrote, checks
// that the files named there exist and writes the outputs the real program
// would.
//
// MORLANE_STANDIN_FAIL = "[name:]mode" makes a run (of that name) misbehave:
// "fail" ends with exit code 1 after its log, "nooutput" writes no output,
// "nolog" writes no log of its own, "slow" takes four seconds, "fail@k"
// fails the solve of sensitivity point k only. Morlane never sets it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hardata/harfile.h"
#include "hardata/newdim.h"
#include "msimstandins/ssamodel.h"
#include "support/solfixture.h"
#include "support/solset.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::string Unquote(std::string s) {
  s = Trim(s);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> v;
  std::ifstream in(path);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    v.push_back(l);
  }
  return v;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// Files are opened by the exact names Morlane wrote, as the real programs on
// Linux open them: a name in another letter case is a missing file.
bool Exists(const std::string& path) { return fs::exists(path); }

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream o(path, std::ios::binary);
  o << text;
  return static_cast<bool>(o);
}

// A header of one real value.
kx::PHeadRec OneRealHeader(const std::string& header, float value) {
  kx::PHeadRec h = kx::NewHeadRec();
  h->Name = header;
  h->LongName = "made by the stand-in";
  h->Type = "RE";
  h->Storage = "FULL";
  h->Dims = kx::HeaderDims7({1});
  h->NDim = 1;
  std::string err;
  if (!kx::TurnRLtoRE(h.get(), err) || !kx::AllocBlankData(h.get(), err)) return nullptr;
  h->HeadMat.Flat()[0] = value;
  if (!kx::CompleteHeaderRecord(h.get(), err)) return nullptr;
  return h;
}

// A header-array file of one real value.
bool WriteSmallHar(const std::string& path, const std::string& header, float value) {
  kx::PHeadRec h = OneRealHeader(header, value);
  std::string err, name;
  return h && kx::WriteHeaderAsHarFile(path, "standin", "now", h, name, err);
}

// "file <logical> = <path>;" statements of a command file, logical in lower case.
std::map<std::string, std::string> FileStatements(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> files;
  for (const auto& raw : lines) {
    const std::string l = Trim(raw);
    if (l.empty() || l[0] == '!') continue;
    const std::string low = Lower(l);
    const auto eq = l.find('=');
    const auto semi = l.rfind(';');
    if (eq == std::string::npos || semi == std::string::npos || semi < eq) continue;
    std::string left = Trim(low.substr(0, eq));
    std::string right = Unquote(l.substr(eq + 1, semi - eq - 1));
    if (left.rfind("file ", 0) == 0) files[Trim(left.substr(5))] = right;
    if (left == "aux files" || left == "solution file" || left == "equations file")
      files[left] = right;
  }
  return files;
}

struct Run {
  std::string name;  // as started, lower case, no ".exe"
  std::string sti, cmf, log;
  std::string fail;  // "" when this run behaves
  std::ostringstream logText;
  int exitCode = 0;

  void Fail(const std::string& why) {
    logText << "%% Stand-in " << name << " failed: " << why << "\n";
    exitCode = 1;
  }
  bool Outputs() const { return fail != "nooutput"; }
};

void ReportRun(Run& r, const std::vector<std::string>& answers) {
  for (std::size_t i = 0; i + 1 < answers.size(); ++i)
    if (Lower(Trim(answers[i])) == "rpt") {
      WriteText(Trim(answers[i + 1]), "[Result]\nZKVer Large=78200\nStatus=error\n");
      r.logText << "Report file " << Trim(answers[i + 1]) << " written\n";
    }
  r.exitCode = 1;  // the report run always ends this way
}

std::string AccuracyBlock(int six, int five) {
  return "  " + std::to_string(six) + " results are judged accurate to 6 figures.\n  " +
         std::to_string(five) + " results are judged accurate to 5 figures.\n\n";
}

void MainModel(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  // Every input it names must be there: the data, the parameters and the
  // shock files.
  for (const auto& [logical, path] : files) {
    if (logical == "solution file" || logical == "aux files" || logical == "equations file")
      continue;
    if (!Exists(path)) r.Fail("cannot find file " + path + " (" + logical + ")");
  }
  for (const auto& raw : lines) {
    const std::string low = Lower(raw);
    if (raw.rfind("!", 0) == 0) continue;
    for (const char* marker : {"select from file ", "= file "}) {
      const auto at = low.find(marker);
      if (at == std::string::npos) continue;
      std::string rest = raw.substr(at + std::string(marker).size());
      const auto end = rest.find_first_of(";");
      rest = rest.substr(0, end);
      const auto header = Lower(rest).find(" header");
      if (header != std::string::npos) rest = rest.substr(0, header);
      if (!Exists(Unquote(rest))) r.Fail("cannot find shock file " + Unquote(rest));
    }
  }
  if (r.exitCode != 0) return;
  const auto sol = files.find("solution file");
  if (sol == files.end()) {
    r.Fail("no solution file statement");
    return;
  }
  r.logText << " Solving the model.\n Below are for levels values\n" << AccuracyBlock(40, 2)
            << " NEXT SUMMARY IS FOR UPDATED DATA FROM LOGICAL FILE ULVODATA\n"
            << AccuracyBlock(30, 1) << " Solution written.\n";
  if (!r.Outputs()) return;
  std::string err;
  if (!kxtest::MakeSolutionSpec().Write(sol->second + ".sl4", err)) r.Fail(err);
  for (const char* companion : {".slc", ".avc", ".udc"})
    WriteText(sol->second + companion, "stand-in companion of the solution\n");
  // Extrapolating from several step counts, the program reports how accurate
  // the extrapolated results are.
  for (const auto& raw : lines) {
    const std::string l = Lower(Trim(raw));
    if (l.rfind("steps", 0) != 0 || l.find('=') == std::string::npos) continue;
    if (Words(l.substr(l.find('=') + 1)).size() > 1)
      WriteText(sol->second + ".xac", " Extrapolation accuracy summary of the stand-in:\n" +
                                          AccuracyBlock(40, 2));
  }
  const auto data = files.find("ulvodata");
  if (data == files.end() || !WriteSmallHar("gdata.upd", "DVER", 5)) r.Fail("no updated data");
}

// The solution set of the sample's model: tms(COM,REG) and pop(REG)
// exogenous, qo(COM,REG) endogenous.
kxtest::SolSetSpec SampleSolSet() {
  kxtest::SolSetSpec s;
  s.sets = {{"REG", "Regions", {"eu", "usa", "row"}}, {"COM", "Commodities", {"food", "mfg"}}};
  s.vars = {{"tms", "Import tariff power", {2, 1}, 'p', 'X', {}, true, true, {}},
            {"pop", "Population", {1}, 'p', 'X', {}, true, true, {}},
            {"qo", "Output", {2, 1}, 'p', 'N', {}, true, true, {}}};
  s.description = {"Sample simulation solved by the stand-in"};
  return s;
}

void Brunixa(Run& r, const std::vector<std::string>& answers) {
  if (answers.size() < 2) {
    r.Fail("too few answers");
    return;
  }
  if (!r.Outputs()) return;
  const std::string stiName = Lower(fs::path(r.sti).filename().string());
  std::string err;
  if (stiName == "brunixa.inp") {
    const std::string sol = Trim(answers[answers.size() - 1]);
    const std::string stem = sol.substr(0, sol.rfind('.'));
    if (!Exists(stem + ".sl4")) {
      r.Fail("cannot find " + stem + ".sl4");
      return;
    }
    if (!kxtest::WriteSolSet(SampleSolSet(), ".", stem, err)) r.Fail(err);
  } else {
    // sldecomp.inp and GEBRUNIX.inp: the solution file is the last non-empty answer.
    std::string out;
    for (const auto& a : answers)
      if (!Trim(a).empty()) out = Trim(a);
    if (out.find(".sol") == std::string::npos) out = "geelast.sol";
    if (!WriteSmallHar(out, "SOL1", 1)) r.Fail("cannot write " + out);
  }
}

// A base tax file of the Shocks module: a text data file of the sample's
// COM x REG, each value the per-cent change of power that removes the tax.
bool WriteBaseTaxFile(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  std::string header = stem.substr(0, 4);
  for (char& c : header)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return WriteText(path, "! Base tax data for " + stem + " written by the stand-in\n2 3 Real "
                         "SpreadSheet Header \"" + header + "\" LongName \"" + stem +
                         ": power change that removes the tax\";\n-20,-10,0\n-15,-5,-8\n");
}

// The logical files a module reads; every other file it names it writes.
bool ModuleInput(const std::string& logical) {
  for (const char* in : {"ulvosets", "ulvodata", "ulvoparm", "gbruniar", "ulvosol", "ulvobase",
                         "ulvoupdate"})
    if (logical == in) return true;
  return false;
}

// A module (or Poldex running one): fails, as the real program does, when a
// file it reads is missing, and writes every file it makes, over an older
// one too.
void Module(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  for (const auto& [logical, path] : files)
    if (ModuleInput(logical) && !Exists(path))
      r.Fail("cannot find file " + path + " (" + logical + ")");
  if (r.exitCode != 0 || !r.Outputs()) return;
  for (const auto& [logical, path] : files) {
    if (logical == "aux files" || ModuleInput(logical)) continue;
    const bool baseTax = fs::path(path).extension() == ".shk";
    if (!(baseTax ? WriteBaseTaxFile(path) : WriteSmallHar(path, "OUT1", 1)))
      r.Fail("cannot write " + path);
  }
}

std::string ModuleOfCmf(const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  const auto aux = files.find("aux files");
  if (aux == files.end()) return {};
  return Lower(fs::path(aux->second).filename().string());
}


// ---------------------------------------------------------------------------
// Sensitivity analysis. The stand-in's model is the sample's: tms(COM,REG) and
// pop(REG) exogenous, qo(COM,REG) endogenous, with REG (eu, usa, row) and COM
// (food, mfg); its results are those of ssamodel.h.

struct SsaVar {
  const char* name;
  int size;
};
constexpr SsaVar kSsaVars[] = {{"tms", 6}, {"pop", 3}, {"qo", 6}};

int SsaVarSize(const std::string& lowerName) {
  for (const SsaVar& v : kSsaVars)
    if (lowerName == v.name) return v.size;
  return 0;
}

// An answer without its "!" comment, trimmed.
std::string Answer(const std::string& line) {
  const auto bang = line.find('!');
  return Trim(bang == std::string::npos ? line : line.substr(0, bang));
}

bool ParseReal(const std::string& text, double& v) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end != nullptr && *end == '\0';
}

// The shocks of a command file by component (key "tms1"): statements of one
// component (" Shock tms 3 = -9.5 ;") and of a whole variable ("shock tms =
// uniform -10;", "shock tms(com,reg) = -10;"). Other forms are logged.
void ReadShocks(Run& r, const std::vector<std::string>& lines, ssamodel::Inputs& x) {
  for (const auto& raw : lines) {
    const std::string l = Lower(Trim(raw));
    if (l.rfind("shock ", 0) != 0) continue;
    const auto eq = l.find('=');
    const auto semi = l.rfind(';');
    if (eq == std::string::npos || semi == std::string::npos || semi < eq) continue;
    const std::vector<std::string> left = Words(l.substr(0, eq));
    std::vector<std::string> right = Words(l.substr(eq + 1, semi - eq - 1));
    if (!right.empty() && right[0] == "uniform") right.erase(right.begin());
    double v = 0;
    if (right.size() != 1 || !ParseReal(right[0], v)) {
      r.logText << " (shock not used: " << Trim(raw) << ")\n";
      continue;
    }
    if (left.size() == 3) {
      x[left[1] + left[2]] = v;
      continue;
    }
    std::string var = left.size() == 2 ? left[1] : "";
    const auto paren = var.find('(');
    if (paren != std::string::npos) {
      if (var.find('"') != std::string::npos) var.clear();
      else var.resize(paren);
    }
    const int size = SsaVarSize(var);
    if (size == 0) {
      r.logText << " (shock not used: " << Trim(raw) << ")\n";
      continue;
    }
    for (int c = 1; c <= size; ++c) x[var + std::to_string(c)] = v;
  }
}

// Every real header of a header-array file by element (key "elas2").
bool ReadParameters(const std::string& path, ssamodel::Inputs& x, std::string& err) {
  kx::PHarData h;
  bool skipped = false;
  if (!kx::ReadHarFile(path, h, false, false, skipped, err)) return false;
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    const kx::THeadRec* head = h->Headers[static_cast<std::size_t>(i)].get();
    if (head == nullptr || head->Type != "RE") continue;
    const auto flat = head->HeadMat.Flat();
    for (std::size_t k = 0; k < flat.size(); ++k)
      x[Lower(Trim(head->Name)) + std::to_string(k + 1)] = flat[k];
  }
  return true;
}

// The counts and list of a closure part as the solution file holds them: a
// variable wholly in it by its count alone, others by their components.
void ClosureLists(const std::vector<std::vector<int>>& comps, std::vector<std::int32_t>& counts,
                  std::vector<std::int32_t>& list) {
  counts.clear();
  list.clear();
  for (std::size_t v = 0; v < comps.size(); ++v) {
    counts.push_back(static_cast<std::int32_t>(comps[v].size()));
    if (static_cast<int>(comps[v].size()) != kSsaVars[v].size)
      for (int c : comps[v]) list.push_back(c);
  }
}

// A cumulative solution of the stand-in's model: tms and pop exogenous (the
// shocked components in x), qo's six results.
bool WriteSsaSolution(const std::string& path, const ssamodel::Inputs& x,
                      const std::array<double, 6>& results, std::string& err) {
  // The headers of both solution readers: the console programs' (MODL,
  // VARS, VCNA, VCAR, VCLB, ORND, UVAL, PSHK) and the windowed programs'.
  kxtest::HarSpec s;
  s.Text("XXWT", {"ha"}, 2);
  s.Text("XXPG", {"standin", "1.0"}, 20);
  s.Text("XXTD", {kxtest::kFixStamp}, 40);
  s.Text("MODL", {"ULVO", "1", "Sample model of the stand-in"}, 60);
  s.Text("VDSC", {"Sensitivity point solved by the stand-in"}, 79);
  s.Text("STNM", {"REG", "COM", "DEV"}, 12);
  s.Text("STLB", {"Regions", "Commodities", "Developed regions"}, 80);
  s.Ints("SSZ ", {3, 2, 2});
  s.Text("ELST", {"k", "k", "k"}, 1);
  s.Ints("ELAD", {1, 4, 6});
  s.Text("STEL", {"eu", "usa", "row", "food", "mfg", "eu", "usa"}, 12);
  s.Ints("SSLS", {3});
  s.Ints("SSBS", {1});
  s.Text("STTP", {"n", "n", "n"}, 1);
  s.Ints("SSIO", {0});
  s.Ints("SSMS", {1});
  s.Ints("SSMP", {1, 2});
  s.Text("STIM", {"", "", ""}, 6);
  s.Ints("SIST", {0, 0, 0});
  s.Text("VARS", {"tms", "pop", "qo"}, 15);
  s.Ints("VCNA", {2, 1, 2});
  s.Ints("VCAR", {2, 1, 1, 2, 1});
  s.Text("VCLB", {"Import tariff power", "Population", "Output"}, 80);
  s.Text("VCNM", {"tms", "pop", "qo"}, 15);
  s.Ints("VCNI", {2, 1, 2});
  s.Ints("VCSN", {2, 1, 1, 2, 1});
  s.Text("VCS0", {"c", "c", "c"}, 1);
  s.Text("VCT0", {"p", "p", "p"}, 1);
  s.Text("VCL0", {"Import tariff power", "Population", "Output"}, 40);
  s.Ints("VNCP", {6, 3, 6});
  std::vector<std::vector<int>> exog = {{1, 2, 3, 4, 5, 6}, {1, 2, 3}, {}};
  std::vector<std::vector<int>> shocked(3);
  std::vector<float> shocks;
  for (int v = 0; v < 2; ++v)
    for (int c = 1; c <= kSsaVars[v].size; ++c) {
      const auto it = x.find(std::string(kSsaVars[v].name) + std::to_string(c));
      if (it == x.end()) continue;
      shocked[static_cast<std::size_t>(v)].push_back(c);
      shocks.push_back(static_cast<float>(it->second));
    }
  std::vector<std::int32_t> counts, list;
  ClosureLists(exog, counts, list);
  s.Ints("OREX", counts);
  s.Ints("OREL", list);
  ClosureLists({{}, {}, {1, 2, 3, 4, 5, 6}}, counts, list);
  s.Ints("ORND", counts);
  s.Ints("ORNL", list);
  s.Reals("UVAL", {0.1f});
  ClosureLists(shocked, counts, list);
  s.Ints("SHCK", counts);
  s.Ints("SHCL", list);
  std::vector<std::int32_t> starts;
  std::int32_t at = 1;
  for (std::int32_t c : counts) {
    starts.push_back(c > 0 ? at : 0);
    at += c;
  }
  s.Ints("PSHK", starts);
  if (shocks.empty()) shocks.push_back(0.0f);
  s.Reals("SHOC", shocks);
  s.Text("CINA", {"y", "n"}, 1);
  ClosureLists({{}, {}, {1, 2, 3, 4, 5, 6}}, counts, list);
  s.Ints("CMND", counts);
  s.Ints("CMNL", list);
  std::vector<float> cums;
  for (double v : results) cums.push_back(static_cast<float>(v));
  s.Reals("CUMS", cums);
  return s.Write(path, err);
}

// The sensitivity point in hand, from the calculation number file; 0 unknown.
int SsaPoint() {
  std::ifstream in("saclc.clc");
  int k = 0;
  in >> k;
  return in ? k : 0;
}

// The model solved at one quadrature point: "cmf" and the command file.
void SsaSolve(Run& r, const std::vector<std::string>& answers) {
  if (answers.size() < 2) return r.Fail("too few answers");
  const std::string cmf = Trim(answers[1]);
  if (!Exists(cmf)) return r.Fail("cannot find command file " + cmf);
  const std::vector<std::string> lines = ReadLines(cmf);
  const auto files = FileStatements(lines);
  for (const auto& [logical, path] : files) {
    if (logical == "solution file" || logical == "aux files" || logical == "equations file")
      continue;
    if (!Exists(path)) r.Fail("cannot find file " + path + " (" + logical + ")");
  }
  const int point = SsaPoint();
  if (r.fail.rfind("fail@", 0) == 0 && std::to_string(point) == r.fail.substr(5))
    r.Fail("asked to fail at point " + std::to_string(point));
  if (r.exitCode != 0) return;
  ssamodel::Inputs x;
  ReadShocks(r, lines, x);
  const auto par = files.find("ulvoparm");
  std::string err;
  ssamodel::Inputs params;
  if (par != files.end() && !ReadParameters(par->second, params, err))
    return r.Fail("cannot read the parameters: " + err);
  // What it received, for the test to read: one line a point.
  std::ofstream rec("standin.rcv", std::ios::app);
  rec << "point " << point;
  char buf[64];
  for (const auto* m : {&x, &params})
    for (const auto& [k, v] : *m) {
      std::snprintf(buf, sizeof buf, " %s=%.9g", k.c_str(), v);
      rec << buf;
    }
  rec << "\n";
  for (const auto& kv : params) x.insert(kv);
  r.logText << " Solving the model at point " << point << ".\n Solution written.\n";
  if (!r.Outputs()) return;
  const std::string base = cmf.substr(0, cmf.size() - fs::path(cmf).extension().string().size());
  if (!WriteSsaSolution(base + ".sl4", x, ssamodel::Results(x), err)) r.Fail(err);
}

// Header name of file, or nil with err saying so.
kx::PHeadRec Header(const std::string& file, const char* name, std::string& err) {
  kx::PHeadRec h;
  if (!kx::ReadHeaderFromHarFile(file, name, false, h, err) || !h) {
    err += std::string(" no header ") + name;
    h.reset();
  }
  return h;
}

// Integer vector of a "2I" header of one column.
bool IntHeader(const std::string& file, const char* name, std::vector<std::int32_t>& v,
               std::string& err) {
  kx::PHeadRec h = Header(file, name, err);
  if (!h) return false;
  v.clear();
  for (std::int32_t i = 1; i <= h->NRows; ++i) v.push_back(h->IntData[static_cast<std::size_t>(i)][1]);
  return true;
}

bool RealHeader(const std::string& file, const char* name, std::vector<double>& v,
                std::string& err) {
  kx::PHeadRec h = Header(file, name, err);
  if (!h) return false;
  v.clear();
  for (float f : h->HeadMat.Flat()) v.push_back(f);
  return true;
}

// Pexo: the formatted solution file of a cumulative solution, with the
// shocks first when asked ("shk").
void Pexoa(Run& r, const std::vector<std::string>& answers) {
  std::size_t i = 0;
  bool shk = false;
  for (; i < answers.size() && !Answer(answers[i]).empty(); ++i)
    if (Lower(Answer(answers[i])) == "shk") shk = true;
  if (i + 2 >= answers.size()) return r.Fail("too few answers");
  const std::string sl4 = Answer(answers[i + 1]), slf = Answer(answers[i + 2]);
  std::string err;
  std::vector<std::int32_t> ncp, counts, list;
  std::vector<double> shocks, cums;
  if (!IntHeader(sl4, "VNCP", ncp, err) || !RealHeader(sl4, "CUMS", cums, err) ||
      (shk && (!IntHeader(sl4, "SHCK", counts, err) || !IntHeader(sl4, "SHCL", list, err) ||
               !RealHeader(sl4, "SHOC", shocks, err))))
    return r.Fail("cannot read " + sl4 + ":" + err);
  if (!r.Outputs()) return;
  std::ostringstream o;
  char buf[64];
  if (shk) {
    o << " -1\n";
    std::size_t at = 0, next = 0;
    for (std::size_t v = 0; v < counts.size() && v < ncp.size(); ++v)
      for (std::int32_t c = 1; c <= counts[v]; ++c) {
        const std::int32_t comp = counts[v] == ncp[v] ? c : list.at(at++);
        std::snprintf(buf, sizeof buf, " %zu %d %.9E\n", v + 1, comp, shocks.at(next++));
        o << buf;
      }
    o << " 0 0 0.0\n";
  }
  o << " " << cums.size() << " 1\n";
  for (std::size_t k = 0; k < cums.size(); ++k) {
    std::snprintf(buf, sizeof buf, "%16.8E", cums[k]);
    o << buf << ((k % 5 == 4 || k + 1 == cums.size()) ? "\n" : "");
  }
  if (!WriteText(slf, o.str())) r.Fail("cannot write " + slf);
}

// The numbers of a text data file's first array, after its how-much-data
// statement; the sizes it gives.
bool ReadTextArray(const std::string& path, std::vector<int>& sizes, std::vector<double>& v) {
  std::ifstream in(path);
  if (!in) return false;
  std::string statement;
  bool inValues = false;
  sizes.clear();
  v.clear();
  for (std::string line; std::getline(in, line);) {
    const auto bang = line.find('!');
    if (bang != std::string::npos) line.resize(bang);
    if (!inValues) {
      const auto semi = line.find(';');
      statement += " " + line.substr(0, semi);
      if (semi == std::string::npos) continue;
      inValues = true;
      for (const std::string& w : Words(statement)) {
        if (w.find_first_not_of("0123456789") != std::string::npos) break;
        sizes.push_back(std::stoi(w));
      }
      continue;
    }
    for (std::string w : Words(line)) {
      double d = 0;
      if (!w.empty() && w.back() == ',') w.pop_back();
      if (ParseReal(w, d)) v.push_back(d);
    }
  }
  return inValues;
}

kx::THeadRec* FindHeader(kx::THarData& h, const std::string& name) {
  for (std::int32_t i = 1; i <= h.NHeaders; ++i) {
    kx::THeadRec* head = h.Headers[static_cast<std::size_t>(i)].get();
    if (head != nullptr && Lower(Trim(head->Name)) == Lower(Trim(name))) return head;
  }
  return nullptr;
}

// Size of dimension d (1-based) of a real header: dimension 1 stands at
// position 7, dimension 2 at position 6.
int DimSize(const kx::THeadRec& h, int d) { return h.Dims[8 - d]; }

// Element k (0-based, in row order for a matrix) of a real header.
float& RowOrder(kx::THeadRec& h, std::size_t k) {
  if (h.NDim < 2) return h.HeadMat.Flat()[k];
  const int cols = DimSize(h, 2);
  kx::TInt7 idx = kx::TInt7::Filled(1);
  idx[7] = static_cast<int>(k) / cols + 1;
  idx[6] = static_cast<int>(k) % cols + 1;
  return h.HeadMat.At(idx);
}

// Dexelt: modifies headers of an existing header-array file entry by entry
// ("m", "a"/"s", "o", positions and value) or whole from a text data file
// ("m", "r", "w", "g", "f", file), and writes the result with the other
// headers when told ("a").
void Dexelta(Run& r, const std::vector<std::string>& answers) {
  std::size_t i = 0;
  auto next = [&]() -> std::string { return i < answers.size() ? Answer(answers[i++]) : "\x01"; };
  while (i < answers.size() && !Answer(answers[i]).empty()) ++i;  // options
  ++i;
  if (Lower(next()) != "y") return r.Fail("expected a file based on an existing one");
  const std::string in = next(), out = next();
  kx::PHarData h;
  bool skipped = false;
  std::string err;
  if (!kx::ReadHarFile(in, h, false, false, skipped, err))
    return r.Fail("cannot read " + in + ": " + err);
  std::vector<std::string> modified;
  bool transferAll = false;
  for (std::string c = Lower(next()); c != "\x01"; c = Lower(next())) {
    if (c == "ex") {
      const std::string a = Lower(next());
      transferAll = a == "a";
      if (transferAll) next();
      break;
    }
    if (c != "mw") return r.Fail("unexpected answer " + c);
    const std::string name = next();
    kx::THeadRec* head = FindHeader(*h, name);
    if (head == nullptr || head->Type != "RE") return r.Fail("no real header " + name);
    modified.push_back(Lower(Trim(name)));
    for (std::string m = Lower(next());; m = Lower(next())) {
      if (m == "w") {
        next();  // nothing else based on this
        break;
      }
      if (m != "m") return r.Fail("unexpected answer " + m);
      const std::string op = Lower(next());
      if (op == "a" || op == "s") {
        if (Lower(next()) != "o") return r.Fail("expected one entry");
        const std::vector<std::string> w = Words(next());
        if (w.size() < 2) return r.Fail("expected positions and a value");
        kx::TInt7 idx = kx::TInt7::Filled(1);
        for (std::size_t k = 0; k + 1 < w.size() && k < 7; ++k)
          idx[7 - static_cast<int>(k)] = std::stoi(w[k]);
        for (int p = 1; p <= 7; ++p)
          if (idx[p] < 1 || idx[p] > head->Dims[p]) return r.Fail("no entry at " + w[0]);
        double v = 0;
        if (!ParseReal(w.back(), v)) return r.Fail("bad value " + w.back());
        float& e = head->HeadMat.At(idx);
        e = op == "a" ? static_cast<float>(e + v) : static_cast<float>(e * v);
      } else if (op == "r") {
        next();  // whole matrix
        next();  // general matrix
        if (Lower(next()) != "f") return r.Fail("expected a formatted file");
        const std::string file = next();
        std::vector<int> sizes;
        std::vector<double> v;
        if (!ReadTextArray(file, sizes, v)) return r.Fail("cannot read " + file);
        if (v.size() != head->HeadMat.Flat().size())
          return r.Fail(file + " holds " + std::to_string(v.size()) + " values");
        for (std::size_t k = 0; k < v.size(); ++k) RowOrder(*head, k) = static_cast<float>(v[k]);
      } else {
        return r.Fail("unexpected answer " + op);
      }
    }
  }
  if (!transferAll)
    for (std::int32_t k = 1; k <= h->NHeaders; ++k) {
      kx::PHeadRec& head = h->Headers[static_cast<std::size_t>(k)];
      if (head && std::find(modified.begin(), modified.end(), Lower(Trim(head->Name))) ==
                      modified.end())
        head.reset();
    }
  if (!r.Outputs()) return;
  if (!kx::PurgeNilHeaders(h.get(), err)) return r.Fail(err);
  std::string name;
  if (!kx::WriteHarFile(out, "dexelta", "now", h.get(), name, err))
    r.Fail("cannot write " + out + ": " + err);
}

// Clemot: one real header of a header-array file as a text data file
// ("o", header, "e").
void Clemota(Run& r, const std::vector<std::string>& answers) {
  std::size_t i = 0;
  auto next = [&]() -> std::string { return i < answers.size() ? Answer(answers[i++]) : ""; };
  while (i < answers.size() && !Answer(answers[i]).empty()) ++i;  // options
  ++i;
  const std::string in = next(), out = next();
  if (Lower(next()) != "o") return r.Fail("expected one header");
  const std::string name = next();
  kx::PHeadRec head;
  std::string err;
  if (!kx::ReadHeaderFromHarFile(in, name, false, head, err) || !head ||
      head->Type != "RE")
    return r.Fail("no real header " + name + " in " + in);
  if (!r.Outputs()) return;
  std::ostringstream o;
  o << "! Header " << name << " of " << in << "\n";
  for (int d = 1; d <= std::max(head->NDim, 1); ++d) o << DimSize(*head, d) << " ";
  o << "real row_order header \"" << Trim(name) << "\" ;\n";
  // A matrix a row a line, as each row is read by a statement of its own.
  const std::size_t n = head->HeadMat.Flat().size();
  const std::size_t perLine = head->NDim >= 2 ? static_cast<std::size_t>(DimSize(*head, 2)) : n;
  char buf[64];
  for (std::size_t k = 0; k < n; ++k) {
    std::snprintf(buf, sizeof buf, " %.9g", RowOrder(*head, k));
    o << buf << ((k + 1) % perLine == 0 || k + 1 == n ? "\n" : "");
  }
  if (!WriteText(out, o.str())) r.Fail("cannot write " + out);
}

// Brunix's shock list for the analysis: one statement per shocked component
// of the simulation's command file, " Shock tms 3 = -10 ;".
void ShockList(Run& r, const std::vector<std::string>& answers) {
  std::string sim, out;
  for (const auto& a : answers)
    if (!Answer(a).empty()) out = Answer(a);
  if (answers.size() > 4) sim = Answer(answers[4]);
  const std::string cmf = sim + ".cmf";
  if (!Exists(cmf)) return r.Fail("cannot find " + cmf);
  ssamodel::Inputs x;
  ReadShocks(r, ReadLines(cmf), x);
  std::ostringstream o;
  for (const SsaVar& v : kSsaVars)
    for (int c = 1; c <= v.size; ++c) {
      const auto it = x.find(std::string(v.name) + std::to_string(c));
      if (it != x.end()) o << " Shock " << v.name << " " << c << " = " << it->second << " ;\n";
    }
  if (r.Outputs() && !WriteText(out, o.str())) r.Fail("cannot write " + out);
}

// Brunix after the analysis's last point: the .sli and .sol of a solution.
void SsaBrunix(Run& r, const std::vector<std::string>& answers) {
  std::vector<std::string> a;
  for (const auto& l : answers)
    if (!Answer(l).empty()) a.push_back(Answer(l));
  if (a.size() < 4) return r.Fail("too few answers");
  const std::string sl4 = a[2], sli = a[a.size() - 2], sol = a.back();
  if (!Exists(sl4 + ".sl4")) return r.Fail("cannot find " + sl4 + ".sl4");
  if (!r.Outputs()) return;
  if (!WriteText(sli, "Solution information of " + sl4 + "\n") || !WriteSmallHar(sol, "SOL1", 1))
    r.Fail("cannot write " + sol);
}

// One file of the old vintage written in the new: every header kept, the
// vintage header ("DVER") set to 5.
bool ToVintage5(const std::string& in, const std::string& out, std::string& err) {
  kx::PHarData h;
  bool skipped = false;
  if (!kx::ReadHarFile(in, h, false, false, skipped, err)) return false;
  const std::int32_t old = kx::FindHeaderNo(h.get(), "DVER");
  if (old > 0 && !kx::DeleteHeader(old, h.get(), err)) return false;
  kx::PHeadRec v = OneRealHeader("DVER", 5);
  std::string name;
  return v && kx::AddHeaderNil(h.get(), v, err) && kx::PurgeNilHeaders(h.get(), err) &&
         kx::WriteHarFile(out, "convbase", "now", h.get(), name, err);
}

// ConvBase: the sets and core data of the old vintage (ULVOSETS, V4DATA)
// rewritten as the new vintage (V5SETS, V5DATA).
void ConvBase(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  for (const char* k : {"v4data", "ulvosets", "v5data", "v5sets"})
    if (!files.count(k)) return r.Fail(std::string("no file statement ") + k);
  for (const char* k : {"v4data", "ulvosets"})
    if (!Exists(files.at(k))) r.Fail("cannot find " + files.at(k));
  if (r.exitCode != 0 || !r.Outputs()) return;
  std::string err;
  if (!ToVintage5(files.at("v4data"), files.at("v5data"), err) ||
      !ToVintage5(files.at("ulvosets"), files.at("v5sets"), err))
    return r.Fail(err);
  r.logText << " Sets and core data converted to the new vintage.\n";
}
}  // namespace

int main(int argc, char** argv) {
  Run r;
  r.name = Lower(fs::path(argv[0]).filename().string());
  if (r.name.size() > 4 && r.name.substr(r.name.size() - 4) == ".exe")
    r.name.resize(r.name.size() - 4);
  // The solution viewer: what it was asked to show, for the test to read.
  if (r.name == "pellane") {
    // Written aside and renamed, so a reader that sees the file sees it whole.
    {
      std::ofstream o("pellane.arg.tmp");
      for (int i = 1; i < argc; ++i) o << argv[i] << "\n";
      if (!o.flush()) return 1;
    }
    std::error_code ec;
    fs::rename("pellane.arg.tmp", "pellane.arg", ec);
    return ec ? 1 : 0;
  }
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = Lower(argv[i]);
    if (a == "-sti") r.sti = argv[i + 1];
    if (a == "-cmf") r.cmf = argv[i + 1];
    if (a == "-los" || a == "-lon" || a == "-log") r.log = argv[i + 1];
  }
  const std::string input = !r.cmf.empty() ? r.cmf : r.sti;
  std::vector<std::string> lines = ReadLines(input);
  // Poldex runs a module: it answers to that module's name as well.
  std::string as = r.name;
  if (as == "poldex") as = r.cmf.empty() ? "ulvo" : ModuleOfCmf(lines);
  if (const char* f = std::getenv("MORLANE_STANDIN_FAIL")) {
    const std::string v = f;
    const auto colon = v.find(':');
    const std::string tag = colon == std::string::npos ? "" : Lower(v.substr(0, colon));
    if (colon == std::string::npos)
      r.fail = v;
    else if (tag == r.name || tag == as)
      r.fail = v.substr(colon + 1);
  }
  if (r.fail == "slow") std::this_thread::sleep_for(std::chrono::seconds(4));
  r.logText << " Stand-in " << r.name << " run with " << input << "\n";
  if (input.empty() || !Exists(input)) {
    r.Fail("cannot find input file " + input);
  } else {
    if (as == "ulvo" && r.cmf.empty() && !lines.empty() && Lower(Trim(lines[0])) == "cmf")
      SsaSolve(r, lines);
    else if (as == "ulvo" && r.cmf.empty())
      ReportRun(r, lines);
    else if (as == "pexoa")
      Pexoa(r, lines);
    else if (as == "dexelta")
      Dexelta(r, lines);
    else if (as == "clemota")
      Clemota(r, lines);
    else if (as == "ulvo")
      MainModel(r, lines);
    else if (as == "brunixa" || as == "tarvoa") {
      if (as == "tarvoa") {
        if (r.Outputs() && lines.size() >= 6) WriteText(Trim(lines[5]), "ssa map\n");
      } else {
        const std::string stiName = Lower(fs::path(r.sti).filename().string());
        if (stiName == "brunixsh.inp")
          ShockList(r, lines);
        else if (stiName == "brunixm1.sti" || stiName == "brunixsd.sti" ||
                 stiName == "brunixor.sti")
          SsaBrunix(r, lines);
        else
          Brunixa(r, lines);
      }
    } else if (as == "tembra") {
      std::string err;
      if (r.Outputs() && !kxtest::MakeSolutionSpec().Write("GEelast.sl4", err)) r.Fail(err);
    } else if (as == "convprm") {
      const auto files = FileStatements(lines);
      for (const char* k : {"v4params", "ulvosets"})
        if (files.count(k) && !Exists(files.at(k))) r.Fail("cannot find " + files.at(k));
      const std::string out = files.count("v5params") ? files.at("v5params") : "x.prm";
      if (r.exitCode == 0 && r.Outputs() && !WriteSmallHar(out, "PARM", 1))
        r.Fail("cannot write parameters");
    } else if (as == "convbase") {
      ConvBase(r, lines);
    } else {
      Module(r, lines);
    }
  }
  if (r.fail == "fail") r.Fail("asked to fail");
  if (r.fail != "nolog") {
    if (!r.log.empty())
      WriteText(r.log, r.logText.str());
    else
      std::cout << r.logText.str();
  }
  return r.exitCode;
}
