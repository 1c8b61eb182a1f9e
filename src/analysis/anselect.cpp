// A selection in a handed-over statement becomes a statement of its own.
#include "analysis/anstmts.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"

namespace kx {

using an::I2S;
using an::Lower;
using an::Upper;

namespace {

// Works on numbered tokens of an already parsed statement: SetUpSelection widens a one-token
// selection to its whole construct, gathers the quantifiers in force there, and writes quantifiers
// and expression as text lines into ExprMemo. The steps share the selection bounds held in Eng, so
// widening has to come first: the quantifier search, the reordering and the final text all read
// those bounds. Helpers signal failure by storing a kind and text in Eng and returning false,
// which SetUpSelection turns into a message. In toggle mode the quantifiers and expression lines
// are also stored for comparison between toggles.
bool Err(TAnEngine& e, const char* kind, const std::string& text) {
  e.ParseErrorText = text;
  e.ParseErrorKind = kind;
  return false;
}

bool AnselectIsOp(const TPass2Token& t, const std::string& op) { return t.TokenType == "op" && t.Op == op; }

// A negative number brings its own sign, so only positives need one added: 2 gives "+2", -2 gives
// "-2". Zero would give a bare "0", so callers test for it first.
std::string Signed(std::int32_t v) { return v > 0 ? "+" + I2S(v) : I2S(v); }

}  // namespace

// Expects the selection to start on the opening token of the construct. Moves the end to the
// matching closer, or, when the cursor stands far enough inside, narrows both ends to the body. An
// error can leave the selection bounds already changed.
bool TAnStatements::ExtendSelectionToSumOrIf(const std::string& word) {
  static const char* const kStarts[] = {"SUM", "PROD", "MAXS", "MINS", "BCE"};
  static const char* const kEnds[] = {"ESUM", "EPROD", "EMAXS", "EMINS", "ECE"};
  int w = -1;
  for (int i = 0; i < 5; ++i)
    if (word == kStarts[i]) w = i;
  if (w < 0) return Err(Eng, "i", "Expect SUM or BCE");
  const auto& P = Eng.Pass2Tokens;
  const TPass2Token& head = P[static_cast<std::size_t>(Eng.SelStartPass2TokenNo)];
  bool whole = true;
  // An empty selection (start equals end) is just a cursor. BCE is left out, so it is always taken
  // whole.
  if (word != "BCE" && Eng.SelStartPos == Eng.SelEndPos && Eng.SelStartPos >= head.StartPos) {
    // Text positions count from 1, hence the -1; the piece runs from the opening token up to and
    // including the cursor character.
    std::string t = Eng.ParseText.substr(static_cast<std::size_t>(head.StartPos - 1),
                                         static_cast<std::size_t>(Eng.SelStartPos - head.StartPos + 1));
    std::string packed;
    for (char c : t)
      if (c != ' ' && c != '\t') packed += c;
    // Blanks must not affect the choice: "SUM (i" packs to the five characters "SUM(i" and selects
    // the body, while "SUM (" packs to four and keeps the whole construct.
    if (packed.size() >= 5) whole = false;
  }
  // The scan begins after the opening token, so depth counts only nested constructs of the same
  // word, and the closer met at depth 0 is the match. Other words have their own closers and can
  // be ignored.
  std::int32_t depth = 0;
  std::int32_t end = 0;
  for (std::int32_t t = Eng.SelStartPass2TokenNo + 1; t <= Eng.NumPass2Tokens; ++t) {
    const TPass2Token& p = P[static_cast<std::size_t>(t)];
    if (AnselectIsOp(p, word)) {
      ++depth;
    } else if (AnselectIsOp(p, kEnds[w])) {
      if (depth == 0) {
        end = t;
        break;
      }
      --depth;
    }
  }
  // Token numbers start at 1, so 0 can stand for "not found".
  if (end == 0) return Err(Eng, "i", "End of " + word + " not found");
  Eng.SelEndPass2TokenNo = end;
  if (!whole) {
    ++Eng.SelStartPass2TokenNo;
    --Eng.SelEndPass2TokenNo;
    // A condition before the body is not part of its value, so the start moves past it. With SUM,
    // BCOND, c, ECOND, x, ESUM as tokens 4 to 9, the bounds first become 5 and 8, then ec is 7 and
    // only token 8 remains.
    if (AnselectIsOp(P[static_cast<std::size_t>(Eng.SelStartPass2TokenNo)], "BCOND")) {
      std::int32_t d = 0;
      std::int32_t ec = 0;
      for (std::int32_t t = Eng.SelStartPass2TokenNo; t <= Eng.NumPass2Tokens; ++t) {
        const TPass2Token& p = P[static_cast<std::size_t>(t)];
        if (AnselectIsOp(p, "BCOND")) ++d;
        // The decrement runs only on an ECOND, because && stops at the first false test; nested
        // conditions therefore balance before ec is set.
        if (AnselectIsOp(p, "ECOND") && --d == 0) {
          ec = t;
          break;
        }
      }
      if (ec == 0) return Err(Eng, "i", "End of condition not found");
      Eng.SelStartPass2TokenNo = ec + 1;
    }
  }
  return true;
}

// Every function ends with the same EFN, so any nested "fn" raises the depth, whatever the
// function is. The start of the selection stays where it is.
bool TAnStatements::ExtendSelectionToFunction() {
  std::int32_t depth = 0;
  for (std::int32_t t = Eng.SelStartPass2TokenNo + 1; t <= Eng.NumPass2Tokens; ++t) {
    const TPass2Token& p = Eng.Pass2Tokens[static_cast<std::size_t>(t)];
    if (p.TokenType == "fn") {
      ++depth;
    } else if (AnselectIsOp(p, "EFN")) {
      if (depth == 0) {
        Eng.SelEndPass2TokenNo = t;
        return true;
      }
      --depth;
    }
  }
  return Err(Eng, "i", "End of function not found");
}

// Rebuilds the nested mapping text of one argument, from level SelMapDepth inwards. For depth 1,
// mappings M1 and M2, index i with offset 1, and an offset of -1 on M2, the result is
// "M1(M2(i+1)-1)". On an error, text may hold an unfinished piece.
bool TAnStatements::SetMapExpressionText(std::int32_t tokenNo, std::string& text) {
  text.clear();
  const TPass2Token& p = Eng.Pass2Tokens[static_cast<std::size_t>(tokenNo)];
  const std::int32_t k = Eng.SelMapArgNo;
  if (k < 1 || k > 7) return Err(Eng, "i", "Unexpected argument number " + I2S(k));
  const TCVArg& a = p.CVArgs[static_cast<std::size_t>(k)];
  const std::int32_t e = Eng.SelMapDepth;
  for (std::int32_t l = e; l <= a.NumMappings; ++l)
    text += a.Mappings[static_cast<std::size_t>(l)].MapName + "(";
  if (a.ArgType == 'i')
    text += a.ArgName;
  else if (a.ArgType == 'e')
    text += "\"" + a.ArgName + "\"";
  else
    return Err(Eng, "i", std::string("Unexpected ArgType ") + a.ArgType);
  if (a.IndexOffset != 0) text += Signed(a.IndexOffset);
  // Runs backwards because the innermost mapping closes first, and each offset belongs directly
  // after its own bracket.
  for (std::int32_t l = a.NumMappings; l >= e; --l) {
    text += ")";
    const std::int32_t off = a.Mappings[static_cast<std::size_t>(l)].MapOffset;
    if (off != 0) text += Signed(off);
  }
  return true;
}

// Puts the quantifiers in the order in which the selected "rv" references use their indices, and
// drops those not needed. With indices i, j and the sole reference X(j,i), argList becomes "(j,i)"
// and names and sets are swapped to match. The early returns leave names, sets and memo as they
// came, with argList and quantText in the original order.
void TAnStatements::ChangeAllOrder(std::vector<std::string>& indexNames,
                                   std::vector<std::int32_t>& setNos, std::string& argList,
                                   std::string& quantText, std::vector<std::string>& memo) {
  const std::size_t n = indexNames.size();
  auto build = [&](const std::vector<std::size_t>& order) {
    quantText.clear();
    argList = "(";
    for (std::size_t i = 0; i < order.size(); ++i) {
      quantText += "(All," + indexNames[order[i]] + "," + Eng.SetName(setNos[order[i]]) + ")";
      argList += (i > 0 ? "," : "") + indexNames[order[i]];
    }
    argList += ")";
  };
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < n; ++i) all.push_back(i);
  // Fills both texts in the given order first, so that they are valid if a later return keeps that
  // order.
  build(all);
  const auto& P = Eng.Pass2Tokens;
  auto refIndices = [&](const TPass2Token& t) {
    std::vector<std::string> r;
    for (std::int32_t k = 1; k <= t.NumArgs && k <= 7; ++k) {
      const TCVArg& a = t.CVArgs[static_cast<std::size_t>(k)];
      if (a.ArgType == 'i') r.push_back(a.ArgName);
    }
    return r;
  };
  // Marks the indices that occur in some selected reference; names are compared without regard to
  // case.
  std::vector<bool> marked(n, false);
  for (std::int32_t t = Eng.SelStartPass2TokenNo; t <= Eng.SelEndPass2TokenNo; ++t) {
    const TPass2Token& p = P[static_cast<std::size_t>(t)];
    if (p.TokenType != "rv") continue;
    for (const auto& ix : refIndices(p))
      for (std::size_t i = 0; i < n; ++i)
        if (Lower(indexNames[i]) == Lower(ix)) marked[i] = true;
  }
  std::vector<std::string> fixed;
  bool found = false;
  for (std::int32_t t = Eng.SelStartPass2TokenNo; t <= Eng.SelEndPass2TokenNo; ++t) {
    const TPass2Token& p = P[static_cast<std::size_t>(t)];
    if (p.TokenType != "rv") continue;
    const auto ix = refIndices(p);
    // Only a reference holding every marked index can settle the order. If X(i,j) and Y(j,i) both
    // do, they disagree and nothing is changed.
    bool covers = true;
    for (std::size_t i = 0; i < n && covers; ++i) {
      if (!marked[i]) continue;
      bool in = false;
      for (const auto& x : ix) in = in || Lower(x) == Lower(indexNames[i]);
      covers = in;
    }
    if (!covers) continue;
    if (!found) {
      fixed = ix;
      found = true;
    } else {
      bool same = ix.size() == fixed.size();
      for (std::size_t i = 0; same && i < ix.size(); ++i) same = Lower(ix[i]) == Lower(fixed[i]);
      if (!same) return;  // the first order stands
    }
  }
  std::vector<std::size_t> order;
  if (found) {
    // Indices of the reference that are not in indexNames are skipped, and a repeated one, as in
    // X(i,i), is taken once.
    for (const auto& x : fixed)
      for (std::size_t i = 0; i < n; ++i)
        if (Lower(indexNames[i]) == Lower(x)) {
          bool dup = false;
          for (std::size_t o : order) dup = dup || o == i;
          if (!dup) order.push_back(i);
          break;
        }
  } else {
    // No single reference covers the marked indices, so their relative order is kept and only
    // unmarked ones are removed. If there are none to remove, nothing needs rebuilding.
    bool someUnmarked = false;
    for (std::size_t i = 0; i < n; ++i) someUnmarked = someUnmarked || !marked[i];
    if (!someUnmarked) return;
    for (std::size_t i = 0; i < n; ++i)
      if (marked[i]) order.push_back(i);
  }
  // The memo is replaced outright by the single rebuilt quantifier line, so anything else in it is
  // lost; the caller must not come here when it holds conditions.
  memo.clear();
  build(order);
  std::vector<std::string> names;
  std::vector<std::int32_t> sets;
  for (std::size_t o : order) {
    names.push_back(indexNames[o]);
    sets.push_back(setNos[o]);
  }
  indexNames = names;
  setNos = sets;
  if (!quantText.empty()) memo.push_back(quantText);
}

// Returns true once ExprMemo holds the complete text. Most failures go through report, but
// differing toggle quantifiers return false directly.
bool TAnStatements::SetUpSelection() {
  auto report = [&]() {
    Inform(std::string(Eng.ParseErrorKind == "u" ? "User" : "Internal") +
               " Error during SetUpSelection : " + Eng.ParseErrorText,
           true, AnalysisEngineHelpContext);
    if (Eng.BatchMode) FatalError("User Error during SetUpSelection : " + Eng.ParseErrorText);
    return false;
  };
  const auto& P = Eng.Pass2Tokens;
  if (Eng.SelStartPass2TokenNo == Eng.SelEndPass2TokenNo) {
    const TPass2Token& t = P[static_cast<std::size_t>(Eng.SelStartPass2TokenNo)];
    if (t.TokenType == "op" &&
        (t.Op == "SUM" || t.Op == "PROD" || t.Op == "MAXS" || t.Op == "MINS" || t.Op == "BCE")) {
      if (!ExtendSelectionToSumOrIf(t.Op)) return report();
    } else if (t.TokenType == "fn") {
      if (!ExtendSelectionToFunction()) return report();
    }
  }
  ExprMemo.clear();
  std::vector<std::string> names;
  std::vector<std::int32_t> sets;
  std::string line;
  bool condKept = false;
  if (Eng.NumAlls > 0) {
    std::int32_t seen = 0;
    // Only ALL tokens up to the start of the selection are considered, and the search stops once
    // NumAlls of them have been seen.
    for (std::int32_t t = 1; t <= Eng.SelStartPass2TokenNo; ++t) {
      const TPass2Token& p = P[static_cast<std::size_t>(t)];
      if (!AnselectIsOp(p, "ALL")) continue;
      line += Eng.Pass2TokenText(p);
      if (names.size() < 20) {
        names.push_back(p.QuantIndex);
        sets.push_back(p.QuantSetNo);
      }
      if (ToggleMode) {
        if (CurToggleQuants.size() >= static_cast<std::size_t>(MaxToggles)) {
          Eng.ParseErrorKind = "u";
          Eng.ParseErrorText = "A toggle can have at most " + I2S(MaxToggles) + " ALL quantifiers";
          return report();
        }
        CurToggleQuants.push_back(TExtraAll{p.QuantIndex, p.QuantSetNo});
        // A copy of the first toggle's list is kept as the yardstick for later toggles.
        if (ToggleCount == 1) FirstToggleQuants = CurToggleQuants;
      }
      if (Eng.AppendSumCondition("ALL", t, Eng.SelStartPass2TokenNo, ExprMemo, line)) condKept = true;
      if (++seen == Eng.NumAlls) {
        ExprMemo.push_back(line);
        line.clear();
        break;
      }
    }
  }
  TSumsToAllsOut sums;
  // Quantifiers derived from sums follow the ALLs in the memo, and names and sets are extended in
  // that same order.
  Eng.SumsToAlls(sums);
  for (const auto& l : sums.Memo) ExprMemo.push_back(l);
  for (std::size_t i = 0; i < sums.IndexNames.size() && names.size() < 20; ++i) {
    names.push_back(sums.IndexNames[i]);
    sets.push_back(sums.SetNos[i]);
  }
  if (ToggleMode) {
    // An enclosing SUM's index is a quantifier of the toggle too, so the
    // toggles are compared over the same lists.
    for (std::size_t i = 0; i < sums.IndexNames.size(); ++i) {
      if (CurToggleQuants.size() >= static_cast<std::size_t>(MaxToggles)) {
        Eng.ParseErrorKind = "u";
        Eng.ParseErrorText = "A toggle can have at most " + I2S(MaxToggles) + " ALL quantifiers";
        return report();
      }
      CurToggleQuants.push_back(TExtraAll{sums.IndexNames[i], sums.SetNos[i]});
    }
    if (ToggleCount == 1) FirstToggleQuants = CurToggleQuants;
  }
  condKept = condKept || sums.CondKept;
  // Reordering rebuilds the quantifiers from names and sets alone, which would discard a kept
  // condition. The args and quant results are not used here; the effect comes through ExprMemo.
  if (!condKept) {
    std::string args;
    std::string quant;
    ChangeAllOrder(names, sets, args, quant, ExprMemo);
  }
  // The lists compared were gathered before the reordering, which touches only the local names and
  // sets.
  if (ToggleMode && ToggleCount > 1 && !SameToggleQuants()) return false;
  // Expression lines go through here so that a toggle's LineCount stays in step with ToggleLines.
  // Quantifier lines go straight to ExprMemo and are not counted.
  auto addLine = [&](const std::string& l) {
    ExprMemo.push_back(l);
    if (ToggleMode) {
      ToggleLines.push_back(l);
      ++Toggles[static_cast<std::size_t>(ToggleCount)].LineCount;
    }
  };
  line.clear();
  // Selecting inside a mapping is ambiguous, so the user is asked. A selection that starts within
  // it and ends at its close gets the map expression, with a notice only.
  if (Eng.SelMapFound && (Eng.SelMapWithin || (Eng.SelMapStartsWithin && Eng.SelMapEndsAtClose))) {
    if (Eng.SelStartPass2TokenNo != Eng.SelEndPass2TokenNo) {
      Eng.ParseErrorKind = "i";
      Eng.ParseErrorText = "Expect just one pass 2 token when selection is inside set mapping";
      return report();
    }
    std::string mapText;
    if (!SetMapExpressionText(Eng.SelStartPass2TokenNo, mapText)) return report();
    const std::string coeffText =
        Eng.Pass2TokenText(P[static_cast<std::size_t>(Eng.SelStartPass2TokenNo)]);
    bool useMap = true;
    if (Eng.SelMapWithin) {
      const unsigned a = AskMsg(MsgKind::Confirmation,
                                "Do you want the expression involving the coefficient:\r\n  " +
                                    coeffText + "\r\nor the set map expression\r\n  " + mapText +
                                    " ?\r\nPlease respond \"Yes\" to evaluate the coefficient expression and\r\n"
                                    " \"No\" to evaluate the set map expression.",
                                kMbYes | kMbNo | kMbHelp, SetMapHelpContext);
      // Any answer other than Yes chooses the set map expression.
      useMap = a != kMbYes;
    } else {
      Inform("Will show the set map expression\r\n  " + mapText +
                 "\r\nrather than the coefficient expression\r\n  " + coeffText +
                 "\r\nthe set map expression occurs inside.",
             true, SetMapHelpContext);
    }
    if (useMap) {
      addLine(mapText + " ;");
      return true;
    }
  }
  for (std::int32_t t = Eng.SelStartPass2TokenNo; t <= Eng.SelEndPass2TokenNo; ++t) {
    const std::string text = Eng.Pass2TokenToStr(P[static_cast<std::size_t>(t)]);
    // The joining space is not in the sum: a line of 60 and a token of 9 make 69 and are joined to
    // 70 characters, while a token of 10 starts a new line. The closing " ;" can still bring the
    // last line to 72.
    if (line.size() + text.size() > 69) {
      addLine(line);
      line = text;
    } else {
      line += " " + text;
    }
  }
  line += " ;";
  addLine(line);
  return true;
}

}  // namespace kx
