/*
 * Reads and writes header arrays as text, where each array is a description ended by a semicolon
 * and followed by its value lines. ReadKalTextFile repeats one cycle: FindHowMuchData gathers the
 * description, GetParms splits it, ClassifyParms turns it into an empty record, and the reader for
 * the record's type fills it from the lines that follow. One TextFile and one line counter pass
 * through all these steps, so each must stop exactly where the next begins. Writing produces the
 * same layout, and the save functions put an open and a close or abandon around it. On failure the
 * layers append their names in brackets to err.
 */
#include "hardata/rdkaltxt.h"

#include "foundations/txtfile.h"
#include "platform/textutil.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

std::string RdkaltxtS(std::int64_t v) { return std::to_string(v); }

constexpr std::array<const char*, 10> kKeywords = {
    "STRINGS", "LENGTH",    "HEADER",      "LONGNAME",   "REAL",
    "INTEGER", "ROW_ORDER", "COL_ORDER",   "SPREADSHEET", "COEFFICIENT"};
// The values are positions in kKeywords, because KeywordOf returns the array index; both lists
// must change together, and so must the size of the counters in ParseHowMuchItems.
enum Kw { kStrings, kLength, kHeader, kLongName, kReal, kInteger, kRowOrder, kColOrder,
          kSpreadsheet, kCoefficient };

int KeywordOf(const std::string& item) {
  const std::string u = UpperAscii(item);
  for (std::size_t i = 0; i < kKeywords.size(); ++i)
    if (u == kKeywords[i]) return static_cast<int>(i);
  return -1;
}

// Judges the form alone: an optional sign and at least one digit. The size of the number is
// checked in ParseHowMuchItems.
bool IntegerLike(const std::string& s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Turns the marks that FindHowMuchData puts in place of quoted blanks back into blanks.
std::string Unmark(std::string s) {
  std::replace(s.begin(), s.end(), KalQuotedBlank, ' ');
  return s;
}

// A double quote inside a name would end the quoted text early when the heading is read again, so
// it is written as an apostrophe.
std::string NoQuotes(std::string s) {
  std::replace(s.begin(), s.end(), '"', '\'');
  return s;
}

// One counter serves the whole program and is not set back between files, so a second file goes on
// with the next number.
std::int32_t g_autoCounter = 1;

// The letters start at position 10, so kB36[10 + x] is a letter for x from 0 to 25.
constexpr char kB36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

// ============================================================================
// Automatic names
// ============================================================================

std::string KalAutoName(std::int32_t c) {
  if (c < 1) c = 1;
  if (c <= 999) {
    char b[8];
    std::snprintf(b, sizeof b, "N%03d", static_cast<int>(c));
    return b;
  }
  // Past N999: "N" with a letter second (never a number name), then other
  // first letters (never "X", whose names are reserved).
  std::int64_t j = static_cast<std::int64_t>(c) - 1000;
  // 26 * 36 * 36 = 33696 names fit here, from NA00 for c = 1000 to NZZZ for c = 34695.
  if (j < 26 * 36 * 36) {
    std::string n = "N";
    // The remaining digits are base 36 with 1296 = 36 * 36. For c = 1037, j is 37 and the digits
    // are 0, 1 and 1, which gives NA11.
    n += kB36[10 + j / 1296];
    n += kB36[(j / 36) % 36];
    n += kB36[j % 36];
    return n;
  }
  j -= 26 * 36 * 36;
  // The 24 letters leave out N, used above, and X. Each stands for 36 * 36 * 36 = 46656 names, so
  // c = 34696 gives O000. After 24 blocks the remainder starts over at O, and names repeat.
  static constexpr char kFirst[] = "OPQRSTUVWYZABCDEFGHIJKLM";
  const std::int64_t block = (j / 46656) % 24;
  const std::int64_t r = j % 46656;
  std::string n(1, kFirst[block]);
  n += kB36[r / 1296];
  n += kB36[(r / 36) % 36];
  n += kB36[r % 36];
  return n;
}

// Gives the present number's name and then advances, so names skipped by a caller are used up too.
std::string NextKalAutoName() { return KalAutoName(g_autoCounter++); }
std::int32_t PeekKalAutoCounter() { return g_autoCounter; }

// ============================================================================
// The how-much-data text
// ============================================================================

bool FindHowMuchData(TextFile& f, std::int32_t& lineNo, std::string& text, std::string& err,
                     bool* found) {
  // A file that ends before any further text gives true with an empty text and found false; that
  // is how ReadKalTextFile recognizes the regular end.
  text.clear();
  if (found != nullptr) *found = false;
  std::string line;
  for (;;) {
    if (!f.ReadLine(line)) {
      if (f.Failed()) {
        err = "Cannot read file " + f.name() + "[FindHowMuchData]";
        return false;
      }
      // The end of the file may come in the middle of a description; the semicolon test after the
      // loop catches that.
      break;
    }
    ++lineNo;
    if (line.size() > KalMaxLineLen) line.resize(KalMaxLineLen);
    std::string clean;
    clean.reserve(line.size());
    // The quote state starts afresh with each line, so a quoted text cannot run on to the next
    // one.
    bool inQuote = false;
    int quotes = 0;
    for (char c : line) {
      // Tabs and other control characters count as blanks, inside quotes as well.
      if (static_cast<unsigned char>(c) < 32) c = ' ';
      if (c == '"') {
        inQuote = !inQuote;
        ++quotes;
        clean += c;
      } else if (inQuote) {
        // The mark keeps a quoted blank from being squeezed below and from splitting the text in
        // GetParms; Unmark undoes it.
        clean += (c == ' ') ? KalQuotedBlank : c;
      } else if (c == '!') {
        // An exclamation mark outside quotes starts a comment, and the rest of the line is
        // dropped.
        break;
      } else {
        clean += (c == ',') ? ' ' : c;
      }
    }
    // Each quote character toggles the state, so an odd count means that one was left open.
    if (quotes % 2 != 0) {
      err = "Unclosed quotes[FindHowMuchData]";
      return false;
    }
    std::string packed;
    for (char c : clean) {
      // Drops leading blanks and squeezes runs to one: "3,,4  Real ! note" ends up as "3 4 Real".
      if (c == ' ' && (packed.empty() || packed.back() == ' ')) continue;
      packed += c;
    }
    while (!packed.empty() && packed.back() == ' ') packed.pop_back();
    if (packed.empty()) continue;
    if (!text.empty()) text += ' ';
    text += packed;
    // The semicolon ends the description only as the last character of a line, once comment and
    // trailing blanks are gone. One in the middle of a line stays part of the text.
    if (text.back() == ';') break;
    // Stops collecting when no semicolon turns up; the overlong text then fails the test below.
    if (text.size() > KalMaxHowMuchLen) break;
  }
  if (text.empty()) return true;
  if (text.back() != ';') {
    err = "Can't find semicolon to end How Much Data line[FindHowMuchData]";
    return false;
  }
  if (found != nullptr) *found = true;
  // A description of a semicolon alone becomes empty here, and GetParms refuses it for having too
  // few items.
  text.pop_back();
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return true;
}

// Splits at blanks. A quoted text stays one item, since its blanks were replaced by marks
// beforehand.
bool GetParms(const std::string& text, std::vector<std::string>& items, std::string& err) {
  items.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (static_cast<std::int32_t>(items.size()) >= KalMaxParms) {
      items.clear();
      err = "Too many items: MaxParm=" + RdkaltxtS(KalMaxParms) + " [GetParms]";
      return false;
    }
    items.push_back(text.substr(i, j - i));
    i = j;
  }
  if (items.empty()) {
    err = "Too few items [GetParms]";
    return false;
  }
  return true;
}

// Works in passes: drop the coefficient part, give each item a kind, check which keywords may
// stand together, then fetch what follows each keyword. hm is reset at the start and filled on the
// way, so after a failure it may be partly set.
bool ParseHowMuchItems(const std::vector<std::string>& itemsIn, TKalHowMuch& hm,
                       std::string& err) {
  hm = TKalHowMuch{};
  // Drop the coefficient part: it names the array for the model only.
  std::vector<std::string> items;
  int coefficients = 0;
  for (std::size_t i = 0; i < itemsIn.size(); ++i) {
    if (KeywordOf(itemsIn[i]) == kCoefficient) {
      if (++coefficients > 1) {
        err = "found two occurrences of \"Coefficient\"";
        return false;
      }
      // Everything up to the next integer or keyword belongs to the coefficient: in "Coefficient
      // XY Header" the XY goes and Header stays.
      while (i + 1 < itemsIn.size() && !IntegerLike(itemsIn[i + 1]) &&
             KeywordOf(itemsIn[i + 1]) < 0)
        ++i;
      continue;
    }
    items.push_back(itemsIn[i]);
  }

  enum class K { Keyword, Integer, Text };
  struct Item {
    K kind = K::Text;
    int kw = -1;
    std::int32_t value = 0;
    std::string text;
  };
  std::vector<Item> it;
  for (const std::string& s : items) {
    Item x;
    x.kind = K::Text;
    // Quotes are still part of the item, so a quoted "REAL" is a text and not a keyword.
    const int kw = KeywordOf(s);
    if (kw >= 0) {
      x.kind = K::Keyword;
      x.kw = kw;
    } else if (IntegerLike(s)) {
      // Leading zeros go so that the digit count measures the value: "+007" becomes "7", while
      // "000" keeps its last zero.
      std::size_t a = (s[0] == '-' || s[0] == '+') ? 1 : 0;
      while (a + 1 < s.size() && s[a] == '0') ++a;
      const std::string digits = s.substr(a);
      const bool zero = digits == "0";
      // "-0" passes as zero; other negative numbers are refused.
      if (s[0] == '-' && !zero) {
        err = "found \"" + s + "\" where integers should be >= 0 ";
        return false;
      }
      // The length test comes first, so stoll gets at most nine digits and cannot overflow.
      if (digits.size() > 9 || std::stoll(digits) >= KalIntLimit) {
        err = "found \"" + s + "\" where integers should be <" + RdkaltxtS(KalIntLimit) + " ";
        return false;
      }
      x.kind = K::Integer;
      x.value = static_cast<std::int32_t>(std::stoll(digits));
    } else if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
      // Without the size test a lone quote character would count as both opening and closing
      // quote.
      x.kind = K::Text;
      x.text = Unmark(s.substr(1, s.size() - 2));
    } else if (s.front() == '"' || s.back() == '"') {
      err = "Bad quotation marks <" + Unmark(s) + ">";
      return false;
    } else {
      err = "Unrecognized item <" + Unmark(s) + ">";
      return false;
    }
    it.push_back(std::move(x));
  }

  // Counts by keyword position. After this loop no count exceeds 1, so the sums below count
  // different keywords.
  std::array<int, 10> seen{};
  for (const Item& x : it) {
    if (x.kind != K::Keyword) continue;
    if (++seen[static_cast<std::size_t>(x.kw)] > 1) {
      err = std::string("\"") + kKeywords[static_cast<std::size_t>(x.kw)] + "\" appears twice";
      return false;
    }
  }
  // Strings and Length are one kind because they belong together. "3 Strings Length 12 Real"
  // counts two kinds and is refused.
  const int kinds = (seen[kStrings] || seen[kLength] ? 1 : 0) + seen[kReal] + seen[kInteger];
  const int orders = seen[kRowOrder] + seen[kColOrder] + seen[kSpreadsheet];
  if (kinds > 1 || orders > 1) {
    err = "Incompatible Items";
    return false;
  }
  if (seen[kStrings] != seen[kLength]) {
    err = "\"Strings\" and \"Length\" must go together";
    return false;
  }
  if (!it.empty() && it.back().kind == K::Keyword &&
      (it.back().kw == kLength || it.back().kw == kHeader || it.back().kw == kLongName)) {
    err = "Last item requires more";
    return false;
  }
  for (std::size_t i = 0; i < it.size(); ++i) {
    // The item right behind Header must be a quoted text of one to four bytes; it is stored in
    // upper case.
    if (it[i].kind != K::Keyword || it[i].kw != kHeader) continue;
    if (i + 1 >= it.size() || it[i + 1].kind != K::Text) {
      err = "Missing Header";
      return false;
    }
    if (it[i + 1].text.size() > 4) {
      err = "Header too long";
      return false;
    }
    if (it[i + 1].text.empty()) {
      err = "Header is null";
      return false;
    }
    hm.HeaderGiven = true;
    hm.Header = UpperAscii(it[i + 1].text);
  }
  for (std::size_t i = 0; i < it.size(); ++i) {
    if (it[i].kind != K::Keyword || it[i].kw != kLongName) continue;
    if (i + 1 >= it.size() || it[i + 1].kind != K::Text) {
      err = "Missing LongName";
      return false;
    }
    hm.LongNameGiven = true;
    hm.LongName = it[i + 1].text;
  }
  // The integers before the first other item are the sizes. An item list that is empty by now also
  // ends with lead at 0 and is refused below.
  std::size_t lead = 0;
  while (lead < it.size() && it[lead].kind == K::Integer) ++lead;
  if (lead > 7) {
    err = "Too many leading integers";
    return false;
  }
  if (lead == 0) {
    err = "First item should be integer";
    return false;
  }
  // An integer array has one or two sizes and a string array just its count; reals may use all
  // seven.
  if ((seen[kInteger] && lead > 2) || (seen[kStrings] && lead > 1)) {
    err = "Too many leading integers";
    return false;
  }
  for (std::size_t i = lead; i < it.size(); ++i) {
    if (it[i].kind != K::Integer) continue;
    // lead is at least 1 here, so it[i - 1] exists. Behind the sizes, an integer is allowed only
    // directly after Length.
    if (!(it[i - 1].kind == K::Keyword && it[i - 1].kw == kLength)) {
      err = "Superflous integer";
      return false;
    }
  }
  for (std::size_t i = 0; i < it.size(); ++i) {
    if (it[i].kind != K::Keyword || it[i].kw != kLength) continue;
    if (i + 1 >= it.size() || it[i + 1].kind != K::Integer) {
      err = "Missing String Length";
      return false;
    }
    hm.StringLength = it[i + 1].value;
  }
  for (std::size_t i = 0; i < lead; ++i) hm.Sizes.push_back(it[i].value);
  // Without a kind keyword the array is real, so "2 3" alone describes a 2 by 3 real array.
  hm.Kind = seen[kStrings] ? TKalKind::Strings
            : seen[kInteger] ? TKalKind::Integer
                             : TKalKind::Real;
  hm.Order = seen[kColOrder] ? TKalOrder::Col
             : seen[kRowOrder] ? TKalOrder::Row
             : seen[kSpreadsheet] ? TKalOrder::Spreadsheet
                                  : TKalOrder::None;
  return true;
}

// h must come in empty. The record is built in r and moved into h as the last step, so a failure
// leaves h empty and order unchanged.
bool ClassifyParms(const std::vector<std::string>& items, THarData* file, PHeadRec& h,
                   TKalOrder& order, std::string& err) {
  if (CheckIsNil(h.get(), err)) {
    err += "[ClassifyParms]";
    return false;
  }
  TKalHowMuch hm;
  if (!ParseHowMuchItems(items, hm, err)) {
    err += "[ClassifyParms]";
    return false;
  }
  PHeadRec r = NewHeadRec();
  std::string name = hm.Header;
  std::string why;
  // A missing or refused header name is no error: the reason in why is dropped and a generated
  // name takes its place.
  if (!hm.HeaderGiven || !CheckHeaderName(name, why)) {
    // A generated name never repeats one the file already holds.
    do {
      name = NextKalAutoName();
    } while (file != nullptr && FindHeaderNo(file, name) != 0);
    MakeHeaderName4(name, name);
  }
  r->Name = name;
  std::string ln = Trim(hm.LongName);
  ln = CutUtf8(ln, MaxLongNameLen);
  r->LongName = ln;
  r->Storage = "FULL";
  // Dimensions not named in the text stay 1, so they do not change the number of elements.
  r->Dims = TInt7::Filled(1);
  switch (hm.Kind) {
    case TKalKind::Strings:
      r->Type = "1C";
      // Sizes[0] exists, because ParseHowMuchItems refuses a description without a leading
      // integer.
      r->NStrings = hm.Sizes[0];
      r->StringLength = hm.StringLength;
      break;
    case TKalKind::Integer:
      r->Type = "2I";
      r->NRows = hm.Sizes[0];
      // A single size means that many rows in one column.
      r->NCols = hm.Sizes.size() > 1 ? hm.Sizes[1] : 1;
      break;
    case TKalKind::Real:
      r->Type = "RL";
      r->NDim = static_cast<std::int32_t>(hm.Sizes.size());
      // Sizes are stored from the far end: "2 3 4" gives Dims[7] = 2, Dims[6] = 3 and Dims[5] = 4.
      // The reader and the writer fetch size k from Dims[8 - k].
      for (std::size_t k = 0; k < hm.Sizes.size(); ++k)
        r->Dims[7 - static_cast<int>(k)] = hm.Sizes[k];
      break;
  }
  r->OrigType = r->Type;
  order = hm.Order;
  h = std::move(r);
  return true;
}

// ============================================================================
// Value lines
// ============================================================================

bool ParseKalNumber(std::string_view t, double& value) {
  if (t.empty()) return false;
  std::size_t i = 0;
  const bool neg = t[0] == '-';
  if (t[0] == '+' || t[0] == '-') i = 1;
  // Requires a digit or point behind the sign, which refuses a second sign and the words "inf" and
  // "nan" that from_chars would accept.
  if (i >= t.size() || !((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) return false;
  std::string body(t.substr(i));
  // A trailing point reads as if a zero followed; a bare point is no number.
  if (body == ".") return false;
  double v = 0;
  // from_chars ignores the locale and takes no leading plus, which is why the sign was removed
  // before.
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v,
                                 std::chars_format::general);
  // The number must use up the whole text, so "12abc" and "1e" are refused.
  if (p != body.data() + body.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is refused by the range check. The
    // decimal magnitude of the text tells the two apart.
    const std::size_t e = body.find_first_of("eE");
    const std::string mant = body.substr(0, e);
    long long ex = 0;
    // from_chars takes no plus sign for integers either, so a plus in the exponent is stepped
    // over.
    if (e != std::string::npos) std::from_chars(body.data() + e + 1 + (body[e + 1] == '+'), body.data() + body.size(), ex);
    const std::size_t dp = std::min(mant.find('.'), mant.size());
    const std::size_t fz = mant.find_first_of("123456789");
    long long mag = 0;
    if (fz != std::string::npos)
      mag = fz < dp ? static_cast<long long>(dp - fz) : -static_cast<long long>(fz - dp);
    // For "1e-400" mag is 1 and the sum is -399, giving zero. For "0.001e400" mag is -3 and the
    // sum 397, giving infinity.
    v = (fz != std::string::npos && mag + ex > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  value = neg ? -v : v;
  return true;
}

namespace {

// Compares in double, before any conversion, so the later cast to float stays within range.
bool InSingleRange(double v) {
  return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

// Splits one line into buf and sets count to the number of values on it. The line is changed in
// place, and buf may be larger than count, so entries from count on have no meaning.
bool GetSinglesfromPChar(std::string& line, std::vector<float>& buf, std::int32_t& count,
                         std::string& err) {
  count = 0;
  if (buf.size() < static_cast<std::size_t>(KalMaxValuesPerLine))
    buf.resize(static_cast<std::size_t>(KalMaxValuesPerLine));
  // Commas become plain blanks, so two in a row do not stand for a missing value.
  for (char& c : line)
    if (c == ',' || static_cast<unsigned char>(c) < 32) c = ' ';
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && line[i] == ' ') ++i;
    if (i >= n) break;
    std::size_t j = i;
    while (j < n && line[j] != ' ') ++j;
    const std::string_view item(line.data() + i, j - i);
    i = j;
    // A star separates a repeat count from the value: "3*1.5" stores 1.5 three times.
    const std::size_t star = item.find('*');
    std::int64_t repeat = 1;
    std::string_view num = item;
    if (star != std::string_view::npos) {
      const std::string_view cnt = item.substr(0, star);
      num = item.substr(star + 1);
      bool digits = !cnt.empty();
      for (char c : cnt) digits = digits && c >= '0' && c <= '9';
      // Nine digits at most keep stoll and the sum with count below in range. A count of 0 passes
      // and stores nothing, but its value must still be a number.
      if (!digits || cnt.size() > 9) {
        err = "\"" + std::string(cnt) + "\" is not an integer[GetSinglesfromPChar]";
        return false;
      }
      repeat = std::stoll(std::string(cnt));
    }
    double v = 0;
    if (!ParseKalNumber(num, v)) {
      err = "\"" + std::string(num) + "\" is not a number[GetSinglesfromPChar]";
      return false;
    }
    if (!InSingleRange(v)) {
      err = "\"" + std::string(num) +
            "\" is beyond the range of single-precision reals[GetSinglesfromPChar]";
      return false;
    }
    // Tested before the copy, so the loop cannot run past the end of buf.
    if (count + repeat > KalMaxValuesPerLine) {
      err = std::string(star != std::string_view::npos
                            ? "Too many repeated (*) reals on text line: max is "
                            : "Too many reals on text line: max is ") +
            RdkaltxtS(KalMaxValuesPerLine) + "\r\n[GetSinglesfromPChar]";
      return false;
    }
    const float f = static_cast<float>(v);
    for (std::int64_t k = 0; k < repeat; ++k) buf[static_cast<std::size_t>(count++)] = f;
  }
  return true;
}

// Keeps references to the file and the line counter, so both must outlive the reader.
TKalValueReader::TKalValueReader(TextFile& f, std::int32_t& lineNo) : f_(f), lineNo_(lineNo) {
  buf_.resize(static_cast<std::size_t>(KalMaxValuesPerLine));
}

bool TKalValueReader::Next(float& v, std::string& err) {
  // A loop rather than a single read, since empty lines and lines with only a comment give no
  // values and must be passed over.
  while (pos_ >= count_) {
    if (!f_.ReadLine(line_)) {
      err = f_.Failed() ? "Cannot read file " + f_.name() : "Premature end of file";
      return false;
    }
    ++lineNo_;
    const std::size_t bang = line_.find('!');
    if (bang != std::string::npos) line_.resize(bang);
    pos_ = 0;
    if (!GetSinglesfromPChar(line_, buf_, count_, err)) {
      // Forgets the values read before the bad item, so a further call does not hand them out.
      count_ = 0;
      return false;
    }
  }
  v = buf_[static_cast<std::size_t>(pos_++)];
  return true;
}

namespace {

// Puts values, as next() gives them, at their places in storage order.
template <class Next>
bool PlaceKalValues(const std::vector<std::int32_t>& sizes, bool colOrder, std::span<float> flat,
                    Next next, std::string& err) {
  // Missing sizes count as 1, so a vector is handled as a matrix with one column.
  const std::int64_t d1 = sizes.size() > 0 ? sizes[0] : 1;
  const std::int64_t d2 = sizes.size() > 1 ? sizes[1] : 1;
  // An empty size makes an empty array, however large the other sizes.
  const bool empty = std::find(sizes.begin(), sizes.end(), 0) != sizes.end();
  // higher counts the matrices formed by the third and later sizes. Both products are checked for
  // overflow, and a product that does not fit is treated as a size mismatch.
  std::int64_t higher = 1, all = d1;
  bool fits = !__builtin_mul_overflow(all, d2, &all);
  for (std::size_t k = 2; k < sizes.size() && fits; ++k)
    fits = !__builtin_mul_overflow(higher, std::int64_t{sizes[k]}, &higher) &&
           !__builtin_mul_overflow(all, std::int64_t{sizes[k]}, &all);
  if (empty ? !flat.empty() : !fits || all != static_cast<std::int64_t>(flat.size())) {
    err = "Array size does not match the sizes";
    return false;
  }
  if (flat.empty()) return true;
  for (std::int64_t m = 0; m < higher; ++m) {
    const std::int64_t base = m * d1 * d2;
    // The outer loop runs over rows, or over columns when colOrder is set; the values arrive in
    // that order while the place in flat is worked out from the subscripts.
    const std::int64_t outer = colOrder ? d2 : d1;
    const std::int64_t inner = colOrder ? d1 : d2;
    for (std::int64_t a = 0; a < outer; ++a)
      for (std::int64_t b = 0; b < inner; ++b) {
        const std::int64_t i1 = colOrder ? b : a;
        const std::int64_t i2 = colOrder ? a : b;
        // The first subscript varies fastest in storage. For a 2 by 3 matrix the second value in
        // row order has i1 = 0, i2 = 1 and goes to slot 2; in column order it has i1 = 1, i2 = 0
        // and goes to slot 1.
        if (!next(flat[static_cast<std::size_t>(base + i1 + d1 * i2)], err)) return false;
      }
  }
  return true;
}

}  // namespace

// ============================================================================
// The data readers
// ============================================================================

bool ReadTextReals(TextFile& f, std::int32_t& lineNo, THeadRec* h, bool colOrder,
                   std::string& err) {
  if (CheckNotNil(h, err)) {
    err += "[ReadTextReals]";
    return false;
  }
  if (!SizesFitMat7(h->Dims, err)) {
    std::string ignored;
    FreeMat7(h->HeadMat, ignored);
    err += " [AllocMat7][ReadTextReals]";
    return false;
  }
  // The values are gathered before the array is made, so a header that
  // claims more values than its lines hold takes no more memory than they do.
  const std::int64_t total = NumElements7(h->Dims);
  std::vector<float> seq;
  TKalValueReader rd(f, lineNo);
  for (std::int64_t k = 0; k < total; ++k) {
    float v = 0;
    if (!rd.Next(v, err)) {
      err += "[ReadTextReals]";
      return false;
    }
    seq.push_back(v);
  }
  if (!AllocMat7(h->HeadMat, h->Dims, err)) {
    err += "[ReadTextReals]";
    return false;
  }
  std::vector<std::int32_t> sizes;
  // Turns the reversed Dims back into the order of the heading: k = 1 takes Dims[7].
  for (int k = 1; k <= h->NDim; ++k) sizes.push_back(h->Dims[8 - k]);
  std::size_t at = 0;
  if (!PlaceKalValues(sizes, colOrder, h->HeadMat.Flat(),
                      [&](float& v, std::string&) {
                        v = seq[at++];
                        return true;
                      },
                      err)) {
    err += "[ReadTextReals]";
    return false;
  }
  // The reader takes in whole lines and is discarded on return, so values remaining on its line
  // would be lost silently; they are reported instead. The next description therefore has to start
  // on a new line.
  if (rd.ValuesLeft()) {
    err = "Too many real numbers[ReadTextReals]";
    return false;
  }
  return true;
}

bool ReadTextInts(TextFile& f, std::int32_t& lineNo, THeadRec* h, bool colOrder,
                  std::string& err) {
  if (CheckNotNil(h, err)) {
    err += "[ReadTextInts]";
    return false;
  }
  h->IntData.Reset();
  if (!AllocIntArr2(h->IntData, h->NRows, h->NCols, err)) {
    err += "[ReadTextInts]";
    return false;
  }
  TKalValueReader rd(f, lineNo);
  // Row order reads all columns of row 1 first; column order reads all rows of column 1 first.
  const std::int32_t outer = colOrder ? h->NCols : h->NRows;
  const std::int32_t inner = colOrder ? h->NRows : h->NCols;
  for (std::int32_t a = 1; a <= outer; ++a)
    for (std::int32_t b = 1; b <= inner; ++b) {
      float v = 0;
      if (!rd.Next(v, err)) {
        err += "[ReadTextInts]";
        return false;
      }
      // Fractions are rounded, not refused. In the default rounding mode halves go to the even
      // neighbour, so 2.5 becomes 2.
      const double r = std::nearbyint(static_cast<double>(v));
      // The upper bound is excluded because 2147483648 is one more than a 32-bit integer holds;
      // the lower bound itself fits.
      if (!(r >= -2147483648.0 && r < 2147483648.0)) {
        err = "The value " + KalRealText(v) + " does not fit in a 32-bit integer[ReadTextInts]";
        return false;
      }
      const std::int32_t row = colOrder ? b : a;
      const std::int32_t col = colOrder ? a : b;
      h->IntData[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] =
          static_cast<std::int32_t>(r);
    }
  if (rd.ValuesLeft()) {
    err = "Too many numbers[ReadTextInts]";
    return false;
  }
  return true;
}

bool ReadTextStrings(TextFile& f, std::int32_t& lineNo, THeadRec* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += "[ReadTextStrings]";
    return false;
  }
  h->StringRec.Reset();
  if (!AllocPStrVec(h->StringRec, h->NStrings, err)) {
    err += "[ReadTextStrings]";
    return false;
  }
  std::string line;
  // Each string takes exactly one line, with no treatment of comments, commas or quotes. A blank
  // line counts as an empty string and is not skipped.
  for (std::int32_t i = 1; i <= h->NStrings; ++i) {
    if (!f.ReadLine(line)) {
      err = f.Failed() ? "Cannot read file " + f.name() : "Unexpected end of file";
      err += "[ReadTextStrings]";
      return false;
    }
    ++lineNo;
    if (line.size() > KalMaxLineLen) line.resize(KalMaxLineLen);
    // The cut comes before the trimming, so leading blanks count towards the declared length. A
    // negative length is taken as 0.
    if (line.size() > static_cast<std::size_t>(std::max(0, h->StringLength)))
      line.resize(static_cast<std::size_t>(std::max(0, h->StringLength)));
    h->StringRec[static_cast<std::size_t>(i)] = Trim(line);
  }
  return true;
}

bool ReadKalTextFile(const std::string& fileName, PHarData& h, std::int32_t& lineNo,
                     const TKalProgress& progress, bool sort, std::string& err) {
  // The caller's old data is released at once, and h is set again only at the very end, so it is
  // null after a failure.
  h.reset();
  lineNo = 0;
  TextFile f;
  if (!TxtOpen(f, fileName, err)) {
    err += "[ReadKalTextFile]";
    return false;
  }
  auto file = std::make_unique<THarData>();
  file->NewFujitsu = true;
  // Closes through a string of its own, so that a message from the close cannot replace the error
  // already in err.
  auto fail = [&]() {
    std::string ignored;
    TxtClose(f, ignored);
    err += "[ReadKalTextFile]";
    return false;
  };
  for (;;) {
    std::string text;
    bool found = false;
    if (!FindHowMuchData(f, lineNo, text, err, &found)) return fail();
    if (!found) break;
    // Tested before the description is parsed, so a file with exactly MaxHeaders arrays is
    // accepted.
    if (file->NHeaders >= MaxHeaders) {
      err = "Too many headers: max is " + RdkaltxtS(MaxHeaders);
      return fail();
    }
    std::vector<std::string> items;
    if (!GetParms(text, items, err)) return fail();
    PHeadRec hd;
    TKalOrder order = TKalOrder::None;
    if (!ClassifyParms(items, file.get(), hd, order, err)) return fail();
    if (progress) progress("Reading Header: " + hd->Name + "\r\n" + hd->LongName);
    bool ok = true;
    // ClassifyParms sets one of three types, so the last branch stands for reals.
    if (hd->Type == "1C")
      ok = ReadTextStrings(f, lineNo, hd.get(), err);
    else if (hd->Type == "2I")
      ok = ReadTextInts(f, lineNo, hd.get(), order == TKalOrder::Col, err);
    else
      ok = ReadTextReals(f, lineNo, hd.get(), order == TKalOrder::Col, err);
    // A header joins the file only after all its values were read.
    if (!ok || !AddHeaderNil(file.get(), hd, err)) return fail();
  }
  if (!TxtClose(f, err) || !CompleteHarFile(file.get(), sort, err)) {
    err += "[ReadKalTextFile]";
    return false;
  }
  h = std::move(file);
  return true;
}

// ============================================================================
// Writing
// ============================================================================

std::string KalExponentText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
  const std::string t(buf, r.ptr);
  const std::size_t e = t.find('e');
  // to_chars writes the exponent as "e", a sign and at least two digits, so the digits start at e
  // + 2. Padded to four, 0.001 becomes 1.00000000000000E-0003.
  std::string ex = t.substr(e + 2);
  while (ex.size() < 4) ex.insert(ex.begin(), '0');
  return t.substr(0, e) + "E" + t[e + 1] + ex;
}

std::string KalFixedText(double d) {
  const double a = std::fabs(d);
  // The decimals shrink as the integer part grows, which keeps about eleven significant digits:
  // 123.5 lies below 1000 and gets 8 decimals.
  int dec = 3;
  if (a < 0.1) dec = 12;
  else if (a < 1) dec = 11;
  else if (a < 10) dec = 10;
  else if (a < 100) dec = 9;
  else if (a < 1000) dec = 8;
  else if (a < 10000) dec = 7;
  else if (a < 100000) dec = 6;
  else if (a < 1000000) dec = 5;
  else if (a < 10000000) dec = 4;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, dec);
  std::string t(buf, r.ptr);
  // Zeros are stripped only behind a point, so 123.50000000 becomes 123.5 and 100.00000000 becomes
  // 100 without losing zeros of its integer part.
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  return t;
}

std::string KalRealText(float v) {
  const double d = static_cast<double>(v);
  const double a = std::fabs(d);
  // Zero of either sign is written as "0"; without this test it would fall below 0.01 and take the
  // exponent form.
  if (a == 0) return "0";
  if (!std::isfinite(d)) return std::isnan(d) ? "Nan" : (d < 0 ? "-Inf" : "+Inf");
  // The comparison is made in double. The single nearest to 0.01 lies slightly below it and so
  // takes the exponent form, while exactly 100000000 is still written in fixed form.
  return a < 0.01 || a > 100000000.0 ? KalExponentText(d) : KalFixedText(d);
}

namespace {

std::string Tail(const std::string& name, const std::string& longName) {
  // An empty long name is written as a question mark. The semicolon at the end of the line is what
  // FindHowMuchData looks for.
  const std::string ln = longName.empty() ? std::string("?") : NoQuotes(longName);
  return "Header \"" + NoQuotes(name) + "\" LongName \"" + ln + "\";";
}

}  // namespace

std::string KalStringsHeading(std::int64_t count, std::int64_t length, const std::string& name,
                              const std::string& longName) {
  return RdkaltxtS(count) + " Strings Length " + RdkaltxtS(length) + " " + Tail(name, longName);
}

std::string KalIntegerHeading(std::int32_t rows, std::int32_t cols, const std::string& name,
                              const std::string& longName) {
  std::string sizes;
  // With a single row or column one size is enough: 1 by 5 and 5 by 1 both give "5". ClassifyParms
  // reads a single size as rows of one column.
  if (rows == 1)
    sizes = RdkaltxtS(cols);
  else if (cols == 1)
    sizes = RdkaltxtS(rows);
  else
    sizes = RdkaltxtS(rows) + " " + RdkaltxtS(cols);
  return sizes + " Integer SpreadSheet " + Tail(name, longName);
}

std::string KalRealHeading(const std::vector<std::int32_t>& sizes, const std::string& name,
                           const std::string& longName) {
  std::string t;
  // The parser demands a leading integer, so an array without dimensions is written with size 1.
  if (sizes.empty()) t = "1 ";
  for (std::int32_t s : sizes) t += RdkaltxtS(s) + " ";
  return t + "Real SpreadSheet " + Tail(name, longName);
}

bool WriteKalRealValues(TextFile& f, const std::vector<std::int32_t>& sizes,
                        std::span<const float> flat, float factor, std::string& err) {
  const int n = static_cast<int>(sizes.size());
  std::int64_t total = 1;
  for (std::int32_t s : sizes) total *= s;
  // An empty array still gets one blank line below its heading. Stopping here also keeps the
  // division below away from zero.
  if (total <= 0) {
    f.WriteLine();
    return !f.Failed();
  }
  if (static_cast<std::int64_t>(flat.size()) < total) {
    err = "Array holds fewer values than its sizes";
    return false;
  }
  const std::int64_t d1 = n > 0 ? sizes[0] : 1;
  const std::int64_t d2 = n > 1 ? sizes[1] : 1;
  const std::int64_t higher = total / (d1 * d2);
  // Counters from 1 for the third and later subscripts, used just to place the blank lines. The
  // first two entries stay unused.
  std::vector<std::int32_t> idx(static_cast<std::size_t>(std::max(n, 2)), 1);  // idx[k-1], k >= 3
  std::string line;
  for (std::int64_t m = 0; m < higher; ++m) {
    const std::int64_t base = m * d1 * d2;
    for (std::int64_t i1 = 0; i1 < d1; ++i1) {
      line.clear();
      for (std::int64_t i2 = 0; i2 < d2; ++i2) {
        if (i2 > 0) line += ',';
        // Uses the same storage formula as PlaceKalValues. One line per row matches the order in
        // which the reader takes values when no column order is given.
        const float v = flat[static_cast<std::size_t>(base + i1 + d1 * i2)] * factor;
        line += KalRealText(v);
      }
      if (!f.WriteLine(line)) break;
    }
    if (n > 2) {
      // One blank line follows each matrix, and one more for each higher subscript that has just
      // completed its range. With sizes 2, 2, 2, 3 the first matrix is followed by one blank line
      // and the second by two. The readers skip blank lines between arrays.
      int blanks = 1;
      for (int k = 3; k < n; ++k) {
        bool last = true;
        for (int q = 3; q <= k; ++q) last = last && idx[static_cast<std::size_t>(q - 1)] == sizes[static_cast<std::size_t>(q - 1)];
        if (!last) break;
        ++blanks;
      }
      for (int b = 0; b < blanks; ++b) f.WriteLine();
      // Counts like an odometer: the first subscript below its limit goes up by one, and those
      // before it return to 1. With limits 2 and 3 the order is (1,1), (2,1), (1,2).
      for (int k = 3; k <= n; ++k) {
        auto& ik = idx[static_cast<std::size_t>(k - 1)];
        if (ik < sizes[static_cast<std::size_t>(k - 1)]) {
          ++ik;
          break;
        }
        ik = 1;
      }
    }
    if (f.Failed()) break;
  }
  if (f.Failed()) {
    err = f.WriteFailure();
    return false;
  }
  return true;
}

// Writes the heading and the values of one record. factor scales real values only; integers and
// strings are written as they are held.
bool WriteHeadAsText(TextFile& f, const THeadRec* h, float factor, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [WriteHeadAsText]";
    return false;
  }
  bool ok = true;
  if (h->Type == "1C") {
    f.WriteLine(KalStringsHeading(h->NStrings, h->StringLength, h->Name, h->LongName));
    // A string that is not held is written as an empty line, so the number of lines agrees with
    // the count in the heading.
    for (std::int32_t i = 1; i <= h->NStrings; ++i)
      f.WriteLine(static_cast<std::int64_t>(i) <= h->StringRec.High()
                      ? h->StringRec[static_cast<std::size_t>(i)]
                      : std::string());
    if (h->NStrings <= 0) f.WriteLine();
  } else if (h->Type == "2I") {
    f.WriteLine(KalIntegerHeading(h->NRows, h->NCols, h->Name, h->LongName));
    const bool held = !h->IntData.IsNil();
    std::string line;
    for (std::int32_t r = 1; r <= h->NRows; ++r) {
      line.clear();
      for (std::int32_t c = 1; c <= h->NCols; ++c) {
        if (c > 1) line += ',';
        // Integer data that was not loaded is written as zeros in the full shape of the table.
        line += RdkaltxtS(held ? h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] : 0);
      }
      f.WriteLine(line);
    }
    // The product is taken in 64 bits, since two 32-bit sizes can exceed a 32-bit result.
    if (static_cast<std::int64_t>(h->NRows) * h->NCols <= 0) f.WriteLine();
  } else if (h->Type == "RE" || h->Type == "RL") {
    std::vector<std::int32_t> sizes;
    for (int k = 1; k <= h->NDim; ++k) sizes.push_back(h->Dims[8 - k]);
    f.WriteLine(KalRealHeading(sizes, h->Name, h->LongName));
    std::int64_t total = 1;
    for (std::int32_t s : sizes) total *= s;
    // Missing real values are an error, unlike missing strings or integers above. An empty array
    // needs no values and passes.
    if (total > 0 && !h->HeadMat.HoldsData()) {
      err = "Header " + h->Name + " holds no values [WriteHeadAsText]";
      return false;
    }
    ok = WriteKalRealValues(f, sizes, h->HeadMat.Flat(), factor, err);
  } else {
    err = "unknown header type: \"" + h->Type + "\" [WriteHeadAsText]";
    return false;
  }
  // The results of the single WriteLine calls above are not looked at; a failure in any of them is
  // picked up here from the state of the file.
  if (ok && f.Failed()) {
    err = f.WriteFailure();
    ok = false;
  }
  if (!ok) err += " [WriteHeadAsText]";
  return ok;
}

// ============================================================================
// Safe saving
// ============================================================================

bool BeginSafeTextSave(const std::string& fileName, TextFile& f, std::string& tmpName,
                       std::string& err) {
  // The text file itself goes through the user's-file door.
  tmpName.clear();
  if (fileName.empty()) {
    err = "Cannot create file " + fileName + "[TxtCreate]";
    return false;
  }
  // The door's refusal names the file and says why.
  return TxtCreate(f, fileName, err);
}

bool FinishSafeTextSave(const std::string& /*fileName*/, TextFile& f, const std::string& /*tmpName*/,
                        bool ok, std::string& err) {
  // err already holds the writer's reason, so the output is given up and that message is left
  // unchanged.
  if (!ok) {
    TxtAbandon(f);
    return false;
  }
  // The close names the file and says why it could not be written whole.
  return TxtClose(f, err);
}

bool SaveHeaderAsKalTextFile(const std::string& fileName, const THeadRec* h, float factor,
                             std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [SaveHeaderAsKalTextFile]";
    return false;
  }
  TextFile f;
  std::string tmp;
  if (!BeginSafeTextSave(fileName, f, tmp, err)) {
    err += " [SaveHeaderAsKalTextFile]";
    return false;
  }
  // The result is handed on instead of returned at once, because FinishSafeTextSave has to run in
  // both cases to close or abandon the open file.
  const bool ok = WriteHeadAsText(f, h, factor, err);
  if (!FinishSafeTextSave(fileName, f, tmp, ok, err)) {
    err += " [SaveHeaderAsKalTextFile]";
    return false;
  }
  return true;
}

bool SaveHARasKalTextFile(const std::string& fileName, const THarData* h, std::string& err) {
  if (CheckNotNil(h, err)) {
    err += " [SaveHARasKalTextFile]";
    return false;
  }
  TextFile f;
  std::string tmp;
  if (!BeginSafeTextSave(fileName, f, tmp, err)) {
    err += " [SaveHARasKalTextFile]";
    return false;
  }
  bool ok = true;
  // Headers are numbered from 1. The test of ok ends the loop at the first header that fails, and
  // slots without a record are passed over.
  for (std::int32_t i = 1; ok && i <= h->NHeaders; ++i) {
    const THeadRec* r = h->Headers[static_cast<std::size_t>(i)].get();
    if (r != nullptr) ok = WriteHeadAsText(f, r, 1.0f, err);
  }
  if (!FinishSafeTextSave(fileName, f, tmp, ok, err)) {
    err += " [SaveHARasKalTextFile]";
    return false;
  }
  return true;
}

}  // namespace kx
