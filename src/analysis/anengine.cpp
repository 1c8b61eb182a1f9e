/*
 * Holds the groundwork of the statement engine: default driver replies, the first parsing pass,
 * look-ups in the loaded model and the operator tables. SetParseText loads a text; each
 * Parse1Expression call then scans tokens from ParsePos into ShortTokens up to a semicolon,
 * leaving ParsePos ready for the next statement. Tokens are only positions in ParseText, so the
 * text must stay unchanged while they are in use. Parsing failures travel as a false return plus
 * ParseErrorText and ParseErrorKind, where u marks user errors and i internal ones.
 */
#include "analysis/anengine.h"

#include "analysis/anutil.h"
#include "foundations/msgsink.h"

#include <algorithm>
#include <cstring>

namespace kx {

using an::I2S;
using an::Lower;
using an::Upper;

// The driver's default handlers refuse the request as an internal error, so a host that does not
// override one gets an error text instead of a silent no-op.
bool TAnDriver::AddExtraAlls(TAnEngine& eng) {
  eng.ParseErrorText = "Inferred quantifiers are not supported here";
  eng.ParseErrorKind = "i";
  return false;
}
bool TAnDriver::EvaluateCoeffVar(TAnEngine& eng, const std::string&, bool) {
  eng.ParseErrorText = "Evaluating a coefficient or variable by name is not supported here";
  eng.ParseErrorKind = "i";
  return false;
}
bool TAnDriver::ProcessXSet(TAnEngine& eng) {
  eng.ParseErrorText = "XSET statements are not supported here";
  eng.ParseErrorKind = "i";
  return false;
}
bool TAnDriver::ProcessXSubset(TAnEngine& eng) {
  eng.ParseErrorText = "XSUBSET statements are not supported here";
  eng.ParseErrorKind = "i";
  return false;
}
bool TAnDriver::ProcessComplementarity(TAnEngine& eng) {
  eng.ParseErrorText = "COMPLEMENTARITY statements are not supported here";
  eng.ParseErrorKind = "i";
  return false;
}
void TAnDriver::FatalError(const std::string& text) { ShowMsg(MsgKind::Error, text); }

// ShortTokens is counted from 1, hence the extra slot that makes MaxShortTokenArr itself a valid
// index.
TAnEngine::TAnEngine()
    : NameValueHeader(static_cast<std::size_t>(MaxKalVar) + 1, -1),
      NamePostsimHeader(static_cast<std::size_t>(MaxKalVar) + 1, -1),
      ShortTokens(static_cast<std::size_t>(MaxShortTokenArr) + 1),
      Pass2Tokens(static_cast<std::size_t>(MaxPass2Tokens) + 1),
      OpStack(static_cast<std::size_t>(MaxOpStack) + 1),
      ValueStack(static_cast<std::size_t>(MaxValueStack) + 1),
      FunctionStack(static_cast<std::size_t>(MaxFunctionStack) + 1),
      IndexStack(static_cast<std::size_t>(MaxIndexStack) + 1),
      ArithCodes(static_cast<std::size_t>(MaxArithCodes) + 1),
      ArithInts(static_cast<std::size_t>(MaxArithInts) + 1),
      ArithReals(static_cast<std::size_t>(MaxArithReals) + 1),
      ArithAllSumStack(static_cast<std::size_t>(MaxArithAllSumStack) + 1),
      ArithRealStack(static_cast<std::size_t>(MaxArithStack) + 1),
      ArithBoolStack(static_cast<std::size_t>(MaxArithStack) + 1),
      ArithIndexValue(static_cast<std::size_t>(MaxArithLoops) + 1),
      ArithIndexLimit(static_cast<std::size_t>(MaxArithLoops) + 1),
      vecOk_(static_cast<std::size_t>(MaxArithCodes) + 1),
      vecVals_(static_cast<std::size_t>(MaxArithStack) * kVecLanes),
      vecBools_(static_cast<std::size_t>(MaxArithStack) * kVecLanes),
      vecMask_(static_cast<std::size_t>(kVecLanes)),
      vecZero_(static_cast<std::size_t>(2 * kVecLanes)),
      vecNonzero_(static_cast<std::size_t>(2 * kVecLanes)),
      ArithOps_(static_cast<std::size_t>(MaxArithCodes) + 1),
      opLink_(static_cast<std::size_t>(MaxArithCodes) + 1) {
  // Reserved up front so that a list does not reallocate until it passes MaxValueTokens entries.
  for (auto& v : ValueStack) v.List.reserve(static_cast<std::size_t>(MaxValueTokens));
}

// ParsePos counts from 1, so character p is ParseText[p - 1]. It must be reset with the text, or
// scanning would start in the middle of the new one.
void TAnEngine::SetParseText(const std::string& text) {
  ParseText = text;
  ParsePos = 1;
  StatementStartPos = 1;
}

void TAnEngine::SetParseLines(const std::vector<std::string>& lines) {
  std::string t;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each break counts as two characters in the positions that error texts report.
    if (i > 0) t += "\r\n";
    t += lines[i];
  }
  SetParseText(t);
}

void TAnEngine::ClearError() {
  ParseErrorText.clear();
  ParseErrorKind.clear();
}

// Returns false so that a failing method can record the error and leave in one statement.
bool TAnEngine::UserError(const std::string& text) {
  ParseErrorText = text;
  ParseErrorKind = "u";
  return false;
}

bool TAnEngine::InternalError(const std::string& text) {
  ParseErrorText = text;
  ParseErrorKind = "i";
  return false;
}

// Batch mode hands every failure to the host as a user error of the phase.
void TAnEngine::ReportError(const std::string& phase) {
  if (BatchMode) {
    const std::string text = "User Error during " + phase + " : " + ParseErrorText;
    if (Driver != nullptr)
      Driver->FatalError(text);
    else
      ShowMsg(MsgKind::Error, text);
    return;
  }
  if (ParseErrorKind == "u")
    ShowMsg(MsgKind::Information, "User Error during " + phase + " : " + ParseErrorText, true,
            AnalysisEngineHelpContext);
  else if (ParseErrorKind == "i")
    ShowMsg(MsgKind::Information, "Internal Error during " + phase + " : " + ParseErrorText, true,
            AnalysisEngineHelpContext);
}

// --- pass 1 ---------------------------------------------------------------------

namespace {

constexpr const char* kSingleOps = "(){}[]+-*/^=,<>:&;";
constexpr const char* kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kNameChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@";

// strchr also finds the string's own end mark, so a zero character has to be ruled out first; the
// scanner's look-ahead gives zero past the end of the text.
bool In(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool IsDigitC(char c) { return c >= '0' && c <= '9'; }

// Offset (0-based, within text) of the last "!" of the end marker that closes
// the strong comment whose start marker precedes text.
bool FindStrongCommentEnd(const std::string& text, bool& found, std::size_t& endOffset) {
  found = false;
  std::size_t from = 0;
  int depth = 1;
  for (;;) {
    const std::size_t e = text.find("!]]!", from);
    if (e == std::string::npos) return true;
    // A start marker ahead of the next end marker opens a nested comment, so one more end is
    // needed. For the text "a ![[! b !]]! c !]]!" the depth goes 1, 2, 1, and the second end is
    // the match, with endOffset 19.
    const std::size_t s = text.find("![[!", from);
    if (s != std::string::npos && s < e) {
      ++depth;
      from = s + 4;
      continue;
    }
    if (depth == 1) {
      found = true;
      endOffset = e + 3;
      return true;
    }
    --depth;
    from = e + 4;
  }
}

}  // namespace

// A substring test: for one character it asks whether that is a letter, but a longer text passes
// only if it runs in the table's order, as bc does and cb does not.
bool IsLetterText(const std::string& t) {
  return !t.empty() && std::strstr(kLetters, t.c_str()) != nullptr;
}
bool IsNameCharText(const std::string& t) {
  return !t.empty() && std::strstr(kNameChars, t.c_str()) != nullptr;
}
bool IsNameText(const std::string& t) {
  for (char c : t)
    if (!In(kNameChars, c)) return false;
  return true;
}
void TrimShortString(std::string& s) {
  for (;;) {
    if (s.empty()) return;
    // Where char is signed, the cast keeps bytes above 127 from counting as negative and being
    // trimmed as blanks.
    if (static_cast<unsigned char>(s.front()) <= 32)
      s.erase(0, 1);
    else if (static_cast<unsigned char>(s.back()) <= 32)
      s.pop_back();
    else
      return;
  }
}

// ParsePos moves on even at the end of the text, so after a successful call the character read is
// at ParsePos - 1. On false, c is left as it was.
bool TAnEngine::NextChar(char& c) {
  const bool ok = ParsePos >= 1 && ParsePos <= static_cast<std::int32_t>(ParseText.size());
  if (ok) c = ParseText[static_cast<std::size_t>(ParsePos - 1)];
  ++ParsePos;
  return ok;
}

// Skips blanks and comments and sets tok to the next token's first and last position, both counted
// from 1. False means either the end of the text or an error; the caller tells them apart by
// ParseErrorKind, which must therefore be empty beforehand.
bool TAnEngine::ScanShortToken(TShortToken& tok) {
  const std::int32_t len = static_cast<std::int32_t>(ParseText.size());
  auto at = [&](std::int32_t p) -> char {
    return p >= 1 && p <= len ? ParseText[static_cast<std::size_t>(p - 1)] : '\0';
  };
  char c = '\0';
  for (;;) {
    if (!NextChar(c)) return false;
    if (IsBlank(c)) continue;
    const std::int32_t pos = ParsePos - 1;
    if (c == '#') {
      // pos counts from 1 and find from 0, so the search starts just after the opening mark. In
      // "#ab# x" the closing mark is at offset 3 and ParsePos becomes 5, the character after it.
      const std::size_t e = ParseText.find('#', static_cast<std::size_t>(pos));
      if (e == std::string::npos)
        return UserError("No concluding # to match # in position " + I2S(pos));
      ParsePos = static_cast<std::int32_t>(e) + 2;
      continue;
    }
    if (c == '!') {
      // Tested ahead of the plain comment, which starts with the same character.
      const std::string four = ParseText.substr(static_cast<std::size_t>(pos - 1), 4);
      if (four == "![[!") {
        bool found = false;
        std::size_t off = 0;
        const std::size_t base = static_cast<std::size_t>(pos - 1) + 4;
        FindStrongCommentEnd(ParseText.substr(base), found, off);
        if (!found)
          return UserError(
              "No matching end of a strong comment marker \"!]]!\" to match start of strong "
              "comment \"![[!\" in position " + I2S(pos));
        ParsePos = static_cast<std::int32_t>(base + off) + 2;
        continue;
      }
      if (four == "!]]!")
        return UserError(
            "No previous start of a strong comment to match end of strong comment \"!]]!\" in "
            "position " + I2S(pos));
      const std::size_t e = ParseText.find('!', static_cast<std::size_t>(pos));
      if (e == std::string::npos)
        return UserError("No concluding ! to match ! in position " + I2S(pos));
      // The ! that would close this comment belongs to an end marker, so it counts as an error and
      // not as a close.
      if (ParseText.compare(e + 1, 3, "]]!") == 0)
        return UserError(
            "No previous start of a strong comment to match end of strong comment \"!]]!\" in "
            "position " + I2S(static_cast<std::int64_t>(e) + 1));
      ParsePos = static_cast<std::int32_t>(e) + 2;
      continue;
    }
    tok.Start = pos;
    tok.End = pos;
    if (In(kSingleOps, c)) {
      tok.Code = c == ';' ? ";" : "o";
      const char n = at(pos + 1);
      // The two characters must touch: < = with a blank between gives two tokens.
      if ((c == '<' || c == '>') && n == '=') {
        tok.End = pos + 1;
        ++ParsePos;
      } else if (c == '<' && n == '>') {
        tok.End = pos + 1;
        ++ParsePos;
      }
      return true;
    }
    if (c == '$') {
      if (Upper(ParseText.substr(static_cast<std::size_t>(pos), 3)) != "POS")
        return UserError("Expect $POS");
      tok.Code = "$";
      tok.End = pos + 3;
      ParsePos = pos + 4;
      return true;
    }
    if (c == '"') {
      // The closing quote must come within 80 characters, so the text holds at most 79. The token
      // leaves out the quotes; an empty pair gives End one below Start, which ShortTokenText turns
      // into an empty string.
      for (std::int32_t i = 1; i <= 80; ++i) {
        if (pos + i > len) break;
        if (at(pos + i) == '"') {
          tok.Code = "q";
          tok.Start = pos + 1;
          tok.End = pos + i - 1;
          ParsePos = pos + i + 1;
          return true;
        }
      }
      return UserError("Expect matching \"");
    }
    if (In(kLetters, c) || IsDigitC(c) || c == '.') {
      // A number is digits and dots only: 12 gets code d, 1.5 gets r, 1.2.3 is refused, and 1.5e3
      // splits into 1.5 and the name e3.
      const bool number = !In(kLetters, c);
      std::int32_t dots = c == '.' ? 1 : 0;
      std::int32_t p = pos + 1;
      while (p <= len) {
        const char d = at(p);
        if (number ? (IsDigitC(d) || d == '.') : In(kNameChars, d)) {
          if (d == '.') ++dots;
          ++p;
        } else {
          break;
        }
      }
      tok.End = p - 1;
      ParsePos = p;
      if (number) {
        if (dots > 1) return UserError("Real number contains more than one .");
        tok.Code = dots == 1 ? "r" : "d";
      } else {
        tok.Code = "n";
        if (tok.End - tok.Start == 1) {
          // Two-letter relation words become operators in upper or lower case, so they do not come
          // out as names.
          const std::string w = Upper(ParseText.substr(static_cast<std::size_t>(pos - 1), 2));
          if (w == "LE" || w == "GE" || w == "LT" || w == "GT" || w == "EQ" || w == "NE")
            tok.Code = "o";
        }
      }
      return true;
    }
    return UserError(std::string("Unexpected character: ") + c);
  }
}

std::string TAnEngine::ShortTokenText(std::int32_t k) const {
  // Parse1Expression can count one past the array, hence the smaller bound.
  if (k < 1 || k > std::min(NumShortTokens, MaxShortTokenArr)) return "";
  const TShortToken& t = ShortTokens[static_cast<std::size_t>(k)];
  if (t.Start < 1 || t.End < t.Start) return "";
  // True of the semicolon that Parse1Expression adds after the end of the text, so that one reads
  // as empty.
  if (t.Start > static_cast<std::int32_t>(ParseText.size())) return "";
  return ParseText.substr(static_cast<std::size_t>(t.Start - 1),
                          static_cast<std::size_t>(t.End - t.Start + 1));
}

// Returns true once the tokens end with a semicolon. False comes in two forms: after an error,
// which has been handed to ReportError, and at the end of the text, where ParseErrorKind is empty
// and nothing is shown.
bool TAnEngine::Parse1Expression() {
  NumShortTokens = 0;
  ClearError();
  bool failed = false;
  bool overflow = false;
  for (;;) {
    TShortToken tok;
    if (ScanShortToken(tok)) {
      if (!ParseErrorKind.empty()) {
        failed = true;
        break;
      }
      ++NumShortTokens;
      // Only the first token of a statement is noted, and not while either flag is set, so
      // FirstTokenPos then keeps its earlier value.
      if (NumShortTokens == 1 && !NewCoeffDeclared && !LastWasSetStatement)
        FirstTokenPos = tok.Start;
      if (NumShortTokens > MaxShortTokenArr) {
        if (!overflow) InternalError("MaxShortTokenArr too small");
        overflow = true;
        continue;
      }
      if (NumShortTokens > 1 &&
          tok.Start <= ShortTokens[static_cast<std::size_t>(NumShortTokens - 1)].End) {
        InternalError("Start of this token not larger than end of last one");
        failed = true;
        break;
      }
      ShortTokens[static_cast<std::size_t>(NumShortTokens)] = tok;
      if (tok.Code == ";") return true;
      continue;
    }
    if (!ParseErrorKind.empty()) {
      failed = true;
      break;
    }
    if (overflow) {
      failed = true;
      break;
    }
    if (NumShortTokens == 0) return false;
    // Text left without a semicolon gets one, placed just past its end: a+b yields a, +, b and a ;
    // at position 4.
    ++NumShortTokens;
    if (NumShortTokens > MaxShortTokenArr) {
      InternalError("MaxShortTokenArr is too small");
      failed = true;
      break;
    }
    TShortToken end;
    end.Code = ";";
    end.Start = static_cast<std::int32_t>(ParseText.size()) + 1;
    end.End = end.Start;
    ShortTokens[static_cast<std::size_t>(NumShortTokens)] = end;
    return true;
  }
  (void)failed;
  ReportError("Parse1");
  return false;
}

// --- look-ups ---------------------------------------------------------------------

const TSetRec* TAnEngine::SetAt(std::int32_t s) const {
  // Null covers no model, a number out of range and an empty entry, so callers need to test only
  // the result.
  if (SlInfo == nullptr || s < 1 || s > SlInfo->NKalSet ||
      static_cast<std::size_t>(s) >= SlInfo->SetData.size())
    return nullptr;
  return SlInfo->SetData[static_cast<std::size_t>(s)].get();
}
std::string TAnEngine::SetName(std::int32_t s) const {
  // A negative number stands for the same set as its positive value here; FindElement makes no
  // such allowance and finds nothing.
  const TSetRec* r = SetAt(s < 0 ? -s : s);
  return r != nullptr ? r->Name : std::string();
}
std::int32_t TAnEngine::SetSize(std::int32_t s) const {
  const TSetRec* r = SetAt(s < 0 ? -s : s);
  return r != nullptr ? r->NumElements : 0;
}

bool TAnEngine::FindElement(const std::string& name, std::int32_t setNo,
                            std::int32_t& number) const {
  number = 0;
  const TSetRec* s = SetAt(setNo);
  if (s == nullptr || !s->ElmsKnown) return false;
  const std::string l = Lower(name);
  for (std::int32_t i = 1; i <= s->NumElements && static_cast<std::int64_t>(i) <= s->SetElms.High();
       ++i)
    if (Lower(s->SetElms[static_cast<std::size_t>(i)]) == l) {
      number = i;
      return true;
    }
  return false;
}

// Matches without case and gives 0 when nothing is found. The searches for a free set name take
// false to mean that the name can be used.
bool TAnEngine::FindSet(const std::string& name, std::int32_t& number) const {
  number = 0;
  if (SlInfo == nullptr) return false;
  const std::string l = Lower(name);
  for (std::int32_t i = 1; i <= SlInfo->NKalSet; ++i) {
    const TSetRec* s = SetAt(i);
    if (s != nullptr && Lower(s->Name) == l) {
      number = i;
      return true;
    }
  }
  return false;
}

bool TAnEngine::FindCoeffOrVar(const std::string& name, std::int32_t& number) const {
  number = 0;
  if (SlInfo == nullptr) return false;
  const std::string l = Lower(name);
  const std::int32_t n = std::min(SlInfo->NKalVar, SlInfo->NSVarData);
  for (std::int32_t i = 1; i <= n; ++i)
    if (Lower(SlInfo->SVarData[static_cast<std::size_t>(i)].Name) == l) {
      number = i;
      return true;
    }
  return false;
}

bool TAnEngine::IsCoefficient(std::int32_t e) const {
  return SlInfo != nullptr && e >= 1 && e <= SlInfo->NSVarData &&
         SlInfo->SVarData[static_cast<std::size_t>(e)].VCStat == 'C';
}
bool TAnEngine::IsVariable(std::int32_t e) const {
  return SlInfo != nullptr && e >= 1 && e <= SlInfo->NSVarData &&
         SlInfo->SVarData[static_cast<std::size_t>(e)].VCStat != 'C';
}
bool TAnEngine::IsMapping(std::int32_t e) const {
  return IsCoefficient(e) && SlInfo->SVarData[static_cast<std::size_t>(e)].VCType == 'm';
}

// Anything that is not a variable passes, a number out of range included; only a variable with
// status s is refused.
bool TAnEngine::CheckNotSubstitutedOut(std::int32_t e) {
  if (!IsVariable(e)) return true;
  const TSlVarRec& v = SlInfo->SVarData[static_cast<std::size_t>(e)];
  if (v.ExoStat != 's') return true;
  return UserError("Sorry, the variable " + an::Cut(v.Name, 35) +
                   " has been substituted out so its values are not available here");
}

// Tries the base alone before adding numbers, unlike FreeDecSetName: UpdVal, then UpdVal1 up to
// UpdVal1000.
bool TAnEngine::FirstFreeSetName(const std::string& base, std::string& name) const {
  std::int32_t n = 0;
  for (int k = 0; k <= 1000; ++k) {
    const std::string c = k == 0 ? base : base + I2S(k);
    if (!FindSet(c, n)) {
      name = c;
      return true;
    }
  }
  name.clear();
  return false;
}

// --- operators ------------------------------------------------------------------------

std::int32_t TAnEngine::OPPREC(const std::string& op, std::string* err) {
  // A lower number binds more tightly: * at 40 ranks ahead of + at 70, so a + b * c multiplies
  // first, and relations at 92 come before NOT, AND and OR. An unknown operator gives 0, which no
  // known one has, with the text in err if that is given.
  const std::string u = Upper(op);
  if (u == "^") return 5;
  if (u == "N") return 10;
  if (u == "P") return 20;
  if (u == "*" || u == "/") return 40;
  if (u == "-") return 60;
  if (u == "+") return 70;
  if (u == "ESUM" || u == "ECE" || u == "EMAXS" || u == "EMINS") return 80;
  if (u == "EPROD") return 82;
  if (u == "PROD") return 88;
  if (u == "SUM" || u == "BCE" || u == "IF" || u == "FUN" || u == "MAXS" || u == "MINS") return 90;
  if (IsRelationalOperator(u)) return 92;
  if (u == "NOT") return 94;
  if (u == "AND") return 96;
  if (u == "OR") return 98;
  if (u == ")" || u == "}" || u == "]") return 100;
  if (u == "(" || u == "{" || u == "[") return 102;
  if (u == "ECOND") return 105;
  if (u == "BCOND" || u == ",") return 106;
  if (u == "EFARG" || u == "EFN") return 111;
  if (u == "BFARG") return 112;
  if (u == "EALL") return 120;
  if (u == "ALL" || u == "CHOOSE") return 130;
  if (u == "END") return 140;
  if (u == "BEGIN") return 150;
  if (err != nullptr) *err = "Unexpected operator in OPPREC : " + op;
  return 0;
}

bool TAnEngine::IsRelationalOperator(const std::string& op) {
  const std::string u = Upper(op);
  return u == "LE" || u == "GE" || u == "LT" || u == "GT" || u == "EQ" || u == "NE" ||
         u == "<=" || u == ">=" || u == "<" || u == ">" || u == "=" || u == "<>";
}
bool TAnEngine::IsBinaryOperator(const std::string& op) {
  const std::string u = Upper(op);
  return u == "*" || u == "+" || u == "-" || u == "/" || u == "^" || u == "AND" || u == "OR" ||
         IsRelationalOperator(u);
}
bool TAnEngine::IsUnaryOperator(const std::string& op) {
  // Exact case, so a lower-case not fails here though IsLogicalOperator accepts it.
  return op == "N" || op == "P" || op == "NOT";
}
bool TAnEngine::IsArithmeticOperator(const std::string& op) {
  return op == "*" || op == "+" || op == "-" || op == "/" || op == "^" || op == "N" || op == "P";
}
bool TAnEngine::IsLogicalOperator(const std::string& op) {
  const std::string u = Upper(op);
  return IsRelationalOperator(u) || u == "NOT" || u == "AND" || u == "OR";
}
bool TAnEngine::IsSumQuantifier(const std::string& op) {
  const std::string u = Upper(op);
  return u == "SUM" || u == "PROD" || u == "MAXS" || u == "MINS";
}
// The end marks of the four quantifiers above: the same words with an E in front.
bool TAnEngine::IsSumEnd(const std::string& op) {
  const std::string u = Upper(op);
  return u == "ESUM" || u == "EPROD" || u == "EMAXS" || u == "EMINS";
}
std::string TAnEngine::RelationToWord(const std::string& op) {
  if (op == "=") return "EQ";
  if (op == "<>") return "NE";
  if (op == "<") return "LT";
  if (op == "<=") return "LE";
  if (op == ">") return "GT";
  if (op == ">=") return "GE";
  return op;
}

// 0 means the name is no function. MAX and MIN give -2, so the result cannot serve as a count
// without a look at its sign. The length limits match the shortest and longest names listed, such
// as ABS with 3 and CUMLOGNORMAL with 12, and need widening for a longer one.
std::int32_t TAnEngine::FunctionArity(const std::string& name) {
  if (name.size() < 3 || name.size() > 12) return 0;
  static const char* const one[] = {"ABS",   "SQRT",         "EXP",   "LOGE",   "LOG10",
                                    "ID01",  "NORMAL",       "CUMNORMAL", "LOGNORMAL",
                                    "CUMLOGNORMAL", "ZKERF", "ZKERFC", "ROUND", "TRUNC0",
                                    "TRUNCB"};
  const std::string u = Upper(name);
  for (const char* f : one)
    if (u == f) return 1;
  if (u == "ID0V" || u == "RANDOM") return 2;
  if (u == "MAX" || u == "MIN") return -2;
  if (u == "RAS_MATRIX") return 7;
  return 0;
}

}  // namespace kx
