// Arrays of up to seven dimensions (real, double and boolean), small two- and
// one-dimensional arrays, masks and reductions over dimensions.
//
// Positions are numbered 1..7; a header of n dimensions keeps its dimension k
// at position 8-k, so its first dimension is position 7. Elements are stored
// flat with position 7 varying fastest (the order of real data on file).
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace kx {

inline constexpr std::int32_t kMaxDim7 = 67108862;         // size of any position
inline constexpr std::int64_t kMaxElements7 = 268435455;   // elements of a TMat7
inline constexpr std::int32_t kMaxDoubleDim7 = 33554430;   // position 7 of a TDoubleMat7
inline constexpr std::int32_t kMaxRows2 = 67108862;
inline constexpr std::int32_t kMaxCols2 = 67108862;
// Marker the header-array reader puts in place of values that are not finite.
inline constexpr float kNaNMarker = 424242.0f;

// Seven signed entries addressed by position 1..7: sizes, masks, index lists
// and position maps.
struct TInt7 {
  std::array<std::int32_t, 7> v{};

  std::int32_t& operator[](int pos) noexcept {
    assert(pos >= 1 && pos <= 7);
    return v[static_cast<std::size_t>(pos - 1)];
  }
  std::int32_t operator[](int pos) const noexcept {
    assert(pos >= 1 && pos <= 7);
    return v[static_cast<std::size_t>(pos - 1)];
  }
  bool operator==(const TInt7&) const = default;

  static TInt7 Filled(std::int32_t x) noexcept {
    TInt7 t;
    t.v.fill(x);
    return t;
  }
};
using TDims7 = TInt7;
using TMask7 = TInt7;
using TMap7 = TInt7;

// Sizes of a header's dimensions 1..n (n <= 7) placed at positions 7, 6, ...;
// the unused positions get size 1. Extra sizes beyond seven are ignored.
TDims7 HeaderDims7(std::initializer_list<std::int32_t> headerSizes) noexcept;
// A mask that shows every position.
inline TMask7 AllShownMask7() noexcept { return TInt7::Filled(-1); }

// Flat offset of the 1-based indices idx within sizes dims (position 7 fastest).
std::int64_t FlatIndex7(const TDims7& dims, const TInt7& idx) noexcept;

// Reference to a flat block of elements; nil when nothing is held. A held
// block may have no elements (a size of 0 at a position other than 1).
template <class T>
struct TFlatRoot {
  std::vector<T> Elems;
  bool Held = false;

  explicit operator bool() const noexcept { return Held; }
  bool operator==(std::nullptr_t) const noexcept { return !Held; }
  void Reset() noexcept {
    std::vector<T>().swap(Elems);
    Held = false;
  }
  std::size_t size() const noexcept { return Elems.size(); }
  T& operator[](std::size_t k) noexcept {
    assert(k < Elems.size());
    return Elems[k];
  }
  const T& operator[](std::size_t k) const noexcept {
    assert(k < Elems.size());
    return Elems[k];
  }
  T* data() noexcept { return Elems.data(); }
  const T* data() const noexcept { return Elems.data(); }
};

// Single-precision array of up to seven dimensions with its summary. A
// default-constructed record is empty (Root nil, every field zero).
struct TMat7 {
  TFlatRoot<float> Root;
  TDims7 Dims{};
  std::int32_t NumNaN = 0;
  std::int32_t NumLow = 0;
  std::int32_t NumNeg = 0;
  std::int32_t NumPos = 0;
  std::int32_t NumZero = 0;
  std::int32_t NumNonZero = 0;
  std::int32_t ElementCount = 0;
  double LargestAbs = 0;
  double SmallestNonZero = 0;
  double MaxValue = 0;
  double MinValue = 0;
  double Total = 0;
  double TotalPos = 0;
  double TotalNeg = 0;

  bool HoldsData() const noexcept { return Root.Held; }
  // Element at 1-based indices (one per position 1..7); must hold data.
  float& At(const TInt7& idx) noexcept { return Root[static_cast<std::size_t>(FlatIndex7(Dims, idx))]; }
  float At(const TInt7& idx) const noexcept { return Root[static_cast<std::size_t>(FlatIndex7(Dims, idx))]; }
  float& At(int i1, int i2, int i3, int i4, int i5, int i6, int i7) noexcept {
    return At(TInt7{{i1, i2, i3, i4, i5, i6, i7}});
  }
  float At(int i1, int i2, int i3, int i4, int i5, int i6, int i7) const noexcept {
    return At(TInt7{{i1, i2, i3, i4, i5, i6, i7}});
  }
  // All elements in storage order.
  std::span<float> Flat() noexcept { return {Root.data(), Root.size()}; }
  std::span<const float> Flat() const noexcept { return {Root.data(), Root.size()}; }
};

// Double-precision twin, for running sums.
struct TDoubleMat7 {
  TFlatRoot<double> Root;
  TDims7 Dims{};

  bool HoldsData() const noexcept { return Root.Held; }
  double& At(const TInt7& idx) noexcept { return Root[static_cast<std::size_t>(FlatIndex7(Dims, idx))]; }
  double At(const TInt7& idx) const noexcept { return Root[static_cast<std::size_t>(FlatIndex7(Dims, idx))]; }
};

// Boolean array of seven positions; the owner keeps the sizes. Elements are
// 1-byte booleans (0 or 1).
struct TBoolMat7 {
  TFlatRoot<std::uint8_t> Root;

  bool HoldsData() const noexcept { return Root.Held; }
  bool Get(const TDims7& dims, const TInt7& idx) const noexcept {
    return Root[static_cast<std::size_t>(FlatIndex7(dims, idx))] != 0;
  }
  void Set(const TDims7& dims, const TInt7& idx, bool b) noexcept {
    Root[static_cast<std::size_t>(FlatIndex7(dims, idx))] = b ? 1 : 0;
  }
};

// Two-dimensional array of rows 1..NRow and columns 1..NCol (the owner keeps
// the counts). Nil when no row table is held.
template <class T>
class TMat2T {
 public:
  bool IsNil() const noexcept { return !held_; }
  explicit operator bool() const noexcept { return held_; }
  bool operator==(std::nullptr_t) const noexcept { return !held_; }
  std::int32_t RowCount() const noexcept { return static_cast<std::int32_t>(rows_.size()); }
  // Columns held by row r (0 when the row was never allocated).
  std::int32_t ColCount(std::int32_t r) const noexcept {
    return static_cast<std::int32_t>(rows_[static_cast<std::size_t>(r - 1)].size());
  }
  T& operator()(std::int32_t r, std::int32_t c) noexcept {
    return rows_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }
  const T& operator()(std::int32_t r, std::int32_t c) const noexcept {
    return rows_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }
  // Holds element (r, c).
  bool Has(std::int32_t r, std::int32_t c) const noexcept {
    return held_ && r >= 1 && c >= 1 && static_cast<std::size_t>(r) <= rows_.size() &&
           static_cast<std::size_t>(c) <= rows_[static_cast<std::size_t>(r - 1)].size();
  }
  std::vector<T>& Row(std::int32_t r) noexcept { return rows_[static_cast<std::size_t>(r - 1)]; }
  const std::vector<T>& Row(std::int32_t r) const noexcept {
    return rows_[static_cast<std::size_t>(r - 1)];
  }

  // Storage for the allocation routines.
  std::vector<std::vector<T>>& Rows() noexcept { return rows_; }
  void SetHeld(bool h) noexcept { held_ = h; }
  void Reset() noexcept {
    std::vector<std::vector<T>>().swap(rows_);
    held_ = false;
  }

 private:
  std::vector<std::vector<T>> rows_;
  bool held_ = false;
};
using TMat2 = TMat2T<float>;               // single-precision reals
using TIntMat2 = TMat2T<std::int32_t>;     // 32-bit integers
using TBoolMat2 = TMat2T<std::uint8_t>;    // 1-byte booleans

// One block of N elements addressed 1..N. Nil when nothing is held.
template <class T>
class TDim1T {
 public:
  bool IsNil() const noexcept { return !held_; }
  explicit operator bool() const noexcept { return held_; }
  bool operator==(std::nullptr_t) const noexcept { return !held_; }
  std::int32_t Length() const noexcept { return static_cast<std::int32_t>(v_.size()); }
  T& operator()(std::int32_t i) noexcept {
    assert(i >= 1 && static_cast<std::size_t>(i) <= v_.size());
    return v_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(std::int32_t i) const noexcept {
    assert(i >= 1 && static_cast<std::size_t>(i) <= v_.size());
    return v_[static_cast<std::size_t>(i - 1)];
  }
  T* data() noexcept { return v_.data(); }
  const T* data() const noexcept { return v_.data(); }

  std::vector<T>& Elems() noexcept { return v_; }
  void SetHeld(bool h) noexcept { held_ = h; }
  void Reset() noexcept {
    std::vector<T>().swap(v_);
    held_ = false;
  }

 private:
  std::vector<T> v_;
  bool held_ = false;
};
using TSingle1Dim = TDim1T<float>;
using TInt1Dim = TDim1T<std::int32_t>;

// --- seven-dimension arrays ----------------------------------------------------
// Each routine returns a success flag; a failure sets the message and appends
// " [RoutineName]".

// Releases the array, checks limits ("Dimension too large(", "Array size ("),
// stores the sizes and allocates zero-filled. A negative size gives "Size<0".
// False with AllocMat7's message when no array of these sizes can be made.
bool SizesFitMat7(const TDims7& sizes, std::string& err);
bool AllocMat7(TMat7& a, const TDims7& sizes, std::string& err);
bool FreeMat7(TMat7& a, std::string& err);
// Keeps the elements within both the old and new sizes; on failure the array
// keeps its contents.
bool ReDimMat7(TMat7& a, const TDims7& newSizes, std::string& err);
bool copymat7(const TMat7& src, TMat7& tgt, std::string& err);
bool fillvalue7(TMat7& a, std::string& err, float value);
// Fills in storage order from vec, which must hold at least the element count.
bool fillvalue7(TMat7& a, std::span<const float> vec, std::string& err);
bool GetSummary7(TMat7& a, std::string& err);
bool CountNonZero7(TMat7& a, std::string& err);
bool testzero7(const TMat7& a, bool& isZero, std::string& err);
// Add: |x| < t becomes t; drop: non-zero |x| <= t becomes 0. count = elements set.
bool AddOrDropTiny(TMat7& a, bool add, std::int32_t& count, float threshold, std::string& err);
void CountBadValuesMat7(TMat7& a);

bool AllocDoubleMat7(TDoubleMat7& a, const TDims7& sizes, std::string& err);
bool FreeDoubleMat7(TDoubleMat7& a, std::string& err);
// Both arrays hold data and have equal sizes; each element rounded to single.
bool CopyDoublemat7PreAlloc(const TDoubleMat7& d, TMat7& a, std::string& err);
bool copyDoublemat7(const TDoubleMat7& d, TMat7& a, std::string& err);

bool AllocBoolMat7(TBoolMat7& b, const TDims7& sizes, std::string& err);
bool FreeBoolMat7(TBoolMat7& b, const TDims7& sizes, std::string& err);
// Copies buf[1], buf[2], ... into the array in storage order (buf[0] unused);
// copies no more than buf holds.
void MoveBufToBoolMat7(TBoolMat7& b, const TDims7& sizes, std::span<const bool> buf);

// --- two- and one-dimensional arrays -------------------------------------------

bool AllocMat2(TMat2& a, std::int32_t rows, std::int32_t cols, std::string& err);
bool AllocMat2(TIntMat2& a, std::int32_t rows, std::int32_t cols, std::string& err);
bool FreeMat2(TMat2& a, std::int32_t rows, std::int32_t cols, std::string& err);
bool FreeMat2(TIntMat2& a, std::int32_t rows, std::int32_t cols, std::string& err);
// Swaps rows and columns; rows and cols are updated.
bool TransposeMat2(TMat2& a, std::int32_t& rows, std::int32_t& cols, std::string& err);
bool TransposeMat2(TIntMat2& a, std::int32_t& rows, std::int32_t& cols, std::string& err);
bool AllocBoolMat2(TBoolMat2& a, std::int32_t rows, std::int32_t cols, std::string& err);
bool FreeBoolMat2(TBoolMat2& a, std::int32_t rows, std::int32_t cols, std::string& err);

bool Alloc1Dim(TSingle1Dim& a, std::int32_t len, std::string& err);
bool Alloc1Dim(TInt1Dim& a, std::int32_t len, std::string& err);
bool Free1Dim(TSingle1Dim& a, std::int32_t len, std::string& err);
bool Free1Dim(TInt1Dim& a, std::int32_t len, std::string& err);

// --- small helpers --------------------------------------------------------------

void UnpackDims7(const TDims7& d, std::int32_t& d1, std::int32_t& d2, std::int32_t& d3,
                 std::int32_t& d4, std::int32_t& d5, std::int32_t& d6, std::int32_t& d7);
std::int64_t NumElements7(const TDims7& d) noexcept;
bool AnyDimZero(const TDims7& d) noexcept;
// Sizes of positions 7, 6, ..., 8-n joined by "*"; "1" for n = 0.
std::string DimsText7(const TDims7& d, int n);

// --- masks and reductions -------------------------------------------------------
// Mask entries: -1 shown, 0 summed, k >= 1 fixed at element k.

// Removes position j: position 1 becomes 1, positions 2..j take 1..j-1.
bool ReduceDim(const TDims7& dims, TDims7& newDims, int j, std::string& err);
bool FindMaskedDim(const TDims7& dims, int n, const TMask7& mask, TDims7& newDims, int& newN,
                   std::string& err);
// Not-shown positions (negated, decreasing), then shown ones (increasing).
void FindMap(const TMask7& mask, TMap7& map);
// tgt must be allocated with the sizes ReduceDim gives for j. e <= 0 sums
// along j, e >= 1 fixes element e (at most the size: "Mask>Dim").
bool ReduceMat7(const TMat7& src, int j, std::int32_t e, TMat7& tgt, std::string& err);
bool ReduceMat7_2(const TMat7& src, const TMask7& mask, TMat7& tgt, std::string& err);
// The same, and in rest, for each element of the target in its order, what
// its single lacks of the exact sum of the source elements it stands for;
// empty when no element lacks anything (nothing was summed, or every sum is
// a single).
bool ReduceMat7_2(const TMat7& src, const TMask7& mask, TMat7& tgt, std::vector<double>* rest,
                  std::string& err);
// Writes values(1..rowCount, 1..colCount) into the slice the mask selects.
bool AlterSubMatrix(TMat7& a, const TDims7& dims, const TMask7& mask, const TMat2& values,
                    std::int32_t rowCount, std::int32_t colCount, std::string& err);
bool AlterSubMatrixElement(TMat7& a, const TDims7& dims, std::int32_t row, std::int32_t col,
                           const TMask7& mask, float value, std::int32_t rowCount,
                           std::int32_t colCount, std::string& err);

}  // namespace kx
