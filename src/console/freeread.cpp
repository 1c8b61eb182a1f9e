#include "console/freeread.h"

#include <bit>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "subs/runtime.h"

namespace kx {
namespace {

bool IsSep(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// The items of one record, with "n*x" repeats expanded (at most need items).
bool SplitRecord(const std::string& line, std::size_t need, std::vector<std::string>& out) {
  std::size_t p = 0;
  while (p < line.size() && out.size() < need) {
    while (p < line.size() && IsSep(line[p])) ++p;
    if (p >= line.size()) break;
    std::size_t e = p;
    while (e < line.size() && !IsSep(line[e])) ++e;
    std::string word = line.substr(p, e - p);
    p = e;
    std::size_t star = word.find('*');
    if (star == std::string::npos) {
      out.push_back(word);
      continue;
    }
    int n = 0;
    if (!FreeItemInt(word.substr(0, star), n) || n < 0 || word[0] == '-' || word[0] == '+')
      return false;
    std::string x = word.substr(star + 1);
    if (x.empty()) return false;
    for (int k = 0; k < n && out.size() < need; ++k) out.push_back(x);
  }
  return true;
}

}  // namespace

int FreeReadItems(int unit, int count, std::vector<std::string>& items) {
  items.clear();
  std::string line;
  if (count <= 0) return RtReadLine(unit, line);
  const auto need = static_cast<std::size_t>(count);
  while (items.size() < need) {
    int rc = RtReadLine(unit, line);
    if (rc != 0) return rc;
    if (!SplitRecord(line, need, items)) return kRtErrListItem;
  }
  return 0;
}

bool FreeItemInt(std::string_view item, int& value) {
  if (item.empty()) return false;
  std::size_t p = item[0] == '+' ? 1 : 0;
  if (p >= item.size()) return false;
  auto [ptr, ec] = std::from_chars(item.data() + p, item.data() + item.size(), value);
  return ec == std::errc() && ptr == item.data() + item.size();
}

namespace {
bool FreeItemRealText(std::string_view item, double& value);
}  // namespace

bool FreeItemReal(std::string_view item, double& value) {
  // "+-1" is no number; a value beyond the range of single-precision reals
  // (or an infinity or NaN) is refused as the reals of these files are singles.
  if (item.size() >= 2 && (item[0] == '+' || item[0] == '-') && (item[1] == '+' || item[1] == '-'))
    return false;
  if (!FreeItemRealText(item, value)) return false;
  return std::isfinite(value) && std::fabs(value) <= static_cast<double>(FLT_MAX);
}

namespace {
bool FreeItemRealText(std::string_view item, double& value) {
  // Plain forms first; the Fortran ones (D exponent, bare exponent sign) below.
  {
    std::size_t p = !item.empty() && item[0] == '+' ? 1 : 0;
    std::size_t q = p < item.size() && item[p] == '-' ? p + 1 : p;
    if (q < item.size() && (std::isdigit(static_cast<unsigned char>(item[q])) || item[q] == '.')) {
      auto [ptr, ec] = std::from_chars(item.data() + p, item.data() + item.size(), value);
      if (ec == std::errc() && ptr == item.data() + item.size()) return true;
    }
  }
  std::string s(item);
  if (s.empty()) return false;
  // Fortran forms: D exponent, or an exponent given by its sign alone (1.5+03).
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 'D' || s[i] == 'd') s[i] = 'E';
  }
  if (s.find_first_of("Ee") == std::string::npos) {
    for (std::size_t i = 1; i < s.size(); ++i) {
      if ((s[i] == '+' || s[i] == '-') && s[i - 1] != 'E') {
        s.insert(i, 1, 'E');
        break;
      }
    }
  }
  std::size_t p = s[0] == '+' ? 1 : 0;
  if (p >= s.size()) return false;
  if (s.find_first_of("0123456789") == std::string::npos) return false;
  auto [ptr, ec] = std::from_chars(s.data() + p, s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}
}  // namespace

namespace {

// One read statement without keeping its items: take(item) sees each of count
// items in turn, "n*x" repeats expanded. The result is that of FreeReadItems.
template <class Take>
int ScanItems(int unit, std::size_t need, Take take) {
  std::string line;
  std::size_t got = 0;
  while (got < need) {
    int rc = RtReadLine(unit, line);
    if (rc != 0) return rc;
    const std::string_view l(line);
    std::size_t p = 0;
    while (p < l.size() && got < need) {
      while (p < l.size() && IsSep(l[p])) ++p;
      if (p >= l.size()) break;
      std::size_t e = p;
      while (e < l.size() && !IsSep(l[e])) ++e;
      const std::string_view word = l.substr(p, e - p);
      p = e;
      const std::size_t star = word.find('*');
      if (star == std::string_view::npos) {
        take(word);
        ++got;
        continue;
      }
      int n = 0;
      if (!FreeItemInt(word.substr(0, star), n) || n < 0 || word[0] == '-' || word[0] == '+')
        return kRtErrListItem;
      const std::string_view x = word.substr(star + 1);
      if (x.empty()) return kRtErrListItem;
      for (int k = 0; k < n && got < need; ++k, ++got) take(x);
    }
  }
  return 0;
}

// Room for the values of one read statement, without trusting a count that the
// file cannot hold (plain items take two bytes at least).
template <class T>
void Reserve(int unit, int count, std::vector<T>& values) {
  std::int64_t left = 0;
  std::size_t room = static_cast<std::size_t>(count);
  if (RtBytesLeft(unit, left) == 0) room = std::min<std::size_t>(room, static_cast<std::size_t>(left / 2 + 1));
  if (values.capacity() < room) values.reserve(room);
}

}  // namespace

int FreeReadInts(int unit, int count, std::vector<int>& values) {
  if (count <= 0) {
    values.clear();
    std::string line;
    return RtReadLine(unit, line);
  }
  values.clear();
  Reserve(unit, count, values);
  bool bad = false;
  int rc = ScanItems(unit, static_cast<std::size_t>(count), [&](std::string_view item) {
    int v = 0;
    if (!FreeItemInt(item, v)) bad = true;
    values.push_back(v);
  });
  if (rc != 0) return rc;
  return bad ? kRtErrListItem : 0;
}

int FreeReadReals(int unit, int count, std::vector<double>& values) {
  if (count <= 0) {
    values.clear();
    std::string line;
    return RtReadLine(unit, line);
  }
  values.clear();
  Reserve(unit, count, values);
  bool bad = false;
  int rc = ScanItems(unit, static_cast<std::size_t>(count), [&](std::string_view item) {
    double v = 0;
    if (!FreeItemReal(item, v)) bad = true;
    values.push_back(v);
  });
  if (rc != 0) return rc;
  return bad ? kRtErrListItem : 0;
}

namespace {

// A single straight from an item's text, rounded once: by way of a double a
// value just off a midpoint between two singles can round the wrong way.
// False when the text has no single (beyond its range); the caller then keeps
// the double's rounding.
bool ItemSingle(std::string_view item, float& value) {
  std::string s(item);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  if (s.find_first_of("Ee") == std::string::npos) {
    for (std::size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '+' || s[i] == '-') {
        s.insert(i, 1, 'E');
        break;
      }
    }
  }
  float f = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), f);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  value = f;
  return true;
}

}  // namespace

int FreeReadFloats(int unit, int count, float* first, int stride) {
  if (count <= 0) {
    std::string line;
    return RtReadLine(unit, line);
  }
  // Every item is checked before any is stored.
  std::vector<float> f;
  Reserve(unit, count, f);
  bool bad = false;
  int rc = ScanItems(unit, static_cast<std::size_t>(count), [&](std::string_view item) {
    float out = 0;
    // The common form parses straight to a single; anything else goes the long way.
    std::size_t q = !item.empty() && item[0] == '-' ? 1 : 0;
    if (q < item.size() && (std::isdigit(static_cast<unsigned char>(item[q])) || item[q] == '.')) {
      auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), out);
      if (ec == std::errc() && ptr == item.data() + item.size()) {
        f.push_back(out);
        return;
      }
    }
    double d = 0;
    if (!FreeItemReal(item, d)) bad = true;
    else if (!ItemSingle(item, out)) out = static_cast<float>(d);
    f.push_back(out);
  });
  if (rc != 0) return rc;
  if (bad) return kRtErrListItem;
  for (std::size_t i = 0; i < f.size(); ++i) first[static_cast<std::ptrdiff_t>(i) * stride] = f[i];
  return 0;
}

std::size_t FreeRealChars(char* out, double v) {
  // Seventeen significant digits: enough for every double to read back.
  auto [ptr, ec] = std::to_chars(out, out + kFreeRealRoom, v, std::chars_format::scientific, 16);
  if (ec != std::errc()) return 0;
  const std::size_t n = static_cast<std::size_t>(ptr - out);
  for (std::size_t i = 0; i < n; ++i)
    if (out[i] == 'e') out[i] = 'E';
  return n;
}

std::string FreeRealText(double v) {
  char b[kFreeRealRoom];
  return std::string(b, FreeRealChars(b, v));
}

// ===== counting the values of a file ==============================================

void ListValueCounter::Step(char c) {
  if (c == '\n') {
    EndItem();
    inComment_ = false;
  } else if (inComment_) {
  } else if (c == '!') {
    EndItem();
    inComment_ = true;
  } else if (!inData_) {
    inData_ = c == ';';
  } else if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
    EndItem();
  } else {
    if (!inItem_) {
      inItem_ = true;
      digitsOnly_ = true;
      starred_ = false;
      digits_ = 0;
      repeat_ = 0;
    }
    if (starred_ || !digitsOnly_) return;
    if (c >= '0' && c <= '9') {
      repeat_ = repeat_ * 10 + (c - '0');
      digitsOnly_ = ++digits_ <= 10;
    } else {
      starred_ = c == '*' && digits_ > 0;
      digitsOnly_ = false;
    }
  }
}

void ListValueCounter::Feed(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time where they hold neither '!' nor '*': each
  // separator that follows an item's character ends an item of one value. The
  // window is taken up to its last separator, so that an item it leaves open
  // is passed again from its start.
  const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), comma = _mm_set1_epi8(','),
                cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), bang = _mm_set1_epi8('!'),
                star = _mm_set1_epi8('*');
  while (i + 16 <= n) {
    if (inData_ && !inComment_ && !(inItem_ && starred_)) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i sep = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, blank), _mm_cmpeq_epi8(x, tab)),
                       _mm_or_si128(_mm_cmpeq_epi8(x, comma), _mm_cmpeq_epi8(x, cr))),
          _mm_cmpeq_epi8(x, lf));
      const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(x, bang), _mm_cmpeq_epi8(x, star));
      const auto s = static_cast<unsigned>(_mm_movemask_epi8(sep));
      if (s != 0 && _mm_movemask_epi8(special) == 0) {
        const unsigned item = ~s & 0xFFFFu;
        const unsigned ends = s & ((item << 1) | (inItem_ ? 1u : 0u));
        count_ += std::popcount(ends);
        inItem_ = false;
        i += static_cast<std::size_t>(std::bit_width(s));
        continue;
      }
    }
    for (const std::size_t stop = i + 16; i < stop; ++i) Step(p[i]);
  }
#endif
  for (; i < n; ++i) Step(p[i]);
}

long long ListValueCounter::Count() const {
  ListValueCounter c = *this;
  c.EndItem();
  return c.count_;
}

}  // namespace kx
