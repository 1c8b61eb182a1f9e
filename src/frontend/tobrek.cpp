/*
 * Derives further cells of a four by two grid from two given values by applying a table of
 * formulas until nothing more follows. SetUpCalcGrid must run first, as AddRule and the parser
 * look variables up by the names it assigns; then SetUpRules fills the table. For each question
 * SetGivenValues marks the inputs, ApplyRules computes and records its steps, and CopyCalcValues
 * fills Shown, from which CalcCellText reads. CalcStepLines lists the path taken, and
 * CalcCellValue parses typed text.
 */
#include "frontend/tobrek.h"

#include <cctype>
#include <charconv>

#include "hardata/commapnt.h"
#include "hardata/mystrucs.h"

namespace kx {

void SetUpCalcGrid(TCalcState& c) {
  const char rows[] = {'i', 'f', 'd', 'p'};
  const char cols[] = {'R', 'P'};
  for (int k = 1; k <= kCalcVars; ++k) {
    TCalcVar& v = c.Vars[static_cast<std::size_t>(k)];
    // Odd numbers go to column 1 and even ones to column 2: k 5 gives row 3, column 1 and the name
    // "dR", k 6 gives "dP".
    v.Row = (k + 1) / 2;
    v.Col = (k % 2 == 1) ? 1 : 2;
    v.Name = std::string(1, rows[v.Row - 1]) + cols[v.Col - 1];
    c.VarAt[static_cast<std::size_t>(v.Row)][static_cast<std::size_t>(v.Col)] = k;
  }
}

int CalcVarNumber(const TCalcState& c, const std::string& name) {
  for (int k = 1; k <= kCalcVars; ++k)
    if (c.Vars[static_cast<std::size_t>(k)].Name == name) return k;
  return 0;
}

bool AddRule(TCalcState& c, const std::string& target, const std::string& formula,
             const std::string& condition, std::string& err) {
  const int t = CalcVarNumber(c, target);
  if (t == 0) {
    err = "\"" + target + "\" is not a var name[AddRule]";
    return false;
  }
  TCalcRule r;
  r.Target = t;
  r.Formula = formula.substr(0, 50);
  r.Condition = condition.substr(0, 50);
  int used = 0;
  for (int k = 1; k <= kCalcVars; ++k) {
    // A plain text search is enough as long as formulas hold only two-letter names, numbers and
    // operators. The condition isn't searched; a name there without a known value makes its
    // evaluation fail and holds the rule back.
    r.Uses[static_cast<std::size_t>(k)] =
        r.Formula.find(c.Vars[static_cast<std::size_t>(k)].Name) != std::string::npos;
    used += r.Uses[static_cast<std::size_t>(k)] ? 1 : 0;
  }
  if (r.Uses[static_cast<std::size_t>(t)]) {
    err = target + " appears on both LHS and RHS[AddRule]";
    return false;
  }
  if (used < 1 || used > 2) {
    err = "Expected either 1 or 2 RHS vars[AddRule]";
    return false;
  }
  if (static_cast<int>(c.Rules.size()) >= kMaxRules) {
    err = "Too many rules[AddRule]";
    return false;
  }
  c.Rules.push_back(r);
  return true;
}

bool SetUpRules(TCalcState& c, std::string& err) {
  struct R {
    const char* target;
    const char* formula;
    const char* condition;
  };
  // The order decides which formula is used when several could give the same target, since
  // ApplyRules goes from the top and skips targets already known. Each condition repeats a divisor
  // of its formula that could be zero.
  static const R rules[kMaxRules] = {
      {"iR", "100*(iP-1)", ""},           {"iP", "1+0.01*iR", ""},
      {"fR", "100*(fP-1)", ""},           {"fP", "1+0.01*fR", ""},
      {"dR", "fR-iR", ""},                {"fR", "iR+dR", ""},
      {"iR", "fR-dR", ""},                {"pR", "100*(fR-iR)/iR", "iR"},
      {"fR", "iR*(1+pR/100)", ""},        {"iR", "fR/(1+pR/100)", "(1+pR/100)"},
      {"pP", "100*(fP-iP)/iP", "iP"},     {"fP", "iP*(1+pP/100)", ""},
      {"iP", "fP/(1+pP/100)", "(1+pP/100)"}, {"dP", "fP-iP", ""},
      {"fP", "iP+dP", ""},                {"iP", "fP-dP", ""},
      {"pR", "100*dR/iR", "iR"},          {"dR", "0.01*iR*pR", ""},
      {"iR", "100*dR/pR", "pR"},          {"pP", "100*dP/iP", "iP"},
      {"dP", "0.01*iP*pP", ""},           {"iP", "100*dP/pP", "pP"},
      {"dR", "100*dP", ""},               {"dP", "0.01*dR", ""},
      {"iP", "pR/(pR-pP)", "(pR-pP)"},
  };
  // AddRule only appends, so a second setup without this would run into kMaxRules.
  c.Rules.clear();
  for (const R& r : rules)
    if (!AddRule(c, r.target, r.formula, r.condition, err)) {
      err += "[SetUpRules]";
      return false;
    }
  return true;
}

void SetGivenValues(TCalcState& c, int first, int second, long double v1, long double v2) {
  c.Known.fill(false);
  c.Known[static_cast<std::size_t>(first)] = true;
  c.Value[static_cast<std::size_t>(first)] = v1;
  c.Known[static_cast<std::size_t>(second)] = true;
  c.Value[static_cast<std::size_t>(second)] = v2;
}

namespace {

// Recursive descent over the formula texts of the rule table.
class Parser {
 public:
  Parser(const TCalcState& c, const std::string& t) : c_(c), t_(t) {}
  bool Run(long double& v) {
    if (!Expr(v)) return false;
    Skip();
    return p_ == t_.size();
  }

 private:
  void Skip() {
    while (p_ < t_.size() && t_[p_] == ' ') ++p_;
  }
  bool Expr(long double& v) {
    if (!Term(v)) return false;
    for (;;) {
      Skip();
      if (p_ >= t_.size() || (t_[p_] != '+' && t_[p_] != '-')) return true;
      const char op = t_[p_++];
      long double r = 0;
      if (!Term(r)) return false;
      // Folding into v at once makes the operators group from the left: 10-3-2 is 5, not 9.
      v = op == '+' ? v + r : v - r;
    }
  }
  bool Term(long double& v) {
    if (!Factor(v)) return false;
    for (;;) {
      Skip();
      if (p_ >= t_.size() || (t_[p_] != '*' && t_[p_] != '/')) return true;
      const char op = t_[p_++];
      long double r = 0;
      if (!Factor(r)) return false;
      // A zero divisor fails the whole formula, so ApplyRules skips the rule instead of storing an
      // infinity.
      if (op == '/' && r == 0) return false;
      v = op == '*' ? v * r : v / r;
    }
  }
  bool Factor(long double& v) {
    Skip();
    if (p_ >= t_.size()) return false;
    const char ch = t_[p_];
    if (ch == '-') {
      ++p_;
      if (!Factor(v)) return false;
      v = -v;
      return true;
    }
    if (ch == '(') {
      ++p_;
      if (!Expr(v)) return false;
      Skip();
      if (p_ >= t_.size() || t_[p_] != ')') return false;
      ++p_;
      return true;
    }
    if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
      // Decimal constants in extended precision and independent of the locale.
      long double whole = 0, scale = 1;
      bool point = false, digits = false;
      for (; p_ < t_.size(); ++p_) {
        const char d = t_[p_];
        if (d == '.' && !point) {
          point = true;
        } else if (std::isdigit(static_cast<unsigned char>(d))) {
          digits = true;
          whole = whole * 10 + (d - '0');
          if (point) scale *= 10;
        } else {
          break;
        }
      }
      // "0.01" arrives here with whole 1 and scale 100; a lone "." has no digits and fails.
      v = whole / scale;
      return digits;
    }
    if (p_ + 1 < t_.size()) {
      const int k = CalcVarNumber(c_, t_.substr(p_, 2));
      // A name whose value isn't known fails like a wrong one, which keeps numbers left in Value
      // by an earlier question out of the result.
      if (k > 0 && c_.Known[static_cast<std::size_t>(k)]) {
        v = c_.Value[static_cast<std::size_t>(k)];
        p_ += 2;
        return true;
      }
    }
    return false;
  }

  const TCalcState& c_;
  const std::string& t_;
  std::size_t p_ = 0;
};

}  // namespace

bool EvalCalcFormula(const TCalcState& c, const std::string& text, long double& value) {
  Parser p(c, text);
  return p.Run(value);
}

void ApplyRules(TCalcState& c) {
  c.Steps.clear();
  // Passes repeat because a late rule can supply what an earlier one lacked. They end, since an
  // applied rule makes one more variable known and known targets are skipped. With iP 2 and fP 3,
  // the first pass sets iR 100, fR 200, dR 100, pR 100, pP 50 and dP 1 by rules 1, 3, 5, 8, 11 and
  // 14, and the second finds nothing to do.
  for (bool applied = true; applied;) {
    applied = false;
    for (std::size_t i = 0; i < c.Rules.size(); ++i) {
      const TCalcRule& r = c.Rules[i];
      if (c.Known[static_cast<std::size_t>(r.Target)]) continue;
      bool ready = true;
      for (int k = 1; k <= kCalcVars; ++k)
        if (r.Uses[static_cast<std::size_t>(k)] && !c.Known[static_cast<std::size_t>(k)]) ready = false;
      if (!ready) continue;
      if (!r.Condition.empty()) {
        long double cond = 0;
        if (!EvalCalcFormula(c, r.Condition, cond) || cond == 0) continue;
      }
      long double v = 0;
      if (!EvalCalcFormula(c, r.Formula, v)) continue;
      c.Value[static_cast<std::size_t>(r.Target)] = v;
      c.Known[static_cast<std::size_t>(r.Target)] = true;
      c.Steps.push_back(static_cast<int>(i + 1));
      applied = true;
    }
  }
}

void CopyCalcValues(TCalcState& c) {
  for (int k = 1; k <= kCalcVars; ++k)
    c.Shown[static_cast<std::size_t>(k)] = static_cast<float>(c.Value[static_cast<std::size_t>(k)]);
}

std::string CalcCellText(const TCalcState& c, int var) {
  // Checked first, because CopyCalcValues also copies what is left over in variables that aren't
  // known.
  if (!c.Known[static_cast<std::size_t>(var)]) return "Undefined";
  char buf[64];
  // The largest float has 39 digits before the point, 43 characters with sign and decimals, so 64
  // is enough. to_chars writes no terminator, hence the end taken from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf,
                         static_cast<double>(c.Shown[static_cast<std::size_t>(var)]),
                         std::chars_format::fixed, 2);
  return PointToComma(std::string(buf, r.ptr));
}

std::vector<std::string> CalcStepLines(const TCalcState& c, int first, int second) {
  std::vector<std::string> lines;
  lines.push_back("Given: " + c.Vars[static_cast<std::size_t>(first)].Name + ", " +
                  c.Vars[static_cast<std::size_t>(second)].Name);
  std::string line;
  int onLine = 0;
  // Two steps share a line: six steps give three lines after "Given:", and an odd last step gets
  // its own.
  for (int step : c.Steps) {
    const TCalcRule& r = c.Rules[static_cast<std::size_t>(step - 1)];
    line += "    " + c.Vars[static_cast<std::size_t>(r.Target)].Name + "=" + r.Formula;
    if (++onLine == 2) {
      lines.push_back(line);
      line.clear();
      onLine = 0;
    }
  }
  if (onLine > 0) lines.push_back(line);
  return lines;
}

bool CalcCellValue(const std::string& text, float& value, std::string& msg) {
  std::int32_t code = 0;
  ShortStrToSingle(CommaToPoint(text), value, code);
  if (code == 0) {
    msg.clear();
    return true;
  }
  // Variable names start with a small letter, so such a start or an equals sign suggests that a
  // name was typed too; "iP=3.0" gets the hint, "?" the general message.
  if (text.find('=') != std::string::npos ||
      (!text.empty() && text[0] >= 'a' && text[0] <= 'z'))
    msg = "Enter a number, eg \"3.0\" rather than \"iP=3.0\"";
  else
    msg = "Please enter a real number";
  return false;
}

}  // namespace kx
