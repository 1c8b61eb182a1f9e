// Arrays of up to seven dimensions, small two- and one-dimensional arrays,
// masks and reductions.
#include "hardata/newdim.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <vector>

#include "foundations/pieces.h"
#include "hardata/valueruns.h"

namespace kx {

namespace {

// Keeps multi-dimension arrays as one flat block in which position 7 varies fastest and positions
// without use have size 1, so FlatIndex7 alone fixes where an element lies. Allocation checks the
// sizes, then takes a zero-filled block; resizing, copying and reducing build on it. A mask holds
// one entry per position: -1 keeps the position, 0 sums along it, and a positive number fixes one
// entry of it. ReduceMat7_2 removes the masked positions one at a time, while AlterSubMatrix goes
// the other way and writes a matrix back into a slice. Failures return false with a text in err,
// and callers mostly append their own tag as it passes up.
constexpr std::size_t kNoElements = static_cast<std::size_t>(-1);

// Product of the sizes, or kNoElements when it cannot be held in memory.
std::size_t ElementsToHold(const TDims7& d) {
  // The product is tested after every factor, so it never exceeds 2^37 times a 32-bit size, which
  // 128 bits hold with room to spare.
  __int128 p = 1;
  // Zero and negative sizes are looked for before multiplying. Otherwise a huge size in an early
  // position would report kNoElements although a later 0 makes the array empty.
  for (int k = 1; k <= 7; ++k) {
    if (d[k] <= 0) return 0;
  }
  for (int k = 1; k <= 7; ++k) {
    p *= d[k];
    // No machine holds a terabyte block: refuse before asking the platform.
    if (p > (static_cast<__int128>(1) << 37)) return kNoElements;
  }
  return static_cast<std::size_t>(p);
}

std::string DimTooLarge(std::int64_t size, std::int64_t largest) {
  return "Dimension too large(" + std::to_string(size) + "), max is " + std::to_string(largest);
}

// Tests the upper limit alone. Negative sizes pass here and are caught by NoNegative, so callers
// that run this first report an oversized position before a negative one.
bool PerPositionOk(const TDims7& s, std::string& err) {
  for (int k = 1; k <= 7; ++k) {
    if (s[k] > kMaxDim7) {
      err = DimTooLarge(s[k], kMaxDim7);
      return false;
    }
  }
  return true;
}

bool NoNegative(const TDims7& s, std::string& err) {
  for (int k = 1; k <= 7; ++k) {
    if (s[k] < 0) {
      err = "Size<0 [SafeGetMem]";
      return false;
    }
  }
  return true;
}

// Allocates a held, zero-filled block of the given sizes (held only when
// position 1 has a size).
template <class T>
bool AllocFlat(TFlatRoot<T>& root, const TDims7& s, std::string& err) {
  root.Reset();
  // Success without a block: the root stays not held. A 0 in a later position is different, as the
  // root is then held with no elements.
  if (s[1] <= 0) return true;
  const std::size_t n = ElementsToHold(s);
  try {
    // Thrown so that a refused size and a failed assign end in the same handler, which leaves the
    // root reset and gives one message.
    if (n == kNoElements) throw std::bad_alloc();
    root.Elems.assign(n, T{});
  } catch (const std::exception&) {
    root.Reset();
    err = "Out of Memory [SafeGetMem]";
    return false;
  }
  root.Held = true;
  return true;
}

// Calls f(offsetA, offsetB) for the start of every run along position 7 of
// the box, whose extent along position 7 is box[7].
template <class F>
void ForEachRun(const TDims7& box, const TDims7& da, const TDims7& db, F f) {
  for (int k = 1; k <= 7; ++k)
    if (box[k] <= 0) return;
  // Works like an odometer: position 6 turns fastest, position 1 slowest, and position 7 stays at
  // 1 because f handles the whole run. A box of (1,1,1,1,2,3,4) gives 2*3 = 6 calls, each for a
  // run of 4 elements.
  TInt7 idx = TInt7::Filled(1);
  for (;;) {
    f(FlatIndex7(da, idx), FlatIndex7(db, idx));
    int p = 6;
    while (p >= 1) {
      if (idx[p] < box[p]) {
        ++idx[p];
        break;
      }
      idx[p] = 1;
      --p;
    }
    // All six positions have wrapped back to 1, so every run has been visited.
    if (p < 1) return;
  }
}

// Copies the part both shapes share, found as the smaller size at each position. With 4 against 6
// along position 7, runs of 4 are copied and the last 2 target elements of each run keep what they
// held, which is zero after a fresh allocation.
template <class T>
void CopyBox(const std::vector<T>& src, const TDims7& sd, std::vector<T>& dst, const TDims7& dd) {
  TDims7 box;
  for (int k = 1; k <= 7; ++k) box[k] = std::min(sd[k], dd[k]);
  const auto run = static_cast<std::size_t>(std::max(box[7], 0));
  ForEachRun(box, sd, dd, [&](std::int64_t a, std::int64_t b) {
    std::copy_n(src.begin() + a, run, dst.begin() + b);
  });
}

std::string Tagged(std::string msg, const char* tag) {
  msg += " [";
  msg += tag;
  msg += "]";
  return msg;
}

// Returns true for the fault, not for success, so callers leave when it is true. The text has no
// routine tag; the caller adds one.
bool NilRoot(bool held, std::string& err) {
  if (held) return false;
  err = "Unexpected Nil Pointer";
  return true;
}

}  // namespace

// File headers list the fastest dimension first, so sizes are placed from position 7 downwards.
// The list {3, 4} gives position 7 = 3, position 6 = 4 and 1 elsewhere; sizes after the seventh
// are ignored.
TDims7 HeaderDims7(std::initializer_list<std::int32_t> headerSizes) noexcept {
  TDims7 d = TInt7::Filled(1);
  int pos = 7;
  for (std::int32_t s : headerSizes) {
    if (pos < 1) break;
    d[pos--] = s;
  }
  return d;
}

// Turns 1-based indices into a 0-based offset by multiplying up from position 1. For dims
// (1,1,1,1,2,3,4) and idx (1,1,1,1,2,1,3) k goes 1, then 1*3+0 = 3, then 3*4+2 = 14. Indices are
// not range-checked, so the caller must keep them within dims.
std::int64_t FlatIndex7(const TDims7& dims, const TInt7& idx) noexcept {
  std::int64_t k = 0;
  for (int p = 1; p <= 7; ++p) k = k * dims[p] + (idx[p] - 1);
  return k;
}

// --- seven-dimension arrays ----------------------------------------------------

bool SizesFitMat7(const TDims7& sizes, std::string& err) {
  // Negative sizes must be ruled out before the product is compared: one negative size makes the
  // product negative, and that would pass the limit.
  if (!PerPositionOk(sizes, err) || !NoNegative(sizes, err)) return false;
  if (NumElements7(sizes) > kMaxElements7) {
    err = "Array size (" + DimsText7(sizes, 7) + ") too large: max is " +
          std::to_string(kMaxElements7) + " elements";
    return false;
  }
  return true;
}

// Releases the old contents first, so they are lost even when the new sizes are refused. For the
// same reason sizes must not refer to the array's own Dims, which the release resets before they
// are read. After a failure the array is empty.
bool AllocMat7(TMat7& a, const TDims7& sizes, std::string& err) {
  FreeMat7(a, err);
  bool ok = SizesFitMat7(sizes, err);
  if (ok) {
    a.Dims = sizes;
    ok = AllocFlat(a.Root, sizes, err);
  }
  if (!ok) {
    std::string freeErr;
    FreeMat7(a, freeErr);
    err += " [AllocMat7]";
  }
  return ok;
}

// Assigning a default object drops the block, the sizes and the summary figures together. It
// cannot fail and leaves the error text untouched.
bool FreeMat7(TMat7& a, std::string&) {
  a = TMat7{};
  return true;
}

// Keeps the elements whose indices exist in both shapes and zero-fills the rest. Equal sizes
// return at once, even with no block held. The new array is built aside, so a failure leaves the
// old one intact; after success the summary figures are back at their defaults and need a new
// GetSummary7.
bool ReDimMat7(TMat7& a, const TDims7& newSizes, std::string& err) {
  if (a.Dims == newSizes) return true;
  if (!a.Root) {
    err = "Unexpected nil Root [ReDimMat7]";
    return false;
  }
  TMat7 fresh;
  if (!AllocMat7(fresh, newSizes, err)) {
    err += " [ReDimMat7]";
    return false;
  }
  // The new root is not held when position 1 has size 0, and then there is nothing to copy into.
  if (fresh.Root) CopyBox(a.Root.Elems, a.Dims, fresh.Root.Elems, fresh.Dims);
  a = std::move(fresh);
  return true;
}

// Copying onto itself must stop here, as AllocMat7 would release the source before it was read. On
// any failure the target ends up empty.
bool copymat7(const TMat7& src, TMat7& tgt, std::string& err) {
  if (&src == &tgt) return true;
  std::string freeErr;
  if (!src.Root) {
    FreeMat7(tgt, freeErr);
    err = "Unexpected nil Root [copymat7]";
    return false;
  }
  if (!AllocMat7(tgt, src.Dims, err)) {
    FreeMat7(tgt, freeErr);
    err += " [copymat7]";
    return false;
  }
  std::copy(src.Root.Elems.begin(), src.Root.Elems.end(), tgt.Root.Elems.begin());
  // Every other field, summary and counts included, comes from the source.
  tgt.NumNaN = src.NumNaN;
  tgt.NumLow = src.NumLow;
  tgt.NumNeg = src.NumNeg;
  tgt.NumPos = src.NumPos;
  tgt.NumZero = src.NumZero;
  tgt.NumNonZero = src.NumNonZero;
  tgt.ElementCount = src.ElementCount;
  tgt.LargestAbs = src.LargestAbs;
  tgt.SmallestNonZero = src.SmallestNonZero;
  tgt.MaxValue = src.MaxValue;
  tgt.MinValue = src.MinValue;
  tgt.Total = src.Total;
  tgt.TotalPos = src.TotalPos;
  tgt.TotalNeg = src.TotalNeg;
  return true;
}

// Changes the elements only. Summary figures from an earlier GetSummary7 stay as they were and no
// longer describe the array.
bool fillvalue7(TMat7& a, std::string& err, float value) {
  if (NilRoot(a.HoldsData(), err)) {
    err += " [fillvalue7]";
    return false;
  }
  std::fill(a.Root.Elems.begin(), a.Root.Elems.end(), value);
  return true;
}

bool fillvalue7(TMat7& a, std::span<const float> vec, std::string& err) {
  if (NilRoot(a.HoldsData() && vec.data() != nullptr, err)) {
    err += " [fillvalue7]";
    return false;
  }
  // A longer vector is accepted and its surplus ignored; a shorter one is refused before anything
  // is written.
  if (vec.size() < a.Root.size()) {
    err = "Vector shorter than array [fillvalue7]";
    return false;
  }
  std::copy_n(vec.begin(), a.Root.size(), a.Root.Elems.begin());
  return true;
}

bool GetSummary7(TMat7& a, std::string& err) {
  if (NilRoot(a.HoldsData(), err)) {
    err += " [GetSummary7]";
    return false;
  }
  const auto& e = a.Root.Elems;
  const std::int64_t count = NumElements7(a.Dims);
  // The pieces' figures are joined in order: the same on any number of cores.
  // A piece's lanes hold its sums exactly for values spanning up to forty
  // binary orders, which keeps most tables on the vector path.
  constexpr std::size_t kPiece = std::size_t{1} << 13;
  // The division rounds up so that a partial last piece gets a slot: 20000 elements in pieces of
  // 8192 need 3, the last holding 3616. Each piece writes its own slot, so the parallel calls
  // share no result.
  std::vector<TRunSummary> pieces((e.size() + kPiece - 1) / kPiece);
  ForEachPiece(e.size(), kPiece, [&](std::size_t p, std::size_t first, std::size_t last) {
    pieces[p] = SummariseRun(e.data() + first, last - first);
  });
  double maxV = 0, minV = 0;
  // Starting from a real element rather than 0 matters: in an array of negative values alone, 0
  // would stay as a maximum that no element has.
  if (count > 0 && !e.empty()) maxV = minV = e[0];
  TExactSum totPos, totNeg;
  std::int32_t numPos = 0, numNeg = 0;
  float leastAbs = HUGE_VALF;
  // The non-zero element of least absolute value, whatever the signs: the
  // first of them when several share it.
  double smallest = 0;
  for (const TRunSummary& s : pieces) {
    maxV = s.hi > maxV ? s.hi : maxV;
    minV = s.lo < minV ? s.lo : minV;
    totPos.Add(s.totPos);
    totNeg.Add(s.totNeg);
    numPos += s.numPos;
    numNeg += s.numNeg;
    // The strict comparison keeps the earlier piece on a tie, which is what makes the result the
    // first such element of the whole array. Pieces holding only zeros are passed over.
    if (s.numPos + s.numNeg > 0 && s.leastAbs < leastAbs) {
      leastAbs = s.leastAbs;
      smallest = s.firstLeast;
    }
  }
  a.ElementCount = static_cast<std::int32_t>(count);
  a.MaxValue = maxV;
  a.MinValue = minV;
  // Keeps the sign of the extreme value: a maximum of 3 and a minimum of -5 give -5. When both are
  // equally far from zero the minimum is taken.
  a.LargestAbs = std::fabs(maxV) > std::fabs(minV) ? maxV : minV;
  a.SmallestNonZero = smallest;
  a.NumPos = numPos;
  a.NumNeg = numNeg;
  a.NumNonZero = numPos + numNeg;
  a.NumZero = a.ElementCount - a.NumNonZero;
  a.TotalPos = totPos.Value();
  a.TotalNeg = totNeg.Value();
  // The sum of both exact parts, rounded once: adding the two rounded parts
  // would lose what cancels between them.
  TExactSum total = totPos;
  total.Add(totNeg);
  a.Total = total.Value();
  return true;
}

// Refreshes ElementCount and NumNonZero and no other summary figure. The error text carries no
// routine tag, unlike that of GetSummary7.
bool CountNonZero7(TMat7& a, std::string& err) {
  if (NilRoot(a.HoldsData(), err)) return false;
  a.ElementCount = static_cast<std::int32_t>(NumElements7(a.Dims));
  a.NumNonZero = static_cast<std::int32_t>(
      std::count_if(a.Root.Elems.begin(), a.Root.Elems.end(), [](float x) { return x != 0; }));
  return true;
}

bool testzero7(const TMat7& a, bool& isZero, std::string& err) {
  // Set before the check, so a caller that ignores the return value does not read a failed test as
  // an all-zero array.
  isZero = false;
  if (NilRoot(a.HoldsData(), err)) {
    err += " [testzero7]";
    return false;
  }
  isZero = std::none_of(a.Root.Elems.begin(), a.Root.Elems.end(), [](float x) { return x != 0; });
  return true;
}

// The two modes treat the threshold differently. With 0.5, adding turns 0 and -0.25 into +0.5 but
// leaves 0.5 alone, since the test is strict; dropping turns both 0.5 and -0.25 into 0. The count
// covers changed elements only, so existing zeros are not counted when dropping.
bool AddOrDropTiny(TMat7& a, bool add, std::int32_t& count, float threshold, std::string& err) {
  count = 0;
  if (NilRoot(a.HoldsData(), err)) {
    err += " [AddOrDropTiny]";
    return false;
  }
  for (float& x : a.Root.Elems) {
    if (add) {
      if (std::fabs(x) < threshold) {
        x = threshold;
        ++count;
      }
    } else if (x != 0 && std::fabs(x) <= threshold) {
      x = 0;
      ++count;
    }
  }
  return true;
}

void CountBadValuesMat7(TMat7& a) {
  a.NumNaN = 0;
  a.NumLow = 0;
  if (!a.Root) return;
  for (float x : a.Root.Elems) {
    // The two tests are independent, so an element that meets both is counted in both.
    if (x == kNaNMarker) ++a.NumNaN;
    if (x <= -100.0f) ++a.NumLow;
  }
}

bool AllocDoubleMat7(TDoubleMat7& a, const TDims7& sizes, std::string& err) {
  FreeDoubleMat7(a, err);
  bool ok = PerPositionOk(sizes, err);
  // Position 7 has a limit of its own for doubles, tested after the general one. Unlike AllocMat7
  // there is no limit on the total number of elements here, only the refusal in ElementsToHold.
  if (ok && sizes[7] > kMaxDoubleDim7) {
    err = DimTooLarge(sizes[7], kMaxDoubleDim7);
    ok = false;
  }
  ok = ok && NoNegative(sizes, err);
  if (ok) {
    a.Dims = sizes;
    ok = AllocFlat(a.Root, sizes, err);
  }
  if (!ok) {
    std::string freeErr;
    FreeDoubleMat7(a, freeErr);
    err += " [AllocDoubleMat7]";
  }
  return ok;
}

bool FreeDoubleMat7(TDoubleMat7& a, std::string&) {
  a = TDoubleMat7{};
  return true;
}

// Needs both arrays held and of equal shape, and narrows each double to the nearest single. The
// element counts are compared as well as the sizes because the transform writes one target element
// per source element without further checks.
bool CopyDoublemat7PreAlloc(const TDoubleMat7& d, TMat7& a, std::string& err) {
  if (!d.Root)
    err = "Unexpected nil Root A";
  else if (!a.Root)
    err = "Unexpected nil Root B";
  else if (!(d.Dims == a.Dims) || d.Root.size() != a.Root.size())
    err = "Dims of A and B differ";
  else {
    std::transform(d.Root.Elems.begin(), d.Root.Elems.end(), a.Root.Elems.begin(),
                   [](double x) { return static_cast<float>(x); });
    return true;
  }
  err += " [CopyDoublemat7PreAlloc]";
  return false;
}

// Unlike the variant above, this one allocates the target itself. On any failure, a missing source
// included, the target's former contents are gone.
bool copyDoublemat7(const TDoubleMat7& d, TMat7& a, std::string& err) {
  bool ok = true;
  if (!d.Root) {
    err = "Unexpected nil Root";
    ok = false;
  } else {
    ok = AllocMat7(a, d.Dims, err) && CopyDoublemat7PreAlloc(d, a, err);
  }
  if (!ok) {
    std::string freeErr;
    FreeMat7(a, freeErr);
    err += " [copyDoublemat7]";
  }
  return ok;
}

// The sizes are not recorded in the array, so the caller must keep them and pass them again where
// they are needed. Whatever the reason for a failure, the root ends up reset.
bool AllocBoolMat7(TBoolMat7& b, const TDims7& sizes, std::string& err) {
  bool ok = PerPositionOk(sizes, err);
  if (ok) {
    std::string freeErr;
    FreeBoolMat7(b, sizes, freeErr);
    ok = NoNegative(sizes, err) && AllocFlat(b.Root, sizes, err);
  }
  if (!ok) {
    b.Root.Reset();
    err += " [AllocBoolMat7]";
  }
  return ok;
}

bool FreeBoolMat7(TBoolMat7& b, const TDims7&, std::string&) {
  b.Root.Reset();
  return true;
}

void MoveBufToBoolMat7(TBoolMat7& b, const TDims7& sizes, std::span<const bool> buf) {
  // The empty buffer must be turned away here, because size() - 1 below would wrap round to a huge
  // number.
  if (!b.Root || buf.empty()) return;
  const std::size_t want = ElementsToHold(sizes);
  // Slot 0 of the buffer is unused: element k comes from buf[k + 1]. For 6 wanted elements and a
  // buffer of 5 slots, 4 are copied and the last 2 keep their values. The smallest of the three
  // counts also bounds a kNoElements result.
  const std::size_t n = std::min({want, b.Root.size(), buf.size() - 1});
  for (std::size_t k = 0; k < n; ++k) b.Root.Elems[k] = buf[k + 1] ? 1 : 0;
}

// --- two- and one-dimensional arrays -------------------------------------------

namespace {

// Too many rows or columns are refused before the reset, so the old array survives that failure,
// but no other. Zero rows succeed with nothing held; zero columns give held, empty rows. After a
// later failure the array may be partly built, so the caller should release it.
template <class T>
bool AllocRows(TMat2T<T>& a, std::int32_t rows, std::int32_t cols, const char* tag,
               std::string& err) {
  bool ok = true;
  if (rows > kMaxRows2) {
    err = "Too many rows(" + std::to_string(rows) + "), max is " + std::to_string(kMaxRows2);
    ok = false;
  } else if (cols > kMaxCols2) {
    err = "Too many cols(" + std::to_string(cols) + "), max is " + std::to_string(kMaxCols2);
    ok = false;
  }
  if (ok) {
    a.Reset();
    if (rows < 0) {
      err = "Size<0 [SafeGetMem]";
      ok = false;
    } else if (rows > 0) {
      try {
        a.Rows().resize(static_cast<std::size_t>(rows));
        a.SetHeld(true);
        // Rows taken before a failure stay for the release routine.
        for (auto& row : a.Rows()) {
          if (cols < 0) {
            err = "Size<0 [SafeGetMem]";
            ok = false;
            break;
          }
          row.assign(static_cast<std::size_t>(cols), T{});
        }
      } catch (const std::exception&) {
        err = "Out of Memory [SafeGetMem]";
        ok = false;
      }
    }
  }
  if (!ok) err = Tagged(err, tag);
  return ok;
}

// Every row is checked to be long enough before any element is read. The result is built aside, so
// a failure leaves the array and both counts unchanged; on success the counts are swapped, 2 by 3
// becoming 3 by 2. Elements beyond the given counts are dropped.
template <class T>
bool Transpose(TMat2T<T>& a, std::int32_t& rows, std::int32_t& cols, std::string& err) {
  bool ok = false;
  if (rows < 1)
    err = "NRow<1";
  else if (cols < 1)
    err = "NCol<1";
  else if (!a)
    err = "Unexpected Nil Pointer";
  else if (!a.Has(rows, cols) || a.ColCount(1) < cols)
    err = "Array smaller than NRow*NCol";
  else
    ok = true;
  if (ok) {
    for (std::int32_t r = 1; r <= rows && ok; ++r)
      if (a.ColCount(r) < cols) {
        err = "Array smaller than NRow*NCol";
        ok = false;
      }
  }
  if (!ok) {
    err += " [TransposeMat2]";
    return false;
  }
  TMat2T<T> t;
  // The counts change places here, so the row limit now applies to the old column count and can
  // refuse an array that was itself within the limits.
  if (!AllocRows(t, cols, rows, "AllocMat2", err)) {
    err += " [TransposeMat2]";
    return false;
  }
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= cols; ++c) t(c, r) = a(r, c);
  a = std::move(t);
  std::swap(rows, cols);
  return true;
}

// A length over the limit leaves the old array in place, while a negative length or lack of memory
// leaves it reset. Length 0 succeeds with nothing held.
template <class T>
bool NewdimAlloc1(TDim1T<T>& a, std::int32_t len, std::string& err) {
  bool ok = true;
  if (len > kMaxDim7) {
    err = DimTooLarge(len, kMaxDim7);
    ok = false;
  } else {
    a.Reset();
    if (len < 0) {
      err = "Size<0 [SafeGetMem]";
      ok = false;
    } else if (len > 0) {
      try {
        a.Elems().assign(static_cast<std::size_t>(len), T{});
        a.SetHeld(true);
      } catch (const std::exception&) {
        a.Reset();
        err = "Out of Memory [SafeGetMem]";
        ok = false;
      }
    }
  }
  if (!ok) err += " [Alloc1Dim]";
  return ok;
}

}  // namespace

bool AllocMat2(TMat2& a, std::int32_t rows, std::int32_t cols, std::string& err) {
  return AllocRows(a, rows, cols, "AllocMat2", err);
}
bool AllocMat2(TIntMat2& a, std::int32_t rows, std::int32_t cols, std::string& err) {
  return AllocRows(a, rows, cols, "AllocMat2", err);
}
bool FreeMat2(TMat2& a, std::int32_t, std::int32_t, std::string&) {
  a.Reset();
  return true;
}
bool FreeMat2(TIntMat2& a, std::int32_t, std::int32_t, std::string&) {
  a.Reset();
  return true;
}
bool TransposeMat2(TMat2& a, std::int32_t& rows, std::int32_t& cols, std::string& err) {
  return Transpose(a, rows, cols, err);
}
bool TransposeMat2(TIntMat2& a, std::int32_t& rows, std::int32_t& cols, std::string& err) {
  return Transpose(a, rows, cols, err);
}
bool AllocBoolMat2(TBoolMat2& a, std::int32_t rows, std::int32_t cols, std::string& err) {
  return AllocRows(a, rows, cols, "AllocBoolMat2", err);
}
bool FreeBoolMat2(TBoolMat2& a, std::int32_t, std::int32_t, std::string&) {
  a.Reset();
  return true;
}

bool Alloc1Dim(TSingle1Dim& a, std::int32_t len, std::string& err) { return NewdimAlloc1(a, len, err); }
bool Alloc1Dim(TInt1Dim& a, std::int32_t len, std::string& err) { return NewdimAlloc1(a, len, err); }
bool Free1Dim(TSingle1Dim& a, std::int32_t, std::string&) {
  a.Reset();
  return true;
}
bool Free1Dim(TInt1Dim& a, std::int32_t, std::string&) {
  a.Reset();
  return true;
}

// --- small helpers --------------------------------------------------------------

void UnpackDims7(const TDims7& d, std::int32_t& d1, std::int32_t& d2, std::int32_t& d3,
                 std::int32_t& d4, std::int32_t& d5, std::int32_t& d6, std::int32_t& d7) {
  d1 = d[1];
  d2 = d[2];
  d3 = d[3];
  d4 = d[4];
  d5 = d[5];
  d6 = d[6];
  d7 = d[7];
}

// Returns the signed product, so (1,1,1,1,-2,3,4) gives -24. A product beyond the 64-bit range is
// held at the largest value instead of wrapping, which lets a size check still see it as too
// large.
std::int64_t NumElements7(const TDims7& d) noexcept {
  bool neg = false;
  unsigned __int128 p = 1;
  constexpr unsigned __int128 kCap = static_cast<unsigned __int128>(INT64_MAX);
  for (int k = 1; k <= 7; ++k) {
    // The loop runs to the end even after the cap is passed, so a 0 in any position gives 0.
    if (d[k] == 0) return 0;
    if (d[k] < 0) neg = !neg;
    // Widening before abs matters: the smallest 32-bit value has no positive counterpart in 32
    // bits.
    const auto m = static_cast<unsigned __int128>(std::abs(static_cast<std::int64_t>(d[k])));
    p = p > kCap ? p : p * m;  // saturates: a capped product stays capped
  }
  if (p > kCap) p = kCap;
  const auto r = static_cast<std::int64_t>(p);
  return neg ? -r : r;
}

bool AnyDimZero(const TDims7& d) noexcept {
  for (int k = 1; k <= 7; ++k)
    if (d[k] == 0) return true;
  return false;
}

// Lists the last n positions, fastest first: sizes (1,1,1,1,2,3,4) with n = 3 give "4*3*2". An n
// above 7 is cut to 7, and an n of 0 or less gives "1".
std::string DimsText7(const TDims7& d, int n) {
  n = std::min(n, 7);
  if (n <= 0) return "1";
  std::string s;
  for (int p = 7; p >= 8 - n; --p) {
    if (p != 7) s += '*';
    s += std::to_string(d[p]);
  }
  return s;
}

// --- masks and reductions -------------------------------------------------------

bool ReduceDim(const TDims7& dims, TDims7& newDims, int j, std::string& err) {
  if (j < 1 || j > 7) {
    err = "JDim <1 or >7 [ReduceDim]";
    return false;
  }
  // Position j is removed by moving positions 1 to j-1 up by one and putting 1 in front:
  // (2,3,4,5,6,7,8) with j = 3 becomes (1,2,3,5,6,7,8). Working on a copy lets dims and newDims be
  // the same object, as in FindMaskedDim.
  TDims7 r = dims;
  r[1] = 1;
  for (int p = 2; p <= j; ++p) r[p] = dims[p - 1];
  newDims = r;
  return true;
}

bool FindMaskedDim(const TDims7& dims, int n, const TMask7& mask, TDims7& newDims, int& newN,
                   std::string& err) {
  newDims = dims;
  newN = n;
  bool ok = n >= 0 && n <= 7;
  // Positions beyond the n in use must be marked -1, since there is nothing there to sum or fix.
  for (int p = 1; ok && p <= 7 - n; ++p)
    if (mask[p] != -1) ok = false;
  if (!ok) {
    err = "Bad Mask [FindMaskedDim]";
    return false;
  }
  // Going upwards is essential. Removing j moves only the positions below it, which are already
  // done, so mask[j] still matches its size for each later j.
  for (int j = 8 - n; j <= 7; ++j) {
    if (mask[j] == -1) continue;
    if (!ReduceDim(newDims, newDims, j, err)) {
      err += " [FindMaskedDim]";
      return false;
    }
    --newN;
  }
  return true;
}

// Masked positions come first, negated, from 7 down; kept ones follow in rising order. With only 6
// and 7 kept the map is (-5,-4,-3,-2,-1,6,7). So map[7] and map[6] are the two highest kept
// positions, and are negative when too few are kept.
void FindMap(const TMask7& mask, TMap7& map) {
  int k = 1;
  for (int p = 7; p >= 1; --p)
    if (mask[p] != -1) map[k++] = -p;
  for (int p = 1; p <= 7; ++p)
    if (mask[p] == -1) map[k++] = p;
}

namespace {

// ReduceMat7, and, where rest is given, what each target element lacks of
// the exact sum it stands for: its own rounding to single plus the rests of
// the source elements it sums (srcRest, in the source's layout, or none).
bool ReduceWithRest(const TMat7& src, const std::vector<double>* srcRest, int j, std::int32_t e, TMat7& tgt,
                    std::vector<double>* rest, std::string& err) {
  TDims7 want;
  // The target must already be allocated with exactly the sizes ReduceDim gives; this routine
  // never allocates it.
  bool ok = !NilRoot(tgt.HoldsData(), err) && !NilRoot(src.HoldsData(), err) &&
            ReduceDim(src.Dims, want, j, err);
  if (ok && !(want == tgt.Dims)) {
    err = "Target Dims<>Reduced Dims";
    ok = false;
  }
  // A fixing entry beyond the size would read outside the source.
  if (ok && e > src.Dims[j]) {
    err = "Mask>Dim";
    ok = false;
  }
  if (!ok) {
    err += " [ReduceMat7]";
    return false;
  }
  // The block is seen as outer * len * inner, with entry (o, k, i) at (o*len + k)*inner + i. Sizes
  // (1,1,1,1,2,3,4) with j = 6 give outer 2, len 3 and inner 4, and the target holds 2*4 = 8
  // elements at o*inner + i.
  std::int64_t outer = 1, inner = 1;
  for (int p = 1; p < j; ++p) outer *= src.Dims[p];
  for (int p = j + 1; p <= 7; ++p) inner *= src.Dims[p];
  const std::int64_t len = src.Dims[j];
  const float* s = src.Root.data();
  float* t = tgt.Root.data();
  const double* sr = srcRest && !srcRest->empty() ? srcRest->data() : nullptr;
  double* tr = nullptr;
  if (rest) {
    rest->assign(tgt.Root.size(), 0.0);
    tr = rest->data();
  }
  // Nothing to write, and blocks would be 0 below, where it is used as a divisor.
  if (outer <= 0 || inner <= 0) return true;
  // An entry of 1 or more copies that single slice, along with its rests. Any smaller value leads
  // to the summing below.
  if (e >= 1) {
    for (std::int64_t o = 0; o < outer; ++o) {
      std::copy_n(s + (o * len + (e - 1)) * inner, inner, t + o * inner);
      if (tr && sr) std::copy_n(sr + (o * len + (e - 1)) * inner, inner, tr + o * inner);
    }
    return true;
  }
  // Sums along j, exact and rounded once to a 64-bit real, then stored as
  // single; a block of neighbouring runs at a time, blocks to the cores.
  // Doubles hold a block's sums exactly when its values span few enough
  // binary orders; other blocks are summed again exactly.
  constexpr std::int64_t kBlock = 4096;
  const std::int64_t blocks = (inner + kBlock - 1) / kBlock;
  const std::int64_t perBlock = len * std::min(kBlock, inner);
  const auto tasks = static_cast<std::size_t>(outer * blocks);
  // Groups small tasks until a piece covers about 65536 source elements: len 3 with inner 4 is 12
  // elements per task, so 5461 tasks go together. Larger tasks get a piece each, and the inner
  // maximum avoids dividing by 0 when len is 0.
  const auto per = static_cast<std::size_t>(std::max<std::int64_t>(1, (std::int64_t{1} << 16) / std::max<std::int64_t>(perBlock, 1)));
  ForEachPiece(tasks, per, [&](std::size_t, std::size_t first, std::size_t last) {
    std::vector<double> acc(static_cast<std::size_t>(std::min(kBlock, inner)));
    std::vector<TExactSum> exact;
    std::vector<double> lack(sr ? acc.size() : 0);
    for (std::size_t task = first; task < last; ++task) {
      // A task number encodes the outer index and the block. With inner = 10000 there are 3
      // blocks, so task 5 is o = 1 and i0 = 8192, with a width of 1808. No two tasks share target
      // elements, so they can run side by side.
      const std::int64_t o = static_cast<std::int64_t>(task) / blocks;
      const std::int64_t i0 = static_cast<std::int64_t>(task) % blocks * kBlock;
      const std::int64_t w = std::min(kBlock, inner - i0);
      const auto uw = static_cast<std::size_t>(w);
      std::fill_n(acc.begin(), w, 0.0);
      float big = 0, least = HUGE_VALF;
      for (std::int64_t k = 0; k < len; ++k) AddEach(s + (o * len + k) * inner + i0, uw, acc.data(), big, least);
      const std::int64_t at = o * inner + i0;
      const bool lanes = LanesHoldExactly(big, least, static_cast<std::size_t>(len));
      // What the summed singles lacked of their own sums (each a fraction of
      // a single's last place): each element then stands for the sum of the
      // header's elements below it.
      if (sr) {
        std::fill_n(lack.begin(), w, 0.0);
        for (std::int64_t k = 0; k < len; ++k) {
          const double* run = sr + (o * len + k) * inner + i0;
          for (std::size_t i = 0; i < uw; ++i) lack[i] += run[i];
        }
      }
      if (!lanes) {
        exact.assign(uw, TExactSum{});
        for (std::int64_t k = 0; k < len; ++k) {
          const float* run = s + (o * len + k) * inner + i0;
          for (std::size_t i = 0; i < uw; ++i) exact[i].Add(run[i]);
        }
        if (sr)
          for (std::size_t i = 0; i < uw; ++i) exact[i].Add(lack[i]);
        // From here acc already includes the lack in this branch, so the store below adds the lack
        // only on the lanes path. Adding it in both would count it twice.
        for (std::size_t i = 0; i < uw; ++i) acc[i] = exact[i].Value();
      }
      for (std::size_t i = 0; i < uw; ++i)
        t[at + static_cast<std::int64_t>(i)] = static_cast<float>(lanes && sr ? acc[i] + lack[i] : acc[i]);
      if (!tr) continue;
      for (std::size_t i = 0; i < uw; ++i) {
        const double single = t[at + static_cast<std::int64_t>(i)];
        if (!lanes) {
          // Taking the stored single away from the exact sum leaves what the rounding lost, which
          // is the rest of this element.
          exact[i].Add(-single);
          tr[at + static_cast<std::int64_t>(i)] = exact[i].Value();
        } else {
          // the lanes' sum less its single is exact, and its lack is added
          // to a double's last place
          tr[at + static_cast<std::int64_t>(i)] = sr ? (acc[i] - single) + lack[i] : acc[i] - single;
        }
      }
    }
  });
  return true;
}

}  // namespace

// Does one step of a reduction into a target the caller has allocated. Any e below 1 sums, -1
// included; skipping positions marked -1 is the work of ReduceMat7_2.
bool ReduceMat7(const TMat7& src, int j, std::int32_t e, TMat7& tgt, std::string& err) {
  return ReduceWithRest(src, nullptr, j, e, tgt, nullptr, err);
}

bool ReduceMat7_2(const TMat7& src0, const TMask7& mask, TMat7& tgt, std::string& err) {
  return ReduceMat7_2(src0, mask, tgt, nullptr, err);
}

// Removes the masked positions in rising order, for the reason given in FindMaskedDim. On success
// rest holds one value per target element, or is empty when no rounding was lost. On failure both
// the target and rest are empty.
bool ReduceMat7_2(const TMat7& src0, const TMask7& mask, TMat7& tgt, std::vector<double>* rest,
                  std::string& err) {
  if (rest) rest->clear();
  // The target may be the source itself: work from a copy then.
  TMat7 aliasCopy;
  if (&src0 == &tgt) aliasCopy = src0;
  const TMat7& src = (&src0 == &tgt) ? aliasCopy : src0;

  std::string freeErr;
  TMat7 work;
  const TMat7* cur = &src;
  bool ok = true;
  if (!src.Root) {
    err = "Unexpected Nil A Pointer";
    ok = false;
  } else {
    FreeMat7(tgt, freeErr);
  }
  bool masked = false;
  std::vector<double> curRest, nextRest;
  for (int j = 1; ok && j <= 7; ++j) {
    const std::int32_t m = mask[j];
    if (m == -1) continue;
    TDims7 nd;
    TMat7 next;
    // Each step reads the previous result through cur and writes into a fresh array, which
    // replaces work only once the step is finished. In the first step curRest is empty, which
    // counts as having no rests.
    ok = ReduceDim(cur->Dims, nd, j, err) && AllocMat7(next, nd, err) &&
         ReduceWithRest(*cur, rest ? &curRest : nullptr, j, m, next, rest ? &nextRest : nullptr, err);
    if (ok) {
      work = std::move(next);
      cur = &work;
      curRest.swap(nextRest);
      masked = true;
    }
  }
  if (ok) {
    // With no position masked the result is a full copy, summary figures included. A reduced
    // result has default summary figures and needs GetSummary7.
    if (!masked)
      ok = copymat7(src, tgt, err);
    else
      tgt = std::move(work);
  }
  // No rest where nothing was summed.
  if (ok && rest && std::any_of(curRest.begin(), curRest.end(), [](double r) { return r != 0; }))
    rest->swap(curRest);
  if (!ok) {
    FreeMat7(work, freeErr);
    FreeMat7(tgt, freeErr);
    // Releases never fail here, so no release texts and no leading "!".
    err += "   [ReduceMat7_2]";
  }
  return ok;
}

namespace {

// Steps shared by the write-back routines: index list, map, row/col checks.
bool PrepareWrite(const TMat7& a, const TDims7& dims, const TMask7& mask, std::int32_t rowCount,
                  std::int32_t colCount, TInt7& idx, int& rdim, int& cdim, bool& anyElement,
                  std::string& err) {
  if (NilRoot(a.HoldsData(), err)) return false;
  if (!(dims == a.Dims)) {
    err = "OldDims<>Array Dims";
    return false;
  }
  for (int p = 1; p <= 7; ++p) {
    const std::int32_t m = mask[p];
    if (m == -1) {
      // Shown positions start at 1. The callers overwrite the row and column positions, so a third
      // shown position stays at 1 and only its first entry is written.
      idx[p] = 1;
    } else if (m == 0) {
      // A 0 stands for a sum over many elements, which cannot be written back to any single one.
      err = "Unexpected 0 in mask";
      return false;
    } else if (m < -1) {
      err = "Mask<-1";
      return false;
    } else if (m > dims[p]) {
      err = "Mask>Dim";
      return false;
    } else {
      idx[p] = m;
    }
  }
  TMap7 map;
  FindMap(mask, map);
  // The highest shown position gives the rows and the next one the columns: with mask
  // (1,1,1,1,2,-1,-1) rows run along position 7 and columns along position 6. The tests that
  // follow catch masks showing fewer than two positions.
  rdim = map[7];
  cdim = map[6];
  if (rdim < 1) {
    err = "RDim<1";
    return false;
  }
  if (cdim < 1) {
    err = "CDim<1";
    return false;
  }
  if (rowCount != dims[rdim]) {
    err = "OldDims[RDim]<>NewRow";
    return false;
  }
  if (colCount != dims[cdim]) {
    err = "OldDims[CDim]<>NewCol";
    return false;
  }
  // A further shown position of size 0 means the slice holds no element.
  anyElement = true;
  for (int p = 1; p <= 7; ++p)
    if (p != rdim && p != cdim && mask[p] == -1 && dims[p] < 1) anyElement = false;
  return true;
}

}  // namespace

bool AlterSubMatrix(TMat7& a, const TDims7& dims, const TMask7& mask, const TMat2& values,
                    std::int32_t rowCount, std::int32_t colCount, std::string& err) {
  TInt7 idx;
  int rdim = 0, cdim = 0;
  bool anyElement = false;
  bool ok = PrepareWrite(a, dims, mask, rowCount, colCount, idx, rdim, cdim, anyElement, err);
  if (ok && rowCount > 0 && colCount > 0) {
    // Every row is checked before the first write, so a matrix that is too small leaves the array
    // unchanged.
    for (std::int32_t r = 1; ok && r <= rowCount; ++r)
      if (!values.Has(r, colCount)) {
        err = "Matrix smaller than NewRow*NewCol";
        ok = false;
      }
  }
  if (!ok) {
    err += " [AlterSubMatrix]";
    return false;
  }
  if (!anyElement) return true;
  for (std::int32_t r = 1; r <= rowCount; ++r) {
    idx[rdim] = r;
    for (std::int32_t c = 1; c <= colCount; ++c) {
      idx[cdim] = c;
      a.At(idx) = values(r, c);
    }
  }
  return true;
}

// Writes a single element of the slice that AlterSubMatrix would fill. Row and column are tested
// against the given counts first, and PrepareWrite then ties those counts to the array's real
// sizes, so the final index lies inside the block.
bool AlterSubMatrixElement(TMat7& a, const TDims7& dims, std::int32_t row, std::int32_t col,
                           const TMask7& mask, float value, std::int32_t rowCount,
                           std::int32_t colCount, std::string& err) {
  bool ok = false;
  TInt7 idx;
  int rdim = 0, cdim = 0;
  bool anyElement = false;
  if (row < 1)
    err = "Row<1";
  else if (row > rowCount)
    err = "Row>NewRow";
  else if (col < 1)
    err = "Col<1";
  else if (col > colCount)
    err = "Col>NewCol";
  else
    ok = PrepareWrite(a, dims, mask, rowCount, colCount, idx, rdim, cdim, anyElement, err);
  if (!ok) {
    err += " [AlterSubMatrixElement]";
    return false;
  }
  if (!anyElement) return true;
  idx[rdim] = row;
  idx[cdim] = col;
  a.At(idx) = value;
  return true;
}

}  // namespace kx
