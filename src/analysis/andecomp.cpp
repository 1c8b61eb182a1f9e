// Decompositions and the values of UPDATE statements, written as programs of
// analysis statements (XSET, COEFFICIENT, FORMULAs, WRITE) into the memo.
#include "analysis/anstmts.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"

namespace kx {

using an::Cut;
using an::I2S;
using an::Lower;

namespace {

bool IsOp(const TPass2Token& t, const std::string& op) { return t.TokenType == "op" && t.Op == op; }

}  // namespace

// Names of up to 12 characters pass unchanged. Longer ones keep 9 characters plus the number, so
// 999 is the highest number that still fits in 12. A 15-letter name at position 27 becomes its
// first 9 letters and 27.
std::string TruncateVarName(const std::string& name, std::int32_t number) {
  if (name.size() <= 12) return name;
  if (number >= 1000) {
    ShowMsg(MsgKind::Error, "Internal error in TruncateVarName");
    return "";
  }
  return name.substr(0, 9) + I2S(number);
}

// Always adds a number, so base DecEq gives DecEq1 first, then DecEq2 if DecEq1 is a known set. On
// failure the name is left empty and no message is shown.
bool TAnStatements::FreeDecSetName(const std::string& base, std::string& name) {
  for (std::int32_t n = 1; n <= 100000; ++n) {
    std::int32_t dummy = 0;
    name = base + I2S(n);
    if (!Eng.FindSet(name, dummy)) return true;
  }
  name.clear();
  return false;
}

// Breaks after an element once the line passes 50 characters. The position k, counted from 1, must
// be the number the formulas use for the same name, or truncated names would differ.
void TAnStatements::WriteXSetLine(const std::string& setName, bool truncate) {
  std::string line = "XSet " + setName + " (";
  for (std::size_t k = 1; k <= WrapLines.size(); ++k) {
    const std::string& n = WrapLines[k - 1];
    line += truncate ? TruncateVarName(n, static_cast<std::int32_t>(k)) : n;
    line += k < WrapLines.size() ? ", " : ") ;";
    if (line.size() > 50) {
      ExprMemo.push_back(line);
      line = "  ";
    }
  }
  if (!line.empty() && line != "  ") ExprMemo.push_back(line);
}

// The extra index xxi1 over the new set goes first when f is true and last otherwise. CSArgList
// carries its own brackets, so one is cut off to splice it in: (i,j) gives TempCoeff(xxi1,i,j) or
// TempCoeff(i,j,xxi1), and an empty list gives TempCoeff(xxi1).
void TAnStatements::WriteCoeffLine(const std::string& s, bool f) {
  const std::string& A = CSAllText;
  const std::string& L = CSArgList;
  std::string line = f ? "Coefficient (All,xxi1," + s + ")" + A : "Coefficient " + A;
  if (line.size() > 30) {
    ExprMemo.push_back(line);
    line = " ";
  }
  if (!f) {
    line += "(All,xxi1," + s + ") TempCoeff";
    if (L.empty()) line += "(";
  } else if (!L.empty()) {
    line += " TempCoeff(xxi1,";
  } else {
    line += " TempCoeff(xxi1) ;";
  }
  if (!L.empty()) line += f ? L.substr(1) + " ;" : L.substr(0, L.size() - 1) + ",";
  if (!f) line += "xxi1) ;";
  ExprMemo.push_back(line);
}

// Returns the line on which the caller must go on writing the body. With arguments the head is
// already in the memo and only an indent, or nothing, comes back; without them the unfinished head
// itself comes back and is not yet in the memo.
std::string TAnStatements::FormulaHead(const std::string& x, bool f, bool bodyOnNewLine) {
  const std::string& L = CSArgList;
  std::string line = "Formula " + CSQuantText + " ";
  if (line.size() > 40) {
    ExprMemo.push_back(line);
    line = " ";
  }
  if (!L.empty()) {
    line += " TempCoeff";
    line += f ? "(\"" + x + "\"," + L.substr(1) + " =" : L.substr(0, L.size() - 1) + ",\"" + x + "\") =";
    ExprMemo.push_back(line);
    return bodyOnNewLine ? "  " : "";
  }
  line += " TempCoeff(\"" + x + "\") = ";
  return line;
}

void TAnStatements::BodyText(std::string& line, const std::string& text) {
  line += text;
  if (line.size() > 200) {
    ExprMemo.push_back(line);
    line = " ";
  }
}

void TAnStatements::EndBody(std::string& line) {
  if (line.size() > 40) {
    ExprMemo.push_back(line);
    line = " ";
  }
  line += " ;";
  ExprMemo.push_back(line);
}

// Writes one formula per distinct variable in the token range, each repeating the whole range with
// the other variables set to 0.0. For A * x + B * y the formula for x reads A * x + B * 0.0, which
// in a linear expression is the contribution of x. WrapLines holds the element names in the order
// of vars, and the formulas rely on that order.
bool TAnStatements::StartDecomposingEq() {
  const auto& P = Eng.Pass2Tokens;
  const std::int32_t a = Eng.DecStartPass2TokenNo;
  const std::int32_t b = Eng.DecEndPass2TokenNo;
  WrapLines.clear();
  std::vector<std::int32_t> vars;  // CVNumber of each contribution
  std::vector<std::string> names;
  for (std::int32_t t = a; t <= b; ++t) {
    const TPass2Token& p = P[static_cast<std::size_t>(t)];
    if (p.TokenType != "rv" || p.CVType != 'v') continue;
    bool earlier = false;
    for (std::int32_t u = a; u < t; ++u) {
      const TPass2Token& q = P[static_cast<std::size_t>(u)];
      earlier = earlier || (q.TokenType == "rv" && q.CVNumber == p.CVNumber);
    }
    if (earlier) continue;
    vars.push_back(p.CVNumber);
    names.push_back(Eng.SlInfo->SVarData[static_cast<std::size_t>(p.CVNumber)].Name);
    WrapLines.push_back(TruncateVarName(names.back(), static_cast<std::int32_t>(vars.size())));
  }
  if (vars.empty()) {
    Inform("There are no variables in this part of the equation", false, 0);
    return false;
  }
  // EXP, the value of the whole selection, goes last so that WrapLines[k] still matches vars[k].
  if (Eng.DecomposeSelection) WrapLines.push_back("EXP");
  // The memo is emptied only now, so a range without variables leaves its old text in place.
  ExprMemo.clear();
  std::string set;
  if (!FreeDecSetName("DecEq", set)) return false;
  WriteXSetLine(set, true);
  WriteCoeffLine(set, DecToggleFirst);
  std::size_t made = 0;
  for (std::size_t k = 0; k < vars.size(); ++k) {
    const std::string x = TruncateVarName(names[k], static_cast<std::int32_t>(k + 1));
    if (x != WrapLines[k]) {
      ShowMsg(MsgKind::Error, "Internal error - Name mismatch");
      return false;
    }
    std::string line = FormulaHead(x, DecToggleFirst);
    for (std::int32_t t = a; t <= b; ++t) {
      const TPass2Token& p = P[static_cast<std::size_t>(t)];
      if (p.TokenType == "rv" && p.CVType == 'v' && p.CVNumber != vars[k])
        BodyText(line, " 0.0 ");
      else
        BodyText(line, Eng.Pass2TokenToStr(p) + " ");
    }
    EndBody(line);
    ++made;
  }
  if (made != vars.size()) {
    Eng.ParseErrorKind = "i";
    Eng.ParseErrorText = "Expect KVarInvolved = NVarInvolved";
    return false;
  }
  if (Eng.DecomposeSelection) {
    std::string line = FormulaHead("EXP", DecToggleFirst, false);
    for (std::int32_t t = a; t <= b; ++t) BodyText(line, Eng.Pass2TokenToStr(P[static_cast<std::size_t>(t)]) + " ");
    EndBody(line);
  }
  ExprMemo.push_back("Write ;");
  return true;
}

// The first token never ends a term, so a leading sign stays with the first term. Operators at
// another bracket depth do not split.
bool TAnStatements::EndsTerm(const TPass2Token& t, bool firstOfRange, std::int32_t depth) const {
  if (firstOfRange || t.TokenType != "op" || t.BracketDepth != depth) return false;
  if (t.Op == "+" || t.Op == "-") return true;
  return Eng.DecomposeSelection && (t.Op == "*" || t.Op == "/");
}

// A leading minus is kept, since the term's value needs its sign; the operators dropped here would
// have no left operand once the term stands alone.
bool TAnStatements::DropFirst(const TPass2Token& t) const {
  if (IsOp(t, "+")) return true;
  return Eng.DecomposeSelection && (IsOp(t, "*") || IsOp(t, "/"));
}

// Picks the element name for tokens s to e from the first named reference that does not start with
// $, or from expn if there is none. With named references x and A, a lone x is named x, then x1 if
// that is taken, while the compound A * x is named e1_A, then e2_A.
std::string TAnStatements::FindTermToggleName(std::int32_t k, std::int32_t s, std::int32_t e) {
  const auto& P = Eng.Pass2Tokens;
  const std::int32_t count = e - s + 1;
  bool compound = count > 1;
  // An operator that will be dropped does not make a term compound: + x is named like x.
  if (count == 2 && DropFirst(P[static_cast<std::size_t>(s)]) &&
      P[static_cast<std::size_t>(e)].TokenType == "rv")
    compound = false;
  std::string ref;
  for (std::int32_t t = s; t <= e && ref.empty(); ++t) {
    const TPass2Token& p = P[static_cast<std::size_t>(t)];
    if (p.TokenType == "rv" && !p.CVName.empty() && p.CVName[0] != '$') ref = p.CVName;
  }
  if (count == 1) compound = ref.empty();
  const bool lettered = !ref.empty() && compound;
  const std::string base = ref.empty() ? "expn" : ref;
  auto taken = [&](const std::string& c) {
    // Compared without case, and only with the k - 1 names before this one, so the caller must add
    // each name to WrapLines before asking for the next.
    for (std::int32_t i = 1; i < k && i <= static_cast<std::int32_t>(WrapLines.size()); ++i)
      if (Lower(WrapLines[static_cast<std::size_t>(i - 1)]) == Lower(c)) return true;
    return false;
  };
  // Tries are bounded by the names already taken; every candidate stays
  // within 12 characters.
  const std::int64_t tries = static_cast<std::int64_t>(k) + 2;
  for (std::int64_t n = lettered ? 1 : 0; n <= tries; ++n) {
    std::string c;
    if (lettered) {
      c = Cut("e" + I2S(n) + "_" + ref, 12);
    } else if (n == 0) {
      c = Cut(base, 12);
    } else {
      const std::string num = I2S(n);
      c = Cut(base, 12 - num.size()) + num;
    }
    if (!taken(c)) return c;
  }
  ShowMsg(MsgKind::Error, "Problem finding toggle name. Please tell the developers.");
  return "";
}

// Splits the range into terms and writes one formula per term. A splitting operator opens the next
// term: outside a selection, A * x - B * y at tokens 5 to 11 gives the terms 5 to 7 and 8 to 11,
// and the second keeps its minus.
bool TAnStatements::StartIntelligentDecompose() {
  const auto& P = Eng.Pass2Tokens;
  const std::int32_t a = Eng.DecStartPass2TokenNo;
  const std::int32_t b = Eng.DecEndPass2TokenNo;
  // A selection may lie inside brackets, so its first token sets the depth at which it splits.
  const std::int32_t depth =
      Eng.DecomposeSelection && a >= 1 ? P[static_cast<std::size_t>(a)].BracketDepth : 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> terms;
  std::int32_t start = a;
  for (std::int32_t t = a; t <= b; ++t) {
    if (EndsTerm(P[static_cast<std::size_t>(t)], t == a, depth)) {
      terms.emplace_back(start, t - 1);
      start = t;
    }
  }
  if (start <= b) terms.emplace_back(start, b);
  WrapLines.clear();
  for (std::size_t k = 0; k < terms.size(); ++k)
    WrapLines.push_back(
        FindTermToggleName(static_cast<std::int32_t>(k + 1), terms[k].first, terms[k].second));
  if (Eng.DecomposeSelection) WrapLines.push_back("EXP");
  ExprMemo.clear();
  std::string set;
  if (!FreeDecSetName("IntDec", set)) return false;
  WriteXSetLine(set, false);
  WriteCoeffLine(set, DecToggleFirst);
  std::size_t made = 0;
  auto formula = [&](const std::string& x, std::int32_t s, std::int32_t e) {
    std::string line = FormulaHead(x, DecToggleFirst);
    for (std::int32_t t = s; t <= e; ++t) {
      const TPass2Token& p = P[static_cast<std::size_t>(t)];
      if (t == s && DropFirst(p)) continue;
      BodyText(line, Eng.Pass2TokenToStr(p) + " ");
    }
    EndBody(line);
    ++made;
  };
  for (std::size_t k = 0; k < terms.size(); ++k) formula(WrapLines[k], terms[k].first, terms[k].second);
  if (Eng.DecomposeSelection) formula("EXP", a, b);
  if (made != WrapLines.size()) {
    Eng.ParseErrorKind = "i";
    Eng.ParseErrorText = "Expect CurToggle = NumToggle";
    return false;
  }
  ExprMemo.push_back("Write ;");
  return true;
}

// Writes formulas for the value before an update, the value after it and the difference. For a
// product update of 200 with changes of 10 and 5 per cent, Updated is 200 * 1.1 * 1.05 = 231 and
// Changes is 200 * (1.155 - 1) = 31.
bool TAnStatements::StartUpdCalcs() {
  const auto& P = Eng.Pass2Tokens;
  const bool f = UpdTogglePos == 'f';
  const std::string& L = CSArgList;
  ExprMemo.clear();
  // The set is declared once; later calls find its name in UpdValSetName and reuse it, so clearing
  // the name brings a new declaration.
  if (UpdValSetName.empty()) {
    if (!Eng.FirstFreeSetName("UpdVal", UpdValSetName)) {
      UpdValSetName.clear();
      ShowMsg(MsgKind::Error, "Internal error finding UpdValSetName");
      return false;
    }
    ExprMemo.push_back("Xset " + UpdValSetName + " (PreSim,Updated,Changes) ;");
  }
  WriteCoeffLine(UpdValSetName, f);
  auto head = [&](const std::string& x) {
    std::string line = "Formula " + CSQuantText + " ";
    if (line.size() > 40) {
      ExprMemo.push_back(line);
      line = " ";
    }
    if (!L.empty())
      line += " TempCoeff" + (f ? "(\"" + x + "\"," + L.substr(1) + " ="
                                : L.substr(0, L.size() - 1) + ",\"" + x + "\") =");
    else
      line += " TempCoeff(\"" + x + "\") =";
    ExprMemo.push_back(line);
  };
  head("PreSim");
  ExprMemo.push_back("  " + CSLhsName + L + " ;");
  const std::int32_t first = CSAfterLhs;
  const std::int32_t last = Eng.NumPass2Tokens - CSNumAlls;
  for (const std::string x : {"Updated", "Changes"}) {
    head(x);
    std::string line = " ";
    auto wrap = [&]() {
      if (line.size() > 40) {
        ExprMemo.push_back(line);
        line = " ";
      }
    };
    if (UpdKind == 'c') {
      if (x == "Updated") ExprMemo.push_back("  " + CSLhsName + L + " +");
      for (std::int32_t t = first; t <= last; ++t) {
        line += Eng.Pass2TokenToStr(P[static_cast<std::size_t>(t)]);
        wrap();
      }
      line += " ;";
      ExprMemo.push_back(line);
    } else if (UpdKind == 'p') {
      // The [{ opened here for Changes is closed by the } -1 ] written after the loop, and the two
      // must stay paired.
      ExprMemo.push_back("  " + CSLhsName + L + " *" + (x == "Changes" ? " [{" : ""));
      for (std::int32_t t = first; t <= last; ++t) {
        const TPass2Token& p = P[static_cast<std::size_t>(t)];
        if (p.TokenType == "op") {
          line += Eng.Pass2TokenToStr(p) + " ";
        } else if (p.TokenType == "rv") {
          line += "[1 + " + Eng.Pass2TokenToStr(p) + " / 100] ";
        } else {
          ShowMsg(MsgKind::Error, "Internal error - Unexpected token for product update");
          return false;
        }
        wrap();
      }
      line += x == "Updated" ? " ;" : " } -1 ] ;";
      ExprMemo.push_back(line);
    }
  }
  ExprMemo.push_back("Write ;");
  return true;
}

}  // namespace kx
