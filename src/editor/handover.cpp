/*
 * Works out which statement a text selection lies in, which popup items suit that statement, and
 * what is handed over for evaluation. Control runs from THandOverState::Select, which stores the
 * selection's lines, columns and statements, through ComputePopup and PopupHandOver, which turn a
 * chosen item into a command, to THandOverState::HandOver, which fills the final record. The
 * index, line table, mode and selection are shared by these steps and belong to one owning page.
 * ModelOpened must come first, and each successful hand-over uses up the selection, so Select has
 * to run again before the next.
 */
#include "editor/handover.h"

#include <algorithm>

#include "editor/edtranslator.h"
#include "foundations/msgsink.h"
#include "platform/textutil.h"

namespace kx {

// The order must match TPopupItem, because captions are copied by position and afterwards
// addressed by item.
const std::array<const char*, kNumPopupItems> PopupCaptions{
    "Evaluate (selection or coeff/var at cursor)",
    "Copy Statement to Analyse memo",
    "Evaluate this Variable",
    "Evaluate this Coefficient",
    "Evaluate associated Linear Variable",
    "Evaluate associated Coefficient",
    "Evaluate Linear and Levels results (toggle first)",
    "Evaluate Linear and Levels results (toggle last)",
    "Show Just These Values",
    "Show Pre-Sim and Updated Values (toggle first)",
    "Show Pre-Sim and Updated Values (toggle last)",
    "Decompose All or One Side of this Equation",
    "Decompose Selected Expression (eq)",
    "Decompose RHS of this Formula (toggle first)",
    "Decompose RHS of this Fomrula (toggle last)",
    "Decompose Selected Expression (fm)",
    "Copy Linearised Equation to Analyse memo",
    "Decompose Part of associated Linearised Equation",
    "Show State and Variable Values",
    "Start a Group of Toggles",
    "End Group of Toggles",
    "Cancel Current Group of Toggles",
    "Bring Dravik to front",
    "Help",
    "&Close page",
};

bool SelectionAndStatements(const TMemoText& text, int32_t selStart, int32_t selLength,
                            int32_t count, const TStatementIndex& index, const TLineTable& table,
                            std::string& err, TSelectionInfo& sel) {
  const int32_t nLines = static_cast<int32_t>(text.LineStarts.size());
  if (nLines == 0) {
    sel.Valid = false;
    err += "[SelectionAndStatements]";
    return false;
  }
  // An empty selection counts as the one character at the caret, so the end never comes before the
  // start.
  const int32_t len = std::max(1, selLength);
  auto start = [&](int32_t l) { return text.LineStarts[static_cast<std::size_t>(l - 1)]; };
  int32_t line = 1;
  while (line + 100 <= nLines && start(line + 100) <= selStart) line += 100;
  while (line < nLines && start(line + 1) <= selStart) ++line;
  sel.SelStartLine = line;
  sel.SelStartCol = selStart - start(line) + 1;
  const int32_t last = selStart + len - 1;
  int32_t endLine = line;
  while (endLine < nLines && start(endLine + 1) <= last) ++endLine;
  sel.SelEndLine = endLine;
  sel.SelEndCol = last - start(endLine) + 1;
  sel.SelectionBlank = true;
  // The inclusive 1-based end column serves directly as the exclusive 0-based bound: columns 3 to
  // 7 become the range 2 to 7. Both bounds are clamped because a column can lie beyond the line's
  // stored text, where substr would throw. The loop stops at the first line with something other
  // than blanks.
  for (int32_t l = line; l <= endLine && sel.SelectionBlank; ++l) {
    const std::string& s = text.Lines[static_cast<std::size_t>(l - 1)];
    int32_t from = l == line ? sel.SelStartCol - 1 : 0;
    int32_t to = l == endLine ? sel.SelEndCol : static_cast<int32_t>(s.size());
    from = std::clamp(from, 0, static_cast<int32_t>(s.size()));
    to = std::clamp(to, from, static_cast<int32_t>(s.size()));
    if (!Trim(s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))).empty())
      sel.SelectionBlank = false;
  }
  // The table entry is used as the starting statement only when the table is usable and reaches
  // this line; otherwise the lookup is given statement 1.
  bool ok;
  if (table.LineTableUsable && sel.SelStartLine <= kLineTableSize)
    ok = WhichStatement(sel.SelStartLine, sel.SelStartCol, count, err, sel.StartRelation,
                        sel.StartStatement, false,
                        table.Table[static_cast<std::size_t>(sel.SelStartLine)], index);
  else
    ok = WhichStatement(sel.SelStartLine, sel.SelStartCol, count, err, sel.StartRelation,
                        sel.StartStatement, true, 1, index);
  // The end lookup is given the statement found for the start, so it must come second, and it is
  // skipped when the first one failed.
  ok = ok && WhichStatement(sel.SelEndLine, sel.SelEndCol, count, err, sel.EndRelation,
                            sel.EndStatement, false, sel.StartStatement, index);
  if (!ok) {
    sel.Valid = false;
    err += "[SelectionAndStatements]";
    return false;
  }
  // Both ends must have relation 'i' to the same statement; equal statement numbers alone are not
  // enough.
  sel.InsideOneStatement = sel.StartStatement == sel.EndStatement && sel.StartRelation == 'i' &&
                           sel.EndRelation == 'i';
  sel.Valid = true;
  return true;
}

// Mode "post" applies to every statement, "veldo" leaves it to the statement's own flag, and any
// other mode gives false.
bool PostSimFor(const std::string& mode, const TStatementEntry& e) {
  if (mode == "post") return true;
  if (mode == "veldo") return e.PostSim;
  return false;
}

namespace {

// Builds the menu in stages, and each early return keeps just the items shown so far. A model page
// with a failed selection gets Help alone; other pages, or a selection not inside one statement,
// get no statement items. Visible and Enabled are independent, so an item can be shown greyed.
TPopupState PopupForStatement(const TPopupInput& in) {
  TPopupState p;
  for (int i = 0; i < kNumPopupItems; ++i) p.Caption[static_cast<std::size_t>(i)] = PopupCaptions[static_cast<std::size_t>(i)];
  auto show = [&](TPopupItem i) { p.Visible[i] = true; };
  show(piPopupHelp1);
  // While a toggle group is open, everything is disabled except the group's own items, Help and
  // closing the page.
  for (int i = 0; i < kNumPopupItems; ++i) p.Enabled[static_cast<std::size_t>(i)] = !in.ToggleGroupActive;
  for (TPopupItem i : {piStartToggleGroup1, piEndToggleGroup1, piCancelToggleGroup1, piPopupHelp1})
    p.Enabled[i] = true;
  p.Enabled[piClosePage] = true;
  const bool model = in.TabsVisible && in.ActiveKind == 0;
  if (model && !in.SelectionOk) return p;
  show(piBringAnalyseToFront1);
  if (in.TabsVisible && in.ActiveKind >= 0 && in.ActiveKind != 0) show(piClosePage);
  if (!model || !in.Sel.InsideOneStatement || !in.Index) return p;
  const TStatementIndex& idx = *in.Index;
  const int32_t s = in.Sel.StartStatement;
  const TStatementEntry& e = idx[s];
  // The name of the following statement, or empty after the last one, which keeps the index access
  // in range. Linked variables and formulas that are also equations take their partner's name from
  // there.
  auto next = [&]() -> std::string { return s + 1 <= idx.StatementCount ? idx[s + 1].Name1 : ""; };
  if (e.Kind != "eq" && e.Kind != "fm") {
    p.PostSim = PostSimFor(in.CoeffValueMode, e);
    if (e.Kind == "vc") {
      if (e.Linked) {
        show(piEvaluateAssociatedLinearVariable1);
        p.LinearName = e.Name1;
        show(piEvaluateAssociatedCoefficient1);
        p.LevelsName = next();
      } else {
        show(piEvaluateVariable1);
        p.VarName = e.Name1;
      }
      // A second name on the statement itself replaces the LevelsName taken from the next
      // statement.
      if (!e.Name2.empty()) {
        p.LinearName = e.Name1;
        p.LevelsName = e.Name2;
        show(piEvaluateLevelsResults1);
        show(piEvaluateLevelsResults2);
      }
    } else if (e.Kind == "cs") {
      show(piEvaluateCoefficient1);
      p.CoeffName = e.Name1;
    } else if (e.Kind == "cp") {
      show(piShowComplementarity1);
      p.ComplementarityName = e.Name1;
    } else if (e.Kind == "rd" || e.Kind == "wr" || e.Kind == "ds" || e.Kind == "ud") {
      std::string n1 = Trim(e.Name1);
      // A blank name, or one starting with a parenthesis, is not offered as a coefficient.
      if (!n1.empty() && n1[0] != '(') {
        show(piEvaluateCoefficient1);
        p.CoeffName = e.Name1;
        if (!e.Name2.empty() && e.Name2[0] == 's') show(piShowJustTheseValues1);
        // For kind "ud", a Name2 of "sp" shows the values item for its first letter and both
        // updated-values items for its second.
        if (e.Kind == "ud" && e.Name2.size() >= 2 && (e.Name2[1] == 'p' || e.Name2[1] == 'c')) {
          show(piShowUpdatedValues1);
          show(piShowUpdatedValues2);
        }
      }
    }
  } else {
    if (!in.Sel.SelectionBlank) {
      show(piEvaluate1);
      show(piStartToggleGroup1);
      if (in.ToggleGroupActive) {
        p.Caption[piStartToggleGroup1] = "Specify the Next Toggle";
        show(piEndToggleGroup1);
        show(piCancelToggleGroup1);
      }
    }
    if (e.Kind == "fm") {
      show(piDecomposeFm1);
      show(piDecomposeFm2);
      show(piDecomposeSelectedExpressionInFM1);
      // Here the equation names come from the next statement, whereas a linked equation below uses
      // its own name.
      if (e.FormulaAndEquation) {
        show(piCopyLinEqToAnalyse1);
        show(piDecomposeLinEq0);
        p.LinEqName = next();
        p.EqName = next();
      }
    } else {
      if (e.Linked) {
        show(piCopyLinEqToAnalyse1);
        show(piDecomposeLinEq0);
        p.LinEqName = e.Name1;
      } else {
        show(piDecomposeEq1);
        show(piDecomposeSelectedExpressionInEQ1);
      }
      p.EqName = e.Name1;
    }
  }
  if (!in.ToggleGroupActive) show(piCopyToAnalyse1);
  return p;
}

}  // namespace

TPopupState ComputePopup(const TPopupInput& in) {
  TPopupState p = PopupForStatement(in);
  // Applied last, so it holds whatever the statement or toggle group allowed.
  if (!in.HasAnalysis) p.Enabled[piBringAnalyseToFront1] = false;
  return p;
}

// Resets out first, so nothing from an earlier choice survives; an item without a hand-over
// returns false with out at its defaults. For an equation named "abc", the whole-equation item
// gives "E abc" and the selected-expression item "Es abc".
bool PopupHandOver(TPopupItem item, const TPopupState& p, TPopupHandOver& out) {
  out = TPopupHandOver();
  out.Evaluate = true;
  switch (item) {
    case piCopyToAnalyse1: out.Evaluate = false; break;
    case piEvaluate1:
    case piShowJustTheseValues1: break;
    case piStartToggleGroup1: out.ToggleGroup = true; break;
    case piShowUpdatedValues1: out.Command = "Uf"; break;
    case piShowUpdatedValues2: out.Command = "Ul"; break;
    case piDecomposeEq1: out.Command = "E " + p.EqName; break;
    case piDecomposeSelectedExpressionInEQ1: out.Command = "Es " + p.EqName; break;
    case piDecomposeLinEq0: out.Command = "e " + p.EqName; break;
    case piDecomposeFm1: out.Command = "Ff"; break;
    case piDecomposeFm2: out.Command = "Fl"; break;
    case piDecomposeSelectedExpressionInFM1: out.Command = "Ffs"; break;
    default: out = TPopupHandOver(); return false;
  }
  return true;
}

// Exactly one entry is true; any mode other than "pre" and "post" falls to the third.
std::array<bool, 3> CoeffModeChecks(const std::string& mode) {
  return {mode == "pre", mode == "post", mode != "pre" && mode != "post"};
}

std::string CoeffModeMessage(const std::string& mode) {
  if (mode == "pre") return "Will use pre-simulation values of Coefficients when evaluating expressions.";
  if (mode == "post")
    return "Will use post-simulation values of Coefficients (if available) when evaluating expressions.";
  return "If the VELDO statement you select the expression from is a Postsim one,\n will use "
         "post-simulation values of Coefficients when evaluating expressions.\nOtherwise will "
         "use pre-simulation values.";
}

// Passes on only commands starting with a letter that PopupHandOver produces, and empties others.
// The 'U' commands also get the second letter of Name2: "Uf" with "sp" becomes "Ufp".
std::string HandOverCommand(const std::string& command, const TStatementEntry& s) {
  if (command.empty()) return {};
  switch (command[0]) {
    case 'U': return s.Name2.size() >= 2 ? command + s.Name2[1] : command;
    case 'E':
    case 'F':
    case 'e': return command;
    default: return {};
  }
}

// Kind and Name2 joined and cut to 22 characters, so "ud" and "sp" give "udsp".
std::string StatementInfoText(const TStatementEntry& s) { return (s.Kind + s.Name2).substr(0, 22); }

// The checks run before out is written, so a refusal leaves it untouched, and the range test
// guards the index access below.
bool StatementHandOver(bool infoAvailable, const TSelectionInfo& sel, const TStatementIndex& index,
                       const std::string& coeffValueMode, const std::string& command, TStatementHandOver& out) {
  if (!infoAvailable) {
    ShowMsg(MsgKind::Information, "First run Check");
    return false;
  }
  if (!sel.Valid || !sel.InsideOneStatement || sel.StartStatement < 1 ||
      sel.StartStatement > index.StatementCount) {
    ShowMsg(MsgKind::Information, "Error");
    return false;
  }
  const TStatementEntry& s = index[sel.StartStatement];
  out.StartLine = s.StartLine;
  out.EndLine = s.EndLine;
  out.StartCol = s.StartCol;
  out.EndCol = s.EndCol;
  out.SelStartLine = sel.SelStartLine;
  out.SelEndLine = sel.SelEndLine;
  out.SelStartCol = sel.SelStartCol;
  out.SelEndCol = sel.SelEndCol;
  out.Info = StatementInfoText(s);
  out.Command = HandOverCommand(command, s);
  out.PostSim = PostSimFor(coeffValueMode, s);
  return true;
}

void THandOverState::ModelOpened(const TEditorFile& page, const std::vector<std::string>& lines) {
  mode_ = "veldo";
  // The table described the index that is about to be replaced, so it must not be used with the
  // new one.
  table_.LineTableUsable = false;
  owner_ = LoadStatementIndex(page, lines, index_) ? &page : nullptr;
}

// Ownership is compared by address, so it is dropped here before another page could appear at the
// same address.
void THandOverState::PageClosed(const TEditorFile& page) {
  if (owner_ == &page) owner_ = nullptr;
}

bool THandOverState::IndexedFor(const TEditorFile* page) const {
  return page && owner_ == page && index_.StatementCount > 0;
}

bool THandOverState::SetUpLineTable(int32_t lineCount) {
  std::string err;
  return BuildLineToStatementTable(lineCount, index_.StatementCount, index_, err, table_);
}

// Valid is cleared first, so a failed call cannot leave an older selection for HandOver. The text
// is fetched only once the page is known to own the index.
bool THandOverState::Select(const TEditorFile& page, const std::function<TMemoText()>& text, int32_t selStart,
                            int32_t selLength) {
  sel_.Valid = false;
  if (!IndexedFor(&page)) return false;
  std::string err;
  return SelectionAndStatements(text(), selStart, selLength, index_.StatementCount, index_, table_, err, sel_);
}

bool THandOverState::HandOver(bool infoAvailable, const std::string& command, TStatementHandOver& out) {
  if (!StatementHandOver(infoAvailable, sel_, index_, mode_, command, out)) return false;
  // A second call without a new Select is refused; after a failed hand-over the selection is kept.
  sel_.Valid = false;
  return true;
}

}  // namespace kx
