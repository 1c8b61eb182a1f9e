// Guarded allocation, counted string vectors and bounded numeric arrays: the
// floor every record of the data library is built on.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace kx {

// Largest upper bounds (arrays hold indices 0..n). They keep every block
// within what a 32-bit program could address; stored files rely on them.
inline constexpr std::int64_t kMaxPtr = 67108862;     // string slots, rows
inline constexpr std::int64_t kMaxLongInt = 67108862;
inline constexpr std::int64_t kMaxInteger = 67108862;
inline constexpr std::int64_t kMaxSingle = 67108862;
inline constexpr std::int64_t kMaxDouble = 33554430;
inline constexpr std::int64_t kMaxBool = 268435454;
inline constexpr std::int64_t kMaxChar = 268435454;
inline constexpr std::int64_t kMaxArrBytes = 268435455;  // column limit = this / element size

namespace detail {
template <class T>
inline constexpr bool kCallocable =
    std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>;

template <class T>
struct BlockDeleter {
  void operator()(T* p) const noexcept {
    if constexpr (kCallocable<T>) {
      std::free(p);
    } else {
      delete[] p;
    }
  }
};
}  // namespace detail

// An owned, zero-filled block of elements 0..High(). Nil (IsNil) when it holds
// nothing; a block of zero elements is never held. Copies are deep.
template <class T>
class TGuardVec {
 public:
  TGuardVec() = default;
  TGuardVec(TGuardVec&& o) noexcept : p_(std::move(o.p_)), n_(std::exchange(o.n_, 0)) {}
  TGuardVec& operator=(TGuardVec&& o) noexcept {
    if (this != &o) {
      p_ = std::move(o.p_);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  TGuardVec(const TGuardVec& o) { CopyFrom(o); }
  TGuardVec& operator=(const TGuardVec& o) {
    if (this != &o) {
      TGuardVec t(o);
      *this = std::move(t);
    }
    return *this;
  }
  ~TGuardVec() = default;

  bool IsNil() const noexcept { return n_ == 0; }
  explicit operator bool() const noexcept { return n_ != 0; }
  // Upper bound of the held block; -1 when nil.
  std::int64_t High() const noexcept { return static_cast<std::int64_t>(n_) - 1; }
  std::size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }

  T& operator[](std::size_t i) noexcept {
    assert(i < n_);
    return p_[i];
  }
  const T& operator[](std::size_t i) const noexcept {
    assert(i < n_);
    return p_[i];
  }
  T* data() noexcept { return p_.get(); }
  const T* data() const noexcept { return p_.get(); }
  T* begin() noexcept { return p_.get(); }
  T* end() noexcept { return p_.get() + n_; }
  const T* begin() const noexcept { return p_.get(); }
  const T* end() const noexcept { return p_.get() + n_; }
  std::span<T> Span() noexcept { return {p_.get(), n_}; }
  std::span<const T> Span() const noexcept { return {p_.get(), n_}; }

  // Releases the block; the vector becomes nil.
  void Reset() noexcept {
    p_.reset();
    n_ = 0;
  }

  // Takes a zero-filled block of count elements (count > 0). False when the
  // platform has no memory for it; the vector is then nil.
  bool TryAllocate(std::size_t count) noexcept {
    Reset();
    if (count == 0) return true;
    // No machine holds a terabyte block: refuse before asking the platform.
    if (count > (std::size_t{1} << 40) / sizeof(T)) return false;
    if constexpr (detail::kCallocable<T>) {
      void* mem = std::calloc(count, sizeof(T));
      if (mem == nullptr) return false;
      p_.reset(static_cast<T*>(mem));
    } else {
      T* mem = new (std::nothrow) T[count]();
      if (mem == nullptr) return false;
      p_.reset(mem);
    }
    n_ = count;
    return true;
  }

 private:
  void CopyFrom(const TGuardVec& o) {
    if (o.n_ == 0) return;
    if (!TryAllocate(o.n_)) throw std::bad_alloc();
    for (std::size_t i = 0; i < n_; ++i) p_[i] = o.p_[i];
  }

  std::unique_ptr<T[], detail::BlockDeleter<T>> p_;
  std::size_t n_ = 0;
};

template <class T>
bool operator==(const TGuardVec<T>& a, const TGuardVec<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// A raw zero-filled block of bytes.
using TMemBlock = TGuardVec<std::byte>;

// Counted vector of long strings, slots 0..n; most users leave slot 0 empty.
using TPStrVec = TGuardVec<std::string>;

// One-dimensional arrays 0..n.
using TLongIntArr = TGuardVec<std::int32_t>;
using TIntegerArr = TGuardVec<std::int32_t>;
using TSingleArr = TGuardVec<float>;
using TDoubleArr = TGuardVec<double>;
using TBoolArr = TGuardVec<bool>;
using TCharArr = TGuardVec<char>;
using TPCharVec = TGuardVec<char>;  // zero-terminated text sized by its caller

// Two-dimensional arrays: a row table 0..a, each row 0..c (arr[row][col]).
template <class T>
using TArr2 = TGuardVec<TGuardVec<T>>;
using TIntArr2 = TArr2<std::int32_t>;
using TDoubleArr2 = TArr2<double>;
using TBoolArr2 = TArr2<bool>;
using TPStrArr2 = TArr2<std::string>;

// --- guarded allocation -----------------------------------------------------

// Zero-filled block of size bytes. Refuses a non-nil target ("pointer should
// be nil"), a negative size ("Size<0"); size 0 leaves the target nil.
bool SafeGetMem(TMemBlock& p, std::int64_t size, std::string& err);
// Always true; nil accepted.
bool SafeFreeMem(TMemBlock& p, std::int64_t size);

// True (a fault) with "Unexpected Nil Pointer" when p is nil.
bool CheckNotNil(const void* p, std::string& err);
// True (a fault) with "Expected Nil Pointer" when p is not nil.
bool CheckIsNil(const void* p, std::string& err);
template <class T>
bool CheckNotNil(const TGuardVec<T>& v, std::string& err) {
  return CheckNotNil(static_cast<const void*>(v.data()), err);
}
template <class T>
bool CheckIsNil(const TGuardVec<T>& v, std::string& err) {
  return CheckIsNil(static_cast<const void*>(v.data()), err);
}

// True when the count of true entries among 0..n lies in [least, greatest].
bool CheckBools(const TBoolArr& arr, std::int64_t n, std::int64_t least, std::int64_t greatest,
                const std::string& context, std::string& err);
// True when block is not nil and its first n bytes are zero.
bool CheckZeroed(const void* block, std::int64_t n, const std::string& context, std::string& err);

// --- one-dimensional arrays -----------------------------------------------
// Bound failures read "NElm(n)>MaxXxx(limit)" without a routine tag.

bool AllocLongIntArr(TLongIntArr& arr, std::int64_t n, std::string& err);
bool FreeLongIntArr(TLongIntArr& arr, std::int64_t n, std::string& err);
bool AllocIntegerArr(TIntegerArr& arr, std::int64_t n, std::string& err);
bool FreeIntegerArr(TIntegerArr& arr, std::int64_t n, std::string& err);
bool AllocSingleArr(TSingleArr& arr, std::int64_t n, std::string& err);
bool FreeSingleArr(TSingleArr& arr, std::int64_t n, std::string& err);
bool AllocDoubleArr(TDoubleArr& arr, std::int64_t n, std::string& err);
bool FreeDoubleArr(TDoubleArr& arr, std::int64_t n, std::string& err);
bool AllocBoolArr(TBoolArr& arr, std::int64_t n, std::string& err);
bool FreeBoolArr(TBoolArr& arr, std::int64_t n, std::string& err);
bool AllocCharArr(TCharArr& arr, std::int64_t n, std::string& err);
bool FreeCharArr(TCharArr& arr, std::int64_t n, std::string& err);
void FreePCharVec(TPCharVec& p);

// --- string vectors ----------------------------------------------------------

bool AllocPStrVec(TPStrVec& v, std::int64_t n, std::string& err);
bool FreePStrVec(TPStrVec& v, std::int64_t n, std::string& err);
// Slots 1..n hold stem1, stem2, ... for a set whose element names a file does
// not give. budget: names still allowed for the file being read, since a
// small file can declare sizes that nothing on it backs.
inline constexpr std::int64_t kMaxMadeElementNames = std::int64_t{1} << 20;
bool MakeElementNames(TPStrVec& v, const std::string& stem, std::int64_t n, std::int64_t& budget,
                      std::string& err);
// Grows 0..n to 0..n+1 with text in slot n+1; the caller then counts n+1.
bool AddToPStrVec(TPStrVec& v, const std::string& text, std::int64_t n, std::string& err);
// Copies slots 0..n of a non-nil source into a nil target; longest is the
// length of the longest copied string, at least 1.
bool DupePStrVec(const TPStrVec& src, TPStrVec& tgt, std::int32_t& longest, std::int64_t n,
                 std::string& err);
bool DupeUpperPStrVec(const TPStrVec& src, TPStrVec& tgt, std::int32_t& longest,
                      std::int64_t n, std::string& err);
bool TruncPStrVec(TPStrVec& v, std::int64_t greatest, std::int64_t n, std::string& err);
bool ReDimPStrVec(TPStrVec& v, std::int64_t oldN, std::int64_t newN, const std::string& fill,
                  std::string& err);

// --- two-dimensional arrays ----------------------------------------------
// elementSize is the element's stored width (4 for integers and string slots,
// 8 for doubles, 1 for booleans); it sets the column limit.

template <class T>
bool AllocArr(TArr2<T>& arr, std::int64_t a, std::int64_t c, std::int64_t elementSize,
              std::string& err);
template <class T>
bool FreeArr(TArr2<T>& arr, std::int64_t a, std::int64_t c, std::int64_t elementSize,
             std::string& err);

bool AllocIntArr2(TIntArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool FreeIntArr2(TIntArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool AllocDoubleArr2(TDoubleArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool FreeDoubleArr2(TDoubleArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool AllocBoolArr2(TBoolArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool FreeBoolArr2(TBoolArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool AllocPStrArr2(TPStrArr2& arr, std::int64_t a, std::int64_t c, std::string& err);
bool FreePStrArr2(TPStrArr2& arr, std::int64_t a, std::int64_t c, std::string& err);

bool DupeLongIntArr(const TIntArr2& src, TIntArr2& tgt, std::int64_t a, std::int64_t c,
                    std::string& err);
bool ReDimLongIntArr(TIntArr2& arr, std::int64_t oldA, std::int64_t oldC, std::int64_t newA,
                     std::int64_t newC, std::string& err);

// --- short texts -------------------------------------------------------------

// code 0 on success, 1 for an empty text or a bad first character, otherwise
// the 1-based position of the first bad character.
void ShortStrToInt(const std::string& text, std::int32_t& value, std::int32_t& code);
void ShortStrToSingle(const std::string& text, float& value, std::int32_t& code);
void IntToShortStr(std::int64_t value, std::string& text);
bool ShortToAnsi(std::string& target, const std::string& source, std::string& err);
bool ClearAnsi(std::string& target, std::string& err);

}  // namespace kx
