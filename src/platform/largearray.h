// Zeroed memory for arrays of millions of values. From two megabytes up it is
// mapped on its own, aligned and advised for huge pages where the system gives
// them, so that filling it costs a handful of page faults instead of one per
// 4 KB page, and nothing has to be written to zero it.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

namespace kx {

// bytes of zeroed memory; mapped is what FreeZeroed needs back (0: from the heap).
// Null when the memory cannot be had.
void* AllocateZeroed(std::size_t bytes, std::size_t& mapped);
void FreeZeroed(void* p, std::size_t mapped);

template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "values whose zero bytes are their zero");

 public:
  LargeArray() = default;
  ~LargeArray() { Release(); }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  LargeArray(LargeArray&& o) noexcept : p_(o.p_), n_(o.n_), mapped_(o.mapped_) {
    o.p_ = nullptr, o.n_ = 0, o.mapped_ = 0;
  }
  LargeArray& operator=(LargeArray&& o) noexcept {
    if (this != &o) {
      Release();
      p_ = o.p_, n_ = o.n_, mapped_ = o.mapped_;
      o.p_ = nullptr, o.n_ = 0, o.mapped_ = 0;
    }
    return *this;
  }

  // n zeroed values in place of what was held; false (and empty) when the
  // memory cannot be had.
  bool Allocate(std::size_t n) {
    Release();
    if (n == 0) return true;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) return false;
    p_ = static_cast<T*>(AllocateZeroed(n * sizeof(T), mapped_));
    if (!p_) return false;
    n_ = n;
    return true;
  }

  T* data() { return p_; }
  const T* data() const { return p_; }
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }
  std::span<T> span() { return {p_, n_}; }
  std::span<const T> span() const { return {p_, n_}; }

 private:
  void Release() {
    if (p_) FreeZeroed(p_, mapped_);
    p_ = nullptr;
    n_ = 0;
    mapped_ = 0;
  }
  T* p_ = nullptr;
  std::size_t n_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace kx
