// The arithmetic program: compiling the postfix list, running it, and the
// operators and functions.
#include "analysis/anengine.h"

#include "analysis/anutil.h"
#include "foundations/vyutil.h"

#include <cfloat>
#include <cmath>

namespace kx {

using an::I2S;
using an::Upper;

namespace {

constexpr const char* kCRLF = "\r\n";

// Operator words after "bo"/"uo", decoded once.
enum OpWord : std::int32_t {
  // Zero is also what opLink_ holds for code slots that carry no operator word, so kNone reaching
  // ArithBinaryOp or ArithUnaryOp ends in their "Unexpected" errors.
  kNone = 0, kPlus, kMinus, kTimes, kDivide, kPower, kEQ, kNE, kLT, kLE, kGT, kGE, kAnd, kOr,
  kNeg, kPos, kNot
};

// The word is upper-cased first, so "and" and "AND" decode alike. An unknown word is not reported
// here; it becomes kNone and fails when the program is run.
std::int32_t DecodeOpWord(const std::string& w) {
  const std::string u = Upper(w);
  if (u == "+") return kPlus;
  if (u == "-") return kMinus;
  if (u == "*") return kTimes;
  if (u == "/") return kDivide;
  if (u == "^") return kPower;
  if (u == "EQ") return kEQ;
  if (u == "NE") return kNE;
  if (u == "LT") return kLT;
  if (u == "LE") return kLE;
  if (u == "GT") return kGT;
  if (u == "GE") return kGE;
  if (u == "AND") return kAnd;
  if (u == "OR") return kOr;
  if (u == "N") return kNeg;
  if (u == "P") return kPos;
  if (u == "NOT") return kNot;
  return kNone;
}

// The match is case-sensitive: block words are upper case, while the codes for constants, fetches,
// operators and functions are lower case. An unknown word becomes Other, which ArithCalcNext
// rejects through its default case.
TArithOp DecodeCode(const std::string& c) {
  if (c == "ALL") return TArithOp::All;
  if (c == "SUM") return TArithOp::Sum;
  if (c == "PROD") return TArithOp::Prod;
  if (c == "MAXS") return TArithOp::MaxS;
  if (c == "MINS") return TArithOp::MinS;
  if (c == "BCE") return TArithOp::Bce;
  if (c == "EALL") return TArithOp::EAll;
  if (c == "ESUM") return TArithOp::ESum;
  if (c == "EPROD") return TArithOp::EProd;
  if (c == "EMAXS") return TArithOp::EMaxS;
  if (c == "EMINS") return TArithOp::EMinS;
  if (c == "ECOND") return TArithOp::ECond;
  if (c == "ECONIF") return TArithOp::EConIf;
  if (c == "ECE") return TArithOp::Ece;
  if (c == "rc") return TArithOp::Rc;
  if (c == "svs") return TArithOp::Svs;
  if (c == "ssvs") return TArithOp::Ssvs;
  if (c == "bo") return TArithOp::Bo;
  if (c == "uo") return TArithOp::Uo;
  if (c == "fn") return TArithOp::Fn;
  return TArithOp::Other;
}

// Both helpers work in single precision, so callers bring doubles down through ToSingle first. On
// a tie each returns b.
float EvalMax(float a, float b) { return b >= a ? b : a; }
float EvalMin(float a, float b) { return b > a ? a : b; }

}  // namespace

// --- compiling -------------------------------------------------------------------------

bool TAnEngine::AddArithCode(const std::string& code) {
  // The program arrays are one-based: the counter is raised before the store, so slot 0 stays
  // unused and the highest slot written is MaxArithCodes itself. Testing with >= before the
  // increment keeps to that bound.
  if (NumArithCodes >= MaxArithCodes)
    return InternalError("Arithmetic program too long: more than " + I2S(MaxArithCodes) +
                         " code words");
  ArithCodes[static_cast<std::size_t>(++NumArithCodes)] = code;
  return true;
}

// Integer operands go to an array of their own, read at run time by a separate cursor. The order
// of these calls must therefore match exactly the order in which the Arith routines read them.
bool TAnEngine::AddArithInt(std::int32_t v) {
  if (NumArithInts >= MaxArithInts)
    return InternalError("Arithmetic program too long: more than " + I2S(MaxArithInts) +
                         " integer operands");
  ArithInts[static_cast<std::size_t>(++NumArithInts)] = v;
  return true;
}

// The integer list cannot carry a double, so the value goes to ArithReals and the program gets
// "rc" plus its one-based slot. Equal constants are not shared: using 2.5 twice takes two slots.
bool TAnEngine::AddRealConstant(double v) {
  if (NumArithReals >= MaxArithReals)
    return InternalError("Arithmetic program too long: more than " + I2S(MaxArithReals) +
                         " constants");
  ArithReals[static_cast<std::size_t>(++NumArithReals)] = v;
  return AddArithCode("rc") && AddArithInt(NumArithReals);
}

// Walks the token numbers in postfix order and emits code words and integer operands side by side.
// Block ends are not known when a block opens, so their jump targets are left as -1 and patched
// when the end arrives. Later passes decode the words and mark the loops that VecLoop may take.
// Any failure goes through fail, which reports it and returns false.
bool TAnEngine::ParseArith() {
  ClearError();
  auto fail = [&]() {
    ReportError("Arithmetic Parse");
    return false;
  };
  // The postfix parse must have been reduced to a single value, whose List is the complete
  // expression in evaluation order.
  if (TopValueStack != 1) {
    InternalError("Expect TopValueStack = 1 at start of ParseArith routine");
    return fail();
  }
  const std::vector<std::int32_t> list = ValueStack[1].List;
  NumArithCodes = NumArithInts = NumArithReals = 0;
  TopArithAllSumStack = 0;
  for (std::int32_t tn : list) {
    TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(tn)];
    const std::string& type = t.TokenType;
    if (type == "op") {
      const std::string op = t.Op;
      if (IsBinaryOperator(op)) {
        // An operator takes two code slots, "bo" or "uo" and then its word. The run steps over the
        // second slot as data, and the pass further down marks it so.
        if (!AddArithCode("bo") || !AddArithCode(Upper(op))) return fail();
      } else if (IsUnaryOperator(op)) {
        if (!AddArithCode("uo") || !AddArithCode(op)) return fail();
      } else if (op == "ALL" || IsSumQuantifier(op)) {
        // Loop openers write three integers: the set size, then the integer and code positions to
        // jump to when the set is empty.
        const std::int32_t size = SetSize(t.QuantSetNo);
        if (!AddArithCode(op) || !AddArithInt(size)) return fail();
        // Where an empty set skips to: filled at the block's end.
        const std::int32_t skip = NumArithInts + 1;
        if (!AddArithInt(-1) || !AddArithInt(-1)) return fail();
        if (TopArithAllSumStack >= MaxArithAllSumStack) {
          InternalError("Too many nested blocks: more than " + I2S(MaxArithAllSumStack));
          return fail();
        }
        TArithAllSumStack& b = ArithAllSumStack[static_cast<std::size_t>(++TopArithAllSumStack)];
        b.SetSize = size;
        // Both resume positions point just past the opener, so a repeat does not read the three
        // header integers or push the start value again. For a SUM that opens the program,
        // IntResume is 4 and CodeResume is 2.
        b.IntResume = NumArithInts + 1;
        b.CodeResume = NumArithCodes + 1;
        b.CondSlot = 0;
        b.SkipSlot = skip;
        b.BlockName = op;
      } else if (op == "BCE") {
        if (!AddArithCode("BCE")) return fail();
        if (TopArithAllSumStack >= MaxArithAllSumStack) {
          InternalError("Too many nested blocks: more than " + I2S(MaxArithAllSumStack));
          return fail();
        }
        TArithAllSumStack& b = ArithAllSumStack[static_cast<std::size_t>(++TopArithAllSumStack)];
        // A BCE block is not a loop, so it has nothing to resume and no skip slot to patch. Its
        // block name tells the end codes below to leave out the three loop integers.
        b.SetSize = b.IntResume = b.CodeResume = -1;
        b.CondSlot = 0;
        b.SkipSlot = 0;
        b.BlockName = "BCE";
      } else if (op == "BCOND") {
        // BCOND emits no code: the condition that follows is evaluated inline and leaves its value
        // on the boolean stack for ECOND or ECONIF. It must still stand inside an open block.
        if (TopArithAllSumStack < 1) {
          InternalError("Expected TopArithAllSumStack to be at least 1 when get BCOND");
          return fail();
        }
      } else if (op == "EALL" || IsSumEnd(op) || op == "ECOND" || op == "ECE" || op == "ECONIF") {
        if (!AddArithCode(op)) return fail();
        if (TopArithAllSumStack < 1) {
          InternalError(
              "Expect TopArithAllSumStack to be at least 1 at EALL/ESUM/ECOND, but found it " +
              I2S(TopArithAllSumStack));
          return fail();
        }
        TArithAllSumStack& b = ArithAllSumStack[static_cast<std::size_t>(TopArithAllSumStack)];
        // Loop blocks repeat the size and resume positions at each ECOND and at the closing code,
        // because the run keeps only the index and limit of an open loop, not where it started.
        if (b.BlockName != "BCE") {
          if (!AddArithInt(b.SetSize) || !AddArithInt(b.IntResume) || !AddArithInt(b.CodeResume))
            return fail();
        }
        if (op == "ECOND" || op == "ECONIF") {
          // The two integers after a condition say where to go when it is false. That place lies
          // behind the end of the block, so the slot is remembered and patched there.
          b.CondSlot = NumArithInts + 1;
          if (!AddArithInt(-1) || !AddArithInt(-1)) return fail();
          if (b.BlockName == "BCE") {
            // Inside BCE the condition chooses once instead of stepping a loop, so the word just
            // written is replaced by ECONIF. The token is renamed too; a second compile of the
            // same tokens then meets ECONIF, which this branch also accepts.
            ArithCodes[static_cast<std::size_t>(NumArithCodes)] = "ECONIF";
            t.Op = "ECONIF";
          }
        } else {
          if (b.CondSlot > 0) {
            // The end code and its integers are already written, so the next free positions are
            // the first ones behind the block. Patching before they were added would send the jump
            // into the block's own operands.
            ArithInts[static_cast<std::size_t>(b.CondSlot)] = NumArithInts + 1;
            ArithInts[static_cast<std::size_t>(b.CondSlot + 1)] = NumArithCodes + 1;
          }
          if (b.SkipSlot > 0) {
            // For SUM over 3 elements of a one-argument fetch, the codes are SUM, svs, ESUM and
            // the integers are 3, skip, skip, variable, 1, index, 3, 4, 2. The skip slots 2 and 3
            // then receive 10 and 4.
            ArithInts[static_cast<std::size_t>(b.SkipSlot)] = NumArithInts + 1;
            ArithInts[static_cast<std::size_t>(b.SkipSlot + 1)] = NumArithCodes + 1;
          }
          // The block stays on the stack after a condition and is popped here, at its closing
          // code, so CondSlot is still at hand for the patch above.
          --TopArithAllSumStack;
        }
      } else if (op == "(" || op == ")") {
        // nothing
      } else {
        InternalError("Unexpected Op : " + op);
        return fail();
      }
    } else if (type == "rc") {
      if (!AddRealConstant(static_cast<double>(t.RealValue))) return fail();
    } else if (type == "rv" && t.ValueType == 'o') {
      // A value of type 'o' is compiled as the constant zero and reads no data when the program
      // runs.
      if (!AddRealConstant(0.0)) return fail();
    } else if (type == "rv" && t.ValueType != 'r' && t.NumArgs > 2) {
      // ArithFetchValue addresses integer data by row and column alone, taken from the first two
      // arguments, so a third argument would have nowhere to go.
      InternalError("Integer coefficient " + t.CVName + " has dimension " + I2S(t.NumArgs) + "." +
                    kCRLF + "Integer coefficients of dimension 3 should have type \"r\" here.");
      return fail();
    } else if (type == "rv") {
      const std::int32_t n = std::max<std::int32_t>(0, std::min<std::int32_t>(t.NumArgs, 7));
      // With no subset move, set mapping or offset, an argument needs one integer and the short
      // form "svs". One argument that is not simple switches the whole fetch to "ssvs", where each
      // argument carries its complete description.
      bool simple = true;
      for (std::int32_t k = 1; k <= n; ++k) {
        const TCVArg& a = t.CVArgs[static_cast<std::size_t>(k)];
        if (a.SmallSetNo[0] != 0 || a.NumMappings > 0 || a.IndexOffset != 0 || a.RefOffset != 0)
          simple = false;
      }
      if (!AddArithCode(simple ? "svs" : "ssvs") || !AddArithInt(t.CVNumber) || !AddArithInt(n))
        return fail();
      for (std::int32_t k = 1; k <= n; ++k) {
        const TCVArg& a = t.CVArgs[static_cast<std::size_t>(k)];
        // Zero has no meaning in the encoding below, where a positive number is the level of an
        // open loop and a negative one is a fixed element with its sign turned.
        if (a.IENumber == 0) {
          InternalError("CVArgs1.IENumber should not be zero.");
          return fail();
        }
        // An argument fixed at element 4 is written as -4, while one that follows the second open
        // loop is written as 2.
        if (!AddArithInt(a.ArgType == 'e' ? -a.IENumber : a.IENumber)) return fail();
        if (simple) continue;
        const std::int32_t m = a.NumMappings;
        // The size of the set the mapping is defined on. Zero comes back when that set cannot be
        // found, and the run treats a limit below 1 as no limit to test.
        auto domainSize = [&](std::int32_t level) {
          const std::int32_t cv = a.Mappings[static_cast<std::size_t>(level)].MapCVNumber;
          if (SlInfo == nullptr || cv < 1 || cv > SlInfo->NSVarData) return 0;
          return SetSize(SlInfo->SVarData[static_cast<std::size_t>(cv)].MapInt1);
        };
        auto checkAfter = [&](std::int32_t level) {
          // The next mapping applied after level l is l-1; after level 1 the argument's set.
          if (level == 1 || (level == 0 && m == 0)) return a.ArgSetSize;
          return domainSize(level == 0 ? m : level - 1);
        };
        // The group for level 0 has no mapping number in front; otherwise its small set, big set,
        // offset and limit have the same layout as the group of each mapping below.
        if (!AddArithInt(m) || !AddArithInt(a.SmallSetNo[0]) || !AddArithInt(a.BigSetNo[0]) ||
            !AddArithInt(a.IndexOffset) || !AddArithInt(checkAfter(0)))
          return fail();
        // Mappings are written from the highest number down to 1, the order in which they are
        // applied, since the run reads straight through and cannot look ahead.
        for (std::int32_t l = m; l >= 1; --l) {
          const std::size_t L = static_cast<std::size_t>(l);
          if (!AddArithInt(a.Mappings[L].MapCVNumber) || !AddArithInt(a.SmallSetNo[L]) ||
              !AddArithInt(a.BigSetNo[L]) || !AddArithInt(a.Mappings[L].MapOffset) ||
              !AddArithInt(checkAfter(l)))
            return fail();
        }
        // The closing integer is added to the position after all the mapping steps, outside their
        // range checks.
        if (!AddArithInt(a.RefOffset)) return fail();
      }
    } else if (type == "fn") {
      // The argument count goes along with the name because functions such as MAX take a varying
      // number of values from the stack.
      if (!AddArithCode("fn") || !AddArithCode(Upper(t.FnName)) || !AddArithInt(t.FnNumArgs))
        return fail();
    } else {
      InternalError("Unexpected TokenType : " + type);
      return fail();
    }
  }
  // Decode the code words once for the run.
  for (std::int32_t i = 1; i <= NumArithCodes; ++i) {
    const std::size_t I = static_cast<std::size_t>(i);
    ArithOps_[I] = DecodeCode(ArithCodes[I]);
    opLink_[I] = 0;
  }
  // The slot after "bo", "uo" or "fn" is data, whatever its text decoded to in the pass above, so
  // it is marked OpWord and stepped over. Function names keep link 0, because ArithFunction
  // compares the text itself.
  for (std::int32_t i = 1; i <= NumArithCodes; ++i) {
    const std::size_t I = static_cast<std::size_t>(i);
    const TArithOp o = ArithOps_[I];
    if ((o == TArithOp::Bo || o == TArithOp::Uo || o == TArithOp::Fn) && i < NumArithCodes) {
      ArithOps_[I + 1] = TArithOp::OpWord;
      opLink_[I + 1] = o == TArithOp::Fn ? 0 : DecodeOpWord(ArithCodes[I + 1]);
      ++i;
    }
  }
  // Innermost loops whose body only reads values and applies operators.
  for (std::int32_t i = 1; i <= NumArithCodes; ++i) {
    const std::size_t I = static_cast<std::size_t>(i);
    const TArithOp o = ArithOps_[I];
    // Cleared for each code that is reached, so a flag from an earlier program does not survive in
    // the same slot.
    vecOk_[I] = 0;
    if (!(o == TArithOp::All || o == TArithOp::Sum || o == TArithOp::Prod ||
          o == TArithOp::MaxS || o == TArithOp::MinS))
      continue;
    const TArithOp want = o == TArithOp::All    ? TArithOp::EAll
                          : o == TArithOp::Sum  ? TArithOp::ESum
                          : o == TArithOp::Prod ? TArithOp::EProd
                          : o == TArithOp::MaxS ? TArithOp::EMaxS
                                                : TArithOp::EMinS;
    bool cond = false;
    // The scan runs from the opener until it meets a code that is not allowed. If that is the
    // matching end, the loop qualifies; a nested block, a function, an "ssvs" fetch or a second
    // condition disqualifies it. Operators advance by two to pass over their word.
    for (std::int32_t j = i + 1; j <= NumArithCodes;) {
      const TArithOp b = ArithOps_[static_cast<std::size_t>(j)];
      if (b == TArithOp::Rc || b == TArithOp::Svs) {
        ++j;
      } else if (b == TArithOp::Bo || b == TArithOp::Uo) {
        j += 2;
      } else if (b == TArithOp::ECond && !cond) {
        cond = true;
        ++j;
      } else {
        vecOk_[I] = b == want ? 1 : 0;
        break;
      }
    }
  }
  return true;
}

// --- running ---------------------------------------------------------------------------

void TAnEngine::InitArithCalc() {
  // Resets the run state but leaves the compiled arrays alone, so one compiled program can be run
  // repeatedly. Both cursors start at 1, the first slot used.
  ArithCodePos = 1;
  ArithIntPos = 1;
  TopArithRealStack = 0;
  TopArithBoolStack = 0;
  ArithNumActInd = 0;
  ArithDone = false;
  ResultIsLogical = false;
  SingleVarName.clear();
  ClearError();
}

// The end is noticed by one extra step: after the last code, ArithCalcNext finds the cursor past
// NumArithCodes, sets ArithDone and executes nothing. On a failure the stacks and cursors stay as
// they were at that point.
bool TAnEngine::ArithCalcAll() {
  InitArithCalc();
  while (!ArithDone)
    if (!ArithCalcNext()) return false;
  return true;
}

// Values are kept in double precision between operations; narrowing to single happens where a
// result is stored or a function or maximum asks for it.
bool TAnEngine::PushReal(double v) {
  if (TopArithRealStack >= MaxArithStack)
    return InternalError("Evaluator value stack is full: more than " + I2S(MaxArithStack) +
                         " values");
  ArithRealStack[static_cast<std::size_t>(++TopArithRealStack)] = v;
  return true;
}

// Logical values have a stack of their own, so a comparison takes from one stack and adds to the
// other. CheckFinalValue depends on this to tell which kind of result was left.
bool TAnEngine::PushBool(bool v) {
  if (TopArithBoolStack >= MaxArithStack)
    return InternalError("Evaluator logical stack is full: more than " + I2S(MaxArithStack) +
                         " values");
  ArithBoolStack[static_cast<std::size_t>(++TopArithBoolStack)] = v ? 1 : 0;
  return true;
}

// Executes one code and its operands. Handlers may replace both cursors to jump, so no position
// may be held over from one call to the next.
bool TAnEngine::ArithCalcNext() {
  if (ArithCodePos > NumArithCodes) {
    ArithDone = true;
    return true;
  }
  const TArithOp op = ArithOps_[static_cast<std::size_t>(ArithCodePos)];
  // The cursor moves on before the handler runs. Operators and functions therefore find their word
  // at ArithCodePos, and a jump made by a block code is not disturbed afterwards.
  ++ArithCodePos;
  // Plain copying of a value over ALL loops is exempt; any arithmetic, constant or inner block
  // marks the result as mixed. The fetch decides for itself according to what it reads.
  if (op != TArithOp::All && op != TArithOp::EAll && op != TArithOp::Svs && op != TArithOp::Ssvs)
    MarkMixed();
  bool ok = true;
  switch (op) {
    case TArithOp::All:
    case TArithOp::Sum:
    case TArithOp::Prod:
    case TArithOp::MaxS:
    case TArithOp::MinS:
    case TArithOp::Bce:
      ok = ArithBeginAllSum(op);
      break;
    case TArithOp::EAll:
    case TArithOp::ESum:
    case TArithOp::EProd:
    case TArithOp::EMaxS:
    case TArithOp::EMinS:
    case TArithOp::ECond:
    case TArithOp::EConIf:
    case TArithOp::Ece:
      ok = ArithEndAllSum(op);
      break;
    case TArithOp::Svs:
      ok = ArithFetchValue(false);
      break;
    case TArithOp::Ssvs:
      ok = ArithFetchValue(true);
      break;
    case TArithOp::Rc:
      ok = ArithRealConstant();
      break;
    case TArithOp::Bo:
      ok = ArithBinaryOp();
      break;
    case TArithOp::Uo:
      ok = ArithUnaryOp();
      break;
    case TArithOp::Fn:
      ok = ArithFunction();
      break;
    default:
      ok = InternalError("Unexpected operation " +
                         ArithCodes[static_cast<std::size_t>(ArithCodePos - 1)]);
  }
  // Only errors of kind "i" get the routine name appended; texts of other kinds stay as written.
  if (!ok && ParseErrorKind == "i") ParseErrorText += "[ArithCalcNext]";
  return ok;
}

bool TAnEngine::ArithBeginAllSum(TArithOp op) {
  // BCE puts down the value the block has when its condition is false. ECE replaces it if the
  // condition holds. No integers are read, as none were compiled.
  if (op == TArithOp::Bce) return PushReal(0.0);
  const std::int32_t startCode = ArithCodePos - 1;
  // All three are read even when the set is not empty, which leaves the cursor on IntResume, where
  // the body's first operand is.
  const std::int32_t size = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  const std::int32_t skipInt = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  const std::int32_t skipCode = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  // The accumulator sits on the real stack beneath the values of the body. Its start value is also
  // the result over an empty set: 0 for SUM, 1 for PROD, -1.0E38 for MAXS and 1.0E38 for MINS.
  switch (op) {
    case TArithOp::Sum:
      if (!PushReal(0.0)) return false;
      break;
    case TArithOp::Prod:
      if (!PushReal(1.0)) return false;
      break;
    case TArithOp::MaxS:
      if (!PushReal(-1.0E38)) return false;
      break;
    case TArithOp::MinS:
      if (!PushReal(1.0E38)) return false;
      break;
    default:
      break;
  }
  if (size <= 0) {
    // Nothing to loop over: the block keeps its start value, ALL stores nothing.
    ArithIntPos = skipInt;
    // The jump lands behind the end code and no loop level has been opened, so there is none to
    // close.
    ArithCodePos = skipCode;
    return true;
  }
  if (ArithNumActInd >= MaxArithLoops)
    return InternalError("Too many open loops: more than " + I2S(MaxArithLoops));
  // The nesting depth is the loop's number: compiled index operands refer to open loops by this
  // level, counted from the outermost at 1.
  ++ArithNumActInd;
  ArithIndexValue[static_cast<std::size_t>(ArithNumActInd)] = 1;
  ArithIndexLimit[static_cast<std::size_t>(ArithNumActInd)] = size;
  // startCode is the slot of the opener itself, where the compile pass left its flag. The handled
  // flag is not consulted here; execution goes on from wherever VecLoop leaves the cursors.
  if (VectorLoops && vecOk_[static_cast<std::size_t>(startCode)]) {
    bool handled = false;
    return VecLoop(op, startCode, handled);
  }
  return true;
}

// Serves loop ends, conditions and the end of BCE. It first takes in the operands, then folds or
// stores the value of the body, and last decides whether to repeat, leave or fall through.
bool TAnEngine::ArithEndAllSum(TArithOp op) {
  const bool loopEnd = op == TArithOp::EAll || op == TArithOp::ESum || op == TArithOp::EProd ||
                       op == TArithOp::EMaxS || op == TArithOp::EMinS;
  std::int32_t intResume = 0, codeResume = 0, falseInt = 0, falseCode = 0;
  // The reads mirror what ParseArith wrote: five integers for ECOND, three for a loop end, two for
  // ECONIF and none for ECE. Reading one too few would shift the operands of all later codes.
  if (loopEnd || op == TArithOp::ECond) {
    ++ArithIntPos;  // set size
    intResume = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
    codeResume = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  }
  if (op == TArithOp::ECond || op == TArithOp::EConIf) {
    falseInt = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
    falseCode = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  }
  if (!loopEnd && op != TArithOp::Ece && op != TArithOp::ECond && op != TArithOp::EConIf)
    return InternalError("Unexpected Op1 in call to ArithEndAllSum");
  // The result is stored at the innermost ALL alone. With two ALL loops, the inner EALL sees two
  // open levels and stores, while the outer one sees a single level and merely steps on.
  if (op == TArithOp::EAll && ArithNumActInd == NumAlls) {
    if (!StoreResult()) return false;
  }
  if (op == TArithOp::ESum || op == TArithOp::EProd || op == TArithOp::EMaxS ||
      op == TArithOp::EMinS) {
    // Two values are needed: the accumulator pushed at the start of the block and, above it, the
    // value of the body for this element.
    if (TopArithRealStack < 2)
      return InternalError("Expect TopArithRealStack to be at least two at ESUM etc");
    double& acc = ArithRealStack[static_cast<std::size_t>(TopArithRealStack - 1)];
    const double top = ArithRealStack[static_cast<std::size_t>(TopArithRealStack)];
    if (op == TArithOp::ESum)
      acc = acc + top;
    else if (op == TArithOp::EProd)
      acc = acc * top;
    else {
      // MAXS and MINS compare in single precision, so a value too large for a single fails here.
      // SUM and PROD stay in double, and an intermediate total may pass the single range as long
      // as it is finite.
      float a = 0, b = 0;
      if (!ToSingle(acc, a) || !ToSingle(top, b)) return false;
      acc = op == TArithOp::EMaxS ? EvalMax(a, b) : EvalMin(a, b);
    }
    --TopArithRealStack;
    if (!std::isfinite(acc))
      return NotFiniteError(std::string("Result of ") +
                            (op == TArithOp::ESum ? "SUM" : op == TArithOp::EProd ? "PROD" : "MAXS/MINS"),
                            acc);
  }
  // This is reached when the condition held. With 0.0 and 7.5 on the stack, 7.5 moves down over
  // the default and one value remains.
  if (op == TArithOp::Ece) {
    if (TopArithRealStack < 2)
      return InternalError("Expect TopArithRealStack to be at least two at ECE");
    ArithRealStack[static_cast<std::size_t>(TopArithRealStack - 1)] =
        ArithRealStack[static_cast<std::size_t>(TopArithRealStack)];
    --TopArithRealStack;
    return true;
  }
  bool cond = false;
  if (op == TArithOp::ECond || op == TArithOp::EConIf) {
    if (TopArithBoolStack < 1)
      return InternalError("Expect one value on boolean stack at the end of a condition");
    cond = ArithBoolStack[static_cast<std::size_t>(TopArithBoolStack--)] != 0;
  }
  if (op == TArithOp::EConIf) {
    // A false condition skips the body and ECE together, so the 0.0 pushed by BCE is the value of
    // the block.
    if (!cond) {
      ArithIntPos = falseInt;
      ArithCodePos = falseCode;
    }
    return true;
  }
  if (ArithNumActInd < 1) return InternalError("No open loop at the end of a block");
  std::int32_t& value = ArithIndexValue[static_cast<std::size_t>(ArithNumActInd)];
  const std::int32_t limit = ArithIndexLimit[static_cast<std::size_t>(ArithNumActInd)];
  // After ECOND a false condition moves straight to the next element without running the body. A
  // true one does not advance the index; the end code does that once the body is done.
  const bool goOn = op == TArithOp::ECond ? (value < limit && !cond) : value < limit;
  if (goOn) {
    ++value;
    ArithIntPos = intResume;
    ArithCodePos = codeResume;
    return true;
  }
  if (op == TArithOp::ECond) {
    // The cursors already stand on the first code of the body, so a true condition just continues
    // there with the loop still open.
    if (cond) return true;
    // False on the last element: the loop is closed here because its end code is skipped. Over 3
    // elements with only the second true, the body runs once and this branch ends the loop at
    // element 3.
    --ArithNumActInd;
    ArithIntPos = falseInt;
    ArithCodePos = falseCode;
    return true;
  }
  // After the last element the cursors already point behind the end code, so closing the level is
  // enough.
  --ArithNumActInd;
  return true;
}

bool TAnEngine::CheckFinalValue() {
  if (TopValueStack != 1) return InternalError("Expect TopValueStack = 1 at EALL or at the end");
  // Exactly one value may be left over both stacks together. Anything more or less means that the
  // operators and their operands did not balance.
  const bool oneReal = TopArithRealStack == 1 && TopArithBoolStack == 0;
  const bool oneBool = TopArithRealStack == 0 && TopArithBoolStack == 1;
  if (!oneReal && !oneBool)
    return InternalError("Expect just one arithmetic or logical value at EALL or at the end");
  const char kind = ValueStack[1].Kind;
  // The kind found by the parser must agree with the stack that holds the value: 'l' for logical,
  // and 'r', 'i' or 'm' for arithmetic.
  if (oneBool ? kind != 'l' : !(kind == 'r' || kind == 'i' || kind == 'm'))
    return InternalError("Value type does not match real and logical stack tops at EALL or the end");
  if (oneBool) {
    // A logical result becomes 1.0 for true and -1.0 for false, moved to real slot 1 so that the
    // caller reads both kinds from the same place. ResultIsLogical keeps the difference.
    ArithRealStack[1] = ArithBoolStack[1] != 0 ? 1.0 : -1.0;
    TopArithRealStack = 1;
    TopArithBoolStack = 0;
    ResultIsLogical = true;
  }
  return true;
}

// Works out the position for each argument of the left-hand side, from a fixed element or the
// index of a loop. Arguments beyond the declared ones stay at 1. A position that cannot be found
// becomes 0, which StoreResult refuses in a dimension that is not empty.
void TAnEngine::LhsResultIndices(std::array<std::int32_t, 8>& pos) const {
  pos.fill(1);
  for (std::int32_t k = 1; k <= NewCoeffDims.NumArgs && k <= 7; ++k) {
    const TCVArg& a = LhsArgs[static_cast<std::size_t>(k)];
    std::int32_t p = 1;
    if (a.ArgType == 'e') {
      p = a.IENumber;
    } else {
      const std::int32_t ie = a.IENumber;
      p = ie >= 1 && ie <= MaxArithLoops ? ArithIndexValue[static_cast<std::size_t>(ie)] : 0;
      // The loop runs over the smaller set while the results are laid out over the larger one, so
      // the index is translated through the subset map.
      if (a.SmallSetNo[0] != 0 && SlInfo != nullptr) {
        const auto& maps = SlInfo->SubSetMaps;
        const std::size_t s = static_cast<std::size_t>(a.SmallSetNo[0]);
        const std::size_t b = static_cast<std::size_t>(a.BigSetNo[0]);
        if (s < maps.size() && b < maps[s].size() && !maps[s][b].IsNil() && p >= 0 &&
            p <= maps[s][b].High())
          p = maps[s][b][static_cast<std::size_t>(p)];
        else
          p = 0;
      }
    }
    pos[static_cast<std::size_t>(k)] = p;
  }
}

bool TAnEngine::StoreResult() {
  if (!CheckFinalValue()) return false;
  std::array<std::int32_t, 8> pos{};
  if (NewCoeffDeclared) {
    LhsResultIndices(pos);
  } else {
    pos.fill(1);
    // Without a declared coefficient the results have one dimension for each ALL loop, in nesting
    // order.
    for (std::int32_t k = 1; k <= NumAlls && k <= 7; ++k)
      pos[static_cast<std::size_t>(k)] = ArithIndexValue[static_cast<std::size_t>(k)];
  }
  if (ResultsHeader == nullptr || !ResultsHeader->HeadMat.HoldsData())
    return InternalError("No results header to store the values in");
  TInt7 idx = TInt7::Filled(1);
  const TDims7& dims = ResultsHeader->HeadMat.Dims;
  bool empty = false;
  for (int k = 1; k <= 7; ++k) {
    // Dimensions are held in reverse: argument 1 is at index 7 and argument 7 at index 1. A matrix
    // with two arguments thus uses indices 7 and 6 and has position 1 in the rest.
    const std::int32_t size = dims[8 - k];
    if (size == 0) empty = true;
    const std::int32_t p = pos[static_cast<std::size_t>(k)];
    if (size != 0 && (p < 1 || p > size))
      return InternalError("UseDims value is out of range when inserting results");
    idx[8 - k] = p;
  }
  const double v = ArithRealStack[1];
  // The stack must be emptied before the next element, since CheckFinalValue accepts just one
  // value. This comes before the return for empty results, so that path leaves the stack clear
  // too.
  TopArithRealStack = 0;
  if (empty) return true;
  return StoreValue(ResultsHeader->HeadMat.At(idx), v);
}

bool TAnEngine::StoreValue(float& dst, double v) { return ToSingle(v, dst); }

bool TAnEngine::NotFiniteError(const std::string& what, double v) {
  // An overflow is a number too large, as a finite one beyond the singles is.
  return UserError(what + (std::isinf(v) ? " is too large to be stored in single precision"
                                         : " is not a finite number"));
}

bool TAnEngine::ToSingle(double v, float& out) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // together with infinities and oversized values. The output is left untouched on failure.
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX)))
    return UserError("Result " + RealToString(v) + " is too large to be stored in single precision");
  out = static_cast<float>(v);
  return true;
}

// Turns each argument into a position, then reads one number and pushes it. The returns that push
// a value come after the argument loop, so the integer cursor already stands at the next code's
// operands.
bool TAnEngine::ArithFetchValue(bool full) {
  const std::int32_t cv = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  const std::int32_t n = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  const TSlVarRec* v = nullptr;
  // A number below 1 stands for $POS, which has no data behind it: its value is the position of
  // its single argument.
  if (cv >= 1) {
    if (SlInfo == nullptr || cv > SlInfo->NSVarData) return InternalError("Unexpected CVNumber");
    v = &SlInfo->SVarData[static_cast<std::size_t>(cv)];
    // The name is kept as long as one variable alone is read. A coefficient or a second variable
    // with another name marks the result as mixed.
    if (v->VCStat == 'C')
      MarkMixed();
    else if (SingleVarName.empty())
      SingleVarName = v->Name;
    else if (SingleVarName != v->Name)
      MarkMixed();
  } else if (n != 1) {
    return InternalError("Expect NArg = 1 for $POS");
  }
  auto context = [&](std::int32_t k) {
    if (cv < 1) return std::string(kCRLF) + "[The index in $POS.]";
    return std::string(kCRLF) + "[Argument number " + I2S(k) + " of " + v->Name + "]";
  };
  // Arguments that are not given keep position 1, which lets the reads below treat each array as
  // having seven dimensions.
  TInt7 p7 = TInt7::Filled(1);  // by argument
  for (std::int32_t k = 1; k <= n; ++k) {
    const std::int32_t ie = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
    std::int32_t pos = 0;
    if (ie < 0) {
      pos = -ie;
    } else if (ie == 0) {
      return InternalError((full ? "IEValue should not be zero" : "IEValue is zero") + context(k));
    } else if (ie > ArithNumActInd) {
      // An index may refer only to a loop that is open now; a higher level would hold a value left
      // over from an earlier loop.
      return InternalError("IEValue " + I2S(ie) + " should not exceed ArithNumActInd value of " +
                           I2S(ArithNumActInd));
    } else {
      pos = ArithIndexValue[static_cast<std::size_t>(ie)];
    }
    if (full) {
      // Step 0 adjusts the starting index; each later step applies one mapping and then its own
      // subset move, offset and check. With two mappings the levels run 0, 2, 1, just as they were
      // compiled.
      const std::int32_t m = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
      for (std::int32_t step = 0; step <= m; ++step) {
        const std::int32_t level = step == 0 ? 0 : m - step + 1;
        if (level > 0) {
          const std::int32_t mcv = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
          const TSlVarRec* mv = (SlInfo != nullptr && mcv >= 1 && mcv <= SlInfo->NSVarData)
                                    ? &SlInfo->SVarData[static_cast<std::size_t>(mcv)]
                                    : nullptr;
          const std::string mname = mv != nullptr ? mv->Name : std::string();
          const std::int32_t hno = mcv >= 1 && mcv <= MaxKalVar
                                       ? NameValueHeader[static_cast<std::size_t>(mcv)]
                                       : -1;
          // The elements a mapping points to are data, so its header must be present before any
          // argument using it can be resolved.
          if (hno < 1 || ValueHarData == nullptr || hno > ValueHarData->NHeaders)
            return InternalError("Values of set map " + mname + " are not available.");
          if (mv == nullptr || mv->VCType != 'm')
            return InternalError("Expect " + mname + " to be a set mapping");
          const THeadRec* h = ValueHarData->Headers[static_cast<std::size_t>(hno)].get();
          if (h == nullptr || h->Type != "2I")
            return InternalError("Expect integer coefficient data at header " +
                                 (h != nullptr ? h->Name : std::string()) +
                                 "associated with set mapping " + mname);
          if (h->NCols != 1)
            return InternalError("Expect NumCol1 = 1 at header " + h->Name +
                                 "associated with set mapping " + mname);
          if (pos < 1 || pos > h->NRows)
            return InternalError("Input value " + I2S(pos) + " is out of range for set mapping " +
                                 mname);
          // Rows are the elements of the mapping's domain and column 1 holds the element each one
          // maps to, both counted from 1.
          pos = h->IntData[static_cast<std::size_t>(pos)][1];
        }
        const std::int32_t small = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
        const std::int32_t big = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
        const std::int32_t off = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
        const std::int32_t check = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
        bool intertemporal = false;
        // Two zeros mean no change of set, so the position passes on unchanged to the offset.
        if (small == 0 && big == 0) {
        } else if (small > 0 && big > 0) {
          // For an empty small set no map is read and the position is set to 1.
          if (SetSize(small) == 0) {
            pos = 1;
          } else {
            const auto& maps = SlInfo->SubSetMaps;
            const std::size_t s = static_cast<std::size_t>(small);
            const std::size_t b = static_cast<std::size_t>(big);
            if (!(SlInfo->IsSubSet && small <= SlInfo->NIsSubSet && big <= SlInfo->NIsSubSet &&
                  SlInfo->IsSubSet[s][b]) ||
                s >= maps.size() || b >= maps[s].size() || maps[s][b].IsNil())
              return InternalError("Expect subset here" + context(k));
            if (pos < 1 || pos > maps[s][b].High())
              return InternalError("IEValue out of range" + context(k));
            // Positive set numbers are translated by table: entry pos gives the place in the big
            // set of element pos of the small one.
            pos = maps[s][b][static_cast<std::size_t>(pos)];
          }
        } else if (small < 0 && big < 0) {
          intertemporal = true;
          const TSetRec* ss = SetAt(-small);
          const TSetRec* bs = SetAt(-big);
          if (ss == nullptr || bs == nullptr || ss->IntertempStem.empty() ||
              bs->IntertempStem.empty())
            return UserError("Expected set \"" + SetName(-small) + "\" to be a subset of set \"" +
                             SetName(-big) + "\"." + context(k));
          if (an::Lower(ss->IntertempStem) != an::Lower(bs->IntertempStem))
            return InternalError("Expect same intertemporal set stems");
          // Negative numbers mark intertemporal sets, translated by arithmetic on their starting
          // times. With the small set starting at 2 and the big one at 0, position 1 becomes 3,
          // the third element of the big set; an offset of -1 makes it 2.
          pos = pos + ss->IntertempStart - bs->IntertempStart + off;
          if (pos < 1 || pos > bs->NumElements)
            return UserError("Value " + I2S(pos) + " is out of the required range." + kCRLF +
                             "This value should be between 1 and " + I2S(bs->NumElements) +
                             " which is the size of the set " + bs->Name + ". " + context(k));
        } else {
          return InternalError(
              "Unexpected SmallSetNo, BigSetNo values - expect both zero, both +ve of both -ve" +
              context(k));
        }
        // The intertemporal branch has already added the offset, and adding it again would shift
        // the index twice.
        if (!intertemporal) pos += off;
        if (pos >= 1 && pos <= check) continue;
        // If the position fits without the offset, the offset alone is to blame and the user is
        // told so. Otherwise the index was out of range before it, which counts as an internal
        // error.
        if (off != 0 && pos - off >= 1 && pos - off <= check)
          return UserError("Index Offset " + I2S(off) + " takes index out of allowed range" +
                           context(k));
        if (check < 1) continue;
        return InternalError("IEValue out of range" + context(k));
      }
      // This offset is not tested here; the bounds tests made before the data is read catch a
      // position it has pushed out of range.
      pos += ArithInts[static_cast<std::size_t>(ArithIntPos++)];
    }
    if (k <= 7) p7[k] = pos;
  }
  if (cv < 1) return PushReal(static_cast<double>(p7[1]));
  std::int32_t hno = NameValueHeader[static_cast<std::size_t>(cv)];
  const bool coeff = v->VCStat == 'C';
  // With UsePostsim set, coefficients not marked CSIUMark come from the postsim headers. Variables
  // keep their ordinary header in either case.
  if (UsePostsim && coeff && !v->CSIUMark) hno = NamePostsimHeader[static_cast<std::size_t>(cv)];
  if (hno < 1 || ValueHarData == nullptr || hno > ValueHarData->NHeaders ||
      !ValueHarData->Headers[static_cast<std::size_t>(hno)]) {
    std::string msg = "Values of " + std::string(coeff ? "coefficient" : "variable") + " " +
                      v->Name + " are not available." + kCRLF;
    // The hint depends on what was asked for, since a missing coefficient and a missing variable
    // have different likely causes.
    if (coeff)
      msg += "[Perhaps any formula/read into this coefficient is redundant.]";
    else if (LoadedKind == "cvl")
      msg += "[Values of variables are never available from a CVL file.]";
    else
      msg += "[Perhaps no components of this variable are cumulatively-retained endogenous.]";
    return UserError(msg);
  }
  const THeadRec* h = ValueHarData->Headers[static_cast<std::size_t>(hno)].get();
  if (v->VCType == 'i' || v->VCType == 'm') {
    if (h->Type != "2I")
      return InternalError("Expect integer coefficient data to be at header of type \"2I\".");
    // The first argument is the row and the second the column. With one argument the column stays
    // at 1, and with none the read is row 1, column 1.
    const std::int32_t r = p7[1], c = p7[2];
    if (r < 1 || r > h->NRows || c < 1 || c > h->NCols)
      return InternalError("Row/Col value is out of range for " + v->Name);
    return PushReal(static_cast<double>(
        h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
  }
  if (h->Type != "RE") return InternalError("Expect real data to be at header of type \"RE\".");
  const TDims7& dims = h->HeadMat.Dims;
  TInt7 idx = TInt7::Filled(1);
  for (int k = 1; k <= 7; ++k) {
    const std::int32_t size = dims[8 - k];
    // An empty dimension has no valid position, so zero is returned before the range test could
    // turn it into an error.
    if (size == 0) return PushReal(0.0);
    if (p7[k] < 1 || p7[k] > size) return InternalError("UseDims value is out of range for " + v->Name);
    idx[8 - k] = p7[k];
  }
  // A header without stored values reads as zero throughout, after the positions have been
  // checked.
  if (!h->HeadMat.HoldsData()) return PushReal(0.0);
  return PushReal(static_cast<double>(h->HeadMat.At(idx)));
}

// --- operators and functions ------------------------------------------------------------

bool TAnEngine::ArithRealConstant() {
  const std::int32_t p = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  if (p < 1 || p > NumArithReals)
    return InternalError("RPos out of expected range: 1 to " + I2S(NumArithReals) + " (found " +
                         I2S(p) + ") ");
  return PushReal(ArithReals[static_cast<std::size_t>(p)]);
}

bool TAnEngine::ArithBinaryOp() {
  // The cursor stands on the operator word, and taking it here keeps it from being executed as a
  // code.
  const std::size_t at = static_cast<std::size_t>(ArithCodePos++);
  const std::int32_t w = opLink_[at];
  const std::string& name = ArithCodes[at];
  // Both sides have been evaluated by now, so there is no short cut: an error in the second
  // operand of AND stops the run even when the first is false.
  if (w == kAnd || w == kOr) {
    if (TopArithBoolStack < 2)
      return InternalError("Expect two values on boolean stack, found " + I2S(TopArithBoolStack));
    char& a = ArithBoolStack[static_cast<std::size_t>(TopArithBoolStack - 1)];
    const char b = ArithBoolStack[static_cast<std::size_t>(TopArithBoolStack)];
    a = w == kAnd ? (a && b) : (a || b);
    --TopArithBoolStack;
    return true;
  }
  if (TopArithRealStack < 2)
    return InternalError("Expect two values on real stack, found " + I2S(TopArithRealStack));
  // The operand written second is on top. The result overwrites the first operand in place, and
  // the drop by one at the end uncovers it.
  double& a = ArithRealStack[static_cast<std::size_t>(TopArithRealStack - 1)];
  const double b = ArithRealStack[static_cast<std::size_t>(TopArithRealStack)];
  switch (w) {
    case kEQ:
    case kNE:
    case kLT:
    case kLE:
    case kGT:
    case kGE: {
      bool r = false;
      // Comparisons are exact on doubles, with no tolerance, so two results that differ in the
      // last bit are not equal.
      if (w == kEQ) r = a == b;
      if (w == kNE) r = a != b;
      if (w == kLT) r = a < b;
      if (w == kLE) r = a <= b;
      if (w == kGT) r = a > b;
      if (w == kGE) r = a >= b;
      // Both operands leave the real stack before the logical result is pushed on the other one.
      TopArithRealStack -= 2;
      return PushBool(r);
    }
    case kPlus:
      a = a + b;
      break;
    case kMinus:
      a = a - b;
      break;
    case kTimes:
      a = a * b;
      break;
    case kDivide:
      // Division by zero does not stop the run: the result is 0 and the case is counted. 0/0
      // raises ZeroByZeroCount and 5/0 raises NonzeroByZeroCount.
      if (b != 0) {
        a = a / b;
      } else {
        if (a == 0)
          ++ZeroByZeroCount;
        else
          ++NonzeroByZeroCount;
        a = 0;
      }
      break;
    case kPower:
      // Powers are formed through the logarithm, so a negative base is refused even for a whole
      // exponent such as (-2)^2. A zero base is handled apart: 0^0 gives 1, a positive exponent
      // gives 0 and a negative one is an error.
      if (a > 0) {
        a = std::exp(b * std::log(a));
      } else if (a == 0) {
        if (b > 0)
          a = 0;
        else if (b == 0)
          a = 1;
        else
          return UserError("Attempt to raise zero to a negative power");
      } else {
        return UserError("Attempt to raise negative number to a power");
      }
      break;
    default:
      return InternalError("Unexpected binary op : " + name);
  }
  --TopArithRealStack;
  // The test is on the double, so a result beyond the single range but finite passes here and may
  // still be brought back by a later operator.
  if (!std::isfinite(a)) return NotFiniteError("Result of operator " + name, a);
  return true;
}

// Works on the top value in place, so neither stack changes its height. Unary plus checks only
// that there is a value.
bool TAnEngine::ArithUnaryOp() {
  const std::size_t at = static_cast<std::size_t>(ArithCodePos++);
  const std::int32_t w = opLink_[at];
  if (w == kNeg || w == kPos) {
    if (TopArithRealStack < 1)
      return InternalError("Expect at least one value on real stack, found " +
                           I2S(TopArithRealStack));
    if (w == kNeg)
      ArithRealStack[static_cast<std::size_t>(TopArithRealStack)] =
          -ArithRealStack[static_cast<std::size_t>(TopArithRealStack)];
    return true;
  }
  if (w == kNot) {
    if (TopArithBoolStack < 1)
      return InternalError("Expect at least one value on boolean stack, found " +
                           I2S(TopArithBoolStack));
    char& b = ArithBoolStack[static_cast<std::size_t>(TopArithBoolStack)];
    b = b ? 0 : 1;
    return true;
  }
  return InternalError("Unexpected unary op : " + ArithCodes[at]);
}

// Evaluates the fit for the absolute value, where t falls from 1 at zero towards 0, and uses
// erfc(-x) = 2 - erfc(x) for negative arguments. At x = 0 the terms nearly cancel and the result
// is about 1.
float TAnEngine::ErfcApprox(float x) {
  const float z = std::fabs(x);
  const float t = 1.0f / (1.0f + z / 2.0f);
  const float p =
      -z * z - 1.26551223f +
      t * (1.00002368f +
           t * (0.37409196f +
                t * (0.09678418f +
                     t * (-0.18628806f +
                          t * (0.27886807f +
                               t * (-1.13520398f +
                                    t * (1.48851587f + t * (-0.82215223f + t * 0.17087277f))))))));
  const float r = t * std::exp(p);
  return x < 0 ? 2.0f - r : r;
}
float TAnEngine::ErfApprox(float x) { return 1.0f - ErfcApprox(x); }
float TAnEngine::NormalDensity(float x) { return 0.3989422804f * std::exp(-x * x / 2.0f); }
// Uses the identity (1 + erf(x / sqrt 2)) / 2, so x = 0 gives about one half.
float TAnEngine::CumNormal(float x) { return (1.0f + ErfApprox(x * 0.70710677f)) / 2.0f; }
// Needs x above zero, for the logarithm as well as the division; ArithFunction tests this before
// calling.
float TAnEngine::LogNormalDensity(float x) {
  const float l = std::log(x);
  return 0.39894229f * std::exp(-l * l / 2.0f) / x;
}
// The normal distribution taken at log(x), so the same condition on x applies.
float TAnEngine::CumLogNormal(float x) {
  return (1.0f + ErfApprox(std::log(x) * 0.70710677f)) / 2.0f;
}

// Takes n values from the real stack and leaves one. Unlike the operators, functions compute in
// single precision, so each argument must fit a single.
bool TAnEngine::ArithFunction() {
  const std::string name = Upper(ArithCodes[static_cast<std::size_t>(ArithCodePos++)]);
  const std::int32_t n = ArithInts[static_cast<std::size_t>(ArithIntPos++)];
  // These names are refused before the argument count is looked at, so they give this message for
  // any number of arguments.
  if (name == "RANDOM" || name == "RAS_MATRIX")
    return InternalError("Sorry, function " + name + " cannot be evaluated at present.");
  if (n < 1 || TopArithRealStack < n)
    return InternalError("Expect " + I2S(n) + " values on real stack for function " + name +
                         ", found " + I2S(TopArithRealStack));
  double& top = ArithRealStack[static_cast<std::size_t>(TopArithRealStack)];
  auto finite = [&](float r) {
    if (!std::isfinite(r)) return NotFiniteError("Result of function " + name, r);
    return true;
  };
  // ID0V gives the first argument unless it is zero, and then the second: (3, 4) gives 3 and (0,
  // 4) gives 4. The result goes to the new top slot, one below the old one.
  if (name == "ID0V") {
    if (n != 2) return InternalError("Unexpected function " + name);
    float a = 0, b = 0;
    if (!ToSingle(ArithRealStack[static_cast<std::size_t>(TopArithRealStack - 1)], a) || !ToSingle(top, b))
      return false;
    --TopArithRealStack;
    const float r = a == 0 ? b : a;
    ArithRealStack[static_cast<std::size_t>(TopArithRealStack)] = r;
    return finite(r);
  }
  if (name == "MAX" || name == "MIN") {
    float r = 0;
    if (!ToSingle(top, r)) return false;
    // Works downwards from the last argument. With three arguments it looks at two more slots,
    // then drops the stack by two so that the result replaces the first argument.
    for (std::int32_t i = 1; i < n; ++i) {
      float x = 0;
      if (!ToSingle(ArithRealStack[static_cast<std::size_t>(TopArithRealStack - i)], x)) return false;
      r = name == "MAX" ? EvalMax(r, x) : EvalMin(r, x);
    }
    TopArithRealStack -= n - 1;
    ArithRealStack[static_cast<std::size_t>(TopArithRealStack)] = r;
    return finite(r);
  }
  // The functions from here on take one argument, so the stack keeps its height and the result is
  // written back over it.
  if (n != 1) return InternalError("Unexpected function " + name);
  float x = 0;
  if (!ToSingle(top, x)) return false;
  float r = 0;
  auto negative = [&]() {
    return UserError("Function " + name + " is applied to a negative number " +
                     RealToString(static_cast<double>(x)));
  };
  if (name == "SQRT") {
    if (x < 0) return negative();
    r = std::sqrt(x);
  } else if (name == "LOGE" || name == "LOG10") {
    if (x < 0) return negative();
    if (x == 0) return UserError("Function " + name + " is applied to zero");
    r = name == "LOGE" ? std::log(x) : std::log10(x);
  } else if (name == "ABS") {
    r = std::fabs(x);
  } else if (name == "EXP") {
    // There is no test on the argument: a value such as 100 overflows a single to infinity, which
    // the check at the end reports.
    r = std::exp(x);
  } else if (name == "ID01") {
    // ID01 replaces zero by 1 and passes other values through, which makes it usable as a divisor.
    r = x == 0 ? 1.0f : x;
  } else if (name == "NORMAL") {
    r = NormalDensity(x);
  } else if (name == "CUMNORMAL") {
    r = CumNormal(x);
  } else if (name == "LOGNORMAL" || name == "CUMLOGNORMAL") {
    // The negated test also refuses NaN, besides zero and negative numbers.
    if (!(x > 0))
      return UserError("Function " + name + " is applied to a number that is not positive " +
                       RealToString(static_cast<double>(x)));
    r = name == "LOGNORMAL" ? LogNormalDensity(x) : CumLogNormal(x);
  } else if (name == "ZKERF") {
    r = ErfApprox(x);
  } else if (name == "ZKERFC") {
    r = ErfcApprox(x);
  } else if (name == "ROUND") {
    // Follows the current rounding mode; in the default one, halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4.
    r = std::nearbyint(x);
  } else if (name == "TRUNC0") {
    // Cuts towards zero on both sides: 2.7 gives 2 and -2.7 gives -2.
    r = std::trunc(x);
  } else if (name == "TRUNCB") {
    r = std::nearbyint(x - 0.5f);
  } else {
    return InternalError("Unexpected function " + name + " with NArg = 1");
  }
  top = static_cast<double>(r);
  return finite(r);
}

}  // namespace kx
