// Stand-in for the console programs of a Morlane simulation run. It acts by
// the name it is started as: the main model "ulvo" (report run, solve, and
// the solve of a sensitivity point), the seven modules, "poldex" (as the
// module its command file names), "brunixa", "tarvoa", "tembra", "convbase",
// "convprm", and the package programs of a sensitivity analysis: "pexoa",
// "dexelta", "clemota" and "pellane". It reads what Morlane wrote, checks
// that the files named there exist and writes the outputs the real program
// would, each computed from what those files hold.
//
// MORLANE_STANDIN_FAIL = "[name:]mode" makes a run (of that name) misbehave:
// "fail" ends with exit code 1 after its log, "nooutput" writes no output,
// "nolog" writes no log of its own, "slow" takes four seconds, "fail@k"
// fails the solve of sensitivity point k only, "slow@k" takes its time over
// that solve only. MORLANE_STANDIN_SLOW_SECONDS sets how long "slow" takes.
// Morlane never sets either.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hardata/harfile.h"
#include "hardata/newdim.h"
#include "hardata/rdkaltxt.h"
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

// A set and a real header of a labelled header-array file: each argument a
// set by its index, values first argument fastest.
struct OutSet {
  std::string name, label;
  std::vector<std::string> elements;
};
struct OutHeader {
  std::string name, longName;
  std::vector<std::size_t> args;
  std::vector<double> values;
};

bool WriteLabelledHar(
    const std::string& path, const std::vector<OutSet>& sets, const std::vector<OutHeader>& heads,
    std::string& err,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& texts = {},
    kx::PHarData h = nullptr) {
  // Headers of the same names in a file written over are replaced.
  if (h) {
    for (const OutHeader& o : heads)
      if (const std::int32_t no = kx::FindHeaderNo(h.get(), o.name);
          no > 0 && !kx::DeleteHeader(no, h.get(), err))
        return false;
    if (!kx::PurgeNilHeaders(h.get(), err)) return false;
  } else if (!kx::NewHarFile(h, "standin", "", false, false, err)) {
    return false;
  }
  for (const auto& [name, lines] : texts) {
    kx::TPStrVec v;
    std::size_t width = 1;
    for (const auto& l : lines) width = std::max(width, l.size());
    if (!kx::AllocPStrVec(v, static_cast<std::int32_t>(lines.size()), err)) return false;
    for (std::size_t k = 0; k < lines.size(); ++k) v[k + 1] = lines[k];
    kx::PHeadRec t;
    if (!kx::Create1C(t, name, name, v, static_cast<std::int32_t>(lines.size()),
                      static_cast<std::int32_t>(width), err) ||
        !kx::AddHeaderNil(h.get(), t, err))
      return false;
  }
  std::vector<kx::PSetRec> recs(sets.size());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    recs[i] = std::make_unique<kx::TSetRec>();
    kx::TSetRec& r = *recs[i];
    r.Name = sets[i].name;
    r.Label = sets[i].label;
    r.NumElements = static_cast<std::int32_t>(sets[i].elements.size());
    r.ElmsKnown = true;
    if (!kx::AllocPStrVec(r.SetElms, r.NumElements, err)) return false;
    for (std::int32_t e = 1; e <= r.NumElements; ++e)
      r.SetElms[static_cast<std::size_t>(e)] = sets[i].elements[static_cast<std::size_t>(e - 1)];
  }
  for (const OutHeader& o : heads) {
    kx::PHeadRec r = kx::NewHeadRec();
    r->Name = o.name;
    r->LongName = o.longName;
    r->Type = "RE";
    r->Storage = "FULL";
    r->NDim = static_cast<std::int32_t>(o.args.size());
    r->Dims = kx::TInt7::Filled(1);
    std::array<const kx::TSetRec*, 7> argSets{};
    std::size_t size = 1;
    for (std::size_t a = 0; a < o.args.size(); ++a) {
      argSets[a] = recs.at(o.args[a]).get();
      r->Dims[7 - static_cast<int>(a)] = argSets[a]->NumElements;
      size *= static_cast<std::size_t>(argSets[a]->NumElements);
    }
    if (size != o.values.size()) {
      err = o.name + " has " + std::to_string(o.values.size()) + " values for " +
            std::to_string(size) + " entries";
      return false;
    }
    if (!kx::SetREDetailsFromSetRecArr7(argSets, o.name, r->NDim, r, err) ||
        !kx::AllocMat7(r->HeadMat, r->Dims, err))
      return false;
    auto flat = r->HeadMat.Flat();
    for (std::size_t e = 0; e < flat.size(); ++e) flat[e] = static_cast<float>(o.values[e]);
    if (!kx::CompleteHeaderRecord(r.get(), err) || !kx::AddHeaderNil(h.get(), r, err)) return false;
  }
  std::string headName;
  return kx::WriteHarFile(path, "standin", "", h.get(), headName, err);
}

// The variables of a SOL file by lower-case name: each header's long name
// starts with its variable's name and " # ".
bool ReadSolFile(const std::string& path, std::map<std::string, std::vector<double>>& vars,
                 std::string& err) {
  kx::PHarData h;
  bool skipped = false;
  if (!Exists(path)) {
    err = "cannot find " + path;
    return false;
  }
  if (!kx::ReadHarFile(path, h, false, false, skipped, err)) return false;
  vars.clear();
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    const kx::THeadRec* head = h->Headers[static_cast<std::size_t>(i)].get();
    if (head == nullptr || head->Type != "RE") continue;
    const auto hash = head->LongName.find(" # ");
    if (hash == std::string::npos) continue;
    vars[Lower(Trim(head->LongName.substr(0, hash)))].assign(head->HeadMat.Flat().begin(),
                                                              head->HeadMat.Flat().end());
  }
  return true;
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

  // As the real programs do, the reason goes to standard error as well.
  void Fail(const std::string& why) {
    logText << "%% Stand-in " << name << " failed: " << why << "\n";
    std::cerr << "%% Stand-in " << name << " failed: " << why << "\n";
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

bool ParseReal(const std::string& text, double& v) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end != nullptr && *end == '\0';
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

// ---------------------------------------------------------------------------
// The sample's model, solved from a command file: tms(COM,REG), pop(REG) and
// qo(COM,REG) over the sets of the version whose sets file the command file
// names, one equation per component of qo (ssamodel.h). The closure marks
// which components are exogenous; exogenous components take their shocks (0
// when not shocked) and the endogenous ones are solved for.

constexpr int kVars = 3;
constexpr const char* kVarNames[kVars] = {"tms", "pop", "qo"};
constexpr const char* kVarLabels[kVars] = {"Import tariff power", "Population", "Output"};

struct SampleModel {
  std::vector<std::string> reg, com;
  int NCom() const { return static_cast<int>(com.size()); }
  int NReg() const { return static_cast<int>(reg.size()); }
  int Size(int v) const { return v == 1 ? NReg() : NCom() * NReg(); }
  // The developed regions, a subset of REG: the first two.
  std::vector<std::string> Dev() const {
    return std::vector<std::string>(reg.begin(), reg.begin() + std::min<std::size_t>(2, reg.size()));
  }
};

using Comp = std::pair<int, int>;  // variable, component (1-based)

struct ModelRun {
  SampleModel m;
  std::vector<std::string> description;
  std::array<std::vector<char>, kVars> exo;  // 1 exogenous
  std::map<Comp, double> shocks;
  std::vector<std::pair<std::string, std::set<Comp>>> subtotals;
  ssamodel::Inputs params;
  // Solved: every component's value, and each subtotal's.
  std::array<std::vector<double>, kVars> values;
  std::vector<std::array<std::vector<double>, kVars>> subtotalValues;
};

int VarNo(const std::string& lowerName) {
  for (int v = 0; v < kVars; ++v)
    if (lowerName == kVarNames[v]) return v;
  return -1;
}

bool TextHeader(const std::string& file, const char* name, std::vector<std::string>& v,
                std::string& err) {
  kx::PHeadRec h;
  if (!kx::ReadHeaderFromHarFile(file, name, false, h, err) || !h || h->Type != "1C") {
    err = "no text header " + std::string(name) + " in " + file + " " + err;
    return false;
  }
  v.clear();
  for (std::int32_t i = 1; i <= h->NStrings; ++i)
    v.push_back(Trim(h->StringRec[static_cast<std::size_t>(i)]));
  return true;
}

// Regions ("H1") and commodities ("H2") of a version's sets file.
bool ReadModelSets(const std::string& setsFile, SampleModel& m, std::string& err) {
  if (!TextHeader(setsFile, "H1", m.reg, err) || !TextHeader(setsFile, "H2", m.com, err))
    return false;
  if (m.reg.empty() || m.com.empty()) {
    err = "empty set in " + setsFile;
    return false;
  }
  return true;
}

// The statements of a command file: comments ("!" to the end of the line)
// dropped, lines joined, cut at ";".
std::vector<std::string> Statements(const std::vector<std::string>& lines) {
  std::string all;
  for (std::string l : lines) {
    if (const auto bang = l.find('!'); bang != std::string::npos) l.resize(bang);
    all += l + " ";
  }
  std::vector<std::string> out;
  std::size_t from = 0;
  for (auto semi = all.find(';'); semi != std::string::npos; semi = all.find(';', from)) {
    const std::string st = Trim(all.substr(from, semi - from));
    if (!st.empty()) out.push_back(st);
    from = semi + 1;
  }
  return out;
}

int FindNoCase(const std::vector<std::string>& v, const std::string& name) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (Lower(v[i]) == Lower(name)) return static_cast<int>(i) + 1;
  return 0;
}

// Element positions an argument names: a set of the argument ("COM", "REG",
// the subset "DEV") or one element in double quotes.
bool ArgElements(const SampleModel& m, bool regionArg, std::string arg, std::vector<int>& out,
                 std::string& err) {
  arg = Trim(arg);
  const std::vector<std::string>& set = regionArg ? m.reg : m.com;
  out.clear();
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') {
    const int e = FindNoCase(set, arg.substr(1, arg.size() - 2));
    if (e == 0) {
      err = "element " + arg + " is not in set " + (regionArg ? "REG" : "COM");
      return false;
    }
    out.push_back(e);
    return true;
  }
  const std::string low = Lower(arg);
  if (low == (regionArg ? "reg" : "com")) {
    for (int e = 1; e <= static_cast<int>(set.size()); ++e) out.push_back(e);
    return true;
  }
  if (regionArg && low == "dev") {
    for (const auto& d : m.Dev()) out.push_back(FindNoCase(set, d));
    return true;
  }
  err = "\"" + arg + "\" is not an argument of set " + (regionArg ? "REG" : "COM");
  return false;
}

// The components that a list of variables names: "tms pop(\"usa\")
// qo(COM,\"eu\")", and the component-number form "tms 3".
bool ParseRefs(const SampleModel& m, const std::string& text, std::vector<Comp>& out,
               std::string& err) {
  out.clear();
  std::size_t i = 0;
  int last = -1;
  bool lastNumbered = false;
  auto blank = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  for (blank(); i < text.size(); blank()) {
    std::size_t j = i;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
      ++j;
    if (j == i) {
      err = "cannot read \"" + text.substr(i) + "\"";
      return false;
    }
    const std::string word = text.substr(i, j - i);
    i = j;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) {
      const int c = std::atoi(word.c_str());
      if (last < 0 || c < 1 || c > m.Size(last)) {
        err = "no component " + word + (last < 0 ? "" : std::string(" of ") + kVarNames[last]);
        return false;
      }
      // "tms 3": the numbers replace the whole variable taken for the name.
      if (!lastNumbered)
        while (!out.empty() && out.back().first == last) out.pop_back();
      lastNumbered = true;
      out.emplace_back(last, c);
      continue;
    }
    const int v = VarNo(Lower(word));
    if (v < 0) {
      err = "\"" + word + "\" is not a variable of the model";
      return false;
    }
    last = v;
    lastNumbered = false;
    blank();
    std::vector<std::vector<int>> args;
    if (i < text.size() && text[i] == '(') {
      const auto close = text.find(')', i);
      if (close == std::string::npos) {
        err = "no \")\" after " + word;
        return false;
      }
      std::vector<std::string> parts;
      std::string part;
      for (char ch : text.substr(i + 1, close - i - 1)) {
        if (ch == ',') {
          parts.push_back(part);
          part.clear();
        } else {
          part += ch;
        }
      }
      parts.push_back(part);
      i = close + 1;
      const std::size_t want = v == 1 ? 1 : 2;
      if (parts.size() != want) {
        err = word + " has " + std::to_string(want) + " arguments";
        return false;
      }
      for (std::size_t a = 0; a < parts.size(); ++a) {
        std::vector<int> e;
        if (!ArgElements(m, v == 1 || a == 1, parts[a], e, err)) return false;
        args.push_back(e);
      }
    } else {
      std::vector<int> all;
      if (v != 1) {
        for (int c = 1; c <= m.NCom(); ++c) all.push_back(c);
        args.push_back(all);
        all.clear();
      }
      for (int r = 1; r <= m.NReg(); ++r) all.push_back(r);
      args.push_back(all);
    }
    if (args.size() == 1) {
      for (int e : args[0]) out.emplace_back(v, e);
    } else {
      for (int r : args[1])
        for (int c : args[0]) out.emplace_back(v, c + m.NCom() * (r - 1));
    }
  }
  return true;
}

// The values of a text data file or of a header-array file's header (the
// first real one when none is named), first dimension fastest.
bool ReadArrayFile(const std::string& path, const std::string& header, std::vector<double>& v,
                   std::string& err) {
  if (!Exists(path)) {
    err = "cannot find shock file " + path;
    return false;
  }
  kx::PHarData h;
  std::int32_t lineNo = 0;
  bool skipped = false;
  std::string textErr;
  if (!kx::ReadKalTextFile(path, h, lineNo, {}, false, textErr) &&
      !kx::ReadHarFile(path, h, false, false, skipped, err)) {
    err = "cannot read shock file " + path + ": " + textErr;
    return false;
  }
  for (std::int32_t i = 1; i <= h->NHeaders; ++i) {
    const kx::THeadRec* head = h->Headers[static_cast<std::size_t>(i)].get();
    if (head == nullptr || head->Type != "RE") continue;
    if (!header.empty() && Lower(Trim(head->Name)) != Lower(header)) continue;
    v.assign(head->HeadMat.Flat().begin(), head->HeadMat.Flat().end());
    return true;
  }
  err = "no real array" + (header.empty() ? "" : " \"" + header + "\"") + " in " + path;
  return false;
}

// The file of a "file ..." shock: its path and the header after "header".
void FileAndHeader(const std::string& text, std::string& path, std::string& header) {
  std::string rest = Trim(text);
  header.clear();
  const auto at = Lower(rest).find(" header ");
  if (at != std::string::npos) {
    header = Unquote(rest.substr(at + 8));
    rest = rest.substr(0, at);
  }
  path = Unquote(rest);
}

// The values of one shock statement for the components it names.
bool ShockValues(const ModelRun& run, const std::vector<Comp>& comps, const std::string& rhsText,
                 std::vector<double>& vals, std::string& err) {
  const std::string rhs = Trim(rhsText), low = Lower(rhs);
  vals.clear();
  for (const char* form : {"select from file ", "file "}) {
    if (low.rfind(form, 0) != 0) continue;
    std::string path, header;
    FileAndHeader(rhs.substr(std::string(form).size()), path, header);
    std::vector<double> all;
    if (!ReadArrayFile(path, header, all, err)) return false;
    const bool select = std::string(form) == "select from file ";
    const std::size_t want = select ? static_cast<std::size_t>(run.m.Size(comps.front().first))
                                    : comps.size();
    if (all.size() != want) {
      err = path + " holds " + std::to_string(all.size()) + " values where " +
            std::to_string(want) + " are needed";
      return false;
    }
    for (std::size_t k = 0; k < comps.size(); ++k)
      vals.push_back(select ? all[static_cast<std::size_t>(comps[k].second - 1)] : all[k]);
    return true;
  }
  std::vector<std::string> w = Words(rhs);
  if (!w.empty() && Lower(w[0]) == "uniform") {
    w.erase(w.begin());
    if (w.size() != 1) {
      err = "a uniform shock takes one value: " + rhs;
      return false;
    }
  }
  for (const auto& t : w) {
    double d = 0;
    if (!ParseReal(t, d)) {
      err = "\"" + t + "\" is not a number";
      return false;
    }
    vals.push_back(d);
  }
  if (vals.size() == 1) vals.assign(comps.size(), vals[0]);
  if (vals.size() != comps.size()) {
    err = std::to_string(vals.size()) + " values for " + std::to_string(comps.size()) +
          " components: " + rhs;
    return false;
  }
  return true;
}

// The component's name as the model prints it: pop("usa").
std::string CompName(const SampleModel& m, const Comp& c) {
  const int v = c.first, k = c.second - 1;
  if (v == 1) return std::string(kVarNames[v]) + "(\"" + m.reg[static_cast<std::size_t>(k)] + "\")";
  return std::string(kVarNames[v]) + "(\"" + m.com[static_cast<std::size_t>(k % m.NCom())] +
         "\",\"" + m.reg[static_cast<std::size_t>(k / m.NCom())] + "\")";
}

// Sets, closure, shocks, subtotals, description and parameters of a command
// file.
bool ReadRun(const std::vector<std::string>& lines, ModelRun& run, std::string& err) {
  const auto files = FileStatements(lines);
  const auto sets = files.find("ulvosets");
  if (sets == files.end()) {
    err = "no file statement for ULVOSETS";
    return false;
  }
  if (!ReadModelSets(sets->second, run.m, err)) return false;
  if (const auto par = files.find("ulvoparm"); par != files.end()) {
    if (!ReadParameters(par->second, run.params, err)) {
      err = "cannot read the parameters " + par->second + ": " + err;
      return false;
    }
  }
  std::array<std::vector<char>, kVars> said;
  for (int v = 0; v < kVars; ++v) {
    run.exo[v].assign(static_cast<std::size_t>(run.m.Size(v)), 0);
    said[v].assign(static_cast<std::size_t>(run.m.Size(v)), 0);
  }
  auto mark = [&](const std::vector<Comp>& comps, char exo) {
    for (const auto& [v, c] : comps) {
      run.exo[v][static_cast<std::size_t>(c - 1)] = exo;
      said[v][static_cast<std::size_t>(c - 1)] = 1;
    }
  };
  for (const std::string& st : Statements(lines)) {
    const std::vector<std::string> w = Words(Lower(st));
    const std::string first = w.empty() ? "" : w[0];
    const auto eq = st.find('=');
    std::vector<Comp> comps;
    auto refs = [&](const std::string& text) {
      if (ParseRefs(run.m, text, comps, err)) return true;
      err = "in \"" + st + "\": " + err;
      return false;
    };
    if (first == "exogenous" || first == "endogenous") {
      if (!refs(st.substr(first.size()))) return false;
      mark(comps, first == "exogenous");
    } else if (first == "rest" && w.size() == 2) {
      for (int v = 0; v < kVars; ++v)
        for (std::size_t c = 0; c < said[v].size(); ++c)
          if (!said[v][c]) run.exo[v][c] = w[1] == "exogenous";
    } else if (first == "swap" && eq != std::string::npos) {
      std::vector<Comp> out;
      if (!refs(st.substr(4, eq - 4))) return false;
      out = comps;
      if (!refs(st.substr(eq + 1))) return false;
      if (out.size() != comps.size()) {
        err = "the two sides of \"" + st + "\" differ in size";
        return false;
      }
      mark(out, 0);
      mark(comps, 1);
    } else if (first == "shock" && eq != std::string::npos) {
      std::vector<double> vals;
      if (!refs(st.substr(5, eq - 5))) return false;
      if (comps.empty()) continue;
      if (!ShockValues(run, comps, st.substr(eq + 1), vals, err)) {
        err = "in \"" + st + "\": " + err;
        return false;
      }
      for (std::size_t k = 0; k < comps.size(); ++k) run.shocks[comps[k]] = vals[k];
    } else if (first == "subtotal" && eq != std::string::npos) {
      if (!refs(st.substr(8, eq - 8))) return false;
      run.subtotals.emplace_back(Trim(st.substr(eq + 1)),
                                 std::set<Comp>(comps.begin(), comps.end()));
    } else if (w.size() >= 2 && first == "verbal" && w[1].rfind("description", 0) == 0 &&
               eq != std::string::npos) {
      run.description = {Trim(st.substr(eq + 1))};
    } else if (first == "final_level" || first == "change" || first == "percent_change" ||
               first == "ashock" || first == "tshock") {
      err = "statement not supported by the model: " + st;
      return false;
    }
  }
  return true;
}

// Solves the model for the exogenous values given (shocks, 0 elsewhere):
// Newton's method on the equations whose qo component is exogenous, the
// unknowns the endogenous components of tms and pop.
bool SolveFor(const ModelRun& run, const std::map<Comp, double>& shocks,
              std::array<std::vector<double>, kVars>& values, std::string& err) {
  const SampleModel& m = run.m;
  std::vector<Comp> unknown;
  std::vector<int> equations;
  for (int v = 0; v < kVars; ++v) {
    values[v].assign(static_cast<std::size_t>(m.Size(v)), 0.0);
    for (int c = 1; c <= m.Size(v); ++c) {
      const bool exo = run.exo[v][static_cast<std::size_t>(c - 1)];
      if (exo) {
        const auto it = shocks.find({v, c});
        values[v][static_cast<std::size_t>(c - 1)] = it == shocks.end() ? 0.0 : it->second;
        if (v == 2) equations.push_back(c);
      } else if (v != 2) {
        unknown.emplace_back(v, c);
      }
    }
  }
  auto results = [&] {
    ssamodel::Inputs x = run.params;
    for (int v = 0; v < 2; ++v)
      for (int c = 1; c <= m.Size(v); ++c)
        x[kVarNames[v] + std::to_string(c)] = values[v][static_cast<std::size_t>(c - 1)];
    return ssamodel::Results(x, m.NCom(), m.NReg());
  };
  const std::size_t n = unknown.size();
  auto residual = [&] {
    const std::vector<double> q = results();
    std::vector<double> g(n);
    for (std::size_t j = 0; j < n; ++j) {
      const auto i = static_cast<std::size_t>(equations[j] - 1);
      g[j] = q[i] - values[2][i];
    }
    return g;
  };
  auto at = [&](std::size_t k) -> double& {
    return values[unknown[k].first][static_cast<std::size_t>(unknown[k].second - 1)];
  };
  bool solved = n == 0;
  for (int iter = 0; iter < 50 && !solved; ++iter) {
    std::vector<double> g = residual();
    double worst = 0;
    for (double d : g) worst = std::max(worst, std::fabs(d));
    if (worst < 1e-10) {
      solved = true;
      break;
    }
    // Central differences are exact for the model's quadratic terms.
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1));
    for (std::size_t k = 0; k < n; ++k) {
      const double keep = at(k), h = 1e-3;
      at(k) = keep + h;
      const std::vector<double> up = residual();
      at(k) = keep - h;
      const std::vector<double> down = residual();
      at(k) = keep;
      for (std::size_t j = 0; j < n; ++j) a[j][k] = (up[j] - down[j]) / (2 * h);
    }
    for (std::size_t j = 0; j < n; ++j) a[j][n] = -g[j];
    for (std::size_t col = 0; col < n; ++col) {
      std::size_t p = col;
      for (std::size_t j = col + 1; j < n; ++j)
        if (std::fabs(a[j][col]) > std::fabs(a[p][col])) p = j;
      if (std::fabs(a[p][col]) < 1e-12) {
        err = "Singular matrix: the closure does not determine " + CompName(m, unknown[col]);
        return false;
      }
      std::swap(a[p], a[col]);
      for (std::size_t j = 0; j < n; ++j) {
        if (j == col) continue;
        const double f = a[j][col] / a[col][col];
        for (std::size_t k = col; k <= n; ++k) a[j][k] -= f * a[col][k];
      }
    }
    for (std::size_t k = 0; k < n; ++k) at(k) += a[k][n] / a[k][k];
  }
  if (!solved) {
    err = "the solution did not converge";
    return false;
  }
  const std::vector<double> q = results();
  for (int c = 1; c <= m.Size(2); ++c)
    if (!run.exo[2][static_cast<std::size_t>(c - 1)])
      values[2][static_cast<std::size_t>(c - 1)] = q[static_cast<std::size_t>(c - 1)];
  return true;
}

// Checks the closure and the shocks as the solver does, solves, and works
// out each subtotal: the results of its shocks alone less those of none.
bool SolveRun(ModelRun& run, std::string& err) {
  int exoCount = 0;
  for (int v = 0; v < kVars; ++v)
    for (char e : run.exo[v]) exoCount += e;
  const int need = run.m.Size(0) + run.m.Size(1);
  if (exoCount != need) {
    err = "Wrong closure: " + std::to_string(exoCount) + " exogenous components where the model "
          "needs " + std::to_string(need) + ".";
    return false;
  }
  for (const auto& [c, value] : run.shocks)
    if (!run.exo[c.first][static_cast<std::size_t>(c.second - 1)]) {
      err = "Shock to an endogenous component: " + CompName(run.m, c) +
            " is endogenous in this closure, and only exogenous components can be shocked.";
      return false;
    }
  if (!SolveFor(run, run.shocks, run.values, err)) return false;
  run.subtotalValues.clear();
  if (run.subtotals.empty()) return true;
  std::array<std::vector<double>, kVars> none;
  if (!SolveFor(run, {}, none, err)) return false;
  for (const auto& [desc, comps] : run.subtotals) {
    std::map<Comp, double> part;
    for (const auto& [c, value] : run.shocks)
      if (comps.count(c)) part[c] = value;
    auto& sub = run.subtotalValues.emplace_back();
    if (!SolveFor(run, part, sub, err)) return false;
    for (int v = 0; v < kVars; ++v)
      for (std::size_t k = 0; k < sub[v].size(); ++k) sub[v][k] -= none[v][k];
  }
  return true;
}

// The solution information and SOL files of a solved run.
kxtest::SolSetSpec RunSolSet(const ModelRun& run) {
  kxtest::SolSetSpec s;
  s.sets = {{"REG", "Regions", run.m.reg}, {"COM", "Commodities", run.m.com}};
  const std::vector<int> args[kVars] = {{2, 1}, {1}, {2, 1}};
  for (int v = 0; v < kVars; ++v) {
    kxtest::SolSetVar x{kVarNames[v], kVarLabels[v], args[v], 'p', 'N', {}, true, true, {}};
    const auto& exo = run.exo[v];
    const auto count = std::count(exo.begin(), exo.end(), 1);
    if (count == static_cast<long>(exo.size())) {
      x.exoStat = 'X';
    } else if (count > 0) {
      x.exoStat = 'x';
      for (int c = 1; c <= static_cast<int>(exo.size()); ++c) {
        if (!exo[static_cast<std::size_t>(c - 1)]) continue;
        if (!x.exoRanges.empty() && x.exoRanges.back().second == c - 1)
          x.exoRanges.back().second = c;
        else
          x.exoRanges.emplace_back(c, c);
      }
    }
    for (double d : run.values[v]) x.values.push_back(static_cast<float>(d));
    s.vars.push_back(x);
  }
  for (const auto& sub : run.subtotalValues) {
    auto& byVar = s.subtotalValues.emplace_back();
    for (const auto& values : sub) {
      std::vector<float>& f = byVar.emplace_back();
      for (double d : values) f.push_back(static_cast<float>(d));
    }
  }
  s.description = run.description;
  for (const auto& sub : run.subtotals) s.subtotals.push_back(sub.first);
  return s;
}

bool WriteModelSolution(const std::string& path, const ModelRun& run, std::string& err);
kxtest::HarSpec ModelSolutionSpec(const ModelRun& run, const std::string& program);

bool WriteUpdatedData(const std::string& base, const std::string& out, const ModelRun& run,
                      std::string& err);

void MainModel(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  // Every input it names must be there: the data, the parameters and the
  // shock files.
  for (const auto& [logical, path] : files) {
    if (logical == "solution file" || logical == "aux files" || logical == "equations file")
      continue;
    if (!Exists(path)) r.Fail("cannot find file " + path + " (" + logical + ")");
  }
  if (r.exitCode != 0) return;
  const auto sol = files.find("solution file");
  if (sol == files.end()) {
    r.Fail("no solution file statement");
    return;
  }
  ModelRun run;
  std::string err;
  if (!ReadRun(lines, run, err) || !SolveRun(run, err)) return r.Fail(err);
  r.logText << " Solving the model.\n Below are for levels values\n" << AccuracyBlock(40, 2)
            << " NEXT SUMMARY IS FOR UPDATED DATA FROM LOGICAL FILE ULVODATA\n"
            << AccuracyBlock(30, 1) << " Solution written.\n";
  if (!r.Outputs()) return;
  if (!WriteModelSolution(sol->second + ".sl4", run, err)) r.Fail(err);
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
  if (data == files.end()) return r.Fail("no file statement ulvodata");
  if (!WriteUpdatedData(data->second, "gdata.upd", run, err)) r.Fail("no updated data: " + err);
  // The equations file holds the model as this run read it: its sets and
  // parameters, for a later simulation that uses it.
  if (const auto eq = files.find("equations file"); eq != files.end()) {
    std::string text = "! Equations of the stand-in's model\n";
    for (const char* k : {"ulvosets", "ulvoparm"})
      if (files.count(k)) text += "file " + std::string(k) + " = \"" + files.at(k) + "\";\n";
    if (!WriteText(eq->second + ".eq4", text)) r.Fail("cannot write " + eq->second + ".eq4");
  }
}

bool SolSetFromSl4(const std::string& sl4, kxtest::SolSetSpec& s, std::string& err);
bool WriteIndividualSol(const std::string& sl4, const std::string& out, std::string& err);
std::string Answer(const std::string& line);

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
    // Brunix writes what the solution holds. The stand-in's solution is the
    // model solved from the run's command file, so it solves that again.
    ModelRun run;
    if (!Exists(stem + ".cmf")) return r.Fail("cannot find " + stem + ".cmf");
    if (!ReadRun(ReadLines(stem + ".cmf"), run, err) || !SolveRun(run, err) ||
        !kxtest::WriteSolSet(RunSolSet(run), ".", stem, err))
      r.Fail(err);
  } else {
    // sldecomp.inp and GEBRUNIX.inp: after the options, the solution, "c"
    // (cumulative) or "a" (every individual solution), "y" and a header
    // mapping file, and the SOL file (empty: the solution's name).
    std::size_t i = 0;
    while (i < answers.size() && !Answer(answers[i]).empty()) ++i;
    std::vector<std::string> a;
    for (++i; i < answers.size(); ++i) a.push_back(Answer(answers[i]));
    a.resize(std::max<std::size_t>(a.size(), 5));
    const std::string sol = a[0], kind = Lower(a[1]);
    if (sol.empty()) return r.Fail("no solution file named");
    if (Lower(a[2]) == "y" && !Exists(a[3])) return r.Fail("cannot find header mapping file " + a[3]);
    const std::string out = a[4].empty() ? sol + ".sol" : a[4];
    if (kind == "a") {
      if (!WriteIndividualSol(sol + ".sl4", out, err)) r.Fail(err);
      return;
    }
    if (kind != "c") return r.Fail("unknown solution choice " + a[1]);
    kxtest::SolSetSpec s;
    if (!SolSetFromSl4(sol + ".sl4", s, err) || !kxtest::WriteSolSetFile(s, 1, out, err)) r.Fail(err);
  }
}

// A base tax file of the Shocks module: a text data file over the version's
// COM x REG (2 x 3 without a sets file), each value the per-cent change of
// power that removes the tax.
bool WriteBaseTaxFile(const std::string& path, const std::string& setsFile) {
  SampleModel m;
  std::string err;
  if (setsFile.empty() || !ReadModelSets(setsFile, m, err)) {
    m.com = {"food", "mfg"};
    m.reg = {"eu", "usa", "row"};
  }
  std::string stem = fs::path(path).stem().string();
  std::string header = stem.substr(0, 4);
  for (char& c : header)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string text = "! Base tax data for " + stem + " written by the stand-in\n" +
                     std::to_string(m.NCom()) + " " + std::to_string(m.NReg()) +
                     " Real SpreadSheet Header \"" + header + "\" LongName \"" + stem +
                     ": power change that removes the tax\";\n";
  const double first[2][3] = {{-20, -10, 0}, {-15, -5, -8}};
  for (int c = 1; c <= m.NCom(); ++c) {
    for (int r = 1; r <= m.NReg(); ++r) {
      const double v = c <= 2 && r <= 3 ? first[c - 1][r - 1] : -5.0 * (c + r - 3);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%g", r > 1 ? "," : "", v);
      text += buf;
    }
    text += "\n";
  }
  return WriteText(path, text);
}

// The logical files a module reads; every other file it names it writes.
bool ModuleInput(const std::string& logical) {
  for (const char* in : {"ulvosets", "ulvodata", "ulvoparm", "gbruniar", "ulvosol", "ulvobase",
                         "ulvoupdate"})
    if (logical == in) return true;
  return false;
}

using Files = std::map<std::string, std::string>;
bool DecompModule(const Files& files, std::string& err);
bool VolumeModule(const Files& files, std::string& err);
bool GeElasticityModule(const Files& files, std::string& err);
bool DataViewModule(const Files& files, const std::string& logical, std::string& err);

// A module (or Poldex running one): fails, as the real program does, when a
// file it reads is missing, and writes every file it makes, over an older
// one too.
void Module(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  for (const auto& [logical, path] : files)
    if (ModuleInput(logical) && !Exists(path))
      r.Fail("cannot find file " + path + " (" + logical + ")");
  if (r.exitCode != 0 || !r.Outputs()) return;
  std::string err;
  if (files.count("welview")) {
    if (!DecompModule(files, err)) r.Fail(err);
    return;
  }
  if (files.count("outfile") && files.count("gbruniar")) {
    if (!VolumeModule(files, err)) r.Fail(err);
    return;
  }
  if (files.count("elasticities") && files.count("gbruniar")) {
    if (!GeElasticityModule(files, err)) r.Fail(err);
    return;
  }
  for (const auto& [logical, path] : files) {
    if (logical == "aux files" || ModuleInput(logical)) continue;
    const bool baseTax = fs::path(path).extension() == ".shk";
    const auto sets = files.find("ulvosets");
    bool ok = true;
    if (baseTax)
      ok = WriteBaseTaxFile(path, sets == files.end() ? "" : sets->second);
    else if (logical == "ulvoview" || logical == "taxrates" || logical == "elasticities" ||
             logical == "alterpar")
      ok = DataViewModule(files, logical, err);
    else
      ok = WriteSmallHar(path, "OUT1", 1);
    if (!ok) r.Fail("cannot write " + path + (err.empty() ? "" : ": " + err));
  }
}

std::string ModuleOfCmf(const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  const auto aux = files.find("aux files");
  if (aux == files.end()) return {};
  return Lower(fs::path(aux->second).filename().string());
}


// ---------------------------------------------------------------------------
// Sensitivity analysis. Each point is the sample's model solved from the
// point's command file, as a Solve is.

// An answer without its "!" comment, trimmed.
std::string Answer(const std::string& line) {
  const auto bang = line.find('!');
  return Trim(bang == std::string::npos ? line : line.substr(0, bang));
}

// The counts and list of a closure part as the solution file holds them: a
// variable wholly in it by its count alone, others by their components.
void ClosureLists(const SampleModel& m, const std::array<std::vector<int>, kVars>& comps,
                  std::vector<std::int32_t>& counts, std::vector<std::int32_t>& list) {
  counts.clear();
  list.clear();
  for (int v = 0; v < kVars; ++v) {
    counts.push_back(static_cast<std::int32_t>(comps[v].size()));
    if (static_cast<int>(comps[v].size()) != m.Size(v))
      for (int c : comps[v]) list.push_back(c);
  }
}

// A cumulative solution of a solved run: its closure, shocks and the values
// of the endogenous components.
kxtest::HarSpec ModelSolutionSpec(const ModelRun& run, const std::string& program) {
  const SampleModel& m = run.m;
  // The headers of both solution readers: the console programs' (MODL,
  // VARS, VCNA, VCAR, VCLB, ORND, UVAL, PSHK) and the windowed programs'.
  kxtest::HarSpec s;
  s.Text("XXWT", {"ha"}, 2);
  s.Text("XXPG", {program, "1.0"}, 20);
  s.Text("XXTD", {kxtest::kFixStamp}, 40);
  s.Text("MODL", {"ULVO", "1", "Sample model of the stand-in"}, 60);
  s.Text("VDSC", run.description.empty() ? std::vector<std::string>{" "} : run.description, 79);
  s.Text("STNM", {"REG", "COM", "DEV"}, 12);
  s.Text("STLB", {"Regions", "Commodities", "Developed regions"}, 80);
  const std::vector<std::string> dev = m.Dev();
  s.Ints("SSZ ", {m.NReg(), m.NCom(), static_cast<std::int32_t>(dev.size())});
  s.Text("ELST", {"k", "k", "k"}, 1);
  s.Ints("ELAD", {1, m.NReg() + 1, m.NReg() + m.NCom() + 1});
  std::vector<std::string> elements = m.reg;
  elements.insert(elements.end(), m.com.begin(), m.com.end());
  elements.insert(elements.end(), dev.begin(), dev.end());
  s.Text("STEL", elements, 12);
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
  s.Text("VCLB", {kVarLabels[0], kVarLabels[1], kVarLabels[2]}, 80);
  s.Text("VCNM", {"tms", "pop", "qo"}, 15);
  s.Ints("VCNI", {2, 1, 2});
  s.Ints("VCSN", {2, 1, 1, 2, 1});
  s.Text("VCS0", {"c", "c", "c"}, 1);
  s.Text("VCT0", {"p", "p", "p"}, 1);
  s.Text("VCL0", {kVarLabels[0], kVarLabels[1], kVarLabels[2]}, 40);
  s.Ints("VNCP", {m.Size(0), m.Size(1), m.Size(2)});
  std::array<std::vector<int>, kVars> exog, endog, shocked;
  std::vector<float> shocks, cums;
  for (int v = 0; v < kVars; ++v)
    for (int c = 1; c <= m.Size(v); ++c) {
      const std::size_t k = static_cast<std::size_t>(c - 1);
      if (run.exo[v][k]) {
        exog[v].push_back(c);
      } else {
        endog[v].push_back(c);
        cums.push_back(static_cast<float>(run.values[v][k]));
      }
      if (const auto it = run.shocks.find({v, c}); it != run.shocks.end()) {
        shocked[v].push_back(c);
        shocks.push_back(static_cast<float>(it->second));
      }
    }
  std::vector<std::int32_t> counts, list;
  ClosureLists(m, exog, counts, list);
  s.Ints("OREX", counts);
  s.Ints("OREL", list);
  ClosureLists(m, endog, counts, list);
  s.Ints("ORND", counts);
  s.Ints("ORNL", list);
  s.Reals("UVAL", {0.1f});
  ClosureLists(m, shocked, counts, list);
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
  ClosureLists(m, endog, counts, list);
  s.Ints("CMND", counts);
  s.Ints("CMNL", list);
  s.Reals("CUMS", cums);
  return s;
}

bool WriteModelSolution(const std::string& path, const ModelRun& run, std::string& err) {
  return ModelSolutionSpec(run, "standin").Write(path, err);
}

// The sensitivity point in hand, from the calculation number file; 0 unknown.
// What a slow run takes.
void TakeTime() {
  const char* secs = std::getenv("MORLANE_STANDIN_SLOW_SECONDS");
  std::this_thread::sleep_for(std::chrono::seconds(secs != nullptr ? std::atoi(secs) : 4));
}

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
  if (r.fail == "slow@" + std::to_string(point)) TakeTime();
  if (r.exitCode != 0) return;
  ModelRun run;
  std::string err;
  if (!ReadRun(lines, run, err) || !SolveRun(run, err)) return r.Fail(err);
  // What it received, for the test to read: one line a point.
  std::ofstream rec("standin.rcv", std::ios::app);
  rec << "point " << point;
  char buf[64];
  for (const auto& [c, v] : run.shocks) {
    std::snprintf(buf, sizeof buf, " %s%d=%.9g", kVarNames[c.first], c.second, v);
    rec << buf;
  }
  for (const auto& [k, v] : run.params) {
    std::snprintf(buf, sizeof buf, " %s=%.9g", k.c_str(), v);
    rec << buf;
  }
  rec << "\n";
  r.logText << " Solving the model at point " << point << ".\n Solution written.\n";
  if (!r.Outputs()) return;
  const std::string base = cmf.substr(0, cmf.size() - fs::path(cmf).extension().string().size());
  if (!WriteModelSolution(base + ".sl4", run, err)) r.Fail(err);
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
// of the simulation's solution file, " Shock tms 3 = -10 ;", whatever form
// of shock statement gave it its value.
void ShockList(Run& r, const std::vector<std::string>& answers) {
  std::string sim, out;
  for (const auto& a : answers)
    if (!Answer(a).empty()) out = Answer(a);
  if (answers.size() > 4) sim = Answer(answers[4]);
  const std::string sl4 = sim + ".sl4";
  if (!Exists(sl4)) return r.Fail("cannot find " + sl4);
  std::string err;
  std::vector<std::string> names;
  std::vector<std::int32_t> ncp, counts, list;
  std::vector<double> shocks;
  if (!TextHeader(sl4, "VARS", names, err) || !IntHeader(sl4, "VNCP", ncp, err) ||
      !IntHeader(sl4, "SHCK", counts, err) || !IntHeader(sl4, "SHCL", list, err) ||
      !RealHeader(sl4, "SHOC", shocks, err))
    return r.Fail("cannot read " + sl4 + ": " + err);
  std::ostringstream o;
  char buf[64];
  std::size_t at = 0, next = 0;
  for (std::size_t v = 0; v < counts.size() && v < ncp.size() && v < names.size(); ++v)
    for (std::int32_t c = 1; c <= counts[v]; ++c) {
      const std::int32_t comp = counts[v] == ncp[v] ? c : list.at(at++);
      std::snprintf(buf, sizeof buf, "%.9g", shocks.at(next++));
      o << " Shock " << names[v] << " " << comp << " = " << buf << " ;\n";
    }
  if (r.Outputs() && !WriteText(out, o.str())) r.Fail("cannot write " + out);
}

// The SOL file set of a cumulative solution file as the converter makes it
// from what the file holds: the sets, each variable's arguments and closure,
// every exogenous component its shock (0 when not shocked), every
// endogenous one its result, and the verbal description.
bool SolSetFromSl4(const std::string& sl4, kxtest::SolSetSpec& s, std::string& err) {
  std::vector<std::string> names, labels, setNames, setLabels, elements, desc;
  std::vector<std::int32_t> ncp, nargs, argSets, setSizes, starts, exoCounts, exoList,
      shkCounts, shkList, endCounts, endList;
  std::vector<double> shocks, cums;
  const bool ok =
      TextHeader(sl4, "VARS", names, err) && IntHeader(sl4, "VNCP", ncp, err) &&
      TextHeader(sl4, "VCLB", labels, err) && IntHeader(sl4, "VCNA", nargs, err) &&
      IntHeader(sl4, "VCAR", argSets, err) && TextHeader(sl4, "STNM", setNames, err) &&
      TextHeader(sl4, "STLB", setLabels, err) && IntHeader(sl4, "SSZ ", setSizes, err) &&
      IntHeader(sl4, "ELAD", starts, err) && TextHeader(sl4, "STEL", elements, err) &&
      IntHeader(sl4, "OREX", exoCounts, err) && IntHeader(sl4, "OREL", exoList, err) &&
      IntHeader(sl4, "SHCK", shkCounts, err) && IntHeader(sl4, "SHCL", shkList, err) &&
      RealHeader(sl4, "SHOC", shocks, err) && IntHeader(sl4, "CMND", endCounts, err) &&
      IntHeader(sl4, "CMNL", endList, err) && RealHeader(sl4, "CUMS", cums, err);
  if (!ok) return false;
  TextHeader(sl4, "VDSC", desc, err);  // a solution may carry no description
  const std::size_t nvar = names.size(), nset = setNames.size();
  if (ncp.size() != nvar || nargs.size() != nvar || exoCounts.size() != nvar ||
      shkCounts.size() != nvar || endCounts.size() != nvar || setSizes.size() != nset ||
      starts.size() != nset || setLabels.size() != nset) {
    err = "the headers of " + sl4 + " do not agree on the number of variables or sets";
    return false;
  }
  s = kxtest::SolSetSpec{};
  s.levels = false;
  for (std::size_t k = 0; k < nset; ++k) {
    kxtest::SolSetSet& set = s.sets.emplace_back();
    set.name = setNames[k];
    set.label = setLabels[k];
    for (std::int32_t e = 0; e < setSizes[k]; ++e) {
      const std::size_t at = static_cast<std::size_t>(starts[k] - 1 + e);
      if (starts[k] < 1 || at >= elements.size()) {
        err = "set " + set.name + " runs past the elements of " + sl4;
        return false;
      }
      set.elements.push_back(elements[at]);
    }
  }
  // The components a closure list names for variable v: all of them when
  // its count is its size, else the next count entries of the list.
  auto listed = [&](const std::vector<std::int32_t>& counts, const std::vector<std::int32_t>& list,
                    std::size_t& at, std::size_t v, std::vector<int>& comps) {
    comps.clear();
    for (std::int32_t c = 1; c <= counts[v]; ++c) {
      if (counts[v] == ncp[v]) {
        comps.push_back(c);
      } else if (at < list.size() && list[at] >= 1 && list[at] <= ncp[v]) {
        comps.push_back(list[at++]);
      } else {
        return false;
      }
    }
    return true;
  };
  std::size_t exoAt = 0, shkAt = 0, endAt = 0, shock = 0, cum = 0, arg = 0;
  for (std::size_t v = 0; v < nvar; ++v) {
    kxtest::SolSetVar& x = s.vars.emplace_back();
    x.name = names[v];
    x.desc = v < labels.size() ? labels[v] : "";
    for (std::int32_t a = 0; a < nargs[v]; ++a, ++arg) {
      if (arg >= argSets.size() || argSets[arg] < 1 || argSets[arg] > static_cast<int>(nset)) {
        err = "variable " + x.name + " has an unknown set in " + sl4;
        return false;
      }
      x.sets.push_back(argSets[arg]);
    }
    if (kxtest::SolSetVarSize(s, x) != ncp[v]) {
      err = "variable " + x.name + " is not the size of its sets in " + sl4;
      return false;
    }
    x.values.assign(static_cast<std::size_t>(ncp[v]), 0.0f);
    std::vector<int> exo, shocked, endo;
    if (!listed(exoCounts, exoList, exoAt, v, exo) || !listed(shkCounts, shkList, shkAt, v, shocked) ||
        !listed(endCounts, endList, endAt, v, endo)) {
      err = "the closure of " + x.name + " runs past its lists in " + sl4;
      return false;
    }
    for (int c : shocked) {
      if (shock >= shocks.size()) {
        err = "too few shocks in " + sl4;
        return false;
      }
      x.values[static_cast<std::size_t>(c - 1)] = static_cast<float>(shocks[shock++]);
    }
    for (int c : endo) {
      if (cum >= cums.size()) {
        err = "too few results in " + sl4;
        return false;
      }
      x.values[static_cast<std::size_t>(c - 1)] = static_cast<float>(cums[cum++]);
    }
    x.exoStat = exo.empty() ? 'N' : static_cast<std::int32_t>(exo.size()) == ncp[v] ? 'X' : 'x';
    if (x.exoStat == 'x')
      for (int c : exo) {
        if (!x.exoRanges.empty() && x.exoRanges.back().second == c - 1)
          x.exoRanges.back().second = c;
        else
          x.exoRanges.emplace_back(c, c);
      }
  }
  for (const auto& d : desc)
    if (!d.empty()) s.description.push_back(d);
  return true;
}

// Brunix after the analysis's last point: the .sli and .sol of the means,
// the standard deviations and the original solution, each from its own
// solution file.
void SsaBrunix(Run& r, const std::vector<std::string>& answers) {
  std::vector<std::string> a;
  for (const auto& l : answers)
    if (!Answer(l).empty()) a.push_back(Answer(l));
  if (a.size() < 4) return r.Fail("too few answers");
  const std::string sl4 = a[2], sli = a[a.size() - 2], sol = a.back();
  if (!Exists(sl4 + ".sl4")) return r.Fail("cannot find " + sl4 + ".sl4");
  kxtest::SolSetSpec s;
  std::string err;
  // The original simulation's solution file is the model solved from its
  // command file, subtotals too, which the file itself does not carry: it is
  // solved again, as for the Solve's own conversion.
  if (Exists(sl4 + ".cmf")) {
    ModelRun run;
    if (!ReadRun(ReadLines(sl4 + ".cmf"), run, err) || !SolveRun(run, err)) return r.Fail(err);
    s = RunSolSet(run);
    s.levels = false;
  } else if (!SolSetFromSl4(sl4 + ".sl4", s, err)) {
    return r.Fail("cannot read " + sl4 + ".sl4: " + err);
  }
  if (!r.Outputs()) return;
  const auto stem = [](const std::string& p) { return p.substr(0, p.rfind('.')); };
  if (stem(sli) != stem(sol)) return r.Fail(sli + " and " + sol + " are not of one solution");
  const fs::path base(stem(sol));
  if (!kxtest::WriteSolSet(s, base.has_parent_path() ? base.parent_path().string() : ".",
                           base.filename().string(), err))
    r.Fail(err);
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
// ConvPrm: the parameters of the old vintage, a text data file (V4PARAMS),
// rewritten as a header-array file (V5PARAMS), every array with its name,
// long name and values.
void ConvPrm(Run& r, const std::vector<std::string>& lines) {
  const auto files = FileStatements(lines);
  for (const char* k : {"v4params", "ulvosets", "v5params"})
    if (!files.count(k)) return r.Fail(std::string("no file statement ") + k);
  for (const char* k : {"v4params", "ulvosets"})
    if (!Exists(files.at(k))) r.Fail("cannot find " + files.at(k));
  if (r.exitCode != 0) return;
  kx::PHarData h;
  std::int32_t lineNo = 0;
  std::string err, name;
  if (!kx::ReadKalTextFile(files.at("v4params"), h, lineNo, {}, false, err))
    return r.Fail("cannot read " + files.at("v4params") + " at line " + std::to_string(lineNo) +
                  ": " + err);
  if (!r.Outputs()) return;
  if (!kx::WriteHarFile(files.at("v5params"), "convprm", "now", h.get(), name, err))
    return r.Fail("cannot write " + files.at("v5params") + ": " + err);
  r.logText << " " << h->NHeaders << " parameter arrays converted to the new vintage.\n";
}

// The sets a module's command file names, as the model reads them.
bool ModuleModel(const Files& files, SampleModel& m, std::string& err) {
  const auto sets = files.find("ulvosets");
  if (sets == files.end()) {
    err = "no file statement ulvosets";
    return false;
  }
  return ReadModelSets(sets->second, m, err);
}

std::vector<OutSet> ModelOutSets(const SampleModel& m) {
  return {{"COM", "Commodities", m.com}, {"REG", "Regions", m.reg}};
}

// The solution's values of tms, pop and qo, each the model's size.
bool SolutionValues(const SampleModel& m, const std::string& path,
                    std::array<std::vector<double>, kVars>& values, std::string& err) {
  std::map<std::string, std::vector<double>> sol;
  if (!ReadSolFile(path, sol, err)) return false;
  for (int v = 0; v < kVars; ++v) {
    const auto it = sol.find(kVarNames[v]);
    if (it == sol.end() || static_cast<int>(it->second.size()) != m.Size(v)) {
      err = std::string("no ") + kVarNames[v] + " of the model's size in " + path;
      return false;
    }
    values[v] = it->second;
  }
  return true;
}

// DECOMP: each result of qo split into the parts that the changes of tms and
// of pop make of it, along the straight path from no change to the
// solution: the part of x is the integral of dqo/dx times the change of x.
// The model's equations are at most quadratic, so the integrand is linear
// along the path and its value halfway gives the integral exactly; the parts
// add up to the change of qo.
bool DecompModule(const Files& files, std::string& err) {
  SampleModel m;
  std::array<std::vector<double>, kVars> end;
  if (!ModuleModel(files, m, err) || !SolutionValues(m, files.at("ulvosol"), end, err))
    return false;
  ssamodel::Inputs half;
  for (int v = 0; v < 2; ++v)
    for (int c = 1; c <= m.Size(v); ++c)
      half[kVarNames[v] + std::to_string(c)] = end[v][static_cast<std::size_t>(c - 1)] / 2;
  const std::size_t n = static_cast<std::size_t>(m.Size(2));
  std::array<std::vector<double>, 2> part{std::vector<double>(n), std::vector<double>(n)};
  for (int v = 0; v < 2; ++v)
    for (int c = 1; c <= m.Size(v); ++c) {
      // Central differences are exact for quadratic equations.
      const std::string key = kVarNames[v] + std::to_string(c);
      ssamodel::Inputs up = half, down = half;
      up[key] += 1;
      down[key] -= 1;
      const std::vector<double> qu = ssamodel::Results(up, m.NCom(), m.NReg());
      const std::vector<double> qd = ssamodel::Results(down, m.NCom(), m.NReg());
      for (std::size_t i = 0; i < n; ++i)
        part[static_cast<std::size_t>(v)][i] += (qu[i] - qd[i]) / 2 * end[v][static_cast<std::size_t>(c - 1)];
    }
  std::vector<double> total(n);
  for (std::size_t i = 0; i < n; ++i) total[i] = part[0][i] + part[1][i];
  return WriteLabelledHar(files.at("welview"), ModelOutSets(m),
                          {{"DTMS", "Part of the change of qo made by tms", {0, 1}, part[0]},
                           {"DPOP", "Part of the change of qo made by pop", {0, 1}, part[1]},
                           {"DTOT", "Change of qo, the sum of its parts", {0, 1}, total}},
                          err);
}

// UlvoVol: the output volumes of the solution by commodity and region, and
// each region's total.
bool VolumeModule(const Files& files, std::string& err) {
  SampleModel m;
  std::array<std::vector<double>, kVars> sol;
  if (!ModuleModel(files, m, err) || !SolutionValues(m, files.at("gbruniar"), sol, err))
    return false;
  std::vector<double> byRegion(static_cast<std::size_t>(m.NReg()));
  for (std::size_t k = 0; k < sol[2].size(); ++k)
    byRegion[k / static_cast<std::size_t>(m.NCom())] += sol[2][k];
  return WriteLabelledHar(files.at("outfile"), ModelOutSets(m),
                          {{"QVOL", "Output volume change", {0, 1}, sol[2]},
                           {"QREG", "Output volume change of the region", {1}, byRegion}},
                          err);
}

// PricElas: the general-equilibrium elasticities of qo, each individual
// solution's result per unit of its shock.
bool GeElasticityModule(const Files& files, std::string& err) {
  SampleModel m;
  if (!ModuleModel(files, m, err)) return false;
  const std::string& sol = files.at("gbruniar");
  std::map<std::string, std::vector<double>> vars;
  std::vector<std::string> shocked;
  std::vector<double> sizes;
  if (!ReadSolFile(sol, vars, err) || !TextHeader(sol, "SHNM", shocked, err) ||
      !RealHeader(sol, "SHOK", sizes, err))
    return false;
  const auto qo = vars.find("qo");
  const std::size_t n = static_cast<std::size_t>(m.Size(2));
  if (qo == vars.end() || shocked.empty() || sizes.size() != shocked.size() ||
      qo->second.size() != n * shocked.size()) {
    err = sol + " does not hold qo for each of its shocks";
    return false;
  }
  std::vector<double> elas(qo->second.size());
  for (std::size_t s = 0; s < shocked.size(); ++s) {
    if (sizes[s] == 0) {
      err = "shock " + shocked[s] + " of " + sol + " is zero";
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) elas[s * n + i] = qo->second[s * n + i] / sizes[s];
  }
  std::vector<OutSet> sets = ModelOutSets(m);
  sets.push_back({"SHOCKED", "Shocked components", shocked});
  return WriteLabelledHar(files.at("elasticities"), sets,
                          {{"GELA", "GE elasticity of qo to each shocked component", {0, 1, 2},
                            elas}},
                          err);
}

// Tembra: the many-shocks simulation of a model's equations file (the sets
// and parameters of the simulation that wrote it), under the closure and
// shocks of its command file; each shocked component is also solved alone,
// its individual solution the change it makes by itself.
void Tembra(Run& r, const std::vector<std::string>& lines) {
  std::string eqName;
  for (const std::string& st : Statements(lines)) {
    const std::vector<std::string> w = Words(st);
    if (w.size() == 4 && Lower(w[0]) == "use" && Lower(w[1]) == "equations" &&
        Lower(w[2]) == "file")
      eqName = Unquote(w[3]);
  }
  if (eqName.empty()) return r.Fail("no equations file named");
  if (!Exists(eqName + ".eq4")) return r.Fail("cannot find equations file " + eqName + ".eq4");
  std::string sol;
  for (const std::string& st : Statements(lines)) {
    const auto eq = st.find('=');
    if (eq != std::string::npos && Lower(Trim(st.substr(0, eq))) == "solution file")
      sol = Unquote(st.substr(eq + 1));
  }
  if (sol.empty()) return r.Fail("no solution file statement");
  // The full model's output tax power to(TRAD_COMM,REG) is in none of the
  // stand-in's equations: its shocks are taken, over the dimensions of tms
  // (every commodity is traded), and move nothing.
  ModelRun probe;
  std::string err;
  const std::vector<std::string> eqLines = ReadLines(eqName + ".eq4");
  if (!ReadRun(eqLines, probe, err)) return r.Fail(err);
  std::vector<std::string> all = eqLines, outsideNames;
  std::vector<float> outsideShocks;
  for (const std::string& st : Statements(lines)) {
    std::string low = Lower(st);
    low.erase(std::remove(low.begin(), low.end(), ' '), low.end());
    const auto eq = st.find('=');
    if (low.rfind("shockto(", 0) != 0 || eq == std::string::npos) {
      all.push_back(st + ";");
      continue;
    }
    std::string refs = low.substr(7, low.find('=') - 7);
    for (auto at = refs.find("trad_comm"); at != std::string::npos; at = refs.find("trad_comm"))
      refs.replace(at, 9, "com");
    std::vector<Comp> comps;
    std::vector<double> vals;
    if (!ParseRefs(probe.m, "tms" + refs, comps, err) ||
        !ShockValues(probe, comps, st.substr(eq + 1), vals, err))
      return r.Fail("in \"" + st + "\": " + err);
    for (std::size_t k = 0; k < comps.size(); ++k) {
      outsideNames.push_back("to" + std::to_string(comps[k].second));
      outsideShocks.push_back(static_cast<float>(vals[k]));
    }
  }
  ModelRun run;
  if (!ReadRun(all, run, err) || !SolveRun(run, err)) return r.Fail(err);
  std::array<std::vector<double>, kVars> none;
  if (!SolveFor(run, {}, none, err)) return r.Fail(err);
  std::vector<float> individual;
  for (const auto& [c, value] : run.shocks) {
    std::array<std::vector<double>, kVars> alone;
    if (!SolveFor(run, {{c, value}}, alone, err)) return r.Fail(err);
    for (int v = 0; v < kVars; ++v)
      for (std::size_t k = 0; k < alone[v].size(); ++k)
        individual.push_back(static_cast<float>(alone[v][k] - none[v][k]));
  }
  std::size_t total = 0;
  for (const auto& v : none) total += v.size();
  individual.resize(individual.size() + total * outsideNames.size(), 0.0f);
  r.logText << " Many-shocks simulation: " << run.shocks.size() + outsideNames.size()
            << " individual solutions.\n";
  if (!r.Outputs()) return;
  kxtest::HarSpec s = ModelSolutionSpec(run, "tembra");
  if (individual.empty()) individual.push_back(0.0f);
  s.Reals("INDR", individual);
  if (!outsideNames.empty()) {
    s.Text("OSNM", outsideNames, 12);
    s.Reals("OSHK", outsideShocks);
  }
  if (!s.Write(sol + ".sl4", err)) r.Fail(err);
}

// Brunix's SOL file of every individual solution of a many-shocks
// simulation: each variable over its sets and the shocked components (those
// of the model's variables, then those outside its equations, "OSNM" and
// "OSHK"), the names ("SHNM") and sizes ("SHOK") of the shocks.
bool WriteIndividualSol(const std::string& sl4, const std::string& out, std::string& err) {
  kxtest::SolSetSpec s;
  std::vector<std::int32_t> ncp, counts, list;
  std::vector<double> shocks, indiv;
  if (!Exists(sl4)) {
    err = "cannot find " + sl4;
    return false;
  }
  if (!SolSetFromSl4(sl4, s, err) || !IntHeader(sl4, "VNCP", ncp, err) ||
      !IntHeader(sl4, "SHCK", counts, err) || !IntHeader(sl4, "SHCL", list, err) ||
      !RealHeader(sl4, "SHOC", shocks, err) || !RealHeader(sl4, "INDR", indiv, err)) {
    err = "cannot read the individual solutions of " + sl4 + ": " + err;
    return false;
  }
  std::vector<std::string> names;
  std::size_t at = 0;
  for (std::size_t v = 0; v < counts.size() && v < s.vars.size(); ++v)
    for (std::int32_t c = 1; c <= counts[v]; ++c)
      names.push_back(s.vars[v].name +
                      std::to_string(counts[v] == ncp[v] ? c : list.at(at++)));
  // SHOC holds one 0 when the model's variables have no shock.
  shocks.resize(std::min(shocks.size(), names.size()));
  std::vector<std::string> outside;
  std::vector<double> outsideShocks;
  if (TextHeader(sl4, "OSNM", outside, err) && RealHeader(sl4, "OSHK", outsideShocks, err)) {
    names.insert(names.end(), outside.begin(), outside.end());
    shocks.insert(shocks.end(), outsideShocks.begin(), outsideShocks.end());
  }
  std::size_t total = 0;
  for (std::int32_t n : ncp) total += static_cast<std::size_t>(n);
  if (names.empty() || names.size() != shocks.size() || indiv.size() != total * names.size()) {
    err = sl4 + " holds no individual solution for each shock";
    return false;
  }
  std::vector<OutSet> sets;
  for (const auto& set : s.sets) sets.push_back({set.name, set.label, set.elements});
  sets.push_back({"SHOCKED", "Shocked components", names});
  std::vector<OutHeader> heads;
  std::size_t first = 0;
  for (std::size_t v = 0; v < s.vars.size(); ++v) {
    OutHeader h;
    char num[24];
    std::snprintf(num, sizeof num, "%04zu", v + 1);
    h.name = num;
    h.longName = s.vars[v].name + " # " + s.vars[v].desc;
    for (int set : s.vars[v].sets) h.args.push_back(static_cast<std::size_t>(set - 1));
    h.args.push_back(sets.size() - 1);
    const std::size_t size = static_cast<std::size_t>(ncp.at(v));
    for (std::size_t k = 0; k < names.size(); ++k)
      for (std::size_t e = 0; e < size; ++e) h.values.push_back(indiv[k * total + first + e]);
    first += size;
    heads.push_back(h);
  }
  heads.push_back({"SHOK", "Size of each shock", {sets.size() - 1}, shocks});
  return WriteLabelledHar(out, sets, heads, err, {{"SHNM", names}});
}
// The data of a simulation's end: every header of the base data, the
// vintage 5, and the output "QO" and tariff powers "TMS" the run solved.
bool WriteUpdatedData(const std::string& base, const std::string& out, const ModelRun& run,
                      std::string& err) {
  kx::PHarData h;
  bool skipped = false;
  if (!kx::ReadHarFile(base, h, false, false, skipped, err)) return false;
  const std::int32_t old = kx::FindHeaderNo(h.get(), "DVER");
  if (old > 0 && !kx::DeleteHeader(old, h.get(), err)) return false;
  kx::PHeadRec vintage = OneRealHeader("DVER", 5);
  if (!vintage || !kx::AddHeaderNil(h.get(), vintage, err)) return false;
  return WriteLabelledHar(out, ModelOutSets(run.m),
                          {{"TMS", "Import tariff power", {0, 1}, run.values[0]},
                           {"QO", "Output", {0, 1}, run.values[2]}},
                          err, {}, std::move(h));
}

// Each commodity's entry of a real parameter of the file ("ELAS"), 0 where
// it has none.
std::vector<double> ByCommodity(const ssamodel::Inputs& x, const std::string& name, int ncom) {
  std::vector<double> v;
  for (int c = 1; c <= ncom; ++c) v.push_back(ssamodel::In(x, name + std::to_string(c)));
  return v;
}

// The modules that read the data and parameters: the views of the data
// (output by commodity and region and each region's total), its tax rates
// (tariff powers), the partial elasticities (ELAS times SIGM of each
// commodity) and AlterPar's parameter file over the version's commodities,
// every elasticity 0, so that the tax rates follow the shocks alone.
bool DataViewModule(const Files& files, const std::string& logical, std::string& err) {
  SampleModel m;
  if (!ModuleModel(files, m, err)) return false;
  const std::string& out = files.at(logical);
  const std::vector<OutSet> sets = ModelOutSets(m);
  const std::size_t n = static_cast<std::size_t>(m.Size(2));
  ssamodel::Inputs data, par;
  if (files.count("ulvodata") && !ReadParameters(files.at("ulvodata"), data, err)) return false;
  if (files.count("ulvoparm") && !ReadParameters(files.at("ulvoparm"), par, err)) return false;
  auto array = [&](const char* name) {
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = ssamodel::In(data, name + std::to_string(k + 1));
    return v;
  };
  if (logical == "ulvoview") {
    const std::vector<double> qo = array("qo");
    std::vector<double> byRegion(static_cast<std::size_t>(m.NReg()));
    for (std::size_t k = 0; k < n; ++k) byRegion[k / static_cast<std::size_t>(m.NCom())] += qo[k];
    return WriteLabelledHar(out, sets,
                            {{"QO", "Output", {0, 1}, qo},
                             {"QREG", "Output of the region", {1}, byRegion}},
                            err);
  }
  if (logical == "taxrates")
    return WriteLabelledHar(out, sets, {{"TMS", "Import tariff power", {0, 1}, array("tms")}},
                            err);
  std::vector<double> elas = ByCommodity(par, "elas", m.NCom());
  if (logical == "elasticities") {
    for (double& e : elas) e *= ssamodel::In(par, "sigm1");
    return WriteLabelledHar(out, sets, {{"PELA", "Partial elasticity", {0}, elas}}, err);
  }
  const std::vector<double> zero(static_cast<std::size_t>(m.NCom()));
  return WriteLabelledHar(out, {sets[0], {"ONE", "One", {"all"}}},
                          {{"ELAS", "Elasticity", {0}, zero},
                           {"ELAD", "Domestic elasticity", {0}, zero},
                           {"SIGM", "Substitution", {1}, {0}}},
                          err);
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
  if (r.fail == "slow") TakeTime();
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
      Tembra(r, lines);
    } else if (as == "convprm") {
      ConvPrm(r, lines);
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
