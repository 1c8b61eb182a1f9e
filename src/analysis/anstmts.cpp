/*
 * Drives a statements text through the engine one statement at a time and passes the computed
 * arrays to a viewer. StartParse sets the lines and the position, ParseNextStatement loops, and
 * RunStatement parses one statement and acts on its kind. Driver and engine share the parse
 * position, the mode flags and the error text; the statements live both as StmtLines and as the
 * single string Eng.ParseText, and linesChanged_ says when the string must be rebuilt. A request
 * made during a parse is left in restart_ for the running loop. A declared coefficient keeps one
 * results header across its formulas until WriteNewCoeff hands it over.
 */
#include "analysis/anstmts.h"
#include "analysis/anhandover.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"
#include "hardata/harfile.h"
#include "hardata/newdim.h"
#include "platform/textutil.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace kx {

using an::Cut;
using an::I2S;
using an::Lower;
using an::Upper;

namespace {

// Returns false so that a caller can record the error and leave in one statement. Kind "u" makes
// the later message a user error; the other kind used here, "i", is reported as internal.
bool SetError(TAnEngine& e, const std::string& kind, const std::string& text) {
  e.ParseErrorText = text;
  e.ParseErrorKind = kind;
  return false;
}

// Line breaks and tabs become blanks one for one: a long name is one line.
std::string NoControls(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return s;
}

// The values are printed with the format "%4.1f", so the prefix reads "[ 1.0 for true, -1.0 for
// false] ", with a blank padding the positive value to four characters.
std::string LogicalPrefix() {
  char a[16];
  char b[16];
  std::snprintf(a, sizeof a, "%4.1f", 1.0);
  std::snprintf(b, sizeof b, "%4.1f", -1.0);
  return std::string("[") + a + " for true, " + b + " for false] ";
}

}  // namespace

// The last line gets a line break too, so line i takes up its length plus 2 characters.
// DoArithCalc relies on this when it turns text positions back into line numbers.
std::string LinesText(const std::vector<std::string>& lines) {
  std::string t;
  for (const auto& l : lines) {
    t += l;
    t += "\r\n";
  }
  return t;
}

// Reverses LinesText and also accepts a bare newline. A break at the very end adds no empty line,
// while blank lines inside are kept: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t q = text.find('\n', p);
    if (q == std::string::npos) {
      out.push_back(text.substr(p));
      break;
    }
    std::size_t end = q;
    if (end > p && text[end - 1] == '\r') --end;
    out.push_back(text.substr(p, end - p));
    p = q + 1;
  }
  return out;
}

// Trims blanks and control characters at both ends, then cuts quantifiers off the front, each up
// to its first closing bracket: "(all,i,S)(all,j,T)X(i,j);" becomes "X(i,j);".
void StripLeadingAlls(std::string& text) {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32) --b;
  text = text.substr(a, b - a);
  while (Lower(text.substr(0, 5)) == "(all,") {
    const std::size_t close = text.find(')');
    // Without a closing bracket nothing can be cut, and the loop would not end.
    if (close == std::string::npos) break;
    text.erase(0, close + 1);
  }
}

// Looks up the set names of the arguments of one coefficient or variable and leaves the writing to
// the overload that takes names. ArgSets counts from 1, the local list from 0.
void WriteArgAlls(const TAnEngine& eng, std::int32_t entry, std::vector<std::string>& target) {
  const TSlVarRec& v = eng.SlInfo->SVarData[static_cast<std::size_t>(entry)];
  std::vector<std::string> sets;
  for (std::int32_t k = 1; k <= v.NArgs; ++k)
    sets.push_back(eng.SetName(v.ArgSets[static_cast<std::size_t>(k)]));
  WriteArgAlls(sets, target);
}

// The engine calls back through Driver, so this object must stay alive while it is registered
// there.
TAnStatements::TAnStatements(TAnEngine& eng) : Eng(eng) { Eng.Driver = this; }

TAnStatements::~TAnStatements() {
  // Another driver may have registered since, and its registration must survive. The engine's
  // ResultsHeader is a plain pointer into a header held here, so it has to go as well.
  if (Eng.Driver == this) Eng.Driver = nullptr;
  Eng.ResultsHeader = nullptr;
}

// In batch mode the text goes to the error stream and the run continues; compare FailBox, which
// treats the same situation as fatal.
void TAnStatements::Inform(const std::string& text, bool help, int helpContext) {
  if (Eng.BatchMode) {
    std::cerr << text << '\n';
    return;
  }
  ShowMsg(MsgKind::Information, text, help, helpContext);
}

void TAnStatements::FailBox(const std::string& text, bool help, int helpContext) {
  if (Eng.BatchMode) {
    FatalError(text);
    return;
  }
  ShowMsg(MsgKind::Information, text, help, helpContext);
}

void TAnStatements::FatalError(const std::string& text) {
  // When OnFatal is set it replaces the exit, and if it returns, so does this method. Callers
  // therefore still have to return false themselves after FailBox.
  if (OnFatal) {
    OnFatal(text);
    return;
  }
  std::cerr << text << '\n';
  std::exit(1);
}

// --- buttons and the loop ---------------------------------------------------------

void TAnStatements::Parse1BtnClick() {
  Eng.UsePostsim = false;
  EvaluateButtonProcedure();
}

void TAnStatements::EvaluatePostsimBtnClick() {
  Eng.UsePostsim = true;
  EvaluateButtonProcedure();
}

// UsePostsim must already be set by the button handler. Clearing FromQuillet makes StartParse
// reset the update and decomposition requests.
void TAnStatements::EvaluateButtonProcedure() {
  Eng.HandedOver = false;
  Eng.FromQuillet = false;
  StartParse(true, true);
}

void TAnStatements::InitialiseFromQuilletThings() {
  Eng.ShowUpdValues = false;
  UpdKind = ' ';
  UpdTogglePos = ' ';
  Eng.DecomposingEq = false;
  Eng.DecPart = ' ';
  DecIntelligent = false;
  Eng.DecomposeSelection = false;
  Eng.StatementInfo.clear();
}

// Returns the outcome of the whole parse, except when called from inside a running one: then true
// means only that the restart was queued. With FromQuillet set, the request flags are left alone,
// because RunStatement still has to act on them.
bool TAnStatements::StartParse(bool copyMemo, bool evaluate) {
  if (!LoadFinished) {
    Inform("Please wait until have read SOL,SLI,MIN file - try again in a few seconds", true,
           PleaseWaitHelpContext);
    // The label belonged to the refused request and would otherwise end up on a later result.
    PendingLongName.clear();
    return false;
  }
  if (depth_ > 0) {
    // Asked from inside a running parse: the running loop starts again, so
    // that a long statements file never nests parses.
    restart_ = TRestart{true, copyMemo, true, evaluate, 1};
    return true;
  }
  if (copyMemo) {
    StmtLines = ExprMemo;
    linesChanged_ = true;
  }
  if (!Eng.FromQuillet) InitialiseFromQuilletThings();
  Eng.ParsePos = 1;
  return ParseNextStatement(evaluate);
}

// Runs statements until one fails, the text ends or a statement asks to stop. The depth counter is
// what lets StartParse see that a loop is already active.
bool TAnStatements::ParseNextStatement(bool evaluate) {
  ++depth_;
  bool ok = true;
  for (;;) {
    bool stop = false;
    ok = RunStatement(evaluate, stop);
    if (!ok) break;
    // Tested before stop, so a restart queued by a statement that also set stop is still carried
    // out. The request is copied and its flag cleared first, since the next statement may queue
    // another.
    if (restart_.pending) {
      const TRestart r = restart_;
      restart_.pending = false;
      if (r.copyMemo) {
        StmtLines = ExprMemo;
        linesChanged_ = true;
      }
      // A restart that merely re-reads from a mark in the text keeps the current request state.
      if (r.fromStart && !Eng.FromQuillet) InitialiseFromQuilletThings();
      Eng.ParsePos = r.pos;
      evaluate = r.evaluate;
      continue;
    }
    if (stop) break;
    // A false evaluate holds for one statement only; it switches off the inferring of quantifiers
    // there, and the statements after it get the normal treatment.
    evaluate = true;
  }
  --depth_;
  // A failure leaves the loop before the restart is looked at, so a request may still be pending
  // and must not leak into the next parse.
  restart_.pending = false;
  if (ok) return true;
  // The label was set for the statement that failed, never for the next one.
  PendingLongName.clear();
  // A failed toggle is taken out of its group again, and a group left with no toggles is closed.
  if (ToggleBeingDefined()) {
    const std::int32_t left = RemoveCurrentToggle();
    if (left == 0) {
      Inform("This toggle not included because of the errors reported.", true, ToggleHelpContext);
      CloseToggleGroup();
    } else {
      Inform("This toggle not included because of the errors reported.\r\n[Number of toggles so far is:" +
                 I2S(left) + ".]",
             true, ToggleHelpContext);
    }
  }
  ResetStatementState();
  return false;
}

// Handles the statement at Eng.ParsePos. False means an error; true with stop set means a normal
// end, and true without it means go on to the next statement.
bool TAnStatements::RunStatement(bool evaluate, bool& stop) {
  // Kept so that AddExtraAlls can insert quantifiers in front of this statement and have it read
  // again from here.
  mark_ = Eng.ParsePos;
  if (linesChanged_) {
    Eng.ParseText = LinesText(StmtLines);
    linesChanged_ = false;
  }
  // Positions count from 1, so a text of 10 characters is used up once ParsePos is 11.
  if (static_cast<std::int32_t>(Eng.ParseText.size()) < Eng.ParsePos) {
    stop = true;
    return true;
  }
  Eng.ClearError();
  Eng.NumExtraAlls = 0;
  Eng.InferQuantifiersHere = evaluate && !Eng.FromQuillet;
  Eng.StatementStartPos = Eng.ParsePos;
  if (!Eng.Parse1Expression()) {
    // The error fields were cleared just above, so a failure that left both empty is the end of
    // the text and not an error.
    if (Eng.ParseErrorText.empty() && Eng.ParseErrorKind.empty()) {
      stop = true;  // nothing but blanks left
      return true;
    }
    return false;
  }
  bool done = false;
  if (!Eng.Parse2Expression(done)) return false;
  if (done) {
    stop = true;
    return true;
  }
  // The statement serves here to prepare a request. The selection or the coefficient information
  // must be built first, as the update and decomposition steps follow it.
  if (Eng.FromQuillet) {
    if (Eng.CSInvolved) {
      if (!AssembleCSInvolvedInfo()) return false;
    } else if (!SetUpSelection()) {
      return false;
    }
    if (Eng.ShowUpdValues) {
      StartUpdCalcs();  // a failure has been shown; what it wrote is parsed
      Eng.ShowUpdValues = false;
    }
    if (Eng.DecomposingEq) {
      if (Eng.DecPart == 'w') Eng.DecPart = 'l';
      if (Eng.DecomposeSelection) {
        Eng.DecPart = 's';
        Eng.DecStartPass2TokenNo = Eng.SelStartPass2TokenNo;
        Eng.DecEndPass2TokenNo = Eng.SelEndPass2TokenNo;
      }
      if (!(DecIntelligent ? StartIntelligentDecompose() : StartDecomposingEq())) return false;
      Eng.DecomposingEq = false;
    }
    // Cleared before StartParse so that the restart resets the request flags and treats the text
    // as ordinary statements. As a loop is running, the call just queues a restart that copies
    // ExprMemo and does not infer quantifiers.
    Eng.FromQuillet = false;
    stop = true;
    return StartParse(true, false);
  }
  if (ToggleBeingDefined()) {
    GetToggleName();
    stop = true;
    return true;
  }
  // NewCoeffDeclared has to stay set during DoArithCalc: together with WriteNewCoeff it makes that
  // method skip the arithmetic and hand over the header already filled.
  if (Eng.WriteNewCoeff) {
    if (!DoArithCalc(SaveMemo1)) return false;
    Eng.NewCoeffDeclared = false;
  } else if (Eng.CoeffStatement) {
    if (!InitialiseNewResultsHeader()) {
      FailBox(std::string(Eng.ParseErrorKind == "u" ? "User" : "Internal") +
                  " Error during InitialiseNewResultsHeader : " + Eng.ParseErrorText,
              false, 0);
      return false;
    }
    SetHeaderCoeffName(ResultsHeader.get(), Eng.NewCoeffName);
    // From here on, arithmetic statements fill this header and do not create their own, until the
    // coefficient is written or an error resets the state.
    Eng.NewCoeffDeclared = true;
  } else if (Eng.ArithStatement) {
    if (!Eng.ParseArith()) return false;
    if (!DoArithCalc(SaveMemo1)) return false;
    if (Eng.NewCoeffDeclared) ++Eng.NewCoeffFormulaCount;
  } else if (Eng.PostsimStatement) {
    // A begin statement switches to postsim values only if they are available. The statement is
    // recorded either way, after a blank line.
    if (Eng.PostsimBegin) Eng.UsePostsim = PostsimAvailable;
    if (Eng.PostsimEnd) Eng.UsePostsim = false;
    SaveMemo1 = TextLines(LinesText(SaveMemo1) + "\r\n" + "Postsim (" +
                          (Eng.PostsimBegin ? "Begin" : "End") + ") ;");
  }
  return true;
}

// Drops a half-built result after a failure, along with the engine's pointer to it, so the next
// parse cannot add to an abandoned coefficient.
void TAnStatements::ResetStatementState() {
  Eng.NewCoeffDeclared = false;
  Eng.ExpectNewCoeff = false;
  Eng.WriteNewCoeff = false;
  Eng.CSInvolved = false;
  Eng.ArithStatement = false;
  ResultsHeader.reset();
  ExpressionHeader.reset();
  Eng.ResultsHeader = nullptr;
}

// --- results headers --------------------------------------------------------------

bool TAnStatements::NextResultsHeaderName(std::string& name) {
  ++ResultsCounter;
  // Checked before the padding, because 3 - n.size() would wrap around for four digits. Counter 7
  // gives "R007" and 999 gives "R999"; 1000 is refused.
  if (ResultsCounter >= 1000) return false;
  const std::string n = I2S(ResultsCounter);
  name = "R" + std::string(3 - n.size(), '0') + n;
  return true;
}

// Builds the header for one result or one declared coefficient: name, label, dimensions and a
// filled matrix. Failures leave their text and kind in the engine for the caller to show.
bool TAnStatements::InitialiseNewResultsHeader() {
  // The next line replaces the header this pointer may refer to. It is set again only at the end,
  // once the new header is complete.
  Eng.ResultsHeader = nullptr;
  ResultsHeader = NewHeadRec();
  ExpressionHeader = NewHeadRec();
  THeadRec* h = ResultsHeader.get();
  h->Type = "RE";
  std::string name;
  if (!NextResultsHeaderName(name))
    return SetError(Eng, "u", "At present only allow 999 results arrays");
  h->Name = name;
  h->Storage = "FULL";
  std::string longName = PendingLongName;
  // Without a label from the caller, the text from the statement's start, less its leading
  // quantifiers, serves as one.
  if (longName.empty()) {
    longName = Eng.StatementStartPos >= 1 &&
                       Eng.StatementStartPos <= static_cast<std::int32_t>(Eng.ParseText.size())
                   ? Eng.ParseText.substr(static_cast<std::size_t>(Eng.StatementStartPos - 1))
                   : std::string();
    StripLeadingAlls(longName);
  }
  longName = CutUtf8(NoControls(longName), MaxLongNameLen);
  // The prefix makes the label longer, so it is cut to the limit a second time.
  if (Eng.UsePostsim) longName = CutUtf8("[Postsim] " + longName, MaxLongNameLen);
  h->LongName = longName;

  const std::int32_t n = Eng.CoeffStatement ? Eng.NewCoeffDims.NumArgs : Eng.NumAlls;
  // Must come before the loop, since sets has just seven places.
  if (n > 7)
    return SetError(Eng, "u",
                    "A results header can have at most 7 dimensions, but the statement has " +
                        I2S(n) + " ALL quantifiers");
  std::array<const TSetRec*, 7> sets{};
  // Unused dimensions keep size 1. Quantifier k goes to dimension 8 - k: with sizes 3 and 5,
  // Dims[7] is 3, Dims[6] is 5 and the rest stay 1. DoArithCalc uses the same reversal when
  // storing a value.
  h->Dims = TInt7::Filled(1);
  for (std::int32_t k = 1; k <= n; ++k) {
    const TActiveAll& a = Eng.ActiveAlls[static_cast<std::size_t>(k)];
    sets[static_cast<std::size_t>(k - 1)] = Eng.SetAt(a.SetNo);
    if (sets[static_cast<std::size_t>(k - 1)] == nullptr)
      return SetError(Eng, "i", "Unknown set number " + I2S(a.SetNo) + " [InitialiseNewResultsHeader]");
    h->Dims[8 - k] = a.SetSize;
  }
  // A result without quantifiers still counts as one-dimensional, with a single element.
  h->NDim = n < 1 ? 1 : n;
  std::string err;
  if (!SetREDetailsFromSetRecArr7(sets, "", n, ResultsHeader, err)) return SetError(Eng, "i", err);
  if (!AllocMat7(h->HeadMat, h->Dims, err)) return SetError(Eng, "i", err);
  // Elements that receive no value later, such as those a condition excludes, keep this one.
  if (!fillvalue7(h->HeadMat, err, ConditionFalseValue)) return SetError(Eng, "i", err);
  if (!CompleteHeaderRecord(h, err)) return SetError(Eng, "i", err);
  Eng.ResultsHeader = h;
  return true;
}

// Fills WrapLines with pieces of at most 70 characters and reports their number and greatest
// length, which size the character array for the expression header. The length is at least 1 even
// if there is no text.
void TAnStatements::WrapExpressionLines(std::int32_t firstLine, std::int32_t lastLine,
                                        std::int32_t& longest, std::int32_t& count) {
  WrapLines.clear();
  longest = 1;
  count = 0;
  auto add = [&](const std::string& piece) {
    WrapLines.push_back(piece);
    ++count;
    if (static_cast<std::int32_t>(piece.size()) > longest)
      longest = static_cast<std::int32_t>(piece.size());
  };
  for (std::int32_t i = firstLine; i <= lastLine; ++i) {
    if (i < 1 || i > static_cast<std::int32_t>(StmtLines.size())) continue;
    std::string rest = StmtLines[static_cast<std::size_t>(i - 1)];
    // The loop below would yield nothing for an empty line, so it is added here to keep the
    // layout.
    if (rest.empty()) {
      add(rest);
      continue;
    }
    while (!rest.empty()) {
      if (rest.size() <= 70) {
        add(rest);
        break;
      }
      // Looks backwards for an operator and breaks right after it, so it ends the piece. Operators
      // before position 20 are ignored to avoid very short pieces. A 100-character line with
      // operators at 15 and 45 splits into 45 and 55; with none from 20 to 70 it is cut at 70.
      std::size_t len = 70;
      for (std::size_t p = 70; p >= 20; --p) {
        const char c = rest[p - 1];
        if (c == '+' || c == '*' || c == '-') {
          len = p;
          break;
        }
      }
      add(rest.substr(0, len));
      rest.erase(0, len);
    }
  }
}

void TAnStatements::NoteResultInRecord(std::vector<std::string>& memo, const std::string& exprName,
                                       const std::string& resultsName) {
  memo.push_back("!(Dv) Results of next written to header \"" + resultsName + "\"");
  memo.push_back("  Expression written to header \"" + exprName + "\" (Dv)!");
  std::string stmt;
  // From the first token kept by pass 1: a declared coefficient or a set
  // statement is recorded together with the result that follows it.
  const std::int32_t a = Eng.FirstTokenPos > 0 ? Eng.FirstTokenPos : Eng.StatementStartPos;
  // ParsePos lies just past the statement, so b - a is its length. An unusable range leaves stmt
  // empty and only the header names are recorded.
  const std::int32_t b = Eng.ParsePos;
  if (a >= 1 && b > a && a <= static_cast<std::int32_t>(Eng.ParseText.size()))
    stmt = Eng.ParseText.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a));
  memo = TextLines(LinesText(memo) + "\r\n" + stmt);
}

void TAnStatements::ShowViewerForResults() {
  if (Viewer != nullptr) {
    Viewer->BringForward();
    Viewer->SetMaskFromLib(0);
  }
  // The label has been used for the result just shown and must not carry over to the next one.
  PendingLongName.clear();
}

// Shows the error already stored in the engine, so SetError has to run first; in "return
// SetError(...), ArithFailure();" the comma guarantees that order. The result is false in both
// cases.
bool TAnStatements::ArithFailure() {
  ResultsHeader.reset();
  ExpressionHeader.reset();
  Eng.ResultsHeader = nullptr;
  if (Eng.ParseErrorKind == "u")
    FailBox("User Error during arithmetic phase : " + Eng.ParseErrorText, true,
            AnalysisEngineHelpContext);
  else
    FailBox("Internal Error during arithmetic phase : " + Eng.ParseErrorText, true,
            AnalysisEngineHelpContext);
  return false;
}

// Computes a result and hands it over, or does just one of the two: a formula for a declared
// coefficient only computes, and its write step only hands over. The record memo gets an entry at
// the hand-over.
bool TAnStatements::DoArithCalc(std::vector<std::string>& recordMemo) {
  Eng.ClearError();
  Eng.ResultIsLogical = false;
  Eng.SingleVarName.clear();
  Eng.ZeroByZeroCount = 0;
  Eng.NonzeroByZeroCount = 0;
  if (!(Eng.NewCoeffDeclared && Eng.WriteNewCoeff)) {
    Eng.InitArithCalc();
    // A declared coefficient already has its header, and a new one would discard the values of
    // earlier formulas.
    if (!Eng.NewCoeffDeclared && !InitialiseNewResultsHeader()) return ArithFailure();
    if (ResultsHeader == nullptr)
      return SetError(Eng, "i", "No results header for the values"), ArithFailure();
    Eng.ResultsHeader = ResultsHeader.get();
    if (!Eng.ArithCalcAll()) return ArithFailure();
    // With no quantifiers there is one final value, on top of the stack, and it is stored here.
    // Positions default to 1; for a declared coefficient the left-hand side supplies them.
    if (Eng.NumAlls == 0) {
      if (!Eng.CheckFinalValue()) return ArithFailure();
      std::array<std::int32_t, 8> pos;
      pos.fill(1);
      if (Eng.NewCoeffDeclared) Eng.LhsResultIndices(pos);
      TInt7 idx = TInt7::Filled(1);
      const TDims7& dims = ResultsHeader->HeadMat.Dims;
      for (int k = 1; k <= 7; ++k) {
        const std::int32_t p = pos[static_cast<std::size_t>(k)];
        // The position is checked against the reversed dimension before it is used to reach into
        // the matrix.
        if (p < 1 || p > dims[8 - k])
          return SetError(Eng, "i", "Position out of range when storing the result"), ArithFailure();
        idx[8 - k] = p;
      }
      if (!Eng.StoreValue(ResultsHeader->HeadMat.At(idx), Eng.ArithRealStack[1])) return ArithFailure();
    }
  }
  // False only while a declared coefficient is still being filled.
  const bool handsOver = !(Eng.NewCoeffDeclared && !Eng.WriteNewCoeff);
  if (handsOver) {
    // Hand-over of both headers.
    const std::string resName = ResultsHeader->Name;
    // The expression header shares the digits of its result: "R007" goes with "E007".
    const std::string exprName = "E" + resName.substr(1, 3);
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t end = 0;
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(StmtLines.size()); ++i) {
      // end is the position of the last character of line i's break. Lines of 10 and 5 characters
      // end at 12 and 19: a start at 11 is past 10, so first is 2, while ParsePos 13 gives last as
      // 1, since 12 >= 12.
      end += static_cast<std::int32_t>(StmtLines[static_cast<std::size_t>(i - 1)].size()) + 2;
      // A start inside a line break belongs to the next line.
      if (first == 0 && end - 2 >= Eng.StatementStartPos) first = i;
      if (last == 0 && end >= Eng.ParsePos - 1) last = i;
    }
    // If the positions match no lines, the whole text is recorded as the expression.
    if (first == 0 || last == 0) {
      first = 1;
      last = static_cast<std::int32_t>(StmtLines.size());
    }
    std::int32_t longest = 1;
    std::int32_t count = 0;
    WrapExpressionLines(first, last, longest, count);
    std::string err;
    TPStrVec texts;
    // texts counts from 1 and WrapLines from 0, hence the shift in the copy below.
    if (!AllocPStrVec(texts, count, err)) return SetError(Eng, "i", err), ArithFailure();
    for (std::int32_t i = 1; i <= count; ++i)
      texts[static_cast<std::size_t>(i)] = WrapLines[static_cast<std::size_t>(i - 1)];
    if (!Create1C(ExpressionHeader, exprName, exprName, texts, count, longest, err))
      return SetError(Eng, "i", err), ArithFailure();
    // Whether the result is logical is known only after the arithmetic, so the prefix is added
    // here and the label cut again.
    if (Eng.ResultIsLogical) ResultsHeader->LongName = CutUtf8(LogicalPrefix() + ResultsHeader->LongName, MaxLongNameLen);
    if (Viewer == nullptr) return SetError(Eng, "i", "No viewer for the results"), ArithFailure();
    if (!Eng.SingleVarName.empty() && Eng.SingleVarName != "%%") Viewer->SetMaskFromLib(1);
    // The engine must not keep pointing at a header that is about to be passed to the viewer.
    Eng.ResultsHeader = nullptr;
    if (!Viewer->AddIncomingHeader(ExpressionHeader, "Dravik", false, err))
      return SetError(Eng, "i", err), ArithFailure();
    if (!Viewer->AddIncomingHeader(ResultsHeader, "Dravik", true, err))
      return SetError(Eng, "i", err), ArithFailure();
    ShowViewerForResults();
    ResultsHeader.reset();
    ExpressionHeader.reset();
    // Both headers have been let go by now, so the record uses the names copied before the
    // hand-over.
    NoteResultInRecord(recordMemo, exprName, resName);
  }
  // The counts cover this calculation alone, being cleared at the start, so a coefficient with
  // several formulas can bring up one notice per formula.
  if (Eng.ZeroByZeroCount > 0 || Eng.NonzeroByZeroCount > 0) {
    std::string t =
        "At present, Dravik does not know how to handle ZeroDivide default values\r\n"
        "  or whether or not division by zero is allowed in the calculation just done.\r\n"
        "In the results you are about to see,";
    if (Eng.ZeroByZeroCount > 0)
      t += "\r\n  zero divided by zero was set equal to zero " + I2S(Eng.ZeroByZeroCount) + " times";
    if (Eng.NonzeroByZeroCount == 0)
      t += ".";
    else
      t += ".\r\n  nonzero divided by zero was set equal to zero " + I2S(Eng.NonzeroByZeroCount) +
           " times.";
    t += "\r\nPoldex or the Veldo-generated program may have used different default values.";
    Inform(t, false, 0);
    // The box took the viewer's place at the front: the new result comes back.
    if (handsOver && Viewer != nullptr) Viewer->BringForward();
  }
  return true;
}

// --- what pass 2 hands on -----------------------------------------------------------

bool TAnStatements::AddExtraAlls(TAnEngine& eng) {
  // Writes the quantifiers pass 2 found missing into the text before the current statement and
  // queues a second reading of it. A line is closed once it exceeds 40 characters.
  std::vector<std::string> lines;
  std::string line;
  for (std::int32_t i = 1; i <= eng.NumExtraAlls; ++i) {
    const TExtraAll& x = eng.ExtraAlls[static_cast<std::size_t>(i)];
    line += "(All," + x.Name + "," + eng.SetName(x.SetNo) + ")";
    if (line.size() > 40) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  WrapLines = lines;
  std::string ins = "\r\n";
  for (const auto& l : lines) ins += l + "\r\n";
  // mark_ counts from 1 and insert from 0.
  const std::size_t at = static_cast<std::size_t>(mark_ - 1);
  if (at > eng.ParseText.size()) return SetError(eng, "i", "Statement mark out of range [AddExtraAlls]");
  eng.ParseText.insert(at, ins);
  StmtLines = TextLines(eng.ParseText);
  // Splitting and joining can alter the text, for example by adding a final line break. Only then
  // does RunStatement need to rebuild ParseText.
  linesChanged_ = eng.ParseText != LinesText(StmtLines);
  // The restart resumes at the mark with evaluate off, so the statement, now carrying its
  // quantifiers, is not asked to infer them again.
  restart_ = TRestart{true, false, false, false, mark_};
  return true;
}

bool TAnStatements::EvaluateCoeffVar(TAnEngine&, const std::string& name, bool usePostsim) {
  // The engine's entry writes straight to StmtLines. An unknown name is shown in a message there
  // and does not change the returned true.
  EvaluateCoeffVar(name, usePostsim, false);
  return true;
}

// Composes a complete statement for one coefficient or variable, replacing the target text, and
// starts a parse of it. Text put into ExprMemo reaches StmtLines through StartParse; text put
// directly into StmtLines needs linesChanged_ instead.
void TAnStatements::EvaluateCoeffVar(const std::string& name, bool postsim, bool intoMemo) {
  std::vector<std::string>& target = intoMemo ? ExprMemo : StmtLines;
  target.clear();
  if (!intoMemo) linesChanged_ = true;
  const bool post = postsim && PostsimAvailable;
  if (post) target.push_back("Postsim (Begin) ;");
  std::int32_t cv = 0;
  if (!Eng.FindCoeffOrVar(name, cv)) {
    ShowMsg(MsgKind::Error, "Unknown coeff/var " + name);
    return;
  }
  WriteArgAlls(Eng, cv, target);
  const TSlVarRec& v = Eng.SlInfo->SVarData[static_cast<std::size_t>(cv)];
  // Two arguments give " X(i1,i2) ;". These index names have to agree with the quantifiers
  // WriteArgAlls has just written.
  std::string line = " " + v.Name;
  if (v.NArgs > 0) {
    line += "(";
    for (std::int32_t k = 1; k <= v.NArgs; ++k) line += (k > 1 ? ",i" : "i") + I2S(k);
    line += ")";
  }
  target.push_back(line + " ;");
  if (post) target.push_back("Postsim (End) ;");
  if (Eng.IsVariable(cv)) {
    if (Viewer != nullptr) Viewer->SetMaskFromLib(1);
    // Becomes the long name of the result header, so it must be set before the parse starts.
    PendingLongName = name;
  }
  Eng.FromQuillet = false;
  Eng.UsePostsim = post;
  StartParse(intoMemo, false);
}

// --- hooks of later stages --------------------------------------------------------


// --- statements naming a coefficient (READ, WRITE, DISPLAY, UPDATE) ----------------

bool TAnStatements::AssembleCSInvolvedInfo() {
  // Collects the quantifiers at the head of the statement from the pass 2 tokens. For a
  // decomposition it stops at the index and set lists; otherwise it also reads the left-hand side
  // and puts a display statement for it into ExprMemo, which RunStatement's restart then parses.
  CSQuantText.clear();
  CSAllText.clear();
  CSArgList.clear();
  CSLhsName.clear();
  CSQuantList.clear();
  CSIndexNames.clear();
  CSSetNos.clear();
  std::int32_t last = 0;
  const auto& P = Eng.Pass2Tokens;
  if (Eng.NumAlls > 0) {
    std::int32_t t = 1;
    std::int32_t seen = 0;
    while (seen < Eng.NumAlls) {
      if (t > Eng.NumPass2Tokens) {
        ShowMsg(MsgKind::Error, "Internal error. Did not complete ALLs while assembling CS Involved");
        return false;
      }
      const TPass2Token& tok = P[static_cast<std::size_t>(t)];
      CSQuantText += Eng.Pass2TokenToStr(tok) + " ";
      if (tok.TokenType == "op" && Upper(tok.Op) == "ALL") {
        ++seen;
        CSAllText += Eng.Pass2TokenToStr(tok) + " ";
        if (Eng.DecomposingEq) {
          // Brackets and commas depend on the running count, so i and j give "(i,j)".
          CSArgList += (seen == 1 ? "(" : "") + tok.QuantIndex + (seen == Eng.NumAlls ? ")" : ",");
          CSQuantList += "(All," + tok.QuantIndex + "," + Eng.SetName(tok.QuantSetNo) + ")";
          if (CSIndexNames.size() < 20) {
            CSIndexNames.push_back(tok.QuantIndex);
            CSSetNos.push_back(tok.QuantSetNo);
          }
        }
        // The condition's tokens go into CSQuantText, while CSAllText leaves them out and just
        // gets the closing bracket. Conditions may nest, so BCOND and ECOND are counted to find
        // the matching end.
        if (tok.HasCond) {
          CSAllText += ") ";
          std::int32_t depth = 0;
          bool found = false;
          std::int32_t u = t + 1;
          for (; u <= Eng.NumPass2Tokens; ++u) {
            const TPass2Token& c = P[static_cast<std::size_t>(u)];
            CSQuantText += Eng.Pass2TokenToStr(c) + " ";
            if (c.TokenType == "op" && c.Op == "BCOND") ++depth;
            if (c.TokenType == "op" && c.Op == "ECOND") {
              if (--depth <= 0) {
                found = true;
                break;
              }
            }
          }
          if (!found) {
            ShowMsg(MsgKind::Error,
                    "Internal error. Did not find end of ALL condition while assembling CS Involved");
            u = Eng.NumPass2Tokens;
          }
          // Jumps to the end of the condition, so that an ALL token inside it is not counted as
          // another quantifier.
          t = u;
        }
      }
      last = t;
      ++t;
    }
  }
  CSNumAlls = Eng.NumAlls;
  // last is the final quantifier token and last + 1 the left-hand side. Two plain quantifiers give
  // last 2, left-hand side 3 and CSAfterLhs 4.
  CSAfterLhs = last + 2;
  if (Eng.DecomposingEq) {
    // The sums around the selection become further quantifiers, so the argument list is rebuilt
    // from the old and new indices together, up to 20.
    if (Eng.DecomposeSelection) {
      TSumsToAllsOut out;
      Eng.SumsToAlls(out);
      CSQuantText += out.QuantText;
      CSAllText += out.QuantText;
      for (std::size_t i = 0; i < out.IndexNames.size() && CSIndexNames.size() < 20; ++i) {
        CSIndexNames.push_back(out.IndexNames[i]);
        CSSetNos.push_back(out.SetNos[i]);
      }
      CSNumAlls = static_cast<std::int32_t>(CSIndexNames.size());
      CSArgList = "(";
      for (std::size_t i = 0; i < CSIndexNames.size(); ++i)
        CSArgList += (i > 0 ? "," : "") + CSIndexNames[i];
      CSArgList += ")";
      bool cond = false;
      for (std::int32_t t = last; t >= 1 && !cond; --t) {
        const TPass2Token& p = P[static_cast<std::size_t>(t)];
        if (p.TokenType == "op" && Upper(p.Op) == "ALL") {
          cond = p.HasCond;
          break;
        }
      }
      // ChangeAllOrder supplies a fresh quantifier text that replaces both stored ones, so it is
      // used only if neither flag reports a condition. The index count is taken again afterwards.
      if (!cond && !out.CondKept) {
        std::vector<std::string> scratch;
        std::string quant;
        ChangeAllOrder(CSIndexNames, CSSetNos, CSArgList, quant, scratch);
        CSQuantText = quant;
        CSAllText = quant;
        CSNumAlls = static_cast<std::int32_t>(CSIndexNames.size());
      }
    }
    return true;
  }
  if (last + 1 > Eng.NumPass2Tokens || P[static_cast<std::size_t>(last + 1)].TokenType != "rv") {
    ShowMsg(MsgKind::Error, "Internal error 1 assembling CS involved");
    return false;
  }
  const TPass2Token& lhs = P[static_cast<std::size_t>(last + 1)];
  CSLhsName = lhs.CVName;
  if (lhs.NumArgs > 0) {
    CSArgList = "(";
    for (std::int32_t k = 1; k <= lhs.NumArgs; ++k) {
      // Set elements need quotes to read back as elements and not as indices, as in X("food",i).
      const TCVArg& a = lhs.CVArgs[static_cast<std::size_t>(k)];
      CSArgList += (k > 1 ? "," : "") + (a.ArgType == 'e' ? "\"" + a.ArgName + "\"" : a.ArgName);
    }
    CSArgList += ")";
  }
  ExprMemo.clear();
  std::string line;
  // The quantifiers are copied with their conditions, breaking the line once it passes 60
  // characters, and the coefficient with its arguments closes the statement.
  for (std::int32_t t = 1; t <= last; ++t) {
    line += Eng.Pass2TokenToStr(P[static_cast<std::size_t>(t)]) + " ";
    if (line.size() > 60) {
      ExprMemo.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) ExprMemo.push_back(line);
  ExprMemo.push_back(CSLhsName + CSArgList + " ; ");
  return true;
}

}  // namespace kx
