/*
 * Builds the text and small records the analysis window needs when the editor hands something
 * over: a copied statement, a parsed command, or generated statements ready for the memo. The
 * builders for coefficient and levels requests take their quantifiers from WriteArgAlls and the
 * matching index names from IndexList, so both number the arguments i1, i2 and so on. Nothing is
 * kept between calls. Only LinEqToAnalyse touches a file, and it reports failure through its
 * return value and err.
 */
#include "analysis/anhandover.h"

#include "foundations/txtfile.h"

#include <cctype>

namespace kx {

namespace {

// Strips characters with codes up to 32 from both ends, so tabs and line ends go as well as
// blanks. The cast keeps bytes above 127 from turning negative and being taken for blanks.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

// Characters from..to (1-based, inclusive) of a line, clipped to it.
std::string Slice(const std::string& s, std::int32_t from, std::int32_t to) {
  if (from < 1) from = 1;
  if (to > static_cast<std::int32_t>(s.size())) to = static_cast<std::int32_t>(s.size());
  // A range that is empty or lies past the end gives an empty string. After this check from - 1 is
  // below the line's length, which substr needs in order not to throw.
  if (to < from) return "";
  return s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

}  // namespace

TCopiedStatement CopyStatementFromEditor(const std::vector<std::string>& lines,
                                         std::int32_t stStartLine, std::int32_t stEndLine,
                                         std::int32_t stStartCol, std::int32_t stEndCol,
                                         std::int32_t selStartLine, std::int32_t selEndLine,
                                         std::int32_t selStartCol, std::int32_t selEndCol) {
  TCopiedStatement out;
  std::int32_t before = 0;  // memo characters before the current line, breaks counted
  for (std::int32_t l = stStartLine; l <= stEndLine; ++l) {
    // A range reaching past the editor's lines stops here. The lines copied so far stay, and a
    // selection end beyond them keeps position 0.
    if (l < 1 || l > static_cast<std::int32_t>(lines.size())) break;
    const std::string& src = lines[static_cast<std::size_t>(l - 1)];
    const std::int32_t first = l == stStartLine ? stStartCol : 1;
    const std::int32_t last = l == stEndLine ? stEndCol : static_cast<std::int32_t>(src.size());
    const std::string text = Slice(src, first, last);
    // Columns are counted from the first one copied: with the statement starting in column 5, a
    // selection at column 8 gets position 4. If that first line gave 10 characters, before is 12
    // on the next one, and column 3 there gets position 15.
    if (l == selStartLine) out.SelStartPos = before + selStartCol - first + 1;
    if (l == selEndLine) out.SelEndPos = before + selEndCol - first + 1;
    out.Memo.push_back(text);
    before += static_cast<std::int32_t>(text.size()) + 2;
  }
  return out;
}

// The first letter picks the kind of command; an empty command or another letter returns the
// defaults without InternalError. Fields set before an error stay set, so look at InternalError
// first.
TQuilletCommand ParseQuilletCommand(const std::string& c) {
  TQuilletCommand q;
  if (c.empty()) return q;
  if (c[0] == 'U') {
    q.ShowUpdValues = true;
    if (c.size() < 3) {
      q.InternalError = true;
      return q;
    }
    q.UpdTogglePos = c[1];
    q.UpdKind = c[2];
  } else if (c[0] == 'E' || c[0] == 'e') {
    q.DecomposingEq = true;
    q.NeedsDecDialog = true;
    if (c.size() > 1 && c[1] == 's') {
      q.DecomposeSelection = true;
      // The name starts one place later than after a plain E, and one separator is skipped in both
      // forms: "Es E_x" and "E E_x" both give "E_x".
      q.EquationName = c.size() > 3 ? c.substr(3) : "";
    } else {
      q.EquationName = c.size() > 2 ? c.substr(2) : "";
    }
  } else if (c[0] == 'F') {
    q.DecomposingEq = true;
    // F commands bring their own choices, so NeedsDecDialog stays false and no equation name is
    // read.
    q.DecPart = 'r';
    q.DecIntelligent = true;
    if (c.size() == 1) {
      q.InternalError = true;
      return q;
    }
    // A second letter other than f means the toggle goes last: "Fls" is last with the selection,
    // "Ff" is first without it.
    q.DecToggleFirst = c[1] == 'f';
    if (c.size() >= 3) {
      if (c[2] != 's') {
        q.InternalError = true;
        return q;
      }
      q.DecomposeSelection = true;
    }
  }
  return q;
}

std::string DecompositionLongName(const std::string& eq, char part, bool intelligent,
                                  bool toggleFirst) {
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  return eq + " (Dec:" + static_cast<char>(std::toupper(static_cast<unsigned char>(part))) +
         (intelligent ? "i" : "c") + (toggleFirst ? "F" : "L") + ")";
}

void WriteArgAlls(const std::vector<std::string>& argSets, std::vector<std::string>& target) {
  std::string line;
  for (std::size_t k = 1; k <= argSets.size(); ++k) {
    // The length is tested before adding, so a line may run past 40. With "(All,i1,COM)" at 12
    // characters, four fit (48) and the fifth starts a new line.
    if (line.size() > 40) {
      target.push_back(line);
      line = " ";
    }
    line += "(All,i" + std::to_string(k) + "," + argSets[k - 1] + ")";
  }
  if (!line.empty()) target.push_back(line);
}

std::string IndexList(std::size_t n) {
  std::string j;
  for (std::size_t k = 1; k <= n; ++k) j += (k > 1 ? ",i" : "i") + std::to_string(k);
  return j;
}

std::vector<std::string> EvaluateCoeffVarLines(const std::string& name,
                                               const std::vector<std::string>& argSets,
                                               bool postsim) {
  std::vector<std::string> t;
  if (postsim) t.push_back("Postsim (Begin) ;");
  WriteArgAlls(argSets, t);
  t.push_back(" " + name + (argSets.empty() ? "" : "(" + IndexList(argSets.size()) + ")") + " ;");
  if (postsim) t.push_back("Postsim (End) ;");
  return t;
}

std::vector<std::string> LevelsResultsLines(const TLevelsRequest& r) {
  std::vector<std::string> t;
  const std::size_t n = r.ArgSets.size();
  const std::string J = IndexList(n);
  const std::string args = n > 0 ? "(" + J + ")" : "";
  const std::string V = r.VarName + args;
  // A number takes no arguments, while a levels coefficient gets the same index list as the
  // variable and so must range over the same sets.
  const std::string Lv = r.LevelsIsNumber ? "  " + r.Levels : r.Levels + args;
  const bool change = r.VarType == 'c';
  // The variable itself is one kind of change, so the fourth element holds the other kind.
  const std::string fourth = change ? "PercentChng" : "Changes";
  const std::string& S = r.SetName;
  const bool F = r.ToggleFirst;
  if (r.DeclareSet) t.push_back("Xset " + S + " (Linear,OrigLev,PostLev," + fourth + ") ;");
  t.push_back(F ? "Coefficient (All,xxi1," + S + ")" : "Coefficient");
  WriteArgAlls(r.ArgSets, t);
  if (F)
    t.push_back(n > 0 ? "  TempCoeff(xxi1," + J + ") ;" : "  TempCoeff(xxi1) ;");
  else
    t.push_back("(All,xxi1," + S + ") TempCoeff(" + (n > 0 ? J + "," : "") + "xxi1) ;");
  for (const std::string E : {"Linear", "OrigLev", "PostLev", fourth.c_str()}) {
    t.push_back("Formula");
    WriteArgAlls(r.ArgSets, t);
    const std::string q = "\"" + E + "\"";
    if (F)
      t.push_back(n > 0 ? " TempCoeff(" + q + "," + J + ") = " : " TempCoeff(" + q + ") =");
    else
      t.push_back(" TempCoeff(" + (n > 0 ? J + "," : "") + q + ") = ");
    if (E == "Linear") {
      t.push_back(" " + V + " ;");
    } else if (E == "OrigLev") {
      t.push_back(" " + Lv + " ;");
    } else if (E == "PostLev") {
      t.push_back(" " + Lv);
      // With levels 200 and a variable value of 10, a change gives 210 and a percentage change
      // gives 220.
      t.push_back(change ? "  + " + V + " ;" : "  * [1 + " + V + "/100 ] ;");
    } else if (E == "PercentChng") {
      // A change of 5 on levels of 200 gives 2.5 percent. Where the levels are zero there is no
      // percentage, so no change gives 0 and any other change a huge marker value.
      t.push_back("      IF[ " + Lv + " NE 0,");
      t.push_back("           100*" + V + "/" + Lv + "] +");
      t.push_back("      IF[ " + Lv + " = 0,");
      t.push_back("          IF{ " + V + " = 0, 0} +");
      t.push_back("          IF{ " + V + " <> 0, 10000000000.0} ] ;");
    } else {
      t.push_back(" " + Lv);
      t.push_back("  * [ " + V + "/100 ] ;");
    }
  }
  t.push_back("Write ;");
  return t;
}

std::vector<std::string> ComplementarityLines(const std::string& name) {
  return {"Complementarity " + name + " ;"};
}

bool LinEqToAnalyse(const std::string& infFile, const std::string& eqName,
                    std::vector<std::string>& memo, std::string& err) {
  memo.clear();
  err.clear();
  TextFile f;
  if (!TxtOpen(f, infFile, err)) return false;
  std::vector<std::string> all;
  std::string line;
  while (!f.Eof() && f.ReadLine(line)) all.push_back(line);
  std::string closeErr;
  TxtClose(f, closeErr);
  // The header line must equal this key exactly, case and trailing blanks included.
  const std::string key = "       !  EQUATION(LINEAR) " + eqName;
  bool found = false, ended = false;
  // The last line of the file is never part of an equation.
  for (std::size_t k = 0; k + 1 < all.size() && !ended; ++k) {
    std::string l = all[k];
    if (!found) {
      if (l != key) continue;
      found = true;
      l[7] = ' ';
    } else if (!Trim(l).empty()) {
      // Text in columns 5 to 7 marks the start of the next item. Blank lines and lines with those
      // columns empty still belong to the equation.
      const std::string mid = Slice(l, 5, 7);
      if (mid.find_first_not_of(' ') != std::string::npos) {
        ended = true;
        break;
      }
    }
    l = Trim(l);
    if (!l.empty() && l.back() == '!') l.back() = ' ';
    memo.push_back(l);
  }
  // Only a following item proves the equation complete, so without one the call fails even if memo
  // already holds lines.
  if (!ended) {
    err = "Did not find this equation";
    return false;
  }
  return true;
}

}  // namespace kx
