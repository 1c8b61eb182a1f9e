// The statement driver of the analysis window: runs the statements of the
// expression memo one by one through the engine, builds the results and
// expression headers of each and hands them to the viewer, and carries out
// the statements that the engine passes on (inferred quantifiers, names to
// show, XSET, XSUBSET, COMPLEMENTARITY).
//
// The window, the viewer and the editor are reached through small seams: the
// memo and the record of calculations are line lists, the viewer is a
// TAnViewerSeam, the host's fatal error a function.
#pragma once

#include "analysis/anengine.h"
#include "hardata/harfile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

// What the statements need of the viewer window.
class TAnViewerSeam {
 public:
  virtual ~TAnViewerSeam() = default;
  // Takes the header over (h is emptied on success).
  virtual bool AddIncomingHeader(PHeadRec& h, const std::string& origin, bool showIt,
                                 std::string& err) = 0;
  virtual void SetMaskFromLib(int value) = 0;
  // Restore when minimised and bring to the front.
  virtual void BringForward() = 0;
};

inline constexpr int PleaseWaitHelpContext = 8010;
inline constexpr std::int32_t MaxToggles = 20;

// What the toggle dialog shows and what the user typed into it.
struct TToggleAsk {
  bool EndOfGroup = false;  // all controls; otherwise the name only
  std::string Info;
  std::string NameLabel;
  std::string Name;
  std::string CoeffName;
  std::string IndexName;
  std::int32_t ArgPos = 1;
  std::int32_t ArgPosMax = 1;
  int HelpContext = 8031;
};
// Shows the dialog; false for Cancel.
using TToggleDialogFn = std::function<bool(TToggleAsk&)>;

struct TToggle {
  std::int32_t LineCount = 0;
  std::string Name;
};

bool CheckToggleName(const std::string& kind, std::size_t maxLen, std::string& name,
                     std::string& suggestion, const std::string& fallback);
inline constexpr int ToggleHelpContext = 8031;
inline constexpr int SetMapHelpContext = 8135;
inline constexpr int XSetHelpContext = 8045;
inline constexpr int XSubsetHelpContext = 8046;
inline constexpr int ComplementarityHelpContext = 8131;
inline constexpr std::int32_t MaxSets = 1000;

class TAnStatements : public TAnDriver {
 public:
  explicit TAnStatements(TAnEngine& eng);
  TAnStatements(const TAnStatements&) = delete;
  TAnStatements& operator=(const TAnStatements&) = delete;
  ~TAnStatements() override;

  TAnEngine& Eng;
  TAnViewerSeam* Viewer = nullptr;
  // The host's fatal error of batch mode (ends the program with exit code 1).
  // Without one the text goes to standard error and the process exits.
  std::function<void(const std::string&)> OnFatal;

  // --- window state used here ---
  std::vector<std::string> ExprMemo;  // the expression memo
  std::vector<std::string> SaveMemo1; // the record of calculations
  std::vector<std::string> StmtLines;
  std::vector<std::string> WrapLines;
  PHeadRec ResultsHeader;
  PHeadRec ExpressionHeader;
  std::int32_t ResultsCounter = 0;
  std::string PendingLongName;
  float ConditionFalseValue = -999.111f;
  bool LoadFinished = true;
  bool PostsimAvailable = false;
  // Hand-over state of the editor.
  char UpdKind = ' ';
  char UpdTogglePos = ' ';
  bool DecIntelligent = false;
  bool DecToggleFirst = false;

  // Results of AssembleCSInvolvedInfo.
  std::string CSQuantText;
  std::string CSAllText;
  std::string CSLhsName;
  std::string CSArgList;
  std::int32_t CSNumAlls = 0;
  std::int32_t CSAfterLhs = 0;
  std::string CSQuantList;                // "(All,i,SET)" pieces for ChangeAllOrder
  std::vector<std::string> CSIndexNames;  // at most 20
  std::vector<std::int32_t> CSSetNos;

  // --- the Evaluate buttons and the loop ---
  void Parse1BtnClick();
  void EvaluatePostsimBtnClick();
  void EvaluateButtonProcedure();
  // False when a statement failed (its message has been shown).
  bool StartParse(bool copyMemo, bool evaluate);
  bool ParseNextStatement(bool evaluate);
  bool InitialiseNewResultsHeader();
  bool DoArithCalc(std::vector<std::string>& recordMemo);
  bool NextResultsHeaderName(std::string& name);
  void ShowViewerForResults();
  void WrapExpressionLines(std::int32_t firstLine, std::int32_t lastLine, std::int32_t& longest,
                           std::int32_t& count);
  void ResetStatementState();
  void InitialiseFromQuilletThings();
  bool AssembleCSInvolvedInfo();
  void NoteResultInRecord(std::vector<std::string>& memo, const std::string& exprName,
                          const std::string& resultsName);
  // intoMemo: the editor's command; false rewrites the statement list itself.
  void EvaluateCoeffVar(const std::string& name, bool postsim, bool intoMemo);
  // Called after the results have been saved: numbering starts again.
  void ResultsSaved() { ResultsCounter = 0; }

  // Selections handed over from the editor.
  virtual bool SetUpSelection();
  bool ExtendSelectionToSumOrIf(const std::string& word);
  bool ExtendSelectionToFunction();
  bool SetMapExpressionText(std::int32_t tokenNo, std::string& text);
  // Orders the quantifiers after the index arguments of the selected
  // references and drops unused ones; see the decomposition statements.
  void ChangeAllOrder(std::vector<std::string>& indexNames, std::vector<std::int32_t>& setNos,
                      std::string& argList, std::string& quantText,
                      std::vector<std::string>& memo);
  // Hooks of the editor hand-over and the toggles; the defaults refuse.
  // Decompositions and the values of UPDATE statements: programs of
  // statements written into the expression memo.
  virtual bool StartUpdCalcs();
  virtual bool StartIntelligentDecompose();
  virtual bool StartDecomposingEq();
  std::string FindTermToggleName(std::int32_t termNo, std::int32_t first, std::int32_t last);
  std::string UpdValSetName;  // chosen once per loaded solution
  // --- toggles ---
  bool ToggleGroupActive = false;
  bool ToggleMode = false;
  std::int32_t ToggleCount = 0;
  std::array<TToggle, MaxToggles + 1> Toggles;
  // The kept lines of all toggles: a store of the group's own, so that
  // evaluations and decompositions in between cannot touch them.
  std::vector<std::string> ToggleLines;
  std::vector<TExtraAll> FirstToggleQuants;
  std::vector<TExtraAll> CurToggleQuants;
  std::string TogSetName;
  std::string ToggleCoeffName;
  std::string ToggleIndexName;
  std::int32_t ToggleArgPos = 1;
  TToggleDialogFn ToggleDialog;
  // The hand-over's start of a toggle; false when the group is full.
  bool StartToggle();
  bool ToggleBeingDefined() const { return ToggleMode; }
  void GetToggleName();
  // Drops the last toggle; returns the number left.
  std::int32_t RemoveCurrentToggle();
  void CloseToggleGroup() { ToggleGroupActive = false; }
  bool SameToggleQuants();
  bool SpecifyEndToggleInfo();
  void EndToggleGroup();
  void CancelToggleGroup();

  // --- TAnDriver ---
  bool AddExtraAlls(TAnEngine& eng) override;
  bool EvaluateCoeffVar(TAnEngine& eng, const std::string& name, bool usePostsim) override;
  bool ProcessXSet(TAnEngine& eng) override;
  bool ProcessXSubset(TAnEngine& eng) override;
  bool ProcessComplementarity(TAnEngine& eng) override;
  void FatalError(const std::string& text) override;

  // The coefficient-values headers of ValueHarData (0: all of its headers).
  std::int32_t CoeffValuesFirst = 0;
  std::int32_t CoeffValuesLast = 0;

 protected:
  // An information box, or in batch mode standard error.
  void Inform(const std::string& text, bool help, int helpContext);
  // A failure box: in batch mode the host's fatal error.
  void FailBox(const std::string& text, bool help, int helpContext);
  void MarkLinesChanged() { linesChanged_ = true; }

 private:
  bool RunStatement(bool evaluate, bool& stop);
  bool XSetBody();
  bool XSubsetBody();
  bool ComplementarityBody();
  void SetStatementFailed(const std::string& what, int helpContext);
  bool GrowSetTables(std::int32_t n, std::string& err);
  // Pieces of the generated programs.
  bool FreeDecSetName(const std::string& base, std::string& name);
  void WriteXSetLine(const std::string& setName, bool truncate);
  void WriteCoeffLine(const std::string& setName, bool first);
  std::string FormulaHead(const std::string& name, bool first, bool bodyOnNewLine = true);
  void BodyText(std::string& line, const std::string& text);
  void EndBody(std::string& line);
  bool EndsTerm(const TPass2Token& t, bool firstOfRange, std::int32_t depth) const;
  bool DropFirst(const TPass2Token& t) const;
  bool ArithFailure();

  struct TRestart {
    bool pending = false;
    bool copyMemo = false;
    bool fromStart = true;
    bool evaluate = false;
    std::int32_t pos = 1;
  };
  TRestart restart_;
  std::int32_t depth_ = 0;
  std::int32_t mark_ = 1;
  bool linesChanged_ = true;
};

// A name of at most 12 characters for a contribution.
std::string TruncateVarName(const std::string& name, std::int32_t number);
// Removes "(all," quantifiers written one right after the other at the start.
void StripLeadingAlls(std::string& text);
// "(All,i1,SET)..." for every argument of the entry, lines broken past 40.
void WriteArgAlls(const TAnEngine& eng, std::int32_t entry, std::vector<std::string>& target);
// The text of lines, each followed by a line break.
std::string LinesText(const std::vector<std::string>& lines);
// Cut at each line break; a rest after the last one is a line of its own.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace kx
