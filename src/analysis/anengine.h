// The analysis window's expression engine: pass 1 (lexer), pass 2 (statement
// and expression parser), the compiler to an arithmetic program and its
// evaluator. One TAnEngine holds the whole state of the engine; the window
// owns one, tests make their own.
//
// How a host drives one statement (what the statement driver does):
//   1. SetParseLines(memo lines) once per memo text (lines joined by CR LF, so
//      positions count two characters per line break), or SetParseText.
//   2. Per statement: clear the error (ClearError), NumExtraAlls = 0, set
//      InferQuantifiersHere and StatementStartPos = ParsePos, then
//      Parse1Expression(). False with an empty error means no further
//      statement.
//   3. Parse2Expression(done). When done is true the driver has already dealt
//      with the statement (it was rewritten and parsed again).
//   4. For ArithStatement: ParseArith(), then set ResultsHeader (an "RE"
//      header sized for the statement's ALL sets), InitArithCalc() and call
//      ArithCalcNext() until ArithDone. A statement without ALL quantifiers
//      leaves its value in ArithRealStack[1] after CheckFinalValue().
//   5. Statement kinds after pass 2: ArithStatement (evaluate), CoeffStatement
//      (make the new coefficient's header over ActiveAlls[1..NewCoeffDims.
//      NumArgs], then set NewCoeffDeclared and count FORMULAs in
//      NewCoeffFormulaCount), WriteNewCoeff, PostsimBegin/PostsimEnd (switch
//      UsePostsim). XSET, XSUBSET, COMPLEMENTARITY, inferred quantifiers
//      (InferQuantifiersHere) and one-word names with arguments go to the
//      TAnDriver; a driver that returns false has reported its own error.
//   Editor mode: set FromQuillet, StatementInfo ("fm", "eq", "rd", "wr", "ds",
//   "ud", "fm&"), SelStartPos/SelEndPos and, for decompositions,
//   DecomposingEq/DecPart/DecomposeSelection before step 3; afterwards
//   SelStart/EndPass2TokenNo, DecStart/EndPass2TokenNo, SelMap* and
//   SumsToAlls describe the selection. Clear FromQuillet afterwards.
// Errors: every stage returns false with ParseErrorText and ParseErrorKind
// ("u" user, "i" internal). Parse1Expression, Parse2Expression and ParseArith
// show their own boxes (msgsink, help context 8081) or, in BatchMode, hand
// the text to TAnDriver::FatalError; the run's errors are the caller's to show.
#pragma once

#include "hardata/harfile.h"
#include "hardata/haslinf.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class TAnEngine;

// What the engine hands on to the statement driver. The default
// implementations refuse with an internal error, so a host that does not
// support a statement kind reports it instead of ignoring it.
class TAnDriver {
 public:
  virtual ~TAnDriver() = default;
  // Put "(All,index,set)" for each of ExtraAlls in front of the current
  // statement and parse it again.
  virtual bool AddExtraAlls(TAnEngine& eng);
  // Replace a one-word statement naming a coefficient or variable with
  // arguments by the name with one quantified index per argument and parse
  // again.
  virtual bool EvaluateCoeffVar(TAnEngine& eng, const std::string& name, bool usePostsim);
  virtual bool ProcessXSet(TAnEngine& eng);
  virtual bool ProcessXSubset(TAnEngine& eng);
  virtual bool ProcessComplementarity(TAnEngine& eng);
  // Batch mode: ends the program with exit code 1 (the host's fatal error).
  virtual void FatalError(const std::string& text);
};

// Character-class tests of the lexer.
bool IsLetterText(const std::string& t);
bool IsNameCharText(const std::string& t);
bool IsNameText(const std::string& t);
void TrimShortString(std::string& s);

inline constexpr std::int32_t MaxShortTokenArr = 20000;
inline constexpr std::int32_t MaxPass2Tokens = 1000;
inline constexpr std::int32_t MaxOpStack = 500;
inline constexpr std::int32_t MaxValueStack = 500;
inline constexpr std::int32_t MaxValueTokens = 1000;
inline constexpr std::int32_t MaxFunctionStack = 30;
inline constexpr std::int32_t MaxIndexStack = 20;
inline constexpr std::int32_t MaxActiveAlls = 20;
inline constexpr std::int32_t MaxExtraAlls = 20;
inline constexpr std::int32_t MaxSetMappings = 10;
inline constexpr std::int32_t MaxArithCodes = 500;
inline constexpr std::int32_t MaxArithInts = 1000;
inline constexpr std::int32_t MaxArithReals = 500;
inline constexpr std::int32_t MaxArithAllSumStack = 50;
inline constexpr std::int32_t MaxArithStack = 100;
inline constexpr std::int32_t MaxArithLoops = 50;
inline constexpr int AnalysisEngineHelpContext = 8081;

struct TShortToken {
  std::string Code;  // "o", ";", "$", "q", "d", "r", "n"
  std::int32_t Start = 0;
  std::int32_t End = 0;
};

struct TSetMappingLevel {
  std::string MapName;
  std::int32_t MapCVNumber = 0;
  std::int32_t MapOffset = 0;
};

struct TCVArg {
  char ArgType = '\0';  // 'i' index, 'e' element
  std::string ArgName;
  std::int32_t IENumber = 0;
  std::int32_t IndexOffset = 0;
  std::int32_t RefOffset = 0;
  std::array<std::int32_t, MaxSetMappings + 1> SmallSetNo{};
  std::array<std::int32_t, MaxSetMappings + 1> BigSetNo{};
  std::int32_t NumMappings = 0;
  std::array<TSetMappingLevel, MaxSetMappings + 1> Mappings;  // [1..10], outermost first
  std::int32_t ArgSetSize = 0;
};

struct TPass2Token {
  std::string TokenType;  // "op", "rv", "rc", "fn", "in", "el"
  std::string CVName;
  char CVType = '\0';
  char ValueType = '\0';
  std::int32_t NumArgs = 0;
  std::int32_t CVNumber = 0;
  std::array<TCVArg, 8> CVArgs;  // [1..7]
  std::string Op;
  std::int32_t QuantSetNo = 0;
  std::string QuantIndex;
  bool HasCond = false;
  float RealValue = 0;
  std::int32_t StartPos = 0;
  std::int32_t EndPos = 0;
  std::string FnName;
  std::int32_t FnNumArgs = 0;
  std::int32_t SumDepth = 0;
  std::int32_t BracketDepth = 0;
};

struct TOpStackEntry {
  std::string Op;
  std::int32_t TokenNo = 0;
};

struct TValueStackEntry {
  char Kind = 'r';  // 'r', 'l', 'i' or a reference's ValueType
  std::vector<std::int32_t> List;  // pass-2 token numbers, postfix order
};

struct TFunctionStackEntry {
  std::string Name;
  std::int32_t NumArgs = 0;
  std::string Bracket = "?";
};

struct TIndexStackEntry {
  std::string Name;
  std::int32_t SetNo = 0;
  std::int32_t Level = 0;
  std::string Chosen;  // CHOOSE only
};

struct TActiveAll {
  std::int32_t SetNo = 0;
  std::int32_t SetSize = 0;
  std::string SetName;
};

struct TExtraAll {
  std::string Name;
  std::int32_t SetNo = 0;
};

struct TNewCoeffDims {
  std::int32_t NumArgs = 0;
  std::array<std::int32_t, 8> SetNo{};  // [1..7]
};

struct TArithAllSumStack {
  std::int32_t SetSize = 0;
  std::int32_t IntResume = 0;
  std::int32_t CodeResume = 0;
  std::int32_t CondSlot = 0;
  std::int32_t SkipSlot = 0;
  std::string BlockName;
};

// What SumsToAlls produces for the selection and decomposition callers.
struct TSumsToAllsOut {
  std::vector<std::string> Memo;  // lines added
  std::string QuantText;          // "(All,i,SET:cond) " pieces
  std::vector<std::string> IndexNames;
  std::vector<std::int32_t> SetNos;
  bool CondKept = false;
};

// Decoded code words of the arithmetic program.
enum class TArithOp : std::uint8_t {
  All, Sum, Prod, MaxS, MinS, Bce, EAll, ESum, EProd, EMaxS, EMinS, ECond, EConIf, Ece,
  Rc, Svs, Ssvs, Bo, Uo, Fn, OpWord, Other
};

class TAnEngine {
 public:
  TAnEngine();
  TAnEngine(const TAnEngine&) = delete;
  TAnEngine& operator=(const TAnEngine&) = delete;

  // --- the model and values (Part of the window's name tables) ---
  TSlInfoRec* SlInfo = nullptr;
  THarData* ValueHarData = nullptr;
  std::vector<std::int32_t> NameValueHeader;    // [1..4000], -1 none
  std::vector<std::int32_t> NamePostsimHeader;  // [1..4000], -1 none
  std::string LoadedKind = "sl4";               // "cvl" for a coefficient-values file
  TAnDriver* Driver = nullptr;
  bool BatchMode = false;

  // --- text and error state ---
  std::string ParseText;
  std::int32_t ParsePos = 1;
  std::int32_t StatementStartPos = 1;
  std::int32_t FirstTokenPos = 0;
  std::string ParseErrorText;
  std::string ParseErrorKind;

  void SetParseText(const std::string& text);
  void SetParseLines(const std::vector<std::string>& lines);
  void ClearError();

  // --- pass 1 ---
  std::vector<TShortToken> ShortTokens;  // [1..MaxShortTokenArr]
  std::int32_t NumShortTokens = 0;
  bool NextChar(char& c);
  bool ScanShortToken(TShortToken& tok);
  bool Parse1Expression();
  std::string ShortTokenText(std::int32_t k) const;

  // --- pass 2 ---
  std::vector<TPass2Token> Pass2Tokens;  // [1..MaxPass2Tokens]
  std::int32_t NumPass2Tokens = 0;
  std::vector<TOpStackEntry> OpStack;
  std::int32_t TopOpStack = 0;
  std::vector<TValueStackEntry> ValueStack;
  std::int32_t TopValueStack = 0;
  std::vector<TFunctionStackEntry> FunctionStack;
  std::int32_t TopFunctionStack = 0;
  std::vector<TIndexStackEntry> IndexStack;
  std::int32_t TopIndexStack = 0;
  std::int32_t Pass2Cursor = 1;
  std::int32_t QuantifierDepth = 0;
  std::int32_t NumAlls = 0;
  std::int32_t NumAllOrChoose = 0;
  std::array<TActiveAll, MaxActiveAlls + 1> ActiveAlls;
  std::int32_t CurBracketDepth = 0;
  std::int32_t ConditionDepth = 0;
  bool InferQuantifiersHere = false;
  std::array<TExtraAll, MaxExtraAlls + 1> ExtraAlls;
  std::int32_t NumExtraAlls = 0;
  std::string NewCoeffName;
  TNewCoeffDims NewCoeffDims;
  std::array<TCVArg, 8> LhsArgs;

  // Statement parser state.
  bool FromQuillet = false;
  std::string StatementInfo;
  bool HandedOver = false;
  bool UsePostsim = false;
  std::int32_t SelStartPos = 0;
  std::int32_t SelEndPos = 0;
  std::int32_t SelStartPass2TokenNo = 0;
  std::int32_t SelEndPass2TokenNo = 0;
  bool ShowUpdValues = false;
  bool DecomposingEq = false;
  bool DecomposeSelection = false;
  char DecPart = '\0';
  std::int32_t DecStartPass2TokenNo = 0;
  std::int32_t DecEndPass2TokenNo = 0;
  bool RasMatrixSeen = false;
  bool RasMatrixInDecomposition = false;
  bool RasSelectionAccepted = false;
  bool ArithStatement = false;
  bool XSetStatement = false;
  bool XSubsetStatement = false;
  bool CoeffStatement = false;
  bool ExpectNewCoeff = false;
  bool WriteNewCoeff = false;
  bool PostsimStatement = false;
  bool PostsimBegin = false;
  bool PostsimEnd = false;
  bool CSInvolved = false;
  bool LastWasSetStatement = false;
  bool NewCoeffDeclared = false;
  std::int32_t NewCoeffFormulaCount = 0;

  // Editor mode: the first set-mapping name inside an argument that the
  // selection touches (for building the selected expression).
  bool SelMapFound = false;
  bool SelMapWithin = false;        // the selection lies within the name
  bool SelMapStartsWithin = false;  // it only starts within the name
  bool SelMapEndsAtClose = false;   // ... and ends at that mapping's ")"
  std::int32_t SelMapTokenNo = 0;
  std::int32_t SelMapCVNumber = 0;
  std::int32_t SelMapArgNo = 0;
  std::int32_t SelMapDepth = 0;

  bool Parse2Expression(bool& done);

  // Expression parser pieces, open for the statement driver and tests.
  std::string CurrentShortToken(TShortToken& tok);
  bool PushOp(const std::string& op, std::int32_t tokenNo);
  bool PushFunction(const std::string& name);
  bool CheckFunctionArgs(const std::string& name, std::int32_t found);
  std::int32_t FindActiveIndex(const std::string& name) const;
  bool ParseAllOrSum(const std::string& word, bool& hasCond);
  bool ParseLeadingQuantifier(bool& found, bool& hasCond);
  bool AppBinaryUnaryOp(const std::string& op);
  bool ParseReference(std::int32_t cvNumber, std::int32_t nameStart, std::int32_t nameEnd);
  bool ParseNewCoeffArgs(const std::string& name, std::int32_t start, std::int32_t end);
  bool ParseLhsArgs();
  std::string Pass2TokenText(const TPass2Token& t) const;
  std::string Pass2TokenToStr(const TPass2Token& t) const;
  // Quantifiers for the SUM-like blocks round the selection (toggle lists are
  // the caller's business).
  void SumsToAlls(TSumsToAllsOut& out);
  bool AppendSumCondition(const std::string& word, std::int32_t headToken, std::int32_t s,
                          std::vector<std::string>& memo, std::string& line);

  // --- name-table look-ups ---
  bool FindElement(const std::string& name, std::int32_t setNo, std::int32_t& number) const;
  bool FindSet(const std::string& name, std::int32_t& number) const;
  bool FindCoeffOrVar(const std::string& name, std::int32_t& number) const;
  bool CheckNotSubstitutedOut(std::int32_t entry);
  bool FirstFreeSetName(const std::string& base, std::string& name) const;
  bool IsCoefficient(std::int32_t entry) const;
  bool IsVariable(std::int32_t entry) const;
  bool IsMapping(std::int32_t entry) const;
  const TSetRec* SetAt(std::int32_t setNo) const;
  std::string SetName(std::int32_t setNo) const;
  std::int32_t SetSize(std::int32_t setNo) const;

  // --- evaluator ---
  std::vector<std::string> ArithCodes;  // [1..NumArithCodes]
  std::int32_t NumArithCodes = 0;
  std::vector<std::int32_t> ArithInts;  // [1..NumArithInts]
  std::int32_t NumArithInts = 0;
  std::vector<double> ArithReals;       // [1..NumArithReals]
  std::int32_t NumArithReals = 0;
  std::vector<TArithAllSumStack> ArithAllSumStack;
  std::int32_t TopArithAllSumStack = 0;
  std::int32_t ArithCodePos = 1;
  std::int32_t ArithIntPos = 1;
  bool ArithDone = false;
  std::vector<double> ArithRealStack;  // [1..100]
  std::int32_t TopArithRealStack = 0;
  std::vector<char> ArithBoolStack;    // [1..100]
  std::int32_t TopArithBoolStack = 0;
  std::vector<std::int32_t> ArithIndexValue;  // [1..50]
  std::vector<std::int32_t> ArithIndexLimit;  // [1..50]
  std::int32_t ArithNumActInd = 0;
  bool ResultIsLogical = false;
  std::string SingleVarName;
  std::int32_t ZeroByZeroCount = 0;
  std::int32_t NonzeroByZeroCount = 0;
  // Innermost loops run a block of elements at a time (same results); off
  // runs every element through the code words.
  bool VectorLoops = true;
  std::int32_t VectorBlocksRun = 0;  // blocks finished that way (tests, tuning)
  // Where EALL stores: the results header the statement driver prepared.
  THeadRec* ResultsHeader = nullptr;

  bool ParseArith();
  void InitArithCalc();
  bool ArithCalcNext();
  // Runs ArithCalcNext to the end.
  bool ArithCalcAll();
  bool CheckFinalValue();
  void LhsResultIndices(std::array<std::int32_t, 8>& positions) const;
  // Every value that lands in a results header passes here: one beyond
  // single precision (an infinity included) is a user error, never stored.
  bool StoreValue(float& dst, double v);
  // The same test for a value that an operation rounds to single precision
  // (a function's argument, MAXS, MINS).
  bool ToSingle(double v, float& out);
  // The user error for a result that is no number: too large when infinite.
  bool NotFiniteError(const std::string& what, double v);

  // Operator precedence and classes.
  static std::int32_t OPPREC(const std::string& op, std::string* err = nullptr);
  static bool IsBinaryOperator(const std::string& op);
  static bool IsUnaryOperator(const std::string& op);
  static bool IsArithmeticOperator(const std::string& op);
  static bool IsLogicalOperator(const std::string& op);
  static bool IsRelationalOperator(const std::string& op);
  static bool IsSumQuantifier(const std::string& op);
  static bool IsSumEnd(const std::string& op);
  static std::string RelationToWord(const std::string& op);
  // 0 for a name that is no function; -2 for "two or more".
  static std::int32_t FunctionArity(const std::string& name);

  // Single-precision numerics of the functions.
  static float ErfcApprox(float x);
  static float ErfApprox(float x);
  static float NormalDensity(float x);
  static float CumNormal(float x);
  static float LogNormalDensity(float x);
  static float CumLogNormal(float x);

 private:
  bool UserError(const std::string& text);
  bool InternalError(const std::string& text);
  void ReportError(const std::string& phase);
  bool Fail2();  // the error exit of pass 2

  // Pass-2 token and value helpers.
  bool NewToken(std::int32_t& k);
  bool AppendOp(const std::string& op, std::int32_t start, std::int32_t end, std::int32_t& k);
  bool PushValue(char kind, std::int32_t tokenNo);
  bool JoinValues(std::int32_t count, char kind, std::int32_t head, std::int32_t tail);
  bool State21(const TShortToken& tok, const std::string& text, std::int32_t& state);
  bool State22(const TShortToken& tok, const std::string& text, std::int32_t& state);
  bool State51(const TShortToken& tok, const std::string& text, std::int32_t& state);
  bool State52(const TShortToken& tok, const std::string& text, std::int32_t& state);
  bool IndexComparison();
  bool ComparisonOperandSet(const TPass2Token& t, std::int32_t& setNo);
  bool ComparisonOperandToPos(TPass2Token& t, std::int32_t opSet, std::int32_t commonSet);
  bool FitSets(std::int32_t have, std::int32_t need, std::int32_t& small, std::int32_t& big) const;
  bool ParseReferenceBody(std::int32_t cvNumber, std::int32_t nameStart, std::int32_t nameEnd);
  bool ArgElement(TCVArg& a, std::int32_t setNo, const std::string& elem);
  bool StatementLoop(bool& done);

  // Run-time steps.
  bool ArithBeginAllSum(TArithOp op);
  bool ArithEndAllSum(TArithOp op);
  bool ArithFetchValue(bool full);
  bool ArithRealConstant();
  bool ArithBinaryOp();
  bool ArithUnaryOp();
  bool ArithFunction();
  bool AddArithCode(const std::string& code);
  bool AddArithInt(std::int32_t v);
  bool AddRealConstant(double v);
  bool PushReal(double v);
  bool PushBool(bool v);
  bool StoreResult();
  void MarkMixed() {
    if (SingleVarName.size() != 2 || SingleVarName[0] != '%' || SingleVarName[1] != '%')
      SingleVarName = "%%";
  }

  // An innermost loop whose body only reads values and applies operators is
  // run a block of elements at a time; anything unusual falls back to the
  // code words one element at a time, from the block's first element.
  static constexpr std::int32_t kVecLanes = 512;
  bool VecLoop(TArithOp op, std::int32_t startCode, bool& handled);
  int VecSection(std::int32_t& cp, std::int32_t& ip, std::int32_t first, std::int32_t len,
                 int& vtop, int& btop, int section);
  bool VecFetch(std::int32_t& ip, std::int32_t first, std::int32_t len, double* out);
  std::vector<char> vecOk_;       // per code position of a loop start
  std::vector<double> vecVals_;   // [depth][lane]
  std::vector<char> vecBools_;    // [depth][lane]
  std::vector<char> vecMask_;     // [lane]
  std::array<char, 2> vecDivs_{};  // a section divided by zero somewhere
  std::vector<std::int32_t> vecZero_;     // [section][lane] zero-by-zero divisions
  std::vector<std::int32_t> vecNonzero_;  // [section][lane] nonzero-by-zero divisions
  std::vector<TArithOp> ArithOps_;  // decoded ArithCodes
  std::vector<std::int32_t> opLink_;  // for Bo/Uo/Fn: decoded operator word
  // Pass-2 local state.
  bool isEquation_ = false;
  bool firstWord_ = false;
  bool equalsSeen_ = false;
  bool wholeEqNegated_ = false;
  std::int32_t cmpFirst_ = 0;  // token number of the first operand of an index comparison
  std::string cmpOp_;
};

}  // namespace kx
