// What the editor hands to the analysis window: the selection set against the
// statement index, the context menu that fits the statement, and the call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/dravcmd.h"
#include "editor/stmtindex.h"

namespace kx {

struct TSelectionInfo {
  int32_t SelStartLine = 0, SelStartCol = 0, SelEndLine = 0, SelEndCol = 0;
  int32_t StartStatement = 0, EndStatement = 0;
  char StartRelation = ' ', EndRelation = ' ';
  bool InsideOneStatement = false;
  bool SelectionBlank = false;
  bool Valid = false;
};

// A page's text as the control holds it: lines without their line ends, and
// the character offset at which each starts (both line 1 first).
struct TMemoText {
  std::vector<std::string> Lines;
  std::vector<int32_t> LineStarts;
};

bool SelectionAndStatements(const TMemoText& text, int32_t selStart, int32_t selLength,
                            int32_t count, const TStatementIndex& index, const TLineTable& table,
                            std::string& err, TSelectionInfo& sel);

// "pre", "post" or "veldo".
bool PostSimFor(const std::string& coeffValueMode, const TStatementEntry& e);

enum TPopupItem : int {
  piEvaluate1,
  piCopyToAnalyse1,
  piEvaluateVariable1,
  piEvaluateCoefficient1,
  piEvaluateAssociatedLinearVariable1,
  piEvaluateAssociatedCoefficient1,
  piEvaluateLevelsResults1,
  piEvaluateLevelsResults2,
  piShowJustTheseValues1,
  piShowUpdatedValues1,
  piShowUpdatedValues2,
  piDecomposeEq1,
  piDecomposeSelectedExpressionInEQ1,
  piDecomposeFm1,
  piDecomposeFm2,
  piDecomposeSelectedExpressionInFM1,
  piCopyLinEqToAnalyse1,
  piDecomposeLinEq0,
  piShowComplementarity1,
  piStartToggleGroup1,
  piEndToggleGroup1,
  piCancelToggleGroup1,
  piBringAnalyseToFront1,
  piPopupHelp1,
  piClosePage,
  kNumPopupItems
};

// Fixed captions; the toggle item's caption changes while a group runs.
extern const std::array<const char*, kNumPopupItems> PopupCaptions;

struct TPopupState {
  std::array<bool, kNumPopupItems> Visible{};
  std::array<bool, kNumPopupItems> Enabled{};
  std::array<std::string, kNumPopupItems> Caption;
  std::string VarName, CoeffName, LinearName, LevelsName, LinEqName, EqName, ComplementarityName;
  bool PostSim = false;
};

struct TPopupInput {
  bool ToggleGroupActive = false;
  bool TabsVisible = false;
  int32_t ActiveKind = -1;  // file kind of the active page, -1 none
  bool SelectionOk = false;  // the selection analysis succeeded
  TSelectionInfo Sel;
  const TStatementIndex* Index = nullptr;
  std::string CoeffValueMode = "veldo";
  bool HasAnalysis = true;  // an analysis window to bring to the front
};

// The items the context menu shows and enables, and the names it captures.
TPopupState ComputePopup(const TPopupInput& in);

// What a context-menu item hands the analysis window with the selected
// statement: whether it evaluates, whether it starts a toggle group, and the
// command (the equation's name taken from p). False for an item that hands
// over no statement.
struct TPopupHandOver {
  bool Evaluate = false, ToggleGroup = false;
  std::string Command;
};
bool PopupHandOver(TPopupItem item, const TPopupState& p, TPopupHandOver& out);

// The Dravik menu's three coefficient-value items, checked by mode ("pre",
// "post", else from the statement), and what choosing the mode tells.
std::array<bool, 3> CoeffModeChecks(const std::string& mode);
std::string CoeffModeMessage(const std::string& mode);

// The command as handed over: "U..." gets the second character of the
// statement's secondary name (nothing when that name is shorter), "E", "F" and
// "e" commands pass, anything else becomes empty.
std::string HandOverCommand(const std::string& command, const TStatementEntry& s);
// Kind followed by the secondary name, at most 22 characters.
std::string StatementInfoText(const TStatementEntry& s);

// What the analysis window is handed for the statement of a selection: the
// statement's extent, the selection's, the statement's kind text, whether
// post-simulation values count, and the command.
struct TStatementHandOver {
  int32_t StartLine = 0, EndLine = 0, StartCol = 0, EndCol = 0;
  int32_t SelStartLine = 0, SelEndLine = 0, SelStartCol = 0, SelEndCol = 0;
  std::string Info, Command;
  bool PostSim = false;
};
// False, having said why, when the page has no translator information ("First
// run Check") or the selection, as last set against the index, lies in no
// one statement ("Error").
bool StatementHandOver(bool infoAvailable, const TSelectionInfo& sel, const TStatementIndex& index,
                       const std::string& coeffValueMode, const std::string& command, TStatementHandOver& out);

struct TEditorFile;

// What the window keeps for the hand-over between its context menu and the
// call: the statement index of one model page (its owner), the index's line
// table, the selection last set against them and the mode of coefficient
// values. An index serves only the page it was read for.
class THandOverState {
 public:
  // A model page opened: the mode goes back to "veldo", and the index is the
  // page's own when its translator's output gives one (else no page's).
  void ModelOpened(const TEditorFile& page, const std::vector<std::string>& lines);
  // A page closed: an index read for it is no longer any page's.
  void PageClosed(const TEditorFile& page);
  // The index was read for this very page and holds statements.
  bool IndexedFor(const TEditorFile* page) const;
  const TStatementIndex& Index() const { return index_; }

  const std::string& CoeffValueMode() const { return mode_; }
  void SetCoeffValueMode(const std::string& mode) { mode_ = mode; }

  // The line table of the index for a text of lineCount lines.
  bool SetUpLineTable(int32_t lineCount);

  const TSelectionInfo& Selection() const { return sel_; }
  // The selection no longer stands; what it held stays to be read.
  void ForgetSelection() { sel_.Valid = false; }
  // Sets page's selection (selStart, selLength in text) against the index;
  // false, the selection unset, when the index is not that page's.
  bool Select(const TEditorFile& page, const std::function<TMemoText()>& text, int32_t selStart,
              int32_t selLength);
  // The statement of the selection for command; a selection handed over is
  // spent. False, having said why, as StatementHandOver.
  bool HandOver(bool infoAvailable, const std::string& command, TStatementHandOver& out);

 private:
  TStatementIndex index_;
  TLineTable table_;
  TSelectionInfo sel_;
  std::string mode_ = "veldo";
  const TEditorFile* owner_ = nullptr;
};

}  // namespace kx
