// Pass 2: the expression states, references and arguments, and the
// statement states.
#include "analysis/anengine.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"
#include "hardata/mystrucs.h"

#include <cmath>
#include <cstdlib>

namespace kx {

using an::Cut;
using an::I2S;
using an::Lower;
using an::SameText;
using an::Upper;

namespace {
constexpr const char* kAnparseCRLF = "\r\n";
bool IsOpenBracket(const std::string& t) { return t == "(" || t == "[" || t == "{"; }
bool IsCloseBracket(const std::string& t) { return t == ")" || t == "]" || t == "}"; }
// Whatever is not "(" or "[" gets "}", including the "?" that PushFunction stores at first. State
// 26 must therefore have recorded the real bracket of a function before State22 asks for its
// closer.
std::string MatchingCloser(const std::string& open) {
  if (open == "(") return ")";
  if (open == "[") return "]";
  return "}";
}
}  // namespace

// --- tokens and values ------------------------------------------------------------------

bool TAnEngine::NewToken(std::int32_t& k) {
  // Tokens are numbered from 1, and the slot is wiped because the table is reused from one
  // statement to the next. The table is only indexed here and not grown, so a pointer to an
  // earlier token stays good while more are added.
  if (NumPass2Tokens >= MaxPass2Tokens)
    return InternalError("Too many pass-2 tokens: this statement needs more than " +
                         I2S(MaxPass2Tokens));
  k = ++NumPass2Tokens;
  TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
  t = TPass2Token{};
  // Leading ALLs are taken off, so the depth counts only the enclosing SUM-like quantifiers.
  // Inside two ALLs and one SUM the quantifier depth is 3 and the stored depth is 3 - 2 = 1.
  t.SumDepth = QuantifierDepth - NumAlls;
  t.BracketDepth = CurBracketDepth;
  return true;
}

// Positions are 1-based places in ParseText, both ends included. Tokens with no source text of
// their own get 0 and 0, which Pass2TokenText turns into an empty string.
bool TAnEngine::AppendOp(const std::string& op, std::int32_t start, std::int32_t end,
                         std::int32_t& k) {
  if (!NewToken(k)) return false;
  TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
  t.TokenType = "op";
  t.Op = op;
  t.StartPos = start;
  t.EndPos = end;
  return true;
}

// A value is a list of token numbers that starts with one token and grows as operators, functions
// and brackets are reduced. The kind is checked when constructs close: 'l' marks a condition, 'i'
// an index expression, and 'r' arithmetic.
bool TAnEngine::PushValue(char kind, std::int32_t tokenNo) {
  if (TopValueStack >= MaxValueStack)
    return InternalError("Value stack too small: more than " + I2S(MaxValueStack) + " values");
  TValueStackEntry& v = ValueStack[static_cast<std::size_t>(++TopValueStack)];
  v.Kind = kind;
  v.List.clear();
  v.List.push_back(tokenNo);
  return true;
}

// The top count values become one of the given kind: head, their lists in
// order, tail (head and tail 0 for none).
bool TAnEngine::JoinValues(std::int32_t count, char kind, std::int32_t head, std::int32_t tail) {
  // With five values on the stack and a count of 2, first is 4: the list of value 5 is added to
  // value 4 and the top becomes 4. Callers check beforehand that the stack holds at least count
  // values.
  const std::int32_t first = TopValueStack - count + 1;
  std::size_t total = (head > 0 ? 1 : 0) + (tail > 0 ? 1 : 0);
  for (std::int32_t i = first; i <= TopValueStack; ++i)
    total += ValueStack[static_cast<std::size_t>(i)].List.size();
  // The size is tested before any list is touched, so a join that is refused leaves the value
  // stack as it was.
  if (total > static_cast<std::size_t>(MaxValueTokens))
    return InternalError("Too many tokens in one value: more than " + I2S(MaxValueTokens));
  TValueStackEntry& dst = ValueStack[static_cast<std::size_t>(first)];
  if (head > 0) dst.List.insert(dst.List.begin(), head);
  for (std::int32_t i = first + 1; i <= TopValueStack; ++i) {
    const auto& src = ValueStack[static_cast<std::size_t>(i)].List;
    dst.List.insert(dst.List.end(), src.begin(), src.end());
  }
  // The tail puts an operator after its operands. For a + b with tokens 1, 2 and 3 the lists are
  // [1] and [3], and a tail of 2 gives [1, 3, 2], which is postfix order.
  if (tail > 0) dst.List.push_back(tail);
  dst.Kind = kind;
  TopValueStack = first;
  return true;
}

// The last short token is the end marker of the statement, so reaching NumShortTokens already
// reads as "END". The caller gets the last token as well, with the index clamped to the table, so
// that messages and positions still have something to refer to. The cursor is not moved here; the
// caller advances it afterwards, which is why the states test Pass2Cursor - 1 for the end.
std::string TAnEngine::CurrentShortToken(TShortToken& tok) {
  if (Pass2Cursor >= NumShortTokens) {
    tok = ShortTokens[static_cast<std::size_t>(std::max(1, std::min(NumShortTokens, MaxShortTokenArr)))];
    return "END";
  }
  tok = ShortTokens[static_cast<std::size_t>(Pass2Cursor)];
  return ShortTokenText(Pass2Cursor);
}

// The stack keeps the operator's name, used for precedence and for choosing how to close a
// construct, and the number of its token, which the reduction puts in the value list. Names are
// cut to six characters, which still holds CHOOSE and BCOND whole.
bool TAnEngine::PushOp(const std::string& op, std::int32_t tokenNo) {
  if (TopOpStack + 1 > MaxOpStack) return InternalError("MaxOpStack too small");
  TOpStackEntry& e = OpStack[static_cast<std::size_t>(++TopOpStack)];
  e.Op = Cut(op, 6);
  e.TokenNo = tokenNo;
  return true;
}

// The function's token must be the newest one when this is called, because its number is taken
// from NumPass2Tokens. The bracket stays "?" until state 26 reads the opener, and NumArgs counts
// the arguments already closed.
bool TAnEngine::PushFunction(const std::string& name) {
  if (TopFunctionStack + 1 > MaxFunctionStack)
    return InternalError("Need to increase MaxFunctionStack");
  TFunctionStackEntry& f = FunctionStack[static_cast<std::size_t>(++TopFunctionStack)];
  f.Name = name;  // kept whole: CUMLOGNORMAL has 12 characters
  f.NumArgs = 0;
  f.Bracket = "?";
  return PushOp("FUN", NumPass2Tokens);
}

// An arity of 0 means the name is not a function, which is an internal error here since State21
// has already tested it. An arity of -2 stands for two or more arguments, and other values must be
// matched exactly.
bool TAnEngine::CheckFunctionArgs(const std::string& name, std::int32_t found) {
  const std::int32_t arity = FunctionArity(name);
  if (arity == 0) return InternalError("Expected " + name + " to be a function");
  if (arity == -2) {
    if (found > 1) return true;
    return UserError("Expected at least two arguments for function " + name +
                     " but found only " + I2S(found));
  }
  if (found == arity) return true;
  return UserError("Expected " + I2S(arity) + " arguments for function " + name + " but found " +
                   I2S(found) + " arguments");
}

// Returns the 1-based place on the index stack, which leaves 0 free for "not active". Case is
// ignored. A quantifier refuses a name that is already active and an inferred index is pushed only
// when this search fails, so a name has one entry at most.
std::int32_t TAnEngine::FindActiveIndex(const std::string& name) const {
  const std::string l = Lower(name);
  for (std::int32_t i = 1; i <= TopIndexStack; ++i)
    if (Lower(IndexStack[static_cast<std::size_t>(i)].Name) == l) return i;
  return 0;
}

std::string TAnEngine::Pass2TokenText(const TPass2Token& t) const {
  // Positions run from 1 with the end included, so 3 to 5 reads three characters from offset 2.
  // Inserted tokens with start 0 and the zero-width EFARG tokens, whose end lies one before their
  // start, give an empty string.
  if (t.StartPos < 1 || t.EndPos < t.StartPos ||
      t.StartPos > static_cast<std::int32_t>(ParseText.size()))
    return "";
  return ParseText.substr(static_cast<std::size_t>(t.StartPos - 1),
                          static_cast<std::size_t>(t.EndPos - t.StartPos + 1));
}

std::string TAnEngine::Pass2TokenToStr(const TPass2Token& t) const {
  // A plus or minus may have been inserted or had its sign turned round while a whole equation is
  // decomposed. Such a token has no source position, so its text has to come from Op.
  if (t.TokenType == "op" && (t.Op == ";" || t.Op == "+" || t.Op == "-")) return t.Op;
  return Pass2TokenText(t);
}

// --- quantifier heads ---------------------------------------------------------------------

bool TAnEngine::ParseAllOrSum(const std::string& word, bool& hasCond) {
  // On entry the cursor stands on the comma after ALL or CHOOSE, or on the opening bracket after
  // SUM or IF. The head is read by fixed offsets from there: index at 1, comma at 2, set at 3 and
  // the separator at 4. The quantifier stays on the operator stack until State22 closes it.
  hasCond = false;
  const bool isIf = word == "IF";
  const bool isAll = word == "ALL";
  const bool isChoose = word == "CHOOSE";
  const bool sumLike = IsSumQuantifier(word);
  if (!isIf && !isAll && !isChoose && !sumLike)
    return InternalError("Unexpected OpType \"" + word + "\" in ParseAllOrSum");
  // The head token is made before the depths are raised, so it carries the depth outside the
  // quantifier while the tokens after it carry the inner one. SumsToAlls relies on this: a
  // selection that starts at a SUM head does not count that SUM as enclosing it.
  std::int32_t head = 0;
  if (!AppendOp(isIf ? "BCE" : word, 0, 0, head)) return false;
  if (isAll) ++NumAlls;
  if (isAll || sumLike) ++QuantifierDepth;
  if (isAll || isChoose) ++NumAllOrChoose;
  // Makes sure that the offsets up to 4 can be read from the cursor. Without it a statement cut
  // short would have its head read past the last token.
  if (Pass2Cursor + 4 > NumShortTokens) return UserError("Part of All/Sum missing");
  const std::int32_t c = Pass2Cursor;
  auto text = [&](std::int32_t k) { return ShortTokenText(k); };
  auto tk = [&](std::int32_t k) -> const TShortToken& {
    return ShortTokens[static_cast<std::size_t>(k)];
  };
  if (isAll || isChoose) {
    if (text(c) != ",") return UserError("Expect , after " + word);
  } else if (tk(c).Code != "o" || !IsOpenBracket(text(c))) {
    return UserError("Expect (, { or [ after SUM/IF/PROD/MAXS/MINS");
  }
  TPass2Token* h = &Pass2Tokens[static_cast<std::size_t>(head)];
  std::int32_t setNo = 0;
  if (!isIf) {
    if (text(c + 2) != ",") return UserError("Expect , after All/Sum/PROD/MAXS/MINS Set index");
    const std::string index = text(c + 1);
    // Nested reuse of an index name is refused because references find indices by name alone, and
    // two entries with one name could not be told apart.
    if (FindActiveIndex(index) > 0) return UserError("Index " + index + " is already active");
    const std::string set = text(c + 3);
    if (!FindSet(set, setNo)) return UserError("Unknown set: " + set);
    h->QuantSetNo = setNo;
    h->QuantIndex = index;
    // For ALL and CHOOSE two tokens back is the opening bracket, so the head's text starts there.
    // For the SUM-like words one token back is the word itself.
    h->StartPos = (isAll || isChoose) ? tk(c - 2).Start : tk(c - 1).Start;
    h->EndPos = tk(c + 4).End;
  } else {
    h->StartPos = tk(c - 1).Start;
    h->EndPos = tk(c).End;
  }
  // The quantifier has to go on the stack before BCOND does. State22 looks at the entry below
  // BCOND to learn which construct the condition belongs to.
  if (!PushOp(word, head)) return false;
  if (!isIf) {
    if (TopIndexStack >= MaxIndexStack)
      return InternalError("Too many active indices: more than " + I2S(MaxIndexStack));
    TIndexStackEntry& e = IndexStack[static_cast<std::size_t>(++TopIndexStack)];
    e.Name = h->QuantIndex;
    e.SetNo = setNo;
    // A CHOOSE index ranges over nothing, so it has level 0 and does not count in QuantifierDepth;
    // its element is stored in Chosen further down. For the others the level is the quantifier's
    // place from the outside, so the second of two ALLs gets 2.
    e.Level = isChoose ? 0 : QuantifierDepth;
    e.Chosen.clear();
    if (isAll) {
      if (NumAlls > MaxActiveAlls)
        return InternalError("Too many ALL quantifiers: more than " + I2S(MaxActiveAlls));
      TActiveAll& a = ActiveAlls[static_cast<std::size_t>(NumAlls)];
      a.SetNo = setNo;
      a.SetSize = SetSize(setNo);
      a.SetName = SetName(setNo);
    }
    const std::string t4 = text(c + 4);
    if (isAll && t4 != ")" && t4 != ":") return UserError("Expect ) or : after Set part or All");
    if (sumLike && t4 != "," && t4 != ":")
      return UserError("Expect , or : after Set part of SUM/PROD/MAXS/MINS");
    if (isChoose && t4 != "=")
      return UserError("Expect = after Set Name in (CHOOSE,index,set=<element>)");
    // A ":" in the separator's place announces a condition. IF has no index or set, and what
    // follows its bracket is a condition in any case.
    hasCond = t4 == ":";
  } else {
    hasCond = true;
  }
  if (hasCond) {
    // The separator or bracket belongs to the BCOND token, so the head's text is shortened by that
    // one character and the two tokens do not overlap when a selection is matched to them.
    h->EndPos -= 1;
    h->HasCond = true;
    const TShortToken& at = isIf ? tk(c) : tk(c + 4);
    std::int32_t b = 0;
    if (!AppendOp("BCOND", at.Start, at.End, b)) return false;
    ++ConditionDepth;
    if (!PushOp("BCOND", b)) return false;
  }
  // IF has just its bracket to skip. The others skip five tokens: the comma or bracket, the index,
  // the second comma, the set and the separator.
  Pass2Cursor += isIf ? 1 : 5;
  if (isChoose) {
    const std::string elem = Pass2Cursor < NumShortTokens ? text(Pass2Cursor) : "END";
    const TSetRec* s = SetAt(setNo);
    // The element can be checked only when the set's elements are loaded, so a CHOOSE over a set
    // with unknown elements is refused rather than passed on unchecked.
    if (s == nullptr || !s->ElmsKnown)
      return UserError("The elements of set " + SetName(setNo) +
                       " are not known - problem in (CHOOSE,...)");
    std::int32_t en = 0;
    if (!FindElement(elem, setNo, en))
      return UserError("Element " + elem + " is not in the set " + SetName(setNo));
    IndexStack[static_cast<std::size_t>(TopIndexStack)].Chosen = Cut(elem, 20);
    if (Pass2Cursor + 1 >= NumShortTokens || text(Pass2Cursor + 1) != ")")
      return UserError("Expect ) after element name in (CHOOSE,index,set=<element>)");
    Pass2Cursor += 2;
    // CHOOSE leaves no token behind, since its index is replaced by the element wherever it is
    // used. The head is still the newest token here because no condition was added. Its operator
    // entry stays and is popped at the statement's end, which is why NumAllOrChoose counts it.
    --NumPass2Tokens;
  }
  return true;
}

// A true result does not mean that a quantifier was read; found tells that. When the next tokens
// are not "(", ALL or CHOOSE, and a comma, the cursor is left alone so that the same tokens can be
// read as something else.
bool TAnEngine::ParseLeadingQuantifier(bool& found, bool& hasCond) {
  found = false;
  hasCond = false;
  const std::int32_t c = Pass2Cursor;
  if (c + 2 > NumShortTokens) return true;
  if (ShortTokens[static_cast<std::size_t>(c)].Code != "o" || ShortTokenText(c) != "(") return true;
  const std::string w = Upper(ShortTokenText(c + 1));
  if (w != "ALL" && w != "CHOOSE") return true;
  if (ShortTokenText(c + 2) != ",") return true;
  // Steps past the bracket and the word, so that ParseAllOrSum starts on the comma.
  Pass2Cursor += 2;
  found = true;
  return ParseAllOrSum(w, hasCond);
}

// Reduces the operator on top of the stack, which the caller has already found to be there.
// Operands and operator become one value, and the operator entry is popped only when that worked.
bool TAnEngine::AppBinaryUnaryOp(const std::string& op) {
  const std::int32_t tokenNo = OpStack[static_cast<std::size_t>(TopOpStack)].TokenNo;
  if (IsBinaryOperator(op)) {
    if (TopValueStack < 2) return InternalError("Expect two values on stack[AppBinaryUnaryOp]");
    // Comparisons and the logical operators give a logical value. The closing code depends on this
    // kind to accept a condition and to refuse one in the arithmetic part of a SUM or IF.
    const char kind = IsArithmeticOperator(op) ? 'r' : 'l';
    if (!JoinValues(2, kind, 0, tokenNo)) {
      ParseErrorText += "[AppBinaryUnaryOp]";
      return false;
    }
    --TopOpStack;
    return true;
  }
  if (IsUnaryOperator(op)) {
    if (TopValueStack < 1) return InternalError("Expect one value on stack[AppBinaryUnaryOp]");
    // A unary plus changes nothing, so it is dropped from the value list although its token stays.
    // The other unary operators are put after their operand, and the value keeps its kind.
    if (op != "P") {
      auto& list = ValueStack[static_cast<std::size_t>(TopValueStack)].List;
      if (list.size() >= static_cast<std::size_t>(MaxValueTokens)) {
        InternalError("Too many tokens in one value: more than " + I2S(MaxValueTokens));
        ParseErrorText += "[AppBinaryUnaryOp]";
        return false;
      }
      list.push_back(tokenNo);
    }
    --TopOpStack;
    return true;
  }
  return InternalError("Unexpected operation " + op + "[AppBinaryUnaryOp]");
}

// --- expression states -----------------------------------------------------------------

namespace {

// What the states expect, said after their own messages, which name only the state.
constexpr const char* kValueExpected =
    "\r\nA value was expected here: a number, a coefficient or variable, a function, an element in quotes or an "
    "opening bracket, with a sign if need be.";
constexpr const char* kOperatorExpected =
    "\r\nAfter a value comes an operator (+ - * / ^, a comparison, AND, OR), a comma, a closing bracket or the "
    "statement's end \";\".";

}  // namespace

// Handles the place where a value must begin. Numbers, elements, indices and references push a
// value and lead to state 22 or, as first part of a comparison, to state 51. Signs, NOT, opening
// brackets, SUM and IF are stacked and leave the state at 21, because a value must still follow.
bool TAnEngine::State21(const TShortToken& tok, const std::string& text, std::int32_t& state) {
  // The cursor already stands after the token being handled. So atFinal means that nothing but the
  // end marker follows, while isEnd means that the token is itself the end marker.
  const bool atFinal = Pass2Cursor >= NumShortTokens;
  const bool isEnd = text == "END" && Pass2Cursor - 1 >= NumShortTokens;
  if (isEnd)
    return UserError("Unexpected token \"" + text + "\" for state 21" +
                     "\r\nThe statement ends where a value was expected: after an operator, a comma or an opening "
                     "bracket comes a value.");
  std::int32_t k = 0;
  if (tok.Code == "d" || tok.Code == "r") {
    if (!NewToken(k)) return false;
    TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
    t.TokenType = "rc";
    t.StartPos = tok.Start;
    t.EndPos = tok.End;
    float v = 0;
    std::int32_t code = 0;
    ShortStrToSingle(text, v, code);
    // A number that converts but overflows to infinity is refused as well, so RealValue is always
    // finite.
    if (code != 0 || !std::isfinite(v)) return UserError("Error in real number");
    t.RealValue = v;
    if (!PushValue('r', k)) return false;
    state = 22;
    return true;
  }
  if (tok.Code == "q") {
    if (!NewToken(k)) return false;
    TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
    t.TokenType = "el";
    t.StartPos = tok.Start;
    t.EndPos = tok.End;
    // In a condition an element can only be the left side of a comparison. Its token number is
    // kept in cmpFirst_ for IndexComparison, and state 51 then insists on a comparison operator.
    if (ConditionDepth > 0) {
      cmpFirst_ = k;
      state = 51;
      return PushValue('i', k);
    }
    if (atFinal || FromQuillet) {
      state = 22;
      return PushValue('i', k);
    }
    return UserError("Element \"" + text + "\"" +
                     " can only occur inside an argument of a coefficient/variable or inside a "
                     "condition");
  }
  if (tok.Code == "n") {
    const std::string u = Upper(text);
    bool hasCond = false;
    // The order of these tests decides what a name means. SUM-like words and IF come first, then
    // NOT unless the model has that name, then functions, then active indices, and last
    // coefficients and variables. An active index therefore hides a coefficient of the same name.
    if (IsSumQuantifier(u) || u == "IF") {
      if (!ParseAllOrSum(u, hasCond)) return false;
      // Raised after the head tokens are made, so they keep the outer bracket depth. The branch in
      // State22 that closes a SUM or IF lowers it again.
      ++CurBracketDepth;
      return true;
    }
    std::int32_t cv = 0;
    const bool known = FindCoeffOrVar(text, cv);
    if (u == "NOT" && !known) {
      if (!AppendOp("NOT", tok.Start, tok.End, k)) return false;
      return PushOp("NOT", k);
    }
    if (FunctionArity(u) != 0) {
      if (!NewToken(k)) return false;
      TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
      t.TokenType = "fn";
      t.FnName = text;
      t.FnNumArgs = 0;
      t.StartPos = tok.Start;
      t.EndPos = tok.End;
      if (u == "RAS_MATRIX") {
        // Parse2Expression does not clear this flag in its reset, so a later call can still
        // restrict what may be selected from such a formula. It also relaxes the argument count
        // check in ParseReferenceBody.
        RasMatrixSeen = true;
        if (DecomposingEq) RasMatrixInDecomposition = true;
      }
      if (!PushFunction(text)) return false;
      state = 26;
      return true;
    }
    if (FindActiveIndex(text) > 0) {
      if (!NewToken(k)) return false;
      TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
      t.TokenType = "in";
      t.StartPos = tok.Start;
      t.EndPos = tok.End;
      if (ConditionDepth > 0) {
        cmpFirst_ = k;
        state = 51;
        return PushValue('i', k);
      }
      if (atFinal || FromQuillet) {
        state = 22;
        return PushValue('i', k);
      }
      return UserError("Index " + text +
                       " can only occur inside an argument of a coefficient/variable or inside a "
                       "condition");
    }
    if (!known) return UserError("Unknown coefficient/variable " + text);
    // Names in a statement typed by the user are tested here, while names in statements that come
    // from the model text are let through.
    if (!FromQuillet && !CheckNotSubstitutedOut(cv)) return false;
    // ParseReference also reads the arguments and pushes the value, so no PushValue follows in
    // this branch.
    if (!ParseReference(cv, tok.Start, tok.End)) return false;
    if (IsMapping(cv)) {
      const bool atFinalNow = Pass2Cursor >= NumShortTokens;
      if (ConditionDepth > 0) {
        // A reference makes exactly one token however many arguments and mappings it has, so the
        // newest token is the mapping itself.
        cmpFirst_ = NumPass2Tokens;
        state = 51;
        return true;
      }
      // Outside a condition a typed mapping must be the whole statement. For (all,i,S) M(i) the
      // tokens are the ALL and the reference, so the count is 2 = NumAlls + 1 and nothing but the
      // end marker may follow.
      if ((NumPass2Tokens == NumAlls + 1 && atFinalNow) || FromQuillet) {
        state = 22;
        return true;
      }
      return UserError("Set mapping " + text +
                       " can only occur inside an argument of a coefficient/variable or inside a "
                       "condition");
    }
    state = 22;
    return true;
  }
  if (tok.Code == "o") {
    if (!IsOpenBracket(text) && text != "+" && text != "-")
      return UserError("Unexpected operator \"" + text + "\" for state 21" + kValueExpected);
    // The signs get names of their own because "+" and "-" would be taken for the binary operators
    // when the stack is reduced.
    const std::string op = text == "+" ? "P" : (text == "-" ? "N" : text);
    // The bracket token is made before CurBracketDepth goes up, so it carries the outer depth.
    if (!AppendOp(op, tok.Start, tok.End, k) || !PushOp(op, k)) return false;
    if (IsOpenBracket(text)) ++CurBracketDepth;
    return true;
  }
  if (tok.Code == "$") {
    if (!ParseReference(-1, tok.Start, tok.End)) return false;
    state = 22;
    return true;
  }
  return UserError("Unexpected token \"" + text + "\" for state 21" + kValueExpected);
}

// Handles what follows a value. A binary operator first reduces the stacked operators that bind at
// least as tightly and is then stacked itself. A comma, closing bracket or end reduces everything
// down to the innermost open construct and closes that one, according to what is on top of the
// stack.
bool TAnEngine::State22(const TShortToken& tok, const std::string& text, std::int32_t& state) {
  const bool isEnd = text == "END" && Pass2Cursor - 1 >= NumShortTokens;
  const bool isOp = tok.Code == "o" && !isEnd;
  const std::string u = Upper(text);
  const bool binary = !isEnd && ((isOp && IsBinaryOperator(text)) ||
                                 (tok.Code == "n" && (u == "AND" || u == "OR")));
  const bool closer = isEnd || (isOp && (text == "," || IsCloseBracket(text)));
  if (!binary && !closer) {
    std::string hint = kOperatorExpected;
    // A number written with an exponent reads as the number, then a name.
    const std::int32_t before = Pass2Cursor - 2;
    if (before >= 1 && before <= NumShortTokens && (tok.Code == "n") && !text.empty() &&
        (text[0] == 'e' || text[0] == 'E')) {
      const std::string& code = ShortTokens[static_cast<std::size_t>(before)].Code;
      if (code == "d" || code == "r")
        hint += "\r\nA number is written without an exponent: 0.002, not 2e-3.";
    }
    return UserError("Unexpected token \"" + text + "\" for state 22" + hint);
  }
  std::int32_t k = 0;
  const std::string incoming = isEnd ? std::string("END") : text;
  if (binary) {
    if (!AppendOp(Cut(RelationToWord(text), 6), tok.Start, tok.End, k)) return false;
    // When a whole equation is decomposed, its right side is subtracted from the left, so a = b +
    // c reads as a - b - c. The first minus is put in at the "=" by StatementLoop; here later
    // signs at bracket depth 0 are turned round. Clearing the positions makes Pass2TokenToStr show
    // the new sign, not the source text.
    if (DecomposingEq && DecPart == 'w' && wholeEqNegated_ && CurBracketDepth == 0 &&
        (text == "+" || text == "-")) {
      TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
      t.Op = text == "+" ? "-" : "+";
      t.StartPos = 0;
      t.EndPos = 0;
    }
  } else if (isEnd && DecomposingEq && DecPart != 'l') {
    // Taken before the EALL tokens are appended below, so the range to decompose ends with the
    // last token of the expression. For the left part alone the end was already noted at the "=".
    DecEndPass2TokenNo = NumPass2Tokens;
  }
  // Reduce.
  for (;;) {
    const std::string top =
        TopOpStack > 0 ? OpStack[static_cast<std::size_t>(TopOpStack)].Op : std::string("BEGIN");
    // A higher OPPREC means looser binding. Equal precedence reduces too, which makes operators
    // group from the left: at the second minus of a - b - c the first is reduced, giving (a - b) -
    // c. Brackets, functions, quantifiers and BCOND are neither binary nor unary, so the loop
    // stops at them.
    if (OPPREC(incoming) >= OPPREC(top) && (IsBinaryOperator(top) || IsUnaryOperator(top))) {
      if (!AppBinaryUnaryOp(top)) return false;
      continue;
    }
    break;
  }
  if (binary) {
    // AND and OR are stacked in upper case, so that the spelling in the source does not matter
    // when the stack is searched by name.
    const std::string pushed = binary && tok.Code == "n" ? u : text;
    if (!PushOp(pushed, k)) return false;
    state = 21;
    return true;
  }
  if (TopOpStack == 0 && !isEnd) return UserError("No matching preceding bracket to match " + text);
  const std::string top =
      TopOpStack > 0 ? Upper(OpStack[static_cast<std::size_t>(TopOpStack)].Op) : std::string("BEGIN");
  const std::int32_t topTok = TopOpStack > 0 ? OpStack[static_cast<std::size_t>(TopOpStack)].TokenNo : 0;
  if (IsSumQuantifier(top) || top == "IF") {
    if (isEnd || !IsCloseBracket(text))
      return UserError("Expect closing bracket to end SUM/IF/PROD/MAXS/MINS");
    if (TopValueStack < 1 || ValueStack[static_cast<std::size_t>(TopValueStack)].Kind == 'l')
      return UserError("Found logical expression in the arithmetic part of SUM/IF.");
    const std::string endWord = top == "IF" ? "ECE" : "E" + top;
    if (!AppendOp(endWord, tok.Start, tok.End, k)) return false;
    Pass2Tokens[static_cast<std::size_t>(k)].SumDepth -= 1;
    // With a condition two values are waiting, the condition below and the body above, and both go
    // between head and end token. Without one there is just the body.
    if (!Pass2Tokens[static_cast<std::size_t>(topTok)].HasCond) {
      if (!JoinValues(1, 'r', topTok, k)) return false;
    } else {
      if (TopValueStack < 2) return InternalError("SumHasCond TopValueStack problem");
      if (!JoinValues(2, 'r', topTok, k)) return false;
    }
    --TopOpStack;
    // IF opened no index and no quantifier level, so there is nothing to take back for it apart
    // from the bracket.
    if (top != "IF") {
      --TopIndexStack;
      --QuantifierDepth;
    }
    --CurBracketDepth;
    state = 22;
    return true;
  }
  if (top == "BCOND") {
    if (TopOpStack < 2)
      return InternalError("Expect TopOpStack to be at least 2 when BCOND is TopOp");
    const std::string below = Upper(OpStack[static_cast<std::size_t>(TopOpStack - 1)].Op);
    // The condition of an ALL ends with the bracket that closes the quantifier, while in SUM or IF
    // a comma separates it from the body.
    const std::string expected = below == "ALL" ? ")" : ",";
    if (isEnd || text != expected)
      return UserError("Expect \"" + expected + "\" to end " + below + " condition");
    if (TopValueStack < 1 || ValueStack[static_cast<std::size_t>(TopValueStack)].Kind != 'l')
      return UserError("Found arithmetic expression in the condition of SUM/ALL/IF.");
    if (!AppendOp("ECOND", tok.Start, tok.End, k)) return false;
    // The condition stays on the value stack as a value of its own. It is joined with the body
    // when the SUM, IF or ALL that owns it is closed.
    if (!JoinValues(1, 'l', topTok, k)) return false;
    --ConditionDepth;
    --TopOpStack;
    // After an ALL more leading quantifiers may come, so the statement start state takes over
    // again. After SUM or IF the body follows, which must begin with a value.
    state = below == "ALL" ? 2 : 21;
    return true;
  }
  if (top == "FUN") {
    TFunctionStackEntry& f = FunctionStack[static_cast<std::size_t>(TopFunctionStack)];
    if (!isEnd && text == ",") {
      ++f.NumArgs;
      // The comma gives two tokens: an EFARG of no width, which ends the argument before it, and a
      // BFARG that covers the comma and begins the next one.
      if (!AppendOp("EFARG", tok.Start, tok.Start - 1, k) ||
          !AppendOp("BFARG", tok.Start, tok.End, k))
        return false;
      state = 21;
      return true;
    }
    if (isEnd) return UserError("Expect closing bracket or , to end argument of function " + f.Name);
    const std::string want = MatchingCloser(f.Bracket);
    if (text != want) return UserError("Expect " + want + " to end function " + f.Name);
    // The closing bracket ends the last argument, which no comma has counted. In F(a,b) the comma
    // makes NumArgs 1 and the bracket makes it 2.
    ++f.NumArgs;
    if (!CheckFunctionArgs(f.Name, f.NumArgs)) return false;
    Pass2Tokens[static_cast<std::size_t>(topTok)].FnNumArgs = f.NumArgs;
    if (TopValueStack < f.NumArgs)
      return InternalError("Expect at least " + I2S(f.NumArgs) +
                           " values on stack at end of function " + f.Name + " but found " +
                           I2S(TopValueStack));
    // The arguments come first and the function's own token last, so F(a,b) becomes a, b, F. EFARG
    // and EFN are in the token table but not in the value list.
    if (!JoinValues(f.NumArgs, 'r', 0, topTok)) return false;
    --TopFunctionStack;
    --TopOpStack;
    if (!AppendOp("EFARG", tok.Start, tok.Start - 1, k) || !AppendOp("EFN", tok.Start, tok.End, k))
      return false;
    state = 22;
    return true;
  }
  if (IsOpenBracket(top)) {
    if (isEnd || text != MatchingCloser(top)) return UserError("Brackets in pair do not match");
    Pass2Tokens[static_cast<std::size_t>(topTok)].Op = ")";
    if (!AppendOp(")", tok.Start, tok.End, k)) return false;
    if (TopValueStack < 1) return InternalError("Expect a value inside brackets");
    // The kind of the inner value is kept, so a condition in brackets is still accepted as a
    // condition.
    if (!JoinValues(1, ValueStack[static_cast<std::size_t>(TopValueStack)].Kind, topTok, k))
      return false;
    --TopOpStack;
    --CurBracketDepth;
    state = 22;
    return true;
  }
  if ((top == "ALL" || top == "CHOOSE" || top == "BEGIN") && isEnd) {
    if (CurBracketDepth != 0) return InternalError("Expect CurBracketDepth = 0 at \";\"");
    // By now the operators have been reduced, so just the leading ALL and CHOOSE entries may be
    // left. Anything more means that some construct was not closed.
    if (TopOpStack != NumAllOrChoose)
      return InternalError("Expect no operators at end, found " + I2S(TopOpStack - NumAllOrChoose));
    while (TopOpStack > 0) {
      const TOpStackEntry e = OpStack[static_cast<std::size_t>(TopOpStack)];
      // The entries are popped from the innermost outwards. With conditions on two ALLs the values
      // are condition 1, condition 2 and the body; the inner ALL joins the last two and the outer
      // one then joins condition 1 with the result. A CHOOSE has no token to wrap and is just
      // popped.
      if (Upper(e.Op) == "ALL") {
        if (!AppendOp("EALL", 0, 0, k)) return false;
        if (!Pass2Tokens[static_cast<std::size_t>(e.TokenNo)].HasCond) {
          if (TopValueStack < 1) return InternalError("Expect a value at the end of the statement");
          if (!JoinValues(1, ValueStack[static_cast<std::size_t>(TopValueStack)].Kind, e.TokenNo, k))
            return false;
        } else {
          if (TopValueStack < 2) return InternalError("AllHasCond TopValueStack problem");
          if (!JoinValues(2, ValueStack[static_cast<std::size_t>(TopValueStack)].Kind, e.TokenNo, k))
            return false;
        }
      }
      --TopOpStack;
      --TopIndexStack;
    }
    state = 0;  // statement complete
    return true;
  }
  return UserError("Brackets in pair do not match");
}

// The left side was pushed by State21, and the operator is stacked like any binary one, so State22
// later reduces the comparison to a logical value. The token gets the word form and the stack the
// symbol, while cmpOp_ keeps the symbol for messages.
bool TAnEngine::State51(const TShortToken& tok, const std::string& text, std::int32_t& state) {
  if (tok.Code != "o" || !IsRelationalOperator(text) || Pass2Cursor - 1 >= NumShortTokens)
    return UserError("Expect comparison operator as part of index-expression comparison");
  std::int32_t k = 0;
  if (!AppendOp(RelationToWord(text), tok.Start, tok.End, k) || !PushOp(text, k)) return false;
  cmpOp_ = text;
  state = 52;
  return true;
}

// Reads the right side of a comparison, which may be an element, an active index or a set mapping.
// As soon as it is there, IndexComparison rewrites both sides, so the value list already points to
// the finished tokens.
bool TAnEngine::State52(const TShortToken& tok, const std::string& text, std::int32_t& state) {
  const bool isEnd = Pass2Cursor - 1 >= NumShortTokens;
  std::int32_t k = 0;
  std::int32_t cv = 0;
  if (!isEnd && tok.Code == "q") {
    if (!NewToken(k)) return false;
    TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
    t.TokenType = "el";
    t.StartPos = tok.Start;
    t.EndPos = tok.End;
    if (!PushValue('i', k)) return false;
  } else if (!isEnd && tok.Code == "n" && FindActiveIndex(text) > 0) {
    if (!NewToken(k)) return false;
    TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
    t.TokenType = "in";
    t.StartPos = tok.Start;
    t.EndPos = tok.End;
    if (!PushValue('i', k)) return false;
  } else if (!isEnd && tok.Code == "n" && FindCoeffOrVar(text, cv) && IsMapping(cv)) {
    if (!ParseReference(cv, tok.Start, tok.End)) return false;
  } else {
    return UserError(
        "Expecting an element, index or set mapping to complete index-expression comparison after " +
        cmpOp_ + kAnparseCRLF + " but found " + text);
  }
  if (!IndexComparison()) return false;
  state = 22;
  return true;
}

// An index lies in the set it ranges over. A mapping is compared by its values, so its set is
// MapInt2 and not the set of its argument. Elements have no set of their own, so the caller must
// not pass them.
bool TAnEngine::ComparisonOperandSet(const TPass2Token& t, std::int32_t& setNo) {
  setNo = 0;
  if (t.TokenType == "in") {
    const std::string name = Pass2TokenText(t);
    const std::int32_t p = FindActiveIndex(name);
    if (p == 0) return InternalError("Index " + name + " not on index stack");
    setNo = IndexStack[static_cast<std::size_t>(p)].SetNo;
    return true;
  }
  if (t.TokenType == "rv") {
    setNo = SlInfo->SVarData[static_cast<std::size_t>(t.CVNumber)].MapInt2;
    return true;
  }
  return InternalError("Unexpected Type " + t.TokenType);
}

bool TAnEngine::IndexComparison() {
  // The left side was noted by State21 or its token number would be lost, as the operator's token
  // lies between. The right side is the newest token.
  const std::int32_t n1 = cmpFirst_;
  const std::int32_t n2 = NumPass2Tokens;
  TPass2Token& a = Pass2Tokens[static_cast<std::size_t>(n1)];
  TPass2Token& b = Pass2Tokens[static_cast<std::size_t>(n2)];
  // The message text is put together first, because the rewriting below changes token types and,
  // for elements, positions.
  const std::string text = Pass2TokenText(a) + " " + cmpOp_ + " " + Pass2TokenText(b);
  if (a.TokenType == "el" && b.TokenType == "el")
    return UserError("Expression string \"" + text + "\" contains two elements." + kAnparseCRLF +
                     "This is not allowed.");
  std::int32_t s1 = 0, s2 = 0;
  if (a.TokenType != "el" && !ComparisonOperandSet(a, s1)) return false;
  if (b.TokenType != "el" && !ComparisonOperandSet(b, s2)) return false;
  // Both sides are compared by their position in one common set, the larger of the two. If the
  // left index ranges over a subset of the right one's set, the right one's set is taken. An
  // element has no set and takes the other side's, which is why two elements cannot be compared.
  std::int32_t common = 0;
  if (a.TokenType == "el")
    common = s2;
  else if (b.TokenType == "el")
    common = s1;
  else if (s1 == s2)
    common = s1;
  else if (SlInfo->IsSubSet && SlInfo->IsSubSet[static_cast<std::size_t>(s1)][static_cast<std::size_t>(s2)])
    common = s2;
  else if (SlInfo->IsSubSet && SlInfo->IsSubSet[static_cast<std::size_t>(s2)][static_cast<std::size_t>(s1)])
    common = s1;
  else
    return UserError("Problem with index-expression comparison \"" + text + "\"." + kAnparseCRLF +
                     "First part is in set " + SetName(s1) + " while second part is in set " +
                     SetName(s2) + kAnparseCRLF +
                     "However neither of these sets is a subset of the other one.");
  // An error from one side is put behind a line that quotes the whole comparison, as the side
  // alone would not show the user where it went wrong.
  if (!ComparisonOperandToPos(a, s1, common) || !ComparisonOperandToPos(b, s2, common)) {
    ParseErrorText = "Problem processing index-expression comparison \"" + text + "\"." + kAnparseCRLF +
                     ParseErrorText;
    return false;
  }
  return true;
}

// Turns one side into a $POS reference over the common set, in the same form as a $POS written in
// the statement. The comparison is then one between two numbers.
bool TAnEngine::ComparisonOperandToPos(TPass2Token& t, std::int32_t opSet, std::int32_t common) {
  TCVArg& a = t.CVArgs[1];
  if (t.TokenType == "rv") {
    // The comparison's mapping is applied last: it becomes the outermost level.
    if (a.NumMappings >= MaxSetMappings)
      return InternalError("Too many set mappings in one argument: more than " +
                           I2S(MaxSetMappings));
    // Levels are moved from the last to the first so that none is overwritten before it is copied:
    // with two levels, 2 goes to 3 and then 1 goes to 2. That frees level 1 for the mapping
    // itself.
    for (std::int32_t l = a.NumMappings; l >= 1; --l) {
      a.Mappings[static_cast<std::size_t>(l + 1)] = a.Mappings[static_cast<std::size_t>(l)];
      a.SmallSetNo[static_cast<std::size_t>(l + 1)] = a.SmallSetNo[static_cast<std::size_t>(l)];
      a.BigSetNo[static_cast<std::size_t>(l + 1)] = a.BigSetNo[static_cast<std::size_t>(l)];
    }
    ++a.NumMappings;
    TSetMappingLevel& m = a.Mappings[1];
    m.MapName = t.CVName;
    m.MapCVNumber = t.CVNumber;
    // An offset behind the mapping's closing bracket was kept on the reference. It now belongs to
    // the mapping, which has become a level inside $POS, so it is moved and not counted twice.
    m.MapOffset = a.RefOffset;
    a.RefOffset = 0;
    const bool differ = opSet != common;
    // Both set numbers stay 0 when the side is already in the common set. Otherwise they say that
    // a position in the small set has to be converted to one in the big set.
    a.SmallSetNo[1] = differ ? opSet : 0;
    a.BigSetNo[1] = differ ? common : 0;
  } else if (t.TokenType == "in") {
    const std::string name = Pass2TokenText(t);
    const std::int32_t p = FindActiveIndex(name);
    if (p == 0) return InternalError("Index " + name + " is not on index stack");
    a = TCVArg{};
    a.ArgType = 'i';
    a.ArgName = name;
    a.IENumber = IndexStack[static_cast<std::size_t>(p)].Level;
    const bool differ = opSet != common;
    a.SmallSetNo[0] = differ ? opSet : 0;
    a.BigSetNo[0] = differ ? common : 0;
  } else {
    const std::string el = Pass2TokenText(t);
    a = TCVArg{};
    a.ArgType = 'e';
    a.ArgName = el;
    const TSetRec* s = SetAt(common);
    if (s == nullptr || !s->ElmsKnown)
      return UserError("Elements of set " + SetName(common) + " are not known.");
    if (!FindElement(el, common, a.IENumber))
      return UserError("Element " + el + " is not in the set " + SetName(common));
    const std::int32_t len = static_cast<std::int32_t>(ParseText.size());
    if (t.StartPos < 2 || t.EndPos + 1 > len ||
        ParseText[static_cast<std::size_t>(t.StartPos - 2)] != '"' ||
        ParseText[static_cast<std::size_t>(t.EndPos)] != '"')
      return InternalError("Expect \" before and after element");
    // An element's token covers the name without its quotes. The range is widened by one at each
    // end so that the token's text includes them: a name at 5 to 7 has its quotes at 4 and 8 and
    // becomes 4 to 8.
    t.StartPos -= 1;
    t.EndPos += 1;
  }
  t.TokenType = "rv";
  t.CVName = "$POS";
  t.CVType = '?';
  t.ValueType = 'i';
  t.NumArgs = 1;
  t.CVNumber = -1;
  a.ArgSetSize = SetSize(common);
  return true;
}

// --- references ----------------------------------------------------------------------------

bool TAnEngine::FitSets(std::int32_t have, std::int32_t need, std::int32_t& small,
                        std::int32_t& big) const {
  // Tells whether values from set have may stand where set need is expected, and which conversion
  // that takes. Equal sets give 0 and 0. A subset gives the two numbers, for example 3 and 7. Two
  // intertemporal sets with the same stem give them negated, -3 and -7, so that the two kinds of
  // conversion can be told apart.
  small = 0;
  big = 0;
  if (have == need) return true;
  if (SlInfo != nullptr && have >= 1 && need >= 1 && have <= SlInfo->NIsSubSet &&
      need <= SlInfo->NIsSubSet && SlInfo->IsSubSet &&
      SlInfo->IsSubSet[static_cast<std::size_t>(have)][static_cast<std::size_t>(need)]) {
    small = have;
    big = need;
    return true;
  }
  const TSetRec* h = SetAt(have);
  const TSetRec* n = SetAt(need);
  if (h != nullptr && n != nullptr && !h->IntertempStem.empty() &&
      Lower(h->IntertempStem) == Lower(n->IntertempStem)) {
    small = -have;
    big = -need;
    return true;
  }
  return false;
}

// Besides checking membership this stores the element's number within setNo in IENumber. It fails
// when the set's elements are not loaded, since membership cannot be shown then.
bool TAnEngine::ArgElement(TCVArg& a, std::int32_t setNo, const std::string& elem) {
  const TSetRec* s = SetAt(setNo);
  if (s == nullptr || !s->ElmsKnown)
    return UserError("Element " + elem + " not known to be in set " + SetName(setNo));
  if (!FindElement(elem, setNo, a.IENumber))
    return UserError("Element " + elem + " is not in the set " + SetName(setNo));
  return true;
}

// Puts the coefficient's or variable's name before an error, because the messages from the body
// speak only of argument numbers. A $POS has number -1 and gets no prefix.
bool TAnEngine::ParseReference(std::int32_t cv, std::int32_t nameStart, std::int32_t nameEnd) {
  if (ParseReferenceBody(cv, nameStart, nameEnd)) return true;
  if (cv >= 1 && SlInfo != nullptr && cv <= SlInfo->NSVarData)
    ParseErrorText = SlInfo->SVarData[static_cast<std::size_t>(cv)].Name + ": " + ParseErrorText;
  return false;
}

// Makes one token for a name and its whole argument list and pushes its value. The arguments are
// read by a small state machine of its own: 2 begins an argument, 3 follows one, 4 and 5 are the
// brackets of a mapping, 6 and 7 read an offset, and 10 and 11 read the set name of $POS.
bool TAnEngine::ParseReferenceBody(std::int32_t cv, std::int32_t nameStart, std::int32_t nameEnd) {
  const bool isPos = cv < 0;
  std::int32_t k = 0;
  if (!NewToken(k)) return false;
  const std::int32_t tokNo = k;
  auto T = [&]() -> TPass2Token& { return Pass2Tokens[static_cast<std::size_t>(tokNo)]; };
  T().TokenType = "rv";
  T().StartPos = nameStart;
  const TSlVarRec* v = nullptr;
  if (isPos) {
    T().CVName = "$POS";
    T().CVNumber = -1;
    T().CVType = '?';
    T().ValueType = 'i';
    T().NumArgs = 1;
  } else {
    v = &SlInfo->SVarData[static_cast<std::size_t>(cv)];
    T().CVName = Cut(v->Name, 15);
    T().CVNumber = cv;
    T().NumArgs = v->NArgs;
    if (IsVariable(cv)) {
      T().CVType = 'v';
      T().ValueType = (v->ExoStat == 's' || v->ExoStat == 'o') ? v->ExoStat : 'r';
    } else if (IsCoefficient(cv)) {
      T().CVType = 'c';
      T().ValueType = v->VCType;
    } else {
      return InternalError("Expect to be coeff or var");
    }
  }
  // The value is pushed before the arguments are read. That works because the stack holds just the
  // token's number and the token is filled in afterwards. A value type of 'o' counts as ordinary
  // arithmetic on the stack.
  if (!PushValue(T().ValueType == 'o' ? 'r' : T().ValueType, tokNo)) return false;
  const std::int32_t declared = T().NumArgs;
  const bool isMapRef = !isPos && IsMapping(cv);

  std::int32_t found = 0;
  std::int32_t posSet = 0;
  std::int32_t posIndexSet = 0;  // set of a plain index in $POS
  bool finished = false;
  // Other bracket kinds do not start an argument list. A name without one ends at its own last
  // character and keeps found at 0, which fails the count check below if arguments were declared.
  const bool hasParen = Pass2Cursor < NumShortTokens &&
                        ShortTokens[static_cast<std::size_t>(Pass2Cursor)].Code == "o" &&
                        ShortTokenText(Pass2Cursor) == "(";
  if (!hasParen) {
    if (isPos) return UserError("Expect ( after $POS");
    T().EndPos = nameEnd;
    finished = true;
  } else {
    ++Pass2Cursor;
    std::int32_t argNo = 1;
    found = 1;
    int state = 2;
    std::int32_t depth = 0;
    // req[d] is the set needed at mapping depth d. For X(M(i)) req[0] is the declared set of X's
    // argument and req[1] the set that M takes its argument from. In $POS req[0] is 0, as its set
    // is not known until the end.
    std::array<std::int32_t, MaxSetMappings + 2> req{};
    // What an offset in state 7 belongs to: 1 index, 2 mapping level, 3 the reference.
    int offTarget = 0;
    std::int32_t offLevel = 0;
    std::string sign;
    auto startArg = [&]() {
      TCVArg& a = T().CVArgs[static_cast<std::size_t>(argNo)];
      a = TCVArg{};
      depth = 0;
      req.fill(0);
      req[0] = isPos ? 0 : v->ArgSets[static_cast<std::size_t>(argNo)];
      a.ArgSetSize = SetSize(req[0]);
    };
    startArg();
    auto nextIsSign = [&]() {
      if (Pass2Cursor >= NumShortTokens) return false;
      const std::string n = ShortTokenText(Pass2Cursor);
      return ShortTokens[static_cast<std::size_t>(Pass2Cursor)].Code == "o" && (n == "+" || n == "-");
    };
    auto problem = [&](TCVArg& a, const std::string& tail) {
      std::string msg = "Problem with argument number " + I2S(argNo) + "." + kAnparseCRLF +
                        "Expect argument";
      if (depth > 0 && a.NumMappings >= 1) {
        // Inside a mapping: the one whose brackets hold the argument.
        msg += " of " + a.Mappings[static_cast<std::size_t>(depth)].MapName;
      }
      return UserError(msg + tail);
    };
    while (!finished) {
      if (Pass2Cursor >= NumShortTokens) return UserError("Arguments not finished");
      const TShortToken tok = ShortTokens[static_cast<std::size_t>(Pass2Cursor)];
      const std::string text = ShortTokenText(Pass2Cursor);
      ++Pass2Cursor;
      TCVArg& a = T().CVArgs[static_cast<std::size_t>(argNo)];
      switch (state) {
        case 2: {
          if (tok.Code == "q") {
            a.ArgType = 'e';
            a.ArgName = Cut(text, 15);
            // The element directly inside $POS cannot be looked up yet, because the set may be
            // named after it. Inside a mapping the set is known, and it is checked at once.
            if (!isPos || depth > 0) {
              if (!ArgElement(a, req[static_cast<std::size_t>(depth)], text)) return false;
            }
            state = depth == 0 ? 3 : 5;
            break;
          }
          std::int32_t m = 0;
          // Here a mapping name is tried before an active index, the other way round from State21
          // and State52.
          if (tok.Code == "n" && FindCoeffOrVar(text, m) && IsMapping(m)) {
            if (a.NumMappings >= MaxSetMappings)
              return InternalError("Too many set mappings in one argument: more than " +
                                   I2S(MaxSetMappings));
            const TSlVarRec& mv = SlInfo->SVarData[static_cast<std::size_t>(m)];
            // Mappings in one argument form a single chain, and none can open once a bracket has
            // closed. So level and depth are equal at this point, with level 1 the outermost
            // mapping.
            const std::int32_t level = ++a.NumMappings;
            ++depth;
            TSetMappingLevel& ml = a.Mappings[static_cast<std::size_t>(level)];
            ml.MapName = Cut(mv.Name, 12);
            ml.MapCVNumber = m;
            ml.MapOffset = 0;
            a.SmallSetNo[static_cast<std::size_t>(level)] = 0;
            a.BigSetNo[static_cast<std::size_t>(level)] = 0;
            if (!isPos || depth > 1) {
              // The values of this mapping must fit what stands around it, either the declared
              // argument or the mapping outside it. The outermost mapping in $POS is left for the
              // final step.
              const std::int32_t need = req[static_cast<std::size_t>(depth - 1)];
              std::int32_t sm = 0, bg = 0;
              if (!FitSets(mv.MapInt2, need, sm, bg)) {
                std::string msg = "Problem with argument number " + I2S(argNo) + "." + kAnparseCRLF +
                                  "Expect argument";
                if (depth > 1) msg += " of " + a.Mappings[static_cast<std::size_t>(depth - 1)].MapName;
                return UserError(msg + " to be in set " + SetName(need) +
                                 " (or a subset) but values of set mapping " + mv.Name +
                                 " are in set " + SetName(mv.MapInt2));
              }
              a.SmallSetNo[static_cast<std::size_t>(level)] = sm;
              a.BigSetNo[static_cast<std::size_t>(level)] = bg;
            }
            // Whatever comes inside the mapping's brackets must now lie in the set the mapping is
            // defined on.
            req[static_cast<std::size_t>(depth)] = mv.MapInt1;
            // Notes the first mapping name that the user's selection begins in, with its token,
            // argument and depth. Whether the selection also ends at that mapping's closing
            // bracket is settled in state 5.
            if (FromQuillet && !SelMapFound && SelStartPos <= tok.End && SelEndPos >= tok.Start) {
              SelMapWithin = SelStartPos >= tok.Start && SelEndPos <= tok.End;
              SelMapStartsWithin = !SelMapWithin && SelStartPos >= tok.Start && SelStartPos <= tok.End;
              if (SelMapWithin || SelMapStartsWithin) {
                SelMapFound = true;
                SelMapTokenNo = tokNo;
                SelMapCVNumber = m;
                SelMapArgNo = argNo;
                SelMapDepth = depth;
              }
            }
            state = 4;
            break;
          }
          if (tok.Code == "n") {
            a.ArgType = 'i';
            a.ArgName = Cut(text, 15);
            const std::int32_t need = req[static_cast<std::size_t>(depth)];
            std::int32_t idxSet = 0;
            bool fixed = false;
            const std::int32_t p = FindActiveIndex(text);
            if (p > 0) {
              const TIndexStackEntry& ie = IndexStack[static_cast<std::size_t>(p)];
              // An index bound by CHOOSE is turned into its element here, so the finished
              // reference holds no trace of the index and the element is checked like a quoted
              // one.
              if (!ie.Chosen.empty()) {
                fixed = true;
                a.ArgType = 'e';
                a.ArgName = Cut(ie.Chosen, 15);
                if (!isPos || depth > 0) {
                  if (!ArgElement(a, need, ie.Chosen)) return false;
                } else {
                  // Settled with the $POS set; the chosen element's set is known here.
                  posIndexSet = ie.SetNo;
                }
              } else {
                a.IENumber = ie.Level;
                idxSet = ie.SetNo;
                if (isPos && depth == 0) {
                  a.ArgSetSize = p;
                  posIndexSet = ie.SetNo;
                }
              }
            } else {
              // If quantifiers may be inferred, an unknown index is taken to range over the set
              // its place needs. It is made active, so its next use finds it, and is noted in
              // ExtraAlls, from which StatementLoop has the driver add the missing ALL.
              if (!InferQuantifiersHere) return UserError("Index " + text + " is not active");
              if (NumExtraAlls >= MaxExtraAlls) return InternalError("MaxExtraAlls is too small");
              if (TopIndexStack >= MaxIndexStack)
                return InternalError("Too many active indices: more than " + I2S(MaxIndexStack));
              TIndexStackEntry& ie = IndexStack[static_cast<std::size_t>(++TopIndexStack)];
              ie.Name = text;
              ie.SetNo = need;
              ie.Level = 0;
              ie.Chosen.clear();
              TExtraAll& x = ExtraAlls[static_cast<std::size_t>(++NumExtraAlls)];
              x.Name = text;
              x.SetNo = need;
              idxSet = need;
              if (isPos && depth == 0) posIndexSet = need;
            }
            if (!fixed && (!isPos || depth > 0) && idxSet != need) {
              std::int32_t sm = 0, bg = 0;
              if (!FitSets(idxSet, need, sm, bg))
                return problem(a, " to be in set " + SetName(need) + " (or a subset) but index " +
                                      text + " ranges over set " + SetName(idxSet));
              a.SmallSetNo[0] = sm;
              a.BigSetNo[0] = bg;
            }
            // An offset is read only after a real index. A chosen element is fixed, so a sign
            // after it falls to the next state and is refused there.
            if (!fixed && nextIsSign()) {
              state = 6;
              offTarget = 1;
            } else {
              state = depth == 0 ? 3 : 5;
            }
            break;
          }
          return UserError("Expected element, index or set mapping");
        }
        case 3:
          if (tok.Code == "o" && text == ",") {
            if (isPos) {
              state = 10;
              break;
            }
            ++argNo;
            found = argNo;
            // Tested before the next argument is set up, so a list that is too long is stopped
            // before it reaches an undeclared argument.
            if (argNo > declared)
              return UserError("Expected " + I2S(declared) + " arguments but found " + I2S(argNo));
            startArg();
            state = 2;
            break;
          }
          if (tok.Code == "o" && text == ")") {
            // Only the value of a mapping or of $POS can be shifted by an offset. After any other
            // reference a sign is an ordinary operator and is left for State22.
            if ((isMapRef || isPos) && nextIsSign()) {
              state = 6;
              offTarget = 3;
            } else {
              T().EndPos = tok.End;
              finished = true;
            }
            break;
          }
          return UserError("Expected , or ) to end argument");
        case 4:
          if (!(tok.Code == "o" && text == "("))
            return InternalError("Expected ( after set mapping " +
                                 a.Mappings[static_cast<std::size_t>(a.NumMappings)].MapName);
          state = 2;
          break;
        case 5:
          if (!(tok.Code == "o" && text == ")"))
            return InternalError("Expected ) to complete set mapping " +
                                 a.Mappings[static_cast<std::size_t>(depth)].MapName);
          // The level is kept before the depth drops, because a sign after the bracket shifts the
          // mapping just closed. In X(M(i)+1) the bracket after i closes level 1, and the offset
          // goes to that level.
          offLevel = depth;
          if (SelMapFound && SelMapStartsWithin && SelMapTokenNo == tokNo && SelMapArgNo == argNo &&
              SelMapDepth == depth)
            SelMapEndsAtClose = SelEndPos == tok.End;
          --depth;
          if (nextIsSign()) {
            state = 6;
            offTarget = 2;
          } else {
            state = depth == 0 ? 3 : 5;
          }
          break;
        case 6:
          if (!(tok.Code == "o" && (text == "+" || text == "-"))) return InternalError("Expected + or -");
          sign = text;
          state = 7;
          break;
        case 7: {
          if (tok.Code != "d") return UserError("Expected integer as index offset value after " + sign);
          // Read as 64 bits, so the limit can be tested before narrowing. A longer row of digits
          // saturates in strtoll and is refused by the same test, and the accepted values can be
          // negated in 32 bits.
          const std::int64_t big = std::strtoll(text.c_str(), nullptr, 10);
          if (big > 1000000000) return UserError("Expected integer as index offset value after " + sign);
          const std::int32_t off = static_cast<std::int32_t>(sign == "-" ? -big : big);
          std::int32_t shiftSet = 0;
          std::string assoc;
          bool check = true;
          if (offTarget == 1) {
            const std::int32_t p = FindActiveIndex(a.ArgName);
            if (p == 0) return InternalError("Expect index on stack when testing if offset allowed");
            shiftSet = IndexStack[static_cast<std::size_t>(p)].SetNo;
            assoc = "index " + a.ArgName;
          } else if (offTarget == 2) {
            const TSetMappingLevel& ml = a.Mappings[static_cast<std::size_t>(offLevel)];
            shiftSet = SlInfo->SVarData[static_cast<std::size_t>(ml.MapCVNumber)].MapInt2;
            assoc = "set mapping " + ml.MapName;
          } else if (isPos) {
            // An offset behind $POS is added to a position number and not to a set element, so no
            // set has to allow it.
            check = false;
          } else {
            shiftSet = v->MapInt2;
            assoc = "set mapping " + v->Name;
          }
          if (check) {
            const TSetRec* s = SetAt(shiftSet);
            // Shifting makes sense only in an ordered time set, which is known by its stem. The
            // set tested is the one the shifted value lies in: that of the index, or the value set
            // of the mapping.
            if (s == nullptr || s->IntertempStem.empty())
              return UserError("Offset \"" + std::string(off > 0 ? "+" : "") + I2S(off) +
                               "\" is not allowed since values are in set " + kAnparseCRLF +
                               SetName(shiftSet) + " which is not an intertemporal set." + kAnparseCRLF +
                               "[Offset is associated with " + assoc + ".]");
          }
          if (offTarget == 1) {
            a.IndexOffset = off;
          } else if (offTarget == 2) {
            a.Mappings[static_cast<std::size_t>(offLevel)].MapOffset = off;
          } else {
            a.RefOffset = off;
            T().EndPos = tok.End;
            finished = true;
            break;
          }
          state = depth == 0 ? 3 : 5;
          break;
        }
        case 10:
          if (tok.Code != "n") return UserError("Expected set name as second argument of $POS");
          if (!FindSet(text, posSet)) return UserError("Unknown set: " + text);
          if (argNo != 1) return InternalError("Expect CurrentArgNo = 1 in ArgState 10 for $POS");
          state = 11;
          break;
        case 11:
          if (!(tok.Code == "o" && text == ")")) return UserError("Expected ) to end $POS");
          T().EndPos = tok.End;
          finished = true;
          break;
        default:
          return InternalError("Unexpected ArgState " + I2S(state));
      }
    }
  }
  if (!isPos) {
    // The count is checked at the end, which catches lists that are too short. Once RAS_MATRIX has
    // been seen in the statement the check is waived.
    if (!RasMatrixSeen && found != declared)
      return UserError("Expected " + I2S(declared) + " arguments but found " + I2S(found));
    return true;
  }
  // Complete $POS.
  TCVArg& a = T().CVArgs[1];
  // Without a second argument the set follows from the first: an index gives its own set and a
  // mapping the set of its values. A quoted element could lie in many sets, so there the name is
  // required.
  if (posSet == 0) {
    if (a.ArgType == 'e' && a.NumMappings == 0) {
      if (posIndexSet == 0)
        return UserError("Expect set name after $POS(\"" + a.ArgName + "\"");
      posSet = posIndexSet;  // a CHOOSE index stands in its own set
    } else if (a.NumMappings == 0) {
      posSet = posIndexSet;
    } else {
      posSet = SlInfo->SVarData[static_cast<std::size_t>(a.Mappings[1].MapCVNumber)].MapInt2;
    }
  }
  if (a.ArgType == 'e') {
    const std::int32_t in = a.NumMappings == 0
                                ? posSet
                                : SlInfo->SVarData[static_cast<std::size_t>(
                                                       a.Mappings[static_cast<std::size_t>(a.NumMappings)].MapCVNumber)]
                                      .MapInt1;
    if (a.NumMappings == 0) {
      const TSetRec* s = SetAt(in);
      if (s == nullptr || !s->ElmsKnown)
        return UserError("Processing $POS. Elements of set " + SetName(in) + " are not known.");
      if (!FindElement(a.ArgName, in, a.IENumber))
        return UserError("Processing $POS. Element " + a.ArgName + " is not in the set " +
                         SetName(in));
    }
  }
  if (a.ArgType == 'i' || a.NumMappings > 0) {
    std::int32_t have = 0;
    std::string what;
    if (a.NumMappings == 0) {
      have = posIndexSet;
      what = "index " + a.ArgName + " ranges over set ";
    } else {
      const TSlVarRec& mv =
          SlInfo->SVarData[static_cast<std::size_t>(a.Mappings[1].MapCVNumber)];
      have = mv.MapInt2;
      what = "values of set mapping " + mv.Name + " are in set ";
    }
    std::int32_t sm = 0, bg = 0;
    // A set given as second argument may be larger than that of the first. The conversion goes to
    // level 0 for a plain index and to level 1, the outermost mapping, otherwise.
    if (!FitSets(have, posSet, sm, bg))
      return UserError("Problem with argument number 1." + std::string(kAnparseCRLF) +
                       "Expect argument to be in set " + SetName(posSet) + " (or a subset) but " +
                       what + SetName(have));
    const std::size_t lvl = a.NumMappings == 0 ? 0 : 1;
    a.SmallSetNo[lvl] = sm;
    a.BigSetNo[lvl] = bg;
  }
  a.ArgSetSize = SetSize(posSet);
  return true;
}

// Reads the left side of a declaration such as (all,i,S)(all,j,T) X(j,i). Each argument must be an
// active index, none may repeat, and their number must equal that of the ALLs. The coefficient is
// not in the model yet, so its token has number 0.
bool TAnEngine::ParseNewCoeffArgs(const std::string& name, std::int32_t start, std::int32_t end) {
  std::int32_t k = 0;
  if (!NewToken(k)) return false;
  TPass2Token& t = Pass2Tokens[static_cast<std::size_t>(k)];
  t.TokenType = "rv";
  t.CVName = Cut(name, 15);
  t.CVType = 'c';
  t.ValueType = 'r';
  t.NumArgs = NumAlls;
  t.CVNumber = 0;
  t.SumDepth = 0;
  t.BracketDepth = 0;
  t.StartPos = start;
  t.EndPos = end;
  std::int32_t found = 0;
  if (Pass2Cursor < NumShortTokens && ShortTokens[static_cast<std::size_t>(Pass2Cursor)].Code == "o" &&
      ShortTokenText(Pass2Cursor) == "(") {
    ++Pass2Cursor;
    for (;;) {
      if (Pass2Cursor >= NumShortTokens) return UserError("Arguments not finished");
      const TShortToken tok = ShortTokens[static_cast<std::size_t>(Pass2Cursor)];
      const std::string text = ShortTokenText(Pass2Cursor);
      ++Pass2Cursor;
      if (tok.Code != "n") return UserError("Expected index");
      const std::int32_t p = FindActiveIndex(text);
      if (p == 0) return UserError("Index " + text + " is not active");
      for (std::int32_t i = 1; i <= found; ++i)
        if (t.CVArgs[static_cast<std::size_t>(i)].IENumber == p)
          return UserError("Repeated index " + text);
      if (found >= 7) return UserError("A new coefficient can have at most 7 arguments");
      TCVArg& a = t.CVArgs[static_cast<std::size_t>(++found)];
      a = TCVArg{};
      a.ArgType = 'i';
      a.ArgName = Cut(text, 15);
      // This is the place on the index stack and not the quantifier level, and the test for
      // repeats and the set lookup below depend on that.
      a.IENumber = p;
      if (Pass2Cursor >= NumShortTokens) return UserError("Arguments not finished");
      const std::string sep = ShortTokenText(Pass2Cursor);
      const TShortToken st = ShortTokens[static_cast<std::size_t>(Pass2Cursor)];
      ++Pass2Cursor;
      if (st.Code == "o" && sep == ",") continue;
      if (st.Code == "o" && sep == ")") {
        t.EndPos = st.End;
        break;
      }
      return UserError("Expected , or ) to end argument");
    }
  }
  if (found != NumAlls)
    return UserError("Expected " + I2S(NumAlls) + " arguments but found " + I2S(found));
  NewCoeffName = Cut(name, 12);
  NewCoeffDims = TNewCoeffDims{};
  NewCoeffDims.NumArgs = found;
  for (std::int32_t i = 1; i <= found; ++i) {
    const std::int32_t p = t.CVArgs[static_cast<std::size_t>(i)].IENumber;
    const std::int32_t s = IndexStack[static_cast<std::size_t>(p)].SetNo;
    NewCoeffDims.SetNo[static_cast<std::size_t>(i)] = s;
  }
  // The quantifier table is put into argument order. For (all,i,S)(all,j,T) X(j,i) it held S, T
  // and now holds T, S. The sets are taken from NewCoeffDims, so overwriting the table loses
  // nothing.
  for (std::int32_t i = 1; i <= found; ++i) {
    TActiveAll& aa = ActiveAlls[static_cast<std::size_t>(i)];
    const std::int32_t s = NewCoeffDims.SetNo[static_cast<std::size_t>(i)];
    aa.SetNo = s;
    aa.SetSize = SetSize(s);
    aa.SetName = SetName(s);
  }
  return true;
}

// Reads the left side of a formula for the new coefficient. Its arguments may be elements or
// active indices, without mappings or offsets, and are checked against the sets that
// ParseNewCoeffArgs stored in NewCoeffDims.
bool TAnEngine::ParseLhsArgs() {
  const std::int32_t count = NewCoeffDims.NumArgs;
  for (auto& a : LhsArgs) a = TCVArg{};
  std::int32_t found = 0;
  if (Pass2Cursor < NumShortTokens && ShortTokens[static_cast<std::size_t>(Pass2Cursor)].Code == "o" &&
      ShortTokenText(Pass2Cursor) == "(") {
    ++Pass2Cursor;
    for (;;) {
      if (Pass2Cursor >= NumShortTokens) return UserError("Arguments not finished");
      const TShortToken tok = ShortTokens[static_cast<std::size_t>(Pass2Cursor)];
      const std::string text = ShortTokenText(Pass2Cursor);
      ++Pass2Cursor;
      // Comes before the argument is stored, so neither LhsArgs nor the declared sets are read
      // beyond the declared count.
      if (found + 1 > count)
        return UserError("New coefficient " + NewCoeffName + " has " + I2S(count) +
                         " arguments but found more than this on LHS");
      const std::int32_t i = ++found;
      TCVArg& a = LhsArgs[static_cast<std::size_t>(i)];
      const std::int32_t decl = NewCoeffDims.SetNo[static_cast<std::size_t>(i)];
      if (tok.Code == "q") {
        a.ArgType = 'e';
        a.ArgName = Cut(text, 15);
        if (!ArgElement(a, decl, text)) return false;
      } else if (tok.Code == "n") {
        const std::int32_t p = FindActiveIndex(text);
        if (p == 0) return UserError("Index " + text + " is not active");
        a.ArgType = 'i';
        a.ArgName = Cut(text, 15);
        a.IENumber = p;
        const std::int32_t s = IndexStack[static_cast<std::size_t>(p)].SetNo;
        if (s != decl) {
          // An index over a smaller set is fine, as the formula then fills part of the
          // coefficient. Unlike FitSets this accepts true subsets only and not two time sets with
          // the same stem.
          if (!(SlInfo->IsSubSet && s <= SlInfo->NIsSubSet && decl <= SlInfo->NIsSubSet &&
                SlInfo->IsSubSet[static_cast<std::size_t>(s)][static_cast<std::size_t>(decl)]))
            return UserError("Index in argument number " + I2S(i) +
                             " of LHS is not ranging over a subset of " + SetName(decl));
          a.SmallSetNo[0] = s;
          a.BigSetNo[0] = decl;
        }
      } else {
        return UserError("Expected index or element");
      }
      if (Pass2Cursor >= NumShortTokens) return UserError("Arguments not finished");
      const std::string sep = ShortTokenText(Pass2Cursor);
      const TShortToken st = ShortTokens[static_cast<std::size_t>(Pass2Cursor)];
      ++Pass2Cursor;
      if (st.Code == "o" && sep == ",") continue;
      if (st.Code == "o" && sep == ")") break;
      return UserError("Expected , or ) to end argument");
    }
  }
  if (found < count)
    return UserError("Expected " + I2S(count) + " arguments on LHS but found " + I2S(found));
  return true;
}

// --- quantifier text for a selection ------------------------------------------------------

bool TAnEngine::AppendSumCondition(const std::string& word, std::int32_t head, std::int32_t s,
                                   std::vector<std::string>& memo, std::string& line) {
  // Tries to copy the quantifier's condition into the text. Long conditions spill into memo, so
  // both memo and line are marked first and can be put back if the condition turns out not to be
  // usable.
  const std::size_t memoMark = memo.size();
  const std::string lineMark = line;
  bool kept = false;
  if (head + 1 <= NumPass2Tokens) {
    const TPass2Token& nx = Pass2Tokens[static_cast<std::size_t>(head + 1)];
    if (nx.TokenType == "op" && nx.Op == "BCOND") {
      std::int32_t depth = 0;
      std::int32_t ecd = 0;
      for (std::int32_t t = head + 1; t <= NumPass2Tokens; ++t) {
        const TPass2Token& p = Pass2Tokens[static_cast<std::size_t>(t)];
        // Conditions can be nested, for instance through a SUM inside the condition. Counting
        // begins and ends finds the end that belongs to this quantifier and not the first one met.
        if (p.TokenType == "op" && p.Op == "BCOND") ++depth;
        if (p.TokenType == "op" && (p.Op == "ECOND" || p.Op == "ECONIF")) {
          if (--depth == 0) {
            ecd = t;
            break;
          }
        }
        line += " " + Pass2TokenToStr(p);
        if (line.size() > 70) {
          memo.push_back(line);
          line.clear();
        }
      }
      kept = true;
      // If the condition does not end before token s, the selection lies inside it. Such a
      // condition cannot limit the selected part, so the text added so far is taken back and the
      // quantifier stands without it.
      if (ecd == 0 || ecd >= s) {
        memo.resize(memoMark);
        line = lineMark;
        kept = false;
      }
    }
  }
  if (IsSumQuantifier(word) || (word == "ALL" && kept)) line += ")";
  return kept;
}

// Builds the ALL quantifiers that a selection inside SUMs needs so that its indices have a range
// when it is evaluated alone. A selection outside any SUM gives no output.
void TAnEngine::SumsToAlls(TSumsToAllsOut& out) {
  const std::int32_t s = SelStartPass2TokenNo;
  if (s < 1 || s > NumPass2Tokens) return;
  const std::int32_t c = Pass2Tokens[static_cast<std::size_t>(s)].SumDepth;
  if (c <= 0) return;
  struct Piece {
    std::string text, index;
    std::int32_t set = 0;
    bool kept = false;
  };
  std::vector<Piece> pieces;  // innermost first
  std::int32_t depth = c;
  // Going back from the selection, sum ends raise the depth and sum heads lower it, so finished
  // neighbours cancel out. For SUM(i,S, SUM(j,T,a) + SUM(k,U,b)) with b selected, c is 2: k
  // matches at depth 2, the sum over j passes at 2 when 1 is wanted, and i matches at depth 1.
  for (std::int32_t t = s - 1; t >= 1 && static_cast<std::int32_t>(pieces.size()) < c; --t) {
    const TPass2Token& p = Pass2Tokens[static_cast<std::size_t>(t)];
    if (p.TokenType != "op") continue;
    if (IsSumEnd(p.Op)) {
      ++depth;
      continue;
    }
    if (!IsSumQuantifier(p.Op)) continue;
    if (depth == c - static_cast<std::int32_t>(pieces.size())) {
      Piece pc;
      std::vector<std::string> lines;
      std::string line = "(All," + p.QuantIndex + "," + SetName(p.QuantSetNo);
      pc.kept = AppendSumCondition(p.Op, t, s, lines, line);
      for (const auto& l : lines) pc.text += l;
      pc.text += line;
      pc.index = p.QuantIndex;
      pc.set = p.QuantSetNo;
      pieces.push_back(pc);
    }
    --depth;
  }
  // Outer quantifiers come first: an inner condition may use their indices.
  std::string line;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    out.IndexNames.push_back(it->index);
    out.SetNos.push_back(it->set);
    out.QuantText += it->text + " ";
    out.CondKept = out.CondKept || it->kept;
    // The memo holds the same text as QuantText but broken between quantifiers, so that no piece
    // is split here when a line would pass 70 characters.
    if (!line.empty() && line.size() + it->text.size() > 70) {
      out.Memo.push_back(line);
      line.clear();
    }
    line += it->text + " ";
  }
  if (!line.empty()) out.Memo.push_back(line);
}

// --- statements ----------------------------------------------------------------------------

bool TAnEngine::Fail2() {
  // Returns false so that a caller can report and leave in one statement. The error text must have
  // been set before.
  ReportError("Parse2");
  return false;
}

// Sorts the statement by its first word and its source, sets the flags and the cursor, and then
// runs StatementLoop. When done is true the statement has been handed on, and the caller has no
// tokens to evaluate.
bool TAnEngine::Parse2Expression(bool& done) {
  done = false;
  if (!FromQuillet && HandedOver && RasMatrixSeen && !RasSelectionAccepted) {
    // A count of 2 means one token and the end marker, thus a single name. With RAS_MATRIX in the
    // formula nothing larger can be evaluated.
    if (NumShortTokens == 2) {
      RasSelectionAccepted = true;
    } else {
      ShowMsg(MsgKind::Warning,
              RasMatrixInDecomposition
                  ? "Cannot meaningfully decompose any part of a Formula with RAS_MATRIX on the "
                    "RHS.\r\nPlease make another selection."
                  : "When selecting from the RHS of a Formula with RAS_MATRIX on the RHS, you\r\n "
                    "must select just one Coefficient to be evaluated.\r\nPlease make another "
                    "selection.",
              true, 8148);
      UserError(RasMatrixInDecomposition ? "Cannot decompose RAS_MATRIX"
                                         : "Invalid selection from RAS_MATRIX");
      return Fail2();
    }
  }
  if (NumShortTokens == 2) {
    const std::string word = ShortTokenText(1);
    const std::string& code = ShortTokens[1].Code;
    if (Lower(word) != "write" && code != "r" && code != "d") {
      if (NewCoeffDeclared) {
        ShowMsg(MsgKind::Information,
                "Declaration of coefficient \"" + NewCoeffName + "\" can no longer be used.\r\n" +
                    "Did you mean to put in a \"write ;\" statement to show its values?",
                true, 8047);
        NewCoeffDeclared = false;
      }
      std::int32_t cv = 0;
      if (!FindCoeffOrVar(word, cv)) {
        UserError("Unknown coefficient/variable: " + word);
        return Fail2();
      }
      if (!FromQuillet && !CheckNotSubstitutedOut(cv)) return Fail2();
      // A name alone that needs arguments is given to the driver, which evaluates it as a whole.
      // This happens before the reset, so the state from the statement before is still in place.
      if (SlInfo->SVarData[static_cast<std::size_t>(cv)].NArgs >= 1) {
        done = true;
        TAnDriver fallback;
        TAnDriver& d = Driver != nullptr ? *Driver : fallback;
        // With a driver set a failure is returned without a report from here. Just the stand-by
        // driver's failure is reported by Fail2, and the same rule holds in handOn.
        if (!d.EvaluateCoeffVar(*this, word, UsePostsim)) return Driver != nullptr ? false : Fail2();
        return true;
      }
    }
  }
  // Reset.
  NumPass2Tokens = 0;
  // The cursor starts at 1 because short tokens are numbered from 1. NewCoeffDeclared is not
  // reset, as a declaration must last until the FORMULA and WRITE statements that follow it.
  Pass2Cursor = 1;
  TopOpStack = TopValueStack = TopIndexStack = TopFunctionStack = 0;
  CurBracketDepth = ConditionDepth = QuantifierDepth = NumAlls = NumAllOrChoose = 0;
  ClearError();
  ArithStatement = XSetStatement = XSubsetStatement = CoeffStatement = ExpectNewCoeff = false;
  WriteNewCoeff = PostsimStatement = PostsimBegin = PostsimEnd = CSInvolved = false;
  isEquation_ = equalsSeen_ = wholeEqNegated_ = false;
  SelMapFound = SelMapWithin = SelMapStartsWithin = SelMapEndsAtClose = false;
  SelMapTokenNo = SelMapCVNumber = SelMapArgNo = SelMapDepth = 0;
  firstWord_ = FromQuillet;
  TAnDriver fallback;
  TAnDriver& drv = Driver != nullptr ? *Driver : fallback;
  auto handOn = [&](bool ok) {
    if (ok) return true;
    if (Driver == nullptr) return Fail2();
    return false;
  };

  const std::string first = Upper(ShortTokenText(1));
  if (first == "XSET") {
    XSetStatement = LastWasSetStatement = true;
    return handOn(drv.ProcessXSet(*this));
  }
  if (first == "XSUBSET") {
    XSubsetStatement = LastWasSetStatement = true;
    return handOn(drv.ProcessXSubset(*this));
  }
  LastWasSetStatement = false;
  if (first == "COMPLEMENTARITY") return handOn(drv.ProcessComplementarity(*this));
  const std::string kind = StatementInfo.substr(0, 2);
  if (first == "WRITE") {
    if (NewCoeffDeclared) {
      if (NewCoeffFormulaCount > 0) {
        // Nothing has to be parsed: the flag alone tells the caller to show the new coefficient,
        // and no tokens are made.
        WriteNewCoeff = true;
        return true;
      }
      UserError("Cannot write new coefficient " + NewCoeffName +
                " since have not given it any values yet");
      return Fail2();
    }
    if (!(FromQuillet && kind == "wr")) {
      UserError("WRITE only allowed after COEFFICIENT and FORMULA statements");
      return Fail2();
    }
  }
  if (FromQuillet) {
    std::string keyword;
    if (kind == "eq") {
      keyword = "EQUATION";
      isEquation_ = true;
    } else if (kind == "fm") {
      keyword = "FORMULA";
      ArithStatement = true;
    } else if (kind == "rd" || kind == "wr" || kind == "ds" || kind == "ud") {
      keyword = kind == "rd" ? "READ" : kind == "wr" ? "WRITE" : kind == "ds" ? "DISPLAY" : "UPDATE";
      ArithStatement = CSInvolved = true;
    } else {
      InternalError("At present, only evaluate inside fm/eq/rd/wr/ds/ud from Quillet");
      return Fail2();
    }
    if (ShowUpdValues && kind != "ud") {
      InternalError("Expect update when ShowUpdValues is true");
      return Fail2();
    }
    if (DecomposingEq) {
      CSInvolved = true;
      if (kind != "eq" && kind != "fm") {
        InternalError("Expect eq/fm when DecomposingEq is true");
        return Fail2();
      }
    }
    // The keyword may be left out in the model text, so it is skipped only if it is there.
    if (first == keyword) Pass2Cursor = 2;
    if (kind == "fm" && StatementInfo.size() >= 3 && StatementInfo[2] == '&') {
      while (Pass2Cursor < NumShortTokens && ShortTokenText(Pass2Cursor) != "&") ++Pass2Cursor;
      if (Pass2Cursor >= NumShortTokens) {
        InternalError("Expect & in a formula that is also an equation");
        return Fail2();
      }
      ++Pass2Cursor;
      if (Pass2Cursor >= NumShortTokens || Upper(ShortTokenText(Pass2Cursor)) != "EQUATION") {
        InternalError("Expect EQUATION after &");
        return Fail2();
      }
      ++Pass2Cursor;
      isEquation_ = true;
    }
  } else {
    if (first == "COEFFICIENT") {
      Pass2Cursor = 2;
      CoeffStatement = true;
      // In a declaration or formula for a new coefficient an index must come from a written ALL. A
      // guessed one would change the coefficient's dimensions unseen.
      InferQuantifiersHere = false;
    } else if (first == "POSTSIM") {
      Pass2Cursor = 2;
      PostsimStatement = true;
    } else {
      ArithStatement = true;
      if (first == "FORMULA") {
        if (!NewCoeffDeclared) {
          UserError("FORMULA only allowed after COEFFICIENT statement");
          return Fail2();
        }
        Pass2Cursor = 2;
        ExpectNewCoeff = true;
        InferQuantifiersHere = false;
      } else if (NewCoeffDeclared) {
        ShowMsg(MsgKind::Information,
                "Declaration of coefficient \"" + NewCoeffName + "\" can no longer be used.\r\n" +
                    "Did you mean to put in a \"write ;\" statement to show its values?",
                true, 8047);
        NewCoeffDeclared = false;
      }
    }
  }
  // When done is set, a false result is not reported here, since the driver had already taken the
  // statement over.
  if (!StatementLoop(done) && !done) return Fail2();
  return true;
}

// The token loop of pass 2 and what follows it. done reports that the
// statement was handed on (inferred quantifiers).
bool TAnEngine::StatementLoop(bool& done) {
  // State 2 reads no token by itself; it takes leading quantifiers one after the other and then
  // picks the state for what follows. Each other state handles one token, and the loop ends when a
  // state declares the statement complete.
  std::int32_t state = PostsimStatement ? 61 : 2;
  bool complete = false;
  while (!complete) {
    if (state == 2) {
      bool found = false, hasCond = false;
      if (!ParseLeadingQuantifier(found, hasCond)) return false;
      // In an equation the name stands before the quantifiers, so an ALL in the first place means
      // that the name is lacking.
      if (isEquation_ && firstWord_ && found) return UserError("Expecting equation name");
      if (found) {
        if (hasCond && CoeffStatement)
          return UserError("Conditions not allowed in quantifiers defining a coefficient");
        // With a condition the expression states take over, and State22 comes back to state 2 at
        // the bracket that ends it.
        state = hasCond ? 21 : 2;
        continue;
      }
      if (FromQuillet) {
        if (firstWord_ && Pass2Cursor < NumShortTokens &&
            ShortTokens[static_cast<std::size_t>(Pass2Cursor)].Code == "o" &&
            ShortTokenText(Pass2Cursor) == "(") {
          ++Pass2Cursor;
          state = 41;
        } else if (isEquation_) {
          if (firstWord_) {
            state = 42;
          } else {
            state = 21;
            // The next token to be made is the first of the expression, so the quantifier tokens
            // stay outside the part to decompose. For the right side the start is set at the "="
            // instead.
            if (DecomposingEq && DecPart != 'r') DecStartPass2TokenNo = NumPass2Tokens + 1;
          }
        } else {
          state = 13;
        }
        firstWord_ = false;
      } else if (ArithStatement) {
        state = ExpectNewCoeff ? 13 : 21;
      } else {
        state = 13;
      }
      continue;
    }
    if (Pass2Cursor > NumShortTokens) break;
    TShortToken tok;
    const std::string text = CurrentShortToken(tok);
    ++Pass2Cursor;
    const bool isEnd = Pass2Cursor - 1 >= NumShortTokens;
    switch (state) {
      case 21:
        if (!State21(tok, text, state)) return false;
        break;
      case 22:
        // Inside a condition "=" is a comparison, so the equation's own sign is looked for only
        // outside one. It has to be caught before State22, which would treat it as an operator.
        if (FromQuillet && isEquation_ && !isEnd && tok.Code == "o" && text == "=" &&
            ConditionDepth < 1) {
          if (equalsSeen_) return UserError("Only one \"=\" allowed in an equation");
          equalsSeen_ = true;
          if (DecomposingEq) {
            if (DecPart == 'l') {
              DecEndPass2TokenNo = NumPass2Tokens;
            } else if (DecPart == 'r') {
              DecStartPass2TokenNo = NumPass2Tokens + 1;
            } else if (DecPart == 'w') {
              std::int32_t k = 0;
              // This minus stands for the "=", so that left and right side read as one expression.
              // It has no source position, and from here on State22 turns the outer signs round.
              if (!AppendOp("-", 0, 0, k)) return false;
              Pass2Tokens[static_cast<std::size_t>(k)].SumDepth = 0;
              Pass2Tokens[static_cast<std::size_t>(k)].BracketDepth = 0;
              wholeEqNegated_ = true;
            }
          }
          if (CurBracketDepth != 0) return InternalError("Expect CurBracketDepth = 0 at \"=\"");
          state = 21;
          break;
        }
        if (!State22(tok, text, state)) return false;
        if (state == 0) complete = true;
        break;
      case 26:
        if (tok.Code != "o" || isEnd || !IsOpenBracket(text))
          return UserError("Expect (, [ or { after function " +
                           FunctionStack[static_cast<std::size_t>(TopFunctionStack)].Name);
        {
          // Kept so that State22 can demand the matching closer. CurBracketDepth is not raised,
          // and the function branch of State22 does not lower it either.
          FunctionStack[static_cast<std::size_t>(TopFunctionStack)].Bracket = text;
          std::int32_t k = 0;
          if (!AppendOp(text, tok.Start, tok.End, k)) return false;
        }
        state = 21;
        break;
      case 51:
        if (!State51(tok, text, state)) return false;
        break;
      case 52:
        if (!State52(tok, text, state)) return false;
        break;
      case 13: {
        if (CoeffStatement) {
          std::int32_t cv = 0;
          if (FindCoeffOrVar(text, cv))
            return UserError("Coefficient/variable " + text + " already exists in the model");
          if (!ParseNewCoeffArgs(text, tok.Start, tok.End)) return false;
          NewCoeffFormulaCount = 0;
          complete = true;
          break;
        }
        if (ExpectNewCoeff) {
          if (!SameText(text, NewCoeffName))
            return UserError("Expecting new coefficient " + NewCoeffName + " on the LHS");
          if (!ParseLhsArgs()) return false;
          state = 14;
          break;
        }
        std::int32_t cv = 0;
        if (isEnd || !FindCoeffOrVar(text, cv)) return UserError("Unknown coefficient/variable " + text);
        if (!RasMatrixSeen && !ParseReference(cv, tok.Start, tok.End)) return false;
        // READ, WRITE, DISPLAY and UPDATE statements end with the reference unless update values
        // are shown, so what follows it is not parsed.
        if (CSInvolved && !ShowUpdValues && !DecomposingEq) {
          complete = true;
          break;
        }
        state = 14;
        break;
      }
      case 14:
        if (!ExpectNewCoeff && !FromQuillet)
          return InternalError("State 14 not allowed if ExpectNewCoeff is false");
        if (isEnd || tok.Code != "o" || text != "=") return UserError("Expect = after LHS");
        state = 21;
        if (StatementInfo.substr(0, 2) == "fm" && DecomposingEq)
          DecStartPass2TokenNo = NumPass2Tokens + 1;
        break;
      // The qualifier's contents are skipped unread up to the first closing bracket. An equation
      // then needs its name, while other statements go on with their quantifiers.
      case 41:
        if (!isEnd && tok.Code == "o" && text == ")") state = isEquation_ ? 42 : 2;
        break;
      case 42:
        if (isEnd || tok.Code != "n") return UserError("Expect equation name");
        state = 2;
        break;
      case 61:
        if (isEnd || tok.Code != "o" || text != "(")
          return UserError("Expecting \"(\" after keyword Postsim but found " + text);
        state = 62;
        break;
      case 62: {
        const std::string u = Upper(text);
        if (!isEnd && tok.Code == "n" && u == "BEGIN")
          PostsimBegin = true;
        else if (!isEnd && tok.Code == "n" && u == "END")
          PostsimEnd = true;
        else
          return UserError(
              "Expecting \"Begin\" or \"End\" as qualifier after keyword Postsim but found " + text);
        state = 63;
        break;
      }
      case 63:
        if (isEnd || tok.Code != "o" || text != ")")
          return UserError("Expecting \")\" to end qualifier of Postsim statement but found " + text);
        state = 64;
        break;
      case 64:
        if (!isEnd) return UserError("Expecting \";\" to end Postsim statement but found " + text);
        complete = true;
        break;
      default:
        return InternalError("Unexpected state " + I2S(state) + " in Parse2Expression");
    }
  }
  // Selection.
  if (FromQuillet && !(CSInvolved && !DecomposeSelection)) {
    SelStartPass2TokenNo = -1;
    SelEndPass2TokenNo = -1;
    for (std::int32_t t = 1; t <= NumPass2Tokens; ++t) {
      const TPass2Token& p = Pass2Tokens[static_cast<std::size_t>(t)];
      if (SelStartPass2TokenNo == -1 && p.EndPos >= SelStartPos) {
        // The selection ends before the first token it could touch, so it covers just a gap
        // between tokens.
        if (SelEndPos < p.StartPos) return UserError("Nothing which can be evaluated has been selected");
        SelStartPass2TokenNo = t;
      }
      if (p.StartPos != 0 && p.StartPos <= SelEndPos) SelEndPass2TokenNo = t;
    }
    if (SelStartPass2TokenNo < 0 || SelEndPass2TokenNo < 0)
      return InternalError("SelStart/EndPass2TokenNo problem");
  }
  if (NumExtraAlls > 0) {
    if (!InferQuantifiersHere) return InternalError("Expect InferQuantifiersHere to be true");
    done = true;
    TAnDriver fallback;
    TAnDriver& d = Driver != nullptr ? *Driver : fallback;
    if (!d.AddExtraAlls(*this)) {
      // Without a driver done is taken back, so that Parse2Expression reports the failure itself.
      if (Driver == nullptr) done = false;
      return false;
    }
  }
  return true;
}

}  // namespace kx
