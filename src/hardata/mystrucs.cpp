// Guarded allocation, counted string vectors and bounded numeric arrays.
#include "hardata/mystrucs.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace kx {

namespace {

// Shared core of every guarded allocation: count elements whose stored width
// is elemSize bytes. Mirrors SafeGetMem, messages and tag included.
template <class T>
bool GuardGet(TGuardVec<T>& p, std::int64_t count, std::int64_t elemSize, std::string& err) {
  // On failure p always ends nil, even when the failure was that it already held something: that
  // content is released. Callers that must keep it test for nil first.
  bool ok = true;
  if (!p.IsNil()) {
    err = "pointer should be nil";
    ok = false;
  } else {
    // The byte count only decides between the three cases; the allocation itself goes by count. A
    // zero count succeeds and leaves p nil, so success does not promise a usable block.
    const std::int64_t bytes = count * elemSize;
    if (bytes > 0) {
      if (!p.TryAllocate(static_cast<std::size_t>(count))) {
        err = "Out of Memory";
        ok = false;
      }
    } else if (bytes < 0) {
      err = "Size<0";
      ok = false;
    }
  }
  if (!ok) {
    err += " [SafeGetMem]";
    p.Reset();
  }
  return ok;
}

// Tests the upper limit only. Negative bounds pass through to GuardGet, where n = -1 asks for zero
// elements and succeeds, while n = -2 fails with "Size<0".
bool BoundOk(std::int64_t n, std::int64_t largest, const char* name, std::string& err) {
  if (n <= largest) return true;
  err = "NElm(" + std::to_string(n) + ")>" + name + "(" + std::to_string(largest) + ")";
  return false;
}

// Here n is the highest index, not a count: slots run 0..n, so n = 5 with 4-byte elements asks for
// 6 slots and 24 bytes. The bound is tested first, so a failed bound leaves arr as it was.
template <class T>
bool Alloc1(TGuardVec<T>& arr, std::int64_t n, std::int64_t largest, const char* name,
            std::int64_t elemSize, std::string& err) {
  if (!BoundOk(n, largest, name, err)) return false;
  return GuardGet(arr, n + 1, elemSize, err);
}

// Upper case as the windowed programs show texts: Latin-1.
char UpperLatin1(char ch) {
  // The unsigned value is needed because accented letters are negative where char is signed.
  const auto u = static_cast<unsigned char>(ch);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  // Accented capitals also lie 32 below their small letters, as 0xE9 and 0xC9. 0xF7 is the
  // division sign, and 0xDF and 0xFF have no capital in Latin-1, so these stay unchanged.
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  return ch;
}

// Copies slots 0..n and reports the longest text in longest, which is at least 1 on success even
// if every text is empty. A nil source gives 0; the other failures leave 1.
bool DupeCore(const TPStrVec& src, TPStrVec& tgt, std::int32_t& longest, std::int64_t n,
              bool upper, std::string& err) {
  longest = 1;
  bool ok = true;
  // Both Check functions return true when the check fails. Testing tgt before allocating matters:
  // AllocPStrVec would release a target that is already filled, whereas here it survives the
  // error.
  if (CheckNotNil(src, err)) {
    longest = 0;
    ok = false;
  } else if (CheckIsNil(tgt, err)) {
    ok = false;
  } else if (!AllocPStrVec(tgt, n, err)) {
    ok = false;
  }
  if (!ok) {
    err += " [DupePStrVec]";
    return false;
  }
  // Slots the source does not hold stay empty.
  const std::int64_t last = std::min(n, src.High());
  std::size_t maxLen = 1;
  for (std::int64_t i = 0; i <= last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    tgt[k] = src[k];
    if (upper)
      for (char& ch : tgt[k]) ch = UpperLatin1(ch);
    maxLen = std::max(maxLen, tgt[k].size());
  }
  longest = static_cast<std::int32_t>(std::min<std::size_t>(maxLen, INT32_MAX));
  return true;
}

}  // namespace

// --- guarded allocation -----------------------------------------------------

bool SafeGetMem(TMemBlock& p, std::int64_t size, std::string& err) {
  // An element size of 1 makes size a plain byte count, with no extra slot as in the array
  // allocators. Size 0 succeeds and leaves p nil.
  return GuardGet(p, size, 1, err);
}

// The block knows its own extent, so the size is ignored; the same holds for the bounds passed to
// the other Free functions.
bool SafeFreeMem(TMemBlock& p, std::int64_t /*size*/) {
  p.Reset();
  return true;
}

// The result is true when something is wrong, so callers write "if (CheckNotNil(...)) fail".
// CheckIsNil works the same way, but CheckBools and CheckZeroed return true when all is well.
bool CheckNotNil(const void* p, std::string& err) {
  if (p != nullptr) return false;
  err = "Unexpected Nil Pointer";
  return true;
}

bool CheckIsNil(const void* p, std::string& err) {
  if (p == nullptr) return false;
  err = "Expected Nil Pointer";
  return true;
}

// Counts the true slots from 0, not 1, up to n or the end of the array, and accepts
// least..greatest inclusive. No true slot with least 1 gives "NumTrue(0)<MinTrue(1)", placed on a
// line below the context if there is one.
bool CheckBools(const TBoolArr& arr, std::int64_t n, std::int64_t least, std::int64_t greatest,
                const std::string& context, std::string& err) {
  std::int64_t count = 0;
  const std::int64_t last = std::min(n, arr.High());
  for (std::int64_t i = 0; i <= last; ++i)
    if (arr[static_cast<std::size_t>(i)]) ++count;
  std::string msg;
  if (count < least)
    msg = "NumTrue(" + std::to_string(count) + ")<MinTrue(" + std::to_string(least) + ")";
  else if (count > greatest)
    msg = "NumTrue(" + std::to_string(count) + ")>MaxTrue(" + std::to_string(greatest) + ")";
  else
    return true;
  err = context.empty() ? msg : context + "\n" + msg;
  err += " [CheckBools]";
  return false;
}

// Here n is a count of bytes, not a highest index, and the caller must own that many. With n at 0
// or below, a non-null block passes unread.
bool CheckZeroed(const void* block, std::int64_t n, const std::string& context, std::string& err) {
  if (block == nullptr) {
    err = "Unexpected Nil Address for " + context;
    return false;
  }
  const auto* b = static_cast<const unsigned char*>(block);
  for (std::int64_t i = 0; i < n; ++i) {
    if (b[i] != 0) {
      err = "Unexpected non-zero contents for " + context;
      return false;
    }
  }
  return true;
}

// --- one-dimensional arrays -----------------------------------------------

bool AllocLongIntArr(TLongIntArr& arr, std::int64_t n, std::string& err) {
  return Alloc1(arr, n, kMaxLongInt, "MaxLongInt", 4, err);
}
bool FreeLongIntArr(TLongIntArr& arr, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}
bool AllocIntegerArr(TIntegerArr& arr, std::int64_t n, std::string& err) {
  return Alloc1(arr, n, kMaxInteger, "MaxInteger", 4, err);
}
bool FreeIntegerArr(TIntegerArr& arr, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}
bool AllocSingleArr(TSingleArr& arr, std::int64_t n, std::string& err) {
  return Alloc1(arr, n, kMaxSingle, "MaxSingle", 4, err);
}
bool FreeSingleArr(TSingleArr& arr, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}
bool AllocDoubleArr(TDoubleArr& arr, std::int64_t n, std::string& err) {
  return Alloc1(arr, n, kMaxDouble, "MaxDouble", 8, err);
}
bool FreeDoubleArr(TDoubleArr& arr, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}
bool AllocBoolArr(TBoolArr& arr, std::int64_t n, std::string& err) {
  return Alloc1(arr, n, kMaxBool, "MaxBool", 1, err);
}
bool FreeBoolArr(TBoolArr& arr, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}
bool AllocCharArr(TCharArr& arr, std::int64_t n, std::string& err) {
  return Alloc1(arr, n, kMaxChar, "MaxChar", 1, err);
}
bool FreeCharArr(TCharArr& arr, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}
void FreePCharVec(TPCharVec& p) { p.Reset(); }

// --- string vectors ----------------------------------------------------------

bool AllocPStrVec(TPStrVec& v, std::int64_t n, std::string& err) {
  if (!BoundOk(n, kMaxPtr, "MaxPtr", err)) return false;
  if (!GuardGet(v, n + 1, 4, err)) {
    err += " [AllocPStrVec]";
    return false;
  }
  return true;
}

// Fills slots 1..n with the stem and a number, so stem "S" and n = 3 give S1, S2, S3; slot 0 gets
// no name. The budget is shared between calls: each success takes n from it, and a request beyond
// what is left is refused before anything is allocated.
bool MakeElementNames(TPStrVec& v, const std::string& stem, std::int64_t n, std::int64_t& budget,
                      std::string& err) {
  if (n > budget) {
    err = "Too many set elements without names - max is " + std::to_string(kMaxMadeElementNames) +
          " [MakeElementNames]";
    return false;
  }
  if (!AllocPStrVec(v, n, err)) return false;
  // Charged only after the allocation succeeded; the floor of 0 keeps a negative n from raising
  // the budget.
  budget -= std::max<std::int64_t>(n, 0);
  char buf[64];
  // Cuts the stem to 40 characters, which leaves 24 for the number. The largest 64-bit value has
  // 19 digits, so to_chars cannot run out of room and its error code needs no test.
  const std::size_t lead = std::min(stem.size(), sizeof buf - 24);
  std::copy_n(stem.data(), lead, buf);
  for (std::int64_t k = 1; k <= n; ++k) {
    char* end = std::to_chars(buf + lead, buf + sizeof buf, k).ptr;
    v[static_cast<std::size_t>(k)].assign(buf, static_cast<std::size_t>(end - buf));
  }
  return true;
}

bool FreePStrVec(TPStrVec& v, std::int64_t, std::string&) {
  v.Reset();
  return true;
}

// Here n is the present highest index, and the text lands in slot n + 1. The larger vector is
// allocated before any string is moved, so a failure leaves v intact. Each call builds a new
// vector, which makes long runs of single additions costly.
bool AddToPStrVec(TPStrVec& v, const std::string& text, std::int64_t n, std::string& err) {
  TPStrVec grown;
  if (!AllocPStrVec(grown, n + 1, err)) {
    err += " [AddToPStrVec]";
    return false;
  }
  const std::int64_t last = std::min(n, v.High());
  for (std::int64_t i = 0; i <= last; ++i)
    grown[static_cast<std::size_t>(i)] = std::move(v[static_cast<std::size_t>(i)]);
  v.Reset();
  grown[static_cast<std::size_t>(n + 1)] = text;
  v = std::move(grown);
  return true;
}

bool DupePStrVec(const TPStrVec& src, TPStrVec& tgt, std::int32_t& longest, std::int64_t n,
                 std::string& err) {
  return DupeCore(src, tgt, longest, n, false, err);
}

bool DupeUpperPStrVec(const TPStrVec& src, TPStrVec& tgt, std::int32_t& longest,
                      std::int64_t n, std::string& err) {
  return DupeCore(src, tgt, longest, n, true, err);
}

bool TruncPStrVec(TPStrVec& v, std::int64_t greatest, std::int64_t n, std::string& err) {
  if (CheckNotNil(v, err)) {
    err += " [TruncPStrVec]";
    return false;
  }
  // A negative limit counts as 0 and empties the texts; without the floor the cast would give a
  // huge limit and cut nothing.
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(greatest, 0));
  const std::int64_t last = std::min(n, v.High());
  for (std::int64_t i = 0; i <= last; ++i) {
    std::string& s = v[static_cast<std::size_t>(i)];
    if (s.size() > keep) s.resize(keep);
  }
  return true;
}

// Changes the highest index from oldN to newN, moving the common slots and putting fill in the
// added ones: 3 to 5 moves slots 0..3 and fills 4 and 5, while 5 to 3 moves 0..3 and fills none.
// Equal bounds return at once, and a failed allocation leaves v as it was.
bool ReDimPStrVec(TPStrVec& v, std::int64_t oldN, std::int64_t newN, const std::string& fill,
                  std::string& err) {
  if (CheckNotNil(v, err)) {
    err += " [ReDimPStrVec]";
    return false;
  }
  if (oldN == newN) return true;
  TPStrVec fresh;
  if (!AllocPStrVec(fresh, newN, err)) {
    err += " [ReDimPStrVec]";
    return false;
  }
  const std::int64_t common = std::min({oldN, newN, v.High()});
  for (std::int64_t i = 0; i <= common; ++i)
    fresh[static_cast<std::size_t>(i)] = std::move(v[static_cast<std::size_t>(i)]);
  for (std::int64_t i = std::max<std::int64_t>(oldN + 1, 0); i <= newN; ++i)
    fresh[static_cast<std::size_t>(i)] = fill;
  v = std::move(fresh);
  return true;
}

// --- two-dimensional arrays ----------------------------------------------

template <class T>
bool AllocArr(TArr2<T>& arr, std::int64_t a, std::int64_t c, std::int64_t elementSize,
              std::string& err) {
  // Must come before the column bound, which divides by the element size.
  if (elementSize < 1) {
    err = "Element size<1 [AllocArr]";
    return false;
  }
  if (!BoundOk(a, kMaxPtr, "MaxPtr", err)) return false;
  if (!BoundOk(c, kMaxArrBytes / elementSize, "MaxCol", err)) return false;
  // The table of rows comes first, then each row gets its own allocation of c + 1 elements. With c
  // = -1 the rows stay nil and the call still succeeds.
  if (!GuardGet(arr, a + 1, 4, err)) {
    err += " [AllocArr]";
    return false;
  }
  for (std::size_t r = 0; r < arr.size(); ++r) {
    if (!GuardGet(arr[r], c + 1, elementSize, err)) {
      // Rows already made are released with the table, so the caller never sees a partly built
      // array. The separate text keeps the release from overwriting the allocation error.
      std::string freeErr;
      if (!FreeArr(arr, a, c, elementSize, freeErr)) err += ": Cannot Free";
      err += " [AllocArr]";
      return false;
    }
  }
  return true;
}

template <class T>
bool FreeArr(TArr2<T>& arr, std::int64_t, std::int64_t, std::int64_t, std::string&) {
  arr.Reset();
  return true;
}

// The template bodies stand in this source file, so other sources can link only with the element
// types instantiated here; a new type needs its own pair of lines.
template bool AllocArr<std::int32_t>(TArr2<std::int32_t>&, std::int64_t, std::int64_t,
                                     std::int64_t, std::string&);
template bool AllocArr<double>(TArr2<double>&, std::int64_t, std::int64_t, std::int64_t,
                               std::string&);
template bool AllocArr<bool>(TArr2<bool>&, std::int64_t, std::int64_t, std::int64_t,
                             std::string&);
template bool AllocArr<std::string>(TArr2<std::string>&, std::int64_t, std::int64_t,
                                    std::int64_t, std::string&);
template bool FreeArr<std::int32_t>(TArr2<std::int32_t>&, std::int64_t, std::int64_t,
                                    std::int64_t, std::string&);
template bool FreeArr<double>(TArr2<double>&, std::int64_t, std::int64_t, std::int64_t,
                              std::string&);
template bool FreeArr<bool>(TArr2<bool>&, std::int64_t, std::int64_t, std::int64_t,
                            std::string&);
template bool FreeArr<std::string>(TArr2<std::string>&, std::int64_t, std::int64_t,
                                   std::int64_t, std::string&);

// The typed wrappers fix the element size, which sets the column limit: 8-byte elements get half
// the columns of 4-byte ones.
bool AllocIntArr2(TIntArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return AllocArr(arr, a, c, 4, err);
}
bool FreeIntArr2(TIntArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return FreeArr(arr, a, c, 4, err);
}
bool AllocDoubleArr2(TDoubleArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return AllocArr(arr, a, c, 8, err);
}
bool FreeDoubleArr2(TDoubleArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return FreeArr(arr, a, c, 8, err);
}
bool AllocBoolArr2(TBoolArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return AllocArr(arr, a, c, 1, err);
}
bool FreeBoolArr2(TBoolArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return FreeArr(arr, a, c, 1, err);
}
bool AllocPStrArr2(TPStrArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  return AllocArr(arr, a, c, 4, err);
}
bool FreePStrArr2(TPStrArr2& arr, std::int64_t a, std::int64_t c, std::string& err) {
  // Each row is a string vector: empty its slots, then the table.
  for (auto& row : arr) FreePStrVec(row, c, err);
  return FreeArr(arr, a, c, 4, err);
}

namespace {
// Copies the cells that lie within the bounds of both arrays.
void CopyCommon(const TIntArr2& src, TIntArr2& dst, std::int64_t a, std::int64_t c) {
  // Each row is clipped by its own length as well, so rows of unequal length are fine. Target
  // cells outside the common part keep what they held.
  const std::int64_t rows = std::min({a, src.High(), dst.High()});
  for (std::int64_t r = 0; r <= rows; ++r) {
    const auto& s = src[static_cast<std::size_t>(r)];
    auto& d = dst[static_cast<std::size_t>(r)];
    const std::int64_t cols = std::min({c, s.High(), d.High()});
    for (std::int64_t k = 0; k <= cols; ++k)
      d[static_cast<std::size_t>(k)] = s[static_cast<std::size_t>(k)];
  }
}
}  // namespace

bool DupeLongIntArr(const TIntArr2& src, TIntArr2& tgt, std::int64_t a, std::int64_t c,
                    std::string& err) {
  // The order protects a filled target: the nil test stops the chain before AllocIntArr2 could
  // release it. Tags are added from the inside out, so an allocation error ends with [AllocArr]
  // [DupeLongIntArr].
  if (CheckNotNil(src, err) || CheckIsNil(tgt, err) || !AllocIntArr2(tgt, a, c, err)) {
    err += " [DupeLongIntArr]";
    return false;
  }
  CopyCommon(src, tgt, a, c);
  return true;
}

// Keeps each surviving cell at its row and column. The old array is replaced only after the copy
// is complete, so a failure leaves it untouched.
bool ReDimLongIntArr(TIntArr2& arr, std::int64_t oldA, std::int64_t oldC, std::int64_t newA,
                     std::int64_t newC, std::string& err) {
  if (oldA == newA && oldC == newC) return true;
  TIntArr2 fresh;
  if (!AllocIntArr2(fresh, newA, newC, err)) {
    fresh.Reset();
    err += " [ReDimLongIntArr]";
    return false;
  }
  CopyCommon(arr, fresh, std::min(oldA, newA), std::min(oldC, newC));
  arr = std::move(fresh);
  return true;
}

// --- short texts -------------------------------------------------------------

namespace {
// Both parsers cut the text to this length first, so characters beyond it are neither read nor
// reported.
constexpr std::size_t kShortMax = 255;

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Refuses an empty text and leading blanks. A leading '.' passes for integers too, but
// ShortStrToInt then finds no digit and returns the same code 1.
bool BadFirst(const std::string& t) {
  if (t.empty()) return true;
  const char ch = t[0];
  return !(ch == '+' || ch == '-' || ch == '.' || IsDigit(ch));
}
}  // namespace

// Sets code to 0 on success, otherwise to the 1-based position where reading stopped, with value
// 0. "12a" gives 3, and a lone "-" gives 2, one past its end.
void ShortStrToInt(const std::string& text, std::int32_t& value, std::int32_t& code) {
  const std::string t = text.substr(0, kShortMax);
  value = 0;
  if (BadFirst(t)) {
    code = 1;
    return;
  }
  std::size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  const std::size_t firstDigit = i;
  std::int64_t acc = 0;
  // The negative side reaches one further, so "-2147483648" is accepted while "2147483648" fails
  // at its tenth digit with code 10. Testing after each digit also keeps acc far from 64-bit
  // overflow.
  const std::int64_t limit = neg ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) break;
    acc = acc * 10 + (t[i] - '0');
    if (acc > limit) {
      code = static_cast<std::int32_t>(i + 1);
      return;
    }
  }
  if (i == firstDigit || i < t.size()) {
    code = static_cast<std::int32_t>(i + 1);
    return;
  }
  value = static_cast<std::int32_t>(neg ? -acc : acc);
  code = 0;
}

// Scans the text by hand first, because the caller needs the position of a wrong character, and
// converts only once the whole text fits the pattern. Codes work as in ShortStrToInt.
void ShortStrToSingle(const std::string& text, float& value, std::int32_t& code) {
  const std::string t = text.substr(0, kShortMax);
  value = 0;
  if (BadFirst(t)) {
    code = 1;
    return;
  }
  std::size_t i = 0;
  if (t[0] == '+' || t[0] == '-') i = 1;
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough: ".5" and "5." pass, while "." alone gives code
  // 2.
  if (digits == 0) {
    code = static_cast<std::int32_t>(i + 1);
    return;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t expStart = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    // An exponent mark needs at least one digit after it, so "1e" gives code 3 and "1e+" code 4.
    if (i == expStart) {
      code = static_cast<std::int32_t>(i + 1);
      return;
    }
  }
  if (i < t.size()) {
    code = static_cast<std::int32_t>(i + 1);
    return;
  }
  // from_chars takes no leading '+'.
  const char* b = t.data() + (t[0] == '+' ? 1 : 0);
  const char* e = t.data() + t.size();
  double d = 0;
  const auto rd = std::from_chars(b, e, d);
  if (rd.ec == std::errc::result_out_of_range) {
    // Overflow is an error; underflow reads as zero.
    double probe = std::strtod(std::string(b, e).c_str(), nullptr);
    if (std::isinf(probe)) {
      code = static_cast<std::int32_t>(t.size());
      return;
    }
    value = 0;
    code = 0;
    return;
  }
  // Catches numbers that fit a double but not a float: "1e39" fails with code 4, the text length,
  // as no single character is at fault.
  if (std::fabs(d) > FLT_MAX) {
    code = static_cast<std::int32_t>(t.size());
    return;
  }
  float f = 0;
  // Reading the float straight from the text avoids rounding twice by way of the double. The cast
  // serves values too small for a float, such as "1e-60", which becomes 0.
  const auto rf = std::from_chars(b, e, f);
  value = rf.ec == std::errc() ? f : static_cast<float>(d);
  code = 0;
}

void IntToShortStr(std::int64_t value, std::string& text) { text = std::to_string(value); }

// Cannot report failure through its result: it returns true and leaves the error text alone, as
// ClearAnsi does.
bool ShortToAnsi(std::string& target, const std::string& source, std::string&) {
  target = source;
  return true;
}

bool ClearAnsi(std::string& target, std::string&) {
  target.clear();
  return true;
}

}  // namespace kx
