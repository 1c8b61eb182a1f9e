// The model check that the stand-ins of the translator and of the package's
// model-check program share. It checks a model text (<base>.vld) with a few
// simple rules and writes what the real translator leaves beside it: the
// information listing (.inf: echo, "%%" messages, warnings, declaration table,
// error exit), the statement index (.mnc, after the model's sets and
// variables when the text has no errors) and, when asked and without errors,
// the model information (.min).
// Rules: every statement starts with a known keyword; in formulas, equations
// and updates every name must be declared (or an index of an "(all,i,S)"
// qualifier); the text ends with ";"; a coefficient that no other statement
// mentions draws a warning; an equation with the word "levels" is a levels
// equation.
#include "modelcheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace standin {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool IdStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IdChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '@'; }

struct Token {
  std::string text;  // identifier, or one character
  int line, col;     // 1-based
};

struct Statement {
  std::vector<Token> toks;
  int startLine = 0, startCol = 0, endLine = 0, endCol = 0;
};

struct Message {
  int line, col;  // col 0: the statement only
  std::string text;
  bool syntax;
};

const std::map<std::string, std::string> kKinds = {
    {"variable", "vc"}, {"coefficient", "cs"}, {"set", "st"},  {"subset", "ss"},
    {"equation", "eq"}, {"formula", "fm"},     {"read", "rd"}, {"write", "wr"},
    {"update", "ud"},   {"display", "ds"},     {"file", "fl"}, {"complementarity", "cp"}};
const std::set<std::string> kWords = {"all", "sum", "if", "from", "to", "file", "header", "levels",
                                      "linear", "change", "parameter", "integer", "real", "initial",
                                      "longname", "and", "or", "exp", "loge", "abs", "max", "min"};

// Strips comments the way the model language has them, keeping positions.
std::vector<std::string> Uncomment(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  int depth = 0;
  bool comment = false;
  for (const std::string& l : lines) {
    std::string k(l.size(), ' ');
    bool label = false;
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (depth > 0) {
        if (l.compare(i, 4, "![[!") == 0) ++depth, i += 3;
        else if (l.compare(i, 4, "!]]!") == 0) --depth, i += 3;
        continue;
      }
      if (comment) {
        if (l[i] == '!') comment = false;
        continue;
      }
      if (label) {
        if (l[i] == '#') label = false;
        continue;
      }
      if (l[i] == '!') {
        if (l.compare(i, 4, "![[!") == 0) depth = 1, i += 3;
        else comment = true;
        continue;
      }
      if (l[i] == '#') {
        label = true;
        continue;
      }
      k[i] = l[i];
    }
    out.push_back(k);
  }
  return out;
}

std::string Stem(const std::string& p) {
  std::size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

// The variables that the translator's stored input beside the text
// (<base>.sti) substitutes out: each "s" answer is followed by the variable
// and the equation that gives it. A linearised text (<name>-lin) is the same
// model: without a stored input of its own it takes the original's.
std::set<std::string> SubstitutedVariables(const std::string& base) {
  std::ifstream in(base + ".sti");
  const std::string lin = "-lin";
  if (!in && base.size() > lin.size() && base.compare(base.size() - lin.size(), lin.size(), lin) == 0)
    in.open(base.substr(0, base.size() - lin.size()) + ".sti");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    const std::size_t b = l.find_first_not_of(" \t\r"), e = l.find_last_not_of(" \t\r");
    lines.push_back(b == std::string::npos ? "" : Lower(l.substr(b, e - b + 1)));
  }
  std::set<std::string> out;
  for (std::size_t k = 0; k + 2 < lines.size(); ++k)
    if (lines[k] == "s") {
      out.insert(lines[k + 1]);
      k += 2;
    }
  return out;
}

// The sets and variables of a checked text as the model information of the
// statement index gives them: each set with its listed elements (a set read
// or computed has no size), each variable with the sets of its "(all,i,S)"
// qualifiers and its change type, in the order declared; the variables
// substituted out follow the condensed system's.
void WriteModelInformation(const std::vector<Statement>& stmts, const std::set<std::string>& substituted,
                           std::ostream& out) {
  struct Set {
    std::string name;
    std::vector<std::string> elements;
    bool listed = false;
  };
  struct Var {
    std::string name;
    std::vector<int> args;
    bool change = false;
    bool substituted = false;
  };
  std::vector<Set> sets;
  std::vector<Var> vars;
  auto setNumber = [&](const std::string& name) {
    for (std::size_t k = 0; k < sets.size(); ++k)
      if (Lower(sets[k].name) == Lower(name)) return static_cast<int>(k + 1);
    return 0;
  };
  for (const Statement& s : stmts) {
    const std::string kw = Lower(s.toks[0].text);
    if (kw != "set" && kw != "variable") continue;
    // Qualifiers in parentheses come before the name.
    std::size_t k = 1;
    Var v;
    while (k < s.toks.size() && s.toks[k].text == "(") {
      std::vector<std::string> inside;
      for (++k; k < s.toks.size() && s.toks[k].text != ")"; ++k)
        if (s.toks[k].text != ",") inside.push_back(Lower(s.toks[k].text));
      ++k;
      if (inside.size() == 3 && inside[0] == "all") v.args.push_back(setNumber(inside[2]));
      if (inside.size() == 1 && inside[0] == "change") v.change = true;
    }
    if (k >= s.toks.size() || !IdStart(s.toks[k].text[0])) continue;
    if (kw == "variable") {
      v.name = s.toks[k].text;
      v.substituted = substituted.count(Lower(v.name)) > 0;
      vars.push_back(v);
      continue;
    }
    Set set{s.toks[k].text, {}, false};
    if (k + 1 < s.toks.size() && s.toks[k + 1].text == "(") {
      set.listed = true;
      for (std::size_t e = k + 2; e < s.toks.size() && s.toks[e].text != ")"; ++e)
        if (s.toks[e].text != ",") set.elements.push_back(s.toks[e].text);
    }
    sets.push_back(set);
  }
  char row[96];
  out << "#SETS\n" << sets.size() << "\n";
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const Set& set = sets[k];
    std::snprintf(row, sizeof row, "%6zu%-12s%6d  %c", k + 1, set.name.substr(0, 12).c_str(),
                  set.listed ? static_cast<int>(set.elements.size()) : -1, set.listed ? 'k' : 'n');
    out << row << "\n";
    for (const std::string& e : set.elements) out << e << "\n";
  }
  std::vector<const Var*> condensed, substitutedOut;
  for (const Var& v : vars) (v.substituted ? substitutedOut : condensed).push_back(&v);
  auto variables = [&](const char* key, const std::vector<const Var*>& list, char status) {
    out << key << "\n" << list.size() << "\n";
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Var& v = *list[k];
      // Components: the product of the argument sets' sizes, 0 when one is unknown.
      long size = 1;
      for (int a : v.args) size *= a > 0 && sets[static_cast<std::size_t>(a - 1)].listed
                                       ? static_cast<long>(sets[static_cast<std::size_t>(a - 1)].elements.size())
                                       : 0;
      std::snprintf(row, sizeof row, "%6zu%-15s%6ld%3zu %c", k + 1, v.name.substr(0, 15).c_str(), size,
                    v.args.size(), status);
      out << row << "\n";
      if (!v.args.empty()) {
        for (int a : v.args) out << std::string(5, ' ') << a;
        out << "\n";
      }
    }
  };
  variables("#VARIABLES", condensed, '?');
  // One character per variable of the condensed system, forty to a line.
  auto packed = [&](const char* key, auto character) {
    out << key << "\n";
    for (std::size_t k = 0; k < condensed.size(); ++k) {
      out << character(*condensed[k]);
      if (k % 40 == 39 || k + 1 == condensed.size()) out << "\n";
    }
  };
  packed("#VCSTAT", [](const Var&) { return 'c'; });
  packed("#VCTP", [](const Var& v) { return v.change ? 'c' : 'p'; });
  variables("#NCVARIABLES", substitutedOut, 's');
}

}  // namespace

bool CheckModel(const std::string& base, bool writeMin, std::ostream& log, ModelCheckResult& result) {
  result = ModelCheckResult{};
  std::ifstream model(base + ".vld");
  if (!model) {
    log << "Cannot open " << base << ".vld\n";
    return false;
  }
  std::vector<std::string> lines;
  for (std::string l; std::getline(model, l);) lines.push_back(l.empty() || l.back() != '\r' ? l : l.substr(0, l.size() - 1));
  const std::vector<std::string> code = Uncomment(lines);

  // Statements: tokens up to each ";".
  std::vector<Statement> stmts;
  Statement cur;
  for (std::size_t li = 0; li < code.size(); ++li) {
    const std::string& l = code[li];
    for (std::size_t i = 0; i < l.size();) {
      if (l[i] == ' ' || l[i] == '\t') {
        ++i;
        continue;
      }
      Token t{std::string(1, l[i]), static_cast<int>(li + 1), static_cast<int>(i + 1)};
      if (IdStart(l[i])) {
        std::size_t j = i;
        while (j < l.size() && IdChar(l[j])) ++j;
        t.text = l.substr(i, j - i);
        i = j;
      } else if (l[i] == '"') {
        std::size_t j = l.find('"', i + 1);
        j = j == std::string::npos ? l.size() : j + 1;
        t.text = l.substr(i, j - i);
        i = j;
      } else {
        ++i;
      }
      if (cur.toks.empty()) cur.startLine = t.line, cur.startCol = t.col;
      cur.toks.push_back(t);
      if (t.text == ";") {
        cur.endLine = t.line;
        cur.endCol = t.col;
        stmts.push_back(cur);
        cur = Statement();
      }
    }
  }
  std::vector<Message> msgs;
  if (!cur.toks.empty())
    msgs.push_back({cur.toks.back().line, 0, "%% Syntax error in line number " + std::to_string(cur.toks.back().line) + " : the text ends without \";\"", true});

  // Declarations first, then uses.
  struct Decl {
    std::string name, keyword;
    int line;
  };
  std::vector<Decl> decls;
  std::map<std::string, int> uses;
  std::vector<std::string> levelsEqs;
  struct Rec {
    const Statement* s;
    std::string kind, name1, name2;
  };
  std::vector<Rec> recs;
  auto firstName = [](const Statement& s, std::size_t from, std::size_t& at) -> std::string {
    int depth = 0;
    for (std::size_t k = from; k < s.toks.size(); ++k) {
      const std::string& t = s.toks[k].text;
      if (t == "(") ++depth;
      else if (t == ")") --depth;
      else if (depth == 0 && IdStart(t[0])) {
        at = k;
        return t;
      }
    }
    at = s.toks.size();
    return {};
  };
  for (const Statement& s : stmts) {
    std::string kw = Lower(s.toks[0].text);
    auto kind = kKinds.find(kw);
    if (kind == kKinds.end()) {
      msgs.push_back({s.toks[0].line, s.toks[0].col, "%% Syntax error: unknown statement keyword '" + s.toks[0].text + "'", true});
      continue;
    }
    std::size_t at = 0;
    std::string name = firstName(s, 1, at);
    std::string name2;
    bool levels = false;
    for (const Token& t : s.toks)
      if (Lower(t.text) == "levels") levels = true;
    if (kw == "update" || kw == "read" || kw == "write" || kw == "display") {
      for (std::size_t k = 1; k < s.toks.size(); ++k)
        if (Lower(s.toks[k].text) == "change") name2 = "uc";
      if (kw == "update" && name2.empty()) name2 = "up";
    }
    if (kw == "variable" || kw == "coefficient" || kw == "set" || kw == "equation" || kw == "file")
      decls.push_back({name, Upper(kw), s.startLine});
    if (kw == "equation" && levels) levelsEqs.push_back(name);
    recs.push_back({&s, kind->second, name, name2});
  }
  std::set<std::string> declared;
  for (const Decl& d : decls) declared.insert(Lower(d.name));
  for (const Statement& s : stmts) {
    std::string kw = Lower(s.toks[0].text);
    if (kKinds.find(kw) == kKinds.end()) continue;
    std::set<std::string> indexes;
    for (std::size_t k = 0; k + 2 < s.toks.size(); ++k)
      if (Lower(s.toks[k].text) == "all" && s.toks[k + 1].text == ",") indexes.insert(Lower(s.toks[k + 2].text));
    const bool checked = kw == "formula" || kw == "equation" || kw == "update";
    std::size_t nameAt = 0;
    firstName(s, 1, nameAt);
    for (std::size_t k = 1; k < s.toks.size(); ++k) {
      const Token& t = s.toks[k];
      if (!IdStart(t.text[0])) continue;
      std::string l = Lower(t.text);
      if (k != nameAt || kw == "formula" || kw == "update" || kw == "read" || kw == "write") ++uses[l];
      if (!checked || (kw == "equation" && k == nameAt)) continue;
      if (kWords.count(l) || indexes.count(l) || declared.count(l)) continue;
      msgs.push_back({t.line, t.col, "%% Semantic error: unknown name '" + t.text + "'", false});
    }
  }

  // The listing.
  std::ofstream inf(base + ".inf");
  inf << " VELDO check of " << Stem(base) << ".vld\n\n";
  std::map<int, std::vector<const Message*>> byLine;
  for (const Message& m : msgs)
    if (m.col > 0) byLine[m.line].push_back(&m);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    char num[32];
    std::snprintf(num, sizeof num, "%8zu", li + 1);
    inf << num << "  " << lines[li] << "\n";
    bool first = true;
    for (const Message* m : byLine[static_cast<int>(li + 1)]) {
      // Each message stands two lines under an echo of its line.
      if (!first) inf << num << "  " << lines[li] << "\n";
      first = false;
      inf << std::string(static_cast<std::size_t>(m->col + 9), ' ') << "?\n";
      inf << " " << m->text << "\n\n";
    }
  }
  for (const Message& m : msgs)
    if (m.col == 0) inf << " " << m.text << "\n\n";
  std::vector<std::string> warnings;
  for (const Decl& d : decls)
    if (d.keyword == "COEFFICIENT" && uses[Lower(d.name)] == 0)
      warnings.push_back("%%WARNING Coefficient '" + d.name + "' declared but is not used");
  inf << "\n " << msgs.size() + warnings.size() << " MESSAGE(S) ABOUT THE MODEL\n";
  for (const std::string& w : warnings) inf << " " << w << "\n\n";
  for (const std::string& e : levelsEqs) inf << "       !  EQUATION(LINEAR) " << Lower(e) << "\n";
  inf << "\n ++ INPUT STATEMENT TABLE\n   NO.     LINE   STATEMENT\n ---------------------------------\n";
  int no = 0;
  for (const Decl& d : decls) {
    char row[128];
    std::snprintf(row, sizeof row, "%8d %8d%21s%s '%s'", ++no, d.line, "", d.keyword.c_str(), d.name.c_str());
    inf << row << "\n";
  }
  inf << "\n\n";
  if (!msgs.empty()) inf << " --> Error exit from VELDO\n";
  inf.close();

  // Statement index and model information.
  std::ofstream mnc(base + ".mnc");
  if (msgs.empty()) WriteModelInformation(stmts, SubstitutedVariables(base), mnc);
  mnc << "#STATEMENTS\n";
  for (const Rec& r : recs) {
    char row[160];
    std::snprintf(row, sizeof row, "%6d%4d %-2s %-20s %-20s %6d%4d%4d n", r.s->startLine, r.s->startCol,
                  r.kind.c_str(), r.name1.substr(0, 20).c_str(), r.name2.c_str(), r.s->endLine,
                  r.s->endCol, 0);
    mnc << row << "\n";
  }
  mnc << "     0   0 en " << std::string(20, ' ') << " " << std::string(20, ' ') << "      0   0   0 n\n";
  mnc.close();
  if (msgs.empty() && writeMin) {
    std::ofstream min(base + ".min");
    int nv = 0;
    for (const Decl& d : decls) nv += d.keyword == "VARIABLE";
    min << "#SETS\n0\n#VARIABLES\n" << nv << "\n";
    int k = 0;
    for (const Decl& d : decls)
      if (d.keyword == "VARIABLE") {
        char row[64];
        std::snprintf(row, sizeof row, "%6d%-15s%6d%3d %c", ++k, Lower(d.name).substr(0, 15).c_str(), 1, 0, 'N');
        min << row << "\n";
      }
  }
  log << msgs.size() << " errors, " << warnings.size() << " warnings\n";
  result.Errors = static_cast<int>(msgs.size());
  result.Warnings = static_cast<int>(warnings.size());
  result.LevelsEquations = static_cast<int>(levelsEqs.size());
  return true;
}

}  // namespace standin
