// Stand-in for the console programs of a Morlane simulation run. It acts by
// the name it is started as: the main model "ulvo" (report run and solve),
// the seven modules, "poldex" (as the module its command file names),
// "brunixa", "tarvoa", "tembra", "convbase" and "convprm". It reads what
// Morlane wrote, checks that the files named there exist and writes the
// outputs the real program would.
//
// MORLANE_STANDIN_FAIL = "[name:]mode" makes a run (of that name) misbehave:
// "fail" ends with exit code 1 after its log, "nooutput" writes no output,
// "nolog" writes no log of its own, "slow" takes four seconds. Morlane never
// sets it.
#include <chrono>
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

// The file whatever its letter case; the name itself when none exists.
std::string FindNoCase(const std::string& path) {
  if (fs::exists(path)) return path;
  fs::path p(path);
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (Lower(it->path().filename().string()) == Lower(p.filename().string()))
      return it->path().string();
  return path;
}

bool Exists(const std::string& path) { return fs::exists(FindNoCase(path)); }

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream o(path, std::ios::binary);
  o << text;
  return static_cast<bool>(o);
}

// A header-array file of one real value.
bool WriteSmallHar(const std::string& path, const std::string& header, float value) {
  kx::PHeadRec h = kx::NewHeadRec();
  h->Name = header;
  h->LongName = "made by the stand-in";
  h->Type = "RE";
  h->Storage = "FULL";
  h->Dims = kx::HeaderDims7({1});
  h->NDim = 1;
  std::string err, name;
  if (!kx::TurnRLtoRE(h.get(), err) || !kx::AllocBlankData(h.get(), err)) return false;
  h->HeadMat.Flat()[0] = value;
  if (!kx::CompleteHeaderRecord(h.get(), err)) return false;
  return kx::WriteHeaderAsHarFile(path, "standin", "now", h, name, err);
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
  const auto data = files.find("ulvodata");
  if (data == files.end() || !WriteSmallHar("gdata.upd", "DVER", 5)) r.Fail("no updated data");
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
    if (!kxtest::WriteSolSet(kxtest::SmallSolSet(), ".", stem, err)) r.Fail(err);
  } else if (stiName == "brunixsh.inp") {
    WriteText(Trim(answers.back()), "ssa shock list\n");
  } else {
    // sldecomp.inp and GEBRUNIX.inp: the solution file is the last non-empty answer.
    std::string out;
    for (const auto& a : answers)
      if (!Trim(a).empty()) out = Trim(a);
    if (out.find(".sol") == std::string::npos) out = "geelast.sol";
    if (!WriteSmallHar(out, "SOL1", 1)) r.Fail("cannot write " + out);
  }
}

// A module (or Poldex running one): creates every file its command file names
// that is not there yet.
void Module(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  if (!r.Outputs()) return;
  for (const auto& [logical, path] : files) {
    if (logical == "aux files" || Exists(path)) continue;
    if (!WriteSmallHar(path, "OUT1", 1)) r.Fail("cannot write " + path);
  }
}

std::string ModuleOfCmf(const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  const auto aux = files.find("aux files");
  if (aux == files.end()) return {};
  return Lower(fs::path(aux->second).filename().string());
}

}  // namespace

int main(int argc, char** argv) {
  Run r;
  r.name = Lower(fs::path(argv[0]).filename().string());
  if (r.name.size() > 4 && r.name.substr(r.name.size() - 4) == ".exe")
    r.name.resize(r.name.size() - 4);
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = Lower(argv[i]);
    if (a == "-sti") r.sti = argv[i + 1];
    if (a == "-cmf") r.cmf = argv[i + 1];
    if (a == "-los" || a == "-lon" || a == "-log") r.log = argv[i + 1];
  }
  const std::string input = !r.cmf.empty() ? r.cmf : r.sti;
  std::vector<std::string> lines = ReadLines(FindNoCase(input));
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
    if (as == "ulvo" && r.cmf.empty())
      ReportRun(r, lines);
    else if (as == "ulvo")
      MainModel(r, lines);
    else if (as == "brunixa" || as == "tarvoa") {
      if (as == "tarvoa") {
        if (r.Outputs() && lines.size() >= 6) WriteText(Trim(lines[5]), "ssa map\n");
      } else {
        Brunixa(r, lines);
      }
    } else if (as == "tembra") {
      std::string err;
      if (r.Outputs() && !kxtest::MakeSolutionSpec().Write("GEelast.sl4", err)) r.Fail(err);
    } else if (as == "convprm") {
      const auto files = FileStatements(lines);
      if (r.Outputs() && !WriteSmallHar(files.count("v5params") ? files.at("v5params") : "x.prm",
                                        "PARM", 1))
        r.Fail("cannot write parameters");
    } else if (as == "convbase") {
      const auto files = FileStatements(lines);
      for (const char* k : {"v4data", "ulvosets"})
        if (!files.count(k) || !Exists(files.at(k))) r.Fail(std::string("missing ") + k);
      if (r.exitCode == 0 && r.Outputs()) {
        std::error_code ec;
        fs::copy_file(FindNoCase(files.at("v4data")), files.at("v5data"),
                      fs::copy_options::overwrite_existing, ec);
        fs::copy_file(FindNoCase(files.at("ulvosets")), files.at("v5sets"),
                      fs::copy_options::overwrite_existing, ec);
      }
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
